/*
 * Tests how frame content is painted, how alpha and fades work, and, in the derived fixture, the
 * models that the paints add. The FrContent fixture's hook records each code 8 layer mask and each
 * code 33 alpha. Update clears the recorded masks and runs one FrContentUpdate with the given time
 * step, so each expectation covers a single update. FrContentModels swaps in a hook that also
 * fills the layers named in the fill map, one white quad each, which lets tests inspect models,
 * the caret, the modal dimmer and view transforms.
 */
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "GrBackEndDouble.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrGeosetLocal.h"
#include "GrModelLocal.h"
#include "GrView.h"
#include "Log.h"
#include <map>
#include <cstring>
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
        // Masks are kept in order, so a repaint within one update shows up as a second entry.
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code == kFrCodePaint.code)
                paints.push_back(reinterpret_cast<const FrPaintInfo*>(w)->layers);
            if (m->code == kFrCodeAlpha.code)
                alphas.push_back(*reinterpret_cast<const float*>(w));
        };
    }
    // A laid-out child of the root at {x, y, 100, 50}.
    HFrame Make(uint32_t style = 0, HFrame parent = 0, float x = 10) {
        HFrame f = FrCreate(parent, style, 1, P, 0, nullptr);
        FrSetRect(f, {x, 10}, {100, 50});
        // The layout gives the frame its rect before any update; otherwise, as the next tests
        // show, a frame that does not show is not painted.
        FrLayoutAll();
        return f;
    }
    void Update(float t = 0.02f) {
        // Only the paint masks are cleared for each update; recorded alphas accumulate over the
        // test.
        paints.clear();
        FrContentUpdate(t);
    }
};

// A new frame is painted with all layers once, an update with nothing invalid paints nothing,
// FrClearContentLayers repaints only the given mask, and FrClearContent repaints all layers.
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
    // Zero width: the frame has an empty rect and is not painted.
    FrSetRect(empty, {10, 10}, {0, 50});
    FrLayoutAll();
    Update();
    EXPECT_TRUE(paints.empty());
    // Skipped frames keep their whole invalid mask, so showing them later paints every layer.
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
    // The alpha rounds to the transparent byte: 0.001 x 255 = 0.255 rounds to 0 and counts as
    // transparent, while 0.003 x 255 = 0.765 rounds to 1.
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
    // The child's alpha is child x parent x window = 0.5 x 0.5 x 0.5 = 0.125. The inner window
    // starts its own product at its own alpha of 1, and frame 0 gives 1.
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

// Fading from 0 to 1 over 2 s from a current alpha of 0.5 starts halfway along, at elapsed 1.0.
// After 0.5 s the alpha is 1.5 / 2 = 0.75, and after another 0.5 s it reaches 1 and the fade ends,
// so a later FrSetAlpha stays as set.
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

// The fade reaches 0 at the second quarter second, but the frame is removed only at the update
// after that.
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
        if (m->code == kFrCodePaint.code) {
            paints.push_back(reinterpret_cast<const FrPaintInfo*>(w)->layers);
            // Each paint invalidates layer 6 again, mask 0x40, which the log prints as layers:64.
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
    // The layer left invalid by the first update is painted at the next one, and is again
    // repainted once more in the same update.
    EXPECT_EQ((std::vector<uint32_t>{0x40, 0x40}), paints);
    LogReaderClose(log);
    // Cleared before the destroy, so the hook no longer invalidates f while it goes.
    s_behaviour[0].hook = nullptr;
    FrDestroy(f);
}


// A frame that does not show keeps its invalid layers without being painted:
// that is no cyclical invalidation, and showing it paints it.
TEST_F(FrContent, AFrameThatDoesNotShowIsNotCalledCyclical) {
    HFrame hidden = Make();
    FrShow(hidden, 0);
    HFrame empty = Make(0, 0, 200);
    // The zero size stops this frame from showing, alongside the frame hidden through FrShow.
    FrSetRect(empty, {200, 10}, {0, 0});
    FrLayoutAll();
    LogReader* log = LogReaderOpen(0);
    Update();
    EXPECT_TRUE(paints.empty());
    int level = 0;
    while (const wchar_t* line = LogReaderNext(log, &level))
        EXPECT_EQ(nullptr, wcsstr(line, L"Cyclical")) << line;
    LogReaderClose(log);
    FrShow(hidden, 1);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{kFrAllLayers}), paints);
    FrDestroy(empty);
    FrDestroy(hidden);
}


