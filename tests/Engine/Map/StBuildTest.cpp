#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MdlArchiveTest.h"
#include "St.h"
#include "Zn.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Blockers built from model files on the disk. A placement with forward
// (0, 1, 0) and up (0, 0, 1) keeps the model's y and mirrors its x and z
// about the position (the model layer's placement rows); the boxes below
// are symmetric in x and z, and their y range says whether the inverse
// transform went the right way.

namespace {

const std::string kStripped = MdlWords({0x53474854, 2}) + std::string(1, '\xff');

}  // namespace

static const float kRect[4] = {-1000, -1000, 1000, 1000};
static const uint32_t kGuid[4] = {9, 9, 9, 9};
static const float kLo[3] = {-10, 0, -5}, kHi[3] = {10, 10, 5};

class StBuildTest : public TempFolderTest {
protected:
    StBuildTest() : TempFolderTest(L"StBuild") {}
    LiveObjectCheck live;
    void SetUp() override {
        TempFolderTest::SetUp();
        live.Start(LiveGraphicsKinds());
    }
    StContext* context = nullptr;
    void TearDown() override {
        StDestroy(context);
        live.Finish();
        TempFolderTest::TearDown();
    }
    std::wstring Model(const wchar_t* name, const std::vector<std::string>& shapes) {
        std::string chunk = MdlWords({1, uint32_t(shapes.size())});
        for (const auto& s : shapes)
            chunk += s;
        Make(name, MdlContainer(2, {{4011, chunk}}));
        return Path(name);
    }
    void Bloat(const std::vector<StBuildPlacement>& placements) {
        Array<uint8_t> out;
        ASSERT_TRUE(StBloat(kRect, uint32_t(placements.size()), placements.data(), uint32_t(kStripped.size()),
                            reinterpret_cast<const uint8_t*>(kStripped.data()), &out));
        context = StImport(kGuid, kRect, out.Count(), out.Data());
        ASSERT_TRUE(context);
    }
    bool Hit(float x0, float y0, float x1, float y1, float* fraction) {
        const float a[3] = {x0, y0, 0}, b[3] = {x1, y1, 0};
        *fraction = 7;
        return StQuerySegment(context, a, b, 0, fraction, 0);
    }
};

static StBuildPlacement At(const std::wstring& model, float x, float y, float scale, int32_t id) {
    return {model.c_str(), {x, y, 0}, {0, 1, 0}, {0, 0, 1}, scale, id};
}

TEST_F(StBuildTest, PlacedModelsBlockWhereTheyStand) {
    const std::wstring box = Model(L"box.mdl", {MdlBoxShape(4, kLo, kHi)});
    const std::wstring bare = Model(L"bare.mdl", {});
    const std::wstring missing = Path(L"missing.mdl");
    // The box at (100, 200) twice as large covers x 80..120, y 200..220;
    // at (-300, 0) it covers x -310..-290, y 0..10.
    LogWatch log;
    Bloat({At(box, 100, 200, 2, 42), At(bare, 0, 0, 1, 1), At(missing, 0, 0, 1, 2), At(box, -300, 0, 1, -1)});
    static const struct {
        float x0, y0, x1, y1;
        bool hit;
        float fraction;
    } kCases[] = {
        {0, 210, 200, 210, true, 0.4f},
        {0, 195, 200, 195, false, 1},  // below the box's y range
        {0, 225, 200, 225, false, 1},
        {-400, 5, -200, 5, true, 0.45f},
        {-400, -5, -200, -5, false, 1},
        {-5, -5, 5, 5, false, 1},  // where the models without shapes stand
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.x0 << ", " << k.y0);
        float fraction;
        EXPECT_EQ(k.hit, Hit(k.x0, k.y0, k.x1, k.y1, &fraction));
        EXPECT_NEAR(k.fraction, fraction, 1e-5);
    }
}

TEST_F(StBuildTest, APlacementThatIsNoNumberIsLeftOut) {
    const std::wstring box = Model(L"box.mdl", {MdlBoxShape(4, kLo, kHi)});
    LogWatch log;
    Bloat({At(box, NAN, 0, 1, 1), At(box, 100, 200, 1, 2)});
    EXPECT_EQ(1, log.Count(L"StBloat(): placement of"));
    float fraction;
    EXPECT_TRUE(Hit(0, 205, 200, 205, &fraction));
    EXPECT_NEAR(0.45f, fraction, 1e-5);
}

TEST_F(StBuildTest, ManyPlacementsSplitTheTreeAndKeepTheirIds) {
    // Shape type 1 is flag word 13: it blocks only in state 1.
    const std::wstring door = Model(L"door.mdl", {MdlBoxShape(1, kLo, kHi)});
    std::vector<StBuildPlacement> placements;
    for (int i = 0; i < 12; ++i)
        placements.push_back(At(door, -900.0f + 150.0f * float(i), 500.0f - 80.0f * float(i), 1, 100 + i));
    Bloat(placements);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const float x = -900.0f + 150.0f * float(i), y = 500.0f - 80.0f * float(i);
        float fraction;
        // A segment 100 long ending at the box's centre line enters at
        // x - 10: a fraction of 0.9.
        EXPECT_FALSE(Hit(x - 100, y + 5, x, y + 5, &fraction));
        StSetBlockerState(context, 100 + i, 1);
        EXPECT_TRUE(Hit(x - 100, y + 5, x, y + 5, &fraction));
        EXPECT_NEAR(0.9f, fraction, 1e-5);
        StSetBlockerState(context, 100 + i, 2);
        EXPECT_FALSE(Hit(x - 100, y + 5, x, y + 5, &fraction));
    }
}

