/*
 * Keeps a strip of party rosters for an observer, ordered by the latest observer ranking and set
 * into the corner of its host chosen from the host's placement. The host creates the strip as
 * child 0 when the first observed-party event reaches it. On each layout the host measures the
 * strip and pins it to that corner. The strip maps ranking ids to party handles and keeps them in
 * parties. On layout it creates, reorders, shows or hides one roster child per handle, as many as
 * fit at kSlotWidth each; rosters that drop out are hidden, not destroyed.
 */
#include "Array.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "Log.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "RtlMath.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <algorithm>
#include <cstring>

// The observers' strip of rosters, one per observed party in the order of
// the latest ranking, in the corner of its host nearest the screen's edge.
// Under the mouse the strip keeps what it shows.

namespace {

constexpr uint32_t kRosterStyle = 0x17300;
constexpr float kSlotWidth = 220, kMeasureWidth = 280, kGap = 4;
// Bit in each roster child's user data marking it as not wanted by the current layout pass;
// cleared for every roster still wanted, and what stays set decides hiding.
constexpr uint32_t kStale = 1;

class CPtObservedPartiesHost : public UiClassWindow {
public:
    // 1 when the strip hugs the host's y 0 side, and its x 0 side, respectively; recomputed on
    // each move and read on each layout.
    uint32_t top = 0, left = 0;

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, ~0u);
        FrRegisterBroadcast(frame, kPyCliEventObservedParty.code);
    }
    // Child id 0 is the strip, so repeat events leave exactly one strip per host.
    void MakeStrip() {
        if (FrGetChild(frame, 0))
            return;
        HFrame strip = FrCreate(frame, 0x300, 0, PtObservedPartiesHudProc, 0, nullptr);
        FrAddHandler(strip, UiFrameBorderProc, kUiPanelLookB | kUiPanelFaint);
    }
    // With y growing upward, "top" holds while the host's centre is in the
    // lower half: the strip then sits at y 0, the host's lower edge.
    void OnPlacementChanged(const FrMovedRecord* r) override {
        // Example: parent 1000 high, host at y0 100 with height 200: 500 > 200, so top is 1.
        const uint32_t nowTop = r->parentHeight / 2 > r->y0 + r->height / 2 ? 1 : 0;
        const uint32_t nowLeft = r->parentWidth / 2 > r->x0 + r->width / 2 ? 1 : 0;
        // Only a change of corner asks for layout, so moves within the same quadrant cost nothing.
        if (nowTop != top || nowLeft != left) {
            top = nowTop, left = nowLeft;
            FrRequestLayout(frame);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        HFrame strip = FrGetChild(frame, 0);
        if (!strip)
            return;
        Vec2 size = {0, 0};
        // Measured with the host's width as the limit and 0 height, so the strip reports its own
        // height.
        FrMeasure(&size, strip, {r->clientWidth, 0});
        // Right-aligned unless left: a host 800 wide and a strip 600 wide give x 200.
        const float x = left ? 0 : r->clientWidth - size.x;
        const float y = top ? 0 : r->clientHeight - size.y;
        FrSetRect(strip, {x, y}, size);
    }
};

class CPtObservedPartiesHud : public UiClassWindow {
public:
    // Party handles in ranking order, after dropping ids the services map to no handle.
    Array<uint32_t> parties{64};
    // Nonzero while the mouse is over the strip or a descendant; set only by the hover broadcast
    // in the proc.
    uint32_t hovered = 0;

    ~CPtObservedPartiesHud() { parties.Free(); }

    void OnCreate(const uintptr_t*) override {
        // Starts hidden; OnRanking shows it the first time a ranking yields a handle, and nothing
        // in this class hides it again.
        FrShow(frame, 0);
        FrRegisterBroadcast(frame, kFrCodeHoverChanged);
        FrRegisterBroadcast(frame, kChCliEventObserverRanking.code);
        PtGetServices()->refreshObserved();
    }

