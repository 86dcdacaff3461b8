#pragma once
#include <cstdarg>
#include <cstdint>

// Byte and string primitives that every module uses in place of the C
// runtime's. Narrow strings are 8-bit and compare as signed bytes; wide
// strings are UTF-16 code units and compare unsigned. Only A-Z and a-z ever
// change case. Bounded operations take the destination's capacity (bytes
// for narrow, characters for wide) and leave a terminated string whenever
// the capacity is at least 1; a capacity of 0 writes nothing.
//
// Nothing here includes <windows.h>: CharLowerW below is the client's own
// table, not the Win32 function of the same name. Where both are visible
// the argument type picks ours (a character, not a string pointer).

static_assert(sizeof(wchar_t) == 2, "wide text is UTF-16");

// A count of characters that means "up to the terminator".
constexpr uint32_t kStrUnbounded = 0xFFFFFFFFu;

// Memory primitives.
int MemCompare(const void* a, const void* b, uint32_t length);  // -1, 0, 1; bytes unsigned
uint32_t MemMove(void* destination, const void* source, uint32_t length);  // overlap allowed; returns length
void MemCopy(void* destination, const void* source, uint32_t length);      // ranges must not overlap
void MemFill(void* destination, uint8_t byte, uint32_t length);
void MemZero(void* destination, uint32_t length);
char HexDigit(uint32_t value);  // upper-case digit of the low four bits
// +0x20 on 0x41-0x5A and on 0xC0-0xDD except 0xD7 and 0xD8.
wchar_t CharLowerW(wchar_t c);

// Lengths: StrLen without the terminator, StrSize in bytes with it.
uint32_t StrLenA(const char* s);
uint32_t StrLenW(const wchar_t* s);
uint32_t StrSizeA(const char* s);
uint32_t StrSizeW(const wchar_t* s);

// The first c among the first n characters, the terminator included (so c
// = 0 finds the end when it lies within n).
const char* StrChrA(const char* s, char c, uint32_t n = kStrUnbounded);
const wchar_t* StrChrW(const wchar_t* s, wchar_t c, uint32_t n = kStrUnbounded);
// The last c before the terminator.
const char* StrRChrA(const char* s, char c);
const wchar_t* StrRChrW(const wchar_t* s, wchar_t c);

// -1, 0 or 1 over at most n characters; stops after a common terminator.
int StrCompareA(const char* a, const char* b, uint32_t n = kStrUnbounded);
int StrCompareW(const wchar_t* a, const wchar_t* b, uint32_t n = kStrUnbounded);
int StrCompareNoCaseA(const char* a, const char* b, uint32_t n = kStrUnbounded);
int StrCompareNoCaseW(const wchar_t* a, const wchar_t* b, uint32_t n = kStrUnbounded);

// Copy at most capacity - 1 characters and terminate.
void StrCopyA(char* destination, const char* source, uint32_t capacity);
void StrCopyW(wchar_t* destination, const wchar_t* source, uint32_t capacity);
uint32_t StrCopyCountW(wchar_t* destination, const wchar_t* source, uint32_t capacity);  // characters copied
void StrCopyLowerW(wchar_t* destination, const wchar_t* source, uint32_t capacity);      // folds A-Z
void StrLowerW(wchar_t* s, uint32_t capacity);  // folds A-Z in place, at most capacity - 1 characters
// Appends so that the whole stays within capacity. The destination must
// already be terminated within its capacity.
void StrCatA(char* destination, const char* source, uint32_t capacity);
void StrCatW(wchar_t* destination, const wchar_t* source, uint32_t capacity);

// A copy in a new heap block; the caller frees it with MemFree.
char* StrDupA(const char* s);
wchar_t* StrDupW(const wchar_t* s);

// First occurrence of pattern; an empty pattern gives the text itself.
const char* StrFindA(const char* text, const char* pattern);
const wchar_t* StrFindW(const wchar_t* text, const wchar_t* pattern);
const char* StrFindNoCaseA(const char* text, const char* pattern);
const wchar_t* StrFindNoCaseW(const wchar_t* text, const wchar_t* pattern);

