/*
 * A fixture for the skill list tests that swaps in its own skill and attribute tables and seeds
 * and installs a random source. It builds a character client context in which player 1 owns kOwn,
 * with professions 2 and 3 and attributes created. Helpers create lists and query them only
 * through messages and child ids, so tests depend on the control's message interface. TearDown
 * destroys frames before the character context and clears the open states, so no state leaks
 * between tests.
 */
#pragma once
#include "UiLooksAllTexts.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "GmCtlSkCard.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkList.h"
#include "GmSkHelpersLocal.h"
#include "PrApi.h"
#include "Prop.h"
#include "Random.h"
#include <vector>

// Skill lists, groups, entries and cards under P, with skill rows of the
// test's own, a character client whose controlled character is kOwn
// (player 1) and the preference store at its defaults.
namespace GmSkListTest {

using namespace UiTest;

constexpr AgentId kOwn = 40;
constexpr uint32_t kPlayer = 1;

// A default row: attribute 51, so skills with no set attribute gather in group 51. The name string
// is 1000 + id, which the name tests expect.
inline ConstSkill::CSkill Row(uint32_t id) {
    ConstSkill::CSkill s = {};
    s.id = id;
    s.type = 3;
    s.attribute = 51;
    s.title = kConstSkillTitleNone;
    s.word23 = kConstSkillCount;
    s.shownNumber = 99;
    s.nameId = 1000 + id;
    s.descriptionIds[0] = 3, s.descriptionIds[1] = 3;
    return s;
}

// Installed as the client's player-number link, so the client reports player 1 and kOwn, received
// for player 1, is the controlled character.
inline uint32_t PlayerNumber() { return kPlayer; }

class GmSkLists : public UiLooksAllTexts {
protected:
    // rows is declared before skills, so it is built first and the table swap can point at it. The
    // swaps last as long as the fixture object.
    std::vector<ConstSkill::CSkill> rows = MakeRows();
    ConstTableSwap<ConstSkill::CSkill> skills{ConstSkillTable(), rows};
    ConstTableSwap<ConstItem::CAttrib> attribs{ConstAttribTable(), MakeAttribs()};
    RandomMwc random = {};
    ChCliLinks links = {};

    // Rows 1..12: 1-3 attribute 3, 4 attribute 5, 5 no attribute; 6-9
    // professions 0, 1, 2, 3; 10 recharge without end, 11 recharge 0, 12
    // recharge 8; 13 a table cost, an activation and a recharge.
    static std::vector<ConstSkill::CSkill> MakeRows() {
        // Fourteen rows, so each index equals its skill id, 0 to 13.
        std::vector<ConstSkill::CSkill> r;
        for (uint32_t i = 0; i < 14; ++i)
            r.push_back(Row(i));
        r[1].attribute = r[2].attribute = r[3].attribute = 3;
        r[1].scaled[0] = 5, r[1].scaled[1] = 20;  // a number that grows with the rank
        r[4].attribute = 5;
        for (uint32_t p = 0; p < 4; ++p)
            r[6 + p].profession = uint8_t(p);
        r[10].recharge = 0x7fffffff;
        r[12].recharge = 8;
        r[13].energyIndex = 5;
        r[13].time = 1.5f;
        r[13].recharge = 20;
        return r;
    }
    // Attributes whose names lie in the test's string file.
    static std::vector<ConstItem::CAttrib> MakeAttribs() {
        std::vector<ConstItem::CAttrib> r;
        // Attribute rows for ids 0 to 50, with name strings 900 + id and 960 + id.
        for (uint32_t i = 0; i < 51; ++i)
            r.push_back({11, i, 900 + i, 960 + i, 0});
        return r;
    }
    // Order matters: links are installed before ChCliRecvPlayer so the player number is known, and
    // the open states are reset after kOwn exists so nothing carries over from an earlier test.
    void SetUp() override {
        UiLooksAllTexts::SetUp();
        RandomMwcSeed(&random, 3, 4);
        PropSet(kPropSlotRandom, &random);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        links.playerNumber = PlayerNumber;
        ChCliSetLinks(&links);
        ASSERT_TRUE(ChCliRecvPlayer(kPlayer, kOwn, 0, 0, 0, 0, L"Own"));
        ChCliProfSet(kOwn, 2, 3, 0);
        ASSERT_TRUE(ChCliAttribCreate(kOwn, 10, 100));
        GmCtlSkListResetStates();
    }
    void TearDown() override {
        // Frames go first, while the character context they may read still exists; the rest is
        // torn down in reverse of SetUp.
        FrDestroyChildren(parent);
        GmCtlSkListResetStates();
        ChCliAttribClearAll();
        ChCliSetLinks(nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        PropSet(kPropSlotRandom, nullptr);
        UiLooksAllTexts::TearDown();
    }

    // Lists default to id 2; tests needing several lists pass distinct ids.
    HFrame List(uint32_t style = 0, Vec2 at = {100, 100}, Vec2 size = {300, 500}, int32_t id = 2) {
        HFrame list = FrCreate(parent, style, id, GmCtlSkListProc, 0, nullptr);
        FrSetRect(list, at, size);
        FrLayoutAll();
        return list;
    }
    static void Add(HFrame list, uint32_t skill, uint32_t flags = 0) {
        const SkillRecord r = {skill, flags};
        FrSend(list, kGmSkListAdd, &r);
    }
    static HFrame Groups(HFrame list) { return CtlViewGetContent(FrGetChild(list, kGmSkListChildGroups)); }
    static HFrame Group(HFrame list, int32_t id) { return FrGetChild(Groups(list), id); }
    // The group ids in list order.
    static std::vector<int32_t> GroupIds(HFrame list) {
        std::vector<int32_t> ids;
        HFrame groups = Groups(list);
        for (HFrame g = FrGetChildByOrder(groups, kFrFirstChild, 0); g; g = FrGetChildByOrder(groups, kFrNextChild, g))
            ids.push_back(FrGetChildId(g));
        return ids;
    }
    // A group counts as open when its entries child is shown.
    static bool IsOpen(HFrame group) { return FrIsShown(FrGetChild(group, kGmSkGroupChildEntries)) != 0; }
    static uint32_t Count(HFrame list, uint32_t skill) {
        // 99 and {9, 9} are sentinels, so a message that writes nothing fails the checks.
        uint32_t n = 99;
        FrSend(list, kGmSkListCount, skill, &n);
        return n;
    }
    static SkillRecord Selection(HFrame list) {
        SkillRecord r = {9, 9};
        FrSend(list, kGmSkListGetSelection, {}, &r);
        return r;
    }
};

}  // namespace GmSkListTest
