#pragma once
#include "TextApi.h"
#include "Array.h"
#include "File.h"
#include "Hash.h"
#include "List.h"
#include <cstdarg>
#include <cstdint>

// Word classes of encoded strings.
enum : uint16_t {
    TERM_INTERMEDIATE = 0x0001,  // ends a nested string, a literal segment or a literal argument
    TEXT_SEPARATOR = 0x0002,     // a further string reference follows
    CONCAT_LITERAL = 0x0003,     // literal characters up to the next TERM_INTERMEDIATE follow
    STRING_CHAR_FIRST = 10,      // the lowest literal character
    WORD_VALUE_BASE = 0x0100,    // digit 0 of a number
    WORD_BIT_MORE = 0x8000,      // a digit that is not its number's last
};
constexpr uint32_t WORD_VALUE_RANGE = 0x7F00;  // the base of numbers

inline bool IsParam(uint16_t w) { return w > 0x100 && w < 0x110; }
inline bool IsParamSegment(uint16_t w) { return w >= 0x10A && w <= 0x10C; }
inline bool IsParamLiteral(uint16_t w) { return w >= 0x107 && w <= 0x109; }
inline bool IsParamNumeric(uint16_t w) { return (w >= 0x101 && w <= 0x106) || (w >= 0x10D && w <= 0x10F); }

namespace Text {

// A fix-up tag of the compiled-in table.
struct CTag {
    uint8_t language;  // 0-17, or 18 for any
    uint8_t kind;      // 0 boundary, 1 symbol, 2 feminine, 3 suffix, 4 marker, 5 article, 6 particle
    uint8_t position;  // 0 after a word, 1 after anything else, 2 either
    uint8_t action;
    const wchar_t* name;     // null for the two form markers, known by hash alone
    uint32_t hash;           // StrHashNoCaseW of the name
    const wchar_t* text[3];  // suffix; Korean consonant, vowel and combined forms
};

}  // namespace Text

// A decode request: recycled, never freed before its text context.
struct TextDecodeRequest {
    TextDecodeProc callback;  // null once cancelled
    void* userData;
    // The current state of the string is words[current]; each pass writes
    // the other array and swaps.
    Array<uint16_t> words[2];
    uint32_t current;
    uint32_t language;
    uint32_t feminine;
    uint32_t pending;  // 1 for the request itself, 1 per string not yet delivered
    uint32_t hashed;   // in the hash of active requests
    ListLink link;     // the active list or the free list
    HashLink hashLink; // key: callback XOR user data
};

namespace Text {

// A pooled result array; on the handed-out list or the free list.
struct CBuffer {
    ListLink link;
    Array<uint16_t> words{128};
};

// One string file of a language row. The row's array is sized once, so the
// load-list link never moves.
struct CStringFile {
    uint32_t requested;  // the download request was made
    uint32_t elapsed;    // ms since queued or last read: the poll throttle
    wchar_t* name;       // heap copy
    HFile file;          // while being read
    uint32_t row;
    uint32_t firstId;
    uint32_t endId;  // exclusive
    ListLink loadLink;
};

// One (string id, language) that was requested or loaded.
struct CEntry {
    HashLink hashLink;  // key: the string id; the table's list is the LRU order
    uint32_t stringId;
    uint32_t language;
    Array<TextDecodeRequest*> waiters{64};
    uint8_t* record;     // heap copy of the stored record, or null until loaded
    uint32_t lastUse;    // cache clock
    uint32_t delivering; // nested deliveries in progress: not evictable
    ListLink readyLink;
};

struct CCache {
    TextDownloadProc download = nullptr;
    List ready{LIST_OFFSET(CEntry, readyLink)};
    Hash<CEntry> entries;
    Array<CStringFile> rows[kTextLanguageRows];
    List loading{LIST_OFFSET(CStringFile, loadLink)};
    uint32_t stringsPerFile = 0;
    uint32_t clock = 0;  // the sum of the ticks' elapsed ms
    Array<uint8_t> rawText{256};
    Array<uint32_t> collectedIds{64};
    Array<uint16_t> unpacked{128};
};

// A reference being walked: its id and what its segment arguments hold.
struct CFrame {
    uint32_t id;
    uint8_t refsInside;
    uint8_t replaced;  // a reference inside was filled in this pass
};

struct CDecoder {
    List freeRequests{LIST_OFFSET(TextDecodeRequest, link)};
    List active{LIST_OFFSET(TextDecodeRequest, link)};
    Hash<TextDecodeRequest> requests;
    bool ready = false;
    Array<CFrame> frames{32};
    Array<uint8_t> key{32};
};

// A run of the resolved text being fixed up: [first, end) of one kind.
struct CFixupItem {
    uint32_t first;
    uint32_t end;
    uint8_t kind;       // 0 tag, 1 markup, 2 word, 3 separator
    uint8_t skipFirst;  // a space dropped after an article
    const CTag* tag;    // tags found in the table
};

}  // namespace Text

