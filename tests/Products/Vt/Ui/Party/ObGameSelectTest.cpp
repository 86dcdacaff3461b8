#include "UiBarTestSupport.h"
#include "UiCtlTip.h"
#include "FrRect.h"
#include "UiCtlSmall.h"
#include "ObGameSelect.h"
#include "PtCodes.h"
#include "ObLocal.h"
#include "UiAllStrings.h"
#include "Array.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrLocal.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "ChCli.h"
#include "GmCam.h"
#include "GmView.h"
#include "LogLines.h"
#include "Mem.h"
#include "MsCliLocal.h"
#include "PrApi.h"
#include "Random.h"
#include "Time.h"
#include "UiGroup.h"
#include "UiTabard.h"
#include "UiTabardLocal.h"
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<uint32_t>;

std::vector<uint32_t> s_observed;
int s_refreshed = 0;
const ObSelectServices kDouble = {[] { ++s_refreshed; }, [](uint32_t m) { s_observed.push_back(m); }};

// No content files here: the teams' capes are not painted.
const UiTabardServices kNoCapes = {[]() -> const uint32_t* { return nullptr; },
                                   [](const UiTabardKey*) -> HGrMaterial { return nullptr; },
                                   []() -> HGrTexture { return nullptr; }, [](HGrMaterial) { return 1u; }};

struct Match {
    uint32_t id;
    uint32_t type = 1, event = 0, minutes = 5, teams = 2;
};

// The observer windows on the control fixture with a map client whose
// offered matches each test sets as the server's complete list would.
class ObSelect : public UiTest::UiAllTexts {
protected:
    MsCli::CContext* mission = nullptr;
    RandomMwc random = {};
    std::optional<ConstTableSwap<ConstMission::CMap>> mapSwap;
    HFrame window = 0;

    void SetUp() override {
        texts = {{831, L"Matches"}, {832, L"None to watch"}, {1130, L"%str1%:%str2%"}, {8, L"%str1%"},
                 {50511, L"Next"},  {2698, L"Cup finals"},   {2669, L"Guild battles"}, {2664, L"Arenas"},
                 {829, L"%str1% played"}, {1635, L"%num1% %str1%"}, {1637, L"minutes"}};
        UiAllTexts::SetUp();
        mapSwap.emplace(ConstMissionTable(), std::vector<ConstMission::CMap>(8));
        RandomMwcSeed(&random, 1, 2);
        PropSet(kPropSlotRandom, &random);
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
        for (uint32_t flag = 26; flag <= 35; ++flag)
            PrSetFlag(flag, 0);
        s_observed.clear();
        s_refreshed = 0;
        *ObSelectGetServices() = kDouble;
        *UiTabardGetServices() = kNoCapes;
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        *ObSelectGetServices() = ObSelectRealServices();
        *UiTabardGetServices() = UiTabardRealServices();
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        PropSet(kPropSlotRandom, nullptr);
        mapSwap.reset();
        UiAllTexts::TearDown();
    }

