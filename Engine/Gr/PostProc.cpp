/*
 * Draws a frame either through off-screen passes or, when no pass is wanted or possible, straight
 * to the screen. PostProcRender reads the effect state that PostProcManager.cpp works out and asks
 * MakeTargets for the quarter-size and full-size render targets. It then puts the scene into
 * target 3, either by drawing into it or by copying the screen, and runs downsample, blur and
 * composite passes that each read targets and write another target or the screen. Each pass draws
 * a cached model from a slot whose material is rebuilt only when its program or source textures
 * change. All state lives in the single s_drawing, which also tracks the current render target so
 * SelectTarget can skip needless switches.
 */
#include "PostProcLocal.h"
#include "EdError.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrGeoset.h"
#include "GrMatConst.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "PostProcMaterials.inc"

using namespace IPostProc;

namespace {

enum : uint32_t {
    kCapsRenderTargets = 0x80000,
    kCapsPixelShaders = 0x4000,
    kCapsNoPostProc = 0x200,
    kMinVideoMemory = 0x2000000,  // 32 MiB
    kSettingMultisample = 5,
    kSettingDetail = 9,
    kSettingWidth = 10,
    kSettingHeight = 11,
    kSettingCaps = 19,
    kSettingVideoMemory = 25,
    // Bit n stands for target n, as MakeTargets tests it with mask >> index & 1.
    kTargetMaskAll = 0x2 | 0x4 | 0x8,  // targets 1, 2 and 3
    kPassMaterialFlags = 0x3E0,
    kGridSide = 40,
    // Pass::slot indexes this many slots; the passes here use 0, 1, 2, 3, 6, 8 and 10.
    kSlotCount = 13,
    kScreen = 0,
    kNoTarget = 0xFFFFFFFFu,
};

// The constants the passes read, looked up once by name.
enum Constant : uint32_t {
    kBloomAmount,
    kBlurParams,
    kDistortAFT,
    kMotionBlur,
    kLevels,
    kSaturation,
    kScreenDimsInv,
    kTintColor,
    kTintColorComp,
    kTransferAmount,
    kConstantCount,
};
// Indexed by Constant, so the names must stay in the enum's order; the static_assert below checks
// only the count.
const char* const kConstantNames[] = {
    "BloomAmount", "BlurParams",        "DistortAFT",       "MotionBlur",            "Levels",
    "PostProcSaturation", "ScreenDimsInv", "PostProcTintColor", "PostProcTintColorComp", "TransferAmount",
};
static_assert(std::size(kConstantNames) == kConstantCount);

// One full-screen program: its compiled material bytes, the slot that caches its model and
// material, and whether it draws on the grid instead of the single quad.
struct Pass {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t slot;
    bool grid;
};
#define POSTPROC_PASS(name, slot, grid) {kPostProcMat##name, sizeof kPostProcMat##name, slot, grid}
const Pass kPassMotionBlur = POSTPROC_PASS(MotionBlur, 10, false);
const Pass kPassCopy = POSTPROC_PASS(Copy, 6, false);
const Pass kPassDownsample = POSTPROC_PASS(Downsample, 8, false);
const Pass kPassBlurU = POSTPROC_PASS(BlurU, 2, false);
const Pass kPassBlurV = POSTPROC_PASS(BlurV, 3, false);
// Indexed by Composite. Only the distortion composite uses the grid and a slot of its own; the
// four bloom forms share slot 0 and so swap materials when the choice changes.
const Pass kComposites[] = {
    POSTPROC_PASS(Bloom, 0, false),         POSTPROC_PASS(BloomScreen, 0, false),
    POSTPROC_PASS(BloomSaturate, 0, false), POSTPROC_PASS(BloomTint, 0, false),
    POSTPROC_PASS(Distort, 1, true),
};
static_assert(std::size(kComposites) == kCompositeDistort + 1);
#undef POSTPROC_PASS

// A pass's cached model and material, together with the key they were built for: program bytes,
// geometry kind, first and second source. RunPass rebuilds the material when any key field
// differs.
struct Slot {
    const uint8_t* bytes;
    HGrModel model;
    HGrMaterial material;
    bool grid;
    HGrTexture first;
    HGrTexture second;
};

// Once failed is set, MakeTargets refuses until PostProcInit or PostProcReleaseDrawing clears it.
// resetCount is the device reset count the targets were last checked against, and requested
// gathers every mask ever asked for so that a resize remakes all of them.
struct Targets {
    uint32_t failed;
    uint32_t width;
    uint32_t height;
    HGrTexture texture[kPostProcTargetCount];
    uint32_t resetCount;
    uint32_t requested;
};

struct Drawing {
    Targets targets;
    HGrGeoset quad;
    HGrGeoset grid;
    Slot slots[kSlotCount];
    uint32_t constants[kConstantCount];
    bool constantsFound;
    uint32_t current;  // the selected target, kNoTarget before the first pass
    HGrModel fallback;
    HGrTexture fallbackTexture;
    HGrMaterial fallbackMaterial;
};

Drawing s_drawing = {};

// The quad's corners and two triangles: static data, copied by the set.
const float kQuadVertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

void MakeGeometry() {
    Drawing& d = s_drawing;
    if (!d.quad) {
        uint16_t indices[6];
        memcpy(indices, kQuadIndices, sizeof indices);
        float vertices[4][3];
        memcpy(vertices, kQuadVertices, sizeof vertices);
        d.quad = GrGeosetCreate(4, GR_FVF_POSITION, vertices, 6, indices, 0);
        ASSERT(d.quad);
    }
}

// A 40 by 40 lattice over the unit square: 1600 vertices spaced 1/39 apart, and 39 * 39 cells of
// two triangles each, 9126 indices. The highest index, 1599, fits the 16-bit index type. Each cell
// splits as the quad does (c, c+1, c+40, then c+40, c+1, c+41), so both geometries share a
// winding.
void MakeGrid() {
    Drawing& d = s_drawing;
    if (d.grid)
        return;
    std::vector<float> vertices;
    vertices.reserve(kGridSide * kGridSide * 3);
    for (uint32_t j = 0; j < kGridSide; ++j) {
        for (uint32_t i = 0; i < kGridSide; ++i) {
            vertices.push_back(float(i) / float(kGridSide - 1));
            vertices.push_back(float(j) / float(kGridSide - 1));
            vertices.push_back(0.0f);
        }
    }
    std::vector<uint16_t> indices;
    indices.reserve((kGridSide - 1) * (kGridSide - 1) * 6);
    for (uint32_t j = 0; j + 1 < kGridSide; ++j) {
        for (uint32_t i = 0; i + 1 < kGridSide; ++i) {
            uint16_t c = uint16_t(j * kGridSide + i);
            const uint16_t cell[6] = {c, uint16_t(c + 1), uint16_t(c + kGridSide), uint16_t(c + kGridSide),
                                      uint16_t(c + 1), uint16_t(c + kGridSide + 1)};
            indices.insert(indices.end(), cell, cell + 6);
        }
    }
    d.grid = GrGeosetCreate(uint32_t(vertices.size() / 3), GR_FVF_POSITION, vertices.data(),
                            uint32_t(indices.size()), indices.data(), 0);
    ASSERT(d.grid);
}

// Runs once per Drawing lifetime; PostProcReleaseDrawing clears constantsFound, so the next init
// looks the names up again.
void FindConstants() {
    Drawing& d = s_drawing;
    if (d.constantsFound)
        return;
    for (uint32_t i = 0; i < kConstantCount; ++i)
        d.constants[i] = GrMatConstFind(kConstantNames[i]);
    d.constantsFound = true;
}

// The four floats go to the handle found for which. FindConstants must have run first, otherwise
// the handle is the zero that Drawing{} leaves.
void SetConstant(Constant which, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, s_drawing.constants[which], v);
}

