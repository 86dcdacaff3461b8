#pragma once
#include "Hash.h"
#include "List.h"
#include <cstdint>
#include "FrPayload.h"

// The guild client: the guilds present in the current map (name, tag, cape,
// faction and the server's values), the player's own guild with its rank,
// announcement and hall, its alliance, the invitations received, the
// guild's event log, its member roster and the holders of the world map's
// locations; and the guild requests with their rank checks. State lives in
// property slot 15 of the main event context; every call below runs on that
// context's thread.
//
// Guilds are named by their index in the current map (0 is never a guild:
// a read given 0 answers for the own guild) or by their 16-byte identity,
// which stays the same across maps.
//
// The receive routines take the whole message record and return 1. What a
// record names comes from the server: a guild index that is not held where
// one must be, a kind or category out of range, or an update with nothing
// pending is logged at level 2 with the routine and its arguments and
// ignored.

namespace GuildClient {

struct AllianceEntry {
    uint32_t index;  // 0 while the guild is not in this map's table
    uint32_t value;
    uint32_t role;   // 3: the alliance's leading guild
    uint8_t id[16];
    HashLink hashLink;
    ListLink link;
};

struct LocationHolder {
    uint32_t valueA;
    uint32_t kind;  // 0 or 1
    uint32_t valueB;
    wchar_t name[32];
    wchar_t tag[5];
    uint32_t cape[7];
    uint32_t key;
};

struct Event {
    uint32_t value;
    wchar_t text[64];
    uint32_t sequence;  // the log's length when it arrived
    ListLink link;
};

struct Invitation {
    wchar_t guildName[32];
    wchar_t tag[5];
    wchar_t inviter[32];
    uint32_t valueB;
    uint32_t time;  // TimeGetMs when it arrived
    uint32_t valueA;
    uint32_t slot;
    uint32_t kind;  // 0 to 2
    uint8_t id[16];
};

}  // namespace GuildClient

struct GuCliContext;
GuCliContext* GuCliContextCreate();
void GuCliContextDestroy(GuCliContext* context);

