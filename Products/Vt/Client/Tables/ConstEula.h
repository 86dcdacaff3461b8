#pragma once
#include "ConstTable.h"
#include <cstdint>

// The end-user licence agreement by account territory (the territory code
// of the login reply): its version and its text file for each text
// language. Read-only static data.

namespace ConstEula {

constexpr uint32_t kLanguageCount = 11;  // text languages 0..10

struct CEula {
    uint32_t territory;  // equals the row
    uint32_t version;    // 0: the territory's players are not asked
    const wchar_t* files[kLanguageCount];  // archive names of the text files
};
static_assert(sizeof(void*) != 4 || sizeof(CEula) == 52);

}  // namespace ConstEula

constexpr uint32_t kConstEulaCount = 7;  // territories 0..6 shipped
constexpr uint32_t kConstEulaNoTerritory = 0xFFFFFFFFu;

// The rows behind the lookups, by territory.
ConstTable<ConstEula::CEula>& ConstEulaTable();

// The territory comes from the login reply: one without a row is logged and
// gives null.
const ConstEula::CEula* ConstEulaGet(uint32_t territory);

// Whether the login must ask for the agreement: the territory is known
// (not kConstEulaNoTerritory), has a row, and the row's version is neither
// 0 nor the version recorded for the account.
bool ConstEulaMustAsk(uint32_t territory, uint32_t recordedVersion);

// The agreement's text file for a text language; a language above 10 uses
// language 0's file.
const wchar_t* ConstEulaFile(const ConstEula::CEula* eula, uint32_t language);
