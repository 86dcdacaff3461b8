// The network diagnostic utility. Its job is the system itself (child
// processes with pipes, sockets, the system's version and tools), so it
// talks to the system directly.
#include <winsock2.h>
#include "Diag.h"
#include "DiagLocal.h"
#include "EdError.h"
#include "ExeAddr.h"
#include "ExeThread.h"
#include "Log.h"
#include "Mem.h"
#include "OsStr.h"
#include "Path.h"
#include "Str.h"
#include "Url.h"
#include <windows.h>
#include <cstdarg>

// The hosts are the deployment's: the address echo service, the servers
// the client talks to and a host that answers echo requests.
static const DiagStep kSteps[kDiagSteps] = {
    {"Gathering adapter settings", 'C', "ipconfig /all", {0, 0}, {""}, 1},
    {"Detecting network connections", 'C', "netstat -n", {0, 0}, {""}, 1},
    {"Discovering external address", 'A', nullptr, {80, 0}, {"checkip.brimvale.com"}, 1},
    {"Checking server connectivity", 'T', nullptr, {6112, 80},
     {"diag.brimvale.com", "file1.brimvale.com", "auth1.brimvale.com", "gateway.brimvale.net"}, 4},
    {"Tracing network paths", 'R', nullptr, {80, 0}, {"www.brimvale.com"}, 1},
    {"Running DirectX diagnostic", 'P', nullptr, {0, 0}, {""}, 1},
};

// The step table the worker and the dialog read; it starts as the built-in table and is read by
// index from 0 to kDiagSteps - 1, so any table put in its place needs that many entries.
static const DiagStep* s_steps = kSteps;
static DiagViewProc s_viewProc = nullptr;

// A null argument puts the built-in table back, so s_steps is never null.
void DiagSetSteps(const DiagStep* steps) {
    s_steps = steps ? steps : kSteps;
}

// With no proc set, DiagRun opens the finished report through UrlOpenTextW instead.
void DiagSetViewProc(DiagViewProc proc) {
    s_viewProc = proc;
}

const wchar_t* DiagReportName() {
    return L"NetworkDiag.log";
}

// Sorts the system into one of four classes. Example: platform NT 5.0 gives 2, NT 5.1 gives 3, NT
// 4.0 gives 1, the Windows 9x platform gives 0, and any other platform gives 3.
uint32_t DiagSystemClass(uint32_t platform, uint32_t major, uint32_t minor) {
    if (platform == VER_PLATFORM_WIN32_WINDOWS)
        return 0;
    if (platform != VER_PLATFORM_WIN32_NT)
        return 3;
    if (major < 5)
        return 1;
    return major == 5 && minor == 0 ? 2 : 3;
}

// Classes 0 and 1 trace with tracert; class 2 uses pathping, and class 3 adds -4. A class of 4 or
// more is clamped to 3, so the index never runs past the array.
const char* DiagRouteCommand(uint32_t systemClass) {
    static const char* const kCommands[4] = {"tracert -w 500", "tracert -w 500", "pathping -w 500 -q 3",
                                             "pathping -w 500 -q 3 -4"};
    return kCommands[systemClass < 4 ? systemClass : 3];
}

// ---- The report text ----

struct DiagReport {
    // Guards text, length and capacity: the reader threads of one command append to the same
    // report at once.
    CRITICAL_SECTION lock;
    char* text;
    uint32_t length;
    uint32_t capacity;
};

// Starts with 64 KiB and an empty, terminated string, so DiagReportText can be read before
// anything is appended.
DiagReport* DiagReportCreate() {
    auto* report = static_cast<DiagReport*>(MemAlloc(sizeof(DiagReport), 0, __FILE__, __LINE__));
    InitializeCriticalSection(&report->lock);
    report->capacity = 65536;
    report->text = static_cast<char*>(MemAlloc(report->capacity, 0, __FILE__, __LINE__));
    report->text[0] = 0;
    report->length = 0;
    return report;
}

void DiagReportDestroy(DiagReport* report) {
    if (!report)
        return;
    DeleteCriticalSection(&report->lock);
    MemFree(report->text);
    MemFree(report);
}

// Keeps text terminated after every append, so the buffer always needs length + 1 bytes.
void DiagReportAppend(DiagReport* report, const char* bytes, uint32_t length) {
    EnterCriticalSection(&report->lock);
    // Capacity doubles until the text fits. Example: at length 65000 with capacity 65536,
    // appending 1000 bytes needs 66001, so capacity becomes 131072.
    if (report->length + length + 1 > report->capacity) {
        uint32_t capacity = report->capacity;
        while (report->length + length + 1 > capacity)
            capacity *= 2;
        report->text = static_cast<char*>(MemRealloc(report->text, capacity, 0, __FILE__, __LINE__));
        report->capacity = capacity;
    }
    MemCopy(report->text + report->length, bytes, length);
    report->length += length;
    report->text[report->length] = 0;
    LeaveCriticalSection(&report->lock);
}

