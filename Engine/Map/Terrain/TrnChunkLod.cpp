/*
 * Decides each displayed chunk's level of detail and turns it into an index list.
 * TrnChunkRingUpdate gives a chunk a ring from its distance and sets the near and full-resolution
 * bits. TrnChunkPredecimate picks a quadtree selection and queues changed chunks and their
 * neighbours. TrnChunkDecimate turns that selection into bintree triangle bits and forces the
 * splits that keep it closed, and TrnChunkApplyEdge carries splits across tile borders. The state
 * bits make the order TrnChunkPredecimate, TrnChunkDecimate, TrnChunkFinalize, then
 * TrnChunkCommit, which moves pending geometry, material and indices into the model.
 */
#include "GrGeoset.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Mem.h"
#include "RtlMath.h"
#include "Str.h"
#include "TrnLocal.h"
#include "TrnTable.h"

// The level of detail of the displayed chunks: how far each is from the
// camera in whole chunks (its ring), which decides between the near mesh,
// full resolution and a decimated selection, and when it is retextured.

constexpr uint32_t kNearWanted = 0x1;  // ring 0, near mesh not built
// Same values as kTrnChunkNearWanted and kTrnChunkNearRing; both spellings are applied to the same
// state word.
constexpr uint32_t kNearRing = 0x4000;  // drawn at full resolution

// Reciprocal of the scale given to TrnSetLodScale, 1 until it is called. Ring distances are
// multiplied by it, and the corner distance factors are divided by it.
static float s_distanceScale = 1.0f;

// How far past a chunk's edge the camera may be and still see ring 0, by
// texture detail.
static const float kRingThresholds[5] = {1535.69287f, 1535.69287f, 3071.69287f, 3071.69287f, 3071.69287f};

// The scale is clamped to at least 0.1, so the stored value is at most about 10 (it is an estimate
// of the reciprocal). A terrain, when given, is flagged for a rescan.
void TrnSetLodScale(TrnTerrain* terrain, float scale) {
    s_distanceScale = MathRcpEstimate(scale > 0.1f ? scale : 0.1f);
    if (terrain)
        terrain->update.flags |= kTrnUpdateRescan;
}

float TrnGetLodScale() {
    return s_distanceScale;
}

// Measures how far the camera lies outside the chunk's square, as the larger of the x and y gaps
// (0 over the chunk), scales it, keeps it in metric and turns it into a ring from 0 to 3. With
// texture detail 2 or more it returns 1 when the chunk enters or leaves ring 0. Otherwise it
// returns 2 when the ring changed, and 0 in every other case.
uint32_t TrnChunkRingUpdate(TrnChunk* chunk, const TrnTerrain* terrain, const float camera[3]) {
    ASSERT(chunk && terrain && camera && terrain->tex.textureDetail <= 4);
    const float left = chunk->originX;
    const float north = chunk->originY;
    float dx = 0;
    if (camera[0] > left + 3072.0f)
        dx = camera[0] - (left + 3072.0f);
    else if (camera[0] < left)
        dx = left - camera[0];
    // The square spans originX to originX + 3072 and originY - 3072 to originY, so y grows toward
    // the north edge.
    float dy = 0;
    if (camera[1] > north)
        dy = camera[1] - north;
    else if (camera[1] < north - 3072.0f)
        dy = (north - 3072.0f) - camera[1];
    const float d = (dx > dy ? dx : dy) * s_distanceScale;
    chunk->metric = d;
    int32_t ring = 0;
    if (d > 0) {
        // Example with texture detail 0 and d = 5000: beyond is about 3464.3, which is about 1.13
        // chunks, so the ring is 2. Any d up to 1535.69 stays ring 0.
        const float beyond = d - kRingThresholds[terrain->tex.textureDetail];
        // Whole chunks past the threshold, at most 3: compared before
        // rounding, so that no distance reaches the rounding helper's limit.
        ring = beyond <= 0 ? 0 : beyond > 3.0f * 3072.0f ? 3 : MathCeilI(beyond / 3072.0f);
        ring = ring < 3 ? ring : 3;
    }
    const int32_t old = chunk->ring;
    chunk->ring = ring;
    const uint32_t before = chunk->state;
    // From texture detail 2 on, ring 0 also means the near mesh: kTrnChunkNear is set, and
    // kNearWanted is added only when Near was not already set.
    if (terrain->tex.textureDetail >= 2) {
        if (ring == 0) {
            if (!(before & uint32_t(kTrnChunkNear)))
                chunk->state |= kNearWanted;
            chunk->state |= uint32_t(kTrnChunkNear) | kNearRing;
            // Only entering ring 0 returns 1; a chunk already in the near ring returns 0.
            return before & kNearRing ? 0 : 1;
        } else {
            chunk->state &= ~(kNearWanted | uint32_t(kTrnChunkNear) | kNearRing);
            if (before & kNearRing)
                return 1;
        }
    } else if (ring == 0) {
        // Below texture detail 2, ring 0 is drawn at full resolution but never asks for the near
        // mesh.
        chunk->state = (chunk->state | kNearRing) & ~(kNearWanted | uint32_t(kTrnChunkNear));
    } else {
        chunk->state &= ~(kNearWanted | uint32_t(kTrnChunkNear) | kNearRing);
    }
    return ring != old ? 2 : 0;
}

