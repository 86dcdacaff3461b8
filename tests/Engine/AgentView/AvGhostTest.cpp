#include "AvGhost.h"
#include "AvMarker.h"
#include "AvModelSupport.h"
#include "AvTestSupport.h"
#include "LogWatch.h"
#include "Map.h"
#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr uint32_t kLinkKey = 0x5D820664;

// A model file of one sequence (id 7, 1 s) whose own link key is key and
// which has link locations with the keys given.
MdlModelData GhostData(uint32_t key, std::initializer_list<uint32_t> locations = {}) {
    MdlModelData d;
    d.flags = kMdlDataTracks | (locations.size() ? uint32_t(kMdlDataLinks) : 0u);
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 7, 0, 100000}, {0, 9, 0, 300000}};
    d.linkKey = key;
    for (uint32_t k : locations) {
        std::vector<uint8_t> link(24, 0);
        memcpy(link.data(), &k, 4);
        d.links.push_back(link);
    }
    return d;
}

// Ghost files by id are the test's disk files; a file id in pending is
// still on its way.
std::set<std::wstring> s_pending;
std::wstring s_folderFile[2];
std::vector<uint32_t> s_named;  // the file ids named, in order

class AvGhostTest : public AvTest {
protected:
    AvModelFiles files;
    std::vector<HGhost> ghosts;
    std::vector<HModel> models;

    static void Name(uint32_t file, wchar_t out[260]) {
        s_named.push_back(file);
        const std::wstring s = s_folderFile[file & 1];
        wcsncpy(out, s.c_str(), 259);
        out[259] = 0;
    }
    static uint32_t Preloaded(const wchar_t* name) { return s_pending.count(name) ? 0 : 1; }
    static inline const AvModelFileHooks kHooks = {Name, Preloaded, nullptr};

    void SetUp() override {
        AvTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvGhost"));
        s_pending.clear();
        s_folderFile[0] = files.Write(L"ghost0.mdl", GhostData(kLinkKey));
        s_folderFile[1] = files.Write(L"ghost1.mdl", GhostData(0));
        AvSetModelFileHooks(&kHooks);
    }
    void TearDown() override {
        for (HGhost g : ghosts)
            HandleClose(g);
        for (HModel m : models)
            HandleClose(m);
        AvGhostShutdown();
        EXPECT_EQ(0u, AvGhostLiveCount());
        AvManagerShutdown();
        AvSetModelFileHooks(nullptr);
        s_pending.clear();
        files.End();
        AvTest::TearDown();
    }
    HGhost Keep(HGhost g) {
        if (g)
            ghosts.push_back(g);
        return g;
    }
    HModel Model(const wchar_t* file, const MdlModelData& data) {
        HModel m = files.Create(file, data);
        models.push_back(m);
        return m;
    }
    // A view of the agent at (x, y, z) drawn with a model of a link
    // location of the key standing at at.
    AvTestView* Drawn(AgentId id, Vec3 position, Vec3 at, uint32_t key) {
        AvTestView* v = View(id, position.x, position.y);
        HModel m = Model((L"body" + std::to_wstring(id) + L".mdl").c_str(), GhostData(0, {key}));
        AvViewSetModel(v, m);
        AvViewSetFlags(v, kAvFlagModelDrawn, true);
        // After the view placed its model: the link location stands where
        // the model does until its first pose.
        v->position = position;
        v->bounds[1] = {30, 80};
        ModelSetPosition(m, at, {0, 1, 0});
        return v;
    }
};

// The frame's list holds a reference to each model it names.
struct FrameList : Array<HHandle> {
    FrameList() : Array<HHandle>(8) {}
    ~FrameList() { Close(); }
    void Close() {
        for (HHandle h : *this)
            HandleClose(h);
        Clear();
    }
};

void ExpectAt(Vec3 expected, Vec3 got) {
    EXPECT_NEAR(expected.x, got.x, 1e-3f);
    EXPECT_NEAR(expected.y, got.y, 1e-3f);
    EXPECT_NEAR(expected.z, got.z, 1e-3f);
}

}  // namespace

