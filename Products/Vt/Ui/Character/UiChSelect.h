#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "Array.h"
#include "FrApi.h"
#include "GcApi.h"

// The character select screen (child 1 of the pre-game scene, layout
// "UiCharSelect"): the account's characters in the selector strip, the
// selected character's info panel, Play, Create, Delete, Logout and Edit
// account, a sort choice, an online-status choice and the slot counter.
// It talks only to the account service; every decision goes to its parent
// as a notification. Create it with FrCreate(parent, 0x80, 1,
// CharSelectProc, 0, nullptr). Main event context only.

enum : int32_t {
    kCharSelectChildTitle = 0,
    kCharSelectChildLogout = 6,
    kCharSelectChildPlay = 7,
    kCharSelectChildPlayNoChar = 8,
    kCharSelectChildCreate = 10,
    kCharSelectChildCreateNoChar = 11,
    kCharSelectChildDelete = 12,
    kCharSelectChildEditAccount = 13,
    kCharSelectChildInfo = 14,
    kCharSelectChildDeleteDialog = 15,
    kCharSelectChildStatus = 17,
    kCharSelectChildRenameDialog = 20,
    kCharSelectChildSelector = 21,
    kCharSelectChildSlotCount = 22,
    kCharSelectChildSort = 23,
    kCharSelectChildDeleteWait = 24,
    kCharSelectChildPlayWait = 25,
    kCharSelectChildError = 26,
};

// Codes of the screen.

// Notifications to the parent.

struct CharSelectPlayRecord {
    uint32_t guildKey[4];
    wchar_t name[20];
    uint32_t dataSize;
    uint8_t data[64];
    uint32_t onlineStatus;  // 0-3
};

uintptr_t CharSelectProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The one name order of the character screens (the select screen's list
// and the saved CharacterOrder built on it): by wide code units, over the 20
// characters a name field holds; <0, 0 or >0.
int CharSelectCompareNames(const wchar_t* a, const wchar_t* b);

// The last location in a play record's summary data (size bytes, from the
// account service): its map, and the instance it was in (its 16 bytes,
// zero for none). 0 when the data hold no readable summary (logged), with
// the outputs left alone.
uint32_t CharSelectLastLocation(uint32_t size, const uint8_t* data, int32_t* mission, uint32_t target[4]);

// ---- The list behind the strip ----

// A character's place in the list: its display position (-1 while none
// is assigned) and its entry; a blank slot has an empty name.
struct CharSelectEntry {
    int32_t position;
    GcApi::CCharacter character;
};

enum : uint32_t {
    kCharSelectSortCustom = 0,
    kCharSelectSortName = 1,
    kCharSelectSortKind = 2,
};

// The account's listed characters in name order, then blank slots up to
// slotCount; the number of characters. deleted, when given, is listed
// although the account client has already marked it deleted: the list as
// it was before the delete, from which the others keep their places.
uint32_t CharSelectBuildList(Array<CharSelectEntry>* list, uint32_t slotCount, const wchar_t* deleted = nullptr);
// Orders a built list by the sort mode (the custom order for any mode but
// 1 and 2, saved again when the saved one was broken).
void CharSelectSortList(Array<CharSelectEntry>* list, uint32_t mode);
// Positions from the saved custom order; false when the saved order holds
// a repeated or out-of-range place (the rest then take the free places).
bool CharSelectApplySavedOrder(Array<CharSelectEntry>* list);
void CharSelectSaveOrder(const Array<CharSelectEntry>& list);
// Character slots of the account: two and the account's extra slots.
uint32_t CharSelectSlotCount();
// The slot counter's text.
const uint16_t* CharSelectSlotText(uint32_t slots, uint32_t characters);

// The account client's calls, one table of the real ones; tests put
// doubles in its place. Null restores the real.
struct CharSelectServices {
    bool (*enumCharacter)(uint32_t index, GcApi::CCharacter* out);
    void (*getCharacter)(const wchar_t* name, GcApi::CCharacter* out);  // null: the account's current one
    uint16_t (*tableValue)(uint16_t key);
    void (*play)(const wchar_t* name);
    void (*remove)(const wchar_t* name);
    void (*cancel)(uint32_t kind);
};
void CharSelectSetServices(const CharSelectServices* services);
const CharSelectServices* CharSelectGetServices();
