/*
 * Finishes a terrain chunk's texture task and picks the chunk's material from what the device
 * reports it can do. TrnTextureStart finds the task's chunk, marks it as texturing and prepares
 * its tiles. At stage 5, TrnTextureFinish turns the work images into device textures within a
 * per-call budget. It then lets Choose pick a material and hands both the texture and the material
 * to the chunk. Materials fall back in order: a compiled image when the shader bit is missing,
 * then program materials, then staged, then fixed-function. Shared state includes the
 * once-captured per-kind flags, each path's preload result, the cached shiny, black and atlas
 * textures, and the cube-map source.
 */
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "Prop.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include "TrnTexBlend.h"
#include <cstring>
#include <iterator>

// The first and last stages of a chunk's texture task, and the chunk's
// material, chosen by what the device can do. Shader paths that the device
// cannot preload are dropped for the rest of the run.

namespace {

enum : uint32_t {  // capability bits of the device's setting 19
    kCapShaders = 0x200,
    kCapPixelShaders = 0x8000,
    kCapShaderFeatureA = 0x400000,
    kCapShaderFeatureB = 0x800000,
};
constexpr uint32_t kCapabilitySetting = 19;
constexpr uint32_t kLightMapFlags = 0x180;

// With no device this returns 0, so every material builder sees no shader bit and takes the
// compiled-image branch.
uint32_t Capabilities() {
    return GrDeviceExists() ? GrDeviceGetCurrentSetting(nullptr, kCapabilitySetting) : 0;
}

// Requires every bit of the mask, not just one: caps 0x8200 against kCapPixelShaders |
// kCapShaderFeatureA leaves 0x8000, which is not the mask, so the result is false.
bool Has(uint32_t caps, uint32_t bits) { return (caps & bits) == bits; }

// Kinds of material whose per-texture flags are taken once, when the first
// of the kind is built, and kept for the run.
enum : uint32_t {
    kKindNearProgram,
    kKindNearStaged,
    kKindFarProgram,
    kKindNearShiny,
    kKindNearReflection,
    kKindFarShiny,
    kKindFarReflection,
    kKindCount,
};
// The taken flag lets a captured word of 0 count as captured, so TrnGetMaterialFlags is read at
// most once per kind until TrnTexResetCapturedFlags runs.
struct {
    bool taken;
    uint32_t word;
} s_captured[kKindCount];

// Later calls return the first word read for that kind, even if the global material flags have
// changed since.
uint32_t CapturedFlags(uint32_t kind) {
    if (!s_captured[kind].taken)
        s_captured[kind] = {true, TrnGetMaterialFlags()};
    return s_captured[kind].word;
}

// When this is null, Choose leaves the cube empty in mode 0, and Shiny skips both of its
// reflection tiers and falls through to Plain.
TrnCubeMapSource s_cubeMaps = nullptr;

// ---- Compiled materials -------------------------------------------------

// Equal images are one material file data, so each chunk's material
// shares the one image of its kind.
HHandle Compiled(uint32_t kind, uint32_t count, const HHandle* textures) {
    // The image TrnCompiledImage writes for the kind is handed over with its count, together with
    // the caller's textures.
    Array<uint8_t> image(2048);
    TrnCompiledImage(kind, &image);
    return GrMaterialCreateCompiled(image.Count(), image.Data(), count, textures, 0, nullptr, 0);
}

// ---- Shader materials ---------------------------------------------------

// 1 while the path's material loads on the device; a first failure closes
// the material and turns the path off for good.
bool Preload(uint32_t* path, HHandle* material) {
    // A material that failed to be created returns false without marking the path, so a later
    // chunk tries again. Only an untried path is preloaded; a working path returns true without
    // asking the device again.
    if (!*material)
        return false;
    if (*path == kTrnPathUntried) {
        if (GrDevicePreloadMaterial(nullptr, *material)) {
            *path = kTrnPathWorks;
        } else {
            *path = kTrnPathFailed;
            HandleClose(*material);
            *material = nullptr;
            return false;
        }
    }
    return true;
}

HHandle Programs(uint32_t passes, const HHandle* vertex, const HHandle* pixel, const uint32_t* counts,
                 const HHandle* textures, const uint32_t* flags) {
    // With one pass only the first entry is read.
    static const uint32_t kBlends[2] = {0, 1};  // the second pass adds
    return GrMaterialCreateFromPrograms(passes, vertex, pixel, counts, textures, flags, nullptr, nullptr, kBlends, 0,
                                        0);
}

// Bundles what Choose and the builders need; cube is filled only in mode 0, and the finishing
// function closes it afterwards.
struct Inputs {
    TrnTerrain* terrain;
    HHandle layers[3];  // atlas (near) or the colour texture thrice (far: only [0])
    HHandle light;
    HHandle cube;       // the environment, for the shiny materials
    bool near;
};

// Falls back from program material to staged, then to a plain fixed-function material that is
// built with no capability check. The staged and fixed-function forms bind only the three layers
// and leave out the light map.
HHandle PlainNear(const Inputs& in) {
    TrnTexWork& work = in.terrain->tex.work;
    const uint32_t caps = Capabilities();
    const HHandle textures[4] = {in.layers[0], in.layers[1], in.layers[2], in.light};
    if (!(caps & kCapShaders)) {
        // A nonzero variant picks the large compiled kind, whose stages include the light map as a
        // fourth stage.
        const bool large = in.terrain->tex.materialVariant != 0;
        return Compiled(large ? kTrnCompiledNearLarge : kTrnCompiledNearSmall, 4, textures);
    }
    if (work.paths[kTrnPathNearShader] != kTrnPathFailed && Has(caps, kCapPixelShaders | kCapShaderFeatureA)) {
        const uint32_t f = CapturedFlags(kKindNearProgram);
        // The three layer stages share the captured word, and the light map gets its own flags.
        const uint32_t flags[4] = {f, f, f, kLightMapFlags};
        const uint32_t counts[1] = {4};
        const HHandle vertex[1] = {TrnProgramGet(kTrnProgramNearVertex)};
        const HHandle pixel[1] = {TrnProgramGet(kTrnProgramNearPixel)};
        HHandle m = Programs(1, vertex, pixel, counts, textures, flags);
        // If the first preload fails, Preload has already closed the material and marked the path
        // failed, so this chunk and all later ones go on to the staged path.
        if (Preload(&work.paths[kTrnPathNearShader], &m))
            return m;
    }
    if (work.paths[kTrnPathNearStaged] != kTrnPathFailed) {
        const uint32_t f = CapturedFlags(kKindNearStaged);
        static const uint32_t kBlends[1] = {0}, kCounts[1] = {3}, kArgs[3] = {1, 1, 1}, kColour[3] = {3, 13, 13},
                              kAlpha[3] = {16, 16, 16};
        const uint32_t flags[3] = {f, f, f};
        static const int32_t kSets[3] = {0, 1, 2};
        HHandle m = GrMaterialCreateStaged(1, kBlends, kCounts, 3, kArgs, in.layers, kColour, kAlpha, flags, kSets,
                                           nullptr, 0, 0);
        if (Preload(&work.paths[kTrnPathNearStaged], &m))
            return m;
    }
    // The stage colour operation lays the lit colour over the layers.
    const uint32_t f = TrnGetMaterialFlags() | 0x62;
    const uint32_t flags[3] = {f, f, f};
    static const uint32_t kOps[3] = {0, 3, 3};
    static const int32_t kSets[3] = {0, 1, 2};
    return GrMaterialCreate(3, in.layers, kOps, flags, kSets, nullptr, 0, 0);
}

// Unlike PlainNear, the far program path needs only the shader bit and does not test the
// pixel-shader bits.
HHandle PlainFar(const Inputs& in) {
    TrnTexWork& work = in.terrain->tex.work;
    const uint32_t caps = Capabilities();
    const HHandle textures[2] = {in.layers[0], in.light};
    if (!(caps & kCapShaders)) {
        const bool large = in.terrain->tex.materialVariant != 0;
        return Compiled(large ? kTrnCompiledFarLarge : kTrnCompiledFarSmall, 2, textures);
    }
    if (work.paths[kTrnPathFarShader] != kTrnPathFailed) {
        const uint32_t f = CapturedFlags(kKindFarProgram);
        const uint32_t flags[2] = {f, kLightMapFlags};
        const uint32_t counts[1] = {2};
        const HHandle vertex[1] = {TrnProgramGet(kTrnProgramFarVertex)};
        const HHandle pixel[1] = {TrnProgramGet(kTrnProgramFarPixel)};
        HHandle m = Programs(1, vertex, pixel, counts, textures, flags);
        if (Preload(&work.paths[kTrnPathFarShader], &m))
            return m;
    }
    // The fixed-function far material binds only the colour texture.
    const uint32_t flags[1] = {TrnGetMaterialFlags() | 0x62};
    static const uint32_t kOps[1] = {0};
    return GrMaterialCreate(1, in.layers, kOps, flags, nullptr, nullptr, 0, 0);
}

HHandle Plain(const Inputs& in) { return in.near ? PlainNear(in) : PlainFar(in); }

// The shared shiny texture: the one loaded by name, else a solid one made
// by whichever kind of chunk needs it first.
HHandle ShinyTexture(TrnTexWork* work, bool near) {
    if (!work->shiny) {
        const uint8_t bytes[4] = {255, uint8_t(near ? 0 : 128), uint8_t(near ? 0 : 128), 255};
        uint32_t colour;
        memcpy(&colour, bytes, 4);
        work->shiny = GrBuildSolidTexture(colour, 0);
    }
    return work->shiny;
}

// Tries three tiers in turn: bump reflection (needs a cube, the reflection bits and textureDetail
// 3 or more), then reflection alone, then Plain. A null material drops to the next tier; these
// program materials are not preloaded.
HHandle Shiny(const Inputs& in) {
    TrnTexWork& work = in.terrain->tex.work;
    const uint32_t caps = Capabilities();
    const bool shaders = (caps & kCapShaders) != 0;
    const bool reflections = Has(caps, kCapPixelShaders | kCapShaderFeatureB);
    // For example, near uses slots 0–3 for the layers and light map, so the bump pass fills slots
    // 4–7, exactly filling the eight-slot arrays.
    const uint32_t base = in.near ? 4 : 2;  // textures of the first pass
    HHandle textures[8] = {in.layers[0], in.layers[1], in.layers[2], in.light};
    // A far chunk has one colour layer, so the light map moves to slot 1, right after the colour.
    if (!in.near)
        textures[1] = in.light;
    const HHandle firstVertex = TrnProgramGet(in.near ? kTrnProgramNearVertex : kTrnProgramFarVertex);
    const HHandle firstPixel = TrnProgramGet(in.near ? kTrnProgramNearPixel : kTrnProgramFarPixel);
    if (in.cube && reflections && in.terrain->tex.textureDetail >= 3) {
        const HHandle shiny = ShinyTexture(&work, in.near);
        HHandle m = nullptr;
        if (shaders) {
            const uint32_t f = CapturedFlags(in.near ? kKindNearShiny : kKindFarShiny);
            uint32_t flags[8] = {f, f, f, kLightMapFlags};
            if (!in.near)
                flags[1] = kLightMapFlags;
            // Coordinates 1 and 2 carry rows of the frame: their stages
            // hold the normal map only to be bound.
            for (uint32_t k = 0; k < 3; ++k)
                textures[base + k] = shiny, flags[base + k] = 0;
            textures[base + 3] = in.cube, flags[base + 3] = 0;
            const uint32_t counts[2] = {base, 4};
            const HHandle vertex[2] = {firstVertex, TrnProgramGet(kTrnProgramBumpVertex)};
            const HHandle pixel[2] = {firstPixel, TrnProgramGet(kTrnProgramBumpPixel)};
            m = Programs(2, vertex, pixel, counts, textures, flags);
        } else {
            textures[base] = shiny;
            textures[base + 1] = in.cube;
            m = Compiled(in.near ? kTrnCompiledNearShiny : kTrnCompiledFarShiny, base + 2, textures);
        }
        if (m)
            return m;
    }
    if (in.cube && reflections) {
        HHandle m = nullptr;
        if (shaders) {
            const uint32_t f = CapturedFlags(in.near ? kKindNearReflection : kKindFarReflection);
            uint32_t flags[8] = {f, f, f, kLightMapFlags};
            if (!in.near)
                flags[1] = kLightMapFlags;
            textures[base] = in.cube, flags[base] = 0;
            const uint32_t counts[2] = {base, 1};
            const HHandle vertex[2] = {firstVertex, TrnProgramGet(kTrnProgramReflectionVertex)};
            const HHandle pixel[2] = {firstPixel, TrnProgramGet(kTrnProgramReflectionPixel)};
            m = Programs(2, vertex, pixel, counts, textures, flags);
        } else {
            textures[base] = in.cube;
            m = Compiled(in.near ? kTrnCompiledNearReflection : kTrnCompiledFarReflection, base + 1, textures);
        }
        if (m)
            return m;
    }
    return Plain(in);
}

HHandle BlackTexture(TrnTexWork* work) {
    if (!work->black)
        work->black = GrBuildSolidTexture(0, 0);
    return work->black;
}

// The chunk's material by the view mode.
HHandle Choose(Inputs* in, const TrnChunk* chunk) {
    TrnTexState& tex = in->terrain->tex;
    const uint32_t mode = tex.textureMode;
    ASSERT(mode <= 4);
    // Ground lower than the shiny height stays plain (z grows downward).
    const bool plain = tex.shiny.strength == 0 || -chunk->heightMax > tex.shiny.height;
    if ((mode == 0 || mode == 2) && plain)
        return Plain(*in);
    if (mode == 0) {
        in->cube = s_cubeMaps ? s_cubeMaps(chunk->originX, chunk->originY, chunk->heightMax) : nullptr;
        return Shiny(*in);
    }
    // Mode 1 lays the overlay texture over the ground, modes 2 and 3 black.
    HHandle over = in->light;
    if (mode == 1) {
        ASSERT(tex.work.overlay);
        over = tex.work.overlay;
    } else if (mode == 2 || mode == 3) {
        over = BlackTexture(&tex.work);
    }
    const HHandle near[4] = {in->layers[0], in->layers[1], in->layers[2], over};
    const HHandle far[2] = {in->layers[0], over};
    if (mode == 4)
        return in->near ? Compiled(kTrnCompiledNearLight, 4, near) : Compiled(kTrnCompiledFarLight, 2, far);
    // These are the same op codes the compiled stages use, with 4 on the last stage, which holds
    // the top texture.
    static const uint32_t kNearOps[4] = {0, 3, 3, 4}, kFarOps[2] = {0, 4};
    return in->near ? GrMaterialCreate(4, near, kNearOps, nullptr, nullptr, nullptr, 0, 0)
                    : GrMaterialCreate(2, far, kFarOps, nullptr, nullptr, nullptr, 0, 0);
}

// The high-detail atlas on the device, made and filled when a near chunk
// first needs it.
HHandle AtlasTexture(TrnTexAtlas* atlas) {
    // Zero column or row counts are treated as 1; 3 columns by 2 rows give 768×512. The atlas is
    // filled once, right after it is created.
    if (!atlas->texture) {
        const ImgSize size = {256 * (atlas->columns ? atlas->columns : 1), 256 * (atlas->rows ? atlas->rows : 1)};
        atlas->texture = GrTextureCreateEmpty(IMG_FORMAT_DXT3, size, 6, 0x350);
        TrnTexBlendHiFillAtlas(atlas);
    }
    return atlas->texture;
}

// Each handle is closed right after its setter runs, so the chunk keeps it only through whatever
// the setter holds. Null handles are passed to the setters but not closed.
void Hand(TrnChunk* chunk, HHandle light, HHandle material) {
    TrnChunkSetTexture(chunk, light);
    TrnChunkSetMaterial(chunk, material);
    if (light)
        HandleClose(light);
    if (material)
        HandleClose(material);
}

}  // namespace

