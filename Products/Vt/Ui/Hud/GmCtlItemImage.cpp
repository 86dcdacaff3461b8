/*
 * Draws one item as a layered picture (plate, frame, icon, overlays, a key label and quantity
 * digits) and keeps a loading indicator over it while the item's model file is absent.
 * GmCtlItemImageProc answers the item codes by writing CItemImage's fields and then clearing the
 * frame's content, so the next OnPaint rebuilds every layer from those fields. OnPaint starts a
 * CLoader child when it finds no child 0 and the model file missing. The loader polls on a timer,
 * fades itself out and notifies, and the image then clears its content again. All loaders share
 * one image list, opened on the loader procedure's first use and closed with its last frame, while
 * the free functions hold the cell, digit and colour rules that painting follows.
 */
#include "GmCtlItemImage.h"
#include "ConstItem.h"
#include "Cps.h"
#include "EdError.h"
#include "File.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrModel.h"
#include "FrRect.h"
#include "GrMaterial.h"
#include "FrTimer.h"
#include "FrTip.h"
#include "GmTipItem.h"
#include "GrModel.h"
#include "Handle.h"
#include "ItCli.h"
#include "Log.h"
#include "PrApi.h"
#include "UiCtlInstance.h"
#include "UiIcon.h"

namespace {

// Every quad coordinate is multiplied by this times the paint height: for a height of 90, k is
// 100, so the plate spans 73.4 by 100.
constexpr float kScale = 1.1111112f;
// Upper bound that GmCtlItemImageProc asserts for a quantity override.
constexpr uint32_t kMaxQuantity = 250;
constexpr uint32_t kStageOp = 7;
constexpr uint32_t kMaterialFlags = 994;  // of the icon's own material
// The pictures drawn by name take the framework's default stage flags:
// material flags there would not fit a texture stage.
constexpr uint32_t kPictureStageFlags = 0;

// Plate cell n is read from ((n % 2) * 52, (n / 2) * 64) with a 51 by 63 sample: cell 3 comes from
// (52, 64).
constexpr uint32_t kPlateFile = 108152;   // 128 x 128, 52 x 64 cells
constexpr uint32_t kFrameFile = 108154;   // same cells
// Glyph g is read from ((g % 6) * 20, (g / 6) * 20), so only glyphs 0 to 11 exist: glyph 11 comes
// from (100, 20).
constexpr uint32_t kDigitFile = 107278;   // 128 x 64, 20 x 20 glyphs, 6 per row
// Key cell k is read from ((k % 5) * 24, (k / 5) * 24): cell 21, the highest GmCtlItemImageKeyCell
// returns, comes from (24, 96).
constexpr uint32_t kKeyFile = 143031;     // 128 x 128, 24 x 24 cells, 5 per row
constexpr uint32_t kOverlayBFile = 337391;  // 32 x 32
constexpr uint32_t kSubstituteFile = 197730;
constexpr uint32_t kOverlayAGlyph = 11;
constexpr uint32_t kPrefClassColours = 88;  // flag preference: plates in the item's class colour
constexpr uint32_t kTipKind = 4096;
constexpr uint32_t kTipAllTexts = 255;

// Child id under which the image looks for an existing loader before it starts another one.
constexpr int32_t kLoaderChild = 0;
constexpr uint32_t kLoaderTimer = 0;
constexpr float kLoaderSeconds = 0.1f;
// Fade length of the loader once the file has arrived; the fade destroys the loader.
constexpr float kLoaderFadeSeconds = 0.75f;
constexpr uint32_t kLoaderFile = 257172;  // 64 x 64, one 56 x 56 cell
// Class flag bit that makes GmCtlItemImageModelFile replace the file by its composite geometry.
constexpr uint32_t kCompositeModel = 0x4;

// Content layers.
enum : uint32_t { kLayerPlate = 1, kLayerIcon = 2, kLayerFrame = 4, kLayerOver = 5, kLayerDigits = 6 };

// Without an archive no file will arrive: nothing to wait for.
bool ModelFilePresent(uint32_t file) { return !FileArchiveHasDefault() || FileExistsId(nullptr, file, 0); }

struct Name {
    wchar_t text[4];
};
// The returned Name is a temporary, so NameOf(...).text stays valid until the end of the full
// expression that passes it to FrAddTexture, and no longer.
Name NameOf(uint32_t fileId) {
    Name n;
    FileIdToName(fileId, n.text);
    return n;
}

class CItemImage : public UiClassWindow {
public:
    // create[0] holds a pointer to ItemImageParam or 0; with 0 the defaults stay, so no item and
    // source kItemImageNone.
    void OnCreate(const uintptr_t* create) override {
        if (const auto* param = reinterpret_cast<const ItemImageParam*>(create[0])) {
            flags = param->flags;
            variant = param->variant;
            item = param->item;
            source = param->source;
        }
    }
    // Reports the size last given by kItemImageSetSize, 1 by 1 until then.
    void OnMeasure(const FrMeasureRecord* measure) override { *measure->size = {preferred[0], preferred[1]}; }
    // Each layer is drawn only when bit (1 << layer) is set in paint->layers: the frame, layer 4,
    // needs bit 0x10.
    void OnPaint(const FrPaintInfo* paint) override {
        const float k = kScale * paint->height;
        auto quad = [k](float x0, float y0, float x1, float y1) { return FrRect{x0 * k, y0 * k, x1 * k, y1 * k}; };
        const uint32_t layers = paint->layers;
        // The frame below is drawn over this same rectangle as the plate.
        const FrRect plateRect = quad(0, 0, 0.734375f, 1);
        const int32_t plate = GmCtlItemImagePlateCell(flags);
        if ((layers & (1u << kLayerPlate)) && plate >= 0) {
            HGrModel model = nullptr;
            // The model handle is asked for only so that the plate can be tinted, and it is closed
            // again at once.
            FrAddTexture(frame, plateRect, NameOf(kPlateFile).text, {128, 128}, {uint32_t(plate % 2) * 52, uint32_t(plate / 2) * 64},
                         {51, 63}, kStageOp, kPictureStageFlags, kLayerPlate, &model);
            const uint32_t colour = PlateColour(plate);
            // 0xFFFFFFFF from PlateColour means no tint, so the model keeps its own colour.
            if (model && colour != 0xFFFFFFFFu)
                GrModelSetColor(model, colour);
            HandleCloseIfSet(model);
        }
        const uint32_t cell = GmCtlItemImageFrameCell(flags);
        if (layers & (1u << kLayerFrame))
            FrAddTexture(frame, plateRect, NameOf(kFrameFile).text, {128, 128}, {(cell % 2) * 52, (cell / 2) * 64},
                         {51, 63}, kStageOp, kPictureStageFlags, kLayerFrame, nullptr);
        // Without an item only the plate and frame are drawn: no icon, overlays, loader or digits.
        if (!item)
            return;
        if (layers & (1u << kLayerIcon))
            Icon(quad(0, 0, 0.8125f, 1));
        if (layers & (1u << kLayerOver)) {
            // Overlay B wins when both overlay flags are set.
            if (flags & kItemImageOverlayB)
                FrAddTexture(frame, quad(0.3125f, 0, 0.8125f, 0.5f), NameOf(kOverlayBFile).text, {32, 32}, {0, 0},
                             {32, 32}, kStageOp, kPictureStageFlags, kLayerOver, nullptr);
            else if (flags & kItemImageOverlayA)
                Glyph(quad(0.4375f, 0.0625f, 0.75f, 0.375f), kOverlayAGlyph, kLayerOver);
            // A key code with no cell (-1) draws no label.
            const int32_t key = GmCtlItemImageKeyCell(keyCode);
            if (key >= 0)
                FrAddTexture(frame, quad(0.34375f, -0.03125f, 0.84375f, 0.46875f), NameOf(kKeyFile).text, {128, 128},
                             {uint32_t(key % 5) * 24, uint32_t(key / 5) * 24}, {24, 24}, kStageOp, kPictureStageFlags,
                             kLayerOver, nullptr);
        }
        // OnPaint runs again each time the content is cleared, so the child check keeps a single
        // loader per image; this check ignores the layer mask.
        if (!FrGetChild(frame, kLoaderChild)) {
            const uint32_t file = GmCtlItemImageModelFile(item, source);
            if (file && !ModelFilePresent(file))
                StartLoader();
        }
        // Digits come from Quantity(), so an override drawn here takes precedence over the item
        // client's count.
        if ((layers & (1u << kLayerDigits)) && (flags & kItemImageQuantity)) {
            uint32_t digits[4];
            const uint32_t n = GmCtlItemImageDigits(Quantity(), digits);
            for (uint32_t d = 0; d < n; ++d) {
                // Each digit sits 12/64 of k to the right of the one before; with four digits x
                // runs 0, 0.1875, 0.375 and 0.5625.
                const float x = 12.0f * float(d) / 64.0f;
                Glyph(quad(x, 0.625f, x + 0.3125f, 0.9375f), digits[d], kLayerDigits);
            }
        }
    }
    // The loading indicator stands over the image until the item's model
    // file is in the archive.
    void StartLoader() {
        // The icon material is built only from the item's own icon; with the substitute flag the
        // loader is given null.
        HGrMaterial icon = nullptr;
        HGrTexture texture = flags & kItemImageSubstitute ? nullptr : IconTexture();
        if (texture) {
            const uint32_t op = kStageOp;
            icon = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, kMaterialFlags, 0);
            // The material holds the texture from here, so the texture reference taken by
            // IconTexture is closed.
            HandleClose(texture);
        }
        // param lives on this stack frame, and CLoader::OnCreate copies its fields and duplicates
        // the icon during FrCreate.
        const ItemImageLoaderParam param = {item, icon, source};
        HFrame loader = FrCreate(frame, 128, kLoaderChild, GmCtlItemImageLoaderProc, uintptr_t(&param), nullptr);
        // The loader keeps its own duplicate, so this reference is released whether or not
        // creation succeeded.
        HandleCloseIfSet(icon);
        if (!loader)
            return;
        FrSetPriority(loader, 1);
        FrMouseSetFlags(loader, 0, ~0u);
    }
    // The caller owns the returned texture and must close it; a source with no icon call gives
    // null.
    HGrTexture IconTexture() const {
        if (source == kItemImageInventory)
            return UiIconGetItemIcon(item);
        if (source == kItemImagePvpItem)
            return UiIconGetPvpItemIcon(item, variant);
        if (source == kItemImagePvpUpgrade)
            return UiIconGetPvpUpgradeIcon(item);
        return nullptr;
    }
    // Clearing the content makes the image repaint once the loader reports the file present.
    void OnChildNotify(FrNotifyRecord* notify) override {
        if (notify->childId == kLoaderChild && notify->code == kItemImageLoaderNotifyDone.code)
            FrClearContent(frame);
    }
    void Glyph(const FrRect& rect, uint32_t glyph, uint32_t layer) {
        // Only glyphs 0 to 11 exist in the two rows of six.
        ASSERT(glyph < 12);
        FrAddTexture(frame, rect, NameOf(kDigitFile).text, {128, 64}, {(glyph % 6) * 20, (glyph / 6) * 20}, {20, 20},
                     kStageOp, kPictureStageFlags, layer, nullptr);
    }
    void Icon(const FrRect& rect) {
        // The substitute picture replaces the item's icon entirely and is never dimmed.
        if (flags & kItemImageSubstitute) {
            FrAddTexture(frame, rect, NameOf(kSubstituteFile).text, {64, 64}, {0, 0}, {52, 64}, kStageOp,
                         kPictureStageFlags, kLayerIcon, nullptr);
            return;
        }
        HGrTexture texture = IconTexture();
        if (!texture)
            return;
        const uint32_t op = kStageOp;
        // A material is built from the icon texture so that it can be added as a model and tinted;
        // the texture is closed once the material holds it.
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, kMaterialFlags, 0);
        HandleClose(texture);
        if (!material)
            return;
        HGrModel model = nullptr;
        FrAddModel(frame, rect, material, {0.8125f, 1}, {0, 0}, kLayerIcon, &model);
        // Dimmed images are tinted 0xC0FFFFFF; the model handle is wanted only for that.
        if (model && (flags & kItemImageDimmed))
            GrModelSetColor(model, 0xC0FFFFFFu);
        HandleCloseIfSet(model);
        HandleClose(material);
    }
    // The plate of an item takes its class colour while preference 88 is on.
    uint32_t PlateColour(int32_t plate) const {
        if (plate != 0 || !item)
            return 0xFFFFFFFFu;
        const uint32_t colour = GmCtlItemImageRarityColor(ClassFlags());
        return colour != 0xFFFFFFFFu && PrGetFlag(kPrefClassColours) ? colour : 0xFFFFFFFFu;
    }
    uint32_t ClassFlags() const {
        if (source == kItemImageInventory)
            return ItCliGetItemModel(item).flags;
        // The row index is bounds-checked before the table is read; an out-of-range PvP item has
        // no class flags.
        if (source == kItemImagePvpItem && item < ConstItemPvpItemTable().Count())
            return ConstItemPvpGetItem(item)->moreWords[1];
        return 0;
    }
    // The tooltip follows the item and the quantity override, except while
    // the image is dimmed or told to keep its tooltip.
    void RenewTip() {
        // Dimmed or keep-tip images leave whatever tooltip the frame already has.
        if (flags & (kItemImageDimmed | kItemImageKeepTip))
            return;
        if (!item) {
            FrClearTip(frame);
            return;
        }
        // A quantity override chooses the quantity tooltip, which shows that number instead of the
        // stack's.
        if (source == kItemImageInventory && quantity >= 0) {
            const GmTipItemQuantityParam p = {item, uint32_t(quantity), kTipAllTexts};
            FrSetTip(frame, kTipKind, GmTipItemQuantityProc, &p, sizeof p);
        } else if (source == kItemImageInventory) {
            const GmTipItemParam p = {item, kTipAllTexts};
            FrSetTip(frame, kTipKind, GmTipItemProc, &p, sizeof p);
        } else if (source == kItemImagePvpItem) {
            const GmTipPvpItemParam p = {item, kTipAllTexts};
            FrSetTip(frame, kTipKind, GmTipPvpItemProc, &p, sizeof p);
        } else if (source == kItemImagePvpUpgrade) {
            const GmTipUnlockParam p = {item, kTipAllTexts};
            FrSetTip(frame, kTipKind, GmTipUnlockProc, &p, sizeof p);
        } else {
            FrClearTip(frame);
            return;
        }
        // The low-placement flag picks a different pair of placement arguments.
        if (flags & kItemImageTipLow)
            FrSetTipPlacement(frame, 10, 5, {0, 0});
        else
            FrSetTipPlacement(frame, 12, 3, {0, 0});
    }
    uint32_t Quantity() const {
        // An override of 0 returns 0 even when the inventory stack holds more.
        if (quantity >= 0)
            return uint32_t(quantity);
        if (!item || source != kItemImageInventory)
            return 0;
        return ItCliGetItemQuantity(item);
    }
    // Flags, key and quantity override are kept across an item change.
    void SetItem(const ItemImageItem* record) {
        ASSERT(record);
        variant = record->variant;
        item = record->item;
        source = record->source;
        // A PvP row without a model shows as empty.
        if (item && source == kItemImagePvpItem) {
            // Out-of-range and id-less PvP rows both become item 0, which paints only plate and
            // frame.
            if (item >= ConstItemPvpItemTable().Count()) {
                LogPrintfA(2, "GmCtlItemImageProc(): PvP item %u has no row; the image is empty", item);
                item = 0;
            } else if (!ConstItemPvpGetItem(item)->id) {
                item = 0;
            }
        }
        // Clearing the content and destroying any loader makes the next paint check the new item's
        // model file afresh.
        FrClearContent(frame);
        if (HFrame loader = FrGetChild(frame, kLoaderChild))
            FrDestroy(loader);
        RenewTip();
    }

    uint32_t flags = 0;
    // Compared by GmCtlItemImageKeyCell, 0 draws no label.
    uint32_t keyCode = 0;
    uint32_t item = 0;
    float preferred[2] = {1.0f, 1.0f};
    uint32_t variant = 0;
    // -1 means no override; 0 to 250 replace the item client's count.
    int32_t quantity = -1;
    uint32_t source = kItemImageNone;
};