// Sheets of no depth in y piled on one spot: their ground rectangles have
// no area, so every split would hand all of them to one side without end;
// the tree stops deepening and keeps them where it stands. A segment in
// the sheets' plane (y = 200) enters them at x = 90.
TEST_F(StBuildTest, APileOfFlatPlacementsOnOneSpotStillBuilds) {
    const float lo[3] = {-10, 0, -5}, hi[3] = {10, 0, 5};
    const std::wstring sheet = Model(L"sheet.mdl", {MdlBoxShape(4, lo, hi)});
    std::vector<StBuildPlacement> placements;
    for (int i = 0; i < 9; ++i)
        placements.push_back(At(sheet, 100, 200, 1, i));
    Bloat(placements);
    float fraction;
    EXPECT_TRUE(Hit(0, 200, 200, 200, &fraction));
    EXPECT_NEAR(0.45f, fraction, 1e-5);
    EXPECT_FALSE(Hit(0, 201, 200, 201, &fraction));
}

TEST_F(StBuildTest, TheBloatChecksTheHeaderAndTheEnd) {
    static const struct {
        const char* what;
        std::string chunk;
        const wchar_t* logged;
    } kCases[] = {
        {"magic", MdlWords({0x53474855, 2}) + "\xff", L"StBloat(): not a sight chunk"},
        {"version", MdlWords({0x53474854, 1}) + "\xff", L"StBloat(): not a sight chunk"},
        {"short", MdlWords({0x53474854}), L"StBloat(): not a sight chunk"},
        {"no end", MdlWords({0x53474854, 2}), L"StBloat(): no end"},
        {"another tag", MdlWords({0x53474854, 2}) + "\x01", L"StBloat(): no end"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        LogWatch log;
        Array<uint8_t> out;
        EXPECT_FALSE(StBloat(kRect, 0, nullptr, uint32_t(k.chunk.size()),
                             reinterpret_cast<const uint8_t*>(k.chunk.data()), &out));
        EXPECT_EQ(1, log.Count(k.logged));
    }
}

// The shipped chunk holds the header and the end: a bloated map loads with
// an empty tree that blocks nothing.
TEST_F(StBuildTest, AShippedSightChunkBloatsAndLoads) {
    const float rect[4] = {-3072, -3072, 3072, 3072};
    MapFileWriter file(1);
    file.Add(MapTestId(0, 1), MapHeaderChunk()).Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, kGuid));
    file.Add(MapTestId(17, 1), kStripped);
    const std::string shipped = file.Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    Array<uint8_t> bloated;
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               kMapContextClient, kMapFormBloated, &progress, &bloated, nullptr, nullptr));
    MsProgressInit(&progress, nullptr, nullptr);
    MapRecord* map = MapFileLoad(kMapContextClient, L"s.map", 0, bloated.Count(), bloated.Data(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->sight);
    const float a[3] = {0, 0, 0}, b[3] = {100, 0, 0};
    float fraction = 0.5f;
    EXPECT_FALSE(StQuerySegment(static_cast<StContext*>(map->sight), a, b, 0, &fraction, 0));
    EXPECT_EQ(0.5f, fraction);
    MapDestroy(map);
}

// The kind's bloat takes the zones' scattered models from level 1 on: a
// stand-in population records the box once, at (0, 300) with scale 1, on
// level 1 (x -10..10, y 300..310).
static std::wstring s_zoneModel;

static uint32_t RecordBox(ZnZones* zones, uint32_t level, int32_t, int32_t, ZnInstance*, uint32_t*) {
    if (!zones->recording || level != 1 || ZnPlacementCellSeen(zones, level, 0, 0))
        return 0;
    zones->recording->list->Add({s_zoneModel.c_str(), {0, 300, 0}, {1, 0, 0}, {0, 0, 1}, 10, 1});
    return 0;
}

TEST_F(StBuildTest, TheKindBloatBlocksWithTheZonesModels) {
    s_zoneModel = Model(L"box.mdl", {MdlBoxShape(4, kLo, kHi)});
    MapBloatState state = {};
    memcpy(state.params.rect, kRect, sizeof(kRect));
    state.zones = ZnCreate(kRect, 0);
    ASSERT_TRUE(state.zones);
    const ZnPopulateProc previous = ZnSetPopulate(RecordBox);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    Array<uint8_t> out;
    const uint32_t done = StKindBloat(kMapFormBloated, kMapContextClient, uint32_t(kStripped.size()),
                                      reinterpret_cast<const uint8_t*>(kStripped.data()), nullptr, &state,
                                      &progress, &out);
    ZnSetPopulate(previous);
    ZnDestroy(state.zones);
    ASSERT_EQ(1u, done);
    context = StImport(kGuid, kRect, out.Count(), out.Data());
    ASSERT_TRUE(context);
    // The zone's forward is taken as (0, 1, 0) whatever the placement says.
    float fraction;
    EXPECT_TRUE(Hit(-100, 305, 100, 305, &fraction));
    EXPECT_NEAR(0.45f, fraction, 1e-5);
    EXPECT_FALSE(Hit(-100, 295, 100, 295, &fraction));
}
