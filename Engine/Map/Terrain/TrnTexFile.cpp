/*
 * Loads terrain textures into records that hold a full DXT3 image, a pattern sheet and a mean
 * colour. It also turns plain DXT3 files into a terrain form that stores all three. The terrain
 * form is the full image with its mips, then a RIFF container with a sheet chunk and a two-byte
 * colour chunk, then a trailer: the container's offset, a zero word and the magic word.
 * TrnTexFileLoad reads that form directly. Any other input goes through TrnTexFileBloat, which
 * builds the mips, the sheet (through TrnTexFileMakeSheet and TrnTexFileTurnBlock) and the mean
 * colour, and is then read the same way. Every failure leaves the record with the solid white
 * images.
 */
#include "TrnTexFile.h"
#include "GrImage.h"
#include "Log.h"
#include "MapData.h"
#include "Mem.h"
#include "Riff.h"
#include "Str.h"
#include <cstring>

// Texture files come from the archive and from downloads: whatever is wrong
// with one is refused with a log line and the solid texture, never asserted.

constexpr ImgSize kFullSize = {kTrnTexFileSide, kTrnTexFileSide};
constexpr ImgSize kSheetSize = {kTrnTexSheetSide, kTrnTexSheetSide};
// Bloat writes these kinds and the reader looks for them. Files written back in terrain form carry
// them, so changing any one makes those files fall back to the solid texture.
constexpr uint32_t kRiffKind = 7;
constexpr uint32_t kChunkSheet = 1;
constexpr uint32_t kChunkColour = 2;
// One DXT3 block: 8 bytes of alpha, then the 8-byte colour block.
constexpr uint32_t kBlockBytes = 16;

// Host byte order, read through memcpy so p needs no alignment. AppendU32 writes the same order,
// so the trailer reads back on the machine that wrote it.
static uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void AppendU32(Array<uint8_t>* out, uint32_t v) {
    uint8_t bytes[4];
    memcpy(bytes, &v, 4);
    out->AddRange(bytes, 4);
}

// ---- Solid substitute ---------------------------------------------------

static ImgBuffer SolidImage(ImgSize size, uint32_t levels) {
    // Opaque white: alpha all 0xF, colour 0 white, colour 1 black, indices 0.
    static const uint8_t kWhite[kBlockBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT3, size, levels, nullptr);
    // Fills levels up to the first null level pointer, and when levels is nonzero no more than
    // that many.
    for (uint32_t n = 0; image[n] && (!levels || n < levels); ++n) {
        const uint32_t bytes = uint32_t(ImgCalcLevelBytes(IMG_FORMAT_DXT3, size, n));
        for (uint32_t k = 0; k < bytes; k += kBlockBytes)
            memcpy(image[n] + k, kWhite, kBlockBytes);
    }
    return image;
}

// Nulls both pointers, so a later FreeImages (from UseSolid or a reload) frees nothing twice.
static void FreeImages(TrnTexFile* record) {
    GrImageFree(record->sheet);
    GrImageFree(record->full);
    record->sheet = record->full = nullptr;
}

// Used on every failure path, so a record from TrnTexFileCreate or TrnTexFileLoad always ends with
// both images set.
static void UseSolid(TrnTexFile* record) {
    FreeImages(record);
    record->sheet = SolidImage(kSheetSize, kTrnTexSheetLevels);
    record->full = SolidImage(kFullSize, 0);
    record->meanColour = kTrnTexSolidColour;
}

static TrnTexFile* NewRecord(const wchar_t* name) {
    // kMemZero makes a fresh record start with no images, no hash and a zero mean colour.
    auto* record = static_cast<TrnTexFile*>(MEM_ALLOC(sizeof(TrnTexFile), kMemZero));
    record->name = StrDupW(name);
    return record;
}

TrnTexFile* TrnTexFileCreateSolid() {
    TrnTexFile* record = NewRecord(L"SolidWhite");
    UseSolid(record);
    return record;
}

