/*
 * Draws a character figure in a viewport frame: CDoll keeps either its own player composite built
 * from an appearance word (EnsureComposite) or a duplicate of a composite given by code
 * (SetOverride), dresses nine item slots into it, and renders it on each render broadcast. The
 * camera's angle, rotation, zoom and look-at each spring toward targets set by presets, mouse
 * drags and the wheel. A preset asked for before the model is loaded is kept in presetPending and
 * applied by OnRenderContent once it is. Two directional lights in a zone of the doll's own are
 * enabled only around the figure's draw, and an optional glow quad is drawn behind it. Instances
 * are listed in s_dolls so GmDollGetView can copy one's state by frame.
 */
#include "GmDoll.h"
#include "Array.h"
#include "ChCliHero.h"
#include "Cps.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrCodes.h"
#include "FrCursor.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GmItemHelpers.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrLight.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MdlTex.h"
#include "Mem.h"
#include "UiCtlInstance.h"
#include "UiPreview.h"
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr const char* kSource = "GmDoll";
// Item slots per doll; items, dyes and the Dress assertions all use this bound.
constexpr uint32_t kSlots = 9;
// The transform slots each render pushes and pops again.
constexpr uint32_t kSlotProjection = 0, kSlotView = 1, kSlotWorld = 2;
constexpr Vec3 kUp = {0, 0, -1};  // the scene's vertical axis points down
// Smoothing times for SpringStep: the camera and glow settle in about a quarter second, the zoom
// in about half a second.
constexpr float kSmoothing = 0.25f, kZoomSmoothing = 0.5f;
constexpr float kWideAngle = 0.9075712f;  // 52 degrees, the view at zoom 0
constexpr float kFixedAngle = 0.17453294f;  // 10 degrees
constexpr float kViewDistance = 250;
// The glow quad sits at this depth, inside the 250 view distance, so it stays behind the figure
// yet in view.
constexpr float kGlowDepth = 200;  // inside the view distance
// The glow: two textures times the model's colour, unlit, each added on
// its own; they scroll, so they wrap (no clamp bits 0x80 and 0x100) and go
// through their own texture transforms (0x800).
constexpr uint32_t kGlowStageOp = 4, kGlowStageFlags = 410, kGlowMaterialFlags = 992;
// 410 is 0x19A; clearing 0x180 leaves 0x01A (26) and adding 0x800 gives 0x81A (2074).
constexpr uint32_t kGlowTextureStageFlags = (kGlowStageFlags & ~0x180u) | 0x800;  // wrapping, transformed
constexpr uint32_t kGlowTextures[2] = {122669, 122670};
constexpr uint32_t kGlowTextureFlags = 32;
// Per texture stage: how far one pulse unit shifts it and how much it is scaled.
constexpr float kGlowShift[2] = {0.4f, -0.6f}, kGlowScale[2] = {6.141414f, 3.878788f};
// The pulse grows 0.1 per second and wraps at 4096; after 10 seconds it is 1, shifting stage 0 by
// 0.4 and stage 1 by -0.6.
constexpr float kGlowPulseRate = 0.1f, kGlowPulseWrap = 4096;
constexpr float kStartLookAtZ = -34;
// At zoom 0 the eye sits at the base point 109.18 out and 13.41 up; at zoom 1 at the aim point 110
// out at the look-at's height plus the preset's light offset.
constexpr float kBaseDistance = 109.18008f, kBaseDrop = 13.405627f, kAimDistance = 110;
// Per mouse unit: a drag of 100 units turns the target by 0.2 radians.
constexpr float kTurnPerUnit = 0.002f, kZoomPerUnit = 0.001f;
// A marker in the preset table compared with ==, which holds for infinity; such a preset takes its
// angle from the figure's height.
constexpr float kFit = INFINITY;
constexpr float kQuarterTurn = 1.5707964f;  // the figure starts facing the camera
constexpr uint32_t kCursorFile = 122693;
constexpr uint32_t kCursorHot = 16;
constexpr uint32_t kAllParts = 0xFFFFFFFFu;
// AddModel refuses any model index at or past this count.
constexpr uint32_t kDyeRecords = 3803;
constexpr uint32_t kPlayerKind = kCpsCreateFlags272 | kCpsCreateLoadedLinks;  // 6; 7 with the second skeleton
constexpr uint32_t kDefaultProfessionField = 3;

