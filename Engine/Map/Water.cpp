/*
 * Keeps one water surface per map: a flat disc model at the water level whose material uses one of
 * techniques 0 to 4, chosen from what the environment parameters ask for and what the device can
 * preload. MapWaterUpdate is the per-frame entry point. It moves the level with wave phases shared
 * by all water objects and rebuilds when the wanted technique or the radius changes. It then sets
 * the texture transforms, the absorption colour, the shader constants and the animation frame.
 * ReleaseBuilt releases a technique's handles together; the reflection target outlives that and is
 * drawn into by MapWaterRenderReflection. Hooks into the map frame ops are installed during static
 * initialisation.
 */
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrGeoset.h"
#include "GrMatConst.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Handle.h"
#include "Log.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "Mem.h"
#include "Str.h"
#include "WaterLocal.h"
#include <cmath>
#include <cstring>
#include <iterator>

constexpr float kTwoPi = 6.28318530717958647692f;
// Bits of the word that device setting 19 returns, tested when techniques are chosen.
constexpr uint32_t kCapsPrograms = 0x200, kCapsPixel = 0x8000, kCapsBump = 0x80000, kCapsVertex = 0x800000;
constexpr uint32_t kMaterialFlags = 1, kSortKey = 5;
constexpr uint32_t kWaterLayer = 7;

// What each technique needs, indexed by technique. ReleaseUnused closes whatever a technique
// lacks, and MapWaterUpdate checks the target bit to decide whether the water reflects. Technique
// 0 needs none of these.
static const uint32_t kUses[kWaterNoTechnique] = {
    0,
    kWaterUsesTarget | kWaterUsesAbsorption | kWaterUsesFrames,
    kWaterUsesTarget | kWaterUsesAbsorption | kWaterUsesBump,
    kWaterUsesTarget | kWaterUsesBump | kWaterUsesFresnel | kWaterUsesConstants,
    kWaterUsesTarget | kWaterUsesBump | kWaterUsesFresnel | kWaterUsesHighlight | kWaterUsesConstants,
};

uint32_t WaterTechniqueUses(uint32_t technique) {
    // Any out-of-range value, including kWaterNoTechnique, uses nothing.
    return technique < kWaterNoTechnique ? kUses[technique] : 0;
}

// Shared by every water object: the waves and the scrolling move on with
// the clock whichever map is in play.
static const float kPeriods[4] = {1.37f, 2.7f, 6.73f, 21.96f};
// One phase per entry of kPeriods, each wrapped by fmod so it stays small as time runs on.
static float s_phases[4];
static float s_patternScroll[2];
static float s_bumpScroll[2];
static float s_clock;
// ~0u matches no real frame, so the first animated update always switches material.
static uint32_t s_lastFrame = ~0u;

// Returns the shared waves, scrolls and animation clock to their starting state; this affects
// every water object.
void WaterResetClocks() {
    memset(s_phases, 0, sizeof s_phases);
    memset(s_patternScroll, 0, sizeof s_patternScroll);
    memset(s_bumpScroll, 0, sizeof s_bumpScroll);
    s_clock = 0;
    s_lastFrame = ~0u;
}

static wchar_t* EmptyList() {
    // An empty list: its first name is already empty, so the list ends at once.
    return new wchar_t[2]{0, 0};
}

MapWater* MapWaterCreate() {
    // Every technique starts enabled, and Build turns them off one by one as the device fails
    // them. The technique stays unset until the first Build.
    auto* water = new MapWater{};
    for (uint32_t& e : water->enabled)
        e = 1;
    memset(water->absorption, 192, 4);
    water->radius = 28072.0f;
    water->dependencies = EmptyList();
    water->technique = kWaterNoTechnique;
    water->visible = 1;
    return water;
}

// The animated technique needs 32 frame names. A list without them is
// logged and stands for none, so that the water shows its grey frames
// rather than failing the whole map.
static bool FramesListed(const wchar_t* list) {
    if (!list)
        return false;
    // Each name ends in 0 and an empty name ends the list, so a list with fewer than kWaterFrames
    // names fails.
    for (uint32_t i = 0; i < kWaterFrames; ++i) {
        if (!*list)
            return false;
        list += StrLenW(list) + 1;
    }
    return true;
}

