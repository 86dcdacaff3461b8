/*
 * Checks the language list, the mapping from locales to languages and the built-in text tables.
 * LangListBuild reorders the language list so that the given id comes first. Tests rebuild it with
 * various ids, and TearDown rebuilds it from the user's language so the next test starts from the
 * usual order. OsLanguageFromLcid and OsCodePageIndex turn system values into the ids and indexes
 * that the Lang and ConstText calls take. The ConstText tests read the built-in tables directly
 * and need no setup.
 */
#include "ConstText.h"
#include "LangApi.h"
#include "LangLocal.h"
#include "Log.h"
#include "OsLocale.h"
#include "Str.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// Locale ids of the systems tried.
constexpr uint32_t kGerman = 0x0407, kFrench = 0x040C, kKorean = 0x0412, kTaiwan = 0x0404, kPrc = 0x0804,
                   kJapanese = 0x0411, kPolish = 0x0415, kRussian = 0x0419, kItalian = 0x0410, kUs = 0x0409,
                   kHongKong = 0x0C04, kChineseOther = 0x1C04;

class LangTest : public testing::Test {
protected:
    void TearDown() override { LangListBuild(OsGetUserLanguage()); }
    // Takes a snapshot of the current order, index by index.
    static std::vector<uint32_t> List() {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < LangGetCount(); ++i)
            ids.push_back(LangGetByIndex(i));
        return ids;
    }
};

TEST_F(LangTest, TheLocaleLanguageComesFirst) {
    EXPECT_EQ(12u, LangGetCount());
    // German maps to 3, which moves to the front. The rest keep ascending order, with 17 after 10.
    LangListBuild(OsLanguageFromLcid(kGerman));
    EXPECT_EQ(3u, LangGetByIndex(0));
    EXPECT_EQ(2u, LangGetByIndex(3));
    EXPECT_EQ(std::vector<uint32_t>({3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 17}), List());
    // Name ids follow the list order, so index 0 now gives language 3's name and index 11 gives
    // language 17's.
    EXPECT_EQ(2566u, LangGetNameIdByIndex(0));
    EXPECT_EQ(2563u, LangGetNameIdByIndex(1));
    EXPECT_EQ(2572u, LangGetNameIdByIndex(11));
    LangListBuild(OsLanguageFromLcid(kUs));
    EXPECT_EQ(std::vector<uint32_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}), List());
    LangListBuild(OsLanguageFromLcid(kRussian));
    EXPECT_EQ(std::vector<uint32_t>({10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 17}), List());
    // 17 can itself be moved to the front.
    LangListBuild(17);
    EXPECT_EQ(std::vector<uint32_t>({17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), List());
    EXPECT_EQ(2572u, LangGetNameIdByIndex(0));
    // An id the list does not hold puts English first.
    LangListBuild(12);
    EXPECT_EQ(0u, LangGetByIndex(0));
}

TEST_F(LangTest, ChineseLocales) {
    // Traditional for Taiwan, Hong Kong and Macao, simplified for the PRC and
    // Singapore; the others are not mapped.
    EXPECT_EQ(6u, OsLanguageFromLcid(kTaiwan));
    EXPECT_EQ(6u, OsLanguageFromLcid(kHongKong));
    EXPECT_EQ(7u, OsLanguageFromLcid(kPrc));
    EXPECT_EQ(0u, OsLanguageFromLcid(kChineseOther));
}

