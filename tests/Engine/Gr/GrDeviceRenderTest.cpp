/*
 * Checks the render path that turns queued model parts into draw-batch packets. The fixture builds
 * GrModelPart items into render buckets. Render then opens a batch, renders the buckets with the
 * given flags, flushes, and empties the buckets, while the parts stay owned by the fixture.
 * Batches re-parses every draw-batch packet the back-end double recorded into a 16-byte header and
 * a list of sub-packets. The tests compare shader, texture-set and draw sub-packets, group
 * numbers, sort orders, light masks and kept distances against them. A child-process test drives a
 * fake clock to check the averaged models-per-frame counter.
 */
#include "GrDeviceLocal.h"
#include "GrDeviceRender.h"
#include "ExeTime.h"
#include "GrDyn.h"
#include "GrGeoset.h"
#include "GrMatTestSupport.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "TestChild.h"
#include "GrLight.h"
#include "GrModelLocal.h"
#include "GrModelQueue.h"
#include "GrPacket.h"
#include "GrPerf.h"
#include "GrTestSupport.h"
#include <algorithm>
#include <cstring>
#include <vector>

using namespace GrTest;

namespace {

// A draw is 4 bytes larger in a 64-bit build because its constants address is pointer-wide;
// BatchBytes reads that address from word 10 onward.
constexpr uint32_t kDrawSize = sizeof(void*) == 4 ? 48 : 52;

// One sub-packet of a batch, read back from the bytes the back end got.
struct Sub {
    // The sub-packet's type is taken from its word 1.
    uint32_t type;
    std::vector<uint32_t> words;  // from the size word on
};

struct Batch {
    // sizeWord is the header's own size (16), and total is the whole packet's byte count, which is
    // checked against the bytes recorded.
    uint32_t sizeWord, ambient, total;
    std::vector<Sub> subs;
};

// Sub-packets start after the 16-byte header, and each one's first word is its byte size. A size
// below 8, or one that would run past the packet, fails the expectation and ends the walk; a size
// of 0 would otherwise never advance the cursor.
std::vector<Batch> Batches(const GrBackEndDouble& backEnd) {
    std::vector<Batch> batches;
    for (const auto& p : backEnd.packets) {
        if (p.Type() != kGrPacketDrawBatch)
            continue;
        Batch b{p.Word(0), p.Word(2), p.Word(3), {}};
        EXPECT_EQ(b.total, p.bytes.size());
        for (size_t at = 16; at + 8 <= p.bytes.size();) {
            uint32_t size = p.Word(at / 4);
            EXPECT_GE(size, 8u);
            if (size < 8 || at + size > p.bytes.size())
                break;
            Sub s{p.Word(at / 4 + 1), {}};
            for (size_t w = 0; w < size / 4; ++w)
                s.words.push_back(p.Word(at / 4 + w));
            b.subs.push_back(s);
            at += size;
        }
        batches.push_back(b);
    }
    return batches;
}

std::vector<uint32_t> Types(const Batch& b) {
    std::vector<uint32_t> types;
    for (const Sub& s : b.subs)
        types.push_back(s.type);
    return types;
}

// The draws' model ids and group numbers, in batch order.
std::vector<std::pair<uint32_t, uint32_t>> Draws(const Batch& b) {
    std::vector<std::pair<uint32_t, uint32_t>> draws;
    for (const Sub& s : b.subs)
        if (s.type == kGrPacketDrawDynamic || s.type == kGrPacketDrawGeoset)
            draws.push_back({s.words[2], s.words[8]});
    return draws;
}

// Turns a recorded bit pattern back into the float it came from.
float AsFloat(uint32_t word) {
    float f;
    memcpy(&f, &word, 4);
    return f;
}

// The buckets hold raw pointers to parts owned by parts. Render clears the buckets, so each call
// starts empty, and the destructor frees the parts once.
class GrDeviceRenderTest : public LiveCheckedTest {
protected:
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    Array<GrModelPart*> buckets[kGrRenderBucketCount];
    std::vector<GrModelPart*> parts;

