#include "QuestTestSupport.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrLocal.h"
#include "FrContent.h"
#include "LogLines.h"
#include "TextApi.h"

namespace {

struct Row {
    std::wstring text;
    bool bullet;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Row& r) {
    return out << "{" << std::string(r.text.begin(), r.text.end()) << (r.bullet ? ", bullet" : "") << "}";
}
using Rows = std::vector<Row>;

constexpr uint32_t kOpen = 0xFFF0F0F0, kDone = 0xFFA0A0A0;
// The done state of a row is its colour, which the tests read where it is
// set (DoneRowsTurnGrey) and on screen (QuestOnScreen).

class QuestDetail : public QuestFixture {
protected:
    // The rows of a list of objective rows: their texts and bullets.
    static Rows RowsOf(HFrame list) {
        Settle();
        Rows out;
        for (HFrame row : Items(list)) {
            Array<wchar_t> shown;
            CtlTextMlGetText(FrGetChild(row, 1), &shown);
            out.push_back({shown.Count() ? shown.Data() : L"", FrGetChild(row, 0) != 0});
        }
        return out;
    }
};

// The quest's objectives text: each marker starts a row, "{sc}" in any
// case a done one; what comes before the first marker is an open row of
// its own, and a brace that starts no marker stays in its row. The rows'
// done flags are read where the pane hands them to its list (after a
// language change has it build them again).
TEST_F(QuestDetail, MarkersMakeRows) {
    static const struct {
        const wchar_t* objectives;
        Rows rows;
        std::vector<uint32_t> done;
    } kCases[] = {
        {L"{s}Find the key{SC}Open the gate", {{L"Find the key", true}, {L"Open the gate", true}}, {0, 1}},
        {L"Talk first{s}Then go", {{L"Talk first", true}, {L"Then go", true}}, {0, 0}},
        {L"{s}", {}, {}},
        {L"{sc}Done{s}a {b} c", {{L"Done", true}, {L"a ", true}, {L"{b} c", true}}, {1, 0, 0}},
    };
    static std::vector<uint32_t> s_done;
    FrProc spy = [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (m->code == kCtlFrameListAdd.code)
            s_done.push_back(reinterpret_cast<const QuestTaskParam*>(FrWParam(kCtlFrameListAdd, w)->param)->done);
        return FrDefProc(m, w, l);
    };
    uint32_t id = 1;
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.objectives, c.objectives + wcslen(c.objectives)));
        Quest(id, L"Road", (L"Quest " + std::to_wstring(id)).c_str());
        ASSERT_TRUE(ChCliRecvQuestDetails(id, Server(L"About"), Server(c.objectives)));
        Pick(L"Quest " + std::to_wstring(id));
        ASSERT_EQ((QuestKey{kQuestKindQuest, id}), Shows());
        HFrame rows = FrGetChild(Pane(), kQuestPaneChildRows);
        EXPECT_EQ(c.rows, RowsOf(rows));
        FrAddHandler(rows, spy, 0);
        s_done.clear();
        const FrLanguageRecord language = {TextGetLanguage(), 1};
        FrBroadcastVia(FrBroadcastFramework, kFrEvtLanguage, &language);
        EXPECT_EQ(c.rows, RowsOf(rows));
        EXPECT_EQ(c.done, s_done);
        ++id;
    }
}

// A done row is grey with the done layout; the bullet follows.
TEST_F(QuestDetail, DoneRowsTurnGrey) {
    static std::vector<std::pair<uint32_t, uintptr_t>> s_seen;
    FrProc spy = [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (m->code == kCtlTextMlSetColour.code)
            s_seen.push_back({m->code, *FrWParam(kCtlTextMlSetColour, w)});
        else if (m->code == kCtlTextMlSetEffects.code)
            s_seen.push_back({m->code, w});
        return FrDefProc(m, w, l);
    };
    const QuestTaskParam param = {TextEncodeStringArgs(8, 7, L"Row", 0), 0};
    HFrame row = FrCreate(parent, 0, 3, QuestTaskProc, uintptr_t(&param), nullptr);
    FrAddHandler(FrGetChild(row, 1), spy, 0);
    s_seen.clear();
    FrSend(row, kQuestTaskSetDone, 1u);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{kCtlTextMlSetColour.code, kDone}, {kCtlTextMlSetEffects.code, 128}}),
              s_seen);
    s_seen.clear();
    FrSend(row, kQuestTaskSetDone, 0u);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uintptr_t>>{{kCtlTextMlSetColour.code, kOpen}, {kCtlTextMlSetEffects.code, 0}}),
              s_seen);
    FrDestroy(row);
}

// The location line by what the detail has: text 1127 with both, 1126
// with one; with neither (map 877, no location) no line and no gap.
TEST_F(QuestDetail, LocationLine) {
    static const struct {
        const wchar_t* location;
        uint32_t map;
        const wchar_t* line;  // null: none
    } kCases[] = {
        {L"the cave", 3, L"At the cave in Map 3"},
        {L"", 3, L"At Map 3"},
        {L"the cave", 877, L"At the cave"},
        {L"", 877, nullptr},
    };
    Open();
    uint32_t id = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(ChCliRecvQuestInfo(id, 0, Server(L"Road"), Server((L"Q" + std::to_wstring(id)).c_str()),
                                       c.location[0] ? Server(c.location) : L"", c.map));
        ASSERT_TRUE(ChCliRecvQuestDetails(id, Server(L"About"), Server(L"{s}Go")));
        Pick(L"Q" + std::to_wstring(id));
        Settle();
        HFrame location = FrGetChild(Pane(), kQuestPaneChildLocation);
        EXPECT_EQ(c.line != nullptr, FrIsShown(location) != 0);
        if (c.line) {
            Array<wchar_t> shown;
            CtlTextGetDisplayText(location, &shown);
            EXPECT_EQ(std::wstring(c.line), shown.Count() ? shown.Data() : L"");
        }
        // Without a line the description sits one line below the rows.
        Vec2 rowsAt, rowsSize, descAt, descSize;
        FrGetPlacementInfo(FrGetChild(Pane(), kQuestPaneChildRows), &rowsAt, &rowsSize, nullptr, nullptr);
        FrGetPlacementInfo(FrGetChild(Pane(), kQuestPaneChildDescription), &descAt, &descSize, nullptr, nullptr);
        const float gap = rowsAt.y - (descAt.y + descSize.y);
        if (!c.line)
            EXPECT_FLOAT_EQ(FrGetFontHeight(Pane()), gap);
        else
            EXPECT_GT(gap, 2 * FrGetFontHeight(Pane()));
        ++id;
    }
}

