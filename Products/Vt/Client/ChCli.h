#pragma once
#include "Agent.h"
#include <cstdint>

// The character client: the client's copy of what the game server says
// about characters (the account record, players, non-player characters,
// per-agent names and levels, minions, attributes) and the playing
// character's side of the game-server connection. Its state lives in
// property slot 11 of the event context that owns the game (the main one);
// every call below works on the calling thread's current set and runs on
// that context's thread.
//
// The receive handlers take the fields of their server message in message
// order, u8 and u16 fields widened to 32 bits, strings terminated. Their
// values come from the server: one that the tables cannot hold is refused
// with one log line (level 2, "ChCliApi") and the handler answers false,
// leaving everything stored as it was.

enum : uint32_t {
    kChCliMsgClientData = 0x4B,   // preference data for the game server
    kChCliClientDataMax = 256,    // bytes
    kChCliMsgAttribLower = 0x0E,  // {agent, change id, attribute}
    kChCliMsgAttribRaise = 0x0F,  // {agent, change id, attribute}
    kChCliMsgAttribSet = 0x10,    // {agent, count, attributes..., count, ranks...}
};

// Sends one message to the game server: code and its bytes.
using ChCliSendProc = void (*)(uint32_t code, uint32_t size, const void* data);
void ChCliAttach(ChCliSendProc send);
void ChCliDetach();
uint32_t ChCliIsCharacterPresent();

// The character's preference blob (at most 256 bytes); nothing without a
// character.
void ChCliSendClientData(uint32_t size, const void* data);

// ---- The context ----------------------------------------------------------

// Name references: where an agent's name and appearance are kept.
enum : uint32_t {
    kChCliRefNpc = 0x20000000,     // + NPC number
    kChCliRefPlayer = 0x30000000,  // + player number
    kChCliRefIndexMask = 0x0FFFFFFF,
    kChCliRefKindMask = 0xF0000000,
};

// Highest numbers the indexed tables grow to (the server's numbers index
// them, so each is capped; a number at or above its bound is refused).
enum : uint32_t {
    kChCliPlayerMax = 4096,
    kChCliNpcMax = 4096,
    kChCliAgentMax = 0x10000,
    kChCliMarkerMax = 256,
    kChCliTitleMax = 256,
    kChCliNoteMax = 1024,
};

struct ChCliContext;

// Registers the two below as slot 11's create and destroy functions; runs
// at static initialisation (and wins only as the slot's last registration).
void ChCliContextRegister();
// Construction registers agent type 1 (characters) with the agent engine of
// the same set. Destroy of null does nothing.
ChCliContext* ChCliContextCreate();
void ChCliContextDestroy(ChCliContext* context);
// On a map change: empties what belongs to the map (players, NPCs, agent
// records, minions, quests, attributes, ...), stops the positioned sounds,
// and keeps what describes the character across maps (completed quests,
// explored grid, map bits, scores, notes, the effect bits).
void ChCliContextReset();

// The agent type 1 callback: makes the character record of a new character
// agent (its data word is the agent's name reference).
void ChCliCharacterCreate(AgentId agent, uint32_t dataWord, AgNotifyCallback* callback, void** user);

// What the character client asks of the map and party clients. A null entry
// answers as no map would: no mission instance (2), no local player (0), no
// party of a team (0), every chapter open, nobody in the local party, no
// item known (quantity 0), and the party calls do nothing.
struct ChCliLinks {
    uint32_t (*missionMap)();  // 0 outpost or town, 1 explorable or mission, 2 none
    uint32_t (*playerNumber)();
    uint32_t (*teamParty)(uint32_t team, uint32_t index);  // 0 after the last
    uint32_t (*chapterMask)();
    uint32_t (*chapterMask2)();
    void (*partyAddAgent)(uint32_t party, AgentId agent);
    void (*partyRemoveAgent)(uint32_t party, AgentId agent);
    void (*setMemberAgent)(uint32_t player, AgentId agent);
    uint32_t (*isPartyPlayer)(uint32_t player);  // in the local party
    uint32_t (*isPartyAgent)(AgentId agent);
    uint32_t (*itemQuantity)(uint32_t item);     // the item client's count
    uint32_t (*mapId)();                         // the current map, 0 none
};
// Kept by pointer (null: none); main event context only.
void ChCliSetLinks(const ChCliLinks* links);

