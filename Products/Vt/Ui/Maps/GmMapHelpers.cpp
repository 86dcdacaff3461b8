/*
 * Answers questions about maps by reading the mission map table and the character, guild and
 * mission clients on each call, keeping no state. Row gives null for any id past the table, and
 * the visit bits and explored cells come from bit sets whose word counts the character client
 * returns, so an id or cell out of range reads as not set. MapTagState maps a redirecting map onto
 * the map it stands for before it decides visibility. MapChapterHubs combines the chapter entry
 * maps, the visit bits and MapIsPvpCharacter into the list of travel hubs.
 */
#include "GmMapHelpers.h"
#include "ChCli.h"
#include "ChSummary.h"
#include "ConstMission.h"
#include "GcApi.h"
#include "GuCli.h"
#include "MsCli.h"
#include <cstring>

namespace {

constexpr uint32_t kFlagHidden = 0x20;
constexpr uint32_t kFlagSpecial = 0x10000;  // shown without a visit
constexpr uint32_t kFlagRedirect = 0x8000000;
constexpr uint32_t kVisitedSet = 4;  // the character client's extra map bit set
constexpr uint32_t kHubAfterChapters = 857;

const ConstMission::CMap* Row(uint32_t map) {
    // An id at or past the table's count gives null rather than a read past the table, and every
    // caller checks for null.
    return map < ConstMissionTable().Count() ? ConstMissionGet(map) : nullptr;
}

bool AllZero(const uint32_t r[4]) { return !(r[0] | r[1] | r[2] | r[3]); }

bool Visited(uint32_t map) {
    uint32_t count = 0;
    const uint32_t* words = ChCliGetMapBits(kVisitedSet, &count);
    // The map's bit is bit map % 32 of word map / 32, so map 70 reads bit 6 of word 2. A null set,
    // or a word index at or past count, reads as not visited.
    return words && map / 32 < count && (words[map / 32] >> (map % 32) & 1);
}

// The map table keeps the holding side of a contested map and the guild
// counter threshold that decides a contested map without a fixed holder in
// words it does not name.
uint32_t HoldingSide(const ConstMission::CMap* r) { return r->words28[1]; }
uint32_t CounterThreshold(const ConstMission::CMap* r) { return r->allianceControl; }

uint32_t ChapterEntry(uint32_t chapter) {
    // A chapter past the start table has no entry and gives kMapNone. Otherwise the first map of
    // the chapter's start row is its entry.
    if (chapter >= ConstMissionChapterStartTable().Count())
        return kMapNone;
    return ConstMissionChapterStart(chapter)->maps[0];
}

}  // namespace

void MapRectOnWorld(uint32_t map, uint32_t out[4]) {
    const ConstMission::CMap* r = Row(map);
    if (!r) {
        memset(out, 0, 16);
        return;
    }
    // In an instance the second rectangle is preferred, outside it the
    // first; either gives way to the other when it is all zero.
    const bool instance = MsCliGetMissionMap() != 0;
    const uint32_t* first = instance ? r->altRect : r->rect;
    const uint32_t* second = instance ? r->rect : r->altRect;
    // Outside an instance with rect all zero, altRect is copied. When both rectangles are zero,
    // the result is all zero.
    memcpy(out, AllZero(first) ? second : first, 16);
}

uint32_t MapActiveQuestMap() {
    uint32_t map = kMapNone;
    // The map comes through the third out parameter. A failed call reports kMapNone whatever the
    // parameter holds.
    if (!ChCliGetActiveQuest(nullptr, nullptr, &map))
        return kMapNone;
    return map;
}

uint32_t MapRedirect(uint32_t map) {
    const ConstMission::CMap* r = Row(map);
    // Only a row carrying the redirect flag uses standsFor. A map without a row comes back
    // unchanged.
    return r && (r->flags & kFlagRedirect) ? r->standsFor : map;
}

