/*
 * Tests for the account client's receive handlers and queries: server counters, hero and skill
 * unlock bit sets, PvP upgrades with their pending load and commit, and server text. Each fixture
 * test starts with an empty context and records every account broadcast in AcctCliHeardList. Tests
 * call the handlers directly, then check the context's stores, the query functions and the
 * broadcasts heard, in order. The upgrade tests also install a table of 20 rows of their own. The
 * death tests run without the fixture and expect the process to exit.
 */
#include "AcctCliTestSupport.h"
#include "ConstItem.h"
#include "ConstLogSupport.h"
#include "ConstTableSwap.h"
#include "ItemName.h"
#include "LogWatch.h"
#include "TextApi.h"
#include <functional>
#include <initializer_list>
#include <new>

using AcctCliTest = AcctCliFixture;

// ---- counters

TEST_F(AcctCliTest, CounterQueries) {
    // The arguments are the id, the total and the used amount, and each call returns 1. The
    // queries below check the unused count, which is the total minus the used amount, or 0 when
    // used is equal to or above the total.
    EXPECT_EQ(1u, AcctCliSetCounter(40, 5, 2));
    EXPECT_EQ(1u, AcctCliSetCounter(7, 3, 3));
    EXPECT_EQ(1u, AcctCliSetCounter(12, 2, 9));
    EXPECT_EQ(1u, AcctCliSetCounter(65535, 65535, 0));
    // Each case gives an id, its expected unused count and its expected total. For example, id 40
    // has a total of 5 with 2 used, so its unused count is 3.
    static const struct {
        uint32_t id, unused, count;
    } kCases[] = {
        {40, 3, 5},          // total minus used
        {7, 0, 3},           // used equal to total
        {12, 0, 2},          // used above total
        {65535, 65535, 65535},
        {8, 0, 0},           // no such counter, between others
        {0, 0, 0},           // before the first
        {70000, 0, 0},       // after the last
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.unused, AcctCliGetUnusedCount(c.id));
        EXPECT_EQ(c.count, AcctCliGetCount(c.id));
    }
    // Kept sorted by id, whatever the order of arrival.
    std::vector<uint32_t> ids;
    // The counters were added in the order 40, 7, 12, 65535, yet the store holds them in ascending
    // id order.
    for (const AcctCliCounter& c : Context()->counters)
        ids.push_back(c.id);
    EXPECT_EQ((std::vector<uint32_t>{7, 12, 40, 65535}), ids);
}

// A second set on the same id rewrites its entry. Every call still broadcasts a record of the
// three words it was given.
TEST_F(AcctCliTest, SettingACounterTwiceKeepsOneEntryAndBroadcastsTwice) {
    AcctCliSetCounter(9, 4, 1);
    AcctCliSetCounter(9, 6, 2);
    ASSERT_EQ(1u, Context()->counters.Count());
    // Only the second call's values remain: 6 minus 2 gives 4.
    EXPECT_EQ(4u, AcctCliGetUnusedCount(9));
    const auto& heard = AcctCliHeardList();
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(kAcctCliEventCounter.code, heard[0].code);
    EXPECT_EQ((std::vector<uint32_t>{9, 4, 1}), heard[0].words);
    EXPECT_EQ(kAcctCliEventCounter.code, heard[1].code);
    EXPECT_EQ((std::vector<uint32_t>{9, 6, 2}), heard[1].words);
}

