#include "ImgFmt.h"
#include "EdError.h"

const ImgPrecTables ImgPrecTable = {
#include "ImgPrecTable.inc"
};

const uint8_t* ImgPrecRow(uint32_t fromBits, uint32_t toBits) {
    const ImgPrecTables& p = ImgPrecTable;
    const uint8_t* const rows[4][4] = {
        {nullptr, p.from4to5, p.from4to6, p.from4to8},
        {p.from5to4, nullptr, p.from5to6, p.from5to8},
        {p.from6to4, p.from6to5, nullptr, p.from6to8},
        {p.from8to4, p.from8to5, p.from8to6, nullptr},
    };
    auto index = [](uint32_t bits) { return bits == 8 ? 3u : bits - 4; };
    ASSERT((fromBits >= 4 && fromBits <= 6) || fromBits == 8);
    ASSERT((toBits >= 4 && toBits <= 6) || toBits == 8);
    ASSERT(fromBits != toBits);
    return rows[index(fromBits)][index(toBits)];
}

// The tables are data typed in from a generator: a slip in one entry would
// skew every converter that reads it, so each entry is held against the rule
// before anything runs.
void ImgPrecCheck() {
    static const uint32_t kDepths[] = {4, 5, 6, 8};
    for (uint32_t s : kDepths) {
        for (uint32_t t : kDepths) {
            if (s == t)
                continue;
            const uint8_t* row = ImgPrecRow(s, t);
            for (uint32_t v = 0; v < (1u << s); ++v) {
                uint32_t want = t > s ? (v << (t - s)) | (v >> (2 * s - t))
                                      : (v - (v >> t) + (1u << (s - t - 1))) >> (s - t);
                ASSERT(row[v] == want);
            }
        }
    }
}

static const bool s_precChecked = (ImgPrecCheck(), true);
