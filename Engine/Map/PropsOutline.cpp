/*
 * Builds the pathing outlines of props when a map is bloated, and answers ray tests against props
 * at run time. PropOutlineBuild walks the packed prop records. For each one it adds the prop's own
 * vertex list, then looks up its model file through Build's name cache. That cache reads each
 * collision file once into one shared record array. ModelStep simplifies that run of records into
 * scratch and places it by the prop's position, rotation and scale, numbering groups and portals
 * after those of earlier props through the running bases in Build. Ungrouped vertices go out
 * before grouped ones, followed by the portal pairs.
 */
#include "File.h"
#include "Log.h"
#include "MdlApi.h"
#include "Mem.h"
#include "PropsLocal.h"
#include "RtlMath.h"
#include "Str.h"
#include <cmath>
#include <limits>

// The pathing outlines of the props, made once when a map is bloated: each
// prop's own vertex list and its model file's outline, placed where the
// prop stands, with the model's groups and portals numbered map-wide. And
// the ray tests against props at run time.

namespace {

// One model file's records in the build's record array.
struct OutlineEntry {
    HashLink link;  // by StrHashNoCaseW of the name
    wchar_t* name;
    // The entry's records are the run of count records starting at index first of Build::records;
    // count stays 0 when the collision file does not open.
    uint32_t count;
    uint32_t first;
    // Unscaled; PropOutlineBuild multiplies it by each prop's scale.
    float radius;
};

// A model file's outline record: {u8 group, u8 flags, u8 portal, u8 second
// group, f32 x, y, z}.
struct ModelPoint {
    // Each field is widened from one byte of the packed word 0.
    uint32_t group, flags, portal, second;
    float x, y, z;
};

// Word 0 is unpacked low byte first: 0x02000105 gives group 5, flags 1, portal 0, second 2. Words
// 1 to 3 are copied bit for bit into floats.
ModelPoint Decode(const ModelInfoRecord& r) {
    ModelPoint p;
    p.group = r.words[0] & 0xFF;
    p.flags = (r.words[0] >> 8) & 0xFF;
    p.portal = (r.words[0] >> 16) & 0xFF;
    p.second = r.words[0] >> 24;
    MemCopy(&p.x, &r.words[1], 4);
    MemCopy(&p.y, &r.words[2], 4);
    MemCopy(&p.z, &r.words[3], 4);
    return p;
}

struct Build {
    // Groups already numbered map-wide. A model's local group g becomes groupBase + g, so map
    // group 0 still means no group.
    uint32_t groupBase = 0;
    // The caller's array, indexed by map group, holding the ordinal of the prop that owns each
    // group.
    Array<uint16_t>* owners = nullptr;
    // Grouped and ungrouped vertices are kept apart so that the output can list all ungrouped ones
    // first.
    Array<PropOutlineVertex> grouped{0x10000};
    Array<PropOutlineVertex> ungrouped{0x10000};
    // Portals already numbered; 16 bits, so the sum wraps past 65535.
    uint16_t portalBase = 0;
    MsProgress* progress = nullptr;
    Hash<OutlineEntry> cache;
    Array<ModelInfoRecord> records{256};  // of every cached file, in runs
    Array<ModelPoint> scratch{256};       // empty between props

