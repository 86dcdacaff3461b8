#include "FuzzSession.h"
#include "File.h"
#include "Handle.h"
#include "ExeFileArchive.h"
#include "Fuzz.h"
#include "Array.h"
#include "CtApi.h"
#include "EvtApi.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "FrApi.h"
#include "GrDevice.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrTime.h"
#include "GmContext.h"
#include "UiContext.h"
#include "GmTradeCodes.h"
#include "GmView.h"
#include "GmViewLocal.h"
#include "ImeLocal.h"
#include "ItCliLocal.h"
#include "Agent.h"
#include "AvApi.h"
#include "Map.h"
#include "MdlLoad.h"
#include "Prop.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "SndTest.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include "ChCli.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "InvCodes.h"
#include "MainCli.h"
#include "MsCli.h"
#include "UiRootLocal.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The world of one session: the client libraries' property set, the
// framework's root and the real screen manager, which loads the map and
// makes the game view as it does when the server enters the player into
// a map; its handlers of what the server drives (character creation, a
// lost connection, district counts, travel) hear the session's messages.
namespace {

// Every string id the product's texts use, each one empty: the windows
// decode their texts without waiting for a download.
constexpr uint32_t kStrings = 100352;
constexpr uint32_t kStringFileId = 7102;
constexpr int32_t kScreenW = 1280, kScreenH = 960;

PropContext* s_props = nullptr;
// The text context outlives the sessions: its cache of the string file
// (every string id the product uses) is read once, not at every session.
PropContext* s_textProps = nullptr;
void* s_sessionText = nullptr;
HArchive s_archive = 0;
std::wstring s_archivePath;

// An empty archive of the session's own as the default, as the client's:
// the windows' art is looked up there, and asked of a download that never
// comes; the mission store is written there. Made afresh for each session
// and closed with it, once the file layer's threads have finished its
// writes and commits: what the archive holds in memory (its free ranges
// grow with the writes of earlier sessions) does not outlive the session.
void OpenArchive() {
    DeleteFileW(s_archivePath.c_str());
    s_archive = FileArchiveOpen(s_archivePath.c_str(), kFileWrite, nullptr, nullptr);
    if (!s_archive) {
        fprintf(stderr, "fuzz: no scratch archive for the game session\n");
        return;
    }
    FileArchiveSetDefault(s_archive);
    FileArchiveSetAutoCommit(s_archive, true);
}

void CloseArchive() {
    if (!s_archive)
        return;
    ExeFileWaitWrites(ExeFileArchiveObjectOf(FileArchiveGetExe(s_archive)));
    HandleClose(s_archive);
    s_archive = 0;
}
void* s_text = nullptr;
HFrame s_manager = 0, s_view = 0;
// A device without a back end, as the default: the windows that render a
// model into their frame (the hero's doll among the inventory's and the
// skills window's posse) set up its transforms and passes, and nothing is
// drawn. Made with the session and ended with it, once its windows went.
HGrDevice s_device = nullptr;
uint32_t s_counters[2] = {};
// Longer than the text cache keeps an unused string.
constexpr uint32_t kTextIdleStep = 120000;

void NoRequest(uint32_t, const uint32_t*, uint32_t) {}
void NoIdle(void (*)(), uint32_t) {}
void NoCancel(void (*)()) {}

// The game view's own services but for drawing: the map's update and
// render and the device's passes need a device, which would make every
// input slow. The time step, the camera, the agents' and the windows'
// logic stay the real ones.
GmViewServices s_services;

void NoMapUpdate(const float*, const float*, float, float light[3]) {
    light[0] = 0, light[1] = 0, light[2] = 1;
}
void NoViewChange(const float*, const float*, const float*) {}
void NoBracket(uint32_t) {}
void NoQueue(const Array<HGrModel>*) {}
void NoPass() {}
void NoSecondPass(uint32_t, const HGrModel*, float) {}
uint32_t NoRender(Array<HGrModel>*, const Array<HHandle>*, float, uint32_t*) { return 0; }
void NoPost(const Array<HGrModel>*, const Array<HHandle>*, uint32_t, uint32_t) {}

// The screen manager's own services but for the pre-game scene, the
// downloads and what leaves the process (the map's preload, one update and
// render at the spawn point that builds the sky, is the real one, on the
// device without a back end): the pre-game scene needs a device and the loading screen follows the
// downloads (plain screens stand in for them, as in the shell's tests),
// the download layer and its archive are not started (no file server: the
// session's archive is a scratch one),
// and a session reset, a reconnect or a page opened in a browser would
// reach past the session's one connection. Everything the
// manager decides and the map, agent views, windows and summary it makes
// and takes down are the real ones.
UiShellServices s_shell;
void NoFlush() {}
void NoSessionReset() {}
void NoQuit() {}
uint32_t NoReconnect() { return 0; }
void NoRepeatConnect() {}
intptr_t NoUrl(const char*) { return 0; }
void NoDownloadMode(uint32_t) {}
void NoStartLists(uint32_t) {}
void NoManifest() {}

// The inventory, the skills and the party window as their keys open them.
constexpr uint32_t kActionInventory = 139, kActionSkills = 143, kActionPartyWindow = 191;
// The windows' rows among the view's windows.
constexpr uint32_t kRowSkills = 10, kRowInventory = 17, kRowTrade = 53, kRowVendor = 54;

void Tick(uint32_t ms) {
    EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
    FrOnTimeStep(&step, &ms);
    TextCacheTick(ms);
    EvtInfo draw = {0, kEvtDraw, 4, nullptr, s_counters};
    FrOnDraw(&draw, &ms);
    TextReleaseBuffers();
}

// Shown and enabled frames under frame, in creation order, depth first.
void Collect(HFrame frame, Array<HFrame>* out) {
    for (HFrame child = FrGetChildByOrder(frame, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(frame, kFrNextChild, child)) {
        if (!FrIsShown(child) || !FrIsEnabled(child))
            continue;
        out->Add(child);
        Collect(child, out);
    }
}

void Mouse(uint32_t kind, Vec2 at, uint32_t button, uint32_t held, uint32_t doubleClick) {
    EvtMouseInfo m = {button, doubleClick, at.x / kScreenW, at.y / kScreenH, held, 0};
    EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
    // As the dispatcher does: the input state first, then the framework.
    EvtTrackInputState(kind, &m);
    FrOnInputEvent(&info, &m);
}

// A key, down and up, to whatever holds the focus or has it registered.
void PressKey(uint32_t code, uint32_t modifiers) {
    EvtKeyInfo key = {code, 0, modifiers};
    uint32_t stop = 0;
    EvtInfo down = {0, kEvtKeyDown, sizeof key, &stop, nullptr};
    EvtTrackInputState(kEvtKeyDown, &key);
    FrOnInputEvent(&down, &key);
    EvtInfo up = {0, kEvtKeyUp, sizeof key, &stop, nullptr};
    EvtTrackInputState(kEvtKeyUp, &key);
    FrOnInputEvent(&up, &key);
}

}  // namespace

void FuzzSessionSetUp() {
    s_archivePath = FuzzScratchFile(L"game-session", L"dat");
    StringFileWriter writer;
    for (uint32_t i = 0; i < kStrings; ++i)
        writer.Empty();
    TestTextFile::s_file = {writer.Bytes(), true};
    PrResetForTest();
    PrStoreGet()->loaded = 1;
    s_textProps = PropContextCreate(kPropInteractive | kPropNoCreate);
    ExeThreadSetSlots(s_textProps);
    PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
    TestTextFile::ServeOneFile(kStringFileId, kStrings);
    s_text = PropGet(kPropSlotText);
    ExeThreadSetSlots(nullptr);
    // The input method's composition, which the client's window makes when
    // it opens: an edit that takes the focus (a vendor page's, a chat
    // line's) hands it its text.
    ImeResetForTest();
    s_services = *GmViewGetServices();
    s_services.mapUpdate = NoMapUpdate;
    s_services.modelViewChanged = NoViewChange;
    s_services.mapGatherBracket = NoBracket;
    s_services.modelQueue = NoQueue;
    s_services.animPassEnd = NoPass;
    s_services.mapSecondPass = NoSecondPass;
    s_services.modelPassEnd = NoPass;
    s_services.mapRender = NoRender;
    s_services.deviceFlush = NoPass;
    s_services.postRender = NoPost;
    GmViewSetServices(&s_services);
    s_shell = UiShellRealServices();
    s_shell.grDeviceFlush = NoFlush;
    s_shell.gcSessionReset = NoSessionReset;
    s_shell.evtRequestQuit = NoQuit;
    s_shell.msCliReconnect = NoReconnect;
    s_shell.msCliRepeatConnect = NoRepeatConnect;
    s_shell.urlOpen = NoUrl;
    s_shell.dnSetMode = NoDownloadMode;
    s_shell.dnRequestStartLists = NoStartLists;
    s_shell.dnStopManifest = NoManifest;
    s_shell.procs.pregame = UiStandInScreenProc;
    s_shell.procs.loading = UiStandInScreenProc;
    *UiShellGetServices() = s_shell;
    // The client's joins between its libraries: the character client asks
    // the map client for the player's number, the party client for its
    // members, and so on.
    ClientLinkLibraries();
}

void FuzzSessionBegin() {
    OpenArchive();
    s_props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(s_props);
    static_cast<EvtContext*>(PropGet(kPropSlotEventContext))->flags |= kEvtCtxMain;
    s_sessionText = PropGet(kPropSlotText);
    PropSet(kPropSlotText, s_text);
    // No file server: item art is never fetched.
    ItCliDownload& download = ItCliGetDownload();
    download.request = NoRequest;
    download.callWhenIdle = NoIdle;
    download.cancel = NoCancel;
    s_device = GrDeviceCreate(2, 0, nullptr);
    if (!s_device)
        fprintf(stderr, "fuzz: no device for the game session\n");
    FrInitialize(nullptr);
    int32_t size[2] = {kScreenW, kScreenH};
    EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
    EvtResetInputState();
    EvtTrackInputState(kEvtWindowSize, size);
    FrOnWindowSize(&info, size);
    // The account's preferences as a new account has them, the key map
    // among them: the keys that open the windows are bound.
    PrResetAccount();
    // The in-game records the client makes at its start: the game's, the
    // tournament's, the guild's, the help guide's history, the observer's.
    UiContextCreate();
    // The root window starts the chat library before the screen manager.
    CtApiInit();
    // The screen manager as the root window makes it, filling the screen;
    // it opens with the pre-game screen.
    s_manager = FrCreate(0, kFrStyleFillParent, kUiRootChildGame, UiGameProc, 0, L"Game");
    // The map client's announcements of an entry, as when the server
    // enters the player into map 40: the loading screen, the map's load
    // (an empty one of the default size: no file has its name), then the
    // agents' reset that has the manager make the game view.
    const MsCliConnectStartEvent start = {FuzzSessionId(2), 0, 1};
    FrBroadcast(kMsCliEventConnectStart, &start);
    uintptr_t loaded = 0;
    const MsCliMapFileEvent map = {L"(null)", FuzzSessionId(2), 1, 0, 0, 0, 0, &loaded};
    FrBroadcast(kMsCliEventMapFile, &map);
    FrBroadcast(kChCliEventMapReset);
    s_view = FrGetChild(s_manager, kUiGameChildView);
    if (!loaded || !s_view)
        fprintf(stderr, "fuzz: the screen manager made no game view\n");
    Tick(16);
}

void FuzzSessionEnd() {
    if (!s_props)
        return;
    // The screen manager leaves the world as it goes (the map and the agent
    // views with it) unless a lost connection made it leave before.
    FrShutdown();
    s_manager = s_view = 0;
    if (s_device)
        HandleClose(s_device);
    s_device = nullptr;
    CtApiShutdown();
    // The game context takes its owners' records with it.
    UiContextDestroy();
    if (MapIsLoaded()) {
        AgentViewShutdown();
        MapUnload();
    }
    // The model cache parks the models that went (the agents' markers
    // among them) for a second's grace, for a quick reuse: what it parks
    // turns on the session's last moments, so it goes, as at the client's
    // end.
    ModelCacheFlush();
    // The sound front end keeps a bounded record of what was played.
    SndTestClearPlays();
    // The text context outlives the sessions, and what it keeps would carry
    // one input's history into the next one's measure: the strings it holds
    // (each with room for as many waiting requests as it once had) go as
    // after a long idle time, the strings handed out this session go as at
    // the end of a frame, and so does the pool of their buffers, whose sizes
    // turn on which buffer held which string.
    for (size_t live = 0, before = ~size_t(0), ticks = 0; live != before && ticks < 1000; ++ticks) {
        before = live;
        TextCacheTick(kTextIdleStep);
        live = FuzzHeapLive();
    }
    TextReleaseBuffers();
    TextBuffersFree(static_cast<TextContext*>(s_text));
    // So do the finished decode requests kept for reuse, whose texts' room
    // turns on which request held which text.
    TextDecodeFreeIdle(static_cast<TextContext*>(s_text));
    PropSet(kPropSlotText, s_sessionText);
    ItCliResetDownload();
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(s_props);
    s_props = nullptr;
    PrResetForTest();
    PrStoreGet()->loaded = 1;
    // The composition the session's edits left goes, so that the next
    // input starts from an empty one of the same size.
    ImeResetForTest();
    CloseArchive();
}

void FuzzSessionReset() {
    FuzzSessionEnd();
    FuzzSessionBegin();
}

void FuzzSessionOpenWindows() {
    if (!s_props)
        return;
    HFrame view = FrGetChild(s_manager, kUiGameChildView);
    if (!view)
        return;
    for (uint32_t action : {kActionInventory, kActionSkills, kActionPartyWindow}) {
        uint32_t position = 0, key = 0;
        if (FrFindKeyAction(action, &position, &key))
            PressKey(key, 0);
        else
            fprintf(stderr, "fuzz: no key is bound to action %u\n", unsigned(action));
    }
    // The trade's prompt, which the partner's request opened: its "View
    // Trade" button.
    if (HFrame trade = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + kRowTrade)))
        FrSend(trade, kGmTradeShowView);
    Tick(16);
    // What a trace of an input starts with: the windows the session opened.
    if (getenv("VT_FUZZ_SESSION_TRACE")) {
        static const struct {
            const char* name;
            int32_t child;
        } kWindows[] = {
            {"inventory", int32_t(kGmViewChildRegistryFirst + kRowInventory)},
            {"skills", int32_t(kGmViewChildRegistryFirst + kRowSkills)},
            {"party", int32_t(kGmViewChildParty)},
            {"trade", int32_t(kGmViewChildRegistryFirst + kRowTrade)},
            {"vendor", int32_t(kGmViewChildRegistryFirst + kRowVendor)},
        };
        fprintf(stderr, "windows:");
        for (const auto& w : kWindows) {
            HFrame frame = FrGetChild(view, w.child);
            fprintf(stderr, " %s %s", w.name, frame ? (FrIsShown(frame) ? "shown" : "hidden") : "none");
        }
        fprintf(stderr, "\n");
    }
}

