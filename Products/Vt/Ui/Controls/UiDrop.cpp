/*
 * A drop button and a drop menu built on it. The menu owns the button as child 0 and, while open,
 * a pop-up frame list as child 1 whose entries are drawn by UiCtlDropMenuEntryProc. A mouse-down
 * toggles the button's open bit and notifies the menu, which creates or destroys the list. The
 * owner fills the list with UiDropMenuAdd and hears kUiDropMenuNotifyChosen with the chosen
 * entry's value. The button's user data marks a list that has just been destroyed, so that the
 * same click does not reopen it; the mark is cleared at the next draw start.
 */
#include "UiDrop.h"
#include <algorithm>
#include "FrCodes.h"
#include "UiArt.h"
#include "UiCtlTip.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"

namespace {

constexpr uint32_t kHighlighted = 1, kOpen = 2;
constexpr float kLargestButton = 24;

// ---- drop button ----

class DropButton : public UiClassWindow {
public:
    // Holds kHighlighted and kOpen; each change clears the content so the next paint asks for the
    // new boxes.
    uint32_t state = 0;
    // Passed with box kinds 4 and 5 when the image layer is requested.
    uint32_t image = 0;

    void OnCreate(const uintptr_t* create) override {
        // The create word points to a uint32_t image index; a zero word leaves image 0.
        if (create[0])
            image = *reinterpret_cast<const uint32_t*>(create[0]);
        // A bare button clears all of its mouse flags and skips its background box in OnPaint.
        if (FrTestStyle(frame, kUiDropButtonBare))
            FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        const bool open = state & kOpen;
        // Each layer is requested from the owner as a box: kind 1 or 2 for the background when
        // open or closed, kind 4 or 5 for the image, and kind 3 for the highlight. The highlight
        // shows only while closed and either highlighted or under the mouse.
        if ((paint->layers & 1) && !FrTestStyle(frame, kUiDropButtonBare))
            FrSendBoxRequest(frame, open ? 1 : 2, 0, &paint->own, 0, nullptr);
        if (paint->layers & 2)
            FrSendBoxRequest(frame, open ? 4 : 5, image, &paint->own, 1, nullptr);
        if ((paint->layers & 4) && !open && ((state & kHighlighted) || FrIsMouseOver(frame)))
            FrSendBoxRequest(frame, 3, 0, &paint->own, 2, nullptr);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        // Only the primary button toggles; the menu acts on the notification that follows.
        state ^= kOpen;
        FrClearContent(frame);
        FrNotify(frame, (state & kOpen) ? kUiDropButtonNotifyOpened : kUiDropButtonNotifyClosed);
    }
    void OnMouseEnterLeave(uint32_t entered) override { Set(kHighlighted, entered); }
    void OnMeasure(const FrMeasureRecord* m) override {
        // An available size of 0 sets no limit.
        float w = m->availableWidth > 0 ? m->availableWidth : kLargestButton;
        float h = m->availableHeight > 0 ? m->availableHeight : kLargestButton;
        // Example: available 40 by 0 gives 40 and 24, so the side is 24; available 16 by 30 gives
        // 16.
        float side = w < h ? w : h;
        if (side > kLargestButton)
            side = kLargestButton;
        *m->size = {side, side};
    }
    void Set(uint32_t bit, uintptr_t on) {
        // Setting a bit that is already set returns at once, without a redraw.
        uint32_t next = on ? state | bit : state & ~bit;
        if (next == state)
            return;
        state = next;
        FrClearContent(frame);
    }
};

// ---- drop menu ----

constexpr int32_t kButtonId = 0, kListId = 1;
constexpr uint32_t kListStyle = 0x4028;  // a pop-up window

HFrame Button(HFrame menu) { return FrGetChild(menu, kButtonId); }
HFrame PopupList(HFrame menu) { return FrGetChild(menu, kListId); }

// The list hangs below the menu, as wide as its widest entry (separators
// take any width they are given) inside the list's own border, and as high
// as it measures.
void PlaceList(HFrame menu, HFrame list) {
    Vec2 size = {0, 0};
    // The list's own measure gives the height; the width comes from the entries below.
    FrMeasure(&size, list, {0, 0});
    Vec2 button = {0, 0};
    FrGetPlacementInfo(menu, nullptr, &button, nullptr, nullptr);
    float insets[4] = {};  // left, bottom, right, top
    FrGetInsets(insets, list);
    float width = 0;
    // Entries are measured without limit, and the widest one that is not a separator sets the
    // width.
    for (HFrame item = FrGetChildByOrder(list, kFrFirstChild, 0); item;
         item = FrGetChildByOrder(list, kFrNextChild, item)) {
        if (FrHasHandler(item, UiSeparatorProc))
            continue;
        Vec2 entry = {0, 0};
        FrMeasure(&entry, item, {0, 0});
        if (entry.x > width)
            width = entry.x;
    }
    // Never narrower than the button: entries 80 wide with insets 7 and 7 give 94, raised to the
    // button's width if that is larger.
    width = std::max(button.x, width + insets[0] + insets[2]);
    // The list spans y from -size.y to 0, just below the menu's lower edge.
    FrSetRect(list, {0, -size.y}, {width, size.y});
}

void OpenList(HFrame menu) {
    HFrame button = Button(menu);
    if (FrGetUserData(button)) {
        // The click that closed the list reached the button after it.
        FrSend(button, kUiDropButtonSetOpen, 0);
        return;
    }
    // The list is created empty; each later UiDropMenuAdd places it again.
    HFrame list = FrCreate(menu, kListStyle, kListId, CtlFrameListProc, 0, nullptr);
    // The list pops up in the product's tooltip look.
    FrAddHandler(list, UiCtlTipProc, 0);
    // Anchored at a zero rect until PlaceList sizes it when the first entry is added.
    FrSetRectAnchored(list, {0, 0}, {0, 0}, kFrAnchorLeft | kFrAnchorTop);
    // Sent after the list exists, so UiDropMenuAdd works from the handler of this notification.
    FrNotify(menu, kUiDropMenuNotifyOpened);
}

void CloseList(HFrame menu) {
    if (HFrame list = PopupList(menu))
        FrDestroy(list);
}

void MenuNotify(const FrMessage* m, const FrNotifyRecord* n) {
    if (n->childId == kButtonId) {
        if (n->code == kUiDropButtonNotifyOpened.code)
            OpenList(m->frame);
        else if (n->code == kUiDropButtonNotifyClosed.code)
            CloseList(m->frame);
        return;
    }
    if (n->childId != kListId)
        return;
    if (n->code == kFrNotifyDestroyed.code) {
        HFrame button = Button(m->frame);
        // Nothing to do when the whole menu is going away.
        if (!button || FrIsDestroying(m->frame))
            return;
        // Marks the list as just closed until the next draw start and turns the button's open bit
        // off. A click that closed the list and then reaches the button toggles it open, and
        // OpenList undoes that.
        FrSetUserData(button, 1);
        FrRegisterBroadcast(m->frame, kFrCodeDrawStart);
        FrSend(button, kUiDropButtonSetOpen, 0);
        return;
    }
    if (n->code == kCtlFrameListNotifyItem.code) {
        auto* note = FrWParam(kCtlFrameListNotifyItem, n);
        // Only an entry's chosen notification counts. The value is read before CloseList destroys
        // the entry together with its list.
        if (!note || note->code != kUiDropMenuEntryNotifyChosen.code)
            return;
        uintptr_t value = FrGetUserData(note->frame);
        CloseList(m->frame);
        FrNotify(m->frame, kUiDropMenuNotifyChosen, value);
    }
}

void AddEntry(HFrame menu, const UiDropMenuItem* item, bool enabled) {
    ASSERT(item);
    HFrame list = PopupList(menu);
    ASSERT(list);  // entries go into an open list only
    FrProc proc = item->entryProc ? item->entryProc : UiCtlDropMenuEntryProc;
    int32_t id = 0;
    // Each new entry's id is one above the last item's id.
    CtlFrameListFindItem(list, kCtlFrameListLast, 0, nullptr, &id);
    // The item record goes in as the create word that the entry procedure reads on Create; a
    // disabled entry gets kFrStyleDisabled.
    HFrame entry = CtlFrameListAddItem(list, id + 1, {enabled ? 0u : uint32_t(kFrStyleDisabled), proc,
                                                      uintptr_t(item)});
    // The user data carries item->value, which is reported with kUiDropMenuNotifyChosen.
    FrSetUserData(entry, item->value);
    PlaceList(menu, list);
}

// ---- menu entry ----

constexpr uint32_t kDisabledColour = 0xFFA0A0A0u;
constexpr uint32_t kHoverColour = 0xFFB8EAFFu;
constexpr uint32_t kEntryColour = 0xFFF0F0F0u;
constexpr float kSideInset = 2, kIconGap = 4;
constexpr int32_t kIconId = 0, kTextId = 1;

void ColourEntry(HFrame entry) {
    const bool enabled = FrIsEnabled(entry), over = FrIsMouseOver(entry);
    if (HFrame text = FrGetChild(entry, kTextId)) {
        // Disabled grey wins over hover, so only enabled entries take the hover colour.
        uint32_t colour = !enabled ? kDisabledColour : over ? kHoverColour : kEntryColour;
        FrSend(text, kCtlTextSetColour, &colour);
    }
    if (HFrame icon = FrGetChild(entry, kIconId))
        FrSend(icon, kUiDropMenuIconLit, enabled && over ? 1u : 0u);
    // Cleared so that the highlight frame drawn on Paint follows the hover.
    FrClearContent(entry);
}

Vec2 Measured(HFrame f, Vec2 available) {
    Vec2 size = {0, 0};
    // A missing child measures as zero.
    if (f)
        FrMeasure(&size, f, available);
    return size;
}

void EntryArrange(HFrame entry, const FrLaidOutRecord* r) {
    HFrame icon = FrGetChild(entry, kIconId), text = FrGetChild(entry, kTextId);
    float x = kSideInset, right = r->clientWidth - kSideInset;
    if (icon) {
        Vec2 size = Measured(icon, {0, r->clientHeight});
        // The icon keeps its measured size and is centred vertically: height 30 and a 16-unit icon
        // give y 7.
        FrSetRect(icon, {x, 0.5f * (r->clientHeight - size.y)}, size);
        x += size.x + kIconGap;
    }
    // The text takes the rest of the width up to the right inset, and its width never goes
    // negative.
    if (text)
        FrSetRect(text, {x, 0}, {right > x ? right - x : 0, r->clientHeight});
}

void EntryMeasure(HFrame entry, const FrMeasureRecord* r) {
    Vec2 icon = Measured(FrGetChild(entry, kIconId), {0, 0});
    Vec2 text = Measured(FrGetChild(entry, kTextId), {0, 0});
    // Example: an icon 16 by 16 and a text 60 by 14 give a width of 4 + 16 + 60 + 4 gap = 84 and a
    // height of 16.
    float width = 2 * kSideInset + icon.x + text.x;
    if (icon.x > 0 && FrGetChild(entry, kTextId))
        width += kIconGap;
    *r->size = {width, icon.y > text.y ? icon.y : text.y};
}

}  // namespace

