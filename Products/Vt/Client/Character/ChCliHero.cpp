/*
 * Keeps the activated heroes and the hero pool in two sorted arrays of the shared context, one
 * ordered by agent and one by hero id. Both are searched by lower-bound bisection, and the index
 * found is also where a new record is inserted, which keeps the order. Activation and deactivation
 * link and unlink pool word 1 to the agent. Pool records are added once, then have their flags,
 * value and level changed. Most changes are broadcast with a pointer into a table; a deactivation
 * sends a copy of the removed entry. HeroCopyPlayerAppearance fills a pool record's look and name
 * words from the player's inventory and the costume tables.
 */
#include "ChCliHero.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "ConstCostume.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"
#include "Str.h"
#include <cmath>

using namespace ChCli;

// The activated heroes, sorted by agent, and the hero pool, sorted by hero
// id. The server activates only heroes of the pool and a hero keeps its
// pool record while activated; when a message finds no pool record all the
// same, the line says so and only the activated heroes change.

namespace {


// Returns the first index whose agent is not below the one sought. With agents {4, 9, 15},
// searching 10 ends with lo = 2 and returns null, and 2 is where an insert keeps the order.
ActiveHero* FindActive(AgentId agent, uint32_t* at = nullptr) {
    // The agent is the record's second word: no first-word bisection here.
    Array<ActiveHero>& table = ChCliContextGet()->heroes;
    uint32_t lo = 0, hi = table.count;
    while (lo < hi) {
        // Computing the midpoint this way keeps lo + hi from overflowing.
        const uint32_t mid = lo + (hi - lo) / 2;
        if (table[mid].agent < agent)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (at)
        *at = lo;
    return lo < table.count && table[lo].agent == agent ? &table[lo] : nullptr;
}

// The pool compares hero ids as signed numbers.
HeroPoolRecord* FindPool(uint32_t hero, uint32_t* at = nullptr) {
    Array<HeroPoolRecord>& pool = ChCliContextGet()->heroPets;
    uint32_t lo = 0, hi = pool.count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        // Insertions use this same signed lower bound, so the pool stays ordered by signed id. For
        // example, id 0x80000000 sorts before 1. The equality test then compares the same bits.
        if (int32_t(pool[mid].id) < int32_t(hero))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (at)
        *at = lo;
    return lo < pool.count && pool[lo].id == hero ? &pool[lo] : nullptr;
}

// Drops the activated hero at its index, unlinks its pool record and
// announces a copy: a window that looks the agent up meanwhile finds none.
void Deactivate(const char* operation, uint32_t at) {
    Array<ActiveHero>& table = ChCliContextGet()->heroes;
    // The entry is copied before RemoveAt shifts the later entries down. A pointer into the table
    // would then show the next hero.
    const ActiveHero copy = table[at];
    if (HeroPoolRecord* record = FindPool(copy.hero))
        record->words[kChCliHeroPetAgent] = 0;
    else
        LogPrintfA(2, "%s (agent %d): Hero %d not in hero pool", operation, int(copy.agent), int(copy.hero));
    // Removing before broadcasting means a window that looks the agent up during the event finds
    // nothing.
    table.RemoveAt(at);
    FrBroadcast(kChCliEventHeroDeactivated, &copy);
}

HeroPoolRecord* PoolOrLog(const char* operation, uint32_t hero) {
    HeroPoolRecord* record = FindPool(hero);
    if (!record)
        LogPrintfA(2, "%s (hero %d): Hero not in hero pool", operation, int(hero));
    return record;
}

}  // namespace

// ---- Both kinds of companion ----------------------------------------------

void CompanionSetAiMode(AgentId agent, uint32_t aiMode) {
    // The pet store is told as well, whether or not the agent was an activated hero.
    if (ActiveHero* hero = FindActive(agent)) {
        hero->aiMode = aiMode;
        FrBroadcast(kChCliEventHeroAiMode, hero);
    }
    ChCliPetSetAiMode(agent, aiMode);
}

void CompanionSetTarget(AgentId agent, AgentId target) {
    if (ActiveHero* hero = FindActive(agent)) {
        hero->target = target;
        FrBroadcast(kChCliEventHeroTarget, hero);
    }
    ChCliPetSetTarget(agent, target);
}

void CommandMoveToPoint(AgentId agent, float x, float y, uint32_t plane) {
    ActiveHero* hero = FindActive(agent);
    if (!hero) {
        LogPrintfA(2, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated", int(agent), double(x),
                   double(y));
        return;
    }
    hero->x = x;
    hero->y = y;
    hero->plane = plane;
    // Every move clears the reserved word along with the new point.
    hero->reserved = 0;
    const ChCliHeroFlagEvent event = {agent, x, y, plane, 0};
    FrBroadcast(kChCliEventHeroMoveTo, &event);
}

// ---- Activation -----------------------------------------------------------

void HeroActivate(uint32_t hero, AgentId agent, uint32_t inventory, uint32_t aiMode) {
    uint32_t at;
    // When the hero is new, at keeps the insert position found by the search. An agent already
    // activated is logged and nothing changes, including its pool link.
    if (FindActive(agent, &at)) {
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
                   int(hero), int(agent), int(inventory), int(aiMode));
        return;
    }
    if (HeroPoolRecord* record = FindPool(hero))
        record->words[kChCliHeroPetAgent] = agent;
    else
        LogPrintfA(2, "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero not in hero pool", int(hero),
                   int(agent), int(inventory), int(aiMode));
    // The point starts at +infinity in x and y, which means no flag, and the plane, reserved word
    // and target start at 0.
    const ActiveHero active = {hero, agent, inventory, aiMode, INFINITY, INFINITY, 0, 0, 0};
    // Insert returns the new entry's address, which stays valid only until the table changes
    // again.
    FrBroadcast(kChCliEventHeroActivated, ChCliContextGet()->heroes.Insert(at, active));
}

