#include "GrDeviceLocal.h"
#include "GrMatConst.h"
#include "MapScreenFixture.h"
#include "Zn.h"
#include "ZnChunkWriter.h"
#include "ZnWinding.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

// A default map (flat ground at -100, 6144 x 6144 about the origin) with a grass zone and a
// tree zone, drawn through the map's frame on Wine's Direct3D. The frames
// are saved beside the test as PNG files to be looked at: ground cover in
// blocks around the camera (white cards, the stand-in of models without
// cluster data), trees (the model layer's stand-in) inside their outline.

namespace {

constexpr uint32_t kWidth = kMapScreenWidth, kHeight = kMapScreenHeight;

// Clockwise outlines, closed; the map spans -3072 to 3072.
const std::vector<float> kGrass = {-500, -500, -500, 600, 600, 600, 600, -500, -500, -500};
const std::vector<float> kTrees = {-1900, 800, -1600, 2100, -100, 2300, 200, 900, -1900, 800};

ZnZones* MakeZones(const float rect[4]) {
    ZnTestChunk c;
    ZnTestDef grass;
    grass.id = 1;
    grass.entries = {{1, 6, 0, 1.0f, 0, 0, 1}};
    grass.weights = {1.0f};
    grass.flags = {0};
    ZnTestDef trees;
    trees.id = 2;
    trees.entries = {{1, 60, 0, 1.0f, 0.3f, 0, 1}};
    trees.weights = {1.0f};
    trees.flags = {0};
    c.defs = {grass, trees};
    c.ground = {0};
    c.groundCodes = {4};  // 32 x 32
    ZnTestZone g{};
    g.definition = 1;
    g.seed = 11;
    g.altitudeCode = 32768;
    g.xy = kGrass;
    ZnTestZone t = g;
    t.definition = 2;
    t.seed = 23;
    t.xy = kTrees;
    c.zones = {g, t};
    const std::vector<uint8_t> stripped = ZnTestStripped(c);
    Array<uint8_t> out{256};
    if (!ZnBloat(rect, 0, uint32_t(stripped.size()), stripped.data(), &out))
        return nullptr;
    return ZnImport(rect, 0, out.Count(), out.Data(), L"grass.mdl\0tree.mdl\0");
}

class ZnScreen : public MapScreenFixture {
protected:
    void RegisterFrameOps() override {
        TrnRegisterFrameOps();
        ZnRegisterFrameOps();
    }
    void SetUp() override {
        MapScreenFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDevice());
        ZnClusterResetPrograms();
        ASSERT_NO_FATAL_FAILURE(CreateMap());
        if (map->zones)
            ZnDestroy(map->zones);
        map->zones = MakeZones(map->params.rect);
        ASSERT_TRUE(map->zones);
        StartFrame(0);
        MapFrameGetOps()->envGetWindFactor = [](MapRecord*) { return 3.0f; };
    }
    // Updates until the terrain's work is done, then renders; answers the
    // frame's models.
    void Frame(const float eye[3], const float target[3], Array<HGrModel>* list) {
        static const float kUp[3] = {0, 0, -1};
        float direction[3];
        for (uint32_t k = 0; k < 20 && (k == 0 || map->terrain->update.queue.total); ++k)
            MapUpdateFrame(eye, target, 0.05f, kUp, direction);
        GrTransformIdentity(kGrTransformView);
        GrTransformLookAt(kGrTransformView, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, {0, 0, -1});
        MapRenderReflection(0, nullptr, 0.05f);
        uint32_t fog = 0, colour = 0;
        list->Clear();
        MapRender(list, nullptr, 0.05f, &fog, &colour);
    }
    std::vector<std::tuple<int32_t, int32_t, std::vector<float>>> Trees() const {
        std::vector<std::tuple<int32_t, int32_t, std::vector<float>>> out;
        const ZnWindow& w = map->zones->map.levels[3].window;
        for (int32_t y = w.y0; y < w.y1; ++y)
            for (int32_t x = w.x0; x < w.x1; ++x) {
                uint32_t n = 0;
                const ZnInstance* inst = ZnMapCellInstances(map->zones, 3, x, y, &n);
                for (uint32_t i = 0; i < n; ++i)
                    out.emplace_back(x, y,
                                     std::vector<float>{inst[i].position[0], inst[i].position[1], inst[i].position[2],
                                                        inst[i].forward[0], inst[i].forward[1], inst[i].scale});
            }
        return out;
    }
};

}  // namespace

TEST_F(ZnScreen, GrassInBlocksAndTreesInsideTheirOutline) {
    // Low over the ground south of the grass, looking north across it
    // towards the trees.
    const float eye[3] = {50, -1000, -160}, target[3] = {-200, 600, -100};
    Array<HGrModel> list{64};
    Frame(eye, target, &list);
    ZnZones* zones = map->zones;

    // Blocks around the camera, each drawn while its alpha is above 0.
    const uint32_t blocks = ZnClusterCount(zones);
    ASSERT_GT(blocks, 0u);
    bool faded = false;
    for (uint32_t i = 0; i < blocks; ++i) {
        ZnClusterInfo c;
        ZnClusterGet(zones, i, &c);
        const float d = std::hypot(c.centre[0] - eye[0], c.centre[1] - eye[1]);
        EXPECT_EQ(ZnClusterFadeAlpha(d, 1), c.alpha);
        bool drawn = false;
        for (HGrModel m : list)
            drawn |= m == c.model;
        EXPECT_EQ(c.alpha != 0, drawn) << c.bx << " " << c.by;
        faded |= c.alpha < 255;
    }
    EXPECT_TRUE(faded);  // the blocks furthest from the camera
    // Trees stand on the ground inside their outline only.
    const auto trees = Trees();
    ASSERT_FALSE(trees.empty());
    for (const auto& t : trees) {
        const std::vector<float>& v = std::get<2>(t);
        EXPECT_NE(0, ZnTestWinding(kTrees, v[0], v[1])) << v[0] << " " << v[1];
        EXPECT_EQ(-100.0f, v[2]);
    }
    // On the screen: dark ground (no environment lights it), white cards
    // standing up against the sky in a band across the view.
    const std::vector<uint32_t> first = Draw(list, "ZnScreenGrass");
    uint32_t cards = 0;
    for (uint32_t x = 0; x < kWidth; x += 4)
        cards += (first[(kHeight / 2) * kWidth + x] & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    EXPECT_GT(cards, 0u);

    // A moment later the wind has moved on.
    const float phase = zones->windPhase;
    Frame(eye, target, &list);
    EXPECT_NE(phase, zones->windPhase);
    // The programs read it as (16, 0.2, 0, phase).
    const uint32_t afs = GrMatConstFind("znAfs");
    const Array<GrDeviceConstant>& constants = GrDeviceResolve(nullptr)->constants;
    ASSERT_LT(afs, constants.Count());
    const float expected[4] = {16, 0.2f, 0, zones->windPhase};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], constants[afs].v[i]) << i;
    Draw(list, "ZnScreenGrassLater");

    // Away over the far corner and back: the same trees.
    const float away[3] = {2800, -2800, -600}, awayTarget[3] = {2800, -2300, -100};
    Frame(away, awayTarget, &list);
    Draw(list, "ZnScreenAway");
    Frame(eye, target, &list);
    EXPECT_EQ(trees, Trees());
    Draw(list, "ZnScreenBack");
}
