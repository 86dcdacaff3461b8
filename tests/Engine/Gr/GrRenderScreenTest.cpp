#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrLight.h"
#include "GrMatProgram.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTestSupport.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "LiveObjectCheck.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <vector>

// Whole frames made the way game code makes them: textures, materials,
// geometry sets, models, lights and an orthographic view, drawn by the
// frame's render call on Wine's Direct3D and read back. The expected
// colours are worked out by hand; llvmpipe's filtering and per-vertex
// lighting get a small tolerance.

namespace {

constexpr uint32_t kSide = 64;
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF;
constexpr float kDepth = 0.5f;

struct GrRenderScreen : LiveCheckedTest {
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<HHandle> handles;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        GrTest::ResetTransformSlots();
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kSide);
        GrDeviceSetSetting(device, 2, 11, kSide);
    }
    void TearDown() override {
        for (size_t i = handles.size(); i-- > 0;)
            HandleClose(handles[i]);
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        GrTest::ResetTransformSlots();
        LiveCheckedTest::TearDown();
    }

    HHandle Keep(HHandle h) {
        EXPECT_NE(nullptr, h);
        handles.push_back(h);
        return h;
    }

    // A flat quad over the pixels x0..x1, y0..y1 (y down from the top),
    // seen through a pixel-sized orthographic view; mapping 1 puts the
    // texture's first row at the top.
    HGrModel Quad(HGrMaterial material, float x0, float y0, float x1, float y1, float z = kDepth) {
        GrTransformPush(kGrTransformProjection);
        const float rect[4] = {0, 0, float(kSide), float(kSide)};
        GrTransformOrtho(kGrTransformProjection, rect, 1);
        HGrModel model = GrBuildQuadModel(x0, float(kSide) - y1, x1, float(kSide) - y0, 1, z, material);
        GrModelSetTransform(model, 0);
        GrModelAttachCurrentView(model);
        GrTransformPop(kGrTransformProjection, 1);
        return Keep(model);
    }

    // A 4 x 4 texture of ARGB words, row by row from the top.
    // Flag 0x80 marks one whose alpha counts.
    HGrTexture Texture(const uint32_t (&texels)[16], uint32_t flags = 0) {
        ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {4, 4}, 1, nullptr);
        memcpy(image[0], texels, sizeof texels);
        HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {4, 4}, 1, 0x10 | flags);
        GrImageFree(image);
        return Keep(texture);
    }

    // One colour in every texel, kept exact (no block compression).
    HGrTexture Solid(uint32_t colour, uint32_t flags = 0) {
        uint32_t texels[16];
        for (uint32_t& t : texels)
            t = colour;
        return Texture(texels, flags);
    }

    std::vector<uint32_t> Frame(const std::vector<HGrModel>& models) {
        uint32_t black = kBlack;
        GrDeviceClear(device, 3, &black);
        GrDeviceRender(device, uint32_t(models.size()), models.data(), 0);
        GrDeviceFlush(device);
        std::vector<uint32_t> pixels(kSide * kSide, 0x12345678);
        EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kSide, kSide}, pixels.data()));
        GrDeviceEndFrame(device);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kSide + x]; }

    // Each of red, green and blue within tolerance of the expected word.
    static void ExpectColour(uint32_t expected, uint32_t actual, int tolerance) {
        for (int shift : {16, 8, 0}) {
            int e = int(expected >> shift & 0xFF), a = int(actual >> shift & 0xFF);
            EXPECT_LE(std::abs(e - a), tolerance) << std::hex << "expected 0x" << expected << ", got 0x" << actual;
        }
    }
};

// A 4 x 4 texture in four 2 x 2 quadrants of one colour each, on a quad of
// 32 x 32 pixels: each quadrant's middle is 8 pixels from any edge, where
// the filter only mixes equal texels. Outside the quad stays black.
TEST_F(GrRenderScreen, ATexturedQuadShowsItsQuadrants) {
    const uint32_t R = kRed, G = kGreen, B = kBlue, W = kWhite;
    const uint32_t texels[16] = {R, R, G, G, R, R, G, G, B, B, W, W, B, B, W, W};
    HGrTexture texture = Texture(texels);
    uint32_t op = 0;
    HGrMaterial material = Keep(GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0));
    HGrModel quad = Quad(material, 16, 16, 48, 48);
    std::vector<uint32_t> pixels = Frame({quad});
    ExpectColour(kRed, At(pixels, 24, 24), 12);
    ExpectColour(kGreen, At(pixels, 40, 24), 12);
    ExpectColour(kBlue, At(pixels, 24, 40), 12);
    ExpectColour(kWhite, At(pixels, 40, 40), 12);
    for (auto [x, y] : {std::pair{4u, 4u}, {60u, 32u}, {32u, 60u}})
        ExpectColour(kBlack, At(pixels, x, y), 0);
}

