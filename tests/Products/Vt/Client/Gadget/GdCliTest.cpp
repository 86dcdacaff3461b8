#include "../../../../Engine/AgentView/AvArchiveSupport.h"
#include "AvGadget.h"
#include "File.h"
#include "GdCli.h"
#include "LogLines.h"
#include <gtest/gtest.h>
#include <string>

// The gadget client with the agent views running: gadget agents of type 2
// get records and, unless their definition says otherwise, gadget views.

namespace {

constexpr uint32_t kModel = 0x5600;

class GdCli : public AvArchiveTest {
protected:
    void SetUp() override {
        AvArchiveTest::SetUp();
        // The agent tests' own types give way to the gadget client's.
        AgRegisterType(kGdCliAgentType, GdCliCreateGadget);
        AgRegisterType(kGdCliPlainType, GdCliCreatePlain);
        AvGadgetPlugIn();
        GdCliPlugViews();
        AvPutModel(kModel, AvSequenceData({{kAvGadgetOpenSequence, 100000, 10000},
                                            {kAvGadgetCloseSequence, 100000, 0}}));
    }
    // A gadget agent (or a plain one of type 3) of the definition, its
    // creation delivered.
    void Gadget(AgentId id, uint32_t definition, uint32_t type = kGdCliAgentType) {
        AgCreateInfo info = Standing(id, float(id) * 10, 0, type);
        info.dataWord = definition;
        ASSERT_TRUE(AgCreateAgent(&info));
        AgNotifyFlush();
    }
    static uint32_t ViewFlags(AgentId id) {
        IAgentView* v = AvGetGadgetView(id);
        return v ? v->flags & (kAvGadgetOpen | kAvGadgetDisabled) : 0xFFFFFFFFu;
    }
    static uint32_t State(AgentId id) {
        const GdCliGadget* g = GdCliGetGadget(id);
        return g ? g->state : 0xFFFFFFFFu;
    }
};

}  // namespace

// A definition set for index 7 on an empty table makes entries 0 to 6,
// zeroed and without names.
TEST_F(GdCli, ADefinitionFarOutFillsTheEntriesBeforeIt) {
    GdCliSetGadgetDef(7, kModel, 2, 100, L"Door");
    ASSERT_EQ(8u, GdCliGetGadgetDefCount());
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const GdCliGadgetDef* d = GdCliGetGadgetDef(i);
        ASSERT_TRUE(d);
        EXPECT_EQ(0u, d->modelFileId);
        EXPECT_EQ(0u, d->flags);
        EXPECT_EQ(0u, d->scale);
        EXPECT_EQ(nullptr, d->name);
    }
    EXPECT_STREQ(L"Door", GdCliGetGadgetDef(7)->name);
    EXPECT_EQ(nullptr, GdCliGetGadgetDef(8));
}

