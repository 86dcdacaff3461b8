#include "AtnLocal.h"
#include "UiTestNames.h"
#include "FrNonclient.h"
#include "UiAllStrings.h"
#include "Array.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "UiGroup.h"
#include "UiDrop.h"
#include <cwchar>
#include "FrBroadcast.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "LogLines.h"
#include "Mem.h"
#include "MsCliLocal.h"
#include "OsTime.h"
#include "PrApi.h"
#include "Time.h"
#include <string>
#include <vector>

namespace {

using Ids = std::vector<uint32_t>;

constexpr const wchar_t* kSent = L"MsCliSend9D(): no game connection, message 0x9D dropped";

// A tournament as the windows read it; start in seconds since 1970.
struct Tourn {
    uint32_t id;
    uint32_t start = kAtnUnixTo2001 + 86400;
    uint32_t kind = 0;
    uint32_t name = kAtnNoName;
    uint32_t status = 2;
    uint32_t entry = 0;
    uint32_t format = 0;
    uint32_t rounds = 4, current = 1, listed = 3;
};

// The tournament window on the control fixture with a map client whose
// shown table each test fills as the server would.
class AtnWindow : public UiTest::UiAllTexts {
protected:
    MsCli::CContext* mission = nullptr;
    HFrame window = 0;
    LogLines log;

    void SetUp() override {
        texts = {{61756, L"%str1% on %str2%"},
                 {700, L"Cup"},
                 {63120, L"Tournaments"},
                 {63452, L"Entry %num1%"},
                 {69946, L"Format %num1% %str1%"},
                 {59135, L"Solo"},
                 {59856, L"Teams %num1% of %num2%"},
                 {61748, L"Guilds %num1% of %num2%"},
                 {62465, L"Status: %str1%"},
                 {59861, L"opens"},
                 {59862, L"closed"},
                 {73510, L"under way %str1%"},
                 {73511, L"played %str1%"},
                 {59879, L"called off"},
                 {73504, L"round %num2% of %num1%"},
                 {800, L"Named %str1% %str2% %str3%"},
                 {76871, L"A"},
                 {76873, L"B"},
                 {76875, L"C"},
                 {63454, L"%num1%"},
                 {63060, L"Round %num1% (yours)"},
                 {63059, L"Round %num1%"},
                 {8, L"%str1%"},
                 {2729, L"%str1%"},
                 {64873, L"%str1%"},
                 {61758, L"Not drawn yet"},
                 {61759, L"No list"},
                 {73507, L"Playing"},
                 {73509, L"Out"}};
        UiAllTexts::SetUp();
        mission = MsCliContextCreate();
        PropSet(kPropSlotMission, mission);
        AtnContextCreate();
        PrSetNumber(0, 1);
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        AtnContextDestroy();
        PropSet(kPropSlotMission, nullptr);
        MsCliContextDestroy(mission);
        UiAllTexts::TearDown();
    }

