/*
 * Turns commander broadcasts and key actions into opening and closing the view's hero and pet
 * commander windows. A hero's window uses the registry row equal to its commander slot. A pet's
 * window uses row 30 when the controlled agent owns it, or row 31 plus the owning hero's slot
 * otherwise. GmViewRegisterCommanderEvents registers the view for the six codes that
 * GmViewOnCommanderEvent handles, and that function returns false for any other code.
 * GmViewCommanderKey does not open windows itself: it broadcasts toggle events that come back
 * through GmViewOnCommanderEvent.
 */
#include "GmViewLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "GmAgentCommander.h"
#include "GmHeroCommander.h"
#include "GmPetCommander.h"
#include "Log.h"

namespace {

constexpr uint32_t kRowPetPlayer = 30, kRowPetHeroFirst = 31, kRowPetLast = 37;

// Registry row n is view child 18 + n, so row 5 is child 23; callers treat a null result as the
// row's window not being open.
HFrame RowWindow(HFrame view, uint32_t row) { return FrGetChild(view, int32_t(kGmViewChildRegistryFirst + row)); }

const GmCommanderServices& S() { return *GmCommanderGetServices(); }

// The hero's commander slot; a hero the slots do not know has none.
uint32_t SlotOf(uint32_t heroId) {
    const GmHeroSlot* record = GmHeroSlotFind(heroId);
    return record ? record->slot : kGmHeroNoSlot;
}

// Unknown heroes are ignored without a log here, unlike in OpenHero.
void CloseHero(HFrame view, uint32_t heroId) {
    const uint32_t slot = SlotOf(heroId);
    if (slot == kGmHeroNoSlot)
        return;
    ASSERT(slot < kGmCommanderSlots);
    GmViewOpenWindow(view, slot, 0, 0);
}

void OpenHero(HFrame view, uint32_t heroId) {
    const uint32_t slot = SlotOf(heroId);
    if (slot == kGmHeroNoSlot) {
        LogPrintfA(2, "GmViewOnCommanderEvent(): hero %u has no commander slot", heroId);
        return;
    }
    ASSERT(slot < kGmCommanderSlots);
    // The agent is set only when GmViewOpenWindow returned a window.
    const uint32_t agent = GmHeroGetServices()->heroAgent(heroId);
    if (HFrame window = GmViewOpenWindow(view, slot, 1, 0))
        GmAgentCommanderSetAgent(window, agent);
}

// The controlled agent's pet has its own row; a hero's pet takes the row
// of its owner's commander slot.
uint32_t PetRow(uint32_t pet) {
    // Row 0 is a hero slot's row and can never be a pet row, so 0 serves as the "no row" result
    // that OpenPet skips.
    GmCommanderPet record{};
    if (!S().pet(pet, &record)) {
        LogPrintfA(2, "GmViewOnCommanderEvent(): pet %u has no record", pet);
        return 0;
    }
    if (record.owner == S().controlledAgent())
        return kRowPetPlayer;
    GmCommanderHero hero{};
    const uint32_t slot = S().hero(record.owner, &hero) ? SlotOf(hero.heroId) : kGmHeroNoSlot;
    if (slot == kGmHeroNoSlot) {
        LogPrintfA(2, "GmViewOnCommanderEvent(): owner %u of pet %u holds no commander slot", record.owner, pet);
        return 0;
    }
    return kRowPetHeroFirst + slot;
}

void OpenPet(HFrame view, uint32_t pet) {
    if (const uint32_t row = PetRow(pet))
        GmViewOpenWindow(view, row, 1, pet);
}

void ClosePet(HFrame view, uint32_t pet) {
    // The pet's row is not looked up here: each open pet window in rows 30-37 is asked which pet
    // it shows, and every match is closed.
    for (uint32_t row = kRowPetPlayer; row <= kRowPetLast; ++row) {
        uint32_t shown = 0;
        if (HFrame window = RowWindow(view, row)) {
            FrSend(window, kGmPetGetAgent, {}, &shown);
            if (shown == pet)
                GmViewOpenWindow(view, row, 0, 0);
        }
    }
}

void TogglePet(HFrame view, uint32_t pet) {
    uint32_t open = 0;
    // The open state comes from whichever window answers the query by setting open to nonzero;
    // with no answer the pet is opened.
    FrBroadcast(kGmEvtPetWindowQuery, pet, &open);
    if (open)
        ClosePet(view, pet);
    else
        OpenPet(view, pet);
}

}  // namespace

