#include "FrCache.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "GrBackEndDouble.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrModelLocal.h"
#include "GrPacket.h"
#include "Log.h"
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

// Frames drawn through the framework's own draw event on a null-back-end
// device. Each frame made by Make fills the layers of its mask with one
// quad each when painted.
class FrCache : public FrFixture {
protected:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    HGrMaterial material = nullptr;
    uint32_t counters[2] = {};
    std::map<HFrame, uint32_t> fill;
    std::vector<FrRenderInfo> renders;  // code 49, in order
    std::vector<HFrame> renderFrames;

    void SetUp() override {
        FrFixture::SetUp();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_NE(nullptr, device);
        material = GrBuildSolidMaterial(0xffffffffu, 0, 0);
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code == kFrCodePaint.code) {
                auto* info = reinterpret_cast<const FrPaintInfo*>(w);
                uint32_t mask = fill[m->frame] & info->layers;
                for (uint32_t layer = 0; layer < 10; ++layer)
                    if (mask & 1u << layer)
                        FrAddModel(m->frame, {0, 0, 10, 10}, material, {1, 1}, {0, 0}, layer, nullptr);
            }
            if (m->code == kFrCodeRender.code) {
                renders.push_back(*reinterpret_cast<const FrRenderInfo*>(w));
                renderFrames.push_back(m->frame);
            }
        };
        // 1280 x 960 pixels: one layout unit a pixel.
        Resize(1280, 960);
    }
    void StopFramework() override {
        FrFixture::StopFramework();
        HandleClose(material);
        HandleClose(device);
    }
    void Resize(int32_t width, int32_t height) {
        int32_t size[2] = {width, height};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
    void Draw() {
        Step(16);
        uint32_t dt = 16;
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &dt);
    }
    HFrame Make(HFrame parent, uint32_t layers, FrRect r = {0, 0, 100, 100}, uint32_t style = 0, int32_t id = 1) {
        HFrame f = FrCreate(parent, style, id, P, 0, nullptr);
        fill[f] = layers;
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        return f;
    }
    HHandle Model(HFrame f, uint32_t layer) { return FrGetRecord(f)->content.layers[layer][0]; }

    // The program as text: "V3:f" frame viewport of frame f, "V2:f" client
    // viewport, "C:f" callback, "M:n" n models.
    std::string Program(const std::map<HFrame, std::string>& names) {
        uint32_t count = 0;
        const FrCacheStep* steps = FrCacheGetSteps(&count);
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            if (!text.empty())
                text += ' ';
            const FrCacheStep& s = steps[i];
            if (s.kind == kFrStepModels) {
                text += "M:" + std::to_string(s.count);
                continue;
            }
            HFrame f = FrCacheGetStepFrame(s.index);
            auto it = names.find(f);
            std::string name = it == names.end() ? "?" : it->second;
            text += (s.kind == kFrStepCallback ? std::string("C") : "V" + std::to_string(s.kind)) + ":" + name;
        }
        return text;
    }
    std::vector<HHandle> FlatModels() {
        uint32_t count = 0;
        const HHandle* models = FrCacheGetStepModels(&count);
        return std::vector<HHandle>(models, models + count);
    }
    std::vector<std::vector<float>> Viewports() {
        std::vector<std::vector<float>> out;
        for (const auto& p : backEnd.packets)
            if (p.Type() == kGrPacketViewport) {
                auto r = p.As<GrPacketViewportRecord>();
                out.push_back({r.x0, r.y0, r.x1, r.y1});
            }
        return out;
    }
    int32_t Level(HFrame f) { return FrCacheGetDrawLevel(FrGetRecord(f)); }
    bool Listed(HFrame f) {
        uint32_t count = 0;
        FrFrame* const* list = FrCacheGetDrawList(&count);
        for (uint32_t i = 0; i < count; ++i)
            if (list[i] == FrGetRecord(f))
                return true;
        return false;
    }
};

