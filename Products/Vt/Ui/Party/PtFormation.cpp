/*
 * Builds the party window's outpost and town content and keeps it current through party-client and
 * character-client broadcasts registered at creation. Each child exists only when the services or
 * party rules allow it. A press on the main button runs PressMain, which may ask for confirmation
 * before Act sends one of several requests chosen by outpost kind. The kBusy and kRequestOut flags
 * then hold the button disabled until later events or codes clear them. OnSizeChanged docks
 * children from the edges inward, Measure stacks them to report a height, and PtFormationProc plus
 * PtFormationGetState expose the flags to other code.
 */
#include "CtlButton.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "FrText.h"
#include "Log.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include "UiGroup.h"

// The party window's content in outposts and towns: the mission or battle
// button, the invite panel with the own roster, the member and leave
// buttons, the join panel and the mode panel. A request it sends keeps the
// main button disabled until the party client answers.

namespace {

// kBusy is set by the start-only formation request, the formation event and kPtFormBusy.
// kRequestOut marks a request waiting for the party client. Either flag disables the main button.
constexpr uint32_t kBusy = 1, kRequestOut = 2;
// Highest map number the game view's choice may carry, as checked in kPtFormEnterMission.
constexpr uint32_t kMapNoMission = 876;
// Bits tested in mapFlags() and in a map row's flags by MainText, PressMain and Act.
constexpr uint32_t kFlagAskFirst = 0x100, kFlagNoForming = 0x80000, kFlagStartOnly = 0x100000,
                   kFlagAltMission = 0x40000;
// Text ids encoded for the main button label and the dialogs.
constexpr uint32_t kStartText = 1214, kBattleText4 = 61767, kBattleText15 = 61768, kMissionText = 31437,
                   kMissionAltText = 31436, kChallengeText = 36701, kWarnText = 1223, kYesText = 25, kNoText = 26;
// Guide-result subResult for which no dialog is shown.
constexpr uint32_t kNoAnswerCode = 8;
// Answers to kPtFormGetState.
constexpr uint32_t kStateForming = 2, kStateNoForming = 3, kStateJoining = 4;

class CPartyFormation : public UiClassWindow {
public:
    // A tournament line accepted while not entering. It is held until kPyCliEventEntering sends it
    // and sets it back to zero.
    uint32_t battleKey = 0;
    uint32_t flags = 0;
    const MissionChoiceRecord* offer = nullptr;  // the offer waiting for the game view's answer

    HFrame Child(int32_t id) const { return FrGetChild(frame, id); }

    // The main and search buttons depend on the outpost. The invite, member, leave, join and
    // separator children exist only when party forming is allowed, so any later Child lookup may
    // be null. The Refresh calls set the initial state before any broadcast is registered.
    void OnCreate(const uintptr_t*) override {
        const PtServices* s = PtGetServices();
        if (PtHasMissionButton()) {
            FrCreate(frame, 0x20300, kPtFormMain, UiCtlButtonProc, 0, nullptr);
        }
        if (s->searchOffered())
            FrCreate(frame, 0x300, kPtFormSearch, PtActionButtonProc, 3, nullptr);
        if (PtIsPartyFormingAllowed()) {
            HFrame invite = FrCreate(frame, 0x300, kPtFormInvite, PtInvitePanelProc, 0, nullptr);
            FrAddHandler(invite, UiFrameBorderProc, 0);
            FrCreate(frame, 0x300, kPtFormMember, PtActionButtonProc, 0, nullptr);
            FrCreate(frame, 0x300, kPtFormLeave, PtActionButtonProc, 1, nullptr);
            HFrame join = FrCreate(frame, 0x300, kPtFormJoin, PtJoinPanelProc, 0, nullptr);
            FrAddHandler(join, UiFrameBorderProc, 0);
            FrShow(join, 0);
            FrShow(FrCreate(frame, 0x2300, kPtFormSeparator, UiSeparatorProc, 0, nullptr), 0);
            // Invitations that came before the panel: the join roster
            // counted them while the panel was still being made.
            PtRosterCounts counts;
            PtRosterGetCounts(CtlViewGetContent(FrGetChild(join, kPtJoinRoster)), &counts);
            ShowJoin(counts.total != 0);
        }
        RefreshMode();
        RefreshMain();
        RefreshSearch();
        for (uint32_t code : {uint32_t(kChCliEventPartyValue.code), uint32_t(kPyCliEventModeChanged.code), uint32_t(kPyCliEventEntering.code),
                              uint32_t(kPyCliEventResult.code), uint32_t(kPyCliEventLeader.code), uint32_t(kPyCliEventLock.code),
                              uint32_t(kPyCliEventFormation.code), uint32_t(kPyCliEventGuideResult.code), uint32_t(kGmMissionEventAccept.code)})
            FrRegisterBroadcast(frame, code);
    }

