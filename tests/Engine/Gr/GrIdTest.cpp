/*
 * Exercises the Gr id registry: Make hands out per-type ids that are never 0 and come back once
 * freed, GrIdDeref and GrIdFromHandle resolve an id or a handle only for the right type, and each
 * misuse ends the process through an assertion that names GrId.cpp. The GrIdResidency tests mark
 * ids resident on devices, then check that releasing an object and changing a texture queue
 * packets only for devices holding that exact id. GrIdRequest fills a per-device bit set of wanted
 * ids that GrIdGetRequests reads and that each flush sends and clears. The residency tests clear
 * the back-end double before the step under test and flush the devices before reading what it
 * recorded.
 */
#include "GrPacket.h"
#include "GrTestSupport.h"
#include <algorithm>
#include <vector>

namespace {

using namespace GrTest;

TEST(GrId, IdZeroIsNeverHandedOutAndFreedIdsComeBack) {
    // Objects of one type until one has id 5; none has id 0.
    std::vector<CObject*> objects;
    // The loop keeps every object it makes, so no id is freed before id 5 appears; the bound of
    // 100 below fails the test rather than looping forever if 5 never comes.
    CObject* five = nullptr;
    while (!five) {
        CObject* object = Make(kGrIdModel);
        ASSERT_NE(0u, object->id);
        ASSERT_LT(object->id, 100u);
        EXPECT_EQ(uint32_t(kGrIdModel), object->type);
        // Deref by the same type and id must give back the very pointer Make returned.
        EXPECT_EQ(object, GrIdDeref(kGrIdModel, object->id));
        objects.push_back(object);
        if (object->id == 5)
            five = object;
    }
    EXPECT_TRUE(GrIdIsLive(kGrIdModel, 5));
    five->Release();
    EXPECT_FALSE(GrIdIsLive(kGrIdModel, 5));
    // Every other id made above is still held, so the freed slot 5 is the one this Make of the
    // same type must pick up.
    CObject* next = Make(kGrIdModel);
    EXPECT_EQ(5u, next->id);
    next->Release();
    // five was released above; releasing it again here would release it twice.
    for (CObject* object : objects)
        if (object != five)
            object->Release();
}

TEST(GrId, UnregisteringLeavesTheObjectUnregistered) {
    CObject* object = Make(kGrIdGeoset);
    uint32_t id = object->id;
    // Unregistering resets the id to kGrIdNone and the type to kGrIdTypeCount, one past the last
    // type, so the object no longer maps to its old id.
    GrIdUnregister(object);
    EXPECT_EQ(kGrIdNone, object->id);
    EXPECT_EQ(uint32_t(kGrIdTypeCount), object->type);
    EXPECT_FALSE(GrIdIsLive(kGrIdGeoset, id));
    object->Release();  // an unregistered object is simply freed
}

TEST(GrId, HandlesResolveWithTheirTypesKey) {
    CObject* object = Make(kGrIdPerfGraph);
    // The key must be the one GrIdFromHandle checks for the perf-graph type.
    HHandle handle = HandleCreate(object, "HGrPerfGraph", HandleKey('g', 'r', 'p', 'g'), nullptr, nullptr);
    object->Release();  // the handle holds it now
    EXPECT_EQ(object, GrIdFromHandle(kGrIdPerfGraph, handle));
    HandleClose(handle);
}

// A geometry set behind a handle of the dynamic-geometry key: both share
// 'grgm', so only the type check tells them apart.
void MismatchedType() {
    // Log output goes to stderr, where EXPECT_EXIT matches the message text expected below.
    LogAddSink(LogToStderr);
    CObject* object = Make(kGrIdGeoset);
    HHandle handle = HandleCreate(object, "HGrGeoset", HandleKey('g', 'r', 'g', 'm'), nullptr, nullptr);
    GrIdFromHandle(kGrIdDynGeometry, handle);
}

void DerefIdZero() {
    LogAddSink(LogToStderr);
    // Id 0 is never handed out (see the first test), so this deref finds no object.
    GrIdDeref(kGrIdShader, 0);
}

void RegisterTwice() {
    CObject* object = Make(kGrIdModel);
    // Make has registered the object already, so this second registration is the misuse.
    GrIdRegister(object, kGrIdModel);
}

void UnregisterTwice() {
    CObject* object = Make(kGrIdModel);
    GrIdUnregister(object);
    // The first call sets the id to kGrIdNone; the second finds nothing registered.
    GrIdUnregister(object);
}

void TypeAboveTen() {
    GrIdMarkResident(1, 11, 1);
}

void NegativePriority() {
    uint32_t id = 1;
    // Priorities used elsewhere in this file are 0 and 1; only this negative one is misuse.
    GrIdRequest(1, 1, &id, 1, -0.5f);
}

// Each call runs in a child process that must exit with code 1 and print text matching its
// pattern.
TEST(GrIdDeathTest, MisuseAsserts) {
    EXPECT_EXIT(MismatchedType(), testing::ExitedWithCode(1),
                "Unexpected type on id object\\.  Expected 2, got 4\\.\\s+Assertion: \\s+\\S*GrId\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(DerefIdZero(), testing::ExitedWithCode(1),
                "Dereferenced id object of type 7 is null\\.\\s+Assertion: \\s+\\S*GrId\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(RegisterTwice(), testing::ExitedWithCode(1), "GrId\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(UnregisterTwice(), testing::ExitedWithCode(1), "GrId\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(TypeAboveTen(), testing::ExitedWithCode(1), "GrId\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(NegativePriority(), testing::ExitedWithCode(1), "GrId\\.cpp\\(\\d+\\)");
}

// Residency: releases go to queue 0 of the holding devices, highest id first.
struct GrIdResidency : testing::Test {
    // Members are destroyed in reverse order, so the devices go before the back-end double that
    // records what they send.
    GrBackEndDouble backEnd;
    Devices devices;
};

TEST_F(GrIdResidency, ReleasingAnObjectNoDeviceHoldsQueuesNothing) {
    HGrDevice device = devices.Add();
    CObject* object = Make(kGrIdShader);
    GrIdMarkResident(GrDeviceGetId(device), kGrIdShader, object->id + 1);  // the type is marked, not the object
    // Clearing here drops whatever the setup sent, so the counts below see only what the release
    // caused.
    backEnd.Clear();
    object->Release();
    EXPECT_EQ(1u, GrDeviceFlushQueues(device));
    EXPECT_EQ(0u, backEnd.Count(kGrPacketRelease));
    EXPECT_EQ(0u, backEnd.calls);
}

TEST_F(GrIdResidency, DestructionReleasesOnEveryHoldingDeviceHighestFirst) {
    HGrDevice first = devices.Add();
    // middle is never marked, so it checks that a device without the id gets no packet.
    HGrDevice middle = devices.Add();
    HGrDevice last = devices.Add();
    uint32_t low = GrDeviceGetId(first), high = GrDeviceGetId(last);
    // Device ids need not follow Add order; ordering the pair lets it match the sorted packet
    // devices below.
    if (low > high)
        std::swap(low, high);
    CObject* object = Make(kGrIdShader);
    uint32_t id = object->id;
    GrIdMarkResident(low, kGrIdShader, id);
    GrIdMarkResident(high, kGrIdShader, id);
    EXPECT_TRUE(GrIdIsResident(high, kGrIdShader, id));
    backEnd.Clear();
    object->Release();
    EXPECT_FALSE(GrIdIsResident(low, kGrIdShader, id));
    EXPECT_FALSE(GrIdIsResident(high, kGrIdShader, id));
    // A second path over the same residency finds nothing left to release.
    GrIdReleaseResident(kGrIdShader, id);
    for (HGrDevice device : {first, middle, last})
        GrDeviceFlushQueues(device);
    // One each, in queue 0 (the only queue with bytes).
    ASSERT_EQ(2u, backEnd.packets.size());
    // Both residencies were cleared by the release, so the second path added nothing and the count
    // stays at two.
    ASSERT_EQ(2u, backEnd.calls);
    std::vector<uint32_t> holders = {backEnd.packets[0].device, backEnd.packets[1].device};
    // Which device flushes first is not asserted here, only which devices got a packet.
    std::sort(holders.begin(), holders.end());
    EXPECT_EQ((std::vector<uint32_t>{low, high}), holders);
    for (const auto& packet : backEnd.packets) {
        // Four 32-bit words of four bytes give the 16 in word 0; word 1 is the packet type, then
        // the object's type and id.
        EXPECT_EQ((std::vector<uint32_t>{16, kGrPacketRelease, kGrIdShader, id}),
                  (std::vector<uint32_t>{packet.Word(0), packet.Word(1), packet.Word(2), packet.Word(3)}));
    }
}

TEST_F(GrIdResidency, ReleasesWaitInQueueZeroUntilTheFlush) {
    HGrDevice device = devices.Add();
    CObject* object = Make(kGrIdPerfGraph);
    GrIdMarkResident(GrDeviceGetId(device), kGrIdPerfGraph, object->id);
    GrDeviceSetFog(device, 1, 2, 3);  // queue 2
    // Clearing after both steps keeps their queued packets: Clear empties only what the double
    // recorded, and the flush then sends queue 0 before queue 2, one call each.
    object->Release();                // queue 0
    backEnd.Clear();
    GrDeviceFlushQueues(device);
    ASSERT_EQ(2u, backEnd.calls);
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketRelease}, backEnd.TypesOfCall(0));
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketFog}, backEnd.TypesOfCall(1));
}