void TrnTexFileDestroy(TrnTexFile* record) {
    ASSERT(record);
    // A record placed in a hash is taken out first, so the table keeps no pointer to freed memory.
    if (record->hash)
        HashRemove(record->hash, record);
    FreeImages(record);
    MemFree(record->name);
    MemFree(record);
}

// ---- Blocks -------------------------------------------------------------

void TrnTexFileTurnBlock(const uint8_t in[16], uint8_t out[16]) {
    ASSERT(in && out && in != out);
    // Texel p (row by row) has alpha nibble p, low nibble first, and colour
    // index bits 2p of the index word; the turn sends texel p to 15 - p.
    uint64_t alpha;
    memcpy(&alpha, in, 8);
    // Example: texel 1 (row 0, column 1) goes to texel 14 (row 3, column 2), so its alpha nibble
    // moves from bits 4 to 7 to bits 56 to 59.
    uint64_t turnedAlpha = 0;
    for (uint32_t p = 0; p < 16; ++p)
        turnedAlpha |= ((alpha >> (4 * p)) & 0xF) << (4 * (15 - p));
    memcpy(out, &turnedAlpha, 8);
    // The two end colours are copied unchanged; only which texel uses which palette entry moves.
    memcpy(out + 8, in + 8, 4);
    const uint32_t indices = ReadU32(in + 12);
    uint32_t turned = 0;
    for (uint32_t p = 0; p < 16; ++p)
        turned |= ((indices >> (2 * p)) & 3) << (2 * (15 - p));
    memcpy(out + 12, &turned, 4);
}

uint16_t TrnTexFileMeanColour(const uint8_t block[16]) {
    ASSERT(block);
    const uint8_t* colour = block + 8;
    const uint32_t c[2] = {uint32_t(colour[0] | colour[1] << 8), uint32_t(colour[2] | colour[3] << 8)};
    uint32_t rgb[2][3];
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t r = c[k] >> 11, g = (c[k] >> 5) & 63, b = c[k] & 31;
        // The 5/6-bit channels are widened to 8 bits by repeating their top bits: 5-bit 16 becomes
        // 128 | 4 = 132.
        rgb[k][0] = r << 3 | r >> 2;
        rgb[k][1] = g << 2 | g >> 4;
        rgb[k][2] = b << 3 | b >> 2;
    }
    // DXT3 always has four colours, whichever of the two is larger.
    uint32_t picked[3];
    // Only texel 0's index is read, from the low two bits of the first index byte. On the 1 x 1
    // level that is the only texel shown.
    const uint32_t index = colour[4] & 3;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t c0 = rgb[0][ch], c1 = rgb[1][ch];
        const uint32_t choices[4] = {c0, c1, (2 * c0 + c1 + 1) / 3, (c0 + 2 * c1 + 1) / 3};
        picked[ch] = choices[index];
    }
    // Back to 5/6/5 with a rounding that returns a widened value to where it started: 132 gives
    // (132 - 4 + 4) / 8 = 16, and 255 gives (255 - 7 + 4) / 8 = 31.
    const uint32_t r5 = (picked[0] - picked[0] / 32 + 4) / 8;
    const uint32_t g6 = (picked[1] - picked[1] / 64 + 2) / 4;
    const uint32_t b5 = (picked[2] - picked[2] / 32 + 4) / 8;
    return uint16_t(r5 << 11 | g6 << 5 | b5);
}

// ---- Pattern sheet ------------------------------------------------------

// The levels of the sheet's tiles need the 64 x 64 level and three below.
constexpr uint32_t kQuadrantLevels = kTrnTexSheetLevels;
constexpr ImgSize kLevelSize = {64, 64};

// (first, second) source codes per tile, row by row: bit 15 the turned
// copy, bit 0 the right half, bit 1 the lower half; kNone no second.
constexpr uint32_t kNone = 0xFFFFFFFF;
// Example: tile 6 is {0x8001, 0x0001}, the turned upper-right quadrant with the plain upper-right
// quadrant blended over it.
static const uint32_t kTileCodes[16][2] = {
    {0x8000, 0x0000}, {0x8003, kNone}, {0x0001, kNone}, {0x8000, kNone},
    {0x8001, kNone}, {0x0002, kNone}, {0x8001, 0x0001}, {0x0002, 0x0001},
    {0x0003, kNone}, {0x8003, 0x0003}, {0x8002, kNone}, {0x8000, 0x0003},
    {0x0000, kNone}, {0x0000, 0x8003}, {0x0000, 0x0001}, {0x8002, 0x0002},
};

