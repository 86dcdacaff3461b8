#pragma once
#include <cstdint>

// The game window of the Direct3D back end. It belongs to the thread that
// creates it, whose message queue the event pump pumps on every main turn,
// so the device creates it on the main event context's worker.

// A visible, resizable top-level window of that client size; null when the
// system refuses it. Windows travel as opaque values.
void* Dx9WindowCreate(const wchar_t* title, int32_t width, int32_t height);
void Dx9WindowDestroy(void* window);
// Once per presented frame: input unread for two frames is dropped.
void Dx9WindowPresent(void* window);

// The window procedure of the device's windows: every message goes to the
// input buffer first.
intptr_t Dx9WindowProc(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