    static MsCli::CTournamentTable* Table() { return MsCliMainContext()->tournaments.shown; }
    static void Put(const Tourn& t) {
        auto* c = new (MEM_ALLOC(sizeof(MsCli::CTournament), kMemZero)) MsCli::CTournament;
        MsCliTournament& r = c->shown;
        r.slot = t.id, r.kind = t.kind, r.nameText = 700, r.f4 = t.name, r.startTime = t.start;
        r.f9 = t.status, r.f10 = t.entry, r.f14 = t.format, r.f15 = 2;
        r.f16 = t.rounds, r.f17 = 0, r.f18 = t.current, r.f19 = t.listed;
        r.firstCount = 5, r.secondCount = 8;
        MsCli::CTournamentTable* table = Table();
        while (table->slots.count <= t.id)
            table->slots.Add(nullptr);
        if (MsCli::CTournament* old = table->slots.data[t.id])
            Free(old);
        else
            ++table->used;
        table->slots.data[t.id] = c;
    }
    static void Drop(uint32_t id) {
        MsCli::CTournamentTable* table = Table();
        Free(table->slots.data[id]);
        table->slots.data[id] = nullptr;
        --table->used;
    }
    static void Free(MsCli::CTournament* c) {
        c->~CTournament();
        MemFree(c);
    }
    static void Register(uint32_t id, uint32_t value) {
        auto* r = static_cast<MsCli::CRegistration*>(MEM_ALLOC(sizeof(MsCli::CRegistration), kMemZero));
        r->slot = id, r->value = value;
        MsCliMainContext()->tournaments.registrations.Add(r);
    }
    // A party of a round: its name, opponent index, whether it is still
    // in and its result.
    struct Party {
        const wchar_t* name;
        int32_t opponent = -1;
        uint32_t active = 1;
        uint32_t result = 1;
    };
    static void Parties(uint32_t id, uint32_t round, const std::vector<Party>& parties) {
        MsCli::CTournament* t = Table()->slots.data[id];
        while (t->lists.count <= round)
            t->lists.Add(nullptr);
        auto* list = new (MEM_ALLOC(sizeof(MsCli::CMatchList), kMemZero)) MsCli::CMatchList;
        list->receiveTime = TimeGetMs() | 1;
        uint32_t rank = 0;
        for (const Party& p : parties) {
            auto* e = static_cast<MsCliMatchEntry*>(MEM_ALLOC(sizeof(MsCliMatchEntry), kMemZero));
            wcsncpy(e->name, p.name, 31);
            e->g4 = p.opponent;
            e->g5 = 3, e->g6 = 1, e->g7 = 2, e->g8 = 4, e->g10 = 5, e->g9 = 7;
            e->g18 = p.active, e->g19 = 0, e->g20 = p.result, e->rank = ++rank;
            list->entries.Add(e);
        }
        t->lists.data[round] = list;
    }
    static void Changed() { FrBroadcast(kMsCliEventTournamentList.code, 0, 0); }

    void Open(const uint32_t* create = nullptr) {
        window = FrCreate(parent, 0x20, 16, AutoTournProc, uintptr_t(create), nullptr);
        FrSetRect(window, {100, 60}, {500, 700});
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            FrLayoutAll();
        }
    }
    HFrame Page() const { return FrGetChild(window, kAtnMainChildList); }
    HFrame Viewer() const { return FrGetChild(window, kAtnMainChildViewer); }
    HFrame ListWindow() const { return FrGetChild(Page(), kAtnPageChildList); }
    HFrame Entries() const { return CtlViewGetContent(FrGetChild(ListWindow(), kAtnListChildView)); }
    HFrame Detail() const { return FrGetChild(ListWindow(), kAtnListChildDetail); }
    HFrame ViewButton() const { return FrGetChild(Page(), kAtnPageChildView); }
    Ids Listed() const {
        Ids out;
        for (HFrame f = FrGetChildByOrder(Entries(), kFrFirstChild, 0); f;
             f = FrGetChildByOrder(Entries(), kFrNextChild, f))
            out.push_back(uint32_t(FrGetChildId(f)));
        return out;
    }
    uint32_t Selected() const {
        int32_t id = 0;
        return CtlFrameListGetSelection(Entries(), &id) ? uint32_t(id) : 0;
    }
    static std::wstring Line(HFrame detail, int32_t id) {
        Settle();
        HFrame line = FrGetChild(detail, id);
        if (!FrIsShown(line))
            return L"(hidden)";
        Array<wchar_t> text;
        if (id == kAtnDetailTime)
            CtlTextGetDisplayText(line, &text);
        else
            CtlTextMlGetText(line, &text);
        return text.Count() ? text.Data() : L"";
    }
    static float Top(HFrame f) { return FrGetPositionFromTop(f).y; }
    static float Bottom(HFrame f) {
        Vec2 size = {0, 0};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        return Top(f) + size.y;
    }
    HFrame PartyList() const { return FrGetChild(Viewer(), kAtnViewChildParties); }
    HFrame Categories() const { return CtlViewGetContent(FrGetChild(PartyList(), 0)); }
    static std::vector<HFrame> Items(HFrame list) {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            out.push_back(f);
        return out;
    }
    static std::wstring Text(HFrame text) {
        TextCacheTick(32);
        Array<wchar_t> out;
        CtlTextGetDisplayText(text, &out);
        return out.Count() ? out.Data() : L"";
    }
    // Each category's id, then its rows as name/slot ("Red/0"; slot "-"
    // for a row outside a match), read from the rows' insets.
    std::vector<std::wstring> Shown() const {
        Settle();
        std::vector<std::wstring> out;
        for (HFrame category : Items(Categories())) {
            out.push_back(L"#" + std::to_wstring(FrGetChildId(category)));
            for (HFrame row : Items(FrGetChild(category, 1))) {
                float insets[4] = {};
                FrGetInsets(insets, row);
                const wchar_t* slot = insets[3] == 4 ? L"first" : insets[1] == 4 ? L"second" : L"-";
                out.push_back(Text(FrGetChild(row, 0)) + L"/" + slot);
            }
        }
        return out;
    }
    void ShowParties(uint32_t id) {
        Open();
        FrSendMessage(Entries(), kCtlFrameListSelect.code, id, 0);
        Click(ViewButton());
        Settle();
    }
    void Click(HFrame button) { FrSend(button, kCtlBtnClick); }
    std::vector<std::wstring> Rounds() const {
        HFrame drop = FrGetChild(Viewer(), 4);
        uint32_t count = 0;
        FrSend(drop, kCtlDropListGetCount, &count);
        std::vector<std::wstring> out;
        for (uint32_t i = 0; i < count; ++i) {
            wchar_t buffer[64] = {};
            CtlDropListGetItemText(drop, i, 64, buffer);
            out.push_back(buffer);
        }
        return out;
    }
};