// From the first call, counter 3 has 10 minus 4, so 6 unused. The game start leaves that
// untouched.
TEST_F(AcctCliTest, GameEndEmptiesTheCountersUntilTheServerSendsThemAgain) {
    AcctCliSetCounter(3, 10, 4);
    AcctCliSetCounter(5, 2, 0);
    AcctCliGameStart();  // changes nothing
    EXPECT_EQ(6u, AcctCliGetUnusedCount(3));
    AcctCliGameEnd();
    for (uint32_t id : {3u, 5u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(0u, AcctCliGetUnusedCount(id));
        EXPECT_EQ(0u, AcctCliGetCount(id));
    }
    // After the game end, a new set only restores the counter it names. Counter 5 gets 2 minus 1,
    // so 1 unused, while counter 3 stays at 0.
    AcctCliSetCounter(5, 2, 1);
    EXPECT_EQ(1u, AcctCliGetUnusedCount(5));
    EXPECT_EQ(0u, AcctCliGetCount(3));
}

// Every message goes on to the next, whatever it held: refused ones, unknown
// ids and repeats alike.
TEST_F(AcctCliTest, EveryReceiveHandlerReturnsOne) {
    ConstLogCapture log;
    // The array is large enough for the largest word list a case passes, the 128 skill words. Only
    // the first three words are non-zero.
    const uint32_t words[130] = {1, 2, 3};
    // A 200-character string, used by the "text too long" case.
    const std::vector<wchar_t> longText(200, L'x');
    std::wstring tooLong(longText.begin(), longText.end());
    // The table is static, so its lambdas capture nothing. The words and the long text reach them
    // through the call's parameters instead.
    static const struct {
        const char* label;
        std::function<uint32_t(const uint32_t*, const wchar_t*)> call;
    } kCases[] = {
        {"counter", [](const uint32_t*, const wchar_t*) { return AcctCliSetCounter(1, 2, 3); }},
        {"same counter", [](const uint32_t*, const wchar_t*) { return AcctCliSetCounter(1, 2, 3); }},
        {"unknown counter id", [](const uint32_t*, const wchar_t*) { return AcctCliSetCounter(60000, 0, 0); }},
        {"clear hero", [](const uint32_t*, const wchar_t*) { return AcctCliRecvClearHero(200); }},
        {"remove upgrade", [](const uint32_t*, const wchar_t*) { return AcctCliRecvRemoveUpgrade(65535); }},
        {"clear skill", [](const uint32_t*, const wchar_t*) { return AcctCliRecvClearSkill(9); }},
        {"text", [](const uint32_t*, const wchar_t*) { return AcctCliRecvServerText(L"hello"); }},
        {"text too long", [](const uint32_t*, const wchar_t* t) { return AcctCliRecvServerText(t); }},
        {"no text", [](const uint32_t*, const wchar_t*) { return AcctCliRecvServerText(nullptr); }},
        {"hero", [](const uint32_t*, const wchar_t*) { return AcctCliRecvSetHero(3, 1, 2, 3, 0); }},
        {"same hero", [](const uint32_t*, const wchar_t*) { return AcctCliRecvSetHero(3, 1, 2, 3, 0); }},
        {"heroes", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvSetHeroes(8, w); }},
        {"heroes too many", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvSetHeroes(9, w); }},
        {"upgrade", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvSetUpgrade(2, 1, 3, w); }},
        {"upgrade without row", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvSetUpgrade(390, 0, 1, w); }},
        {"upgrade values too many", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvSetUpgrade(2, 1, 65, w); }},
        {"pending", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvAddPending(4, 2, w); }},
        {"pending again", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvAddPending(4, 2, w); }},
        {"commit", [](const uint32_t*, const wchar_t*) { return AcctCliRecvCommit(); }},
        {"commit again", [](const uint32_t*, const wchar_t*) { return AcctCliRecvCommit(); }},
        {"skill", [](const uint32_t*, const wchar_t*) { return AcctCliRecvSetSkill(65535, 1); }},
        {"skills", [](const uint32_t* w, const wchar_t*) { return AcctCliRecvSetSkills(128, w); }},
        {"skills without a list", [](const uint32_t*, const wchar_t*) { return AcctCliRecvSetSkills(2, nullptr); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        // Every case, whether it is refused, repeated or unknown, must return 1.
        EXPECT_EQ(1u, c.call(words, tooLong.c_str()));
    }
}

TEST_F(AcctCliTest, ServerTextIsBroadcastAsReceived) {
    AcctCliRecvServerText(L"Server going down");
    ASSERT_EQ(1u, AcctCliHeardList().size());
    EXPECT_EQ(kAcctCliEventServerText.code, AcctCliHeardList()[0].code);
    // The text is copied out of the broadcast's first parameter while the broadcast runs, and must
    // match the message exactly.
    EXPECT_EQ(L"Server going down", AcctCliHeardList()[0].text);
}

// ---- unlock bit sets