// ---- Distance factor and selection --------------------------------------

void TrnChunkDistanceFactors(const TrnChunk* chunk, const float camera[3], float factors[4]) {
    ASSERT(chunk && camera && factors);
    // r is an estimate of 1 / (s_distanceScale * 5000). Each factor is the 3-D distance from the
    // camera to one corner at its stored height, plus a term in the fourth power of that distance,
    // times r.
    const float r = MathRcpEstimate(s_distanceScale * 5000.0f);
    for (uint32_t k = 0; k < 4; ++k) {
        // Bit 0 of k picks the east edge and bit 1 the south edge, giving NW, NE, SW, SE in the
        // order of corners.
        const float x = chunk->originX + (k & 1 ? 3072.0f : 0.0f);
        const float y = chunk->originY - (k & 2 ? 3072.0f : 0.0f);
        const float dx = camera[0] - x;
        const float dy = camera[1] - y;
        const float dz = camera[2] - chunk->corners[k];
        const float e2 = dx * dx + dy * dy + dz * dz;
        // At 5000 units with scale 1, the square root gives 5000, e2 is 2.5e7 and the extra term
        // 62.5, so the factor is about 1.0125. At 10000 units the extra term is 1000 and the
        // factor about 2.2.
        factors[k] = (MathSqrtEstimate(e2) + e2 * e2 * 1e-13f) * r;
    }
}

// Bilinear blend of the four corner factors at the node's grid position divided by 32: (0, 0)
// gives factors[0] and (32, 32) gives factors[3].
float TrnChunkFactorAt(const float factors[4], uint32_t node) {
    ASSERT(factors && node < kTrnQuadNodes);
    const TrnQuadNode& q = TrnTableGet()->quad[node];
    const float u = float(q.x) / 32.0f;
    const float v = float(q.y) / 32.0f;
    return (1 - u) * (1 - v) * factors[0] + u * (1 - v) * factors[1] + (1 - u) * v * factors[2] + u * v * factors[3];
}

// The largest side a node may be drawn at for a distance factor. Heights
// and camera come from outside: a huge, infinite or NaN factor only means
// far away, and never reaches the rounding helper.
static uint32_t WantedSide(float metric, uint32_t side) {
    // e is two thirds of the factor. The result is the largest power of two not above floor(e), at
    // least 1 and at most side. For example, metric 9 gives e = 6 and side 4, and metric 1 gives e
    // about 0.67, whole 0 and side 1.
    const float e = metric * (2.0f / 3.0f);
    if (!(e < 64.0f))
        return side;
    const int32_t whole = e > 0 ? MathFloorI(e) : 0;
    uint32_t f = 1;
    // For whole numbers, 2f <= 2 * whole + 1 is the same as f <= whole; with whole 0 the loop
    // never runs and f stays 1.
    while (2 * f <= uint32_t(2 * whole + 1))
        f *= 2;
    return f < side ? f : side;
}

// Only nodes 0 to 340 have a pyramid entry; any higher node counts as error 0.
static uint32_t ErrorOf(const TrnChunk* chunk, uint32_t node) {
    return node <= 340 ? chunk->pyramid[node] : 0;
}

