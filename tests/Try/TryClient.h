#pragma once
// Watching the real client from outside while a test drives it (TryDrive.h)
// against the try servers: the client's process and its log, pictures of
// its window and a few facts of them, the login a user does, and the
// fixture of the tests that run it, which keeps each step's picture and the
// client's log in the test's build folder.
#include "TestMachineLock.h"
#include "TestPng.h"
#include "TryDrive.h"
#include "TryFrames.h"
#include "TryItems.h"
#include "TryLayout.h"
#include "TryServers.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <shlobj.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace TryWatch {

using namespace TryDrive;

class Client {
public:
    Client(const std::wstring& command, const std::wstring& log) : m_log(log) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring line = command;
        m_started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &m_process) != 0;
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
    // Bounded waits: only a hang reaches their end.
    // A step that takes seconds at rest takes several times as long on a
    // machine busy with other builds and tests (the login screen came after
    // 9 s at rest and after more than 40 s at a load of 40 on 8 cores), so
    // each bound is stretched by kHangSlack: a passing test waits no longer
    // for it, and a hang is still caught.
    static constexpr uint32_t kHangSlack = 4;
    static bool WaitFor(const std::function<bool()>& condition, uint32_t seconds = 30) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds * kHangSlack);
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            Sleep(50);
        }
        return condition();
    }
    std::string Log() const { return ReadAll(m_log); }
    bool LogHas(const char* text) { return ReadAll(m_log).find(text) != std::string::npos; }
    uint32_t LogCount(const char* text) {
        const std::string all = ReadAll(m_log);
        uint32_t count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }
    bool WaitForLog(const char* text, uint32_t seconds = 30) {
        return WaitFor([&] { return LogHas(text); }, seconds);
    }
    HWND Window() {
        HWND found = FindWindowW(L"Brimvale_Dx_Window_Class", L"Veltrane");
        DWORD owner = 0;
        if (found && GetWindowThreadProcessId(found, &owner) && owner == m_process.dwProcessId &&
            IsWindowVisible(found))
            return found;
        return nullptr;
    }
    // The client's window once it shows the login screen (the download's
    // splash comes first), or null if it ended or hung before.
    HWND LoginScreen() {
        HWND window = nullptr;
        if (!WaitFor([&] { return (window = Window()) != nullptr || Ended(); }) || !window ||
            !WaitForLog("UiPregame: the login screen"))
            return nullptr;
        return window;
    }
    DWORD ExitCode() {
        DWORD code = 0xFFFFFFFFu;
        if (WaitForSingleObject(m_process.hProcess, 30000 * kHangSlack) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }

private:
    std::wstring m_log;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

// The window's client area as the display shows it.
struct Shot {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top

    uint32_t At(uint32_t x, uint32_t y) const { return pixels[y * width + x] & 0xFFFFFF; }
    // How many different colours the rectangle holds (capped).
    uint32_t Colours(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        std::set<uint32_t> seen;
        for (uint32_t y = y0; y < y1 && y < height; ++y)
            for (uint32_t x = x0; x < x1 && x < width; ++x) {
                seen.insert(At(x, y));
                if (seen.size() > 1000)
                    return 1000;
            }
        return uint32_t(seen.size());
    }
};

// How many pixels of the rectangle differ between two pictures of one size.
inline uint32_t Changed(const Shot& a, const Shot& b, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (a.width != b.width || a.height != b.height)
        return ~0u;
    uint32_t changed = 0;
    for (uint32_t y = y0; y < y1 && y < a.height; ++y)
        for (uint32_t x = x0; x < x1 && x < a.width; ++x)
            changed += a.At(x, y) != b.At(x, y);
    return changed;
}

// The characters' looks in a picture: the first profession's red tabard
// and the second's blue robe, lit (each channel of the scene's and the
// map's lights keeps them far from the ground's greens, the scene's browns
// and the sky's greys).
inline bool Red(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 80 && r > 2 * g && r > 2 * b;
}
// The map's ground, the meadow's greens in any light.
inline bool Meadow(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return g > r + 16 && g > b + 16;
}
// The interface's light texts (the chat line's, a dialog's buttons').
inline bool Light(uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200; }
inline bool NotBlack(uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) >= 24; }
inline bool Blue(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > 80 && b > 2 * r && b > g + 40;
}
// A portrait not chosen is drawn darker: blue over the other channels.
inline bool Bluish(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > r + 30 && b > g + 30;
}
// The bronze edge of the login screen's small controls (check boxes,
// expand buttons): far warmer and lighter than the scene's dusk and sand.
inline bool Bronze(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 140 && g > 110 && r > b + 50;
}
inline uint32_t Count(const Shot& shot, bool (*look)(uint32_t), uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1 && y < shot.height; ++y)
        for (uint32_t x = x0; x < x1 && x < shot.width; ++x)
            n += look(shot.At(x, y));
    return n;
}
// The login screen drawn: the small controls at the left and the
// "Remember account" box show their bronze-edged boxes, not black squares
// where art is missing (the message of the day's expand buttons, the
// interface toggle and the check box).
inline bool LoginDrawn(const Shot& shot) {
    return Count(shot, Bronze, 16, 100, 36, 192) > 80 && Count(shot, Bronze, 16, 512, 42, 538) > 30 &&
           Count(shot, Bronze, 386, 263, 406, 283) > 30;
}
// Rows of the select screen's strip that hold a portrait's colour: a card
// stands about 45 rows high once it has flipped in, the figure's face over
// its tabard or robe, whose colour takes some 30 of them; it shows as a
// band of a few rows while it still turns up from edge-on.
inline uint32_t StripRows(const Shot& shot, bool (*look)(uint32_t)) {
    uint32_t rows = 0;
    for (uint32_t y = 440; y < 540 && y < shot.height; ++y) {
        uint32_t n = 0;
        for (uint32_t x = 300; x < 500 && x < shot.width; ++x)
            n += look(shot.At(x, y));
        rows += n >= 3;
    }
    return rows;
}
inline constexpr uint32_t kPortraitRows = 24;
inline bool PortraitsUp(const Shot& shot) {
    return StripRows(shot, Red) >= kPortraitRows && StripRows(shot, Bluish) >= kPortraitRows;
}

