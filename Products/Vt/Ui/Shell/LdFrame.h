#pragma once
#include <cstdint>
#include "FrApi.h"
#include "RtlMath.h"

// The loading screen's choices that do not need the screen itself: the
// loading art of a mission's kind, the download status lines, when they
// are updated, and where the progress bar, the texts and the logo go.

constexpr uint32_t kLdFrameLogoFileId = 205453;
constexpr uint32_t kLdFrameUpdateMs = 100;
constexpr uint32_t kLdFrameBarUnits = 4096;  // the download's bar value when complete

// The loading art's texture file for a loading-art kind; kinds without art
// of their own take kind 0's.
uint32_t LdFrameArtForKind(uint32_t kind);

// The download layer's states.
enum : uint32_t {
    kLdStateIdle = 0,
    kLdStateDownloading = 2,
    kLdStateState3 = 3,
    kLdStateState4 = 4,
    kLdStateState5 = 5,
};
// The status line (encoded): null for a state without one, with one log
// line.
const uint16_t* LdFrameStatusText(uint32_t state, uint32_t bytes, uint32_t rate);
// The files-left line: text 1 (nothing) for -1, else text 686 with the count.
const uint16_t* LdFrameFilesLeftText(int32_t filesLeft);
// Whether the texts are set anew: at most every 100 ms, and only when the
// progress changed.
bool LdFrameShouldUpdate(uint32_t nowMs, uint32_t lastMs, uint32_t progress, uint32_t lastProgress);

// Where the pieces go in a w x h frame, {x0, y0, x1, y1} from the top left,
// y growing downward.
struct LdFrameRects {
    FrRect bar;
    FrRect status;
    FrRect filesLeft;
    bool filesLeftShown;
    FrRect logo;
};
LdFrameRects LdFrameComputeLayout(float w, float h, float barHeight, Vec2 statusSize, Vec2 filesLeftSize);

// The loading screen, the screen manager's child while a map is entered:
// created with the load-start event's words {mission, snapshot, list};
// code 70 (the character reported in) fades it out and destroys it.
uintptr_t LdFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Child 6 anew: the mission's loading art behind everything.
void LdFrameSetBackground(HFrame frame, uint32_t snapshot);

// The connection indicator's light for a ping: 0 below 250 ms, 1 below
// 750 ms, 2 above, 3 without a ping.
uint32_t UiConnIndicatorImage(bool pingKnown, uint32_t pingMs);

// The indicator's showing rule, stepped every frame.
struct UiConnIndicatorState {
    float sinceChange;   // seconds; +infinity at creation
    uint32_t remainder;  // bytes still to download
    uint32_t displayOn;  // the download display (the indicator's list runs)
    uint32_t shown;
};
enum : uint32_t {
    kUiConnStartList = 0x1,
    kUiConnStopList = 0x2,
    kUiConnShowChanged = 0x4,
    kUiConnRemainderChanged = 0x8,
};
// The actions to take (kUiConn* bits).
uint32_t UiConnIndicatorStep(UiConnIndicatorState* state, float dt, bool permitted, bool busy, uint32_t remainder);