// Frames that fill the layers of their mask with one quad each.
class FrContentModels : public FrContent {
protected:
    HGrMaterial material = nullptr;
    std::map<HFrame, uint32_t> fill;
    void SetUp() override {
        FrContent::SetUp();
        material = GrBuildSolidMaterial(0xffffffffu, 0, 0);
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code == kFrCodeAlpha.code)
                alphas.push_back(*reinterpret_cast<const float*>(w));
            if (m->code != kFrCodePaint.code)
                return;
            auto* info = reinterpret_cast<const FrPaintInfo*>(w);
            paints.push_back(info->layers);
            // Only layers both asked for by this paint and named in the fill mask get a quad,
            // checked over layers 0 to 9.
            uint32_t mask = fill[m->frame] & info->layers;
            for (uint32_t layer = 0; layer < 10; ++layer)
                if (mask & 1u << layer)
                    FrAddModel(m->frame, {0, 0, 10, 10}, material, {1, 1}, {0, 0}, layer, nullptr);
        };
    }
    void TearDown() override {
        HandleClose(material);  // the frames' models hold it until they go
        FrContent::TearDown();
    }
    HFrame MakeFilled(uint32_t layers, uint32_t style = 0, float x = 10) {
        HFrame f = FrCreate(0, style, 1, P, 0, nullptr);
        fill[f] = layers;
        FrSetRect(f, {x, 10}, {100, 50});
        FrLayoutAll();
        return f;
    }
    // The i-th model handle in the given layer of f, turned into its model.
    static GrModel* At(HFrame f, uint32_t layer, uint32_t i = 0) {
        return GrModelFromHandle(FrGetRecord(f)->content.layers[layer][i]);
    }
};

TEST_F(FrContentModels, ClearingLayerSixRepaintsOnlyItAndKeepsTheOthers) {
    // 0x41 fills layers 0 and 6.
    HFrame f = MakeFilled(0x41);
    Update();
    GrModel* background = At(f, 0);
    GrModel* text = At(f, 6);
    // Held, so that the repaint's new model cannot take the old one's
    // address.
    HHandle held = HandleDuplicate(FrGetRecord(f)->content.layers[6][0]);
    FrClearContentLayers(f, 0x40);
    Update();
    EXPECT_EQ((std::vector<uint32_t>{0x40}), paints);
    EXPECT_EQ(background, At(f, 0));
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 6));
    EXPECT_NE(text, At(f, 6));
    HandleClose(held);
}

TEST_F(FrContentModels, NewModelsTakeTheEffectiveAlpha) {
    HFrame f = MakeFilled(0x1);
    FrSetAlpha(f, 0.5f);
    Update();
    // The alpha byte follows the effective alpha: 0.5 x 255 = 127.5 becomes 128, and 0.25 x 255 =
    // 63.75 becomes 64. Changing the alpha updates the existing model without an update in
    // between.
    EXPECT_EQ(128u, At(f, 0)->parts[0].colour[3]);  // 127.5 rounds up
    FrSetAlpha(f, 0.25f);
    EXPECT_EQ(64u, At(f, 0)->parts[0].colour[3]);
    // A frame that handles its own alpha hears code 33; its models stay opaque.
    HFrame own = MakeFilled(0x1, 0, 200);
    FrStateUpdate(FrGetRecord(own), kFrStateOwnAlpha, 0, 0);
    FrSetAlpha(own, 0.5f);
    Update();
    EXPECT_EQ(255u, At(own, 0)->parts[0].colour[3]);
    FrSetAlpha(own, 0.25f);
    EXPECT_EQ(255u, At(own, 0)->parts[0].colour[3]);
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f}), alphas);
}

