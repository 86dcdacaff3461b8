/*
 * Tests post-processing against a null back end whose GrBackEndDouble records every packet the
 * device sends, so each test checks the packets, textures and material constants behind the
 * effects instead of pixels. Each test starts from a cleared post-processing state and a mode 2
 * device of 640 × 480 that has the capability bits and memory needed to run. The usual order is
 * PostProcInit, setting effects, PostProcFadeIn and PostProcUpdate so the effects reach their
 * goals, then backEnd.Clear and Render so that only one frame's packets are examined. The fixture
 * helpers pick render-target selections, first packet indices, draw-record words and named
 * constants out of that record.
 */
#include "GrDdi.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrId.h"
#include "GrMatConst.h"
#include "GrTestSupport.h"
#include "GrTex.h"
#include "LiveObjectCheck.h"
#include "PostProc.h"
#include "PostProcLocal.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace GrTest;
using Packet = GrBackEndDouble::Packet;

namespace {

// Both bits are needed: the init test enables nothing with only one of them.
constexpr uint32_t kCapable = 0x80000 | 0x4000;
// The least memory setting that still enables the passes; one less disables them.
constexpr uint32_t kMemory = 0x2000000;

// A null-back-end device in mode 2 of the given back-buffer size, capable
// of post-processing unless a test says otherwise.
struct PostProc : LiveCheckedTest {
    // Records the packets sent to the back end; tests clear it to look at one frame and can set
    // answer to reply to batches themselves.
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        ResetTransformSlots();
        // PostProcInit and the other calls take no handle, so their state outlives a test and is
        // cleared before each one.
        PostProcStateClear();
        device = devices.Add();
        GrDeviceSetMode(device, 2);
        // 640 × 480 gives quarter-size targets of 160 × 120, the sizes the BlurParams constant is
        // checked against.
        Size(640, 480);
        Caps(kCapable, kMemory);
    }
    void TearDown() override {
        // Post-processing shuts down before the base class's teardown, so its targets are released
        // first.
        PostProcShutdown();
        ResetTransformSlots();
        LiveCheckedTest::TearDown();
    }
    void Size(uint32_t width, uint32_t height) {
        // Settings 10 and 11 of mode 2 are the back-buffer width and height that the targets
        // follow.
        GrDeviceSetSetting(device, 2, 10, width);
        GrDeviceSetSetting(device, 2, 11, height);
    }
    void Caps(uint32_t flags, uint32_t memory) {
        GrDeviceSetSetting(device, 2, 19, flags);
        GrDeviceSetSetting(device, 2, 25, memory);
    }
    // Reads the size of the target's texture data through the DDI; the level count and flags are
    // read but unused.
    static ImgSize TargetSize(uint32_t index) {
        ImgSize size = {};
        uint32_t levels = 0, flags = 0;
        DdiTextureGetInfo(GrTextureGetDataId(PostProcGetTarget(index)), &size, &levels, &flags);
        return size;
    }
    static uint32_t TargetId(uint32_t index) { return GrTextureGetDataId(PostProcGetTarget(index)); }
    // The textures selected as render targets (kGrIdNone: the screen), in order.
    std::vector<uint32_t> Selected(size_t from = 0, size_t to = ~size_t(0)) const {
        std::vector<uint32_t> ids;
        // The default to of all bits set means up to the last packet.
        for (size_t i = from; i < backEnd.packets.size() && i < to; ++i)
            if (backEnd.packets[i].Type() == kGrPacketRenderTarget)
                ids.push_back(backEnd.packets[i].Word(2));
        return ids;
    }
    // Returns the packet count when no packet has the type, so the result can serve as an open end
    // for Selected.
    size_t FirstOf(uint32_t type) const {
        for (size_t i = 0; i < backEnd.packets.size(); ++i)
            if (backEnd.packets[i].Type() == type)
                return i;
        return backEnd.packets.size();
    }
    // A word of the draws of every batch, in order (6 the material
    // flags, 7 the colour).
    std::vector<uint32_t> DrawWords(uint32_t word) const {
        std::vector<uint32_t> colours;
        for (const Packet& p : backEnd.packets) {
            if (p.Type() != kGrPacketDrawBatch)
                continue;
            // Draw records start 16 bytes into the batch packet, each opening with its size word
            // and its type word; at + 8 keeps both words in range.
            for (size_t at = 16; at + 8 <= p.bytes.size();) {
                uint32_t size = p.Word(at / 4);
                // A size below 8 would not step past the record's own header, so the walk stops
                // instead of looping.
                if (size < 8)
                    break;
                uint32_t type = p.Word(at / 4 + 1);
                if (type == kGrPacketDrawGeoset || type == kGrPacketDrawDynamic)
                    colours.push_back(p.Word(at / 4 + word));
                at += size;
            }
        }
        return colours;
    }
    static const float* Constant(const char* name) {
        uint32_t count = 0;
        const GrDeviceConstant* constants = GrDdiGetConstants(GrDeviceGetDefaultId(), &count);
        uint32_t index = GrMatConstFind(name);
        static const float kUnset[4] = {NAN, NAN, NAN, NAN};
        // An unknown name yields NaN, which fails any exact comparison; the Levels and
        // TransferAmount checks accept it as unset.
        return index < count ? constants[index].v : kUnset;
    }
    // With no scene and no overlay models, the only draws come from post-processing itself.
    void Render() { PostProcRender(0, nullptr, 0, nullptr, 1, 0xFF000000); }
};

