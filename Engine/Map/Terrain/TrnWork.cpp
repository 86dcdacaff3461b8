/*
 * Runs the terrain's queued work under a per-call budget: TrnRunWork dispatches on the queue's
 * current task kind and keeps calling that kind's handler until a handler returns 0 or the budget
 * reaches zero. Each handler charges its cost through Charge or Narrow before doing any work, so a
 * task that does not fit stays at the head. Task stages and the cursors in the update state record
 * where a task stopped, so it resumes at the same point. Chunks a handler changes go on the dirty
 * list, which is committed only when the queue's generation changes. TrnFlushWork,
 * TrnFinishDecimate and TrnFinishChunkWork push work through with large budgets.
 */
#include "GrGeoset.h"
#include "Mem.h"
#include "Str.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include "TrnTexBlend.h"
#include "TrnTexLight.h"

// The work loop: each frame it runs the queued tasks, oldest request
// first, until the frame's budget is spent. A handler charges its cost
// before it works; one that does not fit returns 0 and the same task goes
// on at a later frame. Geometry made for one request is committed only
// when the queue moves on to a newer one, so neighbours that changed
// together switch together.
//
// The budget is kept in 64 bits: the highest level (5,000,000 x 1000)
// runs every queued task in one call.

constexpr int64_t kUnlimited = 5000000;
// A level that gives a budget of 5000 x 1000 = 5,000,000. After a run, a frameLevel equal to it
// drops straight to 3, and TrnFinishChunkWork takes it as a request for one run at this level.
constexpr uint32_t kFrameJump = 5000;

// Optional hook that hears of each successful charge: the charge item, the budget before the
// charge, and the amount taken.
static TrnChargeObserver s_observer = nullptr;

// Passing nullptr turns the reports off again.
void TrnSetChargeObserver(TrnChargeObserver observer) {
    s_observer = observer;
}

// Returns the table slot for tile (cx, cy). The slot may be null, so callers test the result with
// Loaded before using it.
static TrnChunk* ChunkAt(TrnTerrain* terrain, uint32_t cx, uint32_t cy) {
    return terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, cx, cy)];
}

// Accepts null so it can guard table lookups and neighbour pointers directly; true only when the
// loaded bit is set.
static bool Loaded(const TrnChunk* chunk) {
    return chunk && (chunk->state & kTrnChunkLoaded);
}

// Cost in budget units of one task of kinds 2 to 7, given a size n. Kind 3 grows by about 1.4 per
// unit plus 200: for n = 100 it is (143300 + 204800) / 1024 = 339, and from n = 572 it is capped
// at 1000. Kind 5 is n + 100, also capped at 1000.
uint32_t TrnWorkCost(uint32_t kind, uint32_t n) {
    ASSERT(kind >= 2 && kind <= 7);
    switch (kind) {
    case 2:
        return 45;
    case 3: {
        const uint64_t cost = (uint64_t(n) * 1433 + 204800) / 1024;
        return cost < 1000 ? uint32_t(cost) : 1000;
    }
    case 4:
        return 5;
    case 5:
        return n + 100 < 1000 ? n + 100 : 1000;
    default:  // 6 has no work of its own; 7 lighting
        return 1000;
    }
}

// The cost is taken only if all of it fits, and the observer hears of it before the subtraction.
// On false the budget is left untouched, which is how a handler leaves its task for a later call.
// A budget exactly equal to the cost succeeds and leaves 0, which ends the loop.
static bool Charge(int64_t* budget, uint32_t item, int64_t cost) {
    if (*budget < cost)
        return false;
    if (s_observer)
        s_observer(item, *budget, cost);
    *budget -= cost;
    return true;
}

