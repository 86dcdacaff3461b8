/*
 * Filters one chat line for a territory: it copies source into destination up to capacity
 * characters and classifies each character by its range number. Control characters, and any range
 * or ideograph group the territory's masks leave out, become '#'. Each replacement adds a flag, a
 * line without a terminator is cut, and any flag makes the result refused.
 */
#include "GmChatText.h"
#include "CharClass.h"
#include "EdError.h"
#include <iterator>

namespace {

// Mask A: the character ranges allowed, by range number; mask B: the
// ideograph groups allowed in range 11.
struct CTerritoryMasks {
    uint32_t ranges;
    uint32_t ideographs;
};

}  // namespace

static const CTerritoryMasks kTerritories[] = {
    {0x0001E, 0x00}, {0x17C76, 0x03}, {0x0001E, 0x00}, {0x16A76, 0x10},
    {0x1E9FE, 0x0C}, {0x16856, 0xC0}, {0x16856, 0xC0}, {0xFFFFFFFF, 0xFFFFFFFF},
};
static_assert(std::size(kTerritories) == 8);

constexpr int32_t kRangeControls = 0;
constexpr int32_t kRangeIdeographs = 11;

uint32_t GmChatTextFilter(wchar_t* destination, const wchar_t* source, uint32_t capacity, uint32_t territory,
                          bool unrestricted, uint32_t* flags) {
    ASSERT(destination && source && flags && capacity);
    *flags = 0;
    // Territories past the table's end fall back to row 0, not to the unrestricted last row.
    CTerritoryMasks masks = kTerritories[territory < std::size(kTerritories) ? territory : 0];
    if (unrestricted)
        masks = {0xFFFFFFFF, 0xFFFFFFFF};
    // A run of one character is classified once.
    uint32_t last = 0;
    int32_t lastRange = kRangeControls;
    uint32_t i = 0;
    for (; i < capacity; ++i) {
        wchar_t c = source[i];
        destination[i] = c;
        if (!c)
            break;
        // A repeated character reuses the previous range: "aaa" calls CharRangeFind once.
        if (c != last) {
            last = c;
            lastRange = CharRangeFind(c);
        }
        uint32_t flag = 0;
        // Range 0 and below are invalid even when unrestricted, since the masks are never
        // consulted for them.
        if (lastRange <= kRangeControls)
            flag = kGmChatInvalid;
        else if (lastRange == kRangeIdeographs)
            flag = CharCjkFlags(c) & masks.ideographs ? 0u : uint32_t(kGmChatNotAllowed);
        else
            flag = lastRange < 32 && (masks.ranges >> lastRange) & 1 ? 0u : uint32_t(kGmChatNotAllowed);
        if (flag) {
            destination[i] = L'#';
            *flags |= flag;
        }
    }
    // No terminator was met, so the last slot is overwritten: capacity 4 with "abcdef" gives
    // "abc".
    if (i == capacity) {
        destination[capacity - 1] = 0;
        *flags |= kGmChatCut;
    }
    return *flags ? uint32_t(kGmChatRefused) : 0u;
}
