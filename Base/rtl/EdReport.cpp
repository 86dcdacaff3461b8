/*
 * Builds a crash report as text in one fixed-size block taken straight from the system, then logs
 * it, shows it and writes a minidump. ReportOpen makes the block; CrashReportHeader, ReportThread
 * and ReportErrorLogs fill it, all appending at report->length through CrashReportPrintf.
 * ReportAppendToLog copies to the log file only the text added since its last call, and
 * ReportFinish flushes, shows the dialog and writes the dump. Memory named by register values is
 * read through ReadProcessMemory, so an unreadable address fails the read instead of faulting
 * inside the crash handler.
 */
#include "EdLocal.h"
#include "EdCrashDialog.h"
#include "ExeThread.h"
#include "Log.h"
#include "Mem.h"
#include "OsSystemInfo.h"
#include "Path.h"
#include "Str.h"
#include <winsock2.h>
#include <cstdarg>

using namespace Ed;

// The register names are chosen at compile time, so callers print the same Registers fields on
// 32-bit and 64-bit builds.
Registers Ed::RegistersFromContext(const CONTEXT* c) {
    Registers r;
#ifdef _WIN64
    r = {c->Rax, c->Rbx, c->Rcx, c->Rdx, c->Rsi, c->Rdi, c->Rip, c->Rsp, c->Rbp, c->EFlags,
         c->SegCs, c->SegSs, c->SegDs, c->SegEs, c->SegFs, c->SegGs};
#else
    r = {c->Eax, c->Ebx, c->Ecx, c->Edx, c->Esi, c->Edi, c->Eip, c->Esp, c->Ebp, c->EFlags,
         c->SegCs, c->SegSs, c->SegDs, c->SegEs, c->SegFs, c->SegGs};
#endif
    return r;
}

// Only the instruction pointer changes; a 32-bit build narrows the address to a DWORD.
void Ed::SetInstructionPointer(CONTEXT* context, uintptr_t ip) {
#ifdef _WIN64
    context->Rip = ip;
#else
    context->Eip = DWORD(ip);
#endif
}

// True only when every requested byte was copied; a partial read counts as failure. On an
// unreadable range ReadProcessMemory fails rather than faulting, which lets callers probe
// addresses taken from registers.
bool Ed::ReadMemory(uintptr_t address, void* out, uint32_t length) {
    SIZE_T read = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), out, length, &read) &&
           read == length;
}

// out must hold 260 wide characters. For example, a data folder "C:\Data" gets "\" added, then the
// name is joined to give "C:\Data\<name>".
void Ed::DataFolderPath(wchar_t* out, const wchar_t* name) {
    wchar_t folder[260];
    ExeGetDataFolder(260, folder);
    uint32_t length = StrLenW(folder);
    // A folder set by the start-up may lack its closing separator.
    if (length && folder[length - 1] != L'\\' && folder[length - 1] != L'/')
        StrCatW(folder, L"\\", 260);
    PathJoin(out, folder, name, 260);
}

// Nonzero makes every SystemAlloc fail. It is written with an interlocked exchange, so it can be
// set from any thread.
static volatile LONG s_noSystemMemory;

void EdSetNoSystemMemory(bool none) {
    InterlockedExchange(&s_noSystemMemory, none ? 1 : 0);
}

