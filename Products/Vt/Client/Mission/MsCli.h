#pragma once
#include <cstddef>
#include <cstdint>
#include "ChCli.h"
#include "FrPayload.h"

template <class T>
struct Array;

struct EvtInfo;

// The map client: which map instance the character is in, the district,
// the local player's number, the server's clock, and the game-server
// connection with travel and reconnect. Its context lives in property
// slot 17 of the main event context; every operation runs on that
// context's thread and none locks. Map state changes only when a message
// arrives; between a disconnect and the next entry it holds the reset
// values.

// Property slot 17's object, made and released by the slot's functions
// (MissionMsgRegisterFactory registers them).
namespace MsCli {
struct CContext;
}
MsCli::CContext* MsCliContextCreate();
void MsCliContextDestroy(MsCli::CContext* context);
// Back to the values of no map; the previous map and its kind survive.
void MsCliReset(MsCli::CContext* context);

// Named tuning values of the map and mission client: the settings of
// MsnConfig, for callers that hold wide names. The servers send them
// (0x189); until one arrives, or on a thread without a context, the
// caller's default holds. Names are converted to the ANSI code page and
// compare exactly; a name of more than 127 characters is cut there.
int32_t MsCliGetNamedValue(const wchar_t* name, int32_t defaultValue);
// The same lookup under the name the server's settings go by.
int32_t MsCliGetSettingNumber(const wchar_t* name, int32_t defaultValue);
// Sets or replaces a value in the calling thread's context; false when the
// thread has no context to hold it.
bool MsCliSetNamedValue(const wchar_t* name, int32_t value);
// The second number table (0x18B) and the text table (0x18A). The text
// stays valid until the server replaces it or the context goes; null when
// the server sent none.
int32_t MsCliGetSettingNumber2(const wchar_t* name, int32_t defaultValue);
const wchar_t* MsCliGetSettingText(const wchar_t* name);

// A change of the Language or LanguageAudio preference: values 0 to 10
// are sent to the game server while in game (0x9B, 0x9C), and either
// change makes every stored mission manifest invalid.
void MsCliSendLanguage(uint32_t language);
void MsCliSendAudioLanguage(uint32_t language);

constexpr uint32_t kMsCliNoMap = 877;
constexpr uint32_t kMsCliNoMissionMap = 2;  // 0 outpost or town, 1 explorable or mission
constexpr uint32_t kMsCliNoLanguage = 18;
// District numbers run from 1 to this (0 any, -1 none): the district lists
// hold a number in 12 bits.
constexpr int32_t kMsCliDistrictMax = 0xFFF;

// ---- Map state ---------------------------------------------------------
// Without a context (a thread of no event context) every reader answers as
// no map would.
uint32_t MsCliGetMapId();  // kMsCliNoMap for none
uint32_t MsCliGetPreviousMapId();
uint32_t MsCliGetMissionMap();
uint32_t MsCliGetPreviousMissionMap();
// Words of the current map's constant record; 0 when no map is entered.
uint32_t MsCliGetMapType();
uint32_t MsCliGetMapFlags();
uint32_t MsCliGetMapWord1();
uint32_t MsCliIsMapKind5();
int32_t MsCliGetDistrictNumber();  // -1 none
uint32_t MsCliGetDistrictLanguage();
uint32_t MsCliGetPlayerNumber();
uint32_t MsCliIsInGame();
uint32_t MsCliGetMapFlag4();
uint32_t MsCliIsDebugEnabled();
uint32_t MsCliGetMapEntryFlag();
uint32_t MsCliGetStateFlags();
// Local UTC plus the server's offset: 100 ns units since 1601.
uint64_t MsCliGetServerTime();
uint32_t MsCliGetItemNoticeValue();
uint32_t MsCliGetMissionValue();
uint32_t MsCliGetMusicTheme();  // 0 to 22, the last one the server chose
void MsCliGetCharacterId(uint8_t out[16]);
void MsCliSetCharacterId(const uint8_t id[16]);
// out holds 20 characters; a longer name keeps its first 19.
void MsCliGetCharacterName(wchar_t out[20]);
void MsCliSetCharacterName(const wchar_t* name);
void MsCliGetText64(wchar_t out[64]);
void MsCliSetText64(const wchar_t* text);
uint32_t MsCliIsTerritory56();
uint32_t MsCliIsChatRuleMet();
// The district region code of a map (17 when none fits); a map id from
// outside with no row gets 17 too.
uint32_t MsCliGetDistrictForMap(uint32_t map, uint32_t townFlag);
// 1 when the map's type is 2, 14 or 18 (the towns a reconnect returns to).
uint32_t MsCliIsTownMap(uint32_t map);