// New selection of chunk->box from the camera; returns the changed edges
// (bit 0 west, 1 east, 2 north, 3 south) and sets *changed.
static uint32_t Select(TrnChunk* chunk, const float camera[3], bool* changed) {
    const TrnTable* tables = TrnTableGet();
    float factors[4];
    TrnChunkDistanceFactors(chunk, camera, factors);
    TrnChunkBox* box = &chunk->box;
    const TrnChunkBox* before = &chunk->previous;
    // Starts from the tile drawn as one square. Each visited node's split state is compared with
    // previous, and a node that differs adds its border bits.
    TrnChunkBoxClear(box);
    uint32_t edges = 0;
    uint32_t stack[64];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t c = stack[--depth];
        const uint32_t d = uint32_t(tables->quad[c].size);
        ASSERT(d >= 2);
        uint32_t f = WantedSide(TrnChunkFactorAt(factors, c), d);
        if (f < d) {
            // When distance asks for side f below d, the walk goes down first children to a node
            // of side f. It then climbs back, doubling f while the parent's error is at least each
            // child's and at most 6 above it. The subtraction is unsigned, so a child with the
            // larger error wraps to a huge value and stops the climb: parent 20 with child 27 does
            // not merge.
            uint32_t q = c;
            for (uint32_t s = d; s > f; s /= 2)
                q = 4 * q + 1;
            while (f < d) {
                const uint32_t p = (q - 1) / 4;
                bool merge = true;
                for (uint32_t k = 4 * p + 1; k <= 4 * p + 4 && merge; ++k)
                    merge = uint32_t(ErrorOf(chunk, p) - ErrorOf(chunk, k)) <= 6;
                if (!merge)
                    break;
                f *= 2;
                q = p;
            }
        }
        // A node whose own error is above 40 is split one level even when distance and merging
        // kept it whole.
        if (f == d && chunk->pyramid[c] > 40)
            f = d / 2;
        if (f < d) {
            TrnChunkBoxSplit(box, c);
            // Border bits mark sides whose squares changed split state; TrnChunkPredecimate queues
            // the neighbours on those sides.
            if (!TrnChunkBoxIsSplit(before, c))
                edges |= tables->quad[c].border;
            // Children are pushed 4 down to 1, so child 1 is visited first. Nodes of side 2 push
            // none.
            if (d > 2)
                for (uint32_t k = 4; k >= 1; --k)
                    stack[depth++] = 4 * c + k;
        } else if (TrnChunkBoxIsSplit(before, c)) {
            edges |= tables->quad[c].border;
        }
    }
    *changed = box->leafCount != before->leafCount || box->signature != before->signature;
    return edges;
}

// Adds a chunk to the decimate list at most once; kTrnChunkDecimateDue marks membership until
// TrnChunkDecimate clears it.
static void Queue(TrnChunk* chunk, TrnChunkList* list) {
    if (chunk->state & kTrnChunkDecimateDue)
        return;
    chunk->state |= kTrnChunkDecimateDue;
    list->Add(chunk);
}

void TrnChunkPredecimate(TrnChunk* chunk, const float camera[3], TrnChunkList* decimate) {
    ASSERT(chunk && camera && decimate && !(chunk->state & kTrnChunkFree));
    // previous takes over box's leaf list, bits and signature, so box can hold the new selection.
    // If nothing changed, the list is handed back below.
    TrnChunkBoxCopy(&chunk->previous, &chunk->box);
    bool changed = false;
    uint32_t edges = 0;
    // Ring 0 at full resolution ignores distance: every square and triangle is split, and all four
    // borders count as changed only when the signature differs from before.
    if (chunk->state & kTrnChunkNearRing) {
        TrnChunkBoxReset(&chunk->box);
        changed = chunk->box.signature != chunk->previous.signature;
        edges = changed ? 0xf : 0;
    } else {
        edges = Select(chunk, camera, &changed);
    }
    // No edge request from an earlier round may still be open here.
    ASSERT(chunk->sidesHandled == 0);
    // A chunk whose vertices were rebuilt is triangulated again even with the same selection; a
    // chunk never triangulated queues all four neighbours.
    if (chunk->state & kTrnChunkFresh) {
        chunk->state &= ~uint32_t(kTrnChunkFresh);
        changed = true;
    }
    if (chunk->state & kTrnChunkNew)
        edges = 0xf;
    if (changed) {
        // Until TrnChunkDecimate runs, the old selection in previous stays the one drawn.
        chunk->drawn = &chunk->previous;
        Queue(chunk, decimate);
    } else {
        TrnChunkBoxTake(&chunk->box, &chunk->previous);
    }
    for (uint32_t side = 0; side < 4; ++side)
        if (edges >> side & 1 && chunk->neighbours[side])
            Queue(chunk->neighbours[side], decimate);
}

