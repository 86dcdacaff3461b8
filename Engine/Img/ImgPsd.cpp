/*
 * Reads and writes the flattened image of a Photoshop file, with 8 bits per channel and big-endian
 * fields. ParsePsd walks the 26-byte header, the three length-prefixed sections and the image
 * data, and checks every offset against the file size. For PackBits data it also decodes each
 * needed row without writing anything. ImgPsdRead parses again to get the same CPsdLayout, then
 * scatters each channel plane into interleaved pixels through ChannelByte. ImgPsdWrite emits a raw
 * file with empty resource and layer sections.
 */
#include "ImgPsd.h"
#include "EdError.h"
#include "Log.h"
#include <cstring>

// The 4-byte signature, version (2 bytes), 6 reserved bytes, channels (2), height (4), width (4),
// depth (2) and colour mode (2) make 26 bytes.
static constexpr uint32_t kHeaderBytes = 26;
// The colour data of an indexed file holds 256 reds, then 256 greens, then 256 blues.
static constexpr uint32_t kPaletteBytes = 768;
static constexpr uint32_t kModeGrey = 1;
static constexpr uint32_t kModeIndexed = 2;
static constexpr uint32_t kModeRgb = 3;
static constexpr uint32_t kMaxChannels = 4;

static inline uint32_t LoadU16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

static inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

static inline uint8_t* StoreU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
    return p + 2;
}

static inline uint8_t* StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
    return p + 4;
}

static uint32_t BytesPerPixel(ImgFormat format) {
    return format == IMG_FORMAT_ARGB_8888 ? 4 : format == IMG_FORMAT_RGB_888 ? 3 : 1;
}

// Channel c's byte within a pixel: red, green, blue, alpha of a word stored
// blue first, or the pixel itself.
static uint32_t ChannelByte(uint32_t bytesPerPixel, uint32_t channel) {
    // For RGB 888, channel 0 (red) is byte 2 of 3. Alpha, channel 3, is only asked for with 4
    // bytes per pixel, because used channels never exceed the bytes per pixel.
    static const uint8_t kBytes[kMaxChannels] = {2, 1, 0, 3};
    return bytesPerPixel == 1 ? 0 : kBytes[channel];
}

namespace Img {

// Where the sections put things; every offset lies within the data.
struct CPsdLayout {
    // This comes from the header, and the PackBits count table has rows for each of these
    // channels, whether used or not.
    uint32_t channels;  // in the file
    // This is 1 for grey, otherwise the file's count capped at 4; channels past the fourth are
    // never read.
    uint32_t used;      // channels read
    uint32_t compression;
    // This is the offset just past the 2-byte compression field.
    uint32_t data;      // the image data (PackBits: its count table)
};

}  // namespace Img

// Decodes one PackBits row of `count` bytes into `out` (one byte every
// `stride`); 0 unless it ends exactly at its count with exactly `width`
// values. A null `out` only checks.
static int UnpackRow(const uint8_t* in, uint32_t count, uint8_t* out, uint32_t stride, uint32_t width) {
    uint32_t pos = 0, x = 0;
    while (pos < count) {
        // A header of 0 to 127 copies the next h + 1 bytes, and 129 to 255 repeats the next byte
        // 257 - h times; 128 is skipped. For example, 0xFD repeats one byte 4 times.
        uint32_t h = in[pos++];
        if (h == 128)
            continue;
        if (h < 128) {
            uint32_t n = h + 1;
            // pos never exceeds count and x never exceeds width, so neither subtraction wraps.
            if (n > count - pos || n > width - x)
                return 0;
            if (out)
                for (uint32_t i = 0; i < n; ++i)
                    out[size_t(x + i) * stride] = in[pos + i];
            pos += n;
            x += n;
        } else {
            uint32_t n = 257 - h;
            // A repeat needs its one value byte inside the row.
            if (pos >= count || n > width - x)
                return 0;
            if (out)
                for (uint32_t i = 0; i < n; ++i)
                    out[size_t(x + i) * stride] = in[pos];
            pos += 1;
            x += n;
        }
    }
    // The loop always leaves pos exactly at count, so the row passes only when its values also
    // fill the width exactly.
    return x == width;
}

