#include "OsInput.h"
#include "TestMachineLock.h"
#include "TestWait.h"
#include "InputWindow.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct OsInputFixture : testing::Test {
    HWND window = nullptr;
    void SetUp() override { window = InputWindowCreate(); }
    void TearDown() override {
        if (IsWindow(window))
            DestroyWindow(window);
        OsInputReset();
    }
    std::vector<OsInputRecord> Records() {
        std::vector<OsInputRecord> records;
        OsInputRecord record;
        while (OsInputNextRecord(&record))
            records.push_back(record);
        return records;
    }
    // The one record a message gives, or type 0xFF for none. The default
    // handling of some messages sends more (activation sets the focus):
    // then only the first is the message's own.
    OsInputRecord One(UINT message, WPARAM wparam, LPARAM lparam, bool only = true) {
        SendMessageA(window, message, wparam, lparam);
        auto records = Records();
        if (only) {
            EXPECT_LE(records.size(), 1u) << message;
        }
        return records.empty() ? OsInputRecord{0xFF, 0, 0, 0, 0, 0} : records[0];
    }
};

// Key codes name positions: the scan code decides, through the US layout,
// whatever virtual key the user's layout put in wparam.
TEST_F(OsInputFixture, KeysMapByPosition) {
    static const struct {
        const char* name;
        WPARAM vk;
        uint32_t scan;
        bool extended;
        uint32_t key;
    } kCases[] = {
        {"A", 'A', 0x1E, false, 0x41},
        {"French A on the Q position", 'A', 0x10, false, 0x51},
        {"keypad 1, Num Lock on", VK_NUMPAD1, 0x4F, false, 0x60},
        {"keypad 1, Num Lock off", VK_END, 0x4F, false, 0x60},
        {"End", VK_END, 0x4F, true, 0x17},
        {"keypad 5 as Clear", VK_CLEAR, 0x4C, false, 0x64},
        {"keypad . as Delete", VK_DELETE, 0x53, false, 0x5C},
        {"Delete", VK_DELETE, 0x53, true, 0x13},
        {"Enter", VK_RETURN, 0x1C, false, 0x14},
        {"keypad Enter", VK_RETURN, 0x1C, true, 0x69},
        {"/", VK_OEM_2, 0x35, false, 0x0F},
        {"keypad /", VK_DIVIDE, 0x35, true, 0x5D},
        {"keypad -", VK_SUBTRACT, 0x4A, false, 0x6A},
        {"Num Lock", VK_NUMLOCK, 0x45, true, 0x0B},
        {"Alt", VK_MENU, 0x38, false, 0x00},
        {"right Alt", VK_MENU, 0x38, true, 0x72},
        {"Ctrl", VK_CONTROL, 0x1D, false, 0x01},
        {"right Ctrl", VK_CONTROL, 0x1D, true, 0x73},
        {"Shift", VK_SHIFT, 0x2A, false, 0x02},
        {"right Shift", VK_SHIFT, 0x36, false, 0x02},
        {"F1", VK_F1, 0x3B, false, 0x20},
        {"F12", VK_F12, 0x58, false, 0x2B},
        {"grave", VK_OEM_3, 0x29, false, 0x11},
        {"quote", VK_OEM_7, 0x28, false, 0x03},
        {"Scroll Lock has no code", VK_SCROLL, 0x46, false, 0x74},
        {"Print Screen by its virtual key", VK_SNAPSHOT, 0x37, true, 0x10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        OsInputRecord r = One(WM_KEYDOWN, c.vk, KeyLParam(c.scan, c.extended, true));
        EXPECT_EQ(uint32_t(kOsInputKeyDown), r.type);
        EXPECT_EQ(c.key, r.a);
        EXPECT_EQ(0x4000u, r.b);  // repeat
        r = One(WM_KEYUP, c.vk, KeyLParam(c.scan, c.extended));
        EXPECT_EQ(uint32_t(kOsInputKeyUp), r.type);
        EXPECT_EQ(c.key, r.a);
        EXPECT_EQ(0u, r.b);
    }
}

TEST_F(OsInputFixture, SystemKeysAndCharacters) {
    // Alt+F4 and Alt+Enter stay with the system; their key-ups still come.
    EXPECT_EQ(0xFFu, One(WM_SYSKEYDOWN, VK_F4, KeyLParam(0x3E, false)).type);
    EXPECT_EQ(0xFFu, One(WM_SYSKEYDOWN, VK_RETURN, KeyLParam(0x1C, false)).type);
    EXPECT_EQ(uint32_t(kOsInputKeyUp), One(WM_SYSKEYUP, VK_F4, KeyLParam(0x3E, false)).type);
    EXPECT_EQ(uint32_t(kOsInputKeyDown), One(WM_SYSKEYDOWN, 'X', KeyLParam(0x2D, false)).type);
    EXPECT_EQ(uint32_t(kOsInputKeyDown), One(WM_KEYDOWN, VK_F4, KeyLParam(0x3E, false)).type);
    EXPECT_EQ(0xFFu, One(WM_KEYDOWN, VK_PROCESSKEY, KeyLParam(0x1E, false)).type);
    // A character sent as input: its "scan code" is the character ('X' is
    // F12's, '2' M's); it goes down and up as no key of the keyboard.
    for (uint32_t c : {uint32_t('X'), uint32_t('g'), uint32_t('2')}) {
        SCOPED_TRACE(c);
        OsInputRecord down = One(WM_KEYDOWN, VK_PACKET, KeyLParam(c, false));
        EXPECT_EQ(uint32_t(kOsInputKeyDown), down.type);
        EXPECT_EQ(uint32_t(kOsKeyOther), down.a);
        OsInputRecord up = One(WM_KEYUP, VK_PACKET, KeyLParam(c, false));
        EXPECT_EQ(uint32_t(kOsInputKeyUp), up.type);
        EXPECT_EQ(uint32_t(kOsKeyOther), up.a);
    }

    OsInputRecord r = One(WM_CHAR, 'a', KeyLParam(0x1E, false, true));
    EXPECT_EQ(uint32_t(kOsInputChar), r.type);
    EXPECT_EQ(uint32_t('a'), r.a);
    EXPECT_EQ(0x4000u, r.b);
    EXPECT_EQ(0x20ACu, One(WM_CHAR, 0x20AC, 0).a);
    EXPECT_EQ(0xFFu, One(WM_CHAR, 0x1B, 0).type);
    EXPECT_EQ(0xFFu, One(WM_CHAR, 0x7F, 0).type);
}

// Other windows (the native dialogs) translate their own messages without
// the buffer: one raw record in, at most one input record out.
TEST_F(OsInputFixture, TranslatesOneRawMessage) {
    static const struct {
        uint32_t message;
        uintptr_t wparam;
        intptr_t lparam;
        bool gives;
        OsInputRecord record;
    } kCases[] = {
        {WM_MOVE, 0, intptr_t(0x0007FFFB), true, {kOsInputMove, -5, 7, 0, 0, 0}},
        {WM_SIZE, 0, intptr_t(0x01E00280), true, {kOsInputSize, 640, 480, 0, 0, 0}},
        {WM_ACTIVATEAPP, 1, 0, true, {kOsInputActivateApp, 0, 0, 1, 0, 0}},
        {WM_CHAR, 'q', 0, true, {kOsInputChar, 0, 0, 'q', 0, 0}},
        {WM_CHAR, 0x1F, 0, false, {}},
        {0x8001, 0, 0, true, {kOsInputUser8001, 0, 0, 0, 0, 0}},
        {WM_NULL, 0, 0, false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.message);
        OsInputRaw raw = {window, c.message, c.wparam, c.lparam, 0};
        OsInputRecord record = {0xFF, 1, 1, 1, 1, 1};
        EXPECT_EQ(c.gives, OsInputTranslate(raw, &record));
        if (c.gives) {
            EXPECT_EQ(c.record.type, record.type);
            EXPECT_EQ(c.record.x, record.x);
            EXPECT_EQ(c.record.y, record.y);
            EXPECT_EQ(c.record.a, record.a);
            EXPECT_EQ(c.record.b, record.b);
        }
    }
}

TEST_F(OsInputFixture, MouseButtonsCaptureAndWindowMessages) {
    static const struct {
        UINT message;
        WPARAM wparam;
        uint32_t type, button, doubleClick;
    } kButtons[] = {
        {WM_LBUTTONDOWN, 0, kOsInputButtonDown, 0, 0},
        {WM_RBUTTONDBLCLK, 0, kOsInputButtonDown, 2, 1},
        {WM_MBUTTONDOWN, 0, kOsInputButtonDown, 1, 0},
        {WM_XBUTTONDOWN, MAKEWPARAM(0, 1), kOsInputButtonDown, 3, 0},
        {WM_XBUTTONDBLCLK, MAKEWPARAM(0, 2), kOsInputButtonDown, 4, 1},
        {WM_MBUTTONUP, 0, kOsInputButtonUp, 1, 0},
    };
    for (const auto& c : kButtons) {
        SCOPED_TRACE(c.message);
        OsInputRecord r = One(c.message, c.wparam, PointLParam(10, -3));
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(10, r.x);
        EXPECT_EQ(-3, r.y);
        EXPECT_EQ(c.button, r.a);
        EXPECT_EQ(c.doubleClick, r.b);
    }
    EXPECT_EQ(window, GetCapture());
    // Losing the capture while buttons are held is reported once.
    ReleaseCapture();
    auto lost = Records();
    ASSERT_EQ(1u, lost.size());
    EXPECT_EQ(uint32_t(kOsInputCaptureLost), lost[0].type);
    EXPECT_EQ(0xFFu, One(WM_CAPTURECHANGED, 0, 0).type);
    // The last button up releases the capture.
    One(WM_LBUTTONDOWN, 0, 0);
    One(WM_RBUTTONDOWN, 0, 0);
    One(WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(window, GetCapture());
    One(WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(nullptr, GetCapture());
    Records();  // the capture change of the release gives nothing

    OsInputRecord r = One(WM_SIZE, 0, MAKELPARAM(640, 480));
    EXPECT_EQ(uint32_t(kOsInputSize), r.type);
    EXPECT_EQ(640, r.x);
    EXPECT_EQ(480, r.y);
    r = One(WM_MOVE, 0, PointLParam(-5, 7));
    EXPECT_EQ(uint32_t(kOsInputMove), r.type);
    EXPECT_EQ(-5, r.x);
    EXPECT_EQ(7, r.y);
    r = One(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, false);
    EXPECT_EQ(uint32_t(kOsInputActivate), r.type);
    EXPECT_EQ(0u, r.a);
    EXPECT_EQ(1u, One(WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0, false).a);
    r = One(WM_ACTIVATEAPP, 1, 0, false);
    EXPECT_EQ(uint32_t(kOsInputActivateApp), r.type);
    EXPECT_EQ(1u, r.a);
    EXPECT_EQ(uint32_t(kOsInputUser8000), One(0x8000, 0, 0).type);
    EXPECT_EQ(uint32_t(kOsInputUser8001), One(0x8001, 0, 0).type);
    EXPECT_EQ(uint32_t(kOsInputMouseLeave), One(WM_MOUSELEAVE, 0, 0).type);
    EXPECT_EQ(0xFFu, One(WM_PAINT + 0x300, 0, 0).type);
}

// The records are translated after their messages came: a click and the
// press after it, queued together, read the notice of the click's release
// of the capture after the press took it again. The press holds on; only
// its own release ends it and gives the capture back.
TEST_F(OsInputFixture, AReleaseNoticeReadAfterTheNextPressEndsNothing) {
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK})
        SendMessageA(window, message, 0, PointLParam(4, 5));
    auto records = Records();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(uint32_t(kOsInputButtonDown), records[0].type);
    EXPECT_EQ(uint32_t(kOsInputButtonUp), records[1].type);
    EXPECT_EQ(uint32_t(kOsInputButtonDown), records[2].type);
    EXPECT_EQ(1u, records[2].b);
    EXPECT_EQ(window, GetCapture());
    // The press that finds the capture still held asks for it again: no
    // loss either.
    SetCapture(window);
    EXPECT_TRUE(Records().empty());
    OsInputRecord up = One(WM_LBUTTONUP, 0, PointLParam(4, 5));
    EXPECT_EQ(uint32_t(kOsInputButtonUp), up.type);
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_TRUE(Records().empty());
}

TEST_F(OsInputFixture, WheelPositionIsMadeClientRelative) {
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    OsInputRecord r = One(WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(-120)), PointLParam(origin.x + 30, origin.y + 10));
    EXPECT_EQ(uint32_t(kOsInputWheel), r.type);
    EXPECT_EQ(30, r.x);
    EXPECT_EQ(10, r.y);
    EXPECT_EQ(-120, int32_t(r.a));
}

