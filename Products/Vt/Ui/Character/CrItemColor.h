#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"

// The item colours of character creation's body step: one colour picker
// for each of the five outfit slots (head, torso, legs, hands, feet), each
// with the slot's item image and the dye colours; the head's picker also
// carries the "show headgear" box. Picking a colour asks the creation
// context to dye the slot; picking a head colour also shows the headgear.
// Create the group with FrCreate(root, 0, 5, CrItemColorGroupProc,
// (uintptr_t) context, L"ItemColor"). Main event context only.

uintptr_t CrItemColorGroupProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Creation parameter: the outfit slot 0-4.
uintptr_t CrItemColorPickProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Children of the group: pickers 0-4 by slot, their labels 5-9.
enum : int32_t {
    kCrItemColorFirstLabel = 5,
};
// Children of a picker.
enum : int32_t {
    kCrItemColorShowHead = 0,
    kCrItemColorIcon = 1,
    kCrItemColorColours = 2,
};
// Codes of a picker.
// Notifications of a picker to the group.

// The dye colours offered, in picker order; count written to *count.
const uint32_t* CrItemColorList(uint32_t* count);
// The layout a group or picker frame took last, for tests.
const wchar_t* CrItemColorLayoutOf(HFrame frame);
