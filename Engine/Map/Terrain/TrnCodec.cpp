/*
 * Reads and writes compact terrain data. A bit reader that returns the first bit as the most
 * significant feeds canonical Huffman tables, and the height decoder uses them for 32 x 32 tiles
 * of 4 x 4 integer-transform blocks. Each tile carries its own table, which must be read and built
 * before its blocks are decoded. Shadow rows of one-bit samples are packed as byte run lengths,
 * and light-map samples are packed into 16-byte blocks together with a half-size copy.
 */
#include "TrnCodec.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <array>

// ---- Bit store ----------------------------------------------------------

static uint64_t TotalBits(const TrnBitStore* store) {
    return uint64_t(store->end - store->start) * 8;
}

// Bits left to read, capped at 32, and 0 once position reaches or passes the end.
uint32_t TrnBitStoreValid(const TrnBitStore* store) {
    const uint64_t total = TotalBits(store);
    if (store->position >= total)
        return 0;
    const uint64_t left = total - store->position;
    return left < 32 ? uint32_t(left) : 32;
}

void TrnBitStoreInit(TrnBitStore* store, const uint8_t* begin, const uint8_t* end) {
    ASSERT(store && begin && end && begin <= end);
    store->start = begin;
    store->end = end;
    store->position = 0;
}

// Returns the next 32 bits, first bit on top, without moving. At bit position 11, for example,
// byte 1 and the four bytes after it are loaded and the 40-bit window is shifted right by 5.
uint32_t TrnBitStorePeek(const TrnBitStore* store) {
    const uint64_t size = uint64_t(store->end - store->start);
    const uint64_t byte = store->position >> 3;
    const uint32_t shift = uint32_t(store->position & 7);
    // Five bytes cover 32 bits at any bit offset; bytes past the end are 0.
    uint64_t window = 0;
    for (uint64_t k = 0; k < 5; ++k)
        window = window << 8 | (byte + k < size ? store->start[byte + k] : 0u);
    return uint32_t(window >> (8 - shift));
}

void TrnBitStoreSkip(TrnBitStore* store, uint32_t n) {
    ASSERT(n < 32);
    store->position += n;
}

// Reads n bits as a number, first bit most significant: with a peek of 0xB0000000, n = 3 gives 5
// (binary 101).
uint32_t TrnBitStoreRead(TrnBitStore* store, uint32_t n) {
    ASSERT(n >= 1 && n < 32);
    const uint32_t value = TrnBitStorePeek(store) >> (32 - n);
    store->position += n;
    return value;
}

// Rounds up to the next byte only while bits remain; position 13 becomes 16.
void TrnBitStoreAlign(TrnBitStore* store) {
    if (TrnBitStoreValid(store))
        store->position = (store->position + 7) & ~uint64_t(7);
}

// Bytes touched by the bits read so far, never more than the store holds.
uint32_t TrnBitStoreBytesUsed(const TrnBitStore* store) {
    const uint64_t bytes = (store->position + 7) >> 3;
    const uint64_t size = uint64_t(store->end - store->start);
    return uint32_t(bytes < size ? bytes : size);
}

// ---- Huffman ------------------------------------------------------------

bool TrnHuffmanReadTable(TrnBitStore* store, uint32_t countWidth, uint32_t maxSymbols, TrnHuffman* table) {
    // Reads a count width (a countWidth-bit field plus 1), then how many codes have each length
    // from 1 to kTrnHuffmanMaxLength. It then reads the symbols in code order, each in as many
    // bits as maxSymbols - 1 needs.
    ASSERT(store && table && countWidth >= 1 && countWidth < 32);
    ASSERT(maxSymbols >= 2 && maxSymbols <= kTrnHuffmanMaxSymbols);
    table->maxSymbols = maxSymbols;
    table->maxLength = kTrnHuffmanMaxLength;
    table->counts[0] = 0;
    const uint32_t w = TrnBitStoreRead(store, countWidth) + 1;
    if (w >= 32) {
        LogPrintfA(2, "TrnHuffmanReadTable(): count width %u", w);
        return false;
    }
    uint64_t total = 0;
    for (uint32_t length = 1; length <= kTrnHuffmanMaxLength; ++length) {
        table->counts[length] = TrnBitStoreRead(store, w);
        total += table->counts[length];
    }
    // Reads past the end give zeros, so running out during the counts is caught here.
    if (!TrnBitStoreValid(store))
        return false;
    if (total > maxSymbols) {
        LogPrintfA(2, "TrnHuffmanReadTable(): %llu symbols", static_cast<unsigned long long>(total));
        return false;
    }
    table->symbolCount = uint32_t(total);
    uint32_t bits = 0;
    // For maxSymbols 1024 the loop stops at 9, since 2 << 9 = 1024 is above 1023, so each symbol
    // takes 10 bits.
    while ((2u << bits) <= maxSymbols - 1)
        ++bits;
    ++bits;  // floor(log2(maxSymbols - 1)) + 1
    for (uint32_t k = 0; k < table->symbolCount; ++k)
        table->symbols[k] = uint16_t(TrnBitStoreRead(store, bits));
    return true;
}