// The server counts start times from 1970: its 978,307,200 is the first
// second of 2001, and an earlier one cannot wrap into the far future.
// Opened for an active character, the window takes the character
// client's encoded name as its caption; without one, text 63120.
TEST_F(AtnWindow, CaptionNamesTheCharacter) {
    UiTestNamedCharacter character(L"Kestrel [Vane]");
    static const struct {
        uint32_t agent;
        const wchar_t* caption;
    } kCases[] = {{UiTestNamedCharacter::kAgent, L"Kestrel [Vane]"}, {0, L"Tournaments"}, {45, L"Tournaments"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agent);
        Open(&c.agent);
        EXPECT_EQ(std::wstring(c.caption), FrGetCaption(window));
        FrDestroy(window);
        window = 0;
    }
}

TEST_F(AtnWindow, StartTimesCountFrom1970) {
    MsCliTournament t = {};
    t.startTime = kAtnUnixTo2001;
    EXPECT_EQ(TimeSecondsToFileTime(0), AtnTournamentStartFileTime(t));
    OsDate date = {};
    OsFileTimeToDate(&date, AtnTournamentStartFileTime(t));
    EXPECT_EQ((std::vector<uint32_t>{2001, 1, 1, 0, 0}),
              (std::vector<uint32_t>{date.year, date.month, date.day, date.hour, date.minute}));
    t.startTime = kAtnUnixTo2001 + 3600;
    EXPECT_EQ(TimeSecondsToFileTime(3600), AtnTournamentStartFileTime(t));
    t.startTime = 5;
    EXPECT_EQ(TimeSecondsToFileTime(0), AtnTournamentStartFileTime(t));
}

// Stage by status and rounds.
TEST_F(AtnWindow, StageFollowsStatusAndRounds) {
    static const struct {
        uint32_t status, current, rounds, stage;
    } kCases[] = {{1, 3, 4, 0}, {2, 0, 4, 1}, {2, 2, 4, 2}, {4, 4, 4, 3}, {0, 5, 4, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.status * 100 + c.current);
        MsCliTournament t = {};
        t.f9 = c.status, t.f18 = c.current, t.f16 = c.rounds;
        EXPECT_EQ(c.stage, AtnTournamentStage(t));
    }
}

