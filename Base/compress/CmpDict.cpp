#include "CmpLocal.h"
#include "Hash.h"
#include "EdError.h"
#include "Mem.h"
#include <algorithm>
#include <array>
#include <cstring>

using namespace Cmp;

namespace {
constexpr uint32_t kWindow = 32768;        // farthest back-reference
constexpr uint32_t kMaxMatch = 258;        // longest back-reference
constexpr uint32_t kMaxCopy = 261;         // longest copy from the preset data
constexpr uint32_t kMinCopy = 6;
constexpr uint32_t kCopyNear = kMinCopy - 1 + 256;
constexpr uint32_t kPresetHashSize = 1u << 18;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kNoPosition = -int32_t(kWindow) - 2;  // farther back than any candidate

enum : uint8_t { kLiteral, kBackRef, kCopy };

struct CMatch {
    uint8_t kind;     // kLiteral: none
    uint32_t length;
    uint32_t where;   // back-reference: distance; copy: position in the preset data
};

// One block's symbols until it is written: 0-255 literals, 256 + (length - 3)
// back-references, 512 + (length - 6) preset copies, with their distances
// and deltas in their own lists.
struct CBlock {
    uint16_t* symbols;
    uint16_t* distances;
    uint32_t* deltas;
    uint32_t count, distanceCount, deltaCount;
    uint32_t countsA[kAlphabetA1], countsB[kCountsB], countsC[kAlphabetC];
    int32_t mark;  // references counted at the last split test
};

struct CDict {
    CmpBitWriter* writer;
    const uint8_t* data;
    uint32_t size;
    const uint8_t* preset;
    uint32_t presetSize;
    bool copies;  // coding against the preset data
    int32_t* head;
    int32_t* chain;
    uint32_t* presetHead;
    uint32_t* presetChain;
    uint32_t expected, previous;  // the decoder's view of the preset copies
    CBlock block;
    uint8_t lengthCode[256];      // by length - minimum length
};
}  // namespace

static inline uint32_t CmpHash3(const uint8_t* p) {
    // Sums of the byte hash's words key the match chains.
    return (kHashByteWords[p[0]] + kHashByteWords[p[1]] + kHashByteWords[p[2]]) & (kWindow - 1);
}

static inline uint32_t CmpHash6(const uint8_t* p) {
    uint32_t h = 0;
    for (int i = 0; i < 6; ++i)
        h += kHashByteWords[p[i]];
    return h & (kPresetHashSize - 1);
}

// The class whose base is the largest not above value, at most 61: a value
// whose highest bit is b (b >= 1) lies in class 2b, or 2b + 1 when the bit
// below b is set too.
static inline uint32_t CmpClassOf(uint32_t value) {
    if (value < 2)
        return value;
    uint32_t b = 31 - uint32_t(__builtin_clz(value));
    uint32_t k = 2 * b + ((value >> (b - 1)) & 1);
    return k < 61 ? k : 61;
}

static inline uint32_t CmpLoad32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// How many bytes from p and q agree, up to limit. Eight at a time: the
// lowest differing bit of the little-endian words marks the first
// differing byte.
static inline uint32_t CmpMatchLength(const uint8_t* p, const uint8_t* q, uint32_t length, uint32_t limit) {
    for (; length + 8 <= limit; length += 8) {
        uint64_t a, b;
        memcpy(&a, p + length, 8);
        memcpy(&b, q + length, 8);
        if (uint64_t x = a ^ b)
            return length + uint32_t(__builtin_ctzll(x)) / 8;
    }
    while (length < limit && p[length] == q[length])
        ++length;
    return length;
}

// Positions of the last three bytes start no three-byte hash.
static inline void CmpInsert(CDict* d, uint32_t i) {
    if (i + 2 >= d->size)
        return;
    uint32_t h = CmpHash3(d->data + i);
    d->chain[i & (kWindow - 1)] = d->head[h];
    d->head[h] = int32_t(i);
}

// Walks i's hash chain for the longest earlier match of 3 to 258 bytes.
static CMatch CmpFindBackRef(const CDict* d, uint32_t i) {
    CMatch best = {kLiteral, 0, 0};
    if (i + 2 >= d->size)
        return best;
    const uint8_t* q = d->data + i;
    uint32_t limit = std::min(kMaxMatch, d->size - i);
    // A candidate can only replace the best when it agrees with the first
    // three bytes and up to the byte at the best length: both are checked a
    // word at a time before any byte-wise work. (A candidate lies before i,
    // so four bytes from it are always in the data.)
    uint32_t first3 = uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16;
    int32_t c = d->head[CmpHash3(q)];
    for (uint32_t n = 1;; ++n) {
        if (int64_t(i) - c > kWindow || best.length >= limit)
            break;
        const uint8_t* p = d->data + c;
        if (p[best.length] == q[best.length] && (CmpLoad32(p) & 0xFFFFFF) == first3) {
            uint32_t length = CmpMatchLength(p, q, 3, limit);
            if (length > best.length)
                best = {kBackRef, length, i - uint32_t(c)};
        }
        if (n == 256 || (n % 64 == 0 && best.length > 9))
            break;
        c = d->chain[c & (kWindow - 1)];
    }
    return best;
}

