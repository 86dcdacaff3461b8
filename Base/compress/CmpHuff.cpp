#include "CmpLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <algorithm>
#include <cstring>
#include <iterator>

using namespace Cmp;

// Code lengths of the fixed token code that transmits code tables; every
// value not listed has 16 bits.
static const struct { uint8_t length; uint8_t tokens[16]; uint8_t count; } kTokenLengths[] = {
    {3, {8, 9, 10}, 3},
    {4, {0, 7, 11, 12}, 4},
    {5, {6, 41, 42, 224}, 4},
    {6, {4, 5, 32, 40, 43, 44, 64, 74}, 8},
    {7, {3, 13, 37, 38, 39, 72, 73}, 7},
    {8, {36, 71, 75, 76, 105, 106}, 6},
    {9, {35, 70, 96, 99, 103, 104, 136, 137, 160, 232}, 10},
    {10, {1, 2, 45, 67, 68, 69, 101, 102, 128, 135, 138, 168, 169, 192, 201, 233}, 16},
    {11, {14, 77, 100, 107, 108, 132, 133, 139, 164, 165, 170, 200, 229}, 13},
    {12, {131, 134, 166, 167, 199, 202, 231}, 7},
    {13, {34, 46, 140, 196, 228, 230}, 6},
    {14, {78, 109, 198, 236}, 4},
    {15, {15, 16, 17, 141, 171, 172, 204, 234}, 8},
};

static void CmpTokenLengths(uint8_t lengths[256]) {
    memset(lengths, 16, 256);
    uint32_t listed = 0;
    for (const auto& row : kTokenLengths) {
        for (uint32_t i = 0; i < row.count; ++i)
            lengths[row.tokens[i]] = row.length;
        listed += row.count;
    }
    ASSERT(listed == 96);
}

// Canonical codes with every bit inverted: by increasing length, and within
// one length by increasing symbol, each code one below the last; the next
// length starts at twice the counter plus one. Lengths 0 get no bits.
static void CmpCodesAssign(const uint8_t* lengths, uint32_t n, uint32_t* codes) {
    uint32_t perLength[kMaxCodeBits + 1] = {};
    for (uint32_t s = 0; s < n; ++s) {
        ASSERT(lengths[s] <= kMaxCodeBits);
        ++perLength[lengths[s]];
    }
    uint32_t next[kMaxCodeBits + 1] = {};
    uint64_t c = 0;
    for (uint32_t length = 1; length <= kMaxCodeBits; ++length) {
        c = 2 * c + 1;
        next[length] = uint32_t(c);
        ASSERT(c + 1 >= perLength[length]);  // our own lengths always form a prefix code
        c -= perLength[length];
    }
    for (uint32_t s = 0; s < n; ++s)
        codes[s] = lengths[s] ? next[lengths[s]]-- : 0;
}

// Builds a decoding table from lengths (kNoCode for symbols without a code).
// symbols has room for count entries. False when the lengths form no code.
static bool CmpDecodeTableBuild(const uint8_t* lengths, uint32_t count, uint16_t* symbols,
                                CDecodeTable* t) {
    uint32_t perLength[kMaxCodeBits + 1] = {};
    for (uint32_t s = 0; s < count; ++s) {
        if (lengths[s] != kNoCode) {
            ASSERT(lengths[s] <= kMaxCodeBits);
            ++perLength[lengths[s]];
        }
    }
    uint32_t offset[kMaxCodeBits + 1];
    for (uint32_t length = 0, sum = 0; length <= kMaxCodeBits; ++length) {
        offset[length] = sum;
        sum += perLength[length];
    }
    for (uint32_t s = 0; s < count; ++s)
        if (lengths[s] != kNoCode)
            symbols[offset[lengths[s]]++] = uint16_t(s);

    std::fill_n(t->direct, std::size(t->direct), CDirect{-1, 0});
    t->groupCount = 0;
    t->symbols = symbols;
    int64_t c = 0;
    uint32_t index = 0;
    for (uint32_t length = 0; length <= kMaxCodeBits; ++length) {
        if (length)
            c = 2 * c + 1;
        uint32_t n = perLength[length];
        if (!n)
            continue;
        int64_t first = c;
        int64_t last = c - int64_t(n) + 1;
        if (last < 0 || first >= (int64_t(1) << length))
            return false;
        if (length <= kDirectBits) {
            uint32_t span = 1u << (kDirectBits - length);
            for (uint32_t j = 0; j < n; ++j) {
                uint32_t code = uint32_t(first) - j;
                CDirect entry = {int8_t(length), symbols[index + j]};
                std::fill_n(t->direct + code * span, span, entry);
            }
        } else {
            t->groups[t->groupCount++] = {uint32_t(last) << (32 - length), uint32_t(first), index, length};
        }
        index += n;
        c = last - 1;
    }
    return true;
}