// The window opens on the list, by start time and equal start times by
// id; the first is selected, its details show and it can be viewed.
TEST_F(AtnWindow, OpensOnTheListInStartOrder) {
    Put({7, kAtnUnixTo2001 + 500});
    Put({3, kAtnUnixTo2001 + 900});
    Put({5, kAtnUnixTo2001 + 500});
    uint32_t open = 0;
    FrBroadcast(kGmMissionEventAnswerQuery.code, 0, uintptr_t(&open));
    EXPECT_EQ(0u, open);
    Open();
    EXPECT_TRUE(FrIsShown(Page()));
    EXPECT_FALSE(FrIsShown(Viewer()));
    EXPECT_EQ((Ids{5, 7, 3}), Listed());
    EXPECT_EQ(5u, Selected());
    EXPECT_TRUE(FrIsEnabled(ViewButton()));
    EXPECT_EQ(0u, Line(Detail(), kAtnDetailTime).find(L"Cup on "));
    FrBroadcast(kGmMissionEventAnswerQuery.code, 0, uintptr_t(&open));
    EXPECT_EQ(1u, open);
}

// A vanished tournament leaves the list; the others keep their entries and
// the selection. With none left the list is empty, the details keep their
// lines and nothing can be viewed.
TEST_F(AtnWindow, VanishedTournamentsLeaveTheList) {
    Put({2, kAtnUnixTo2001 + 100, 0, kAtnNoName, 2, 9});
    Put({4, kAtnUnixTo2001 + 200});
    Open();
    HFrame kept = FrGetChild(Entries(), 4);
    FrSendMessage(Entries(), kCtlFrameListSelect.code, 4, 0);
    EXPECT_EQ(4u, Selected());
    Drop(2);
    Changed();
    EXPECT_EQ((Ids{4}), Listed());
    EXPECT_EQ(kept, FrGetChild(Entries(), 4));
    EXPECT_EQ(4u, Selected());
    EXPECT_TRUE(FrIsEnabled(ViewButton()));
    const std::wstring figures = Line(Detail(), kAtnDetailFigures);
    Drop(4);
    Changed();
    EXPECT_EQ(Ids{}, Listed());
    EXPECT_FALSE(FrIsEnabled(ViewButton()));
    EXPECT_EQ(figures, Line(Detail(), kAtnDetailFigures));
    EXPECT_EQ(L"Teams 5 of 8", figures);
}

// A window too short for the details at half its height hides them.
TEST_F(AtnWindow, ShortWindowHidesTheDetails) {
    Put({1});
    Open();
    EXPECT_TRUE(FrIsShown(Detail()));
    FrSetRect(window, {100, 60}, {500, 140});
    Settle();
    EXPECT_FALSE(FrIsShown(Detail()));
    FrSetRect(window, {100, 60}, {500, 700});
    Settle();
    EXPECT_TRUE(FrIsShown(Detail()));
}

// "View" shows the parties at the remembered round when it is below the
// rounds listed, else at the player's own round, else at round 1.
TEST_F(AtnWindow, ViewChoosesTheRound) {
    static const struct {
        uint32_t remembered, own, round;
    } kCases[] = {{2, 0, 2}, {3, 0, 1}, {3, 2, 2}, {0, 0, 1}, {0, 3, 3}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.remembered * 10 + c.own);
        Put({6});
        if (c.own)
            Register(6, c.own);
        AtnContextSetRound(6, c.remembered);
        Open();
        log.Clear();
        Click(ViewButton());
        Settle();
        EXPECT_TRUE(FrIsShown(Viewer()));
        EXPECT_FALSE(FrIsShown(Page()));
        EXPECT_EQ(c.round, AtnContextGetRound(6));
        EXPECT_EQ(1, log.Count(kSent));
        FrDestroy(window);
        MsCliTournClear(mission);
    }
}