// ---- Loading indicator ----

HFrameImageList s_loaderImages = nullptr;

// Polls every kLoaderSeconds for the model file; when the item has no file or the file is present,
// it fades out with destroy and sends the done notification to the image.
class CLoader : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* param = reinterpret_cast<const ItemImageLoaderParam*>(create[0]);
        ASSERT(param && param->item && param->source <= kItemImagePvpUpgrade);
        item = param->item;
        source = param->source;
        // Duplicated because StartLoader closes its own reference right after creation; OnDestroy
        // closes this one.
        icon = param->icon ? HandleDuplicate(param->icon) : nullptr;
        FrTimerSet(frame, kLoaderTimer, kLoaderSeconds);
    }
    void OnDestroy() override {
        HandleCloseIfSet(icon);
        icon = nullptr;
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id != kLoaderTimer)
            return;
        const uint32_t file = GmCtlItemImageModelFile(item, source);
        // A zero file counts as present, so an item without a model stops the loader on the first
        // tick.
        if (!file || ModelFilePresent(file)) {
            FrFade(frame, 1.0f, 0, kLoaderFadeSeconds, kFrFadeDestroy);
            FrNotify(frame, kItemImageLoaderNotifyDone);
            return;
        }
        // The timer is rearmed each time, so polling continues until the file appears.
        FrTimerSet(frame, kLoaderTimer, kLoaderSeconds);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // Only layer bit 1 is drawn, and nothing while the shared list failed to open.
        if (!(paint->layers & 1) || !s_loaderImages)
            return;
        Vec2 size = {}, origin = {};
        HHandle material = FrImageListGetImage(s_loaderImages, 0, &size, &origin);
        if (!material)
            return;
        FrAddModel(frame, {0, 0, paint->width, paint->height}, material, size, origin, 0, nullptr);
        HandleClose(material);
    }
    uint32_t item = 0;
    HGrMaterial icon = nullptr;
    uint32_t source = kItemImageInventory;
};

}  // namespace