TEST_F(AvGhostTest, CreationFromAFileWaitsForItsReadAhead) {
    static const struct {
        const char* name;
        bool pending;
        uint32_t flags;
        bool made;
    } kCases[] = {
        {"read ahead", false, 0, true},
        {"still on its way", true, 0, false},
        {"on its way, made regardless", true, kAvGhostNoPreload, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_pending.clear();
        if (c.pending)
            s_pending.insert(s_folderFile[0]);
        HGhost g = Keep(AvGhostCreateFromFile(s_folderFile[0].c_str(), 7, 1.0f, {1, 2, 3}, c.flags));
        EXPECT_EQ(c.made, g != nullptr);
        if (g) {
            ExpectAt({1, 2, 3}, AvGhostGetPosition(g));
            EXPECT_EQ(0, ModelFromHandle(AvGhostGetModel(g))->mainSlot.sequence);
        }
    }
}

TEST_F(AvGhostTest, ADurationEndsTheGhostOnTheViewClock) {
    static const struct {
        const char* name;
        float duration;
        float endAfter;  // < 0: never asked; +infinity: AvGhostEnd
        float liveUntil;  // the ghost is live just before this clock time, ended at it
    } kCases[] = {
        {"two seconds, no emitters: ends in the frame its time is up", 2.0f, -1, 2.0f},
        {"the sequence's own length", 0.0f, -1, 3.0f},
        {"until ended: ended at once", INFINITY, INFINITY, 0.0f},
        {"until ended: ended after a second", INFINITY, 1.0f, 1.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvClockReset();
        // Sequence 9 lasts 3 s.
        HGhost g = Keep(AvGhostCreateFromFile(s_folderFile[0].c_str(), 9, c.duration, {0, 0, 0}, 0));
        ASSERT_TRUE(g);
        if (c.endAfter == INFINITY)
            AvGhostEnd(g);
        else if (c.endAfter >= 0)
            AvGhostEndAfter(g, c.endAfter);
        if (c.liveUntil > 0) {
            AvClockAdvance(c.liveUntil - 0.01f);
            EXPECT_TRUE(AvGhostIsLive(g));
            AvClockAdvance(0.01f);
        }
        EXPECT_FALSE(AvGhostIsLive(g));
        EXPECT_EQ(nullptr, AvGhostGetModel(g));
    }
    // One that nobody ends plays on, however long.
    HGhost forever = Keep(AvGhostCreateFromFile(s_folderFile[0].c_str(), 9, INFINITY, {0, 0, 0}, 0));
    AvClockAdvance(10000);
    EXPECT_TRUE(AvGhostIsLive(forever));
    FrameList list;
    EXPECT_TRUE(AvGhostUpdateAll(&list, 0.02f));
    EXPECT_EQ(1u, AvGhostLiveCount());
}

TEST_F(AvGhostTest, AnEndedGhostDrawsNoMoreAndItsRecordIsReleasedAFrameLater) {
    HGhost g = Keep(AvGhostCreateFromFile(s_folderFile[0].c_str(), 7, INFINITY, {0, 0, 0}, 0));
    HModel model = HandleDuplicate(AvGhostGetModel(g));
    models.push_back(model);
    FrameList list;
    EXPECT_TRUE(AvGhostUpdateAll(&list, 0.02f));
    AvGhostEnd(g);
    AvGhostEnd(g);  // twice is once
    list.Close();
    EXPECT_FALSE(AvGhostUpdateAll(&list, 0.02f));
    EXPECT_EQ(0u, AvGhostLiveCount());
    EXPECT_FALSE(AvGhostIsLive(g));  // the caller's handle still reads it
}

TEST_F(AvGhostTest, AFollowingGhostTakesItsPlaceFromItsOwnerAndTarget) {
    constexpr Vec3 kOwner{100, 0, -10}, kOwnerLink{500, 600, 700};
    constexpr Vec3 kTarget{300, 0, -20}, kTargetLink{800, 900, 1000};
    static const struct {
        const char* name;
        uint32_t ghostFile;  // 0: its link key is the bodies', 1: none
        bool targetDrawn, ownerDrawn;
        uint32_t flags;
        bool beam;
        Vec3 position;
    } kCases[] = {
        {"both drawn: a beam between the link points", 0, true, true, 0, true, kOwner},
        {"target not drawn: the owner's link point", 0, false, true, 0, false, kOwnerLink},
        {"neither link: the owner's centre", 1, false, true, kAvGhostHalfHeight, false, {100, 0, -50}},
        {"owner not drawn: its centre", 0, true, false, 0, false, kOwner},
        {"on the surface", 1, false, true, kAvGhostSurface, false, {100, 0, 41.5f}},
    };
    AvGetGameState().waterLevel = [] { return 42.0f; };
    AvTestView* owner = Drawn(5, kOwner, kOwnerLink, kLinkKey);
    AvTestView* target = Drawn(6, kTarget, kTargetLink, kLinkKey);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AvViewSetFlags(owner, kAvFlagModelDrawn, c.ownerDrawn);
        AvViewSetFlags(target, kAvFlagModelDrawn, c.targetDrawn);
        HGhost g = Keep(AvGhostCreateFromFile(s_folderFile[c.ghostFile].c_str(), 7, INFINITY, {0, 0, 0}, c.flags));
        AvGhostFollow(g, 5);
        AvGhostBeam(g, 6);
        FrameList list;
        EXPECT_TRUE(AvGhostUpdateAll(&list, 0.02f));
        ExpectAt(c.position, AvGhostGetPosition(g));
        const ModelInstance* m = ModelFromHandle(AvGhostGetModel(g));
        if (c.beam) {
            ExpectAt(kOwnerLink, {m->params[1][0], m->params[1][1], m->params[1][2]});
            ExpectAt(kTargetLink, {m->params[2][0], m->params[2][1], m->params[2][2]});
        } else {
            EXPECT_EQ(0.0f, m->params[1][0]);
            EXPECT_EQ(0.0f, m->params[2][0]);
        }
        AvGhostEnd(g);
    }
}

TEST_F(AvGhostTest, AGhostWhoseOwnerHasNoViewWaitsButItsClockRunsOn) {
    AvTestView* owner = Drawn(5, {100, 0, 0}, {100, 0, 0}, kLinkKey);
    owner->facing = {0, 1};
    HGhost g = Keep(AvGhostCreateFromFile(s_folderFile[1].c_str(), 9, 1.0f, {0, 0, 0}, 0));
    AvGhostFollow(g, 5);
    FrameList list;
    ASSERT_TRUE(AvGhostUpdateAll(&list, 0.25f));
    const Vec3 placed = AvGhostGetPosition(g);
    EXPECT_EQ(1.0f, AvGhostGetFacing(g).y) << "it faces as its owner";
    const ModelInstance* m = ModelFromHandle(AvGhostGetModel(g));
    const int32_t time = m->mainSlot.time;

    AvManagerRemoveView(owner);
    list.Close();
    EXPECT_FALSE(AvGhostUpdateAll(&list, 0.25f)) << "not drawn";
    EXPECT_EQ(time, m->mainSlot.time) << "not advanced";
    ExpectAt(placed, AvGhostGetPosition(g));
    AvClockAdvance(1.0f);
    EXPECT_FALSE(AvGhostIsLive(g)) << "its duration ran out all the same";
}

TEST_F(AvGhostTest, TheAgentGhostTableKeepsSurfaceGhostsUntilTheyEnd) {
    View(5, 0, 0);
    HGhost plain = Keep(AvGhostCreateFromFile(s_folderFile[1].c_str(), 7, INFINITY, {0, 0, 0}, 0));
    AvGhostFollow(plain, 5);
    EXPECT_EQ(nullptr, AvGhostOfAgent(5)) << "only surface ghosts are registered";
    HGhost ripple = Keep(AvGhostCreateFromFile(s_folderFile[1].c_str(), 7, INFINITY, {0, 0, 0}, kAvGhostSurface));
    AvGhostFollow(ripple, 5);
    HGhost found = AvGhostOfAgent(5);
    ASSERT_TRUE(found);
    AvGhostPlaySequence(found, 9);
    EXPECT_EQ(1, ModelFromHandle(AvGhostGetModel(ripple))->mainSlot.sequence);
    HandleClose(found);
    AvGhostEndAfter(ripple, 0.5f);
    EXPECT_EQ(nullptr, AvGhostOfAgent(5)) << "leaving starts at once";
    EXPECT_TRUE(AvGhostIsLive(ripple));
    AvClockAdvance(0.5f);
    EXPECT_FALSE(AvGhostIsLive(ripple));
}

// Once the ghosts plug in, the move marker and the flags are ghosts of their
// own: the marker hears with its own handle that its time is over, a flag
// whose file is not read ahead yet is refused, and the ghosts' shutdown
// takes the handles the markers still hold.
TEST_F(AvGhostTest, GroundMarkersAreGhosts) {
    const AvMarkerGhostOps saved = AvMarkerGetGhostOps();
    AvMarkerGetGhostOps() = {};
    AvGhostPlugIn();
    AvClockReset();
    // File 9097 is ghost1.mdl here: its first sequence lasts a second.
    ASSERT_TRUE(AvPlaceMoveMarker({10, 20, 0, 0}));
    HHandle marker = AvGetMoveMarker();
    ASSERT_TRUE(marker);
    float ground = 0;
    float normal[3];
    ASSERT_TRUE(MapIsLoaded() && MapQueryAltitude({10, 20, 0, nullptr}, &ground, 0, normal));
    ExpectAt({10, 20, ground}, AvGhostGetPosition(marker));  // on the ground
    ASSERT_TRUE(AvPlaceMoveMarker({30, 40, 0, 0}));
    EXPECT_EQ(1u, AvGhostLiveCount()) << "the last marker is ended";
    AvClockAdvance(0.99f);
    EXPECT_TRUE(AvGetMoveMarker());
    AvClockAdvance(0.01f);
    EXPECT_EQ(nullptr, AvGetMoveMarker()) << "its time is over";
    EXPECT_EQ(0u, AvGhostLiveCount());

    s_pending.insert(s_folderFile[0]);  // flag 0's file, 254690
    {
        LogWatch log;
        EXPECT_FALSE(AvFlagPlace(0, {1, 2, 0, 0}));
        EXPECT_EQ(1, log.Count(L"AvFlagPlace(): flag 0 not planted"));
    }
    EXPECT_EQ(nullptr, AvFlagGet(0));
    s_pending.clear();
    ASSERT_TRUE(AvFlagPlace(0, {1, 2, 0, 0}));
    ASSERT_TRUE(AvFlagPlace(1, {3, 4, 0, 0}));
    AvClockAdvance(100);
    EXPECT_EQ(2u, AvGhostLiveCount()) << "flags stand until removed";
    AvFlagRemove(0);
    EXPECT_EQ(nullptr, AvFlagGet(0));
    EXPECT_EQ(1u, AvGhostLiveCount());
    // Flag 1 still stands: the ghosts' shutdown ends it and closes its handle.
    AvGhostShutdown();
    AvFlagShutdown();
    EXPECT_EQ(0u, AvGhostLiveCount());
    AvMarkerGetGhostOps() = saved;
}

// The flags' files asked for ahead (each file once, flags 4 to 7 share
// flag 1's): a flag placed once they are in stands at its first placement.
// Without the ghosts nothing is asked.
TEST_F(AvGhostTest, FlagFilesAskedForAhead) {
    const AvMarkerGhostOps saved = AvMarkerGetGhostOps();
    AvMarkerGetGhostOps() = {};
    s_named.clear();
    AvFlagReadAhead();
    EXPECT_TRUE(s_named.empty());
    AvGhostPlugIn();
    AvFlagReadAhead();
    EXPECT_EQ((std::vector<uint32_t>{254690, 254695, 254696, 254697}), s_named);
    ASSERT_TRUE(AvFlagPlace(2, {5, 6, 0, 0}));
    AvFlagRemove(2);
    AvGhostShutdown();
    AvFlagShutdown();
    AvMarkerGetGhostOps() = saved;
}
