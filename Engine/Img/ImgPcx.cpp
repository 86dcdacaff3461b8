/*
 * Reads and writes PCX images of 8-bit planes (one plane as palette or greyscale, three as RGB
 * 888) and DCX files, whose leading table of offsets points to PCX pages, each page one mip level
 * of half the size of the one before. ProbePcx vets a header for both file kinds, DecodePcx and
 * EncodePcx do the run-length coding, and HalveSize gives each level's size. The read functions
 * decode into caller buffers and rely on a successful probe of the same bytes having given the
 * format, size and level count they are passed. The write functions build the whole file in a
 * local array and touch `out` only once every part has encoded.
 */
#include "ImgPcx.h"
#include "EdError.h"
#include "ImgBytes.h"
#include "Log.h"
#include <cstring>

static constexpr uint32_t kHeaderBytes = 128;
// The trailing palette is one marker byte followed by 256 red, green, blue triples: 1 + 768 bytes.
static constexpr uint32_t kPaletteBlockBytes = 769;
static constexpr uint8_t kPaletteMarker = 12;
static constexpr uint32_t kDcxMagic = 0x3ADE68B1;
// A DCX page table ends at a zero offset or after this many entries.
static constexpr uint32_t kDcxMaxPages = 1024;
// A byte with both top bits set is a run header holding the count in its low six bits, so a
// literal value of 0xC0 or more must be written as a run of one.
static constexpr uint32_t kRunFlag = 0xC0;
static constexpr uint32_t kRunMax = 63;

static uint32_t PlaneCount(ImgFormat format) {
    return format == IMG_FORMAT_RGB_888 ? 3 : 1;
}

// The pixel byte that holds plane p: red, green, blue of a word stored
// blue first, or the pixel itself.
static uint32_t PlaneByte(uint32_t planes, uint32_t plane) {
    // For three planes, plane 0 (red) goes to byte 2 and plane 2 (blue) to byte 0.
    return planes == 3 ? 2 - plane : 0;
}

// The size of level `level`, with each side kept at least 1: 10x3 at level 2 gives 2x0, which
// becomes 2x1.
static ImgSize HalveSize(ImgSize size, uint32_t level) {
    ImgSize s = {size.width >> level, size.height >> level};
    if (!s.width)
        s.width = 1;
    if (!s.height)
        s.height = 1;
    return s;
}

// Vets a PCX file. Bytes that do not even look like one are refused
// silently unless they must be one (a DCX page); anything else refused
// gets one log line.
static int ProbePcx(const uint8_t* p, uint32_t bytes, ImgFormat* format, ImgSize* size, const char* caller,
                    bool mustBePcx) {
    // These require the PCX identifier 10, run-length encoding (1) and 8 bits per plane.
    if (bytes < kHeaderBytes || p[0] != 10 || p[2] != 1 || p[3] != 8) {
        if (mustBePcx)
            LogPrintfA(2, "%s: a page of %u bytes is not a run-length PCX file of 8-bit planes", caller, bytes);
        return 0;
    }
    uint32_t xMin = LoadU16(p + 4), yMin = LoadU16(p + 6), xMax = LoadU16(p + 8), yMax = LoadU16(p + 10);
    uint32_t planes = p[65], bytesPerLine = LoadU16(p + 66), paletteInfo = LoadU16(p + 68);
    // This asks for version 5 or later, a zero reserved byte at 64, one or three planes, and
    // palette info 1 (colour) or 2 (greyscale).
    if (p[1] < 5 || xMax < xMin || yMax < yMin || p[64] != 0 || (planes != 1 && planes != 3) ||
        (paletteInfo != 1 && paletteInfo != 2)) {
        LogPrintfA(2, "%s: unreadable PCX header (version %u, planes %u, palette info %u)", caller, p[1], planes,
                   paletteInfo);
        return 0;
    }
    ImgSize s = {xMax - xMin + 1, yMax - yMin + 1};
    // Rows must carry no padding, since the decoder and encoder treat bytesPerLine as the width.
    if (bytesPerLine != s.width) {
        LogPrintfA(2, "%s: PCX rows of %u bytes for a width of %u", caller, bytesPerLine, s.width);
        return 0;
    }
    ImgFormat f = planes == 3 ? IMG_FORMAT_RGB_888 : paletteInfo == 2 ? IMG_FORMAT_L_8 : IMG_FORMAT_P_8;
    // A lower bound only, one encoded byte per plane row, taken in 64 bits so that planes * height
    // cannot wrap.
    uint64_t least = uint64_t(planes) * s.height + (f == IMG_FORMAT_P_8 ? kHeaderBytes + kPaletteBlockBytes
                                                                        : kHeaderBytes);
    // The palette marker is looked for exactly 769 bytes before the end of the file.
    if (bytes < least || (f == IMG_FORMAT_P_8 && p[bytes - kPaletteBlockBytes] != kPaletteMarker)) {
        LogPrintfA(2, "%s: PCX file of %u bytes is cut short or lacks its palette", caller, bytes);
        return 0;
    }
    if (!ImgCalcSizeIsAcceptable(f, s, caller))
        return 0;
    *format = f;
    *size = s;
    return 1;
}

int ImgPcxProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    ASSERT(format && size && levels);
    // Null data and bytes that do not look like PCX are refused without a log line.
    if (!data || !ProbePcx(static_cast<const uint8_t*>(data), bytes, format, size, "ImgPcxProbe()", false))
        return 0;
    *levels = 1;
    return 1;
}

// Decodes into one level; the probe has vetted header and palette marker.
static void DecodePcx(const uint8_t* p, uint32_t bytes, ImgFormat format, ImgSize size, uint8_t* level,
                      uint32_t* palette) {
    uint32_t planes = PlaneCount(format);
    uint32_t pixelBytes = planes == 3 ? 3 : 1;
    // For P_8 the run data stops before the palette block, and next() yields 0 once past `end`, so
    // short data fills the remaining pixels with 0 rather than reading further.
    uint32_t end = format == IMG_FORMAT_P_8 ? bytes - kPaletteBlockBytes : bytes;
    uint32_t pos = kHeaderBytes;
    auto next = [&]() -> uint32_t { return pos < end ? p[pos++] : 0; };
    // Each scanline holds one plane row after another (red, then green, then blue), each `width`
    // bytes long. The output rows are packed pixels.
    for (uint32_t y = 0; y < size.height; ++y) {
        uint8_t* row = level + size_t(y) * size.width * pixelBytes;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            uint8_t* out = row + PlaneByte(planes, plane);
            uint32_t x = 0;
            while (x < size.width) {
                uint32_t b = next();
                uint32_t run = 1;
                // The run header 0xC3 followed by 0x7F writes three pixels of 0x7F. A header of
                // 0xC0 writes nothing but still uses up its value byte.
                if (b >= kRunFlag) {
                    run = b & kRunMax;
                    b = next();
                }
                // A run never continues into the next plane row.
                for (; run && x < size.width; --run, ++x)
                    out[size_t(x) * pixelBytes] = uint8_t(b);
            }
        }
    }
    // Only P_8 fills the palette, and only when one is given. Each entry gets alpha 255.
    if (format == IMG_FORMAT_P_8 && palette) {
        const uint8_t* block = p + bytes - kPaletteBlockBytes;
        ASSERT(block[0] == kPaletteMarker);
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t* t = block + 1 + 3 * i;
            palette[i] = 0xFF000000u | uint32_t(t[0]) << 16 | uint32_t(t[1]) << 8 | t[2];
        }
    }
}

void ImgPcxRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette) {
    ASSERT(data && image && levels == 1);
    ASSERT(format == IMG_FORMAT_RGB_888 || format == IMG_FORMAT_L_8 || format == IMG_FORMAT_P_8);
    DecodePcx(static_cast<const uint8_t*>(data), bytes, format, size, image[0], palette);
}

