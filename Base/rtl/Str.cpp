/*
 * Provides bounded copies, compares, searches, number parsing, formatting, tokenising, UTF-8
 * conversion and hashing over narrow and wide strings, mostly as one template per job instantiated
 * for char and wchar_t. Each template takes a key or value function that decides case folding or
 * signedness, so the A and W entry points differ only in the lambda or fold they pass. Bounded
 * copies go through CopyIn, which keeps one slot for the terminator; CatIn builds on it and the
 * tokeniser on StrChrW.
 */
#include "Str.h"
#include "EdError.h"
#include "Mem.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// ---- Memory primitives ----

int MemCompare(const void* a, const void* b, uint32_t length) {
    int r = memcmp(a, b, length);
    // memcmp only promises a sign, so it is reduced to exactly -1, 0 or 1; any negative r becomes
    // -1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

uint32_t MemMove(void* destination, const void* source, uint32_t length) {
    memmove(destination, source, length);
    return length;
}

void MemCopy(void* destination, const void* source, uint32_t length) {
    memcpy(destination, source, length);
}

void MemFill(void* destination, uint8_t byte, uint32_t length) {
    memset(destination, byte, length);
}

void MemZero(void* destination, uint32_t length) {
    memset(destination, 0, length);
}

char HexDigit(uint32_t value) {
    // Only the low four bits pick the digit, so 0x1F gives 'F' and 26 gives 'A'.
    return "0123456789ABCDEF"[value & 15];
}

wchar_t CharLowerW(wchar_t c) {
    if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDD && c != 0xD7 && c != 0xD8))
        return wchar_t(c + 0x20);
    return c;
}

// Only A-Z fold; the narrow compares then see signed bytes, the wide ones
// unsigned code units.
static inline int FoldA(char c) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : static_cast<signed char>(c);
}

static inline unsigned FoldW(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? unsigned(c) + 0x20 : unsigned(c);
}

// ---- Lengths and searches ----

uint32_t StrLenA(const char* s) {
    return uint32_t(strlen(s));
}

uint32_t StrLenW(const wchar_t* s) {
    return uint32_t(wcslen(s));
}

uint32_t StrSizeA(const char* s) {
    return StrLenA(s) + 1;
}

uint32_t StrSizeW(const wchar_t* s) {
    // Bytes, not characters: "ab" gives (2 + 1) * 2 = 6.
    return (StrLenW(s) + 1) * uint32_t(sizeof(wchar_t));
}

template <class C>
static const C* ChrIn(const C* s, C c, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // The match is tested before the terminator so that c = 0 returns the terminator's address
        // rather than null.
        if (s[i] == c)
            return s + i;
        if (!s[i])
            break;
    }
    return nullptr;
}

const char* StrChrA(const char* s, char c, uint32_t n) {
    return ChrIn(s, c, n);
}

const wchar_t* StrChrW(const wchar_t* s, wchar_t c, uint32_t n) {
    return ChrIn(s, c, n);
}

template <class C>
static const C* RChrIn(const C* s, C c) {
    const C* found = nullptr;
    // The loop stops at the terminator, so searching for 0 always gives null; the last match wins
    // because found is overwritten.
    for (; *s; ++s) {
        if (*s == c)
            found = s;
    }
    return found;
}

const char* StrRChrA(const char* s, char c) {
    return RChrIn(s, c);
}

const wchar_t* StrRChrW(const wchar_t* s, wchar_t c) {
    return RChrIn(s, c);
}

// ---- Compares ----

template <class C, class Key>
static int CompareIn(const C* a, const C* b, uint32_t n, Key key) {
    for (uint32_t i = 0; i < n; ++i) {
        auto x = key(a[i]);
        auto y = key(b[i]);
        // Keys are compared before the terminator test, so a shorter string sorts first: "ab"
        // against "abc" meets 0 against 'c' and returns -1.
        if (x != y)
            return x < y ? -1 : 1;
        // Only a needs testing: the keys just matched, and no key function maps a nonzero
        // character to 0, so b ends here too.
        if (!a[i])
            break;
    }
    return 0;
}

int StrCompareA(const char* a, const char* b, uint32_t n) {
    // Signed bytes: 0x80 keys as -128 and sorts before 'A'.
    return CompareIn(a, b, n, [](char c) { return int(static_cast<signed char>(c)); });
}

int StrCompareW(const wchar_t* a, const wchar_t* b, uint32_t n) {
    return CompareIn(a, b, n, [](wchar_t c) { return unsigned(c); });
}

