#include "UiRecorder.h"
#include "GcApi.h"
#include "GmContext.h"
#include "GmHelpGuide.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <cstring>

using Lines = std::vector<std::string>;
using UiTest::s_answers;

// The context is made with its district cache hooked to posted events and
// its game context, and unmade in the reverse of what it holds.
TEST_F(UiFixture, UiContextCreateAndDestroy) {
    PrTest::s_nowMs = 5 * 60000;
    UiContextCreate();
    EXPECT_EQ((Lines{"EvtHookEvent 35", "GameContextCreate", "TournamentContextCreate", "GuildContextCreate",
                     "HelpGuideInit", "ObserverContextCreate", "PersonListCreate"}),
              Take());
    const UiContextRecord* record = UiContextGet();
    EXPECT_EQ(0u, record->accountKey[0] | record->accountKey[1] | record->accountKey[2] | record->accountKey[3]);
    EXPECT_EQ(TimeGetMinutes(), record->playStart);
    EXPECT_EQ(TimeGetMinutes(), record->lastNotice);
    EXPECT_EQ(1.0f, GmGetContext()->worldMapZoom);
    UiContextDestroy();
    EXPECT_EQ((Lines{"EvtUnhookEvent 35", "GameContextDestroy"}), Take());
    GmHelpGuideCreateHistory();  // the history went with it too: a new one may be made
    GmContextCreate();  // the record went with the context: a new one may be made
    GmContextDestroy();
    EXPECT_EQ(nullptr, UiTest::s_hooked[kEvtPosted]);
    UiContextDestroy();  // nothing left: nothing happens
    EXPECT_TRUE(Take().empty());
}

// The help guide's history lives with the in-game contexts: made with the
// UI context, emptied when the district changes, freed with the game
// context.
TEST_F(UiFixture, HelpGuideHistoryFollowsTheInGameContexts) {
    UiContextCreate();
    GmHelpGuideNoteMission(12, 1);
    GmHelpGuideNoteSkill(40);
    uint32_t cursor = 0, skill = 0;
    GmHelpRecentMap map{};
    ASSERT_TRUE(GmHelpGuideNextMap(&cursor, &map));
    EXPECT_EQ(12u, map.map);
    const uint32_t account[4] = {1, 2, 3, 4};
    UiContextSetAccount(account);
    cursor = 0;
    EXPECT_FALSE(GmHelpGuideNextMap(&cursor, &map));
    EXPECT_FALSE(GmHelpGuideNextSkill(&cursor, &skill));
    GmHelpGuideNoteSkill(41);  // still there after the reset
    cursor = 0;
    ASSERT_TRUE(GmHelpGuideNextSkill(&cursor, &skill));
    EXPECT_EQ(41u, skill);
    UiContextDestroy();
    cursor = 0;
    EXPECT_FALSE(GmHelpGuideNextSkill(&cursor, &skill));
    GmHelpGuideCreateHistory();  // freed: a new one may be made
    GmHelpGuideDestroyHistory();
}

struct UiDistrictFixture : UiFixture {
    void SetUp() override {
        UiFixture::SetUp();
        UiContextCreate();
        Take();
    }
    // The outpost-instance result as the login layer posts it.
    void Post(uint32_t code, uint32_t error, int32_t map, int32_t key, uint32_t firstCount, uint32_t size = 64) {
        uint32_t record[3 + 16] = {code, 0, size, error, 4, uint32_t(map), uint32_t(key), 0};
        for (uint32_t i = 0; i < kUiDistrictInstanceCount; ++i)
            record[3 + 5 + i] = firstCount + i;
        EvtInfo info{0, kEvtPosted, 12 + size, nullptr, nullptr};
        ASSERT_NE(nullptr, UiTest::s_hooked[kEvtPosted]);
        UiTest::s_hooked[kEvtPosted](&info, record);
    }
    // The millisecond clock reads ms (the executive adds its own offset to
    // the source's reading).
    static void Clock(uint32_t ms) { PrTest::s_nowMs = ms - (TimeGetMs() - PrTest::s_nowMs); }
};

