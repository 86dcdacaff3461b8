#pragma once
#include <cstdint>

// A row of the word trie. A row's children are consecutive rows sorted by
// character; the root's children are the first rows of the table. A row
// whose action is not 0 ends a listed word.
struct ChatFilterRow {
    uint16_t character;  // normalised form, never 0 or a space
    uint16_t firstChild;
    uint16_t childCount;
    uint8_t actions[3];  // by filter level 1-3
};

// Actions of a row at a level.
enum : uint8_t {
    kChatFilterNone = 0,
    kChatFilterInWord = 1,     // when the match lies inside one word
    kChatFilterAlways = 2,     // also across spaces
    kChatFilterWordStart = 3,  // inside one word, starting at its start
    kChatFilterWhole = 4,      // when the match is a whole word
};

struct ChatFilterTrie {
    const ChatFilterRow* rows;
    uint32_t rowCount;
    uint16_t rootCount;
};

// ChatFilterApply over a trie of the caller's.
void ChatFilterApplyTrie(const ChatFilterTrie& trie, wchar_t* text, int32_t level);
