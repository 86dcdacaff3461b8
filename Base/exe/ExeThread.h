#pragma once
#include "List.h"
#include <cstdint>

// Every long-lived thread of the client but the watchdog and the crash
// mailer is an executive thread: it has a named record in one process-wide
// list, so that the watchdog sees which threads are alive at exit and the
// crash reporter can walk their stacks by name.
struct ExeThreadInfo;
using ExeThreadProc = uint32_t (*)(ExeThreadInfo* info);

// Owned by its thread: listed from just before the procedure first runs
// until it has returned, then freed.
struct ExeThreadInfo {
    ListLink link;
    ExeThreadProc proc;   // returns the thread's exit code
    void* handle;         // the system's thread handle
    void* data;           // the creator's word; the procedure reads it here
    uint32_t reserved;    // all ones
    wchar_t name[16];     // at most 15 characters, terminated
};

// The caller owns the returned handle: it waits for it and closes it
// (ExeThreadWaitClose). The name is cut to 15 characters.
void* ExeThreadCreate(ExeThreadProc proc, void* data, const wchar_t* name);
void ExeThreadWaitClose(void* thread);

// The list of running executive threads in creation order, with its lock
// held: nothing is linked or unlinked until ExeThreadListUnlock. Threads can
// neither start nor end meanwhile, so keep the time short.
List* ExeThreadListLock();
void ExeThreadListUnlock();

// The folder for crash files. The first setting holds for the whole run:
// a later ExeSetDataFolder changes nothing, and ExeGetDataFolder before any
// setting fixes it to the program's own folder. Missing folders of the path
// are created.
void ExeSetDataFolder(const wchar_t* path);
void ExeGetDataFolder(uint32_t capacity, wchar_t* out);

// The application's display name (cut to 255 characters) and a flags word,
// both for the crash report.
void ExeSetAppInfo(const char* name, uint32_t flags);
const char* ExeGetAppName();
uint32_t ExeGetAppFlags();
