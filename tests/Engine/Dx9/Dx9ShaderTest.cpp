/*
 * Tests of the Dx9 shader layer. They cover the lookup of well-known constant names, the packing
 * of vertex-shader keys, light packets and light selection, the eight-hour time constant and the
 * matrix helpers. They also cover the per-device table of shader objects, and the upload of vertex
 * and pixel constants, texture matrices and bump values. Free tests use a zeroed Dx9Device and end
 * with Dx9ShaderStateFree, which frees its lights and objects; fixtures built on Dx9TestDevice
 * compare what its recorder saw sent to the device. A shader object enters the table when it is
 * constructed, so tests create one with a bare new and leave its deletion to a release, a state
 * free, a release packet or a reset.
 */
#include "Dx9Ddi.h"
#include "Dx9Shader.h"
#include "Dx9ShaderConst.h"
#include "Dx9ShaderGen.h"
#include "Dx9TestDevice.h"
#include "ExeTime.h"
#include "GrId.h"
#include "Prop.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<Dx9Recorder::Call>;

#include "Dx9MatrixCases.inc"

// Ids 0 to 53 are the well-known names; 54 is what the lookup returns for any other name.
TEST(Dx9ShaderConst, EveryWellKnownName) {
    std::vector<std::pair<std::string, uint32_t>> names = {
        {"grProjection", 0}, {"grView", 1},          {"grViewProj", 2},       {"grWorld", 3},
        {"grWorldView", 4},  {"grWorldViewProj", 5}, {"grLightAmbient", 6},   {"grCameraPosition", 47},
        {"grModelColor", 48}, {"grTime", 49},        {"grHazeColor", 50},     {"grHazeHeight", 51},
        {"grHazeParams", 52}, {"grBones", 53}};
    // Five families of eight indexed names take consecutive ids, so grLightPtPos3 is 31 + 3 = 34
    // and grTexTrans7 is 39 + 7 = 46.
    for (uint32_t i = 0; i < 8; ++i) {
        names.push_back({"grLightDirDiffuse" + std::to_string(i), 7 + i});
        names.push_back({"grLightDirDir" + std::to_string(i), 15 + i});
        names.push_back({"grLightPtDiffuse" + std::to_string(i), 23 + i});
        names.push_back({"grLightPtPos" + std::to_string(i), 31 + i});
        names.push_back({"grTexTrans" + std::to_string(i), 39 + i});
    }
    // 14 single names plus 5 × 8 indexed ones give all 54 ids.
    ASSERT_EQ(54u, names.size());
    for (const auto& [name, id] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(id, Dx9ShaderConstIdByName(name.c_str()));
    }
    // The match is exact and case-sensitive: an extra suffix, a bare prefix, index 8 or a
    // different case all fall through to 54.
    for (const char* other : {"grTime2", "gr", "grLightDirDiffuse8", "grtime", "waterAbsorption", "", "GrTime"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(54u, Dx9ShaderConstIdByName(other));
    }
}

// The key is laid out as follows: directional count in bits 0 to 2, point count in bits 3 to 5,
// and from bit 6 a haze mode plus four times the flags. The haze mode is 0 for depth haze, 1 with
// height haze, and 2 without haze. For example, flags 0x5 with 2 points and 3 directionals give
// (0x5 × 4) << 6 | 2 << 3 | 3.
TEST(Dx9ShaderConst, VertexShaderKey) {
    static const struct {
        uint32_t flags, drawFlags;
        bool haze, hazeRange;
        uint32_t points, directionals, key;
    } kCases[] = {
        {0, 0, false, false, 0, 0, 2 << 6},                       // no haze: mode 2
        {0, 0, true, false, 0, 0, 0},                             // depth haze
        {0, 0, true, true, 0, 0, 1 << 6},                         // and height haze
        {0, 0x100, true, true, 0, 0, 2 << 6},                     // the item has no fog
        {0x5, 0, true, false, 2, 3, (0x5 * 4) << 6 | 2 << 3 | 3},  // flags from bit 8
        {0x5, 0x800, true, false, 0, 0, (0xD * 4) << 6},          // draw flag 0x800 adds 0x8
        {0, 0, true, false, 9, 8, 1 << 3},                        // counts modulo 8
        {0x13, 0x900, false, true, 7, 7, ((0x1B * 4 + 2) << 6) | 7 << 3 | 7},
    };
    // In the last case draw flag 0x900 both adds 0x8 to the flags (0x13 | 0x8 = 0x1B) and, through
    // 0x100, forces haze mode 2 despite hazeRange.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.key, Dx9VertexShaderKeyMake(c.flags, c.drawFlags, c.haze, c.hazeRange, c.points, c.directionals));
    }
}