// The chapter masks (bit n: chapter n), computed from the account's bits
// when stale, until message 0x181 sets them.
uint32_t MsCliGetChapterMask();       // first | third
uint32_t MsCliGetChapterMaskPlain();  // first
uint32_t MsCliGetChapterMask2();      // second
void MsCliResetChapterMasks();

// ---- Map entry ---------------------------------------------------------
// UI event 0x10000096: the map file to load. The handler loads the map
// during the broadcast and writes its result into *result (0: the map did
// not load); the record is valid only during the broadcast.
struct MsCliMapFileEvent {
    const wchar_t* fileName;  // the map file's two-character name
    uint32_t mapId;
    uint32_t missionMap;
    float x, y;
    float facing;  // radians
    uint32_t loadFlags;
    uintptr_t* result;
};
enum : uint32_t {
    // A mission's manifest is downloaded: wparam the count, lparam the
    // skill file ids among it (const uint32_t*).
};
// Position block {x, y, plane, 0} as the map file's announcement takes it.
void MsCliAnnounceMapFile(uint32_t mapFileId, const float position[2], uint32_t plane, float facing,
                          uint32_t loadFlags, uint32_t replyFlag);
// Facing byte of the wire to radians: 255 steps make a full turn.
float MsCliFacingToRadians(uint32_t facingByte);

// ---- Sends -------------------------------------------------------------
void MsCliSend8F();
// name: at most 19 characters are sent.
void MsCliSend91(const wchar_t* name, const uint8_t value[8]);
void MsCliSend92();
void MsCliSend97();
void MsCliSend98(uint32_t language, uint32_t languageAudio);
void MsCliSend8E();
void MsCliSend90();
// Numbers are cut to their fields' widths (16 and 8 bits, and so on).
void MsCliSend93(uint32_t a, uint32_t b);
void MsCliSend94(uint32_t matchId);
void MsCliSend96();
// count bytes, at most kMsCliSend99Max (asserted); bytes may be null when
// count is 0.
constexpr uint32_t kMsCliSend99Max = 112;
void MsCliSend99(uint32_t count, const uint8_t* bytes);
void MsCliSend9A(uint32_t value);
void MsCliSend9B(uint32_t language);
void MsCliSend9C(uint32_t languageAudio);
void MsCliSend9D(uint32_t slot, uint32_t listIndex, uint32_t version);

// ---- Game-server connection, travel and reconnect ------------------------
struct MsCliConnectStartEvent {
    uint32_t mapId;
    uint32_t sameMap;
    uint32_t announce;
};
struct MsCliResultEvent {
    uint32_t result;
    uint8_t address[24];
    uint32_t extra;
};
// Connection flags (MsCliGetConnectionFlags).
enum : uint32_t {
    kMsCliConnAlternateEntry = 0x1,
    kMsCliConnCancelled = 0x2,
    kMsCliConnTravelCancelled = 0x4,
    kMsCliConnReconnectSaving = 0x8,
    kMsCliConnDeferred = 0x10,
    kMsCliConnPending = 0x20,
    kMsCliConnResult = 0x40,
    kMsCliConnMapInfo = 0x80,
    kMsCliConnTravelPending = 0x200,
};
uint32_t MsCliGetConnectionFlags();

// Registers MsCliOnGameEvent for the posted events (kind 35); unhooking
// also ends the game (the reset below) and deletes the reconnect file.
void MsCliHookGameEvents();
void MsCliUnhookGameEvents();
void MsCliOnGameEvent(const EvtInfo* info, const void* payload);

void MsCliConnectGameServer(uint32_t serverKey, uint32_t mapId, uint32_t townFlag, const uint8_t address[24],
                            uint32_t valueA, uint32_t valueB, uint32_t announce);