void ExpectVector(const float* got, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(x, got[0]);
    EXPECT_FLOAT_EQ(y, got[1]);
    EXPECT_FLOAT_EQ(z, got[2]);
    EXPECT_FLOAT_EQ(w, got[3]);
}

}  // namespace

TEST_F(PostProc, InitNeedsRenderTargetsShadersAndMemory) {
    static const struct {
        uint32_t flags, memory;
        bool enabled;
    } kCases[] = {
        {kCapable, kMemory, true},
        {kCapable, kMemory - 1, false},
        {0x80000, 0xFFFFFFFF, false},
        {0x4000, 0xFFFFFFFF, false},
        {kCapable | 0x200, 0xFFFFFFFF, false},
        {0xFFFFFDFF, 0xFFFFFFFF, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.memory);
        // Each case sets the caps before init, and the shutdown at its end lets the next case
        // initialise afresh.
        Caps(c.flags, c.memory);
        EXPECT_EQ(0u, PostProcIsInitialised());
        // The question asked before switching the effects on.
        EXPECT_EQ(uint32_t(c.enabled), PostProcCanRun());
        PostProcInit();
        EXPECT_EQ(1u, PostProcIsInitialised());
        PostProcOutputs o;
        PostProcGetOutputs(&o);
        EXPECT_EQ(c.enabled ? 0xFFFFFFFFu : 0u, o.enabledMask);
        EXPECT_EQ(c.enabled, PostProcGetTarget(3) != nullptr);
        PostProcShutdown();
        EXPECT_EQ(nullptr, PostProcGetTarget(3));
    }
}

TEST_F(PostProc, TargetsAreQuarterAndFullSize) {
    // Odd sizes show the quarter targets round down: 643 / 4 is 160 and 481 / 4 is 120.
    Size(643, 481);
    PostProcInit();
    // Only indices 1 to 3 name targets.
    EXPECT_EQ(nullptr, PostProcGetTarget(0));
    EXPECT_EQ(nullptr, PostProcGetTarget(4));
    static const struct {
        uint32_t index, width, height;
    } kSizes[] = {{1, 160, 120}, {2, 160, 120}, {3, 643, 481}};
    for (const auto& s : kSizes) {
        SCOPED_TRACE(s.index);
        ImgSize size = TargetSize(s.index);
        EXPECT_EQ(s.width, size.width);
        EXPECT_EQ(s.height, size.height);
        uint32_t format = 0, bits = 0;
        DdiTextureGetFormat(TargetId(s.index), 0, &format, &bits);
        EXPECT_EQ(uint32_t(IMG_FORMAT_XRGB_8888), format);
    }
    // Each made target is drawn into once (3, then 1 and 2), the screen is
    // selected again, and the back end is reset.
    EXPECT_EQ((std::vector<uint32_t>{TargetId(3), TargetId(1), TargetId(2), kGrIdNone}), Selected());
    // The targets are drawn into before the one back-end reset that Init causes.
    EXPECT_LT(FirstOf(kGrPacketRenderTarget), FirstOf(kGrPacketReset));
    EXPECT_EQ(1u, backEnd.Count(kGrPacketReset));
}

