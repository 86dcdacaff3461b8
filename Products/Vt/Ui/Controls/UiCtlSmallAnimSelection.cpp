/*
 * Drives the animated selection ring over a model built by BuildRing. OnCreate reads
 * kUiAnimSelectionSlow to choose both ring thickness and speed, builds the model and starts a
 * 1/60-second timer. Each tick re-arms the timer, advances offset by the elapsed time, shifts the
 * texture transform and clears the frame's content so it is painted again. Painting scales the
 * model to the frame and adds it in layer 9. kUiAnimSelectionGetOffset reads offset back out.
 */
#include "UiCtlSmall.h"
#include "File.h"
#include "FrContent.h"
#include "FrTimer.h"
#include "GrGeoset.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Handle.h"
#include "UiCtlInstance.h"
#include <cmath>

// The animated selection ring: a frame-sized square ring whose texture runs
// around it. The ring is built once in the unit square and scaled to the
// frame when painted; the running is the texture transform of its stages.

namespace {

constexpr uint32_t kTextureFile = 164397;
constexpr uint32_t kTextureFlags = 32;
constexpr uint32_t kStageOp = 4, kStageFlags = 794, kScrolledStage = 0x800;
constexpr uint32_t kMaterialFlags = 480, kSortOrder = 15;
// Ring widths as fractions of the unit square's side; the slow style takes the thinner one.
constexpr float kThinRing = 0.0519f, kRing = 0.1299f;
// Cycles a second: 0.5 runs the texture around once in two seconds, 0.2 once in five.
constexpr float kSlowSpeed = 0.2f, kSpeed = 0.5f;
constexpr float kTick = 1.0f / 60;
constexpr uint32_t kTimer = 0;
constexpr uint32_t kLayer = 9;
constexpr GrFvf kRingFvf = 0x101;  // {x, y, z, u, v}

struct RingVertex {
    float x, y, z, u, v;
};

// The ring's five corner pairs around the unit square (the first corner
// again at the end, where u reaches 1): outer corner, then the inner one.
// v runs from vOuter at the outer edge to vInner at the inner.
HGrGeoset RingGeoset(float thickness, float vOuter, float vInner) {
    static const float kCorners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    RingVertex v[10];
    for (uint32_t k = 0; k < 5; ++k) {
        // u steps 0, 0.25, 0.5, 0.75, 1, so each side takes a quarter of the texture and the
        // repeated corner closes it at 1.
        const float x = kCorners[k][0], y = kCorners[k][1], u = 0.25f * float(k);
        // Each inner corner moves inward by the thickness on both axes; with 0.1299 the outer
        // corner (1, 0) gets the inner corner (0.8701, 0.1299).
        const float ix = x ? 1 - thickness : thickness, iy = y ? 1 - thickness : thickness;
        v[2 * k] = {x, y, 0, u, vOuter};
        v[2 * k + 1] = {ix, iy, 0, u, vInner};
    }
    uint16_t indices[24];
    for (uint16_t side = 0; side < 4; ++side) {
        const uint16_t a = uint16_t(2 * side);
        // Side s joins outer vertices a and a+2 with inner vertices a+1 and a+3 in two triangles;
        // side 3 uses vertices 6 to 9, closing back on the repeated first corner.
        const uint16_t quad[6] = {a, uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3)};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * side + i] = quad[i];
    }
    return GrGeosetCreate(10, kRingFvf, v, 24, indices, 0);
}

