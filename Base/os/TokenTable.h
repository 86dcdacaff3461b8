#pragma once
#include <cstdint>

// Keywords (wide text, A-Z compared without case) to token values. Built
// once by its owner from a static array of pairs and read-only after that;
// the table keeps pointers to the caller's keyword texts.
//
// When several keywords match at a cursor, the one listed first in the
// build array wins: owners list a longer keyword before its own prefixes
// ("<brx" before "<br" before "<b").
struct TokenTableRow {
    const wchar_t* text;  // null: empty row
    int32_t value;
    uint32_t hash;
    uint32_t length;  // characters
};

struct TokenTable {
    TokenTableRow* rows;
    uint32_t mask;          // table size - 1
    uint32_t prefixLength;  // every hash covers this many leading characters
};

struct TokenTablePair {
    const wchar_t* text;
    int32_t value;
};

// Refills the table (a zero-filled table or one built before). count at
// least 1; keywords non-empty.
void TokenTableBuild(TokenTable* table, uint32_t count, const TokenTablePair* pairs);
// Whole word: 1 and the value, or 0 and -1.
int32_t TokenTableLookup(const TokenTable* table, const wchar_t* word, int32_t* value);
// Keyword at the cursor: 1, the value and the cursor moved past the keyword;
// or 0, -1 and the cursor unchanged. Nothing checks what follows the keyword.
int32_t TokenTableMatch(const TokenTable* table, const wchar_t** cursor, int32_t* value);
