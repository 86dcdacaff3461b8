#pragma once
#include "EvtApi.h"
#include <cstdint>

// The client's own beginning and end. The process entry (ExeMainRun) calls
// ClientStartup on the main thread, waits for the quit, then calls
// ClientShutdown; everything between runs in the main event context, whose
// start handler is OnClientStart.

// The start choices handed from the main thread to the main context as the
// start event's payload. The UI keeps its own copy for the whole run: the
// password is never logged nor written anywhere.
struct ClientSettings {
    uint32_t flags;  // two bits from switch slots that no switch sets: 0
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    wchar_t email[256];
    uint32_t safeDisplayMode;  // Alt, Ctrl and Shift all held at start
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    wchar_t password[256];
    wchar_t characterName[20];
    int32_t reflections;
    int32_t shadowQuality;
    int32_t terrainQuality;
    int32_t textureLod;
    uint32_t noLod;
    int32_t volMaster;  // volumes in percent, 0 to 100
    int32_t volMusic;
    int32_t volBackground;
    int32_t volDialog;
    int32_t volEffect;
    int32_t volUi;
    int32_t soundQuality;
};
static_assert(sizeof(ClientSettings) == 1140);

// The start-up sequence: it ends either by asking the event system to quit
// (the main wait then returns at once) or by creating the main context.
void ClientStartup();
// The exit path, once after the main wait: undoes only what was started.
void ClientShutdown();

// The joins between the client libraries that the start makes once the
// preferences are open (the character client's links to the map, party
// and item clients, the map client's languages, the chat log's filter and
// the agent views' texture preference), and their undoing: the product's
// calls between them go through these.
void ClientLinkLibraries();
void ClientUnlinkLibraries();

void ClientParseSwitches();
// The crash dialog's ten texts (embedded 42 to 51) and the install layer's
// fifteen (27 to 41), in the user's language.
void ClientSetCrashTexts();
void ClientSetInstallTexts();
// The reader keeps recent log lines for crash reports for the whole run;
// closing when nothing is open does nothing.
void ClientOpenLogReader();
void ClientCloseLogReader();
// The authentication server list gets the address of the "authsrv" switch,
// when one was given.
void ClientFillAuthServers();
// For trying the client on one machine: when the environment variable
// "VT_FILE_SERVER" holds an IPv4 address, the first file-server name
// resolves to it and the others to nothing, in place of a name lookup.
void ClientFillFileServer();
// For trying the client on one machine: "VT_SERVER_KEY" (136 bytes in
// hexadecimal) replaces the servers' key that the connections' key
// exchange uses; anything else there is logged and changes nothing.
void ClientSetServerKey();

// Fills every field from the switches and the loaded preferences (which
// must be loaded), in field order.
void ClientBuildSettings(ClientSettings* settings);

// The main context's start handler: runs on its first turn, on the pump's
// worker. The payload is the start header (EvtStartHeader) followed by the
// settings record.
void OnClientStart(const EvtInfo* info, const void* payload);

// The hooks that OnClientStart registers for the whole run.
void ClientOnShutdown(const EvtInfo* info, const void* payload);
void ClientOnActivate(const EvtInfo* info, const void* payload);
void ClientOnFocusGained(const EvtInfo* info, const void* payload);
void ClientOnFocusLost(const EvtInfo* info, const void* payload);
void ClientOnTimeStep(const EvtInfo* info, const void* payload);
// With "VT_FRAME_LOG" set at the start: once per interval, a log line with
// the frames drawn so far and the milliseconds since the count began. Main
// event context.
void ClientLogFrames();
// The clock of those lines. Readings are the executive's clock, which
// starts just below a wrap on purpose: only differences of readings are
// compared or told, so a line never shows a time before the start.
struct ClientFrameLog {
    uint32_t intervalMs;  // 0: no lines
    uint32_t startMs;
    uint32_t nextMs;      // when the next line is due
};
void ClientFrameLogStart(ClientFrameLog* log, uint32_t intervalMs, uint32_t nowMs);
// True when a line is due at nowMs, with *elapsedMs the time since the start
// to tell; the next is then due an interval after nowMs.
bool ClientFrameLogDue(ClientFrameLog* log, uint32_t nowMs, uint32_t* elapsedMs);
// Nonzero while the game window counts as in the foreground; a change
// tells the sound layer and lifts or sets the frame-rate cap.
void ClientSetActive(uint32_t active);
uint32_t ClientIsActive();
