/*
 * Tests the terrain update machinery. Covered are the per-kind first-in, first-out task lists and
 * which list is served first, and camera tracking by 1536-unit cells that start new request
 * generations and set the frame level. Also covered are the chunk window, with records kept only
 * inside it and moved by strips, and the calls that queue, requeue, invalidate and refresh
 * rectangles of chunks. Later tests cover paused updates, finishing one chunk's work, update
 * modes, and aborts on bad kinds, stages, arguments and server terrains. Tests that build records
 * or tasks by hand clear the queue before TearDown.
 */
#include "MapData.h"
#include "TrnUpdateFixture.h"
#include <utility>

// The task queue, the camera tracking, the window and the queueing.

TEST(TrnTask, OldestRequestFirstThenListOrder) {
    TrnTaskQueue queue;
    // TrnTaskAdd takes the kind, the request generation and the chunk's x and y;
    // TrnTaskAddDecimate takes only a generation.
    TrnTaskAdd(&queue, kTrnTaskKindBuild, 2, 0, 0);
    TrnTaskAdd(&queue, kTrnTaskKindLight, 1, 1, 0);
    TrnTaskAdd(&queue, kTrnTaskKindTexture, 1, 2, 0);
    TrnTaskAddDecimate(&queue, kTrnTaskKindDecimate, 1);
    TrnTaskAdd(&queue, kTrnTaskKindPredecimate, 2, 3, 0);
    TrnTaskAdd(&queue, kTrnTaskKindBuild, 1, 4, 0);
    // Each list is first in, first out: the build of request 1 waits
    // behind the build of request 2.
    const std::pair<uint32_t, uint32_t> expected[] = {
        {kTrnTaskKindDecimate, 1}, {kTrnTaskKindLight, 1}, {kTrnTaskKindTexture, 1},
        {kTrnTaskKindBuild, 2},    {kTrnTaskKindPredecimate, 2}, {kTrnTaskKindBuild, 1},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(testing::Message() << e.first << " " << e.second);
        EXPECT_EQ(e.second, TrnTaskCurrentGeneration(&queue));
        EXPECT_EQ(e.first, queue.current);
        // Finishing a head removes it and picks the current list again.
        TrnTaskFinishHead(&queue, queue.current);
    }
    EXPECT_EQ(0u, queue.total);
    EXPECT_EQ(0u, TrnTaskCurrentGeneration(&queue));
    // Once the queue is empty, current is kTrnTaskKinds, one past the last kind, and the
    // generation reads 0.
    EXPECT_EQ(uint32_t(kTrnTaskKinds), queue.current);
    TrnTaskClear(&queue);
}

TEST(TrnTask, RemovingAChunkMovesOnOnlyFromTheCurrentList) {
    TrnTaskQueue queue;
    TrnTaskAdd(&queue, kTrnTaskKindBuild, 1, 0, 0);
    TrnTaskAdd(&queue, kTrnTaskKindBuild, 1, 1, 0);
    TrnTaskAdd(&queue, kTrnTaskKindBuild, 1, 0, 0);
    TrnTaskAdd(&queue, kTrnTaskKindTexture, 1, 5, 5);
    TrnTaskAdd(&queue, kTrnTaskKindLight, 3, 0, 0);
    EXPECT_EQ(1u, TrnTaskCurrentGeneration(&queue));
    EXPECT_EQ(uint32_t(kTrnTaskKindBuild), queue.current);
    // A list that is not the current one: the current list stays.
    TrnTaskRemoveChunk(&queue, kTrnTaskKindLight, 0, 0);
    EXPECT_EQ(uint32_t(kTrnTaskKindBuild), queue.current);
    // Both of (0, 0)'s builds go; the head of the same request stays current.
    TrnTaskRemoveChunk(&queue, kTrnTaskKindBuild, 0, 0);
    // What is left is the build of (1, 0) and the texture of (5, 5).
    EXPECT_EQ(2u, queue.total);
    EXPECT_EQ(uint32_t(kTrnTaskKindBuild), queue.current);
    const auto* head = static_cast<const ITerrain::BuildTask*>(TrnTaskHead(&queue, kTrnTaskKindBuild));
    ASSERT_TRUE(head);
    EXPECT_EQ(1u, head->cx);
    TrnTaskRemoveChunk(&queue, kTrnTaskKindBuild, 9, 9);  // none of its tasks
    EXPECT_EQ(uint32_t(kTrnTaskKindBuild), queue.current);
    TrnTaskRemoveChunk(&queue, kTrnTaskKindBuild, 1, 0);
    // Once the build list is empty, current moves to the texture list, whose head is the only
    // other one at generation 1.
    EXPECT_EQ(uint32_t(kTrnTaskKindTexture), queue.current);
    TrnTaskClear(&queue);
    EXPECT_EQ(0u, queue.total);
    EXPECT_EQ(nullptr, TrnTaskHead(&queue, kTrnTaskKindTexture));
}

