#include "ChCliHero.h"
#include "ChCliTestSupport.h"
#include "ConstCostume.h"
#include "CharMsgLocal.h"
#include "GameMsg.h"
#include "GameMsgRecvRow.h"
#include "ItemMsgRecord.h"
#include "MsCli.h"
#include <cmath>
#include <cwchar>
#include <iterator>

// Pets and heroes: the tables the server's messages change and the events
// each change sends, with what the server gets wrong logged and ignored.

namespace {

using Lines = std::vector<std::string>;

struct CompanionHeard {
    static inline Lines lines;
    static std::string N(uint32_t v) { return " " + std::to_string(v); }
    static std::string Active(const ActiveHero* h) {
        return N(h->hero) + N(h->agent) + N(h->inventory) + N(h->aiMode) + N(h->target);
    }
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
        std::string line = "event " + ChCliHeard::Hex(code & 0xFFFF);
        const auto* w = reinterpret_cast<const uint32_t*>(wparam);
        switch (code) {
        case kChCliEventPetAdded.code:
        case kChCliEventPetAiMode.code:
        case kChCliEventPetTarget.code:
            line += N(w[0]) + N(w[1]);
            break;
        case kChCliEventPetRemoved.code:
        case kChCliEventPetRenamed.code:
            line += N(uint32_t(wparam));
            break;
        case kChCliEventHeroAiMode.code:
        case kChCliEventHeroTarget.code:
        case kChCliEventHeroActivated.code:
        case kChCliEventHeroDeactivated.code: {
            const auto* h = reinterpret_cast<const ActiveHero*>(wparam);
            line += Active(h);
            // A window looking the agent up meanwhile.
            line += HeroFindActive(h->agent) == h ? " (entry)" : HeroFindActive(h->agent) ? " (found)" : " (gone)";
            break;
        }
        case kChCliEventHeroMoveTo.code: {
            float x, y;
            memcpy(&x, &w[1], 4);
            memcpy(&y, &w[2], 4);
            line += N(w[0]) + " " + std::to_string(int(x)) + " " + std::to_string(int(y)) + N(w[3]) + N(w[4]);
            break;
        }
        case kChCliEventHeroAdded.code:
        case kChCliEventHeroDisabled.code:
        case kChCliEventHeroEnabled.code:
        case kChCliEventHeroValue.code: {
            const auto* r = reinterpret_cast<const HeroPoolRecord*>(wparam);
            line += N(r->id) + " flags" + N(r->words[kChCliHeroPetFlags]) + " word6" +
                    N(r->words[kChCliHeroPetValue6]);
            line += HeroFindPool(r->id) == r ? " (entry)" : " (copy)";
            break;
        }
        }
        if (lparam)
            line += " lparam";
        lines.push_back(line);
    }
    static constexpr uint32_t kCodes[] = {
        kChCliEventPetAdded.code,       kChCliEventPetRemoved.code,     kChCliEventPetRenamed.code,   kChCliEventPetAiMode.code,
        kChCliEventPetTarget.code,      kChCliEventHeroAiMode.code,     kChCliEventHeroTarget.code,   kChCliEventHeroMoveTo.code,
        kChCliEventHeroActivated.code,  kChCliEventHeroAdded.code,      kChCliEventHeroDeactivated.code, kChCliEventHeroDisabled.code,
        kChCliEventHeroEnabled.code,    kChCliEventHeroValue.code,
    };
    static Lines Take() {
        Lines out;
        out.swap(lines);
        return out;
    }
};

constexpr uint32_t kValues[5] = {11, 12, 13, 14, 15};

class ChCliHeroTest : public ChCliTest {
protected:
    LogWatch log;

    void SetUp() override {
        ChCliTest::SetUp();
        CompanionHeard::lines.clear();
        for (uint32_t code : CompanionHeard::kCodes)
            FrRegisterBroadcast(CompanionHeard::Receive, code);
    }
    void TearDown() override {
        for (uint32_t code : CompanionHeard::kCodes)
            FrUnregisterBroadcast(CompanionHeard::Receive, code);
        CompanionHeard::lines.clear();
        ChCliTest::TearDown();
    }
    // Hero in the pool, activated as agent.
    static void Hero(uint32_t hero, AgentId agent) {
        HeroDataAdd(hero, 3, kValues, 0, 0, nullptr, nullptr, nullptr);
        HeroActivate(hero, agent, 900 + hero, 1);
        CompanionHeard::Take();
    }
};

}  // namespace