TEST_F(LangTest, DistrictLanguages) {
    // Only ids 0 to 5 and 7 count as district languages.
    for (uint32_t language = 0; language <= 18; ++language) {
        SCOPED_TRACE(language);
        EXPECT_EQ(language <= 5 || language == 7, LangIsDistrictLanguage(language));
    }
    // A non-district language falls back to the locale's language when that is a district one
    // (French gives 2, the PRC gives 7), and to 0 otherwise. A district language such as 3 is
    // kept.
    EXPECT_EQ(2u, LangDistrictLanguageOrDefault(6, OsLanguageFromLcid(kFrench)));
    EXPECT_EQ(0u, LangDistrictLanguageOrDefault(6, OsLanguageFromLcid(kTaiwan)));
    EXPECT_EQ(7u, LangDistrictLanguageOrDefault(6, OsLanguageFromLcid(kPrc)));
    EXPECT_EQ(0u, LangDistrictLanguageOrDefault(8, OsLanguageFromLcid(kJapanese)));
    EXPECT_EQ(3u, LangDistrictLanguageOrDefault(3, OsLanguageFromLcid(kFrench)));
    EXPECT_EQ(LangDistrictLanguageOrDefault(9, OsGetUserLanguage()), LangGetDistrictLanguageOrDefault(9));

    static const struct {
        uint32_t language, name, longName;
    } kNames[] = {
        {0, 2563, 57796},   {1, 2564, 57797},   {2, 2565, 57798},   {3, 2566, 57799},   {4, 2567, 57800},
        {5, 2568, 57801},   {6, 2569, 57802},   {7, 2570, 57803},   {8, 57795, 57804},  {9, 44179, 57805},
        {10, 58781, 58782}, {17, 2572, 57806},  {11, 100298, 100298}, {16, 100298, 100298},
        {18, 100298, 100298}, {0xFFFFFFFF, 100298, 100298},
    };
    // Ids without a district name (11, 16, 18 and the all-ones id) give one shared id for both
    // names.
    for (const auto& n : kNames) {
        SCOPED_TRACE(n.language);
        EXPECT_EQ(n.name, LangGetDistrictLanguageNameId(n.language));
        EXPECT_EQ(n.longName, LangGetDistrictLanguageLongNameId(n.language));
    }
}

TEST_F(LangTest, TextLanguageChoice) {
    // An available request comes back as is. 3 unavailable with 2 available gives 2, 17 gives 0
    // even with everything available, and nothing available gives 0.
    EXPECT_EQ(3u, LangChooseTextLanguage(3, [](uint32_t) { return true; }));
    EXPECT_EQ(2u, LangChooseTextLanguage(3, [](uint32_t l) { return l >= 2 && l != 3; }));
    EXPECT_EQ(0u, LangChooseTextLanguage(17, [](uint32_t) { return true; }));
    EXPECT_EQ(0u, LangChooseTextLanguage(5, [](uint32_t) { return false; }));
}

TEST(ConstText, EmbeddedTextsFollowTheCodePage) {
    static const struct {
        uint32_t codePage, lcid, language;
    } kSystems[] = {
        {1252, kKorean, 0},   {949, kKorean, 1},   {1252, kFrench, 2},  {1252, kGerman, 3},
        {1252, kItalian, 4},  {1252, 0x0C0A, 5},   {1252, 0x0403, 5},   {1252, kJapanese, 0},
        {950, kTaiwan, 6},    {950, kPrc, 0},      {936, kPrc, 7},      {936, kTaiwan, 0},
        {932, kJapanese, 8},  {1250, kPolish, 9},  {1250, kGerman, 0},  {1251, kRussian, 10},
        {1251, kUs, 0},       {949, kUs, 0},       {437, kFrench, 0},   {1252, kUs, 0},
    };
    for (const auto& s : kSystems) {
        // A language is chosen only when code page and locale agree. 949 with Korean gives 1, but
        // 1252 with Korean gives 0, and 950 with the PRC locale also gives 0.
        SCOPED_TRACE(testing::Message() << s.codePage << " " << s.lcid);
        EXPECT_EQ(s.language, ConstTxtEmbLanguage(OsCodePageIndex(s.codePage), OsLanguageFromLcid(s.lcid)));
    }
    EXPECT_STREQ("Veltrane is currently installed at this location:", ConstTxtEmbGet(0));
    EXPECT_STREQ("OK", ConstTxtEmbGet(13));
    EXPECT_STREQ("C:\\Program Files", ConstTxtEmbGet(35));
    EXPECT_STREQ("Veltrane", ConstTxtEmbGet(52));
    EXPECT_STREQ("&View results", ConstTxtEmbGet(71));
    EXPECT_EQ(0, StrCompareA("Unable To Open Archive File\n\n", ConstTxtEmbGet(10), 29));
    EXPECT_TRUE(StrFindA(ConstTxtEmbGet(10), "%S"));
    EXPECT_EQ(0, StrCompareA("https://", ConstTxtEmbGet(38), 8));
    const char* support = ConstTxtEmbGet(39);
    // Text 39 begins with text 38 less its last character and ends in a fixed 21-character path.
    EXPECT_STREQ("/support/support.html", support + StrLenA(support) - 21);
    EXPECT_EQ(0, StrCompareA(ConstTxtEmbGet(38), support, StrLenA(ConstTxtEmbGet(38)) - 1));
    // Every text in every language; English stands in for a missing one.
    for (uint32_t id = 0; id < kConstTxtEmbCount; ++id) {
        for (uint32_t language = 0; language <= 10; ++language)
            EXPECT_TRUE(ConstTxtEmbGetLanguage(id, language) && *ConstTxtEmbGetLanguage(id, language));
    }
    EXPECT_STREQ("OK", ConstTxtEmbGetLanguage(55, 1));
}

