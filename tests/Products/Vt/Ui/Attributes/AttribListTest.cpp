/*
 * Tests the attribute list frame over the character client's attribute store, with the map
 * questions answered by test statics. SetUp fills one agent's ranks and builds the list. Each test
 * then reads the row for each attribute: whether the lower and raise buttons are shown and
 * enabled, and the colour of the level text.
 */
#include "AttribList.h"
#include "AttribLocal.h"
#include "UiAllStrings.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "Prop.h"

// The attribute list over the character client's attribute store: which
// buttons each row shows and enables, and the level's colour.

namespace {

constexpr AgentId kAgent = 5;

// Answers for the list's map services, which SetUp zeroes and the instance test sets before each
// rebuild.
uint32_t s_missionMap = 0, s_mapFlags = 0, s_instanceFlag = 0;

// Attributes 0 to 4: 0, 1 and 4 of profession 1 (0 its primary), 2 of
// profession 2, 3 of profession 3, which the agent does not have.
std::vector<ConstItem::CAttrib> AttribRows() {
    return {{1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {2, 2, 0, 0, 0}, {3, 3, 0, 0, 0}, {1, 4, 0, 0, 0}};
}

class AttribListFixture : public UiTest::UiAllTexts {
protected:
    ConstTableSwap<ConstItem::CAttrib> table{ConstAttribTable(), AttribRows()};
    HFrame list = 0;

    void SetUp() override {
        UiAllTexts::SetUp();
        // The character context goes into its property slot before any attribute call, and
        // TearDown destroys it and clears the slot.
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        s_missionMap = s_mapFlags = s_instanceFlag = 0;
        AttribServices& s = AttribGetServices();
        // The replacement services read the statics, so a case changes the answers just by
        // assigning them.
        s.missionMap = [] { return s_missionMap; };
        s.mapFlags = [] { return s_mapFlags; };
        s.instanceFlag = [] { return s_instanceFlag; };
        ChCliProfSet(kAgent, 1, 2, 0);
        ASSERT_TRUE(ChCliAttribCreate(kAgent, 10, 100));
        // attribute, base rank, effective rank
        const uint32_t words[] = {0, 1, 2, 3, 4, 12, 0, 8, 1, 3, 12, 2, 5, 1, uint32_t(-2)};
        // The words form three groups of five: attributes 0 to 4, their base ranks 12, 0, 8, 1, 3,
        // and their effective ranks 12, 2, 5, 1, -2.
        ASSERT_TRUE(ChCliAttribSetAll(kAgent, std::size(words), words));
        list = FrCreate(parent, kAttribListNoPanel, 2, AttribListProc, 0, nullptr);
        FrSetRect(list, {100, 100}, {300, 400});
        FrSend(list, kAttribListSetAgent, kAgent);
        FrLayoutAll();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        AttribResetServices();
        UiAllTexts::TearDown();
    }
    HFrame Row(uint32_t attribute) const { return CtlFrameListGetItem(AttribListGetRows(list), int32_t(attribute)); }
    // A row's child of the given kind holds the button as its first child.
    HFrame Button(uint32_t attribute, int32_t which) const { return FrGetChild(FrGetChild(Row(attribute), which), 0); }
    uint32_t LevelColour(uint32_t attribute) const {
        uint32_t colour = 0;
        FrSend(FrGetChild(FrGetChild(Row(attribute), kAttribRowLevel), 0), kCtlTextGetColour, {}, &colour);
        return colour;
    }
    // The rows are built again and read the map afresh.
    void Rebuild() {
        // Setting agent 0 first drops the rows, so setting the agent again builds them anew.
        FrSend(list, kAttribListSetAgent, 0);
        FrSend(list, kAttribListSetAgent, kAgent);
    }
};

TEST_F(AttribListFixture, ButtonsFollowRanksCostsAndPoints) {
    static const struct {
        const char* name;
        uint32_t attribute;
        bool lowerShown, raiseShown, raiseEnabled;
    } kCases[] = {
        {"rank 12 cannot rise", 0, true, false, false},
        {"base rank 0 cannot fall", 1, false, true, true},
        {"fewer points than the cost", 2, true, true, false},
        {"another profession's attribute", 3, true, false, false},
        {"affordable", 4, true, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Row(c.attribute));
        EXPECT_EQ(c.lowerShown, FrIsShown(Button(c.attribute, kAttribRowLower)) != 0);
        EXPECT_EQ(c.raiseShown, FrIsShown(Button(c.attribute, kAttribRowRaise)) != 0);
        // Enabled state is checked only for shown buttons; a shown lower button is always expected
        // enabled.
        if (c.raiseShown)
            EXPECT_EQ(c.raiseEnabled, FrIsEnabled(Button(c.attribute, kAttribRowRaise)) != 0);
        if (c.lowerShown)
            EXPECT_TRUE(FrIsEnabled(Button(c.attribute, kAttribRowLower)));
    }
}

TEST_F(AttribListFixture, InstancesLimitLoweringAndRaising) {
    static const struct {
        const char* name;
        uint32_t missionMap, flags, instanceFlag;
        bool lowerEnabled, raiseEnabled;
    } kCases[] = {
        {"town", 0, 0x40000, 0, true, true},
        {"instance", 1, 0, 0, false, true},
        {"instance that allows lowering", 1, 0, 1, true, true},
        {"instance whose map forbids raising", 1, 0x40000, 1, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_missionMap = c.missionMap;
        s_mapFlags = c.flags;
        s_instanceFlag = c.instanceFlag;
        // The rows read the services only when built, so each case needs a rebuild.
        Rebuild();
        // Attribute 4 can both fall and rise with the points it has, so only the instance rules
        // can disable its buttons.
        EXPECT_EQ(c.lowerEnabled, FrIsEnabled(Button(4, kAttribRowLower)) != 0);
        EXPECT_EQ(c.raiseEnabled, FrIsEnabled(Button(4, kAttribRowRaise)) != 0);
    }
}

TEST_F(AttribListFixture, LevelColourByBonusOrPenalty) {
    static const struct {
        uint32_t attribute, colour;
    } kCases[] = {{0, kAttribLevelPlain}, {1, kAttribLevelBonus}, {2, kAttribLevelPenalty}, {4, kAttribLevelPenalty}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(c.colour, LevelColour(c.attribute));
    }
}

}  // namespace
