/*
 * Copies a rectangle from one mip-mapped image into another at a point, converting the format, and
 * keeps the destination's smaller levels consistent with the copy. ImgBltImageRect copies the
 * whole destination blocks of each level straight from the source's matching level. It does so
 * through one blitter, or two joined by a temporary buffer, for as long as the two block grids
 * line up. CRectStart and CRectAxis follow where the rectangle starts on each level, as a block
 * plus a fraction of a block. Partial edge blocks, and every level from the first one that does
 * not line up, are rebuilt from the level above by ImgBltRegenerateRect, so a level must be
 * finished before the next smaller one.
 */
#include "ImgBlt.h"
#include "ImgBltLocal.h"
#include "EdError.h"
#include "ImgMip.h"
#include "Mem.h"
#include <algorithm>

// Zero gives false because the && stops before v - 1 can wrap.
static bool IsPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

// Floor of log2, with 0 and 1 both giving 0; on power-of-two block sides it is exact, so a 4-pixel
// side gives 2.
static uint32_t Log2(uint32_t v) {
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

static constexpr uint32_t kMaxLevels = 12;

namespace Img {

// A start along one axis: a whole block and the fraction n / d of a block
// (d a power of two) by which the true start lies beyond it.
struct CRectStart {
    uint32_t block;
    uint32_t n;
    uint32_t d;

    // The first block that the rectangle covers whole.
    uint32_t Whole() const { return n ? block + 1 : block; }
    // What is skipped of the partial block, in its fraction's units.
    uint32_t Skip() const { return n ? d - n : 0; }
    // The start on the next smaller level.
    void Halve() {
        // An odd block is the back half of a block on the next level, so half a block is added:
        // block 3 at 0/1 becomes block 1 at 1/2. An even block keeps its numerator while the
        // denominator doubles, and with no fraction the start stays on a boundary.
        if (block & 1) {
            n += d;
            d *= 2;
        } else if (n) {
            d *= 2;
        }
        block >>= 1;
    }
};

// One axis of both sides: after the partial blocks are skipped, the side
// with the smaller blocks moves on by what the other side skipped, so that
// both first whole blocks start at the same pixel.
struct CRectAxis {
    CRectStart destination, source;
    uint32_t ld, ls;  // log2 of the block sides

    // Example: destination blocks of 4 pixels (ld 2) and source blocks of 1 (ls 0), with the
    // destination at 1/2 (kd 1, dd 2) and the source on a boundary (ks 0, sd 1). f grows by ((1 *
    // 1) << 2 - 0) / 2 = 2 source pixels, matching the 2 pixels the destination skipped.
    void Starts(uint32_t* e, uint32_t* f) const {
        *e = destination.Whole();
        *f = source.Whole();
        uint32_t kd = destination.Skip(), ks = source.Skip();
        uint32_t dd = destination.d, sd = source.d;
        if (ls < ld)
            *f += (((kd * sd) << (ld - ls)) - ks * dd) / (sd * dd);
        else if (ld < ls)
            *e += (((ks * dd) << (ls - ld)) - kd * sd) / (sd * dd);
    }

    bool LinesUp() const {
        return ImgBltRectLinesUp(source.n, source.d, ls, destination.n, destination.d, ld);
    }
};

}  // namespace Img

// Scaling both offsets by m = sd * dd turns them into integers. Equal remainders mod m then mean
// equal fractions, first of a pixel and then of the smaller block. Example: 1/2 of a 1-pixel block
// on both sides gives 2 % 4 on each side, so true.
bool ImgBltRectLinesUp(uint32_t sn, uint32_t sd, uint32_t ls, uint32_t dn, uint32_t dd, uint32_t ld) {
    uint32_t m = sd * dd;
    if (((sn << ls) * dd) % m != ((dn << ld) * sd) % m)
        return false;
    if (!ls && !ld)
        return true;
    uint32_t a = ls > ld ? ls - ld : 0, b = ld > ls ? ld - ls : 0;
    return ((sn * dd) << a) % m == ((sd * dn) << b) % m;
}

// rect is in this level's blocks, with exclusive ends, and level must be at least 1. The parent
// area starts at block (2 x0, 2 y0) on the level above and is twice the rectangle's pixel size,
// clamped to that level, whose sides never drop below 1.
void ImgBltRegenerateRect(uint8_t* const* levels, ImgFormat format, ImgSize size, const uint32_t* pitches,
                          ImgSize block, uint32_t bytesPerBlock, ImgRect rect, uint32_t level) {
    ASSERT(IsPowerOfTwo(size.width) && IsPowerOfTwo(size.height));
    ASSERT(rect.x1 > rect.x0 && rect.y1 > rect.y0);
    ASSERT(level);
    // Block (x0, y0) of this level comes from block (2 x0, 2 y0) above.
    uint8_t* area[2] = {
        levels[level - 1] + (pitches[level - 1] * rect.y0 + rect.x0 * bytesPerBlock) * 2,
        levels[level] + pitches[level] * rect.y0 + rect.x0 * bytesPerBlock,
    };
    uint32_t aboveWidth = std::max(size.width >> (level - 1), 1u);
    uint32_t aboveHeight = std::max(size.height >> (level - 1), 1u);
    ImgSize parent = {std::min((rect.x1 - rect.x0) * block.width * 2, aboveWidth),
                      std::min((rect.y1 - rect.y0) * block.height * 2, aboveHeight)};
    ImgMipGenerate(area, format, &parent, pitches + level - 1, 1, 2);
}

void ImgBltImageRect(uint8_t* const* destinationLevels, const uint32_t* destinationPalette,
                     ImgFormat destinationFormat, ImgPoint point, ImgSize destinationSize,
                     const uint32_t* destinationPitches, const uint8_t* const* sourceLevels,
                     const uint32_t* sourcePalette, ImgFormat sourceFormat, ImgRect rect, ImgSize sourceSize,
                     const uint32_t* sourcePitches, uint32_t levels, uint32_t flags, uint32_t* kind) {
    uint32_t destinationFlags = ImgFormatFlags(destinationFormat);
    // Dropping the pointer for a non-palette format makes the equality passed to ImgBltFind true
    // when both formats lack palettes.
    if (destinationFlags & IMG_FORMAT_FLAG_PALETTE)
        ASSERT(destinationPalette);
    else
        destinationPalette = nullptr;
    if (ImgFormatFlags(sourceFormat) & IMG_FORMAT_FLAG_PALETTE)
        ASSERT(sourcePalette);
    else
        sourcePalette = nullptr;
    ASSERT(IsPowerOfTwo(destinationSize.width) && IsPowerOfTwo(destinationSize.height));
    ASSERT(IsPowerOfTwo(sourceSize.width) && IsPowerOfTwo(sourceSize.height));
    ASSERT(point.x <= destinationSize.width && point.y <= destinationSize.height);
    ASSERT(rect.x0 <= sourceSize.width && rect.y0 <= sourceSize.height);
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    ASSERT(!((flags & IMG_BLT_PRESERVE_RGB) && (flags & IMG_BLT_PRESERVE_ALPHA)));
    ASSERT(!(flags & IMG_BLT_PRESERVE_RGB) || (destinationFlags & IMG_FORMAT_FLAG_COLOR));
    ASSERT(!(flags & IMG_BLT_PRESERVE_ALPHA) || (destinationFlags & IMG_FORMAT_FLAG_ALPHA));
    ImgSize db = ImgFormatBlockSize(destinationFormat), sb = ImgFormatBlockSize(sourceFormat);
    ASSERT(!(destinationSize.width % db.width) && !(destinationSize.height % db.height));
    ASSERT(!(sourceSize.width % sb.width) && !(sourceSize.height % sb.height));

    // The destination rectangle, clipped to the destination.
    uint32_t x0 = point.x, y0 = point.y;
    // Only the destination side is clipped, to the space left after x0.
    uint32_t x1 = x0 + std::min(rect.x1 - rect.x0, destinationSize.width - x0);
    uint32_t y1 = y0 + std::min(rect.y1 - rect.y0, destinationSize.height - y0);
    ASSERT(levels);
    ASSERT(!(x0 % db.width) && !(x1 % db.width) && !(y0 % db.height) && !(y1 % db.height));
    ASSERT(!(rect.x0 % sb.width) && !(rect.x1 % sb.width) && !(rect.y0 % sb.height) && !(rect.y1 % sb.height));

    const ImgBlitter* first;
    const ImgBlitter* second;
    // second is null when one blitter converts directly; otherwise first writes the temporary
    // buffer and second reads from it.
    ImgBltFind(destinationFormat, sourceFormat, flags, destinationPalette == sourcePalette, &first, &second);
    // One "ARGB 8888" buffer for level 0's rectangle serves every level.
    uint32_t* temporary = nullptr;
    if (second) {
        // Four bytes per pixel of the clipped level-0 rectangle; an empty rectangle allocates
        // nothing.
        uint64_t bytes = uint64_t(x1 - x0) * (y1 - y0) * 4;
        ASSERT(bytes < 0x7fffffff);
        if (bytes)
            temporary = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(bytes), 0));
    }
    ASSERT(levels <= kMaxLevels);
    uint32_t localDestinationPitches[kMaxLevels + 1];
    uint32_t localSourcePitches[kMaxLevels + 1];
    destinationPitches =
        Img::LevelPitches(destinationPitches, destinationFormat, destinationSize.width, levels, localDestinationPitches);
    sourcePitches = Img::LevelPitches(sourcePitches, sourceFormat, sourceSize.width, levels, localSourcePitches);
    ImgPaletteLookup* lookup = destinationPalette ? ImgPalBuildLookup(destinationPalette) : nullptr;
    // Bytes per block; for example, 4 bits over a 4 x 4 block is 8 bytes.
    uint32_t destinationBlockBytes = ImgFormatBitsPerPixel(destinationFormat) * db.width * db.height / 8;
    uint32_t sourceBlockBytes = ImgFormatBitsPerPixel(sourceFormat) * sb.width * sb.height / 8;

    // Level 0 starts on block boundaries, as asserted above, so each fraction begins at 0/1.
    Img::CRectAxis ax = {{x0 >> Log2(db.width), 0, 1}, {rect.x0 >> Log2(sb.width), 0, 1},
                         Log2(db.width), Log2(sb.width)};
    Img::CRectAxis ay = {{y0 >> Log2(db.height), 0, 1}, {rect.y0 >> Log2(sb.height), 0, 1},
                         Log2(db.height), Log2(sb.height)};
    // Ends in destination blocks, rounded down and up.
    uint32_t dx1 = x1 >> ax.ld, dy1 = y1 >> ay.ld;
    // Level-0 ends are exact, so the rounded-up ends start out equal to the others and only part
    // from them after halving.
    uint32_t dx1u = dx1, dy1u = dy1;

    uint32_t level = 0;
    for (;;) {
        uint32_t ex, fx, ey, fy;
        ax.Starts(&ex, &fx);
        ay.Starts(&ey, &fy);
        // With no whole destination block left on an axis, this level and all later ones go to the
        // regeneration loop.
        if (ex >= dx1 || ey >= dy1) {
            ASSERT(level);  // level 0 always holds a whole block
            break;
        }
        ASSERT(destinationLevels[level] && sourceLevels[level]);
        uint8_t* to = destinationLevels[level] + ex * destinationBlockBytes + destinationPitches[level] * ey;
        const uint8_t* from = sourceLevels[level] + fx * sourceBlockBytes + sourcePitches[level] * fy;
        ImgSize size = {(dx1 - ex) * db.width, (dy1 - ey) * db.height};
        if (!second) {
            first->Blt(to, destinationPalette, lookup, destinationPitches[level], from, sourcePalette,
                       sourcePitches[level], &size);
        } else {
            first->Blt(temporary, nullptr, nullptr, size.width * 4, from, sourcePalette, sourcePitches[level],
                       &size);
            second->Blt(to, destinationPalette, lookup, destinationPitches[level], temporary, nullptr,
                        size.width * 4, &size);
        }
        // The partial blocks along the edges, which the source cannot
        // supply, come from the level above.
        uint32_t dx0 = ax.destination.block, dy0 = ay.destination.block;
        auto rebuild = [&](uint32_t rx0, uint32_t ry0, uint32_t rx1, uint32_t ry1) {
            ImgBltRegenerateRect(destinationLevels, destinationFormat, destinationSize, destinationPitches, db,
                                 destinationBlockBytes, {rx0, ry0, rx1, ry1}, level);
        };
        // The top and bottom strips span the rounded-out width, while the left and right strips
        // cover only the rows between them, so no block is rebuilt twice. At level 0 none of the
        // four applies, because the starts and ends lie on block boundaries.
        if (ey > dy0)
            rebuild(dx0, dy0, dx1u, ey);
        if (dy1u > dy1)
            rebuild(dx0, dy1, dx1u, dy1u);
        if (ex > dx0 && dy1 > ey)
            rebuild(dx0, ey, ex, dy1);
        if (dx1u > dx1 && dy1 > ey)
            rebuild(dx1, ey, dx1u, dy1);

        if (++level == levels)
            break;
        ax.destination.Halve();
        ay.destination.Halve();
        ax.source.Halve();
        ay.source.Halve();
        // Ends halve both ways: 7 blocks give 4 rounded up and 3 rounded down.
        dx1u = (dx1u + 1) >> 1;
        dy1u = (dy1u + 1) >> 1;
        dx1 >>= 1;
        dy1 >>= 1;
        // Copying stops once no whole block remains or the two grids no longer meet at the same
        // offset.
        if (dx1 <= ax.destination.block || dy1 <= ay.destination.block || !ax.LinesUp() || !ay.LinesUp())
            break;
    }

    // From the first level that does not line up, everything is rebuilt.
    uint32_t dx0 = ax.destination.block, dy0 = ay.destination.block;
    // This loop runs only when copying stopped before the last level, and it goes top-down because
    // each level is built from the one above it.
    for (; level < levels; ++level) {
        ImgBltRegenerateRect(destinationLevels, destinationFormat, destinationSize, destinationPitches, db,
                             destinationBlockBytes, {dx0, dy0, dx1u, dy1u}, level);
        dx0 >>= 1;
        dy0 >>= 1;
        dx1u = (dx1u + 1) >> 1;
        dy1u = (dy1u + 1) >> 1;
    }

    if (lookup)
        ImgPalFreeLookup(lookup);
    if (kind)
        *kind = second ? 2 : 1;
    MemFree(temporary);
}
