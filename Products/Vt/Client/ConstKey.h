#pragma once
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
};

// A code from 117 to 127 or above 297 asserts.
const uint16_t* ConstKeyGetName(uint32_t code);
// The shorter name of a button, for codes 128..297 only.
const uint16_t* ConstKeyGetButtonName(uint32_t code);
// kConstKeyMapCount codes, one per key action; read-only.
const uint32_t* ConstKeyGetDefaultMap();
