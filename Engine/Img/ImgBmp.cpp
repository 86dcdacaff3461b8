/*
 * Reads and writes bitmap files: a 14-byte file header, an info header, optional masks and colour
 * table, then rows stored bottom-up and padded to four bytes. ImgBmpProbe checks the fields that
 * ImgBmpRead later relies on, so a read must follow a successful probe of the same bytes.
 * ImgBmpRead flips the rows to top-down order and expands 8-bit run-length data through
 * DecodeRle8. WriteBitmap builds the file for both write functions, and for ImgRleWrite it
 * replaces a palette image's rows with EncodeRle8's code when the code is smaller.
 */
#include "ImgBmp.h"
#include "EdError.h"
#include "ImgBytes.h"
#include "Log.h"
#include <cstring>

// Sizes in bytes: the file header, the 40-byte info header, three 4-byte masks, and a table of 256
// four-byte entries.
static constexpr uint32_t kFileHeaderBytes = 14;
static constexpr uint32_t kInfoBytes = 40;
static constexpr uint32_t kMaskBytes = 12;
static constexpr uint32_t kTableBytes = 1024;

enum : uint32_t {
    kCompressionNone = 0,
    kCompressionRle8 = 1,
    kCompressionBitFields = 3,
};

// For example, width 3 at 24 bits is 9 bytes, stored as 12; the 64-bit math keeps a huge width
// from wrapping.
static uint64_t Stride(uint32_t width, uint32_t bits) {
    return (uint64_t(width) * bits / 8 + 3) & ~uint64_t(3);
}

// An info header shorter than 40 bytes has no compression field and counts as uncompressed.
static uint32_t CompressionOf(const uint8_t* p) {
    return LoadU32(p + 14) >= kInfoBytes ? LoadU32(p + 30) : kCompressionNone;
}

// The table follows the info header, and also the masks when a 40-byte header says bit fields, so
// it starts at 54 or 66.
static uint64_t TableStart(const uint8_t* p) {
    uint32_t info = LoadU32(p + 14);
    uint64_t start = uint64_t(kFileHeaderBytes) + info;
    if (info == kInfoBytes && CompressionOf(p) == kCompressionBitFields)
        start += kMaskBytes;
    return start;
}

int ImgBmpProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    ASSERT(format && size && levels);
    auto* p = static_cast<const uint8_t*>(data);
    // At least 30 bytes are needed to read the bit count at 28; the file-size field must equal
    // bytes and the reserved field must be zero.
    if (!p || bytes < 30 || LoadU16(p) != 0x4d42 || LoadU32(p + 2) != bytes || LoadU32(p + 6))
        return 0;
    uint32_t offset = LoadU32(p + 10), info = LoadU32(p + 14), bits = LoadU16(p + 28);
    // The pixel offset must lie past both headers and inside the file, with one plane and whole
    // bytes per pixel.
    if (info < 16 || info > bytes || uint64_t(offset) < uint64_t(info) + kFileHeaderBytes || offset > bytes ||
        LoadU16(p + 26) != 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return 0;
    uint32_t compression = CompressionOf(p);
    if (compression != kCompressionNone && compression != kCompressionBitFields &&
        !(compression == kCompressionRle8 && bits == 8))
        return 0;
    // Colours in the table; this is 0 when the header is too short, and a file may also store 0.
    uint32_t used = info >= kInfoBytes ? LoadU32(p + 46) : 0;

    ImgFormat found;
    // The masks need the file to reach 66 bytes, and an alpha mask at 66 also needs a header of 56
    // bytes or more.
    if (info >= kInfoBytes && compression == kCompressionBitFields && bytes >= 66) {
        ImgChannelMasks masks = {LoadU32(p + 62), LoadU32(p + 58), LoadU32(p + 54), 0};
        if (info >= 56 && bytes >= 70)
            masks.alpha = LoadU32(p + 66);
        if (bits == 8 && used && !masks.blue && !masks.green && !masks.red && !masks.alpha)
            found = IMG_FORMAT_P_8;
        else
            found = ImgFormatFromMasks(masks, 0);
        // Rejects masks that match no format, or a format wider than the file's pixels.
        if (found == IMG_FORMAT_COUNT || ImgFormatBitsPerPixel(found) > bits)
            return 0;
    } else {
        // A 32-bit file without masks reads as "RGB 888" and loses its fourth byte.
        found = bits == 8 ? IMG_FORMAT_P_8 : bits == 16 ? IMG_FORMAT_RGB_555 : IMG_FORMAT_RGB_888;
    }
    if (found == IMG_FORMAT_P_8) {
        // The table lies between its start and the pixel data.
        uint64_t start = TableStart(p);
        // The used entries, 4 bytes each, must fit before the pixel data.
        if (info < kInfoBytes || offset < start || offset - start < uint64_t(used) * 4)
            return 0;
    }

    ImgSize header = {LoadU32(p + 18), LoadU32(p + 22)};
    if (header.height & 0x80000000) {
        LogPrintfA(2, "ImgBmpProbe(): top-down bitmaps are not read");
        return 0;
    }
    uint32_t imageBytes = info >= kInfoBytes ? LoadU32(p + 34) : 0;
    // Summed in 64 bits so a large size field cannot wrap past the file length.
    if (uint64_t(imageBytes) + offset > bytes)
        return 0;
    if (!ImgCalcSizeIsAcceptable(found, header, "ImgBmpProbe()"))
        return 0;
    // RLE data has no fixed length, so it skips the row check and DecodeRle8 stops at the end of
    // the data instead.
    if (compression != kCompressionRle8) {
        // Whatever the image size field says, the rows must be there.
        uint64_t rows = uint64_t(header.height) * Stride(header.width, bits);
        if ((imageBytes && imageBytes < rows) || bytes - offset < rows) {
            LogPrintfA(2, "ImgBmpProbe(): %u bytes of pixels for %ux%u at %u bits", bytes - offset, header.width,
                       header.height, bits);
            return 0;
        }
    }
    *format = found;
    *size = header;
    *levels = 1;
    return 1;
}

namespace Img {

// Reading past the end yields 0, so exhausted data reads as end-of-line
// commands that fill the remaining rows.
struct CRleInput {
    const uint8_t* at;
    const uint8_t* end;
    uint32_t Next() { return at < end ? *at++ : 0; }
};

}  // namespace Img

// Positions count from the first pixel of the bottom row; the decoder never
// leaves the image.
static void DecodeRle8(const uint8_t* in, const uint8_t* end, ImgSize size, uint8_t* pixels) {
    Img::CRleInput input = {in, end};
    uint32_t x = 0, y = 0, opened = 0;
    // Row y counts from the bottom and lands at row height - 1 - y of the top-down output; x wraps
    // to the next row at the width.
    auto store = [&](uint32_t v) {
        pixels[uint64_t(size.height - 1 - y) * size.width + x] = uint8_t(v);
        if (++x == size.width) {
            x = 0;
            ++y;
        }
    };
    // A nonzero n is a run of n copies; 0 starts a command: 0 ends a line, 1 ends the bitmap, 2
    // jumps, and any other value gives that many literal bytes.
    while (y < size.height) {
        uint32_t n = input.Next();
        if (n) {
            uint32_t v = input.Next();
            // A run stops at the end of its row; the rest is dropped until an end-of-line command
            // opens the next row.
            for (uint32_t k = 0; k < n && y == opened; ++k)
                store(v);
            continue;
        }
        uint32_t command = input.Next();
        if (command == 0) {
            // Pads the rest of the row with 255, or the whole row when nothing was stored on it. A
            // row that a run filled exactly, leaving x at 0 on a later row, gets no extra padding.
            if (x > 0 || y == opened) {
                do
                    store(255);
                while (x);
            }
            opened = y;
        } else if (command == 1) {
            while (y < size.height)
                store(255);
        } else if (command == 2) {
            // Skips dx pixels plus dy rows and fills them with 0: dx 3 and dy 1 at width 10 skip
            // 13 pixels.
            uint64_t skip = input.Next();
            skip += uint64_t(input.Next()) * size.width;
            for (; skip && y < size.height; --skip)
                store(0);
        } else {
            for (uint32_t k = 0; k < command; ++k) {
                uint32_t v = input.Next();
                if (y == opened && y < size.height)
                    store(v);
            }
            if (command & 1)
                input.Next();
        }
    }
}

void ImgBmpRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette) {
    ASSERT(data && image && levels == 1);
    auto* p = static_cast<const uint8_t*>(data);
    uint32_t offset = LoadU32(p + 10), bits = LoadU16(p + 28);
    if (palette) {
        uint64_t start = TableStart(p);
        // Entries are as many as fit between the table start and the pixel data, capped at 256;
        // the rest stay opaque black.
        uint64_t entries = offset > start ? (offset - start) / 4 : 0;
        if (entries > 256)
            entries = 256;
        for (uint32_t i = 0; i < 256; ++i) {
            palette[i] = 0xff000000;
            if (i < entries) {
                const uint8_t* e = p + start + i * 4;
                // Entries are stored blue, green, red and one unused byte, and become opaque
                // colours.
                palette[i] |= uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            }
        }
    }
    uint32_t pixelBytes = ImgFormatBitsPerPixel(format) / 8;
    uint8_t* pixels = image[0];
    if (CompressionOf(p) == kCompressionRle8) {
        ASSERT(pixelBytes == 1 && bits == 8);
        DecodeRle8(p + offset, p + bytes, size, pixels);
        return;
    }
    uint64_t stride = Stride(size.width, bits);
    uint32_t filePixelBytes = bits / 8;
    ASSERT(pixelBytes <= filePixelBytes && offset + uint64_t(size.height) * stride <= bytes);
    for (uint32_t row = 0; row < size.height; ++row) {
        const uint8_t* in = p + offset + row * stride;
        uint8_t* to = pixels + uint64_t(size.height - 1 - row) * size.width * pixelBytes;
        if (pixelBytes == filePixelBytes) {
            memcpy(to, in, size_t(size.width) * pixelBytes);
            continue;
        }
        // A wider file pixel keeps its low bytes (a 32-bit pixel read as
        // "RGB 888" drops its fourth byte).
        for (uint32_t column = 0; column < size.width; ++column)
            memcpy(to + column * pixelBytes, in + column * filePixelBytes, pixelBytes);
    }
}

// Run-length codes the rows from the bottom up into [at, limit); the end
// of the code, or null when it does not fit.
static uint8_t* EncodeRle8(const uint8_t* pixels, ImgSize size, uint8_t* at, const uint8_t* limit) {
    // Once anything fails to fit, at becomes null and every later put is dropped.
    auto put = [&](uint32_t v) {
        if (at && at < limit)
            *at++ = uint8_t(v);
        else
            at = nullptr;
    };
    // Rows go out bottom row first, which is the file's order.
    for (uint32_t row = size.height; row-- > 0;) {
        const uint8_t* line = pixels + uint64_t(row) * size.width;
        uint32_t pending = 0;  // literals ending before x
        auto flush = [&](uint32_t x) {
            const uint8_t* first = line + x - pending;
            // Absolute mode needs at least 3 bytes because counts 0 to 2 are commands, so shorter
            // literal stretches go out as runs of one; absolute data is padded to an even length.
            if (pending >= 3) {
                put(0);
                put(pending);
                for (uint32_t k = 0; k < pending; ++k)
                    put(first[k]);
                if (pending & 1)
                    put(0);
            } else {
                for (uint32_t k = 0; k < pending; ++k) {
                    put(1);
                    put(first[k]);
                }
            }
            pending = 0;
        };
        for (uint32_t x = 0; x < size.width;) {
            uint32_t run = 1;
            while (run < 255 && x + run < size.width && line[x + run] == line[x])
                ++run;
            // Example: 5 5 5 5 5 7 is coded as 5 5, then 1 7 for the lone literal, then 0 0.
            if (run >= 4) {
                flush(x);
                put(run);
                put(line[x]);
                x += run;
                continue;
            }
            ++pending;
            ++x;
            // Flushing at 254 keeps the literal count within one byte and even.
            if (pending == 254 || x == size.width)
                flush(x);
        }
        put(0);
        // Each row ends with an end-of-line command, except the last (top) row, which ends the
        // bitmap.
        put(row ? 0 : 1);
        if (!at)
            return nullptr;
    }
    return at;
}

