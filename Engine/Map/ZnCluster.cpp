/*
 * Packs the texture of every ground-cover model in use into one DXT3 sheet, then builds, fades and
 * hands out one merged graphics model per 4 x 4 block of level-0 cells. ZnClusterSync closes the
 * blocks that left the level-0 window, builds the sheet on first need through ZnClusterBuildSheet
 * (whose layout ZnSheetPlace computes) and builds each missing block with ZnClusterBuild, which
 * merges the block's instances through the sheet's templates. ZnClusterCollect then advances the
 * wind phase each frame, sets every block's alpha from its distance and appends the visible
 * models. The sheet lives in zones->sheet and the blocks in zones->map.clusters until
 * ZnClusterReleaseAll; the program handles and the refusal flag are shared by all zones objects.
 */
#include "EdError.h"
#include "GrDevice.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMatConst.h"
#include "GrMatProgram.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include "MapShaderTokens.h"
#include "MdlCluster.h"
#include "Trn.h"
#include "TrnLocal.h"
#include "TrnTexLight.h"
#include "Zn.h"
#include <cmath>
#include <iterator>

// Ground cover is drawn a block of 4 x 4 level-0 cells at a time: every
// ground-cover model's texture is packed once into one sheet, and a
// block's objects are merged into one model on one material that reads the
// sheet and the terrain's light map, swayed by the wind in its vertex
// program. Whole blocks fade out with distance.

namespace {

// The period the wind phase is wrapped to.
constexpr float kTwoPi = 6.2831855f;
// Bits of device setting 19: the pixel and vertex bits together allow light-mapped shading, and
// ZnClusterMaterialKind also tests kCapsPrograms.
constexpr uint32_t kCapsPrograms = 0x200, kCapsPixel = 0x8000, kCapsVertex = 0x800000;
constexpr uint32_t kLayer = 8;
// World side of a light-map chunk: 32 terrain samples of 96 units each, as the sample indices are
// divided by 32 below.
constexpr float kChunkSide = 3072;

// One per ground-cover name of the sheet, numbered from 1.
struct Template {
    HGrGeoset geometry;
    // Maps a card's texture coordinates into its sheet rectangle. For example, a 64 x 32 texture
    // at (128, 0) on a 256 x 256 sheet gives rowU (0.25, 0, 0.5) and rowV (0, 0.125, 0).
    Vec3 rowU, rowV;  // sheet rectangle: (w / W, 0, x / W), (0, h / H, y / H)
    uint32_t flags;   // bit 0: swayed by the vertex program
};

// One built block; it owns its model.
struct ZnCluster {
    int32_t bx, by;  // block: cells 4 bx .. 4 bx + 3
    // World x and y of the block's middle, and z as the mean height of all its instances.
    float centre[3];
    // Negated west and north edges of the light-map chunk, used as the translation in
    // ZnClusterPrepareDraw.
    float lightOrigin[2];
    HGrModel model;
    // The alpha last written to the model's colour; 255 when built.
    uint8_t alpha;
    uint32_t flags;  // bit 1 program material, bit 0 vertex program
};

// Set once per process: a program material the device could not preload
// is not tried again.
uint32_t s_programRefused;
// Made by the first ProgramMaterial call and shared by every block of every zones object.
HGrMaterialProgram s_programs[2];  // vertex, pixel
// Set once the three znConst constants reach the device; ZnClusterResetPrograms clears it together
// with the refusal.
uint32_t s_constantsSet;

}  // namespace

// What a zones object's ground cover shares between its blocks, from the
// first population to the zones' end: the sheet and one template per
// ground-cover model.
struct ZnMapCluster {
    // Null when no name is in use or the empty texture could not be made; ZnClusterSync then
    // builds no blocks.
    HGrTexture texture;
    uint32_t width, height;
    // Template 0 is a placeholder, so a number indexes its template directly.
    Array<Template> templates{8};  // entry 0 reserved
};

// ---- Sheet placement ----

