#include "TryClient.h"
#include "TryEdge.h"
#include "TryFrames.h"
#include "TryItems.h"
#include "TryServers.h"
#include "TryTrade.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A restless player: from a seed it drives the real client against the try
// servers through the system's input queue, on whatever screen it finds
// itself, with clicks, drags, wheel turns, typing and keys on the controls
// the client's frame tree shows, and now and then resizes or minimises the
// window, drops the game connection or has the servers send an edge value
// (TryEdge.h). The client must never end with a crash report or an
// assertion, never stop drawing, and end with code 0 whenever it ends.
//
// The actions are drawn from the seed alone: a replay of a seed takes the
// same list, and each one picks its target among the controls that show
// at that moment (which the client's own timing may change). Every run
// prints its seed and each action as it takes it; the client's log is kept
// beside the test as TryRandom-<test>.log, and the dumps of the frame tree
// as TryRandom-<test>-frames.txt.
namespace {

using namespace TryWatch;

// A generator of our own: the same sequence from a seed on every machine
// and with every library.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(m_state >> 33);
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
    bool Percent(uint32_t p) { return Below(100) < p; }

private:
    uint64_t m_state;
};

enum class Kind {
    Click,        // a control that shows and takes input
    DoubleClick,
    RightClick,
    ClickPoint,   // anywhere in the window
    Onward,       // a button with a caption: the way to other screens
    Drag,         // from one control to another
    Wheel,
    Type,         // into an edit field
    Key,
    Escape,
    Enter,
    Resize,
    Minimise,
    DropGame,     // the servers lose the client
    Edge,         // the servers send an edge value
    Progress,     // the way on from the screen: the login, Play, Next, a leave
    Count,
};

struct Weighted {
    Kind kind;
    uint32_t weight;
    const char* name;
};
const Weighted kKinds[] = {
    {Kind::Click, 20, "click"},         {Kind::DoubleClick, 5, "double-click"}, {Kind::RightClick, 5, "right-click"},
    {Kind::ClickPoint, 8, "click-point"}, {Kind::Onward, 14, "onward"},      {Kind::Drag, 6, "drag"},
    {Kind::Wheel, 4, "wheel"},          {Kind::Type, 8, "type"},               {Kind::Key, 14, "key"},
    {Kind::Escape, 4, "escape"},        {Kind::Enter, 4, "enter"},             {Kind::Resize, 2, "resize"},
    {Kind::Minimise, 1, "minimise"},    {Kind::DropGame, 1, "drop-game"},      {Kind::Edge, 6, "edge"},
    {Kind::Progress, 14, "progress"},
};
static_assert(std::size(kKinds) == size_t(Kind::Count));

// One action as the seed draws it: its kind and three words that choose
// its target, text or key when it is taken.
struct Action {
    Kind kind;
    uint32_t a, b, c;
};

Action Draw(Rng& rng) {
    uint32_t total = 0;
    for (const Weighted& w : kKinds)
        total += w.weight;
    uint32_t pick = rng.Below(total);
    Kind kind = kKinds[0].kind;
    for (const Weighted& w : kKinds) {
        if (pick < w.weight) {
            kind = w.kind;
            break;
        }
        pick -= w.weight;
    }
    const uint32_t a = rng.Next(), b = rng.Next(), c = rng.Next();
    return {kind, a, b, c};
}

const char* Name(Kind kind) {
    for (const Weighted& w : kKinds)
        if (w.kind == kind)
            return w.name;
    return "?";
}

