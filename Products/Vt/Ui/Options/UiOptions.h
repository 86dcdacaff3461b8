#pragma once
#include "FrApi.h"
#include <cstdint>
#include "FrPayload.h"
#include "UiOptionsCodes.h"

// The options window (the root's child 0, layout name "Options"): a header
// with the build and a page control with the general, graphics, sound,
// key-binding and customisation tabs. Every control writes its preference
// at once; only a display change waits for the player's confirmation.
// Also the network wait dialog that a screen keeps hidden while a request
// runs. Main event context only.

// Window styles: 0x1000 before the game (no key-binding or customisation
// content; placement preference 70 instead of 69), 0x2000 opened for
// customisation (tab 4, not remembered).
enum : uint32_t {
    kUiOptionsPregame = 0x1000,
    kUiOptionsCustomise = 0x2000,
};

// Tabs of the page control (child 1).
enum : int32_t {
    kUiOptionsTabGeneral = 0,
    kUiOptionsTabGraphics = 1,
    kUiOptionsTabSound = 2,
    kUiOptionsTabKeys = 3,
    kUiOptionsTabCustomise = 4,
    kUiOptionsTabCount = 5,
};

enum : int32_t {
    kUiOptionsChildHeader = 0,
    kUiOptionsChildPages = 1,
};

// The window's procedure (FrCreate(root, style, 0, UiOptionsProc, 0,
// L"Options")); it answers code 72 (the caption, encoded) itself.
uintptr_t UiOptionsProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The sound tab's content.
uintptr_t UiOptionsSoundProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The customisation tab's content: check boxes that show and hide the
// in-game windows, defaults and revert, and a placement handle over each
// window (UiHandle.h) while the tab lives.
uintptr_t UiOptionsCustomiseProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The music-stream status icon of the sound tab ("DirectSongStatus").
uintptr_t UiOptionsSongStatusProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The tab the player chose last, process-wide.
int32_t UiOptionsGetLastTab();
void UiOptionsSetLastTab(int32_t tab);

// The content procedure of each tab; null leaves the tab without content,
// and so disabled. The customisation tab has none yet.
FrProc UiOptionsGetTabContent(int32_t tab);

// The music-stream icon's cell (0 to 3) and tooltip text, or -1 and 0 for
// a state that shows nothing.
struct UiOptionsSongIcon {
    int32_t cell;
    uint32_t tipTextId;
};
UiOptionsSongIcon UiOptionsSongIconFor(uint32_t musicLibraryState);
// The text id naming the sound output of a device kind.
uint32_t UiOptionsOutputTextFor(uint32_t deviceKind);

// The network wait dialog: created hidden by the screen (FrCreate(screen,
// 0, id, UiNetWaitProc, 0, 0)), it shows itself and takes the focus once
// the request has run for three seconds (at once with switch flag 7). Its
// button notifies the screen.
uintptr_t UiNetWaitProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The services the options call, as one table of the real functions; tests
// put doubles in their place.
struct UiOptionsServices {
    void (*sndSetMasterVolume)(float gain);
    void (*sndSetCategoryVolume)(uint32_t category, float gain);
    float (*sndGetCategoryVolume)(uint32_t category);
    void (*sndSetGlobalFocus)(bool on);
    bool (*sndGetGlobalFocus)();
    void (*sndSetQuality)(int32_t level);
    int32_t (*sndGetQuality)();
    void (*sndSetHardware3d)(bool on);
    bool (*sndGetHardware3d)();
    bool (*sndCanHardware3d)();
    void (*sndSetEax)(bool on);
    bool (*sndGetEax)();
    bool (*sndCanEax)();
    void (*sndSetOptimizeStereo)(bool on);
    bool (*sndGetOptimizeStereo)();
    void (*sndResetDefaults)();
    uint32_t (*sndGetDeviceKind)();
    uint32_t (*sndGetMusicLibraryState)();
};
UiOptionsServices* UiOptionsGetServices();
const UiOptionsServices& UiOptionsRealServices();
