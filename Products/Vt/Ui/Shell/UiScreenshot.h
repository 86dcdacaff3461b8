#pragma once
#include <cstdint>

// Screenshots of the screenshot key. A shot takes two steps around one
// render: UiScreenshotBegin raises the detail (and may hide the UI) before
// the next frame is drawn; once that frame is rendered, the root frame
// calls UiScreenshotCapture, which writes the picture into "Screens" under
// the next free number, tells the player in the chat and puts everything
// back. Main event context only.

// keepUi 0 hides the UI for the shot. Nothing while a shot is pending.
void UiScreenshotBegin(uint32_t keepUi);
// Only after UiScreenshotBegin (an assertion otherwise).
void UiScreenshotCapture();
// 1 when a shot waits for its frame.
uint32_t UiScreenshotIsPending();

// The next free "Screens\vtNNN.jpg" under the data folder (which is
// created); 0 when the folder cannot be made or all 999 numbers are taken.
uint32_t UiScreenBuildShotPath(uint32_t capacity, wchar_t* path);
// The back buffer into path as JPEG, or with the "bmp" switch or when the
// JPEG write fails as a 24-bit bitmap, the path's extension then becoming
// ".bmp". 1 written.
uint32_t UiScreenWriteImage(uint32_t capacity, wchar_t* path);
