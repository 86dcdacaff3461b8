/*
 * Tests the network diagnostic at three levels: the pure helpers (report name, system class and
 * route command, line-end conversion), capture of a child command's output into a report, and
 * whole dialog-driven runs. For a whole run, the step table is replaced through DiagSetSteps and
 * viewing through DiagSetViewProc. A driver thread then finds the dialog and reads or clicks its
 * controls while DiagRun blocks the main thread. Afterwards both hooks are reset and the report
 * file written to a temporary path is checked. Loopback sockets stand in for servers: PageDouble
 * answers one HTTP request, and a bound-then-closed socket gives a port where nothing listens.
 */
#include <winsock2.h>
#include "OwnWindow.h"
#include "Diag.h"
#include "DiagLocal.h"
#include "Path.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

TEST(Diag, ReportName) {
    EXPECT_STREQ(L"NetworkDiag.log", DiagReportName());
}

TEST(Diag, RouteCommandBySystemClass) {
    // Platform 1 gives class 0, platform 2 version 4 gives class 1, 5.0 gives class 2, and 5.1,
    // later versions and other platforms give class 3. Classes 0 and 1 share the tracert command,
    // 2 and 3 use pathping, and only class 3 adds -4.
    static const struct { uint32_t platform, major, minor, systemClass; const char* command; } kCases[] = {
        {1, 4, 10, 0, "tracert -w 500"},           // Windows 98
        {2, 4, 0, 1, "tracert -w 500"},            // NT 4
        {2, 5, 0, 2, "pathping -w 500 -q 3"},      // 2000
        {2, 5, 1, 3, "pathping -w 500 -q 3 -4"},   // XP
        {2, 6, 0, 3, "pathping -w 500 -q 3 -4"},   // Vista
        {2, 10, 0, 3, "pathping -w 500 -q 3 -4"},
        {3, 5, 0, 3, "pathping -w 500 -q 3 -4"},   // another platform
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor);
        uint32_t systemClass = DiagSystemClass(c.platform, c.major, c.minor);
        EXPECT_EQ(c.systemClass, systemClass);
        EXPECT_STREQ(c.command, DiagRouteCommand(systemClass));
    }
}

TEST(Diag, WindowsLineEnds) {
    // The text holds an embedded NUL, so the length is passed explicitly instead of stopping
    // there. "\r\n" stays as it is, a lone "\n" becomes "\r\n" and the NUL byte is dropped: the 10
    // input bytes give 11 output bytes, which fit in out.
    static const char kText[] = "a\r\nb\nc\0d\n";
    char out[32];
    uint32_t length = DiagWindowsLineEnds(kText, sizeof(kText) - 1, out);
    EXPECT_EQ(std::string("a\r\nb\r\ncd\r\n"), std::string(out, length));
}

namespace {

// Quotes the full path of a tool in the system folder so a folder with spaces stays one argument;
// reports show commands in this quoted form, so expected headers are built with it.
std::string SystemTool(const char* tool) {
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, MAX_PATH);
    return std::string("\"") + folder + "\\" + tool + ".exe\"";
}

// Each call uses a fresh report, destroyed before returning, so its text holds only this command's
// capture.
std::string Captured(const std::string& commandLine, HANDLE stop = nullptr) {
    DiagReport* report = DiagReportCreate();
    DiagExecRun(commandLine.c_str(), report, stop);
    std::string text = DiagReportText(report, nullptr);
    DiagReportDestroy(report);
    return text;
}

}  // namespace

