#include "Dx9Draw.h"
#include "Dx9BufferLocal.h"
#include "Dx9Shader.h"
#include "Dx9ShaderConst.h"
#include "GrMatLocal.h"
#include "GrMatShader.h"
#include "LogWatch.h"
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
    void Draw(uint32_t geometry, uint32_t group, uint32_t drawFlags = 0) {
        Dx9DrawRecord r = {};
        r.size = sizeof r;
        r.type = kDx9SubGeoset;
        r.geometryId = geometry;
        r.group = group;
        r.viewId = 1;
        r.drawFlags = drawFlags;
        r.colour = 0xFF808080;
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

namespace {

// One triangle per geometry set, positions only.
const float kTriangle[9] = {-1, -1, 0.5f, 1, -1, 0.5f, 0, 1, 0.5f};
const uint16_t kIndices[3] = {0, 1, 2};
uint32_t s_passes = 3;
constexpr uint32_t kUndrawable = 7;  // a shader whose passes cannot begin
uint32_t s_perf[32];

GrMatStageRecord Stage() {
    return {0x1, 13, 0, 0, -1, 0, -1, -1, -1};
}
GrMatStageRecord End() {
    return {0, 0, kGrMatPassEnd, 0, -1, kGrMatNoSet, kGrMatNoSet, -1, -1};
}

}  // namespace

// Whole batches on the device: geometry sets through the buffers, a shader
// of texture stages with s_passes passes, one view and one bone.
class Dx9DrawDevice : public Dx9TestDevice {
protected:
    void Prepare() override {
        s_passes = 3;
        memset(s_perf, 0, sizeof s_perf);
        callbacks.getGeosetIndices = [](uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* active) {
            *count = 3;
            *indices = kIndices;
            *active = 3;
        };
        callbacks.getGeosetVertices = [](uint32_t, uint32_t* count, const void** vertices, uint32_t* format) {
            *count = 3;
            *vertices = kTriangle;
            *format = 0x1;
        };
        callbacks.convertVertices = [](void* out, uint32_t to, const void* in, uint32_t from, uint32_t count,
                                       const GrXform*) {
            uint32_t stride = Dx9BufferStride(to);
            for (uint32_t i = 0; i < count; ++i) {
                memset(static_cast<uint8_t*>(out) + i * stride, 0, stride);
                memcpy(static_cast<uint8_t*>(out) + i * stride, static_cast<const float*>(in) + 3 * i, 12);
            }
        };
        callbacks.shaderGetPass = [](uint32_t shaderId, uint32_t pass, uint32_t* counts, GrMatStageRecord* records,
                                     uint32_t* shaderFlags, uint32_t* last) -> uint32_t {
            *shaderFlags = 0x4;
            *last = pass + 1 >= s_passes ? 1 : 0;
            records[0] = Stage();
            if (shaderId == kUndrawable)
                records[0].colourOp = 1;  // an op that texture stages cannot draw
            records[1] = End();
            counts[pass] = 2;
            return 1;
        };
        callbacks.markResident = [](uint32_t, uint32_t, uint32_t) {};
        callbacks.materialGetTextureIds = [](uint32_t, uint32_t* count, const uint32_t** ids) {
            *count = 0;
            *ids = nullptr;
        };
        callbacks.getViewMatrices = [](uint32_t, float view[4][4], float projection[4][4], float eye[3]) {
            memset(view, 0, 64);
            memset(projection, 0, 64);
            for (int i = 0; i < 4; ++i)
                view[i][i] = projection[i][i] = 1;
            eye[0] = eye[1] = eye[2] = 0;
        };
        callbacks.getPartDeviceMatrices = [](uint32_t, uint32_t, uint32_t* count, const float (**matrices)[4][4]) {
            static const float kIdentity[1][4][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
            *count = 1;
            *matrices = kIdentity;
        };
        callbacks.perfAdd = [](uint32_t counter, uint32_t amount) -> uint32_t {
            s_perf[counter] += amount;
            return 0;
        };
    }
    std::vector<Dx9Recorder::Call> Draws() const {
        std::vector<Dx9Recorder::Call> out;
        for (const auto& c : recorder->calls)
            if (c.kind == Dx9Recorder::DrawCall || c.kind == Dx9Recorder::DrawIndexedCall)
                out.push_back(c);
        return out;
    }
    std::vector<uint32_t> StatesOf(uint32_t state) const {
        std::vector<uint32_t> out;
        for (const auto& c : recorder->Of(Dx9Recorder::RenderState))
            if (c.type == state)
                out.push_back(c.value);
        return out;
    }
    static uint32_t Bits(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
};

TEST_F(Dx9DrawDevice, ThreePassesRunOverTheWholeRunWithEqualDepthAndGrowingBias) {
    BatchWriter batch(0);
    batch.Shader(6, 0x40000000);
    for (uint32_t i = 1; i <= 4; ++i)
        batch.Draw(i, 0);
    recorder->calls.clear();
    EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    auto draws = Draws();
    ASSERT_EQ(12u, draws.size());
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Dx9Recorder::DrawIndexedCall, draws[i].kind);
        EXPECT_EQ(1u, draws[i].type);  // one triangle
        // Items 1 to 4 again on every pass.
        EXPECT_EQ(draws[i % 4].index, draws[i].index);
        EXPECT_EQ(draws[i % 4].value, draws[i].value);
    }
    for (uint32_t i = 1; i < 4; ++i)
        EXPECT_NE(std::make_pair(draws[0].index, draws[0].value), std::make_pair(draws[i].index, draws[i].value));
    EXPECT_EQ((std::vector<uint32_t>{D3DCMP_EQUAL}), StatesOf(D3DRS_ZFUNC));
    EXPECT_EQ((std::vector<uint32_t>{Bits(-1.0f / 65535.0f), Bits(-2.0f / 65535.0f)}), StatesOf(D3DRS_DEPTHBIAS));
    // -1.5259022e-5: struct.pack("<f", -1 / 65535) in Python.
    EXPECT_EQ(0xB7800080u, Bits(-1.0f / 65535.0f));
    EXPECT_EQ(12u, s_perf[2]);
    EXPECT_EQ(3u, s_perf[7]);  // the set is bound again on every pass
    EXPECT_EQ(1u, s_perf[6]);
    Dx9DeviceEndScene(device);
}

TEST_F(Dx9DrawDevice, DrawFlag0x40KeepsLessOrEqualOnLaterPasses) {
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0, 0x40);
    recorder->calls.clear();
    EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(3u, Draws().size());
    EXPECT_TRUE(StatesOf(D3DRS_ZFUNC).empty());
    EXPECT_TRUE(StatesOf(D3DRS_DEPTHBIAS).empty());
    Dx9DeviceEndScene(device);
}

