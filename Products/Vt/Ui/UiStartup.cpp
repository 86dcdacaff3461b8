#include "UiStartup.h"
#include "ConstText.h"
#include "EdError.h"
#include "ExeWatchdog.h"
#include "GcConn.h"
#include "LangApi.h"
#include "Log.h"
#include "OsLocale.h"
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

void ClientStartup() {
    // Before the command line is read, so that a hang from here on can be dumped.
    WatchdogStart(kWatchdogKeyChord, 0);
    s_logCapture = LogReaderOpen(0);
    // Switch errors are logged; the start goes on with what was understood.
    ParamParse();
    ClientFillAuthServers();
    // The defaults and the local profile, before anything reads a setting.
    PrInit();
    // No switch sets these: a caller does, to record a run or replay one.
    const wchar_t* playback = ParamGetString(kParamPlayback);
    if (playback && playback[0])
        EvtPlaybackStart(OnClientStart, playback);
    else
        EvtStart(OnClientStart, 0, nullptr, ParamGetString(kParamRecord));
}

// The text cache asks for a string file that it wants, once per file. The
// content download will fetch it into the archive; until it is there the
// request is only logged, and the cache goes on polling for the file.
static void RequestStringFile(uint32_t fileId) {
    LogPrintfA(0, "RequestStringFile(): string file %u wanted", fileId);
}

static bool RowHasStringFiles(uint32_t language) {
    return ConstTextGetStringFiles(language)[0] != nullptr;
}

// The text service of the main context: which strings are enciphered, the
// string files of every language row, and the language to show. The rows
// go in the order the string files were laid out in the archive.
static void SetUpText() {
    uint32_t bits = 0;
    const uint32_t* table = ConstTextGetEncryptedTable(&bits);
    TextSetEncryptedTable(bits, table);
    TextCacheConfigure(RequestStringFile, kConstTextStringsPerFile);
    static const uint32_t kRows[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};
    for (uint32_t row : kRows)
        TextCacheSetFiles(row, kConstTextFilesPerRow, ConstTextGetStringFiles(row));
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
    EvtPostShutdown();
}

void ClientShutdown() {
    LogReaderClose(s_logCapture);
    s_logCapture = nullptr;
}
