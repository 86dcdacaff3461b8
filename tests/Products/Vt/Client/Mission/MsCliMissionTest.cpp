/*
 * Exercises the mission client's message handlers, reads and reset through a gtest fixture that
 * registers one static callback for a fixed list of broadcast codes. Each broadcast is recorded
 * into a shared vector together with what the clock and progress-bar reads answered while it ran.
 * Tests build records with MsCliRecord, pass them to the MsCliOnMsg handlers, then compare the
 * recorded broadcasts, the reads, the context's fields and the logged lines, which ExpectOneLine
 * or lines.empty() check. MsCliTeams adds builders for team and detail records, and a helper that
 * marks a map entered, which team reads require. The two death tests run without the fixture and
 * expect exit code 1.
 */
#include "Array.h"
#include "ConstColor.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsCliTestSupport.h"
#include "MsnTestSupport.h"
#include "PartyMsgLocal.h"
#include "Prop.h"
#include "PyCli.h"
#include "PyCliTestSupport.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using namespace MissionMsg;

namespace {

// One broadcast as the display saw it, with what the reads answered while
// it ran.
struct Heard {
    // The broadcast code Receive was called with; Codes() collects these.
    uint32_t code;
    std::vector<uint32_t> words;  // the payload's numbers
    std::wstring text;            // its plain text, when it has one
    Words encoded, second;        // its encoded texts
    uint32_t clockShown = 0;      // MsCliGetClockTime's result during the event
    // The time MsCliGetClockTime wrote through its out parameter during the event, kept beside
    // clockShown so a test can check both the answer and the time.
    uint32_t clockTime = 0;
    uint32_t barShown = 0;        // MsCliGetProgressBar's result for the event's bar
};

// Maps a null text to the marker "(null)", because building a std::wstring from a null pointer is
// undefined; the marker also lets a missing text be told apart from an empty one.
std::wstring Plain(const wchar_t* text) {
    return text ? std::wstring(text) : std::wstring(L"(null)");
}

// A server text as it comes: an encoded string (string id, no arguments).
std::wstring Encoded(uint32_t id) {
    // Reinterprets the encoded string's words as wide characters, so it can be sent through a
    // record's Text field and compared with strings read back from bars and events.
    return reinterpret_cast<const wchar_t*>(TextEncodeString(id));
}

// Fixture for the mission client: registers Receive in SetUp, unregisters it in TearDown, and
// offers builders for clock and bar records.
class MsCliMission : public MsnTest {
protected:
    // Static because Receive is registered as a plain function pointer and cannot reach a fixture
    // instance; SetUp and TearDown clear it so no test sees another's broadcasts.
    static inline std::vector<Heard> heard;
    // Every code Receive is registered for; a broadcast with any other code is never recorded, so
    // tests that expect no events only mean none of these.
    static constexpr uint32_t kCodes[] = {
        kChCliEventBanner.code,    kMsCliEventClockRemoved.code, kMsCliEventClock.code,      kMsCliEventCharCreate.code,
        kMsCliEventBlock.code,      kMsCliEventCreateRefused.code,      kMsCliEventCredits.code,    kMsCliEventUnreadFlag.code,
        kMsCliEventSummaryRequest.code,    kMsCliEventServerText.code,   kMsCliEventBarAdded.code,   kMsCliEventBarRemoved.code,
        kMsCliEventBarChanged.code, kMsCliEventScore.code,        kMsCliEventScoreRemoved.code,
    };

    // Broadcast callback; the third argument is ignored. The clock is read before the switch so
    // each record holds what the clock showed while the event was being sent, which lets the
    // replacement test see the old clock still at 8000 during its removal event.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        Heard h = {code};
        h.clockShown = MsCliGetClockTime(&h.clockTime);
        switch (code) {
        case kChCliEventBanner.code: {
            // FrWParam turns wparam into the typed banner payload named by its descriptor.
            const ChCliBannerEvent* e = FrWParam(kChCliEventBanner, wparam);
            h.encoded = WordsOf(reinterpret_cast<const uint16_t*>(e->title));
            // The subtitle is optional; when it is null, second stays empty, which the server-text
            // and announcement tests check with second.empty().
            if (e->subtitle)
                h.second = WordsOf(reinterpret_cast<const uint16_t*>(e->subtitle));
            // The announcement tests compare words[1], the event's value, against the expected
            // colour.
            h.words = {e->subtitleShown, e->value};
            // Compares seconds exactly with -1.0f and records only whether that default was used,
            // not the number itself.
            h.text = e->seconds == -1.0f ? L"default time" : L"other time";
            break;
        }
        case kMsCliEventClock.code: {
            const auto* e = reinterpret_cast<const MsCliClockEvent*>(wparam);
            h.words = {e->flag0, e->flag1};
            h.text = Plain(e->text);
            break;
        }
        case kMsCliEventBlock.code: {
            const auto* e = reinterpret_cast<const MsCliBlockEvent*>(wparam);
            // Records the four block numbers, the value and the count, then count bytes; the loop
            // trusts count as the number of bytes to read.
            h.words = {e->block[0], e->block[1], e->block[2], e->block[3], e->value, e->count};
            for (uint32_t i = 0; i < e->count; ++i)
                h.words.push_back(e->bytes[i]);
            h.text = Plain(e->name);
            break;
        }
        case kMsCliEventUnreadFlag.code:
        case kMsCliEventSummaryRequest.code: {
            const auto* w = reinterpret_cast<const uint32_t*>(wparam);
            // An unread-flag payload is read as two numbers and a summary request as three, copied
            // straight from the payload pointer.
            h.words.assign(w, w + (code == kMsCliEventUnreadFlag.code ? 2 : 3));
            break;
        }
        case kMsCliEventServerText.code:
            // For server text, wparam is the wide string itself, not a struct.
            h.text = Plain(reinterpret_cast<const wchar_t*>(wparam));
            break;
        case kMsCliEventScore.code: {
            const auto* e = reinterpret_cast<const MsCliScoreEvent*>(wparam);
            h.words = {e->index, e->flags, e->duration, e->value, e->extra[0], e->extra[1], e->extra[2]};
            // Joins both texts with "|"; a null one shows as "(null)", so "Kills|" means the
            // second text arrived as an empty, non-null string.
            h.text = Plain(e->textA) + L"|" + Plain(e->textB);
            break;
        }
        case kMsCliEventBarAdded.code:
        case kMsCliEventBarRemoved.code:
        case kMsCliEventBarChanged.code: {
            MsCliProgressInfo info;
            // Reads the bar named by wparam while the event runs; barShown is 1 when the bar still
            // exists then, which is how the removal test shows the bar is told gone before it is
            // freed.
            h.barShown = MsCliGetProgressBar(uint32_t(wparam), &info);
            h.words = {uint32_t(wparam)};
            break;
        }
        default:
            // Codes with no payload struct, such as clock or score removal, credits or a refused
            // creation, record wparam as their single number.
            h.words = {uint32_t(wparam)};
        }
        heard.push_back(h);
    }
    void SetUp() override {
        // The base SetUp runs first; the vector is cleared and the callback registered only after
        // it.
        MsnTest::SetUp();
        heard.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
    }
    void TearDown() override {
        // Unregisters every code before the base TearDown runs, the reverse of SetUp's order.
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        heard.clear();
        MsnTest::TearDown();
    }
    // The mission context kept in the prop slot; tests read and set its fields directly, such as
    // missionMap, stateFlags, mapId and serverText.
    static MsCli::CContext* Context() { return static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)); }
    // Returns the recorded codes in order and clears the record, so each call sees only broadcasts
    // since the previous call or clear.
    static std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const Heard& h : heard)
            codes.push_back(h.code);
        heard.clear();
        return codes;
    }
    // Copies the float's four bytes into an integer with memcpy, which reads its bit pattern
    // without breaking aliasing rules.
    static uint32_t Bits(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
    // Sends a 186 record: field 1 the text, 2 the flags, 3 the elapsed milliseconds, 4 the
    // duration, where 0 makes the clock count up.
    static void Clock(const std::wstring& text, uint32_t flags, uint32_t elapsed, uint32_t duration) {
        MsCliOnMsg186(MsCliRecord(k186).Text(1, text).U32(2, flags).U32(3, elapsed).U32(4, duration).Data(),
                      nullptr);
    }
    // Sends a 1A5 record: label Encoded(1643), an empty tip, the style byte (0xFE by default, read
    // back as -2), rate per second, starting value, then 11 and 12 as the two display values.
    static void Bar(uint32_t index, float rate, float value, uint32_t style = 0xFE) {
        MsCliOnMsg1A5(MsCliRecord(k1A5)
                          .U32(1, index)
                          .Text(2, Encoded(1643))
                          .Text(3, L"")
                          .U32(4, style)
                          .F32(5, rate)
                          .F32(6, value)
                          .U32(7, 11)
                          .U32(8, 12)
                          .Data(),
                      nullptr);
    }
    // Seeds the out value with 0xDEAD and answers 0xFFFFFFFF when no clock exists, a number no
    // tested time reaches.
    static uint32_t ClockTime() {
        uint32_t t = 0xDEAD;
        return MsCliGetClockTime(&t) ? t : 0xFFFFFFFF;
    }
};

}  // namespace

