#include "ConstFilterChat.h"
#include "ConstFilterChatLocal.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"
#include <iterator>

// The word list is content of our own: MakeFilterChatTable.py writes the
// rows from ConstFilterChatWords.txt.
#include "ConstFilterChatTable.inc"

static_assert(std::size(kFilterChatRows) <= 0xFFFF, "child indexes are 16 bits");

// Halfwidth katakana U+FF66 to U+FF9F as hiragana, less U+3041. The long
// vowel mark and the sound marks have no hiragana of their own and take the
// nearest marks; U+FF82 takes the small tsu like U+FF6F.
static const uint8_t kHalfwidthKana[] = {
    0x51, 0x00, 0x02, 0x04, 0x06, 0x08, 0x42, 0x44, 0x46, 0x22, 0x5B, 0x01, 0x03, 0x05, 0x07,
    0x09, 0x0A, 0x0C, 0x0E, 0x10, 0x12, 0x14, 0x16, 0x18, 0x1A, 0x1C, 0x1E, 0x20, 0x22, 0x25,
    0x27, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x31, 0x34, 0x37, 0x3A, 0x3D, 0x3E, 0x3F, 0x40,
    0x41, 0x43, 0x45, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4E, 0x52, 0x5A, 0x5B,
};
static_assert(std::size(kHalfwidthKana) == 0xFF9F - 0xFF66 + 1);

static wchar_t NormalizeChar(uint32_t ch) {
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch -= 0xFEE0;
    if (ch >= 'A' && ch <= 'Z')
        ch += 0x20;
    if (ch < 0x100) {
        bool separator = (ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
                         (ch >= 0x7B && ch <= 0xBF);
        return separator ? L' ' : wchar_t(ch);
    }
    if ((ch >= 0x3000 && ch <= 0x301F) || (ch >= 0x2010 && ch <= 0x2670) || (ch >= 0xFF61 && ch <= 0xFF65))
        return L' ';
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return wchar_t(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return wchar_t(0x3041 + kHalfwidthKana[ch - 0xFF66]);
    return wchar_t(ch);
}

void ChatFilterNormalize(wchar_t* out, const wchar_t* text) {
    ASSERT(out && text);
    uint32_t i = 0;
    for (; text[i]; ++i)
        out[i] = NormalizeChar(text[i]);
    out[i] = 0;
}

namespace {

struct CCursor {
    uint32_t start;
    uint32_t maskEnd;  // 0: no mask pending
    uint32_t firstChild;
    uint32_t childCount;
    bool wordStart;
    bool acrossSpace;  // a space lies between start and the last matched character
    bool active;
};

}  // namespace

// A word matches by as many cursors as it has characters at most: a cursor
// starts on every character, and the seventeenth after it takes its slot.
constexpr uint32_t kCursorCount = 17;

// Lines that fit are normalised on the stack; a longer line is another
// player's text and gets a heap copy of its own length.
constexpr uint32_t kStackLine = 256;

static const ChatFilterRow* FindChild(const ChatFilterTrie& trie, const CCursor& cursor, wchar_t ch) {
    uint32_t low = cursor.firstChild, high = cursor.firstChild + cursor.childCount;
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (trie.rows[mid].character < ch)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < cursor.firstChild + cursor.childCount && trie.rows[low].character == ch)
        return &trie.rows[low];
    return nullptr;
}

void ChatFilterApplyTrie(const ChatFilterTrie& trie, wchar_t* text, int32_t level) {
    ASSERT(text && level >= 0);
    ASSERT(trie.rowCount <= 0xFFFF && trie.rootCount <= trie.rowCount);
    if (level == 0 || level >= 4)
        return;
    uint32_t length = StrLenW(text);
    wchar_t stackLine[kStackLine];
    wchar_t* normal = length < kStackLine ? stackLine : (wchar_t*)MEM_ALLOC((length + 1) * sizeof(wchar_t), 0);
    ChatFilterNormalize(normal, text);

    CCursor cursors[kCursorCount] = {};
    uint32_t slot = 0;
    bool wordStart = true;
    for (uint32_t p = 0;; ++p) {
        wchar_t ch = normal[p];
        if (ch == L' ') {
            wordStart = true;
            for (CCursor& cursor : cursors)
                cursor.acrossSpace = true;
            continue;
        }
        cursors[slot] = {p, 0, 0, trie.rootCount, wordStart, false, true};
        slot = (slot + 1) % kCursorCount;
        wordStart = false;
        for (CCursor& cursor : cursors) {
            if (!cursor.active)
                continue;
            const ChatFilterRow* row = FindChild(trie, cursor, ch);
            if (!row) {
                for (uint32_t k = cursor.start; k < cursor.maskEnd; ++k)
                    if (normal[k] != L' ')
                        text[k] = L'-';
                cursor.active = false;
                continue;
            }
            cursor.firstChild = row->firstChild;
            cursor.childCount = row->childCount;
            bool inWord = !cursor.acrossSpace;
            bool masks = false;
            switch (row->actions[level - 1]) {
            case kChatFilterInWord: masks = inWord; break;
            case kChatFilterAlways: masks = true; break;
            case kChatFilterWordStart: masks = inWord && cursor.wordStart; break;
            case kChatFilterWhole:
                masks = inWord && cursor.wordStart && (normal[p + 1] == L' ' || !normal[p + 1]);
                break;
            default: break;
            }
            if (masks)
                cursor.maskEnd = p + 1;
        }
        if (!ch)
            break;
    }
    if (normal != stackLine)
        MemFree(normal);
}

void ChatFilterApply(wchar_t* text, int32_t level) {
    ChatFilterApplyTrie({kFilterChatRows, uint32_t(std::size(kFilterChatRows)), kFilterChatRootCount}, text, level);
}
