/*
 * Reads and writes single-level TGA images. ImgTgaProbe checks the header, the colour map, the
 * pixel byte count and any footer offsets, then picks a format from the type, depth and attribute
 * bits. ImgTgaRead relies on those checks: it re-reads the same header fields to fill the palette,
 * then places each pixel as the descriptor's orientation says, from raw or run-length data.
 * ImgTgaWrite always writes the bottom row first and tries run-length packets within the room of
 * the raw pixels plus the footer. It keeps them only when smaller, and ends every file with a
 * footer of zero offsets.
 */
#include "ImgTga.h"
#include "EdError.h"
#include "ImgBytes.h"
#include "ImgPal.h"
#include "Log.h"
#include <cstring>

// The fields used here are id length 0, map flag 1, type 2, map start 3, map length 5, map entry
// bits 7, width 12, height 14, depth 16 and descriptor 17.
static constexpr uint32_t kHeaderBytes = 18;
// The footer holds the extension offset, the developer offset and the 18-byte signature.
static constexpr uint32_t kFooterBytes = 26;
static constexpr char kSignature[] = "TRUEVISION-XFILE.";  // with its zero byte, 18 bytes
static_assert(sizeof(kSignature) == 18);

enum : uint32_t {
    kTypeMapped = 1,
    kTypeTrueColor = 2,
    kTypeGrey = 3,
    // Bit 3 of the type byte marks run-length data; the low three bits give the kind of image.
    kTypeEncoded = 8,
    kDescriptorAttributes = 0x0f,
    kDescriptorRightToLeft = 0x10,
    kDescriptorTopToBottom = 0x20,
};

// The last 18 bytes are compared with the signature after lowercase letters are raised, so a
// lowercase signature also counts.
static bool HasFooter(const uint8_t* p, uint32_t bytes) {
    if (bytes <= kFooterBytes)
        return false;
    const uint8_t* s = p + bytes - sizeof(kSignature);
    for (uint32_t i = 0; i < sizeof(kSignature); ++i) {
        uint8_t c = s[i];
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        if (c != uint8_t(kSignature[i]))
            return false;
    }
    return true;
}

// When map flag bit 0 is set, this is entries times whole bytes per entry; for example, 256
// entries of 24 bits give 768.
static uint32_t MapBytes(const uint8_t* p) {
    return (p[1] & 1) ? LoadU16(p + 5) * ((p[7] + 7u) / 8) : 0;
}

int ImgTgaProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    ASSERT(format && size && levels);
    auto* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < kHeaderBytes)
        return 0;
    uint32_t type = p[2] & 7;
    uint32_t depth = p[16];
    bool mapped = p[1] & 1;
    if (type == kTypeMapped) {
        if (!mapped || depth != 8)
            return 0;
    } else if (type == kTypeTrueColor) {
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return 0;
    } else if (type == kTypeGrey) {
        if (depth != 8)
            return 0;
    } else {
        return 0;
    }
    uint32_t attributes = p[17] & kDescriptorAttributes;
    // Attribute bits count alpha bits: no more than the depth or 8, and at most 1 for 15-, 16- and
    // 24-bit pixels.
    if (attributes > depth || attributes > 8 || ((depth == 15 || depth == 16 || depth == 24) && attributes > 1))
        return 0;
    // A map attached to a true-colour or grey image is checked too, since its bytes are skipped on
    // reading.
    if (mapped) {
        uint32_t first = LoadU16(p + 3), length = LoadU16(p + 5), bits = p[7];
        // Keeping first + length within 256 keeps every entry inside the 256-entry palette that
        // ReadPalette fills.
        if (!length || first + length > 256 || (bits != 15 && bits != 16 && bits != 24 && bits != 32))
            return 0;
    }
    ImgSize found = {LoadU16(p + 12), LoadU16(p + 14)};
    // Sides are 16 bits, so the sum cannot wrap in 64 bits.
    uint64_t needed = uint64_t(kHeaderBytes) + p[0] + MapBytes(p);
    // Run-length data has no fixed size, so only raw pixels are counted here; the reader copes
    // with short run-length data.
    if (!(p[2] & kTypeEncoded))
        needed += uint64_t(found.width) * found.height * ((depth + 7) / 8);
    if (bytes < needed)
        return 0;
    if (HasFooter(p, bytes)) {
        uint32_t extension = LoadU32(p + bytes - kFooterBytes), developer = LoadU32(p + bytes - kFooterBytes + 4);
        // The footer must fit after the counted data, and a nonzero extension or developer offset
        // must lie in the file at or past that data, so the read's end never falls before it.
        if (bytes < needed + kFooterBytes || extension > bytes || developer > bytes ||
            (extension && extension < needed) || (developer && developer < needed))
            return 0;
    }
    ImgFormat f;
    if (type == kTypeMapped)
        f = IMG_FORMAT_P_8;
    else if (depth == 8)
        f = attributes == 8 ? IMG_FORMAT_A_8 : IMG_FORMAT_L_8;
    else if (depth == 16)
        f = attributes ? IMG_FORMAT_ARGB_1555 : IMG_FORMAT_RGB_555;
    else if (depth == 15)
        f = IMG_FORMAT_RGB_555;
    else if (depth == 24)
        f = IMG_FORMAT_RGB_888;
    else
        f = IMG_FORMAT_ARGB_8888;
    // Run-length data of a few bytes may claim any size: the size is vetted
    // before anything is allocated for it.
    if (!ImgCalcSizeIsAcceptable(f, found, "ImgTgaProbe()"))
        return 0;
    *format = f;
    *size = found;
    *levels = 1;
    return 1;
}

// Widens 5 bits to 8 by repeating the top bits: 31 gives 255 and 16 gives 132.
static uint32_t Widen5(uint32_t x) {
    return (x << 3) | (x >> 2);
}

static void ReadPalette(const uint8_t* p, uint32_t* palette) {
    // Entries that the map does not cover stay opaque black.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xff000000;
    if (!(p[1] & 1))
        return;
    uint32_t first = LoadU16(p + 3), length = LoadU16(p + 5), bits = p[7];
    const uint8_t* entry = p + kHeaderBytes + p[0];
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t colour;
        if (bits == 15 || bits == 16) {
            uint32_t v = LoadU16(entry);
            entry += 2;
            // 15-bit entries are always opaque; 16-bit entries take alpha from their top bit.
            uint32_t alpha = (bits == 15 || (v & 0x8000)) ? 0xff : 0;
            colour = alpha << 24 | Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
        } else if (bits == 24) {
            // 24-bit entries are stored blue, green, red.
            colour = 0xff000000 | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
            entry += 3;
        } else {
            colour = LoadU32(entry);
            entry += 4;
        }
        palette[first + i] = colour;
    }
}

void ImgTgaRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette) {
    ASSERT(data && image && levels == 1);
    auto* p = static_cast<const uint8_t*>(data);
    if (palette)
        ReadPalette(p, palette);
    uint32_t pixelBytes = (p[16] + 7u) / 8;
    ASSERT(pixelBytes == ImgFormatBitsPerPixel(format) / 8);
    // Pixel data follows the header, the image id and the colour map.
    uint32_t start = kHeaderBytes + p[0] + MapBytes(p);
    uint32_t end = bytes;
    // With a footer, the data ends at the footer or at an earlier nonzero extension or developer
    // offset.
    if (HasFooter(p, bytes)) {
        end = bytes - kFooterBytes;
        uint32_t extension = LoadU32(p + bytes - kFooterBytes), developer = LoadU32(p + bytes - kFooterBytes + 4);
        if (extension && extension < end)
            end = extension;
        if (developer && developer < end)
            end = developer;
    }
    ASSERT(start <= end);

    uint8_t* pixels = image[0];
    uint64_t total = uint64_t(size.width) * size.height;
    // The image is cleared first, so pixels that short run-length data never reaches come out
    // zero.
    memset(pixels, 0, size_t(total * pixelBytes));
    bool bottomUp = !(p[17] & kDescriptorTopToBottom), rightToLeft = (p[17] & kDescriptorRightToLeft) != 0;
    // The n-th pixel in file order lands here.
    auto target = [&](uint64_t n) {
        // For example, with width 4, height 3, bottom-up and right to left, pixel 2 lands in row
        // 2, column 1.
        uint32_t row = uint32_t(n / size.width), column = uint32_t(n % size.width);
        if (bottomUp)
            row = size.height - 1 - row;
        if (rightToLeft)
            column = size.width - 1 - column;
        return pixels + (uint64_t(row) * size.width + column) * pixelBytes;
    };
    const uint8_t* in = p + start;
    const uint8_t* last = p + end;
    if (!(p[2] & kTypeEncoded)) {
        // The probe counted the raw pixels in its needed bytes and held the footer offsets at or
        // past them, so end leaves room for every pixel.
        ASSERT(uint64_t(last - in) >= total * pixelBytes);
        for (uint64_t n = 0; n < total; ++n, in += pixelBytes)
            memcpy(target(n), in, pixelBytes);
        return;
    }
    // Packets run across row ends; a packet past the last pixel is cut
    // there, and data that ends early leaves the rest as it is.
    uint64_t n = 0;
    while (n < total && in < last) {
        uint32_t header = *in++;
        // The low 7 bits give count - 1, so a packet holds 1 to 128 pixels.
        uint32_t count = (header & 0x7f) + 1;
        if (header & 0x80) {
            // A run packet is one pixel value repeated; it is dropped whole when its value is cut
            // off.
            if (uint32_t(last - in) < pixelBytes)
                break;
            for (uint32_t k = 0; k < count && n < total; ++k)
                memcpy(target(n++), in, pixelBytes);
            in += pixelBytes;
        } else {
            // A raw packet copies pixels only while whole ones remain before the end.
            for (uint32_t k = 0; k < count && n < total && uint32_t(last - in) >= pixelBytes; ++k) {
                memcpy(target(n++), in, pixelBytes);
                in += pixelBytes;
            }
        }
    }
}

// The attribute bits of the descriptor and the image type of each format
// written; type 0 marks a format that is not written.
static uint32_t WrittenType(ImgFormat format) {
    switch (format) {
    case IMG_FORMAT_P_8: return kTypeMapped;
    case IMG_FORMAT_L_8:
    case IMG_FORMAT_A_8: return kTypeGrey;
    case IMG_FORMAT_ARGB_8888:
    case IMG_FORMAT_ARGB_1555:
    case IMG_FORMAT_RGB_888:
    case IMG_FORMAT_RGB_555: return kTypeTrueColor;
    default: return 0;
    }
}

int ImgTgaWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    ASSERT(image && out);
    uint32_t type = WrittenType(format);
    if (levels != 1 || !type)
        return 0;
    // Width and height go into 16-bit fields.
    ASSERT(size.width <= 0xffff && size.height <= 0xffff);
    bool mapped = format == IMG_FORMAT_P_8;
    ASSERT(!mapped || palette);
    // A palette with alpha needs 32-bit entries (1,024 bytes); otherwise 24-bit entries take 768
    // bytes.
    bool translucent = mapped && ImgPalHasAlpha(palette);
    uint32_t paletteBytes = mapped ? (translucent ? 1024 : 768) : 0;
    uint32_t pixelBytes = ImgFormatBitsPerPixel(format) / 8;
    uint64_t raw64 = uint64_t(size.width) * size.height * pixelBytes;
    ASSERT(raw64 + kHeaderBytes + 1024 + kFooterBytes <= UINT32_MAX);
    uint32_t raw = uint32_t(raw64);
    // Run-length packets are tried within the space that raw pixels plus the footer need, so this
    // one buffer serves either outcome.
    uint32_t room = raw + kFooterBytes;
    out->SetCount(0);
    uint8_t* file = out->Grow(kHeaderBytes + paletteBytes + room);
    memset(file, 0, kHeaderBytes);
    file[1] = mapped ? 1 : 0;
    if (mapped) {
        StoreU16(file + 5, 256);
        file[7] = translucent ? 32 : 24;
    }
    StoreU16(file + 12, size.width);
    StoreU16(file + 14, size.height);
    file[16] = uint8_t(pixelBytes * 8);
    // Mapped images get 8 attribute bits. Descriptor bits 4 and 5 stay clear, meaning rows run
    // bottom-up and left to right, which is the order written below.
    file[17] = uint8_t(mapped ? 8 : ImgFormatAlphaBits(format));
    uint8_t* at = file + kHeaderBytes;
    for (uint32_t i = 0; mapped && i < 256; ++i) {
        uint32_t c = palette[i];
        // This copies the first 3 or 4 bytes of each palette word as it lies in memory.
        memcpy(at, &c, translucent ? 4 : 3);
        at += translucent ? 4 : 3;
    }

    // Pixels from the bottom row up, each row left to right.
    uint64_t total = uint64_t(size.width) * size.height;
    auto pixel = [&](uint64_t n) {
        uint32_t row = size.height - 1 - uint32_t(n / size.width), column = uint32_t(n % size.width);
        return image[0] + (uint64_t(row) * size.width + column) * pixelBytes;
    };
    uint8_t* data = at;
    uint8_t* limit = at + room;
    uint8_t* open = nullptr;  // header of the open raw packet
    bool fits = true;
    for (uint64_t n = 0; n < total && fits;) {
        const uint8_t* current = pixel(n);
        uint32_t equal = 0;
        // Counts up to 127 following pixels equal to this one, across row ends.
        while (equal < 127 && n + 1 + equal < total && !memcmp(pixel(n + 1 + equal), current, pixelBytes))
            ++equal;
        // A run header of 0x80 | equal stands for equal + 1 pixels; for example, five equal pixels
        // give 0x84 and one value. A run closes any open raw packet.
        if (equal) {
            if (limit - at < ptrdiff_t(1 + pixelBytes)) {
                fits = false;
                break;
            }
            *at++ = uint8_t(0x80 | equal);
            memcpy(at, current, pixelBytes);
            at += pixelBytes;
            open = nullptr;
            n += 1 + equal;
            continue;
        }
        // A raw packet holds at most 128 pixels, so a new one starts when none is open or the open
        // header has reached 127; the header counts its pixels less one.
        if (!open || *open == 127) {
            if (limit - at < 1) {
                fits = false;
                break;
            }
            open = at;
            *at++ = 0;
        } else {
            ++*open;
        }
        if (limit - at < ptrdiff_t(pixelBytes)) {
            fits = false;
            break;
        }
        memcpy(at, current, pixelBytes);
        at += pixelBytes;
        ++n;
    }
    uint32_t encoded = uint32_t(at - data);
    // Run-length data is kept only when it is smaller than the raw pixels; otherwise rows are
    // written plainly, bottom row first.
    if (fits && encoded < raw) {
        file[2] = uint8_t(type | kTypeEncoded);
    } else {
        file[2] = uint8_t(type);
        at = data;
        for (uint32_t row = size.height; row-- > 0;) {
            memcpy(at, image[0] + uint64_t(row) * size.width * pixelBytes, size.width * pixelBytes);
            at += size.width * pixelBytes;
        }
    }
    // The footer has zero extension and developer offsets, then the signature with its zero byte.
    // It always fits, because room holds raw bytes plus the footer and the data is never longer
    // than raw.
    memset(at, 0, 8);
    memcpy(at + 8, kSignature, sizeof(kSignature));
    // The count drops the unused part of the room when run-length data won.
    out->SetCount(uint32_t(at + kFooterBytes - file));
    return 1;
}
