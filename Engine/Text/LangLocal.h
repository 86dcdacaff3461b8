#pragma once
#include <cstdint>

// The rules behind LangApi.h with the user's locale language given, so that
// every locale can be tried on one machine.
void LangListBuild(uint32_t userLanguage);
uint32_t LangDistrictLanguageOrDefault(uint32_t language, uint32_t userLanguage);
// The language whose embedded texts a system shows: its locale language
// when the ANSI code page (as OsCodePageIndex classes it) can show that
// language's characters, else English.
uint32_t ConstTxtEmbLanguage(uint32_t codePageIndex, uint32_t userLanguage);
