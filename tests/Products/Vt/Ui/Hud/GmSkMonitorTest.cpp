#include "FrCodes.h"
#include "GmSkMonitor.h"
#include "GmHelpGuide.h"
#include "GmAgentStatus.h"
#include "GmChat.h"
#include "GmCtlSkProgress.h"
#include "FrKey.h"
#include "FrMouse.h"
#include "UiOptionsTestSupport.h"
#include "AvSelect.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "LogLines.h"

namespace {

// The skill items as a spy: each keeps the codes it was sent.
struct ItemCall {
    int32_t id;
    uint32_t code;
    uintptr_t value;
};
std::vector<ItemCall> s_items;

Vec2 PositionOf(HFrame frame) {
    Vec2 position{};
    FrGetPlacementInfo(frame, &position, nullptr, nullptr, nullptr);
    return position;
}
Vec2 SizeOf(HFrame frame) {
    Vec2 size{};
    FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
    return size;
}

uintptr_t SpyItemProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Codes 4 to 6 come without a frame.
    int32_t id = m->code >= kFrFirstControlCode ? FrGetChildId(m->frame) : 0;
    if (m->code == kGmSkProgressSetSkill.code)
        s_items.push_back({id, m->code, FrWParam(kGmSkProgressSetSkill, w)});
    else if (m->code == kGmSkProgressCompletedFull.code || m->code == kGmSkProgressCompleted.code ||
             m->code == kGmSkProgressInterrupted.code)
        s_items.push_back({id, m->code, 0});
    else if (m->code == kGmSkProgressStart.code)
        s_items.push_back({id, m->code, uintptr_t(*FrWParam(kGmSkProgressStart, w) * 1000.0f)});
    return FrDefProc(m, w, l);
}

struct GmSkMonitorWindow : UiOptionsFixture {
    HFrame monitor = 0;
    void SetUp() override {
        UiOptionsFixture::SetUp();
        s_items.clear();
        GmSkMonitorSetItemProc(SpyItemProc);
        GmHelpGuideCreateHistory();
        monitor = FrCreate(0, 0, 102, GmSkMonitorProc, 0, nullptr);
        FrSetRect(monitor, {100, 100}, {40, 60});
    }
    void TearDown() override {
        if (FrIsValid(monitor))
            FrDestroy(monitor);
        GmHelpGuideDestroyHistory();
        GmSkMonitorSetItemProc(nullptr);
        UiOptionsFixture::TearDown();
    }
    // Each use as its event's own record.
    static void Use(uint32_t code, uint32_t agent, uint32_t skill, float seconds = 0.0f) {
        if (code == kAvEventSkillTimes.code) {
            const AvCharSkillTimesEvent e{agent, skill, seconds, seconds};
            FrBroadcast(kAvEventSkillTimes, &e);
        } else if (code == kChCliEventAgentValue.code) {
            const ChCliAgentValueEvent e{agent, skill};
            FrBroadcast(kChCliEventAgentValue, &e);
        } else {
            const AvCharSkillEvent e{agent, skill};
            FrBroadcast(code == kAvEventSkillRelease.code ? kAvEventSkillRelease : kAvEventSkillEnd, &e);
        }
    }
    static void Select(uint32_t agent) {
        AvSelectionEvent e{agent, 1, 0, 0, agent, 1};
        FrBroadcast(kAvEventSelection.code, uintptr_t(&e), 0);
    }
    HFrame Panel(uint32_t agent) const { return FrGetChild(monitor, kGmSkMonitorPanelBase + int32_t(agent)); }
    std::vector<uint32_t> CodesOf(int32_t id) const {
        std::vector<uint32_t> codes;
        for (const ItemCall& c : s_items)
            if (c.id == id)
                codes.push_back(c.code);
        return codes;
    }
};

