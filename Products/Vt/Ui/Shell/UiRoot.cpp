/*
 * Runs the root frame of the UI shell through UiRootProc, which dispatches each frame message and
 * broadcast to a handler. Creation sets up app info, cursors, key actions, broadcast
 * registrations, the window buttons and the game child. After that, handlers forward chat lines
 * and guild or party events, confirm web addresses before opening them, and show a confirm dialog.
 * Other handlers drive the rating and play-time timers, the performance graphs and the window-size
 * preferences. All of them share s_state and s_urlCopy. UiRootOnCreate asserts it runs once per
 * root, and UiRootOnDestroy resets both so a new root can start.
 */
#include "FrCodes.h"
#include "CtlButton.h"
#include "UiCtlDialog.h"
#include "DlgMsg.h"
#include "UiApi.h"
#include "GmAgentName.h"
#include "UiRoot.h"
#include "UiLocal.h"
#include "UiRootLocal.h"
#include "UiShellCodes.h"
#include "ChCli.h"
#include "CommCli.h"
#include "ConstTime.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrTime.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrTimer.h"
#include "Log.h"
#include "PrApi.h"
#include "Str.h"
#include "TextApi.h"
#include "UiContext.h"
#include "Time.h"
#include <cstdlib>
#include <cstring>
#include "FrPayload.h"
#include "GuCli.h"
#include "PyCli.h"

// Preference slots the root reads and writes.
enum : uint32_t {
    kPrEnumUiScale = 6,
    kPrFlagRatingNotice = 18,
    kPrFlagWindowed = 46,
    kPrFlagWarnGeneric = 67,
    kPrFlagWarnWiki = 68,
    kPrNumberScreenSizeX = 14,
    kPrNumberScreenSizeY = 15,
    kPrNumberWindowPosX = 30,
    kPrNumberWindowPosY = 31,
    kPrNumberWindowSizeX = 32,
    kPrNumberWindowSizeY = 33,
    kPrNumberScreenBorderless = 38,
};

// Key actions of the root.
enum : uint32_t {
    kActionGraphs = 41,
    kActionHideUi = 72,
    kActionScreenshot = 174,
    kActionDefaultLanguage = 187,
};

// The text that shows its one argument as it stands.
static constexpr uint32_t kTextPlain = 8;
// Plain frame-message codes compared against message->code in UiRootProc, and the two root timer
// ids.
static constexpr uint32_t kFrCodeSize = 51;
static constexpr uint32_t kFrCodeFrameUpdate = 60;
static constexpr uint32_t kFrCodeAfterRender = 68;
static constexpr uint32_t kFrCodeUiScale = 69;
static constexpr uint32_t kTimerRating = 0;
static constexpr uint32_t kTimerPlayTime = 1;

// Reset to its defaults at root creation and destruction; created guards against a second root.
static UiRootState s_state;
// The copy of the address the web-address dialog asks about: one dialog at
// a time, so one copy, freed when the dialog closes.
static char* s_urlCopy;

const UiRootState* UiRootGetState() { return &s_state; }

static const UiShellServices* S() { return UiShellGetServices(); }

// Saves the window position only in windowed mode. The payload is two int32 coordinates stored
// through uint32_t conversion, so -8 is kept as 4294967288.
static void OnWindowMoved(const EvtInfo*, const void* payload) {
    const UiShellServices* s = S();
    if (!payload || s->grDeviceGetMode() != kUiModeWindowed)
        return;
    const int32_t* at = static_cast<const int32_t*>(payload);
    PrSetNumber(kPrNumberWindowPosX, uint32_t(at[0]));
    PrSetNumber(kPrNumberWindowPosY, uint32_t(at[1]));
}

// Returns the caller's buffer so it can be used inline; each call overwrites the previous name.
static const wchar_t* FileName(uint32_t fileId, wchar_t (&name)[4]) {
    FileIdToName(fileId, name);
    return name;
}

