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
    void Draw(uint32_t geometry, uint32_t group, uint32_t drawFlags = 0, uint32_t colour = 0xFF808080,
              uint32_t view = 1, uint32_t lightMask = 0) {
        Dx9DrawRecord r = {};
        r.size = sizeof r;
        r.type = kDx9SubGeoset;
        r.geometryId = geometry;
        r.group = group;
        r.viewId = view;
        r.drawFlags = drawFlags;
        r.colour = colour;
        r.lightMask = lightMask;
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
uint32_t s_materialFlags = 0x4;  // what the material gives the stage passes
constexpr uint32_t kUndrawable = 7;  // a shader whose passes cannot begin
uint32_t s_perf[32];
uint32_t s_normalsFrom = 0xFFFFFFFFu;  // geometry sets from this id on also have normals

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
        s_materialFlags = 0x4;
        s_normalsFrom = 0xFFFFFFFFu;
        memset(s_perf, 0, sizeof s_perf);
        callbacks.getGeosetIndices = [](uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* active) {
            *count = 3;
            *indices = kIndices;
            *active = 3;
        };
        callbacks.getGeosetVertices = [](uint32_t id, uint32_t* count, const void** vertices, uint32_t* format) {
            *count = 3;
            *vertices = kTriangle;
            *format = id >= s_normalsFrom ? 0x5u : 0x1u;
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
            *shaderFlags = s_materialFlags;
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

namespace {

// Registers the hook gives the well-known ids, so that every upload lands
// where the tests look: id, first register, count.
const uint32_t kTestRegisters[][3] = {
    {0, 0, 4},  {1, 4, 4},  {2, 8, 4},  {3, 12, 4}, {4, 16, 4}, {5, 20, 4}, {6, 24, 1},
    {7, 25, 1}, {15, 26, 1}, {23, 27, 1}, {31, 28, 1}, {47, 29, 1}, {48, 30, 1}, {49, 31, 1},
    {50, 32, 1}, {51, 33, 1}, {52, 34, 1}, {53, 35, 6},
};
uint32_t RegisterOf(uint32_t id) {
    for (const auto& r : kTestRegisters)
        if (r[0] == id)
            return r[1];
    return kDx9NoRegister;
}
void TestRegisters(uint32_t* registers) {
    for (uint32_t i = 0; i < 54; ++i)
        registers[i] = kDx9NoRegister;
    for (const auto& r : kTestRegisters)
        registers[r[0]] = r[1] | r[2] << 16;
}

// Views 1 and 2: V translates by (1, 2, 3), P is a perspective-like
// matrix; view 2 moves the eye only.
void ViewMatrices(uint32_t view, float v[4][4], float p[4][4], float eye[3]) {
    static const float kView[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    static const float kProjection[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1, 1}, {0, 0, -0.5f, 0}};
    memcpy(v, kView, 64);
    memcpy(p, kProjection, 64);
    eye[0] = 4;
    eye[1] = 5;
    eye[2] = float(5 + view);
}
uint32_t s_viewCalls;

// Bone 0 moves x by 5 (its last column is not W's); bone 1 moves y by 7.
void PartMatrices(uint32_t, uint32_t, uint32_t* count, const float (**matrices)[4][4]) {
    static const float kBones[2][4][4] = {{{1, 0, 0, 9}, {0, 1, 0, 9}, {0, 0, 1, 9}, {5, 0, 0, 9}},
                                          {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 7, 0, 1}}};
    *count = 2;
    *matrices = kBones;
}

}  // namespace

// The executor's own states and constants, with the register table set by
// the hook.
class Dx9DrawStates : public Dx9DrawDevice {
protected:
    void Prepare() override {
        Dx9DrawDevice::Prepare();
        s_passes = 1;
        s_viewCalls = 0;
        callbacks.getViewMatrices = [](uint32_t view, float v[4][4], float p[4][4], float eye[3]) {
            ++s_viewCalls;
            ViewMatrices(view, v, p, eye);
        };
        callbacks.getPartDeviceMatrices = PartMatrices;
        Dx9DrawSetRegisterHook(TestRegisters);
    }
    void TearDown() override {
        Dx9DrawSetRegisterHook(nullptr);
        Dx9DrawDevice::TearDown();
    }
    // The vertex constant calls that start at reg, in order.
    std::vector<std::vector<float>> Uploads(uint32_t reg) const {
        std::vector<std::vector<float>> out;
        for (const auto& c : recorder->Of(Dx9Recorder::VertexConstant))
            if (c.index == reg)
                out.push_back(c.floats);
        return out;
    }
    std::vector<Dx9Recorder::Call> OwnStates() const {
        static const uint32_t kStates[] = {D3DRS_COLORWRITEENABLE, D3DRS_TEXTUREFACTOR, D3DRS_FOGENABLE,
                                           D3DRS_MULTISAMPLEANTIALIAS, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE,
                                           D3DRS_ZENABLE};
        std::vector<Dx9Recorder::Call> out;
        for (const auto& c : recorder->Of(Dx9Recorder::RenderState))
            for (uint32_t s : kStates)
                if (c.type == s)
                    out.push_back(c);
        return out;
    }
    void Light(uint32_t slot, uint32_t type, const float (&f)[11]) {
        GrPacketLightRecord r = {{sizeof r, kGrPacketLight}, slot, type, {f[0], f[1], f[2]}, {f[3], f[4], f[5]},
                                 {f[6], f[7], f[8]}, f[9], f[10]};
        ASSERT_EQ(kGrResultDone, Dx9SetLight(device, &r.header));
    }
};

TEST_F(Dx9DrawStates, EachStateFollowsItsFlagsAndIsSentOnlyWhenItChanges) {
    constexpr uint32_t kCull = 0x4;  // the material's culling, beside the flags under test
    static const struct {
        const char* name;
        uint32_t shaderFlags, materialFlags, drawFlags[2];
        uint32_t fog, multisampled, targetWithoutDepth;
        std::vector<Dx9Recorder::Call> states;  // of both items, in order
    } kCases[] = {
        {"plain", 0, kCull, {0, 0}, 0, 0, 0, {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0)}},
        {"colour writes off", 0, kCull | 0x20, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 0), RenderCall(D3DRS_FOGENABLE, 0)}},
        {"alpha only", 0, kCull | 0x40, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 8), RenderCall(D3DRS_FOGENABLE, 0)}},
        {"factor 0", 0x40000 | 0x20000, kCull, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_TEXTUREFACTOR, 0),
          RenderCall(D3DRS_FOGENABLE, 0)}},
        {"factor is the colour", 0x20000, kCull, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_TEXTUREFACTOR, 0xC0336699),
          RenderCall(D3DRS_FOGENABLE, 0)}},
        {"fog on, then off for one item", 0, kCull, {0, 0x100}, 1, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0)}},
        {"antialiasing off while multisampled", 0, kCull, {0x200, 0x200}, 0, 1, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0),
          RenderCall(D3DRS_MULTISAMPLEANTIALIAS, 0)}},
        {"antialiasing kept without multisampling", 0, kCull, {0x200, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0)}},
        {"writes off", 0x100, kCull, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0),
          RenderCall(D3DRS_ZWRITEENABLE, 0)}},
        {"writes off 0x800000", 0x800000, kCull, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0),
          RenderCall(D3DRS_ZWRITEENABLE, 0)}},
        {"writes off 0x4000000", 0x4000000, kCull, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0),
          RenderCall(D3DRS_ZWRITEENABLE, 0)}},
        {"writes off for sorted items only", 0x4400000, kCull, {0, 0x40000}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0),
          RenderCall(D3DRS_ZWRITEENABLE, 0)}},
        {"test off", 0x80, kCull, {0, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0), RenderCall(D3DRS_ZENABLE, 0)}},
        {"equal", 0, kCull, {0x4, 0}, 0, 0, 0,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0),
          RenderCall(D3DRS_ZFUNC, D3DCMP_EQUAL), RenderCall(D3DRS_ZFUNC, D3DCMP_LESSEQUAL)}},
        {"target without depth", 0, kCull, {0, 0}, 0, 0, 1,
         {RenderCall(D3DRS_COLORWRITEENABLE, 15), RenderCall(D3DRS_FOGENABLE, 0),
          RenderCall(D3DRS_ZFUNC, D3DCMP_ALWAYS), RenderCall(D3DRS_ZWRITEENABLE, 0)}},
    };
    uint32_t shaderId = 100;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Dx9ResetDrawStateCache(device);
        s_materialFlags = c.materialFlags;
        device->fog.enabled = c.fog;
        device->multisampled = c.multisampled;
        device->renderTarget = c.targetWithoutDepth ? 9 : 0xFFFFFFFFu;
        device->noDepth = c.targetWithoutDepth;
        BatchWriter batch(0);
        batch.Shader(shaderId++, c.shaderFlags);  // a shader object of its own
        batch.Draw(1, 0, c.drawFlags[0], 0xC0336699);
        batch.Draw(2, 0, c.drawFlags[1], 0xC0336699);
        recorder->calls.clear();
        EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
        EXPECT_EQ(2u, Draws().size());
        EXPECT_EQ(c.states, OwnStates());
        Dx9DeviceEndScene(device);
    }
    device->renderTarget = 0xFFFFFFFFu;
    device->noDepth = 0;
    device->multisampled = 0;
}

