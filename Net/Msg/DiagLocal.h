#pragma once
// The diagnostics' test table and captured commands, shared with the tests.
#include <cstdint>

// One step of the run. kind: 'C' a command run once per host ("%s %s",
// command and host, or the command alone for an empty host), 'A' a web
// page fetch, 'T' connects, 'R' a route trace, 'P' the DirectX report.
struct DiagStep {
    const char* name;
    char kind;
    const char* command;  // 'C' only: the tool's name and its arguments
    uint16_t ports[2];    // 'A' and 'R' use the first; 'T' connects to both
    const char* hosts[4];
    uint32_t hostCount;
};
enum : uint32_t { kDiagSteps = 6 };

// For tests: a table of six steps in place of the shipped one (null
// restores it), and what viewing the results opens (null: the shell).
void DiagSetSteps(const DiagStep* steps);
using DiagViewProc = void (*)(const wchar_t* reportPath);
void DiagSetViewProc(DiagViewProc proc);

// The system class of a version (platform as GetVersionEx gives it: 1 the
// Windows 95 family, 2 NT) and the route command of a class.
uint32_t DiagSystemClass(uint32_t platform, uint32_t major, uint32_t minor);
const char* DiagRouteCommand(uint32_t systemClass);

// The report text being written: appended to under its lock by the
// worker, the readers and the connect callbacks.
struct DiagReport;
DiagReport* DiagReportCreate();
void DiagReportDestroy(DiagReport* report);
void DiagReportPrintf(DiagReport* report, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
void DiagReportAppend(DiagReport* report, const char* bytes, uint32_t length);
// The text so far (terminated); valid until the next append.
const char* DiagReportText(DiagReport* report, uint32_t* length);

// Runs a command line (tools are given by their full path in the system
// folder) as a hidden child with its output and errors captured into the report, ending
// it when stopEvent (may be null) is set first.
void DiagExecRun(const char* commandLine, DiagReport* report, void* stopEvent);
// The same on a thread named "Exec" with its own copy of the command line;
// the caller waits for the returned thread and closes it
// (ExeThreadWaitClose). Null when no thread could be started (the failure
// is in the report).
void* DiagExecStart(const char* commandLine, DiagReport* report, void* stopEvent);
// Turns the text into the report file's form: carriage returns and NULs
// dropped, each line feed written as CR LF. Returns the length written
// (out must hold twice the input).
uint32_t DiagWindowsLineEnds(const char* text, uint32_t length, char* out);
