#pragma once
#include "Array.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliBase.h"
#include "ChCliBuff.h"
#include "ChCliHero.h"
#include "ChCliSkillLocal.h"
#include "CharPool.h"
#include "Hash.h"
#include "Handle.h"
#include <cstdint>

// The character client context and its records, shared by the ChCli files.
// Strings in records are owned heap copies sized to their text (null until
// first set) and go with their record. Records inside Arrays are built and
// freed by hand: an Array runs no constructor or destructor.

namespace ChCli {

struct CMinion {
    AgentId agent;  // the key
    uint32_t team;
    uint32_t npcRef;
};

// The numbers of the players who name a player as their leader.
struct CGroup {
    uint32_t owner;
    uint32_t value;
    Array<uint32_t> members;
};

struct CPlayer {
    AgentId agent;  // 0 when not in this map
    uint32_t appearance[8];
    wchar_t* displayName;  // encoded: text 2729 with the name as its argument
    wchar_t* name;
    uint32_t leader;  // player number, 0 none
    uint32_t rank;
    CGroup group;
};

struct CNpc {
    uint32_t appearance[8];
    wchar_t* name;
    Array<uint32_t> composites;  // at most 8, capacity equal to count
};

struct CAgentRec {
    uint32_t itemWord;
    uint32_t valuesA[5];
    uint32_t valuesB[5];
    uint32_t level;
    uint32_t displayWord;  // with its top byte set, stands for appearance word 2
    wchar_t* name;
};

struct CQuest {
    uint32_t id;  // the key
    uint32_t flags;
    wchar_t* name;
    wchar_t* description;
    wchar_t* objective;
    uint32_t reward;
    float markerX, markerY;
    uint32_t markerWords[2];
    uint32_t mapId;  // 877 none
    wchar_t* details1;
    wchar_t* details2;
};

using CObjective = ChCliObjective;

struct CWeaponSet {
    uint32_t value;
    wchar_t* name;
};

// A click target as the context keeps it: x, y (+infinity none), two words.
struct CClickTarget {
    float x, y;
    uint32_t words[2];
};

struct CLocation {
    uint32_t words[4];
};

// An agent's values: three pools the server drives (pool 0 and 1 share the
// maximum of kind 41, pool 2 has its own), moved by their rates on the
// agent clock between messages, and the character flags.
struct CStateRec {
    CharPool pools[3];
    uint32_t flags;
};

struct CMorale {
    AgentId agent;
    HashLink link;
    uint32_t morale;
};

struct CTagged {
    uint32_t key;
    uint32_t value;
};

struct CMapMarker {
    uint32_t number;
    float x, y;
    uint32_t plane;
    uint32_t reserved;
    uint32_t state;
    uint32_t valueA, valueB;
    uint32_t unused;
    wchar_t* label;
};


struct CStat {
    int32_t value;
    int32_t shown;
};

// A cell of the score module's table.
struct CScore {
    uint32_t row;
    uint32_t column;
    uint32_t value;
};

// One point of the score history: three columns.
struct CScoreSample {
    uint32_t column[3];
};

struct CProfession {
    AgentId agent;  // the key
    uint32_t primary;
    uint32_t secondary;
    uint32_t secondaryBits;  // the secondary professions the agent may take
    uint32_t kindFlag;
};

// A hero's copy of the equipment the player lent it, as the player's
// composite lists it (appearance, count, ids, dye words, dye values).
struct CHeroEquipment {
    uint32_t hero;  // the key
    uint32_t items[17];
};

struct CAttribChange {
    uint32_t id;
    uint32_t attribute;
    int32_t rankDelta;
    int32_t pointsDelta;
};

struct CAttribRecord {
    AgentId agent;  // the key
    ChCliAttribRow rows[kChCliAttribRows];
    Array<CAttribChange> changes;  // oldest first
    Array<uint32_t> freeIds;       // reused last in, first out
    uint32_t nextId;
    Array<uint32_t> present;  // ascending
    int32_t unspent;
    int32_t total;
};

struct CAttribStore {
    Array<CAttribRecord> records;  // by agent
    ChCliAttribRow defaults[kChCliAttribRows];
};

struct CObserverGroup {
    float score;
    uint32_t key;  // the agents' group word, never 0
};

// The observer ranking's state and its agent timer (ChCliObserver.cpp).
class CObserver final : public AgTimerNode {
public:
    void OnTimer() override;