// The views name a gadget's model file from its definition's id: a
// gadget of a definition that names none (one the server never described,
// made as the definitions grew, or one of file 0) gets its record but no
// view, with a line; a definition naming a file past the last id is
// refused where it arrives and leaves no entry.
TEST_F(GdCli, DefinitionsWithoutAModelFileMakeNoView) {
    GdCliSetGadgetDef(7, kModel, 0x2, 100, L"Door");
    GdCliSetGadgetDef(8, 0, 0x2, 100, L"Ghost");
    static const struct {
        const char* name;
        AgentId agent;
        uint32_t definition;
        const wchar_t* line;
    } kCases[] = {
        {"a definition never described", 30, 3,
         L"AvGadgetCreate(): agent 30: gadget definition 3 names model file 0, which has no name"},
        {"a definition of file 0", 31, 8,
         L"AvGadgetCreate(): agent 31: gadget definition 8 names model file 0, which has no name"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        Gadget(c.agent, c.definition);
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_FALSE(AvGetGadgetView(c.agent));
        ASSERT_TRUE(GdCliGetGadget(c.agent));
        EXPECT_EQ(c.definition, GdCliGetGadget(c.agent)->defIndex);
    }
    {
        LogLines log;
        GdCliSetGadgetDef(9, kFileIdMax + 1, 0x2, 100, L"Far");
        GdCliSetGadgetDef(7, 0xFFFFFFFFu, 0x2, 100, L"Gone");
        EXPECT_EQ(1, log.Count(L"GdCliSetGadgetDef(): definition 9 names model file 4261478401, past the last file "
                               L"4261478400",
                               2));
        EXPECT_EQ(1, log.Count(L"GdCliSetGadgetDef(): definition 7 names model file 4294967295", 2));
    }
    EXPECT_EQ(9u, GdCliGetGadgetDefCount());
    EXPECT_EQ(kModel, GdCliGetGadgetDef(7)->modelFileId);
    EXPECT_STREQ(L"Door", GdCliGetGadgetDef(7)->name);
    Gadget(32, 7);
    EXPECT_TRUE(AvGetGadgetView(32));
}

// The flag word is copied into the record when the gadget appears: later
// definitions change neither whether it has a view nor what the messages
// do to it. A gadget without a view takes the messages into its record
// alone; 0x110 still clears its open bit.
TEST_F(GdCli, TheFlagWordIsTheOneOfTheGadgetsCreation) {
    GdCliSetGadgetDef(1, kModel, 0x2, 100, L"Gate");
    GdCliSetGadgetDef(2, kModel, kGdCliNoView, 100, L"Lever");
    Gadget(10, 1);
    Gadget(11, 2);
    EXPECT_TRUE(AvGetGadgetView(10));
    EXPECT_FALSE(AvGetGadgetView(11));
    GdCliSetDefNoView(1);
    GdCliSetGadgetDef(2, kModel, 0x2, 100, L"");
    Gadget(12, 1);
    EXPECT_FALSE(AvGetGadgetView(12)) << "a gadget made after the change";

    GdCliSetGadgetState(10, 0x1);
    EXPECT_EQ(kAvGadgetOpen, ViewFlags(10));
    static const struct {
        const char* name;
        void (*deliver)(AgentId);
        uint32_t state;
    } kCases[] = {
        {"0x118", [](AgentId a) { GdCliSetGadgetState(a, 0x21); }, 0x21},
        {"0x110", [](AgentId a) { GdCliLaunch(a); }, 0x20},
        {"0x115", [](AgentId a) { GdCliSetGadgetTeam(a, 3); }, 0x20},
        {"0x116", [](AgentId a) { GdCliSetGadgetName(a, L"Switch"); }, 0x20},
        {"0x117", [](AgentId a) { GdCliSetGadgetOwner(a, 4); }, 0x20},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.deliver(11);
        EXPECT_FALSE(AvGetGadgetView(11));
        EXPECT_EQ(c.state, State(11));
    }
    EXPECT_STREQ(L"Switch", GdCliGetGadgetName(11));
    EXPECT_EQ(kGdCliNoView, GdCliGetGadget(11)->defFlags);
    EXPECT_EQ(2u, GdCliGetGadget(10)->defFlags);
}

// 0x118's bit 0 opens and closes the view; a change of bit 5 disables or
// enables it.
TEST_F(GdCli, StateFlagsOpenCloseAndDisable) {
    GdCliSetGadgetDef(1, kModel, 0x2, 100, L"Gate");
    Gadget(20, 1);
    static const struct {
        uint32_t flags, viewFlags;
    } kSteps[] = {
        {0x21, kAvGadgetOpen | kAvGadgetDisabled},
        {0x01, kAvGadgetOpen},
        {0x20, kAvGadgetDisabled},
        {0x00, 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.flags);
        GdCliSetGadgetState(20, s.flags);
        EXPECT_EQ(s.viewFlags, ViewFlags(20));
        EXPECT_EQ(s.flags, State(20));
        EXPECT_EQ(!(s.flags & 0x20), AvGetGadgetView(20)->MatchesFilter(kAvTypeGadget, nullptr));
    }
}

// A gadget's name is its own once 0x116 gave one, else its definition's;
// agents that are no gadgets have none.
TEST_F(GdCli, NamesFallBackToTheDefinition) {
    GdCliSetGadgetDef(1, kModel, 0x2, 100, L"Chest");
    Gadget(30, 1);
    Gadget(31, 1, kGdCliPlainType);
    EXPECT_STREQ(L"Chest", GdCliGetGadgetName(30));
    GdCliSetGadgetName(30, L"");
    EXPECT_STREQ(L"Chest", GdCliGetGadgetName(30));
    GdCliSetGadgetName(30, L"Old chest");
    EXPECT_STREQ(L"Old chest", GdCliGetGadgetName(30));
    GdCliSetGadgetDef(1, kModel, 0x2, 100, L"Box");
    EXPECT_STREQ(L"Old chest", GdCliGetGadgetName(30));
    EXPECT_EQ(nullptr, GdCliGetGadgetName(31));
    EXPECT_EQ(nullptr, GdCliGetGadget(31));
    EXPECT_EQ(nullptr, GdCliGetGadgetName(99));
}

// A gadget naming a definition that never came is kept without a view,
// with a line; its messages change its record alone.
TEST_F(GdCli, AnUnknownDefinitionGivesAGadgetWithoutAView) {
    GdCliSetGadgetDef(1, kModel, 0x2, 100, L"Gate");
    LogLines log;
    Gadget(40, 5);
    EXPECT_EQ(1, log.Count(L"GdCliCreateGadget(): agent 40 names definition 5, which is not held", 2));
    EXPECT_FALSE(AvGetGadgetView(40));
    ASSERT_TRUE(GdCliGetGadget(40));
    EXPECT_EQ(kGdCliNoView, GdCliGetGadget(40)->defFlags);
    GdCliSetGadgetState(40, 0x21);
    EXPECT_EQ(0x21u, State(40));
    EXPECT_EQ(nullptr, GdCliGetGadgetName(40));
    // The definition coming later changes nothing for it.
    GdCliSetGadgetDef(5, kModel, 0x2, 100, L"Late");
    EXPECT_FALSE(AvGetGadgetView(40));
}

// On the map itself, prop messages for a key that names no prop change
// nothing and say nothing; an owner the mission does not know gets no
// painter, and a painter asked for one paints nothing.
TEST_F(GdCli, PropsTheMapLacks) {
    GdCliResetMapOps();
    LogLines log;
    GdCliSetPropAnimation(77, 2, 3);
    GdCliSetPropTeam(77, 2);
    GdCliSetPropTeam(77, 0);
    GdCliSetPropOwner(77, 0);
    GdCliSetPropBlockers(77, 1, 5);
    EXPECT_EQ(0, log.Count(L"", 2));
    GdCliSetPropOwner(77, 3);
    EXPECT_EQ(1, log.Count(L"GdCliSetPropOwner(): prop 77: owner 3 is not known to the mission", 2));
    GdCliColourByOwner(nullptr, 3, 1);
    EXPECT_EQ(1, log.Count(L"GdCliColourByOwner(): owner 3 is not known", 2));
}
