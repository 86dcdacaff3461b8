/*
 * Keeps each territory's user agreement as a version and one file name per language, with
 * identical texts sharing one entry of kFiles. ConstEulaGet checks the territory against the table
 * and logs misses. ConstEulaMustAsk builds on it, and ConstEulaFile picks a language column. The
 * table is also exposed whole through ConstEulaTable.
 */
#include "ConstEula.h"
#include "ConstFileNameLocal.h"
#include "EdError.h"
#include "Log.h"
#include <iterator>

using ConstEula::CEula;
using ConstEula::kLanguageCount;

// Placeholder: the agreement texts are content of the archive; these file
// ids stand in for them, one per distinct text, shared as the territories
// share their texts.
static constexpr ConstFileName kFiles[] = {
    ConstFileNameOf(930001),  // 0: territory 0's common text, also territories 4-6
    ConstFileNameOf(930002),  // 1: territory 0, language 2
    ConstFileNameOf(930003),  // 2: territory 0, language 5
    ConstFileNameOf(930004),  // 3: territory 1
    ConstFileNameOf(930005),  // 4: territory 2, languages 0, 1, 6, 7, 8
    ConstFileNameOf(930006),  // 5-10: territory 2, languages 2, 3, 4, 5, 9, 10
    ConstFileNameOf(930007), ConstFileNameOf(930008), ConstFileNameOf(930009),
    ConstFileNameOf(930010), ConstFileNameOf(930011),
    ConstFileNameOf(930012),  // 11: territory 3
};

// Resolves a file index to its name's characters at compile time, so kEulas can be a constant
// table.
static constexpr const wchar_t* F(int i) {
    return kFiles[i].data();
}

// Rows are in territory order, each with its version and one file per language. A version of 0
// makes ConstEulaMustAsk answer false for that territory.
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
    // The row number doubles as the territory, which is checked here against the row's own field.
    ASSERT(s_eulas[territory].territory == territory);
    return &s_eulas[territory];
}

bool ConstEulaMustAsk(uint32_t territory, uint32_t recordedVersion) {
    if (territory == kConstEulaNoTerritory)
        return false;
    const CEula* eula = ConstEulaGet(territory);
    // Territory 2 has version 23, so a recorded 22 asks and a recorded 23 does not. An unknown
    // territory is logged by ConstEulaGet and does not ask.
    return eula && eula->version && eula->version != recordedVersion;
}

const wchar_t* ConstEulaFile(const CEula* eula, uint32_t language) {
    ASSERT(eula);
    // A language past the table falls back to column 0.
    return eula->files[language < kLanguageCount ? language : 0];
}