    // The server's complete list: the matches, then its end.
    static void Offer(const std::vector<Match>& matches) {
        MsCli::CObserveStore& s = MsCliMainContext()->observe;
        for (const Match& m : matches) {
            auto* r = new (MEM_ALLOC(sizeof(MsCli::CObservedMatch), kMemZero)) MsCli::CObservedMatch;
            r->shown = {m.id, 1, m.minutes, m.type, m.event, 0, m.teams, {}};
            for (const wchar_t* name : {L"Red", L"Blue"})
                for (const wchar_t* c = name;; ++c) {
                    r->names.Add(*c);
                    if (!*c)
                        break;
                }
            r->shown.teams[0].name = r->names.data;
            r->shown.teams[1].name = r->names.data + 4;
            s.pending.Add(r);
        }
        MsCliOnMsg1A3(nullptr, nullptr);
    }
    void Open() {
        window = FrCreate(parent, 0x20, 16, ObserveSelectProc, 0, nullptr);
        FrSetRect(window, {100, 60}, {400, 700});
        EXPECT_EQ(1, s_refreshed);
        // The map client answers with the list it holds.
        FrBroadcast(kMsCliEventObservedMatches.code, 0, 0);
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            FrLayoutAll();
        }
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    HFrame List() const { return Child(kObSelectChildList); }
    HFrame Categories() const { return CtlViewGetContent(FrGetChild(List(), kObListChildView)); }
    HFrame Category(uint32_t id) const { return FrGetChild(Categories(), int32_t(id)); }
    static std::vector<HFrame> Items(HFrame list) {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            out.push_back(f);
        return out;
    }
    Ids CategoryIds() const {
        Ids out;
        for (HFrame c : Items(Categories()))
            out.push_back(uint32_t(FrGetChildId(c)));
        return out;
    }
    Ids Rows(uint32_t category) const {
        Ids out;
        for (HFrame r : Items(FrGetChild(Category(category), kObCategoryChildRows)))
            out.push_back(uint32_t(FrGetChildId(r)));
        return out;
    }
    std::wstring Caption(uint32_t category) const {
        Settle();
        Array<wchar_t> text;
        FrSend(Category(category), kObCategoryCaption, {}, &text);
        return text.Count() ? text.Data() : L"";
    }
    bool Open(uint32_t category) const { return FrIsShown(FrGetChild(Category(category), kObCategoryChildRows)) != 0; }
    void Toggle(uint32_t category) {
        FrSend(FrGetChild(FrGetChild(Category(category), kObCategoryChildHeader), 0), kCtlBtnClick);
    }
    uint32_t Selected() const {
        uint32_t id = 0;
        for (HFrame c : Items(Categories())) {
            const uint32_t m = FrAsk(c, kObCategorySelected);
            id = id ? id : m;
        }
        return id;
    }
    // The matches asked for since the last call.
    static Ids Observed() {
        Ids out;
        out.swap(s_observed);
        return out;
    }
    // One countdown run out, in steps of a second.
    void RunOut() {
        HFrame control = Child(kObSelectChildAuto);
        for (int i = 0; i < 15 && FrGetChild(control, kObAutoChildCountdown); ++i) {
            FrTimeStepRecord step = {1.0f, 1.0f, 0};
            FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
        }
    }
    std::wstring Countdown() const {
        TextCacheTick(32);
        Array<wchar_t> text;
        CtlTextGetDisplayText(FrGetChild(Child(kObSelectChildAuto), kObAutoChildCountdown), &text);
        return text.Count() ? text.Data() : L"";
    }
};

// Nothing offered: the "none" text shows, the list is hidden and there is
// nothing to observe.
TEST_F(ObSelect, NoMatchShowsTheText) {
    Offer({});
    Open();
    EXPECT_TRUE(FrIsShown(Child(kObSelectChildEmpty)));
    EXPECT_FALSE(FrIsShown(List()));
    EXPECT_FALSE(FrIsEnabled(Child(kObSelectChildObserve)));
    Offer({{101}});
    EXPECT_FALSE(FrIsShown(Child(kObSelectChildEmpty)));
    EXPECT_TRUE(FrIsShown(List()));
    EXPECT_EQ(101u, Selected());
    EXPECT_TRUE(FrIsEnabled(Child(kObSelectChildObserve)));
}

// Category by type and event: type 0 with an event past 24 goes to 12,
// whose caption is that of the match that made it; type 6 goes to 9,
// which has no collapse preference and opens even when the others are
// kept closed.
TEST_F(ObSelect, CategoriesAndCaptions) {
    for (uint32_t flag = 27; flag <= 35; ++flag)
        PrSetFlag(flag, 1);
    Offer({{201, 0, 101, 3}, {202, 0, 30, 8}, {203, 6}, {204, 1}});
    Open();
    EXPECT_EQ((Ids{7, 9, 12}), CategoryIds());
    EXPECT_EQ((Ids{201, 202}), Rows(12));
    EXPECT_EQ(L"Cup finals", Caption(12));
    EXPECT_EQ(L"Guild battles", Caption(9));
    EXPECT_TRUE(Open(9));
    EXPECT_FALSE(Open(7));
    static const struct {
        uint32_t type, event, category;
    } kCases[] = {{0, 1, 0}, {0, 24, 0}, {0, 0, 10}, {0, 25, 12}, {1, 0, 7}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5},
                  {5, 0, 8}, {6, 0, 9}, {7, 0, 6}, {8, 0, 2}, {9, 0, 1}, {10, 0, 13}};
    for (const auto& c : kCases) {
        MsCliObservedMatch m = {};
        m.f4 = c.type;
        m.f5 = c.event;
        EXPECT_EQ(c.category, ObMatchCategory(m)) << c.type << " " << c.event;
    }
}