// Until the detail arrives the pane asks for it once and shows nothing;
// then it fills. A missing description shows the placeholder and a line.
TEST_F(QuestDetail, DetailArrivesLater) {
    Quest(4, L"Road", L"Late");
    Open();
    TakeSent();
    Pick(L"Late");
    EXPECT_EQ((std::vector<std::string>{"19 4", "22 4 1"}), TakeSent());
    EXPECT_EQ(Rows{}, RowsOf(FrGetChild(Pane(), kQuestPaneChildRows)));
    LogLines log;
    ASSERT_TRUE(ChCliRecvQuestDetails(4, L"", Server(L"{s}Now")));
    EXPECT_EQ((Rows{{L"Now", true}}), RowsOf(FrGetChild(Pane(), kQuestPaneChildRows)));
    EXPECT_EQ(1, log.Count(L"No description text found for challenge 4", 2));
    Array<wchar_t> source;
    FrSend(FrGetChild(Pane(), kQuestPaneChildDescription), kCtlTextMlGetSource, {}, &source);
    const uint16_t* placeholder = TextEncodeString(1);
    EXPECT_EQ(std::wstring(placeholder, placeholder + std::char_traits<char16_t>::length(
                                                          reinterpret_cast<const char16_t*>(placeholder))),
              source.Count() ? std::wstring(source.Data()) : L"");
    EXPECT_EQ(std::vector<std::string>{}, TakeSent());
}

// A language switch decodes the objectives again and rebuilds the rows.
TEST_F(QuestDetail, LanguageSwitchRebuildsTheRows) {
    Quest(4, L"Road", L"Q");
    ASSERT_TRUE(ChCliRecvQuestDetails(4, Server(L"About"), Server(L"{s}One{sc}Two")));
    Open();
    Pick(L"Q");
    HFrame rows = FrGetChild(Pane(), kQuestPaneChildRows);
    ASSERT_EQ(2u, RowsOf(rows).size());
    const std::vector<HFrame> before = Items(rows);
    // The controls read the language change as the record {language, 1}.
    const FrLanguageRecord language = {TextGetLanguage(), 1};
    FrBroadcastVia(FrBroadcastFramework, kFrEvtLanguage, &language);
    const Rows after = RowsOf(rows);
    EXPECT_EQ((Rows{{L"One", true}, {L"Two", true}}), after);
    for (HFrame old : before)
        EXPECT_FALSE(FrIsValid(old));
}

// The mission's objectives: a row per objective, without bullet when
// value bit 0 is clear; "done" greys an existing row and ignores an
// unknown id; a text change replaces the row's text.
TEST_F(QuestDetail, MissionRows) {
    ASSERT_TRUE(ChCliRecvObjectiveAdd(1, 1, Server(L"Bullet")));
    ASSERT_TRUE(ChCliRecvObjectiveAdd(2, 0, Server(L"Plain")));
    ASSERT_TRUE(ChCliRecvObjectiveAdd(3, 3, Server(L"Done")));
    Open();
    ASSERT_EQ((QuestKey{kQuestKindMission, ~0u}), Shows());
    HFrame rows = CtlViewGetContent(FrGetChild(Pane(), kQuestPaneChildRows));
    EXPECT_EQ((Rows{{L"Bullet", true}, {L"Plain", false}, {L"Done", true}}), RowsOf(rows));
    // Which row's text turns which colour.
    static std::vector<std::pair<int32_t, uint32_t>> s_colours;
    s_colours.clear();
    FrProc spy = [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        if (m->code == kCtlTextMlSetColour.code)
            s_colours.push_back({FrGetChildId(FrGetParent(m->frame)), *FrWParam(kCtlTextMlSetColour, w)});
        return FrDefProc(m, w, l);
    };
    for (HFrame row : Items(rows))
        FrAddHandler(FrGetChild(row, 1), spy, 0);
    ASSERT_TRUE(ChCliRecvObjectiveDone(2));
    const uint32_t unknown = 9;
    FrBroadcast(kChCliEventObjectiveDone.code, uintptr_t(&unknown), 0);
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{2, kDone}}), s_colours);
    ASSERT_TRUE(ChCliRecvObjectiveText(1, Server(L"Renamed")));
    ASSERT_TRUE(ChCliRecvObjectiveAdd(4, 1, Server(L"Later")));
    // An objective without text from the server gets no row, and a line.
    LogLines log;
    ASSERT_TRUE(ChCliRecvObjectiveAdd(5, 1, L""));
    EXPECT_EQ(1, log.Count(L"objective 5 has no text to show", 2));
    EXPECT_EQ((Rows{{L"Renamed", true}, {L"Plain", false}, {L"Done", true},
                    {L"Later", true}}),
              RowsOf(rows));
}

}  // namespace
