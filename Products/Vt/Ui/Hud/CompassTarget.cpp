/*
 * Draws the compass's moving layer: a dot for each agent in range, a ring on the highlighted
 * agent, the player's arrow when the orientation is fixed, and the active quest's marker with its
 * flourish. CCompassTarget builds its models once in the constructor. Update is called with the
 * centre, rotation and heading; it rebuilds the dot geometry, moves the ring, arrow and quest
 * marker, and records where each was drawn. Quest events pass through OnQuestEvent to ShowQuest
 * and HideQuest. These keep questPosition, where kCompassInf on both axes means none, and can
 * start the flourish as the child frame that CompassQuestEffectProc runs.
 */
#include "CompassLocal.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "GrBuild.h"
#include "GrDyn.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "ChCli.h"

namespace {

constexpr uint32_t kMaterialFlags = 992;
constexpr GrFvf kDotFormat = 265;  // x, y, z, colour, u, v
struct DotVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(DotVertex) == 24);

struct DotClass {
    uint32_t mask;
    bool dimmed;
    float column;  // 0.5: the second image
};
// Update queries each mask in this order. Dimmed classes draw at half brightness with their alpha
// kept, and column 0.5 takes the texture's second image.
const DotClass kClasses[] = {
    {0xFC0008, true, 0}, {0x140900, true, 0}, {0x40001, true, 0}, {0x1F8D0, false, 0.5f},
    {0x1F808, false, 0},  {0x5F900, false, 0}, {0x801, false, 0},
};

constexpr uint32_t kDots = 0xC521, kRing = 0xC522, kArrowObserver = 0x26B17, kArrow = 0x5D3B;
constexpr uint32_t kQuestMarker = 0x1B4D5, kQuestSound = 0x1DF4E, kQuestEffect = 0x1B4D7;
constexpr float kDotSize = 0.0234375f;
// The quest marker outside the disc is pulled onto the rim, at the same radius that markers clamp
// to.
constexpr float kRimArrowRange = kCompassDisc;
constexpr float kFadeRadius = 0.1015625f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kEffectChild = 0;
constexpr float kEffectSize = 65.0f;

HGrTexture Texture(uint32_t fileId, uint32_t flags) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return GrTextureLoad(name, flags);
}

// Takes ownership of the texture handle and closes it once the material holds it, so callers pass
// a freshly loaded texture. transformed makes the material read texture transform 0.
HGrMaterial Material(HGrTexture texture, uint32_t op, uint32_t stageFlags, uint32_t sortOrder, bool transformed) {
    const int32_t transform = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, transformed ? &transform : nullptr,
                                            kMaterialFlags, sortOrder);
    HandleClose(texture);
    ASSERT(material);
    return material;
}

HGrModel Tagged(HGrModel model) {
    ASSERT(model);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    return model;
}

// A unit quad centred on the origin. It takes ownership of the material handle in the same way.
HGrModel Quad(HGrMaterial material) {
    HGrModel model = Tagged(CompassBuildQuad(-0.5f, -0.5f, 0.5f, 0.5f, 1, material));
    HandleClose(material);
    return model;
}

void TextureTranslateScale(float du, float su, float sv) {
    GrTransformIdentity(kGrTransformTexture);
    GrTransformTranslate(kGrTransformTexture, {du, 0, 0});
    GrTransformScale3(kGrTransformTexture, {su, sv, 1});
}

// Halves each colour channel and keeps the alpha. For example, 0xFFFF0000 becomes 0xFF7F0000.
uint32_t Dim(uint32_t colour) { return (colour & 0xFF000000u) | ((colour >> 1) & 0x007F7F7Fu); }

}  // namespace

// ---- The quest effect ----------------------------------------------------------

