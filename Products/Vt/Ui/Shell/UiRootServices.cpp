#include "ActConcise.h"
#include "ActCreate.h"
#include "ActEdit.h"
#include "GmAgentName.h"
#include "UiApi.h"
#include "UiLanguage.h"
#include "UiLocal.h"
#include "UiOptions.h"
#include "UiRootLocal.h"
#include "GmApi.h"
#include "GmView.h"
#include "UiScreenshot.h"
#include "UiGameSummary.h"
#include "CharData.h"
#include "CharCreate.h"
#include "UiChSelect.h"
#include "AvApi.h"
#include "AvManager.h"
#include "Agent.h"
#include "ChCli.h"
#include "CommCli.h"
#include "Cps.h"
#include "CtApi.h"
#include "CtChatLog.h"
#include "DlgMsg.h"
#include "UiCtlDialog.h"
#include "UiError.h"
#include "UiPregame.h"
#include "UiReconnect.h"
#include "DnApi.h"
#include "EdCrashDialog.h"
#include "ExeThread.h"
#include "File.h"
#include "FriendApi.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrCursor.h"
#include "FrImgList.h"
#include "FrKey.h"
#include "FrRect.h"
#include "GcApi.h"
#include "GuCli.h"
#include "InInstall.h"
#include "PrApi.h"
#include "GrDebug.h"
#include "GrDevice.h"
#include "GrFont.h"
#include "GrPerfGraph.h"
#include "Log.h"
#include "Map.h"
#include "MapFrame.h"
#include "MdlFrame.h"
#include "MsCli.h"
#include "PyCli.h"
#include "MsgPerf.h"
#include "OsWindow.h"
#include "SndApi.h"
#include "TextApi.h"
#include "LdFrame.h"
#include "UiArt.h"
#include "Prop.h"
#include "ChCliQuery.h"
#include "UiConnIndicator.h"
#include "Url.h"
#include <cmath>
#include <cstring>

// The real services of the root frame and the screen manager. Where the
// operation a step needs has not come yet, a stand-in here logs what it was
// asked (level 3) and answers as "nothing there"; the screens that have not
// come yet are stand-in frames that keep the codes they receive.

static void StandIn(const char* what) { LogPrintfA(3, "UiShell: %s (not there yet)", what); }

static void SetMessageBoxIcons(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    HFrameImageList list = FrImageListCreateFromTexture(0, 0, 0, {64, 64}, {256, 64}, name, 4);
    if (!list) {
        LogPrintfA(2, "UiRootOnCreate(): the message box icons did not load");
        return;
    }
    DlgMsgSetImageList(list);
    HandleClose(list);
}

// The executive's word beside the program's name: whether the archive
// holds content file 4.
static uint32_t ProgramId() { return FileExistsId(nullptr, 4, 0) ? 1 : 0; }

static uint32_t DeviceMode() { return GrDeviceGetMode(nullptr); }
static uint32_t DeviceSetting(uint32_t mode, uint32_t setting) { return GrDeviceGetSetting(nullptr, mode, setting); }
static void DeviceSetSetting(uint32_t mode, uint32_t setting, uint32_t value) {
    GrDeviceSetSetting(nullptr, mode, setting, value);
    GrDeviceApplySettings(nullptr);
}
static void DeviceSelectWindowed() {
    GrDeviceSetMode(nullptr, kUiModeWindowed);
    GrDeviceApplySettings(nullptr);
}
static void DeviceMinimize() { OsWindowMinimize(GrDeviceGetWindow(nullptr)); }
// The device's overlay of performance graphs: debug view mode 1 shows it,
// mode 0 hides it; neither makes a view object.
static void DeviceShowGraphs(uint32_t on) { GrDebugViewCreate(on ? 1 : 0); }
static void DeviceFlush() { GrDeviceFlush(nullptr); }
static HHandle GraphCreate(const wchar_t* title, uint32_t count, const wchar_t* const* names, const uint32_t* colours,
                           const float range[2]) {
    return GrPerfGraphCreate(title, count, names, colours, range, 0, nullptr);
}

