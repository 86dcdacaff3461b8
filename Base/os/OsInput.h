#pragma once
#include <cstdint>

// Window input of the game window, on the thread that owns the window (the
// main event context's worker). Window procedures push every raw message;
// after the message pump the event system pops them translated into input
// records: window pixels, and keys as the client's own key codes, which
// name physical positions whatever the user's keyboard layout.

// Key codes 0..116 (116: a key without a code of its own).
enum : uint32_t {
    kOsKeyAlt = 0x00,
    kOsKeyCtrl = 0x01,
    kOsKeyShift = 0x02,
    kOsKeyCapsLock = 0x05,
    kOsKeyEsc = 0x09,
    kOsKeyPrintScreen = 0x10,
    kOsKeyEnter = 0x14,
    kOsKeyF1 = 0x20,
    kOsKeyF4 = 0x23,
    kOsKeyRightAlt = 0x72,
    kOsKeyRightCtrl = 0x73,
    kOsKeyOther = 0x74,
    kOsKeyCount = 0x75,
};

enum OsInputType : uint32_t {
    kOsInputChar = 0,          // a character, b repeat flag
    kOsInputUser8000 = 2,
    kOsInputUser8001 = 3,
    kOsInputImeFirst = 4,      // 4..12: records of the IME input
    kOsInputImeCandidates = 4,
    kOsInputImeCandidatesChanged = 5,
    kOsInputImeCandidatesClosed = 6,
    kOsInputImeChar = 7,
    kOsInputImeMode = 8,
    kOsInputImeReading = 9,
    kOsInputImeReadingClosed = 10,
    kOsInputImeState = 11,
    kOsInputImeComposition = 12,
    kOsInputKeyDown = 13,      // a key code, b repeat flag
    kOsInputKeyUp = 14,        // a key code, b previous-state flag
    kOsInputFocusLost = 15,
    kOsInputButtonDown = 16,   // x, y, a button, b double click
    kOsInputMouseLeave = 17,
    kOsInputMouseMove = 18,    // x, y (relative to the lock centre while locked)
    kOsInputButtonUp = 19,     // x, y, a button
    kOsInputCaptureLost = 20,
    kOsInputWheel = 21,        // x, y client, a delta
    kOsInputMove = 22,         // x, y
    kOsInputActivateApp = 23,  // a wparam
    kOsInputActivate = 24,     // a active
    kOsInputFocusGained = 25,
    kOsInputSize = 26,         // x width, y height
    kOsInputTimer = 27,        // a timer id; native dialog windows only, the game window ignores it
};

struct OsInputRecord {
    uint32_t type;
    int32_t x;
    int32_t y;
    uint32_t a;
    uint32_t b;
    union {
        uint32_t c;
        // IME records 4, 5, 9 and 12: their heap block (Ime.h), which the
        // receiver copies and frees with MemFree.
        void* block;
    };
};
static_assert(sizeof(void*) != 4 || sizeof(OsInputRecord) == 24);

// A raw message as the window procedure saw it.
struct OsInputRaw {
    void* window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    uintptr_t extra;  // 0 for window messages; IME records: a heap block
};
static_assert(sizeof(void*) != 4 || sizeof(OsInputRaw) == 20);

// For every message of the game window's procedures. The result says
// whether the message was taken by the input method (1: the procedure must
// not hand it to the default handler).
intptr_t OsInputPushMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void OsInputPushRecord(const OsInputRaw* raw);
// Once per presented frame: records unread for two calls are dropped; a
// dropped close request still destroys the window.
void OsInputCompact(void* window);
// Takes the next message of the thread's queue, if any, and dispatches it.
// quit = 1 when it was the quit message.
uint32_t OsInputPumpMessage(uint32_t* quit);
// Pops raw records until one yields an input record.
uint32_t OsInputNextRecord(OsInputRecord* record);
// One raw message into an input record; false when it gives none. Keeps the
// translation's own state (capture, mouse tracking, the cursor lock) and may
// act on the window (a close request destroys it). On the window's thread.
bool OsInputTranslate(const OsInputRaw& raw, OsInputRecord* record);
uint32_t OsInputMapKey(uintptr_t wparam, intptr_t lparam);

// Cursor lock: hide the cursor and hold it at the centre of its clip
// rectangle, so moves arrive relative to that centre. False when a system
// call failed (nothing is left changed then).
bool OsInputHideCursor();
void OsInputShowCursor();  // back where it was, visible
bool OsInputIsCursorHidden();

uint32_t OsInputIsCapsLockToggled();
uint32_t OsInputIsShiftDown(uint32_t key);  // only kOsKeyShift
void OsInputPressPageDown();
void OsInputPressPageUp();
// The character the key produces in the user's layout, 0 for none.
uint32_t OsInputKeyName(uint32_t key);
void OsLaunchMediaCenter();

// For tests: forget buffered records, capture and tracking.
void OsInputReset();
uint32_t OsInputBufferedBytes();
