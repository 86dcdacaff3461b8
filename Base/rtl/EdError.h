#pragma once

// The one assertion routine: a broken invariant ends the process with exit
// code 1 after its report. Never returns. The message is usually empty (the
// report names the source file and line); a null file stands for "EdError".
[[noreturn]] void AssertFail(const char* message, const char* file, int line);

// True once a failure is being reported: the process is ending with code 1,
// and exit-time clean-up must not wait for threads, which may be blocked on
// a lock that the failing thread holds.
bool EdIsReporting();

// For the way out of the process: when another thread is writing a failure
// report, waits until that report has ended the process (code 1 for an
// assertion or a deadlock, the exception's code for a crash) and never
// returns. Returns at once when nothing is being reported or when the
// failure is the calling thread's own. The runtime's exit calls it too, so
// a normal exit cannot end the process with 0 under a report.
void EdAwaitReport();

// For what only a bug in our own code can cause. Stays on in release builds.
// Outside input (files, servers, the user) is refused and logged instead.
#define ASSERT(cond) ((cond) ? (void)0 : AssertFail("", __FILE__, __LINE__))

// Containers report misuse under their header's name rather than the
// caller's file, so one report names the container that was misused.
#define ASSERT_AS(cond, file) ((cond) ? (void)0 : AssertFail("", (file), __LINE__))

struct _EXCEPTION_POINTERS;

// The process's exception filter (installed by the heap module) asks this
// first. Returns 1 to let the system end the process (its exit code is the
// exception code) or -1 to continue: a breakpoint is stepped over.
long CrashExceptionHandler(_EXCEPTION_POINTERS* pointers);

// The event pump asks this first when a turn raises an exception. 1 hands
// the exception on; -1 continues after stepping over a stray breakpoint
// (one not followed by a return or another breakpoint byte).
long BreakpointFilter(_EXCEPTION_POINTERS* pointers);

// Adds a titled section to every later crash report (the open files, the
// game context, the devices). Not locked: call it during start-up or on the
// failing thread just before a report.
void EdReportAddSection(const char* title, const char* text);

struct List;
struct ExeThreadInfo;

// The shutdown watchdog's report of the executive's threads (a list of
// ExeThreadInfo; the caller holds the list's lock). Without a hung thread it
// appends the report to the crash log and returns; with one it writes the
// full report and dump and ends the process with exit code 1.
void DeadlockReport(List* threads, ExeThreadInfo* hung);
