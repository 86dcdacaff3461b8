#pragma once
#include <cstdint>

// Web addresses of the pages the client opens in the user's browser (page
// kinds 1 to 51, each in the current language) and the host names of the
// servers. Output is cut to the capacity and always terminated.

constexpr uint32_t kUrlKindLast = 51;
constexpr uint32_t kUrlLanguageCount = 11;  // en kr fr de it es cht chs jpn pl ru

// An index outside 0-10 selects 0 (English).
void UrlSetLanguage(uint32_t language);

void UrlBuild(uint32_t kind, uint32_t capacity, char* out);
// Only wiki pages use the argument (a page name or a query); literal
// addresses, help articles and news kinds 21-25 take none.
void UrlBuildWithArg(uint32_t kind, const char* argument, uint32_t capacity, char* out);
// The wiki's search for the text (not empty), escaped for a query.
void UrlBuildWikiSearch(const wchar_t* search, uint32_t capacity, char* out);
// The text as UTF-8 with every byte but letters, digits and '_' escaped
// ("%" and two hexadecimal digits; a blank is "+"). Stops at the first byte
// that does not fit.
void UrlEncode(const wchar_t* text, uint32_t capacity, char* out);

// Shell "open" of the address (not empty); the shell's result as it came.
intptr_t UrlOpen(uint32_t kind);
intptr_t UrlOpenText(const char* address);
intptr_t UrlOpenTextW(const wchar_t* address);

enum : uint32_t {
    kHostNameQualified = 1,   // a trailing '.': a fully qualified name
    kHostNameSubNumber = 2,   // write the sub-number even when it is 1
};

// prefix, number, then "." and the sub-number (cut to 3 characters with its
// dot; left out when it is 1 unless asked for), ".", the domain. Domain 0 is
// the game's server domain, 1 the publisher's platform domain. Returns the
// length written.
uint32_t HostNameFormat(uint32_t domain, const wchar_t* prefix, uint32_t number, uint32_t subNumber,
                        uint32_t capacity, wchar_t* out, uint32_t flags);