    ~GrDeviceRenderTest() override {
        for (GrModelPart* p : parts)
            delete p;
    }
    // A geometry-set part; the model id names it in the draws.
    GrModelPart* Part(uint32_t bucket, uint32_t modelId, uint32_t shader, uint32_t textureSet, float distance,
                      int32_t view = 0) {
        // A dynamic id of -1 with geoset id 7 makes this a geoset part. Its sort order is the
        // bucket, and its colour starts as all 0xFF.
        auto* p = new GrModelPart{};
        p->modelId = modelId;
        p->dynamicId = -1;
        p->geosetId = 7;
        p->sortOrder = bucket;
        p->distance = distance;
        p->shaderId = shader;
        p->textureSetId = textureSet;
        p->viewId = view;
        memset(p->colour, 0xFF, 4);
        parts.push_back(p);
        buckets[bucket].Add(p);
        return p;
    }
    std::vector<Batch> Render(uint32_t flags = 0) {
        backEnd.Clear();
        // Render drives the internal device directly: it begins a batch, renders the fixture's
        // buckets, then flushes the public handle.
        CIGrDevice* d = GrDeviceResolve(device);
        GrDeviceBeginBatch(d);
        GrDeviceRenderBuckets(d, buckets, flags);
        GrDeviceFlush(device);
        for (auto& b : buckets)
            b.Clear();
        return Batches(backEnd);
    }
};

}  // namespace

TEST_F(GrDeviceRenderTest, NoModelsAppendNoBatch) {
    // Rendering no models still adds one to the calls counter, leaves the models counter unchanged
    // and sends no draw batch.
    uint32_t calls = GrPerfReport(0, 1), models = GrPerfReport(8, 1);
    GrDeviceRender(device, 0, nullptr, 0);
    GrDeviceFlush(device);
    EXPECT_EQ(0u, backEnd.Count(kGrPacketDrawBatch));
    EXPECT_EQ(calls + 1, GrPerfReport(0, 1));
    EXPECT_EQ(models, GrPerfReport(8, 1));
    // Empty buckets: nothing either.
    EXPECT_TRUE(Render().empty());
}

// The two parts share shader 3 and texture set 4, so the batch carries one shader and one
// texture-set sub-packet, followed by both draws.
TEST_F(GrDeviceRenderTest, SameShaderAndTextureSetShareTheirPackets) {
    Part(1, 100, 3, 4, 2.0f);
    Part(1, 101, 3, 4, 5.0f);
    std::vector<Batch> batches = Render();
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(16u, batches[0].sizeWord);
    EXPECT_EQ((std::vector<uint32_t>{25, 22, 24, 24}), Types(batches[0]));
    // Equal in every key: either order.
    auto draws = Draws(batches[0]);
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{100, 1}, {101, 1}}), draws);
    // The texture priority is the set's nearest distance.
    EXPECT_EQ(2.0f, AsFloat(batches[0].subs[1].words[3]));
    // On a 64-bit build the total is 16 + 16 + 16 + 2 x 52 = 152 bytes.
    EXPECT_EQ(16u + 16 + 16 + 2 * kDrawSize, batches[0].total);
}

TEST_F(GrDeviceRenderTest, BatchBytes) {
    // One part with every draw field set to a distinct value, so each word can be matched to its
    // source.
    GrModelPart* p = Part(1, 100, 3, 4, 2.0f, 9);
    p->index = 2;
    p->shaderFlags = 0x10;
    p->materialFlags = 0x2000;
    const uint8_t colour[4] = {0x81, 0x42, 0xFF, 0x03};
    memcpy(p->colour, colour, 4);
    GrModelConstant constant{5, {1, 2, 3, 4}};
    p->constants.Add(constant);
    std::vector<Batch> batches = Render();
    ASSERT_EQ(1u, batches.size());
    // A header, one shader, one texture set and one draw.
    EXPECT_EQ(sizeof(void*) == 4 ? 96u : 100u, batches[0].total);
    EXPECT_EQ(0u, batches[0].ambient);
    ASSERT_EQ(3u, batches[0].subs.size());
    // The shader sub-packet holds its size, its type 25, shader id 3 and shader flags 0x10.
    EXPECT_EQ((std::vector<uint32_t>{16, 25, 3, 0x10}), batches[0].subs[0].words);
    const std::vector<uint32_t>& d = batches[0].subs[2].words;
    ASSERT_EQ(kDrawSize / 4, d.size());
    // Read as a little-endian word, the colour bytes 81 42 FF 03 give 0x03FF4281. The shift and
    // mask halve each byte separately: 0x81 becomes 0x40, 0x42 becomes 0x21, 0xFF becomes 0x7F and
    // 0x03 becomes 0x01.
    uint32_t halved = ((0x03FF4281u >> 1) & 0x7F7F7F7Fu);
    EXPECT_EQ(halved, 0x017F2140u);
    // The draw runs size, type, model 100, index 2, geoset 7, view 9, material flags, halved
    // colour and group 1. It ends with a light mask of 0, since the part has no light zone.
    EXPECT_EQ((std::vector<uint32_t>{kDrawSize, 24, 100, 2, 7, 9, 0x2000, halved, 1, 0}),
              std::vector<uint32_t>(d.begin(), d.begin() + 10));
    uintptr_t address = 0;
    memcpy(&address, &d[10], sizeof address);
    // The draw carries the address of the part's own constants array.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->constants.data), address);
    EXPECT_EQ(1u, d.back());
}

