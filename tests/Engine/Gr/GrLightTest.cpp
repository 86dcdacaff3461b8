/*
 * Tests how lights are chosen for a model and sent to a device: lights live in zones,
 * GrLightSelect picks them for given bounds, gives each a slot bit in a mask, and queues a 60-byte
 * light packet the first time a light takes a slot in the current batch. Each fixture test adds a
 * device on a recording back end, keeps every handle it makes and closes them in reverse order.
 * Sent flushes the queues and collects the light packets in order. Tags reads the marker byte that
 * Light writes into the red channel back out of them. Tests that need a process with no lights
 * yet, or that must end in a fatal error, run in child processes.
 */
#include "GrLight.h"
#include "GrLightLocal.h"
#include "GrPacket.h"
#include "GrTestSupport.h"
#include <cmath>
#include <limits>
#include <vector>

using namespace GrTest;

namespace {

// An infinite range start or end means the light reaches every model of its zone.
constexpr float kInf = std::numeric_limits<float>::infinity();
const uint8_t kWhite[3] = {255, 255, 255};

// Builds a cube of side 2*half around the point. The radius is half times the square root of
// three, the distance from the centre to a corner: half 1 gives about 1.732.
GrBounds BoundsAt(float x, float y, float z, float half) {
    GrBounds b;
    b.centre = {x, y, z};
    b.halfExtent = {half, half, half};
    b.radius = half * 1.7320508f;
    return b;
}

// Lights and zones made by one test, closed at its end; each test draws
// on a null-back-end device of its own and starts with free slots.
class GrLight : public testing::Test {
protected:
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = nullptr;
    uint32_t deviceId = 0;
    // Every handle from Keep, closed newest first, so a light closes before the zone it was made
    // in.
    std::vector<HHandle> handles;

    void SetUp() override {
        device = devices.Add();
        deviceId = GrDeviceGetId(device);
        GrLightReleaseSlots();
    }
    void TearDown() override {
        for (size_t i = handles.size(); i-- > 0;)
            HandleClose(handles[i]);
        // A zone made current by one test must not carry over into the next.
        GrLightZoneResetCurrent();
    }
    HGrLightZone Zone(uint32_t flags) { return Keep(GrLightZoneCreate(flags)); }
    // The tag goes into the red byte and can be read back only while intensity is 1: tag 7 gives a
    // red of 7/255, and Tags turns that back into 7.
    HGrLight Light(HGrLightZone zone, uint32_t type, uint8_t tag = 255, float intensity = 1) {
        const uint8_t colour[3] = {tag, 0, 0};
        return Keep(GrLightCreateInZone(zone, type, colour, intensity));
    }
    HHandle Keep(HHandle h) {
        handles.push_back(h);
        return h;
    }
    // The light packets sent since the last call, in order. The queues go
    // to the back end without ending the batch, which would free the slots.
    std::vector<GrPacketLightRecord> Sent() {
        GrDeviceFlushQueues(device);
        std::vector<GrPacketLightRecord> sent;
        for (const auto& p : backEnd.packets)
            if (p.Type() == kGrPacketLight) {
                // Every light record is exactly 60 bytes on the wire.
                EXPECT_EQ(60u, p.bytes.size());
                sent.push_back(p.As<GrPacketLightRecord>());
            }
        // Cleared so that the next call returns only the packets sent after this one.
        backEnd.Clear();
        return sent;
    }
    uint32_t Select(HGrLightZone zone, const GrBounds& bounds, uint32_t* mask, uint32_t* batch,
                    uint32_t allowPoint = 1) {
        // A null fixture zone passes no first zone, and the second zone is always null here, so
        // the current-zone fallback can only be tested by calling GrLightSelect directly.
        return GrLightSelect(deviceId, zone ? GrLightZoneFromHandle(zone) : nullptr, nullptr, &bounds, allowPoint,
                             mask, batch);
    }
};

// The first byte of a light's colour tells the packets apart.
std::vector<int> Tags(const std::vector<GrPacketLightRecord>& sent) {
    std::vector<int> tags;
    for (const auto& p : sent)
        tags.push_back(int(std::lround(p.color[0] * 255)));
    return tags;
}

}  // namespace