TEST_F(Dx9DrawStates, ViewWorldAndBonesGoToTheirIdsTransposed) {
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0, 0, 0xFF336699, 1);
    batch.Draw(2, 0, 0, 0xFF336699, 1);
    batch.Draw(3, 0, 0, 0xFF336699, 2);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    ASSERT_EQ(3u, Draws().size());
    // Once per view; view 2 has the same matrices, so only the eye moves.
    EXPECT_EQ(2u, s_viewCalls);
    // P, V and V x P by hand: V x P's last row is (2, 6, 2.5, 3).
    using Floats = std::vector<std::vector<float>>;
    EXPECT_EQ((Floats{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, -0.5f, 0, 0, 1, 0}}), Uploads(RegisterOf(0)));
    EXPECT_EQ((Floats{{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}}), Uploads(RegisterOf(1)));
    EXPECT_EQ((Floats{{2, 0, 0, 2, 0, 3, 0, 6, 0, 0, 1, 2.5f, 0, 0, 1, 3}}), Uploads(RegisterOf(2)));
    EXPECT_EQ((Floats{{4, 5, 6, 1}, {4, 5, 7, 1}}), Uploads(RegisterOf(47)));
    // W is bone 0 with the column (0, 0, 0, 1); W x V and W x V x P.
    EXPECT_EQ((Floats{{1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}), Uploads(RegisterOf(3)));
    EXPECT_EQ((Floats{{1, 0, 0, 6, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}}), Uploads(RegisterOf(4)));
    EXPECT_EQ((Floats{{2, 0, 0, 12, 0, 3, 0, 6, 0, 0, 1, 2.5f, 0, 0, 1, 3}}), Uploads(RegisterOf(5)));
    // Bones: three rows of each transposed, on every item.
    Floats bone0 = Uploads(RegisterOf(53)), bone1 = Uploads(RegisterOf(53) + 3);
    ASSERT_EQ(3u, bone0.size());
    ASSERT_EQ(3u, bone1.size());
    EXPECT_EQ((std::vector<float>{1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}), bone0[0]);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1, 0}), bone1[0]);
    // Id 48: (red, green, blue, alpha) / 255, once for the shared colour.
    EXPECT_EQ((Floats{{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}}), Uploads(RegisterOf(48)));
    // Id 49: the time in seconds of the current eight hours, four times.
    Floats time = Uploads(RegisterOf(49));
    ASSERT_FALSE(time.empty());
    EXPECT_EQ(time[0][0], time[0][1]);
    EXPECT_EQ(time[0][0], time[0][3]);
    EXPECT_GE(time[0][0], 0.0f);
    EXPECT_LT(time[0][0], 28800.0f);
    Dx9DeviceEndScene(device);
}

