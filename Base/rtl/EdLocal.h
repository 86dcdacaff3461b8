#pragma once
// The crash reporter's own parts, shared by its files and its tests.
#include <windows.h>
#include <dbghelp.h>
#include <cstddef>
#include <cstdint>

// The one place where the 32-bit client and its 64-bit test build differ.
// The report keeps the i386 layout; the 64-bit build prints its registers
// (rax as eax, rip as eip, ...) widened to 16 digits under the same names,
// and walks its stacks as AMD64.
#ifdef _WIN64
#define ED_WORD "%016I64x"
using EdWord = unsigned long long;
constexpr DWORD kEdMachine = IMAGE_FILE_MACHINE_AMD64;
#else
#define ED_WORD "%08lx"
using EdWord = unsigned long;
constexpr DWORD kEdMachine = IMAGE_FILE_MACHINE_I386;
#endif

namespace Ed {

constexpr uint32_t kReportCapacity = 0x80000;

// One report, built in memory taken from the system directly: the heap may
// be what broke.
struct CrashReport {
    uint32_t length;
    uint32_t appended;     // bytes of text already in the crash log
    wchar_t logPath[260];  // the crash-file folder joined with "Brimvale.log"
    char text[kReportCapacity];
    char terminator;
};

// The registers the report prints, in the names of the i386 layout.
struct Registers {
    EdWord ax, bx, cx, dx, si, di, ip, sp, bp, flags;
    uint32_t cs, ss, ds, es, fs, gs;
};

// Entry points of the symbol library, stubs where it offers none.
struct StackWalker {
    HMODULE library;
    HANDLE process;          // null when symbols are not initialised
    const char* programName; // points into programPath
    bool walk64;
    char programPath[260];
    BOOL(WINAPI* moduleInfo)(HANDLE, DWORD, void*);
    void* walk32;
    void* functionTable32;
    void* moduleBase32;
    BOOL(WINAPI* symbolFromAddress)(HANDLE, DWORD, DWORD*, void*);
    BOOL(WINAPI* walk64Proc)(DWORD, HANDLE, HANDLE, STACKFRAME64*, void*, PREAD_PROCESS_MEMORY_ROUTINE64,
                             PFUNCTION_TABLE_ACCESS_ROUTINE64, PGET_MODULE_BASE_ROUTINE64,
                             PTRANSLATE_ADDRESS_ROUTINE64);
    PFUNCTION_TABLE_ACCESS_ROUTINE64 functionTable64;
    PGET_MODULE_BASE_ROUTINE64 moduleBase64;
};

// A stack copied while its thread was suspended: the walk and the "Stack"
// section read it in place of the live stack, which has moved on.
struct StackCopy {
    uintptr_t base;  // address of bytes[0] in the thread's stack
    uint32_t size;
    uint8_t bytes[0x10000];
};

// The reporter's memory, taken from the system directly (the heap may be
// what broke); null when the system has none. SystemFree ignores null.
void* SystemAlloc(size_t size);
void SystemFree(void* block);

Registers RegistersFromContext(const CONTEXT* context);
void SetInstructionPointer(CONTEXT* context, uintptr_t ip);

CrashReport* ReportOpen();
void ReportRelease(CrashReport* report);
void CrashReportPrintf(CrashReport* report, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
void ReportPrintable(CrashReport* report, const void* bytes, uint32_t length);
void ReportTitle(CrashReport* report, const char* title);
void CrashReportHeader(CrashReport* report);
void ReportThread(CrashReport* report, StackWalker* walker, HANDLE thread, uint32_t handleShown,
                  const wchar_t* label, const CONTEXT* context, bool withMemory, const StackCopy* copy);
void ReportErrorLogs(CrashReport* report);
void ReportAddedSections(CrashReport* report);
// Appends the text not yet in the crash log. The report goes out in order
// in one or more pieces, so the file holds the same bytes either way.
void ReportAppendToLog(CrashReport* report);
void ReportFinish(CrashReport* report, StackWalker* walker, EXCEPTION_POINTERS* pointers, const char* kind,
                  const char* file, int line);

void WalkerOpen(StackWalker* walker);
void WalkerClose(StackWalker* walker);
// Writes the "Trace" frames (not the title) starting at the context's
// instruction, stack and frame pointers; copy may be null.
void WalkerTrace(StackWalker* walker, CrashReport* report, HANDLE thread, const CONTEXT* context,
                 const StackCopy* copy);

const char* DbgHelpName();

// Reads our own memory without faulting; false when any byte is unreadable.
bool ReadMemory(uintptr_t address, void* out, uint32_t length);

// Joins the crash-file folder with a file name.
void DataFolderPath(wchar_t* out, const wchar_t* name);

}  // namespace Ed

// For tests: other names for the symbol and dump libraries, so that a
// missing one can be tried. Null restores the system's.
void EdSetSystemLibraries(const char* imageHlp, const char* dbgHelp);

// For tests: while set, the reporter finds no memory for a report or for
// its thread snapshots.
void EdSetNoSystemMemory(bool none);

// The report mail's data, written before the mail thread starts and read
// only by it. It lies at the end of the report buffer (EdMailBlockPlace).
struct EdMailBlock {
    const char* report;  // the report text, narrow in the ANSI code page
    uint32_t port;
    char relayHost[128];
    char replyAddress[128];
    char subject[512];
    char notes[1554];  // "User notes:\r\n...\r\n" in UTF-8, or empty
};
#ifndef _WIN64
static_assert(offsetof(EdMailBlock, notes) == 776 && sizeof(EdMailBlock) <= 2332);
#endif

// Where the block goes in a report buffer of that capacity: 2332 bytes from
// the end, rounded down to 8; the byte before it ends the report text.
EdMailBlock* EdMailBlockPlace(char* text, uint32_t capacity);

// The relay text split into host and port (25 without a port; a port that
// is not a number from 1 to 65535 gives false).
bool EdMailParseRelay(const char* relay, char* host, uint32_t hostCapacity, uint32_t* port);

// The mail thread's routine: 0 when the relay accepted the mail (a 2xx
// reply to its end of data), 1 otherwise.
unsigned long __stdcall CrashReportSend(void* block);

// The message as it goes after "data": headers, a quoted-printable UTF-8
// body of the report (raw memory left out) with the reply address and the
// notes, dot-stuffed, CRLF line ends, ending with "\r\n.\r\n". Memory from
// Ed::SystemAlloc (free with Ed::SystemFree); null when there is none.
char* EdMailCompose(const EdMailBlock* block, uint32_t* length);

// The report as it is mailed: the raw memory lines (the words around each
// register, the stack bytes) are left out. Returns the length written
// (at most capacity - 1; always terminated).
uint32_t EdMailFilterReport(const char* report, char* out, uint32_t capacity);

// Whole seconds left to the deadline (ms ticks); 0 once it has passed,
// however far (ticks are compared by signed difference, so a wrap of the
// tick count in between changes nothing).
uint32_t EdCountdownSeconds(uint32_t deadline, uint32_t now);

// The dialog's template as the system reads it; returns its size in bytes
// (at most capacity, which must hold 1024 bytes).
uint32_t EdCrashDialogTemplate(void* buffer, uint32_t capacity);