static size_t ListLength(const wchar_t* list) {
    // Counts wide characters including every terminator and the final empty name. For the names
    // "a" and "bc", p stops at offset 5 and the length is 6.
    const wchar_t* p = list;
    while (*p)
        p += StrLenW(p) + 1;
    return size_t(p - list) + 1;
}

MapWater* MapWaterImport(uint32_t size, const uint8_t* data, const wchar_t* dependencies) {
    ASSERT(data || !size);
    MapWater* water = MapWaterCreate();
    uint32_t version = 0;
    // Size 0 means high detail. Otherwise at least five bytes are needed: the first four, copied
    // out as version, must read 1, and the fifth sets the flag. Any other data leaves highDetail
    // at 0.
    if (!size)
        water->highDetail = 1;
    else if (size >= 5 && (memcpy(&version, data, 4), version == 1))
        water->highDetail = data[4] ? 1 : 0;
    // Returning early keeps the empty list from MapWaterCreate, which BuildTextures takes as the
    // cue for grey frames.
    if (!FramesListed(dependencies)) {
        LogPrintfA(2, "MapWaterImport(): the frame list lacks %u named frames; grey frames are used",
                   kWaterFrames);
        return water;
    }
    const size_t length = ListLength(dependencies);
    delete[] water->dependencies;
    water->dependencies = new wchar_t[length];
    memcpy(water->dependencies, dependencies, length * sizeof(wchar_t));
    return water;
}

static void Close(HHandle* handle) {
    // The slot is nulled so a second Close, or a later test of the handle, sees it as gone.
    HandleCloseIfSet(*handle);
    *handle = nullptr;
}

// Everything the technique built but the reflection target, which only a
// change of screen replaces.
static void ReleaseBuilt(MapWater* water) {
    Close(&water->model);
    for (HHandle& m : water->materials)
        Close(&m);
    Close(&water->absorptionTexture);
    Close(&water->fresnelTexture);
    for (HHandle& t : water->frameTextures)
        Close(&t);
    Close(&water->waterTexture);
    Close(&water->bumpMap);
    Close(&water->highlightTexture);
    // With the model closed and the technique reset, the next MapWaterUpdate runs Build from
    // scratch.
    water->technique = kWaterNoTechnique;
}

void MapWaterDestroy(MapWater* water) {
    ASSERT(water);
    ReleaseBuilt(water);
    Close(&water->target);
    // The programs survive rebuilds because BuildTextures creates them only once, so they are
    // released only here.
    for (uint32_t i = 0; i < 2; ++i) {
        Close(&water->pixelPrograms[i]);
        Close(&water->vertexPrograms[i]);
    }
    delete[] water->dependencies;
    MemFree(water->texture);
    MemFree(water->bumpTexture);
    delete water;
}

static void SetName(wchar_t** slot, const wchar_t* name) {
    MemFree(*slot);
    *slot = name && *name ? StrDupW(name) : nullptr;
}

void MapWaterSetTexture(MapWater* water, const wchar_t* name) {
    ASSERT(water);
    // Releasing first makes the next update rebuild with the new name.
    ReleaseBuilt(water);
    SetName(&water->texture, name);
}

void MapWaterSetBumpTexture(MapWater* water, const wchar_t* name) {
    ASSERT(water);
    ReleaseBuilt(water);
    SetName(&water->bumpTexture, name);
}

float MapWaterGetLevel(const MapWater* water) {
    ASSERT(water);
    return water->level;
}

static float AdvanceLevel(float timeStep, float amplitude, float altitude) {
    // Each phase advances 2 pi per period of time. The first period's phase advances but is not in
    // the sum, so the waves stay within plus or minus 1.5 and the level swings up to 3 * amplitude
    // around -altitude.
    for (uint32_t i = 0; i < 4; ++i) {
        s_phases[i] += timeStep * kTwoPi / kPeriods[i];
        s_phases[i] = std::fmod(s_phases[i], kTwoPi);
    }
    const float waves = 0.75f * std::sin(s_phases[3]) + 0.5f * std::sin(s_phases[2]) + 0.25f * std::sin(s_phases[1]);
    return 2 * amplitude * waves - altitude;
}