void MsCliReturnToOutpost(uint32_t returnFlag);
void MsCliJoinGame(uint32_t argument, const uint8_t target[16]);
// The low five bits of region must be 0 to 16 (asserted): callers that
// hold a region from outside check it first. district -3 keeps the current.
void RedirectMission(uint32_t region, uint32_t mapId, int32_t district, uint32_t valueC, uint32_t extra);
// The entry request: a transfer naming the character to play, or none to
// make a new one (the map client then forgets the last character's name
// and key). Repeated by MsCliRetryTravel like the other travels.
void MsCliRequestEntry(const wchar_t* character);
// The mission of the last travel when it went to a mission (a redirect);
// kMsCliNoMap otherwise.
uint32_t MsCliGetStoredTravelMission();
void MsCliRetryTravel();
// Whether a game connection existed when the close was asked.
uint32_t MsCliCancelConnect();
void MsCliCancelTravel();
// The user interface's word that the world is being left, broadcast by its
// screens and heard here: with a nonzero first word a leave, the second
// saying whether to character select; {0, 0} only says that the view went.
// Declared here, with the map client that acts on it, so that the screens
// send what it reads.
struct MsCliWorldReadyEvent {
    uint32_t request;
    uint32_t second;
};
static_assert(sizeof(MsCliWorldReadyEvent) == 8);
inline constexpr FrEvent<const MsCliWorldReadyEvent*> kMsCliEventWorldReady{0x1000009B};
// A leave closes the game connection, goodbye first; the loss that follows
// ends the game and takes the screens back. Null or {0, 0} does nothing.
void MsCliOnWorldReady(const MsCliWorldReadyEvent* event);
uint32_t MsCliIsAlternateEntry();
uint32_t MsCliIsTravelPending();
void MsCliGetPendingServerAddress(uint8_t out[24]);

// The reconnect file (archive id 11, 73 bytes): valid for 10 minutes, for
// this build only.
constexpr uint32_t kMsCliReconnectFileId = 11;
constexpr uint32_t kMsCliReconnectFileSize = 73;
uint32_t MsCliReconnectFromFile();
uint32_t MsCliIsReconnectFileFor(const uint8_t characterId[16]);
void MsCliReadReconnectAddress(uint8_t out[24]);
void MsCliWriteReconnectFile();
void MsCliDeleteReconnectFile();
void MsCliStartReconnectSaving();
// Ends the game when it is in progress (state flag 0x2): every client
// library back to its empty state, in a fixed order.
void MsCliGameEndReset();
// Names each step of the game-end reset as it runs (null: none). For the
// client's diagnostics and tests; main event context only.
void MsCliSetGameEndObserver(void (*observer)(const char* step));

// What the map client asks of the preference store, which lives above
// it. A null entry (or no hooks) answers 0 (English).
struct MsCliHooks {
    uint32_t (*language)();
    uint32_t (*languageAudio)();
};
// Kept by pointer (null: none); main event context only.
void MsCliSetHooks(const MsCliHooks* hooks);

// ---- Mission clock, progress bars, score entries, teams ------------------
// The game server drives what the heads-up display shows about a mission;
// the reset above empties all of it without events. Payloads are valid
// only during the broadcast.
struct MsCliClockEvent {
    uint32_t flag0, flag1;  // the server's flag bits 0 and 1
    const wchar_t* text;
};
struct MsCliBlockEvent {
    uint32_t block[4];
    const wchar_t* name;
    uint32_t value;
    uint32_t count;
    const uint8_t* bytes;
};
// The score message's values as they came.
struct MsCliScoreEvent {
    uint32_t index;
    uint32_t flags;
    uint32_t duration;
    const wchar_t* textA;
    uint32_t value;
    const wchar_t* textB;
    uint32_t extra[3];
};
struct MsCliProgressInfo {
    uint32_t index;
    const wchar_t* textA;  // null for none; valid until the bar changes
    const wchar_t* textB;
    int32_t style;
    float rate;   // per second
    float value;  // 0 to 1
    uint32_t display1, display2;
};
// The display reads these as words and pointers in order.
static_assert(sizeof(MsCliClockEvent) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(MsCliBlockEvent) == (sizeof(void*) == 4 ? 32 : 40));
static_assert(sizeof(MsCliScoreEvent) == (sizeof(void*) == 4 ? 36 : 56));
static_assert(sizeof(void*) != 4 || sizeof(MsCliProgressInfo) == 32);
constexpr uint32_t kMsCliProgressBars = 32;
// Team entry flags beyond the details' (bits 0 and 1): the guild details
// carry an emblem.
constexpr uint32_t kMsCliTeamEmblem = 0x4;

