#include "StLocal.h"

// The import has checked every offset that a walk can follow, so nothing
// here tests the blobs again.

namespace {

struct Query {
    StContext* context;
    const float* start;  // the whole segment: every fraction is of it
    const float* end;
    uint32_t mask;
    float radius;
    float* fraction;
};

}  // namespace

static float Dot(const uint8_t* plane, const float p[3]) {
    return StF32(plane) * p[0] + StF32(plane + 4) * p[1] + StF32(plane + 8) * p[2] + StF32(plane + 12);
}

// The nudges of 1e-8 pull both ends of the crossing interval a little
// toward the start, so a segment grazing a face along its plane counts as
// entering it.
static bool TestShape(const uint8_t* planes, uint32_t count, const float a[3], const float b[3], float radius,
                      float* fraction) {
    float enter = -1, exit = 1;
    bool startOut = false, endOut = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* plane = planes + i * kStPlaneSize;
        const float s = Dot(plane, a) - radius;
        const float e = Dot(plane, b) - radius;
        if (s > 0 && e > 0)
            return false;
        if (s > 0)
            startOut = true;
        if (e > 0)
            endOut = true;
        if (s < 0 && e < 0)
            continue;
        if (radius != 0) {
            // The grown solid is only entered, through the faces the
            // segment runs against.
            const float along = StF32(plane) * (b[0] - a[0]) + StF32(plane + 4) * (b[1] - a[1]) +
                                StF32(plane + 8) * (b[2] - a[2]);
            if (along < 0) {
                const float t = (s - 1e-8f) / (s - e);
                enter = t > enter ? t : enter;
            }
        } else if (e < s) {
            const float t = (s - 1e-8f) / (s - e);
            enter = t > enter ? t : enter;
        } else {
            const float t = (s + 1e-8f) / (s - e);
            exit = t < exit ? t : exit;
        }
    }
    if (!startOut) {
        // A start inside the solid: the camera's grown test keeps the eye
        // out; a plain sight line from inside is not stopped by it.
        if (radius > 0) {
            *fraction = 0;
            return true;
        }
        return false;
    }
    if ((enter >= exit && endOut) || enter <= -1)
        return false;
    *fraction = enter > 0 ? enter : 0;
    return true;
}

static void Transform(const uint8_t* rows, const float p[3], float out[3]) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = Dot(rows + 16 * i, p);
}

static void TestNode(const Query& q, const uint8_t* node) {
    StContext* context = q.context;
    const StMap* map = context->map;
    const uint32_t count = StU32(node + 12);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = StU32(node + kStNodeSize + 4 * i);
        if (context->stamps[index] == context->queries)
            continue;
        context->stamps[index] = context->queries;
        const uint8_t* blocker = map->blockers.Data() + index * kStBlockerSize;
        float a[3], b[3];
        Transform(blocker + 4, q.start, a);
        Transform(blocker + 4, q.end, b);
        const uint32_t state = context->states[index];
        const uint8_t* shapes = map->shapes.Data();
        const uint32_t group = StU32(blocker);
        const uint32_t shapeCount = StU32(shapes + group);
        for (uint32_t k = 0; k < shapeCount; ++k) {
            const uint8_t* shape = shapes + StU32(shapes + group + 4 + 4 * k);
            const uint32_t flags = StU32(shape);
            if (!(flags & q.mask & (kStShapeCamera | kStShapeDefault)))
                continue;
            if (((flags & kStShapeState1) && state != 1) || ((flags & kStShapeState2) && state != 2))
                continue;
            float f;
            if (TestShape(shape + 8, StU32(shape + 4), a, b, q.radius, &f) && f < *q.fraction)
                *q.fraction = f;
        }
    }
}

// Pieces of the segment go down the tree; a piece within the radius of a
// split goes to both sides, and it stays a radius walk below, so a solid
// near a deeper split is still met.
static void Walk(const Query& q) {
    StContext* context = q.context;
    const uint8_t* nodes = context->map->nodes.Data();
    const float r = q.radius > 0 ? q.radius : 0;
    StWalkItem root = {0, 0, {q.start[0], q.start[1], q.start[2]}, {q.end[0], q.end[1], q.end[2]}};
    context->pending.Clear();
    context->pending.Add(root);
    while (!context->pending.Empty()) {
        StWalkItem item = context->pending.Pop();
        const uint8_t* node = nodes + item.node;
        TestNode(q, node);
        const float split = StF32(node + 8);
        const float u = item.a[item.axis] - split;
        const float v = item.b[item.axis] - split;
        const uint32_t child0 = StU32(node), child1 = StU32(node + 4);
        const uint32_t axis = item.axis ^ 1;
        if (u > r && v > r) {
            if (child1)
                context->pending.Add({child1, axis, {item.a[0], item.a[1], item.a[2]}, {item.b[0], item.b[1], item.b[2]}});
            continue;
        }
        if (u <= -r && v <= -r) {
            if (child0)
                context->pending.Add({child0, axis, {item.a[0], item.a[1], item.a[2]}, {item.b[0], item.b[1], item.b[2]}});
            continue;
        }
        StWalkItem low = {child0, axis, {}, {}}, high = {child1, axis, {}, {}};
        if (u == v) {
            // Along the split within the radius: no crossing point, so each
            // side takes the whole piece.
            MemCopy(low.a, item.a, 12);
            MemCopy(low.b, item.b, 12);
            MemCopy(high.a, item.a, 12);
            MemCopy(high.b, item.b, 12);
        } else {
            const float t = u / (u - v);
            float p[3];
            for (uint32_t i = 0; i < 3; ++i)
                p[i] = item.a[i] + t * (item.b[i] - item.a[i]);
            const bool startAbove = u >= v;
            MemCopy(low.a, startAbove ? p : item.a, 12);
            MemCopy(low.b, startAbove ? item.b : p, 12);
            MemCopy(high.a, startAbove ? item.a : p, 12);
            MemCopy(high.b, startAbove ? p : item.b, 12);
        }
        if (child0)
            context->pending.Add(low);
        if (child1)
            context->pending.Add(high);
    }
}

bool StQuerySegment(StContext* context, const float start[3], const float end[3], uint32_t mask, float* fraction,
                    float radius) {
    ASSERT_AS(context, "StApi");
    ASSERT_AS(start && end && fraction, "StApi");
    if (context->map->nodes.Empty())
        return false;
    if (++context->queries == 0) {
        // The counter wrapped: stamps of the round before must not match.
        MemFill(context->stamps.Data(), 0, context->stamps.Count() * 4);
        context->queries = 1;
    }
    *fraction = 1;
    const Query q = {context, start, end, mask ? mask : uint32_t(kStShapeDefault), radius, fraction};
    Walk(q);
    return *fraction < 1;
}
