/*
 * Runs the salvage window and its list rows. CInvSalvage is built from an InvSalvageRecord. Each
 * nonzero component becomes a row whose id is its index, and a materials row with id 3 is added
 * when the named item can give materials; the first row added is selected. Salvage sends the
 * server request for the selection, and taking materials from an item that has components first
 * asks for confirmation in a message box. Cancel and closing send the cancel request. The rows
 * draw from image lists that exist while any row lives, and the window icon is made at the class's
 * first use and closed with its last frame.
 */
#include "FrCodes.h"
#include "InvBag.h"
#include "Array.h"
#include "CtlFrameList.h"
#include "CtlImage.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "CtlTextSelectable.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmCtlItemImage.h"
#include "GmTipItem.h"
#include "Handle.h"
#include "InvLocal.h"
#include "InvSlot.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include <algorithm>
#include <cmath>
#include "UiIcon.h"

// The salvage window: the server started a salvage of an item with a kit,
// and the player picks what to recover, one of the item's upgrade
// components or its materials. Materials of an item that has components
// are asked about first, since the components are lost with them.

namespace {

// Selection value and list id of the materials row; ids 0 to 2 are component indexes.
constexpr uint32_t kMaterials = 3;
// Equip slot of an item not equipped, also taken when the target is not known.
constexpr uint32_t kNotEquipped = 9;
constexpr uint32_t kNoUpgradeKit = 6;
// A named item with this value gets no materials row, and an unknown item counts as having it.
constexpr uint32_t kProtectedValue = 1498;
// A target with this class flag appears in the materials row itself, and a row for such an item
// keeps the no-component title.
constexpr uint32_t kShowsItself = 0x80000;
// Either of these class flags on the named item rules out the materials row.
constexpr uint32_t kNoMaterials = 0x100 | 0x1000;
constexpr uint32_t kTextCancel = 24, kTextSalvage = 38526, kTextMaterials = 52136, kTextChance = 38528;
constexpr uint32_t kTextAskStack = 50580, kTextAskComponent = 38527, kTextAskMaterials = 51162;
constexpr uint32_t kTextConfirm = 44177, kTextYes = 25, kTextNo = 26;
constexpr uint32_t kTextNoComponent = 44176;
constexpr uint32_t kButtonStyle = 0x20000, kSalvageStyle = 0x20300;
constexpr uint32_t kListStyle = 0x18300;
constexpr uint32_t kBoxStyle = 0x254030;
constexpr float kIconSize = 32, kMinButton = 100;
constexpr float kEntryImageWidth = 39, kEntryImageHeight = 48;

// Returns 1 only for a nonzero item the client holds completely; the helpers below fall back when
// it returns 0.
uint32_t Known(uint32_t item) { return item && ItCliItemExists(item) && ItCliItemIsComplete(item) ? 1 : 0; }
uint32_t ClassFlags(uint32_t item) { return InvItemClassFlags(item); }
// The item's name, copied out of the item client's buffer; an empty
// literal (text 8 of one wide-text argument) for an item not yet known.
const uint16_t* Name(uint32_t item, uint32_t flags, Array<uint16_t>* copy) {
    if (!Known(item))
        return TextEncodeStringArgs(8, 7, L"", 0);
    return TextAppendStringToBuffer(copy, ItCliGetItemName(item, flags, 0));
}
// The kit's upgrade target kind, or 46 for a kit that is not known.
uint32_t UpgradeKind(uint32_t kit) { return Known(kit) ? ItCliGetUpgradeTarget(kit) : 46; }

// The window's icon: one picture shared by every salvage window.
HFrameImageList s_icon = nullptr;

class CInvSalvage : public UiClassWindow {
public:
    uint32_t target = 0;
    uint32_t components[3] = {};
    // Starts at materials; Select only ever changes it to a row that exists.
    uint32_t selection = kMaterials;
    // 1 for a stack of more than one. The window then stays open after a materials salvage, and
    // the destructor keeps the upgrade pair.
    uint32_t moreThanOne = 0;
    uint32_t kit = 0;

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }
    bool HasComponent() const { return components[0] || components[1] || components[2]; }