// ---- Decimation ---------------------------------------------------------
//
// The triangles of a tile form one bintree (two roots, children 2t + 2 and
// 2t + 3); a triangle's bit in the chunk box says that it exists, and a
// triangle is split when its children exist. The triangulation has no
// crack while every split triangle's hypotenuse neighbour is split too, so
// each split forces the neighbour's; across a tile border the neighbour is
// the same-numbered triangle of the next chunk, asked for through the side
// lists and edge requests, so that a chunk triangulated again gets the
// splits of its neighbours back.

static const int8_t* CrossingSides() {
    // Per triangle: the tile side its hypotenuse lies on, or -1 inside.
    static int8_t sides[kTrnTriNodes];
    // The table is filled on the first call and reused afterwards.
    static bool made = false;
    if (!made) {
        const TrnTable* t = TrnTableGet();
        for (uint32_t n = 0; n < kTrnTriNodes; ++n) {
            const uint32_t x1 = t->vertexX[t->tri[n].h1], y1 = t->vertexY[t->tri[n].h1];
            const uint32_t x2 = t->vertexX[t->tri[n].h2], y2 = t->vertexY[t->tri[n].h2];
            // West, east, north and south follow x = 0, x = 32, y = 0 and y = 32 of the vertex
            // grid, the same order as neighbours and sides.
            sides[n] = x1 == 0 && x2 == 0     ? 0
                       : x1 == 32 && x2 == 32 ? 1
                       : y1 == 0 && y2 == 0   ? 2
                       : y1 == 32 && y2 == 32 ? 3
                                              : -1;
        }
        made = true;
    }
    return sides;
}

constexpr uint32_t kSplittable = kTrnTriNodes - 2048;  // levels 0 to 9 have children

// The 512 bytes hold 4096 triangle bits, triangle t at bit t % 8 of byte t / 8.
static bool TriExists(const TrnChunkBox* box, uint32_t t) {
    return box->triangles[t / 8] >> (t % 8) & 1;
}

static void TriSet(TrnChunkBox* box, uint32_t t) {
    box->triangles[t / 8] |= uint8_t(1u << (t % 8));
}

// A triangle counts as split when its first child 2t + 2 exists; the second child is not checked.
static bool TriSplit(const TrnChunkBox* box, uint32_t t) {
    return t < kSplittable && TriExists(box, 2 * t + 2);
}

// Each id goes in at most once (found by a linear search). Capacity starts at 32 and doubles when
// full.
static void SideAdd(TrnSideList* list, uint16_t id) {
    for (uint32_t k = 0; k < list->count; ++k)
        if (list->ids[k] == id)
            return;
    if (list->count == list->capacity) {
        list->capacity = list->capacity ? 2 * list->capacity : 32;
        list->ids = static_cast<uint16_t*>(MEM_REALLOC(list->ids, list->capacity * uint32_t(sizeof(uint16_t)), 0));
    }
    list->ids[list->count++] = id;
}

// Splits t and, recursively, whatever keeps the triangulation closed. A missing t first gets its
// parent split, and the hypotenuse neighbour follows: directly inside the tile, or as a side-list
// entry and an edge request across a border. A triangle already split ends the recursion.
static void ForceSplit(TrnChunk* chunk, uint32_t t, TrnEdgeRequestList* requests) {
    TrnChunkBox* box = &chunk->box;
    ASSERT(t < kSplittable);
    if (TriSplit(box, t))
        return;
    if (!TriExists(box, t)) {
        ASSERT(t >= 2);  // a root always exists
        ForceSplit(chunk, t / 2 - 1, requests);
    }
    TriSet(box, 2 * t + 2);
    TriSet(box, 2 * t + 3);
    chunk->state |= kTrnChunkFinalizeDue;  // an applied edge changes a finished chunk
    const uint32_t base = TrnTableGet()->tri[t].neighbour;
    const int32_t side = CrossingSides()[t];
    if (side < 0) {
        ForceSplit(chunk, base, requests);
        return;
    }
    TrnChunk* next = chunk->neighbours[side];
    if (!next)  // the map's edge, or a chunk not loaded
        return;
    SideAdd(&chunk->sides[side], uint16_t(base));
    // side ^ 1 is the same border seen from the neighbour: west 0 pairs with east 1, and north 2
    // with south 3.
    next->sidesIn |= uint8_t(1u << (side ^ 1));
    // Only one request per side is open at a time; TrnChunkApplyEdge clears the bit when it runs
    // the list.
    if (!(chunk->sidesHandled & (1u << side))) {
        chunk->sidesHandled |= uint8_t(1u << side);
        requests->Add({chunk->tileX, chunk->tileY, uint32_t(side)});
    }
}

