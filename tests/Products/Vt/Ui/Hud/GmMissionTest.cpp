#include "GmMission.h"
#include "UiOptionsTestSupport.h"
#include "CtlButton.h"
#include "FrBroadcast.h"
#include "LogLines.h"
#include "MsCli.h"
#include "GameMsg.h"
#include "PartyMsgLocal.h"
#include "Prop.h"
#include "PyCli.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Sizes alone: where the lines and the chart go.
TEST(GmMissionLayout, PlacesLinesBesideOrAboveTheChart) {
    static const struct {
        const char* name;
        Vec2 chart;
        Vec2 lines[3];
        Vec2 pos[3];  // for present lines
        uint32_t shown[3];
        Vec2 chartPos;
        float reserved;
        Vec2 measured;  // chart shown
    } kCases[] = {
        // A chart wider than tall: line 1 ends 5 left of the centre (200),
        // the clock line starts 5 right of it, both on the top edge.
        {"wide, lines 1 and 3", {200, 50}, {{80, 30}, {}, {60, 20}}, {{115, 270}, {}, {205, 280}}, {1, 0, 1},
         {100, 210}, 40, {150, 90}},
        {"wide, lines 1 and 2", {200, 50}, {{80, 30}, {70, 40}, {}}, {{115, 270}, {205, 260}, {}}, {1, 1, 0},
         {100, 200}, 50, {160, 100}},
        {"wide, clock and 2", {200, 50}, {{}, {70, 40}, {60, 20}}, {{}, {205, 260}, {135, 280}}, {0, 1, 1},
         {100, 200}, 50, {140, 100}},
        {"wide, one line centred", {200, 50}, {{}, {70, 40}, {}}, {{}, {165, 260}, {}}, {0, 1, 0}, {100, 200}, 50,
         {70, 100}},
        // A tall chart: 1, the clock, 2 from the top, 10 apart, and the
        // chart 10 below the last.
        {"tall, lines 1 and 3", {50, 200}, {{80, 30}, {}, {60, 20}}, {{160, 270}, {}, {170, 240}}, {1, 0, 1},
         {175, 30}, 70, {80, 270}},
        {"tall, lines 3 and 2", {50, 200}, {{}, {70, 40}, {60, 20}}, {{}, {165, 230}, {170, 280}}, {0, 1, 1},
         {175, 20}, 80, {70, 280}},
        {"no lines", {200, 50}, {}, {}, {0, 0, 0}, {100, 250}, 0, {0, 60}},
        // Three lines: the clock line waits.
        {"three lines", {200, 50}, {{80, 30}, {70, 40}, {60, 20}}, {{115, 270}, {205, 260}, {}}, {1, 1, 0},
         {100, 200}, 50, {160, 100}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GmMissionLayoutIn in{400, 300, c.chart, 1, {c.lines[0], c.lines[1], c.lines[2]}};
        GmMissionLayoutOut out;
        GmMissionLayout(&in, &out);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(c.shown[i], out.lineShown[i]);
            if (c.shown[i]) {
                EXPECT_FLOAT_EQ(c.pos[i].x, out.linePos[i].x);
                EXPECT_FLOAT_EQ(c.pos[i].y, out.linePos[i].y);
            }
        }
        EXPECT_FLOAT_EQ(c.chartPos.x, out.chartPos.x);
        EXPECT_FLOAT_EQ(c.chartPos.y, out.chartPos.y);
        EXPECT_FLOAT_EQ(c.reserved, out.reserved);
        EXPECT_FLOAT_EQ(c.measured.x, out.measured.x);
        EXPECT_FLOAT_EQ(c.measured.y, out.measured.y);
    }
}

// The window on a bare context with a party client that holds no party.
struct GmMission : UiOptionsFixture {
    HFrame window = 0;
    PyCliContext* party = nullptr;
    static inline std::vector<uint32_t> s_ids;
    static inline uint32_t s_answer = 0;  // what the query receiver writes
    static void OnAccept(uint32_t code, uintptr_t w, uintptr_t) {
        s_ids.push_back(code == kGmMissionEventAccept.code ? *reinterpret_cast<const uint32_t*>(w)
                                                      : 0x1000000 | *reinterpret_cast<const uint32_t*>(w));
    }
    static void OnQuery(uint32_t, uintptr_t, uintptr_t l) { *reinterpret_cast<uint32_t*>(l) = s_answer; }