// The keys a player presses: the letters, digits and function keys the
// key table binds, the editing and arrow keys, the number pad and a few
// the table leaves alone. (I and K, which open the inventory and the
// skills, wait for the hero's fault of the first map to be mended.)
const WORD kKeys[] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'J', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W',
    'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', VK_F1, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6,
    VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12, VK_TAB, VK_SPACE, VK_BACK, VK_OEM_1, VK_OEM_2, VK_OEM_3,
    VK_OEM_4, VK_OEM_5, VK_OEM_6, VK_OEM_7, VK_OEM_PLUS, VK_OEM_MINUS, VK_OEM_COMMA, VK_OEM_PERIOD,
    VK_NUMPAD0, VK_NUMPAD5, VK_MULTIPLY, VK_ADD, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE, VK_PAUSE, VK_CAPITAL,
    VK_SCROLL, VK_NUMLOCK, VK_F13, VK_APPS,
};
const WORD kExtendedKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT,
                              VK_INSERT, VK_DELETE};

// What is typed into a field: a name, more than any field takes, control
// characters, and letters of other scripts.
std::wstring TextFor(uint32_t a, uint32_t b) {
    switch (a % 4) {
    case 0: {
        std::wstring s;
        for (uint32_t i = 0, n = 1 + b % 12; i < n; ++i)
            s += wchar_t(L'a' + (b >> (i % 24)) % 26);
        return s;
    }
    case 1:
        return std::wstring(200 + b % 200, wchar_t(L'A' + b % 26));
    case 2:
        return std::wstring(L"\x01\x02\x07\x08\x09\x0b\x0c\x1b\x7f") + wchar_t(1 + b % 31);
    default:
        return L"\x0416\x0435\x043b\x0442\x03a9\x03bb\x4e2d\x6587\xd55c\xad6d\x05d0\x0628\x0e01";
    }
}

std::string Narrow(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w)
        s += c >= 32 && c < 127 ? char(c) : '?';
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

inline void Button(DWORD down, DWORD up) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down;
    Send(in);
    Sleep(40);
    in.mi.dwFlags = up;
    Send(in);
}