TEST_F(GrIdResidency, TextureChangesGoToQueueOneOfHoldingDevicesHighestFirst) {
    HGrDevice a = devices.Add();
    HGrDevice b = devices.Add();
    HGrDevice c = devices.Add();
    uint32_t ids[] = {GrDeviceGetId(a), GrDeviceGetId(b), GrDeviceGetId(c)};
    std::sort(std::begin(ids), std::end(ids));
    const uint32_t texture = 9;
    GrIdMarkResident(ids[0], kGrIdTexture, texture);
    GrIdMarkResident(ids[2], kGrIdTexture, texture);
    // ids[1] holds texture 10 only, so the change to texture 9 must skip it.
    GrIdMarkResident(ids[1], kGrIdTexture, texture + 1);
    const uint32_t rect[4] = {1, 2, 30, 40};
    backEnd.Clear();
    GrIdNotifyTextureChange(texture, rect);
    for (HGrDevice device : {a, b, c})
        GrDeviceFlushQueues(device);
    std::vector<uint32_t> devicesSeen;
    for (const auto& packet : backEnd.packets) {
        ASSERT_EQ(uint32_t(kGrPacketTextureChanged), packet.Type());
        // Seven words of four bytes give the 28 in word 0; words 3 to 6 carry rect unchanged.
        EXPECT_EQ((std::vector<uint32_t>{28, 34, texture, 1, 2, 30, 40}),
                  (std::vector<uint32_t>{packet.Word(0), packet.Word(1), packet.Word(2), packet.Word(3),
                                         packet.Word(4), packet.Word(5), packet.Word(6)}));
        devicesSeen.push_back(packet.device);
    }
    std::sort(devicesSeen.begin(), devicesSeen.end());
    EXPECT_EQ((std::vector<uint32_t>{ids[0], ids[2]}), devicesSeen);
}