ImgBuffer TrnTexFileMakeSheet(ImgBuffer full) {
    ASSERT(full);
    ImgBuffer plain = GrImageAlloc(IMG_FORMAT_DXT3, kLevelSize, kQuadrantLevels, nullptr);
    ImgBuffer turned = GrImageAlloc(IMG_FORMAT_DXT3, kLevelSize, kQuadrantLevels, nullptr);
    for (uint32_t m = 0; m < kQuadrantLevels; ++m) {
        // The sheet's level m comes from full level 2 + m, so the full image must already have its
        // mips.
        ASSERT(full[2 + m]);
        const uint32_t n = 16 >> m;  // blocks a side
        memcpy(plain[m], full[2 + m], n * n * kBlockBytes);
        // Turned by half a turn and moved by half the side, so each
        // quadrant turns in place.
        for (uint32_t by = 0; by < n; ++by)
            for (uint32_t bx = 0; bx < n; ++bx) {
                // Example with n = 16: bx = 0 goes to (15 + 8) % 16 = 7 and bx = 7 goes to 0, so
                // the left quadrant's columns reverse within that quadrant.
                const uint32_t tx = (n - 1 - bx + n / 2) % n;
                const uint32_t ty = (n - 1 - by + n / 2) % n;
                TrnTexFileTurnBlock(plain[m] + (by * n + bx) * kBlockBytes, turned[m] + (ty * n + tx) * kBlockBytes);
            }
    }
    ImgBuffer composed = GrImageAlloc(IMG_FORMAT_DXT3, kSheetSize, kTrnTexSheetLevels, nullptr);
    for (uint32_t t = 0; t < 16; ++t) {
        // Tile t fills one cell of a 4 x 4 grid of 32-texel cells. rect picks the 32 x 32 quadrant
        // of the 64 x 64 source that the code names.
        const ImgPoint at = {32 * (t % 4), 32 * (t / 4)};
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t code = kTileCodes[t][k];
            if (code == kNone)
                continue;
            const ImgRect rect = {32 * (code & 1), 32 * ((code >> 1) & 1), 32 * (code & 1) + 32,
                                  32 * ((code >> 1) & 1) + 32};
            // The first copy overwrites the cell and the second is blended over it, so the order
            // of the two codes matters.
            GrImageBltRect(composed, nullptr, IMG_FORMAT_DXT3, at, kSheetSize, (code & 0x8000) ? turned : plain,
                           nullptr, IMG_FORMAT_DXT3, rect, kLevelSize, kQuadrantLevels, k ? uint32_t(IMG_BLT_BLEND) : 0u);
        }
    }
    GrImageFree(plain);
    GrImageFree(turned);
    // Tile order: the 16 tiles one after another, each tile's blocks row
    // by row, so that a tile of any level is one run of bytes.
    ImgBuffer sheet = GrImageAlloc(IMG_FORMAT_DXT3, kSheetSize, kTrnTexSheetLevels, nullptr);
    for (uint32_t d = 0; d < kTrnTexSheetLevels; ++d) {
        const uint32_t b = 8 >> d;  // blocks a tile side
        uint8_t* out = sheet[d];
        for (uint32_t t = 0; t < 16; ++t)
            for (uint32_t by = 0; by < b; ++by)
                for (uint32_t bx = 0; bx < b; ++bx) {
                    // Example at level 0 (b = 8, 32 blocks a row): tile 5's block (0, 0) comes
                    // from block row 8, column 8, which is block 8 * 32 + 8 = 264.
                    const uint32_t source = ((t / 4) * b + by) * (4 * b) + (t % 4) * b + bx;
                    memcpy(out, composed[d] + source * kBlockBytes, kBlockBytes);
                    out += kBlockBytes;
                }
    }
    GrImageFree(composed);
    return sheet;
}

