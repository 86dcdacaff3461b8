/*
 * Decodes run-length glyph records nibble by nibble. FntRleOpen resets the reader and reads the
 * header and the first run. The pixel, run and skip calls then consume pixels and fetch the next
 * run only while pixels remain, so no nibble past the record is read. Every read checks the bound,
 * and any breach sets bad and zeroes the counters, so all later calls hand out nothing.
 */
#include "FntRle.h"
#include <algorithm>

const uint8_t FntRleGreyLevels[16] = {0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
                                      0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF};

namespace {

#include "FntRleBuiltin.inc"

void MakeBad(FntRle* r) {
    r->bad = 1;
    r->pixelsLeft = 0;
    r->runLeft = 0;
}

// A nibble past the bound makes the reader bad and reads as 0.
uint32_t ReadNibble(FntRle* r) {
    if (r->current >= r->limit) {
        MakeBad(r);
        return 0;
    }
    // Low nibble first; the byte advances only after its high nibble is read.
    if (!r->lowUsed) {
        r->lowUsed = 1;
        return *r->current & 0x0F;
    }
    const uint32_t high = *r->current >> 4;
    ++r->current;
    r->lowUsed = 0;
    return high;
}

uint32_t ReadSmall(FntRle* r) {
    const uint32_t n = ReadNibble(r);
    // Values 0 to 7 take one nibble and larger ones two, up to 7 + 8 * 15 = 127: nibbles 9 then 3
    // give 1 + 24 = 25.
    if (n < 8)
        return n;
    return (n & 7) + 8 * ReadNibble(r);
}

// A run that would reach past the last pixel is a broken record: stop
// adding as soon as it does, so no sum can wrap.
uint32_t ReadLength(FntRle* r) {
    uint32_t n = ReadNibble(r);
    // Each nibble of 15 adds another: nibbles 15, 15, 2 give 16 + 15 + 2 = 33.
    uint32_t length = n + 1;
    while (n == 15 && !r->bad && length <= r->pixelsLeft) {
        n = ReadNibble(r);
        length += n;
    }
    if (length > r->pixelsLeft)
        MakeBad(r);
    return length;
}

void ReadRun(FntRle* r) {
    uint32_t length;
    if (r->mode == 1) {
        const uint32_t level = ReadNibble(r);
        r->value = FntRleGreyLevels[level];
        // Grey levels other than 0 and 15 stand for a single pixel and have no length nibbles.
        length = (level == 0 || level == 15) ? ReadLength(r) : 1;
    } else {
        r->value ^= 0xFF;
        length = ReadLength(r);
    }
    r->runLeft = r->bad ? 0 : length;
}

}  // namespace

bool FntRleOpen(FntRle* r, const uint8_t* record, const uint8_t* limit) {
    *r = FntRle{};
    r->current = record;
    r->limit = limit;
    r->top = ReadSmall(r);
    r->width = ReadSmall(r) + 1;
    r->height = ReadSmall(r) + 1;
    r->mode = ReadNibble(r);
    if (r->bad)
        return false;
    if (r->mode != 0 && r->mode != 1 && r->mode != 15) {
        MakeBad(r);
        return false;
    }
    // Width and height are at most 128, so the product cannot overflow.
    r->pixelsLeft = r->width * r->height;
    r->value = r->mode == 0 ? 0xFF : 0x00;  // the first run inverts it
    ReadRun(r);
    return !r->bad;
}

uint32_t FntRleNextPixel(FntRle* r, uint8_t* coverage) {
    if (!r->pixelsLeft)
        return 0;
    *coverage = r->value;
    --r->runLeft;
    --r->pixelsLeft;
    // Reading on only while pixels remain leaves current at the record's end for FntRleEnd.
    if (!r->runLeft && r->pixelsLeft)
        ReadRun(r);
    return 1;
}

uint32_t FntRleNextRun(FntRle* r, uint8_t* coverage, uint32_t* length) {
    if (!r->pixelsLeft)
        return 0;
    *coverage = r->value;
    *length = r->runLeft;
    r->pixelsLeft -= r->runLeft;
    r->runLeft = 0;
    if (r->pixelsLeft)
        ReadRun(r);
    return 1;
}

void FntRleSkip(FntRle* r, uint32_t count) {
    while (count && r->pixelsLeft) {
        const uint32_t take = std::min(count, r->runLeft);
        r->runLeft -= take;
        r->pixelsLeft -= take;
        // 0xFFFFFFFF is never counted down, so the loop runs until the record ends.
        if (count != 0xFFFFFFFFu)
            count -= take;
        if (!r->runLeft && r->pixelsLeft)
            ReadRun(r);
    }
}

// A byte whose low nibble is used still belongs to the record.
const uint8_t* FntRleEnd(const FntRle* r) { return r->current + (r->lowUsed ? 1 : 0); }

uint32_t FntRleRecordLength(const uint8_t* record, const uint8_t* limit) {
    FntRle r;
    if (!FntRleOpen(&r, record, limit))
        return 0;
    FntRleSkip(&r, 0xFFFFFFFFu);
    if (r.bad)
        return 0;
    const uint8_t* end = FntRleEnd(&r);
    return end <= limit ? uint32_t(end - record) : 0;
}

const FntRleBuiltin& FntRleGetBuiltin() {
    static constexpr FntRleBuiltin kBuiltin = {kFntRleBuiltinBlock, sizeof kFntRleBuiltinBlock, 33, 18, 21};
    return kBuiltin;
}