struct DialogSearch {
    DWORD process;
    HWND found;
};
// A visible system dialog (class "#32770") of the process searched for.
BOOL CALLBACK FindDialog(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<DialogSearch*>(p);
    DWORD owner = 0;
    wchar_t kind[16] = {};
    GetWindowThreadProcessId(w, &owner);
    GetClassNameW(w, kind, 16);
    if (owner == s->process && IsWindowVisible(w) && wcscmp(kind, L"#32770") == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

class TryRandom : public TryClientTest {
protected:
    TryRandom() : TryClientTest("TryRandom") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
    std::unique_ptr<Client> vt;
    std::vector<std::string> taken;  // the actions as taken, for the report
    uint32_t starts = 0;
    DWORD process = 0;  // the client's, once its window showed

    void SetUp() override {
        TryClientTest::SetUp();
        for (const std::wstring& report : CrashReports(client))
            DeleteFileW(report.c_str());
        // Each seed starts from a first run: the window, the options and
        // the reconnect file an earlier seed left in the archive go.
        DeleteFileW(Archive().c_str());
        // As a person trying the client finds it (VtTryServers): a free
        // slot to create in, items, a hero, gold and a trader who asks.
        servers.SetExtraSlots(1);
        servers.Items().Give(true);
        servers.GiveHero(true);
        servers.Trade().Enable(servers.Items(), true);
        servers.Trade().AskWhenNear(true);
    }
    void TearDown() override {
        vt.reset();
        TryClientTest::TearDown();
    }

    void Say(const std::string& line) {
        taken.push_back(line);
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
    std::string Report() const {
        std::string out;
        for (const std::string& line : taken)
            out += line + "\n";
        return out;
    }

    // Where the client is, by the screen it last logged as shown.
    std::string Screen() {
        const std::string all = vt->Log();
        const struct {
            const char* line;
            const char* screen;
        } kScreens[] = {{"UiPregame: the login screen", "login"},
                        {"UiPregame: the character select screen", "select"},
                        {"GmView: the map's first frame", "map"}};
        size_t best = 0;
        std::string screen = "start";
        for (const auto& s : kScreens) {
            const size_t at = all.rfind(s.line);
            if (at != std::string::npos && at + 1 > best) {
                best = at + 1;
                screen = s.screen;
            }
        }
        // The game shell's pages and dialogs (3: creation, 9: the offer to
        // reconnect) after the screen they stand over.
        static constexpr char kChild[] = "UiGame: child ";
        const size_t child = all.rfind(kChild);
        if (child != std::string::npos && child + 1 > best)
            screen += "/" + std::to_string(atoi(all.c_str() + child + strlen(kChild)));
        return screen;
    }

    // The client started against the servers, on its login screen. False,
    // with the failure recorded, when it did not come.
    bool Start() {
        if (starts++)
            DeleteFileW(log.c_str());
        if (!Prepare(servers, client, portal, log)) {
            ADD_FAILURE() << "the client's folder was not readied";
            return false;
        }
        DeleteFileW(dump.c_str());
        vt = std::make_unique<Client>(servers.Command(client, L"-windowed"), log);
        if (!vt->Started()) {
            ADD_FAILURE() << "the client did not start";
            return false;
        }
        if (!vt->LoginScreen()) {
            ADD_FAILURE() << "no login screen\n" << Report() << ReadAll(log);
            return false;
        }
        return true;
    }

    // A system dialog of the client's (the network check's, which hides
    // the game's window while it runs), or null.
    HWND SystemDialog() {
        DialogSearch search = {process, nullptr};
        if (process)
            EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // The player closes a system dialog as a person does, with Escape.
    bool CloseSystemDialog() {
        HWND dialog = SystemDialog();
        if (!dialog)
            return false;
        Say("  a system dialog: escape");
        Key(dialog, VK_ESCAPE);
        return true;
    }
    // The game's window, waiting out a start or a system dialog; null when
    // the client ended or hung before it showed.
    HWND GameWindow() {
        HWND window = nullptr;
        vt->WaitFor([&] {
            if ((window = vt->Window()) != nullptr || vt->Ended())
                return true;
            CloseSystemDialog();
            return false;
        });
        if (window)
            GetWindowThreadProcessId(window, &process);
        return window;
    }
    // A frame of the client drawn after the action, as its dump says: only
    // a hang reaches the wait's bound.
    bool Drawing(HWND window) {
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        const uint32_t before = TryFrames::ReadHead(dump).drawn;
        return vt->WaitFor([&] {
            if (vt->Ended() || TryFrames::ReadHead(dump).drawn > before)
                return true;
            // The game's window waits hidden while a system dialog runs.
            CloseSystemDialog();
            return false;
        });
    }

    // The client's own end: code 0, no crash report, no assertion in its log.
    void ExpectCleanEnd(const char* how) {
        const DWORD code = vt->ExitCode();
        const std::string all = ReadAll(log);
        EXPECT_EQ(0u, code) << how << "\n" << Report() << all;
        EXPECT_EQ(std::string::npos, all.find("ASSERT")) << Report() << all;
        EXPECT_EQ(std::string::npos, all.find("Assertion")) << Report() << all;
        // The report's text says what failed; the minidump beside it is
        // only named.
        for (const std::wstring& report : CrashReports(client))
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(report.c_str()))
                << std::string(report.begin(), report.end()) << ":\n"
                << (report.ends_with(L".log") ? ReadAll(report).substr(0, 4000) : "") << Report();
    }

    // The login typed into the screen's two fields as the dump places them
    // (the account's above the password's), then Enter.
    std::string LogInByFields(HWND window) {
        std::vector<TryFrames::Frame> fields;
        for (const TryFrames::Frame& f : TryFrames::Read(dump))
            if (f.kind == "CtlEdit" && f.visible && f.enabled && !f.rect.Empty())
                fields.push_back(f);
        if (fields.size() < 2)
            return "no two fields";
        std::sort(fields.begin(), fields.end(),
                  [](const TryFrames::Frame& x, const TryFrames::Frame& y) { return x.rect.top < y.rect.top; });
        for (int k = 0; k < 2; ++k) {
            // Whatever the player typed there before goes: all of it
            // chosen, then erased.
            Click(window, fields[k].rect.MidX(), fields[k].rect.MidY());
            KeyDown(VK_CONTROL);
            Key(window, 'A');
            KeyUp(VK_CONTROL);
            Key(window, VK_BACK);
            Type(window, k == 0 ? kTryAccount : kTryPassword);
        }
        Key(window, VK_RETURN);
        return "fields " + std::to_string(fields[0].id) + " and " + std::to_string(fields[1].id);
    }

    // The way on from where the client is: on the login screen the login
    // (the window at its first size, dialogs closed); elsewhere a button
    // whose caption leads on, the one the action's word picks among those
    // that show, else Enter.
    std::string Progress(const Action& act, HWND window, const std::vector<TryFrames::Frame>& frames) {
        if (Screen().rfind("login", 0) == 0) {
            RECT outer = {0, 0, 800, 600};
            AdjustWindowRect(&outer, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE);
            SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER);
            Key(window, VK_ESCAPE);
            Key(window, VK_ESCAPE);
            Sleep(300);
            return "log in by the " + LogInByFields(window);
        }
        static const wchar_t* const kOnward[] = {L"Play",   L"Create",   L"Next",   L"OK",       L"Yes",
                                                 L"Accept", L"Continue", L"Travel", L"Reconnect", L"Enter Mission",
                                                 L"Character Select", L"Done", L"Finish"};
        std::vector<TryFrames::Frame> found;
        for (const wchar_t* text : kOnward)
            for (const TryFrames::Frame& f : TryFrames::FindByText(frames, text))
                if (f.enabled && !f.rect.Empty())
                    found.push_back(f);
        if (found.empty()) {
            Key(window, VK_RETURN);
            return "no way on shows: enter";
        }
        const TryFrames::Frame& f = found[act.b % found.size()];
        Click(window, f.rect.MidX(), f.rect.MidY());
        return "'" + Narrow(f.text) + "' at " + std::to_string(f.rect.MidX()) + "," + std::to_string(f.rect.MidY());
    }

    // The action taken on the window as the client shows it now: what it
    // went to, for the report.
    std::string Take(const Action& act, HWND window) {
        const std::vector<TryFrames::Frame> frames = TryFrames::Read(dump);
        std::vector<TryFrames::Frame> leaves = TryFrames::VisibleEnabledLeaves(frames);
        RECT area;
        GetClientRect(window, &area);
        const int width = std::max<int>(1, area.right), height = std::max<int>(1, area.bottom);
        // Only what lies inside the window can be clicked.
        leaves.erase(std::remove_if(leaves.begin(), leaves.end(),
                                    [&](const TryFrames::Frame& f) {
                                        return f.rect.MidX() < 0 || f.rect.MidY() < 0 || f.rect.MidX() >= width ||
                                               f.rect.MidY() >= height || f.id == frames.front().id;
                                    }),
                     leaves.end());
        auto describe = [](const TryFrames::Frame& f) {
            return f.kind + " " + std::to_string(f.id) + " '" + Narrow(f.text) + "' at " +
                   std::to_string(f.rect.MidX()) + "," + std::to_string(f.rect.MidY());
        };
        switch (act.kind) {
        case Kind::Click:
        case Kind::DoubleClick:
        case Kind::RightClick: {
            if (leaves.empty())
                return "nothing to click";
            const TryFrames::Frame& f = leaves[act.a % leaves.size()];
            Front(window);
            MouseTo(window, f.rect.MidX(), f.rect.MidY());
            Sleep(50);
            if (act.kind == Kind::RightClick) {
                Button(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
            } else {
                Button(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
                if (act.kind == Kind::DoubleClick)
                    Button(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
            }
            return describe(f);
        }
        case Kind::ClickPoint: {
            const int x = int(act.a % uint32_t(width)), y = int(act.b % uint32_t(height));
            Front(window);
            MouseTo(window, x, y);
            Sleep(50);
            if (act.c % 3 == 0)
                Button(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
            else
                Button(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
            return std::to_string(x) + "," + std::to_string(y) + (act.c % 3 == 0 ? " right" : " left");
        }
        case Kind::Onward: {
            std::vector<TryFrames::Frame> buttons;
            for (const TryFrames::Frame& f : leaves)
                if ((f.kind == "CtlBtn" || f.kind == "CtlTextBtn") && !f.text.empty())
                    buttons.push_back(f);
            if (buttons.empty())
                return "no captioned button";
            const TryFrames::Frame& f = buttons[act.a % buttons.size()];
            Click(window, f.rect.MidX(), f.rect.MidY());
            return describe(f);
        }
        case Kind::Drag: {
            if (leaves.size() < 2)
                return "nothing to drag";
            const TryFrames::Frame& from = leaves[act.a % leaves.size()];
            const TryFrames::Frame& to = leaves[act.b % leaves.size()];
            Front(window);
            MouseTo(window, from.rect.MidX(), from.rect.MidY());
            Sleep(50);
            INPUT in{};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
            Send(in);
            constexpr int kSteps = 10;
            for (int k = 1; k <= kSteps; ++k) {
                MouseTo(window, from.rect.MidX() + (to.rect.MidX() - from.rect.MidX()) * k / kSteps,
                        from.rect.MidY() + (to.rect.MidY() - from.rect.MidY()) * k / kSteps);
                Sleep(30);
            }
            Sleep(150);
            in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
            Send(in);
            return describe(from) + " to " + describe(to);
        }
        case Kind::Wheel: {
            const int x = leaves.empty() ? width / 2 : leaves[act.a % leaves.size()].rect.MidX();
            const int y = leaves.empty() ? height / 2 : leaves[act.a % leaves.size()].rect.MidY();
            Front(window);
            MouseTo(window, x, y);
            const int turns = int(act.b % 7) - 3;
            INPUT in{};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = MOUSEEVENTF_WHEEL;
            in.mi.mouseData = DWORD(turns * WHEEL_DELTA);
            Send(in);
            return std::to_string(turns) + " at " + std::to_string(x) + "," + std::to_string(y);
        }
        case Kind::Type: {
            std::vector<TryFrames::Frame> fields = TryFrames::OfKind(leaves, "CtlEdit");
            const std::wstring text = TextFor(act.b, act.c);
            std::string where = "the focus";
            if (!fields.empty()) {
                const TryFrames::Frame& f = fields[act.a % fields.size()];
                Click(window, f.rect.MidX(), f.rect.MidY());
                where = describe(f);
            }
            Type(window, text);
            return "'" + Narrow(text) + "' (" + std::to_string(text.size()) + ") into " + where;
        }
        case Kind::Key: {
            const bool extended = act.a % 5 == 0;
            const WORD key = extended ? kExtendedKeys[act.b % std::size(kExtendedKeys)] : kKeys[act.b % std::size(kKeys)];
            // Now and then with Shift or Control held (never Alt: Alt and
            // F4 is the system's close, which the final leave takes).
            const WORD modifier = act.c % 6 == 0 ? VK_SHIFT : act.c % 6 == 1 ? VK_CONTROL : 0;
            Front(window);
            if (modifier)
                KeyDown(modifier);
            if (extended)
                KeyExtended(window, key);
            else
                Key(window, key);
            if (modifier)
                KeyUp(modifier);
            char name[32];
            snprintf(name, sizeof name, "%s0x%02X", modifier == VK_SHIFT ? "shift+" : modifier ? "ctrl+" : "",
                     unsigned(key));
            return name;
        }
        case Kind::Escape:
            Key(window, VK_ESCAPE);
            return "";
        case Kind::Enter:
            Key(window, VK_RETURN);
            return "";
        case Kind::Resize: {
            static const SIZE kSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1200, 900}, {320, 240}, {900, 500}};
            const SIZE s = kSizes[act.a % std::size(kSizes)];
            RECT outer = {0, 0, s.cx, s.cy};
            AdjustWindowRect(&outer, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE);
            SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                         SWP_NOMOVE | SWP_NOZORDER);
            return std::to_string(s.cx) + "x" + std::to_string(s.cy);
        }
        case Kind::Minimise:
            ShowWindow(window, SW_MINIMIZE);
            Sleep(300 + act.a % 1500);
            ShowWindow(window, SW_RESTORE);
            Front(window);
            return "";
        case Kind::DropGame:
            servers.DropGame();
            return "";
        case Kind::Edge: {
            const TryEdgeCase* edge = servers.SendEdge(act.a);
            return edge ? std::string(edge->message) + ": " + edge->field : "not on a map";
        }
        case Kind::Progress:
            return Progress(act, window, frames);
        case Kind::Count:
            break;
        }
        return "?";
    }

    // The run of a seed: actions drawn from it taken one by one, the
    // client watched after each, restarted when it ended cleanly (a leave
    // the player found), and left at the end with the window's close.
    void Play(uint32_t seed, uint32_t actions) {
        Say("TryRandom seed " + std::to_string(seed) + ", " + std::to_string(actions) + " actions");
        Rng rng(seed);
        ASSERT_TRUE(Start());
        for (uint32_t n = 1; n <= actions; ++n) {
            const Action act = Draw(rng);
            HWND window = GameWindow();
            if (vt->Ended()) {
                Say("the client ended");
                ExpectCleanEnd("the client ended during the run");
                if (HasFailure())
                    return;
                ASSERT_TRUE(Start());
                window = GameWindow();
            }
            ASSERT_NE(nullptr, window) << Report() << ReadAll(log);
            const std::string screen = Screen();
            const std::string target = Take(act, window);
            Say("#" + std::to_string(n) + " [" + screen + "] " + Name(act.kind) + (target.empty() ? "" : " ") + target);
            if (!vt->Ended()) {
                HWND now = GameWindow();
                ASSERT_TRUE(vt->Ended() || (now && Drawing(now)))
                    << "no frame drawn after the action\n" << Report() << ReadAll(log);
            }
            const std::string all = ReadAll(log);
            ASSERT_EQ(std::string::npos, all.find("ASSERT")) << Report() << all;
            ASSERT_EQ(std::string::npos, all.find("Assertion")) << Report() << all;
        }
        if (!vt->Ended()) {
            Say("leave: the window closed");
            if (HWND window = GameWindow())
                PostMessageW(window, WM_CLOSE, 0, 0);
        }
        ExpectCleanEnd("the leave at the end");
    }
};

// CI's seeds: each run the same list of actions every time. A seed that
// once found a fault joins them.
class TryRandomSeed : public TryRandom, public testing::WithParamInterface<uint32_t> {};

constexpr uint32_t kCiActions = 150;

TEST_P(TryRandomSeed, Plays) {
    Play(GetParam(), kCiActions);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TryRandomSeed, testing::Values(1u, 2u, 3u, 4u, 5u, 775356648u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "seed" + std::to_string(info.param);
                         });

// By hand (scripts/random-player): the seed and the count of actions from
// "VT_RANDOM_SEED" and "VT_RANDOM_ACTIONS"; skipped without them.
TEST_F(TryRandom, SeedFromTheEnvironment) {
    char seed[32] = {}, actions[32] = {};
    if (!GetEnvironmentVariableA("VT_RANDOM_SEED", seed, sizeof seed))
        GTEST_SKIP() << "VT_RANDOM_SEED is not set";
    if (!GetEnvironmentVariableA("VT_RANDOM_ACTIONS", actions, sizeof actions))
        strcpy(actions, "200");
    Play(uint32_t(strtoul(seed, nullptr, 10)), uint32_t(strtoul(actions, nullptr, 10)));
}

}  // namespace
