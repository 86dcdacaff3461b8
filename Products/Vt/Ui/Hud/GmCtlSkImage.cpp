/*
 * The skill image frame keeps one CSkillImage per frame and draws the skill's icon inside an atlas
 * frame cell as a single model on the picture layer. It builds that model lazily in Paint and
 * clones it on request. Class state shared by all skill images (dark texture, atlas, empty-slot
 * materials, frame geosets) is built on first use and torn down with the last frame. A
 * reference-counted texture cache holds one entry per shown icon. Messages create or destroy
 * overlay children from kChildren, and Arrange picks which of the mutually exclusive overlays
 * show. Frames with the tracking style also refresh their requirement overlay on character,
 * selection and main-hand equip broadcasts.
 */
#include "FrCodes.h"
#include "GmCtlSkImageLocal.h"
#include "GmCtlSkEffect.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "Log.h"
#include "GrBuild.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Mem.h"
#include <new>
#include "ItCli.h"
#include "AvChar.h"
#include "AvSelect.h"

namespace {

// Solid texture laid over the icon only in the dimmed material.
constexpr uint32_t kDarkColour = 0xC0404040u;
// Content file ids for the frame atlas and the empty-slot icon; ClassInit loads both once for all
// frames.
constexpr uint32_t kAtlasFile = 0x40D54;
constexpr uint32_t kEmptyIconFile = 0x40D57;
constexpr uint32_t kAtlasLoadFlags = 0x10;
constexpr uint32_t kMaterialFlags = 994;
// One frame geoset per index; GmCtlSkImageGeoset picks the index from the skill and style.
constexpr uint32_t kGeosetCount = 12;
constexpr uint32_t kGeosetEmpty = 8;
constexpr GrFvf kFrameFvf = 0x301;  // {x, y, z, u0, v0, u1, v1}
constexpr GrFvf kQuadFvf = 0x101;   // {x, y, z, u, v}
// The picture's content layer and its mask bit (1 << 5 = 0x20); Paint draws only when the 0x20 bit
// is requested, and clearing that bit forces a repaint.
constexpr uint32_t kPictureLayer = 5, kPictureMask = 0x20;
constexpr uint32_t kRenderLayer = 6;
// Icons are converted to the small DXT1 form when compression is off or the small setting is on.
constexpr uint32_t kSettingCompress = 0x8000, kSettingSmall = 0x200;
constexpr GmCtlTextureCacheConversion kSmallIcons = {15, 64, 64};  // DXT1

// The UI events the tracking style follows.
enum : uint32_t {
};
// Registered only for tracking-style frames; OnEvent handles exactly these codes.
constexpr uint32_t kTrackedEvents[] = {kAvEventCharState.code, kAvEventCharEventByte.code, kAvEventSelection.code,
                                       kItCliEventEquipped.code, kItCliEventUnequipped.code};

// Per-frame state, zero-allocated on create; its pointer lives in the frame's userData until
// destroy.
struct CSkillImage {
    HFrame frame;
    // 0 or 1, used directly as the index into s_shared.defaults.
    uint32_t dimmed;
    // Built lazily by BuildModel and closed together by DropPicture; the model is rebuilt whenever
    // the material is.
    HGrMaterial material;
    HGrModel model;
    uint32_t skill;
    // A nonzero id means this frame holds one acquire on that cache entry, released on skill
    // change and on destroy.
    uint32_t iconFile;
    uint32_t idle;
    uint32_t agent;
};

// One set for every skill image, made by the class set-up.
struct Shared {
    HGrTexture dark;
    HGrTexture atlas;
    HGrMaterial defaults[2];  // over the empty-slot icon: normal, dimmed
    HGrGeoset geosets[kGeosetCount];
};
Shared s_shared;

// Created by the first acquire and destroyed by the last release; s_cacheUses counts the holders.
GmCtlTextureCache* s_cache;
uint32_t s_cacheUses;

struct FrameVertex {
    float x, y, z, u0, v0, u1, v1;
};
struct QuadVertex {
    float x, y, z, u, v;
};

HGrGeoset FrameGeoset(uint32_t index) {
    // Unit quad with two coordinate sets: corner (0,0) takes icon uv (0.0625, 0.9375) and cell uv
    // (c.x0, c.y1).
    const FrRect c = GmCtlSkImageAtlasCell(GmCtlSkImageGeosetCell(index));
    // The icon cropped by a sixteenth on every side; the cell over the whole
    // quad (its top row of texels at the quad's top edge).
    FrameVertex v[4] = {
        {0, 0, 0, 0.0625f, 0.9375f, c.x0, c.y1},
        {1, 0, 0, 0.9375f, 0.9375f, c.x1, c.y1},
        {0, 1, 0, 0.0625f, 0.0625f, c.x0, c.y0},
        {1, 1, 0, 0.9375f, 0.0625f, c.x1, c.y0},
    };
    // Two triangles, 0-2-1 and 1-2-3, cover the quad.
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, kFrameFvf, v, 6, indices, 0);
}

