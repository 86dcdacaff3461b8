#pragma once
#include "UiShellCodes.h"
#include "UiGame.h"
#include "EvtApi.h"
#include "FrApi.h"
#include "FrModel.h"
#include "GcApi.h"
#include "MsCli.h"
#include "Handle.h"
#include <cstdint>

struct ClientSettings;

// Every service of another module that the root frame and the screen
// manager call, as one table of the real functions, and the frame
// procedures of the screens and dialogs they create. Tests put recorders
// and screen doubles in their place; the client changes it only where a
// screen of its own replaces a stand-in.
struct UiShellProcs {
    FrProc windowButton;
    FrProc rating;
    FrProc dialog;         // the product dialog: codes 72 to 78, notifications 7 to 11
    FrProc options;
    FrProc pregame;        // answers code 84 with its screen state
    FrProc loading;
    FrProc accountCreate;
    FrProc accountEdit;
    FrProc charCreate;
    FrProc gameView;
    FrProc accountOffer;
    FrProc netWait;
    FrProc reconnect;      // creation data: UiReconnectData*
    FrProc error;          // creation data: UiErrorData*
};

struct UiShellServices {
    // Events, timers and the frame layer.
    void (*evtHookEvent)(uint32_t kind, EvtHandler handler, int32_t priority);
    void (*evtUnhookEvent)(uint32_t kind, EvtHandler handler);
    void (*evtTimerCreate)(EvtHandler callback, uint32_t data, float seconds);
    void (*evtTimerCancel)(EvtHandler callback, uint32_t data);
    void (*evtRequestQuit)();
    void (*frBroadcast)(uint32_t code, uintptr_t wparam, uintptr_t lparam);
    void (*frKeyRegister)(HFrame frame, uint32_t code, uint32_t flags);
    void (*frKeyUnregister)(HFrame frame, uint32_t code, uint32_t flags);
    void (*frCursorDefine)(uint32_t index, const wchar_t* name, uint32_t hotX, uint32_t hotY);
    void (*frShowUi)(int show);
    void (*frSetFontSize)(int32_t level);
    int32_t (*frGetFontSize)();
    void (*frLayoutAll)();
    void (*setMessageBoxIcons)(uint32_t textureFileId);

    // The program's name in the executive's messages and crash reports.
    void (*exeSetAppInfo)(const char* name, uint32_t word);
    uint32_t (*programId)();

    // The device and its window.
    uint32_t (*grDeviceExists)();
    uint32_t (*grDeviceGetMode)();
    uint32_t (*grDeviceGetSetting)(uint32_t mode, uint32_t setting);
    void (*grDeviceSetSetting)(uint32_t mode, uint32_t setting, uint32_t value);
    void (*grDeviceSelectWindowed)();
    void (*grDeviceMinimize)();
    void (*grDeviceShowGraphs)(uint32_t on);
    void (*grDeviceFlush)();
    HHandle (*grPerfGraphCreate)(const wchar_t* title, uint32_t seriesCount, const wchar_t* const* seriesNames,
                                 const uint32_t* seriesColours, const float range[2]);
    void (*grPerfGraphSetValues)(HHandle graph, const float* values);
    void (*handleClose)(HHandle handle);

    // Counters of the connections and the account.
    uint32_t (*msgPerfRate)(uint32_t meter);
    uint32_t (*gcGetPing)(uint32_t* newest, uint32_t* average);
    float (*gcGetServerCpu)();  // the server context's last CPU share, 0 to 1
    uint32_t (*gcGetAccountType)();
    int32_t (*gcGetAccountTerritory)();
    int32_t (*gcGetTerritory)();
    void (*gcSessionReset)();
    void (*gcGetCharacterSummary)(const wchar_t* name, GcApi::CCharacter* out);
    // The account's 64-bit content and feature bit sets; current 1: as the
    // account rule widened them after the login.
    uint64_t (*gcGetAccountContentBits)(uint32_t current);
    uint64_t (*gcGetAccountFeatureBits)(uint32_t current);

    // The per-frame work.
    uint32_t (*dnPump)();
    void (*textCacheTick)(uint32_t ms);
    void (*setFlushPeriod)(uint32_t ms);
    void (*sndUpdate)();

    // Chat.
    void (*ctApiInit)();
    void (*ctApiShutdown)();
    uint32_t (*chatLogAddLine)(const uint16_t* text, uint32_t channel);
    void (*chatLogTell)(uint32_t code, uintptr_t wparam);  // the chat log hears the shell's events
    void (*chatEditForward)(uint32_t entry, uint32_t code, uintptr_t wparam, uintptr_t lparam);
    void (*showMessage)(uint32_t channel, const uint16_t* text);
    void (*freeChatSlots)();
    const uint16_t* (*agentName)(uint32_t agent);     // encoded, or null
    const wchar_t* (*playerName)(uint32_t player);     // or null

