#pragma once
#include "EvtApi.h"
#include <cstdint>

// The client's start-up and exit, run by WinMain on the main thread around
// its wait for the quit (ExeMainRun).

// The start-up sequence. It ends by creating the main event context, which
// registers the event pump and so starts the worker threads.
void ClientStartup();

// The start-up's step that gives the authentication server list the
// address of the "authsrv" switch, when one was given.
void ClientFillAuthServers();
// For trying the client on one machine: when the environment variable
// "VT_FILE_SERVER" holds an IPv4 address, the first file-server name
// resolves to it and the others to nothing, in place of a name lookup.
void ClientFillFileServer();

// The main context's start handler: runs on its first turn, on the pump's
// worker, with the context's property set current. The payload is the
// start header (EvtStartHeader) followed by the client settings record.
void OnClientStart(const EvtInfo* info, const void* payload);

// The text cache of the current context with the string files of every
// language row; a string file that the archive lacks is asked of the
// content download (UiLanguageOnMissingText).
void UiLanguageRegisterTables();
// The text cache's request for a string file (once per file): the download
// fetches it into the archive, where the cache's next polls find it.
void UiLanguageOnMissingText(uint32_t fileId);

// The exit path, after the main thread's wait has ended.
void ClientShutdown();