HGrMaterial BuildMaterial(HGrTexture icon, uint32_t dimmed) {
    // The icon by the first coordinate set, the frame cell by the second;
    // the dimmed look lays the dark layer over the icon. The icon blends by
    // its alpha times the model's, so the picture fades with its frame (an
    // expired effect's picture at a quarter, the pop fading in).
    const HGrTexture textures[3] = {icon, s_shared.atlas, s_shared.dark};
    // All three arrays are filled, but the count passed is 2 when not dimmed, so the dark layer is
    // then left off.
    const uint32_t ops[3] = {7, 7, 7};
    const uint32_t flags[3] = {0x12, 0x12, 0x12};
    const int32_t sets[3] = {0, 1, 0};
    // Returns null when any texture the material needs is missing; callers treat null as nothing
    // to draw.
    if (!icon || !s_shared.atlas || (dimmed && !s_shared.dark))
        return nullptr;
    return GrMaterialCreate(dimmed ? 3 : 2, textures, ops, flags, sets, nullptr, kMaterialFlags, 0);
}

void ClassInit() {
    // Holds one cache use for the class's lifetime; ClassShutdown releases it last.
    GmCtlTextureCache* cache = GmCtlSkImageAcquireTextureCache();
    ASSERT(!s_shared.dark && !s_shared.atlas);
    s_shared.dark = GrBuildSolidTextureDefault(kDarkColour);
    wchar_t name[4] = {};
    FileIdToName(kAtlasFile, name);
    s_shared.atlas = GrTextureLoad(name, kAtlasLoadFlags);
    const uint32_t setting = GmCtlSkImageGetServices()->deviceSetting19();
    if (!(setting & kSettingCompress) || (setting & kSettingSmall))
        GmCtlTextureCacheSetConversion(cache, &kSmallIcons);
    HGrTexture empty = nullptr;
    // The cache entry stays acquired until ClassShutdown; only this local handle is closed once
    // both default materials are built.
    GmCtlTextureCacheAcquire(cache, kEmptyIconFile, &empty);
    for (uint32_t dimmed : {0u, 1u}) {
        ASSERT(!s_shared.defaults[dimmed]);
        s_shared.defaults[dimmed] = BuildMaterial(empty, dimmed);
    }
    if (empty)
        HandleClose(empty);
    // Counts down from 11 to 0; the i-- > 0 test stops after index 0 without wrapping.
    for (uint32_t i = kGeosetCount; i-- > 0;) {
        ASSERT(!s_shared.geosets[i]);
        s_shared.geosets[i] = FrameGeoset(i);
    }
}

void ClassShutdown() {
    HandleCloseIfSet(s_shared.dark);
    // Matches the empty-icon acquire in ClassInit.
    GmCtlTextureCacheRelease(GmCtlSkImageTextureCache(), kEmptyIconFile);
    for (HGrMaterial material : s_shared.defaults)
        HandleCloseIfSet(material);
    HandleCloseIfSet(s_shared.atlas);
    for (uint32_t i = kGeosetCount; i-- > 0;) {
        ASSERT(s_shared.geosets[i]);
        HandleClose(s_shared.geosets[i]);
    }
    // Zeroing lets the asserts in ClassInit hold again on the next first use.
    s_shared = {};
    // Released only after the empty-icon entry, because that release still goes through the cache.
    GmCtlSkImageReleaseTextureCache();
}

CSkillImage* Object(const FrMessage* m) {
    // Valid only between create and destroy, which set and clear the pointer.
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<CSkillImage*>(*m->userData);
}

void DropPicture(CSkillImage* s) {
    HandleCloseIfSet(s->model);
    HandleCloseIfSet(s->material);
    s->model = s->material = nullptr;
}