inline Shot Capture(HWND window) {
    Shot shot;
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    shot.width = uint32_t(client.right);
    shot.height = uint32_t(client.bottom);
    if (!shot.width || !shot.height)
        return shot;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = LONG(shot.width);
    info.bmiHeader.biHeight = -LONG(shot.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, int(shot.width), int(shot.height), screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    shot.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + shot.width * shot.height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

// A drag with the left button, as a player drags an item: pressed at
// (fromX, fromY) and moved a little aside until the client says the
// drag began, then moved over in small steps and let go at (x, y) once
// a frame was drawn with it there
// (with Shift held for the release when split). The client's word, not
// a picture: the framework logs each drag as it begins and as it ends,
// with the drop target's answer. Until the drag began the pointer is
// moved aside again, a pixel either way, at each look: a move the
// client took before the press, or one the source did not count as
// leaving the press point, is made good by the next. The answer the
// drop had (0: refused), or 0 with the failure recorded when the drag
// never began or never ended.
inline uint32_t Drag(Client& vt, HWND window, int fromX, int fromY, int x, int y, bool split = false) {
    static constexpr char kBegins[] = "Frame: drag begins, kind ";
    static constexpr char kEnds[] = "Frame: drag ends, kind ";
    static constexpr char kAnswer[] = ", answer ";
    const uint32_t begun = vt.LogCount(kBegins), ended = vt.LogCount(kEnds);
    Front(window);
    MouseTo(window, fromX, fromY);
    Sleep(80);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    Send(in);
    const int asideX = fromX, asideY = fromY - 50;
    for (int k = 1; k <= 5; ++k)
        MouseTo(window, fromX, fromY - 10 * k);
    int nudge = 0;
    const bool began = vt.WaitFor([&] {
        if (vt.LogCount(kBegins) > begun)
            return true;
        MouseTo(window, asideX + (++nudge & 1), asideY);
        return false;
    });
    if (began) {
        // The drop goes to the frame the client last found under the
        // pointer, which it finds as it draws: the item's picture drawn
        // over the target (the box round it changed) says a frame passed
        // with the pointer there. A target that never changes is let go
        // at the hang bound and left to the drop's answer.
        const Shot away = Capture(window);
        constexpr int kSteps = 12;
        for (int k = 1; k <= kSteps; ++k)
            MouseTo(window, asideX + (x - asideX) * k / kSteps, asideY + (y - asideY) * k / kSteps);
        const uint32_t x0 = uint32_t(std::max(0, x - 12)), y0 = uint32_t(std::max(0, y - 12));
        vt.WaitFor([&] { return Changed(away, Capture(window), x0, y0, uint32_t(x + 13), uint32_t(y + 13)) > 20; });
    }
    // A drag the client ended before it was let go (its source gone, a
    // capture lost) is the client's fault, not the drop's.
    const bool early = began && vt.LogCount(kEnds) > ended;
    if (split)
        KeyDown(VK_SHIFT);
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send(in);
    if (split)
        KeyUp(VK_SHIFT);
    if (!began || early) {
        ADD_FAILURE() << (began ? "the drag ended before it was let go\n" : "the drag never began\n")
                      << vt.Log();
        return 0;
    }
    // A client that went down on the drop says no more: its end, not
    // the hang bound, ends the wait.
    if (!vt.WaitFor([&] { return vt.LogCount(kEnds) > ended || vt.Ended(); }) || vt.LogCount(kEnds) == ended) {
        ADD_FAILURE() << (vt.Ended() ? "the client ended during the drop\n" : "the drag never ended\n")
                      << vt.Log();
        return 0;
    }
    if (vt.LogCount(kBegins) != begun + 1 || vt.LogCount(kEnds) != ended + 1) {
        ADD_FAILURE() << "more than the one drag\n" << vt.Log();
        return 0;
    }
    const std::string all = vt.Log();
    const size_t at = all.find(kAnswer, all.rfind(kEnds));
    return at == std::string::npos ? 0 : uint32_t(strtoul(all.c_str() + at + strlen(kAnswer), nullptr, 10));
}

inline float Float(uint32_t word) {
    float f;
    memcpy(&f, &word, sizeof f);
    return f;
}

struct Spot {
    int x, y;
    uint32_t pixels;
};

// The middles of the picture's patches of a look (4-connected, at least
// `least` pixels each).
inline std::vector<Spot> Patches(const Shot& shot, bool (*look)(uint32_t), uint32_t least) {
    std::vector<uint8_t> seen(shot.pixels.size(), 0);
    std::vector<Spot> out;
    std::vector<uint32_t> stack;
    for (uint32_t start = 0; start < shot.pixels.size(); ++start) {
        if (seen[start] || !look(shot.pixels[start] & 0xFFFFFF))
            continue;
        uint64_t sx = 0, sy = 0, n = 0;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            const uint32_t x = at % shot.width, y = at / shot.width;
            sx += x, sy += y, ++n;
            const uint32_t next[4] = {x > 0 ? at - 1 : at, x + 1 < shot.width ? at + 1 : at,
                                      y > 0 ? at - shot.width : at, y + 1 < shot.height ? at + shot.width : at};
            for (uint32_t k : next)
                if (!seen[k] && look(shot.pixels[k] & 0xFFFFFF)) {
                    seen[k] = 1;
                    stack.push_back(k);
                }
        }
        if (n >= least)
            out.push_back({int(sx / n), int(sy / n), uint32_t(n)});
    }
    return out;
}

// A box of a picture, in window pixels (right and bottom past it).
struct Box {
    bool found = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    int X() const { return (left + right) / 2; }
    int Y() const { return (top + bottom) / 2; }
};

// The windows' bordered buttons in a part of the picture: each a run of
// their bronze edge's colour along its top row and another as long along
// its bottom, 15 to 40 rows below; in the order of their tops, then their
// left sides. Buttons whose boxes touch run together into one.
inline bool ButtonEdge(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 120 && r < 150 && g > 100 && g < 125 && b > 60 && b < 90;
}
inline std::vector<Box> Buttons(const Shot& shot, int x0, int y0, int x1, int y1) {
    std::vector<Box> runs, out;
    for (int y = std::max(y0, 0); y < y1 && y < int(shot.height); ++y)
        for (int x = std::max(x0, 0); x < x1 && x < int(shot.width);) {
            int end = x;
            while (end < x1 && end < int(shot.width) && ButtonEdge(shot.At(uint32_t(end), uint32_t(y))))
                ++end;
            if (end - x >= 30)
                runs.push_back({true, x, y, end, y + 1});
            x = end + 1;
        }
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t k = i + 1; k < runs.size(); ++k) {
            const int rows = runs[k].top - runs[i].top;
            if (rows >= 15 && rows <= 40 && std::abs(runs[k].left - runs[i].left) <= 2 &&
                std::abs(runs[k].right - runs[i].right) <= 2) {
                out.push_back({true, runs[i].left, runs[i].top, runs[i].right, runs[k].bottom});
                break;
            }
        }
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) {
        return std::abs(a.top - b.top) > 4 ? a.top < b.top : a.left < b.left;
    });
    return out;
}

