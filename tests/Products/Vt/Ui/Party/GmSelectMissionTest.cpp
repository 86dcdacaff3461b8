/*
 * Tests the mission choice window on the product texts, with a 20-row mission table of the test's
 * own and a fixed random generator. A host frame records each chosen notification, so the tests
 * can check what OK, a double click or Cancel answers and that the answer closes the window. A
 * record check refuses lists the window cannot show before it opens. A second fixture puts the
 * window under a game view, whose child-notify handler opens it when the party frame confirms and
 * then reports the choice and its end back to the party frame.
 */
#include "FrCodes.h"
#include "GmSelectMission.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrLocal.h"
#include "GmViewLocal.h"
#include "LogLines.h"
#include "Random.h"
#include "UiAllStrings.h"
#include "UiFrameTest.h"
#include <string>
#include <vector>

// The mission choice on the product texts and a mission table of the
// test's own, under a parent that writes down the answers.
namespace {

using namespace UiTest;

// Answers of the chosen notifications, cleared in SetUp and for each seed of the looped test.
std::vector<MissionChoiceResult> s_answers;

// Only chosen notifications are recorded, so a Cancel leaves this empty; every message still goes
// on to FrDefProc.
uintptr_t Host(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const FrNotifyRecord* n = FrWParam(kFrCodeChildNotify, w);
        if (n->code == kGmSelectMissionNotifyChosen.code)
            s_answers.push_back(*FrWParam(kGmSelectMissionNotifyChosen, n));
    }
    return FrDefProc(m, w, l);
}

// Map id N reads its name from text 60000 + N; map 11, for example, shows text 60011, which SetUp
// sets to "map 11".
constexpr uint32_t kNameBase = 60000, kDescriptionBase = 61000;

// Twenty rows make map ids 0 to 19 valid, so the record check refuses 20 and 877.
std::vector<ConstMission::CMap> Maps() {
    std::vector<ConstMission::CMap> rows(20);
    for (uint32_t id = 0; id < rows.size(); ++id) {
        rows[id].nameId = kNameBase + id;
        rows[id].descriptionId = kDescriptionBase + id;
    }
    return rows;
}

class GmSelectMission : public UiAllTexts {
protected:
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), Maps()};
    PartyClient::FormationLists record;
    // The window's creation parameter is the address of this member, so it stays valid for the
    // window's whole life.
    const MissionChoiceRecord* pointer = &record;
    HFrame host = 0, window = 0;
    RandomMwc random{};

    void SetUp() override {
        for (uint32_t id = 0; id < 20; ++id)
            texts[kNameBase + id] = L"map " + std::to_wstring(id);
        texts[kGmSelectMissionRandomName] = L"any map";
        UiAllTexts::SetUp();
        // A fixed seed makes the window's draws repeatable; the slot points at a member, so
        // TearDown clears it before the fixture goes.
        RandomMwcSeed(&random, 3, 4);
        PropSet(kPropSlotRandom, &random);
        s_answers.clear();
        host = FrCreate(parent, 0, 5, Host, 0, nullptr);
        FrSetRect(host, {0, 0}, {1280, 800});
    }
    void TearDown() override {
        FrDestroy(host);
        PropSet(kPropSlotRandom, nullptr);
        UiAllTexts::TearDown();
    }
    // Offer appends to the record, which persists across calls, so a test that offers more than
    // once must empty the lists first.
    void Offer(std::vector<uint32_t> mapIds, std::vector<MissionOption> options) {
        for (uint32_t id : mapIds)
            *record.values.Grow(1) = id;
        for (const MissionOption& o : options)
            *record.triples.Grow(1) = o;
        window = FrCreate(host, 0x20, 60, GmSelectMissionProc, uintptr_t(&pointer), L"SelectMission");
        FrSetRect(window, {200, 100}, {600, 600});
        FrLayoutAll();
        // Pending texts arrive here, so MapName reads the shown name rather than a blank.
        TextCacheTick(32);
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    HFrame List() const { return CtlViewGetContent(Child(kGmSelectMissionChildList)); }
    HFrame Options() const { return Child(kGmSelectMissionChildOptions); }
    // The list's children in order; each entry's id is its map id, and the random entry comes
    // first with id 0.
    std::vector<int32_t> Entries() const {
        std::vector<int32_t> ids;
        for (HFrame e = FrGetChildByOrder(List(), kFrFirstChild, 0); e; e = FrGetChildByOrder(List(), kFrNextChild, e))
            ids.push_back(FrGetChildId(e));
        return ids;
    }
    std::wstring MapName() const {
        Array<wchar_t> text;
        FrSend(FrGetChild(Options(), kGmMissionOptionChildMapName), kCtlTextGetDisplay, {}, &text);
        return text.Count() ? std::wstring(text.Data()) : L"";
    }
    // Laying out first keeps the rect current; a frame from x 200 to 800 has its centre at x 500.
    Vec2 CentreOf(HFrame frame) const {
        FrLayoutAll();
        const FrRect r = FrGetRecord(frame)->rect.frame;
        return {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f};
    }
    void Press(int32_t id) { FrSend(Child(id), kCtlBtnClick); }
    // Drop-list index 0 is chance, and index i above 0 picks offered option i - 1, so index 2
    // picks the second option.
    void ChooseOption(uint32_t index) {
        HFrame drop = FrGetChild(Options(), kGmMissionOptionChildDrop);
        FrSend(drop, kCtlDropListSelect, index);
    }
};