static uint32_t Log2(uint32_t v) {
    // Floor of the base-2 logarithm; 0 and 1 both give 0.
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// Example: class 3 gives height 8 << 1 = 16 and, being odd, width 32, an area of 512 = 2^(3 + 6).
// Class 16 is 2048 x 2048.
void ZnSheetClassSize(uint32_t c, uint32_t size[2]) {
    ASSERT(c <= 16 && size);
    size[1] = 8u << (c / 2);
    size[0] = c & 1 ? 2 * size[1] : size[1];
}

// Examples: 64 x 32 is kept; 32 x 64 (taller than wide), 512 x 128 (more than twice as wide) and
// 24 x 16 all become 8 x 8.
void ZnSheetUsableSize(uint32_t width, uint32_t height, uint32_t size[2]) {
    ASSERT(size);
    const bool pow2 = width && height && !(width & (width - 1)) && !(height & (height - 1));
    if (pow2 && 8 <= height && height <= width && width <= 512 && width <= 2 * height) {
        size[0] = width;
        size[1] = height;
    } else {
        size[0] = size[1] = 8;
    }
}

// A region of class c splits into two of class c - 1, so the counts roll up: each class needs
// ceil(n / 2) regions of the next. The sheet fits when class 16 needs at most one.
uint32_t ZnSheetPlace(uint32_t count, const uint32_t* sizes, uint32_t* positions, uint32_t sheet[2]) {
    ASSERT((sizes && positions) || !count);
    ASSERT(sheet);
    uint32_t counts[17] = {};
    Array<uint32_t> classes;
    classes.Make(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Only sizes from ZnSheetUsableSize give whole classes; an area below 64 wraps around and
        // trips the assert.
        classes[i] = Log2(sizes[2 * i] * sizes[2 * i + 1]) - 6;
        ASSERT(classes[i] <= 16);
        ++counts[classes[i]];
    }
    // Example: three 8 x 8 textures give counts[0] = 3, counts[1] = 2 and counts[2] to counts[16]
    // all 1.
    for (uint32_t c = 0; c < 16; ++c)
        counts[c + 1] += (counts[c] + 1) / 2;
    // On failure every position is (0, 0) and the sheet is 2048 x 2048; the caller still builds on
    // it.
    if (counts[16] > 1) {
        LogPrintfA(2, "Maximum groundcover texture budget exceeded");
        for (uint32_t i = 0; i < 2 * count; ++i)
            positions[i] = 0;
        sheet[0] = sheet[1] = 2048;
        return 0;
    }
    // The smallest class one region of which holds everything. In the example above the loop stops
    // at 2, since counts[1] is 2, so the sheet is 16 x 16. With no textures at all the sheet stays
    // at class 16.
    uint32_t top = 16;
    while (top > 1 && counts[top - 1] == 1)
        --top;
    ZnSheetClassSize(top, sheet);
    // Largest first, in order of appearance within a class; each takes the
    // first free region of its class, halving a larger one when none is.
    Array<uint32_t> order{16};
    // Classes from 16 down to 0, so large regions are cut before small ones fragment the sheet;
    // within a class the input order is kept.
    for (uint32_t c = 17; c-- > 0;) {
        for (uint32_t i = 0; i < count; ++i) {
            if (classes[i] == c)
                order.Add(i);
        }
    }
    // free[c] holds x, y pairs of unused regions of class c, taken from the front at head[c]; the
    // sheet's whole area starts as the one region of class top.
    Array<uint32_t> free[17];
    uint32_t head[17] = {};
    free[top].Add(0), free[top].Add(0);
    for (uint32_t i : order) {
        uint32_t c = classes[i];
        // The nearest class at or above the texture's own that still has a free region.
        while (c <= top && head[c] == free[c].Count())
            ++c;
        ASSERT(c <= top);  // the counts above leave room
        // Splits down to the texture's class. An odd class, twice as wide as it is high, halves
        // side by side, and a square class halves top and bottom. For example, a 32 x 16 region at
        // (0, 0) becomes 16 x 16 regions at (0, 0) and (16, 0). The first half is used next, and
        // its twin stays free.
        for (; c > classes[i]; --c) {
            const uint32_t x = free[c][head[c]], y = free[c][head[c] + 1];
            head[c] += 2;
            uint32_t size[2];
            ZnSheetClassSize(c, size);
            free[c - 1].Add(x), free[c - 1].Add(y);
            if (c & 1)
                free[c - 1].Add(x + size[0] / 2), free[c - 1].Add(y);
            else
                free[c - 1].Add(x), free[c - 1].Add(y + size[1] / 2);
        }
        // The texture takes the front free region of its own class.
        positions[2 * i] = free[c][head[c]];
        positions[2 * i + 1] = free[c][head[c] + 1];
        head[c] += 2;
    }
    return 1;
}

// ---- Building the sheet ----

// A vertical card 32 wide and 32 tall standing on the ground (z up is
// negative), texture v 0 at its top.
static HGrGeoset DefaultCard() {
    struct Vertex {
        float x, y, z, u, v;
    };
    // Corners of the card: two on the ground, two 32 units up at negative z, with v 1 at the foot.
    static const Vertex kVertices[4] = {
        {-16, 0, 0, 0, 1}, {16, 0, 0, 1, 1}, {16, 0, -32, 1, 0}, {-16, 0, -32, 0, 0}};
    Vertex vertices[4];
    MemCopy(vertices, kVertices, sizeof vertices);
    // Two triangles over the four corners.
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, GR_FVF_POSITION | GrFvfTexcoord(0), vertices, 6, indices, 0);
}