    Array<CObserverGroup> groups{16};  // rebuilt by every ranking
    AgentId watched;        // 0 none
    AgentId watchedRecord;  // 0 none: an agent known by its info record
    uint32_t timerFlags;    // kObserverArmed
    uint32_t due;           // agent time
    uint32_t lastTimer;     // agent time of the last timer callback
};
constexpr uint32_t kObserverArmed = 1;

}  // namespace ChCli

// The track ended a move (kAgNotifyMoveArrived: the path of that sequence
// number is done and the next buffered waypoint follows; short of the goal:
// the track was reset and the buffered waypoints go).
void ChCliCharacterTrackDone(CharBase* base, uint32_t kind, uint32_t sequence);
// The agent's allegiance word changed: its view takes the agent's cache
// record and, from it, its relation to the player anew.
void CharBaseOnAllegiance(CharBase* base);
// The character's key may be controlled: a player key whose agent is in
// the group message 0xF3 named; else false, logged for caller.
bool ChCliCharacterMayControl(const CharBase* base, const char* caller);
// Clears the click target; one that was set is remembered.
void ChCliClearFocus(ChCliContext* context);
// Replaces the click target; one that was set and differs is remembered.
void ChCliSetFocus(ChCliContext* context, float x, float y, uint32_t plane);
// Clears the click target and forgets every remembered one.
void ChCliForgetClickTargets(ChCliContext* context);
// Clears the click target of the current set's context, when there is one.
void ChCliBaseClearClickTarget();
// The controlled character was stopped: tells the windows.
void ChCliBaseStopped();

struct ChCliContext {
    ChCliAccountRec* account;
    Array<wchar_t> chatText{128};
    Array<wchar_t> dialogText{128};
    Array<uint32_t> entries{64};
    Array<uint32_t> costs{64};
    struct {
        uint8_t* data;
        uint32_t capacity;
        uint32_t count;
        uint32_t width;
        uint32_t height;
        uint32_t received;
    } exploreDownload;
    Array<ChCli::CLocation> locations{8};
    Array<uint32_t> scoreList{64};
    // The score history: row i belongs to team bit i of the score
    // messages' masks; every row listed holds scoreSampleCount samples.
    Array<Array<ChCli::CScoreSample>*> scoreRows{4};
    uint32_t scoreSampleCount;
    Array<ChCli::CStateRec> agentStates{4};
    Array<ChCli::CMinion> minions{21};
    float focus[2];
    uint32_t focusWords[2];
    Array<ChCli::CClickTarget> clickTargets{8};  // remembered, oldest first
    ChCli::CAttribStore attrib;
    Array<ChCli::CWeaponSet> weaponSets{32};
    Array<uint32_t> questBits{64};
    uint32_t activeQuest;
    Array<ChCli::CQuest> quests{4};
    uint32_t displayFlags;
    Array<uint32_t> requestedFiles{64};
    uint32_t pendingEffect[5];
    Array<ChCli::CObjective> objectives{21};
    Array<AgentId> availableMinions{64};
    Array<uint32_t> explored{64};
    uint32_t exploredWidth;
    uint32_t exploredHeight;
    Array<ChCli::CTagged> tagged{32};
    Array<uint32_t> mapBits[5]{Array<uint32_t>{64}, Array<uint32_t>{64}, Array<uint32_t>{64}, Array<uint32_t>{64},
                               Array<uint32_t>{64}};
    uint32_t stagedEffectSource;
    uint32_t statRefreshPending;
    uint32_t ownPlayerNumber;
    CharBase* ownCharacter;
    uint32_t partyValue;
    uint32_t value7c;
    wchar_t* guildText;
    uint32_t value7d;
    float mapView[2];
    uint32_t mapViewWords[2];
    AgentId selectedAgent;
    uint32_t valueF3;
    Array<ChCli::CProfession> professions{12};
    Array<ChCli::CScore> scoreTable{16};
    uint32_t scoreWord;
    Array<HHandle> sounds{64};
    ChCli::CStat stats[15];
    uint32_t faction[4];
    uint32_t featureFlags;
    Array<ChCli::CAgentRec> agents{4};
    Array<ChCli::CMapMarker> markers{6};
    Array<ChCli::CNpc> npcs{5};
    Array<ChCli::CPlayer> players{3};
    Array<ChCli::CTitle> titles{6};
    Array<ChCli::CNote> notes{21};
    Array<uint32_t> effectBits{64};
    uint32_t eventValues[2];
    CharBase* characters;  // every live character object
    Array<ChCliHeroRecord> heroes{4};  // by agent
    Array<ChCliPetRecord> pets{4};     // by agent
    Array<ChCliHeroPetRecord> heroPets{4};  // by id
    uint32_t heroLimit = kChCliDefaultHeroLimit;
    ChCliSkill::CSkillState skills;
    Array<ChCli::CHeroEquipment> heroEquipment{4};  // by hero number
    uint32_t lastSentPos[4];           // x, y (float bits), plane, reserved: the last position sync
    Array<BuffState> buffs{7};         // by agent
    Hash<ChCli::CMorale> morale;       // by agent, sized on first use
    ChCli::CObserver observer;
};

