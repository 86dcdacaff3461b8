/*
 * Exercises the image allocator: level counts and byte sizes, the single block that holds a table
 * of level pointers followed by the levels smallest first, palettes, validation, resizing a chain,
 * cube maps and fatal misuse. Tests that check exact block sizes or in-place growth create a
 * StandIn first. It installs kRoomyHeap through MemSetHeap, and its destructor passes null back to
 * MemSetHeap. That heap records every request size in g_lastAlloc, always moves a block on an
 * ordinary resize, and grows or shrinks a block in place only when the StandIn was built
 * expandable. The death tests install no heap and expect a process exit with code 1 and a message
 * naming the module that stops.
 */
#include "ImgMem.h"
#include "Mem.h"
#include <gtest/gtest.h>
#include <malloc.h>
#include <cstdlib>
#include <cstring>

namespace {

// A stand-in heap whose blocks have room behind them, so that an in-place
// resize succeeds when the test allows it. It records the size of the last
// block asked for. Blocks made before it was installed go to the runtime.
struct RoomyBlock {
    // Null marks a free entry; otherwise the pointer malloc returned, with kRoom spare bytes
    // behind it.
    void* block;
    // The size last asked for, which RoomySize reports and RoomyExpand compares against, not the
    // larger amount malloc got.
    size_t size;
};
// Each block is allocated 1 MiB longer than asked, so RoomyExpand can report an in-place growth of
// up to this much past the recorded size without any copy.
constexpr size_t kRoom = 1 << 20;
// A fixed table: once all 64 entries are taken RoomyAlloc returns null.
RoomyBlock g_blocks[64];
// Set by StandIn; while false RoomyExpand refuses every request, forcing the allocator under test
// to move blocks.
bool g_expandable;
// Also updated when RoomyResize allocates, so after a moving resize it holds the new block's size.
size_t g_lastAlloc;

// Linear search that skips free entries, so a null or unrecorded pointer gives null and callers
// fall back to the runtime.
RoomyBlock* FindBlock(const void* block) {
    for (RoomyBlock& b : g_blocks) {
        if (b.block && b.block == block)
            return &b;
    }
    return nullptr;
}

// Takes the first free entry; for example a request for 180 bytes mallocs 180 + 1 MiB and records
// 180.
void* RoomyAlloc(size_t size) {
    for (RoomyBlock& b : g_blocks) {
        if (!b.block) {
            b.block = malloc(size + kRoom);
            b.size = size;
            g_lastAlloc = size;
            return b.block;
        }
    }
    return nullptr;
}

size_t RoomySize(const void* block) {
    RoomyBlock* b = FindBlock(block);
    // Blocks from before the heap was installed are not in the table and are sized by the
    // runtime's _msize.
    return b ? b->size : _msize(const_cast<void*>(block));
}

void RoomyFree(void* block) {
    if (RoomyBlock* b = FindBlock(block))
        b->block = nullptr;
    // The entry is released before free, and free is reached for table and runtime blocks alike.
    free(block);
}

// A table block is never resized where it lies: it always gets a new entry and a copy of the
// smaller of the old and new sizes, so a resize through this path returns a different pointer.
void* RoomyResize(void* block, size_t size) {
    RoomyBlock* b = FindBlock(block);
    if (!b)
        return realloc(block, size);
    void* moved = RoomyAlloc(size);
    memcpy(moved, block, b->size < size ? b->size : size);
    RoomyFree(block);
    return moved;
}

// In-place resize: null unless expandable, known and within the spare room; success only rewrites
// the recorded size, so shrinking in place always succeeds when expandable.
void* RoomyExpand(void* block, size_t size) {
    RoomyBlock* b = FindBlock(block);
    if (!g_expandable || !b || size > b->size + kRoom)
        return nullptr;
    b->size = size;
    return block;
}

// Entries in MemHeap's order: allocate, resize, in-place resize, size, free, and a last field left
// null.
const MemHeap kRoomyHeap = {RoomyAlloc, RoomyResize, RoomyExpand, RoomySize, RoomyFree, nullptr};

struct StandIn {
    explicit StandIn(bool expandable) {
        g_expandable = expandable;
        MemSetHeap(&kRoomyHeap);
    }
    ~StandIn() { MemSetHeap(nullptr); }
};

// One entry of a buffer's pointer table: 4 bytes in a 32-bit build, 8 in a 64-bit one.
constexpr size_t kSlot = sizeof(void*);

size_t Offset(const void* block, const void* p) {
    return static_cast<const uint8_t*>(p) - static_cast<const uint8_t*>(block);
}

// Every byte of level n is n * 16 + its position's low bits.
void FillLevels(ImgBuffer buffer, ImgFormat format, ImgSize size) {
    // Stops at the first null slot, so it depends on the null that ends every chain.
    for (uint32_t n = 0; buffer[n]; ++n) {
        // Fills every byte of every level; for example byte 14 of level 1 becomes 16 + 1 = 17.
        uint64_t bytes = ImgCalcLevelBytes(format, size, n);
        for (uint64_t i = 0; i < bytes; ++i)
            buffer[n][i] = uint8_t(n * 16 + i % 13);
    }
}

// The pattern number is passed separately from the level so tests can check that data moved: after
// growing by one level, new level n must still hold pattern n - 1.
bool LevelHolds(const uint8_t* level, uint32_t pattern, uint64_t bytes) {
    for (uint64_t i = 0; i < bytes; ++i) {
        if (level[i] != uint8_t(pattern * 16 + i % 13))
            return false;
    }
    return true;
}

}  // namespace

