#pragma once
#include "Agent.h"
#include <cstddef>
#include <cstdint>
#include "AvAgent.h"
#include "CommCli.h"
#include "AvChar.h"
#include "ChCliSkillBar.h"
#include "FrPayload.h"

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

// Takes the character messages in place of the game connection while
// attached: the id and the record's fields after it (CharMsgSetOutlet).
using ChCliSendProc = void (*)(uint32_t code, uint32_t size, const void* data);
void ChCliAttach(ChCliSendProc send);
void ChCliDetach();
uint32_t ChCliIsCharacterPresent();

// The character's preference blob; nothing without a character, and a blob
// above 256 bytes is refused (logged).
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
    kChCliAgentMax = kAgIdLimit,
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
// party of a team (0), every chapter open, no item known (quantity 0), and
// the party calls do nothing. Without links (ChCliSetLinks(null)) the party
// entries go to the party client (minions, player targets, the own party's
// members).
struct ChCliLinks {
    uint32_t (*missionMap)();  // 0 outpost or town, 1 explorable or mission, 2 none
    uint32_t (*playerNumber)();
    uint32_t (*teamParty)(uint32_t team, uint32_t index);  // 0 after the last
    uint32_t (*chapterMask)();
    uint32_t (*chapterMask2)();
    void (*partyAddAgent)(uint32_t party, AgentId agent);
    void (*partyRemoveAgent)(uint32_t party, AgentId agent);
    void (*setMemberAgent)(uint32_t player, AgentId agent);
    // 1 when the character name is ignored; null asks the friend list.
    uint32_t (*isIgnored)(const wchar_t* name);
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
    kChCliDisplayCostume = 1u << 4,   // the body costume is shown
    kChCliDisplayHeadgear = 1u << 6,  // the costume headgear is shown
};
// The display flags as message 0x5b last set them (0 before it).
uint32_t ChCliGetDisplayFlags();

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

// ---- Chat and dialogue lines ------------------------------------------------

// Lines arrive as coded-string fragments (at most 122 words each) and are
// closed by a message naming who speaks. A closing message with nothing
// pending is an empty line and shows nothing; a pending text that is no
// valid encoded string is logged and dropped; a line from an ignored player
// is dropped silently. Either way the pending text is emptied.
enum : uint32_t {
    kChCliFragmentMax = 122,               // words of one fragment
    kChCliPendingTextMax = 4096,           // words a line may gather before its closing message
    kChCliTextFemale = 10,                 // appended to a chat line by the speaker's gender
    kChCliTextMale = 11,
};
// The texts below are encoded strings valid only during the broadcast.
struct ChCliAgentLineEvent {
    uint32_t channel;
    const uint16_t* text;
    const wchar_t* tag;
    AgentId agent;
    uint32_t reserved;  // 0
};
struct ChCliNamedLineEvent {
    uint32_t channel;
    const uint16_t* text;
    const wchar_t* name;
    const wchar_t* tag;
};
struct ChCliPlayerLineEvent {
    uint32_t channel;
    const uint16_t* text;
    uint32_t player;
};
struct ChCliDialogueLineEvent {
    uint32_t one;  // 1
    AgentId agent;
    const uint16_t* text;  // as received, not checked; null when nothing was pending
};

bool ChCliRecvChatFragment(const uint16_t* text);                                              // 0x5d
bool ChCliRecvChatLine(uint32_t player, uint32_t channel);                                     // 0x5e
bool ChCliRecvAgentLine(AgentId agent, uint32_t channel, const wchar_t* tag);                  // 0x5f
bool ChCliRecvNamedLine(uint32_t channel, const wchar_t* name, const wchar_t* tag);            // 0x60
bool ChCliRecvPlayerLine(uint32_t player, uint32_t channel);                                   // 0x61
bool ChCliRecvDialogueFragment(const uint16_t* text);                                          // 0x80
bool ChCliRecvDialogueLine(AgentId agent);                                                     // 0x81

// The name of a player as an encoded string: the local player's own display
// name (set by the server) when it is the local player's and set, else the
// player's display name; null beyond the player table.
const wchar_t* ChCliGetPlayerName(uint32_t player);
// The number of the first player record from 1 whose raw name is name
// (exact comparison); 0 when none, and for an empty name.
uint32_t ChCliGetPlayerNumberByName(const wchar_t* name);

// ---- Quest log and objectives ---------------------------------------------

enum : uint32_t {
    kChCliQuestNoMap = 877,
    kChCliQuestDetailsSent = 1u << 0,
    kChCliQuestMarkerSent = 1u << 1,  // also: the log shows the name inside a text of its own
    kChCliQuestIdMax = 0x10000,  // quest ids (and so completed-quest bits) below this
    kChCliObjectiveMax = 1024,   // objectives of one map
    kChCliQuestBitWordsMax = 64,
    kChCliObjectiveDone = 1u << 1,
};
struct ChCliQuestEvent {
    uint32_t quest;
    float markerX, markerY;
    uint32_t plane;
    uint32_t reserved;  // 0
    uint32_t mapId;
    uint32_t flags;
};
// An item handed to the UI: {4, then three words of its own}.
struct ChCliItemNotice {
    uint32_t zero;
    uint32_t count;  // 0 or 1
    const uint32_t* item;  // four words, null when count is 0
};
struct ChCliObjectiveEvent {
    uint32_t id;
    const wchar_t* text;
    uint32_t flags;
};

bool ChCliRecvQuestAdd(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId, uint32_t flags,
                       const wchar_t* name, const wchar_t* description, const wchar_t* objective,
                       uint32_t reward);                                                     // 0x49
bool ChCliRecvQuestDone(uint32_t quest);                                                     // 0x4a
bool ChCliRecvQuestBits(uint32_t count, const uint32_t* words);                              // 0x4b
bool ChCliRecvQuestDetails(uint32_t quest, const wchar_t* details1, const wchar_t* details2);  // 0x4c
bool ChCliRecvQuestMarker(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId);   // 0x4d
bool ChCliRecvQuestReward(uint32_t a, uint32_t b, uint32_t c);                               // 0x4e
bool ChCliRecvQuestInfo(uint32_t quest, uint32_t flags, const wchar_t* name, const wchar_t* description,
                        const wchar_t* objective, uint32_t reward);                          // 0x50
