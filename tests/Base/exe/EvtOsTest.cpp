/*
 * Drives real window messages through the input window's procedure and checks the key, mouse,
 * size, shutdown and input method events the translator queues. The fixture resets the input state
 * on both sides of each test so held keys and buttons do not carry over. Events pumps OS input
 * into the posted queue, drains it and keeps the requested kinds. Some tests dispatch with
 * EvtRunPosted to show that the queries follow dispatched events only. One test holds a
 * machine-wide lock while it moves the shared cursor, and a death test checks the queries'
 * argument ranges.
 */
#include "EvtTestSupport.h"
#include "TestMachineLock.h"
#include "InputWindow.h"
#include <gtest/gtest.h>

namespace {

// Real window messages through the window procedure, the buffer and the
// translator into the posted queue, then dispatched on a bare context.
struct EvtInput : EvtBareContext {
    HWND window = nullptr;
    void SetUp() override {
        EvtBareContext::SetUp();
        window = InputWindowCreate();
        EvtResetInputState();
    }
    void TearDown() override {
        DestroyWindow(window);
        EvtResetInputState();
        EvtBareContext::TearDown();
    }
    // SendMessageA runs the window procedure before it returns, so each message's record is
    // already buffered when Events pumps.
    void Send(UINT message, WPARAM wparam, LPARAM lparam) { SendMessageA(window, message, wparam, lparam); }
    // The events of the given kinds that the translator queued, in order.
    std::vector<EvtRecordCopy> Events(std::initializer_list<uint32_t> kinds) {
        // Every drained record is consumed: those of unlisted kinds are dropped, and the result
        // keeps queue order whatever the order of kinds.
        EvtOsPump(&context->posted);
        std::vector<EvtRecordCopy> wanted;
        for (auto& r : EvtDrain(&context->posted)) {
            for (uint32_t k : kinds) {
                if (r.kind == k)
                    wanted.push_back(r);
            }
        }
        return wanted;
    }
    std::vector<EvtRecordCopy> Keys() { return Events({kEvtKeyDown, kEvtKeyUp}); }
};

// Only the payload's key and modifiers are compared; callers check the flag themselves where it
// matters.
void ExpectKey(const EvtRecordCopy& r, uint32_t kind, uint32_t key, uint32_t modifiers) {
    EXPECT_EQ(kind, r.kind);
    EXPECT_TRUE(r.external);
    auto info = r.As<EvtKeyInfo>();
    EXPECT_EQ(key, info.key);
    EXPECT_EQ(modifiers, info.modifiers);
}

// A Print Screen key-up with no down before it yields a down and then an up, both key 0x10 with no
// modifiers.
TEST_F(EvtInput, PrintScreenKeyUpAloneGivesDownAndUp) {
    Send(WM_KEYUP, VK_SNAPSHOT, KeyLParam(0x37, true, true));
    auto keys = Keys();
    ASSERT_EQ(2u, keys.size());
    ExpectKey(keys[0], kEvtKeyDown, 0x10, 0);
    ExpectKey(keys[1], kEvtKeyUp, 0x10, 0);
}

// Of the four messages only Alt's down and up come through, the up with no modifiers and flag
// 0x4000; F4's down and up produce nothing.
TEST_F(EvtInput, AltF4GivesNoF4AndItsKeyUpIsIgnored) {
    Send(WM_SYSKEYDOWN, VK_MENU, KeyLParam(0x38, false));
    Send(WM_SYSKEYDOWN, VK_F4, KeyLParam(0x3E, false));
    Send(WM_SYSKEYUP, VK_F4, KeyLParam(0x3E, false, true));
    Send(WM_KEYUP, VK_MENU, KeyLParam(0x38, false, true));
    auto keys = Keys();
    ASSERT_EQ(2u, keys.size());
    ExpectKey(keys[0], kEvtKeyDown, 0x00, kEvtModAlt);
    ExpectKey(keys[1], kEvtKeyUp, 0x00, 0);
    EXPECT_EQ(0x4000u, keys[1].As<EvtKeyInfo>().flag);
}

// Keys are reported as translated codes: 'W' is 0x57, Shift 0x02 and right Ctrl 0x73. Deactivation
// emits key-ups sorted by those codes (0x02, 0x57, 0x73), each still carrying the Shift modifier,
// and only then clears the mask.
TEST_F(EvtInput, DeactivationReleasesHeldKeysInKeyCodeOrder) {
    Send(WM_KEYDOWN, 'W', KeyLParam(0x11, false));
    Send(WM_KEYDOWN, VK_SHIFT, KeyLParam(0x2A, false));
    Send(WM_KEYDOWN, VK_CONTROL, KeyLParam(0x1D, true));  // right Ctrl: no modifier
    Send(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    Send(WM_KEYDOWN, 'A', KeyLParam(0x1E, false));
    auto keys = Keys();
    ASSERT_EQ(7u, keys.size());
    ExpectKey(keys[0], kEvtKeyDown, 0x57, 0);
    ExpectKey(keys[1], kEvtKeyDown, 0x02, kEvtModShift);
    ExpectKey(keys[2], kEvtKeyDown, 0x73, kEvtModShift);
    ExpectKey(keys[3], kEvtKeyUp, 0x02, kEvtModShift);
    ExpectKey(keys[4], kEvtKeyUp, 0x57, kEvtModShift);
    ExpectKey(keys[5], kEvtKeyUp, 0x73, kEvtModShift);
    ExpectKey(keys[6], kEvtKeyDown, 0x41, 0);  // the modifier mask was cleared
}

// In a 200 by 100 client area x is divided by the width and y is flipped as (99 - y) / 100: (50,
// 0) gives (0.25, 0.99), (50, 99) gives (0.25, 0.0) and (100, 49) gives (0.5, 0.5). The held mask
// uses 1 for left and 4 for right, so the right double click reports 5. The wheel reports its
// delta, 120, in the button field.
TEST_F(EvtInput, MousePositionsAreNormalisedAndRepeatsDropped) {
    Send(WM_SIZE, 0, MAKELPARAM(200, 100));
    Send(WM_MOUSEMOVE, 0, PointLParam(50, 0));
    Send(WM_MOUSEMOVE, 0, PointLParam(50, 0));   // unchanged: no event
    Send(WM_MOUSEMOVE, 0, PointLParam(50, 99));  // the bottom row
    Send(WM_LBUTTONDOWN, 0, PointLParam(100, 49));
    Send(WM_LBUTTONDOWN, 0, PointLParam(100, 49));  // already down: no event
    Send(WM_RBUTTONDBLCLK, 0, PointLParam(0, 49));
    Send(WM_LBUTTONUP, 0, PointLParam(150, 74));
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), PointLParam(150, 74));  // screen (150, 74) is client (50, 24)
    auto events = Events({kEvtWindowSize, kEvtMouseMove, kEvtMouseDown, kEvtMouseUp, kEvtMouseWheel});
    static const struct {
        uint32_t kind, button, doubleClick;
        float x, y;
        uint32_t buttons;
    } kExpected[] = {
        {kEvtMouseMove, 5, 0, 0.25f, 0.99f, 0},
        {kEvtMouseMove, 5, 0, 0.25f, 0.0f, 0},
        {kEvtMouseDown, 0, 0, 0.5f, 0.5f, 1},
        {kEvtMouseDown, 2, 1, 0.0f, 0.5f, 5},
        {kEvtMouseUp, 0, 0, 0.75f, 0.25f, 4},
        {kEvtMouseWheel, 120, 0, 0.25f, 0.75f, 4},
    };
    // The size event comes first, ahead of the six expected mouse events.
    ASSERT_EQ(1 + std::size(kExpected), events.size());
    EXPECT_EQ(uint32_t(kEvtWindowSize), events[0].kind);
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        SCOPED_TRACE(i);
        const auto& e = kExpected[i];
        EXPECT_EQ(e.kind, events[i + 1].kind);
        auto m = events[i + 1].As<EvtMouseInfo>();
        EXPECT_EQ(e.button, m.button);
        EXPECT_EQ(e.doubleClick, m.doubleClick);
        EXPECT_FLOAT_EQ(e.x, m.x);
        EXPECT_FLOAT_EQ(e.y, m.y);
        EXPECT_EQ(e.buttons, m.buttons);
    }
    // Losing the capture releases every held button, in increasing order.
    Send(WM_MBUTTONDOWN, 0, PointLParam(1, 1));
    // With left already up, the middle and right buttons are still held, so releasing capture
    // emits ups for button 1, then button 2, and leaves the mask at 0.
    ReleaseCapture();
    auto ups = Events({kEvtMouseUp});
    ASSERT_EQ(2u, ups.size());
    EXPECT_EQ(1u, ups[0].As<EvtMouseInfo>().button);
    EXPECT_EQ(2u, ups[1].As<EvtMouseInfo>().button);
    EXPECT_EQ(0u, ups[1].As<EvtMouseInfo>().buttons);
}

