#include "Bench.h"
#include <cstdarg>
#include <cstdio>

// The client formats through the Microsoft C runtime (its %S, %p and -1 on
// overflow are the system's formats); this shows what that costs beside
// the C99 printf that mingw-w64 puts under C++.
static int MsvcrtFormat(char* dest, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = _vsnprintf(dest, capacity, format, args);
    va_end(args);
    return result;
}

BENCH(Format) {
    char line[128];
    BenchRun("msvcrt _vsnprintf \"%s %u %08x\"", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            MsvcrtFormat(line, sizeof(line), "%s %u %08x", "file", unsigned(i), unsigned(i));
        BenchKeep(line);
    });
    BenchRun("mingw snprintf \"%s %u %08x\"", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            snprintf(line, sizeof(line), "%s %u %08x", "file", unsigned(i), unsigned(i));
        BenchKeep(line);
    });
}
