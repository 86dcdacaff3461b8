/*
 * Drives the dialog window layer through a TestOwner that records every Paint call and every input
 * record. Paint snapshots the pixel buffer before and after the test's draw callback, calling
 * GdiFlush between them. Changed() then returns the bounding box of the pixels that differ, so
 * tests can locate drawn text without knowing glyph shapes. Tests create a window, set draw,
 * trigger a paint with OsWindowRedraw and inspect the box, or pump messages and read the collected
 * inputs. The owner's destructor destroys any window it still holds.
 */
#include "OsWindow.h"
#include "OsInput.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <vector>

namespace {

// Starts inverted, with left and top huge and right and bottom -1, so the first changed pixel sets
// all four sides; Empty() then means nothing changed.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;  // right and bottom exclusive
    bool Empty() const { return right < 0; }
};

class TestOwner : public OsDialogOwner {
public:
    // An osWindowIndex of ~0u is taken to mean no window is held; otherwise the window is
    // destroyed here.
    ~TestOwner() {
        if (osWindowIndex != ~0u)
            OsWindowDestroy(this);
    }
    void Input(const OsInputRecord& record) override { inputs.push_back(record); }
    void Paint(uint8_t* pixels, uint32_t rowWidth) override {
        ++paints;
        width = rowWidth;
        // The buffer is three bytes per pixel, rowWidth pixels wide and height rows tall; tests
        // must set height before painting because Paint is not told it.
        before.assign(pixels, pixels + rowWidth * height * 3);
        if (draw)
            draw(pixels, rowWidth);
        // GDI may batch drawing calls; flushing makes them reach the pixels before the after
        // snapshot is taken.
        GdiFlush();
        after.assign(pixels, pixels + rowWidth * height * 3);
    }
    // The pixels that the drawing changed.
    Box Changed() const {
        Box box;
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Compares whole pixels, three bytes at a time, at the same offset in both
                // snapshots.
                size_t at = (size_t(y) * width + x) * 3;
                if (memcmp(&before[at], &after[at], 3) != 0) {
                    box.left = std::min<int>(box.left, x);
                    box.top = std::min<int>(box.top, y);
                    box.right = std::max<int>(box.right, x + 1);
                    box.bottom = std::max<int>(box.bottom, y + 1);
                }
            }
        }
        return box;
    }

    uint32_t height = 0;
    uint32_t width = 0;
    int paints = 0;
    std::function<void(uint8_t*, uint32_t)> draw;
    std::vector<uint8_t> before, after;
    std::vector<OsInputRecord> inputs;
};

}  // namespace

TEST(OsWindow, ClientSizeRoundsUpToMultiplesOfFour) {
    TestOwner owner;
    // Create returns the owner on success; the requested 301 by 199 client area comes back as 304
    // by 200, each side rounded up to a multiple of four.
    ASSERT_EQ(&owner, OsWindowCreate(&owner, "rounding", 301, 199, 1));
    HWND window = static_cast<HWND>(OsWindowGetHandle(&owner));
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, OsWindowGetActive());
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(304, client.right - client.left);
    EXPECT_EQ(200, client.bottom - client.top);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    EXPECT_STREQ("Brimvale_Dialog_Class", className);
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU);
}

TEST(OsWindow, PumpReportsWhetherAWindowIsLeft) {
    // With no window the pump returns 0; it returns 1 while a window remains.
    EXPECT_EQ(0u, OsWindowPumpMessages(0));
    {
        TestOwner owner;
        OsWindowCreate(&owner, "pump", 64, 64, 0);
        EXPECT_EQ(1u, OsWindowPumpMessages(0));
        EXPECT_EQ(1u, OsWindowClose(&owner));
        EXPECT_EQ(nullptr, OsWindowGetActive());
        // After a close the owner record survives without a window, so pumping and redrawing both
        // report 0.
        EXPECT_EQ(0u, OsWindowPumpMessages(1));  // the record stays, the window is gone
        EXPECT_EQ(0u, OsWindowRedraw(&owner));
    }
    EXPECT_EQ(0u, OsWindowPumpMessages(0));
}

