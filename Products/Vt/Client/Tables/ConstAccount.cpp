/*
 * Builds two read-only tables at compile time and wraps each in a ConstTable for callers. One
 * holds the name text id of each account feature type. The other holds the code and name text id
 * of each country row. Feature types start at the empty text, and a few get their own ids. Country
 * name ids come from a short list of blocks in which the ids run consecutively. The code and
 * encoded-name lookups return null for a row past the last, while the id lookups assert the row
 * instead.
 */
#include "ConstAccount.h"
#include "EdError.h"
#include "TextApi.h"
#include <array>
#include <iterator>

static constexpr uint32_t kNoText = 100298;

// Filled in a constant-evaluated lambda: every type first takes the empty text, then types 2 and
// 44 share one id, as do types 3 and 45.
static constexpr auto kFeatureNames = [] {
    std::array<uint32_t, kConstAccountFeatureCount> t{};
    for (uint32_t& id : t)
        id = kNoText;
    t[1] = 2073;
    t[2] = t[44] = 2074;
    t[3] = t[45] = 2075;
    t[4] = 2077;
    t[5] = 2076;
    t[36] = 78987;
    return t;
}();

// Rows 129 and 155 hold the code of the Netherlands Antilles.
static constexpr const wchar_t* kCountryCodes[] = {
    L"AF", L"AL", L"DZ", L"AD", L"AR", L"AU", L"AT", L"BY", L"BE", L"BA", L"BR", L"BG", L"CA", L"CL",
    L"CN", L"CO", L"CR", L"HR", L"CY", L"CZ", L"DK", L"EC", L"EG", L"SV", L"EE", L"FO", L"FI", L"FR",
    L"DE", L"GI", L"GR", L"GL", L"HK", L"HU", L"IS", L"IN", L"ID", L"IE", L"IL", L"IT", L"JP", L"JO",
    L"KP", L"KR", L"LV", L"LB", L"LI", L"LT", L"LU", L"MK", L"MY", L"MT", L"MX", L"MD", L"MC", L"MA",
    L"NL", L"NZ", L"NO", L"PK", L"PE", L"PH", L"PL", L"PT", L"PR", L"RO", L"RU", L"SM", L"SA", L"RS",
    L"SG", L"SK", L"SI", L"ZA", L"ES", L"SE", L"CH", L"TW", L"TH", L"TR", L"UM", L"UA", L"AE", L"GB",
    L"US", L"VA", L"VE", L"ME", L"AO", L"AG", L"AM", L"AW", L"AZ", L"BS", L"BH", L"BD", L"BB", L"BZ",
    L"BJ", L"BM", L"BO", L"BW", L"BN", L"BF", L"BI", L"KH", L"CM", L"CV", L"KY", L"TD", L"CG", L"CU",
    L"DJ", L"DM", L"DO", L"ET", L"FK", L"FJ", L"GF", L"PF", L"GA", L"GM", L"GH", L"GD", L"GP", L"GT",
    L"GN", L"GY", L"HT", L"AN", L"HN", L"IR", L"IQ", L"CI", L"JM", L"KZ", L"KE", L"KW", L"KG", L"LA",
    L"LS", L"LY", L"MO", L"MG", L"MW", L"MV", L"MQ", L"MR", L"MU", L"YT", L"MN", L"MZ", L"MM", L"NA",
    L"NP", L"AN", L"NC", L"NI", L"NE", L"NG", L"OM", L"PA", L"PG", L"PY", L"QA", L"RW", L"LC", L"SV",
    L"SN", L"SC", L"SK", L"SO", L"LK", L"KN", L"LC", L"VC", L"SD", L"SR", L"PF", L"TJ", L"TZ", L"AU",
    L"TG", L"TO", L"TT", L"TN", L"TM", L"TV", L"UG", L"UY", L"UZ", L"VU", L"VN", L"YE", L"ZM", L"ZW",
};
static_assert(std::size(kCountryCodes) == kConstCountryCount);

// The name text ids run in blocks of consecutive ids.
static constexpr struct {
    uint32_t firstRow;
    uint32_t firstId;
} kCountryNameBlocks[] = {
    {0, 203},     {59, 263},    {88, 33913},  {97, 33930},  {99, 33934},  {108, 35592}, {128, 36239},
    {129, 36598}, {131, 36602}, {133, 37004}, {134, 37139}, {136, 38652}, {137, 38934}, {147, 40158},
};

static constexpr auto kCountries = [] {
    std::array<ConstCountry, kConstCountryCount> t{};
    uint32_t block = 0;
    for (uint32_t row = 0; row < kConstCountryCount; ++row) {
        // A row moves to the next block exactly at that block's firstRow. For example, row 58
        // stays in block 0 with id 203 + 58 = 261, and row 59 starts block 1 with 263.
        if (block + 1 < std::size(kCountryNameBlocks) && kCountryNameBlocks[block + 1].firstRow == row)
            ++block;
        t[row] = {kCountryCodes[row], kCountryNameBlocks[block].firstId + (row - kCountryNameBlocks[block].firstRow)};
    }
    return t;
}();
// Row 195 lies in the last block: 40158 + (195 - 147) = 40206, so a wrong block list fails the
// build.
static_assert(kCountries[195].nameId == 40206);

// constinit makes both tables ready before any dynamic initializer runs, so other statics can read
// them during start-up.
static constinit ConstTable<uint32_t> s_featureNames{kFeatureNames};
static constinit ConstTable<ConstCountry> s_countries{kCountries};

ConstTable<uint32_t>& ConstAccountFeatureTable() {
    return s_featureNames;
}

ConstTable<ConstCountry>& ConstCountryTable() {
    return s_countries;
}

uint32_t ConstAccountFeatureNameId(uint32_t featureType) {
    ASSERT(featureType < s_featureNames.Count());
    return s_featureNames[featureType];
}

const wchar_t* ConstCountryCode(uint32_t row) {
    // Unlike ConstCountryNameId, an out-of-range row is not asserted here; it simply returns null.
    return row < s_countries.Count() ? s_countries[row].code : nullptr;
}

uint32_t ConstCountryNameId(uint32_t row) {
    ASSERT(row < s_countries.Count());
    return s_countries[row].nameId;
}

const uint16_t* ConstCountryName(uint32_t row) {
    return row < s_countries.Count() ? TextEncodeString(s_countries[row].nameId) : nullptr;
}