static uint32_t WantedTechnique(const EnvWaterParams& p) {
    // A positive fresnel selects the program techniques, 4 when a specular scale is set and 3
    // otherwise; without it, a positive bump scale gives 2 and the rest give 1. Technique 0 is
    // never asked for and comes only from Build's fallback.
    if (p.fresnel > 0)
        return p.specularScale != 0 ? 4 : 3;
    return p.bumpScale > 0 ? 2 : 1;
}

static uint8_t ClampedAlpha(uint8_t alpha) {
    // Keeps the alpha in 1 to 254: 0 becomes 1 and 255 becomes 254.
    return alpha < 1 ? 1 : alpha > 254 ? 254 : alpha;
}

// Materials of the techniques without programs: the reflection target
// looked up projectively at the surface's screen position (coordinates
// from the view-space position through transform 1), under the animation
// frame (transform 2) and tinted by the absorption colour where the
// technique has them. The pattern colour modulates the whole model.
enum : uint32_t {
    kOpReplace = 0,
    kOpBlendTextureAlpha = 7,
    kOpModulate = 13,
    kStageTransformed = 0x800,  // without it the stage ignores its transform number
    kStageProjected = 0x1000,
    kStageGenerated = 0x1000000,
};
constexpr int32_t kViewPosition = -1;  // coordinate source: the view-space position

struct FixedStage {
    HGrTexture texture;
    uint32_t op;
    uint32_t flags;
    int32_t transform;
};

static HGrMaterial FixedMaterial(uint32_t count, const FixedStage* stages) {
    HGrTexture textures[4];
    uint32_t ops[4], flags[4];
    int32_t sets[4], transforms[4];
    ASSERT(count <= 4);
    for (uint32_t i = 0; i < count; ++i) {
        // A missing texture gives null, which Build treats as a technique the device cannot draw.
        // Every stage takes coordinates from the view-space position, and a transform of -1 leaves
        // the transformed flag off.
        if (!stages[i].texture)
            return nullptr;
        textures[i] = stages[i].texture;
        ops[i] = stages[i].op;
        flags[i] = stages[i].flags | (stages[i].transform >= 0 ? kStageTransformed : 0u);
        sets[i] = kViewPosition;
        transforms[i] = stages[i].transform;
    }
    return GrMaterialCreate(count, textures, ops, flags, sets, transforms, kMaterialFlags, 0);
}

static HGrMaterial ProgramMaterial(MapWater* water, uint32_t technique) {
    const HGrTexture textures[7] = {water->bumpMap,        water->target,           water->fresnelTexture,
                                    water->waterTexture,   water->bumpMap,          water->highlightTexture,
                                    water->fresnelTexture};
    // All seven slots must be set. kCounts splits the textures four and three across the passes;
    // technique 4 draws both passes, technique 3 only the first.
    for (const HGrTexture t : textures)
        if (!t)
            return nullptr;
    static const uint32_t kCounts[2] = {4, 3};
    static const uint32_t kFlags[7] = {0xE00, 0x801980, 0x180, 0x800E00, 0xE00, 0x801980, 0x180};
    static const int32_t kSets[7] = {-1, -1, -1, -1, -1, -1, -1};
    static const int32_t kTransforms[7] = {2, 1, -1, 0, 2, 3, -1};
    static const uint32_t kPassWords[2] = {11, 3};
    const uint32_t passes = technique == 4 ? 2 : 1;
    return GrMaterialCreateFromPrograms(passes, water->vertexPrograms, water->pixelPrograms, kCounts, textures,
                                        kFlags, kSets, kTransforms, kPassWords, kMaterialFlags, kSortKey);
}

static HGrMaterial BuildMaterial(MapWater* water, uint32_t technique, uint32_t frame) {
    // frame chooses the animation texture that technique 1 blends; the other techniques ignore it.
    const FixedStage target = {water->target, kOpReplace, kStageProjected | kStageGenerated, 1};
    const FixedStage absorption = {water->absorptionTexture, kOpModulate, 0, -1};
    switch (technique) {
    case 0: {
        const FixedStage plain = {water->waterTexture, kOpReplace, kStageGenerated, 0};
        return FixedMaterial(1, &plain);
    }
    case 1: {
        const FixedStage stages[3] = {
            target, {water->frameTextures[frame], kOpBlendTextureAlpha, kStageGenerated, 2}, absorption};
        return FixedMaterial(3, stages);
    }
    case 2: {
        const FixedStage stages[2] = {target, absorption};
        return FixedMaterial(2, stages);
    }
    default:
        // Techniques 3 and 4 fall back to the bare reflection stage when the device lacks the
        // programs bit.
        if (GrDeviceGetCurrentSetting(nullptr, 19) & kCapsPrograms)
            return ProgramMaterial(water, technique);
        return FixedMaterial(1, &target);
    }
}

