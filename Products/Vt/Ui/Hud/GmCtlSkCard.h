#pragma once
#include "FrApi.h"
#include <cstdint>

// The skill card: one skill in detail, its picture, name, an optional tag,
// its statistics and its description worded for the rank its owner has in
// the skill's attribute. The card can be dragged like a skill entry: it
// asks its parent first. Create it with FrCreate(parent, style, id,
// GmCtlSkCardProc, 0, name). Main event context only.

enum : uint32_t {
    kGmSkCardSetOwner = 70,  // wparam agent, 0 none
    kGmSkCardSetFlags = 71,  // wparam the SkillRecord flags
    kGmSkCardSetSkill = 72,  // wparam skill id, 0 none
};

// Notifications to the parent.
enum : uint32_t {
    kGmSkCardNotifyDragSize = 6,  // lparam float[2] preset 56 x 56
    kGmSkCardNotifyMayDrag = 7,   // lparam uint32_t* preset 0; nonzero allows
};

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