// Bars move by rate times seconds and are held within 0 to 1 once they reach an end.
TEST_F(MsCliMission, BarRunsToItsEndAndStays) {
    Bar(4, 0.5f, 0.8f);
    Bar(5, -2.0f, 0.5f);
    MsCliProgressInfo info;
    const struct {
        float seconds;
        float four, five;
    } kSteps[] = {{0.2f, 0.9f, 0.1f}, {0.2f, 1.0f, 0.0f}, {0.4f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.four);
        MsCliAdvanceProgress(step.seconds);
        ASSERT_EQ(1u, MsCliGetProgressBar(4, &info));
        EXPECT_NEAR(step.four, info.value, 1e-6f);
        EXPECT_LE(info.value, 1.0f);
        ASSERT_EQ(1u, MsCliGetProgressBar(5, &info));
        EXPECT_NEAR(step.five, info.value, 1e-6f);
        EXPECT_GE(info.value, 0.0f);
    }
    ASSERT_EQ(1u, MsCliGetProgressBar(4, &info));
    EXPECT_EQ(4u, info.index);
    EXPECT_STREQ(Encoded(1643).c_str(), info.textA);
    EXPECT_EQ(nullptr, info.textB);  // an empty text is none
    EXPECT_EQ(-2, info.style);       // a signed byte
    EXPECT_EQ(0.5f, info.rate);
    EXPECT_EQ(11u, info.display1);
    EXPECT_EQ(12u, info.display2);
    // A bar that does not exist answers 0 and its info comes back zeroed, with a null label.
    EXPECT_EQ(0u, MsCliGetProgressBar(6, &info));
    EXPECT_EQ(0u, info.index);
    EXPECT_EQ(nullptr, info.textA);
    EXPECT_EQ(0.0f, info.value);
}

TEST_F(MsCliMission, BarChangesAndItsRemovalAnnounceTheBarStillThere) {
    Bar(2, 0.0f, 1.5f);  // a value past the end is kept at the end
    // A 1A7 update for bar 2: style 3, rate 0.25, value 0.5, display values 7 and 8.
    MsCliOnMsg1A7(MsCliRecord(k1A7).U32(1, 2).U32(2, 3).F32(3, 0.25f).F32(4, 0.5f).U32(5, 7).U32(6, 8).Data(),
                  nullptr);
    MsCliProgressInfo info;
    ASSERT_EQ(1u, MsCliGetProgressBar(2, &info));
    EXPECT_EQ(3, info.style);
    EXPECT_EQ(0.25f, info.rate);
    EXPECT_EQ(0.5f, info.value);
    EXPECT_EQ(7u, info.display1);
    // A 1A8 text change: the empty label becomes null and the tip becomes "West".
    MsCliOnMsg1A8(MsCliRecord(k1A8).U32(1, 2).Text(2, L"").Text(3, L"West").Data(), nullptr);
    ASSERT_EQ(1u, MsCliGetProgressBar(2, &info));
    EXPECT_EQ(nullptr, info.textA);
    EXPECT_STREQ(L"West", info.textB);
    // A 1A6 record removes bar 2.
    MsCliOnMsg1A6(MsCliRecord(k1A6).U32(1, 2).Data(), nullptr);
    EXPECT_EQ(0u, MsCliGetProgressBar(2, &info));

    // One add, one change for each of 1A7 and 1A8, and one removal, each carrying the bar index 2
    // as wparam.
    ASSERT_EQ(4u, heard.size());
    const uint32_t kCodes[] = {kMsCliEventBarAdded.code, kMsCliEventBarChanged.code, kMsCliEventBarChanged.code,
                               kMsCliEventBarRemoved.code};
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kCodes[i], heard[i].code);
        EXPECT_EQ(std::vector<uint32_t>{2}, heard[i].words);
        EXPECT_EQ(1u, heard[i].barShown);  // the removal is told before the bar goes
    }
    // None of these steps logs a line.
    EXPECT_TRUE(lines.empty());
}

