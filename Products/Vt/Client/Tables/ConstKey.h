#pragma once
#include "ConstTable.h"
#include <array>
#include <cstdint>

// Display names of the client's key codes and the default key map. Codes
// 0..116 are keyboard keys (116: no key), 117..127 name nothing and
// 128..297 are further buttons (mouse and other devices). Names come back as
// encoded strings of the calling thread's text context.

enum : uint32_t {
    kConstKeyMapCount = 117,     // key actions of a key map
    kConstKeyButtonFirst = 128,
    kConstKeyButtonLast = 297,
    kConstKeyNone = 116,         // the code of an action without a key
    kConstKeyButtonCount = kConstKeyButtonLast - kConstKeyButtonFirst + 1,
};

// The name tables behind ConstKeyGetName and ConstKeyGetButtonName: text ids
// of the string files, keys by code and buttons by code -
// kConstKeyButtonFirst ({name in key lists, shorter button name}). Codes
// that differ only by a number share one id and carry the number as an
// argument. A code must have its row (asserted).
ConstTable<uint32_t>& ConstKeyNameTable();
ConstTable<std::array<uint32_t, 2>>& ConstKeyButtonNameTable();

// A code from 117 to 127 or above 297 asserts.
const uint16_t* ConstKeyGetName(uint32_t code);
// The shorter name of a button, for codes 128..297 only.
const uint16_t* ConstKeyGetButtonName(uint32_t code);
// kConstKeyMapCount codes, one per key action; read-only.
const uint32_t* ConstKeyGetDefaultMap();
