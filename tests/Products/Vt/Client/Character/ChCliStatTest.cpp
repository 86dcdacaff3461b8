#include "ChCliViewTestSupport.h"
#include "EncodedWords.h"
#include "LogWatch.h"
#include "TextApi.h"

// The player's character's stats, factions, feature flags and titles.

namespace {

using Lines = std::vector<std::string>;

std::vector<uint32_t> Stats(std::initializer_list<std::pair<uint32_t, uint32_t>> set) {
    std::vector<uint32_t> values(kChCliStatCount, 0);
    for (auto [stat, value] : set)
        values[stat] = value;
    return values;
}

}  // namespace

// 0xea announces a stat only when it was announced non-zero before and
// changes now.
TEST_F(ChCliViewTest, FullStatsAnnounceOnlyChangesFromNonZero) {
    static const struct {
        const char* name;
        std::vector<uint32_t> before, after;
        Lines events;
    } kCases[] = {
        {"after a fresh reset", {}, Stats({{0, 5}, {9, 3}, {14, 1}}), {}},
        {"0 to 7", Stats({{2, 0}}), Stats({{2, 7}}), {}},
        {"7 to 0", Stats({{2, 7}}), Stats({{2, 0}}), {"event 10000066 2"}},
        {"unchanged", Stats({{2, 7}}), Stats({{2, 7}}), {}},
        {"several, in order", Stats({{1, 4}, {3, 4}, {12, 9}}), Stats({{1, 5}, {3, 4}, {12, 8}}),
         {"event 10000066 1", "event 10000066 12"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ChCliContextReset();
        if (!k.before.empty())
            ASSERT_TRUE(ChCliRecvCharStats(k.before.data()));
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliRecvCharStats(k.after.data()));
        EXPECT_EQ(k.events, ChCliHeard::Take());
        for (uint32_t i = 0; i < kChCliStatCount; ++i) {
            EXPECT_EQ(int32_t(k.after[i]), Context()->stats[i].value);
            EXPECT_EQ(int32_t(k.after[i]), Context()->stats[i].shown);
        }
    }
}

// Increments float over the player's own character for five of the stats,
// each as its own number, and the UI hears once per view update.
TEST_F(ChCliViewTest, IncrementsFloatAndAreAnnouncedOncePerUpdate) {
    MakeAgent(7, 0, 0);
    static const struct {
        uint32_t stat;
        const char* floating;  // the view call of one increment of 2, or none
    } kCases[] = {
        {0, "view 7: fx 4 2 0 0 0"},  {1, "view 7: fx 5 0 2 0 0"}, {2, nullptr},
        {3, "view 7: fx 5 1 2 0 0"},  {4, nullptr},                {5, "view 7: fx 5 3 2 0 0"},
        {11, "view 7: fx 5 2 2 0 0"}, {14, nullptr},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.stat);
        ChCliContextReset();
        Context()->ownCharacter = Character(7);
        ChCliHeard::Take();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(ChCliRecvCharStatAdd(k.stat, 2));
        Lines expected;
        for (int i = 0; i < 3; ++i) {
            if (k.floating)
                expected.push_back(k.floating);
            if (i == 0)
                expected.push_back("post");
        }
        EXPECT_EQ(expected, ChCliHeard::Take());
        EXPECT_EQ(6, Context()->stats[k.stat].value);
        EXPECT_EQ(0, Context()->stats[k.stat].shown);
        ChCliViewHeard::RunPosted();
        EXPECT_EQ(Lines{"event 10000066 " + std::to_string(k.stat)}, ChCliHeard::Take());
        EXPECT_EQ(6, Context()->stats[k.stat].shown);
        EXPECT_EQ(0u, Context()->statRefreshPending);
    }
}