// Every case matches one plus log2 of the larger side rounded to the nearest whole number: 384 has
// log2 about 8.58, which rounds to 9, giving 10; 5 has about 2.32, giving 3.
TEST(ImgMem, LevelCount) {
    static const struct { ImgSize size; uint32_t levels; } kCases[] = {
        {{1, 1}, 1}, {{2, 2}, 2}, {{3, 3}, 3}, {{4, 4}, 3}, {{5, 5}, 3}, {{6, 6}, 4},
        {{256, 256}, 9}, {{384, 384}, 10}, {{640, 480}, 10}, {{1, 256}, 9}, {{512, 2}, 10},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height);
        EXPECT_EQ(c.levels, ImgCalcLevelCount(c.size));
    }
}

TEST(ImgMem, LevelBytes) {
    // Block formats round up to whole blocks: a 4 x 4 DXT1 image is one 8-byte block, and a 1 x 1
    // DXT5 image still takes one 16-byte block.
    EXPECT_EQ(8u, ImgCalcLevelBytes(IMG_FORMAT_DXT1, {4, 4}, 0));
    EXPECT_EQ(16u, ImgCalcLevelBytes(IMG_FORMAT_DXT5, {1, 1}, 0));
    EXPECT_EQ(27u, ImgCalcLevelBytes(IMG_FORMAT_RGB_888, {3, 3}, 0));
    // Both levels of a 2 x 2 block image take one block.
    EXPECT_EQ(8u, ImgCalcLevelBytes(IMG_FORMAT_DXT1, {2, 2}, 0));
    EXPECT_EQ(8u, ImgCalcLevelBytes(IMG_FORMAT_DXT1, {2, 2}, 1));
    // Halving truncates: a 3-pixel side gives 3, 1, 1.
    EXPECT_EQ(3u, ImgCalcLevelBytes(IMG_FORMAT_L_8, {3, 1}, 0));
    EXPECT_EQ(1u, ImgCalcLevelBytes(IMG_FORMAT_L_8, {3, 1}, 1));
    // Level 3 of 640 x 480 is 80 x 60 at 4 bytes each, 19,200 bytes.
    EXPECT_EQ(80u * 60 * 4, ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, {640, 480}, 3));
    // Sizes beyond 4 GiB are not wrapped.
    EXPECT_EQ(uint64_t(1) << 32, ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, {32768, 32768}, 0));
    EXPECT_EQ(uint64_t(1) << 34, ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, {65536, 65536}, 0));
    // 8 bits per pixel in 4 x 4 blocks gives 16-byte blocks, as DXT3 has: level 1 of 20 x 12 is 10
    // x 6, rounded up to 3 x 2 blocks, 96 bytes either way.
    EXPECT_EQ(ImgCalcLevelBytes(IMG_FORMAT_DXT3, {20, 12}, 1), ImgCalcLevelBytesBits(8, {4, 4}, {20, 12}, 1));
}