    // Marks the size stale and requests a new layout. Called whenever a child is shown, hidden,
    // created or destroyed.
    void Resize() {
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }

    // ---- main button ----

    uint32_t MainText() const {
        // Checks in order: start-only maps, then battle outposts by map type 4 or 15, then type 9,
        // then the ordinary mission label chosen by kFlagAltMission.
        const PtServices* s = PtGetServices();
        const uint32_t mapFlags = s->mapFlags(), type = s->mapType();
        if (mapFlags & kFlagStartOnly)
            return kStartText;
        if (PtIsBattleOutpost()) {
            ASSERT(type == 4 || type == 15);  // a battle outpost has one of the two
            return type == 4 ? kBattleText4 : kBattleText15;
        }
        if (type == 9)
            return kChallengeText;
        return mapFlags & kFlagAltMission ? kMissionAltText : kMissionText;
    }

    // The button is shown only to the leader of an unlocked party, and Resize runs only when its
    // visibility flips. The enabled state follows the flags even while the button is hidden; the
    // label is set only when shown.
    void RefreshMain() {
        HFrame main = Child(kPtFormMain);
        if (!main)
            return;
        const bool shown = PyCliIsLeader() && !PyCliIsPartyLocked();
        if ((FrIsShown(main) != 0) != shown) {
            FrShow(main, shown ? 1 : 0);
            Resize();
        }
        FrEnable(main, (flags & (kBusy | kRequestOut)) == 0);
        if (shown)
            FrSend(main, kCtlBtnSetEncoded, TextEncodeString(MainText()));
    }

    // Acts at once unless the row's flags ask first, do not forbid forming, and the party is
    // smaller than warnBelow. In that case the warning dialog shows the map name, maxSize and the
    // current size. Example: with warnBelow 4, a party of 2 sees the dialog and a party of 4 acts
    // at once.
    void PressMain() {
        const PtServices* s = PtGetServices();
        PtMapRow row = {};
        s->mapRow(s->mapId(), &row);
        const uint32_t n = PtGetPartySize(0);
        if (!(row.flags & kFlagAskFirst) || (row.flags & kFlagNoForming) || n >= row.warnBelow) {
            Act(1);
            return;
        }
        Ask(kPtFormWarnDialog, TextEncodeStringArgs(kWarnText, 10, TextEncodeString(row.nameText), 1, row.maxSize, 2,
                                                    n, 0));
    }

    // Option 1 comes from a direct press or the warning dialog's yes, and 0 from the error
    // dialog's yes; only the plain mission path passes it on. The start-only formation request
    // without party state sets kBusy; every other branch sets kRequestOut. RefreshMain then
    // disables the button.
    void Act(uint32_t option) {
        const PtServices* s = PtGetServices();
        if (PtIsBattleOutpost()) {
            flags |= kRequestOut;
            if (PyCliIsEntering())
                PyCliRequestA0();
            else
                PyCliRequest9F();
        } else if (s->mapFlags() & kFlagStartOnly) {
            if (PyCliHasPartyState()) {
                flags |= kRequestOut;
                PyCliRequestAA();
            } else {
                flags |= kBusy;
                PyCliRequestFormation();
            }
        } else {
            flags |= kRequestOut;
            if (PyCliHasPartyState())
                PyCliRequestAA();
            else
                PyCliRequestAC(option);
        }
        RefreshMain();
    }

