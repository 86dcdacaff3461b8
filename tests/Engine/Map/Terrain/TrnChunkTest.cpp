/*
 * Tests the terrain chunk's quadtree box, its chain pool, scratch slots, tile seeding and the
 * per-tile chunk record table by checking the results they produce. A fresh box holds one leaf,
 * square 0. Splitting a present square replaces it with its four children, which adds three
 * leaves, and a reset opens every square down to 1024 leaves. Building the list orders the leaves
 * so that neighbours share an edge, and a list of more than four leaves also takes a chain of pool
 * blocks, which copying and taking move to another box. The record table hands out one record per
 * tile slot and reuses released records, and its setters hold their own references to handles.
 */
#include "Random.h"
#include "TrnChunk.h"
#include "TrnTable.h"
#include <gtest/gtest.h>

// Each test gets a new pool and a box initialised on it, in that order because the box is bound to
// the pool; TearDown destroys only the box.
class TrnChunkTest : public testing::Test {
protected:
    TrnChainPool pool;
    TrnChunkBox box;
    void SetUp() override {
        TrnChainPoolInit(&pool);
        TrnChunkBoxInit(&box, &pool);
    }
    void TearDown() override { TrnChunkBoxDestroy(&box); }
};

TEST_F(TrnChunkTest, SplittingTheTile) {
    // A fresh box has one leaf, square 0, and no other square is present, so FindLeaf for a deep
    // node such as 100 returns 0.
    EXPECT_EQ(1u, box.leafCount);
    EXPECT_EQ(255, box.squares[0]);
    for (uint32_t n = 1; n < kTrnQuadNodes; ++n)
        ASSERT_FALSE(TrnChunkBoxHasSquare(&box, n));
    EXPECT_EQ(0u, TrnChunkBoxFindLeaf(&box, 100));
    // Splitting square s replaces it with children 4s + 1 to 4s + 4, so square 0 becomes squares 1
    // to 4 and the leaf count goes from 1 to 4.
    TrnChunkBoxSplit(&box, 0);
    EXPECT_EQ(4u, box.leafCount);
    for (uint32_t n = 1; n <= 4; ++n)
        EXPECT_TRUE(TrnChunkBoxHasSquare(&box, n));
    EXPECT_FALSE(TrnChunkBoxHasSquare(&box, 5));
    EXPECT_EQ(0x0fu, box.squares[1]);
    // By hand: (0 xor (1 + 3)) or 0 = 4; then square 2 at count 4:
    // (2 xor 7) or (2 << 16) = 0x20005.
    EXPECT_EQ(4u, box.signature);
    // Square 2 has children 9 to 12; replacing one of four leaves with four gives 4 - 1 + 4 = 7.
    TrnChunkBoxSplit(&box, 2);
    EXPECT_EQ(7u, box.leafCount);
    EXPECT_EQ(0x20009u, box.signature);
    // FindLeaf climbs to the present leaf: 37 = 4·9 + 1 and 152 = 4·37 + 4 both lie under leaf 9,
    // while 5, a child of the unsplit leaf 1, resolves to 1.
    EXPECT_EQ(9u, TrnChunkBoxFindLeaf(&box, 9));
    EXPECT_EQ(9u, TrnChunkBoxFindLeaf(&box, 4 * 9 + 1));
    EXPECT_EQ(9u, TrnChunkBoxFindLeaf(&box, 4 * (4 * 9 + 1) + 4));
    EXPECT_EQ(1u, TrnChunkBoxFindLeaf(&box, 5));
}

TEST_F(TrnChunkTest, ResetIsFullResolution) {
    TrnChunkBoxReset(&box);
    // A reset opens every square: 4^5 = 1024 leaves of the 32 by 32 tile, with every signature bit
    // and every triangle byte set.
    EXPECT_EQ(1024u, box.leafCount);
    EXPECT_EQ(0xffffffffu, box.signature);
    for (uint32_t n = 1; n < kTrnQuadNodes; ++n)
        ASSERT_TRUE(TrnChunkBoxHasSquare(&box, n));
    for (uint32_t k = 0; k < kTrnBoxTriangleBytes; ++k)
        ASSERT_EQ(0xff, box.triangles[k]);
    TrnChunkBoxBuildList(&box);
    ASSERT_EQ(1024u, box.listed);
    EXPECT_NE(0, box.chain);
    // The 1020 in the existing comment is 1024 less the four leaves a list keeps without a chain;
    // 1020 / 16 rounds up to 64, and the pool count starts at 1, so chain value 0 means no chain.
    EXPECT_EQ(1u + 64, pool.blocks.Count());  // 1020 leaves in blocks of 16
}