// A device reset since the last check: the targets are drawn into again
// before the scene, without another back-end reset; then not again.
TEST_F(PostProc, TargetsAreCheckedAgainAfterADeviceReset) {
    PostProcInit();
    PostProcSetBloom(1);
    PostProcFadeIn(0.001f);
    PostProcUpdate(1);
    backEnd.Clear();
    Render();
    // Before the frame's clear only target 3 is selected, as the scene's target; the check after
    // init is not repeated.
    EXPECT_EQ(std::vector<uint32_t>{TargetId(3)}, Selected(0, FirstOf(kGrPacketClear)));
    // After the scene: downsample into 1, blur 1 -> 2 -> 1 -> 2 -> 1, then
    // the composite on the screen.
    EXPECT_EQ((std::vector<uint32_t>{TargetId(1), TargetId(2), TargetId(1), TargetId(2), TargetId(1), kGrIdNone}),
              Selected(FirstOf(kGrPacketClear)));
    // After a reset the next frame repeats the target check (3, 1, 2, then the screen) before
    // selecting 3 for the scene.
    GrDeviceResetBackEnd(device);
    backEnd.Clear();
    Render();
    EXPECT_EQ((std::vector<uint32_t>{TargetId(3), TargetId(1), TargetId(2), kGrIdNone, TargetId(3)}),
              Selected(0, FirstOf(kGrPacketClear)));
    EXPECT_EQ(0u, backEnd.Count(kGrPacketReset));
    backEnd.Clear();
    Render();
    EXPECT_EQ(std::vector<uint32_t>{TargetId(3)}, Selected(0, FirstOf(kGrPacketClear)));
}

// A new back-buffer size: the same textures take the new sizes, are
// checked, and the back end is reset once.
TEST_F(PostProc, TargetsFollowTheBackBufferSize) {
    PostProcInit();
    HGrTexture scene = PostProcGetTarget(3);
    PostProcSetBloom(1);
    PostProcFadeIn(0.001f);
    PostProcUpdate(1);
    // 800 × 600 gives quarter targets of 200 × 150, hence a height of 150 for target 1.
    Size(800, 600);
    backEnd.Clear();
    Render();
    EXPECT_EQ(scene, PostProcGetTarget(3));
    EXPECT_EQ(800u, TargetSize(3).width);
    EXPECT_EQ(150u, TargetSize(1).height);
    EXPECT_EQ(1u, backEnd.Count(kGrPacketReset));
    backEnd.Clear();
    Render();
    EXPECT_EQ(0u, backEnd.Count(kGrPacketReset));
    EXPECT_EQ(std::vector<uint32_t>{TargetId(3)}, Selected(0, FirstOf(kGrPacketClear)));
}

// A target the back end cannot draw into: every target goes, and frames
// are drawn plainly until the next initialisation.
TEST_F(PostProc, FailedTargetsDrawPlainlyUntilInitAgain) {
    // Any batch that selects a texture rather than the screen gets the reply 1, which Init treats
    // as a failed target; returning false leaves other batches to the double's usual answer.
    backEnd.answer = [](uint32_t, const std::vector<Packet>& packets, uint32_t* result) {
        for (const Packet& p : packets) {
            if (p.Type() == kGrPacketRenderTarget && p.Word(2) != kGrIdNone) {
                *result = 1;
                return true;
            }
        }
        return false;
    };
    PostProcInit();
    EXPECT_EQ(1u, PostProcTargetsFailed());
    for (uint32_t i = 0; i < kPostProcTargetCount; ++i)
        EXPECT_EQ(nullptr, PostProcGetTarget(i)) << i;
    // Clearing the answer is not enough: the targets stay gone until Init runs again.
    backEnd.answer = nullptr;
    PostProcSetBloom(1);
    PostProcFadeIn(0.001f);
    PostProcUpdate(1);
    backEnd.Clear();
    Render();
    EXPECT_EQ(0u, backEnd.Count(kGrPacketRenderTarget));
    EXPECT_NE(nullptr, PostProcGetFallback());
    // Init retries the targets and clears the failure.
    PostProcInit();
    EXPECT_EQ(0u, PostProcTargetsFailed());
    EXPECT_NE(nullptr, PostProcGetTarget(3));
}