// While the viewer shows, the timer asks for the round again; an update of
// another tournament or round does not refresh it, one of its own does.
TEST_F(AtnWindow, ViewerAsksForItsRound) {
    Put({6});
    Put({8});
    Open();
    Click(ViewButton());
    log.Clear();
    FrTimerRun(5.1f);
    EXPECT_EQ(1, log.Count(kSent));
    HFrame status = FrGetChild(Viewer(), 3);
    CtlTextSetPlainText(status, L"stale");
    for (const uint32_t* which : {(const uint32_t[]){8, 1}, (const uint32_t[]){6, 2}}) {
        FrBroadcast(kMsCliEventMatchList.code, uintptr_t(which), 0);
        Settle();
        Array<wchar_t> text;
        CtlTextGetDisplayText(status, &text);
        EXPECT_EQ(std::wstring(L"stale"), text.Data());
    }
    const uint32_t own[2] = {6, 1};
    FrBroadcast(kMsCliEventMatchList.code, uintptr_t(own), 0);
    Settle();
    Array<wchar_t> text;
    CtlTextGetDisplayText(status, &text);
    EXPECT_NE(std::wstring(L"stale"), text.Data());
    // Back to the list: no more requests.
    Click(FrGetChild(Viewer(), kAtnViewChildBack));
    EXPECT_TRUE(FrIsShown(Page()));
    log.Clear();
    FrTimerRun(5.1f);
    EXPECT_EQ(0, log.Count(kSent));
}

// Code 70 opens the viewer directly without a back button; when that
// tournament disappears the window closes.
TEST_F(AtnWindow, OpenedDirectlyClosesWhenTheTournamentGoes) {
    Put({9, kAtnUnixTo2001, 0, kAtnNoName, 1});
    Open();
    const uint32_t record[1] = {9};
    FrSend(window, kAtnMainShowTournament, record);
    Settle();
    EXPECT_TRUE(FrIsShown(Viewer()));
    EXPECT_FALSE(FrIsShown(FrGetChild(Viewer(), kAtnViewChildBack)));
    // Status 1 is stage 0: rounds read as plain numbers and no mode menu.
    EXPECT_EQ((std::vector<std::wstring>{L"1", L"2", L"3"}), Rounds());
    EXPECT_FALSE(FrIsShown(FrGetChild(Viewer(), 5)));
    Drop(9);
    Changed();
    EXPECT_FALSE(FrIsValid(window));
}

// Past stage 0 the player's own round is marked and the mode menu shows;
// choosing a round tells the window the round, not the index.
TEST_F(AtnWindow, RoundSelectorMarksTheOwnRound) {
    Put({4});
    Register(4, 2);
    Open();
    Click(ViewButton());
    Settle();
    EXPECT_EQ((std::vector<std::wstring>{L"Round 1", L"Round 2 (yours)", L"Round 3"}), Rounds());
    EXPECT_TRUE(FrIsShown(FrGetChild(Viewer(), 5)));
    log.Clear();
    FrNotify(FrGetChild(Viewer(), 4), kCtlDropListNotifyChosen, 2);
    EXPECT_EQ(3u, AtnContextGetRound(4));
    EXPECT_EQ(1, log.Count(kSent));
}