// Squares of any sizes that share a piece of an edge.
static bool Touch(uint32_t a, uint32_t b) {
    const TrnQuadNode& p = TrnTableGet()->quad[a];
    const TrnQuadNode& q = TrnTableGet()->quad[b];
    // The overlaps are half-open, so squares that meet only at a corner overlap on neither axis
    // and do not touch; for example, (0,0) size 2 and (2,2) size 2.
    const bool xOverlap = p.x < q.x + q.size && q.x < p.x + p.size;
    const bool yOverlap = p.y < q.y + q.size && q.y < p.y + p.size;
    const bool xMeet = p.x + p.size == q.x || q.x + q.size == p.x;
    const bool yMeet = p.y + p.size == q.y || q.y + q.size == p.y;
    return (xMeet && yOverlap) || (yMeet && xOverlap);
}

TEST_F(TrnChunkTest, LeavesComeInPathOrder) {
    // The splits apply in order and skip any square that is not present, so entries that are
    // already split or not yet reached do nothing; the empty list tests the one-leaf box.
    const std::vector<std::vector<uint32_t>> kSplits = {
        {}, {0}, {0, 2}, {0, 1, 2, 3, 4}, {0, 3, 13, 55, 4, 20, 84}, {0, 1, 5, 21, 85, 341 / 4 * 4 + 0},
    };
    for (const auto& splits : kSplits) {
        SCOPED_TRACE(splits.size());
        TrnChunkBox b;
        TrnChunkBoxInit(&b, &pool);
        for (uint32_t s : splits)
            if (TrnChunkBoxHasSquare(&b, s))
                TrnChunkBoxSplit(&b, s);
        TrnChunkBoxBuildList(&b);
        ASSERT_EQ(b.leafCount, b.listed);
        // A box has a chain exactly when it lists more than four leaves.
        EXPECT_EQ(b.listed <= 4, b.chain == 0);
        // Every leaf once, covering the tile; neighbours on the list touch,
        // the last touching the first.
        uint32_t area = 0;
        for (uint32_t k = 0; k < b.listed; ++k) {
            const uint32_t leaf = TrnChunkBoxLeaf(&b, k);
            ASSERT_TRUE(TrnChunkBoxHasSquare(&b, leaf));
            const int32_t size = TrnTableGet()->quad[leaf].size;
            area += uint32_t(size * size);
            // With one leaf, (k + 1) % 1 is the same leaf, and Touch of a square with itself is
            // false, so the wrap check is skipped.
            if (b.listed > 1) {
                EXPECT_TRUE(Touch(leaf, TrnChunkBoxLeaf(&b, (k + 1) % b.listed))) << k;
            }
        }
        // The sizes are in samples, so the areas sum to the 32 × 32 = 1024 of the whole tile only
        // if the leaves leave no gap.
        EXPECT_EQ(1024u, area);
        TrnChunkBoxDestroy(&b);
    }
    // The first split lists the quarters top-left, top-right, bottom-right,
    // bottom-left.
    TrnChunkBoxSplit(&box, 0);
    TrnChunkBoxBuildList(&box);
    // Together with the existing comment, this shows that child 3 is bottom-left and child 4 is
    // bottom-right.
    EXPECT_EQ(1u, TrnChunkBoxLeaf(&box, 0));
    EXPECT_EQ(2u, TrnChunkBoxLeaf(&box, 1));
    EXPECT_EQ(4u, TrnChunkBoxLeaf(&box, 2));
    EXPECT_EQ(3u, TrnChunkBoxLeaf(&box, 3));
}

TEST_F(TrnChunkTest, ListsBeyondFourLeavesUseAChain) {
    TrnChunkBoxSplit(&box, 0);
    TrnChunkBoxBuildList(&box);
    // Four leaves need no chain, and the pool still holds only its first entry.
    EXPECT_EQ(0, box.chain);
    EXPECT_EQ(1u, pool.blocks.Count());
    TrnChunkBoxSplit(&box, 1);
    TrnChunkBoxBuildList(&box);
    EXPECT_NE(0, box.chain);
    // Seven leaves minus the four kept in the box leave three, which fit in one block of 16.
    EXPECT_EQ(2u, pool.blocks.Count());  // 7 leaves: one block
    TrnChunkBoxBuildList(&box);  // the old chain goes back first
    EXPECT_EQ(2u, pool.blocks.Count());
}