// ---- Bloat --------------------------------------------------------------

bool TrnTexFileBloat(uint32_t size, const void* data, Array<uint8_t>* out) {
    ASSERT(out && (data || !size));
    out->Clear();
    ImgBuffer image = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize imageSize = {0, 0};
    if (!GrImageRead(size, data, &image, nullptr, &format, &imageSize, nullptr)) {
        LogPrintfA(2, "TrnTexFileBloat(): not an image");
        return false;
    }
    if (format != IMG_FORMAT_DXT3 || imageSize.width != kTrnTexFileSide || imageSize.height != kTrnTexFileSide) {
        LogPrintfA(2, "TrnTexFileBloat(): not a DXT3 image of 256 x 256");
        GrImageFree(image);
        return false;
    }
    // The sheet reads levels 2 and below, and the mean colour reads level 8, so the mips are built
    // before either.
    GrImageBuildMips(image, nullptr, IMG_FORMAT_DXT3, kFullSize, 1, 0, 1.0f);
    bool ok = GrImageWrite(L"attx", image, nullptr, IMG_FORMAT_DXT3, kFullSize, 0, out) != 0;
    // The full image's length, later written as the trailer's first word. The reader takes this
    // many leading bytes as the full image.
    const uint32_t containerAt = out->Count();
    ImgBuffer sheet = ok ? TrnTexFileMakeSheet(image) : nullptr;
    if (ok) {
        HRiff riff = RiffCreate(kRiffKind);
        Array<uint8_t>* chunk = RiffBeginChunk(riff, kChunkSheet);
        ok = GrImageWrite(L"dds", sheet, nullptr, IMG_FORMAT_DXT3, kSheetSize, kTrnTexSheetLevels, chunk) != 0;
        RiffEndChunk(riff, kChunkSheet);
        // The 1 x 1 level is the ninth.
        const uint16_t mean = TrnTexFileMeanColour(image[8]);
        chunk = RiffBeginChunk(riff, kChunkColour);
        chunk->Add(uint8_t(mean));
        chunk->Add(uint8_t(mean >> 8));
        RiffEndChunk(riff, kChunkColour);
        // A failed sheet write still closes the container but does not write it; the output is
        // cleared below.
        if (ok)
            RiffWrite(riff, out);
        HandleClose(riff);
    }
    GrImageFree(sheet);
    GrImageFree(image);
    if (!ok) {
        LogPrintfA(2, "TrnTexFileBloat(): the image could not be encoded");
        out->Clear();
        return false;
    }
    // Trailer words in the order IsTerrainForm and ReadTerrainForm read them back from the end.
    AppendU32(out, containerAt);
    AppendU32(out, 0);
    AppendU32(out, kTrnTexFileMagic);
    return true;
}

// ---- Load ---------------------------------------------------------------

static bool IsTerrainForm(uint32_t size, const uint8_t* data) {
    // Only the last two trailer words are checked here; the offset is checked in ReadTerrainForm.
    return size >= kTrnTexFileTrailer && ReadU32(data + size - 4) == kTrnTexFileMagic &&
           ReadU32(data + size - 8) == 0;
}