// The details: no name line and no gap without a name, no entry line for
// figure 0, each status its line, and server values past the tables hidden
// and logged.
TEST_F(AtnWindow, DetailsShowTheirLines) {
    static const struct {
        uint32_t status;
        const wchar_t* line;
    } kStatus[] = {{0, L"Status: opens"},
                   {1, L"Status: closed"},
                   {2, L"Status: under way round 1 of 4"},
                   {3, L"Status: under way round 1 of 4"},
                   {4, L"Status: played round 1 of 4"},
                   {5, L"Status: called off"},
                   {6, L"(hidden)"}};
    for (const auto& c : kStatus) {
        SCOPED_TRACE(c.status);
        Put({1, kAtnUnixTo2001, 0, kAtnNoName, c.status});
        Open();
        EXPECT_EQ(c.line, Line(Detail(), kAtnDetailStatus));
        FrDestroy(window);
    }
    EXPECT_EQ(1, log.Count(L"status 6, past 5"));

    Put({1, kAtnUnixTo2001, 0, kAtnNoName, 2, 0});
    Open();
    EXPECT_EQ(L"(hidden)", Line(Detail(), kAtnDetailName));
    EXPECT_EQ(L"(hidden)", Line(Detail(), kAtnDetailEntry));
    EXPECT_EQ(L"Format 2 Solo", Line(Detail(), kAtnDetailFormat));
    // No gap where the name would be.
    EXPECT_FLOAT_EQ(Bottom(FrGetChild(Detail(), kAtnDetailTime)), Top(FrGetChild(Detail(), kAtnDetailStatus)));
    FrDestroy(window);

    Put({1, kAtnUnixTo2001, 1, 800, 2, 12, 40});
    Open();
    EXPECT_NE(L"(hidden)", Line(Detail(), kAtnDetailName));
    EXPECT_EQ(L"Entry 12", Line(Detail(), kAtnDetailEntry));
    EXPECT_EQ(L"Guilds 5 of 8", Line(Detail(), kAtnDetailFigures));
    EXPECT_EQ(L"(hidden)", Line(Detail(), kAtnDetailFormat));
    EXPECT_EQ(1, log.Count(L"format 40"));
    EXPECT_FLOAT_EQ(Bottom(FrGetChild(Detail(), kAtnDetailTime)), Top(FrGetChild(Detail(), kAtnDetailName)));
    EXPECT_GT(Top(FrGetChild(Detail(), kAtnDetailStatus)), Bottom(FrGetChild(Detail(), kAtnDetailName)));
    FrDestroy(window);

    Put({1, kAtnUnixTo2001, 0, 800, 2, 0, 0});
    Open();
    EXPECT_EQ(L"Named A B C", Line(Detail(), kAtnDetailName));
    FrDestroy(window);

    Put({1, kAtnUnixTo2001, 3});
    Open();
    EXPECT_EQ(L"(hidden)", Line(Detail(), kAtnDetailFigures));
    EXPECT_EQ(1, log.Count(L"kind 3"));
}

// Choosing a mode in the menu stores it in the list-mode preference and
// lists the round again in that mode.
TEST_F(AtnWindow, ModeMenuStoresTheMode) {
    Put({5, kAtnUnixTo2001, 0, kAtnNoName, 2, 0, 0, 4, 2, 3});
    Parties(5, 1, {{L"Red", 1}, {L"Blue", 0}});
    PrSetNumber(0, 1);
    ShowParties(5);
    EXPECT_EQ((std::vector<std::wstring>{L"#1", L"Red/-", L"Blue/-", L"#2", L"Red/-", L"Blue/-"}), Shown());
    HFrame button = 0;
    FrSend(FrGetChild(Viewer(), 5), kUiDropMenuGetButton, {}, &button);
    ASSERT_TRUE(button && FrHasHandler(button, AtnViewModeIconProc));
    Vec2 size = {0, 0};
    FrMeasure(&size, button, {100, 100});
    EXPECT_EQ(24.0f, size.x);
    FrNotify(FrGetChild(Viewer(), 5), kUiDropMenuNotifyChosen, 0);
    EXPECT_EQ(0u, PrGetNumber(0));
    EXPECT_EQ((std::vector<std::wstring>{L"#1", L"Red/first", L"Blue/second", L"#2", L"Red/-", L"Blue/-"}),
              Shown());
}

// Stage 0 lists every party once by name in category 0, without a header.
TEST_F(AtnWindow, OpenTournamentListsEveryPartyOnce) {
    Put({3, kAtnUnixTo2001, 0, kAtnNoName, 1});
    Parties(3, 1, {{L"Red", 1}, {L"Blue", 0}, {L"Gold"}});
    ShowParties(3);
    EXPECT_EQ((std::vector<std::wstring>{L"#0", L"Red/-", L"Blue/-", L"Gold/-"}), Shown());
    EXPECT_FALSE(FrIsShown(FrGetChild(Items(Categories())[0], 0)));
    EXPECT_FALSE(FrIsShown(CtlViewGetHeader(FrGetChild(PartyList(), 0))));
}

