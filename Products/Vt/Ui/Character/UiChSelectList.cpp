/*
 * Builds and orders the list behind the character select strip, and holds the small helpers the
 * screen shares. CharSelectBuildList fills the list from the account client: characters in name
 * order, then blank slots. CharSelectSortList then reorders it in one of three ways: by name, by
 * kind rank, or by positions read from the saved custom-order string preference, which it rewrites
 * when the saved one was broken. Every account-client call goes through the service table s, so
 * tests can swap it with CharSelectSetServices.
 */
#include "UiChSelect.h"
#include "ChSummary.h"
#include "EdError.h"
#include "Log.h"
#include "PrApi.h"
#include "Str.h"
#include "TextApi.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kNameLength = 20;
constexpr uint32_t kOrderPreference = 1;  // string preference: the custom order
constexpr uint16_t kExtraSlotsKey = 1;
constexpr uint32_t kBaseSlots = 2;
// The strip makes a card, with a portrait of its own, for every slot: a
// count from the login reply past this is held to it.
constexpr uint32_t kMaxSlots = 255;
constexpr uint32_t kTextSlots = 41843;

// Turns the account client's nonzero-on-success result into the bool the table wants; enumeration
// stops at the first index it refuses.
bool GetByIndex(uint32_t index, GcApi::CCharacter* out) { return GcGetCharacterByIndex(index, out) != 0; }

constexpr CharSelectServices kReal = {
    GetByIndex, GcGetCharacterSummary, GcGetAccountTableValue, GcPlayCharacter, GcDeleteCharacter, GcCancelRequests,
};
// The table every account call here goes through; CharSelectSetServices(nullptr) puts kReal back.
const CharSelectServices* s = &kReal;

// A blank slot is known only by its empty name.
bool Blank(const CharSelectEntry& e) { return e.character.name[0] == 0; }

int CompareNames(const CharSelectEntry& a, const CharSelectEntry& b) {
    return CharSelectCompareNames(a.character.name, b.character.name);
}

// Kind 1 first, then kind 0, then the characters whose summaries cannot be
// used; blanks last; by name within each.
uint32_t KindRank(const CharSelectEntry& e) {
    if (Blank(e))
        return 3;
    UiChSummary summary;
    bool outdated = false;
    if (!ChSummaryDecode(&summary, e.character.dataSize, e.character.data, &outdated) || outdated)
        return 2;
    return summary.kind == 1 ? 0 : 1;
}

}  // namespace

uint32_t CharSelectSlotCount() {
    // A table value of 3 gives 5 slots; a value of 300 gives 302, which is logged and held to 255.
    const uint32_t slots = uint32_t(s->tableValue(kExtraSlotsKey)) + kBaseSlots;
    if (slots > kMaxSlots) {
        LogPrintfA(2, "CharSelectSlotCount(): %u character slots are past the %u the screen shows", slots, kMaxSlots);
        return kMaxSlots;
    }
    return slots;
}

const uint16_t* CharSelectSlotText(uint32_t slots, uint32_t characters) {
    return TextEncodeStringArgs(kTextSlots, 1, slots, 2, characters, 0);
}

uint32_t CharSelectBuildList(Array<CharSelectEntry>* list, uint32_t slotCount, const wchar_t* deleted) {
    ASSERT(list);
    list->Clear();
    GcApi::CCharacter c;
    // Entries in state 0 are listed, and so is the deleted name whatever its state, so the list
    // matches the one from before the delete.
    for (uint32_t i = 0; s->enumCharacter(i, &c); ++i)
        if (c.state == 0 || (deleted && StrCompareW(c.name, deleted, kNameLength) == 0))
            list->Add({-1, c});
    // Counted before blanks are added, so the return value counts characters only.
    const uint32_t characters = list->Count();
    std::sort(list->begin(), list->end(),
              [](const CharSelectEntry& a, const CharSelectEntry& b) { return CompareNames(a, b) < 0; });
    // Padding only: 3 characters with 5 slots get two blanks and return 3; a list already at
    // slotCount gets none.
    while (list->Count() < slotCount)
        list->Add({-1, GcApi::CCharacter{}});
    return characters;
}

