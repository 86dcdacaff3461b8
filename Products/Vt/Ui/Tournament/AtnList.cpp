/*
 * Builds the tournament list page from three window classes, each reached through its exported
 * message procedure. The page holds a caption, the View and Close buttons and a list. The list
 * holds a details frame and a scroll view whose content is a selectable frame list with one entry
 * per tournament slot, kept in TournamentOrder. The page's procedure forwards Rebuild and
 * RefreshMarks to the list. Selection flows upward: the frame list calls the list's Show, which
 * notifies the page, and the page stores the slot and enables View. A double-click on an entry
 * presses the page's own View button.
 */
#include "AtnLocal.h"
#include "Array.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlSkProgress.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <algorithm>
#include <vector>

// The tournament list page: the details of the selected tournament above
// the list of every tournament the map client knows, by start time, and
// the buttons to view the selected one's parties or close the window.

namespace {

// Text ids passed to TextEncodeString; kTextEntered is the label of the mark an entry shows while
// the player has an entry in that tournament.
constexpr uint32_t kTextView = 59774, kTextClose = 40, kTextCaption = 59773, kTextEntered = 65453;
// Text colours of an entry: Selected switches between these as the frame list selects or deselects
// it.
constexpr uint32_t kColourPlain = 0xFFF0F0F0, kColourSelected = 0xFFFFEAB8;
constexpr float kButtonMinWidth = 120;
constexpr float kItemHeight = 32;
constexpr uint32_t kMarkFont = 2;
// Selection style flags given to the frame list that the scroll view creates as its content.
constexpr uint32_t kSelectStyle = kCtlFrameListSelectNext | kCtlFrameListSelectFirst;

// Returns 0 both for a missing child and for one already being destroyed, so each caller needs
// only one test before sending to it.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Takes the whole child chain first, so Rebuild can remove entries while walking the copy instead
// of following next-child links through frames it is removing.
std::vector<HFrame> Children(HFrame list) {
    std::vector<HFrame> out;
    for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
        out.push_back(f);
    return out;
}

// Entries by start time, equal start times by id. An entry whose record is
// gone sorts last; the next rebuild removes it.
int TournamentOrder(HFrame a, HFrame b) {
    // An entry's child id is its tournament slot, as Rebuild adds it.
    const uint32_t ia = uint32_t(FrGetChildId(a)), ib = uint32_t(FrGetChildId(b));
    const MsCliTournament* ta = MsCliGetTournament(ia);
    const MsCliTournament* tb = MsCliGetTournament(ib);
    // A missing record against a present one returns 1, putting it after. Two missing records
    // compare as 0.
    if (!ta || !tb)
        return !ta && tb ? 1 : 0;
    // A return of 1 puts a after b: start times 200 and 100 give 1, so 100 is listed first.
    if (ta->startTime != tb->startTime)
        return ta->startTime > tb->startTime ? 1 : 0;
    // For equal start times, ids 7 and 3 give 1, so slot 3 comes first.
    return ia > ib ? 1 : 0;
}

// ---- An entry ----------------------------------------------------------------------

class CAtnTournamentItem : public UiClassWindow {
public:
    // Slot of the record last passed to Set; stays 0 until the first Set.
    uint32_t tournament = 0;