    // The record comes as the first creation value. The selection text is made only for an item
    // that is not equipped, sits in slot 0 or 1, or lies in the player's own inventory; every
    // later use checks that it exists.
    void OnCreate(const uintptr_t* create) override {
        const auto* r = reinterpret_cast<const InvSalvageRecord*>(create[0]);
        ASSERT(r);
        target = r->target;
        kit = r->kit;
        for (uint32_t i = 0; i < 3; ++i)
            components[i] = r->components[i];
        moreThanOne = Known(target) && ItCliGetItemQuantity(target) > 1 ? 1 : 0;
        const uint32_t slot = Known(target) ? ItCliGetItemEquipSlot(target) : kNotEquipped;
        const bool own = ItCliHasPlayerInventory() && ItCliGetItemInventory(target) == ItCliGetPlayerInventoryId();
        if (slot == kNotEquipped || slot <= 1 || own)
            FrCreate(frame, 0, kInvSalvageChildSelection, CtlTextMlProc, 0, nullptr);
        FrCreate(frame, kButtonStyle, kInvSalvageChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCancel)),
                 nullptr);
        FrCreate(frame, kSalvageStyle, kInvSalvageChildSalvage, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextSalvage)), nullptr);
        HFrame icon = FrCreate(frame, 0, kInvSalvageChildIcon, CtlImageListProc, 0, nullptr);
        if (s_icon) {
            const FrCodePair picture = {uintptr_t(s_icon), 0};
            FrSend(icon, kCtlImageListSetImage, &picture);
        }
        HFrame list = FrCreate(frame, kListStyle, kInvSalvageChildList, CtlFrameListSelectProc, 0, nullptr);
        // first stays true until a component is added. So the first component is selected, and the
        // materials row is selected only when there are no components.
        bool first = true;
        for (uint32_t i = 0; i < 3; ++i) {
            if (!components[i])
                continue;
            CtlFrameListAddItem(list, int32_t(i), {0, InvSalvageEntryProc, components[i]});
            if (first)
                Select(i);
            first = false;
        }
        const uint32_t named = r->item;
        // Materials are offered only when the named item has neither no-materials flag, its value
        // is not the protected one and the kit kind is not kNoUpgradeKit.
        if (!(ClassFlags(named) & kNoMaterials) && (Known(named) ? ItCliGetItemValue(named) : kProtectedValue) !=
                                                        kProtectedValue &&
            UpgradeKind(kit) != kNoUpgradeKit) {
            const uint32_t shown = ClassFlags(target) & kShowsItself ? target : 0;
            CtlFrameListAddItem(list, int32_t(kMaterials), {0, InvSalvageEntryProc, shown});
            if (first)
                Select(kMaterials);
        }
        // The question is the stack text for a stack, else the component text when any component
        // exists, else the materials text, each with the named item's name.
        const uint32_t question = moreThanOne ? kTextAskStack : HasComponent() ? kTextAskComponent : kTextAskMaterials;
        Array<uint16_t> name;
        FrCreate(frame, 0, kInvSalvageChildQuestion, CtlTextMlProc,
                 uintptr_t(TextEncodeStringArgs(question, 10, Name(named, 255, &name), 0)), nullptr);
        FrRegisterBroadcast(frame, kItCliEventItemRemoved.code);
    }
    // Unless more items are left to salvage, the view forgets the pair.
    ~CInvSalvage() {
        if (!moreThanOne) {
            const InvUpgradePair none = {0, 0};
            FrBroadcast(kInvEvtUpgradePair, &none);
        }
    }

    // Passes the kit's kind and the ranks in tracks 45 and 46 to InvSalvageChance.
    uint32_t Chance() const {
        return InvSalvageChance(UpgradeKind(kit), InvGetServices().salvageRank(45), InvGetServices().salvageRank(46));
    }
    // Rejects ids above 3 and empty component slots. The icon shows only for materials. The text
    // gets the materials text, or the chance with the target's name. Layout is requested because
    // the text's height can change.
    void Select(uint32_t k) {
        if (k > kMaterials || (k != kMaterials && !components[k]))
            return;
        selection = k;
        HFrame text = Child(kInvSalvageChildSelection);
        FrShow(Child(kInvSalvageChildIcon), k == kMaterials ? 1 : 0);
        if (k == kMaterials) {
            if (text)
                FrSend(text, kCtlTextMlSetText, TextEncodeString(kTextMaterials));
        } else if (text) {
            Array<uint16_t> name;
            FrSend(text, kCtlTextMlSetText, TextEncodeStringArgs(kTextChance, 1, Chance(), 10, Name(target, 1, &name), 0));
        }
        FrRequestLayout(frame);
    }
    // Disables the window while the choice goes out. A component is sent as request 81 with its
    // index, and the window closes. Materials from an item with components open a yes/no box,
    // replacing any earlier one. Without components, request 80 goes out at once and the window
    // closes unless more of the stack is left.
    void Salvage() {
        FrEnable(frame, 0);
        if (selection != kMaterials) {
            ItCliRequest81(selection);
            FrDestroy(frame);
            return;
        }
        if (HasComponent()) {
            if (HFrame old = Child(kInvSalvageChildConfirm))
                FrDestroy(old);
            HFrame box = FrCreate(frame, kBoxStyle, kInvSalvageChildConfirm, UiCtlMsgBoxProc,
                                  uintptr_t(TextEncodeString(kTextConfirm)), nullptr);
            FrAddHandler(box, UiCtlDialogProc, 0);
            FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextYes));
            FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextNo));
            return;
        }
        ItCliRequest80();
        if (!moreThanOne)
            FrDestroy(frame);
    }
    void Cancel() {
        ItCliRequest7E();
        FrDestroy(frame);
    }
    void OnMayClose(uint32_t* veto) override {
        // The close goes through the cancel button, which tells the server.
        *veto = 1;
        FrSend(Child(kInvSalvageChildCancel), kCtlBtnClick);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        // Yes sends request 80 for the materials; No only enables the window again.
        case kInvSalvageChildConfirm:
            if (n->code == kDlgMsgNotifyButton6.code)
                ItCliRequest80();
            else if (n->code == kDlgMsgNotifyButton4.code)
                FrEnable(frame, 1);
            break;
        case kInvSalvageChildCancel:
            if (n->code == kCtlBtnNotifyClicked.code)
                Cancel();
            break;
        case kInvSalvageChildSalvage:
            if (n->code == kCtlBtnNotifyClicked.code)
                Salvage();
            break;
        case kInvSalvageChildList:
            if (n->code == kCtlFrameListNotifySelected.code)
                Select(FrWParam(kCtlFrameListNotifySelected, n));
            break;
        default:
            break;
        }
    }
    // The window closes when its target leaves the client.
    void OnItemRemoved(const ItCliPlaceEvent* r) {
        if (r && r->item == target)
            FrDestroy(frame);
    }

    // Only OnSizeChanged calls this, with total null, so every inset here docks and shrinks the
    // rect. Order: question, gap, a button row with cancel at least kMinButton wide and salvage,
    // gap, list, gap, the icon between two gaps when shown, then the selection text at least 3.5
    // font heights tall. The rect takes the row's y1 after the buttons are docked.
    template <class Dock>
    void Arrange(FrRect* rect, Vec2* total, Dock dock) {
        const float f = FrGetFontHeight(frame), gap = f / 2;
        auto inset = [&](uint32_t edge, float amount) {
            if (total)
                FrRectInsetAccumulate(edge, rect, amount, total);
            else
                FrRectInset(edge, rect, amount);
        };
        dock(Child(kInvSalvageChildQuestion), 0x114, rect, nullptr);
        inset(0x10, gap);
        FrRect row = *rect;
        FrDockSize button = {0x4, kMinButton, 0, 0, 0, 0, 0};
        dock(Child(kInvSalvageChildCancel), 0x89, &row, &button);
        dock(Child(kInvSalvageChildSalvage), 0x109, &row, nullptr);
        if (!total)
            rect->y1 = row.y1;
        inset(0x1, gap);
        dock(Child(kInvSalvageChildList), 0x130, rect, nullptr);
        inset(0x10, gap);
        if (FrIsShown(Child(kInvSalvageChildIcon))) {
            inset(0x4, gap);
            FrDockSize icon = {0x1 | 0x8, kIconSize, kIconSize, 0, 0, 0, 0};
            dock(Child(kInvSalvageChildIcon), 0x94, rect, &icon);
            inset(0x4, gap);
        }
        if (HFrame text = Child(kInvSalvageChildSelection)) {
            FrDockSize tall = {0x20, 0, 3.5f * f, 0, 0, 0, 0};
            dock(text, 0x114, rect, &tall);
        }
    }
    // A zero or negative client size skips layout.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Arrange(&rect, nullptr,
                [](HFrame c, uint32_t flags, FrRect* in, FrDockSize* size) { FrDock(c, flags, in, size); });
    }
    // Measures directly instead of through Arrange. Height adds the question, the taller button,
    // the list and the selection text (at least 3.5 font heights), with half a font height of gap
    // between them. Width is the widest of the question, cancel (at least kMinButton) plus
    // salvage, the list and the text. Example: font height 16 gives gaps of 8 and a text floor of
    // 56.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float f = FrGetFontHeight(frame), gap = f / 2;
        const float width = m->availableWidth > 0 ? m->availableWidth : 100000.0f;
        Vec2 question, cancel, salvage, list, text = {0, 0};
        FrMeasure(&question, Child(kInvSalvageChildQuestion), {width, 0});
        FrMeasure(&cancel, Child(kInvSalvageChildCancel), {0, 0});
        FrMeasure(&salvage, Child(kInvSalvageChildSalvage), {0, 0});
        FrMeasure(&list, Child(kInvSalvageChildList), {width, 0});
        float height = question.y + gap + std::max(cancel.y, salvage.y) + gap + list.y;
        if (HFrame selection = Child(kInvSalvageChildSelection)) {
            FrMeasure(&text, selection, {width, 0});
            height += std::max(text.y, 3.5f * f) + gap;
        }
        m->size->x = std::max({question.x, std::max(cancel.x, kMinButton) + salvage.x, list.x, text.x});
        m->size->y = height;
    }
};