// What a double heard, for a failure's message.
inline std::string Heard(ServerDouble& server) {
    std::string out = "connections " + std::to_string(server.Connections()) +
                      (server.ParseFailed() ? ", parse failed" : "") + (server.ClientGone() ? ", client gone" : "") +
                      (server.Established() ? ", established" : "") + ", handshake bytes " +
                      std::to_string(server.ClientHandshake().size()) +
                      ", ids:";
    for (uint32_t id : server.ReceivedIds())
        out += " " + std::to_string(id);
    return out + "\n";
}


// The screenshot key's pictures under the user's documents: every
// "Screens" folder one level below, where the client keeps its data.
inline std::vector<std::wstring> ScreensFolders() {
    std::vector<std::wstring> out;
    wchar_t documents[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents) != S_OK)
        return out;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((std::wstring(documents) + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return out;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != L'.')
            out.push_back(std::wstring(documents) + L"\\" + found.cFileName + L"\\Screens\\");
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return out;
}

// What a crash or a hang on the way out leaves behind: the crash report
// ("Brimvale.log", which a deadlock at the end is reported to as well) and
// the minidump, in the client's data folder under the user's documents, or
// in the program's folder when they come before that folder is set.
inline std::vector<std::wstring> CrashReports(const std::wstring& client) {
    std::vector<std::wstring> folders = ScreensFolders();
    for (std::wstring& folder : folders)
        folder.resize(folder.size() - std::wstring(L"Screens\\").size());
    folders.push_back(client.substr(0, client.find_last_of(L'\\') + 1));
    std::vector<std::wstring> out;
    for (const std::wstring& folder : folders)
        for (const wchar_t* name : {L"Brimvale.log", L"Crash.dmp"})
            out.push_back(folder + name);
    return out;
}