TEST_F(TrnChunkTest, CopyAndTake) {
    TrnChunkBoxSplit(&box, 0);
    TrnChunkBoxSplit(&box, 3);
    TrnChunkBoxBuildList(&box);
    // Splitting 0 and then 3 gives seven leaves, more than four, so the list needs a chain.
    const uint16_t chain = box.chain;
    ASSERT_NE(0, chain);
    std::vector<uint32_t> leaves;
    for (uint32_t k = 0; k < 7; ++k)
        leaves.push_back(TrnChunkBoxLeaf(&box, k));
    TrnChunkBox other;
    TrnChunkBoxInit(&other, &pool);
    // Copy duplicates the counts, the signature and the square and triangle bytes, but the chain
    // moves: box.chain drops to 0, so one box owns the blocks.
    TrnChunkBoxCopy(&other, &box);
    EXPECT_EQ(7u, other.leafCount);
    EXPECT_EQ(box.signature, other.signature);
    EXPECT_EQ(0, memcmp(box.squares, other.squares, kTrnBoxSquareBytes + kTrnBoxTriangleBytes));
    EXPECT_EQ(chain, other.chain);
    EXPECT_EQ(0, box.chain);
    EXPECT_EQ(7u, other.listed);
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(leaves[k], TrnChunkBoxLeaf(&other, k));
    // Take moves only the list.
    TrnChunkBox third;
    TrnChunkBoxInit(&third, &pool);
    // Take moves the chain and the listed count, but third keeps its own tree as Init left it: one
    // leaf and signature 0.
    TrnChunkBoxTake(&third, &other);
    EXPECT_EQ(1u, third.leafCount);
    EXPECT_EQ(0u, third.signature);
    EXPECT_EQ(chain, third.chain);
    EXPECT_EQ(0, other.chain);
    EXPECT_EQ(7u, third.listed);
    // The chain has passed from box to other to third, so destroying third returns it; other, and
    // later box in TearDown, hold chain 0.
    TrnChunkBoxDestroy(&third);
    TrnChunkBoxDestroy(&other);
}

// A chain of 17 takes two blocks of 16 linked by next, the last with next 0, and 16 takes one;
// with the first entry the pool counts 4. After a is freed, a chain of 5 reuses one of a's blocks,
// 1 or 2, and the pool does not grow.
TEST(Trn, ChainPoolReusesFreedBlocks) {
    TrnChainPool pool;
    TrnChainPoolInit(&pool);
    const uint16_t a = TrnChainAlloc(&pool, 17);  // two blocks
    EXPECT_NE(0, a);
    EXPECT_NE(0, pool.blocks[a].next);
    EXPECT_EQ(0, pool.blocks[pool.blocks[a].next].next);
    const uint16_t b = TrnChainAlloc(&pool, 16);
    EXPECT_EQ(4u, pool.blocks.Count());
    TrnChainFree(&pool, a);
    const uint16_t c = TrnChainAlloc(&pool, 5);
    EXPECT_TRUE(c == 1 || c == 2);
    EXPECT_EQ(4u, pool.blocks.Count());
    EXPECT_NE(b, c);
}

TEST(Trn, QuadIndexList) {
    static uint16_t indices[6144];
    // Quad q gets six indices, triangles (0,1,2) and (2,1,3) over its vertices from 4q, so 1024
    // quads fill 6144 entries.
    TrnQuadIndexFill(indices);
    for (uint32_t q : {0u, 1u, 777u, 1023u}) {
        const uint16_t expected[6] = {uint16_t(4 * q), uint16_t(4 * q + 1), uint16_t(4 * q + 2),
                                      uint16_t(4 * q + 2), uint16_t(4 * q + 1), uint16_t(4 * q + 3)};
        EXPECT_EQ(0, memcmp(expected, indices + 6 * q, sizeof(expected))) << q;
    }
}

TEST(Trn, TileSeed) {
    RandomMinStd a, b;
    // Tile (3, 5) seeds as RandomSetSeed with x in the high 16 bits and y in the low 16 bits,
    // 0x30005.
    TrnTileSeed(&a, 3, 5);
    RandomSetSeed(&b, 0x30005);
    EXPECT_EQ(RandomNextParkMiller(&b), RandomNextParkMiller(&a));
    TrnTileSeed(&a, 0, 0);  // the default seed
    RandomSetSeed(&b, 0);
    EXPECT_EQ(RandomNextParkMiller(&b), RandomNextParkMiller(&a));
}

