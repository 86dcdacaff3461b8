/*
 * Turns the Stripped Path chunk into its Bloated form by running seven writers in a fixed order
 * over one shared Bloat record. Four writers read the input through its cursor (header, seed
 * points tag 7, checksum tag 14, end tag 255), so the input must hold these in that order. The
 * path maps (tag 8), prop owners (tag 12) and obstacles (tag 13) are generated. Gather merges the
 * terrain flood with the collision and prop outlines into plane-tagged segments, portals and
 * seeds, and BuildMaps turns each plane's run into a path map. The CRCs of tags 8 and 13 are XORed
 * together before WriteStale compares the result with the carried value.
 */
#include "Coll.h"
#include "Crc.h"
#include "Log.h"
#include "MapLocal.h"
#include "MsChunk.h"
#include "PathBuild.h"
#include "PathChunk.h"
#include "Props.h"
#include "RtlMath.h"
#include "Str.h"
#include "Trn.h"
#include "Zn.h"
#include <cmath>

// The shipped Path chunk holds a header, the seed points and the checksum
// of what its bloat should give; the bloat floods the terrain from the
// seeds, adds the collision and prop outlines, builds a path map per plane
// and gathers the obstacles, and marks the result stale when its checksum
// differs from the carried one.

constexpr uint32_t kPathSignature = 0xeefe704c;
constexpr uint32_t kPathVersion = 12;
// u32 signature, u8 version and a u32 carried word, read as 4 + 1 + 4 bytes.
constexpr uint32_t kStrippedHeaderSize = 9;
// Seeds are rounded to whole units in fixed-point arithmetic that holds
// 17 bits of magnitude.
constexpr float kSeedLimit = 131071;

namespace {

struct Bloat {
    uint32_t version;
    uint32_t flags;
    const float* rect;
    TrnTerrain* terrain;
    const PathBloatProps* props;
    ZnZones* zones;
    const CollRecord* collision;
    MsProgress* progress;
    const uint8_t* cursor;
    const uint8_t* end;
    Array<uint8_t>* out;
    // XOR of payload CRCs, filled by WritePathMaps and WriteObstacles and read by WriteStale.
    uint32_t checksum = 0;
    Array<PathFloodPoint> seeds{16};
    Array<PathBuildSegment> segments{256};
    Array<PathBuildPortal> portals{16};
    Array<PathBuildSeed> seedRecords{16};
    Array<uint16_t> owners{16};
};

}  // namespace

static void Put(Array<uint8_t>* out, const void* bytes, uint32_t n) {
    out->AddRange(static_cast<const uint8_t*>(bytes), n);
}

static void Put32(Array<uint8_t>* out, uint32_t v) {
    Put(out, &v, 4);
}

static void Put16(Array<uint8_t>* out, uint16_t v) {
    Put(out, &v, 2);
}

// The CRC-32 of the payload after the sub-chunk header at sizePos.
static uint32_t PayloadCrc(const Array<uint8_t>* out, uint32_t sizePos) {
    // sizePos addresses the u32 size field, so the payload starts 4 bytes after it.
    const uint32_t start = sizePos + 4;
    return CrcCompute(0, out->Data() + start, out->Count() - start);
}

static bool WriteHeader(Bloat* b) {
    if (uint32_t(b->end - b->cursor) < kStrippedHeaderSize) {
        LogPrintfA(2, "PathBloat(): header cut short");
        return false;
    }
    uint32_t signature, carried;
    MemCopy(&signature, b->cursor, 4);
    const uint8_t version = b->cursor[4];
    MemCopy(&carried, b->cursor + 5, 4);
    if (signature != kPathSignature || version != kPathVersion) {
        LogPrintfA(2, "PathBloat(): signature %#x version %u", signature, version);
        return false;
    }
    b->cursor += kStrippedHeaderSize;
    // The version is widened from a byte to a u32 in the Bloated header; the carried word is kept
    // as read.
    Put32(b->out, signature);
    Put32(b->out, kPathVersion);
    Put32(b->out, carried);
    return true;
}

