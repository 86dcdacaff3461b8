/*
 * Keeps the game's languages with the text ids of their names. At start-up it orders them for
 * display with the user's locale language first. It answers which languages a district may carry,
 * and which language the text service should use. The display list is filled once, from the static
 * initializer, and is only read after that. The district and text-language choices are computed
 * from their arguments and the fixed table.
 */
#include "LangApi.h"
#include "LangLocal.h"
#include "EdError.h"
#include "OsLocale.h"
#include <iterator>

namespace {

// One language: its id and the string ids of its short and long names.
struct CLanguage {
    uint32_t id;
    uint32_t nameId;
    uint32_t longNameId;
};

}  // namespace

// In id order.
static const CLanguage kLanguages[] = {
    {0, 2563, 57796},   {1, 2564, 57797},   {2, 2565, 57798},   {3, 2566, 57799},
    {4, 2567, 57800},   {5, 2568, 57801},   {6, 2569, 57802},   {7, 2570, 57803},
    {8, 57795, 57804},  {9, 44179, 57805},  {10, 58781, 58782}, {17, 2572, 57806},
};
constexpr uint32_t kLanguageCount = 12;
static_assert(std::size(kLanguages) == kLanguageCount);

static const CLanguage* s_list[kLanguageCount];

// When userLanguage is not in the table, first stays 0, so English leads and the list keeps table
// order. For example, user language 8 gives 8, 0-7, 9, 10, 17.
void LangListBuild(uint32_t userLanguage) {
    uint32_t first = 0;
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        if (kLanguages[i].id == userLanguage)
            first = i;
    }
    uint32_t n = 0;
    s_list[n++] = &kLanguages[first];
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        if (i != first)
            s_list[n++] = &kLanguages[i];
    }
}

// Filled before the program's entry and never changed after.
static const bool s_listBuilt = [] {
    LangListBuild(OsGetUserLanguage());
    return true;
}();

uint32_t LangGetCount() {
    return kLanguageCount;
}

uint32_t LangGetByIndex(uint32_t index) {
    ASSERT(index < kLanguageCount);
    return s_list[index]->id;
}

uint32_t LangGetNameIdByIndex(uint32_t index) {
    ASSERT(index < kLanguageCount);
    return s_list[index]->nameId;
}

// Languages 6 and 8-17 are refused.
bool LangIsDistrictLanguage(uint32_t language) {
    return language <= 5 || language == 7;
}

// For example, language 6 with user language 3 gives 3, and with user language 8 gives 0.
uint32_t LangDistrictLanguageOrDefault(uint32_t language, uint32_t userLanguage) {
    if (LangIsDistrictLanguage(language))
        return language;
    return LangIsDistrictLanguage(userLanguage) ? userLanguage : 0;
}

uint32_t LangGetDistrictLanguageOrDefault(uint32_t language) {
    return LangDistrictLanguageOrDefault(language, OsGetUserLanguage());
}

// A linear search over the twelve entries; null for an id not in the table, such as 11-16 or 18.
static const CLanguage* Find(uint32_t language) {
    for (const CLanguage& l : kLanguages) {
        if (l.id == language)
            return &l;
    }
    return nullptr;
}

uint32_t LangGetDistrictLanguageNameId(uint32_t language) {
    const CLanguage* l = Find(language);
    return l ? l->nameId : kLangNameNone;
}

uint32_t LangGetDistrictLanguageLongNameId(uint32_t language) {
    const CLanguage* l = Find(language);
    return l ? l->longNameId : kLangNameNone;
}

// Only 0-10 are tried, so language 17 is never chosen even when its files are there; user language
// 17 falls to the first available of 0-10.
uint32_t LangChooseTextLanguage(uint32_t userLanguage, bool (*available)(uint32_t language)) {
    ASSERT(available);
    if (userLanguage <= 10 && available(userLanguage))
        return userLanguage;
    for (uint32_t language = 0; language <= 10; ++language) {
        if (available(language))
            return language;
    }
    return 0;
}