// The images of a file in terrain form into the record; false, logged,
// when any part is missing or not what the form says.
static bool ReadTerrainForm(TrnTexFile* record, uint32_t size, const uint8_t* data) {
    const uint32_t at = ReadU32(data + size - kTrnTexFileTrailer);
    // Also keeps the unsigned container length, size minus trailer minus at, from wrapping.
    if (at > size - kTrnTexFileTrailer) {
        LogPrintfA(2, "TrnTexFileLoad(): container offset %u beyond the file", at);
        return false;
    }
    // The container runs from at up to the start of the trailer.
    HRiff riff = RiffOpen(kRiffBorrowed, size - kTrnTexFileTrailer - at, data + at);
    if (!riff) {
        LogPrintfA(2, "TrnTexFileLoad(): no container at offset %u", at);
        return false;
    }
    bool ok = false;
    uint32_t chunkSize = 0;
    const void* chunk = RiffFindChunk(riff, kChunkSheet, &chunkSize);
    ImgBuffer sheet = nullptr, full = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize imageSize = {0, 0};
    uint32_t levels = 0;
    if (chunk && GrImageRead(chunkSize, chunk, &sheet, nullptr, &format, &imageSize, &levels) &&
        format == IMG_FORMAT_DXT3 && imageSize.width == kTrnTexSheetSide && imageSize.height == kTrnTexSheetSide &&
        levels >= kTrnTexSheetLevels) {
        ok = true;
    } else {
        LogPrintfA(2, "TrnTexFileLoad(): the pattern sheet is not a DXT3 image of 128 x 128 with 4 levels");
    }
    if (chunk)
        RiffReleaseChunk(riff, kChunkSheet);
    uint16_t mean = 0;
    if (ok) {
        const auto* colour = static_cast<const uint8_t*>(RiffFindChunk(riff, kChunkColour, &chunkSize));
        // Exactly two bytes, low byte first, as Bloat writes them.
        ok = colour && chunkSize == 2;
        if (ok)
            mean = uint16_t(colour[0] | colour[1] << 8);
        else
            LogPrintfA(2, "TrnTexFileLoad(): no 2-byte mean colour");
        if (colour)
            RiffReleaseChunk(riff, kChunkColour);
    }
    HandleClose(riff);
    if (ok) {
        // The full image is the file's first at bytes.
        ok = GrImageRead(at, data, &full, nullptr, &format, &imageSize, nullptr) && format == IMG_FORMAT_DXT3 &&
             imageSize.width == kTrnTexFileSide && imageSize.height == kTrnTexFileSide;
        if (!ok)
            LogPrintfA(2, "TrnTexFileLoad(): the full image is not a DXT3 image of 256 x 256");
    }
    if (!ok) {
        GrImageFree(sheet);
        GrImageFree(full);
        return false;
    }
    // The old images are replaced only once every part has been read, so a failure leaves the
    // record as it was.
    FreeImages(record);
    record->sheet = sheet;
    record->full = full;
    record->meanColour = mean;
    return true;
}

uint32_t TrnTexFileLoad(TrnTexFile* record, HFile file, bool writable) {
    ASSERT(record && file);
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(FileReadAll(file, &size));
    bool ok = false;
    if (IsTerrainForm(size, data)) {
        ok = ReadTerrainForm(record, size, data);
    } else {
        wchar_t shown[16];
        LogPrintfW(1, L"Bloating terrain texture: '%s'", MapDisplayName(record->name, shown));
        Array<uint8_t> bloated(0x10000);
        if (TrnTexFileBloat(size, data, &bloated)) {
            // Written back once, so that later loads read the terrain form.
            if (writable)
                FileWrite(file, bloated.Data(), bloated.Count());
            // The bloated bytes go through the same checks as any terrain-form file, so a bloat
            // that does not read back fails here.
            ok = IsTerrainForm(bloated.Count(), bloated.Data()) &&
                 ReadTerrainForm(record, bloated.Count(), bloated.Data());
        }
    }
    // Freed on both paths, after ReadTerrainForm has finished with the bytes.
    FileFreeData(file, data);
    if (!ok)
        UseSolid(record);
    return ok ? 1 : 0;
}

TrnTexFile* TrnTexFileCreate(const wchar_t* name, HFile file, bool writable) {
    ASSERT(name);
    TrnTexFile* record = NewRecord(name);
    // Load has already applied the solid images if it failed, so only the no-file case needs
    // UseSolid here. The record is returned either way.
    if (!file || !TrnTexFileLoad(record, file, writable)) {
        if (!file)
            UseSolid(record);
        wchar_t shown[16];
        LogPrintfW(2, L"Terrain texture '%s' failed to load.Solid texture substituted.",
                   MapDisplayName(record->name, shown));
    }
    return record;
}