// Removing the selected match clears the selection and tells the window
// (8 with 0); the refresh then selects the first match left.
TEST_F(ObSelect, RemovingTheSelectedMatch) {
    static std::vector<uintptr_t> s_told;
    s_told.clear();
    Offer({{301}, {302, 6}});
    Open();
    EXPECT_EQ(301u, Selected());
    FrAddHandler(window, [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (m->code == 46 && n->childId == kObSelectChildList && n->code == kObListNotifySelected.code)
            s_told.push_back(n->wparam);
        return FrDefProc(m, w, l);
    }, 0);
    Offer({{302, 6}});
    EXPECT_EQ((Ids{9}), CategoryIds());
    ASSERT_FALSE(s_told.empty());
    EXPECT_EQ(0u, s_told[0]);
    EXPECT_EQ(302u, Selected());
    EXPECT_TRUE(FrIsEnabled(Child(kObSelectChildObserve)));
}

// The card shows only while the list is at least twice its height.
TEST_F(ObSelect, TheCardNeedsRoom) {
    Offer({{401}});
    Open();
    HFrame card = FrGetChild(List(), kObListChildCard);
    EXPECT_TRUE(FrIsShown(card));
    Vec2 size{};
    FrGetPlacementInfo(card, nullptr, &size, nullptr, nullptr);
    Vec2 list{};
    FrGetPlacementInfo(List(), nullptr, &list, nullptr, nullptr);
    EXPECT_GE(list.y, 2 * size.y);
    FrSetRect(window, {100, 60}, {400, 2 * size.y + 40});
    Settle();
    FrGetPlacementInfo(List(), nullptr, &list, nullptr, nullptr);
    ASSERT_LT(list.y, 2 * size.y);
    EXPECT_FALSE(FrIsShown(card));
}

// The card shows the match's map as its picture: the same art a picture of
// that map shows by itself.
TEST_F(ObSelect, TheCardShowsTheMapsPicture) {
    std::vector<ConstMission::CMap> rows(8);
    rows[1].fileId = 0x12345;  // the art of the offered match's map
    mapSwap.reset();
    mapSwap.emplace(ConstMissionTable(), rows);
    Offer({{401}});
    Open();
    HFrame card = FrGetChild(List(), kObListChildCard);
    HFrame image = FrGetChild(card, kObCardImage);
    ASSERT_TRUE(image);
    EXPECT_TRUE(FrHasHandler(image, UiMissionImageProc));
    EXPECT_TRUE(FrIsShown(image));
    FrSetRect(image, {0, 0}, {64, 64});
    const uint32_t map = 1;  // the offered match's map
    HFrame reference = FrCreate(parent, 0, 30, UiMissionImageProc, uintptr_t(&map), nullptr);
    FrSetRect(reference, {0, 0}, {64, 64});
    FrLayoutAll();
    Paint();
    auto textures = [](HFrame f) {
        std::set<uint32_t> ids;
        HFrame picture = FrGetChild(f, kUiMissionImageChildPicture);
        for (uint32_t layer = 0; layer < 10; ++layer)
            for (HHandle model : Layer(picture, layer))
                ids.insert(UiBarTest::TextureIdOf(model));
        return ids;
    };
    const std::set<uint32_t> shown = textures(image);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(textures(reference), shown);
    FrDestroy(reference);
}

