#pragma once
#include <cstdint>
#include "Array.h"

// For the module's tests.

// The arguments of a command line: everything after the program name from
// the first blank on (the blank included), or an empty text.
const wchar_t* OsPatchArguments(const wchar_t* commandLine);
// The text with the value of every "password" switch replaced by "***",
// for lines that go to the log. out ends with a terminator.
void OsPatchMaskPassword(const wchar_t* text, Array<wchar_t>* out);
// Whether a program at this path is a patch copy: its extension is ".tmp"
// or "." and three digits, and the ".exe" of the same name lies beside it.
bool OsPatchIsCopy(const wchar_t* path);