// The amounts go into the pixel programs' -1..1 range just above 0.
float ShaderAmount(float x) { return x * 0.98f + 0.008f; }

// Closes and nulls every target handle, slot 0 included; width, height and resetCount are left as
// they are.
void ReleaseTargets() {
    Targets& t = s_drawing.targets;
    for (HGrTexture& texture : t.texture) {
        HandleCloseIfSet(texture);
        texture = nullptr;
    }
}

// Targets 3 and 4 take the screen size, and 1 and 2 take a quarter of each side, rounded down: a
// 1280 by 720 screen gives 320 by 180.
ImgSize TargetSize(uint32_t index) {
    const Targets& t = s_drawing.targets;
    return index >= 3 ? ImgSize{t.width, t.height} : ImgSize{t.width / 4, t.height / 4};
}

// Draws into every target once: a target the device cannot draw into
// fails its flush. The screen is selected again at the end.
bool ValidateTargets() {
    // The loop stops at the first target whose flush fails; missing targets are skipped, not
    // counted as failures.
    Targets& t = s_drawing.targets;
    static const uint32_t kOrder[] = {3, 4, 1, 2};
    bool ok = true;
    for (uint32_t index : kOrder) {
        if (!t.texture[index])
            continue;
        GrDeviceSetRenderTarget(nullptr, t.texture[index], 0);
        if (!GrDeviceFlush(nullptr)) {
            ok = false;
            break;
        }
    }
    // Selecting the screen again and recording kScreen keeps current true to the device, so the
    // next SelectTarget switches where it must.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    s_drawing.current = kScreen;
    return ok;
}

