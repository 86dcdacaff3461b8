#pragma once
#include <cstdint>
#include "FrApi.h"
#include "MsCli.h"
#include "CiCli.h"
#include "FrPayload.h"
#include "GmViewCodes.h"

// The cinematic effects window: letterbox bars, a full-screen colour fade,
// subtitles, the progress text, a caption and the skip button around an
// in-game cinematic, driven by the
// cinematic client's UI events; it answers only with the skip request.
// The game view makes it as its child 1 with priority 5 and style
// kGmCineCreatePlain, or kGmCineCreateMidCinematic when the map was entered
// during a cinematic (then an end may come without a start); the creation
// parameter is unused. Main event context only.

enum : uint32_t {
    kGmCineCreatePlain = 128,
    kGmCineCreateMidCinematic = 128 | 0x1000,
};

// UI events the window answers beside the cinematic client's: the
// letterbox bars on (non-zero) or off.
inline constexpr FrEvent<const uint32_t*> kGmCineEvtBars{0x10000078};
// The letterbox key's action: it toggles the bars while the map allows it.
constexpr uint32_t kGmCineLetterboxKey = 66;

// Children by id.
enum : int32_t {
    kGmCineSkip = 0,
    kGmCineBottomBar = 1,
    kGmCineTopBar = 2,
    kGmCineFade = 3,
    kGmCineCaption = 4,
    kGmCineProgress = 5,
    kGmCineSubtitle = 6,
};

// Letterbox bars for a w by h screen: the part outside a 1.85 : 1 picture,
// kept between h / 8 and h / 2, half of it for each bar. out = {0, bottom
// bar height, 0, top bar height}.
void GmCineBarHeights(float w, float h, float out[4]);

uintptr_t GmCineProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The skip request; the cinematic client's by default.
void GmCineSetSkipSender(void (*send)());
// Whether the map lets the letterbox key toggle the bars (the map client's
// flag 0x4 by default); null restores it.
void GmCineSetLetterboxGate(uint32_t (*allowed)());

// A frame that shows one colour over its rect through a material of the
// given blend mode: the letterbox bars and the fade layer. Creation data
// and kGmCineSolidSet take a const GmCineSolid*.
uintptr_t GmCineSolidProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
