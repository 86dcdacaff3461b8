#include "Cmp.h"
#include "CmpLocal.h"
#include "EdError.h"
#include "Log.h"
#include <algorithm>
#include <cstring>

using namespace Cmp;

static bool CmpOverlaps(const void* a, uint32_t aSize, const void* b, uint32_t bSize) {
    if (!aSize || !bSize)
        return false;
    auto p = reinterpret_cast<uintptr_t>(a);
    auto q = reinterpret_cast<uintptr_t>(b);
    return p < q + bSize && q < p + aSize;
}

namespace {
// The tables of the block being decoded; freed after each block and on failure.
struct CBlockTables {
    CDecodeTable a, b, c;
};
}  // namespace

static void CmpBlockTablesFree(CBlockTables* t) {
    CmpCodeTableFree(&t->a);
    CmpCodeTableFree(&t->b);
    CmpCodeTableFree(&t->c);
}

// Copies a back-reference of length bytes from offset bytes back. A copy
// that overlaps its own output repeats bytes as if copied one at a time;
// eight bytes at once are the same whenever the source runs at least eight
// bytes behind.
static inline void CmpCopyBack(uint8_t* to, uint32_t offset, uint32_t length) {
    const uint8_t* from = to - offset;
    if (offset >= length) {
        memcpy(to, from, length);
    } else if (offset >= 8) {
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8)
            memcpy(to + i, from + i, 8);
        for (; i < length; ++i)
            to[i] = from[i];
    } else if (offset == 1) {
        memset(to, *from, length);
    } else {
        // A short period: lay down one period, then copy the run made so
        // far after itself; its length stays a multiple of the period.
        memcpy(to, from, offset);
        for (uint32_t done = offset; done < length;) {
            uint32_t n = std::min(done, length - done);
            memcpy(to + done, to, n);
            done += n;
        }
    }
}

// Decodes every block of a compressed stream into out. Every length,
// distance and position comes from the stream, so each is checked against
// the buffers before a byte moves.
static bool CmpDecodeStream(uint8_t* out, uint32_t outSize, CmpBitReader* reader, const uint8_t* preset,
                            uint32_t presetSize, CBlockTables* tables) {
    uint32_t coder = CmpBitReaderRead(reader, 4);
    if (coder > 1)
        return false;
    uint32_t minLength = CmpBitReaderRead(reader, 4) + 1;
    uint32_t minCopy = coder ? CmpBitReaderRead(reader, 4) + 1 : 0;
    uint32_t near = minCopy - 1 + 256;  // copies closer than this to the last one set the alignment
    uint32_t alphabet = coder ? kAlphabetA1 : kAlphabetA0;
    uint32_t produced = 0;
    uint32_t expected = 0;  // where a copy from the preset data is expected to start
    uint32_t previous = 0;  // where the last one started

    while (produced < outSize) {
        if (!CmpCodeTableRead(reader, &tables->a) || !CmpCodeTableRead(reader, &tables->b))
            return false;
        if (coder && !CmpCodeTableRead(reader, &tables->c))
            return false;
        uint32_t symbols = (CmpBitReaderRead(reader, 4) + 1) * kBlockSymbols;
        if (reader->overrun)
            return false;
        // The block's symbols run on a copy of the reader that nothing else
        // can reach, so that the compiler keeps it in registers while the
        // output bytes are stored.
        CmpBitReader local = *reader;
        CmpBitReader* r = &local;
        bool valid = true;
        for (; symbols && produced < outSize; --symbols) {
            uint32_t symbol;
            if (!CmpSymbolDecode(r, &tables->a, &symbol) || symbol >= alphabet) {
                valid = false;
                break;
            }
            if (symbol < kFirstLength) {
                out[produced++] = uint8_t(symbol);
                ++expected;
            } else if (symbol < kFirstCopy) {
                uint32_t k = symbol - kFirstLength;
                uint32_t length = kLengthBase[k] + CmpBitReaderRead(r, kLengthExtra[k]) + minLength;
                uint32_t cls;
                if (!CmpSymbolDecode(r, &tables->b, &cls) || cls >= kAlphabetB) {
                    valid = false;
                    break;
                }
                uint32_t distance = ClassBase(cls) + CmpBitReaderRead(r, ClassExtra(cls));
                if (distance >= produced || length > outSize - produced) {
                    valid = false;
                    break;
                }
                CmpCopyBack(out + produced, distance + 1, length);
                produced += length;
                expected += length;
            } else {
                uint32_t k = symbol - kFirstCopy;
                uint32_t length = kLengthBase[k] + CmpBitReaderRead(r, kLengthExtra[k]) + minCopy;
                uint32_t v;
                if (!CmpSymbolDecode(r, &tables->c, &v) || v >= kAlphabetC) {
                    valid = false;
                    break;
                }
                uint32_t magnitude = ClassBase(v / 2) + CmpBitReaderRead(r, ClassExtra(v / 2));
                uint32_t position = expected + (v & 1 ? 0u - magnitude : magnitude);
                // Compared by subtraction: a position near 2^32 must not wrap
                // round into the preset data.
                if (length > outSize - produced || position > presetSize ||
                    length > presetSize - position) {
                    valid = false;
                    break;
                }
                if (position - previous > near && previous - position > near)
                    expected += length;
                else
                    expected = position + length;
                previous = position;
                memcpy(out + produced, preset + position, length);
                produced += length;
            }
            if (r->overrun) {
                valid = false;
                break;
            }
        }
        *reader = local;
        CmpBlockTablesFree(tables);
        if (!valid)
            return false;
    }
    return true;
}

