#include "TextLocal.h"
#include "CptApi.h"
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <array>
#include <new>

// A decode request resolves its encoded string in passes as the string
// files deliver: each delivered string is unpacked into a template, filled
// with the arguments of every reference to it that has become a leaf, and
// put in place as a literal segment. When nothing is left to fetch, the
// fix-ups of the request's language make the display text.

using Text::CDecoder;
using Text::CFrame;

// Stored code 1 to 31 stands for entry code - 1; the string-file writer
// uses the same table. The characters are those that every language's
// templates share (spacing, digits, tag and markup punctuation), so that a
// record of Hangul or kana with its base far away still packs them.
const uint16_t kTextPackTable[31] = {
    L' ', L'%', L'[', L']', L'<', L'>', L'"', L':', L'/', L'=', L'#', L'.', L',', L'\'', L'!', L'?',
    L'-', L'(', L')', L'\n', L'0', L'1', L'2', L'3', L'4', L'5', L'6', L'7', L'8', L'9', L'_',
};

constexpr uint32_t kRecordHeader = 6;

static uint32_t RequestKey(TextDecodeProc callback, void* userData) {
    return HashU32(uint32_t(reinterpret_cast<uintptr_t>(callback)) ^ uint32_t(reinterpret_cast<uintptr_t>(userData)));
}

static CDecoder& DecoderOf(TextContext* context) {
    CDecoder& decoder = context->decoder;
    if (!decoder.ready) {
        decoder.requests.Init(HASH_OFFSET(TextDecodeRequest, hashLink));
        decoder.ready = true;
    }
    return decoder;
}

// ---- Walking encoded strings ----
//
// Strings from the servers may nest as deep as their length allows, so no
// walk here recurses: a depth count or a stack of frames stands in for it.

static const uint16_t* SkipNumber(const uint16_t* p) {
    while (*p++ & WORD_BIT_MORE) {
    }
    return p;
}

static const uint16_t* SkipLiteral(const uint16_t* p) {
    while (*p++ != TERM_INTERMEDIATE) {
    }
    return p;
}

// The id and the security value after it (0 when absent).
static const uint16_t* ReadHead(const uint16_t* p, uint32_t* id, uint64_t* security) {
    const uint16_t* end = p + 16;
    p = TextReadNumber(p, end, id);
    *security = 0;
    if (*p & WORD_BIT_MORE)
        p = TextReadNumber64(p, p + 16, security);
    return p;
}

// From the first argument of a reference to the word after its last;
// nested tells whether a segment argument holds a reference.
static const uint16_t* SkipArguments(const uint16_t* p, bool* nested) {
    uint32_t depth = 0;
    bool inArguments = true;
    *nested = false;
    for (;;) {
        uint16_t w = *p;
        if (inArguments) {
            if (w > CONCAT_LITERAL) {
                ++p;
                if (IsParamSegment(w)) {
                    ++depth;
                    inArguments = false;
                } else {
                    p = IsParamLiteral(w) ? SkipLiteral(p) : SkipNumber(p);
                }
                continue;
            }
            if (!depth)
                return p;
            inArguments = false;
        }
        if (w == TERM_INTERMEDIATE) {
            ++p;
            --depth;
            inArguments = true;
        } else if (w == CONCAT_LITERAL) {
            p = SkipLiteral(p + 1);
        } else {
            ASSERT(w != 0);
            if (w == TEXT_SEPARATOR)
                ++p;
            *nested = true;
            p = SkipNumber(p);
            if (*p & WORD_BIT_MORE)
                p = SkipNumber(p);
            inArguments = true;
        }
    }
}

// Every reference in document order: onHead(id, security) at its head,
// onEnd() where its arguments end.
template <class OnHead, class OnEnd>
static void WalkReferences(const uint16_t* p, OnHead onHead, OnEnd onEnd) {
    bool inArguments = false;
    for (;;) {
        uint16_t w = *p;
        if (inArguments) {
            if (w > CONCAT_LITERAL) {
                ++p;
                if (IsParamSegment(w))
                    inArguments = false;
                else
                    p = IsParamLiteral(w) ? SkipLiteral(p) : SkipNumber(p);
                continue;
            }
            onEnd();
            inArguments = false;
        }
        if (w == 0)
            return;
        if (w == TERM_INTERMEDIATE) {
            ++p;
            inArguments = true;
            continue;
        }
        if (w == CONCAT_LITERAL) {
            p = SkipLiteral(p + 1);
            continue;
        }
        if (w == TEXT_SEPARATOR)
            ++p;
        uint32_t id = 0;
        uint64_t security = 0;
        p = ReadHead(p, &id, &security);
        onHead(id, security);
        inArguments = true;
    }
}