TEST(TrnTaskDeathTest, KindsOutsideTheirCalls) {
    TrnTaskQueue queue;
    // Decimate tasks go only through TrnTaskAddDecimate and the other kinds only through
    // TrnTaskAdd. Kind 5 is out of range for adding and for removing.
    EXPECT_DEATH(TrnTaskAdd(&queue, kTrnTaskKindDecimate, 0, 0, 0), "TrnTask.cpp");
    EXPECT_DEATH(TrnTaskAdd(&queue, 5, 0, 0, 0), "TrnTask.cpp");
    EXPECT_DEATH(TrnTaskAddDecimate(&queue, kTrnTaskKindBuild, 0), "TrnTask.cpp");
    EXPECT_DEATH(TrnTaskRemoveChunk(&queue, 5, 0, 0), "TrnTask.cpp");
}

// ---- Camera tracking --------------------------------------------------------

TEST_F(TrnUpdateTest, CameraCellsDriveTheRequestsAndTheWindow) {
    Flat(30, 30);
    const uint32_t g = State().generation;
    // The first frame after load is a jump from {-50000, 50000}.
    Track(15.5f, 15.5f);
    // 5000 is the jump level; a new generation and the rescan flag come with the cell change.
    EXPECT_EQ(5000u, State().frameLevel);
    EXPECT_EQ(g + 1, State().generation);
    EXPECT_TRUE(State().flags & kTrnUpdateRescan);
    // The window has radius 8 around chunk 15: from 15 - 8 = 7 up to 15 + 9 = 24, excluded.
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 24, 24}), Window());
    ExpectRecordsOnlyIn({7, 7, 24, 24});
    const uint32_t queued = Queue().total;
    // 17 x 17 chunks get three tasks each, build, predecimate and texture, plus one decimate task
    // for the call.
    EXPECT_EQ(17u * 17u * 3u + 1u, queued);

    // Within one 1536-unit cell: nothing new.
    State().flags &= ~kTrnUpdateRescan;
    // 15.5 and 15.7 chunks are 47616 and 48230 units, both in cell 31 of 1536 units. So this is no
    // jump, and the level falls to 3.
    Track(15.7f, 15.7f);
    EXPECT_EQ(3u, State().frameLevel);
    EXPECT_EQ(g + 1, State().generation);
    EXPECT_EQ(queued, Queue().total);
    EXPECT_FALSE(State().flags & kTrnUpdateRescan);

    // Another half cell of the same chunk: a new request and a rescan.
    Track(15.4f, 15.7f);
    EXPECT_EQ(g + 2, State().generation);
    EXPECT_TRUE(State().flags & kTrnUpdateRescan);
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 24, 24}), Window());
    EXPECT_EQ(queued, Queue().total);

    // Another chunk: the window follows.
    Track(14.9f, 15.7f);
    EXPECT_EQ(g + 3, State().generation);
    EXPECT_EQ((std::vector<uint32_t>{6, 7, 23, 24}), Window());
    ExpectRecordsOnlyIn({6, 7, 23, 24});
    EXPECT_EQ(3u, TasksOf(kTrnTaskKindBuild, 6, 7) + TasksOf(kTrnTaskKindPredecimate, 6, 7) +
                      TasksOf(kTrnTaskKindTexture, 6, 7));
    const ITerrain::TaskHead* last = Queue().lists[kTrnTaskKindBuild].tail;
    EXPECT_EQ(g + 3, last->generation);
}