bool ChCliRecvQuestMove(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId);     // 0x51
bool ChCliRecvQuestRemove(uint32_t quest);                                                   // 0x52
bool ChCliRecvQuestActivate(uint32_t quest, float x, float y, uint32_t plane, uint32_t mapId); // 0x53
bool ChCliRecvQuestDetails2(uint32_t quest, const wchar_t* details2);                        // 0x54
bool ChCliRecvMapReset();                                                                    // 0xac
bool ChCliRecvObjectiveAdd(uint32_t id, uint32_t flags, const wchar_t* text);                // 0xbc
bool ChCliRecvObjectiveDone(uint32_t id);                                                    // 0xbd
bool ChCliRecvObjectiveText(uint32_t id, const wchar_t* text);                               // 0xbe
// Takes the quest out of the log (when there) and out of the active quest;
// announces the removal in every case.
void ChCliQuestRemove(uint32_t quest);

// ---- Map progress, markers and exploration --------------------------------

enum : uint32_t {
    kChCliMapBitSets = 5,  // A1, A2, B1, B2, extra
    kChCliMapBitWordsMax = 32,
    kChCliMapIdMax = 0xFFFF,
    kChCliMapBitSet = 1u << 0,      // 0x96: set (else clear) in the pair's first set
    kChCliMapBitSecond = 1u << 1,   // likewise in its second set
    kChCliMapBitPairB = 1u << 2,    // pair B, else pair A
    kChCliExploreDataWordsMax = 64,
    // The largest grid taken: 2^22 cells (512 KiB), with room for one
    // compressed byte per 4 cells of download.
    kChCliExploreWordsMax = 1u << 17,
    kChCliExploreBytesMax = 1u << 20,
    kChCliCompassPointsMax = 16,
    kChCliLocationMax = 1024,
    // Click targets remembered at once; the oldest goes for a new one.
    kChCliClickTargetsMax = 16,
};
struct ChCliCompassPathEvent {
    uint32_t value16;
    uint32_t value;
    uint32_t count;
    const int32_t* points;  // x, y pairs
};
struct ChCliLocationsEvent {
    const wchar_t* text;
    uint32_t count;
    const uint32_t* entries;  // four words each {kind, first, second, third}; null when count is 0
    uint32_t value;
};
struct ChCliLocationTagEvent {
    ChCliItemNotice notice;
    uint32_t f2;  // low two bits
    uint32_t f1;
};

// counts[i] words for set i (A1, A2, B1, B2, extra), at most 32 each.
bool ChCliRecvMapBits(const uint32_t counts[kChCliMapBitSets], const uint32_t* const words[kChCliMapBitSets]);  // 0x95
bool ChCliRecvMapBit(uint32_t mapId, uint32_t flags);                                          // 0x96
bool ChCliRecvExtraMapBit(uint32_t mapId, uint32_t value);                                     // 0x9a
bool ChCliRecvExploreBegin(uint32_t width, uint32_t height, uint32_t totalBytes);              // 0x8b
bool ChCliRecvExploreData(uint32_t count, const uint32_t* words);                              // 0x8a
bool ChCliRecvExplored(uint32_t x, uint32_t y);                                                // 0x8c
bool ChCliRecvMarker(uint32_t number, float x, float y, uint32_t plane, uint32_t state, uint32_t valueA,
                     uint32_t valueB, const wchar_t* label);                                   // 0x8d
bool ChCliRecvMarkerRemove(uint32_t number);                                                   // 0x8f
bool ChCliRecvMarkerState(uint32_t number, uint32_t state);                                    // 0x90
bool ChCliRecvMarkerValue(uint32_t number, uint32_t valueB);                                   // 0x91
bool ChCliRecvMapFocus(float x, float y, uint32_t plane);                                      // 0x67
// points: count x, y pairs, already widened from their 16-bit halves.
bool ChCliRecvCompassPath(uint32_t value16, uint32_t value, uint32_t count, const int32_t* points);  // 0x92
bool ChCliRecvCompassPing(int32_t x, int32_t y, uint32_t value);                               // 0x93
bool ChCliRecvLocation(uint32_t kind, uint32_t first, uint32_t second, uint32_t third);        // 0x99
bool ChCliRecvLocations(uint32_t value, const wchar_t* text);                                  // 0x98
bool ChCliRecvLocationTag(const uint32_t f[5]);                                                // 0x97

// Decodes the downloaded exploration bytes into the grid (width and height
// as announced); false, logged, for a size the grid cannot take.
bool ChCliExploreDecode(uint32_t width, uint32_t height, const uint8_t* data, uint32_t size);

// ---- Dialog and service-window notices --------------------------------------

enum : uint32_t {
    kChCliListValuesMax = 16,     // values of one list message
    kChCliListMax = 4096,         // values a list holds before its closing message
    kChCliTradeItemsMax = 32,
    kChCliDialogPairsKind = 10,
};
// Every dialog event begins with these words; the kind's words follow.
// These records are the vendor pages' own (Vn.h names them after the
// pages), and the game view hands a page the record as it came, so their
// layout is pinned below.
struct ChCliDialogHead {
    uint32_t kind;   // from the server: any value may arrive
    AgentId agent;   // the speaker, the vendor character
    uint32_t value;  // a kind's own value (the customiser's price)
    uint32_t fresh;  // 1 on the first dialog event after the speaker was named
};
struct ChCliDialogWordsEvent {  // 0xca {u8}, 0xc9 {a, b}, 0xce {u32, b, c}
    ChCliDialogHead head;
    uint32_t words[3];
};
struct ChCliDialogArrayEvent {  // 0xc8
    ChCliDialogHead head;
    uint32_t count;
    const uint32_t* values;
};
struct ChCliDialogEntriesEvent {  // 0xcb
    ChCliDialogHead head;
    uint32_t value;
    uint32_t count;
    const uint32_t* items;  // count entries
};
struct ChCliDialogTextEvent {  // 0xc6
    ChCliDialogHead head;
    float scale;  // 1.0 (the merchant's price factor)
    uint32_t count;  // entries after the first
    const uint32_t* items;  // count entries
    const wchar_t* text;  // an encoded text, or null
    uint32_t first;  // the first entry (the item a collector wants)
};
struct ChCliDialogPair {
    uint32_t skill;  // from the server
    uint32_t flag;   // nonzero: the entry carries state bit 2
};
struct ChCliDialogPairsEvent {  // 0xcc
    ChCliDialogHead head;
    uint32_t count;
    const ChCliDialogPair* pairs;  // null when count is 0
};
#if !defined(_WIN64)
static_assert(sizeof(ChCliDialogHead) == 16);
static_assert(sizeof(ChCliDialogWordsEvent) == 28 && offsetof(ChCliDialogWordsEvent, words) == 16);
static_assert(sizeof(ChCliDialogArrayEvent) == 24 && offsetof(ChCliDialogArrayEvent, values) == 20);
static_assert(sizeof(ChCliDialogEntriesEvent) == 28 && offsetof(ChCliDialogEntriesEvent, items) == 24);
static_assert(sizeof(ChCliDialogTextEvent) == 36 && offsetof(ChCliDialogTextEvent, items) == 24 &&
              offsetof(ChCliDialogTextEvent, text) == 28 && offsetof(ChCliDialogTextEvent, first) == 32);
