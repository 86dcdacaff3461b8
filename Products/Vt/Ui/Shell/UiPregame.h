#pragma once
#include "UiShellCodes.h"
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
