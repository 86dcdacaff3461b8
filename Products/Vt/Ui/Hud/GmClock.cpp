#include "GmClock.h"
#include "EdError.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "GrDyn.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Log.h"
#include <cmath>

namespace {

// Position, colour and one pair of texture coordinates.
constexpr GrFvf kFormat = 265;
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex) == 24);

constexpr float kPi = 3.14159265358979f;

// Where the sweep runs: up to each angle (from the middle of the top edge,
// clockwise on screen) the side it crosses, and the tangent of that range's
// end angle, which puts the range's last point on the corner it ends at.
struct SweepRow {
    float upTo;
    float slope;
    uint32_t side;
};
constexpr SweepRow kSweep[] = {
    {kPi / 4, 1, 3}, {3 * kPi / 4, -1, 2}, {5 * kPi / 4, 1, 1}, {7 * kPi / 4, -1, 0}, {2 * kPi, 0, 3},
};
constexpr uint32_t kSweepRows = sizeof(kSweep) / sizeof(kSweep[0]);

// A black of alpha 160 shared by every clock.
constexpr uint32_t kShade = 0xA0000000u;
constexpr uint32_t kShadeFlags = 992;
HGrMaterial s_shade = nullptr;
uint32_t s_clocks = 0;

// The point of a side for t, the tangent of the angle from the direction of
// increasing y towards increasing x.
void SidePoint(const FrRect& r, uint32_t side, float t, float* x, float* y) {
    float cx = 0.5f * (r.x0 + r.x1), cy = 0.5f * (r.y0 + r.y1);
    float a = 0.5f * (r.x1 - r.x0), b = 0.5f * (r.y1 - r.y0);
    switch (side) {
    case 0:
        *x = r.x0, *y = cy - a / t;
        break;
    case 1:
        *x = cx - b * t, *y = r.y0;
        break;
    case 2:
        *x = r.x1, *y = cy + a / t;
        break;
    default:
        *x = cx + b * t, *y = r.y1;
        break;
    }
}

void Rebuild(GmClock* c) {
    // A recharge of no length is over at once: nothing to divide by.
    if (c->duration <= 0)
        return;
    float angle = c->elapsed / c->duration * 2 * kPi;
    uint32_t first = 0;
    while (first < kSweepRows && !(kSweep[first].upTo > angle))
        ++first;
    if (first == kSweepRows)
        return;  // time is up: the set stays as it was
    const FrRect& r = c->rect;
    float cx = 0.5f * (r.x0 + r.x1), cy = 0.5f * (r.y0 + r.y1);
    uint32_t triangles = kSweepRows - first;
    auto* v = static_cast<Vertex*>(GrDynasetLockVertices(c->vertices, 3 * triangles));
    ASSERT(v);
    float px, py;
    SidePoint(r, kSweep[first].side, std::tan(angle), &px, &py);
    for (uint32_t row = first; row < kSweepRows; ++row) {
        float qx, qy;
        SidePoint(r, kSweep[row].side, kSweep[row].slope, &qx, &qy);
        *v++ = {cx, cy, 0, 0xFFFFFFFFu, 0.5f, 0.5f};
        *v++ = {px, py, 0, 0xFFFFFFFFu, 0.5f, 0.5f};
        *v++ = {qx, qy, 0, 0xFFFFFFFFu, 0.5f, 0.5f};
        px = qx, py = qy;
    }
    GrDynasetUnlockVertices(c->vertices, {r.x0, r.y0, 0}, {r.x1, r.y1, 0});
}

}  // namespace

void GmClockInit(GmClock* c, float duration) {
    ASSERT(c);
    c->elapsed = 0;
    c->rect = {0, 0, 0, 0};
    c->duration = duration;
    c->vertices = GrDynasetCreate(kFormat, 0);
    ASSERT(c->vertices);
    if (!s_clocks++)
        s_shade = GrBuildSolidMaterial(kShade, kShadeFlags, 0);
}

void GmClockRelease(GmClock* c) {
    ASSERT(c && c->vertices);
    HandleClose(c->vertices);
    c->vertices = nullptr;
    ASSERT(s_clocks > 0);
    if (--s_clocks)
        return;
    HandleClose(s_shade);
    s_shade = nullptr;
}

void GmClockSet(GmClock* c, float elapsed, float duration) {
    ASSERT(c && elapsed <= duration);
    // A recharge total of 0 comes from the server's skill data: said once
    // when a clock turns to one, not at every frame that sets it again.
    if (duration <= 0 && c->duration > 0)
        LogPrintfA(2, "GmClockSet(): a recharge of no length; the clock shows it over");
    c->elapsed = elapsed;
    c->duration = duration;
    Rebuild(c);
}

uint32_t GmClockAdvance(GmClock* c, float seconds) {
    ASSERT(c);
    float elapsed = c->elapsed + seconds;
    c->elapsed = elapsed < c->duration ? elapsed : c->duration;
    Rebuild(c);
    return c->elapsed < c->duration ? 1 : 0;
}

HGrModel GmClockCreateModel(GmClock* c, const FrRect& rect) {
    ASSERT(c && c->vertices && s_shade);
    c->rect = rect;
    Rebuild(c);
    HHandle geometry = c->vertices;
    HGrModel model = GrModelCreate(1, &geometry, &s_shade, nullptr, nullptr);
    ASSERT(model);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    return model;
}
