#pragma once
#include <cstdint>

// The event system runs the game loop. Its unit is the event context: a
// property set whose slot 3 holds the context record, with its own handler
// lists, queues, timers and clock. Game code runs only on a context's turn,
// on the pump's thread; other threads reach it by posting (EvtPost).

struct EvtContext;

enum EvtType : uint32_t {
    kEvtActivate = 0,         // u32 active
    kEvtTimeStep = 1,         // u32 dt ms
    kEvtDraw = 2,             // u32 dt ms; extra = the two frame counters
    kEvtChar = 3,             // EvtCharInfo
    kEvtStart = 4,            // EvtStartHeader + start record
    kEvtMouseLock = 5,        // u32 0 locked, 1 released
    kEvtShutdown = 6,         // no payload
    kEvtFrameMismatch = 7,    // 4 x u32
    kEvtUser8000 = 8,
    kEvtUser8001 = 9,
    kEvtImeCandidates = 15,
    kEvtImeCandidatesClosed = 16,
    kEvtImeCandidatesChanged = 17,
    kEvtImeChar = 18,
    kEvtImeMode = 19,
    kEvtImeReading = 20,
    kEvtImeReadingClosed = 21,
    kEvtImeState = 22,
    kEvtImeComposition = 23,
    kEvtKeyDown = 25,         // EvtKeyInfo
    kEvtKeyUp = 26,           // EvtKeyInfo
    kEvtFocusLost = 27,
    kEvtMouseLockedMove = 28, // EvtMouseInfo, relative motion
    kEvtMouseDown = 29,
    kEvtMouseLeave = 30,
    kEvtMouseMove = 31,
    kEvtMouseUp = 32,
    kEvtMouseWheel = 33,
    kEvtWindowMove = 34,      // {i32 x, i32 y}
    kEvtPosted = 35,          // EvtPostHeader + bytes
    kEvtFocusGained = 36,
    kEvtWindowSize = 37,      // {i32 width, i32 height}
    kEvtPlaybackEnd = 38,
    kEvtTimer = 39,           // reserved for timer callbacks
    kEvtSignal = 40,
    kEvtFrameCounters = 41,
    kEvtTypeCount = 42,
    kEvtHandlerListCount = 40,
};

constexpr uint32_t kEvtInfoReplayed = 1;
constexpr uint32_t kEvtInfoExternal = 2;

struct EvtInfo {
    uint32_t flags;  // kEvtInfoReplayed | kEvtInfoExternal
    uint32_t kind;
    uint32_t size;   // of the payload
    uint32_t* stop;  // a handler that writes nonzero here ends the dispatch
    void* extra;     // the frame counters for kind 2, else null
};

using EvtHandler = void (*)(const EvtInfo* info, const void* payload);

// Payloads. Mouse positions are fractions of the window: x from the left,
// y from the bottom.
struct EvtCharInfo {
    uint16_t character;
    uint16_t reserved;
    uint32_t repeat;     // 0x4000 when the key was already down
    uint32_t modifiers;  // kEvtModAlt | kEvtModCtrl | kEvtModShift
};
struct EvtKeyInfo {
    uint32_t key;        // key code 0..116
    uint32_t flag;       // repeat (down) or previous state (up): 0x4000 or 0
    uint32_t modifiers;
};
struct EvtMouseInfo {
    uint32_t button;     // 0 left, 1 middle, 2 right, 3 and 4 extra, 5 none; wheel: the delta
    uint32_t doubleClick;
    float x;
    float y;
    uint32_t buttons;    // bit = button down
    uint32_t modifiers;
};
struct EvtStartHeader {
    uint64_t fileTime;
    uint32_t clockMs;
    uint32_t recordSize;
};
struct EvtPostHeader {
    uint32_t code;
    uint32_t target;
    uint32_t size;
};
static_assert(sizeof(EvtCharInfo) == 12 && sizeof(EvtKeyInfo) == 12 && sizeof(EvtMouseInfo) == 24);
static_assert(sizeof(EvtStartHeader) == 16 && sizeof(EvtPostHeader) == 12);

