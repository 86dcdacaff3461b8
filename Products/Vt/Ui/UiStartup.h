#pragma once
#include <cstdint>

// The client's start-up and exit, run by WinMain on the main thread around
// its wait for the quit (ExeMainRun).

// The start-up sequence. It ends by creating the main context and its
// property set and registering the pump that runs the context's first
// turn, which starts the worker threads.
void ClientStartup();

// What the start handler receives before the client settings record.
struct ClientStartHeader {
    uint64_t fileTime;     // when the context started, 100 ns units since 1601 (UTC)
    uint32_t clockMs;      // ExeTimeGetMs then
    uint32_t recordSize;   // bytes of the settings record that follows
};
static_assert(sizeof(ClientStartHeader) == 16);

// The main context's start handler: runs on its first turn, on the pump's
// worker, with the context's property set current.
void OnClientStart(const ClientStartHeader* header);

// The exit path, after the main thread's wait has ended.
void ClientShutdown();