static void FlushPeriod(uint32_t ms) { GcApiFlush(ms, 0); }
// Whispers are held while no world is there to show them: entering a game
// and a ready world pass them on, leaving the world and logging out hold
// them again.
static void ChatLogTell(uint32_t code, uintptr_t) {
    if (code != kUiEvtGameEntered.code && code != kUiEvtWorldReady.code)
        CtApiPauseWhispers();
    else if (CtChatLogExists())
        CtChatLogSetDelivery(1);
}
// The chat edit line completes whisper names from the party and the guild:
// their changes rebuild its list.
static void ChatEditForward(uint32_t, uint32_t, uintptr_t, uintptr_t) { CtRebuildNameCompletions(); }
static void FreeChatSlots() { CommCliClearSentLines(); }
// The agent's name as the character client holds it (an encoded string),
// or null for an agent it does not know or a name that is no valid text
// (the servers name NPCs).
static const uint16_t* AgentName(uint32_t agent) {
    return PropGet(kPropSlotCharacter) ? GmEncodedName(ChCliGetAgentName(agent), "UiRootProc") : nullptr;
}

static void LanguageShowDefault() { UiLanguageShowDefault(); }
static void RequestError(HFrame parent, int32_t childId, uint32_t kind, uint32_t error, uint32_t details) {
    UiErrorData data = {0, kind, error, details, 0};
    if (HFrame old = FrGetChild(parent, childId))
        FrDestroy(old);
    FrCreate(parent, 0, childId, UiShellGetServices()->procs.error, uintptr_t(&data), nullptr);
}

static void PassEvent(uint32_t code, uintptr_t wparam) {
    if (code == kUiEvtWorldReady.code)
        MsCliOnWorldReady(FrWParam(kMsCliEventWorldReady, wparam));
}
static uint32_t MapKind() { return MsCliIsMapKind5() ? 5 : 0; }
static void MarkStale() { MsCliResetChapterMasks(); }
static int32_t FlushMs() { return MsCliGetSettingNumber(L"MsgQueueFlushMs", 16); }
static void SetEmail(const wchar_t* email) { MsCliSetText64(email); }
// The key of the character about to play: the map client sends it as the
// game key of every travel, and the reconnect file is kept for it. Without
// a key (the switches' play names the e-mail alone) the last one stays.
static void TakeAccount(const uint32_t* key, const wchar_t* name) {
    if (key) {
        uint8_t id[16];
        memcpy(id, key, sizeof id);
        MsCliSetCharacterId(id);
    }
    if (name)
        MsCliSetCharacterName(name);
}
static void SendEntry(const wchar_t* character) { MsCliRequestEntry(character); }
static void DropPending() { MsCliCancelConnect(); }
static uint32_t PartyTravels() { return 0; }
// The map client's travels: to a target instance (join), to a mission
// (redirect: the district number and language go as its two values, the
// territory as its district word) and back to the outpost.
static void Travel(uint32_t kind, uint32_t list, const UiTravelRecord* record) {
    switch (kind) {
        case kUiTravelTarget: {
            uint8_t target[16];
            memcpy(target, record->target, sizeof target);
            MsCliJoinGame(list, target);
            return;
        }
        case kUiTravelMission:
            // The map client takes only the regions that districts have.
            if ((list & 31) > kUiTravelListKindMax) {
                LogPrintfA(2, "UiGameTravel(): mission %d has no district list", record->mission);
                return;
            }
            RedirectMission(list, uint32_t(record->mission), record->territory, record->district,
                            uint32_t(record->language));
            return;
        default:
            MsCliReturnToOutpost(0);
            return;
    }
}
static uint32_t ListKindFor(const UiTravelRecord* record, uint32_t special) {
    return MsCliGetDistrictForMap(uint32_t(record->mission), special);
}
static uint32_t HasReconnectFor(const uint32_t* key) {
    if (!key)
        return 0;
    uint8_t id[16];
    memcpy(id, key, sizeof id);
    return MsCliIsReconnectFileFor(id);
}
// A travel hands the game over to the next game server: the connect to it
// waits until the current connection is gone, whose close then reads as a
// loss. While that connect is pending the map client goes on with it (the
// loading screen stays up for the next map); any other loss is the
// screens' to take.
static uint32_t TakesDisconnect(uint32_t) { return (MsCliGetConnectionFlags() & kMsCliConnPending) ? 1 : 0; }
static int32_t StoredTravelMission() { return int32_t(MsCliGetStoredTravelMission()); }
// The party's travels: to a target instance with its 16 bytes, to a
// mission with its territory, district number and language, and back with
// the flag alone (the map client's other kinds go back as well).
static void PartyTravel(uint32_t kind, const UiTravelRecord* record, uint32_t flag) {
    switch (kind) {
        case kUiTravelTarget: {
            uint8_t target[16];
            memcpy(target, record->target, sizeof target);
            PyCliRequestB7(target, flag);
            return;
        }
        case kUiTravelMission:
            PyCliRequestB8(uint32_t(record->mission), uint32_t(record->territory), record->district,
                           uint32_t(record->language), flag);
            return;
        default:
            PyCliRequestB9(flag);
            return;
    }
}