TEST_F(TrnUpdateTest, AJumpWithoutWorkKeepsItsLevel) {
    Flat(4, 4);
    // allowWork 0: a jump on a frame that may not work sets the latched flag.
    Track(1.5f, 1.5f, 0);
    EXPECT_EQ(5000u, State().frameLevel);
    EXPECT_TRUE(State().flags & kTrnUpdateLatched);
    // The next frame is no jump, but may work: it gets the jump's level.
    Track(1.6f, 1.5f, 1);
    EXPECT_EQ(5000u, State().frameLevel);
    EXPECT_FALSE(State().flags & kTrnUpdateLatched);
    Track(1.6f, 1.5f, 1);
    EXPECT_EQ(3u, State().frameLevel);
}

TEST_F(TrnUpdateTest, AFrameThatMayWorkDropsTheJumpLevelAtOnce) {
    Flat(4, 4);
    Track(1.5f, 1.5f, 1);
    EXPECT_EQ(5000u, State().frameLevel);
    Track(1.6f, 1.5f, 1);
    EXPECT_EQ(3u, State().frameLevel);
}

TEST_F(TrnUpdateTest, LevelDecaysByOnePerRunDownToThree) {
    Flat(4, 4);
    // Light tasks for chunks without records: 1000 units each, nothing else.
    for (uint32_t k = 0; k < 200; ++k)
        TrnTaskAdd(&Queue(), kTrnTaskKindLight, 0, 3, 3);
    State().frameLevel = 10;
    // Each run lowers the level by one until it reaches 3, where it stays.
    for (uint32_t expected : {9u, 8u, 7u, 6u, 5u, 4u, 3u, 3u}) {
        TrnRunWork(terrain, 0);
        EXPECT_EQ(expected, State().frameLevel);
    }
    State().frameLevel = 5000;
    // From the jump level a single run drops it straight to 3, not by one.
    TrnRunWork(terrain, 0);
    EXPECT_EQ(3u, State().frameLevel);
}

TEST_F(TrnUpdateTest, ChunksAtTheNearestCornerRaiseTheLevel) {
    Flat(4, 4);
    Track(1.5f, 1.5f);  // every chunk gets a record
    // Camera in chunk (1, 1), by quadrant (west/east, north/south half):
    // the chunks around the corner it is nearest.
    static const struct {
        uint32_t quadrant;
        uint32_t chunks[4][2];
    } kCases[] = {
        {0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {1, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}},
        {2, {{0, 1}, {0, 2}, {1, 2}, {1, 1}}},
        {3, {{2, 1}, {1, 2}, {2, 2}, {1, 1}}},
    };
    for (const auto& c : kCases) {
        // Quadrant bit 0 puts the camera at 1.75 instead of 1.25 in x (the east half), and bit 1
        // does the same in y (the south half).
        const float cx = 1.25f + 0.5f * float(c.quadrant & 1), cy = 1.25f + 0.5f * float(c.quadrant >> 1);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                SCOPED_TRACE(testing::Message() << "quadrant " << c.quadrant << " chunk " << x << "," << y);
                bool listed = false;
                for (const auto& k : c.chunks)
                    listed |= k[0] == x && k[1] == y;
                // One chunk at a time is marked near-wanted. Only the four chunks around the
                // nearest corner, the camera's own among them, set the near-wait flag and raise
                // the level to 10.
                At(x, y)->state |= kTrnChunkNearWanted;
                // The first track may change cells and jump; the second, at the same point, is no
                // jump, so its level shows only the near-wait effect.
                Track(cx, cy);
                Track(cx, cy);  // no jump
                EXPECT_EQ(listed, (State().flags & kTrnUpdateNearWait) != 0);
                EXPECT_EQ(listed ? 10u : 3u, State().frameLevel);
                At(x, y)->state &= ~kTrnChunkNearWanted;
            }
    }
    // At the grid's corner the offsets outside it are skipped.
    At(0, 0)->state |= kTrnChunkNearWanted;
    Track(0.2f, 0.2f);
    EXPECT_TRUE(State().flags & kTrnUpdateNearWait);
}

// ---- Window -----------------------------------------------------------------