// One step on a fresh store and what it leaves: the words of the set it
// touched and the events.
TEST_F(AcctCliTest, UnlockBitSets) {
    // These two words set bits 0 and 2 of word 0 and the top bit of word 1, that is, bit 63.
    const uint32_t two[] = {0x5, 0x80000000u};
    // Each case has a setup step, the step under test, a getter for the bit array to inspect, the
    // expected words of that array and the event codes the step alone broadcasts. Bit n lives in
    // word n/32. For example, hero 100 is in word 3, so clearing it leaves only word 0 with hero 3
    // (0x8). Skill 70 is 0x40 in word 2. For heroes, a last argument of 1 is quiet. For skills,
    // any non-zero second argument is quiet.
    const struct {
        const char* label;
        std::function<void()> before;
        std::function<void()> step;
        std::function<const ArrayBits*()> set;
        std::vector<uint32_t> words;
        std::vector<uint32_t> codes;
    } kCases[] = {
        {"clearing the highest hero shrinks to the last non-zero word",
         [] { AcctCliRecvSetHero(3, 0, 0, 0, 1); AcctCliRecvSetHero(100, 0, 0, 0, 1); },
         [] { AcctCliRecvClearHero(100); }, AcctCliGetHeroBits, {0x8}, {kAcctCliEventHeroCleared.code}},
        {"clearing the highest skill leaves no word when none is left",
         [] { AcctCliRecvSetSkill(40, 1); }, [] { AcctCliRecvClearSkill(40); }, AcctCliGetSkillBits, {},
         {kAcctCliEventSkillCleared.code}},
        {"clearing a lower bit keeps the words",
         [] { AcctCliRecvSetSkill(1, 1); AcctCliRecvSetSkill(70, 1); }, [] { AcctCliRecvClearSkill(1); },
         AcctCliGetSkillBits, {0, 0, 0x40}, {kAcctCliEventSkillCleared.code}},
        {"clearing a hero beyond the array changes nothing but broadcasts",
         [] { AcctCliRecvSetHero(2, 0, 0, 0, 1); }, [] { AcctCliRecvClearHero(255); }, AcctCliGetHeroBits, {0x4},
         {kAcctCliEventHeroCleared.code}},
        {"clearing a skill beyond the array changes nothing but broadcasts", [] {},
         [] { AcctCliRecvClearSkill(4000); }, AcctCliGetSkillBits, {}, {kAcctCliEventSkillCleared.code}},
        {"skill 4095 grows the array to 128 words", [] {}, [] { AcctCliRecvSetSkill(4095, 1); },
         AcctCliGetSkillBits,
         [] {
             // Skill 4095 is bit 31 of word 127, so the array needs all 128 words with only the
             // last one set.
             std::vector<uint32_t> w(128, 0);
             w[127] = 0x80000000u;
             return w;
         }(),
         {}},
        {"a hero unlock", [] {}, [] { AcctCliRecvSetHero(33, 7, 8, 9, 0); }, AcctCliGetHeroBits, {0, 0x2},
         {kAcctCliEventHeroUnlocked.code}},
        {"a quiet hero unlock", [] {}, [] { AcctCliRecvSetHero(33, 7, 8, 9, 1); }, AcctCliGetHeroBits, {0, 0x2}, {}},
        {"a skill unlock", [] {}, [] { AcctCliRecvSetSkill(5, 0); }, AcctCliGetSkillBits, {0x20},
         {kAcctCliEventSkillUnlocked.code}},
        {"a quiet skill unlock", [] {}, [] { AcctCliRecvSetSkill(5, 2); }, AcctCliGetSkillBits, {0x20}, {}},
        {"heroes replaced", [] { AcctCliRecvSetHero(200, 0, 0, 0, 1); },
         [&two] { AcctCliRecvSetHeroes(2, two); }, AcctCliGetHeroBits, {0x5, 0x80000000u},
         {kAcctCliEventHeroesReplaced.code}},
        {"heroes replaced by trailing zero words", [] {},
         [] { const uint32_t w[] = {1, 0, 0}; AcctCliRecvSetHeroes(3, w); }, AcctCliGetHeroBits, {1},
         {kAcctCliEventHeroesReplaced.code}},
        {"0x19 with 0 words empties the heroes", [] { AcctCliRecvSetHero(9, 0, 0, 0, 1); },
         [] { AcctCliRecvSetHeroes(0, nullptr); }, AcctCliGetHeroBits, {}, {kAcctCliEventHeroesReplaced.code}},
        {"0x1e with 0 words empties the skills", [] { AcctCliRecvSetSkill(900, 1); },
         [] { AcctCliRecvSetSkills(0, nullptr); }, AcctCliGetSkillBits, {}, {kAcctCliEventSkillsReplaced.code}},
        {"skills replaced", [] { AcctCliRecvSetSkill(900, 1); },
         [&two] { AcctCliRecvSetSkills(2, two); }, AcctCliGetSkillBits, {0x5, 0x80000000u},
         {kAcctCliEventSkillsReplaced.code}},
        {"too many hero words are refused", [] { AcctCliRecvSetHero(1, 0, 0, 0, 1); },
         [&two] { AcctCliRecvSetHeroes(9, two); }, AcctCliGetHeroBits, {0x2}, {}},
        {"too many skill words are refused", [] { AcctCliRecvSetSkill(1, 1); },
         [&two] { AcctCliRecvSetSkills(129, two); }, AcctCliGetSkillBits, {0x2}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        // A fresh store for each case.
        AcctCliUnlockStore* store = &Context()->unlocks;
        // The store is destroyed and rebuilt in place, so each case starts with empty unlocks
        // while the context and its other state stay as they are.
        store->~AcctCliUnlockStore();
        new (store) AcctCliUnlockStore;
        c.before();
        // Events from the setup are dropped here, so only the step's broadcasts are compared.
        AcctCliHeardList().clear();
        c.step();
        EXPECT_EQ(c.words, AcctCliWords(c.set()));
        EXPECT_EQ(c.codes, AcctCliHeardCodes());
    }
}

// The records are: an unlocked hero with its id and three values, a cleared hero or skill with the
// id alone, and an unlocked skill with its id and the flag it came with.
TEST_F(AcctCliTest, UnlockEventRecords) {
    AcctCliRecvSetHero(33, 7, 8, 9, 0);
    AcctCliRecvClearHero(33);
    AcctCliRecvSetSkill(1234, 0);
    AcctCliRecvClearSkill(1234);
    const auto& heard = AcctCliHeardList();
    ASSERT_EQ(4u, heard.size());
    EXPECT_EQ((std::vector<uint32_t>{33, 7, 8, 9}), heard[0].words);
    EXPECT_EQ((std::vector<uint32_t>{33}), heard[1].words);
    EXPECT_EQ((std::vector<uint32_t>{1234, 0}), heard[2].words);
    EXPECT_EQ((std::vector<uint32_t>{1234}), heard[3].words);
}

// A hero's announcement shows its figure from the files the message names
// (0x18): a model file 0, or a file id past the largest that has a name,
// unlocks the hero but announces nothing, with a line.
TEST_F(AcctCliTest, HeroUnlocksWithoutUsableModelFilesAreNotAnnounced) {
    // Each pair is the two model file words of the message. Per the comment above, each case has
    // either a model file of 0 or a file id past the last named one.
    static const struct {
        uint32_t a, b;
    } kCases[] = {{0, 9}, {0xFFFFFFFFu, 9}, {0xB2000003u, 0xFFFFFFFEu}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.a);
        AcctCliHeardList().clear();
        LogWatch log;
        // The handler still returns 1 and still sets the hero's bit. It only skips the
        // announcement.
        EXPECT_EQ(1u, AcctCliRecvSetHero(33, 7, c.a, c.b, 0));
        // The line must appear exactly once per message. LogWatch is recreated on each pass, so
        // every case counts on its own.
        EXPECT_EQ(1, log.Count(L"AcctCliRecvSetHero(): hero 33 unlocked with model files"));
        EXPECT_TRUE(AcctCliHeardList().empty());
        // Hero 33 is bit 1 of word 1.
        EXPECT_EQ((std::vector<uint32_t>{0, 0x2}), AcctCliWords(AcctCliGetHeroBits()));
    }
}

