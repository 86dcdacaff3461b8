/*
 * Runs the observe-a-match window: a title, the auto-observe control, the match list or an empty
 * notice, and Close and Observe buttons. The window refreshes the client's matches through
 * s_services when created and every kRefreshSeconds. On the observed-matches broadcast it
 * reconciles the list with the client's matches and updates the pick sets. Observe sends a request
 * through s_services and keeps the button disabled until the observe-done broadcast. When the auto
 * control's countdown elapses, the window takes NextPick from pick sets that persist for the whole
 * run. The file also holds an assert-only observer context flag and a camera panel whose toggles
 * are kept in preference flags.
 */
#include "ObGameSelect.h"
#include "FrCodes.h"
#include "ObLocal.h"
#include "Array.h"
#include "ChCliCommand.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GmCam.h"
#include "Log.h"
#include "PrApi.h"
#include "Random.h"
#include "RtlMath.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "FrPayload.h"

// The match selection window, its auto-observe control and the sets that
// steer automatic picks; the observer context and the camera panel.

namespace {

constexpr uint32_t kTextTitle = 831, kTextNoMatch = 832, kTextClose = 40, kTextObserve = 827;
constexpr uint32_t kTextAuto = 50512, kTextCountdown = 50511, kTextClock = 1130, kTextLiteral = 8;
constexpr uint32_t kTextCamera = 828;
// The window refreshes matches once on creation and then each time this timer fires.
constexpr float kRefreshSeconds = 15.0f;
constexpr float kButtonMinWidth = 120;
// Preference flags that keep the camera toggle, the panel's second toggle and the auto-observe
// check across sessions.
constexpr uint32_t kFlagCamera = 24, kFlagSecondToggle = 25, kFlagAuto = 26;
constexpr uint32_t kCameraRequest = 8;

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// kReal holds the client's real calls; s_services is what the window actually calls, and
// ObSelectGetServices hands out a pointer to it so callers can replace entries.
const ObSelectServices kReal = {MsCliRefreshObservedMatches, MsCliRequestObserveMatch};
ObSelectServices s_services = kReal;

// ---- The sets of automatic picks ------------------------------------------------

// Kept for the whole run: a match picked automatically is not picked again
// while candidates remain, also across closing and opening the window.
struct CPickSets {
    // collapsed holds ids in closed categories, sorted so Collapsed can binary search it;
    // candidates holds open ids not yet picked, in shuffled order; history holds ids already
    // picked, and cursor walks it when candidates run out; lastPick keeps the same match from
    // being picked twice in a row.
    Array<uint32_t> collapsed{64};   // sorted
    Array<uint32_t> candidates{64};  // shuffled
    Array<uint32_t> history{64};
    uint32_t cursor = 0;
    uint32_t lastPick = 0;
};
CPickSets& Sets() {
    // A function-local static, so the sets outlive every window and last for the run.
    static CPickSets sets;
    return sets;
}

bool Contains(const Array<uint32_t>& a, uint32_t id) {
    for (uint32_t i = 0; i < a.count; ++i)
        if (a.data[i] == id)
            return true;
    return false;
}
bool Collapsed(uint32_t id) {
    const Array<uint32_t>& c = Sets().collapsed;
    return std::binary_search(c.data, c.data + c.count, id);
}
// Moves the last element into the gap, so order is lost and the caller must not advance past at;
// at must be below a nonzero count.
void RemoveSwap(Array<uint32_t>* a, uint32_t at) {
    a->data[at] = a->data[a->count - 1];
    a->Resize(a->count - 1);
}
void Shuffle(Array<uint32_t>* a) {
    // Swaps each index, from last to first, with a random index anywhere in the array; an empty
    // array is left untouched.
    for (uint32_t i = a->count; i-- > 0;)
        std::swap(a->data[i], a->data[RandomU32() % a->count]);
}

void Collect(HFrame list, uint32_t kind, Array<uint32_t>* out) {
    if (list)
        FrSend(list, kObListCollect, kind, out);
}

void UpdateSets(HFrame list, bool full) {
    CPickSets& s = Sets();
    // The collapsed set is rebuilt on every call, including the partial one sent when a category
    // opens or closes.
    s.collapsed.Resize(0);
    Collect(list, kObCollectCollapsed, &s.collapsed);
    std::sort(s.collapsed.data, s.collapsed.data + s.collapsed.count);
    if (!full)
        return;
    Array<uint32_t> open(64);
    Collect(list, kObCollectOpen, &open);
    // Candidates no longer in an open category are dropped; i only advances when an entry is kept,
    // because RemoveSwap fills slot i with another entry.
    for (uint32_t i = 0; i < s.candidates.count;) {
        if (Contains(open, s.candidates.data[i]))
            ++i;
        else
            RemoveSwap(&s.candidates, i);
    }
    uint32_t kept = 0;
    // History is compacted in order, and the cursor is lowered once for each dropped entry before
    // it so it stays on the same match; for example history A B C D with cursor 3 and B gone
    // becomes A C D with cursor 2, still on D.
    for (uint32_t i = 0; i < s.history.count; ++i) {
        if (Contains(open, s.history.data[i])) {
            s.history.data[kept++] = s.history.data[i];
        } else if (i < s.cursor) {
            --s.cursor;
        }
    }
    s.history.Resize(kept);
    if (s.cursor > kept)
        s.cursor = kept;
    // Open ids that are neither candidates nor in history become new candidates, and the whole
    // candidate set is reshuffled.
    for (uint32_t i = 0; i < open.count; ++i)
        if (!Contains(s.candidates, open.data[i]) && !Contains(s.history, open.data[i]))
            s.candidates.Add(open.data[i]);
    Shuffle(&s.candidates);
}

// The next automatic pick, 0 for none.
uint32_t NextPick() {
    CPickSets& s = Sets();
    // Fresh candidates come first, in shuffled order, skipping collapsed ones; the chosen id moves
    // to history.
    for (uint32_t i = 0; i < s.candidates.count; ++i) {
        const uint32_t id = s.candidates.data[i];
        if (Collapsed(id))
            continue;
        RemoveSwap(&s.candidates, i);
        s.history.Add(id);
        s.lastPick = id;
        return id;
    }
    uint32_t pick = 0;
    if (s.history.count) {
        // With no fresh candidate, history is replayed backwards from the cursor. A single wrap to
        // the end, with the history reshuffled, is allowed only when there are two or more entries
        // and the cursor was not already at the end. For example, with history A B C and cursor 5,
        // the cursor is clamped to 2 and wrap is false, so the walk tries B and then A and returns
        // 0 if both are the last pick or collapsed.
        if (s.cursor >= s.history.count)
            s.cursor = s.history.count - 1;
        bool wrap = s.history.count > 1 && s.cursor < s.history.count - 1;
        for (;;) {
            if (s.cursor > 0) {
                --s.cursor;
            } else if (wrap) {
                s.cursor = s.history.count - 1;
                wrap = false;
                const uint32_t n = s.history.count;
                for (uint32_t j = 0; j < n; ++j)
                    std::swap(s.history.data[n - 1 - j], s.history.data[RandomU32() % n]);
            } else {
                break;
            }
            const uint32_t id = s.history.data[s.cursor];
            if (id != s.lastPick && !Collapsed(id)) {
                pick = id;
                break;
            }
            // Stops once the first entry has been tried and no wrap remains, so the loop always
            // ends.
            if (s.cursor == 0 && !wrap)
                break;
        }
    }
    if (pick)
        s.lastPick = pick;
    return pick;
}

// ---- The auto-observe control ------------------------------------------------------

class CObAutoObserve : public UiClassWindow {
public:
    // Counts up from minus kObAutoSeconds to 0; its negated floor is the seconds shown.
    float countdown = -kObAutoSeconds;