// A white quad whose material takes the lit colour, in a light zone of its
// own (the default zone's lights stay out). The quad spans x, y 16..48 at
// z 0.5 facing the eye (normal 0, 0, -1). A red directional light shines
// straight along +z: n . -direction = 1, red 255. A green point light of
// range 768 stands 16 units in front of the quad's middle: every corner is
// at d = sqrt(16^2 + 16^2 + 16^2) = 27.71, so per vertex
// (n . l / d) x (1 / d) x (range / 32) = (16 / 768) x 24 = 0.5, green 128,
// the same over the whole quad. Without the point light only red is left,
// without both lights nothing.
TEST_F(GrRenderScreen, AModelTakesADirectionalAndAPointLight) {
    HGrLightZone zone = Keep(GrLightZoneCreate(kGrLightZoneExclusive));
    const uint8_t red[3] = {0, 0, 255}, green[3] = {0, 255, 0};  // blue, green, red
    HGrLight directional = Keep(GrLightCreateInZone(zone, kGrLightDirectional, red, 1));
    GrLightSetVector(directional, {0, 0, 1}, 0);
    HGrLight point = Keep(GrLightCreateInZone(zone, kGrLightPoint, green, 1));
    GrLightSetPosition(point, {32, 32, kDepth - 16}, 0);
    GrLightSetRange(point, 0, 768);
    GrLightEnable(directional);
    GrLightEnable(point);

    HGrTexture white = Solid(kWhite);
    // The texture times its source (flag 0x2), the source being the lit
    // colour and alpha (0x20, 0x40).
    uint32_t op = 0, litColourAndAlpha = 0x62;
    HGrMaterial material = Keep(GrMaterialCreate(1, &white, &op, &litColourAndAlpha, nullptr, nullptr, 0, 0));
    HGrModel quad = Quad(material, 16, 16, 48, 48);
    GrModelsSetLightZone(1, &quad, zone);

    std::vector<uint32_t> pixels = Frame({quad});
    for (auto [x, y] : {std::pair{18u, 18u}, {32u, 32u}, {46u, 46u}, {46u, 18u}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        ExpectColour(0xFFFF8000, At(pixels, x, y), 4);
    }
    ExpectColour(kBlack, At(pixels, 8, 8), 0);

    GrLightDisable(point);
    pixels = Frame({quad});
    ExpectColour(kRed, At(pixels, 32, 32), 4);
    // No light at all: the batch's ambient colour, black.
    GrLightDisable(directional);
    pixels = Frame({quad});
    ExpectColour(kBlack, At(pixels, 32, 32), 4);
}

// An opaque red quad, and a half-transparent blue one nearer the eye over
// its left half, in the translucent sort order of their material (drawn
// after the opaque ones). Alpha 0x80: blue 255 x 128 / 255 = 128 over red
// 255 x 127 / 255 = 127.
TEST_F(GrRenderScreen, ATranslucentModelBlendsOverAnOpaqueOne) {
    HGrTexture red = Solid(kRed), blue = Solid(0x800000FF, 0x80);
    uint32_t opaqueOp = 0, blendOp = 7;
    HGrMaterial opaque = Keep(GrMaterialCreate(1, &red, &opaqueOp, nullptr, nullptr, nullptr, 0, 0));
    HGrMaterial translucent = Keep(GrMaterialCreate(1, &blue, &blendOp, nullptr, nullptr, nullptr, 0, 0));
    GrMaterialInfo info;
    GrMaterialGetInfo(translucent, &info);
    GrMaterialInfo opaqueInfo;
    GrMaterialGetInfo(opaque, &opaqueInfo);
    EXPECT_GT(info.sortOrder, opaqueInfo.sortOrder);
    // Listed first, drawn last: the sort orders decide, not the list.
    HGrModel over = Quad(translucent, 8, 8, 32, 56, 0.25f);
    HGrModel under = Quad(opaque, 8, 8, 56, 56, 0.5f);
    std::vector<uint32_t> pixels = Frame({over, under});
    ExpectColour(0xFF7F0080, At(pixels, 20, 32), 3);
    ExpectColour(kRed, At(pixels, 44, 32), 0);
    ExpectColour(kBlack, At(pixels, 60, 32), 0);
}

// Two passes of one texture each: the first writes 0x402010, the second
// adds 0x204080 where the first drew, 0x606090 in all. Around the quad the
// clear colour stays.
TEST_F(GrRenderScreen, ATwoPassMaterialAddsItsSecondPass) {
    HGrTexture textures[2] = {Solid(0xFF402010), Solid(0xFF204080)};
    const uint32_t blends[2] = {0, 3};  // replace, then add
    const uint32_t passStages[2] = {1, 1};
    const uint32_t args[2] = {0x3, 0x3};  // the texture's colour and alpha
    const uint32_t colourOps[2] = {0, 0}, alphaOps[2] = {0, 0};
    HGrMaterial material = Keep(GrMaterialCreateStaged(2, blends, passStages, 2, args, textures, colourOps, alphaOps,
                                                       nullptr, nullptr, nullptr, 0, 0));
    HGrModel quad = Quad(material, 16, 16, 48, 48);
    std::vector<uint32_t> pixels = Frame({quad});
    ExpectColour(0xFF606090, At(pixels, 32, 32), 1);
    ExpectColour(0xFF606090, At(pixels, 18, 46), 1);
    ExpectColour(kBlack, At(pixels, 8, 8), 0);
}

}  // namespace