TEST_F(GrDeviceRenderTest, DynamicGeometryDrawsAsType23) {
    GrModelPart* p = Part(2, 100, 3, 4, 2.0f);
    // With a dynamic id and no geoset, the draw becomes type 23, and word 4 holds the dynamic id
    // where a geoset draw holds the geoset id.
    p->dynamicId = 11;
    p->geosetId = -1;
    std::vector<Batch> batches = Render();
    ASSERT_EQ(1u, batches.size());
    ASSERT_EQ(3u, batches[0].subs.size());
    EXPECT_EQ(23u, batches[0].subs[2].type);
    EXPECT_EQ(11u, batches[0].subs[2].words[4]);
}

TEST_F(GrDeviceRenderTest, GroupNumbers) {
    static const struct {
        const char* name;
        uint32_t bucketA;
        float distanceA;
        uint32_t bucketB;
        float distanceB;
        std::vector<std::pair<uint32_t, uint32_t>> draws;
    } kCases[] = {
        {"back to front: the farther first, a group each", 5, 3.0f, 5, 9.0f, {{101, 1}, {100, 2}}},
        {"a new bucket starts a group", 2, 1.0f, 12, 1.0f, {{100, 1}, {101, 2}}},
        {"state order shares a group", 13, 1.0f, 13, 1.0f, {{100, 1}, {101, 1}}},
    };
    // Both parts use shader 3 but different texture sets. The buckets are emptied by each Render,
    // so the parts of earlier cases take no part in this one.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Part(c.bucketA, 100, 3, 4, c.distanceA);
        Part(c.bucketB, 101, 3, 5, c.distanceB);
        std::vector<Batch> batches = Render();
        ASSERT_EQ(1u, batches.size());
        EXPECT_EQ(c.draws, Draws(batches[0]));
    }
}

TEST_F(GrDeviceRenderTest, EveryCallStartsWithItsOwnStatePackets) {
    // A second render call repeats the shader and texture-set packets and restarts group numbers
    // at 1. Nothing from the previous call carries over.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        Part(1, 100, 3, 4, 2.0f);
        std::vector<Batch> batches = Render();
        ASSERT_EQ(1u, batches.size());
        EXPECT_EQ((std::vector<uint32_t>{25, 22, 24}), Types(batches[0]));
        EXPECT_EQ(1u, Draws(batches[0])[0].second);
    }
}