// One agent both an activated hero and a pet: the companion messages change
// both, the hero first; an agent in neither changes nothing, silently.
TEST_F(ChCliHeroTest, CompanionMessagesReachHeroAndPet) {
    Hero(5, 40);
    PetAdd(40, 10, L"Rex", 1, 2, 0);
    EXPECT_EQ(Lines{"event 49 40 0"}, CompanionHeard::Take());
    EXPECT_TRUE(ChCliRecvCompanionMode(40, 2));
    EXPECT_EQ((Lines{"event 3a 5 40 905 2 0 (entry)", "event 4b 40 2"}), CompanionHeard::Take());
    EXPECT_TRUE(ChCliRecvCompanionTarget(40, 77));
    EXPECT_EQ((Lines{"event 3f 5 40 905 2 77 (entry)", "event 4c 40 77"}), CompanionHeard::Take());
    PetRecord pet = {};
    ASSERT_EQ(1u, PetFind(40, &pet));
    EXPECT_EQ(2u, pet.aiMode);
    EXPECT_EQ(77u, pet.target);
    EXPECT_EQ(2u, HeroFindActive(40)->aiMode);

    const int linesBefore = int(LogWatch::lines.size());
    CompanionSetAiMode(41, 3);
    CompanionSetTarget(41, 3);
    EXPECT_EQ(Lines{}, CompanionHeard::Take());
    EXPECT_EQ(linesBefore, int(LogWatch::lines.size()));
}

