/*
 * Builds a binary tree of each zone's outline edges inside one node array shared by all zones. It
 * walks that tree to test whether a point lies inside, whether it lies inside with a margin, and
 * which parts of a segment lie inside. The segment test also fills a zone's grid of two-bit cells,
 * and coverage queries read those cells for square tiles at several levels. A grid partition of
 * the zones' bounding boxes is built on the first query and extended as zones are added; it finds
 * the zones a world rectangle meets.
 */
#include "EdError.h"
#include "Partition.h"
#include "Random.h"
#include "Zn.h"
#include <cmath>

// A zone's outline is kept as a binary tree of its edges, each node's line
// dividing the plane into its front (inside a clockwise outline) and back;
// point and segment tests walk the tree instead of every edge. Edges are
// shuffled first with a fixed seed so that long outlines do not build a
// degenerate chain, and the tree comes out the same every time.

namespace {

struct Piece {
    // A segment from a to b. As a tree node's source edge, a becomes the node's point and b - a
    // its direction.
    float a[2], b[2];
};

// Splits closer than this to an end are not made: the end decides alone.
constexpr float kSplitLow = 0.0001f;
// These bound Crossing's fraction t. A crossing at t = 0.00005 makes no split, and the whole piece
// goes by the side of its middle.
constexpr float kSplitHigh = 0.9999f;

// The cross product of q - p with d: positive in front, negative behind, zero on the line. With p
// = (0, 0) and d = (1, 0), q = (0, -1) gives 1 (front) and q = (0, 1) gives -1. Its size is the
// distance to the line times the length of d.
float SideOf(const ZnBspNode& n, const float q[2]) {
    return (q[0] - n.p[0]) * n.d[1] - (q[1] - n.p[1]) * n.d[0];
}

// Appends a leaf for the piece and returns its index. The Add may move the array's storage, so no
// reference into nodes may be held across this call.
int32_t NewNode(Array<ZnBspNode>* nodes, const Piece& piece) {
    ZnBspNode node;
    node.p[0] = piece.a[0];
    node.p[1] = piece.a[1];
    node.d[0] = piece.b[0] - piece.a[0];
    node.d[1] = piece.b[1] - piece.a[1];
    node.front = node.back = -1;
    nodes->Add(node);
    return int32_t(nodes->Count() - 1);
}

// Where a piece crosses the node's line, as a fraction along it; false when
// it does not cross inside the split range.
bool Crossing(float s0, float s1, float* t) {
    // Equal sides (a piece parallel to the line, or lying on it) give no crossing, which also
    // keeps the division below from dividing by zero.
    if (s0 == s1)
        return false;
    *t = s0 / (s0 - s1);
    // t falls inside (0, 1) only when s0 and s1 have opposite signs. s0 = 2, s1 = -2 gives t =
    // 0.5, while s0 = 1, s1 = 3 gives t = -0.5 and no split.
    return *t > kSplitLow && *t < kSplitHigh;
}

void SplitAt(const Piece& piece, float t, Piece* first, Piece* second) {
    // The point at fraction t from a towards b. Both halves share it, so they join exactly.
    const float m[2] = {piece.a[0] + t * (piece.b[0] - piece.a[0]), piece.a[1] + t * (piece.b[1] - piece.a[1])};
    *first = {{piece.a[0], piece.a[1]}, {m[0], m[1]}};
    *second = {{m[0], m[1]}, {piece.b[0], piece.b[1]}};
}

float MidSide(const ZnBspNode& n, const Piece& piece) {
    const float mid[2] = {0.5f * (piece.a[0] + piece.b[0]), 0.5f * (piece.a[1] + piece.b[1])};
    // A piece lying on the line gets 0 here, which every caller treats as the back side.
    return SideOf(n, mid);
}

struct Pending {
    int32_t node;
    Piece piece;
};

// The piece cut by the node's line: two halves with the sides their ends
// lie on when it crosses, else the piece whole with the side of its middle.
// Returns how many pieces there are.
uint32_t SplitByNode(const ZnBspNode& node, const Piece& piece, Piece halves[2], float sides[2]) {
    const float s0 = SideOf(node, piece.a), s1 = SideOf(node, piece.b);
    float t = 0;
    if (Crossing(s0, s1, &t)) {
        SplitAt(piece, t, &halves[0], &halves[1]);
        // On a split the two ends lie on opposite sides, so one half goes to the front and the
        // other to the back.
        sides[0] = s0;
        sides[1] = s1;
        return 2;
    }
    halves[0] = piece;
    sides[0] = MidSide(node, piece);
    return 1;
}

// Pushes an edge down from root, splitting it at each node line it crosses. Each resulting piece
// hangs as a new leaf where its side has no child yet. The explicit stack keeps deep trees off the
// call stack.
void Insert(Array<ZnBspNode>* nodes, int32_t root, const Piece& edge) {
    Array<Pending> stack{8};
    stack.Add({root, edge});
    while (stack.Count()) {
        const Pending at = stack.Pop();
        // Copied, not referenced, because NewNode below may move the array while this node's
        // children are still read.
        const ZnBspNode node = (*nodes)[uint32_t(at.node)];
        Piece halves[2];
        float sides[2];
        const uint32_t n = SplitByNode(node, at.piece, halves, sides);
        for (uint32_t k = 0; k < n; ++k) {
            const bool front = sides[k] > 0;
            const int32_t child = front ? node.front : node.back;
            if (child >= 0) {
                stack.Add({child, halves[k]});
                continue;
            }
            const int32_t leaf = NewNode(nodes, halves[k]);
            // Looked up again after NewNode, whose append may have moved the parent.
            ZnBspNode& parent = (*nodes)[uint32_t(at.node)];
            (front ? parent.front : parent.back) = leaf;
        }
    }
}

const ZnBspNode* Nodes(const ZnZones* zones) {
    return zones->bsp.Data();
}

}  // namespace

