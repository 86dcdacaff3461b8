/*
 * Keeps a window of terrain chunks around the camera and turns every change into queued tasks of
 * five kinds (build, predecimate, decimate, light and texture), each stamped with the request
 * generation. TrnTrackCamera bumps the generation at each half-chunk cell and moves the window by
 * whole chunk cells. TrnAddRect, TrnRequeueRect and TrnRescanWindow queue the work, and per-chunk
 * state bits stop a kind from being queued twice for one chunk. TrnReleaseRect unwinds a chunk's
 * half-done and queued work before freeing it. TrnRunWork spends a per-frame budget on the queue
 * and commits the dirty chunks' geometry each time the current generation changes.
 */
#include "Array.h"
#include "GrGeoset.h"
#include "MapData.h"
#include "MapVis.h"
#include "Mem.h"
#include "Str.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include "TrnTexBlend.h"
#include "TrnTexLight.h"
#include <cmath>

// The window of built chunks that follows the camera, the queueing of
// their work and the work loop. Every change becomes tasks stamped with
// the request generation; each frame the loop runs them, oldest request
// first, until the frame's budget is spent.

constexpr float kChunkSide = 3072.0f;
// Camera tracking works in half-chunk cells, so the cell's parity tells which corner of its chunk
// the camera is nearest.
constexpr float kHalfSide = 1536.0f;
// This gives a window of at most 25 by 25 chunks, which matches the 25-bit visibility rows read in
// TrnCollectModels.
constexpr uint32_t kMaxHalfSize = 12;  // the visibility rows reach 12 chunks each way

// Process-wide: the map's high-detail switch.
static uint32_t s_viewScale = 1;

// The default source takes the last level MapVisGetLevel has for the set.
static const uint32_t* DefaultVisibility(uint32_t set) {
    return MapVisGetLevel(set, kMapVisLevels - 1, nullptr);
}
static TrnVisibilityProc s_visibility = DefaultVisibility;

static void AssertClient(const TrnTerrain* terrain) {
    ASSERT(terrain && terrain->context != kMapContextServer);
}

static bool HasArea(const uint32_t rect[4]) {
    return rect[0] < rect[2] && rect[1] < rect[3];
}

static TrnChunk* ChunkAt(TrnTerrain* terrain, uint32_t cx, uint32_t cy) {
    return terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, cx, cy)];
}

// The cell of a world coordinate; a camera far off the map stays within
// int32 (only chunks inside the grid are ever looked at).
static int32_t CellOf(float offset, float side) {
    const double cell = std::floor(double(offset) / double(side));
    // Example: offset 4000 with side 3072 gives cell 1, and offset -1 gives -1, because floor
    // rounds down.
    return cell < -1e9 ? -1000000000 : cell > 1e9 ? 1000000000 : int32_t(cell);
}

void TrnInitUpdateState(TrnUpdateState* state) {
    ASSERT(state);
    // Freeing first empties any queue, lists and scratch, so the call also resets a state already
    // in use.
    TrnFreeUpdateState(state);
    state->lastGeneration = 0;
    for (uint32_t& w : state->window)
        w = 0;
    state->generation = 0;
    state->frameLevel = 3;
    state->minLevel = 3;
    state->scratchOwner[0] = state->scratchOwner[1] = -1;
    state->camera[0] = -50000, state->camera[1] = 50000, state->camera[2] = 0;
    state->target[0] = state->target[1] = state->target[2] = 0;
    // INT32_MIN matches no real cell, so the first TrnTrackCamera sees a change, bumps the
    // generation and moves the window.
    state->windowCell[0] = state->windowCell[1] = INT32_MIN;
    state->halfCell[0] = state->halfCell[1] = INT32_MIN;
    state->flags = 0;
    state->cursors[0] = state->cursors[1] = state->cursors[2] = 0;
    state->viewRadius = 8;
}

void TrnFreeUpdateState(TrnUpdateState* state) {
    ASSERT(state);
    TrnTaskClear(&state->queue);
    state->dirty.SetCapacity(0, 0);
    state->finalize.SetCapacity(0, 0);
    state->edges.SetCapacity(0, 0);
    state->decimate.SetCapacity(0, 0);
    MemFree(state->farScratch);
    state->farScratch = nullptr;
    MemFree(state->nearVertices);
    state->nearVertices = nullptr;
    // textureTask is set only while RunTexture runs and points into the queue just emptied.
    state->textureTask = nullptr;
}

// ---- Queueing ----------------------------------------------------------

static void QueueChunkWork(TrnUpdateState* state, uint32_t cx, uint32_t cy) {
    // The three kinds are queued together under the current generation; callers set the matching
    // chunk bits so TrnReleaseRect can find and remove them.
    TrnTaskAdd(&state->queue, kTrnTaskKindBuild, state->generation, cx, cy);
    TrnTaskAdd(&state->queue, kTrnTaskKindPredecimate, state->generation, cx, cy);
    TrnTaskAdd(&state->queue, kTrnTaskKindTexture, state->generation, cx, cy);
}