static void BuildFrameMaterials(MapWater* water) {
    // Frame 0 is skipped because materials[0] already holds its material, set by Build or Rebuild.
    for (uint32_t f = 1; f < kWaterFrames; ++f) {
        Close(&water->materials[f]);
        water->materials[f] = BuildMaterial(water, 1, f);
    }
}

static void BuildTextures(MapWater* water, const EnvWaterParams& p) {
    // Creates the textures for every technique; ReleaseUnused trims them once the technique is
    // known. The stored absorption alpha is clamped as it is in MapWaterUpdate, so the change test
    // there compares like with like.
    memcpy(water->absorption, p.absorption, 4);
    water->absorption[3] = ClampedAlpha(p.absorption[3]);
    water->absorptionTexture = WaterCreateSolid(water->absorption);
    water->fresnelTexture = WaterCreateFresnelTexture();
    const wchar_t* name = water->dependencies;
    // An empty list gives grey frames. Otherwise exactly kWaterFrames names are read, a count
    // MapWaterImport checked before keeping the list.
    if (*name) {
        for (uint32_t f = 0; f < kWaterFrames; ++f, name += StrLenW(name) + 1)
            water->frameTextures[f] = GrTextureLoad(name, 0);
    } else {
        static const uint8_t kGrey[4] = {128, 128, 128, 255};
        for (HHandle& t : water->frameTextures)
            t = WaterCreateSolid(kGrey);
    }
    static const uint8_t kBlack[4] = {0, 0, 0, 255};
    water->waterTexture = water->texture ? GrTextureLoad(water->texture, 0) : WaterCreateSolid(kBlack);
    water->bumpMap = water->bumpTexture ? GrTextureLoad(water->bumpTexture, 0) : WaterCreateBumpTexture();
    MapWaterSetReflectionTexture(water);
    water->highlightTexture = WaterCreateHighlightTexture();
    // The four programs are created on the first build only and are kept across ReleaseBuilt.
    if (!water->pixelPrograms[0]) {
        water->pixelPrograms[0] = WaterProgramCreate(kWaterFirstPixel);
        water->vertexPrograms[0] = WaterProgramCreate(kWaterFirstVertex);
        water->pixelPrograms[1] = WaterProgramCreate(kWaterSecondPixel);
        water->vertexPrograms[1] = WaterProgramCreate(kWaterSecondVertex);
    }
}

// Textures the chosen technique does not draw with go at once.
static void ReleaseUnused(MapWater* water) {
    const uint32_t uses = WaterTechniqueUses(water->technique);
    if (!(uses & kWaterUsesAbsorption))
        Close(&water->absorptionTexture);
    if (!(uses & kWaterUsesFresnel))
        Close(&water->fresnelTexture);
    if (!(uses & kWaterUsesFrames))
        for (HHandle& t : water->frameTextures)
            Close(&t);
    if (!(uses & kWaterUsesBump))
        Close(&water->bumpMap);
    if (!(uses & kWaterUsesHighlight))
        Close(&water->highlightTexture);
}

