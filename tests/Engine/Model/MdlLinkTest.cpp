/*
 * Exercises linking one model instance under a key-named location of another, and the queries on
 * those locations. Each test writes small model files, creates handles, links or unlinks, and
 * checks several things: the parent's child count, the per-location child arrays, the child's flag
 * bits and the live-model count. Most tests close the child's handle before the parent's so that
 * the live count ends where it began. A MdlTestLog created before a call is queried afterwards for
 * the lines that call logged.
 */
#include "MdlFrameSupport.h"
#include "LiveObjectCheck.h"
#include <gtest/gtest-spi.h>

namespace {

// Bit of the child's flags that these tests read as its linked mark. A successful link sets it,
// unlinking clears it, and a refused link leaves it clear.
constexpr uint32_t kLinked = 0x800000;

class MdlLink : public MdlFrameTest {
protected:
    MdlLink() : MdlFrameTest(L"MdlLink") {}
};

// The parent has two locations, keyed 0x11 and 0x22. A child may sit at only one location, so a
// second link of the same child is refused.
TEST_F(MdlLink, LinkingTwiceLogsAndKeepsTheCount) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11), MdlFrameLinkRow(0x22)}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    ModelInstance* parent = ModelFromHandle(p);
    // Locations are indexed in the order the rows were written, so key 0x22 is location 1.
    ModelLinkModel(p, 0x22, c, 0);
    EXPECT_EQ(1, parent->childCount);
    ASSERT_TRUE(parent->linkLocations[1].children);
    EXPECT_EQ(1u, parent->linkLocations[1].children->Count());
    {
        MdlTestLog log;
        // The same child, already linked at 0x22, is offered at 0x11. The call logs one line and
        // leaves the first link as it was.
        ModelLinkModel(p, 0x11, c, 0);
        EXPECT_EQ(1, log.Count(L"ModelLink(): Trying to link model that is already linked", 2));
    }
    EXPECT_EQ(1, parent->childCount);
    // The refused link did not even allocate a child array at location 0.
    EXPECT_FALSE(parent->linkLocations[0].children);
    // Closing the child's handle first leaves it held by the link, and closing the parent then
    // releases both, so the count reaches zero.
    HandleClose(c);
    HandleClose(p);
    EXPECT_EQ(0u, ModelLiveCount());
}

// The leak check that every model fixture runs at its end: a parent and
// child lost with the link between them fail the test, and are closed
// owner first (the parent's own handle on the child is newer than the
// parent's), so that the next test starts from the count this one did.
TEST_F(MdlLink, TheLeakCheckReportsLostModelsAndClosesThemOwnerFirst) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    // The count is taken before the check starts, so the assertions below hold whatever earlier
    // tests left alive.
    const uint32_t before = ModelLiveCount();
    LiveObjectCheck check;
    check.Start({LiveModels()});
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    ModelLinkModel(p, 0x11, c, 0);
    ASSERT_EQ(1, ModelFromHandle(p)->childCount);
    ASSERT_EQ(before + 2, ModelLiveCount());
    // Neither handle is closed here. Finish must report both models in one nonfatal failure and
    // close them, restoring the count taken above.
    EXPECT_NONFATAL_FAILURE(check.Finish(), "the test leaked 2 models");
    EXPECT_EQ(before, ModelLiveCount());
    // Finished once: a second call has nothing to say.
    check.Finish();

    // Nothing lost, nothing said.
    check.Start({LiveModels()});
    HModel kept = Create(L"c.mdl");
    HandleClose(kept);
    check.Finish();
}

// Key 0x11 appears on two rows, at locations 1 and 2. Only the first of them, location 1, receives
// the child.
TEST_F(MdlLink, TheFirstLocationOfAKeyTakesTheChild) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x33), MdlFrameLinkRow(0x11), MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    ModelLinkModel(p, 0x11, c, 0);
    ModelInstance* parent = ModelFromHandle(p);
    ASSERT_TRUE(parent->linkLocations[1].children);
    // The array holds a handle to the very instance linked, as both handles resolve to the same
    // ModelInstance.
    EXPECT_EQ(ModelFromHandle(c), ModelFromHandle((*parent->linkLocations[1].children)[0]));
    EXPECT_FALSE(parent->linkLocations[0].children);
    EXPECT_FALSE(parent->linkLocations[2].children);
    HandleClose(c);
    HandleClose(p);
}