TEST(Diag, CapturedCommands) {
    // Each capture starts with a "*--> command <--*" header, here ending in a bare "\n", followed
    // by the child's output. A nonzero exit appends the quoted command and its exit code without a
    // final line end, as the expected text below is built.
    static const struct { const char* arguments; const char* output; } kCases[] = {
        {" /c echo first&& echo second", "first\r\nsecond\r\n"},
        // No final line feed: still appended when the child ends.
        {" /c <nul set /p =partial", "partial"},
        {" /c echo out&& exit 3", "out\r\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments);
        std::string command = SystemTool("cmd") + c.arguments;
        std::string expected = "*--> " + command + " <--*\n" + c.output;
        if (strstr(c.arguments, "exit 3"))
            expected += "'" + command + "' exit code 3";
        EXPECT_EQ(expected, Captured(command));
    }
}

TEST(Diag, CapturedFailures) {
    std::string missing = SystemTool("no-such-tool") + " -n";
    std::string text = Captured(missing);
    // A missing executable still gets its header, then "Exec() failed 2" (2 is the Windows
    // file-not-found error); find must return 0, so the text begins with exactly these lines.
    EXPECT_EQ(0u, text.find("*--> " + missing + " <--*\nExec() failed 2\n")) << text;
}

namespace {

// One HTTP exchange on 127.0.0.1: the request is kept, the page sent.
struct PageDouble {
    // Listening socket on loopback; closed by the destructor, which also unblocks a pending
    // accept.
    SOCKET listener;
    uint32_t port = 0;
    std::string request;
    std::thread thread;
    // Binding port 0 lets the system choose a free port, read back through getsockname, so tests
    // never collide on a fixed port.
    explicit PageDouble(std::string page) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at));
        listen(listener, 4);
        int size = sizeof(at);
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        // page is captured by value, so the thread keeps its own copy. The thread serves exactly
        // one connection and returns at once if accept fails.
        thread = std::thread([this, page] {
            SOCKET client = accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            char chunk[1024];
            int got;
            // Reads until the blank line that ends the HTTP headers, or until the peer closes or
            // recv fails; the request body is never waited for.
            while (request.find("\r\n\r\n") == std::string::npos &&
                   (got = recv(client, chunk, sizeof(chunk), 0)) > 0)
                request.append(chunk, got);
            send(client, page.data(), int(page.size()), 0);
            closesocket(client);
        });
    }
    // Closing the listener first makes an accept still waiting fail with INVALID_SOCKET, so join
    // returns even if nothing ever connected.
    ~PageDouble() {
        closesocket(listener);
        thread.join();
    }
};

// Reads the whole file, or returns an empty string if it cannot be opened; the loop ends on a read
// error or a zero-byte read at end of file.
std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[65536];
    DWORD read;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

// Process id plus tick count gives a report name that differs between concurrent and repeated test
// runs.
std::wstring TempReport() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"VtDiag-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L".log";
}

// Polls every 10 ms, up to 3000 times (about 30 seconds), for a visible dialog of the standard
// dialog class #32770 found under the product name; returns nullptr on timeout so a driver gives
// up instead of hanging.
HWND WaitForDialog() {
    for (int i = 0; i < 3000; ++i) {
        HWND window = TestFindOwnWindow(L"#32770", PathGetProductName());
        if (window && IsWindowVisible(window))
            return window;
        Sleep(10);
    }
    return nullptr;
}

// The buffer is zeroed, so a missing control reads as an empty string; longer texts are cut at 127
// characters.
std::string ItemText(HWND dialog, int id) {
    char text[128] = {};
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

// The default of 12000 tries at 10 ms allows about two minutes, room for slow system tools in a
// full run.
bool WaitForText(HWND dialog, int id, const char* text, int tries = 12000) {
    for (int i = 0; i < tries; ++i) {
        if (ItemText(dialog, id) == text)
            return true;
        Sleep(10);
    }
    return false;
}

// Every text the dialog gives one control, recorded as it is set: the
// dialog can close right after, so a later read could find nothing.
std::vector<std::string> s_setTexts;
// Procedure the button had before subclassing; RecordSetText forwards every message to it.
WNDPROC s_controlProc;
// Subclass procedure: copies each WM_SETTEXT text, narrowing every wide character by truncation,
// which keeps ASCII labels intact. It then forwards the message so the control still changes.
LRESULT CALLBACK RecordSetText(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETTEXT && lparam) {
        const wchar_t* text = reinterpret_cast<const wchar_t*>(lparam);
        s_setTexts.emplace_back(text, text + wcslen(text));
    }
    return CallWindowProcW(s_controlProc, window, message, wparam, lparam);
}