// A shader that keeps no view (an unlit quad's) bound before one that does,
// both of view 1: the second still gets the view in its own registers.
TEST_F(Dx9DrawStates, TheViewGoesAgainToAShaderThatKeepsItElsewhere) {
    static uint32_t s_bound;
    s_bound = 0;
    Dx9DrawSetRegisterHook([](uint32_t* registers) {
        TestRegisters(registers);
        if (s_bound++ == 0)
            registers[0] = registers[1] = registers[2] = kDx9NoRegister;
    });
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0, 0, 0xFF336699, 1);
    batch.Shader(8, 0);
    batch.Draw(2, 0, 0, 0xFF336699, 1);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    ASSERT_EQ(2u, Draws().size());
    ASSERT_EQ(2u, s_bound);
    using Floats = std::vector<std::vector<float>>;
    EXPECT_EQ((Floats{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, -0.5f, 0, 0, 1, 0}}), Uploads(RegisterOf(0)));
    EXPECT_EQ((Floats{{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}}), Uploads(RegisterOf(1)));
    EXPECT_EQ((Floats{{2, 0, 0, 2, 0, 3, 0, 6, 0, 0, 1, 2.5f, 0, 0, 1, 3}}), Uploads(RegisterOf(2)));
    Dx9DeviceEndScene(device);
}

