#pragma once
#include <cstdint>

// Compiled-in text tables that do not come from the string files.

// The 72 short texts that the start-up, installer, download, crash-report
// and network-diagnostic windows show before any string file can be read,
// in the system's user-interface language (narrow, in the ANSI code page):
// the user's locale language when the code page can show it, else English.
// id must be at most 71.
enum : uint32_t { kConstTxtEmbCount = 72 };
const char* ConstTxtEmbGet(uint32_t id);
// The text of one language (0-10); English where a translation is missing.
const char* ConstTxtEmbGetLanguage(uint32_t id, uint32_t language);

// The string files of a language row (0-17): 99 archive-id file names,
// all null for the rows 11-16 that have none.
enum : uint32_t {
    kConstTextFileRows = 18,
    kConstTextFilesPerRow = 99,
    kConstTextStringsPerFile = 1024,
};
const wchar_t* const* ConstTextGetStringFiles(uint32_t row);

// One bit per string id (bit i of word i / 32) marking the strings stored
// enciphered; *bitCount receives 100,298 (12,538 bytes of bits).
enum : uint32_t { kConstTextEncryptedBits = 100298 };
const uint32_t* ConstTextGetEncryptedTable(uint32_t* bitCount);
