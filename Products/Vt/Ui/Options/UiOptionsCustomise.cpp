/*
 * Builds the customisation tab from the windows that the kUiEvtCollectWindows broadcast gathers.
 * Each window's placement is saved in an Entry, and the window gets a hidden placement-handle
 * frame in the view and, unless flagged, a check box in a scrolling panel. The check boxes write
 * the shown state straight to the preferences. Defaults and Revert write placements back to the
 * store, and the tab tracks kPrEvtWindowChanged to keep the boxes and both buttons' enabled state
 * in step. The destructor broadcasts the end of customisation and frees the entries.
 */
#include "UiOptions.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlTip.h"
#include "UiHandle.h"
#include "Array.h"
#include "CtlButton.h"
#include "CtlInstance.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrNonclient.h"
#include "FrText.h"
#include "GmViewCodes.h"
#include "PrApi.h"
#include "TextApi.h"
#include <algorithm>

// The customisation tab: while it lives the in-game windows wear placement
// handles, check boxes show and hide them, and two buttons put every window
// back to its default place or to where it stood when the tab opened.

namespace {

// Child ids of the tab's own frames. The check boxes live in the panel and use placement indices
// as their ids.
enum : int32_t {
    kDefaults = 0,
    kRevert = 1,
    kNoteMove = 2,
    kNoteReset = 3,
    kHeader = 4,
    kPanelView = 5,
};

constexpr uint32_t kButtonStyle = 0x20100;
constexpr uint32_t kCheckStyle = 0x8300;
constexpr uint32_t kChildStyle = 0x300;
constexpr uint32_t kHeaderFont = 8;
constexpr uint32_t kTextDefaults = 41930, kTextRevert = 41982, kTextMove = 758, kTextReset = 760;
constexpr uint32_t kTextHeader = 38704;
constexpr uint32_t kNoCheckBox = 0x1;  // flag of a collected window that is always shown
constexpr float kHeaderInset = 16, kViewInset = 8, kColumnWidth = 210, kButtonWidth = 140;

// A window as the tab found it.
struct Entry {
    int32_t childId;
    uint32_t window;
    // Placement read in AddWindow. Revert restores it, and AllAsOpened compares against it.
    PrWindowPlacement opened;
};

Vec2 Measured(HFrame frame, Vec2 available) {
    Vec2 size{};
    FrMeasure(&size, frame, available);
    return size;
}

// The view's content: the check boxes stacked top to bottom, as wide as the
// widest. Each box is the window's placement index.
class CCheckPanel : public CtlWindow {
public:
    // Width is the widest box and height is the sum of all box heights.
    void OnMeasure(const FrMeasureRecord* record) {
        Vec2 total{};
        ForEachBox([&](HFrame box) {
            Vec2 size = Measured(box, {0, 0});
            total.x = std::max(total.x, size.x);
            total.y += size.y;
        });
        *record->size = total;
    }
    // Boxes go in child order from the client height downward, each given the widest box's width.
    void OnArrange(const FrLaidOutRecord* record) {
        float top = record->clientHeight;
        float width = 0;
        ForEachBox([&](HFrame box) { width = std::max(width, Measured(box, {0, 0}).x); });
        ForEachBox([&](HFrame box) {
            const float height = Measured(box, {0, 0}).y;
            top -= height;
            FrSetRect(box, {0, top}, {width, height});
        });
    }
    // The box's id is the window's placement index, so the shown state is written to that entry.
    void OnChildNotify(FrNotifyRecord* n) {
        if (n->code == kCtlBtnNotifyChecked.code || n->code == kCtlBtnNotifyUnchecked.code)
            PrSetWindowShown(uint32_t(n->childId), n->code == kCtlBtnNotifyChecked.code ? 1 : 0);
    }

private:
    template <typename F>
    void ForEachBox(F f) {
        // Walks the children from first to last, stopping on a null frame.
        for (HFrame box = FrGetChildByOrder(frame, kFrFirstChild, 0); box;
             box = FrGetChildByOrder(frame, kFrNextChild, box))
            f(box);
    }
};

uintptr_t CheckPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return CtlInstanceProc<CCheckPanel>(m, w, l); }

class CCustomise : public CtlWindow {
public:
    ~CCustomise() override {
        // The handles hear that customisation is over and go.
        FrBroadcast(kUiEvtCustomiseEnded);
        entries.Free();
    }

