/*
 * Builds a whole PNG in memory and then writes it to the file in one go. The CRC table and the
 * three chunk lambdas frame each chunk. The pixel rows become the raw scanlines, which are wrapped
 * as a zlib stream of uncompressed blocks followed by an Adler-32 sum. The result is false on a
 * size mismatch or on any open, write or close failure.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes pixels (0xAARRGGBB words, rows from the top) as an 8-bit RGB PNG
// for a person to look at; the image data goes in stored deflate blocks.
inline bool TestWritePng(const std::string& path, uint32_t width, uint32_t height,
                         const std::vector<uint32_t>& pixels) {
    // Each pixel needs a word: a 3 x 2 image takes exactly 6.
    if (pixels.size() != size_t(width) * height)
        return false;
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    // PNG's CRC-32 is taken over the chunk type and data together, never over the length.
    auto crc = [&](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes)
            c = table[(c ^ b) & 0xFF] ^ (c >> 8);
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](std::string* out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            *out += char(v >> shift & 0xFF);
    };
    auto chunk = [&](std::string* out, const char* type, const std::string& data) {
        be32(out, uint32_t(data.size()));
        const std::string body = std::string(type, 4) + data;
        *out += body;
        be32(out, crc(body));
    };
    // Each row is a filter byte and three bytes per pixel, so a 2 x 2 image gives 14 raw bytes.
    // The alpha byte is dropped.
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * width + x];
            raw += char(p >> 16 & 0xFF);
            raw += char(p >> 8 & 0xFF);
            raw += char(p & 0xFF);
        }
    }
    std::string z = "\x78\x01";
    // Stored blocks hold at most 65535 bytes, so 70000 raw bytes make one block of 65535 and a
    // final one of 4465. With no rows, one empty final block is still written.
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        // The first header byte marks only the last block as final; length and its complement
        // follow low byte first.
        z += char(at + n == raw.size() ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char(~n >> 8 & 0xFF);
        z += raw.substr(at, n);
        at += n;
        if (!n)
            break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    be32(&z, b << 16 | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    be32(&header, width);
    be32(&header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(&png, "IHDR", header);
    chunk(&png, "IDAT", z);
    chunk(&png, "IEND", "");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = fwrite(png.data(), 1, png.size(), f) == png.size();
    return fclose(f) == 0 && written;
}
