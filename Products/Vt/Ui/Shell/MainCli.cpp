#include "MainCli.h"
#include "MainCliLocal.h"
#include "MainInst.h"
#include "AvManager.h"
#include "AvSelect.h"
#include "AvMannequin.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "Cps.h"
#include "ItCli.h"
#include "Prop.h"
#include "ConstText.h"
#include "CtApi.h"
#include "CtChatLog.h"
#include "Diag.h"
#include "ExeAddr.h"
#include "ExeWatchdog.h"
#include "FcSrv.h"
#include "GcAuth.h"
#include "GcConn.h"
#include "GrPerf.h"
#include "InInstall.h"
#include "Log.h"
#include "MsCli.h"
#include "MsgConn.h"
#include "OsPath.h"
#include "OsQuery.h"
#include "Param.h"
#include "Path.h"
#include "PrApi.h"
#include "PyCli.h"
#include "Str.h"
#include "Time.h"
#include "TrdCli.h"
#include <cstdio>
#include <cwchar>

// Main thread only, all clear at load.
static LogReader* s_logReader;
static bool s_downloadStarted;  // the download layer was prepared: DnShutdown is due

// What the character client hands to the preference store, the agent
// selection and the agent views' mannequins. The stores of skills,
// observers and scores join as their modules land (buffs, heroes, pets and
// morale are the character client's own).
static void CharacterStoreOp(const char* operation, uint32_t count, const uint32_t* words, const wchar_t*) {
    AvMannequinStoreOp(operation, count, words);
}
static const ChCliStoreHooks kCharacterStoreHooks = {
    CharacterStoreOp, AvSelectAgent, PrLoadCharacterPrefs, PrSetNumber, PrSetFlag, nullptr,
};

// The map client tells the character client where the character is; the
// party, friend and item calls join as those clients land.
static uint32_t CurrentMapOrZero() {
    uint32_t map = MsCliGetMapId();
    return map == kMsCliNoMap ? 0 : map;
}
// A vendor's list names the player's own items; one the item client no
// longer holds counts as none.
static uint32_t HeldQuantity(uint32_t item) {
    return PropGet(kPropSlotItem) && ItCliItemExists(item) ? ItCliGetItemQuantity(item) : 0;
}
// The minions join and leave the parties of their team, and each member of
// the own party names the agent it controls; a set without a party client
// has no party to tell.
static bool HasPartyClient() { return PropGet(kPropSlotParty) != nullptr; }
static void PartyAddMinion(uint32_t party, AgentId agent) {
    if (HasPartyClient())
        PyCliAddMinion(party, agent);
}
static void PartyRemoveMinion(uint32_t party, AgentId agent) {
    if (HasPartyClient())
        PyCliRemoveMinion(party, agent);
}
static void PartyMemberAgent(uint32_t player, AgentId agent) {
    if (HasPartyClient())
        PyCliSetPlayerTarget(player, agent);
}
// Target kind 6 and the marking of party NPCs on entry ask the own party
// for a player and for an agent.
static uint32_t PartyHasPlayer(uint32_t player) {
    return HasPartyClient() && PyCliFindPartyPlayerMember(0, player) ? 1 : 0;
}
static uint32_t PartyHasAgent(AgentId agent) {
    return HasPartyClient() && PyCliFindPartyOtherMember(0, agent) ? 1 : 0;
}
static const ChCliLinks kCharacterLinks = {
    MsCliGetMissionMap, MsCliGetPlayerNumber, MsCliFindTeamIndex, MsCliGetChapterMask, MsCliGetChapterMask2,
    PartyAddMinion,     PartyRemoveMinion,    PartyMemberAgent,   nullptr,             PartyHasPlayer,
    PartyHasAgent,      HeldQuantity,         CurrentMapOrZero,
};
// A mercenary takes the items the player's own composite wears.
static uint32_t PlayerCompositeItems(CpsPlayerItems* out) { return CpsGetPlayerItems(nullptr, out); }
static const ChCliStoreQueries kCharacterQueries = {nullptr, PlayerCompositeItems};