void FuzzSessionLoseConnection(uint32_t reason) {
    if (s_props)
        FrBroadcast(kMsCliEventConnectionLost, reason);
}

void FuzzSessionStep(uint32_t ms) {
    if (s_props)
        Tick(ms);
}

void FuzzSessionAct(uint32_t what, uint32_t which, uint32_t more) {
    if (!s_props)
        return;
    if ((what & 3) == 3) {
        PressKey(more % kFrKeyNone, (what >> 2) & 7);
        return;
    }
    FrLayoutAll();
    Array<HFrame> frames;
    Collect(0, &frames);
    if (frames.Empty())
        return;
    HFrame target = frames[(which | more << 8) % frames.Count()];
    Vec2 size{}, at{};
    FrGetPlacementInfo(target, nullptr, &size, nullptr, nullptr);
    FrScreenToFrame(&at, target, {size.x / 2, size.y / 2}, 0);
    const uint32_t button = (what & 3) == 1 ? 2 : 0;
    const uint32_t doubleClick = (what & 3) == 2;
    Mouse(kEvtMouseMove, at, 5, 0, 0);
    Mouse(kEvtMouseDown, at, button, 1u << button, doubleClick);
    Mouse(kEvtMouseUp, at, button, 0, 0);
}

uint32_t FuzzSessionId(uint32_t index) {
    // The double's world: player 3, agent 10, map 40, the bags and items
    // the seeds make, a party, and the agent numbers' edges.
    static const uint32_t kIds[16] = {3, 10, 40, 1, 2, 101, 102, 0x30000003, 4, 77, 0xFFFF, 0x10000, 11, 12, 5, 8};
    return kIds[index & 15];
}

uint32_t FuzzSessionTextUnit(uint32_t pick) {
    static const uint16_t kUnits[16] = {0x0001, 0x0002, 0x0003, 0x0100, 0x0101, 0x0107, 0x010A, 0x8101,
                                        0x7FFF, 0xD800, 0xDC00, 0xFFFF, 'A',    '[',    '\\',   ']'};
    return kUnits[pick & 15];
}
