#pragma once
#include "PtCodes.h"
#include "FrApi.h"
#include <cstdint>
#include "FrPayload.h"

// The party search window (registry row "PartySearch") and its pages: the
// advertised parties, the character's heroes and the henchmen of the map,
// with the own party's advertisement below them. Main event context only.

// The window of the game view's registry row "PartySearch".
uintptr_t PartySearchProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Parties may be searched and advertised on the current map.
bool PtSearchIsAllowedHere();

// The party list (page 0): its column header, a category per type and a
// row per advertised party; a row frame with style 0x1000 is the party's
// tooltip. The row's creation parameter is the entry id, the category's
// its type.
uintptr_t PtSearchPartyListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchPartyListHeaderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchPartyCategoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchPartyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Rows that asked and were asked first, then those the own party asked,
// then those that asked it, then the rest; by order key within each.
int PtSearchPartyOrder(HFrame a, HFrame b);
// The preference flag that keeps a type's category closed; type below 5.
uint32_t PtSearchCategoryFlag(uint32_t type);

// The hero and henchman lists (pages 1 and 2) with their rows, and the
// description box in which the player writes the own advertisement and
// picks its type.
uintptr_t PtSearchHeroListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchHenchmanListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchHeroProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchHenchmanProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t PtSearchDescriptionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The codes and notifications of the lists, the rows and the description
// box are in PtCodes.h.
enum : int32_t {
    kPtSearchDescEdit = 0,
    kPtSearchDescTypes = 1,
    kPtSearchListView = 0,
    kPtSearchRowLabel = 0,
    kPtSearchRowInPartyMark = 1,
    kPtSearchRowHighlight = 2,
};
constexpr uint32_t kPtSearchMessageChars = 32;

// What the search windows read beyond the party client and the party
// windows' services; tests put their own in place.
struct PtSearchServices {
    uint32_t (*nextHenchman)(uint32_t* cursor);  // the map's henchmen; 0 at the end
    int32_t (*districtNumber)();                 // -1 none
    uint32_t (*districtLanguage)();
};
const PtSearchServices* PtSearchGetServices();
// Null restores the real ones.
void PtSearchSetServices(const PtSearchServices* services);

// The search window's events: it opened, it closed, and the question
// whether it is open (it sets the word to 1).
inline constexpr FrEvent<> kPtEvtSearchClosed{0x100001A5};
inline constexpr FrEvent<uint32_t*> kPtEvtSearchIsOpen{0x100001A6};
inline constexpr FrEvent<> kPtEvtSearchOpened{0x100001A7};