// The server's mistakes with bars are logged and change nothing: among them
// a label that is no encoded string and a tip that a text argument cannot
// carry, which the display would reach with an assertion.
TEST_F(MsCliMission, BarErrorsAreRefused) {
    // Bar 3 is the baseline every case must leave untouched.
    Bar(3, 0.5f, 0.25f);
    // Drops bar 3's added event so each case can expect no events at all.
    Codes();
    // Each case sends one faulty message; routine is the text given to ExpectOneLine for the
    // single line it must log.
    const struct {
        const char* what;
        void (*send)();
        const wchar_t* routine;
    } kCases[] = {
        {"occupied slot", [] { Bar(3, 1.0f, 0.75f); }, L"MsCliOnMsg1A5()"},
        {"index past the last", [] { Bar(32, 1.0f, 0.75f); }, L"MsCliOnMsg1A5()"},
        {"index 255", [] { Bar(255, 1.0f, 0.75f); }, L"MsCliOnMsg1A5()"},
        {"missing bar removed", [] { MsCliOnMsg1A6(MsCliRecord(k1A6).U32(1, 4).Data(), nullptr); },
         L"MsCliOnMsg1A6()"},
        {"removal past the last", [] { MsCliOnMsg1A6(MsCliRecord(k1A6).U32(1, 200).Data(), nullptr); },
         L"MsCliOnMsg1A6()"},
        {"missing bar updated",
         [] { MsCliOnMsg1A7(MsCliRecord(k1A7).U32(1, 31).F32(3, 1.0f).F32(4, 1.0f).Data(), nullptr); },
         L"MsCliOnMsg1A7()"},
        {"missing bar's texts", [] { MsCliOnMsg1A8(MsCliRecord(k1A8).U32(1, 0).Text(2, Encoded(1)).Data(), nullptr); },
         L"MsCliOnMsg1A8()"},
        {"plain label", [] { MsCliOnMsg1A5(MsCliRecord(k1A5).U32(1, 4).Text(2, L"Gate").Data(), nullptr); },
         L"MsCliOnMsg1A5(): progress bar 4 label is not a valid encoded string"},
        {"tip with U+0001", [] {
             // A tip holding U+0001, below the U+000A limit the line names.
             MsCliOnMsg1A5(MsCliRecord(k1A5).U32(1, 4).Text(2, Encoded(1)).Text(3, L"a\x0001z").Data(), nullptr);
         },
         L"MsCliOnMsg1A5(): progress bar 4 tip holds a character below U+000A"},
        {"changed to a plain label",
         [] { MsCliOnMsg1A8(MsCliRecord(k1A8).U32(1, 3).Text(2, L"Gate").Data(), nullptr); },
         L"MsCliOnMsg1A8(): progress bar 3 label is not a valid encoded string"},
        {"changed to a broken label", [] {
             // A two-word string the encoded-string check rejects.
             const wchar_t broken[] = {0x0101, 0x0101, 0};
             MsCliOnMsg1A8(MsCliRecord(k1A8).U32(1, 3).Text(2, broken).Data(), nullptr);
         },
         L"MsCliOnMsg1A8(): progress bar 3 label is not a valid encoded string"},
        {"tip changed to hold U+0003", [] {
             // The tip is changed to U+0003 alone.
             MsCliOnMsg1A8(MsCliRecord(k1A8).U32(1, 3).Text(2, Encoded(1)).Text(3, L"\x0003").Data(), nullptr);
         },
         L"MsCliOnMsg1A8(): progress bar 3 tip holds a character below U+000A"},
    };
    // After each case: exactly one line, no broadcast, bar 3 with its rate, value and label as
    // before, and no other index holding a bar.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        k.send();
        ExpectOneLine(k.routine);
        EXPECT_TRUE(Codes().empty());
        MsCliProgressInfo info;
        ASSERT_EQ(1u, MsCliGetProgressBar(3, &info));
        EXPECT_EQ(0.5f, info.rate);
        EXPECT_EQ(0.25f, info.value);
        EXPECT_STREQ(Encoded(1643).c_str(), info.textA);
        // Every index below kMsCliProgressBars answers 1 only for bar 3; a failed add must not
        // leave a bar behind.
        for (uint32_t other = 0; other < kMsCliProgressBars; ++other)
            EXPECT_EQ(other == 3, MsCliGetProgressBar(other, &info) == 1) << other;
    }
}

// The clock counts down from the server's elapsed time; a correction only
// moves it towards less elapsed time while it runs.
TEST_F(MsCliMission, ClockTakesOnlyCorrectionsThatShowLessElapsed) {
    // The clock's start lies before the millisecond clock's zero: it wraps.
    Clock(Encoded(1643), 2, 10000, 60000);
    // Even with no clock before it, a 186 first broadcasts a clock removal, then the new clock.
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(kMsCliEventClockRemoved.code, heard[0].code);
    EXPECT_EQ(kMsCliEventClock.code, heard[1].code);
    // Flags 2 are recorded as flag0 0 and flag1 1.
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), heard[1].words);
    EXPECT_EQ(Encoded(1643), heard[1].text);
    heard.clear();
    // 60000 duration - 10000 elapsed = 50000 left.
    EXPECT_EQ(50000u, ClockTime());
    TimeOverrideAdvance(5000);
    // 5000 ms later the local elapsed is 15000, so 45000 is left.
    EXPECT_EQ(45000u, ClockTime());

    // Running corrections: 20000 and 15000 are not less than the local 15000 and are ignored;
    // 12000 gives 60000 - 12000 = 48000 and an event; 13000 is more than the new 12000 and is
    // ignored.
    const struct {
        uint32_t elapsed;
        uint32_t shown;  // after the message
        bool told;
    } kRunning[] = {
        {20000, 45000, false},  // more elapsed than the local 15000
        {15000, 45000, false},  // the same
        {12000, 48000, true},
        {13000, 48000, false},
    };
    for (const auto& k : kRunning) {
        SCOPED_TRACE(k.elapsed);
        // A 185 record carries only the elapsed time.
        MsCliOnMsg185(MsCliRecord(k185).U32(1, k.elapsed).Data(), nullptr);
        EXPECT_EQ(k.shown, ClockTime());
        EXPECT_EQ(k.told ? std::vector<uint32_t>{kMsCliEventClock.code} : std::vector<uint32_t>{}, Codes());
    }

    // A 187 record sets 30000 elapsed and stops the clock without an event; 60000 - 30000 = 30000
    // is shown.
    MsCliOnMsg187(MsCliRecord(k187).U32(1, 30000).Data(), nullptr);
    EXPECT_TRUE(Codes().empty());
    TimeOverrideAdvance(7000);
    EXPECT_EQ(30000u, ClockTime());  // stopped
    const struct {
        uint32_t elapsed;
        uint32_t shown;
        bool told;
    } kStopped[] = {{30000, 30000, false}, {35000, 25000, true}, {5000, 55000, true}, {70000, 0, true}};
    for (const auto& k : kStopped) {
        SCOPED_TRACE(k.elapsed);
        MsCliOnMsg185(MsCliRecord(k185).U32(1, k.elapsed).Data(), nullptr);
        EXPECT_EQ(k.shown, ClockTime());
        EXPECT_EQ(k.told ? std::vector<uint32_t>{kMsCliEventClock.code} : std::vector<uint32_t>{}, Codes());
    }

    // A 188 record changes the text and flags and broadcasts the clock again; flags 1 are recorded
    // as {1, 1}.
    MsCliOnMsg188(MsCliRecord(k188).Text(1, Encoded(1644)).U32(2, 1).Data(), nullptr);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), heard[0].words);
    EXPECT_EQ(Encoded(1644), heard[0].text);
    heard.clear();

    // A 184 record removes the clock with one event, after which MsCliGetClockTime answers 0.
    MsCliOnMsg184(MsCliRecord(k184).Data(), nullptr);
    EXPECT_EQ(std::vector<uint32_t>{kMsCliEventClockRemoved.code}, Codes());
    uint32_t t = 77;
    EXPECT_EQ(0u, MsCliGetClockTime(&t));
    EXPECT_TRUE(lines.empty());
}

