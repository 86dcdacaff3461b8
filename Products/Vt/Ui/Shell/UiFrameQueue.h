#pragma once
#include "UiShellCodes.h"
#include "FrApi.h"
#include "UiPlacementContainer.h"
#include <cstdint>
#include "FrPayload.h"

// Queued pop-ups (dialogs, notices). A frame queue is a placement container
// (UiPlacementContainer.h, whose codes it answers too) whose children wait
// their turn: across every frame queue of the program exactly one queued
// child is shown at a time. The queue with the higher priority goes first;
// within a priority the child queued earliest. A child's frame user-data
// word is -1 while it is not queued, else its queue stamp. Main event
// context only.
//
// Create a queue with FrCreate(parent, style, id, UiFrameQueueProc,
// &record, name), the record's first word its priority (signed; a negative
// priority goes before every other). Style 0x1000: the queue destroys
// itself when its last child closes.
uintptr_t UiFrameQueueProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

struct UiFrameQueueCreateRecord {
    int32_t priority;
};

enum : uint32_t {
    kUiFrameQueueStyleSelfDestroy = 0x1000,
};

// Codes the queue answers beside the placement container's.

// What a child tells its queue (FrNotify(child, kind)): UiShellCodes.h.

// What the queue sends its children.

// Broadcast whenever the queue shows a child (1) and whenever it hides one
// (0).
inline constexpr FrEvent<uint32_t> kUiEvtFrameQueueShow{0x1000009A};

// The queued child on screen, 0 when none.
HFrame UiFrameQueueGetShown();
// Creates a queued child through code 75. param -1: created unqueued
// (hidden until it sends kind 9).
HFrame UiFrameQueueCreateChild(HFrame queue, uint32_t style, int32_t childId, FrProc proc, uintptr_t param);

