/*
 * Runs the small effect frames laid over a skill image: fixed pictures, animated sheets, an
 * adrenaline fill, a key label, a loading placeholder, a recharge clock, requirement icons, a
 * duration bar and a capture flash. Each effect shares one image list among its frames, opened
 * when the procedure sees kFrCodeFirstUse and closed on kFrCodeLastFrame. Per-frame state is
 * allocated by Make on kFrCodeCreate, stored in the frame's userData, reached through Object and
 * released by Free on kFrCodeDestroy. Animation is driven by time-step or draw-update broadcasts,
 * and each step clears the drawn content layer so that the next paint rebuilds it. The blink, key,
 * recharge, brightness and duration rules are free functions kept apart from the procedures.
 */
#include "GmCtlSkEffect.h"
#include "FrCodes.h"
#include "GmCtlSkImageLocal.h"
#include "GmClock.h"
#include "UiProgress.h"
#include "CtlProgress.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Mem.h"
#include "Random.h"
#include <cmath>
#include <limits>
#include <new>

namespace {

// Used as the blink state's starting value; GmCtlSkDurationBar also treats a positive infinite
// remaining time as a full bar.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// With 16 frames per sheet, a sheet shows each frame once a second.
constexpr float kSheetStep = 0.0625f;  // 16 frames a second

// The arguments of FrImageListCreateFromTexture in call order, with file turned into a name first.
struct ListRow {
    uint32_t format, stageOp, flags;
    ImgSize cell, page;
    uint32_t file, count;
};

// Each effect its own list, made by the first frame of its procedure and
// closed with the last.
HFrameImageList MakeList(const ListRow& r) {
    // FileIdToName fills this four-character buffer.
    wchar_t name[4] = {};
    FileIdToName(r.file, name);
    return FrImageListCreateFromTexture(r.format, r.stageOp, r.flags, r.cell, r.page, name, r.count);
}

void OpenList(HFrameImageList* list, const ListRow& row) {
    // The list must be closed before it is reopened, so first use and last frame have to
    // alternate.
    ASSERT(!*list);
    *list = MakeList(row);
}
// Accepts an unopened list, and resets the pointer so that a later first use can open it again.
void CloseList(HFrameImageList* list) {
    if (*list)
        HandleClose(*list);
    *list = nullptr;
}

void ClearMouse(HFrame frame) { FrMouseSetFlags(frame, 0, 0xFFFFFFFFu); }

template <class T>
T* Object(const FrMessage* m) {
    // Make must have run for this frame; a message arriving before kFrCodeCreate or after
    // kFrCodeDestroy fails this check.
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<T*>(*m->userData);
}
template <class T>
T* Make(const FrMessage* m) {
    // Memory is zeroed before construction, so members without initialisers, such as Capture's
    // parts, start as null or zero.
    auto* o = new (MEM_ALLOC(sizeof(T), kMemZero)) T;
    *m->userData = reinterpret_cast<uintptr_t>(o);
    return o;
}
template <class T>
void Free(const FrMessage* m) {
    // Destructor and free are paired with Make's placement new, and userData is reset so that
    // Object asserts afterwards.
    T* o = Object<T>(m);
    o->~T();
    MemFree(o);
    *m->userData = 0;
}

const FrPaintInfo* Paint(uintptr_t w) { return FrWParam(kFrCodePaint, w); }

// ---- simple image effects ----

struct Simple {
    ListRow row;
    uint32_t image;
    HFrameImageList list;
};

// Marks A and B read the same file and cell layout but each opens its own list, drawing image 3
// and image 1 respectively.
Simple s_markA = {{0, 7, 410, {32, 32}, {64, 64}, 0x268F6, 4}, 3, nullptr};
Simple s_cover = {{2, 7, 384, {56, 56}, {64, 64}, 0x40D55, 1}, 0, nullptr};
Simple s_hover = {{21, 14, 0x100180, {64, 64}, {64, 64}, 0x23571, 1}, 0, nullptr};
Simple s_markB = {{0, 7, 410, {32, 32}, {64, 64}, 0x268F6, 4}, 1, nullptr};
Simple s_idle = {{21, 14, 0x100180, {64, 64}, {64, 64}, 0x231A0, 1}, 0, nullptr};
Simple s_dropTarget = {{2, 7, 410, {56, 56}, {64, 64}, 0x40D5A, 1}, 0, nullptr};

// Draws the one image over the frame's own rectangle when layer bit 1 is painted; every other
// message returns 0.
uintptr_t SimpleProc(Simple* s, const FrMessage* m, uintptr_t w) {
    switch (m->code) {
    case kFrCodeFirstUse.code: OpenList(&s->list, s->row); return 0;
    case kFrCodeLastFrame.code: CloseList(&s->list); return 0;
    case kFrCodePaint.code:
        if ((Paint(w)->layers & 1) && s->list)
            FrAddImageListImage(m->frame, Paint(w)->own, s->list, s->image, 0, nullptr);
        return 0;
    default: return 0;
    }
}

// ---- unusable cover: its texture copied into an empty list ----

HFrameImageList s_unusable;
constexpr uint32_t kUnusableFile = 0x1DF3D;
// Colour set on the cover's model at each paint.
constexpr uint32_t kVeil = 0x80FFFFFFu;

// The list is created empty and given one slot; if the texture fails to load, the slot stays empty
// and the list is still kept.
void OpenUnusable() {
    ASSERT(!s_unusable);
    s_unusable = FrImageListCreate(15, 7, 410, {56, 56});
    wchar_t name[4] = {};
    FileIdToName(kUnusableFile, name);
    uint32_t slot = FrImageListAllocSlot(s_unusable);
    if (HGrTexture texture = GrTextureLoad(name, 0x10)) {
        FrImageListSetImage(s_unusable, slot, texture, {0, 0}, 0, 0);
        HandleClose(texture);
    }
}

// ---- animated sheets ----

struct Sheet {
    // Advances modulo 16 by masking, so frame 15 wraps to 0.
    uint32_t frame;  // 0..15
    float phase;
};
// A random frame and phase keep several sheets from changing frame at the same moment; the frame
// then listens for time steps.
void SheetStart(HFrame frame, Sheet* s) {
    s->frame = RandomU32() & 15;
    s->phase = RandomFloatRange(0, kSheetStep);
    FrRegisterBroadcast(frame, kFrCodeTimeStep);
}
// The phase resets to 0 rather than carrying the excess, so at most one frame is advanced per
// step: a phase of 0.05 plus a step of 0.02 reaches 0.07, advances one frame and restarts at 0.
void SheetStep(HFrame frame, Sheet* s, float seconds) {
    s->phase += seconds;
    if (s->phase >= kSheetStep) {
        s->frame = (s->frame + 1) & 15;
        s->phase = 0;
        FrClearContentLayers(frame, 1);
    }
}
float StepSeconds(uintptr_t w) { return FrWParam(kFrEvtTimeStep, w)->smoothed; }

// fill is the drawn share of the height, from 0 to 1.
struct Adrenaline {
    float fill = 1.0f;
    Sheet sheet{};
    GmSkAdrenalineBlink blink{kInfinity, 0, 0};
};
const ListRow kAdrenalineRow = {15, 13, 394, {64, 64}, {256, 256}, 0x2319C, 16};
HFrameImageList s_adrenaline;

const ListRow kActiveRow = {21, 14, 0x100180, {64, 64}, {256, 256}, 0x2319E, 16};
HFrameImageList s_active;

// ---- key label ----

const ListRow kKeyRow = {17, 7, 10, {24, 24}, {128, 128}, 0x22EB8, 22};
HFrameImageList s_keys;
// Measure caps both sides at 24, giving less only when less space is available.
constexpr float kKeySide = 24;

struct Key {
    uint32_t code = kGmSkKeyNone;
};

// ---- loading placeholder ----

const ListRow kLoadingRow = {19, 7, 410, {56, 56}, {64, 64}, 0x3EC94, 1};
HFrameImageList s_loading;
// The placeholder checks for its file once a second and fades for 1.5 s after it appears.
constexpr float kLoadingPoll = 1.0f, kLoadingFade = 1.5f;

struct Loading {
    uint32_t file;
};

// ---- recharge clock ----

struct Recharge {
    GmClock clock;
    HGrModel model;
};

// ---- requirement overlay ----

const ListRow kKindsRow = {0, 7, 410, {32, 32}, {128, 64}, 0x2827C, 6};
const ListRow kTargetsRow = {0, 7, 410, {32, 32}, {128, 64}, 0x2827D, 6};
const ListRow kWeaponsRow = {19, 7, 410, {21, 64}, {128, 128}, 0x269D0, 9};
const ListRow kUnmetRow = {0, 7, 410, {56, 56}, {64, 64}, 0x269D2, 1};
HFrameImageList s_kinds, s_targets, s_weapons, s_unmet;

struct Requirement {
    // Starts with no kind, target or weapon icon to draw.
    SkillImageState state{kGmSkKindNone, kGmSkTargetNone, kGmSkWeaponNone, 1};
};

// These tables turn a state value into an image index in the list: kind 0 draws image 3, weapon 8
// draws image 1.
constexpr uint8_t kKindImage[6] = {3, 0, 1, 2, 4, 5};
constexpr uint8_t kWeaponImage[9] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
constexpr uint8_t kTargetImage[5] = {3, 0, 1, 2, 4};

// The unmet cover is drawn on layer bit 1 and the small icons on bit 0x20. On a 56 by 56 image the
// kind icon is the 32 by 32 bottom-right square and a weapon takes the left 21 by 64, which match
// the lists' cell sizes.
void RequirementPaint(HFrame frame, const Requirement* r, const FrPaintInfo* p) {
    const FrRect& own = p->own;
    if ((p->layers & 1) && r->state.unmet && s_unmet)
        FrAddImageListImage(frame, own, s_unmet, 0, 0, nullptr);
    if (!(p->layers & 0x20))
        return;
    // Frame coordinates grow upwards: the bottom edge is y0.
    const float w = own.x1 - own.x0, h = own.y1 - own.y0, right = own.x1, bottom = own.y0;
    const SkillImageState& s = r->state;
    if (s.kind != kGmSkKindNone) {
        ASSERT(s.kind < 6);
        if (s_kinds)
            FrAddImageListImage(frame, {right - 4.0f / 7 * w, bottom, right, bottom + 4.0f / 7 * h}, s_kinds,
                                kKindImage[s.kind], 5, nullptr);
    }
    // A weapon takes the target's corner, so the target icon is drawn only when there is no
    // weapon.
    if (s.weapon != kGmSkWeaponNone) {
        ASSERT(s.weapon < 9);
        if (s_weapons)
            FrAddImageListImage(frame, {own.x0, bottom, own.x0 + 0.375f * w, bottom + 8.0f / 7 * h}, s_weapons,
                                kWeaponImage[s.weapon], 5, nullptr);
    } else if (s.target != kGmSkTargetNone) {
        ASSERT(s.target < 5);
        if (s_targets)
            FrAddImageListImage(frame, {own.x0, bottom, own.x0 + 4.0f / 7 * w, bottom + 4.0f / 7 * h}, s_targets,
                                kTargetImage[s.target], 5, nullptr);
    }
}

// ---- duration bar ----

constexpr uint32_t kDurationMaximum = 10000;
// The bar is 85 % of the client width, centred, and raised by 4 % of the height.
constexpr float kDurationWidth = 0.85f, kDurationRise = 0.04f;

// ---- capture flash ----

constexpr uint32_t kCaptureFile = 0x14C14;
// Total length of the flash; the frame destroys itself once this time has passed.
constexpr float kCaptureSeconds = 3.0f;
constexpr float kPi = 3.14159265f;

// Two ring quads and one centre quad, all cut from the same material; t is the seconds elapsed.
struct Capture {
    HGrModel parts[3];
    float t;
};

HGrModel CaptureQuad(HGrMaterial material, FrRect uv) {
    // Builds a quad spanning -1 to 1, so scaling by half the frame's mean side fills the frame,
    // sampling the given UV rectangle.
    return GmCtlSkImageBuildQuad({-1, -1, 1, 1}, material, {uv.x0, uv.y0}, {uv.x1 - uv.x0, uv.y1 - uv.y0});
}

// If the texture or material fails, the parts stay null from Make and every later step and paint
// skips them.
void CaptureCreate(const FrMessage* m) {
    Capture* c = Make<Capture>(m);
    wchar_t name[4] = {};
    FileIdToName(kCaptureFile, name);
    HGrTexture texture = GrTextureLoad(name, 0);
    HGrMaterial material = nullptr;
    if (texture) {
        const uint32_t op = 4, flags = 410;
        material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 992, 0);
        HandleClose(texture);
    }
    if (material) {
        const FrRect ring = {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f};
        // Both rings sample the same UV rectangle and differ only in the scale and rotation
        // CaptureStep gives them.
        c->parts[0] = CaptureQuad(material, ring);
        c->parts[1] = CaptureQuad(material, ring);
        c->parts[2] = CaptureQuad(material, {0.390625f, 0.375f, 1.015625f, 1.0f});
        HandleClose(material);
    }
    ClearMouse(m->frame);
    FrRegisterBroadcast(m->frame, kFrCodeDrawUpdate);
}