static_assert(sizeof(ChCliDialogPair) == 8);
static_assert(sizeof(ChCliDialogPairsEvent) == 24 && offsetof(ChCliDialogPairsEvent, pairs) == 20);
#endif
struct ChCliListsEvent {  // 0x85
    uint32_t value;
    uint32_t count;
    const uint32_t* entries;
};
struct ChCliListsNoticeEvent {
    uint32_t costCount;
    const uint32_t* costs;
    uint32_t entryCount;
    const uint32_t* entries;
};
struct ChCliPriceListEvent {
    uint32_t value;
    uint32_t count;
    const uint32_t* entries;
    const uint32_t* costs;
};
struct ChCliUnlockListEvent {
    uint32_t value;
    uint32_t entryCount;
    const uint32_t* entries;
    uint32_t costCount;
    const uint32_t* costs;
};
// One traded item as the protocol unit builds it from the message's group.
struct ChCliTradeItem {
    uint32_t words[30];
};
struct ChCliTradeItemsEvent {
    uint32_t value;
    uint32_t count;
    const ChCliTradeItem* items;
};

bool ChCliRecvEntryValues(uint32_t count, const uint32_t* values);                   // 0x84, 0xd8
bool ChCliRecvCostValues(uint32_t count, const uint32_t* values);                    // 0xd9, 0xfa
bool ChCliRecvListValues(uint32_t selector, uint32_t count, const uint32_t* values);  // 0xe1
bool ChCliRecvDialogSpeaker(AgentId agent);                                          // 0xc5
bool ChCliRecvDialogValue(uint32_t kind, uint32_t value);                            // 0xc4
bool ChCliRecvDialogByte(uint32_t kind, uint32_t value);                             // 0xca
bool ChCliRecvDialogPair(uint32_t kind, uint32_t a, uint32_t b);                     // 0xc9
bool ChCliRecvDialogArray(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* values);  // 0xc8
bool ChCliRecvDialogEntries(uint32_t kind, uint32_t value);                          // 0xcb
bool ChCliRecvDialogText(uint32_t kind, const wchar_t* text);                        // 0xc6
bool ChCliRecvDialogPairs(uint32_t kind);                                            // 0xcc
bool ChCliRecvDialogOption(uint32_t kind, uint32_t value, uint32_t b, uint32_t c);   // 0xce
bool ChCliRecvOfferList(uint32_t value);                                             // 0x85
bool ChCliRecvPriceList(uint32_t value);                                             // 0x86
bool ChCliRecvUnlockList(uint32_t value);                                            // 0xe2
bool ChCliRecvListsNotice();                                                         // 0xd5
bool ChCliRecvServiceValue(uint32_t value8, uint32_t value);                         // 0xc7
bool ChCliRecvServiceClose(uint32_t value);                                          // 0xcd
bool ChCliRecvServiceCost(uint32_t a, uint32_t b);                                   // 0xcf
bool ChCliRecvTradeValue(uint32_t a, uint32_t b);                                    // 0xf8
bool ChCliRecvTradeItems(uint32_t value, uint32_t count, const ChCliTradeItem* items);  // 0x78

// The UI reads these records as the 32-bit client lays them out.
static_assert(sizeof(ChCliTradeItem) == 120);
static_assert(sizeof(void*) != 4 ||
              (sizeof(ChCliQuestEvent) == 28 && sizeof(ChCliItemNotice) == 12 && sizeof(ChCliObjectiveEvent) == 12 &&
               sizeof(ChCliAgentLineEvent) == 20 && sizeof(ChCliNamedLineEvent) == 16 &&
               sizeof(ChCliPlayerLineEvent) == 12 && sizeof(ChCliDialogueLineEvent) == 12 &&
               sizeof(ChCliCompassPathEvent) == 16 && sizeof(ChCliLocationsEvent) == 16 &&
               sizeof(ChCliLocationTagEvent) == 20 && sizeof(ChCliDialogWordsEvent) == 28 &&
               sizeof(ChCliDialogArrayEvent) == 24 && sizeof(ChCliDialogEntriesEvent) == 28 &&
               sizeof(ChCliDialogTextEvent) == 36 && sizeof(ChCliDialogPairsEvent) == 24 &&
               sizeof(ChCliListsNoticeEvent) == 16 && sizeof(ChCliPriceListEvent) == 16 &&
               sizeof(ChCliUnlockListEvent) == 20 && sizeof(ChCliTradeItemsEvent) == 12));

// ---- Relays to the stores, notices, single values and quest queries -------

// The operations of the stores and modules that the relays and notices hand
// their messages to and that live outside this module: the effect, hero,
// pet and morale stores and the score operations (named by
// operation, fields as words in message order, floats as their bits, a name
// as text), the mannequins and agent selection of the agent views, the
// preference store and the content download. A null entry does nothing,
// except requestFiles, which then asks the download system itself.
struct ChCliStoreHooks {
    void (*storeOp)(const char* operation, uint32_t count, const uint32_t* words, const wchar_t* text);
    void (*selectAgent)(AgentId agent);
    void (*loadServerPrefs)(uint32_t size, const void* data);
    void (*setNumberPref)(uint32_t index, uint32_t value);
    void (*setFlagPref)(uint32_t index, uint32_t value);
    void (*requestFiles)(uint32_t count, const uint32_t* ids, uint32_t flags);
};
// Kept by pointer (null: none); main event context only.
void ChCliSetStoreHooks(const ChCliStoreHooks* hooks);

enum : uint32_t {
    kChCliMsgQuestLog = 0x12,        // {quest id}
    kChCliMsgQuestChallenge = 0x13,  // {quest id}
    kChCliMsgQuestClear = 0x14,      // no fields
    kChCliMsgQuestActive = 0x16,     // {quest id, u8: 1 when the quest has no marker}
    kChCliAttribWordsMax = 48,
    kChCliSkillListWordsMax = 128,
    kChCliSkillWordsMax = 8,
    // Copies of one skill in the inventory: the server's count is refused
    // past this (each copy is announced when it goes).
    kChCliSkillCopiesMax = 256,
    kChCliScoreValuesMax = 64,
    // The score history's samples per team, and the words collected for a
    // rebuild of it (three for each sample of each of 32 teams): the
    // server's counts never size a table past these.
    kChCliScoreSampleMax = 4096,
    kChCliScoreWordsMax = 3 * 32 * kChCliScoreSampleMax,
    kChCliEffectBitWordsMax = 32,
    kChCliServerPrefsMax = 256,
    kChCliFileRequestFlags = 0x14,
    kChCliNoticeFlagBad = 1u << 28,  // 0x7a with it set breaks the protocol
};