TEST_F(TrnUpdateTest, WindowSizeAndClamping) {
    // Worked cases: 61440 units is 20 chunks, capped at 12, giving 3..28. Scale 2 doubles 8 to 16,
    // also capped. 1000 units is under a chunk and is raised to 3, giving 12..19. 15360 units is 5
    // chunks, doubled to 10, giving 5..26. Chunk -5 gives -13..4, clamped to 0..4, and chunk -41
    // leaves nothing of the map, an empty window.
    static const struct {
        const char* name;
        uint32_t w, h;
        float distance;  // 0: the starting radius of 8
        uint32_t scale;
        float cx, cy;
        uint32_t window[4];
    } kCases[] = {
        {"interior", 30, 30, 0, 1, 15.5f, 15.5f, {7, 7, 24, 24}},
        {"north-west corner", 30, 30, 0, 1, 0.5f, 0.5f, {0, 0, 9, 9}},
        {"south-east corner", 30, 30, 0, 1, 29.5f, 29.5f, {21, 21, 30, 30}},
        {"map smaller than the window", 4, 3, 0, 1, 2.5f, 1.5f, {0, 0, 4, 3}},
        {"radius 20 capped at 12", 30, 30, 61440, 1, 15.5f, 15.5f, {3, 3, 28, 28}},
        {"scale 2 capped at 12", 30, 30, 0, 2, 15.5f, 15.5f, {3, 3, 28, 28}},
        {"radius at least 3", 30, 30, 1000, 1, 15.5f, 15.5f, {12, 12, 19, 19}},
        {"radius 5 at scale 2", 30, 30, 15360, 2, 15.5f, 15.5f, {5, 5, 26, 26}},
        {"camera west of the map", 30, 30, 0, 1, -4.5f, 15.5f, {0, 7, 4, 24}},
        {"camera far off the map", 30, 30, 0, 1, -40.5f, 15.5f, {0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Flat(c.w, c.h);
        // A distance of 0 in the table keeps the starting radius.
        if (c.distance)
            TrnSetViewDistance(terrain, c.distance);
        TrnSetViewScale(c.scale);
        Track(c.cx, c.cy);
        EXPECT_EQ((std::vector<uint32_t>(c.window, c.window + 4)), Window());
        ExpectRecordsOnlyIn(Window());
        // The view scale is reset for the next case. Each terrain is destroyed here and nulled, so
        // TearDown finds none.
        TrnSetViewScale(1);
        TrnDestroy(terrain);
        terrain = nullptr;
    }
}

TEST_F(TrnUpdateTest, WindowMovesByStrips) {
    Flat(30, 30);
    Track(15.5f, 15.5f);
    TrnChunk* kept = At(16, 16);
    // One chunk east: the west column goes, an east column comes.
    Track(16.5f, 15.5f);
    EXPECT_EQ((std::vector<uint32_t>{8, 7, 25, 24}), Window());
    ExpectRecordsOnlyIn({8, 7, 25, 24});
    // A chunk that stays in the window keeps its record; it is not remade.
    EXPECT_EQ(kept, At(16, 16));
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, 24, 23));
    // (16, 16) was queued on the first track and is not queued again when the window moves.
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, 16, 16));  // queued once only
    // Diagonally: a column at full height and a row at the shared width.
    Track(17.5f, 16.5f);
    EXPECT_EQ((std::vector<uint32_t>{9, 8, 26, 25}), Window());
    ExpectRecordsOnlyIn({9, 8, 26, 25});
    EXPECT_EQ(kept, At(16, 16));
    // (8, 20) and (20, 7) left the window with its west column and north row, and their tasks went
    // with their records.
    EXPECT_EQ(0u, TasksOf(kTrnTaskKindBuild, 8, 20) + TasksOf(kTrnTaskKindBuild, 20, 7));
    // (25, 8) lies in the new east column and (9, 24) in the new south row.
    EXPECT_EQ(2u, TasksOf(kTrnTaskKindBuild, 25, 8) + TasksOf(kTrnTaskKindBuild, 9, 24));
}

