#pragma once
#include <cstdarg>

// Levels 0 to 3; modules log recoverable failures at level 2. A line is cut
// to 1023 characters. Any thread may log.
void LogPrintfA(int level, const char* format, ...);
void LogPrintfW(int level, const wchar_t* format, ...);
void LogVPrintfA(int level, const char* format, va_list args);
void LogVPrintfW(int level, const wchar_t* format, va_list args);
