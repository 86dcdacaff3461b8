#pragma once
#include "GmCommanderCodes.h"
#include <cstdint>
#include "FrApi.h"

// The mercenary roster ("MercenaryRoster"): copies of the player's
// characters kept in up to eight roster slots and used as heroes. An empty
// slot can take the current character with one of fourteen chatter
// voices; a filled slot shows its mercenary and is dismissed after its
// name is typed. Main event context only.

enum : uint32_t {
    kGmRosterSlots = 8,
    kGmRosterFirstHero = 28,  // slot s belongs to hero 28 + s
    kGmRosterChatters = 14,
    kGmRosterEquipment = 5,
};

// Child ids of the window and of the dismiss dialog.
enum : int32_t {
    kGmRosterDismiss = 0,
    kGmRosterCancel = 1,
    kGmRosterCreate = 2,
    kGmRosterPreview = 3,
    kGmRosterSpinner = 4,
    kGmRosterChatterName = 5,
    kGmRosterInfo = 6,
    kGmRosterPicker = 7,
    kGmRosterDialog = 8,
    kGmDismissText = 0,
    kGmDismissEdit = 1,
    kGmDismissConfirm = 2,
    kGmDismissCancel = 3,
};


uintptr_t GmMercenaryRosterProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmRosterPickerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmRosterPreviewFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Creation data: the mercenary's name (copied). The parent hears 6 with the
// name when confirmed, 7 when cancelled; the dialog then goes.
uintptr_t GmMercenaryDismissProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Two arrow buttons; the parent hears 6 for one down and 7 for one up.
uintptr_t GmRosterSpinnerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The text id of a chatter voice (index below 14).
uint32_t GmRosterChatterTextId(uint32_t chatter);
// The number of slots for the account values 121, 120 and 119: their sum,
// at most 8.
uint32_t GmRosterSlotCount(uint32_t a, uint32_t b, uint32_t c);

// A slot's mercenary as the hero store holds it.
struct GmMercenary {
    uint32_t word;             // the appearance word; 0 = the slot is empty
    const wchar_t* character;  // the character it copies (may be null)
    uint32_t equipment[kGmRosterEquipment];  // model id low 16 bits, dye high 16 bits
    uint32_t second[kGmRosterEquipment];
};

// What the roster asks of other modules, as one table of the real
// functions; tests put doubles in its place. Null restores the real ones.
struct GmRosterServices {
    uint32_t (*accountValue)(uint32_t id);
    void (*mercenary)(uint32_t hero, GmMercenary* out);
    const wchar_t* (*playerCharacter)();
    uint32_t (*playerWord)();
    uint32_t (*equipped)(uint32_t slot, uint32_t* shown);
    void (*create)(uint32_t hero, uint32_t chatter);
    void (*dismiss)(uint32_t hero);
};
const GmRosterServices* GmRosterGetServices();
void GmRosterSetServices(const GmRosterServices* services);
