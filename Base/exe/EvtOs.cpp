/*
 * Turns the game window's OS input records into events on a context's posted queue, and answers
 * input queries for the rest of the program. EvtOsPump first drains OS messages, then translates
 * each queued record. It pushes a shutdown event last, which closes the queue to every later push.
 * s_tr holds the translator's view of keys, modifiers, buttons, cursor lock and window size.
 * EvtTrackInputState copies sent events into s_dispatched, and the Evt*Is* and Get queries read
 * that copy. Mouse locking starts from EvtLockMouse and ends on button-up or capture loss, each
 * side pushing a kEvtMouseLock event (0 locked, 1 released).
 */
#include "EvtLocal.h"
#include "EdError.h"
#include "Ime.h"
#include "Log.h"
#include "Mem.h"
#include "OsInput.h"
#include <cstring>
#include <limits>

// Input records of the game window become events of the main context. Two
// states are kept: what the translator has seen (to drop key-ups without a
// key-down and to release held keys on deactivation), and what has been
// dispatched, which the queries answer from, so that they also hold while a
// recording is replayed. Both belong to the main context's worker thread.

struct Translator {
    ArrayBits keys{64};
    // Bits 0..2 mirror keys 0..2 while held; key 1 down sets 2.
    uint32_t modifiers;
    // One bit per button index; capture loss clears indices 0..4.
    uint32_t buttons;
    uint32_t lockMask;  // buttons holding the cursor lock; 0 = unlocked
    // While locked, x may be infinity, so the next unlocked position always differs from it.
    float x, y;         // last normalised position
    int32_t width, height;
};
static Translator s_tr;

struct Dispatched {
    ArrayBits keys{64};
    uint32_t modifiers;
    uint32_t buttons;
    EvtSize window;
    uint32_t imeMode[2];
};
static Dispatched s_dispatched;

// Setting always writes; clearing a bit that is not set writes nothing.
static void BitSet(ArrayBits* bits, uint32_t bit, bool on) {
    if (on || ArrayBitsTest(*bits, bit))
        ArrayBitsSetField(bits, bit, 1, on ? 1 : 0);
}

// Uses the queue's default external bit; the 0 returned once the queue is closed is dropped here.
static void Push(EvtQueue* posted, uint32_t kind, uint32_t size, const void* payload) {
    EvtQueuePushDefault(posted, kind, size, payload);
}

// The payload carries the button mask at push time, so a button-down already includes its own bit
// and a button-up no longer does.
static void PushMouse(EvtQueue* posted, uint32_t kind, uint32_t button, uint32_t doubleClick, float x, float y) {
    EvtMouseInfo info = {button, doubleClick, x, y, s_tr.buttons, s_tr.modifiers};
    Push(posted, kind, sizeof info, &info);
}

// x grows to the right, y upward; the top pixel row gives 1 - 1/h.
static void Normalise(int32_t x, int32_t y, float* nx, float* ny) {
    *nx = s_tr.width ? float(x) / float(s_tr.width) : 0.0f;
    *ny = s_tr.height ? 1.0f - float(y + 1) / float(s_tr.height) : 0.0f;
}

// Drops every locking button at once and pushes 1 (released).
static void EvtOsUnlockMouse(EvtQueue* posted) {
    OsInputShowCursor();
    s_tr.lockMask = 0;
    uint32_t released = 1;
    Push(posted, kEvtMouseLock, 4, &released);
}

// Modifiers are updated before the payload is built, so a modifier's own key-down reports it held.
static void KeyDown(EvtQueue* posted, uint32_t key, uint32_t flag) {
    BitSet(&s_tr.keys, key, true);
    if (key < 3)
        s_tr.modifiers |= 1u << key;
    EvtKeyInfo info = {key, flag, s_tr.modifiers};
    Push(posted, kEvtKeyDown, sizeof info, &info);
}