static bool WriteSeeds(Bloat* b) {
    if (!MsChunkExpect(kMapFormStripped, &b->cursor, b->end, 7, nullptr) || b->end - b->cursor < 2) {
        LogPrintfA(2, "PathBloat(): no seed points");
        return false;
    }
    uint16_t count;
    MemCopy(&count, b->cursor, 2);
    // Division keeps the check free of overflow. Example: count 5 needs 40 bytes after the count;
    // 42 bytes left gives (42 - 2) / 8 = 5 and passes, while 41 gives 4 and fails.
    if (uint32_t(b->end - b->cursor - 2) / 8 < count) {
        LogPrintfA(2, "PathBloat(): %u seed points run past the chunk", count);
        return false;
    }
    // The count and the points are copied verbatim, so the Bloated header can carry the exact size
    // and needs no patching.
    const uint32_t size = 2 + 8u * count;
    b->seeds.Make(count);
    if (count)
        MemCopy(b->seeds.Data(), b->cursor + 2, 8u * count);
    MsChunkBegin(kMapFormBloated, 7, size, nullptr, b->out);
    Put(b->out, b->cursor, size);
    b->cursor += size;
    return true;
}

// The upper end (larger y, on equal y larger x) starts a build segment.
static bool StartsAt(float ax, float ay, float bx, float by) {
    // Example: (0, 5) and (3, 5) have equal y, and 0 > 3 is false, so the segment starts at (3,
    // 5).
    return ay > by || (ay == by && ax > bx);
}

void PathBloatAddOutline(uint32_t count, const PathOutlineVertex* vertices, Array<PathBuildSegment>* segments,
                         Array<PathBuildPortal>* portals, Array<PathBuildSeed>* seeds) {
    ASSERT((vertices || !count) && segments && portals && seeds);
    // base is the portal count when the current group began, so portal numbers restart at 0 for
    // each run of one group. A group that reappears later starts a new numbering.
    uint32_t group = ~0u, base = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PathOutlineVertex& r = vertices[i];
        if (r.group != group) {
            group = r.group;
            base = portals->Count();
        }
        if (r.flags & kPathOutlineSingle) {
            // A single vertex seeds its group's flood and forms no segment.
            seeds->Add({double(r.x), double(r.y), uint16_t(r.group)});
            continue;
        }
        // A chain that runs off the end of the list ends there.
        if ((r.flags & kPathOutlineChainEnd) || i + 1 == count)
            continue;
        const PathOutlineVertex& n = vertices[i + 1];
        const bool rStarts = StartsAt(r.x, r.y, n.x, n.y);
        // s and e are the start and end chosen by StartsAt, so every segment runs from its upper
        // end to its lower one.
        const PathOutlineVertex& s = rStarts ? r : n;
        const PathOutlineVertex& e = rStarts ? n : r;
        PathBuildSegment segment;
        segment.x0 = s.x;
        segment.y0 = s.y;
        segment.x1 = e.x;
        segment.y1 = e.y;
        segment.dx = segment.x1 - segment.x0;
        segment.dy = segment.y1 - segment.y0;
        if (segment.dx == 0 && segment.dy == 0) {
            LogPrintfA(0, "Degenerate pathing segment at (%g, %g)", segment.x0, segment.y0);
            continue;
        }
        segment.plane = uint16_t(r.group);
        segment.portal = kPathNoPortal;
        if (r.flags & kPathOutlinePortal) {
            segment.portal = uint16_t(portals->Count() - base);
            uint8_t sides = 0;
            // Side bits follow the segment's direction: SideStart marks side 1 when r is the start
            // and side 2 when the pair was swapped, and SideOther does the reverse.
            if (r.flags & kPathOutlineSideStart)
                sides |= rStarts ? 1 : 2;
            if (r.flags & kPathOutlineSideOther)
                sides |= rStarts ? 2 : 1;
            portals->Add({uint16_t(r.group), r.secondGroup, r.portal, sides});
        }
        segments->Add(segment);
    }
}

