#include "ImgPal.h"
#include "EdError.h"
#include "ImgFmt.h"
#include "Mem.h"
#include <iterator>

namespace Img {

// 15 x 15 x 15 cells over (red, green, blue). Cell k of a channel covers
// 16k to 16k + 31, so neighbouring cells overlap by half and every colour
// lies in one to eight cells. Each cell lists the entries that may answer
// for colours near its centre.
constexpr uint32_t kGridSide = 15;
constexpr uint32_t kCells = kGridSide * kGridSide * kGridSide;
constexpr uint16_t kNoNode = 0xffff;

struct CPalNode {
    uint16_t entry;
    uint16_t next;
};

struct CPalGrid {
    uint16_t heads[kCells];
    CPalNode nodes[256 * 8 + kCells];
    uint32_t used;
};

}  // namespace Img

static uint32_t CellIndex(uint32_t r, uint32_t g, uint32_t b) {
    return (r * Img::kGridSide + g) * Img::kGridSide + b;
}

static void AddToCell(Img::CPalGrid* grid, uint32_t cell, uint32_t entry) {
    ASSERT(grid->used < std::size(grid->nodes));
    Img::CPalNode& node = grid->nodes[grid->used];
    node.entry = uint16_t(entry);
    node.next = grid->heads[cell];
    grid->heads[cell] = uint16_t(grid->used++);
}

static uint32_t DistanceSq(uint32_t colour, uint32_t r, uint32_t g, uint32_t b) {
    int dr = int((colour >> 16) & 0xff) - int(r);
    int dg = int((colour >> 8) & 0xff) - int(g);
    int db = int(colour & 0xff) - int(b);
    return uint32_t(dr * dr + dg * dg + db * db);
}

// The cell whose centre is nearest to an 8-bit channel value.
static uint32_t NearestCell(uint32_t v) {
    uint32_t k = (v + 8) / 16;
    if (v > 7)
        --k;
    if (v > 247)
        --k;
    return k;
}

ImgPaletteLookup* ImgPalBuildLookup(const uint32_t* palette) {
    ASSERT(palette);
    auto* lookup = static_cast<ImgPaletteLookup*>(MEM_ALLOC(sizeof(ImgPaletteLookup), 0));
    auto* grid = static_cast<Img::CPalGrid*>(MEM_ALLOC(sizeof(Img::CPalGrid), 0));
    for (uint16_t& head : grid->heads)
        head = Img::kNoNode;
    grid->used = 0;

    // Only entries of alpha 128 or more stand for colours. A palette without
    // any gets all its entries considered, so that every colour still finds
    // a defined entry.
    bool candidate[256];
    bool anyOpaque = false;
    for (uint32_t i = 0; i < 256; ++i) {
        candidate[i] = (palette[i] >> 24) >= 128;
        anyOpaque |= candidate[i];
    }
    if (!anyOpaque) {
        for (bool& c : candidate)
            c = true;
    }

    for (uint32_t i = 0; i < 256; ++i) {
        if (!(palette[i] >> 24 >= 128))
            continue;
        uint32_t lo[3], hi[3];
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t v = (palette[i] >> (16 - 8 * k)) & 0xff;  // red, green, blue
            lo[k] = v / 16 ? v / 16 - 1 : 0;
            hi[k] = v / 16 < Img::kGridSide - 1 ? v / 16 : Img::kGridSide - 1;
        }
        for (uint32_t r = lo[0]; r <= hi[0]; ++r)
            for (uint32_t g = lo[1]; g <= hi[1]; ++g)
                for (uint32_t b = lo[2]; b <= hi[2]; ++b)
                    AddToCell(grid, CellIndex(r, g, b), i);
    }

    // An empty cell takes the one entry nearest its centre (the highest index
    // on a tie).
    for (uint32_t cell = Img::kCells; cell-- > 0;) {
        if (grid->heads[cell] != Img::kNoNode)
            continue;
        uint32_t b = cell % Img::kGridSide;
        uint32_t g = cell / Img::kGridSide % Img::kGridSide;
        uint32_t r = cell / (Img::kGridSide * Img::kGridSide);
        uint32_t best = 0;
        uint32_t bestDistance = UINT32_MAX;
        for (uint32_t i = 0; i < 256; ++i) {
            if (!candidate[i])
                continue;
            uint32_t d = DistanceSq(palette[i], 16 * r + 16, 16 * g + 16, 16 * b + 16);
            if (d <= bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        AddToCell(grid, cell, best);
    }

    // Each colour is matched within its nearest cell only (the lowest index
    // on a tie).
    const ImgPrecTables& prec = ImgPrecTable;
    for (uint32_t key = 0; key < 65536; ++key) {
        uint32_t r = prec.from5to8[key >> 11];
        uint32_t g = prec.from6to8[(key >> 5) & 0x3f];
        uint32_t b = prec.from5to8[key & 0x1f];
        uint32_t cell = CellIndex(NearestCell(r), NearestCell(g), NearestCell(b));
        uint32_t best = 0;
        uint32_t bestDistance = UINT32_MAX;
        for (uint16_t n = grid->heads[cell]; n != Img::kNoNode; n = grid->nodes[n].next) {
            uint32_t entry = grid->nodes[n].entry;
            uint32_t d = DistanceSq(palette[entry], r, g, b);
            if (d < bestDistance || (d == bestDistance && entry < best)) {
                bestDistance = d;
                best = entry;
            }
        }
        lookup->index[key] = uint8_t(best);
    }

    uint32_t transparent = 0;
    for (uint32_t i = 1; i < 256; ++i) {
        if ((palette[i] >> 24) < (palette[transparent] >> 24))
            transparent = i;
    }
    lookup->index[kImgPalTransparent] = uint8_t(transparent);

    MemFree(grid);
    return lookup;
}

void ImgPalFreeLookup(ImgPaletteLookup* lookup) {
    ASSERT(lookup);
    MemFree(lookup);
}

int ImgPalHasAlpha(const uint32_t* palette) {
    ASSERT(palette);
    for (uint32_t i = 0; i < 256; ++i) {
        if ((palette[i] >> 24) != 255)
            return 1;
    }
    return 0;
}