// Packet 29 of the front end.
GrPacketLightRecord LightPacket(uint32_t slot, uint32_t type, std::initializer_list<float> f) {
    // The eleven floats are copied in one block starting at color and running on into the fields
    // that follow it; values not given stay zero.
    GrPacketLightRecord p = {{sizeof p, kGrPacketLight}, slot, type, {}, {}, {}, 0, 0};
    float words[11] = {};
    std::copy(f.begin(), f.end(), words);
    memcpy(p.color, words, sizeof words);
    return p;
}

// Returns the handler's status, which is 0 when the slot was filled.
uint32_t SetLight(Dx9Device* device, const GrPacketLightRecord& p) { return Dx9SetLight(device, &p.header); }

// Words 0 to 2 are stored reversed as the colour, and words 3 to 5 reversed as the ambient, each
// with a zero fourth component. Words 6 to 8 become the vector and word 10 the range. The range
// scale is 32 divided by the range: 32 / 64 = 0.5.
TEST(Dx9Lights, APacketFillsASlot) {
    Dx9Device bare = {};
    EXPECT_EQ(0u, SetLight(&bare, LightPacket(31, 1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 7, 8, 9, 99, 64})));
    const Dx9Light* light = Dx9GetLight(&bare, 31);
    EXPECT_EQ(1u, light->type);
    EXPECT_EQ((std::vector<float>{0.3f, 0.2f, 0.1f, 0}), std::vector<float>(light->colour, light->colour + 4));
    EXPECT_EQ((std::vector<float>{0.6f, 0.5f, 0.4f, 0}), std::vector<float>(light->ambient, light->ambient + 4));
    EXPECT_EQ((std::vector<float>{7, 8, 9}), std::vector<float>(light->vector, light->vector + 3));
    EXPECT_EQ(0.5f, light->rangeScale);
    EXPECT_EQ(64.0f, light->range);
    // A range of 1e20 is stored capped at 1e19, while the scale is still taken from the uncapped
    // value, 32 / 1e20.
    SetLight(&bare, LightPacket(2, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e20f}));
    EXPECT_EQ(1e19f, Dx9GetLight(&bare, 2)->range);
    EXPECT_EQ(32.0f / 1e20f, Dx9GetLight(&bare, 2)->rangeScale);
    Dx9ShaderStateFree(&bare);
}

// Type 0 lights fill the directional list and type 1 the point list. At most eight directionals
// are kept, taken from the highest slot down, and unused list entries are 0xFFFFFFFF.
TEST(Dx9Lights, SelectionTakesTheHighestSlotsAndSumsEveryAmbient) {
    Dx9Device bare = {};
    uint32_t mask = 0;
    for (uint32_t slot = 0; slot < 10; ++slot) {
        SetLight(&bare, LightPacket(slot, 0, {0, 0, 0, 0, 0, float(slot + 1), 0, 0, 1, 0, 1}));
        mask |= 1u << slot;
    }
    SetLight(&bare, LightPacket(20, 1, {0, 0, 0, 0.5f, 0.25f, 0, 0, 0, 0, 0, 1}));
    mask |= 1u << 20;
    Dx9DrawStateCache cache = {};
    Dx9SelectLights(&bare, mask, 0, &cache);
    EXPECT_EQ(8u, cache.directionalCount);
    EXPECT_EQ((std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2}),
              std::vector<uint32_t>(cache.directional, cache.directional + 8));
    EXPECT_EQ(1u, cache.pointCount);
    EXPECT_EQ(20u, cache.point[0]);
    EXPECT_EQ(0xFFFFFFFFu, cache.point[1]);
    // Each light's ambient words come back reversed, so slot s gives s + 1 in ambient[0]; light
    // 20's words 0.5 and 0.25 land in ambient[2] and ambient[1].
    EXPECT_EQ(55.0f, cache.ambient[0]);  // 1 + 2 + ... + 10: every light counts
    EXPECT_EQ(0.25f, cache.ambient[1]);
    EXPECT_EQ(0.5f, cache.ambient[2]);
    EXPECT_EQ(0.0f, cache.ambient[3]);
    // Without directional lights for the item the ambient sum stays whole.
    Dx9SelectLights(&bare, mask, 0x1000, &cache);
    EXPECT_EQ(0u, cache.directionalCount);
    EXPECT_EQ(0xFFFFFFFFu, cache.directional[0]);
    EXPECT_EQ(1u, cache.pointCount);
    EXPECT_EQ(55.0f, cache.ambient[0]);
    Dx9ShaderStateFree(&bare);
}

