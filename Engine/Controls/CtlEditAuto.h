#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// An edit with suggestions: CtlEditAutoCompleteProc sits on top of the edit
// (it names CtlEditProc as its base), so the frame is a whole edit. While
// the user types, a drop-down list (child 0, a view holding a selectable
// frame list of selectable text rows) shows the suggestions that begin with
// the typed text, the first match is completed inline with the added part
// selected, Up and Down walk the list, and activating a row takes its text.
// Create it with FrCreate(parent, style, id, CtlEditAutoCompleteProc, 0, name).

// Edit style: suggestions also for an empty text, and the drop-down opens
// when the edit gains the focus.
constexpr uint32_t kCtlEditAutoOnFocus = 0x4000000;

struct CtlEditAutoSuggestions;
struct CtlEditAutoCompleteParts;
inline constexpr FrCode<const CtlEditAutoSuggestions*> kCtlEditAutoSetSuggestions{82};
inline constexpr FrCode<CtlEditAutoCompleteParts*> kCtlEditAutoParts{83};  // a skin may change it

// Encoded strings one after the other, each ended by 0; empty ones are skipped.
struct CtlEditAutoSuggestions {
    const uint16_t* strings;
    uintptr_t reserved;
    uint32_t length;  // of the whole block, in characters
};

struct CtlEditAutoCompleteParts {
    FrProc rowProc;       // CtlTextSelectableProc
    FrProc dropDownProc;  // CtlViewProc
    float xOffset;
    float extraWidth;
    float farGap;         // below the edit, when the drop-down opens there
    float nearGap;
    float maxHeight;      // 100
};

uintptr_t CtlEditAutoCompleteProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