    // A dialog with the same id replaces an earlier one, so at most one exists per id. The text
    // pointer goes in as creation data. Caption 6 gets the yes text and caption 4 the no text;
    // OnChildNotify acts only on button 6.
    void Ask(int32_t id, const uint16_t* text) {
        if (HFrame old = Child(id))
            FrDestroy(old);
        HFrame box = FrCreate(frame, 0x94000, id, UiCtlMsgBoxProc, uintptr_t(text), nullptr);
        FrAddHandler(box, UiCtlDialogProc, 0);
        FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kYesText));
        FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kNoText));
    }

    // ---- other children ----

    void RefreshMode() {
        // Creates or destroys the mode panel to match modeAvailable(). A panel that exists is
        // enabled only for the leader of an unlocked party and is told to refresh. Resize runs
        // even when nothing changed.
        const bool wanted = PtGetServices()->modeAvailable() != 0;
        HFrame mode = Child(kPtFormMode);
        if (wanted && !mode)
            mode = FrCreate(frame, 0x300, kPtFormMode, PtModePanelProc, 0, nullptr);
        else if (!wanted && mode)
            FrDestroy(mode), mode = 0;
        if (mode) {
            FrEnable(mode, PyCliIsLeader() && !PyCliIsPartyLocked());
            FrSend(mode, kPtModeRefresh);
        }
        Resize();
    }

    void RefreshSearch() {
        // Search is hidden while the party is locked.
        if (HFrame search = Child(kPtFormSearch))
            FrShow(search, PyCliIsPartyLocked() ? 0 : 1);
    }

    // Does nothing without a join panel or when it is already in the wanted state. Otherwise the
    // separator follows the join panel, and the parent receives the two measured heights added
    // together, whether showing or hiding.
    void ShowJoin(bool shown) {
        HFrame join = Child(kPtFormJoin);
        if (!join || (FrIsShown(join) != 0) == shown)
            return;
        FrShow(join, shown ? 1 : 0);
        FrShow(Child(kPtFormSeparator), shown ? 1 : 0);
        Resize();
        Vec2 a = {0, 0}, b = {0, 0};
        FrMeasure(&a, join, {0, 0});
        FrMeasure(&b, Child(kPtFormSeparator), {0, 0});
        float height = a.y + b.y;
        FrNotify(frame, kPtFormNotifyJoinHeight, &height);
    }

    // Size changes from the member and leave buttons and the invite panel are passed up as
    // kPtFormNotifyResized. An invite selection is forwarded to the member button as
    // kPtActionSelection. A yes on a dialog runs Act with 0 for the error dialog and 1 for the
    // warning dialog.
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kPtFormMain:
            if (n->code == kCtlBtnNotifyClicked.code)
                PressMain();
            return;
        case kPtFormMember:
        case kPtFormLeave:
            if (n->code == kPtActionNotifyShown.code)
                FrNotify(frame, kPtFormNotifyResized);
            return;
        case kPtFormInvite:
            if (n->code == kPtInviteNotifySelection.code) {
                if (const PtRosterSelection* s = FrWParam(kPtInviteNotifySelection, n))
                    FrSend(Child(kPtFormMember), kPtActionSelection, s);
            } else if (n->code == kPtInviteNotifyResized.code)
                FrNotify(frame, kPtFormNotifyResized);
            return;
        case kPtFormJoin:
            if (n->code == kPtJoinNotifyCount.code)
                ShowJoin(FrWParam(kPtJoinNotifyCount, n) != 0);
            return;
        case kPtFormErrorDialog:
        case kPtFormWarnDialog:
            if (n->code == kDlgMsgNotifyButton6.code)
                Act(n->childId == kPtFormErrorDialog ? 0 : 1);
            return;
        default: return;
        }
    }

    // ---- layout ----

    float Half() const {
        // Spacing unit: half the frame's font height.
        return FrGetFontHeight(frame) / 2;
    }

    // Docks from the outside in. The mode panel goes at the top after a half-line gap, the join
    // panel and separator at the bottom with gaps, then search, main, leave and member in that
    // order. The invite panel takes what remains. Children that are hidden or absent take no
    // space.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        const float half = Half();
        HFrame mode = Child(kPtFormMode);
        if (mode && FrIsShown(mode)) {
            FrRectInset(kFrDockTop, &rect, half);
            FrDock(mode, 276, &rect, nullptr);
        }
        HFrame join = Child(kPtFormJoin);
        if (join && FrIsShown(join)) {
            FrRectInset(kFrDockBottom, &rect, half);
            FrDock(join, 261, &rect, nullptr);
            FrRectInset(kFrDockBottom, &rect, half);
            FrDock(Child(kPtFormSeparator), 289, &rect, nullptr);
        }
        for (int32_t id : {kPtFormSearch, kPtFormMain, kPtFormLeave, kPtFormMember}) {
            HFrame child = Child(id);
            if (child && FrIsShown(child))
                FrDock(child, 259, &rect, nullptr);
        }
        HFrame invite = Child(kPtFormInvite);
        if (invite && FrIsShown(invite))
            FrDock(invite, 96, &rect, nullptr);
    }

    // Stacks heights top down in its own order: main, invite, search, member, leave, mode,
    // separator, join. Each button and the mode panel are held by limit to a width of at least
    // 120. Only total.y is used; the width reported is always the available width.
    void Measure(const FrMeasureRecord* r) {
        FrRect rect = {0, 0, r->availableWidth, r->availableHeight};
        Vec2 total = {0, 0};
        const float half = Half();
        FrDockSize limit = {kFrDockWidthAtLeast, 120.0f, 0, 0, 0, 0, 0};
        auto shown = [&](int32_t id) {
            HFrame child = Child(id);
            return child && FrIsShown(child) ? child : HFrame(0);
        };
        if (HFrame main = shown(kPtFormMain)) {
            FrRectInsetAccumulate(kFrDockTop, &rect, half, &total);
            FrDockMeasure(main, 274, &rect, &total, &limit);
        }
        if (HFrame invite = shown(kPtFormInvite))
            FrDockMeasure(invite, 276, &rect, &total, nullptr);
        for (int32_t id : {kPtFormSearch, kPtFormMember, kPtFormLeave})
            if (HFrame child = shown(id))
                FrDockMeasure(child, 274, &rect, &total, &limit);
        if (HFrame mode = shown(kPtFormMode)) {
            FrRectInsetAccumulate(kFrDockTop, &rect, half, &total);
            FrDockMeasure(mode, 280, &rect, &total, &limit);
        }
        if (HFrame join = shown(kPtFormJoin)) {
            FrRectInsetAccumulate(kFrDockTop, &rect, half, &total);
            FrDockMeasure(Child(kPtFormSeparator), 304, &rect, &total, nullptr);
            FrRectInsetAccumulate(kFrDockTop, &rect, half, &total);
            FrDockMeasure(join, 276, &rect, &total, nullptr);
        }
        *r->size = {r->availableWidth, total.y};
    }

    // ---- codes and events ----

    uintptr_t OnCode(uint32_t code, uintptr_t w) {
        switch (code) {
        // No forming when forming is not allowed; joining while the join panel shows; forming
        // otherwise.
        case kPtFormGetState.code: {
            if (!PtIsPartyFormingAllowed())
                return kStateNoForming;
            HFrame join = Child(kPtFormJoin);
            return join && FrIsShown(join) ? kStateJoining : kStateForming;
        }
        // Invite panel height truncated to an integer, or 0 without a panel.
        case kPtFormInviteHeight.code: {
            Vec2 size = {0, 0};
            if (HFrame invite = Child(kPtFormInvite))
                FrMeasure(&size, invite, {0, 0});
            return uintptr_t(size.y);
        }
        // The game view's map choice clears kBusy and sets kRequestOut while PyCliRequestAD is
        // out.
        case kPtFormEnterMission.code: {
            const MissionChoiceResult* choice = FrWParam(kPtFormEnterMission, w);
            ASSERT(choice && choice->map <= kMapNoMission);  // the game view's choice of map
            flags = (flags & ~kBusy) | kRequestOut;
            PyCliRequestAD(choice->map, choice->option, 0);
            RefreshMain();
            return 0;
        }
        case kPtFormBusy.code:
            // A nonzero wparam sets kBusy and zero clears it; kRequestOut stays as it was.
            flags = FrWParam(kPtFormBusy, w) ? flags | kBusy : flags & ~kBusy;
            RefreshMain();
            return 0;
        case kChCliEventPartyValue.code:
        case kPyCliEventModeChanged.code: RefreshMode(); return 0;
        // A held battleKey is cleared before use, so it is sent at most once, and it takes
        // precedence over the entering value. Without one, an entering value of 1 opens the battle
        // window.
        case kPyCliEventEntering.code: {
            const uint32_t key = battleKey;
            battleKey = 0;
            const uint32_t* entering = FrWParam(kPyCliEventEntering, w);
            if (key)
                PyCliRequestABForTournament(key);
            else if (entering && *entering == 1)
                FrBroadcast(kPtEvtBattleWindow, 1);
            return 0;
        }
        // Result and lock events clear only kRequestOut; kBusy changes only through kPtFormBusy,
        // kPtFormEnterMission and the formation event.
        case kPyCliEventResult.code:
            flags &= ~kRequestOut;
            RefreshMain();
            return 0;
        case kPyCliEventLeader.code:
            RefreshMain();
            RefreshMode();
            return 0;
        case kPyCliEventLock.code:
            flags &= ~kRequestOut;
            RefreshMain();
            RefreshSearch();
            return 0;
        case kPyCliEventFormation.code: {
            // Replacing all flags with kBusy also drops kRequestOut.
            flags = kBusy;
            RefreshMain();
            // The game view and its selection window read the offer through
            // a pointer to a pointer to it: the pointer is kept here.
            const PyCliFormationEvent* offered = FrWParam(kPyCliEventFormation, w);
            offer = offered ? offered->lists : nullptr;
            FrNotify(frame, kPtFormNotifyConfirm, &offer);
            return 0;
        }
        case kPyCliEventGuideResult.code: {
            // kRequestOut is cleared whatever the answer. Only the leader sees a dialog, never for
            // kNoAnswerCode and never for a missing or empty text.
            flags &= ~kRequestOut;
            RefreshMain();
            const PyCliGuideResultEvent* answer = FrWParam(kPyCliEventGuideResult, w);
            if (!answer || !PyCliIsLeader() || answer->subResult == kNoAnswerCode)
                return 0;
            const uint16_t* text = answer->text;
            // The text is the party client's record of the server's answer.
            if (!text || !text[0]) {
                LogPrintfA(2, "PtFormationProc(): mission answer %u without a text; no dialog", answer->subResult);
                return 0;
            }
            Ask(kPtFormErrorDialog, text);
            return 0;
        }
        // While entering, the line is sent at once. Otherwise it is held in battleKey and the main
        // button is clicked in code, so the normal PressMain path runs. The key is then sent when
        // the entering event arrives. Without a main button, the key just waits for that event.
        case kGmMissionEventAccept.code: {
            const uint32_t* line = FrWParam(kGmMissionEventAccept, w);
            if (!line)
                return 0;
            if (PyCliIsEntering()) {
                PyCliRequestABForTournament(*line);
                FrBroadcast(kPtEvtBattleWindow);
            } else {
                battleKey = *line;
                if (HFrame main = Child(kPtFormMain))
                    FrSend(main, kCtlBtnClick);
            }
            return 0;
        }
        default: return 0;
        }
    }
};

}  // namespace