// A type that is neither 0 nor 1 ends the process with exit code 1 and a message naming
// Dx9ShaderConst.cpp.
TEST(Dx9LightsDeathTest, AnUnknownLightType) {
    Dx9Device bare = {};
    SetLight(&bare, LightPacket(4, 2, {}));
    Dx9DrawStateCache cache = {};
    EXPECT_EXIT(Dx9SelectLights(&bare, 1u << 4, 0, &cache), testing::ExitedWithCode(1), "Dx9ShaderConst\\.cpp");
    Dx9ShaderStateFree(&bare);
}

// Times are counts of 100-nanosecond units.
constexpr uint64_t kDay = 134415936000000000ull;  // 2026-12-13 00:00 UTC
// One hour is 3600 × 10 000 000 units.
constexpr uint64_t kHour = 36000000000ull;

// Dx9TimeSeconds returns the seconds since the start of the current eight-hour period. At hour
// 12:34:56.5 that is 4 × 3600 + 34 × 60 + 56.5 = 16496.5, and every multiple of eight hours gives
// 0.
TEST(Dx9Time, EightHourPeriods) {
    static const struct {
        uint64_t fileTime;
        float seconds;
    } kCases[] = {
        {kDay, 0},
        {kDay + 8 * kHour, 0},
        {kDay + 16 * kHour, 0},
        {kDay + 24 * kHour, 0},
        {kDay + 8 * kHour - 10000000, 28799},
        {kDay + 12 * kHour + 34 * 600000000ull + 565000000, 16496.5f},  // 12:34:56.5
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(c.seconds, Dx9TimeSeconds(c.fileTime));
    }
}

// Products, inverses and oblique projections are compared within a tolerance that grows with the
// value's magnitude; transposes must match exactly.
TEST(Dx9Matrix, ProductsAndTransposes) {
    for (const auto& c : kProducts) {
        float out[16];
        Mat4Multiply(out, c.a, c.b);
        float t[16];
        memcpy(t, c.a, sizeof t);
        Mat4Transpose(t);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c.product[i], out[i], 1e-4f * (1 + std::fabs(c.product[i])));
            EXPECT_EQ(c.transposeA[i], t[i]);
        }
    }
    for (const auto& c : kInverses) {
        float m[16];
        memcpy(m, c.m, sizeof m);
        Mat4Inverse(m);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c.inverse[i], m[i], 1e-4f * (1 + std::fabs(c.inverse[i])));
        }
    }
    for (const auto& c : kOblique) {
        float out[16];
        Dx9ObliqueProjection(c.view, c.projection, c.plane, out);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(c.oblique[i], out[i], 1e-3f * (1 + std::fabs(c.oblique[i])));
        }
    }
}

// A point on the plane's negative side gets a negative depth, one on its
// positive side a positive one.
TEST(Dx9Matrix, TheObliquePlaneCutsAtTheNearPlane) {
    const auto& c = kOblique[0];  // plane y = 0.5, seen from (1, 2, -10)
    float out[16], viewProj[16];
    Dx9ObliqueProjection(c.view, c.projection, c.plane, out);
    // The view followed by the oblique projection gives the whole transform applied to the two
    // points below.
    Mat4Multiply(viewProj, c.view, out);
    float below[4] = {0, -2, 0, 1}, above[4] = {0, 3, 0, 1};
    Vec4TransformPlane(below, viewProj);
    Vec4TransformPlane(above, viewProj);
    EXPECT_LT(below[2], 0.0f);
    EXPECT_GT(above[2], 0.0f);
    EXPECT_GT(below[3], 0.0f);  // both in front of the eye
    EXPECT_GT(above[3], 0.0f);
}