    void OnCreate(const uintptr_t*) override {
        // The text child shows the start time and takes the plain colour at once, so an unselected
        // entry never lacks a colour.
        HFrame text = FrCreate(frame, 0x20300, kAtnItemChildText, CtlTextProc, 0, nullptr);
        FrSend(text, kCtlTextSetEffects, 64);
        SetColour(kColourPlain);
        // The hover child draws the hover and selection highlight through its two flags, set in
        // OnMouseEnterLeave and Selected.
        HFrame hover = FrCreate(frame, 0, kAtnItemChildHover, GmCtlSelectionProc, 0, nullptr);
        FrSetPriority(hover, -1);
        for (HFrame child : {text, hover})
            FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only a press of button 0 counts; releases and other buttons do nothing.
        if (!mouse || mouse->button != 0 || !mouse->pressed)
            return;
        // The frame list passes this up to the list wrapped in kCtlFrameListNotifyItem, and the
        // list acts only on the double-click code.
        FrNotify(frame, mouse->doubleClick ? kAtnItemNotifyDoubleClicked : kAtnItemNotifyClicked);
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        // Drives flag A of the highlight; Selected drives flag B, so hover and selection show
        // independently.
        if (HFrame hover = Live(frame, kAtnItemChildHover))
            FrSend(hover, kGmSelectionSetFlagA, entered);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // For a 32-high entry the hover spans 28 rows from y 2, and the text and mark share the 24
        // rows from y 4, with 4 left on each side.
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2);
        if (HFrame hover = Live(frame, kAtnItemChildHover))
            FrDock(hover, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2);
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4);
        // The mark is cut from the right first, with a 2 gap, so the text fills only what is left
        // beside it.
        if (HFrame mark = Live(frame, kAtnItemChildMark)) {
            FrDock(mark, kFrDockRight | kFrDockFullHeight | kFrDockCutWidth, &rect, nullptr);
            FrRectInset(kFrDockRight, &rect, 2);
        }
        if (HFrame text = Live(frame, kAtnItemChildText))
            FrDock(text, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    // Every entry has the fixed height kItemHeight at whatever width is offered.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, kItemHeight}; }

    // Called from AtnTournamentItemProc for both the selected and the deselected code of the frame
    // list.
    void Selected(bool on) {
        SetColour(on ? kColourSelected : kColourPlain);
        if (HFrame hover = Live(frame, kAtnItemChildHover))
            FrSend(hover, kGmSelectionSetFlagB, on ? 1 : 0);
    }
    // A null record is ignored, keeping the previous slot and text.
    void Set(const MsCliTournament* t) {
        if (!t)
            return;
        tournament = t->slot;
        if (HFrame text = Live(frame, kAtnItemChildText))
            CtlTextSetText(text, AtnTournamentTimeText(*t));
    }
    // Creates the mark only when missing and destroys it only when present, so the repeated calls
    // from RefreshMarks cost nothing when nothing changed. A relayout follows either change so the
    // text takes or gives back the mark's width.
    void Mark(bool entered) {
        HFrame mark = Live(frame, kAtnItemChildMark);
        if (entered && !mark) {
            mark = FrCreate(frame, 0x20300, kAtnItemChildMark, CtlTextProc, uintptr_t(TextEncodeString(kTextEntered)),
                            nullptr);
            FrSetFont(mark, kMarkFont);
            FrMouseSetFlags(mark, 0, 0xFFFFFFFFu);
            FrRequestLayout(frame);
        } else if (!entered && mark) {
            FrDestroy(mark);
            FrRequestLayout(frame);
        }
    }

private:
    // The colour is sent by address, so it goes through a local copy.
    void SetColour(uint32_t colour) {
        if (HFrame text = Live(frame, kAtnItemChildText))
            FrSend(text, kCtlTextSetColour, &colour);
    }
};

// ---- The list ------------------------------------------------------------------------

class CAtnTournamentList : public UiClassWindow {
public:
    // Slot whose details are shown, 0 for none; written only by Show.
    uint32_t shown = 0;

    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x300, kAtnListChildDetail, AtnTournamentDetailProc, 0, nullptr);
        HFrame view = FrCreate(frame, 0x20000, kAtnListChildView, UiCtlScrollViewProc, 0, nullptr);
        // The scroll view's content is the frame list that holds the entries; Entries reads it
        // back.
        const CtlViewChild content = {kSelectStyle, CtlFrameListSelectProc, 0};
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiCtlPanelProc, 0);
        // With this compare installed, added and re-sorted entries are placed by start time.
        FrSend(view, kCtlFrameListSetCompare, TournamentOrder);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        // Notifications from the frame list arrive under the scroll view's child id.
        if (n->childId != kAtnListChildView)
            return;
        if (n->code == kCtlFrameListNotifyItem.code) {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            if (note && note->code == kAtnItemNotifyDoubleClicked.code)
                FrNotify(frame, kAtnListNotifyActivated);
        } else if (n->code == kCtlFrameListNotifyCleared.code) {
            // A cleared list reports 0 upward, so the page disables View.
            Show(0);
        } else if (n->code == kCtlFrameListNotifySelected.code) {
            // The selected item's id, which is a tournament slot.
            Show(uint32_t(FrWParam(kCtlFrameListNotifySelected, n)));
        }
    }

    // The details take their own height when that is at most half the
    // list's; else they hide and the list takes all.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame detail = Live(frame, kAtnListChildDetail)) {
            Vec2 size = {0, 0};
            // The details are measured on a copy so the rect is only cut when they are docked.
            FrRect probe = rect;
            FrDockMeasure(detail, kFrDockBottom | kFrDockFullWidth, &probe, &size, nullptr);
            // A 400-high list with 150-high details shows them, since 200 is at least 150. At a
            // height of 160 they hide, since 80 is less than 150.
            if (r->clientHeight / 2 >= size.y) {
                FrShow(detail, 1);
                FrDockSize fixed = {kFrDockHeightFixed, 0, size.y, 0, 0, 0, 0};
                FrDock(detail, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, &fixed);
                // A font-height gap separates the details from the entries.
                FrRectInset(kFrDockTop, &rect, FrGetFontHeight(frame));
            } else {
                FrShow(detail, 0);
            }
        }
        if (HFrame view = Live(frame, kAtnListChildView))
            FrDock(view, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }

    // Returns the frame list inside the scroll view, or 0 when the view is gone.
    HFrame Entries() const {
        HFrame view = Live(frame, kAtnListChildView);
        return view ? CtlViewGetContent(view) : 0;
    }

    // A slot with no record becomes 0, so the page is never told about a tournament the map client
    // has dropped. The details are updated only for a non-zero slot, but the page is notified
    // every time.
    void Show(uint32_t t) {
        if (t && !MsCliGetTournament(t))
            t = 0;
        shown = t;
        if (t)
            if (HFrame detail = Live(frame, kAtnListChildDetail)) {
                FrSend(detail, kAtnDetailSetTournament, t);
                FrSend(detail, kAtnDetailRefresh);
            }
        FrNotify(frame, kAtnListNotifySelected, t);
    }

    void Rebuild() {
        HFrame list = Entries();
        if (!list)
            return;
        const uint32_t count = MsCliGetTournamentCount();
        // With no tournaments the list is emptied and the page told 0 directly.
        if (!count) {
            FrSend(list, kCtlFrameListClear);
            Show(0);
            return;
        }
        uint32_t empty = 0;
        // Emptiness is read before any entry is added: the first entry is selected only on the
        // first fill, and later rebuilds keep the player's selection.
        FrSend(list, kCtlFrameListIsEmpty, {}, &empty);
        std::vector<const MsCliTournament*> records;
        uint32_t position = 0;
        while (const MsCliTournament* t = MsCliNextTournament(&position)) {
            // Slot 0 means "none" to Show and the page, so such a record cannot be listed.
            if (!t->slot) {
                LogPrintfA(2, "AtnTournamentList: a tournament without id is left out");
                continue;
            }
            records.push_back(t);
        }
        // Sorted by slot so the removal pass can binary search it.
        std::sort(records.begin(), records.end(),
                  [](const MsCliTournament* a, const MsCliTournament* b) { return a->slot < b->slot; });
        auto byId = [](const MsCliTournament* t, uint32_t id) { return t->slot < id; };
        // For entries with slots 3, 5 and 9 against records 3, 9 and 12: 5 is removed here, 12 is
        // added below, and 3 and 9 are re-sorted and refreshed.
        for (HFrame entry : Children(list)) {
            const uint32_t id = uint32_t(FrGetChildId(entry));
            auto at = std::lower_bound(records.begin(), records.end(), id, byId);
            if (at == records.end() || (*at)->slot != id)
                FrSend(list, kCtlFrameListRemove, int32_t(id));
        }
        for (const MsCliTournament* t : records) {
            HFrame entry = CtlFrameListGetItem(list, int32_t(t->slot));
            if (!entry) {
                entry = CtlFrameListAddItem(list, int32_t(t->slot), CtlFrameListItemDef{0, AtnTournamentItemProc, 0});
            } else {
                FrSend(list, kCtlFrameListSortItem, int32_t(t->slot));  // its start time may have moved
            }
            // Existing entries get Set again too, so changed start times reach their text.
            if (entry)
                FrSend(entry, kAtnItemSet, t);
        }
        if (empty) {
            HFrame first = 0;
            int32_t id = 0;
            // kCtlFrameListFirst follows the frame list's order, so this selects the earliest
            // start.
            CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &first, &id);
            if (first)
                FrSend(list, kCtlFrameListSelect, id);
        }
        // The details are refreshed even when the selection is unchanged, since the shown record
        // may have changed.
        if (HFrame detail = Live(frame, kAtnListChildDetail))
            FrSend(detail, kAtnDetailRefresh);
    }

    // An entry is marked when the player's registration for that slot has a non-zero round.
    void RefreshMarks() {
        if (HFrame list = Entries())
            for (HFrame entry : Children(list))
                FrSend(entry, kAtnItemMark, AtnTournamentEntryRound(uint32_t(FrGetChildId(entry))) ? 1u : 0u);
    }
};