// A use by an unselected agent makes its panel invisible with the item
// already in it; selecting the agent brings it in over 0.1 s, and the
// panel of the agent left fades out.
TEST_F(GmSkMonitorWindow, SelectionFadesPanelsInAndOut) {
    Use(kAvEventSkillTimes.code, 5, 10, 2.0f);
    HFrame five = Panel(5);
    ASSERT_TRUE(five);
    EXPECT_FLOAT_EQ(0.0f, FrGetAlpha(five));
    const int32_t first = kGmSkMonitorActivationFirst + 1;
    ASSERT_TRUE(FrGetChild(five, first));
    EXPECT_EQ((std::vector<uint32_t>{kGmSkProgressSetSkill.code, kGmSkProgressStart.code}), CodesOf(first));

    // Steady 50 ms steps, so that the smoothed time step is 50 ms too.
    for (int i = 0; i < 60; ++i)
        Draw(50);
    EXPECT_FLOAT_EQ(0.0f, FrGetAlpha(five));
    Select(5);
    Draw(50);
    EXPECT_GT(FrGetAlpha(five), 0.3f);
    EXPECT_LT(FrGetAlpha(five), 0.7f);
    Draw(50);
    EXPECT_NEAR(1.0f, FrGetAlpha(five), 0.01f);
    EXPECT_TRUE(FrGetChild(five, first));

    // A use by the selected agent's second panel shows at once.
    Use(kChCliEventAgentValue.code, 6, 11);
    EXPECT_FLOAT_EQ(0.0f, FrGetAlpha(Panel(6)));
    Select(6);
    Draw(50);
    Draw(50);
    EXPECT_NEAR(0.0f, FrGetAlpha(five), 0.01f);
    EXPECT_NEAR(1.0f, FrGetAlpha(Panel(6)), 0.01f);

    FrBroadcast(kAvEventCharViewDestroyed.code, 5, 0);
    EXPECT_FALSE(Panel(5));
    EXPECT_TRUE(Panel(6));
}

// Two activations without an end: each item keeps its own bar and timer;
// the end event reaches the second.
TEST_F(GmSkMonitorWindow, TwoActivationsWithoutEnd) {
    Select(5);
    Use(kAvEventSkillTimes.code, 5, 10, 1.0f);
    Use(kAvEventSkillTimes.code, 5, 12, 3.0f);
    const int32_t first = kGmSkMonitorActivationFirst + 1, second = first + 1;
    HFrame panel = Panel(5);
    ASSERT_TRUE(panel);
    Use(kAvEventSkillRelease.code, 5, 12);
    EXPECT_EQ((std::vector<uint32_t>{kGmSkProgressSetSkill.code, kGmSkProgressStart.code}), CodesOf(first));
    EXPECT_EQ((std::vector<uint32_t>{kGmSkProgressSetSkill.code, kGmSkProgressStart.code, kGmSkProgressCompleted.code}), CodesOf(second));
    // Another agent's end and an end of skill 0 change nothing.
    Use(kAvEventSkillEnd.code, 6, 12);
    Use(kAvEventSkillEnd.code, 5, 0);
    EXPECT_EQ((std::vector<uint32_t>{kGmSkProgressSetSkill.code, kGmSkProgressStart.code, kGmSkProgressCompleted.code}), CodesOf(second));
    EXPECT_EQ((std::vector<uint32_t>{kGmSkProgressSetSkill.code, kGmSkProgressStart.code}), CodesOf(first));

    // Six seconds on the first item fades (its 1 s plus 5 s), the second
    // (3 s plus 5 s) not yet.
    for (int i = 0; i < 13; ++i)
        Draw(500);
    ASSERT_TRUE(FrGetChild(panel, first));
    EXPECT_LT(FrGetAlpha(FrGetChild(panel, first)), 1.0f);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(FrGetChild(panel, second)));
    for (int i = 0; i < 4; ++i)
        Draw(500);
    EXPECT_FALSE(FrGetChild(panel, first));
    ASSERT_TRUE(FrGetChild(panel, second));
    EXPECT_LT(FrGetAlpha(FrGetChild(panel, second)), 1.0f);
}

// An instant use sits half a size down and to the right of the activation.
TEST_F(GmSkMonitorWindow, InstantIconOffsetByHalfASize) {
    Select(5);
    Use(kAvEventSkillTimes.code, 5, 10, 2.0f);
    Use(kChCliEventAgentValue.code, 5, 11);
    Use(kChCliEventAgentValue.code, 5, 0);  // refused: no item
    HFrame panel = Panel(5);
    ASSERT_TRUE(panel);
    FrSetRect(panel, {0, 0}, {40, 60});
    FrLayoutAll();
    HFrame activation = FrGetChild(panel, kGmSkMonitorActivationFirst + 1);
    HFrame instant = FrGetChild(panel, kGmSkMonitorInstantFirst);
    ASSERT_TRUE(activation && instant);
    EXPECT_FALSE(FrGetChild(panel, kGmSkMonitorInstantFirst + 1));
    EXPECT_EQ((std::vector<uint32_t>{kGmSkProgressSetSkill.code, kGmSkProgressCompletedFull.code}), CodesOf(kGmSkMonitorInstantFirst));
    Vec2 a = PositionOf(activation), b = PositionOf(instant);
    EXPECT_FLOAT_EQ(0.0f, a.x);
    EXPECT_FLOAT_EQ(0.0f, a.y);
    EXPECT_FLOAT_EQ(20.0f, b.x);
    EXPECT_FLOAT_EQ(-20.0f, b.y);
    Vec2 size = SizeOf(instant);
    EXPECT_FLOAT_EQ(40.0f, size.x);
    EXPECT_FLOAT_EQ(60.0f, size.y);
}