// Vec4Equal compares by float value, so -0 equals 0.
TEST(Dx9Matrix, VectorHelpers) {
    float v[4] = {1, -2, 0.5f, 4};
    Vec4Scale(v, 2);
    const float scaled[4] = {2, -4, 1, 8};
    EXPECT_TRUE(Vec4Equal(v, scaled));
    const float negativeZero[4] = {-0.0f, 0, 0, 0}, zero[4] = {};
    EXPECT_TRUE(Vec4Equal(negativeZero, zero));
    EXPECT_FALSE(Vec4Equal(v, zero));
}

// A shader object of the test: passes, and what it was asked.
class CTestObject final : public CDx9ShaderObject {
public:
    // The base constructor enters the object into the device's table under id.
    CTestObject(Dx9Device* device, uint32_t id, uint32_t passes, bool* deleted)
        : CDx9ShaderObject(device, id), m_passes(passes), m_deleted(deleted) {}
    // Sets the caller's flag, so a test can see which path deleted the object.
    ~CTestObject() override {
        if (m_deleted)
            *m_deleted = true;
    }
    // Records each pass asked for and writes 0x40 + pass as its flags, so tests can tell which
    // pass filled the info; pass 1 is refused.
    bool BeginPass(uint32_t pass, Dx9PassInfo* info) override {
        begun.push_back(pass);
        info->passFlags = 0x40 + pass;
        return pass != 1;
    }
    uint32_t PassCount() override { return m_passes; }
    void VertexInputs(uint32_t, Dx9VertexInputs*) override {}
    // Ready only when the object has at least one pass.
    bool Ready() override { return m_passes != 0; }
    std::vector<uint32_t> begun;

private:
    uint32_t m_passes;
    bool* m_deleted;
};

// Object 12 has three passes.
TEST(Dx9ShaderObjects, TheTableHoldsAnObjectUntilItGoes) {
    Dx9Device bare = {};
    bool deleted = false;
    auto* object = new CTestObject(&bare, 12, 3, &deleted);
    EXPECT_EQ(object, Dx9ShaderObjectFind(&bare, 12));
    EXPECT_EQ(nullptr, Dx9ShaderObjectFind(&bare, 11));
    EXPECT_EQ(nullptr, Dx9ShaderObjectFind(&bare, 400));
    Dx9PassInfo info = {};
    uint32_t last = 7;
    // last is written as 0 for a pass that is not the final one and 1 for pass 2, the last of
    // three.
    EXPECT_TRUE(Dx9ShaderBeginPass(&bare, 12, 0, &info, &last));
    EXPECT_EQ(0u, last);
    EXPECT_EQ(0x40u, info.passFlags);
    EXPECT_FALSE(Dx9ShaderBeginPass(&bare, 12, 1, &info, &last));  // the object refuses it
    EXPECT_TRUE(Dx9ShaderBeginPass(&bare, 12, 2, &info, &last));
    EXPECT_EQ(1u, last);
    Dx9ShaderObjectRelease(&bare, 12);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(nullptr, Dx9ShaderObjectFind(&bare, 12));
    Dx9ShaderObjectRelease(&bare, 12);  // nothing left to release

    // An object without passes begins none.
    new CTestObject(&bare, 3, 0, nullptr);
    EXPECT_FALSE(Dx9ShaderBeginPass(&bare, 3, 0, &info, &last));
    bool deletedToo = false;
    new CTestObject(&bare, 5, 1, &deletedToo);
    Dx9ShaderStateFree(&bare);  // takes every object with it
    EXPECT_TRUE(deletedToo);
}

// A second object under an id already in use, or a pass on an id with no object, ends the process
// with exit code 1.
TEST(Dx9ShaderObjectsDeathTest, OneObjectPerShader) {
    Dx9Device bare = {};
    new CTestObject(&bare, 2, 1, nullptr);
    EXPECT_EXIT(new CTestObject(&bare, 2, 1, nullptr), testing::ExitedWithCode(1), "Dx9Shader\\.cpp");
    EXPECT_EXIT(Dx9ShaderBeginPass(&bare, 4, 0, nullptr, nullptr), testing::ExitedWithCode(1),
                "Dx9Shader\\.cpp");
    Dx9ShaderStateFree(&bare);
}