uintptr_t UiCtlDropButtonProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // These three codes go to the instance object directly; every other code goes through
    // UiCtlInstance.
    case kUiDropButtonSetHighlight.code:
        UiCtlInstanceGetObject<DropButton>(m)->Set(kHighlighted, FrWParam(kUiDropButtonSetHighlight, w));
        return 0;
    case kUiDropButtonSetImage.code: {
        auto* b = UiCtlInstanceGetObject<DropButton>(m);
        const uint32_t image = FrWParam(kUiDropButtonSetImage, w);
        if (b->image != image) {
            b->image = image;
            FrClearContent(m->frame);
        }
        return 0;
    }
    case kUiDropButtonSetOpen.code:
        UiCtlInstanceGetObject<DropButton>(m)->Set(kOpen, FrWParam(kUiDropButtonSetOpen, w));
        return 0;
    default:
        return UiCtlInstance<DropButton>(m, w, l);
    }
}

uintptr_t UiCtlDropMenuProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        // The create word points to a UiDropMenuCreate with a non-null buttonProc; its buttonParam
        // becomes the button's create word.
        auto* record = reinterpret_cast<const UiDropMenuCreate*>(*FrWParam(kFrCodeCreate, w));
        ASSERT(record && record->buttonProc);
        FrCreate(m->frame, kFrStyleFillParent, kButtonId, record->buttonProc, record->buttonParam, nullptr);
        break;
    }
    case kFrCodeEnable.code:
        // Disabling the menu closes an open list before the button is disabled.
        if (!w)
            CloseList(m->frame);
        if (HFrame button = Button(m->frame))
            FrEnable(button, FrWParam(kFrCodeEnable, w));
        break;
    case kFrCodeChildNotify.code:
        MenuNotify(m, FrWParam(kFrCodeChildNotify, w));
        break;
    case kFrCodeMeasure.code: {
        // The menu measures as its button, which fills it.
        auto* record = FrWParam(kFrCodeMeasure, w);
        *record->size = Measured(Button(m->frame), {record->availableWidth, record->availableHeight});
        return 0;
    }
    case kFrCodeDrawStart:
        // The first draw after a list has closed clears the mark and stops listening for draw
        // starts.
        if (HFrame button = Button(m->frame))
            FrSetUserData(button, 0);
        FrUnregisterBroadcast(m->frame, kFrCodeDrawStart);
        break;
    case kUiDropMenuAdd.code:
    case kUiDropMenuAddDisabled.code:
        // Both codes share one path; only kUiDropMenuAdd makes an enabled entry.
        AddEntry(m->frame, FrWParam(kUiDropMenuAdd, w), m->code == kUiDropMenuAdd.code);
        return 0;
    case kUiDropMenuAddSeparator.code: {
        HFrame list = PopupList(m->frame);
        ASSERT(list);
        int32_t id = 0;
        CtlFrameListFindItem(list, kCtlFrameListLast, 0, nullptr, &id);
        FrProc given = FrWParam(kUiDropMenuAddSeparator, w);
        FrProc proc = given ? given : UiSeparatorProc;
        // Separators get no create word and no value, and PlaceList skips them when finding the
        // width.
        CtlFrameListAddItem(list, id + 1, {0, proc, 0});
        PlaceList(m->frame, list);
        return 0;
    }
    case kUiDropMenuGetButton.code: {
        HFrame* out = FrLParam(kUiDropMenuGetButton, l);
        ASSERT(out);
        *out = Button(m->frame);
        return 0;
    }
    case kUiDropMenuEmpty.code:
        if (HFrame list = PopupList(m->frame)) {
            // Clears the open list's entries and sends the opened notification again; with no list
            // open nothing happens.
            FrSend(list, kCtlFrameListClear);
            FrNotify(m->frame, kUiDropMenuNotifyOpened);
        }
        return 0;
    case kUiDropMenuSetImage.code:
        if (HFrame button = Button(m->frame))
            FrSend(button, kUiDropButtonSetImage, FrWParam(kUiDropMenuSetImage, w));
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