// The whole file's structure; logs and gives 0 for anything unreadable.
static int ParsePsd(const uint8_t* p, uint32_t bytes, ImgFormat* format, ImgSize* size, Img::CPsdLayout* layout) {
    if (bytes < kHeaderBytes || memcmp(p, "8BPS", 4) != 0)
        return 0;
    uint32_t version = LoadU16(p + 4), channels = LoadU16(p + 12), depth = LoadU16(p + 22), mode = LoadU16(p + 24);
    ImgFormat f = IMG_FORMAT_COUNT;
    if (version == 1 && depth == 8) {
        // Grey takes any channel count and reads only the first channel. RGB with 4 or more
        // channels becomes ARGB 8888, with the fourth channel as alpha.
        if (mode == kModeGrey && channels >= 1)
            f = IMG_FORMAT_L_8;
        else if (mode == kModeIndexed && channels == 1)
            f = IMG_FORMAT_P_8;
        else if (mode == kModeRgb && channels == 3)
            f = IMG_FORMAT_RGB_888;
        else if (mode == kModeRgb && channels >= 4)
            f = IMG_FORMAT_ARGB_8888;
    }
    if (f == IMG_FORMAT_COUNT) {
        LogPrintfA(2, "ImgPsdProbe(): version %u, %u channels of %u bits in colour mode %u are not readable", version,
                   channels, depth, mode);
        return 0;
    }
    ImgSize s = {LoadU32(p + 18), LoadU32(p + 14)};
    if (!ImgCalcSizeIsAcceptable(f, s, "ImgPsdProbe()"))
        return 0;

    // Colour data, image resources, layers: each a length and its bytes.
    uint64_t pos = kHeaderBytes;
    // Lengths are added to a 64-bit pos, so a length near 4 GiB pushes pos past the file instead
    // of wrapping, and the next bounds check refuses it.
    for (int section = 0; section < 3; ++section) {
        if (pos + 4 > bytes) {
            LogPrintfA(2, "ImgPsdProbe(): section %d lies past the %u bytes of the file", section, bytes);
            return 0;
        }
        uint32_t length = LoadU32(p + pos);
        // Section 0 is the colour data. An indexed file needs exactly the 768 bytes that
        // ImgPsdRead takes as its palette.
        if (!section && f == IMG_FORMAT_P_8 && length != kPaletteBytes) {
            LogPrintfA(2, "ImgPsdProbe(): %u bytes of colour data for an indexed image", length);
            return 0;
        }
        pos += 4 + uint64_t(length);
    }
    if (pos + 2 > bytes) {
        LogPrintfA(2, "ImgPsdProbe(): the image data lies past the %u bytes of the file", bytes);
        return 0;
    }
    uint32_t compression = LoadU16(p + pos);
    pos += 2;
    uint32_t used = f == IMG_FORMAT_L_8 ? 1 : channels < kMaxChannels ? channels : kMaxChannels;
    uint64_t plane = uint64_t(s.width) * s.height;
    if (compression == 0) {
        // Raw data is the used planes of width x height bytes, back to back. Planes after them are
        // never read, so they need not be present.
        if (pos + plane * used > bytes) {
            LogPrintfA(2, "ImgPsdProbe(): %u raw channels of %ux%u lie past the %u bytes of the file", used, s.width,
                       s.height, bytes);
            return 0;
        }
    } else if (compression == 1) {
        // The table holds two bytes per row for every channel in the file, unused ones included.
        uint64_t table = uint64_t(channels) * s.height * 2;
        if (pos + table > bytes) {
            LogPrintfA(2, "ImgPsdProbe(): the PackBits row table lies past the %u bytes of the file", bytes);
            return 0;
        }
        uint64_t row = pos + table;
        // Rows follow the table's order: channel by channel, top to bottom. Only the used
        // channels' rows are checked, and each must lie inside the file and decode to exactly one
        // row.
        for (uint64_t r = 0; r < uint64_t(used) * s.height; ++r) {
            uint32_t count = LoadU16(p + pos + 2 * r);
            if (row + count > bytes || !UnpackRow(p + row, count, nullptr, 1, s.width)) {
                LogPrintfA(2, "ImgPsdProbe(): PackBits row %llu does not hold one row of %u pixels",
                           static_cast<unsigned long long>(r), s.width);
                return 0;
            }
            row += count;
        }
    } else {
        LogPrintfA(2, "ImgPsdProbe(): compression %u is not readable", compression);
        return 0;
    }
    *format = f;
    *size = s;
    layout->channels = channels;
    layout->used = used;
    layout->compression = compression;
    layout->data = uint32_t(pos);
    return 1;
}

int ImgPsdProbe(const void* data, uint32_t bytes, ImgFormat* format, ImgSize* size, uint32_t* levels) {
    ASSERT(format && size && levels);
    Img::CPsdLayout layout;
    if (!data || !ParsePsd(static_cast<const uint8_t*>(data), bytes, format, size, &layout))
        return 0;
    *levels = 1;
    return 1;
}

