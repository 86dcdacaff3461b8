#pragma once
#include "Agent.h"
#include "Array.h"
#include <cstdint>
#include "FrPayload.h"

// What the party, hero, pet, attribute and title windows read of the
// character client's stores: heroes, pets, professions, learning costs,
// the character's statistics and titles. Main event context only.

// ---- Pets and heroes ---------------------------------------------------------

// The companions the server gives the player: pets that follow a character
// (with a name the player may change) and heroes from the player's hero
// pool that the server activates as agents. Both tables are sorted, by
// agent (pets, activated heroes) or by hero id (the pool), and change only
// by the server's messages; every change is announced. What the server gets
// wrong (a duplicate, an unknown agent or hero) is logged with the
// operation and its arguments and ignored.

// An activated hero: its hero id (1-37 in the hero table), its agent, the
// bag of its equipment, its AI mode, the point it was sent to (x = y =
// +infinity: none) and its target.
struct ActiveHero {
    uint32_t hero;
    AgentId agent;  // the key
    uint32_t inventory;
    uint32_t aiMode;
    float x, y;
    uint32_t plane;
    uint32_t reserved;
    AgentId target;
};
static_assert(sizeof(ActiveHero) == 36);
using ChCliHeroRecord = ActiveHero;

// A pet's AI mode when the server named none the game knows: no mode
// button shows as chosen until the server or the player names one.
constexpr uint32_t kChCliAiModeUnheard = 0xFFFFFFFFu;

// A pet, the agent that owns it and its name (the record's own heap copy).
struct PetRecord {
    AgentId agent;  // the key
    AgentId owner;
    wchar_t* name;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t aiMode;
    AgentId target;
};
static_assert(sizeof(void*) != 4 || sizeof(PetRecord) == 28);
using ChCliPetRecord = PetRecord;

// A hero of the pool, 30 words: its id (the key), then words 1-29 at
// words[n - 1]: 1 the agent while activated (0 none), 2 the level, 3-7 the
// server's values (6 also set by 0x79), 8 flags (bit 0 disabled), 9 the
// appearance source (nonzero: the record carries a look and a name), 10-14
// the five equipment models' file ids with their appearance byte in bits
// 16-23, 15-19 their appearance words, 20-29 the name (20 characters with
// the terminator).
struct HeroPoolRecord {
    uint32_t id;
    uint32_t words[29];
};
static_assert(sizeof(HeroPoolRecord) == 120);
using ChCliHeroPetRecord = HeroPoolRecord;
enum : uint32_t {
    kChCliHeroPetAgent = 0,    // index in words
    kChCliHeroPetLevel = 1,
    kChCliHeroPetValue6 = 5,
    kChCliHeroPetFlags = 7,
    kChCliHeroPetSource = 8,
    kChCliHeroPetModels = 9,
    kChCliHeroPetLooks = 14,
    kChCliHeroPetName = 19,
    kChCliHeroNameChars = 20,
    kChCliPetNameChars = 32,
};