// Defines cursors 0 to 5 from the table, with each hot spot in pixels; the loop bound 6 matches
// the table's length.
static void DefineCursors() {
    static const struct {
        uint32_t fileId, hotX, hotY;
    } kCursors[] = {{8957, 0, 0},       {134682, 8, 0},    {134688, 16, 16},
                    {134690, 16, 16},   {134692, 16, 16},  {134694, 16, 16}};
    wchar_t name[4];
    for (uint32_t i = 0; i < 6; ++i)
        S()->frCursorDefine(i, FileName(kCursors[i].fileId, name), kCursors[i].hotX, kCursors[i].hotY);
}

static void RegisterBroadcasts(HFrame frame, const uint32_t* codes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        FrRegisterBroadcast(frame, codes[i]);
}

// Order matters: the state is cleared before created is set, and the window-move hook is undone in
// UiRootOnDestroy. The first broadcast set includes frame update, map reset and observe agent,
// which UiRootOnWorldLeft drops and UiRootOnWorldReady takes back.
static void UiRootOnCreate(HFrame root) {
    const UiShellServices* s = S();
    ASSERT(!s_state.created);
    s_state = UiRootState{};
    s_state.created = 1;
    s->evtHookEvent(kEvtWindowMove, OnWindowMoved, 0);
    s->exeSetAppInfo("Veltrane", s->programId());
    s->setMessageBoxIcons(144535);
    DefineCursors();
    s->ctApiInit();
    s->frKeyRegister(root, kActionScreenshot, 5);
    s->frKeyRegister(root, kActionDefaultLanguage, 5);
    s->frKeyRegister(root, kActionHideUi, 41);
    s->frKeyRegister(root, kActionGraphs, 33);
    static const uint32_t kFirst[] = {kChCliEventMapReset.code,  kAvEventObserveAgent.code,    kUiEvtGameEntered.code, kUiEvtWorldReady.code,
                                      kUiEvtRatingStart.code, kUiEvtRatingStop.code, kEvtConfirm.code,       kEvtConfirmQuery.code,
                                      kFrCodeFrameUpdate};
    RegisterBroadcasts(root, kFirst, std::size(kFirst));
    s->loadingIndicatorAllow(1);
    const UiShellProcs& p = s->procs;
    FrCreate(root, 0x20000, kUiRootChildExit, p.windowButton, 0, L"BtnExit");
    FrCreate(root, 0x1020000, kUiRootChildRestore, p.windowButton, 0, L"BtnRestore");
    FrCreate(root, 0x820000, kUiRootChildMinimize, p.windowButton, 0, L"BtnMin");
    // A priority of -1 puts the game frame below its siblings, the window buttons and dialogs.
    HFrame game = FrCreate(root, 0, kUiRootChildGame, UiGameProc, 0, L"Game");
    FrSetPriority(game, -1);
    FrAddHandler(root, UiOptionsHandlerProc, 0);
    FrSetLayoutName(root, L"UiRoot");
    static const uint32_t kSecond[] = {kGuCliEventOwnGuild.code, kGuCliEventLeft.code, kGuCliEventMemberAdd.code, kGuCliEventMemberRemove.code, kGuCliEventMemberUpdate.code,
                                       kPyCliEventOwnParty.code, kPyCliEventPlayerAdd.code, kPyCliEventPlayerRemove.code, kUiEvtRequestUrl.code, kFrCodeUiScale};
    RegisterBroadcasts(root, kSecond, std::size(kSecond));
}

// Adapts the event-timer signature; each update schedules the next.
static void OnGraphTimer(const EvtInfo* info, const void* payload) { UiRootUpdateGraphs(info, payload); }

// Releases everything UiRootOnCreate and later handlers set up: the graphs, the graph timer, the
// window hook and the pending address copy. The final reset clears created so the next root passes
// the assertion.
static void UiRootOnDestroy() {
    const UiShellServices* s = S();
    s->ctApiShutdown();
    for (HHandle& graph : s_state.graphs)
        if (graph) {
            s->handleClose(graph);
            graph = nullptr;
        }
    s->evtTimerCancel(OnGraphTimer, 0);
    s->evtUnhookEvent(kEvtWindowMove, OnWindowMoved);
    free(s_urlCopy);
    s_urlCopy = nullptr;
    s_state = UiRootState{};
}