// Walks the preset chain of i's six-byte hash for the longest copy.
static CMatch CmpFindCopy(const CDict* d, uint32_t i) {
    CMatch best = {kLiteral, 0, 0};
    if (!d->copies || d->size - i < kMinCopy)
        return best;
    const uint8_t* q = d->data + i;
    uint32_t limit = std::min(kMaxCopy, d->size - i);
    uint32_t c = d->presetHead[CmpHash6(q)];
    for (uint32_t n = 1; c != kNone && best.length < limit; ++n) {
        const uint8_t* p = d->preset + c;
        uint32_t room = std::min(limit, d->presetSize - c);
        if (best.length < room && p[best.length] == q[best.length] && memcmp(p, q, kMinCopy) == 0) {
            uint32_t length = CmpMatchLength(p, q, kMinCopy, room);
            if (length > best.length)
                best = {kCopy, length, c};
        }
        if (n == 256 || (n % 64 == 0 && best.length > 12))
            break;
        c = d->presetChain[c];
    }
    return best;
}

static void CmpBlockWrite(CDict* d) {
    CBlock* b = &d->block;
    CmpBitWriter* w = d->writer;
    uint32_t codesA[kAlphabetA1], codesB[kCountsB], codesC[kAlphabetC];
    uint8_t lengthsA[kAlphabetA1], lengthsB[kCountsB], lengthsC[kAlphabetC];
    CmpCodeTableWrite(w, b->countsA, d->copies ? kAlphabetA1 : kAlphabetA0, codesA, lengthsA);
    CmpCodeTableWrite(w, b->countsB, kCountsB, codesB, lengthsB);
    if (d->copies)
        CmpCodeTableWrite(w, b->countsC, kAlphabetC, codesC, lengthsC);
    CmpBitWriterWrite(w, (b->count + kBlockSymbols - 1) / kBlockSymbols - 1, 4);
    uint32_t nextDistance = 0, nextDelta = 0;
    for (uint32_t i = 0; i < b->count; ++i) {
        uint32_t s = b->symbols[i];
        if (s < 256) {
            CmpBitWriterWrite(w, codesA[s], lengthsA[s]);
        } else if (s < 512) {
            uint32_t value = s - 256;
            uint32_t k = d->lengthCode[value];
            CmpBitWriterWrite(w, codesA[kFirstLength + k], lengthsA[kFirstLength + k]);
            CmpBitWriterWrite(w, value - kLengthBase[k], kLengthExtra[k]);
            uint32_t distance = b->distances[nextDistance++];
            uint32_t cls = CmpClassOf(distance);
            CmpBitWriterWrite(w, codesB[cls], lengthsB[cls]);
            CmpBitWriterWrite(w, distance - ClassBase(cls), ClassExtra(cls));
        } else {
            uint32_t value = s - 512;
            uint32_t k = d->lengthCode[value];
            CmpBitWriterWrite(w, codesA[kFirstCopy + k], lengthsA[kFirstCopy + k]);
            CmpBitWriterWrite(w, value - kLengthBase[k], kLengthExtra[k]);
            uint32_t delta = b->deltas[nextDelta++];
            uint32_t sign = int32_t(delta) <= 0;
            uint32_t magnitude = sign ? 0u - delta : delta;
            uint32_t cls = CmpClassOf(magnitude);
            uint32_t v = cls * 2 + sign;
            CmpBitWriterWrite(w, codesC[v], lengthsC[v]);
            CmpBitWriterWrite(w, magnitude - ClassBase(cls), ClassExtra(cls));
        }
    }
    b->count = b->distanceCount = b->deltaCount = 0;
    memset(b->countsA, 0, sizeof(b->countsA));
    memset(b->countsB, 0, sizeof(b->countsB));
    memset(b->countsC, 0, sizeof(b->countsC));
    b->mark = 0;
}

// A block closes only on a whole number of 4096 symbols: at 65,536, or
// when references have grown clearly denser than at the last test.
static void CmpSymbolAdded(CDict* d) {
    CBlock* b = &d->block;
    if (b->count % kBlockSymbols)
        return;
    int32_t references = int32_t(b->distanceCount + b->deltaCount);
    if (b->count < kMaxBlockSymbols && references * 2 - b->mark < 5120) {
        b->mark = references;
        return;
    }
    CmpBlockWrite(d);
}

static void CmpEmitLiteral(CDict* d, uint8_t byte) {
    CBlock* b = &d->block;
    b->symbols[b->count++] = byte;
    ++b->countsA[byte];
    ++d->expected;
    CmpSymbolAdded(d);
}