    // The UI's other parts.
    void (*avHideBegin)();
    void (*avHideEnd)();
    void (*screenshotBegin)(uint32_t keepUi);
    void (*screenshotCapture)();
    void (*languageShowDefault)();
    void (*languageRevertAll)();
    void (*loadingIndicatorAllow)(uint32_t allowed);
    intptr_t (*urlOpen)(const char* address);
    void (*showRequestError)(HFrame parent, int32_t childId, uint32_t kind, uint32_t error, uint32_t details);

    // The map client, the party client and the friend list.
    void (*friendInit)();
    void (*friendShutdown)();
    void (*friendSetStatus)(uint32_t status);
    void (*msCliHookEvents)();
    void (*msCliUnhookEvents)();
    void (*msCliPassEvent)(uint32_t code, uintptr_t wparam);
    uint32_t (*msCliIsDebugEnabled)();
    uint32_t (*msCliGetMapEntryFlag)();
    uint32_t (*msCliGetMapId)();
    uint32_t (*msCliGetMapType)();
    uint32_t (*msCliGetMapKind)();
    uint32_t (*msCliGetDistrictLanguage)();
    void (*msCliMarkChaptersStale)();
    int32_t (*msCliGetFlushMs)();
    void (*msCliSetEmail)(const wchar_t* email);
    void (*msCliTakeAccount)(const uint32_t key[4], const wchar_t* name);
    void (*msCliSendEntry)(const wchar_t* character);
    void (*msCliDropPending)();
    uint32_t (*msCliPartyTravels)();
    uint32_t (*msCliIsBusy)();
    void (*msCliTravel)(uint32_t kind, uint32_t listKind, const UiTravelRecord* record);
    uint32_t (*msCliListKindFor)(const UiTravelRecord* record, uint32_t special);
    uint32_t (*msCliHasReconnectFor)(const uint32_t accountKey[4]);
    uint32_t (*msCliReconnect)();
    void (*msCliClearReconnect)();
    void (*msCliRepeatConnect)();
    uint32_t (*msCliTakesDisconnect)(uint32_t error);
    int32_t (*msCliStoredTravelMission)();
    void (*pyCliTravel)(uint32_t kind, const UiTravelRecord* record, uint32_t flag);

    // The download layer.
    void (*dnSetMode)(uint32_t mode);
    void (*dnRequestStartLists)(uint32_t which);
    void (*dnStopManifest)();

    // The world.
    uint32_t (*mapLoad)(const wchar_t* name);
    uint32_t (*mapIsLoaded)();
    void (*mapUnload)();
    void (*mapSetMapId)(uint32_t map);
    void (*mapGetRect)(float rect[4]);
    void (*mapPreload)(const float camera[3], const float view[3]);
    void (*sndStopAll)(uint32_t fadeMs);
    void (*sndSetMapId)(uint32_t map);
    void (*sndSetMusicState)(int32_t state);
    void (*agSetWorldBounds)(const float rect[4]);
    void (*agentViewInit)();
    void (*agentViewShutdown)();
    void (*placeCamera)(const float spawn[3], float camera[3], float view[3]);
    void (*cpsClearCurrent)();
    void (*grFontsRelease)();
    void (*iconCache)(uint32_t step, uint32_t count, const uint32_t* ids);  // 0 create, 1 restart, 2 release, 3 preload
    // The character summary of the controlled character (appearance and
    // values); 0 when the character's data is not there.
    uint32_t (*buildSummary)(uint32_t map, uint32_t value, uint32_t district, uint32_t* profession,
                             uint32_t* itemsValid);
    void (*sendSummary)(uint32_t map, uint32_t value, uint32_t district, uint32_t outpost, const uint8_t* guild);
    uint32_t (*guildSummaryTarget)(uint8_t out[16]);
    void (*crashSetEmail)(const wchar_t* email);
    void (*accountOnList)(const void* record);  // the account's preferences, the guild client reset
    void (*inSetTerritory)(int32_t territory);
    // The character-select module keeps the character's last location from
    // a play request; 1 when one is known, with its mission and target.
    uint32_t (*storeLastLocation)(uint32_t status, uint32_t value, uintptr_t data, int32_t* mission,
                                  uint32_t target[4]);

    // Texture quads on a frame's layer while it is painted (FrAddTexture).
    void (*frAddTexture)(HFrame frame, const FrRect& rect, const wchar_t* name, FrTexels size, FrTexels origin,
                         FrTexels extent, uint32_t stageOp, uint32_t materialFlags, uint32_t layer, HHandle* out);

    // The start record (UiGetSettings).
    const ClientSettings* (*settings)();

    UiShellProcs procs;
};

UiShellServices* UiShellGetServices();
const UiShellServices& UiShellRealServices();

// Stand-in screens, until the pre-game scene, the loading screen, the
// account and character screens, the game view and the error, reconnect,
// options and network wait dialogs come: class windows that keep the last
// control codes they received and send their parent the notifications they
// are told to.
uintptr_t UiStandInScreenProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The codes in the order they came, the oldest of the last 16 first; the
// count kept.
uint32_t UiStandInGetCodes(HFrame screen, uint32_t* codes, uint32_t capacity);
// Asserts that screen is a live stand-in.
void UiStandInCheck(HFrame screen);
// The stand-in gives its parent a notification of the screen it stands in
// for, through that notification's declaration.
template <class W, class L>
uintptr_t UiStandInNotify(HFrame screen, FrNotice<W, L> notice, std::type_identity_t<IFrame::Arg<W>> w = {},
                          std::type_identity_t<IFrame::Arg<L>> l = {}) {
    UiStandInCheck(screen);
    return FrNotify(screen, notice, w, l);
}