int StrCompareNoCaseA(const char* a, const char* b, uint32_t n) {
    return CompareIn(a, b, n, FoldA);
}

int StrCompareNoCaseW(const wchar_t* a, const wchar_t* b, uint32_t n) {
    return CompareIn(a, b, n, FoldW);
}

// ---- Copies ----

static size_t BoundedLength(const char* s, size_t n) {
    return strnlen(s, n);
}

static size_t BoundedLength(const wchar_t* s, size_t n) {
    return wcsnlen(s, n);
}

template <class C>
static uint32_t CopyIn(C* destination, const C* source, uint32_t capacity, bool lower) {
    if (!capacity)
        return 0;
    // Bounded by capacity - 1, so the source need not be terminated within capacity and one slot
    // stays free for the terminator; capacity 4 with "hello" copies "hel".
    uint32_t length = uint32_t(BoundedLength(source, capacity - 1));
    if (lower) {
        for (uint32_t i = 0; i < length; ++i) {
            C c = source[i];
            destination[i] = c >= 'A' && c <= 'Z' ? C(c + 0x20) : c;
        }
    } else {
        memcpy(destination, source, length * sizeof(C));
    }
    // Written even when length is 0, so capacity 1 yields an empty string.
    destination[length] = 0;
    return length;
}

void StrCopyA(char* destination, const char* source, uint32_t capacity) {
    CopyIn(destination, source, capacity, false);
}

void StrCopyW(wchar_t* destination, const wchar_t* source, uint32_t capacity) {
    CopyIn(destination, source, capacity, false);
}

uint32_t StrCopyCountW(wchar_t* destination, const wchar_t* source, uint32_t capacity) {
    return CopyIn(destination, source, capacity, false);
}

void StrCopyLowerW(wchar_t* destination, const wchar_t* source, uint32_t capacity) {
    CopyIn(destination, source, capacity, true);
}

void StrLowerW(wchar_t* s, uint32_t capacity) {
    // With capacity 0 or 1 the condition fails at once and nothing changes.
    for (uint32_t i = 0; i + 1 < capacity && s[i]; ++i) {
        if (s[i] >= L'A' && s[i] <= L'Z')
            s[i] = wchar_t(s[i] + 0x20);
    }
}

template <class C>
static void CatIn(C* destination, const C* source, uint32_t capacity) {
    if (!capacity)
        return;
    uint32_t length = 0;
    // The scan is bounded by capacity so an unterminated destination is never read past its end.
    while (length < capacity && destination[length])
        ++length;
    ASSERT(length < capacity);  // the destination was never terminated inside its capacity
    // Only the room left is offered: capacity 8 with "abc" and source "defgh" copies 4 characters
    // and gives "abcdefg".
    CopyIn(destination + length, source, capacity - length, false);
}

void StrCatA(char* destination, const char* source, uint32_t capacity) {
    CatIn(destination, source, capacity);
}

void StrCatW(wchar_t* destination, const wchar_t* source, uint32_t capacity) {
    CatIn(destination, source, capacity);
}

char* StrDupA(const char* s) {
    uint32_t size = StrSizeA(s);
    // size counts the terminator (in bytes for the wide form), so the block covers the whole
    // terminated string.
    return static_cast<char*>(MemAllocCopy(s, size, 0, "Str", __LINE__));
}

wchar_t* StrDupW(const wchar_t* s) {
    uint32_t size = StrSizeW(s);
    return static_cast<wchar_t*>(MemAllocCopy(s, size, 0, "Str", __LINE__));
}

// ---- Finding ----

template <class C, class Key>
static const C* FindIn(const C* text, const C* pattern, Key key) {
    if (!*pattern)
        return text;
    for (; *text; ++text) {
        uint32_t i = 0;
        // At each text position the pattern is matched character by character; when the text ends
        // first, its 0 keys differently from the pattern's nonzero character, so matching stops
        // without reading further. "abcabd" with "abd" fails at offset 0 and returns text + 3.
        while (pattern[i] && key(text[i]) == key(pattern[i]))
            ++i;
        if (!pattern[i])
            return text;
    }
    return nullptr;
}

const char* StrFindA(const char* text, const char* pattern) {
    // Identity key, so this search is case-sensitive.
    return FindIn(text, pattern, [](char c) { return c; });
}

const wchar_t* StrFindW(const wchar_t* text, const wchar_t* pattern) {
    return FindIn(text, pattern, [](wchar_t c) { return c; });
}

const char* StrFindNoCaseA(const char* text, const char* pattern) {
    return FindIn(text, pattern, FoldA);
}

