#include "PtBattleGuide.h"
#include "UiCtlTip.h"
#include "UiAllStrings.h"
#include "ConstTournament.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "FrBroadcast.h"
#include "GmContext.h"
#include "GmOwners.h"
#include "GmView.h"
#include "LogLines.h"
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using Titles = std::vector<std::wstring>;

// The party client's battles and the map client's tournaments as a test
// sets them, and the requests the guide made.
struct State {
    std::vector<PartyClient::GuideEntry> battles;
    std::map<uint32_t, MsCliTournament> tournaments;
    uint32_t mapType = 4;
    Calls calls;
};
State s;

std::string Narrow(const wchar_t* w) {
    std::string out;
    for (; *w; ++w)
        out += char(*w);
    return out;
}

const PtBattleServices kDouble = {
    [](uint32_t* cursor) -> const PartyClient::GuideEntry* {
        return *cursor < s.battles.size() ? &s.battles[(*cursor)++] : nullptr;
    },
    [](uint32_t id) -> const PartyClient::GuideEntry* {
        for (const auto& b : s.battles)
            if (b.index == id)
                return &b;
        return nullptr;
    },
    [](uint32_t key) -> const MsCliTournament* {
        auto it = s.tournaments.find(key);
        return it == s.tournaments.end() ? nullptr : &it->second;
    },
    [](uint32_t id, const wchar_t* text) { s.calls.push_back("enter " + std::to_string(id) + " '" + Narrow(text) + "'"); },
    [] { s.calls.push_back("leave"); },
    [] { return s.mapType; },
};

PartyClient::GuideEntry Battle(uint32_t id, uint32_t type, const wchar_t* name = L"", uint32_t count = 0,
                               uint32_t key = 0) {
    PartyClient::GuideEntry b = {};
    b.index = id;
    b.kind = type;
    wcsncpy(b.name, name, 31);
    b.valueB = count;
    b.tournament = key;
    return b;
}

// The name box's input-method traffic goes nowhere.
const CtlEditImeOps kQuietIme = {
    [](uint32_t, uint32_t) {},          [](const wchar_t*, uint32_t) {}, [](uint32_t, uint32_t, uint32_t) {},
    [](int32_t, int32_t, int32_t, int32_t) {}, [](uint32_t, uint32_t) {},    [](uint32_t) {},
};

constexpr GmOwnerHooks kOwners = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};

class PtBattleGuide : public UiTest::UiAllTexts {
public:
    HFrame window = 0;

    void SetUp() override {
        texts = {{59785, L"Random"},    {59787, L"Random 15"}, {59892, L"Team 15"},  {59807, L"Named %str1%"},
                 {59805, L"Guild"},     {59789, L"Hero"},      {59791, L"Count %str1%"},
                 {59795, L"Event %str1%"}, {59797, L"Final %str1%"}, {63135, L"Special"},
                 {59813, L"Your team"}, {59780, L"Pick one"},  {59871, L"Enter"},    {63140, L"Enter named"},
                 {59783, L"Join"},      {59784, L"Play"},      {500, L"Cup"}};
        UiAllTexts::SetUp();
        CtlEditSetImeOps(&kQuietIme);
        s = State{};
        *PtBattleGetServices() = kDouble;
        GmSetOwnerHooks(&kOwners);
        GmContextCreate();
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        *PtBattleGetServices() = PtBattleRealServices();
        CtlEditSetImeOps(nullptr);
        UiAllTexts::TearDown();
    }