// ---- The page ---------------------------------------------------------------------------

class CAtnTournamentPage : public UiClassWindow {
public:
    // Slot from the list's last selection notification. 0 keeps View disabled and is what
    // kAtnPageNotifyView would carry.
    uint32_t selected = 0;

    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x20100, kAtnPageChildView, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextView)), nullptr);
        FrCreate(frame, 0x20100, kAtnPageChildClose, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextClose)),
                 nullptr);
        FrCreate(frame, 0x100, kAtnPageChildCaption, CtlTextProc, uintptr_t(TextEncodeString(kTextCaption)), nullptr);
        FrCreate(frame, 0, kAtnPageChildList, AtnTournamentListProc, 0, nullptr);
        // View starts disabled, since nothing is selected until the list reports a slot.
        UpdateButton();
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kAtnPageChildClose:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kAtnPageNotifyClose);
            break;
        case kAtnPageChildView:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kAtnPageNotifyView, selected);
            break;
        case kAtnPageChildList:
            if (n->code == kAtnListNotifyActivated.code) {
                // The double-click presses the View button, so it goes through the button's own
                // click handling instead of sending the notification itself.
                if (HFrame view = Live(frame, kAtnPageChildView))
                    FrSend(view, kCtlBtnClick);
            } else if (n->code == kAtnListNotifySelected.code) {
                // The value may be 0 after the list is cleared or the record is gone.
                selected = FrWParam(kAtnListNotifySelected, n);
                UpdateButton();
            }
            break;
        default: break;
        }
    }

    // The caption on top, the buttons at the bottom right, the list between.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        const float line = FrGetFontHeight(frame);
        if (HFrame caption = Live(frame, kAtnPageChildCaption))
            FrDock(caption, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, line);
        FrRect row = rect;
        float tallest = 0;
        // Close is cut from the bottom right first, then View to its left. Both dock into row, a
        // copy, so the cut widths leave the list's rect untouched.
        for (int32_t id : {kAtnPageChildClose, kAtnPageChildView})
            if (HFrame button = Live(frame, id)) {
                FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
                FrDock(button, kFrDockBottom | kFrDockRight | kFrDockCutWidth, &row, &size);
                // outHeight is filled by FrDock, so the tallest button sets the height of the
                // button row.
                tallest = std::max(tallest, size.outHeight);
            }
        // With 24-high buttons and a 16 line, the list loses 40 at the bottom and 16 below the
        // caption.
        FrRectInset(kFrDockBottom, &rect, tallest + line);
        if (HFrame list = Live(frame, kAtnPageChildList))
            FrDock(list, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }

    void UpdateButton() {
        if (HFrame view = Live(frame, kAtnPageChildView))
            FrEnable(view, selected ? 1 : 0);
    }
};

