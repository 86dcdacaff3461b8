#pragma once
#include "FrApi.h"
#include "HudCodes.h"
#include "RtlMath.h"
#include <cstdint>

// The HUD's mission objective meters ("MissionProgress", child 84: one
// labelled bar per objective the map client announces) and the experience
// bar ("LevelProgress", child 79) with its level-up button. Both take the
// shape of where the player puts them and grow away from the nearest screen
// edges. Main event context only.

uintptr_t GmMissionProgressProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Creation parameter: the objective's bar index (the map client's).
uintptr_t GmMissionProgressEntryProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmMissionProgressBarProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmLevelProgressProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The entries' and bars' code is in HudCodes.h.
constexpr uint32_t kGmProgressMaximum = 2048;
constexpr uint32_t kGmProgressSmoothedMap = 467;
constexpr int32_t kGmLevelButton = 0, kGmLevelBar = 1;
constexpr uint32_t kGmPrefLevelButton = 49;

// The map 467 meters follow their value like a critically damped spring
// with a time constant of half a second.
struct GmProgressSpring {
    float smoothed;
    float target;
    float velocity;
};
void GmMissionProgressSpringStep(GmProgressSpring* s, float seconds);

// Where the entries of the window go: sizes in child order, the window's
// size and its halves; out receives each entry's position.
void GmMissionProgressPlace(uint32_t count, const Vec2* sizes, float w, float h, bool lowerHalf, bool leftHalf,
                            Vec2* out);

// What the windows read of the map client, the character and the
// preferences, for tests.
struct GmProgressServices {
    uint32_t (*mapId)();
    // 0 when the bar does not exist. label and tip: wide texts or null,
    // valid until the bar changes.
    uint32_t (*bar)(uint32_t index, const wchar_t** label, const wchar_t** tip, int32_t* look, float* rate,
                    float* value, uint32_t* a, uint32_t* b);
    uint32_t (*experience)();
    uint32_t (*level)();
    uint32_t (*prefFlag)(uint32_t index);
    void (*setPrefFlag)(uint32_t index, uint32_t value);
    const uint16_t* (*levelText)(uint32_t level);  // null: no text
    const uint16_t* (*buttonCaption)();
};
GmProgressServices* GmProgressGetServices();
const GmProgressServices& GmProgressRealServices();
