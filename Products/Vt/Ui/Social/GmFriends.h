#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "FriendApi.h"
#include "GmView.h"
#include "SocialCodes.h"

// The friends window: the friend table in five collapsible categories
// (friends online, friends offline, ignored, and the two lists kept only
// on the client), the own name and online status, add boxes for friends
// and ignored players, and per entry an action button (whisper, move
// between lists, remove, rename). Friend data comes from the
// authentication server, so while that connection is not ready the window
// shows the re-authentication page instead, and it swaps the two whenever
// the readiness changes. Only one window exists at a time. Main event
// context only.

enum : uint32_t {
    kGmFriendsCategories = 5,
    kGmFriendsNoCategory = 5,
    kGmFriendsMaxFriends = 100,
    kGmFriendsMaxIgnored = 20,
    kGmFriendsLoginEvent = 43,          // the posted event of the connection's readiness
};

// Children of the window: the list, or the re-authentication page.
enum : int32_t {
    kGmFriendsChildList = 0,
    kGmFriendsChildReauth = 1,
};
// Items of the list root's frame list (the content of its view, child 0).
enum : int32_t {
    kGmFriendsItemStatus = 1,
    kGmFriendsItemCategory0 = 2,  // categories 0 to 4 are items 2 to 6
};
// Items of a category's frame list (its child 0), and its rename dialog.
enum : int32_t {
    kGmFriendsItemAddFriend = 1,
    kGmFriendsItemAddIgnored = 2,
    kGmFriendsItemRows = 3,
    kGmFriendsItemHeader = 4,
    kGmFriendsChildRename = 5,
};
// Children of the status bar and of a row.
enum : int32_t {
    kGmFriendsStatusName = 0,
    kGmFriendsStatusLabel = 1,
    kGmFriendsStatusList = 2,
    kGmFriendsRowAction = 0,
    kGmFriendsRowName = 1,
    kGmFriendsRowStatus = 2,
};
// Children of the rename dialog.
enum : int32_t {
    kGmFriendsRenameAccept = 0,
    kGmFriendsRenameCancel = 1,
    kGmFriendsRenameOldLabel = 2,
    kGmFriendsRenameOld = 3,
    kGmFriendsRenameNewLabel = 4,
    kGmFriendsRenameNew = 5,
    kGmFriendsRenameError = 6,
};

// The registry row's procedure ("Friends").
uintptr_t FriendsWindowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The parts, for the window's own use and its tests.
uintptr_t GmFriendsListProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFriendsStatusBarProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFriendsCategoryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmFriendsRowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Created as child kGmFriendsChildRename of a category with the entry.
uintptr_t GmFriendsRenameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Rules of the list. The category of an entry (kGmFriendsNoCategory for an
// entry the window does not list), its list type, the text id of its extra
// status (0 for none), and the own status for a drop-list index and back.
uint32_t GmFriendsClassOf(const FriendEntry* entry);
uint32_t GmFriendsCategoryType(uint32_t category);  // 0 for a category without an add box
uint32_t GmFriendsCategoryFlags(uint32_t category);
uint32_t GmFriendsRowColour(uint32_t category);
uint32_t GmFriendsStatusTextId(uint32_t status);
uint32_t GmFriendsStatusOfIndex(uint32_t index);  // index below 4
uint32_t GmFriendsIndexOfStatus(uint32_t status);  // status below 4

// The open categories (bit c for category c) outlive the window.
uint32_t GmFriendsGetOpenSet();
void GmFriendsSetOpenSet(uint32_t bits);

// What the window asks of other modules, as one table of the real
// functions; tests put doubles in its place. Null restores the real ones.
struct GmFriendsServices {
    uint32_t (*authReady)();
    const FriendEntry* (*next)(uint32_t* cursor);
    const FriendEntry* (*getEntry)(uint32_t index);
    const FriendEntry* (*findByName)(const wchar_t* name);
    const FriendEntry* (*findByAccount)(const uint8_t account[16]);
    uint32_t (*count)(uint32_t kind);
    const FriendEntry* (*add)(const wchar_t* characterName, const wchar_t* name, uint32_t kind);
    void (*remove)(uint32_t index);
    void (*rename)(uint32_t index, const wchar_t* name);
    void (*move)(uint32_t index, uint32_t kind);
    uint32_t (*getStatus)();
    void (*setStatus)(uint32_t status);
    const wchar_t* (*playerName)();
    uint32_t (*territory)();
};
const GmFriendsServices* GmFriendsGetServices();
void GmFriendsSetServices(const GmFriendsServices* services);