// One camera preset: the figure link the look-at follows, a vertical offset taken off its z, a
// view angle, and an offset added to the aim height.
struct Preset {
    uint32_t link;
    float offset;
    float angle;  // kFit: from the figure's height
    float light;
    uint32_t orbit;
};
// Indexed by preset number; kGmDollNoPreset and above take the wide angle, and preset 6 also keeps
// the wide angle and keeps its zoom when chosen.
constexpr Preset kPresets[kGmDollPresets] = {
    {36543, 8.7f, 0.22f, 0, 0},          {36543, -13.5f, 0.51f, 0, 1},
    {39456, -9.5f, 0.53f, 0, 0},         {39456, 0.1f, kFit, 0, 0},
    {39456, 0, 0.09f, 0, 0},             {39456, 0.1f, 0.18f, -27.7f, 0},
    {2393036, 34.0f, kWideAngle, 0, 0},  {0x5F19EA9B, 3.7f, 0.42f, 0, 0},
    {0x932B878, 3.7f, 0.42f, 0, 0},      {36543, 0, 0.33f, 0, 0},
    {36543, -20.0f, 0.5f, 0, 0},         {39456, 0, 0.22f, 0, 0},
    {0x932A411, 12.0f, 0.4f, 0, 0},      {0x932B878, 0, 0.25f, 0, 0},
};

// Colours as 0xAARRGGBB; each light's direction is the view direction
// turned by its two angles.
struct LightRow {
    // The first colour and intensity go to GrLightSetColor, the second pair to GrLightSetColor2.
    uint32_t colour1;
    float intensity1;
    uint32_t colour2;
    float intensity2;
    float angle1, angle2;
};
// The second light has no second colour and no turn, so it points along the view direction.
constexpr LightRow kLights[2] = {
    {0xFFD1A486, 0.347f * 1.5f, 0xFF626270, 1.0f, 0.253866f, 0.507732f},
    {0xFF7DCDFF, 0.323232f * 1.5f, 0, 0, 0, 0},
};

// The light calls take bytes blue, green, red.
void LightBytes(uint32_t colour, uint8_t out[3]) {
    // 0xFFD1A486 gives {0x86, 0xA4, 0xD1}; the alpha byte is dropped.
    out[0] = uint8_t(colour);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour >> 16);
}

// A critically damped spring: reaches its target without overshoot in
// about the smoothing time, whatever the frame rate.
float SpringStep(float current, float target, float* velocity, float t, float smoothing) {
    // d approximates exp(-x) by its series. With smoothing 0.25 and t = 1/60: omega 8, x 0.1333, d
    // about 0.875; from c = 1 at rest the value moves to target + 0.992 and velocity to -0.934. t
    // = 0 leaves value and velocity unchanged.
    const float omega = 2 / smoothing, x = omega * t;
    const float d = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float c = current - target, k = (*velocity + omega * c) * t;
    *velocity = (*velocity - omega * k) * d;
    return target + (c + k) * d;
}

class CDoll;
// Filled in OnCreate and emptied in the destructor; GmDollGetView and GmDollLiveCount read it.
Array<CDoll*> s_dolls(8);

class CDoll : public UiClassWindow {
public:
    // 0 stands for the default word ChCliAppearanceSet(kDefaultProfessionField, 1) wherever a
    // composite is made or set.
    uint32_t appearance = 0;
    // Each camera value is a current, target and velocity triple stepped by SpringStep on every
    // render.
    float viewAngle = kWideAngle, viewAngleTarget = kWideAngle, viewAngleVelocity = 0;
    float rotation = kQuarterTurn, rotationTarget = kQuarterTurn, rotationVelocity = 0;
    float zoom = 0.5f, zoomTarget = 0.5f, zoomVelocity = 0;
    Vec3 lookAt = {0, 0, kStartLookAtZ}, lookAtTarget = {0, 0, kStartLookAtZ}, lookAtVelocity = {0, 0, 0};
    // Kept even without a composite, so DressAll can put every slot back on a new one.
    uint32_t items[kSlots] = {};
    uint32_t dyes[kSlots] = {};
    HHandle composite = nullptr;  // the own player composite or the override's duplicate
    HModel model = nullptr;
    bool overridden = false;      // the composite came with code 74 or 75
    bool compositeFailed = false; // the look made no composite
    bool fixedView = false;       // code 75: the view angle stays at 10 degrees
    HGrLightZone zone = nullptr;
    HGrLight lights[2] = {};
    // Off: no capture, no dragging turn and no zoom.
    uint32_t rotationAllowed = 1;
    uint32_t preset = kGmDollNoPreset;
    bool presetPending = false;    // asked for before the model was loaded
    bool presetImmediate = false;
    CompositeCapeRecord cape = {};
    bool hasCape = false;
    CompositeCapeRecord capeSource = {};  // a copy: the sender's record may not outlive the call
    bool hasCapeSource = false;
    // Hide bits for the cape and slots 4, 7 and 8, changed only through SetOptions.
    uint32_t options = 0;
    // Its low 16 bits become the composite's hidden parts; the all-ones value also stops the
    // animation.
    uint32_t partMask = 0;
    // Seconds for which the animation stands still; counted down by each render.
    float holdTime = 0;
    float alpha = 1;
    // The glow: its colour follows the asked one like the camera does.
    float glow[4] = {128, 128, 128, 255}, glowTarget[4] = {128, 128, 128, 255}, glowVelocity[4] = {};
    HGrModel glowModel = nullptr;
    float glowPulse = 0;
    // The models ModelUpdateAnimation hands back for drawing, cleared on each render.
    Array<HGrModel> gathered{16};

