#pragma once
#include "FrApi.h"
#include "FrRect.h"
#include <cstdint>
#include "FrPayload.h"

// The mission status window: up to two status lines (a party message, a
// countdown with answer buttons, the mission clock) above the score chart
// of the current match. It lives in the game view's "MissionStatus"
// placement container and learns everything from the party and map
// clients' UI events. Main event context only.
uintptr_t GmMissionStatusProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// One status line; the window makes them itself.
uintptr_t GmMissionLineProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Children of the window.
enum : int32_t {
    kGmMissionChildChart = 0,
    kGmMissionChildParty = 1,    // party message or party countdown
    kGmMissionChildAnswer = 2,   // countdown with answer buttons
    kGmMissionChildClock = 3,    // the mission clock line
};

// Children of a line.
enum : int32_t {
    kGmMissionLineButton0 = 0,
    kGmMissionLineButton1 = 1,
    kGmMissionLineButton2 = 2,
    kGmMissionLineTimer = 3,
    kGmMissionLineMessage = 4,
};

// Codes: 70 to the window takes a value (the party leader line); 70 to a
// line takes a const GmMissionLineContent*.
constexpr uint32_t kGmMissionCodeSet = 70;
constexpr uint32_t kGmMissionCodeGetState = 71;  // to a line: lparam GmMissionLineState*, answers 1

// Line flags.
enum : uint32_t {
    kGmMissionTinted = 0x01,
    kGmMissionButton0 = 0x02,
    kGmMissionBlink = 0x04,  // kept by the countdown itself
    kGmMissionButton1 = 0x08,
    kGmMissionTipLook = 0x10,
    kGmMissionLeader = 0x20,
    kGmMissionButton2 = 0x40,
};

// Timer modes of a line.
enum : uint32_t {
    kGmMissionTimerNone = 0,
    kGmMissionTimerDown = 1,
    kGmMissionTimerUp = 2,
    kGmMissionTimerClock = 3,
};

struct GmMissionLineContent {
    uint32_t seconds;  // the countdown's start; above 0 for kGmMissionTimerDown
    uint32_t unused;
    uint32_t flags;
    const uint16_t* text;  // encoded, or null
    uint32_t timerMode;
    uint32_t id;  // echoed by buttons 0 and 2
};

// UI events the window and its lines use beside the clients' own.
// Whether button 2 may be enabled: any window that sets the word keeps it
// disabled.
inline constexpr FrEvent<FrNone, uint32_t*> kGmMissionEventAnswerQuery{0x10000186};
inline constexpr FrEvent<const uint32_t*> kGmMissionEventAnswer{0x10000187};  // button 2: the line id
inline constexpr FrEvent<uint32_t> kGmMissionEventAnswerBlocked{0x10000188};  // button 2 is enabled exactly when 0
inline constexpr FrEvent<const uint32_t*> kGmMissionEventAccept{0x100001A2};  // button 0: the line id

// What a line knows of itself, for the window's owner and tests.
struct GmMissionLineState {
    uint32_t flags;
    uint32_t id;
    uint32_t timerMode;
    double seconds;
    uint32_t tipLook;  // 1 while the tooltip look is installed
};
// The line must be a status line (GmMissionLineProc).
uint32_t GmMissionGetLineState(HFrame line, GmMissionLineState* out);

// The window's arrangement over sizes alone: the lines 1 to 3 (index 0
// to 2; width 0 or less = absent) and the chart's measured size, inside a
// window of w by h. Positions are lower-left corners in the window's
// client rect. With three lines the clock line is left out (lineShown 0).
struct GmMissionLayoutIn {
    float width, height;
    Vec2 chart;
    uint32_t chartShown;
    Vec2 lines[3];
};
struct GmMissionLayoutOut {
    Vec2 linePos[3];
    uint32_t lineShown[3];
    Vec2 chartPos;
    float reserved;  // the height the lines take above the chart
    Vec2 measured;   // the window's content size for an available size of 0
};
void GmMissionLayout(const GmMissionLayoutIn* in, GmMissionLayoutOut* out);

// Codes other families send here
// To the status window: show the party leader's line (a value).
inline constexpr FrCode<uint32_t> kGmMissionStatusSetTyped{70};