// A quad of vertices that carry a colour (format 0x109: position, colour,
// one texture pair) under a white texture of full alpha, added over black
// (op 4) or blended over it (op 7). The stage takes the item's alpha
// (0x10) from the source of class 0x2; the vertex colour reaches the
// colour only through the lit colour (0x20): without it the stage selects
// the texture, white.
TEST_F(GrRenderScreen, AVertexColourReachesTheStageThroughTheLitColour) {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    constexpr uint32_t kOrange = 0xFFFF8020;
    struct Case {
        uint32_t op, stageFlags, expected;
    };
    const Case kCases[] = {
        {4, 0x32, kOrange},
        {7, 0x32, kOrange},
        {4, 0x12, kWhite},
        {7, 0x12, kWhite},
    };
    HGrTexture white = Solid(kWhite, 0x80);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << ", stage flags 0x" << std::hex << c.stageFlags);
        HGrMaterial material =
            Keep(GrMaterialCreate(1, &white, &c.op, &c.stageFlags, nullptr, nullptr, 0, 0));
        // Pixels 16..48 of a pixel-sized orthographic view, y up.
        Vertex v[4] = {{16, 16, kDepth, kOrange, 0, 1},
                       {16, 48, kDepth, kOrange, 0, 0},
                       {48, 16, kDepth, kOrange, 1, 1},
                       {48, 48, kDepth, kOrange, 1, 0}};
        uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        HGrGeoset geoset = GrGeosetCreate(4, 0x109, v, 6, indices, 0);
        ASSERT_NE(nullptr, geoset);
        GrTransformPush(kGrTransformProjection);
        const float rect[4] = {0, 0, float(kSide), float(kSide)};
        GrTransformOrtho(kGrTransformProjection, rect, 1);
        HGrModel quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
        Keep(quad);
        GrModelSetTransform(quad, 0);
        GrModelAttachCurrentView(quad);
        GrTransformPop(kGrTransformProjection, 1);
        std::vector<uint32_t> pixels = Frame({quad});
        ExpectColour(c.expected, At(pixels, 32, 32), 2);
        ExpectColour(kBlack, At(pixels, 8, 8), 0);
    }
}