std::wstring s_viewed;
// View callback: stores the report path instead of opening a viewer, so an empty s_viewed means
// the results were never viewed.
void RecordView(const wchar_t* path) {
    s_viewed = path;
}

const std::string kRule(78, '=');

// Header("Result") gives "\r\n", 78 '=', "\r\n= Result\r\n", 78 '=' and "\r\n": the banner that
// starts each step's section.
std::string Header(const char* name) {
    return "\r\n" + kRule + "\r\n= " + name + "\r\n" + kRule + "\r\n";
}

}  // namespace

// A whole run against loopback doubles and the system's own tools: the
// dialog's progress, View results, and the report file.
TEST(Diag, RunsEveryStepAndOffersTheResults) {
    WSADATA data;
    // Winsock must be started before this process creates any socket; WSACleanup at the end
    // balances it.
    WSAStartup(MAKEWORD(1, 1), &data);
    PageDouble page("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>203.0.113.7</body></html>");
    // An empty page is enough here: the connectivity check only needs the connection to be
    // accepted.
    PageDouble open("");  // accepts connects
    SOCKET closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(closed, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    int size = sizeof(at);
    getsockname(closed, reinterpret_cast<sockaddr*>(&at), &size);
    uint16_t closedPort = ntohs(at.sin_port);
    // The port was bound and released, so connecting to it should be refused.
    closesocket(closed);  // nothing listens there now

    DiagStep steps[kDiagSteps] = {
        {"Gathering adapter settings", 'C', "ipconfig /all", {0, 0}, {""}, 1},
        {"Detecting network connections", 'C', "netstat -n", {0, 0}, {""}, 1},
        {"Discovering external address", 'A', nullptr, {uint16_t(page.port), 0}, {"127.0.0.1"}, 1},
        {"Checking server connectivity", 'T', nullptr, {uint16_t(open.port), closedPort},
         {"127.0.0.1", "no-such-host.invalid"}, 2},
        {"Tracing network paths", 'R', nullptr, {80, 0}, {"127.0.0.1"}, 1},
        {"Running DirectX diagnostic", 'P', nullptr, {0, 0}, {""}, 1},
    };
    // Both hooks must be in place before DiagRun and cleared after it, so later tests see the
    // defaults.
    DiagSetSteps(steps);
    DiagSetViewProc(RecordView);
    s_viewed.clear();
    std::wstring path = TempReport();
    std::string labels[6], states[6], button;
    // "&View results" on button 2 means every step has finished; labels (ids 2000+i) and states
    // (ids 3000+i) are read before the dialog can close. The command is posted, not sent, so this
    // thread does not block on the dialog.
    std::thread driver([&] {
        HWND dialog = WaitForDialog();
        if (!dialog)
            return;
        if (WaitForText(dialog, 2, "&View results")) {
            for (int i = 0; i < 6; ++i) {
                labels[i] = ItemText(dialog, 2000 + i);
                states[i] = ItemText(dialog, 3000 + i);
            }
            button = ItemText(dialog, 2);
        }
        PostMessageW(dialog, WM_COMMAND, 2, 0);
    });
    // DiagRun blocks until the dialog closes: 1 when the run completed, 0 when canceled, as the
    // cancel test shows.
    uint32_t result = DiagRun(path.c_str());
    driver.join();
    DiagSetSteps(nullptr);
    DiagSetViewProc(nullptr);

    EXPECT_EQ(1u, result);
    EXPECT_EQ(path, s_viewed);
    EXPECT_EQ("&View results", button);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].name, labels[i]);
        EXPECT_EQ("Complete", states[i]);
    }
    EXPECT_EQ("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", page.request);

    std::string report = ReadFileBytes(path);
    DeleteFileW(path.c_str());
    EXPECT_EQ(0u, report.find("Brimvale diagnostic utility [36882]\r\n\r\nWindows version: ")) << report;
    // With every "\r\n" removed no '\n' is left, so every line end in the file is CRLF.
    EXPECT_EQ(std::string::npos, std::regex_replace(report, std::regex("\r\n"), "").find('\n'));
    for (const DiagStep& step : steps)
        EXPECT_NE(std::string::npos, report.find(Header(step.name))) << step.name;
    EXPECT_NE(std::string::npos, report.find("*--> " + SystemTool("ipconfig") + " /all <--*\r\n"));
    EXPECT_NE(std::string::npos, report.find("*--> " + SystemTool("netstat") + " -n <--*\r\n"));
    // The address from the page body, followed by a blank line.
    EXPECT_NE(std::string::npos, report.find("203.0.113.7\r\n\r\n"));
    std::string reached = "127.0.0.1:" + std::to_string(open.port);
    std::string refused = "127.0.0.1:" + std::to_string(closedPort);
    EXPECT_NE(std::string::npos,
              report.find("127.0.0.1\r\n" + std::string(20 - reached.size(), ' ') + reached + " - connect succeeded\r\n"))
        << report;
    EXPECT_NE(std::string::npos,
              report.find(std::string(20 - refused.size(), ' ') + refused + " - connect failed\r\n"));
    EXPECT_NE(std::string::npos, report.find("no-such-host.invalid - address lookup failed\r\n"));
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    // Rebuilds the route command for the running system the same way the diagnostic chooses it, so
    // the test passes on every Windows version.
    std::string route = DiagRouteCommand(
        DiagSystemClass(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion));
    std::string routeTool = route.substr(0, route.find(' '));
    EXPECT_NE(std::string::npos,
              report.find("*--> " + SystemTool(routeTool.c_str()) + route.substr(route.find(' ')) +
                          " 127.0.0.1 <--*\r\n"))
        << report;
    // The system report: dxdiag by its full path, the temporary file quoted,
    // its contents in the report and the file gone afterwards.
    std::string dxdiag = SystemTool("dxdiag");
    size_t dx = report.find("*--> " + dxdiag + " /whql:off /t \"");
    ASSERT_NE(std::string::npos, dx) << report;
    size_t nameStart = dx + 5 + dxdiag.size() + 13;
    size_t nameEnd = report.find("\" <--*\r\n", nameStart);
    ASSERT_NE(std::string::npos, nameEnd);
    std::string temporary = report.substr(nameStart, nameEnd - nameStart);
    // The temporary file name must match this pattern, and the next line requires it to be gone
    // once the run has finished.
    EXPECT_TRUE(std::regex_search(temporary, std::regex("\\\\VTT[0-9A-Fa-f]+\\.tmp$"))) << temporary;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(temporary.c_str()));
    EXPECT_NE(std::string::npos, report.find("System Information", nameEnd));
    // The elapsed time is written with exactly two decimals.
    EXPECT_TRUE(std::regex_search(report, std::regex("Completed in [0-9]+\\.[0-9]{2} seconds\r\n\r\n")));
    // The report must end with the Result banner, "Test complete" and the <EOF> marker.
    std::string end = Header("Result") + "Test complete\r\n<EOF>\r\n";
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(end, report.substr(report.size() - end.size()));
    WSACleanup();
}