TEST_F(GrDeviceRenderTest, SortRules) {
    // Model ids in the expected order.
    struct Item {
        uint32_t model, shader, textureSet;
        float distance;
        int32_t view;
    };
    static const struct {
        const char* name;
        uint32_t bucket;
        std::vector<Item> items;  // queued in this order
        std::vector<uint32_t> order;
    } kCases[] = {
        {"state by nearest: the shader of the nearest item first",
         2,
         {{1, 5, 1, 4.0f, 0}, {2, 6, 1, 3.0f, 0}, {3, 5, 2, 1.0f, 0}},
         {3, 1, 2}},
        {"state by nearest: texture sets inside a shader, nearest first",
         1,
         {{1, 5, 1, 4.0f, 0}, {2, 5, 2, 3.0f, 0}, {3, 5, 1, 6.0f, 1}},
         {2, 1, 3}},
        {"state by nearest: view ids inside a texture set",
         3,
         {{1, 5, 1, 1.0f, 4}, {2, 5, 1, 9.0f, 2}},
         {2, 1}},
        {"state by nearest: equal shader distances go by id",
         1,
         {{1, 6, 1, 2.0f, 0}, {2, 5, 2, 2.0f, 0}},
         {2, 1}},
        {"back to front: equal distances by shader, texture set, view",
         9,
         {{1, 6, 1, 2.0f, 0}, {2, 5, 2, 2.0f, 0}, {3, 5, 1, 2.0f, 3}, {4, 5, 1, 2.0f, 1}, {5, 1, 1, 1.0f, 0}},
         {4, 3, 2, 1, 5}},
        {"state by ids ignores distance",
         14,
         {{1, 6, 1, 1.0f, 0}, {2, 5, 2, 2.0f, 0}, {3, 5, 1, 9.0f, 2}, {4, 5, 1, 3.0f, 1}},
         {4, 3, 2, 1}},
        {"bucket 16 sorts back to front", 16, {{1, 5, 1, 1.0f, 0}, {2, 5, 1, 8.0f, 0}}, {2, 1}},
    };
    // As an example, take the first case. Shader 5's nearest item is at distance 1 and shader 6's
    // at 3, so shader 5 goes first. Inside it, texture set 2 (distance 1) comes before set 1
    // (distance 4), which gives the order 3, 1, 2.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const Item& item : c.items)
            Part(c.bucket, item.model, item.shader, item.textureSet, item.distance, item.view);
        std::vector<Batch> batches = Render();
        ASSERT_EQ(1u, batches.size());
        std::vector<uint32_t> order;
        for (const auto& d : Draws(batches[0]))
            order.push_back(d.first);
        EXPECT_EQ(c.order, order);
    }
}

TEST_F(GrDeviceRenderTest, KeptGroupDistancesAreReused) {
    Part(1, 100, 3, 4, 2.0f);
    Render();
    // The set's item moved to 7: with bit 0 the priority stays 2, and a set
    // new to the arrays reads 0.
    // A set id that no earlier call has used, even when the test repeats.
    static uint32_t s_newSet = 1000;
    // The kept-distance flag makes set 4 report its previous priority of 2 rather than 7. The
    // never-used set reports 0, and its texture-set sub-packet comes first in this batch.
    Part(1, 100, 3, 4, 7.0f);
    Part(1, 101, 3, s_newSet++, 1.0f);
    std::vector<Batch> batches = Render(kGrRenderKeepGroupDistances);
    ASSERT_EQ(1u, batches.size());
    std::vector<float> priorities;
    for (const Sub& s : batches[0].subs)
        if (s.type == kGrPacketTextureSet)
            priorities.push_back(AsFloat(s.words[3]));
    EXPECT_EQ((std::vector<float>{0.0f, 2.0f}), priorities);
    Part(1, 100, 3, 4, 7.0f);
    // Without the flag, the set's current nearest distance, 7, is used again.
    batches = Render();
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(7.0f, AsFloat(batches[0].subs[1].words[3]));
}

namespace {

// Light zones that keep the default zone's lights out, each with n
// directional lights; closed at the end of the test.
struct Zones {
    // Each zone handle is followed by the handles of its lights. The destructor closes them in
    // reverse, so lights are closed before their zone.
    std::vector<HHandle> handles;
    CIGrLightZone* Add(uint32_t lights) {
        HGrLightZone zone = GrLightZoneCreate(kGrLightZoneExclusive);
        handles.push_back(zone);
        const uint8_t colour[3] = {255, 255, 255};
        for (uint32_t i = 0; i < lights; ++i)
            handles.push_back(GrLightCreateInZone(zone, kGrLightDirectional, colour, 1));
        // Returns the zone's internal object, which parts hold as their light zone.
        return GrLightZoneFromHandle(zone);
    }
    ~Zones() {
        for (size_t i = handles.size(); i-- > 0;)
            HandleClose(handles[i]);
    }
};

// The shader flag that the lit cases set on a part.
constexpr uint32_t kLit = 0x80000;

}  // namespace

