#include "Dx9Draw.h"
#include "Dx9ShaderConst.h"
#include "Dx9TestDevice.h"
#include "GrFvfConvert.h"
#include "GrMatShader.h"
#include "ImgFmt.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>

// Whole batches drawn on Wine's Direct3D and read back: a textured quad, a
// lit quad, a translucent quad over an opaque one and a two-pass material.
// V and P are the identity, so positions are clip coordinates; llvmpipe's
// filtering and lighting get a tolerance.

namespace {

// Geometry sets by id: 1 a full-screen quad with texture coordinates,
// 2 the same with normals facing the eye, 3 the left half of the screen,
// 4 the whole screen, 5 a quad for a perspective view.
struct Quad {
    uint32_t format;
    std::vector<float> vertices;
};
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
const Quad& QuadOf(uint32_t id) {
    static const Quad kTextured = {0x101, {-1, 1, 0.5f, 0, 0, 1, 1, 0.5f, 1, 0, 1, -1, 0.5f, 1, 1, -1, -1, 0.5f, 0, 1}};
    static const Quad kLit = {0x5, {-1, 1, 0.5f, 0, 0, -1, 1, 1, 0.5f, 0, 0, -1, 1, -1, 0.5f, 0, 0, -1,
                                    -1, -1, 0.5f, 0, 0, -1}};
    static const Quad kLeft = {0x1, {-1, 1, 0.5f, 0, 1, 0.5f, 0, -1, 0.5f, -1, -1, 0.5f}};
    static const Quad kFull = {0x1, {-1, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f, -1, -1, 0.5f}};
    // 5: filling a 90-degree view at 10 units in front of the eye.
    static const Quad kFar = {0x1, {-10, 10, 10, 10, 10, 10, 10, -10, 10, -10, -10, 10}};
    return id == 1 ? kTextured : id == 2 ? kLit : id == 3 ? kLeft : id == 5 ? kFar : kFull;
}

// Texture 1: 2 x 2 texels, red, green (top), blue, white (bottom).
const uint32_t kTexels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
const uint32_t kTextureSet[1] = {1};

// Materials by shader id: the records of each pass.
constexpr int32_t kTexture = 0x1, kTextureAlpha = 0x2, kFactor = 0x4, kFactorAlpha = 0x8, kDiffuse = 0x10,
                  kDiffuseAlpha = 0x20;
constexpr int32_t kSelect = 0, kOpaque = 0, kAdd = 3, kBlendAlpha = 7;
struct Pass {
    int32_t args, blend;
    int32_t texture;
};
std::vector<std::vector<Pass>> s_materials;

GrMatStageRecord StageOf(const Pass& p) {
    return {p.args, kSelect, kSelect, 0, p.texture, 0, -1, -1, -1};
}

class Writer {
public:
    Writer() {
        Dx9DrawBatchRecord header = {16, kGrPacketDrawBatch, 0xFF000000, 16};
        Put(&header, sizeof header);
    }
    void Shader(uint32_t id, uint32_t flags) {
        Dx9ShaderRecord r = {sizeof r, kDx9SubShader, id, flags};
        Put(&r, sizeof r);
    }
    void TextureSet(uint32_t id) {
        Dx9TextureSetRecord r = {sizeof r, kDx9SubTextureSet, id, 1.0f};
        Put(&r, sizeof r);
    }
    void Draw(uint32_t geometry, uint32_t group, uint32_t colour, uint32_t lightMask = 0, uint32_t drawFlags = 0) {
        Dx9DrawRecord r = {};
        r.drawFlags = drawFlags;
        r.size = sizeof r;
        r.type = kDx9SubGeoset;
        r.geometryId = geometry;
        r.group = group;
        r.viewId = 1;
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

}  // namespace

class Dx9DrawScreen : public Dx9TestDevice {
protected:
    void Prepare() override {
        s_materials.clear();
        callbacks.getGeosetIndices = [](uint32_t, uint32_t* count, const uint16_t** indices, uint32_t* active) {
            *count = 6;
            *indices = kQuadIndices;
            *active = 6;
        };
        callbacks.getGeosetVertices = [](uint32_t id, uint32_t* count, const void** vertices, uint32_t* format) {
            *count = 4;
            *vertices = QuadOf(id).vertices.data();
            *format = QuadOf(id).format;
        };
        callbacks.convertVertices = GrFvfConvertVertices;
        callbacks.shaderGetPass = [](uint32_t shaderId, uint32_t pass, uint32_t* counts, GrMatStageRecord* records,
                                     uint32_t* shaderFlags, uint32_t* last) -> uint32_t {
            const std::vector<Pass>& passes = s_materials.at(shaderId);
            *shaderFlags = 0;  // no culling
            *last = pass + 1 >= passes.size() ? 1 : 0;
            records[0] = StageOf(passes[pass]);
            records[1] = {0, passes[pass].blend, kGrMatPassEnd, 0, -1, kGrMatNoSet, kGrMatNoSet, -1, -1};
            counts[pass] = 2;
            return 1;
        };
        callbacks.markResident = [](uint32_t, uint32_t, uint32_t) {};
        callbacks.materialGetTextureIds = [](uint32_t, uint32_t* count, const uint32_t** ids) {
            *count = 1;
            *ids = kTextureSet;
        };
        callbacks.textureGetKind = [](uint32_t) -> uint32_t { return 0; };
        callbacks.textureExists = [](uint32_t) -> uint32_t { return 1; };
        callbacks.textureDropImage = [](uint32_t) {};
        callbacks.textureGetInfo = [](uint32_t, ImgSize* size, uint32_t* levels, uint32_t* flags) {
            *size = {2, 2};
            *levels = 1;
            *flags = 0;
        };
        callbacks.textureGetFormat = [](uint32_t, uint32_t n, uint32_t* format, uint32_t* bits) -> uint32_t {
            if (n)
                return 0;
            *format = IMG_FORMAT_ARGB_8888;
            *bits = 32;
            return 1;
        };
        callbacks.textureBlt = [](uint32_t, void* bits, uint32_t, uint32_t pitch, uint32_t) {
            for (uint32_t y = 0; y < 2; ++y)
                memcpy(static_cast<uint8_t*>(bits) + y * pitch, kTexels + 2 * y, 8);
        };
        callbacks.getViewMatrices = [](uint32_t, float view[4][4], float projection[4][4], float eye[3]) {
            memset(view, 0, 64);
            memset(projection, 0, 64);
            for (int i = 0; i < 4; ++i)
                view[i][i] = projection[i][i] = 1;
            eye[0] = eye[1] = 0;
            eye[2] = -1;
        };
        callbacks.getPartDeviceMatrices = [](uint32_t, uint32_t, uint32_t* count, const float (**matrices)[4][4]) {
            static const float kIdentity[1][4][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
            *count = 1;
            *matrices = kIdentity;
        };
    }
    uint32_t Material(std::vector<Pass> passes) {
        if (s_materials.empty())
            s_materials.emplace_back();  // id 0 names none
        s_materials.push_back(std::move(passes));
        return uint32_t(s_materials.size() - 1);
    }
    void Clear() {
        GrPacketClearRecord r = {{sizeof r, kGrPacketClear}, 3, 0xFF000000};
        ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &r.header));
    }
    void Draw(Writer& batch) {
        ASSERT_EQ(kGrResultDone, Dx9DrawBatchExecute(device, batch.Packet()));
        Dx9DeviceEndScene(device);
    }
    std::vector<uint32_t> ReadBack() { return Dx9TestReadBack(device); }
    // Each channel within tolerance of the expected RGB.
    static void ExpectColour(uint32_t expected, uint32_t actual, int tolerance) {
        for (int shift = 0; shift <= 16; shift += 8) {
            int e = int(expected >> shift & 0xFF), a = int(actual >> shift & 0xFF);
            EXPECT_LE(std::abs(e - a), tolerance) << std::hex << "expected 0x" << expected << ", got 0x" << actual;
        }
    }
    uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) const {
        return pixels.at(y * device->backBufferWidth + x);
    }
};

