#pragma once
#include <cstdint>
#include "Array.h"

// A character's summary as the character screens read it: what the client
// computes from the game state while the character plays, stores with the
// account service (up to 64 bytes) and gets back with the character list,
// so that the select screen can show the character without a game server.
// Plain data: any thread may call these.

constexpr uint32_t kChSummaryItemMax = 5;
constexpr uint32_t kChSummaryDataMax = 64;    // what a character list entry holds
constexpr uint32_t kChSummaryNoLocation = 0x6E657762;  // "bwen" read as a word: no instance known
constexpr uint32_t kChSummaryProfessionMax = 10;

struct ChSummaryItem {
    uint32_t id;
    uint32_t colour;
    uint32_t variant;
};

struct UiChSummary {
    uint32_t appearance;     // the appearance word; its field 3 is the primary profession
    uint32_t chapter;        // 0-15
    uint32_t guildKey[4];    // non-zero while the character was last in its guild's hall
    uint32_t itemCount;      // 0-kChSummaryItemMax
    ChSummaryItem items[kChSummaryItemMax];
    uint32_t level;          // 0-31
    uint32_t mapId;          // a row of the map table, or a larger id the table has no row for
    uint32_t locationCode;
    uint32_t kind;           // 0 role-playing, 1 PvP
    uint32_t secondary;      // secondary profession, 0 none
    uint32_t flag;           // carried along, unread by the select screen
};

void ChSummaryInit(UiChSummary* summary);
// Every field to its default (chapter 1, the no-location code), with the map.
void ChSummaryReset(UiChSummary* summary, uint32_t mapId);

// Summary data as the account service keeps it: 8 bytes hold the
// appearance alone, a single zero byte stands for appearance 0, anything
// else is the versioned record (older versions are upgraded). False, logged,
// with the record reset when the data cannot be read (0 or 1 byte, more than
// 64, an unknown version, a short record). outdated, when given, is set for
// a record stored in a version older than the current one: such a summary
// is not used for display or sorting.
bool ChSummaryDecode(UiChSummary* summary, uint32_t length, const void* bytes, bool* outdated);
// Appends the current version's record (at most kChSummaryDataMax bytes).
void ChSummaryEncode(const UiChSummary* summary, Array<uint8_t>* out);

// The values of a playing character. Map id, location code and guild key
// count only with takeLocation, and are taken only for maps that a
// character's location may be (a map without a row counts as one); a PvP
// character's chapter 1 is stored as 0. True when anything differs from what
// the record held (the flag alone is no difference): only then is the
// summary worth sending.
struct ChSummaryValues {
    uint32_t kind;
    uint32_t takeLocation;
    uint32_t mapId;
    uint32_t locationCode;
    const uint32_t* guildKey;  // 4 words; null for none
    uint32_t appearance;
    uint32_t chapter;
    uint32_t itemCount;        // at most kChSummaryItemMax
    const uint32_t* itemIds;
    const uint32_t* colours;
    const uint32_t* variants;
    uint32_t secondary;
    uint32_t level;
    uint32_t flag;
};
bool ChSummaryUpdate(UiChSummary* summary, const ChSummaryValues* values);

bool ChSummaryHasGuildKey(const UiChSummary* summary);
// Appearance field 3; a value past the last profession counts as none (0).
uint32_t ChSummaryGetProfession(const UiChSummary* summary);
// False and zeros past the last item.
bool ChSummaryGetItem(const UiChSummary* summary, uint32_t index, uint32_t* id, uint32_t* colour, uint32_t* variant);
