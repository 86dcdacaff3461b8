#include "ConstAccountContent.h"
#include "EdError.h"
#include <array>

using ConstAccountContent::CExtra;
using ConstAccountContent::CRow;

// The shipped rows are placeholders until the content lists come: each
// requires only content bit 62, which the editor never lists, and no extra
// has a text.
static constexpr uint64_t kNeverListed = 0x4000000000000000ull;

template <size_t N>
static constexpr std::array<CRow, N> Placeholders() {
    std::array<CRow, N> rows{};
    for (CRow& r : rows)
        r.requiredContent = kNeverListed;
    return rows;
}

static constexpr auto kTable0 = Placeholders<45>();
static constexpr auto kTable1 = Placeholders<5>();
static constexpr auto kTable2 = Placeholders<3>();
static constexpr auto kTable3 = Placeholders<10>();
static constexpr std::array<CExtra, kConstAccountExtraCount> kExtras{};

static constinit ConstTable<CRow> s_table0(kTable0);
static constinit ConstTable<CRow> s_table1(kTable1);
static constinit ConstTable<CRow> s_table2(kTable2);
static constinit ConstTable<CRow> s_table3(kTable3);
static constinit ConstTable<CExtra> s_extras(kExtras);

ConstTable<CRow>& ConstAccountContentTable(uint32_t table) {
    ASSERT(table < kConstAccountContentTables);
    ConstTable<CRow>* const tables[] = {&s_table0, &s_table1, &s_table2, &s_table3};
    return *tables[table];
}

ConstTable<CExtra>& ConstAccountExtraTable() { return s_extras; }

bool ConstAccountContentApplies(const CRow& row, int32_t territory, uint32_t accountType, uint64_t content,
                                uint64_t features) {
    // Territory and type come from the login reply: values past the sets'
    // 32 bits have no bit and so match only a set of 0.
    const uint32_t territoryBit = territory >= 0 && territory < 32 ? 1u << territory : 0;
    const uint32_t typeBit = accountType < 32 ? 1u << accountType : 0;
    if (row.territories && !(row.territories & territoryBit))
        return false;
    if (row.accountTypes && !(row.accountTypes & typeBit))
        return false;
    if (row.requiredContent && !(row.requiredContent & content))
        return false;
    return !row.requiredFeatures || (row.requiredFeatures & features);
}
