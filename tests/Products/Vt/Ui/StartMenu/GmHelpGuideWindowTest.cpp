#include "GmHelpGuide.h"
#include "GmHelpGuideLocal.h"
#include "GuCli.h"
#include "UiAllStrings.h"
#include "Array.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlTextButton.h"
#include "CtlView.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "Prop.h"
#include "LogLines.h"
#include "UiApi.h"
#include "UiGroup.h"
#include "UiLink.h"
#include "Url.h"
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Pages = std::vector<std::string>;
using Texts = std::vector<std::wstring>;

constexpr uint32_t kAgent = 31;
constexpr uint32_t kMapNames = 800, kSkillNames = 900;
constexpr uint32_t kMaps = 20, kSkills = 60;
const std::string kWiki = "https://wiki.veltrane.com/wiki/";

// The game state the groups read, as each test sets it.
struct State {
    std::vector<std::pair<uint32_t, std::wstring>> quests;  // id, title (shown as a literal)
    uint32_t objectives = 0;
    uint32_t map = kConstMissionCount, missionMap = 2;
    uint32_t agent = 0;
    uint32_t bar[8] = {};
    uint32_t primary = 0, secondary = 0;
    std::vector<uint32_t> alliance;  // guild indexes in walk order
    std::map<uint32_t, std::wstring> guilds;
    std::vector<std::wstring> invitations;
};
State s;
std::vector<std::string> s_opened;

void Opened(uint32_t code, uintptr_t w, uintptr_t) {
    if (code == kUiEvtRequestUrl.code)
        s_opened.push_back(reinterpret_cast<const char*>(w));
}

const wchar_t* Literal(const std::wstring& text) {
    return reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(8, 7, text.c_str(), 0));
}

const GmHelpGuideServices kDouble = {
    [](uint32_t* cursor) { return *cursor < s.quests.size() ? s.quests[(*cursor)++].first : ~0u; },
    [](uint32_t quest, const wchar_t** group, const wchar_t** title) {
        for (const auto& q : s.quests)
            if (q.first == quest) {
                *group = Literal(L"group");
                *title = q.second.empty() ? L"" : Literal(q.second);
                return true;
            }
        return false;
    },
    [](uint32_t* cursor) { return *cursor < s.objectives ? 100 + (*cursor)++ : ~0u; },
    [] { return s.map; },
    [] { return s.missionMap; },
    [] { return s.agent; },
    [](uint32_t agent, uint32_t slot) { return agent == s.agent && slot < 8 ? s.bar[slot] : 0u; },
    [](uint32_t agent) { return agent == s.agent ? s.primary : 0u; },
    [](uint32_t agent) { return agent == s.agent ? s.secondary : 0u; },
    [](const void** cursor, uint32_t* index) {
        // The cursor counts entries walked, as a pointer-sized number.
        uintptr_t at = reinterpret_cast<uintptr_t>(*cursor);
        if (at >= s.alliance.size())
            return false;
        *index = s.alliance[at];
        *cursor = reinterpret_cast<const void*>(at + 1);
        return true;
    },
    [](uint32_t index) {
        auto it = s.guilds.find(index);
        return it == s.guilds.end() ? static_cast<const wchar_t*>(nullptr) : it->second.c_str();
    },
    [](uint32_t* cursor) {
        return *cursor < s.invitations.size() ? s.invitations[(*cursor)++].c_str() : static_cast<const wchar_t*>(nullptr);
    },
    UiRequestUrl,
};

// The help guide on the control fixture, every text it names readable,
// the maps and skills of its own tables.
class GmHelpGuide : public UiTest::UiAllTexts {
protected:
    std::vector<ConstMission::CMap> maps = std::vector<ConstMission::CMap>(kMaps);
    std::vector<ConstSkill::CSkill> skills = std::vector<ConstSkill::CSkill>(kSkills);
    std::optional<ConstTableSwap<ConstMission::CMap>> mapSwap;
    std::optional<ConstTableSwap<ConstSkill::CSkill>> skillSwap;
    HFrame window = 0;