// UI events. A record on the sender's stack is valid only during the
// broadcast; a table entry's address is valid until the table changes.
struct ChCliPetModeEvent {
    AgentId agent;
    uint32_t value;  // the AI mode, or the target
};
static_assert(sizeof(ChCliPetModeEvent) == 8);
// A hero's flag: a position of +infinity in x and y is none.
struct ChCliHeroFlagEvent {
    AgentId agent;
    float x, y;
    uint32_t plane;
    uint32_t reserved;
};
static_assert(sizeof(ChCliHeroFlagEvent) == 20);
inline constexpr FrEvent<const ActiveHero*> kChCliEventHeroActivated{0x10000038};  // the new entry
inline constexpr FrEvent<const HeroPoolRecord*> kChCliEventHeroAdded{0x10000039};  // the new entry
inline constexpr FrEvent<const ActiveHero*> kChCliEventHeroAiMode{0x1000003A};
inline constexpr FrEvent<const ActiveHero*> kChCliEventHeroDeactivated{0x1000003B};  // a copy of the removed entry
inline constexpr FrEvent<const HeroPoolRecord*> kChCliEventHeroDisabled{0x1000003C};
inline constexpr FrEvent<const HeroPoolRecord*> kChCliEventHeroEnabled{0x1000003D};
inline constexpr FrEvent<const HeroPoolRecord*> kChCliEventHeroValue{0x1000003E};
inline constexpr FrEvent<const ActiveHero*> kChCliEventHeroTarget{0x1000003F};
inline constexpr FrEvent<const ChCliPetModeEvent*> kChCliEventPetAdded{0x10000049};  // {agent, AI mode}
inline constexpr FrEvent<AgentId> kChCliEventPetRemoved{0x1000004A};
inline constexpr FrEvent<const ChCliPetModeEvent*> kChCliEventPetAiMode{0x1000004B};  // {agent, AI mode}
inline constexpr FrEvent<const ChCliPetModeEvent*> kChCliEventPetTarget{0x1000004C};  // {agent, target}
inline constexpr FrEvent<const ChCliHeroFlagEvent*> kChCliEventHeroMoveTo{0x1000009E};
inline constexpr FrEvent<AgentId> kChCliEventPetRenamed{0x100000AB};

// The server's messages, fields unchanged.
void PetAdd(AgentId agent, AgentId owner, const wchar_t* name, uint32_t valueA, uint32_t valueB,
            uint32_t aiMode);                                  // 0xb3
void PetRemove(AgentId agent);                                 // 0xb4
void PetRename(AgentId agent, const wchar_t* name);            // 0xb5
void CompanionSetAiMode(AgentId agent, uint32_t aiMode);       // 0x62: the hero, then the pet
void CompanionSetTarget(AgentId agent, AgentId target);        // 0x63: the hero, then the pet
void CommandMoveToPoint(AgentId agent, float x, float y, uint32_t plane);  // 0x66
void HeroActivate(uint32_t hero, AgentId agent, uint32_t inventory, uint32_t aiMode);  // 0x72
// 0x73 (models, looks and name null: all zero) and 0x74. values: the three
// bytes and two words as sent (pool words 3-7).
void HeroDataAdd(uint32_t hero, uint32_t level, const uint32_t values[5], uint32_t disabled, uint32_t source,
                 const uint32_t models[5], const uint32_t looks[5], const wchar_t* name);
void HeroDeactivate(AgentId agent);             // 0x75
bool HeroDisable(uint32_t hero);                // 0x76 (false for a hero not in the pool)
void HeroEnable(uint32_t hero);                 // 0x77
void HeroSetValue(uint32_t hero, uint32_t value);  // 0x79
// The hero windows dress a pool hero in the local player's own look
// (source nonzero) or undress it (0): word 9 takes source; 0 clears the
// piece and look words (10-19). Otherwise the pieces come from equipment
// slots 2-6 of the player's inventory (left as they were while the player
// has none), a shown costume (slot 7) or costume headgear (slot 8) takes
// the place of its pieces for the controlled character's profession, and
// words 20-29 take the player's name. Announces nothing; a hero not in the
// pool is logged and changes nothing.
void HeroCopyPlayerAppearance(uint32_t hero, uint32_t source);
// The agent left the world: its pet and activated hero go without a line.
void PetRemoveAgent(AgentId agent);
void HeroRemoveAgent(AgentId agent);

// *cursor starts at 0 and is advanced. PetNext and PetFind copy the record
// (its name stays the table's) and return 1, else 0.
uint32_t PetNext(uint32_t* cursor, PetRecord* copy);
uint32_t PetFind(AgentId agent, PetRecord* copy);
const ActiveHero* HeroNextActive(uint32_t* cursor);
const HeroPoolRecord* HeroNextPool(uint32_t* cursor);
const HeroPoolRecord* HeroFindPool(uint32_t hero);
const ActiveHero* HeroFindActive(AgentId agent);
uint32_t HeroIsDisabled(uint32_t hero);  // 0 for a hero not in the pool

