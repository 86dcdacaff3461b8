// The whole client against the try servers, timed as a user meets it: the
// start to the login screen, the login to the map's first frame, and the
// frames a second on the map in a window of 1024 x 768. Vt.exe runs as
// itself, driven by keys and clicks through the desktop's input, and read
// from its log (the screens it names, and with "VT_FRAME_LOG" the frames it
// has drawn). The first run starts from an empty archive and downloads the
// content set; the runs after it find it in place. With "alternate" every
// other run starts from an empty archive again, so that both kinds of run
// meet the machine's load alike. The fetch phase itself, from the map's
// file list to the client's report that its files are in the archive, is
// timed by the game server, which sees both ends. Run by hand:
//
//     VtClientBench.exe [runs] [seconds on the map] [alternate] [timeline] [silent]
//
// It prints a line per run and, for each kind of run, the median and the
// spread, and leaves the last run's map as ClientBench-map.png beside it.
// Its exit code is 1 when a run failed.
#include "File.h"
#include "FileCloseWait.h"
#include "FileServerDouble.h"
#include "Profile.h"
#include "TestPng.h"
#include "TryServers.h"
#include "TryDrive.h"
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace TryDrive;

constexpr int kWidth = 1024, kHeight = 768;
constexpr uint32_t kFrameLogMs = 1000;
// Time for the loading screen's fade and the first streaming on the map
// before frames count.
constexpr DWORD kSettleMs = 5000;

// With "timeline": every run prints the client's log lines up to the login
// screen, each with the time it appeared.
bool g_timeline = false;

// With "silent": the client starts with its default sound device, which
// fails here, as the client's figures were taken before sound was measured.
bool g_silent = false;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Bounded: only a hang reaches the end.
bool WaitFor(const std::function<bool()>& condition, uint32_t seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

// The last "Frames:" line of the log: frames drawn and the milliseconds
// since the client began counting.
bool LastFrames(const std::string& log, uint32_t* frames, uint32_t* ms) {
    const size_t at = log.rfind("Frames: ");
    return at != std::string::npos && sscanf(log.c_str() + at, "Frames: %u drawn at %u ms", frames, ms) == 2;
}

// The window's client area as the display shows it, kept as a PNG.
void Picture(HWND window, const char* file) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + width * height);
    for (uint32_t& p : pixels)
        p |= 0xFF000000u;
    TestWritePng(file, uint32_t(width), uint32_t(height), pixels);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