TEST(ConstText, StringFiles) {
    for (uint32_t row = 0; row < kConstTextFileRows; ++row) {
        SCOPED_TRACE(row);
        const wchar_t* const* names = ConstTextGetStringFiles(row);
        ASSERT_TRUE(names);
        // Rows 0 to 10 and 17 hold two-character names whose characters are both 256 or above, and
        // every other row is all null.
        bool full = row <= 10 || row == 17;
        for (uint32_t i = 0; i < kConstTextFilesPerRow; ++i) {
            if (!full) {
                EXPECT_EQ(nullptr, names[i]);
                continue;
            }
            ASSERT_TRUE(names[i]);
            EXPECT_EQ(2u, StrLenW(names[i]));
            EXPECT_GE(uint32_t(names[i][0]), 256u);
            EXPECT_GE(uint32_t(names[i][1]), 256u);
        }
    }
    const wchar_t* const* row0 = ConstTextGetStringFiles(0);
    EXPECT_EQ(0x34AD, row0[0][0]);
    EXPECT_EQ(0x0100, row0[0][1]);
    EXPECT_EQ(0xD74F, row0[1][0]);
    EXPECT_EQ(0x0102, row0[1][1]);
    // The file id each name encodes: (first - 255) + (second - 256) * 65,280.
    auto id = [](const wchar_t* name) { return uint32_t(name[0] - 255) + uint32_t(name[1] - 256) * 65280; };
    // 0x34AD = 13485, and 13485 − 255 = 13230, while 0x100 adds nothing. 0xD74F = 55119 gives
    // 54864, plus (0x102 − 256) × 65280 = 130560, for 185424.
    EXPECT_EQ(13230u, id(row0[0]));
    EXPECT_EQ(185424u, id(row0[1]));
    // No two files share an id.
    std::vector<uint32_t> ids;
    for (uint32_t row = 0; row < kConstTextFileRows; ++row) {
        for (uint32_t i = 0; i < kConstTextFilesPerRow; ++i) {
            if (const wchar_t* name = ConstTextGetStringFiles(row)[i])
                ids.push_back(id(name));
        }
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids.end(), std::adjacent_find(ids.begin(), ids.end()));
    // Twelve full rows of 99 names, every id distinct.
    EXPECT_EQ(12u * 99u, ids.size());
}

TEST(ConstText, EncipheredStringsTable) {
    uint32_t bits = 0;
    const uint32_t* table = ConstTextGetEncryptedTable(&bits);
    ASSERT_TRUE(table);
    // 100298 bits round up to 12538 bytes, and the loop below checks (100298 + 31) / 32 = 3135
    // words.
    EXPECT_EQ(100298u, bits);
    EXPECT_EQ(12538u, (bits + 7) / 8);
    // No content yet: no string is marked.
    for (uint32_t i = 0; i < (bits + 31) / 32; ++i)
        EXPECT_EQ(0u, table[i]) << i;
}

TEST(LangDeathTest, BadIndexesAssert) {
    // The standard-error sink makes the assert messages visible to EXPECT_EXIT, which matches them
    // against the given names. Indexes 12, 72 and 18 each lie one past the last value shown to be
    // valid.
    LogAddSink(LogStandardErrorSink);
    EXPECT_EXIT(LangGetByIndex(12), testing::ExitedWithCode(1), "LangApi");
    EXPECT_EXIT(ConstTxtEmbGet(72), testing::ExitedWithCode(1), "ConstText");
    EXPECT_EXIT(ConstTextGetStringFiles(18), testing::ExitedWithCode(1), "ConstText");
    LogRemoveSink(LogStandardErrorSink);
}

}  // namespace
