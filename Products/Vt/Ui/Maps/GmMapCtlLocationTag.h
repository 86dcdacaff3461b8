#pragma once
#include "Array.h"
#include "FrApi.h"
#include "GmMapCodes.h"
#include <cstdint>

// The world map's location tags: for each map a small stack of images
// chosen from its kind, its world, the player's progress and the party's
// mode, with a hover look, a blinking ring for a map not yet done and the
// holder's ring on the contested world; and the label that carries a tag
// with the map's name under it. Main event context only.

constexpr uint32_t kLocationTagImages = 58;

enum LocationTagKind : uint32_t {
    kTagHolderRing = 0,
    kTagHolderEmblem = 1,
    kTagPlaceholder = 2,
    kTagImage = 3,
};

struct LocationTagLayer {
    uint32_t kind;
    uint32_t image;  // 0 to 57 for kind 3
    uint32_t cell;   // for kinds 0 to 2 the hover flag
    uint32_t blink;
};
static_assert(sizeof(LocationTagLayer) == 16);

// The picture of map's tag, bottom first. mode 0 normal, 1 compact; hover
// and party mode 0 or 1.
void LocationTagRules(uint32_t map, uint32_t mode, uint32_t hover, uint32_t partyMode, Array<LocationTagLayer>* out);
// Whether the tag takes the mouse: never for a map of effective type 2,
// in compact mode only for redirecting and special maps.
bool LocationTagTakesMouse(uint32_t map, uint32_t mode);
// Whether the map still waits to be done (its tag blinks).
bool LocationTagAttention(uint32_t map, uint32_t partyMode);

// The tag (creation parameter: the map id); its codes and notifications
// are in GmMapCodes.h.
uintptr_t GmMapCtlLocationTag(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The tag with the map's name (creation parameter: the map id); passes its
// tag's notifications 6 and 7 on.
uintptr_t LocationLabel(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// For the tests: the tag's current layers and the label's name colour.
const Array<LocationTagLayer>* LocationTagLayers(HFrame tag);
uint32_t LocationLabelNameColour(HFrame label);
// The delay before the tag's last blink began, -1 before any.
float LocationTagBlinkDelay(HFrame tag);
