#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvChar.h"

// The screen overlay: a flash of one colour over the whole game view that
// fades out within a quarter second. The game view makes it as its child 9
// on UI event 0x1000001F; the creation data is the event's record, whose
// first word is the colour (ARGB). The material lives as long as the frame.
// Main event context only.
enum : uint32_t {
    kGmOverlayChild = 9,
    kGmOverlayLayer = 8,
};
uintptr_t GmScreenOverlayProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Makes the overlay as the view's child and starts its fade.
void GmViewFlashScreen(HFrame view, const uint32_t* record);