class Dx9Shader : public Dx9TestDevice {
protected:
    // A generated shader without lights or fog for position-only vertices.
    IDirect3DVertexShader9* MakeShader(uint32_t key = 0x80) {
        // Generates tokens for the given key and creates a shader from them through the recorder;
        // each shader is kept in made so TearDown can release it.
        Array<uint32_t> tokens{64}, map{16};
        Dx9ShaderGenGenerate(&tokens, &map, key, 0x2, 0, nullptr, 0);
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(D3D_OK, recorder->CreateVertexShader(reinterpret_cast<const DWORD*>(tokens.data), &shader));
        tokens.Free();
        map.Free();
        made.push_back(shader);
        return shader;
    }
    void TearDown() override {
        // The device is left with no vertex shader before the shaders made here are released.
        if (device && device->d3dDevice)
            device->d3dDevice->SetVertexShader(nullptr);
        for (auto* shader : made)
            if (shader)
                shader->Release();
        Dx9TestDevice::TearDown();
    }
    std::vector<IDirect3DVertexShader9*> made;
};

// The map holds pairs of an id and a register word, register | count << 16. Ids below 54 are
// well-known constants and are only recorded in the register table. Ids 54 + n name constant n of
// the item or the device.
TEST_F(Dx9Shader, TheConstantMapFillsTheRegisterTableAndNamedConstants) {
    front.constants.resize(12);
    front.constants[9] = {{9, 9, 9, 9}};
    front.constants[2] = {{2, 2, 2, 2}};
    const Dx9ItemConstant items[] = {{1, {1, 1, 1, 1}}, {2, {5, 6, 7, 8}}, {40, {4, 0, 4, 0}}};
    // Six pairs, for ids 5, 49, 56, 63, 84 and 94.
    const uint32_t map[] = {5, 10 | 4u << 16, 49, 14 | 1u << 16, 54 + 2, 20 | 1u << 16, 54 + 9, 21 | 1u << 16,
                            54 + 30, 22 | 1u << 16, 54 + 40, 23 | 1u << 16};
    // Every entry starts with a stale value, to show that each id absent from the map is reset to
    // 0xFFFFFFFF.
    uint32_t registers[54];
    for (auto& r : registers)
        r = 0x12345;  // from a previous shader
    IDirect3DVertexShader9* shader = MakeShader();
    recorder->calls.clear();
    ASSERT_TRUE(Dx9ShaderSetVertexShader(device, shader, map, 6, 0x2, items, 3, registers));
    for (uint32_t id = 0; id < 54; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(id == 5 ? (10 | 4u << 16) : id == 49 ? (14 | 1u << 16) : 0xFFFFFFFFu, registers[id]);
    }
    // Constant 2 is in both the item and the device and goes to register 20 with the item's
    // values; constant 9 is only on the device and goes to 21; constant 40 is only in the item and
    // goes to 23.
    auto constants = recorder->Of(Dx9Recorder::VertexConstant);
    ASSERT_EQ(3u, constants.size());  // constant 30 is nowhere
    EXPECT_EQ(20u, constants[0].index);
    EXPECT_EQ((std::vector<float>{5, 6, 7, 8}), constants[0].floats);  // the item's before the device's
    EXPECT_EQ(21u, constants[1].index);
    EXPECT_EQ((std::vector<float>{9, 9, 9, 9}), constants[1].floats);
    EXPECT_EQ(23u, constants[2].index);
    auto set = recorder->Of(Dx9Recorder::SetVertexShaderCall);
    ASSERT_EQ(1u, set.size());
    EXPECT_EQ(shader, set[0].shader);
    // The same again: shader, format and constants are all in place.
    recorder->calls.clear();
    // The same shader, map and values again send nothing: each of them is already in place on the
    // device.
    ASSERT_TRUE(Dx9ShaderSetVertexShader(device, shader, map, 6, 0x2, items, 3, registers));
    EXPECT_EQ(Calls{}, recorder->calls);
    // Another shader is set; a map without constants leaves no register.
    IDirect3DVertexShader9* other = MakeShader(0x81);
    // Setting another shader with a null map resets register 5 in the table.
    ASSERT_TRUE(Dx9ShaderSetVertexShader(device, other, nullptr, 0, 0x2, nullptr, 0, registers));
    EXPECT_EQ(1u, recorder->Of(Dx9Recorder::SetVertexShaderCall).size());
    EXPECT_EQ(0xFFFFFFFFu, registers[5]);
}

