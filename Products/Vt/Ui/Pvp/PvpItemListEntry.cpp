/*
 * Draws one row of a PvP list, with an item image, a name and a description. An item row shows a
 * PvP item by index, the inventory item that the list sets on its equipped row, or "none". An
 * upgrade row shows an upgrade and is greyed and disabled while it is locked. Texts decode
 * asynchronously. Once both the name slot and the description slot have arrived, the row tells its
 * list, which uses that to time its scrolling. Clicks go up to the list as notices carrying the
 * row's index, and highlight and item changes come down as messages.
 */
#include "FrCodes.h"
#include "Pvp.h"
#include "AcctCliApi.h"
#include "ConstItem.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlItemImage.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiArt.h"
#include <algorithm>

// A row of a PvP item or upgrade list: the item's image, its name and its
// description. Rows of locked upgrades are greyed and cannot be chosen.

namespace {

enum : uint32_t {
    kNameStyle = 0x20300,
    kDescriptionStyle = 0x40300,
    kNoneName = 410,
    kNameSlot = 1,
    kDescriptionSlot = 2,
    kTextsArrived = (1u << kNameSlot) | (1u << kDescriptionSlot),
    kClickSound = 175330,
    kItemNameFlags = 256,
    kImageState = 2,
    kImageStateLocked = 514,
};
constexpr uint32_t kHighlight = 0xFFFFEAB8u, kGrey = 0xFFB4B4B4u, kPlain = 0xFFF0F0F0u, kDimmed = 0xFFA0A0A0u,
                   kUnmet = 0xFFACACACu;

// One per row frame, held in user data from create until destroy. decoded is a bit set over
// kNameSlot and kDescriptionSlot and equals kTextsArrived once both are in.
struct CEntry {
    HFrame frame;
    uint32_t mode;  // 0 item, 1 upgrade
    uint32_t agent, index, item, slot;
    uint32_t unmet;  // the agent does not meet the item's requirement
    uint32_t decoded;
    uint32_t highlight;
    uint32_t hover;
};

// Only upgrade rows with a non-zero index can be locked, so item rows and the "none" row never
// are.
bool Locked(const CEntry* e) { return e->mode == 1 && e->index && PvpUpgradeLocked(e->index); }

void SetColour(HFrame frame, int32_t id, uint32_t colour) {
    if (HFrame child = FrGetChild(frame, id))
        FrSend(child, kCtlTextSetColour, &colour);
}

void UpdateDisplay(CEntry* e) {
    const bool locked = Locked(e);
    SetColour(e->frame, kPvpEntryName, locked ? kGrey : kHighlight);
    // Item rows dim their description only for an unmet requirement, and upgrade rows only while
    // locked.
    const uint32_t described = e->mode == 1 ? (locked ? kDimmed : kPlain) : (e->unmet ? kUnmet : kPlain);
    SetColour(e->frame, kPvpEntryDescription, described);
    FrEnable(e->frame, e->mode == 0 || !locked ? 1 : 0);
    const uint16_t* name = nullptr;
    const uint16_t* second = nullptr;
    // Text source, in order: an upgrade index, a PvP item index, an inventory item, and otherwise
    // the "none" label with no description.
    if (e->mode == 1 && e->index)
        AcctCliGetPvpUpgradeText(e->index, 0, &name, &second);
    else if (e->mode == 0 && e->index)
        ItCliGetPvpItemName(e->index, 0, &name, &second);
    else if (e->mode == 0 && e->item)
        ItCliBuildItemText(e->item, kItemNameFlags, 0, 0, &name, &second);
    else
        name = TextEncodeString(kNoneName);
    // Cleared here, so the notice of arrival fires again for the new texts.
    e->decoded = 0;
    HFrame nameFrame = FrGetChild(e->frame, kPvpEntryName);
    HFrame description = FrGetChild(e->frame, kPvpEntryDescription);
    // A row without a description keeps its label empty.
    if (name)
        CtlTextSetText(nameFrame, name);
    if (second)
        CtlTextSetText(description, second);
    if (name)
        FrDecodeText(e->frame, name, kNameSlot);
    else
        e->decoded |= 1u << kNameSlot;
    if (second)
        FrDecodeText(e->frame, second, kDescriptionSlot);
    else
        e->decoded |= 1u << kDescriptionSlot;
}

void Refresh(CEntry* e) {
    if (HFrame image = FrGetChild(e->frame, kPvpEntryImage)) {
        FrSend(image, kItemImageSetFlags, Locked(e) ? kImageStateLocked : kImageState);
        FrClearContent(image);
    }
    if (e->mode != 0)
        return;
    // The equipped row has index 0 and never counts as unmet. Texts are redone only when the
    // result changes.
    const uint32_t unmet = e->index ? (PvpItemRequirementMet(e->agent, e->index) ? 0 : 1) : 0;
    if (unmet != e->unmet) {
        e->unmet = unmet;
        UpdateDisplay(e);
    }
}

void Create(CEntry* e, const PvpEntryParam* p) {
    ASSERT(p);
    e->agent = p->agent, e->index = p->index, e->item = p->item, e->slot = p->slot;
    FrCreate(e->frame, kNameStyle, kPvpEntryName, CtlTextProc, 0, nullptr);
    FrCreate(e->frame, kDescriptionStyle, kPvpEntryDescription, CtlTextProc, 0, nullptr);
    // Upgrade rows start at 1, which UpdateDisplay ignores in mode 1, and Refresh returns before
    // changing it.
    e->unmet = e->mode == 1 ? 1 : (e->index && !PvpItemRequirementMet(e->agent, e->index) ? 1 : 0);
    // The image shows the inventory item when one is set and the table index otherwise, and the
    // image source follows the mode.
    ItemImageParam image = {kImageState, 0, e->item ? e->item : e->index,
                            e->mode == 1 ? kItemImagePvpUpgrade : (e->item ? kItemImageInventory : kItemImagePvpItem)};
    if (Locked(e))
        image.flags = kImageStateLocked;
    HFrame picture = FrCreate(e->frame, 0, kPvpEntryImage, GmCtlItemImageProc, uintptr_t(&image), nullptr);
    FrMouseSetFlags(picture, 0, 0xFFFFFFFFu);
    const float size[2] = {e->mode == 1 ? 26.0f : 52.0f, e->mode == 1 ? 32.0f : 64.0f};
    FrSend(picture, kItemImageSetSize, size);
    UpdateDisplay(e);
    FrRegisterBroadcast(e->frame, kAcctCliEventUpgradeUnlocked.code);
}

Vec2 ImageSize(const CEntry* e) { return e->mode == 1 ? Vec2{26, 32} : Vec2{52, 64}; }

void Arrange(CEntry* e, float width, float height) {
    const float line = FrGetFontHeight(e->frame);
    FrRect r = {0, 0, width, height};
    FrRectInset(kFrDockBottom | kFrDockTop, &r, line / 4);
    const Vec2 image = ImageSize(e);
    FrDockSize fixed = {kFrDockWidthFixed | kFrDockHeightFixed, image.x, image.y, 0, 0, 0, 0};
    FrDock(FrGetChild(e->frame, kPvpEntryImage), kFrDockCutWidth | kFrDockTop | kFrDockLeft, &r, &fixed);
    FrRectInset(kFrDockLeft, &r, line / 2);
    for (int32_t id : {kPvpEntryName, kPvpEntryDescription})
        FrDock(FrGetChild(e->frame, id), kFrDockLeft | kFrDockTop | kFrDockCutHeight, &r, nullptr);
}

// Mirrors Arrange. The height is the two vertical insets plus the taller of the image and the
// stacked texts.
void Measure(CEntry* e, const FrMeasureRecord* m) {
    const float line = FrGetFontHeight(e->frame);
    FrRect r = {0, 0, m->availableWidth, m->availableHeight};
    Vec2 total = {0, 0};
    FrRectInsetAccumulate(kFrDockBottom | kFrDockTop, &r, line / 4, &total);
    const Vec2 image = ImageSize(e);
    FrDockSize fixed = {kFrDockWidthFixed | kFrDockHeightFixed, image.x, image.y, 0, 0, 0, 0};
    Vec2 texts = {0, 0};
    FrDockMeasure(FrGetChild(e->frame, kPvpEntryImage), kFrDockCutWidth | kFrDockTop | kFrDockLeft, &r, &texts,
                  &fixed);
    FrRectInsetAccumulate(kFrDockLeft, &r, line / 2, &texts);
    for (int32_t id : {kPvpEntryName, kPvpEntryDescription})
        FrDockMeasure(FrGetChild(e->frame, id), kFrDockLeft | kFrDockTop | kFrDockCutHeight, &r, &texts, nullptr);
    *m->size = {texts.x, total.y + std::max(texts.y, image.y)};
}

void Paint(CEntry* e, const FrPaintInfo* paint) {
    if (paint->layers & 1)
        UiArtDrawHighlight(e->frame, paint->own, 0, e->highlight, e->hover);
}

// mode comes from the public procedure: 0 for items, 1 for upgrades.
uintptr_t EntryProc(uint32_t mode, const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, w, l);
    case kFrCodeCreate.code: {
        ASSERT(!*m->userData);
        auto* e = new CEntry{m->frame, mode, 0, 0, 0, kPvpNoSlot, 0, 0, 0, 0};
        *m->userData = uintptr_t(e);
        Create(e, FrCreateData<const PvpEntryParam*>(w));
        return FrDefProc(m, w, l);
    }
    default:
        break;
    }
    auto* e = m->userData ? reinterpret_cast<CEntry*>(*m->userData) : nullptr;
    if (!e)
        return FrDefProc(m, w, l);
    switch (m->code) {
    case kFrCodeDestroy.code:
        delete e;
        *m->userData = 0;
        return FrDefProc(m, w, l);
    case kFrCodePaint.code:
        Paint(e, FrWParam(kFrCodePaint, w));
        return FrDefProc(m, w, l);
    case kFrCodeMouseDown.code: {
        auto* mouse = FrWParam(kFrCodeMouseDown, w);
        // Only button 1 plays the click and notifies. A double click sends its own code instead of
        // the chosen code, and both carry the row's index.
        if (mouse->button == 1) {
            wchar_t name[8] = {};
            FileIdToName(kClickSound, name);
            UiPlaySound(name, 0);
            FrNotify(m->frame, mouse->doubleClick ? kPvpEntryNotifyDoubleClicked : kPvpEntryNotifyChosen, e->index);
        }
        return FrDefProc(m, w, l);
    }
    case kFrCodeMouseOver.code:
        e->hover = w ? 1 : 0;
        FrClearContent(m->frame);
        return FrDefProc(m, w, l);
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, w);
        Arrange(e, laid->clientWidth, laid->clientHeight);
        return FrDefProc(m, w, l);
    }
    case kFrCodeMeasure.code:
        Measure(e, FrWParam(kFrCodeMeasure, w));
        return 0;
    case kFrCodeTextDecoded.code: {
        auto* decoded = FrWParam(kFrCodeTextDecoded, w);
        const uint32_t before = e->decoded;
        // Slots of 32 or more are ignored, because they cannot fit in the bit set.
        if (decoded->slot < 32)
            e->decoded |= 1u << decoded->slot;
        // The notice fires only on the change into kTextsArrived, so the row adds at most one to
        // the list's count per decoding round.
        if (before != kTextsArrived && e->decoded == kTextsArrived)
            FrNotify(m->frame, kPvpEntryNotifyTexts, e->index);
        return FrDefProc(m, w, l);
    }
    case kPvpEntryGetIndex.code:
        *FrLParam(kPvpEntryGetIndex, l) = e->index;
        return 0;
    case kPvpEntrySetHighlight.code:
        // Locked rows keep no highlight, so a selected locked row still looks unselected.
        if (!Locked(e)) {
            e->highlight = FrWParam(kPvpEntrySetHighlight, w);
            FrClearContent(m->frame);
        }
        return 0;
    case kPvpEntryGetHighlight.code:
        *FrLParam(kPvpEntryGetHighlight, l) = e->highlight;
        return 0;
    case kPvpEntryRefresh.code:
        Refresh(e);
        return 0;
    case kPvpEntrySetItem.code: {
        // The equipped row changes its item in place. The image source type follows whether an
        // item is set.
        e->item = FrWParam(kPvpEntrySetItem, w);
        const ItemImageItem shown = {0, e->item, e->item ? kItemImageInventory : kItemImagePvpItem};
        if (HFrame image = FrGetChild(m->frame, kPvpEntryImage))
            FrSend(image, kItemImageSetItem, &shown);
        UpdateDisplay(e);
        return 0;
    }
    case kPvpEntryGetItem.code:
        *FrLParam(kPvpEntryGetItem, l) = e->item;
        return 0;
    // An unlock can change Locked, so the colours, enabling, texts and image state are all redone.
    case kAcctCliEventUpgradeUnlocked.code:
        UpdateDisplay(e);
        Refresh(e);
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

}  // namespace

uintptr_t PvpItemEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return EntryProc(0, m, w, l); }
uintptr_t PvpUpgradeEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return EntryProc(1, m, w, l); }

// The order of a list's rows, read from the rows themselves.
uint32_t PvpEntryIndex(HFrame row) {
    uint32_t index = 0;
    // The index is read by message, so the list's comparators work from the rows alone.
    FrSend(row, kPvpEntryGetIndex, {}, &index);
    return index;
}