static bool Gather(Bloat* b) {
    Array<float> heights(1024);
    uint32_t size[2] = {0, 0};
    // size receives the height grid's dimensions, which are passed on to the flood together with
    // the heights.
    TrnMapReadHeights(b->terrain, size, &heights);
    Array<PathOutlineVertex> outline(64);
    Array<Vec2> portalPoints(16);
    if (b->collision)
        CollAddToPathBuild(b->collision, &outline, &portalPoints);
    if (b->props) {
        outline.AddRange(b->props->vertices, b->props->vertexCount);
        portalPoints.AddRange(b->props->portalPoints, b->props->portalPointCount);
    }
    // Seeds come from the file: one the rounding below cannot hold fails
    // the bloat before anything is flooded from it.
    for (const PathFloodPoint& p : b->seeds)
        if (!(fabsf(p.x) < kSeedLimit && fabsf(p.y) < kSeedLimit)) {
            // Reached for NaN coordinates too, because every comparison with NaN is false and the
            // test is written as !(a && b).
            LogPrintfA(2, "PathBloat(): seed point (%g, %g) out of range", double(p.x), double(p.y));
            return false;
        }
    const float origin[2] = {b->rect[0], b->rect[3]};
    // The portal points are passed as flood points, which the assert ties to Vec2's size.
    static_assert(sizeof(Vec2) == sizeof(PathFloodPoint));
    PathFloodTerrain(b->version, size, heights.Data(), origin, b->flags, b->seeds.Count(), b->seeds.Data(),
                     portalPoints.Count(), reinterpret_cast<const PathFloodPoint*>(portalPoints.Data()),
                     &b->segments);
    if (b->segments.Empty()) {
        LogPrintfA(2, "PathBloat(): the terrain flood found no walls (%u seed points)", b->seeds.Count());
        return false;
    }
    for (const PathFloodPoint& p : b->seeds) {
        // Whole units, then down to a multiple of 4 toward zero.
        const int32_t x = MathRoundI(p.x) / 4 * 4, y = MathRoundI(p.y) / 4 * 4;
        // Integer division truncates toward zero: 10.6 rounds to 11, then becomes 8; -10.6 becomes
        // -11, then -8. Flood seeds go to plane 0, ahead of any seeds from the outlines.
        b->seedRecords.Add({double(x), double(y), 0});
    }
    PathBloatAddOutline(outline.Count(), outline.Data(), &b->segments, &b->portals, &b->seedRecords);
    if (b->props)
        b->owners.AddRange(b->props->owners, b->props->ownerCount);
    return true;
}

// One path map per plane, each from the runs of segments, portals and
// seeds that carry its plane.
static bool BuildMaps(Bloat* b) {
    Array<uint8_t>* out = b->out;
    // The map count is written as 0 and patched after the loop with the number of maps built so
    // far, even when a plane fails.
    const uint32_t countAt = out->Count();
    Put32(out, 0);
    // One link table is shared by every plane's build and freed after the loop, on success or
    // failure.
    PathPortalLinkTable* links = PathPortalLinkTableCreate();
    uint32_t built = 0, seg = 0, portal = 0, seed = 0;
    bool ok = true;
    for (uint32_t plane = 0;; ++plane) {
        // Each array is consumed in runs of equal plane, so its entries must be grouped by plane
        // in ascending order.
        uint32_t segEnd = seg, portalEnd = portal, seedEnd = seed;
        while (segEnd < b->segments.Count() && b->segments[segEnd].plane == plane)
            ++segEnd;
        while (portalEnd < b->portals.Count() && b->portals[portalEnd].plane == plane)
            ++portalEnd;
        while (seedEnd < b->seedRecords.Count() && b->seedRecords[seedEnd].plane == plane)
            ++seedEnd;
        // Plane 0 takes the whole range; the props' planes are quick.
        MsProgress* progress = plane == 0 ? b->progress : nullptr;
        if (progress)
            MsProgressPush(progress, 1);
        const uint32_t done = PathBuildMap(kMapFormBloated, plane, segEnd - seg, b->segments.Data() + seg,
                                           portalEnd - portal, b->portals.Data() + portal, seedEnd - seed,
                                           b->seedRecords.Data() + seed, progress, links, out);
        if (progress)
            MsProgressPop(progress);
        if (!done) {
            LogPrintfA(2, "Failed to build path map for map index %d", plane);
            ok = false;
            break;
        }
        ++built;
        seg = segEnd;
        portal = portalEnd;
        seed = seedEnd;
        // The loop ends once every segment is consumed, so the planes built are those the segments
        // carry.
        if (seg == b->segments.Count())
            break;
        if (b->segments[seg].plane != plane + 1) {
            // The props' outlines number their planes from 1 without gaps.
            LogPrintfA(2, "PathBloat(): path map %u follows path map %u", b->segments[seg].plane, plane);
            ok = false;
            break;
        }
    }
    MemCopy(out->Data() + countAt, &built, 4);
    // Example: four prop owners but segments only on planes 0 to 2 give built 3, which fails the
    // bloat.
    if (ok && built < b->owners.Count()) {
        LogPrintfA(2,
                   "This map has %u pathable props but only %u pathing maps were built. This can happen when there "
                   "are props that have nothing but degenerate pathing segments. Check for props that have been "
                   "placed in ways that would invalidate their pathing.  For example a horizontal walkable plane "
                   "that has been rotated making it vertical would cause this error.Check ZirIzor.log for the "
                   "locations of the degenerate pathing data.",
                   b->owners.Count(), built);
        ok = false;
    }
    PathPortalLinkTableDestroy(links);
    return ok;
}