TEST_F(Dx9DrawScreen, ATexturedQuadShowsItsTexels) {
    uint32_t material = Material({{kTexture | kTextureAlpha, kOpaque, 0}});
    Clear();
    Writer batch;
    batch.Shader(material, 0);
    batch.TextureSet(4);
    batch.Draw(1, 0, 0xFFFFFFFF);
    Draw(batch);
    std::vector<uint32_t> pixels = ReadBack();
    ASSERT_EQ(64u * 64u, pixels.size());
    // The quadrants' middles fall on texel centres under bilinear filtering.
    ExpectColour(0xFF0000, At(pixels, 16, 16), 12);
    ExpectColour(0x00FF00, At(pixels, 48, 16), 12);
    ExpectColour(0x0000FF, At(pixels, 16, 48), 12);
    ExpectColour(0xFFFFFF, At(pixels, 48, 48), 12);
}

TEST_F(Dx9DrawScreen, ALitQuadTakesADirectionalAndAPointLight) {
    // Directional red light straight into the screen; a bright green point
    // light just in front of the top left corner, reaching 1 unit. Lighting
    // is per vertex: the point light lights the top left vertex alone,
    // 3.2 x (1 / 0.1) x (1 / 32) = 1, and fades across the quad.
    GrPacketLightRecord directional = {{sizeof directional, kGrPacketLight}, 2, 0, {0, 0, 1}, {0, 0, 0},
                                       {0, 0, 1}, 0, 1000};
    GrPacketLightRecord point = {{sizeof point, kGrPacketLight}, 6, 1, {0, 3.2f, 0}, {0, 0, 0}, {-1, 1, 0.4f}, 0, 1};
    ASSERT_EQ(kGrResultDone, Dx9SetLight(device, &directional.header));
    ASSERT_EQ(kGrResultDone, Dx9SetLight(device, &point.header));
    uint32_t material = Material({{kDiffuse | kDiffuseAlpha, kOpaque, -1}});
    Clear();
    Writer batch;
    batch.Shader(material, 0x80000);  // lit
    batch.Draw(2, 0, 0xFFFFFFFF, 1u << 2 | 1u << 6);
    Draw(batch);
    std::vector<uint32_t> pixels = ReadBack();
    ASSERT_EQ(64u * 64u, pixels.size());
    uint32_t byLight = At(pixels, 1, 1), middle = At(pixels, 32, 32), opposite = At(pixels, 62, 62);
    // Red from the directional light everywhere, no blue.
    for (uint32_t p : {byLight, middle, opposite}) {
        EXPECT_GE(p >> 16 & 0xFF, 240u) << std::hex << p;
        EXPECT_LE(p & 0xFF, 8u) << std::hex << p;
    }
    // Green from the point light: full at its vertex, half way on the
    // diagonal, none at the opposite corner.
    EXPECT_GE(byLight >> 8 & 0xFF, 230u);
    EXPECT_NEAR(128.0, double(middle >> 8 & 0xFF), 16.0);
    EXPECT_LE(opposite >> 8 & 0xFF, 8u);
    // Without the lights' mask the quad stays dark.
    Clear();
    Writer dark;
    dark.Shader(material, 0x80000);
    dark.Draw(2, 0, 0xFFFFFFFF, 0);
    Draw(dark);
    pixels = ReadBack();
    ASSERT_EQ(64u * 64u, pixels.size());
    ExpectColour(0x000000, At(pixels, 32, 32), 8);
}