// With duration 0 the clock counts up: 1500 elapsed + 2500 = 4000.
TEST_F(MsCliMission, ClockWithoutDurationCountsUp) {
    Clock(L"", 0, 1500, 0);
    TimeOverrideAdvance(2500);
    EXPECT_EQ(4000u, ClockTime());
}

// A new clock: the old one is announced gone while it still exists, then
// freed, then the new one is announced.
TEST_F(MsCliMission, NewClockReplacesTheOldInOrder) {
    // Old clock of 9000 ms; after 1000 ms it shows 8000 in the removal event, and the new one
    // shows its full 4000.
    Clock(Encoded(1), 0, 0, 9000);
    heard.clear();
    TimeOverrideAdvance(1000);
    Clock(Encoded(2), 1, 0, 4000);
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(kMsCliEventClockRemoved.code, heard[0].code);
    EXPECT_EQ(1u, heard[0].clockShown);
    EXPECT_EQ(8000u, heard[0].clockTime);
    EXPECT_EQ(kMsCliEventClock.code, heard[1].code);
    EXPECT_EQ(4000u, heard[1].clockTime);
    EXPECT_EQ(Encoded(2), heard[1].text);
}

// The clock's text is shown as an encoded string: a plain or broken one
// goes with a line, and the clock runs without it.
TEST_F(MsCliMission, ClockTextThatIsNoEncodedStringGoes) {
    // A plain word, and a single 0xFFFF character; neither passes as an encoded string.
    const std::wstring kBad[] = {L"Defend", std::wstring(1, wchar_t(0xFFFF))};
    for (const std::wstring& bad : kBad) {
        SCOPED_TRACE(bad.size());
        // The clock is still created with an empty text, runs its full 9000, and both of its
        // events are sent.
        Clock(bad, 0, 0, 9000);
        ExpectOneLine(L"MsCliOnMsg186(): the clock's text is not a valid encoded string");
        ASSERT_EQ(2u, heard.size());
        EXPECT_EQ(kMsCliEventClock.code, heard[1].code);
        EXPECT_EQ(L"", heard[1].text);
        EXPECT_EQ(9000u, ClockTime());
        heard.clear();
        // A 188 with the same text is refused in the same way, and its event carries an empty
        // text.
        MsCliOnMsg188(MsCliRecord(k188).Text(1, bad).U32(2, 1).Data(), nullptr);
        ExpectOneLine(L"MsCliOnMsg188(): the clock's text is not a valid encoded string");
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(L"", heard[0].text);
        heard.clear();
    }
}

// 185, 187 and 188 with no clock each log one line and broadcast nothing.
TEST_F(MsCliMission, ClockMessagesWithoutAClockAreLogged) {
    MsCliOnMsg185(MsCliRecord(k185).U32(1, 5).Data(), nullptr);
    ExpectOneLine(L"MsCliOnMsg185()");
    MsCliOnMsg187(MsCliRecord(k187).U32(1, 5).Data(), nullptr);
    ExpectOneLine(L"MsCliOnMsg187()");
    MsCliOnMsg188(MsCliRecord(k188).Text(1, L"x").Data(), nullptr);
    ExpectOneLine(L"MsCliOnMsg188()");
    EXPECT_TRUE(heard.empty());
}

TEST_F(MsCliMission, ScoreEntriesAndTheirTimers) {
    // Sends a 1AB score entry: index, flags, duration, first text "Kills", a value, an empty
    // second text, then three extra numbers.
    const auto set = [](uint32_t index, uint32_t flags, uint32_t duration) {
        MsCliOnMsg1AB(MsCliRecord(k1AB)
                          .U32(1, index)
                          .U32(2, flags)
                          .U32(3, duration)
                          .Text(4, L"Kills")
                          .U32(5, 17)
                          .Text(6, L"")
                          .U32(7, 0xAABBCCDD)
                          .U32(8, 5)
                          .U32(9, 6)
                          .Data(),
                      nullptr);
    };
    set(1, 0, 5000);  // no timer: flag bit 1 is clear
    set(2, 2, 5000);
    set(3, 2, 0);
    // Each entry broadcasts one score event; the first's numbers are index, flags, duration, value
    // and the three extras.
    ASSERT_EQ(3u, heard.size());
    EXPECT_EQ(kMsCliEventScore.code, heard[0].code);
    EXPECT_EQ((std::vector<uint32_t>{1, 0, 5000, 17, 0xAABBCCDD, 5, 6}), heard[0].words);
    EXPECT_EQ(L"Kills|", heard[0].text);
    heard.clear();
    // Entry 1 has no timer and answers 0; entry 2 starts at its 5000.
    EXPECT_EQ(0u, MsCliGetScoreTime(1));
    EXPECT_EQ(5000u, MsCliGetScoreTime(2));
    TimeOverrideAdvance(1000);
    EXPECT_EQ(0u, MsCliGetScoreTime(1));
    EXPECT_EQ(4000u, MsCliGetScoreTime(2));
    // Entry 3 has a timer with duration 0 and counts up: 1000 after 1000 ms.
    EXPECT_EQ(1000u, MsCliGetScoreTime(3));

    // A 1AE record sets entry 2's timer to 2500 and holds it: 1000 ms later it still shows 2500.
    MsCliOnMsg1AE(MsCliRecord(k1AE).U32(1, 2).U32(2, 2500).Data(), nullptr);
    TimeOverrideAdvance(1000);
    EXPECT_EQ(2500u, MsCliGetScoreTime(2));
    // A 1AD record restarts the countdown from the held 2500, to 2000 after 500 ms; its second
    // field does not change that result.
    MsCliOnMsg1AD(MsCliRecord(k1AD).U32(1, 2).U32(2, 99).Data(), nullptr);
    TimeOverrideAdvance(500);
    EXPECT_EQ(2000u, MsCliGetScoreTime(2));
    // A start of a running timer, of an entry without one or of none
    // changes nothing.
    MsCliOnMsg1AD(MsCliRecord(k1AD).U32(1, 2).Data(), nullptr);
    MsCliOnMsg1AD(MsCliRecord(k1AD).U32(1, 1).Data(), nullptr);
    MsCliOnMsg1AD(MsCliRecord(k1AD).U32(1, 9).Data(), nullptr);
    // Setting the time of entry 1, which has no timer, leaves it at 0.
    MsCliOnMsg1AE(MsCliRecord(k1AE).U32(1, 1).U32(2, 10).Data(), nullptr);
    EXPECT_EQ(2000u, MsCliGetScoreTime(2));
    EXPECT_EQ(0u, MsCliGetScoreTime(1));
    EXPECT_TRUE(lines.empty());

    // Entries with and without timers are removed alike.
    for (uint32_t index : {1u, 2u}) {
        SCOPED_TRACE(index);
        MsCliOnMsg1AC(MsCliRecord(k1AC).U32(1, index).Data(), nullptr);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(kMsCliEventScoreRemoved.code, heard[0].code);
        EXPECT_EQ(std::vector<uint32_t>{index}, heard[0].words);
        heard.clear();
        // Removal empties the entry's slot in the context's scores table.
        EXPECT_EQ(nullptr, Context()->scores[index]);
    }
    // Removing entry 2 again finds nothing and logs through MsnScoreDelete.
    MsCliOnMsg1AC(MsCliRecord(k1AC).U32(1, 2).Data(), nullptr);
    ExpectOneLine(L"MsnScoreDelete()");
    EXPECT_TRUE(heard.empty());
}