// Each graph is made only while missing. Traffic always gets one, ping only with debug enabled,
// and server CPU only for account type 1. So a present graphs[0] says nothing about the other two.
static void CreateGraphs() {
    const UiShellServices* s = S();
    if (!s_state.graphs[0]) {
        static const wchar_t* const kNames[] = {L"Bytes in", L"Bytes out"};
        static const uint32_t kColours[] = {0xFFCDCD00, 0xFF00CDCD};
        static const float kRange[2] = {0, 2000};
        s_state.graphs[0] = s->grPerfGraphCreate(L"Network Traffic", 2, kNames, kColours, kRange);
    }
    if (!s_state.graphs[1] && s->msCliIsDebugEnabled()) {
        static const wchar_t* const kNames[] = {L"Current", L"Average"};
        static const uint32_t kColours[] = {0xFF00CDCD, 0xFFFFFF00};
        static const float kRange[2] = {0, 1000};
        s_state.graphs[1] = s->grPerfGraphCreate(L"Ping (ms)", 2, kNames, kColours, kRange);
    }
    if (!s_state.graphs[2] && s->gcGetAccountType() == 1) {
        static const wchar_t* const kNames[] = {L"Last CPU"};
        static const uint32_t kColours[] = {0xFFCDCD00};
        static const float kRange[2] = {0, 100};
        s_state.graphs[2] = s->grPerfGraphCreate(L"Srv Context Cpu", 1, kNames, kColours, kRange);
    }
}

// Feeds each existing graph its values. Server CPU is scaled by 100 to match the 0 to 100 range,
// so 0.37 becomes 37. It then schedules itself again one second later; the chain stops only when
// UiRootOnDestroy cancels it.
void UiRootUpdateGraphs(const EvtInfo*, const void*) {
    const UiShellServices* s = S();
    if (s_state.graphs[0]) {
        float values[2] = {float(s->msgPerfRate(0)), float(s->msgPerfRate(1))};
        s->grPerfGraphSetValues(s_state.graphs[0], values);
    }
    if (s_state.graphs[1]) {
        uint32_t newest = 0, average = 0;
        s->gcGetPing(&newest, &average);
        float values[2] = {float(newest), float(average)};
        s->grPerfGraphSetValues(s_state.graphs[1], values);
    }
    if (s_state.graphs[2]) {
        float values[1] = {s->gcGetServerCpu() * 100.0f};
        s->grPerfGraphSetValues(s_state.graphs[2], values);
    }
    s->evtTimerCreate(OnGraphTimer, 0, 1.0f);
}

// The key's modifiers word: bit 1 Ctrl, bit 2 Shift.
void UiRootOnKeyDown(HFrame root, uint32_t action, uint32_t kind) {
    const UiShellServices* s = S();
    switch (action) {
        // The graph toggle acts only when kind is exactly 4, and hiding the UI only when it is
        // exactly 6. Other modifier combinations are ignored.
        case kActionGraphs:
            if (kind != 4)
                return;
            // The timer starts only when this show creates graphs[0]; later shows reuse the
            // running chain.
            s_state.graphsShown ^= 1;
            s->grDeviceShowGraphs(s_state.graphsShown);
            if (s_state.graphsShown) {
                // The update timer starts with the first show and runs
                // until the root goes.
                bool first = !s_state.graphs[0];
                CreateGraphs();
                if (first)
                    s->evtTimerCreate(OnGraphTimer, 0, 0.0f);
            }
            return;
        case kActionHideUi:
            if (kind != 6)
                return;
            // Each hide is paired with its end, so the frame UI and the avatar hiding stay in
            // step.
            s_state.uiHidden ^= 1;
            if (s_state.uiHidden) {
                s->frShowUi(0);
                s->avHideBegin();
            } else {
                s->frShowUi(1);
                s->avHideEnd();
            }
            return;
        case kActionScreenshot:
            // The capture itself waits for the after-render message, which UiRootProc handles once
            // and then unregisters.
            s->screenshotBegin((kind & 4) == 0);
            FrRegisterBroadcast(root, kFrCodeAfterRender);
            return;
        case kActionDefaultLanguage:
            s->languageShowDefault();
            return;
        default:
            return;
    }
}

