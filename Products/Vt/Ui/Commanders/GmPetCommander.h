#pragma once
#include "GmCommanderCodes.h"
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The pet commander: the small window that shows one pet (an animal
// companion of the player or of one of his heroes) and lets the player
// set its behaviour mode and its attack target. The game view opens it by
// registry row (PetCommanderPlayer, PetCommanderHero0 to 6) with the pet's
// agent as creation data; it destroys itself when the pet goes. Mode 0 is
// the target mode: the pet attacks the target it was given. Main event
// context only.

enum : int32_t {
    kGmPetChildMode0 = 0,
    kGmPetChildDoll = 4,
    kGmPetChildEffects = 5,
    kGmPetChildStatus = 6,
    kGmPetChildUpkeep = 7,
};


// UI events of the pet commander.
// The pet's number as its party entry shows it (the entry writes it).
inline constexpr FrEvent<uint32_t, uint32_t*> kGmEvtPetNumberQuery{0x100001A4};
inline constexpr FrEvent<uint32_t> kGmEvtPetClosing{0x100001AB};  // the pet: its window is asked to close
// Whether a window shows the pet (its window sets the word to 1).
inline constexpr FrEvent<uint32_t, uint32_t*> kGmEvtPetWindowQuery{0x100001AC};
inline constexpr FrEvent<uint32_t> kGmEvtPetShows{0x100001AE};  // the pet: a window now shows it


uintptr_t GmPetCommanderProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmPetModeButtonProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The pet a pet commander shows (0 for none or a frame that is none).
uint32_t GmPetCommanderGetPet(HFrame window);
// The stored behaviour mode and target of a pet commander, for tests.
bool GmPetCommanderGetState(HFrame window, uint32_t* aiMode, uint32_t* target);