// A single call formats at most 2047 characters, because it goes through a 2048-byte stack line
// before it is appended.
void DiagReportPrintf(DiagReport* report, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    int32_t written = OsVPrintfA(line, sizeof(line), format, args);
    va_end(args);
    // A negative result is treated as a full buffer: the 2047 bytes in front of the forced
    // terminator are appended.
    if (written < 0) {
        written = sizeof(line) - 1;
        line[written] = 0;
    }
    DiagReportAppend(report, line, uint32_t(written));
}

// Returns the report's internal buffer without copying it. The pointer holds only until the next
// append, because an append may reallocate the buffer. length may be null.
const char* DiagReportText(DiagReport* report, uint32_t* length) {
    if (length)
        *length = report->length;
    return report->text;
}

// Writes CRLF line ends into out. Existing CRs and NUL bytes are dropped, and a CR goes in front
// of every LF. Example: "a\r\nb\n" becomes "a\r\nb\r\n". out must hold twice length, which is the
// case when every byte is an LF.
uint32_t DiagWindowsLineEnds(const char* text, uint32_t length, char* out) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == 0)
            continue;
        if (text[i] == '\n')
            out[written++] = '\r';
        out[written++] = text[i];
    }
    return written;
}

// The system text for the error follows the "name() failed code" line. If no text is found for the
// code, message stays empty and only that first line is written.
static void ReportFailure(DiagReport* report, const char* what, DWORD error) {
    char message[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message,
                   sizeof(message), nullptr);
    DiagReportPrintf(report, "%s() failed %u\n%s", what, unsigned(error), message);
}

// ---- Captured commands ----

namespace {

// The work one reader thread does: one of the child's output pipes, read into the shared report.
struct Reader {
    HANDLE pipe;
    HANDLE process;  // the child: once it has ended, what it wrote is read
    DiagReport* report;
};

// Appends whole lines only, so that the output and the error stream of
// one child do not cut into each other's lines.
uint32_t ReadPipe(ExeThreadInfo* info) {
    auto* reader = static_cast<Reader*>(info->data);
    static constexpr uint32_t kBlock = 8192;
    char* buffer = static_cast<char*>(MemAlloc(kBlock, 0, __FILE__, __LINE__));
    uint32_t held = 0;
    DWORD got = 0;
    // The pipe is read while the child runs and drained once it has ended.
    // Waiting for the pipe to close instead would hang whenever something
    // the child started (a tool it runs in the background, a console host)
    // keeps its end open.
    for (;;) {
        // PeekNamedPipe fails once every write end is closed. If the child is running but has
        // written nothing yet, the loop polls the process every 10 ms.
        DWORD available = 0;
        if (!PeekNamedPipe(reader->pipe, nullptr, 0, nullptr, &available, nullptr))
            break;  // every writer has gone
        if (!available) {
            if (WaitForSingleObject(reader->process, 10) != WAIT_OBJECT_0)
                continue;
            // Ended: what it wrote before it ended is in the pipe by now.
            if (!PeekNamedPipe(reader->pipe, nullptr, 0, nullptr, &available, nullptr) || !available)
                break;
        }
        // A read takes no more than the bytes available and no more than the room left in the
        // block, so the read does not block and does not overflow the block.
        if (!ReadFile(reader->pipe, buffer + held, available < kBlock - held ? available : kBlock - held, &got,
                      nullptr) ||
            !got)
            break;
        held += got;
        // Appends up to the last LF and keeps the tail. Example: 10 held bytes "ab\ncd\nefgh" give
        // whole 6, so "ab\ncd\n" is appended and "efgh" moves to the front with held 4.
        uint32_t whole = held;
        while (whole && buffer[whole - 1] != '\n')
            --whole;
        if (!whole && held == kBlock)
            whole = held;  // a full block without a line end goes as it is
        DiagReportAppend(reader->report, buffer, whole);
        // The partial line moves to the start of the block. The next read then adds to it, so it
        // is appended once its LF arrives.
        MemMove(buffer, buffer + whole, held - whole);
        held -= whole;
    }
    // A last line with no LF is appended as it is once the pipe is done.
    if (held)
        DiagReportAppend(reader->report, buffer, held);
    MemFree(buffer);
    return 0;
}

// The tool's full path in the system folder, quoted, then its arguments:
// a bare name would find a planted copy in the program's folder first.
void ToolCommandLine(const char* command, char* out, uint32_t capacity) {
    // If the system folder cannot be read, folder stays empty and the path starts with a bare
    // backslash.
    char folder[MAX_PATH];
    if (!GetSystemDirectoryA(folder, sizeof(folder)))
        folder[0] = 0;
    // The first word is the tool's name and the rest are its arguments. Example: "netstat -n"
    // gives "\"<folder>\\netstat.exe\" -n".
    const char* space = command;
    while (*space && *space != ' ')
        ++space;
    StrPrintfA(out, capacity, "\"%s\\%.*s.exe\"%s", folder, int(space - command), command, space);
}

}  // namespace