TEST_F(Dx9DrawScreen, ATranslucentQuadBlendsOverAnOpaqueOne) {
    uint32_t opaque = Material({{kFactor | kFactorAlpha, kOpaque, -1}});
    uint32_t translucent = Material({{kFactor | kFactorAlpha, kBlendAlpha, -1}});
    Clear();
    Writer batch;
    batch.Shader(opaque, 0x20000);  // texture factor = the item colour
    batch.Draw(4, 0, 0xFFFF0000);
    batch.Shader(translucent, 0x20000 | 0x100);  // no depth writes
    batch.Draw(3, 1, 0x800000FF);
    Draw(batch);
    std::vector<uint32_t> pixels = ReadBack();
    ASSERT_EQ(64u * 64u, pixels.size());
    // Alpha 0x80: half blue over red on the left, red alone on the right.
    ExpectColour(0x7F0080, At(pixels, 16, 32), 3);
    ExpectColour(0xFF0000, At(pixels, 48, 32), 0);
}

TEST_F(Dx9DrawScreen, ATwoPassMaterialAddsItsSecondPass) {
    // Pass 0 writes the item colour, pass 1 adds it again where the depth
    // is equal.
    uint32_t material = Material({{kFactor | kFactorAlpha, kOpaque, -1}, {kFactor | kFactorAlpha, kAdd, -1}});
    Clear();
    Writer batch;
    batch.Shader(material, 0x20000);
    batch.Draw(4, 0, 0xFF402010);
    Draw(batch);
    std::vector<uint32_t> pixels = ReadBack();
    ASSERT_EQ(64u * 64u, pixels.size());
    ExpectColour(0x804020, At(pixels, 32, 32), 1);
    ExpectColour(0x804020, At(pixels, 5, 60), 1);
}