// The party client asks the map client for the map and its tournaments
// (the record's second word is its kind) and has it show the tournament
// reminder anew when the party's mode or state changes.
static const uint32_t* TournamentWords(uint32_t slot) {
    return reinterpret_cast<const uint32_t*>(MsCliGetTournament(slot));
}
static const PyCliLinks kPartyLinks = {MsCliGetMapId, TournamentWords, MsCliUpdateTournamentReminder, nullptr,
                                       nullptr};

// The languages the map client tells the game server.
static uint32_t LanguagePref() { return PrGetNumber(kPrNumberLanguage); }
static uint32_t LanguageAudioPref() { return PrGetNumber(kPrNumberLanguageAudio); }
static const MsCliHooks kMapHooks = {LanguagePref, LanguageAudioPref};

// The chat log's hidden channels, whisper rule and filter level are
// preferences; its lines pass the chat filter, whisperers become whisper
// partners and the trade partner may whisper past the whisper rule.
static void FilterChatText(wchar_t* text, uint32_t level) { CtFilterText(text, int32_t(level)); }
static const CtChatLogHooks kChatLogHooks = {PrGetFlag,           PrGetChatFilterLevel, FilterChatText,
                                             CtAddWhisperPartner, TrdCliIsPartnerName,  nullptr,
                                             nullptr};

// The agent views draw other players in full texture quality by preference.
static bool PlayerResolutionPref() { return PrGetFlag(kPrFlagPlayerResolution) != 0; }

void ClientLinkLibraries() {
    ChCliSetStoreHooks(&kCharacterStoreHooks);
    ChCliSetStoreQueries(&kCharacterQueries);
    ChCliSetLinks(&kCharacterLinks);
    MsCliSetHooks(&kMapHooks);
    PyCliSetLinks(&kPartyLinks);
    CtChatLogSetHooks(&kChatLogHooks);
    AvGetGameState().playerResolution = PlayerResolutionPref;
}

void ClientUnlinkLibraries() {
    ChCliSetStoreHooks(nullptr);
    ChCliSetStoreQueries(nullptr);
    ChCliSetLinks(nullptr);
    MsCliSetHooks(nullptr);
    PyCliSetLinks(nullptr);
    CtChatLogSetHooks(nullptr);
    // The preference it reads goes with the profile: the views keep no
    // reader of a store that is no longer loaded.
    AvGetGameState().playerResolution = nullptr;
}

void ClientOpenLogReader() { s_logReader = MainCliGetServices()->logReaderOpen(0); }

void ClientCloseLogReader() {
    if (!s_logReader)
        return;
    MainCliGetServices()->logReaderClose(s_logReader);
    s_logReader = nullptr;
}

void ClientParseSwitches() { MainCliGetServices()->paramParse(); }

// First thing after the working folder: whatever fails from here on can
// show its crash report in the user's language.
void ClientSetCrashTexts() {
    for (uint32_t i = 0; i < 10; ++i)
        MainCliGetServices()->crashDialogSetText(i, ConstTxtEmbGet(42 + i));
}

void ClientSetInstallTexts() {
    static const char* texts[kInTextCount];
    for (uint32_t i = 0; i < kInTextCount; ++i)
        texts[i] = ConstTxtEmbGet(27 + i);
    // The product's identity in the system's game lists.
    static const uint8_t kGuid[16] = {0x3a, 0x5c, 0x81, 0x0e, 0x6b, 0x4d, 0x47, 0x29,
                                      0x9f, 0x12, 0xc4, 0x70, 0x2e, 0x88, 0xb1, 0x5d};
    MainCliGetServices()->inInit(texts, kGuid);
}

void ClientFillAuthServers() {
    // A given server is the only one, on the client port unless the
    // switch names another; without it the servers are looked up later.
    const wchar_t* text = ParamGetString(kParamAuthSrv);
    if (!text || !text[0])
        return;
    ExeNetAddr address;
    if (!ExeAddrParse(&address, text, 6112)) {
        LogPrintfA(2, "ClientStartup(): \"authsrv\" is no server address");
        return;
    }
    GcConnSetFixedServer(&address);
}

// For trying the client on one machine: "VT_FILE_SERVER" names the file
// server (an IPv4 address) that the first file-server name resolves to;
// the other names resolve to nothing. Unset, the names are looked up.
static wchar_t s_fileServer[64];