// The banner the game view shows; the map client's messages use it too.
struct ChCliBannerEvent {
    const wchar_t* title;     // encoded; null when empty
    const wchar_t* subtitle;  // encoded; null when empty
    uint32_t subtitleShown;
    float seconds;  // how long it shows; not above 0 for the view's own time
    uint32_t value;  // the map client's text colour (0xAARRGGBB)
};
// A hint for the game view's hint window; the view queues its own too.
struct ChCliHintEvent {
    uint32_t id;           // the message's flags
    const uint16_t* text;  // encoded
    uint32_t texture;      // content file id, 0 for none
    uint32_t ms;           // display milliseconds (the message's seconds x 1000 + 500)
    uint32_t kind;
};
struct ChCliNpcNoticeFields {
    uint32_t value8;
    const wchar_t* text;
    uint32_t a, b;
};
struct ChCliSpeechEvent {
    AgentId agent;
    const wchar_t* name;
    const wchar_t* text;
    uint32_t zero;
    uint32_t value8;
};
struct ChCliAgentTextEvent {
    AgentId agent;
    const wchar_t* text;
    uint32_t zero[2];
};
struct ChCliScoreSummaryEvent {
    uint32_t a;
    const wchar_t* t1;
    uint32_t b;
    const wchar_t* t2;
    uint32_t c;
};
struct ChCliVoteEvent {
    uint32_t value8;
    const wchar_t* text;
};
struct ChCliWeaponSetEvent {
    const wchar_t* name;
    uint32_t value;
};

// Relays: each hands its fields to the store that keeps them.
bool ChCliRecvAttribChangeDone(AgentId agent, uint32_t changeId);                    // 0x37
bool ChCliRecvAttribCreate(AgentId agent, uint32_t unspent, uint32_t total);         // 0x38
bool ChCliRecvAttribPoints(AgentId agent, uint32_t points);                          // 0x39
bool ChCliRecvAttribPointsTotal(AgentId agent, uint32_t total);                      // 0x3a
bool ChCliRecvAttribAll(AgentId agent, uint32_t count, const uint32_t* words);       // 0x3b, count <= 48
bool ChCliRecvAttribOne(AgentId agent, uint32_t attribute, uint32_t base, uint32_t effective);  // 0x3c
bool ChCliRecvBuffSourceAdd(AgentId agent, AgentId other, uint32_t v16, uint32_t a, uint32_t b);  // 0x3f
bool ChCliRecvBuffSourceRemove(AgentId agent, uint32_t value);                                   // 0x40
bool ChCliRecvBuffTargetAdd(AgentId agent, AgentId other, uint32_t v16, uint32_t a, uint32_t b);  // 0x41
bool ChCliRecvBuffTargetAdd2(AgentId agent, uint32_t v16, uint32_t a, uint32_t b, uint32_t c);    // 0x42
bool ChCliRecvBuffTargetExtend(AgentId agent, uint32_t a, uint32_t b, uint32_t c);               // 0x43
bool ChCliRecvBuffTargetRemove(AgentId agent, uint32_t value);                                   // 0x44
bool ChCliRecvCompanionMode(AgentId agent, uint32_t mode);                                       // 0x62
bool ChCliRecvCompanionTarget(AgentId agent, AgentId target);                                    // 0x63
bool ChCliRecvHeroMoveToPoint(AgentId agent, float x, float y, uint32_t plane);                  // 0x66
bool ChCliRecvHeroActivate(uint32_t hero, AgentId agent, uint32_t inventory, uint32_t aiMode);   // 0x72
bool ChCliRecvHeroDeactivate(AgentId agent);                                                     // 0x75
bool ChCliRecvHeroDisable(uint32_t hero);                                                        // 0x76
bool ChCliRecvHeroEnable(uint32_t hero);                                                         // 0x77
bool ChCliRecvHeroValue(uint32_t hero, uint32_t value);                                          // 0x79
bool ChCliRecvPetAdd(AgentId agent, AgentId owner, const wchar_t* name, uint32_t a, uint32_t b, uint32_t c);  // 0xb3
bool ChCliRecvPetRemove(AgentId agent);                                                          // 0xb4
bool ChCliRecvPetRename(AgentId agent, const wchar_t* name);                                     // 0xb5
bool ChCliRecvSkillE5(AgentId agent, uint32_t skill, uint32_t value);                            // 0xe5
// The hero data: bytes, a and b are the hero pool's words 3 to 7 as sent,
// c8 the disabled flag, d8 the appearance source (0 for 0x73, which has no
// models, looks or name), lists the five models and the five looks.
bool ChCliRecvHeroData(uint32_t hero, uint32_t level, const uint32_t bytes[3], uint32_t a, uint32_t b,
                       uint32_t c8, uint32_t d8);                                                // 0x73
bool ChCliRecvHeroDataFull(uint32_t hero, uint32_t level, const uint32_t bytes[3], uint32_t a, uint32_t b,
                           uint32_t c8, uint32_t d8, const uint32_t lists[10], const wchar_t* name);  // 0x74
bool ChCliRecvSkill64(AgentId agent, uint32_t a8, uint32_t b8);                                  // 0x64
bool ChCliRecvSkill65(AgentId agent, uint32_t a8);                                               // 0x65
bool ChCliRecvSkill68(AgentId agent, uint32_t a16, uint32_t b);                                  // 0x68
bool ChCliRecvSkill69(AgentId agent);                                                            // 0x69
bool ChCliRecvSkillD0(AgentId agent, uint32_t a);                                                // 0xd0
bool ChCliRecvSkillD1(AgentId agent);                                                            // 0xd1
bool ChCliRecvSkillD2(AgentId agent, uint32_t a16, uint32_t b, uint32_t c);                      // 0xd2
bool ChCliRecvSkillD3(AgentId agent, uint32_t a16, uint32_t b);                                  // 0xd3
bool ChCliRecvSkillDA(AgentId agent, uint32_t a8, uint32_t b16, uint32_t c);                     // 0xda
// Two lists of at most kChCliSkillWordsMax words each.
bool ChCliRecvSkillDB(AgentId agent, uint32_t countA, const uint32_t* a, uint32_t countB, const uint32_t* b,
                      uint32_t c8);                                                              // 0xdb
