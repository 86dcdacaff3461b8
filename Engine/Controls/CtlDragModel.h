#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"
#include "Handle.h"

// The picture of something being dragged: one ready-made graphics model
// shown in a frame, usually attached to the cursor (FrCursorAttachFrame).
// The control keeps a duplicate of the handle it is given, so the caller
// keeps its own; it takes no mouse input and passes no message on.
// Create it with FrCreate(parent, style, id, CtlDragModelProc, (uintptr_t)&model, name);
// the pointer, or the handle it points at, may be 0.

// The handle may be 0, which removes the picture.
inline constexpr FrCode<const HHandle*> kCtlDragModelSet{70};

uintptr_t CtlDragModelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