// Every block opaque white: alpha all ones, both colours 0xFFFF and 0,
// every index 0.
HGrTexture ZnBlankTexture(uint32_t width, uint32_t height) {
    const ImgSize size = {width, height};
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT3, size, 1, nullptr);
    static const uint8_t kBlock[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // DXT3 stores 16 bytes per 4 x 4 texel block, and partial blocks round up: 8 x 8 takes 4
    // blocks, 10 x 6 takes 6.
    const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
    for (uint32_t b = 0; b < blocks; ++b)
        MemCopy(image[0] + 16 * b, kBlock, 16);
    // 0x1 is the flag the water textures pass as kTexAdopt.
    return GrTextureCreate(image, IMG_FORMAT_DXT3, size, 1, 0x1);
}

// The models of every level-0 entry of the definitions some zone uses,
// each once, in order of first appearance.
static void GroundCoverNames(const ZnZones* zones, Array<const wchar_t*>* names) {
    // Null slots and definitions no zone references are skipped. Each name is checked against
    // every name kept so far, so the cost grows with the square of the names.
    for (const ZnDefinition* def : zones->definitions.slots) {
        if (!def || !def->references)
            continue;
        for (uint32_t e = 0; e < def->entryCount; ++e) {
            const ZnDefEntry& entry = def->entries[e];
            if (entry.level != 0)
                continue;
            for (uint32_t m = 0; m < entry.modelCount; ++m) {
                bool seen = false;
                for (const wchar_t* n : *names)
                    seen |= StrCompareNoCaseW(n, entry.names[m]) == 0;
                if (!seen)
                    names->Add(entry.names[m]);
            }
        }
    }
}

// The sheet object is always made, even for no names, so later syncs do not try again; the texture
// stays null in that case.
void ZnClusterBuildSheet(ZnZones* zones) {
    ASSERT(zones && !zones->sheet);
    auto* sheet = new ZnMapCluster;
    zones->sheet = sheet;
    sheet->texture = nullptr;
    sheet->width = sheet->height = 0;
    sheet->templates.Add({});
    Array<const wchar_t*> names{8};
    GroundCoverNames(zones, &names);
    const uint32_t n = names.Count();
    if (!n)
        return;
    Array<uint32_t> sizes, positions;
    sizes.Make(2 * n);
    positions.Make(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
        const ZnGroundModel* model = ZnGroundModelFind(&zones->models, names[i]);
        // A name missing from the ground-cover table gets 0 x 0, which ZnSheetUsableSize turns
        // into 8 x 8.
        ZnSheetUsableSize(model ? model->width : 0, model ? model->height : 0, &sizes[2 * i]);
    }
    Array<HGrGeoset> geosets;
    Array<uint32_t> textureIndex, flags;
    Array<HGrTexture> textures;
    geosets.Make(n), textureIndex.Make(n), flags.Make(n), textures.Make(n);
    for (uint32_t i = 0; i < n; ++i)
        geosets[i] = nullptr, textureIndex[i] = 0, flags[i] = 0, textures[i] = nullptr;
    uint32_t textureCount = 0;
    ModelBuildClusterParts(n, names.Data(), {geosets.Data(), textureIndex.Data(), textures.Data(), flags.Data(),
                                             &textureCount});
    uint32_t size[2];
    // The return value is not tested: after a failure every template points at (0, 0) of a 2048 x
    // 2048 sheet.
    ZnSheetPlace(n, sizes.Data(), positions.Data(), size);
    sheet->width = size[0];
    sheet->height = size[1];
    // A full mip chain of the sheet's size.
    sheet->texture = GrTextureCreateEmpty(IMG_FORMAT_DXT3, {size[0], size[1]}, GrImageLevelCount({size[0], size[1]}),
                                          0x40 | 0x100);
    for (uint32_t i = 0; i < n; ++i) {
        HGrTexture source = nullptr;
        bool own = false;
        // A model's own texture is used only when it has geometry and a valid, non-null texture.
        if (geosets[i] && textureIndex[i] < textureCount && textures[textureIndex[i]]) {
            source = textures[textureIndex[i]];
        } else {
            if (geosets[i])
                HandleClose(geosets[i]);
            geosets[i] = DefaultCard();
            flags[i] = 0;
            source = ZnBlankTexture(sizes[2 * i], sizes[2 * i + 1]);
            own = true;
        }
        if (sheet->texture && source)
            GrTextureBltFull(sheet->texture, {positions[2 * i], positions[2 * i + 1]}, source, 0);
        if (own && source)
            HandleClose(source);
        Template t;
        t.geometry = geosets[i];
        const float W = float(size[0]), H = float(size[1]);
        t.rowU = {float(sizes[2 * i]) / W, 0, float(positions[2 * i]) / W};
        t.rowV = {0, float(sizes[2 * i + 1]) / H, float(positions[2 * i + 1]) / H};
        // Only the sway bit reaches the template.
        t.flags = flags[i] & 1;
        sheet->templates.Add(t);
    }
    // The shared source textures are no longer needed once blitted; the geosets stay, owned by the
    // templates until ZnClusterReleaseAll.
    for (uint32_t k = 0; k < textureCount; ++k) {
        if (textures[k])
            HandleClose(textures[k]);
    }
}