static void Queue(TrnChunk* chunk, TrnChunkList* list);

// Turns the leaf list into triangle bits, forces the splits that keep them closed, rebuilds this
// chunk's side lists and queues any neighbour that lost forced splits. Afterwards box is the drawn
// selection, and the chunk waits for TrnChunkFinalize.
void TrnChunkDecimate(TrnChunk* chunk, const uint32_t grid[2], TrnChunkList* decimate, TrnEdgeRequestList* requests) {
    ASSERT(chunk && grid && decimate && requests && (chunk->state & kTrnChunkDecimateDue));
    const TrnTable* tables = TrnTableGet();
    TrnChunkBox* box = &chunk->box;
    TrnChunkBoxBuildList(box);
    // The old requests: what each neighbour got from this chunk so far.
    TrnSideList old[4];
    // Each side list is moved out, and the neighbour's sidesIn bit for this chunk is cleared, so
    // the lists below are built from nothing.
    for (uint32_t side = 0; side < 4; ++side) {
        old[side] = chunk->sides[side];
        chunk->sides[side] = {};
        if (chunk->neighbours[side])
            chunk->neighbours[side]->sidesIn &= uint8_t(~(1u << (side ^ 1)));
    }
    // At full resolution TrnChunkBoxReset has already set every triangle. Otherwise the bits are
    // rebuilt from each leaf's root triangles and all their ancestors up to root 0 or 1.
    if (!(chunk->state & kTrnChunkNearRing)) {
        MemZero(box->triangles, kTrnBoxTriangleBytes);
        for (uint32_t k = 0; k < box->listed; ++k) {
            const TrnQuadNode& leaf = tables->quad[TrnChunkBoxLeaf(box, k)];
            for (uint32_t root : leaf.tris)
                for (uint32_t t = root;; t = t / 2 - 1) {
                    TriSet(box, t);
                    if (t < 2)
                        break;
                }
        }
    }
    // The selection's own splits force their neighbours', inside the chunk
    // and (as requests) across its borders; a chunk at full resolution
    // only asks its neighbours.
    for (uint32_t t = 0; t < kSplittable; ++t)
            if (TriSplit(box, t)) {
                // Children are numbered above their parent, so splits that ForceSplit adds above t
                // are met later in this same loop.
                const uint32_t base = tables->tri[t].neighbour;
                const int32_t side = CrossingSides()[t];
                if (side < 0) {
                    ForceSplit(chunk, base, requests);
                } else if (TrnChunk* next = chunk->neighbours[side]) {
                    SideAdd(&chunk->sides[side], uint16_t(base));
                    next->sidesIn |= uint8_t(1u << (side ^ 1));
                    if (!(chunk->sidesHandled & (1u << side))) {
                        chunk->sidesHandled |= uint8_t(1u << side);
                        requests->Add({chunk->tileX, chunk->tileY, uint32_t(side)});
                    }
                }
            }
    // A neighbour that no longer gets some of its old forced splits may
    // coarsen again.
    for (uint32_t side = 0; side < 4; ++side) {
        TrnChunk* next = chunk->neighbours[side];
        if (next && !(next->state & kTrnChunkDecimateDue)) {
            // Neither list holds duplicates, so a shorter new list cannot keep every old id.
            // Otherwise each old id is searched for in the new list.
            bool kept = old[side].count <= chunk->sides[side].count;
            for (uint32_t k = 0; k < old[side].count && kept; ++k) {
                bool found = false;
                for (uint32_t j = 0; j < chunk->sides[side].count && !found; ++j)
                    found = chunk->sides[side].ids[j] == old[side].ids[k];
                kept = found;
            }
            if (!kept)
                Queue(next, decimate);
        }
        MemFree(old[side].ids);
    }
    chunk->drawn = box;
    chunk->state = (chunk->state & ~uint32_t(kTrnChunkDecimateDue | kTrnChunkNew)) | kTrnChunkFinalizeDue;
    // The old selection is no longer drawn, so its chain blocks go back to the pool.
    TrnChainFree(chunk->previous.pool, chunk->previous.chain);
    chunk->previous.chain = 0;
    chunk->previous.chainFill = 0;
}