// A null source turns off cube lookup for all later chunks.
void TrnSetCubeMapSource(TrnCubeMapSource source) { s_cubeMaps = source; }

// After a reset, the next material of each kind reads the global flags again.
void TrnTexResetCapturedFlags() {
    for (auto& c : s_captured)
        c = {false, 0};
}

// Returns 0 and changes nothing when fewer than 500 are left in the budget, so the caller retries
// later.
uint32_t TrnFinishNear(TrnTerrain* terrain, TrnChunk* chunk, int32_t* budget) {
    ASSERT(terrain && chunk && budget);
    ASSERT(chunk->texturedRing == 0);
    constexpr int32_t kCost = 500;
    if (*budget < kCost)
        return 0;
    *budget -= kCost;
    TrnTexWork& work = terrain->tex.work;
    ASSERT(work.lightImage);
    HHandle light = GrTextureCreate(work.lightImage, IMG_FORMAT_DXT5, {256, 256}, 9, 1);
    // Cleared so that TrnReleaseWorkImages does not free the image a second time.
    work.lightImage = nullptr;  // the texture took the image
    Inputs in = {terrain, {}, light, nullptr, true};
    const HHandle atlas = AtlasTexture(&terrain->tex.list.atlas);
    in.layers[0] = in.layers[1] = in.layers[2] = atlas;
    Hand(chunk, light, Choose(&in, chunk));
    if (in.cube)
        HandleClose(in.cube);
    return 1;
}