    // Entries are chained through their link field.
    Build() { cache.Init(HASH_OFFSET(OutlineEntry, link)); }
    // Frees every cached entry and its name copy; the arrays free themselves.
    ~Build() {
        while (OutlineEntry* e = cache.First()) {
            cache.Remove(e);
            MemFree(e->name);
            MemFree(e);
        }
    }
};

// The radius of the first bounds record of kind 0, else of the last one.
float BoundsRadius(const Array<ModelInfoRecord>& bounds) {
    // Stays 0 when there are no bounds records.
    float radius = 0;
    for (uint32_t i = 0; i < bounds.Count(); ++i) {
        // The radius is read before the kind test, so a loop that never breaks leaves the last
        // record's radius.
        MemCopy(&radius, &bounds[i].words[1], 4);
        if (bounds[i].words[0] == 0)
            break;
    }
    return radius;
}

// The cache entry of a model file, read on first use; null when the
// archive does not hold the file.
OutlineEntry* Lookup(Build* build, const wchar_t* name) {
    const uint32_t hash = StrHashNoCaseW(name);
    OutlineEntry* entry =
        build->cache.Find(hash, [name](const OutlineEntry* e) { return !StrCompareNoCaseW(e->name, name); });
    if (entry)
        return entry;
    // A map that names a model the archive lacks cannot be baked: the bloat
    // fails, and the load takes its fallback.
    if (const uint32_t id = FileNameToId(name); id && !FileExistsId(nullptr, id, 0)) {
        LogPrintfA(2, "Prop FileExists: %08x", id);
        return nullptr;
    }
    // Zeroed so that count and radius stay 0 when the collision file does not open. The entry is
    // cached either way, so later props naming the same file do not try again.
    entry = static_cast<OutlineEntry*>(MEM_ALLOC(sizeof(OutlineEntry), kMemZero));
    entry->name = StrDupW(name);
    // Taken before reading, so the records the read appends form this entry's run.
    entry->first = build->records.Count();
    build->cache.Insert(entry, hash);
    uint32_t error = 0;
    if (HFile file = ModelOpenCollisionFile(name, &error)) {
        Array<ModelInfoRecord> bounds(16);
        ModelReadFileInfo(file, nullptr, nullptr, &build->records, &bounds);
        HandleClose(file);
        // The run is whatever the read appended.
        entry->count = build->records.Count() - entry->first;
        entry->radius = BoundsRadius(bounds);
    }
    return entry;
}

// Copies the records into the scratch array, dropping points that lie
// within 2 units of the line through their neighbours.
void Simplify(Build* build, const OutlineEntry* entry) {
    // ModelStep clears scratch on each of its return paths, which keeps this precondition.
    ASSERT(build->scratch.Empty());
    const uint32_t n = entry->count;
    const ModelInfoRecord* records = build->records.Data() + entry->first;
    uint32_t i = 0;
    // Each kept point s may swallow the points after it. That happens only when s has flag bits 0
    // and 1 clear, and only while the next point p shares s's flags, group and portal, is not
    // flagged 2, and lies within 2 units of the line from s to the point after p. The last record
    // is always kept, since a point is dropped only when it has a successor.
    while (i < n) {
        const ModelPoint s = Decode(records[i]);
        build->scratch.Add(s);
        uint32_t j = i + 1;
        if (!(s.flags & 3)) {
            while (j + 1 < n) {
                const ModelPoint p = Decode(records[j]);
                if ((p.flags & 2) || p.flags != s.flags || p.group != s.group || p.portal != s.portal)
                    break;
                const ModelPoint q = Decode(records[j + 1]);
                const float r = MathRsqrtEstimate((s.x - q.x) * (s.x - q.x) + (q.y - s.y) * (q.y - s.y));
                // Signed distance of p from the line s–q: a cross product times the reciprocal
                // length. For s = (0, 0), q = (10, 0), p = (5, 1): ((5 · 0) + (1 · -10)) · 0.1 =
                // -1, so p is dropped. A NaN offset also ends the run.
                const float off = ((p.x - s.x) * (q.y - s.y) + (p.y - s.y) * (s.x - q.x)) * r;
                if (!(std::fabs(off) < 2.0f))
                    break;
                ++j;
            }
        }
        i = j;
    }
}

// The largest coordinate a placed outline point may have: beyond it the
// model file's numbers are not a map's.
constexpr float kOutlineReach = 2097151.0f;

// Places the scratch points of one prop. x' = scale · (x · fy + y · fx) + position, y' = scale ·
// (y · fy − x · fx) + position. For example, fx = 0, fy = 1, scale 2, point (3, 4), position (100,
// 200) gives (106, 208). x and y are rounded to whole units; z is only scaled and offset. Fails
// when a point leaves kOutlineReach.
bool ModelStep(Build* build, uint32_t ordinal, const OutlineEntry* entry, const float position[3], float fx,
               float fy, float scale) {
    Simplify(build, entry);
    // Infinite, so the first point never counts as a repeat.
    float previous[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity()};
    uint32_t previousGroup = 255;
    // A point flagged 2 ends a run, so the identical point after it is kept rather than merged.
    uint32_t previousEnded = 0;
    uint32_t largestGroup = 0;
    uint32_t largestPortal = 0;
    for (const ModelPoint& m : build->scratch) {
        const float px = scale * (m.x * fy + m.y * fx) + position[0];
        const float py = scale * (m.y * fy - m.x * fx) + position[1];
        // Written as a negated test so that a NaN coordinate is rejected too.
        if (!(std::fabs(px) <= kOutlineReach && std::fabs(py) <= kOutlineReach)) {
            LogPrintfA(2, "PropsBloat(): outline point of prop %u at (%g, %g) lies off any map", ordinal, double(px),
                       double(py));
            // Cleared before returning so that the next Simplify finds scratch empty.
            build->scratch.Clear();
            return false;
        }
        const float x = float(MathRoundI(px));
        const float y = float(MathRoundI(py));
        const float z = scale * m.z + position[2];
        // A repeat has the same rounded position and group as the point before it. Previous is
        // updated even for skipped repeats, so a run of equal points collapses to one.
        const bool repeat = x == previous[0] && y == previous[1] && z == previous[2] && m.group == previousGroup &&
                            !previousEnded;
        previous[0] = x;
        previous[1] = y;
        previous[2] = z;
        previousGroup = m.group;
        previousEnded = m.flags & 2;
        if (repeat)
            continue;
        // Local group 0 stays 0; other groups are offset by groupBase. Flag 4 marks the portal
        // vertices that PropOutlineBuild pairs.
        PropOutlineVertex v = {x, y, z, m.group ? build->groupBase + m.group : 0, m.flags, 0, 0};
        if (m.portal) {
            v.portal = uint16_t(build->portalBase + m.portal);
            v.secondGroup = uint16_t(m.second ? build->groupBase + m.second : 0);
            v.flags |= 4;
        }
        (m.group ? build->grouped : build->ungrouped).Add(v);
        // Only kept points count toward the largest group and portal, because repeats continue
        // before these lines.
        largestGroup = std::max(largestGroup, m.group);
        largestPortal = std::max(largestPortal, m.portal);
    }
    build->scratch.Clear();
    build->portalBase = uint16_t(build->portalBase + largestPortal);
    if (largestGroup) {
        Array<uint16_t>* owners = build->owners;
        // For example, groupBase 10 and largest group 3: owners grows to 14 entries, entries 11 to
        // 13 get the ordinal, and groupBase becomes 13. The ordinal is truncated to 16 bits.
        const uint32_t needed = build->groupBase + largestGroup + 1;
        while (owners->Count() < needed)
            owners->Add(0);
        for (uint32_t g = 1; g <= largestGroup; ++g)
            (*owners)[build->groupBase + g] = uint16_t(ordinal);
        build->groupBase += largestGroup;
    }
    return true;
}

// Copies, so p need not be aligned.
float ReadF32(const uint8_t* p) {
    float v;
    MemCopy(&v, p, 4);
    return v;
}

}  // namespace

