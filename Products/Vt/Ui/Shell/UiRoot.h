#pragma once
#include "FrApi.h"

// The root of every product window: the window buttons, the screen manager
// "Game", the process-wide key actions, the web-address confirmation, the
// per-frame work of the download, text, message and sound layers and the
// timed notices. UiCreateRoot makes it; main event context only.
uintptr_t UiRootProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