TEST_F(TrnUpdateTest, ViewScaleGrowsAndShrinksTheWindowOnAllSides) {
    Flat(30, 30);
    Track(15.5f, 15.5f);
    TrnChunk* kept = At(15, 15);
    TrnSetViewScale(2);
    // Only a window move applies it.
    Track(15.7f, 15.7f);
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 24, 24}), Window());
    Track(16.5f, 15.5f);
    // Radius 16 is capped at 12: chunk 16 gives 4..29 in x and chunk 15 gives 3..28 in y.
    EXPECT_EQ((std::vector<uint32_t>{4, 3, 29, 28}), Window());
    ExpectRecordsOnlyIn({4, 3, 29, 28});
    EXPECT_EQ(kept, At(15, 15));
    // Each newly covered edge of the grown window gets its chunks built.
    for (const auto& c : {std::pair{4u, 15u}, std::pair{28u, 15u}, std::pair{15u, 3u}, std::pair{15u, 27u}})
        EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, c.first, c.second)) << c.first << "," << c.second;
    TrnSetViewScale(1);
    // Back in chunk 15 at scale 1 the window shrinks. The edge chunks lose their records and build
    // tasks, while (15, 15) keeps its record.
    Track(15.5f, 15.5f);
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 24, 24}), Window());
    ExpectRecordsOnlyIn({7, 7, 24, 24});
    EXPECT_EQ(kept, At(15, 15));
    for (const auto& c : {std::pair{4u, 15u}, std::pair{28u, 15u}, std::pair{15u, 3u}, std::pair{15u, 27u}})
        EXPECT_EQ(0u, TasksOf(kTrnTaskKindBuild, c.first, c.second)) << c.first << "," << c.second;
}

// ---- Queueing ---------------------------------------------------------------

TEST_F(TrnUpdateTest, AddRectQueuesEveryChunkWithoutABuild) {
    Flat(4, 4);
    // A known generation lets the decimate task's generation be checked below.
    State().generation = 5;
    TrnChunk* old = TrnChunkGet(&terrain->chunks, 1, 0);
    old->state |= kTrnChunkLoaded;  // loaded chunks count as well
    old->state &= ~kTrnChunkPyramidDue;
    const uint32_t rect[4] = {0, 0, 2, 1};
    // The rectangle is half-open, covering chunks (0, 0) and (1, 0). Option 0 queues build,
    // predecimate and texture on each chunk that has no build yet, plus one decimate task at the
    // current generation. It neither relights nor sets the pyramid flag.
    TrnAddRect(&State(), terrain, rect, 0);
    for (uint32_t x = 0; x < 2; ++x) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(At(x, 0));
        EXPECT_EQ(uint32_t(kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture),
                  At(x, 0)->state & (kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture | kTrnTaskLight));
        EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, x, 0));
        EXPECT_EQ(1u, TasksOf(kTrnTaskKindPredecimate, x, 0));
        EXPECT_EQ(1u, TasksOf(kTrnTaskKindTexture, x, 0));
        EXPECT_EQ(0u, TasksOf(kTrnTaskKindLight, x, 0));
    }
    EXPECT_FALSE(old->state & kTrnChunkPyramidDue);
    EXPECT_EQ(1u, Decimates());
    EXPECT_EQ(5u, static_cast<ITerrain::TaskHead*>(TrnTaskHead(&Queue(), kTrnTaskKindDecimate))->generation);

    // Builds already queued: nothing more, not even a decimate task.
    TrnAddRect(&State(), terrain, rect, 3);
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, 0, 0));
    EXPECT_EQ(1u, Decimates());

    // Options: bit 1 relights, bit 0 asks for a new error pyramid.
    TrnChunk* other = TrnChunkGet(&terrain->chunks, 3, 3);
    other->state &= ~kTrnChunkPyramidDue;
    const uint32_t one[4] = {3, 3, 4, 4};
    // (3, 3) has no build yet, so it gets the three tasks. With both option bits it also gets a
    // light task and the pyramid flag, and the call adds a second decimate task.
    TrnAddRect(&State(), terrain, one, 3);
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindLight, 3, 3));
    EXPECT_TRUE(other->state & kTrnTaskLight);
    EXPECT_TRUE(other->state & kTrnChunkPyramidDue);
    EXPECT_EQ(2u, Decimates());
    TrnTaskClear(&Queue());  // the records were made by hand
}