    void SetUp() override {
        texts = {{69096, L"Topics"},     {70163, L"More"},        {69095, L"Quests"},   {70159, L"Guilds"},
                 {70160, L"Maps"},       {70161, L"Skills"},      {70162, L"Yours"},    {69093, L"Basics"},
                 {69091, L"Controls"},   {70158, L"Guides"},      {69090, L"Support"},  {91435, L"Updates"},
                 {70138, L"Search"},     {70139, L"%str1% (%str2%)"}, {70157, L"%str1% skills"},
                 {3, L"-"},              {70143, L"town"},        {70144, L"outpost"},  {70145, L"area"},
                 {70146, L"mission"},    {8, L"%str1%"}};
        for (uint32_t i = 0; i < kMaps; ++i)
            texts[kMapNames + i] = L"Map " + std::to_wstring(i);
        for (uint32_t i = 0; i < kSkills; ++i)
            texts[kSkillNames + i] = L"Skill " + std::to_wstring(i);
        for (uint32_t p = 1; p <= 2; ++p)
            texts[ConstCharProfessionNameId(p)] = L"Profession " + std::to_wstring(p);
        UiAllTexts::SetUp();
        for (uint32_t i = 0; i < kMaps; ++i) {
            maps[i].nameId = kMapNames + i;
            maps[i].type = 0;
        }
        for (uint32_t i = 0; i < kSkills; ++i) {
            skills[i].id = i;
            skills[i].nameId = kSkillNames + i;
        }
        Swap();
        s = State{};
        s_opened.clear();
        *GmHelpGuideGetServices() = kDouble;
        GmHelpGuideCreateHistory();
        FrRegisterBroadcast(Opened, kUiEvtRequestUrl.code);
    }
    void TearDown() override {
        if (window)
            FrDestroy(window);
        FrUnregisterBroadcast(Opened, kUiEvtRequestUrl.code);
        GmHelpGuideDestroyHistory();
        *GmHelpGuideGetServices() = GmHelpGuideRealServices();
        skillSwap.reset();
        mapSwap.reset();
        UiAllTexts::TearDown();
    }
    // The swaps copy the rows: a test that changed them swaps again.
    void Swap() {
        skillSwap.reset();
        mapSwap.reset();
        mapSwap.emplace(ConstMissionTable(), maps);
        skillSwap.emplace(ConstSkillTable(), skills);
    }

    HFrame Open(int32_t id = 16) {
        HFrame w = FrCreate(parent, 0x20, id, GmHelpGuideProc, 0, nullptr);
        FrSetRect(w, {100, 100}, {400, 600});
        FrLayoutAll();
        return w;
    }
    void OpenWindow() {
        Swap();
        window = Open();
    }
    static HFrame Content(HFrame w) { return CtlViewGetContent(FrGetChild(w, kGmHelpChildView)); }
    // Kind 5 is item 0 of the first list; the others items 1 to 5 of the
    // second in the order 0, 4, 3, 2, 1.
    static HFrame Group(HFrame w, uint32_t kind) {
        static const int32_t kItem[] = {1, 5, 4, 3, 2, 0};
        HFrame list = FrGetChild(Content(w), kind == 5 ? kGmHelpContentTopics : kGmHelpContentGroups);
        return FrGetChild(list, kItem[kind]);
    }
    HFrame Group(uint32_t kind) const { return Group(window, kind); }
    bool Shown(uint32_t kind) const { return FrIsShown(Group(kind)) != 0; }
    std::vector<HFrame> Entries(uint32_t kind) const {
        std::vector<HFrame> out;
        HFrame list = FrGetChild(Group(kind), kGmHelpGroupChildList);
        for (HFrame e = FrGetChildByOrder(list, kFrFirstChild, 0); e; e = FrGetChildByOrder(list, kFrNextChild, e))
            if (FrIsShown(e))
                out.push_back(e);
        return out;
    }
    // Where each shown link leads, wiki pages by their name.
    Pages PagesOf(uint32_t kind) const {
        Pages out;
        for (HFrame e : Entries(kind)) {
            s_opened.clear();
            FrNotify(FrGetChild(e, 0), kCtlTextBtnNotifyClicked, {}, 0);
            if (s_opened.size() != 1) {
                out.push_back("<none>");
                continue;
            }
            const std::string& a = s_opened[0];
            out.push_back(a.rfind(kWiki, 0) == 0 ? a.substr(kWiki.size()) : a);
        }
        return out;
    }
    Texts TextsOf(uint32_t kind) const {
        TextCacheTick(32);
        Texts out;
        for (HFrame e : Entries(kind)) {
            Array<wchar_t> text;
            FrSend(e, kUiWebLinkGetText, &text);
            out.push_back(text.Count() ? text.Data() : L"");
            text.Free();
        }
        return out;
    }
    static std::string Skill(uint32_t id) { return "Game_link:Skill_" + std::to_string(id); }
    static std::string Outpost(uint32_t id) { return "Game_link:Outpost_" + std::to_string(id); }
    static void Address(uint32_t kind, std::string* out) {
        char a[256];
        UrlBuild(kind, sizeof a, a);
        *out = a;
    }
};

