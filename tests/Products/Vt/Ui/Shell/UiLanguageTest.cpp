#include "UiRecorder.h"
#include <gtest/gtest.h>

using Lines = std::vector<std::string>;
using UiTest::s_answers;

enum : uint32_t { kText = kUiLangText, kAudio = kUiLangAudio };

// Who may use which language: the kind's own languages first, then the
// install's territory before the login (screen 1, or no screen at all),
// the map client's debug mode, and the account's territory.
TEST_F(UiFixture, UiLanguageIsAllowedFollowsTheTerritories) {
    static const struct {
        uint32_t screen;
        int32_t install, account;
        uint32_t debug, language, kind, allowed, reason;
    } kCases[] = {
        // An account of territory 5 outside the login screen.
        {3, 0, 5, 0, 2, kText, 0, 4},
        {3, 0, 5, 0, 7, kText, 0, 2},
        {3, 0, 5, 0, 0, kAudio, 1, 0},
        {3, 0, 5, 0, 7, kAudio, 1, 0},
        {3, 0, 5, 0, 3, kAudio, 0, 4},
        {3, 0, 6, 0, 0, kText, 0, 4},
        // Another territory.
        {3, 0, 2, 0, 7, kAudio, 0, 1},
        {3, 0, 2, 0, 7, kText, 0, 2},
        {3, 0, 2, 0, 3, kAudio, 1, 0},
        // Audio that has no speech, anywhere.
        {3, 0, 2, 0, 6, kAudio, 0, 2},
        {3, 0, 2, 0, 8, kAudio, 0, 2},
        {1, 0, 2, 0, 6, kAudio, 0, 2},
        {3, 0, 5, 1, 8, kAudio, 0, 2},
        // Before the login the install's territory rules, without a reason.
        {1, 5, 0, 0, 0, kText, 0, 0},
        {1, 6, 0, 0, 3, kText, 0, 0},
        {10, 5, 0, 0, 10, kText, 0, 0},
        {1, 5, 0, 0, 7, kAudio, 1, 0},
        {10, 6, 0, 0, 0, kAudio, 1, 0},
        {1, 6, 0, 0, 2, kAudio, 0, 0},
        {1, 0, 5, 0, 3, kText, 1, 0},
        {10, 4, 6, 0, 7, kAudio, 1, 0},
        // The map client's debug mode lifts the account's rule.
        {3, 0, 5, 1, 2, kText, 1, 0},
        {3, 0, 2, 1, 7, kAudio, 1, 0},
        {3, 0, 5, 1, 7, kText, 0, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " install " << c.install << " account "
                                        << c.account << " debug " << c.debug << " language " << c.language
                                        << " kind " << c.kind);
        s_answers.screenState = c.screen;
        s_answers.installTerritory = c.install;
        s_answers.accountTerritory = c.account;
        s_answers.debug = c.debug;
        uint32_t reason = 99;
        EXPECT_EQ(c.allowed, UiLanguageIsAllowed(c.language, c.kind, &reason));
        EXPECT_EQ(c.reason, reason);
        EXPECT_EQ(c.allowed, UiLanguageIsAllowed(c.language, c.kind, nullptr));
    }
}

// Another account territory allows every text language but 7; on the login
// screen of an install of territory 5 or 6 none passes at all.
TEST_F(UiFixture, UiLanguageTextRowsByTerritory) {
    for (uint32_t language = 0; language < 18; ++language) {
        SCOPED_TRACE(language);
        s_answers.screenState = 3;
        s_answers.accountTerritory = 3;
        EXPECT_EQ(language != 7 ? 1u : 0u, UiLanguageIsAllowed(language, kText, nullptr));
        s_answers.screenState = 1;
        s_answers.installTerritory = 6;
        EXPECT_EQ(0u, UiLanguageIsAllowed(language, kText, nullptr));
    }
}

// A new text base reaches every layer that shows text, in order; the
// authentication connection hears only languages 0 to 10 that differ from
// the last one it was told.
TEST_F(UiFixture, UiLanguageSetBaseTellsEveryLayer) {
    UiLanguageSetBase(3, kText);
    EXPECT_EQ((Lines{"TextSetLanguage 3", "GcSetLanguage 3", "UrlSetLanguage 3", "MsCliSendLanguage 3",
                     "FrSetLanguage 3 0"}),
              Take());
    EXPECT_EQ(3u, PrGetNumber(10));
    EXPECT_EQ(3u, UiLanguageGetBase(kText));

    UiLanguageSetBase(17, kText);
    EXPECT_EQ((Lines{"TextSetLanguage 17", "UrlSetLanguage 17", "MsCliSendLanguage 17", "FrSetLanguage 17 0"}),
              Take());
    UiLanguageSetBase(3, kText);  // the connection already has 3
    EXPECT_EQ((Lines{"TextSetLanguage 3", "UrlSetLanguage 3", "MsCliSendLanguage 3", "FrSetLanguage 3 0"}),
              Take());
    UiLanguageSetBase(4, kText);
    EXPECT_EQ((Lines{"TextSetLanguage 4", "GcSetLanguage 4", "UrlSetLanguage 4", "MsCliSendLanguage 4",
                     "FrSetLanguage 4 0"}),
              Take());

    UiLanguageSetBase(2, kAudio);
    EXPECT_EQ((Lines{"MsCliSendAudioLanguage 2"}), Take());
    EXPECT_EQ(2u, PrGetNumber(11));
    EXPECT_EQ(2u, UiLanguageGetEffective(kAudio));
    EXPECT_EQ(4u, UiLanguageGetEffective(kText));
}