// Returns 0 for item 0, a missing inventory item, an out-of-range PvP row or an unknown source.
uint32_t GmCtlItemImageModelFile(uint32_t item, uint32_t source) {
    if (!item)
        return 0;
    uint32_t file = 0, classFlags = 0;
    if (source == kItemImageInventory) {
        if (!ItCliItemExists(item))
            return 0;
        const ItemClient::CItemModel model = ItCliGetItemModel(item);
        file = model.model;
        classFlags = model.flags;
    } else if (source == kItemImagePvpItem && item < ConstItemPvpItemTable().Count()) {
        file = ConstItemPvpGetItem(item)->id;
        classFlags = ConstItemPvpGetItem(item)->moreWords[1];
    } else if (source == kItemImagePvpUpgrade && item < ConstItemPvpUpgradeTable().Count()) {
        file = ConstItemPvpGetUpgrade(item)->id;
    }
    // A composite part's file is the geometry of that part.
    if (file && (classFlags & kCompositeModel))
        file = CpsGetItemGeometry(file);
    return file;
}

uintptr_t GmCtlItemImageLoaderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The list is shared by all loaders: made once on first use and closed on the procedure's last
    // frame, so the assert catches a second open.
    case kFrCodeFirstUse.code: {
        ASSERT(!s_loaderImages);
        wchar_t name[4];
        FileIdToName(kLoaderFile, name);
        s_loaderImages = FrImageListCreateFromTexture(19, 7, 0x19a, {56, 56}, {64, 64}, name, 1);
        return 0;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_loaderImages);
        s_loaderImages = nullptr;
        return 0;
    default:
        break;
    }
    // Unhandled control codes are consumed with 0 rather than passed to FrDefProc.
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CLoader>(m, w, l);
}