// A block of the input method becomes the event's payload (its header and
// data) and is freed here. The composition event leads with the record's x.
static void PushImeBlock(EvtQueue* posted, const OsInputRecord& r) {
    // The event size comes from the header's byte counts, e.g. a composition with 100 text and 8
    // clause bytes sends 4 lead bytes plus the header size plus 108.
    ASSERT(r.block);
    uint32_t kind, bytes, leadSize = 0;
    uint32_t lead = uint32_t(r.x);
    if (r.type == kOsInputImeComposition) {
        ImeCompositionHeader header;
        memcpy(&header, r.block, sizeof header);
        kind = kEvtImeComposition;
        bytes = sizeof header + header.textBytes + header.clauseBytes;
        leadSize = 4;
    } else if (r.type == kOsInputImeReading) {
        ImeReadingHeader header;
        memcpy(&header, r.block, sizeof header);
        kind = kEvtImeReading;
        bytes = sizeof header + header.bytes;
    } else {
        ImeCandidateHeader header;
        memcpy(&header, r.block, sizeof header);
        kind = r.type == kOsInputImeCandidates ? kEvtImeCandidates : kEvtImeCandidatesChanged;
        bytes = sizeof header + header.stringBytes;
        ASSERT(bytes <= kImeCandidateBlockBytes);
    }
    // An event's size is 16 bits: a composition text grown past it is
    // not sent rather than cut.
    if (bytes > 0xFFFF - leadSize)
        LogPrintfA(2, "EvtOsPump(): IME record %u of %u bytes dropped", r.type, bytes);
    else if (leadSize)
        EvtQueuePush(posted, kind, leadSize, &lead, bytes, r.block, (posted->flags & kEvtQueueExternal) != 0);
    else
        Push(posted, kind, bytes, r.block);
    // The block is freed on every path, the dropped one included.
    MemFree(r.block);
}

