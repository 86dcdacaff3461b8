#pragma once
#include "Array.h"
#include <cstdint>

// Character summaries that the character select screen exchanges with the
// account service: binary records of versions 3 to 6, little-endian. The
// meaning of the fields belongs to the screen that shows them.

namespace MsnSummary {

constexpr uint32_t kVersion = 6;
constexpr uint32_t kEntryMax = 5;
constexpr uint32_t kHeaderSize = 37;  // versions 4 to 6
constexpr uint32_t kEntrySize = 5;    // version 6; 4 in versions 3 to 5

// The unpacked record: 28 words in this order.
struct CRecord {
    uint32_t y;
    uint32_t p;  // 4 bits
    uint32_t v[4];
    uint32_t n;  // entries, at most kEntryMax
    uint32_t a[5];  // u16 each
    uint32_t b[5];  // u16 each
    uint32_t c[5];  // u8 each
    uint32_t q;  // 5 bits
    uint32_t w;  // u16
    uint32_t x;
    uint32_t r;  // 1 bit
    uint32_t s;  // 4 bits
    uint32_t t;  // 1 bit
};
static_assert(sizeof(CRecord) == 28 * 4);

}  // namespace MsnSummary

// Appends a version-6 record; p to t are cut to their widths.
void MsnSummaryEncode(const MsnSummary::CRecord* record, Array<uint8_t>* out);
// Upgrades an older record to version 6 first. On failure the record is
// cleared and the result is false. status, when given, receives the
// version the record reached (0 when its version could not be read).
bool MsnSummaryDecode(uint32_t size, const void* bytes, MsnSummary::CRecord* record, uint32_t* status);
