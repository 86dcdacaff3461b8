#pragma once
#include <cstdint>
#include "FrPayload.h"

// The events the preferences broadcast when a value changes, declared once
// with the records they carry; the store and every window that follows a
// preference go through these declarations (FrPayload.h).

struct PrWindowPlacement;  // PrApi.h

// UI events of a change, with the record of the change (valid during the
// broadcast).
struct PrChange {
    uint32_t index;
    uint32_t value;
};
struct PrWindowChange {
    uint32_t index;
    const PrWindowPlacement* placement;  // the stored one
};
static_assert(sizeof(PrChange) == 8);
static_assert(sizeof(PrWindowChange) == (sizeof(void*) == 4 ? 8 : 16));
inline constexpr FrEvent<const PrChange*> kPrEvtEnumChanged{0x1000013E};    // value: the new position
inline constexpr FrEvent<const PrChange*> kPrEvtFlagChanged{0x1000013F};    // value: the new value as given
inline constexpr FrEvent<const PrChange*> kPrEvtNumberChanged{0x10000140};  // value: the value after clamping
inline constexpr FrEvent<const PrWindowChange*> kPrEvtWindowChanged{0x10000141};