void ImgPsdRead(const void* data, uint32_t bytes, ImgFormat format, ImgSize size, uint32_t levels,
                ImgBuffer image, uint32_t* palette) {
    ASSERT(data && image && levels == 1);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    ImgFormat parsed;
    ImgSize parsedSize;
    Img::CPsdLayout layout;
    // The probe has said yes to these bytes; parsing again finds the sections.
    int ok = ParsePsd(p, bytes, &parsed, &parsedSize, &layout);
    ASSERT(ok && parsed == format && parsedSize.width == size.width && parsedSize.height == size.height);
    if (palette && format == IMG_FORMAT_P_8) {
        // The colour data starts after the header and its 4-byte length, which the probe has held
        // to 768. Every entry is made opaque.
        const uint8_t* colours = p + kHeaderBytes + 4;
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | uint32_t(colours[i]) << 16 | uint32_t(colours[256 + i]) << 8 | colours[512 + i];
    }
    uint32_t stride = BytesPerPixel(format);
    uint8_t* level = image[0];
    // Raw planes are scattered one byte per pixel. For example, the red plane of an RGB 888 image
    // fills bytes 2, 5, 8 and so on.
    if (layout.compression == 0) {
        const uint8_t* in = p + layout.data;
        size_t plane = size_t(size.width) * size.height;
        for (uint32_t c = 0; c < layout.used; ++c, in += plane) {
            uint8_t* out = level + ChannelByte(stride, c);
            for (size_t i = 0; i < plane; ++i)
                out[i * stride] = in[i];
        }
        return;
    }
    const uint8_t* table = p + layout.data;
    // Row data starts after the count table of all the file's channels. row then advances through
    // the used rows in the probe's order, so each UnpackRow here meets a row the probe has already
    // decoded in full.
    const uint8_t* row = table + size_t(layout.channels) * size.height * 2;
    for (uint32_t c = 0; c < layout.used; ++c) {
        for (uint32_t y = 0; y < size.height; ++y) {
            uint32_t count = LoadU16(table + 2 * (size_t(c) * size.height + y));
            // Channel c of row y starts at that pixel row plus the channel's byte, then writes one
            // byte every stride.
            uint8_t* out = level + size_t(y) * size.width * stride + ChannelByte(stride, c);
            UnpackRow(row, count, out, stride, size.width);
            row += count;
        }
    }
}

int ImgPsdWrite(ImgBuffer image, const uint32_t* palette, ImgFormat format, ImgSize size, uint32_t levels,
                Array<uint8_t>* out) {
    ASSERT(out);
    // Refusals come before Clear, so the output stays untouched.
    if (levels != 1 || !image || (format != IMG_FORMAT_ARGB_8888 && format != IMG_FORMAT_RGB_888 &&
                                  format != IMG_FORMAT_L_8 && format != IMG_FORMAT_P_8))
        return 0;
    ASSERT(image[0] && (format != IMG_FORMAT_P_8 || palette));
    uint32_t channels = BytesPerPixel(format);
    uint64_t plane = uint64_t(size.width) * size.height;
    uint32_t colourBytes = format == IMG_FORMAT_P_8 ? kPaletteBytes : 0;
    // The 40 bytes are the 26-byte header, three 4-byte section lengths and the 2-byte compression
    // field. For example, a 16 x 16 RGB 888 image gives 40 + 768 = 808 bytes.
    uint64_t length = 40 + colourBytes + plane * channels;
    if (length > 0xFFFFFFFFu)
        return 0;
    out->Clear();
    uint8_t* w = out->Grow(uint32_t(length));
    memcpy(w, "8BPS", 4);
    w = StoreU16(w + 4, 1);
    // w is at offset 6 here: 6 reserved bytes, then the channel count at offset 12.
    memset(w, 0, 6);
    w = StoreU16(w + 6, channels);
    w = StoreU32(w, size.height);
    w = StoreU32(w, size.width);
    w = StoreU16(w, 8);
    // Three and four channels both use RGB mode; ParsePsd tells them apart by the channel count.
    w = StoreU16(w, format == IMG_FORMAT_P_8 ? kModeIndexed : format == IMG_FORMAT_L_8 ? kModeGrey : kModeRgb);
    w = StoreU32(w, colourBytes);
    if (colourBytes) {
        // The red, green and blue tables come in that order, taken from bits 16, 8 and 0 of each
        // palette word.
        for (uint32_t shift = 16, table = 0; table < 3; ++table, shift -= 8)
            for (uint32_t i = 0; i < 256; ++i)
                *w++ = uint8_t(palette[i] >> shift);
    }
    // Empty resource and layer sections follow, then compression 0, which is raw.
    w = StoreU32(w, 0);
    w = StoreU32(w, 0);
    w = StoreU16(w, 0);
    const uint8_t* level = image[0];
    // Planes are written in channel order, each gathered from its byte of every pixel, the inverse
    // of the raw read.
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* in = level + ChannelByte(channels, c);
        for (size_t i = 0; i < plane; ++i)
            *w++ = in[i * channels];
    }
    ASSERT(w == out->Data() + out->Count());
    return 1;
}