void GmViewRegisterCommanderEvents(HFrame view) {
    for (uint32_t code : {uint32_t(kPtEvtCommanderCloseHero.code), uint32_t(kPtEvtCommanderOpenHero.code), uint32_t(kGmEvtHeroToggle.code),
                          uint32_t(kPtEvtAgentCommanderClose.code), uint32_t(kPtEvtAgentCommanderOpen.code),
                          uint32_t(kGmEvtPetToggle.code)})
        FrRegisterBroadcast(view, code);
}

bool GmViewOnCommanderEvent(HFrame view, uint32_t code, uintptr_t wparam) {
    switch (code) {
    case kPtEvtCommanderCloseHero.code:
        CloseHero(view, FrWParam(kPtEvtCommanderCloseHero, wparam));
        return true;
    case kPtEvtCommanderOpenHero.code:
        OpenHero(view, FrWParam(kPtEvtCommanderOpenHero, wparam));
        return true;
    case kGmEvtHeroToggle.code: {
        const uint32_t hero = FrWParam(kGmEvtHeroToggle, wparam);
        const uint32_t slot = SlotOf(hero);
        // A hero with no slot falls through to OpenHero, which logs and returns.
        if (slot != kGmHeroNoSlot && RowWindow(view, slot))
            CloseHero(view, hero);
        else
            OpenHero(view, hero);
        return true;
    }
    case kPtEvtAgentCommanderClose.code:
        // A null record is ignored, but the event still counts as handled.
        if (const uint32_t* pet = FrWParam(kPtEvtAgentCommanderClose, wparam))
            ClosePet(view, *pet);
        return true;
    case kPtEvtAgentCommanderOpen.code:
        if (const uint32_t* pet = FrWParam(kPtEvtAgentCommanderOpen, wparam))
            OpenPet(view, *pet);
        return true;
    case kGmEvtPetToggle.code:
        if (const uint32_t* pet = FrWParam(kGmEvtPetToggle, wparam))
            TogglePet(view, *pet);
        return true;
    default:
        return false;
    }
}

bool GmViewCommanderKey(uint32_t action) {
    // Actions 220-222 give slots 0-2 and 294-297 give slots 3-6; for example, 295 - 291 = 4.
    uint32_t slot = kGmHeroNoSlot;
    if (action >= 220 && action <= 222)
        slot = action - 220;
    else if (action >= 294 && action <= 297)
        slot = action - 291;
    if (slot != kGmHeroNoSlot) {
        if (const GmHeroSlot* hero = GmHeroSlotAt(slot))
            FrBroadcast(kGmEvtHeroToggle, hero->heroKey);
        return true;
    }
    uint32_t petSlot = kGmHeroNoSlot;
    // Pet keys: 224-226 give slots 0-2, 254-257 give slots 3-6, and 223 means the controlled
    // agent's own pet.
    if (action >= 224 && action <= 226)
        petSlot = action - 224;
    else if (action >= 254 && action <= 257)
        petSlot = action - 251;
    else if (action != 223)
        return false;
    const GmHeroSlot* owner = petSlot == kGmHeroNoSlot ? nullptr : GmHeroSlotAt(petSlot);
    // A slot that holds no hero still consumes the key.
    if (petSlot != kGmHeroNoSlot && !owner)
        return true;
    const uint32_t controlled = S().controlledAgent();
    uint32_t cursor = 0;
    // The cursor walks the pets until nextPet returns 0, and only the first match is toggled.
    while (const uint32_t pet = S().nextPet(&cursor)) {
        GmCommanderPet record{};
        if (!S().pet(pet, &record))
            continue;
        GmCommanderHero hero{};
        // For a hero's slot, the pet must belong to an agent other than the controlled one, and
        // that agent's hero record must carry the slot's hero key.
        const bool chosen = owner ? record.owner != controlled && S().hero(record.owner, &hero) &&
                                        hero.heroId == owner->heroKey
                                  : record.owner == controlled;
        if (chosen) {
            const uint32_t words[1] = {pet};
            FrBroadcast(kGmEvtPetToggle, words);
            return true;
        }
    }
    // Keys in the handled ranges return true even when no pet matched.
    return true;
}