// Runs one command line as a hidden child and blocks until it ends or stopEvent is signalled.
// Everything the child writes to its output and error streams goes into report, after a header
// line. stopEvent may be null.
void DiagExecRun(const char* commandLine, DiagReport* report, void* stopEvent) {
    ASSERT(commandLine && report);
    DiagReportPrintf(report, "*--> %s <--*\n", commandLine);
    // The pipes are created non-inheritable. Only the duplicated child ends are inheritable, so
    // the child never holds our ends, and our write end closing can reach it.
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), nullptr, FALSE};
    HANDLE ours[3] = {}, theirs[3] = {};  // input, output, error
    bool piped = true;
    // Index 0 is the child's input, so the child gets the read end. For 1 and 2 the child writes
    // and we read. When a step fails, the closing loops at the end release whatever handles exist
    // by then.
    for (int i = 0; i < 3 && piped; ++i) {
        HANDLE read, write;
        if (!CreatePipe(&read, &write, &attributes, 0)) {
            ReportFailure(report, "CreatePipe", GetLastError());
            piped = false;
            break;
        }
        // The child's end is made inheritable as a copy; ours stays private.
        HANDLE childEnd = i == 0 ? read : write;
        ours[i] = i == 0 ? write : read;
        if (!DuplicateHandle(GetCurrentProcess(), childEnd, GetCurrentProcess(), &theirs[i], 0, TRUE,
                             DUPLICATE_SAME_ACCESS)) {
            ReportFailure(report, "DupHandle", GetLastError());
            piped = false;
        }
        CloseHandle(childEnd);
    }
    if (piped) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        // The child gets the three pipe ends as its standard handles, and its window is hidden.
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = theirs[0];
        startup.hStdOutput = theirs[1];
        startup.hStdError = theirs[2];
        PROCESS_INFORMATION process = {};
        char* line = static_cast<char*>(MemAllocCopy(commandLine, StrLenA(commandLine) + 1, 0, __FILE__, __LINE__));
        // CreateProcessA may write into the command line, so it is given a heap copy instead of
        // the caller's string. Handle inheritance is on so the child receives theirs[].
        BOOL started = CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &process);
        MemFree(line);
        if (!started) {
            ReportFailure(report, "Exec", GetLastError());
        } else {
            // The child is created suspended and resumed only after a successful start.
            ResumeThread(process.hThread);
            // Our copies of the child's ends are closed. After that only the child and whatever it
            // starts hold the write ends, so PeekNamedPipe fails once they are gone.
            for (HANDLE& h : theirs) {
                CloseHandle(h);
                h = nullptr;
            }
            // One reader per output stream, so a full error pipe cannot stall the child while it
            // writes its output. Both readers use the process handle to tell when to drain and
            // stop.
            Reader readers[2] = {{ours[1], process.hProcess, report}, {ours[2], process.hProcess, report}};
            void* threads[2] = {ExeThreadCreate(ReadPipe, &readers[0], L"Reader"),
                                ExeThreadCreate(ReadPipe, &readers[1], L"Reader")};
            HANDLE waits[2] = {process.hProcess, stopEvent};
            // With no stopEvent, only the process is waited on. A stop ends the child at once. Any
            // other result, such as a failed wait, is reported and the child is also ended.
            DWORD woke = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, INFINITE);
            bool ended = woke == WAIT_OBJECT_0;
            if (woke == WAIT_OBJECT_0 + 1) {
                TerminateProcess(process.hProcess, 1);
            } else if (!ended) {
                DiagReportPrintf(report, "'%s' failed to end\n", commandLine);
                TerminateProcess(process.hProcess, 1);
            }
            // Gives a terminated child up to 10 s to go before the readers are joined.
            WaitForSingleObject(process.hProcess, 10000);
            // Our input end goes first: a child that waits on its input
            // ends.
            CloseHandle(ours[0]);
            ours[0] = nullptr;
            // The readers stop once the child has ended and its pipes are drained, so joining here
            // collects all of its output before this function returns.
            for (void* thread : threads)
                if (thread)
                    ExeThreadWaitClose(thread);
            DWORD code = 0;
            // An exit code is reported only when the child ended on its own. A child ended by the
            // stop event gets no exit code line.
            if (ended && GetExitCodeProcess(process.hProcess, &code) && code != 0)
                DiagReportPrintf(report, "'%s' exit code %d", commandLine, int(code));
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    // Covers the paths where a pipe, duplication or process start failed, and the output read ends
    // once the readers are done.
    for (HANDLE h : ours)
        if (h)
            CloseHandle(h);
    for (HANDLE h : theirs)
        if (h)
            CloseHandle(h);
}

namespace {

// The thread's own copy of its command line, freed by the thread.
struct ExecJob {
    DiagReport* report;
    void* stopEvent;
    // A trailing array whose size is set at allocation. It holds the whole command line and its
    // terminator.
    char commandLine[1];
};

// Owns job: it runs the command and then frees the job, so the starter must not touch the job
// after a successful start.
uint32_t ExecThread(ExeThreadInfo* info) {
    auto* job = static_cast<ExecJob*>(info->data);
    DiagExecRun(job->commandLine, job->report, job->stopEvent);
    MemFree(job);
    return 0;
}

}  // namespace