    // Revert starts disabled because every window still stands where it did at opening. Defaults
    // is enabled only if some window is away from its default.
    void OnCreate(uintptr_t) {
        HFrame f = frame;
        GmHudPlacementList collected = {};
        FrBroadcast(kUiEvtCollectWindows, &collected);
        FrCreate(f, kButtonStyle, kDefaults, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextDefaults)), nullptr);
        FrCreate(f, kButtonStyle | kFrStyleDisabled, kRevert, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(kTextRevert)), nullptr);
        FrCreate(f, kChildStyle, kNoteMove, CtlTextProc, uintptr_t(TextEncodeString(kTextMove)), nullptr);
        FrCreate(f, kChildStyle, kNoteReset, CtlTextProc, uintptr_t(TextEncodeString(kTextReset)), nullptr);
        FrSetFont(FrCreate(f, kChildStyle, kHeader, CtlTextProc, uintptr_t(TextEncodeString(kTextHeader)), nullptr),
                  kHeaderFont);
        const CtlViewChild content = {0, CheckPanelProc, 0};
        HFrame view = FrCreate(f, kChildStyle, kPanelView, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        FrAddHandler(view, UiCtlPanelProc, 0);
        panel = CtlViewGetContent(view);
        for (uint32_t i = 0; i < collected.count; ++i)
            AddWindow(collected, i);
        FrEnable(FrGetChild(f, kDefaults), !AllAtDefault());
        FrRegisterBroadcast(f, kPrEvtWindowChanged.code);
    }

    // The header sits across the top at full width minus the insets. A right-hand column holds the
    // two notes, then the two buttons, and the scroll view fills the space to the left. Example:
    // width 600 gives a 210 column at x 390 and a view 374 wide.
    void OnArrange(const FrLaidOutRecord* record) {
        const float w = record->clientWidth, h = record->clientHeight;
        HFrame header = FrGetChild(frame, kHeader);
        const float headerHeight = Measured(header, {std::max(w - 2 * kHeaderInset, 1.0f), 0}).y;
        FrSetRect(header, {kHeaderInset, h - kHeaderInset - headerHeight}, {w - 2 * kHeaderInset, headerHeight});
        const float below = h - kHeaderInset - headerHeight;
        const float column = std::min(kColumnWidth, w);
        const float x = w - column;
        float top = below;
        const float gap = FrGetFontHeight(frame);
        for (int32_t id : {kNoteMove, kNoteReset}) {
            HFrame note = FrGetChild(frame, id);
            const float height = Measured(note, {column, 0}).y;
            top -= height;
            FrSetRect(note, {x, top}, {column, height});
            // Each note is followed by a gap of one font height. The buttons get no gap between
            // them.
            top -= gap;
        }
        for (int32_t id : {kDefaults, kRevert}) {
            HFrame button = FrGetChild(frame, id);
            const float height = Measured(button, {kButtonWidth, 0}).y;
            top -= height;
            FrSetRect(button, {x, top}, {std::min(kButtonWidth, column), height});
        }
        const float viewWidth = std::max(x - 2 * kViewInset, 0.0f);
        const float viewHeight = std::max(below - 2 * kViewInset, 0.0f);
        FrSetRect(FrGetChild(frame, kPanelView), {kViewInset, kViewInset}, {viewWidth, viewHeight});
    }

    void OnChildNotify(FrNotifyRecord* n) {
        if (n->code != kCtlBtnNotifyClicked.code)
            return;
        if (n->childId == kDefaults) {
            // Resets from the last entry back to the first.
            for (uint32_t i = entries.Count(); i-- > 0;)
                PrResetWindowPlacement(entries[i].window);
            FrEnable(FrGetChild(frame, kDefaults), 0);
        } else if (n->childId == kRevert) {
            for (const Entry& e : entries)
                PrSetWindowPlacement(e.window, &e.opened);
            FrEnable(FrGetChild(frame, kRevert), 0);
        }
    }

    // Any window change updates the box whose id is the change's index. The buttons are
    // re-evaluated only for windows the tab listed.
    void OnMessage(const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code != kPrEvtWindowChanged.code)
            return;
        const PrWindowChange* change = FrWParam(kPrEvtWindowChanged, w);
        const PrWindowPlacement* placement = change->placement;
        if (HFrame box = FrGetChild(panel, int32_t(change->index)))
            FrSend(box, kCtlBtnSetChecked, placement->flags & kPrPlacementShown);
        if (!Listed(change->index))
            return;
        FrEnable(FrGetChild(frame, kDefaults), !AllAtDefault());
        FrEnable(FrGetChild(frame, kRevert), !AllAsOpened());
    }

private:
    // The entry is recorded even when there is no view. Without one, no check box or handle is
    // made.
    void AddWindow(const GmHudPlacementList& collected, uint32_t i) {
        Entry entry = {int32_t(collected.childIds[i]), collected.prefIndices[i], {}};
        PrGetWindowPlacement(entry.window, &entry.opened);
        entries.Add(entry);
        if (!collected.view)
            return;
        HFrame window = FrGetChild(collected.view, entry.childId);
        // Only windows that exist in the view and are not flagged kNoCheckBox get a box, captioned
        // with the window's caption.
        if (window && !(collected.alwaysShown[i] & kNoCheckBox)) {
            HFrame box = FrCreate(panel, kCheckStyle, int32_t(entry.window), UiCtlButtonProc, 0, nullptr);
            FrSend(box, kCtlBtnSetPlain, FrGetCaption(window));
            FrSend(box, kCtlBtnSetChecked, PrIsWindowShown(entry.window));
        }
        const UiCtlPlaceRecord record = {entry.childId, entry.window};
        // Handle ids start after collected.total, so they stay clear of the view's existing child
        // ids. The handle is created hidden.
        FrCreate(collected.view, kFrStyleHidden, int32_t(collected.total + i), UiCtlPlaceProc, uintptr_t(&record),
                 nullptr);
    }

    bool Listed(uint32_t window) const {
        for (const Entry& e : entries)
            if (e.window == window)
                return true;
        return false;
    }
    bool AllAtDefault() const {
        for (const Entry& e : entries)
            if (!PrIsWindowPlacementDefault(e.window))
                return false;
        return true;
    }
    bool AllAsOpened() const {
        for (const Entry& e : entries) {
            PrWindowPlacement now;
            PrGetWindowPlacement(e.window, &now);
            if (!PrWindowPlacementEqual(&now, &e.opened))
                return false;
        }
        return true;
    }

    Array<Entry> entries{16};
    // The scroll view's content frame, which is the parent of every check box.
    HFrame panel = 0;
};

}  // namespace

// Window procedure for the tab; CtlInstanceProc routes each message to a CCustomise instance.
uintptr_t UiOptionsCustomiseProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return CtlInstanceProc<CCustomise>(m, w, l);
}
