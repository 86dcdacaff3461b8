/*
 * Builds a button that pops up a list of up to six character actions and reports the one picked to
 * its owner. The mask taken at creation decides which entries OpenList adds; each entry's frame id
 * is its action index, and both hit testing and highlighting rely on that id. A press opens or
 * closes the list, a drag past a small threshold highlights entries under the pointer, and a
 * release over one chooses it. A click on an entry also chooses it, through the list's item
 * notification. Choose closes the list before notifying, and the list's destroyed notification
 * clears the highlight and unchecks the button.
 */
#include "GmCharAction.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <cmath>
#include <cwchar>

namespace {

constexpr int32_t kListId = 0;
constexpr uint32_t kListStyle = 0x4028;  // a pop-up window
constexpr uint32_t kButtonStyle = 0x38000, kButtonStyleBare = 0x38002;
constexpr uint32_t kListGone = kFrNotifyDestroyed.code;
constexpr uint32_t kLitColour = 0xFFFFEAB8u, kPlainColour = 0xFFF0F0F0u;

// Text id per action index; each is formatted with the character name as argument 7 in
// CCharActionEntry::OnCreate.
constexpr uint32_t kActionText[kGmCharActionCount] = {443, 439, 440, 441, 442, 445};

class CCharActionButton : public UiClassWindow {
public:
    // Action index of the lit entry, or kGmCharActionNone while nothing is lit.
    uint32_t highlighted = kGmCharActionNone;
    uint32_t mask = 0;
    float pressX = 0, pressY = 0;
    // Non-zero once the pointer has moved past the drag threshold since the last press; only then
    // does a release choose.
    uint32_t tracking = 0;
    wchar_t name[20] = {};

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const GmCharActionCreate*>(create[0]);
        ASSERT(record);
        mask = record->actionMask;
        if (record->name)
            wcsncpy(name, record->name, std::size(name) - 1);
    }
    // A press while the list is open closes it, so the button toggles the list. The press point is
    // kept for the drag threshold, and tracking is cleared so that a plain click leaves the list
    // open.
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button != 0)
            return;
        if (HFrame list = FrGetChild(frame, kListId))
            FrDestroy(list);
        else
            OpenList();
        pressX = mouse->x, pressY = mouse->y;
        tracking = 0;
    }
    void OnMouseMove(const FrMouseMsg* mouse) override {
        HFrame list = FrGetChild(frame, kListId);
        if (!list || !(mouse->pressed & 1))
            return;
        // Until tracking starts the pointer must move kGmCharActionDragStart units from the press.
        // From (10,10), (13,12) is 3.6 away and is ignored, while (13,14) is 5 away and starts
        // tracking, which then lasts until the next press.
        if (!tracking && std::hypot(mouse->x - pressX, mouse->y - pressY) < float(kGmCharActionDragStart))
            return;
        SetHighlight(HitAt(list, mouse));
        tracking = 1;
    }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        HFrame list = FrGetChild(frame, kListId);
        if (mouse->button != 0 || !tracking || !list)
            return;
        uint32_t action = HitAt(list, mouse);
        // Any value below kGmCharActionNone is a hit on an entry; a release outside every entry
        // leaves the list open.
        if (action < kGmCharActionNone)
            Choose(action);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kListId)
            return;
        // The button is not unchecked while it is itself being destroyed.
        if (n->code == kListGone) {
            highlighted = kGmCharActionNone;
            if (!FrIsDestroying(frame))
                FrSend(frame, kCtlBtnSetChecked, 0);
            return;
        }
        if (n->code == kCtlFrameListNotifyItem.code) {
            auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            // The item's child id is the action index given to CtlFrameListAddItem, so it is
            // range-checked before it is used as an action.
            if (note && note->code == kGmCharActionEntryNotifyChosen.code && uint32_t(note->childId) < kGmCharActionCount)
                Choose(uint32_t(note->childId));
        }
    }
    void OnSizeChanged(const FrLaidOutRecord*) override {
        HFrame list = FrGetChild(frame, kListId);
        if (!list)
            return;
        Vec2 size = {0, 0};
        FrMeasure(&size, list, {0, 0});
        // The list takes its measured size and is placed at minus its own height, so its far edge
        // meets the button at y 0.
        FrSetRect(list, {0, -size.y}, size);
    }

    void OpenList() {
        // Only bits 0 to 5 count. A mask of 0x40 offers nothing and no list opens; a mask of 0x41
        // offers action 0 alone.
        if (!(mask & ((1u << kGmCharActionCount) - 1)))
            return;
        HFrame list = FrCreate(frame, kListStyle, kListId, CtlFrameListProc, 0, nullptr);
        FrAddHandler(list, UiCtlTipProc, 0);
        for (uint32_t i = 0; i < kGmCharActionCount; ++i) {
            if (!(mask & (1u << i)))
                continue;
            GmCharActionEntryCreate entry = {i, name};
            // The item id is the action index; GmCharActionHitTest returns it and SetHighlight
            // looks entries up by it.
            CtlFrameListAddItem(list, int32_t(i), {0, GmCharActionEntryProc, uintptr_t(&entry)});
        }
        highlighted = kGmCharActionNone;
        FrRequestLayout(frame);
    }
    // The pointer comes in the button's coordinates.
    uint32_t HitAt(HFrame list, const FrMouseMsg* mouse) {
        Vec2 p = {0, 0};
        // The point is converted into the list's coordinates, which GmCharActionHitTest compares
        // against the entries' placements.
        FrScreenToFrame(&p, frame, {mouse->x, mouse->y}, list);
        return GmCharActionHitTest(frame, p.x, p.y);
    }
    void SetHighlight(uint32_t action) {
        HFrame list = FrGetChild(frame, kListId);
        // The previously lit entry is unlit before the new one is lit, so at most one entry is lit
        // at a time.
        if (list && highlighted < kGmCharActionNone)
            if (HFrame old = CtlFrameListGetItem(list, int32_t(highlighted)))
                FrSend(old, kGmCharActionEntrySetLit, 0u);
        highlighted = action;
        if (list && action < kGmCharActionNone)
            if (HFrame now = CtlFrameListGetItem(list, int32_t(action)))
                FrSend(now, kGmCharActionEntrySetLit, 1u);
    }
    void Choose(uint32_t action) {
        HFrame self = frame;
        // The list is closed first, so the owner receives the choice after the list is gone.
        if (HFrame list = FrGetChild(self, kListId))
            FrDestroy(list);
        FrNotify(self, kGmCharActionNotifyChosen, action);
    }
};