// The default language shows only while the key is held; releasing it reverts every text.
void UiRootOnKeyUp(HFrame, uint32_t action) {
    if (action == kActionDefaultLanguage)
        S()->languageRevertAll();
}

// Wiki addresses use preference slot 68, all others slot 67; while the flag is set,
// UiRootRequestUrl asks first.
uint32_t UiRootUrlWarningPref(const char* address) {
    ASSERT(address);
    return UiIsWikiUrl(address) ? kPrFlagWarnWiki : kPrFlagWarnGeneric;
}

static bool HasPrefix(const char* address, const char* prefix) {
    size_t n = strlen(prefix);
    return strlen(address) >= n && StrCompareNoCaseA(address, prefix, uint32_t(n)) == 0;
}

// Returns 1 when the address went to the shell and 0 when refused. A fullscreen device is
// minimised first so the opened page can be seen.
uint32_t UiRootLaunchUrl(const char* address) {
    const UiShellServices* s = S();
    // Addresses can come from texts the servers send: only web pages go to
    // the shell, never a file or a program.
    if (!address || !(HasPrefix(address, "http://") || HasPrefix(address, "https://"))) {
        LogPrintfA(2, "UiRootLaunchUrl(): refused an address that is not a web page");
        return 0;
    }
    if (s->grDeviceExists() && s->grDeviceGetMode() == kUiModeFullscreen)
        s->grDeviceMinimize();
    s->urlOpen(address);
    FrBroadcastVia(s->frBroadcast, kUiEvtUrlOpened, address);
    return 1;
}

static HFrame ReplaceChild(HFrame parent, int32_t childId, uint32_t style, FrProc proc, uintptr_t data,
                           const wchar_t* name) {
    if (HFrame old = FrGetChild(parent, childId))
        FrDestroy(old);
    return FrCreate(parent, style, childId, proc, data, name);
}

// An empty address is refused. With the warning flag clear the address opens at once; otherwise
// one confirmation dialog holds a heap copy of it as user data.
void UiRootRequestUrl(HFrame root, const char* address) {
    if (!address || !address[0]) {
        LogPrintfA(2, "UiRootRequestUrl(): empty address");
        return;
    }
    if (!PrGetFlag(UiRootUrlWarningPref(address))) {
        UiRootLaunchUrl(address);
        return;
    }
    // The old dialog goes before the copy is freed. If its destroyed notification arrives then,
    // UiRootOnChildNotify frees and nulls the copy first, and the free of null that follows does
    // nothing.
    if (HFrame old = FrGetChild(root, kUiRootChildUrl))
        FrDestroy(old);
    free(s_urlCopy);
    s_urlCopy = static_cast<char*>(malloc(strlen(address) + 1));
    strcpy(s_urlCopy, address);
    HFrame dialog = FrCreate(root, 0x2B000, kUiRootChildUrl, S()->procs.dialog, 0, L"UrlConfirm");
    FrAddHandler(dialog, UiCtlDialogProc, 0);  // the panel under the message box's text
    FrSetUserData(dialog, uintptr_t(s_urlCopy));
    // The don't-ask-again box starts clear. Wiki addresses get a newline and text 69099 appended
    // to the message.
    FrSend(dialog, kDlgMsgSetChecked, 0u);
    const uint16_t* text = TextEncodeString(68604);
    if (UiIsWikiUrl(address))
        text = TextEncodeAppend(TextEncodeAppendArgs(text, kTextPlain, 7, L"\n", 0), 69099);
    FrSend(dialog, kDlgMsgSetText, text);
    FrSend(dialog, kDlgMsgSetCheckCaption, TextEncodeString(68605));
    FrSend(dialog, kDlgMsgSetCaption5, TextEncodeString(23));
    FrSend(dialog, kDlgMsgSetCaption2, TextEncodeString(24));
}