// Assigns canonical codes. Within one length, codes are consecutive in symbol order, and moving to
// the next length doubles the next free code. Codes of up to 8 bits fill every entry of the
// 256-entry table that starts with them; longer ones are found through firstCode, lastCode and
// firstIndex.
bool TrnHuffmanBuild(const TrnHuffman* table, TrnHuffmanDecoder* decoder) {
    ASSERT(table && decoder && table->maxLength <= kTrnHuffmanMaxLength);
    ASSERT(table->symbolCount <= table->maxSymbols);
    decoder->maxLength = table->maxLength;
    MemZero(decoder->first, sizeof(decoder->first));
    MemCopy(decoder->symbols, table->symbols, table->symbolCount * sizeof(table->symbols[0]));
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= table->maxLength; ++length) {
        const uint32_t count = table->counts[length];
        // Canonical codes of this length must stay below 2^length.
        if (count > (1u << length) - code) {
            LogPrintfA(2, "TrnHuffmanBuild(): %u codes of length %u over-subscribe it", count, length);
            return false;
        }
        decoder->firstIndex[length] = index;
        decoder->firstCode[length] = int32_t(code);
        // lastCode -1 marks a length with no codes.
        decoder->lastCode[length] = count ? int32_t(code + count - 1) : -1;
        for (uint32_t k = 0; k < count; ++k, ++index, ++code) {
            if (length <= 8) {
                // A 3-bit code 101 fills entries 160 to 191, 32 entries in all.
                const uint32_t fill = 1u << (8 - length);
                for (uint32_t e = 0; e < fill; ++e)
                    decoder->first[(code << (8 - length)) + e] = {table->symbols[index], length};
            }
        }
        code <<= 1;
    }
    return true;
}

// Looks up the next 8 bits; an entry with non-zero length is a complete code. Otherwise bits are
// added one at a time until the value is at most some length's lastCode, and the symbol is
// firstIndex plus the value's distance from firstCode. No match within maxLength yields symbol 0.
uint32_t TrnHuffmanDecode(const TrnHuffmanDecoder* decoder, TrnBitStore* store) {
    uint32_t a = TrnBitStorePeek(store) >> 24;
    const TrnHuffmanDecoder::Entry& entry = decoder->first[a];
    if (entry.length) {
        TrnBitStoreSkip(store, entry.length);
        return entry.symbol;
    }
    TrnBitStoreSkip(store, 8);
    for (uint32_t length = 9; length <= decoder->maxLength; ++length) {
        a = 2 * a + TrnBitStoreRead(store, 1);
        if (decoder->lastCode[length] != -1 && int32_t(a) <= decoder->lastCode[length])
            return decoder->symbols[decoder->firstIndex[length] + a - uint32_t(decoder->firstCode[length])];
    }
    return 0;
}

// ---- Heights ------------------------------------------------------------

static void Inverse(int32_t a, int32_t b, int32_t d1, int32_t d2, int32_t out[4]) {
    // a = 10, b = 2, d1 = 1, d2 = 3 give 7, 9, 9 and 15.
    out[0] = a - b - d1;
    out[1] = a - b + d1;
    out[2] = a + b - d2;
    out[3] = a + b + d2;
}

static int32_t Signed16(uint32_t v) {
    // Sign-extends the low 16 bits: 0xFFFE gives -2.
    return int32_t(int16_t(uint16_t(v)));
}

namespace {
// What opens every tile of the height stream: the first coefficient of a
// block is dcBase plus a dcWidth-bit field, and an escaped coefficient
// escapeBase plus an escapeWidth-bit field (widths 1 to 16).
struct TrnCodecHeight {
    int32_t dcBase;
    uint32_t dcWidth;
    int32_t escapeBase;
    uint32_t escapeWidth;
};
}  // namespace