    void OnCreate(const uintptr_t*) override {
        HFrame check = FrCreate(frame, 0x8300, kObAutoChildCheck, UiCtlButtonProc,
                                uintptr_t(TextEncodeString(kTextAuto)), nullptr);
        // A persisted auto flag starts the control checked and counting at once.
        if (PrGetFlag(kFlagAuto)) {
            FrSend(check, kCtlBtnSetChecked, 1);
            Start();
        }
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kObAutoChildCheck)
            return;
        if (n->code == kCtlBtnNotifyChecked.code)
            Start();
        else if (n->code == kCtlBtnNotifyUnchecked.code)
            Stop();
    }
    void OnTimeStep(const FrTimeStepRecord* step) override {
        if (!step)
            return;
        // The text changes only when the floor moves, which is once per whole second; for example
        // going from -10.2 to -9.9 moves the floor from -11 to -10 and shows 10 seconds.
        const int32_t before = MathFloorI(countdown);
        countdown += step->smoothed;
        if (MathFloorI(countdown) != before)
            SetText();
        // On reaching 0 the control stops listening to time steps and reports elapsed once;
        // counting resumes only through Restart or a new Start.
        if (countdown >= 0) {
            FrUnregisterBroadcast(frame, kFrCodeTimeStep);
            FrNotify(frame, kObAutoNotifyElapsed);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        Place(&rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        Place(&rect, &total);
        *m->size = total;
    }

    // Resets to full time and registers for time steps again, so a countdown that already elapsed
    // runs once more.
    void Restart() {
        countdown = -kObAutoSeconds;
        FrUnregisterBroadcast(frame, kFrCodeTimeStep);
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
        SetText();
    }

private:
    // Shared by layout and measure: with total set it only measures and accumulates, otherwise it
    // docks. The countdown line sits one font height below the check box.
    void Place(FrRect* rect, Vec2* total) {
        auto dock = [&](HFrame f) {
            if (total)
                FrDockMeasure(f, 304, rect, total, nullptr);
            else
                FrDock(f, 304, rect, nullptr);
        };
        if (HFrame check = Live(frame, kObAutoChildCheck))
            dock(check);
        if (HFrame line = Live(frame, kObAutoChildCountdown)) {
            if (total)
                FrRectInsetAccumulate(kFrDockTop, rect, FrGetFontHeight(frame), total);
            else
                FrRectInset(kFrDockTop, rect, FrGetFontHeight(frame));
            dock(line);
        }
    }
    void Start() {
        // An existing countdown line marks the running state, so a repeated checked notification
        // neither resets nor registers twice.
        if (Live(frame, kObAutoChildCountdown))
            return;
        countdown = -kObAutoSeconds;
        FrRegisterBroadcast(frame, kFrCodeTimeStep);
        HFrame line = FrCreate(frame, 0x24300, kObAutoChildCountdown, CtlTextProc, 0, nullptr);
        FrSetFont(line, 7);
        SetText();
        // Keeps the choice so the next window starts counting on its own.
        PrSetFlag(kFlagAuto, 1);
        FrRequestLayout(frame);
    }
    // Does nothing when no countdown line exists; otherwise it removes the line, stops the time
    // steps and clears the persisted flag.
    void Stop() {
        HFrame line = Live(frame, kObAutoChildCountdown);
        if (!line)
            return;
        FrDestroy(line);
        FrUnregisterBroadcast(frame, kFrCodeTimeStep);
        PrSetFlag(kFlagAuto, 0);
        FrRequestLayout(frame);
    }
    void SetText() {
        HFrame line = Live(frame, kObAutoChildCountdown);
        if (!line)
            return;
        // For example a countdown of -75.4 floors to -76, giving 76 seconds, shown as 01 and 16.
        const int32_t seconds = std::abs(MathFloorI(countdown));
        wchar_t minutes[16], rest[16];
        swprintf(minutes, 16, L"%02i", seconds / 60);
        swprintf(rest, 16, L"%02i", seconds % 60);
        const uint16_t* text =
            TextEncodeConcat(TextEncodeConcat(TextEncodeString(kTextCountdown), TextEncodeStringArgs(kTextLiteral, 7, L" ", 0)),
                             TextEncodeStringArgs(kTextClock, 7, minutes, 8, rest, 0));
        CtlTextSetText(line, text);
    }
};

// ---- The window ----------------------------------------------------------------------

class CObserveSelectFrame : public UiClassWindow {
public:
    // pending is 1 from an observe request until the observe-done broadcast; selected is the match
    // Observe would request, 0 for none.
    uint32_t pending = 0;
    uint32_t selected = 0;

    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0x100, kObSelectChildTitle, CtlTextProc, uintptr_t(TextEncodeString(kTextTitle)), nullptr);
        HFrame empty = FrCreate(frame, 0x20000, kObSelectChildEmpty, UiCtlScrollViewProc, 0, nullptr);
        FrAddHandler(empty, UiFrameBorderProc, 0);
        const CtlViewChild text = {0, CtlTextProc, uintptr_t(TextEncodeString(kTextNoMatch))};
        CtlViewSetContent(empty, &text);
        FrCreate(frame, 0x100, kObSelectChildAuto, ObAutoObserveProc, 0, nullptr);
        HFrame list = FrCreate(frame, 0, kObSelectChildList, ObGameListProc, 0, nullptr);
        // The list stays hidden until Refresh sees at least one match, and the empty notice shows
        // meanwhile.
        FrShow(list, 0);
        FrCreate(frame, 0x20100, kObSelectChildClose, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextClose)),
                 nullptr);
        FrCreate(frame, 0x20100, kObSelectChildObserve, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextObserve)),
                 nullptr);
        FrRegisterBroadcast(frame, kEventObserveDone.code);
        FrRegisterBroadcast(frame, kMsCliEventObservedMatches.code);
        // Observe starts disabled, and the first refresh is requested right after the timer is
        // armed.
        Select(0);
        UpdateButton();
        FrTimerSet(frame, 0, kRefreshSeconds);
        s_services.refresh();
    }

    void OnTimer(const FrTimerMsg* timer) override {
        if (!timer || timer->id != 0)
            return;
        s_services.refresh();
        // The timer is set again after each refresh so refreshes keep coming every
        // kRefreshSeconds.
        FrTimerSet(frame, 0, kRefreshSeconds);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kObSelectChildList:
            if (n->code == kObListNotifyOpened.code)
                UpdateSets(List(), false);
            else if (n->code == kObListNotifyActivated.code)
                Press(kObSelectChildObserve);
            else if (n->code == kObListNotifySelected.code)
                Select(FrWParam(kObListNotifySelected, n));
            break;
        case kObSelectChildClose:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrClose(frame);
            break;
        case kObSelectChildObserve:
            if (n->code == kCtlBtnNotifyClicked.code)
                Observe();
            break;
        case kObSelectChildAuto:
            if (n->code == kObAutoNotifyElapsed.code)
                AutoPick();
            break;
        default:
            break;
        }
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        const float line = FrGetFontHeight(frame);
        if (HFrame title = Live(frame, kObSelectChildTitle))
            FrDock(title, 304, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, line);
        if (HFrame autoObserve = Live(frame, kObSelectChildAuto))
            FrDock(autoObserve, 304, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, line);
        // The two buttons are docked along a copy of the rect, each at least kButtonMinWidth wide,
        // and the tallest one sets how much is cut from the bottom.
        FrRect row = rect;
        float tallest = 0;
        for (int32_t id : {kObSelectChildClose, kObSelectChildObserve})
            if (HFrame button = Live(frame, id)) {
                FrDockSize size = {kFrDockWidthAtLeast, kButtonMinWidth, 0, 0, 0, 0, 0};
                FrDock(button, 137, &row, &size);
                tallest = std::max(tallest, size.outHeight);
            }
        FrRectInset(kFrDockBottom, &rect, std::max(tallest, 0.0f));
        // The list and the empty notice each dock into their own copy of the same remaining rect;
        // Refresh shows only one of them.
        for (int32_t id : {kObSelectChildList, kObSelectChildEmpty})
            if (HFrame part = Live(frame, id)) {
                FrRect rest = rect;
                FrDock(part, 96, &rest, nullptr);
            }
    }

    // Reached through ObserveSelectProc for the registered broadcasts.
    void OnEvent(uint32_t code) {
        if (code == kEventObserveDone.code) {
            pending = 0;
            UpdateButton();
        } else if (code == kMsCliEventObservedMatches.code) {
            Refresh();
        }
    }

