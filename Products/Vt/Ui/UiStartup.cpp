#include "UiStartup.h"
#include "ChCli.h"
#include "ConstText.h"
#include "DnApi.h"
#include "EdError.h"
#include "ExeAddr.h"
#include "ExeWatchdog.h"
#include "FcSrv.h"
#include "GcConn.h"
#include "InInstall.h"
#include "LangApi.h"
#include "Log.h"
#include "OsLocale.h"
#include "OsQuery.h"
#include "Param.h"
#include "PrApi.h"
#include "Prop.h"
#include "Random.h"
#include "TextApi.h"
#include <cstring>

// The start-up grows here step by step. With no user interface yet to keep
// the main context open, the start handler ends it at once: the end of the
// last context then ends the main thread's wait.

static LogReader* s_logCapture;    // keeps the lines for the crash report
static bool s_downloadStarted;     // DnStart ran: DnShutdown is due at the exit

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

// The install integration's texts are embedded texts 27 to 41.
static void InitInstall() {
    static const char* texts[kInTextCount];
    for (uint32_t i = 0; i < kInTextCount; ++i)
        texts[i] = ConstTxtEmbGet(27 + i);
    // The product's identity in the system's game lists.
    static const uint8_t kGuid[16] = {0x3a, 0x5c, 0x81, 0x0e, 0x6b, 0x4d, 0x47, 0x29,
                                      0x9f, 0x12, 0xc4, 0x70, 0x2e, 0x88, 0xb1, 0x5d};
    InInit(texts, kGuid);
}

// What the character client hands to the preference store. The stores of
// effects, heroes, pets, skills, morale, observers and scores and the agent
// selection join as their modules land.
static const ChCliStoreHooks kCharacterStoreHooks = {
    nullptr, nullptr, PrLoadCharacterPrefs, PrSetNumber, PrSetFlag, nullptr,
};

void ClientStartup() {
    // Before the command line is read, so that a hang from here on can be dumped.
    WatchdogStart(kWatchdogKeyChord, 0);
    s_logCapture = LogReaderOpen(0);
    // Switch errors are logged; the start goes on with what was understood.
    ParamParse();
    ClientFillAuthServers();
    ClientFillFileServer();
    // The defaults and the local profile, before anything reads a setting.
    PrInit();
    ChCliSetStoreHooks(&kCharacterStoreHooks);
    InitInstall();
    // The archive before the main context: a second copy, a finished
    // self-update or an archive that does not open end the start here.
    DnInit(1);
    s_downloadStarted = true;
    if (!DnStart()) {
        EvtRequestQuit();
        return;
    }
    // No switch sets these: a caller does, to record a run or replay one.
    const wchar_t* playback = ParamGetString(kParamPlayback);
    if (playback && playback[0])
        EvtPlaybackStart(OnClientStart, playback);
    else
        EvtStart(OnClientStart, 0, nullptr, ParamGetString(kParamRecord));
}

// Tracked with the screens' other requests, so a cinematic holds it back
// and asks again at its end like them. The cache goes on polling the
// archive until the file is there.
void UiLanguageOnMissingText(uint32_t fileId) {
    DnRequestFileList(1, &fileId, kDnTrackA);
}

// The rows go in the order the string files were laid out in the archive.
void UiLanguageRegisterTables() {
    TextCacheConfigure(UiLanguageOnMissingText, kConstTextStringsPerFile);
    static const uint32_t kRows[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
    for (uint32_t row : kRows)
        TextCacheSetFiles(row, kConstTextFilesPerRow, ConstTextGetStringFiles(row));
}

static bool RowHasStringFiles(uint32_t language) {
    return ConstTextGetStringFiles(language)[0] != nullptr;
}

// The text service of the main context: which strings are enciphered, the
// string files of every language row, and the language to show.
static void SetUpText() {
    uint32_t bits = 0;
    const uint32_t* table = ConstTextGetEncryptedTable(&bits);
    TextSetEncryptedTable(bits, table);
    UiLanguageRegisterTables();
    TextSetLanguage(LangChooseTextLanguage(OsGetUserLanguage(), RowHasStringFiles));
}

// The main context's end: what waits to be saved goes now, while the
// context (and with it the playback flag) is still there.
static void OnMainShutdown(const EvtInfo*, const void*) { PrFlushLocal(); }

void OnClientStart(const EvtInfo* info, const void* payload) {
    ASSERT(info->size >= sizeof(EvtStartHeader) && PropGet(kPropSlotRandom));
    EvtStartHeader header;
    memcpy(&header, payload, sizeof header);
    LogPrintfA(0, "OnClientStart(): main context started");
    EvtSetFrameRate(60);
    EvtHookEvent(kEvtShutdown, OnMainShutdown, 0);
    RandomSeed(uint32_t(header.fileTime), header.clockMs);
    SetUpText();
    // The splash: the executable's update, then the start-up list.
    uint32_t hostFlags = ParamGetFlag(kParamFqdn) ? 1 : 0;
    if (!DnRun(0, ParamGetFlag(kParamImage), ParamGetFlag(kParamUpdate), 0, hostFlags)) {
        EvtRequestQuit();
        DnCloseSplash();
        EvtPostShutdown();
        return;
    }
    DnCloseSplash();
    EvtPostShutdown();
}

void ClientShutdown() {
    if (s_downloadStarted)
        DnShutdown();
    s_downloadStarted = false;
    LogReaderClose(s_logCapture);
    s_logCapture = nullptr;
    ChCliSetStoreHooks(nullptr);
}
