#pragma once
#include <cstdint>
#include "FrApi.h"

// The text entry box. Create it with FrCreate(parent, style, id,
// CtlEditProc, 0, name). Text is UTF-16; indices count code units. The
// edit keeps its text, caret and selection, filters what is typed or
// pasted by its style, and tells its parent (FrNotifyParent) of changes.

// Style bits of an edit.
enum : uint32_t {
    kCtlEditTabStop = 0x1000,       // always added
    kCtlEditLetters = 0x2000,       // letters allowed
    kCtlEditLower = 0x4000,         // ASCII letters lower-cased
    kCtlEditUpper = 0x8000,         // ASCII letters upper-cased; both bits: title case
    kCtlEditNoPaste = 0x10000,
    kCtlEditIme = 0x20000,
    kCtlEditNoScrollBar = 0x40000,  // multi-line
    kCtlEditMultiLine = 0x80000,
    kCtlEditCollapse = 0x100000,    // runs of white space become one space
    kCtlEditNoBreaks = 0x200000,
    kCtlEditNoSpace = 0x400000,
    kCtlEditDigits = 0x800000,      // digits 0 to 9 allowed
    kCtlEditPassword = 0x1000000,
    kCtlEditKeepSelection = 0x2000000,
    kCtlEditCompleting = 0x4000000,
};

// Codes of the edit.
enum : uint32_t {
    kCtlEditGetReadOnly = 70,   // lparam uint32_t*
    kCtlEditGetTextCode = 71,   // wparam the buffer size in characters, lparam wchar_t*
    kCtlEditGetLength = 72,     // lparam uint32_t*
    kCtlEditSetHighlight = 73,  // wparam FrCodePair* {count, const uint32_t* values}
    kCtlEditSetMaximum = 74,    // wparam the maximum length counting the 0 (not 0)
    kCtlEditSetReadOnly = 75,   // wparam
    kCtlEditSetHint = 76,       // wparam the encoded placeholder, or 0
    kCtlEditSetSelection = 77,  // wparam FrCodePair* {caret, anchor}
    kCtlEditSetTextCode = 78,   // wparam const wchar_t*
    kCtlEditTextRequest = 79,   // the text-drawing request of its paint
    kCtlEditCapsLockText = 80,  // wparam CtlEditCapsLockRecord*, zeroed
    kCtlEditImeParts = 81,      // wparam CtlEditImeParts*
};

// Code 80's record: the encoded text of the Caps Lock warning and a
// procedure to put on top of its label, both 0 when not answered (no
// warning then).
struct CtlEditCapsLockRecord {
    const uint16_t* text;
    FrProc handler;
};

// Notifications to the parent.
enum : uint32_t {
    kCtlEditNotifyChanged = 6,
    kCtlEditNotifyFocusGained = 7,
    kCtlEditNotifyFocusLost = 8,
    kCtlEditNotifyEnter = 9,
    kCtlEditNotifyEscape = 10,
    kCtlEditNotifyTab = 11,
};

// The default maximum length, counting the 0.
constexpr uint32_t kCtlEditDefaultMaximum = 0xFFFF;

uintptr_t CtlEditProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Copies the text, cut to size characters with the 0 (size at least 1).
void CtlEditGetText(HFrame frame, wchar_t* buffer, uint32_t size);
void CtlEditSetText(HFrame frame, const wchar_t* text);

// What the style makes of character c, or 0 to drop it. previous is the
// last character kept before it (0 at the start), next the one after it
// in the source (0 at the end).
uint32_t CtlEditFilterChar(uint32_t style, uint32_t c, uint32_t previous, uint32_t next);

// Code 81's record, asked before an input-method window is made: the
// procedures of the candidate and reading windows and of the scroll bar.
// A null procedure makes no window.
struct CtlEditImeParts {
    FrProc candidates;
    FrProc reading;
    FrProc scrollBar;
};

// Where the edit's input-method traffic goes: the graphics device's
// commands, the shims that show the system input method our text, and the
// recorded mode pair. Null restores the system's; for tests.
struct CtlEditImeOps {
    void (*command)(uint32_t operation, uint32_t argument);
    void (*setText)(const wchar_t* text, uint32_t length);
    void (*setSelection)(uint32_t caret, uint32_t start, uint32_t end);
    void (*setRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void (*recordMode)(uint32_t state, uint32_t mode);
    void (*pressPage)(uint32_t down);  // an injected Page Down (1) or Page Up (0)
};
void CtlEditSetImeOps(const CtlEditImeOps* ops);
// Where the Caps Lock state comes from: null restores the frame API's
// toggle of key 5; for tests.
void CtlEditSetCapsLockSource(int (*isOn)());

// Input-method device commands.
enum : uint32_t {
    kCtlImeClose = 0,
    kCtlImeOpen = 1,
    kCtlImeCloseCandidates = 2,
    kCtlImeChooseCandidate = 3,
    kCtlImeTurnPage = 4,
    kCtlImeCancel = 5,
    kCtlImeComplete = 6,
};