// Bits are tested in order, so 0x10 wins: flags 0x400010 give 0xFF00FF00, and adding 0x10000000
// gives 0xFFED1C24; no matching bit gives 0xFFFFFFFF, meaning no tint.
uint32_t GmCtlItemImageRarityColor(uint32_t classFlags) {
    if (classFlags & 0x10)
        return classFlags & 0x10000000 ? 0xFFED1C24u : 0xFF00FF00u;
    if (classFlags & 0x400000)
        return 0xFFAF78FFu;
    if (classFlags & 0x20000)
        return 0xFFFFD232u;
    return 0xFFFFFFFFu;
}

// Leading digits appear only from their threshold: 7 gives {7}, 250 gives {2, 5, 0}, 1000 gives
// {1, 0, 0, 0}; 0 and 1 give no digits, and 12345 keeps only 2, 3, 4, 5.
uint32_t GmCtlItemImageDigits(uint32_t quantity, uint32_t digits[4]) {
    ASSERT(digits);
    uint32_t n = 0;
    if (quantity >= 1000)
        digits[n++] = quantity / 1000 % 10;
    if (quantity >= 100)
        digits[n++] = quantity / 100 % 10;
    if (quantity > 9)
        digits[n++] = quantity / 10 % 10;
    if (quantity > 1)
        digits[n++] = quantity % 10;
    return n;
}