// Rings grow with the square of their number, so that the vertices crowd
// near the camera, where the reflection needs them.
static HGrModel BuildModel(MapWater* water) {
    // Vertex 0 is the centre, and ring k has radius (k / 15)^2 times the water radius: ring 15 is
    // at the full radius, ring 1 at 1/225 of it and ring 0 at the centre. Each ring's 24 vertices
    // use the angle i / 23 * 2 pi, so the last vertex of each ring shares the first one's
    // position.
    struct Vertex {
        float x, y, z, nx, ny, nz;
    };
    static_assert(sizeof(Vertex) == 24);
    constexpr uint32_t kRings = 16, kSides = 24;
    Vertex vertices[1 + kRings * kSides];
    uint16_t indices[3 * 24 + 6 * 23 * (kRings - 1)];
    vertices[0] = {0, 0, 0, 0, 0, -1};
    for (uint32_t k = 0; k < kRings; ++k) {
        const float f = float(k) / 15.0f, r = f * f * water->radius;
        for (uint32_t i = 0; i < kSides; ++i) {
            const float theta = float(i) / 23.0f * kTwoPi;
            vertices[1 + k * kSides + i] = {std::cos(theta) * r, std::sin(theta) * r, 0, 0, 0, -1};
        }
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < 23; ++i) {
        indices[n++] = 0, indices[n++] = uint16_t(i + 2), indices[n++] = uint16_t(i + 1);
    }
    // This triangle closes the central fan between the last and first vertices of ring 0.
    indices[n++] = 0, indices[n++] = 1, indices[n++] = 24;
    auto v = [](uint32_t k, uint32_t i) { return uint16_t(1 + 24 * k + i); };
    // 23 quads join each pair of neighbouring rings, giving 6 * 23 * 15 indices; the highest
    // vertex, 384, fits in 16 bits.
    for (uint32_t k = 0; k + 1 < kRings; ++k)
        for (uint32_t i = 0; i < 23; ++i) {
            const uint16_t tri[6] = {v(k, i), v(k, i + 1), v(k + 1, i + 1), v(k, i), v(k + 1, i + 1), v(k + 1, i)};
            for (uint16_t t : tri)
                indices[n++] = t;
        }
    ASSERT(n == std::size(indices));
    HHandle geoset = GrGeosetCreate(uint32_t(std::size(vertices)), 5, vertices, n, indices, 0);
    // The model starts with materials[0], the frame-0 or only material.
    HGrModel model = GrModelCreate(1, &geoset, &water->materials[0], nullptr, nullptr);
    HandleClose(geoset);
    GrModelSetLayer(model, kWaterLayer);
    return model;
}

static void Build(MapWater* water, uint32_t wanted, const EnvWaterParams& p) {
    BuildTextures(water, p);
    const uint32_t caps = GrDeviceGetCurrentSetting(nullptr, 19);
    // Device caps gate the techniques before any is tried: without the bump bit, 1 to 4 are all
    // off; without both the pixel and vertex bits, 3 and 4 are off.
    if (!(caps & kCapsBump))
        for (uint32_t t = 1; t <= 4; ++t)
            water->enabled[t] = 0;
    if (!(caps & kCapsPixel) || !(caps & kCapsVertex))
        water->enabled[3] = water->enabled[4] = 0;
    // Tries from 4 down and keeps the first technique that is not above wanted, is still enabled,
    // and whose material builds and preloads. A failure disables that technique for this water
    // object, and technique 0 is the fallback.
    for (uint32_t t = 4; t >= 1 && water->technique == kWaterNoTechnique; --t) {
        if (wanted < t || !water->enabled[t])
            continue;
        HGrMaterial material = BuildMaterial(water, t, 0);
        if (material && GrDevicePreloadMaterial(nullptr, material)) {
            water->materials[0] = material;
            water->technique = t;
            if (t == 1)
                BuildFrameMaterials(water);
        } else {
            HandleCloseIfSet(material);
            water->enabled[t] = 0;  // the device cannot draw it: never again
        }
    }
    if (water->technique == kWaterNoTechnique) {
        water->technique = 0;
        water->materials[0] = BuildMaterial(water, 0, 0);
    }
    ReleaseUnused(water);
    water->model = BuildModel(water);
}

static void Rebuild(MapWater* water) {
    // Keeps the technique and textures and remakes only the model and materials, which hold the
    // reflection target that was just replaced.
    Close(&water->model);
    for (HHandle& m : water->materials)
        Close(&m);
    water->materials[0] = BuildMaterial(water, water->technique, 0);
    if (water->technique == 1)
        BuildFrameMaterials(water);
    water->model = BuildModel(water);
}

static GrXform Rows(const float r0[4], const float r1[4], const float r2[4]) {
    GrXform x = {};
    // Each row copy is four floats.
    memcpy(x.m[0], r0, 16);
    memcpy(x.m[1], r1, 16);
    memcpy(x.m[2], r2, 16);
    x.flags = 0x1 | 0x2 | 0x4;  // a general matrix: nothing may be assumed of it
    return x;
}

