#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "FrContent.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GmLabel.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"

// A banner drawn on Wine's Direct3D at fixed steps of the test's own time,
// saved as "GmLabelOnScreen-<step>.png" to be looked at: the title fades in
// first, the subtitle a second later, both stay and fade out together; a
// new banner fades the showing one out.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7141;
constexpr uint32_t kTitleColour = 0xF0D060;  // as the request's bytes {0x60, 0xD0, 0xF0, 0xFF} read

class GmLabelOnScreen : public CtlScreen {
protected:
    void SetUp() override {
        CtlScreen::SetUp();
        // The banner's fonts: 10 for the title, 9 and 8 for the subtitle.
        for (uint32_t style : {8u, 9u, 10u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, L"Banner");
        TestTextFile::StartStrings(kStringFile, {{8, L"%str1%"}});
    }
    void TearDown() override {
        GmLabelFadeAll();
        FrDestroyChildren(parent);
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    HFrame Show(const wchar_t* title, const wchar_t* subtitle, float display) {
        const GmLabelRequest request = {TextEncodeStringArgs(8, 7, title, 0), TextEncodeStringArgs(8, 7, subtitle, 0),
                                        0, display, {0x60, 0xD0, 0xF0, 0xFF}};
        HFrame label = GmLabelShow(parent, 4, &request);
        FrSetRect(label, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        return label;
    }
    static void Run(float seconds) {
        for (float t = 0; t < seconds; t += 0.25f) {
            TextCacheTick(250);
            FrTimerRun(0.25f);
            FrContentUpdate(0.25f);
        }
    }
    // How much of the banner's colour a band of rows across the screen
    // shows: the red channel summed, in units of one full pixel, so that a
    // text fading in grows and a black band is 0.
    uint32_t Lit(float y0, float y1) const {
        uint32_t sum = 0;
        for (uint32_t y = uint32_t(std::max(0.0f, y0)); y < uint32_t(y1) && y < kScreenHeight; ++y)
            for (uint32_t x = 0; x < kScreenWidth; ++x)
                sum += Red(At(x, y));
        return sum / Red(kTitleColour);
    }
    // The rows a child of the label covers, as layout points.
    static void Rows(HFrame label, int32_t child, float* y0, float* y1) {
        Vec2 size{}, low{};
        HFrame text = FrGetChild(label, child);
        FrGetPlacementInfo(text, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, text, {0, 0}, 0);
        *y0 = low.y;
        *y1 = low.y + size.y;
    }
};

TEST_F(GmLabelOnScreen, TitleThenSubtitleFadeInThenBothFadeOut) {
    HFrame label = Show(L"Harbour Town", L"Outpost", 3.0f);
    Draw("GmLabelOnScreen-0");
    float t0 = 0, t1 = 0, s0 = 0, s1 = 0;
    Rows(label, 0, &t0, &t1);
    Rows(label, 1, &s0, &s1);
    ASSERT_LT(t1 - t0, 200.0f);
    EXPECT_LE(s1, t0 + 1) << "the subtitle sits apart from the title";
    EXPECT_EQ(0u, Lit(t0, t1) + Lit(s0, s1)) << "both start hidden";

    Run(0.75f);  // the title is fading in, the subtitle not yet
    Draw("GmLabelOnScreen-1");
    const uint32_t titleEarly = Lit(t0, t1);
    EXPECT_EQ(0u, Lit(s0, s1));

    Run(2.0f);  // the title is in; the subtitle comes
    Draw("GmLabelOnScreen-2");
    const uint32_t titleFull = Lit(t0, t1), subtitleIn = Lit(s0, s1);
    EXPECT_GT(titleFull, 20u);
    EXPECT_GT(subtitleIn, 10u);
    EXPECT_GT(titleEarly, 0u);
    EXPECT_LT(titleEarly * 10, titleFull * 9) << "the title was still fading in";

    Run(4.0f);  // past the display time and the fade out
    Draw("GmLabelOnScreen-3");
    EXPECT_EQ(0u, Lit(t0, t1) + Lit(s0, s1));
    EXPECT_FALSE(FrIsValid(label)) << "the faded banner is gone";
}

TEST_F(GmLabelOnScreen, ANewBannerFadesTheShowingOneOut) {
    HFrame first = Show(L"Harbour Town", L"Outpost", 10.0f);
    Run(3.0f);
    Draw("GmLabelOnScreen-First");
    float t0 = 0, t1 = 0;
    Rows(first, 0, &t0, &t1);
    ASSERT_GT(Lit(t0, t1), 20u);
    HFrame second = Show(L"Mine", L"Explorable", 10.0f);
    Run(1.25f);  // the first has faded out in its second; the second's title is fading in
    Draw("GmLabelOnScreen-Second");
    EXPECT_FALSE(FrIsValid(first));
    ASSERT_TRUE(FrIsValid(second));
    float n0 = 0, n1 = 0;
    Rows(second, 0, &n0, &n1);
    EXPECT_GT(Lit(n0, n1), 0u);
}

}  // namespace