TEST_F(GrDeviceRenderTest, LightsForLitShadersOrADebugView) {
    Zones zones;
    CIGrLightZone* zone = zones.Add(1);
    HGrDynaset plain = GrDynasetCreate(GR_FVF_POSITION, 0);
    HGrDynaset withNormals = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_NORMAL, 0);
    // Looks up the internal dynamic-geometry object behind a dynaset handle.
    auto dynamicOf = [](HGrDynaset h) {
        return static_cast<CIGrDynGeometry*>(HandleGetObject(h, HandleKey('g', 'r', 'g', 'm')));
    };
    static const struct {
        const char* name;
        uint32_t shaderFlags;
        int geometry;  // 0 a geoset, 1 dynamic without normals, 2 dynamic with normals
        bool lit, litInDebugView;
    } kCases[] = {
        {"lit geoset", kLit, 0, true, true},
        {"unlit geoset", 0, 0, false, true},
        {"lit dynamic without normals", kLit, 1, false, false},
        {"lit dynamic with normals", kLit, 2, true, true},
        {"unlit dynamic with normals", 0, 2, false, true},
    };
    for (uint32_t debugMode : {0u, 4u}) {
        GrDeviceSetDebugMode(device, debugMode);
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", debug mode " << debugMode);
            GrModelPart* p = Part(1, 100, 3, 4, 1.0f);
            p->shaderFlags = c.shaderFlags;
            p->lightZone = zone;
            // The mask is seeded with junk so the check can show that rendering writes it back:
            // the part's mask must equal the draw's word 9.
            p->lightMask = 0xDEADu;
            if (c.geometry) {
                p->dynamic = dynamicOf(c.geometry == 1 ? plain : withNormals);
                p->dynamicId = int32_t(p->dynamic->id);
            }
            std::vector<Batch> batches = Render();
            ASSERT_EQ(1u, batches.size());
            ASSERT_EQ(3u, batches[0].subs.size());
            uint32_t mask = batches[0].subs[2].words[9];
            EXPECT_EQ(mask, p->lightMask);
            // The zone has one light, so a lit draw gets exactly one bit. Debug mode 4 also lights
            // unlit shaders, but never dynamic geometry without normals.
            bool lit = debugMode ? c.litInDebugView : c.lit;
            if (lit)
                EXPECT_EQ(1, __builtin_popcount(mask));
            else
                EXPECT_EQ(0u, mask);
        }
    }
    // The debug mode is reset so that later tests render normally.
    GrDeviceSetDebugMode(device, 0);
    HandleClose(withNormals);
    HandleClose(plain);
}

TEST_F(GrDeviceRenderTest, ARefusedItemStartsTheNextBatch) {
    Zones zones;
    // 12 lights each: the third item finds 8 of the 32 slots left.
    for (uint32_t m = 0; m < 3; ++m) {
        GrModelPart* p = Part(1, 100 + m, 3, 4, 1.0f);
        p->shaderFlags = kLit;
        p->lightZone = zones.Add(12);
    }
    // The first two items take 24 disjoint slots. The third needs 12 but finds only 8 left, so it
    // opens a second batch. That batch repeats the state packets, restarts at group 1, and gives
    // the item 12 fresh slots.
    std::vector<Batch> batches = Render();
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ((std::vector<uint32_t>{25, 22, 24, 24}), Types(batches[0]));
    EXPECT_EQ((std::vector<uint32_t>{25, 22, 24}), Types(batches[1]));
    EXPECT_EQ(1u, Draws(batches[1])[0].second);
    uint32_t masks = 0;
    for (const Sub& s : batches[0].subs)
        if (s.type == kGrPacketDrawGeoset) {
            EXPECT_EQ(12, __builtin_popcount(s.words[9]));
            EXPECT_EQ(0u, masks & s.words[9]);
            masks |= s.words[9];
        }
    EXPECT_EQ(12, __builtin_popcount(batches[1].subs[2].words[9]));
}

TEST_F(GrDeviceRenderTest, ARefusedFirstItemStaysInItsRun) {
    Zones zones;
    GrModelPart* first = Part(1, 100, 3, 4, 1.0f);
    first->shaderFlags = kLit;
    first->lightZone = zones.Add(40);
    GrModelPart* second = Part(2, 101, 3, 4, 1.0f);
    second->shaderFlags = kLit;
    second->lightZone = zones.Add(1);
    // The first fills every slot and is still drawn; the second finds
    // none left and opens the next batch, where it gets one.
    std::vector<Batch> batches = Render();
    // The 40-light zone asks for more than the 32 slots, yet its item is still drawn in the first
    // batch.
    ASSERT_EQ(2u, batches.size());
    ASSERT_EQ(1u, Draws(batches[0]).size());
    EXPECT_EQ(100u, Draws(batches[0])[0].first);
    ASSERT_EQ(1u, Draws(batches[1]).size());
    EXPECT_EQ(101u, Draws(batches[1])[0].first);
    EXPECT_EQ(1, __builtin_popcount(batches[1].subs[2].words[9]));
}