uint32_t MapTagState(uint32_t map) {
    // The redirect comes first, so the visit bit, flags and world position all belong to the map
    // the tag stands for.
    map = MapRedirect(map);
    const ConstMission::CMap* r = Row(map);
    if (!r)
        return 0;
    const uint32_t type = r->type;
    // A map is hidden when it has the hidden flag, when it is neither special nor visited, or when
    // both worldX and worldY are zero and its type is neither 2 nor 14.
    bool hidden = (r->flags & kFlagHidden) || (!(r->flags & kFlagSpecial) && !Visited(map)) ||
                  (type != 2 && type != 14 && !r->worldX && !r->worldY);
    uint32_t state = 0;
    // Types 17 and 18 can only get Place. Types 2 and 14 get neither Travel nor Place. Any other
    // type gets both when it is not hidden.
    if (type == 17 || type == 18)
        state = hidden ? 0u : uint32_t(kMapTagPlace);
    else if (type != 2 && type != 14)
        state = hidden ? 0u : uint32_t(kMapTagTravel | kMapTagPlace);
    // Types 14, 17 and 18 are never Shown. For other types, a hidden map is still Shown when it is
    // the active quest's map: type 3, unvisited and not special, but the quest map, gives 4 (Shown
    // only).
    if (type != 14 && type != 17 && type != 18 && (!hidden || map == MapActiveQuestMap()))
        state |= kMapTagShown;
    return state;
}

uint32_t MapGuildRankState(uint32_t map) {
    const ConstMission::CMap* r = Row(map);
    // Only maps of the contested world have a side. Any other map, or one without a row, gives
    // kMapSideNone.
    if (!r || r->world != kMapContestedWorld)
        return kMapSideNone;
    // A fixed holder in the table takes precedence over the counter.
    if (HoldingSide(r) != kMapSideNone)
        return HoldingSide(r);
    if (uint32_t threshold = CounterThreshold(r))
        return GuCliGetHolderValue() < threshold ? 1 : 0;
    return kMapSideNone;
}

// Value 0 gives 1, value 1 gives 2, and any other value gives 5.
uint32_t MapTagKindFromFlag(uint32_t value) { return value == 0 ? 1 : value == 1 ? 2 : 5; }

uint32_t MapChapterHubs(uint32_t world, uint32_t out[kMapHubMax]) {
    // While the mission client's map entry flag is set, no hubs are offered.
    if (MsCliGetMapEntryFlag())
        return 0;
    uint32_t count = 0;
    if (!MapIsPvpCharacter()) {
        // Chapters 5 down to 1 are checked in that order, and each visited entry is added. The
        // chapter 0 entry follows only if at least one of them was added.
        for (uint32_t chapter = 5; chapter >= 1; --chapter) {
            uint32_t entry = ChapterEntry(chapter);
            if (entry != kMapNone && Visited(entry))
                out[count++] = entry;
        }
        if (count && ChapterEntry(0) != kMapNone)
            out[count++] = ChapterEntry(0);
    } else if (world != 3 && ChapterEntry(0) != kMapNone) {
        out[count++] = ChapterEntry(0);
    }
    const ConstMission::CMap* last = Row(kHubAfterChapters);
    // At most 6 entries come before this step, so there is room. The further hub is added once,
    // and only when some hub already listed lies on its world.
    if (last && Visited(kHubAfterChapters) && count < kMapHubMax) {
        for (uint32_t i = 0; i < count; ++i) {
            const ConstMission::CMap* r = Row(out[i]);
            if (r && r->world == last->world) {
                out[count++] = kHubAfterChapters;
                break;
            }
        }
    }
    return count;
}

uint32_t MapIsPvpCharacter() {
    GcApi::CCharacter character{};
    GcGetCharacterSummary(nullptr, &character);
    if (!character.dataSize)
        return 0;
    UiChSummary summary;
    bool outdated = false;
    if (!ChSummaryDecode(&summary, character.dataSize, character.data, &outdated))
        return 0;
    return summary.kind == 1 ? 1 : 0;
}

MapExploredGrid MapExploredGridGet() {
    MapExploredGrid grid{};
    grid.words = ChCliGetExploredGrid();
    // Without grid words the count is zero, so every cell reads as unexplored.
    grid.wordCount = grid.words ? ChCliGetExploredGridWords() : 0;
    ChCliGetExploredGridSize(&grid.width, &grid.height);
    return grid;
}

bool MapExploredCell(const MapExploredGrid& grid, int64_t x, int64_t y) {
    // Negative coordinates, or coordinates at or past the grid's size, read as unexplored.
    if (x < 0 || y < 0 || x >= int64_t(grid.width) || y >= int64_t(grid.height))
        return false;
    // Cells are numbered row by row: with width 10, cell (3, 2) is bit 23, which is bit 23 of word
    // 0. The 64-bit product keeps y times width from wrapping.
    const uint64_t bit = uint64_t(y) * grid.width + uint64_t(x);
    return bit / 32 < grid.wordCount && (grid.words[bit / 32] >> (bit % 32) & 1);
}
