/*
 * Runs the party window and the redirect dialog through frame messages. At creation the window
 * takes the dialog handler and exactly one content child, found again later only by its child id:
 * the observer panel, the roster inside a scroll view, or the formation panel. Child notices and
 * party events lead into Tint, RefreshCaption and PtFrameResize. PtFrameResize reads the content's
 * measured height and the height of its invite part to set the window's default size and current
 * size. The redirect dialog sets its text and button from whether the local player leads, and
 * refreshes on every leader broadcast.
 */
#include "ConstColor.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "Log.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "Random.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include <algorithm>
#include <cmath>

// The party window: a frame with no record of its own. Its content is
// chosen once, at creation, from the map: the own roster in an instance,
// the observer panel when the map was entered to observe, else the
// formation panel. Its caption and tint follow the party; its size follows
// the content.

namespace {

// Dialog looks passed to UiCtlDialogProc in Create: kLookInstance for any non-zero map kind,
// kLookFixed for kind 0 without party forming, kLookForming otherwise.
constexpr uint32_t kLookInstance = 0x5B, kLookForming = 0x58, kLookFixed = 0x40;
constexpr uint32_t kContentStyle = 0x380, kRosterViewStyle = 0x20380;
constexpr uint32_t kCaptionNone = 1207, kCaptionSize = 52068;
constexpr uint32_t kPartyWindowKey = 191;
// The fixed window is 150 by 50. The resizable window is never narrower than 200. Its height is
// the content's height minus its invite part plus 100, or 50 when there is no formation or
// observer content.
constexpr float kFixedWidth = 150, kFixedHeight = 50, kLeastWidth = 200, kBaseHeight = 50, kExtraHeight = 100;
// Replaces the top byte of a team colour, so 0xFF336699 becomes 0xBE336699.
constexpr uint32_t kTintAlpha = 0xBE000000u;

// Returns the first child found in the order roster, formation, observer, or 0. Create makes only
// one of them, and the measure handler asserts that one exists.
HFrame Content(HFrame window) {
    for (int32_t id : {kPtFrameRoster, kPtFrameFormation, kPtFrameObserver})
        if (HFrame child = FrGetChild(window, id))
            return child;
    return 0;
}

// True only for formation content on a map without party forming. PtFrameResize then keeps the
// size that Create set.
bool Fixed(HFrame window) { return FrGetChild(window, kPtFrameFormation) && !PtIsPartyFormingAllowed(); }

// Party 0, or a party whose team is 0, sends colour 0. Otherwise the team's primary colour keeps
// its low 24 bits and gets kTintAlpha on top.
void Tint(HFrame window, uint32_t party) {
    uint32_t colour = 0;
    if (party) {
        if (const uint32_t team = PtGetServices()->agentTeam(party)) {
            ConstColorTeamPrimary(&colour, team);
            colour = (colour & 0x00FFFFFF) | kTintAlpha;
        }
    }
    // Only the dialog handler that Create adds first takes kUiDlgSetColour, so Tint must not run
    // before that FrAddHandler.
    ASSERT(FrHasHandler(window, UiCtlDialogProc));
    FrSend(window, kUiDlgSetColour, colour);
}

void RefreshCaption(HFrame window) {
    const PtServices* s = PtGetServices();
    const uint16_t* caption = nullptr;
    // The observer keeps the observed party id in its user data, which OnChild sets. An id of 0
    // falls through to the kCaptionNone text.
    if (HFrame observer = FrGetChild(window, kPtFrameObserver)) {
        if (const uint32_t party = uint32_t(FrGetUserData(observer)))
            caption = PtGetInstancePartyName(party);
    } else if (PtIsPartyFormingAllowed() && FrGetChild(window, kPtFrameFormation)) {
        // Arguments go as index/value pairs closed by 0: index 1 is the current party size and
        // index 2 is the map's limit.
        caption = TextEncodeStringArgs(kCaptionSize, 1, PtGetPartySize(0), 2, PtGetMapPartySizeLimit(), 0);
    }
    FrSetCaption(window, caption ? caption : TextEncodeString(kCaptionNone));
    // Only on maps of kind 1 does the caption also show the key bound to kPartyWindowKey, and only
    // when one is bound.
    if (s->missionMap() == 1) {
        if (const uint16_t* key = s->keyName(kPartyWindowKey))
            FrSetCaptionShortcut(window, key);
    }
}

// The own party's tint in an instance. Which party is the own one comes
// from the server's party messages: without one the window shows untinted.
void TintOwn(HFrame window) {
    const uint32_t own = PyCliGetOwnPartyId();
    if (!own)
        LogPrintfA(2, "PtFrameProc(): no own party in the instance; the window stays untinted");
    Tint(window, own);
}

void Create(HFrame window) {
    const PtServices* s = PtGetServices();
    const uint32_t kind = s->missionMap();
    // Only a kind-0 map without party forming gets the fixed size below. Every other window is
    // sized by PtFrameResize.
    const bool fixed = kind == 0 && !PtIsPartyFormingAllowed();
    // The handler goes on before any child is made or tinted, because Tint and the caption calls
    // below talk to it.
    FrAddHandler(window, UiCtlDialogProc, kind != 0 ? kLookInstance : fixed ? kLookFixed : kLookForming);
    if (s->observerEntry()) {
        FrCreate(window, kContentStyle, kPtFrameObserver, PtObserveProc, 0, nullptr);
    } else if (kind == 1) {
        const CtlViewChild roster = {0, PtRosterProc, 0};
        FrCreate(window, kRosterViewStyle, kPtFrameRoster, UiCtlScrollViewProc, uintptr_t(&roster), nullptr);
    } else {
        FrCreate(window, kContentStyle, kPtFrameFormation, PtFormationProc, 0, nullptr);
    }
    // Observer content tints from its stored party and roster content from the own party.
    // Formation content gets no Tint here.
    if (HFrame observer = FrGetChild(window, kPtFrameObserver))
        Tint(window, uint32_t(FrGetUserData(observer)));
    else if (kind == 1)
        TintOwn(window);
    RefreshCaption(window);
    // The random-tint broadcast is answered in PtFrameProc. Party events reach that procedure's
    // fallthrough after the switch.
    FrRegisterBroadcast(window, kPtEvtRandomTint.code);
    PtRegisterPartyEvents(window);
    if (fixed) {
        // The default size is also the least the layout gives the window,
        // so a narrower content still gets the fixed width.
        FrSetDefaultSize(window, {kFixedWidth, kFixedHeight});
        Vec2 size = {0, 0};
        // Measures the window at width 150 with no height limit, then applies the result.
        FrMeasure(&size, window, {kFixedWidth, 0});
        FrSetSize(window, size);
    }
}

void OnChild(HFrame window, const FrNotifyRecord* n) {
    switch (n->childId) {
    case kPtFrameRoster:
        // A view resize leads to PtFrameResize only when the roster, asked with
        // kPtRosterTakeChanged, answers non-zero.
        if (n->code == kCtlViewNotifyResized.code &&
            FrSend(CtlViewGetContent(n->frame), kPtRosterTakeChanged))
            PtFrameResize(window);
        return;
    case kPtFrameFormation:
        if (n->code == kPtFormNotifyConfirm.code)
            FrNotify(window, kPtFrameNotifyConfirm, FrWParam(kPtFormNotifyConfirm, n));
        else if (n->code == kPtFormNotifyJoinHeight.code || n->code == kPtFormNotifyResized.code)
            PtFrameResize(window);
        return;
    case kPtFrameObserver:
        if (n->code == kPtObserveNotifyParty.code) {
            const uint32_t party = FrWParam(kPtObserveNotifyParty, n);
            // The party is stored before RefreshCaption, because the caption reads it back from
            // the observer's user data.
            FrSetUserData(n->frame, party);
            Tint(window, party);
            RefreshCaption(window);
        } else if (n->code == kPtObserveNotifyMenu.code) {
            FrNotify(window, kPtFrameNotifyObserve, FrWParam(kPtObserveNotifyMenu, n));
        } else if (n->code == kPtObserveNotifyResized.code) {
            PtFrameResize(window);
        }
        return;
    default: return;
    }
}

}  // namespace