    void OnCreate(const uintptr_t*) override {
        s_dolls.Add(this);
        zone = GrLightZoneCreate(1);
        for (uint32_t i = 0; i < std::size(kLights); ++i) {
            uint8_t colour[3];
            LightBytes(kLights[i].colour1, colour);
            // Made with their first colour only; SetLights sets both colours and the direction
            // before every draw.
            lights[i] = GrLightCreateInZone(zone, kGrLightDirectional, colour, kLights[i].intensity1);
            // On only while the doll renders.
            GrLightDisable(lights[i]);
        }
        if (Style() & kGmDollGlow)
            MakeGlow();
        SetMouseOptions();
        FrRegisterBroadcast(frame, kFrCodeRender.code);
    }
    ~CDoll() {
        for (uint32_t i = 0; i < s_dolls.Count(); ++i)
            if (s_dolls[i] == this) {
                s_dolls.RemoveAt(i);
                break;
            }
        for (HGrLight& l : lights)
            HandleCloseIfSet(l);
        HandleCloseIfSet(zone);
        HandleCloseIfSet(glowModel);
        // Closes the model and composite this doll holds, whether its own or an override's
        // duplicate.
        ReleaseComposite();
    }

    uint32_t Style() const { return FrTestStyle(frame, 0xFFFFFFFFu); }

    // The buttons, hover and wheel are the doll's; the drop-target flag
    // belongs to the frame it may sit on.
    void SetMouseOptions() {
        // Rotation adds 0x4 and a preset adds 0x22, so both give 0x37; the mask 0x37 leaves bit
        // 0x8, the drop target GmAgentDoll sets, untouched.
        uint32_t flags = rotationAllowed ? 0x15 : 0x11;
        if (preset != kGmDollNoPreset)
            flags |= 0x22;
        FrMouseSetFlags(frame, flags, 0x37);
    }

    void ReleaseComposite() {
        // compositeFailed is left as it is; callers that want a retry clear it themselves.
        HandleCloseIfSet(model);
        model = nullptr;
        HandleCloseIfSet(composite);
        composite = nullptr;
        overridden = false;
    }

    // The own composite, made on first use from the appearance word.
    void EnsureComposite() {
        // After a failure nothing is retried on each render until SetAppearance or SetOverride
        // clears the flag.
        if (composite || compositeFailed)
            return;
        const uint32_t word = appearance ? appearance : ChCliAppearanceSet(kDefaultProfessionField, 1);
        // Style kGmDollSkeleton2 adds the second-skeleton flag to the player kind.
        const uint32_t kind = Style() & kGmDollSkeleton2 ? kPlayerKind | uint32_t(kCpsCreateSkeleton2) : kPlayerKind;
        HModel created = nullptr;
        composite = CpsCreatePlayer(kind, 0, word, {0, 0, 0}, &created, nullptr);
        if (!composite) {
            // Logged by the composites; tried again with the next look.
            HandleCloseIfSet(created);
            compositeFailed = true;
            return;
        }
        model = created;
        overridden = false;
        // An opacity set before this composite existed is applied to its new model.
        if (alpha < 1)
            ModelSetAlpha(model, uint32_t(lroundf(alpha * 255)));
        if (partMask)
            ApplyPartMask();
        ApplyCape();
        DressAll();
        // The camera is framed once the new model has loaded.
        presetPending = true;
    }

    void ApplyPartMask() {
        if (!composite || overridden)
            return;
        // partMask 0xFFFFFF70 gives shown 0x008F and hidden 0xFF70; bits above 16 are not sent.
        const uint32_t shown = ~partMask & 0xFFFF, hidden = partMask & 0xFFFF;
        CpsSetPlayerVisibility(composite, shown, hidden, shown, hidden);
    }

    void ApplyCape() {
        if (!composite || overridden)
            return;
        // An explicit cape wins over the cape source; kGmDollHideCape clears either.
        const CompositeCapeRecord* design = hasCape ? &cape : hasCapeSource ? &capeSource : nullptr;
        if (design && !(options & kGmDollHideCape))
            CpsSetEmblem(composite, design);
        else
            CpsClearEmblem(composite);
    }