// Without passes, bloom brightens the frame through a quad whose colour
// bytes are min(255, floor(scale x bloom x 255 + 128)).
TEST_F(PostProc, FallbackQuadColour) {
    // Caps and memory of 0 rule out every pass, so bloom can only reach the frame through the
    // fallback quad.
    Caps(0, 0);
    PostProcInit();
    static const struct {
        uint32_t alternate;
        float bloom;
        uint32_t debugMode;
        uint32_t byte;  // 0: no quad
    } kCases[] = {
        {0, 0.5f, 0, 159}, {1, 0.5f, 1, 143}, {0, 5.0f, 0, 255}, {0, 0.0f, 0, 0}, {0, 0.5f, 2, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.alternate << " " << c.bloom << " " << c.debugMode);
        GrDeviceSetDebugMode(device, c.debugMode);
        PostProcSetBloomDefault(c.alternate, c.bloom);
        PostProcUpdate(0.1f);
        backEnd.Clear();
        Render();
        std::vector<uint32_t> expected;
        if (c.byte)
            expected.push_back(c.byte * 0x01010101u);
        EXPECT_EQ(expected, DrawWords(7));
        if (c.byte)
            EXPECT_EQ(std::vector<uint32_t>{0x3E0}, DrawWords(6));
        EXPECT_EQ(0u, backEnd.Count(kGrPacketRenderTarget));
        EXPECT_EQ(1u, backEnd.Count(kGrPacketClear));
    }
    // Debug mode is global to the device, so it goes back to 0 after the cases.
    GrDeviceSetDebugMode(device, 0);
}

TEST_F(PostProc, PassGeometry) {
    PostProcInit();
    HHandle quad, grid;
    PostProcGetGeometry(&quad, &grid);
    ASSERT_NE(nullptr, quad);
    EXPECT_EQ(nullptr, grid);  // made by the first distortion
    const GrGeoset* q = GrGeosetFromHandle(quad);
    EXPECT_EQ(4u, GrGeosetGetVertexCount(q));
    ASSERT_EQ(6u, GrGeosetGetIndexCount(q));
    const uint16_t* indices = GrGeosetGetIndices(q);
    // Two triangles sharing the edge from vertex 1 to vertex 2.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), std::vector<uint16_t>(indices, indices + 6));
    const float* v = static_cast<const float*>(GrGeosetGetVertices(q));
    // Three floats per vertex: the corners (0,0), (1,0), (0,1) and (1,1) of the unit square at z
    // 0.
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}), std::vector<float>(v, v + 12));
    // Bloom gives the distortion a pass to ride on: distortion alone asks for none.
    PostProcSetDistortion(0.1f, 2, 1);
    PostProcSetBloom(1);
    PostProcFadeIn(0.001f);
    PostProcUpdate(1);
    Render();
    PostProcGetGeometry(&quad, &grid);
    ASSERT_NE(nullptr, grid);
    const GrGeoset* g = GrGeosetFromHandle(grid);
    // 40 × 40 vertices spanning 0 to 1 in steps of 1 / 39.
    ASSERT_EQ(1600u, GrGeosetGetVertexCount(g));
    // 39 × 39 cells of two triangles each: 1521 × 6 = 9126 indices.
    ASSERT_EQ(9126u, GrGeosetGetIndexCount(g));
    const float* gv = static_cast<const float*>(GrGeosetGetVertices(g));
    // Vertex (row r, column c) starts at float 3 × (40r + c), with x = c / 39 and y = r / 39.
    EXPECT_EQ(1.0f / 39.0f * 5.0f, gv[3 * (2 * 40 + 5)]);      // column 5 of row 2
    EXPECT_EQ(2.0f / 39.0f, gv[3 * (2 * 40 + 5) + 1]);
    const uint16_t* gi = GrGeosetGetIndices(g);
    // The last cell: top-left vertex 38 x 40 + 38.
    const uint16_t d = 38 * 40 + 38;
    // The last cell is number 38 × 39 + 38 = 1520, so its six indices start at 1520 × 6 = 9120.
    EXPECT_EQ((std::vector<uint16_t>{d, uint16_t(d + 1), uint16_t(d + 40), uint16_t(d + 40), uint16_t(d + 1),
                                     uint16_t(d + 41)}),
              std::vector<uint16_t>(gi + 9120, gi + 9126));
}