// The references whose segment arguments hold no reference, in document
// order.
static void CollectLeaves(CDecoder& decoder, Array<uint32_t>& ids, const uint16_t* p) {
    Array<CFrame>& frames = decoder.frames;
    frames.Clear();
    WalkReferences(
        p,
        [&](uint32_t id, uint64_t) {
            if (!frames.Empty())
                frames.Last().refsInside = 1;
            frames.Add(CFrame{id, 0, 0});
        },
        [&] {
            CFrame frame = frames.Pop();
            if (!frame.refsInside)
                ids.Add(frame.id);
        });
}

// The security value of the last reference to id, nested ones included.
static uint64_t SecurityOf(const uint16_t* p, uint32_t wanted) {
    uint64_t found = 0;
    WalkReferences(
        p,
        [&](uint32_t id, uint64_t security) {
            if (id == wanted)
                found = security;
        },
        [] {});
    return found;
}

// ---- Unpacking a stored record ----

// The body, deciphered when the reference carries a security value: its 8
// bytes, low word first, are folded to a 20-byte RC4 key.
static void RawBody(CDecoder& decoder, Array<uint8_t>& raw, const uint8_t* record, uint32_t length,
                    uint64_t security) {
    const uint8_t* body = record + kRecordHeader;
    uint32_t size = length - kRecordHeader;
    raw.Clear();
    if (!security) {
        raw.AddRange(body, size);
        return;
    }
    uint8_t key[8];
    for (int i = 0; i < 8; ++i)
        key[i] = uint8_t(security >> (8 * i));
    CptKeyFold(kCptRc4, sizeof key, key, &decoder.key);
    HCryptKey cipher = CptKeyCreate(kCptRc4, decoder.key.count, decoder.key.data);
    CptCrypt(cipher, &raw, size, body);
    HandleClose(cipher);
}

void TextUnpackRecord(const uint8_t* record, const Array<uint8_t>& raw, Array<uint16_t>* out) {
    uint32_t base = record[2] | record[3] << 8;
    uint32_t width = record[4];
    ASSERT(width >= 1 && width <= 16);  // the cache refuses other widths
    out->Clear();
    if (base == 0 && width == 16 && raw.count % 2 == 0) {
        for (uint32_t i = 0; i + 1 < raw.count; i += 2) {
            uint16_t c = uint16_t(raw.data[i] | raw.data[i + 1] << 8);
            if (!c)
                break;
            out->Add(c);
        }
        out->Add(0);
        return;
    }
    // Least significant bit first; missing bits at the end read as 0, and
    // the writer pads the last byte with 0, so the last slot always ends it.
    uint32_t slots = uint32_t(uint64_t(raw.count) * 8 / width + 1);
    uint32_t mask = (1u << width) - 1;
    uint32_t accumulator = 0, bits = 0, next = 0;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        while (bits <= 24 && next < raw.count) {
            accumulator |= uint32_t(raw.data[next++]) << bits;
            bits += 8;
        }
        uint32_t code = accumulator & mask;
        accumulator >>= width;
        bits = bits > width ? bits - width : 0;
        if (!code)
            break;
        out->Add(code < 32 ? kTextPackTable[code - 1] : uint16_t(base + code - 32));
    }
    out->Add(0);
}

// ---- Filling a template ----

static const wchar_t* const kPlaceholders[9] = {
    L"num1%", L"num2%", L"num3%", L"num4%", L"num5%", L"num6%", L"str1%", L"str2%", L"str3%",
};
static const auto s_placeholderHashes = [] {
    std::array<uint32_t, 9> h{};
    for (uint32_t i = 0; i < 9; ++i)
        h[i] = StrHashNoCaseW(kPlaceholders[i]);
    return h;
}();

static void PutText(Array<uint16_t>* out, const wchar_t* s) {
    for (; *s; ++s)
        out->Add(uint16_t(*s));
}