TEST_F(Dx9DrawStates, LightsOfTheItemGoToTheirIds) {
    // Directional slot 3 and point slot 5; f0-f2 colour (blue first),
    // f3-f5 ambient, f6-f8 the vector, f10 the range.
    Light(3, 0, {0.125f, 0.25f, 0.5f, 0.125f, 0.25f, 0.5f, 0, 0, -1, 0, 100});
    Light(5, 1, {0.5f, 0.25f, 0.75f, 0.5f, 0.25f, 0.125f, 1, 2, 3, 0, 64});
    BatchWriter batch(0);
    batch.Shader(6, 0x80000);  // lit
    batch.Draw(1, 0, 0, 0xFFFFFFFF, 1, 1u << 3 | 1u << 5);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    ASSERT_EQ(1u, Draws().size());
    using Floats = std::vector<std::vector<float>>;
    EXPECT_EQ((Floats{{0.625f, 0.5f, 0.625f, 0}}), Uploads(RegisterOf(6)));  // both ambient terms
    EXPECT_EQ((Floats{{0.5f, 0.25f, 0.125f, 0}}), Uploads(RegisterOf(7)));
    EXPECT_EQ((Floats{{0, 0, -1, 0}}), Uploads(RegisterOf(15)));
    EXPECT_EQ((Floats{{0.75f, 0.25f, 0.5f, 64}}), Uploads(RegisterOf(23)));
    EXPECT_EQ((Floats{{1, 2, 3, 2}}), Uploads(RegisterOf(31)));  // 1 / (32 / 64)
    Dx9DeviceEndScene(device);
    // Only the point light: ids 15 and 7 go to zero.
    BatchWriter pointOnly(0);
    pointOnly.Shader(6, 0x80000);
    pointOnly.Draw(1, 0, 0, 0xFFFFFFFF, 1, 1u << 5);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, pointOnly.Packet()));
    EXPECT_EQ((Floats{{0, 0, 0, 0}}), Uploads(RegisterOf(7)));
    EXPECT_EQ((Floats{{0, 0, 0, 0}}), Uploads(RegisterOf(15)));
    EXPECT_EQ((Floats{{0.125f, 0.25f, 0.5f, 0}}), Uploads(RegisterOf(6)));
    Dx9DeviceEndScene(device);
    // Unlit: no light constant at all.
    BatchWriter unlit(0);
    unlit.Shader(6, 0);
    unlit.Draw(1, 0, 0, 0xFFFFFFFF, 1, 1u << 3);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, unlit.Packet()));
    for (uint32_t id : {6u, 7u, 15u, 23u, 31u})
        EXPECT_TRUE(Uploads(RegisterOf(id)).empty()) << id;
    Dx9DeviceEndScene(device);
}