// Queues a full rebuild for each chunk of rect that has no build queued. It adds lighting on
// kTrnRequeueRelight and a new error pyramid on kTrnRequeueRebuildNear, then adds one decimate
// task when any chunk was queued.
void TrnAddRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    ASSERT(state && terrain && rect);
    if (!HasArea(rect))
        return;
    // The rect must lie inside the chunk grid; rects with no area have already returned.
    ASSERT(rect[2] <= terrain->tilesX && rect[3] <= terrain->tilesY);
    bool queued = false;
    for (uint32_t y = rect[1]; y < rect[3]; ++y)
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            TrnChunk* chunk = TrnChunkGet(&terrain->chunks, x, y);
            if (chunk->state & kTrnTaskBuild)
                continue;
            chunk->state |= kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture;
            QueueChunkWork(state, x, y);
            if (options & kTrnRequeueRelight) {
                chunk->state |= kTrnTaskLight;
                TrnTaskAdd(&state->queue, kTrnTaskKindLight, state->generation, x, y);
            }
            if (options & kTrnRequeueRebuildNear)
                chunk->state |= kTrnChunkPyramidDue;
            queued = true;
        }
    if (queued)
        TrnTaskAddDecimate(&state->queue, kTrnTaskKindDecimate, state->generation);
}

void TrnRequeueRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    ASSERT(state && terrain && rect);
    if (!HasArea(rect))
        return;
    bool built = false;
    TrnChunkTableIter it;
    TrnChunkTableIterInit(&it, &terrain->chunks, rect[0], rect[1], rect[2], rect[3]);
    TrnChunk** slot = nullptr;
    while (TrnChunkTableIterNext(&it, &slot)) {
        TrnChunk* chunk = *slot;
        if (!chunk || !(chunk->state & kTrnChunkLoaded))
            continue;
        const uint32_t cx = chunk->tileX, cy = chunk->tileY;
        // Relighting is asked for whatever is queued: a second light task
        // for one chunk only lights it twice.
        if (options & kTrnRequeueRelight) {
            chunk->state |= kTrnTaskLight;
            TrnTaskAdd(&state->queue, kTrnTaskKindLight, state->generation, cx, cy);
        }
        // Only loaded near chunks with no build queued are rebuilt. Every other loaded chunk gets
        // a texture pass unless one is already waiting.
        if ((options & kTrnRequeueRebuildNear) && (chunk->state & kTrnChunkNear) && !(chunk->state & kTrnTaskBuild)) {
            chunk->state |= kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture;
            QueueChunkWork(state, cx, cy);
            built = true;
        } else if (!(chunk->state & kTrnTaskTexture)) {
            chunk->state |= kTrnTaskTexture;
            TrnTaskAdd(&state->queue, kTrnTaskKindTexture, state->generation, cx, cy);
        }
    }
    if (built)
        TrnTaskAddDecimate(&state->queue, kTrnTaskKindDecimate, state->generation);
}

void TrnInvalidateRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    ASSERT(state && terrain && rect);
    // Bumping the generation first stamps these tasks as a new request, so the loop commits the
    // earlier request's geometry when the queue reaches them.
    ++state->generation;
    TrnRequeueRect(state, terrain, rect, options);
}

void TrnRefreshRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4], uint32_t options) {
    ASSERT(state && terrain && rect);
    ++state->generation;
    TrnAddRect(state, terrain, rect, options);
    // The chunks just east of the rectangle blend into it: their near
    // meshes are built again.
    const uint32_t* w = state->window;
    // Example: rect [4,4,6,6] in window [0,0,10,10] gives the east strip [6,4,8,6], two chunks
    // wide. A rect that ends at the window's east edge has no east strip.
    if (rect[2] < w[2]) {
        const uint32_t east[4] = {rect[2] > w[0] ? rect[2] : w[0], rect[1] > w[1] ? rect[1] : w[1],
                                  rect[2] + 2 < w[2] ? rect[2] + 2 : w[2], rect[3] < w[3] ? rect[3] : w[3]};
        TrnRequeueRect(state, terrain, east, kTrnRequeueRebuildNear);
    }
}

void TrnRescanWindow(TrnUpdateState* state, TrnTerrain* terrain) {
    ASSERT(state && terrain);
    // The flag is cleared first, so each request TrnTrackCamera starts leads to a single rescan.
    state->flags &= ~kTrnUpdateRescan;
    const uint32_t* w = state->window;
    if (!HasArea(w))
        return;
    bool loaded = false;
    for (uint32_t y = w[1]; y < w[3]; ++y)
        for (uint32_t x = w[0]; x < w[2]; ++x) {
            TrnChunk* chunk = ChunkAt(terrain, x, y);
            if (!chunk || !(chunk->state & kTrnChunkLoaded))
                continue;
            loaded = true;
            // Bit 1 of the ring change asks for a full rebuild and bit 2 only for new textures; a
            // queued rebuild already includes a texture pass. Each loaded chunk also gets a
            // predecimate, so the decimate task works from the current camera.
            const uint32_t change = TrnChunkRingUpdate(chunk, terrain, state->camera);
            if ((change & 1) && !(chunk->state & kTrnTaskBuild)) {
                chunk->state |= kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture;
                QueueChunkWork(state, x, y);
            } else if ((change & 2) && !(chunk->state & kTrnTaskTexture)) {
                chunk->state |= kTrnTaskTexture;
                TrnTaskAdd(&state->queue, kTrnTaskKindTexture, state->generation, x, y);
            }
            if (!(chunk->state & kTrnTaskPredecimate)) {
                chunk->state |= kTrnTaskPredecimate;
                TrnTaskAdd(&state->queue, kTrnTaskKindPredecimate, state->generation, x, y);
            }
        }
    if (loaded)
        TrnTaskAddDecimate(&state->queue, kTrnTaskKindDecimate, state->generation);
}

