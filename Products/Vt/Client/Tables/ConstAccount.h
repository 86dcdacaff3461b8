#pragma once
#include "ConstTable.h"
#include <cstdint>

// Names of account features and the countries offered for a postal
// address. Text ids are values whose texts come from the string files;
// 100298 is the empty text. Encoded strings come from the calling thread's
// text context.

constexpr uint32_t kConstAccountFeatureCount = 132;  // feature types 0..131 shipped
constexpr uint32_t kConstCountryCount = 196;

// A country offered for a postal address.
struct ConstCountry {
    const wchar_t* code;  // two letters
    uint32_t nameId;
};

// The rows behind the lookups: feature names by feature type, countries in
// the order the address page lists them.
ConstTable<uint32_t>& ConstAccountFeatureTable();
ConstTable<ConstCountry>& ConstCountryTable();

// Feature type below its table's Count() (asserted); the empty text for
// types without a name.
uint32_t ConstAccountFeatureNameId(uint32_t featureType);

// The two-letter code of a country row, null for a row past the last (195
// shipped). Six codes stand in two rows each, so the list offers two names
// with one code.
const wchar_t* ConstCountryCode(uint32_t row);
// The encoded string of the row's name, null for a row past the last.
const uint16_t* ConstCountryName(uint32_t row);
uint32_t ConstCountryNameId(uint32_t row);  // row below the table's Count() (asserted)
