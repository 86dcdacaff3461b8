/*
 * Maps tournament kinds, observe kinds and observe sub-kinds to text ids through fixed tables. It
 * also builds a tournament's progress label by encoding one text with two numeric arguments.
 * Values outside a table fall back: tournament kinds past the first two count up from a base id,
 * unknown label kinds share one text, and unnamed sub-kinds get the empty text.
 */
#include "ConstTournament.h"
#include "EdError.h"
#include "TextApi.h"
#include <iterator>

static constexpr uint32_t kNoText = 100298;

static constexpr uint32_t kTournamentFirstNames[] = {59135, 75506};
// Kinds from 2 on are named by consecutive ids.
static constexpr uint32_t kTournamentNameRun = 81892;

static constexpr uint32_t kLabelTexts[] = {73504, 73499, 73500, 73501, 73497};
static constexpr uint32_t kLabelOther = 73496;

static constexpr uint32_t kObserveKindNames[] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
static_assert(std::size(kObserveKindNames) == kConstObserveKindCount);

// Sub-kinds 1..24, then 100..102.
static constexpr uint32_t kSubKindNames[] = {
    2684,  2685,  2686,  2687,  2688,  2689,  2690,  2691,  2692,  2693,  2694,  2695,
    2696,  34457, 59961, 59960, 59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962,
};
static constexpr uint32_t kSubKindHighFirst = 100;
static constexpr uint32_t kSubKindHighNames[] = {2697, 2698, 31743};

uint32_t ConstTournamentNameId(uint32_t kind) {
    ASSERT(kind < kConstTournamentKindCount);
    uint32_t named = std::size(kTournamentFirstNames);
    // Kinds 0 and 1 come from the table; kind 5, for instance, gives 81892 + 3.
    return kind < named ? kTournamentFirstNames[kind] : kTournamentNameRun + (kind - named);
}

const uint16_t* ConstTournamentLabelText(uint32_t labelKind, uint32_t first, uint32_t second) {
    uint32_t id = labelKind < std::size(kLabelTexts) ? kLabelTexts[labelKind] : kLabelOther;
    return TextEncodeStringArgs(id, 1, first, 2, second, 0);
}

uint32_t ConstObserveKindNameId(uint32_t kind) {
    ASSERT(kind < kConstObserveKindCount);
    return kObserveKindNames[kind];
}

uint32_t ConstObserveSubKindNameId(uint32_t subKind) {
    if (subKind >= 1 && subKind <= std::size(kSubKindNames))
        return kSubKindNames[subKind - 1];
    // The subtraction is only reached with subKind at least 100, so it cannot wrap; 102 gives
    // index 2, while 103 falls through to the empty text.
    if (subKind >= kSubKindHighFirst && subKind - kSubKindHighFirst < std::size(kSubKindHighNames))
        return kSubKindHighNames[subKind - kSubKindHighFirst];
    return kNoText;
}