const wchar_t* StrFindNoCaseW(const wchar_t* text, const wchar_t* pattern) {
    return FindIn(text, pattern, FoldW);
}

// ---- Numbers ----
// long is 32 bits on Windows in both the 32- and the 64-bit build, so the
// runtime's clamping on overflow gives the 32-bit limits.

int32_t StrToIntA(const char* text, const char** end, int base) {
    char* stop;
    // stop equals text when no digits were parsed, so callers can tell an empty parse from a
    // parsed zero.
    long value = strtol(text, &stop, base);
    if (end)
        *end = stop;
    return int32_t(value);
}

int32_t StrToIntW(const wchar_t* text, const wchar_t** end, int base) {
    wchar_t* stop;
    long value = wcstol(text, &stop, base);
    if (end)
        *end = stop;
    return int32_t(value);
}

uint32_t StrToUintA(const char* text, const char** end, int base) {
    char* stop;
    unsigned long value = strtoul(text, &stop, base);
    if (end)
        *end = stop;
    return uint32_t(value);
}

uint32_t StrToUintW(const wchar_t* text, const wchar_t** end, int base) {
    wchar_t* stop;
    unsigned long value = wcstoul(text, &stop, base);
    if (end)
        *end = stop;
    return uint32_t(value);
}

float StrToFloatW(const wchar_t* text, const wchar_t** end) {
    wchar_t* stop;
    double value = wcstod(text, &stop);
    if (end)
        *end = stop;
    return float(value);
}

// ---- Formatting ----
// The Microsoft formatters return -1 when the text does not fit and leave
// the buffer unterminated when it fills exactly: both cases are cut here.

uint32_t StrVPrintfA(char* buffer, uint32_t capacity, const char* format, va_list args) {
    if (!capacity)
        return 0;
    int r = _vsnprintf(buffer, capacity, format, args);
    // Only a result that fits with its terminator passes through; capacity 4 with "hello" gets -1,
    // is cut to "hel" and returns 3.
    if (r >= 0 && uint32_t(r) < capacity)
        return uint32_t(r);
    buffer[capacity - 1] = 0;
    return capacity - 1;
}

uint32_t StrVPrintfW(wchar_t* buffer, uint32_t capacity, const wchar_t* format, va_list args) {
    if (!capacity)
        return 0;
    int r = _vsnwprintf(buffer, capacity, format, args);
    if (r >= 0 && uint32_t(r) < capacity)
        return uint32_t(r);
    buffer[capacity - 1] = 0;
    return capacity - 1;
}

uint32_t StrPrintfA(char* buffer, uint32_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t length = StrVPrintfA(buffer, capacity, format, args);
    va_end(args);
    return length;
}

uint32_t StrPrintfW(wchar_t* buffer, uint32_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t length = StrVPrintfW(buffer, capacity, format, args);
    va_end(args);
    return length;
}

// ---- Tokens ----

// Shared by the tokenisers: emit(c) receives each character taken.
template <class Emit>
static bool TokenIn(const wchar_t** cursor, const wchar_t* delimiters, Emit emit) {
    ASSERT(cursor && *cursor && delimiters);
    // The c test keeps the terminator from counting as a delimiter, since StrChrW would otherwise
    // find it in the delimiter string.
    auto isDelimiter = [delimiters](wchar_t c) { return c && StrChrW(delimiters, c) != nullptr; };
    const wchar_t* p = *cursor;
    bool quoted = false;
    // Leading delimiters are skipped; a double quote among them ends the skip and opens a quoted
    // token.
    while (isDelimiter(*p)) {
        if (*p++ == L'"') {
            quoted = true;
            break;
        }
    }
    bool taken = false;
    // A quoted token ends only at the next double quote or the terminator. With delimiters space
    // and double quote and the text two spaces, "a b", space, c, the token is a b and the cursor
    // is left at the space before c.
    for (; *p && !(quoted ? *p == L'"' : isDelimiter(*p)); ++p) {
        emit(*p);
        taken = true;
    }
    if (quoted && *p == L'"')
        ++p;
    *cursor = p;
    // An empty or all-delimiter input takes nothing and returns false, though the cursor still
    // moves past the delimiters.
    return taken || quoted;
}