// The request is stored even when 0; a 0 request shows no dialog. A new request replaces any open
// confirm dialog.
static void UiRootShowConfirm(HFrame root, uintptr_t request) {
    s_state.pendingConfirm = request;
    if (!request)
        return;
    HFrame dialog = ReplaceChild(root, kUiRootChildConfirm, 0x89000, S()->procs.dialog, 0, L"Confirm");
    FrAddHandler(dialog, UiCtlDialogProc, 0);  // the panel under the message box's text
    FrSend(dialog, kDlgMsgSetText, TextEncodeString(87737));
    FrSend(dialog, kDlgMsgSetCaption5, TextEncodeString(23));
    FrSend(dialog, kDlgMsgSetCaption2, TextEncodeString(24));
}

// Each case looks at one child id, and buttons react only to clicks.
static void UiRootOnChildNotify(HFrame root, const FrNotifyRecord* n) {
    const UiShellServices* s = S();
    switch (n->childId) {
        case kUiRootChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                s->evtRequestQuit();
            return;
        case kUiRootChildRestore:
            if (n->code != kCtlBtnNotifyClicked.code)
                return;
            // Restore in windowed mode turns borderless off; from any other mode it switches to
            // windowed.
            if (s->grDeviceGetMode() == kUiModeWindowed)
                s->grDeviceSetSetting(kUiModeWindowed, kUiSettingBorderless, 0);
            else
                s->grDeviceSelectWindowed();
            return;
        case kUiRootChildMinimize:
            if (n->code == kCtlBtnNotifyClicked.code)
                s->grDeviceMinimize();
            return;
        case kUiRootChildUrl: {
            const char* address = reinterpret_cast<const char*>(FrGetUserData(n->frame));
            if (n->code == kFrNotifyDestroyed.code) {
                // Only the current copy is freed. A dialog whose user data no longer matches
                // s_urlCopy leaves it alone.
                if (address && address == s_urlCopy) {
                    free(s_urlCopy);
                    s_urlCopy = nullptr;
                }
            } else if (n->code == kDlgMsgNotifyButton2.code) {
                FrBroadcastVia(s->frBroadcast, kUiEvtUrlDeclined, address);
            } else if (n->code == kDlgMsgNotifyButton5.code && address) {
                const uint32_t ticked = FrAsk(n->frame, kDlgMsgGetChecked);
                if (ticked)
                    PrSetFlag(UiRootUrlWarningPref(address), 0);
                UiRootLaunchUrl(address);
            }
            return;
        }
        case kUiRootChildConfirm:
            // Accepting marks the request answered, so a confirm query then reads 1, and announces
            // a ready world with both fields 1.
            if (n->code == kDlgMsgNotifyButton5.code) {
                s_state.pendingConfirm = 1;
                s->msCliMarkChaptersStale();
                static const UiWorldReadyEvent kAccept = {1, 1};
                FrBroadcastVia(s->frBroadcast, kUiEvtWorldReady, &kAccept);
            }
            return;
        default:
            return;
    }
}

// The window buttons show only in fullscreen or borderless mode. The size goes to the screen slots
// in fullscreen and to the window slots otherwise, so windowed 1280 by 720 writes 1280 to slot 32
// and 720 to slot 33.
void UiRootOnSize(HFrame root) {
    const UiShellServices* s = S();
    uint32_t mode = s->grDeviceGetMode();
    uint32_t borderless = s->grDeviceGetSetting(mode, kUiSettingBorderless);
    int show = mode == kUiModeFullscreen || borderless;
    for (int32_t id : {kUiRootChildExit, kUiRootChildRestore, kUiRootChildMinimize})
        if (HFrame button = FrGetChild(root, id))
            FrShow(button, show);
    PrSetFlag(kPrFlagWindowed, mode == kUiModeWindowed);
    PrSetNumber(kPrNumberScreenBorderless, borderless);
    uint32_t width = s->grDeviceGetSetting(mode, kUiSettingWidth);
    uint32_t height = s->grDeviceGetSetting(mode, kUiSettingHeight);
    bool full = mode == kUiModeFullscreen;
    PrSetNumber(full ? kPrNumberScreenSizeX : kPrNumberWindowSizeX, width);
    PrSetNumber(full ? kPrNumberScreenSizeY : kPrNumberWindowSizeY, height);
}