// Child ids of the root frame.
enum : int32_t {
    kUiRootChildOptions = 0,
    kUiRootChildLeave = 1,
    kUiRootChildGame = 2,
    kUiRootChildExit = 3,
    kUiRootChildRestore = 4,
    kUiRootChildMinimize = 5,
    kUiRootChildRating = 6,
    kUiRootChildUrl = 8,
    kUiRootChildConfirm = 9,
};

// Child ids of the screen manager.
enum : int32_t {
    kUiGameChildLoading = 0,
    kUiGameChildAccountCreate = 1,
    kUiGameChildAccountEdit = 2,
    kUiGameChildCharCreate = 3,
    kUiGameChildPregame = 5,
    kUiGameChildView = 6,
    kUiGameChildAccountOffer = 7,
    kUiGameChildEntryWait = 8,
    kUiGameChildReconnect = 9,
    kUiGameChildReconnect2 = 10,
    kUiGameChildMessage = 11,
    kUiGameChildYesNo = 12,
    kUiGameChildTravelWait = 13,
    kUiGameChildError14 = 14,
    kUiGameChild15 = 15,  // made by no window of the client: see its notices
    kUiGameChildError16 = 16,
    kUiGameChildError17 = 17,
};

struct UiReconnectData {
    uint32_t countdown;
    uint32_t textId;
};
struct UiErrorData {
    uint32_t textId;
    uint32_t kind;
    uint32_t error;
    uint32_t details;
    uint32_t argumentText;  // with textId: the text id of its first text argument; 0 none
};
// The loading screen's creation data: the load-start event's three words.
struct UiLoadingData {
    uint32_t words[3];
};


// The root's handlers, for the tests that drive them without key routing.
void UiRootOnKeyDown(HFrame root, uint32_t action, uint32_t kind);
void UiRootOnKeyUp(HFrame root, uint32_t action);
void UiRootOnSize(HFrame root);
void UiRootOnUiScale();
void UiRootOnTimer(HFrame root, uint32_t id);
void UiRootUpdateGraphs(const EvtInfo* info, const void* payload);
void UiRootRequestUrl(HFrame root, const char* address);
// 1 opened; 0 refused (not a web address).
uint32_t UiRootLaunchUrl(const char* address);
// The flag preference that guards addresses like this one: 68 wiki, 67 others.
uint32_t UiRootUrlWarningPref(const char* address);
uintptr_t UiRatingProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t UiOptionsHandlerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Module state of the root and the screen manager, for tests.
struct UiRootState {
    uint32_t created;
    uint32_t graphsShown;
    uint32_t uiHidden;
    HHandle graphs[3];
    uintptr_t pendingConfirm;
};
const UiRootState* UiRootGetState();
struct UiGameState {
    uint32_t created;
    uint32_t entryFlags;
    uint32_t downloadMode;
    uint32_t timeSteps;
    uint32_t loadFlags;
    UiTravelRecord travel;
};
const UiGameState* UiGameGetState();
void UiGameSetEntryFlags(uint32_t flags);

// The screen manager's steps that others reach through events.
uint32_t UiGameGetScreenState(HFrame game);
void UiGameSetDownloadMode(HFrame game, uint32_t mode);
void UiGameShowPregame(HFrame game);
void UiGameReturnToPregame(HFrame game);
void UiGameLogout(HFrame game);
void UiGamePlay(HFrame game, int32_t mission, const uint32_t target[4], uint32_t status, uint32_t value,
                uintptr_t data);
void UiGameTravel(HFrame game, const UiTravelRecord& record, uint32_t flag);
void UiGameStartEntry(HFrame game, const wchar_t* character);
void UiGameOnCharCreate(HFrame game);
void UiGameOnLoadStart(HFrame game, const uint32_t words[3]);
void UiGameOnMapLoad(HFrame game, const MsCliMapFileEvent* event);
void UiGameOnAgentInit(HFrame game);
void UiGameOnDisconnect(HFrame game, uint32_t error);
void UiGameOnRequestFailed(HFrame game, uint32_t error, uint32_t details);
void UiGameLeaveWorld(HFrame game);
// 1 sent.
uint32_t UiGameSendSummary(uint32_t map, uint32_t value, uint32_t district);
void UiGameOnCharacterList(HFrame game, const UiCharacterListRecord* record);
void UiGameEnableScreens(HFrame game, int enable);
// Creates (replacing) a child screen of the screen manager.
HFrame UiGameCreateChild(HFrame game, int32_t childId, uint32_t style, FrProc proc, uintptr_t data,
                         int32_t priority);
HFrame UiGameLiveChild(HFrame game, int32_t childId);
