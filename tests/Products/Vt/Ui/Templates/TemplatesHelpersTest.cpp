#include "TemplatesTestSupport.h"

namespace {

class TemplatesHelpers : public TemplatesTest {};

// The messages the rules sent to the character client, by id.
std::vector<uint32_t> Ids(const std::vector<GmSent>& sent) {
    std::vector<uint32_t> ids;
    for (const GmSent& s : sent)
        ids.push_back(s.id);
    return ids;
}

}  // namespace

// Sixteen attributes from the server, some past what a template holds: the
// first eleven with a rank in walk order stay, ranks above 12 count as 12.
TEST_F(TemplatesHelpers, ReadsTheBuildAndKeepsWhatATemplateHolds) {
    std::vector<uint32_t> ids, ranks;
    for (uint32_t a = 0; a < 16; ++a) {
        ids.push_back(a);
        ranks.push_back(a == 3 ? 0 : a == 5 ? 15 : 1 + a % 4);
    }
    Build(kOwn, 1, 4, ids, ranks, {3068, kVariant, 0, 7, 0, 0, 0, 9});
    SkillTemplate t;
    TemplatesSkillFromAgent(kOwn, &t);
    EXPECT_EQ(1u, t.primary);
    EXPECT_EQ(0u, t.secondary);  // nothing of profession 4 is used
    ASSERT_EQ(11u, t.attribCount);
    const uint32_t kIds[11] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (uint32_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kIds[i], t.attribIds[i]);
        EXPECT_EQ(kIds[i] == 5 ? 12u : 1 + kIds[i] % 4, t.attribRanks[i]);
    }
    const uint32_t kBar[8] = {411, kVaried, 0, 7, 0, 0, 0, 9};
    EXPECT_EQ(0, memcmp(kBar, t.skills, sizeof kBar));
    // What was left out cannot reach the code's rules: encoding asserts.
    Array<wchar_t> code;
    AcctCliSkillsToCode(&t, &code);
    EXPECT_LT(1u, code.Count());
}

TEST_F(TemplatesHelpers, SecondaryInUseIsKeptAndUnknownProfessionsAreNone) {
    Build(kOwn, 1, 2, {0, 5}, {8, 3}, {kSecondarySkill});
    SkillTemplate t;
    TemplatesSkillFromAgent(kOwn, &t);
    EXPECT_EQ(2u, t.secondary);
    // An agent the character client has no professions for.
    TemplatesSkillFromAgent(99, &t);
    EXPECT_EQ(0u, t.primary);
    EXPECT_EQ(0u, t.attribCount);
}

