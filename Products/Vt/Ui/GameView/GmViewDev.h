#pragma once
#include "FrApi.h"
#include <cstdint>
#include "GmChat.h"
#include "AvChar.h"
#include "CommCli.h"
#include "ChCli.h"
#include "GmAnim.h"
#include "FrPayload.h"

// The game view's developer commands: extra keys that the game server
// switches on for a map, the tint presets, the prop probe, the skill-use
// chat report and examine mode. Everything here asserts that developer
// commands are on, except the tint, which the view's own tint event uses
// too. Main event context only.

enum : uint32_t {
    kGmDevKeyFlags = 41,         // registration flags of the developer keys
    kGmDevKeyFlagsRelease = 5,   // key 68 while the quick toggle is engaged
    kGmDevKeyFlagWord = 6,       // the key flag word developer keys act on
    kGmDevChatCapacity = 50,     // wide characters of a developer chat command
};

// View flag bits the developer commands own.
enum : uint32_t {
    kGmViewSkillLines = 0x4,
    kGmViewExamine = 0x8,
    kGmViewQuickToggle = 0x20000,
};

// What the developer commands call of other modules, as one table of the
// real functions; tests put recorders in their place.
struct GmDevServices {
    uint32_t (*devEnabled)();
    void (*sendChat)(const wchar_t* text);
    void (*showLine)(uint32_t channel, const uint16_t* text);
    uint32_t (*postAvailable)();
    void (*postFadeIn)(float seconds);
    void (*postFadeOut)(float seconds);
    void (*postVector2)(float a, float b);
    void (*postColour)(uint32_t colour, float weight, float saturation);
    void (*postStage3)(float a, float b, float c);
    uint32_t (*flagPref)(uint32_t index);
    void (*setFlagPref)(uint32_t index, uint32_t value);
    void (*keyRegister)(HFrame view, uint32_t key, uint32_t flags);
    void (*keyUnregister)(HFrame view, uint32_t key, uint32_t flags);
    // The prop under the hover point: 1 and the prop's index on a hit.
    uint32_t (*probe)(const float hover[2], uint32_t* prop);
    const wchar_t* (*propName)(uint32_t prop);
    // The rendering and simulation switches other modules own (keys 33,
    // 34, 35, 39, 40, 75, 79, 80, 86); on is the key's new state.
    void (*devSwitch)(uint32_t key, uint32_t on);
    const wchar_t* (*agentName)(uint32_t agent);  // null when the agent is not active
    const uint16_t* (*skillName)(uint32_t skill);  // null for a skill without a row
    // The map's locations of kind 1 (0 without a map), and the walking
    // module's developer moves to one of them or to the ground under a
    // screen point.
    uint32_t (*mapLocationCount)();
    void (*moveToLocation)(uint32_t index);
    void (*moveToPoint)(const float point[2]);
    // Drops the view's key registrations and makes them again (the fly
    // camera's keys come and go with camera request 2).
    void (*reregisterKeys)(HFrame view);
};
const GmDevServices* GmViewGetDevServices();
// null puts the real ones back.
void GmViewSetDevServices(const GmDevServices* services);

// Registers the developer keys with their flags; asserts developer commands.
void GmViewRegisterDevKeys(HFrame view);
// 1 when the key was a developer key and acted on (only with flag word 6).
uint32_t GmViewDevKey(HFrame view, uint32_t key, uint32_t flagWord);
// The release side of the quick toggle (key 68): 1 when handled.
uint32_t GmViewQuickToggle(HFrame view, uint32_t key, uint32_t flagWord);
// Preset 0-8 at a strength (0 fades the tint out); without post-processing
// nothing happens.
void GmViewApplyTint(uint32_t preset, float strength);
// The developer UI events; false for any other code.
bool GmViewOnDevEvent(HFrame view, uint32_t code, uintptr_t wparam);
// "/.examine %u" for the agent, sized for any 32-bit id.
void GmViewSendExamine(uint32_t agent);
// Program-wide developer state, for a fresh start.
int32_t GmViewDevTintIndex();
uint32_t GmViewDevLocationIndex();
uint32_t GmViewDevSwitchState(uint32_t key);  // keys 33, 34, 35, 39, 40, 75, 79, 86
void GmViewDevReset();

// Heard by the developer monitors with the other skill events of the
// agent views; nothing sends it.
inline constexpr FrEvent<const AvCharSkillEvent*> kGmEvtSkillCancel{0x10000023};
