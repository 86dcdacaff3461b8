#pragma once
#include <cstdint>
#include "FrPayload.h"

struct EvtInfo;

// The friend list. The authentication server keeps the friends (list kind
// 1) and the ignored (2); the account-server client sends the requests and
// posts the answers and updates as login events, which this module mirrors
// into one table. Kinds 3 and 4 are lists kept only on the client. One
// module instance, not in a property slot; main event context only.

enum : uint32_t {
    kFriendKindNone = 0,
    kFriendKindFriend = 1,
    kFriendKindIgnored = 2,
    kFriendKindLocal3 = 3,
    kFriendKindLocal4 = 4,
    kFriendKindUnknown = 5,  // a server kind the client does not know
    kFriendKindCount = 5,    // kinds with a counter: 0 to 4
    kFriendStatusNotSet = 4,
    kFriendNameMax = 20,  // characters of a name field, terminator included
};

struct FriendEntry {
    uint32_t kind;    // 1 to 4
    uint32_t status;  // 0 to 3 as the server sent it, 4 for anything else
    uint8_t account[16];  // zero for the client's own lists
    wchar_t name[kFriendNameMax];           // the name the player gave the entry
    wchar_t characterName[kFriendNameMax];  // the character last seen
    uint32_t index;
    uint32_t location;  // the first number of the last location event
};

// Payloads, valid only during the broadcast.
struct FriendRenameEvent {
    const wchar_t* name;
    uint32_t result;
};
// The entry as it is now, with its kind and status from before the change.
struct FriendChangeEvent {
    const FriendEntry* entry;
    uint32_t kind;
    uint32_t status;
};
static_assert(sizeof(FriendEntry) == 112);
static_assert(sizeof(FriendRenameEvent) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(FriendChangeEvent) == (sizeof(void*) == 4 ? 12 : 16));

inline constexpr FrEvent<const FriendEntry*> kFriendEventAdded{0x10000085};
inline constexpr FrEvent<> kFriendEventFailed{0x10000086};  // the reason was shown in the chat
inline constexpr FrEvent<uint32_t> kFriendEventRemoved{0x10000087};  // the entry index
inline constexpr FrEvent<const FriendRenameEvent*> kFriendEventRenamed{0x10000088};
inline constexpr FrEvent<const FriendChangeEvent*> kFriendEventChanged{0x10000089};

// Init empties the table and hooks the login events of the current event
// context; Shutdown sends the own status 0, unhooks and empties it. Clear
// removes every entry and forgets the own status (4).
void FriendInit();
void FriendShutdown();
void FriendClear();

// Both names non-empty. Kinds 3 and 4 are made here and returned (the
// entry already held under that name when there is one); other kinds ask
// the server, whose answer adds the entry later, and return null.
const FriendEntry* FriendAdd(const wchar_t* characterName, const wchar_t* name, uint32_t kind);
// The entry must exist. The client's own kinds go at once; the server's
// are asked of the server.
void FriendRemove(uint32_t index);
// Kinds 1 and 2 only; others are left alone.
void FriendRename(uint32_t index, const wchar_t* newName);
void FriendMove(uint32_t index, uint32_t kind);
// 0 to 3; stored and sent to the authentication server.
void FriendSetStatus(uint32_t status);
uint32_t FriendGetStatus();

// Reads. FriendGetEntry asserts that the entry exists; the finds return
// null for no match (empty names included). FriendNext walks from cursor 0
// and returns null after the last entry.
const FriendEntry* FriendGetEntry(uint32_t index);
const FriendEntry* FriendFindByCharacterName(const wchar_t* name);
const FriendEntry* FriendFindByName(const wchar_t* name);
const FriendEntry* FriendFindByAccount(const uint8_t account[16]);
const FriendEntry* FriendNext(uint32_t* cursor);
// Kinds 0 to 4.
uint32_t FriendCount(uint32_t kind);
// 1 when an entry with that character name is of kind 2.
uint32_t FriendIsIgnored(const wchar_t* characterName);

// The handler FriendInit hooks for posted events (kind 35); the friend
// events among them are read, all others pass by.
void FriendOnLoginEvent(const EvtInfo* info, const void* payload);
