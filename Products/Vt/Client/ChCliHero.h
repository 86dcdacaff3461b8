#pragma once
#include "Agent.h"
#include <cstdint>

// What the party, hero, pet, attribute and title windows read of the
// character client's stores: heroes, pets, professions, learning costs,
// the character's statistics and titles. Main event context only.

// A hero in the party: its number in the hero table (1-37) and its agent.
struct ChCliHeroRecord {
    uint32_t hero;
    AgentId agent;
    uint32_t words[7];
};
static_assert(sizeof(ChCliHeroRecord) == 36);

// A pet and the agent that owns it.
struct ChCliPetRecord {
    AgentId agent;
    AgentId owner;
    uint32_t words[5];
};
static_assert(sizeof(ChCliPetRecord) == 28);

// A hero or pet the account commands: its id, then words 1-29, of which
// word 8 (words[7]) has bit 0 set while the hero is disabled.
struct ChCliHeroPetRecord {
    uint32_t id;
    uint32_t words[29];
};
static_assert(sizeof(ChCliHeroPetRecord) == 120);
enum : uint32_t { kChCliHeroPetFlags = 7 };  // index in words

// The store's side the relay handlers fill: a record replaces one of the
// same agent. The agent comes from the server; 0 is refused.
bool ChCliHeroStoreSet(const ChCliHeroRecord& record);
bool ChCliHeroStoreRemove(AgentId agent);
bool ChCliPetStoreSet(const ChCliPetRecord& record);
// Replaces the record of the same id.
void ChCliHeroPetStoreSet(const ChCliHeroPetRecord& record);
bool ChCliPetStoreRemove(AgentId agent);

// *index starts at 0 and is advanced; null (0) at the end.
const ChCliHeroRecord* ChCliNextHero(uint32_t* index);
uint32_t ChCliGetHeroCount();
const ChCliHeroRecord* ChCliFindHeroByAgent(AgentId agent);
const ChCliHeroPetRecord* ChCliNextHeroRecord(uint32_t* index);
uint32_t ChCliGetHeroRecordCount();
const ChCliHeroPetRecord* ChCliFindHeroRecord(uint32_t id);
uint32_t ChCliIsHeroDisabled(uint32_t id);  // 0 without a record
AgentId ChCliNextPet(uint32_t* index);
// 1 and a copy of the agent's pet record, else 0 (copy untouched).
uint32_t ChCliFindPet(AgentId agent, ChCliPetRecord* copy);

// Heroes join (0x23) and leave (0x24) the party only in an outpost: else
// nothing is sent and the map's instance kind is returned. Otherwise the
// sender's answer (1 sent, 0 with no connection).
uint32_t ChCliAddHero(uint32_t hero);   // 1-37
uint32_t ChCliKickHero(uint32_t hero);  // 1-38

// The hero store's side of the mercenary roster. HeroDisable sets the
// disabled bit of the hero's record and broadcasts kChCliEventHeroDisabled
// with it (false, logged, for a hero the store lacks). The equipment copy
// is the player's composite item list the hero was lent (17 words: the
// appearance word, a count, five composite ids, five dye words, five dye
// values); null clears it.
enum : uint32_t {
    kChCliEventHeroDisabled = 0x1000003C,  // const ChCliHeroPetRecord*
    kChCliHeroEquipmentWords = 17,
    kChCliMsgMercenary = 0x5C,  // {u16 hero, u32 appearance index + 1, 0 to release}
};
bool HeroDisable(uint32_t hero);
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
struct CTitle;
struct CNote;
}  // namespace ChCli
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

// What the score, observer and skill-list modules answer;
// they attach these as they start (null: none attached, and the queries
// answer nothing). The player's composite item list comes from whoever
// holds the player's composite.
struct CpsPlayerItems;
struct ChCliStoreQueries {
    const void* (*nextScore)(uint32_t* index);
    uint32_t (*scoreCell)(uint32_t row, uint32_t column, uint32_t* out);
    uint32_t (*observerState)();
    uint32_t (*nextSkillListEntry)(uint32_t* list, uint32_t* index, uint32_t entry[2]);
    uint32_t (*skillListed)(uint32_t skill);
    uint32_t (*playerItems)(CpsPlayerItems* out);  // 1 filled, 0 zeroed without a composite
};
// Kept by pointer (null: none); main event context only.
void ChCliSetStoreQueries(const ChCliStoreQueries* queries);
const ChCliStoreQueries& ChCliGetStoreQueries();

// The agent's source buffs (A) and target buffs (B): the entry at *index,
// *index advanced; null without a record or at the end.
const void* ChCliNextAgentEffectA(AgentId agent, uint32_t* index);
const void* ChCliNextAgentEffectB(AgentId agent, uint32_t* index);
const void* ChCliNextScore(uint32_t* index);
uint32_t ChCliGetScoreCell(uint32_t row, uint32_t column, uint32_t* out);
uint32_t ChCliGetMorale(AgentId agent);  // 0 without a value
uint32_t ChCliGetObserverState();
