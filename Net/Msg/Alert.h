#pragma once
#include <cstdint>

// A stand-alone message window for when the game's own interface cannot be
// used (the graphics device failed, a driver fault, an unsupported device):
// the message, a link to the web page of addressId (a page kind of
// UrlBuild) that explains it, and one or two buttons. Runs its own message
// loop on the calling thread until a button is pressed or the window is
// closed. Texts are narrow, in the ANSI code page.
void AlertShow(const char* message, uint32_t addressId);
// 1 for the left-hand default button, 0 for the right-hand one (and for a
// window closed another way).
uint32_t AlertAsk(const char* message, const char* second, uint32_t addressId);
