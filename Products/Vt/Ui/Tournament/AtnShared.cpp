/*
 * Derives shared values and texts from a tournament record: the stage number that the party list
 * and viewer branch on, the start time as a file time, and the time, name and phase lines. The
 * stage comes from the status and the current round against the round count. For a kind-1
 * tournament, the name is built from a table of words chosen by the local month of its second
 * time; every other kind uses fixed words.
 */
#include "AtnLocal.h"
#include "ConstTime.h"
#include "ConstTournament.h"
#include "OsTime.h"
#include "TextApi.h"
#include "Time.h"

// What every page of the tournament window reads from a tournament record:
// its stage, its time line, its name and its phase.

namespace {

constexpr uint32_t kTextTimeLine = 61756, kTextNamePhrase = 88057;
constexpr uint32_t kArgA = 10, kArgB = 11, kArgC = 12;

// The words of a kind-1 tournament's name by the month of its second
// time: A, the three words of phrase B, C. Row 0 is for any other month.
struct CMonthWords {
    uint32_t a, x, y, z, c;
};
// The month is the row index, and a month outside 1 to 12 falls back to row 0.
constexpr CMonthWords kMonthWords[13] = {
    {10666, 10666, 10666, 10666, 10666}, {41160, 39732, 10696, 10690, 10666}, {39738, 22084, 22072, 22078, 10696},
    {10660, 10666, 41564, 39732, 10690}, {10702, 41564, 22078, 22084, 39738}, {39738, 22078, 22072, 10690, 10666},
    {22066, 22084, 10690, 22078, 39732}, {10660, 22078, 39732, 41564, 39738}, {10702, 10690, 22072, 10666, 41160},
    {41564, 10696, 41160, 22066, 39732}, {22072, 39732, 22084, 10702, 41564}, {41160, 22078, 10678, 22072, 22084},
    {10660, 10696, 10690, 10666, 39732},
};
constexpr uint32_t kKindZeroA = 76871, kKindZeroB = 76873, kKindZeroC = 76875;

}  // namespace

// Status 1 gives 0; otherwise current round 0 gives 1. With 5 rounds, current round 2 gives 2, and
// 5 or more gives 3.
uint32_t AtnTournamentStage(const MsCliTournament& t) {
    if (AtnStatus(t) == 1)
        return 0;
    const uint32_t current = AtnCurrentRound(t);
    if (current == 0)
        return 1;
    return current >= AtnRoundCount(t) ? 3 : 2;
}

uint64_t AtnTournamentStartFileTime(const MsCliTournament& t) {
    // A start time at or before the offset clamps to 0 seconds instead of wrapping around.
    const uint32_t seconds = t.startTime > kAtnUnixTo2001 ? t.startTime - kAtnUnixTo2001 : 0;
    return TimeSecondsToFileTime(seconds);
}

const uint16_t* AtnTournamentTimeText(const MsCliTournament& t) {
    return TextEncodeStringArgs(kTextTimeLine, kArgA, TextEncodeString(AtnTitleText(t)), kArgB,
                                ConstTimeFormatDateNumeric(AtnTournamentStartFileTime(t), false), 0);
}

const uint16_t* AtnTournamentNameText(const MsCliTournament& t) {
    const uint16_t *a, *b, *c;
    if (t.kind == 1) {
        OsDate date = {};
        OsFileTimeToLocalDate(&date, TimeSecondsToFileTime(AtnSecondTime(t)));
        const CMonthWords& w = kMonthWords[date.month >= 1 && date.month <= 12 ? date.month : 0];
        a = TextEncodeString(w.a);
        b = TextEncodeStringArgs(kTextNamePhrase, kArgA, TextEncodeString(w.x), kArgB, TextEncodeString(w.y), kArgC,
                                 TextEncodeString(w.z), 0);
        c = TextEncodeString(w.c);
    } else {
        a = TextEncodeString(kKindZeroA);
        b = TextEncodeString(kKindZeroB);
        c = TextEncodeString(kKindZeroC);
    }
    // The pattern decides how the three parts a, b and c are placed.
    return TextEncodeStringArgs(AtnNamePattern(t), kArgA, a, kArgB, b, kArgC, c, 0);
}

const uint16_t* AtnTournamentPhaseText(const MsCliTournament& t) {
    return ConstTournamentLabelText(AtnPhaseKind(t), AtnRoundCount(t), AtnCurrentRound(t));
}