    void Dress(uint32_t slot, bool full) {
        ASSERT_AS(slot < kSlots, kSource);
        // The undressed style and a doll without composite or model wear nothing; the slots are
        // kept for later.
        if ((Style() & kGmDollUndressed) || !composite || !model)
            return;
        uint32_t shown[kSlots];
        for (uint32_t i = 0; i < kSlots; ++i)
            shown[i] = overridden && !GmItemMaskHasWeapon(1u << i) ? 0 : items[i];
        uint32_t flags = full ? uint32_t(kUiCharModelBlend) : 0u;
        if (options & kGmDollHideSlot4)
            flags |= kUiCharModelHideSlot4;
        if (options & kGmDollHideSlot7)
            flags |= kUiCharModelHideSlot7;
        if (options & kGmDollHideSlot8)
            flags |= kUiCharModelHideSlot8;
        UiCharModelSetSlot(composite, model, shown, dyes, slot, flags);
    }
    void DressAll() {
        for (uint32_t slot = 0; slot < kSlots; ++slot)
            Dress(slot, true);
    }

    void SetAppearance(uint32_t word) {
        const uint32_t before = appearance;
        appearance = word;
        compositeFailed = false;
        if (!composite || overridden)
            return;
        // A failed set means the word needs another body, so the composite is built anew and
        // dressed again.
        if (!CpsSetPlayerAppearance(composite, word ? word : ChCliAppearanceSet(kDefaultProfessionField, 1),
                                    nullptr)) {
            // Another body is needed: the composite is made anew.
            ReleaseComposite();
            EnsureComposite();
            return;
        }
        // Same profession with another height means only the figure's size moved, so the stance is
        // set again and the preset reapplied at once to reframe the new height.
        const bool sizeOnly = ChCliAppearanceGet(kCpsAppearProfession, before) ==
                                  ChCliAppearanceGet(kCpsAppearProfession, word) &&
                              ChCliAppearanceGet(kCpsAppearHeight, before) !=
                                  ChCliAppearanceGet(kCpsAppearHeight, word);
        if (sizeOnly && model && ModelIsLoaded(model)) {
            UiCharModelSetStance(model, items[0], 0);
            ApplyPreset(preset, true);
        }
    }

    void SetOverride(const HHandle* given, bool fixed) {
        if (given && *given) {
            ReleaseComposite();
            // The doll keeps its own duplicate, so the sender may close its handle right after the
            // call.
            composite = HandleDuplicate(*given);
            model = CpsGetModel(composite);
            overridden = true;
            if (alpha < 1)
                ModelSetAlpha(model, uint32_t(lroundf(alpha * 255)));
            fixedView = fixed;
            DressAll();
            presetPending = true;
            return;
        }
        // A null or empty handle leaves an own composite alone and only ends an override, clearing
        // compositeFailed so the own composite is tried again.
        fixedView = false;
        if (!overridden)
            return;
        ReleaseComposite();
        compositeFailed = false;
        EnsureComposite();
    }

    void SetPartMask(uint32_t mask) {
        if (mask == partMask)
            return;
        partMask = mask;
        ApplyPartMask();
    }

    void SetFraming(const GmDollFraming& f) {
        // Framing only records the preset and mouse options; the camera moves with kGmDollSetPose.
        ASSERT_AS(f.preset <= kGmDollNoPreset, kSource);
        rotationAllowed = f.rotation;
        preset = f.preset;
        SetMouseOptions();
        if (f.cursor) {
            wchar_t name[8];
            FileIdToName(kCursorFile, name);
            FrSetCursorImage(frame, name, kCursorHot, kCursorHot);
        } else {
            FrClearCursor(frame);
        }
    }

    void SetOptions(const GmDollOptions& o) {
        const uint32_t before = options;
        // options 0x3 with clear 0xF and set 0x4 gives 0x4, and changed is 0x7.
        options = (options & ~o.clear) | o.set;
        const uint32_t changed = before ^ options;
        if (changed & kGmDollHideCape)
            ApplyCape();
        // Only a slot whose hide bit changed is dressed again, without blending.
        if (changed & kGmDollHideSlot4)
            Dress(4, false);
        if (changed & kGmDollHideSlot7)
            Dress(7, false);
        if (changed & kGmDollHideSlot8)
            Dress(8, false);
    }

    float PresetAngle() const {
        // The fixed view of code kGmDollSetModelFixed overrides any preset's angle.
        if (fixedView)
            return kFixedAngle;
        if (preset >= kGmDollPresets)
            return kWideAngle;
        return kPresets[preset].angle == kFit ? fitAngle : kPresets[preset].angle;
    }
    // Recomputed by ApplyPreset each time a fitted preset is applied.
    float fitAngle = kWideAngle;  // a fitted preset's angle, from the figure's height