void CaptureStep(const FrMessage* m, float seconds) {
    Capture* c = Object<Capture>(m);
    c->t += seconds;
    // k is the progress from 0 to 1; at t = 1.5 s it is 0.5, giving scales 0.875, 0.875 and 1.125
    // and angles of pi/2, -0.94 and pi/4.
    const float k = std::fmin(c->t / kCaptureSeconds, 1.0f);
    const float e = GmCtlSkCaptureBrightness(c->t);
    const uint32_t level = uint32_t(std::floor(255 * e));
    // The brightness level is written into all four bytes, so the whole colour fades together; e =
    // 1 gives 0xFFFFFFFF.
    const uint32_t colour = level << 24 | level << 16 | level << 8 | level;
    Vec2 frameSize = {};
    FrGetPlacementInfo(m->frame, nullptr, &frameSize, nullptr, nullptr);
    const float w = frameSize.x, h = frameSize.y, size = (w + h) / 2;
    const float scales[3] = {1 - k / 4, 1 - k / 4, (2 - k) * 0.75f};
    const float angles[3] = {k * kPi, -k * 1.8849556f, k * kPi / 2};
    for (int i = 0; i < 3; ++i) {
        if (!c->parts[i])
            continue;
        GrModelSetColor(c->parts[i], colour);
        // The world transform is pushed and popped around each part so the caller's transform is
        // left unchanged.
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, {w / 2, h / 2, 0});
        GrTransformRotate(kGrTransformWorld, {0, 0, -1}, angles[i]);
        GrTransformScale(kGrTransformWorld, 0.8f * size * scales[i]);
        GrModelSetTransform(c->parts[i], 0);
        GrTransformPop(kGrTransformWorld, 1);
    }
    // Clears layer 0x10 so that the paint handler adds the models again with their new transforms.
    FrClearContentLayers(m->frame, 0x10);
    if (c->t > kCaptureSeconds)
        FrDestroy(m->frame);
}

}  // namespace