static int WriteBitmap(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                       Array<uint8_t>* out, bool encode) {
    ASSERT(image && out);
    uint32_t compression = kCompressionNone;
    uint32_t header = kFileHeaderBytes + kInfoBytes;
    switch (format) {
    case IMG_FORMAT_XRGB_8888:
    case IMG_FORMAT_RGB_565:
        compression = kCompressionBitFields;
        header += kMaskBytes;
        break;
    case IMG_FORMAT_P_8: header += kTableBytes; break;
    case IMG_FORMAT_RGB_888:
    case IMG_FORMAT_RGB_555: break;
    default: return 0;
    }
    // Returns before the output is touched, like the default case above.
    if (levels != 1)
        return 0;
    ASSERT(format != IMG_FORMAT_P_8 || palette);
    uint32_t bits = ImgFormatBitsPerPixel(format);
    uint32_t pixelBytes = bits / 8;
    uint64_t stride = Stride(size.width, bits);
    // Pixel data starts on a 4-byte boundary, so 54 becomes 56, 66 becomes 68 and 1078 becomes
    // 1080.
    uint32_t offset = (header + 3) & ~3u;
    uint64_t total = offset + uint64_t(size.height) * stride;
    ASSERT(total <= UINT32_MAX);
    out->SetCount(0);
    uint8_t* file = out->Grow(uint32_t(total));
    memset(file, 0, offset);
    StoreU16(file, 0x4d42);
    StoreU32(file + 14, kInfoBytes);
    StoreU32(file + 18, size.width);
    StoreU32(file + 22, size.height);
    StoreU16(file + 26, 1);
    StoreU16(file + 28, bits);
    if (compression == kCompressionBitFields) {
        ImgChannelMasks masks = ImgFormatMasks(format);
        StoreU32(file + 54, masks.red);
        StoreU32(file + 58, masks.green);
        StoreU32(file + 62, masks.blue);
    }
    uint32_t length = uint32_t(total);
    if (format == IMG_FORMAT_P_8) {
        // All 256 entries are written and counted as used and important.
        StoreU32(file + 46, 256);
        StoreU32(file + 50, 256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint8_t* e = file + kFileHeaderBytes + kInfoBytes + i * 4;
            e[0] = uint8_t(palette[i]);
            e[1] = uint8_t(palette[i] >> 8);
            e[2] = uint8_t(palette[i] >> 16);
            e[3] = 0;
        }
        // The code goes right after the table, without alignment, into the space the rows would
        // take. If it does not fit or is not smaller, the row copy below overwrites it, so
        // encoding must come first.
        if (encode) {
            uint8_t* code = file + header;
            uint8_t* end = EncodeRle8(image[0], size, code, file + total);
            if (end && header + uint64_t(end - code) < total) {
                compression = kCompressionRle8;
                offset = header;
                length = uint32_t(end - file);
            }
        }
    }
    if (compression != kCompressionRle8) {
        for (uint32_t row = 0; row < size.height; ++row) {
            uint8_t* to = file + offset + row * stride;
            uint32_t used = size.width * pixelBytes;
            memcpy(to, image[0] + uint64_t(size.height - 1 - row) * used, used);
            memset(to + used, 0, size_t(stride - used));
        }
    }
    StoreU32(file + 2, length);
    StoreU32(file + 10, offset);
    StoreU32(file + 30, compression);
    StoreU32(file + 34, length - offset);
    // Trims the buffer to the coded length when RLE was used.
    out->SetCount(length);
    return 1;
}

int ImgBmpWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    return WriteBitmap(image, palette, format, size, levels, out, false);
}

int ImgRleWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    return WriteBitmap(image, palette, format, size, levels, out, true);
}
