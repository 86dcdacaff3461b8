#include "TokenTable.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"

void TokenTableBuild(TokenTable* table, uint32_t count, const TokenTablePair* pairs) {
    ASSERT(table && pairs);
    ASSERT(count >= 1 && count <= 0x10000000);
    uint32_t size = 1;
    while (size < 2 * count)
        size <<= 1;
    uint32_t prefix = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT(pairs[i].text);
        uint32_t length = StrLenW(pairs[i].text);
        if (length < prefix)
            prefix = length;
    }
    ASSERT(prefix);
    MemFree(table->rows);
    table->rows = static_cast<TokenTableRow*>(MEM_ALLOC(size * uint32_t(sizeof(TokenTableRow)), kMemZero));
    table->mask = size - 1;
    table->prefixLength = prefix;
    // Keywords with one prefix share a hash and so one probe path, in array
    // order: that is what makes the first listed keyword win.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t hash = StrHashNoCaseW(pairs[i].text, prefix);
        uint32_t slot = hash & table->mask;
        while (table->rows[slot].text)
            slot = (slot + 1) & table->mask;
        table->rows[slot] = {pairs[i].text, pairs[i].value, hash, StrLenW(pairs[i].text)};
    }
}

// A word shorter than the prefix length hashes what it has; its hash then
// cannot equal a keyword's unless the word is one, which the compare settles.
template <class MatchFn>
static const TokenTableRow* Probe(const TokenTable* table, const wchar_t* text, MatchFn match) {
    ASSERT(table && table->rows && text);
    uint32_t hash = StrHashNoCaseW(text, table->prefixLength);
    for (uint32_t slot = hash & table->mask; table->rows[slot].text; slot = (slot + 1) & table->mask) {
        const TokenTableRow& row = table->rows[slot];
        if (row.hash == hash && match(row))
            return &row;
    }
    return nullptr;
}

int32_t TokenTableLookup(const TokenTable* table, const wchar_t* word, int32_t* value) {
    ASSERT(value);
    const TokenTableRow* row =
        Probe(table, word, [word](const TokenTableRow& r) { return StrCompareNoCaseW(word, r.text) == 0; });
    *value = row ? row->value : -1;
    return row ? 1 : 0;
}

int32_t TokenTableMatch(const TokenTable* table, const wchar_t** cursor, int32_t* value) {
    ASSERT(cursor && value);
    const wchar_t* text = *cursor;
    const TokenTableRow* row = Probe(table, text, [text](const TokenTableRow& r) {
        return StrCompareNoCaseW(text, r.text, r.length) == 0;
    });
    if (!row) {
        *value = -1;
        return 0;
    }
    *value = row->value;
    *cursor = text + row->length;
    return 1;
}