TEST_F(Dx9DrawStates, HazeVectorsComeFromTheFogPackets) {
    GrPacketFogRecord fog = {{sizeof fog, kGrPacketFog}, 0xFF336699, 10, 50, 0};
    ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &fog.header));
    GrPacketFogRangeRecord range = {{sizeof range, kGrPacketFogRange}, 20, 120, 0};
    ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &range.header));
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0);
    batch.Draw(2, 0);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    using Floats = std::vector<std::vector<float>>;
    // Colour (r, g, b, 1); height: start, 1 / (2 x 100), 1 / 100, 120 / 100;
    // linear: start, end, 1 / 40, 50 / 40. Sent once: the caches hold them.
    EXPECT_EQ((Floats{{0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}}), Uploads(RegisterOf(50)));
    EXPECT_EQ((Floats{{20, 0.005f, 0.01f, 1.2f}}), Uploads(RegisterOf(51)));
    EXPECT_EQ((Floats{{10, 50, 0.025f, 1.25f}}), Uploads(RegisterOf(52)));
    Dx9DeviceEndScene(device);
}

namespace {

// The real preparation, then item 2 loses its index range and item 3 its
// vertex range.
void DropRanges(Dx9Device* device, const Dx9DrawItem& item, uint32_t* key, Dx9DrawItem* out) {
    const Dx9DrawRecord* d = item.draw;
    Dx9BufferItem b = {d->geometryId, d->drawFlags, d->viewId, d->modelId, d->part};
    Dx9BufferPrepareGeoset(device, item.shader->shaderFlags, b, &out->preTransformed, key, &out->vertices,
                           &out->indices, &out->vertexCount);
    if (d->geometryId == 2)
        out->indices = nullptr;
    if (d->geometryId == 3)
        out->vertices = nullptr;
}

}  // namespace

TEST_F(Dx9DrawStates, DrawCallsTakeTheirRangesAndMissingRangesDrawPlainOrNot) {
    Dx9DrawSetPrepareHook(DropRanges);
    BatchWriter batch(0);
    batch.Shader(6, 0);
    for (uint32_t i = 1; i <= 4; ++i)
        batch.Draw(i, 0);
    recorder->calls.clear();
    uint32_t result = Dx9DrawBatchExecute(device, batch.Packet());
    Dx9DrawSetPrepareHook(nullptr);
    ASSERT_EQ(kGrResultDone, result);
    auto draws = Draws();
    ASSERT_EQ(3u, draws.size());
    uint32_t count = 0;
    const Dx9DrawItem* items = Dx9DrawItems(&count);
    ASSERT_EQ(4u, count);
    const uint32_t kItemOf[3] = {0, 1, 3};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Dx9DrawItem& item = items[kItemOf[i]];
        uint32_t vFirst = 0, vCount = 0;
        Dx9BufferRange(item.vertices, &vFirst, &vCount);
        if (i == 1) {
            // No index range: the vertex range, unindexed.
            EXPECT_EQ(Dx9Recorder::DrawCall, draws[i].kind);
            EXPECT_EQ(vFirst, draws[i].index);
            EXPECT_EQ(vCount / 3, draws[i].type);
            continue;
        }
        uint32_t iFirst = 0, iCount = 0;
        Dx9BufferRange(item.indices, &iFirst, &iCount);
        EXPECT_EQ(Dx9Recorder::DrawIndexedCall, draws[i].kind);
        EXPECT_EQ(vFirst, draws[i].index);  // base vertex
        EXPECT_EQ(iFirst, draws[i].value);  // start index
        EXPECT_EQ(iCount / 3, draws[i].type);
    }
    EXPECT_EQ(3u, s_perf[2]);
    Dx9DeviceEndScene(device);
}