// Takes count points and makes count - 1 edges, each from one point to the next. No edge runs from
// the last point back to the first, so a closed outline repeats its first point at the end. New
// nodes are appended after any already in nodes, and the root's index is returned.
int32_t ZnZoneBsp(Array<ZnBspNode>* nodes, uint32_t count, const float* xy) {
    ASSERT(nodes && xy && count >= 3);
    const uint32_t n = count - 1;
    Array<Piece> edges;
    edges.Make(n);
    for (uint32_t i = 0; i < n; ++i)
        edges[i] = {{xy[2 * i], xy[2 * i + 1]}, {xy[2 * i + 2], xy[2 * i + 3]}};
    RandomMinStd generator;
    RandomSetSeed(&generator, 0);
    for (uint32_t i = 0; i < n; ++i) {
        // Each slot swaps with any slot, itself included. Seed 0 gives the same order on every
        // run.
        const uint32_t j = RandomNextParkMiller(&generator) % n;
        const Piece swap = edges[i];
        edges[i] = edges[j];
        edges[j] = swap;
    }
    const int32_t root = NewNode(nodes, edges[0]);
    for (uint32_t i = 1; i < n; ++i)
        Insert(nodes, root, edges[i]);
    return root;
}

uint32_t ZnZoneContains(const ZnZones* zones, const IZones::Zone* zone, const float point[2]) {
    ASSERT(zones && zone && point && zone->bspRoot >= 0);
    const ZnBspNode* nodes = Nodes(zones);
    int32_t i = zone->bspRoot;
    for (;;) {
        const ZnBspNode& node = nodes[i];
        // A point exactly on a node's line (side 0) goes to the back. Falling off a missing front
        // child means inside (1); falling off a missing back child means outside (0).
        if (SideOf(node, point) > 0) {
            if (node.front < 0)
                return 1;
            i = node.front;
        } else {
            if (node.back < 0)
                return 0;
            i = node.back;
        }
    }
}