// Fixed topics first, under their heading; then the other groups in the
// order 0, 4, 3, 2, 1, each shown only while it lists something.
TEST_F(GmHelpGuide, TopicsInOrderAndGroupsOnlyWhenFilled) {
    OpenWindow();
    Pages topics;
    for (uint32_t k : {4u, 5u, 19u, 3u, 39u}) {
        std::string a;
        Address(k, &a);
        topics.push_back(a.rfind(kWiki, 0) == 0 ? a.substr(kWiki.size()) : a);
    }
    EXPECT_EQ(topics, PagesOf(5));
    EXPECT_EQ((Texts{L"Basics", L"Controls", L"Guides", L"Support", L"Updates"}), TextsOf(5));
    EXPECT_TRUE(Shown(5));
    HFrame groups = FrGetChild(Content(window), kGmHelpContentGroups);
    std::vector<uint32_t> kinds;
    for (HFrame g = FrGetChildByOrder(groups, kFrFirstChild, 0); g; g = FrGetChildByOrder(groups, kFrNextChild, g))
        for (uint32_t kind = 0; kind < 5; ++kind)
            if (g == Group(kind))
                kinds.push_back(kind);
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 3, 2, 1}), kinds);
    for (uint32_t kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(Shown(kind)) << "nothing to list";
        uint32_t has = 7;
        FrSend(Group(kind), kGmHelpGroupHasEntries, {}, &has);
        EXPECT_EQ(0u, has);
        EXPECT_NE(0u, FrGetChild(Group(kind), kGmHelpGroupChildHeader));
    }
    EXPECT_EQ(0u, FrGetChild(Group(5), kGmHelpGroupChildHeader)) << "the topics have no header";
}

// A map entered twice in a row changes nothing; the recent maps group
// appears with the first map and lists newest first.
TEST_F(GmHelpGuide, RecentMapsAppearWhenNoted) {
    maps[4].type = 2, maps[6].type = 3;
    OpenWindow();
    EXPECT_FALSE(Shown(2));
    GmHelpGuideNoteMission(4, 1);
    EXPECT_TRUE(Shown(2));
    GmHelpGuideNoteMission(6, 1);
    GmHelpGuideNoteMission(6, 1);
    GmHelpGuideNoteMission(4, 0);
    EXPECT_EQ((Pages{Outpost(4), "Game_link:Mission_6", "Game_link:Explorable_4"}), PagesOf(2));
    EXPECT_EQ((Texts{L"Map 4 (-)", L"Map 6 (mission)", L"Map 4 (area)"}), TextsOf(2));
    GmHelpGuideClearHistory();
    FrBroadcast(kGmHelpEvtRecentMaps.code, 0, 0);
    EXPECT_FALSE(Shown(2)) << "emptied again, it hides";
}

