#pragma once
#include <cstdint>
#include "FrApi.h"
#include "MdlApi.h"
#include "UiPregameCamera.h"

// The pre-game screen (child 5 of the screen manager): the login frame,
// character select and creation preview of the account screens as its
// children 0, 1 and 2 and the connection indicator as child 3; it forwards
// the screen manager's requests to them and passes their outcomes on.
// Creation parameter: the e-mail address to log in with, or null (straight
// to character select). Main event context only.

enum : int32_t {
    kUiPregameChildLogin = 0,
    kUiPregameChildSelect = 1,
    kUiPregameChildCreate = 2,
    kUiPregameChildIndicator = 3,
    kUiPregameLoginChildForm = 11,  // the login frame's child that logs in
};

enum : uint32_t {
    kUiPregameCreateEnded = 70,
    kUiPregameCreateStarts = 71,
    kUiPregameFrameHeight = 72,   // lparam float*: the shown character's height, 0 without one
    kUiPregameScreenSpan = 73,    // lparam float[2]: its lowest and highest projected height, -1 to 1
    kUiPregameAppearance = 74,    // wparam the creation character's appearance word
    kUiPregameItem = 75,          // wparam the item or 0, lparam the equipment slot 0-8
    kUiPregameShown = 76,
    kUiPregameGetCreateSlot = 77, // lparam uint32_t*, when given: the creation slot, -1 none
    kUiPregameGetState = 78,
    kUiPregameAutoLogin = 79,     // wparam UiLoginRecord*
    kUiPregameCharacterData = 80,
    kUiPregameSetModeCode = 81,
    kUiPregameSelectRefresh = 82,
    kUiLoginFrameLogin = 70,      // to the login frame's child 11
    kUiSelectRefresh = 73,        // to character select
};

// The account screens' frames; tests put doubles here.
struct UiPregameServices {
    FrProc loginFrame;
    FrProc charSelect;
    FrProc createPreview;
    FrProc connIndicator;
};
UiPregameServices* UiPregameGetServices();

uintptr_t UiPregameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The camera of a live pre-game frame.
const UiPregameCamera* UiPregameGetCamera(HFrame pregame);
// The slot of the character shown, -1 for none or for another frame.
int32_t UiPregameGetShownSlot(HFrame pregame);
// Where the characters stand; null for another frame.
const Vec3* UiPregameGetAnchor(HFrame pregame);
// One of the scene's nine models (0-8); null for another frame.
HModel UiPregameGetSceneModel(HFrame pregame, uint32_t index);