static bool WritePathMaps(Bloat* b) {
    // Gathering takes 0.2 of this chunk's progress range and building takes 0.8.
    if (b->progress)
        MsProgressPush(b->progress, 0.2f);
    const bool gathered = Gather(b);
    if (b->progress)
        MsProgressPop(b->progress);
    if (!gathered)
        return false;
    uint32_t at = 0;
    // Size 0 is a placeholder that MsChunkEnd patches after BuildMaps; on failure it stays
    // unpatched.
    MsChunkBegin(kMapFormBloated, 8, 0, &at, b->out);
    if (b->progress)
        MsProgressPush(b->progress, 0.8f);
    const bool built = BuildMaps(b);
    if (b->progress)
        MsProgressPop(b->progress);
    if (!built)
        return false;
    MsChunkEnd(kMapFormBloated, at, b->out);
    b->checksum ^= PayloadCrc(b->out, at);
    return true;
}

static bool WriteMapProps(Bloat* b) {
    const uint32_t count = b->owners.Count();
    // The count is written as a u16.
    if (count > 0xffff) {
        LogPrintfA(2, "PathBloat(): %u pathable props", count);
        return false;
    }
    // The size is exact up front: the u16 count plus one u16 per owner.
    MsChunkBegin(kMapFormBloated, 12, 2 + 2 * count, nullptr, b->out);
    Put16(b->out, uint16_t(count));
    for (uint16_t owner : b->owners)
        Put16(b->out, owner);
    return true;
}

static bool WriteObstacles(Bloat* b) {
    Array<ZnPlacement> placed(64);
    // Placements from the zones, if any, become circles of position and size; with no zones an
    // empty list is still passed to the build.
    if (b->zones)
        ZnCollectPlacements(b->zones, 2, 1, &placed);
    Array<PathObstaclePlacement> circles(64);
    for (const ZnPlacement& p : placed)
        circles.Add({p.position[0], p.position[1], p.size});
    PathObstacleStore store;
    const uint32_t ok = PathObstacleBuild(b->rect, circles.Count(), circles.Data(), &store);
    // When the build fails, no sub-chunk is written and nothing is XORed in, but the store is
    // still freed.
    if (ok) {
        uint32_t at = 0;
        MsChunkBegin(kMapFormBloated, 13, 0, &at, b->out);
        PathObstacleWrite(b->out, &store);
        MsChunkEnd(kMapFormBloated, at, b->out);
        b->checksum ^= PayloadCrc(b->out, at);
    }
    PathObstacleFree(&store);
    return ok != 0;
}

