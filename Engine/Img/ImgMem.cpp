#include "ImgMem.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"

namespace Img {

// What the layout needs of a format.
struct CLayout {
    uint32_t bitsPerPixel;
    ImgSize blockSize;
};

}  // namespace Img

static constexpr uint32_t kSlotBytes = sizeof(uint8_t*);
static constexpr uint32_t kPaletteBytes = 256 * 4;
static constexpr uint32_t kFaces = 6;
// The most a block may be larger than its layout and still pass as one.
static constexpr uint32_t kSlack = 4096;
// MemAlloc takes sizes below this.
static constexpr uint64_t kMaxBlockBytes = 0x7fffffff;

// The 32-bit client's layout: a 4 x 4 "ARGB 8888" image is 132 bytes with
// level 0 at offset 68.
#ifdef __i386__
static_assert(kSlotBytes == 4);
#endif

static Img::CLayout LayoutOf(ImgFormat format) {
    return {ImgFormatBitsPerPixel(format), ImgFormatBlockSize(format)};
}

static uint32_t LevelsUsed(ImgSize size, uint32_t levels) {
    uint32_t full = ImgCalcLevelCount(size);
    uint32_t used = levels && levels < full ? levels : full;
    ASSERT(used);
    return used;
}

static uint64_t LevelBytes(const Img::CLayout& layout, ImgSize size, uint32_t level) {
    return ImgCalcLevelBytesBits(layout.bitsPerPixel, layout.blockSize, size, level);
}

// Header plus levels L-1 down to 0, each started at a multiple of 4. In 64
// bits, so that a size too large for one block cannot wrap into a small one.
static uint64_t TotalBytes(uint64_t header, const Img::CLayout& layout, ImgSize size, uint32_t levels) {
    uint64_t total = header;
    for (uint32_t level = levels; level-- > 0;)
        total = (total + LevelBytes(layout, size, level) + 3) & ~uint64_t(3);
    return total;
}

static uint32_t BlockBytes(uint64_t total) {
    ASSERT(total < kMaxBlockBytes);
    return uint32_t(total);
}

static uint8_t** Slots(const void* base) {
    return static_cast<uint8_t**>(const_cast<void*>(base));
}

// Points slots 0 to L-1 at the levels laid out from header on (relative to
// base) and clears slots L to slotCount-1.
static void FillSlots(uint8_t* base, uint32_t header, uint32_t slotCount, const Img::CLayout& layout, ImgSize size,
                      uint32_t levels) {
    uint8_t** slots = Slots(base);
    uint64_t offset = header;
    for (uint32_t level = levels; level-- > 0;) {
        slots[level] = base + offset;
        offset = (offset + LevelBytes(layout, size, level) + 3) & ~uint64_t(3);
    }
    for (uint32_t n = levels; n < slotCount; ++n)
        slots[n] = nullptr;
}

static uint32_t SlotCount(uint32_t levels) {
    return levels + 5 > 12 ? levels + 5 : 12;
}

static ImgBuffer Alloc(const Img::CLayout& layout, ImgSize size, uint32_t levels, bool palette) {
    uint32_t used = LevelsUsed(size, levels);
    uint32_t slotCount = SlotCount(used);
    uint32_t header = slotCount * kSlotBytes + (palette ? kPaletteBytes : 0);
    uint32_t total = BlockBytes(TotalBytes(header, layout, size, used));
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(total, 0));
    FillSlots(block, header, slotCount, layout, size, used);
    return Slots(block);
}

ImgBuffer ImgAlloc(ImgFormat format, ImgSize size, uint32_t levels, uint32_t** palette) {
    bool hasPalette = palette && (ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE);
    ImgBuffer buffer = Alloc(LayoutOf(format), size, levels, hasPalette);
    if (palette) {
        *palette = hasPalette ? reinterpret_cast<uint32_t*>(buffer + SlotCount(LevelsUsed(size, levels)))
                              : nullptr;
    }
    return buffer;
}

ImgBuffer ImgAllocBits(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels) {
    return Alloc({bitsPerPixel, blockSize}, size, levels, false);
}