bool CharSelectApplySavedOrder(Array<CharSelectEntry>* list) {
    ASSERT(list);
    // The saved string's k-th code unit holds the 1-based position of the list's k-th entry, and
    // its terminator ends it; CharSelectSaveOrder writes it the same way.
    const wchar_t* saved = PrGetString(kOrderPreference);
    const uint32_t n = list->Count();
    Array<uint8_t> taken;
    taken.Resize(n);
    for (uint8_t& t : taken)
        t = 0;
    bool valid = true;
    for (uint32_t k = 0; k < n && saved && saved[k]; ++k) {
        // A unit of 0 ends the loop, so p here is the 0-based place; e.g. units {3,1} put entry 0
        // at position 2 and entry 1 at position 0. A place past n, or one already taken, marks the
        // order invalid and leaves that entry at -1.
        const uint32_t p = uint32_t(uint16_t(saved[k])) - 1;
        if (p < n && !taken[p]) {
            (*list)[k].position = int32_t(p);
            taken[p] = 1;
        } else {
            valid = false;
        }
    }
    // Entries still at -1 (blanks, entries past the saved string, rejected ones) take the lowest
    // free positions in list order; e.g. with n = 4 and places 2 and 0 taken, they get 1 and then
    // 3.
    uint32_t next = 0;
    for (CharSelectEntry& e : *list) {
        if (e.position >= 0)
            continue;
        while (next < n && taken[next])
            ++next;
        e.position = int32_t(next);
        if (next < n)
            taken[next] = 1;
    }
    return valid;
}

void CharSelectSaveOrder(const Array<CharSelectEntry>& list) {
    Array<wchar_t> order;
    // Stops at the first blank, so only characters are saved; this relies on blanks coming last,
    // as CharSelectBuildList leaves them.
    for (const CharSelectEntry& e : list) {
        if (Blank(e))
            break;
        // Saved 1-based so that position 0 does not end the string.
        order.Add(wchar_t(e.position + 1));
    }
    order.Add(0);
    PrSetString(kOrderPreference, order.Data());
}

void CharSelectSortList(Array<CharSelectEntry>* list, uint32_t mode) {
    ASSERT(list);
    // CharSelectBuildList already leaves the list in name order, so mode 1 has nothing to do.
    if (mode == kCharSelectSortName)
        return;
    if (mode == kCharSelectSortKind) {
        std::stable_sort(list->begin(), list->end(), [](const CharSelectEntry& a, const CharSelectEntry& b) {
            const uint32_t ra = KindRank(a), rb = KindRank(b);
            return ra != rb ? ra < rb : CompareNames(a, b) < 0;
        });
        return;
    }
    // The repaired positions are saved while the list is still in name order, so the string's k-th
    // unit keeps referring to the k-th entry by name.
    if (!CharSelectApplySavedOrder(list))
        CharSelectSaveOrder(*list);
    std::stable_sort(list->begin(), list->end(),
                     [](const CharSelectEntry& a, const CharSelectEntry& b) { return a.position < b.position; });
}

void CharSelectSetServices(const CharSelectServices* services) { s = services ? services : &kReal; }
const CharSelectServices* CharSelectGetServices() { return s; }

// By wide code units, over the 20 characters an entry holds.
int CharSelectCompareNames(const wchar_t* a, const wchar_t* b) {
    for (uint32_t i = 0; i < kNameLength; ++i) {
        // Units are compared as 16-bit values, so the sign of wchar_t cannot change the order.
        // Equal names stop at their shared terminator, and names equal over all 20 units compare
        // equal without one.
        const uint32_t x = uint16_t(a[i]), y = uint16_t(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
        if (!x)
            return 0;
    }
    return 0;
}

uint32_t CharSelectLastLocation(uint32_t size, const uint8_t* data, int32_t* mission, uint32_t target[4]) {
    ASSERT(mission && target);
    // Empty or missing data returns 0 before the decoder runs, leaving mission and target
    // unchanged.
    if (!size || !data)
        return 0;
    // The summary decoder refuses (and logs) what it cannot read.
    UiChSummary summary;
    if (!ChSummaryDecode(&summary, size, data, nullptr))
        return 0;
    *mission = int32_t(summary.mapId);
    // A summary keeps an instance only as the guild hall it was in.
    memcpy(target, summary.guildKey, sizeof summary.guildKey);
    return 1;
}