class Client {
public:
    Client(const std::wstring& command) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring line = command;
        m_started =
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process) !=
            0;
    }
    ~Client() {
        if (!m_started)
            return;
        if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 10000);
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    bool Started() const { return m_started; }
    bool Ended() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0; }
    DWORD Id() const { return m_process.dwProcessId; }
    HWND Window() const {
        HWND found = FindWindowW(L"Brimvale_Dx_Window_Class", L"Veltrane");
        DWORD owner = 0;
        if (found && GetWindowThreadProcessId(found, &owner) && owner == m_process.dwProcessId &&
            IsWindowVisible(found))
            return found;
        return nullptr;
    }
    DWORD ExitCode() {
        DWORD code = 0xFFFFFFFFu;
        if (WaitForSingleObject(m_process.hProcess, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

// The client's window at the size measured, framed, before its first
// start reads the preferences (file 3 of the archive beside it).
bool WriteWindowPreferences(const std::wstring& archivePath) {
    HArchive archive = FileArchiveOpen(archivePath.c_str(), kFileWrite, nullptr, nullptr);
    if (!archive)
        return false;
    wchar_t name[4];
    FileIdToName(3, name);
    name[2] = 0;
    FileArchiveSetDefault(archive);
    HProfile profile = ProfileCreate();
    ProfileSetUint(profile, L"Prefs", L"WindowSizeX", kWidth, 0);
    ProfileSetUint(profile, L"Prefs", L"WindowSizeY", kHeight, 0);
    ProfileSetUint(profile, L"Prefs", L"WindowedFullscreen", 0, 0);
    ProfileSetUint(profile, L"Prefs", L"ScreenBorderless", 0, 0);
    ProfileSaveFile(profile, name);
    HandleClose(profile);
    FileArchiveSetDefault(nullptr);
    CloseFileAndWait(archive);
    return true;
}

struct Run {
    double login = 0;       // start to the login screen
    double toSelect = 0;    // Enter on the login screen to the character select screen
    double toMap = 0;       // the Play click to the map's first frame
    double fps = 0;         // on the map
    uint32_t width = 0, height = 0;
    size_t fetched = 0;     // files from the file server
    double fetch = 0;       // the map's file list to the client's report of its files in place
};

// Places in the login and character screens' layout at 1024 x 768.
constexpr POINT kAccountField = {560, 311}, kPasswordField = {560, 371}, kPlayButton = {944, 740};

bool Measure(TryServers& servers, const std::wstring& client, const std::wstring& portal, bool cold,
             uint32_t seconds, Run* run) {
    const std::wstring folder = client.substr(0, client.find_last_of(L'\\') + 1);
    const std::wstring archive = folder + L"Vt.dat", log = ExeFolder() + L"ClientBench-client.log";
    if (cold)
        DeleteFileW(archive.c_str());
    DeleteFileW(log.c_str());
    if (!WriteWindowPreferences(archive) || !servers.PrepareClient(client, portal))
        return false;
    servers.SetClientEnvironment();
    SetEnvironmentVariableW(L"VT_LOG_FILE", log.c_str());
    SetEnvironmentVariableW(L"VT_FRAME_LOG", std::to_wstring(kFrameLogMs).c_str());
    const size_t fetchedBefore = servers.Files().FilesSent().size();
    auto logHas = [&](const char* text) { return ReadAll(log).find(text) != std::string::npos; };
    auto fail = [&](const char* what) {
        fprintf(stderr, "%s\n--- client log ---\n%s\n", what, ReadAll(log).c_str());
        return false;
    };

    const Clock::time_point start = Clock::now();
    // "-mute" starts the sound device that decodes and mixes as a sound
    // card's would but plays to no output: the Wine prefix has no audio
    // driver, so the default device fails to start and sound would be left
    // out of every figure.
    Client vt(servers.Command(client, g_silent ? L"-windowed" : L"-windowed -mute"));
    if (!vt.Started())
        return fail("the client did not start");
    // The start's timeline: each log line with the time it was first seen
    // (the log is read every 20 ms, so a line's time is up to that late).
    size_t seen = 0;
    auto watch = [&] {
        if (!g_timeline)
            return;
        const std::string text = ReadAll(log);
        for (size_t end; (end = text.find('\n', seen)) != std::string::npos; seen = end + 1)
            printf("  %7.3f s  %s\n", Since(start), text.substr(seen, std::min<size_t>(end - seen, 110)).c_str());
    };
    HWND window = nullptr;
    if (!WaitFor([&] { watch(); return (window = vt.Window()) != nullptr || vt.Ended(); }, 120) || !window)
        return fail("no window");
    if (g_timeline)
        printf("  %7.3f s  (the window is visible)\n", Since(start));
    if (!WaitFor([&] { watch(); return logHas("UiPregame: the login screen"); }, 120))
        return fail("no login screen");
    run->login = Since(start);
    watch();
    if (!g_silent && logHas("Sound failed to init"))
        return fail("the sound device did not start");
    RECT rect;
    GetClientRect(window, &rect);
    run->width = uint32_t(rect.right);
    run->height = uint32_t(rect.bottom);

    Sleep(1000);
    Click(window, kAccountField.x, kAccountField.y);
    Type(window, kTryAccount);
    Click(window, kPasswordField.x, kPasswordField.y);
    Type(window, kTryPassword);
    Sleep(300);
    Key(window, VK_RETURN);
    const Clock::time_point entered = Clock::now();
    if (!WaitFor([&] { return logHas("UiPregame: the character select screen"); }, 120)) {
        Picture(window, "ClientBench-login.png");
        return fail("no character select screen");
    }
    run->toSelect = Since(entered);
    Sleep(1000);
    Click(window, kPlayButton.x, kPlayButton.y);
    const Clock::time_point played = Clock::now();
    if (!WaitFor([&] { return logHas("GmView: the map's first frame"); }, 180)) {
        Picture(window, "ClientBench-select.png");
        return fail("no map");
    }
    run->toMap = Since(played);
    run->fetched = servers.Files().FilesSent().size() - fetchedBefore;
    // The game server stamps both ends of the fetch: the list's last message
    // sent and the client's report (0x8E) heard; the entry waits for it.
    run->fetch = servers.LastFetchSeconds();
    if (run->fetch < 0)
        return fail("no fetch phase measured");

    // The window keeps the keyboard while frames count: a window in the
    // background is held to 60 frames a second.
    Front(window);
    Sleep(kSettleMs);
    uint32_t frames0 = 0, ms0 = 0, frames1 = 0, ms1 = 0;
    if (!LastFrames(ReadAll(log), &frames0, &ms0))
        return fail("no frame count in the log");
    Sleep(seconds * 1000);
    if (!LastFrames(ReadAll(log), &frames1, &ms1) || ms1 - ms0 < kFrameLogMs)
        return fail("the frame count stopped");
    run->fps = double(frames1 - frames0) * 1000.0 / double(ms1 - ms0);
    Picture(window, "ClientBench-map.png");

    PostMessageW(window, WM_CLOSE, 0, 0);
    const DWORD code = vt.ExitCode();
    if (code != 0) {
        fprintf(stderr, "the client ended with code %lu\n", code);
        return false;
    }
    return true;
}

void Spread(const char* label, std::vector<double> values, const char* unit) {
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    printf("%-52s median %6.2f, %6.2f - %6.2f %s (%zu runs)\n", label, median, values.front(), values.back(), unit,
           n);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const uint32_t runs = argc > 1 ? uint32_t(_wtoi(argv[1])) : 4;
    const uint32_t seconds = argc > 2 ? uint32_t(_wtoi(argv[2])) : 20;
    bool alternate = false, known = true;
    for (int i = 3; i < argc; ++i) {
        if (wcscmp(argv[i], L"alternate") == 0)
            alternate = true;
        else if (wcscmp(argv[i], L"timeline") == 0)
            g_timeline = true;
        else if (wcscmp(argv[i], L"silent") == 0)
            g_silent = true;
        else
            known = false;
    }
    if (runs < 1 || seconds < 2 || !known) {
        fprintf(stderr, "usage: VtClientBench.exe [runs >= 1] [seconds on the map >= 2] [alternate] [timeline] [silent]\n");
        return 2;
    }
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
        return 2;
    const std::wstring client = Relative(VT_EXE_RELATIVE_PATH), portal = Relative(VT_PORTAL_DLL_RELATIVE_PATH);
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers(range | 2, range | 3);
    // Index 0: runs from an empty archive; 1: runs with the content in place.
    std::vector<double> login[2], toSelect, toMap[2], loginToMap[2], fetch[2], fps;
    uint32_t failed = 0;
    for (uint32_t i = 0; i < runs; ++i) {
        Run run;
        const bool cold = alternate ? i % 2 == 0 : i == 0;
        if (!Measure(servers, client, portal, cold, seconds, &run)) {
            printf("run %u failed\n", i + 1);
            ++failed;
            continue;
        }
        printf("run %u (%s): window %ux%u, %zu files fetched in %.3f s; start to login %.2f s; login to select "
               "%.2f s, play to map %.2f s; %.2f frames/s\n",
               i + 1, cold ? "empty archive" : "content in place", run.width, run.height, run.fetched, run.fetch,
               run.login, run.toSelect, run.toMap, run.fps);
        fflush(stdout);
        if (run.width != kWidth || run.height != kHeight)
            printf("  (the window's client area is not %dx%d)\n", kWidth, kHeight);
        login[cold ? 0 : 1].push_back(run.login);
        toSelect.push_back(run.toSelect);
        toMap[cold ? 0 : 1].push_back(run.toMap);
        loginToMap[cold ? 0 : 1].push_back(run.toSelect + run.toMap);
        fetch[cold ? 0 : 1].push_back(run.fetch * 1000);
        fps.push_back(run.fps);
    }
    Spread("start to login screen, empty archive", login[0], "s");
    Spread("start to login screen, content in place", login[1], "s");
    Spread("login to character select", toSelect, "s");
    Spread("play to the map's first frame, empty archive", toMap[0], "s");
    Spread("play to the map's first frame, content in place", toMap[1], "s");
    Spread("login to the map's first frame, empty archive", loginToMap[0], "s");
    Spread("login to the map's first frame, content in place", loginToMap[1], "s");
    Spread("map's file list to files in place, empty archive", fetch[0], "ms");
    Spread("map's file list to files in place, content in place", fetch[1], "ms");
    Spread("frames a second on the map", fps, "");
    printf("%u of %u runs measured\n", runs - failed, runs);
    WSACleanup();
    return failed ? 1 : 0;
}