    void OnRanking(const ChCliObserverRanking* ranking) {
        // Rankings that arrive under the mouse are dropped, not queued, so the strip changes only
        // with the first ranking after the mouse leaves.
        if (hovered || !ranking)
            return;
        const uint32_t count = ranking->count;
        const uint32_t* ids = ranking->groups;
        if (count && !ids) {
            LogPrintfA(2, "PtObservedPartiesHudProc(): %u parties without their ids; ignored", count);
            return;
        }
        Array<uint32_t> next;
        // Ids that map to a zero handle are skipped, so next can be shorter than count.
        for (uint32_t i = 0; i < count; ++i)
            if (const uint32_t handle = PtGetServices()->observedParty(ids[i]))
                next.Add(handle);
        if (next.Count())
            FrShow(frame, 1);
        // An empty result clears the list; the next layout then marks every roster stale and hides
        // it.
        if (!next.Count()) {
            parties.Clear();
            FrRequestLayout(frame);
        } else if (next.Count() != parties.Count() ||
                   memcmp(next.Data(), parties.Data(), next.Count() * sizeof(uint32_t)) != 0) {
            // The list is replaced only when length or bytes differ: the same three handles in the
            // same order cause no layout at all.
            parties.Clear();
            for (uint32_t handle : next)
                parties.Add(handle);
            FrRequestLayout(frame);
            FrInvalidateSize(frame);
        }
        next.Free();
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // At most as many rosters as kSlotWidth slots fit, rounded up: width 500 gives ceil(2.27)
        // = 3, so five parties show three.
        const uint32_t n = std::min(parties.Count(), MathCeilU(r->clientWidth * (1.0f / kSlotWidth)));
        // Every child starts stale; the loop below clears the bit on each roster still wanted.
        for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(frame, kFrNextChild, child))
            FrSetUserData(child, FrGetUserData(child) | kStale);
        bool changed = false;
        HFrame previous = 0;
        for (uint32_t i = 0; i < n; ++i) {
            // Roster ids are offset party handles, so a party keeps the same roster frame across
            // rankings.
            const int32_t id = int32_t(parties[i] + kPtHudRosterBase);
            HFrame roster = FrGetChild(frame, id);
            // MoveAfter runs only for new or hidden rosters, so shown ones keep their place while
            // returning ones slot in after the previous wanted roster.
            if (!roster) {
                roster = FrCreate(frame, kRosterStyle, id, PtRosterProc, parties[i], nullptr);
                changed = true;
                MoveAfter(roster, previous);
            } else if (!FrIsShown(roster)) {
                MoveAfter(roster, previous);
            }
            FrSetUserData(roster, FrGetUserData(roster) & ~kStale);
            previous = roster;
        }
        for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(frame, kFrNextChild, child)) {
            // Anything still stale is hidden rather than destroyed.
            const int show = FrGetUserData(child) & kStale ? 0 : 1;
            if (FrIsShown(child) != show) {
                FrShow(child, show);
                changed = true;
            }
        }
        // Creating, showing or hiding a roster changes the strip's size, so the host's measure
        // must run again.
        if (changed)
            FrInvalidateSize(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        // Each shown roster gets the fixed width clientWidth / n: 500 over 3 gives about 166.7.
        FrDockSize limit = {kFrDockWidthFixed, n ? r->clientWidth / float(n) : 0, 0, 0, 0, 0, 0};
        bool first = true;
        for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(frame, kFrNextChild, child)) {
            if (!FrIsShown(child))
                continue;
            // kGap separates neighbours only, never before the first roster.
            if (!first)
                FrRectInset(kFrDockLeft, &rect, kGap);
            first = false;
            FrDock(child, 148, &rect, &limit);
        }
    }

    // Placed in front of the first stale child after the previous roster,
    // or at the end.
    void MoveAfter(HFrame roster, HFrame previous) {
        // Searching from after previous keeps wanted rosters ahead of stale ones in child order,
        // which is the order the docking loop walks.
        HFrame from = previous ? FrGetChildByOrder(frame, kFrNextChild, previous)
                               : FrGetChildByOrder(frame, kFrFirstChild, 0);
        for (HFrame f = from; f; f = FrGetChildByOrder(frame, kFrNextChild, f)) {
            if (f != roster && (FrGetUserData(f) & kStale)) {
                FrMoveInOrder(roster, 1, f);
                return;
            }
        }
        FrMoveInOrder(roster, 1, 0);
    }

    // Width asks kMeasureWidth per party, capped by the space given: 3 parties want 840, and with
    // 600 available they get 600. Height is the tallest shown roster.
    void Measure(const FrMeasureRecord* r) {
        float height = 0;
        for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(frame, kFrNextChild, child)) {
            if (!FrIsShown(child))
                continue;
            Vec2 size = {0, 0};
            FrMeasure(&size, child, {r->availableWidth, r->availableHeight});
            height = std::max(height, size.y);
        }
        *r->size = {std::min(float(parties.Count()) * kMeasureWidth, r->availableWidth), height};
    }
};

}  // namespace

uintptr_t PtObservedPartiesHostProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Acts only once the host's instance exists, and then skips the default handling for this
    // event.
    if (m->code == kPyCliEventObservedParty.code && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPtObservedPartiesHost>(m)->MakeStrip();
        return 0;
    }
    return UiCtlInstance<CPtObservedPartiesHost>(m, w, l);
}

uintptr_t PtObservedPartiesHudProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kChCliEventObserverRanking.code:
        UiCtlInstanceGetObject<CPtObservedPartiesHud>(m)->OnRanking(FrWParam(kChCliEventObserverRanking, w));
        return 0;
    case kFrCodeHoverChanged: {
        auto* hud = UiCtlInstanceGetObject<CPtObservedPartiesHud>(m);
        // A zero w means nothing is hovered and clears the flag.
        hud->hovered = w && FrIsDescendant(m->frame, HFrame(w)) ? 1 : 0;
        return 0;
    }
    case kFrCodeMeasure.code: {
        // Default measuring runs first; Measure then overwrites its size.
        const uintptr_t result = UiCtlInstance<CPtObservedPartiesHud>(m, w, l);
        UiCtlInstanceGetObject<CPtObservedPartiesHud>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    default: break;
    }
    return UiCtlInstance<CPtObservedPartiesHud>(m, w, l);
}