// Clock time in ms: what is left of its duration (0 once it has passed),
// or the elapsed time for a clock without one. 0 without a clock.
uint32_t MsCliGetClockTime(uint32_t* out);
// Every time step of the game view, with the elapsed seconds.
void MsCliAdvanceProgress(float seconds);
// 0 and a zeroed record when the bar does not exist.
uint32_t MsCliGetProgressBar(uint32_t index, MsCliProgressInfo* out);
// As the clock; 0 for an entry without a timer.
uint32_t MsCliGetScoreTime(uint32_t index);
// The team reads hold only in a mission instance (missionMap 1, asserted).
uint32_t MsCliGetTeamCount();
void MsCliListTeamAgents(Array<uint32_t>* out);  // appends
void MsCliListTeamIndexes(Array<uint32_t>* out);  // appends the party indexes, in creation order
uint32_t MsCliIsTeamAgent(uint32_t agent);
// The party index of the n-th entry (0 the first) of the agent; 0 for none.
uint32_t MsCliFindTeamIndex(uint32_t agent, uint32_t n);
uint32_t MsCliGetAgentTeam(uint32_t partyIndex);   // team number, 0 for none
uint32_t MsCliGetTeamColour(uint32_t partyIndex);  // 7 for none
// Of the guild details when the entry has them, else of the party
// details, else 0.
uint32_t MsCliGetTeamValueA(uint32_t partyIndex);
uint32_t MsCliGetTeamValueB(uint32_t partyIndex);
// The seven emblem words, or null.
const uint32_t* MsCliGetTeamEmblem(uint32_t partyIndex);
// An encoded string of the calling thread's text context.
const uint16_t* MsCliGetTeamDisplayName(uint32_t partyIndex);

// ---- Tournaments -----------------------------------------------------------
// The server keeps the client's tournament table whole: a refresh (0x174 to
// 0x175) fills a second table while the windows go on reading the first,
// then the two change places. Records and lists stay valid until the next
// message about them (or the reset); readers copy what they keep.
enum : uint32_t {
};
// Slots index the table: a slot at or above this is refused.
constexpr uint32_t kMsCliTournamentSlots = 4096;
// Matches held waiting for their list, and watchable matches held waiting
// for the end of their list; more are refused.
constexpr uint32_t kMsCliPendingMax = 1024;
// Registrations held (0x17A adds one each time, as many as the server
// sends); more are refused.
constexpr uint32_t kMsCliRegistrationMax = kMsCliTournamentSlots;
// Characters of the server text collected from its pieces (0x1B4) until it
// is shown; pieces past this are refused.
constexpr uint32_t kMsCliServerTextMax = 16384;

// A tournament as 0x176 and 0x179 describe it (fields f1 to f23). Only the
// named fields mean something to the client; the windows read the others.
struct MsCliTournament {
    uint32_t slot;  // f1
    uint32_t kind;  // f2: 1 is shown in maps of type 4, 0 in maps of type 15
    uint32_t nameText;  // f3, a text id
    uint32_t f4;
    uint32_t f6, f7;
    uint32_t startTime;  // f8: seconds since 1970 on the server's clock
    uint32_t f9, f10;
    uint32_t firstCount;   // f11, argument 1 of the format text
    uint32_t format;       // f12, the label kind of the format text
    uint32_t secondCount;  // f13, argument 2 of the format text
    uint32_t f14, f15, f16, f17, f18;
    uint32_t f19;
    uint32_t f21;
    uint32_t f20;
    uint32_t f22;
    uint32_t state;  // f23: 1, 2 or 3
    int32_t clockOffset;  // local seconds since 1970 minus the server's (f5) when it came
};
// The party client reads a tournament as words: the kind is the second.
static_assert(offsetof(MsCliTournament, kind) == 4);