// The pass constants of a frame with every effect on.
TEST_F(PostProc, PassConstants) {
    Size(640, 480);
    PostProcInit();
    PostProcSetBloom(0.5f);
    PostProcSetColor(0xFF336699u, 0.25f, 0.75f);
    PostProcSetDistortion(0.1f, 2.0f, 3.0f);
    PostProcSetVector2(0.4f, 1.5f);
    PostProcFadeIn(0.001f);
    // A long update after fading in brings the master and every effect to its goal, as the master
    // check confirms.
    PostProcUpdate(1000);
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    ASSERT_EQ(1.0f, o.master);
    Render();
    // With the second motion-blur value 1.5 the first two components are (1.5 - 1) / 2 = 0.25 and
    // 2 - 1.5 = 0.5.
    ExpectVector(Constant("MotionBlur"), (1.5f - 1) / 2, 2 - 1.5f, 0, o.motionBlur[0]);
    ExpectVector(Constant("ScreenDimsInv"), 1.0f / 640, 1.0f / 480, 0, 0);
    // One texel of the 160 × 120 quarter targets.
    ExpectVector(Constant("BlurParams"), 1.0f / 160, 1.0f / 120, 0, 1);
    // Amounts are mapped into 0.008 to 0.988: a value of 0.5 becomes 0.498.
    float bloom = o.bloom * 0.98f + 0.008f, saturation = o.colorGrade[1] * 0.98f + 0.008f;
    ExpectVector(Constant("BloomAmount"), bloom, bloom, bloom, bloom);
    ExpectVector(Constant("PostProcSaturation"), saturation, saturation, saturation, saturation);
    ExpectVector(Constant("PostProcTintColor"), o.tint[0], o.tint[1], o.tint[2], o.colorGrade[0]);
    ExpectVector(Constant("PostProcTintColorComp"), 1 - o.tint[0], 1 - o.tint[1], 1 - o.tint[2], o.colorGrade[0]);
    EXPECT_NEAR(0x33 / 255.0, o.tint[0], 1e-5);  // red is byte 2 of the record
    // The amplitude is scaled by the master and the frequency by pi.
    ExpectVector(Constant("DistortAFT"), o.master * o.distortion[0], o.distortion[1] * 3.1415927f, o.phase, 0);
    EXPECT_TRUE(std::isnan(Constant("Levels")[0]) || Constant("Levels")[0] == 0);
    EXPECT_TRUE(std::isnan(Constant("TransferAmount")[0]) || Constant("TransferAmount")[0] == 0);
}

// A slot keeps its model; its material changes only with what it is made of.
TEST_F(PostProc, PassSlotsRebuildOnlyWhatChanged) {
    PostProcInit();
    PostProcSetBloom(1);
    PostProcFadeIn(0.001f);
    PostProcUpdate(1);
    // The first frame builds slot 0; the second frame has to reuse both its model and its
    // material.
    Render();
    HGrModel model, again;
    HHandle material, later;
    PostProcGetSlot(0, &model, &material);
    ASSERT_NE(nullptr, model);
    Render();
    PostProcGetSlot(0, &again, &later);
    EXPECT_EQ(model, again);
    EXPECT_EQ(material, later);
    // A tint puts a different composite in slot 0, which needs a new material on the same model.
    PostProcSetColor(0xFFFFFFFFu, 0.5f, 1);
    PostProcUpdate(1);
    Render();  // the tint composite in slot 0
    PostProcGetSlot(0, &again, &later);
    EXPECT_EQ(model, again);
    EXPECT_NE(material, later);
}

// A distortion alone asks for no pass; with the overlay the scene goes
// through target 3 and back by the copy pass.
TEST_F(PostProc, DistortionAloneDrawsNothingExtra) {
    PostProcInit();
    PostProcSetDistortion(0.1f, 2, 1);
    PostProcFadeIn(0.001f);
    PostProcUpdate(1);
    PostProcOutputs o;
    PostProcGetOutputs(&o);
    EXPECT_EQ(0u, o.passMask);
    backEnd.Clear();
    Render();
    EXPECT_EQ(0u, backEnd.Count(kGrPacketRenderTarget));
}

TEST_F(PostProc, MultisamplingDrawsOnTheScreenAndCopies) {
    PostProcInit();
    // Setting 5 of mode 2 turns on the multisampled path this test is named for.
    GrDeviceSetSetting(device, 2, 5, 1);
    PostProcSetBloom(1);
    PostProcFadeIn(0.001f);
    PostProcUpdate(1);
    backEnd.Clear();
    Render();
    size_t copy = FirstOf(kGrPacketCopyToTexture);
    ASSERT_LT(copy, backEnd.packets.size());
    EXPECT_EQ(TargetId(3), backEnd.packets[copy].Word(2));
    // Until the copy only the screen is selected: the scene is drawn on the back buffer, then
    // copied into target 3.
    EXPECT_EQ(std::vector<uint32_t>{kGrIdNone}, Selected(0, copy));
    EXPECT_LT(FirstOf(kGrPacketClear), copy);
}