// Linking at a key the parent lacks logs one line and links nothing.
TEST_F(MdlLink, AMissingKeyIsLoggedThroughTheThrottle) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    // The expected line names both models by the paths Path gives for them.
    const std::wstring line = L"Model " + Path(L"p.mdl") + L" missing link location 0x44 for model " + Path(L"c.mdl");
    MdlTestLog log;
    ModelLinkModel(p, 0x44, c, 0);
    ModelLinkModel(p, 0x44, c, 0);  // the same line again within the throttle's window
    EXPECT_EQ(1, log.Count(line.c_str()));
    EXPECT_EQ(0, ModelFromHandle(p)->childCount);
    // The child was never marked linked.
    EXPECT_EQ(0u, ModelFromHandle(c)->flags & kLinked);
    HandleClose(c);
    HandleClose(p);
}

// Each case pairs a link-flags value with the child bits it must produce, read under kMask. For
// example, 0x00 gives 0x2000 | 0x4000, 0x02 leaves only 0x4000, and 0x10 leaves only 0x2000. The
// other single flags each add one more bit to the 0x2000 | 0x4000 pair.
TEST_F(MdlLink, LinkFlagsSetTheChildBits) {
    static const struct {
        uint32_t flags, bits;
    } kCases[] = {
        {0x00, 0x2000 | 0x4000},           {0x01, 0x80000 | 0x2000 | 0x4000}, {0x02, 0x4000},
        {0x04, 0x200000 | 0x2000 | 0x4000}, {0x08, 0x8000 | 0x2000 | 0x4000},  {0x10, 0x2000},
    };
    // Union of every bit the cases expect; child bits outside it are not checked.
    constexpr uint32_t kMask = 0x80000 | 0x2000 | 0x4000 | 0x200000 | 0x8000;
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.flags);
        // A fresh pair per case, so bits left by one case cannot carry into the next.
        HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
        ModelLinkModel(p, 0x11, c, k.flags);
        const uint32_t state = ModelFromHandle(c)->flags;
        EXPECT_EQ(kLinked, state & kLinked);
        EXPECT_EQ(k.bits, state & kMask);
        ModelUnlinkModel(p, 0x11, c);
        // Unlinking clears the linked mark and four of the child bits; 0x200000 is not among those
        // checked after unlinking.
        EXPECT_EQ(0u, ModelFromHandle(c)->flags & (kLinked | 0x80000 | 0x8000 | 0x4000 | 0x2000));
        EXPECT_EQ(0, ModelFromHandle(p)->childCount);
        HandleClose(c);
        HandleClose(p);
    }
}

// The parent plays sequence id 2 at alpha 0x80 before the link, and the child, linked with flag
// 0x01, is checked against that state.
TEST_F(MdlLink, AChildFollowsTheParentsSequenceAndOpacity) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    ModelPlaySequenceId(p, 2, 0);
    ModelSetAlpha(p, 0x80);
    ModelLinkModel(p, 0x11, c, 0x01);
    const ModelInstance* child = ModelFromHandle(c);
    EXPECT_EQ(1, child->mainSlot.sequence);
    // Only the low four bits of the child's play flags are compared: they must be exactly the cut
    // and clamp bits.
    EXPECT_EQ(kModelPlayCut | kModelPlayClamp, child->mainSlot.flags & 0x0F);
    EXPECT_EQ(0x80u, child->targetAlpha);
    HandleClose(c);
    HandleClose(p);
}