private:
    HFrame List() const { return Live(frame, kObSelectChildList); }

    void Press(int32_t id) {
        if (HFrame button = Live(frame, id))
            FrSend(button, kCtlBtnClick);
    }

    void Select(uint32_t match) {
        if (match != selected)
            selected = match;
        UpdateButton();
    }

    // The button is enabled only with a selected match and no outstanding request.
    void UpdateButton() {
        if (HFrame button = Live(frame, kObSelectChildObserve))
            FrEnable(button, !pending && selected ? 1 : 0);
    }

    void Observe() {
        if (!selected)
            return;
        // pending is set before the request so the button is disabled even if the request fails or
        // the done broadcast comes back during the call.
        pending = 1;
        UpdateButton();
        s_services.observe(selected);
    }

    void Refresh() {
        HFrame list = List();
        if (!list)
            return;
        // Both sides are sorted so each difference is a binary search: listed ids not offered are
        // removed, and offered matches not listed are added. For example listed 3 5 5 9 against
        // offered 5 7 removes 3 and 9, adds 7 and keeps 5.
        Array<uint32_t> listed(64);
        Collect(list, kObCollectAll, &listed);
        std::sort(listed.data, listed.data + listed.count);
        const uint32_t count = MsCliGetObservedMatchCount();
        std::vector<const MsCliObservedMatch*> offered;
        for (uint32_t i = 0; i < count; ++i) {
            const MsCliObservedMatch* m = MsCliGetObservedMatch(i);
            // The client's own list, read in one pass: every index resolves.
            ASSERT(m);
            offered.push_back(m);
        }
        std::sort(offered.begin(), offered.end(),
                  [](const MsCliObservedMatch* a, const MsCliObservedMatch* b) { return a->matchId < b->matchId; });
        for (uint32_t i = 0; i < listed.count; ++i) {
            // Sorting puts repeated ids next to each other, so each listed id is considered once.
            if (i && listed.data[i] == listed.data[i - 1])
                continue;
            const uint32_t id = listed.data[i];
            if (!std::binary_search(offered.begin(), offered.end(), id,
                                    [](auto a, auto b) { return Id(a) < Id(b); }))
                FrSend(list, kObListRemove, id);
        }
        for (const MsCliObservedMatch* m : offered)
            if (!std::binary_search(listed.data, listed.data + listed.count, m->matchId))
                FrSend(list, kObListAdd, m);
        UpdateSets(list, true);
        // Only with nothing selected does the list pick its first row for the window, and it does
        // so silently.
        if (!selected) {
            Select(FrAsk(list, kObListSelection));
        }
        // An empty client list hides the list and shows the empty notice.
        FrShow(list, count ? 1 : 0);
        if (HFrame empty = Live(frame, kObSelectChildEmpty))
            FrShow(empty, count ? 0 : 1);
    }

    // These overloads let one binary_search comparator take a match id or a match pointer on
    // either side.
    static uint32_t Id(uint32_t id) { return id; }
    static uint32_t Id(const MsCliObservedMatch* m) { return m->matchId; }

    // Without a pick, or when the picked match has left the client's list, the countdown restarts.
    // Otherwise the pick becomes the window's selection, without moving the list's row selection,
    // and is requested at once.
    void AutoPick() {
        const uint32_t pick = NextPick();
        if (!pick || !MsCliFindObservedMatch(pick)) {
            if (HFrame control = Live(frame, kObSelectChildAuto))
                FrSend(control, kObAutoRestart);
            return;
        }
        Select(pick);
        Observe();
    }
};