// Either step can fail and leave a null; Paint calls this on every paint, so a failed build is
// retried.
void BuildModel(CSkillImage* s, uint32_t style) {
    if (!s->material) {
        // A skill without icon art holds no cache entry: it shows the empty
        // slot's picture.
        if (s->skill && s->iconFile) {
            // The local texture handle is closed once the material is built from it.
            HGrTexture icon = GmCtlTextureCacheGet(GmCtlSkImageTextureCache(), s->iconFile);
            s->material = BuildMaterial(icon, s->dimmed);
            HandleCloseIfSet(icon);
        } else if (HGrMaterial fallback = s_shared.defaults[s->dimmed]) {
            // Duplicated so that DropPicture can close this frame's handle without closing the
            // shared default.
            s->material = HandleDuplicate(fallback);
        }
    }
    if (!s->model && s->material) {
        // The geoset depends on both the skill and the frame style.
        HHandle geoset = s_shared.geosets[GmCtlSkImageGeoset(s->skill, style)];
        s->model = GrModelCreate(1, &geoset, &s->material, nullptr, nullptr);
        if (s->model)
            GrModelSetLayer(s->model, kRenderLayer);
    }
}

// ---- children ----

struct ChildRow {
    int32_t id;
    FrProc proc;
    int32_t priority;
    uint32_t style;
};
// Indexed by child id: EnsureChild asserts row.id == id, so the rows must stay in id order.
const ChildRow kChildren[] = {
    {kGmSkChildMarkA, GmCtlSkEffectMarkAProc, 8, kFrStyleFillParent},
    {kGmSkChildAdrenaline, GmCtlSkEffectAdrenalineProc, 3, kFrStyleFillParent},
    {kGmSkChildCapture, GmCtlSkCaptureProc, 14, kFrStyleFillParent},
    {kGmSkChildDuration, GmCtlSkEffectDurationProc, 2, kFrStyleFillParent},
    {kGmSkChildUnusable, GmCtlSkEffectUnusableProc, 11, kFrStyleFillParent},
    {kGmSkChildCover, GmCtlSkEffectCoverProc, 12, kFrStyleFillParent},
    {kGmSkChildKey, GmCtlSkEffectKeyProc, 10, kFrStyleLayoutParent},
    {kGmSkChildLoading, GmCtlSkEffectLoadingProc, 0, kFrStyleFillParent},
    {kGmSkChildHover, GmCtlSkEffectHoverProc, 13, kFrStyleFillParent},
    {kGmSkChildActive, GmCtlSkEffectActiveProc, 6, kFrStyleFillParent},
    {kGmSkChildMarkB, GmCtlSkEffectMarkBProc, 9, kFrStyleFillParent},
    {kGmSkChildIdle, GmCtlSkEffectIdleProc, 7, kFrStyleFillParent},
    {kGmSkChildRecharge, GmCtlSkEffectRechargeProc, 4, kFrStyleFillParent},
    {kGmSkChildRequirement, GmCtlSkEffectRequirementProc, 1, kFrStyleFillParent},
    {kGmSkChildDropTarget, GmCtlSkEffectDropTargetProc, 5, kFrStyleFillParent},
};
static_assert(std::size(kChildren) == 15);

HFrame Child(HFrame frame, int32_t id) { return FrGetChild(frame, id); }

// The child, made when missing; created says whether it was.
HFrame EnsureChild(HFrame frame, int32_t id, uintptr_t param = 0, bool* created = nullptr) {
    if (HFrame child = Child(frame, id)) {
        if (created)
            *created = false;
        return child;
    }
    const ChildRow& row = kChildren[id];
    ASSERT(row.id == id);
    HFrame child = FrCreate(frame, row.style, id, row.proc, param, nullptr);
    FrSetPriority(child, row.priority);
    // Clears every mouse flag, so overlays never take mouse input.
    FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
    if (created)
        *created = true;
    return child;
}

// Returns whether a child existed, which callers use to decide whether to re-run Arrange.
bool DestroyChild(HFrame frame, int32_t id) {
    HFrame child = Child(frame, id);
    if (!child)
        return false;
    FrDestroy(child);
    return true;
}

