#include "Cmp.h"
#include "CmpLocal.h"
#include "EdError.h"
#include "Log.h"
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

// Decodes every block of a compressed stream into out. Every length,
// distance and position comes from the stream, so each is checked against
// the buffers before a byte moves.
static bool CmpDecodeStream(uint8_t* out, uint32_t outSize, CmpBitReader* r, const uint8_t* preset,
                            uint32_t presetSize, CBlockTables* tables) {
    uint32_t coder = CmpBitReaderRead(r, 4);
    if (coder > 1)
        return false;
    uint32_t minLength = CmpBitReaderRead(r, 4) + 1;
    uint32_t minCopy = coder ? CmpBitReaderRead(r, 4) + 1 : 0;
    uint32_t near = minCopy - 1 + 256;  // copies closer than this to the last one set the alignment
    uint32_t alphabet = coder ? kAlphabetA1 : kAlphabetA0;
    uint32_t produced = 0;
    uint32_t expected = 0;  // where a copy from the preset data is expected to start
    uint32_t previous = 0;  // where the last one started

    while (produced < outSize) {
        if (!CmpCodeTableRead(r, &tables->a) || !CmpCodeTableRead(r, &tables->b))
            return false;
        if (coder && !CmpCodeTableRead(r, &tables->c))
            return false;
        uint32_t symbols = (CmpBitReaderRead(r, 4) + 1) * kBlockSymbols;
        if (r->overrun)
            return false;
        for (; symbols && produced < outSize; --symbols) {
            uint32_t symbol;
            if (!CmpSymbolDecode(r, &tables->a, &symbol) || symbol >= alphabet)
                return false;
            if (symbol < kFirstLength) {
                out[produced++] = uint8_t(symbol);
                ++expected;
            } else if (symbol < kFirstCopy) {
                uint32_t k = symbol - kFirstLength;
                uint32_t length = kLengthBase[k] + CmpBitReaderRead(r, kLengthExtra[k]) + minLength;
                uint32_t cls;
                if (!CmpSymbolDecode(r, &tables->b, &cls) || cls >= kAlphabetB)
                    return false;
                uint32_t distance = ClassBase(cls) + CmpBitReaderRead(r, ClassExtra(cls));
                if (distance >= produced || length > outSize - produced)
                    return false;
                // Byte by byte: a copy that overlaps its own output repeats bytes.
                const uint8_t* from = out + produced - distance - 1;
                uint8_t* to = out + produced;
                if (distance + 1 >= length)
                    memcpy(to, from, length);
                else
                    for (uint32_t i = 0; i < length; ++i)
                        to[i] = from[i];
                produced += length;
                expected += length;
            } else {
                uint32_t k = symbol - kFirstCopy;
                uint32_t length = kLengthBase[k] + CmpBitReaderRead(r, kLengthExtra[k]) + minCopy;
                uint32_t v;
                if (!CmpSymbolDecode(r, &tables->c, &v) || v >= kAlphabetC)
                    return false;
                uint32_t magnitude = ClassBase(v / 2) + CmpBitReaderRead(r, ClassExtra(v / 2));
                uint32_t position = expected + (v & 1 ? 0u - magnitude : magnitude);
                // Compared by subtraction: a position near 2^32 must not wrap
                // round into the preset data.
                if (length > outSize - produced || position > presetSize ||
                    length > presetSize - position)
                    return false;
                if (position - previous > near && previous - position > near)
                    expected += length;
                else
                    expected = position + length;
                previous = position;
                memcpy(out + produced, preset + position, length);
                produced += length;
            }
            if (r->overrun)
                return false;
        }
        CmpBlockTablesFree(tables);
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