// Runs DiagExecRun on a new thread and returns that thread at once, or null if no thread could be
// made. The caller waits for it with ExeThreadWaitClose before reading or freeing report.
void* DiagExecStart(const char* commandLine, DiagReport* report, void* stopEvent) {
    ASSERT(commandLine && report);
    uint32_t length = StrLenA(commandLine);
    // sizeof(ExecJob) already counts one char of commandLine, which is enough room for the
    // terminator after length characters.
    auto* job = static_cast<ExecJob*>(MemAlloc(sizeof(ExecJob) + length, 0, __FILE__, __LINE__));
    job->report = report;
    job->stopEvent = stopEvent;
    MemCopy(job->commandLine, commandLine, length + 1);
    void* thread = ExeThreadCreate(ExecThread, job, L"Exec");
    if (!thread) {
        ReportFailure(report, "ThreadCreate", GetLastError());
        MemFree(job);
    }
    return thread;
}

namespace {

// ---- The worker ----

struct Run {
    // The dialog window that progress messages are posted to. It is set before the worker starts.
    HWND dialog;
    wchar_t reportPath[MAX_PATH];
    // Checked by every loop in the worker, so a cancel stops them between steps, hosts and polling
    // rounds.
    volatile LONG stop;
    // Manual reset: once it is set, every later wait sees it, so every wait still ahead returns
    // early.
    HANDLE stopEvent;  // manual reset
    HANDLE doneEvent;  // auto reset
    DiagReport* report;
    // The look-up in flight.
    uint32_t lookupCount;
    // Filled by OnLookup and capped at 16, which matches the fixed socket, output and thread
    // arrays in the tests.
    ExeNetAddr lookupAddresses[16];
};

// Skipped when no window has been recorded for the run.
void Post(Run* run, UINT message, WPARAM wparam, LPARAM lparam) {
    if (run->dialog)
        PostMessageW(run->dialog, message, wparam, lparam);
}

// Writes the section name between two lines of 78 '=' characters.
void SectionHeader(DiagReport* report, const char* name) {
    char rule[79];
    MemFill(rule, '=', 78);
    rule[78] = 0;
    DiagReportPrintf(report, "\n%s\n= %s\n%s\n", rule, name, rule);
}

// The completion callback for ExeAddrLookup. It copies no more than 16 addresses into the run,
// then wakes Lookup through doneEvent.
void OnLookup(void* user, const wchar_t*, uint32_t count, const ExeNetAddr* addresses) {
    auto* run = static_cast<Run*>(user);
    run->lookupCount = count < 16 ? count : 16;
    for (uint32_t i = 0; i < run->lookupCount; ++i)
        run->lookupAddresses[i] = addresses[i];
    SetEvent(run->doneEvent);
}

// Waits for the done event or the stop event, at most 10 s; false when the
// work did not finish.
bool WaitDone(Run* run) {
    // After a stop, this wait returns at once and reports false, because stopEvent stays
    // signalled.
    HANDLE waits[2] = {run->doneEvent, run->stopEvent};
    return WaitForMultipleObjects(2, waits, FALSE, 10000) == WAIT_OBJECT_0;
}

// Returns the number of addresses found, from 0 to 16, with the addresses in run->lookupAddresses.
// Zero also writes a failure line to the report.
uint32_t Lookup(Run* run, const char* host, uint32_t port) {
    wchar_t name[129];
    OsAnsiToWide(name, host, 129);
    run->lookupCount = 0;
    // doneEvent is cleared and the count zeroed before the look-up starts, so a stale signal or an
    // old count is not taken as this look-up's result.
    ResetEvent(run->doneEvent);
    uint32_t id = 0;
    ExeAddrLookup(&id, OnLookup, name, port, run);
    // On timeout or stop, the look-up is cancelled. This call still returns only after OnLookup
    // has signalled doneEvent, polling every second, so OnLookup has finished writing into run
    // before Lookup reads the count or returns.
    if (!WaitDone(run)) {
        ExeAddrCancelLookup(OnLookup, id);
        while (WaitForSingleObject(run->doneEvent, 1000) != WAIT_OBJECT_0) {
        }
    }
    if (!run->lookupCount)
        DiagReportPrintf(run->report, "%s - address lookup failed\n", host);
    return run->lookupCount;
}

// Builds an IPv4 address from the address's value as stored and the port in network order.
sockaddr_in SocketAddress(const ExeNetAddr& address, uint32_t port) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = address.address;
    return to;
}

// Connects without blocking: true once connected within the wait of a
// look-up (10 s, or until stopped).
bool ConnectWithin(Run* run, SOCKET s, const sockaddr_in& to) {
    // The socket stays non-blocking when this returns. Callers that need blocking calls switch it
    // back.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0)
        return true;
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    // Polls in 250 ms rounds for up to 40 rounds, ending early on stop. The connect has succeeded
    // when the socket is writable, and failed when it shows up only in the failed set.
    for (int waited = 0; waited < 10000 && !run->stop; waited += 250) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        timeval wait = {0, 250000};
        if (select(0, nullptr, &writable, &failed, &wait) > 0)
            return FD_ISSET(s, &writable) != 0;
    }
    return false;
}

