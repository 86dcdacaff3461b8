#include "Bench.h"
#include "Str.h"
#include <cstdio>
#include <cstring>

// The string primitives beside the C runtime's: the hash (against strlen,
// the cheapest pass over the same bytes), bounded copy against memcpy of a
// known length, and bounded formatting against the C99 snprintf.
BENCH(StrPrimitives) {
    static const char kText[] = "Textures/Characters/Warrior/Armour_Heavy_Plate_02.dds";
    const uint32_t length = sizeof(kText) - 1;
    // Read through a volatile pointer so that no call is folded away.
    const char* volatile text = kText;
    uint32_t sink = 0;
    BenchRun("StrHashA 54 chars", length, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            sink += StrHashA(text);
        BenchKeep(&sink);
    });
    BenchRun("strlen 54 chars", length, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            sink += uint32_t(strlen(text));
        BenchKeep(&sink);
    });

    char dest[128];
    BenchRun("StrCopyA 54 chars", length, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            StrCopyA(dest, text, sizeof(dest));
        BenchKeep(dest);
    });
    BenchRun("memcpy 54 bytes", length, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            memcpy(dest, text, length);
        BenchKeep(dest);
    });

    BenchRun("StrPrintfA \"%s %u %08x\"", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            StrPrintfA(dest, sizeof(dest), "%s %u %08x", "file", unsigned(i), unsigned(i));
        BenchKeep(dest);
    });
    BenchRun("snprintf \"%s %u %08x\"", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i)
            snprintf(dest, sizeof(dest), "%s %u %08x", "file", unsigned(i), unsigned(i));
        BenchKeep(dest);
    });
}
