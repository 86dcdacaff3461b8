/*
 * Holds the seventeen start-menu commands in one table and decides, item by item, whether each is
 * shown, enabled and usable on the current map. Every public call goes through Item, which asserts
 * the index before reading the table. The show and enable rules test the item's flag bits against
 * queries read through the services pointer s. That pointer starts at kReal and can be swapped for
 * test doubles, so every rule reads whatever table was set last.
 */
#include "GmStartMenuBase.h"
#include "EdError.h"
#include "ChCliHero.h"
#include "FrKey.h"
#include "MsCli.h"
#include "Prop.h"
#include "PyCli.h"
#include "TextApi.h"
#include <iterator>

namespace {

constexpr const char* kSource = "GmStartMenuBase";
constexpr uint32_t kItemDeck = 2, kItemPartySearch = 14;
constexpr uint32_t kTextOtherDeck = 78943;
constexpr uint32_t kMapType4 = 4;
constexpr uint32_t kMapFlagNoSearch = 0x80000, kMapFlagFlagged = 0x40000;

// Fields in GmStartMenuItem order: flags, key action, text id, icon, placement. Items 10 and 11
// share key action 194 and placement 45, and items 13 and 14 share 191 and 47, so one action can
// map to two items.
constexpr GmStartMenuItem kItems[] = {
    {0x48, 184, 843, 2, 35},     {0x48, 138, 844, 0, 36},    {0x40, 143, 35893, 3, 37},  {0, 135, 846, 9, 38},
    {0, 185, 847, 8, 39},        {0, 186, 848, 7, 40},       {0, 228, 69098, 17, 41},    {0x48, 139, 849, 1, 42},
    {0, 140, 850, 6, 43},        {0x4, 182, 851, 12, 44},    {0x480, 194, 852, 14, 45},  {0x100, 194, 853, 15, 45},
    {0, 141, 854, 11, 46},       {0x10, 191, 855, 13, 47},   {0x1200, 191, 47732, 13, 47}, {0x40, 142, 856, 5, 49},
    {0x2000, 189, 1151, 10, 50},
};
// Ties the table's length to kGmStartMenuItems, so the bound that Item asserts covers every row
// and no row is out of reach.
static_assert(std::size(kItems) == kGmStartMenuItems);

// The score chart plots the character client's score history: it has
// something to show once a row of the history holds samples (the history's
// row 0 reads as none, as the server leaves it unused).
uint32_t HasScoreEntry() {
    // Without a character in the property slot there is no history to read, so the chart counts as
    // empty.
    if (!PropGet(kPropSlotCharacter))
        return 0;
    uint32_t cursor = 0;
    return ChCliNextScore(&cursor) != 0;
}
constexpr GmStartMenuServices kReal = {MsCliGetMapFlag4,  MsCliIsDebugEnabled,   MsCliGetMapType,
                                       MsCliGetMapFlags,  MsCliIsMapKind5,       MsCliGetMissionMap,
                                       MsCliGetMapEntryFlag, HasScoreEntry,      PyCliGetOwnPartyId};
// The one table every rule reads; GmStartMenuSetServices replaces it, and a null argument falls
// back to kReal.
const GmStartMenuServices* s = &kReal;

const GmStartMenuItem& Item(uint32_t item) {
    ASSERT_AS(item < kGmStartMenuItems, kSource);
    return kItems[item];
}

}  // namespace

const GmStartMenuItem* GmStartMenuGetItem(uint32_t item) { return &Item(item); }

const uint16_t* GmStartMenuGetItemText(uint32_t item) {
    const GmStartMenuItem& i = Item(item);
    // Only item 2 changes its text, and only while mapKindFive answers nonzero; every other case
    // uses the row's textId.
    return TextEncodeString(item == kItemDeck && s->mapKindFive() ? kTextOtherDeck : i.textId);
}

uint32_t GmStartMenuIsKindFiveInstance() { return s->missionMap() == 1 && s->mapKindFive(); }
uint32_t GmStartMenuIsFlaggedInstance() { return s->missionMap() == 1 && (s->mapFlags() & kMapFlagFlagged); }