// ---- Releasing ----------------------------------------------------------

static bool InRect(const uint32_t rect[4], int32_t cx, int32_t cy) {
    // Negative coordinates, such as the -1 that marks no owner, are never inside.
    return cx >= 0 && cy >= 0 && uint32_t(cx) >= rect[0] && uint32_t(cx) < rect[2] && uint32_t(cy) >= rect[1] &&
           uint32_t(cy) < rect[3];
}

static void Unlink(TrnChunk* chunk) {
    for (uint32_t side = 0; side < 4; ++side) {
        TrnChunk* next = chunk->neighbours[side];
        if (!next)
            continue;
        // TrnLinkNeighbours lays the sides out as west 0, east 1, north 2 and south 3, so side ^ 1
        // is the opposite side.
        const uint32_t back = side ^ 1;
        ASSERT(next->neighbours[back] == chunk);
        next->neighbours[back] = nullptr;
        // Splits asked of or by the chunk that goes no longer apply.
        next->sidesIn &= uint8_t(~(1u << back));
        next->sidesHandled &= uint8_t(~(1u << back));
        chunk->neighbours[side] = nullptr;
    }
}

void TrnReleaseRect(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t rect[4]) {
    ASSERT(state && terrain && rect);
    if (!HasArea(rect))
        return;
    // The decimate lists may name chunks of the rectangle.
    if (TrnTaskCurrentGeneration(&state->queue), state->queue.current == kTrnTaskKindDecimate)
        TrnFinishDecimate(state, terrain);
    // The far scratch and the prepared tile orders are kept per chunk cell. Forgetting their owner
    // here makes a later chunk at the same cell build them again.
    if (InRect(rect, state->scratchOwner[0], state->scratchOwner[1]))
        state->scratchOwner[0] = state->scratchOwner[1] = -1;
    int32_t* prepared = terrain->tex.work.prepared;
    if (InRect(rect, prepared[0], prepared[1]))
        prepared[0] = prepared[1] = -1;
    TrnTaskQueue* queue = &state->queue;
    for (uint32_t y = rect[1]; y < rect[3]; ++y)
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            TrnChunk* chunk = ChunkAt(terrain, x, y);
            if (!chunk)
                continue;
            // Built marks a build between its two stages, with the vertices from stage 0 still
            // held in nearVertices. They are freed and the half-done head task is dropped.
            if (chunk->state & kTrnChunkBuilt) {
                // The build in progress is the list's head.
                const auto* head = static_cast<const ITerrain::BuildTask*>(TrnTaskHead(queue, kTrnTaskKindBuild));
                ASSERT(head && head->cx == x && head->cy == y);
                TrnTaskFinishHead(queue, kTrnTaskKindBuild);
                MemFree(state->nearVertices);
                state->nearVertices = nullptr;
                chunk->state &= ~kTrnChunkBuilt;
            } else if (chunk->state & kTrnChunkTexturing) {
                const auto* head = static_cast<const ITerrain::TextureTask*>(TrnTaskHead(queue, kTrnTaskKindTexture));
                ASSERT(head && head->cx == x && head->cy == y);
                TrnReleaseWorkImages(terrain);
                TrnTaskFinishHead(queue, kTrnTaskKindTexture);
                chunk->state &= ~kTrnChunkTexturing;
            }
            static const struct {
                uint32_t bit, kind;
            } kQueued[] = {
                {kTrnTaskBuild, kTrnTaskKindBuild},
                {kTrnTaskPredecimate, kTrnTaskKindPredecimate},
                {kTrnTaskLight, kTrnTaskKindLight},
                {kTrnTaskTexture, kTrnTaskKindTexture},
            };
            // Each queued kind is removed by cell, and then all four bits are cleared.
            for (const auto& q : kQueued)
                if (chunk->state & q.bit)
                    TrnTaskRemoveChunk(queue, q.kind, x, y);
            chunk->state &= ~(kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskLight | kTrnTaskTexture);
            // The dirty entry is overwritten by the last one and the list shortened, so the order
            // is not kept. TrnMarkDirty adds a cell only while CommitDue is clear, so there is one
            // entry to find.
            if (chunk->state & kTrnChunkCommitDue) {
                uint32_t k = 0;
                while (k < state->dirty.Count() && !(state->dirty[k].cx == x && state->dirty[k].cy == y))
                    ++k;
                ASSERT(k < state->dirty.Count());
                state->dirty[k] = state->dirty.Last();
                state->dirty.SetCount(state->dirty.Count() - 1);
            }
            // The decimate list holds records, which live on for reuse.
            if (chunk->state & kTrnChunkDecimateDue) {
                // k stays put after a removal, so the entry moved in from the end is checked too
                // and every copy of the pointer goes.
                for (uint32_t k = 0; k < state->decimate.Count();) {
                    if (state->decimate[k] == chunk) {
                        state->decimate[k] = state->decimate.Last();
                        state->decimate.SetCount(state->decimate.Count() - 1);
                    } else {
                        ++k;
                    }
                }
            }
            // Unlinking before the release leaves no neighbour holding a pointer to this chunk.
            Unlink(chunk);
            TrnChunkRelease(&terrain->chunks, x, y);
        }
}

// ---- Window ---------------------------------------------------------------