// Two ranges of nine codes map to cells 0 to 8 (50 and 97 both give 1), two codes share cell 9,
// and 32 to 43 give 10 to 21; anything else is -1.
int32_t GmCtlItemImageKeyCell(uint32_t key) {
    if (key >= 49 && key <= 57)
        return int32_t(key - 49);
    if (key >= 96 && key <= 104)
        return int32_t(key - 96);
    if (key == 48 || key == 95)
        return 9;
    if (key >= 32 && key <= 43)
        return int32_t(key - 32 + 10);
    return -1;
}

// The no-plate flags win, then dragged gives 2, then cell 3: flags 0x1004 give 2, flags 0x4 give
// 3.
int32_t GmCtlItemImagePlateCell(uint32_t flags) {
    if (flags & (kItemImageNoPlate | kItemImageNoPlate2))
        return -1;
    if (flags & kItemImageDragged)
        return 2;
    return (flags & kItemImageCell3) ? 3 : 0;
}

// Cell 3 wins over dimmed: flags 0xC give 3, flags 0x808 give 2.
uint32_t GmCtlItemImageFrameCell(uint32_t flags) {
    if (flags & kItemImageCell3)
        return 3;
    if (flags & kItemImageDimmed)
        return 2;
    return (flags & kItemImageFrameCell1) ? 1 : 0;
}