TEST_F(TrnUpdateTest, RequeueFollowsItsGuards) {
    constexpr uint32_t kBuild = kTrnTaskBuild, kPre = kTrnTaskPredecimate, kTex = kTrnTaskTexture,
                       kLight = kTrnTaskLight;
    // tasks counts build, predecimate, decimate, light and texture in that order, as got does
    // below. Option bit 0 rebuilds only near loaded chunks. Far loaded chunks are only retextured,
    // and not when a texture is already queued. Chunks that are not loaded get nothing.
    static const struct {
        const char* name;
        uint32_t state;  // besides loaded
        bool loaded;
        uint32_t options;
        uint32_t tasks[5];  // queued per kind
        uint32_t bits;      // queued bits afterwards
    } kCases[] = {
        {"far", 0, true, 0, {0, 0, 0, 0, 1}, kTex},
        {"far, texture queued", kTex, true, 0, {0, 0, 0, 0, 0}, kTex},
        {"near rebuilt", kTrnChunkNear, true, 1, {1, 1, 1, 0, 1}, kBuild | kPre | kTex},
        {"near with a build queued", kTrnChunkNear | kBuild, true, 1, {0, 0, 0, 0, 1}, kBuild | kTex},
        // Only the build bit guards a rebuild: the others may be queued twice.
        {"near, predecimate and texture queued", kTrnChunkNear | kPre | kTex, true, 1, {1, 1, 1, 0, 1},
         kBuild | kPre | kTex},
        {"far rebuilt: only retextured", 0, true, 1, {0, 0, 0, 0, 1}, kTex},
        // Relighting is unguarded.
        {"relight, light queued", kLight, true, 2, {0, 0, 0, 1, 1}, kLight | kTex},
        {"relight near", kTrnChunkNear, true, 3, {1, 1, 1, 1, 1}, kBuild | kPre | kTex | kLight},
        {"not loaded", kTrnChunkNear, false, 3, {0, 0, 0, 0, 0}, 0},
    };
    Flat(4, 4);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TrnChunk* chunk = TrnChunkGet(&terrain->chunks, 2, 1);
        TrnChunkSetPosition(chunk, 2, 1, terrain->rect);
        // The same chunk (2, 1) serves every case; only the task, near and loaded bits are reset,
        // so the other state bits carry over.
        chunk->state = (chunk->state & ~(kBuild | kPre | kTex | kLight | kTrnChunkNear | kTrnChunkLoaded)) | c.state |
                       (c.loaded ? uint32_t(kTrnChunkLoaded) : 0u);
        const uint32_t rect[4] = {0, 0, 4, 4};
        TrnRequeueRect(&State(), terrain, rect, c.options);
        const uint32_t got[5] = {TasksOf(kTrnTaskKindBuild, 2, 1), TasksOf(kTrnTaskKindPredecimate, 2, 1),
                                 Decimates(), TasksOf(kTrnTaskKindLight, 2, 1), TasksOf(kTrnTaskKindTexture, 2, 1)};
        for (uint32_t k = 0; k < 5; ++k)
            EXPECT_EQ(c.tasks[k], got[k]) << "kind " << k;
        EXPECT_EQ(c.bits, chunk->state & (kBuild | kPre | kTex | kLight));
        TrnTaskClear(&Queue());
    }
}

