/*
 * Checks the account tables against values typed in here: the feature name id of each type, the
 * two-letter code of each country row, and each row's name id and text. Rows past the country
 * table give null from the code and name lookups, while the feature and country name id lookups
 * end the process. The expected codes are read from one spaced string, and the name ids from
 * blocks of consecutive rows.
 */
#include "ConstAccount.h"
#include "ConstTestSupport.h"
#include "TextApi.h"
#include <map>
#include <string>

namespace {

using ConstAccount = ConstTextTest;

// Types 0 to 131 each get the id listed for them, or else 100298. Types 2 and 44 share 2074, and
// types 3 and 45 share 2075, so one name serves two types.
TEST(ConstAccountFeature, Names) {
    const std::map<uint32_t, uint32_t> kNamed = {{1, 2073}, {2, 2074},  {44, 2074}, {3, 2075},
                                                 {45, 2075}, {4, 2077}, {5, 2076},  {36, 78987}};
    // 132 is where the table ends: the death test below shows ConstAccountFeatureNameId(132)
    // exiting with code 1.
    for (uint32_t type = 0; type < 132; ++type) {
        auto it = kNamed.find(type);
        EXPECT_EQ(it == kNamed.end() ? 100298u : it->second, ConstAccountFeatureNameId(type)) << type;
    }
    EXPECT_EQ(ConstAccountFeatureNameId(2), ConstAccountFeatureNameId(44));
    EXPECT_EQ(100298u, ConstAccountFeatureNameId(6));
}

// The codes as listed, row by row; "AN" is the Netherlands Antilles.
const char* const kCodes =
    "AF AL DZ AD AR AU AT BY BE BA BR BG CA CL CN CO CR HR CY CZ "
    "DK EC EG SV EE FO FI FR DE GI GR GL HK HU IS IN ID IE IL IT "
    "JP JO KP KR LV LB LI LT LU MK MY MT MX MD MC MA NL NZ NO PK "
    "PE PH PL PT PR RO RU SM SA RS SG SK SI ZA ES SE CH TW TH TR "
    "UM UA AE GB US VA VE ME AO AG AM AW AZ BS BH BD BB BZ BJ BM "
    "BO BW BN BF BI KH CM CV KY TD CG CU DJ DM DO ET FK FJ GF PF "
    "GA GM GH GD GP GT GN GY HT AN HN IR IQ CI JM KZ KE KW KG LA "
    "LS LY MO MG MW MV MQ MR MU YT MN MZ MM NA NP AN NC NI NE NG "
    "OM PA PG PY QA RW LC SV SN SC SK SO LK KN LC VC SD SR PF TJ "
    "TZ AU TG TO TT TN TM TV UG UY UZ VU VN YE ZM ZW";

// {first row, last row, first id}.
const uint32_t kNameBlocks[][3] = {
    {0, 58, 203},       {59, 87, 263},      {88, 96, 33913},    {97, 98, 33930},    {99, 107, 33934},
    {108, 127, 35592},  {128, 128, 36239},  {129, 130, 36598},  {131, 132, 36602},  {133, 133, 37004},
    {134, 135, 37139},  {136, 136, 38652},  {137, 146, 38934},  {147, 195, 40158},
};

// Each row's code is checked against the spaced string and then grouped by code, so the six codes
// known to appear at two rows can be told apart from any code that repeats by mistake.
TEST_F(ConstAccount, Countries) {
    std::map<std::wstring, std::vector<uint32_t>> rowsOfCode;
    for (uint32_t row = 0; row < kConstCountryCount; ++row) {
        SCOPED_TRACE(row);
        const wchar_t* code = ConstCountryCode(row);
        ASSERT_TRUE(code);
        // Each code takes three characters, two letters and a space, so row 2 reads characters 6
        // and 7, "DZ".
        const char* expected = kCodes + 3 * row;
        EXPECT_EQ(std::wstring({wchar_t(expected[0]), wchar_t(expected[1])}), code);
        rowsOfCode[code].push_back(row);
    }
    const std::map<std::wstring, std::vector<uint32_t>> kTwice = {
        {L"AU", {5, 181}}, {L"SV", {23, 167}}, {L"SK", {71, 170}},
        {L"PF", {119, 178}}, {L"LC", {166, 174}}, {L"AN", {129, 155}},
    };
    // A code not in kTwice must have exactly one row: comparing against the one-element vector
    // {rows[0]} fails if a second row carries it.
    for (const auto& [code, rows] : rowsOfCode) {
        auto it = kTwice.find(code);
        EXPECT_EQ(it == kTwice.end() ? std::vector<uint32_t>{rows[0]} : it->second, rows);
    }
    // Row 195 is the last. The code and name lookups answer null past it instead of exiting,
    // unlike ConstCountryNameId(196) in the death test.
    EXPECT_EQ(std::wstring(L"ZW"), ConstCountryCode(195));
    EXPECT_EQ(nullptr, ConstCountryCode(196));
    EXPECT_EQ(nullptr, ConstCountryCode(0xFFFFFFFFu));

    // Within a block the ids run on from the block's first id: row 60 in {59, 87, 263} expects 263
    // + 1 = 264. Its name must have the same words as the encoded text of that id.
    for (const auto& b : kNameBlocks)
        for (uint32_t row = b[0]; row <= b[1]; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(b[2] + (row - b[0]), ConstCountryNameId(row));
            EXPECT_EQ(WordsOf(TextEncodeString(b[2] + (row - b[0]))), WordsOf(ConstCountryName(row)));
        }
    EXPECT_EQ(nullptr, ConstCountryName(196));
}

// Out-of-range indexes end the process with exit code 1, and the output names the source file.
TEST(ConstAccountDeathTest, Bounds) {
    EXPECT_EXIT(ConstAccountFeatureNameId(132), testing::ExitedWithCode(1), "ConstAccount.cpp");
    EXPECT_EXIT(ConstCountryNameId(196), testing::ExitedWithCode(1), "ConstAccount.cpp");
}

}  // namespace
