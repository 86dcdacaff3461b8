#include "FrContent.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "Log.h"
#include <cwchar>
#include <vector>

namespace {

using namespace FrTest;

class FrContent : public FrFixture {
protected:
    std::vector<uint32_t> paints;  // code 8's masks, in order
    std::vector<float> alphas;     // code 33's alphas
    void SetUp() override {
        FrFixture::SetUp();
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code == kFrCodePaint)
                paints.push_back(reinterpret_cast<const FrPaintInfo*>(w)->layers);
            if (m->code == kFrCodeAlpha)
                alphas.push_back(*reinterpret_cast<const float*>(w));
        };
    }
    // A laid-out child of the root at {x, y, 100, 50}.
    HFrame Make(uint32_t style = 0, HFrame parent = 0, float x = 10) {
        HFrame f = FrCreate(parent, style, 1, P, 0, nullptr);
        FrSetRect(f, {x, 10}, {100, 50});
        FrLayoutAll();
        return f;
    }
    void Update(float t = 0.02f) {
        paints.clear();
        FrContentUpdate(t);
    }
};

TEST_F(FrContent, NewFrameIsPaintedWholeThenOnlyWhatIsCleared) {
    HFrame f = Make();
    Update();
    EXPECT_EQ((std::vector<uint32_t>{kFrAllLayers}), paints);
    Update();
    EXPECT_TRUE(paints.empty());
    FrClearContentLayers(f, 0x40);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{0x40}), paints);
    FrClearContent(f);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{kFrAllLayers}), paints);
}

TEST_F(FrContent, HiddenOrEmptyFramesAreNotPaintedAndKeepTheirMask) {
    HFrame hidden = Make(kFrStyleHidden);
    HFrame empty = FrCreate(0, 0, 2, P, 0, nullptr);
    FrSetRect(empty, {10, 10}, {0, 50});
    FrLayoutAll();
    Update();
    EXPECT_TRUE(paints.empty());
    EXPECT_EQ(kFrAllLayers, FrGetRecord(hidden)->content.invalid);
    EXPECT_EQ(kFrAllLayers, FrGetRecord(empty)->content.invalid);
    // Showing it again repaints it.
    FrStateUpdate(FrGetRecord(hidden), 0, kFrStateHidden, 0);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{kFrAllLayers}), paints);
}

TEST_F(FrContent, AlphaRoundsToTheTransparentByte) {
    HFrame f = Make();
    Update();
    FrSetAlpha(f, 0.001f);
    EXPECT_NE(0u, FrGetRecord(f)->state & kFrStateTransparent);
    Update();
    EXPECT_TRUE(paints.empty());  // not drawn
    FrSetAlpha(f, 0.003f);
    EXPECT_EQ(0u, FrGetRecord(f)->state & kFrStateTransparent);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{kFrAllLayers}), paints);
}

TEST_F(FrContent, EffectiveAlphaMultipliesUpToTheFirstWindow) {
    HFrame window = Make(kFrStyleWindow);
    FrSetAlpha(window, 0.5f);
    HFrame parent = Make(0, window);
    FrSetAlpha(parent, 0.5f);
    HFrame child = Make(0, parent);
    FrSetAlpha(child, 0.5f);
    HFrame inner = Make(kFrStyleWindow, child);
    EXPECT_FLOAT_EQ(0.125f, FrGetEffectiveAlpha(child));
    EXPECT_FLOAT_EQ(1.0f, FrGetEffectiveAlpha(inner));
    EXPECT_FLOAT_EQ(0.5f, FrGetEffectiveAlpha(window));
    EXPECT_FLOAT_EQ(1.0f, FrGetEffectiveAlpha(0));
}

TEST_F(FrContent, OwnAlphaFrameHearsCodeThirtyThree) {
    HFrame f = Make();
    FrStateUpdate(FrGetRecord(f), kFrStateOwnAlpha, 0, 0);
    FrSetAlpha(f, 0.25f);
    EXPECT_EQ((std::vector<float>{0.25f}), alphas);
}

TEST_F(FrContent, FadeStartsAlongItsLineFromTheCurrentAlpha) {
    HFrame f = Make();
    FrSetAlpha(f, 0.5f);
    FrFade(f, 0.0f, 1.0f, 2.0f, 0);
    EXPECT_FLOAT_EQ(1.0f, FrGetRecord(f)->content.fadeElapsed);
    Update(0.5f);
    EXPECT_FLOAT_EQ(0.75f, FrGetAlpha(f));
    Update(0.5f);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(f));
    FrSetAlpha(f, 0.5f);
    Update(0.5f);
    EXPECT_FLOAT_EQ(0.5f, FrGetAlpha(f));  // the fade is over
}

TEST_F(FrContent, FadeThatDestroysRemovesTheFrameAtTheNextDraw) {
    HFrame f = Make();
    FrFade(f, 1.0f, 0.0f, 0.5f, kFrFadeDestroy | kFrFadeFromStart);
    Update(0.25f);
    EXPECT_TRUE(FrIsValid(f));
    Update(0.25f);  // ends here
    EXPECT_FLOAT_EQ(0.0f, FrGetAlpha(f));
    EXPECT_TRUE(FrIsValid(f));
    Update(0.25f);
    EXPECT_FALSE(FrIsValid(f));
}

// A paint handler that invalidates its own frame every time: one more
// repaint in the same update with one log line, the rest waits.
TEST_F(FrContent, SelfInvalidationIsRepaintedOnceMoreThenWaits) {
    HFrame f = Make();
    s_behaviour[0].hook = [this, f](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodePaint) {
            paints.push_back(reinterpret_cast<const FrPaintInfo*>(w)->layers);
            FrClearContentLayers(f, 0x40);
        }
    };
    LogReader* log = LogReaderOpen(0);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{kFrAllLayers, 0x40}), paints);
    int cyclic = 0, level = 0;
    while (const wchar_t* line = LogReaderNext(log, &level))
        if (wcsstr(line, L"Frame: Cyclical model invalidation detected (layers:64)")) {
            ++cyclic;
            EXPECT_EQ(1, level);
        }
    EXPECT_EQ(1, cyclic);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{0x40, 0x40}), paints);
    LogReaderClose(log);
    s_behaviour[0].hook = nullptr;
    FrDestroy(f);
}

using FrContentDeathTest = FrContent;

TEST_F(FrContentDeathTest, MisuseAsserts) {
    HFrame f = Make();
    HHandle none = 0;
    EXPECT_EXIT(FrAddModels(f, 1, &none, 6), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrAddModels(f, 1, &none, 10), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrClearContentLayers(f, 0), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrSetAlpha(f, 1.5f), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrFade(f, 0, 1, -1, 0), testing::ExitedWithCode(1), "FrContent.cpp");
}

}  // namespace