// The texture steps keep a 32-bit budget: they get at most INT32_MAX and
// what they spend comes off the 64-bit one.
template <typename Budget, typename Step>
static uint32_t Narrow(int64_t* budget, uint32_t item, Step step) {
    // The clamp keeps the step's 32-bit counter in range. A 5,000,000,000 budget reaches the step
    // as 2,147,483,647, and only the part the step used is taken off the 64-bit budget.
    const int64_t limit = INT32_MAX;
    Budget narrow = Budget(*budget < limit ? *budget : limit);
    const Budget before = narrow;
    const uint32_t done = step(&narrow);
    // The observer hears only of steps that report done, but what the step spent is subtracted
    // either way, so partial progress still counts against this call.
    if (done && s_observer)
        s_observer(item, *budget, int64_t(before) - int64_t(narrow));
    *budget -= int64_t(before) - int64_t(narrow);
    return done;
}

// ---- Dirty list -----------------------------------------------------------

void TrnMarkDirty(TrnUpdateState* state, TrnChunk* chunk) {
    // The commit-due bit set here stops a chunk from being listed twice before TrnCommitDirty
    // runs. Null and unloaded chunks are ignored.
    ASSERT(state);
    if (!Loaded(chunk) || (chunk->state & kTrnChunkCommitDue))
        return;
    chunk->state |= kTrnChunkCommitDue;
    state->dirty.Add({chunk->tileX, chunk->tileY});
}

void TrnCommitDirty(TrnUpdateState* state, TrnTerrain* terrain) {
    // Commits every listed chunk, then empties the list. Each entry must still be loaded and still
    // carry the commit-due bit that TrnMarkDirty set.
    ASSERT(state && terrain);
    for (const TrnCell& c : state->dirty) {
        TrnChunk* chunk = ChunkAt(terrain, c.cx, c.cy);
        ASSERT(Loaded(chunk) && (chunk->state & kTrnChunkCommitDue));
        TrnChunkCommit(chunk, terrain);
    }
    state->dirty.Clear();
}

// ---- Neighbours -----------------------------------------------------------