TEST_F(Dx9DrawStates, TheNextBatchBindsEverythingAgain) {
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0);
    batch.Draw(2, 0);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(1u, s_viewCalls);
    EXPECT_EQ(1u, s_perf[7]);  // one binding for the shared texture set
    EXPECT_EQ(1u, s_perf[6]);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    // The view and the texture set are fetched and bound again, the vertex
    // shader set again.
    EXPECT_EQ(2u, s_viewCalls);
    EXPECT_EQ(2u, s_perf[7]);
    auto shaders = recorder->Of(Dx9Recorder::SetVertexShaderCall);
    ASSERT_LE(2u, shaders.size());
    EXPECT_NE(nullptr, shaders.front().shader);
    EXPECT_EQ(nullptr, shaders.back().shader);
    Dx9DeviceEndScene(device);
}

namespace {

// Expected values from MakeDx9ClipCases.py: the plane z = 4 through the
// views' V x P, and the oblique projection it gives.
const float kClipPlane[4] = {0, 0, 14, -13};
const float kObliqueP[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, -7, 0, 0, 1, 0};
const float kObliqueVP[16] = {2, 0, 0, 2, 0, 3, 0, 6, 0, 0, 1, -4, 0, 0, 1, 3};

void ExpectNear(const float* expected, const std::vector<float>& actual, uint32_t n) {
    ASSERT_EQ(n, actual.size());
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-4f) << i;
}

}  // namespace

class Dx9DrawClip : public Dx9DrawStates {
protected:
    void SetPlane() {
        struct {
            GrPacketClipPlanesRecord header;
            float plane[4];
        } packet = {{{sizeof packet, kGrPacketClipPlanes}, 0, 1}, {0, 0, 1, -4}};
        ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &packet.header.header));
    }
    uint32_t ClipEnables() const {
        uint32_t n = 0;
        for (const auto& c : recorder->Of(Dx9Recorder::RenderState))
            n += c.type == D3DRS_CLIPPLANEENABLE ? 1 : 0;
        return n;
    }
};

TEST_F(Dx9DrawClip, UserPlanesGoInOncePerViewThroughTheInverseTransposeOfVP) {
    device->adapter.compatFlags &= ~0x1u;  // Wine's device has it: the plain path by hand
    SetPlane();
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0, 0, 0xFFFFFFFF, 1);
    batch.Draw(2, 0, 0, 0xFFFFFFFF, 1);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(1u, ClipEnables());
    EXPECT_EQ(1u, device->clipPlaneView);
    float plane[4] = {};
    ASSERT_EQ(D3D_OK, device->d3dDevice->GetClipPlane(0, plane));
    ExpectNear(kClipPlane, std::vector<float>(plane, plane + 4), 4);
    // The plain projection reaches ids 0 and 2.
    using Floats = std::vector<std::vector<float>>;
    EXPECT_EQ((Floats{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, -0.5f, 0, 0, 1, 0}}), Uploads(RegisterOf(0)));
    // The next batch sees the view anew, but the planes stand for it.
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(0u, ClipEnables());
    Dx9DeviceEndScene(device);
}

TEST_F(Dx9DrawClip, TheObliqueProjectionReplacesThePlanes) {
    ASSERT_TRUE(device->adapter.compatFlags & 0x1);
    SetPlane();
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0, 0, 0xFFFFFFFF, 1);
    recorder->calls.clear();
    ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(0u, ClipEnables());
    auto p = Uploads(RegisterOf(0)), vp = Uploads(RegisterOf(2)), v = Uploads(RegisterOf(1));
    ASSERT_EQ(1u, p.size());
    ASSERT_EQ(1u, vp.size());
    ExpectNear(kObliqueP, p[0], 16);
    ExpectNear(kObliqueVP, vp[0], 16);
    // V itself is untouched.
    EXPECT_EQ((std::vector<std::vector<float>>{{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}}), v);
    Dx9DeviceEndScene(device);
}

