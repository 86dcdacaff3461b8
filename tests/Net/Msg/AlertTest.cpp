#include "Alert.h"
#include "TestMachineLock.h"
#include "OwnWindow.h"
#include "AlertLocal.h"
#include "ConstText.h"
#include "GameWindow.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "InputWindow.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <thread>

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

Rgb PixelAt(const OsImage* image, int x, int y) {
    const uint8_t* p = image->bits + y * image->stride + x * 3;
    return {p[2], p[1], p[0]};
}

// The face colour and its bevel shades, each channel moved by 64 and held
// within 0..255: 236+64, 233+64 and 216+64 all pass 255.
const Rgb kFace = {236, 233, 216};
const Rgb kLight = {255, 255, 255};
const Rgb kDark = {236 - 64, 233 - 64, 216 - 64};
const Rgb kBlack = {0, 0, 0};

}  // namespace

TEST(Alert, BlendRoundsToNearest) {
    // (old x (255 - a) + new x a + 128) / 255
    static const struct { uint8_t old, color; uint32_t alpha; uint8_t blended; } kCases[] = {
        {17, 200, 255, 200}, {17, 200, 0, 17}, {0, 255, 128, 128}, {255, 0, 128, 127},
        {10, 200, 100, 85},  // (1550 + 20000 + 128) / 255 = 85.01
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.old) << " " << int(c.color) << " " << c.alpha);
        EXPECT_EQ(c.blended, AlertBlend(c.old, c.color, c.alpha));
    }
}

TEST(Alert, ShadeClampsEachChannel) {
    EXPECT_EQ(0xFFFFFFFFu, AlertShade(kAlertFace, 64));
    EXPECT_EQ(0xFFACA998u, AlertShade(kAlertFace, -64));  // 172, 169, 152
    EXPECT_EQ(0xFF000000u, AlertShade(0xFF203F10, -64));
    EXPECT_EQ(0xFF40FF50u, AlertShade(0xFF00E010, 64));
}