// The same through the character client's names. *index starts at 0 and
// is advanced; null (0) at the end.
const ChCliHeroRecord* ChCliNextHero(uint32_t* index);
uint32_t ChCliGetHeroCount();
const ChCliHeroRecord* ChCliFindHeroByAgent(AgentId agent);
const ChCliHeroPetRecord* ChCliNextHeroRecord(uint32_t* index);
uint32_t ChCliGetHeroRecordCount();
const ChCliHeroPetRecord* ChCliFindHeroRecord(uint32_t id);
uint32_t ChCliIsHeroDisabled(uint32_t id);  // 0 without a record
// How many heroes the player may take into a party. No message of the
// server sets it yet: it starts at the party windows' own cap of seven.
constexpr uint32_t kChCliDefaultHeroLimit = 7;
uint32_t ChCliGetHeroLimit();
void ChCliSetHeroLimit(uint32_t limit);
AgentId ChCliNextPet(uint32_t* index);
// 1 and a copy of the agent's pet record, else 0 (copy untouched).
uint32_t ChCliFindPet(AgentId agent, ChCliPetRecord* copy);

// Heroes join (0x23) and leave (0x24) the party only in an outpost: else
// nothing is sent and the map's instance kind is returned. Otherwise the
// sender's answer (1 sent, 0 with no connection). A hero number outside
// the range is refused (logged, 0) wherever the map is.
uint32_t ChCliAddHero(uint32_t hero);   // 1-37
uint32_t ChCliKickHero(uint32_t hero);  // 1-38, 38 for every hero

// The hero store's side of the mercenary roster. HeroDisable sets the
// disabled bit of the hero's record and broadcasts kChCliEventHeroDisabled
// with it (false, logged, for a hero the store lacks). The equipment copy
// is the player's composite item list the hero was lent (17 words: the
// appearance word, a count, five composite ids, five dye words, five dye
// values); null clears it.
enum : uint32_t {
    kChCliHeroEquipmentWords = 17,
    kChCliMsgMercenary = 0x5C,  // {u16 hero, u32 appearance index + 1, 0 to release}
};
void ChCliHeroSetEquipment(uint32_t hero, const uint32_t* items);
// The hero's equipment copy, null without one.
const uint32_t* ChCliGetHeroEquipment(uint32_t hero);
// A mercenary leaves the roster: disabled, its equipment copy cleared,
// kicked from the party (in an outpost), then the server told.
uint32_t ChCliReleaseMercenary(uint32_t hero);
// A mercenary takes the player's current look: the player's composite
// items copied to the hero, kicked from the party, then the server told.
uint32_t ChCliAssignMercenary(uint32_t hero, uint32_t appearance);

// 11 for an agent without a profession record.
uint32_t ChCliGetPrimaryProfession(AgentId agent);
uint32_t ChCliGetSecondaryProfession(AgentId agent);
// The bits of the secondary professions the agent may take; 0 without a
// record. The server's profession value (0xb7) sets them.
uint32_t ChCliGetSecondaryProfessionBits(AgentId agent);
void ChCliProfSetValue(AgentId agent, uint32_t bits);

// Gold to learn a skill; an index above 20 costs as 20.
uint32_t ChCliGetLearnCost(uint32_t index);
// Experience at the start of the level reached and of the next one.
void ChCliGetLevelProgress(uint32_t experience, uint32_t* start, uint32_t* next);

// Statistics as last shown to the UI.
int32_t ChCliGetCharStat(uint32_t stat);  // stat below kChCliStatCount
// 4 when statistics 1 and 3 are equal, 1 when 3 is greater, else 0.
uint32_t ChCliCompareStats13();
uint32_t ChCliGetFactionValue0();
uint32_t ChCliGetFactionValue1();
uint32_t ChCliGetFactionValue2();
uint32_t ChCliGetFactionValue3();
uint32_t ChCliTestFeatureFlag(uint32_t bit);  // bit at most 7
uint32_t ChCliGetFeatureFlags();