    void Open() {
        window = FrCreate(parent, 0x20, 16, PartyBattleProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {500, 600});
        s_goText.clear();
        FrAddHandler(Child(kPtBattleChildGo), GoSpy, 0);
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            FrLayoutAll();
        }
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    HFrame List() const { return CtlViewGetContent(Child(kPtBattleChildList)); }
    std::vector<HFrame> Items() const {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(List(), kFrFirstChild, 0); f; f = FrGetChildByOrder(List(), kFrNextChild, f))
            out.push_back(f);
        return out;
    }
    Titles ShownTitles() const {
        Settle();
        Titles out;
        for (HFrame item : Items()) {
            Array<wchar_t> text;
            CtlTextMlGetText(FrGetChild(item, kPtBattleEntryTitle), &text);
            out.push_back(text.Count() ? text.Data() : L"");
        }
        return out;
    }
    void Select(uint32_t id) { FrSendMessage(List(), kCtlFrameListSelect.code, id, 0); }
    int32_t Selected() const {
        int32_t id = 0;
        return CtlFrameListGetSelection(List(), &id) ? id : -1;
    }
    // The go button's caption as last set, by its text id.
    static inline std::vector<uint16_t> s_goText;
    static uintptr_t GoSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (m->code == kCtlBtnSetEncoded.code) {
            const auto* t = reinterpret_cast<const uint16_t*>(w);
            s_goText.clear();
            for (; t && *t; ++t)
                s_goText.push_back(*t);
        }
        return FrDefProc(m, w, l);
    }
    uint32_t GoText() const {
        for (uint32_t id : {59780u, 59871u, 63140u, 59783u, 59784u}) {
            const uint16_t* t = TextEncodeString(id);
            if (std::vector<uint16_t>(t, t + std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(t))) ==
                s_goText)
                return id;
        }
        return 0;
    }
    bool GoEnabled() const { return FrIsEnabled(Child(kPtBattleChildGo)) != 0; }
    bool Shown(int32_t id) const { return FrIsShown(Child(id)) != 0; }
    void Press(int32_t id) { FrSend(Child(id), kCtlBtnClick); }
    void Type(const wchar_t* text) {
        CtlEditSetText(Child(kPtBattleChildEdit), text);
        FrNotify(Child(kPtBattleChildEdit), kCtlEditNotifyChanged);
    }
};

// Battles in their kinds' order (6, 10, 7, 0, 1, 3, 2, 5, 4); kinds 8 and
// 9 are not listed.
TEST_F(PtBattleGuide, ListsByKind) {
    s.mapType = 15;
    s.tournaments[40] = {};
    s.tournaments[40].nameText = 500;
    for (uint32_t type = 0; type <= 10; ++type)
        s.battles.push_back(Battle(type + 1, type, L"B", 0, type == 6 || type == 7 ? 40 : 0));
    Open();
    std::vector<uint32_t> order;
    for (HFrame item : Items())
        order.push_back(uint32_t(FrGetChildId(item)) - 1);
    // Kinds 6 and 10 share the first sort code; which of them the list
    // puts first is the list's business.
    ASSERT_EQ(9u, order.size());
    EXPECT_EQ((std::set<uint32_t>{6, 10}), std::set<uint32_t>(order.begin(), order.begin() + 2));
    EXPECT_EQ((std::vector<uint32_t>{7, 0, 1, 3, 2, 5, 4}), std::vector<uint32_t>(order.begin() + 2, order.end()));
    EXPECT_EQ(L"Random 15", ShownTitles()[3]);
    EXPECT_EQ(L"Team 15", ShownTitles()[4]);
}

// The battle list scrolls inside the frame border.
TEST_F(PtBattleGuide, TheListStandsOnTheFrameBorder) {
    Open();
    EXPECT_TRUE(FrHasHandler(Child(kPtBattleChildList), UiFrameBorderProc));
    EXPECT_FALSE(FrHasHandler(Child(kPtBattleChildList), UiCtlPanelProc));
}

// Every comparison with a kind the order does not know writes its line.
TEST_F(PtBattleGuide, UnknownKindsAreLoggedInEveryComparison) {
    s.battles = {Battle(1, 0), Battle(2, 10), Battle(3, 10), Battle(4, 3)};
    Open();
    HFrame plain = FrGetChild(List(), 1), special = FrGetChild(List(), 2), other = FrGetChild(List(), 3),
           named = FrGetChild(List(), 4);
    static const struct {
        int a, b;
        int lines;
        int result;
    } kCases[] = {{0, 3, 0, 0}, {3, 0, 0, 1}, {1, 0, 1, 0}, {0, 1, 1, 1}, {1, 2, 2, 1}};
    const HFrame items[] = {plain, special, other, named};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        LogLines log;
        EXPECT_EQ(c.result, PtBattleCompare(items[c.a], items[c.b]));
        EXPECT_EQ(c.lines, log.Count(L"Battle type 10 is not being handled by "
                                     L"CBattleGuideFrame::BattleTypeToSortCodeLut()!",
                                     2));
    }
}

