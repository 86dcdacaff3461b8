/*
 * Runs the tournament window as a dialog whose two children, the list page and the party viewer,
 * both fill the client area while Switch shows only one. CAtnMain keeps the shown slot, the round
 * and the page. Show with slot 0 goes to the list; any other slot goes through ChooseRound to the
 * viewer. Map client broadcasts enter through AutoTournProc into OnEvent, which refreshes the
 * visible page. Every request, switch and matching event restarts one five-second timer, whose
 * tick requests again.
 */
#include "AtnLocal.h"
#include "Agent.h"
#include "ChCliQuery.h"
#include "CtlDef.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "GmAgentName.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiCtlInstance.h"

// The tournament window: the tournament list and the party viewer share
// its space, one shown at a time. It chooses the tournament, round and list
// mode on show and asks the map client for the round's parties every five
// seconds while the viewer is shown.

namespace {

// Caption text used when no active agent name is given at creation.
constexpr uint32_t kTextCaption = 63120;
// Preference read as the viewer's mode each time a round is chosen.
constexpr uint32_t kPrefPartySort = 0;
// kPageNone holds only until OnCreate's Show moves to the list.
enum : uint32_t { kPageViewer = 0, kPageList = 1, kPageNone = 2 };

HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// The viewer leaves when its tournament is gone, which may close the window
// in the middle of a refresh: callers check before touching it again.
bool Alive(HFrame frame) { return FrIsValid(frame) && !FrIsDestroying(frame); }

class CAtnMain : public UiClassWindow {
public:
    // Round shown in the viewer; ChooseRound sets it to at least 1 before the viewer page is
    // shown.
    uint32_t round = 0;
    uint32_t tournament = 0;
    uint32_t page = kPageNone;

    void OnCreate(const uintptr_t* create) override {
        FrCreate(frame, 0, kAtnMainChildList, AtnTournamentPageProc, 0, nullptr);
        FrCreate(frame, 0, kAtnMainChildViewer, AtnViewPartiesProc, 0, nullptr);
        // create[0] points to an agent id and may be null or point to 0; both fall back to the
        // fixed caption.
        const auto* agent = reinterpret_cast<const uint32_t*>(create[0]);
        const uint16_t* name = agent && *agent && AgIsAgentActive(*agent)
                                   ? GmEncodedName(ChCliGetAgentName(*agent), "AutoTournProc")
                                   : nullptr;
        FrSetCaption(frame, name ? name : TextEncodeString(kTextCaption));
        for (uint32_t code : {uint32_t(kMsCliEventTournaments.code), uint32_t(kMsCliEventTournamentList.code), uint32_t(kMsCliEventMatchList.code),
                              uint32_t(kGmMissionEventAnswerQuery.code)})
            FrRegisterBroadcast(frame, code);
        // Paired with the broadcast sent without a value in OnDestroy.
        FrBroadcast(kGmMissionEventAnswerBlocked, 1);
        Show(0, 0);
    }
    void OnDestroy() override { FrBroadcast(kGmMissionEventAnswerBlocked); }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kAtnMainChildViewer) {
            switch (n->code) {
            // Back keeps tournament and round, so viewing again can return to the same round.
            case kAtnViewNotifyBack.code: Switch(kPageList); break;
            case kAtnViewNotifyClose.code: FrClose(frame); break;
            // Going through Show stores the new round as remembered, and a 0 from the viewer makes
            // ChooseRound pick one.
            case kAtnViewNotifyRound.code: Show(tournament, FrWParam(kAtnViewNotifyRound, n)); break;
            case kAtnViewNotifyMode.code: {
                // The handle is copied to a local because the sends may destroy the window, and
                // the check must not read a member of an object that may be gone.
                const HFrame self = frame;
                if (HFrame viewer = Viewer()) {
                    FrSend(viewer, kAtnViewSetMode, FrWParam(kAtnViewNotifyMode, n));
                    FrSend(viewer, kAtnViewRefreshRound);
                }
                if (Alive(self))
                    RestartTimer();
                break;
            }
            default: break;
            }
        } else if (n->childId == kAtnMainChildList) {
            if (n->code == kAtnPageNotifyClose.code)
                FrClose(frame);
            else if (n->code == kAtnPageNotifyView.code)
                Show(FrWParam(kAtnPageNotifyView, n), 0);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // The hidden child is docked as well, so a switch needs no new layout.
        for (int32_t id : {kAtnMainChildList, kAtnMainChildViewer})
            if (HFrame child = Live(frame, id)) {
                FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
                FrDock(child, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
            }
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, m->availableHeight}; }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer && timer->id == kAtnRoundTimer)
            Request();
    }

    void OnEvent(uint32_t code, uintptr_t w, uintptr_t l) {
        switch (code) {
        case kMsCliEventTournaments.code:
            // On the viewer page this event does nothing; the list only needs its entered marks
            // updated.
            if (page == kPageList)
                if (HFrame list = Live(frame, kAtnMainChildList))
                    FrSend(list, kAtnListRefreshMarks);
            break;
        case kMsCliEventTournamentList.code: {
            // A viewer whose tournament is gone may close the window.
            const HFrame self = frame;
            RefreshPage();
            if (Alive(self))
                RestartTimer();
            break;
        }
        case kMsCliEventMatchList.code: {
            const MsCliMatchListEvent* which = FrWParam(kMsCliEventMatchList, w);
            // Lists for any other tournament or round, or any list arriving while the list page is
            // shown, are ignored.
            if (which && page == kPageViewer && which->slot == tournament && which->list == round) {
                const HFrame self = frame;
                if (HFrame viewer = Viewer())
                    FrSend(viewer, kAtnViewRefreshRound);
                if (Alive(self))
                    RestartTimer();
            }
            break;
        }
        case kGmMissionEventAnswerQuery.code:
            // The answer is written only when a place for it is given.
            if (uint32_t* answer = FrLParam(kGmMissionEventAnswerQuery, l))
                *answer = 1;
            break;
        default: break;
        }
    }

    // Shows the tournament's parties at the round, or the list for
    // tournament 0; round 0 picks the round as the player last saw it.
    void Show(uint32_t t, uint32_t r) {
        if (!t) {
            Switch(kPageList);
            return;
        }
        // Set before ChooseRound, which reads it.
        tournament = t;
        if (HFrame viewer = Viewer())
            FrSend(viewer, kAtnViewSetTournament, t);
        ChooseRound(r);
        Switch(kPageViewer);
    }

