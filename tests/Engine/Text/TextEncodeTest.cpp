/*
 * Tests the engine's word-encoded text strings: how numbers become 16-bit words, how the encoders
 * build strings from an id and typed arguments, and how the lenient and strict validators judge
 * them. It also covers deferred-argument resolution, the encrypted-id table, the per-property-set
 * context with its pool of result buffers, and the file bounds the cache puts on ids. Pooled
 * results stay readable until TextReleaseBuffers. Caller-owned Array buffers are written in place
 * instead. WordsOf copies a string's words including its 0 terminator, so every expected list ends
 * in 0. Misuse and parse failures assert and exit with code 1, which the death tests match against
 * the logged text.
 */
#include "TextTestSupport.h"
#include "Array.h"
#include "Mem.h"
#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

using TextTest = TextPropsTest;
using TextDeathTest = TextPropsTest;

// From make_number_words.py beside this file.
const struct {
    // One-word numbers store value + 0x100, up to 0x7FFF. Longer ones are base-32512 digits, most
    // significant first, each digit plus 0x100, with bit 0x8000 set on every word but the last:
    // 70000 = 2 * 32512 + 4976 gives 0x8102, 0x1470.
    uint32_t value;
    Words words;
} kNumbers[] = {
    {0u, {0x0100}},
    {32511u, {0x7FFF}},
    {32512u, {0x8101, 0x0100}},
    {1057030143u, {0xFFFF, 0x7FFF}},
    {1057030144u, {0x8101, 0x8100, 0x0100}},
    {4294967295u, {0x8104, 0x8908, 0x08FF}},
    {70000u, {0x8102, 0x1470}},
    {100298u, {0x8103, 0x0BCA}},
};

// Adds the terminator so an expected list compares equal to WordsOf, which includes it.
Words Terminated(Words words) {
    words.push_back(0);
    return words;
}

// Accepts only when TextValidate stops exactly at the end of the range, terminator included; any
// earlier stopping point counts as a refusal.
bool LenientOk(const Words& words) {
    return TextValidate(words.data(), words.data() + words.size(), false) == words.data() + words.size();
}

}  // namespace

TEST_F(TextTest, NumbersEncodeAndReadBack) {
    for (const auto& c : kNumbers) {
        SCOPED_TRACE(c.value);
        // An id with no arguments encodes to just its number words, then the terminator.
        const uint16_t* s = TextEncodeString(c.value);
        EXPECT_EQ(Terminated(c.words), WordsOf(s));
        uint32_t value = 0;
        // The reader returns the position just past the number's words, so that position must
        // match the table's word count.
        EXPECT_EQ(s + c.words.size(), TextReadNumber(s, s + c.words.size(), &value));
        EXPECT_EQ(c.value, value);
        uint64_t wide = 0;
        // The 64-bit reader must agree with the 32-bit one on every value that fits.
        EXPECT_EQ(s + c.words.size(), TextReadNumber64(s, s + c.words.size(), &wide));
        EXPECT_EQ(c.value, wide);
    }
    // A security value spans up to five words: 32512^4 + 7.
    const Words security = {0x8101, 0x8100, 0x8100, 0x8100, 0x0107};
    uint64_t wide = 0;
    // Only the value is checked here; five digits are beyond what the 32-bit reader is tested
    // with.
    TextReadNumber64(security.data(), security.data() + security.size(), &wide);
    EXPECT_EQ(1117312725324660743ull, wide);
}

TEST_F(TextTest, WorkedExample) {
    const uint16_t* inner = TextEncodeString(8);
    // Trace: id 1643 is 0x076B. Code 1 carries a number, 0x0101 then 70000's two words. Code 7
    // carries a literal with each bracket escaped by 0x005C and ended by 0x0001. Code 10 carries a
    // nested string, inner id 8 ended by 0x0001. Finally 0x0000 ends the whole string.
    const uint16_t* s = TextEncodeStringArgs(1643, 1, 70000u, 7, L"a[b]", 10, inner, 0);
    const Words expected = {0x076B, 0x0101, 0x8102, 0x1470, 0x0107, 0x0061, 0x005C, 0x005B,
                            0x0062, 0x005C, 0x005D, 0x0001, 0x010A, 0x0108, 0x0001, 0x0000};
    EXPECT_EQ(expected, WordsOf(s));
    EXPECT_TRUE(TextIsValid(s));

    Words appended = expected;
    // Appending turns the final 0x0000 into the separator 0x0002, then adds the new id and a fresh
    // terminator.
    appended.back() = 0x0002;
    appended.insert(appended.end(), {0x0108, 0x0000});
    EXPECT_EQ(appended, WordsOf(TextEncodeAppend(s, 8)));
    // Concatenating a one-id string must give the same words as appending that id.
    EXPECT_EQ(appended, WordsOf(TextEncodeConcat(s, inner)));
    // The first string is copied, not changed.
    EXPECT_EQ(expected, WordsOf(s));
}

