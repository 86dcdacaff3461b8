#pragma once
#include "EvtApi.h"
#include "Array.h"
#include "List.h"
#include "OsLock.h"
#include "PriQ.h"
#include <cstdint>

// The event system's own records: only Evt*.cpp and the tests see them.

// Queue of event records, pushed by any thread, read on the pump's thread.
// Records are {u16 kind word (bit 15 external), u16 size, payload}, each at
// a 4-byte aligned position of one block, never spanning two.
struct EvtQueueBlock {
    ListLink link;
    uint32_t read;
    uint32_t write;
    uint32_t capacity;  // data bytes behind the header
    uint32_t pad;
};

constexpr uint32_t kEvtQueueClosed = 1;    // a shutdown event was pushed: every later push is refused
constexpr uint32_t kEvtQueueExternal = 2;  // default external bit of pushes without one
constexpr uint32_t kEvtQueueBlockBytes = 8192;
constexpr uint32_t kEvtExternalBit = 0x8000;

struct EvtQueue {
    uint32_t flags = 0;
    OsLock lock;
    List blocks{LIST_OFFSET(EvtQueueBlock, link)};
    List spares{LIST_OFFSET(EvtQueueBlock, link)};
};

void EvtQueueInit(EvtQueue* queue, uint32_t flags);
void EvtQueueFree(EvtQueue* queue);
// 1 pushed, 0 refused (closed). size + extraSize must fit in 16 bits.
uint32_t EvtQueuePush(EvtQueue* queue, uint32_t kind, uint32_t size, const void* payload, uint32_t extraSize,
                      const void* extra, bool external);
uint32_t EvtQueuePushDefault(EvtQueue* queue, uint32_t kind, uint32_t size, const void* payload);
uint32_t EvtQueuePostRecord(EvtQueue* queue, uint32_t target, uint32_t code, uint32_t count,
                            const void* const* pieces, const uint32_t* sizes);
bool EvtQueueIsEmpty(EvtQueue* queue);
uint32_t EvtQueueBytes(EvtQueue* queue);  // unread record bytes
void EvtQueueSetExternal(EvtQueue* queue, bool external);
uint8_t* EvtQueueBlockData(EvtQueueBlock* block);

// Reads detached blocks without the queue's lock, so other threads go on
// pushing meanwhile.
struct EvtQueueReader {
    EvtQueue* queue;
    List blocks{LIST_OFFSET(EvtQueueBlock, link)};
};
void EvtQueueReaderAttach(EvtQueueReader* reader, EvtQueue* queue);
// False when every record was read.
bool EvtQueueReaderNext(EvtQueueReader* reader, const void** payload, uint32_t* kind, uint32_t* size,
                        bool* external);
void EvtQueueReaderStepBack(EvtQueueReader* reader, uint32_t kind, uint32_t size, bool external);
void EvtQueueReaderClose(EvtQueueReader* reader);

// Handler lists, one per kind 0..39. Dispatch walks with a cursor node of
// its own, so handlers may hook, unhook and nest dispatches.
struct EvtHandlerNode {
    uint32_t marker;  // 0 handler, 1 dispatch cursor
    EvtHandler handler;
    int32_t priority;
    ListLink link;
};
struct EvtHandlerTable {
    List lists[kEvtHandlerListCount];
};
void EvtHandlerTableInit(EvtHandlerTable* table);
void EvtHandlerTableFree(EvtHandlerTable* table);
void EvtHandlerAdd(EvtHandlerTable* table, uint32_t kind, EvtHandler handler, int32_t priority);
void EvtHandlerRemove(EvtHandlerTable* table, uint32_t kind, EvtHandler handler);
void EvtDispatchHandlers(EvtHandlerTable* table, uint32_t infoFlags, uint32_t kind, uint32_t size,
                         const void* payload, void* extra);

