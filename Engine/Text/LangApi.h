#pragma once
#include <cstdint>

// The game's languages: 0 English, 1 Korean, 2 French, 3 German, 4 Italian,
// 5 Spanish, 6 traditional Chinese, 7 simplified Chinese, 8 Japanese,
// 9 Polish, 10 Russian, 17 a further language with its own string files;
// 11-16 are not used and 18 means any or none.
enum : uint32_t {
    kLangAny = 18,
    kLangNameNone = 100298,  // the empty text
};

// The twelve languages in display order: the user's locale language first,
// then the others in id order. index must be below LangGetCount().
uint32_t LangGetCount();
uint32_t LangGetByIndex(uint32_t index);
// The text id of the name of the language at that index.
uint32_t LangGetNameIdByIndex(uint32_t index);

// A game district may carry one of the languages 0-5 and 7.
bool LangIsDistrictLanguage(uint32_t language);
// The language itself when it is a district language, else the user's
// locale language when that is one, else 0.
uint32_t LangGetDistrictLanguageOrDefault(uint32_t language);
// Text ids naming a language (100298 for any id without a name).
uint32_t LangGetDistrictLanguageNameId(uint32_t language);
uint32_t LangGetDistrictLanguageLongNameId(uint32_t language);

// The language the start-up chooses for the text service: the user's
// locale language when its string files are there, else the first of 0-10
// that has them (0 when none has).
uint32_t LangChooseTextLanguage(uint32_t userLanguage, bool (*available)(uint32_t language));