uint32_t ZnSheetSize(const ZnZones* zones, uint32_t size[2]) {
    ASSERT(zones && size);
    size[0] = zones->sheet ? zones->sheet->width : 0;
    size[1] = zones->sheet ? zones->sheet->height : 0;
    // Template count without the placeholder; 0 before the sheet exists.
    return zones->sheet ? zones->sheet->templates.Count() - 1 : 0;
}

void ZnSheetTemplate(const ZnZones* zones, uint32_t number, float rowU[3], float rowV[3], uint32_t* flags,
                     HHandle* geometry) {
    ASSERT(zones && zones->sheet && number >= 1 && number < zones->sheet->templates.Count());
    const Template& t = zones->sheet->templates[number];
    rowU[0] = t.rowU.x, rowU[1] = t.rowU.y, rowU[2] = t.rowU.z;
    rowV[0] = t.rowV.x, rowV[1] = t.rowV.y, rowV[2] = t.rowV.z;
    *flags = t.flags;
    *geometry = t.geometry;
}

HGrTexture ZnSheetTexture(const ZnZones* zones) {
    ASSERT(zones);
    return zones->sheet ? zones->sheet->texture : nullptr;
}

// ---- Programs ----

using namespace MapShader;

namespace {

// Constants from c0 in this order (the pixel program reads the first
// three).
const char* const kConstantNames[] = {
    "grConstColor",  "lightAmbient",  "lightDiffusePlusAmbient", "znAfs",         "znConst3",
    "znConst1",      "znConst2",      "grZhot",                  "grViewProjT0",  "grViewProjT1",
    "grViewProjT2",  "grViewProjT3",  "grWorldViewT0",           "grWorldViewT1", "grWorldViewT2",
    "grTexTrans0T0", "grTexTrans0T1",
};
// Register numbers are the positions in kConstantNames: view-projection takes four rows (8 to 11),
// world-view three (12 to 14) and the texture transform two (15 and 16).
enum : uint32_t {
    cColour = 0,
    cAmbient = 1,
    cDiffuse = 2,
    cAfs = 3,
    cConst3 = 4,
    cConst1 = 5,
    cConst2 = 6,
    cZhot = 7,
    cViewProj = 8,
    cWorldView = 12,
    cTexTrans = 15,
};

// Texture 0 the light map (its alpha the darkness), texture 1 the sheet:
// c = sheet x colour; a (c x ambient) + (1 - a)(c x diffuse plus ambient).
const uint32_t kPixel[] = {
    kPixelVersion,
    kTex, Td(0),
    kTex, Td(1),
    kMul, Rd(1), T(1), C(cColour),
    kMul, Rd(0), R(1), C(cAmbient),
    kMul, Rd(1), R(1), C(cDiffuse),
    kLrp, Rd(0), T(0, kWwww), R(0), R(1),
    kEnd,
};

// Raw opcode written straight into the vertex tokens.
constexpr uint32_t kFrcOp = 19;  // fraction (vertex model 1.1 writes .xy only)

// v0 position, v1 sheet coordinates (v 0 at the card's top), v2 the sway
// inputs s (world x and y). The weight w = 1 - v keeps the foot in place.
// sin(angle) as cos(angle - pi/2): t = fraction(angle / 2 pi + 1/4) 2 pi
// - pi, then the even polynomial in t.
const uint32_t kVertex[] = {
    kVertexVersion,
    kDcl, kDclPosition, D(kInput, 0),
    kDcl, kDclTexCoord, D(kInput, 1),
    kDcl, kDclTexCoord | 1 << 16, D(kInput, 2),
    // r0.xy = 0.2 s + phase (znAfs = 16, 0.2, 0, phase)
    kMad, Rd(0, kXy), V(2), C(cAfs, kYyyy), C(cAfs, kWwww),
    // r0.xy = fraction(r0 x 0.15915494 + 0.25) x 2 pi - pi
    kMad, Rd(0, kXy), R(0), C(cConst3, kXxxx), C(cConst3, kYyyy),
    kFrcOp, Rd(0, kXy), R(0),
    kMad, Rd(0, kXy), R(0), C(cConst1, kXxxx), C(cConst1, kYyyy),
    // r1 = t^2; polynomial by Horner: ((((k5 t2 + k4) t2 + k3) t2 + k2) t2 - 0.5) t2 + 1
    kMul, Rd(1, kXy), R(0), R(0),
    kMad, Rd(2, kXy), R(1), C(cConst2, kXxxx), C(cConst2, kYyyy),
    kMad, Rd(2, kXy), R(2), R(1), C(cConst2, kZzzz),
    kMad, Rd(2, kXy), R(2), R(1), C(cConst2, kWwww),
    kMad, Rd(2, kXy), R(2), R(1), C(cConst1, kWwww),
    kMad, Rd(2, kXy), R(2), R(1), C(cConst1, kZzzz),
    // r2 = (16 sin, 16 sin, grZhot.x) x w, w = 1 - v
    kMul, Rd(2, kXy), R(2), C(cAfs, kXxxx),
    kMov, Rd(2, kZ), C(cZhot, kXxxx),
    kAdd, Rd(3, kX), C(cConst1, kZzzz), V(1, kYyyy, kNeg),
    kMad, Rd(4, kXyz), R(2), R(3, kXxxx), V(0),
    kMov, Rd(4, kW), C(cConst1, kZzzz),
    kDp4, OPos(kX), R(4), C(cViewProj + 0),
    kDp4, OPos(kY), R(4), C(cViewProj + 1),
    kDp4, OPos(kZ), R(4), C(cViewProj + 2),
    kDp4, OPos(kW), R(4), C(cViewProj + 3),
    // light-map coordinates: the world-view position through the texture
    // transform; the sheet's pass unchanged
    kDp4, Rd(5, kX), R(4), C(cWorldView + 0),
    kDp4, Rd(5, kY), R(4), C(cWorldView + 1),
    kDp4, Rd(5, kZ), R(4), C(cWorldView + 2),
    kMov, Rd(5, kW), C(cConst1, kZzzz),
    kDp4, OT(0, kX), R(5), C(cTexTrans + 0),
    kDp4, OT(0, kY), R(5), C(cTexTrans + 1),
    kMov, OT(1, kXy), V(1),
    kFog, 31, OFog(),
    kEnd,
};

// x and y turn the wrapped fraction into t in [-pi, pi); z is 1, both the w of the position and
// the last Horner term; w is the t^2 coefficient of the cosine.
const float kConst1[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
// The higher even coefficients, close to the cosine's -1/10!, 1/8!, -1/6! and 1/4!. For angle 0: 0
// x 0.159 + 0.25 = 0.25, t = 0.25 x 2 pi - pi = -pi/2, and cos(-pi/2) = 0 = sin(0).
const float kConst2[4] = {-2.5239851e-07f, 2.4760900e-05f, -0.0013888397f, 0.041666642f};
const float kConst3[4] = {0.15915494f, 0.25f, 0.001f, 0};

// An id of all ones means there is no default device; constant and preload calls are then skipped,
// and the blocks get the plain material.
bool HasDevice() {
    return GrDeviceGetDefaultId() != 0xffffffffu;
}

void SetConstants() {
    if (s_constantsSet || !HasDevice())
        return;
    s_constantsSet = 1;
    GrDeviceSetConstant(nullptr, GrMatConstFind("znConst1"), kConst1);
    GrDeviceSetConstant(nullptr, GrMatConstFind("znConst2"), kConst2);
    GrDeviceSetConstant(nullptr, GrMatConstFind("znConst3"), kConst3);
}

}  // namespace

const uint32_t* ZnClusterProgramTokens(uint32_t pixel, uint32_t* count) {
    ASSERT(count);
    *count = pixel ? uint32_t(std::size(kPixel)) : uint32_t(std::size(kVertex));
    return pixel ? kPixel : kVertex;
}

void ZnClusterConstants(const float** one, const float** two, const float** three) {
    *one = kConst1;
    *two = kConst2;
    *three = kConst3;
}

// ---- Material ----

uint32_t ZnClusterMaterialKind(uint32_t caps, uint32_t lightMap, uint32_t programAllowed) {
    // Example: caps 0x808000 with a light map gives 1 whatever programAllowed is; adding 0x200
    // gives 2 when allowed and 0 when refused; no light map always gives 0.
    const bool shading = (caps & kCapsPixel) && (caps & kCapsVertex);
    if (shading && !(caps & kCapsPrograms) && lightMap)
        return 1;
    if (programAllowed && shading && lightMap)
        return 2;
    return 0;
}

void ZnClusterResetPrograms() {
    s_programRefused = 0;
    s_constantsSet = 0;
}

// Sheet only: no light map and no sway.
static HGrMaterial PlainMaterial(HGrTexture sheet) {
    const uint32_t op = 7, stage = 18;
    return GrMaterialCreate(1, &sheet, &op, &stage, nullptr, nullptr, 0x10080, 10);
}

static HGrMaterial ProgramMaterial(HGrTexture lightMap, HGrTexture sheet, bool vertex) {
    // Made once, on the first program material. The pixel program takes only the first three
    // names, its registers 0 to 2.
    if (!s_programs[1]) {
        s_programs[1] = GrMaterialProgramCreate(1, uint32_t(sizeof kPixel), kPixel, 3, kConstantNames);
        s_programs[0] = GrMaterialProgramCreate(0, uint32_t(sizeof kVertex), kVertex,
                                                uint32_t(std::size(kConstantNames)), kConstantNames);
    }
    // A null here leaves the caller on the plain material without setting the refusal, so the next
    // block tries again.
    if (!s_programs[1] || (vertex && !s_programs[0]))
        return nullptr;
    SetConstants();
    const HGrTexture textures[2] = {lightMap, sheet};
    const uint32_t textureCount = 2;
    // Without a vertex program the pixel program runs alone.
    const HGrMaterialProgram vp = vertex ? s_programs[0] : nullptr;
    return GrMaterialCreateFromPrograms(1, &vp, &s_programs[1], &textureCount, textures, nullptr, nullptr, nullptr,
                                        nullptr, 0x810080, 10);
}

// ---- Blocks ----

void ZnClusterPlacementRows(const float forward[3], const float up[3], const float position[3], float rows[3][4]) {
    // side = forward x up.
    const float side[3] = {forward[1] * up[2] - forward[2] * up[1], forward[2] * up[0] - forward[0] * up[2],
                           forward[0] * up[1] - forward[1] * up[0]};
    const float* axes[3] = {side, forward, up};
    // Row r takes one axis (side, forward, up) with its x and z negated, plus position[r]. For
    // example, forward (0, 1, 0) and up (0, 0, 1) give side (1, 0, 0) and rows (-1, 0, 0, px), (0,
    // 1, 0, py), (0, 0, -1, pz): a half turn that stands the negative-z card upright.
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = -axes[r][0];
        rows[r][1] = axes[r][1];
        rows[r][2] = -axes[r][2];
        rows[r][3] = position[r];
    }
}