// ---- Players, NPCs and agent names ----------------------------------------

struct ChCliAccountRec {
    const wchar_t* name;  // the text below, or null
    uint32_t values[6];
    uint32_t reserved;  // 0
    wchar_t* text;
};

// UI events and their payloads (the first broadcast parameter; valid only
// during the broadcast).
enum : uint32_t {
    kChCliEventCharRefresh = 0x10000007,     // agent
    kChCliEventMinionName = 0x1000001E,      // ChCliAgentNameEvent*
    kChCliEventAccountCreated = 0x1000002A,  // const ChCliAccountRec*
    kChCliEventAccountRenamed = 0x1000002B,
    kChCliEventAccountValues = 0x1000002C,
    kChCliEventMinionAvailable = 0x10000036,  // const AgentId*
    kChCliEventMinionGone = 0x10000037,       // const AgentId*
    kChCliEventPlayerGroup = 0x10000048,      // player number
    kChCliEventPlayerRank = 0x10000064,       // const uint32_t[2]: player, rank
};
struct ChCliAgentNameEvent {
    AgentId agent;
    const wchar_t* name;
};

bool ChCliRecvAccountCreate(const wchar_t* name, const uint32_t values[6]);        // 0x31
bool ChCliRecvAccountRename(const wchar_t* name);                                  // 0x32
bool ChCliRecvAccountValues(const uint32_t values[6]);                             // 0x33
bool ChCliRecvPartyPlayerAgent(uint32_t player, AgentId agent);                    // 0x35
bool ChCliRecvAgentForget(AgentId agent);                                          // 0x3e
bool ChCliRecvNpc(uint32_t npc, const uint32_t words[5], uint32_t byte0, uint32_t byte1,
                  const wchar_t* name);                                            // 0x56
bool ChCliRecvNpcComposites(uint32_t npc, uint32_t count, const uint32_t* ids);   // 0x57, count <= 8
bool ChCliRecvPlayerName(uint32_t player, const wchar_t* name);                    // 0x58
bool ChCliRecvPlayer(uint32_t player, AgentId agent, uint32_t appearance, uint32_t secondary,
                     uint32_t flags, uint32_t unused, const wchar_t* name);        // 0x59
bool ChCliRecvPlayerLeave(uint32_t player);                                        // 0x5a
bool ChCliRecvMinionAvailable(AgentId agent);                                      // 0x71
bool ChCliRecvAgentLevel(AgentId agent, uint32_t level);                           // 0x9b
bool ChCliRecvAgentName(AgentId agent, const wchar_t* name);                       // 0x9c
bool ChCliRecvMinionAdd(AgentId agent, uint32_t team, uint32_t npcRef);            // 0xab
bool ChCliRecvAgentDisguise(AgentId agent, uint32_t npc);                          // 0xaf
bool ChCliRecvPlayerGroup(uint32_t player, uint32_t value);                        // 0xb1
bool ChCliRecvPlayerLeader(uint32_t player, uint32_t leader);                      // 0xb2
bool ChCliRecvAgentRefresh(AgentId agent);                                         // 0xbf
bool ChCliRecvPlayerRank(uint32_t player, uint32_t value);                         // 0xf5

// Drops what the client knew of an agent: its minion entry (and, in a
// mission instance, its place in its team's parties), its character display
// data, its agent record and its place among the available minions.
void ChCliForgetAgent(AgentId agent);

