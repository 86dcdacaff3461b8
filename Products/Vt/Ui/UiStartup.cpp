#include "UiStartup.h"
#include "EdError.h"
#include "ExeWatchdog.h"
#include "Log.h"
#include "Param.h"
#include "Prop.h"
#include "Random.h"
#include <cstring>

// The start-up grows here step by step. With no user interface yet to keep
// the main context open, the start handler ends it at once: the end of the
// last context then ends the main thread's wait.

static LogReader* s_logCapture;    // keeps the lines for the crash report

void ClientStartup() {
    // Before the command line is read, so that a hang from here on can be dumped.
    WatchdogStart(kWatchdogKeyChord, 0);
    s_logCapture = LogReaderOpen(0);
    // Switch errors are logged; the start goes on with what was understood.
    ParamParse();
    // No switch sets these: a caller does, to record a run or replay one.
    const wchar_t* playback = ParamGetString(kParamPlayback);
    if (playback && playback[0])
        EvtPlaybackStart(OnClientStart, playback);
    else
        EvtStart(OnClientStart, 0, nullptr, ParamGetString(kParamRecord));
}

void OnClientStart(const EvtInfo* info, const void* payload) {
    ASSERT(info->size >= sizeof(EvtStartHeader) && PropGet(kPropSlotRandom));
    EvtStartHeader header;
    memcpy(&header, payload, sizeof header);
    LogPrintfA(0, "OnClientStart(): main context started");
    EvtSetFrameRate(60);
    RandomSeed(uint32_t(header.fileTime), header.clockMs);
    EvtPostShutdown();
}

void ClientShutdown() {
    LogReaderClose(s_logCapture);
    s_logCapture = nullptr;
}