    void SetUp() override {
        UiOptionsFixture::SetUp();
        party = PyCliContextCreate();
        PropSet(kPropSlotParty, party);
        s_ids.clear();
        s_answer = 0;
        window = FrCreate(0, 0, 85, GmMissionStatusProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {400, 300});
    }
    void TearDown() override {
        if (FrIsValid(window))
            FrDestroy(window);
        PropSet(kPropSlotParty, nullptr);
        PyCliContextDestroy(party);
        UiOptionsFixture::TearDown();
    }
    HFrame Line(int32_t id) const { return FrGetChild(window, id); }
    GmMissionLineState State(int32_t id) const {
        GmMissionLineState s{};
        EXPECT_EQ(1u, GmMissionGetLineState(Line(id), &s));
        return s;
    }
    bool ChartShown() const { return FrIsShown(FrGetChild(window, kGmMissionChildChart)) != 0; }
    static void Countdown(const uint16_t* text, uint32_t on, uint32_t seconds) {
        const PyCliNoticeEvent e = {reinterpret_cast<const wchar_t*>(text), on, seconds};
        FrBroadcast(kPyCliEventNotice, &e);
    }
    // A server message of two words and a text, {first, second, text}, as
    // the connection hands it to the party client, which tells the window.
    template <size_t N>
    static void Deliver(MsgRecvHandler routine, const uint32_t (&format)[N], uint32_t first, uint32_t second,
                        const uint16_t* text) {
        std::vector<uint8_t> record(GameMsgRecordSize(format));
        memcpy(record.data(), &format[0], 4);
        memcpy(record.data() + GameMsgFieldOffset(format, 1), &first, 4);
        memcpy(record.data() + GameMsgFieldOffset(format, 2), &second, 4);
        uint8_t* at = record.data() + GameMsgFieldOffset(format, 3);
        for (uint32_t i = 0; text[i] && i < (format[3] >> 8); ++i)
            memcpy(at + 2 * i, &text[i], 2);
        routine(record.data(), nullptr);
    }
    // The party notice {seconds, on, text}.
    static void DeliverNotice(uint32_t seconds, uint32_t on, const uint16_t* text) {
        Deliver(PyCliOnMsg1C0, PartyMsg::kS1C0, seconds, on, text);
    }
    // The party state {state, value, text}.
    static void DeliverState(uint32_t state, uint32_t value, const uint16_t* text) {
        Deliver(PyCliOnMsg1DE, PartyMsg::kS1DE, state, value, text);
    }
    static void DeliverEntering() {
        const uint32_t record[1] = {PartyMsg::kS1BE[0]};
        PyCliOnMsg1BE(record, nullptr);
    }
    static void Answer(const uint16_t* text, uint32_t kind, uint32_t id, uint32_t seconds) {
        MsCliReminderEvent r{text, kind, id, seconds};
        FrBroadcast(kMsCliEventTournamentReminder.code, uintptr_t(&r), 0);
    }
    static void Clock(uint32_t a, uint32_t b) {
        MsCliClockEvent r{a, b, reinterpret_cast<const wchar_t*>(TextEncodeString(1373))};
        FrBroadcast(kMsCliEventClock.code, uintptr_t(&r), 0);
    }
};

const uint16_t kEmpty[1] = {0};

// The party client and the window together: the notice's seconds start the
// countdown and its "on" word shows button 1, at either word width.
TEST_F(GmMission, PartyNoticeFromTheClientStartsTheCountdown) {
    static const struct {
        uint32_t seconds, on, flags, mode;
    } kCases[] = {
        {20, 1, kGmMissionTipLook | kGmMissionButton1, kGmMissionTimerDown},
        {45, 0, kGmMissionTipLook, kGmMissionTimerDown},
        {0, 1, kGmMissionTipLook | kGmMissionButton1, kGmMissionTimerNone},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        DeliverNotice(c.seconds, c.on, TextEncodeString(1373));
        ASSERT_TRUE(Line(kGmMissionChildParty));
        const GmMissionLineState s = State(kGmMissionChildParty);
        EXPECT_EQ(c.flags, s.flags);
        EXPECT_EQ(c.mode, s.timerMode);
        if (c.mode == kGmMissionTimerDown)
            EXPECT_DOUBLE_EQ(double(c.seconds), s.seconds);
    }
}

