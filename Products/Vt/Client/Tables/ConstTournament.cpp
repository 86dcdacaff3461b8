/*
 * Maps tournament kinds, observe kinds and observe sub-kinds to text ids, and formats a
 * tournament's progress label. Every lookup reads its rows through a ConstTable view, so bounds
 * are checked against the view's Count() rather than the shipped sizes. Name lookups by kind
 * assert their bound. The label and sub-kind lookups answer input without a row with a fallback
 * text instead.
 */
#include "ConstTournament.h"
#include "EdError.h"
#include "TextApi.h"
#include <array>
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

static constexpr auto kTournamentNames = [] {
    std::array<uint32_t, kConstTournamentKindCount> t{};
    uint32_t named = std::size(kTournamentFirstNames);
    for (uint32_t kind = 0; kind < kConstTournamentKindCount; ++kind)
        t[kind] = kind < named ? kTournamentFirstNames[kind] : kTournamentNameRun + (kind - named);
    return t;
}();

static constinit ConstTable<uint32_t> s_tournamentNames{kTournamentNames};
static constinit ConstTable<uint32_t> s_labelTexts{kLabelTexts};
static constinit ConstTable<uint32_t> s_observeKindNames{kObserveKindNames};
static constinit ConstTable<uint32_t> s_subKindNames{kSubKindNames};
static constinit ConstTable<uint32_t> s_subKindHighNames{kSubKindHighNames};

ConstTable<uint32_t>& ConstTournamentNameTable() {
    return s_tournamentNames;
}

ConstTable<uint32_t>& ConstTournamentLabelTable() {
    return s_labelTexts;
}

ConstTable<uint32_t>& ConstObserveKindTable() {
    return s_observeKindNames;
}

ConstTable<uint32_t>& ConstObserveSubKindTable() {
    return s_subKindNames;
}

ConstTable<uint32_t>& ConstObserveSubKindHighTable() {
    return s_subKindHighNames;
}

uint32_t ConstTournamentNameId(uint32_t kind) {
    ASSERT(kind < s_tournamentNames.Count());
    return s_tournamentNames[kind];
}

const uint16_t* ConstTournamentLabelText(uint32_t labelKind, uint32_t first, uint32_t second) {
    // A label kind without a row takes kLabelOther; with the shipped rows that is any kind from 5
    // on.
    uint32_t id = labelKind < s_labelTexts.Count() ? s_labelTexts[labelKind] : kLabelOther;
    return TextEncodeStringArgs(id, 1, first, 2, second, 0);
}

uint32_t ConstObserveKindNameId(uint32_t kind) {
    ASSERT(kind < s_observeKindNames.Count());
    return s_observeKindNames[kind];
}

uint32_t ConstObserveSubKindNameId(uint32_t subKind) {
    // Sub-kinds 1..Count() read the first table at subKind - 1, so 24 reads entry 23. Sub-kinds
    // from 100 read the second table at subKind - 100; the subtraction comes after the check that
    // subKind is at least 100. Everything else gets kNoText, which with the shipped rows includes
    // 0 and 25..99.
    if (subKind >= 1 && subKind <= s_subKindNames.Count())
        return s_subKindNames[subKind - 1];
    if (subKind >= kSubKindHighFirst && subKind - kSubKindHighFirst < s_subKindHighNames.Count())
        return s_subKindHighNames[subKind - kSubKindHighFirst];
    return kNoText;
}