TEST_F(TextTest, LiteralEscapes) {
    static const struct {
        const wchar_t* text;
        Words words;
    } kCases[] = {
        {L"", {0x0107, 0x0001}},
        {L"ok", {0x0107, 0x006F, 0x006B, 0x0001}},
        {L"\\", {0x0107, 0x005C, 0x005C, 0x0001}},
        {L"]x[", {0x0107, 0x005C, 0x005D, 0x0078, 0x005C, 0x005B, 0x0001}},
        {L"\n\x00E9", {0x0107, 0x000A, 0x00E9, 0x0001}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        // Each case is id 9 with code 7 holding the text. Only backslash and the brackets gain a
        // 0x005C escape, and an empty text still keeps its 0x0001 end.
        Words expected = {0x0109};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        expected.push_back(0);
        EXPECT_EQ(expected, WordsOf(TextEncodeStringArgs(9, 7, c.text, 0)));
    }
}

// A plain text from outside may travel as a text argument only when every
// character is one the argument can hold: below U+000A the words would end
// the argument or mean something else, and the string would not parse.
TEST_F(TextTest, LiteralCheckOfPlainTexts) {
    static const struct {
        const wchar_t* text;
        bool literal;
    } kCases[] = {
        {L"", true},
        {L"Ann Bel", true},
        {L"\n\x00E9]x[", true},
        {L"\n", true},
        {L"a\x0001z", false},  // ends the argument early
        {L"\x0003", false},    // the mark of a literal segment
        {L"end\x0009", false},
        {nullptr, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text ? testing::PrintToString(std::wstring(c.text)) : "null");
        // A null text must be refused, not treated as empty.
        EXPECT_EQ(c.literal, TextIsLiteral(c.text));
        // What passes encodes to a string that the strict check takes.
        if (c.literal)
            EXPECT_TRUE(TextIsValid(TextEncodeStringArgs(9, 7, c.text, 0)));
    }
}

TEST_F(TextTest, AppendingToNothingAddsNoSeparator) {
    // A lone terminator is an empty string, so the appenders write the new id with no leading
    // 0x0002.
    const uint16_t empty[] = {0};
    EXPECT_EQ(Words({0x0108, 0}), WordsOf(TextEncodeAppend(empty, 8)));
    EXPECT_EQ(Words({0x0108, 0x0101, 0x0105, 0}), WordsOf(TextEncodeAppendArgs(empty, 8, 1, 5u, 0)));
    // Concatenating onto an empty string likewise yields only the second string.
    EXPECT_EQ(Words({0x0109, 0}), WordsOf(TextEncodeConcat(empty, TextEncodeString(9))));

    Array<uint16_t> encoded;
    Array<uint16_t> appended;
    // On empty arrays, encoding and appending give identical words; here code 8 carries the text z
    // with its 0x0001 end.
    const uint16_t* a = TextEncodeToBuffer(&encoded, 1643, 1, 70000u, 8, L"z", 0);
    const uint16_t* b = TextAppendToBuffer(&appended, 1643, 1, 70000u, 8, L"z", 0);
    EXPECT_EQ(WordsOf(a), WordsOf(b));
    EXPECT_EQ(Words({0x076B, 0x0101, 0x8102, 0x1470, 0x0108, 0x007A, 0x0001, 0}), WordsOf(b));

    // A string already there gets exactly one separator.
    EXPECT_EQ(Words({0x076B, 0x0101, 0x8102, 0x1470, 0x0108, 0x007A, 0x0001, 0x0002, 0x0102, 0}),
              WordsOf(TextAppendIdToBuffer(&appended, 2)));
    Array<uint16_t> joined;
    // joined holds id 3. Appending the two-id string 4, 5 adds one separator before it and keeps
    // the one between 4 and 5.
    TextEncodeIdToBuffer(&joined, 3);
    EXPECT_EQ(Words({0x0103, 0x0002, 0x0104, 0x0002, 0x0105, 0}),
              WordsOf(TextAppendStringToBuffer(&joined, TextEncodeAppend(TextEncodeString(4), 5))));
    Array<uint16_t> fresh;
    // An empty caller array gets no separator either.
    EXPECT_EQ(Words({0x0104, 0}), WordsOf(TextAppendStringToBuffer(&fresh, TextEncodeString(4))));
    // Encoding into a caller's array starts it afresh.
    EXPECT_EQ(Words({0x0106, 0}), WordsOf(TextEncodeIdToBuffer(&joined, 6)));
}

TEST_F(TextTest, SecurityValueFollowsTheId) {
    // Id 8 with the security value 32,517, then argument 1 = 5.
    const Words secured = {0x0108, 0x8101, 0x0105, 0x0101, 0x0105, 0};
    // Id 8 without one: the next word is a parameter.
    const Words plain = {0x0108, 0x0101, 0x0105, 0};
    EXPECT_TRUE(TextIsValid(secured.data()));
    EXPECT_TRUE(TextIsValid(plain.data()));
    // A security value needs its last word; a parameter word its number.
    EXPECT_FALSE(TextIsValid(Words({0x0108, 0x8101, 0}).data()));
    EXPECT_FALSE(TextIsValid(Words({0x0108, 0x0101, 0}).data()));

    // The source's id and security value are kept and its argument 0x0101, 0x0105 is dropped; only
    // the new code 2 with 9 follows.
    EXPECT_EQ(Words({0x0108, 0x8101, 0x0105, 0x0102, 0x0109, 0}),
              WordsOf(TextEncodeIdWordsArgs(secured.data(), 2, 9u, 0)));
    // With no new arguments, only the id and terminator remain.
    EXPECT_EQ(Words({0x0108, 0}), WordsOf(TextEncodeIdWordsArgs(plain.data(), 0)));
    // Multi-word ids are copied whole.
    const Words big = {0x8103, 0x0BCA, 0x8100, 0x0101, 0x010A, 0x0101, 0x0001, 0};
    // big has id 100298 (3 * 32512 + 2762), then security value 1 in two words, then a segment
    // holding id 1. That segment is replaced by the literal q.
    ASSERT_TRUE(TextIsValid(big.data()));
    EXPECT_EQ(Words({0x8103, 0x0BCA, 0x8100, 0x0101, 0x0107, 0x0071, 0x0001, 0}),
              WordsOf(TextEncodeIdWordsArgs(big.data(), 7, L"q", 0)));
}

TEST_F(TextTest, LenientCheckRefuses) {
    static const struct {
        const char* name;
        Words words;
    } kCases[] = {
        {"lone 0001 at the very end", {0x0001}},
        {"0001 ending the top level early", {0x0108, 0x0001, 0x0000}},
        {"0000 before the end", {0x0108, 0x0000, 0x0108, 0x0000}},
        {"word 4 as an item", {0x0004, 0x0000}},
        {"word 5 after a separator", {0x0108, 0x0002, 0x0005, 0x0000}},
        {"word 6 among the arguments", {0x0108, 0x0006, 0x0000}},
        {"word 7 in a literal segment", {0x0003, 0x0041, 0x0007, 0x0001, 0x0000}},
        {"word 8 as a number", {0x0108, 0x0101, 0x0008, 0x0000}},
        {"word 9 in a literal argument", {0x0108, 0x0107, 0x0061, 0x0009, 0x0001, 0x0000}},
        {"separator in a literal", {0x0108, 0x0107, 0x0002, 0x0001, 0x0000}},
        {"parameter word 0100", {0x0108, 0x0100, 0x0105, 0x0000}},
        {"parameter word 0110", {0x0108, 0x0110, 0x0105, 0x0000}},
        {"segment ending in 0000", {0x0108, 0x010A, 0x0109, 0x0000}},
        {"two separators", {0x0108, 0x0002, 0x0002, 0x0109, 0x0000}},
        {"literal without its end", {0x0003, 0x0041, 0x0000}},
        {"id without its last word", {0x8108, 0x0000}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LenientOk(c.words));
        // Read as a zero-terminated string, a 0 before the end ends it there.
        if (std::find(c.words.begin(), c.words.end(), 0) == c.words.end() - 1) {
            EXPECT_FALSE(TextIsValid(c.words.data()));
        }
    }
}

TEST_F(TextTest, LenientCheckAccepts) {
    static const struct {
        const char* name;
        Words words;
        bool isValid;  // TextIsValid also wants a string id first
    } kCases[] = {
        {"empty segment", {0x0108, 0x010A, 0x0001, 0x0000}, true},
        {"nested two deep", {0x0108, 0x010B, 0x0109, 0x010C, 0x010A, 0x0001, 0x0001, 0x0101, 0x0100, 0x0000},
         true},
        {"literal segment then a reference", {0x0003, 0x0041, 0x0001, 0x0108, 0x0000}, false},
        {"leading separator", {0x0002, 0x0108, 0x0000}, false},
        {"reference, literal segment, reference", {0x0108, 0x0003, 0x0001, 0x0002, 0x0109, 0x0000}, true},
        {"deferred argument", {0x0108, 0x010E, 0x8101, 0x0100, 0x0000}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(LenientOk(c.words));
        // A leading literal segment or separator passes the lenient range check but fails the
        // strict one.
        EXPECT_EQ(c.isValid, TextIsValid(c.words.data()));
    }
    // Null and an empty string are both invalid.
    EXPECT_FALSE(TextIsValid(nullptr));
    EXPECT_FALSE(TextIsValid(Words({0}).data()));
}

TEST_F(TextTest, DeepNestingIsCheckedWithoutRecursion) {
    // Far deeper than any real text: a server could send it.
    const uint32_t depth = 200000;
    // Builds 200,000 levels, each id 8 opening a code 10 segment, with id 9 innermost. Then come
    // one 0x0001 per level and the terminator.
    Words words;
    for (uint32_t i = 0; i < depth; ++i)
        words.insert(words.end(), {0x0108, 0x010A});
    words.push_back(0x0109);
    words.insert(words.end(), depth, 0x0001);
    words.push_back(0);
    // Every segment is closed here, so the whole depth must be checked and accepted.
    EXPECT_TRUE(TextIsValid(words.data()));
    words[words.size() - 2] = 0x0000;  // the outermost segment is never ended
    EXPECT_FALSE(TextIsValid(words.data()));
}

TEST_F(TextTest, EncipheredIdsAreNotEncodedBare) {
    LogCapture log;
    static const uint32_t table[2] = {1u << 5, 1u << 1};  // ids 5 and 33
    // With count 64 and two 32-bit words, id n is enciphered when bit n % 32 of word n / 32 is
    // set. So id 5 is bit 5 of word 0 and id 33 is bit 1 of word 1.
    TextSetEncryptedTable(64, table);
    TextSetEncryptedTable(64, table);  // the same count again is accepted
    // An enciphered id is written as id 0 and logged once per encode; arguments after it are still
    // written.
    EXPECT_EQ(Words({0x0100, 0}), WordsOf(TextEncodeString(5)));
    EXPECT_EQ(Words({0x0100, 0x0101, 0x0103, 0}), WordsOf(TextEncodeStringArgs(33, 1, 3u, 0)));
    EXPECT_EQ(std::vector<std::wstring>({
                  L"Text: Encoding encrypted string (5). Check this string's security field.",
                  L"Text: Encoding encrypted string (33). Check this string's security field.",
              }),
              log.Lines());
    log.Clear();
    EXPECT_EQ(Words({0x0106, 0}), WordsOf(TextEncodeString(6)));
    // Id 64 is past the table's count, so it is encoded unchanged.
    EXPECT_EQ(Words({0x0140, 0}), WordsOf(TextEncodeString(64)));  // beyond the table
    // Copied id words keep the id: they carry their security value.
    const Words secured = {0x0105, 0x8101, 0x0105, 0};
    EXPECT_EQ(secured, WordsOf(TextEncodeIdWordsArgs(secured.data(), 0)));
    EXPECT_TRUE(log.Lines().empty());
}

namespace {

// Used with codes 13 to 15: value 1 yields id 30, value 4 yields id 31 with the code 7 literal n,
// and any other value yields no string.
const uint16_t* Resolve(uint32_t value) {
    switch (value) {
    case 1:
        return TextEncodeString(30);
    case 4:
        return TextEncodeStringArgs(31, 7, L"n", 0);
    default:
        return nullptr;
    }
}

const uint16_t* ResolveAll(uint32_t value) {
    return TextEncodeString(30);
}

const uint16_t* ResolveNone(uint32_t value) {
    return nullptr;
}

}  // namespace

TEST_F(TextTest, ResolveDeferred) {
    // When the resolver returns null, code 14 becomes 0x0108 followed only by the 0x0001 end.
    EXPECT_EQ(Words({0x0114, 0x0108, 0x0001, 0}),
              WordsOf(TextResolveDeferred(TextEncodeStringArgs(20, 14, 7u, 0), 13, 15, ResolveNone)));
    // With the range 13 to 15, a resolved code 14 becomes segment code 11 holding the returned
    // string.
    EXPECT_EQ(Words({0x0114, 0x010B, 0x011E, 0x0001, 0}),
              WordsOf(TextResolveDeferred(TextEncodeStringArgs(20, 14, 7u, 0), 13, 15, ResolveAll)));

    // Every kind of argument, a segment rewritten inside.
    const uint16_t* inner = TextEncodeStringArgs(21, 15, 4u, 0);
    // Traced below: code 13 becomes segment code 10, and code 15 inside the nested string becomes
    // 12. Value 2 has no string. Code 1 and the code 9 literal are outside the range or not
    // numbers, so they are copied.
    const uint16_t* s = TextEncodeStringArgs(20, 13, 1u, 14, 2u, 1, 3u, 10, inner, 9, L"[", 0);
    const Words expected = {0x0114, 0x010A, 0x011E, 0x0001,                          // code 13: id 30
                            0x0108, 0x0001,                                          // code 14: null
                            0x0101, 0x0103,                                          // number kept
                            0x010A, 0x0115, 0x010C, 0x011F, 0x0107, 0x006E, 0x0001,  // code 15 inside
                            0x0001, 0x0001,                                          //
                            0x0109, 0x005C, 0x005B, 0x0001, 0x0000};                 // literal kept
    EXPECT_EQ(expected, WordsOf(TextResolveDeferred(s, 13, 15, Resolve)));

    // Separators, literal segments and the security value pass unchanged;
    // codes outside the range stay numbers.
    const Words server = {0x0114, 0x8101, 0x0105, 0x010D, 0x0101, 0x010F, 0x0104,
                          0x0003, 0x0041, 0x0001, 0x0002, 0x0115, 0x010E, 0x0102, 0};
    ASSERT_TRUE(TextIsValid(server.data()));
    // With range 13 to 14, code 13 with value 1 becomes a segment holding id 30, and code 14 with
    // value 2 gets the empty form. Code 15 and everything after the separator are copied
    // unchanged.
    EXPECT_EQ(Words({0x0114, 0x8101, 0x0105, 0x010A, 0x011E, 0x0001, 0x010F, 0x0104, 0x0003, 0x0041, 0x0001,
                     0x0002, 0x0115, 0x0108, 0x0001, 0}),
              WordsOf(TextResolveDeferred(server.data(), 13, 14, Resolve)));

    // Codes rewritten past the parameter words make an invalid string: it
    // becomes string id 0.
    EXPECT_EQ(Words({0x0100, 0}), WordsOf(TextResolveDeferred(TextEncodeStringArgs(20, 14, 1u, 0), 1, 15, Resolve)));
}

TEST_F(TextTest, ContextIsZeroFilledPerPropertySet) {
    // The context is the kPropSlotText entry of the current property set, and every field checked
    // starts at zero.
    TextContext* context = TextContextGet();
    EXPECT_EQ(context, PropGet(kPropSlotText));
    EXPECT_EQ(0u, TextGetLanguage());
    EXPECT_EQ(0u, context->feminine);
    EXPECT_EQ(nullptr, context->encryptedTable);
    EXPECT_EQ(0u, context->encryptedBits);
    EXPECT_EQ(0u, context->cache.stringsPerFile);
    TextSetLanguage(3);
    TextSetFeminine(1);
    EXPECT_EQ(3u, TextGetLanguage());
    EXPECT_EQ(1u, context->feminine);

    PropContext* other = PropContextCreate(kPropInteractive);
    // Another property set has its own zero-filled context; switching back shows language 3 again.
    ExeThreadSetSlots(other);
    EXPECT_NE(context, TextContextGet());
    EXPECT_EQ(0u, TextGetLanguage());
    ExeThreadSetSlots(props);
    PropContextDestroy(other);
    EXPECT_EQ(3u, TextGetLanguage());
}

TEST_F(TextTest, BufferPool) {
    TextContext* context = TextContextGet();
    std::vector<const uint16_t*> strings;
    // Two hundred results in one frame, each of which must get its own buffer.
    for (uint32_t i = 0; i < 200; ++i)
        strings.push_back(TextEncodeStringArgs(i, 1, i * 100u, 0));
    for (uint32_t i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        for (uint32_t k = 0; k < i; ++k)
            ASSERT_NE(strings[k], strings[i]);
        // One-word numbers: each value plus 0x100.
        EXPECT_EQ(Words({uint16_t(0x100 + i), 0x0101, uint16_t(0x100 + i * 100), 0}), WordsOf(strings[i]));
        EXPECT_TRUE(TextIsValid(strings[i]));
    }
    EXPECT_EQ(200u, context->handedOutCount);

    // After release, only 16 of the 200 buffers stay on the free list.
    TextReleaseBuffers();
    EXPECT_EQ(0u, context->handedOutCount);
    EXPECT_EQ(16u, context->freeCount);
    std::vector<void*> kept;
    for (void* b = ListFirst(&context->freeBuffers); b; b = ListNext(&context->freeBuffers, b))
        kept.push_back(b);
    EXPECT_EQ(16u, kept.size());

    // The next frame takes the kept buffers before making any.
    for (uint32_t i = 0; i < 16; ++i)
        TextEncodeString(i);
    EXPECT_EQ(0u, context->freeCount);
    std::vector<void*> used;
    for (void* b = ListFirst(&context->handedOut); b; b = ListNext(&context->handedOut, b))
        used.push_back(b);
    // The kept buffers are taken in free-list order, and the handed-out list holds them in that
    // same order.
    EXPECT_EQ(kept, used);
    // The seventeenth result needs a buffer beyond the kept ones.
    TextEncodeString(16);
    EXPECT_EQ(17u, context->handedOutCount);
    TextReleaseBuffers();
    EXPECT_EQ(16u, context->freeCount);
}

namespace {

// Counts every call that allocates, resizes or frees.
std::atomic<uint32_t> s_heapCalls;

// Each hook counts its call and forwards to the C runtime; RuntimeSize only asks a block's size,
// so it is not counted.
void* CountAlloc(size_t size) {
    ++s_heapCalls;
    return malloc(size);
}
void* CountResize(void* block, size_t size) {
    ++s_heapCalls;
    return realloc(block, size);
}
void* CountExpand(void* block, size_t size) {
    ++s_heapCalls;
    // _expand is the Microsoft runtime's in-place resize; it returns null when the block cannot
    // grow where it is.
    return _expand(block, size);
}
size_t RuntimeSize(const void* block) {
    return _msize(const_cast<void*>(block));
}
void CountFree(void* block) {
    ++s_heapCalls;
    free(block);
}
// Hooks in order: allocate, resize, expand, size, free; the last field is null.
const MemHeap kCountingHeap = {CountAlloc, CountResize, CountExpand, RuntimeSize, CountFree, nullptr};

// Sixteen results a frame, of every kind that takes a pooled buffer.
void EncodeFrame(Array<uint16_t>* own) {
    // a, b, c, d, the id-words copy, the resolve input and its result, and the eight appends make
    // sixteen pooled results. The last two calls write into the caller's array instead.
    const uint16_t* a = TextEncodeStringArgs(1643, 1, 70000u, 7, L"a[b]", 0);
    const uint16_t* b = TextEncodeString(100298);
    const uint16_t* c = TextEncodeAppendArgs(a, 9, 10, b, 0);
    const uint16_t* d = TextEncodeConcat(c, b);
    TextEncodeIdWordsArgs(a, 2, 5u, 0);
    TextResolveDeferred(TextEncodeStringArgs(20, 14, 1u, 0), 13, 15, Resolve);
    for (uint32_t i = 0; i < 8; ++i)
        TextEncodeAppend(d, i);
    // Code 12 carries d as a nested string.
    TextEncodeToBuffer(own, 77, 12, d, 0);
    TextAppendStringToBuffer(own, c);
}

}  // namespace

TEST_F(TextTest, SteadyStateEncodingAllocatesNothing) {
    Array<uint16_t> own;
    EncodeFrame(&own);  // the arrays grow once
    EXPECT_EQ(16u, TextContextGet()->handedOutCount);
    TextReleaseBuffers();
    // Counting starts after one full frame, so the 16 kept buffers and own's grown storage can
    // serve every later frame.
    MemSetHeap(&kCountingHeap);
    s_heapCalls = 0;
    for (int frame = 0; frame < 3; ++frame) {
        EncodeFrame(&own);
        TextReleaseBuffers();
    }
    uint32_t calls = s_heapCalls;
    MemSetHeap(nullptr);
    // Three whole frames, each followed by release, made no heap call at all.
    EXPECT_EQ(0u, calls);

    // The counter does see the pool's allocations: a seventeenth buffer.
    MemSetHeap(&kCountingHeap);
    s_heapCalls = 0;
    EncodeFrame(&own);
    // This is the seventeenth pooled result of the frame, so the pool must allocate.
    TextEncodeString(1);
    calls = s_heapCalls;
    MemSetHeap(nullptr);
    TextReleaseBuffers();
    EXPECT_LT(0u, calls);
}

TEST_F(TextTest, ParserDumpLayout) {
    LogCapture log;
    TextContext* context = TextContextGet();
    const Words words = {0x076B, 0x0101, 0x8102, 0x1470, 0x0107, 0x0061, 0x0062, 0x0005, 0x0001, 0x0000};
    // The dump reads the range parseStart to parseEnd plus any substitute template. Both are
    // cleared afterwards so the context is left with no parse in progress.
    context->parseStart = words.data();
    context->parseEnd = words.data() + words.size();
    TextParserSetSubstitute(context, 77, L"Hi %str1%");
    TextParserDump(context);
    TextParserSetSubstitute(context, 0, nullptr);
    context->parseStart = context->parseEnd = nullptr;
    // Words print as four hex digits and a space, eight per line, and each block ends with an
    // empty line. The template prints as its UTF-16 code units.
    EXPECT_EQ(std::vector<std::wstring>({
                  L"Text parser data string:",
                  L"076b 0101 8102 1470 0107 0061 0062 0005 ",
                  L"0001 0000 ",
                  L"",
                  L"Text parser substitute string 77:",
                  L"0048 0069 0020 0025 0073 0074 0072 0031 ",
                  L"0025 ",
                  L"",
              }),
              log.Lines());
}

TEST_F(TextDeathTest, StrictFailuresDumpThenAssert) {
    // Sends the log to standard error so EXPECT_EXIT's pattern can see the dump.
    LogAddSink(LogStandardErrorSink);
    // 0x0005 inside a literal fails the character assertion; the dumped words appear before the
    // assertion text.
    EXPECT_EXIT(TextEncodeStringArgs(1643, 1, 70000u, 7, L"ab\x05", 0), testing::ExitedWithCode(1),
                "Text parser data string:\\s+\\(2\\) 076b 0101 8102 1470 0107 0061 0062 0005 \\s+\\(2\\) 0001 0000 "
                "\\s+\\(2\\) \\s+Assertion: \\(\\*data == TERM_INTERMEDIATE\\) \\|\\| \\(\\*data >= STRING_CHAR_FIRST\\)"
                "\\s+\\S*TextParser");
    // 0x0110 is past the parameter words, so the appender's parse fails IsParam.
    const Words bad = {0x0108, 0x0110, 0x0105, 0};
    EXPECT_EXIT(TextEncodeAppend(bad.data(), 9), testing::ExitedWithCode(1), "IsParam\\(data\\)\\s+\\S*TextParser");
    // 0x0050 is below 0x0100 and so cannot be a number digit.
    const Words digit = {0x0108, 0x0101, 0x0050, 0};
    EXPECT_EXIT(TextEncodeAppend(digit.data(), 9), testing::ExitedWithCode(1),
                "\\(\\*data & ~WORD_BIT_MORE\\) >= WORD_VALUE_BASE\\s+\\S*TextParser");
    // 0x0001 at the top level with more words after it fails the end check.
    const Words early = {0x0108, 0x0001, 0x0109, 0};
    EXPECT_EXIT(TextEncodeConcat(TextEncodeString(3), early.data()), testing::ExitedWithCode(1),
                "data \\+ 1 == term\\s+\\S*TextParser");
    // The nested segment is never ended before the terminator.
    const Words nested = {0x0108, 0x010A, 0x0109, 0};
    EXPECT_EXIT(TextEncodeIdWordsArgs(TextEncodeString(3), 10, nested.data(), 0), testing::ExitedWithCode(1),
                "Assertion: data < term\\s+\\S*TextParser");
    // While a template is being filled its text is shown too.
    EXPECT_EXIT(
        {
            TextParserSetSubstitute(TextContextGet(), 12, L"%");
            TextEncodeStringArgs(5, 7, L"\x01z", 0);
        },
        testing::ExitedWithCode(1), "Text parser substitute string 12:\\s+\\(2\\) 0025 \\s+\\(2\\) \\s+Assertion: IsParam");
    LogRemoveSink(LogStandardErrorSink);
}

TEST_F(TextDeathTest, MisuseAsserts) {
    const uint16_t empty[] = {0};
    // An empty second string cannot be concatenated.
    EXPECT_EXIT(TextEncodeConcat(TextEncodeString(3), empty), testing::ExitedWithCode(1), "TextApi");
    // A null literal asserts, unlike TextIsLiteral, which just returns false.
    EXPECT_EXIT(TextEncodeStringArgs(3, 7, nullptr, 0), testing::ExitedWithCode(1), "TextEncode");
    // Code 16 is past the parameter codes 1 to 15.
    EXPECT_EXIT(TextEncodeStringArgs(3, 16, 1u, 0), testing::ExitedWithCode(1), "TextEncode");
    // A caller's array that holds no finished string.
    Array<uint16_t> open;
    open.Add(0x0108);
    // The array has no terminator, so it cannot be parsed before appending.
    EXPECT_EXIT(TextAppendIdToBuffer(&open, 9), testing::ExitedWithCode(1), "TextParser");
    static const uint32_t table[1] = {0};
    TextSetEncryptedTable(32, table);
    // The table was already set with count 32, and a different count asserts.
    EXPECT_EXIT(TextSetEncryptedTable(64, table), testing::ExitedWithCode(1), "TextApi");
    // A row beyond the last, or an id beyond the row's files.
    const wchar_t* names[] = {L"\x0100\x0100"};
    // Row 0 gets one file; with 1024 as the configured count, id 1024 is past that file.
    TextCacheConfigure(nullptr, 1024);
    TextCacheSetFiles(0, 1, names);
    EXPECT_EXIT(TextCacheRequest(0, 1024, nullptr), testing::ExitedWithCode(1), "TextCache");
    EXPECT_EXIT(TextCacheRequest(18, 0, nullptr), testing::ExitedWithCode(1), "TextCache");
    EXPECT_EXIT(TextCacheSetFiles(0, 1, names), testing::ExitedWithCode(1), "TextCache");
}

TEST_F(TextTest, IsValidBoundsIdsOnceConfigured) {
    // 99 files of 1024 ids cover 0 to 101375, so 101376 is one past the last.
    const uint16_t* beyond = TextEncodeString(101376);
    const uint16_t* nestedBeyond = TextEncodeStringArgs(5, 11, beyond, 0);
    // The last id in range, with a nested id 0.
    const uint16_t* last = TextEncodeStringArgs(101375, 10, TextEncodeString(0), 0);
    // Digits far beyond 32 bits.
    const Words huge = {0x8101, 0x8100, 0x8100, 0x8100, 0x8100, 0x0100, 0};
    EXPECT_TRUE(TextIsValid(beyond));  // no bound before the cache knows its files
    EXPECT_TRUE(TextIsValid(nestedBeyond));
    EXPECT_TRUE(TextIsValid(huge.data()));

    std::vector<std::wstring> storage;
    for (uint32_t i = 0; i < 99; ++i) {
        wchar_t name[4];
        FileIdToName(5000 + i, name);
        storage.push_back(name);
    }
    std::vector<const wchar_t*> names;
    for (const std::wstring& n : storage)
        names.push_back(n.c_str());
    TextCacheConfigure(nullptr, 1024);
    TextCacheSetFiles(0, 99, names.data());
    // Row 1 gets the first two names, so language 1 allows ids 0 to 2047.
    TextCacheSetFiles(1, 2, names.data());
    EXPECT_TRUE(TextIsValid(last));
    EXPECT_FALSE(TextIsValid(beyond));
    EXPECT_FALSE(TextIsValid(nestedBeyond));
    // Six digits exceed any 64-bit value, so they cannot name a configured id.
    EXPECT_FALSE(TextIsValid(huge.data()));
    // Behind a separator too.
    EXPECT_FALSE(TextIsValid(TextEncodeAppend(TextEncodeString(1), 101376)));

    TextSetLanguage(1);
    EXPECT_TRUE(TextIsValid(TextEncodeString(2047)));
    EXPECT_FALSE(TextIsValid(TextEncodeString(2048)));
    TextSetLanguage(2);  // a row without files
    // Language 2 selects a row with no files, so even id 0 is out of bounds.
    EXPECT_FALSE(TextIsValid(TextEncodeString(0)));
    // The encoders themselves never check ids against the files.
    EXPECT_EQ(Words({0x8103, 0x1000, 0}), WordsOf(beyond));
}