namespace {

// value is the size factor that is smoothed toward target, with velocity carried from frame to
// frame. It starts just above zero.
struct CCompassQuestEffect {
    float baseSize;
    HFrame frame;
    HGrModel model;
    float smoothing = 0.5f;
    float value = 0.0001f;
    float target = 0;
    float velocity = 0;
    float elapsed = 0;
};

struct EffectVertex {
    float x, y, z;
    uint32_t part;
    float u, v;
};
static_assert(sizeof(EffectVertex) == 24);

// Two overlapping quads from -1 to 1. Each vertex's part selects one of two transforms, so
// EffectAnimate can scale and turn the halves separately.
HGrModel EffectModel() {
    EffectVertex v[8];
    for (uint32_t part = 0; part < 2; ++part)
        for (uint32_t i = 0; i < 4; ++i) {
            float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? -1.0f : 1.0f;
            v[part * 4 + i] = {x, y, 0, part, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f};
        }
    uint16_t indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    // Each vertex names its part's group, and each group its palette entry.
    const uint32_t palette[2] = {0, 1};
    HHandle geoset = GrGeosetCreateEx(8, 259, v, 12, indices, 2, nullptr, 2, palette, 0);
    ASSERT(geoset);
    HGrMaterial material = Material(Texture(kQuestEffect, 0), 4, 410, 0, false);
    HGrModel model = Tagged(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
    HandleClose(geoset);
    HandleClose(material);
    return model;
}

void EffectAnimate(CCompassQuestEffect* e, float dt) {
    e->elapsed += dt;
    float t;
    // The flourish grows toward full size for the first half second and then shrinks back. t
    // drives the fade and the turn, and is held at 1 from the first second on.
    if (e->elapsed >= 1)
        e->target = 0.0001f, t = 1;
    else if (e->elapsed >= 0.5f)
        e->target = 0.0001f, t = e->elapsed;
    else
        e->target = 1, t = e->elapsed;
    // A critically damped spring step, with k a series approximation of exp(-x). For example,
    // smoothing 0.5 gives w0 = 4, and a dt of 0.016 gives x = 0.064 and k ≈ 0.938.
    float w0 = 2.0f / e->smoothing, x = w0 * dt;
    float k = 1.0f / (1.0f + x + x * x * 0.5f + x * x * x / 6.0f);
    float change = e->value - e->target;
    float temp = (w0 * change + e->velocity) * dt;
    e->value = (temp + change) * k + e->target;
    e->velocity = (e->velocity - w0 * temp) * k;
    // Fades in over the first tenth of t and out over the last tenth. For example, t 0.05 gives a
    // fade of 0.5 and alpha floor(0.5 × 0.85 × 255) = 108.
    float fade = t <= 0.1f ? 10 * t : t > 0.9f ? 1 - 10 * (t - 0.9f) : 1;
    fade = std::clamp(fade, 0.0f, 1.0f);
    GrModelSetColor(e->model, uint32_t(MathFloorU(fade * 0.85f * 255)) << 24 | 0xFF8019u);
    Vec2 size{};
    FrGetPlacementInfo(e->frame, nullptr, &size, nullptr, nullptr);
    // The outer part is 1.65 times larger. Part 0 turns by t × -2.83 rad and part 1 by t × 4.71
    // rad, so the two halves turn in opposite directions.
    const float scales[2] = {e->baseSize * e->value, e->baseSize * e->value * 1.65f};
    const float angles[2] = {t * -2.8274336f, t * 4.712389f};
    for (uint32_t part = 0; part < 2; ++part) {
        GrTransformIdentity(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, {size.x * 0.5f, size.y * 0.5f, 0});
        CompassScaleFlat(scales[part]);
        GrTransformRotate(kGrTransformWorld, {0, 0, -1}, angles[part]);
        GrModelSetTransform(e->model, part);
    }
    // The frame destroys itself, and the destroy message then frees the state.
    if (e->elapsed > 1)
        FrDestroy(e->frame);
}

}  // namespace

// Also the score windows' effect: a frame that plays the marker's flourish
// for about a second and then destroys itself.
uintptr_t CompassQuestEffectProc(const FrMessage* message, uintptr_t wparam, uintptr_t) {
    // A message without a user-data slot is ignored.
    if (!message->userData)
        return 0;
    auto* e = reinterpret_cast<CCompassQuestEffect*>(*message->userData);
    switch (message->code) {
    case kFrCodeCreate.code: {
        ASSERT(!e);
        e = new CCompassQuestEffect;
        const float* parameter = FrCreateData<const float*>(wparam);
        // The create data is optional: when none is given, the base size falls back to
        // kEffectSize.
        e->baseSize = parameter ? parameter[0] : kEffectSize;
        e->frame = message->frame;
        e->model = EffectModel();
        *message->userData = reinterpret_cast<uintptr_t>(e);
        // The draw-update broadcast drives EffectAnimate every frame with its dt.
        FrRegisterBroadcast(message->frame, kFrEvtDrawUpdate);
        FrMouseSetFlags(message->frame, 0, 0xFFFFFFFFu);
        return 0;
    }
    case kFrCodePaint.code:
        if (e)
            CompassAddModel(message->frame, FrWParam(kFrCodePaint, wparam)->layers, e->model, 4);
        return 0;
    case kFrEvtDrawUpdate.code:
        if (e)
            EffectAnimate(e, *FrWParam(kFrEvtDrawUpdate, wparam));
        return 0;
    case kFrCodeDestroy.code:
        if (e) {
            HandleClose(e->model);
            delete e;
            *message->userData = 0;
        }
        return 0;
    default:
        return 0;
    }
}

// ---- The target layer ------------------------------------------------------------

CCompassTarget::CCompassTarget(HFrame f, const FrRect& r) : frame(f), rect(r) {
    const CompassServices* s = CompassGetServices();
    float side = std::min(r.x1 - r.x0, r.y1 - r.y0);
    HGrMaterial dotMaterial = Material(Texture(kDots, 32), 7, 482, 10, false);
    dotGeometry = GrDynasetCreate(kDotFormat, 0);
    ASSERT(dotGeometry);
    dotModel = Tagged(GrModelCreate(1, &dotGeometry, &dotMaterial, nullptr, nullptr));
    HandleClose(dotMaterial);
    GrTransformIdentity(kGrTransformWorld);
    // The dots are written in frame coordinates, so the model keeps an identity world transform.
    GrModelSetTransform(dotModel, 0);

    // The ring starts at dot size, in yellow, showing a quarter of its texture. It stays hidden
    // until Update finds the highlighted dot.
    ring = Quad(Material(Texture(kRing, 32), 4, 2458, 11, true));
    GrTransformIdentity(kGrTransformWorld);
    CompassScaleFlat(side * kDotSize);
    GrModelSetTransform(ring, 0);
    GrModelSetColor(ring, 0xFFFFFF00u);
    TextureTranslateScale(0, 0.5f, 0.5f);
    GrModelSetTextureTransform(ring, 0);
    GrModelSetPartsFlag(ring, 0);

    HGrMaterial arrowMaterial =
        Material(Texture(s->mapEntryFlag() ? kArrowObserver : kArrow, 16), 7, 402, 0, false);
    struct {
        float x, y, z, u, v;
    } arrowVertices[4] = {{-16, 20.5f, 0, 0.015625f, 0.015625f},
                          {16, 20.5f, 0, 0.984375f, 0.015625f},
                          {-16, -11.5f, 0, 0.015625f, 0.984375f},
                          {16, -11.5f, 0, 0.984375f, 0.984375f}};
    uint16_t arrowIndices[6] = {0, 1, 2, 2, 1, 3};
    HHandle arrowGeoset = GrGeosetCreate(4, 257, arrowVertices, 6, arrowIndices, 0);
    ASSERT(arrowGeoset);
    arrow = Tagged(GrModelCreate(1, &arrowGeoset, &arrowMaterial, nullptr, nullptr));
    HandleClose(arrowGeoset);
    HandleClose(arrowMaterial);
    GrModelSetPartsFlag(arrow, 0);

    // The quest marker is a sixteenth of the side and stays hidden until ShowQuest.
    questModel = Quad(Material(Texture(kQuestMarker, 16), 7, 2458, 11, true));
    GrTransformIdentity(kGrTransformTexture);
    GrModelSetTextureTransform(questModel, 0);
    GrTransformIdentity(kGrTransformWorld);
    CompassScaleFlat(side * 0.0625f);
    GrModelSetTransform(questModel, 0);

    uint32_t active = 0;
    ChCliQuestMarker marker{};
    // Restores the current quest without the flourish or sound. A marker at kCompassInf on both
    // axes counts as none.
    if (s->activeQuest(&active, &marker) && (marker.x != kCompassInf || marker.y != kCompassInf))
        ShowQuest(active, {marker.x, marker.y}, false);
    else
        HideQuest();
}

CCompassTarget::~CCompassTarget() {
    HandleClose(dotModel);
    HandleClose(dotGeometry);
    HandleClose(ring);
    HandleClose(arrow);
    HandleClose(questModel);
}

void CCompassTarget::AddContent(HFrame f, uint32_t layers) {
    CompassAddModel(f, layers, dotModel, 4);
    CompassAddModel(f, layers, questModel, 8);
    CompassAddModel(f, layers, ring, 4);
    CompassAddModel(f, layers, arrow, 8);
}

// quest holds the shown quest's id, which kChCliEventQuestRemoved is matched against.
void CCompassTarget::ShowQuest(uint32_t id, Vec2 position, bool effect) {
    quest = int32_t(id);
    questPosition = position;
    GrModelSetPartsFlag(questModel, 1);
    if (!effect)
        return;
    // Only one flourish exists at a time, and a new one replaces the old.
    if (HFrame old = FrGetChild(frame, kEffectChild))
        FrDestroy(old);
    // The create data is a pointer, so the array is static in order to outlive this call.
    static const float kParameter[1] = {kEffectSize};
    HFrame child = FrCreate(frame, 0, kEffectChild, CompassQuestEffectProc, uintptr_t(kParameter), nullptr);
    FrSetPriority(child, 1);
    FrSetSize(child, {kEffectSize, kEffectSize});
    CompassGetServices()->playSound(kQuestSound);
}

void CCompassTarget::HideQuest() {
    questPosition = {kCompassInf, kCompassInf};
    GrModelSetPartsFlag(questModel, 0);
    if (HFrame old = FrGetChild(frame, kEffectChild))
        FrDestroy(old);
}

void CCompassTarget::OnQuestEvent(uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kChCliEventActiveQuestCleared.code:
        HideQuest();
        return;
    case kChCliEventQuestRemoved.code:
        // Hides only when the removed quest is the one shown.
        if (const uint32_t* removed = FrWParam(kChCliEventQuestRemoved, wparam); removed && *removed == uint32_t(quest))
            HideQuest();
        return;
    default:
        break;
    }
    // The other quest events carry one record; each is read through its
    // own declaration.
    const ChCliQuestEvent* event = nullptr;
    switch (code) {
    case kChCliEventQuest.code: event = FrWParam(kChCliEventQuest, wparam); break;
    case kChCliEventQuestMove.code: event = FrWParam(kChCliEventQuestMove, wparam); break;
    case kChCliEventQuestActivated.code: event = FrWParam(kChCliEventQuestActivated, wparam); break;
    case kChCliEventQuestMarker.code: event = FrWParam(kChCliEventQuestMarker, wparam); break;
    default: return;
    }
    if (!event)
        return;
    uint32_t active = 0;
    // Events for a quest other than the active one are ignored. When there is no active quest, the
    // event applies.
    if (CompassGetServices()->activeQuest(&active, nullptr) && active != event->quest)
        return;
    if (event->markerX != kCompassInf || event->markerY != kCompassInf)
        ShowQuest(event->quest, {event->markerX, event->markerY}, true);
    else
        HideQuest();
}

