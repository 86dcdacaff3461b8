#include "Log.h"
#include "EdError.h"
#include "List.h"
#include "Mem.h"
#include "OsLock.h"
#include "OsStr.h"
#include "Str.h"
#include "Time.h"
#include <cstdio>
#include <new>

constexpr uint32_t kLineMax = 1024;  // characters, terminator included
constexpr uint32_t kReaderMarker = 4;  // in the level field: a reader, not a line
constexpr uint32_t kThrottleMs = 10000;

// The queue holds lines and readers in one list, in arrival order; a reader
// stands just before the next line it will return (or the line it returned
// last, with its flag set).
struct LogNode {
    ListLink link;
    uint32_t level;  // 0 to 3, or kReaderMarker
};

// Node first, so that a node's address is its line's or its reader's.
struct LogLine {
    LogNode node;
    uint32_t bytes;  // of the whole node, for the queue's cap
    wchar_t text[1];
};

struct LogReader {
    LogNode node;
    uint32_t returned;  // the line after this node was handed out last
};

namespace {

struct ThrottleEntry {
    ListLink link;
    const char* file;
    int line;
    uint32_t time;
    wchar_t text[1];
};

struct LogState {
    OsLock lock;
    LogSink sinks[4] = {};
    uint32_t readers = 0;
    uint32_t queueBytes = 0;
    List queue{LIST_OFFSET(LogNode, link)};
    List throttle{LIST_OFFSET(ThrottleEntry, link)};

    LogState() { OsLockInit(&lock); }
};

}  // namespace

// Built by its first user, which may be another module's static initialiser,
// and never destroyed: a crash report reads the log on any thread, also
// while the process exits. Placed in static storage, it registers no
// destructor, so building it never needs the runtime's exit lock, which an
// exiting main thread holds.
static LogState& State() {
    alignas(LogState) static char storage[sizeof(LogState)];
    static LogState* state = new (storage) LogState;
    return *state;
}

namespace {

// Built at start-up at the latest; at process exit frees the queued lines
// and the throttle entries. The lock and the empty lists stay usable, and
// nothing is freed while a failure report may be reading the queue.
struct LogLifetime {
    LogLifetime() { State(); }
    ~LogLifetime() {
        if (EdIsReporting())
            return;
        LogState& s = State();
        OsLockEnter(&s.lock);
        for (LogNode* node = ListFirstAs<LogNode>(&s.queue); node;) {
            LogNode* next = ListNextAs<LogNode>(&s.queue, node);
            // Readers belong to whoever opened them; the line one was
            // given last goes too, so it has none to step over.
            if (node->level == kReaderMarker) {
                reinterpret_cast<LogReader*>(node)->returned = 0;
            } else {
                s.queueBytes -= reinterpret_cast<LogLine*>(node)->bytes;
                ListUnlinkElement(&s.queue, node);
                MemFree(node);
            }
            node = next;
        }
        while (void* entry = ListFirst(&s.throttle)) {
            ListUnlinkElement(&s.throttle, entry);
            MemFree(entry);
        }
        OsLockLeave(&s.lock);
    }
} s_lifetime;

}  // namespace

static void Dispatch(int level, const wchar_t* text) {
    LogState& s = State();
    for (LogSink sink : s.sinks) {
        if (sink)
            sink(level, text);
    }
}

void LogVPrintfW(int level, const wchar_t* format, va_list args) {
    ASSERT(format && args && level >= 0 && level <= 3);
    wchar_t line[kLineMax];
    StrVPrintfW(line, kLineMax, format, args);
    Dispatch(level, line);
}

void LogVPrintfA(int level, const char* format, va_list args) {
    ASSERT(format && args && level >= 0 && level <= 3);
    char narrow[kLineMax];
    StrVPrintfA(narrow, kLineMax, format, args);
    wchar_t line[kLineMax];
    OsAnsiToWide(line, narrow, kLineMax);
    Dispatch(level, line);
}