// Two requests within 30 s of a result send one query; 31 s after it a new
// one goes out while the old counts stay readable until the new result.
TEST_F(UiDistrictFixture, RequestsWithinThirtySecondsShareOneQuery) {
    Clock(1000000);
    UiDistrictCountsRequest(100, 2);
    EXPECT_EQ(kUiDistrictCountsFresh, UiDistrictCountsState(100, 2));
    UiDistrictCountsRequest(100, 2);  // pending
    EXPECT_EQ((Lines{"GcGetDistrictCounts 4 100 2"}), Take());
    Post(kGcEvtDistrictCounts, 0, 100, 2, 50);
    EXPECT_EQ((Lines{"FrBroadcast 0x1000016E 100 2"}), Take());
    EXPECT_EQ(50u, UiDistrictCountsGet(100, 2, 0));
    EXPECT_EQ(60u, UiDistrictCountsGet(100, 2, 10));

    static const struct {
        uint32_t after;
        uint32_t state;
    } kAges[] = {{1000, 1}, {30000, 1}, {30999, 1}, {31000, 2}};
    for (const auto& a : kAges) {
        SCOPED_TRACE(a.after);
        Clock(1000000 + a.after);
        EXPECT_EQ(a.state, UiDistrictCountsState(100, 2));
        if (a.state == 1) {
            UiDistrictCountsRequest(100, 2);
            EXPECT_TRUE(Take().empty());
        }
    }
    UiDistrictCountsRequest(100, 2);
    EXPECT_EQ((Lines{"GcGetDistrictCounts 4 100 2"}), Take());
    EXPECT_EQ(50u, UiDistrictCountsGet(100, 2, 0));
    UiDistrictCountsRequest(100, 2);  // pending again
    EXPECT_TRUE(Take().empty());
    Post(kGcEvtDistrictCounts, 0, 100, 2, 7);
    EXPECT_EQ(7u, UiDistrictCountsGet(100, 2, 0));
    EXPECT_EQ(kUiDistrictCountsFresh, UiDistrictCountsState(100, 2));
    EXPECT_EQ(kUiDistrictCountsNone, UiDistrictCountsState(100, 3));
}

// An error stores nothing and leaves the query pending; a result for an
// entry cleared meanwhile, another sub-kind, or a short record is dropped
// without a broadcast.
TEST_F(UiDistrictFixture, ResultsThatStoreNothing) {
    Clock(2000000);
    UiDistrictCountsRequest(100, 2);
    UiDistrictCountsRequest(101, 0);
    Take();
    Post(kGcEvtDistrictCounts, 7, 100, 2, 50);
    Post(kGcEvtDistrictCounts - 1, 0, 100, 2, 50);
    Post(kGcEvtDistrictCounts, 0, 100, 2, 50, 60);
    EXPECT_TRUE(Logged(L"UiDistrictCountsOnResult(): result of 60 bytes is too short"));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(0u, UiDistrictCountsGet(100, 2, 0));
    Clock(2000000 + 100000);
    UiDistrictCountsRequest(100, 2);  // still pending
    EXPECT_TRUE(Take().empty());

    UiDistrictCountsClear();
    Post(kGcEvtDistrictCounts, 0, 101, 0, 50);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(kUiDistrictCountsNone, UiDistrictCountsState(101, 0));
}

// A count past the largest district number a list can hold is refused with
// a line and taken as 0 (none known); the result's other counts are stored
// and told, so the query is answered. Counts up to it are taken.
TEST_F(UiDistrictFixture, CountsPastTheLargestDistrictNumberAreRefused) {
    // The counts are first, first + 1, ... first + 10: the last one, the
    // last ten, or all eleven past it.
    static const struct {
        uint32_t first;
        uint32_t goodCount;
        const wchar_t* line;
    } kCases[] = {
        {uint32_t(kUiDistrictNumberMax) - 9, 10, L"count 10 of map 100 is 4096, more than 4095; 1 such taken as 0"},
        {uint32_t(kUiDistrictNumberMax), 1, L"count 1 of map 100 is 4096, more than 4095; 10 such taken as 0"},
        {0x7FFFFFFFu, 0, L"count 0 of map 100 is 2147483647, more than 4095; 11 such taken as 0"},
        {0xFFFFFFF5u, 0, L"count 0 of map 100 is 4294967285, more than 4095; 11 such taken as 0"},
    };
    Clock(3000000);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.first);
        UiDistrictCountsClear();
        UiDistrictCountsRequest(100, 2);
        Take();
        Post(kGcEvtDistrictCounts, 0, 100, 2, c.first);
        EXPECT_TRUE(Logged((L"UiDistrictCountsOnResult(): " + std::wstring(c.line)).c_str()));
        EXPECT_EQ((Lines{"FrBroadcast 0x1000016E 100 2"}), Take());
        EXPECT_EQ(kUiDistrictCountsFresh, UiDistrictCountsState(100, 2));
        for (uint32_t i = 0; i < kUiDistrictInstanceCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(i < c.goodCount ? c.first + i : 0u, UiDistrictCountsGet(100, 2, i));
        }
        UiDistrictCountsRequest(100, 2);  // answered: no new query
        EXPECT_TRUE(Take().empty());
    }
    UiDistrictCountsClear();
    UiDistrictCountsRequest(100, 2);
    Take();
    Post(kGcEvtDistrictCounts, 0, 100, 2, kUiDistrictNumberMax - 10);
    EXPECT_EQ((Lines{"FrBroadcast 0x1000016E 100 2"}), Take());
    EXPECT_EQ(uint32_t(kUiDistrictNumberMax), UiDistrictCountsGet(100, 2, 10));
    EXPECT_FALSE(Logged(L"more than 4095"));
}