// Example: content measures 300 tall with a 120 invite part, so the height is 300 - 120 + 100 =
// 280 and the default size is 200 by 280. Laid out at width 250 and measured 240 by 260, the
// window becomes max(200, 240) by max(280, 260), which is 240 by 280.
void PtFrameResize(HFrame window) {
    // The fixed window of a map without party forming keeps its size.
    if (Fixed(window))
        return;
    float height = kBaseHeight;
    HFrame formation = FrGetChild(window, kPtFrameFormation), observer = FrGetChild(window, kPtFrameObserver);
    if (HFrame content = formation ? formation : observer) {
        const float invite =
            float(formation ? FrSend(content, kPtFormInviteHeight) : FrSend(content, kPtObserveRosterHeight));
        Vec2 size = {0, 0};
        FrMeasure(&size, content, {0, 0});
        height = size.y - invite + kExtraHeight;
    }
    // Rounds to whole units before the height becomes both the default and the lower bound below.
    height = std::round(height);
    FrSetDefaultSize(window, {kLeastWidth, height});
    Vec2 current = {0, 0};
    FrGetPlacementInfo(window, nullptr, &current, nullptr, nullptr);
    // Not laid out yet: its first layout gives it at least the default size.
    if (current.x == 0)
        return;
    Vec2 measured = {0, 0};
    // Measures at the window's current width with no height limit, so only the height follows the
    // content.
    FrMeasure(&measured, window, {current.x, 0});
    FrSetSize(window, {std::max(kLeastWidth, measured.x), std::max(height, measured.y)});
}

