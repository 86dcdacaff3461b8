#pragma once
#include "FrApi.h"
#include "FrPayload.h"
#include <cstdint>

// A container that takes no mouse input and keeps each child aligned, on
// each axis, to its own low edge, high edge or centre. The alignment flags
// are the container's frame user-data word (FrGetUserData), at first its
// creation parameter: 2 the x0 edge, 8 the x1 edge, neither the centre in
// x; 4 the y0 edge, 0x10 the y1 edge, neither the centre in y (the anchor
// flags of FrSetRectAnchored). Whenever the container moves it takes the
// flags of the screen edge it now stands nearest (UiGetAnchorFlags), so
// that a container dragged to the right edge grows its children leftward.
// Main event context only.
uintptr_t UiPlacementContainerProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Codes the container answers.
enum : uint32_t {
    kUiPlacementCreateChild = 70,   // wparam const UiPlacementChildRecord*, lparam HFrame* out or 0; answers the child
    kUiPlacementDestroyChild = 71,  // wparam the child id; the child must exist
    kUiPlacementGetChild = 72,      // wparam the child id, lparam HFrame* out or 0; answers the child or 0
};

// Children are created with style | 0x300, so that a change of their size
// measures and lays the container out again.
struct UiPlacementChildRecord {
    uint32_t style;
    int32_t childId;
    FrProc proc;
    uintptr_t param;
};

HFrame UiPlacementCreateChild(HFrame container, uint32_t style, int32_t childId, FrProc proc, uintptr_t param);
HFrame UiPlacementGetChild(HFrame container, int32_t childId);

// Codes other families send here
// The child's record, where to write the child (or null); answers the child.
inline constexpr FrCode<const UiPlacementChildRecord*, HFrame*> kUiPlacementCreateChildTyped{70};