// Digit groups with "[sep]" between them, then the number's grammatical
// number for the fix-ups.
static void PutNumber(Array<uint16_t>* out, uint32_t value) {
    wchar_t digits[12];
    uint32_t n = 0;
    do {
        digits[n++] = wchar_t(L'0' + value % 10);
        value /= 10;
    } while (value);
    bool one = n == 1 && digits[0] == L'1';
    for (uint32_t i = n; i-- > 0;) {
        out->Add(uint16_t(digits[i]));
        if (i && i % 3 == 0)
            PutText(out, L"[sep]");
    }
    PutText(out, one ? L"[sing]" : L"[plur]");
}

// The first argument of either code among a ready reference's arguments,
// at its parameter word; null when there is none.
static const uint16_t* FindArgument(const uint16_t* p, const uint16_t* end, uint32_t codeA, uint32_t codeB) {
    while (p < end) {
        uint16_t w = *p;
        uint32_t code = w - WORD_VALUE_BASE;
        if (code == codeA || code == codeB)
            return p;
        ++p;
        if (IsParamSegment(w)) {
            // A ready reference's segments hold literal segments only.
            while (*p == CONCAT_LITERAL)
                p = SkipLiteral(p + 1);
            ASSERT(*p == TERM_INTERMEDIATE);
            ++p;
        } else {
            p = IsParamLiteral(w) ? SkipLiteral(p) : SkipNumber(p);
        }
    }
    return nullptr;
}

static void PutArgument(Array<uint16_t>* out, const uint16_t* p) {
    uint16_t w = *p++;
    if (IsParamSegment(w)) {
        while (*p == CONCAT_LITERAL) {
            for (++p; *p != TERM_INTERMEDIATE; ++p)
                out->Add(*p);
            ++p;
        }
    } else if (IsParamLiteral(w)) {
        // As stored, escapes included: the fix-ups remove the backslashes.
        for (; *p != TERM_INTERMEDIATE; ++p)
            out->Add(*p);
    } else {
        uint32_t value = 0;
        TextReadNumber(p, p + 16, &value);
        PutNumber(out, value);
    }
}

// Characters 1 to 9 cannot stand in a literal segment. The string files
// are outside input, so such a character becomes one that the final check
// refuses, rather than an invalid string.
constexpr uint16_t kOutOfFormat = 0x1A;

static void FillTemplate(Array<uint16_t>* out, const uint16_t* text, const uint16_t* args, const uint16_t* argsEnd) {
    for (uint32_t i = 0; text[i]; ++i) {
        uint16_t c = text[i];
        if (c != L'%') {
            out->Add(c < STRING_CHAR_FIRST ? kOutOfFormat : c);
            continue;
        }
        if (text[i + 1] == L'%') {
            out->Add(L'%');
            ++i;
            continue;
        }
        uint32_t hash = StrHashNoCaseW(reinterpret_cast<const wchar_t*>(text + i + 1), 5);
        uint32_t close = i + 1;
        while (text[close] && text[close] != L'%')
            ++close;
        if (!text[close])
            return;  // unterminated: the rest goes
        for (uint32_t k = 0; k < 9; ++k) {
            if (hash != s_placeholderHashes[k])
                continue;
            const uint16_t* arg =
                k < 6 ? FindArgument(args, argsEnd, k + 1, k + 1) : FindArgument(args, argsEnd, k + 1, k + 4);
            if (arg)
                PutArgument(out, arg);
            break;
        }
        i = close;
    }
}

// ---- One pass ----

static void CopyRange(Array<uint16_t>& out, const uint16_t* from, const uint16_t* to) {
    out.AddRange(from, uint32_t(to - from));
}

