/*
 * Draws the non-gold costs of a crafter row: a strip of material slots, each an element icon with
 * an optional needed count, and a skill-point count with its icon. The strip takes a
 * VnCraftRecord, looks up its formula and sends each slot the element, needed units and cache
 * total held. Each slot colours its count by held versus needed and, with its own layout, sets a
 * tooltip built by VnCraftCostTip. The element icon sheet is one image list shared by the whole
 * file, made on first use of the slot class and released with its last frame.
 */
#include "FrCodes.h"
#include "VnLocal.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "File.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"

// The crafter rows' costs besides gold: up to four material slots (element
// icon and needed count) and the skill point display, each red when the
// player holds too few and with a tooltip that says how many are missing.

namespace {

// File ids of the element icon sheet and the skill point icon.
constexpr uint32_t kElementIconsFile = 143027, kPointIconFile = 329774;
constexpr uint32_t kTextCount = 4, kTextNeed = 2506, kTextEnough = 973, kTextShort = 974, kTextPoints = 69952;
// Count colours when enough is held and when too few are held; the point display has its own pair
// below.
constexpr uint32_t kCountEnough = 0xFFFFEAB8u, kCountShort = 0xFFFC423Bu;
constexpr uint32_t kPointsEnough = 0xFFFFFFFFu, kPointsShort = 0xFFFF0000u;
constexpr uint32_t kSlotStyle = 0x301, kCountStyle = 0x20300;
constexpr uint32_t kMouseAll = 0x3F, kMouseTips = 16;
constexpr uint32_t kTipStyle = 4096;
constexpr float kIcon = 16;

// Shared by every slot. It is 0 before first use or when the sheet failed to load.
HFrameImageList s_elementIcons = 0;

// Counts UTF-16 units up to the terminator and passes length plus one units in bytes, so the
// terminator goes along. For example, three characters pass 8 bytes.
void SetTipText(HFrame frame, const uint16_t* tip) {
    uint32_t length = 0;
    while (tip[length])
        ++length;
    FrSetTip(frame, kTipStyle, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
}

// Icons are at most 16 and never taller than the frame.
float IconSize(float height) { return height < kIcon ? height : kIcon; }

// ---- One material slot ------------------------------------------------------

void SetSlot(HFrame slot, const VnCraftMaterialRecord* r) {
    ASSERT(r);
    // Mapped images at or above kVnElementNone hide the icon.
    const uint32_t image = VnCraftElementImage(r->element);
    HFrame icon = FrGetChild(slot, kVnCraftSlotChildIcon);
    FrShow(icon, image < kVnElementNone);
    // Without its sheet in the archive the icon has no list to pick from.
    if (image < kVnElementNone && s_elementIcons)
        FrSend(icon, kCtlImageListSetIndex, image);
    // Only detail slots have a count child.
    if (HFrame count = FrGetChild(slot, kVnCraftSlotChildCount)) {
        CtlTextSetText(count, TextEncodeStringArgs(kTextCount, 1, r->needed, 0));
        // The count turns red when held is below needed.
        const uint32_t colour = r->held < r->needed ? kCountShort : kCountEnough;
        FrSend(count, kCtlTextSetColour, &colour);
    }
    // A tooltip is set only on slots with their own layout and a real element. It names the needed
    // count and the element's item name.
    if (FrTestStyle(slot, kVnItemOwnLayout) && r->element < kVnElements) {
        const uint16_t* what = TextEncodeStringArgs(kTextNeed, 1, r->needed, 10, ItCliGetConstItemName(r->element), 0);
        SetTipText(slot, VnCraftCostTip(what, r->needed, r->held));
    }
}

// ---- The skill point display -----------------------------------------------

class CVnCraftSkillPoint : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x300, kVnCraftPointsChildCount, CtlTextMlProc, 0, nullptr);
        SetColour(kPointsEnough);
        HFrame image = FrCreate(frame, 0x300, kVnCraftPointsChildIcon, CtlImgProc, 0, nullptr);
        wchar_t name[16] = {};
        FileIdToName(kPointIconFile, name);
        // If the texture fails to load, the image child stays empty.
        if (HGrTexture texture = GrTextureLoad(name, 0x30)) {
            const uint32_t op = 7, stage = 18;
            HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
            // The texture handle is closed once the material exists, and the material once it is
            // set on the image.
            HandleClose(texture);
            if (material) {
                const CtlImgImage picture = {material, {1, 1}, {0, 0}, {kIcon, kIcon}};
                CtlImgSetImage(image, &picture);
                HandleClose(material);
            }
        }
    }

    // The colour is kept so that kVnCraftCostGetColour can report it.
    void SetColour(uint32_t c) {
        colour = c;
        FrSend(FrGetChild(frame, kVnCraftPointsChildCount), kCtlTextMlSetColour, &colour);
    }

    void Set(uint32_t needed) {
        CtlTextMlSetText(FrGetChild(frame, kVnCraftPointsChildCount), TextEncodeStringArgs(kTextCount, 1, needed, 0));
        // Held points are read afresh on each Set, so colour and tooltip follow the current
        // unspent total.
        const uint32_t held = VnUnspentSkillPoints();
        SetColour(held < needed ? kPointsShort : kPointsEnough);
        const uint16_t* what = TextEncodeStringArgs(kTextNeed, 1, needed, 10, TextEncodeString(kTextPoints), 0);
        SetTipText(frame, VnCraftCostTip(what, needed, held));
    }

    // The icon sits at the right edge, centred vertically, and the text fills the rest.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float s = IconSize(r->clientHeight);
        VnPlace(FrGetChild(frame, kVnCraftPointsChildCount), {0, 0, r->clientWidth - s, r->clientHeight});
        const float y = (r->clientHeight - s) / 2;
        VnPlace(FrGetChild(frame, kVnCraftPointsChildIcon), {r->clientWidth - s, y, r->clientWidth, y + s});
    }
    // The width is the text plus one icon; the height is the taller of the text and the icon.
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 text{};
        FrMeasure(&text, FrGetChild(frame, kVnCraftPointsChildCount), {m->availableWidth, m->availableHeight});
        *m->size = {text.x + kIcon, text.y > kIcon ? text.y : kIcon};
    }

    uint32_t colour = kPointsEnough;
};

}  // namespace

