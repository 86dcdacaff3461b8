#pragma once
#include <cstdint>
#include "FrApi.h"
#include "GmView.h"
#include "UiGame.h"

// The guild window: its shared state (the page last chosen and the
// collapsed categories, kept for the whole in-game UI) and the guild
// actions, sent one at a time as transactions whose results the window
// reports in the chat log or an error dialog. The pages live in the other
// Guild files. Main event context only.

struct GuildContextRec {
    uint32_t selectedPage;        // 0 to 3; 0 after a reset
    uint32_t collapsedAlliance;   // bit r: the alliance category of role r is closed
    uint32_t collapsedMembers;    // bit r: the member category of rank r is closed
};

// Made by the UI context's start-up, cleared on every district change and
// freed at UI shutdown. Get asserts that it exists.
void GuildContextCreate();
void GuildContextDestroy();
void GuildContextReset();
GuildContextRec* GuildContextGet();
void GuildContextSetPage(uint32_t page);

// Guild ranks.
enum : uint32_t {
    kGuildRankNone = 0,
    kGuildRankInvited = 1,
    kGuildRankGuest = 2,
    kGuildRankMember = 3,
    kGuildRankOfficer = 4,
    kGuildRankLeader = 5,
};

// Transaction types: what the store sends and how its result reads.
enum : uint32_t {
    kGuildTxPromoteOfficer = 1,     // member name
    kGuildTxMakeLeader = 2,         // member name
    kGuildTxDisband = 3,            // none
    kGuildTxAcceptAlliance = 4,     // invitation index
    kGuildTxAcceptMembership = 5,   // invitation index
    kGuildTxInviteGuild = 6,        // guild name
    kGuildTxDeclineAlliance = 7,    // invitation index
    kGuildTxDeclineMembership = 8,  // invitation index
    kGuildTxInviteGuest = 9,        // character name
    kGuildTxInviteMember = 10,      // character name
    kGuildTxRemoveGuest = 11,       // member name
    kGuildTxAllianceDismiss = 12,   // guild index
    kGuildTxDemote = 13,            // member name
    kGuildTxLeaveAlliance = 14,     // none
    kGuildTxLeave = 15,             // none
    kGuildTxKick = 16,              // member name
    kGuildTxCancelGuildInvite = 17, // guild name
    kGuildTxCancelInvite = 18,      // member name
    kGuildTxTypeCount = 19,
};

// The store lives exactly as long as the guild window; a second one is a
// broken invariant.
void GuildTransactionStoreCreate();
void GuildTransactionStoreDestroy();
// Sends the request of the type (1 to 18) and answers its id, or 0 when
// the guild client has already reported its result (a local refusal). The
// argument is a wide name, an invitation or guild index, or 0 for types 3,
// 14 and 15. name (or null) is what the result messages show.
uint32_t GuildTransactionBegin(uint32_t type, uintptr_t argument, const wchar_t* name);
// The guild client's result event {id, code}; an id the store does not hold
// (window reopened, second result) is ignored.
void GuildTransactionComplete(uint32_t id, uint32_t code);
uint32_t GuildTransactionTypeNameId(uint32_t type);  // type 0 to 18
// The texts of a result: the chat line of a success (null for none) and
// the error dialog's text of a failure.
const uint16_t* GuildTransactionSuccessText(uint32_t type, const wchar_t* name);
const uint16_t* GuildTransactionFailureText(uint32_t type, uint32_t code, const wchar_t* name);

// Where the window shows what happened; tests put doubles here.
struct GuildOutputs {
    void (*showError)(const uint16_t* text);
    void (*chatLine)(uint32_t channel, const uint16_t* text);
    void (*playSound)(uint32_t fileId);
};
GuildOutputs* GuildGetOutputs();
const GuildOutputs& GuildRealOutputs();

// 1 unless the current map (the previous one while the map-entry flag is
// set) belongs to chapter 1.
uint32_t GuildMapAllowsHallTravel();
// 1 in a guild hall while the own guild's flag 2 is clear.
uint32_t GuildShouldLeaveHall();
// Broadcasts kUiEvtTravelBack, or kUiEvtTravelTarget with the own
// guild's hall travel record.
void GuildTravelToHall();

enum : uint32_t {
    kGuildSoundJoined = 134892,
};

// The window of registry row "Guild".
uintptr_t GuildFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