// Fetches /index.html from the host and copies the text between <body> and </body> into the
// report. A failed look-up or connect writes a line to the report and goes no further.
void TestWebPage(Run* run, const DiagStep& step, const char* host) {
    if (!Lookup(run, host, step.ports[0]))
        return;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Only the first address found is used, with the port stored in the address by the look-up.
    sockaddr_in to = SocketAddress(run->lookupAddresses[0], ExeAddrGetPort(&run->lookupAddresses[0]));
    if (s == INVALID_SOCKET || !ConnectWithin(run, s, to)) {
        DiagReportPrintf(run->report, "Connect failed\n");
        if (s != INVALID_SOCKET)
            closesocket(s);
        return;
    }
    // Blocking again, so send and recv wait, with SO_RCVTIMEO limiting each recv to 10 s.
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
    char request[300];
    StrPrintfA(request, sizeof(request), "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host);
    send(s, request, int(StrLenA(request)), 0);
    DWORD timeout = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    DiagReport* page = DiagReportCreate();
    char chunk[4096];
    int got;
    // Reads until the server closes, an error or receive timeout occurs, or a stop is requested.
    // The page goes into a temporary report so it can grow past any fixed size.
    while (!run->stop && (got = recv(s, chunk, sizeof(chunk), 0)) > 0)
        DiagReportAppend(page, chunk, uint32_t(got));
    closesocket(s);
    const char* text = DiagReportText(page, nullptr);
    // The offset 6 is the length of "<body>". If either tag is missing, the reply is reported as
    // invalid.
    const char* body = StrFindA(text, "<body>");
    const char* end = body ? StrFindA(body + 6, "</body>") : nullptr;
    if (body && end)
        DiagReportPrintf(run->report, "%.*s\n\n", int(end - body - 6), body + 6);
    else
        DiagReportPrintf(run->report, "Invalid http response\n");
    DiagReportDestroy(page);
}

// Tries a TCP connect to every address of the host on each nonzero port in the step, and writes
// one result line per address that answers.
void TestConnects(Run* run, const DiagStep& step, const char* host) {
    uint32_t count = Lookup(run, host, step.ports[0]);
    if (!count)
        return;
    DiagReportPrintf(run->report, "%s\n", host);
    // Zero entries in ports are unused slots. Example: ports {6112, 80} with three addresses open
    // three sockets for 6112, then three more for 80.
    for (uint16_t port : step.ports) {
        if (!port)
            continue;
        // Every address at once.
        SOCKET sockets[16];
        for (uint32_t i = 0; i < count; ++i) {
            sockets[i] = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            u_long nonBlocking = 1;
            ioctlsocket(sockets[i], FIONBIO, &nonBlocking);
            sockaddr_in to = SocketAddress(run->lookupAddresses[i], port);
            connect(sockets[i], reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        }
        bool ended[16] = {};
        uint32_t left = count;
        // Up to 100 rounds of 100 ms. Only sockets still waiting are put into the sets. An address
        // that neither connects nor fails in 10 s gets no line.
        for (int waited = 0; left && waited < 10000 && !run->stop; waited += 100) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            for (uint32_t i = 0; i < count; ++i)
                if (!ended[i]) {
                    FD_SET(sockets[i], &writable);
                    FD_SET(sockets[i], &failed);
                }
            timeval wait = {0, 100000};
            // A round with no socket ready, or an error from select, only counts toward the time
            // limit.
            if (select(0, nullptr, &writable, &failed, &wait) <= 0)
                continue;
            for (uint32_t i = 0; i < count; ++i) {
                if (ended[i] || !(FD_ISSET(sockets[i], &writable) || FD_ISSET(sockets[i], &failed)))
                    continue;
                ended[i] = true;
                --left;
                wchar_t address[32];
                ExeNetAddr at = run->lookupAddresses[i];
                ExeAddrSetPort(port, &at);
                ExeAddrToString(&at, address, 32, 1);
                // The blank flag is the line's own shape, though the
                // compiler calls it meaningless for a string.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
                DiagReportPrintf(run->report, "% 20S - connect %s\n", address,
                                 FD_ISSET(sockets[i], &writable) ? "succeeded" : "failed");
#pragma GCC diagnostic pop
            }
        }
        // What is left is cancelled.
        for (uint32_t i = 0; i < count; ++i)
            closesocket(sockets[i]);
        // Ends each port's block of results with a blank line.
        DiagReportPrintf(run->report, "\n");
    }
}

// Traces the route to every address of the host, using the tool that suits the running system. If
// the look-up finds nothing, there are no traces, and only the look-up's failure line is written.
void TestRoute(Run* run, const DiagStep& step, const char* host) {
    uint32_t count = Lookup(run, host, step.ports[0]);
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    const char* command =
        DiagRouteCommand(DiagSystemClass(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion));
    // One trace per address at once, each into its own buffer, appended in
    // address order.
    DiagReport* outputs[16] = {};
    void* threads[16] = {};
    // Every trace runs on its own thread and writes into its own report, so the traces run at the
    // same time without mixing their lines.
    for (uint32_t i = 0; i < count; ++i) {
        wchar_t address[32];
        ExeAddrToString(&run->lookupAddresses[i], address, 32, 0);
        char routeCommand[256], commandLine[MAX_PATH + 300];
        StrPrintfA(routeCommand, sizeof(routeCommand), "%s %S", command, address);
        ToolCommandLine(routeCommand, commandLine, sizeof(commandLine));
        outputs[i] = DiagReportCreate();
        threads[i] = DiagExecStart(commandLine, outputs[i], run->stopEvent);
    }
    // Each thread is joined in address order and its text is copied into the main report. The
    // per-trace report is freed only after its thread has ended. A null thread means nothing was
    // started, and its report holds the failure line.
    for (uint32_t i = 0; i < count; ++i) {
        if (threads[i])
            ExeThreadWaitClose(threads[i]);
        uint32_t length;
        const char* text = DiagReportText(outputs[i], &length);
        DiagReportAppend(run->report, text, length);
        DiagReportDestroy(outputs[i]);
    }
}

// Has dxdiag write its text report into a new temporary file, copies that file into the report and
// deletes it.
void TestDirectX(Run* run) {
    char folder[MAX_PATH], file[MAX_PATH];
    if (!GetTempPathA(sizeof(folder), folder) || !GetTempFileNameA(folder, "VTT", 0, file)) {
        ReportFailure(run->report, "GetTempFileName", GetLastError());
        return;
    }
    // Quoted: the temporary folder may hold blanks.
    char arguments[MAX_PATH + 64], commandLine[MAX_PATH * 2 + 64];
    // GetTempFileNameA has already created the file, so dxdiag writes into a file that exists.
    StrPrintfA(arguments, sizeof(arguments), "dxdiag /whql:off /t \"%s\"", file);
    ToolCommandLine(arguments, commandLine, sizeof(commandLine));
    DiagExecRun(commandLine, run->report, run->stopEvent);
    // Write sharing is allowed so the file opens even if another handle to it is still open for
    // writing.
    HANDLE handle = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        wchar_t wide[MAX_PATH];
        OsAnsiToWide(wide, file, MAX_PATH);
        DiagReportPrintf(run->report, "Error %u: unable to read file %S\n", unsigned(GetLastError()), wide);
    } else {
        char chunk[8192];
        DWORD got;
        while (ReadFile(handle, chunk, sizeof(chunk), &got, nullptr) && got)
            DiagReportAppend(run->report, chunk, got);
        CloseHandle(handle);
    }
    // The temporary file is deleted whether or not it could be read.
    DeleteFileA(file);
}

