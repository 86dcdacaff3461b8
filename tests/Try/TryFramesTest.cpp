#include "TryClient.h"
#include "TryFrames.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

// The frame tree as the real client writes it: read back through
// TryFrames, it places the login screen's fields where a user clicks them
// and shows what was typed into them.
namespace {

using namespace TryWatch;

class TryFramesDump : public TryClientTest {
protected:
    TryFramesDump() : TryClientTest("TryFrames") {}
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
};

bool Holds(const TryFrames::Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The visible, enabled edit field under a point of the window, or null.
const TryFrames::Frame* FieldAt(const std::vector<TryFrames::Frame>& frames, int x, int y) {
    for (const TryFrames::Frame& f : frames)
        if (f.kind == "CtlEdit" && f.visible && f.enabled && Holds(f.rect, x, y))
            return &f;
    return nullptr;
}

// The login screen's account and password fields lie where a user clicks
// them (TryClient's LogIn); the account typed reads back as typed, the
// password as one star a letter; the head gives the window's client size.
TEST_F(TryFramesDump, PlacesTheLoginFieldsAndReadsWhatWasTyped) {
    DeleteFileW(log.c_str());
    ASSERT_TRUE(Prepare(servers, client, portal, log));
    Client vt(servers.Command(client, L"-windowed"), log);
    ASSERT_TRUE(vt.Started());
    HWND window = vt.LoginScreen();
    ASSERT_NE(nullptr, window) << ReadAll(log);
    vt.WaitFor([&] { return LoginDrawn(Capture(window)); });
    ASSERT_TRUE(vt.WaitFor([&] {
        const auto frames = TryFrames::Read(dump);
        return FieldAt(frames, 450, 253) && FieldAt(frames, 450, 302);
    })) << ReadAll(dump);
    const std::vector<TryFrames::Frame> before = TryFrames::Read(dump);
    const uint32_t account = FieldAt(before, 450, 253)->id, password = FieldAt(before, 450, 302)->id;
    EXPECT_NE(account, password);

    Click(window, 450, 253);
    Type(window, kTryAccount);
    Click(window, 450, 302);
    Type(window, kTryPassword);
    auto textOf = [&](const std::vector<TryFrames::Frame>& frames, uint32_t id) {
        for (const TryFrames::Frame& f : frames)
            if (f.id == id)
                return f.text;
        return std::wstring(L"(gone)");
    };
    const std::wstring stars(wcslen(kTryPassword), L'*');
    ASSERT_TRUE(vt.WaitFor([&] {
        const auto frames = TryFrames::Read(dump);
        return textOf(frames, account) == kTryAccount && textOf(frames, password) == stars;
    })) << ReadAll(dump);

    const std::vector<TryFrames::Frame> frames = TryFrames::Read(dump);
    // Parents come before their children, and the root alone has none.
    std::vector<uint32_t> seen;
    for (const TryFrames::Frame& f : frames) {
        if (f.parent)
            EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), f.parent)) << f.id;
        seen.push_back(f.id);
    }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(0u, frames[0].parent);
    const TryFrames::Head head = TryFrames::ReadHead(dump);
    RECT area;
    GetClientRect(window, &area);
    EXPECT_EQ(area.right, head.width);
    EXPECT_EQ(area.bottom, head.height);
    EXPECT_GT(head.drawn, 0u);
    // The leaves a driver would click include both fields, and the account
    // is found by its text.
    const std::vector<TryFrames::Frame> leaves = TryFrames::VisibleEnabledLeaves(frames);
    EXPECT_NE(leaves.end(), std::find_if(leaves.begin(), leaves.end(), [&](const auto& f) { return f.id == account; }));
    EXPECT_NE(leaves.end(), std::find_if(leaves.begin(), leaves.end(), [&](const auto& f) { return f.id == password; }));
    const std::vector<TryFrames::Frame> found = TryFrames::FindByText(frames, kTryAccount);
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(account, found[0].id);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

}  // namespace