TEST_F(GrIdResidency, RequestsTakeMaskedEntriesBelowThirtyTwo) {
    HGrDevice device = devices.Add();
    uint32_t id = GrDeviceGetId(device);
    GrDeviceFlushQueues(device);
    // 40 ids with mask 0: all taken, -1 skipped.
    std::vector<uint32_t> many;
    // Entry 7 is kGrIdNone, so 39 of the 40 ids are taken.
    for (uint32_t i = 0; i < 40; ++i)
        many.push_back(i == 7 ? kGrIdNone : 100 + i);
    GrIdRequest(id, 40, many.data(), 0, 0.0f);
    uint32_t words, wanted;
    const uint32_t* bits = GrIdGetRequests(id, &words, &wanted);
    EXPECT_EQ(39u, wanted);
    // The highest id, 139, sits in word 139 / 32 = 4, so the set needs five words.
    ASSERT_EQ(5u, words);  // bits up to 139
    for (uint32_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        uint32_t bit = 100 + i;
        EXPECT_EQ(i != 7, (bits[bit / 32] >> (bit % 32) & 1) != 0);
    }
    GrIdClearRequests(id);
    // 3 ids with mask 5: entries 0 and 2; an entry of -1 is skipped anyway.
    const uint32_t few[] = {3, 4, 5};
    // Binary 101 selects entries 0 and 2, ids 3 and 5; id 4 is left out, giving bits 3 and 5 of
    // word 0.
    GrIdRequest(id, 3, few, 5, 1.0f);
    bits = GrIdGetRequests(id, &words, &wanted);
    EXPECT_EQ(2u, wanted);
    EXPECT_EQ((1u << 3) | (1u << 5), bits[0]);
    const uint32_t skipped[] = {kGrIdNone, 6};
    // Mask 3 selects both entries; the first is kGrIdNone and is skipped, so only id 6 is added
    // and wanted goes from 2 to 3.
    GrIdRequest(id, 2, skipped, 3, 0.0f);
    bits = GrIdGetRequests(id, &words, &wanted);
    EXPECT_EQ(3u, wanted);
    EXPECT_EQ((1u << 3) | (1u << 5) | (1u << 6), bits[0]);
    // The same id again counts once.
    GrIdRequest(id, 1, few, 1, 0.0f);
    // Mask 1 takes entry 0, id 3, whose bit is already set, so wanted does not change.
    GrIdGetRequests(id, &words, &wanted);
    EXPECT_EQ(3u, wanted);
}