// The composite ids of a character's NPC entry (the disguise's when it has
// one), skipping those masked in its character record; *cursor starts at 0.
// 1 with *id, or 0 at the end, for an agent that is no character or whose
// reference has no composites.
uint32_t CharCliCharacterEnumCompositeData(AgentId agent, uint32_t* cursor, uint32_t* id);
// Appearance word 2 of the character's entry, or the agent record's display
// word when its top byte is set (NPC entries only); 0 for an agent that is
// no character.
uint32_t ChCliGetAgentModelWord(AgentId agent);
// 0 for an agent without an agent record.
uint32_t ChCliGetAgentItemWord(AgentId agent);
// Equipment slot 0 of a character whose record has kind word 6, else 0.
uint32_t ChCliGetAgentMainItem(AgentId agent);

// The appearance block of an NPC or player entry: eight words, of which
// word 4 is the entry's flags (NPC: as the server sent it; player: with
// bit 3 set).
enum : uint32_t {
    kChCliAppearanceWords = 8,
    kChCliAppearanceFlags = 4,
};

// The eight-word appearance block of an NPC or player entry; null for an
// entry beyond its table or a reference of neither kind (logged).
const uint32_t* ChCliGetRefAppearance(uint32_t ref);
// The block of the character's effective reference (its disguise while it
// has one) or of its own; null for an agent that is no character.
const uint32_t* ChCliGetAgentAppearance(AgentId agent);
const uint32_t* ChCliGetAgentOwnAppearance(AgentId agent);

// The local player's agent, 0 before the map client knows the player's
// number (also 0 on a thread without a character client).
AgentId ChCliGetControlledAgentId();
// Grows the player table to the number (new entries empty); 0 for a player
// not in this map, and for a number at or above kChCliPlayerMax (logged).
AgentId ChCliGetPlayerAgentId(uint32_t player);
const ChCliAccountRec* ChCliGetAccountRecord();

// ---- Agent values, equipment, stats and titles ----------------------------

// Bit 1 of the display flags (message 0x5b): the per-agent display updates
// are kept but not shown.
enum : uint32_t {
    kChCliDisplayNoViews = 1u << 1,
};

// UI events of the agent values, equipment, stats and titles (the first
// broadcast parameter; a payload is valid only during the broadcast).
enum : uint32_t {
    kChCliEventAgentValue = 0x10000025,       // const uint32_t[2]: agent, value (value kind 48)
    kChCliEventMainItemSet = 0x10000031,      // const uint32_t[2]: agent, item (a class-6 item in slot 0)
    kChCliEventMainItemCleared = 0x10000032,  // const AgentId*: slot 0 lost its class-6 item
    kChCliEventTitle = 0x10000065,            // title index
    kChCliEventStat = 0x10000066,             // stat index
    kChCliEventFaction0 = 0x10000067,         // no payload; 0x10000068-0x1000006A for factions 1-3
    kChCliEventFeatureFlags = 0x1000006B,     // const uint32_t[2]: clear mask, new flags
};

enum : uint32_t {
    kChCliStatCount = 15,
    kChCliFactionCount = 4,
    kChCliEquipSlots = 9,
    kChCliStatChatChannel = 10,
    kChCliStatChatText = 84410,  // arguments 1 the new value of stat 9, 2 its tier
};

// What the character client asks of the agent views that AvApi.h does not
// carry yet: the queued callback of the stat refresh, a projectile with its
// start position, the gadget views' launch and hit, and an effect at a
// point of the world. A null entry answers as the views do with nothing
// queued and no such view: the callback runs at once, the rest does nothing.
struct ChCliViewHooks {
    void (*postCallback)(void (*callback)());
    void (*projectile)(AgentId agent, const AgPos& from, uint32_t a, uint32_t b, uint32_t c);
    void (*gadgetLaunch)(AgentId agent, const AgPos& from, uint32_t a, uint32_t b, uint32_t c);
    void (*gadgetHit)(AgentId agent, uint32_t a, uint32_t b);
    void (*worldEffect)(const AgPos& at, AgentId agent, uint32_t a, uint32_t b, uint32_t c);
};
// Kept by pointer (null: none); main event context only.
void ChCliSetViewHooks(const ChCliViewHooks* hooks);