// Skills used by the selected agent are the ones the help guide remembers;
// another agent's, skill 0 and a skill past the table are not.
TEST_F(GmSkMonitorWindow, SelectedAgentsSkillsAreNotedForTheHelpGuide) {
    Select(5);
    Use(kAvEventSkillTimes.code, 5, 10, 1.0f);  // the panel is made by this use
    Use(kAvEventSkillTimes.code, 6, 20, 1.0f);
    Use(kAvEventSkillRelease.code, 5, 10);
    Use(kChCliEventAgentValue.code, 5, 11);
    Use(kAvEventSkillEnd.code, 6, 21);
    Use(kChCliEventAgentValue.code, 5, 0);
    LogLines log;
    Use(kChCliEventAgentValue.code, 5, 0xFFFFF);
    EXPECT_EQ(1, log.Count(L"GmSkMonitorPanelProc(): skill 1048575 has no row", 2));
    Select(6);
    Use(kAvEventSkillEnd.code, 6, 22);
    std::vector<uint32_t> noted;
    uint32_t cursor = 0, skill = 0;
    while (GmHelpGuideNextSkill(&cursor, &skill))
        noted.push_back(skill);
    EXPECT_EQ((std::vector<uint32_t>{22, 11, 10}), noted);
}

// Agent ids come from the server: 0 and those past 0xFFFFFE are logged and
// make no panel.
TEST_F(GmSkMonitorWindow, RefusesAgentIdsOutOfRange) {
    for (uint32_t agent : {0u, 0xFFFFFFu, 0x7FFFFFFFu}) {
        SCOPED_TRACE(agent);
        LogLines log;
        Use(kChCliEventAgentValue.code, agent, 11);
        EXPECT_EQ(1, log.Count(L"GmSkMonitorProc(): skill use by agent", 2));
        EXPECT_FALSE(FrGetChildByOrder(monitor, kFrFirstChild, 0));
    }
}

// The items are skill progress controls: they keep the skill and carry
// the activation bar.
TEST_F(GmSkMonitorWindow, ItemsAreSkillProgressControls) {
    GmSkMonitorSetItemProc(nullptr);
    Select(5);
    Use(kAvEventSkillTimes.code, 5, 10, 2.0f);
    HFrame item = FrGetChild(Panel(5), kGmSkMonitorActivationFirst + 1);
    ASSERT_TRUE(item);
    uint32_t skill = 0;
    FrSend(item, kGmSkProgressGetSkill, {}, &skill);
    EXPECT_EQ(10u, skill);
    EXPECT_TRUE(FrGetChild(item, kGmSkProgressBar));
    EXPECT_TRUE(FrGetChild(item, kGmSkProgressImage));
    EXPECT_TRUE(s_items.empty());
}

