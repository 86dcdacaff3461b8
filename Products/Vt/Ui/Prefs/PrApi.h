#pragma once
#include "PrConst.h"
#include <cstdint>
#include "FrPayload.h"
#include "PrCodes.h"

struct FrPlacement;

// Every user preference in one store of three parts (PrStoreId): the
// account part kept by the authentication server, the character part kept
// by the game server and the local part in the archive's "Prefs" profile.
// Indexes are the rows of PrConst's tables. Changes are clamped, broadcast
// to the frames at once and saved a little later, coalesced per store: 3 s
// after the first unsaved value change, 30 s after a window placement
// change. Main event context only.

// A window's placement. Flags: 0x1 shown, 0x2 keeps the layout its form
// gives it, 0x4 anchored left, 0x8 bottom, 0x10 right, 0x20 top; an axis
// with neither anchor is centred.
struct PrWindowPlacement {
    uint32_t flags;
    float left;
    float bottom;
    float right;
    float top;
};
static_assert(sizeof(PrWindowPlacement) == 20);

enum : uint32_t {
    kPrPlacementShown = 0x1,
    kPrPlacementLayoutDefault = 0x2,
    kPrPlacementLeft = 0x4,
    kPrPlacementBottom = 0x8,
    kPrPlacementRight = 0x10,
    kPrPlacementTop = 0x20,
};

// Once per process, by the start-up before the main context starts: the
// defaults of every store, then the local profile. A second call does
// nothing. Every getter and setter below asserts that it ran, except where
// said.
void PrInit();
// At shutdown, on the main context: writes what waits to be saved (the
// profile now; the account and character blobs to their senders, which
// drop them without a login or a character). Nothing during playback.
void PrFlushLocal();
// At each login, before the account blob is read: the account and
// character defaults and every window's default placement.
void PrResetAccount();
// Every preference back to its default, as the options screen's defaults
// button asks: each change is broadcast (numbers as by PrSetNumber) and the
// stores that changed are written at once. Preferences without a default
// (the territory, the last device) keep their values.
void PrRevertAll();

// The district of the player's choice or arrival, from the district list
// or the map entry (server data).
struct PrDistrict {
    int32_t territory;  // 0..6, or kPrTerritoryInternational
    uint32_t language;  // 0..kPrDistrictLanguageLast
};
enum : int32_t {
    kPrTerritoryInternational = -2,
    kPrTerritoryLast = 6,
};
enum : uint32_t { kPrDistrictLanguageLast = 17 };
// The number preferences it keeps: the last district visited, and the last
// one outside the international districts.
enum : uint32_t {
    kPrNumberDistrictLanguage = 3,
    kPrNumberDistrictTerritory = 4,
    kPrNumberNationalLanguage = 5,
    kPrNumberNationalTerritory = 6,
    kPrNumberLanguage = 10,       // the text language, 0..10 or 17
    kPrNumberLanguageAudio = 11,  // the speech language, 0..5 or 7
};
// Other players' characters in full texture quality on every map.
enum : uint32_t { kPrFlagPlayerResolution = 82 };
// Remembers the district language the player prefers, which the district
// choice offers next time. With a record, its territory is stored too and a
// language of 0 takes the record's; without one the stored territory stays
// and language must not be 0 (asserts). A language or territory out of
// range is refused: false, a log line, nothing stored.
bool PrSetDistrictLanguage(uint32_t language, const PrDistrict* district);

// Blobs from the servers (untrusted); these two do not assert PrInit.
void PrLoadAccountPrefs(uint32_t size, const void* data);
void PrLoadCharacterPrefs(uint32_t size, const void* data);

uint32_t PrGetFlag(uint32_t index);
void PrSetFlag(uint32_t index, uint32_t value);  // any non-zero value is kept as given
uint32_t PrGetNumber(uint32_t index);
void PrSetNumber(uint32_t index, uint32_t value);
int32_t PrGetEnum(uint32_t index);
void PrSetEnum(uint32_t index, int32_t value);  // a value not in the list selects the first
uint32_t PrGetEnumPosition(uint32_t index);
// kPrStringCapacity characters, terminated; valid until the next change.
const wchar_t* PrGetString(uint32_t index);
void PrSetString(uint32_t index, const wchar_t* text);

void PrGetWindowPlacement(uint32_t index, PrWindowPlacement* out);
void PrSetWindowPlacement(uint32_t index, const PrWindowPlacement* placement);
uint32_t PrIsWindowShown(uint32_t index);
void PrSetWindowShown(uint32_t index, uint32_t shown);  // does not assert PrInit
void PrResetWindowPlacement(uint32_t index);
uint32_t PrIsWindowPlacementDefault(uint32_t index);
// Equal flags, and edges that round to the same integers.
uint32_t PrWindowPlacementEqual(const PrWindowPlacement* a, const PrWindowPlacement* b);
// The conversions do not assert PrInit.
void PrPlacementToFrame(const PrWindowPlacement* stored, FrPlacement* out);
void PrPlacementFromFrame(uint32_t index, const FrPlacement* frame, PrWindowPlacement* out);

// kConstKeyMapCount codes, one per key action.
const uint32_t* PrGetKeyMap();
void PrSetKeyMap(uint32_t count, const uint32_t* codes);

// 0 off .. 3 strictest; territories 5 and 6 always filter at 3. These two
// do not assert PrInit.
uint32_t PrGetChatFilterLevel();
void PrSetChatFilterLevel(uint32_t level);

// The graphics settings the machine can carry: out[0] the options screen's
// extra switch, out[1] flag 44, out[2] enumeration 2, out[3] enumeration 4,
// out[4] enumeration 5, out[5] number 22. useDevice 0 asks the adapter.
void PrDetectGraphicsDefaults(uint32_t useDevice, uint32_t out[6]);