void TrnLinkNeighbours(TrnTerrain* terrain, TrnChunk* chunk) {
    // Side 0 is x - 1, side 1 is x + 1, side 2 is y - 1 and side 3 is y + 1, so side ^ 1 is the
    // opposite side (0 and 1, 2 and 3). Each link is written on both chunks.
    ASSERT(terrain && chunk);
    const int32_t x = int32_t(chunk->tileX), y = int32_t(chunk->tileY);
    const int32_t at[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (uint32_t side = 0; side < 4; ++side) {
        const int32_t nx = at[side][0], ny = at[side][1];
        // Signed coordinates let x - 1 at column 0 become -1 rather than wrap, so tiles outside
        // the grid count as absent.
        TrnChunk* next = nx >= 0 && ny >= 0 && uint32_t(nx) < terrain->tilesX && uint32_t(ny) < terrain->tilesY
                             ? ChunkAt(terrain, uint32_t(nx), uint32_t(ny))
                             : nullptr;
        // When the neighbour is missing, only this chunk's pointer is cleared; nothing on the far
        // side is changed.
        if (!Loaded(next)) {
            chunk->neighbours[side] = nullptr;
            continue;
        }
        const uint32_t back = side ^ 1;
        chunk->neighbours[side] = next;
        next->neighbours[back] = chunk;
        // Bit b of sidesIn on a chunk records that the chunk across side b has entries on the side
        // facing it. Each direction is checked separately.
        if (chunk->sides[side].count)
            next->sidesIn |= uint8_t(1u << back);
        if (next->sides[back].count)
            chunk->sidesIn |= uint8_t(1u << side);
    }
}

// ---- Lighting ---------------------------------------------------------------

void TrnLightRect(TrnTerrain* terrain, const uint32_t rect[4]) {
    ASSERT(terrain && rect);
    const uint32_t x0 = rect[0], y0 = rect[1];
    // The last chunk's sample rectangle ends on the apron.
    const uint32_t x1 = rect[2] < terrain->map.heights.width ? rect[2] : terrain->map.heights.width;
    const uint32_t y1 = rect[3] < terrain->map.heights.height ? rect[3] : terrain->map.heights.height;
    const uint32_t w = terrain->width, h = terrain->height;
    // Each halo start is one sample before the rectangle where such a sample exists. At x0 = 0
    // there is none, so edges[0] is 0; at x0 = 32, hx0 is 31 and edges[0] is 1.
    const uint32_t hx0 = x0 ? x0 - 1 : 0, hy0 = y0 ? y0 - 1 : 0;
    const uint32_t hx1 = x1 < w + 1 ? x1 : w + 1, hy1 = y1 < h + 1 ? y1 : h + 1;
    // West and north are read when they exist; east and south never.
    const uint32_t edges[4] = {x0 - hx0, y0 - hy0, hx1 - x1, hy1 - y1};
    const uint32_t r[4] = {x0, y0, x1, y1};
    // The iterator walks the intensity map over the rectangle itself, not the widened one; the
    // halo widths travel separately in edges.
    MapIter<uint8_t> it;
    MapIterInit(&it, &terrain->map.intensity, {x0, y0, x1, y1});
    TrnTexIntensityUpdateRect(r, edges, terrain->tex.light, &terrain->map.heights, &it);
}

// ---- Handlers -------------------------------------------------------------

static uint32_t RunBuild(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    // A build task runs in two charged stages so each part fits a call. Stage 0 places and links
    // the chunk the first time, then builds its vertices: near chunks into state->nearVertices,
    // far chunks into the shared far scratch. Stage 1 builds any due error pyramid, turns the
    // vertices into geometry, marks the chunk dirty and pops the task.
    auto* task = static_cast<ITerrain::BuildTask*>(TrnTaskHead(&state->queue, kTrnTaskKindBuild));
    ASSERT(task);
    TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
    ASSERT(chunk);
    const bool near = chunk->state & kTrnChunkNear;
    if (task->stage == 0) {
        if (!Charge(budget, kTrnChargeBuild0, near ? 1000 : 120))
            return 0;
        if (!(chunk->state & kTrnChunkLoaded)) {
            TrnChunkSetPosition(chunk, task->cx, task->cy, terrain->rect);
            TrnLinkNeighbours(terrain, chunk);
            // Tiles are 32 samples apart, so tile (2, 1) reads corner heights at (64, 32), (96,
            // 32), (64, 64) and (96, 64).
            const uint32_t i = 32 * task->cx, j = 32 * task->cy;
            const TrnTileGrid<float>* heights = &terrain->map.heights;
            const float corners[4] = {TrnTileGridAt(heights, i, j), TrnTileGridAt(heights, i + 32, j),
                                      TrnTileGridAt(heights, i, j + 32), TrnTileGridAt(heights, i + 32, j + 32)};
            TrnChunkSetValues(chunk, corners);
            // The ring test runs before the loaded bit is set. The near bit is read again below,
            // after this setup, rather than taken from near.
            TrnChunkRingUpdate(chunk, terrain, state->camera);
            chunk->state |= kTrnChunkLoaded;
        }
        if (chunk->state & kTrnChunkNear) {
            TrnBuildNearVertices(state, terrain, chunk);
        } else if (state->scratchOwner[0] != int32_t(task->cx) || state->scratchOwner[1] != int32_t(task->cy)) {
            if (!state->farScratch)
                state->farScratch = static_cast<TrnFarVertex*>(MEM_ALLOC(1089 * uint32_t(sizeof(TrnFarVertex)), 0));
            TrnBuildFarVertices(terrain, task->cx, task->cy, state->farScratch);
            state->scratchOwner[0] = int32_t(task->cx);
            state->scratchOwner[1] = int32_t(task->cy);
        }
        // Swapping the build-task bit for built records that the vertices exist; stage 1 replaces
        // built with fresh.
        chunk->state = (chunk->state & ~kTrnTaskBuild) | kTrnChunkBuilt;
        task->stage = 1;
        return 1;
    }
    ASSERT(task->stage == 1);
    ASSERT(chunk->state & kTrnChunkLoaded);
    // Costs 130 for a near chunk and 100 for a far one, plus 870 when the pyramid is due, capped
    // at 1000. A near chunk with a pyramid costs exactly 1000; a far one costs 970.
    int64_t cost = (near ? 130 : 100) + ((chunk->state & kTrnChunkPyramidDue) ? 870 : 0);
    if (!Charge(budget, kTrnChargeBuild1, cost < 1000 ? cost : 1000))
        return 0;
    if (chunk->state & kTrnChunkPyramidDue) {
        TrnBuildErrorPyramid(terrain, chunk);
        TrnBuildExtremeTree(terrain, chunk);
        chunk->state &= ~kTrnChunkPyramidDue;
    }
    // A ring test between the two stages may have changed the chunk's
    // form: the geometry follows what the chunk is now.
    if (near) {
        // Near vertices are missing here when stage 0 built far ones. nearVertices is cleared
        // after the geoset call either way, so the next task starts without a buffer.
        if (!state->nearVertices)
            TrnBuildNearVertices(state, terrain, chunk);
        TrnMakeNearGeoset(chunk, state->nearVertices);
        state->nearVertices = nullptr;
    } else {
        // A chunk built as near in stage 0 but far now drops its near vertices.
        MemFree(state->nearVertices);
        state->nearVertices = nullptr;
        if (!state->farScratch)
            state->farScratch = static_cast<TrnFarVertex*>(MEM_ALLOC(1089 * uint32_t(sizeof(TrnFarVertex)), 0));
        if (state->scratchOwner[0] != int32_t(task->cx) || state->scratchOwner[1] != int32_t(task->cy)) {
            TrnBuildFarVertices(terrain, task->cx, task->cy, state->farScratch);
            state->scratchOwner[0] = int32_t(task->cx);
            state->scratchOwner[1] = int32_t(task->cy);
        }
        // The geoset gets a copy with the adopt flag rather than the scratch itself, so the
        // scratch stays valid for the next far chunk.
        const uint32_t bytes = 1089 * uint32_t(sizeof(TrnFarVertex));
        void* vertices = MEM_ALLOC(bytes, 0);
        MemCopy(vertices, state->farScratch, bytes);
        const HGrGeoset geoset = GrGeosetCreate(1089, kTrnFarVertexFormat, vertices, 0, nullptr, kGrGeosetAdoptVertices);
        ASSERT(geoset);  // our own fixed layout
        TrnChunkSetGeometry(chunk, geoset);
        HandleClose(geoset);
    }
    chunk->state = (chunk->state & ~kTrnChunkBuilt) | kTrnChunkFresh;
    // Marking the chunk dirty defers its commit to the next generation change that TrnRunWork
    // sees.
    TrnMarkDirty(state, chunk);
    TrnTaskFinishHead(&state->queue, kTrnTaskKindBuild);
    return 1;
}

static uint32_t RunPredecimate(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::PredecimateTask*>(TrnTaskHead(&state->queue, kTrnTaskKindPredecimate));
    ASSERT(task);
    // Each task costs 45. A chunk that is no longer loaded is skipped, but the task still pops, so
    // an unloaded tile never holds up the queue. The chunk is handed state->decimate, the list
    // RunDecimate walks in stage 0.
    if (!Charge(budget, kTrnChargePredecimate, TrnWorkCost(2, 0)))
        return 0;
    TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
    if (Loaded(chunk)) {
        chunk->state &= ~kTrnTaskPredecimate;
        TrnChunkPredecimate(chunk, state->camera, &state->decimate);
    }
    TrnTaskFinishHead(&state->queue, kTrnTaskKindPredecimate);
    return 1;
}

static void AddFinalize(TrnUpdateState* state, const TrnChunk* chunk) {
    // A linear search keeps duplicate tiles off the finalize list.
    for (const TrnCell& c : state->finalize)
        if (c.cx == chunk->tileX && c.cy == chunk->tileY)
            return;
    state->finalize.Add({chunk->tileX, chunk->tileY});
}

static uint32_t RunDecimate(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::DecimateTask*>(TrnTaskHead(&state->queue, kTrnTaskKindDecimate));
    ASSERT(task);
    const uint32_t grid[2] = {terrain->tilesX, terrain->tilesY};
    // Each stage is a loop whose position lives in state->cursors: index 2 for the decimate list,
    // 1 for edge requests and 0 for finalize. A loop cut short by the budget resumes at the same
    // entry on the next call.
    uint32_t* cursors = state->cursors;
    switch (task->stage) {
    case 0:
        // The list grows while it is walked: a chunk triangulated again
        // appends the neighbours across its changed sides.
        for (; cursors[2] < state->decimate.Count(); ++cursors[2]) {
            TrnChunk* chunk = state->decimate[cursors[2]];
            // Entries whose chunk has been unloaded or is no longer due are passed over without
            // any charge. The cost grows with leafCount, as in TrnWorkCost kind 3.
            if (!Loaded(chunk) || !(chunk->state & kTrnChunkDecimateDue))
                continue;
            if (!Charge(budget, kTrnChargeDecimate, TrnWorkCost(3, chunk->box.leafCount)))
                return 0;
            TrnChunkDecimate(chunk, grid, &state->decimate, &state->edges);
            TrnChunkQueueEdgeRequests(chunk, &state->edges);
            AddFinalize(state, chunk);
            TrnMarkDirty(state, chunk);
        }
        // Stage 1 is skipped when no edge requests were queued.
        task->stage = state->edges.Count() ? 1 : 2;
        return 1;
    case 1:
        // The loop reads the count on every pass, so requests added to state->edges while it runs
        // are handled in the same stage.
        for (; cursors[1] < state->edges.Count(); ++cursors[1]) {
            const TrnEdgeRequest r = state->edges[cursors[1]];
            TrnChunk* chunk = ChunkAt(terrain, r.cx, r.cy);
            TrnChunk* next = Loaded(chunk) ? chunk->neighbours[r.side] : nullptr;
            // With no loaded neighbour across the side, the side's handled bit on the chunk is
            // cleared and the request costs nothing.
            if (!Loaded(next)) {
                if (chunk)
                    chunk->sidesHandled &= uint8_t(~(1u << r.side));
                continue;
            }
            // Each applied edge costs 5. The neighbour, not the requesting chunk, is queued for
            // finalizing and committing.
            if (!Charge(budget, kTrnChargeEdge, TrnWorkCost(4, 0)))
                return 0;
            TrnChunkApplyEdge(chunk, grid, next, r.side, &state->edges);
            AddFinalize(state, next);
            TrnMarkDirty(state, next);
        }
        task->stage = 2;
        return 1;
    case 2:
        for (; cursors[0] < state->finalize.Count(); ++cursors[0]) {
            const TrnCell c = state->finalize[cursors[0]];
            TrnChunk* chunk = ChunkAt(terrain, c.cx, c.cy);
            if (!Loaded(chunk))
                continue;
            // Every loaded entry is charged by its leafCount, even one whose finalize bit turns
            // out to be clear.
            if (!Charge(budget, kTrnChargeFinalize, TrnWorkCost(5, chunk->box.leafCount)))
                return 0;
            if (chunk->state & kTrnChunkFinalizeDue) {
                // A list of an earlier task of this request that was not
                // committed yet gives way to this one.
                MemFree(chunk->indices);
                chunk->indices = nullptr;
                TrnChunkFinalize(chunk);
            }
        }
        // The task pops first. Then every chunk that was ever on the decimate list loses its due
        // bit, including chunks stage 0 skipped, and the lists and cursors return to empty for the
        // next decimate task.
        TrnTaskFinishHead(&state->queue, kTrnTaskKindDecimate);
        for (TrnChunk* chunk : state->decimate)
            chunk->state &= ~kTrnChunkDecimateDue;
        state->decimate.Clear();
        state->edges.Clear();
        state->finalize.Clear();
        cursors[0] = cursors[1] = cursors[2] = 0;
        return 1;
    default:
        ASSERT(!"decimate stage");
        return 0;
    }
}

void TrnFinishDecimate(TrnUpdateState* state, TrnTerrain* terrain) {
    // Runs the current decimate task to its end. RunDecimate returns after each stage, so the loop
    // keeps calling it, with a budget of 5,000,000,000 each time, until the head is no longer the
    // same task pointer.
    ASSERT(state && terrain);
    const void* task = TrnTaskHead(&state->queue, kTrnTaskKindDecimate);
    ASSERT(task);
    while (TrnTaskHead(&state->queue, kTrnTaskKindDecimate) == task) {
        int64_t budget = kUnlimited * 1000;
        RunDecimate(state, terrain, &budget);
    }
}

static uint32_t RunLight(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::LightTask*>(TrnTaskHead(&state->queue, kTrnTaskKindLight));
    ASSERT(task);
    // Each task costs 1000, the largest single charge.
    if (!Charge(budget, kTrnChargeLight, TrnWorkCost(7, 0)))
        return 0;
    TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
    if (Loaded(chunk)) {
        chunk->state = (chunk->state & ~kTrnTaskLight) | kTrnChunkLighting;
        // The rectangle starts at 32 * cx and ends 33 samples later, so tile 1 covers 32 to 65 and
        // shares its first column with the end of tile 0. The lighting bit is held only while
        // TrnLightRect runs.
        const uint32_t rect[4] = {32 * task->cx, 32 * task->cy, 32 * task->cx + 33, 32 * task->cy + 33};
        TrnLightRect(terrain, rect);
        chunk->state &= ~kTrnChunkLighting;
    }
    TrnTaskFinishHead(&state->queue, kTrnTaskKindLight);
    return 1;
}

static uint32_t RunTexture(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::TextureTask*>(TrnTaskHead(&state->queue, kTrnTaskKindTexture));
    ASSERT(task);
    // textureTask is set only for the length of this call and cleared before return. Stage 0
    // charges nothing and reports done.
    state->textureTask = task;
    uint32_t done = 1;
    switch (task->stage) {
    case 0: {
        TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
        // If the start step, or an unloaded chunk, leaves the stage at kTrnTextureDone, the task
        // pops at once and the chunk loses its texture-task bit.
        if (Loaded(chunk))
            TrnTextureStart(terrain);
        else
            task->stage = kTrnTextureDone;
        if (task->stage == kTrnTextureDone) {
            if (chunk)
                chunk->state &= ~kTrnTaskTexture;
            TrnTaskFinishHead(&state->queue, kTrnTaskKindTexture);
        }
        break;
    }
    case 1:
        // Stages 1 to 4 are not advanced here; each call runs one step, and a step that reports 0
        // ends the current TrnRunWork call.
        done = Narrow<uint32_t>(budget, kTrnChargeTexture1, [terrain](uint32_t* b) { return TrnTexShadowStep(terrain, b); });
        break;
    case 2:
        done = Narrow<int32_t>(budget, kTrnChargeTexture2, [terrain](int32_t* b) { return TrnLightMapStep(terrain, b); });
        break;
    case 3:
        done = Narrow<int32_t>(budget, kTrnChargeTexture3, [terrain](int32_t* b) { return TrnTexBlendLoStep(terrain, b); });
        break;
    case 4:
        done = Narrow<int32_t>(budget, kTrnChargeTexture4,
                               [terrain](int32_t* b) { return TrnTexBlendLoBuildMips(terrain, b); });
        break;
    case 5: {
        // The far charge item is used when the chunk is not near; apart from the charge item, both
        // cases run the same finish step.
        const bool near = ChunkAt(terrain, task->cx, task->cy)->state & kTrnChunkNear;
        done = Narrow<int32_t>(budget, near ? kTrnChargeTexture5 : kTrnChargeTextureFar,
                               [state, terrain](int32_t* b) { return TrnTextureFinish(state, terrain, b); });
        // Only a finish that reports done pops the task, and the stage must then read
        // kTrnTextureDone.
        if (done) {
            ASSERT(task->stage == kTrnTextureDone);
            TrnTaskFinishHead(&state->queue, kTrnTaskKindTexture);
        }
        break;
    }
    default:
        ASSERT(!"texture stage");
    }
    state->textureTask = nullptr;
    return done;
}

// ---- The loop -------------------------------------------------------------

void TrnRunWork(TrnTerrain* terrain, uint32_t level) {
    ASSERT(terrain);
    TrnUpdateState* state = &terrain->update;
    TrnTaskQueue* queue = &state->queue;
    // Pausing stops all work. A rescan is tried only when the queue is empty, and the call ends if
    // it queues nothing.
    if (state->flags & kTrnUpdatePaused)
        return;
    if (!queue->total && (state->flags & kTrnUpdateRescan))
        TrnRescanWindow(state, terrain);
    if (!queue->total)
        return;
    if (!level)
        level = state->minLevel > state->frameLevel ? state->minLevel : state->frameLevel;
    int64_t budget = int64_t(level) * 1000;
    // frameLevel then decays: kFrameJump drops straight to 3, values above 4 go down by one, and 4
    // or less become 3.
    state->frameLevel = state->frameLevel == kFrameJump ? 3 : state->frameLevel > 4 ? state->frameLevel - 1 : 3;
    while (budget > 0) {
        const uint32_t generation = TrnTaskCurrentGeneration(queue);
        // Committing before the new generation's first task runs lets the previous request's
        // chunks switch together. The rescan comes after the commit, so any work it queues
        // follows.
        if (generation != state->lastGeneration) {
            TrnCommitDirty(state, terrain);
            state->lastGeneration = generation;
            if (state->flags & kTrnUpdateRescan)
                TrnRescanWindow(state, terrain);
        }
        uint32_t done = 0;
        switch (queue->current) {
        case kTrnTaskKindBuild:
            done = RunBuild(state, terrain, &budget);
            break;
        case kTrnTaskKindPredecimate:
            done = RunPredecimate(state, terrain, &budget);
            break;
        case kTrnTaskKindDecimate:
            done = RunDecimate(state, terrain, &budget);
            break;
        case kTrnTaskKindLight:
            done = RunLight(state, terrain, &budget);
            break;
        case kTrnTaskKindTexture:
            done = RunTexture(state, terrain, &budget);
            break;
        // An unknown current kind ends the call.
        default:
            return;
        }
        // Once the queue is empty, the generation pair is reset. Chunks still on the dirty list
        // are committed only when a later pass reads a generation different from lastGeneration.
        if (!queue->total) {
            state->generation = 0;
            state->lastGeneration = UINT32_MAX;
        }
        // A zero from a handler ends this call, and its task stays at the head for the next call.
        if (!done)
            return;
    }
}

void TrnFlushWork(TrnTerrain* terrain) {
    ASSERT(terrain);
    // This is one run with a budget of 5,000,000; a queue whose tasks cost more than that keeps
    // the rest for later calls.
    if (terrain->update.queue.total)
        TrnRunWork(terrain, kFrameJump);
}

void TrnFinishChunkWork(TrnTerrain* terrain, TrnChunk* chunk, uint32_t level) {
    ASSERT(terrain && chunk && !(chunk->state & kTrnChunkFree));
    TrnUpdateState* state = &terrain->update;
    // Pause is lifted for the duration and afterwards the saved bit is ORed back, so a pause set
    // while the work ran also stays set.
    const uint32_t paused = state->flags & kTrnUpdatePaused;
    state->flags &= ~kTrnUpdatePaused;
    // On a jump frame there is one run at kFrameJump, whether or not the chunk is then ready.
    // Otherwise runs repeat at level until the chunk's new bit clears or neither tasks nor a
    // rescan remain.
    if (state->frameLevel == kFrameJump) {
        TrnRunWork(terrain, kFrameJump);
    } else {
        // A chunk no task will reach (its work was never queued) ends the
        // wait when the queue has nothing left for it.
        while ((chunk->state & kTrnChunkNew) && (state->queue.total || (state->flags & kTrnUpdateRescan)))
            TrnRunWork(terrain, level);
    }
    state->flags |= paused;
}
