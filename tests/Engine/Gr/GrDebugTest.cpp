/*
 * Checks that each debug view mode builds one material per variant, each with a texture set of a
 * single solid-coloured texture. SolidColour reads the 4 × 4 DXT1 block back through the DDI
 * callbacks and decodes it. Near allows 8 per channel for the loss in the 5:6:5 end points. The
 * test also counts the distinct texture sets in each mode. The null back end and one device must
 * exist before any view is created.
 */
#include "GrDdi.h"
#include "GrDebug.h"
#include "GrMatLocal.h"
#include "GrTestSupport.h"
#include <cstdlib>
#include <vector>

using namespace GrTest;

namespace {

// Scales a 5:6:5 field to 8 bits: channel 2 is the top 5 bits, 1 the middle 6 and 0 the low 5. For
// example, 16 in a 5-bit field gives 16 × 255 / 31 = 131.
uint32_t Widen(uint32_t c565, int channel) {
    switch (channel) {
    case 2: return ((c565 >> 11) & 31) * 255 / 31;
    case 1: return ((c565 >> 5) & 63) * 255 / 63;
    default: return (c565 & 31) * 255 / 31;
    }
}

// The one colour of a 4 x 4 "DXT1" texture (ARGB), decoded as every DXT1
// reader does: two 5:6:5 end points, and the thirds between them (four-
// colour mode) or their half and transparent black (three-colour mode).
// Zero when the texels differ.
uint32_t SolidColour(uint32_t textureId) {
    uint8_t block[8] = {};
    GrDdiGetCallbacks()->textureBlt(textureId, block, IMG_FORMAT_DXT1, 8, 0);
    // The end points are little-endian 16-bit values. The index word holds 2 bits per texel, with
    // texel 0 in the lowest bits.
    uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24;
    uint32_t index = indices & 3;
    // If any texel's index differs from texel 0's, the block is not one colour.
    for (int t = 0; t < 16; ++t)
        if (((indices >> (2 * t)) & 3) != index)
            return 0;
    if (c0 <= c1 && index == 3)
        return 0;  // transparent black
    uint32_t colour = 0xFF000000u;
    // Channel 0 fills the low byte and channel 2 bits 16 to 23, under the opaque alpha set above.
    for (int channel = 0; channel < 3; ++channel) {
        uint32_t a = Widen(c0, channel), b = Widen(c1, channel);
        uint32_t v = index == 0 ? a
                   : index == 1 ? b
                   : c0 > c1   ? (index == 2 ? (2 * a + b) / 3 : (a + 2 * b) / 3)
                               : (a + b) / 2;
        colour |= v << (8 * channel);
    }
    return colour;
}

// All four bytes, alpha included, must lie within 8 of each other.
bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

}  // namespace

TEST(GrDebug, ViewsBuildTheirSolidColourMaterials) {
    GrBackEndDouble backEnd;
    Devices devices;
    devices.Add();
    static const struct {
        uint32_t mode;
        std::vector<uint32_t> colours;  // per variant
        uint32_t textures;              // distinct texture sets
    } kCases[] = {
        {2, {0xFF202020, 0xFF202020}, 1},
        {3, {0xFF202020, 0xFF202020}, 2},
        {4, {0xFFE0E0FF, 0xFF303040}, 2},
        {5, {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000, 0xFFFF0000, 0xFFE000E0, 0xFFE000E0}, 6},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        CIGrDebugView* view = GrDebugViewCreate(c.mode);
        ASSERT_NE(nullptr, view);
        ASSERT_EQ(c.colours.size(), view->variantCount);
        std::vector<uint32_t> sets;
        for (uint32_t v = 0; v < view->variantCount; ++v) {
            SCOPED_TRACE(v);
            const GrDebugVariant& variant = view->variants[v];
            auto* material = static_cast<GrMaterial*>(variant.material);
            ASSERT_NE(nullptr, material);
            // Odd variants are expected to carry 384 in these bits, and even ones 256.
            EXPECT_EQ(v & 1 ? 384u : 256u, material->flags & 0x180);
            EXPECT_EQ(material->flags, variant.materialFlags);
            EXPECT_EQ(material->shader->id, variant.shaderId);
            EXPECT_EQ(material->shader->flags, variant.shaderFlags);
            EXPECT_EQ(material->textureSet->id, variant.textureSetId);
            uint32_t count = 0;
            const uint32_t* ids = nullptr;
            GrDdiGetCallbacks()->materialGetTextureIds(variant.textureSetId, &count, &ids);
            ASSERT_EQ(1u, count);
            uint32_t colour = SolidColour(ids[0]);
            EXPECT_TRUE(Near(c.colours[v], colour)) << std::hex << colour;
            bool seen = false;
            // Distinct texture set ids are collected by a linear search.
            for (uint32_t s : sets)
                seen |= s == variant.textureSetId;
            if (!seen)
                sets.push_back(variant.textureSetId);
        }
        EXPECT_EQ(c.textures, sets.size());
        view->Release();
    }
}