uint8_t ZnClusterFadeAlpha(float distance, uint32_t rangeFactor) {
    const int32_t f = int32_t(rangeFactor ? rangeFactor : 1);
    // Example: factor 1 gives outer (1920 / 96 + 3) x 96 = 2208 and inner 1440. Factor 2 gives
    // (7680 / 96 + 3) x 96 = 7968.
    const int32_t outer = ((f < 2 ? 1920 * f : 3840 * f) / 96 + 3) * 96, inner = outer - 768;
    if (distance > float(outer))
        return 0;
    if (distance <= float(inner))
        return 255;
    // Linear between inner and outer: at 1824 with factor 1, 1 - 384 / 768 = 0.5, and 127.5 rounds
    // to 128.
    const float a = std::round((1 - (distance - float(inner)) / float(outer - inner)) * 255);
    return uint8_t(a < 0 ? 0 : a);
}

static ZnCluster* ZnClusterBuild(ZnZones* zones, int32_t bx, int32_t by) {
    ZnMapCluster* sheet = zones->sheet;
    Array<HHandle> geosets{32};
    Array<float> rows[3];
    Array<Vec3> rowU{32}, rowV{32};
    float heights = 0;
    // all counts every instance, skipped ones too, for the mean height.
    uint32_t all = 0, skipped = 0, firstSkipped = 0;
    bool vertex = false;
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 4; ++i) {
            uint32_t n = 0;
            const ZnInstance* inst = ZnMapCellInstances(zones, 0, 4 * bx + i, 4 * by + j, &n);
            for (uint32_t k = 0; k < n; ++k) {
                heights += inst[k].position[2];
                ++all;
                // A level-0 instance carries its ground-cover number in the model field; 0 means
                // none and is skipped silently.
                const uint32_t number = uint32_t(reinterpret_cast<uintptr_t>(inst[k].model));
                if (!number)
                    continue;
                if (number >= sheet->templates.Count()) {
                    // The number comes from the chunk's model list.
                    if (!skipped++)
                        firstSkipped = number;
                    continue;
                }
                const Template& t = sheet->templates[number];
                float r[3][4];
                ZnClusterPlacementRows(inst[k].forward, inst[k].up, inst[k].position, r);
                for (int q = 0; q < 3; ++q)
                    rows[q].AddRange(r[q], 4);
                geosets.Add(t.geometry);
                rowU.Add(t.rowU);
                rowV.Add(t.rowV);
                vertex |= (t.flags & 1) != 0;
            }
        }
    }
    // Logged once per block, with the first bad number and the total left out.
    if (skipped) {
        LogPrintfA(2, "ZnClusterBuild(): ground-cover number %u has no placed texture (%u objects left out)",
                   firstSkipped, skipped);
    }
    // A block with nothing to draw gets no entry, so ZnClusterSync tries to build it again on
    // every later sync while it is in the window.
    if (!geosets.Count())
        return nullptr;
    auto* c = new ZnCluster{};
    c->bx = bx;
    c->by = by;
    // Cells are 96 units, so a block spans 384 and its middle is 192 in. Example: bx 2 gives 768 +
    // 192 = 960. all is at least 1 here, since a geoset was added.
    c->centre[0] = float(4 * bx) * 96 + 192;
    c->centre[1] = float(4 * by) * 96 + 192;
    c->centre[2] = heights / float(all);
    // The chunk of the block's north-west sample.
    HGrTexture lightMap = nullptr;
    const auto* terrain = static_cast<const TrnTerrain*>(zones->terrain);
    // A server's terrain keeps no light maps.
    if (terrain && terrain->context != kMapContextServer) {
        uint32_t size[2];
        TrnGetSize(terrain, size);
        // Distance east of the map's west edge and south of its north edge, in world units, turned
        // into sample indices clamped to the terrain.
        const float x = float(4 * bx) * 96 - zones->rect[0], y = zones->rect[3] - float(4 * by + 4) * 96;
        int32_t i = int32_t(std::floor(x / 96)), j = int32_t(std::floor(y / 96));
        i = i < 0 ? 0 : (i >= int32_t(size[0]) ? int32_t(size[0]) - 1 : i);
        j = j < 0 ? 0 : (j >= int32_t(size[1]) ? int32_t(size[1]) - 1 : j);
        // Example: with rect[0] = -3072 and bx 0, x = 3072 and i = 32, chunk 1, so lightOrigin[0]
        // = -(-3072 + 3072) = 0.
        c->lightOrigin[0] = -(zones->rect[0] + float(i / 32) * kChunkSide);
        c->lightOrigin[1] = -(zones->rect[3] - float(j / 32) * kChunkSide);
        lightMap = TrnGetLightMap(terrain, uint32_t(i), uint32_t(j), nullptr);
    }
    // Without a device caps are 0, and the kind is always 0.
    const uint32_t caps = HasDevice() ? GrDeviceGetCurrentSetting(nullptr, 19) : 0;
    HGrMaterial material = nullptr;
    const uint32_t kind = ZnClusterMaterialKind(caps, lightMap != nullptr, !s_programRefused);
    if (kind == 2) {
        const bool withVertex = vertex && (caps & kCapsVertex);
        material = ProgramMaterial(lightMap, sheet->texture, withVertex);
        // A refusal is remembered for the whole process, so every later block takes the plain
        // material.
        if (material && HasDevice() && !GrDevicePreloadMaterial(nullptr, material)) {
            LogPrintfA(2, "ZnClusterBuild(): the ground-cover program material was refused; plain from now on");
            s_programRefused = 1;
            HandleClose(material);
            material = nullptr;
        }
        if (material)
            c->flags = 2 | (withVertex ? 1 : 0);
    }
    // The stored compiled materials of devices without material programs
    // are not made here: those devices draw the plain material.
    if (!material) {
        material = PlainMaterial(sheet->texture);
        c->flags = 0;
    }
    const uint32_t n = geosets.Count();
    // One model from all the objects' geosets: the three row arrays hold 4 floats per object, in
    // geoset order, beside their sheet rectangles.
    c->model = GrModelCreateFromGeosets(n, geosets.Data(), material, reinterpret_cast<const float(*)[4]>(rows[0].Data()),
                                        reinterpret_cast<const float(*)[4]>(rows[1].Data()),
                                        reinterpret_cast<const float(*)[4]>(rows[2].Data()), rowU.Data(), rowV.Data(),
                                        c->flags & 1 ? 0x120 : 0);
    if (c->model) {
        GrModelSetColor(c->model, 0xFFFFFFFFu);
        // The rows already place each object in the world, so the model's world transform is set
        // to identity; the push and pop restore the caller's transform.
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrModelSetTransform(c->model, 0);
        GrTransformPop(kGrTransformWorld, 1);
        GrModelSetLayer(c->model, kLayer);
    }
    // Matches the opaque white set above, so ZnClusterFade writes the colour only when the fade
    // changes it.
    c->alpha = 255;
    // The block's own handles to the light map and material close once the model is made.
    if (lightMap)
        HandleClose(lightMap);
    if (material)
        HandleClose(material);
    return c;
}