TEST(ImgMem, AllocLayout) {
    // Not expandable, since this test only checks the layout of a fresh allocation.
    StandIn heap(false);
    ImgBuffer b = ImgAlloc(IMG_FORMAT_ARGB_8888, {4, 4}, 0);
    // 12 slots, then level 2 (4 bytes), level 1 (16) and level 0 (64): on
    // the 32-bit client 132 bytes with level 0 at 68.
    size_t header = 12 * kSlot;
    // On a 64-bit build 96 slot bytes plus 84 level bytes make 180, with level 0 at 96 + 20 = 116.
    EXPECT_EQ(header + 84, g_lastAlloc);
    EXPECT_EQ(header + 84, MemSize(b));
    EXPECT_EQ(header, Offset(b, b[2]));
    EXPECT_EQ(header + 4, Offset(b, b[1]));
    EXPECT_EQ(header + 20, Offset(b, b[0]));
    if (kSlot == 4) {
        EXPECT_EQ(132u, g_lastAlloc);
        EXPECT_EQ(68u, Offset(b, b[0]));
    } else {
        EXPECT_EQ(180u, g_lastAlloc);
        EXPECT_EQ(116u, Offset(b, b[0]));
    }
    // Slots past the last level stay null, which is how FillLevels and the validator find the end
    // of the chain.
    for (int n = 3; n < 12; ++n)
        EXPECT_EQ(nullptr, b[n]) << n;
    // A level argument of 0 asks for the whole chain; the last argument says whether a palette is
    // expected.
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    ImgFree(b);

    // The form by bits per pixel lays out the same.
    b = ImgAllocBits(32, {1, 1}, {4, 4}, 0);
    EXPECT_EQ(header + 84, g_lastAlloc);
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    EXPECT_EQ(1, ImgIsValidBits(b, 32, {1, 1}, {4, 4}, 0));
    ImgFree(b);
}

TEST(ImgMem, LevelsStartAtMultiplesOfFour) {
    StandIn heap(false);
    // The 1 x 1 level of 3 bytes is padded to 4, so level 0 starts at header + 4; the 27-byte
    // level 0 is padded to 28 too, giving the block's total.
    ImgBuffer b = ImgAlloc(IMG_FORMAT_RGB_888, {3, 3}, 2);  // levels of 27 and 3 bytes
    size_t header = 12 * kSlot;
    EXPECT_EQ(header, Offset(b, b[1]));
    EXPECT_EQ(header + 4, Offset(b, b[0]));
    EXPECT_EQ(header + 4 + 28, g_lastAlloc);
    ImgFree(b);
}

TEST(ImgMem, ManyLevelsTakeMoreSlots) {
    StandIn heap(false);
    ImgBuffer b = ImgAlloc(IMG_FORMAT_L_8, {2048, 1}, 0);  // 12 levels: 17 slots
    EXPECT_EQ(17 * kSlot, Offset(b, b[11]));
    // Slots from the end of the chain up to the larger table's end are null.
    for (int n = 12; n < 17; ++n)
        EXPECT_EQ(nullptr, b[n]) << n;
    ImgFree(b);
}

TEST(ImgMem, Palette) {
    StandIn heap(false);
    // A non-null start value, so the test can see ImgAlloc overwrite it, with null for a format
    // without a palette.
    uint32_t* palette = reinterpret_cast<uint32_t*>(1);
    ImgBuffer b = ImgAlloc(IMG_FORMAT_P_8, {4, 4}, 0, &palette);
    size_t header = 12 * kSlot;
    // The palette sits right after the slots and takes 1,024 bytes, 256 entries of 32 bits, before
    // the smallest level.
    EXPECT_EQ(header, Offset(b, palette));
    EXPECT_EQ(header + 1024, Offset(b, b[2]));
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_P_8, {4, 4}, 0, 1));
    ImgFree(b);

    palette = reinterpret_cast<uint32_t*>(1);
    b = ImgAlloc(IMG_FORMAT_RGB_565, {4, 4}, 0, &palette);
    EXPECT_EQ(nullptr, palette);
    EXPECT_EQ(header, Offset(b, b[2]));
    // Only palette formats honour the palette flag.
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_RGB_565, {4, 4}, 0, 1));
    ImgFree(b);

    // Without the out-pointer a palette format gets no palette.
    b = ImgAlloc(IMG_FORMAT_P_8, {4, 4}, 0);
    // Without a palette the smallest level follows the slots directly.
    EXPECT_EQ(header, Offset(b, b[2]));
    ImgFree(b);
}