void LogPrintfA(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintfA(level, format, args);
    va_end(args);
}

void LogPrintfW(int level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogVPrintfW(level, format, args);
    va_end(args);
}

void LogAddSink(LogSink sink) {
    ASSERT(sink);
    LogState& s = State();
    OsLockEnter(&s.lock);
    for (LogSink& slot : s.sinks) {
        if (!slot) {
            slot = sink;
            break;
        }
    }
    OsLockLeave(&s.lock);
}

void LogRemoveSink(LogSink sink) {
    ASSERT(sink);
    LogState& s = State();
    OsLockEnter(&s.lock);
    for (LogSink& slot : s.sinks) {
        if (slot == sink) {
            slot = nullptr;
            break;
        }
    }
    OsLockLeave(&s.lock);
}

void LogStandardErrorSink(int level, const wchar_t* text) {
    fwprintf(stderr, L"(%d) %ls\n", level, text);
}

static bool IsReader(const LogNode* node) {
    return node->level == kReaderMarker;
}

// Under the lock. Lines before the first reader have been passed by every
// reader.
static void Trim(LogState& s) {
    while (LogNode* node = ListFirstAs<LogNode>(&s.queue)) {
        if (IsReader(node))
            break;
        s.queueBytes -= reinterpret_cast<LogLine*>(node)->bytes;
        ListUnlinkElement(&s.queue, node);
        MemFree(node);
    }
}

// Under the lock. The start-up's reader never reads, so without a cap every
// line of a long run would stay queued, and the crash report, which starts
// at the oldest, would be cut before the newest. The oldest lines go first;
// only the line a reader was last given stays, as its text is still in use.
static void Cap(LogState& s) {
    bool given = false;  // some reader standing just before this line was given it
    LogNode* node = ListFirstAs<LogNode>(&s.queue);
    while (node && s.queueBytes > kLogQueueMaxBytes) {
        LogNode* next = ListNextAs<LogNode>(&s.queue, node);
        if (IsReader(node)) {
            given = given || reinterpret_cast<LogReader*>(node)->returned;
        } else {
            if (!given) {
                s.queueBytes -= reinterpret_cast<LogLine*>(node)->bytes;
                ListUnlinkElement(&s.queue, node);
                MemFree(node);
            }
            given = false;
        }
        node = next;
    }
}

static void QueueSink(int level, const wchar_t* text) {
    uint32_t length = StrLenW(text);
    uint32_t bytes = uint32_t(offsetof(LogLine, text)) + (length + 1) * sizeof(wchar_t);
    LogLine* line = static_cast<LogLine*>(MEM_ALLOC(bytes, 0));
    ListLinkConstruct(&line->node.link, LIST_OFFSET(LogNode, link));
    line->node.level = uint32_t(level);
    line->bytes = bytes;
    MemCopy(line->text, text, (length + 1) * sizeof(wchar_t));
    LogState& s = State();
    OsLockEnter(&s.lock);
    ListInsert(&s.queue, line, kListBefore, nullptr);
    s.queueBytes += bytes;
    Cap(s);
    OsLockLeave(&s.lock);
}

LogReader* LogReaderOpen(uint32_t flags) {
    LogReader* reader = static_cast<LogReader*>(MEM_ALLOC(sizeof(LogReader), 0));
    ListLinkConstruct(&reader->node.link, LIST_OFFSET(LogNode, link));
    reader->node.level = kReaderMarker;
    reader->returned = 0;
    LogState& s = State();
    OsLockEnter(&s.lock);
    if (flags & kLogReaderFromOldest)
        ListInsert(&s.queue, reader, kListAfter, nullptr);
    else
        ListInsert(&s.queue, reader, kListBefore, nullptr);
    // Under the lock (it is recursive), so that a second reader opened at
    // the same time cannot miss a line.
    if (s.readers++ == 0)
        LogAddSink(QueueSink);
    OsLockLeave(&s.lock);
    return reader;
}