// A tile is a 40-bit header padded to a byte, its own Huffman table (count width 8), and then 64
// blocks row by row, padded to a byte at the end. Decoding fails when the table is rejected or the
// store is empty at a block or a coefficient.
static bool DecodeTile(TrnBitStore* store, TrnHuffman* table, TrnHuffmanDecoder* decoder, float* tile) {
    TrnCodecHeight codec;
    codec.dcBase = Signed16(TrnBitStoreRead(store, 16));
    codec.dcWidth = TrnBitStoreRead(store, 4) + 1;
    codec.escapeBase = Signed16(TrnBitStoreRead(store, 16));
    codec.escapeWidth = TrnBitStoreRead(store, 4) + 1;
    TrnBitStoreAlign(store);
    if (!TrnHuffmanReadTable(store, 8, kTrnHuffmanMaxSymbols, table) || !TrnHuffmanBuild(table, decoder))
        return false;
    for (uint32_t by = 0; by < 8; ++by) {
        for (uint32_t bx = 0; bx < 8; ++bx) {
            int32_t c[16];
            if (!TrnBitStoreValid(store))
                return false;
            c[0] = int32_t(TrnBitStoreRead(store, codec.dcWidth)) + codec.dcBase;
            for (uint32_t k = 1; k < 16; ++k) {
                if (!TrnBitStoreValid(store))
                    return false;
                const uint32_t s = TrnHuffmanDecode(decoder, store);
                // Symbol 1023 escapes to a raw field; any other symbol s stands for s - 512, so
                // 515 is 3 and 500 is -12.
                c[k] = s == 1023 ? int32_t(TrnBitStoreRead(store, codec.escapeWidth)) + codec.escapeBase
                                 : int32_t(s) - 512;
            }
            int32_t t[4][4];
            // The inverse runs down each column (coefficients i, 4 + i, 8 + i, 12 + i) and then
            // along each row of the result.
            for (uint32_t i = 0; i < 4; ++i) {
                int32_t column[4];
                Inverse(c[i], c[4 + i], c[8 + i], c[12 + i], column);
                for (uint32_t r = 0; r < 4; ++r)
                    t[r][i] = column[r];
            }
            for (uint32_t r = 0; r < 4; ++r) {
                int32_t row[4];
                Inverse(t[r][0], t[r][1], t[r][2], t[r][3], row);
                // Row r of block (bx, by) starts at (4 by + r) * 32 + 4 bx in the 32-wide tile.
                float* out = tile + (4 * by + r) * 32 + 4 * bx;
                for (uint32_t k = 0; k < 4; ++k)
                    out[k] = float(row[k]);
            }
        }
    }
    TrnBitStoreAlign(store);
    return true;
}

// Decodes width / 32 by height / 32 tiles, each written as 1024 consecutive floats at out + 1024
// t. On success the cursor moves past the bytes used; on failure it stays where it was.
bool TrnCodecHeightDecode(uint32_t width, uint32_t height, const uint8_t** cursor, const uint8_t* end, float* out) {
    ASSERT(cursor && *cursor && end && *cursor <= end && (out || !width || !height));
    ASSERT(width % 32 == 0 && height % 32 == 0);
    TrnBitStore store;
    TrnBitStoreInit(&store, *cursor, end);
    // The tables are large; one pair serves every tile in turn.
    auto* table = static_cast<TrnHuffman*>(MEM_ALLOC(sizeof(TrnHuffman), 0));
    auto* decoder = static_cast<TrnHuffmanDecoder*>(MEM_ALLOC(sizeof(TrnHuffmanDecoder), 0));
    const uint32_t tiles = (width / 32) * (height / 32);
    bool ok = true;
    for (uint32_t t = 0; t < tiles && ok; ++t)
        ok = DecodeTile(&store, table, decoder, out + size_t(t) * 1024);
    MemFree(table);
    MemFree(decoder);
    if (!ok) {
        LogPrintfA(2, "TrnCodecHeightDecode(): bad height stream");
        return false;
    }
    TrnBitStoreAlign(&store);
    *cursor += TrnBitStoreBytesUsed(&store);
    return true;
}

// ---- Shadows ------------------------------------------------------------

namespace {
// The run codes, one byte each; every row starts with the value 0. A code
// up to kLongestRun is a run of that many samples after which the value
// flips (0 flips only); kRunHold is a run of kLongestRun that keeps it.
enum TrnCodecShadow : uint32_t {
    kLongestRun = 254,
    kRunHold = 255,
};
}  // namespace

static uint32_t Bit(const uint8_t* row, uint32_t i) {
    return row[i >> 3] >> (7 - (i & 7)) & 1;
}