// A match of a tournament's list (0x17D), ranked 1, 2, 3 ... in the order
// the server sent them.
struct MsCliMatchEntry {
    uint32_t g1;
    wchar_t name[32];
    wchar_t tag[5];
    int32_t g4;  // -1 for 0xFFFF
    uint32_t g5, g6, g7, g8, g10, g9, g11, g12, g13, g14, g16, g15, g17, g18, g19;
    uint32_t rank;
    uint32_t g20;
};
// The reminder of the next tournament the player's team is registered
// for; all zero hides it.
struct MsCliReminderEvent {
    const uint16_t* text;  // encoded
    uint32_t kind;
    uint32_t slot;
    uint32_t remaining;  // seconds
};
static_assert(sizeof(MsCliReminderEvent) == (sizeof(void*) == 4 ? 16 : 24));

// Readers of the shown table; without a map client (a thread of no event
// context) there is none.
const MsCliTournament* MsCliGetTournament(uint32_t slot);
// The next tournament from *position on (start at 0); null at the end.
const MsCliTournament* MsCliNextTournament(uint32_t* position);
uint32_t MsCliGetTournamentCount();
uint32_t MsCliGetTournamentListCount(uint32_t slot, uint32_t listIndex);
const MsCliMatchEntry* MsCliGetTournamentEntry(uint32_t slot, uint32_t listIndex, uint32_t entryIndex);
// The first registration's value for the slot; 0 when there is none.
uint32_t MsCliGetRegistrationValue(uint32_t slot);
// Asks the server for a match list (0x9D). A list fetched less than two
// seconds ago stands as it is; one older than a minute is asked for whole
// (version 0).
void MsCliRequestTournamentList(uint32_t slot, uint32_t listIndex);
// Shows or hides the reminder (0x1000013B) in town maps of types 4 and 15;
// also called when the party's mode or state changes.
void MsCliUpdateTournamentReminder();

// ---- Watchable matches and feat lists ---------------------------------------
constexpr uint32_t kMsCliRefreshWait = 15000;  // ms the match list is kept
constexpr uint32_t kMsCliFeatWait = 60000;     // ms a feat list is kept
constexpr uint32_t kMsCliFeatExtraTexts = 8;

struct MsCliObservedTeam {
    uint32_t g2;
    uint32_t flagA, flagB;  // bits 0 and 1 of g1
    uint32_t g3, g4, g5, g6, g7, g8, g9;
    const wchar_t* name;
};
// A match that can be watched (0x1A2). Valid until the next complete list.
struct MsCliObservedMatch {
    uint32_t matchId;
    uint32_t f2, f3;
    uint32_t f4, f5, f6;
    uint32_t teamCount;  // 0 to 2; absent teams are zero
    MsCliObservedTeam teams[2];
};
// An entry of a feat list (0x197): the texts live as long as the entry.
struct MsCliFeatEntry {
    uint32_t a;
    uint32_t value;
    uint32_t b;
    uint32_t index;
    uint32_t number;
    const wchar_t* text;
    uint32_t extraCount;  // 0 to 8; the pointers beyond it are null
    const wchar_t* extras[kMsCliFeatExtraTexts];
};

uint32_t MsCliGetObservedMatchCount();
// Null for an index beyond the list or a match not in it.
const MsCliObservedMatch* MsCliGetObservedMatch(uint32_t index);
const MsCliObservedMatch* MsCliFindObservedMatch(uint32_t matchId);
// Broadcasts the cached list when it was asked for less than 15 s ago,
// else asks the server again (0x96).
void MsCliRefreshObservedMatches();
// A match no longer in the list (the server replaced it since the window
// showed it) is refused with a line.
void MsCliRequestObserveMatch(uint32_t matchId);
// Broadcasts a feat list completed less than a minute ago at once, else
// asks the server for it (0x93).
void MsCliRequestFeatList(uint32_t a, uint32_t b);
const MsCliFeatEntry* MsCliGetFeatEntry(uint32_t a, uint32_t b, uint32_t index);

