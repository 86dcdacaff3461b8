#pragma once
#include <cstdint>
#include "FrApi.h"
#include "StylistCodes.h"

// The colour picker: a grid of colour swatches, each a radio button that
// draws a frame picture and a coloured patch and grows while it is
// hovered, focused or selected. The colours are item dye values (kind 0,
// coloured through the item colour tables) or palette values (any other
// kind: colour index in the high four bits, brightness in the low four).
// Create it with FrCreate(parent, style, id, GmCtlColorPickProc,
// (uintptr_t) &param, name). A click on a swatch, or code 71, tells the
// parent notification 6 with wparam the swatch's index. Main event context
// only.

struct ColorPickParam {
    const uint32_t* values;  // count entries
    uint32_t kind;           // 0 dye values, else palette values
    uint32_t blankFirst;     // swatch 0 shows its frame only
    uint32_t count;
    uint32_t rows;
    int32_t selection;       // -1 none
};

// Recolouring: new values for the same count and kind, and the swatch to
// check (-1 none), without a notification.
struct ColorPickValues {
    const uint32_t* values;
    int32_t selection;
};


struct ColorSwatchImages {
    HHandle frames;   // the swatch atlas
    uint32_t unused;
    HHandle patches;  // the picker's image list
    uint32_t blank;   // the patch is not drawn
};

uintptr_t GmCtlColorPickProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmCtlColorSwatchProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Whether the swatch draws its patch, for tests.
bool GmCtlColorSwatchIsBlank(HFrame swatch);
