#include "Log.h"
#include "EdError.h"
#include <cstdio>
#include <cwchar>

// Until the log queue and its sinks exist, lines go to the standard error.
void LogVPrintfW(int level, const wchar_t* format, va_list args) {
    ASSERT(format && level >= 0 && level <= 3);
    wchar_t line[1024];
    if (_vsnwprintf(line, 1023, format, args) < 0)
        line[1023] = 0;
    line[1023] = 0;
    fwprintf(stderr, L"(%d) %ls\n", level, line);
}

void LogVPrintfA(int level, const char* format, va_list args) {
    ASSERT(format && level >= 0 && level <= 3);
    char line[1024];
    if (_vsnprintf(line, 1023, format, args) < 0)
        line[1023] = 0;
    line[1023] = 0;
    fprintf(stderr, "(%d) %s\n", level, line);
}

void LogPrintfA(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintfA(level, format, args);
    va_end(args);
}

void LogPrintfW(int level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintfW(level, format, args);
    va_end(args);
}
