#pragma once
#include <cstdint>

// Streams are 32-bit little-endian words whose bits are taken from the most
// significant down. Bytes after the last whole word belong to no word.

static inline uint32_t CmpLoadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static inline void CmpStoreWord(uint8_t* p, uint32_t word) {
    p[0] = uint8_t(word);
    p[1] = uint8_t(word >> 8);
    p[2] = uint8_t(word >> 16);
    p[3] = uint8_t(word >> 24);
}

struct CmpBitReader {
    const uint8_t* next;  // next whole word not yet taken into bits
    const uint8_t* end;   // end of the whole words
    uint64_t bits;        // pending stream bits, the next one at bit 63, zeros below
    uint32_t count;       // how many of the pending bits came from the stream
    bool overrun;         // a field took bits past the last whole word
};

static inline void CmpBitReaderFill(CmpBitReader* r) {
    while (r->count <= 32 && r->next != r->end) {
        r->bits |= uint64_t(CmpLoadWord(r->next)) << (32 - r->count);
        r->count += 32;
        r->next += 4;
    }
}

static inline void CmpBitReaderInit(CmpBitReader* r, const void* data, uint32_t size) {
    r->next = static_cast<const uint8_t*>(data);
    r->end = r->next + (size & ~3u);
    r->bits = 0;
    r->count = 0;
    r->overrun = false;
    CmpBitReaderFill(r);
}

// The next 32 bits of the stream; zeros past its end.
static inline uint32_t CmpBitReaderWindow(const CmpBitReader* r) {
    return uint32_t(r->bits >> 32);
}

// Taking bits the stream does not have marks the reader: a truncated stream
// must not pass for one that ends in zero bits.
static inline void CmpBitReaderSkip(CmpBitReader* r, uint32_t n) {
    if (n > r->count) {
        r->overrun = true;
        r->count = 0;
    } else {
        r->count -= n;
    }
    r->bits <<= n;
    CmpBitReaderFill(r);
}

// n from 0 to 31; the first bit read is the most significant.
static inline uint32_t CmpBitReaderRead(CmpBitReader* r, uint32_t n) {
    uint32_t value = n ? CmpBitReaderWindow(r) >> (32 - n) : 0;
    CmpBitReaderSkip(r, n);
    return value;
}

struct CmpBitWriter {
    uint8_t* next;   // where the next full word goes
    uint8_t* end;    // end of the output area; words past it are counted, not stored
    uint32_t free;   // free bits in word, 32 when empty
    uint32_t word;   // bits written so far fill it from the top
    uint32_t words;  // full words produced, stored or not
};

static inline void CmpBitWriterInit(CmpBitWriter* w, void* area, uint32_t areaSize) {
    w->next = static_cast<uint8_t*>(area);
    w->end = w->next + (areaSize & ~3u);
    w->free = 32;
    w->word = 0;
    w->words = 0;
}

static inline void CmpBitWriterStore(CmpBitWriter* w) {
    if (w->next != w->end) {
        CmpStoreWord(w->next, w->word);
        w->next += 4;
    }
    ++w->words;
}

// n from 0 to 31; value holds no bits above the lowest n.
static inline void CmpBitWriterWrite(CmpBitWriter* w, uint32_t value, uint32_t n) {
    if (n < w->free) {
        w->free -= n;
        w->word |= value << w->free;
        return;
    }
    uint32_t rest = n - w->free;
    w->word |= value >> rest;
    CmpBitWriterStore(w);
    w->word = rest ? value << (32 - rest) : 0;
    w->free = 32 - rest;
}

// Stores the last partial word, its unused low bits zero.
static inline void CmpBitWriterFlush(CmpBitWriter* w) {
    if (w->free < 32) {
        CmpBitWriterStore(w);
        w->word = 0;
        w->free = 32;
    }
}