// Pieces that would carry the server text past its bound are refused with
// a line; the text kept so far is still shown whole.
TEST_F(MsCliMission, ServerTextStopsAtItsBound) {
    // 121 characters per piece. If the bound is the 16384 the line names, whole is 135 pieces or
    // 16335 characters, and a 136th would reach 16456.
    const std::wstring piece(121, L'z');
    const uint32_t whole = kMsCliServerTextMax / 121;
    for (uint32_t i = 0; i < whole; ++i)
        MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, piece).Data(), nullptr);
    EXPECT_TRUE(lines.empty());
    // The piece that would pass the bound is refused whole, not cut.
    MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, piece).Data(), nullptr);
    ExpectOneLine(L"MsCliOnMsg1B4(): the server text would pass 16384 characters");
    // The refused piece leaves the kept count unchanged.
    EXPECT_EQ(whole * 121, Context()->serverText.Count());
    // A 180 record shows the text kept so far as one server-text event.
    MsCliOnMsg180(MsCliRecord(k180).Data(), nullptr);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(size_t(whole) * 121, heard[0].text.size());
}

// 0x180 shows the joined text as a notification's plain text argument: a
// text with a character below U+000A in any piece is refused with a line,
// and the buffer starts again.
TEST_F(MsCliMission, AServerTextATextArgumentCannotCarryIsRefused) {
    // The bad character sits inside the first piece in one case and opens the second piece in the
    // other, so every piece is checked, not only the first.
    static const struct {
        const char* name;
        std::wstring first, second;
    } kCases[] = {
        {"U+0001 in the first piece", std::wstring(L"Fir") + wchar_t(1) + L"st", L"second"},
        {"U+0009 opening the second", L"First", std::wstring(1, wchar_t(9)) + L"second"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, c.first).Data(), nullptr);
        MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, c.second).Data(), nullptr);
        // Only 180 reports the problem; the two 1B4 pieces are taken without a line.
        MsCliOnMsg180(MsCliRecord(k180).Data(), nullptr);
        ExpectOneLine(L"MsCliOnMsg180(): the server text holds a character below U+000A");
        EXPECT_TRUE(heard.empty());
        // The refusal empties the buffer.
        EXPECT_EQ(0u, Context()->serverText.Count());
    }
}

TEST_F(MsCliMission, ServerTextPiecesAreJoined) {
    // Pieces are kept without a broadcast until 180 shows them.
    MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, L"First half, ").Data(), nullptr);
    MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, std::wstring(121, L'y')).Data(), nullptr);
    EXPECT_TRUE(heard.empty());
    MsCliOnMsg180(MsCliRecord(k180).Data(), nullptr);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(kMsCliEventServerText.code, heard[0].code);
    EXPECT_EQ(L"First half, " + std::wstring(121, L'y'), heard[0].text);
    heard.clear();

    // The buffer starts again; 0x17F shows it, an encoded string, in the
    // flag's colour.
    const Words go = WordsOf(TextEncodeStringArgs(1643, 1, 70000u, 0));
    for (uint32_t flag : {1u, 0u}) {
        SCOPED_TRACE(flag);
        // Sends all of go's words except the last; the banner's title must still equal the whole
        // of go.
        MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, std::wstring(go.begin(), go.end() - 1)).Data(), nullptr);
        // A 17F record shows the buffer as a banner, its colour picked by the flag.
        MsCliOnMsg17F(MsCliRecord(k17F).U32(1, flag).Data(), nullptr);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(kChCliEventBanner.code, heard[0].code);
        EXPECT_EQ(go, heard[0].encoded);
        EXPECT_TRUE(heard[0].second.empty());
        // No subtitle shown, then colour 0xFF00FF00 for flag 1 and 0xFFFF0000 for flag 0.
        EXPECT_EQ((std::vector<uint32_t>{0, flag ? 0xFF00FF00u : 0xFFFF0000u}), heard[0].words);
        EXPECT_EQ(L"default time", heard[0].text);
        heard.clear();
    }
    // A text that is no encoded string is refused with a line, and goes.
    MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, L"Go").Data(), nullptr);
    MsCliOnMsg17F(MsCliRecord(k17F).U32(1, 1).Data(), nullptr);
    ExpectOneLine(L"MsCliOnMsg17F(): the server text is not a valid encoded string");
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(0u, Context()->serverText.Count());
}

TEST_F(MsCliMission, PassedOnMessages) {
    // Read as four little-endian 32-bit numbers, 1 to 4, as the expected words show.
    const uint8_t block[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    const uint8_t bytes[3] = {9, 8, 7};
    MsCliOnMsg18D(
        MsCliRecord(k18D).Bytes(1, block, 16).Text(2, L"Ranger").U32(3, 0x1234).U32(4, 3).Bytes(5, bytes, 3).Data(),
        nullptr);
    MsCliOnMsg190(MsCliRecord(k190).U32(1, 0xCAFE).Data(), nullptr);
    MsCliOnMsg191(MsCliRecord(k191).U32(1, 4).Data(), nullptr);
    // Two 199 records, recorded as {0, 1} and {0, 0}.
    MsCliOnMsg199(MsCliRecord(k199).U32(1, 2).Data(), nullptr);
    MsCliOnMsg199(MsCliRecord(k199).U32(1, 1).Data(), nullptr);
    // A 1B6 record is passed on as its three numbers.
    MsCliOnMsg1B6(MsCliRecord(k1B6).U32(1, 0xFFFF).U32(2, 3).U32(3, 0x80000000).Data(), nullptr);
    const struct {
        uint32_t code;
        std::vector<uint32_t> words;
    } kExpected[] = {
        {kMsCliEventBlock.code, {1, 2, 3, 4, 0x1234, 3, 9, 8, 7}},
        {kMsCliEventCreateRefused.code, {0xCAFE}},
        {kMsCliEventCredits.code, {4}},
        {kMsCliEventUnreadFlag.code, {0, 1}},
        {kMsCliEventUnreadFlag.code, {0, 0}},
        {kMsCliEventSummaryRequest.code, {0xFFFF, 3, 0x80000000}},
    };
    // Every handler sends exactly one event, in the order the messages were sent.
    ASSERT_EQ(std::size(kExpected), heard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kExpected[i].code, heard[i].code);
        EXPECT_EQ(kExpected[i].words, heard[i].words);
    }
    EXPECT_EQ(L"Ranger", heard[0].text);
}

// ---- Teams and announcements -------------------------------------------------------