// Writes the whole report to reportPath with CRLF line ends. An existing file is replaced. A
// failure goes only to the log.
void WriteReportFile(Run* run) {
    uint32_t length;
    const char* text = DiagReportText(run->report, &length);
    // Twice length plus one covers the worst case, where every byte is an LF and gains a CR.
    char* converted = static_cast<char*>(MemAlloc(length * 2 + 1, 0, __FILE__, __LINE__));
    uint32_t size = DiagWindowsLineEnds(text, length, converted);
    HANDLE file = CreateFileW(run->reportPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(file, converted, size, &written, nullptr);
        CloseHandle(file);
    } else {
        LogPrintfA(2, "DiagRun(): the report file cannot be written (%u)", unsigned(GetLastError()));
    }
    MemFree(converted);
}

// Runs every step in order while stop is clear, writes the report file, and tells the dialog how
// it ended. The report file is written even after a cancel.
uint32_t Worker(ExeThreadInfo* info) {
    auto* run = static_cast<Run*>(info->data);
    WSADATA data;
    // WSACleanup runs only if WSAStartup succeeded.
    bool sockets = WSAStartup(MAKEWORD(1, 1), &data) == 0;
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    DiagReportPrintf(run->report, "Brimvale diagnostic utility [%u]\n\n", GetBuildId());
    DiagReportPrintf(run->report, "Windows version: %u.%u\nBuild %u\n%s\n\n", unsigned(version.dwMajorVersion),
                     unsigned(version.dwMinorVersion), unsigned(version.dwBuildNumber & 0xffff),
                     version.szCSDVersion);
    // Before each step, a WM_APP + 1 message with lparam 0 marks the step as testing. After it,
    // lparam 1 marks it complete. wparam is the step's index in both.
    for (uint32_t index = 0; index < kDiagSteps && !run->stop; ++index) {
        const DiagStep& step = s_steps[index];
        Post(run, WM_APP + 1, index, 0);
        SectionHeader(run->report, step.name);
        DWORD start = GetTickCount();
        // Each host in the step is run in turn. A null host entry counts as an empty name.
        for (uint32_t h = 0; h < step.hostCount && !run->stop; ++h) {
            const char* host = step.hosts[h] ? step.hosts[h] : "";
            switch (step.kind) {
            case 'A':
                TestWebPage(run, step, host);
                break;
            case 'T':
                TestConnects(run, step, host);
                break;
            case 'R':
                TestRoute(run, step, host);
                break;
            case 'P':
                TestDirectX(run);
                break;
            // Kind 'C' and any kind not listed above run step.command as a system tool. A nonempty
            // host is added as its last argument.
            default: {
                char arguments[512], commandLine[MAX_PATH + 600];
                StrPrintfA(arguments, sizeof(arguments), host[0] ? "%s %s" : "%s", step.command, host);
                ToolCommandLine(arguments, commandLine, sizeof(commandLine));
                DiagExecRun(commandLine, run->report, run->stopEvent);
                break;
            }
            }
        }
        // The tick difference is unsigned, so it stays correct across a tick-count wrap. Example:
        // 1234 ms prints "1.23".
        DiagReportPrintf(run->report, "Completed in %3.2f seconds\n\n", double(GetTickCount() - start) * 0.001);
        Post(run, WM_APP + 1, index, 1);
    }
    SectionHeader(run->report, "Result");
    DiagReportPrintf(run->report, "Test %s\n<EOF>\n", run->stop ? "canceled" : "complete");
    WriteReportFile(run);
    if (sockets)
        WSACleanup();
    // A cancelled run closes the dialog with 0. A finished run sends 2 (kButtonView), which turns
    // the button into "View results".
    if (run->stop)
        Post(run, WM_APP, 0, 0);
    else
        Post(run, WM_APP + 2, 2, 0);
    return 0;
}