bool CmpSymbolDecodeLong(CmpBitReader* r, const CDecodeTable* t, uint32_t window, uint32_t* symbol) {
    // Groups lie below each other in code order, the unassigned codes of an
    // incomplete table below them all.
    for (uint32_t i = 0; i < t->groupCount; ++i) {
        const CLongGroup& g = t->groups[i];
        if (window >= g.low) {
            *symbol = t->symbols[g.start + (g.first - (window >> (32 - g.length)))];
            CmpBitReaderSkip(r, g.length);
            return true;
        }
    }
    return false;
}

// Built on first use; the table points into itself, so it lives in place.
static const CDecodeTable& CmpTokenTable() {
    static CDecodeTable table;
    static const bool built = [] {
        uint8_t lengths[256];
        CmpTokenLengths(lengths);
        table.block = nullptr;
        return CmpDecodeTableBuild(lengths, 256, table.inlineSymbols, &table);
    }();
    ASSERT(built);
    return table;
}

struct CTokenCodes {
    uint32_t codes[256];
    uint8_t lengths[256];
};

static const CTokenCodes& CmpTokenCodes() {
    static const CTokenCodes table = [] {
        CTokenCodes t;
        CmpTokenLengths(t.lengths);
        CmpCodesAssign(t.lengths, 256, t.codes);
        return t;
    }();
    return table;
}

bool CmpCodeTableRead(CmpBitReader* r, CDecodeTable* t) {
    t->block = nullptr;
    uint32_t count = CmpBitReaderRead(r, 16);
    if (!count) {
        std::fill_n(t->direct, std::size(t->direct), CDirect{-1, 0});
        t->groupCount = 0;
        t->symbols = nullptr;
        return !r->overrun;
    }
    // Our own alphabets fit the table; a larger count from a stream gets one
    // heap block: count symbols, then count lengths.
    uint8_t inlineLengths[kInlineSymbols];
    uint8_t* block = nullptr;
    uint16_t* symbols = t->inlineSymbols;
    uint8_t* lengths = inlineLengths;
    if (count > kInlineSymbols) {
        block = static_cast<uint8_t*>(MEM_ALLOC(count * 3, 0));
        symbols = reinterpret_cast<uint16_t*>(block);
        lengths = block + count * 2;
    }
    const CDecodeTable& tokens = CmpTokenTable();
    bool coded = false;
    // Tokens describe the symbols from the last down to 0.
    for (uint32_t left = count; left;) {
        uint32_t token;
        if (!CmpSymbolDecode(r, &tokens, &token) || r->overrun)
            goto invalid;
        uint32_t run = token / 32 + 1;
        uint32_t length = token % 32;
        if (run > left)
            goto invalid;
        // Below two symbols a length of 0 is a code of no bits.
        uint8_t value = length ? uint8_t(length) : count < 2 ? 0 : uint8_t(kNoCode);
        coded |= value != kNoCode;
        for (; run; --run)
            lengths[--left] = value;
    }
    if (!coded)
        lengths[count - 1] = 0;
    if (!CmpDecodeTableBuild(lengths, count, symbols, t))
        goto invalid;
    t->block = block;
    return true;
invalid:
    MemFree(block);
    return false;
}

void CmpCodeTableFree(CDecodeTable* table) {
    MemFree(table->block);
    table->block = nullptr;
    table->symbols = nullptr;
}