// A light made without a zone lands in the default zone, which is then selectable. Colour bytes
// are divided by 255 and multiplied by the intensity: 255 at 2.0 gives 2.0, and 128 gives
// 128/255*2 = 1.0039216.
TEST_F(GrLight, CreationColoursAndPacket) {
    const uint8_t colour[3] = {255, 128, 0};
    HGrLight light = Keep(GrLightCreate(kGrLightDirectional, colour, 2.0f));
    ASSERT_NE(nullptr, GrLightZoneGetDefault());
    HGrLightZone zone = GrLightZoneGetDefault();
    uint32_t mask = 0, batch = 0;
    ASSERT_EQ(1u, Select(zone, BoundsAt(0, 0, 0, 1), &mask, &batch));
    std::vector<GrPacketLightRecord> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    const GrPacketLightRecord& p = sent[0];
    // A single light fills one slot, and as the only light of the batch its bit is also the whole
    // batch mask.
    EXPECT_EQ(mask, 1u << p.slot);
    EXPECT_EQ(mask, batch);
    EXPECT_EQ(0u, p.lightType);
    EXPECT_FLOAT_EQ(2.0f, p.color[0]);
    EXPECT_FLOAT_EQ(1.0039216f, p.color[1]);
    EXPECT_EQ(0.0f, p.color[2]);
    for (float c : p.color2)
        EXPECT_EQ(0.0f, c);
    for (float v : p.vector)
        EXPECT_EQ(0.0f, v);
    EXPECT_EQ(kInf, p.rangeStart);
    EXPECT_EQ(kInf, p.rangeEnd);
    EXPECT_EQ(1u, GrLightFromHandle(light)->enabled);
    EXPECT_EQ(0u, GrLightGetAmbient());
}

// Runs in a child process with no lights made yet. Exit 2 means a zone already existed, and exit 3
// means the first light did not make the default zone current.
static void FirstLightMakesTheDefaultZoneCurrent() {
    if (GrLightZoneGetCurrent() || GrLightZoneGetDefault())
        exit(2);
    const uint8_t colour[3] = {1, 2, 3};
    GrLightCreate(kGrLightPoint, colour, 1);
    exit(GrLightZoneGetCurrent() == GrLightZoneFromHandle(GrLightZoneGetDefault()) ? 0 : 3);
}

// The default-zone step has no zone to look at before the first light.
static void NoDefaultZoneSkipsThatStep() {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    HGrLightZone zone = GrLightZoneCreate(0);
    const uint8_t colour[3] = {9, 9, 9};
    GrLightCreateInZone(zone, kGrLightDirectional, colour, 1);
    GrBounds bounds = BoundsAt(0, 0, 0, 1);
    uint32_t mask = 0, batch = 0;
    uint32_t ok = GrLightSelect(GrDeviceGetId(device), GrLightZoneFromHandle(zone), nullptr, &bounds, 1, &mask, &batch);
    exit(ok == 1 && mask && !GrLightZoneGetDefault() ? 0 : 4);
}