// Elements 38 and 40 swap images. Other valid elements use their own index, and anything else maps
// to kVnElementNone, which hides the icon.
uint32_t VnCraftElementImage(uint32_t element) {
    if (element == 38)
        return 40;
    if (element == 40)
        return 38;
    return element < kVnElements ? element : kVnElementNone;
}

// When short, the tooltip states the missing amount. For example, needing 30 while holding 12
// gives 18.
const uint16_t* VnCraftCostTip(const uint16_t* what, uint32_t needed, uint32_t held) {
    if (held < needed)
        return TextEncodeStringArgs(kTextShort, 10, what, 1, needed - held, 0);
    return TextEncodeStringArgs(kTextEnough, 10, what, 0);
}

uintptr_t VnCraftMaterialsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // The strip itself takes no mouse input.
        FrMouseSetFlags(m->frame, 0, kMouseAll);
        // Slots inherit only the detail and own-layout bits from the strip's style.
        const uint32_t style = kSlotStyle | (m->style & (kVnItemDetail | kVnItemOwnLayout));
        for (uint32_t j = 0; j < kVnCraftSlots; ++j)
            FrCreate(m->frame, style, int32_t(j), VnCraftMaterialProc, 0, nullptr);
        if (const auto* record = FrCreateData<const VnCraftRecord*>(w))
            FrSend(m->frame, kVnCraftCostSet, record);
        return 0;
    }
    case kVnCraftCostSet.code: {
        const VnCraftRecord* r = FrWParam(kVnCraftCostSet, w);
        ASSERT(r);
        const ConstItem::CRecipe* formula = VnCraftFormula(r->formula);
        // Capped at kVnCraftSlots. A missing formula shows no slots.
        const uint32_t count = formula ? (formula->count < kVnCraftSlots ? formula->count : kVnCraftSlots) : 0;
        for (uint32_t j = 0; j < kVnCraftSlots; ++j) {
            HFrame slot = FrGetChild(m->frame, int32_t(j));
            if (j < count) {
                const ConstItem::CIngredient& need = formula->ingredients[j];
                // Units are needed per craft times quantity times multiplier, clamped to 32 bits.
                // For example, 5, 4 and 1 give 20.
                const uint64_t units = uint64_t(need.quantity) * r->quantity * r->multiplier;
                const uint32_t held = need.item < kVnElements && VnElementCacheExists() ? VnElementCacheGetTotal(need.item) : 0;
                const VnCraftMaterialRecord slotRecord = {need.item, units > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(units),
                                                          held};
                FrSend(slot, kVnCraftSlotSet, &slotRecord);
            }
            // Unused slots are hidden, and the layout and measure skip hidden slots.
            FrShow(slot, j < count);
        }
        FrRequestLayout(m->frame);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        const auto* r = FrWParam(kFrCodeLaidOut, w);
        float right = r->clientWidth;
        // Laid out from the highest index leftwards, so slot 0 ends up leftmost. Each slot is
        // centred vertically and never taller than the strip.
        for (int32_t j = kVnCraftSlots - 1; j >= 0; --j) {
            HFrame slot = FrGetChild(m->frame, j);
            if (!FrIsShown(slot))
                continue;
            Vec2 size{};
            FrMeasure(&size, slot, {right, r->clientHeight});
            const float h = size.y < r->clientHeight ? size.y : r->clientHeight;
            const float y = (r->clientHeight - h) / 2;
            VnPlace(slot, {right - size.x, y, right, y + h});
            right -= size.x;
        }
        return 0;
    }
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, w);
        // The width is the sum of the shown slots; the height is the tallest of them.
        Vec2 total{};
        for (uint32_t j = 0; j < kVnCraftSlots; ++j) {
            HFrame slot = FrGetChild(m->frame, int32_t(j));
            if (!FrIsShown(slot))
                continue;
            Vec2 size{};
            FrMeasure(&size, slot, {r->availableWidth, r->availableHeight});
            total.x += size.x;
            if (size.y > total.y)
                total.y = size.y;
        }
        *r->size = total;
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t VnCraftMaterialProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        // Creating the list twice would leak the first one, so it must still be unset here.
        ASSERT(!s_elementIcons);
        wchar_t name[16] = {};
        FileIdToName(kElementIconsFile, name);
        // One image per element, kVnElements in all, cut from the sheet.
        s_elementIcons = FrImageListCreateFromTexture(19, 1, 0, {16, 16}, {128, 128}, name, kVnElements);
        return 0;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_elementIcons);
        s_elementIcons = 0;
        return 0;
    case kFrCodeCreate.code: {
        // Own-layout slots take tooltip mouse input with a set placement. Other slots ignore the
        // mouse.
        if (m->style & kVnItemOwnLayout) {
            FrMouseSetFlags(m->frame, kMouseTips, 0);
            FrSetTipPlacement(m->frame, 10, 3, {0, 0});
        } else {
            FrMouseSetFlags(m->frame, 0, kMouseAll);
        }
        if (m->style & kVnItemDetail)
            FrCreate(m->frame, kCountStyle, kVnCraftSlotChildCount, CtlTextProc, 0, nullptr);
        const FrCodePair image = {uintptr_t(s_elementIcons), 0};
        // The image control gets the list only when the sheet loaded.
        FrCreate(m->frame, 0, kVnCraftSlotChildIcon, CtlImageListProc, s_elementIcons ? uintptr_t(&image) : 0, nullptr);
        if (const auto* record = FrCreateData<const VnCraftMaterialRecord*>(w))
            SetSlot(m->frame, record);
        return 0;
    }
    case kVnCraftSlotSet.code:
        SetSlot(m->frame, FrWParam(kVnCraftSlotSet, w));
        FrRequestLayout(m->frame);
        return 0;
    case kFrCodeLaidOut.code: {
        const auto* r = FrWParam(kFrCodeLaidOut, w);
        // The icon sits at the right edge, centred, and the count goes to its left at measured
        // width.
        const float s = IconSize(r->clientHeight);
        const float y = (r->clientHeight - s) / 2;
        VnPlace(FrGetChild(m->frame, kVnCraftSlotChildIcon), {r->clientWidth - s, y, r->clientWidth, y + s});
        if (HFrame count = FrGetChild(m->frame, kVnCraftSlotChildCount)) {
            Vec2 size{};
            FrMeasure(&size, count, {r->clientWidth, r->clientHeight});
            VnPlace(count, {r->clientWidth - s - size.x, 0, r->clientWidth - s, r->clientHeight});
        }
        return 0;
    }
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, w);
        // With no available height, the icon size falls back to 16.
        const float s = IconSize(r->availableHeight > 0 ? r->availableHeight : kIcon);
        Vec2 text{};
        if (HFrame count = FrGetChild(m->frame, kVnCraftSlotChildCount))
            FrMeasure(&text, count, {r->availableWidth, r->availableHeight});
        *r->size = {s + text.x, text.y > s ? text.y : s};
        return 0;
    }
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t VnCraftSkillPointProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Handled before the instance dispatch: setting a point count triggers a relayout, and
    // kVnCraftCostGetColour reports the stored colour.
    case kVnCraftPointsSet.code:
        UiCtlInstanceGetObject<CVnCraftSkillPoint>(m)->Set(FrWParam(kVnCraftPointsSet, w));
        FrRequestLayout(m->frame);
        return 0;
    case kVnCraftCostGetColour.code:
        ASSERT(l);
        *FrLParam(kVnCraftCostGetColour, l) = UiCtlInstanceGetObject<CVnCraftSkillPoint>(m)->colour;
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CVnCraftSkillPoint>(m, w, l);
}