// Returns 1 only when every branch the widened point reaches ends at a missing front child. Any
// branch ending at a missing back child returns 0 at once. With r = 0 no node takes both branches,
// and the walk is the same as ZnZoneContains.
uint32_t ZnZoneContainsWithMargin(const ZnZones* zones, const IZones::Zone* zone, const float point[2], float r) {
    ASSERT(zones && zone && point && zone->bspRoot >= 0);
    const ZnBspNode* nodes = Nodes(zones);
    Array<int32_t> stack{16};
    stack.Add(zone->bspRoot);
    while (stack.Count()) {
        const ZnBspNode& node = nodes[stack.Pop()];
        const float s = SideOf(node, point);
        const float length2 = node.d[0] * node.d[0] + node.d[1] * node.d[1];
        // s is the distance times the length of d, so comparing squares tests distance < r without
        // a square root. With d = (3, 4) and the point 1 unit away, s = 5, and r = 2 gives 25 < 4
        // * 25: within the margin.
        if (s * s < r * r * length2) {
            // The line passes within r: both sides must hold the point.
            if (node.front < 0 || node.back < 0)
                return 0;
            stack.Add(node.front);
            stack.Add(node.back);
        } else if (s > 0) {
            if (node.front >= 0)
                stack.Add(node.front);
        } else {
            if (node.back < 0)
                return 0;
            stack.Add(node.back);
        }
    }
    return 1;
}

// The segment from start to start + vector is cut at each line like an inserted edge. some becomes
// 1 when any piece ends at a missing front child, and all becomes 0 when any piece ends at a
// missing back child. Every piece ends at one of these, so a segment wholly inside gives (1, 1)
// and one wholly outside gives (0, 0).
void ZnZoneClassifySegment(const ZnZones* zones, const IZones::Zone* zone, const float start[2], const float vector[2],
                           uint32_t* someInside, uint32_t* allInside) {
    ASSERT(zones && zone && start && vector && someInside && allInside && zone->bspRoot >= 0);
    const ZnBspNode* nodes = Nodes(zones);
    uint32_t some = 0, all = 1;
    Array<Pending> stack{16};
    stack.Add({zone->bspRoot, {{start[0], start[1]}, {start[0] + vector[0], start[1] + vector[1]}}});
    while (stack.Count()) {
        const Pending at = stack.Pop();
        const ZnBspNode& node = nodes[at.node];
        Piece halves[2];
        float sides[2];
        const uint32_t n = SplitByNode(node, at.piece, halves, sides);
        for (uint32_t k = 0; k < n; ++k) {
            const int32_t child = sides[k] > 0 ? node.front : node.back;
            if (child >= 0)
                stack.Add({child, halves[k]});
            else if (sides[k] > 0)
                some = 1;
            else
                all = 0;
        }
    }
    *someInside = some;
    *allInside = all;
}

// ---- Coverage ----

static uint32_t RowBytes(const IZones::Zone* zone) {
    // Four two-bit cells go to a byte, so a row takes the zone's cell width divided by 4,
    // truncated.
    return uint32_t(zone->x1 - zone->x0) / 4;
}

static uint32_t ReadCell(const IZones::Zone* zone, const uint8_t* raster, int32_t x, int32_t y) {
    const uint32_t column = uint32_t(x - zone->x0);
    const uint8_t byte = raster[uint32_t(y - zone->y0) * RowBytes(zone) + column / 4];
    // The first cell of a byte sits in its top two bits. Column 5 is byte 1, shifted by 6 - 2 * 1
    // = 4, so it reads bits 5 and 4.
    return byte >> (6 - 2 * (column & 3)) & 3;
}