// The generator's next two draws, from the same seeds on a generator of
// the test's own.
std::pair<uint32_t, uint32_t> NextTwo(uint32_t seed1, uint32_t seed2) {
    // Seeds a separate generator the way RandomSeed seeds the window's, so its first two draws
    // match the map draw and then the option draw.
    RandomMwc g;
    RandomMwcSeed(&g, seed1, seed2);
    uint32_t a = RandomMwcNext(&g);
    return {a, RandomMwcNext(&g)};
}

}  // namespace

// Untouched, OK draws the map and then the option, each modulo its count.
TEST_F(GmSelectMission, ConfirmingUntouchedDrawsMapAndOption) {
    static const uint32_t kSeeds[][2] = {{1, 2}, {77, 5}, {123456, 654321}, {9, 9}};
    for (const auto& seed : kSeeds) {
        SCOPED_TRACE(testing::Message() << seed[0] << ", " << seed[1]);
        s_answers.clear();
        // The record is shared across iterations, so both lists are emptied before each new offer.
        record.values.SetCapacity(0, 0);
        record.triples.SetCapacity(0, 0);
        Offer({4, 9, 13}, {{100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {400, 0, 0}});
        // Seeding after Offer and before Press leaves the OK press as the only thing that draws.
        RandomSeed(seed[0], seed[1]);
        auto [mapDraw, optionDraw] = NextTwo(seed[0], seed[1]);
        Press(kGmSelectMissionChildOk);
        ASSERT_EQ(1u, s_answers.size());
        // With a map draw of 7, 7 % 3 is 1, which picks map 9 from {4, 9, 13}.
        EXPECT_EQ(record.values[mapDraw % 3], s_answers[0].map);
        EXPECT_EQ(record.triples[optionDraw % 4].a, s_answers[0].option);
        EXPECT_FALSE(FrIsValid(window)) << "the answer closes the window";
    }
}

TEST_F(GmSelectMission, OneMapGivesTwoEntriesThatBothLeadToIt) {
    Offer({7}, {{31, 0, 0}, {32, 0, 0}});
    // One map still gets the random entry, so there are two entries that both lead to map 7.
    EXPECT_EQ((std::vector<int32_t>{0, 7}), Entries());
    int32_t selected = -1;
    EXPECT_TRUE(CtlFrameListGetSelection(List(), &selected));
    EXPECT_EQ(0, selected) << "the random entry is selected at the start";
    ChooseOption(2);  // the second option, not chance
    Press(kGmSelectMissionChildOk);
    ASSERT_EQ(1u, s_answers.size());
    EXPECT_EQ(7u, s_answers[0].map);
    EXPECT_EQ(32u, s_answers[0].option);
}

TEST_F(GmSelectMission, SelectingAnEntryShowsItsMapName) {
    Offer({3, 11}, {{1, 0, 0}});
    EXPECT_EQ(L"any map", MapName());
    // The list selects by map id as the wparam; the tick lets the new name arrive.
    FrSendMessage(List(), kCtlFrameListSelect.code, 11, 0);
    TextCacheTick(32);
    EXPECT_EQ(L"map 11", MapName());
    FrSendMessage(List(), kCtlFrameListSelect.code, 0, 0);
    TextCacheTick(32);
    EXPECT_EQ(L"any map", MapName()) << "the random entry shows text 841";
}

TEST_F(GmSelectMission, DoubleClickSelectsAndConfirms) {
    Offer({3, 11}, {{5, 0, 0}, {6, 0, 0}});
    ChooseOption(1);
    HFrame entry = CtlFrameListGetItem(List(), 3);
    ASSERT_TRUE(entry);
    const Vec2 at = CentreOf(entry);
    // A first press and release only selects the entry under the point.
    Down(kLeft, at, kLeftBit);
    Up(kLeft, at, 0);
    EXPECT_TRUE(s_answers.empty()) << "a single click only selects";
    int32_t selected = -1;
    CtlFrameListGetSelection(List(), &selected);
    EXPECT_EQ(3, selected);
    // The second press, with its extra argument, acts as the double click: the answer comes before
    // any release.
    Down(kLeft, at, kLeftBit, 1);
    ASSERT_EQ(1u, s_answers.size());
    EXPECT_EQ(3u, s_answers[0].map);
    EXPECT_EQ(5u, s_answers[0].option);
    EXPECT_FALSE(FrIsValid(window));
    // Releases the button after the window has closed, so no press is left held for the next test.
    Up(kLeft, at, 0);
}

TEST_F(GmSelectMission, CancelAnswersNothing) {
    Offer({3}, {{1, 0, 0}});
    Press(kGmSelectMissionChildCancel);
    EXPECT_FALSE(FrIsValid(window));
    EXPECT_TRUE(s_answers.empty());
}

// Records from the server are checked before the window opens.
TEST_F(GmSelectMission, RecordCheckRefusesWhatTheWindowCannotShow) {
    LogLines log;
    static const struct {
        std::vector<uint32_t> maps;
        size_t options;
        bool ok;
        const wchar_t* line;
    } kCases[] = {
        {{3, 19}, 1, true, nullptr},
        {{}, 1, false, L"GmViewOnChildNotify(): a mission choice without maps"},
        {{3}, 0, false, L"GmViewOnChildNotify(): a mission choice without options"},
        {{3, 20}, 1, false, L"GmViewOnChildNotify(): mission choice map 20 has no row"},
        {{877}, 1, false, L"GmViewOnChildNotify(): mission choice map 877 has no row"},
    };
    // Map 19 is the table's last row and 20 its first missing one.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.maps.size() << " maps, " << c.options << " options");
        log.Clear();
        PartyClient::FormationLists r;
        for (uint32_t id : c.maps)
            *r.values.Grow(1) = id;
        for (size_t i = 0; i < c.options; ++i)
            *r.triples.Grow(1) = {1, 2, 3};
        EXPECT_EQ(c.ok, GmSelectMissionCheckRecord(&r, "GmViewOnChildNotify"));
        if (c.line) {
            EXPECT_EQ(1, log.Count(c.line, 2));
        }
    }
    // A null record is refused too.
    EXPECT_FALSE(GmSelectMissionCheckRecord(nullptr, "GmViewOnChildNotify"));
}