static void ZnClusterRelease(ZnCluster* c) {
    if (c->model)
        HandleClose(c->model);
    delete c;
}

void ZnClusterSync(ZnZones* zones) {
    ASSERT(zones);
    ZnMap* map = &zones->map;
    const ZnWindow& w = map->levels[0].window;
    const bool empty = w.x1 <= w.x0 || w.y1 <= w.y0;
    // Blocks covering the window: the shifts floor negative cells too, and the ends round up.
    // Example: cells 5 to 12 (x1 13) give blocks 1 to 3, cells 4 to 15.
    const int32_t bx0 = w.x0 >> 2, by0 = w.y0 >> 2, bx1 = (w.x1 + 3) >> 2, by1 = (w.y1 + 3) >> 2;
    // Blocks that left the window close.
    uint32_t kept = 0;
    // Compacts the kept blocks to the front in their old order.
    for (uint32_t i = 0; i < map->clusters.Count(); ++i) {
        auto* c = static_cast<ZnCluster*>(map->clusters[i]);
        if (!c)
            continue;
        if (empty || c->bx < bx0 || c->bx >= bx1 || c->by < by0 || c->by >= by1)
            ZnClusterRelease(c);
        else
            map->clusters[kept++] = c;
    }
    map->clusters.SetCount(kept);
    // An empty window ends with every block closed; while placements are being recorded no block
    // is built.
    if (empty || zones->recording)
        return;
    if (!zones->sheet)
        ZnClusterBuildSheet(zones);
    // No ground cover means no blocks.
    if (!zones->sheet->texture)
        return;
    for (int32_t by = by0; by < by1; ++by) {
        for (int32_t bx = bx0; bx < bx1; ++bx) {
            bool have = false;
            // Only kept blocks are searched: each (bx, by) is visited once, so new ones cannot
            // repeat.
            for (uint32_t i = 0; i < kept && !have; ++i) {
                const auto* c = static_cast<const ZnCluster*>(map->clusters[i]);
                have = c->bx == bx && c->by == by;
            }
            if (have)
                continue;
            if (ZnCluster* c = ZnClusterBuild(zones, bx, by))
                map->clusters.Add(c);
        }
    }
}