// ---- PvP upgrades

// Rows of the tests' own: upgrade i has the first word 500 + i and the
// name text 7000 + i.
static std::vector<ConstItem::CPvpUpgrade> UpgradeRows(uint32_t count) {
    // Each row's id field is the value an unlock notice carries as its second word. For example,
    // upgrade 13 gives 513.
    std::vector<ConstItem::CPvpUpgrade> rows(count);
    for (uint32_t i = 0; i < count; ++i) {
        rows[i].id = 500 + i;
        rows[i].nameId = 7000 + i;
    }
    return rows;
}

class AcctCliUpgradeTest : public AcctCliFixture {
protected:
    // While the fixture lives, the upgrade table holds these 20 rows, so upgrades 0 to 19 have a
    // row and 20 or above do not.
    ConstTableSwap<ConstItem::CPvpUpgrade> m_rows{ConstItemPvpUpgradeTable(), UpgradeRows(20)};

    // A copy of the committed values, one flat array that every entry indexes into.
    std::vector<uint32_t> Values() {
        const auto& v = Context()->unlocks.upgradeValues;
        return std::vector<uint32_t>(v.begin(), v.end());
    }
    // Each committed entry, flattened to three words: the upgrade, the index of its first value
    // and the number of values.
    std::vector<uint32_t> Entries() {
        std::vector<uint32_t> words;
        for (const AcctCliUpgradeEntry& e : Context()->unlocks.upgradeEntries)
            words.insert(words.end(), {e.upgrade, e.first, e.count});
        return words;
    }
};