static void EvtOsTranslate(const OsInputRecord& r, EvtQueue* posted) {
    switch (r.type) {
    case kOsInputImeCandidates:
    case kOsInputImeCandidatesChanged:
    case kOsInputImeReading:
    case kOsInputImeComposition:
        PushImeBlock(posted, r);
        break;
    case kOsInputChar:
    case kOsInputImeChar: {
        // The character is cut to 16 bits; r.b and the current modifiers follow.
        EvtCharInfo info = {uint16_t(r.a), 0, r.b, s_tr.modifiers};
        Push(posted, r.type == kOsInputChar ? kEvtChar : kEvtImeChar, sizeof info, &info);
        break;
    }
    case kOsInputUser8000:
        Push(posted, kEvtUser8000, 0, nullptr);
        break;
    case kOsInputUser8001:
        Push(posted, kEvtUser8001, 0, nullptr);
        break;
    case kOsInputImeCandidatesClosed:
        Push(posted, kEvtImeCandidatesClosed, 0, nullptr);
        break;
    case kOsInputImeReadingClosed:
        Push(posted, kEvtImeReadingClosed, 0, nullptr);
        break;
    case kOsInputImeMode:
    case kOsInputImeState: {
        // Words 1 and 2 are what EvtTrackInputState later keeps as the IME mode and language kind.
        uint32_t words[3] = {uint32_t(r.x), r.a, r.b};
        Push(posted, r.type == kOsInputImeMode ? kEvtImeMode : kEvtImeState, sizeof words, words);
        break;
    }
    case kOsInputKeyDown:
        KeyDown(posted, r.a, r.b);
        break;
    // A key-up for a key not marked held is dropped. Print Screen is the exception: it gets a
    // synthesised key-down first, then its key-up.
    case kOsInputKeyUp: {
        uint32_t key = r.a;
        if (!ArrayBitsTest(s_tr.keys, key)) {
            // Windows sends no key-down for Print Screen.
            if (key != kOsKeyPrintScreen)
                break;
            KeyDown(posted, key, 0);
        }
        BitSet(&s_tr.keys, key, false);
        if (key < 3)
            s_tr.modifiers &= ~(1u << key);
        EvtKeyInfo info = {key, r.b, s_tr.modifiers};
        Push(posted, kEvtKeyUp, sizeof info, &info);
        break;
    }
    case kOsInputFocusLost:
        Push(posted, kEvtFocusLost, 0, nullptr);
        break;
    case kOsInputFocusGained:
        Push(posted, kEvtFocusGained, 0, nullptr);
        break;
    case kOsInputActivate:
        // Nonzero r.a means activation, and nothing is pushed for it.
        if (r.a)
            break;
        // Keys held while the window loses activation never see their
        // key-up: release them now, in increasing key code.
        for (uint32_t word = 0; word < s_tr.keys.Count(); ++word) {
            for (uint32_t bit = 0; bit < 32; ++bit) {
                if (s_tr.keys[word] & (1u << bit)) {
                    // Key code 37 is word 1, bit 5. Each key-up carries flag 0x4000 and the
                    // modifiers as held before any release, since they are cleared only after the
                    // loop.
                    EvtKeyInfo info = {word * 32 + bit, 0x4000, s_tr.modifiers};
                    Push(posted, kEvtKeyUp, sizeof info, &info);
                }
            }
        }
        s_tr.keys.Clear();
        s_tr.modifiers = 0;
        break;
    case kOsInputActivateApp: {
        uint32_t active = r.a ? 1 : 0;
        Push(posted, kEvtActivate, 4, &active);
        break;
    }
    // A second down for a held button is ignored. While locked, the pushed event carries the
    // infinite x with the last y.
    case kOsInputButtonDown: {
        uint32_t bit = 1u << r.a;
        if (s_tr.buttons & bit)
            break;
        if (s_tr.lockMask)
            s_tr.x = std::numeric_limits<float>::infinity();  // the next unlocked move always reports
        else
            Normalise(r.x, r.y, &s_tr.x, &s_tr.y);
        s_tr.buttons |= bit;
        PushMouse(posted, kEvtMouseDown, r.a, r.b, s_tr.x, s_tr.y);
        break;
    }
    case kOsInputMouseLeave:
        Push(posted, kEvtMouseLeave, 0, nullptr);
        break;
    case kOsInputMouseMove:
        if (s_tr.lockMask) {
            // Locked moves report deltas relative to the window, y negated to grow upward: r.x 8
            // at width 800 gives 0.01.
            float dx = s_tr.width ? float(r.x) / float(s_tr.width) : 0.0f;
            float dy = s_tr.height ? -float(r.y) / float(s_tr.height) : 0.0f;
            PushMouse(posted, kEvtMouseLockedMove, 5, 0, dx, dy);
        } else {
            float x, y;
            // At width 800 and height 600, pixel (400, 0) gives (0.5, 1 - 1/600) and row 599 gives
            // y 0. An unchanged position pushes nothing.
            Normalise(r.x, r.y, &x, &y);
            if (x == s_tr.x && y == s_tr.y)
                break;
            s_tr.x = x;
            s_tr.y = y;
            PushMouse(posted, kEvtMouseMove, 5, 0, x, y);
        }
        break;
    case kOsInputButtonUp: {
        uint32_t bit = 1u << r.a;
        if (!(s_tr.buttons & bit))
            break;
        // A button that held the lock leaves the position as it was. Releasing the last locking
        // button shows the cursor; otherwise only the released event is pushed.
        if (s_tr.lockMask & bit) {
            s_tr.lockMask &= ~bit;
            if (!s_tr.lockMask) {
                EvtOsUnlockMouse(posted);
            } else {
                uint32_t released = 1;
                Push(posted, kEvtMouseLock, 4, &released);
            }
        } else {
            Normalise(r.x, r.y, &s_tr.x, &s_tr.y);
        }
        s_tr.buttons &= ~bit;
        PushMouse(posted, kEvtMouseUp, r.a, 0, s_tr.x, s_tr.y);
        break;
    }
    // Unlocks first, then pushes a button-up at the last position for each held button 0..4.
    case kOsInputCaptureLost:
        if (s_tr.lockMask)
            EvtOsUnlockMouse(posted);
        for (uint32_t button = 0; button <= 4; ++button) {
            if (s_tr.buttons & (1u << button)) {
                s_tr.buttons &= ~(1u << button);
                PushMouse(posted, kEvtMouseUp, button, 0, s_tr.x, s_tr.y);
            }
        }
        break;
    case kOsInputWheel:
        // Wheel events are not reported while the cursor is locked.
        if (s_tr.lockMask)
            break;
        Normalise(r.x, r.y, &s_tr.x, &s_tr.y);
        PushMouse(posted, kEvtMouseWheel, r.a, 0, s_tr.x, s_tr.y);
        break;
    case kOsInputMove: {
        int32_t at[2] = {r.x, r.y};
        Push(posted, kEvtWindowMove, sizeof at, at);
        break;
    }
    case kOsInputSize: {
        // These sizes scale every later position and locked delta; zero gives 0 coordinates.
        s_tr.width = r.x;
        s_tr.height = r.y;
        int32_t size[2] = {r.x, r.y};
        Push(posted, kEvtWindowSize, sizeof size, size);
        break;
    }
    case kOsInputTimer:
        break;  // the ticks of the native dialog windows' timers
    default:
        // Candidate pages, reading strings and compositions carry blocks of
        // the input method, which does not produce them yet.
        ASSERT(false);
        break;
    }
}