uint32_t TrnFinishFar(TrnTerrain* terrain, TrnChunk* chunk, int32_t* budget) {
    ASSERT(terrain && chunk && budget);
    // Costs are indexed by ring; ring 0 has the 1024-texel textures and costs the most.
    static const int32_t kCosts[4] = {1300, 900, 90, 50};
    ASSERT(chunk->texturedRing >= 0 && chunk->texturedRing <= 3);
    const uint32_t ring = uint32_t(chunk->texturedRing);
    const int32_t cost = kCosts[ring];
    // The budget may go below 0: a large step runs once a frame's worth is there.
    if (*budget < (cost < 1000 ? cost : 1000))
        return 0;
    *budget -= cost;
    TrnTexWork& work = terrain->tex.work;
    ASSERT(work.lightImage && work.colourImage);
    // Worked example: ring 1 gives side 512 and log2 9, so the colour texture gets 10 levels and
    // the 128×128 light map gets 8. Ring 3 gives side 128, with 8 levels for colour and 6 for the
    // 32×32 light map.
    const uint32_t side = 1024 >> ring;
    uint32_t log2 = 0;
    while ((1u << log2) < side)
        ++log2;
    HHandle colour = GrTextureCreate(work.colourImage, IMG_FORMAT_DXT1, {side, side}, log2 + 1, 17);
    HHandle light = GrTextureCreate(work.lightImage, IMG_FORMAT_DXT5, {side / 4, side / 4}, log2 - 1, 1);
    // Both images now belong to their textures.
    work.colourImage = work.lightImage = nullptr;
    Inputs in = {terrain, {colour, colour, colour}, light, nullptr, false};
    Hand(chunk, light, Choose(&in, chunk));
    if (in.cube)
        HandleClose(in.cube);
    // The material holds the colour texture.
    HandleClose(colour);
    return 1;
}