TEST_F(AcctCliUpgradeTest, SettingAnUpgradeAgain) {
    const uint32_t a[] = {11, 12}, b[] = {21, 22}, c[] = {31, 32, 33};
    // The arguments are the upgrade, the quiet flag, the value count and the values. Upgrade 9
    // takes values 0 and 1, then upgrade 4 takes value 2.
    AcctCliRecvSetUpgrade(9, 1, 2, a);
    AcctCliRecvSetUpgrade(4, 1, 1, c);
    EXPECT_EQ((std::vector<uint32_t>{4, 2, 1, 9, 0, 2}), Entries());  // sorted by upgrade
    // The same number of values: rewritten in place.
    AcctCliRecvSetUpgrade(9, 1, 2, b);
    EXPECT_EQ((std::vector<uint32_t>{21, 22, 31}), Values());
    EXPECT_EQ((std::vector<uint32_t>{4, 2, 1, 9, 0, 2}), Entries());
    // Another number: the entry moves to values appended at the end.
    AcctCliRecvSetUpgrade(9, 1, 3, c);
    EXPECT_EQ((std::vector<uint32_t>{21, 22, 31, 31, 32, 33}), Values());
    EXPECT_EQ((std::vector<uint32_t>{4, 2, 1, 9, 3, 3}), Entries());
    // Upgrades 4 and 9 give bits 0x10 and 0x200, together 0x210.
    EXPECT_EQ((std::vector<uint32_t>{0x210}), AcctCliWords(AcctCliGetPvpUpgradeBits()));
    EXPECT_TRUE(AcctCliHeardList().empty());  // all quiet
}

TEST_F(AcctCliUpgradeTest, RemovingAnUpgrade) {
    const uint32_t a[] = {1};
    AcctCliRecvSetUpgrade(6, 1, 1, a);
    // Upgrade 7 is not unlocked, and upgrade 300 is past the rows. Neither call changes anything
    // or broadcasts.
    AcctCliRecvRemoveUpgrade(7);  // not unlocked: nothing, no event
    AcctCliRecvRemoveUpgrade(300);
    EXPECT_TRUE(AcctCliHeardList().empty());
    EXPECT_EQ((std::vector<uint32_t>{6, 0, 1}), Entries());
    AcctCliRecvRemoveUpgrade(6);
    EXPECT_EQ(std::vector<uint32_t>{}, Entries());
    // With upgrade 6 gone no bit is left, so the array shrinks to no words at all.
    EXPECT_EQ(std::vector<uint32_t>{}, AcctCliWords(AcctCliGetPvpUpgradeBits()));
    ASSERT_EQ(1u, AcctCliHeardList().size());
    EXPECT_EQ(kAcctCliEventUpgradeRemoved.code, AcctCliHeardList()[0].code);
    EXPECT_EQ((std::vector<uint32_t>{6}), AcctCliHeardList()[0].words);
}