TEST(GrLightProcess, TheDefaultZone) {
    // EXPECT_EXIT runs each function in its own process, so the zone globals start empty whatever
    // earlier tests did.
    EXPECT_EXIT(FirstLightMakesTheDefaultZoneCurrent(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(NoDefaultZoneSkipsThatStep(), testing::ExitedWithCode(0), "");
}

// Directional lights are linked at the front of the zone's list and point lights at the back. So
// the newest directional comes first (d2, d1) and the points keep their creation order (p1, p2),
// and the packets follow that list order.
TEST_F(GrLight, DirectionalFirstPointLast) {
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    HGrLight p1 = Light(zone, kGrLightPoint, 1);
    HGrLight d1 = Light(zone, kGrLightDirectional, 2);
    HGrLight p2 = Light(zone, kGrLightPoint, 3);
    HGrLight d2 = Light(zone, kGrLightDirectional, 4);
    List* list = &GrLightZoneFromHandle(zone)->lights;
    std::vector<CIGrLight*> order;
    for (auto* l = ListFirstAs<CIGrLight>(list); l; l = ListNextAs<CIGrLight>(list, l))
        order.push_back(l);
    std::vector<CIGrLight*> expected = {GrLightFromHandle(d2), GrLightFromHandle(d1), GrLightFromHandle(p1),
                                        GrLightFromHandle(p2)};
    EXPECT_EQ(expected, order);
    uint32_t mask = 0, batch = 0;
    ASSERT_EQ(1u, Select(zone, BoundsAt(0, 0, 0, 1), &mask, &batch));
    EXPECT_EQ((std::vector<int>{4, 2, 1, 3}), Tags(Sent()));
    // Without point lights only the directional ones.
    GrLightReleaseSlots();
    batch = 0;
    ASSERT_EQ(1u, Select(zone, BoundsAt(0, 0, 0, 1), &mask, &batch, 0));
    EXPECT_EQ((std::vector<int>{4, 2}), Tags(Sent()));
    // A disabled light leaves the list; enabled again it returns.
    GrLightDisable(d1);
    EXPECT_FALSE(ListIsLinked(list, GrLightFromHandle(d1)));
    GrLightEnable(d1);
    // A directional light that is enabled again goes back to the list's front, not to where it
    // was.
    EXPECT_EQ(GrLightFromHandle(d1), ListFirstAs<CIGrLight>(list));
}

TEST_F(GrLight, ALightIsSentOncePerBatch) {
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    Light(zone, kGrLightDirectional, 7);
    uint32_t first = 0, second = 0, batch = 0;
    ASSERT_EQ(1u, Select(zone, BoundsAt(0, 0, 0, 1), &first, &batch));
    // A light already in a slot this batch keeps that slot for another model and queues no second
    // packet, so both masks match.
    ASSERT_EQ(1u, Select(zone, BoundsAt(50, 0, 0, 1), &second, &batch));
    EXPECT_EQ(first, second);
    std::vector<GrPacketLightRecord> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // The end of the batch frees every slot: sent again, into the same slot.
    GrDeviceFlush(device);
    backEnd.Clear();
    batch = 0;
    ASSERT_EQ(1u, Select(zone, BoundsAt(0, 0, 0, 1), &second, &batch));
    std::vector<GrPacketLightRecord> again = Sent();
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(sent[0].slot, again[0].slot);
}

// Zone B's light takes the free slot 0 and A's light takes another slot. Changing A's colour frees
// A's slot and puts it first in the search. C's light, in a new batch, takes that slot. A, chosen
// again, must take a slot not yet used in this batch.
TEST_F(GrLight, AChangedLightsSlotIsReusedFirst) {
    HGrLightZone zoneB = Zone(kGrLightZoneExclusive);
    HGrLightZone zoneA = Zone(kGrLightZoneExclusive);
    HGrLightZone zoneC = Zone(kGrLightZoneExclusive);
    Light(zoneB, kGrLightDirectional, 1);
    HGrLight a = Light(zoneA, kGrLightDirectional, 2);
    Light(zoneC, kGrLightDirectional, 3);
    uint32_t mask = 0, batch = 0;
    GrBounds bounds = BoundsAt(0, 0, 0, 1);
    ASSERT_EQ(1u, Select(zoneB, bounds, &mask, &batch));
    ASSERT_EQ(1u, mask);  // slot 0 was free: b's first slot
    ASSERT_EQ(1u, Select(zoneA, bounds, &mask, &batch));
    std::vector<GrPacketLightRecord> sent = Sent();
    ASSERT_EQ(2u, sent.size());
    uint32_t slotOfA = sent[1].slot;
    EXPECT_NE(0u, slotOfA);
    // The change frees a's slot to the front of the walk; c (whose slot 0 b
    // holds) walks there first in a fresh run.
    const uint8_t blue[3] = {0, 0, 255};
    GrLightSetColor(a, blue, 1);
    batch = 0;
    ASSERT_EQ(1u, Select(zoneC, bounds, &mask, &batch));
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(slotOfA, sent[0].slot);
    // a lost its slot: chosen again it is sent again, with its new colour.
    ASSERT_EQ(1u, Select(zoneA, bounds, &mask, &batch));
    sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // Blue 255 at intensity 1 gives a blue channel of exactly 1.0.
    EXPECT_EQ(1.0f, sent[0].color[2]);
    EXPECT_NE(slotOfA, sent[0].slot);  // the slot is in the batch now
}

// 32 lights fill all 32 slots: the mask is all ones, and the frame's peak count is 32.
// GrLightEndFrame adds that peak to the running total and resets it.
TEST_F(GrLight, ThirtyThreeLightsOverflowTheBatch) {
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    for (int i = 0; i < 32; ++i)
        Light(zone, kGrLightDirectional, uint8_t(i));
    uint32_t mask = 0, batch = 0;
    EXPECT_EQ(1u, Select(zone, BoundsAt(0, 0, 0, 1), &mask, &batch));
    EXPECT_EQ(0xffffffffu, mask);
    EXPECT_EQ(32u, Sent().size());
    uint32_t frameMax = 0, total = 0;
    GrLightGetStats(&frameMax, &total);
    EXPECT_EQ(32u, frameMax);
    GrLightEndFrame();
    uint32_t totalAfter = 0;
    GrLightGetStats(&frameMax, &totalAfter);
    EXPECT_EQ(0u, frameMax);
    EXPECT_EQ(total + 32, totalAfter);

    // A 33rd light finds no free slot. Select returns 0, but the 32 lights that fit are still
    // sent.
    Light(zone, kGrLightDirectional, 99);
    GrLightReleaseSlots();
    batch = 0;
    EXPECT_EQ(0u, Select(zone, BoundsAt(0, 0, 0, 1), &mask, &batch));
    EXPECT_EQ(32u, Sent().size());
}

TEST_F(GrLight, RangesOfListedLights) {
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    HGrLight point = Light(zone, kGrLightPoint, 5);
    GrLightSetPosition(point, {1000, 0, 0}, 0);
    // With a finite start, the light reaches a box of half-width end around its position: here
    // 990..1010 on x.
    GrLightSetRange(point, kInf, 10);
    GrBounds here = BoundsAt(0, 0, 0, 1);
    uint32_t mask = 0, batch = 0;
    // An infinite start lights every model of the zone, whatever the end.
    ASSERT_EQ(1u, Select(zone, here, &mask, &batch));
    EXPECT_NE(0u, mask);
    GrLightSetRange(point, 0, 10);
    ASSERT_EQ(1u, Select(zone, here, &mask, &batch));
    EXPECT_EQ(0u, mask);
    // A model at 1005 with half-size 1 spans 1004..1006, inside 990..1010.
    ASSERT_EQ(1u, Select(zone, BoundsAt(1005, 0, 0, 1), &mask, &batch));
    EXPECT_NE(0u, mask);
    // Boxes that only touch do not meet.
    ASSERT_EQ(1u, Select(zone, BoundsAt(1011, 0, 0, 1), &mask, &batch));
    EXPECT_EQ(0u, mask);
}

TEST_F(GrLight, PartitionedPointLights) {
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    const float rect[4] = {0, 0, 3072, 3072};
    // Partitioning the zone moves point lights with a finite end out of the zone's list and into
    // grid cells. A light of infinite reach stays listed.
    GrLightZoneSetPartition(zone, rect, 4);  // 384-unit cells
    CIGrLightZone* z = GrLightZoneFromHandle(zone);
    HGrLight everywhere = Light(zone, kGrLightPoint, 1);
    GrLightSetPosition(everywhere, {100, 100, 0}, 0);
    EXPECT_TRUE(ListIsLinked(&z->lights, GrLightFromHandle(everywhere)));

    HGrLight near = Light(zone, kGrLightPoint, 2);
    GrLightSetPosition(near, {1000, 1000, 0}, 0);
    // An end of 500 around (1000, 1000) covers 500..1500 on both x and y.
    GrLightSetRange(near, kInf, 500);  // spans nine cells
    EXPECT_FALSE(ListIsLinked(&z->lights, GrLightFromHandle(near)));
    EXPECT_EQ(9, GrLightFromHandle(near)->entry.cellRect[2] - GrLightFromHandle(near)->entry.cellRect[0] +
                     3 * (GrLightFromHandle(near)->entry.cellRect[3] - GrLightFromHandle(near)->entry.cellRect[1]) -
                     3);

    uint32_t mask = 0, batch = 0;
    // A model whose square covers several of the light's cells: once.
    ASSERT_EQ(1u, Select(zone, BoundsAt(1000, 1000, 0, 400), &mask, &batch));
    EXPECT_EQ((std::vector<int>{1, 2}), Tags(Sent()));
    // Far away: only the listed light.
    GrLightReleaseSlots();
    batch = 0;
    ASSERT_EQ(1u, Select(zone, BoundsAt(2900, 2900, 0, 10), &mask, &batch));
    EXPECT_EQ((std::vector<int>{1}), Tags(Sent()));
    // In a cell of the light but outside its box: taken while the start is
    // infinite, left once it is finite.
    GrLightReleaseSlots();
    batch = 0;
    // This model spans 1515..1525. That is past the light's box edge at 1500 but still in a cell
    // the light occupies, so only the range test can leave the light out.
    GrBounds corner = BoundsAt(1520, 1520, 0, 5);
    ASSERT_EQ(1u, Select(zone, corner, &mask, &batch));
    EXPECT_EQ((std::vector<int>{1, 2}), Tags(Sent()));
    GrLightSetRange(near, 0, 500);
    batch = 0;
    ASSERT_EQ(1u, Select(zone, corner, &mask, &batch));
    // Only the listed light is left, so one bit is set.
    EXPECT_EQ(1u, __builtin_popcount(mask));
    // Infinite again: back in the list.
    GrLightSetRange(near, 0, kInf);
    EXPECT_TRUE(ListIsLinked(&z->lights, GrLightFromHandle(near)));
    EXPECT_EQ(-1, GrLightFromHandle(near)->entry.stamp);
}

TEST_F(GrLight, ANewPartitionTakesTheOldOnesLights) {
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    const float rect[4] = {0, 0, 3072, 3072};
    GrLightZoneSetPartition(zone, rect, 4);
    HGrLight point = Light(zone, kGrLightPoint, 6);
    GrLightSetPosition(point, {2000, 2000, 0}, 0);
    GrLightSetRange(point, kInf, 100);
    const float larger[4] = {0, 0, 6144, 6144};
    // Replacing the partition moves the cell lights into the new grid. The light stays out of the
    // list and is still found by position.
    GrLightZoneSetPartition(zone, larger, 8);
    CIGrLightZone* z = GrLightZoneFromHandle(zone);
    EXPECT_EQ(8u, z->gridSize);
    EXPECT_EQ(8u, z->partition->columns);
    EXPECT_FALSE(ListIsLinked(&z->lights, GrLightFromHandle(point)));
    uint32_t mask = 0, batch = 0;
    ASSERT_EQ(1u, Select(zone, BoundsAt(2000, 2000, 0, 10), &mask, &batch));
    EXPECT_EQ((std::vector<int>{6}), Tags(Sent()));
}

TEST_F(GrLight, ExclusiveZonesLeaveTheDefaultLightsOut) {
    // White at intensity 10/255 reads back as tag 10 and marks the default zone's light.
    HGrLight fallback = Keep(GrLightCreate(kGrLightDirectional, kWhite, 10.0f / 255));
    (void)fallback;
    HGrLightZone open = Zone(0);
    HGrLightZone exclusive = Zone(kGrLightZoneExclusive);
    Light(open, kGrLightDirectional, 20);
    Light(exclusive, kGrLightDirectional, 30);
    uint32_t mask = 0, batch = 0;
    GrBounds bounds = BoundsAt(0, 0, 0, 1);
    // A zone without the exclusive flag sends its own lights first, then the default zone's.
    ASSERT_EQ(1u, Select(open, bounds, &mask, &batch));
    std::vector<int> tags = Tags(Sent());
    ASSERT_EQ(2u, tags.size());
    EXPECT_EQ(20, tags[0]);
    EXPECT_EQ(10, tags[1]);
    // An exclusive zone sends only its own lights.
    ASSERT_EQ(1u, Select(exclusive, bounds, &mask, &batch));
    EXPECT_EQ((std::vector<int>{30}), Tags(Sent()));
    // The second zone comes first; the current zone stands in for none, and
    // being exclusive it keeps the default lights out.
    GrLightZoneSetCurrent(exclusive);
    GrLightReleaseSlots();
    batch = 0;
    // The current zone, which is exclusive, stands in for the null first zone.
    ASSERT_EQ(1u, GrLightSelect(deviceId, nullptr, GrLightZoneFromHandle(open), &bounds, 1, &mask, &batch));
    EXPECT_EQ((std::vector<int>{20, 30}), Tags(Sent()));
}

// A clone copies the flags, grid size, rectangle and partition. It gets its own copies of only the
// enabled lights: the disabled one is missing, and enabling it in the source does not add it to
// the clone.
TEST_F(GrLight, ClonesCopyEverything) {
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    const float rect[4] = {0, 0, 3072, 1536};
    GrLightZoneSetPartition(zone, rect, 16);
    Light(zone, kGrLightDirectional, 40);
    HGrLight point = Light(zone, kGrLightPoint, 41);
    GrLightSetPosition(point, {100, 100, 0}, 0);
    GrLightSetRange(point, kInf, 50);
    HGrLight off = Light(zone, kGrLightDirectional, 42);
    GrLightDisable(off);

    HGrLightZone clone = Keep(GrLightZoneClone(zone));
    CIGrLightZone* c = GrLightZoneFromHandle(clone);
    EXPECT_EQ(kGrLightZoneExclusive, c->flags);
    EXPECT_EQ(16u, c->gridSize);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rect[i], c->rect[i]);
    ASSERT_NE(nullptr, c->partition);
    EXPECT_EQ(2u, c->partition->columns);
    uint32_t mask = 0, batch = 0;
    ASSERT_EQ(1u, Select(clone, BoundsAt(100, 100, 0, 10), &mask, &batch));
    EXPECT_EQ((std::vector<int>{40, 41}), Tags(Sent()));
    // The clone's lights are its own: the source's change leaves them.
    GrLightEnable(off);
    GrLightReleaseSlots();
    batch = 0;
    ASSERT_EQ(1u, Select(clone, BoundsAt(100, 100, 0, 10), &mask, &batch));
    EXPECT_EQ(2u, Sent().size());
}

TEST_F(GrLight, DestroyingTheCurrentZoneMakesTheDefaultCurrent) {
    // A light is created first so that a default zone exists to fall back on.
    Keep(GrLightCreate(kGrLightDirectional, kWhite, 1));
    HGrLightZone zone = GrLightZoneCreate(0);
    GrLightZoneSetCurrent(zone);
    EXPECT_EQ(GrLightZoneFromHandle(zone), GrLightZoneGetCurrent());
    // Closing the current zone makes the default zone current again.
    HandleClose(zone);
    EXPECT_EQ(GrLightZoneFromHandle(GrLightZoneGetDefault()), GrLightZoneGetCurrent());
}

static void RangeOnDirectional() {
    HGrLight light = GrLightCreate(kGrLightDirectional, kWhite, 1);
    GrLightSetRange(light, 0, 1);
}
static void VectorOnPoint() {
    HGrLight light = GrLightCreate(kGrLightPoint, kWhite, 1);
    GrLightSetVector(light, {0, 0, 1}, 0);
}
static void PositionOnDirectional() {
    HGrLight light = GrLightCreate(kGrLightDirectional, kWhite, 1);
    GrLightSetPosition(light, {0, 0, 1}, 0);
}
static void TypeTwo() { GrLightCreate(2, kWhite, 1); }

// Setting a range on a directional light, a direction on a point light, a position on a
// directional light, or creating a light of type 2 each ends the process with code 1 and a message
// naming GrLight.cpp.
TEST(GrLightDeathTest, WrongTypesAreFatal) {
    EXPECT_EXIT(RangeOnDirectional(), testing::ExitedWithCode(1), "GrLight\\.cpp");
    EXPECT_EXIT(VectorOnPoint(), testing::ExitedWithCode(1), "GrLight\\.cpp");
    EXPECT_EXIT(PositionOnDirectional(), testing::ExitedWithCode(1), "GrLight\\.cpp");
    EXPECT_EXIT(TypeTwo(), testing::ExitedWithCode(1), "GrLight\\.cpp");
}

TEST_F(GrLight, VectorsThroughTheWorldMatrix) {
    ResetTransformSlots();
    HGrLightZone zone = Zone(kGrLightZoneExclusive);
    HGrLight sun = Light(zone, kGrLightDirectional, 1);
    HGrLight lamp = Light(zone, kGrLightPoint, 2);
    // x to y, y to -x, then moved by (10, 20, 30).
    const GrXform turn = {{{0, -1, 0, 10}, {1, 0, 0, 20}, {0, 0, 1, 30}}, kGrXformRotated};
    GrTransformSet(kGrTransformWorld, &turn);
    // A direction goes through the rotation only and is normalised: (2, 0, 0) becomes (0, 2, 0),
    // then about (0, 1, 0).
    GrLightSetVector(sun, {2, 0, 0}, 1);
    // A position also takes the move: (1, 0, 0) becomes (0 + 10, 1 + 20, 0 + 30) = (10, 21, 30).
    GrLightSetPosition(lamp, {1, 0, 0}, 1);
    // Clears the world matrix so that later tests do not inherit the turn.
    ResetTransformSlots();
    const CIGrLight* s = GrLightFromHandle(sun);
    const CIGrLight* l = GrLightFromHandle(lamp);
    EXPECT_NEAR(0.0f, s->vector.x, 1e-5f);
    EXPECT_NEAR(1.0f, s->vector.y, 0.01f);  // unit length to the estimate's precision
    EXPECT_NEAR(10.0f, l->vector.x, 1e-4f);
    EXPECT_NEAR(21.0f, l->vector.y, 1e-4f);
    EXPECT_NEAR(30.0f, l->vector.z, 1e-4f);
}