TEST(OsWindow, PaintStartsFromTheButtonFaceInBlueGreenRedOrder) {
    TestOwner owner;
    owner.height = 40;
    OsWindowCreate(&owner, "paint", 64, 40, 0);
    // Writes bytes 1, 2, 3 into the pixel at x 5, y 10, so the changed box should be exactly that
    // one pixel.
    owner.draw = [](uint8_t* pixels, uint32_t rowWidth) {
        uint8_t* p = pixels + (10 * rowWidth + 5) * 3;
        p[0] = 1, p[1] = 2, p[2] = 3;
    };
    ASSERT_EQ(1u, OsWindowRedraw(&owner));
    ASSERT_EQ(1, owner.paints);
    EXPECT_EQ(64u, owner.width);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Before the draw callback runs, every pixel holds the button-face color stored blue first,
    // then green, then red.
    for (size_t at = 0; at < owner.before.size(); at += 3) {
        ASSERT_EQ(GetBValue(face), owner.before[at]) << at;
        ASSERT_EQ(GetGValue(face), owner.before[at + 1]) << at;
        ASSERT_EQ(GetRValue(face), owner.before[at + 2]) << at;
    }
    Box box = owner.Changed();
    EXPECT_EQ(5, box.left);
    EXPECT_EQ(10, box.top);
    EXPECT_EQ(6, box.right);
    EXPECT_EQ(11, box.bottom);
    // The second paint starts from the face again.
    owner.draw = nullptr;
    ASSERT_EQ(1u, OsWindowRedraw(&owner));
    // With no callback nothing changes, so the pixel written in the first paint must have been
    // reset to the face color.
    EXPECT_EQ(owner.before, owner.after);
    EXPECT_EQ(GetRValue(face), owner.after[(10 * 64 + 5) * 3 + 2]);
}

TEST(OsWindow, DrawTextFollowsTheAlignmentFlags) {
    // The text area runs from (40, 30) to (240, 130): 200 pixels wide and 100 tall.
    const OsRect rect = {40, 30, 240, 130};
    static const struct {
        const char* name;
        uint32_t flags;
    } kCases[] = {
        {"left top", 0},
        {"centre", kOsDrawCentre},
        {"right", kOsDrawRight},
        {"middle", kOsDrawMiddle},
        {"bottom", kOsDrawBottom},
        {"right bottom", kOsDrawRight | kOsDrawBottom},
    };
    // One window for every case: making a window takes a while under Wine.
    TestOwner owner;
    owner.height = 160;
    OsWindowCreate(&owner, "align", 280, 160, 0);
    // A requested height of -18 comes back as a font height of 18, used below as the text cell
    // height.
    uint32_t font = OsWindowAddFont(&owner, -18, 1, 0);
    EXPECT_EQ(18u, OsWindowGetFontHeight(&owner, font));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t measured = 0;
        owner.draw = [&](uint8_t*, uint32_t) {
            // Measuring happens inside the callback because outside Paint OsWindowMeasureText
            // returns 0, as the wrap test shows.
            measured = OsWindowMeasureText(&owner, font, "MMMM");
            OsDrawText draw = {font, {0, 0, 0}, rect, c.flags, "MMMM", nullptr};
            OsWindowDrawText(&owner, draw);
        };
        ASSERT_EQ(1u, OsWindowRedraw(&owner));
        Box box = owner.Changed();
        ASSERT_FALSE(box.Empty());
        ASSERT_GT(measured, 8u);
        // Glyphs have a little side bearing: allow a few pixels.
        const int slack = 4;
        int width = box.right - box.left;
        // The ink cannot be wider than the measured advance of the text.
        EXPECT_LE(width, int(measured));
        if (c.flags & kOsDrawRight) {
            EXPECT_NEAR(rect.right, box.right, slack);
        } else if (c.flags & kOsDrawCentre) {
            // Centring is checked by comparing the midpoints of the rectangle and the ink.
            EXPECT_NEAR((rect.left + rect.right) / 2, (box.left + box.right) / 2, slack);
        } else {
            EXPECT_NEAR(rect.left, box.left, slack);
        }
        if (c.flags & kOsDrawBottom) {
            EXPECT_LE(box.bottom, rect.bottom);
            // Bottom alignment sets the 18-pixel cell against rect.bottom 130, so the ink must
            // start below 111.
            EXPECT_GT(box.top, rect.bottom - 18 - 1);
        } else if (c.flags & kOsDrawMiddle) {
            // The cell of 18 pixels starts at 30 + (100 - 18) / 2 = 71.
            EXPECT_GE(box.top, 71);
            // The extra pixel allows for ink reaching the cell's edge.
            EXPECT_LE(box.bottom, 71 + 18 + 1);
        } else {
            EXPECT_GE(box.top, rect.top);
            EXPECT_LE(box.bottom, rect.top + 18 + 1);
        }
    }
}