void HeroDeactivate(AgentId agent) {
    uint32_t at;
    if (!FindActive(agent, &at)) {
        LogPrintfA(2, "HeroDeactivate (agent %d): Hero not activated", int(agent));
        return;
    }
    Deactivate("HeroDeactivate", at);
}

void HeroRemoveAgent(AgentId agent) {
    uint32_t at;
    // Without a line: an agent leaving the world often has no activated hero.
    if (FindActive(agent, &at))
        Deactivate("HeroRemoveAgent", at);
}

void ChCliHeroSetLevel(AgentId agent, uint32_t level) {
    const ActiveHero* active = FindActive(agent);
    if (!active)
        return;
    // The level is stored in the pool record, not in the activated entry. A missing pool record is
    // logged and changes nothing.
    HeroPoolRecord* record = FindPool(active->hero);
    if (!record) {
        LogPrintfA(2, "HeroSetLevelByAgent (agent %d, level %d): Hero %d not in hero pool", int(agent), int(level),
                   int(active->hero));
        return;
    }
    record->words[kChCliHeroPetLevel] = level;
}

// ---- The pool -------------------------------------------------------------

void HeroDataAdd(uint32_t hero, uint32_t level, const uint32_t values[5], uint32_t disabled, uint32_t source,
                 const uint32_t models[5], const uint32_t looks[5], const wchar_t* name) {
    ASSERT(values);
    uint32_t at;
    if (FindPool(hero, &at)) {
        LogPrintfA(2, "HeroDataAdd (hero %d, level %d): Hero already added", int(hero), int(level));
        return;
    }
    HeroPoolRecord record = {hero, {}};
    // Offsetting by one makes w[n] pool word n as the header numbers them, so w[2] is words[1],
    // the level.
    uint32_t* w = record.words - 1;  // w[n] is word n
    w[2] = level;
    for (uint32_t i = 0; i < 5; ++i)
        w[3 + i] = values[i];
    // Any nonzero disabled argument sets only bit 0 of the flags word.
    w[8] = disabled ? 1 : 0;
    w[9] = source;
    for (uint32_t i = 0; i < 5; ++i) {
        // A null models or looks array leaves those five words at zero.
        w[10 + i] = models ? models[i] : 0;
        w[15 + i] = looks ? looks[i] : 0;
    }
    // The 20-character name must exactly fill words 20-29, and the copy depends on it.
    static_assert(sizeof(wchar_t) * kChCliHeroNameChars == 10 * sizeof(uint32_t));
    // A record with source 0 gets no name; its name words stay zero.
    if (source && name)
        StrCopyW(reinterpret_cast<wchar_t*>(&w[20]), name, kChCliHeroNameChars);
    FrBroadcast(kChCliEventHeroAdded, ChCliContextGet()->heroPets.Insert(at, record));
}

