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
// bytes behind. Short copies stay inline: a library call costs more than
// the few words of a typical reference.
static inline void CmpCopyBack(uint8_t* to, uint32_t offset, uint32_t length) {
    const uint8_t* from = to - offset;
    if (offset >= 8) {
        if (offset >= length && length > 64) {
            memcpy(to, from, length);
            return;
        }
        if (length >= 8) {
            uint32_t i = 0;
            for (; i + 8 <= length; i += 8)
                memcpy(to + i, from + i, 8);
            // The last eight bytes again: their source is final by now, and
            // bytes already written get the same values.
            if (i < length)
                memcpy(to + length - 8, from + length - 8, 8);
        } else if (length >= 4) {
            uint32_t head, tail;  // both read before either is written
            memcpy(&head, from, 4);
            memcpy(&tail, from + length - 4, 4);
            memcpy(to, &head, 4);
            memcpy(to + length - 4, &tail, 4);
        } else {
            for (uint32_t i = 0; i < length; ++i)
                to[i] = from[i];
        }
    } else if (offset == 1) {
        memset(to, *from, length);
    } else if (offset >= length) {
        for (uint32_t i = 0; i < length; ++i)
            to[i] = from[i];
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

namespace {
// What decoding carries from symbol to symbol.
struct CStream {
    uint8_t* out;
    uint32_t outSize;
    const uint8_t* preset;
    uint32_t presetSize;
    uint32_t minLength, minCopy;
    uint32_t near;      // copies closer than this to the last one set the alignment
    uint32_t alphabet;  // of table A
    uint32_t produced;
    uint32_t expected;  // where a copy from the preset data is expected to start
    uint32_t previous;  // where the last one started
};
}  // namespace

// The fast form of the reader runs while at least kFastBytes of whole words
// remain: enough for the four fields of any symbol, so that no field can
// take bits past the end and the end need not be watched. Before each
// field it tops the pending bits up to more than 32, which covers any field
// of up to 31 bits. The slow form is the reader of CmpIo.
constexpr uint32_t kFastBytes = 16;

template <bool kFast>
static inline __attribute__((always_inline)) void CmpTopUp(CmpBitReader* r) {
    if (kFast && r->count <= 32) {
        r->bits |= uint64_t(CmpLoadWord(r->next)) << (32 - r->count);
        r->count += 32;
        r->next += 4;
    }
}

template <bool kFast>
static inline __attribute__((always_inline)) uint32_t CmpField(CmpBitReader* r, uint32_t n) {
    if (!kFast)
        return CmpBitReaderRead(r, n);
    CmpTopUp<true>(r);
    uint32_t value = uint32_t((r->bits >> 1) >> (63 - n));  // 0 for n = 0
    r->bits <<= n;
    r->count -= n;
    return value;
}

template <bool kFast>
static inline __attribute__((always_inline)) bool CmpSymbol(CmpBitReader* r, const CDecodeTable* t,
                                                            uint32_t* symbol) {
    if (!kFast)
        return CmpSymbolDecode(r, t, symbol);
    CmpTopUp<true>(r);
    uint32_t window = CmpBitReaderWindow(r);
    const CDirect& d = t->direct[window >> (32 - kDirectBits)];
    if (d.length >= 0) {
        *symbol = d.symbol;
        r->bits <<= d.length;
        r->count -= uint32_t(d.length);
        return true;
    }
    return CmpSymbolDecodeLong(r, t, window, symbol);
}

// Decodes one symbol of table A with what follows it. Every length,
// distance and position comes from the stream, so each is checked against
// the buffers before a byte moves.
template <bool kFast>
static inline __attribute__((always_inline)) bool CmpDecodeOne(CStream* s, CmpBitReader* r,
                                                               const CBlockTables* tables) {
    uint32_t symbol;
    if (!CmpSymbol<kFast>(r, &tables->a, &symbol) || symbol >= s->alphabet)
        return false;
    if (symbol < kFirstLength) {
        s->out[s->produced++] = uint8_t(symbol);
        ++s->expected;
    } else if (symbol < kFirstCopy) {
        uint32_t k = symbol - kFirstLength;
        uint32_t length = kLengthBase[k] + CmpField<kFast>(r, kLengthExtra[k]) + s->minLength;
        uint32_t cls;
        if (!CmpSymbol<kFast>(r, &tables->b, &cls) || cls >= kAlphabetB)
            return false;
        uint32_t distance = ClassBase(cls) + CmpField<kFast>(r, ClassExtra(cls));
        if (distance >= s->produced || length > s->outSize - s->produced)
            return false;
        CmpCopyBack(s->out + s->produced, distance + 1, length);
        s->produced += length;
        s->expected += length;
    } else {
        uint32_t k = symbol - kFirstCopy;
        uint32_t length = kLengthBase[k] + CmpField<kFast>(r, kLengthExtra[k]) + s->minCopy;
        uint32_t v;
        if (!CmpSymbol<kFast>(r, &tables->c, &v) || v >= kAlphabetC)
            return false;
        uint32_t magnitude = ClassBase(v / 2) + CmpField<kFast>(r, ClassExtra(v / 2));
        uint32_t position = s->expected + (v & 1 ? 0u - magnitude : magnitude);
        // Compared by subtraction: a position near 2^32 must not wrap
        // round into the preset data.
        if (length > s->outSize - s->produced || position > s->presetSize ||
            length > s->presetSize - position)
            return false;
        if (position - s->previous > s->near && s->previous - position > s->near)
            s->expected += length;
        else
            s->expected = position + length;
        s->previous = position;
        memcpy(s->out + s->produced, s->preset + position, length);
        s->produced += length;
    }
    return kFast || !r->overrun;
}

// Decodes every block of a compressed stream into out.
static bool CmpDecodeStream(uint8_t* out, uint32_t outSize, CmpBitReader* reader, const uint8_t* preset,
                            uint32_t presetSize, CBlockTables* tables) {
    uint32_t coder = CmpBitReaderRead(reader, 4);
    if (coder > 1)
        return false;
    CStream s = {};
    s.out = out;
    s.outSize = outSize;
    s.preset = preset;
    s.presetSize = presetSize;
    s.minLength = CmpBitReaderRead(reader, 4) + 1;
    s.minCopy = coder ? CmpBitReaderRead(reader, 4) + 1 : 0;
    s.near = s.minCopy - 1 + 256;
    s.alphabet = coder ? kAlphabetA1 : kAlphabetA0;

    while (s.produced < outSize) {
        if (!CmpCodeTableRead(reader, &tables->a) || !CmpCodeTableRead(reader, &tables->b))
            return false;
        if (coder && !CmpCodeTableRead(reader, &tables->c))
            return false;
        uint32_t symbols = (CmpBitReaderRead(reader, 4) + 1) * kBlockSymbols;
        if (reader->overrun)
            return false;
        // The block's symbols run on copies of the reader and the state that
        // nothing else can reach, so that the compiler keeps them in
        // registers while the output bytes are stored.
        CmpBitReader local = *reader;
        CStream state = s;
        bool valid = true;
        for (; symbols && state.produced < outSize; --symbols) {
            if (uint32_t(local.end - local.next) >= kFastBytes) {
                valid = CmpDecodeOne<true>(&state, &local, tables);
            } else {
                CmpBitReaderFill(&local);
                valid = CmpDecodeOne<false>(&state, &local, tables);
            }
            if (!valid)
                break;
        }
        CmpBitReaderFill(&local);
        *reader = local;
        s = state;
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