TEST(TrnDeathTest, ScratchBufferMisuse) {
    // Slots are taken and given in pairs: taking a taken slot, giving a free one, or taking index
    // 4 each asserts in TrnChunk.cpp.
    void* p = TrnScratchTake(2);
    EXPECT_EQ(p, TrnScratchGet(2));
    EXPECT_DEATH(TrnScratchTake(2), "TrnChunk.cpp");
    TrnScratchGive(2);
    EXPECT_DEATH(TrnScratchGive(2), "TrnChunk.cpp");
    EXPECT_DEATH(TrnScratchTake(4), "TrnChunk.cpp");
}

TEST(TrnDeathTest, BoxMisuse) {
    TrnChainPool pool, otherPool;
    TrnChainPoolInit(&pool);
    TrnChainPoolInit(&otherPool);
    TrnChunkBox a, b;
    TrnChunkBoxInit(&a, &pool);
    TrnChunkBoxInit(&b, &otherPool);
    // Splitting an absent square, taking from a box on another pool, or copying a box onto itself
    // asserts.
    EXPECT_DEATH(TrnChunkBoxSplit(&a, 5), "TrnChunk.cpp");  // not present
    EXPECT_DEATH(TrnChunkBoxTake(&a, &b), "TrnChunk.cpp");
    EXPECT_DEATH(TrnChunkBoxCopy(&a, &a), "TrnChunk.cpp");
    TrnChunkBoxDestroy(&a);
    TrnChunkBoxDestroy(&b);
}

// ---- Records ------------------------------------------------------------

class TrnTestObject : public CRefObject {};

// Each call makes a new object whose creating handle counts as one reference, so Refs reads 2
// while one record setter holds the handle.
static HHandle NewObject() {
    return HandleCreate(new TrnTestObject, "HTrnTest", 0, nullptr, nullptr);
}

static int32_t Refs(HHandle h) {
    return HandleGetObject(h, 0)->RefCount();
}

class TrnChunkRecordTest : public testing::Test {
protected:
    TrnChunkTable table;
    // The table is 3 by 2 tiles; slot x + 3y, so tile (2, 1) is tiles[5].
    void SetUp() override { TrnChunkTableInit(&table, 3, 2); }
    void TearDown() override { TrnChunkTableDestroy(&table); }
};

TEST_F(TrnChunkRecordTest, ResetRecord) {
    // A new record adds four to the global LOD part count, so the count is compared with the value
    // read before.
    const uint32_t parts = TrnChunkLodPartCount();
    TrnChunk* c = TrnChunkGet(&table, 2, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(parts + 4, TrnChunkLodPartCount());
    EXPECT_EQ(c, table.tiles[5]);
    EXPECT_EQ(c, TrnChunkGet(&table, 2, 1));
    EXPECT_EQ(0x0a00u, c->state);
    EXPECT_EQ(-1, c->ring);
    EXPECT_EQ(-1, c->texturedRing);
    EXPECT_EQ(&c->box, c->drawn);
    EXPECT_EQ(1u, c->box.leafCount);
    EXPECT_EQ(&table.pool, c->previous.pool);
    // One buffer holds the tree from its start and the pyramid 682 bytes in, which leaves room for
    // 341 16-bit tree entries.
    ASSERT_TRUE(c->buffer);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(c->buffer), c->tree);
    EXPECT_EQ(c->buffer + 682, c->pyramid);
    const float rect[4] = {-1000, -7000, 8216, 2000};
    // The origin is rect[0] + x·3072 and rect[3] - y·3072; for tile (2, 1) that is -1000 + 6144
    // and 2000 - 3072.
    TrnChunkSetPosition(c, 2, 1, rect);
    EXPECT_EQ(-1000 + 6144.0f, c->originX);
    EXPECT_EQ(2000 - 3072.0f, c->originY);
    const float corners[4] = {1, 2, 3, 4};
    TrnChunkSetValues(c, corners);
    EXPECT_EQ(3.0f, c->corners[2]);
}

TEST_F(TrnChunkRecordTest, ReleasedRecordIsReused) {
    // A released record keeps its buffer, and the next Get, even for another tile, returns the
    // same record reset to its fresh state.
    TrnChunk* c = TrnChunkGet(&table, 0, 0);
    uint8_t* buffer = c->buffer;
    c->state = 0x2000;
    c->ring = 2;
    TrnChunkBoxSplit(&c->box, 0);
    TrnChunkBoxSplit(&c->box, 1);
    TrnChunkBoxBuildList(&c->box);
    HHandle g = NewObject();
    TrnChunkSetGeometry(c, g);
    EXPECT_EQ(2, Refs(g));
    TrnChunkRelease(&table, 0, 0);
    EXPECT_EQ(nullptr, table.tiles[0]);
    EXPECT_EQ(0x0100u, c->state & 0x0100u);
    EXPECT_EQ(1, Refs(g));  // the record's handle closed
    EXPECT_EQ(0, c->box.chain);
    TrnChunk* again = TrnChunkGet(&table, 1, 1);
    EXPECT_EQ(c, again);
    EXPECT_EQ(buffer, again->buffer);
    EXPECT_EQ(0x0a00u, again->state);
    EXPECT_EQ(-1, again->ring);
    EXPECT_EQ(1u, again->box.leafCount);
    EXPECT_FALSE(TrnChunkBoxHasSquare(&again->box, 1));
    HandleClose(g);
}