// A refresh still queued when the context is reset (a lost connection)
// finds nothing to announce; the next increment queues its own.
TEST_F(ChCliViewTest, ARefreshQueuedBeforeAResetFindsNothing) {
    MakeAgent(7, 0, 0);
    Context()->ownCharacter = Character(7);
    EXPECT_TRUE(ChCliRecvCharStatAdd(2, 4));
    ChCliContextReset();
    ChCliHeard::Take();
    LogWatch log;
    ChCliViewHeard::RunPosted();
    EXPECT_EQ(1, log.Count(L"ChCliStatRefresh(): the stats were reset since the refresh was queued"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_EQ(0u, Context()->statRefreshPending);
    EXPECT_TRUE(ChCliRecvCharStatAdd(2, 3));
    ChCliViewHeard::RunPosted();
    EXPECT_EQ((Lines{"post", "event 10000066 2"}), ChCliHeard::Take());
    EXPECT_EQ(3, Context()->stats[2].shown);
}

TEST_F(ChCliViewTest, IncrementsFloatOnlyWhenPositiveAndOwned) {
    MakeAgent(7, 0, 0);
    ChCliHeard::Take();
    // Without an own character record: no number, the refresh still.
    EXPECT_TRUE(ChCliRecvCharStatAdd(0, 2));
    EXPECT_EQ(Lines{"post"}, ChCliHeard::Take());
    ChCliViewHeard::RunPosted();
    ChCliHeard::Take();
    // A negative increment changes the value without a number.
    Context()->ownCharacter = Character(7);
    EXPECT_TRUE(ChCliRecvCharStatAdd(0, -5));
    EXPECT_EQ(Lines{"post"}, ChCliHeard::Take());
    EXPECT_EQ(-3, Context()->stats[0].value);
    // Without the views' queue the refresh runs at once.
    ChCliViewHeard::posted.clear();
    Context()->statRefreshPending = 0;
    ChCliSetViewHooks(nullptr);
    EXPECT_TRUE(ChCliRecvCharStatAdd(0, 0));
    EXPECT_EQ((Lines{"view 7: fx 4 0 0 0 0", "event 10000066 0"}), ChCliHeard::Take());
    EXPECT_EQ(0u, Context()->statRefreshPending);
    // A stat past 14 is refused and changes nothing.
    LogWatch log;
    EXPECT_FALSE(ChCliRecvCharStatAdd(15, 1));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvCharStatAdd(): stat 15, at most 14"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}

// Stat 9 rising is also told in the chat: text 84410 on channel 10 with the
// new value and its tier (5 up to 10, 10 up to 15, 15 beyond).
TEST_F(ChCliViewTest, StatNineRisingPostsItsTierInTheChat) {
    static const struct {
        uint32_t from, to, tier;
    } kCases[] = {{9, 10, 5}, {10, 11, 10}, {14, 15, 10}, {15, 16, 15}, {1, 30, 15}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.to);
        ChCliContextReset();
        const std::vector<uint32_t> before = Stats({{9, k.from}});
        ASSERT_TRUE(ChCliRecvCharStats(before.data()));
        ChCliHeard::Take();
        ChCliHeard::chat.clear();
        EXPECT_TRUE(ChCliRecvCharStatAdd(9, int32_t(k.to - k.from)));
        ChCliViewHeard::RunPosted();
        EXPECT_EQ((Lines{"post", "event 10000066 9", "event 1000007e 10"}), ChCliHeard::Take());
        ASSERT_EQ(1u, ChCliHeard::chat.size());
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(84410, 1, k.to, 2, k.tier, 0)), ChCliHeard::chat[0]);
        EXPECT_EQ(k.tier, ChCliStatTier(int32_t(k.to)));
    }
}

TEST_F(ChCliViewTest, FactionsAndFeatureFlags) {
    bool (*const kFactions[4])(uint32_t) = {ChCliRecvFaction0, ChCliRecvFaction1, ChCliRecvFaction2,
                                            ChCliRecvFaction3};
    for (uint32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(kFactions[f](100 + f));
        EXPECT_EQ(100 + f, Context()->faction[f]);
        EXPECT_EQ(Lines{"event " + ChCliHeard::Hex(0x10000067 + f) + " 0"}, ChCliHeard::Take());
    }
    static const struct {
        uint32_t before, set, clear, after;
    } kFlags[] = {
        {0x0F, 0x30, 0x03, 0x3C},  // a OR (flags AND NOT b)
        {0xFF, 0x01, 0xFF, 0x01},  // a set bit survives its own clear
        {0x10, 0x00, 0x00, 0x10},
    };
    for (const auto& k : kFlags) {
        SCOPED_TRACE(k.after);
        Context()->featureFlags = k.before;
        EXPECT_TRUE(ChCliRecvFeatureFlags(k.set, k.clear));
        EXPECT_EQ(k.after, Context()->featureFlags);
        EXPECT_EQ(Lines{"event 1000006b " + std::to_string(k.clear) + " " + std::to_string(k.after)},
                  ChCliHeard::Take());
    }
}

// A title's value changes only once the title has been sent whole.
TEST_F(ChCliViewTest, TitleValuesOnlyForTitlesSent) {
    // No 0xf7 yet: nothing changes and nothing is sent.
    EXPECT_TRUE(ChCliRecvTitleValue(3, 9));
    EXPECT_EQ(0u, Context()->titles.count);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    const uint32_t words[8] = {40, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(ChCliRecvTitle(3, words, L"Name", L"Text"));
    EXPECT_EQ(Lines{"event 10000065 3"}, ChCliHeard::Take());
    ASSERT_EQ(4u, Context()->titles.count);
    EXPECT_EQ(L"Text", std::wstring(Context()->titles[3].description));
    // An earlier title the table grew over is not there.
    EXPECT_TRUE(ChCliRecvTitleValue(1, 9));
    EXPECT_EQ(0u, Context()->titles[1].words[1]);
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_TRUE(ChCliRecvTitleValue(3, 9));
    EXPECT_EQ(9u, Context()->titles[3].words[1]);
    EXPECT_EQ(40u, Context()->titles[3].words[0]);
    EXPECT_EQ(Lines{"event 10000065 3"}, ChCliHeard::Take());
    // A title number past the table's bound is refused.
    LogWatch log;
    EXPECT_FALSE(ChCliRecvTitle(kChCliTitleMax, words, L"N", L"T"));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvTitle(): title number 256 beyond the table's bound"));
    EXPECT_TRUE(ChCliRecvTitleValue(kChCliTitleMax, 1));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
}