// The C runtime's conversions: base 0 accepts the 0x and 0 prefixes; end
// (may be null) receives where parsing stopped.
int32_t StrToIntA(const char* text, const char** end, int base);
int32_t StrToIntW(const wchar_t* text, const wchar_t** end, int base);
uint32_t StrToUintA(const char* text, const char** end, int base);
uint32_t StrToUintW(const wchar_t* text, const wchar_t** end, int base);
float StrToFloatW(const wchar_t* text, const wchar_t** end);

// Bounded formatting with the Microsoft C runtime's rules (in the wide
// forms %s is wide and %S narrow; the other way round in the narrow forms).
// Returns the length written without the terminator. Output that does not
// fit is cut to capacity - 1 characters: truncation is not an error.
uint32_t StrPrintfA(char* buffer, uint32_t capacity, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));
uint32_t StrPrintfW(wchar_t* buffer, uint32_t capacity, const wchar_t* format, ...);
uint32_t StrVPrintfA(char* buffer, uint32_t capacity, const char* format, va_list args)
    __attribute__((format(ms_printf, 3, 0)));
uint32_t StrVPrintfW(wchar_t* buffer, uint32_t capacity, const wchar_t* format, va_list args);

// Takes the next token from *cursor and moves the cursor past every
// character taken. When the double quote is among the delimiters, a token
// that starts after one runs to the next double quote (delimiters inside
// it are kept) and the closing quote is stepped over. At most capacity - 1
// characters are stored, further ones passed over; out may be null (the
// token is skipped). True when a character was taken or the token was
// quoted, so an empty quoted token counts.
bool StrTokenW(const wchar_t** cursor, wchar_t* out, uint32_t capacity, const wchar_t* delimiters);

// UTF-8, one code unit at a time (surrogates are not paired). Both return
// what they wrote without the terminator, which is written whenever the
// capacity is at least 1; a character whose bytes would leave no room for
// the terminator is not written, and conversion stops there.
uint32_t StrWideToUtf8(char* destination, const wchar_t* source, uint32_t capacityBytes);
uint32_t StrUtf8ToWide(wchar_t* destination, const char* source, uint32_t capacityChars);
// Bytes of the UTF-8 form of at most n code units, terminator included.
uint32_t StrUtf8Size(const wchar_t* source, uint32_t n = kStrUnbounded);

// The program's string hash, which every hash table and keyword table keys
// by. Over at most n characters, stopping at the terminator. Narrow bytes
// are sign-extended, so StrHashA and StrHashW agree on ASCII text;
// StrHashNoCaseW hashes a-z as A-Z.
uint32_t StrHashA(const char* s, uint32_t n = kStrUnbounded);
uint32_t StrHashW(const wchar_t* s, uint32_t n = kStrUnbounded);
uint32_t StrHashNoCaseW(const wchar_t* s, uint32_t n = kStrUnbounded);

// Mutable overloads of the searches, for callers that own the text.
inline char* StrChrA(char* s, char c, uint32_t n = kStrUnbounded) {
    return const_cast<char*>(StrChrA(const_cast<const char*>(s), c, n));
}
inline wchar_t* StrChrW(wchar_t* s, wchar_t c, uint32_t n = kStrUnbounded) {
    return const_cast<wchar_t*>(StrChrW(const_cast<const wchar_t*>(s), c, n));
}
inline char* StrRChrA(char* s, char c) {
    return const_cast<char*>(StrRChrA(const_cast<const char*>(s), c));
}
inline wchar_t* StrRChrW(wchar_t* s, wchar_t c) {
    return const_cast<wchar_t*>(StrRChrW(const_cast<const wchar_t*>(s), c));
}
inline char* StrFindA(char* text, const char* pattern) {
    return const_cast<char*>(StrFindA(const_cast<const char*>(text), pattern));
}
inline wchar_t* StrFindW(wchar_t* text, const wchar_t* pattern) {
    return const_cast<wchar_t*>(StrFindW(const_cast<const wchar_t*>(text), pattern));
}