// Each record is kPropsBloatedRecord bytes, followed by r[47] vertices of two f32 each, so records
// vary in length. The fields are: u16 model index at 0, position at 2, rotation pair at 26 and 30,
// scale at 38, the scaled radius written back at 42, and flags at 46. A failure returns false with
// vertices and portals untouched, though owners may already have grown.
bool PropOutlineBuild(uint32_t count, uint8_t* records, uint32_t size, const wchar_t* names, MsProgress* progress,
                      Array<PropOutlineVertex>* vertices, Array<uint16_t>* owners, Array<PropPoint3>* portals) {
    ASSERT((records || !count) && vertices && owners && portals);
    Array<const wchar_t*> table(64);
    if (names) {
        // The names form a double-NUL list; its order gives the model indices.
        for (const wchar_t* name = names; *name; name += StrLenW(name) + 1)
            table.Add(name);
    }
    Build build;
    build.owners = owners;
    build.progress = progress;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Offset never passes size, since it only advances by a length just checked to fit, so
        // neither subtraction wraps.
        if (size - offset < kPropsBloatedRecord) {
            LogPrintfA(2, "PropsBloat(): prop %u runs past the chunk", i);
            return false;
        }
        uint8_t* r = records + offset;
        const uint32_t n = r[47];
        if (size - offset - kPropsBloatedRecord < 8 * n) {
            LogPrintfA(2, "PropsBloat(): vertices of prop %u run past the chunk", i);
            return false;
        }
        uint16_t nameIndex;
        MemCopy(&nameIndex, r, 2);
        if (nameIndex >= table.Count()) {
            LogPrintfA(2, "PropsBloat(): prop %u names model %u of %u", i, nameIndex, table.Count());
            return false;
        }
        const OutlineEntry* entry = Lookup(&build, table[nameIndex]);
        if (!entry)
            return false;
        const float position[3] = {ReadF32(r + 2), ReadF32(r + 6), ReadF32(r + 10)};
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* v = r + kPropsBloatedRecord + 8 * k;
            // The prop's own vertices have z 0 and no group; the last one is flagged 2 to end its
            // loop.
            build.ungrouped.Add({ReadF32(v), ReadF32(v + 4), 0, 0, uint32_t(k + 1 == n ? 2 : 0), 0, 0});
        }
        const float scale = ReadF32(r + 38);
        const float radius = entry->radius * scale;
        // The record is changed in place: the model's radius times the prop's scale.
        MemCopy(r + 42, &radius, 4);
        // The model outline is added only when its file gave records and the prop is not flagged
        // kPropNoOutline.
        if (entry->count && !(r[46] & kPropNoOutline) &&
            !ModelStep(&build, i, entry, position, ReadF32(r + 26), ReadF32(r + 30), scale))
            return false;
        offset += kPropsBloatedRecord + 8 * n;
        if (progress)
            MsProgressSetFraction(progress, float(i + 1) / float(count));
    }
    if (build.ungrouped.Count())
        vertices->AddRange(build.ungrouped.Data(), build.ungrouped.Count());
    if (build.grouped.Count())
        vertices->AddRange(build.grouped.Data(), build.grouped.Count());
    // Grouped records never carry portal points.
    for (uint32_t i = 0; i + 1 < build.ungrouped.Count(); ++i) {
        const PropOutlineVertex& a = build.ungrouped[i];
        if (!(a.flags & 4))
            continue;
        const PropOutlineVertex& b = build.ungrouped[i + 1];
        portals->Add({a.x, a.y, a.z});
        portals->Add({b.x, b.y, b.z});
    }
    return true;
}