bool ChCliRecvSkillE3(AgentId agent, uint32_t a16, uint32_t b);                                  // 0xe3, 0xe4
bool ChCliRecvSkillE6(AgentId agent, uint32_t a16, uint32_t b, uint32_t c);                      // 0xe6
bool ChCliRecvSkillE7(AgentId agent, uint32_t a16, uint32_t b);                                  // 0xe7
bool ChCliRecvSkillE8(AgentId agent, uint32_t a16, uint32_t b);                                  // 0xe8
bool ChCliRecvSkillE9(AgentId agent, uint32_t a16, uint32_t b, uint32_t c, uint32_t d);          // 0xe9
bool ChCliRecvSkillListD4(uint32_t count, const uint32_t* words);                                // 0xd4, count <= 128
bool ChCliRecvSkillListDC(uint32_t count, const uint32_t* words);                                // 0xdc, count <= 128
bool ChCliRecvSkillListDD(uint32_t a16, uint32_t b);                                             // 0xdd
bool ChCliRecvSkillListDE(uint32_t a16, uint32_t b);                                             // 0xde
bool ChCliRecvSkillListDF(uint32_t a16);                                                         // 0xdf
// Mannequins of the agent views: the five u32, u16 and u8 fields each as a list.
bool ChCliRecvMannequin(uint32_t index, uint32_t a, uint32_t b, const uint32_t words[5], const uint32_t halves[5],
                        const uint32_t bytes[5]);                                                // 0x87
bool ChCliRecvMannequinRelease(uint32_t index);                                                  // 0x88
bool ChCliRecvMannequinPlace(uint32_t index, float x, float y, float z, uint64_t value);         // 0x89
bool ChCliRecvSkillListD7(uint32_t a16, uint32_t b16, uint32_t value);                           // 0xd7
bool ChCliRecvMorale(AgentId agent, uint32_t value);                                             // 0x9d
bool ChCliRecvObserveAgent(AgentId agent, uint32_t select);                                      // 0xad
bool ChCliRecvObserveStop(uint32_t value, uint32_t unused);                                      // 0xae
bool ChCliRecvProfessionValue(AgentId agent, uint32_t value);                                    // 0xb7
bool ChCliRecvProfessions(AgentId agent, uint32_t primary, uint32_t secondary, uint32_t flag);   // 0xb8
bool ChCliRecvScoreValues(uint32_t count, const uint32_t* words);                                // 0xc0, count <= 64
bool ChCliRecvScores(uint32_t n, uint32_t mask);                                                 // 0xc2
bool ChCliRecvScoreHistory(uint32_t i, uint32_t mask);                                           // 0xc3
bool ChCliRecvAgentGone(AgentId agent);                                                          // 0xf9

// Notices: each turns its message into one UI event.
bool ChCliRecvAccountNotice(const wchar_t* text);                                                // 0x34
bool ChCliRecvAlert(const wchar_t* title, const wchar_t* text, uint32_t value8, uint32_t value);  // 0x3d
bool ChCliRecvNotice70(uint32_t a, uint32_t b);                                                  // 0x45
bool ChCliRecvNotice72(uint32_t a, uint32_t b, AgentId agent);                                   // 0x46
bool ChCliRecvNotice73(uint32_t a, uint32_t b, float x, float y, uint32_t plane);                // 0x47
bool ChCliRecvNotice34(uint32_t n, uint32_t v);                                                  // 0x6b
bool ChCliRecvNotice151(AgentId agent, uint32_t a, uint32_t b);                                  // 0x6c
bool ChCliRecvNoticeDF(uint32_t flags, const wchar_t* text, uint32_t a, uint32_t b, uint32_t c);  // 0x7a
bool ChCliRecvNoticeE0(uint32_t value);                                                          // 0x7b
bool ChCliRecvNpcNotice(uint32_t value8, const wchar_t* text, uint32_t a, uint32_t b);           // 0x7e
bool ChCliRecvAgentNotice(AgentId agent, uint32_t kind, uint32_t flags);                         // 0x83
bool ChCliRecvSpeech(AgentId agent, const wchar_t* name, uint32_t value8, const wchar_t* text);  // 0x9f
bool ChCliRecvAgentText(AgentId agent, const wchar_t* text);                                     // 0xa6
bool ChCliRecvNotice146();                                                                       // 0xb9
bool ChCliRecvNotice158(uint32_t a, uint32_t b, uint32_t c, const wchar_t* t1, const wchar_t* t2);  // 0xc1
bool ChCliRecvNotice53();                                                                        // 0xd6
bool ChCliRecvNotice6D(const wchar_t* text, uint32_t value8);                                    // 0xfe

// Single values, small lists and bit sets.
bool ChCliRecvPartyValue(uint32_t value);                                  // 0x70
bool ChCliRecvValue7C(uint32_t value);                                     // 0x7c
bool ChCliRecvValue7D(uint32_t value);                                     // 0x7d
bool ChCliRecvValueF3(uint32_t value);                                     // 0xf3
bool ChCliRecvValuePair(uint32_t a, uint32_t b);                           // 0xfd
bool ChCliRecvGuildText(const wchar_t* text);                              // 0xb0
bool ChCliRecvServerPrefs(uint32_t size, const void* data);                // 0xb6, size <= 256
bool ChCliRecvNotice5E(uint32_t a, uint32_t b);                            // 0xe0
bool ChCliRecvWeaponSet(const wchar_t* name, uint32_t value);              // 0xba
bool ChCliRecvWeaponSetsClear();                                           // 0xbb
bool ChCliRecvTaggedValue(uint32_t key, uint32_t value);                   // 0x94
bool ChCliRecvNote(uint32_t index, uint32_t a, uint32_t b, const wchar_t* text);  // 0xf4
bool ChCliRecvEffectBits(uint32_t count, const uint32_t* words);           // 0xfb, count <= 32
bool ChCliRecvEffectBit(uint32_t bit, uint32_t a, uint32_t b);             // 0xfc
bool ChCliRecvFileRequest(uint32_t fileId);                                // 0x6a