TEST(OsWindow, DrawTextCutsAtALineFeedOrTheLastSpaceThatFits) {
    TestOwner owner;
    owner.height = 100;
    OsWindowCreate(&owner, "wrap", 300, 100, 0);
    uint32_t font = OsWindowAddFont(&owner, -15, 0, 0);
    const char* afterFeed = nullptr;
    const char* afterWrap = nullptr;
    const char* afterWhole = nullptr;
    const char* outside = nullptr;
    static const char kFeed[] = "ab\ncd";
    static const char kWrap[] = "aaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    static const char kWhole[] = "aaaa";
    owner.draw = [&](uint8_t*, uint32_t) {
        OsWindowDrawText(&owner, {font, {0, 0, 0}, {0, 0, 300, 20}, 0, kFeed, &afterFeed});
        // Making the rectangle exactly as wide as "aaaa bbb" lets "aaaa " fit but not the long b
        // word, forcing a cut.
        uint32_t fits = OsWindowMeasureText(&owner, font, "aaaa bbb");
        OsWindowDrawText(&owner, {font, {0, 0, 0}, {0, 20, int32_t(fits), 40}, kOsDrawWrap, kWrap, &afterWrap});
        OsWindowDrawText(&owner, {font, {0, 0, 0}, {0, 40, 300, 60}, kOsDrawWrap, kWhole, &afterWhole});
    };
    ASSERT_EQ(1u, OsWindowRedraw(&owner));
    // The next-line pointer skips the line feed, so kFeed + 3 points at 'c'.
    EXPECT_EQ(kFeed + 3, afterFeed);
    // This test runs in a western locale: the cut goes back to the space,
    // and the space is skipped.
    EXPECT_EQ(kWrap + 5, afterWrap);
    // Text that fits whole ends at its terminator, four characters in.
    EXPECT_EQ(kWhole + 4, afterWhole);
    // Outside Paint nothing is drawn and the next line is the text itself.
    OsWindowDrawText(&owner, {font, {0, 0, 0}, {0, 0, 300, 20}, 0, kFeed, &outside});
    EXPECT_EQ(kFeed, outside);
    EXPECT_EQ(0u, OsWindowMeasureText(&owner, font, "abc"));
}

TEST(OsWindow, TimerTicksArriveAsRecordType27) {
    TestOwner owner;
    OsWindowCreate(&owner, "timer", 64, 64, 0);
    // Timer ticks reach the owner through Input as records of type kOsInputTimer.
    OsWindowSetTimer(&owner, 1);
    // Each pass waits for one message; the tick comes among the first few.
    bool ticked = false;
    for (int pass = 0; pass < 10000 && !ticked; ++pass) {
        // An argument of 1 waits for a message; the pass count only bounds how long the loop can
        // run.
        ASSERT_EQ(1u, OsWindowPumpMessages(1));
        for (const OsInputRecord& record : owner.inputs)
            ticked = ticked || record.type == kOsInputTimer;
    }
    EXPECT_TRUE(ticked);
}

TEST(OsWindow, CloseRequestDestroysTheWindow) {
    TestOwner owner;
    OsWindowCreate(&owner, "close", 64, 64, 1);
    HWND window = static_cast<HWND>(OsWindowGetHandle(&owner));
    ASSERT_NE(nullptr, window);
    // SendMessageA returns after the close is handled, so the window is gone and the owner's
    // handle is cleared at once.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, OsWindowGetHandle(&owner));
    EXPECT_EQ(0u, OsWindowPumpMessages(0));
}

TEST(OsWindow, InactiveApplicationRunsAtIdlePriority) {
    TestOwner owner;
    OsWindowCreate(&owner, "priority", 64, 64, 0);
    HWND window = static_cast<HWND>(OsWindowGetHandle(&owner));
    // Deactivating the application drops the process to idle priority, and reactivating restores
    // normal priority.
    SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(DWORD(IDLE_PRIORITY_CLASS), GetPriorityClass(GetCurrentProcess()));
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(DWORD(NORMAL_PRIORITY_CLASS), GetPriorityClass(GetCurrentProcess()));
}

// Japanese, Korean and Chinese text breaks at any character; other scripts
// go back to the last space that fits.
TEST(OsWindow, WrapCutsAtASpaceOrAnywhere) {
    // Fields: text, characters that fit, whether breaking anywhere is allowed, and expected
    // length. With fit 8, "aaaa bbbbbbbb" cuts at the space (4) unless anywhere is set (8); with
    // fit 0 one character is still taken.
    static const struct {
        const char* text;
        uint32_t fit;
        uint32_t anywhere;
        uint32_t length;
    } kCases[] = {
        {"aaaa bbbbbbbb", 8, 0, 4}, {"aaaa bbbbbbbb", 8, 1, 8}, {"aaaabbbbbbbb", 8, 0, 8},
        {"a bc", 3, 0, 1},          {"abc", 0, 0, 1},           {"abc", 0, 1, 1},
        {" abc", 2, 0, 2},  // a space at the start is no place to cut
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.fit << " " << c.anywhere);
        EXPECT_EQ(c.length, OsWindowWrapLength(c.text, c.fit, c.anywhere));
    }
}