// A press on an item (its picture's press record, passed on as 7) with the
// call-out key held names the agent's skill to the server (message 42;
// refused and logged here, with no connection); another button, or no
// key, sends nothing.
TEST_F(GmSkMonitorWindow, CalloutPressSendsTheSkill) {
    GmChatServices chat = *GmChatGetServices();
    static bool s_held;
    chat.keyDown = [](uint32_t key) -> int { return s_held && key == kFrKeyCtrl ? 1 : 0; };
    chat.mapEntryFlag = [] { return 0u; };
    GmChatSetServices(&chat);
    std::vector<uint32_t> kept(kFrKeyMapCount), map(kFrKeyMapCount, 0);
    FrGetKeyMap(kFrKeyMapCount, kept.data());
    map[kFrKeyCtrl] = kGmChatCalloutAction;
    FrSetKeyMap(uint32_t(map.size()), map.data());
    Select(5);
    Use(kChCliEventAgentValue.code, 5, 11);
    HFrame item = FrGetChild(Panel(5), kGmSkMonitorInstantFirst);
    ASSERT_TRUE(item);
    static const struct {
        bool held;
        uint32_t button;
        int sent;
    } kCases[] = {{true, 0, 1}, {true, 1, 0}, {false, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.held << " " << c.button);
        s_held = c.held;
        LogLines log;
        const FrMouseMsg press = {c.button, 0, 10, 10, 1, 1u << c.button, 0};
        FrNotifyParent(item, kGmSkProgressNotifyPressed.code, uintptr_t(&press), 0);
        EXPECT_EQ(c.sent, log.Count(L"ChCliSend2a"));
    }
    GmChatSetServices(nullptr);
    FrSetKeyMap(kFrKeyMapCount, kept.data());
}

// The same through the framework's input: a left click on a real item's
// picture with the call-out key held.
TEST_F(GmSkMonitorWindow, CalloutClickOnAnItemsPicture) {
    GmSkMonitorSetItemProc(nullptr);
    GmChatServices chat = *GmChatGetServices();
    chat.keyDown = [](uint32_t key) -> int { return key == kFrKeyCtrl ? 1 : 0; };
    chat.mapEntryFlag = [] { return 0u; };
    GmChatSetServices(&chat);
    std::vector<uint32_t> kept(kFrKeyMapCount), map(kFrKeyMapCount, 0);
    FrGetKeyMap(kFrKeyMapCount, kept.data());
    map[kFrKeyCtrl] = kGmChatCalloutAction;
    FrSetKeyMap(kFrKeyMapCount, map.data());
    Select(5);
    Use(kChCliEventAgentValue.code, 5, 11);
    FrSetRect(Panel(5), {0, 0}, {40, 60});
    FrLayoutAll();
    HFrame picture = FrGetChild(FrGetChild(Panel(5), kGmSkMonitorInstantFirst), kGmSkProgressImage);
    ASSERT_TRUE(picture);
    Vec2 size{}, at{};
    FrGetPlacementInfo(picture, nullptr, &size, nullptr, nullptr);
    FrScreenToFrame(&at, picture, {size.x / 2, size.y / 2}, 0);
    LogLines log;
    for (uint32_t kind : {uint32_t(kEvtMouseMove), uint32_t(kEvtMouseDown), uint32_t(kEvtMouseUp)}) {
        EvtMouseInfo m = {0, 0, at.x / 1280, at.y / 960, kind == kEvtMouseDown ? 1u : 0u, 0};
        EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    EXPECT_EQ(1, log.Count(L"ChCliSend2a"));
    GmChatSetServices(nullptr);
    FrSetKeyMap(kFrKeyMapCount, kept.data());
}

struct GmTargetWindow : UiOptionsFixture {
    HFrame target = 0;
    void SetUp() override {
        UiOptionsFixture::SetUp();
        target = FrCreate(0, 0, 111, GmTargetProc, 0, nullptr);
        FrSetRect(target, {100, 100}, {200, 40});
    }
    void TearDown() override {
        if (FrIsValid(target))
            FrDestroy(target);
        UiOptionsFixture::TearDown();
    }
    void Event(uint32_t primary, uint32_t selected) {
        AvSelectionEvent e{primary, 1, primary == selected ? 0 : primary, 0, selected, 1};
        FrBroadcast(kAvEventSelection.code, uintptr_t(&e), 0);
    }
    bool Shown(int32_t id) const { return FrIsShown(FrGetChild(target, id)) != 0; }
};

// Nothing shows for a hovered or automatic target alone; a first selection
// shows at once, a change of selection flashes from 0.65.
TEST_F(GmTargetWindow, ShowsAndFlashesWithTheSelection) {
    for (int32_t id = kGmTargetChildBar; id <= kGmTargetChildClear; ++id)
        EXPECT_FALSE(Shown(id)) << id;
    Event(7, 0);
    for (int32_t id = kGmTargetChildBar; id <= kGmTargetChildClear; ++id)
        EXPECT_FALSE(Shown(id)) << id;
    Event(7, 7);
    HFrame bar = FrGetChild(target, kGmTargetChildBar);
    for (int32_t id = kGmTargetChildBar; id <= kGmTargetChildClear; ++id)
        EXPECT_TRUE(Shown(id)) << id;
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(bar));
    Event(8, 8);
    EXPECT_FLOAT_EQ(0.65f, FrGetAlpha(bar));
    for (int i = 0; i < 30; ++i)
        Draw(50);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(bar));
    Event(8, 0);
    EXPECT_FALSE(Shown(kGmTargetChildBar));
    // Only the clear button and the status bar take the mouse.
    EXPECT_EQ(0u, FrMouseGetFlags(target));
    EXPECT_EQ(0u, FrMouseGetFlags(FrGetChild(target, kGmTargetChildPanel)));
    EXPECT_TRUE(FrMouseGetFlags(FrGetChild(target, kGmTargetChildClear)) & kFrMouseLeft);
}

