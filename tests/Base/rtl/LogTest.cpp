/*
 * Drives the logging module: narrow and wide printf calls are formatted, cut to 1023 characters
 * and handed with their level to at most four sink callbacks. Readers share one queue, each
 * starting at the current end or at the oldest line. The queue fills only while a reader is open
 * and is capped by bytes, dropping the oldest lines first. Throttled reports, keyed by text, line
 * and file address, drop repeats within 10000 ms, which a fixture tests under a stopped clock.
 */
#include "Log.h"
#include "ExeTime.h"
#include "Prop.h"
#include "Str.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Collect appends each sink call here; the tests clear it first because it is shared.
std::vector<std::pair<int, std::wstring>> g_seen;
void Collect(int level, const wchar_t* text) {
    g_seen.emplace_back(level, text);
}
void Other(int, const wchar_t*) {}

// Lines a reader has still to return, with their levels.
std::vector<std::pair<int, std::wstring>> Drain(LogReader* reader) {
    std::vector<std::pair<int, std::wstring>> lines;
    int level = -1;
    while (const wchar_t* text = LogReaderNext(reader, &level))
        lines.emplace_back(level, text);
    // The final call, which returns null, sets the level to 4 even when no line came.
    EXPECT_EQ(4, level);
    return lines;
}

using Lines = std::vector<std::pair<int, std::wstring>>;

}  // namespace

// %S takes a wide string in the narrow format. Inputs of 1500 narrow and 1024 wide characters both
// come out as exactly 1023, and after the sink is removed nothing more reaches it.
TEST(Log, FormatsBothWidthsAndCutsAt1023) {
    g_seen.clear();
    LogAddSink(Collect);
    LogPrintfA(2, "Func(): %s %d %S", "narrow", 7, L"wide");
    LogPrintfW(0, L"%s=%u", L"x", 12u);
    std::string longNarrow(1500, 'n');
    LogPrintfA(3, "%s", longNarrow.c_str());
    std::wstring longWide(1024, L'w');
    LogPrintfW(1, L"%s", longWide.c_str());
    LogRemoveSink(Collect);
    LogPrintfA(2, "not seen");
    ASSERT_EQ(4u, g_seen.size());
    EXPECT_EQ(Lines::value_type(2, L"Func(): narrow 7 wide"), g_seen[0]);
    EXPECT_EQ(Lines::value_type(0, L"x=12"), g_seen[1]);
    EXPECT_EQ(std::wstring(1023, L'n'), g_seen[2].second);
    EXPECT_EQ(3, g_seen[2].first);
    EXPECT_EQ(std::wstring(1023, L'w'), g_seen[3].second);
}

// Three fillers and Other take all four slots, so adding Collect is silently ignored until
// removing Other frees one.
TEST(Log, AtMostFourSinks) {
    g_seen.clear();
    static void (*const kFillers[])(int, const wchar_t*) = {
        [](int, const wchar_t*) {}, [](int, const wchar_t*) {}, [](int, const wchar_t*) {},
    };
    for (auto f : kFillers)
        LogAddSink(f);
    LogAddSink(Other);
    LogAddSink(Collect);  // the fifth: dropped
    LogPrintfA(2, "one");
    EXPECT_TRUE(g_seen.empty());
    LogRemoveSink(Other);
    LogAddSink(Collect);  // takes the freed slot
    LogPrintfA(2, "two");
    EXPECT_EQ(1u, g_seen.size());
    for (auto f : kFillers)
        LogRemoveSink(f);
    LogRemoveSink(Collect);
    LogRemoveSink(Collect);  // not there any more: ignored
}

// A reader opened with 0 starts at the current end, and each drain returns only what was logged
// since the last one.
TEST(Log, ReaderFromNowSeesOnlyNewLines) {
    LogReader* reader = LogReaderOpen(0);
    EXPECT_EQ(Lines(), Drain(reader));
    LogPrintfA(2, "first");
    EXPECT_EQ(Lines({{2, L"first"}}), Drain(reader));
    EXPECT_EQ(Lines(), Drain(reader));
    LogPrintfW(1, L"second");
    LogPrintfW(0, L"third");
    EXPECT_EQ(Lines({{1, L"second"}, {0, L"third"}}), Drain(reader));
    LogReaderClose(reader);
}

TEST(Log, ReaderFromOldestSkipsOtherReaders) {
    LogReader* keeper = LogReaderOpen(0);
    LogPrintfA(2, "a");
    LogReader* middle = LogReaderOpen(0);
    LogPrintfA(1, "b");
    int level;
    EXPECT_STREQ(L"b", LogReaderNext(middle, &level));
    // From the oldest, this reader gets every queued line, whatever the other readers have read;
    // closing it and middle leaves keeper's lines intact.
    LogReader* crash = LogReaderOpen(kLogReaderFromOldest);
    LogPrintfA(0, "c");
    EXPECT_EQ(Lines({{2, L"a"}, {1, L"b"}, {0, L"c"}}), Drain(crash));
    EXPECT_EQ(Lines({{0, L"c"}}), Drain(middle));
    LogReaderClose(crash);
    LogReaderClose(middle);
    EXPECT_EQ(Lines({{2, L"a"}, {1, L"b"}, {0, L"c"}}), Drain(keeper));
    LogReaderClose(keeper);
}

TEST(Log, ClosingTheLastReaderFreesTheQueue) {
    LogReader* reader = LogReaderOpen(0);
    LogPrintfA(2, "kept while a reader is open");
    LogReaderClose(reader);
    // With no reader open nothing is queued, so a later from-oldest reader finds nothing.
    LogPrintfA(2, "not queued: no reader");
    LogReader* later = LogReaderOpen(kLogReaderFromOldest);
    EXPECT_EQ(Lines(), Drain(later));
    LogReaderClose(later);
}