bool StrTokenW(const wchar_t** cursor, wchar_t* out, uint32_t capacity, const wchar_t* delimiters) {
    ASSERT(!out || capacity);  // an output that cannot hold its terminator
    uint32_t stored = 0;
    bool found = TokenIn(cursor, delimiters, [&](wchar_t c) {
        // stored + 1 < capacity keeps one slot for the terminator; characters past it are still
        // consumed, so capacity 3 and token "abcd" store "ab" and leave the cursor after the 'd'.
        if (out && stored + 1 < capacity)
            out[stored++] = c;
    });
    if (out)
        out[stored] = 0;
    return found;
}

// ---- UTF-8 ----

static inline uint32_t Utf8Bytes(wchar_t c) {
    // UTF-8 length of a single code unit; a surrogate counts as three bytes on its own.
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

uint32_t StrWideToUtf8(char* destination, const wchar_t* source, uint32_t capacityBytes) {
    if (!capacityBytes)
        return 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    uint32_t written = 0;
    for (; *source; ++source) {
        unsigned c = *source;
        uint32_t bytes = Utf8Bytes(wchar_t(c));
        // written + bytes must stay below capacity: with capacity 4 and the units 0xE9 then
        // 0x20AC, the first takes 2 bytes, then 3 >= 4 - 2 stops the loop, returning 2.
        if (bytes >= capacityBytes - written)  // no room left for the terminator
            break;
        if (bytes == 1) {
            out[written++] = uint8_t(c);
        } else if (bytes == 2) {
            out[written++] = uint8_t(0xC0 | (c >> 6));
            out[written++] = uint8_t(0x80 | (c & 0x3F));
        } else {
            out[written++] = uint8_t(0xE0 | (c >> 12));
            out[written++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            out[written++] = uint8_t(0x80 | (c & 0x3F));
        }
    }
    out[written] = 0;
    return written;
}

uint32_t StrUtf8ToWide(wchar_t* destination, const char* source, uint32_t capacityChars) {
    if (!capacityChars)
        return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(source);
    uint32_t written = 0;
    while (*p && written + 1 < capacityChars) {
        uint8_t lead = *p++;
        unsigned c;
        int more;
        if (lead < 0x80) {
            c = lead;
            more = 0;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            more = 2;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            more = 1;
        } else {
            continue;  // a stray continuation byte or a four-byte lead
        }
        bool ended = false;
        // Each continuation adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
        for (; more; --more) {
            uint8_t b = *p;
            if (!b) {
                ended = true;  // the text stops inside the character: drop it
                break;
            }
            ++p;
            c <<= 6;
            if ((b & 0xC0) == 0x80)
                c |= b & 0x3F;
        }
        if (ended)
            break;
        destination[written++] = wchar_t(c);
    }
    destination[written] = 0;
    return written;
}

uint32_t StrUtf8Size(const wchar_t* source, uint32_t n) {
    // Starts at 1 for the terminator; 'a' followed by 0xE9 gives 1 + 1 + 2 = 4.
    uint32_t size = 1;
    for (uint32_t i = 0; i < n && source[i]; ++i)
        size += Utf8Bytes(source[i]);
    return size;
}

// ---- Hash ----

static const uint32_t kHashMix[16] = {
    0x92b9a528, 0x25d4fc88, 0xedcbefb8, 0x51063a80, 0x91341c61, 0x0261229d, 0x726f48ed, 0xce1c088c,
    0x76253eb5, 0x31e3a0de, 0xa2aad215, 0xca7d6d27, 0xa5f98970, 0x0541c365, 0x3c14ff04, 0x5056af4f,
};

template <class C, class Value>
static uint32_t HashIn(const C* s, uint32_t n, Value value) {
    uint32_t h = 0xe2c15c9d, a = 0x2170a28a, r = 0x325d1eae;
    for (uint32_t i = 0; i < n && s[i]; ++i) {
        // Each character is shifted into h, whose low four bits pick a word of kHashMix to add to
        // a; r takes in a + h at every step, so the result depends on order as well as content.
        h = (h << 3) ^ value(s[i]);
        a += kHashMix[h & 15];
        r ^= a + h;
    }
    return r;
}

uint32_t StrHashA(const char* s, uint32_t n) {
    return HashIn(s, n, [](char c) { return uint32_t(int32_t(static_cast<signed char>(c))); });
}

uint32_t StrHashW(const wchar_t* s, uint32_t n) {
    return HashIn(s, n, [](wchar_t c) { return uint32_t(c); });
}

uint32_t StrHashNoCaseW(const wchar_t* s, uint32_t n) {
    // Folds a-z up, not down, so the hash equals StrHashW's on upper-case text.
    return HashIn(s, n, [](wchar_t c) { return uint32_t(c >= L'a' && c <= L'z' ? c - 0x20 : c); });
}