TEST_F(FrCache, SiblingsOfOnePriorityShareABandAndAHigherOneDrawsAbove) {
    HFrame a = Make(0, 0, {0, 0, 100, 100}, 0, 1);
    HFrame a1 = Make(a, 0, {0, 0, 50, 50}, 0, 1);
    HFrame b = Make(0, 0, {200, 0, 300, 100}, 0, 2);
    HFrame b1 = Make(b, 0, {200, 0, 250, 50}, 0, 1);
    FrLayoutAll();
    EXPECT_EQ(0, Level(Root()));
    EXPECT_EQ(1, Level(a));
    EXPECT_EQ(1, Level(b));
    EXPECT_EQ(2, Level(a1));
    EXPECT_EQ(2, Level(b1));
    // A higher priority: b and its subtree above everything of a's.
    FrSetPriority(b, 1);
    EXPECT_EQ(1, Level(a));
    EXPECT_EQ(2, Level(a1));
    EXPECT_EQ(3, Level(b));
    EXPECT_EQ(4, Level(b1));
    // Windows then overlays by priority, each a band above the root's tree.
    HFrame w = Make(0, 0, {0, 0, 10, 10}, kFrStyleWindow, 3);
    HFrame high = Make(0, 0, {0, 0, 10, 10}, kFrStyleOverlay, 4);
    HFrame low = Make(0, 0, {0, 0, 10, 10}, kFrStyleOverlay, 5);
    FrSetPriority(high, 7);
    FrSetPriority(low, 2);
    FrLayoutAll();
    EXPECT_EQ(5, Level(w));
    EXPECT_EQ(6, Level(low));
    EXPECT_EQ(7, Level(high));
    // The list runs back to front.
    uint32_t count = 0;
    FrFrame* const* list = FrCacheGetDrawList(&count);
    ASSERT_EQ(8u, count);
    for (uint32_t i = 1; i < count; ++i)
        EXPECT_LE(list[i - 1]->cache.drawLevel, list[i]->cache.drawLevel) << i;
    EXPECT_EQ(FrGetRecord(high), list[count - 1]);
}

TEST_F(FrCache, HiddenUiLeavesOutFramesThatHideWithItButWalksTheirChildren) {
    HFrame hides = Make(0, 0);  // frames hide with the UI from their creation
    HFrame child = Make(hides, 0);
    HFrame stays = Make(0, 0, {0, 0, 100, 100}, 0, 2);
    FrStateUpdate(FrGetRecord(child), 0, kFrStateHideWithUi, 0);
    FrStateUpdate(FrGetRecord(stays), 0, kFrStateHideWithUi, 0);
    FrLayoutAll();
    EXPECT_TRUE(Listed(hides));
    FrShowUi(0);
    FrShowUi(0);
    FrShowUi(1);
    EXPECT_EQ(0, FrIsUiShown());
    EXPECT_FALSE(Listed(hides));
    EXPECT_TRUE(Listed(child));
    EXPECT_TRUE(Listed(stays));
    FrShowUi(1);
    EXPECT_EQ(1, FrIsUiShown());
    EXPECT_TRUE(Listed(hides));
}

// Within one band and viewport, every frame's first non-empty layer draws
// in one call, then every frame's second; one render reference a model
// while it is listed.
TEST_F(FrCache, SiblingsDrawAllTheirBackgroundsBeforeAnyText) {
    HFrame a = Make(0, 0x41, {0, 0, 100, 100}, 0, 1);
    HFrame b = Make(0, 0x41, {200, 0, 300, 100}, 0, 2);
    Draw();
    EXPECT_EQ("V3:root M:2 M:2", Program({{Root(), "root"}, {a, "a"}, {b, "b"}}));
    EXPECT_EQ((std::vector<HHandle>{Model(a, 0), Model(b, 0), Model(a, 6), Model(b, 6)}), FlatModels());
    for (HHandle model : FlatModels())
        EXPECT_EQ(1u, GrModelFromHandle(model)->cacheCount);
    // Nothing changed: the next draws run the same program, with the same
    // packets and no second reference.
    Draw();
    backEnd.Clear();
    Draw();
    size_t first = backEnd.packets.size();
    std::vector<uint32_t> types = backEnd.Types();
    Draw();
    EXPECT_EQ("V3:root M:2 M:2", Program({{Root(), "root"}, {a, "a"}, {b, "b"}}));
    for (HHandle model : FlatModels())
        EXPECT_EQ(1u, GrModelFromHandle(model)->cacheCount);
    std::vector<uint32_t> again = backEnd.Types();
    ASSERT_EQ(2 * first, again.size());
    EXPECT_EQ(std::vector<uint32_t>(types.begin(), types.end()),
              std::vector<uint32_t>(again.begin() + first, again.end()));
    // A repaint gives the references back before the models go.
    HHandle old = Model(a, 6);
    HHandle keep = HandleDuplicate(old);
    FrClearContentLayers(a, 0x40);
    Draw();
    EXPECT_EQ(0u, GrModelFromHandle(keep)->cacheCount);
    EXPECT_NE(GrModelFromHandle(keep), GrModelFromHandle(Model(a, 6)));
    HandleClose(keep);
    EXPECT_EQ("V3:root M:2 M:2", Program({{Root(), "root"}, {a, "a"}, {b, "b"}}));
    EXPECT_EQ((std::vector<HHandle>{Model(a, 0), Model(b, 0), Model(a, 6), Model(b, 6)}), FlatModels());
}