void CCompassTarget::Update(const float c[2], const float r[2], const float h[2], float dt) {
    const CompassServices* s = CompassGetServices();
    const float w = rect.x1 - rect.x0, ht = rect.y1 - rect.y0, side = std::min(w, ht), half = side * kDotSize;
    // On a map-entry flag the ring follows the player. Otherwise it follows the selected agent, or
    // else the outlined one.
    highlighted = s->mapEntryFlag() ? s->playerAgent() : s->selectedOrHover();
    centre[0] = c[0], centre[1] = c[1];
    heading[0] = h[0], heading[1] = h[1];
    // The ring is hidden each frame and shown again only if the highlighted agent has a dot this
    // frame.
    GrModelSetPartsFlag(ring, 0);
    ringShown = false;
    const bool fixed = s->fixedOrientation() != 0;
    const AgentId player = s->playerAgent();
    dots.Clear();
    for (const DotClass& cls : kClasses) {
        scratch.Clear();
        s->agentsByFlags(cls.mask, &scratch);
        for (AgentId agent : scratch) {
            // With fixed orientation, the player is drawn as the arrow rather than as a dot.
            if (fixed && agent == player)
                continue;
            Vec2 p = s->agentPos2(agent);
            float dx = (p.x - c[0]) * kCompassUnit, dy = (p.y - c[1]) * kCompassUnit;
            // Unlike markers, agents outside the disc are dropped rather than clamped.
            if (dx * dx + dy * dy > kCompassDiscSq)
                continue;
            uint32_t colour = s->agentColor(agent);
            // The stored y leaves out rect.y0, which the vertex loop adds.
            dots.Add({w * (dx * r[1] - dy * r[0] + 0.5f), ht * (dx * r[0] + dy * r[1] + 0.5f),
                      cls.dimmed ? Dim(colour) : colour, cls.column, agent});
        }
    }
    const uint32_t n = dots.Count();
    auto* v = static_cast<DotVertex*>(GrDynasetLockVertices(dotGeometry, 4 * n));
    uint16_t* idx = GrDynasetLockIndices(dotGeometry, 6 * n);
    uint32_t written = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Dot& d = dots[i];
        float y = d.y + rect.y0;
        v[written++] = {d.x - half, y + half, 0, d.colour, d.column, 0};
        v[written++] = {d.x + half, y + half, 0, d.colour, d.column + 0.5f, 0};
        v[written++] = {d.x - half, y - half, 0, d.colour, d.column, 0.484375f};
        v[written++] = {d.x + half, y - half, 0, d.colour, d.column + 0.5f, 0.484375f};
        const uint16_t m = uint16_t(4 * i);
        const uint16_t six[6] = {m, uint16_t(m + 1), uint16_t(m + 2), uint16_t(m + 2), uint16_t(m + 1),
                                 uint16_t(m + 3)};
        memcpy(idx + 6 * i, six, sizeof six);
        // The ring is three times the dot's half-size, and its texture shifts by the dot's column
        // so it shows the same image. If an agent has dots in several classes, the last one wins.
        if (d.agent == highlighted && highlighted) {
            GrTransformIdentity(kGrTransformWorld);
            GrTransformTranslate(kGrTransformWorld, {d.x, y, 0});
            CompassScaleFlat(3 * half);
            GrModelSetTransform(ring, 0);
            TextureTranslateScale(d.column, 0.5f, 0.5f);
            GrModelSetTextureTransform(ring, 0);
            GrModelSetPartsFlag(ring, 1);
            ringShown = true;
        }
    }
    ASSERT(written == 4 * n);
    GrDynasetUnlockVertices(dotGeometry, {0, 0, 0}, {256, 256, 256});
    GrDynasetUnlockIndices(dotGeometry);

    // The rotation rows come from the heading, so the arrow turns with it. Without a player agent
    // the arrow stays hidden.
    arrowShown = fixed && player;
    if (arrowShown) {
        Vec2 p = s->agentPos2(player);
        float dx = (p.x - c[0]) * kCompassUnit, dy = (p.y - c[1]) * kCompassUnit;
        arrowAt = {w * (dx * r[1] - dy * r[0] + 0.5f), ht * (dx * r[0] + dy * r[1] + 0.5f) + rect.y0};
        const float r0[4] = {h[1], h[0], 0, 0}, r1[4] = {-h[0], h[1], 0, 0}, r2[4] = {0, 0, 1, 0};
        GrTransformIdentity(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, {arrowAt.x, arrowAt.y, 0});
        GrTransformMultiply(kGrTransformWorld, r0, r1, r2);
        CompassScaleFlat(side * 0.00234375f);
        GrModelSetTransform(arrow, 0);
    }
    GrModelSetPartsFlag(arrow, arrowShown ? 1 : 0);

    // With no quest shown, spin stops and the marker keeps the hidden state HideQuest gave it.
    if (questPosition.x == kCompassInf && questPosition.y == kCompassInf)
        return;
    // spin turns at 0.3927 rad per second, wrapped back into [0, 2π).
    spin -= dt * 0.3926991f;
    if (spin < 0)
        spin += kTwoPi;
    float dx = (questPosition.x - c[0]) * kCompassUnit, dy = (questPosition.y - c[1]) * kCompassUnit;
    float X = dx * r[1] - dy * r[0], Y = dx * r[0] + dy * r[1];
    float a = atan2f(Y, X), D = X * X + Y * Y;
    float angle;
    // Outside the disc, the marker sits on the rim at full alpha, shows the texture's right half
    // and points outward, with a pulse between 1.4 and 1.6. Inside, it shows the left half, turns
    // with spin, pulses between 0.8 and 1.2, and fades within kFadeRadius. For example, len 0.05
    // gives alpha 125.
    if (D > kCompassDiscSq) {
        TextureTranslateScale(0.5f, 0.5f, 1);
        float scale = kRimArrowRange / sqrtf(D);
        X *= scale, Y *= scale;
        questAlpha = 255;
        questPulse = sinf(spin * 12) * 0.1f + 1.5f;
        angle = a;
        questOnRim = true;
    } else {
        TextureTranslateScale(0, 0.5f, 1);
        float len = sqrtf(D);
        questAlpha = len < kFadeRadius ? MathFloorU(len * 2510.7693f) : 255;
        questPulse = sinf(spin * 8) * 0.2f + 1;
        angle = a + spin;
        questOnRim = false;
    }
    GrModelSetTextureTransform(questModel, 0);
    GrModelSetColor(questModel, questAlpha << 24 | 0xFFFFFFu);
    questAngle = angle;
    // Both axes use side, so the quest marker is placed on a square.
    questDrawn = {side * (X + 0.5f), side * (Y + 0.5f) + rect.y0};
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {questDrawn.x, questDrawn.y, 0});
    CompassScaleFlat(side * questPulse * 0.0625f);
    GrTransformRotate(kGrTransformWorld, {0, 0, -1}, angle);
    GrModelSetTransform(questModel, 0);
    // Offsetting by half of kEffectSize (65) centres the flourish on the marker.
    if (HFrame effect = FrGetChild(frame, kEffectChild))
        FrSetPosition(effect, {questDrawn.x - 32.5f, questDrawn.y - 32.5f});
}
