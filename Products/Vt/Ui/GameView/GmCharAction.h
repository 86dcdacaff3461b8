#pragma once
#include <cstdint>
#include "FrApi.h"
#include "GmViewCodes.h"

// The character action menu: a product button that carries a character's
// name and, when pressed, pops up the actions its owner offers on that
// character. A press, a drag over the list and a release choose in one
// gesture; a plain click opens the list and a click on an entry chooses.
// The owner hears kGmCharActionNotifyChosen with the action and carries it
// out. Create it with FrCreate(parent, style, id, GmCharActionProc,
// (uintptr_t) &record, name); the name is copied. Main event context only.

enum : uint32_t {
    kGmCharActionCount = 6,       // actions 0 to 5, bit i of the mask offers action i
    kGmCharActionNone = 6,        // no entry highlighted or hit
    kGmCharActionDragStart = 4,   // units the pointer moves before a drag highlights
};

struct GmCharActionCreate {
    uint32_t actionMask;   // bits above 5 are ignored
    const wchar_t* name;   // at most 19 characters are kept
};

uintptr_t GmCharActionProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// One entry of the open list (child 0 of the button): creation data
// {action, name} as GmCharActionEntryCreate; kGmCharActionEntrySetLit
// lights it.
struct GmCharActionEntryCreate {
    uint32_t action;  // 0 to 5
    const wchar_t* name;
};
uintptr_t GmCharActionEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The text ids of the actions, each shown with the name as argument 7.
uint32_t GmCharActionTextId(uint32_t action);

// The open list of a button, or 0; and the action whose entry contains the
// point given in the list's coordinates (kGmCharActionNone for none).
HFrame GmCharActionGetList(HFrame button);
uint32_t GmCharActionHitTest(HFrame button, float x, float y);
