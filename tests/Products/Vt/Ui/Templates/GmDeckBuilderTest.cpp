#include "GmCtlSkListTestSupport.h"
#include "AcctCliApi.h"
#include "ChCliHero.h"
#include "ChCliSkillBar.h"
#include "ConstMission.h"
#include "ExeThread.h"
#include "ConstSealedDeck.h"
#include "FrBroadcast.h"
#include "GmContext.h"
#include "GmOwners.h"
#include "GmDeckBuilder.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "GmSkBar.h"
#include "PrApi.h"
#include "GmPosseRoster.h"
#include "LogLines.h"
#include "MsCliLocal.h"
#include <algorithm>
#include <set>

namespace {

using namespace GmSkListTest;

constexpr AgentId kHeroAgent = 60;
constexpr uint32_t kHeroId = 3;

// Every row of the shipped table's pattern (professions cycle through
// 0..10, id % 10 == 5 elite), with texts the test's strings hold.
std::vector<ConstSkill::CSkill> FullRows() {
    std::vector<ConstSkill::CSkill> r;
    for (uint32_t i = 0; i < kConstSkillCount; ++i) {
        ConstSkill::CSkill s = Row(i);
        s.nameId = 1000 + i % 50;
        s.profession = uint8_t(i % 11);
        if (i && i % 10 == 5)
            s.flags |= 0x4;  // elite
        r.push_back(s);
    }
    return r;
}

// The in-game context's other owners are not under test.
void Nothing() {}
const GmOwnerHooks kNoOwners = {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing,
                                Nothing, Nothing, Nothing, Nothing, Nothing};

std::multiset<uint32_t> AsSet(const Array<uint32_t>& a) { return {a.begin(), a.end()}; }

class GmDeckBuilderTest : public GmSkLists {
protected:
    ConstTableSwap<ConstSkill::CSkill> full{ConstSkillTable(), FullRows()};
    MsCli::CContext* mission = nullptr;
    AcctCliContext* account = nullptr;
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;

    PropContext* whole = nullptr;
    PropContext* own = nullptr;
    std::vector<uint32_t> borrowed;