// The servers ready for the client that logs to the given file: the
// client's folder and its environment point at them.
inline bool Prepare(TryServers& servers, const std::wstring& client, const std::wstring& portal,
             const std::wstring& clientLog) {
    if (!servers.PrepareClient(client, portal))
        return false;
    servers.SetClientEnvironment();
    SetEnvironmentVariableW(L"VT_LOG_FILE", clientLog.c_str());
    return true;
}

// The test account logged in from the login screen as a user would: the
// account and the password typed into their fields, then Enter. False, with
// the failure recorded, when the select screen does not come.
inline bool LogIn(Client& vt, TryServers& servers, HWND window, const std::wstring& log) {
    vt.WaitFor([&] { return LoginDrawn(Capture(window)); });
    Click(window, 450, 253);
    Type(window, kTryAccount);
    Click(window, 450, 302);
    Type(window, kTryPassword);
    Key(window, VK_RETURN);
    if (!vt.WaitForLog("UiPregame: the character select screen")) {
        ADD_FAILURE() << "no select screen\n" << Heard(servers.Auth()) << ReadAll(log);
        return false;
    }
    return true;
}

// The client started against the servers with these command-line words
// and logged in with the test account: its window on the select screen,
// or null with the failure recorded.
inline HWND StartAndLogIn(TryServers& servers, const std::wstring& client, const std::wstring& portal,
                          const std::wstring& log, std::unique_ptr<Client>* vt, const std::wstring& more) {
    DeleteFileW(log.c_str());
    if (!Prepare(servers, client, portal, log)) {
        ADD_FAILURE() << "the client's folder was not readied";
        return nullptr;
    }
    *vt = std::make_unique<Client>(servers.Command(client, more), log);
    if (!(*vt)->Started()) {
        ADD_FAILURE() << "the client did not start";
        return nullptr;
    }
    HWND window = (*vt)->LoginScreen();
    if (!window) {
        ADD_FAILURE() << "no login screen\n" << ReadAll(log);
        return nullptr;
    }
    return LogIn(**vt, servers, window, log) ? window : nullptr;
}

