/*
 * Builds one row per account territory from a shared list of agreement file names, and answers
 * which file to show and whether the login must ask. ConstEulaMustAsk looks rows up through
 * ConstEulaGet, and ConstEulaFile reads a row that ConstEulaGet returned.
 */
#include "ConstEula.h"
#include "ConstFileNameLocal.h"
#include "EdError.h"
#include "Log.h"
#include <iterator>

using ConstEula::CEula;
using ConstEula::kLanguageCount;

// The agreement texts are content files of the archive, one per distinct
// text, shared as the territories share their texts.
static constexpr ConstFileName kFiles[] = {
    ConstFileNameOf(144741),  // 0: territory 0's common text, also territories 4-6
    ConstFileNameOf(151419),  // 1: territory 0, language 2
    ConstFileNameOf(156337),  // 2: territory 0, language 5
    ConstFileNameOf(350944),  // 3: territory 1
    ConstFileNameOf(144742),  // 4: territory 2, languages 0, 1, 6, 7, 8
    ConstFileNameOf(144743),  // 5-10: territory 2, languages 2, 3, 4, 5, 9, 10
    ConstFileNameOf(144744), ConstFileNameOf(144745), ConstFileNameOf(144746),
    ConstFileNameOf(276452), ConstFileNameOf(331960),
    ConstFileNameOf(156332),  // 11: territory 3
};

// Points into kFiles, whose static storage keeps every row's file pointers valid for the program's
// life.
static constexpr const wchar_t* F(int i) {
    return kFiles[i].data();
}

// Territories 4-6 have version 0, so their players are never asked, and they hold file 0 for every
// language.
static constexpr CEula kEulas[] = {
    {0, 17, {F(0), F(0), F(1), F(0), F(0), F(2), F(0), F(0), F(0), F(0), F(0)}},
    {1, 1, {F(3), F(3), F(3), F(3), F(3), F(3), F(3), F(3), F(3), F(3), F(3)}},
    {2, 23, {F(4), F(4), F(5), F(6), F(7), F(8), F(4), F(4), F(4), F(9), F(10)}},
    {3, 10, {F(11), F(11), F(11), F(11), F(11), F(11), F(11), F(11), F(11), F(11), F(11)}},
    {4, 0, {F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0)}},
    {5, 0, {F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0)}},
    {6, 0, {F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0), F(0)}},
};
static_assert(std::size(kEulas) == kConstEulaCount);

static constinit ConstTable<CEula> s_eulas{kEulas};

ConstTable<CEula>& ConstEulaTable() {
    return s_eulas;
}

const CEula* ConstEulaGet(uint32_t territory) {
    if (territory >= s_eulas.Count()) {
        LogPrintfA(2, "ConstEulaGet(): territory %u has no agreement", territory);
        return nullptr;
    }
    ASSERT(s_eulas[territory].territory == territory);
    return &s_eulas[territory];
}

bool ConstEulaMustAsk(uint32_t territory, uint32_t recordedVersion) {
    // Tested first so that an unknown territory does not reach ConstEulaGet's log line, as
    // 0xFFFFFFFF lies past every row.
    if (territory == kConstEulaNoTerritory)
        return false;
    const CEula* eula = ConstEulaGet(territory);
    // Territory 0 has version 17: a recorded 16 asks and a recorded 17 does not; a null row or a
    // version-0 row never asks.
    return eula && eula->version && eula->version != recordedVersion;
}

const wchar_t* ConstEulaFile(const CEula* eula, uint32_t language) {
    ASSERT(eula);
    return eula->files[language < kLanguageCount ? language : 0];
}
