#include "TextLocal.h"
#include "EdError.h"
#include "Log.h"

// A string already in the array gives up its 0 for a separator; an empty
// array, or one holding only a 0, takes the new reference without one.
static void BeginAppend(Array<uint16_t>* words) {
    if (words->count == 1 && words->data[0] == 0)
        words->Clear();
    if (words->Empty())
        return;
    ASSERT(words->Last() == 0);
    words->Last() = TEXT_SEPARATOR;
}

static void Finish(Array<uint16_t>* words) {
    ASSERT(!words->Empty());
    uint16_t last = words->Last();
    ASSERT(last != 0 && last != TEXT_SEPARATOR && last != CONCAT_LITERAL);
    words->Add(0);
}

// Literal text is escaped so that the grammatical fix-ups, which read
// square brackets as tags and a backslash as an escape, show it as typed.
static void EncodeArguments(Array<uint16_t>* words, uint32_t code, va_list args) {
    while (code) {
        ASSERT(code <= 15);
        words->Add(uint16_t(WORD_VALUE_BASE + code));
        if (code >= 7 && code <= 9) {
            const wchar_t* text = va_arg(args, const wchar_t*);
            ASSERT(text);
            for (; *text; ++text) {
                if (*text == L'[' || *text == L'\\' || *text == L']')
                    words->Add(uint16_t(L'\\'));
                words->Add(uint16_t(*text));
            }
            words->Add(TERM_INTERMEDIATE);
        } else if (code >= 10 && code <= 12) {
            const uint16_t* string = va_arg(args, const uint16_t*);
            ASSERT(string);
            words->AddRange(string, TextLength(string));
            words->Add(TERM_INTERMEDIATE);
        } else {
            TextWriteNumber(words, va_arg(args, uint32_t));
        }
        code = va_arg(args, uint32_t);
    }
}

static bool IsEnciphered(const TextContext* context, uint32_t stringId) {
    return context->encryptedTable && stringId < context->encryptedBits &&
           ((context->encryptedTable[stringId / 32] >> (stringId % 32)) & 1);
}

void TextEncodeRef(TextContext* context, Array<uint16_t>* words, uint32_t stringId, uint32_t code, va_list args) {
    BeginAppend(words);
    // An enciphered text can only be read with the security value that the
    // servers send along with it; a bare id would decode to garbage.
    if (IsEnciphered(context, stringId)) {
        LogPrintfA(2, "Text: Encoding encrypted string (%u). Check this string's security field.", stringId);
        stringId = 0;
    }
    TextWriteNumber(words, stringId);
    EncodeArguments(words, code, args);
    Finish(words);
}

// Up to and including the first word without WORD_BIT_MORE.
static const uint16_t* CopyNumber(Array<uint16_t>* words, const uint16_t* p) {
    for (;;) {
        uint16_t w = *p++;
        ASSERT((w & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
        words->Add(w);
        if (!(w & WORD_BIT_MORE))
            return p;
    }
}

void TextEncodeIdWords(Array<uint16_t>* words, const uint16_t* idWords, uint32_t code, va_list args) {
    ASSERT(idWords);
    BeginAppend(words);
    const uint16_t* p = CopyNumber(words, idWords);
    if (*p & WORD_BIT_MORE)
        CopyNumber(words, p);
    EncodeArguments(words, code, args);
    Finish(words);
}

void TextEncodeJoin(Array<uint16_t>* words, const uint16_t* string) {
    ASSERT(string && string[0]);
    BeginAppend(words);
    words->AddRange(string, TextLength(string));
    Finish(words);
}

// Copies a literal run up to and including its TERM_INTERMEDIATE.
static const uint16_t* CopyLiteral(Array<uint16_t>* words, const uint16_t* p) {
    for (;;) {
        uint16_t w = *p++;
        words->Add(w);
        if (w == TERM_INTERMEDIATE)
            return p;
    }
}

// The input is valid, so its structure is walked like the parser walks it:
// a depth count in place of recursion, since server strings may nest deep.
static void Rewrite(Array<uint16_t>* words, const uint16_t* p, const uint16_t* end, uint32_t lowest,
                    uint32_t highest, TextResolveProc resolver) {
    uint32_t depth = 0;
    bool inArguments = false;
    for (;;) {
        ASSERT(p < end);
        uint16_t w = *p;
        if (inArguments) {
            if (w > CONCAT_LITERAL) {
                ++p;
                uint32_t code = w - WORD_VALUE_BASE;
                if (IsParamSegment(w)) {
                    words->Add(w);
                    ++depth;
                    inArguments = false;
                } else if (IsParamLiteral(w)) {
                    words->Add(w);
                    p = CopyLiteral(words, p);
                } else if (code >= lowest && code <= highest) {
                    uint32_t value = 0;
                    p = TextReadNumber(p, end, &value);
                    // The resolver may encode strings of its own: nothing
                    // here points into a pooled buffer across the call but
                    // the output's own array, which no one else takes.
                    const uint16_t* result = resolver(value);
                    if (result) {
                        words->Add(uint16_t(WORD_VALUE_BASE + code - lowest + 10));
                        words->AddRange(result, TextLength(result));
                    } else {
                        words->Add(uint16_t(WORD_VALUE_BASE + code - lowest + 7));
                    }
                    words->Add(TERM_INTERMEDIATE);
                } else {
                    words->Add(w);
                    p = CopyNumber(words, p);
                }
                continue;
            }
            inArguments = false;
        }
        if (w == 0 || w == TERM_INTERMEDIATE) {
            words->Add(w);
            ++p;
            if (w == 0 || !depth)
                return;
            --depth;
            inArguments = true;
            continue;
        }
        if (w == CONCAT_LITERAL) {
            words->Add(w);
            p = CopyLiteral(words, p + 1);
            continue;
        }
        if (w == TEXT_SEPARATOR) {
            words->Add(w);
            ++p;
        }
        p = CopyNumber(words, p);
        if (*p & WORD_BIT_MORE)
            p = CopyNumber(words, p);
        inArguments = true;
    }
}

void TextResolveInto(TextContext* context, Array<uint16_t>* words, const uint16_t* string, uint32_t lowest,
                     uint32_t highest, TextResolveProc resolver) {
    ASSERT(string && resolver && lowest <= highest);
    uint32_t n = TextValidateStrict(string);
    words->Clear();
    Rewrite(words, string, string + n, lowest, highest, resolver);
    if (!TextValidate(words->data, words->data + words->count, false)) {
        words->Clear();
        TextWriteNumber(words, 0);
        words->Add(0);
    }
}
