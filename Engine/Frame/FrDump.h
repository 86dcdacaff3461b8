#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"

// The frame tree seen from outside, for programs that drive the client as
// a user would and need to know where its controls are. When the
// environment variable "VT_FRAME_DUMP" names a file, the draw writes the
// whole tree there about twice a second, replacing the file in one step.
//
// The file is UTF-8 text. Its first line is "#frames" and the count of
// frames drawn so far, then the window's client size in pixels; then one
// line per frame, parents before their children, children in creation
// order, with these fields separated by tabs:
//   id parent visible enabled left top right bottom
//   clientLeft clientTop clientRight clientBottom kind picture text
// id and parent are frame handles (the root's parent is 0). visible is 1
// when the frame and every ancestor are shown; enabled is 1 when nothing
// up to its window disables it. The rects are whole pixels of the window's
// client area, y growing downward, right and bottom exclusive. kind names
// the topmost procedure of the frame's chain that was described below
// ("-" for none); picture is 1 when that kind draws a picture. In the text
// a backslash, tab, newline and carriage return are written as "\\", "\t",
// "\n" and "\r", other characters below 32 as "\xNN".

// What the dump says of a frame whose chain holds proc: the kind's name
// (a literal that lives as long as the program), whether it draws a
// picture, and text (may be null) appends the frame's text (no 0) read
// from the handler's own word. Returns true, so that a control describes
// itself by initialising a static; static initialisation may call it.
using FrDumpTextProc = void (*)(uintptr_t userData, Array<wchar_t>* text);
bool FrDumpDescribe(FrProc proc, const char* kind, bool picture, FrDumpTextProc text);

// The tree written to the path now, whether or not the variable is set.
// False when the file could not be written.
bool FrDumpWrite(const wchar_t* path);

// The draw's turn: the tree written when the variable is set and half a
// second has passed since the last time.
void FrDumpOnDraw();
