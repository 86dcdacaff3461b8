#pragma once
#include "FrApi.h"
#include <cstdint>

// The general tab of the options window: text and voice language, chat
// filter, clock, the on/off choices about controls, targeting, tooltips,
// chat, inventory and name plates, and the floater size and camera
// sliders. Each control writes its preference the moment it changes.
// Main event context only.

// Children of the tab.
enum : int32_t {
    kUiGeneralLanguageLabel = 0,
    kUiGeneralVoiceLabel = 1,
    kUiGeneralFilterLabel = 2,
    kUiGeneralClockLabel = 3,
    kUiGeneralClockList = 4,
    kUiGeneralKoreanRatings = 9,  // only for accounts of territory 1
    kUiGeneralFloaterLabel = 26,
    kUiGeneralFovLabel = 27,
    kUiGeneralRotateLabel = 28,
    kUiGeneralHeader = 29,
    kUiGeneralLanguageList = 30,
    kUiGeneralVoiceList = 31,
    kUiGeneralFilterList = 32,
    kUiGeneralFloaterSlider = 33,
    kUiGeneralFovSlider = 34,
    kUiGeneralRotateSlider = 35,
};

// The voice list's first item: speech follows the text language.
constexpr uint32_t kUiGeneralVoiceSameAsText = 0xFFFF;

// One check box: child id, layout name, caption and the flag preference it
// keeps; an inverted box is checked while its flag is 0.
struct UiGeneralCheck {
    int32_t childId;
    const wchar_t* name;
    uint32_t textId;
    uint32_t flag;
    bool inverted;
};
// In the order the tab shows them.
extern const UiGeneralCheck kUiGeneralChecks[21];

// The tab's procedure. The creation parameter is 0 or points at a record
// whose first word, when non-zero, keeps the chat filter list disabled.
uintptr_t UiOptionsGeneralProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// What the tab asks of other modules, as one table of the real functions;
// tests put doubles in their place.
struct UiOptionsGeneralServices {
    uint32_t (*languageTrySet)(uint32_t language, uint32_t kind, uint32_t* reason);
    float (*cameraSetFov)(float degrees);
    void (*cameraSetRotationSpeed)(float speed);
    HFrame (*showError)(HFrame parent, int32_t childId, const uint16_t* text, uint32_t modal, uint32_t wide);
};
UiOptionsGeneralServices* UiOptionsGeneralGetServices();
const UiOptionsGeneralServices& UiOptionsGeneralRealServices();