// Each show rule the item carries is tested in turn, and the first that fails returns 0. Item 10
// (0x480) carries kGmStartMenuEntryClearOnly and item 11 (0x100) carries kGmStartMenuEntrySetOnly,
// so exactly one of the two is shown for key action 194 at any time.
uint32_t GmStartMenuIsItemShown(uint32_t item) {
    const uint32_t f = Item(item).flags;
    if ((f & kGmStartMenuNeedsFlag4) && !s->stateFlag4())
        return 0;
    // Flag 0x2 passes when either the state flag 4 or the debug query is nonzero.
    if ((f & kGmStartMenuNeedsFlag4OrDebug) && !s->stateFlag4() && !s->debugEnabled())
        return 0;
    if ((f & kGmStartMenuInstanceOnly) && s->missionMap() != 1)
        return 0;
    if ((f & kGmStartMenuOutsideOnly) && s->missionMap() != 0)
        return 0;
    if ((f & kGmStartMenuEntrySetOnly) && !s->mapEntryFlag())
        return 0;
    if ((f & kGmStartMenuEntryClearOnly) && s->mapEntryFlag())
        return 0;
    return 1;
}

// The enable rules work the same way. Item 16 (0x2000) is enabled in a flagged instance, else only
// when a score entry exists. Item 0 (0x48) is off while the map-entry flag is set, and off in a
// kind-five instance.
uint32_t GmStartMenuIsItemEnabled(uint32_t item) {
    const uint32_t f = Item(item).flags;
    if ((f & kGmStartMenuEnabledFlagged) && !GmStartMenuIsFlaggedInstance())
        return 0;
    if ((f & kGmStartMenuEnabledOutside) && s->missionMap() != 0)
        return 0;
    if ((f & kGmStartMenuOffDuringEntry) && s->mapEntryFlag())
        return 0;
    if ((f & kGmStartMenuOffMapType4) && s->mapType() == kMapType4)
        return 0;
    if ((f & kGmStartMenuOffMapFlag80000) && (s->mapFlags() & kMapFlagNoSearch))
        return 0;
    if ((f & kGmStartMenuFlaggedOrScores) && !GmStartMenuIsFlaggedInstance() && !s->hasScoreEntry())
        return 0;
    if ((f & kGmStartMenuOffKindFiveInstance) && GmStartMenuIsKindFiveInstance())
        return 0;
    return 1;
}

uint32_t GmStartMenuIsItemUsable(uint32_t item) {
    if (!GmStartMenuIsItemShown(item) || !GmStartMenuIsItemEnabled(item))
        return 0;
    // Past the shown and enabled checks, only the party search has an extra condition: a nonzero
    // own party id.
    return item != kItemPartySearch || s->ownPartyId() != 0;
}

void GmStartMenuGetItemKey(uint32_t item, uint32_t* keyAction, uint32_t* key) {
    const GmStartMenuItem& i = Item(item);
    if (keyAction)
        *keyAction = i.keyAction;
    if (key) {
        // FrFindKeyAction fills found when it returns nonzero. Otherwise the key reads as
        // kGmStartMenuNoKey, so callers never see a stale value.
        uint32_t position = 0, found = 0;
        *key = FrFindKeyAction(i.keyAction, &position, &found) ? found : kGmStartMenuNoKey;
    }
}

// The count works as a resumable cursor. For action 194 with count 0 the call returns 10 and sets
// count to 1; the next call skips 10 and returns 11 with count 2; a third returns kGmStartMenuNone
// and leaves count at 2.
uint32_t GmStartMenuFindItemByAction(uint32_t keyAction, uint32_t* count) {
    ASSERT_AS(count, kSource);
    uint32_t seen = 0;
    for (uint32_t item = 0; item < kGmStartMenuItems; ++item) {
        if (kItems[item].keyAction != keyAction)
            continue;
        // Matches are counted as they are passed, so the match whose position equals the incoming
        // count is the one returned.
        if (seen++ == *count) {
            ++*count;
            return item;
        }
    }
    return kGmStartMenuNone;
}

const GmStartMenuServices* GmStartMenuGetServices() { return s; }
void GmStartMenuSetServices(const GmStartMenuServices* services) { s = services ? services : &kReal; }