uintptr_t PtFrameProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeMayClose.code:
        // Forwards the may-close lParam in the window's own notification and always answers 0.
        FrNotify(m->frame, kPtFrameNotifyMayClose, {}, FrLParam(kFrCodeMayClose, l));
        return 0;
    case kFrCodeCreate.code:
        Create(m->frame);
        return 0;
    case kFrCodeChildNotify.code:
        OnChild(m->frame, FrWParam(kFrCodeChildNotify, w));
        return 0;
    case kFrCodeMeasure.code: {
        // Measuring is handed to the content child, which writes straight into the caller's size.
        HFrame content = Content(m->frame);
        ASSERT(content);
        const auto* r = FrWParam(kFrCodeMeasure, w);
        FrMeasure(r->size, content, {r->availableWidth, r->availableHeight});
        return 0;
    }
    // Answers the formation's own state, else 1 for observer content and 0 for roster content.
    case kPtFrameGetState.code:
        if (HFrame formation = FrGetChild(m->frame, kPtFrameFormation))
            return FrSend(formation, kPtFormGetState);
        return FrGetChild(m->frame, kPtFrameObserver) ? 1 : 0;
    // Requests for a content the window lacks are dropped and answered with 0.
    case kPtFrameEnterMission.code:
        if (HFrame formation = FrGetChild(m->frame, kPtFrameFormation))
            FrSend(formation, kPtFormEnterMission, FrWParam(kPtFrameEnterMission, w));
        return 0;
    case kPtFrameObserve.code:
        if (HFrame observer = FrGetChild(m->frame, kPtFrameObserver))
            FrSend(observer, kPtObserveChoose, FrWParam(kPtFrameObserve, w));
        return 0;
    case kPtFrameBusy.code:
        if (HFrame formation = FrGetChild(m->frame, kPtFrameFormation))
            FrSend(formation, kPtFormBusy, FrWParam(kPtFrameBusy, w));
        return 0;
    case kPtEvtRandomTint.code: {
        uint32_t colour = 0;
        // Uses the low three bits plus one, so a team index from 1 to 8. For example, 13 & 7 = 5
        // picks team 6.
        ConstColorTeamPrimary(&colour, (RandomU32() & 7) + 1);
        FrSend(m->frame, kUiDlgSetColour, (colour & 0x00FFFFFF) | kTintAlpha);
        return 0;
    }
    default:
        break;
    }
    // Only party events with a non-zero wParam count. The caption, which shows PtGetPartySize(0),
    // is refreshed only when the event names party 0, but the size is rechecked for any party.
    if (PtIsPartyEvent(m->code) && w) {
        if (PtEventParty(m->code, w) == 0)
            RefreshCaption(m->frame);
        PtFrameResize(m->frame);
    }
    return 0;
}

// ---- redirect dialog ----

namespace {

constexpr int32_t kRedirectButton = 0, kRedirectText = 1;
constexpr uint32_t kRedirectButtonText = 1226, kRedirectManagerText = 1224, kRedirectMemberText = 1225;

void RefreshRedirect(HFrame dialog) {
    // A leader gets the manager text and a visible button, any other player gets the member text
    // and no button. The dialog is shown on every refresh.
    const bool manager = PyCliIsLeader() != 0;
    HFrame button = FrGetChild(dialog, kRedirectButton);
    ASSERT(button);
    CtlTextSetText(FrGetChild(dialog, kRedirectText),
                   TextEncodeString(manager ? kRedirectManagerText : kRedirectMemberText));
    FrShow(button, manager ? 1 : 0);
    FrShow(dialog, 1);
}

}  // namespace

uintptr_t PtRedirectProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        HFrame button = FrCreate(m->frame, 0x220000, kRedirectButton, UiCtlButtonProc, 0, L"BtnRedirect");
        FrSend(button, kCtlBtnSetEncoded, TextEncodeString(kRedirectButtonText));
        // The text starts with the manager string, and RefreshRedirect replaces it right away when
        // the player is not the leader.
        FrCreate(m->frame, 0x24000, kRedirectText, CtlTextProc, uintptr_t(TextEncodeString(kRedirectManagerText)),
                 L"TxtRedirect");
        RefreshRedirect(m->frame);
        FrRegisterBroadcast(m->frame, kPyCliEventLeader.code);
        FrSetLayoutName(m->frame, L"PtRedirect");
        return 0;
    }
    case kPyCliEventLeader.code:
        RefreshRedirect(m->frame);
        return 0;
    case kFrCodeChildNotify.code: {
        const auto* n = FrWParam(kFrCodeChildNotify, w);
        // Only clicks on the redirect button, which only a leader sees, send PyCliRequestAE.
        if (n->childId == kRedirectButton && n->code == kCtlBtnNotifyClicked.code)
            PyCliRequestAE();
        return 0;
    }
    default: return 0;
    }
}
