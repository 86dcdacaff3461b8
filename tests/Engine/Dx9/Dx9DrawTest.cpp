#include "Dx9Draw.h"
#include "Dx9ShaderConst.h"
#include "Dx9TestDevice.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// A batch written as the front end lays it out: header, then records.
class BatchWriter {
public:
    explicit BatchWriter(uint32_t ambient) {
        Dx9DrawBatchRecord header = {16, kGrPacketDrawBatch, ambient, 16};
        Put(&header, sizeof header);
    }
    void Shader(uint32_t id, uint32_t flags) {
        Dx9ShaderRecord r = {sizeof r, kDx9SubShader, id, flags};
        Put(&r, sizeof r);
    }
    void TextureSet(uint32_t id, float priority) {
        Dx9TextureSetRecord r = {sizeof r, kDx9SubTextureSet, id, priority};
        Put(&r, sizeof r);
    }
    // The format key rides in the geometry id's tens for the preparation
    // double; the units tell items apart.
    void Draw(uint32_t geometry, uint32_t group) {
        Dx9DrawRecord r = {};
        r.size = sizeof r;
        r.type = kDx9SubGeoset;
        r.geometryId = geometry;
        r.group = group;
        Put(&r, sizeof r);
    }
    const GrPacket* Packet() {
        uint32_t size = uint32_t(m_bytes.size());
        memcpy(m_bytes.data() + 12, &size, 4);
        return reinterpret_cast<const GrPacket*>(m_bytes.data());
    }

private:
    void Put(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    std::vector<uint8_t> m_bytes;
};

// The key of an item is its geometry id's tens; nothing is allocated.
void KeyFromGeometry(Dx9Device*, const Dx9DrawItem& item, uint32_t* key, Dx9DrawItem*) {
    *key = item.draw->geometryId / 10;
}

class Dx9DrawOrderTest : public testing::Test {
protected:
    void SetUp() override { Dx9DrawSetPrepareHook(KeyFromGeometry); }
    void TearDown() override { Dx9DrawSetPrepareHook(nullptr); }
    // The geometry ids in list order.
    static std::vector<uint32_t> Walk(int32_t head) {
        uint32_t count = 0;
        const Dx9DrawItem* items = Dx9DrawItems(&count);
        std::vector<uint32_t> out;
        for (int32_t at = head; at >= 0 && out.size() <= count; at = items[at].next)
            out.push_back(items[at].draw->geometryId);
        return out;
    }
};

}  // namespace

TEST_F(Dx9DrawOrderTest, ThreeFormatsGetChainsTheRestKeepsSubmissionOrder) {
    // Formats A B A C D E D (ids: format * 10 + submission), then a second
    // group with A again.
    BatchWriter batch(0);
    batch.Shader(1, 0);
    const uint32_t kFormats[] = {1, 2, 1, 3, 4, 5, 4};
    for (uint32_t i = 0; i < 7; ++i)
        batch.Draw(kFormats[i] * 10 + i, 1);
    batch.Draw(17, 2);
    int32_t head = Dx9BuildDrawItems(nullptr, batch.Packet());
    EXPECT_EQ((std::vector<uint32_t>{10, 12, 21, 33, 44, 55, 46, 17}), Walk(head));
}

TEST_F(Dx9DrawOrderTest, ItemsTakeTheLastShaderAndTextureSetBeforeThem) {
    BatchWriter batch(0);
    batch.Shader(4, 0x80);
    batch.Draw(10, 0);
    batch.TextureSet(9, 2.5f);
    batch.Draw(11, 0);
    batch.Shader(5, 0);
    batch.TextureSet(8, 1.0f);
    batch.Draw(12, 0);
    int32_t head = Dx9BuildDrawItems(nullptr, batch.Packet());
    ASSERT_EQ((std::vector<uint32_t>{10, 11, 12}), Walk(head));
    uint32_t count = 0;
    const Dx9DrawItem* items = Dx9DrawItems(&count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(4u, items[0].shader->shaderId);
    EXPECT_EQ(nullptr, items[0].textureSet);
    EXPECT_EQ(4u, items[1].shader->shaderId);
    EXPECT_EQ(9u, items[1].textureSet->textureSetId);
    EXPECT_EQ(5u, items[2].shader->shaderId);
    EXPECT_EQ(8u, items[2].textureSet->textureSetId);
}

TEST_F(Dx9DrawOrderTest, AnEmptyBatchHasNoItems) {
    BatchWriter batch(0);
    EXPECT_EQ(-1, Dx9BuildDrawItems(nullptr, batch.Packet()));
}

class Dx9DrawTest : public Dx9TestDevice {};

TEST_F(Dx9DrawTest, ABatchWithoutDrawRecordsSetsOnlyTheAmbientColour) {
    BatchWriter batch(0xFF204060);
    recorder->calls.clear();
    EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ((std::vector<Dx9Recorder::Call>{RenderCall(D3DRS_AMBIENT, 0xFF204060)}), recorder->calls);
    // The same colour again is cached.
    recorder->calls.clear();
    EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_TRUE(recorder->calls.empty());
    Dx9DeviceEndScene(device);
}