TEST(ImgMem, LevelCountArgument) {
    StandIn heap(false);
    // A count larger than the chain allows is held to the full chain: 16 x 16 has 5 levels, so
    // slot 4 is set and slot 5 null.
    ImgBuffer b = ImgAlloc(IMG_FORMAT_ARGB_8888, {16, 16}, 99);
    EXPECT_NE(nullptr, b[4]);
    EXPECT_EQ(nullptr, b[5]);
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {16, 16}, 0, 0));
    ImgFree(b);
    b = ImgAlloc(IMG_FORMAT_ARGB_8888, {16, 16}, 2);
    EXPECT_NE(nullptr, b[1]);
    EXPECT_EQ(nullptr, b[2]);
    // With two levels the 8 x 8 level 1 (256 bytes) comes first and level 0 follows it.
    EXPECT_EQ(12 * kSlot + 256, Offset(b, b[0]));
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {16, 16}, 2, 0));
    // Asking for the full chain fails on a two-level buffer because slot 2 is null where a third
    // level is expected.
    EXPECT_EQ(0, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {16, 16}, 0, 0));
    ImgFree(b);
}

TEST(ImgMem, IsValid) {
    // Expandable, so the MEM_REALLOC calls below only change the size the heap reports and the
    // block stays put, which the ASSERTs confirm.
    StandIn heap(true);
    EXPECT_EQ(0, ImgIsValid(nullptr, IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    ImgBuffer b = ImgAlloc(IMG_FORMAT_ARGB_8888, {4, 4}, 0);
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    // One level fewer: the slot after the last level asked for is not null.
    EXPECT_EQ(0, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 4}, 2, 0));
    // Another pixel size or image size.
    EXPECT_EQ(0, ImgIsValid(b, IMG_FORMAT_RGB_565, {4, 4}, 0, 0));
    EXPECT_EQ(0, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 2}, 0, 0));
    // Up to 4,096 bytes of slack pass; more do not.
    size_t size = MemSize(b);
    ASSERT_EQ(b, reinterpret_cast<ImgBuffer>(MEM_REALLOC(b, uint32_t(size + 4096), kMemInPlace)));
    EXPECT_EQ(1, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    ASSERT_EQ(b, reinterpret_cast<ImgBuffer>(MEM_REALLOC(b, uint32_t(size + 4097), kMemInPlace)));
    EXPECT_EQ(0, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    // And the block must hold the whole layout.
    ASSERT_EQ(b, reinterpret_cast<ImgBuffer>(MEM_REALLOC(b, uint32_t(size - 1), kMemInPlace)));
    EXPECT_EQ(0, ImgIsValid(b, IMG_FORMAT_ARGB_8888, {4, 4}, 0, 0));
    ImgFree(b);
}

TEST(ImgMem, GrowsInPlaceWhenTheHeapAllows) {
    StandIn heap(true);
    // 64 x 64 has 7 levels, slots 0 to 6, with slot 7 null.
    ImgBuffer b = ImgAlloc(IMG_FORMAT_ARGB_8888, {64, 64}, 0);
    ASSERT_NE(nullptr, b[6]);
    ASSERT_EQ(nullptr, b[7]);
    FillLevels(b, IMG_FORMAT_ARGB_8888, {64, 64});
    uint8_t* oldTop = b[0];
    // Growing to 128 x 128 adds one level at the large end; the heap lets the block grow, so the
    // allocator can keep every existing level where it is and add the new level 0 after them.
    ImgBuffer grown = ImgResizeLevels(b, IMG_FORMAT_ARGB_8888, {128, 128}, 0);
    ASSERT_EQ(b, grown);
    EXPECT_EQ(oldTop, grown[1]);  // the small levels keep their offsets
    for (uint32_t n = 1; n < 8; ++n)
        EXPECT_TRUE(LevelHolds(grown[n], n - 1, ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, {128, 128}, n))) << n;
    EXPECT_EQ(nullptr, grown[8]);
    EXPECT_EQ(1, ImgIsValid(grown, IMG_FORMAT_ARGB_8888, {128, 128}, 0, 0));

    // Back down: the old level 1 becomes level 0 again, still in place.
    ImgBuffer shrunk = ImgResizeLevels(grown, IMG_FORMAT_ARGB_8888, {64, 64}, 0);
    ASSERT_EQ(b, shrunk);
    EXPECT_EQ(oldTop, shrunk[0]);
    EXPECT_TRUE(LevelHolds(shrunk[0], 0, 64 * 64 * 4));
    EXPECT_EQ(1, ImgIsValid(shrunk, IMG_FORMAT_ARGB_8888, {64, 64}, 0, 0));
    // The same count returns the buffer as it is.
    EXPECT_EQ(b, ImgResizeLevels(shrunk, IMG_FORMAT_ARGB_8888, {64, 64}, 0));
    ImgFree(shrunk);
}