TEST_F(TemplatesHelpers, SkillTestFlags) {
    ChCliProfSet(kOwn, 1, 0, 0);
    ChCliProfSetValue(kOwn, 1u << 3);  // profession 3 may be taken as secondary
    ChCliProfSet(kHero, 1, 0, 0);
    static const struct {
        const char* what;
        AgentId agent;
        uint32_t entry, mission;
        SkillTemplate t;
        uint32_t flags;
    } kCases[] = {
        {"fits", kOwn, 0, 0, Skill(1, 3, {10}, {5}), 0},
        {"locked secondary", kOwn, 0, 0, Skill(1, 4, {15}, {5}), 0x2},
        {"unused secondary", kOwn, 0, 0, Skill(1, 4, {0}, {5}), 0},
        {"other primary", kOwn, 0, 0, Skill(2, 0), 0x10},
        {"explorable", kOwn, 0, 1, Skill(2, 4, {15}, {5}), 0x13},
        {"entry flag", kOwn, 1, 1, Skill(2, 4, {15}, {5}), 0x1},
        {"hero, secondary unchecked", kHero, 0, 0, Skill(1, 4, {15}, {5}), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        MsCliFind()->stateFlags = c.entry ? MsCli::kStateEntry : 0;
        MsCliFind()->missionMap = c.mission;
        uint32_t flags = 0xdead;
        EXPECT_EQ(c.flags == 0 ? 1u : 0u, TemplatesSkillCanApply(c.agent, &c.t, &flags));
        EXPECT_EQ(c.flags, flags);
    }
}

// A secondary profession that nothing in the template uses is neither sent
// nor checked.
TEST_F(TemplatesHelpers, ApplyingSendsSecondaryOnlyWhenUsed) {
    Build(kOwn, 1, 0, {0}, {1}, {});
    TakeSent();
    const SkillTemplate unused = Skill(1, 4, {0, 1}, {9, 3}, {11, 12});
    ASSERT_EQ(1u, TemplatesSkillCanApply(kOwn, &unused, nullptr));
    TemplatesSkillApply(kOwn, &unused);
    const std::vector<GmSent> sent = TakeSent();
    EXPECT_EQ((std::vector<uint32_t>{0x10, 0x63}), Ids(sent));
    ASSERT_EQ(2u, sent.size());
    ASSERT_LE(4u, sent[0].words.size());
    EXPECT_EQ((std::vector<uint32_t>{kOwn, 2, 0, 1}), std::vector<uint32_t>(sent[0].words.begin(),
                                                                          sent[0].words.begin() + 4));

    ChCliProfSetValue(kOwn, 1u << 2);
    const SkillTemplate used = Skill(1, 2, {0, 5}, {9, 3}, {11});
    ASSERT_EQ(1u, TemplatesSkillCanApply(kOwn, &used, nullptr));
    TemplatesSkillApply(kOwn, &used);
    EXPECT_EQ((std::vector<uint32_t>{0x47, 0x10, 0x63}), Ids(TakeSent()));
}

TEST_F(TemplatesHelpers, EquipmentCopyLeavesOutSlotsSevenAndEightAndWhatDoesNotFit) {
    OwnInventory();
    PvpRecord(kInv, {2, 14, 1, 7, 0, 0, 3,      // kept
                     7, 20, 0, 0, 0, 0, 0,      // slot 7
                     4, 15, 2, 8, 9, 0, 0,      // kept
                     8, 21, 0, 0, 0, 0, 0,      // slot 8
                     3, 400, 0, 0, 0, 0, 0});   // no such PvP item
    EquipTemplate t;
    TemplatesEquipFromItemSet(kInv, &t);
    const EquipTemplate want = Equip({{2, 14, {7}, 3}, {4, 15, {8, 9}, 0}});
    EXPECT_EQ(0, memcmp(&want, &t, sizeof t));
}

TEST_F(TemplatesHelpers, EquipmentTestFlags) {
    MakeHero(1);
    ChCliProfSet(kOwn, 1, 0, 0);
    // Item 13 demands profession 1, 14 profession 2, 11 none; upgrade 26
    // demands 2, 24 none.
    static const struct {
        const char* what;
        AgentId agent;
        int32_t pvpCharacter;
        uint32_t mission;
        EquipTemplate t;
        uint32_t flags, profession;
    } kCases[] = {
        {"fits", kHero, 0, 0, Equip({{2, 13, {}, 0}, {3, 11, {}, 0}}), 0, 1},
        {"weapons are not checked", kHero, 0, 0, Equip({{0, 14, {}, 0}}), 0, 11},
        {"other profession", kHero, 0, 0, Equip({{2, 14, {}, 0}, {3, 11, {}, 0}}), 0x10, 2},
        {"upgrades of an empty slot", kHero, 0, 0, Equip({{4, 0, {26, 24}, 0}}), 0x10, 2},
        {"explorable", kHero, 0, 1, Equip({{2, 13, {}, 0}}), 0x1, 1},
        {"own role-playing character", kOwn, 0, 0, Equip({{2, 14, {}, 0}}), 0, 77},
        {"own PvP character", kOwn, 1, 0, Equip({{2, 14, {}, 0}}), 0x10, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TemplatesTestSetPvpCharacter(c.pvpCharacter);
        MsCliFind()->missionMap = c.mission;
        uint32_t flags = 0xdead, profession = 77;
        const uint32_t pass = TemplatesEquipCanApply(c.agent, &c.t, &flags, &profession);
        EXPECT_EQ(c.flags, flags);
        EXPECT_EQ(c.profession, profession);
        // The own role-playing character never takes equipment templates.
        EXPECT_EQ(c.flags == 0 && c.profession != 77 ? 1u : 0u, pass);
    }
}

// The own character keeps what is not a PvP item and its PvP items where
// the template has none; a hero's PvP items go.
TEST_F(TemplatesHelpers, ApplyingEquipmentReplacesOnlyPvpItems) {
    OwnInventory();
    ChCliProfSet(kOwn, 1, 0, 0);
    Equipped(kInv, kEquipBag, 31, 2, 0);   // not a PvP item
    Equipped(kInv, kEquipBag, 32, 3, 37);  // PvP row 37
    Equipped(kInv, kEquipBag, 33, 4, 25);  // PvP row 25
    const EquipTemplate own = Equip({{2, 13, {}, 0}, {3, 0, {}, 5}, {4, 13, {12}, 2}, {5, 0, {}, 0}, {6, 1, {}, 0}});
    ASSERT_EQ(1u, TemplatesEquipCanApply(kOwn, &own, nullptr, nullptr));
    TemplatesEquipApply(kOwn, &own);
    EXPECT_EQ((std::vector<TemplatesPvpSend>{{kInv, 37, 0, {}, 5, 3, 255},
                                            {kInv, 13, 1, {12}, 2, 4, 255},
                                            {kInv, 1, 0, {}, 0, 6, 255}}),
              TakePvp());

    MakeHero(1);
    Equipped(kHeroInv, kHeroEquipBag, 41, 2, 0);
    Equipped(kHeroInv, kHeroEquipBag, 42, 3, 37);
    const EquipTemplate hero = Equip({{2, 13, {}, 0}, {3, 0, {}, 0}, {5, 0, {}, 0}});
    ASSERT_EQ(1u, TemplatesEquipCanApply(kHero, &hero, nullptr, nullptr));
    TemplatesEquipApply(kHero, &hero);
    EXPECT_EQ((std::vector<TemplatesPvpSend>{{kHeroInv, 0, 0, {}, 0, 3, 255}, {kHeroInv, 0, 0, {}, 0, 5, 255}}),
              TakePvp());
}

// A template read again from a file that changed since it was tested, or
// tested before the server changed the agent's professions, is refused
// with a line and sends nothing.
TEST_F(TemplatesHelpers, ATemplateThatNoLongerFitsIsRefused) {
    MakeHero(1);
    OwnInventory();
    ChCliProfSet(kOwn, 1, 0, 0);
    TakeSent();
    TakePvp();
    const SkillTemplate otherPrimary = Skill(2, 0, {10}, {5}, {11});
    ASSERT_EQ(0u, TemplatesSkillCanApply(kOwn, &otherPrimary, nullptr));
    TemplatesSkillApply(kOwn, &otherPrimary);
    EXPECT_TRUE(TakeSent().empty());
    const EquipTemplate otherProfession = Equip({{2, 14, {}, 0}});
    ASSERT_EQ(0u, TemplatesEquipCanApply(kHero, &otherProfession, nullptr, nullptr));
    TemplatesEquipApply(kHero, &otherProfession);
    EXPECT_TRUE(TakePvp().empty());
}

TEST_F(TemplatesHelpers, ReasonTexts) {
    ChCliProfSet(kOwn, 3, 0, 0);
    EXPECT_EQ(nullptr, TemplatesReasonText(kOwn, 0, 1, 2));
    EXPECT_EQ(nullptr, TemplatesReasonText(kOwn, 0x1, 1, 2));
    // The character client's name is encoded: it goes in as it stands.
    const auto* own = reinterpret_cast<const uint16_t*>(ChCliGetAgentName(kOwn));
    ASSERT_TRUE(own && TextIsValid(own));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(47356, 10, TextEncodeString(ConstCharProfessionNameId(1)), 11,
                                           TextEncodeString(ConstCharProfessionNameId(3)), 12, own, 0)),
              WordsOf(TemplatesReasonText(kOwn, 0x13, 1, 2)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(47352, 10, TextEncodeString(ConstCharProfessionNameId(2)), 0)),
              WordsOf(TemplatesReasonText(kOwn, 0x3, 1, 2)));
}

TEST_F(TemplatesHelpers, KindTexts) {
    EXPECT_EQ(WordsOf(TextEncodeString(54246)), WordsOf(TemplatesGetKindText(0, 0)));
    EXPECT_EQ(WordsOf(TextEncodeString(54245)), WordsOf(TemplatesGetKindText(0, 1)));
}