// Whole pages come from VirtualAlloc rather than a heap, so a report can still be built when the
// heap is what failed. Committed pages arrive zero-filled.
void* Ed::SystemAlloc(size_t size) {
    if (s_noSystemMemory)
        return nullptr;
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void Ed::SystemFree(void* block) {
    if (block)
        VirtualFree(block, 0, MEM_RELEASE);
}

// The zero-filled pages leave length and appended at zero and the text empty. The result is null
// when system memory is switched off or the allocation fails.
CrashReport* Ed::ReportOpen() {
    auto* report = static_cast<CrashReport*>(SystemAlloc(sizeof(CrashReport)));
    if (!report)
        return nullptr;
    DataFolderPath(report->logPath, L"Brimvale.log");
    return report;
}

void Ed::ReportRelease(CrashReport* report) {
    SystemFree(report);
}

// The room passed to StrVPrintfA is kReportCapacity minus length, and length grows by the count it
// returns. Only the newly written part is scanned, so "a\nb\r\n" becomes "a b\r\n".
void Ed::CrashReportPrintf(CrashReport* report, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* start = report->text + report->length;
    uint32_t written = StrVPrintfA(start, kReportCapacity - report->length, format, args);
    va_end(args);
    report->length += written;
    // The crash dialog shows the text in an edit control, which wants every
    // line break as CR LF: a lone line feed becomes a blank.
    char* text = report->text;
    for (uint32_t at = report->length - written; at < report->length; ++at)
        if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r'))
            text[at] = ' ';
}

// Printable ASCII (0x20 to 0x7e) is copied as is and every other byte becomes '.'. If the bytes
// plus the closing zero do not fit, nothing at all is appended.
void Ed::ReportPrintable(CrashReport* report, const void* bytes, uint32_t length) {
    if (length >= kReportCapacity - report->length)
        return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < length; ++i)
        report->text[report->length + i] = in[i] >= 0x20 && in[i] <= 0x7e ? char(in[i]) : '.';
    report->length += length;
    report->text[report->length] = 0;
}

// Writes a section heading such as "*--> Code <--*".
void Ed::ReportTitle(CrashReport* report, const char* title) {
    CrashReportPrintf(report, "*--> %s <--*\r\n", title);
}

// The host's IPv4 addresses, blank-separated; empty when any step fails.
static void HostAddresses(char* out, uint32_t capacity) {
    // Emptied first, so every early return leaves an empty string and the first address gets no
    // leading blank.
    out[0] = 0;
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data))
        return;
    char host[256];
    // gethostbyname runs only when gethostname returned zero, which is its success value.
    hostent* entry = gethostname(host, sizeof(host)) ? nullptr : gethostbyname(host);
    // Only IPv4 entries are printed, each address being four bytes.
    if (entry && entry->h_addrtype == AF_INET) {
        for (char** address = entry->h_addr_list; *address; ++address) {
            const auto* b = reinterpret_cast<const uint8_t*>(*address);
            char one[20];
            StrPrintfA(one, sizeof(one), "%s%u.%u.%u.%u", out[0] ? " " : "", b[0], b[1], b[2], b[3]);
            StrCatA(out, one, capacity);
        }
    }
    // Balances the WSAStartup that succeeded above.
    WSACleanup();
}

void Ed::CrashReportHeader(CrashReport* report) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The date prints as month/day/year, and Flags prints as 1 or 0 depending on whether any
    // application flag is set.
    CrashReportPrintf(report, "App: %s\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
                 "Vt.exe", 1u, GetBuildId(), now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond,
                 ExeGetAppFlags() ? 1u : 0u);

    char computer[129];
    DWORD size = sizeof(computer);
    if (!GetComputerNameA(computer, &size))
        StrCopyA(computer, "*unknown*", sizeof(computer));
    char addresses[512];
    HostAddresses(addresses, sizeof(addresses));
    OsSystemInfo::CRecord system;
    OsSystemInfoGetMachine(&system);
    BOOL wow64 = FALSE;
    // On failure wow64 stays false, so the line reads "32 bit". "64" is printed only for a process
    // that the system reports as running under WOW64.
    if (!IsWow64Process(GetCurrentProcess(), &wow64))
        wow64 = FALSE;
    // Three 4-bit fields are printed from bits 8–11, 4–7 and 0–3. For 0x906EA that gives 6, 14 and
    // 10. The vendor is printed with %.*s, limited to 12 characters.
    uint32_t signature = system.signature;
    ReportTitle(report, "System");
    CrashReportPrintf(report, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
                 computer, addresses, unsigned(system.processors), 12, system.vendor, int((signature >> 8) & 15),
                 int((signature >> 4) & 15), int(signature & 15), int(system.osMajor), int(system.osMinor),
                 wow64 ? "64" : "32");
}