// The device's haze: a fogged item takes the fog colour where its depth is
// past the fog's end, an item with draw flag 0x100 keeps its own colour.
// The first fogged item after the device is made, and the first after a
// reset (which puts Direct3D's own states back to their defaults), must
// already be fogged.
TEST_F(Dx9DrawScreen, TheFirstFoggedDrawAfterCreationOrResetIsFogged) {
    constexpr uint32_t kFogColour = 0xFF2080C0, kRed = 0xFFFF0000, kNoFog = 0x100;
    // The quad lies at depth 0.5, past the end 0.25: fully in the fog.
    GrPacketFogRecord fog = {{sizeof fog, kGrPacketFog}, kFogColour, 0.0f, 0.25f, 0};
    ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &fog.header));
    ASSERT_EQ(1u, device->fog.enabled);
    const uint32_t material = Material({{kFactor | kFactorAlpha, kOpaque, -1}});
    auto frame = [&](uint32_t drawFlags) {
        Clear();
        Writer batch;
        batch.Shader(material, 0x20000);  // texture factor = the item colour
        batch.Draw(4, 0, kRed, 0, drawFlags);
        Draw(batch);
        return At(ReadBack(), 32, 32);
    };
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "after a reset" : "after creation");
        if (reset) {
            // The last item before the reset turned fog off for itself.
            ExpectColour(kRed & 0xFFFFFF, frame(kNoFog), 2);
            GrPacket reset = {sizeof reset, kGrPacketReset};
            ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &reset));
            ASSERT_EQ(0u, device->lost);
            ASSERT_EQ(1u, device->fog.enabled);
        }
        ExpectColour(kFogColour & 0xFFFFFF, frame(0), 2);
        ExpectColour(kRed & 0xFFFFFF, frame(kNoFog), 2);
        ExpectColour(kFogColour & 0xFFFFFF, frame(0), 2);
    }
    // Fog ending far beyond the quad hardly touches it: (100 - 0.5) / 100
    // of red, the rest fog colour.
    GrPacketFogRecord thin = {{sizeof thin, kGrPacketFog}, kFogColour, 0.0f, 100.0f, 0};
    ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &thin.header));
    ExpectColour(0xFE0101, frame(0), 2);
}

// A perspective view (eye at the origin looking along +z, 90 degrees, near
// 1, far 100) and a plane whose kept side holds the eye's left: x <= -2,
// with the eye itself on the side cut away, as a reflection's plane has it.
class Dx9DrawScreenClip : public Dx9DrawScreen {
protected:
    void Prepare() override {
        Dx9DrawScreen::Prepare();
        callbacks.getViewMatrices = [](uint32_t, float view[4][4], float projection[4][4], float eye[3]) {
            memset(view, 0, 64);
            memset(projection, 0, 64);
            for (int i = 0; i < 4; ++i)
                view[i][i] = 1;
            projection[0][0] = projection[1][1] = 1;
            projection[2][2] = 100.0f / 99;
            projection[2][3] = 1;
            projection[3][2] = -100.0f / 99;
            eye[0] = eye[1] = eye[2] = 0;
        };
    }
    void SetPlane(uint32_t count) {
        struct {
            GrPacketClipPlanesRecord header;
            float plane[4];
        } packet = {{{sizeof packet, kGrPacketClipPlanes}, 1, count}, {-1, 0, 0, -2}};
        ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &packet.header.header));
    }
};

TEST_F(Dx9DrawScreenClip, APlaneKeepsItsSideOfTheViewOnBothClipPaths) {
    // The plane meets the quad at x = -2, z = 10: column (1 - 0.2) x 32 = 25.6.
    struct Case {
        const char* name;
        bool oblique;
    };
    const Case kCases[] = {{"oblique projection", true}, {"user clip planes", false}};
    uint32_t material = Material({{kFactor | kFactorAlpha, kOpaque, -1}});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.oblique)
            device->adapter.compatFlags |= 0x1;
        else
            device->adapter.compatFlags &= ~0x1u;
        Clear();
        SetPlane(1);
        Writer batch;
        batch.Shader(material, 0x20000);
        batch.Draw(5, 0, 0xFF00FF00);
        Draw(batch);
        SetPlane(0);
        std::vector<uint32_t> pixels = ReadBack();
        ASSERT_EQ(64u * 64u, pixels.size());
        for (uint32_t x : {2u, 12u, 22u})
            ExpectColour(0x00FF00, At(pixels, x, 32), 0);
        for (uint32_t x : {29u, 40u, 61u})
            ExpectColour(0x000000, At(pixels, x, 32), 0);
    }
}