// ---- rules ----

void GmCtlSkAdrenalineSetCountdown(GmSkAdrenalineBlink* b, float seconds) {
    // Negative counts become 0; the first toggle falls at 4 s remaining, or at once for a
    // countdown of 4 s or less.
    b->countdown = seconds > 0 ? seconds : 0;
    b->nextToggle = std::fmin(b->countdown, 4.0f);
    b->blink = 0;
}

// Returns true when the drawing must change. An infinite countdown stays infinite and never
// reaches its toggle, and once the countdown has run out the function returns false.
bool GmCtlSkAdrenalineStep(GmSkAdrenalineBlink* b, float seconds) {
    if (!(b->countdown > 0))
        return false;
    b->countdown -= seconds;
    if (b->countdown > 0) {
        if (b->countdown > b->nextToggle)
            return false;
        b->blink ^= 1;
        // The gap between toggles is an eighth of the time left, held between 1/16 and 1/3 s: from
        // 3.9 s the next toggle comes at 3.567 s, and from 0.4 s after 0.0625 s.
        float step = std::fmin(std::fmax(b->countdown * 0.125f, 0.0625f), 0.33333334f);
        b->nextToggle = std::fmax(0.0f, b->countdown - step);
        return true;
    }
    // When the countdown runs out the blink stays at 1, which hides the fill.
    b->blink = 1;
    return true;
}