// One button at (100, 100)-(176, 123) on the face colour, in each state:
// which rows and columns carry the light, dark and black edges.
TEST(Alert, ButtonBevelFollowsItsState) {
    struct Probe { int x, y; Rgb color; };
    static const struct {
        const char* name;
        uint32_t flags;
        Probe probes[8];
    } kCases[] = {
        {"raised", 0,
         {{150, 100, kLight}, {100, 110, kLight}, {150, 101, kFace}, {150, 122, kDark}, {150, 121, kDark},
          {150, 120, kFace}, {175, 110, kDark}, {174, 110, kDark}}},
        {"pressed", kAlertPressed,
         {{150, 100, kDark}, {150, 101, kDark}, {101, 110, kDark}, {150, 102, kFace}, {150, 121, kDark},
          {150, 120, kFace}, {173, 110, kFace}, {99, 99, kFace}}},
        {"active", kAlertActive,
         {{150, 100, kBlack}, {100, 110, kBlack}, {175, 110, kBlack}, {150, 122, kBlack}, {150, 101, kLight},
          {150, 102, kFace}, {150, 121, kDark}, {150, 120, kDark}}},
        {"active pressed", kAlertActive | kAlertPressed,
         {{150, 100, kBlack}, {150, 101, kDark}, {101, 110, kDark}, {150, 102, kFace}, {150, 121, kDark},
          {150, 120, kFace}, {174, 110, kDark}, {173, 110, kFace}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AlertDlg dialog("bevel", 1);
        ASSERT_TRUE(OsWindowExists(dialog.window));
        dialog.Add(new AlertFill({0, 0, 600, 200}, kAlertFace));
        AlertCtl* button = dialog.Add(new AlertButton(2, {100, 100, 176, 123}, kAlertFace, kAlertBlack, 0, ""));
        button->flags |= c.flags;
        dialog.Paint();
        OsImage* image = OsWindowGetImage(dialog.window);
        ASSERT_EQ(600, image->width);
        ASSERT_EQ(200, image->height);
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            EXPECT_EQ(p.color, PixelAt(image, p.x, p.y));
        }
    }
}

// The dotted focus mark runs 4 pixels inside a focused button, unless the
// button is 8 x 8 pixels or less.
TEST(Alert, FocusMarkOnlyOnButtonsLargerThanEight) {
    static const struct { int size; bool marked; } kCases[] = {{8, false}, {20, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        bool differs = false;
        std::vector<uint8_t> plain;
        for (bool focused : {false, true}) {
            AlertDlg dialog("focus", 1);
            dialog.Add(new AlertFill({0, 0, 600, 200}, kAlertFace));
            AlertCtl* button =
                dialog.Add(new AlertButton(2, {50, 50, 50 + c.size, 50 + c.size}, kAlertFace, kAlertBlack, 0, ""));
            if (focused)
                button->flags |= kAlertFocus;
            dialog.Paint();
            OsImage* image = OsWindowGetImage(dialog.window);
            std::vector<uint8_t> bytes(image->bits, image->bits + image->stride * image->height);
            if (!focused)
                plain = bytes;
            else
                differs = bytes != plain;
            if (focused && c.marked) {
                // A dotted line: along the top of the mark some pixels
                // leave the face colour.
                bool dotted = false;
                for (int x = 54; x < 50 + c.size - 4; ++x)
                    dotted |= !(PixelAt(image, x, 54) == kFace);
                EXPECT_TRUE(dotted);
            }
        }
        EXPECT_EQ(c.marked, differs);
    }
}

namespace {

std::atomic<uint32_t> s_linkOpened{0};
std::atomic<uint32_t> s_linkCalls{0};
void RecordLink(uint32_t id) {
    s_linkOpened = id;
    ++s_linkCalls;
}

HWND WaitForAlert() {
    for (int i = 0; i < 6000; ++i) {
        HWND window = TestFindOwnWindow(L"VtNativeWindow", nullptr);
        if (window && IsWindowVisible(window))
            return window;
        Sleep(5);
    }
    return nullptr;
}

void Key(HWND window, UINT vk, uint32_t scan, bool extended = false) {
    PostMessageW(window, WM_KEYDOWN, vk, KeyLParam(scan, extended));
    PostMessageW(window, WM_KEYUP, vk, KeyLParam(scan, extended, true) | LPARAM(0xC0000000u));
}

void Click(HWND window, int x, int y) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, PointLParam(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, PointLParam(x, y));
}

// Drives the alert from another thread, as a user would, and reports what
// the window showed.
struct Driver {
    // Windows of other test processes on the one desktop would take the
    // activation and the keys the driver sends.
    TestMachineLock desktop{L"VtTestDesktop"};
    std::thread thread;
    std::wstring title;
    Rgb corner{}, linkProbe{}, defaultBorder{};
    bool linkColoured = false;
    bool messageInk = false;

    template <class Steps>
    explicit Driver(Steps steps) {
        thread = std::thread([this, steps] {
            HWND window = WaitForAlert();
            if (!window)
                return;
            wchar_t text[64] = {};
            GetWindowTextW(window, text, 64);
            title = text;
            steps(this, window);
        });
    }
    ~Driver() { thread.join(); }

    // Reads the screen pixels once the window has been painted.
    void Look(HWND window, int linkTop, int linkBottom, int buttonLeft) {
        HDC dc = GetDC(window);
        for (int i = 0; i < 6000; ++i) {
            COLORREF c = GetPixel(dc, 2, 2);
            if (c == RGB(236, 233, 216))
                break;
            Sleep(5);
        }
        COLORREF c = GetPixel(dc, 2, 2);
        corner = {GetRValue(c), GetGValue(c), GetBValue(c)};
        for (int y = linkTop; y < linkBottom && !linkColoured; ++y)
            for (int x = 16; x < 300 && !linkColoured; ++x)
                linkColoured = GetPixel(dc, x, y) == RGB(0, 51, 153);
        for (int y = 16; y < 40 && !messageInk; ++y)
            for (int x = 16; x < 300 && !messageInk; ++x)
                messageInk = GetPixel(dc, x, y) == RGB(0, 0, 0);
        c = GetPixel(dc, buttonLeft, 178);
        defaultBorder = {GetRValue(c), GetGValue(c), GetBValue(c)};
        ReleaseDC(window, dc);
    }
};

}  // namespace

TEST(Alert, ShowEndsOnEnterRightAfterOpening) {
    Driver driver([](Driver* d, HWND window) {
        d->Look(window, 128, 144, 262);
        Key(window, VK_RETURN, 0x1C);
    });
    AlertShow("The graphics device could not be started.", 1);
    driver.thread.join();
    driver.thread = std::thread([] {});
    EXPECT_EQ(std::wstring(L"Veltrane"), driver.title);  // embedded text 52
    EXPECT_EQ(kFace, driver.corner);
    EXPECT_TRUE(driver.linkColoured);
    EXPECT_TRUE(driver.messageInk);
    EXPECT_EQ(kBlack, driver.defaultBorder);  // the default button is the active one
    EXPECT_EQ(nullptr, TestFindOwnWindow(L"VtNativeWindow", nullptr));
}

// With a graphics device, its window is minimised before the page opens.
// The test makes the game window and answers the device's window request
// with it, as the Direct3D back end will.
TEST(Alert, LinkLeavesTheAlertOpen) {
    HWND game = TestGameWindowCreate(L"game", 320, 200);
    ASSERT_NE(nullptr, game);
    GrBackEndDouble backEnd;
    backEnd.answer = [game](uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t*) {
        for (const auto& packet : packets)
            if (packet.Type() == kGrPacketWindow)
                *packet.As<GrPacketWindowRecord>().window = game;
        return false;
    };
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(game, GrDeviceGetWindow(device));
    ASSERT_FALSE(IsIconic(game));
    AlertSetLinkProc(RecordLink);
    s_linkCalls = 0;
    s_linkOpened = 0;
    Driver driver([](Driver*, HWND window) {
        Click(window, 30, 110);  // the link's row of AlertAsk
        for (int i = 0; i < 6000 && s_linkCalls == 0; ++i)
            Sleep(5);
        Key(window, VK_RETURN, 0x1C);
    });
    uint32_t answer = AlertAsk("Your video driver is out of date.", "Do you want to continue?", 6);
    AlertSetLinkProc(nullptr);
    bool minimised = IsIconic(game) != FALSE;
    HandleClose(device);
    TestGameWindowDestroy(game);
    EXPECT_EQ(1u, s_linkCalls.load());
    EXPECT_EQ(6u, s_linkOpened.load());
    EXPECT_EQ(1u, answer);
    EXPECT_TRUE(minimised);
}

TEST(Alert, AskAnswersByButton) {
    static const struct {
        const char* name;
        void (*steps)(HWND);
        uint32_t answer;
    } kCases[] = {
        {"left click", [](HWND w) { Click(w, 250, 178); }, 1},
        {"right click", [](HWND w) { Click(w, 340, 178); }, 0},
        {"enter", [](HWND w) { Key(w, VK_RETURN, 0x1C); }, 1},
        // Tab from nothing focused: the link, then the left button, then the
        // right one; Space presses the focused one.
        {"tab tab tab space",
         [](HWND w) {
             Key(w, VK_TAB, 0x0F);
             Key(w, VK_TAB, 0x0F);
             Key(w, VK_TAB, 0x0F);
             Key(w, VK_SPACE, 0x39);
         },
         0},
        // Right moves on like Tab; Left goes back, wrapping from the link to
        // the last button.
        {"left wraps to the right button", [](HWND w) { Key(w, VK_LEFT, 0x4B, true); Key(w, VK_RETURN, 0x1C); }, 0},
        {"right twice", [](HWND w) { Key(w, VK_RIGHT, 0x4D, true); Key(w, VK_RIGHT, 0x4D, true);
                                     Key(w, VK_RETURN, 0x1C); }, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto steps = c.steps;
        Driver driver([steps](Driver* d, HWND window) {
            d->Look(window, 96, 128, 220);
            steps(window);
        });
        EXPECT_EQ(c.answer, AlertAsk("The device is not supported.", "Do you want to continue?", 2));
        driver.thread.join();
        driver.thread = std::thread([] {});
        EXPECT_TRUE(driver.linkColoured);
        EXPECT_EQ(kBlack, driver.defaultBorder);
    }
}
