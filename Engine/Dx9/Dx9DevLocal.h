#pragma once
#include <cstdint>
#include "Dx9Dev.h"

// What the device (Dx9Dev.cpp) and its window (Dx9Window.cpp) share.

enum : uint32_t {
    kDx9ApplyFailed = 0,
    kDx9ApplyDone = 1,
    kDx9NoTexture = 0xFFFFFFFFu,
    kDx9MaskReset = 0x80,         // reset the device
    kDx9MaskDisplayChange = 0x2005,
    kDx9MaskPlacement = 0x80000,  // a change of setting 16
};

// Settings of the front end through its callbacks: the current mode's
// value, false (output untouched) when unset.
bool Dx9GetSetting(const Dx9Device* device, uint32_t setting, uint32_t* value);
uint32_t Dx9GetSettingOr(const Dx9Device* device, uint32_t setting, uint32_t fallback);
void Dx9SetSetting(const Dx9Device* device, uint32_t mode, uint32_t setting, uint32_t value, bool markDirty);
// The front end's current mode (2 when it has none).
uint32_t Dx9GetMode(const Dx9Device* device);
void Dx9SetMode(const Dx9Device* device, uint32_t mode);

// Applies the settings of mask (plus what was deferred): 1 done, 0 when the
// device could not be made. Asserts when re-entered.
uint32_t Dx9DeviceApply(Dx9Device* device, uint32_t mask);
bool Dx9DeviceApplying();
// Applies at once, or, while an apply runs, leaves the mask to the next.
void Dx9DeviceApplyOrDefer(Dx9Device* device, uint32_t mask);

// The window: made hidden over the work area; false when the system refuses.
bool Dx9WindowMake(Dx9Device* device);
void Dx9WindowDestroyOf(Dx9Device* device);
// Reads the desktop's size and format (1024 x 768, format 22 when Direct3D
// cannot tell) and the work area.
void Dx9WindowReadDesktop(Dx9Device* device);
// The window style of a mode, keeping its visible flag, and the insets.
void Dx9WindowSetStyle(Dx9Device* device, uint32_t mode);
// Computes the client rectangle of the mode into windowRect and writes it
// back as settings 6, 7, 10 and 11 (not dirty).
void Dx9WindowPlace(Dx9Device* device, uint32_t mode, uint32_t mask);
// Moves the window to windowRect and shows it (hidden in mode 1).
void Dx9WindowMove(Dx9Device* device, uint32_t mode, bool show);
bool Dx9WindowIsMinimised(const Dx9Device* device);
// Device windows that are visible or full-screen.
void Dx9WindowCountVisible(Dx9Device* device, bool visible);
// The cursor of the class: the invisible one, or the one built from a texture.
void Dx9WindowSetClassCursor(Dx9Device* device, void* cursor);