// Returns true when the targets in mask exist at the screen's size and have passed a draw test
// since the last device reset. Same size and same reset count cost no device work. A new reset
// count only redraws into the targets. A missing target or a new size resizes or creates every
// requested target. Any draw failure sets failed and closes the targets.
bool MakeTargets(uint32_t mask) {
    Targets& t = s_drawing.targets;
    if (t.failed)
        return false;
    uint32_t resets = GrDeviceGetResetCount(nullptr);
    uint32_t width = GrDeviceGetCurrentSetting(nullptr, kSettingWidth);
    uint32_t height = GrDeviceGetCurrentSetting(nullptr, kSettingHeight);
    bool made = true;
    for (uint32_t index = 1; index < kPostProcTargetCount; ++index)
        if ((mask >> index & 1) && !t.texture[index])
            made = false;
    if (made && width == t.width && height == t.height) {
        if (resets == t.resetCount)
            return true;
        if (ValidateTargets()) {
            t.resetCount = resets;
            return true;
        }
        LogPrintfA(2, "PostProcRender(): the render targets failed after a device reset");
        t.failed = 1;
        ReleaseTargets();
        return false;
    }
    t.resetCount = resets;
    t.width = width;
    t.height = height;
    // Kept across calls, so a later size change resizes every target ever asked for, not only this
    // call's.
    t.requested |= mask;
    // A screen under 4 pixels has no quarter-size target to make.
    if (width < 4 || height < 4)
        return false;
    // Existing textures are resized in place and missing ones created, both as 32-bit XRGB at
    // TargetSize.
    for (uint32_t index = 1; index < kPostProcTargetCount; ++index) {
        if (!(t.requested >> index & 1))
            continue;
        if (t.texture[index])
            GrTextureSetTargetSize(t.texture[index], TargetSize(index), IMG_FORMAT_XRGB_8888);
        else
            t.texture[index] = GrTextureCreateTargetEx(TargetSize(index), IMG_FORMAT_XRGB_8888, 0);
    }
    if (!ValidateTargets()) {
        LogPrintfA(2, "PostProcRender(): the device cannot draw into %ux%u render targets", width, height);
        t.failed = 1;
        ReleaseTargets();
        return false;
    }
    // The reset count is read again after GrDeviceResetBackEnd, so the next call compares against
    // the count as it stands after this reset.
    GrDeviceResetBackEnd(nullptr);
    t.resetCount = GrDeviceGetResetCount(nullptr);
    return true;
}

// Flushes before switching, so draws already queued land on the old target. Asking for the current
// target does nothing, which is why PostProcInit starts current at kNoTarget.
void SelectTarget(uint32_t index) {
    Drawing& d = s_drawing;
    if (d.current == index)
        return;
    GrDeviceFlush(nullptr);
    if (index == kScreen)
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    else
        GrDeviceSetRenderTarget(nullptr, d.targets.texture[index], 0);
    d.current = index;
}

// Builds a material over count textures from the pass's compiled bytes; the caller owns the
// returned handle.
HGrMaterial MakePassMaterial(const Pass& pass, uint32_t count, const HGrTexture* textures) {
    // Every pass reads at least one texture.
    ASSERT(count && textures[0]);
    return GrMaterialCreateCompiled(pass.size, pass.bytes, count, textures, 0, nullptr, kPassMaterialFlags);
}

// A model of the slot's geometry whose single palette entry and view are
// identities: the pass programs place the vertices themselves.
HGrModel MakePassModel(HGrGeoset geometry, HGrMaterial material) {
    static const uint32_t kSlots[] = {kGrTransformWorld, kGrTransformView, kGrTransformProjection};
    for (uint32_t slot : kSlots) {
        GrTransformPush(slot);
        GrTransformIdentity(slot);
    }
    HHandle part = geometry;
    HGrModel model = GrModelCreate(1, &part, &material, nullptr, nullptr);
    ASSERT(model);
    GrModelSetTransform(model, 0);
    GrModelAttachCurrentView(model);
    // The pops must pair with the pushes above, slot for slot, or the caller's transforms stay
    // replaced by identities.
    for (uint32_t slot : kSlots)
        GrTransformPop(slot, 1);
    return model;
}