// The tests that run the client: the machine's client start and install
// registry to themselves, sockets up, and each test's pictures and client
// log named by the tests' prefix ("<prefix>-<n>-<step>.png",
// "<prefix>-<test>.log") beside the test executable. The client writes its
// frame tree ("<prefix>-<test>-frames.txt", TryFrames.h) as it draws, and
// each picture's screen is checked by the layout check over it
// (TryLayout.h): the tree it read is kept beside the picture
// ("<prefix>-<n>-<step>-frames.txt"), and the test fails at its end on
// every finding that no placement the windows intend explains.
class TryClientTest : public testing::Test {
private:
    const char* m_prefix;  // first: the members below are named by it

protected:
    explicit TryClientTest(const char* prefix) : m_prefix(prefix) {}

    TestMachineLock clientStart{L"VtTestClientStart"};
    TestMachineLock registry{L"VtTestInstallRegistry"};
    std::wstring client = Relative(VT_EXE_RELATIVE_PATH);
    std::wstring portal = Relative(VT_PORTAL_DLL_RELATIVE_PATH);
    // Each test's client log of its own, kept beside its pictures.
    std::wstring log = LogOfThisTest();
    std::wstring dump = log.substr(0, log.size() - 4) + L"-frames.txt";
    uint32_t step = 0;
    std::vector<std::string> layoutFindings;  // "<step>: <finding>"

    void SetUp() override {
        WSADATA winsock;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &winsock));
        DeleteFileW(dump.c_str());
        SetEnvironmentVariableW(L"VT_FRAME_DUMP", dump.c_str());
    }
    void TearDown() override {
        std::string all;
        for (const std::string& f : layoutFindings)
            all += f + "\n";
        EXPECT_TRUE(layoutFindings.empty()) << layoutFindings.size() << " layout findings:\n" << all;
        SetEnvironmentVariableW(L"VT_FRAME_DUMP", nullptr);
        SetEnvironmentVariableW(L"VT_FILE_SERVER", nullptr);
        SetEnvironmentVariableW(L"VT_LOG_FILE", nullptr);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Brimvale\\Veltrane", 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(key, L"Path");
            RegCloseKey(key);
        }
        WSACleanup();
    }
    // The map's n-th first frame drawn and its loading screen gone.
    bool OnTheMap(Client& vt, TryServers& servers, uint32_t n = 1) {
        if (!vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= n; }, 60)) {
            ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
            return false;
        }
        if (!vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") >= n; })) {
            ADD_FAILURE() << "the loading screen stays\n" << ReadAll(log);
            return false;
        }
        return true;
    }
    // The client started against the servers, logged in with the test
    // account and its first character played from the select screen onto
    // the map: its window, or null with the failure recorded.
    HWND PlayedOntoTheMap(TryServers& servers, std::unique_ptr<Client>* started) {
        HWND window = StartAndLogIn(servers, client, portal, log, started, L"-windowed");
        if (!window)
            return nullptr;
        Client& vt = **started;
        vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
        Click(window, 720, 572);
        return OnTheMap(vt, servers) ? window : nullptr;
    }
    std::wstring LogOfThisTest() const {
        // A parameterized test's name ("EndsCleanly/map") names no folder.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        return ExeFolder() + std::wstring(m_prefix, m_prefix + strlen(m_prefix)) + L"-" +
               std::wstring(name.begin(), name.end()) + L".log";
    }
    std::wstring Archive() const { return client.substr(0, client.find_last_of(L'\\') + 1) + L"Vt.dat"; }
    // The frame tree once it holds what the step waits for (a tree written
    // after the wait began), or the last one at the wait's bound.
    std::vector<TryFrames::Frame> Tree(Client& vt,
                                       const std::function<bool(const std::vector<TryFrames::Frame>&)>& ready) {
        const uint32_t after = TryFrames::ReadHead(dump).drawn;
        std::vector<TryFrames::Frame> frames;
        vt.WaitFor([&] {
            if (TryFrames::ReadHead(dump).drawn <= after)
                return false;
            frames = TryFrames::Read(dump);
            return ready(frames);
        });
        return frames;
    }
    // The step's picture, kept as a PNG beside the test, and its screen's
    // layout check.
    Shot Picture(HWND window, const char* name) {
        Shot shot = Capture(window);
        char file[160];
        snprintf(file, sizeof file, "%s-%02u-%s", m_prefix, ++step, name);
        std::vector<uint32_t> opaque = shot.pixels;
        for (uint32_t& p : opaque)
            p |= 0xFF000000u;
        if (shot.width)
            TestWritePng(std::string(file) + ".png", shot.width, shot.height, opaque);
        CheckLayout(window, name, file);
        return shot;
    }
    // The layout check of a step over the frame tree the client last wrote.
    // A window decodes its texts and places its parts over a few frames
    // after it first shows, and the tree may be of a moment before the
    // picture: only when the tree has a finding does the check wait for a
    // later one without (a bounded wait, which the window's end cuts
    // short), and it reads the last at the bound. A step before the client
    // wrote any tree (the download's splash) has nothing to check.
    void CheckLayout(HWND window, const std::string& name, const std::string& stem) {
        auto unexplained = [](const std::vector<TryFrames::Frame>& frames) {
            return TryLayout::Unintended(frames).size();
        };
        std::string text = TryFrames::ReadText(dump);
        std::vector<TryFrames::Frame> frames = TryFrames::Parse(text);
        if (unexplained(frames))
            Client::WaitFor(
                [&] {
                    if (!IsWindow(window))
                        return true;
                    const std::string now = TryFrames::ReadText(dump);
                    if (now.empty() || now == text)
                        return false;
                    text = now;
                    frames = TryFrames::Parse(text);
                    return unexplained(frames) == 0;
                },
                kSettleSeconds);
        if (frames.empty())
            return;
        // The tree the check read, kept beside the picture.
        if (FILE* out = fopen((stem + "-frames.txt").c_str(), "wb")) {
            fwrite(text.data(), 1, text.size(), out);
            fclose(out);
        }
        for (const TryLayout::Finding& f : TryLayout::Unintended(frames))
            layoutFindings.push_back(name + ": " + TryLayout::Describe(f, frames));
    }
    // A tree with a finding settles within a few frames; longer, the
    // finding stays.
    static constexpr uint32_t kSettleSeconds = 10;
    // The step's picture named after the test as well
    // ("<prefix>-<n>-<test>-<step>.png"), for tests of one fixture whose
    // steps share names.
    Shot TestPicture(HWND window, const char* name) {
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        return Picture(window, (test + "-" + name).c_str());
    }
};