// A texture made empty and written by blits (as image lists compose their
// cells), its material made before the device's first frame or after it:
// the quad shows the blitted texels either way.
TEST_F(GrRenderScreen, ABlittedTextureShowsFromTheFirstFrame) {
    for (bool afterAFrame : {false, true}) {
        SCOPED_TRACE(afterAFrame ? "material made after a frame" : "material made before the first frame");
        if (afterAFrame)
            Frame({});
        HGrTexture source = Solid(0xFF2080C0);
        HGrTexture page = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0x70);
        GrTextureBltFull(page, {0, 0}, source, 0);
        // Composed through a scratch texture that goes before the draw.
        HGrTexture texture = Keep(GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0x70));
        HGrTexture scratch = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0x70);
        const int32_t rect[4] = {0, 0, 4, 4};
        GrTextureBlt(scratch, {0, 0}, page, rect, 0, 0);
        GrTextureBltFull(texture, {0, 0}, scratch, 0);
        HandleClose(scratch);
        HandleClose(page);
        const uint32_t op = 0, stageFlags = 0x192;
        const int32_t coordSet = 0;
        HGrMaterial material = Keep(GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, nullptr, 0x3e0, 0));
        HGrModel quad = Quad(material, 16, 16, 48, 48);
        std::vector<uint32_t> pixels = Frame({quad});
        ExpectColour(0xFF2080C0, At(pixels, 32, 32), 2);
        ExpectColour(kBlack, At(pixels, 8, 8), 0);
    }
}

namespace {

// Shader model 1.1 programs, token by token. The vertex program places the
// position through the rows of world x view x projection in c0-c3 and
// writes c4 to the colour output; the pixel programs write their colour
// input or c0.
const uint32_t kVertexTokens[] = {
    0xFFFE0101,                                      // vs_1_1
    0x0000001F, 0x80000000, 0x900F0000,              // dcl_position v0
    0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,  // m4x4 oPos, v0, c0
    0x00000001, 0xD00F0000, 0xA0E40004,              // mov oD0, c4
    0x0000FFFF,                                      // end
};
const uint32_t kPixelColourTokens[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};  // mov r0, v0
const uint32_t kPixelConstantTokens[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF};  // mov r0, c0

}  // namespace

// A material of programs draws with them, its constants filled by name:
// the rows of the quad's transform place it over pixels 16..48, and
// "grZhot" is (0, 0.5, 1, 2), which as a colour is (0, 128, 255) once the
// 2 is clamped to 1; "grOne" is white. Without a pixel program the colour
// output shows as it is.
TEST_F(GrRenderScreen, AProgramMaterialDrawsWithItsProgramsAndNamedRows) {
    struct Case {
        const char* name;
        const char* vertexColour;  // the name of c4
        const uint32_t* pixel;
        uint32_t pixelSize;
        const char* pixelConstant;  // the name of c0 in the pixel program, or null
    };
    const Case kCases[] = {
        {"colour from the vertex program", "grZhot", kPixelColourTokens, sizeof kPixelColourTokens, nullptr},
        {"colour from the pixel program", "grOne", kPixelConstantTokens, sizeof kPixelConstantTokens, "grZhot"},
        {"no pixel program", "grZhot", nullptr, 0, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const char* const vertexNames[5] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2",
                                            "grWorldViewProjT3", c.vertexColour};
        HGrMaterialProgram vertex = Keep(GrMaterialProgramCreate(0, sizeof kVertexTokens, kVertexTokens, 5, vertexNames));
        HGrMaterialProgram pixel = nullptr;
        if (c.pixel)
            pixel = Keep(GrMaterialProgramCreate(1, c.pixelSize, c.pixel, c.pixelConstant ? 1 : 0,
                                                 c.pixelConstant ? &c.pixelConstant : nullptr));
        const uint32_t textureCounts[1] = {0}, blends[1] = {0};
        HGrMaterial material = Keep(GrMaterialCreateFromPrograms(1, &vertex, c.pixel ? &pixel : nullptr, textureCounts,
                                                                 nullptr, nullptr, nullptr, nullptr, blends, 0, 0));
        HGrModel quad = Quad(material, 16, 16, 48, 48);
        std::vector<uint32_t> pixels = Frame({quad});
        for (auto [x, y] : {std::pair{18u, 18u}, {32u, 32u}, {46u, 46u}})
            ExpectColour(0xFF0080FF, At(pixels, x, y), 2);
        for (auto [x, y] : {std::pair{8u, 8u}, {56u, 32u}, {32u, 56u}})
            ExpectColour(kBlack, At(pixels, x, y), 0);
    }
}
