#pragma once
#include <cstdint>

// Language index of the game's text tables: 0 English (and anything the game
// has no text for), 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish,
// 6 traditional Chinese, 7 simplified Chinese, 8 Japanese, 9 Polish,
// 10 Russian.
uint32_t OsGetUserLanguage();
uint32_t OsLanguageFromLcid(uint32_t lcid);  // the rule behind the above

// 5 Japanese, 4 simplified Chinese, 2 Korean, 3 traditional Chinese,
// 6 central European, 7 Cyrillic, 1 western, 0 any other ANSI code page.
uint32_t OsGetCodePageIndex();
uint32_t OsCodePageIndex(uint32_t codePage);

// 0 for the North American country codes (1, 2), 1 for Korea (82), -1 else.
int32_t OsGetSystemCountry();
