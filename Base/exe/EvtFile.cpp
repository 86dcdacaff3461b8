#include "EvtLocal.h"
#include "EdError.h"
#include "ExeTime.h"
#include "File.h"
#include "Ime.h"
#include "Log.h"
#include "Mem.h"
#include "Path.h"
#include "Str.h"
#include <cstdarg>
#include <cstring>
#include <new>

// Playback: the file source loads an event log whole; the playback queue
// holds its records; each turn of the playback context replays them up to
// one frame, holding a time step until real time catches up and a recorded
// signal until the live one arrives.

[[noreturn]] static void EvtFileFail(int line, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));

// A playback file that cannot be replayed ends the run with its reason.
static void EvtFileFail(int line, const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    StrVPrintfA(message, sizeof message, format, args);
    va_end(args);
    AssertFail(message, __FILE__, line);
}

// Kind 24 has no producer; logs may still hold it.
constexpr uint32_t kEvtUnused24 = 24;

namespace {

class EvtFileSource final : public EvtPlaybackSource {
public:
    explicit EvtFileSource(const wchar_t* path) { StrCopyW(m_path, path, kEvtRecordingPathChars); }

    void Destroy() override {
        Close();
        this->~EvtFileSource();
        MemFree(this);
    }

    void Start(EvtContext* context) override {
        ASSERT(!m_context && !m_file);
        m_context = context;
        m_file = FileOpen(m_path, kFileRead, nullptr);
        if (!m_file)
            EvtFileFail(__LINE__, "Failed to open playback file '%S'", m_path);
        uint32_t size = 0;
        m_data = static_cast<const uint8_t*>(FileReadAll(m_file, &size));
        m_end = m_data + size;
        uint32_t found = 0;
        switch (EvtRecParseHeader(m_data, size, &found)) {
        case kEvtRecHeaderOk:
            break;
        case kEvtRecHeaderInvalid:
            EvtFileFail(__LINE__, "Invalid playback file '%S'", m_path);
        case kEvtRecHeaderWrongBuild:
            EvtFileFail(__LINE__, "Incorrect build id for playback file '%S': found %u, expected %u", m_path, found,
                        GetBuildId());
        }
        m_read = m_data + kEvtRecHeaderBytes;
        // Replays as fast as frames can be drawn.
        EvtSetUnpaced();
    }

    uint32_t Feed(uint32_t) override {
        ASSERT(m_context && m_file);
        uint32_t length = uint32_t(m_end - m_read);
        EvtPlaybackFeed(m_context, m_read, &length);
        ASSERT(length <= uint32_t(m_end - m_read));
        m_read += length;
        return length != 0;
    }

private:
    void Close() {
        if (!m_file)
            return;
        if (m_data)
            FileFreeData(m_file, m_data);
        HandleClose(m_file);
        m_file = nullptr;
        m_data = m_read = m_end = nullptr;
    }

    EvtContext* m_context = nullptr;
    const uint8_t* m_read = nullptr;
    const uint8_t* m_data = nullptr;
    HFile m_file = nullptr;
    wchar_t m_path[kEvtRecordingPathChars];
    const uint8_t* m_end = nullptr;
};

}  // namespace

EvtContext* EvtPlaybackStart(EvtHandler start, const wchar_t* path) {
    ASSERT(!ExeThreadGetSlots());
    ASSERT(start && path);
    void* block = MemAlloc(sizeof(EvtFileSource), kMemZero, "EvtApi", __LINE__);
    auto* source = new (block) EvtFileSource(path);
    EvtContext* context =
        EvtContextCreate(kEvtCtxMain | kEvtCtxPlayback | kEvtCtxEndOnExhaust, start, 0, nullptr, nullptr, source);
    if (!EvtContextQueue(context)) {
        EvtContextDestroy(context);
        return nullptr;
    }
    return context;
}

void EvtSetUnpaced() { EvtCurrentContext()->flags |= kEvtCtxUnpaced; }

void EvtSignal(EvtContext* context, uint32_t number) {
    ASSERT(context);
    if (!(context->flags & kEvtCtxPlayback)) {
        // Recorded when dispatched, so that playback knows where to wait.
        EvtQueuePushDefault(&context->posted, kEvtSignal, 4, &number);
        if (!(context->flags & kEvtCtxMain))
            EvtWake(context);
        return;
    }
    OsLockEnter(&context->signalLock);
    ArrayBitsSetField(&context->signals, number, 1, 1);
    bool awaited = context->awaitedSignal == number;
    OsLockLeave(&context->signalLock);
    if (awaited)
        EvtWake(context);
}

static bool SignalArrived(EvtContext* context, uint32_t number) {
    OsLockEnter(&context->signalLock);
    bool arrived = ArrayBitsTest(context->signals, number);
    OsLockLeave(&context->signalLock);
    return arrived;
}