uintptr_t GmCtlItemImageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kItemImageGetItem.code:
        *FrLParam(kItemImageGetItem, l) = UiCtlInstanceGetObject<CItemImage>(m)->item;
        return 0;
    case kItemImageGetQuantity.code:
        *FrLParam(kItemImageGetQuantity, l) = UiCtlInstanceGetObject<CItemImage>(m)->Quantity();
        return 0;
    // The quantity only renews the tooltip here; the drawn digits follow once the content is
    // rebuilt.
    case kItemImageSetQuantity.code: {
        const int32_t q = FrWParam(kItemImageSetQuantity, w);
        ASSERT(q == -1 || (q >= 0 && uint32_t(q) <= kMaxQuantity));
        CItemImage* object = UiCtlInstanceGetObject<CItemImage>(m);
        object->quantity = q;
        object->RenewTip();
        return 0;
    }
    case kItemImageSetFlags.code:
        UiCtlInstanceGetObject<CItemImage>(m)->flags = FrWParam(kItemImageSetFlags, w);
        FrClearContent(m->frame);
        return 0;
    case kItemImageSetKey.code:
        UiCtlInstanceGetObject<CItemImage>(m)->keyCode = FrWParam(kItemImageSetKey, w);
        FrClearContent(m->frame);
        return 0;
    case kItemImageSetItem.code:
        UiCtlInstanceGetObject<CItemImage>(m)->SetItem(FrWParam(kItemImageSetItem, w));
        return 0;
    case kItemImageSetSize.code: {
        const float* size = FrWParam(kItemImageSetSize, w);
        ASSERT(size);
        CItemImage* object = UiCtlInstanceGetObject<CItemImage>(m);
        object->preferred[0] = size[0];
        object->preferred[1] = size[1];
        // OnMeasure reads preferred, so a layout pass is requested to apply the new size.
        FrRequestLayout(m->frame);
        return 0;
    }
    default:
        break;
    }
    // A control that wears the image on top (the item slot) hears the
    // codes the image does not know.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    // Framework codes reach the CItemImage handlers through the instance dispatcher.
    return UiCtlInstance<CItemImage>(m, w, l);
}