// Four overlays exclusive in this order, the adrenaline only beside the
// clock, and the idle glow only when nothing else shows.
void Arrange(HFrame frame, const CSkillImage* s) {
    // Bits: 0x1 adrenaline, 0x2 unusable, 0x4 active, 0x8 recharge, 0x10 unmet requirement. With
    // only the recharge clock present, shown goes to 0x8, the active overlay is hidden, and the
    // adrenaline sweep shows, so shown becomes 0x9.
    uint32_t shown = 0;
    if (HFrame c = Child(frame, kGmSkChildUnusable)) {
        FrShow(c, 1);
        shown = 0x2;
    }
    // Recharge is checked before active, so with both present the clock shows and the active
    // overlay is hidden.
    for (auto [id, bit] : {std::pair{kGmSkChildRecharge, 0x8u}, std::pair{kGmSkChildActive, 0x4u}}) {
        if (HFrame c = Child(frame, id)) {
            FrShow(c, shown ? 0 : 1);
            if (!shown)
                shown = bit;
        }
    }
    if (HFrame c = Child(frame, kGmSkChildAdrenaline)) {
        // Any bit other than recharge hides the sweep: 0x2 & ~0x8 is nonzero, while 0x8 & ~0x8 is
        // 0.
        const bool hide = shown & ~0x8u;
        FrShow(c, hide ? 0 : 1);
        if (!hide)
            shown |= 0x1;
    }
    if (HFrame c = Child(frame, kGmSkChildRequirement)) {
        uint32_t unmet = 0;
        FrSend(c, kGmSkRequirementGetUnmet, {}, &unmet);
        if (unmet)
            shown |= 0x10;
    }
    // The idle glow is created or destroyed rather than shown or hidden, and never appears beside
    // unusable, active or recharge.
    if (s->idle && !(shown & 0xE))
        EnsureChild(frame, kGmSkChildIdle);
    else
        DestroyChild(frame, kGmSkChildIdle);
}

void UpdateState(HFrame frame, const CSkillImage* s, uint32_t style) {
    const SkillImageState state = GmCtlSkImageState(s->skill, s->agent, style);
    // When nothing is required, the requirement overlay is removed and Arrange always runs.
    if (state.kind == kGmSkKindNone && state.target == kGmSkTargetNone && state.weapon == kGmSkWeaponNone) {
        DestroyChild(frame, kGmSkChildRequirement);
        Arrange(frame, s);
        return;
    }
    HFrame overlay = EnsureChild(frame, kGmSkChildRequirement);
    uint32_t changed = 0;
    // Arrange runs only when the overlay reports that its state changed.
    FrSend(overlay, kGmSkRequirementSetState, &state, &changed);
    if (changed)
        Arrange(frame, s);
}

void SetSkill(const FrMessage* m, CSkillImage* s, uint32_t skill) {
    // Setting the same skill again keeps the current picture and icon entry.
    if (skill == s->skill)
        return;
    // Skill ids reach the bars from the game server: one without a row is
    // refused here, not asserted, and the picture stays as it was.
    if (skill >= ConstSkillTable().Count()) {
        LogPrintfA(2, "GmCtlSkImageProc(): skill %u has no row", skill);
        return;
    }
    s->skill = skill;
    DropPicture(s);
    // The old picture is dropped and its layer cleared before the old icon entry is released.
    FrClearContentLayers(m->frame, kPictureMask);
    // Any loading overlay belonged to the old icon; Paint makes a new one if the new icon is
    // missing.
    DestroyChild(m->frame, kGmSkChildLoading);
    if (s->iconFile)
        GmCtlTextureCacheRelease(GmCtlSkImageTextureCache(), s->iconFile);
    s->iconFile = 0;
    if (skill) {
        s->iconFile = GmCtlSkImageGetServices()->skillIconFile(skill);
        if (s->iconFile)
            GmCtlTextureCacheAcquire(GmCtlSkImageTextureCache(), s->iconFile, nullptr);
    }
    // An existing duration bar is recoloured for the new skill; the colour is otherwise set only
    // when the bar is made.
    if (HFrame bar = Child(m->frame, kGmSkChildDuration)) {
        const uint32_t colour = GmCtlSkImageBarColor(skill, m->style);
        FrSend(bar, kGmSkDurationSetColour, &colour);
    }
    UpdateState(m->frame, s, m->style);
}

// A bool code: the child on or off; true when that changed anything.
bool Toggle(HFrame frame, int32_t id, uintptr_t on) {
    if (on) {
        bool created = false;
        EnsureChild(frame, id, 0, &created);
        return created;
    }
    return DestroyChild(frame, id);
}