// Payloads whose inner sizes the dispatch and the handlers rely on: the log
// is outside input, so a record that would break them ends the records.
static bool RecordIsSound(uint32_t kind, uint32_t size, const void* payload) {
    if (kind == kEvtStart) {
        EvtStartHeader header;
        if (size < sizeof header)
            return false;
        memcpy(&header, payload, sizeof header);
        return header.fileTime != 0 && header.recordSize == size - sizeof header;
    }
    if (kind == kEvtPosted) {
        EvtPostHeader header;
        if (size < sizeof header)
            return false;
        memcpy(&header, payload, sizeof header);
        return header.size == size - sizeof header;
    }
    // The input method's payloads: a header whose sizes account for the rest.
    if (kind == kEvtImeCandidates || kind == kEvtImeCandidatesChanged) {
        ImeCandidateHeader header;
        if (size < sizeof header)
            return false;
        memcpy(&header, payload, sizeof header);
        return header.stringBytes == size - sizeof header;
    }
    if (kind == kEvtImeReading) {
        ImeReadingHeader header;
        if (size < sizeof header)
            return false;
        memcpy(&header, payload, sizeof header);
        return header.bytes == size - sizeof header && header.count <= header.bytes / 4;
    }
    if (kind == kEvtImeComposition) {
        ImeCompositionHeader header;
        if (size < 4 + sizeof header)
            return false;
        memcpy(&header, static_cast<const uint8_t*>(payload) + 4, sizeof header);
        uint32_t rest = size - 4 - sizeof header;
        return header.textBytes <= rest && header.clauseBytes == rest - header.textBytes &&
               header.clauseCount <= header.clauseBytes / sizeof(ImeClause);
    }
    return true;
}

uint32_t EvtPlaybackFeed(EvtContext* context, const void* bytes, uint32_t* length) {
    ASSERT(context && length && (bytes || !*length));
    auto* start = static_cast<const uint8_t*>(bytes);
    const uint8_t* end = start + *length;
    const uint8_t* cursor = start;
    uint32_t result = 1;
    for (;;) {
        const uint8_t* at = cursor;
        const void* payload;
        uint32_t kind, size;
        bool external;
        EvtRecParseResult parsed = EvtRecParse(&at, end, &payload, &kind, &size, &external);
        if (parsed == kEvtRecParsed && !RecordIsSound(kind, size, payload)) {
            LogPrintfA(2, "Event log file invalid");
            parsed = kEvtRecInvalid;
        }
        if (parsed == kEvtRecInvalid) {
            // Nothing after a bad type byte can be framed: the rest is
            // dropped, so the fault is reported once.
            cursor = end;
            break;
        }
        if (parsed != kEvtRecParsed)
            break;
        if (!EvtQueuePush(&context->playback, kind, size, payload, 0, nullptr, external)) {
            result = 0;
            break;
        }
        cursor = at;
    }
    *length = uint32_t(cursor - start);
    EvtWake(context);
    return result;
}

uint32_t EvtPlaybackDispatch(EvtContext* context, uint32_t kind, uint32_t size, const void* payload, bool external) {
    switch (kind) {
    case kEvtTimeStep:
        // The clock starts with the log's start record, which a recording
        // writes before any step: a step before it has no clock to advance
        // and is dropped.
        if (!(context->flags & kEvtCtxStarted)) {
            LogPrintfA(2, "Event log file invalid: a time step before the start");
            return 1;
        }
        context->flags &= ~kEvtCtxHoldingStep;
        if (!(context->flags & kEvtCtxUnpaced)) {
            uint32_t dt;
            memcpy(&dt, payload, 4);
            uint32_t recorded = context->gameTimeMs - context->startTimeMs + dt;
            uint32_t real = context->lastTurnMs - context->createdMs;
            if (recorded > real) {
                context->waitMs = recorded - real;
                context->flags |= kEvtCtxHoldingStep;
                return 0;
            }
        }
        break;
    case kEvtDraw:
        // Live events (window messages) belong to the frame being replayed.
        EvtRunPosted(context);
        if (context->flags & kEvtCtxEnding)
            return 0;
        break;
    case kEvtShutdown:
    case kEvtUnused24:
    case kEvtPlaybackEnd:
        // The end of the records ends the playback, not a recorded end.
        return 1;
    case kEvtStart:
        // The context clock is set once: a second start in a log is dropped.
        if (context->flags & kEvtCtxStarted)
            return 1;
        break;
    case kEvtSignal: {
        uint32_t number;
        memcpy(&number, payload, 4);
        OsLockEnter(&context->signalLock);
        context->awaitedSignal = number;
        OsLockLeave(&context->signalLock);
        if (!SignalArrived(context, number))
            return 0;
        OsLockEnter(&context->signalLock);
        context->awaitedSignal = 0;
        OsLockLeave(&context->signalLock);
        break;
    }
    default:
        break;
    }
    EvtSend(context, kind, size, payload, true, external);
    return 1;
}

void EvtRunPlayback(EvtContext* context) {
    EvtQueueReader reader;
    EvtQueueReaderAttach(&reader, &context->playback);
    const void* payload;
    uint32_t kind, size;
    bool external;
    while (EvtQueueReaderNext(&reader, &payload, &kind, &size, &external)) {
        if (!EvtPlaybackDispatch(context, kind, size, payload, external)) {
            EvtQueueReaderStepBack(&reader, kind, size, external);
            break;
        }
        // One frame per turn.
        if (kind == kEvtDraw)
            break;
    }
    EvtQueueReaderClose(&reader);
}