// ---- The dialog ----

enum : uint32_t { kButtonCancel = 0, kButtonCancelling = 1, kButtonView = 2 };

// Lives on DiagRun's stack. worker is the worker thread, or null once it has been joined.
struct Dialog {
    Run* run;
    void* worker;
};

// The flag stops the polling loops and the event ends the blocking waits. Both are needed because
// the worker checks both.
void StopWorker(Dialog* dialog) {
    InterlockedExchange(&dialog->run->stop, 1);
    SetEvent(dialog->run->stopEvent);
}

// The state is kept in the window's GWLP_USERDATA slot for DialogProc to read. Control 2 is the
// single button. It is disabled while cancelling, so a second cancel cannot come in.
void SetButtonState(HWND window, uint32_t state) {
    SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(state));
    static const char* const kTexts[3] = {"&Cancel", "Canceling", "&View results"};
    SetDlgItemTextA(window, 2, kTexts[state < 3 ? state : 0]);
    EnableWindow(GetDlgItem(window, 2), state != kButtonCancelling);
}

// The Dialog pointer is kept in the DWLP_USER slot. It is null for any message that comes before
// WM_INITDIALOG.
INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        dialog = reinterpret_cast<Dialog*>(lparam);
        SetWindowLongPtrW(window, DWLP_USER, lparam);
        SetButtonState(window, kButtonCancel);
        for (uint32_t i = 0; i < kDiagSteps; ++i)
            SetDlgItemTextA(window, 2000 + i, s_steps[i].name);
        if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)))
            SetClassLongPtrW(window, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
        dialog->run->dialog = window;
        dialog->worker = ExeThreadCreate(Worker, dialog->run, L"Diag");
        return TRUE;
    }
    // The button (id 2) and the window's close both act on the button's state: cancel stops the
    // worker, view ends the dialog with 1, and cancelling does nothing.
    case WM_COMMAND:
        if (LOWORD(wparam) != 2)
            break;
        [[fallthrough]];
    case WM_CLOSE:
        switch (GetWindowLongPtrW(window, GWLP_USERDATA)) {
        case kButtonCancel:
            StopWorker(dialog);
            SetButtonState(window, kButtonCancelling);
            break;
        case kButtonView:
            EndDialog(window, 1);
            break;
        }
        return TRUE;
    // wparam is the step's index. Label 3000 + index shows "Testing..." or "Complete".
    case WM_APP + 1:
        SetDlgItemTextA(window, 3000 + int(wparam), lparam ? "Complete" : "Testing...");
        return TRUE;
    case WM_APP + 2:
        SetButtonState(window, uint32_t(wparam));
        return TRUE;
    case WM_APP:
        EndDialog(window, 0);
        return TRUE;
    // Stops and joins the worker before the window goes, so the worker never posts to a window or
    // uses a run that has been freed.
    case WM_DESTROY:
        if (dialog && dialog->worker) {
            StopWorker(dialog);
            ExeThreadWaitClose(dialog->worker);
            dialog->worker = nullptr;
        }
        break;
    }
    return FALSE;
}