TEST_F(TrnChunkRecordTest, SettersKeepTheirOwnHandles) {
    // Each setter adds a reference to the new handle and drops its reference to the old one; bits
    // 0x8000 and 0x10000 are set only while state holds 0x2000, and setting null with that bit
    // clear leaves both bits clear.
    TrnChunk* c = TrnChunkGet(&table, 1, 0);
    HHandle a = NewObject();
    HHandle b = NewObject();
    TrnChunkSetMaterial(c, a);
    EXPECT_EQ(2, Refs(a));
    EXPECT_EQ(0u, c->state & 0x10000u);
    TrnChunkSetMaterial(c, b);
    EXPECT_EQ(1, Refs(a));
    EXPECT_EQ(2, Refs(b));
    c->state |= 0x2000;  // near mesh: the setters mark what changed
    TrnChunkSetGeometry(c, a);
    EXPECT_EQ(0x8000u, c->state & 0x8000u);
    TrnChunkSetMaterial(c, a);
    EXPECT_EQ(0x10000u, c->state & 0x10000u);
    EXPECT_EQ(1, Refs(b));
    // Geometry and material both hold a, and with the creating handle that makes 3.
    EXPECT_EQ(3, Refs(a));
    c->state &= ~0x2000u;
    TrnChunkSetGeometry(c, nullptr);
    TrnChunkSetMaterial(c, nullptr);
    EXPECT_EQ(0u, c->state & 0x18000u);
    EXPECT_EQ(1, Refs(a));
    // SetTexture also keeps its own reference.
    TrnChunkSetTexture(c, b);
    EXPECT_EQ(2, Refs(b));
    HandleClose(a);
    HandleClose(b);
}

TEST_F(TrnChunkRecordTest, IteratorWalksARectangleRowByRow) {
    TrnChunkTableIter it;
    // The arguments are x0, y0, x1, y1 of a half-open rectangle walked row by row: x 1 to 2 and y
    // 0 to 1 give slots 1, 2, 4 and 5, and x from 2 to 2 yields nothing.
    TrnChunkTableIterInit(&it, &table, 1, 0, 3, 2);
    TrnChunk** slot = nullptr;
    std::vector<size_t> seen;
    while (TrnChunkTableIterNext(&it, &slot))
        seen.push_back(size_t(slot - table.tiles));
    EXPECT_EQ((std::vector<size_t>{1, 2, 4, 5}), seen);
    TrnChunkTableIterInit(&it, &table, 2, 1, 2, 2);
    EXPECT_FALSE(TrnChunkTableIterNext(&it, &slot));
}

TEST(TrnDeathTest, ChunkRecordMisuse) {
    TrnChunkTable table;
    TrnChunkTableInit(&table, 2, 2);
    // x = 2 is outside a 2-wide table, and releasing a tile that has no record asserts.
    EXPECT_DEATH(TrnChunkGet(&table, 2, 0), "TrnChunk.cpp");
    EXPECT_DEATH(TrnChunkRelease(&table, 1, 1), "TrnChunk.cpp");
    TrnChunk* c = TrnChunkGet(&table, 1, 1);
    TrnChunkRelease(&table, 1, 1);
    // Once a record is released, the setters and SetValues on it assert.
    EXPECT_DEATH(TrnChunkSetGeometry(c, nullptr), "TrnChunk.cpp");
    EXPECT_DEATH(TrnChunkSetMaterial(c, nullptr), "TrnChunk.cpp");
    const float corners[4] = {};
    EXPECT_DEATH(TrnChunkSetValues(c, corners), "TrnChunk.cpp");
    TrnChunkTableIter it;
    // A rectangle with x1 below x0 asserts.
    EXPECT_DEATH(TrnChunkTableIterInit(&it, &table, 1, 0, 0, 1), "TrnChunk.cpp");
    TrnChunkTableDestroy(&table);
}