TEST_F(TrnUpdateTest, InvalidateAndRefresh) {
    Flat(4, 4);
    for (uint32_t k = 0; k < 4; ++k)
        State().window[k] = k < 2 ? 0 : 4;
    for (uint32_t x = 0; x < 4; ++x) {
        TrnChunk* c = TrnChunkGet(&terrain->chunks, x, 0);
        TrnChunkSetPosition(c, x, 0, terrain->rect);
        c->state |= kTrnChunkLoaded | kTrnChunkNear;
    }
    State().generation = 7;
    const uint32_t first[4] = {0, 0, 1, 1};
    // Invalidating raises the generation from 7 to 8 and retextures (0, 0) at that generation.
    TrnInvalidateRect(&State(), terrain, first, 0);
    EXPECT_EQ(8u, State().generation);
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindTexture, 0, 0));
    EXPECT_EQ(8u, static_cast<ITerrain::TaskHead*>(TrnTaskHead(&Queue(), kTrnTaskKindTexture))->generation);
    TrnTaskClear(&Queue());
    // The queued bits are cleared by hand, so they do not hold back the tasks of the next call.
    for (uint32_t x = 0; x < 4; ++x)
        At(x, 0)->state &= ~(kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture);

    // Refresh column 0: it is added, and the strip east of it {1, 0, 3, 4}
    // has its near chunks rebuilt; column 3 is left alone.
    const uint32_t column[4] = {0, 0, 1, 4};
    TrnRefreshRect(&State(), terrain, column, 0);
    // The refresh starts another generation, 9.
    EXPECT_EQ(9u, State().generation);
    for (uint32_t y = 0; y < 4; ++y)
        EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, 0, y)) << y;
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, 1, 0));
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, 2, 0));
    EXPECT_EQ(0u, TasksOf(kTrnTaskKindBuild, 3, 0) + TasksOf(kTrnTaskKindTexture, 3, 0));
    EXPECT_EQ(2u, Decimates());
    TrnTaskClear(&Queue());

    // A rectangle that reaches the window's east edge has no strip.
    for (uint32_t x = 0; x < 4; ++x)
        At(x, 0)->state &= ~(kTrnTaskBuild | kTrnTaskPredecimate | kTrnTaskTexture);
    const uint32_t east[4] = {3, 0, 4, 1};
    TrnRefreshRect(&State(), terrain, east, 0);
    EXPECT_EQ(0u, TasksOf(kTrnTaskKindBuild, 1, 0) + TasksOf(kTrnTaskKindBuild, 2, 0));
    EXPECT_EQ(1u, TasksOf(kTrnTaskKindBuild, 3, 0));
    TrnTaskClear(&Queue());  // the records were made by hand
}

TEST_F(TrnUpdateTest, PausedUpdatesQueueButDoNotRun) {
    Flat(8, 8);
    TrnSetUpdateEnabled(terrain, 0);
    Frame(2.5f, 2.5f);
    Frame(5.5f, 5.5f);
    // Radius 8 from chunk 5 covers the whole 8 x 8 grid, so the window is moved and tasks are
    // queued even while paused.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 8, 8}), Window());
    EXPECT_LT(0u, Queue().total);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_FALSE(At(x, y)->state & kTrnChunkLoaded);
    // Flushing while paused loads nothing either.
    TrnFlushWork(terrain);
    EXPECT_FALSE(At(5, 5)->state & kTrnChunkLoaded);
    TrnSetUpdateEnabled(terrain, 1);
    Frame(5.5f, 5.5f);
    EXPECT_TRUE(At(0, 0)->state & kTrnChunkLoaded);
}

TEST_F(TrnUpdateTest, FinishChunkWorkRunsUntilTheChunkIsTriangulated) {
    Flat(4, 4);
    TrnSetUpdateEnabled(terrain, 0);
    Frame(1.5f, 1.5f);
    TrnChunk* chunk = At(2, 2);
    // New is cleared and Loaded set once the chunk's work is done, as checked below.
    ASSERT_TRUE(chunk->state & kTrnChunkNew);
    // At the jump level it runs once, at level 5000.
    ASSERT_EQ(5000u, State().frameLevel);
    // At the jump level a single run is made; the level then drops to 3, and the paused flag is
    // left set.
    TrnFinishChunkWork(terrain, chunk, 3);
    EXPECT_EQ(3u, State().frameLevel);
    EXPECT_TRUE(State().flags & kTrnUpdatePaused);
    // Otherwise as long as it takes, three thousand units a run.
    Frame(1.6f, 1.5f);
    TrnChunk* other = At(3, 3);
    if (!(other->state & kTrnChunkNew)) {
        // The jump's run reached it already: queue it again from scratch.
        const uint32_t rect[4] = {3, 3, 4, 4};
        TrnReleaseRect(&State(), terrain, rect);
        TrnAddRect(&State(), terrain, rect, 0);
        other = At(3, 3);
    }
    ASSERT_TRUE(other->state & kTrnChunkNew);
    std::vector<int64_t> budgets;
    // The lambda captures nothing, so it reaches the vector through a static pointer; TearDown
    // removes the observer.
    static std::vector<int64_t>* s_budgets;
    s_budgets = &budgets;
    TrnSetChargeObserver([](uint32_t, int64_t budget, int64_t) { s_budgets->push_back(budget); });
    // Runs repeat until the chunk is loaded, and each run is charged against a budget of at most
    // 3000 units.
    TrnFinishChunkWork(terrain, other, 3);
    EXPECT_FALSE(other->state & kTrnChunkNew);
    EXPECT_TRUE(other->state & kTrnChunkLoaded);
    EXPECT_TRUE(State().flags & kTrnUpdatePaused);
    for (int64_t b : budgets)
        EXPECT_LE(b, 3000);
}