void GmCtlSkAdrenalineQuads(const FrRect& r, float fill, uint32_t blink, Vec2 origin, Vec2 size, GmSkQuad out[2]) {
    // h is the filled height: a 56-high rectangle at fill 0.5 gives 28. A blink makes h zero, so
    // the lower quad is empty and the paint skips it.
    const float h = blink ? 0 : (r.y1 - r.y0) * fill;
    out[0] = {{r.x0, r.y0 + h, r.x1, r.y1}, origin, {size.x, 0}};
    out[1] = {{r.x0, r.y0, r.x1, r.y0 + h}, origin, {size.x, size.y * fill}};
}

// The same mapping as the item image's key cells: 49 to 57 and 96 to 104 give 0 to 8, 48 and 95
// give 9, and 32 to 43 give 10 to 21.
int32_t GmCtlSkKeyImage(uint32_t code) {
    if (code >= 49 && code <= 57)
        return int32_t(code - 49);
    if (code >= 96 && code <= 104)
        return int32_t(code - 96);
    if (code == 48 || code == 95)
        return 9;
    if (code >= 32 && code <= 43)
        return int32_t(code - 32 + 10);
    return -1;
}

// 4 s remaining of 10 gives 6 elapsed; a remaining time at or above the total gives 0.
float GmCtlSkRechargeElapsed(float remaining, float total) { return total > remaining ? total - remaining : 0; }