namespace {

// A vertex with a position and the group index that GR_FVF_MATRIX_INDEX adds.
struct Grouped {
    float x, y, z;
    uint32_t group;
};

// A box of one group around the origin: the bottom and top faces, each
// wound both ways.
HGrGeoset Box() {
    std::vector<Grouped> v;
    // Bits 0, 1 and 2 of k choose x, y and z. Vertices 0 to 3 form the bottom face (z = -1) and 4
    // to 7 the top face.
    for (int k = 0; k < 8; ++k)
        v.push_back({k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, k & 4 ? 1.0f : -1.0f, 0});
    std::vector<uint16_t> i = {0, 1, 3, 0, 3, 2, 0, 3, 1, 0, 2, 3, 4, 5, 7, 4, 7, 6, 4, 7, 5, 4, 6, 7};
    const uint32_t counts[1] = {1}, indices[1] = {0};
    return GrGeosetCreateEx(uint32_t(v.size()), GR_FVF_POSITION | GR_FVF_MATRIX_INDEX, v.data(),
                            uint32_t(i.size()), i.data(), 1, counts, 1, indices, 0);
}

// A one-part model of an opaque box at the origin, seen from 20 units
// away; enabled 0 queues nothing.
struct BoxModel {
    // The handles owner closes the geoset, texture, material and model that the box creates.
    GrMatTest::Handles h;
    HGrModel model = nullptr;
    explicit BoxModel(uint32_t enabled) {
        // The projection and view are set with the camera at (0, -20, 0), looking at the origin
        // with z up. The world slot is then set to identity before the model is tied to a
        // transform and attached to the current view.
        ResetTransformSlots();
        GrTransformPerspective(kGrTransformProjection, kGrFovHorizontal, 1.2f, 500, 1.5f);
        GrTransformLookAt(kGrTransformView, {0, -20, 0}, {0, 0, 0}, {0, 0, 1});
        HGrGeoset box = h(Box());
        HGrTexture texture = h(GrMatTest::Texture());
        const uint32_t op = 0;
        HGrMaterial material = h(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 2));
        model = h(GrModelCreate(1, &box, &material, &enabled, nullptr));
        GrXform identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
        GrTransformSet(kGrTransformWorld, &identity);
        GrModelSetTransform(model, 0);
        GrModelAttachCurrentView(model);
    }
    // The transform slots are reset so that later tests do not inherit this camera.
    ~BoxModel() { ResetTransformSlots(); }
};

}  // namespace

TEST_F(GrDeviceRenderTest, ModelsQueueTheirParts) {
    BoxModel shown(1), hidden(0);
    backEnd.Clear();
    // The disabled model alone produces no draw batch.
    GrDeviceRender(device, 1, &hidden.model, 0);
    GrDeviceFlush(device);
    EXPECT_EQ(0u, backEnd.Count(kGrPacketDrawBatch));
    backEnd.Clear();
    const HGrModel both[2] = {hidden.model, shown.model};
    GrDeviceRender(device, 2, both, 0);
    GrDeviceFlush(device);
    std::vector<Batch> batches = Batches(backEnd);
    ASSERT_EQ(1u, batches.size());
    ASSERT_EQ((std::vector<uint32_t>{25, 22, 24}), Types(batches[0]));
    const GrModelPart& part = GrModelFromHandle(shown.model)->parts[0];
    // Each draw word must match the shown model's part: model id, index 0, geoset, view and group
    // 1. The part's shader id, texture-set id and distance must appear in the state sub-packets.
    const std::vector<uint32_t>& d = batches[0].subs[2].words;
    EXPECT_EQ(GrModelFromHandle(shown.model)->id, d[2]);
    EXPECT_EQ(0u, d[3]);
    EXPECT_EQ(uint32_t(part.geosetId), d[4]);
    EXPECT_EQ(uint32_t(part.viewId), d[5]);
    EXPECT_EQ(1u, d[8]);
    EXPECT_EQ(part.shaderId, batches[0].subs[0].words[2]);
    EXPECT_EQ(part.textureSetId, batches[0].subs[1].words[2]);
    EXPECT_EQ(part.distance, AsFloat(batches[0].subs[1].words[3]));
}