// A closed child handle leaves the link as the child's only holder, so unlinking it destroys the
// child.
TEST_F(MdlLink, UnlinkingTheLastReferenceDestroysTheChild) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    ModelLinkModel(p, 0x11, c, 0);
    HandleClose(c);  // only the link holds the child now
    EXPECT_EQ(2u, ModelLiveCount());
    // The child's handle is read back from the parent's location 0, since the test's own handle is
    // closed.
    HModel held = (*ModelFromHandle(p)->linkLocations[0].children)[0];
    ModelUnlinkModel(p, 0x22, held);  // not at that key: nothing happens
    EXPECT_EQ(1, ModelFromHandle(p)->childCount);
    EXPECT_EQ(2u, ModelLiveCount());
    ModelUnlinkModel(p, 0x11, held);
    EXPECT_EQ(0, ModelFromHandle(p)->childCount);
    EXPECT_EQ(1u, ModelLiveCount());
    // The array stays allocated but empty once its last child leaves. A location that was never
    // linked has no array at all.
    EXPECT_EQ(0u, ModelFromHandle(p)->linkLocations[0].children->Count());
    HandleClose(p);
}

// none.mdl is never written, so its model never loads. An until-done link (flag 0x01) of it is
// refused with one log line.
TEST_F(MdlLink, AnUntilDoneLinkOfAnUnbuiltChildIsRefused) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    HModel p = Create(L"p.mdl"), c = Create(L"none.mdl");
    ASSERT_EQ(0u, ModelIsLoaded(c));
    MdlTestLog log;
    ModelLinkModel(p, 0x11, c, 0x01);
    const std::wstring line = L"Model " + Path(L"none.mdl") + L": invalid model file cannot be linked";
    EXPECT_EQ(1, log.Count(line.c_str(), 2));
    EXPECT_EQ(0, ModelFromHandle(p)->childCount);
    EXPECT_EQ(0u, ModelFromHandle(c)->flags & (kLinked | 0x80000));
    // The refused link allocated no child array.
    EXPECT_FALSE(ModelFromHandle(p)->linkLocations[0].children);
    HandleClose(c);
    HandleClose(p);
}

// Until a pose exists, every location of a key reports the instance's own position with direction
// (0, 1, 0), ignoring the row's offset (1, 2, 3).
TEST_F(MdlLink, LocationsBeforeTheFirstPoseAreTheInstancesPlace) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11, {1, 2, 3}), MdlFrameLinkRow(0x22), MdlFrameLinkRow(0x11)}));
    HModel p = Create(L"p.mdl", Vec3{5, 6, 7});
    Array<Vec3> positions, directions;
    // Two rows carry key 0x11, so two entries come back; the 0x22 row is skipped.
    ModelGetLinkLocations(p, 0x11, &positions, &directions);
    ASSERT_EQ(2u, positions.Count());
    ASSERT_EQ(2u, directions.Count());
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(5.0f, positions[k].x);
        EXPECT_EQ(6.0f, positions[k].y);
        EXPECT_EQ(7.0f, positions[k].z);
        EXPECT_EQ(0.0f, directions[k].x);
        EXPECT_EQ(1.0f, directions[k].y);
        EXPECT_EQ(0.0f, directions[k].z);
    }
    HandleClose(p);
}

TEST_F(MdlLink, ThePosePlacesLocationsAndChildren) {
    // The parent at (10, 0, 0) with its default axes (an identity turn);
    // the location at (1, 2, 3) on the only bone.
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11, {1, 2, 3})}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl", Vec3{10, 0, 0}), c = Create(L"c.mdl");
    ModelLinkModel(p, 0x11, c, 0x08);
    Array<HGrModel> list;
    // A single update with zero elapsed time poses the parent. It places the location at parent
    // plus offset, (10 + 1, 0 + 2, 0 + 3), and moves the linked child there.
    ModelUpdateAnimation(p, &list, 0.0f, 0);
    EXPECT_EQ(1u, ModelIsPosed(p));
    Array<Vec3> positions, directions;
    ModelGetLinkLocations(p, 0x11, &positions, &directions);
    ASSERT_EQ(1u, positions.Count());
    EXPECT_NEAR(11.0f, positions[0].x, 1e-5);
    EXPECT_NEAR(2.0f, positions[0].y, 1e-5);
    EXPECT_NEAR(3.0f, positions[0].z, 1e-5);
    EXPECT_NEAR(1.0f, directions[0].y, 1e-5);
    const ModelInstance* child = ModelFromHandle(c);
    EXPECT_NEAR(11.0f, child->position[0], 1e-5);
    EXPECT_NEAR(2.0f, child->position[1], 1e-5);
    EXPECT_NEAR(3.0f, child->position[2], 1e-5);
    // With link flag 0x08, the child's up vector ends pointing down the z axis.
    EXPECT_NEAR(-1.0f, child->up[2], 1e-5);
    // Both graphics models are drawn.
    ASSERT_EQ(2u, list.Count());
    // The parent's graphics model is listed first, then its child's.
    EXPECT_EQ(ModelFromHandle(p)->grModel, list[0]);
    EXPECT_EQ(child->grModel, list[1]);
    HandleClose(c);
    HandleClose(p);
}