class CCharActionEntry : public UiClassWindow {
public:
    // Bit 0 is set while the entry is lit; OnPaint reads it when drawing the highlight.
    uint32_t flags = 0;

    void OnCreate(const uintptr_t* create) override {
        auto* record = reinterpret_cast<const GmCharActionEntryCreate*>(create[0]);
        ASSERT(record && record->action < kGmCharActionCount);
        // A null name is formatted as an empty string, so the entry still shows its action text.
        const uint16_t* text = TextEncodeStringArgs(kActionText[record->action], 7,
                                                    record->name ? record->name : L"", 0);
        // The label is child 0; OnMeasure and SetLit both find it by that id.
        HFrame label = FrCreate(frame, 0x20280, 0, CtlTextProc, uintptr_t(text), nullptr);
        FrSend(label, kCtlTextSetEffects, 16);
        SetLit(0);
    }
    void OnPaint(const FrPaintInfo* paint) override {
        // The highlight is drawn only in content layer 0x20, the layer SetLit clears so that it is
        // repainted.
        if (paint->layers & 0x20)
            UiArtDrawHighlight(frame, UiArtFrameRect(frame, paint->own), 5, 0, flags & 1);
    }
    void OnQueryInsets(float* insets) override {
        insets[0] = 1, insets[1] = 0, insets[2] = 1, insets[3] = 2;
    }
    void OnMouseEnterLeave(uint32_t entered) override { SetLit(entered); }
    void OnMouseUp(const FrMouseMsg* mouse) override {
        // The notification reaches the button as the list's item notification, where the entry's
        // id picks the action.
        if (mouse->button == 0)
            FrNotify(frame, kGmCharActionEntryNotifyChosen);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        if (HFrame label = FrGetChild(frame, 0))
            FrMeasure(m->size, label, {m->availableWidth, m->availableHeight});
    }
    void SetLit(uintptr_t lit) {
        flags = lit ? 1 : 0;
        uint32_t colour = lit ? kLitColour : kPlainColour;
        if (HFrame label = FrGetChild(frame, 0))
            FrSend(label, kCtlTextSetColour, &colour);
        // Clearing layer 32 makes OnPaint redraw the highlight with the new flag.
        FrClearContentLayers(frame, 32);
    }
};

}  // namespace

uint32_t GmCharActionTextId(uint32_t action) {
    ASSERT(action < kGmCharActionCount);
    return kActionText[action];
}

HFrame GmCharActionGetList(HFrame button) { return FrGetChild(button, kListId); }

// Returns the id of the first entry, in child order, whose placement contains the point, or
// kGmCharActionNone when no list is open.
uint32_t GmCharActionHitTest(HFrame button, float x, float y) {
    HFrame list = FrGetChild(button, kListId);
    if (!list)
        return kGmCharActionNone;
    for (HFrame entry = FrGetChildByOrder(list, kFrFirstChild, 0); entry;
         entry = FrGetChildByOrder(list, kFrNextChild, entry)) {
        Vec2 at = {0, 0}, size = {0, 0};
        FrGetPlacementInfo(entry, &at, &size, nullptr, nullptr);
        // Left and bottom edges belong to the entry, right and top do not,
        // so that two touching entries never both claim a point.
        if (x >= at.x && x < at.x + size.x && y >= at.y && y < at.y + size.y)
            return uint32_t(FrGetChildId(entry));
    }
    return kGmCharActionNone;
}

uintptr_t GmCharActionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Non-zero user data selects kButtonStyle, otherwise kButtonStyleBare; in both cases the base
    // procedure is UiCtlButtonProc, which the button's checked state relies on.
    if (m->code == kFrCodePreCreate.code) {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->style |= record->userData ? kButtonStyle : kButtonStyleBare;
        *record->base = UiCtlButtonProc;
        *record->baseUserData = 0;  // the button shows no caption of its own
        return 0;
    }
    // These messages are answered without reaching the instance object.
    if (m->code == kFrCodeFirstUse.code || m->code == kFrCodeLastFrame.code)
        return 0;
    return UiCtlInstance<CCharActionButton>(m, w, l);
}

uintptr_t GmCharActionEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The lit state is handled here, ahead of instance dispatch, so that SendMessage from the
    // button sets it directly.
    if (m->code == kGmCharActionEntrySetLit.code) {
        UiCtlInstanceGetObject<CCharActionEntry>(m)->SetLit(FrWParam(kGmCharActionEntrySetLit, w));
        FrClearContentLayers(m->frame, 32);
        return 0;
    }
    if (m->code == kFrCodePreCreate.code || m->code == kFrCodeFirstUse.code || m->code == kFrCodeLastFrame.code)
        return 0;
    return UiCtlInstance<CCharActionEntry>(m, w, l);
}
