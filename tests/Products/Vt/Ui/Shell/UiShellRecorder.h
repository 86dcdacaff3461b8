/*
 * Records each call that the root frame and the screen manager make into the shell's service table
 * as one text line, so a test can check the order of those calls. Recorder() starts from the real
 * services and replaces entries with lambdas. Each replaced entry appends to s_lines, returns a
 * field of s_answers, or both, and a few also pass the call on to the real frame layer. The
 * fourteen screen procs are instantiations of one template, told apart by N; they log creation,
 * destruction and control codes and answer a few queries. UiShellFixture::SetUp resets all the
 * shared statics before it installs the recorder, and TearDown puts the real services back, so
 * each test starts from an empty record and default answers.
 */
#pragma once
#include "FrCodes.h"
#include "UiRecorder.h"
#include "UiGame.h"
#include "UiRoot.h"
#include "UiRootLocal.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "FrKey.h"
#include "FrTime.h"
#include "LiveObjectCheck.h"
#include "MainCli.h"
#include "Prop.h"
#include "ExeThread.h"
#include "TextApi.h"
#include "UiTestNames.h"
#include <map>

// The root frame and the screen manager on the real frame layer (a bare
// context, no device), with a recorder in place of every service they call
// and screen doubles that write down what they are created with and the
// codes they receive. Each call is one line in s_lines, in order.
namespace UiShellTest {

using Lines = std::vector<std::string>;

// Values the recorder's query entries hand back. SetUp resets this to these defaults before each
// test, so a test sets only the fields its case needs.
struct Answers {
    uint32_t mode = kUiModeWindowed;
    uint32_t borderless = 0;
    uint32_t width = 1024, height = 768;
    int32_t fontSize = 0;
    uint32_t debug = 0;
    uint32_t accountType = 0;
    int32_t accountTerritory = 0;
    uint64_t contentBits = 0, featureBits = 0;  // the current sets
    int32_t territory = 0;
    uint32_t mapEntryFlag = 0;
    uint32_t mapId = 100;
    uint32_t mapType = 1;
    uint32_t mapKind = 0;
    uint32_t districtLanguage = 2;
    uint32_t partyTravels = 0;
    uint32_t busy = 0;
    uint32_t hasReconnect = 0;
    uint32_t reconnectFor = 0;  // not 0: the first word of the only key the record is for
    // Returned by msCliReconnect, which also records a line whatever this value is.
    uint32_t reconnectStarts = 1;
    uint32_t takesDisconnect = 0;
    uint32_t mapLoads = 1;
    uint32_t mapLoaded = 0;
    int32_t storedMission = 877;
    uint32_t lastKnown = 0;
    int32_t lastMission = 877;
    // Copied whole by storeLastLocation: four words, sixteen bytes.
    uint32_t lastTarget[4] = {};
    uint32_t summaryReady = 1;
    uint32_t profession = 3;
    uint32_t itemsValid = 1;
    uint32_t guildTarget = 0;
    uint32_t pregameState = kUiStateCharSelect;
    uint32_t charCreateOpen = 0;   // the answer to query 0x10000167
    uint32_t disconnectTaken = 0;  // the answer to query 0x10000168
    // msPerfRate answers perfIn for meter 0 and perfOut for any other meter.
    uint32_t perfIn = 10, perfOut = 20, pingNow = 30, pingAverage = 40;
    float serverCpu = 0.25f;
};

// The record that every recording entry appends to, one string per call in call order; Take()
// empties it.
inline Lines s_lines;
inline Answers s_answers;
inline ClientSettings s_settings;
inline EvtHandler s_hooked;  // the last handler hooked
// Counter behind the handles grPerfGraphCreate gives out. It is pre-incremented, so the first
// graph after SetUp is handle 1 and the second is handle 2.
inline uint32_t s_nextGraph;
// Key -1 holds the last text that showMessage got for a channel; a later text for the same key
// replaces the earlier one.
inline std::map<std::pair<int32_t, uint32_t>, Words> s_texts;  // (dialog child id, code) -> text; (-2, channel) the chat log's lines

inline void Line(const std::string& text) { s_lines.push_back(text); }
using UiTest::Join;
using UiTest::Narrow;
inline std::string Hex(uint32_t v) { return UiTest::Hex(v); }

// Screen doubles: "<name> create <child id> <style hex>" on creation,
// "<name> destroy <child id>" when destroyed, "<name> <code>" for every
// control code.
template <int N>
struct ScreenName;
// Defines the ScreenName specialization that gives screen N its name in the record. Procs() passes
// ScreenProc<0> to <13> in this same numbering.
#define UI_SHELL_SCREEN(n, text) \
    template <>                  \
    struct ScreenName<n> {       \
        static constexpr const char* name = text; \
    };
UI_SHELL_SCREEN(0, "button")
UI_SHELL_SCREEN(1, "rating")
UI_SHELL_SCREEN(2, "dialog")
UI_SHELL_SCREEN(3, "options")
UI_SHELL_SCREEN(4, "pregame")
UI_SHELL_SCREEN(5, "loading")
UI_SHELL_SCREEN(6, "accountCreate")
UI_SHELL_SCREEN(7, "accountEdit")
UI_SHELL_SCREEN(8, "charCreate")
UI_SHELL_SCREEN(9, "gameView")
UI_SHELL_SCREEN(10, "accountOffer")
UI_SHELL_SCREEN(11, "netWait")
UI_SHELL_SCREEN(12, "reconnect")
UI_SHELL_SCREEN(13, "error")
#undef UI_SHELL_SCREEN

// Set: a screen being destroyed also writes down the screen state then.
inline bool s_stateOnDestroy;
// What the dialog's check box answers (control code 71).
inline uint32_t s_ticked;
// The login record code 79 carried, as "email password character".
inline std::string s_login;

// One frame proc per screen double, chosen at compile time by N, so each screen keeps only its own
// branches. The frame layer calls it with the message m and its two words w and l.
template <int N>
uintptr_t ScreenProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    const std::string name = ScreenName<N>::name;
    // A message that comes with no frame is recorded with child id -99.
    int32_t id = m->frame ? FrGetChildId(m->frame) : -99;
    switch (m->code) {
        case kFrCodeCreate.code: {
            // The create word carries the screen's creation data. Only the loading (5), reconnect
            // (12) and error (13) screens read a record from it, and only when it is non-zero.
            uintptr_t data = *FrWParam(kFrCodeCreate, w);
            std::string extra;
            if (N == 12 && data) {
                auto* r = reinterpret_cast<const UiReconnectData*>(data);
                extra = Join({r->countdown, r->textId});
            } else if (N == 13 && data) {
                auto* e = reinterpret_cast<const UiErrorData*>(data);
                extra = Join({e->textId, e->kind, e->error, e->details});
            } else if (N == 5 && data) {
                auto* d = reinterpret_cast<const UiLoadingData*>(data);
                extra = Join({d->words[0], d->words[1], d->words[2]});
            } else if (N == 9) {
                extra = Join({data});
            }
            // For example, the error double created as child 3 gives "error create 3", then its
            // style in hex, then the four fields of the UiErrorData as Join renders them.
            Line(name + " create " + std::to_string(id) + " " + Hex(m->style) + extra);
            return 0;
        }
        case kFrCodeDestroy.code:
            Line(name + " destroy " + std::to_string(id) +
                 (s_stateOnDestroy ? " state " + std::to_string(UiGetScreenState()) : ""));
            return 0;
        default:
            break;
    }
    // Frame-layer messages below the first control code get the default handling and no line. Only
    // control codes reach the record.
    if (m->code < kFrFirstControlCode)
        return FrDefProc(m, w, l);
    // The pregame double answers the screen-state query with s_answers.pregameState and records no
    // line for it.
    if (N == 4 && m->code == kUiPregameScreenState.code)
        return s_answers.pregameState;
    // Code 71 on the dialog writes s_ticked through l, which must point at a uint32_t; no line is
    // recorded.
    if (N == 2 && m->code == 71) {
        *reinterpret_cast<uint32_t*>(l) = s_ticked;
        return 0;
    }
    // The login record's three fields are kept as text in s_login. The code then falls through, so
    // it is recorded as a line too.
    if (N == 4 && m->code == kUiPregameAutoLogin.code) {
        auto* login = reinterpret_cast<const UiLoginRecord*>(w);
        s_login = Narrow(login->email) + " " + Narrow(login->password) + " " + Narrow(login->character);
    }
    // Dialog codes 72 to 78, except 74, read a non-null w as a uint16_t text and store it per
    // (child id, code). A later text for the same pair replaces the earlier one.
    if (N == 2 && w && m->code >= 72 && m->code <= 78 && m->code != 74)
        s_texts[{id, m->code}] = WordsOf(reinterpret_cast<const uint16_t*>(w));
    // Only the pregame enable code and options code 85 append w to the line; every other control
    // code records just its number.
    bool withWord = (N == 4 && m->code == kUiPregameEnable.code) || (N == 3 && m->code == 85);
    Line(name + " " + std::to_string(m->code) + (withWord ? Join({w}) : ""));
    return 0;
}