// Codes each row as alternating runs, starting with 0s; a row that starts with a 1 begins with an
// empty run. Runs over 254 are split into hold codes (255) that keep the value, so 600 leading 1s
// give 0, 255, 255, 92. When out is full, writing stops, size counts what was written and the
// result is false.
bool TrnCodecShadowCompress(const uint8_t* image, uint32_t widthBits, uint32_t stride, uint32_t rows, uint8_t* out,
                            const uint8_t* outEnd, uint32_t* size) {
    ASSERT(image && out && outEnd && out <= outEnd && size && widthBits && widthBits <= stride * 8);
    uint8_t* p = out;
    bool fits = true;
    auto put = [&](uint32_t code) {
        if (p < outEnd)
            *p++ = uint8_t(code);
        else
            fits = false;
    };
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = image + size_t(r) * stride;
        uint32_t value = 0;
        if (Bit(row, 0)) {
            put(0);
            value = 1;
        }
        uint32_t i = 0;
        while (i < widthBits) {
            uint32_t n = 0;
            while (i < widthBits && Bit(row, i) == value) {
                ++n;
                ++i;
            }
            while (n > kLongestRun) {
                put(kRunHold);
                n -= kLongestRun;
            }
            put(n);
            value ^= 1;
        }
    }
    *size = uint32_t(p - out);
    if (!fits)
        LogPrintfA(2, "TrnCodecShadowCompress(): output of %u bytes too small", uint32_t(outEnd - out));
    return fits;
}

// Rebuilds each row from zeros, setting the bits of the runs of 1s. It fails when a run would pass
// the row's end or the data ends before a row is full; bytes left after the last row are ignored.
bool TrnCodecShadowDecompress(const uint8_t* data, uint32_t size, uint8_t* image, uint32_t widthBits, uint32_t stride,
                              uint32_t rows) {
    ASSERT((data || !size) && image && widthBits && widthBits <= stride * 8);
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* row = image + size_t(r) * stride;
        MemZero(row, stride);
        uint32_t value = 0;
        uint32_t sum = 0;
        while (sum < widthBits && p < end) {
            const uint32_t code = *p++;
            const uint32_t n = code == kRunHold ? uint32_t(kLongestRun) : code;
            if (n > widthBits - sum)
                return false;  // runs overshoot the row
            if (value)
                for (uint32_t i = sum; i < sum + n; ++i)
                    row[i >> 3] |= uint8_t(0x80 >> (i & 7));
            sum += n;
            if (code != kRunHold)
                value ^= 1;
        }
        if (sum != widthBits)
            return false;
    }
    return true;
}

// ---- Light-map blocks ---------------------------------------------------

static constexpr auto kSpreadQuotients = [] {
    // Entry d is 7 * 65536 / d, so (v - lo) * t is (v - lo) * 7 / (hi - lo) in 16.16 fixed point.
    // Entry 0 stays 0.
    std::array<uint32_t, 256> t{};
    for (uint32_t d = 1; d < 256; ++d)
        t[d] = 0x70000 / d;
    return t;
}();

// Step 0 (lo) gets code 0, step 7 (hi) gets code 1, and steps 1 to 6 get codes 2 to 7, matching
// block[0] coming from lo and block[1] from hi.
static constexpr uint8_t kAlphaCodes[8] = {0, 2, 3, 4, 5, 6, 7, 1};

void TrnLightBlockEncode(const uint8_t* source, uint32_t sourceStride, uint32_t colour, uint8_t* block,
                         uint8_t* half, uint32_t halfStride) {
    // Packs a 4 x 4 block into 16 bytes. The two range bytes are stored as 255 - lo and 255 - hi,
    // sixteen 3-bit codes fill bytes 2 to 7, and the colour goes into bytes 8 to 11 low byte
    // first, followed by four zeros. half gets the 2 x 2 averages, rounded down.
    ASSERT(source && block && half);
    uint32_t lo = 255;
    uint32_t hi = 0;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            const uint32_t v = source[r * sourceStride + c];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    const uint32_t t = kSpreadQuotients[hi - lo];  // entry 0 is 0: a flat block
    uint64_t codes = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t v = source[(k / 4) * sourceStride + k % 4];
        // With lo 10 and hi 80, t is 6553: v 80 gives (458710 + 32768) >> 16 = 7, and v 45 gives
        // 3. Since (hi - lo) * t never exceeds 0x70000, q stays within 0 to 7.
        const uint32_t q = (0x8000 + (v - lo) * t) >> 16;
        // Code k sits at bits 3k to 3k + 2, so the 16 codes fill 48 bits.
        codes |= uint64_t(kAlphaCodes[q]) << (3 * k);
    }
    block[0] = uint8_t(255 - lo);
    block[1] = uint8_t(255 - hi);
    for (uint32_t k = 0; k < 6; ++k)
        block[2 + k] = uint8_t(codes >> (8 * k));
    for (uint32_t k = 0; k < 4; ++k) {
        block[8 + k] = uint8_t(colour >> (8 * k));
        block[12 + k] = 0;
    }
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 2; ++c) {
            const uint8_t* s = source + 2 * r * sourceStride + 2 * c;
            half[r * halfStride + c] = uint8_t((s[0] + s[1] + s[sourceStride] + s[sourceStride + 1]) / 4);
        }
}