static void StopManifest() { DnCancelAll(); }

static uint32_t LoadMap(const wchar_t* name) { return MapLoadForClient(name, 0, nullptr, nullptr); }
static void SetSoundMapId(uint32_t) { StandIn("SndSetMapId"); }
static void MusicState(int32_t state) { SndSetMusicState(state, 0); }
static void WorldBounds(const float rect[4]) {
    if (!AgSetMapBounds(rect))
        LogPrintfA(2, "UiGameOnMapLoad(): the map's rectangle was refused");
}
// The game camera's arrival view at the spawn point (x, y, facing): the
// preload looks from its eye towards its target.
static void PlaceCamera(const float spawn[3], float camera[3], float view[3]) {
    float target[3];
    GmApiGetGroundPoint(spawn, spawn[2], camera, target);
    for (int i = 0; i < 3; ++i)
        view[i] = target[i] - camera[i];
}
// Everything visible from the spawn point is built before the first frame:
// one map update and render at the camera, whose model list is dropped.
// The model layer has no way yet to build models at once while pushed, so
// they come in as they load.
static void MapPreload(const float camera[3], const float view[3]) {
    static const float kUp[3] = {0, 0, -1};
    const float target[3] = {camera[0] + view[0], camera[1] + view[1], camera[2] + view[2]};
    MapUpdateFrame(camera, target, 0.0f, kUp, nullptr);
    ModelViewChanged(camera[0], camera[1], camera[2], -view[0], -view[1], -view[2]);
    Array<HGrModel> list;
    MapRender(&list, nullptr, 0.0f, nullptr, nullptr);
    list.Free();
}
static void CpsClear() { CpsSetCurrentPlayer(nullptr); }
// The screen manager's hold on the icon cache: 0 when it starts, 1 on a
// map change, 2 when it ends, 3 with icons to load ahead.
static void IconCache(uint32_t step, uint32_t count, const uint32_t* ids) {
    switch (step) {
    case 0: GmApiAcquireTextureCache(); break;
    case 1: GmApiTrimTextureCache(); break;
    case 2: GmApiReleaseTextureCache(); break;
    case 3:
        if (count && !ids) {
            LogPrintfA(2, "UiGameProc(): %u icons to preload without their ids", count);
            break;
        }
        GmApiPreloadTextureCache(count, ids);
        break;
    default: ASSERT(false);
    }
}
// The summary is gathered first so that the screen manager can refuse a
// look the server got wrong; the send that follows stores that look.
static UiGameSummaryFacts s_summaryFacts;
static uint32_t BuildSummary(uint32_t, uint32_t, uint32_t, uint32_t* profession, uint32_t* itemsValid) {
    if (!UiGameSummaryGather(&s_summaryFacts, itemsValid))
        return 0;
    *profession = CharDataAppearanceGet(3, s_summaryFacts.appearance);
    return 1;
}
// The value word is not stored: the summary has no field for it.
static void SendSummary(uint32_t map, uint32_t, uint32_t district, uint32_t outpost, const uint8_t* guild) {
    wchar_t name[21] = {};
    MsCliGetCharacterName(name);
    UiGameSummaryStore(name, &s_summaryFacts, map, district, outpost, guild);
}
// In a guild hall the summary keeps the own guild's id while the own guild
// has reached the hall stage and the marked guild lacks flag 2.
static uint32_t GuildTarget(uint8_t* out) {
    if (GuCliGetGuildStage(0) < kGuCliHallStage || GuCliGetGuildFlag2(GuCliGetMarkedGuild()))
        return 0;
    memcpy(out, GuCliGetOwnGuildId(), 16);
    return 1;
}
static void CrashEmail(const wchar_t* email) { CrashReportSetReplyAddress(email); }
// The account's own preferences come with its character list: the last
// account's go, and the guild client forgets the last account's guild.
static void AccountOnList(const void*) {
    PrResetAccount();
    UiGameSummaryForgetPlayed();
    if (GcGetPreferenceState() == 0) {
        static uint8_t s_buffer[8192];
        uint32_t size = GcGetStoredPreferences(s_buffer, sizeof s_buffer);
        PrLoadAccountPrefs(size, s_buffer);
    }
    GuCliReset();
}
// The play request's value and data are the character's summary (its
// length and bytes): the select screen reads the last location from it, and
// the summary stored as the character leaves the world starts from it while
// the account does not list the character (one just created). The map client
// has taken the character's name and key for the play.
static uint32_t StoreLastLocation(uint32_t, uint32_t size, uintptr_t data, int32_t* mission, uint32_t* target) {
    wchar_t name[21] = {};
    uint8_t key[16];
    MsCliGetCharacterName(name);
    MsCliGetCharacterId(key);
    UiGameSummaryKeepPlayed(name, key, size, reinterpret_cast<const void*>(data));
    return CharSelectLastLocation(size, reinterpret_cast<const uint8_t*>(data), mission, target);
}

