/*
 * The card shows the selected observed match. OnCreate builds the team lines, the versus text, two
 * tabards, the map name, the time line and the map picture, all hidden until Show gets a match id.
 * Show looks the match up and fills the teams according to its team mode, sets the map name and
 * picture, and starts a 30-second timer. OnTimer then adds whole minutes to the played time.
 * Layout, measuring and every update pass through Live, so children that are missing or being
 * destroyed are skipped.
 */
#include "ObGameSelect.h"
#include "ObLocal.h"
#include "ConstColor.h"
#include "ConstMission.h"
#include "ConstTime.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrForm.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "Log.h"
#include "TextApi.h"
#include "Time.h"
#include "UiCtlInstance.h"
#include "UiCtlSmall.h"
#include "UiTabard.h"
#include <algorithm>

// The card of the selected match: the two teams with their tabards, the
// map and how long the match has been played, kept current by a timer.

namespace {

constexpr uint32_t kTextVersus = 833, kTextNoTeam = 834, kTextPlayed = 829;
constexpr uint32_t kColourPlain = 0xFFF0F0F0;
constexpr uint32_t kNoTeamColour = 7;
constexpr float kTimerSeconds = 30.0f;
constexpr float kTabardSide = 48;

// OnCreate names the team lines through kChildren[id], so kObCardTeam1 and kObCardTeam2 must equal
// their positions in this table. ShowAll walks every row.
constexpr struct {
    int32_t id;
    const wchar_t* name;
} kChildren[] = {{kObCardTeam1, L"TxtTeam1"},       {kObCardTeam2, L"TxtTeam2"},    {kObCardVersus, L"TxtVersus"},
                 {kObCardTabard1, L"TabardTeam1"},  {kObCardTabard2, L"TabardTeam2"}, {kObCardMission, L"TxtMission"},
                 {kObCardTime, L"TxtTime"},         {kObCardImage, L"ImgMission"}};

// Returns 0 both for a missing child and for one already being destroyed.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

class CObGameCard : public UiClassWindow {
public:
    // minutes is the played time shown. start is the TimeGetMs value from which minutes not yet
    // counted are measured.
    uint32_t minutes = 0;
    uint32_t start = 0;

    void OnCreate(const uintptr_t*) override {
        for (int32_t id : {kObCardTeam1, kObCardTeam2}) {
            HFrame team = FrCreate(frame, 0xA0000, id, CtlTextProc, 0, kChildren[id].name);
            FrSetFont(team, 8);
        }
        HFrame versus = FrCreate(frame, 0xA4000, kObCardVersus, CtlTextProc, uintptr_t(TextEncodeString(kTextVersus)),
                                 L"TxtVersus");
        FrSend(versus, kCtlTextSetEffects, 64);
        FrSetPriority(FrCreate(frame, 0, kObCardTabard1, UiTabardProc, 0, L"TabardTeam1"), -2);
        FrSetPriority(FrCreate(frame, 0, kObCardTabard2, UiTabardProc, 0, L"TabardTeam2"), -1);
        FrSetFont(FrCreate(frame, 0xA0000, kObCardMission, CtlTextProc, 0, L"TxtMission"), 7);
        FrCreate(frame, 0xA0000, kObCardTime, CtlTextProc, 0, L"TxtTime");
        const uint32_t noMap = kConstMissionCount;
        FrCreate(frame, 0, kObCardImage, UiMissionImageProc, uintptr_t(&noMap), L"ImgMission");
        ShowAll(false);
        FrSetLayoutName(frame, L"ObGameCard");
    }

    // Only timer 0 is handled. If 150000 ms have passed, whole is 2: minutes grows by 2 and start
    // moves to now. Less than a minute changes nothing. The unsigned subtraction stays correct
    // across a wrap of the millisecond counter, and the timer is armed again on every tick.
    void OnTimer(const FrTimerMsg* timer) override {
        if (!timer || timer->id != 0)
            return;
        const uint32_t now = TimeGetMs();
        const uint32_t whole = (now - start) / 60000;
        if (whole) {
            minutes += whole;
            start = now;
            SetTime();
        }
        FrTimerSet(frame, 0, kTimerSeconds);
    }