// A notice whose text is no encoded string still switches: "off" ends the
// countdown shown, whatever text came with it.
TEST_F(GmMission, NoticeOffWithABadTextStillEndsTheCountdown) {
    static const uint16_t kPlain[] = {'S', 't', 'o', 'p', 0};
    static const uint16_t kBroken[] = {0xFFFF, 0};
    for (const uint16_t* bad : {kPlain, kBroken}) {
        SCOPED_TRACE(bad[0]);
        LogLines log;
        DeliverNotice(20, 1, TextEncodeString(1373));
        ASSERT_TRUE(Line(kGmMissionChildParty));
        DeliverNotice(0, 0, bad);
        EXPECT_FALSE(Line(kGmMissionChildParty));
        EXPECT_EQ(1, log.Count(L"PyCliOnMsg1C0(): the notice's text is not a valid encoded string", 2));
    }
}

// The party client and the window together: a party state of its own
// shows its notice as line 1; the server's return to state 0 reaches the
// window as the client's state word and takes the line away, and while the
// party is entering, the leader line takes its place.
TEST_F(GmMission, PartyStateFromTheClientEndsThePartyLine) {
    static const struct {
        const char* name;
        bool entering;
        bool leaderAfter;
    } kCases[] = {{"in the outpost", false, false}, {"entering", true, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PropSet(kPropSlotParty, nullptr);
        PyCliContextDestroy(party);
        party = PyCliContextCreate();
        PropSet(kPropSlotParty, party);
        if (c.entering)
            DeliverEntering();
        FrSend(window, kGmMissionStatusSetLeader, 0);
        ASSERT_FALSE(Line(kGmMissionChildParty));
        DeliverState(2, 1, TextEncodeString(1373));
        ASSERT_TRUE(Line(kGmMissionChildParty));
        EXPECT_EQ(kGmMissionTipLook | kGmMissionButton1, State(kGmMissionChildParty).flags);
        DeliverState(0, 0, kEmpty);
        if (c.leaderAfter) {
            ASSERT_TRUE(Line(kGmMissionChildParty));
            EXPECT_EQ(kGmMissionLeader | kGmMissionTipLook, State(kGmMissionChildParty).flags);
        } else {
            EXPECT_FALSE(Line(kGmMissionChildParty));
        }
    }
}

// From 45 s the button starts blinking as the shown time reaches 0:30, and
// a new record above 30 s starts it steady again.
TEST_F(GmMission, CountdownBlinksFromThirtySeconds) {
    Answer(TextEncodeString(1373), 1, 7, 45);
    ASSERT_TRUE(Line(kGmMissionChildAnswer));
    GmMissionLineState s = State(kGmMissionChildAnswer);
    EXPECT_EQ(kGmMissionTipLook | kGmMissionTinted | kGmMissionButton0, s.flags);
    EXPECT_EQ(7u, s.id);
    EXPECT_EQ(kGmMissionTimerDown, s.timerMode);
    EXPECT_DOUBLE_EQ(45.0, s.seconds);
    bool sawSteady = false, sawBlink = false;
    for (int i = 0; i < 200 && !sawBlink; ++i) {
        Draw(250);
        s = State(kGmMissionChildAnswer);
        ASSERT_LT(s.seconds, 45.0);
        if (std::lround(s.seconds) > 30) {
            EXPECT_EQ(0u, s.flags & kGmMissionBlink) << s.seconds;
            sawSteady = true;
        } else {
            EXPECT_EQ(uint32_t(kGmMissionBlink), s.flags & kGmMissionBlink) << s.seconds;
            EXPECT_GT(s.seconds, 29.5);
            sawBlink = true;
        }
    }
    EXPECT_TRUE(sawSteady);
    ASSERT_TRUE(sawBlink);
    EXPECT_TRUE(FrGetChild(Line(kGmMissionChildAnswer), kGmMissionLineButton0));
    Answer(TextEncodeString(1373), 1, 7, 45);
    EXPECT_EQ(0u, State(kGmMissionChildAnswer).flags & kGmMissionBlink);
}

// Line 1 comes from the leader message and from the party countdown; an
// empty countdown text removes it whichever showed it. The chart shows
// exactly while neither line 1 nor line 2 is up.
TEST_F(GmMission, PartyLineAndChart) {
    EXPECT_TRUE(ChartShown());
    FrSend(window, kGmMissionStatusSetLeader, 1);
    ASSERT_TRUE(Line(kGmMissionChildParty));
    EXPECT_EQ(kGmMissionLeader | kGmMissionTipLook, State(kGmMissionChildParty).flags);
    EXPECT_FALSE(ChartShown());
    Countdown(kEmpty, 0, 0);
    EXPECT_FALSE(Line(kGmMissionChildParty));
    EXPECT_TRUE(ChartShown());

    Countdown(TextEncodeString(1373), 1, 20);
    ASSERT_TRUE(Line(kGmMissionChildParty));
    GmMissionLineState s = State(kGmMissionChildParty);
    EXPECT_EQ(kGmMissionTipLook | kGmMissionButton1, s.flags);
    EXPECT_EQ(kGmMissionTimerDown, s.timerMode);
    Answer(TextEncodeString(1373), 0, 3, 0);
    EXPECT_EQ(kGmMissionTimerNone, State(kGmMissionChildAnswer).timerMode);
    Countdown(nullptr, 0, 0);
    EXPECT_FALSE(Line(kGmMissionChildParty));
    EXPECT_FALSE(ChartShown());  // line 2 is still up
    Answer(kEmpty, 0, 3, 0);
    EXPECT_FALSE(Line(kGmMissionChildAnswer));
    EXPECT_TRUE(ChartShown());

    // The clock line leaves the chart up.
    Clock(1, 0);
    ASSERT_TRUE(Line(kGmMissionChildClock));
    s = State(kGmMissionChildClock);
    EXPECT_EQ(kGmMissionTimerClock, s.timerMode);
    EXPECT_EQ(1u, s.tipLook);
    EXPECT_TRUE(ChartShown());
    Clock(0, 1);
    s = State(kGmMissionChildClock);
    EXPECT_EQ(kGmMissionTimerNone, s.timerMode);
    EXPECT_EQ(0u, s.tipLook);
    FrBroadcast(kMsCliEventClockRemoved);
    EXPECT_FALSE(Line(kGmMissionChildClock));
}

// Button 2 asks every window first and follows the later blocking events.
TEST_F(GmMission, AnswerButtonFollowsTheQuery) {
    FrRegisterBroadcast(OnQuery, kGmMissionEventAnswerQuery.code);
    static const struct {
        uint32_t answer;
        int enabled;
    } kCases[] = {{0, 1}, {1, 0}, {5, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.answer);
        s_answer = c.answer;
        Answer(TextEncodeString(1373), 4, 9, 0);
        HFrame button = FrGetChild(Line(kGmMissionChildAnswer), kGmMissionLineButton2);
        ASSERT_TRUE(button);
        EXPECT_EQ(c.enabled, FrIsEnabled(button) ? 1 : 0);
    }
    HFrame button = FrGetChild(Line(kGmMissionChildAnswer), kGmMissionLineButton2);
    FrBroadcast(kGmMissionEventAnswerBlocked.code, 0, 0);
    EXPECT_TRUE(FrIsEnabled(button));
    FrBroadcast(kGmMissionEventAnswerBlocked.code, 1, 0);
    EXPECT_FALSE(FrIsEnabled(button));
    FrUnregisterBroadcast(OnQuery, kGmMissionEventAnswerQuery.code);
}

// Buttons 0 and 2 echo the line id.
TEST_F(GmMission, ButtonsEchoTheLineId) {
    FrRegisterBroadcast(OnAccept, kGmMissionEventAccept.code);
    FrRegisterBroadcast(OnAccept, kGmMissionEventAnswer.code);
    Answer(TextEncodeString(1373), 1 | 4, 42, 0);
    HFrame line = Line(kGmMissionChildAnswer);
    ASSERT_TRUE(line);
    FrSend(FrGetChild(line, kGmMissionLineButton0), kCtlBtnClick);
    FrSend(FrGetChild(line, kGmMissionLineButton2), kCtlBtnClick);
    EXPECT_EQ((std::vector<uint32_t>{42, 0x1000000 | 42}), s_ids);
    FrUnregisterBroadcast(OnAccept, kGmMissionEventAccept.code);
    FrUnregisterBroadcast(OnAccept, kGmMissionEventAnswer.code);
}

// A third line at once is logged and the clock line waits; it comes back
// when another line goes.
TEST_F(GmMission, ThirdLineWaits) {
    LogLines log;
    Countdown(TextEncodeString(1373), 0, 0);
    Answer(TextEncodeString(1373), 0, 1, 0);
    Clock(1, 1);
    FrLayoutAll();
    EXPECT_EQ(1, log.Count(L"GmMissionStatusProc(): a party line, an answer line and the clock line", 2));
    EXPECT_TRUE(FrIsShown(Line(kGmMissionChildParty)));
    EXPECT_TRUE(FrIsShown(Line(kGmMissionChildAnswer)));
    EXPECT_FALSE(FrIsShown(Line(kGmMissionChildClock)));
    Answer(kEmpty, 0, 1, 0);
    FrLayoutAll();
    EXPECT_TRUE(FrIsShown(Line(kGmMissionChildClock)));
}

}  // namespace