// The entries' pictures: slot plates behind a selected item and the image
// of an entry without one. Both live while any entry does.
HFrameImageList s_plates = nullptr, s_entryImages = nullptr;
// Counts live rows: the first row creates both image lists and the last destroys them.
uint32_t s_liveEntries = 0;
// Image index of the selected plate in s_plates and of the no-item picture in s_entryImages.
constexpr uint32_t kPlateSelected = 13, kEmptyImage = 3;

// Loads a texture by file id and cuts it into count cells of the given cell size on pages of the
// given size.
HFrameImageList MakeList(uint32_t file, uint32_t format, ImgSize cell, ImgSize page, uint32_t count) {
    wchar_t name[16];
    FileIdToName(file, name);
    return FrImageListCreateFromTexture(format, 7, 18, cell, page, name, count);
}

class CInvSalvageEntry : public UiClassWindow {
public:
    uint32_t item = 0;
    uint32_t selected = 0;

    // Child 0 is the picture: the item's image, or the empty picture for item 0. Child 2 is the
    // title and child 1 the description. A known item without kShowsItself gets its own name and
    // description copied out; any other gets the no-component title and no description. Any
    // nonzero item also gets an item tip.
    void OnCreate(const uintptr_t* create) override {
        item = uint32_t(create[0]);
        if (s_liveEntries++ == 0) {
            s_plates = MakeList(InvSlotBackgroundFile(), 19, {52, 64}, {256, 256}, 20);
            s_entryImages = MakeList(175137, 19, {64, 64}, {256, 256}, 16);
        }
        if (item) {
            const ItemImageParam image = {0, 0, item, kItemImageInventory};
            FrCreate(frame, 0, 0, GmCtlItemImageProc, uintptr_t(&image), nullptr);
        } else {
            const FrCodePair image = {uintptr_t(s_entryImages), kEmptyImage};
            FrCreate(frame, 0, 0, CtlImageListProc, uintptr_t(&image), nullptr);
        }
        const uint16_t* title = TextEncodeString(kTextNoComponent);
        const uint16_t* description = nullptr;
        Array<uint16_t> name, second;
        if (Known(item) && !(ClassFlags(item) & kShowsItself)) {
            const uint16_t *n = nullptr, *d = nullptr;
            ItCliBuildItemText(item, 1, 0, 0, &n, &d);
            title = n ? TextAppendStringToBuffer(&name, n) : title;
            description = d ? TextAppendStringToBuffer(&second, d) : nullptr;
        }
        FrSetFont(FrCreate(frame, 0, 2, CtlTextMlProc, uintptr_t(title), nullptr), 7);
        FrCreate(frame, 0, 1, CtlTextMlProc, uintptr_t(description), nullptr);
        if (item) {
            const GmTipItemParam tip = {item, 0xFF};
            FrSetTip(frame, 0, GmTipItemProc, &tip, sizeof tip);
        }
        FrRegisterBroadcast(frame, kUiEvtItemIconReleased.code);
    }
    void OnDestroy() override {
        if (--s_liveEntries == 0) {
            HandleCloseIfSet(s_plates);
            HandleCloseIfSet(s_entryImages);
            s_plates = s_entryImages = nullptr;
        }
    }
    // Keeps the state for OnPaint and passes it to the item image when there is one, then clears
    // the frame's content.
    void SetSelected(uint32_t on) {
        selected = on;
        if (item)
            FrSend(FrGetChild(frame, 0), kItemImageSetFlags, on);
        FrClearContent(frame);
    }
    // Any click asks the list to select this row.
    void OnMouseDown(const FrMouseMsg*) override { FrNotify(frame, kCtlRowNotifyWantSelect); }
    // Only a selected row draws, and only in a pass whose layers include 0x20. It draws the plate
    // at 39 by 48 from the row's corner, then the highlight over the whole row.
    void OnPaint(const FrPaintInfo* p) override {
        if (!selected || !(p->layers & 0x20))
            return;
        const FrRect plate = {p->own.x0, p->own.y0, p->own.x0 + kEntryImageWidth, p->own.y0 + kEntryImageHeight};
        FrAddImageListImage(frame, plate, s_plates, kPlateSelected, 5, nullptr);
        UiArtDrawHighlight(frame, p->own, 5, 1, 0);
    }
    // The picture is docked at 39 by 48, then half a font height of gap is taken, then the title
    // and the description are docked in turn in what is left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float gap = FrGetFontHeight(frame) / 2;
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDockSize image = {0x1 | 0x8, kEntryImageWidth, kEntryImageHeight, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, 0), 0x94, &rect, &image);
        FrRectInset(0x4, &rect, gap);
        FrDock(FrGetChild(frame, 2), 0x114, &rect, nullptr);
        FrDock(FrGetChild(frame, 1), 0x114, &rect, nullptr);
    }
    // Text width is what is left after the picture and gap, never below 0. Example: width 200 and
    // font 16 leave 200 - 39 - 8 = 153. Height is the larger of the picture's 48 and the two texts
    // together.
    void OnMeasure(const FrMeasureRecord* m) override {
        const float gap = FrGetFontHeight(frame) / 2;
        const float width = m->availableWidth > 0 ? m->availableWidth : 100000.0f;
        const float textWidth = std::max(0.0f, width - kEntryImageWidth - gap);
        Vec2 title, description;
        FrMeasure(&title, FrGetChild(frame, 2), {textWidth, 0});
        FrMeasure(&description, FrGetChild(frame, 1), {textWidth, 0});
        m->size->x = kEntryImageWidth + gap + std::max(title.x, description.x);
        m->size->y = std::max(kEntryImageHeight, title.y + description.y);
    }
};

}  // namespace

