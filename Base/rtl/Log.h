#pragma once
#include <cstdarg>
#include <cstdint>

// The one logging facility. Levels 0 to 3; modules log recoverable failures
// at level 2. A line is cut to 1023 characters and handed, as wide text, to
// at most four sinks. Any thread may log.
void LogPrintfA(int level, const char* format, ...);
void LogPrintfW(int level, const wchar_t* format, ...);
void LogVPrintfA(int level, const char* format, va_list args);
void LogVPrintfW(int level, const wchar_t* format, va_list args);

// Sinks are called on the logging thread without the log's lock, so each
// must be safe for concurrent calls. A fifth sink is dropped silently.
using LogSink = void (*)(int level, const wchar_t* text);
void LogAddSink(LogSink sink);
void LogRemoveSink(LogSink sink);  // a sink not added is ignored; null asserts
// Writes each line to the standard error; the client does not add it, tools
// and tests may.
void LogStandardErrorSink(int level, const wchar_t* text);

// Readers walk the queue of logged lines. While any reader is open every
// new line is queued; lines go once every reader has passed them, and the
// oldest go first when the queue outgrows kLogQueueMaxBytes (the crash
// report could not hold more).
struct LogReader;
constexpr uint32_t kLogReaderFromOldest = 1;  // else only lines logged from now on
constexpr uint32_t kLogQueueMaxBytes = 0x100000;
LogReader* LogReaderOpen(uint32_t flags);
// The next line, or null (level then 4) when the reader has seen them all.
// The text stays valid until the reader's next call or its closing.
const wchar_t* LogReaderNext(LogReader* reader, int* level);
void LogReaderClose(LogReader* reader);

// Logs at level 1 unless the same text came from the same source position
// (the file compared by address) within the last 10,000 ms. The level is
// only checked.
void LogReportThrottled(int level, const char* file, int line, const char* format, ...);
void LogReportThrottledW(int level, const char* file, int line, const wchar_t* format, ...);

// Trace messages for a debugger's eyes: they never reach a sink or a file,
// so the call costs nothing beyond its arguments.
void DebugTrace(const char* file, int line, const wchar_t* format, ...);