static uint32_t Clamp(int64_t v, uint32_t high) {
    // Clamps a signed cell into [0, high].
    return v < 0 ? 0 : v > int64_t(high) ? high : uint32_t(v);
}

static void Strips(TrnUpdateState* state, TrnTerrain* terrain, const uint32_t outer[4], const uint32_t inner[4],
                   bool add) {
    // Splits outer minus inner into four strips. Example: outer [0,0,10,10] and inner [2,0,10,10]
    // leave only the west strip [0,0,2,10]; the other three have no area and are skipped.
    const uint32_t strips[4][4] = {
        {outer[0], outer[1], inner[0], outer[3]},  // west, full height
        {inner[2], outer[1], outer[2], outer[3]},  // east
        {inner[0], outer[1], inner[2], inner[1]},  // north, the intersection's width
        {inner[0], inner[3], inner[2], outer[3]},  // south
    };
    for (const auto& s : strips)
        if (HasArea(s)) {
            if (add)
                TrnAddRect(state, terrain, s, 0);
            else
                TrnReleaseRect(state, terrain, s);
        }
}

void TrnMoveWindow(TrnUpdateState* state, TrnTerrain* terrain) {
    ASSERT(state && terrain);
    // Example: radius 8 at view scale 2 gives 16, which is capped to 12.
    uint32_t r = state->viewRadius * s_viewScale;
    r = r < kMaxHalfSize ? r : kMaxHalfSize;
    const int64_t cx = state->windowCell[0], cy = state->windowCell[1];
    // The window covers cells cx-r through cx+r, clipped to the grid. Example: cell (5,5), r 8 and
    // a 64 by 64 grid give [0,0,14,14].
    uint32_t next[4] = {Clamp(cx - r, terrain->tilesX), Clamp(cy - r, terrain->tilesY),
                        Clamp(cx + r + 1, terrain->tilesX), Clamp(cy + r + 1, terrain->tilesY)};
    uint32_t* old = state->window;
    if (old[0] == next[0] && old[1] == next[1] && old[2] == next[2] && old[3] == next[3])
        return;
    const uint32_t inter[4] = {old[0] > next[0] ? old[0] : next[0], old[1] > next[1] ? old[1] : next[1],
                               old[2] < next[2] ? old[2] : next[2], old[3] < next[3] ? old[3] : next[3]};
    // When the windows overlap, only the strips that differ change: moving [0,0,10,10] to
    // [2,0,12,10] releases [0,0,2,10] and adds [10,0,12,10]. Otherwise the whole old window is
    // released, the whole new one added, and an empty new window is stored as all zeros.
    if (HasArea(inter)) {
        Strips(state, terrain, old, inter, false);
        Strips(state, terrain, next, inter, true);
    } else {
        const uint32_t before[4] = {old[0], old[1], old[2], old[3]};
        TrnReleaseRect(state, terrain, before);
        TrnAddRect(state, terrain, next, 0);
        if (!HasArea(next))
            next[0] = next[1] = next[2] = next[3] = 0;
    }
    for (uint32_t k = 0; k < 4; ++k)
        old[k] = next[k];
}

// ---- Camera ---------------------------------------------------------------