static void LookupFixed(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t port, void* user) {
    *id = 1;
    ExeNetAddr address = {};
    if (wcsncmp(name, L"File1.", 6) != 0 || !ExeAddrParse(&address, s_fileServer, port)) {
        callback(user, name, 0, nullptr);
        return;
    }
    callback(user, name, 1, &address);
}
static void CancelFixed(ExeLookupCallback, uint32_t) {}

void ClientFillFileServer() {
    static const FcSrvResolver kFixed = {LookupFixed, CancelFixed};
    if (!OsGetEnvironment(L"VT_FILE_SERVER", 64, s_fileServer)) {
        FcSrvSetResolver(nullptr);
        return;
    }
    ExeNetAddr address;
    if (!ExeAddrParse(&address, s_fileServer, 6112)) {
        LogPrintfA(2, "ClientStartup(): \"VT_FILE_SERVER\" is no server address");
        FcSrvSetResolver(nullptr);
        return;
    }
    FcSrvSetResolver(&kFixed);
}

// For trying the client against servers on one machine, whose key is not
// the game servers': "VT_SERVER_KEY" holds the servers' key (format,
// generator, prime and public value, 136 bytes) as hexadecimal digits. A
// value that is not such a key is logged and the built-in key stays.
void ClientSetServerKey() {
    wchar_t text[2 * kMsgServerKeySize + 2];
    uint32_t length = OsGetEnvironment(L"VT_SERVER_KEY", 2 * kMsgServerKeySize + 2, text);
    if (!length)
        return;
    uint8_t blob[kMsgServerKeySize];
    bool ok = length == 2 * kMsgServerKeySize;
    for (uint32_t i = 0; ok && i < kMsgServerKeySize; ++i) {
        uint32_t byte = 0;
        for (uint32_t k = 0; k < 2 && ok; ++k) {
            wchar_t c = text[2 * i + k];
            uint32_t digit = c >= L'0' && c <= L'9' ? c - L'0'
                             : c >= L'a' && c <= L'f' ? c - L'a' + 10
                             : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                                      : 16;
            ok = digit < 16;
            byte = byte << 4 | digit;
        }
        blob[i] = uint8_t(byte);
    }
    if (!ok || !MsgServerKeySet(kMsgServerKeySize, blob))
        LogPrintfA(2, "ClientStartup(): \"VT_SERVER_KEY\" is no server key");
}

// For a run watched from outside (the end-to-end test, a developer trying
// the client): "VT_LOG_FILE" names a file that gets a copy of every log
// line, appended line by line as UTF-8 (a GUI process has no console for
// the standard error). Each line opens the file anew in append mode, so
// that lines of several threads stay whole.
static wchar_t s_logFile[kPathMax];

static void LogToFile(int level, const wchar_t* text) {
    char utf8[4100];
    StrWideToUtf8(utf8, text, sizeof utf8);
    FILE* f = _wfopen(s_logFile, L"ab");
    if (!f)
        return;
    fprintf(f, "(%d) %s\n", level, utf8);
    fclose(f);
}

// For a run measured from outside (the client benchmark): "VT_FRAME_LOG"
// gives the milliseconds between log lines that count the frames drawn so
// far against the clock, from which the watcher reads the frame rate.
// Unset, nothing is counted aloud. The clock is told as milliseconds since
// the count began: the executive's clock starts just below a wrap on
// purpose, so its own readings would read as times before the start.
static ClientFrameLog s_frameLog;
constexpr uint32_t kFrameLogMinMs = 100, kFrameLogMaxMs = 60000;

void ClientFrameLogStart(ClientFrameLog* log, uint32_t intervalMs, uint32_t nowMs) {
    *log = ClientFrameLog{intervalMs, nowMs, nowMs};
}

bool ClientFrameLogDue(ClientFrameLog* log, uint32_t nowMs, uint32_t* elapsedMs) {
    if (!log->intervalMs || int32_t(nowMs - log->nextMs) < 0)
        return false;
    log->nextMs = nowMs + log->intervalMs;
    *elapsedMs = nowMs - log->startMs;
    return true;
}

