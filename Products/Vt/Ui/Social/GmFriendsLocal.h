#pragma once
#include <cstdint>
#include "GmFriends.h"

// What the friends window's files share.

// The list root's own code: a category hands it a typed name.
inline constexpr FrCode<uint32_t, const wchar_t*> kGmFriendsListAddName{70};  // the category, the name

// The services in force (the real ones unless a test put doubles there).
const GmFriendsServices& GmFriendsServicesInUse();

// Names compare with the letters A-Z folded to one case: < 0, 0 or > 0.
int GmFriendsCompareNames(const wchar_t* a, const wchar_t* b);