// The content's item icons as the item windows draw them (unlit), each the
// colour its model and icon carry: the sword's cyan, the ingots' orange,
// the shield's yellow; and the bags in the inventory's bag bar.
inline bool Cyan(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > 180 && g > 160 && r < 110;
}
inline bool Orange(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 200 && g > 90 && g < 170 && b < 80;
}
inline bool Yellow(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 200 && g > 180 && b < 100;
}
inline bool Violet(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 120 && r < 210 && g < 110 && b > 170;
}

// The world map's places as the content draws them: the tag of the
// instance and of the outpost close up, a vermilion disc round a white
// tower, brighter under the pointer (neither the town's bronze nor the
// coast's sand passes); their yellow dots on the whole world zoomed out;
// and the square the map draws for a place whose kind has no picture of
// its own, magenta, brighter under the pointer.
inline bool PlaceTag(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 200 && g > 55 && g < 140 && b < 80 && r - g > 100;
}
inline bool PlaceDot(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 220 && g > 180 && b < 80;
}
inline bool PlaceWithoutPicture(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 140 && b > 140 && g < 60 && std::abs(r - b) < 40;
}

// Each item stands as the servers first gave it: its id, quantity, bag and
// slot.
inline void ExpectAsGiven(const TryItemSet& set) {
    const TryItemSet start = TryStartingItems();
    ASSERT_EQ(start.items.size(), set.items.size());
    for (size_t i = 0; i < set.items.size(); ++i) {
        EXPECT_EQ(start.items[i].id, set.items[i].id);
        EXPECT_EQ(start.items[i].quantity, set.items[i].quantity);
        EXPECT_EQ(start.items[i].bag, set.items[i].bag);
        EXPECT_EQ(start.items[i].slot, set.items[i].slot);
    }
}

}  // namespace TryWatch