// Cancel while a child runs: the child is ended, the report says so and
// the dialog closes without offering the results.
TEST(Diag, CancelEndsTheRunningChild) {
    DiagStep steps[kDiagSteps] = {
        {"Gathering adapter settings", 'C', "cmd /c echo waiting&& pause", {0, 0}, {""}, 1},
        {"Detecting network connections", 'C', "netstat -n", {0, 0}, {""}, 1},
        {"Discovering external address", 'C', "netstat -n", {0, 0}, {""}, 1},
        {"Checking server connectivity", 'C', "netstat -n", {0, 0}, {""}, 1},
        {"Tracing network paths", 'C', "netstat -n", {0, 0}, {""}, 1},
        {"Running DirectX diagnostic", 'C', "netstat -n", {0, 0}, {""}, 1},
    };
    DiagSetSteps(steps);
    DiagSetViewProc(RecordView);
    s_viewed.clear();
    std::wstring path = TempReport();
    bool testing = false;
    // Waits until the first step shows "Testing...", so the child has started, then subclasses the
    // button so its brief "Canceling" text is recorded. SendMessage waits until the dialog thread
    // has handled the cancel.
    std::thread driver([&] {
        HWND dialog = WaitForDialog();
        if (!dialog)
            return;
        testing = WaitForText(dialog, 3000, "Testing...");
        s_setTexts.clear();
        s_controlProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            GetDlgItem(dialog, 2), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordSetText)));
        SendMessageW(dialog, WM_COMMAND, 2, 0);
    });
    uint32_t result = DiagRun(path.c_str());
    driver.join();
    DiagSetSteps(nullptr);
    DiagSetViewProc(nullptr);
    EXPECT_TRUE(testing);
    // The button must have shown "Canceling" at some point, even though the dialog may already be
    // gone.
    EXPECT_NE(s_setTexts.end(), std::find(s_setTexts.begin(), s_setTexts.end(), "Canceling"));
    EXPECT_EQ(0u, result);
    EXPECT_TRUE(s_viewed.empty());
    std::string report = ReadFileBytes(path);
    DeleteFileW(path.c_str());
    std::string end = Header("Result") + "Test canceled\r\n<EOF>\r\n";
    ASSERT_GE(report.size(), end.size()) << report;
    EXPECT_EQ(end, report.substr(report.size() - end.size()));
    // No banner for the second step: the run stopped inside the first.
    EXPECT_EQ(std::string::npos, report.find(Header("Detecting network connections")));
}