// The current base again changes nothing, not even an active override; a
// new base clears it.
TEST_F(UiFixture, UiLanguageSetBaseKeepsOrClearsTheOverride) {
    s_answers.accountTerritory = 2;
    UiLanguageSetBase(3, kText);
    ASSERT_NE(0u, UiLanguageSetOverride(4, 4, kText));
    Take();
    UiLanguageSetBase(3, kText);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(4u, UiLanguageGetEffective(kText));
    UiLanguageSetBase(5, kText);
    EXPECT_EQ(5u, UiLanguageGetEffective(kText));
    EXPECT_EQ(0u, UiLanguageRevertOverride(kText));
}

// An override shows its language with flags 2 (plus 1, keep the fonts, for
// English); asking for the language already shown takes the fallback, and
// a refused language changes nothing.
TEST_F(UiFixture, UiLanguageSetOverrideAndRevert) {
    s_answers.accountTerritory = 2;
    UiLanguageSetBase(3, kText);
    UiLanguageSetBase(3, kAudio);
    Take();

    EXPECT_EQ(1u, UiLanguageSetOverride(0, 9, kText));
    EXPECT_EQ((Lines{"TextSetLanguage 0", "FrSetLanguage 0 3"}), Take());
    EXPECT_EQ(1u, UiLanguageSetOverride(0, 5, kText));  // 0 is shown: the fallback
    EXPECT_EQ((Lines{"TextSetLanguage 5", "FrSetLanguage 5 2"}), Take());
    EXPECT_EQ(5u, UiLanguageGetEffective(kText));
    EXPECT_EQ(5u, UiLanguageSetOverride(5, 5, kText));  // both are what is shown
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(3u, UiLanguageGetBase(kText));

    EXPECT_EQ(0u, UiLanguageSetOverride(7, 7, kAudio));  // this account may not hear 7
    EXPECT_EQ(3u, UiLanguageGetEffective(kAudio));
    EXPECT_EQ(1u, UiLanguageSetOverride(1, 1, kAudio));
    EXPECT_TRUE(Take().empty());  // audio overrides tell nobody

    UiLanguageRevertAll();
    EXPECT_EQ((Lines{"TextSetLanguage 3", "FrSetLanguage 3 2"}), Take());
    EXPECT_EQ(3u, UiLanguageGetEffective(kText));
    EXPECT_EQ(3u, UiLanguageGetEffective(kAudio));
    EXPECT_EQ(0u, UiLanguageRevertOverride(kText));  // nothing left to revert
    EXPECT_EQ(0u, UiLanguageRevertOverride(kAudio));
}

// A base that the account may no longer use keeps its override.
TEST_F(UiFixture, UiLanguageRevertNeedsAnAllowedBase) {
    s_answers.accountTerritory = 2;
    UiLanguageSetBase(3, kText);
    ASSERT_EQ(1u, UiLanguageSetOverride(4, 4, kText));
    s_answers.accountTerritory = 5;
    Take();
    EXPECT_EQ(0u, UiLanguageRevertOverride(kText));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(4u, UiLanguageGetEffective(kText));
}

// The defaults: the user's language when allowed, else the first allowed;
// audio from the text base when it has speech, else the user's or English.
TEST_F(UiFixture, UiLanguageDefaults) {
    static const struct {
        int32_t account;
        uint32_t user, textBase, text, audio;
    } kCases[] = {
        {2, 3, 3, 3, 3},   // German everywhere
        {2, 7, 8, 0, 7},   // no simplified-Chinese text, but speech; Japanese has none
        {5, 3, 1, 0, 1},   // no text language passes: the first row
        {2, 8, 8, 8, 0},
        {2, 10, 2, 10, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "account " << c.account << " user " << c.user);
        UiLanguageReset();
        s_answers.accountTerritory = c.account;
        s_answers.userLanguage = c.user;
        UiLanguageSetBase(c.textBase, kText);
        EXPECT_EQ(c.text, UiLanguageDefaultText());
        EXPECT_EQ(c.audio, UiLanguageDefaultAudio());
    }
}

// The tables go to the text cache in the archive's order, 99 files each,
// behind the missing-text callback; a missing text is asked of the
// download on request list 1.
TEST_F(UiFixture, UiLanguageRegisterTablesInOrder) {
    UiLanguageRegisterTables();
    Lines expected = {"TextCacheConfigure missing 1024"};
    for (uint32_t row : {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10})
        expected.push_back("TextCacheSetFiles " + std::to_string(row) + " 99");
    EXPECT_EQ(expected, Take());
    UiLanguageOnMissingText(123457);
    EXPECT_EQ((Lines{"DnRequestFileList 1 123457 1"}), Take());
}