// The initializer fills the fields of UiShellProcs in declaration order with ScreenProc<0> through
// ScreenProc<13>.
inline UiShellProcs Procs() {
    return {ScreenProc<0>, ScreenProc<1>, ScreenProc<2>,  ScreenProc<3>,  ScreenProc<4>,
            ScreenProc<5>, ScreenProc<6>, ScreenProc<7>,  ScreenProc<8>,  ScreenProc<9>,
            ScreenProc<10>, ScreenProc<11>, ScreenProc<12>, ScreenProc<13>};
}

// Renders a travel record as one string: kind, first target word and district through Join, then
// language, mission and territory in decimal.
inline std::string Travel(const UiTravelRecord* r) {
    return Join({r->kind, r->target[0], r->district}) + " " + std::to_string(r->language) + " " +
           std::to_string(r->mission) + " " + std::to_string(r->territory);
}

// Builds on the real table, so any entry not replaced here keeps its real behaviour.
inline UiShellServices Recorder() {
    UiShellServices r = UiShellRealServices();
    // The last handler hooked is kept in s_hooked, where a test can reach it to deliver the event
    // by hand.
    r.evtHookEvent = [](uint32_t kind, EvtHandler handler, int32_t) {
        Line("EvtHookEvent" + Join({kind}));
        s_hooked = handler;
    };
    r.evtUnhookEvent = [](uint32_t kind, EvtHandler) { Line("EvtUnhookEvent" + Join({kind})); };
    // Seconds are recorded as whole tenths, truncated: 1.5 s gives "15ds" and 0.25 s gives "2ds".
    r.evtTimerCreate = [](EvtHandler, uint32_t data, float seconds) {
        Line("EvtTimerCreate" + Join({data}) + " " + std::to_string(int(seconds * 10)) + "ds");
    };
    r.evtTimerCancel = [](EvtHandler, uint32_t data) { Line("EvtTimerCancel" + Join({data})); };
    r.evtRequestQuit = [] { Line("EvtRequestQuit"); };
    // The two queries that AnswerQueries handles, and the screen-state query, get no line. Every
    // broadcast, recorded or not, still goes to the real FrBroadcast, which is where those queries
    // are answered.
    r.frBroadcast = [](uint32_t code, uintptr_t w, uintptr_t l) {
        if (code != kUiEvtCharCreateOpen.code && code != kUiEvtDisconnectTaken.code && code != kUiEvtScreenState.code) {
            std::string extra;
            // For game-entered and world-ready, w points at two or more uint32_t words, and the
            // first two are added to the line.
            if ((code == kUiEvtGameEntered.code || code == kUiEvtWorldReady.code) && w)
                extra = Join({reinterpret_cast<const uint32_t*>(w)[0], reinterpret_cast<const uint32_t*>(w)[1]});
            // These two codes carry a C string in w, which is appended after a space.
            if ((code == 0x1000017C || code == 0x1000017D) && w)
                extra = std::string(" ") + reinterpret_cast<const char*>(w);
            Line("FrBroadcast " + Hex(code) + extra);
        }
        FrBroadcast(code, w, l);
    };
    // Recorded and then passed on, so the key registration really takes effect on the frame.
    r.frKeyRegister = [](HFrame frame, uint32_t code, uint32_t flags) {
        Line("FrKeyRegister" + Join({code, flags}));
        FrKeyRegister(frame, code, flags);
    };
    r.frKeyUnregister = [](HFrame frame, uint32_t code, uint32_t flags) {
        Line("FrKeyUnregister" + Join({code, flags}));
        FrKeyUnregister(frame, code, flags);
    };
    r.frCursorDefine = [](uint32_t index, const wchar_t* name, uint32_t x, uint32_t y) {
        Line("FrCursorDefine" + Join({index}) + " " + Narrow(name) + Join({x, y}));
    };
    r.frShowUi = [](int show) { Line("FrShowUi" + Join({uint64_t(show)})); };
    r.frSetFontSize = [](int32_t level) { Line("FrSetFontSize " + std::to_string(level)); };
    r.frGetFontSize = [] { return s_answers.fontSize; };
    r.frLayoutAll = [] { Line("FrLayoutAll"); };
    r.setMessageBoxIcons = [](uint32_t id) { Line("SetMessageBoxIcons" + Join({id})); };
    r.exeSetAppInfo = [](const char* name, uint32_t word) { Line(std::string("ExeSetAppInfo ") + name + Join({word})); };
    r.programId = [] { return 1u; };
    r.grDeviceExists = [] { return 1u; };
    r.grDeviceGetMode = [] { return s_answers.mode; };
    // Only borderless, width and height have answers; any other setting reads 0, whatever the
    // mode.
    r.grDeviceGetSetting = [](uint32_t, uint32_t setting) -> uint32_t {
        switch (setting) {
            case kUiSettingBorderless: return s_answers.borderless;
            case kUiSettingWidth: return s_answers.width;
            case kUiSettingHeight: return s_answers.height;
            default: return 0;
        }
    };
    r.grDeviceSetSetting = [](uint32_t mode, uint32_t setting, uint32_t value) {
        Line("GrDeviceSetSetting" + Join({mode, setting, value}));
    };
    r.grDeviceSelectWindowed = [] { Line("GrDeviceSelectWindowed"); };
    r.grDeviceMinimize = [] { Line("GrDeviceMinimize"); };
    r.grDeviceShowGraphs = [](uint32_t on) { Line("GrDeviceShowGraphs" + Join({on})); };
    r.grDeviceFlush = [] { Line("GrDeviceFlush"); };
    // Records the title, each name with its colour, and the range truncated to integers. It then
    // gives out the next counter value as the handle.
    r.grPerfGraphCreate = [](const wchar_t* title, uint32_t count, const wchar_t* const* names,
                             const uint32_t* colours, const float range[2]) {
        std::string line = "GrPerfGraphCreate " + Narrow(title);
        for (uint32_t i = 0; i < count; ++i)
            line += " [" + Narrow(names[i]) + " " + Hex(colours[i]) + "]";
        Line(line + Join({uint64_t(range[0]), uint64_t(range[1])}));
        return reinterpret_cast<HHandle>(uintptr_t(++s_nextGraph));
    };
    r.grPerfGraphSetValues = [](HHandle graph, const float* values) {
        // Only the first value is recorded, truncated to an integer.
        Line("GrPerfGraphSetValues" + Join({uint64_t(uintptr_t(graph)), uint64_t(values[0])}));
    };
    r.handleClose = [](HHandle h) { Line("HandleClose" + Join({uint64_t(uintptr_t(h))})); };
    r.msgPerfRate = [](uint32_t meter) { return meter == 0 ? s_answers.perfIn : s_answers.perfOut; };
    r.gcGetPing = [](uint32_t* now, uint32_t* average) {
        *now = s_answers.pingNow;
        *average = s_answers.pingAverage;
        return 1u;
    };
    r.gcGetServerCpu = [] { return s_answers.serverCpu; };
    r.gcGetAccountType = [] { return s_answers.accountType; };
    r.gcGetAccountTerritory = [] { return s_answers.accountTerritory; };
    r.gcGetTerritory = [] { return s_answers.territory; };
    r.gcSessionReset = [] { Line("GcSessionReset"); };
    // Every summary request gets the same character, with id word 9 and name "Last", whatever name
    // is asked for.
    r.gcGetCharacterSummary = [](const wchar_t*, GcApi::CCharacter* out) {
        *out = {};
        out->id[0] = 9;
        wcscpy(out->name, L"Last");
    };
    // Bits are given only for the current set (argument 1); any other set reads empty.
    r.gcGetAccountContentBits = [](uint32_t current) { return current == 1 ? s_answers.contentBits : 0; };
    r.gcGetAccountFeatureBits = [](uint32_t current) { return current == 1 ? s_answers.featureBits : 0; };
    r.dnPump = [] {
        Line("DnPump");
        return 0u;
    };
    r.textCacheTick = [](uint32_t) { Line("TextCacheTick"); };
    r.setFlushPeriod = [](uint32_t ms) { Line("SetFlushPeriod" + Join({ms})); };
    r.sndUpdate = [] { Line("SndUpdate"); };
    r.ctApiInit = [] { Line("CtApiInit"); };
    r.ctApiShutdown = [] { Line("CtApiShutdown"); };
    // The chat log's text is stored under child id -2, and the call reports 1.
    r.chatLogAddLine = [](const uint16_t* text, uint32_t channel) {
        s_texts[{-2, channel}] = WordsOf(text);
        Line("ChatLogAddLine" + Join({channel}));
        return 1u;
    };
    r.chatLogTell = [](uint32_t code, uintptr_t) { Line("ChatLogTell " + Hex(code)); };
    r.chatEditForward = [](uint32_t entry, uint32_t code, uintptr_t, uintptr_t) {
        Line("ChatEditForward" + Join({entry}) + " " + Hex(code));
    };
    r.showMessage = [](uint32_t channel, const uint16_t* text) {
        s_texts[{-1, channel}] = WordsOf(text);
        Line("ShowMessage" + Join({channel}));
    };
    r.freeChatSlots = [] { Line("FreeChatSlots"); };
    // No agent has a name here: every lookup returns null.
    r.agentName = [](uint32_t) -> const uint16_t* { return nullptr; };
    // Encoded, as the character client hands names out.
    r.playerName = [](uint32_t) { return UiTestEncodedName(L"Sender"); };
    r.avHideBegin = [] { Line("AvHideBegin"); };
    r.avHideEnd = [] { Line("AvHideEnd"); };
    r.screenshotBegin = [](uint32_t keep) { Line("ScreenshotBegin" + Join({keep})); };
    r.screenshotCapture = [] { Line("ScreenshotCapture"); };
    r.languageShowDefault = [] { Line("LanguageShowDefault"); };
    r.languageRevertAll = [] { Line("LanguageRevertAll"); };
    r.loadingIndicatorAllow = [](uint32_t on) { Line("LoadingIndicatorAllow" + Join({on})); };
    r.urlOpen = [](const char* address) -> intptr_t {
        Line(std::string("UrlOpen ") + address);
        return 33;
    };
    // Besides recording, this entry really creates the error screen as child id of parent. It
    // passes a UiErrorData that lives only for this call as the creation data.
    r.showRequestError = [](HFrame parent, int32_t id, uint32_t kind, uint32_t error, uint32_t details) {
        Line("ShowRequestError" + Join({uint64_t(id), kind, error, details}));
        UiErrorData data = {0, kind, error, details, 0};
        UiGameCreateChild(parent, id, 0, UiShellGetServices()->procs.error, uintptr_t(&data), 0);
    };
    r.friendInit = [] { Line("FriendInit"); };
    r.friendShutdown = [] { Line("FriendShutdown"); };
    r.friendSetStatus = [](uint32_t status) { Line("FriendSetStatus" + Join({status})); };
    r.msCliHookEvents = [] { Line("MsCliHookEvents"); };
    r.msCliUnhookEvents = [] { Line("MsCliUnhookEvents"); };
    r.msCliPassEvent = [](uint32_t code, uintptr_t) { Line("MsCliPassEvent " + Hex(code)); };
    r.msCliIsDebugEnabled = [] { return s_answers.debug; };
    r.msCliGetMapEntryFlag = [] { return s_answers.mapEntryFlag; };
    r.msCliGetMapId = [] { return s_answers.mapId; };
    r.msCliGetMapType = [] { return s_answers.mapType; };
    r.msCliGetMapKind = [] { return s_answers.mapKind; };
    r.msCliGetDistrictLanguage = [] { return s_answers.districtLanguage; };
    r.msCliMarkChaptersStale = [] { Line("MsCliMarkChaptersStale"); };
    r.msCliGetFlushMs = [] { return int32_t(16); };
    r.msCliSetEmail = [](const wchar_t* email) { Line("MsCliSetEmail " + Narrow(email)); };
    r.msCliTakeAccount = [](const uint32_t*, const wchar_t* name) { Line("MsCliTakeAccount " + Narrow(name)); };
    // A null character name is recorded as "0".
    r.msCliSendEntry = [](const wchar_t* c) { Line("MsCliSendEntry " + (c ? Narrow(c) : std::string("0"))); };
    r.msCliDropPending = [] { Line("MsCliDropPending"); };
    r.msCliPartyTravels = [] { return s_answers.partyTravels; };
    r.msCliIsBusy = [] { return s_answers.busy; };
    r.msCliTravel = [](uint32_t kind, uint32_t list, const UiTravelRecord* record) {
        Line("MsCliTravel" + Join({kind, list}) + Travel(record));
    };
    // The list kind is 7 for a special travel and 5 otherwise; the record is not read.
    r.msCliListKindFor = [](const UiTravelRecord*, uint32_t special) { return special ? 7u : 5u; };
    // With reconnectFor 0, every key, null included, gets hasReconnect. Otherwise a null key, or
    // one whose first word differs, gets 0. For example, with reconnectFor 5, a key starting with
    // 5 gets hasReconnect and one starting with 6 gets 0.
    r.msCliHasReconnectFor = [](const uint32_t* key) {
        if (s_answers.reconnectFor && (!key || key[0] != s_answers.reconnectFor))
            return 0u;
        return s_answers.hasReconnect;
    };
    r.msCliReconnect = [] {
        Line("MsCliReconnect");
        return s_answers.reconnectStarts;
    };
    r.msCliClearReconnect = [] { Line("MsCliClearReconnect"); };
    r.msCliRepeatConnect = [] { Line("MsCliRepeatConnect"); };
    r.msCliTakesDisconnect = [](uint32_t) { return s_answers.takesDisconnect; };
    r.msCliStoredTravelMission = [] { return s_answers.storedMission; };
    r.pyCliTravel = [](uint32_t kind, const UiTravelRecord* record, uint32_t flag) {
        Line("PyCliTravel" + Join({kind, flag}) + Travel(record));
    };
    r.dnSetMode = [](uint32_t mode) { Line("DnSetMode" + Join({mode})); };
    r.dnRequestStartLists = [](uint32_t which) { Line("DnRequestStartLists" + Join({which})); };
    r.dnStopManifest = [] { Line("DnStopManifest"); };
    r.mapLoad = [](const wchar_t* name) {
        Line("MapLoad " + Narrow(name));
        return s_answers.mapLoads;
    };
    r.mapIsLoaded = [] { return s_answers.mapLoaded; };
    r.mapUnload = [] { Line("MapUnload"); };
    r.mapSetMapId = [](uint32_t map) { Line("MapSetMapId" + Join({map})); };
    // A fixed rectangle. agSetWorldBounds records only rect[0] and rect[3], so this rectangle
    // would show there as "-100 400".
    r.mapGetRect = [](float rect[4]) {
        rect[0] = -100, rect[1] = -200, rect[2] = 300, rect[3] = 400;
    };
    r.mapPreload = [](const float* camera, const float*) {
        Line("MapPreload" + Join({uint64_t(camera[0]), uint64_t(camera[1])}));
    };
    r.sndStopAll = [](uint32_t ms) { Line("SndStopAll" + Join({ms})); };
    r.sndSetMapId = [](uint32_t map) { Line("SndSetMapId" + Join({map})); };
    r.sndSetMusicState = [](int32_t state) { Line("SndSetMusicState" + Join({uint64_t(state)})); };
    r.agSetWorldBounds = [](const float rect[4]) {
        Line("AgSetWorldBounds " + std::to_string(int(rect[0])) + " " + std::to_string(int(rect[3])));
    };
    r.agentViewInit = [] { Line("AgentViewInit"); };
    r.agentViewShutdown = [] { Line("AgentViewShutdown"); };
    // The camera goes to the spawn's x and y at height 0, with view set to (0, 1, 0).
    r.placeCamera = [](const float spawn[3], float camera[3], float view[3]) {
        Line("PlaceCamera" + Join({uint64_t(spawn[0]), uint64_t(spawn[1])}));
        camera[0] = spawn[0], camera[1] = spawn[1], camera[2] = 0;
        view[0] = 0, view[1] = 1, view[2] = 0;
    };
    r.cpsClearCurrent = [] { Line("CpsClearCurrent"); };
    r.grFontsRelease = [] { Line("GrFontsRelease"); };
    r.iconCache = [](uint32_t step, uint32_t count, const uint32_t*) { Line("IconCache" + Join({step, count})); };
    // All three answers come from s_answers: profession and item validity through the out
    // pointers, and readiness as the result.
    r.buildSummary = [](uint32_t, uint32_t, uint32_t, uint32_t* profession, uint32_t* items) {
        *profession = s_answers.profession;
        *items = s_answers.itemsValid;
        return s_answers.summaryReady;
    };
    r.sendSummary = [](uint32_t map, uint32_t value, uint32_t district, uint32_t outpost, const uint8_t* guild) {
        Line("SendSummary" + Join({map, value, district, outpost}) + (guild ? " guild" : ""));
    };
    // All 16 bytes of out are set to 1 whatever the answer, so out must hold 16 bytes.
    r.guildSummaryTarget = [](uint8_t* out) {
        memset(out, 1, 16);
        return s_answers.guildTarget;
    };
    r.crashSetEmail = [](const wchar_t* email) { Line("CrashSetEmail " + Narrow(email)); };
    r.accountOnList = [](const void*) { Line("AccountOnList"); };
    r.inSetTerritory = [](int32_t territory) { Line("InSetTerritory " + std::to_string(territory)); };
    // Copies sixteen bytes, the four words of lastTarget, so target must hold four uint32_t.
    r.storeLastLocation = [](uint32_t status, uint32_t, uintptr_t, int32_t* mission, uint32_t* target) {
        Line("StoreLastLocation" + Join({status}));
        *mission = s_answers.lastMission;
        memcpy(target, s_answers.lastTarget, 16);
        return s_answers.lastKnown;
    };
    r.frAddTexture = [](HFrame, const FrRect& rect, const wchar_t* name, FrTexels size, FrTexels origin,
                        FrTexels extent, uint32_t stageOp, uint32_t flags, uint32_t layer, HHandle*) {
        Line("FrAddTexture " + Narrow(name) + Join({uint64_t(rect.x0), uint64_t(rect.y0), uint64_t(rect.x1),
                                                    uint64_t(rect.y1), size.x, size.y, origin.x, origin.y, extent.x,
                                                    extent.y, stageOp, flags, layer}));
    };
    // The shell reads the shared s_settings, which SetUp resets; a test changes it before the call
    // it wants to steer.
    r.settings = [] { return const_cast<const ClientSettings*>(&s_settings); };
    r.procs = Procs();
    return r;
}