// The status bar is the agent status bar of the shown agent.
TEST_F(GmTargetWindow, StatusBarFollowsTheShownAgent) {
    static std::vector<uint32_t> s_asked;
    s_asked.clear();
    GmAgentStatusServices saved = *GmAgentStatusGetServices();
    GmAgentStatusGetServices()->isCharacter = [](uint32_t agent) { return agent != 0; };
    GmAgentStatusGetServices()->health = [](uint32_t agent, GmStatusBarRecord* out) {
        s_asked.push_back(agent);
        *out = {0.5f, 100, 0, 1, 0};
    };
    HFrame bar = FrGetChild(target, kGmTargetChildBar);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrGetChild(bar, kGmStatusHealthBar));
    EXPECT_FALSE(FrGetChild(bar, kGmStatusEnergyBar));
    Event(7, 7);
    ASSERT_FALSE(s_asked.empty());
    EXPECT_EQ(7u, s_asked.back());
    Event(9, 9);
    EXPECT_EQ(9u, s_asked.back());
    *GmAgentStatusGetServices() = saved;
}

// The panel takes a fighting character's map colour at half opacity on
// mission maps, and stays clear otherwise.
TEST(GmTargetTint, ByMapAndAgent) {
    struct World {
        uint32_t mission, flags, view, byte, kind, colour;
    };
    static World s_world;
    GmTargetServices saved = *GmTargetGetServices();
    GmTargetServices& s = *GmTargetGetServices();
    s.missionMap = [] { return s_world.mission; };
    s.mapFlags = [] { return s_world.flags; };
    s.viewType = [](uint32_t) { return s_world.view; };
    s.charByte = [](uint32_t) { return s_world.byte; };
    s.kindCode = [](uint32_t) { return s_world.kind; };
    s.agentColour = [](uint32_t) { return s_world.colour; };
    static const struct {
        const char* what;
        World world;
        uint32_t tint;
    } kCases[] = {
        {"mission map, character", {1, 0, 219, 0, 0x41424344, 0xFFFF0000}, 0x80FF0000},
        {"outpost", {0, 0, 219, 0, 0x41424344, 0xFFFF0000}, 0},
        {"no character view", {1, 0, 1024, 0, 0x41424344, 0xFFFF0000}, 0},
        {"team map, byte 3", {1, 0x20000, 219, 3, 0x41424344, 0xFF00FF00}, 0x8000FF00},
        {"team map, byte 2", {1, 0x20000, 219, 2, 0x41424344, 0xFF00FF00}, 0},
        {"kind 'none' c", {1, 0, 219, 0, 0x6E6F6E63, 0xFFFF0000}, 0},
        {"kind 'none' n", {1, 0, 219, 0, 0x6E6F6E6E, 0xFFFF0000}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_world = c.world;
        EXPECT_EQ(c.tint, GmTargetTint(7));
    }
    EXPECT_EQ(0u, GmTargetTint(0));
    *GmTargetGetServices() = saved;
}

// Never taller than a fifth of the width.
TEST_F(GmTargetWindow, MeasuresAtMostAFifthOfTheWidth) {
    static const struct {
        float w, h, expected;
    } kCases[] = {{100, 300, 20}, {400, 50, 50}, {500, 100, 100}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.w);
        Vec2 size{-1, -1};
        FrMeasureRecord r{c.w, c.h, &size};
        FrMessage m{};
        m.frame = target;
        m.code = kFrCodeMeasure.code;
        GmTargetProc(&m, uintptr_t(&r), 0);
        EXPECT_FLOAT_EQ(c.w, size.x);
        EXPECT_FLOAT_EQ(c.expected, size.y);
    }
}

}  // namespace