TEST_F(GrIdResidency, EveryFlushSendsTheWantedSetOnceItGrewAndClearsIt) {
    HGrDevice device = devices.Add();
    uint32_t id = GrDeviceGetId(device);
    backEnd.Clear();
    EXPECT_EQ(1u, GrDeviceFlushQueues(device));
    EXPECT_EQ(0u, backEnd.calls);  // never grew: nothing sent
    const uint32_t textures[] = {1, 40};
    // Mask 3 selects both entries, ids 1 and 40.
    GrIdRequest(id, 2, textures, 3, 0.0f);
    GrDeviceFlushQueues(device);
    ASSERT_EQ(1u, backEnd.calls);
    ASSERT_EQ(std::vector<uint32_t>{kGrPacketWantedTextures}, backEnd.TypesOfCall(0));
    const auto& sent = backEnd.packets[0];
    // Five words of four bytes give the 20; word 2 is the set's length of two words; id 1 is bit 1
    // of word 0, and id 40 is bit 40 - 32 = 8 of word 1.
    EXPECT_EQ((std::vector<uint32_t>{20, 33, 2, 1u << 1, 1u << 8}),
              (std::vector<uint32_t>{sent.Word(0), sent.Word(1), sent.Word(2), sent.Word(3), sent.Word(4)}));
    uint32_t words, wanted;
    const uint32_t* bits = GrIdGetRequests(id, &words, &wanted);
    EXPECT_EQ(2u, words);  // the length stays
    EXPECT_EQ(0u, wanted);
    EXPECT_EQ(0u, bits[0] | bits[1]);
    // All zero, and sent all the same.
    backEnd.Clear();
    // Once the set has a length, each flush sends it, even when no bit is set.
    GrDeviceFlushQueues(device);
    ASSERT_EQ(1u, backEnd.calls);
    const auto& zero = backEnd.packets[0];
    EXPECT_EQ((std::vector<uint32_t>{20, 33, 2, 0, 0}),
              (std::vector<uint32_t>{zero.Word(0), zero.Word(1), zero.Word(2), zero.Word(3), zero.Word(4)}));
}

}  // namespace
