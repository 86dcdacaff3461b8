#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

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

// Code 73's record: the highlight values, one per character.
struct CtlEditHighlight {
    uint32_t count;
    const uint32_t* values;
};
struct CtlEditCapsLockRecord;
struct CtlEditImeParts;

// Codes of the edit.
inline constexpr FrCode<FrNone, uint32_t*> kCtlEditGetReadOnly{70};
inline constexpr FrCode<uint32_t, wchar_t*> kCtlEditGetTextCode{71};  // the buffer size in characters, the buffer
inline constexpr FrCode<FrNone, uint32_t*> kCtlEditGetLength{72};
inline constexpr FrCode<const CtlEditHighlight*> kCtlEditSetHighlight{73};
inline constexpr FrCode<uint32_t> kCtlEditSetMaximum{74};  // the maximum length counting the 0 (not 0)
inline constexpr FrCode<uint32_t> kCtlEditSetReadOnly{75};
inline constexpr FrCode<EncodedText> kCtlEditSetHint{76};  // the placeholder, or null
inline constexpr FrCode<const FrCodePair*> kCtlEditSetSelection{77};  // {caret, anchor}
inline constexpr FrCode<const wchar_t*> kCtlEditSetTextCode{78};
inline constexpr FrCode<const FrTextRequest*> kCtlEditTextRequest{79};  // the text-drawing request of its paint
inline constexpr FrCode<CtlEditCapsLockRecord*> kCtlEditCapsLockText{80};  // zeroed
inline constexpr FrCode<CtlEditImeParts*> kCtlEditImeParts{81};

// Code 80's record: the encoded text of the Caps Lock warning and a
// procedure to put on top of its label, both 0 when not answered (no
// warning then).
struct CtlEditCapsLockRecord {
    const uint16_t* text;
    FrProc handler;
};

// Notifications to the parent.
inline constexpr FrNotice<> kCtlEditNotifyChanged{6};
inline constexpr FrNotice<> kCtlEditNotifyFocusGained{7};
inline constexpr FrNotice<> kCtlEditNotifyFocusLost{8};
inline constexpr FrNotice<> kCtlEditNotifyEnter{9};
inline constexpr FrNotice<> kCtlEditNotifyEscape{10};
inline constexpr FrNotice<> kCtlEditNotifyTab{11};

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