void UiRootOnUiScale() {
    const UiShellServices* s = S();
    uint32_t mode = s->grDeviceGetMode();
    uint32_t width = s->grDeviceGetSetting(mode, kUiSettingWidth);
    uint32_t height = s->grDeviceGetSetting(mode, kUiSettingHeight);
    // Below 801 by 601 the font size is forced to -1: 800 by 600 gives -1, while 1024 by 768 uses
    // the preference. The setter runs only on a change.
    int32_t scale = width < 801 || height < 601 ? -1 : PrGetEnum(kPrEnumUiScale);
    if (scale != s->frGetFontSize())
        s->frSetFontSize(scale);
}

static void UiRootOnFrameUpdate() {
    const UiShellServices* s = S();
    s->dnPump();
    float smoothed = 0, raw = 0;
    FrGetTimeStep(&smoothed, &raw);
    // The raw step in seconds becomes rounded milliseconds: 0.0166 gives 16.6 plus 0.5, truncated
    // to 17.
    s->textCacheTick(uint32_t(raw * 1000.0f + 0.5f));
    s->setFlushPeriod(uint32_t(s->msCliGetFlushMs()));
    s->sndUpdate();
}

// Chat slots are freed and the play-time timer killed on every call. A null event, or one with
// both fields zero, stops there.
static void UiRootOnGameEntered(HFrame root, const UiGameEnteredEvent* entered) {
    const UiShellServices* s = S();
    s->freeChatSlots();
    FrTimerKill(root, kTimerPlayTime);
    if (!entered || (entered->entered == 0 && entered->zero == 0))
        return;
    // The chat log takes the event as it came.
    s->chatLogTell(kUiEvtGameEntered.code, uintptr_t(entered));
    // Registers every code from chat line up to player line inclusive, relying on those codes
    // being consecutive; UiRootProc dispatches all four to AddChatLine.
    for (uint32_t code = kCommCliEventChatLine.code; code <= kChCliEventPlayerLine.code; ++code)
        FrRegisterBroadcast(root, code);
    FrTimerSet(root, kTimerPlayTime, 300.0f);
}

// Takes back the three broadcasts UiRootOnWorldLeft dropped.
static void UiRootOnWorldReady(HFrame root, uintptr_t wparam) {
    const UiShellServices* s = S();
    s->chatLogTell(kUiEvtWorldReady.code, wparam);
    s->msCliPassEvent(kUiEvtWorldReady.code, wparam);
    FrRegisterBroadcast(root, kFrCodeFrameUpdate);
    FrRegisterBroadcast(root, kChCliEventMapReset.code);
    FrRegisterBroadcast(root, kAvEventObserveAgent.code);
}

// Runs on map reset or agent observation; the chat log hears the code with no data.
static void UiRootOnWorldLeft(HFrame root, uint32_t code) {
    FrUnregisterBroadcast(root, kFrCodeFrameUpdate);
    FrUnregisterBroadcast(root, kChCliEventMapReset.code);
    FrUnregisterBroadcast(root, kAvEventObserveAgent.code);
    S()->chatLogTell(code, 0);
}

