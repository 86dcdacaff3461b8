#pragma once
#include <cstdint>

// The gadget area of the game protocol: fifteen messages from the server
// (0x10A to 0x118) and none to it. Each receive function reads its record
// and calls one gadget-client routine; 0x10D goes to the character client's
// notice of 0x7E, and 0x10E and 0x10F build a long text here: 0x10E
// appends to it, 0x10F hands it on (null when nothing came) and empties it.

// Property slot 14's create and destroy functions: the gadget client's
// context. Called from the gadget client's static initialiser.
void GdMsgRegisterFactory();

enum : uint32_t {
    // The longest text 0x10E builds, terminator included; what would pass
    // it is dropped.
    kGdMsgTextMax = 65536,
};

uint32_t GdMsgOnMsg10A(const void* record, void* user);
uint32_t GdMsgOnMsg10B(const void* record, void* user);
uint32_t GdMsgOnMsg10C(const void* record, void* user);
uint32_t GdMsgOnMsg10D(const void* record, void* user);
uint32_t GdMsgOnMsg10E(const void* record, void* user);
uint32_t GdMsgOnMsg10F(const void* record, void* user);
uint32_t GdMsgOnMsg110(const void* record, void* user);
uint32_t GdMsgOnMsg111(const void* record, void* user);
uint32_t GdMsgOnMsg112(const void* record, void* user);
uint32_t GdMsgOnMsg113(const void* record, void* user);
uint32_t GdMsgOnMsg114(const void* record, void* user);
uint32_t GdMsgOnMsg115(const void* record, void* user);
uint32_t GdMsgOnMsg116(const void* record, void* user);
uint32_t GdMsgOnMsg117(const void* record, void* user);
uint32_t GdMsgOnMsg118(const void* record, void* user);
// The units of the text 0x10E has built so far, terminator included (0
// when empty).
uint32_t GdMsgTextLength();