TEST_F(AcctCliUpgradeTest, AnUnlockNoticeCarriesTheTextsAndTheRowsFirstWord) {
    const uint32_t a[] = {5, 6};
    AcctCliRecvSetUpgrade(13, 0, 2, a);
    ASSERT_EQ(1u, AcctCliHeardList().size());
    const AcctCliHeard& heard = AcctCliHeardList()[0];
    EXPECT_EQ(kAcctCliEventUpgradeUnlocked.code, heard.code);
    // The notice carries the upgrade and its row's id, 500 plus 13.
    EXPECT_EQ((std::vector<uint32_t>{13, 513}), heard.words);
    // The texts are the item name rules' for the upgrade's row (an
    // upgrade is type 8) with the unlocked values, decorated.
    const ConstItem::CPvpUpgrade* row = ConstItemPvpGetUpgrade(13);
    ItemNameBuilder* builder = ItemNameBuilderCreate();
    const uint16_t *name = nullptr, *description = nullptr;
    // The expected texts are built the same way the handler is expected to build them, from the
    // row's name text, the row's third word and the two unlocked values.
    ItemNameBuild(builder, TextEncodeString(row->nameId), 1, 8, 0, kItemNameOptDecorate, row->words[2], 0, 0, 2, a,
                  &name, nullptr, &description);
    std::u16string expected;
    // The name is copied and the description's presence noted before the builder that returned
    // them is destroyed.
    for (const uint16_t* w = name; w && *w; ++w)
        expected.push_back(char16_t(*w));
    const bool hasDescription = description != nullptr;
    ItemNameBuilderDestroy(builder);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected, heard.name);
    EXPECT_EQ(hasDescription, heard.description);
}

// An upgrade past the rows would reach the text builder's assertion: the
// message is dropped with a line, the store untouched.
TEST_F(AcctCliUpgradeTest, UpgradesWithoutARowAreRefused) {
    const uint32_t a[] = {1};
    ConstLogCapture log;
    // Both the quiet and the announcing form must be refused for upgrade 20, the first one past
    // the rows, and for 65535.
    for (uint32_t quiet : {0u, 1u}) {
        SCOPED_TRACE(quiet);
        AcctCliRecvSetUpgrade(20, quiet, 1, a);
        AcctCliRecvSetUpgrade(65535, quiet, 1, a);
    }
    AcctCliRecvAddPending(20, 1, a);
    // Upgrade 3 has a row, but 65 values are more than the message holds, so the message is
    // refused by its count alone.
    AcctCliRecvSetUpgrade(3, 0, 65, a);  // more values than the message holds
    EXPECT_TRUE(log.Has(L"AcctCliRecvSetUpgrade(): upgrade 20 has no row"));
    EXPECT_TRUE(log.Has(L"AcctCliRecvSetUpgrade(): upgrade 65535 has no row"));
    EXPECT_TRUE(log.Has(L"AcctCliRecvAddPending(): upgrade 20 has no row"));
    EXPECT_TRUE(log.Has(L"AcctCliRecvSetUpgrade(): 65 entries"));
    EXPECT_TRUE(AcctCliHeardList().empty());
    EXPECT_TRUE(AcctCliWords(AcctCliGetPvpUpgradeBits()).empty());
    EXPECT_TRUE(Context()->unlocks.pendingEntries.Empty());
    EXPECT_TRUE(Values().empty());
}

TEST_F(AcctCliUpgradeTest, CommitReplacesTheUpgradesByThePendingLoad) {
    const uint32_t a[] = {1, 2, 3}, b[] = {4};
    // Upgrade 2 is committed directly. Upgrades 5 and 8 are only loaded as pending.
    AcctCliRecvSetUpgrade(2, 1, 1, b);
    AcctCliRecvAddPending(5, 3, a);
    AcctCliRecvAddPending(8, 1, b);
    // Pending: nothing of it shows before the commit, and no event.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), Entries());
    // This stays 0 until a commit arrives. Setting an upgrade directly does not count.
    EXPECT_EQ(0u, AcctCliHasPvpUpgrades());
    EXPECT_TRUE(AcctCliHeardList().empty());
    AcctCliRecvCommit();
    // The commit drops upgrade 2 and installs the pending load. Upgrade 5 takes values 0 to 2 and
    // upgrade 8 takes value 3, and the bits 0x20 and 0x100 give 0x120.
    EXPECT_EQ((std::vector<uint32_t>{5, 0, 3, 8, 3, 1}), Entries());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), Values());
    EXPECT_EQ((std::vector<uint32_t>{0x120}), AcctCliWords(AcctCliGetPvpUpgradeBits()));
    EXPECT_EQ(1u, AcctCliHasPvpUpgrades());
    EXPECT_EQ((std::vector<uint32_t>{kAcctCliEventUpgradesCommitted.code}), AcctCliHeardCodes());
    EXPECT_TRUE(Context()->unlocks.pendingEntries.Empty());
    EXPECT_TRUE(Context()->unlocks.pendingValues.Empty());
    EXPECT_TRUE(Context()->unlocks.pendingBits.Empty());
}