TEST_F(OsInputFixture, RecordsUnreadForTwoCompactionsAreDropped) {
    SendMessageA(window, 0x8000, 0, 0);
    OsInputCompact(window);
    SendMessageA(window, 0x8001, 0, 0);
    OsInputCompact(window);
    EXPECT_EQ(2 * sizeof(OsInputRaw), OsInputBufferedBytes());
    OsInputCompact(window);  // the first has now stayed unread for two
    auto records = Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(uint32_t(kOsInputUser8001), records[0].type);

    // A read record goes at the next compaction.
    SendMessageA(window, 0x8000, 0, 0);
    SendMessageA(window, 0x8001, 0, 0);
    OsInputRecord record;
    ASSERT_EQ(1u, OsInputNextRecord(&record));
    OsInputCompact(window);
    EXPECT_EQ(sizeof(OsInputRaw), OsInputBufferedBytes());
}

TEST_F(OsInputFixture, CloseRequestDestroysTheWindowReadOrDropped) {
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(Records().empty());
    EXPECT_FALSE(IsWindow(window));

    window = InputWindowCreate();
    SendMessageA(window, WM_CLOSE, 0, 0);
    OsInputCompact(window);
    OsInputCompact(window);
    EXPECT_TRUE(IsWindow(window));
    OsInputCompact(window);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(OsInputFixture, PumpTakesPostedMessagesAndTheQuit) {
    uint32_t quit = 0;
    while (OsInputPumpMessage(&quit)) {
    }
    Records();
    PostMessageA(window, 0x8001, 0, 0);
    EXPECT_EQ(1u, OsInputPumpMessage(&quit));
    EXPECT_EQ(0u, quit);
    auto records = Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(uint32_t(kOsInputUser8001), records[0].type);
    PostQuitMessage(0);
    EXPECT_EQ(1u, OsInputPumpMessage(&quit));
    EXPECT_EQ(1u, quit);
    EXPECT_EQ(0u, OsInputPumpMessage(&quit));
}

TEST_F(OsInputFixture, LockedMovesAreRelativeToTheCentre) {
    // The cursor and its clip are the whole desktop's: other test
    // processes (shards run side by side) must not move them meanwhile.
    TestMachineLock desktop(L"VtTestDesktop");
    ASSERT_TRUE(OsInputHideCursor());
    EXPECT_TRUE(OsInputIsCursorHidden());
    RECT clip;
    GetClipCursor(&clip);
    POINT centre = {(clip.left + clip.right) / 2, (clip.top + clip.bottom) / 2};
    SetCursorPos(centre.x + 7, centre.y - 3);
    OsInputRecord r = One(WM_MOUSEMOVE, 0, PointLParam(1, 1));
    EXPECT_EQ(uint32_t(kOsInputMouseMove), r.type);
    EXPECT_EQ(7, r.x);
    EXPECT_EQ(-3, r.y);
    // The X server applies warps in its own time: a late report of the
    // first warp can show for a moment after the recentring one.
    POINT at = {};
    TestWaitUntil(
        [&] {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            GetCursorPos(&at);
            return at.x == centre.x && at.y == centre.y;
        },
        5000);
    EXPECT_EQ(centre.x, at.x);
    EXPECT_EQ(centre.y, at.y);
    OsInputShowCursor();
    EXPECT_FALSE(OsInputIsCursorHidden());
}

TEST(OsInputDeathTest, ShiftQueryTakesOnlyShift) {
    EXPECT_EXIT(OsInputIsShiftDown(kOsKeyCtrl), testing::ExitedWithCode(1), "/OsInput\\.cpp\\(\\d+\\)");
}

}  // namespace

namespace {

// The user's layout under the test display is US English: the test prefix
// pins it (scripts/wine-env).
TEST(OsInput, KeyNamesComeFromTheUserLayout) {
    ASSERT_EQ(0x0409u, LOWORD(reinterpret_cast<uintptr_t>(GetKeyboardLayout(0))));
    static const struct {
        uint32_t key;
        uint32_t character;
    } kCases[] = {
        {0x41, 'A'}, {0x30, '0'}, {0x0A, '['}, {0x07, '-'}, {0x15, ' '},
        {0x2C, 0},  // no key has that code
        {0x10, 0},  // Print Screen is not in the table
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.character, OsInputKeyName(c.key));
    }
    EXPECT_EQ((GetKeyState(VK_CAPITAL) & 1) ? 1u : 0u, OsInputIsCapsLockToggled());
}

}  // namespace