namespace {

// Adds builders for team records (1B2) and their party (1B1) and guild (1B3) details.
class MsCliTeams : public MsCliMission {
protected:
    // Field 1 the index, 2 the agent, 3 the flags, 4 the team, 5 the colour, 6 the name.
    static void AddTeam(uint32_t index, uint32_t agent, uint32_t flags, uint32_t team, uint32_t colour,
                        const std::wstring& name) {
        MsCliOnMsg1B2(
            MsCliRecord(k1B2).U32(1, index).U32(2, agent).U32(3, flags).U32(4, team).U32(5, colour).Text(6, name).Data(),
            nullptr);
    }
    static void PartyDetails(uint32_t index, uint32_t a, uint32_t b, const std::wstring& name) {
        MsCliOnMsg1B1(MsCliRecord(k1B1).U32(1, index).U32(2, a).U32(3, b).Text(4, name).Data(), nullptr);
    }
    // Fields 2 to 8 get 10 to 16, the seven emblem words TeamReads expects; 9 and 10 are the two
    // values, 11 the guild name and 12 the tag.
    static void GuildDetails(uint32_t index, uint32_t a, uint32_t b, const std::wstring& guild,
                             const std::wstring& tag) {
        MsCliRecord r(k1B3);
        r.U32(1, index);
        for (uint32_t i = 0; i < 7; ++i)
            r.U32(2 + i, 10 + i);
        r.U32(9, a).U32(10, b).Text(11, guild).Text(12, tag);
        MsCliOnMsg1B3(r.Data(), nullptr);
    }
    // Setting missionMap is what team reads need; without it the death test below exits.
    static void EnterMission() { Context()->missionMap = 1; }
};

}  // namespace

TEST_F(MsCliTeams, TeamReads) {
    EnterMission();
    AddTeam(3, 0x500, 1, 2, 4, L"Blue");
    AddTeam(1, 0x501, 2 | kMsCliTeamEmblem, 5, 6, L"Red");
    AddTeam(7, 0x500, 0, 1, 3, L"Also");
    AddTeam(4, 0x502, kMsCliTeamEmblem, 1, 3, L"Plain");
    PartyDetails(3, 100, 200, L"Party");
    GuildDetails(1, 300, 400, L"Guild", L"ABCDE");
    EXPECT_TRUE(lines.empty());

    // Four entries, at indexes 3, 1, 7 and 4.
    EXPECT_EQ(4u, MsCliGetTeamCount());
    Array<uint32_t> agents;
    // The 9 already in the array stays; the listing appends after it.
    agents.Add(9);
    MsCliListTeamAgents(&agents);
    // Agents follow the order the teams were added, not their indexes, and a repeated agent
    // appears twice.
    EXPECT_EQ((std::vector<uint32_t>{9, 0x500, 0x501, 0x500, 0x502}),
              std::vector<uint32_t>(agents.begin(), agents.end()));
    EXPECT_EQ(1u, MsCliIsTeamAgent(0x501));
    EXPECT_EQ(0u, MsCliIsTeamAgent(0x503));
    // The second argument picks among entries with the same agent: 0 finds index 3, 1 finds index
    // 7, and 2 finds none and answers 0.
    EXPECT_EQ(3u, MsCliFindTeamIndex(0x500, 0));
    EXPECT_EQ(7u, MsCliFindTeamIndex(0x500, 1));
    EXPECT_EQ(0u, MsCliFindTeamIndex(0x500, 2));

    const struct {
        uint32_t index;
        uint32_t team, colour, a, b;
        bool emblem;
    } kCases[] = {
        {3, 2, 4, 100, 200, false}, {1, 5, 6, 300, 400, true}, {7, 1, 3, 0, 0, false},
        {4, 1, 3, 0, 0, false},     {2, 0, 7, 0, 0, false},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.index);
        EXPECT_EQ(k.team, MsCliGetAgentTeam(k.index));
        EXPECT_EQ(k.colour, MsCliGetTeamColour(k.index));
        EXPECT_EQ(k.a, MsCliGetTeamValueA(k.index));
        EXPECT_EQ(k.b, MsCliGetTeamValueB(k.index));
        const uint32_t* emblem = MsCliGetTeamEmblem(k.index);
        ASSERT_EQ(k.emblem, emblem != nullptr);
        if (emblem)
            EXPECT_EQ((std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16}), std::vector<uint32_t>(emblem, emblem + 7));
    }
    // An index with no entry is named by encoded string 3.
    EXPECT_EQ(WordsOf(TextEncodeString(3)), WordsOf(MsCliGetTeamDisplayName(2)));
    // Party details name team 3 by string 8 with the party name as argument.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Party", 0)), WordsOf(MsCliGetTeamDisplayName(3)));
    // The tag keeps four characters.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(2654, 7, L"Guild", 8, L"ABCD", 0)), WordsOf(MsCliGetTeamDisplayName(1)));
    // Team 7, with flags 0, is named by string 2656 with its own name.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(2656, 7, L"Also", 0)), WordsOf(MsCliGetTeamDisplayName(7)));

    // The reset empties the table; EnterMission is needed again before reading.
    MsCliReset(Context());
    EnterMission();
    EXPECT_EQ(0u, MsCliGetTeamCount());
}

// The table's own refusals: an index in use or past its bound, a detail
// the entry's flags do not allow or for no entry.
TEST_F(MsCliTeams, TeamErrorsAreRefused) {
    EnterMission();
    AddTeam(3, 0x500, 1, 2, 4, L"Blue");
    AddTeam(5, 0x600, 2, 3, 4, L"Green");
    // Team 3 has flag 1, which allows party details; team 5 has flag 2, which allows guild
    // details.
    const struct {
        const char* what;
        void (*send)();
        const wchar_t* routine;
    } kCases[] = {
        {"index in use", [] { AddTeam(3, 0x700, 3, 6, 6, L"Other"); }, L"MsnTeamCreate()"},
        {"index past the bound", [] { AddTeam(0xFFFF, 0x700, 3, 6, 6, L"Far"); }, L"MsnTeamCreate()"},
        {"party details without the flag", [] { PartyDetails(5, 1, 2, L"x"); }, L"MsnTeamSetDetailA()"},
        {"guild details without the flag", [] { GuildDetails(3, 1, 2, L"x", L"y"); }, L"MsnTeamSetDetailB()"},
        {"details for no entry", [] { PartyDetails(4, 1, 2, L"x"); }, L"MsnTeamSetDetailA()"},
    };
    // After each refusal both teams remain, agent 0x700 is absent, team 3 keeps its team number,
    // and neither got values.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        k.send();
        ExpectOneLine(k.routine);
        EXPECT_EQ(2u, MsCliGetTeamCount());
        EXPECT_EQ(0u, MsCliIsTeamAgent(0x700));
        EXPECT_EQ(2u, MsCliGetAgentTeam(3));
        EXPECT_EQ(0u, MsCliGetTeamValueA(3));
        EXPECT_EQ(0u, MsCliGetTeamValueA(5));
    }
}