// The card's time counts whole minutes from when it was shown.
TEST_F(ObSelect, TheCardsMinute) {
    // The bare context has no clock of its own: the test lends it the
    // record (a file time, then milliseconds) that the context would hold.
    struct {
        uint64_t fileTime;
        uint32_t ms;
    } clock = {};
    PropSet(kPropSlotTimeOverride, &clock);
    TimeOverrideSet(1000, 1);
    TimeUseContextClock();
    Offer({{501, 1, 0, 5}});
    Open();
    HFrame time = FrGetChild(FrGetChild(List(), kObListChildCard), kObCardTime);
    auto shown = [&] {
        TextCacheTick(32);
        Array<wchar_t> text;
        CtlTextGetDisplayText(time, &text);
        return std::wstring(text.Count() ? text.Data() : L"");
    };
    const std::wstring before = shown();
    TimeOverrideAdvance(59000);
    FrTimerRun(30.0f);
    FrTimerRun(30.0f);
    EXPECT_EQ(before, shown());
    TimeOverrideAdvance(1000);
    FrTimerRun(30.0f);
    EXPECT_EQ(L"5 minutes played", before);
    EXPECT_EQ(L"6 minutes played", shown());
    TimeUseRealClock();
    FrDestroy(window);
    window = 0;
    PropSet(kPropSlotTimeOverride, nullptr);
}

// The countdown shows 00:15 when it starts and runs out at 0.
TEST_F(ObSelect, CountdownFromFifteen) {
    Offer({});
    Open();
    HFrame control = Child(kObSelectChildAuto);
    FrSend(FrGetChild(control, kObAutoChildCheck), kCtlBtnClick);
    ASSERT_TRUE(FrGetChild(control, kObAutoChildCountdown));
    EXPECT_EQ(1u, PrGetFlag(26));
    EXPECT_EQ(L"Next 00:15", Countdown());
    for (int i = 0; i < 14; ++i) {
        FrTimeStepRecord step = {1.0f, 1.0f, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    }
    EXPECT_EQ(L"Next 00:01", Countdown());
    FrTimeStepRecord step = {0.5f, 0.5f, 0};
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    EXPECT_EQ(L"Next 00:01", Countdown());
    // Running out with nothing to pick starts the count again.
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    EXPECT_EQ(L"Next 00:15", Countdown());
    EXPECT_EQ(Ids{}, Observed());
    FrSend(FrGetChild(control, kObAutoChildCheck), kCtlBtnClick);
    EXPECT_FALSE(FrGetChild(control, kObAutoChildCountdown));
    EXPECT_EQ(0u, PrGetFlag(26));
}

// Automatic picks go through the candidates, then walk the history back
// with one wrap; the last pick is never picked again at once; a collapsed
// category's matches leave the picks at once.
TEST_F(ObSelect, AutomaticPicks) {
    RandomSeed(7, 11);
    Offer({{601}, {602}, {603, 6}});
    PrSetFlag(26, 1);
    Open();
    std::vector<uint32_t> picks;
    auto pick = [&] {
        RunOut();
        const Ids asked = Observed();
        EXPECT_LE(asked.size(), 1u);
        FrBroadcast(kEventObserveDone);
        FrSend(Child(kObSelectChildAuto), kObAutoRestart);
        return asked.empty() ? 0u : asked[0];
    };
    for (int i = 0; i < 3; ++i)
        picks.push_back(pick());
    EXPECT_EQ((std::set<uint32_t>{601, 602, 603}), std::set<uint32_t>(picks.begin(), picks.end()));
    // From the history now: never the same twice in a row.
    uint32_t last = picks.back();
    for (int i = 0; i < 6; ++i) {
        const uint32_t p = pick();
        ASSERT_NE(0u, p);
        EXPECT_NE(last, p);
        last = p;
    }
    // Category 7 holds 601 and 602: collapsed, they leave the picks at
    // once; only 603 may come, and not right after itself.
    Toggle(7);
    for (int i = 0; i < 3; ++i) {
        const uint32_t p = pick();
        EXPECT_TRUE(p == 0 || p == 603) << p;
        if (p) {
            EXPECT_NE(last, p);
        }
        last = p ? p : last;
    }
}

// With one match left to pick from, the walk through the history ends
// without a pick rather than repeat the last one.
TEST_F(ObSelect, TheLastPickIsNotRepeated) {
    Offer({{801}});
    PrSetFlag(26, 1);
    Open();
    RunOut();
    EXPECT_EQ(Ids{801}, Observed());
    FrBroadcast(kEventObserveDone);
    FrSend(Child(kObSelectChildAuto), kObAutoRestart);
    RunOut();
    EXPECT_EQ(Ids{}, Observed());
    EXPECT_EQ(L"Next 00:15", Countdown());
}

// A pick the client no longer offers starts the countdown again instead.
TEST_F(ObSelect, AVanishedPickWaitsAgain) {
    Offer({{701}});
    PrSetFlag(26, 1);
    Open();
    // The client's list changes without its broadcast reaching the window.
    MsCli::CObserveStore& s = MsCliMainContext()->observe;
    MsCli::CObservedMatch* gone = s.matches.data[0];
    s.byId.Remove(gone);
    RunOut();
    EXPECT_EQ(Ids{}, Observed());
    EXPECT_EQ(L"Next 00:15", Countdown());
    s.byId.Insert(gone, HashU32(gone->shown.matchId));
}

// The window is the registry row "ObserveSelect".
// The "none" view and the match list stand on the frame border; the
// camera panel on the border with the plain panel over it, whose insets
// are the frame's.
TEST_F(ObSelect, PanelsStandOnTheFrameBorder) {
    Open();
    for (HFrame framed : {Child(kObSelectChildEmpty), FrGetChild(List(), kObListChildView)}) {
        EXPECT_TRUE(FrHasHandler(framed, UiFrameBorderProc));
        EXPECT_FALSE(FrHasHandler(framed, UiCtlPanelProc));
    }
    HFrame panel = FrCreate(parent, 0, 86, ObCameraPanelProc, 0, nullptr);
    EXPECT_TRUE(FrHasHandler(panel, UiFrameBorderProc));
    EXPECT_TRUE(FrHasHandler(panel, UiCtlPanelProc));
    float insets[4] = {};
    FrGetInsets(insets, panel);
    EXPECT_EQ((std::vector<float>{6, 4, 6, 4}), std::vector<float>(insets, insets + 4));
    FrDestroy(panel);
}

TEST_F(ObSelect, TheRegistryRowOpensIt) {
    uint32_t row = 0;
    for (; row < kGmRegistryRows && std::wstring(GmViewGetRow(row)->name) != L"ObserveSelect"; ++row) {
    }
    ASSERT_LT(row, kGmRegistryRows);
    EXPECT_EQ(ObserveSelectProc, GmViewGetRow(row)->proc);
}

}  // namespace