// Queries read state that is updated at dispatch. After pumping alone the key and the button still
// read up; only EvtRunPosted makes them read down. 'Q' is queried as key 0x51.
TEST_F(EvtInput, QueriesFollowTheDispatchedEventsOnly) {
    Send(WM_SIZE, 0, MAKELPARAM(320, 240));
    Send(WM_KEYDOWN, 'Q', KeyLParam(0x10, false));
    Send(WM_LBUTTONDOWN, 0, PointLParam(1, 1));
    EvtOsPump(&context->posted);
    // Queued, not yet dispatched.
    EXPECT_EQ(0u, EvtIsKeyDown(0x51));
    EXPECT_EQ(0u, EvtIsMouseButtonDown(0));
    EvtRunPosted(context);
    EXPECT_EQ(1u, EvtIsKeyDown(0x51));
    EXPECT_EQ(1u, EvtIsMouseButtonDown(0));
    EXPECT_EQ(0u, EvtIsMouseButtonDown(1));
    EvtSize size;
    EvtGetWindowSize(&size);
    EXPECT_EQ(320, size.width);
    EXPECT_EQ(240, size.height);
    // A replayed key-up counts like a live one.
    EvtKeyInfo up = {0x51, 0x4000, 0};
    EvtSend(context, kEvtKeyUp, sizeof up, &up, true, false);
    EXPECT_EQ(0u, EvtIsKeyDown(0x51));
    // The mode is taken from the second word and the language kind from the third.
    uint32_t ime[3] = {0, 9, 4};
    EvtSend(context, kEvtImeMode, sizeof ime, ime, false, true);
    EXPECT_EQ(9u, EvtGetImeMode());
    EXPECT_EQ(4u, EvtGetImeLanguageKind());
}