// The chance to recover a component falls with the character's ranks in
// the two salvage tracks; the factor is the single-precision 0.03.
uint32_t InvSalvageChance(uint32_t upgradeKind, uint32_t rankA, uint32_t rankB) {
    // A kit of kind kNoUpgradeKit gives chance 0.
    if (upgradeKind == kNoUpgradeKit)
        return 0;
    // Example: ranks 3 and 2 give (0.5 - 0.03 * 5) * 100, a little above 35, truncated to 35. A
    // rank total of 17 or more makes the result 0 or less, which returns 0.
    const double chance = (0.5 - double(0.03f) * double(rankA + rankB)) * 100.0;
    return chance > 0 ? uint32_t(chance) : 0;
}

// Creates the shared icon at the class's first use, asserting it is not made yet, and closes it
// with the last frame. Item removals go to the window object, and other control codes go to
// FrDefProc.
uintptr_t InvSalvageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        ASSERT(!s_icon);
        wchar_t name[16];
        FileIdToName(144535, name);
        s_icon = FrImageListCreateFromTexture(19, 7, 18, {64, 64}, {64, 256}, name, 1);
        return 0;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_icon);
        s_icon = nullptr;
        return 0;
    case kItCliEventItemRemoved.code:
        UiCtlInstanceGetObject<CInvSalvage>(m)->OnItemRemoved(FrWParam(kItCliEventItemRemoved, w));
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CInvSalvage>(m, w, l);
}

// Selection changes from the list set the row's state, and an icon-release broadcast clears the
// row's content.
uintptr_t InvSalvageEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCtlFrameListItemSelected.code:
    case kCtlFrameListItemDeselected.code:
        UiCtlInstanceGetObject<CInvSalvageEntry>(m)->SetSelected(m->code == kCtlFrameListItemSelected.code);
        return 0;
    case kUiEvtItemIconReleased.code:
        FrClearContent(m->frame);
        return 0;
    default:
        break;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CInvSalvageEntry>(m, w, l);
}