// The texture transforms map view-space positions. worldOf gives the
// world position of a view-space one (the view is rigid: its inverse is
// its transpose).
static void ViewToWorld(float out[3][4]) {
    // The rotation part is transposed, and the translation becomes -R^T t. For a view that only
    // shifts by t = (0, 0, 5), the world column is (0, 0, -5).
    const GrXform* view = GrTransformGetCurrent(kGrTransformView);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[r][c] = view->m[c][r];
        out[r][3] = -(view->m[0][r] * view->m[0][3] + view->m[1][r] * view->m[1][3] + view->m[2][r] * view->m[2][3]);
    }
}

static void SetStage(HGrModel model, uint32_t number, const GrXform& x) {
    // The model call runs while x is the current texture transform; the push and pop restore the
    // previous one.
    GrTransformPush(kGrTransformTexture);
    GrTransformSet(kGrTransformTexture, &x);
    GrModelSetTextureTransform(model, number);
    GrTransformPop(kGrTransformTexture, 1);
}

// (u, v) from the surface position scaled and offset.
static GrXform Planar(float scale, const float offset[2]) {
    // u = scale * world x + offset[0] and v = scale * world y + offset[1]. With scale 0.00025, a
    // world x of 4000 gives u = 1 plus the offset.
    float w[3][4];
    ViewToWorld(w);
    float r0[4], r1[4];
    const float r2[4] = {0, 0, 1, 0};
    for (int c = 0; c < 4; ++c) {
        r0[c] = w[0][c] * scale;
        r1[c] = w[1][c] * scale;
    }
    r0[3] += offset[0];
    r1[3] += offset[1];
    return Rows(r0, r1, r2);
}

static void SetSurface(MapWater* water, const float target[3], float timeStep, const float sun[3],
                       const EnvWaterParams& p) {
    const uint32_t technique = water->technique;
    // The model's world transform is only a translation to the current level.
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {0, 0, water->level});
    GrModelSetTransform(water->model, 0);
    GrTransformPop(kGrTransformWorld, 1);

    // The pattern scrolls with the wind. The bump scrolls against it, at twice the rate per unit
    // of speed.
    const float patternStep = timeStep * 0.01f * p.patternScrollSpeed;
    s_patternScroll[0] += p.windX * patternStep;
    s_patternScroll[1] += p.windY * patternStep;
    SetStage(water->model, 0, Planar(p.patternScale * 0.00025f, s_patternScroll));

    float tangents[2];
    GrTransformGetFovTangents(tangents);
    const float ex = tangents[0], ey = tangents[1];
    if (technique >= 1) {
        // Dividing by the third row (view z), u = 0.5 * x / (z * ex) + 0.5, so a point on the
        // right edge of the view, x = z * ex, maps to u = 1.
        const float r0[4] = {0.5f / ex, 0, 0.5f, 0}, r1[4] = {0, 0.5f / ey, 0.5f, 0}, r2[4] = {0, 0, 1, 0};
        SetStage(water->model, 1, Rows(r0, r1, r2));
    }
    if (technique >= 2) {
        const float bumpStep = timeStep * 0.02f * p.bumpScrollSpeed;
        s_bumpScroll[0] -= p.windX * bumpStep;
        s_bumpScroll[1] -= p.windY * bumpStep;
        SetStage(water->model, 2, Planar(p.detailScale * 0.0005f, s_bumpScroll));
        GrTransformPush(kGrTransformBump);
        GrTransformIdentity(kGrTransformBump);
        const float bump = p.bumpScale * 0.04f;
        GrTransformScale3(kGrTransformBump, {bump, bump, bump});  // zero or negative allowed here
        // Technique 2 gives the bump transform to stage 2 only. The program techniques give it to
        // stages 1 and 0, and technique 4 to stage 3 as well.
        if (technique == 2) {
            GrModelSetBumpTransform(water->model, 2);
        } else {
            GrModelSetBumpTransform(water->model, 1);
            GrModelSetBumpTransform(water->model, 0);
            if (technique == 4)
                GrModelSetBumpTransform(water->model, 3);
        }
        GrTransformPop(kGrTransformBump, 1);
    } else if (technique == 1) {
        const float none[2] = {0, 0};
        SetStage(water->model, 2, Planar(p.detailScale * 0.001f, none));
    }
    if (technique == 4) {
        // The highlight sits on the screen position of the sun's mirror
        // image in the water plane.
        Vec3 s = {target[0] - water->radius * sun[0], target[1] - water->radius * sun[1],
                  target[2] - water->radius * sun[2]};
        s.z = 2 * water->level - s.z;
        GrTransformPoints(kGrTransformView, 0, 1, &s);
        float h[1][4] = {{s.x, s.y, s.z, 1}};
        GrTransformProject(1, h);
        const float sx = h[0][3] != 0 ? h[0][0] / h[0][3] : 0, sy = h[0][3] != 0 ? h[0][1] / h[0][3] : 0;
        // k is 0 when reflectionScale is 0, which pins the highlight stage to (0.5, 0.5).
        const float k = p.reflectionScale != 0 ? 1 / (2 * p.reflectionScale) : 0;
        const float r0[4] = {k * 0.5f / ex, 0, 0.5f - k * sx * 0.5f, 0};
        const float r1[4] = {0, k * 0.5f / ey, 0.5f - k * sy * 0.5f, 0};
        const float r2[4] = {0, 0, 1, 0};
        SetStage(water->model, 3, Rows(r0, r1, r2));
    }
}