// Context flags.
constexpr uint32_t kEvtCtxMain = 0x1;
constexpr uint32_t kEvtCtxPlayback = 0x4;
constexpr uint32_t kEvtCtxEndOnExhaust = 0x10;
constexpr uint32_t kEvtCtxStarted = 0x40;
constexpr uint32_t kEvtCtxEnding = 0x80;
constexpr uint32_t kEvtCtxReplayed = 0x100;
constexpr uint32_t kEvtCtxExternal = 0x200;
constexpr uint32_t kEvtCtxHoldingStep = 0x400;
constexpr uint32_t kEvtCtxPlaybackEndSent = 0x800;
constexpr uint32_t kEvtCtxUnpaced = 0x1000;

constexpr uint32_t kEvtMaxWaitMs = 600000;  // also the largest time step
constexpr uint32_t kEvtMaxPumpWaitMs = 16;
constexpr uint32_t kEvtRecordingPathChars = 260;

// Recording: the events a context sends, as event-log records {u8 type
// (kind, bit 7 external), u16 length for the variable kinds, payload}, kept
// in a chain of blocks until the context ends and they are saved.
struct EvtRecBlock {
    ListLink link;
    uint32_t used;
    uint32_t capacity;  // data bytes behind the header
};
struct EvtRecorder {
    List blocks{LIST_OFFSET(EvtRecBlock, link)};
    uint32_t total = 0;  // record bytes of every block
    uint32_t limit = 0;
};
constexpr uint32_t kEvtRecLimit = 0x500000;
constexpr uint32_t kEvtRecBlockBytes = 8192;
constexpr uint32_t kEvtRecMagic = 0x65767472;  // "rtve"
constexpr uint32_t kEvtRecHeaderBytes = 8;
constexpr uint32_t kEvtRecVariable = 0xFFFF;
constexpr uint8_t kEvtRecExternalBit = 0x80;

// Payload size of each kind in the log, kEvtRecVariable for those with a
// u16 length field.
uint32_t EvtRecPayloadSize(uint32_t kind);
// 1 appended, 0 when the limit would be passed (nothing appended).
uint32_t EvtRecAppend(EvtRecorder* recorder, uint32_t kind, uint32_t size, const void* payload, bool external);
void EvtRecFree(EvtRecorder* recorder);
// Writes the log (header and records) to a new owner-only file. 1 saved;
// 0 with one logged line.
uint32_t EvtRecSave(const EvtRecorder* recorder, const wchar_t* path);

enum EvtRecParseResult : uint32_t {
    kEvtRecParsed,
    kEvtRecIncomplete,  // the bytes end inside the record: nothing consumed
    kEvtRecInvalid,     // a kind beyond the table: logged, the parse ends
};
// Reads the record at *cursor and moves the cursor past it when parsed.
EvtRecParseResult EvtRecParse(const uint8_t** cursor, const uint8_t* end, const void** payload, uint32_t* kind,
                              uint32_t* size, bool* external);
enum EvtRecHeaderResult : uint32_t { kEvtRecHeaderOk, kEvtRecHeaderInvalid, kEvtRecHeaderWrongBuild };
EvtRecHeaderResult EvtRecParseHeader(const void* data, uint32_t size, uint32_t* buildId);

// A producer of recorded events for a playback context. Start runs once,
// at the context's creation with its property set current; Feed runs on
// each turn while the source is attached and answers whether it delivered
// bytes (0: the context destroys it).
class EvtPlaybackSource {
public:
    virtual void Destroy() = 0;
    virtual void Start(EvtContext* context) = 0;
    virtual uint32_t Feed(uint32_t queuedBytes) = 0;

protected:
    ~EvtPlaybackSource() = default;
};

// Parses records from bytes into the context's playback queue and wakes
// it; *length becomes the bytes consumed. 0 when the queue refused a record
// (it closes at a recorded shutdown).
uint32_t EvtPlaybackFeed(EvtContext* context, const void* bytes, uint32_t* length);
// The turn's replay: records in order until one must wait, or up to and
// including one draw event.
void EvtRunPlayback(EvtContext* context);
// 1 consumed, 0 not yet (the record stays first).
uint32_t EvtPlaybackDispatch(EvtContext* context, uint32_t kind, uint32_t size, const void* payload, bool external);