// A request while the authentication connection is not ready starts the
// login first.
TEST_F(UiDistrictFixture, RequestStartsTheLoginWhenNotConnected) {
    s_answers.authReady = 0;
    s_answers.districtList = 9;
    UiDistrictCountsRequest(300, 1);
    EXPECT_EQ((Lines{"GcPortalLoginStart null", "GcGetDistrictCounts 9 300 1"}), Take());
}

// Expiry counts unsigned whole seconds above 300: an entry without a
// result (time -1) goes once the clock reads 300,999 ms.
TEST_F(UiDistrictFixture, ExpireDropsOldAndResultlessEntries) {
    Clock(10000);
    UiDistrictCountsRequest(1, 1);  // never answered
    UiDistrictCountsRequest(2, 1);
    Post(kGcEvtDistrictCounts, 0, 2, 1, 5);  // result at 10,000
    static const struct {
        uint32_t now;
        uint32_t first, second;
    } kSteps[] = {{300998, 1, 1}, {300999, 0, 1}, {310999, 0, 1}, {311000, 0, 0}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.now);
        Clock(step.now);
        UiDistrictCountsExpire();
        EXPECT_EQ(step.first != 0, UiDistrictCountsState(1, 1) != kUiDistrictCountsNone);
        EXPECT_EQ(step.second != 0, UiDistrictCountsState(2, 1) != kUiDistrictCountsNone);
    }
}

// The same account keeps what the UI knew; another one clears the counts,
// resets the game context and starts its play time now.
TEST_F(UiDistrictFixture, UiContextSetAccount) {
    const uint32_t first[4] = {1, 2, 3, 4};
    const uint32_t second[4] = {1, 2, 3, 5};
    Clock(60000 * 10);
    UiContextSetAccount(first);
    UiDistrictCountsRequest(100, 2);
    Post(kGcEvtDistrictCounts, 0, 100, 2, 50);
    GmGetContext()->deckChoices[0] = 9;
    GmGetContext()->worldMapZoom = 2.5f;
    uint32_t stamp = UiContextGet()->playStart;

    Clock(60000 * 20);
    Take();
    UiContextSetAccount(first);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(stamp, UiContextGet()->playStart);
    EXPECT_EQ(stamp, UiContextGet()->lastNotice);
    EXPECT_EQ(50u, UiDistrictCountsGet(100, 2, 0));
    EXPECT_EQ(9u, GmGetContext()->deckChoices[0]);
    EXPECT_EQ(2.5f, GmGetContext()->worldMapZoom);

    Take();
    UiContextSetAccount(second);
    EXPECT_EQ((Lines{"GameContextReset"}), Take());
    EXPECT_EQ(stamp + 10, UiContextGet()->playStart);
    EXPECT_EQ(stamp + 10, UiContextGet()->lastNotice);
    EXPECT_EQ(0, memcmp(second, UiContextGet()->accountKey, 16));
    EXPECT_EQ(kUiDistrictCountsNone, UiDistrictCountsState(100, 2));
    EXPECT_EQ(0u, GmGetContext()->deckChoices[0]);
    EXPECT_EQ(1.0f, GmGetContext()->worldMapZoom);
}