// ---- Ray tests ----

uint32_t PropsIntersectBounds(const PropsContext* context, uint32_t index, const float origin[3],
                              const float direction[3], float* distance) {
    ASSERT(context && index < context->props.Count() && origin && direction && distance);
    // A distance below 0.1, or NaN, never hits.
    if (!(*distance >= 0.1f))
        return 0;
    const IProps::Prop* prop = context->props[index];
    const PropModelRecord* record = prop->modelRecord;
    // The prop's bound is a circle in the plane, with the model radius scaled, plus a z span.
    const float circle[3] = {prop->position[0], prop->position[1], record->radius * prop->scale};
    const float delta[3] = {direction[0] * *distance, direction[1] * *distance, direction[2] * *distance};
    float t0 = 0, t1 = 0;
    // t0 and t1 are parameters along delta; the height test and the distance below use them.
    if (!MathSegmentCircle2(circle, origin, delta, &t0, &t1))
        return 0;
    const float top = prop->position[2] - prop->scale * record->top;
    const float bottom = prop->position[2] - prop->scale * record->bottom;
    const float z0 = origin[2] + delta[2] * t0;
    const float z1 = origin[2] + delta[2] * t1;
    // A miss when both ends of the crossing lie beyond the same end of the span from top to
    // bottom.
    if ((z0 <= top && z1 <= top) || (z0 >= bottom && z1 >= bottom))
        return 0;
    // The new distance is the horizontal length to the entry point t0; z is left out.
    const float dx = delta[0] * t0, dy = delta[1] * t0;
    *distance = MathSqrtEstimate(dx * dx + dy * dy);
    return 1;
}

uint32_t PropsIntersectModel(const PropsContext* context, uint32_t index, const float origin[3],
                             const float direction[3], float* distance) {
    ASSERT(context && index < context->props.Count() && origin && direction && distance);
    const IProps::Prop* prop = context->props[index];
    // Only props stamped with the context's current frame are tested.
    if (!prop->model || !prop->partCount || prop->frameStamp != context->frame)
        return 0;
    uint32_t hit = 0;
    for (uint32_t i = 0; i < prop->partCount; ++i)
        hit |= PropsGetModelOps()->intersectPart(context->parts[prop->firstPart + i], origin, direction, distance);
    return hit;
}

uint32_t PropsIntersectVisible(const PropsContext* context, const float origin[3], const float direction[3],
                               float* distance, uint32_t* ordinal, uint32_t* set) {
    ASSERT(context && origin && direction && distance && ordinal && set);
    *ordinal = 0;
    *set = 0;
    uint32_t hit = 0;
    for (const IProps::Prop* prop : context->visible) {
        if (!prop->model)
            continue;
        uint32_t found = 0;
        if (PropsGetModelOps()->intersectRay(prop->model, origin, direction, distance, &found)) {
            // Overwritten on each hit, so they name the last prop in visible order that reported
            // one.
            hit = 1;
            *ordinal = prop->ordinal;
            *set = found;
        }
    }
    return hit;
}