// ---- The camera panel ------------------------------------------------------------------

class CObCameraPanel : public UiClassWindow {
public:
    // Two checkable buttons with child ids 0 and 1; the first starts checked only when the camera
    // mode request is active and its preference flag is set.
    void OnCreate(const uintptr_t*) override {
        // The panel's look: a framed border under the plain panel.
        FrAddHandler(frame, UiFrameBorderProc, kUiPanelLookB);
        FrAddHandler(frame, UiCtlPanelProc, 0);
        HFrame camera = FrCreate(frame, 0x8300, 0, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCamera)), nullptr);
        HFrame toggle = FrCreate(frame, 0x8300, 1, UiCtlButtonProc, 0, nullptr);
        if (GmCamGetModeRequest(kCameraRequest) && PrGetFlag(kFlagCamera))
            FrSend(camera, kCtlBtnSetChecked, 1);
        if (PrGetFlag(kFlagSecondToggle))
            FrSend(toggle, kCtlBtnSetChecked, 1);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->code != kCtlBtnNotifyChecked.code && n->code != kCtlBtnNotifyUnchecked.code)
            return;
        // Child 0 sends on the channel, sets the camera mode request and stores the flag; child 1
        // only stores its flag.
        const uint32_t on = n->code == kCtlBtnNotifyChecked.code ? 1 : 0;
        if (n->childId == 0) {
            ChCliSend25(on);
            GmCamSetModeRequest(kCameraRequest, on);
            PrSetFlag(kFlagCamera, on);
        } else if (n->childId == 1) {
            PrSetFlag(kFlagSecondToggle, on);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        for (int32_t id : {0, 1})
            if (HFrame child = Live(frame, id))
                FrDock(child, 276, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        // The panel measures at a fixed width of 130 and the height its two buttons stack to.
        FrRect rect = {0, 0, 130.0f, m->availableHeight};
        Vec2 total = {0, 0};
        for (int32_t id : {0, 1})
            if (HFrame child = Live(frame, id))
                FrDockMeasure(child, 276, &rect, &total, nullptr);
        *m->size = {130.0f, total.y};
    }
};

