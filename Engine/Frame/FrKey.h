#pragma once
#include <cstdint>
#include "FrApi.h"

// Keyboard routing. One frame holds the keyboard focus; any frame may also
// register for single key or action codes (hotkeys) or for every typed
// character. A pressed key goes to the best candidate among the focus frame
// and the frames registered for the key or for the action the key map
// (FrBroadcast.h) binds it to, and its release goes to the same frame.
// A frame created with style 0x10 opens a modal scope: outside it only the
// focus frame takes keys. Main event context only.

// Key codes 0 to 116: 0 Alt, 1 Ctrl, 2 Shift (held: bits 0, 1, 2 of the
// modifier word), 9 Escape, 32 to 43 F1 to F12, 107 + n mouse button n.
// Actions are key codes or larger numbers; a key whose map entry is its own
// code has no action of its own.
enum : uint32_t {
    kFrKeyAlt = 0,
    kFrKeyCtrl = 1,
    kFrKeyShift = 2,
    kFrKeyEscape = 9,
    kFrKeyF1 = 32,
    kFrKeyF12 = 43,
    kFrKeyMouseButton = 107,
    kFrKeyNone = 117,  // the code delivered when nothing names the key
};

// Registration flags.
enum : uint32_t {
    kFrKeyPreferred = 0x1,    // beats a competitor without it
    kFrKeyNeedAlt = 0x2,
    kFrKeyAnyModifiers = 0x4, // matches whatever is held; loses to a competitor without it
    kFrKeyNeedCtrl = 0x8,
    kFrKeyRepeats = 0x10,     // also auto-repeats (and repeated characters)
    kFrKeyNeedShift = 0x20,
    kFrKeyRegistered = 0x40,  // added to every key registration
};

// code: the key code, or the action code under which the frame got the key.
struct FrKeyMsg {
    uint32_t code;
    uint32_t repeat;  // non-zero for an auto-repeat
    uint32_t modifiers;
};
struct FrCharMsg {
    uint32_t character;  // a UTF-16 unit
    uint32_t repeat;
    uint32_t modifiers;
};

// The input-method codes' records: the event's words, and pointers into
// the event's payload that live as long as the delivery.
struct FrImeListMsg {  // codes 22 and 24
    uint32_t words[8];
    const void* rest;
};
struct FrImeModeMsg {  // code 25
    uint32_t word1;
    uint32_t mode;
};
struct FrImeReadingMsg {  // code 27
    uint32_t words[4];
    const void* rest;
};
struct FrImeStateMsg {  // code 28
    uint32_t words[3];
};
struct FrImeCompositionMsg {  // code 29
    uint32_t words[5];         // the lead word, start, end, caret, active
    const uint16_t* text;
    uint32_t length;           // in characters
    const void* second;        // the clauses after the text, null without any
    uint32_t clauseCount;
};

// 0 and nothing changes when the frame is not focusable; 0 clears the focus.
int FrSetFocus(HFrame frame);
HFrame FrGetFocus();
// 1 when neither the frame nor an ancestor is hidden or otherwise not drawn
// (state flags 0x20202).
int FrIsFocusable(HFrame frame);

// code: a key or action code. A registration of the same code with the
// same flags, or one with 0x4, leaves things as they are; a new one with
// 0x4 replaces the frame's others of that code.
void FrKeyRegister(HFrame frame, uint32_t code, uint32_t flags);
// Removes those of the code whose flags (without 0x40) equal flags.
void FrKeyUnregister(HFrame frame, uint32_t code, uint32_t flags);
// The character registration too.
void FrKeyUnregisterAll(HFrame frame);
// Every typed character; replaces the frame's earlier one.
void FrCharRegister(HFrame frame, uint32_t flags);
void FrCharUnregister(HFrame frame);

// Lists the keys bound to an action: 1 with the first key code at or after
// *position whose map entry is action, *position moved past it; 0 when none
// is left.
int FrFindKeyAction(uint32_t action, uint32_t* position, uint32_t* key);
