#include "MsnRule.h"
#include <iterator>

namespace MsnRule {

// A test passes when any input shares a bit with its mask.
struct CTest {
    uint32_t content;      // against content bits 0-31 & 0x70003F
    uint32_t contentHigh;  // against content bits 32-47 & 0x700
    uint32_t feature;      // against feature bits 0-31 & 0x60000
    uint32_t featureHigh;  // against feature bits 32-63 & 3
};

struct CKind {
    uint32_t value;
    uint32_t account;  // 1: a row for a first argument of 0
    uint32_t key;
};

}  // namespace MsnRule

// Rows are chapters 1-5, columns the four output masks.
static const MsnRule::CTest kChapterTests[5][4] = {
    {{0x1, 0, 0, 0}, {0x9, 0, 0, 0}, {0x100000, 0, 0, 0}, {0, 0x100, 0, 0}},
    {{0x2, 0, 0, 0}, {0x12, 0, 0, 0}, {0x200000, 0, 0, 0}, {0, 0x200, 0, 0}},
    {{0x4, 0, 0, 0}, {0x24, 0, 0, 0}, {0x400000, 0, 0, 0}, {0, 0x400, 0, 0}},
    {{0, 0, 0x20000, 0}, {0, 0, 0x20000, 0x1}, {0, 0, 0x40000, 0}, {0, 0, 0x40000, 0}},
    {{0, 0, 0, 0x2}, {0, 0, 0, 0x2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

// Searched in order, first match wins: the second row of key 13 among the
// account rows is never reached.
static const MsnRule::CKind kKinds[] = {
    {5, 1, 1},   {5, 1, 0},   {5, 1, 6},   {5, 1, 7},   {5, 1, 15}, {15, 1, 19}, {0, 1, 13}, {3, 1, 5},
    {3, 1, 8},   {3, 1, 9},   {3, 1, 10},  {3, 1, 11},  {3, 1, 13}, {2, 1, 4},   {7, 1, 12},
    {16, 0, 20}, {6, 0, 16},  {6, 0, 1},   {6, 0, 0},   {6, 0, 6},  {6, 0, 7},   {4, 0, 5},  {4, 0, 8},
    {4, 0, 9},   {4, 0, 11},  {1, 0, 2},   {1, 0, 14},  {1, 0, 18}, {10, 0, 3},  {8, 0, 12},
};
static_assert(std::size(kKinds) == 30);

void MsnChapterMasks(uint64_t contentBits, uint64_t featureBits, uint32_t masks[4]) {
    uint32_t f = uint32_t(contentBits) & 0x70003F;
    uint32_t d = uint32_t(contentBits >> 32) & 0x700;
    uint32_t a = uint32_t(featureBits) & 0x60000;
    uint32_t e = uint32_t(featureBits >> 32) & 3;
    for (uint32_t output = 0; output < 4; ++output) {
        uint32_t mask = 0;
        for (uint32_t chapter = 1; chapter <= 5; ++chapter) {
            const MsnRule::CTest& t = kChapterTests[chapter - 1][output];
            if ((f & t.content) | (d & t.contentHigh) | (a & t.feature) | (e & t.featureHigh))
                mask |= 1u << chapter;
        }
        masks[output] = mask ? mask | 1 : 0;
    }
}

uint32_t MsnKindLookup(uint32_t first, uint32_t key) {
    uint32_t account = first == 0 ? 1 : 0;
    for (const auto& row : kKinds) {
        if (row.account == account && row.key == key)
            return row.value;
    }
    return kMsnKindNone;
}

bool MsnKindTest(int32_t a, int32_t b, uint32_t kind, uint32_t flags) {
    return kind == 4 || a == -2 || (b == 1 && ((flags & 0x40000) || kind == 6));
}