// The cache may end without a shader when the device refuses every form:
// the item is not drawn, and nothing changes.
TEST_F(Dx9Shader, ANullShaderIsRefused) {
    // A null shader returns false and touches neither the register table nor the device.
    uint32_t registers[54] = {};
    registers[5] = 77;
    const uint32_t map[] = {5, 10 | 4u << 16};
    recorder->calls.clear();
    EXPECT_FALSE(Dx9ShaderSetVertexShader(device, nullptr, map, 1, 0x2, nullptr, 0, registers));
    EXPECT_EQ(77u, registers[5]);
    EXPECT_EQ(Calls{}, recorder->calls);
}

// Each pair is an id and a pixel register. Ids 6, 7, 15, 48 and 50 are read from the cache's
// ambient, the first selected directional light's colour and vector, the item colour and the fog
// colour. 54 + n is a device or item constant, and an id that is no pixel constant, such as 3, is
// skipped.
TEST_F(Dx9Shader, PixelConstantsOfTheItem) {
    front.constants.resize(2);
    front.constants[1] = {{0.5f, 0.5f, 0.5f, 0.5f}};
    SetLight(device, LightPacket(3, 0, {0.1f, 0.2f, 0.3f, 0, 0, 0, 1, 2, 3, 0, 1}));
    Dx9DrawStateCache cache = {};
    cache.ambient[0] = 0.25f;
    cache.directionalCount = 1;
    cache.directional[0] = 3;
    device->fog.colourF[0] = 0.75f;
    device->fog.colourF[3] = 1.0f;
    const float junk[4] = {9, 9, 9, 9};
    // Register 6 is made to hold nonzero values so that the zero written for the missing constant
    // shows up as a change.
    Dx9SetPixelConstant(device, 6, junk);  // the missing constant overwrites it with zero
    Dx9DrawRecord item = {};
    // The bytes of 0x80FF3300 become red 0xFF, green 0x33 (0.2), blue 0 and alpha 0x80 (128 /
    // 255).
    item.colour = 0x80FF3300;
    const Dx9ItemConstant items[] = {{0, {3, 3, 3, 3}}};
    item.constants = items;
    item.constantCount = 1;
    // Nine pairs make eight uploads, because id 3 sends nothing.
    const uint32_t pairs[] = {6, 0, 7, 1, 15, 2, 48, 3, 50, 4, 54 + 1, 5 | 1u << 16, 54 + 40, 6, 3, 7, 54 + 0, 7};
    recorder->calls.clear();
    Dx9SetPixelConstants(device, &cache, pairs, 9, &item);
    auto calls = recorder->Of(Dx9Recorder::PixelConstant);
    std::vector<std::pair<uint32_t, std::vector<float>>> expected = {
        {0, {0.25f, 0, 0, 0}},
        {1, {0.3f, 0.2f, 0.1f, 0}},
        {2, {1, 2, 3, 0}},
        {3, {1, 0.2f, 0, 128 / 255.0f}},
        {4, {0.75f, 0, 0, 1}},
        {5, {0.5f, 0.5f, 0.5f, 0.5f}},  // the device's
        {6, {0, 0, 0, 0}},              // nowhere: zero
        {7, {3, 3, 3, 3}},              // id 3 is no pixel constant; the item's constant 0 is
    };
    ASSERT_EQ(expected.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].first, calls[i].index);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(expected[i].second[k], calls[i].floats[k]);
    }
    // Without directional lights, and under draw flag 0x1000 for the colour.
    cache.directionalCount = 0;
    recorder->calls.clear();
    // Only the first three pairs. Ambient register 0 already holds 0.25 and is not sent again;
    // without directional lights the colour and vector registers become zero.
    Dx9SetPixelConstants(device, &cache, pairs, 3, &item);
    calls = recorder->Of(Dx9Recorder::PixelConstant);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), calls[0].floats);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), calls[1].floats);
    cache.directionalCount = 1;
    Dx9SetPixelConstants(device, &cache, pairs, 3, &item);
    item.drawFlags = 0x1000;
    recorder->calls.clear();
    // Under draw flag 0x1000 only the directional colour changes to zero; the vector register
    // keeps {1, 2, 3, 0} from the call before and is not sent.
    Dx9SetPixelConstants(device, &cache, pairs, 3, &item);
    calls = recorder->Of(Dx9Recorder::PixelConstant);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(1u, calls[0].index);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), calls[0].floats);
}