// Quest, objective and map queries. Iterators take an index the caller
// starts at 0 and the function advances.
struct ChCliQuestInfo {
    const wchar_t* name;
    const wchar_t* description;
    uint32_t flags;
};
struct ChCliQuestDetailsInfo {
    const wchar_t* details1;
    const wchar_t* details2;
    const wchar_t* objective;
    uint32_t reward;
};
struct ChCliQuestMarker {
    float x, y;  // INFINITY: no position
    uint32_t words[2];
};
struct ChCliMarkerCopy {
    uint32_t number;
    float x, y;
    uint32_t plane;
    uint32_t reserved;
    uint32_t state;
    uint32_t valueA, valueB;
    const wchar_t* label;
};
uint32_t ChCliNextQuestId(uint32_t* index);  // ~0 at the end
// The set's words and their count.
const uint32_t* ChCliGetQuestBits(uint32_t* count);
// False (logged) for a quest the log does not hold; texts never null.
bool ChCliGetQuestInfo(uint32_t quest, ChCliQuestInfo* out);
// 0 when the quest's details did not come yet (or it is not held).
uint32_t ChCliGetQuestDetails(uint32_t quest, ChCliQuestDetailsInfo* out);
// Each out may be null.
uint32_t ChCliGetActiveQuest(uint32_t* quest, ChCliQuestMarker* marker, uint32_t* mapId);
bool ChCliSetActiveQuest(uint32_t quest);
void ChCliClearActiveQuest();
bool ChCliSendQuestLogRequest(uint32_t quest);
bool ChCliSendQuestChallengeRequest(uint32_t quest);
uint32_t ChCliNextObjectiveId(uint32_t* index);  // ~0 at the end
bool ChCliGetObjective(uint32_t id, const wchar_t** text, uint32_t* flags);
// The mission list: the map's objectives, ascending by id.
struct ChCliObjective {
    uint32_t id;    // the key
    wchar_t* text;  // null when none came
    uint32_t flags;
};
// Its entries and *count; valid until the next objective message.
const ChCliObjective* ChCliGetMissionList(uint32_t* count);
AgentId ChCliNextAvailableMinion(uint32_t* index);  // 0 at the end
uint32_t ChCliNextWeaponSet(uint32_t* index, const wchar_t** name, uint32_t* value);
uint32_t ChCliGetEventValueA();
uint32_t ChCliGetEventValueB();
void ChCliGetMapFocus(uint32_t out[4]);  // x, y (float bits), two words
// The click targets that gave way to another or were cleared by the
// controlled character's own steering and clicks, oldest first, since the
// last fresh own character (control flag bit 1) or reset: 1 and the
// target at *index (advanced), 0 at the end.
uint32_t ChCliNextClickTarget(uint32_t* index, uint32_t out[4]);
uint32_t ChCliNextMapMarker(uint32_t* index, ChCliMarkerCopy* out);
uint32_t ChCliGetMapMarker(uint32_t number, ChCliMarkerCopy* out);
uint32_t ChCliTestMapBits(uint32_t mapId);
uint32_t ChCliTestMapBitsAlt(uint32_t mapId);
// Set i of kChCliMapBitSets (A1, A2, B1, B2, extra): its words and count.
const uint32_t* ChCliGetMapBits(uint32_t set, uint32_t* count);
const uint32_t* ChCliGetExploredGrid();
void ChCliGetExploredGridSize(uint32_t* width, uint32_t* height);
// The words the grid holds now: the size may be announced before its
// words arrive, so readers bound their reads by this.
uint32_t ChCliGetExploredGridWords();

// The UI reads these records as the 32-bit client lays them out: 32-bit
// words and pointers in order (a marker copy is nine words).
static_assert(sizeof(void*) != 4 || (sizeof(ChCliQuestMarker) == 16 && sizeof(ChCliMarkerCopy) == 36 &&
                                     sizeof(ChCliQuestInfo) == 12 && sizeof(ChCliQuestDetailsInfo) == 16));

// ---- UI events ---------------------------------------------------------------
// Broadcast as the messages arrive; a record lives on the sender's stack (or
// in the context) and is valid only during the broadcast.

struct ChCliAgentValueEvent {
    AgentId agent;
    uint32_t value;
};
struct ChCliMainItemEvent {
    AgentId agent;
    uint32_t item;  // a class-6 item now in slot 0
};
// The screen tint: preset 0-8 and its strength (0 fades the tint out).
struct ChCliTintEvent {
    uint32_t preset;
    float strength;  // n x 0.2
    uint32_t n;
    uint32_t zero;
};
struct ChCliAgentFlagsEvent {
    AgentId agent;
    uint32_t flag1;  // flags & 1
    uint32_t flag2;  // flags & 2
};
struct ChCliTaggedValueEvent {
    uint32_t key;
    uint32_t value;
};
struct ChCliProfessionsEvent {
    AgentId agent;
    uint32_t primary;
    uint32_t secondary;
};
struct ChCliProfessionBitsEvent {
    AgentId agent;
    uint32_t secondaryBits;
};
struct ChCliPlayerRankEvent {
    uint32_t player;
    uint32_t rank;
};
struct ChCliFeatureFlagsEvent {
    uint32_t cleared;  // the mask the message cleared
    uint32_t flags;    // the flags now
};
struct ChCliValuePairEvent {
    uint32_t a, b;
};
// The camera shakes for a while; the cinematic scripts send it too.
struct ChCliCameraShakeEvent {
    float strength;
    float seconds;
};
// The camera shakes by its distance from a point of the ground.
struct ChCliShakePointEvent {
    float strength;
    float seconds;
    float x, y;
    uint32_t plane;
    uint32_t zero;
};
struct ChCliCompassPingEvent {
    int32_t x, y;
    uint32_t colour;
};
// The all-heroes flag: a position of +infinity in x and y is none.
struct ChCliMapFocusEvent {
    float x, y;
    uint32_t plane;
    uint32_t word;
};
struct ChCliSkillBitEvent {
    AgentId agent;
    uint32_t bit;
    uint32_t set;
};
struct ChCliServiceValueEvent {
    uint32_t kind;
    uint32_t value;
};
struct ChCliServiceCostEvent {
    uint32_t kind;  // 15
    uint32_t a, b;
};
struct ChCliTradeValueEvent {
    uint32_t a, b;
};
struct ChCliExtraMapBitEvent {
    uint32_t mapId;
    uint32_t value;
};
struct ChCliUnreadNoticeEvent {
    uint32_t a, b, c;  // 0, 0, 1
};