bool HeroDisable(uint32_t hero) {
    HeroPoolRecord* record = PoolOrLog("HeroDisable", hero);
    if (!record)
        return false;
    record->words[kChCliHeroPetFlags] |= 1;
    FrBroadcast(kChCliEventHeroDisabled, record);
    return true;
}

void HeroEnable(uint32_t hero) {
    HeroPoolRecord* record = PoolOrLog("HeroEnable", hero);
    if (!record)
        return;
    record->words[kChCliHeroPetFlags] &= ~1u;
    FrBroadcast(kChCliEventHeroEnabled, record);
}

void HeroSetValue(uint32_t hero, uint32_t value) {
    HeroPoolRecord* record = PoolOrLog("HeroSetValue", hero);
    if (!record)
        return;
    record->words[kChCliHeroPetValue6] = value;
    FrBroadcast(kChCliEventHeroValue, record);
}

// ---- The player's own look on a hero ----------------------------------------

namespace {

// Equipment slots of the player's inventory: five pieces from slot 2 on,
// then the body costume and the costume headgear.
constexpr uint32_t kFirstPieceSlot = 2;
constexpr uint32_t kPieces = 5;
constexpr uint32_t kCostumeSlot = 7;
constexpr uint32_t kHeadgearSlot = 8;
// Professions 1-10 have a row in the costume tables; 11 is none.
constexpr uint32_t kProfessionRows = 10;
// Pool words 10 + i and 15 + i that a body costume dresses, by its piece:
// words 10, 11, 13 and 14 take pieces 3, 1, 0 and 2; the headgear is word 12.
constexpr uint32_t kCostumeWordOfPiece[4] = {3, 1, 4, 0};
constexpr uint32_t kHeadgearWord = 2;

// Keeps the model in the low bits and puts the item's dye byte in bits 16-23. For example, model
// 0x1234 with dye byte 5 gives 0x51234.
uint32_t PieceWord(uint32_t model, const ItemClient::CItemModel& item) { return model | uint32_t(item.dyeByte) << 16; }

}  // namespace