// Rises over the first tenth of the flash, holds at 1, and falls over the last tenth: t = 2.85 s
// gives c = 0.95 and a brightness of 0.5.
float GmCtlSkCaptureBrightness(float t) {
    const float c = std::fmin(t / kCaptureSeconds, 1.0f);
    float e = c <= 0.1f ? 10 * c : c <= 0.9f ? 1.0f : 1 - 10 * (c - 0.9f);
    return std::fmin(std::fmax(e, 0.0f), 1.0f);
}

// Value and rate are in bar units: 5 s left of 20 with a maximum of 10000 gives 2500, falling by
// 500 a second; a total of 0 gives an empty, still bar.
GmSkDurationBar GmCtlSkDurationBar(float remaining, float total, uint32_t maximum) {
    if (std::isinf(remaining) && remaining > 0)
        return {maximum, 0};
    if (total == 0)
        return {0, 0};
    return {uint32_t(std::floor(remaining / total * float(maximum))), -float(maximum) / total};
}

// ---- procedures ----

#define GM_SIMPLE_PROC(Name, state)                                                     \
    uintptr_t Name(const FrMessage* m, uintptr_t w, uintptr_t) { return SimpleProc(&state, m, w); }
// Each instance binds one of the static Simple records, so all frames of one procedure share its
// list.
GM_SIMPLE_PROC(GmCtlSkEffectMarkAProc, s_markA)
GM_SIMPLE_PROC(GmCtlSkEffectCoverProc, s_cover)
GM_SIMPLE_PROC(GmCtlSkEffectHoverProc, s_hover)
GM_SIMPLE_PROC(GmCtlSkEffectMarkBProc, s_markB)
GM_SIMPLE_PROC(GmCtlSkEffectIdleProc, s_idle)
GM_SIMPLE_PROC(GmCtlSkEffectDropTargetProc, s_dropTarget)
#undef GM_SIMPLE_PROC

uintptr_t GmCtlSkEffectUnusableProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeFirstUse.code: OpenUnusable(); return 0;
    case kFrCodeLastFrame.code: CloseList(&s_unusable); return 0;
    case kFrCodePaint.code:
        if ((Paint(w)->layers & 1) && s_unusable) {
            HGrModel veil = nullptr;
            FrAddImageListImage(m->frame, Paint(w)->own, s_unusable, 0, 0, &veil);
            if (veil) {
                GrModelSetColor(veil, kVeil);
                HandleClose(veil);
            }
        }
        return 0;
    default: return 0;
    }
}

