#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "GmChat.h"
#include "GmHelpGuide.h"
#include "GmHelpGuideLocal.h"
#include "GmView.h"
#include "GmViewLocal.h"
#include "Mem.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The help guide opened by the chat's help event through its registry row,
// with a quest log, a guild, a character and a history to list, drawn on
// Wine's Direct3D and saved as "GmHelpGuideOnScreen.png" to be looked at;
// the checks find each part where it belongs and ink in it.
namespace {

using namespace CtlTest;

// TearDown moves the served file id past this one, so the cache ticks evict this file's strings.
constexpr uint32_t kStringFile = 7133;
constexpr uint32_t kStrings = 100352;
// Only this agent gets bar skills: slots 0 and 1 return skills 5 and 6, and any other agent or
// slot returns 0.
constexpr uint32_t kAgent = 9;
// The window appears as the view's child with id kGmViewChildRegistryFirst plus this row.
constexpr uint32_t kHelpRow = 16;

// The game state the groups read: two quests, one alliance guild, a
// character with two professions and two bar skills.
const GmHelpGuideServices kSeeded = {
    [](uint32_t* cursor) { return *cursor < 2 ? 40 + (*cursor)++ : ~0u; },
    [](uint32_t quest, const wchar_t** group, const wchar_t** title) {
        *group = L"";
        *title = reinterpret_cast<const wchar_t*>(
            TextEncodeStringArgs(8, 7, quest == 40 ? L"The Burning Gate" : L"Ashes of Kelm", 0));
        // Every quest id gets a title: 40 gets the first one, and any other id gets the second.
        // The cursor service above returns 40 and 41, then ~0u.
        return true;
    },
    [](uint32_t*) { return ~0u; },
    [] { return kConstMissionCount; },
    [] { return 2u; },
    [] { return kAgent; },
    [](uint32_t agent, uint32_t slot) { return agent == kAgent && slot < 2 ? 5 + slot : 0u; },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 2u; },
    [](const void** cursor, uint32_t* index) {
        // A non-null cursor means the single guild was already given. The first call stores the
        // cursor's own address, so the second call returns false, and only guild index 3 is
        // listed.
        if (*cursor)
            return false;
        *cursor = cursor;
        *index = 3;
        return true;
    },
    [](uint32_t index) { return index == 3 ? L"Order of the Lantern" : static_cast<const wchar_t*>(nullptr); },
    [](uint32_t*) { return static_cast<const wchar_t*>(nullptr); },
    [](const char*) {},
};

// Stands in for the game view: it opens the row on the help event as the
// view does.
uintptr_t ViewStandIn(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The same code the view registers for in SetUp; opening the row creates the window as this
    // frame's child.
    if (m->code == 0x10000196) {
        GmViewOpenWindow(m->frame, kHelpRow, 1, 0);
        return 0;
    }
    // Control notifications are swallowed and return 0; all other messages get default processing.
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

class GmHelpGuideOnScreen : public CtlScreen {
protected:
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    HFrame view = 0;

    void SetUp() override {
        CtlScreen::SetUp();
        // Styles 1, 3, 7 and 8 all get the same colour and the Body font.
        for (uint32_t style : {1u, 3u, 7u, 8u})
            FrTextDefineStyle(style, 0, 0, 0xfff0f0f0u, L"Body");
        StartStrings();
        PrResetForTest();
        // The store is reset and marked loaded before the guide is built.
        PrStoreGet()->loaded = 1;
        std::vector<ConstMission::CMap> mapRows(12);
        for (uint32_t i = 0; i < mapRows.size(); ++i)
            mapRows[i].nameId = 100100 + i;
        mapRows[10].type = 2;
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), mapRows);
        std::vector<ConstSkill::CSkill> skillRows(12);
        for (uint32_t i = 0; i < skillRows.size(); ++i)
            skillRows[i].id = i, skillRows[i].nameId = 100200 + i;
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), skillRows);
        *GmHelpGuideGetServices() = kSeeded;
        // The history must exist before the missions and skills below are noted into it.
        GmHelpGuideCreateHistory();
        GmHelpGuideNoteMission(10, 1);
        GmHelpGuideNoteMission(11, 0);
        for (uint32_t skill : {5u, 9u, 11u})  // 5 is on the bar
            GmHelpGuideNoteSkill(skill);
        // Fills the parent with id 6, so the opened window has the whole screen to be placed in.
        view = FrCreate(parent, kFrStyleFillParent, 6, ViewStandIn, 0, nullptr);
        FrRegisterBroadcast(view, 0x10000196);
    }
    void TearDown() override {
        // The view and the guide window are destroyed before the history and services they use.
        FrDestroyChildren(parent);
        GmHelpGuideDestroyHistory();
        *GmHelpGuideGetServices() = GmHelpGuideRealServices();
        // Pointing the fixture past this file, then ticking the cache four times, lets the cached
        // strings from this file expire.
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        skills.reset();
        maps.reset();
        PrResetForTest();
    }
    void StartStrings() {
        std::map<uint32_t, std::wstring> texts = {
            {3, L"?"},
            {8, L"%str1%"},
            {69090, L"Customer support"},
            {69091, L"Controls"},
            {69093, L"Getting started"},
            {69095, L"Quests"},
            {69096, L"Topics"},
            {69097, L"Help"},
            {70138, L"Search"},
            {70139, L"%str1% (%str2%)"},
            {70145, L"explorable area"},
            {70144, L"outpost"},
            {70157, L"%str1% skills"},
            {70158, L"Guides"},
            {70159, L"Guilds"},
            {70160, L"Maps visited"},
            {70161, L"Skills seen"},
            {70162, L"Your character"},
            {70163, L"More about what you do"},
            {91435, L"Game updates"},
            {100110, L"Kelm Crossing"},
            {100111, L"Ashfall Outpost"},
            {100205, L"Fire Dart"},
            {100206, L"Ember Ward"},
            {100209, L"Searing Flame"},
            {100211, L"Smoke Veil"},
        };
        // Professions 1 and 2 are the two the character services report.
        texts[ConstCharProfessionNameId(1)] = L"Warden";
        texts[ConstCharProfessionNameId(2)] = L"Pyromancer";
        TestTextFile::StartStrings(kStringFile, texts, kStrings);
    }
    // A frame's client rect on the screen as {x0, y0, x1, y1}.
    static FrRect ScreenRect(HFrame frame) {
        Vec2 at{}, size{};
        FrScreenToFrame(&at, frame, {0, 0}, 0);
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        float insets[4] = {};
        FrGetInsets(insets, frame);
        // The client rect subtracts the insets from the placement size. At (200, 40) with size 420
        // × 700 and insets of 10 on each side, it gives {200, 40, 600, 720}.
        return {at.x, at.y, at.x + size.x - insets[0] - insets[2], at.y + size.y - insets[1] - insets[3]};
    }
    uint32_t InkIn(const FrRect& r) const {
        // Coordinates are clamped to the screen, so a part partly off-screen is counted only where
        // it is drawn.
        auto clamp = [](float v, uint32_t limit) { return uint32_t(std::min(std::max(v, 0.0f), float(limit))); };
        return Ink(clamp(r.x0, kScreenWidth), clamp(r.y0, kScreenHeight), clamp(r.x1, kScreenWidth),
                   clamp(r.y1, kScreenHeight));
    }
};