// Agent values: kinds 0-66 with a second agent (0 when the message has
// none). Each first keeps the value in the agent's state record and, for a
// character, in its character record, then shows it on the agent's view
// unless the display flags say not to.
bool ChCliAgentValue(uint32_t kind, AgentId agent, AgentId other, uint32_t value);  // 0xa0, 0xa1
bool ChCliAgentFloat(uint32_t kind, AgentId agent, AgentId other, float value);     // 0xa3, 0xa4
bool ChCliRecvAgentBar(AgentId agent, float a, float b);                           // 0x9e
bool ChCliRecvAgentState(AgentId agent, uint32_t flags);                           // 0xf1
bool ChCliRecvAgentState2(AgentId agent, uint32_t value);                          // 0xf2
bool ChCliRecvWorldEffect(float x, float y, uint32_t plane, AgentId agent, uint32_t a, uint32_t b,
                          uint32_t c);                                             // 0xa2
bool ChCliRecvProjectile(AgentId agent, float x, float y, uint32_t plane, uint32_t a, uint32_t b, uint32_t c,
                         uint32_t unused);                                         // 0xa5
bool ChCliRecvProjectileHit(AgentId agent, uint32_t a, uint32_t b);                // 0xa8
// Plays the file at (x, y) on the ground; the sound runs until it ends or
// the next ChCliContextReset stops it.
bool ChCliRecvPositionedSound(float x, float y, uint32_t plane, uint32_t fileId);  // 0xa9

// Equipment and appearance.
bool ChCliRecvAgentWeapons(AgentId agent, uint32_t first, uint32_t second);             // 0x6d
bool ChCliRecvAgentEquipment(AgentId agent, const uint32_t items[kChCliEquipSlots]);    // 0x6e
bool ChCliRecvAgentSlot(AgentId agent, uint32_t slot, uint32_t item);                   // 0x6f
// Both words are the view's float factors as the message carries them.
bool ChCliRecvAgentTiming(AgentId agent, uint32_t first, uint32_t second);              // 0x36
bool ChCliRecvAgentTeamColor(AgentId agent, uint32_t shown);                            // 0x48
bool ChCliRecvDisplayFlags(uint32_t flags);                                             // 0x5b
bool ChCliRecvControlledEffect(AgentId agent, AgentId target, uint32_t value);          // 0x5c
bool ChCliRecvAgentProfessions(AgentId agent, uint32_t primary, uint32_t secondary);    // 0xa7
bool ChCliRecvAgentSound(AgentId agent, uint32_t fileId);                               // 0xaa
// Slot 0-8 of a character's equipment; the views number slots their own way.
bool ChCliSetAgentSlot(AgentId agent, uint32_t slot, uint32_t item);
uint32_t ChCliViewSlot(uint32_t slot);  // slot at most 8

// Stats, faction values, feature flags and titles of the player's character.
bool ChCliRecvCharStats(const uint32_t values[kChCliStatCount]);  // 0xea
bool ChCliRecvCharStatAdd(uint32_t stat, int32_t increment);       // 0xef
bool ChCliRecvFaction0(uint32_t value);                            // 0xeb
bool ChCliRecvFaction1(uint32_t value);                            // 0xec
bool ChCliRecvFaction2(uint32_t value);                            // 0xed
bool ChCliRecvFaction3(uint32_t value);                            // 0xee
bool ChCliRecvFeatureFlags(uint32_t set, uint32_t clear);          // 0xf0
bool ChCliRecvTitle(uint32_t title, const uint32_t words[8], const wchar_t* name,
                    const wchar_t* description);                   // 0xf7
bool ChCliRecvTitleValue(uint32_t title, uint32_t value);          // 0xf6
// Announces the stats that changed since the last announcement; runs once
// per view update after increments (queued by ChCliRecvCharStatAdd).
void ChCliStatRefresh();
uint32_t ChCliStatTier(int32_t value);  // 5, 10 or 15
