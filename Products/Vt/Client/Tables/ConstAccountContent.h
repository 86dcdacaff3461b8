#pragma once
#include "ConstTable.h"
#include <cstdint>

// What an account owns, as the account editor lists it: four content
// tables whose rows apply by territory, account type and the account's
// content and feature bits, and the extras table of counted goods read
// from the account's key/value table.

namespace ConstAccountContent {
// A row applies when the account's territory bit and type bit are in its
// sets (a set of 0 takes all), and the account has one of its required
// content bits and one of its required feature bits (0: none required).
struct CRow {
    uint32_t territories;
    uint32_t accountTypes;
    uint64_t requiredContent;
    uint64_t requiredFeatures;
    uint32_t chapter;
    uint32_t textId;
};
struct CExtra {
    uint16_t key;
    uint32_t textId;  // 0: not listed
    uint32_t counted;
};
}  // namespace ConstAccountContent

constexpr uint32_t kConstAccountContentTables = 4;
constexpr uint32_t kConstAccountExtraCount = 135;  // rows 1 to 134 are read

// Table 0 to 3 (asserted).
ConstTable<ConstAccountContent::CRow>& ConstAccountContentTable(uint32_t table);
ConstTable<ConstAccountContent::CExtra>& ConstAccountExtraTable();

bool ConstAccountContentApplies(const ConstAccountContent::CRow& row, int32_t territory, uint32_t accountType,
                                uint64_t content, uint64_t features);
