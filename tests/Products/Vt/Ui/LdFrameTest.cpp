/*
 * Checks the loading frame's pure helpers and the connection indicator. It covers the art file
 * chosen per kind, how often progress redraws, the layout of the bar, status line, files-left line
 * and logo for a given screen, the ping image, the indicator's show and hide steps, and the status
 * and files-left texts. LdFrameTexts swaps in a small text table so that formatted lines can be
 * compared as plain strings.
 */
#include "LdFrame.h"
#include "UiAllStrings.h"
#include "EncodedWords.h"
#include "LogLines.h"
#include <cmath>

namespace {

TEST(LdFrame, ArtByKind) {
    static const struct {
        uint32_t kind, file;
    } kCases[] = {{0, 134761}, {3, 134773}, {8, 164522}, {12, 205497}, {21, 293929}, {26, 369352},
                  {27, 134761}, {40, 134761}, {0xFFFFFFFF, 134761}};
    for (auto c : kCases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.file, LdFrameArtForKind(c.kind));
    }
}

// An update needs changed progress and at least 100 ms since the last one; the difference is
// unsigned, so a wrapped clock still works: 50 minus 0xFFFFFFC0 is 114.
TEST(LdFrame, UpdatesAtMostEveryTenthOnProgress) {
    static const struct {
        uint32_t now, last, progress, lastProgress;
        bool update;
    } kCases[] = {
        {1100, 1000, 5, 4, true}, {1099, 1000, 5, 4, false}, {2000, 1000, 4, 4, false},
        {50, 0xFFFFFFC0, 5, 4, true},  // the clock wrapped
    };
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.now << " " << c.last << " " << c.progress << " " << c.lastProgress);
        EXPECT_EQ(c.update, LdFrameShouldUpdate(c.now, c.last, c.progress, c.lastProgress));
    }
}

TEST(LdFrame, Layout) {
    // With width 1024 the bar spans 10% to 90% (102.4 to 921.6) and is 20 high from y 16. Both
    // texts start 4 below it, status left-aligned and files-left right-aligned. The logo spans the
    // full width from y 0 to 100.
    LdFrameRects r = LdFrameComputeLayout(1024, 768, 20, {200, 16}, {100, 16});
    EXPECT_FLOAT_EQ(102.4f, r.bar.x0);
    EXPECT_FLOAT_EQ(921.6f, r.bar.x1);
    EXPECT_FLOAT_EQ(16.0f, r.bar.y0);
    EXPECT_FLOAT_EQ(36.0f, r.bar.y1);
    EXPECT_FLOAT_EQ(102.4f, r.status.x0);
    EXPECT_FLOAT_EQ(40.0f, r.status.y0);
    EXPECT_FLOAT_EQ(921.6f, r.filesLeft.x1);
    EXPECT_FLOAT_EQ(40.0f, r.filesLeft.y0);
    EXPECT_TRUE(r.filesLeftShown);
    EXPECT_FLOAT_EQ(0.0f, r.logo.y0);
    EXPECT_FLOAT_EQ(100.0f, r.logo.y1);
    EXPECT_FLOAT_EQ(1024.0f, r.logo.x1);
    // Texts that would overlap: the files-left one is hidden.
    static const struct {
        float w, status, files;
        bool shown;
    } kCases[] = {{1024, 400, 419, true}, {1024, 400, 420, false}, {400, 200, 200, false}, {400, 100, 100, true}};
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " " << c.status << " " << c.files);
        EXPECT_EQ(c.shown, LdFrameComputeLayout(c.w, 768, 20, {c.status, 16}, {c.files, 16}).filesLeftShown);
    }
}

TEST(UiConnIndicator, ImageByPing) {
    static const struct {
        bool known;
        uint32_t ping, image;
    } kCases[] = {{true, 0, 0}, {true, 249, 0}, {true, 250, 1}, {true, 749, 1}, {true, 750, 2}, {false, 10, 3}};
    for (auto c : kCases) {
        SCOPED_TRACE(c.ping);
        EXPECT_EQ(c.image, UiConnIndicatorImage(c.known, c.ping));
    }
}