// A page without its body tags, and a web server that is not there.
TEST(Diag, WebPageFailures) {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    // A 200 response whose body lacks the tags around the address is reported as "Invalid http
    // response".
    PageDouble page("HTTP/1.1 200 OK\r\n\r\n<html>no body here</html>");
    SOCKET closed = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(closed, reinterpret_cast<sockaddr*>(&at), sizeof(at));
    int size = sizeof(at);
    getsockname(closed, reinterpret_cast<sockaddr*>(&at), &size);
    uint16_t closedPort = ntohs(at.sin_port);
    closesocket(closed);
    DiagStep steps[kDiagSteps] = {
        {"Gathering adapter settings", 'A', nullptr, {uint16_t(page.port), 0}, {"127.0.0.1"}, 1},
        {"Detecting network connections", 'A', nullptr, {closedPort, 0}, {"127.0.0.1"}, 1},
        {"Discovering external address", 'C', "cmd /c echo two", {0, 0}, {""}, 1},
        {"Checking server connectivity", 'C', "cmd /c echo three", {0, 0}, {""}, 1},
        {"Tracing network paths", 'C', "cmd /c echo four", {0, 0}, {""}, 1},
        {"Running DirectX diagnostic", 'C', "cmd /c echo five", {0, 0}, {""}, 1},
    };
    DiagSetSteps(steps);
    DiagSetViewProc(RecordView);
    std::wstring path = TempReport();
    std::thread driver([&] {
        HWND dialog = WaitForDialog();
        if (dialog && WaitForText(dialog, 2, "&View results"))
            PostMessageW(dialog, WM_CLOSE, 0, 0);  // closing while it offers the results views them too
    });
    EXPECT_EQ(1u, DiagRun(path.c_str()));
    driver.join();
    DiagSetSteps(nullptr);
    DiagSetViewProc(nullptr);
    std::string report = ReadFileBytes(path);
    DeleteFileW(path.c_str());
    // The missing body tags and the refused port each give one line right after their step's
    // banner.
    EXPECT_NE(std::string::npos, report.find(Header(steps[0].name) + "Invalid http response\r\n")) << report;
    EXPECT_NE(std::string::npos, report.find(Header(steps[1].name) + "Connect failed\r\n")) << report;
    WSACleanup();
}
