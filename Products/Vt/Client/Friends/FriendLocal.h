#pragma once
#include "FriendApi.h"

// The table under the friend list: entries by index (0 never used, freed
// indexes reused last-freed first) and three hashes over the same entries,
// by name, by character name and by account id (only non-zero ids).

// Removes the entry of the same name first. kind 0 to 4; names non-empty
// (an empty character name takes the name).
FriendEntry* FriendTableAdd(uint32_t kind, uint32_t status, const uint8_t account[16], const wchar_t* name,
                            const wchar_t* characterName);
void FriendTableRemove(FriendEntry* entry);
void FriendTableRemoveAll();
FriendEntry* FriendTableAt(uint32_t index);  // null when none
FriendEntry* FriendTableFindName(const wchar_t* name);
FriendEntry* FriendTableFindAccount(const uint8_t account[16]);
void FriendTableSetKind(FriendEntry* entry, uint32_t kind);  // 0 to 4
// An empty or unchanged name does nothing; names keep 19 characters.
void FriendTableSetName(FriendEntry* entry, const wchar_t* name);
void FriendTableSetCharacterName(FriendEntry* entry, const wchar_t* name);
// The id must be non-zero.
void FriendTableSetAccount(FriendEntry* entry, const uint8_t account[16]);
bool FriendAccountIsZero(const uint8_t account[16]);