// Where a neighbour keeps a side list aimed at this chunk (this chunk's sidesIn bit), the
// neighbour is asked once to apply it again. A chunk triangulated anew thus gets the neighbour's
// forced splits back.
void TrnChunkQueueEdgeRequests(TrnChunk* chunk, TrnEdgeRequestList* requests) {
    ASSERT(chunk && requests);
    for (uint32_t side = 0; side < 4; ++side) {
        TrnChunk* next = chunk->neighbours[side];
        if (!(chunk->sidesIn & (1u << side)) || !next || next->sidesHandled & (1u << (side ^ 1)))
            continue;
        next->sidesHandled |= uint8_t(1u << (side ^ 1));
        requests->Add({next->tileX, next->tileY, side ^ 1});
    }
}

void TrnChunkApplyEdge(TrnChunk* chunk, const uint32_t grid[2], TrnChunk* neighbour, uint32_t side,
                       TrnEdgeRequestList* requests) {
    ASSERT(chunk && grid && neighbour && requests && side <= 3 && chunk->neighbours[side] == neighbour);
    // Clearing the bit first lets later splits of chunk on this side queue a new request.
    chunk->sidesHandled &= uint8_t(~(1u << side));
    const TrnSideList& list = chunk->sides[side];
    for (uint32_t k = 0; k < list.count; ++k)
        ForceSplit(neighbour, list.ids[k], requests);
}

// Writes the index list of the chosen triangles. Each listed leaf's root triangles are walked
// depth-first down to unsplit triangles, which give apex, h1 and h2. The near mesh builds no list
// and only records 4096 indices.
void TrnChunkFinalize(TrnChunk* chunk) {
    ASSERT(chunk && (chunk->state & kTrnChunkFinalizeDue) && !chunk->indices);
    chunk->state &= ~uint32_t(kTrnChunkFinalizeDue);
    if (chunk->state & kTrnChunkNear) {
        chunk->indexCount = 4096;
        return;
    }
    const TrnTable* tables = TrnTableGet();
    const TrnChunkBox* box = &chunk->box;
    uint16_t* out = static_cast<uint16_t*>(TrnScratchTake(0));
    // Scratch buffer 0 holds 8188 indices, that is 2729 whole triangles.
    constexpr uint32_t kRoom = kTrnScratchSize / sizeof(uint16_t);
    uint32_t count = 0;
    uint32_t highest = 0;
    uint32_t stack[32];
    for (uint32_t k = 0; k < box->listed; ++k) {
        const TrnQuadNode& leaf = tables->quad[TrnChunkBoxLeaf(box, k)];
        for (uint32_t root : leaf.tris) {
            uint32_t depth = 0;
            stack[depth++] = root;
            while (depth) {
                const uint32_t t = stack[--depth];
                if (TriSplit(box, t)) {
                    ASSERT(depth + 2 <= 32);
                    stack[depth++] = 2 * t + 3;
                    // 2t + 2 is pushed last, so it is emitted first.
                    stack[depth++] = 2 * t + 2;
                    continue;
                }
                ASSERT(count + 3 <= kRoom);
                const TrnTriNode& tri = tables->tri[t];
                for (uint16_t v : {tri.apex, tri.h1, tri.h2}) {
                    out[count++] = v;
                    highest = v > highest ? v : highest;
                }
            }
        }
    }
    // The heap copy gets 2 bytes more than the indices need. The chunk holds it until
    // TrnChunkCommit hands it on or frees it.
    chunk->indices = static_cast<uint16_t*>(MEM_ALLOC(count * uint32_t(sizeof(uint16_t)) + 2, 0));
    MemCopy(chunk->indices, out, count * uint32_t(sizeof(uint16_t)));
    chunk->indexCount = count;
    // indexEnd is one past the highest vertex used: highest 17 gives 18, and an empty list gives
    // 0.
    chunk->indexEnd = count ? highest + 1 : 0;
    TrnScratchGive(0);
}