// The text handed out stays valid while the reader stands on it, even when
// the cap drops every other old line.
TEST(Log, QueueIsCappedByBytesOldestFirst) {
    LogReader* idle = LogReaderOpen(0);     // like the start-up's reader
    LogReader* reading = LogReaderOpen(0);
    LogPrintfA(2, "held");
    int level;
    const wchar_t* held = LogReaderNext(reading, &level);
    ASSERT_STREQ(L"held", held);
    std::string filler(999, 'f');
    // Each line is a five-digit index plus 999 characters, counted as about 2000 bytes, so this
    // logs about twice the cap.
    const uint32_t lines = 2 * kLogQueueMaxBytes / 2000;  // twice what the cap holds
    for (uint32_t i = 0; i < lines; ++i)
        LogPrintfA(2, "%05u%s", i, filler.c_str());
    EXPECT_STREQ(L"held", held);
    Lines all = Drain(idle);
    ASSERT_GT(all.size(), 100u);
    // Well over 100 but under three quarters of the lines survive, so old lines were dropped.
    EXPECT_LT(all.size(), lines * 3 / 4);
    EXPECT_EQ(L"held", all.front().second);  // the one a reader was given
    char last[8];
    StrPrintfA(last, sizeof(last), "%05u", lines - 1);
    EXPECT_EQ(0u, all.back().second.find(std::wstring(last, last + 5)));  // the newest stay
    Lines rest = Drain(reading);
    // reading already took held, so it has every other surviving line.
    EXPECT_EQ(all.size() - 1, rest.size());
    LogReaderClose(reading);
    LogReaderClose(idle);
}

// Time stands still in a context of its own with the clock override.
class LogThrottleTest : public testing::Test {
protected:
    // Saves the thread's slots, installs a fresh interactive context and pins its clock with an
    // override, so throttling sees time pass only when a test advances it. TearDown undoes each
    // step, restoring the slots before destroying the context.
    void SetUp() override {
        saved_ = ExeThreadGetSlots();
        context_ = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(context_);
        TimeUseContextClock();
        TimeOverrideSet(5000, 126227808000000000ull);
        g_seen.clear();
        LogAddSink(Collect);
    }
    void TearDown() override {
        LogRemoveSink(Collect);
        TimeUseRealClock();
        ExeThreadSetSlots(saved_);
        PropContextDestroy(context_);
    }
    void* saved_ = nullptr;
    PropContext* context_ = nullptr;
};

TEST_F(LogThrottleTest, RepeatsWithin10000MsAreDropped) {
    static const char kFile[] = "GrMaterial.cpp";
    // The report is passed level 2 yet logged at level 1. The repeat 9999 ms later is dropped, and
    // at exactly 10000 ms it is logged again.
    LogReportThrottled(2, kFile, 40, "Missing texture %u", 7u);
    TimeOverrideAdvance(9999);
    LogReportThrottled(2, kFile, 40, "Missing texture %u", 7u);
    EXPECT_EQ(Lines({{1, L"Missing texture 7"}}), g_seen);  // logged at level 1
    TimeOverrideAdvance(1);  // 10,000 ms after the first
    LogReportThrottled(0, kFile, 40, "Missing texture %u", 7u);
    EXPECT_EQ(2u, g_seen.size());

    // Another text, line or file (by address) is another report.
    static const char kOtherFile[] = "GrMaterial.cpp";
    // A different argument, a different line, and an equal file name at another address each log,
    // bringing the count to 5.
    LogReportThrottled(2, kFile, 40, "Missing texture %u", 8u);
    LogReportThrottled(2, kFile, 41, "Missing texture %u", 7u);
    LogReportThrottled(2, kOtherFile, 40, "Missing texture %u", 7u);
    EXPECT_EQ(5u, g_seen.size());
    LogReportThrottledW(2, kFile, 40, L"Missing texture %u", 7u);  // the same text, wide
    EXPECT_EQ(5u, g_seen.size());
    // The formatted result is taken as text: the % in the argument passes through, again at level
    // 1.
    LogReportThrottledW(2, kFile, 40, L"%s", L"100% finished text");
    EXPECT_EQ(Lines::value_type(1, L"100% finished text"), g_seen.back());
}

TEST_F(LogThrottleTest, LongReportsAreCut) {
    std::string longNarrow(2000, 'n');
    // Throttled reports are cut to 1023 characters too; the two differ in text, so both are
    // logged.
    LogReportThrottled(2, "a", 1, "%s", longNarrow.c_str());
    std::wstring longWide(1024, L'w');
    LogReportThrottledW(2, "a", 1, L"%s", longWide.c_str());
    ASSERT_EQ(2u, g_seen.size());
    EXPECT_EQ(std::wstring(1023, L'n'), g_seen[0].second);
    EXPECT_EQ(std::wstring(1023, L'w'), g_seen[1].second);
}

TEST(LogDeathTest, Misuse) {
    // Each of these asserts in Log.cpp: levels 4 and -1 for printf, level 5 for throttled reports,
    // null format strings, null sinks, and a null reader.
    EXPECT_EXIT(LogPrintfA(4, "x"), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(LogPrintfW(-1, L"x"), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(LogPrintfA(2, nullptr), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(LogAddSink(nullptr), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(LogRemoveSink(nullptr), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(LogReaderClose(nullptr), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(LogReportThrottled(5, "a", 1, "x"), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(LogReportThrottledW(2, "a", 1, nullptr), testing::ExitedWithCode(1), "/Log\\.cpp\\(\\d+\\)");
}