// A context whose clock the test sets.
class Dx9ShaderTime : public Dx9Shader {
protected:
    // The thread's slots are swapped for a new interactive context whose clock the time functions
    // then read, so TimeOverrideSet and TimeOverrideAdvance drive the time constant.
    void Prepare() override {
        saved = ExeThreadGetSlots();
        context = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(context);
        TimeUseContextClock();
    }
    // The order is undone in reverse: the device goes first, then the real clock is restored, the
    // saved slots come back, and the context is destroyed last.
    void TearDown() override {
        Dx9Shader::TearDown();
        TimeUseRealClock();
        ExeThreadSetSlots(saved);
        PropContextDestroy(context);
    }
    void* saved = nullptr;
    PropContext* context = nullptr;
};

// The period's seconds are written to all four components of register 40.
TEST_F(Dx9ShaderTime, TheTimeConstantWrapsEveryEightHours) {
    TimeOverrideSet(1, kDay + 8 * kHour - 20000000);  // 07:59:58
    Dx9DrawStateCache cache = {};
    cache.registers[kDx9ConstTime] = 40 | 1u << 16;
    recorder->calls.clear();
    Dx9SetTimeConstant(device, &cache);
    ASSERT_EQ(1u, recorder->calls.size());
    EXPECT_EQ((std::vector<float>{28798, 28798, 28798, 28798}), recorder->calls[0].floats);
    // Advances are in milliseconds: 2000 ms after 28798 s reaches the eight-hour mark and wraps to
    // 0.
    TimeOverrideAdvance(2000);  // 08:00
    Dx9SetTimeConstant(device, &cache);
    ASSERT_EQ(2u, recorder->calls.size());
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), recorder->calls[1].floats);
    TimeOverrideAdvance(8 * 3600 * 1000 + 1500);  // 16:00:01.5
    Dx9SetTimeConstant(device, &cache);
    ASSERT_EQ(3u, recorder->calls.size());
    EXPECT_EQ(1.5f, recorder->calls[2].floats[0]);
    // With no register for the time constant, nothing is sent.
    cache.registers[kDx9ConstTime] = kDx9NoRegister;  // the shader reads no time
    TimeOverrideAdvance(1000);
    Dx9SetTimeConstant(device, &cache);
    EXPECT_EQ(3u, recorder->calls.size());
}

// The model's matrices as the test gives them: stage value v gives a
// matrix of v + the element's index, 3-D or not as flagged (+100).
void TextureMatrices(uint32_t, uint32_t count, const int32_t* values, const uint32_t* threeD,
                     const float (**matrices)[4][4]) {
    // Results live in a static array of eight stages; entries whose value is -1 keep what an
    // earlier call left there.
    static float s_out[8][4][4];
    for (uint32_t i = 0; i < count; ++i)
        if (values[i] != -1)
            for (int k = 0; k < 16; ++k)
                s_out[i][k / 4][k % 4] = float(uint32_t(values[i]) + k + (threeD[i] ? 100 : 0));
    *matrices = s_out;
}