static_assert(sizeof(ChCliAgentNameEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(ChCliAgentLineEvent) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(sizeof(ChCliNamedLineEvent) == (sizeof(void*) == 4 ? 16 : 32));
static_assert(sizeof(ChCliPlayerLineEvent) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(sizeof(ChCliDialogueLineEvent) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(ChCliQuestEvent) == 28);
static_assert(sizeof(ChCliItemNotice) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(ChCliObjectiveEvent) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(sizeof(ChCliCompassPathEvent) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(ChCliLocationsEvent) == (sizeof(void*) == 4 ? 16 : 32));
static_assert(sizeof(ChCliLocationTagEvent) == (sizeof(void*) == 4 ? 20 : 24));
static_assert(sizeof(ChCliDialogHead) == 16);
static_assert(sizeof(ChCliDialogWordsEvent) == 28);
static_assert(sizeof(ChCliDialogArrayEvent) == (sizeof(void*) == 4 ? 24 : 32));
static_assert(sizeof(ChCliDialogEntriesEvent) == (sizeof(void*) == 4 ? 28 : 32));
static_assert(sizeof(ChCliDialogTextEvent) == (sizeof(void*) == 4 ? 36 : 48));
static_assert(sizeof(ChCliDialogPairsEvent) == (sizeof(void*) == 4 ? 24 : 32));
static_assert(sizeof(ChCliListsEvent) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(ChCliListsNoticeEvent) == (sizeof(void*) == 4 ? 16 : 32));
static_assert(sizeof(ChCliPriceListEvent) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(ChCliUnlockListEvent) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(sizeof(ChCliTradeItemsEvent) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(ChCliBannerEvent) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(sizeof(ChCliHintEvent) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(sizeof(ChCliNpcNoticeFields) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(ChCliSpeechEvent) == (sizeof(void*) == 4 ? 20 : 32));
static_assert(sizeof(ChCliAgentTextEvent) == (sizeof(void*) == 4 ? 16 : 24));
static_assert(sizeof(ChCliScoreSummaryEvent) == (sizeof(void*) == 4 ? 20 : 40));
static_assert(sizeof(ChCliVoteEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(ChCliWeaponSetEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(ChCliAccountRec) == (sizeof(void*) == 4 ? 36 : 48));
static_assert(sizeof(ChCliAgentValueEvent) == 8);
static_assert(sizeof(ChCliMainItemEvent) == 8);
static_assert(sizeof(ChCliTintEvent) == 16);
static_assert(sizeof(ChCliAgentFlagsEvent) == 12);
static_assert(sizeof(ChCliTaggedValueEvent) == 8);
static_assert(sizeof(ChCliProfessionsEvent) == 12);
static_assert(sizeof(ChCliProfessionBitsEvent) == 8);
static_assert(sizeof(ChCliPlayerRankEvent) == 8);
static_assert(sizeof(ChCliFeatureFlagsEvent) == 8);
static_assert(sizeof(ChCliValuePairEvent) == 8);
static_assert(sizeof(ChCliCameraShakeEvent) == 8);
static_assert(sizeof(ChCliShakePointEvent) == 24);
static_assert(sizeof(ChCliCompassPingEvent) == 12);
static_assert(sizeof(ChCliMapFocusEvent) == 16);
static_assert(sizeof(ChCliSkillBitEvent) == 12);
static_assert(sizeof(ChCliServiceValueEvent) == 8);
static_assert(sizeof(ChCliServiceCostEvent) == 12);
static_assert(sizeof(ChCliTradeValueEvent) == 8);
static_assert(sizeof(ChCliExtraMapBitEvent) == 8);
static_assert(sizeof(ChCliUnreadNoticeEvent) == 12);

inline constexpr FrEvent<const ChCliSpeechEvent*> kChCliEventSpeech{0x1000000C};
inline constexpr FrEvent<> kChCliEventMapReset{0x10000013};
inline constexpr FrEvent<const ChCliAgentTextEvent*> kChCliEventAgentText{0x10000017};
inline constexpr FrEvent<const ChCliAgentNameEvent*> kChCliEventMinionName{0x1000001E};
// The controlled character's player number, 0 for a non-player.
inline constexpr FrEvent<uint32_t> kChCliEventControlled{0x10000021};
inline constexpr FrEvent<const ChCliAgentValueEvent*> kChCliEventAgentValue{0x10000025};  // value kind 48
inline constexpr FrEvent<const wchar_t*> kChCliEventAccountNotice{0x10000028};
inline constexpr FrEvent<const ChCliBannerEvent*> kChCliEventBanner{0x10000029};
inline constexpr FrEvent<const ChCliAccountRec*> kChCliEventAccountCreated{0x1000002A};
inline constexpr FrEvent<const ChCliAccountRec*> kChCliEventAccountRenamed{0x1000002B};
inline constexpr FrEvent<const ChCliAccountRec*> kChCliEventAccountValues{0x1000002C};
inline constexpr FrEvent<const ChCliMainItemEvent*> kChCliEventMainItemSet{0x10000031};
// Slot 0 lost its class-6 item.
inline constexpr FrEvent<const AgentId*> kChCliEventMainItemCleared{0x10000032};
inline constexpr FrEvent<const ChCliTintEvent*> kChCliEventTint{0x10000034};
inline constexpr FrEvent<const uint32_t*> kChCliEventPartyValue{0x10000035};
inline constexpr FrEvent<const AgentId*> kChCliEventMinionAvailable{0x10000036};
inline constexpr FrEvent<const AgentId*> kChCliEventMinionGone{0x10000037};
// The server's service windows, by the kind of its notice: 0 the account
// storage, 1 the automatic tournament, 2 the feat board (kinds 0 to 2
// carry the agent), 3 the stylist, 4 the mercenary roster; kind 5 opens no
// window.
inline constexpr FrEvent<const ChCliAgentFlagsEvent*> kChCliEventAccountStorage{0x10000040};
inline constexpr FrEvent<const AgentId*> kChCliEventAutoTourn{0x10000041};
inline constexpr FrEvent<const ChCliAgentValueEvent*> kChCliEventFeatBoard{0x10000042};  // {agent, the feat to show}
inline constexpr FrEvent<> kChCliEventStylist{0x10000043};
inline constexpr FrEvent<> kChCliEventMercenaryRoster{0x10000044};
inline constexpr FrEvent<> kChCliEventServiceUnread{0x10000045};
inline constexpr FrEvent<const ChCliTaggedValueEvent*> kChCliEventTaggedValue{0x10000046};
inline constexpr FrEvent<uint32_t> kChCliEventPlayerGroup{0x10000048};  // player number
inline constexpr FrEvent<const ChCliProfessionBitsEvent*> kChCliEventProfessionBits{0x1000004D};
inline constexpr FrEvent<const ChCliProfessionsEvent*> kChCliEventProfessions{0x1000004E};
// The controlled character was stopped.
inline constexpr FrEvent<> kChCliEventCharStopped{0x1000004F};
inline constexpr FrEvent<const ChCliListsNoticeEvent*> kChCliEventListsNotice{0x10000052};
inline constexpr FrEvent<> kChCliEventCaptureEnded{0x10000053};
inline constexpr FrEvent<uint32_t> kChCliEventSkillList{0x10000054};     // the first u16 of 0xd7
inline constexpr FrEvent<uint32_t> kChCliEventPrefsChanged{0x10000061};  // number preference 34
inline constexpr FrEvent<const ChCliPlayerRankEvent*> kChCliEventPlayerRank{0x10000064};
inline constexpr FrEvent<uint32_t> kChCliEventTitle{0x10000065};  // title index
inline constexpr FrEvent<uint32_t> kChCliEventStat{0x10000066};   // stat index
inline constexpr FrEvent<> kChCliEventFaction0{0x10000067};
inline constexpr FrEvent<> kChCliEventFaction1{0x10000068};
inline constexpr FrEvent<> kChCliEventFaction2{0x10000069};
inline constexpr FrEvent<> kChCliEventFaction3{0x1000006A};
inline constexpr FrEvent<const ChCliFeatureFlagsEvent*> kChCliEventFeatureFlags{0x1000006B};
inline constexpr FrEvent<const ChCliValuePairEvent*> kChCliEventValuePair{0x1000006C};
inline constexpr FrEvent<const ChCliVoteEvent*> kChCliEventVote{0x1000006D};
inline constexpr FrEvent<const ChCliCameraShakeEvent*> kChCliEventCameraShake{0x10000070};
inline constexpr FrEvent<const ChCliShakePointEvent*> kChCliEventShakeAtPoint{0x10000073};
inline constexpr FrEvent<const ChCliAgentLineEvent*> kChCliEventAgentLine{0x1000007F};
inline constexpr FrEvent<const ChCliNamedLineEvent*> kChCliEventNamedLine{0x10000080};
inline constexpr FrEvent<const ChCliPlayerLineEvent*> kChCliEventPlayerLine{0x10000081};
inline constexpr FrEvent<> kChCliEventExplored{0x1000008E};
inline constexpr FrEvent<uint32_t> kChCliEventMarker{0x1000008F};  // marker number
inline constexpr FrEvent<const ChCliCompassPathEvent*> kChCliEventCompassPath{0x1000009C};
inline constexpr FrEvent<const ChCliCompassPingEvent*> kChCliEventCompassPing{0x1000009D};
inline constexpr FrEvent<const ChCliMapFocusEvent*> kChCliEventMapFocus{0x1000009F};
inline constexpr FrEvent<const ChCliNpcNoticeFields*> kChCliEventNpcNotice{0x100000A1};
inline constexpr FrEvent<const ChCliSkillBitEvent*> kChCliEventSkillBit{0x100000A3};
// The gadget client sends it too, with kind 0.
inline constexpr FrEvent<const ChCliDialogueLineEvent*> kChCliEventDialogueLine{0x100000A4};
// The head of the record of the head's kind (ChCliDialog...Event).
inline constexpr FrEvent<const ChCliDialogHead*> kChCliEventDialog{0x100000B3};
inline constexpr FrEvent<const ChCliServiceValueEvent*> kChCliEventServiceValue{0x100000B4};
inline constexpr FrEvent<const ChCliTradeItemsEvent*> kChCliEventTradeItems{0x100000B5};
inline constexpr FrEvent<const ChCliListsEvent*> kChCliEventOfferList{0x100000B6};
inline constexpr FrEvent<const ChCliPriceListEvent*> kChCliEventPriceList{0x100000B7};
inline constexpr FrEvent<const ChCliUnlockListEvent*> kChCliEventUnlockList{0x100000B8};
inline constexpr FrEvent<const uint32_t*> kChCliEventServiceClose{0x100000B9};
inline constexpr FrEvent<const ChCliServiceCostEvent*> kChCliEventServiceCost{0x100000BA};
inline constexpr FrEvent<const ChCliTradeValueEvent*> kChCliEventTradeValue{0x100000BB};
inline constexpr FrEvent<const ChCliExtraMapBitEvent*> kChCliEventExtraMapBit{0x100000C0};
inline constexpr FrEvent<> kChCliEventMapBits{0x100000C5};
inline constexpr FrEvent<const ChCliHintEvent*> kChCliEventHint{0x100000DF};
inline constexpr FrEvent<const uint32_t*> kChCliEventHintGone{0x100000E0};  // the hint id
// {0, 0, 1}, read by no window. The chat log's portal notice sends it too.
inline constexpr FrEvent<const ChCliUnreadNoticeEvent*> kChCliEventUnreadNotice{0x10000146};
inline constexpr FrEvent<const ChCliWeaponSetEvent*> kChCliEventWeaponSet{0x10000147};
inline constexpr FrEvent<> kChCliEventWeaponSetsCleared{0x10000148};
inline constexpr FrEvent<const ChCliQuestEvent*> kChCliEventQuest{0x10000149};
inline constexpr FrEvent<const ChCliQuestEvent*> kChCliEventQuestDetails{0x1000014A};
inline constexpr FrEvent<> kChCliEventActiveQuestCleared{0x1000014B};
inline constexpr FrEvent<const ChCliQuestEvent*> kChCliEventQuestMove{0x1000014C};
inline constexpr FrEvent<const uint32_t*> kChCliEventQuestRemoved{0x1000014D};  // quest id
inline constexpr FrEvent<const ChCliQuestEvent*> kChCliEventQuestActivated{0x1000014E};
inline constexpr FrEvent<const ChCliQuestEvent*> kChCliEventQuestMarker{0x1000014F};
inline constexpr FrEvent<const ChCliItemNotice*> kChCliEventQuestReward{0x10000150};
inline constexpr FrEvent<const ChCliItemNotice*> kChCliEventAgentReward{0x10000151};
inline constexpr FrEvent<const ChCliLocationsEvent*> kChCliEventLocations{0x10000152};
inline constexpr FrEvent<const ChCliLocationTagEvent*> kChCliEventLocationTag{0x10000153};
inline constexpr FrEvent<const ChCliItemNotice*> kChCliEventEffectBit{0x10000154};
inline constexpr FrEvent<const ChCliObjectiveEvent*> kChCliEventObjectiveAdded{0x10000155};
inline constexpr FrEvent<const uint32_t*> kChCliEventObjectiveDone{0x10000156};  // objective id
inline constexpr FrEvent<const uint32_t*> kChCliEventObjectiveText{0x10000157};  // objective id
inline constexpr FrEvent<const ChCliScoreSummaryEvent*> kChCliEventScoreSummary{0x10000158};
inline constexpr FrEvent<> kChCliEventScores{0x10000159};
inline constexpr FrEvent<const uint32_t*> kChCliEventScoreHistory{0x1000015A};  // the new sample count