void HeroCopyPlayerAppearance(uint32_t hero, uint32_t source) {
    HeroPoolRecord* record = FindPool(hero);
    if (!record) {
        LogPrintfA(2, "HeroCopyPlayerAppearance (hero %d, source %d): Hero not in hero pool", int(hero), int(source));
        return;
    }
    uint32_t* w = record->words - 1;  // w[n] is word n
    w[9] = source;
    uint32_t* models = &w[10];
    uint32_t* looks = &w[15];
    // Undressing clears words 10-19 only. The source word has already been set to 0, and the name
    // words keep their text.
    if (!source) {
        for (uint32_t i = 0; i < kPieces; ++i)
            models[i] = looks[i] = 0;
        return;
    }
    // Without a player inventory the piece and look words stay as they were, but the name below is
    // still copied.
    if (ItCliHasPlayerInventory()) {
        const uint32_t inventory = ItCliGetPlayerInventoryId();
        uint32_t shown = 0;
        for (uint32_t i = 0; i < kPieces; ++i) {
            const uint32_t item = ItCliGetEquippedItem(inventory, kFirstPieceSlot + i, &shown);
            // An empty slot gives zero for both the model word and the look word.
            const ItemClient::CItemModel m = item ? ItCliGetItemModel(item) : ItemClient::CItemModel{};
            models[i] = item ? PieceWord(m.model, m) : 0;
            looks[i] = item ? m.dyeWord : 0;
        }
        // A costume dresses the controlled character's profession; without
        // one there is no row to take its pieces from.
        const uint32_t profession = ChCliGetPrimaryProfession(ChCliGetControlledAgentId());
        const uint32_t flags = ChCliGetDisplayFlags();
        // A profession of 0 or 11 has no table row, so the pieces from slots 2-6 are kept
        // unchanged.
        if (profession >= 1 && profession <= kProfessionRows) {
            const uint32_t row = profession - 1;
            const uint32_t costumeItem = ItCliGetEquippedItem(inventory, kCostumeSlot, &shown);
            if ((flags & kChCliDisplayCostume) && costumeItem) {
                const ItemClient::CItemModel m = ItCliGetItemModel(costumeItem);
                if (const uint32_t costume = ConstCostumeFind(m.model, 0)) {
                    for (uint32_t piece = 0; piece < 4; ++piece) {
                        // Maps a costume piece to its word. For example, piece 0 goes to models[3]
                        // (word 13) and piece 3 to models[0] (word 10). Index 2 (word 12) is left
                        // for the headgear.
                        const uint32_t at = kCostumeWordOfPiece[piece];
                        // The costume table's cell for this piece and profession row gives the
                        // model. The costume item's own dye byte and dye word colour every piece.
                        models[at] = PieceWord(ConstCostumeCell(costume, piece, row), m);
                        looks[at] = m.dyeWord;
                    }
                }
            }
            const uint32_t headItem = ItCliGetEquippedItem(inventory, kHeadgearSlot, &shown);
            if ((flags & kChCliDisplayHeadgear) && headItem) {
                const ItemClient::CItemModel m = ItCliGetItemModel(headItem);
                // Headgear found in no costume-item row leaves word 12 with the piece from
                // inventory slot 4.
                if (const uint32_t headgear = ConstCostumeItemFind(m.model, 0)) {
                    models[kHeadgearWord] = PieceWord(ConstCostumeItemCell(headgear, row), m);
                    looks[kHeadgearWord] = m.dyeWord;
                }
            }
        }
    }
    static_assert(sizeof(wchar_t) * kChCliHeroNameChars == 10 * sizeof(uint32_t));
    wchar_t name[kChCliHeroNameChars];
    // The player's current character name replaces words 20-29 each time a look is copied.
    MsCliGetCharacterName(name);
    StrCopyW(reinterpret_cast<wchar_t*>(&w[20]), name, kChCliHeroNameChars);
}

void HeroTableFree(ChCliContext* context) {
    ASSERT(context);
    context->heroes.Free();
    context->heroPets.Free();
}

// ---- Reads ----------------------------------------------------------------

const ActiveHero* HeroNextActive(uint32_t* cursor) {
    ASSERT(cursor);
    const Array<ActiveHero>& table = ChCliContextGet()->heroes;
    // The cursor is advanced past the entry it returns. The pointer stays valid only until the
    // table next changes.
    return *cursor < table.count ? &table[(*cursor)++] : nullptr;
}

const HeroPoolRecord* HeroNextPool(uint32_t* cursor) {
    ASSERT(cursor);
    const Array<HeroPoolRecord>& pool = ChCliContextGet()->heroPets;
    return *cursor < pool.count ? &pool[(*cursor)++] : nullptr;
}

const HeroPoolRecord* HeroFindPool(uint32_t hero) { return FindPool(hero); }

const ActiveHero* HeroFindActive(AgentId agent) { return FindActive(agent); }

uint32_t HeroIsDisabled(uint32_t hero) {
    const HeroPoolRecord* record = FindPool(hero);
    // Bit 0 of the flags word is 1 for a disabled hero.
    return record ? record->words[kChCliHeroPetFlags] & 1 : 0;
}