// Rebuilds the slot's material when the program, geometry kind or either source differs from the
// cached key; on first use it also makes the model, on the grid or the quad. It then draws into
// destination and flushes. The two BlurU runs both read target 1 through slot 2, so their material
// is reused for as long as the targets stay the same.
void RunPass(const Pass& pass, uint32_t count, const HGrTexture* textures, uint32_t destination) {
    Drawing& d = s_drawing;
    Slot& slot = d.slots[pass.slot];
    HGrTexture first = textures[0], second = count > 1 ? textures[1] : nullptr;
    if (!slot.model || slot.bytes != pass.bytes || slot.grid != pass.grid || slot.first != first ||
        slot.second != second) {
        HGrMaterial material = MakePassMaterial(pass, count, textures);
        if (!slot.model) {
            if (pass.grid)
                MakeGrid();
            slot.model = MakePassModel(pass.grid ? d.grid : d.quad, material);
        } else {
            GrModelSetMaterial(slot.model, 0, material);
        }
        // The old material is closed only after the model holds the new one; on first use
        // slot.material is null and nothing is closed.
        HandleCloseIfSet(slot.material);
        slot.material = material;
        slot.bytes = pass.bytes;
        slot.grid = pass.grid;
        slot.first = first;
        slot.second = second;
    }
    SelectTarget(destination);
    GrDeviceRender(nullptr, 1, &slot.model, 1);
    GrDeviceFlush(nullptr);
}

// Sends 1/width and 1/height of the source target, with w in the fourth lane; for target 3 on a
// 1280 by 720 screen that is (1/1280, 1/720, 0, w).
void SetSourceSize(Constant which, uint32_t source, float w) {
    ImgSize size = TargetSize(source);
    SetConstant(which, 1.0f / float(size.width), 1.0f / float(size.height), 0, w);
}

void CopyScreenToScene() {
    Drawing& d = s_drawing;
    // The copy keeps the screen's pixels only when the sizes agree.
    ASSERT(d.targets.width == GrDeviceGetCurrentSetting(nullptr, kSettingWidth) &&
           d.targets.height == GrDeviceGetCurrentSetting(nullptr, kSettingHeight) && d.targets.texture[3]);
    // The flush finishes the scene drawn on the screen before its pixels are copied into target 3.
    GrDeviceFlush(nullptr);
    GrDeviceCopyToTexture(nullptr, d.targets.texture[3]);
}

// Built once: a white solid texture, a one-stage material and a unit quad under an orthographic
// projection over 0..1, with the transforms restored afterwards.
void MakeFallback() {
    Drawing& d = s_drawing;
    if (d.fallback)
        return;
    d.fallbackTexture = GrBuildSolidTextureDefault(0xFFFFFFFFu);
    const uint32_t ops[1] = {14}, stageFlags[1] = {26};
    d.fallbackMaterial =
        GrMaterialCreate(1, &d.fallbackTexture, ops, stageFlags, nullptr, nullptr, kPassMaterialFlags, 15);
    ASSERT(d.fallbackMaterial);
    static const uint32_t kSlots[] = {kGrTransformWorld, kGrTransformView, kGrTransformProjection};
    for (uint32_t slot : kSlots) {
        GrTransformPush(slot);
        GrTransformIdentity(slot);
    }
    static const float kUnit[4] = {0, 0, 1, 1};
    GrTransformOrtho(kGrTransformProjection, kUnit, 1);
    d.fallback = GrBuildQuadModel(0, 0, 1, 1, 1, 0, d.fallbackMaterial);
    GrModelSetTransform(d.fallback, 0);
    GrModelAttachCurrentView(d.fallback);
    for (uint32_t slot : kSlots)
        GrTransformPop(slot, 1);
}