    // The tabards at the sides, the team lines between them, the map and
    // the time below.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        for (int32_t id : {kObCardTabard1, kObCardTabard2}) {
            if (HFrame tabard = Live(frame, id)) {
                // Each 48 by 48 tabard cuts its width off rect, so the lines below get only the
                // width between the two.
                FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, kTabardSide, kTabardSide, 0, 0, 0, 0};
                FrDock(tabard, (id == kObCardTabard1 ? kFrDockLeft : kFrDockRight) | kFrDockTop | kFrDockCutWidth,
                       &rect, &size);
            }
        }
        for (int32_t id : {kObCardTeam1, kObCardVersus, kObCardTeam2, kObCardMission, kObCardTime})
            if (HFrame line = Live(frame, id))
                FrDock(line, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        // The map's picture takes what the lines leave.
        if (HFrame image = Live(frame, kObCardImage))
            FrDock(image, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    // Lines are measured at the available width minus both tabards, never below 0, so 300 gives
    // 204. The height is the sum of the lines but at least one tabard side, and the picture adds
    // nothing.
    void OnMeasure(const FrMeasureRecord* m) override {
        float height = 0;
        const float width = std::max(m->availableWidth - 2 * kTabardSide, 0.0f);
        for (int32_t id : {kObCardTeam1, kObCardVersus, kObCardTeam2, kObCardMission, kObCardTime})
            if (HFrame line = Live(frame, id)) {
                Vec2 size = {0, 0};
                FrMeasure(&size, line, {width, 0});
                height += size.y;
            }
        *m->size = {m->availableWidth, std::max(height, kTabardSide)};
    }

    void Show(uint32_t match) {
        // Match 0 clears the card without logging, while a non-zero id that is no longer found is
        // logged. The timer is killed before it is set, so showing another match restarts the
        // count.
        const MsCliObservedMatch* record = match ? MsCliFindObservedMatch(match) : nullptr;
        if (match && !record)
            LogPrintfA(2, "ObGameCardProc(): match %u is not offered any more; no card", match);
        if (!record) {
            ShowAll(false);
            FrTimerKill(frame, 0);
            return;
        }
        ShowAll(true);
        minutes = ObMatchMinutes(*record);
        start = TimeGetMs();
        SetTime();
        FrTimerKill(frame, 0);
        FrTimerSet(frame, 0, kTimerSeconds);
        const uint32_t mode = ObMatchTeamMode(*record);
        // Mode 2 fills both teams, and mode 1 fills the first and shows the no-team placeholder
        // for the second. Any other mode leaves the team lines as they were.
        if (mode == 2) {
            Team(kObCardTeam1, kObCardTabard1, &record->teams[0]);
            Team(kObCardTeam2, kObCardTabard2, &record->teams[1]);
        } else if (mode == 1) {
            Team(kObCardTeam1, kObCardTabard1, &record->teams[0]);
            Team(kObCardTeam2, kObCardTabard2, nullptr);
        }
        const uint32_t map = ObMatchMap(*record);
        if (HFrame line = Live(frame, kObCardMission))
            CtlTextSetText(line, map < ConstMissionTable().Count() ? TextEncodeString(ConstMissionGet(map)->nameId)
                                                                   : TextEncodeString(3));
        // The picture refuses a map the table does not hold itself.
        if (HFrame image = Live(frame, kObCardImage))
            FrSend(image, kUiMissionImageSetMap, map);
    }

private:
    void ShowAll(bool shown) {
        for (const auto& c : kChildren)
            if (HFrame child = Live(frame, c.id))
                FrShow(child, shown ? 1 : 0);
    }

    void SetTime() {
        if (HFrame line = Live(frame, kObCardTime))
            CtlTextSetText(line, TextEncodeStringArgs(kTextPlayed, 10, ConstTimeFormat(minutes * 60), 0));
    }

    // A null team gets the plain colour, the no-team text and design word 7 with no design. A
    // team's own name is used only when it is non-empty and valid. A non-zero team colour sets
    // both the line's secondary colour and the design word.
    void Team(int32_t lineId, int32_t tabardId, const MsCliObservedTeam* team) {
        uint32_t colour = kColourPlain;
        const uint16_t* name = TextEncodeString(kTextNoTeam);
        UiTabardDesign design = {kNoTeamColour, nullptr};
        if (team) {
            const auto* teamName = reinterpret_cast<const uint16_t*>(team->name);
            if (teamName && teamName[0] && TextIsValid(teamName))
                name = teamName;
            if (ObTeamColour(*team))
                ConstColorTeamSecondary(&colour, ObTeamColour(*team));
            design.designWord = ObTeamColour(*team) ? ObTeamColour(*team) : kNoTeamColour;
            if (ObTeamHasTabard(*team))
                design.design = ObTeamTabard(*team);
        }
        if (HFrame line = Live(frame, lineId)) {
            FrSend(line, kCtlTextSetColour, &colour);
            CtlTextSetText(line, name);
        }
        if (HFrame tabard = Live(frame, tabardId))
            FrSend(tabard, kUiTabardSetDesign, &design);
    }
};

}  // namespace

// kObCardShow is handled before the control-code cutoff, because it is itself a control code that
// would otherwise be swallowed.
uintptr_t ObGameCardProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kObCardShow.code) {
        UiCtlInstanceGetObject<CObGameCard>(m)->Show(FrWParam(kObCardShow, w));
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CObGameCard>(m, w, l);
}