// ---- Receive routines (the mission unit's rows) --------------------------
uint32_t MsCliOnMsg173(const void* record, void* user);
uint32_t MsCliOnMsg181(const void* record, void* user);
uint32_t MsCliOnMsg182(const void* record, void* user);
uint32_t MsCliOnMsg18C(const void* record, void* user);
uint32_t MsCliOnMsg18E(const void* record, void* user);
uint32_t MsCliOnMsg193(const void* record, void* user);
uint32_t MsCliOnMsg194(const void* record, void* user);
uint32_t MsCliOnMsg196(const void* record, void* user);
uint32_t MsCliOnMsg19A(const void* record, void* user);
uint32_t MsCliOnMsg19E(const void* record, void* user);
uint32_t MsCliOnMsg19F(const void* record, void* user);
uint32_t MsCliOnMsg1A0(const void* record, void* user);
uint32_t MsCliOnMsg1A9(const void* record, void* user);
uint32_t MsCliOnMsg1AA(const void* record, void* user);
uint32_t MsCliOnMsg1AF(const void* record, void* user);
uint32_t MsCliOnMsg1B0(const void* record, void* user);
uint32_t MsCliOnMsg1B5(const void* record, void* user);
uint32_t MsCliOnMsg17F(const void* record, void* user);
uint32_t MsCliOnMsg180(const void* record, void* user);
uint32_t MsCliOnMsg184(const void* record, void* user);
uint32_t MsCliOnMsg185(const void* record, void* user);
uint32_t MsCliOnMsg186(const void* record, void* user);
uint32_t MsCliOnMsg187(const void* record, void* user);
uint32_t MsCliOnMsg188(const void* record, void* user);
uint32_t MsCliOnMsg18D(const void* record, void* user);
uint32_t MsCliOnMsg18F(const void* record, void* user);
uint32_t MsCliOnMsg190(const void* record, void* user);
uint32_t MsCliOnMsg191(const void* record, void* user);
uint32_t MsCliOnMsg195(const void* record, void* user);
uint32_t MsCliOnMsg199(const void* record, void* user);
uint32_t MsCliOnMsg1A5(const void* record, void* user);
uint32_t MsCliOnMsg1A6(const void* record, void* user);
uint32_t MsCliOnMsg1A7(const void* record, void* user);
uint32_t MsCliOnMsg1A8(const void* record, void* user);
uint32_t MsCliOnMsg1AB(const void* record, void* user);
uint32_t MsCliOnMsg1AC(const void* record, void* user);
uint32_t MsCliOnMsg1AD(const void* record, void* user);
uint32_t MsCliOnMsg1AE(const void* record, void* user);
uint32_t MsCliOnMsg1B1(const void* record, void* user);
uint32_t MsCliOnMsg1B2(const void* record, void* user);
uint32_t MsCliOnMsg1B3(const void* record, void* user);
uint32_t MsCliOnMsg1B4(const void* record, void* user);
uint32_t MsCliOnMsg1B6(const void* record, void* user);
// The mission manifest (0x19B-0x19D, 0x1A4) and the server settings
// (0x189-0x18B). What the server sends is checked here: bad data is
// logged and the message ignored.
uint32_t MsCliOnMsg189(const void* record, void* user);
uint32_t MsCliOnMsg18A(const void* record, void* user);
uint32_t MsCliOnMsg18B(const void* record, void* user);
uint32_t MsCliOnMsg19B(const void* record, void* user);
uint32_t MsCliOnMsg19C(const void* record, void* user);
uint32_t MsCliOnMsg19D(const void* record, void* user);
uint32_t MsCliOnMsg1A4(const void* record, void* user);
// Tournaments (0x174-0x17E), watchable matches (0x1A2, 0x1A3) and feat
// lists (0x197, 0x198). What the server sends is checked here: a message
// that does not fit the tables is logged and ignored.
uint32_t MsCliOnMsg174(const void* record, void* user);
uint32_t MsCliOnMsg175(const void* record, void* user);
uint32_t MsCliOnMsg176(const void* record, void* user);
uint32_t MsCliOnMsg177(const void* record, void* user);
uint32_t MsCliOnMsg178(const void* record, void* user);
uint32_t MsCliOnMsg179(const void* record, void* user);
uint32_t MsCliOnMsg17A(const void* record, void* user);
uint32_t MsCliOnMsg17B(const void* record, void* user);
uint32_t MsCliOnMsg17C(const void* record, void* user);
uint32_t MsCliOnMsg17D(const void* record, void* user);
uint32_t MsCliOnMsg17E(const void* record, void* user);
uint32_t MsCliOnMsg197(const void* record, void* user);
uint32_t MsCliOnMsg198(const void* record, void* user);
uint32_t MsCliOnMsg1A2(const void* record, void* user);
uint32_t MsCliOnMsg1A3(const void* record, void* user);

// ---- UI events -----------------------------------------------------------------
// Records are valid only during the broadcast.