// A cell outside the grid, or an empty slot, ends the task at once. Otherwise texturedRing records
// the ring now, so the finish step sizes the textures by it even if the ring changes in between.
void TrnTextureStart(TrnTerrain* terrain) {
    ASSERT(terrain);
    ITerrain::TextureTask* task = terrain->update.textureTask;
    ASSERT(task);
    TrnChunk* chunk = task->cx < terrain->tilesX && task->cy < terrain->tilesY
                          ? terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, task->cx, task->cy)]
                          : nullptr;
    if (!chunk) {
        task->stage = kTrnTextureDone;
        return;
    }
    chunk->texturedRing = chunk->ring;
    chunk->state &= ~kTrnTaskTexture;
    chunk->state |= kTrnChunkTexturing;
    TrnPrepareTiles(terrain, task->cx, task->cy);
    // Stage 1 hands the task to the later stages, which must have reached 5 before
    // TrnTextureFinish runs.
    task->stage = 1;
}

uint32_t TrnTextureFinish(TrnUpdateState* state, TrnTerrain* terrain, int32_t* budget) {
    ASSERT(state && terrain && budget);
    ITerrain::TextureTask* task = state->textureTask;
    ASSERT(task && task->stage == 5);
    TrnChunk* chunk = terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, task->cx, task->cy)];
    ASSERT(chunk);
    // Near chunks must still have texturedRing 0, which TrnFinishNear asserts.
    const uint32_t done = (chunk->state & kTrnChunkNear) ? TrnFinishNear(terrain, chunk, budget)
                                                         : TrnFinishFar(terrain, chunk, budget);
    // A short budget leaves the chunk texturing and the stage at 5, so the same call can simply be
    // repeated.
    if (!done)
        return 0;
    TrnMarkDirty(state, chunk);
    chunk->state &= ~kTrnChunkTexturing;
    task->stage = kTrnTextureDone;
    return 1;
}

// Frees whatever work images a task left behind and nulls them, so a later finish cannot use them.
void TrnReleaseWorkImages(TrnTerrain* terrain) {
    ASSERT(terrain);
    TrnTexWork& work = terrain->tex.work;
    GrImageFree(work.lightImage);
    GrImageFree(work.colourImage);
    work.lightImage = work.colourImage = nullptr;
}