    void SetUp() override {
        GmSkLists::SetUp();
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
        account = AcctCliContextCreate();
        PropSet(kPropSlotAccount, account);
        // The window's other parts (agent names, guild, items) read module
        // contexts this set lacks: borrowed from a whole property set.
        whole = PropContextCreate(kPropInteractive);
        own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(whole);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        GmSetOwnerHooks(&kNoOwners);
        GmContextCreate();
        // Map 1 is an ordinary one; the variant rules come with flag 0x40000.
        std::vector<ConstMission::CMap> rows(3);
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
        mission->mapId = 1;
        for (uint32_t s : {11u, 12u, 13u})
            ASSERT_TRUE(SkillInventoryAddCopies(s, 1));
        ASSERT_TRUE(SkillInventoryAddCopies(14, 2));
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        maps.reset();
        PropSet(kPropSlotAccount, nullptr);
        AcctCliContextDestroy(account);
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        ExeThreadSetSlots(whole);
        PropContextDestroy(whole);
        ExeThreadSetSlots(own);
        GmSkLists::TearDown();
    }
    void MakeHero() {
        ASSERT_TRUE(ChCliRecvHeroActivate(kHeroId, kHeroAgent, 0, 0));
        ChCliProfSet(kHeroAgent, 4, 5, 0);
    }
    HFrame Pool(AgentId agent) {
        HFrame pool = FrCreate(parent, 0x100, 7, GmDeckSkillPoolProc, 0, nullptr);
        FrSetRect(pool, {100, 100}, {400, 500});
        FrSend(pool, kGmDeckSetAgent, agent);
        FrLayoutAll();
        return pool;
    }
    static std::multiset<uint32_t> Listed(HFrame pool) {
        HFrame list = FrGetChild(pool, kGmDeckPoolChildList);
        std::multiset<uint32_t> out;
        for (uint32_t s = 1; s < kConstSkillCount; ++s) {
            uint32_t n = 0;
            FrSend(list, kGmSkListCount, s, &n);
            for (uint32_t k = 0; k < n; ++k)
                out.insert(s);
        }
        return out;
    }
};

TEST_F(GmDeckBuilderTest, WithoutASeedThePoolIsTheOwnedSkills) {
    HFrame pool = Pool(kOwn);
    EXPECT_EQ((std::multiset<uint32_t>{11, 12, 13, 14, 14}), Listed(pool)) << "each copy once";
}

TEST_F(GmDeckBuilderTest, ANewSeedDealsTwentyOfEveryCategory) {
    HFrame pool = Pool(kOwn);
    const GmSkListSealedEvent pick = {77, 30, {0, 0, 0, 0, 0}, 0};
    FrBroadcast(kGmSkListEvtSealedPick, &pick);
    Array<uint32_t> dealt30;
    GmDeckBuilderPool(kOwn, {77, 30, {0, 0, 0, 0, 0}, 0}, &dealt30);
    EXPECT_EQ(AsSet(dealt30), Listed(pool));
    ASSERT_FALSE(dealt30.Empty());
    FrBroadcast(kChCliEventPrefsChanged, 78u);
    Array<uint32_t> dealt20;
    GmDeckBuilderPool(kOwn, {78, 20, {1, 1, 1, 1, 1}, 0}, &dealt20);
    EXPECT_EQ(AsSet(dealt20), Listed(pool)) << "count 20 and every category";
    Array<uint32_t> same30;
    GmDeckBuilderPool(kOwn, {78, 30, {1, 1, 1, 1, 1}, 0}, &same30);
    EXPECT_NE(AsSet(same30), Listed(pool));
}

// The character's primary is 2 and secondary 3: the deck's elites of
// profession 2 are listed, those of 3 only in an unrestricted deck.
TEST_F(GmDeckBuilderTest, SecondaryElitesOfASealedDeckOnlyWhenUnrestricted) {
    Array<uint32_t> deck(64);
    ConstSealedDeckGenerate(&deck, 91, 40, 11, false);
    auto elite = [](uint32_t s) { return s && (ConstSkillGet(s)->flags & 0x4); };
    uint32_t primaryElite = 0, secondaryElite = 0, secondaryNormal = 0, other = 0;
    for (uint32_t s : deck) {
        const uint32_t p = s ? ConstSkillGet(s)->profession : 0;
        if (elite(s) && p == 2)
            primaryElite = s;
        if (elite(s) && p == 3)
            secondaryElite = s;
        if (!elite(s) && p == 3)
            secondaryNormal = s;
        if (p == 7)
            other = s;
    }
    ASSERT_TRUE(primaryElite && secondaryElite && secondaryNormal && other) << "the deck has all four kinds";
    Array<uint32_t> restricted, open;
    GmDeckBuilderPool(kOwn, {91, 40, {1, 1, 1, 1, 1}, 0}, &restricted);
    GmDeckBuilderPool(kOwn, {91, 40, {1, 1, 1, 1, 1}, 1}, &open);
    auto has = [](const Array<uint32_t>& a, uint32_t s) { return std::find(a.begin(), a.end(), s) != a.end(); };
    EXPECT_TRUE(has(restricted, primaryElite));
    EXPECT_FALSE(has(restricted, secondaryElite));
    EXPECT_TRUE(has(restricted, secondaryNormal));
    EXPECT_FALSE(has(restricted, other));
    EXPECT_TRUE(has(open, secondaryElite)) << "unrestricted, at most 1000 skills";
    EXPECT_TRUE(has(open, other));
}

TEST_F(GmDeckBuilderTest, AHeroNeverGetsTitleSkillsOrTheExcludedFlags) {
    MakeHero();
    // Professions 4 and 5: 4, 5, 15, 16 fit; 26 is a title skill, 37 and 48
    // carry the excluded flags; 7 is another profession's, 33 none's.
    std::vector<ConstSkill::CSkill> rows = FullRows();
    rows[26].profession = 4, rows[26].title = 5;
    rows[37].profession = 4, rows[37].flags |= 0x80000;
    rows[48].profession = 5, rows[48].flags |= 0x2000000;
    rows[33].profession = 0;
    ConstTableSwap<ConstSkill::CSkill> swapped(ConstSkillTable(), rows);
    for (uint32_t s : {4u, 5u, 15u, 16u, 26u, 37u, 48u, 7u, 33u})
        AcctCliRecvSetSkill(s, 1);
    Array<uint32_t> pool;
    GmDeckBuilderPool(kHeroAgent, {}, &pool);
    EXPECT_EQ((std::multiset<uint32_t>{4, 5, 15, 16, 33}), AsSet(pool));
}

TEST_F(GmDeckBuilderTest, VariantMapsShowLinkedSkills) {
    std::vector<ConstSkill::CSkill> rows = FullRows();
    rows[11].word23 = 211;                              // a base: shown as its variant
    rows[12].word23 = 212, rows[12].flags |= 0x400000;  // a variant: itself
    ConstTableSwap<ConstSkill::CSkill> swapped(ConstSkillTable(), rows);
    Array<uint32_t> plain;
    GmDeckBuilderPool(kOwn, {}, &plain);
    EXPECT_EQ((std::multiset<uint32_t>{11, 12, 13, 14, 14}), AsSet(plain));
    std::vector<ConstMission::CMap> mapRows(3);
    mapRows[1].flags = 0x40000;
    ConstTableSwap<ConstMission::CMap> variantMaps(ConstMissionTable(), mapRows);
    Array<uint32_t> variant;
    GmDeckBuilderPool(kOwn, {}, &variant);
    EXPECT_EQ((std::multiset<uint32_t>{211, 12, 13, 14, 14}), AsSet(variant));
    mapRows[1].flags = 0, mapRows[1].type = 4;
    ConstTableSwap<ConstMission::CMap> typeFour(ConstMissionTable(), mapRows);
    Array<uint32_t> four;
    GmDeckBuilderPool(kOwn, {}, &four);
    EXPECT_EQ(AsSet(variant), AsSet(four)) << "map type 4 too";
}

TEST_F(GmDeckBuilderTest, EachAgentGetsItsOwnSelectionBack) {
    MakeHero();
    AcctCliRecvSetSkill(4, 1);
    AcctCliRecvSetSkill(15, 1);
    HFrame pool = Pool(kOwn);
    HFrame list = FrGetChild(pool, kGmDeckPoolChildList);
    FrSend(list, kGmSkListSelect, 13);
    FrSend(pool, kGmDeckSetAgent, kHeroAgent);
    EXPECT_EQ((std::multiset<uint32_t>{4, 15}), Listed(pool));
    FrSend(list, kGmSkListSelect, 15);
    FrSend(pool, kGmDeckSetAgent, kOwn);
    EXPECT_EQ(13u, Selection(list).skill) << "the player's choice";
    FrSend(pool, kGmDeckSetAgent, kHeroAgent);
    EXPECT_EQ(15u, Selection(list).skill) << "the hero's choice";
}

// The pool may be asked for an agent the character client does not hold
// as a hero: one the party lists before its hero message, or one the
// server dismissed while the window showed it, refilled by a later
// message. Either shows an empty pool and says why once.
TEST_F(GmDeckBuilderTest, AnAgentThatIsNoHeldHeroGetsAnEmptyPool) {
    AcctCliRecvSetSkill(4, 1);
    AcctCliRecvSetSkill(15, 1);
    static const struct {
        const char* what;
        AgentId agent;
        bool dismiss;
    } kCases[] = {
        {"never activated", kHeroAgent + 1, false},
        {"dismissed while shown", kHeroAgent, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogLines log;
        if (c.dismiss)
            MakeHero();
        HFrame pool = Pool(c.agent);
        if (c.dismiss) {
            ASSERT_EQ((std::multiset<uint32_t>{4, 15}), Listed(pool)) << "the hero's pool before";
            ASSERT_TRUE(ChCliRecvHeroDeactivate(kHeroAgent));
            ASSERT_TRUE(ChCliRecvNotice5E(0, 0));  // refills the pool
        }
        EXPECT_TRUE(Listed(pool).empty());
        EXPECT_EQ(1, log.Count(L"GmDeckBuilderPool(): agent", 2));
        FrDestroy(pool);
    }
}

// A hero's bar in an instance stays on screen while the party still lists
// the hero after the server dismissed it: its slots then read as no hero's,
// and a click on one or a title skill's rank for it is refused, not taken
// for the player's.
TEST_F(GmDeckBuilderTest, ABarOfADismissedHeroUsesNoSkill) {
    std::vector<ConstSkill::CSkill> rows = FullRows();
    rows[6].title = 2;
    ConstTableSwap<ConstSkill::CSkill> swapped(ConstSkillTable(), rows);
    MakeHero();
    mission->missionMap = 1;
    const uint32_t skills[2] = {4, 6};
    ASSERT_TRUE(ChCliRecvSkillDB(kHeroAgent, 2, skills, 0, nullptr, 1));
    HFrame bar = FrCreate(parent, kGmSkBarPlay, 9, GmSkBarProc, 0, nullptr);
    FrSetRect(bar, {100, 350}, {400, 50});
    FrLayoutAll();
    FrSend(bar, kGmSkBarSetAgent, kHeroAgent);
    ASSERT_TRUE(ChCliRecvHeroDeactivate(kHeroAgent));
    ASSERT_EQ(nullptr, ChCliFindHeroByAgent(kHeroAgent));
    LogLines log;
    Click({100 + 25, 80 + 350 + 25});  // slot 0, skill 4
    EXPECT_EQ(1, log.Count(L"GmSkUseBarSlot(): agent 60 is not the player's", 2));
    EXPECT_EQ(0u, GmSkGetAttributeRank(6, kHeroAgent));
    EXPECT_EQ(1, log.Count(L"GmSkGetAttributeRank(): agent 60", 2));
    FrDestroy(bar);
}

}  // namespace

namespace {

using namespace GmSkListTest;

uint32_t s_lastAgent = 99;
void HearAgent(uint32_t, uintptr_t wparam, uintptr_t) { s_lastAgent = uint32_t(wparam); }

const GmPosseServices kOnlyMe = {
    [] { return uint32_t(kOwn); }, [] { return kPlayer; }, [](uint32_t) { return uint32_t(kOwn); },
    [] { return 0u; },             [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0u; },
};

// The window shows the player first, tells the HUD's bar which agent it
// shows, answers the bar's question and lets go of the agent when it goes.
// A change of the pool's view preference, made in the preferences, turns
// the pool's toggle to match: checked shows the list.
TEST_F(GmDeckBuilderTest, ThePoolViewPreferenceTurnsTheToggle) {
    HFrame pool = Pool(kOwn);
    HFrame toggle = FrGetChild(pool, kGmDeckPoolChildToggle);
    ASSERT_TRUE(toggle);
    constexpr uint32_t kPoolView = 12;
    const uint32_t before = PrGetFlag(kPoolView);
    for (uint32_t value : {1u, 0u, 1u, 0u}) {
        SCOPED_TRACE(value);
        PrSetFlag(kPoolView, value);
        uint32_t checked = 2;
        FrSend(toggle, kCtlBtnGetChecked, {}, &checked);
        EXPECT_EQ(value ? 0u : 1u, checked);
    }
    PrSetFlag(kPoolView, before);
}

TEST_F(GmDeckBuilderTest, TheWindowShowsThePlayerAndTellsTheBar) {
    GmPosseSetServices(&kOnlyMe);
    FrRegisterBroadcast(HearAgent, 0x1000018B);
    HFrame window = FrCreate(parent, 0x20, 8, GmDeckBuilderProc, 0, nullptr);
    FrSetRect(window, {100, 60}, {480, 700});
    FrLayoutAll();
    EXPECT_EQ(uint32_t(kOwn), s_lastAgent);
    uint32_t shown = 0;
    FrBroadcast(kGmSkEvtDimQuery, &shown);
    EXPECT_EQ(uint32_t(kOwn), shown);
    HFrame pool = FrGetChild(window, kGmDeckChildPool);
    EXPECT_EQ((std::multiset<uint32_t>{11, 12, 13, 14, 14}), Listed(pool));
    uint32_t entries = 0;
    FrSend(FrGetChild(window, kGmDeckChildProfession), kCtlDropListGetCount, &entries);
    EXPECT_GE(entries, 1u) << "the secondary profession's entry at least";
    FrDestroy(window);
    EXPECT_EQ(0u, s_lastAgent);
    FrUnregisterBroadcast(HearAgent, 0x1000018B);
    GmPosseSetServices(nullptr);
}

}  // namespace