namespace {

// The real preparation, with item 2's vertices already in world space.
void PreTransformSecond(Dx9Device* device, const Dx9DrawItem& item, uint32_t* key, Dx9DrawItem* out) {
    const Dx9DrawRecord* d = item.draw;
    Dx9BufferItem b = {d->geometryId, d->drawFlags, d->viewId, d->modelId, d->part};
    Dx9BufferPrepareGeoset(device, item.shader->shaderFlags, b, &out->preTransformed, key, &out->vertices,
                           &out->indices, &out->vertexCount);
    out->preTransformed = d->geometryId == 2 ? 1 : 0;
}

}  // namespace

TEST_F(Dx9DrawStates, APreTransformedItemHasTheIdentityForWorldAndNoBones) {
    Dx9DrawSetPrepareHook(PreTransformSecond);
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0);
    batch.Draw(2, 0);
    recorder->calls.clear();
    uint32_t result = Dx9DrawBatchExecute(device, batch.Packet());
    Dx9DrawSetPrepareHook(nullptr);
    ASSERT_EQ(kGrResultDone, result);
    ASSERT_EQ(2u, Draws().size());
    using Floats = std::vector<std::vector<float>>;
    // Bone 0 for the first item, the identity for the second; W x V and
    // W x V x P follow.
    EXPECT_EQ((Floats{{1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}),
              Uploads(RegisterOf(3)));
    EXPECT_EQ((Floats{{1, 0, 0, 6, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}}),
              Uploads(RegisterOf(4)));
    EXPECT_EQ(1u, Uploads(RegisterOf(53)).size());  // the first item's bones only
    Dx9DeviceEndScene(device);
}

// When no vertex shader can be made for an item, it is not drawn.
TEST_F(Dx9DrawStates, AnItemWithoutAVertexShaderIsSkipped) {
    recorder->refuseVertexShaders = 1000;
    BatchWriter batch(0);
    batch.Shader(6, 0);
    batch.Draw(1, 0);
    batch.Draw(2, 0);
    recorder->calls.clear();
    EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_LT(0u, recorder->vertexShadersAsked);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(0u, s_perf[2]);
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

// The unlit stage shader reads positions only: items whose vertices also
// carry normals draw in their own vertex format but with the same vertex
// shader, made once, so that the change of format changes no shader.
TEST_F(Dx9DrawDevice, AChangeOfFormatAloneKeepsTheVertexShader) {
    s_passes = 1;
    s_normalsFrom = 3;
    BatchWriter batch(0);
    batch.Shader(6, 0);
    for (uint32_t i = 1; i <= 4; ++i)
        batch.Draw(i, 0);
    ASSERT_EQ(0, Dx9BuildDrawItems(device, batch.Packet()));
    uint32_t count = 0;
    const Dx9DrawItem* items = Dx9DrawItems(&count);
    ASSERT_EQ(4u, count);
    EXPECT_NE(Dx9BufferFormat(items[0].vertices), Dx9BufferFormat(items[2].vertices));
    recorder->calls.clear();
    const uint32_t asked = recorder->vertexShadersAsked;
    EXPECT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
    EXPECT_EQ(4u, Draws().size());
    EXPECT_EQ(asked + 1, recorder->vertexShadersAsked);
    std::vector<const void*> set;
    for (const auto& c : recorder->Of(Dx9Recorder::SetVertexShaderCall))
        set.push_back(c.shader);
    ASSERT_EQ(2u, set.size());  // the items' shader, then none at the batch's end
    EXPECT_NE(nullptr, set[0]);
    EXPECT_EQ(nullptr, set[1]);
    Dx9DeviceEndScene(device);
}