void CmpCodeLengths(const uint32_t* counts, uint32_t n, uint8_t* lengths) {
    memset(lengths, 0, n);
    uint32_t* order = static_cast<uint32_t*>(MEM_ALLOC(n * 2 * sizeof(uint32_t) + 4, 0));
    uint32_t* weights = order + n;
    uint32_t used = 0;
    uint64_t total = 0;
    for (uint32_t s = 0; s < n; ++s) {
        if (counts[s]) {
            order[used++] = s;
            total += counts[s];
        }
    }
    ASSERT(total <= 0xFFFFFFFFu);  // the sums below are 32-bit
    if (used < 2) {
        MemFree(order);
        return;
    }
    // Rarest first; among equal counts the higher symbol gets the longer code.
    std::sort(order, order + used, [&](uint32_t a, uint32_t b) {
        return counts[a] != counts[b] ? counts[a] < counts[b] : a > b;
    });
    for (uint32_t i = 0; i < used; ++i)
        weights[i] = counts[order[i]];

    // Minimum-redundancy lengths computed in place over the sorted weights
    // (Moffat and Katajainen): pairing, internal depths, then leaf depths.
    uint32_t* a = weights;
    uint32_t root = 0, leaf = 2;
    a[0] += a[1];
    for (uint32_t next = 1; next < used - 1; ++next) {
        if (leaf >= used || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = next;
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= used || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = next;
        } else {
            a[next] += a[leaf++];
        }
    }
    a[used - 2] = 0;
    for (int64_t next = int64_t(used) - 3; next >= 0; --next)
        a[next] = a[a[next]] + 1;
    int64_t avail = 1, usedNodes = 0, depth = 0, node = int64_t(used) - 2, next = int64_t(used) - 1;
    while (avail > 0) {
        while (node >= 0 && a[node] == depth) {
            ++usedNodes;
            --node;
        }
        while (avail > usedNodes) {
            a[next--] = uint32_t(depth);
            --avail;
        }
        avail = 2 * usedNodes;
        ++depth;
        usedNodes = 0;
    }

    // A 32-bit total weight keeps the depth below 48.
    uint32_t perLength[64] = {};
    uint32_t longest = 0;
    for (uint32_t i = 0; i < used; ++i) {
        ASSERT(a[i] < 64);
        ++perLength[a[i]];
        longest = std::max(longest, a[i]);
    }
    // Bring the longest codes within 31 bits: two codes of the longest length
    // n become one of n - 1, and one shorter code of length j < n - 1 splits
    // into two of j + 1. The code stays complete.
    while (longest > kMaxCodeBits) {
        ASSERT(perLength[longest] >= 2);
        perLength[longest] -= 2;
        ++perLength[longest - 1];
        uint32_t j = longest - 2;
        while (!perLength[j])
            --j;
        ASSERT(j >= 1);
        --perLength[j];
        perLength[j + 1] += 2;
        while (!perLength[longest])
            --longest;
    }
    // The most frequent symbols take the shortest lengths.
    uint32_t i = used;
    for (uint32_t length = 1; length <= longest; ++length)
        for (uint32_t k = 0; k < perLength[length]; ++k)
            lengths[order[--i]] = uint8_t(length);
    ASSERT(i == 0);
    MemFree(order);
}

void CmpCodeTableWrite(CmpBitWriter* w, const uint32_t* counts, uint32_t n, uint32_t* codes,
                       uint8_t* lengths) {
    // Trailing unused symbols are not transmitted.
    uint32_t size = n;
    while (size && !counts[size - 1])
        --size;
    memset(lengths, 0, n);
    memset(codes, 0, n * sizeof(uint32_t));
    CmpCodeLengths(counts, size, lengths);
    CmpCodesAssign(lengths, size, codes);

    const CTokenCodes& tokens = CmpTokenCodes();
    CmpBitWriterWrite(w, size, 16);
    // From the last symbol down, runs of up to 8 equal lengths; a sole used
    // symbol has length 0 like the unused ones, and the reader gives the
    // last symbol of such a table its code of no bits.
    for (uint32_t s = size; s;) {
        uint8_t length = lengths[s - 1];
        uint32_t run = 1;
        while (run < 8 && run < s && lengths[s - 1 - run] == length)
            ++run;
        uint32_t token = length + 32 * (run - 1);
        CmpBitWriterWrite(w, tokens.codes[token], tokens.lengths[token]);
        s -= run;
    }
}
