#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the guild window's lists (the roster and
// the alliance: their lists, role categories and rows), declared once with
// what they carry (FrPayload.h).

namespace GuildClient {
struct AllianceEntry;
}
struct GuildMemberRec;
class UiClassWindow;

// A category frame's object, for its list (answered by the categories).
inline constexpr FrCode<FrNone, UiClassWindow**> kGuildCodeObject{0x7FFFFF00u};

// The alliance list (GuildAllianceListProc).
inline constexpr FrCode<const GuildClient::AllianceEntry*> kGuildAllianceListAdd{70};
inline constexpr FrCode<uint32_t> kGuildAllianceListRemove{71};  // the guild index
inline constexpr FrCode<const GuildClient::AllianceEntry*> kGuildAllianceListUpdate{72};
inline constexpr FrCode<> kGuildAllianceListClear{73};
inline constexpr FrCode<uint32_t> kGuildAllianceListKeep{74};  // 1 keeps the invited category
inline constexpr FrCode<FrNone, uint32_t*> kGuildAllianceListSelectFirst{75};  // the guild selected, 0 none
// An alliance row (GuildAllianceMemberProc).
inline constexpr FrCode<const GuildClient::AllianceEntry*> kGuildAllianceRowRefresh{72};

// The roster's member list (GuildMemberListProc).
inline constexpr FrCode<const GuildMemberRec*> kGuildMemberListAdd{70};        // the header updated
inline constexpr FrCode<const GuildMemberRec*> kGuildMemberListAddQuiet{71};   // the header left
inline constexpr FrCode<> kGuildMemberListHeaders{72};
inline constexpr FrCode<uint32_t> kGuildMemberListRemove{73};  // the member id
inline constexpr FrCode<const GuildMemberRec*> kGuildMemberListChange{74};
inline constexpr FrCode<> kGuildMemberListClear{75};
inline constexpr FrCode<uint32_t> kGuildMemberListKeep{76};  // 1 keeps the invited and guest categories
inline constexpr FrCode<FrNone, uint32_t*> kGuildMemberListSelectFirst{77};  // the member selected, 0 none
inline constexpr FrCode<> kGuildMemberListRefresh{78};
// A member row (GuildMemberProc).
inline constexpr FrCode<FrNone, uint32_t*> kGuildMemberRowGetStatus{72};
inline constexpr FrCode<const GuildMemberRec*> kGuildMemberRowRefresh{73};
inline constexpr FrCode<uint32_t> kGuildMemberRowClock{74};  // the clock the status is shown against

// What a role category tells its list (both lists): a row was double
// clicked, the selection was cleared, a row was selected (its id).
inline constexpr FrNotice<> kGuildCategoryNotifyActivated{8};
inline constexpr FrNotice<> kGuildCategoryNotifyCleared{7};
inline constexpr FrNotice<int32_t> kGuildCategoryNotifySelected{9};
// What a list tells its page: a row was double clicked, the selection is
// now this id (0 none).
inline constexpr FrNotice<> kGuildListNotifyActivated{6};
inline constexpr FrNotice<uint32_t> kGuildListNotifySelected{7};
// A row's double click as the framework's click helper tells it.
inline constexpr FrNotice<> kGuildRowNotifyDoubleClicked{8};
