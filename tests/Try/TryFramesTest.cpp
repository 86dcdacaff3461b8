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