// Time steps drive both the sheet and the blink, and each change clears layer 1 so the paint
// redraws.
uintptr_t GmCtlSkEffectAdrenalineProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeFirstUse.code: OpenList(&s_adrenaline, kAdrenalineRow); return 0;
    case kFrCodeLastFrame.code: CloseList(&s_adrenaline); return 0;
    case kFrCodeCreate.code: SheetStart(m->frame, &Make<Adrenaline>(m)->sheet); return 0;
    case kFrCodeDestroy.code: Free<Adrenaline>(m); return 0;
    case kFrCodeTimeStep: {
        Adrenaline* a = Object<Adrenaline>(m);
        const float seconds = StepSeconds(w);
        SheetStep(m->frame, &a->sheet, seconds);
        if (GmCtlSkAdrenalineStep(&a->blink, seconds))
            FrClearContentLayers(m->frame, 1);
        return 0;
    }
    case kGmSkAdrenalineSetFill.code: {
        const float* given = FrWParam(kGmSkAdrenalineSetFill, w);
        ASSERT(given);
        Adrenaline* a = Object<Adrenaline>(m);
        // The fill is clamped to 0 to 1, and the paint is redone only when the clamped value
        // differs.
        const float fill = std::fmin(std::fmax(*given, 0.0f), 1.0f);
        if (fill != a->fill) {
            a->fill = fill;
            FrClearContentLayers(m->frame, 1);
        }
        return 0;
    }
    case kGmSkAdrenalineSetCountdown.code: {
        const float* seconds = FrWParam(kGmSkAdrenalineSetCountdown, w);
        ASSERT(seconds);
        GmCtlSkAdrenalineSetCountdown(&Object<Adrenaline>(m)->blink, *seconds);
        FrClearContentLayers(m->frame, 1);
        return 0;
    }
    case kFrCodePaint.code: {
        const FrPaintInfo* p = Paint(w);
        if (!(p->layers & 1) || !s_adrenaline)
            return 0;
        const Adrenaline* a = Object<Adrenaline>(m);
        Vec2 size = {}, origin = {};
        HGrMaterial material = FrImageListGetImage(s_adrenaline, a->sheet.frame, &size, &origin);
        if (!material)
            return 0;
        GmSkQuad quads[2];
        GmCtlSkAdrenalineQuads(p->own, a->fill, a->blink.blink, origin, size, quads);
        // Quads with no height are skipped, which drops the lower part during a blink or at fill
        // 0.
        for (const GmSkQuad& q : quads)
            if (q.rect.y1 > q.rect.y0)
                FrAddModel(m->frame, q.rect, material, q.size, q.origin, 0, nullptr);
        HandleClose(material);
        return 0;
    }
    default: return 0;
    }
}

uintptr_t GmCtlSkEffectActiveProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeFirstUse.code: OpenList(&s_active, kActiveRow); return 0;
    case kFrCodeLastFrame.code: CloseList(&s_active); return 0;
    case kFrCodeCreate.code: SheetStart(m->frame, Make<Sheet>(m)); return 0;
    case kFrCodeDestroy.code: Free<Sheet>(m); return 0;
    case kFrCodeTimeStep: SheetStep(m->frame, Object<Sheet>(m), StepSeconds(w)); return 0;
    case kFrCodePaint.code:
        if ((Paint(w)->layers & 1) && s_active)
            FrAddImageListImage(m->frame, Paint(w)->own, s_active, Object<Sheet>(m)->frame, 0, nullptr);
        return 0;
    default: return 0;
    }
}

uintptr_t GmCtlSkEffectKeyProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeFirstUse.code: OpenList(&s_keys, kKeyRow); return 0;
    case kFrCodeLastFrame.code: CloseList(&s_keys); return 0;
    // Create sets kGmSkKeyNone explicitly, although Make already zeroes the memory.
    case kFrCodeCreate.code: Make<Key>(m)->code = kGmSkKeyNone; return 0;
    case kFrCodeDestroy.code: Free<Key>(m); return 0;
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {std::fmin(r->availableWidth, kKeySide), std::fmin(r->availableHeight, kKeySide)};
        return 0;
    }
    case kGmSkKeySetCode.code: {
        const uint32_t code = FrWParam(kGmSkKeySetCode, w);
        ASSERT(code <= kGmSkKeyNone);
        Key* k = Object<Key>(m);
        if (k->code != code) {
            k->code = code;
            FrClearContentLayers(m->frame, 1);
        }
        return 0;
    }
    case kFrCodePaint.code: {
        const int32_t image = GmCtlSkKeyImage(Object<Key>(m)->code);
        if ((Paint(w)->layers & 1) && s_keys && image >= 0)
            FrAddImageListImage(m->frame, Paint(w)->own, s_keys, uint32_t(image), 0, nullptr);
        return 0;
    }
    default: return 0;
    }
}

uintptr_t GmCtlSkEffectLoadingProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeFirstUse.code: OpenList(&s_loading, kLoadingRow); return 0;
    case kFrCodeLastFrame.code: CloseList(&s_loading); return 0;
    case kFrCodeCreate.code: {
        // The file id arrives as the creation parameter and must be non-zero.
        const uint32_t file = uint32_t(*FrWParam(kFrCodeCreate, w));
        ASSERT(file);
        Make<Loading>(m)->file = file;
        FrTimerSet(m->frame, 0, kLoadingPoll);
        return 0;
    }
    case kFrCodeDestroy.code: Free<Loading>(m); return 0;
    case kFrCodeTimer.code:
        if (FrWParam(kFrCodeTimer, w)->id != 0)
            return 0;
        // The file is polled through the skill image services; once it exists the placeholder
        // fades and destroys itself without notifying anyone.
        if (GmCtlSkImageGetServices()->fileExists(Object<Loading>(m)->file))
            FrFade(m->frame, 1.0f, 0.0f, kLoadingFade, kFrFadeDestroy);
        else
            FrTimerSet(m->frame, 0, kLoadingPoll);
        return 0;
    case kFrCodePaint.code:
        if ((Paint(w)->layers & 1) && s_loading)
            FrAddImageListImage(m->frame, Paint(w)->own, s_loading, 0, 0, nullptr);
        return 0;
    default: return 0;
    }
}

uintptr_t GmCtlSkEffectRechargeProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        Recharge* r = Make<Recharge>(m);
        // The clock model is made once on creation; a failed model leaves the paint handler
        // drawing nothing.
        GmClockInit(&r->clock, 0);
        r->model = GmClockCreateModel(&r->clock, {0, 0, 1.0f, 1.0f});
        return 0;
    }
    case kFrCodeDestroy.code: {
        Recharge* r = Object<Recharge>(m);
        if (r->model)
            HandleClose(r->model);
        GmClockRelease(&r->clock);
        Free<Recharge>(m);
        return 0;
    }
    case kGmSkRechargeSet.code: {
        const float* pair = FrWParam(kGmSkRechargeSet, w);
        ASSERT(pair);
        const float elapsed = GmCtlSkRechargeElapsed(pair[0], pair[1]);
        // The total is raised to at least the elapsed time, and the frame starts listening for
        // time steps.
        GmClockSet(&Object<Recharge>(m)->clock, elapsed, std::fmax(pair[1], elapsed));
        FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        return 0;
    }
    case kFrCodeTimeStep:
        FrClearContentLayers(m->frame, 1);
        // The frame stops listening and notifies the owner once the clock stops advancing, and the
        // layer is cleared on every step, including the last.
        if (!GmClockAdvance(&Object<Recharge>(m)->clock, StepSeconds(w))) {
            FrUnregisterBroadcast(m->frame, kFrCodeTimeStep);
            FrNotify(m->frame, kGmSkRechargeNotifyRanOut);
        }
        return 0;
    case kFrCodePaint.code: {
        const FrPaintInfo* p = Paint(w);
        const Recharge* r = Object<Recharge>(m);
        if (!(p->layers & 1) || !r->model)
            return 0;
        // These rows scale the model's unit square to the frame's width and height.
        const float row0[4] = {p->width, 0, 0, 0}, row1[4] = {0, p->height, 0, 0}, row2[4] = {0, 0, 1, 0};
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrTransformMultiply(kGrTransformWorld, row0, row1, row2);
        GrModelSetTransform(r->model, 0);
        GrTransformPop(kGrTransformWorld, 1);
        FrAddModels(m->frame, 1, &r->model, 0);
        return 0;
    }
    default: return 0;
    }
}

uintptr_t GmCtlSkEffectRequirementProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code:
        OpenList(&s_kinds, kKindsRow);
        OpenList(&s_targets, kTargetsRow);
        OpenList(&s_weapons, kWeaponsRow);
        OpenList(&s_unmet, kUnmetRow);
        return 0;
    case kFrCodeLastFrame.code:
        for (HFrameImageList* list : {&s_kinds, &s_targets, &s_weapons, &s_unmet})
            CloseList(list);
        return 0;
    case kFrCodeCreate.code: Make<Requirement>(m); return 0;
    case kFrCodeDestroy.code: Free<Requirement>(m); return 0;
    case kGmSkRequirementGetUnmet.code: {
        uint32_t* out = FrLParam(kGmSkRequirementGetUnmet, l);
        ASSERT(out);
        *out = Object<Requirement>(m)->state.unmet;
        return 0;
    }
    case kGmSkRequirementSetState.code: {
        const SkillImageState* given = FrWParam(kGmSkRequirementSetState, w);
        uint32_t* out = FrLParam(kGmSkRequirementSetState, l);
        ASSERT(given && out);
        const SkillImageState& s = *given;
        ASSERT(s.weapon <= kGmSkWeaponNone);
        Requirement* r = Object<Requirement>(m);
        // All four fields are compared; only a change replaces the state and clears the content,
        // and *out reports 1 or 0.
        const bool changed = s.kind != r->state.kind || s.target != r->state.target ||
                             s.weapon != r->state.weapon || s.unmet != r->state.unmet;
        if (changed) {
            r->state = s;
            FrClearContent(m->frame);
        }
        *out = changed ? 1 : 0;
        return 0;
    }
    case kFrCodePaint.code: RequirementPaint(m->frame, Object<Requirement>(m), Paint(w)); return 0;
    default: return 0;
    }
}

uintptr_t GmCtlSkEffectDurationProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    // The bar is looked up as child 0 for each message, except on creation, where it is made.
    HFrame bar = m->frame ? FrGetChild(m->frame, 0) : 0;
    switch (m->code) {
    case kFrCodeCreate.code:
        bar = FrCreate(m->frame, kFrStyleLayoutParent, 0, UiProgressTintProc, 0, nullptr);
        FrSend(bar, kCtlProgressSetMaximum, kDurationMaximum);
        FrSend(bar, kCtlProgressSetValue, 0);
        return 0;
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        Vec2 size = {};
        FrMeasure(&size, bar, {r->clientWidth, r->clientHeight});
        const float width = kDurationWidth * r->clientWidth, scale = FrGetUiScale();
        // The rise is snapped to whole UI-scale steps: a height of 56 at scale 1 gives 2.
        const float y = std::floor(r->clientHeight * kDurationRise / scale) * scale;
        FrSetRect(bar, {(r->clientWidth - width) / 2, y}, {width, size.y});
        return 0;
    }
    case kGmSkDurationSetColour.code: {
        const uint32_t* colour = FrWParam(kGmSkDurationSetColour, w);
        ASSERT(colour);
        FrSend(bar, kUiProgressTintFill, *colour);
        return 0;
    }
    case kGmSkDurationSetTime.code: {
        const float* pair = FrWParam(kGmSkDurationSetTime, w);
        ASSERT(pair);
        uint32_t maximum = 0;
        // The bar's own maximum is read back so that value and rate are scaled to it.
        FrSend(bar, kCtlProgressGetMaximum, {}, &maximum);
        const GmSkDurationBar b = GmCtlSkDurationBar(pair[0], pair[1], maximum);
        FrSend(bar, kCtlProgressSetValue, b.value);
        FrSend(bar, kCtlProgressSetRate, &b.rate);
        return 0;
    }
    default: return 0;
    }
}

uintptr_t GmCtlSkCaptureProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeCreate.code: CaptureCreate(m); return 0;
    case kFrCodeDestroy.code: {
        Capture* c = Object<Capture>(m);
        for (HGrModel part : c->parts)
            if (part)
                HandleClose(part);
        Free<Capture>(m);
        return 0;
    }
    // Each draw update advances the flash by the given seconds and may destroy the frame.
    case kFrCodeDrawUpdate: CaptureStep(m, *FrWParam(kFrEvtDrawUpdate, w)); return 0;
    case kFrCodePaint.code: {
        const Capture* c = Object<Capture>(m);
        // The parts are drawn only on layer bit 0x10, the layer CaptureStep clears.
        if (!(Paint(w)->layers & 0x10))
            return 0;
        for (HGrModel part : c->parts)
            if (part)
                FrAddModels(m->frame, 1, &part, 4);
        return 0;
    }
    default: return 0;
    }
}