TEST_F(GmHelpGuideOnScreen, TopicsThenFilledGroupsThenTheSearchRow) {
    FrBroadcast(kGmChatEvtHelp);
    HFrame window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + kHelpRow));
    ASSERT_NE(0u, window);
    FrSetRect(window, {200, 40}, {420, 700});
    // Three draws, each after a cache tick, give the strings time to load before anything is
    // measured.
    for (int i = 0; i < 3; ++i) {
        TextCacheTick(32);
        Draw("GmHelpGuideOnScreen");
    }
    HFrame content = CtlViewGetContent(FrGetChild(window, kGmHelpChildView));
    ASSERT_NE(0u, content);
    HFrame topics = FrGetChild(content, kGmHelpContentTopics);
    HFrame groups = FrGetChild(content, kGmHelpContentGroups);
    // From the top: the first heading, the topics, the second heading, the
    // groups; each lower than the one before and each with ink in it.
    const HFrame stack[] = {FrGetChild(content, kGmHelpContentTopicsHeading), topics,
                            FrGetChild(content, kGmHelpContentGroupsHeading), groups};
    // Starts high so the first part always passes. Each later part's y1 may exceed the previous
    // part's y0 by at most half a unit, so the parts never overlap along y.
    float above = 1e9f;
    for (HFrame part : stack) {
        const FrRect r = ScreenRect(part);
        EXPECT_LE(r.y1, above + 0.5f);
        EXPECT_GT(InkIn(r), 20u);
        above = r.y0;
    }
    // Five topics, one under the other.
    HFrame topicGroup = FrGetChild(topics, 0);
    HFrame links = FrGetChild(topicGroup, kGmHelpGroupChildList);
    std::vector<HFrame> shown;
    for (HFrame e = FrGetChildByOrder(links, kFrFirstChild, 0); e; e = FrGetChildByOrder(links, kFrNextChild, e))
        if (FrIsShown(e))
            shown.push_back(e);
    // Only shown links count; exactly five must be visible.
    ASSERT_EQ(5u, shown.size());
    above = 1e9f;
    for (HFrame e : shown) {
        const FrRect r = ScreenRect(e);
        EXPECT_LE(r.y1, above + 0.5f);
        EXPECT_GT(InkIn(r), 10u);
        above = r.y0;
    }
    // The groups that list something, in the order 0, 4, 3, 2, 1 (item ids
    // 1, 2, 3, 4, 5), every one shown here, each below the one before.
    above = 1e9f;
    // Group item ids 1 to 5 must all be shown and stacked in the same way as the parts above.
    for (int32_t item = 1; item <= 5; ++item) {
        SCOPED_TRACE(item);
        HFrame group = FrGetChild(groups, item);
        ASSERT_TRUE(FrIsShown(group));
        const FrRect r = ScreenRect(group);
        EXPECT_LE(r.y1, above + 0.5f);
        EXPECT_GT(InkIn(r), 20u);
        above = r.y0;
    }
    // The search row under the view.
    const FrRect view = ScreenRect(FrGetChild(window, kGmHelpChildView));
    // The edit and the search button must both end at or before the view's y0 and have a positive
    // height.
    for (int32_t id : {kGmHelpChildEdit, kGmHelpChildSearch}) {
        SCOPED_TRACE(id);
        const FrRect r = ScreenRect(FrGetChild(window, id));
        EXPECT_LE(r.y1, view.y0 + 0.5f);
        EXPECT_GT(r.y1, r.y0);
    }
    EXPECT_GT(InkIn(ScreenRect(FrGetChild(window, kGmHelpChildSearch))), 10u) << "the button's caption";
    // The edit's right edge must be less than the button's left edge, so the two do not overlap.
    EXPECT_LT(ScreenRect(FrGetChild(window, kGmHelpChildEdit)).x1,
              ScreenRect(FrGetChild(window, kGmHelpChildSearch)).x0)
        << "the edit box left of the button";
}

}  // namespace
