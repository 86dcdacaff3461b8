#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"

// The delete dialog of the select screen: the player types the character's
// name, and Delete is enabled only while the typed text, normalised as
// character names are, is exactly that name. Create it with
// FrCreate(parent, style, id, CharDeleteProc, (uintptr_t) name, name), name
// not null; the dialog keeps its own copy. Main event context only.

enum : int32_t {
    kCharDeleteChildText = 0,
    kCharDeleteChildEdit = 1,
    kCharDeleteChildDelete = 2,
    kCharDeleteChildCancel = 3,
};

// Notifications to the parent: confirmed (wparam the name) and cancelled.

uintptr_t CharDeleteProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
