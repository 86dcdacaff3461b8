#pragma once
#include <cstdint>
#include "Array.h"

// Unicode text on the clipboard. text must be empty; it receives at most
// capacity - 1 characters and always the terminator. Returns its count.
uint32_t OsClipboardGetText(uint32_t capacity, Array<wchar_t>* text);
bool OsClipboardSetText(const wchar_t* text);