TEST(UiConnIndicator, ShownForThreeSecondsAfterTheLastChange) {
    UiConnIndicatorState s = {INFINITY, 0, 0, 0};
    // Busy: the display starts and the indicator shows.
    EXPECT_EQ(uint32_t(kUiConnStartList | kUiConnShowChanged | kUiConnRemainderChanged),
              UiConnIndicatorStep(&s, 0.1f, true, true, 5000));
    EXPECT_TRUE(s.shown);
    // Not busy any more: still shown while the last change is at most 3 s old.
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 1.0f, true, false, 5000));
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 2.0f, true, false, 5000));
    EXPECT_TRUE(s.shown);
    // A change restarts the three seconds.
    EXPECT_EQ(uint32_t(kUiConnRemainderChanged), UiConnIndicatorStep(&s, 0.5f, true, false, 0));
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 2.9f, true, false, 0));
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(uint32_t(kUiConnShowChanged | kUiConnStopList), UiConnIndicatorStep(&s, 0.2f, true, false, 0));
    EXPECT_FALSE(s.shown);
    EXPECT_FALSE(s.displayOn);
    // Busy again: shown however long ago the last change was.
    UiConnIndicatorStep(&s, 0.1f, true, true, 0);
    EXPECT_TRUE(s.shown);
    UiConnIndicatorStep(&s, 10.0f, true, true, 0);
    EXPECT_TRUE(s.shown);
    // No permission: hidden and the list stops.
    EXPECT_EQ(uint32_t(kUiConnShowChanged | kUiConnStopList), UiConnIndicatorStep(&s, 0.1f, false, true, 0));
    EXPECT_FALSE(s.shown);
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 0.1f, false, true, 700));
}

class LdFrameTexts : public UiTest::UiAllTexts {
protected:
    void SetUp() override {
        // Only the ids the loading texts use are defined.
        texts = {{1, L""}, {680, L"idle"}, {681, L"%num1% KB at %num2% KB/s"}, {682, L"%num1%.%num2% MB at %num3% KB/s"},
                 {683, L"three"}, {684, L"four"}, {685, L"five"}, {686, L"%num1% files"}};
        UiAllTexts::SetUp();
    }
    static std::wstring Shown(const uint16_t* text) {
        std::wstring out = L"?";
        // The "?" stays if the decoder never calls back, so a missing text shows as a mismatch
        // rather than an empty string.
        TextDecodeString(text, [](void* to, const wchar_t* t) { *static_cast<std::wstring*>(to) = t; }, &out);
        TextCacheTick(32);
        return out;
    }
};

TEST_F(LdFrameTexts, StatusAndFilesLeft) {
    static const struct {
        uint32_t state, bytes, rate;
        const wchar_t* shown;
    } kCases[] = {
        {0, 0, 0, L"idle"},
        {2, 1023999, 2048, L"999 KB at 2 KB/s"},
        {2, 1048576, 100000, L"1.0 MB at 98 KB/s"},
        {2, 1024000, 511, L"1.0 MB at 0 KB/s"},
        {2, 5000000, 512, L"4.8 MB at 1 KB/s"},
        {3, 0, 0, L"three"},
        {4, 0, 0, L"four"},
        {5, 0, 0, L"five"},
    };
    // Below 1024000 bytes the size is whole KB, truncated: 1023999 / 1024 is 999.999, shown as
    // 999. From there it is MB to one decimal, rounded: 5000000 / 1048576 is 4.77, shown as 4.8.
    // The rate is rounded: 511 / 1024 gives 0 and 512 / 1024 gives 1.
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.bytes << " " << c.rate);
        EXPECT_EQ(c.shown, Shown(LdFrameStatusText(c.state, c.bytes, c.rate)));
    }
    LogLines log;
    // State 1 has no line: null comes back and the log gets exactly one line.
    EXPECT_EQ(nullptr, LdFrameStatusText(1, 0, 0));
    EXPECT_EQ(1, log.Count(L"LdFrameStatusText(): download state 1 has no status line", 2));
    // A negative count gives the empty text, while 0 still shows a count.
    EXPECT_EQ(L"", Shown(LdFrameFilesLeftText(-1)));
    EXPECT_EQ(L"12 files", Shown(LdFrameFilesLeftText(12)));
    EXPECT_EQ(L"0 files", Shown(LdFrameFilesLeftText(0)));
}

}  // namespace