TEST_F(FrContentModels, CaretShowsOnTheFocusFrameAndBlinks) {
    // 0x80 is layer 7, the caret layer checked below.
    HFrame f = MakeFilled(0x80);
    HFrame g = MakeFilled(0x80, 0, 200);
    Update();
    auto shown = [](HFrame frame) { return At(frame, 7)->parts[0].enabled; };
    EXPECT_EQ(0u, shown(f));
    Update(0.6f);
    EXPECT_EQ(0u, shown(f));  // no focus, no caret
    ASSERT_TRUE(FrKeySetFocus(FrGetRecord(f)));
    EXPECT_EQ(1u, shown(f));
    // Toggles at the first draw after more than half a second.
    static const struct {
        float seconds;
        uint32_t shown;
    } kSteps[] = {{0.3f, 1}, {0.3f, 0}, {0.5f, 0}, {0.01f, 1}, {0.51f, 0}};
    for (const auto& step : kSteps) {
        Update(step.seconds);
        EXPECT_EQ(step.shown, shown(f)) << step.seconds;
    }
    EXPECT_EQ(0u, shown(g));
    // The focus moves: the old caret hides, the new one shows at once.
    ASSERT_TRUE(FrKeySetFocus(FrGetRecord(g)));
    EXPECT_EQ(0u, shown(f));
    EXPECT_EQ(1u, shown(g));
    // Models added to the focus frame's caret layer while it shows are shown.
    FrClearContentLayers(g, 0x80);
    Update(0.01f);
    EXPECT_EQ(1u, shown(g));
}

TEST_F(FrContentModels, ModalDimmerDarkensOverAQuarterSecondAndIsRebuiltNotRestarted) {
    HFrame m = MakeFilled(0x1, kFrStyleModal);
    Update(0.0f);
    Array<HHandle> gathered(8);
    ASSERT_EQ(1, FrContentGatherLayer(FrGetRecord(m), 0, &gathered));
    ASSERT_EQ(2u, gathered.Count());
    // The gathered layer 0 holds the dimmer first and the frame's own model second.
    EXPECT_EQ(At(m, 0), GrModelFromHandle(gathered[1]));  // the frame's own, after the dimmer
    GrModel* dimmer = GrModelFromHandle(gathered[0]);
    EXPECT_EQ(0u, dimmer->parts[0].colour[3]);
    // 255 x (0.2 - 0.2 x x^2) with x = 4 x (0.25 - elapsed).
    static const struct {
        float seconds;
        uint32_t alpha;
    } kSteps[] = {{0.125f, 38}, {0.125f, 51}, {0.5f, 51}};
    for (const auto& step : kSteps) {
        Update(step.seconds);
        EXPECT_EQ(step.alpha, dimmer->parts[0].colour[3]) << step.seconds;
    }
    // It covers the screen: rebuilt over the new one when layer 0 is
    // painted again, at the alpha it had reached.
    auto upperRight = [](GrModel* model) {
        float v[5];
        memcpy(v, &model->parts[0].geoset->data->vertices[3 * 20], 20);
        return std::vector<float>{v[0], v[1]};
    };
    Vec2 screen;
    FrGetScreenSize(&screen);
    EXPECT_EQ((std::vector<float>{screen.x, screen.y}), upperRight(dimmer));
    FrSetScreenSize(640, 480);
    FrGetScreenSize(&screen);
    FrRelayoutAll();
    FrLayoutAll();
    // The repaint of layer 0 builds a new dimmer over the 640 x 480 screen; the checks that follow
    // expect it to keep alpha 51 rather than start again at 0.
    FrClearContentLayers(m, 0x1);
    Update(0.0f);
    gathered.SetCount(0);
    FrContentGatherLayer(FrGetRecord(m), 0, &gathered);
    ASSERT_EQ(2u, gathered.Count());
    EXPECT_EQ((std::vector<float>{screen.x, screen.y}), upperRight(GrModelFromHandle(gathered[0])));
    EXPECT_EQ(51u, GrModelFromHandle(gathered[0])->parts[0].colour[3]);
    FrSetScreenSize(1024, 768);
    // A frame without style 0x10 has no dimmer.
    HFrame plain = MakeFilled(0x1, 0, 200);
    Update();
    gathered.SetCount(0);
    FrContentGatherLayer(FrGetRecord(plain), 0, &gathered);
    EXPECT_EQ(1u, gathered.Count());
}