// Copies the source, putting the filled template in place of every ready
// reference to id; references that became leaves are collected.
static void Rewrite(TextContext* context, Array<uint16_t>& out, const uint16_t* p, uint32_t wanted,
                    const uint16_t* text) {
    CDecoder& decoder = context->decoder;
    Array<CFrame>& frames = decoder.frames;
    Array<uint32_t>& ids = context->cache.collectedIds;
    frames.Clear();
    bool inArguments = false;
    for (;;) {
        uint16_t w = *p;
        if (inArguments) {
            if (w > CONCAT_LITERAL) {
                out.Add(w);
                ++p;
                if (IsParamSegment(w)) {
                    inArguments = false;
                } else {
                    const uint16_t* next = IsParamLiteral(w) ? SkipLiteral(p) : SkipNumber(p);
                    CopyRange(out, p, next);
                    p = next;
                }
                continue;
            }
            CFrame frame = frames.Pop();
            if (!frame.refsInside && frame.replaced)
                ids.Add(frame.id);
            inArguments = false;
        }
        if (w == 0) {
            out.Add(0);
            return;
        }
        if (w == TERM_INTERMEDIATE) {
            out.Add(w);
            ++p;
            inArguments = true;
            continue;
        }
        if (w == CONCAT_LITERAL) {
            const uint16_t* next = SkipLiteral(p + 1);
            CopyRange(out, p, next);
            p = next;
            continue;
        }
        bool separator = w == TEXT_SEPARATOR;
        const uint16_t* head = separator ? p + 1 : p;
        uint32_t id = 0;
        uint64_t security = 0;
        const uint16_t* args = ReadHead(head, &id, &security);
        if (id == wanted) {
            bool nested = false;
            const uint16_t* after = SkipArguments(args, &nested);
            if (!nested) {
                out.Add(CONCAT_LITERAL);
                TextParserSetSubstitute(context, id, reinterpret_cast<const wchar_t*>(text));
                FillTemplate(&out, text, args, after);
                TextParserSetSubstitute(context, id, nullptr);
                out.Add(TERM_INTERMEDIATE);
                if (!frames.Empty())
                    frames.Last().replaced = 1;
                p = after;
                continue;
            }
        }
        CopyRange(out, p, args);
        if (!frames.Empty())
            frames.Last().refsInside = 1;
        frames.Add(CFrame{id, 0, 0});
        p = args;
        inArguments = true;
    }
}

static void RequestCollected(TextContext* context, TextDecodeRequest* request) {
    Array<uint32_t>& ids = context->cache.collectedIds;
    // Requesting calls no one back, so the array stays put meanwhile.
    for (uint32_t i = 0; i < ids.count; ++i) {
        ++request->pending;
        TextCacheRequest(request->language, ids.data[i], request);
    }
    ids.Clear();
}

// Any character below 32 but the line feed is refused with the whole text.
static bool DisplayTextIsClean(const Array<uint16_t>& text) {
    for (uint32_t i = 0; i + 1 < text.count; ++i) {
        uint16_t c = text.data[i];
        if (c < 32 && c != L'\n')
            return false;
    }
    return true;
}

static void LogRefused(const Array<uint16_t>& text) {
    LogPrintfA(2, "Invalid string:");
    uint32_t count = text.count - 1;
    for (uint32_t i = 0; i < count; i += 8) {
        char line[8 * 5 + 1];
        uint32_t length = 0;
        for (uint32_t k = i; k < count && k < i + 8; ++k)
            length += StrPrintfA(line + length, sizeof(line) - length, "%04x ", text.data[k]);
        line[length] = 0;
        LogPrintfA(2, "%s", line);
    }
}

static void FinishOrWait(TextContext* context, TextDecodeRequest* request) {
    ASSERT(request->pending);
    if (--request->pending)
        return;
    const Array<uint16_t>& source = request->words[request->current];
    request->current ^= 1;
    Array<uint16_t>& text = request->words[request->current];
    TextFixup(context, &text, source.data, request->language, request->feminine);
    ASSERT(!text.Empty() && text.Last() == 0);
    if (!DisplayTextIsClean(text)) {
        LogRefused(text);
        text.Clear();
        text.Add(0);
    }
    if (request->callback)
        request->callback(request->userData, reinterpret_cast<const wchar_t*>(text.data));
    CDecoder& decoder = context->decoder;
    ListUnlink(&request->link);
    if (request->hashed) {
        decoder.requests.Remove(request);
        request->hashed = 0;
    }
    request->callback = nullptr;
    request->userData = nullptr;
    ListInsert(&decoder.freeRequests, request, kListBefore, nullptr);
}

