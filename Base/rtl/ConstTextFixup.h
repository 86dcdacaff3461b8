#pragma once
#include <cstdint>

// The text fix-up table: rows sorted by key. Language 18 and position 2
// match any.
namespace ConstTextFixup {
struct CRow {
    uint32_t language;
    uint32_t word;
    uint32_t key;
    uint32_t position;
};
}  // namespace ConstTextFixup

enum : uint32_t { kConstTextFixupAnyLanguage = 18, kConstTextFixupAnyPosition = 2, kConstTextFixupCount = 59 };
const ConstTextFixup::CRow* ConstTextFixupFind(uint32_t key, uint32_t language, uint32_t position);
// The search over any sorted table (for tests).
const ConstTextFixup::CRow* ConstTextFixupSearch(const ConstTextFixup::CRow* rows, uint32_t count, uint32_t key,
                                                 uint32_t language, uint32_t position);