bool CmpDecompress(void* destination, uint32_t destinationSize, const void* source,
                   uint32_t sourceSize, const void* preset, uint32_t presetSize) {
    ASSERT(destination || !destinationSize);
    ASSERT(source || !sourceSize);
    ASSERT(preset || !presetSize);
    ASSERT(!CmpOverlaps(destination, destinationSize, source, sourceSize));
    ASSERT(!CmpOverlaps(destination, destinationSize, preset, presetSize));
    // The sizes come from archive and download records, not from our code.
    if (sourceSize > destinationSize) {
        LogPrintfA(2, "CmpDecompress(): source of %u bytes is larger than its destination of %u",
                   sourceSize, destinationSize);
        return false;
    }
    if (sourceSize == destinationSize) {
        if (sourceSize)
            memcpy(destination, source, sourceSize);
        return true;
    }
    CmpBitReader reader;
    CmpBitReaderInit(&reader, source, sourceSize);
    CBlockTables tables = {};
    bool decoded = CmpDecodeStream(static_cast<uint8_t*>(destination), destinationSize, &reader,
                                   static_cast<const uint8_t*>(preset), presetSize, &tables);
    CmpBlockTablesFree(&tables);
    if (!decoded) {
        LogPrintfA(2, "CmpDecompress(): corrupt data");
        return false;
    }
    return true;
}

void CmpCompress(void* destination, uint32_t* compressedSize, const void* source, uint32_t size,
                 const void* preset, uint32_t presetSize, uint32_t flags) {
    ASSERT(flags == 0);
    ASSERT(compressedSize);
    ASSERT(destination || !size);
    ASSERT(source || !size);
    ASSERT(preset || !presetSize);
    ASSERT(!CmpOverlaps(destination, size, source, size));
    ASSERT(!CmpOverlaps(destination, size, preset, presetSize));
    // Only output shorter than the source by a word is worth keeping, so the
    // coder gets no more room than the source's whole words.
    CmpBitWriter writer;
    CmpBitWriterInit(&writer, destination, size);
    if (size >= 8) {
        CmpDictCompress(&writer, static_cast<const uint8_t*>(source), size,
                        static_cast<const uint8_t*>(preset), presetSize);
        CmpBitWriterFlush(&writer);
    }
    uint64_t written = uint64_t(writer.words) * 4;
    if (size < 8 || written + 4 > size) {
        if (size)
            memcpy(destination, source, size);
        *compressedSize = size;
        return;
    }
    *compressedSize = uint32_t(written);
}
