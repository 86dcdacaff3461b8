#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the friends window's categories and rows,
// declared once with what they carry; senders and receivers both go
// through these declarations (FrPayload.h). The entry record is the friends
// client's (FriendApi.h).

// A category's control codes.
struct FriendEntry;
inline constexpr FrCode<const FriendEntry*> kGmFriendsCategoryAdd{70};
inline constexpr FrCode<uint32_t> kGmFriendsCategoryEnable{71};  // 0/1: the add boxes
inline constexpr FrCode<uint32_t> kGmFriendsCategoryRemove{72};  // the entry index
inline constexpr FrCode<uint32_t> kGmFriendsCategoryReset{73};   // 1: the add boxes emptied too
// A row tells its category: the action chosen for its friend (a double
// click chooses 0, whisper).
inline constexpr FrNotice<uint32_t> kGmFriendsRowNotifyAction{6};
