#pragma once
#include <cstdint>
#include "FrApi.h"
#include "StylistCodes.h"
#include "GmDoll.h"

// The stylist window ("HairStyle"): the player picks a new face, hair
// style, hair colour, skin colour and size, optionally with the other sex,
// on a large preview dressed in the character's equipment and on four
// pickers of small previews, one per choice; Apply spends one of the
// account's stylist credits after a confirmation. The appearance pickers
// and their previews serve the mercenary roster too. Main event context
// only.

// Appearance word fields.
enum : uint32_t {
    kGmLookFace = 0,
    kGmLookHairColour = 1,
    kGmLookHairStyle = 2,
    kGmLookProfession = 3,
    kGmLookSize = 5,
    kGmLookSex = 6,
    kGmLookSkinColour = 7,
};

// The doll every preview carries (GmDollProc). Tests put a recorder
// here; null restores the doll.
void GmAppearanceSetDollProc(FrProc proc);
FrProc GmAppearanceGetDollProc();

// Child ids of the window.
enum : int32_t {
    kGmHairApply = 0,
    kGmHairCancel = 1,
    kGmHairRandom = 3,
    kGmHairPreview = 4,
    kGmHairColourLabel = 5,
    kGmHairStyleLabel = 6,
    kGmHairScaleLabel = 8,
    kGmHairFaceLabel = 9,
    kGmHairInfo = 10,
    kGmHairCost = 11,
    kGmHairGender = 12,
    kGmHairHelm = 13,
    kGmHairStylePicker = 14,
    kGmHairColourPicker = 15,
    kGmHairFacePicker = 16,
    kGmHairSkinPicker = 17,
    kGmHairSizeSlider = 18,
    kGmHairBox = 19,
};


uintptr_t GmHairStyleProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The picker's items are made through the item procedure it was created
// with (creation data), or GmAppearancePreviewProc for 0; the picker's
// list (child 0's content) holds them by index.
uintptr_t GmAppearancePickerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmAppearancePreviewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The roster's previews: the same, framing the whole character.
uintptr_t GmRosterPreviewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmHairPreviewProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
HFrame GmAppearancePickerGetItem(HFrame picker, uint32_t index);

// The player's current appearance word with the given fields replaced
// (hair style below 64, colours and face below 32, size below 16; others
// leave their field) and the sex inverted when sexFlip is not 0.
uint32_t GmAppearanceWordBuild(uint32_t hairStyle, uint32_t hairColour, uint32_t skinColour, uint32_t face,
                               uint32_t size, uint32_t sexFlip);
// The hair style a hair colour preview shows for the profession, sex and
// style (the style itself unless it hides the colour).
uint32_t GmAppearanceColourPreviewStyle(uint32_t profession, uint32_t sex, uint32_t style);

// What the stylist asks of other modules, as one table of the real
// functions; tests put doubles in its place. Null restores the real ones.
struct GmStylistServices {
    uint32_t (*playerWord)();
    uint32_t (*limit)(uint32_t field, uint32_t variant, uint32_t profession, uint32_t sex);
    uint32_t (*hairStyleCount)(uint32_t profession, uint32_t sex);
    uint32_t (*hairColourCount)(uint32_t profession);
    uint32_t (*skinColourCount)(uint32_t profession);
    uint32_t (*unusedCount)(uint32_t counter);
    uint32_t (*debug)();
    void (*send)(uint32_t word);
    uint32_t (*random)();
    void (*playSound)(uint32_t fileId);
    // The item in the player's equipment slot (0 for none) and whether the
    // player shows that slot.
    uint32_t (*equipped)(uint32_t slot, uint32_t* shown);
    uint32_t (*typeSlot)(uint32_t type);
};
const GmStylistServices* GmStylistGetServices();
void GmStylistSetServices(const GmStylistServices* services);