// Registers 39 to 42 belong to grTexTrans0 to grTexTrans3, so stage i reads register entry 39 + i.
// Stage 1 has no register and stage 3 no matrix id, so both send nothing. Bit 16 of a stage's
// source marks its matrix as 3-D.
TEST_F(Dx9Shader, TextureMatricesGoTransposedToTheirBlocks) {
    callbacks.getTextureMatrices = &TextureMatrices;
    Dx9DrawStateCache cache = {};
    for (auto& r : cache.registers)
        r = kDx9NoRegister;
    cache.registers[39] = 30 | 4u << 16;
    cache.registers[41] = 34 | 3u << 16;
    cache.registers[42] = 40 | 4u << 16;  // its stage has no matrix
    const uint32_t sources[4] = {0, 0x10000, 0x10000, 0};
    const uint32_t ids[4] = {2, 5, 7, 0xFFFFFFFFu};
    Dx9DrawRecord item = {};
    recorder->calls.clear();
    Dx9SetTextureMatrices(device, &item, &cache, 4, sources, ids);
    auto calls = recorder->Of(Dx9Recorder::VertexConstant);
    ASSERT_EQ(2u, calls.size());  // stage 1 is not read by the shader
    EXPECT_EQ(30u, calls[0].index);
    EXPECT_EQ(4u, calls[0].type);
    std::vector<float> transposed(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transposed[r * 4 + c] = float(2 + c * 4 + r);
    // Stage 0's matrix is element k = 2 + k, sent transposed: row r, column c holds 2 + c × 4 + r.
    EXPECT_EQ(transposed, calls[0].floats);
    EXPECT_EQ(34u, calls[1].index);
    EXPECT_EQ(3u, calls[1].type);
    // Stage 2 has id 7 and is 3-D, so element k is 107 + k; transposed, the second float is
    // element 4, 111, and only three registers are used.
    EXPECT_EQ(107.0f, calls[1].floats[0]);  // 3-D: bit 16 of the stage's source
    EXPECT_EQ(111.0f, calls[1].floats[1]);
}

// Row i of kValues is copied for each stage whose value is not -1.
void BumpValues(uint32_t, uint32_t count, const int32_t* values, const float (**matrices)[4]) {
    static const float kValues[4][4] = {{0.5f, -0.25f, 0.125f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {2, -3, 0.5f, -1}};
    static float s_out[8][4];
    for (uint32_t i = 0; i < count; ++i)
        if (values[i] != -1)
            memcpy(s_out[i], kValues[i], 16);
    *matrices = s_out;
}

// Stage states take a DWORD, so a float is passed as its bit pattern.
DWORD Bits(float f) {
    DWORD d;
    memcpy(&d, &f, 4);
    return d;
}

// Values outside [-1, 1] come from the map's bump scale: they are clamped.
TEST_F(Dx9Shader, BumpValuesGoToTheirStages) {
    // Here only stages 0 and 3, whose ids carry 0x100, are sent. Their four values go to stage
    // states 7 to 10, and stage 3's {2, -3, 0.5, -1} is clamped to {1, -1, 0.5, -1}.
    callbacks.getBumpMatrices = &BumpValues;
    const uint32_t ids[4] = {0x100, 1, 0xFFFFFFFFu, 0x103};
    Dx9DrawRecord item = {};
    recorder->calls.clear();
    Dx9SetBumpMatrices(device, &item, 4, ids);
    EXPECT_EQ((Calls{StageCall(0, 7, Bits(0.5f)), StageCall(0, 8, Bits(-0.25f)), StageCall(0, 9, Bits(0.125f)),
                     StageCall(0, 10, Bits(1)), StageCall(3, 7, Bits(1)), StageCall(3, 8, Bits(-1)),
                     StageCall(3, 9, Bits(0.5f)), StageCall(3, 10, Bits(-1))}),
              recorder->calls);
}

// Eight stages of texture matrices end the process with exit code 1.
TEST(Dx9ShaderDeathTest, MoreThanSevenTextureMatrixStages) {
    Dx9Device bare = {};
    Dx9DrawStateCache cache = {};
    Dx9DrawRecord item = {};
    uint32_t words[8] = {};
    EXPECT_EXIT(Dx9SetTextureMatrices(&bare, &item, &cache, 8, words, words), testing::ExitedWithCode(1),
                "Dx9ShaderConst\\.cpp");
}

// Packet 29 reaches the device through the dispatcher; packet 28 of kind 7
// deletes the shader's object.
TEST_F(Dx9Shader, TheDispatcherSetsLightsAndReleasesObjects) {
    // Range 16 gives a range scale of 32 / 16 = 2 once the dispatcher hands the packet to the
    // light code.
    GrPacketLightRecord light = LightPacket(6, 1, {1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 16});
    uint32_t advance = 0;
    EXPECT_EQ(0u, Dx9DdiDispatch(kIndex, device, &light.header, &advance));
    // The dispatcher reports how far to advance past the packet it handled.
    EXPECT_EQ(60u, advance);
    EXPECT_EQ(2.0f, Dx9GetLight(device, 6)->rangeScale);
    bool deleted = false;
    new CTestObject(device, 9, 1, &deleted);
    // A release packet of kind kGrIdShader for id 9 deletes object 9 and removes it from the
    // table.
    GrPacketReleaseRecord release = {{sizeof release, kGrPacketRelease}, kGrIdShader, 9};
    EXPECT_EQ(0u, Dx9DdiDispatch(kIndex, device, &release.header, &advance));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(nullptr, Dx9ShaderObjectFind(device, 9));
}

// A reset of the device takes the shader objects with it.
TEST_F(Dx9Shader, AResetDeletesTheObjects) {
    bool deleted = false;
    new CTestObject(device, 1, 1, &deleted);
    // A reset packet executed on the device deletes each shader object, including this one.
    GrPacket reset = {sizeof reset, kGrPacketReset};
    Dx9DeviceExecute(device, &reset);
    EXPECT_TRUE(deleted);
}

}  // namespace