static bool WriteStale(Bloat* b) {
    // A 4-byte carried value followed by one byte that is passed over; the output rewrites that
    // byte with a freshly computed flag.
    if (!MsChunkExpect(kMapFormStripped, &b->cursor, b->end, 14, nullptr) || b->end - b->cursor < 5) {
        LogPrintfA(2, "PathBloat(): no checksum");
        return false;
    }
    uint32_t carried;
    MemCopy(&carried, b->cursor, 4);
    b->cursor += 5;
    MsChunkBegin(kMapFormBloated, 14, 5, nullptr, b->out);
    Put32(b->out, carried);
    // Correct only because WritePathMaps and WriteObstacles run before this writer.
    const uint8_t stale = b->checksum != carried ? 1 : 0;
    Put(b->out, &stale, 1);
    return true;
}

static bool WriteEnd(Bloat* b) {
    if (!MsChunkExpect(kMapFormStripped, &b->cursor, b->end, 255, nullptr)) {
        LogPrintfA(2, "PathBloat(): no end");
        return false;
    }
    // The Bloated end is a full header with size 0.
    MsChunkBegin(kMapFormBloated, 255, 0, nullptr, b->out);
    return true;
}

uint32_t PathBloat(uint32_t version, uint32_t flags, const float rect[4], uint32_t size, const uint8_t* data,
                   TrnTerrain* terrain, const PathBloatProps* props, ZnZones* zones, const CollRecord* collision,
                   MsProgress* progress, Array<uint8_t>* out) {
    ASSERT(rect && terrain && out && (data || !size));
    Bloat b;
    b.version = version;
    b.flags = flags;
    b.rect = rect;
    b.terrain = terrain;
    b.props = props;
    b.zones = zones;
    b.collision = collision;
    b.progress = progress;
    b.cursor = data;
    b.end = data + size;
    b.out = out;
    // Order matters: the readers consume the input in sequence, and WriteStale needs the finished
    // checksum. The first failing writer stops the bloat and leaves out holding whatever earlier
    // writers appended.
    static bool (*const kWriters[])(Bloat*) = {WriteHeader,   WriteSeeds, WritePathMaps, WriteMapProps,
                                                WriteObstacles, WriteStale, WriteEnd};
    for (auto writer : kWriters)
        if (!writer(&b))
            return 0;
    return 1;
}

uint32_t PathKindBloat(uint32_t targetForm, uint32_t, uint32_t size, const uint8_t* data, const wchar_t*,
                       MapBloatState* state, MsProgress* progress, Array<uint8_t>* out) {
    ASSERT(state && out);
    // The path maps need the ground to flood and the props' outlines, which
    // the Props chunk's bloat leaves in the state. Without either the chunk
    // is copied and the map loads without path maps.
    if (targetForm != kMapFormBloated || !state->terrain || !state->props || !data)
        return 1;
    const auto* context = static_cast<const PropsContext*>(state->props);
    Array<PropOutlineVertex> vertices(64);
    Array<PropPoint2> points(16);
    PropsGetPathSegments(context, &vertices, &points);
    // The props keep their outline records in the same layout; the build
    // takes its own types.
    Array<PathOutlineVertex> outline(64);
    for (const PropOutlineVertex& v : vertices)
        outline.Add({v.x, v.y, v.z, v.group, v.flags, v.portal, v.secondGroup});
    Array<Vec2> portalPoints(16);
    for (const PropPoint2& p : points)
        portalPoints.Add({p.x, p.y});
    // props points into local arrays that live only until this function returns, which covers the
    // PathBloat call below.
    PathBloatProps props = {};
    props.vertices = outline.Data();
    props.vertexCount = outline.Count();
    props.portalPoints = portalPoints.Data();
    props.portalPointCount = portalPoints.Count();
    props.owners = PropsGetOwners(context, &props.ownerCount);
    // The version comes from the map's parameters, as do the flags and the rect passed on to the
    // flood.
    return PathBloat(MapParamsVersion(&state->params), state->params.flags, state->params.rect, size, data,
                     state->terrain, &props, state->zones, static_cast<const CollRecord*>(state->collision),
                     progress, out);
}