TEST(ImgMem, MovesWhenTheHeapCannotResizeInPlace) {
    StandIn heap(false);
    ImgBuffer b = ImgAlloc(IMG_FORMAT_ARGB_8888, {64, 64}, 0);
    FillLevels(b, IMG_FORMAT_ARGB_8888, {64, 64});
    ImgBuffer grown = ImgResizeLevels(b, IMG_FORMAT_ARGB_8888, {128, 128}, 0);
    // RoomyResize always moves, so the grown buffer is a new block and the level data must have
    // been copied across.
    ASSERT_NE(b, grown);
    EXPECT_EQ(1, ImgIsValid(grown, IMG_FORMAT_ARGB_8888, {128, 128}, 0, 0));
    for (uint32_t n = 1; n < 8; ++n)
        EXPECT_TRUE(LevelHolds(grown[n], n - 1, ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, {128, 128}, n))) << n;

    // Shrinking by two: new level n is old level n + 2.
    FillLevels(grown, IMG_FORMAT_ARGB_8888, {128, 128});
    // 128 to 32 drops the two largest levels, leaving 6.
    ImgBuffer shrunk = ImgResizeLevels(grown, IMG_FORMAT_ARGB_8888, {32, 32}, 0);
    ASSERT_NE(grown, shrunk);
    EXPECT_EQ(1, ImgIsValid(shrunk, IMG_FORMAT_ARGB_8888, {32, 32}, 0, 0));
    for (uint32_t n = 0; n < 6; ++n)
        EXPECT_TRUE(LevelHolds(shrunk[n], n + 2, ImgCalcLevelBytes(IMG_FORMAT_ARGB_8888, {32, 32}, n))) << n;
    ImgFree(shrunk);
}

TEST(ImgMem, MovesWhenTheSlotsRunOut) {
    StandIn heap(true);
    // A 1 x 1 image has one level and the minimum 12 slots.
    ImgBuffer b = ImgAlloc(IMG_FORMAT_L_8, {1, 1}, 0);  // 12 slots
    b[0][0] = 0x5a;
    // 12 levels need 13 slots (one null after the chain).
    ImgBuffer grown = ImgResizeLevels(b, IMG_FORMAT_L_8, {2048, 1}, 0);
    ASSERT_NE(b, grown);
    // The old single level is the 1 x 1 level of the new chain, index 11, and keeps its byte.
    EXPECT_EQ(0x5a, grown[11][0]);
    EXPECT_EQ(1, ImgIsValid(grown, IMG_FORMAT_L_8, {2048, 1}, 0, 0));
    ImgFree(grown);
}