// Writes each cell with |=, so the zone's raster bytes must be zero beforehand. A cell is 3 when
// all four sides lie wholly inside, and 1 as soon as the outline cuts one side. Otherwise, when
// some side lies wholly outside, ZnZoneContains at the corner (wx, wy) picks 1 or 0.
void ZnZoneRasterFill(const ZnZones* zones, const IZones::Zone* zone, uint8_t* raster) {
    ASSERT(zones && zone && raster);
    for (int32_t y = zone->y0; y < zone->y1; ++y) {
        for (int32_t x = zone->x0; x < zone->x1; ++x) {
            const float wx = float(x) * kZnRasterCell, wy = float(y) * kZnRasterCell;
            // The four sides as start and vector, with c = kZnRasterCell. Two run along +x, from
            // (wx, wy) and from (wx, wy + c). Two run along -y, from (wx, wy + c) and from (wx +
            // c, wy + c).
            const float sides[4][4] = {{wx, wy, kZnRasterCell, 0},
                                       {wx, wy + kZnRasterCell, kZnRasterCell, 0},
                                       {wx, wy + kZnRasterCell, 0, -kZnRasterCell},
                                       {wx + kZnRasterCell, wy + kZnRasterCell, 0, -kZnRasterCell}};
            uint32_t value = 3;
            bool decided = false;
            for (const auto& side : sides) {
                uint32_t some = 0, all = 0;
                ZnZoneClassifySegment(zones, zone, side, side + 2, &some, &all);
                if (some && !all) {
                    value = 1;
                    decided = true;
                    break;
                }
                if (!all)
                    value = 0;
            }
            if (!decided && value != 3) {
                const float corner[2] = {wx, wy};
                value = ZnZoneContains(zones, zone, corner) ? 1 : 0;
            }
            const uint32_t column = uint32_t(x - zone->x0);
            raster[uint32_t(y - zone->y0) * RowBytes(zone) + column / 4] |= uint8_t(value << (6 - 2 * (column & 3)));
        }
    }
}

uint32_t ZnZoneRasterCell(const ZnZones* zones, const IZones::Zone* zone, int64_t x, int64_t y) {
    ASSERT(zones && zone);
    // Cells outside the zone's rectangle read as 0. The comparisons are in 64 bits, so any x and y
    // may be asked before the narrowing below.
    if (x < int64_t(zone->x0) || x >= int64_t(zone->x1) || y < int64_t(zone->y0) || y >= int64_t(zone->y1))
        return 0;
    return ReadCell(zone, zones->raster.Data() + zone->rasterOffset, int32_t(x), int32_t(y));
}

uint32_t ZnZoneCoverage(const ZnZones* zones, const IZones::Zone* zone, uint32_t level, int32_t x, int32_t y) {
    ASSERT(zones && zone && level < kZnLevelCount);
    int64_t rx0, ry0, n;
    // A level 0 tile is half a raster cell: tile x reads cell x >> 1, which floors negatives (-1
    // gives -1). Above level 0 a tile spans n = 2^(level - 1) cells a side: at level 3, n = 4 and
    // tile x = 2 covers cells 8 to 11.
    if (level == 0) {
        rx0 = x >> 1;
        ry0 = y >> 1;
        n = 1;
    } else {
        n = int64_t(1) << (level - 1);
        rx0 = int64_t(x) * n;
        ry0 = int64_t(y) * n;
    }
    // The tile clipped to the zone's rectangle; a tile that misses it entirely reads 0.
    const int64_t bx0 = rx0 > zone->x0 ? rx0 : zone->x0, by0 = ry0 > zone->y0 ? ry0 : zone->y0;
    const int64_t bx1 = rx0 + n < zone->x1 ? rx0 + n : zone->x1, by1 = ry0 + n < zone->y1 ? ry0 + n : zone->y1;
    if (bx1 <= bx0 || by1 <= by0)
        return 0;
    // Clipped-away cells count as outside, so only an unclipped tile can be 3.
    const bool whole = bx0 == rx0 && by0 == ry0 && bx1 == rx0 + n && by1 == ry0 + n;
    const uint8_t* raster = zones->raster.Data() + zone->rasterOffset;
    bool any3 = false, all3 = true;
    for (int64_t j = by0; j < by1; ++j) {
        for (int64_t i = bx0; i < bx1; ++i) {
            const uint32_t v = ReadCell(zone, raster, int32_t(i), int32_t(j));
            // Any 1 decides at once. Otherwise no 3 gives 0, all 3 over a whole tile gives 3, and
            // a mix gives 1.
            if (v == 1)
                return 1;
            if (v == 3)
                any3 = true;
            else
                all3 = false;
        }
    }
    if (!any3)
        return 0;
    return all3 && whole ? 3 : 1;
}