// Type texts by the map's type and flag; where there is none, text 3 and a
// log line, except type 20 with flag 1 whose text is text 3 itself.
TEST_F(GmHelpGuide, MapTypeTexts) {
    static const struct {
        uint32_t type, flag, text;
    } kCases[] = {
        {0, 1, 70143},  {0, 0, 70144},  {1, 1, 70150},  {12, 0, 70151}, {2, 1, 70145}, {2, 0, 0},
        {3, 1, 70146},  {3, 0, 0},      {4, 1, 0},      {4, 0, 70147},  {5, 1, 70148}, {9, 0, 70149},
        {10, 1, 0},     {10, 0, 70152}, {11, 1, 70153}, {11, 0, 70154}, {13, 0, 70155}, {14, 1, 0},
        {15, 0, 70142}, {16, 1, 70140}, {16, 0, 70141}, {17, 1, 0},     {18, 1, 71286}, {19, 0, 77604},
        {19, 1, 0},     {20, 1, 3},     {20, 0, 0},     {21, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flag " << c.flag);
        EXPECT_EQ(c.text, GmHelpGuideMapTypeText(c.type, c.flag));
    }
    maps[7].type = 20;
    maps[8].type = 2;
    OpenWindow();
    LogLines log;
    GmHelpGuideNoteMission(7, 1);
    EXPECT_EQ(0, log.Count(L"no type string"));
    GmHelpGuideNoteMission(8, 0);
    EXPECT_EQ(1, log.Count(L"CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for "
                           L"missionId 8 and missionMap (0)",
                           2));
    EXPECT_EQ((Texts{L"Map 8 (-)", L"Map 7 (-)"}), TextsOf(2));
}

// Eighteen skills met, some on the bar: the group lists the others, newest
// first, ten at most (skills left out do not count). A skill taken off
// the bar comes back with the controlled character's skill event; another
// agent's event changes nothing.
TEST_F(GmHelpGuide, RecentSkillsLeaveOutTheBar) {
    s.agent = kAgent;
    s.bar[0] = 18, s.bar[3] = 16, s.bar[7] = 12;
    for (uint32_t skill = 1; skill <= 18; ++skill)
        GmHelpGuideNoteSkill(skill);
    OpenWindow();
    EXPECT_EQ((Pages{Skill(17), Skill(15), Skill(14), Skill(13), Skill(11), Skill(10), Skill(9), Skill(8), Skill(7),
                     Skill(6)}),
              PagesOf(3));
    s.bar[3] = 0;
    const uint32_t other[2] = {kAgent + 1, 0};
    FrBroadcast(kSkillEventBarChanged.code, uintptr_t(other), 0);
    EXPECT_EQ(Skill(15), PagesOf(3)[1]) << "not the controlled character";
    const uint32_t own[2] = {kAgent, 0};
    FrBroadcast(kSkillEventBarChanged.code, uintptr_t(own), 0);
    EXPECT_EQ((Pages{Skill(17), Skill(16), Skill(15), Skill(14), Skill(13), Skill(11), Skill(10), Skill(9), Skill(8),
                     Skill(7)}),
              PagesOf(3));
    GmHelpGuideNoteSkill(40);
    EXPECT_EQ(Skill(40), PagesOf(3)[0]) << "a new skill refills through its event";
    EXPECT_EQ(L"Skill 40", TextsOf(3)[0]);
}

// Without a controlled character nothing is on a bar and nothing is the
// player's own.
TEST_F(GmHelpGuide, OwnProfessionsThenBarSkills) {
    s.bar[1] = 5;
    s.primary = 1;
    GmHelpGuideNoteSkill(5);
    OpenWindow();
    EXPECT_FALSE(Shown(4));
    EXPECT_EQ(Pages{Skill(5)}, PagesOf(3));
    s.agent = kAgent;
    s.secondary = 2;
    s.bar[6] = 9;
    const uint32_t own[3] = {kAgent, 1, 2};
    FrBroadcast(kChCliEventProfessions.code, uintptr_t(own), 0);
    EXPECT_TRUE(Shown(4));
    EXPECT_EQ((Pages{"Game_link:Skills_for_profession_1", "Game_link:Skills_for_profession_2", Skill(5), Skill(9)}),
              PagesOf(4));
    EXPECT_EQ((Texts{L"Profession 1 skills", L"Profession 2 skills", L"Skill 5", L"Skill 9"}), TextsOf(4));
    EXPECT_EQ(Pages{Skill(5)}, PagesOf(3)) << "0x1000004E does not refill the recent skills";
}

// The server's professions name rows of the table: one past it (a
// character without a record) or beyond is left out with a log line, and
// the bar skills still follow.
TEST_F(GmHelpGuide, OwnProfessionsPastTheTableAreLeftOut) {
    const uint32_t rows = ConstCharProfessionTable().Count();
    s.agent = kAgent;
    s.primary = rows;
    s.secondary = rows + 5;
    s.bar[0] = 5;
    LogLines log;
    OpenWindow();
    EXPECT_TRUE(Shown(4));
    EXPECT_EQ(Pages{Skill(5)}, PagesOf(4));
    EXPECT_EQ(2, log.Count(L"has no row; not linked", 2));
}

// Guilds of the alliance (not the own, index 0) and of held invitations,
// each name once, in the order of their names with numbers as numbers.
TEST_F(GmHelpGuide, GuildsOnceInNameOrder) {
    s.alliance = {0, 3, 5, 9};
    s.guilds = {{0, L"Own Guild"}, {3, L"Guild 10"}, {5, L"Guild 9"}};  // 9: not held
    s.invitations = {L"Guild 10", L"Axe Guild"};
    OpenWindow();
    EXPECT_TRUE(Shown(1));
    EXPECT_EQ((Texts{L"Axe Guild", L"Guild 9", L"Guild 10"}), TextsOf(1));
    EXPECT_EQ((Pages{"Guild:Axe_Guild", "Guild:Guild_9", "Guild:Guild_10"}), PagesOf(1));
    s.invitations.clear();
    s.alliance.clear();
    FrBroadcast(kGuCliEventLeft);
    EXPECT_FALSE(Shown(1));
}

// Quests in the order of their titles; the current map follows when the
// quest log has objectives for it.
TEST_F(GmHelpGuide, QuestsThenTheCurrentMap) {
    s.quests = {{12, L"Quest 10"}, {7, L"Quest 9"}, {30, L""}};
    s.map = 11, s.missionMap = 0;
    LogLines log;
    OpenWindow();
    EXPECT_EQ(1, log.Count(L"GmHelpGuideProc(): quest 30 has no title to show", 2));
    EXPECT_EQ((Pages{"Game_link:Quest_7", "Game_link:Quest_12"}), PagesOf(0));
    s.objectives = 2;
    FrBroadcast(kChCliEventObjectiveAdded.code, 0, 0);
    EXPECT_EQ((Texts{L"Map 11 (outpost)", L"Quest 9", L"Quest 10"}), TextsOf(0));
    EXPECT_EQ((Pages{Outpost(11), "Game_link:Quest_7", "Game_link:Quest_12"}), PagesOf(0));
    s.map = kConstMissionCount;  // no map yet: no entry for it
    FrBroadcast(kChCliEventQuestRemoved.code, 0, 0);
    EXPECT_EQ((Pages{"Game_link:Quest_7", "Game_link:Quest_12"}), PagesOf(0));
}

// The button opens the knowledge base's search for the words, their
// trailing blanks cut; only blanks open its main page. Enter in the edit
// box presses the button.
TEST_F(GmHelpGuide, SearchOpensTheSearchOrTheMainPage) {
    OpenWindow();
    HFrame edit = FrGetChild(window, kGmHelpChildEdit);
    HFrame button = FrGetChild(window, kGmHelpChildSearch);
    char main[256], search[256];
    UrlBuild(20, sizeof main, main);
    UrlBuildWikiSearch(L"fire  storm", sizeof search, search);
    static const struct {
        const wchar_t* typed;
        bool enter;
        bool searches;
    } kCases[] = {{L"   ", false, false}, {L"", true, false}, {L"fire  storm  ", false, true}, {L"fire  storm", true, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << std::wstring(c.typed).size() << " chars\" enter " << c.enter);
        CtlEditSetText(edit, c.typed);
        s_opened.clear();
        if (c.enter)
            FrNotify(edit, kCtlEditNotifyEnter);
        else
            FrNotify(button, kCtlBtnNotifyClicked);
        EXPECT_EQ(std::vector<std::string>{c.searches ? search : main}, s_opened);
    }
}

// Closing a group's header hides its links in every window while any
// group lives; once the last goes, groups start open again.
TEST_F(GmHelpGuide, OpenStatesAreSharedWhileGroupsLive) {
    GmHelpGuideNoteMission(3, 0);
    OpenWindow();
    HFrame list = FrGetChild(Group(2), kGmHelpGroupChildList);
    EXPECT_TRUE(FrIsShown(list));
    FrNotify(FrGetChild(Group(2), kGmHelpGroupChildHeader), kUiGroupHeaderNotifyOpen, 0);
    EXPECT_FALSE(FrIsShown(list));
    HFrame second = Open(17);
    EXPECT_FALSE(FrIsShown(FrGetChild(Group(second, 2), kGmHelpGroupChildList)));
    EXPECT_TRUE(FrIsShown(FrGetChild(Group(second, 3), kGmHelpGroupChildList)));
    FrDestroy(second);
    FrDestroy(window);
    window = Open();
    EXPECT_TRUE(FrIsShown(FrGetChild(Group(2), kGmHelpGroupChildList)));
}

// Only the frame framework: the statements make one group frame at most.
class GmHelpGuideDeathTest : public testing::Test {
protected:
    PropContext* props = nullptr;
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        FrInitialize(nullptr);
    }
    void TearDown() override {
        FrShutdown();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
};

TEST_F(GmHelpGuideDeathTest, GroupKindAboveFive) {
    EXPECT_DEATH(FrCreate(0, 0, 1, GmHelpGuideGroupProc, 6, nullptr), "GmHelpGuideGroup\\.cpp");
}
TEST_F(GmHelpGuideDeathTest, MapFlagAboveOne) {
    EXPECT_DEATH(GmHelpGuideMapTypeText(0, 2), "GmHelpGuideGroup\\.cpp");
}

}  // namespace