// The current set's context; asserts there is one.
ChCliContext* ChCliContextGet();
// Null on a thread without a character client.
ChCliContext* ChCliContextFind();
void ChCliContextConstruct(ChCliContext* context);
void ChCliContextDestruct(ChCliContext* context);
const ChCliLinks& ChCliGetLinks();

// Replaces an owned string with a copy of text (null frees it).
void ChCliStrSet(wchar_t** slot, const wchar_t* text);
void ChCliStrFree(wchar_t** slot);
// Refusal of server data: one level-2 line naming the handler.
bool ChCliRefuse(const char* function, const char* format, ...);
// The score history (ChCliScore.cpp). words holds three per listed team;
// a count or sample index that does not fit is refused with a log line and
// leaves the history as it was.
bool ScoreSamplesReset(uint32_t n, uint32_t mask, uint32_t count, const uint32_t* words);
bool ScoreSamplesAppend(uint32_t i, uint32_t mask, uint32_t count, const uint32_t* words);
void ScoreSamplesFree(ChCliContext* c);

// Bisection over an Array sorted by its first word: the index of key, or
// where it would go with *found false.
template <class T>
uint32_t ChCliBisect(const Array<T>& array, uint32_t key, bool* found) {
    uint32_t lo = 0, hi = array.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (*reinterpret_cast<const uint32_t*>(&array.data[mid]) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    *found = lo < array.count && *reinterpret_cast<const uint32_t*>(&array.data[lo]) == key;
    return lo;
}
// Sorted sets of u32: true when the value was inserted (removed).
bool ChCliSetInsert(Array<uint32_t>* set, uint32_t value);
bool ChCliSetRemove(Array<uint32_t>* set, uint32_t value);

// Indexed tables, grown on demand to number + 1 (new entries empty); null,
// logged for caller, for a number at or above the table's bound.
ChCli::CPlayer* ChCliPlayerAt(ChCliContext* context, uint32_t player, const char* caller);
ChCli::CNpc* ChCliNpcAt(ChCliContext* context, uint32_t npc, const char* caller);
ChCli::CAgentRec* ChCliAgentRecAt(ChCliContext* context, AgentId agent, const char* caller);
// The agent's cache record, made empty on demand; null (logged) for an
// agent at or above kChCliAgentMax.
ChCli::CAgentRec* ChCliGetAgentCache(AgentId agent);
ChCli::CMapMarker* ChCliMarkerAt(ChCliContext* context, uint32_t marker, const char* caller);
ChCli::CTitle* ChCliTitleAt(ChCliContext* context, uint32_t title, const char* caller);
ChCli::CNote* ChCliNoteAt(ChCliContext* context, uint32_t note, const char* caller);

// The character record of a character agent, or null (logged for caller)
// when the agent engine knows no character of that id.
CharBase* ChCliCharacterFind(AgentId agent, const char* caller);

// The group lists of the player table (ChCliGroup.cpp). Members are kept
// unordered: a removal moves the last member into the gap. Removing a
// number that is not a member changes nothing (false).
void PlayerGroupAddMember(ChCli::CGroup* group, uint32_t player);
bool PlayerGroupRemoveMember(ChCli::CGroup* group, uint32_t player);
// Stores the group's number and value in the record of player number
// group and announces every member (0x10000048 each, in list order); false,
// logged for caller, for a number beyond the player table's bound.
bool PlayerGroupSetInfo(uint32_t group, uint32_t value, const char* caller);

// The observer ranking back to watching nothing, its timer off.
void ObserverReset(ChCliContext* context);
// The placement of an agent's info record; false when it has none.
bool ObserverRecordPlacement(AgentId agent, AgPos* out);

// The agent's profession record, or null.
const ChCli::CProfession* ChCliProfFind(AgentId agent);
// Frees every morale entry of a table (the context's own destruction).
void ChCliMoraleFree(Hash<ChCli::CMorale>* table);
// Frees every attribute record of a store (the context's own destruction).
void ChCliAttribFreeStore(ChCli::CAttribStore* store);

// The attribute messages to the server, through the attached sender: 1 when
// one took the message.
uint32_t ChCliSendAttribChange(uint32_t code, AgentId agent, uint32_t changeId, uint32_t attribute);
uint32_t ChCliSendAttribSet(AgentId agent, uint32_t count, const uint32_t* attributes, const uint32_t* ranks);

// True when a message can go (a game connection, or an attached sender);
// else false, logged for caller with the message id.
bool ChCliCanSend(const char* caller, uint32_t code);
// The map's instance kind (0 outpost, 1 explorable or mission, 2 none).
uint32_t ChCliMissionMap();

// Agent state records, grown on demand like the indexed tables (null,
// logged for caller, for an agent at or above kChCliAgentMax).
ChCli::CStateRec* ChCliStateRecAt(ChCliContext* context, AgentId agent, const char* caller);

// The least of the score module that the value handlers need: the bars
// and flags of the state records. The pools follow the agent clock
// (AgGetTime). A fraction above 1 counts as 1, one that is no number and a
// maximum of 0 are logged and ignored. Pools start at 1 of 1, rate 0.
void ChCliStateRecInit(ChCli::CStateRec* record);
// Message 0x9e: pool 1 at the fraction of its maximum, moving by the rate
// fraction of its maximum per second.
void ChCliStateRecSetBar(ChCli::CStateRec* record, float fraction, float rateFraction);
// Kinds 32 (pool 2 full and still), 41 (maximum of pools 0 and 1) and 42
// (maximum of pool 2): a new maximum moves the value with it unless flag
// 0x10 is set. Other kinds change no pool.
void ChCliStateRecSetInt(ChCli::CStateRec* record, uint32_t kind, uint32_t value);
// Kinds 16 and 55 (pool 2 by a fraction of its maximum), 33 and 34
// (fraction of pool 0 and 2), 43 and 44 (rate of pool 0 and 2 as a
// fraction of its maximum), 52 and 62 (pool 0 from the lesser of pools 0
// and 1 by a fraction of its maximum).
void ChCliStateRecSetFloat(ChCli::CStateRec* record, uint32_t kind, float value);
// Flag 0x10 (cannot act) empties all three pools and stops them.
void ChCliStateRecSetFlags(ChCli::CStateRec* record, uint32_t flags);
// The level of an activated hero's pool record; nothing for an agent that
// is no activated hero, a line when its pool record is missing.
void ChCliHeroSetLevel(AgentId agent, uint32_t level);
// The pet's half of the companion messages (nothing without a pet).
void ChCliPetSetAiMode(AgentId agent, uint32_t aiMode);
void ChCliPetSetTarget(AgentId agent, AgentId target);
// Frees the pets' names and the table (reset and destruction).
void PetTableFree(Array<PetRecord>* table);
// Drops the activated heroes and the hero pool (reset).
void HeroTableFree(ChCliContext* context);

// Notes the agent time of a position sync (a time of 0 is kept as 1).
void ChCliCharNoteSync(CharBase* base);

// Turns the record's agent towards the target at 2pi/3 rad/s; nothing when
// the target is not an active agent, the record forbids turning or the two
// stand on one spot.
void ChCliFaceAgent(CharBase* record, AgentId target);

const ChCliViewHooks& ChCliGetViewHooks();
// The hooks of the stores outside this module (never null).
const ChCliStoreHooks& ChCliGetStoreHooks();

// The dialog's speaker and whether a dialog event has carried it yet: kept
// for the process, outside the context, as the dialog windows outlive maps.
struct ChCliDialogState {
    AgentId speaker;
    uint32_t fresh;
};
ChCliDialogState& ChCliDialogStateGet();