// As with the entries, Measure runs after the default handling and that result is returned. The
// flag query is answered before the userData test.
uintptr_t PtFormationProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        const uintptr_t result = UiCtlInstance<CPartyFormation>(m, w, l);
        UiCtlInstanceGetObject<CPartyFormation>(m)->Measure(FrWParam(kFrCodeMeasure, w));
        return result;
    }
    if (m->code == kPtFormationGetFlags.code) {
        const auto* f = UiCtlInstanceGetObject<CPartyFormation>(m);
        PtFormationState* out = FrWParam(kPtFormationGetFlags, w);
        ASSERT(out);
        *out = {f->battleKey, f->flags};
        return 0;
    }
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        const uintptr_t answer = UiCtlInstanceGetObject<CPartyFormation>(m)->OnCode(m->code, w);
        // Codes below 0x10000000 return the class's answer. Higher codes go on to FrDefProc after
        // the class has seen them, and the class's answer is dropped.
        if (m->code < 0x10000000)
            return answer;
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<CPartyFormation>(m, w, l);
}

// Returns false and leaves out untouched for a null frame or one without PtFormationProc;
// otherwise it fills out with battleKey and flags.
bool PtFormationGetState(HFrame formation, PtFormationState* out) {
    ASSERT(out);
    if (!formation || !FrHasHandler(formation, PtFormationProc))
        return false;
    FrSend(formation, kPtFormationGetFlags, out);
    return true;
}
