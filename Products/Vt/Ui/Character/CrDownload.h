#pragma once
#include "CrCodes.h"
#include <cstdint>
#include "FrApi.h"

// The download indicator of character creation's equipment doll: a caption
// and one small icon per equipment slot whose item files are still on their
// way, sliding into a row beside the caption and fading in and out as slots
// start and finish. It checks no file itself: the doll tells it with its
// two codes. Create it with FrCreate(doll, 0, 0, CrDownloadProc, 0,
// L"Download"). Main event context only.


// Children: the caption, then slot + 1 for each slot's icon.
enum : int32_t {
    kCrDownloadCaption = 0,
};

constexpr float kCrDownloadIconSize = 24;
constexpr float kCrDownloadIconStep = 28;
constexpr float kCrDownloadGap = 4;

uintptr_t CrDownloadProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Where the icon of a slot is now (its x in the indicator), for tests and
// the doll; false when the slot has no icon.
bool CrDownloadIconX(HFrame indicator, uint32_t equipSlot, float* x);
