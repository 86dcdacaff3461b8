/*
 * Places and moves the card selector's cards using plain arithmetic. UiCardPathPosition spreads
 * cards around the middle of the 0 to 1 path, and UiCardScrollClamp bounds the scroll.
 * UiCardPathBuild fills a UiCardPath that UiCardPathPlace then samples as a Catmull-Rom spline.
 * Placing asserts that p lies in 0 to 1, so only positions of cards on screen may be placed. The
 * remaining functions are independent helpers for the spring, scale, flip timing and glow image.
 */
#include "UiCardGeom.h"
#include "EdError.h"
#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kSource = "UiCardSelect";
constexpr float kPi = 3.14159265358979f;

Vec3 Combine(Vec3 a, float ka, Vec3 b, float kb, Vec3 c, float kc, Vec3 d, float kd) {
    return {a.x * ka + b.x * kb + c.x * kc + d.x * kd, a.y * ka + b.y * kb + c.y * kc + d.y * kd,
            a.z * ka + b.z * kb + c.z * kc + d.z * kd};
}

}  // namespace

float UiCardPathPosition(uint32_t i, uint32_t n, uint32_t v, float scroll) {
    ASSERT_AS(v >= 2, kSource);
    const float span = float(v - 1);
    // Cards are spaced 1/(v-1) apart and centred on 0.5. For example, n=2 and v=4 give 0.333 and
    // 0.667 before scrolling.
    return 0.5f - float(n - 1) * 0.5f / span + float(i) / span + scroll;
}

float UiCardScrollClamp(float scroll, uint32_t n, uint32_t v) {
    ASSERT_AS(v >= 2, kSource);
    // For n=6 and v=4, t=(2.5-0)/3=0.833, so the scroll stays within ±0.833. For n=2 and v=4,
    // v-2>=n and the scroll is pinned to 0.
    const float t = (float(n - 1) * 0.5f - (float(v) * 0.5f - 2.0f)) / float(v - 1);
    if (t < 0 || v - 2 >= n)
        return 0;
    return std::clamp(scroll, -t, t);
}

void UiCardPathBuild(UiCardPath* path, const UiCardSelectorCreate& c, float width, float height) {
    ASSERT_AS(path && c.slots >= 2 && c.slots - 1 <= kUiCardMaxPathPoints, kSource);
    const float a = height > 0 ? width / height : 1.0f;
    const float b = c.cardHeight * 1.2f;
    // At 1600 by 900, a=1.778, and a card height of 0.6 gives b=0.72. Since 2/a=1.125 exceeds
    // that, the half width is fixed at 2 and the field of view at about 75 degrees.
    if (2.0f / a > b) {
        path->halfWidth = 2.0f;
        path->fov = 1.3089969f;
    } else {
        path->halfWidth = a * b;
        path->fov = 2.0f * std::atan(a * b * 0.3836635f);
    }
    const uint32_t m = c.slots - 1;
    // The points run in x from -r to r. Their depth is nearDepth at both ends and
    // nearDepth+r*(farDepth-nearDepth) at the middle, so the middle reaches farDepth only when r
    // is 1.
    const float r = (c.cardWidth + path->halfWidth) * 0.5f;
    path->count = m;
    for (uint32_t k = 0; k < m; ++k) {
        // One point has no half ellipse to spread over: it sits at the start.
        const float angle = m > 1 ? float(k) / float(m - 1) * kPi : 0.0f;
        path->points[k] = {-r * std::cos(angle), 0.0f, r * (c.farDepth - c.nearDepth) * std::sin(angle) + c.nearDepth};
    }
}

void UiCardPathPlace(const UiCardPath& path, float p, Vec3* position, Vec3* tangent) {
    if (!(p >= 0.0f && p <= 1.0f))
        AssertFail("", kSource, 372);
    ASSERT_AS(path.count >= 1, kSource);
    const uint32_t m = path.count;
    const float scaled = p * float(m - 1);
    // Clamping k keeps p=1 at t=1 of the last segment. For example, m=3 and p=1 give k=1 and t=1,
    // which lands on the last point.
    uint32_t k = uint32_t(std::floor(scaled));
    if (m >= 2 && k > m - 2)
        k = m - 2;
    const float t = scaled - float(k);
    // The phantom neighbours at each end repeat the end point. With a single point, all four are
    // that point.
    auto point = [&](int32_t j) { return path.points[std::clamp(j, 0, int32_t(m) - 1)]; };
    const Vec3 p0 = point(int32_t(k) - 1), p1 = point(int32_t(k)), p2 = point(int32_t(k) + 1),
               p3 = point(int32_t(k) + 2);
    const float t2 = t * t, t3 = t2 * t;
    // 0.5 (2 P1 + (P2 - P0) t + (2 P0 - 5 P1 + 4 P2 - P3) t^2 + (3 P1 - P0 - 3 P2 + P3) t^3)
    *position = Combine(p0, 0.5f * (-t + 2 * t2 - t3), p1, 0.5f * (2 - 5 * t2 + 3 * t3), p2,
                        0.5f * (t + 4 * t2 - 3 * t3), p3, 0.5f * (-t2 + t3));
    // These are the t-derivatives of the position weights. A zero-length derivative falls back to
    // the x axis.
    const Vec3 d = Combine(p0, 0.5f * (-1 + 4 * t - 3 * t2), p1, 0.5f * (-10 * t + 9 * t2), p2,
                           0.5f * (1 + 8 * t - 9 * t2), p3, 0.5f * (-2 * t + 3 * t2));
    const float length2 = Vec3Dot(d, d);
    *tangent = length2 < 1e-8f ? Vec3{1, 0, 0} : Vec3Scale(d, 1.0f / std::sqrt(length2));
}

void UiCardSpringStep(UiCardSpring* s, float dt) {
    ASSERT_AS(s && s->smoothTime > 0, kSource);
    const float omega = 2.0f / s->smoothTime;
    const float x = omega * dt;
    // e approximates exp(-x). With dt=0, e=1 and temp=0, which leaves current and velocity
    // unchanged.
    const float e = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
    const float change = s->current - s->target;
    const float temp = (s->velocity + omega * change) * dt;
    s->current = s->target + (change + temp) * e;
    s->velocity = (s->velocity - omega * temp) * e;
}

float UiCardScaleTarget(uint32_t flags) {
    // Selected outranks highlighted when both flags are set.
    if (flags & kUiCardSelected)
        return 1.2f;
    if (flags & kUiCardHighlighted)
        return 1.1f;
    return 1.0f;
}

float UiCardFlipStart(uint32_t i, uint32_t n) {
    // A single card has no one to follow: it flips at once.
    return n > 1 ? float(i) / float(n - 1) * 0.5f : 0.0f;
}

uint32_t UiCardGlowPixel(uint32_t x, uint32_t y) {
    // u and v map the 32 pixels onto -1 to just under 1. Pixel (16,16) gives d=1 and grey 200,
    // while the corners give d=0 and black, all fully opaque.
    const float u = 2.0f * (float(x) / 32.0f - 0.5f), v = 2.0f * (float(y) / 32.0f - 0.5f);
    const float d = std::max(0.0f, 1.0f - std::sqrt(u * u + v * v));
    const uint32_t grey = uint32_t(std::floor(d * d * 200.0f));
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
}