// An AI mode other than 0 to 2 from 0x62 or 0xb3 is refused with a line:
// the commanders send a companion's mode back as it was told. The hero and
// the pet keep the mode they had; a pet added with such a mode is added
// all the same, its mode none heard.
TEST_F(ChCliHeroTest, UnknownAiModesAreRefused) {
    Hero(5, 40);
    PetAdd(40, 10, L"Rex", 1, 2, 0);
    CompanionHeard::Take();
    static const uint32_t kModes[] = {3u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (AgentId agent = 30; agent < 33; ++agent) {
        const uint32_t mode = kModes[agent - 30];
        SCOPED_TRACE(mode);
        const std::wstring line = L"ChCliApi: ChCliRecvCompanionMode(): AI mode " + std::to_wstring(mode);
        const std::wstring add = L"ChCliApi: ChCliRecvPetAdd(): AI mode " + std::to_wstring(mode);
        EXPECT_FALSE(ChCliRecvCompanionMode(40, mode));
        EXPECT_EQ(1, log.Count(line.c_str()));
        EXPECT_EQ(Lines{}, CompanionHeard::Take());
        EXPECT_TRUE(ChCliRecvPetAdd(agent, 10, L"Bo", 4, 5, mode));
        EXPECT_EQ(1, log.Count(add.c_str()));
        EXPECT_EQ(Lines{"event 49 " + std::to_string(agent) + " 4294967295"}, CompanionHeard::Take());
        PetRecord pet = {};
        ASSERT_EQ(1u, PetFind(40, &pet));
        EXPECT_EQ(0u, pet.aiMode);
        EXPECT_EQ(1u, HeroFindActive(40)->aiMode);
        ASSERT_EQ(1u, PetFind(agent, &pet));
        EXPECT_EQ(kChCliAiModeUnheard, pet.aiMode);
        EXPECT_EQ(10u, pet.owner);
        EXPECT_EQ(4u, pet.valueA);
        EXPECT_EQ(5u, pet.valueB);
        EXPECT_STREQ(L"Bo", pet.name);
    }
    EXPECT_TRUE(ChCliRecvPetAdd(33, 10, L"Bo", 4, 5, 2));
    EXPECT_EQ(Lines{"event 49 33 2"}, CompanionHeard::Take());
}

// A fresh hero has no point to go to; the command gives it one.
TEST_F(ChCliHeroTest, MoveToPointReplacesTheHerosPoint) {
    Hero(5, 40);
    const ActiveHero* h = HeroFindActive(40);
    ASSERT_TRUE(h);
    EXPECT_TRUE(std::isinf(h->x) && h->x > 0);
    EXPECT_TRUE(std::isinf(h->y) && h->y > 0);
    EXPECT_EQ(0u, h->plane);
    EXPECT_EQ(905u, h->inventory);
    EXPECT_TRUE(ChCliRecvHeroMoveToPoint(40, 120.0f, -64.0f, 3));
    EXPECT_EQ(Lines{"event 9e 40 120 -64 3 0"}, CompanionHeard::Take());
    EXPECT_EQ(120.0f, h->x);
    EXPECT_EQ(-64.0f, h->y);
    EXPECT_EQ(3u, h->plane);
    CommandMoveToPoint(41, 1.5f, 2.0f, 0);
    EXPECT_EQ(Lines{}, CompanionHeard::Take());
    EXPECT_EQ(1, log.Count(L"CommandMoveToPoint (agent 41, point 1.500000, 2.000000): Hero not activated"));
}

// Pets keep their own copy of the name; an empty name keeps a block with
// only the terminator.
TEST_F(ChCliHeroTest, PetNamesAreTheRecordsOwn) {
    std::wstring name = L"Rex";
    EXPECT_TRUE(ChCliRecvPetAdd(30, 10, name.c_str(), 4, 5, 1));
    name[0] = L'T';
    PetRecord pet = {};
    ASSERT_EQ(1u, PetFind(30, &pet));
    EXPECT_STREQ(L"Rex", pet.name);
    EXPECT_EQ(10u, pet.owner);
    EXPECT_EQ(4u, pet.valueA);
    EXPECT_EQ(5u, pet.valueB);
    EXPECT_EQ(1u, pet.aiMode);
    EXPECT_EQ(0u, pet.target);
    EXPECT_TRUE(ChCliRecvPetRename(30, L""));
    ASSERT_EQ(1u, PetFind(30, &pet));
    ASSERT_NE(nullptr, pet.name);
    EXPECT_EQ(L'\0', pet.name[0]);
    EXPECT_TRUE(ChCliRecvPetRename(30, L"A much longer name of a pet"));
    ASSERT_EQ(1u, PetFind(30, &pet));
    EXPECT_STREQ(L"A much longer name of a pet", pet.name);
    // Names longer than the message's field are cut to it.
    const std::wstring longName(40, L'n');
    PetAdd(31, 10, longName.c_str(), 0, 0, 0);
    ASSERT_EQ(1u, PetFind(31, &pet));
    EXPECT_EQ(std::wstring(kChCliPetNameChars - 1, L'n'), std::wstring(pet.name));
    EXPECT_EQ((Lines{"event 49 30 1", "event ab 30", "event ab 30", "event 49 31 0"}), CompanionHeard::Take());

    EXPECT_TRUE(ChCliRecvPetRemove(30));
    EXPECT_EQ(Lines{"event 4a 30"}, CompanionHeard::Take());
    EXPECT_EQ(0u, PetFind(30, &pet));
    uint32_t cursor = 0;
    ASSERT_EQ(1u, PetNext(&cursor, &pet));
    EXPECT_EQ(31u, pet.agent);
    EXPECT_EQ(0u, PetNext(&cursor, &pet));
}

// The windows show a kept hero name as a plain text argument: a full hero
// record (0x74) whose name holds a character below U+000A is refused by the
// connection's own receive row before the store takes the hero; without a
// source the name is not kept and the hero is.
TEST_F(ChCliHeroTest, AHeroNameATextArgumentCannotCarryIsRefused) {
    const MsgRecvHandler handler = GameMsgFindRecvHandler("CharMsg", 0x74);
    ASSERT_TRUE(handler);
    static const uint16_t kInside[] = {'K', 1, 'o', 's', 0};
    static const uint16_t kFirst[] = {9, 'K', 'o', 's', 0};
    static const struct {
        const char* what;
        uint32_t hero, source;
        const uint16_t* name;
        bool kept;
    } kCases[] = {
        {"U+0001 inside", 40, 1, kInside, false},
        {"U+0009 first", 41, 1, kFirst, false},
        {"no source: the name is not kept", 42, 0, kInside, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ItemMsgRecord<std::size(CharMsgRecv::k74)> r(CharMsgRecv::k74, {c.hero, 20, 21, 22, 23, 24, 25, 0, c.source});
        r.Text(20, c.name);
        EXPECT_EQ(1u, handler(r.Data(), nullptr));
        wchar_t line[128];
        swprintf(line, 128, L"ChCliRecvHeroDataFull(): hero %u: the name holds a character below U+000A", c.hero);
        EXPECT_EQ(c.kept ? 0 : 1, log.Count(line));
        const HeroPoolRecord* held = HeroFindPool(c.hero);
        EXPECT_EQ(c.kept, held != nullptr);
        if (held)
            EXPECT_EQ(0u, held->words[kChCliHeroPetName]);
        EXPECT_EQ(c.kept ? 1u : 0u, CompanionHeard::Take().size());
    }
}

// The commander window shows a pet's name as a plain text argument: a pet
// (0xb3) or a rename (0xb5) whose name holds a character below U+000A is
// refused by the connection's own receive rows, and the table keeps what
// it had.
TEST_F(ChCliHeroTest, PetNamesATextArgumentCannotCarryAreRefused) {
    const auto handler = [](uint32_t id) { return GameMsgFindRecvHandler("CharMsg", id); };
    ASSERT_TRUE(handler(0xB3) && handler(0xB5));
    ASSERT_TRUE(ChCliRecvPetAdd(30, 10, L"Rex", 4, 5, 1));
    CompanionHeard::Take();
    static const uint16_t kInside[] = {'R', 1, 'x', 0};
    static const uint16_t kFirst[] = {9, 'R', 'e', 'x', 0};
    handler(0xB3)(ItemMsgRecord(CharMsgRecv::kB3, {31, 10, 0, 4, 5, 1}).Text(3, kInside).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvPetAdd(): the name holds a character below U+000A"));
    handler(0xB5)(ItemMsgRecord(CharMsgRecv::kB5, {30}).Text(2, kFirst).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvPetRename(): the name holds a character below U+000A"));
    PetRecord pet = {};
    EXPECT_EQ(0u, PetFind(31, &pet));
    ASSERT_EQ(1u, PetFind(30, &pet));
    EXPECT_STREQ(L"Rex", pet.name);
    EXPECT_EQ(Lines{}, CompanionHeard::Take());
}

// The short hero data leaves the models, looks and name zero even with the
// disabled bit set; the long one carries them when its source is set.
TEST_F(ChCliHeroTest, HeroDataShortAndLong) {
    const uint32_t bytes[3] = {21, 22, 23};
    EXPECT_TRUE(ChCliRecvHeroData(7, 12, bytes, 24, 25, 1, 0));
    const HeroPoolRecord* r = HeroFindPool(7);
    ASSERT_TRUE(r);
    const uint32_t expectedShort[29] = {0, 12, 21, 22, 23, 24, 25, 1};
    EXPECT_EQ(0, memcmp(expectedShort, r->words, sizeof r->words));
    EXPECT_EQ(1u, HeroIsDisabled(7));

    const uint32_t lists[10] = {101, 102, 103, 104, 105, 201, 202, 203, 204, 205};
    EXPECT_TRUE(ChCliRecvHeroDataFull(8, 20, bytes, 24, 25, 0, 1, lists, L"Mhenlo of the far hills"));
    r = HeroFindPool(8);
    ASSERT_TRUE(r);
    EXPECT_EQ(0u, HeroIsDisabled(8));
    EXPECT_EQ(1u, r->words[kChCliHeroPetSource]);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(101 + i, r->words[kChCliHeroPetModels + i]);
        EXPECT_EQ(201 + i, r->words[kChCliHeroPetLooks + i]);
    }
    EXPECT_STREQ(L"Mhenlo of the far h", reinterpret_cast<const wchar_t*>(&r->words[kChCliHeroPetName]));
    // Without a source the name is not taken.
    EXPECT_TRUE(ChCliRecvHeroDataFull(9, 20, bytes, 24, 25, 0, 0, lists, L"Koss"));
    EXPECT_EQ(0u, HeroFindPool(9)->words[kChCliHeroPetName]);
    EXPECT_EQ((Lines{"event 39 7 flags 1 word6 24 (entry)", "event 39 8 flags 0 word6 24 (entry)",
                     "event 39 9 flags 0 word6 24 (entry)"}),
              CompanionHeard::Take());
    // Sorted by hero id.
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const HeroPoolRecord* p = HeroNextPool(&cursor))
        ids.push_back(p->id);
    EXPECT_EQ((std::vector<uint32_t>{7, 8, 9}), ids);

    EXPECT_TRUE(ChCliRecvHeroValue(8, 66));
    EXPECT_TRUE(ChCliRecvHeroDisable(8));
    EXPECT_TRUE(ChCliRecvHeroEnable(7));
    EXPECT_EQ((Lines{"event 3e 8 flags 0 word6 66 (entry)", "event 3c 8 flags 1 word6 66 (entry)",
                     "event 3d 7 flags 0 word6 24 (entry)"}),
              CompanionHeard::Take());
}

// Deactivation announces a copy after the record is gone; the pool record
// is unlinked. Agent removal does the same without a line.
TEST_F(ChCliHeroTest, DeactivationAnnouncesTheRemovedHero) {
    Hero(5, 40);
    Hero(6, 41);
    EXPECT_EQ(40u, HeroFindPool(5)->words[kChCliHeroPetAgent]);
    ChCliHeroSetLevel(40, 17);
    EXPECT_EQ(17u, HeroFindPool(5)->words[kChCliHeroPetLevel]);
    EXPECT_TRUE(ChCliRecvHeroDeactivate(40));
    EXPECT_EQ(Lines{"event 3b 5 40 905 1 0 (gone)"}, CompanionHeard::Take());
    EXPECT_EQ(nullptr, HeroFindActive(40));
    EXPECT_EQ(0u, HeroFindPool(5)->words[kChCliHeroPetAgent]);

    PetAdd(41, 10, L"Rex", 0, 0, 0);
    CompanionHeard::Take();
    EXPECT_TRUE(ChCliRecvAgentGone(41));
    EXPECT_EQ(Lines{"event 3b 6 41 906 1 0 (gone)"}, CompanionHeard::Take());
    PetRecord pet;
    EXPECT_EQ(0u, PetFind(41, &pet));
    EXPECT_EQ(0u, HeroFindPool(6)->words[kChCliHeroPetAgent]);
    EXPECT_EQ(0, log.Count(L"Hero"));
    EXPECT_EQ(0, log.Count(L"Pet"));
}

// The server activates only heroes of its pool; one without a pool record
// is logged and changes only the activated heroes.
TEST_F(ChCliHeroTest, HeroesWithoutAPoolRecordTouchOnlyTheActiveTable) {
    HeroDataAdd(6, 3, kValues, 0, 0, nullptr, nullptr, nullptr);
    CompanionHeard::Take();
    EXPECT_TRUE(ChCliRecvHeroActivate(5, 40, 905, 1));
    EXPECT_EQ(1, log.Count(L"HeroActivate (hero 5, agent 40, inventoryId 905, aiMode 1): Hero not in hero pool"));
    EXPECT_EQ(Lines{"event 38 5 40 905 1 0 (entry)"}, CompanionHeard::Take());
    ChCliHeroSetLevel(40, 9);
    EXPECT_EQ(1, log.Count(L"HeroSetLevelByAgent (agent 40, level 9): Hero 5 not in hero pool"));
    EXPECT_EQ(3u, HeroFindPool(6)->words[kChCliHeroPetLevel]);
    EXPECT_TRUE(ChCliRecvHeroDeactivate(40));
    EXPECT_EQ(1, log.Count(L"HeroDeactivate (agent 40): Hero 5 not in hero pool"));
    EXPECT_EQ(Lines{"event 3b 5 40 905 1 0 (gone)"}, CompanionHeard::Take());
    HeroActivate(5, 41, 905, 1);
    CompanionHeard::Take();
    EXPECT_TRUE(ChCliRecvAgentGone(41));
    EXPECT_EQ(1, log.Count(L"HeroRemoveAgent (agent 41): Hero 5 not in hero pool"));
    EXPECT_EQ(Lines{"event 3b 5 41 905 1 0 (gone)"}, CompanionHeard::Take());
    // The pool is as it was.
    uint32_t cursor = 0;
    ASSERT_EQ(HeroFindPool(6), HeroNextPool(&cursor));
    EXPECT_EQ(nullptr, HeroNextPool(&cursor));
    EXPECT_EQ(0u, HeroFindPool(6)->words[kChCliHeroPetAgent]);
    // The level update of an agent that is no activated hero says nothing.
    ChCliHeroSetLevel(42, 9);
    EXPECT_EQ(0, log.Count(L"agent 42"));
}

// Duplicates and unknown ids from the server: one line with the operation
// and its arguments, nothing changed or announced.
TEST_F(ChCliHeroTest, DuplicatesAndUnknownIdsAreLoggedAndIgnored) {
    Hero(5, 40);
    PetAdd(30, 10, L"Rex", 0, 0, 2);
    CompanionHeard::Take();
    const struct {
        const char* what;
        void (*run)();
        const wchar_t* log;
    } kCases[] = {
        {"pet twice", [] { PetAdd(30, 11, L"Bo", 0, 0, 3); }, L"PetAdd (agent 30, aiMode 3): Pet already added"},
        {"pet remove", [] { PetRemove(31); }, L"PetRemove (agent 31): Pet not added"},
        {"pet rename", [] { PetRename(31, L"Bo"); }, L"PetRename (agent 31): Pet data not reported"},
        {"hero twice", [] { HeroActivate(6, 40, 1, 2); },
         L"HeroActivate (hero 6, agent 40, inventoryId 1, aiMode 2): Hero already activated"},
        {"pool twice", [] { HeroDataAdd(5, 8, kValues, 1, 0, nullptr, nullptr, nullptr); },
         L"HeroDataAdd (hero 5, level 8): Hero already added"},
        {"deactivate", [] { HeroDeactivate(41); }, L"HeroDeactivate (agent 41): Hero not activated"},
        {"disable", [] { HeroDisable(6); }, L"HeroDisable (hero 6): Hero not in hero pool"},
        {"enable", [] { HeroEnable(6); }, L"HeroEnable (hero 6): Hero not in hero pool"},
        {"value", [] { HeroSetValue(6, 1); }, L"HeroSetValue (hero 6): Hero not in hero pool"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        k.run();
        EXPECT_EQ(1, log.Count(k.log));
        EXPECT_EQ(Lines{}, CompanionHeard::Take());
    }
    PetRecord pet = {};
    ASSERT_EQ(1u, PetFind(30, &pet));
    EXPECT_STREQ(L"Rex", pet.name);
    EXPECT_EQ(10u, pet.owner);
    EXPECT_EQ(5u, HeroFindActive(40)->hero);
    EXPECT_EQ(3u, HeroFindPool(5)->words[kChCliHeroPetLevel]);
    EXPECT_EQ(0u, HeroIsDisabled(5));
}

// The reset at game end empties both tables.
TEST_F(ChCliHeroTest, ResetEmptiesPetsAndHeroes) {
    Hero(5, 40);
    PetAdd(30, 10, L"Rex", 0, 0, 0);
    ChCliContextReset();
    uint32_t cursor = 0;
    PetRecord pet;
    EXPECT_EQ(0u, PetNext(&cursor, &pet));
    EXPECT_EQ(nullptr, HeroNextActive(&cursor));
    EXPECT_EQ(nullptr, HeroNextPool(&cursor));
    // The same agents come back afresh.
    Hero(5, 40);
    PetAdd(30, 10, L"Max", 0, 0, 0);
    ASSERT_EQ(1u, PetFind(30, &pet));
    EXPECT_STREQ(L"Max", pet.name);
}

// The party and mercenary windows ask for the heroes the pool and the
// activated table hold, and the server fills both: a hero number past the
// requests' range, reaching them through the connection's receive rows, is
// refused by the request with a line, and nothing is sent for it.
TEST_F(ChCliHeroTest, HeroNumbersTheRequestsCannotCarryAreRefused) {
    const auto handler = [](uint32_t id) { return GameMsgFindRecvHandler("CharMsg", id); };
    ASSERT_TRUE(handler(0x72) && handler(0x73));
    ChCliHeard::missionMap = 0;
    static const struct {
        uint32_t hero;
        const char* add;   // sent, or null when refused
        const char* kick;
    } kCases[] = {
        {1, "send 23 1", "send 24 1"},
        {37, "send 23 37", "send 24 37"},
        {38, nullptr, "send 24 38"},
        {40, nullptr, nullptr},
        {0xFFFF, nullptr, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hero);
        const AgentId agent = 100 + c.hero % 100;
        handler(0x73)(ItemMsgRecord(CharMsgRecv::k73, {c.hero, 3, 0, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        handler(0x72)(ItemMsgRecord(CharMsgRecv::k72, {c.hero, agent, 0, 1}).Data(), nullptr);
        const ChCliHeroRecord* active = ChCliFindHeroByAgent(agent);
        ASSERT_TRUE(active && ChCliFindHeroRecord(c.hero));
        ChCliHeard::Take();
        LogWatch::lines.clear();

        EXPECT_EQ(c.add ? 1u : 0u, ChCliAddHero(ChCliFindHeroRecord(c.hero)->id));
        EXPECT_EQ(c.kick ? 1u : 0u, ChCliKickHero(active->hero));
        Lines sent;
        for (const char* line : {c.add, c.kick})
            if (line)
                sent.push_back(line);
        EXPECT_EQ(sent, ChCliHeard::Take());
        wchar_t line[128];
        swprintf(line, 128, L"ChCliApi: ChCliAddHero(): hero %u is not one of 1 to 37; not sent", c.hero);
        EXPECT_EQ(c.add ? 0 : 1, log.Count(line));
        swprintf(line, 128, L"ChCliApi: ChCliKickHero(): hero %u is not one of 1 to 38; not sent", c.hero);
        EXPECT_EQ(c.kick ? 0 : 1, log.Count(line));
    }
}

// ---- The player's own look on a hero ----------------------------------------

namespace {

constexpr uint32_t kInv = 3;
constexpr uint32_t kEquip = 900;
constexpr uint32_t kOwnAgent = 7;

// The look an item of the player's gives a hero's piece word.
uint32_t PieceWord(uint32_t model, uint8_t dyeByte) { return model | uint32_t(dyeByte) << 16; }

// A body costume and a costume headgear of the tables, each found by its
// own model in profession column 0.
uint32_t CostumeOfTables() {
    for (uint32_t c = 1; c <= kConstCostumeCount; ++c)
        if (const uint32_t key = ConstCostumeCell(c, 3, 0); key && ConstCostumeFind(key, 0) == c)
            return c;
    return 0;
}
uint32_t HeadgearOfTables() {
    for (uint32_t h = 1; h <= kConstCostumeItemCount; ++h)
        if (const uint32_t key = ConstCostumeItemCell(h, 0); key && ConstCostumeItemFind(key, 0) == h)
            return h;
    return 0;
}

class HeroLookTest : public ChCliHeroTest {
protected:
    // Hero 8 of the pool with a look and a name of its own.
    void SetUp() override {
        ChCliHeroTest::SetUp();
        const uint32_t models[5] = {101, 102, 103, 104, 105}, looks[5] = {201, 202, 203, 204, 205};
        HeroDataAdd(8, 20, kValues, 0, 1, models, looks, L"Koss");
        CompanionHeard::Take();
        MsCliSetCharacterName(L"Aldous the Patient Wanderer");
    }
    // The player's inventory with its equipment bag, as the server makes it.
    static void MakeInventory() {
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 2, 0, kEquip, 9, 0}).Data(), nullptr);
    }
    static void Equip(uint32_t item, uint32_t slot, uint32_t model, uint8_t dyeByte, uint16_t dyeWord) {
        ItCliTestPutItem(item, {model, 1, dyeByte, dyeWord, 0, 0});
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, item, kEquip, slot}).Data(), nullptr);
    }
    static std::vector<uint32_t> Words(uint32_t first, uint32_t count) {
        const HeroPoolRecord* r = HeroFindPool(8);
        return std::vector<uint32_t>(&r->words[first - 1], &r->words[first - 1] + count);
    }
    static std::wstring Name() { return reinterpret_cast<const wchar_t*>(&HeroFindPool(8)->words[kChCliHeroPetName]); }
};

}  // namespace