TEST_F(AcctCliUpgradeTest, CommitWithAnEmptyLoadEmptiesTheUpgrades) {
    const uint32_t a[] = {7};
    AcctCliRecvSetUpgrade(3, 1, 1, a);
    AcctCliRecvCommit();
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(Values().empty());
    EXPECT_TRUE(AcctCliWords(AcctCliGetPvpUpgradeBits()).empty());
    // Even an empty commit counts as having received the upgrades.
    EXPECT_EQ(1u, AcctCliHasPvpUpgrades());
    EXPECT_EQ((std::vector<uint32_t>{kAcctCliEventUpgradesCommitted.code}), AcctCliHeardCodes());
}

TEST_F(AcctCliUpgradeTest, GameEndDropsThePendingLoadWithoutCommit) {
    const uint32_t a[] = {7};
    AcctCliRecvSetUpgrade(3, 1, 1, a);
    AcctCliRecvAddPending(4, 1, a);
    // The game end drops the pending load and resets the commit state. The committed entries stay.
    AcctCliGameEnd();
    EXPECT_TRUE(Context()->unlocks.pendingEntries.Empty());
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 1}), Entries());  // the committed ones stay
    EXPECT_EQ(0u, AcctCliHasPvpUpgrades());
    // A commit now has nothing of the dropped load.
    AcctCliRecvCommit();
    EXPECT_TRUE(Entries().empty());
}

// The committed entries are searched by bisection: a load out of order is
// refused message by message, with a line.
TEST_F(AcctCliUpgradeTest, APendingUpgradeNotAboveThePreviousIsRefused) {
    const uint32_t a[] = {1}, b[] = {2};
    ConstLogCapture log;
    // Pending upgrades must arrive in strictly ascending order. Here 6 is taken, the second 6 and
    // then 2 are refused, and 9 is taken.
    AcctCliRecvAddPending(6, 1, a);
    AcctCliRecvAddPending(6, 1, b);
    AcctCliRecvAddPending(2, 1, b);
    AcctCliRecvAddPending(9, 1, b);
    EXPECT_TRUE(log.Has(L"AcctCliRecvAddPending(): upgrade 6 is not above the pending 6"));
    EXPECT_TRUE(log.Has(L"AcctCliRecvAddPending(): upgrade 2 is not above the pending 6"));
    AcctCliRecvCommit();
    // Only the accepted 6 and 9 are committed, with the values 1 and 2 in arrival order.
    EXPECT_EQ((std::vector<uint32_t>{6, 0, 1, 9, 1, 1}), Entries());
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), Values());
}

// ---- misuse

TEST(AcctCliDeathTest, CallsNeedTheAccountClientOfTheCurrentSet) {
    // No fixture is running, so no account context is current. The call must exit with code 1, and
    // the message must name AcctCliContext.cpp.
    EXPECT_EXIT(AcctCliGetCount(1), testing::ExitedWithCode(1), "AcctCliContext\\.cpp");
}

// The upgrade comes from the UI, which offers only upgrades with a row.
TEST(AcctCliDeathTest, UpgradeTextOfAnUpgradeWithoutARow) {
    const uint16_t* name = nullptr;
    const uint16_t* description = nullptr;
    // An index equal to the table's count is one past the last row.
    EXPECT_EXIT(AcctCliGetPvpUpgradeText(ConstItemPvpUpgradeTable().Count(), 1, &name, &description),
                testing::ExitedWithCode(1), "AcctCliUnlock\\.cpp");
}