// Without passes: the scene straight onto the screen, brightened by a
// translucent quad when bloom is wanted.
void DrawPlainly(uint32_t sceneCount, const HGrModel* scene, uint32_t clearFlags, uint32_t clearColour,
                 uint32_t debugMode) {
    const State& s = PostProcState();
    std::vector<HGrModel> list(scene, scene + sceneCount);
    // The brightening quad is added only in debug modes 0 and 1, the same modes in which
    // PostProcRender allows passes.
    if (s.bloomOutput > 0 && debugMode <= 1) {
        MakeFallback();
        float scale = s.alternateBloom ? 0.125f : 0.25f;
        // The quad's colour is a grey level from 128 upward. With bloomOutput 0.5 and the normal
        // scale 0.25, floor(0.125 * 255 + 128) = 159, and the multiply copies that byte into all
        // four bytes of the word: 0x9F9F9F9F. Levels past 255 are clamped.
        float level = std::floor(scale * s.bloomOutput * 255.0f + 128.0f);
        uint32_t byte = level >= 255.0f ? 255u : uint32_t(level);
        GrModelSetColor(s_drawing.fallback, byte * 0x01010101u);
        list.push_back(s_drawing.fallback);
    }
    GrDeviceClear(nullptr, clearFlags, &clearColour);
    GrDeviceRender(nullptr, uint32_t(list.size()), list.data(), 0);
    GrDeviceFlush(nullptr);
}

}  // namespace

uint32_t PostProcCanRun() {
    uint32_t caps = GrDeviceGetCurrentSetting(nullptr, kSettingCaps);
    uint32_t memory = GrDeviceGetCurrentSetting(nullptr, kSettingVideoMemory);
    return (caps & kCapsRenderTargets) && (caps & kCapsPixelShaders) && !(caps & kCapsNoPostProc) &&
           memory >= kMinVideoMemory;
}

// enabledMask is all ones on a capable device and 0 otherwise, so PostProcRender masks every pass
// away on the latter. MakeTargets' result is not checked here; PostProcRender calls it again on
// every frame that runs passes.
void PostProcInit() {
    State& s = PostProcState();
    s.enabledMask = 0;
    if (PostProcCanRun()) {
        s.enabledMask = 0xFFFFFFFFu;
        MakeGeometry();
        s_drawing.targets.failed = 0;
        // kNoTarget matches no index, so the first SelectTarget always sets a target.
        s_drawing.current = kNoTarget;
        MakeTargets(kTargetMaskAll);
        FindConstants();
    }
    s.initialised = 1;
}

void PostProcReleaseDrawing() {
    Drawing& d = s_drawing;
    ReleaseTargets();
    for (Slot& slot : d.slots) {
        HandleCloseIfSet(slot.model);
        HandleCloseIfSet(slot.material);
    }
    HandleCloseIfSet(d.quad);
    HandleCloseIfSet(d.grid);
    HandleCloseIfSet(d.fallback);
    HandleCloseIfSet(d.fallbackMaterial);
    HandleCloseIfSet(d.fallbackTexture);
    // Resetting the whole Drawing also clears failed and constantsFound, so a later PostProcInit
    // starts from scratch.
    d = Drawing{};
}

void PostProcShutdown() {
    PostProcReleaseDrawing();
    PostProcStateClear();
}

HGrTexture PostProcGetTarget(uint32_t index) {
    ASSERT(index < kPostProcTargetCount);
    return s_drawing.targets.texture[index];
}