const wchar_t* LogReaderNext(LogReader* reader, int* level) {
    ASSERT(reader && level);
    LogState& s = State();
    OsLockEnter(&s.lock);
    LogLine* found = nullptr;
    for (LogNode* node = ListNextAs<LogNode>(&s.queue, &reader->node); node; node = ListNextAs<LogNode>(&s.queue, node)) {
        if (IsReader(node))
            continue;
        if (reader->returned) {
            reader->returned = 0;  // this one was handed out by the last call
            continue;
        }
        found = reinterpret_cast<LogLine*>(node);
        break;
    }
    const wchar_t* text = nullptr;
    if (found) {
        ListInsert(&s.queue, reader, kListBefore, found);
        reader->returned = 1;
        *level = int(found->node.level);
        text = found->text;
    } else {
        ListInsert(&s.queue, reader, kListBefore, nullptr);
        reader->returned = 0;
        *level = int(kReaderMarker);
    }
    Trim(s);
    OsLockLeave(&s.lock);
    return text;
}

void LogReaderClose(LogReader* reader) {
    ASSERT(reader);
    LogState& s = State();
    OsLockEnter(&s.lock);
    ListUnlinkElement(&s.queue, reader);
    MemFree(reader);
    Trim(s);
    if (--s.readers == 0)
        LogRemoveSink(QueueSink);
    OsLockLeave(&s.lock);
}

// Under the lock: true when the same report is still fresh; otherwise the
// report is remembered.
static bool ThrottleIsDuplicate(LogState& s, const char* file, int line, const wchar_t* text) {
    uint32_t now = TimeGetMs();
    while (ThrottleEntry* entry = ListFirstAs<ThrottleEntry>(&s.throttle)) {
        if (now - entry->time < kThrottleMs)
            break;
        ListUnlinkElement(&s.throttle, entry);
        MemFree(entry);
    }
    for (auto* entry = ListFirstAs<ThrottleEntry>(&s.throttle); entry; entry = ListNextAs(&s.throttle, entry)) {
        if (entry->file == file && entry->line == line && StrCompareW(entry->text, text) == 0)
            return true;
    }
    uint32_t length = StrLenW(text);
    auto* entry = static_cast<ThrottleEntry*>(
        MEM_ALLOC(uint32_t(offsetof(ThrottleEntry, text)) + (length + 1) * sizeof(wchar_t), 0));
    ListLinkConstruct(&entry->link, LIST_OFFSET(ThrottleEntry, link));
    entry->file = file;
    entry->line = line;
    entry->time = now;
    MemCopy(entry->text, text, (length + 1) * sizeof(wchar_t));
    ListInsert(&s.throttle, entry, kListBefore, nullptr);
    return false;
}

static void ReportThrottled(const char* file, int line, const wchar_t* text) {
    LogState& s = State();
    OsLockEnter(&s.lock);
    bool duplicate = ThrottleIsDuplicate(s, file, line, text);
    OsLockLeave(&s.lock);
    if (!duplicate)
        LogPrintfW(1, L"%s", text);
}

void LogReportThrottled(int level, const char* file, int line, const char* format, ...) {
    ASSERT(format && level >= 0 && level <= 3);
    char narrow[kLineMax];
    va_list args;
    va_start(args, format);
    StrVPrintfA(narrow, kLineMax, format, args);
    va_end(args);
    wchar_t text[kLineMax];
    OsAnsiToWide(text, narrow, kLineMax);
    ReportThrottled(file, line, text);
}

void LogReportThrottledW(int level, const char* file, int line, const wchar_t* format, ...) {
    ASSERT(format && level >= 0 && level <= 3);
    wchar_t text[kLineMax];
    va_list args;
    va_start(args, format);
    StrVPrintfW(text, kLineMax, format, args);
    va_end(args);
    ReportThrottled(file, line, text);
}

void DebugTrace(const char*, int, const wchar_t*, ...) {}