static void ClientReadFrameLog() {
    wchar_t text[16];
    if (!OsGetEnvironment(L"VT_FRAME_LOG", 16, text))
        return;
    wchar_t* end = nullptr;
    const unsigned long ms = wcstoul(text, &end, 10);
    if (end == text || *end || ms < kFrameLogMinMs || ms > kFrameLogMaxMs) {
        LogPrintfA(2, "ClientStartup(): \"VT_FRAME_LOG\" is no interval of %u to %u ms", kFrameLogMinMs,
                   kFrameLogMaxMs);
        return;
    }
    ClientFrameLogStart(&s_frameLog, uint32_t(ms), TimeGetMs());
}

void ClientLogFrames() {
    uint32_t elapsed;
    if (ClientFrameLogDue(&s_frameLog, TimeGetMs(), &elapsed))
        LogPrintfA(0, "Frames: %u drawn at %u ms", GrPerfReport(4, 4), elapsed);
}

// Every stop before the main context is final: with no context alive the
// quit request sets the quit event, the main wait returns at once and the
// exit path undoes what was started.
void ClientStartup() {
    const MainCliServices* s = MainCliGetServices();
    if (OsGetEnvironment(L"VT_LOG_FILE", kPathMax, s_logFile))
        LogAddSink(LogToFile);
    ClientReadFrameLog();
    s->setDirToProgram();
    s->urlSetLanguage(s->getUserLanguage());
    ClientSetCrashTexts();
    ClientOpenLogReader();
    // Before the command line is read, so that a hang from here on can be dumped.
    s->watchdogStart(kWatchdogKeyChord, 0);
    // Switch errors are logged; the start goes on with what was understood.
    ClientParseSwitches();
    if (ParamGetFlag(kParamExit)) {
        s->evtRequestQuit();
        return;
    }
    ClientSetInstallTexts();
    wchar_t dataFolder[kPathMax];
    s->inGetDocumentsDir(dataFolder, kPathMax);
    s->exeSetDataFolder(dataFolder);
    if (ParamGetFlag(kParamDiag)) {
        wchar_t report[kPathMax];
        PathJoin(report, dataFolder, DiagReportName(), kPathMax);
        s->diagRun(report);
        s->evtRequestQuit();
        return;
    }
    if (!MainInstCheckLocation()) {
        s->evtRequestQuit();
        return;
    }
    s->fillAuthServers();
    s->fillFileServer();
    ClientSetServerKey();
    s_downloadStarted = true;
    s->dnInit(1);
    // A second copy, a finished self-update or an archive that does not
    // open end the start here; the download layer has said why.
    if (!s->dnStart()) {
        s->evtRequestQuit();
        return;
    }
    // Only now is the archive the default, and with it the local profile.
    s->prInit();
    ClientLinkLibraries();
    // The chat filter's system list waits for the account server's data file.
    CtFilterSetMotdPending(GcGetMotdPending);
    ClientSettings settings;
    ClientBuildSettings(&settings);
    // No switch sets these: a caller does, to record a run or replay one.
    const wchar_t* playback = ParamGetString(kParamPlayback);
    if (playback && playback[0])
        s->evtPlaybackStart(OnClientStart, playback);
    else
        s->evtStart(OnClientStart, sizeof settings, &settings, ParamGetString(kParamRecord));
}

void ClientShutdown() {
    const MainCliServices* s = MainCliGetServices();
    if (s_downloadStarted) {
        s_downloadStarted = false;
        s->dnShutdown();
    }
    ClientCloseLogReader();
    if (ParamGetFlag(kParamMce))
        s->osLaunchMediaCenter();
    // Acts only when the install check asked for an elevated start.
    s->inRelaunchElevated();
    ClientUnlinkLibraries();
    CtFilterSetMotdPending(nullptr);
}

void MainCliResetStartup() {
    s_logReader = nullptr;
    // A start-up without its shutdown (a test's) leaves the views no reader
    // of a store that may go before they next read it.
    AvGetGameState().playerResolution = nullptr;
    s_downloadStarted = false;
    s_frameLog = ClientFrameLog{};
}