static const UiShellServices kReal = {
    EvtHookEvent,
    EvtUnhookEvent,
    EvtTimerCreate,
    EvtTimerCancel,
    EvtRequestQuit,
    FrBroadcast,
    FrKeyRegister,
    FrKeyUnregister,
    FrCursorDefine,
    FrShowUi,
    FrSetFontSize,
    FrGetFontSize,
    FrLayoutAll,
    SetMessageBoxIcons,

    ExeSetAppInfo,
    ProgramId,

    GrDeviceExists,
    DeviceMode,
    DeviceSetting,
    DeviceSetSetting,
    DeviceSelectWindowed,
    DeviceMinimize,
    DeviceShowGraphs,
    DeviceFlush,
    GraphCreate,
    GrPerfGraphSetValues,
    HandleClose,

    MsgPerfRate,
    GcGetPing,
    GcGetServerCpuLoad,
    GcGetAccountType,
    GcGetAccountTerritory,
    GcGetTerritory,
    GcSessionReset,
    GcGetCharacterSummary,
    GcGetAccountContentBits,
    GcGetAccountFeatureBits,

    DnPump,
    TextCacheTick,
    FlushPeriod,
    SndUpdate,

    CtApiInit,
    CtApiShutdown,
    CtChatLogAddLine,
    ChatLogTell,
    ChatEditForward,
    CommCliShowMessage,
    FreeChatSlots,
    AgentName,
    ChCliGetPlayerName,

    AvHideBegin,
    AvHideEnd,
    UiScreenshotBegin,
    UiScreenshotCapture,
    LanguageShowDefault,
    UiLanguageRevertAll,
    UiSetLoadingIndicator,
    UrlOpenText,
    RequestError,

    FriendInit,
    FriendShutdown,
    FriendSetStatus,
    MsCliHookGameEvents,
    MsCliUnhookGameEvents,
    PassEvent,
    MsCliIsDebugEnabled,
    MsCliGetMapEntryFlag,
    MsCliGetMapId,
    MsCliGetMapType,
    MapKind,
    MsCliGetDistrictLanguage,
    MarkStale,
    FlushMs,
    SetEmail,
    TakeAccount,
    SendEntry,
    DropPending,
    PartyTravels,
    MsCliIsTravelPending,
    Travel,
    ListKindFor,
    HasReconnectFor,
    MsCliReconnectFromFile,
    MsCliDeleteReconnectFile,
    MsCliRetryTravel,
    TakesDisconnect,
    StoredTravelMission,
    PartyTravel,

    DnSetMode,
    DnRequestStartLists,
    StopManifest,

    LoadMap,
    MapIsLoaded,
    MapUnload,
    MapSetId,
    MapGetRect,
    MapPreload,
    SndStopAll,
    SetSoundMapId,
    MusicState,
    WorldBounds,
    AgentViewInit,
    AgentViewShutdown,
    PlaceCamera,
    CpsClear,
    GrFontReleaseIdleRanges,
    IconCache,
    BuildSummary,
    SendSummary,
    GuildTarget,
    CrashEmail,
    AccountOnList,
    InSetTerritory,
    StoreLastLocation,
    FrAddTexture,
    UiGetSettings,

    {UiWindowButtonProc, UiRatingProc, UiCtlMsgBoxProc, UiOptionsProc, UiPregameProc,
     LdFrameProc, ActCreateProc, ActEditProc, CharCreateProc, GmViewProc,
     ActConciseOfferProc, UiNetWaitProc, UiReconnectScreenProc, UiErrorScreenProc},
};

static UiShellServices s_services = kReal;

UiShellServices* UiShellGetServices() { return &s_services; }
const UiShellServices& UiShellRealServices() { return kReal; }
