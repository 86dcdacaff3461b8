#pragma once
#include <cstdint>

// Costume tables; costume and item numbers start at 1.
//
// Costume records are 10 rows (professions) of 4 pieces, and rows are read
// 0 to 10: row 10 of a costume is row 0 of the next one, as the content's
// table is laid out. The last costume's row 10 is a row of zeros, so it
// holds no piece and is never found for a nonzero key. Items are 10 words
// with the same overlap for column 10; the last item's column 10 is 0.
enum : uint32_t {
    kConstCostumeCount = 23,
    kConstCostumeItemCount = 59,
    kConstCostumeRows = 11,  // 0 to 10
};
uint32_t ConstCostumeValue(uint32_t costume);  // the costume's aura (44: none)
uint32_t ConstCostumeCell(uint32_t costume, uint32_t part, uint32_t row);
uint32_t ConstCostumeFind(uint32_t key, uint32_t row);  // 0 when no costume has key in part 3
uint32_t ConstCostumeItemValue(uint32_t item);   // the item's aura (44: none)
uint32_t ConstCostumeItemCell(uint32_t item, uint32_t column);
uint32_t ConstCostumeItemFind(uint32_t key, uint32_t column);  // 0 when none
