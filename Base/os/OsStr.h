#pragma once
#include <cstdarg>
#include <cstdint>

// Conversions through the ANSI code page. The result is cut and terminated at
// capacity - 1 when it does not fit; the returned length excludes the
// terminator. A null destination or a capacity of -1 is a caller's bug.
int32_t OsWideToAnsi(char* dst, const wchar_t* src, int32_t capacityBytes);
int32_t OsAnsiToWide(wchar_t* dst, const char* src, int32_t capacityChars);
// Converts exactly srcBytes bytes, zero bytes among them (each becomes a zero
// character), and adds no terminator. Returns the characters written, cut at
// capacityChars when they do not all fit.
int32_t OsAnsiToWideCount(wchar_t* dst, const char* src, uint32_t srcBytes, int32_t capacityChars);

// The C runtime's bounded formatters with Microsoft rules ("%S" is the other
// width, "%s" follows the function's width). They return the formatter's own
// result: negative when the text did not fit, and the buffer is then not
// necessarily terminated, which the string layer above settles.
int32_t OsVPrintfA(char* buffer, uint32_t capacity, const char* format, va_list args);
int32_t OsVPrintfW(wchar_t* buffer, uint32_t capacity, const wchar_t* format, va_list args);