void Paint(const FrMessage* m, CSkillImage* s, const FrPaintInfo* p) {
    // Paints that do not request the picture layer leave the model alone.
    if (!(p->layers & kPictureMask))
        return;
    BuildModel(s, m->style);
    if (s->model) {
        // Scales the unit quad to the frame; a 48 by 48 frame maps corner (1,1) to (48,48).
        const float row0[4] = {p->width, 0, 0, 0}, row1[4] = {0, p->height, 0, 0}, row2[4] = {0, 0, 1, 0};
        // Push and pop keep the caller's world transform unchanged around the model's transform.
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrTransformMultiply(kGrTransformWorld, row0, row1, row2);
        GrModelSetTransform(s->model, 0);
        GrTransformPop(kGrTransformWorld, 1);
        FrAddModels(m->frame, 1, &s->model, kPictureLayer);
    }
    // The loading overlay gets the icon file id as its creation parameter, which is nonzero here,
    // and only while the file does not exist yet.
    if (s->iconFile && !GmCtlSkImageGetServices()->fileExists(s->iconFile))
        EnsureChild(m->frame, kGmSkChildLoading, s->iconFile);
}


// What the agent holds in its main hand (slot 0) decides whether a weapon
// skill can be used; the other slots change nothing here.
void OnMainHand(const FrMessage* m, CSkillImage* s, const ItCliEquipEvent* e) {
    // Only slot 0 of the agent's own inventory counts; an unset agent or a null event does
    // nothing.
    if (s->agent && e && e->slot == 0 && e->inventory == GmCtlSkImageGetServices()->agentItems(s->agent))
        UpdateState(m->frame, s, m->style);
}

void OnEvent(const FrMessage* m, CSkillImage* s, uintptr_t w) {
    ASSERT(m->style & kGmSkImageTracking);
    switch (m->code) {
    case kAvEventCharState.code:
        // Character state is followed only for the agent that is selected or hovered.
        if (w && FrWParam(kAvEventCharState, w)->agent == GmCtlSkImageGetServices()->selectedOrHover())
            UpdateState(m->frame, s, m->style);
        return;
    case kAvEventCharEventByte.code:
    case kAvEventSelection.code: UpdateState(m->frame, s, m->style); return;
    case kItCliEventEquipped.code: OnMainHand(m, s, FrWParam(kItCliEventEquipped, w)); return;
    case kItCliEventUnequipped.code: OnMainHand(m, s, FrWParam(kItCliEventUnequipped, w)); return;
    default: return;
    }
}

}  // namespace

GmCtlTextureCache* GmCtlSkImageAcquireTextureCache() {
    // The first acquire creates the cache; later ones only count.
    if (!s_cacheUses++)
        s_cache = GmCtlTextureCacheCreate();
    return s_cache;
}

void GmCtlSkImageReleaseTextureCache() {
    ASSERT(s_cacheUses);
    // Only the last release destroys the cache.
    if (--s_cacheUses)
        return;
    GmCtlTextureCacheDestroy(s_cache);
    s_cache = nullptr;
}

GmCtlTextureCache* GmCtlSkImageTextureCache() {
    ASSERT(s_cache);
    return s_cache;
}

bool GmCtlSkImageHasTextureCache() { return s_cache != nullptr; }

// Builds a textured quad over r; v is flipped, so the top edge r.y0 takes o.y + d.y.
HGrModel GmCtlSkImageBuildQuad(const FrRect& r, HGrMaterial material, Vec2 o, Vec2 d) {
    ASSERT(material);
    QuadVertex v[4] = {
        {r.x0, r.y0, 0, o.x, o.y + d.y},
        {r.x1, r.y0, 0, o.x + d.x, o.y + d.y},
        {r.x0, r.y1, 0, o.x, o.y},
        {r.x1, r.y1, 0, o.x + d.x, o.y},
    };
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, kQuadFvf, v, 6, indices, 0);
    if (!geoset)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The local geoset handle is closed once the model is made.
    HandleClose(geoset);
    if (model)
        GrModelSetLayer(model, kRenderLayer);
    return model;
}