// The counters are the process's, and their history follows the clock:
// each count runs in a child of its own with a clock the test moves.
static uint32_t s_nowMs = 50000;
static uint32_t ClockMs() { return s_nowMs; }
static uint64_t ClockCounter() { return uint64_t(s_nowMs) * 1000; }
static uint64_t ClockFrequency() { return 1000000; }
static uint64_t ClockFileTime() { return 0x01D0000000000000ull + uint64_t(s_nowMs) * 10000; }
// Every function reads s_nowMs, so moving it moves all views of time together. The counter ticks
// at 1 MHz, and file time advances 10000 units per ms from a fixed base.
static const ExeTimeSource kClock = {ClockMs, ClockCounter, ClockFrequency, ClockFileTime};

// 60 frames in 600 ms: one model a frame, two in the first `twice`
// frames; answers kind 0 of counter 8.
static int ModelsPerFrame(uint32_t twice) {
    ExeTimeSetSource(&kClock);
    Devices devices;
    HGrDevice device = devices.Add();
    // Both models are disabled, so nothing is drawn, yet the counter still counts each model
    // handle passed in. With twice = 29, the 60 frames pass 29 x 2 + 31 = 89 models.
    BoxModel a(0), b(0);
    const HGrModel models[2] = {a.model, b.model};
    uint32_t calls = GrPerfReport(0, 1);
    for (uint32_t frame = 0; frame < 60; ++frame) {
        GrDeviceRender(device, frame < twice ? 2 : 1, models, 0);
        s_nowMs += 10;
        GrDeviceEndFrame(device);
    }
    // If the frame counter or the calls counter does not show 60 new entries, the child returns
    // 100 so that the parent's check fails.
    if (GrPerfReport(4, 3) != 60 || GrPerfReport(0, 3) != calls + 60)
        return 100;
    // The child returns the averaged count as its exit code.
    return int(GrPerfReport(8, 0));
}

// Each count runs in its own child process, so the process-wide counters start fresh.
TEST_CHILD(GrDeviceRenderModels29) { return ModelsPerFrame(29); }
TEST_CHILD(GrDeviceRenderModels30) { return ModelsPerFrame(30); }

TEST(GrDeviceRender, CountersAverageTheModelsPerFrame) {
    // The average rounds half up: 89 / 60 gives 1, and 90 / 60 gives 2.
    EXPECT_EQ(1u, TestRunChild("GrDeviceRenderModels29"));  // 89 / 60 = 1.48
    EXPECT_EQ(2u, TestRunChild("GrDeviceRenderModels30"));  // 90 / 60 = 1.5
}

static void RenderBucketZero() {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    // A zero-initialised part with no geoset or dynamic geometry, placed in bucket 0, which the
    // renderer asserts on.
    GrModelPart part{};
    part.dynamicId = -1;
    Array<GrModelPart*> buckets[kGrRenderBucketCount];
    buckets[0].Add(&part);
    CIGrDevice* d = GrDeviceResolve(device);
    GrDeviceBeginBatch(d);
    GrDeviceRenderBuckets(d, buckets, 0);
}

TEST(GrDeviceRenderDeathTest, AnItemInBucketZero) {
    EXPECT_EXIT(RenderBucketZero(), testing::ExitedWithCode(1), "GrDeviceRender\\.cpp");
}

static void RenderAnotherType() {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    // A view object registered under a handle named HGrModel makes GrDeviceRender's id check
    // assert in GrId.cpp.
    CObject* view = Make(kGrIdView);
    HHandle handle = HandleCreate(view, "HGrModel", HandleKey('g', 'r', 'm', 'd'), nullptr, nullptr);
    GrDeviceRender(device, 1, &handle, 0);
}

TEST(GrDeviceRenderDeathTest, AHandleOfAnotherType) {
    EXPECT_EXIT(RenderAnotherType(), testing::ExitedWithCode(1), "GrId\\.cpp");
}