// The layout check (TryLayout.h) over small frame trees written as the
// client writes its dump ('|' for a tab): below the window (1) and its
// view (2, a layer), one case each. An outside finding names the frame and
// the frame it reaches past; no finding is left unexplained where the
// windows place a frame so on purpose.
namespace {

struct Found {
    TryLayout::Check check;
    uint32_t frame, other;
};

std::vector<TryFrames::Frame> Tree(const char* rows) {
    std::string text = std::string("#frames|1|800|600\n1|0|1|1|0|0|800|600|0|0|800|600|-|0|\n"
                                   "2|1|1|1|0|0|800|600|0|0|800|600|-|0|\n") +
                       rows;
    std::replace(text.begin(), text.end(), '|', '\t');
    return TryFrames::Parse(text);
}

TEST(TryLayoutCheck, FindsWhatReachesPastItsFrameUnlessTheWindowsPlaceItSo) {
    using TryLayout::Check;
    static const struct {
        const char* name;
        const char* rows;
        std::vector<Found> found;
    } kCases[] = {
        {"a pane of no described kind reaching below its window",
         "3|2|1|1|100|100|300|300|105|105|295|295|CtlDialog|0|\n"
         "4|3|1|1|110|110|290|320|110|110|290|320|-|0|\n"
         "5|4|1|1|120|120|150|150|120|120|150|150|-|0|\n",
         {{Check::Outside, 4, 3}}},
        {"the trade offer's question how many of a stack, in the middle of the view",
         "3|2|1|1|444|70|800|426|455|94|789|413|CtlDialog|0|\n"
         "4|3|1|1|455|149|789|219|455|149|789|219|-|0|\n"
         "5|4|1|1|255|237|545|363|266|245|534|350|CtlDialog|0|\n"
         "6|5|1|1|274|253|526|282|274|253|526|282|CtlText|0|How many to offer?\n",
         {}},
        {"another dialog placed outside the pane that holds it",
         "3|2|1|1|444|70|800|426|455|94|789|413|CtlDialog|0|\n"
         "4|3|1|1|455|149|789|219|455|149|789|219|-|0|\n"
         "5|4|1|1|255|237|545|363|266|245|534|350|CtlDialog|0|\n"
         "6|5|1|1|274|253|526|282|274|253|526|282|CtlText|0|Rename the guild?\n",
         {{Check::Outside, 5, 4}}},
        {"the trash's question, a message box in the middle of the view",
         "3|2|1|1|428|360|454|386|428|360|454|386|-|0|\n"
         "4|3|1|1|251|237|549|363|262|245|538|350|CtlDialog|0|\n"
         "5|4|1|1|316|253|522|265|316|253|522|265|CtlTextMl|0|Destroy Iron Sword? It is gone for good.\n",
         {}},
        {"the start menu opening upward from its button",
         "3|2|1|1|8|569|202|594|8|569|202|594|CtlBtn|0|Menu\n"
         "4|3|1|1|8|238|165|582|11|247|157|562|-|0|\n"
         "5|4|1|1|34|543|112|562|34|543|112|562|CtlText|0|Leave Game\n",
         {}},
        {"the mission status and its chart, wider than the container that places them",
         "3|2|1|1|238|8|562|57|238|8|562|57|UiPlacementContainer|0|\n"
         "4|3|1|1|238|8|562|185|238|8|562|185|GmMissionStatus|0|\n"
         "5|4|1|1|211|8|589|177|211|8|589|177|-|0|\n",
         {}},
        {"a frame in a placement container reaching below the window around it",
         "3|2|1|1|100|100|300|300|105|105|295|295|CtlDialog|0|\n"
         "4|3|1|1|110|110|290|200|110|110|290|200|UiPlacementContainer|0|\n"
         "5|4|1|1|110|110|290|350|110|110|290|350|-|0|\n",
         {{Check::Outside, 5, 3}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<TryFrames::Frame> frames = Tree(c.rows);
        const std::vector<TryLayout::Finding> found = TryLayout::Unintended(frames);
        std::string all;
        for (const TryLayout::Finding& f : found)
            all += TryLayout::Describe(f, frames) + "\n";
        EXPECT_EQ(c.found.size(), found.size()) << all;
        if (c.found.size() != found.size())
            continue;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(c.found[i].check, found[i].check) << all;
            EXPECT_EQ(c.found[i].frame, found[i].frame.id) << all;
            EXPECT_EQ(c.found[i].other, found[i].other.id) << all;
        }
    }
}

}  // namespace