    // The camera of a preset: the look-at from the preset's link on the
    // figure (or its bounds), the view angle from the table or from the
    // figure's height.
    void ApplyPreset(uint32_t next, bool immediate) {
        ASSERT_AS(next <= kGmDollNoPreset, kSource);
        const uint32_t previous = preset;
        preset = next;
        SetMouseOptions();
        // Leaving no preset for any preset but 6 while zoomed near 1 snaps zoom and its target to
        // 0.
        if (previous == kGmDollNoPreset && next != kGmDollNoPreset && next != 6 && zoomTarget > 0.9f)
            zoomTarget = zoom = 0;
        // Applied later by the render; an immediate request stays immediate until then.
        if (!model || !ModelIsLoaded(model)) {
            presetPending = true;
            presetImmediate = presetImmediate || immediate;
            return;
        }
        presetPending = false;
        if (next < kGmDollPresets) {
            const Preset& p = kPresets[next];
            Array<Vec3> positions(4);
            ModelGetLinkLocations(model, p.link, &positions, nullptr);
            float base = 0, height = 0, radius = 0;
            ModelGetBoundsInfo(model, 0, &radius, &height, &base);
            const float scale = ModelGetScale(model);
            float figure = height * scale;
            // A found link gives the look-at and a figure size of 0.7 of its height; otherwise the
            // look-at is half the bounds height up, negative because up is -z.
            if (positions.Count()) {
                lookAtTarget = {positions[0].x, positions[0].y, positions[0].z - p.offset};
                figure = 0.7f * fabsf(positions[0].z);
            } else {
                lookAtTarget = {0, 0, -figure / 2 - p.offset};
            }
            if (p.angle == kFit)
                fitAngle = std::max(2 * atan2f(figure, kAimDistance), kFixedAngle);
        }
        viewAngleTarget = PresetAngle();
        if (immediate || presetImmediate) {
            lookAt = lookAtTarget;
            lookAtVelocity = {0, 0, 0};
            viewAngle = viewAngleTarget;
            viewAngleVelocity = 0;
        }
        presetImmediate = false;
    }

    void Zoom(float step) {
        // Without a preset, or with rotation off, the wheel and drags do not zoom.
        if (preset == kGmDollNoPreset || !rotationAllowed)
            return;
        // The step is doubled; a wheel delta of 120 gives 0.12, so the target moves 0.24.
        zoomTarget = std::clamp(zoomTarget + 2 * step, 0.0f, 1.0f);
        // zoomTarget 0 gives the wide angle, 1 the preset's; 0.5 with preset angle 0.22 gives
        // about 0.564.
        viewAngleTarget = (PresetAngle() - kWideAngle) * zoomTarget + kWideAngle;
    }

    void SetGlow(const GmDollColour& c) {
        ASSERT_AS(Style() & kGmDollGlow, kSource);
        for (uint32_t i = 0; i < 4; ++i) {
            // Four components in b, g, r, a order; immediate skips the spring.
            glowTarget[i] = c.bgra[i];
            if (c.immediate) {
                glow[i] = c.bgra[i];
                glowVelocity[i] = 0;
            }
        }
    }

    void SetOpacity(float value) {
        alpha = std::clamp(value, 0.0f, 1.0f);
        if (model)
            ModelSetAlpha(model, uint32_t(lroundf(alpha * 255)));
    }

    void AddModel(const GmDollModel& m) {
        // The records come from the server's copies of characters.
        if (m.index >= kDyeRecords) {
            LogPrintfA(2, "GmDollProc(): composite record %u is past the records; not worn", m.index);
            return;
        }
        EnsureComposite();
        // An overridden composite takes no added models.
        if (composite && !overridden)
            CpsSetPlayerCompositeItem(composite, m.index, m.dyeWord, m.dyeValue);
    }

    void OnMouseDown(const FrMouseMsg* mouse) override {
        // The frame routing locks the cursor for the right and middle
        // buttons only; a left press still reaches the parent.
        if ((mouse->button == 1 || mouse->button == 2) && rotationAllowed)
            FrMouseCaptureCursor(mouse->button);
        FrNotify(frame, kGmDollNotifyPressed, mouse);
    }
    void OnMouseEnterLeave(uint32_t entered) override { FrNotify(frame, kGmDollNotifyHover, entered); }

    void OnCaptured(const FrMouseMsg* mouse) {
        if (!rotationAllowed)
            return;
        // While pressed bit 0x2 is set a drag only zooms; a drag of 50 units otherwise turns the
        // target by -0.1.
        if (!(mouse->pressed & 0x2))
            rotationTarget -= mouse->x * kTurnPerUnit;
        Zoom(mouse->y * kZoomPerUnit);
    }