// The number of the next title from *index on with a value other than 0,
// *index set past it; -1 (all bits) at the end.
uint32_t ChCliNextTitle(uint32_t* index);
uint32_t ChCliGetTitleValue(uint32_t title);  // 0 beyond the table
// The records themselves; null, logged, beyond their tables (the numbers
// the UI holds come from the server).
namespace ChCli {
// A title as the server sent it (0xf7): eight words, then its two texts,
// which the title windows use as the progress line's and the tooltip's
// format texts. Present once the description has been set.
struct CTitle {
    uint32_t words[8];
    wchar_t* name;
    wchar_t* description;
};
// A note (0xf4): the titles' track (rank) records, their flags (bit 0 clear
// for a rank), points threshold or value, and name.
struct CNote {
    uint32_t words[2];
    wchar_t* text;
};
}  // namespace ChCli
// The title record's words.
enum : uint32_t {
    kChCliTitleFlags = 0,          // bit 0 points in tenths; bit 1 the bar shows points and threshold
    kChCliTitlePoints = 1,
    kChCliTitleTrack = 2,          // the track (note) reached
    kChCliTitleTrackStart = 3,     // the points at which it began
    kChCliTitleNextTrack = 4,
    kChCliTitleNextThreshold = 5,  // 0xFFFFFFFF once the title is complete
    kChCliTitleMaxPoints = 6,
    kChCliTitleDisplayTrack = 7,   // the first track the title may be displayed from
};
enum : uint32_t {
    kChCliNoteFlags = 0,
    kChCliNoteValue = 1,
};
const ChCli::CTitle* ChCliGetTitle(uint32_t title);
const ChCli::CNote* ChCliGetNote(uint32_t note);
// Null for a title beyond the table.
const wchar_t* ChCliGetTitleName(uint32_t title);
const wchar_t* ChCliGetTitleDescription(uint32_t title);

// A title's value as text: with flags bit 0 in tenths (text 33145, the
// whole and the tenth as arguments 1 and 2), else as a number (text 4).
const uint16_t* ChCliFormatTitleValue(uint32_t flags, uint32_t value);
// Notes: their text, and with value the text behind the choice's label
// (text 10 for a choice, 11 for none) with the note's own value. Null for
// a note beyond the table or without a text.
const wchar_t* ChCliGetNoteText(uint32_t note, uint32_t choice, uint32_t withValue);

// The packed appearance word's fields 0-7, by the shared character rules.
uint32_t ChCliAppearanceSet(uint32_t field, uint32_t value);
uint32_t ChCliAppearanceGet(uint32_t field, uint32_t word);

// ---- Stores of their own modules ------------------------------------------

// What the score and observer modules answer;
// they attach these as they start (null: none attached, and the queries
// answer nothing). The player's composite item list comes from whoever
// holds the player's composite.
struct CpsPlayerItems;
struct ChCliStoreQueries {
    uint32_t (*observerState)();
    uint32_t (*playerItems)(CpsPlayerItems* out);  // 1 filled, 0 zeroed without a composite
};
// Kept by pointer (null: none); main event context only.
void ChCliSetStoreQueries(const ChCliStoreQueries* queries);
const ChCliStoreQueries& ChCliGetStoreQueries();

// The agent's source buffs (A) and target buffs (B): the entry at *index,
// *index advanced; null without a record or at the end.
const void* ChCliNextAgentEffectA(AgentId agent, uint32_t* index);
const void* ChCliNextAgentEffectB(AgentId agent, uint32_t* index);
// The score history the score charts draw: the next row index at or after
// *cursor that holds samples, the cursor left past it (0 when none is left;
// row 0 reads the same, so the server leaves team bit 0 unused); and one
// column (0 to 2) of every sample of a row, appended to out.
uint32_t ScoreSamplesNextRow(uint32_t* cursor);
void ScoreSamplesGetColumn(uint32_t row, uint32_t column, Array<uint32_t>* out);
uint32_t ScoreSamplesGetCount();
// The score windows' doors to the same history.
uint32_t ChCliNextScore(uint32_t* cursor);
void ChCliGetScoreCell(uint32_t row, uint32_t column, Array<uint32_t>* out);
uint32_t ChCliGetMorale(AgentId agent);  // 0 without a value
uint32_t ChCliGetObserverState();