// Builds the pass mask, puts the scene into target 3, blurs a quarter-size copy twice in each
// direction, composites onto the screen, then draws the overlay on top.
void PostProcRender(uint32_t sceneCount, const HGrModel* scene, uint32_t overlayCount, const HGrModel* overlay,
                    uint32_t clear, uint32_t clearColour) {
    ASSERT(scene || !sceneCount);
    ASSERT(overlay || !overlayCount);
    State& s = PostProcState();
    Drawing& d = s_drawing;
    // The distortion bit comes only from the overlay here: PostProcUpdate never sets it in
    // passMask.
    uint32_t mask = s.passMask | (overlayCount ? uint32_t(kPostProcDistortion) : 0u);
    mask &= s.enabledMask;
    uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    // A detail setting of 0 or a debug mode above 1 turns every pass off; so does a failing
    // MakeTargets, and the frame falls back to plain drawing.
    if (GrDeviceGetCurrentSetting(nullptr, kSettingDetail) == 0 || debugMode > 1)
        mask = 0;
    else if (mask && !MakeTargets(kTargetMaskAll))
        mask = 0;
    const uint32_t clearFlags = clear ? 3 : 2;
    if (!mask) {
        DrawPlainly(sceneCount, scene, clearFlags, clearColour, debugMode);
        return;
    }
    const uint32_t withDepth = clearFlags >> 1 & 1;
    HGrTexture* t = d.targets.texture;
    // With multisampling or motion blur, the scene is drawn on the screen first and then copied
    // into target 3; otherwise it is drawn into target 3 directly.
    if (GrDeviceGetCurrentSetting(nullptr, kSettingMultisample) || (mask & kPostProcMotionBlur)) {
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, withDepth);
        d.current = kScreen;
        GrDeviceClear(nullptr, clearFlags, &clearColour);
        GrDeviceRender(nullptr, sceneCount, scene, 0);
        if (mask & kPostProcMotionBlur) {
            // Target 3 still holds the previous frame.
            const float b = s.motionBlurOutput[0], p = s.motionBlurOutput[1];
            // With p = 1 the constant is (0, 1, 0, b); with p = 0.9 it is (-0.05, 1.1, 0, b), the
            // second lane being the 2 - p scale.
            SetConstant(kMotionBlur, (p - 1.0f) / 2.0f, 2.0f - p, 0, b);
            SetSourceSize(kScreenDimsInv, 3, 0);
            // Finishes the scene on the screen before the blur pass reads target 3 and draws over
            // it.
            GrDeviceFlush(nullptr);
            RunPass(kPassMotionBlur, 1, &t[3], kScreen);
        }
        // The copy comes after the blur, so target 3 then holds the blurred frame and serves as
        // the previous frame next time.
        CopyScreenToScene();
    } else {
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, t[3], withDepth);
        d.current = 3;
        GrDeviceClear(nullptr, clearFlags, &clearColour);
        GrDeviceRender(nullptr, sceneCount, scene, 0);
    }
    if (mask & (kPostProcBloom | kPostProcColorGrade)) {
        SetSourceSize(kScreenDimsInv, 3, 0);
        // Target 3 is shrunk into quarter-size target 1, then blurred along U into 2 and along V
        // back into 1, twice over; the composite reads the full scene and the blurred target 1.
        RunPass(kPassDownsample, 1, &t[3], 1);
        SetSourceSize(kBlurParams, 1, 1);
        RunPass(kPassBlurU, 1, &t[1], 2);
        RunPass(kPassBlurV, 1, &t[2], 1);
        RunPass(kPassBlurU, 1, &t[1], 2);
        RunPass(kPassBlurV, 1, &t[2], 1);
        Composite composite = PostProcChooseComposite(mask);
        float bloom = ShaderAmount(s.bloomOutput), saturation = ShaderAmount(s.colorGradeOutput[1]);
        const float* tint = s.tintOutput;
        float amount = s.colorGradeOutput[0];
        SetConstant(kBloomAmount, bloom, bloom, bloom, bloom);
        SetConstant(kSaturation, saturation, saturation, saturation, saturation);
        SetConstant(kTintColor, tint[0], tint[1], tint[2], amount);
        SetConstant(kTintColorComp, 1.0f - tint[0], 1.0f - tint[1], 1.0f - tint[2], amount);
        // The amplitude is scaled by the master weight and the frequency by pi; the third lane is
        // the accumulated phase.
        SetConstant(kDistortAFT, s.master.value * s.distortion.value[0], s.distortion.value[1] * 3.1415927f,
                    s.phase, 0);
        SetSourceSize(kScreenDimsInv, 3, 0);
        const HGrTexture sources[2] = {t[3], t[1]};
        RunPass(kComposites[composite], 2, sources, kScreen);
    } else if (mask & kPostProcDistortion) {
        SetSourceSize(kScreenDimsInv, 3, 0);
        RunPass(kPassCopy, 1, &t[3], kScreen);
    }
    // Makes sure the screen is selected before the overlay, whatever target the passes left
    // selected.
    if (d.current != kScreen) {
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, 1);
        d.current = kScreen;
    }
    if (overlayCount) {
        GrDeviceRender(nullptr, overlayCount, overlay, 2);
        GrDeviceFlush(nullptr);
    }
}

void PostProcGetGeometry(HHandle* quad, HHandle* grid) {
    *quad = s_drawing.quad;
    *grid = s_drawing.grid;
}

void PostProcGetSlot(uint32_t slot, HGrModel* model, HHandle* material) {
    ASSERT(slot < kSlotCount);
    *model = s_drawing.slots[slot].model;
    *material = s_drawing.slots[slot].material;
}

HGrModel PostProcGetFallback() { return s_drawing.fallback; }

uint32_t PostProcTargetsFailed() { return s_drawing.targets.failed; }