// One per event context, in property slot 6.
struct TextContext {
    // Buffer pool.
    List handedOut{LIST_OFFSET(Text::CBuffer, link)};
    uint32_t handedOutCount = 0;
    uint32_t freeCount = 0;
    List freeBuffers{LIST_OFFSET(Text::CBuffer, link)};
    // The parse in progress and the template being filled, for the dump.
    const uint16_t* parseStart = nullptr;
    const uint16_t* parseEnd = nullptr;
    uint32_t substituteId = 0;
    const wchar_t* substituteText = nullptr;
    Text::CCache cache;
    Text::CDecoder decoder;
    Array<Text::CFixupItem> fixupItems{64};
    uint32_t feminine = 0;
    uint32_t language = 0;
    uint32_t encryptedBits = 0;
    const uint32_t* encryptedTable = nullptr;
};

// The calling thread's context (asserted).
TextContext* TextContextGet();

// Buffers.
Array<uint16_t>* TextBufferTake(TextContext* context);
void TextBuffersFree(TextContext* context);

// Parsing. Returns one past the terminator when [first, end) is one valid
// encoded string ending exactly at end; lenient mode returns null on the
// first violation, strict mode asserts after the dump. String ids of at
// least idLimit are violations too.
constexpr uint64_t kTextNoIdLimit = ~0ull;
const uint16_t* TextValidate(const uint16_t* first, const uint16_t* end, bool strict);
const uint16_t* TextValidateLimit(const uint16_t* first, const uint16_t* end, bool strict, uint64_t idLimit);
// Strict check of a whole zero-terminated string; returns its length in
// words with the terminator.
uint32_t TextValidateStrict(const uint16_t* string);
uint32_t TextLength(const uint16_t* string);  // words before the terminator
// Numbers: p must hold one (asserted); returns the word after its last.
const uint16_t* TextReadNumber(const uint16_t* p, const uint16_t* end, uint32_t* value);
const uint16_t* TextReadNumber64(const uint16_t* p, const uint16_t* end, uint64_t* value);
void TextWriteNumber(Array<uint16_t>* words, uint32_t value);
// The template being filled, shown by the dump; null text clears it.
void TextParserSetSubstitute(TextContext* context, uint32_t stringId, const wchar_t* text);
// The dump logged before a strict failure.
void TextParserDump(const TextContext* context);

// Encoding into an array that is empty or holds one finished string.
void TextEncodeRef(TextContext* context, Array<uint16_t>* words, uint32_t stringId, uint32_t code, va_list args);
void TextEncodeIdWords(Array<uint16_t>* words, const uint16_t* idWords, uint32_t code, va_list args);
// string must be valid and not empty.
void TextEncodeJoin(Array<uint16_t>* words, const uint16_t* string);
void TextResolveInto(TextContext* context, Array<uint16_t>* words, const uint16_t* string, uint32_t lowest,
                     uint32_t highest, TextResolveProc resolver);

// The cache's side of decoding. The resume hook receives each delivered
// string with its stored record (a heap copy kept by the cache; valid
// during the call). It may request strings and tick again.
using TextResumeProc = void (*)(TextDecodeRequest* request, uint32_t stringId, const uint8_t* record);
// Null restores the decoder's own.
void TextCacheSetResume(TextResumeProc resume);
void TextCacheRequest(uint32_t row, uint32_t stringId, TextDecodeRequest* request);
void TextCacheFree(TextContext* context);
// Ids at or above this are beyond the current language's string files;
// kTextNoIdLimit before the cache is configured.
uint64_t TextCacheIdLimit(const TextContext* context);

// The file interface the cache reads through; tests install a double.
struct TextFileOps {
    HFile (*open)(const wchar_t* name, uint32_t flags, uint32_t* error);
    bool (*isReady)(HFile file);
    const void* (*readAll)(HFile file, uint32_t* size);
    void (*freeData)(HFile file, const void* bytes);
    void (*close)(HHandle handle);
};
// Null restores the file interface.
void TextCacheSetFileOps(const TextFileOps* ops);

// Decoding.
void TextDecodeResume(TextDecodeRequest* request, uint32_t stringId, const uint8_t* record);
void TextDecodeFree(TextContext* context);
// The finished requests kept for reuse, each with room for the longest
// texts it held; TextDecodeFree lets them go with the rest, and a context
// that outlives the sessions it served may let them go alone.
void TextDecodeFreeIdle(TextContext* context);
// The 31 characters of stored codes 1 to 31.
extern const uint16_t kTextPackTable[31];
// A stored record's body (already deciphered) into its template, ending in 0.
void TextUnpackRecord(const uint8_t* record, const Array<uint8_t>& raw, Array<uint16_t>* out);

// Fix-ups: the resolved string (literal segments and their markers) into
// display text ending in 0.
void TextFixup(TextContext* context, Array<uint16_t>* out, const uint16_t* resolved, uint32_t language,
               uint32_t feminine);
// The tag table, sorted by name hash, and its lookup (null when no entry
// fits, even for English).
uint32_t TextFixupTagCount();
const Text::CTag* TextFixupTagAt(uint32_t index);
uint32_t TextFixupTagHash(const Text::CTag* tag);
const Text::CTag* TextFixupFind(uint32_t hash, uint32_t language, uint32_t position);
