#pragma once
#include "ConstTable.h"
#include <cstdint>

// The outfit a new or undressed character wears: per chapter, profession
// and outfit slot (0-3) an item and its colour entry. Read-only static
// data; any thread may read it.

namespace ConstItemDefault {

struct CRow {
    uint32_t chapter;
    uint32_t profession;
    uint32_t slot;
    uint32_t item;    // 0: nothing in this slot
    uint32_t colour;
};

}  // namespace ConstItemDefault

constexpr uint32_t kConstItemDefaultChapters = 6;
constexpr uint32_t kConstItemDefaultProfessions = 11;
constexpr uint32_t kConstItemDefaultSlots = 4;

ConstTable<ConstItemDefault::CRow>& ConstItemDefaultTable();

// The default item of the slot, 0 when there is none (also for values no
// row has, which come from summaries and are not checked elsewhere); colour
// may be null.
uint32_t ConstItemGetDefault(uint32_t chapter, uint32_t profession, uint32_t slot, uint32_t* colour);