void UiRootOnTimer(HFrame root, uint32_t id) {
    const UiShellServices* s = S();
    if (id == kTimerRating) {
        // Re-arming before the checks keeps the rating timer firing hourly while they fail. The
        // notice appears only for territory 1 with its flag set, and reuses an existing notice
        // frame.
        FrTimerSet(root, kTimerRating, 3600.0f);
        if (s->gcGetAccountTerritory() != 1 || !PrGetFlag(kPrFlagRatingNotice))
            return;
        HFrame notice = FrGetChild(root, kUiRootChildRating);
        if (!notice)
            notice = FrCreate(root, 0x20, kUiRootChildRating, s->procs.rating, 0, L"RatingKorea");
        FrSetPriority(notice, 1);
        FrFade(notice, 0.0f, 1.0f, 0.25f, kFrFadeFromStart);
        FrSetLayoutName(root, L"UiRoot");
        return;
    }
    if (id != kTimerPlayTime)
        return;
    // The check runs every 300 s, but a message needs 60 minutes since the last one. With start
    // 1000, last 1020 and now 1090: 70 is at least 60, elapsed is 90, and text 31476 is shown;
    // above 120 minutes it is 31477.
    FrTimerSet(root, kTimerPlayTime, 300.0f);
    UiContextRecord* context = UiContextGet();
    uint32_t now = TimeGetMinutes();
    if (now - context->lastNotice < 60)
        return;
    context->lastNotice = now;
    uint32_t elapsed = now - context->playStart;
    const uint16_t* time = ConstTimeFormatHoursMinutes(elapsed * 60);
    s->showMessage(2, TextEncodeStringArgs(elapsed <= 120 ? 31476 : 31477, 10, time, 0));
}

// The rating notice stays 3.5 s, then fades out and goes.
uintptr_t UiRatingProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    // Uses timer id 0 on its own frame; the fade-out destroys the frame when done.
    if (message->code == kFrCodeCreate.code)
        FrTimerSet(message->frame, 0, 3.5f);
    else if (message->code == kFrCodeTimer.code)
        FrFade(message->frame, 1.0f, 0.0f, 0.25f, kFrFadeDestroy);
    return FrDefProc(message, wparam, lparam);
}

// Lines with no data, or whose text fails validation, are dropped before any case reads them. A
// line missing its text or name is skipped silently.
static void AddChatLine(uint32_t code, uintptr_t wparam) {
    const UiShellServices* s = S();
    if (!wparam)
        return;
    // Every line event starts with its channel and its encoded text, which
    // came from the game server.
    const uint16_t* text = FrWParam(kCommCliEventChatLine, wparam)->text;
    if (text && !TextIsValid(text)) {
        LogPrintfA(2, "UiRootProc(): chat line %08x is no valid encoded string", code);
        return;
    }
    switch (code) {
        case kCommCliEventChatLine.code: {
            const CommCliChatLine* line = FrWParam(kCommCliEventChatLine, wparam);
            if (line->text)
                s->chatLogAddLine(line->text, line->channel);
            return;
        }
        case kChCliEventAgentLine.code: {
            const ChCliAgentLineEvent* line = FrWParam(kChCliEventAgentLine, wparam);
            const uint16_t* name = s->agentName(line->agent);
            if (!line->text || !name)
                return;
            s->chatLogAddLine(TextEncodeStringArgs(1643, 10, name, 11, line->text, 0), line->channel);
            return;
        }
        case kChCliEventNamedLine.code: {
            const ChCliNamedLineEvent* line = FrWParam(kChCliEventNamedLine, wparam);
            if (!line->text || !line->name)
                return;
            // A non-empty tag selects text 2067 with name and tag; otherwise the name is shown as
            // it stands.
            const uint16_t* name = line->tag && line->tag[0]
                                       ? TextEncodeStringArgs(2067, 7, line->name, 8, line->tag, 0)
                                       : TextEncodeStringArgs(kTextPlain, 7, line->name, 0);
            s->chatLogAddLine(TextEncodeStringArgs(1643, 10, name, 11, line->text, 0), line->channel);
            return;
        }
        case kChCliEventPlayerLine.code: {
            const ChCliPlayerLineEvent* line = FrWParam(kChCliEventPlayerLine, wparam);
            // The character client's names come encoded.
            const uint16_t* name = GmEncodedName(s->playerName(line->player), "UiRootProc");
            if (!line->text || !name)
                return;
            // Channel 11 with the map entry flag set uses text 1644 instead of 1643.
            uint32_t textId = line->channel == 11 && s->msCliGetMapEntryFlag() ? 1644 : 1643;
            s->chatLogAddLine(TextEncodeStringArgs(textId, 10, name, 11, line->text, 0), line->channel);
            return;
        }
        default:
            return;
    }
}