HGrModel BuildRing(float thickness) {
    wchar_t name[8] = {};
    FileIdToName(kTextureFile, name);
    HGrTexture texture = GrTextureLoad(name, kTextureFlags);
    if (!texture)
        return nullptr;
    const uint32_t op = kStageOp;
    // Both stages share the texture and op; only the second material's stage carries
    // kScrolledStage.
    const uint32_t flags[2] = {kStageFlags, kStageFlags | kScrolledStage};
    const int32_t transform = 0;
    HGrMaterial materials[2] = {};
    // The same ring is built twice: the first takes the texture's v from 1 to 0.5, the second from
    // 0.5 to 0.
    HHandle geosets[2] = {RingGeoset(thickness, 1.0f, 0.5f), RingGeoset(thickness, 0.5f, 0.0f)};
    for (uint32_t part = 0; part < 2; ++part)
        materials[part] = GrMaterialCreate(1, &texture, &op, &flags[part], nullptr, &transform, kMaterialFlags, kSortOrder);
    HGrModel ring = nullptr;
    // A model is built only when all four parts exist; otherwise ring stays null and Scroll and
    // OnPaint do nothing.
    if (geosets[0] && geosets[1] && materials[0] && materials[1])
        ring = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    // The local handles are closed whether or not the model was created.
    for (uint32_t part = 0; part < 2; ++part) {
        HandleCloseIfSet(geosets[part]);
        HandleCloseIfSet(materials[part]);
    }
    HandleClose(texture);
    return ring;
}

class CAnimSelection : public UiClassWindow {
public:
    float offset = 0;
    float speed = kSpeed;
    HGrModel ring = nullptr;

    void OnCreate(const uintptr_t*) override {
        const bool thin = FrTestStyle(frame, kUiAnimSelectionSlow);
        speed = thin ? kSlowSpeed : kSpeed;
        ring = BuildRing(thin ? kThinRing : kRing);
        Scroll();
        FrTimerSet(frame, kTimer, kTick);
    }
    void OnDestroy() override {
        HandleCloseIfSet(ring);
        ring = nullptr;
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id != kTimer)
            return;
        FrTimerSet(frame, kTimer, kTick);
        // Uses the timer's elapsed time rather than kTick, so late ticks do not slow the ring.
        offset = UiAnimSelectionAdvance(offset, timer->elapsed, speed);
        Scroll();
        // Clearing the content makes the frame paint again, and OnPaint re-adds the model.
        FrClearContent(frame);
    }
    void OnPaint(const FrPaintInfo* p) override {
        // Only the pass that includes layer kLayer draws the ring.
        if (!ring || !(p->layers & (1u << kLayer)))
            return;
        // Scales the unit square to the frame: in a 64 x 32 frame, the corner (1, 1) lands at (64,
        // 32).
        const float row0[4] = {p->width, 0, 0, 0}, row1[4] = {0, p->height, 0, 0}, row2[4] = {0, 0, 1, 0};
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrTransformMultiply(kGrTransformWorld, row0, row1, row2);
        GrModelSetTransform(ring, 0);
        GrTransformPop(kGrTransformWorld, 1);
        FrAddModels(frame, 1, &ring, kLayer);
    }
    void Scroll() {
        if (!ring)
            return;
        GrTransformPush(kGrTransformTexture);
        GrTransformIdentity(kGrTransformTexture);
        // Shifting u by -offset moves the texture around the ring as offset grows.
        GrTransformTranslate(kGrTransformTexture, {-offset, 0, 0});
        GrModelSetTextureTransform(ring, 0);
        GrTransformPop(kGrTransformTexture, 1);
    }
};

}  // namespace

float UiAnimSelectionAdvance(float offset, float seconds, float speed) {
    // Example: offset 0.9 after 0.25 s at speed 0.5 gives 1.025, which wraps to 0.025.
    const float next = offset + seconds * speed;
    return next - std::floor(next);
}

uintptr_t UiCtlAnimSelectionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiAnimSelectionGetOffset.code) {
        // A null out-pointer is ignored, and the code returns 0 either way.
        if (float* offset = FrLParam(kUiAnimSelectionGetOffset, l))
            *offset = UiCtlInstanceGetObject<CAnimSelection>(m)->offset;
        return 0;
    }
    return UiCtlInstance<CAnimSelection>(m, w, l);
}