// Paired mode: mutual opponents on consecutive rows, the matches
// alternating; a one-sided opponent, two byes and an opponent that names no
// party go after all matches. Stage 2 leaves the parties that are out of
// category 1 and lists everyone again in category 2, grey.
TEST_F(AtnWindow, PairedModeListsMatchesThenTheRest) {
    Put({5, kAtnUnixTo2001, 0, kAtnNoName, 2, 0, 0, 4, 2, 3});
    Parties(5, 2,
            {{L"Red", 3},
             {L"Blue", 4, 1, 5},
             {L"Gold", 5},
             {L"Jade", 0},
             {L"Onyx", 1, 1, 5},
             {L"Ruby", -1},
             {L"Sand", 40},
             {L"Teal", 8, 0},
             {L"Wren", 9},
             {L"Zinc", 8}});
    PrSetNumber(0, 0);
    AtnContextSetRound(5, 2);
    ShowParties(5);
    EXPECT_EQ((std::vector<std::wstring>{L"#1", L"Red/first", L"Jade/second", L"Wren/first", L"Zinc/second",
                                         L"Blue/-", L"Gold/-", L"Onyx/-", L"Ruby/-", L"Sand/-", L"#2", L"Red/-",
                                         L"Blue/-", L"Gold/-", L"Jade/-", L"Onyx/-", L"Ruby/-", L"Sand/-",
                                         L"Teal/-", L"Wren/-", L"Zinc/-"}),
              Shown());
    FrTimerRun(5.1f);
    FrSend(Viewer(), kAtnViewRefreshRound);
    EXPECT_EQ(1, log.Count(L"names opponent 40"));
    HFrame grey = FrGetChild(Items(FrGetChild(Items(Categories())[1], 1))[0], 0);
    uint32_t colour = 0;
    FrSend(grey, kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFA0A0A0u, colour);
    HFrame plain = FrGetChild(Items(FrGetChild(Items(Categories())[0], 1))[0], 0);
    FrSend(plain, kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFF0F0F0u, colour);
}

// Collapsing category 1 is kept in flag preference 0 across refreshes.
TEST_F(AtnWindow, CollapsedCategoryStaysCollapsed) {
    Put({5, kAtnUnixTo2001, 0, kAtnNoName, 2, 0, 0, 4, 2, 3});
    Parties(5, 1, {{L"Red", 1}, {L"Blue", 0}});
    PrSetFlag(0, 0);
    ShowParties(5);
    HFrame category = Items(Categories())[0];
    EXPECT_TRUE(FrIsShown(FrGetChild(category, 1)));
    FrNotify(FrGetChild(category, 0), kUiGroupHeaderNotifyOpen, 0);
    EXPECT_EQ(1u, PrGetFlag(0));
    FrSend(Viewer(), kAtnViewRefreshRound);
    Settle();
    EXPECT_FALSE(FrIsShown(FrGetChild(Items(Categories())[0], 1)));
    PrSetFlag(0, 0);
}

// Without a round table the list shows a text: one while entries are
// open, another later.
TEST_F(AtnWindow, NoRoundTableShowsAText) {
    for (uint32_t status : {1u, 2u}) {
        SCOPED_TRACE(status);
        Put({2, kAtnUnixTo2001, 0, kAtnNoName, status});
        ShowParties(2);
        EXPECT_FALSE(FrIsShown(FrGetChild(PartyList(), 0)));
        EXPECT_TRUE(FrIsShown(FrGetChild(PartyList(), 1)));
        EXPECT_EQ(status == 1 ? L"Not drawn yet" : L"No list",
                  Text(CtlViewGetContent(FrGetChild(PartyList(), 1))));
        FrDestroy(window);
    }
}

}  // namespace