void TextDecodeResume(TextDecodeRequest* request, uint32_t stringId, const uint8_t* record) {
    TextContext* context = TextContextGet();
    CDecoder& decoder = context->decoder;
    const Array<uint16_t>& source = request->words[request->current];
    request->current ^= 1;
    Array<uint16_t>& out = request->words[request->current];
    out.Clear();
    TextValidate(source.data, source.data + source.count, true);
    uint32_t length = record[0] | record[1] << 8;
    ASSERT(length >= kRecordHeader);  // the cache stores no shorter record
    Array<uint8_t>& raw = context->cache.rawText;
    RawBody(decoder, raw, record, length, SecurityOf(source.data, stringId));
    Array<uint16_t>& text = context->cache.unpacked;
    TextUnpackRecord(record, raw, &text);
    Rewrite(context, out, source.data, stringId, text.data);
    TextValidate(out.data, out.data + out.count, true);
    RequestCollected(context, request);
    FinishOrWait(context, request);
}

TextDecodeRequest* TextDecodeString(const uint16_t* string, TextDecodeProc callback, void* userData) {
    ASSERT(string && callback);
    ASSERT((string[0] & ~WORD_BIT_MORE) >= WORD_VALUE_BASE);
    TextContext* context = TextContextGet();
    CDecoder& decoder = DecoderOf(context);
    auto* request = ListFirstAs<TextDecodeRequest>(&decoder.freeRequests);
    if (!request)
        request = new (MEM_ALLOC(sizeof(TextDecodeRequest), kMemZero)) TextDecodeRequest;
    ListInsert(&decoder.active, request, kListBefore, nullptr);
    decoder.requests.Insert(request, RequestKey(callback, userData));
    request->hashed = 1;
    request->callback = callback;
    request->userData = userData;
    request->language = context->language;
    request->feminine = context->feminine;
    ASSERT(request->pending == 0);
    request->current = 0;
    Array<uint16_t>& words = request->words[0];
    words.Clear();
    uint32_t n = TextValidateStrict(string);
    words.AddRange(string, n);
    request->pending = 1;
    // A string id past the language's string files has no record to wait
    // for. Server texts pass TextIsValid before they get here, but a number
    // from a server encoded as a string id directly does not: such a text
    // shows empty rather than end the client.
    const uint64_t limit = TextCacheIdLimit(context);
    if (!TextValidateLimit(words.data, words.data + n, false, limit)) {
        uint32_t id = 0;
        uint64_t security = 0;
        ReadHead(words.data, &id, &security);
        LogPrintfA(2, "TextDecodeString(): text %u names a string past the %llu of language %u; shown empty", id,
                   static_cast<unsigned long long>(limit), request->language);
        words.Clear();
        words.Add(CONCAT_LITERAL);
        words.Add(TERM_INTERMEDIATE);
        words.Add(0);
        FinishOrWait(context, request);
        return request;
    }
    Array<uint32_t>& ids = context->cache.collectedIds;
    ASSERT(ids.Empty());
    CollectLeaves(decoder, ids, words.data);
    ASSERT(!ids.Empty());
    RequestCollected(context, request);
    TextCacheTick(0);
    FinishOrWait(context, request);
    return request;
}

void TextCancelDecode(TextDecodeProc callback, void* userData) {
    CDecoder& decoder = DecoderOf(TextContextGet());
    uint32_t key = RequestKey(callback, userData);
    TextDecodeRequest* next = nullptr;
    for (auto* request = static_cast<TextDecodeRequest*>(HashBucketFirst(&decoder.requests, key)); request;
         request = next) {
        next = static_cast<TextDecodeRequest*>(HashBucketNext(&decoder.requests, key, request));
        if (request->callback != callback || request->userData != userData)
            continue;
        // Stays active until its strings arrive, then finishes silently.
        request->callback = nullptr;
        request->userData = nullptr;
        decoder.requests.Remove(request);
        request->hashed = 0;
    }
}

void TextDecodeFreeIdle(TextContext* context) {
    while (auto* request = ListFirstAs<TextDecodeRequest>(&context->decoder.freeRequests)) {
        ListUnlink(&request->link);
        request->~TextDecodeRequest();
        MemFree(request);
    }
}

void TextDecodeFree(TextContext* context) {
    CDecoder& decoder = context->decoder;
    // A cancelled request may still wait for strings whose file never came
    // (one missing from the archive): it goes with the context. A request
    // whose caller still listens would outlive that caller.
    while (auto* request = ListFirstAs<TextDecodeRequest>(&decoder.active)) {
        ASSERT(!request->callback);
        ListUnlink(&request->link);
        request->~TextDecodeRequest();
        MemFree(request);
    }
    TextDecodeFreeIdle(context);
}