// A marker is reported only in mode 2 and only when the model has exactly one marker location. In
// that case the position is the instance's and the value is the first figure of the kind-2 bounds
// record, 9.5.
TEST_F(MdlLink, TheMarkerNeedsModeTwoAndExactlyOneLocation) {
    MdlModelData one = MdlFrameData({MdlFrameLinkRow(kModelMarkerKey)});
    one.bounds = {{0, 36, 72, 0}, {1, 36, 72, 0}, {2, 9.5f, 1, 1}};
    Write(L"one.mdl", one);
    Write(L"two.mdl", MdlFrameData({MdlFrameLinkRow(kModelMarkerKey), MdlFrameLinkRow(kModelMarkerKey)}));
    HModel a = Create(L"one.mdl", Vec3{1, 2, 3}), b = Create(L"two.mdl");
    Vec3 at = {0, 0, 0};
    float value = 0;
    EXPECT_EQ(0u, ModelGetMarkerLocation(a, 1, &at, &value));
    EXPECT_EQ(1u, ModelGetMarkerLocation(a, 2, &at, &value));
    EXPECT_EQ(2.0f, at.y);
    EXPECT_EQ(9.5f, value);
    // Two marker locations: refused even in mode 2.
    EXPECT_EQ(0u, ModelGetMarkerLocation(b, 2, &at, &value));
    HandleClose(a);
    HandleClose(b);
}

// An until-done child whose handle is closed lives only through the link. Once its sequence ends,
// it is removed from the parent and destroyed.
TEST_F(MdlLink, AnUntilDoneChildGoesWhenItsSequenceEnds) {
    Write(L"p.mdl", MdlFrameData({MdlFrameLinkRow(0x11)}));
    Write(L"c.mdl", MdlFrameData());
    HModel p = Create(L"p.mdl"), c = Create(L"c.mdl");
    ModelLinkModel(p, 0x11, c, 0x01);
    HandleClose(c);
    EXPECT_EQ(2u, ModelLiveCount());
    Array<HGrModel> list;
    ModelUpdateAnimation(p, &list, 0.5f, 0);
    // After one half-second update, the child is still linked.
    EXPECT_EQ(1, ModelFromHandle(p)->childCount);
    // Each further update runs with the parent's dirty flag set. The loop stops once the child
    // count is zero, after at most four more frames of 0.5 s.
    for (int frame = 0; frame < 4 && ModelFromHandle(p)->childCount; ++frame) {
        list.Clear();
        ModelFromHandle(p)->flags |= kMdlDirty;
        ModelUpdateAnimation(p, &list, 0.5f, 0);
    }
    EXPECT_EQ(0, ModelFromHandle(p)->childCount);
    EXPECT_EQ(1u, ModelLiveCount());
    HandleClose(p);
}

// The link key reported for an instance is the one stored in its model data chunk.
TEST_F(MdlLink, TheLinkKeyIsTheModelDatas) {
    MdlModelData d = MdlFrameData();
    d.linkKey = 0x1234;
    Write(L"c.mdl", d);
    HModel c = Create(L"c.mdl");
    EXPECT_EQ(0x1234u, ModelGetLinkKey(c));
    HandleClose(c);
}

}  // namespace