static void LookUpConstants(MapWater* water) {
    static const char* const kNames[4] = {"waterAbsorption", "waterFresnel", "waterPattern", "waterSpecularColor"};
    // Each name is looked up until it is found, then kept in water->constants.
    for (uint32_t i = 0; i < 4; ++i)
        if (!water->constants[i])
            water->constants[i] = GrMatConstFind(kNames[i]);
}

static void SetConstants(MapWater* water, const uint8_t specular[3], const EnvWaterParams& p) {
    LookUpConstants(water);
    const uint8_t* a = p.absorption;
    const uint8_t* c = p.pattern;
    // Bytes are read in the order 2, 1, 0, 3, so the fourth byte stays in the last slot. The
    // absorption alpha is clamped as the texture's is.
    const float absorption[4] = {a[2] / 255.0f, a[1] / 255.0f, a[0] / 255.0f, ClampedAlpha(a[3]) / 255.0f};
    const float pattern[4] = {c[2] / 255.0f, c[1] / 255.0f, c[0] / 255.0f, c[3] / 255.0f};
    const float fresnel[4] = {p.fresnel, p.fresnel, p.fresnel, p.fresnel};
    GrDeviceSetConstant(nullptr, water->constants[kWaterConstAbsorption], absorption);
    GrDeviceSetConstant(nullptr, water->constants[kWaterConstPattern], pattern);
    GrDeviceSetConstant(nullptr, water->constants[kWaterConstFresnel], fresnel);
    if (water->technique == 4) {
        // The specular colour is scaled by specularScale / 255, with alpha 1.
        const float s = p.specularScale / 255.0f;
        const float colour[4] = {specular[2] * s, specular[1] * s, specular[0] * s, 1.0f};
        GrDeviceSetConstant(nullptr, water->constants[kWaterConstSpecular], colour);
    }
}