// Appends one PCX file of the level to `out`.
static int EncodePcx(const uint8_t* level, const uint32_t* palette, ImgFormat format, ImgSize size,
                     Array<uint8_t>* out) {
    // Only the three formats that ProbePcx can report are written.
    if (format != IMG_FORMAT_RGB_888 && format != IMG_FORMAT_L_8 && format != IMG_FORMAT_P_8)
        return 0;
    // The header stores width - 1 and height - 1 in 16 bits.
    if (!size.width || !size.height || size.width > 0x10000 || size.height > 0x10000)
        return 0;
    ASSERT(level && (format != IMG_FORMAT_P_8 || palette));
    uint32_t planes = PlaneCount(format);
    uint32_t pixelBytes = planes == 3 ? 3 : 1;
    bool eightBit = planes == 1;
    // Worst case: every pixel of every plane costs a run header plus its value. A 100x50 RGB image
    // reserves 128 + 100 * 50 * 3 * 2 = 30128 bytes; SetCount later trims to what was written.
    uint64_t reserve = kHeaderBytes + uint64_t(size.width) * size.height * planes * 2 +
                       (eightBit ? kPaletteBlockBytes : 0);
    uint32_t start = out->Count();
    // The grown array's count must still fit in 32 bits.
    if (reserve > uint64_t(0xFFFFFFFFu - start))
        return 0;
    out->Grow(uint32_t(reserve));
    uint8_t* file = out->Data() + start;
    memset(file, 0, kHeaderBytes);
    // This writes identifier 10, version 5, run-length encoding and 8 bits per plane. xMin and
    // yMin stay 0 from the memset, so xMax and yMax are width - 1 and height - 1.
    file[0] = 10;
    file[1] = 5;
    file[2] = 1;
    file[3] = 8;
    StoreU16(file + 8, size.width - 1);
    StoreU16(file + 10, size.height - 1);
    StoreU16(file + 12, 72);
    StoreU16(file + 14, 72);
    file[65] = uint8_t(planes);
    StoreU16(file + 66, size.width);
    // A palette info of 2 makes ProbePcx read the file back as L_8 rather than P_8.
    StoreU16(file + 68, format == IMG_FORMAT_L_8 ? 2 : 1);

    uint8_t* w = file + kHeaderBytes;
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* row = level + size_t(y) * size.width * pixelBytes;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            const uint8_t* in = row + PlaneByte(planes, plane);
            uint32_t x = 0;
            while (x < size.width) {
                uint8_t v = in[size_t(x) * pixelBytes];
                uint32_t run = 1;
                // A run is capped at 63 and at the end of the plane row, matching a decoder that
                // never carries a run into the next row.
                while (run < kRunMax && x + run < size.width && in[size_t(x + run) * pixelBytes] == v)
                    ++run;
                // A lone value below 0xC0 is written raw. A lone 0xC5 becomes 0xC1 0xC5, so that
                // it is not taken for a run header.
                if (run >= 2 || v >= kRunFlag)
                    *w++ = uint8_t(kRunFlag | run);
                *w++ = v;
                x += run;
            }
        }
    }
    if (eightBit) {
        *w++ = kPaletteMarker;
        uint8_t* triples = w;
        for (uint32_t i = 0; i < 256; ++i) {
            // L_8 gets a grey ramp, in which entry i is (i, i, i).
            uint32_t c = format == IMG_FORMAT_P_8 ? palette[i] : i * 0x010101u;
            *w++ = uint8_t(c >> 16);
            *w++ = uint8_t(c >> 8);
            *w++ = uint8_t(c);
        }
        // The last 16 triples, entries 240 to 255, are also copied into the header's 48-byte
        // colour field at offset 16.
        memcpy(file + 16, triples + 3 * 240, 48);
    }
    out->SetCount(uint32_t(w - out->Data()));
    return 1;
}

int ImgPcxWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    ASSERT(out);
    // Only a single level is written, since a PCX file holds one image.
    if (levels != 1 || !image)
        return 0;
    Array<uint8_t> file;
    if (!EncodePcx(image[0], palette, format, size, &file))
        return 0;
    out->Clear();
    out->AddRange(file.Data(), file.Count());
    return 1;
}

int ImgDcxProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    ASSERT(format && size && levels);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < 12 || LoadU32(p) != kDcxMagic)
        return 0;
    // Page starts are kept on the stack, at most kDcxMaxPages of them.
    uint32_t offsets[kDcxMaxPages];
    uint32_t pages = 0;
    while (pages < kDcxMaxPages) {
        uint64_t at = 4 + 4 * uint64_t(pages);
        // Each table word read, up to and including the terminating zero, must lie inside the
        // file.
        if (at + 4 > bytes) {
            LogPrintfA(2, "ImgDcxProbe(): page table runs past the %u bytes of the file", bytes);
            return 0;
        }
        uint32_t offset = LoadU32(p + at);
        if (!offset)
            break;
        // Starts must rise strictly, so each page's length is the distance to the next start.
        if (pages && offset <= offsets[pages - 1]) {
            LogPrintfA(2, "ImgDcxProbe(): page %u starts at %u, not after its predecessor", pages, offset);
            return 0;
        }
        offsets[pages++] = offset;
    }
    if (!pages) {
        LogPrintfA(2, "ImgDcxProbe(): no pages");
        return 0;
    }
    ImgFormat first = IMG_FORMAT_COUNT;
    ImgSize firstSize = {0, 0};
    for (uint32_t k = 0; k < pages; ++k) {
        // The last page ends with the file, so its start is checked against
        // that end too: a start past it would make the length wrap.
        uint32_t begin = offsets[k];
        uint32_t end = k + 1 < pages ? offsets[k + 1] : bytes;
        // A page may not begin inside the table itself. The table here is the magic plus one word
        // per page, and the terminating zero is not counted.
        if (begin < 4 + 4 * uint64_t(pages) || begin >= end || end > bytes) {
            LogPrintfA(2, "ImgDcxProbe(): page %u at %u to %u lies outside the %u bytes of the file", k, begin, end,
                       bytes);
            return 0;
        }
        ImgFormat f;
        ImgSize s;
        // mustBePcx makes a page that does not look like PCX at all get a log line too.
        if (!ProbePcx(p + begin, end - begin, &f, &s, "ImgDcxProbe()", true))
            return 0;
        if (!k) {
            first = f;
            firstSize = s;
            // There may be no more pages than the first page has mip levels.
            if (pages > ImgCalcLevelCount(s)) {
                LogPrintfA(2, "ImgDcxProbe(): %u pages for a first page of %ux%u", pages, s.width, s.height);
                return 0;
            }
            continue;
        }
        // Page k must match the first page's format at level k: for a first page of 64x16, page 3
        // must be 8x2 and page 5 must be 2x1.
        ImgSize want = HalveSize(firstSize, k);
        if (f != first || s.width != want.width || s.height != want.height) {
            LogPrintfA(2, "ImgDcxProbe(): page %u is not the half of the page before", k);
            return 0;
        }
    }
    *format = first;
    *size = firstSize;
    *levels = pages;
    return 1;
}

void ImgDcxRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette) {
    // The offsets are read back from the table without checks, so `levels` must come from
    // ImgDcxProbe on these same bytes. Every page is decoded with the same palette pointer, so for
    // P_8 the palette left is that of the last page.
    ASSERT(data && image && levels >= 1 && levels <= kDcxMaxPages);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t k = 0; k < levels; ++k) {
        uint32_t begin = LoadU32(p + 4 + 4 * k);
        uint32_t end = k + 1 < levels ? LoadU32(p + 8 + 4 * k) : bytes;
        DecodePcx(p + begin, end - begin, format, HalveSize(size, k), image[k], palette);
    }
}

int ImgDcxWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    ASSERT(out);
    if (!levels || levels > kDcxMaxPages || !image)
        return 0;
    // The magic, one offset per level, and a zero terminator unless the table is full. Three
    // levels take 4 + 12 + 4 = 20 bytes.
    uint32_t tableBytes = 4 + 4 * levels + (levels < kDcxMaxPages ? 4 : 0);
    Array<uint8_t> file;
    memset(file.Grow(tableBytes), 0, tableBytes);
    StoreU32(file.Data(), kDcxMagic);
    for (uint32_t k = 0; k < levels; ++k) {
        // Page k starts at the file's size before it is appended.
        StoreU32(file.Data() + 4 + 4 * k, file.Count());
        Array<uint8_t> page;
        if (!EncodePcx(image[k], palette, format, HalveSize(size, k), &page))
            return 0;
        // Refused if the appended file would exceed a 32-bit byte count.
        if (page.Count() > 0xFFFFFFFFu - file.Count())
            return 0;
        file.AddRange(page.Data(), page.Count());
    }
    // `out` is replaced only after every page has encoded; a failure above leaves it untouched.
    out->Clear();
    out->AddRange(file.Data(), file.Count());
    return 1;
}
