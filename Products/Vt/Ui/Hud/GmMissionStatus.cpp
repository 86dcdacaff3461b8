/*
 * Runs the HUD's mission status window: a score chart child plus line children in slots 1 to 3,
 * which the party and mission clients' broadcasts create, replace and destroy. GmMissionStatusProc
 * routes each registered event to a CMissionStatusFrame method. That method rebuilds the whole
 * line child rather than updating it, then calls Changed, which hides the chart while a party or
 * answer line exists and asks for a new layout. Measuring and resizing both gather the chart's and
 * the lines' sizes into a GmMissionLayoutIn and let GmMissionLayout decide what shows and where.
 */
#include "GmMission.h"
#include "GmAgentName.h"
#include "Score.h"
#include "UiCtlInstance.h"
#include "ChCliQuery.h"
#include "MsCli.h"
#include "PyCli.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrDump.h"
#include "Log.h"
#include "TextApi.h"
#include <algorithm>
#include "UiFrameQueue.h"
#include "FrPayload.h"

namespace {

constexpr uint32_t kTextLeaderWaits = 0xE9BA;
constexpr uint32_t kTextNoName = 0x3;
constexpr uint32_t kLineStyle = 0x300;

// Broadcasts registered in OnCreate. Each one reaches GmMissionStatusProc, including the two that
// it answers with 0 without acting.
constexpr uint32_t kEvents[] = {kMsCliEventClockRemoved.code, kMsCliEventClock.code, kUiEvtFrameQueueShow.code, kPyCliEventEntering.code,
                                kPyCliEventNotice.code,    kPyCliEventState.code, kMsCliEventTournamentReminder.code, kEventRegisteredOnly.code};

// True for a null pointer as well as for a zero first word, so callers may pass the text of an
// absent event.
bool Empty(const uint16_t* text) { return !text || !text[0]; }

class CMissionStatusFrame : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        // The match's score boxes, which the mission client's events fill.
        FrCreate(frame, 0x300, kGmMissionChildChart, ScoreBoxListProc, 0, L"ScoreChart");
        for (uint32_t code : kEvents)
            FrRegisterBroadcast(frame, code);
    }
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        GmMissionLayoutIn in{};
        in.width = laidOut->clientWidth, in.height = laidOut->clientHeight;
        HFrame chart = FrGetChild(frame, kGmMissionChildChart);
        if (chart) {
            // Here the chart is measured against the full client size, but against 0 by 0 in
            // OnMeasure; the lines are always measured at 0 by 0 by Lines.
            FrMeasure(&in.chart, chart, {in.width, in.height});
            in.chartShown = FrIsShown(chart) ? 1 : 0;
        }
        GmMissionLayoutOut out;
        Lines(&in);
        // Warn runs only on a size change, so the log fires when the layout first sees all three
        // lines together.
        Warn(&in);
        GmMissionLayout(&in, &out);
        // A missing slot is skipped; a present one is hidden, or shown and placed, as the layout
        // decides.
        for (int i = 0; i < 3; ++i)
            if (HFrame line = FrGetChild(frame, i + 1)) {
                FrShow(line, out.lineShown[i]);
                if (out.lineShown[i])
                    FrSetRect(line, out.linePos[i], in.lines[i]);
            }
        if (chart && in.chartShown)
            FrSetRect(chart, out.chartPos, in.chart);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        GmMissionLayoutIn in{};
        HFrame chart = FrGetChild(frame, kGmMissionChildChart);
        if (chart) {
            FrMeasure(&in.chart, chart, {0.0f, 0.0f});
            in.chartShown = FrIsShown(chart) ? 1 : 0;
        }
        Lines(&in);
        GmMissionLayoutOut out;
        GmMissionLayout(&in, &out);
        // The reported size never falls below the available space: a 200 by 40 layout with 300 by
        // 0 available reports 300 by 40.
        measure->size->x = std::max(out.measured.x, measure->availableWidth);
        measure->size->y = std::max(out.measured.y, measure->availableHeight);
    }

    void Lines(GmMissionLayoutIn* in) {
        for (int i = 0; i < 3; ++i)
            if (HFrame line = FrGetChild(frame, i + 1))
                FrMeasure(&in->lines[i], line, {0.0f, 0.0f});
    }
    void Warn(const GmMissionLayoutIn* in) {
        uint32_t count = 0;
        // A line counts only when both measured sides are positive; a missing child keeps the
        // zeroed size of in{}.
        for (const Vec2& s : in->lines)
            count += s.x > 0.0f && s.y > 0.0f;
        if (count == 3 && !warned)
            LogPrintfA(2, "GmMissionStatusProc(): a party line, an answer line and the clock line at once; the "
                          "clock line waits");
        // warned tracks whether all three lines are up now, so the message repeats only after the
        // count drops below three and rises again.
        warned = count == 3;
    }

    void Remove(int32_t id) {
        if (HFrame line = FrGetChild(frame, id))
            FrDestroy(line);
        Changed();
    }
    // Every update destroys the old child in the slot and creates a fresh one with the same id
    // before sending it the content.
    void Show(int32_t id, const GmMissionLineContent& content) {
        if (HFrame old = FrGetChild(frame, id))
            FrDestroy(old);
        HFrame line = FrCreate(frame, kLineStyle, id, GmMissionLineProc, 0, nullptr);
        FrSend(line, kGmMissionLineSet, &content);
        Changed();
    }
    // The chart shows while no party or answer line is up.
    void Changed() {
        if (HFrame chart = FrGetChild(frame, kGmMissionChildChart))
            FrShow(chart, !FrGetChild(frame, kGmMissionChildParty) && !FrGetChild(frame, kGmMissionChildAnswer));
        // Size and layout are both requested after any line change so that OnMeasure and
        // OnSizeChanged run again.
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    void Leader(uintptr_t value) {
        // The party leader never gets the waiting line; for anyone else, a zero value removes the
        // party line.
        if (PyCliIsLeader())
            return;
        if (!value) {
            Remove(kGmMissionChildParty);
            return;
        }
        const uint16_t* name = nullptr;
        // Member 0 is taken as the leader. Only a member of kind 0 gets a player name; any other
        // kind, or a failed lookup, falls back to the no-name text.
        const PartyClient::Member* leader = PyCliGetPartyMember(0, 0);
        if (leader && leader->kind == 0)
            name = GmEncodedName(ChCliGetPlayerName(leader->id), "GmMissionStatusProc");
        const uint16_t* text =
            TextEncodeStringArgs(kTextLeaderWaits, 10, name ? name : TextEncodeString(kTextNoName), 0);
        Show(kGmMissionChildParty, {0, 0, kGmMissionLeader | kGmMissionTipLook, text, kGmMissionTimerNone, 0});
    }
    // The party client's notice: its text is the server's encoded string
    // (16-bit words), "on" shows button 1, and the seconds start the count.
    void Countdown(const PyCliNoticeEvent* r) {
        const auto* text = r ? reinterpret_cast<const uint16_t*>(r->text) : nullptr;
        if (Empty(text)) {
            Remove(kGmMissionChildParty);
            return;
        }
        // r is non-null here, because a null r leaves text null and Empty returns true.
        uint32_t flags = kGmMissionTipLook | (r->a ? uint32_t(kGmMissionButton1) : 0u);
        // b is both the countdown's start and its switch: 0 shows the text with no timer.
        Show(kGmMissionChildParty, {r->b, 0, flags, text, r->b ? kGmMissionTimerDown : kGmMissionTimerNone, 0});
    }
    void Reminder(const MsCliReminderEvent* r) {
        if (!r || Empty(r->text)) {
            Remove(kGmMissionChildAnswer);
            return;
        }
        uint32_t flags = kGmMissionTipLook;
        // Each kind bit adds a button, and bit 1 also tints the line: kind 5 gives a tint, button
        // 0 and button 2.
        if (r->kind & 1)
            flags |= kGmMissionTinted | kGmMissionButton0;
        if (r->kind & 2)
            flags |= kGmMissionButton1;
        if (r->kind & 4)
            flags |= kGmMissionButton2;
        Show(kGmMissionChildAnswer,
             {r->remaining, 0, flags, r->text, r->remaining ? kGmMissionTimerDown : kGmMissionTimerNone, r->slot});
    }
    // Unlike the other lines, the clock line is rebuilt even for a null event, with no text and a
    // running clock timer.
    void Clock(const MsCliClockEvent* r) {
        if (HFrame old = FrGetChild(frame, kGmMissionChildClock))
            FrDestroy(old);
        uint32_t flags = r && r->flag0 ? uint32_t(kGmMissionTipLook) : 0u;
        // Button 1 is offered only to a party leader who has a party id, and not when the mission
        // map is 1 or the map type is 4.
        if (MsCliGetMissionMap() != 1 && MsCliGetMapType() != 4 && PyCliGetOwnPartyId() && PyCliIsLeader())
            flags |= kGmMissionButton1;
        HFrame line = FrCreate(frame, kLineStyle, kGmMissionChildClock, GmMissionLineProc, 0, nullptr);
        GmMissionLineContent content{0, 0, flags, r ? reinterpret_cast<const uint16_t*>(r->text) : nullptr,
                                     r && r->flag1 ? kGmMissionTimerNone : kGmMissionTimerClock, 0};
        FrSend(line, kGmMissionLineSet, &content);
        Changed();
    }

    bool warned = false;
};

}  // namespace