// The pump turns WM_QUIT from the thread queue into a shutdown event and closes the posted queue,
// so a later push returns 0.
TEST_F(EvtInput, QuitMessageQueuesTheShutdown) {
    PostQuitMessage(0);
    auto events = Events({kEvtShutdown});
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0u, EvtQueuePushDefault(&context->posted, kEvtChar, 0, nullptr));  // closed
}

TEST_F(EvtInput, LockedMouseMovesRelativeUntilTheButtonGoesUp) {
    // The cursor and its clip are the whole desktop's: other test
    // processes (shards run side by side) must not move them meanwhile.
    TestMachineLock desktop(L"VtTestDesktop");
    // A locked move reports the cursor's offset from the clip centre, scaled by the client size
    // with y flipped: 20 right and 10 down gives 20 / 200 = 0.1 and -10 / 100 = -0.1.
    Send(WM_SIZE, 0, MAKELPARAM(200, 100));
    Send(WM_RBUTTONDOWN, 0, PointLParam(10, 10));
    // Dispatching the right-button press first makes it a held button before the lock is
    // requested.
    EvtOsPump(&context->posted);
    EvtRunPosted(context);
    EvtLockMouse(2);
    RECT clip;
    GetClipCursor(&clip);
    SetCursorPos((clip.left + clip.right) / 2 + 20, (clip.top + clip.bottom) / 2 + 10);
    Send(WM_MOUSEMOVE, 0, PointLParam(10, 10));
    Send(WM_RBUTTONUP, 0, PointLParam(10, 10));
    auto events = Events({kEvtMouseLock, kEvtMouseLockedMove, kEvtMouseUp});
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(0u, events[0].As<uint32_t>());  // locked
    EXPECT_EQ(uint32_t(kEvtMouseLockedMove), events[1].kind);
    auto move = events[1].As<EvtMouseInfo>();
    EXPECT_FLOAT_EQ(0.1f, move.x);
    EXPECT_FLOAT_EQ(-0.1f, move.y);
    EXPECT_EQ(1u, events[2].As<uint32_t>());  // released
    EXPECT_EQ(uint32_t(kEvtMouseUp), events[3].kind);
    EXPECT_FALSE(OsInputIsCursorHidden());
}

// Each argument outside its accepted range ends the process with exit code 1 and output naming
// EvtOs.cpp with a line number.
TEST(EvtInputDeathTest, QueryArgumentsOutOfRange) {
    EXPECT_EXIT(EvtIsKeyDown(117), testing::ExitedWithCode(1), "/EvtOs\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(EvtIsMouseButtonDown(5), testing::ExitedWithCode(1), "/EvtOs\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(EvtIsKeyToggled(2), testing::ExitedWithCode(1), "/EvtOs\\.cpp\\(\\d+\\)");
}

}  // namespace