// A suspended thread's stack as it was copied; nothing past the copy.
static bool CopiedBytes(const StackCopy* copy, uintptr_t at, void* out, uint32_t length) {
    // The comparison is arranged so it cannot overflow. With base 0x1000 and size 0x100, a 16-byte
    // read at 0x10F8 gives at − base = 0xF8, which is more than 0x100 − 16 = 0xF0, so the read is
    // refused.
    if (at < copy->base || length > copy->size || at - copy->base > copy->size - length)
        return false;
    MemCopy(out, copy->bytes + (at - copy->base), length);
    return true;
}

static const char* const kRegisterNames[6] = {"eax", "ebx", "ecx", "edx", "esi", "edi"};

// label is a wide string printed through %S in front of "Thread", followed by handleShown. When
// copy is given, the Stack section and the walker read only from it.
void Ed::ReportThread(CrashReport* report, StackWalker* walker, HANDLE thread, uint32_t handleShown,
                      const wchar_t* label, const CONTEXT* context, bool withMemory, const StackCopy* copy) {
    Registers r = RegistersFromContext(context);
    CrashReportPrintf(report,
                 "*--> %SThread %#x <--*\r\n"
                 "eax=" ED_WORD " ebx=" ED_WORD " ecx=" ED_WORD " edx=" ED_WORD " esi=" ED_WORD " edi=" ED_WORD "\r\n"
                 "eip=" ED_WORD " esp=" ED_WORD " ebp=" ED_WORD "\r\n"
                 "cs=%04lx ss=%04lx ds=%04lx es=%04lx fs=%04lx gs=%04lx efl=%08lx\r\n\r\n",
                 label, handleShown, r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ip, r.sp, r.bp, (unsigned long)r.cs,
                 (unsigned long)r.ss, (unsigned long)r.ds, (unsigned long)r.es, (unsigned long)r.fs,
                 (unsigned long)r.gs, (unsigned long)r.flags);

    if (withMemory) {
        const EdWord values[6] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di};
        for (int i = 0; i < 6; ++i) {
            // The value is rounded down to a multiple of 4, then six 16-byte rows are read, from
            // offset −32 to +48. For eax = 0x1003 the rows run from 0xFE0 to 0x1030. Unreadable
            // rows are skipped.
            uintptr_t base = uintptr_t(values[i]) & ~uintptr_t(3);
            for (int offset = -32; offset < 64; offset += 16) {
                uintptr_t at = base + intptr_t(offset);
                uint32_t words[4];
                if (!ReadMemory(at, words, sizeof(words)))
                    continue;
                // "%+ 3d" is the line's own shape (the sign wins over the
                // blank), which the compiler's format check calls redundant.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
                CrashReportPrintf(report, "%s%+ 3d %p  %08x %08x %08x %08x ", kRegisterNames[i], offset,
                             reinterpret_cast<void*>(at), words[0], words[1], words[2], words[3]);
#pragma GCC diagnostic pop
                CrashReportPrintf(report, "\r\n");
            }
        }
    }

    CrashReportPrintf(report, "\r\n");
    ReportTitle(report, "Code");
    // The dump covers 96 bytes in six rows, from ip − 32 to ip + 64. The loop ends exactly on end
    // because 96 is a multiple of 16. Unreadable rows are skipped.
    for (uintptr_t at = uintptr_t(r.ip) - 32, end = uintptr_t(r.ip) + 64; at != end; at += 16) {
        uint8_t b[16];
        if (!ReadMemory(at, b, sizeof(b)))
            continue;
        CrashReportPrintf(report, "%p  %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x %02x%02x%02x%02x ",
                     reinterpret_cast<void*>(at), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10],
                     b[11], b[12], b[13], b[14], b[15]);
        ReportPrintable(report, b, sizeof(b));
        CrashReportPrintf(report, "\r\n");
    }
    CrashReportPrintf(report, "\r\n");

    ReportTitle(report, "Trace");
    WalkerTrace(walker, report, thread, context, copy);
    CrashReportPrintf(report, "\r\n");

    ReportTitle(report, "Stack");
    // Up to 1024 bytes upward from sp. Unlike the code rows, the dump stops at the first row that
    // cannot be read.
    for (uintptr_t at = uintptr_t(r.sp); at != uintptr_t(r.sp) + 1024; at += 16) {
        uint32_t words[4];
        if (copy ? !CopiedBytes(copy, at, words, sizeof(words)) : !ReadMemory(at, words, sizeof(words)))
            break;
        CrashReportPrintf(report, "%p  %08x %08x %08x %08x ", reinterpret_cast<void*>(at), words[0], words[1], words[2],
                     words[3]);
        ReportPrintable(report, words, sizeof(words));
        CrashReportPrintf(report, "\r\n");
    }
    CrashReportPrintf(report, "\r\n");
}