using GmSelectMissionDeathTest = UiFrameTest;

// This record has an option but no map and skips the record check, so creating the window dies
// with a message that names GmSelectMission.
TEST_F(GmSelectMissionDeathTest, EmptyMapList) {
    PartyClient::FormationLists r;
    *r.triples.Grow(1) = {1, 2, 3};
    const MissionChoiceRecord* p = &r;
    EXPECT_DEATH(FrCreate(0, 0x20, 60, GmSelectMissionProc, uintptr_t(&p), nullptr), "GmSelectMission");
}

// The game view between the party window and the mission choice.
namespace {

std::vector<std::string> s_party;

// The party frame's double writes "71 map option" for the enter-mission message and "73 value" for
// the busy one; control codes are answered with 0 and not passed on.
uintptr_t PartyProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kPtFrameEnterMission.code) {
        const MissionChoiceResult* choice = FrWParam(kPtFrameEnterMission, w);
        s_party.push_back("71 " + std::to_string(choice->map) + " " + std::to_string(choice->option));
    } else if (m->code == kPtFrameBusy.code) {
        s_party.push_back("73 " + std::to_string(FrWParam(kPtFrameBusy, w)));
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return FrDefProc(m, w, l);
}

// Sends child notifications to GmViewOnChildNotify, the code under test.
uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code)
        GmViewOnChildNotify(m->frame, FrWParam(kFrCodeChildNotify, w));
    return FrDefProc(m, w, l);
}