// Key messages return 1 and the rest 0, except size, which also runs the default procedure, and
// unhandled codes.
uintptr_t UiRootProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame root = message->frame;
    switch (message->code) {
        case kFrCodeCreate.code:
            UiRootOnCreate(root);
            return 0;
        case kFrCodeDestroy.code:
            UiRootOnDestroy();
            return 0;
        case kFrCodeKeyDown.code: {
            auto* key = FrWParam(kFrCodeKeyDown, wparam);
            UiRootOnKeyDown(root, key->code, key->modifiers);
            return 1;
        }
        case kFrCodeKeyUp.code:
            UiRootOnKeyUp(root, FrWParam(kFrCodeKeyUp, wparam)->code);
            return 1;
        case kFrCodeChildNotify.code:
            UiRootOnChildNotify(root, FrWParam(kFrCodeChildNotify, wparam));
            return 0;
        case kFrCodeSize:
            UiRootOnSize(root);
            return FrDefProc(message, wparam, lparam);
        case kFrCodeTimer.code:
            UiRootOnTimer(root, FrWParam(kFrCodeTimer, wparam)->id);
            return 0;
        case kFrCodeFrameUpdate:
            UiRootOnFrameUpdate();
            return 0;
        case kFrCodeAfterRender:
            // One capture per screenshot key: unregistering stops the next render from capturing
            // again.
            S()->screenshotCapture();
            FrUnregisterBroadcast(root, kFrCodeAfterRender);
            return 0;
        case kFrCodeUiScale:
            UiRootOnUiScale();
            return 0;
        case kChCliEventMapReset.code:
        case kAvEventObserveAgent.code:
            UiRootOnWorldLeft(root, message->code);
            return 0;
        case kUiEvtGameEntered.code:
            UiRootOnGameEntered(root, FrWParam(kUiEvtGameEntered, wparam));
            return 0;
        case kCommCliEventChatLine.code:
        case kChCliEventAgentLine.code:
        case kChCliEventNamedLine.code:
        case kChCliEventPlayerLine.code:
            AddChatLine(message->code, wparam);
            return 0;
        case kUiEvtWorldReady.code:
            UiRootOnWorldReady(root, wparam);
            return 0;
        case kGuCliEventOwnGuild.code:
        case kGuCliEventLeft.code:
        case kGuCliEventMemberAdd.code:
        case kGuCliEventMemberRemove.code:
        case kGuCliEventMemberUpdate.code:
            S()->chatEditForward(0, message->code, wparam, lparam);
            return 0;
        case kPyCliEventOwnParty.code:
        case kPyCliEventPlayerAdd.code:
        case kPyCliEventPlayerRemove.code:
            S()->chatEditForward(1, message->code, wparam, lparam);
            return 0;
        // A start restarts the rating timer to fire in one second; later fires re-arm it hourly
        // until a stop kills it.
        case kUiEvtRatingStart.code:
            FrTimerKill(root, kTimerRating);
            FrTimerSet(root, kTimerRating, 1.0f);
            return 0;
        case kUiEvtRatingStop.code:
            FrTimerKill(root, kTimerRating);
            return 0;
        case kUiEvtRequestUrl.code:
            UiRootRequestUrl(root, FrWParam(kUiEvtRequestUrl, wparam));
            return 0;
        case kEvtConfirm.code:
            UiRootShowConfirm(root, FrWParam(kEvtConfirm, wparam));
            return 0;
        case kEvtConfirmQuery.code:
            // The query's address, if given, receives the stored request, or 1 once accepted.
            if (uintptr_t* pending = FrWParam(kEvtConfirmQuery, wparam))
                *pending = s_state.pendingConfirm;
            return 0;
        default:
            return FrDefProc(message, wparam, lparam);
    }
}
