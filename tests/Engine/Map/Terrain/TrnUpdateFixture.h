/*
 * Fixture for terrain update tests. It creates a device on a test back end and builds flat or
 * height-shaped terrains of whole chunks, each 32 samples and 3072 units wide. It converts camera
 * positions in chunk units into world points for the tracking and frame calls. Helpers read the
 * update state, task queue, chunk table and window, and count queued tasks per chunk. TearDown
 * resets the charge observer, visibility source and view scale, then destroys the terrain and
 * device, so settings a test changes do not carry into the next test.
 */
#pragma once
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "LiveObjectCheck.h"
#include "TrnChunkWriter.h"
#include "TrnLocal.h"
#include "TrnTex.h"
#include <gtest/gtest.h>
#include <functional>
#include <vector>

// Terrains of w x h chunks over {0, 0, 3072 w, 3072 h} on a null-back-end
// device, with the camera placed in chunk units: (cx, cy) is cx chunks
// east of the west edge and cy chunks south of the north edge.
class TrnUpdateTest : public LiveCheckedTest {
public:
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    TrnTerrain* terrain = nullptr;

    void SetUp() override {
        LiveCheckedTest::SetUp();
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        // Device mode 1 and view and level-of-detail scales of 1 give every test the same starting
        // settings.
        GrDeviceSetMode(device, 1);
        TrnSetViewScale(1);
        TrnSetLodScale(nullptr, 1.0f);
    }
    void TearDown() override {
        TrnSetChargeObserver(nullptr);
        TrnSetVisibilitySource(nullptr);
        TrnSetViewScale(1);
        if (terrain)
            TrnDestroy(terrain);
        if (device)
            HandleClose(device);
        LiveCheckedTest::TearDown();
    }
    void Flat(uint32_t w, uint32_t h) {
        const float rect[4] = {0, 0, 3072.0f * float(w), 3072.0f * float(h)};
        terrain = TrnCreateDefault(rect, 0);
        ASSERT_TRUE(terrain);
    }
    // Heights from a function of the sample, through the terrain chunk.
    void Shaped(uint32_t w, uint32_t h, const std::function<float(uint32_t, uint32_t)>& height) {
        TrnTestWorking work;
        // 32 samples per chunk at 3072 units per chunk is 96 units per sample, the spacing the
        // texture tests use.
        work.width = 32 * w;
        work.height = 32 * h;
        work.Resize();
        for (uint32_t j = 0; j < work.height; ++j)
            for (uint32_t i = 0; i < work.width; ++i)
                work.heights[work.At(i, j)] = height(i, j);
        const std::string bytes = work.Bytes();
        const float rect[4] = {0, 0, 3072.0f * float(w), 3072.0f * float(h)};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        terrain = TrnImport(rect, 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), L"\0",
                            &progress);
        ASSERT_TRUE(terrain);
    }
    void Point(float cx, float cy, float p[3]) const {
        p[0] = terrain->rect[0] + 3072.0f * cx;
        // y counts down from the north edge rect[3], so cy grows southward; the height is fixed at
        // -600.
        p[1] = terrain->rect[3] - 3072.0f * cy;
        p[2] = -600;
    }
    void Track(float cx, float cy, uint32_t allowWork = 1) {
        float p[3];
        Point(cx, cy, p);
        TrnTrackCamera(terrain, p, p, allowWork);
    }
    void Frame(float cx, float cy, uint32_t allowWork = 1) {
        float p[3];
        Point(cx, cy, p);
        TrnUpdateFrame(terrain, p, p, allowWork);
    }
    TrnUpdateState& State() { return terrain->update; }
    TrnTaskQueue& Queue() { return terrain->update.queue; }
    TrnChunk* At(uint32_t cx, uint32_t cy) {
        return terrain->chunks.tiles[TrnChunkTableIndex(&terrain->chunks, cx, cy)];
    }
    std::vector<uint32_t> Window() const {
        const uint32_t* w = terrain->update.window;
        return {w[0], w[1], w[2], w[3]};
    }
    // Exactly the chunks of the window have records.
    void ExpectRecordsOnlyIn(const std::vector<uint32_t>& window) {
        for (uint32_t y = 0; y < terrain->tilesY; ++y)
            for (uint32_t x = 0; x < terrain->tilesX; ++x) {
                // The window is half-open: {x0, y0, x1, y1} with x1 and y1 excluded.
                const bool inside = x >= window[0] && x < window[2] && y >= window[1] && y < window[3];
                EXPECT_EQ(inside, At(x, y) != nullptr) << x << "," << y;
            }
    }
    // Tasks of a kind for a chunk, in list order.
    uint32_t TasksOf(uint32_t kind, uint32_t cx, uint32_t cy) {
        uint32_t n = 0;
        // Every kind's list is walked as task heads. Each entry's cx and cy are read through the
        // light task layout, whatever the kind.
        for (auto* t = static_cast<ITerrain::TaskHead*>(TrnTaskHead(&Queue(), kind)); t; t = t->next) {
            const auto* c = reinterpret_cast<const ITerrain::LightTask*>(t);
            n += c->cx == cx && c->cy == cy;
        }
        return n;
    }
    uint32_t Decimates() { return Queue().lists[kTrnTaskKindDecimate].count; }
    void RunAll() {
        // A pending rescan keeps the loop going even after the queue is empty. Each run gets a
        // budget of 5,000,000.
        while (Queue().total || (State().flags & kTrnUpdateRescan))
            TrnRunWork(terrain, 5000000);
    }
};