namespace {

std::vector<std::vector<uint32_t>> s_sent;
void Outlet(uint32_t id, uint32_t size, const void* fields) {
    std::vector<uint32_t> words = {id};
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        uint32_t word;
        memcpy(&word, static_cast<const uint8_t*>(fields) + at, 4);
        words.push_back(word);
    }
    s_sent.push_back(words);
}

// The camera panel's two switches: the observer camera (preference 24,
// camera request 8 and message 0x25 to the server) and the second toggle
// (preference 25).
TEST_F(ObSelect, CameraPanelSwitches) {
    ChCliContext* character = ChCliContextCreate();
    PropSet(kPropSlotCharacter, character);
    ChCliAttach(Outlet);
    s_sent.clear();
    PrSetFlag(24, 0);
    PrSetFlag(25, 1);
    HFrame panel = FrCreate(parent, 0, 86, ObCameraPanelProc, 0, nullptr);
    auto checked = [&](int32_t id) {
        uint32_t on = 0;
        FrSend(FrGetChild(panel, id), kCtlBtnGetChecked, {}, &on);
        return on;
    };
    EXPECT_EQ(0u, checked(0));
    EXPECT_EQ(1u, checked(1));
    for (uint32_t on : {1u, 0u}) {
        SCOPED_TRACE(on);
        FrSend(FrGetChild(panel, 0), kCtlBtnClick);
        EXPECT_EQ(on, checked(0));
        EXPECT_EQ(on, PrGetFlag(24));
        EXPECT_EQ(on, GmCamGetModeRequest(8));
        EXPECT_EQ((std::vector<std::vector<uint32_t>>{{0x25, on}}), s_sent);
        s_sent.clear();
    }
    FrSend(FrGetChild(panel, 1), kCtlBtnClick);
    EXPECT_EQ(0u, PrGetFlag(25));
    EXPECT_TRUE(s_sent.empty());
    FrDestroy(panel);
    ChCliDetach();
    PropSet(kPropSlotCharacter, nullptr);
    ChCliContextDestroy(character);
}

}  // namespace