uintptr_t UiCtlDropMenuEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        auto* item = reinterpret_cast<const UiDropMenuItem*>(*FrWParam(kFrCodeCreate, w));
        ASSERT(item);
        if (item->iconProc) {
            // The entry takes the clicks and the hover, the icon only shows.
            HFrame icon = FrCreate(m->frame, 0x1300, kIconId, item->iconProc, item->iconParam, nullptr);
            FrMouseSetFlags(icon, 0, 0xFFFFFFFFu);
        }
        if (item->text) {
            HFrame text = FrCreate(m->frame, 0xA0200, kTextId, CtlTextProc, uintptr_t(item->text), nullptr);
            FrSend(text, kCtlTextSetEffects, kFrTextShadowSoft);
        }
        // Sets the first colours once the children exist.
        ColourEntry(m->frame);
        break;
    }
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        // The product art's highlight frame, lit while the mouse is over
        // the entry.
        if ((paint->layers & 1) && FrIsMouseOver(m->frame) && FrIsEnabled(m->frame))
            UiArtDrawHighlight(m->frame, paint->own, 0, 0, 1);
        break;
    }
    case kFrCodeEnable.code:
    case kFrCodeMouseOver.code: {
        // The default handler runs first, so the enabled and hover states are current when the
        // colours are picked.
        uintptr_t result = FrDefProc(m, w, l);
        ColourEntry(m->frame);
        return result;
    }
    case kFrCodeInsets.code: {
        auto* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 0, insets[1] = 2, insets[2] = 0, insets[3] = 2;
        return 0;
    }
    case kFrCodeMouseUp.code: {
        auto* mouse = FrWParam(kFrCodeMouseUp, w);
        // A choice needs the primary button to be released over the entry.
        if (mouse->button == 0 && mouse->over)
            FrNotify(m->frame, kUiDropMenuEntryNotifyChosen);
        break;
    }
    case kFrCodeLaidOut.code:
        EntryArrange(m->frame, FrWParam(kFrCodeLaidOut, w));
        break;
    case kFrCodeMeasure.code:
        EntryMeasure(m->frame, FrWParam(kFrCodeMeasure, w));
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
