#pragma once
#include "FrApi.h"
#include "HudCodes.h"
#include <cstdint>

// The skill card: one skill in detail, its picture, name, an optional tag,
// its statistics and its description worded for the rank its owner has in
// the skill's attribute. The card can be dragged like a skill entry: it
// asks its parent first. Create it with FrCreate(parent, style, id,
// GmCtlSkCardProc, 0, name). Main event context only.

// Its codes and notifications are in HudCodes.h.

enum : int32_t {
    kGmSkCardChildIcon = 0,
    kGmSkCardChildCost = 1,
    kGmSkCardChildActivation = 2,
    kGmSkCardChildRecharge = 3,
    kGmSkCardChildExtra = 4,
    kGmSkCardChildDescription = 5,  // a scroll view over a markup text
    kGmSkCardChildTag = 6,
    kGmSkCardChildName = 7,
};

uintptr_t GmCtlSkCardProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