// ---- Commit -------------------------------------------------------------

static bool NearBit(uint32_t state, uint32_t bit) {
    return (state & bit) != 0;
}

// Moves pending geometry or material into the current model when its near flag matches the
// model's. Otherwise, once both are pending with matching flags, they replace geometry, material
// and model with a new one-part model at identity transform on layer 5. A pending part that fits
// neither way waits for a later commit.
void TrnChunkCommit(TrnChunk* chunk, const TrnTerrain* terrain) {
    ASSERT(chunk && terrain && !(chunk->state & kTrnChunkFree));
    const bool modelNear = NearBit(chunk->state, kTrnChunkModelNear);
    bool newModel = false;
    if (chunk->pendingGeometry) {
        // New geometry also drops the overlay handle.
        HandleCloseIfSet(chunk->overlay);
        chunk->overlay = nullptr;
        if (chunk->model && NearBit(chunk->state, kTrnChunkNearGeometry) == modelNear) {
            GrModelSetPartGeometry(chunk->model, 0, chunk->pendingGeometry);
            HandleCloseIfSet(chunk->geometry);
            chunk->geometry = chunk->pendingGeometry;
            chunk->pendingGeometry = nullptr;
        } else {
            newModel = true;
        }
    }
    if (chunk->pendingMaterial) {
        if (chunk->model && NearBit(chunk->state, kTrnChunkNearMaterial) == modelNear) {
            GrModelSetMaterial(chunk->model, 0, chunk->pendingMaterial);
            HandleCloseIfSet(chunk->material);
            chunk->material = chunk->pendingMaterial;
            chunk->pendingMaterial = nullptr;
        } else {
            newModel = true;
        }
    }
    if (newModel && chunk->pendingGeometry && chunk->pendingMaterial &&
        NearBit(chunk->state, kTrnChunkNearGeometry) == NearBit(chunk->state, kTrnChunkNearMaterial)) {
        for (HHandle* h : {&chunk->geometry, &chunk->material, &chunk->model}) {
            HandleCloseIfSet(*h);
            *h = nullptr;
        }
        chunk->geometry = chunk->pendingGeometry;
        chunk->material = chunk->pendingMaterial;
        chunk->pendingGeometry = chunk->pendingMaterial = nullptr;
        chunk->model = GrModelCreate(1, &chunk->geometry, &chunk->material, nullptr, nullptr);
        ASSERT(chunk->model);
        GrTransformPush(2);
        GrTransformIdentity(2);
        GrModelSetTransform(chunk->model, 0);
        GrTransformPop(2, 1);
        GrModelSetLayer(chunk->model, 5);
        if (chunk->state & kTrnChunkNearGeometry)
            chunk->state |= kTrnChunkModelNear;
        else
            chunk->state &= ~uint32_t(kTrnChunkModelNear);
    }
    // Indices go only to a geometry that is not near, which adopts the array; otherwise they are
    // freed. In both cases the chunk stops holding them.
    if (chunk->indices) {
        if (chunk->state & (kTrnChunkNear | kTrnChunkModelNear) || !chunk->geometry) {
            MemFree(chunk->indices);
        } else {
            GrGeosetSetIndices(chunk->geometry, chunk->indexCount, chunk->indices, chunk->indexEnd,
                               kGrGeosetAdoptIndices);
            chunk->triangles = chunk->indexCount / 3;
        }
        chunk->indices = nullptr;
    }
    chunk->state &= ~uint32_t(kNearWanted | kTrnChunkCommitDue);
    // In texture mode 1 with 16 tiles across, tile 3 is translated by 3/16 - 1/1024 and scaled by
    // 1/16 in x, and z is scaled to 0.
    if (chunk->model && terrain->tex.textureMode == 1) {
        const float w = float(terrain->tilesX);
        const float h = float(terrain->tilesY);
        GrTransformPush(3);
        GrTransformIdentity(3);
        GrTransformTranslate(3, Vec3{float(chunk->tileX) / w - 1 / (64 * w), float(chunk->tileY) / h - 1 / (64 * h), 0});
        GrTransformScale3(3, Vec3{1 / w, 1 / h, 0});
        GrModelSetTextureTransform(chunk->model, 0);
        GrTransformPop(3, 1);
    }
}