TEST_F(TrnUpdateTest, UpdateModeSetsTheMinimumLevel) {
    Flat(2, 2);
    // Modes 0, 1 and 2 give these minimum levels.
    static const uint32_t kLevels[] = {3000, 5000, 5000000};
    for (uint32_t mode = 0; mode < 3; ++mode) {
        TrnSetUpdateMode(terrain, mode);
        EXPECT_EQ(kLevels[mode], State().minLevel);
    }
}

using TrnUpdateDeathTest = TrnUpdateTest;

static const float kPoint[3] = {100, 100, -500};

TEST_F(TrnUpdateDeathTest, BadModesAndArguments) {
    Flat(2, 2);
    // Mode 3 is past the last mode.
    EXPECT_DEATH(TrnSetUpdateMode(terrain, 3), "TrnUpdate.cpp");
    EXPECT_DEATH(TrnCollectModels(terrain, 0, nullptr), "TrnUpdate.cpp");
    EXPECT_DEATH(TrnWorkCost(1, 0), "TrnUpdate.cpp");
    EXPECT_DEATH(TrnWorkCost(8, 0), "TrnUpdate.cpp");
    TrnTaskAdd(&Queue(), kTrnTaskKindBuild, 0, 9, 0);
    // The build names chunk (9, 0), outside the 2 x 2 grid, and the abort comes from the chunk
    // code.
    EXPECT_DEATH(TrnRunWork(terrain, 1), "TrnChunk.cpp");  // a chunk outside the grid
    TrnTaskClear(&Queue());
    EXPECT_DEATH(TrnUpdateFrame(nullptr, kPoint, kPoint, 1), "TrnUpdate.cpp");
    // Stages out of range, one kind at a time.
    static const struct {
        uint32_t kind, stage;
    } kStages[] = {{kTrnTaskKindBuild, 2}, {kTrnTaskKindDecimate, 3}, {kTrnTaskKindTexture, 7}};
    for (const auto& s : kStages) {
        SCOPED_TRACE(s.kind);
        TrnChunk* chunk = TrnChunkGet(&terrain->chunks, 0, 0);
        chunk->state |= kTrnChunkLoaded;
        if (s.kind == kTrnTaskKindDecimate)
            static_cast<ITerrain::DecimateTask*>(TrnTaskAddDecimate(&Queue(), s.kind, 0))->stage = s.stage;
        else if (s.kind == kTrnTaskKindBuild)
            static_cast<ITerrain::BuildTask*>(TrnTaskAdd(&Queue(), s.kind, 0, 0, 0))->stage = s.stage;
        else
            static_cast<ITerrain::TextureTask*>(TrnTaskAdd(&Queue(), s.kind, 0, 0, 0))->stage = s.stage;
        EXPECT_DEATH(TrnRunWork(terrain, 1), "TrnUpdate.cpp");
        TrnTaskClear(&Queue());
    }
    // A server map's terrain at the entry points.
    terrain->context = kMapContextServer;
    EXPECT_DEATH(TrnUpdateFrame(terrain, kPoint, kPoint, 1), "TrnUpdate.cpp");
    EXPECT_DEATH(TrnSetUpdateEnabled(terrain, 1), "TrnUpdate.cpp");
    // The client context is restored so TearDown destroys the terrain as usual.
    terrain->context = kMapContextClient;
}