static void CmpEmit(CDict* d, const CMatch& m) {
    CBlock* b = &d->block;
    uint32_t k = d->lengthCode[m.length - (m.kind == kCopy ? kMinCopy : 3)];
    if (m.kind == kBackRef) {
        b->symbols[b->count++] = uint16_t(256 + m.length - 3);
        ++b->countsA[kFirstLength + k];
        uint32_t distance = m.where - 1;
        b->distances[b->distanceCount++] = uint16_t(distance);
        ++b->countsB[CmpClassOf(distance)];
        d->expected += m.length;
    } else {
        b->symbols[b->count++] = uint16_t(512 + m.length - kMinCopy);
        ++b->countsA[kFirstCopy + k];
        uint32_t delta = m.where - d->expected;
        b->deltas[b->deltaCount++] = delta;
        uint32_t sign = int32_t(delta) <= 0;
        ++b->countsC[CmpClassOf(sign ? 0u - delta : delta) * 2 + sign];
        // Follow the decoder: a copy near the last one re-aligns the
        // expected position, a distant one leaves the old alignment.
        if (m.where - d->previous > kCopyNear && d->previous - m.where > kCopyNear)
            d->expected += m.length;
        else
            d->expected = m.where + m.length;
        d->previous = m.where;
    }
    CmpSymbolAdded(d);
}

// One-step lazy matching: a match found at i waits one position in case a
// longer one starts at i + 1.
static void CmpDictRun(CDict* d) {
    CMatch pending = {kLiteral, 0, 0};
    uint32_t i = 0;
    // Output past the area is dropped; once it is full the result is stored anyway.
    while (i < d->size && d->writer->next != d->writer->end) {
        CMatch ref = CmpFindBackRef(d, i);
        CMatch copy = CmpFindCopy(d, i);
        CMatch found = copy.length > ref.length ? copy : ref;
        if (pending.kind != kLiteral && pending.length >= found.length) {
            CmpEmit(d, pending);
            uint32_t end = i - 1 + pending.length;
            for (; i < end; ++i)
                CmpInsert(d, i);
            pending.kind = kLiteral;
            continue;
        }
        if (pending.kind != kLiteral)
            CmpEmitLiteral(d, d->data[i - 1]);
        else if (found.kind == kLiteral)
            CmpEmitLiteral(d, d->data[i]);
        CmpInsert(d, i);
        pending = found;
        ++i;
    }
    if (pending.kind != kLiteral)
        CmpEmit(d, pending);
    if (d->block.count)
        CmpBlockWrite(d);
}

void CmpDictCompress(CmpBitWriter* writer, const uint8_t* source, uint32_t size,
                     const uint8_t* preset, uint32_t presetSize) {
    CDict* d = static_cast<CDict*>(MEM_ALLOC(sizeof(CDict), kMemZero));
    d->writer = writer;
    d->data = source;
    d->size = size;
    // Coding against the preset data pays only when the two are of a similar
    // size. Beyond 2^31 bytes together a delta could not be coded, and the
    // preset chain (4 bytes a position) must stay an allocatable size.
    uint64_t s = size, p = presetSize;
    d->copies = preset && presetSize && p * 2 >= s && s * 2 >= p && s + p < 0x80000000u &&
                p < 0x10000000u;
    if (d->copies) {
        d->preset = preset;
        d->presetSize = presetSize;
    }
    CmpBitWriterWrite(writer, d->copies ? 1 : 0, 4);
    CmpBitWriterWrite(writer, 2, 4);  // back-references of 3 to 258 bytes
    if (d->copies)
        CmpBitWriterWrite(writer, kMinCopy - 1, 4);  // preset copies of 6 to 261 bytes

    for (uint32_t v = 0, k = 0; v < 256; ++v) {
        while (k + 1 < kLengthCodes && kLengthBase[k + 1] <= v)
            ++k;
        d->lengthCode[v] = uint8_t(k);
    }
    d->head = static_cast<int32_t*>(MEM_ALLOC(2 * kWindow * sizeof(int32_t), 0));
    d->chain = d->head + kWindow;
    std::fill(d->head, d->head + 2 * kWindow, kNoPosition);
    d->block.symbols = static_cast<uint16_t*>(MEM_ALLOC(kMaxBlockSymbols * 2, 0));
    d->block.distances = static_cast<uint16_t*>(MEM_ALLOC(kMaxBlockSymbols * 2, 0));
    if (d->copies) {
        d->block.deltas = static_cast<uint32_t*>(MEM_ALLOC(kMaxBlockSymbols * 4, 0));
        d->presetHead = static_cast<uint32_t*>(MEM_ALLOC(kPresetHashSize * 4, 0));
        d->presetChain = static_cast<uint32_t*>(MEM_ALLOC(presetSize * 4, 0));
        std::fill(d->presetHead, d->presetHead + kPresetHashSize, kNone);
        for (uint32_t i = 0; i + kMinCopy < presetSize; ++i) {
            uint32_t h = CmpHash6(preset + i);
            d->presetChain[i] = d->presetHead[h];
            d->presetHead[h] = i;
        }
    }
    CmpDictRun(d);
    MemFree(d->presetChain);
    MemFree(d->presetHead);
    MemFree(d->block.deltas);
    MemFree(d->block.distances);
    MemFree(d->block.symbols);
    MemFree(d->head);
    MemFree(d);
}