struct EvtContext {
    uint32_t flags;
    struct PropContext* props;
    EvtHandlerTable handlers;
    EvtQueue posted;
    EvtQueue playback;
    PriQ timers;
    PriQLink runLink;  // key = due time (ms), sequence = turn sequence of its last queueing
    uint32_t frameCounters[2];
    uint32_t waitMs;
    uint32_t lastTurnMs;
    uint32_t createdMs;
    uint32_t gameTimeMs;
    uint32_t startTimeMs;
    uint64_t frameStamp;  // performance counter at the start of the frame period
    uint32_t mapId;
    uint32_t pinnedWorker;  // 0 none, else 1 or 2
    OsLock signalLock;
    ArrayBits signals{64};
    uint32_t awaitedSignal;
    EvtPlaybackSource* source;  // owned; null once exhausted
    EvtRecorder recorder;
    wchar_t recordingPath[kEvtRecordingPathChars];
};

// Record of a context without its property set or pump accounting.
EvtContext* EvtContextRecordAlloc();
void EvtContextRecordFree(EvtContext* context);
// The calling thread's context; asserts that one exists.
EvtContext* EvtCurrentContext();

// Sending on the context's turn: input state, the built-in effect, then the
// handlers.
void EvtSend(EvtContext* context, uint32_t kind, uint32_t size, const void* payload, bool replayed, bool external);
void EvtRunPosted(EvtContext* context);

// Timers.
void EvtTimerQueueInit(PriQ* timers);
void EvtTimerQueueFree(PriQ* timers);
void EvtTimerRun(PriQ* timers, uint32_t gameTimeMs);
// Game-time ms until the first timer is due, false with none pending.
bool EvtTimerFirstDue(PriQ* timers, uint32_t* dueMs);

// Input.
void EvtTrackInputState(uint32_t kind, const void* payload);
void EvtOsPump(EvtQueue* posted);
void EvtResetInputState();  // for tests: forget keys, buttons and sizes

// The turn sequence before its increment (interlocked: any thread).
uint32_t EvtNextSequence();

// Process-wide state of the run queue.
struct EvtRunState {
    OsLock lock;
    PriQ queue;                   // in EvtContextBefore's order
    volatile uint32_t sequence;   // changed only by interlocked add
    uint32_t quit;
    uint32_t contexts;
    uint32_t frameRate;
    uint64_t framePeriodUs;
    void (*mainExitHook)();
};
extern EvtRunState g_evtRun;
// The clock that paces the main context's frames: the performance counter
// and its counts per second, or a test's own pair (nulls put the counter
// back), under which a frame period passes only when the test says so.
void EvtSetFrameClock(uint64_t (*counter)(), uint64_t (*frequency)());
uint64_t EvtFrameClockRead();
uint64_t EvtFrameClockFrequency();
void EvtRequeueLocked(EvtContext* context);
// Under the event lock: every queued context becomes due at timeMs, each
// keeping its sequence.
void EvtWakeAll(uint32_t timeMs);

// The run queue's order, which is the queue's own: the earlier due time
// first (by wrap-around difference), with equal due times the lower
// sequence first.
inline bool EvtContextBefore(const EvtContext* a, const EvtContext* b) {
    return PriQBefore(&a->runLink, &b->runLink);
}

// Contexts and turns.
EvtContext* EvtContextCreate(uint32_t flags, EvtHandler start, uint32_t recordSize, const void* record,
                             const wchar_t* recordingPath, EvtPlaybackSource* source = nullptr);
uint32_t EvtContextQueue(EvtContext* context);  // 0 while quitting
void EvtContextDestroy(EvtContext* context);
uint32_t EvtTurn(EvtContext* context, uint32_t now);  // 0: the context ended and is gone
// The slot-3 create and destroy functions of the property sets.
void* EvtContextAlloc();
void EvtContextFree(void* context);

// What the pump needs of the executive; tests replace it to drive the pump
// by hand (null restores the executive's).
struct EvtExecutiveOps {
    void (*registerPump)(uint32_t (*pump)(uint32_t nowMs, uint32_t worker));
    void (*unregisterPump)(uint32_t (*pump)(uint32_t nowMs, uint32_t worker));
    void (*quit)();
    void (*sleep)(uint32_t ms);
};
void EvtSetExecutiveOps(const EvtExecutiveOps* ops);