TEST_F(FrContentModels, FadeWithFlagTwoGivesTheFocusWhenItCanBeTaken) {
    HFrame f = MakeFilled(0);
    HFrame hidden = MakeFilled(0, kFrStyleHidden, 200);
    // Both fades ask for the focus at their end; only the shown frame takes it, and only once the
    // half second is over.
    FrFade(f, 0.0f, 1.0f, 0.5f, kFrFadeFocus | kFrFadeFromStart);
    FrFade(hidden, 0.0f, 1.0f, 0.5f, kFrFadeFocus | kFrFadeFromStart);
    Update(0.25f);
    EXPECT_EQ(0u, FrGetRecord(f)->state & kFrStateFocus);
    Update(0.25f);
    EXPECT_NE(0u, FrGetRecord(f)->state & kFrStateFocus);
    EXPECT_EQ(0u, FrGetRecord(hidden)->state & kFrStateFocus);
}

// With a device the painted models take the frame's view; a move takes
// them along without a repaint.
TEST_F(FrContentModels, MovedFrameTakesItsModelsAlongWithoutARepaint) {
    // Created before the device, so the device draws into this double.
    GrBackEndDouble backEnd;
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_NE(nullptr, device);
    HFrame f = MakeFilled(0x41);
    Update();
    // The translation column of the model's view transform, expected to equal the client rect's
    // corner.
    auto corner = [](GrModel* model) {
        EXPECT_NE(nullptr, model->view);
        const GrXform* x = GrViewGetViewXform(model->view);
        return std::vector<float>{x->m[0][3], x->m[1][3]};
    };
    const FrRect& c = FrGetRecord(f)->rect.client;
    std::vector<float> before = {c.x0, c.y0};
    EXPECT_EQ(before, corner(At(f, 0)));
    EXPECT_EQ(before, corner(At(f, 6)));
    FrSetRect(f, {40, 20}, {100, 50});
    FrLayoutAll();
    Update();
    // The move repaints nothing; the models' views follow the new corner.
    EXPECT_TRUE(paints.empty());
    std::vector<float> after = {FrGetRecord(f)->rect.client.x0, FrGetRecord(f)->rect.client.y0};
    EXPECT_NE(before, after);
    EXPECT_EQ(after, corner(At(f, 0)));
    EXPECT_EQ(after, corner(At(f, 6)));
    FrDestroy(f);
    HandleClose(device);
}

using FrContentDeathTest = FrContent;

// Each call ends the process with code 1 and a message naming FrContent.cpp: a null model handle,
// layer 10 beyond layers 0 to 9, an empty layer mask, an alpha above 1, a negative fade time, and
// FrContentInvalidate with a second argument of 5.
TEST_F(FrContentDeathTest, MisuseAsserts) {
    HFrame f = Make();
    HHandle none = 0;
    EXPECT_EXIT(FrAddModels(f, 1, &none, 6), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrAddModels(f, 1, &none, 10), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrClearContentLayers(f, 0), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrSetAlpha(f, 1.5f), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrFade(f, 0, 1, -1, 0), testing::ExitedWithCode(1), "FrContent.cpp");
    EXPECT_EXIT(FrContentInvalidate(FrGetRecord(f), 5, kFrAllLayers), testing::ExitedWithCode(1), "FrContent.cpp");
    // An add outside the layers being painted, even during a paint.
    Update();
    s_behaviour[0].hook = [](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodePaint.code) {
            HHandle model = 0;
            // Layer 3 is outside the 0x40 mask being painted, so adding to it during this paint
            // also ends the process.
            FrAddModels(m->frame, 1, &model, 3);
        }
    };
    FrClearContentLayers(f, 0x40);
    EXPECT_EXIT(FrContentUpdate(0.02f), testing::ExitedWithCode(1), "FrContent.cpp");
}

}  // namespace