uintptr_t GmMissionStatusProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmMissionStatusSetLeader.code:
        UiCtlInstanceGetObject<CMissionStatusFrame>(m)->Leader(FrWParam(kGmMissionStatusSetLeader, w));
        return 0;
    case kPyCliEventEntering.code:
        // The entering event carries a pointer; a null one is ignored.
        if (const uint32_t* entering = FrWParam(kPyCliEventEntering, w))
            UiCtlInstanceGetObject<CMissionStatusFrame>(m)->Leader(*entering);
        return 0;
    case kPyCliEventNotice.code:
        UiCtlInstanceGetObject<CMissionStatusFrame>(m)->Countdown(FrWParam(kPyCliEventNotice, w));
        return 0;
    case kPyCliEventState.code: {
        auto* self = UiCtlInstanceGetObject<CMissionStatusFrame>(m);
        const uint32_t* state = FrWParam(kPyCliEventState, w);
        // State 0 drops the party line. If the player is still entering, Leader(1) then puts the
        // waiting line back.
        if (state && *state == 0) {
            self->Remove(kGmMissionChildParty);
            if (PyCliIsEntering())
                self->Leader(1);
        }
        return 0;
    }
    case kMsCliEventTournamentReminder.code:
        UiCtlInstanceGetObject<CMissionStatusFrame>(m)->Reminder(FrWParam(kMsCliEventTournamentReminder, w));
        return 0;
    case kMsCliEventClockRemoved.code:
        UiCtlInstanceGetObject<CMissionStatusFrame>(m)->Remove(kGmMissionChildClock);
        return 0;
    case kMsCliEventClock.code:
        UiCtlInstanceGetObject<CMissionStatusFrame>(m)->Clock(FrWParam(kMsCliEventClock, w));
        return 0;
    // These are registered but ignored, so they never reach the default instance handler.
    case kUiEvtFrameQueueShow.code:
    case kEventRegisteredOnly.code:
        return 0;
    default:
        return UiCtlInstance<CMissionStatusFrame>(m, w, l);
    }
}

// The window draws nothing of its own, only its lines and its chart: a
// driver reading the frame tree tells it from the panels that show.
static const bool s_missionStatusDescribed =
    FrDumpDescribe(GmMissionStatusProc, "GmMissionStatus", false, nullptr);