void ImgFree(void* buffer) {
    MemFree(buffer);
}

// One face: slots and levels, rounded so that the next face's slots are
// aligned pointers (a multiple of 4 on the 32-bit client, as the levels are).
static uint64_t FaceBytes(const Img::CLayout& layout, ImgSize size, uint32_t levels) {
    uint64_t face = TotalBytes(SlotCount(levels) * kSlotBytes, layout, size, levels);
    return (face + kSlotBytes - 1) & ~uint64_t(kSlotBytes - 1);
}

static ImgCubeBuffer AllocCube(const Img::CLayout& layout, ImgSize size, uint32_t levels) {
    uint32_t used = LevelsUsed(size, levels);
    uint64_t face = FaceBytes(layout, size, used);
    uint32_t total = BlockBytes(kFaces * kSlotBytes + kFaces * face);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(total, 0));
    ImgCubeBuffer faces = reinterpret_cast<ImgCubeBuffer>(block);
    for (uint32_t i = 0; i < kFaces; ++i) {
        uint8_t* start = block + kFaces * kSlotBytes + i * face;
        faces[i] = Slots(start);
        FillSlots(start, SlotCount(used) * kSlotBytes, SlotCount(used), layout, size, used);
    }
    return faces;
}

ImgCubeBuffer ImgAllocCube(ImgFormat format, ImgSize size, uint32_t levels) {
    ASSERT(!(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    return AllocCube(LayoutOf(format), size, levels);
}

ImgCubeBuffer ImgAllocCubeBits(uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels) {
    return AllocCube({bitsPerPixel, blockSize}, size, levels);
}

static ImgBuffer ResizeLevels(ImgBuffer buffer, const Img::CLayout& layout, ImgSize size, uint32_t levels) {
    ASSERT(buffer && buffer[0]);
    uint32_t newCount = LevelsUsed(size, levels);
    uint32_t oldCount = 0;
    while (buffer[oldCount])
        ++oldCount;
    if (newCount == oldCount)
        return buffer;

    auto* block = reinterpret_cast<uint8_t*>(buffer);
    uint32_t smallestOffset = uint32_t(buffer[oldCount - 1] - block);
    uint32_t slotCount = smallestOffset / kSlotBytes;
    if (slotCount >= newCount + 1) {
        uint64_t total = TotalBytes(uint64_t(slotCount) * kSlotBytes, layout, size, newCount);
        if (MEM_REALLOC(block, BlockBytes(total), kMemInPlace)) {
            FillSlots(block, slotCount * kSlotBytes, slotCount, layout, size, newCount);
            return buffer;
        }
    }

    // Moving: each shared level is copied, never more than the old block held
    // for it (from its start to the next larger level, or to the block's end).
    ImgBuffer moved = Alloc(layout, size, newCount, false);
    uint32_t oldBlockBytes = MemSize(block);
    uint32_t shared = newCount < oldCount ? newCount : oldCount;
    uint32_t oldFirst = oldCount - shared;  // old level that becomes new level newFirst
    uint32_t newFirst = newCount - shared;
    for (uint32_t i = 0; i < shared; ++i) {
        uint32_t oldLevel = oldFirst + i;
        uint32_t newLevel = newFirst + i;
        uint64_t bytes = LevelBytes(layout, size, newLevel);
        uint8_t* oldEnd = oldLevel ? buffer[oldLevel - 1] : block + oldBlockBytes;
        uint64_t held = uint64_t(oldEnd - buffer[oldLevel]);
        MemMove(moved[newLevel], buffer[oldLevel], uint32_t(bytes < held ? bytes : held));
    }
    MemFree(block);
    return moved;
}

ImgBuffer ImgResizeLevels(ImgBuffer buffer, ImgFormat format, ImgSize size, uint32_t levels) {
    ASSERT(!(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    return ResizeLevels(buffer, LayoutOf(format), size, levels);
}

ImgBuffer ImgResizeLevelsBits(ImgBuffer buffer, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                              uint32_t levels) {
    return ResizeLevels(buffer, {bitsPerPixel, blockSize}, size, levels);
}

// The slots of one level-slot block at base, read against the layout that
// ImgAlloc would give it: the smallest level's offset fixes the header, from
// which every slot's address and the layout's size follow. Answers the size
// that the block needs, or 0 when the slots do not match.
static uint64_t CheckSlots(const uint8_t* base, uint64_t available, uint32_t reserved, const Img::CLayout& layout,
                           ImgSize size, uint32_t levels) {
    uint8_t** slots = Slots(base);
    uintptr_t smallest = reinterpret_cast<uintptr_t>(slots[levels - 1]);
    uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (smallest < start + reserved || smallest - start > available)
        return 0;
    uint64_t header = smallest - start;
    uint32_t slotCount = uint32_t((header - reserved) / kSlotBytes);
    ASSERT(levels < slotCount);
    uint64_t needed = TotalBytes(header, layout, size, levels);
    if (needed > available)
        return 0;
    uint64_t offset = header;
    for (uint32_t level = levels; level-- > 0;) {
        if (reinterpret_cast<uintptr_t>(slots[level]) != start + offset)
            return 0;
        offset = (offset + LevelBytes(layout, size, level) + 3) & ~uint64_t(3);
    }
    for (uint32_t n = levels; n < slotCount; ++n) {
        if (slots[n])
            return 0;
    }
    return needed;
}

static int IsValid(const void* buffer, const Img::CLayout& layout, ImgSize size, uint32_t levels, bool palette) {
    if (!buffer)
        return 0;
    uint32_t used = LevelsUsed(size, levels);
    uint32_t blockBytes = MemSize(buffer);
    if (blockBytes <= (used + 1) * kSlotBytes)
        return 0;
    uint64_t needed = CheckSlots(static_cast<const uint8_t*>(buffer), blockBytes,
                                 palette ? kPaletteBytes : 0, layout, size, used);
    return needed && blockBytes <= needed + kSlack;
}

int ImgIsValid(const void* buffer, ImgFormat format, ImgSize size, uint32_t levels, int palette) {
    bool hasPalette = palette && (ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE);
    return IsValid(buffer, LayoutOf(format), size, levels, hasPalette);
}

int ImgIsValidBits(const void* buffer, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size, uint32_t levels) {
    return IsValid(buffer, {bitsPerPixel, blockSize}, size, levels, false);
}

static int IsValidCube(const void* buffer, const Img::CLayout& layout, ImgSize size, uint32_t levels) {
    if (!buffer)
        return 0;
    uint32_t used = LevelsUsed(size, levels);
    uint32_t blockBytes = MemSize(buffer);
    uint64_t pointers = kFaces * kSlotBytes;
    if (blockBytes <= pointers + (used + 1) * kSlotBytes)
        return 0;
    auto* block = static_cast<const uint8_t*>(buffer);
    const uint8_t* first = block + pointers;
    // Face 0's slots give the size of every face.
    uint64_t faceNeeded = CheckSlots(first, blockBytes - pointers, 0, layout, size, used);
    if (!faceNeeded)
        return 0;
    uint64_t face = (faceNeeded + kSlotBytes - 1) & ~uint64_t(kSlotBytes - 1);
    uint64_t needed = pointers + kFaces * face;
    if (blockBytes < needed || blockBytes > needed + kSlack)
        return 0;
    const ImgBuffer* faces = reinterpret_cast<const ImgBuffer*>(block);
    for (uint32_t i = 0; i < kFaces; ++i) {
        const uint8_t* start = first + i * face;
        if (reinterpret_cast<const uint8_t*>(faces[i]) != start)
            return 0;
        if (CheckSlots(start, face, 0, layout, size, used) != faceNeeded)
            return 0;
    }
    return 1;
}

int ImgIsValidCube(const void* buffer, ImgFormat format, ImgSize size, uint32_t levels) {
    ASSERT(!(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE));
    return IsValidCube(buffer, LayoutOf(format), size, levels);
}

int ImgIsValidCubeBits(const void* buffer, uint32_t bitsPerPixel, ImgSize blockSize, ImgSize size,
                       uint32_t levels) {
    return IsValidCube(buffer, {bitsPerPixel, blockSize}, size, levels);
}