// ---- The partition of zones ----

struct ZnZoneMember {
    IPartition::Entry entry;  // first: the partition's entry offset is 0
    // Index of the zone in zones->zones, the value ZnZonesQuery reports.
    uint32_t zone;
};

void ZnZonesInsertPartition(ZnZones* zones) {
    ASSERT(zones);
    if (!zones->partition) {
        zones->partition = new CPartition;
        PartitionConstruct(zones->partition);
        zones->partition->entryOffset = 0;
        // The grid's cells are 1536 units a side, counted from the map's
        // west and north edges; a map whose sides are not whole cells gets
        // one more so that its east and south strips are covered too.
        const float side = 16 * 96.0f;
        IPartition::Rect rect = {zones->rect[0], zones->rect[1], zones->rect[2], zones->rect[3]};
        // Subtracting 0.001 before rounding up keeps a sliver of overrun from adding a cell. A
        // width of 3072.5 gives ceil(2.0003 - 0.001) = 2 columns, while 3100 gives 3 columns and a
        // grid 4608 wide.
        const float columns = std::ceil((rect.maxX - rect.minX) / side - 0.001f);
        const float rows = std::ceil((rect.maxY - rect.minY) / side - 0.001f);
        // A zero or negative extent gives no cells.
        rect.maxX = rect.minX + (columns > 0 ? columns : 0) * side;
        rect.minY = rect.maxY - (rows > 0 ? rows : 0) * side;
        PartitionSetup(zones->partition, rect, 16);
    }
    // Only zones without a member yet are added, so members[i] stands for zone i and a later call
    // adds just the new zones.
    for (uint32_t i = zones->members.Count(); i < zones->zones.Count(); ++i) {
        auto* member = new ZnZoneMember;
        member->zone = i;
        zones->members.Add(member);
        const IZones::Zone& zone = zones->zones[i];
        const float* xy = zones->vertices.Data() + 2 * zone.firstVertex;
        // The box is the bounding box of the zone's vertices, starting from its first vertex, so a
        // zone needs at least one.
        IPartition::Rect box = {xy[0], xy[1], xy[0], xy[1]};
        for (uint32_t v = 1; v < zone.vertexCount; ++v) {
            box.minX = std::fmin(box.minX, xy[2 * v]);
            box.maxX = std::fmax(box.maxX, xy[2 * v]);
            box.minY = std::fmin(box.minY, xy[2 * v + 1]);
            box.maxY = std::fmax(box.maxY, xy[2 * v + 1]);
        }
        PartitionUpdate(zones->partition, member, box);
    }
}

void ZnZonesReleasePartition(ZnZones* zones) {
    ASSERT(zones);
    if (zones->partition) {
        // Members leave the partition before it is destroyed. They are deleted even without a
        // partition, and the emptied list makes the next insert rebuild every member.
        for (ZnZoneMember* member : zones->members)
            PartitionRemove(zones->partition, member);
        PartitionDestroy(zones->partition);
        delete zones->partition;
        zones->partition = nullptr;
    }
    for (ZnZoneMember* member : zones->members)
        delete member;
    zones->members.Free();
}

// The zones met by a world rectangle, each once, by index.
void ZnZonesQuery(ZnZones* zones, const float rect[4], Array<uint32_t>* out) {
    ASSERT(zones && rect && out);
    // The partition is built on first use and extended when zones were added since the last build.
    if (zones->members.Count() < zones->zones.Count() || !zones->partition)
        ZnZonesInsertPartition(zones);
    const IPartition::Rect r = {rect[0], rect[1], rect[2], rect[3]};
    PartitionQuery(zones->partition, PartitionCellRect(zones->partition, r));
    Array<ZnZoneMember*> found{16};
    PartitionCollect(zones->partition, &found);
    // Zone indices are appended to out, which is not cleared first.
    for (ZnZoneMember* member : found)
        out->Add(member->zone);
}