class GmSelectMissionView : public GmSelectMission {
protected:
    HFrame view = 0, party = 0;
    // The current services are kept with caption and shortcut as no-ops; the fixture holds the
    // copy that GmViewSetServices points at, and TearDown resets it after the view is destroyed.
    GmViewServices services{};
    void SetUp() override {
        GmSelectMission::SetUp();
        s_party.clear();
        services = *GmViewGetServices();
        services.setCaption = [](HFrame, uint32_t) {};
        services.setShortcut = [](HFrame, uint32_t) {};
        GmViewSetServices(&services);
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        FrSetRect(view, {0, 0}, {1280, 800});
        // The party frame must have the id kGmViewChildParty for the view to take its
        // confirmation.
        party = FrCreate(view, 0, int32_t(kGmViewChildParty), PartyProc, 0, nullptr);
    }
    void TearDown() override {
        FrDestroy(view);
        GmViewSetServices(nullptr);
        GmSelectMission::TearDown();
    }
    // The party frame asks with the record's pointer; the window is looked up as a child of the
    // view and stays 0 when the record is refused.
    void Ask() {
        FrNotify(party, kPtFrameNotifyConfirm, &pointer);
        window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 42));
        FrLayoutAll();
        TextCacheTick(32);
    }
};

}  // namespace

TEST_F(GmSelectMissionView, AnswerGoesToThePartyWindowThenTheEnd) {
    *record.values.Grow(1) = 12;
    *record.triples.Grow(1) = {40, 0, 0};
    Ask();
    ASSERT_TRUE(window);
    // The window keeps id 60 even though it is found through the view's registry child id.
    EXPECT_EQ(60, FrGetChildId(window));
    FrSend(FrGetChild(window, kGmSelectMissionChildOk), kCtlBtnClick);
    EXPECT_FALSE(FrIsValid(window));
    // The choice reaches the party frame first, then the end of the choice with 0.
    EXPECT_EQ((std::vector<std::string>{"71 12 40", "73 0"}), s_party);
}

TEST_F(GmSelectMissionView, CancelTellsThePartyWindowOnlyTheEnd) {
    *record.values.Grow(1) = 12;
    *record.triples.Grow(1) = {40, 0, 0};
    Ask();
    ASSERT_TRUE(window);
    FrSend(FrGetChild(window, kGmSelectMissionChildCancel), kCtlBtnClick);
    // Cancel sends no choice, only the end.
    EXPECT_EQ(std::vector<std::string>{"73 0"}, s_party);
}

// A record the window cannot show opens nothing; the party window still
// hears that the choice is over, so its mission button works again.
TEST_F(GmSelectMissionView, RefusedRecordEndsTheChoiceAtOnce) {
    LogLines log;
    *record.values.Grow(1) = 900;
    *record.triples.Grow(1) = {40, 0, 0};
    Ask();
    EXPECT_FALSE(window);
    EXPECT_EQ(std::vector<std::string>{"73 0"}, s_party);
    // Map 900 has no row, so the view logs the refusal under its own name.
    EXPECT_EQ(1, log.Count(L"GmViewOnChildNotify(): mission choice map 900 has no row", 2));
}