// Writes an in-memory extended dialog template into a fixed buffer. The ASSERT in Put checks that
// nothing is written past end.
struct Writer {
    uint8_t* at;
    uint8_t* end;
    // Copies by bytes, so values can sit at any offset.
    template <class T>
    void Put(T value) {
        ASSERT(at + sizeof(T) <= end);
        MemCopy(at, &value, sizeof(T));
        at += sizeof(T);
    }
    // Writes each character as 16 bits and includes the terminator, so an empty string becomes one
    // zero word.
    void PutText(const wchar_t* text) {
        do
            Put<uint16_t>(static_cast<uint16_t>(*text));
        while (*text++);
    }
    // Aligns to 4 by absolute address, which matches the template's own offsets only because the
    // buffer is alignas(4).
    void Align() {
        while (reinterpret_cast<uintptr_t>(at) & 3)
            Put<uint8_t>(0);
    }
    // One extended item: help id, extended style, style, position and size, a 32-bit id, the class
    // as 0xFFFF followed by a system atom (0x80 button, 0x82 static), an empty title and zero
    // extra bytes.
    void Control(uint32_t id, uint16_t atom, uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy) {
        Align();
        Put<uint32_t>(0);
        Put<uint32_t>(0);
        Put<uint32_t>(WS_CHILD | WS_VISIBLE | style);
        Put<int16_t>(x);
        Put<int16_t>(y);
        Put<int16_t>(cx);
        Put<int16_t>(cy);
        Put<uint32_t>(id);
        Put<uint16_t>(0xFFFF);
        Put<uint16_t>(atom);
        PutText(L"");
        Put<uint16_t>(0);
    }
};

}  // namespace

// The dialog's controls are the system's common ones; the library is bound
// here so that the client does not load it unless the utility runs.
static void InitCommonControlsOnce() {
    // Has the same layout as INITCOMMONCONTROLSEX: its size, then the class flags.
    struct Init {
        DWORD size;
        DWORD classes;
    };
    HMODULE library = LoadLibraryA("comctl32.dll");
    using InitProc = BOOL(WINAPI*)(const Init*);
    auto init = library ? reinterpret_cast<InitProc>(
                              reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")))
                        : nullptr;
    if (init) {
        Init standard = {sizeof(Init), 0xFF};  // the standard classes
        init(&standard);
    }
}

// Shows the progress dialog and runs the steps, writing the report to reportPath. Returns 1 only
// when the user chose to view the results, and 0 otherwise.
uint32_t DiagRun(const wchar_t* reportPath) {
    ASSERT(reportPath);
    InitCommonControlsOnce();
    alignas(4) uint8_t buffer[1024];
    Writer w = {buffer, buffer + sizeof(buffer)};
    // The extended template header: version 1, the 0xFFFF signature, help id, extended style and
    // style.
    w.Put<uint16_t>(1);
    w.Put<uint16_t>(0xFFFF);
    w.Put<uint32_t>(0);
    w.Put<uint32_t>(0);
    w.Put<uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT);
    // One button, plus a name label and a status label for each step. With six steps that makes 13
    // items.
    w.Put<uint16_t>(1 + 2 * kDiagSteps);
    w.Put<int16_t>(0);
    w.Put<int16_t>(0);
    w.Put<int16_t>(190);
    w.Put<int16_t>(100);
    w.Put<uint16_t>(0);
    w.Put<uint16_t>(0);
    w.PutText(PathGetProductName());
    // The point size and weight, the italic byte and the charset come before the font name, as
    // DS_SETFONT requires.
    w.Put<uint16_t>(11);
    w.Put<uint16_t>(FW_NORMAL);
    w.Put<uint8_t>(0);
    w.Put<uint8_t>(DEFAULT_CHARSET);
    w.PutText(L"MS Sans Serif");
    w.Control(2, 0x80, WS_TABSTOP | BS_DEFPUSHBUTTON, 70, 80, 50, 12);
    for (uint32_t i = 0; i < kDiagSteps; ++i) {
        // Rows are 10 units apart from y 10. With six steps the last row sits at 60, above the
        // button at 80.
        w.Control(2000 + i, 0x82, 0, 10, int16_t(10 + 10 * i), 130, 8);
        w.Control(3000 + i, 0x82, 0, 140, int16_t(10 + 10 * i), 170, 8);
    }

    // Zeroed so dialog and the lookup fields start empty.
    Run* run = static_cast<Run*>(MemAlloc(sizeof(Run), 0, __FILE__, __LINE__));
    MemZero(run, sizeof(Run));
    StrCopyW(run->reportPath, reportPath, MAX_PATH);
    run->stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run->doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    run->report = DiagReportCreate();
    Dialog dialog = {run, nullptr};

    // The active window is hidden while the dialog runs. It is minimized when the results are
    // opened, and restored otherwise.
    HWND owner = GetActiveWindow();
    if (owner)
        ShowWindow(owner, SW_HIDE);
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<DLGTEMPLATE*>(buffer),
                                             owner, DialogProc, reinterpret_cast<LPARAM>(&dialog));
    // WM_DESTROY normally joins the worker and clears this. This covers a dialog that ended
    // without getting there, so run is never freed while the worker runs.
    if (dialog.worker) {  // the dialog never got as far as its destruction
        StopWorker(&dialog);
        ExeThreadWaitClose(dialog.worker);
    }
    // EndDialog(1) comes only from the View results button.
    if (result == 1) {
        if (owner)
            ShowWindow(owner, SW_MINIMIZE);
        if (s_viewProc)
            s_viewProc(reportPath);
        else
            UrlOpenTextW(reportPath);
    } else if (owner) {
        ShowWindow(owner, SW_SHOWNORMAL);
    }
    CloseHandle(run->stopEvent);
    CloseHandle(run->doneEvent);
    DiagReportDestroy(run->report);
    MemFree(run);
    return result == 1 ? 1 : 0;
}
