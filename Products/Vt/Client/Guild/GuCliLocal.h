#pragma once
#include "Array.h"
#include "GuCli.h"
#include "Hash.h"
#include "List.h"
#include "Pool.h"
#include <cstddef>
#include <cstdint>
#include <initializer_list>

// The guild client's context and records, shared by the GuCli files. Guild
// records come from the context's pool; alliance entries, events,
// invitations, members and the pending update are heap blocks of their own.

namespace GuildClient {

enum : uint32_t {
    kFlagAlliance = 1u << 0,  // in the own guild's alliance
    kFlagFull = 1u << 1,      // came as a full record
    kFlagByte0 = 1u << 2,     // the record's flag byte had bit 0
    kFlagByte1 = 1u << 3,     // the record's flag byte had bit 1
};
constexpr uint32_t kNoValueW = 7;

struct Guild {
    uint8_t id[16];
    HashLink hashLink;
    ListLink link;
    uint32_t index;
    uint32_t valueT;
    uint32_t stage;
    wchar_t name[32];
    uint32_t valueU;
    uint32_t faction;
    uint32_t factionPoints;
    uint32_t valueV;
    wchar_t tag[5];
    uint32_t flags;
    uint32_t cape[7];
    uint32_t valueW;
};

struct Member {
    const wchar_t* self;  // points at name: what events and reads hand out
    wchar_t name[20];     // the key
    wchar_t displayName[20];
    wchar_t nameC[20];
    wchar_t text[64];
    uint32_t valueA;
    uint32_t time;  // TimeGetMs when added and when value A changed
    uint32_t valueB;
    uint32_t category;  // 0 to 5
    uint32_t valueC;
    uint32_t slot;
    HashLink hashLink;
};

enum : uint32_t {
    kUpdateDisplayName = 1,
    kUpdateText = 2,
    kUpdateValues = 4,
    kUpdateCategory = 8,
};
struct MemberUpdate {
    uint32_t bits;
    wchar_t displayName[20];
    wchar_t text[64];
    uint32_t valueA;
    uint32_t category;
    uint32_t valueC;
};

constexpr uint32_t kInvitationKinds = 3;
constexpr uint32_t kMemberCategories = 6;
constexpr uint32_t kHolderKinds = 2;

}  // namespace GuildClient

struct GuCliContext {
    // Alliance: the own entry stays out of the list and the hash.
    GuildClient::AllianceEntry* ownEntry;
    List allianceList{LIST_OFFSET(GuildClient::AllianceEntry, link)};
    Hash<GuildClient::AllianceEntry> allianceById;

    wchar_t ownName[20];
    uint32_t rosterRequested;
    uint32_t ownGuildIndex;
    uint8_t ownGuildId[16];
    uint32_t guildHallMap;
    wchar_t announcement[256];
    wchar_t announcementAuthor[20];
    uint32_t ownRank;
    uint32_t highestNotice;

    Array<GuildClient::LocationHolder> holders{2};
    uint32_t holderCounts[GuildClient::kHolderKinds];
    uint32_t holderValue;
    uint32_t holderSerial;
    uint32_t holdersComplete;

    Array<GuildClient::Event*> events{64};
    List eventList{LIST_OFFSET(GuildClient::Event, link)};

    uint32_t markedGuild;
    Pool pool;
    Array<GuildClient::Guild*> guilds{64};
    Hash<GuildClient::Guild> guildsById;

    // Slot 0 of both tables is always present and null.
    Array<GuildClient::Invitation*> invitations{64};
    Array<uint32_t> freeInvitations{64};
    uint32_t invitationCounts[GuildClient::kInvitationKinds];

    Array<GuildClient::Member*> members{64};
    Array<uint32_t> freeMembers{64};
    uint32_t memberTotal;
    uint32_t memberCounts[GuildClient::kMemberCategories];
    Hash<GuildClient::Member> membersByName;

    GuildClient::MemberUpdate* pendingUpdate;
};

GuCliContext* GuCliGetContext();
// Index 0 is the own guild; null when not held.
GuildClient::Guild* GuCliFindGuild(GuCliContext* c, uint32_t index);
GuildClient::Guild* GuCliFindGuildById(GuCliContext* c, const uint8_t id[16]);
// One number, by its address.
void GuCliBroadcast(FrEvent<const uint32_t*> code, uint32_t value);
// Logs one refusal of server data (level 2) and answers 1, as the routines do.
uint32_t GuCliIgnore(const char* routine, const char* format, ...);
// Copies a received text of srcUnits 16-bit units into a field of capacity
// characters, cut and always terminated.
void GuCliCopyText(wchar_t* destination, uint32_t capacity, const uint8_t* source, uint32_t sourceUnits);
void GuCliCopyText(wchar_t* destination, uint32_t capacity, const wchar_t* source);
void GuCliRefreshOwnName(GuCliContext* c);

// The tables of the other files.
void GuCliAllianceLinkGuild(GuCliContext* c, GuildClient::Guild* guild);
// Every entry and the own entry go; kGuCliEventAllianceClear.
void GuCliAllianceClear(GuCliContext* c);
// Every entry's guild index becomes 0.
void GuCliAllianceForgetIndexes(GuCliContext* c);
void GuCliAllianceSetOwnEntry(GuCliContext* c, const GuildClient::Guild* own);
void GuCliEventsClear(GuCliContext* c);
void GuCliInvitationsClear(GuCliContext* c);
void GuCliInvitationRemove(GuCliContext* c, uint32_t slot, bool announce);
// Every invitation of the kind, each with its event unless silent.
void GuCliInvitationsSweep(GuCliContext* c, uint32_t kind, bool announce);
void GuCliMembersClear(GuCliContext* c);
void GuCliPendingUpdateFree(GuCliContext* c);
