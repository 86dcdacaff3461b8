#include "TextLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Str.h"

namespace {

struct CParser {
    const uint16_t* term;  // one past the last word
    bool strict;
    uint64_t idLimit;
    const TextContext* context;
};

}  // namespace

// Strict parses check only strings the client built or already accepted,
// so a violation there is our own bug: the words go to the log first so
// that the report shows which string it was.
static const uint16_t* Violation(const CParser& parser, const char* text, int line) {
    if (parser.strict) {
        TextParserDump(parser.context);
        AssertFail(text, __FILE__, line);
    }
    return nullptr;
}

#define PARSE_CHECK(cond, text)                          \
    do {                                                 \
        if (!(cond))                                     \
            return Violation(parser, text, __LINE__);    \
    } while (0)

// The words of one number; the value saturates, so that a run of digits too
// long for any id still compares as too large.
static const uint16_t* ParseNumber(const CParser& parser, const uint16_t* data, uint64_t* value) {
    uint64_t v = 0;
    for (;;) {
        PARSE_CHECK(data < parser.term, "data < term");
        uint16_t w = *data;
        PARSE_CHECK((w & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
        ++data;
        uint64_t digit = (w & ~WORD_BIT_MORE) - WORD_VALUE_BASE;
        v = v > (~0ull - digit) / WORD_VALUE_RANGE ? ~0ull : v * WORD_VALUE_RANGE + digit;
        if (!(w & WORD_BIT_MORE))
            break;
    }
    *value = v;
    return data;
}

// Literal characters up to and including the ending TERM_INTERMEDIATE.
static const uint16_t* ParseLiteral(const CParser& parser, const uint16_t* data) {
    for (;;) {
        PARSE_CHECK(data < parser.term, "data < term");
        uint16_t w = *data;
        PARSE_CHECK(w == TERM_INTERMEDIATE || w >= STRING_CHAR_FIRST,
                    "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
        ++data;
        if (w == TERM_INTERMEDIATE)
            return data;
    }
}

// The string id and the security value that may follow it.
static const uint16_t* ParseReferenceHead(const CParser& parser, const uint16_t* data) {
    uint64_t id = 0;
    data = ParseNumber(parser, data, &id);
    if (!data)
        return nullptr;
    PARSE_CHECK(parser.idLimit == kTextNoIdLimit || id < parser.idLimit, "stringId < idLimit");
    if (data < parser.term && (*data & WORD_BIT_MORE)) {
        uint64_t security = 0;
        data = ParseNumber(parser, data, &security);
    }
    return data;
}

// Nested strings only ever return to the argument list of the reference
// that holds them, so a depth count stands in for recursion: strings from
// the servers may nest as deep as their length allows without reaching the
// stack's end.
static const uint16_t* Parse(const CParser& parser, const uint16_t* data) {
    uint32_t depth = 0;
    bool inArguments = false;
    for (;;) {
        PARSE_CHECK(data < parser.term, "data < term");
        uint16_t w = *data;
        if (inArguments) {
            if (w > CONCAT_LITERAL) {
                PARSE_CHECK(IsParam(w), "IsParam(data)");
                ++data;
                if (IsParamSegment(w)) {
                    ++depth;
                    inArguments = false;
                    continue;
                }
                if (IsParamLiteral(w)) {
                    data = ParseLiteral(parser, data);
                } else {
                    uint64_t value = 0;
                    data = ParseNumber(parser, data, &value);
                }
                if (!data)
                    return nullptr;
                continue;
            }
            inArguments = false;
        }
        if (w == TERM_INTERMEDIATE) {
            PARSE_CHECK(data + 1 < parser.term, "data + 1 < term");
            ++data;
            if (!depth)
                return data;
            --depth;
            inArguments = true;
            continue;
        }
        if (w == 0) {
            PARSE_CHECK(data + 1 == parser.term, "data + 1 == term");
            if (!depth)
                return data + 1;
            // A nested string must end with TERM_INTERMEDIATE before it.
            return Violation(parser, "data < term", __LINE__);
        }
        if (w == CONCAT_LITERAL) {
            data = ParseLiteral(parser, data + 1);
            if (!data)
                return nullptr;
            continue;
        }
        if (w == TEXT_SEPARATOR)
            ++data;
        data = ParseReferenceHead(parser, data);
        if (!data)
            return nullptr;
        inArguments = true;
    }
}

const uint16_t* TextValidateLimit(const uint16_t* first, const uint16_t* end, bool strict, uint64_t idLimit) {
    ASSERT(first && end && first < end);
    TextContext* context = TextContextGet();
    ASSERT(!context->parseStart);  // parses never nest
    context->parseStart = first;
    context->parseEnd = end;
    CParser parser = {end, strict, idLimit, context};
    const uint16_t* after = Parse(parser, first);
    // A top-level string ends at its one 0 word; a TERM_INTERMEDIATE at top
    // level leaves words behind it.
    if (after && after != end)
        after = Violation(parser, "data + 1 == term", __LINE__);
    context->parseStart = nullptr;
    context->parseEnd = nullptr;
    return after;
}

const uint16_t* TextValidate(const uint16_t* first, const uint16_t* end, bool strict) {
    return TextValidateLimit(first, end, strict, kTextNoIdLimit);
}

uint32_t TextLength(const uint16_t* string) {
    ASSERT(string);
    uint32_t n = 0;
    while (string[n])
        ++n;
    return n;
}

uint32_t TextValidateStrict(const uint16_t* string) {
    uint32_t n = TextLength(string) + 1;
    TextValidate(string, string + n, true);
    return n;
}

bool TextIsValid(const uint16_t* string) {
    if (!string || (string[0] & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
        return false;
    TextContext* context = TextContextGet();
    uint32_t n = TextLength(string) + 1;
    return TextValidateLimit(string, string + n, false, TextCacheIdLimit(context)) != nullptr;
}

bool TextIsValidId(uint32_t stringId) {
    return uint64_t(stringId) < TextCacheIdLimit(TextContextGet());
}

static_assert(kTextLiteralFirst == STRING_CHAR_FIRST);

bool TextIsLiteral(const wchar_t* text) {
    if (!text)
        return false;
    for (; *text; ++text)
        if (uint16_t(*text) < STRING_CHAR_FIRST)
            return false;
    return true;
}

// Digits summed at the width of T: a 32-bit read wraps at 32 bits.
template <class T>
static const uint16_t* ReadNumber(const uint16_t* p, const uint16_t* end, T* value) {
    T v = 0;
    for (;;) {
        ASSERT(p < end && (*p & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
        uint16_t w = *p++;
        if (!(w & WORD_BIT_MORE)) {
            *value = v + w - WORD_VALUE_BASE;
            return p;
        }
        v = (v + (w & ~WORD_BIT_MORE) - WORD_VALUE_BASE) * WORD_VALUE_RANGE;
    }
}

const uint16_t* TextReadNumber(const uint16_t* p, const uint16_t* end, uint32_t* value) {
    return ReadNumber(p, end, value);
}

const uint16_t* TextReadNumber64(const uint16_t* p, const uint16_t* end, uint64_t* value) {
    return ReadNumber(p, end, value);
}

// Big-endian digits of base WORD_VALUE_RANGE, every one but the last
// flagged.
void TextWriteNumber(Array<uint16_t>* words, uint32_t value) {
    if (value < WORD_VALUE_RANGE) {
        words->Add(uint16_t(value + WORD_VALUE_BASE));
        return;
    }
    uint64_t power = WORD_VALUE_RANGE;
    while (value / power >= WORD_VALUE_RANGE)
        power *= WORD_VALUE_RANGE;
    while (power > 1) {
        words->Add(uint16_t(((value / power) % WORD_VALUE_RANGE + WORD_VALUE_BASE) | WORD_BIT_MORE));
        power /= WORD_VALUE_RANGE;
    }
    words->Add(uint16_t(value % WORD_VALUE_RANGE + WORD_VALUE_BASE));
}

void TextParserSetSubstitute(TextContext* context, uint32_t stringId, const wchar_t* text) {
    ASSERT(!text || !context->substituteText);
    context->substituteId = text ? stringId : 0;
    context->substituteText = text;
}

// "%04x " groups, eight to a line, then an empty line.
static void DumpWords(const uint16_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; i += 8) {
        char line[8 * 5 + 1];
        uint32_t length = 0;
        for (uint32_t k = i; k < count && k < i + 8; ++k)
            length += StrPrintfA(line + length, sizeof(line) - length, "%04x ", words[k]);
        line[length] = 0;
        LogPrintfA(2, "%s", line);
    }
    LogPrintfA(2, "");
}

void TextParserDump(const TextContext* context) {
    LogPrintfA(2, "Text parser data string:");
    if (context->parseStart)
        DumpWords(context->parseStart, uint32_t(context->parseEnd - context->parseStart));
    else
        LogPrintfA(2, "");
    if (context->substituteText) {
        LogPrintfA(2, "Text parser substitute string %u:", context->substituteId);
        const wchar_t* text = context->substituteText;
        DumpWords(reinterpret_cast<const uint16_t*>(text), StrLenW(text));
    }
}