// The windows show a team's names as plain text arguments: a team or its
// details with a name holding a character below U+000A are refused with a
// line, and the table keeps what it had.
TEST_F(MsCliTeams, TeamNamesATextArgumentCannotCarryAreRefused) {
    EnterMission();
    AddTeam(3, 0x500, 1, 2, 4, L"Blue");
    AddTeam(5, 0x600, 2, 3, 4, L"Green");
    // A name with U+0001 inside it, and below it one opening with U+0009.
    const std::wstring inside = std::wstring(L"R") + wchar_t(1) + L"ed";
    const std::wstring first = std::wstring(1, wchar_t(9)) + L"AB";
    const struct {
        const char* what;
        // std::function, because these lambdas capture the two names and cannot become plain
        // function pointers.
        std::function<void()> send;
        const wchar_t* line;
    } kCases[] = {
        {"a new team", [&] { AddTeam(4, 0x700, 1, 6, 6, inside); }, L"MsCliOnMsg1B2(4): a name holds a character"},
        {"party details", [&] { PartyDetails(3, 1, 2, inside); }, L"MsCliOnMsg1B1(3): a name holds a character"},
        {"guild details, guild", [&] { GuildDetails(5, 1, 2, inside, L"AB"); },
         L"MsCliOnMsg1B3(5): a name holds a character"},
        {"guild details, tag", [&] { GuildDetails(5, 1, 2, L"Guild", first); },
         L"MsCliOnMsg1B3(5): a name holds a character"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        k.send();
        ExpectOneLine(k.line);
        EXPECT_EQ(2u, MsCliGetTeamCount());
        EXPECT_EQ(0u, MsCliIsTeamAgent(0x700));
        EXPECT_EQ(0u, MsCliGetTeamValueA(3));
        EXPECT_EQ(0u, MsCliGetTeamValueA(5));
        // Team 3 takes party details and team 5 guild details; neither came.
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"", 0)), WordsOf(MsCliGetTeamDisplayName(3)));
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(2654, 7, L"", 8, L"", 0)), WordsOf(MsCliGetTeamDisplayName(5)));
    }
}

// Announcements by event code for the own team, another team and an
// observer: the text, whether it names the team, and the colour.
TEST_F(MsCliTeams, AnnouncementsFollowTheirTable) {
    // Row 1 is team 2 and row 2 is team 3: two colours, then the string naming the team.
    ConstColor::CTeam teams[3] = {};
    teams[1] = {0xFF111111, 0xFF222222, 1777, {}};  // team 2
    teams[2] = {0xFF333333, 0xFF444444, 1888, {}};  // team 3
    ConstTableSwap colours(ConstColorTeamTable(), std::vector<ConstColor::CTeam>(teams, teams + 3));

    // The own party: id 5, announced as the player's.
    PyCliHeard::Start();
    // The own entry: index 5, agent 0x900, team 2. Below it a foe: index 6, agent 0x901, team 3.
    MsCliOnMsg1B2(MsCliRecord(k1B2).U32(1, 5).U32(2, 0x900).U32(4, 2).U32(5, 2).Text(6, L"Own").Data(), nullptr);
    MsCliOnMsg1B2(MsCliRecord(k1B2).U32(1, 6).U32(2, 0x901).U32(4, 3).U32(5, 3).Text(6, L"Foe").Data(), nullptr);
    // These party messages make 5 the own party id, which the assert confirms.
    PyCliOnMsg1D7(MsCliRecord(PartyMsg::kS1D7).U32(1, 5).Data(), nullptr);
    PyCliOnMsg1D8(MsCliRecord(PartyMsg::kS1D8).U32(1, 5).Data(), nullptr);
    PyCliOnMsg1B7(MsCliRecord(PartyMsg::kS1B7).U32(1, 5).U32(2, 1).Data(), nullptr);
    ASSERT_EQ(5u, PyCliGetOwnPartyId());
    heard.clear();

    enum Who { kOwn, kOther, kObserver };
    constexpr uint32_t R = 0xFFFF0000, G = 0xFF00FF00, W = 0xFFFFFFFF;
    const uint32_t teamOwn = 0xFF222222, teamOther = 0xFF444444;  // observers see the team's second colour
    const struct {
        uint32_t code;
        Who who;
        uint32_t text;  // 0: nothing shown
        bool named;
        uint32_t colour;
    } kCases[] = {
        {0, kOwn, 2628, false, R},        {0, kOther, 0, false, 0},          {0, kObserver, 0, false, 0},
        {1, kOwn, 2629, false, R},        {1, kOther, 0, false, 0},          {2, kOwn, 2630, false, G},
        {2, kOther, 2631, false, R},      {2, kObserver, 2632, true, teamOther},
        {3, kOwn, 37712, false, G},       {3, kOther, 54519, false, R},      {3, kObserver, 54520, true, teamOwn},
        {4, kOwn, 2636, false, G},        {4, kOther, 2638, true, R},        {4, kObserver, 2638, true, teamOther},
        {5, kOwn, 2633, false, G},        {5, kOther, 2634, false, R},       {5, kObserver, 2635, true, teamOther},
        {6, kOwn, 2639, false, R},        {6, kOther, 0, false, 0},          {6, kObserver, 2640, true, teamOther},
        {7, kOther, 2641, false, W},      {8, kOwn, 2642, false, W},         {9, kOwn, 2643, false, G},
        {9, kOther, 2644, false, R},      {9, kObserver, 2645, true, teamOwn},
        {10, kOther, 28139, false, R},    {11, kOwn, 54746, false, R},       {11, kOther, 54745, false, G},
        {11, kObserver, 54747, true, W},  {12, kOwn, 58608, false, R},       {12, kOther, 58608, false, G},
        {12, kObserver, 58608, false, W}, {13, kOwn, 0, false, 0},           {15, kObserver, 2647, false, W},
        {16, kOther, 0, false, 0},        {16, kObserver, 2649, true, teamOther},
        {17, kObserver, 2651, true, teamOwn}, {18, kOwn, 0, false, 0},       {255, kObserver, 0, false, 0},
    };
    // For each row the observer state is set or cleared, the announcement is sent, and the text,
    // naming and colour are checked.
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << "code " << k.code << " who " << k.who);
        bool observing = k.who == kObserver;
        Context()->stateFlags = observing ? MsCli::kStateEntry : 0;
        // Observers watch: the own team's codes 3, 9 and 17 name the own entry.
        uint32_t agent = k.who == kOwn || (observing && (k.code == 3 || k.code == 9 || k.code == 17)) ? 0x900
                                                                                                       : 0x901;
        MsCliOnMsg195(MsCliRecord(k195).U32(1, k.code).U32(2, agent).Data(), nullptr);
        // A row with text 0 must show nothing.
        if (!k.text) {
            EXPECT_TRUE(heard.empty());
            heard.clear();
            continue;
        }
        ASSERT_EQ(1u, heard.size());
        // The team's name string comes from the swapped colour table: 1777 for team 2, 1888 for
        // team 3.
        uint32_t team = agent == 0x900 ? 1777 : 1888;
        // A named text takes the team's encoded name as its argument.
        Words expected = k.named ? WordsOf(TextEncodeStringArgs(k.text, 10, TextEncodeString(team), 0))
                                 : WordsOf(TextEncodeString(k.text));
        EXPECT_EQ(expected, heard[0].encoded);
        // words[1] holds the banner event's value, which is the colour here.
        EXPECT_EQ(k.colour, heard[0].words[1]);
        heard.clear();
    }
    EXPECT_TRUE(lines.empty());

    // An agent without an entry shows nothing; agent 0 takes text 3 for
    // the team and the side's colour.
    Context()->stateFlags = 0;
    // Agent 0x999 has no entry, so code 2 shows nothing.
    MsCliOnMsg195(MsCliRecord(k195).U32(1, 2).U32(2, 0x999).Data(), nullptr);
    EXPECT_TRUE(heard.empty());
    Context()->stateFlags = MsCli::kStateEntry;
    // An observer seeing code 4 for agent 0 gets text 2638 naming string 3, in green.
    MsCliOnMsg195(MsCliRecord(k195).U32(1, 4).U32(2, 0).Data(), nullptr);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(2638, 10, TextEncodeString(3), 0)), heard[0].encoded);
    EXPECT_EQ(G, heard[0].words[1]);
    heard.clear();
    PyCliHeard::Stop();
}