constexpr uint32_t kEvtModAlt = 1;
constexpr uint32_t kEvtModCtrl = 2;
constexpr uint32_t kEvtModShift = 4;

// Handlers of the current context. Higher priorities run first, equal ones
// in hooking order. Kind 39 belongs to the timers and cannot be hooked.
void EvtHookEvent(uint32_t kind, EvtHandler handler, int32_t priority);
void EvtUnhookEvent(uint32_t kind, EvtHandler handler);

// From any thread: queues a kind-35 event {code, target, size} + the bytes
// for the context's next turn. 1 queued (or dropped by a playback context:
// target 0), 0 when the context has ended (its queue is closed).
// total size + 12 must stay within 65,535 bytes: larger posts assert.
uint32_t EvtPost(EvtContext* context, uint32_t target, uint32_t code, const void* data, uint32_t size);
uint32_t EvtPostGather(EvtContext* context, uint32_t target, uint32_t code, uint32_t count,
                       const void* const* pieces, const uint32_t* sizes);

// One-shot callbacks on the current context's clock, run by its draw event.
// The payload is {u32 data, f32 seconds since creation}.
void EvtTimerCreate(EvtHandler callback, uint32_t data, float delaySeconds);
// Removes the first timer with both callback and data equal.
void EvtTimerCancel(EvtHandler callback, uint32_t data);

// Contexts and the pump.
// The main context: created on a thread with no current property set; the
// start handler gets kind 4 on its first turn. A non-empty recording path
// is kept for the recorder.
EvtContext* EvtStart(EvtHandler start, uint32_t recordSize, const void* record, const wchar_t* recordingPath);
// The playback context: replays the event log at path (every record, then
// it ends) through the start handler's context. Created on a thread with no
// current property set. An unreadable, malformed or foreign log fails an
// assertion naming the path.
EvtContext* EvtPlaybackStart(EvtHandler start, const wchar_t* path);
// Time steps of the current playback context no longer wait for real time.
void EvtSetUnpaced();
// From any thread: a live context records signal number (> 0) as event 40;
// a playback context holds its replay at a recorded 40 until the same
// number is signalled here.
void EvtSignal(EvtContext* context, uint32_t number);
void EvtRequestQuit();
void EvtPostShutdown();
void EvtSetFrameRate(uint32_t framesPerSecond);  // 0: unpaced
uint64_t EvtGetFramePeriodUs();
EvtContext* EvtGetContext();                     // the calling thread's, or null
void EvtSetMapId(uint32_t id);
// Runs once on the pump's thread when the main context is freed.
void EvtSetMainExitHook(void (*hook)());
void EvtWake(EvtContext* context);
void EvtWakeAt(EvtContext* context, uint32_t timeMs);
// The pump of the executive (worker 1 or 2): ms until it wants to run
// again, 0 at once, 0xFFFFFFFF no wish.
uint32_t EvtPump(uint32_t nowMs, uint32_t worker);
uint32_t EvtIsPlayback();  // the current context replays a recording

// Input as dispatched (so it also holds during playback).
uint32_t EvtIsKeyDown(uint32_t key);          // key code <= 116
uint32_t EvtIsKeyToggled(uint32_t key);       // only Caps Lock (5)
uint32_t EvtIsMouseButtonDown(uint32_t button);  // <= 4
struct EvtSize {
    int32_t width;
    int32_t height;
};
void EvtGetWindowSize(EvtSize* size);
uint32_t EvtGetImeMode();
// The second word of the input-method pair: the kind of language the
// input method writes (EvtGetImeMode answers the first, its open state
// and conversion).
uint32_t EvtGetImeLanguageKind();
void EvtSetImeMode(uint32_t a, uint32_t b);
// Locks the cursor while that button is held; nothing in playback.
void EvtLockMouse(uint32_t button);