TEST(ImgMem, Cube) {
    StandIn heap(false);
    // Six face pointers come first, then six faces, each laid out like a single buffer.
    ImgCubeBuffer cube = ImgAllocCube(IMG_FORMAT_ARGB_8888, {4, 4}, 0);
    // One face: 12 slots and 84 level bytes, kept a multiple of the slot size
    // so that every face's slots are aligned.
    size_t face = (12 * kSlot + 84 + kSlot - 1) / kSlot * kSlot;
    EXPECT_EQ(6 * kSlot + 6 * face, g_lastAlloc);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(6 * kSlot + i * face, Offset(cube, cube[i]));
        EXPECT_EQ(12 * kSlot, Offset(cube[i], cube[i][2]));
        EXPECT_EQ(12 * kSlot + 20, Offset(cube[i], cube[i][0]));
        EXPECT_EQ(nullptr, cube[i][3]);
    }
    EXPECT_EQ(1, ImgIsValidCube(cube, IMG_FORMAT_ARGB_8888, {4, 4}, 0));
    EXPECT_EQ(0, ImgIsValidCube(cube, IMG_FORMAT_ARGB_8888, {4, 4}, 2));
    EXPECT_EQ(0, ImgIsValidCube(cube, IMG_FORMAT_ARGB_4444, {4, 4}, 0));
    EXPECT_EQ(0, ImgIsValidCube(nullptr, IMG_FORMAT_ARGB_8888, {4, 4}, 0));
    // Swapping two face pointers makes validation fail, so it checks where each face lies and not
    // only that each face is well formed.
    std::swap(cube[1], cube[2]);
    EXPECT_EQ(0, ImgIsValidCube(cube, IMG_FORMAT_ARGB_8888, {4, 4}, 0));
    std::swap(cube[1], cube[2]);
    EXPECT_EQ(1, ImgIsValidCubeBits(cube, 32, {1, 1}, {4, 4}, 0));
    ImgFree(cube);

    // A block format with a longer chain, checked for slot alignment on every face.
    cube = ImgAllocCube(IMG_FORMAT_DXT5, {64, 64}, 0);
    EXPECT_EQ(1, ImgIsValidCube(cube, IMG_FORMAT_DXT5, {64, 64}, 0));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(cube[i]) % kSlot);
    ImgFree(cube);
}

TEST(ImgMemDeathTest, LayoutTooLargeForOneBlock) {
    // 4 GiB: in 32 bits the level would add nothing and the block would be
    // 48 bytes long.
    EXPECT_EXIT(ImgAlloc(IMG_FORMAT_ARGB_8888, {32768, 32768}, 1), testing::ExitedWithCode(1), "ImgMem");
    // 65536 squared times 4 is 2^34 bytes, too large for one block.
    EXPECT_EXIT(ImgAlloc(IMG_FORMAT_ARGB_8888, {65536, 65536}, 0), testing::ExitedWithCode(1), "ImgMem");
    // One face of 16384 squared at 4 bytes is 2^30, so six faces need 6 GiB.
    EXPECT_EXIT(ImgAllocCube(IMG_FORMAT_ARGB_8888, {16384, 16384}, 1), testing::ExitedWithCode(1), "ImgMem");
}

TEST(ImgMemDeathTest, Misuse) {
    // A zero side stops in the size calculation; IMG_FORMAT_COUNT is not a format and stops in the
    // format code.
    EXPECT_EXIT(ImgAlloc(IMG_FORMAT_ARGB_8888, {0, 4}, 0), testing::ExitedWithCode(1), "ImgCalc");
    EXPECT_EXIT(ImgAlloc(IMG_FORMAT_COUNT, {4, 4}, 0), testing::ExitedWithCode(1), "ImgFmt");
    // Cube maps refuse palette formats.
    EXPECT_EXIT(ImgAllocCube(IMG_FORMAT_P_8, {4, 4}, 0), testing::ExitedWithCode(1), "ImgMem");
    // 32 bits per pixel with 3 x 1 blocks is refused by the size calculation.
    EXPECT_EXIT(ImgAllocBits(32, {3, 1}, {4, 4}, 0), testing::ExitedWithCode(1), "ImgCalc");
    // A zeroed pointer table that ImgAlloc never made is refused by ImgResizeLevels.
    EXPECT_EXIT(
        {
            uint8_t* slots[12] = {};
            ImgResizeLevels(slots, IMG_FORMAT_ARGB_8888, {4, 4}, 0);
        },
        testing::ExitedWithCode(1), "ImgMem");
}