static uint32_t DeviceColour(const uint8_t c[4]) {
    // Byte 0 goes into the low bits and byte 3 into the high bits.
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

uint32_t MapWaterUpdate(MapWater* water, const float target[3], float timeStep, const float sunDirection[3],
                        const uint8_t specular[3], const EnvWaterParams* params, uint32_t* reflects) {
    ASSERT(water && target && sunDirection && specular && params && reflects);
    const EnvWaterParams& p = *params;
    water->level = AdvanceLevel(timeStep, p.waveAmplitude, p.altitude);

    const uint32_t wanted = WantedTechnique(p);
    // A wanted technique that Build has disabled does not force a release, so a device that failed
    // technique 4 keeps what it has. A radius change always releases, because the model's rings
    // depend on it.
    if ((wanted != water->technique && water->enabled[wanted]) || water->radius != p.radius) {
        ReleaseBuilt(water);
        water->radius = p.radius;
    }
    if (water->model) {
        // An existing model is rebuilt only when its technique uses the target and
        // MapWaterSetReflectionTexture reports nonzero.
        if ((WaterTechniqueUses(water->technique) & kWaterUsesTarget) && MapWaterSetReflectionTexture(water))
            Rebuild(water);
    } else {
        Build(water, wanted, p);
    }
    const uint32_t uses = WaterTechniqueUses(water->technique);

    GrModelSetColor(water->model, DeviceColour(p.pattern));
    // The surface is hidden when both the absorption alpha and the pattern alpha are zero; then no
    // transforms, constants or frames are updated.
    water->visible = (p.absorption[3] || p.pattern[3]) ? 1 : 0;
    if (water->visible) {
        SetSurface(water, target, timeStep, sunDirection, p);
        uint8_t absorption[4];
        memcpy(absorption, p.absorption, 4);
        absorption[3] = ClampedAlpha(absorption[3]);
        // The absorption texture is refilled only when the clamped colour differs from the stored
        // one.
        if ((uses & kWaterUsesAbsorption) && memcmp(absorption, water->absorption, 4)) {
            memcpy(water->absorption, absorption, 4);
            WaterFillSolid(water->absorptionTexture, absorption);
        }
        if (uses & kWaterUsesConstants)
            SetConstants(water, specular, p);
        if (water->technique == 1 && p.detailScale != 0) {
            // The clock gains 10.666667 frames per unit of timeStep and wraps at 32, so a step of
            // 0.75 moves 8 frames. The last frame shown is shared by every water object, and a
            // frame without a material is skipped.
            s_clock = std::fmod(s_clock + timeStep * 10.666667f, 32.0f);
            const uint32_t frame = uint32_t(std::floor(s_clock)) % kWaterFrames;
            if (frame != s_lastFrame && water->materials[frame]) {
                GrModelSetMaterialAll(water->model, water->materials[frame]);
                s_lastFrame = frame;
            }
        }
    }
    *reflects = (uses & kWaterUsesTarget) && p.absorption[3] && p.pattern[3] != 255 ? 1 : 0;
    return *reflects;
}

void MapWaterRender(MapWater* water, Array<HGrModel>* list) {
    ASSERT(water && list);
    // Invisible water adds nothing to the list.
    if (!water->visible)
        return;
    ASSERT(water->model);
    list->Add(water->model);
}

void MapWaterRenderReflection(MapWater* water, uint32_t count, const HGrModel* models) {
    ASSERT(water && (models || !count));
    // With no target there is nothing to render into, and the device state is left untouched.
    if (!water->target)
        return;
    GrDeviceSetRenderTarget(nullptr, water->target, 1);
    // The plane values (0, 0, -1, level + 1) describe z = level + 1, one unit above the water. The
    // target is cleared to 0, drawn, and then the device's target and clip planes are reset.
    const float plane[1][4] = {{0, 0, -1, water->level + 1}};
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 2, &black);
    if (count)
        GrDeviceRender(nullptr, count, models, 0);
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}

uint32_t MapWaterKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    // The size, counts and progress arguments are not used; the map must not already have water.
    ASSERT(map && !map->water);
    map->water = MapWaterCreate();
    return 1;
}

void MapWaterKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    if (map->water)
        MapWaterDestroy(static_cast<MapWater*>(map->water));
    map->water = nullptr;
}

uint32_t MapWaterKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                            const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->water);
    // Null data is imported as size 0, which means high detail.
    map->water = MapWaterImport(data ? size : 0, data, dependencies);
    return 1;
}

static MapWater* Of(MapRecord* map) {
    return static_cast<MapWater*>(map->water);
}

void MapWaterRegisterFrameOps() {
    MapFrameOps* ops = MapFrameGetOps();
    // Each hook checks for water first; a map without water reports level 0 and draws nothing.
    ops->waterGetLevel = [](MapRecord* map) { return Of(map) ? MapWaterGetLevel(Of(map)) : 0.0f; };
    ops->waterRender = [](MapRecord* map, Array<HGrModel>* list) {
        if (Of(map) && Of(map)->model)
            MapWaterRender(Of(map), list);
    };
    ops->waterRenderReflection = [](MapRecord* map, Array<HGrModel>* list) {
        if (Of(map))
            MapWaterRenderReflection(Of(map), list->Count(), list->Data());
    };
}

// Runs the registration during static initialisation; the bool exists only to force that call.
static const bool s_frameOpsRegistered = (MapWaterRegisterFrameOps(), true);