// UI events. Records are valid only during the broadcast; a single number
// travels as a pointer to it.
struct GuCliAllianceEvent {
    const GuildClient::AllianceEntry* entry;
};
struct GuCliOwnGuildEvent {
    const wchar_t* name;  // null without a guild
    const wchar_t* tag;
    uint32_t cape[7];
};
struct GuCliLogEvent {
    const GuildClient::Event* entry;
};
struct GuCliFactionEvent {
    uint32_t faction;
    uint32_t points;
};
struct GuCliInvitationEvent {
    const GuildClient::Invitation* invitation;
};
struct GuCliStageEvent {
    uint32_t index;
    uint32_t stage;
};
struct GuCliMemberEvent {
    const wchar_t* name;
};
struct GuCliMemberUpdateEvent {
    const wchar_t* name;
    uint32_t previousTime;
    uint32_t previousValueC;
};
struct GuCliAnnouncementEvent {
    const wchar_t* text;
    const wchar_t* author;
};
struct GuCliResultEvent {
    uint32_t transaction;
    uint32_t result;
};
static_assert(sizeof(GuCliAllianceEvent) == sizeof(void*));
static_assert(sizeof(GuCliOwnGuildEvent) == (sizeof(void*) == 4 ? 36 : 48));
static_assert(sizeof(GuCliLogEvent) == sizeof(void*));
static_assert(sizeof(GuCliFactionEvent) == 8);
static_assert(sizeof(GuCliInvitationEvent) == sizeof(void*));
static_assert(sizeof(GuCliStageEvent) == 8);
static_assert(sizeof(GuCliMemberEvent) == sizeof(void*));
static_assert(sizeof(GuCliMemberUpdateEvent) == (sizeof(void*) == 4 ? 12 : 16));
static_assert(sizeof(GuCliAnnouncementEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(GuCliResultEvent) == 8);
inline constexpr FrEvent<const GuCliAllianceEvent*> kGuCliEventAllianceAdd{0x100000C6};
inline constexpr FrEvent<const uint32_t*> kGuCliEventAllianceRemove{0x100000C7};  // guild index
inline constexpr FrEvent<> kGuCliEventAllianceClear{0x100000C8};
inline constexpr FrEvent<const GuCliOwnGuildEvent*> kGuCliEventOwnGuild{0x100000C9};
inline constexpr FrEvent<> kGuCliEventLeft{0x100000CA};
inline constexpr FrEvent<> kGuCliEventHolders{0x100000CB};
inline constexpr FrEvent<> kGuCliEventRoster{0x100000CC};
inline constexpr FrEvent<const uint32_t*> kGuCliEventRank{0x100000CD};
inline constexpr FrEvent<const uint32_t*> kGuCliEventFullRecord{0x100000CE};   // guild index
inline constexpr FrEvent<const uint32_t*> kGuCliEventShortRecord{0x100000CF};  // guild index
inline constexpr FrEvent<const uint32_t*> kGuCliEventValueV{0x100000D0};
inline constexpr FrEvent<const GuCliLogEvent*> kGuCliEventLog{0x100000D1};
inline constexpr FrEvent<const GuCliFactionEvent*> kGuCliEventFaction{0x100000D2};
inline constexpr FrEvent<const GuCliInvitationEvent*> kGuCliEventInvitationAdd{0x100000D3};
inline constexpr FrEvent<const uint32_t*> kGuCliEventInvitationRemove{0x100000D4};  // slot
inline constexpr FrEvent<const GuCliStageEvent*> kGuCliEventStage{0x100000D5};
inline constexpr FrEvent<const GuCliMemberEvent*> kGuCliEventMemberAdd{0x100000D6};
inline constexpr FrEvent<const uint32_t*> kGuCliEventMemberRemove{0x100000D7};  // slot
inline constexpr FrEvent<const GuCliMemberUpdateEvent*> kGuCliEventMemberUpdate{0x100000D8};
inline constexpr FrEvent<const uint32_t*> kGuCliEventHallMap{0x100000D9};  // map id
inline constexpr FrEvent<const GuCliAnnouncementEvent*> kGuCliEventAnnouncement{0x100000DA};
inline constexpr FrEvent<const uint32_t*> kGuCliEventValueT{0x100000DB};
inline constexpr FrEvent<const uint32_t*> kGuCliEventValueU{0x100000DC};
inline constexpr FrEvent<const GuCliResultEvent*> kGuCliEventResult{0x100000DD};
inline constexpr FrEvent<> kGuCliEventNotice{0x100000DE};

enum : uint32_t {
    kGuCliNoMap = 877,
    kGuCliNoFaction = 4,
    kGuCliRoleLeader = 3,
    kGuCliCapeStage = 20,  // the cape shows from this stage
    kGuCliHallStage = 40,  // the guild hall exists from this stage
    // Result codes the client makes itself.
    kGuCliCodeRank = 25,        // the player's rank is too low
    kGuCliCodeNoInvitation = 17,
    // Text and channel of the announcement's chat line.
    kGuCliAnnouncementText = 532,
    kGuCliAnnouncementChannel = 10,
};

// ---- Around a game (the map client and the screen manager) --------------
// Everything goes, the map's guild state, the own guild and every table;
// then kGuCliEventLeft.
void GuCliReset();
// The own guild's index and rank only.
void GuCliClearOwnIndex();
// On another game server: the own index and rank, every alliance entry's
// index and the guild table go; the rest stays. No event.
void GuCliClearForMap();
uint32_t GuCliGetHighestNotice();

// ---- Reads: guild index 0 is the own guild ----------------------------
uint32_t GuCliGetOwnGuildIndex();
const uint8_t* GuCliGetOwnGuildId();
uint32_t GuCliGetOwnRank();
const wchar_t* GuCliGetOwnCharacterName();  // null when empty
const wchar_t* GuCliGetGuildName(uint32_t index);  // null when not held
const wchar_t* GuCliGetGuildTag(uint32_t index);
// The seven cape values, null below the cape stage or when not held.
const uint32_t* GuCliGetGuildCape(uint32_t index);
uint32_t GuCliGetGuildStage(uint32_t index);
uint32_t GuCliGetGuildValueT(uint32_t index);
uint32_t GuCliGetGuildValueU(uint32_t index);
uint32_t GuCliGetGuildValueV(uint32_t index);
uint32_t GuCliGetGuildValueW(uint32_t index);  // 7 when not held
// kGuCliNoFaction and 0 when not held.
void GuCliGetGuildFaction(uint32_t index, uint32_t* faction, uint32_t* points);
uint32_t GuCliIsInOwnAlliance(uint32_t index);
uint32_t GuCliGetGuildFlag2(uint32_t index);
uint32_t GuCliGetMarkedGuild();
// kGuCliNoMap unless the own guild is held and has reached the hall stage.
uint32_t GuCliGetGuildHallMap();
const wchar_t* GuCliGetAnnouncement();
// The author, or the (empty) announcement when there is none.
const wchar_t* GuCliGetAnnouncementAuthor();
uint32_t GuCliIsRosterRequested();

// Alliance. A null previous entry starts the walk: the other guilds first,
// the own entry alone when there are none.
const GuildClient::AllianceEntry* GuCliNextAllianceEntry(const GuildClient::AllianceEntry* previous);
const uint32_t* GuCliFindAllianceValue(uint32_t index);
uint32_t GuCliGetAllianceRole(uint32_t index);
uint32_t GuCliGetAllianceLeader();  // guild index, 0 when none
uint32_t GuCliIsOwnGuildLeading();
void GuCliGetAllianceFaction(uint32_t* faction, uint32_t* points);

// Location holders, the event log, invitations and members.
const GuildClient::LocationHolder* GuCliFindLocationHolder(uint32_t key);
uint32_t GuCliGetHolderValue();
// The guild that holds a map of the contested world, as the world map
// shows it; the texts and the cape point into the holders' table and stay
// valid until its next change.
struct GuCliMapGuildRecord {
    uint32_t side;      // the holder's kind: 0, 1 or, from the server, another value
    uint32_t standing;  // the holder's value A
    const wchar_t* name;
    const wchar_t* tag;
    uint32_t emblem;        // the cape's emblem index, as the server sent it
    const uint32_t* cape;   // seven values
};
bool GuCliGetMapGuildRecord(uint32_t map, GuCliMapGuildRecord* out);
const GuildClient::Event* GuCliGetEvent(uint32_t i);
const GuildClient::Invitation* GuCliGetInvitation(uint32_t slot);
const uint8_t* GuCliGetInvitationGuildId(uint32_t slot);
uint32_t GuCliGetInvitationCount(uint32_t kind);  // kind below 3
// The next held entry at or after *cursor (start at 0), the cursor moved
// past it; null at the end.
const GuildClient::Invitation* GuCliNextInvitation(uint32_t* cursor);
const wchar_t* GuCliGetMember(uint32_t slot);  // the member's name
const wchar_t* GuCliNextMember(uint32_t* cursor);
// A member name the two above handed out: whether the member is on line
// (its value C is not 0).
bool GuCliIsMemberOnline(const wchar_t* member);
uint32_t GuCliCountMembers345();

// ---- Requests: id is the caller's transaction id, echoed by the result
// event; a local refusal is that event at once with kGuCliCodeRank or
// kGuCliCodeNoInvitation. Names are cut to 19 characters, short texts to 31
// and the announcement to 255.
void GuCliRequestBA(const wchar_t* name, uint32_t id);
void GuCliRequestBB(const wchar_t* name, uint32_t id);
void GuCliRequestBC(const wchar_t* text, uint32_t kind, uint32_t id);  // kind 0 to 2
void GuCliAcceptInvitation(uint32_t slot, uint32_t id);
void GuCliDeclineInvitation(uint32_t slot, uint32_t id);
void GuCliRequestBF(const wchar_t* name, uint32_t id);
void GuCliRequestC0(uint32_t value, uint32_t id);
void GuCliRequestC1(const wchar_t* name, uint32_t id);
void GuCliRequestC2(uint32_t id);
// Nothing at all while the own guild leads its alliance.
void GuCliRequestC3(uint32_t id);
void GuCliRequestC4(const wchar_t* name, uint32_t id);
void GuCliSetAnnouncement(const wchar_t* text, uint32_t id);
void GuCliRequestC6(const wchar_t* text, uint32_t kind, uint32_t id);  // kind 0 or 2

// ---- Receive routines ---------------------------------------------------
uint32_t GuCliOnMsg119(const void* record, void* user);
uint32_t GuCliOnMsg11A(const void* record, void* user);
uint32_t GuCliOnMsg11B(const void* record, void* user);
uint32_t GuCliOnMsg11C(const void* record, void* user);
uint32_t GuCliOnMsg11D(const void* record, void* user);
uint32_t GuCliOnMsg11E(const void* record, void* user);
uint32_t GuCliOnMsg11F(const void* record, void* user);
uint32_t GuCliOnMsg120(const void* record, void* user);
uint32_t GuCliOnMsg121(const void* record, void* user);
uint32_t GuCliOnMsg122(const void* record, void* user);
uint32_t GuCliOnMsg123(const void* record, void* user);
uint32_t GuCliOnMsg124(const void* record, void* user);
uint32_t GuCliOnMsg125(const void* record, void* user);
uint32_t GuCliOnMsg126(const void* record, void* user);
uint32_t GuCliOnMsg127(const void* record, void* user);
uint32_t GuCliOnMsg128(const void* record, void* user);
uint32_t GuCliOnMsg129(const void* record, void* user);
uint32_t GuCliOnMsg12A(const void* record, void* user);
uint32_t GuCliOnMsg12B(const void* record, void* user);
uint32_t GuCliOnMsg12C(const void* record, void* user);
uint32_t GuCliOnMsg12D(const void* record, void* user);
uint32_t GuCliOnMsg12E(const void* record, void* user);
uint32_t GuCliOnMsg12F(const void* record, void* user);
uint32_t GuCliOnMsg130(const void* record, void* user);
uint32_t GuCliOnMsg131(const void* record, void* user);
uint32_t GuCliOnMsg132(const void* record, void* user);
uint32_t GuCliOnMsg133(const void* record, void* user);
uint32_t GuCliOnMsg134(const void* record, void* user);
uint32_t GuCliOnMsg135(const void* record, void* user);
uint32_t GuCliOnMsg136(const void* record, void* user);
uint32_t GuCliOnMsg137(const void* record, void* user);