TEST_F(Dx9DrawDevice, ADriverInternalErrorStopsTheBatchAndStillUnbinds) {
    s_passes = 1;
    BatchWriter batch(0);
    batch.Shader(6, 0);
    for (uint32_t i = 1; i <= 4; ++i)
        batch.Draw(i, 0);
    recorder->calls.clear();
    recorder->failDrawsFrom = 1;
    EXPECT_EQ(3u, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(2u, Draws().size());
    auto vertexShaders = recorder->Of(Dx9Recorder::SetVertexShaderCall);
    auto pixelShaders = recorder->Of(Dx9Recorder::SetPixelShaderCall);
    ASSERT_FALSE(vertexShaders.empty());
    ASSERT_FALSE(pixelShaders.empty());
    EXPECT_EQ(nullptr, vertexShaders.back().shader);
    EXPECT_EQ(nullptr, pixelShaders.back().shader);
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 1, stride = 1;
    ASSERT_EQ(D3D_OK, recorder->GetStreamSource(0, &stream, &offset, &stride));
    EXPECT_EQ(nullptr, stream);
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(D3D_OK, recorder->GetIndices(&indices));
    EXPECT_EQ(nullptr, indices);
    EXPECT_EQ(2u, s_perf[2]);
    Dx9DeviceEndScene(device);
}

// The stage's texture index comes from a material file: one beyond the
// set binds nothing and is logged, throttled.
TEST_F(Dx9DrawDevice, AStageIndexBeyondTheSetBindsNothing) {
    callbacks.materialGetTextureIds = [](uint32_t, uint32_t* count, const uint32_t** ids) {
        *count = 0;
        *ids = nullptr;
    };
    Dx9TextureSetRecord set = {sizeof set, kDx9SubTextureSet, 4, 1.0f};
    const uint32_t kStages[2] = {0xFFFFFFFFu, 3};
    LogWatch log;
    Dx9BindTextureSet(device, &set, 2, kStages);
    EXPECT_EQ(1, log.Count(L"asks texture 3 of a set of 0"));
}

TEST_F(Dx9DrawDevice, AShaderWhosePassZeroCannotBeginDrawsNoneOfItsItems) {
    s_passes = 1;
    device->adapter.textureStages = 1;
    BatchWriter batch(0);
    batch.Shader(kUndrawable, 0);
    batch.Draw(1, 0);
    batch.Draw(2, 0);
    batch.Shader(6, 0);
    batch.Draw(3, 0);
    recorder->calls.clear();
    EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(1u, Draws().size());
    EXPECT_EQ(1u, s_perf[2]);
    Dx9DeviceEndScene(device);
}

// A batch ends with no shaders set on the device: the next batch of the
// same shader sets its vertex shader again before it draws, rather than
// drawing through the fixed pipeline.
TEST_F(Dx9DrawDevice, ASecondBatchOfTheSameShaderSetsItsVertexShaderAgain) {
    s_passes = 1;
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        recorder->calls.clear();
        EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
        // The shader in force at the draw: the last one set before it.
        const void* atDraw = nullptr;
        bool drew = false;
        for (const auto& c : recorder->calls) {
            if (c.kind == Dx9Recorder::SetVertexShaderCall && !drew)
                atDraw = c.shader;
            if (c.kind == Dx9Recorder::DrawCall || c.kind == Dx9Recorder::DrawIndexedCall)
                drew = true;
        }
        EXPECT_TRUE(drew);
        EXPECT_NE(nullptr, atDraw);
        auto vertexShaders = recorder->Of(Dx9Recorder::SetVertexShaderCall);
        ASSERT_FALSE(vertexShaders.empty());
        EXPECT_EQ(nullptr, vertexShaders.back().shader);
    }
    Dx9DeviceEndScene(device);
}