// Source 0 undresses the hero, keeping its name; an unknown hero is logged
// and nothing changes; without an inventory the pieces stay as they were
// and only the source and the name are taken.
TEST_F(HeroLookTest, UndressUnknownHeroAndNoInventory) {
    HeroCopyPlayerAppearance(99, 1);
    EXPECT_EQ(1, log.Count(L"HeroCopyPlayerAppearance (hero 99, source 1): Hero not in hero pool"));
    EXPECT_EQ((std::vector<uint32_t>{1, 101, 102, 103, 104, 105, 201, 202, 203, 204, 205}), Words(9, 11));

    HeroCopyPlayerAppearance(8, 4);
    EXPECT_EQ((std::vector<uint32_t>{4, 101, 102, 103, 104, 105, 201, 202, 203, 204, 205}), Words(9, 11));
    EXPECT_EQ(L"Aldous the Patient ", Name());

    HeroCopyPlayerAppearance(8, 0);
    EXPECT_EQ(std::vector<uint32_t>(11, 0), Words(9, 11));
    EXPECT_EQ(L"Aldous the Patient ", Name());
    EXPECT_EQ(Lines{}, CompanionHeard::Take());
}

// Slots 2 to 6 of the player's equipment give words 10-14 and 15-19, an
// empty slot 0 and 0; the weapons of slots 0 and 1 are not taken. A shown
// costume (display flag bit 4, slot 7) puts its pieces 3, 1, 0 and 2 for
// the controlled character's profession on words 10, 11, 13 and 14, a shown
// headgear (bit 6, slot 8) its piece on word 12, each with the costume
// item's dye; without the flag, the item or a profession they stay.
TEST_F(HeroLookTest, PiecesFromTheEquipmentAndTheCostumes) {
    const uint32_t costume = CostumeOfTables(), headgear = HeadgearOfTables();
    ASSERT_NE(0u, costume);
    ASSERT_NE(0u, headgear);
    ASSERT_EQ(0u, ConstCostumeFind(3000, 0));
    ASSERT_EQ(0u, ConstCostumeItemFind(3000, 0));
    MakeInventory();
    Equip(40, 0, 3000, 9, 9);
    Equip(41, 1, 3001, 9, 9);
    Equip(42, 2, 3002, 0x12, 0x1234);
    Equip(43, 3, 3003, 0x13, 0x1334);
    Equip(45, 5, 3005, 0, 0x1534);
    Equip(46, 6, 3006, 0x16, 0);
    const std::vector<uint32_t> plain = {PieceWord(3002, 0x12), PieceWord(3003, 0x13), 0, 3005, PieceWord(3006, 0x16),
                                         0x1234, 0x1334, 0, 0x1534, 0};
    ChCliHeard::playerNumber = 3;
    ASSERT_TRUE(ChCliRecvPlayer(3, kOwnAgent, 0, 0, 0, 0, L"Own"));

    const struct {
        const char* name;
        uint32_t flags;
        uint32_t profession;
        bool costumeWorn, headgearWorn;
        bool costumeShown, headgearShown;
    } kCases[] = {
        {"nothing worn", 0x50, 4, false, false, false, false},
        {"worn, not shown", 0, 4, true, true, false, false},
        {"costume shown", 0x10, 4, true, true, true, false},
        {"headgear shown", 0x40, 10, true, true, false, true},
        {"both shown", 0x50, 1, true, true, true, true},
        {"both shown, no profession", 0x50, 11, true, true, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ChCliRecvDisplayFlags(c.flags));
        ASSERT_TRUE(ChCliRecvProfessions(kOwnAgent, c.profession, 0, 0));
        ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, 47}).Data(), nullptr);
        ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, 48}).Data(), nullptr);
        if (c.costumeWorn)
            Equip(47, 7, ConstCostumeCell(costume, 3, 0), 0x27, 0x2777);
        if (c.headgearWorn)
            Equip(48, 8, ConstCostumeItemCell(headgear, 0), 0x28, 0x2888);
        std::vector<uint32_t> expected = plain;
        const uint32_t row = c.profession - 1;
        if (c.costumeShown) {
            const uint32_t at[4] = {3, 1, 4, 0};  // word 10 + at[piece]
            for (uint32_t piece = 0; piece < 4; ++piece) {
                expected[at[piece]] = PieceWord(ConstCostumeCell(costume, piece, row), 0x27);
                expected[5 + at[piece]] = 0x2777;
            }
        }
        if (c.headgearShown) {
            expected[2] = PieceWord(ConstCostumeItemCell(headgear, row), 0x28);
            expected[7] = 0x2888;
        }
        HeroCopyPlayerAppearance(8, 1);
        EXPECT_EQ(expected, Words(10, 10));
        EXPECT_EQ(1u, Words(9, 1)[0]);
        EXPECT_EQ(L"Aldous the Patient ", Name());
    }
    EXPECT_EQ(Lines{}, CompanionHeard::Take());
}
