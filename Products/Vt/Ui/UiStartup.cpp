#include "UiStartup.h"
#include "EdError.h"
#include "ExeIo.h"
#include "ExePump.h"
#include "ExeTime.h"
#include "ExeWatchdog.h"
#include "Log.h"
#include "Prop.h"
#include "Random.h"

// The start-up grows here step by step. Until the event system exists, the
// main context is its property set alone, and its first turn is run by a
// pump of the start-up's own; with no user interface to keep it open, the
// client then ends its main context as the event system will when the last
// context goes: the pump is removed and the main thread told to quit.

static PropContext* s_mainSlots;   // the main context's property set
static LogReader* s_logCapture;    // keeps the lines for the crash report

static void EndMainContext() {
    PropContextDestroy(s_mainSlots);
    s_mainSlots = nullptr;
}

static uint32_t MainContextPump(uint32_t nowMs, uint32_t worker) {
    ExePumpUnregister(MainContextPump);
    ExeThreadSetSlots(s_mainSlots);
    ClientStartHeader header = {ExeTimeGetFileTime(), ExeTimeGetMs(), 0};
    LogPrintfA(0, "OnClientStart(): main context on worker %u", worker);
    OnClientStart(&header);
    ExeThreadSetSlots(nullptr);
    EndMainContext();
    ExeQuit();
    return kExePumpNoWish;
}

void ClientStartup() {
    // Before the command line is read, so that a hang from here on can be dumped.
    WatchdogStart(kWatchdogKeyChord, 0);
    s_logCapture = LogReaderOpen(0);
    s_mainSlots = PropContextCreate(kPropInteractive);
    ExePumpRegister(MainContextPump);
}

void OnClientStart(const ClientStartHeader* header) {
    ASSERT(header && PropGet(kPropSlotRandom));
    RandomSeed(uint32_t(header->fileTime), header->clockMs);
}

void ClientShutdown() {
    LogReaderClose(s_logCapture);
    s_logCapture = nullptr;
}
