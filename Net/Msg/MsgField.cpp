/*
 * Walks a message format once, checks each field code and sums the room each value takes in a
 * message record: 4 bytes for the id, fixed slots for fixed fields, and the declared maximum for
 * counted and string fields. A repeated group's slots are summed apart and multiplied at the end.
 * For {id, MsgFieldU32, MsgFieldWstr20} the result is 4 + 4 + 40 = 48.
 */
#include "MsgField.h"
#include "EdError.h"

uint32_t MsgFormatSize(const uint32_t* format, uint32_t wordCount, uint32_t limit) {
    ASSERT(format && wordCount);
    uint32_t size = 4;  // the id
    uint32_t pending = 0;  // room of the counted field that must come next
    bool counted = false;
    bool grouped = false;
    uint32_t groupRepeats = 0;
    uint32_t groupSize = 0;
    uint32_t groupFields = 0;
    for (uint32_t i = 1; i < wordCount; ++i) {
        uint32_t code = format[i];
        uint32_t kind = MsgFieldKindOf(code);
        uint32_t shift = MsgFieldShiftOf(code);
        uint32_t n = MsgFieldParamOf(code);
        ASSERT(kind < kMsgKindLimit);
        // A count belongs to the field right after it.
        ASSERT(!counted || kind == kMsgKindArray || kind == kMsgKindArray2);
        uint32_t slot = 0;
        switch (kind) {
        case kMsgKindU32:
        case kMsgKindWords1:
            slot = 4;
            break;
        case kMsgKindWords2:
            slot = 8;
            break;
        case kMsgKindWords3:
            slot = 12;
            break;
        case kMsgKindInt:
        case kMsgKindInt2:
            ASSERT(n >= 1 && n <= limit && n <= 4);
            slot = 4;
            break;
        case kMsgKindBytes:
        case kMsgKindBytes2:
            ASSERT(n >= 1 && n <= limit);
            slot = n;
            break;
        case kMsgKindCount:
            // The shift bound keeps n << shift inside 32 bits, and the limit check keeps it at
            // most limit. For example, shift 1 and n 10 reserve 20 bytes for the array that must
            // follow.
            ASSERT(shift < 24 && n && n <= (limit >> shift));
            pending = n << shift;
            counted = true;
            slot = 4;
            break;
        case kMsgKindArray:
        case kMsgKindArray2:
            ASSERT(counted && pending <= limit);
            slot = pending;
            counted = false;
            break;
        case kMsgKindWstr:
            ASSERT(shift == 1 && n >= 1 && n <= limit / 2 && !(n & 1));
            slot = 2 * n;
            break;
        // Only one group is allowed, and every later field belongs to it. Its count takes a 4-byte
        // slot ahead of the group, outside the multiplied sum.
        case kMsgKindRepeat:
            ASSERT(!grouped && n >= 1 && n <= 128);
            grouped = true;
            groupRepeats = n;
            size += 4;
            continue;
        }
        if (grouped) {
            groupSize += slot;
            ++groupFields;
        } else {
            size += slot;
        }
    }
    // A count as the last code would leave no array for it to size.
    ASSERT(!counted);
    if (grouped) {
        ASSERT(groupFields);
        size += groupSize * (groupRepeats + 1);
    }
    return size;
}