struct MsCliFeatListEvent {
    uint32_t feat;
    uint32_t category;
};
// Message 0x199: whether its value is 2; read by no window.
struct MsCliUnreadFlagEvent {
    uint32_t zero;
    uint32_t isTwo;
};
// Message 0x1B6 {u16, u8, u32}: the map, a value and the district the
// screen manager sends the summary for.
struct MsCliSummaryRequestEvent {
    uint32_t map;
    uint32_t value;
    uint32_t district;
};
struct MsCliMatchListEvent {
    uint32_t slot;
    uint32_t list;
};
static_assert(sizeof(MsCliMapFileEvent) == (sizeof(void*) == 4 ? 32 : 40));
static_assert(sizeof(MsCliConnectStartEvent) == 12);
static_assert(sizeof(MsCliResultEvent) == 32);
static_assert(sizeof(MsCliFeatListEvent) == 8);
static_assert(sizeof(MsCliUnreadFlagEvent) == 8);
static_assert(sizeof(MsCliSummaryRequestEvent) == 12);
static_assert(sizeof(MsCliMatchListEvent) == 8);

inline constexpr FrEvent<> kMsCliEventChapterMasks{0x10000006};
inline constexpr FrEvent<const MsCliFeatListEvent*> kMsCliEventFeatList{0x10000084};
inline constexpr FrEvent<> kMsCliEventMapFlags{0x1000008A};
inline constexpr FrEvent<> kMsCliEventClockRemoved{0x10000091};
inline constexpr FrEvent<const MsCliClockEvent*> kMsCliEventClock{0x10000092};
inline constexpr FrEvent<> kMsCliEventCharCreate{0x10000093};  // character creation may begin
inline constexpr FrEvent<const MsCliBlockEvent*> kMsCliEventBlock{0x10000094};
inline constexpr FrEvent<uint32_t> kMsCliEventCreateRefused{0x10000095};  // the error code
inline constexpr FrEvent<const MsCliMapFileEvent*> kMsCliEventMapFile{0x10000096};
inline constexpr FrEvent<uint32_t> kMsCliEventCredits{0x10000097};  // the chapter whose credits roll
inline constexpr FrEvent<const MsCliUnreadFlagEvent*> kMsCliEventUnreadFlag{0x10000098};
inline constexpr FrEvent<const MsCliSummaryRequestEvent*> kMsCliEventSummaryRequest{0x10000099};
inline constexpr FrEvent<const wchar_t*> kMsCliEventServerText{0x100000A0};  // the joined text
inline constexpr FrEvent<uint32_t> kMsCliEventBarAdded{0x100000AC};    // the bar index
inline constexpr FrEvent<uint32_t> kMsCliEventBarRemoved{0x100000AD};  // the bar index; the bar still exists
inline constexpr FrEvent<uint32_t> kMsCliEventBarChanged{0x100000AE};  // the bar index
inline constexpr FrEvent<const MsCliScoreEvent*> kMsCliEventScore{0x100000AF};
inline constexpr FrEvent<uint32_t> kMsCliEventScoreRemoved{0x100000B0};  // the score index
inline constexpr FrEvent<uint32_t> kMsCliEventDistrict{0x100000C3};      // the district number
inline constexpr FrEvent<> kMsCliEventObservedMatches{0x1000010D};       // the list is complete
inline constexpr FrEvent<uint32_t> kMsCliEventConnectionLost{0x1000010E};  // the reason
inline constexpr FrEvent<const MsCliConnectStartEvent*> kMsCliEventConnectStart{0x1000010F};
inline constexpr FrEvent<const MsCliResultEvent*> kMsCliEventConnectResult{0x10000110};
// The skill icons to load ahead: the count and the file ids.
inline constexpr FrEvent<uint32_t, const uint32_t*> kMsCliEventSkillFiles{0x10000111};
// The registrations or the table changed; the party client's battle list
// announces its changes with the same event.
inline constexpr FrEvent<> kMsCliEventTournaments{0x10000114};
inline constexpr FrEvent<const MsCliReminderEvent*> kMsCliEventTournamentReminder{0x1000013B};
inline constexpr FrEvent<> kMsCliEventTournamentList{0x1000015B};  // the shown table changed
inline constexpr FrEvent<const MsCliMatchListEvent*> kMsCliEventMatchList{0x1000015C};