// Code 14 carries text 2653 as its second text for everyone; codes 16 and
// 17 carry the mission value to the own team, except on maps of types 0,
// 3 and 16.
TEST_F(MsCliTeams, AnnouncementSecondTexts) {
    PyCliHeard::Start();
    MsCliOnMsg1B2(MsCliRecord(k1B2).U32(1, 5).U32(2, 0x900).U32(4, 2).U32(5, 2).Text(6, L"Own").Data(), nullptr);
    PyCliOnMsg1D7(MsCliRecord(PartyMsg::kS1D7).U32(1, 5).Data(), nullptr);
    PyCliOnMsg1D8(MsCliRecord(PartyMsg::kS1D8).U32(1, 5).Data(), nullptr);
    PyCliOnMsg1B7(MsCliRecord(PartyMsg::kS1B7).U32(1, 5).U32(2, 1).Data(), nullptr);
    Context()->missionValue = 4321;
    heard.clear();

    // Code 14 for agent 0 shows text 2646 with second text 2653, in white.
    MsCliOnMsg195(MsCliRecord(k195).U32(1, 14).U32(2, 0).Data(), nullptr);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(WordsOf(TextEncodeString(2646)), heard[0].encoded);
    EXPECT_EQ(WordsOf(TextEncodeString(2653)), heard[0].second);
    EXPECT_EQ(0xFFFFFFFFu, heard[0].words[1]);
    heard.clear();

    // Maps 0 to 4 of types 0, 3, 16, 2 and 7; no map entered answers type 0.
    std::vector<ConstMission::CMap> rows(5);
    const uint32_t kTypes[] = {0, 3, 16, 2, 7};
    for (uint32_t i = 0; i < 5; ++i)
        rows[i].type = kTypes[i];
    // Swaps in these five map rows as the mission table.
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    const struct {
        uint32_t map;
        uint32_t code;
        bool withValue;
    } kCases[] = {{kMsCliNoMap, 16, false}, {0, 16, false}, {1, 17, false}, {2, 16, false},
                  {3, 16, true},            {4, 17, true}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.map);
        // mapId picks which row's type applies.
        Context()->mapId = k.map;
        MsCliOnMsg195(MsCliRecord(k195).U32(1, k.code).U32(2, 0x900).Data(), nullptr);
        ASSERT_EQ(1u, heard.size());
        EXPECT_EQ(WordsOf(TextEncodeString(k.code == 16 ? 2648 : 2650)), heard[0].encoded);
        if (k.withValue)
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(2652, 1, 4321u, 0)), heard[0].second);
        else
            EXPECT_TRUE(heard[0].second.empty());
        heard.clear();
    }
    // Observers get the team's text and no second one.
    Context()->stateFlags = MsCli::kStateEntry;
    // As an observer, code 16 brings no second text, even though mapId is still 4, of type 7.
    MsCliOnMsg195(MsCliRecord(k195).U32(1, 16).U32(2, 0x900).Data(), nullptr);
    ASSERT_EQ(1u, heard.size());
    EXPECT_TRUE(heard[0].second.empty());
    heard.clear();
    // Restores the map id so later announcements see no map.
    Context()->mapId = kMsCliNoMap;
    PyCliHeard::Stop();
}

// The game's end leaves nothing of the mission: clock, bars, scores,
// teams and a half-received server text are gone, without events.
TEST_F(MsCliTeams, ResetEmptiesTheMission) {
    // Fills every part: a clock, bars 0 and 31, a timed score entry, a team and half a server
    // text.
    Clock(Encoded(3), 0, 0, 9000);
    Bar(0, 0.1f, 0.1f);
    Bar(31, 0.1f, 0.1f);
    MsCliOnMsg1AB(MsCliRecord(k1AB).U32(1, 4).U32(2, 2).U32(3, 9000).Data(), nullptr);
    AddTeam(2, 0x500, 3, 1, 1, L"Blue");
    MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, L"stale").Data(), nullptr);
    heard.clear();

    // The reset sends no broadcast.
    MsCliReset(Context());
    EXPECT_TRUE(heard.empty());
    uint32_t t = 5;
    EXPECT_EQ(0u, MsCliGetClockTime(&t));
    MsCliProgressInfo info;
    EXPECT_EQ(0u, MsCliGetProgressBar(0, &info));
    EXPECT_EQ(0u, MsCliGetProgressBar(31, &info));
    EXPECT_EQ(0u, MsCliGetScoreTime(4));
    // Team reads still need a mission map after the reset.
    EnterMission();
    EXPECT_EQ(0u, MsCliIsTeamAgent(0x500));
    // The same indexes take new entries.
    Bar(0, 0.1f, 0.1f);
    AddTeam(2, 0x501, 0, 1, 1, L"Again");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(1u, MsCliGetProgressBar(0, &info));
    EXPECT_EQ(1u, MsCliIsTeamAgent(0x501));
    // A new text starts empty.
    heard.clear();
    // The shown text is "fresh" alone; "stale" went with the reset.
    MsCliOnMsg1B4(MsCliRecord(k1B4).Text(1, L"fresh").Data(), nullptr);
    MsCliOnMsg180(MsCliRecord(k180).Data(), nullptr);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(L"fresh", heard[0].text);
}

// Team reads outside a mission instance and an oversized 0x99 are the
// client's own mistakes.
TEST(MsCliMissionDeathTest, TeamReadOutsideAMission) {
    // A fresh interactive prop context has no mission context, so the team count read ends the
    // process with code 1 and output naming MsCliProgress.cpp.
    auto read = [] {
        ExeThreadSetSlots(PropContextCreate(kPropInteractive));
        MsCliGetTeamCount();
    };
    EXPECT_EXIT(read(), testing::ExitedWithCode(1), "MsCliProgress.cpp");
}

TEST(MsCliMissionDeathTest, Send99PastItsArray) {
    // One byte more than kMsCliSend99Max; the send ends the process with code 1 and output naming
    // MsCliApi.cpp.
    static const uint8_t bytes[kMsCliSend99Max + 1] = {};
    EXPECT_EXIT(MsCliSend99(kMsCliSend99Max + 1, bytes), testing::ExitedWithCode(1), "MsCliApi.cpp");
}