// OS messages are pumped until none remain or a quit is seen. All records are then translated, so
// they reach the queue before the shutdown event that closes it.
void EvtOsPump(EvtQueue* posted) {
    uint32_t quit = 0;
    while (!quit && OsInputPumpMessage(&quit)) {
    }
    OsInputRecord record;
    while (OsInputNextRecord(&record))
        EvtOsTranslate(record, posted);
    if (quit)
        EvtQueuePushDefault(posted, kEvtShutdown, 0, nullptr);
}

static void EvtOsLockMouse(EvtQueue* posted, uint32_t button) {
    // Locks only a button the translator still holds, and only when hiding the cursor succeeds.
    // Several buttons may hold the lock together.
    ASSERT(s_dispatched.buttons != 0);
    if (!(s_tr.buttons & (1u << button)) || !OsInputHideCursor())
        return;
    s_tr.lockMask |= 1u << button;
    uint32_t locked = 0;
    Push(posted, kEvtMouseLock, 4, &locked);
}

void EvtLockMouse(uint32_t button) {
    EvtContext* context = EvtCurrentContext();
    ASSERT(button <= 4);
    // Playback contexts ignore lock requests, so replay never hides the real cursor.
    if (context->flags & kEvtCtxPlayback)
        return;
    EvtOsLockMouse(&context->posted, button);
}

// Payloads are read at fixed sizes: 12 bytes for keys (key, flag, modifiers) and 24 for mouse
// events, whose word 4 is the button mask. Locked moves and other kinds change nothing.
void EvtTrackInputState(uint32_t kind, const void* payload) {
    uint32_t words[6];
    switch (kind) {
    case kEvtKeyDown:
    case kEvtKeyUp:
        memcpy(words, payload, 12);
        // Keys out of range still update the modifiers.
        if (words[0] < kOsKeyCount)
            BitSet(&s_dispatched.keys, words[0], kind == kEvtKeyDown);
        s_dispatched.modifiers = words[2];
        break;
    case kEvtMouseDown:
    case kEvtMouseMove:
    case kEvtMouseUp:
    case kEvtMouseWheel:
        memcpy(words, payload, 24);
        s_dispatched.buttons = words[4];
        break;
    case kEvtWindowSize:
        memcpy(&s_dispatched.window, payload, 8);
        break;
    case kEvtImeMode:
        memcpy(words, payload, 12);
        s_dispatched.imeMode[0] = words[1];
        s_dispatched.imeMode[1] = words[2];
        break;
    default:
        break;
    }
}

uint32_t EvtIsKeyDown(uint32_t key) {
    ASSERT(key < kOsKeyCount);
    // The range check also answers 0 for an out-of-range key when ASSERT does not stop.
    return key < kOsKeyCount && ArrayBitsTest(s_dispatched.keys, key) ? 1 : 0;
}

uint32_t EvtIsKeyToggled(uint32_t key) {
    ASSERT(key == kOsKeyCapsLock);
    // Read from the OS, not from dispatched events, so replay does not change it.
    return key == kOsKeyCapsLock ? OsInputIsCapsLockToggled() : 0;
}

uint32_t EvtIsMouseButtonDown(uint32_t button) {
    ASSERT(button <= 4);
    return button <= 4 && (s_dispatched.buttons & (1u << button)) ? 1 : 0;
}

void EvtGetWindowSize(EvtSize* size) {
    ASSERT(size);
    *size = s_dispatched.window;
}

uint32_t EvtGetImeMode() { return s_dispatched.imeMode[0]; }
uint32_t EvtGetImeLanguageKind() { return s_dispatched.imeMode[1]; }

// A later dispatched kEvtImeMode event overwrites these values.
void EvtSetImeMode(uint32_t a, uint32_t b) {
    s_dispatched.imeMode[0] = a;
    s_dispatched.imeMode[1] = b;
}

// Clears both states and the OS input layer's own state.
void EvtResetInputState() {
    s_tr.keys.Clear();
    s_tr.modifiers = s_tr.buttons = s_tr.lockMask = 0;
    s_tr.x = s_tr.y = 0.0f;
    s_tr.width = s_tr.height = 0;
    s_dispatched.keys.Clear();
    s_dispatched.modifiers = s_dispatched.buttons = 0;
    s_dispatched.window = {};
    s_dispatched.imeMode[0] = s_dispatched.imeMode[1] = 0;
    OsInputReset();
}