// Reaches the C++ object behind a frame's message.
template <class T>
T* Object(const FrMessage* m) {
    return UiCtlInstanceGetObject<T>(m);
}

}  // namespace

uintptr_t AtnTournamentItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCtlFrameListItemDeselected.code:
    case kCtlFrameListItemSelected.code:
        // One branch handles both codes, passing whether this one is the selection.
        Object<CAtnTournamentItem>(m)->Selected(m->code == kCtlFrameListItemSelected.code);
        return 0;
    case kAtnItemSet.code: Object<CAtnTournamentItem>(m)->Set(FrWParam(kAtnItemSet, w)); return 0;
    case kAtnItemMark.code: Object<CAtnTournamentItem>(m)->Mark(FrWParam(kAtnItemMark, w) != 0); return 0;
    default:
        // Unhandled codes at or above kFrFirstControlCode return 0 here; lower codes go to the
        // class through UiCtlInstance.
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CAtnTournamentItem>(m, w, l);
    }
}

uintptr_t AtnTournamentListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kAtnListRebuild.code: Object<CAtnTournamentList>(m)->Rebuild(); return 0;
    case kAtnListRefreshMarks.code: Object<CAtnTournamentList>(m)->RefreshMarks(); return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CAtnTournamentList>(m, w, l);
    }
}

uintptr_t AtnTournamentPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The main window sends these codes to the page, which forwards them to its list.
    case kAtnListRebuild.code:
        if (HFrame list = Live(m->frame, kAtnPageChildList))
            FrSend(list, kAtnListRebuild);
        return 0;
    case kAtnListRefreshMarks.code:
        if (HFrame list = Live(m->frame, kAtnPageChildList))
            FrSend(list, kAtnListRefreshMarks);
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return 0;
        return UiCtlInstance<CAtnTournamentPage>(m, w, l);
    }
}