private:
    HFrame Viewer() const { return Live(frame, kAtnMainChildViewer); }

    void ChooseRound(uint32_t r) {
        if (!r) {
            const MsCliTournament* t = MsCliGetTournament(tournament);
            const uint32_t remembered = AtnContextGetRound(tournament);
            // A remembered round counts only when it is below AtnRoundsListed. Remembered 3 with 4
            // listed gives 3; with 3 listed it falls back to the player's entry round, or to 1.
            if (remembered && t && remembered < AtnRoundsListed(*t)) {
                r = remembered;
            } else {
                r = AtnTournamentEntryRound(tournament);
                if (!r)
                    r = 1;
            }
        }
        round = r;
        // Stored even when given explicitly, so a later Show with round 0 comes back to it.
        AtnContextSetRound(tournament, r);
        if (HFrame viewer = Viewer()) {
            FrSend(viewer, kAtnViewSetRound, r);
            FrSend(viewer, kAtnViewSetMode, uint32_t(PrGetNumber(kPrefPartySort)));
        }
    }

    void Switch(uint32_t p) {
        page = p;
        if (HFrame viewer = Viewer())
            FrShow(viewer, p != kPageList ? 1 : 0);
        if (HFrame list = Live(frame, kAtnMainChildList))
            FrShow(list, p == kPageList ? 1 : 0);
        // Asks for the parties before refreshing, on the viewer page only.
        Request();
        const HFrame self = frame;
        RefreshPage();
        // The refresh may have closed the window; nothing after it may touch the object.
        if (!Alive(self))
            return;
        if (p == kPageViewer)
            if (HFrame viewer = Viewer())
                FrSend(viewer, kAtnViewRefreshRound);
        if (Alive(self))
            RestartTimer();
    }

    void Request() {
        if (page == kPageViewer) {
            // Holds because Show sets the slot and ChooseRound sets a round of at least 1 before
            // switching to the viewer.
            ASSERT(tournament && round);
            MsCliRequestTournamentList(tournament, round);
        }
        // The timer restarts on the list page as well, where its ticks request nothing.
        RestartTimer();
    }

    void RefreshPage() {
        if (page == kPageViewer) {
            if (HFrame viewer = Viewer())
                FrSend(viewer, kAtnViewRefresh);
        } else if (page == kPageList) {
            if (HFrame list = Live(frame, kAtnMainChildList)) {
                FrSend(list, kAtnListRebuild);
                FrSend(list, kAtnListRefreshMarks);
            }
        }
    }

    void RestartTimer() {
        // Killing first leaves a single timer and starts the five seconds over, so each event or
        // request pushes the next tick back.
        FrTimerKill(frame, kAtnRoundTimer);
        FrTimerSet(frame, kAtnRoundTimer, kAtnRoundSeconds);
    }
};

}  // namespace

uintptr_t AutoTournProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = CtlDefDialogProc;
        return 0;
    }
    // Codes from 0x10000000 up are taken as events and passed on only once the instance object
    // exists.
    if (m->code >= 0x10000000u) {
        if (m->userData && *m->userData)
            UiCtlInstanceGetObject<CAtnMain>(m)->OnEvent(m->code, w, l);
        return 0;
    }
    if (m->code == kAtnMainShowTournament.code) {
        // The value points to a tournament slot; a slot of 0 opens the list instead.
        const uint32_t* record = FrWParam(kAtnMainShowTournament, w);
        if (!record)
            return 0;
        auto* window = UiCtlInstanceGetObject<CAtnMain>(m);
        window->Show(*record, 0);
        // Show may close the window through the viewer's refresh.
        if (!Alive(m->frame))
            return 0;
        if (HFrame viewer = FrGetChild(m->frame, kAtnMainChildViewer))
            FrSend(viewer, kAtnViewHideBack, 0);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CAtnMain>(m, w, l);
}