// Set by ObContextCreate, which asserts it was clear, and cleared by ObContextDestroy;
// ObContextCheck asserts it is set.
bool s_context = false;

}  // namespace

ObSelectServices* ObSelectGetServices() { return &s_services; }
const ObSelectServices& ObSelectRealServices() { return kReal; }

void ObContextCreate() {
    ASSERT(!s_context);
    s_context = true;
}

void ObContextDestroy() { s_context = false; }

void ObContextCheck() { ASSERT(s_context); }

uintptr_t ObAutoObserveProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Restart is handled before the filter below, which answers every other code from
    // kFrFirstControlCode up with 0.
    if (m->code == kObAutoRestart.code) {
        UiCtlInstanceGetObject<CObAutoObserve>(m)->Restart();
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CObAutoObserve>(m, w, l);
}

uintptr_t ObserveSelectProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    if (m->code >= 0x10000000u) {
        // Codes from 0x10000000 up are the registered broadcasts, and they are forwarded only once
        // the instance object exists.
        if (m->userData && *m->userData)
            UiCtlInstanceGetObject<CObserveSelectFrame>(m)->OnEvent(m->code);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CObserveSelectFrame>(m, w, l);
}

uintptr_t ObCameraPanelProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CObCameraPanel>(m, w, l);
}