void Ed::ReportErrorLogs(CrashReport* report) {
    // The log reader is the report's one heap block. When the heap is what
    // failed, taking it ends this thread, so what is written so far goes to
    // the crash log first.
    ReportAppendToLog(report);
    ReportTitle(report, "Error Logs");
    // The last four lines written, so that a line repeated in a burst is
    // written once. Copies: the reader's text lasts only until its next call.
    static wchar_t recent[4][1024];
    // Static, so the four 1024-character buffers do not sit on a possibly damaged stack. They are
    // zeroed on each call, so lines from an earlier report cannot suppress new ones.
    MemZero(recent, sizeof(recent));
    uint32_t next = 0;
    LogReader* reader = LogReaderOpen(kLogReaderFromOldest);
    int level;
    while (const wchar_t* line = LogReaderNext(reader, &level)) {
        bool repeated = false;
        for (const wchar_t* seen : recent)
            repeated = repeated || !StrCompareW(seen, line, 1023);
        if (repeated)
            continue;
        CrashReportPrintf(report, "(%u) %S\r\n", unsigned(level), line);
        StrCopyW(recent[next], line, 1024);
        // Overwrites the oldest of the four slots in turn.
        next = (next + 1) % 4;
    }
    LogReaderClose(reader);
    CrashReportPrintf(report, "\r\n");
}

// Writes only the bytes after appended, so calling it from both ReportErrorLogs and ReportFinish
// puts each byte in the file once. If the file cannot be opened, appended is left as it was and a
// later call tries again.
void Ed::ReportAppendToLog(CrashReport* report) {
    if (report->appended >= report->length)
        return;
    HANDLE file = CreateFileW(report->logPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written;
    WriteFile(file, report->text + report->appended, report->length - report->appended, &written, nullptr);
    CloseHandle(file);
    report->appended = report->length;
}

// The library named by DbgHelpName is loaded only at this point. Each call overwrites Crash.dmp in
// the data folder. With null pointers, the dump is written without exception information.
static void WriteMinidump(EXCEPTION_POINTERS* pointers) {
    HMODULE library = LoadLibraryA(DbgHelpName());
    if (!library)
        return;
    using WriteDumpProc = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                        PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);
    auto writeDump =
        reinterpret_cast<WriteDumpProc>(reinterpret_cast<void*>(GetProcAddress(library, "MiniDumpWriteDump")));
    if (writeDump) {
        wchar_t path[260];
        DataFolderPath(path, L"Crash.dmp");
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // FALSE says the exception pointers belong to this process.
            MINIDUMP_EXCEPTION_INFORMATION exception = {GetCurrentThreadId(), pointers, FALSE};
            writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithIndirectlyReferencedMemory,
                      pointers ? &exception : nullptr, nullptr, nullptr);
            CloseHandle(file);
        }
    }
    FreeLibrary(library);
}

// The order matters: the text goes to the log first, the topmost window is hidden so the dialog
// can be seen, the dialog shows the text, and the minidump comes last.
void Ed::ReportFinish(CrashReport* report, StackWalker* walker, EXCEPTION_POINTERS* pointers, const char* kind,
                      const char* file, int line) {
    ReportAppendToLog(report);
    HideTopmostGameWindow();
    CrashDialogShow(walker->programName, kind, file, line, kReportCapacity, report->text);
    WriteMinidump(pointers);
}
