#pragma once
#include <cstdint>
#include "Array.h"
#include "Profile.h"

namespace Profile { class CProfile; }

// The parser and writer on their own, for the module's tests: files always
// reach the parser with a byte-order mark, so text without one comes only
// from here. count is in characters, the mark included.
void ProfileParseText(HProfile profile, const wchar_t* text, uint32_t count);
void ProfileParseText(Profile::CProfile* profile, const wchar_t* text, uint32_t count);
// Appends the written form (no terminator) to out.
void ProfileWriteText(HProfile profile, Array<wchar_t>* out);