// The chunks that share the corner nearest the camera, by quadrant of the
// camera's chunk.
static const int8_t kCornerOffsets[4][4][2] = {
    {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
    {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
    {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
    {{1, 0}, {0, 1}, {1, 1}, {0, 0}},
};

void TrnTrackCamera(TrnTerrain* terrain, const float camera[3], const float target[3], uint32_t allowWork) {
    ASSERT(terrain && camera && target);
    TrnUpdateState* state = &terrain->update;
    const float left = terrain->rect[0], top = terrain->rect[3];
    // y is measured down from the map's top edge, so rows grow southward; both cells are half a
    // chunk wide.
    const int32_t hx = CellOf(camera[0] - left, kHalfSide), hy = CellOf(top - camera[1], kHalfSide);

    const int32_t qx = hx / 2, qy = hy / 2;
    // Quadrant 0 is the north-west half-cell of the camera's chunk, 1 north-east, 2 south-west and
    // 3 south-east. Each kCornerOffsets row names the three chunks meeting at that corner and then
    // the camera's own chunk (qx, qy).
    const uint32_t quadrant = uint32_t(hx & 1) + 2 * uint32_t(hy & 1);
    bool waiting = false;
    for (const auto& o : kCornerOffsets[quadrant]) {
        const int64_t x = int64_t(qx) + o[0], y = int64_t(qy) + o[1];
        if (x < 0 || y < 0 || x >= int64_t(terrain->tilesX) || y >= int64_t(terrain->tilesY))
            continue;
        const TrnChunk* chunk = ChunkAt(terrain, uint32_t(x), uint32_t(y));
        // If any chunk at that corner still wants its near form, the level below rises to 10 so
        // the loop reaches it sooner.
        if (chunk && (chunk->state & kTrnChunkNearWanted))
            waiting = true;
    }
    state->flags = waiting ? state->flags | kTrnUpdateNearWait : state->flags & ~kTrnUpdateNearWait;

    const float dx = camera[0] - state->camera[0], dy = camera[1] - state->camera[1];
    // A move of more than half a chunk since the last call picks kFrameJump (5000), a near wait
    // picks 10, and anything else picks 3; TrnRunWork's budget is level times 1000.
    const uint32_t level = dx * dx + dy * dy > kHalfSide * kHalfSide ? 5000
                           : (state->flags & kTrnUpdateNearWait)    ? 10
                                                                    : 3;
    // A call with allowWork 0 latches. The next call keeps the higher of the latched and new
    // levels, so a jump seen on a frame without work still gets its large budget.
    if (state->flags & kTrnUpdateLatched) {
        state->frameLevel = state->frameLevel > level ? state->frameLevel : level;
        state->flags &= ~kTrnUpdateLatched;
    } else {
        state->frameLevel = level;
    }
    if (!allowWork)
        state->flags |= kTrnUpdateLatched;

    // Crossing a half-chunk cell starts a new request and asks for a rescan. The window moves only
    // when the whole-chunk cell changes.
    if (hx != state->halfCell[0] || hy != state->halfCell[1]) {
        state->halfCell[0] = hx;
        state->halfCell[1] = hy;
        ++state->generation;
        const int32_t wx = CellOf(camera[0] - left, kChunkSide), wy = CellOf(top - camera[1], kChunkSide);
        if (wx != state->windowCell[0] || wy != state->windowCell[1]) {
            state->windowCell[0] = wx;
            state->windowCell[1] = wy;
            TrnMoveWindow(state, terrain);
        }
        state->flags |= kTrnUpdateRescan;
    }
    // Stored only after the comparisons above, so the next call measures its jump from here; the
    // ring tests and predecimation read this position.
    for (uint32_t k = 0; k < 3; ++k) {
        state->camera[k] = camera[k];
        state->target[k] = target[k];
    }
}

// ---- Entry points ---------------------------------------------------------

void TrnUpdateFrame(TrnTerrain* terrain, const float camera[3], const float target[3], uint32_t allowWork) {
    AssertClient(terrain);
    TrnTrackCamera(terrain, camera, target, allowWork);
    if (allowWork)
        TrnRunWork(terrain, 0);
}

void TrnCollectModels(TrnTerrain* terrain, uint32_t set, Array<HHandle>* out) {
    AssertClient(terrain);
    ASSERT(out && set <= 1);
    const uint32_t* w = terrain->update.window;
    ASSERT(w[0] <= w[2] && w[1] <= w[3]);
    if (!HasArea(w))
        return;
    // Room for one model and one overlay per window chunk is reserved in one step.
    const uint32_t chunks = (w[2] - w[0]) * (w[3] - w[1]);
    if (out->capacity < out->Count() + 2 * chunks)
        out->SetCapacity(out->Count() + 2 * chunks);
    const uint32_t* rows = s_visibility(set);
    ASSERT(rows);
    // Visibility rows are indexed from 12 chunks west and north of the camera's cell. Example:
    // window cell (20,30) and chunk (22,27) read bit 14 of row 9.
    const int64_t baseX = int64_t(terrain->update.windowCell[0]) - 12;
    const int64_t baseY = int64_t(terrain->update.windowCell[1]) - 12;
    for (uint32_t y = w[1]; y < w[3]; ++y) {
        const int64_t row = int64_t(y) - baseY;
        for (uint32_t x = w[0]; x < w[2]; ++x) {
            const int64_t bit = int64_t(x) - baseX;
            // The window lies within 12 chunks of the camera's cell.
            ASSERT(row >= 0 && row < 25 && bit >= 0 && bit < 25);
            if (!(rows[row] >> bit & 1))
                continue;
            TrnChunk* chunk = ChunkAt(terrain, x, y);
            if (!chunk || !(chunk->state & kTrnChunkLoaded))
                continue;
            // The chunk's overlay is updated before its handle is read.
            TrnChunkUpdateOverlay(terrain, chunk);
            if (chunk->model)
                out->Add(chunk->model);
            if (chunk->overlay)
                out->Add(chunk->overlay);
        }
    }
}

void TrnSetUpdateEnabled(TrnTerrain* terrain, uint32_t enabled) {
    AssertClient(terrain);
    if (enabled)
        terrain->update.flags &= ~kTrnUpdatePaused;
    else
        terrain->update.flags |= kTrnUpdatePaused;
}

void TrnSetUpdateMode(TrnTerrain* terrain, uint32_t mode) {
    AssertClient(terrain);
    static const uint32_t kLevels[] = {3000, 5000, 5000000};
    ASSERT(mode < 3);
    // minLevel is the floor TrnRunWork puts under its level. Mode 2 equals kUnlimited.
    terrain->update.minLevel = kLevels[mode];
}

void TrnSetViewScale(uint32_t scale) {
    // Zero is taken as 1.
    s_viewScale = scale ? scale : 1;
}

uint32_t TrnGetViewScale() {
    return s_viewScale;
}

void TrnSetVisibilitySource(TrnVisibilityProc proc) {
    // Null restores the default source.
    s_visibility = proc ? proc : DefaultVisibility;
}

// ==== The work loop ==========================================================

// A handler charges its cost before it works; one that does not fit
// returns 0 and the same task goes on at a later frame. Geometry made for one request is committed only
// when the queue moves on to a newer one, so neighbours that changed
// together switch together.
//
// The budget is kept in 64 bits: the highest level (5,000,000 x 1000)
// runs every queued task in one call.

constexpr int64_t kUnlimited = 5000000;
// This is the level a camera jump sets and the flushes run at. TrnRunWork drops it straight back
// to 3 after one run.
constexpr uint32_t kFrameJump = 5000;

// When set, the observer gets each charge's item, the budget before the charge, and the cost.
static TrnChargeObserver s_observer = nullptr;

void TrnSetChargeObserver(TrnChargeObserver observer) {
    s_observer = observer;
}

static bool Loaded(const TrnChunk* chunk) {
    return chunk && (chunk->state & kTrnChunkLoaded);
}

// Gives costs in budget units by kind: 2 (predecimate) 45, 3 (decimate of n leaves), 4 (edge) 5, 5
// (finalize) n+100, and 7 (light) 1000, all capped at 1000. Example: 100 leaves cost (143300 +
// 204800) / 1024 = 339 for kind 3, and the cap applies from 572 leaves.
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

static bool Charge(int64_t* budget, uint32_t item, int64_t cost) {
    // A charge that does not fit leaves the budget unchanged.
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
    const int64_t limit = INT32_MAX;
    // Example: a budget of 5,000,000,000 gives the step 2,147,483,647, and if it spends 1,000 the
    // wide budget drops to 4,999,999,000. What a step spends is taken off even when it returns 0,
    // but the observer hears only of finished steps.
    Budget narrow = Budget(*budget < limit ? *budget : limit);
    const Budget before = narrow;
    const uint32_t done = step(&narrow);
    if (done && s_observer)
        s_observer(item, *budget, int64_t(before) - int64_t(narrow));
    *budget -= int64_t(before) - int64_t(narrow);
    return done;
}

// ---- Dirty list -----------------------------------------------------------

void TrnMarkDirty(TrnUpdateState* state, TrnChunk* chunk) {
    ASSERT(state);
    // The CommitDue bit keeps each chunk to one dirty entry, and unloaded chunks are never listed.
    if (!Loaded(chunk) || (chunk->state & kTrnChunkCommitDue))
        return;
    chunk->state |= kTrnChunkCommitDue;
    state->dirty.Add({chunk->tileX, chunk->tileY});
}

void TrnCommitDirty(TrnUpdateState* state, TrnTerrain* terrain) {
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
    ASSERT(terrain && chunk);
    const int32_t x = int32_t(chunk->tileX), y = int32_t(chunk->tileY);
    const int32_t at[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    // Links each loaded neighbour both ways and leaves a missing or unloaded side null. When
    // either chunk has a count on its side of the shared edge, the other chunk's sidesIn bit for
    // that edge is set.
    for (uint32_t side = 0; side < 4; ++side) {
        const int32_t nx = at[side][0], ny = at[side][1];
        TrnChunk* next = nx >= 0 && ny >= 0 && uint32_t(nx) < terrain->tilesX && uint32_t(ny) < terrain->tilesY
                             ? ChunkAt(terrain, uint32_t(nx), uint32_t(ny))
                             : nullptr;
        if (!Loaded(next)) {
            chunk->neighbours[side] = nullptr;
            continue;
        }
        const uint32_t back = side ^ 1;
        chunk->neighbours[side] = next;
        next->neighbours[back] = chunk;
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
    const uint32_t hx0 = x0 ? x0 - 1 : 0, hy0 = y0 ? y0 - 1 : 0;
    const uint32_t hx1 = x1 < w + 1 ? x1 : w + 1, hy1 = y1 < h + 1 ? y1 : h + 1;
    // West and north are read when they exist; east and south never.
    const uint32_t edges[4] = {x0 - hx0, y0 - hy0, hx1 - x1, hy1 - y1};
    const uint32_t r[4] = {x0, y0, x1, y1};
    MapIter<uint8_t> it;
    MapIterInit(&it, &terrain->map.intensity, {x0, y0, x1, y1});
    TrnTexIntensityUpdateRect(r, edges, terrain->tex.light, &terrain->map.heights, &it);
}

// ---- Handlers -------------------------------------------------------------

static uint32_t RunBuild(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::BuildTask*>(TrnTaskHead(&state->queue, kTrnTaskKindBuild));
    ASSERT(task);
    TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
    ASSERT(chunk);
    const bool near = chunk->state & kTrnChunkNear;
    // Stage 0 charges 1000 for a near chunk and 120 for a far one. near is read before the ring
    // test below can change it.
    if (task->stage == 0) {
        if (!Charge(budget, kTrnChargeBuild0, near ? 1000 : 120))
            return 0;
        // A chunk built for the first time is placed, linked to its loaded neighbours, given its
        // four corner heights 32 samples apart and ring-tested, and only then marked loaded.
        if (!(chunk->state & kTrnChunkLoaded)) {
            TrnChunkSetPosition(chunk, task->cx, task->cy, terrain->rect);
            TrnLinkNeighbours(terrain, chunk);
            const uint32_t i = 32 * task->cx, j = 32 * task->cy;
            const TrnTileGrid<float>* heights = &terrain->map.heights;
            const float corners[4] = {TrnTileGridAt(heights, i, j), TrnTileGridAt(heights, i + 32, j),
                                      TrnTileGridAt(heights, i, j + 32), TrnTileGridAt(heights, i + 32, j + 32)};
            TrnChunkSetValues(chunk, corners);
            TrnChunkRingUpdate(chunk, terrain, state->camera);
            chunk->state |= kTrnChunkLoaded;
        }
        // Near chunks keep their vertices in nearVertices for stage 1. Far chunks fill the shared
        // 33 by 33 far scratch, which is skipped when it already holds this chunk.
        if (chunk->state & kTrnChunkNear) {
            TrnBuildNearVertices(state, terrain, chunk);
        } else if (state->scratchOwner[0] != int32_t(task->cx) || state->scratchOwner[1] != int32_t(task->cy)) {
            if (!state->farScratch)
                state->farScratch = static_cast<TrnFarVertex*>(MEM_ALLOC(1089 * uint32_t(sizeof(TrnFarVertex)), 0));
            TrnBuildFarVertices(terrain, task->cx, task->cy, state->farScratch);
            state->scratchOwner[0] = int32_t(task->cx);
            state->scratchOwner[1] = int32_t(task->cy);
        }
        // Built tells TrnReleaseRect the head task is half done. The task stays at the head, and
        // stage 1 runs on a later pass.
        chunk->state = (chunk->state & ~kTrnTaskBuild) | kTrnChunkBuilt;
        task->stage = 1;
        return 1;
    }
    ASSERT(task->stage == 1);
    ASSERT(chunk->state & kTrnChunkLoaded);
    // Example: a near chunk with a pyramid due costs 130 + 870 = 1000, a far one 970, and without
    // a pyramid the costs are 130 and 100.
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
        if (!state->nearVertices)
            TrnBuildNearVertices(state, terrain, chunk);
        // The vertices go to TrnMakeNearGeoset, and the state's pointer is cleared without freeing
        // them.
        TrnMakeNearGeoset(chunk, state->nearVertices);
        state->nearVertices = nullptr;
    } else {
        // A chunk that turned far since stage 0 drops its near vertices, and the scratch is
        // rebuilt if another chunk used it in between.
        MemFree(state->nearVertices);
        state->nearVertices = nullptr;
        if (!state->farScratch)
            state->farScratch = static_cast<TrnFarVertex*>(MEM_ALLOC(1089 * uint32_t(sizeof(TrnFarVertex)), 0));
        if (state->scratchOwner[0] != int32_t(task->cx) || state->scratchOwner[1] != int32_t(task->cy)) {
            TrnBuildFarVertices(terrain, task->cx, task->cy, state->farScratch);
            state->scratchOwner[0] = int32_t(task->cx);
            state->scratchOwner[1] = int32_t(task->cy);
        }
        const uint32_t bytes = 1089 * uint32_t(sizeof(TrnFarVertex));
        // The geoset is created over its own copy with kGrGeosetAdoptVertices, so the scratch can
        // serve the next chunk. The local handle is closed once the chunk has the geoset.
        void* vertices = MEM_ALLOC(bytes, 0);
        MemCopy(vertices, state->farScratch, bytes);
        const HGrGeoset geoset = GrGeosetCreate(1089, kTrnFarVertexFormat, vertices, 0, nullptr, kGrGeosetAdoptVertices);
        ASSERT(geoset);  // our own fixed layout
        TrnChunkSetGeometry(chunk, geoset);
        HandleClose(geoset);
    }
    // Fresh plus the dirty entry leave the new geometry waiting for the next generation change to
    // be committed.
    chunk->state = (chunk->state & ~kTrnChunkBuilt) | kTrnChunkFresh;
    TrnMarkDirty(state, chunk);
    TrnTaskFinishHead(&state->queue, kTrnTaskKindBuild);
    return 1;
}

static uint32_t RunPredecimate(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::PredecimateTask*>(TrnTaskHead(&state->queue, kTrnTaskKindPredecimate));
    ASSERT(task);
    if (!Charge(budget, kTrnChargePredecimate, TrnWorkCost(2, 0)))
        return 0;
    TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
    // A chunk that is not loaded still pays the charge and drops its task.
    if (Loaded(chunk)) {
        chunk->state &= ~kTrnTaskPredecimate;
        TrnChunkPredecimate(chunk, state->camera, &state->decimate);
    }
    TrnTaskFinishHead(&state->queue, kTrnTaskKindPredecimate);
    return 1;
}

static void AddFinalize(TrnUpdateState* state, const TrnChunk* chunk) {
    // A linear search keeps each cell in the list once.
    for (const TrnCell& c : state->finalize)
        if (c.cx == chunk->tileX && c.cy == chunk->tileY)
            return;
    state->finalize.Add({chunk->tileX, chunk->tileY});
}

static uint32_t RunDecimate(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::DecimateTask*>(TrnTaskHead(&state->queue, kTrnTaskKindDecimate));
    ASSERT(task);
    const uint32_t grid[2] = {terrain->tilesX, terrain->tilesY};
    // Three cursors let each stage resume at the item whose charge failed: cursors[2] walks the
    // decimate list, cursors[1] the edges and cursors[0] the finalize list. All three are reset
    // when the task ends.
    uint32_t* cursors = state->cursors;
    switch (task->stage) {
    case 0:
        // The list grows while it is walked: a chunk triangulated again
        // appends the neighbours across its changed sides.
        for (; cursors[2] < state->decimate.Count(); ++cursors[2]) {
            TrnChunk* chunk = state->decimate[cursors[2]];
            if (!Loaded(chunk) || !(chunk->state & kTrnChunkDecimateDue))
                continue;
            if (!Charge(budget, kTrnChargeDecimate, TrnWorkCost(3, chunk->box.leafCount)))
                return 0;
            TrnChunkDecimate(chunk, grid, &state->decimate, &state->edges);
            TrnChunkQueueEdgeRequests(chunk, &state->edges);
            AddFinalize(state, chunk);
            TrnMarkDirty(state, chunk);
        }
        // Each stage returns 1, so the loop checks the generation before the next stage. Stage 1
        // is skipped when no edge requests were made.
        task->stage = state->edges.Count() ? 1 : 2;
        return 1;
    case 1:
        for (; cursors[1] < state->edges.Count(); ++cursors[1]) {
            const TrnEdgeRequest r = state->edges[cursors[1]];
            TrnChunk* chunk = ChunkAt(terrain, r.cx, r.cy);
            TrnChunk* next = Loaded(chunk) ? chunk->neighbours[r.side] : nullptr;
            // An edge toward a missing or unloaded neighbour is dropped, and the chunk's
            // sidesHandled bit for that side is cleared.
            if (!Loaded(next)) {
                if (chunk)
                    chunk->sidesHandled &= uint8_t(~(1u << r.side));
                continue;
            }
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
        // The task leaves the queue, every listed chunk loses DecimateDue, and the lists and
        // cursors are emptied for the next decimate task.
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
    ASSERT(state && terrain);
    const void* task = TrnTaskHead(&state->queue, kTrnTaskKindDecimate);
    ASSERT(task);
    // Each call gets a budget of 5,000,000,000 and finishes one stage, so the loop ends once this
    // task is no longer the head.
    while (TrnTaskHead(&state->queue, kTrnTaskKindDecimate) == task) {
        int64_t budget = kUnlimited * 1000;
        RunDecimate(state, terrain, &budget);
    }
}

static uint32_t RunLight(TrnUpdateState* state, TrnTerrain* terrain, int64_t* budget) {
    auto* task = static_cast<ITerrain::LightTask*>(TrnTaskHead(&state->queue, kTrnTaskKindLight));
    ASSERT(task);
    if (!Charge(budget, kTrnChargeLight, TrnWorkCost(7, 0)))
        return 0;
    TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
    if (Loaded(chunk)) {
        chunk->state = (chunk->state & ~kTrnTaskLight) | kTrnChunkLighting;
        // The rectangle covers the chunk's 33 by 33 samples, sharing its east column and south row
        // with the next chunks.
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
    // textureTask names the running task for the duration of the step and is cleared before
    // returning.
    state->textureTask = task;
    uint32_t done = 1;
    switch (task->stage) {
    case 0: {
        TrnChunk* chunk = ChunkAt(terrain, task->cx, task->cy);
        // Stage 0 charges nothing. A chunk that is not loaded, or a start that leaves the stage at
        // done, ends the task here.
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
        // Stages 1 to 4 each hand one step a narrowed budget, and a 0 return leaves the stage for
        // a later frame.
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
        // Near and far finishes are reported under different charge items. The task leaves the
        // queue only once the finish has set the stage to done.
        const bool near = ChunkAt(terrain, task->cx, task->cy)->state & kTrnChunkNear;
        done = Narrow<int32_t>(budget, near ? kTrnChargeTexture5 : kTrnChargeTextureFar,
                               [state, terrain](int32_t* b) { return TrnTextureFinish(state, terrain, b); });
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
    if (state->flags & kTrnUpdatePaused)
        return;
    // With the queue empty, a pending rescan gets a chance to create tasks before the call
    // returns.
    if (!queue->total && (state->flags & kTrnUpdateRescan))
        TrnRescanWindow(state, terrain);
    if (!queue->total)
        return;
    if (!level)
        level = state->minLevel > state->frameLevel ? state->minLevel : state->frameLevel;
    int64_t budget = int64_t(level) * 1000;
    // Example: level 10 decays by one per run, 10, 9, ..., 5, 4, then 3, while kFrameJump drops
    // straight to 3 after one run.
    state->frameLevel = state->frameLevel == kFrameJump ? 3 : state->frameLevel > 4 ? state->frameLevel - 1 : 3;
    while (budget > 0) {
        const uint32_t generation = TrnTaskCurrentGeneration(queue);
        // When the queue has moved on to a newer request, the previous request's dirty geometry is
        // committed here in one step and a pending rescan is run.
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
        default:
            // A current kind the switch does not handle stops the loop.
            return;
        }
        // An empty queue resets the generation. lastGeneration UINT32_MAX differs from the next
        // task's generation, so the next pass commits what this request left dirty.
        if (!queue->total) {
            state->generation = 0;
            state->lastGeneration = UINT32_MAX;
        }
        // A handler that could not pay its cost ends the run, and the same task resumes next time.
        if (!done)
            return;
    }
}

void TrnFlushWork(TrnTerrain* terrain) {
    ASSERT(terrain);
    // Makes one run at the kFrameJump level, a budget of 5,000,000, so tasks may still be queued
    // afterwards.
    if (terrain->update.queue.total)
        TrnRunWork(terrain, kFrameJump);
}

void TrnFinishChunkWork(TrnTerrain* terrain, TrnChunk* chunk, uint32_t level) {
    ASSERT(terrain && chunk && !(chunk->state & kTrnChunkFree));
    TrnUpdateState* state = &terrain->update;
    // Pausing is lifted for the wait, and the caller's paused bit is put back at the end.
    const uint32_t paused = state->flags & kTrnUpdatePaused;
    state->flags &= ~kTrnUpdatePaused;
    // After a camera jump a single jump-level run is made. Otherwise runs repeat until the chunk
    // loses kTrnChunkNew or no tasks and no rescan remain.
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