// Answers the queries that other modules answer in the client.
inline void AnswerQueries(uint32_t code, uintptr_t w, uintptr_t) {
    if (code == kUiEvtCharCreateOpen.code && w)
        *reinterpret_cast<uint32_t*>(w) = s_answers.charCreateOpen;
    if (code == kUiEvtDisconnectTaken.code && w)
        *reinterpret_cast<uint32_t*>(w) = s_answers.disconnectTaken;
}

}  // namespace UiShellTest

// The UI fixture with the frame layer running and the recorder in the
// shell's service table; every frame the test made is gone at its end.
struct UiShellFixture : UiFixture {
    // Started once the frame layer is up and finished only after FrShutdown, so it sees every
    // frame of the listed kinds made in between.
    LiveObjectCheck live;
    // The bare context makes no module contexts: the text context, which the
    // dialogs' texts are built in, comes from a full set made beside it.
    PropContext* full = nullptr;
    // The order matters here: the text slot is read while full is current, then stored into the
    // fixture's own props.
    void SetUp() override {
        using namespace UiShellTest;
        UiFixture::SetUp();
        // Making full current only long enough to read its text slot, then switching back to
        // props, hands the text context across while props stays the test's context.
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* text = PropGet(kPropSlotText);
        ExeThreadSetSlots(props);
        PropSet(kPropSlotText, text);
        live.Start(LiveFrameKinds());
        // Every shared static is reset before the recorder goes in, so no line, answer or text
        // carries over from the test before.
        s_lines.clear();
        s_answers = {};
        s_settings = {};
        s_texts.clear();
        s_ticked = 0;
        s_stateOnDestroy = false;
        s_hooked = nullptr;
        s_login.clear();
        s_nextGraph = 0;
        *UiShellGetServices() = Recorder();
        // The screen-state query goes to the screen manager as in the client.
        UiGetServices()->frBroadcast = FrBroadcast;
        // The UI context and the frame layer start after the services are installed, so their
        // first calls already reach the recorder.
        UiContextCreate();
        FrInitialize(nullptr);
        // The two queries are answered through the real broadcast path, the same way a screen proc
        // or the root would send them.
        FrRegisterBroadcast(AnswerQueries, kUiEvtCharCreateOpen.code);
        FrRegisterBroadcast(AnswerQueries, kUiEvtDisconnectTaken.code);
    }
    // Undoes SetUp in reverse. Broadcasts come off and the frame layer shuts before the live check
    // finishes, and the real services return only after that. The text slot is cleared before the
    // fixture's context goes, and full is destroyed while it is current.
    void TearDown() override {
        FrUnregisterBroadcast(UiShellTest::AnswerQueries, kUiEvtCharCreateOpen.code);
        FrUnregisterBroadcast(UiShellTest::AnswerQueries, kUiEvtDisconnectTaken.code);
        FrShutdown();
        live.Finish();
        *UiShellGetServices() = UiShellRealServices();
        PropSet(kPropSlotText, nullptr);
        UiFixture::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }
    // Returns the record so far and leaves it empty, so each Take sees only the lines added since
    // the last one.
    UiShellTest::Lines Take() { return std::exchange(UiShellTest::s_lines, {}); }
    // Only the lines that begin with one of the prefixes.
    UiShellTest::Lines TakeOnly(std::initializer_list<const char*> prefixes) {
        // Takes the whole record, so lines that match no prefix are dropped, not left for the next
        // Take. A line that matches several prefixes is kept once.
        UiShellTest::Lines out;
        for (const std::string& line : Take())
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }
    // A root frame with no parent, running the real root proc; Game() finds its game child by
    // kUiRootChildGame.
    HFrame MakeRoot() { return FrCreate(0, 0, 0, UiRootProc, 0, L"Root"); }
    HFrame Game(HFrame root) { return FrGetChild(root, kUiRootChildGame); }
};