// The go button by the selected battle's kind; kind 10 is described but
// cannot be entered, and only kinds 6 to 10 have details.
TEST_F(PtBattleGuide, GoButtonByKind) {
    s.tournaments[40].nameText = 500;
    s.tournaments[41].nameText = 500;
    s.tournaments[41].kind = 1;
    s.battles = {Battle(1, 0), Battle(2, 4, L"Four", 3), Battle(3, 5), Battle(4, 6, L"", 0, 40),
                 Battle(5, 7, L"", 0, 40), Battle(6, 7, L"", 0, 41), Battle(7, 10)};
    Open();
    EXPECT_EQ(-1, Selected());
    EXPECT_FALSE(GoEnabled());
    static const struct {
        uint32_t id;
        uint32_t text;
        bool enabled, details;
    } kCases[] = {
        {1, 59871, true, false}, {2, 59871, true, false}, {3, 63140, true, false}, {4, 59783, true, true},
        {5, 59784, true, true},  {6, 59784, false, true}, {7, 59783, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        Select(c.id);
        EXPECT_EQ(c.text, GoText());
        EXPECT_EQ(c.enabled, GoEnabled());
        EXPECT_EQ(c.details, Shown(kPtBattleChildDetails));
        EXPECT_FALSE(Shown(kPtBattleChildEdit));
        EXPECT_FALSE(Shown(kPtBattleChildLabel));
    }
    FrSendMessage(List(), kCtlFrameListClearSelection.code, 0, 0);
    EXPECT_EQ(59780u, GoText());
    EXPECT_FALSE(GoEnabled());
    EXPECT_EQ(Calls{}, s.calls);
}

// Kind 3 shows the name box and its label, and waits for a name; Enter in
// the box presses go, which sends the name along and closes the window.
TEST_F(PtBattleGuide, NamedBattleWaitsForAName) {
    s.battles = {Battle(1, 0), Battle(2, 3)};
    Open();
    Select(2);
    EXPECT_TRUE(Shown(kPtBattleChildEdit));
    EXPECT_TRUE(Shown(kPtBattleChildLabel));
    EXPECT_EQ(63140u, GoText());
    EXPECT_FALSE(GoEnabled());
    Type(L"Ravens");
    EXPECT_TRUE(GoEnabled());
    Select(1);
    EXPECT_FALSE(Shown(kPtBattleChildEdit));
    Select(2);
    FrNotify(Child(kPtBattleChildEdit), kCtlEditNotifyEnter);
    EXPECT_EQ(Calls{"enter 2 'Ravens'"}, s.calls);
    EXPECT_FALSE(FrIsValid(window));
}

// Other kinds are entered with an empty text; cancel and closing the
// window through its frame both leave the queue.
TEST_F(PtBattleGuide, EnterCancelAndClose) {
    static const struct {
        const char* name;
        void (*act)(PtBattleGuide*);
        Calls calls;
    } kCases[] = {
        {"go", [](PtBattleGuide* t) { t->Press(kPtBattleChildGo); }, {"enter 1 ''"}},
        {"cancel", [](PtBattleGuide* t) { t->Press(kPtBattleChildCancel); }, {"leave"}},
        {"close", [](PtBattleGuide* t) { EXPECT_EQ(1, FrClose(t->window)); }, {"leave"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s.calls.clear();
        s.battles = {Battle(1, 2, L"Arena")};
        Open();
        Select(1);
        c.act(this);
        EXPECT_EQ(c.calls, s.calls);
        EXPECT_FALSE(FrIsValid(window));
    }
}

// The typed name and the selected kind reach the in-game context only
// when the window closes, each outpost kind with its own name; opening
// again selects the first battle of that kind.
TEST_F(PtBattleGuide, RemembersNameAndKindOnClose) {
    s.battles = {Battle(1, 0), Battle(2, 3), Battle(3, 3)};
    Open();
    Select(3);
    Type(L"Ravens");
    EXPECT_EQ(11u, GmGetContext()->battleGuideChoice);
    EXPECT_TRUE(GmGetContext()->battleGuideTexts[0].empty());
    FrDestroy(window);
    EXPECT_EQ(3u, GmGetContext()->battleGuideChoice);
    EXPECT_EQ(L"Ravens", GmGetContext()->battleGuideTexts[0]);
    EXPECT_TRUE(GmGetContext()->battleGuideTexts[1].empty());

    Open();
    // The first of the two kind 3 battles in the list's order.
    int32_t first = -1;
    for (HFrame item : Items())
        if (first < 0 && FrGetChildId(item) != 1)
            first = FrGetChildId(item);
    EXPECT_EQ(first, Selected());
    wchar_t text[40] = {};
    CtlEditGetText(Child(kPtBattleChildEdit), text, 40);
    EXPECT_EQ(std::wstring(L"Ravens"), text);
    FrDestroy(window);

    // The other kind of outpost keeps a name of its own; no selection
    // leaves the default kind.
    s.mapType = 15;
    Open();
    CtlEditGetText(Child(kPtBattleChildEdit), text, 40);
    EXPECT_EQ(std::wstring(L""), text);
    FrSendMessage(List(), kCtlFrameListClearSelection.code, 0, 0);
    FrDestroy(window);
    EXPECT_EQ(11u, GmGetContext()->battleGuideChoice);
    EXPECT_EQ(L"Ravens", GmGetContext()->battleGuideTexts[0]);
}

// Entering a kind 7 battle asks first: yes enters it by its key; the
// battle's removal from the list closes the question.
TEST_F(PtBattleGuide, FinalsAskFirst) {
    s.tournaments[40].nameText = 500;
    s.battles = {Battle(1, 0), Battle(2, 7, L"", 0, 40)};
    Open();
    Select(2);
    Press(kPtBattleChildGo);
    HFrame box = Child(kPtBattleChildConfirm);
    ASSERT_TRUE(box);
    EXPECT_EQ(Calls{}, s.calls);
    // Another change of the list keeps the question.
    s.battles.push_back(Battle(3, 0));
    FrBroadcast(kMsCliEventTournaments.code, 0, 0);
    EXPECT_EQ(box, Child(kPtBattleChildConfirm));
    FrNotify(box, kDlgMsgNotifyButton6);
    EXPECT_EQ(Calls{"enter 2 ''"}, s.calls);
    EXPECT_FALSE(FrIsValid(window));

    s.calls.clear();
    Open();
    Select(2);
    Press(kPtBattleChildGo);
    ASSERT_TRUE(Child(kPtBattleChildConfirm));
    s.battles.erase(s.battles.begin() + 1);
    FrBroadcast(kMsCliEventTournaments.code, 0, 0);
    EXPECT_FALSE(Child(kPtBattleChildConfirm));
    EXPECT_EQ(-1, Selected());
    EXPECT_EQ(Calls{}, s.calls);
}

// The details button tells the game view which tournament to show.
TEST_F(PtBattleGuide, DetailsBroadcastTheKey) {
    static std::vector<uint32_t> s_keys;
    s_keys.clear();
    FrReceiver heard = [](uint32_t, uintptr_t w, uintptr_t) { s_keys.push_back(*reinterpret_cast<const uint32_t*>(w)); };
    FrRegisterBroadcast(heard, kGmMissionEventAnswer.code);
    s.tournaments[40].nameText = 500;
    s.battles = {Battle(1, 6, L"", 0, 40)};
    Open();
    Select(1);
    Press(kPtBattleChildDetails);
    FrUnregisterBroadcast(heard, kGmMissionEventAnswer.code);
    EXPECT_EQ(std::vector<uint32_t>{40}, s_keys);
}

// The window is the registry row the game view opens while queued.
TEST_F(PtBattleGuide, TheRegistryRowOpensIt) {
    uint32_t row = 0;
    for (; row < kGmRegistryRows && std::wstring(GmViewGetRow(row)->name) != L"PartyBattle"; ++row) {
    }
    ASSERT_LT(row, kGmRegistryRows);
    EXPECT_EQ(PartyBattleProc, GmViewGetRow(row)->proc);
}

}  // namespace