TEST_F(FrCache, ViewportFrameHearsCodeFortyNineBetweenItsViewportAndItsClientModels) {
    // {-20, 40, 600, 400} on 1280 x 960: clamped at the left edge.
    HFrame v = Make(0, 0x41, {-20, 40, 600, 400}, kFrStyleViewport);
    Draw();
    EXPECT_EQ("V3:root M:1 V2:v C:v M:1", Program({{Root(), "root"}, {v, "v"}}));
    ASSERT_EQ(1u, renders.size());
    EXPECT_EQ(v, renderFrames[0]);
    const float want[4] = {0, 0.0416667f, 0.46875f, 0.4166667f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(want[i], renders[0].viewport[i], 1e-6) << i;
    float smoothed = 0, raw = 0;
    FrGetTimeStep(&smoothed, &raw);
    EXPECT_EQ(smoothed, renders[0].seconds);
    std::vector<std::vector<float>> viewports = Viewports();
    ASSERT_EQ(3u, viewports.size());
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), viewports[0]);  // the screen, for the root
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(want[i], viewports[1][i], 1e-6) << i;
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), viewports[2]);  // after the last step
    // Once per draw; none with state 0x1000.
    Draw();
    EXPECT_EQ(2u, renders.size());
    FrStateUpdate(FrGetRecord(v), kFrStateNoRenderPass, 0, 0);
    Draw();
    EXPECT_EQ(2u, renders.size());
}

TEST_F(FrCache, InvertedViewportIsLoggedAndTheLastOneKept) {
    HFrame v = Make(0, 0x40, {100, 100, 300, 300}, kFrStyleViewport);
    Draw();
    ASSERT_EQ(1u, renders.size());
    backEnd.Clear();
    // The layout hides a frame whose clip rect is empty, so only a clip
    // that changed under a program already built reaches the device: the
    // rect is taken as each draw runs.
    FrGetRecord(v)->rect.clip = {-500, 100, -300, 300};
    LogReader* log = LogReaderOpen(0);
    Draw();
    int logged = 0, level = 0;
    while (const wchar_t* line = LogReaderNext(log, &level))
        if (wcsstr(line, L"FrCache: ignored invalid client viewport rect (0.000000,")) {
            ++logged;
            EXPECT_EQ(1, level);
        }
    LogReaderClose(log);
    EXPECT_EQ(1, logged);
    // Only the screen's viewport and the closing one reached the device.
    EXPECT_EQ((std::vector<std::vector<float>>{{0, 0, 1, 1}, {0, 0, 1, 1}}), Viewports());
    // Code 49 hears the record as it stands.
    ASSERT_EQ(2u, renders.size());
    EXPECT_FLOAT_EQ(-300.0f / 1280, renders[1].viewport[2]);
}

TEST_F(FrCache, FrameOffTheScreenAddsNoViewportAndNoModels) {
    HFrame off = Make(0, 0x41, {100, 100, 300, 300}, kFrStyleViewport, 1);
    HFrame after = Make(0, 0x41, {400, 100, 500, 300}, 0, 2);
    Draw();
    EXPECT_EQ("V3:root M:1 V2:off C:off M:1 V3:after M:1 M:1", Program({{Root(), "root"}, {off, "off"}, {after, "after"}}));
    FrSetRect(off, {2000, 100}, {200, 200});
    Draw();
    // Nothing of it; the walk goes on to the next frame, whose client
    // viewport is the screen's again.
    EXPECT_EQ("V3:root M:1 M:1", Program({{Root(), "root"}, {off, "off"}, {after, "after"}}));
    EXPECT_EQ((std::vector<HHandle>{Model(after, 0), Model(after, 6)}), FlatModels());
    EXPECT_EQ(0u, FrGetLayerModelCount(off, 0));
}

// A render callback that destroys a frame leaves the rest of this draw's
// program unrun (it may name the frame); the next draw builds a new one.
TEST_F(FrCache, CallbackThatDestroysAFrameStopsTheStaleProgram) {
    HFrame v = Make(0, 0x40, {0, 0, 100, 100}, kFrStyleViewport, 1);
    HFrame victim = Make(0, 0x40, {200, 0, 300, 100}, kFrStyleViewport, 2);
    bool destroy = true;
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodePaint.code)
            FrAddModel(m->frame, {0, 0, 10, 10}, material, {1, 1}, {0, 0}, 6, nullptr);
        if (m->code == kFrCodeRender.code) {
            renderFrames.push_back(m->frame);
            renders.push_back(*reinterpret_cast<const FrRenderInfo*>(w));
            if (destroy && m->frame == v) {
                destroy = false;
                FrDestroy(victim);
            }
        }
    };
    Draw();
    EXPECT_EQ((std::vector<HFrame>{v}), renderFrames);
    EXPECT_EQ((std::vector<std::vector<float>>{{0, 0, 1, 1}, {0, 0, 100.0f / 1280, 100.0f / 960}, {0, 0, 1, 1}}),
              Viewports());
    Draw();
    EXPECT_EQ((std::vector<HFrame>{v, v}), renderFrames);
    EXPECT_EQ("V3:root V2:v C:v M:1", Program({{Root(), "root"}, {v, "v"}}));
}

}  // namespace