uintptr_t GmCtlSkImageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: ClassInit(); return 0;
    case kFrCodeLastFrame.code: ClassShutdown(); return 0;
    case kFrCodeCreate.code: {
        ASSERT(m->userData);
        // Zeroed, so a new image has no skill, no icon, no agent and is neither dimmed nor idle.
        auto* s = new (MEM_ALLOC(sizeof(CSkillImage), kMemZero)) CSkillImage;
        s->frame = m->frame;
        *m->userData = reinterpret_cast<uintptr_t>(s);
        // Runs with skill 0, so the requirement overlay is set up before any skill is assigned.
        UpdateState(m->frame, s, m->style);
        if (m->style & kGmSkImageTracking)
            for (uint32_t code : kTrackedEvents)
                FrRegisterBroadcast(m->frame, code);
        return 0;
    }
    case kFrCodeDestroy.code: {
        CSkillImage* s = Object(m);
        DropPicture(s);
        // Releases this frame's hold on its icon's cache entry, matching the acquire in SetSkill.
        if (s->iconFile)
            GmCtlTextureCacheRelease(GmCtlSkImageTextureCache(), s->iconFile);
        MemFree(s);
        *m->userData = 0;
        return 0;
    }
    case kFrCodePaint.code: Paint(m, Object(m), FrWParam(kFrCodePaint, w)); return 0;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        // When the recharge clock reports it ran out, the parent destroys it and rearranges so
        // overlays it hid can show again.
        if (n->childId == kGmSkChildRecharge && n->code == kGmSkRechargeNotifyRanOut.code) {
            FrDestroy(n->frame);
            Arrange(m->frame, Object(m));
        }
        return 0;
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        if (HFrame key = Child(m->frame, kGmSkChildKey)) {
            FrRect all = {0, 0, r->clientWidth, r->clientHeight};
            // Keeps the key label at the top right of the client area after each layout.
            FrDock(key, kFrDockTop | kFrDockRight, &all, nullptr);
        }
        return 0;
    }
    case kGmSkImageCapture.code: {
        // Made directly instead of through EnsureChild; the flash destroys its own frame when it
        // ends.
        HFrame flash = FrCreate(m->frame, kFrStyleFillParent, kGmSkChildCapture, GmCtlSkCaptureProc, 0, nullptr);
        FrSetPriority(flash, 14);
        FrMouseSetFlags(flash, 0, 0xFFFFFFFFu);
        return 0;
    }
    case kGmSkImageCloneModel.code: {
        GmSkImageModelOut* out = FrLParam(kGmSkImageCloneModel, l);
        ASSERT(out);
        CSkillImage* s = Object(m);
        // Builds the model first, so a clone is possible before the first paint; with no material
        // the result is null.
        BuildModel(s, m->style);
        *out = {s->model ? GrModelClone(s->model) : nullptr, {0, 0, 1.0f, 1.0f}};
        return 0;
    }
    case kGmSkImageSetAgent.code: {
        CSkillImage* s = Object(m);
        const AgentId agent = FrWParam(kGmSkImageSetAgent, w);
        if (s->agent != agent) {
            s->agent = agent;
            UpdateState(m->frame, s, m->style);
        }
        return 0;
    }
    case kGmSkImageAdrenaline.code: {
        const uint32_t* charge = FrWParam(kGmSkImageAdrenaline, w);
        bool changed = false;
        // A charge of 3 of 12 gives a fill of 0.25. A full charge or a null pointer removes the
        // sweep. charge[1] can't be 0 here, since an unsigned charge[0] can't be below 0.
        if (charge && charge[0] < charge[1]) {
            HFrame c = EnsureChild(m->frame, kGmSkChildAdrenaline, 0, &changed);
            const float fraction = float(charge[0]) / float(charge[1]);
            FrSend(c, kGmSkAdrenalineSetFill, &fraction);
        } else {
            changed = DestroyChild(m->frame, kGmSkChildAdrenaline);
        }
        if (changed)
            Arrange(m->frame, Object(m));
        return 0;
    }
    case kGmSkImageAdrenalineTime.code: {
        const float* seconds = FrWParam(kGmSkImageAdrenalineTime, w);
        // A null pointer fails the assert; a countdown is sent only when the sweep already exists.
        if (!seconds)
            AssertFail("Clearing the adrenaline timer on a skill image is currently not supported.", __FILE__,
                       __LINE__);
        if (HFrame c = Child(m->frame, kGmSkChildAdrenaline))
            FrSend(c, kGmSkAdrenalineSetCountdown, seconds);
        return 0;
    }
    case kGmSkImageMarkA.code: Toggle(m->frame, kGmSkChildMarkA, FrWParam(kGmSkImageMarkA, w)); return 0;
    case kGmSkImageDimmed.code: {
        CSkillImage* s = Object(m);
        // Normalized to 0 or 1 so it can index the shared defaults.
        const uint32_t dimmed = FrWParam(kGmSkImageDimmed, w) ? 1 : 0;
        if (dimmed != s->dimmed) {
            s->dimmed = dimmed;
            // A dimmed change rebuilds the material with or without the dark layer on the next
            // paint.
            DropPicture(s);
            FrClearContentLayers(m->frame, kPictureMask);
        }
        return 0;
    }
    case kGmSkImageDuration.code: {
        // The bar stays while time remains.
        const float* pair = FrWParam(kGmSkImageDuration, w);
        // The bar is kept only while the remaining time (pair[0]) is above 0.
        if (pair && pair[0] > 0) {
            bool created = false;
            HFrame bar = EnsureChild(m->frame, kGmSkChildDuration, 0, &created);
            if (created) {
                const uint32_t colour = GmCtlSkImageBarColor(Object(m)->skill, m->style);
                FrSend(bar, kGmSkDurationSetColour, &colour);
            }
            FrSend(bar, kGmSkDurationSetTime, pair);
        } else {
            DestroyChild(m->frame, kGmSkChildDuration);
        }
        return 0;
    }
    case kGmSkImageUnusable.code:
        if (Toggle(m->frame, kGmSkChildUnusable, FrWParam(kGmSkImageUnusable, w)))
            Arrange(m->frame, Object(m));
        return 0;
    case kGmSkImageCover.code: Toggle(m->frame, kGmSkChildCover, FrWParam(kGmSkImageCover, w)); return 0;
    case kGmSkImageKey.code: {
        const uint32_t key = FrWParam(kGmSkImageKey, w);
        // Codes above kGmSkKeyNone are out of range; kGmSkKeyNone itself removes the label.
        ASSERT(key <= kGmSkKeyNone);
        if (key == kGmSkKeyNone) {
            DestroyChild(m->frame, kGmSkChildKey);
        } else {
            FrSend(EnsureChild(m->frame, kGmSkChildKey), kGmSkKeySetCode, key);
        }
        return 0;
    }
    case kGmSkImageHover.code: Toggle(m->frame, kGmSkChildHover, FrWParam(kGmSkImageHover, w)); return 0;
    case kGmSkImageActive.code:
        if (Toggle(m->frame, kGmSkChildActive, FrWParam(kGmSkImageActive, w)))
            Arrange(m->frame, Object(m));
        return 0;
    case kGmSkImageMarkB.code: Toggle(m->frame, kGmSkChildMarkB, FrWParam(kGmSkImageMarkB, w)); return 0;
    case kGmSkImageRecharge.code: {
        // The clock stays while time remains.
        const float* pair = FrWParam(kGmSkImageRecharge, w);
        bool changed = false;
        if (pair && pair[0] > 0) {
            HFrame clock = EnsureChild(m->frame, kGmSkChildRecharge, 0, &changed);
            // A new clock changes which overlays show, so Arrange runs before the clock gets its
            // time.
            if (changed)
                Arrange(m->frame, Object(m));
            FrSend(clock, kGmSkRechargeSet, pair);
        } else if (DestroyChild(m->frame, kGmSkChildRecharge)) {
            Arrange(m->frame, Object(m));
        }
        return 0;
    }
    case kGmSkImageDropTarget.code:
        Toggle(m->frame, kGmSkChildDropTarget, FrWParam(kGmSkImageDropTarget, w));
        return 0;
    case kGmSkImageIdle.code: {
        CSkillImage* s = Object(m);
        const uint32_t idle = FrWParam(kGmSkImageIdle, w) ? 1 : 0;
        // Arrange runs only on a change, since it creates or destroys the idle glow.
        if (idle != s->idle) {
            s->idle = idle;
            Arrange(m->frame, s);
        }
        return 0;
    }
    case kGmSkImageSetSkill.code: SetSkill(m, Object(m), FrWParam(kGmSkImageSetSkill, w)); return 0;
    // Broadcast codes reach here only for frames that registered them on create.
    case kAvEventCharState.code:
    case kAvEventCharEventByte.code:
    case kAvEventSelection.code:
    case kItCliEventEquipped.code:
    case kItCliEventUnequipped.code: OnEvent(m, Object(m), w); return 0;
    default: return 0;
    }
}