float ZnWindAdvance(ZnZones* zones, float timeStep, float speed) {
    ASSERT(zones);
    // fmod keeps the sign, so a negative step is lifted into [0, 2 pi). Example: 6.0 + 0.5 gives
    // 6.5 - 6.2831855 = 0.2168.
    zones->windPhase = std::fmod(zones->windPhase + timeStep * speed, kTwoPi);
    if (zones->windPhase < 0)
        zones->windPhase += kTwoPi;
    if (HasDevice()) {
        // Amplitude 16, spatial frequency 0.2 and the phase, as the vertex program reads them.
        const float afs[4] = {16, 0.2f, 0, zones->windPhase};
        GrDeviceSetConstant(nullptr, GrMatConstFind("znAfs"), afs);
    }
    return zones->windPhase;
}

static void ZnClusterFade(ZnZones* zones, ZnCluster* c) {
    // Horizontal distance from the block's centre to the zone map's camera.
    const float dx = c->centre[0] - zones->map.camera[0], dy = c->centre[1] - zones->map.camera[1];
    const uint8_t alpha = ZnClusterFadeAlpha(std::sqrt(dx * dx + dy * dy), zones->rangeFactor);
    if (alpha != c->alpha && c->model)
        GrModelSetColor(c->model, uint32_t(alpha) << 24 | 0xFFFFFFu);
    c->alpha = alpha;
}

