/*
 * Keeps the last round viewed for each tournament in a heap array indexed by tournament id, where
 * 0 means never viewed. Create must run before any get or set, because both assert that the array
 * exists. Static initialisation also hands the party sort value table to preference row 0.
 */
#include "Atn.h"
#include "Array.h"
#include "EdError.h"
#include "Log.h"
#include "PrConst.h"

namespace {

Array<uint32_t>* s_rounds;

const PrValuePair kPartySort[] = {{1, 0}, {0, 1}};

// The preference row's list is ours from the start.
const bool s_listed = [] {
    PrConstSetValueList(0, AtnPartySortValues);
    return true;
}();

}  // namespace

void AtnContextCreate() {
    ASSERT(!s_rounds);
    s_rounds = new Array<uint32_t>(16);
}

void AtnContextClear() {
    if (s_rounds)
        s_rounds->Clear();
}

void AtnContextDestroy() {
    if (!s_rounds)
        return;
    s_rounds->Free();
    delete s_rounds;
    s_rounds = nullptr;
}

uint32_t AtnContextGetRound(uint32_t tournament) {
    ASSERT(s_rounds);
    // Ids past the stored end read as 0, and reading never grows the array.
    return tournament < s_rounds->count ? s_rounds->data[tournament] : 0;
}

bool AtnContextSetRound(uint32_t tournament, uint32_t round) {
    ASSERT(s_rounds);
    if (tournament > kAtnMaxTournamentId) {
        LogPrintfA(2, "AtnContextSetRound(): tournament id %u is past %u; its round is not kept", tournament,
                   kAtnMaxTournamentId);
        return false;
    }
    // New entries between the old end and the id read as "never viewed".
    while (s_rounds->count <= tournament)
        s_rounds->Add(0);
    s_rounds->data[tournament] = round;
    return true;
}

void AtnPartySortValues(uint32_t index, const PrValuePair** pairs, uint32_t* count) {
    ASSERT(index == 0 && pairs && count);
    *pairs = kPartySort;
    *count = 2;
}
