/*
 * Exercises the mannequin table. Slots 0 to 63 take place, build and release calls, and higher
 * indices are refused with one log line each. A place is stored, then applied by the next build
 * together with the pose and scale. Rebuilding replaces the composite, the store op builds from a
 * message, and gathering cuts off by distance. Each test loads a race 0, sex 0 body for profession
 * 1 plus a skeleton model.
 */
#include "../Composite/CpsTestSupport.h"
#include "AvMannequin.h"
#include "CharData.h"
#include "LogWatch.h"
#include <map>
#include <string>

namespace {

// Sequence id carried by the skeleton's second sequence; the pose test expects the built mannequin
// to play index 1, the entry holding it.
constexpr uint32_t kPose = 0x8985FC38;

uint32_t Appearance(uint32_t profession) {
    return CharDataAppearanceSet(kCpsAppearProfession, profession) | CharDataAppearanceSet(kCpsAppearRace, 0) |
           CharDataAppearanceSet(kCpsAppearSex, 0);
}

// Gives each kind and profession its own id while kind stays below 0x10 and profession below
// 0x100; Geometry(1, 1) is 0x10000 + 0x1000 + 0x10 = 0x11010, the id SetUp puts the skeleton
// under.
constexpr uint32_t Geometry(uint32_t kind, uint32_t profession) { return 0x10000 + kind * 0x1000 + profession * 0x10; }

// A body of race 0 and sex 0 for the profession: one entry of every part.
void AddBody(CpsDataFile* f, uint32_t profession) {
    // SetUp writes a model only under kind 1's id.
    for (uint32_t kind : {1u, 3u, 4u, 5u, 6u, 9u, 10u, 11u, 12u, 13u})
        f->List(0, profession, kind,
                {uint16_t(f->Add(CpsTestHeader(kind, profession), {{0, Geometry(kind, profession)}}))});
}

// The skeleton: made of parts, with a first sequence and the pose.
std::string Skeleton() {
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(MdlTriangleGeoset()));
    w.geosetCount = 1;
    MdlModelData d;
    d.flags = kMdlDataTracks | 0x1;
    d.tracks = {MdlBoneTrack()};
    // Index 0 plays sequence 1, index 1 carries kPose.
    d.sequences = {{0, 1, 0, 100000}, {0, kPose, 0, 100000}};
    d.bounds = {{0, 36.0f, 72.0f, 0.0f}};
    MdlBytes bytes = MdlRiffContainer(
        {{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

// Zeroed lists of five words, passed for all three item arguments of a build.
const uint32_t kNoItems[5] = {};

class AvMannequinTest : public CpsTest {
protected:
    AvMannequinTest() : CpsTest(L"AvMannequin") {}
    void SetUp() override {
        CpsTest::SetUp();
        CpsDataFile f;
        AddBody(&f, 1);
        LoadData(f);
        PutModel(Geometry(1, 1), Skeleton());
    }
    void TearDown() override {
        // Mannequins go first so their composites and models are released before the base fixture
        // tears down.
        AvMannequinShutdown();
        CpsTest::TearDown();
    }
    static bool Build(uint32_t index) { return AvMannequinBuild(index, Appearance(1), 0, kNoItems, kNoItems, kNoItems); }
    static Vec3 ModelAt(uint32_t index) {
        const float* p = ModelFromHandle(AvMannequinModel(index))->position;
        return {p[0], p[1], p[2]};
    }
};

}  // namespace

TEST_F(AvMannequinTest, AnIndexPastTheTableIsRefusedByEveryOperation) {
    static const struct {
        uint32_t index;
        bool refused;
    } kCases[] = {{0, false}, {63, false}, {64, true}, {255, true}};
    static const char* const kOperations[] = {"AvMannequinPlace", "AvMannequinBuild", "AvMannequinRelease"};
    // Operations run in order for each index, so slots 0 and 63 are placed before they are
    // released; Exists stays true after the release because a place survives it.
    for (const auto& c : kCases) {
        for (uint32_t op = 0; op < 3; ++op) {
            SCOPED_TRACE(std::string(kOperations[op]) + " " + std::to_string(c.index));
            LogWatch log;
            bool done = false;
            switch (op) {
            case 0: done = AvMannequinPlace(c.index, {1, 2, 3}, 0, 1); break;
            case 1: done = Build(c.index); break;
            case 2: done = AvMannequinRelease(c.index); break;
            }
            EXPECT_EQ(!c.refused, done);
            const std::string line = std::string(kOperations[op]) + "(): mannequin " + std::to_string(c.index);
            // A refused call logs exactly one line naming the operation and index; an accepted
            // call logs none.
            EXPECT_EQ(c.refused ? 1 : 0, log.Count(std::wstring(line.begin(), line.end()).c_str()));
            EXPECT_EQ(!c.refused, AvMannequinExists(c.index));
        }
    }
    // The last slot holds a mannequin like any other.
    ASSERT_TRUE(Build(63));
    EXPECT_NE(nullptr, AvMannequinModel(63));
}

TEST_F(AvMannequinTest, ReleasingASlotNeverBuiltDoesNothing) {
    // Releasing an empty slot still answers true and leaves it absent.
    EXPECT_TRUE(AvMannequinRelease(7));
    EXPECT_FALSE(AvMannequinExists(7));
    ASSERT_TRUE(AvMannequinPlace(8, {5, 6, 7}, 1, 0));
    EXPECT_TRUE(AvMannequinRelease(8));
    ASSERT_TRUE(Build(8));
    const Vec3 at = ModelAt(8);
    EXPECT_EQ(5.0f, at.x) << "the place survives a release";
}

TEST_F(AvMannequinTest, PlacingStoresWhereAndTheNextBuildMovesPosesAndScales) {
    ASSERT_TRUE(Build(3));
    ASSERT_TRUE(AvMannequinPlace(3, {100, 200, 7}, 0, 1));
    Vec3 at = ModelAt(3);
    // The first build came before any place, so the model stands at the origin.
    EXPECT_EQ(0.0f, at.x) << "not moved until built again";
    ASSERT_TRUE(Build(3));
    at = ModelAt(3);
    EXPECT_EQ(100.0f, at.x);
    EXPECT_EQ(200.0f, at.y);
    EXPECT_EQ(7.0f, at.z);
    const ModelInstance* m = ModelFromHandle(AvMannequinModel(3));
    EXPECT_NEAR(1.0f, m->forward[1], 1e-6f);
    EXPECT_EQ(2.5f, ModelGetScale(AvMannequinModel(3)));
    EXPECT_EQ(1, m->mainSlot.sequence) << "the pose";
}

TEST_F(AvMannequinTest, BuildingTwiceReplacesTheComposite) {
    ASSERT_TRUE(Build(2));
    // The duplicate holds its own reference, keeping the first instance alive while the second is
    // built so the pointers can be compared; it is closed at the end.
    HModel first = HandleDuplicate(AvMannequinModel(2));
    ASSERT_TRUE(Build(2));
    // One live composite means the first was released.
    EXPECT_EQ(1u, CpsLiveCount());
    EXPECT_NE(ModelFromHandle(first), ModelFromHandle(AvMannequinModel(2)));
    HandleClose(first);
}

TEST_F(AvMannequinTest, TheMessagesItemCountIsClampedToItsFiveItems) {
    // Word 0 is the slot, word 1 the appearance and word 2 an item count of 9, with the rest zero;
    // the count is logged as sent, yet the build still succeeds.
    const uint32_t words[18] = {4, Appearance(1), 9};
    LogWatch log;
    EXPECT_TRUE(AvMannequinStoreOp("AvBuildMannequin", 18, words));
    EXPECT_EQ(1, log.Count(L"AvBuildMannequin(): 9 items"));
    EXPECT_NE(nullptr, AvMannequinModel(4));
    // Any other op name is left unhandled and answers false.
    EXPECT_FALSE(AvMannequinStoreOp("AvSomethingElse", 18, words));
}

TEST_F(AvMannequinTest, OnlyMannequinsNearerThan5000UnitsAreDrawnAndNoneAnimates) {
    static const struct {
        float distance;
        bool drawn;
    } kCases[] = {{0, true}, {4999, true}, {5000, false}, {7000, false}};
    ASSERT_TRUE(Build(1));
    CpsUpdate();
    const ModelInstance* m = ModelFromHandle(AvMannequinModel(1));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        Array<HHandle> list;
        // Despite the 0.5 passed here, the mannequin's sequence time stays 0 on every gather.
        AvMannequinGather({0, c.distance, 0}, &list, 0.5f);
        EXPECT_EQ(c.drawn, list.Count() > 0);
        EXPECT_EQ(0, m->mainSlot.time) << "an animation step of 0";
        // The list holds references of its own, closed on each pass.
        for (HHandle h : list)
            HandleClose(h);
    }
}