// Only program blocks read the light map. The texture transform scales world units by 1/3072 and
// translates by the chunk's origin, so the light-map coordinates span the block's chunk; the
// caller's texture transform is restored.
static void ZnClusterPrepareDraw(ZnCluster* c) {
    ASSERT(c->flags & 2);
    GrTransformPush(kGrTransformTexture);
    GrTransformIdentity(kGrTransformTexture);
    GrTransformScale3(kGrTransformTexture, {1 / kChunkSide, -1 / kChunkSide, 1});
    GrTransformTranslate(kGrTransformTexture, {c->lightOrigin[0], c->lightOrigin[1], 0});
    GrModelSetTextureTransform(c->model, 0);
    GrTransformPop(kGrTransformTexture, 1);
}

void ZnClusterCollect(ZnZones* zones, float timeStep, float wind, Array<HHandle>* out) {
    ASSERT(zones && out);
    ZnWindAdvance(zones, timeStep, wind);
    for (void* p : zones->map.clusters) {
        auto* c = static_cast<ZnCluster*>(p);
        ZnClusterFade(zones, c);
        // Blocks faded to 0 stay built but are not drawn.
        if (!c->alpha || !c->model)
            continue;
        if (c->flags & 2)
            ZnClusterPrepareDraw(c);
        out->Add(c->model);
    }
}

uint32_t ZnClusterCount(const ZnZones* zones) {
    return zones->map.clusters.Count();
}

void ZnClusterGet(const ZnZones* zones, uint32_t index, ZnClusterInfo* info) {
    ASSERT(zones && info && index < zones->map.clusters.Count());
    const auto* c = static_cast<const ZnCluster*>(zones->map.clusters[index]);
    info->bx = c->bx;
    info->by = c->by;
    for (int k = 0; k < 3; ++k)
        info->centre[k] = c->centre[k];
    info->lightOrigin[0] = c->lightOrigin[0];
    info->lightOrigin[1] = c->lightOrigin[1];
    info->model = c->model;
    info->alpha = c->alpha;
    info->flags = c->flags;
}

// Closes each block's model, each template's geometry (the placeholder has none) and the sheet;
// the shared programs stay.
void ZnClusterReleaseAll(ZnZones* zones) {
    ASSERT(zones);
    for (void* p : zones->map.clusters) {
        if (p)
            ZnClusterRelease(static_cast<ZnCluster*>(p));
    }
    zones->map.clusters.Clear();
    if (ZnMapCluster* sheet = zones->sheet) {
        for (const Template& t : sheet->templates) {
            if (t.geometry)
                HandleClose(t.geometry);
        }
        if (sheet->texture)
            HandleClose(sheet->texture);
        delete sheet;
        zones->sheet = nullptr;
    }
}