    // The glow: a quad behind the figure, built in the camera's own space
    // so that it fills the view at the far end of its reach, whose colour
    // is the glow's.
    void MakeGlow() {
        HGrTexture textures[2] = {};
        for (uint32_t i = 0; i < 2; ++i) {
            wchar_t name[8] = {};
            FileIdToName(kGlowTextures[i], name);
            textures[i] = GrTextureLoad(name, kGlowTextureFlags);
        }
        const uint32_t ops[2] = {kGlowStageOp, kGlowStageOp};
        const uint32_t stageFlags[2] = {kGlowTextureStageFlags, kGlowTextureStageFlags};
        const int32_t transforms[2] = {0, 1};
        HGrMaterial material = nullptr;
        // The two-stage material needs both textures loaded.
        if (textures[0] && textures[1])
            material = GrMaterialCreate(2, textures, ops, stageFlags, nullptr, transforms, kGlowMaterialFlags, 0);
        for (HGrTexture t : textures)
            HandleCloseIfSet(t);
        // Either texture missing, or the material failing, gives a one-stage solid white material.
        if (!material) {
            // Without its art the glow is the plain colour.
            HGrTexture white = GrBuildSolidTextureDefault(0xFFFFFFFFu);
            material = GrMaterialCreate(1, &white, ops, &kGlowStageFlags, nullptr, nullptr, kGlowMaterialFlags, 0);
            HandleClose(white);
        }
        // The quad spans ±400 at depth 200.
        const float half = kGlowDepth * 2;
        glowModel = GrBuildQuadModel(-half, -half, half, half, 1, kGlowDepth, material);
        HandleClose(material);
        ScrollGlow(0);
    }
    // The pulse moves the two textures across the glow at their own rates.
    void ScrollGlow(float t) {
        glowPulse = fmodf(glowPulse + kGlowPulseRate * t, kGlowPulseWrap);
        // The texture transform is saved and restored around setting both stages.
        GrTransformPush(kGrTransformTexture);
        for (uint32_t stage = 0; stage < 2; ++stage) {
            GrTransformIdentity(kGrTransformTexture);
            const float shift = kGlowShift[stage] * glowPulse;
            GrTransformTranslate(kGrTransformTexture, {shift, shift, 0});
            GrTransformScale(kGrTransformTexture, kGlowScale[stage]);
            GrModelSetTextureTransform(glowModel, stage);
        }
        GrTransformPop(kGrTransformTexture, 1);
    }
    void DrawGlow(float t) {
        if (!glowModel)
            return;
        uint32_t bytes = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            glow[i] = SpringStep(glow[i], glowTarget[i], &glowVelocity[i], t, kSmoothing);
            // The alpha byte follows the doll's opacity, not glow[3]; glow {128,128,128} at full
            // opacity packs to 0xFF808080.
            const float v = i == 3 ? alpha * 255 : glow[i];
            bytes |= uint32_t(std::clamp(lroundf(v), 0L, 255L)) << (8 * i);
        }
        GrModelSetColor(glowModel, bytes);
        ScrollGlow(t);
        // Drawn through the figure's camera: the camera's space is the
        // quad's world.
        GrTransformPush(kSlotWorld);
        // The view's inverse as world puts the quad in camera space, so it fills the view whatever
        // the figure's rotation.
        GrTransformIdentity(kSlotWorld);
        GrTransformMultiplyViewInverse(kSlotWorld);
        GrModelSetTransform(glowModel, 0);
        GrTransformPop(kSlotWorld, 1);
        GrModelAttachCurrentView(glowModel);
        GrDeviceRender(nullptr, 1, &glowModel, 0);
    }

    void OnRenderContent(const FrRenderInfo* render) override {
        // Without render info t is 0, so every spring stays put and the glow does not scroll.
        const float t = render ? render->seconds : 0;
        EnsureComposite();
        if (presetPending && model && ModelIsLoaded(model))
            ApplyPreset(preset, presetImmediate);
        viewAngle = SpringStep(viewAngle, viewAngleTarget, &viewAngleVelocity, t, kSmoothing);
        rotation = SpringStep(rotation, rotationTarget, &rotationVelocity, t, kSmoothing);
        zoom = SpringStep(zoom, zoomTarget, &zoomVelocity, t, kZoomSmoothing);
        lookAt.x = SpringStep(lookAt.x, lookAtTarget.x, &lookAtVelocity.x, t, kSmoothing);
        lookAt.y = SpringStep(lookAt.y, lookAtTarget.y, &lookAtVelocity.y, t, kSmoothing);
        lookAt.z = SpringStep(lookAt.z, lookAtTarget.z, &lookAtVelocity.z, t, kSmoothing);

        gathered.Clear();
        // A model not built yet (a composite whose parts are put together on
        // the next composite update, a file still loading) would draw as the
        // model layer's white stand-in, unframed: the figure shows once built.
        if (model && ModelIsLoaded(model)) {
            // A hold time or a wholly hidden figure stands still.
            float advance = t;
            if (holdTime > 0) {
                advance = 0;
                // The hold counts down by the frame time while the animation stays frozen.
                holdTime -= t;
            }
            if (partMask == kAllParts)
                advance = 0;
            ModelUpdateAnimation(model, &gathered, advance, 0);
        }
        const bool glow = (Style() & kGmDollGlow) && glowModel;
        // With nothing to draw the springs have still moved on; only the drawing is skipped.
        if (gathered.Empty() && !glow)
            return;

        const float light = preset < kGmDollPresets ? kPresets[preset].light : 0;
        // The horizontal unit vector of the rotation; the camera orbits the look-at along it.
        const Vec3 around = {cosf(rotation), sinf(rotation), 0};
        const Vec3 base = {lookAt.x + kBaseDistance * around.x, lookAt.y + kBaseDistance * around.y,
                           lookAt.z - kBaseDrop};
        const Vec3 aim = {lookAt.x + kAimDistance * around.x, lookAt.y + kAimDistance * around.y, lookAt.z + light};
        // lookAt (0,0,-34) with rotation π/2 gives base (0,109.18,-47.41) and aim (0,110,-34 plus
        // the light offset); zoom picks the eye between them.
        const Vec3 eye = {base.x + (aim.x - base.x) * zoom, base.y + (aim.y - base.y) * zoom,
                          base.z + (aim.z - base.z) * zoom};

        GrTransformPush(kSlotProjection);
        GrTransformPush(kSlotView);
        GrTransformIdentity(kSlotProjection);
        GrTransformIdentity(kSlotView);
        GrTransformLookAt(kSlotView, eye, lookAt, kUp);
        FrSetViewProjection(frame, 0, viewAngle, kViewDistance);
        GrDevicePushFog(nullptr);
        GrDeviceSetFog(nullptr, 0, 0, 0);
        GrDeviceSetFogRange(nullptr, 0, 0);
        // The glow shader style draws the glow after the clear, the plain style before it.
        const bool glowFirst = glow && !(Style() & kGmDollGlowShader);
        if (glowFirst)
            DrawGlow(t);
        const uint32_t clear = 0xFF000000u;
        GrDeviceClear(nullptr, 2, &clear);
        if (glow && !glowFirst)
            DrawGlow(t);
        if (!gathered.Empty()) {
            SetLights(eye);
            GrModelsAttachCurrentView(gathered.Count(), gathered.Data());
            GrModelsSetLightZone(gathered.Count(), gathered.Data(), zone);
            // The lights are on only for this draw and go back off straight after.
            for (HGrLight l : lights)
                GrLightEnable(l);
            GrDeviceRender(nullptr, gathered.Count(), gathered.Data(), 0);
            for (HGrLight l : lights)
                GrLightDisable(l);
        }
        // Pops fog, then both transforms pushed at the start.
        GrDevicePopFog(nullptr);
        GrTransformPop(kSlotProjection, 1);
        GrTransformPop(kSlotView, 1);
    }

    // Under the pre-game scene's and some maps' lighting the figure would
    // be too bright at full strength.
    void SetLights(Vec3 eye) {
        // Both intensities are halved when the model layer's lighting mode is on.
        const float scale = ModelGetLightingMode() ? 0.5f : 1.0f;
        Vec3 view = {lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
        const float length = sqrtf(view.x * view.x + view.y * view.y + view.z * view.z);
        if (length > 0)
            view = {view.x / length, view.y / length, view.z / length};
        for (uint32_t i = 0; i < std::size(kLights); ++i) {
            const LightRow& row = kLights[i];
            uint8_t first[3], second[3];
            LightBytes(row.colour1, first);
            LightBytes(row.colour2, second);
            GrLightSetColor(lights[i], first, row.intensity1 * scale);
            GrLightSetColor2(lights[i], second, row.intensity2 * scale);
            // Turned about the vertical by the first angle, then tipped
            // towards it by the second.
            const float c1 = cosf(row.angle1), s1 = sinf(row.angle1);
            // Turns the view direction about the vertical by the first angle.
            Vec3 d = {view.x * c1 - view.y * s1, view.x * s1 + view.y * c1, view.z};
            const float c2 = cosf(row.angle2), s2 = sinf(row.angle2);
            const float flat = sqrtf(d.x * d.x + d.y * d.y);
            // Then tips it toward the vertical by the second; a straight-down view (flat 0) keeps
            // its direction.
            const float flatNew = flat * c2 - d.z * s2, zNew = flat * s2 + d.z * c2;
            if (flat > 0)
                d = {d.x / flat * flatNew, d.y / flat * flatNew, zNew};
            GrLightSetVector(lights[i], d, 0);
        }
    }

    void View(GmDollView* out) const {
        *out = {};
        out->rotation = rotation;
        out->rotationTarget = rotationTarget;
        out->zoom = zoom;
        out->zoomTarget = zoomTarget;
        out->viewAngle = viewAngle;
        out->viewAngleTarget = viewAngleTarget;
        out->lookAt[0] = lookAt.x, out->lookAt[1] = lookAt.y, out->lookAt[2] = lookAt.z;
        out->lookAtTarget[0] = lookAtTarget.x, out->lookAtTarget[1] = lookAtTarget.y;
        out->lookAtTarget[2] = lookAtTarget.z;
        out->preset = preset;
        out->rotationAllowed = rotationAllowed;
        for (uint32_t i = 0; i < kSlots; ++i) {
            out->items[i] = items[i];
            out->dyes[i] = dyes[i];
        }
        out->options = options;
        out->partMask = partMask;
        out->appearance = appearance;
        for (uint32_t i = 0; i < 4; ++i)
            out->glow[i] = uint8_t(glowTarget[i]);
        // The handle is copied as it is; no reference is added for the caller.
        out->composite = composite;
    }

    void OnControl(uint32_t code, uintptr_t w) {
        switch (code) {
        case kGmDollHoldTime.code:
            ASSERT_AS(w, kSource);
            // Replaces any hold still running.
            holdTime = *FrWParam(kGmDollHoldTime, w);
            break;
        case kGmDollSetWord.code:
            SetAppearance(FrWParam(kGmDollSetWord, w));
            break;
        case kGmDollSetColour.code:
            ASSERT_AS(w, kSource);
            SetGlow(*FrWParam(kGmDollSetColour, w));
            break;
        case kGmDollSetPartMask.code:
            SetPartMask(FrWParam(kGmDollSetPartMask, w));
            break;
        case kGmDollSetModel.code:
        case kGmDollSetModelFixed.code:
            // Both codes carry the composite alike.
            SetOverride(FrWParam(kGmDollSetModel, w), code == kGmDollSetModelFixed.code);
            break;
        case kGmDollSetItem.code: {
            ASSERT_AS(w, kSource);
            const GmDollItem* item = FrWParam(kGmDollSetItem, w);
            ASSERT_AS(item->slot < kSlots, kSource);
            items[item->slot] = item->item;
            dyes[item->slot] = item->dye;
            Dress(item->slot, false);
            break;
        }
        case kGmDollSetFraming.code:
            ASSERT_AS(w, kSource);
            SetFraming(*FrWParam(kGmDollSetFraming, w));
            break;
        case kGmDollSetOpacity.code:
            ASSERT_AS(w, kSource);
            SetOpacity(*FrWParam(kGmDollSetOpacity, w));
            break;
        case kGmDollSetCape.code:
            // w 0 drops the explicit cape; a given record is copied before ApplyCape.
            hasCape = w != 0;
            if (const CompositeCapeRecord* design = FrWParam(kGmDollSetCape, w))
                cape = *design;
            ApplyCape();
            break;
        case kGmDollSetCapeSource.code:
            hasCapeSource = w != 0;
            if (const CompositeCapeRecord* design = FrWParam(kGmDollSetCapeSource, w))
                capeSource = *design;
            ApplyCape();
            break;
        case kGmDollSetOptions.code:
            ASSERT_AS(w, kSource);
            SetOptions(*FrWParam(kGmDollSetOptions, w));
            break;
        case kGmDollSetPose.code: {
            ASSERT_AS(w, kSource);
            const GmDollPose* pose = FrWParam(kGmDollSetPose, w);
            // A nonzero immediate jumps the camera instead of springing.
            ApplyPreset(pose->preset, pose->immediate != 0);
            break;
        }
        case kGmDollAddModel.code:
            ASSERT_AS(w, kSource);
            AddModel(*FrWParam(kGmDollAddModel, w));
            break;
        default:
            break;
        }
    }
};

}  // namespace

uintptr_t GmDollProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->style |= kFrStyleViewport;
        return FrDefProc(m, w, l);
    }
    if (m->userData && *m->userData) {
        CDoll* doll = UiCtlInstanceGetObject<CDoll>(m);
        if (m->code == kFrCodeMouseCaptured.code && w)
            doll->OnCaptured(FrWParam(kFrCodeMouseCaptured, w));
        else if (m->code == kFrCodeMouseWheel.code && w)
            doll->Zoom(float(int32_t(FrWParam(kFrCodeMouseWheel, w)->button)) * kZoomPerUnit);
        else if (m->code >= kGmDollFirstCode && m->code <= kGmDollLastCode)
            doll->OnControl(m->code, w);
    }
    return UiCtlInstance<CDoll>(m, w, l);
}

uint32_t GmDollGetView(HFrame frame, GmDollView* out) {
    // `out` must not be null; 0 comes back for a frame that is no doll.
    ASSERT_AS(out, kSource);
    for (CDoll* d : s_dolls)
        if (d->frame == frame) {
            d->View(out);
            return 1;
        }
    return 0;
}

// The number of dolls alive now, counted from s_dolls.
uint32_t GmDollLiveCount() { return s_dolls.Count(); }
