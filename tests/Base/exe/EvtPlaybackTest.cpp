/*
 * Records a run of the event pump to a file in one child process, replays it in others, and
 * compares the per-event logs the children write beside it. Each child first calls UseFakes, which
 * fixes the millisecond clock and the file time and counts quits. Start, passed as the start
 * callback, hooks the logged kinds, and Draw writes two frame counters, one of which differs on a
 * chosen draw. The parent tests share a temporary folder with the children through an environment
 * variable, and they also craft header-only, malformed and unreadable files. The bare-context
 * tests drive EvtPlaybackDispatch, EvtSignal and EvtPlaybackFeed directly.
 */
#include "EvtTestSupport.h"
#include "EdError.h"
#include "ExeIo.h"
#include "Log.h"
#include "LogWatch.h"
#include "OsTime.h"
#include "TempFolderTest.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

// Recording and replaying runs of the event pump. The event system's
// process-wide state (the quit flag is never cleared) makes every run a
// child process; a child answers 0 or the line of its first failed check.
#define CHECK(cond)           \
    do {                      \
        if (!(cond))          \
            return __LINE__;  \
    } while (0)

namespace {

const wchar_t kFolderVariable[] = L"VT_TEST_EVT_FOLDER";

// Names are appended to the result with no separator added; an unset variable leaves the buffer
// zeroed and gives an empty folder.
std::wstring Folder() {
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(kFolderVariable, folder, MAX_PATH);
    return folder;
}

// A missing file reads as empty; otherwise 64 KiB chunks are appended until ReadFile fails or
// reports zero bytes at the end.
std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[65536];
    DWORD read;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

// CREATE_ALWAYS replaces any existing file, and the bytes go out in a single WriteFile call.
void WriteAll(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

struct FakeExecutive {
    // Raised only by the fake quit op; PumpUntilQuit and the children's checks read it.
    int quits;
} s_exe;

// What FakeMs returns: UseFakes sets it, and the paced child moves it forward with each turn.
uint32_t s_ms;
uint32_t FakeMs() { return s_ms; }
uint64_t RealCounter() { return OsTimeCounter(); }
uint64_t RealFrequency() { return OsTimeCounterFrequency(); }
uint64_t FakeFileTime() { return 0x01D0000000000000ull; }
const ExeTimeSource kFakeClock = {FakeMs, RealCounter, RealFrequency, FakeFileTime};
// Of the four ops only the third does anything: it counts quits.
const EvtExecutiveOps kFakeOps = {
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [](uint32_t (*)(uint32_t, uint32_t)) {},
    [] { ++s_exe.quits; },
    [](uint32_t) {},
};

// Each child calls this before starting a context, so recording and replays begin from the same
// millisecond value.
void UseFakes() {
    s_ms = 0x12345678;
    ExeTimeSetSource(&kFakeClock);
    EvtSetExecutiveOps(&kFakeOps);
}

// One line per dispatched event: kind, info flags, payload bytes in hex.
std::vector<std::string> s_lines;
uint32_t s_draws;
uint32_t s_mismatchDraw;  // the draw whose live counters differ, 0 none

// Kind 1, flags 3 and payload 05 00 00 00 print as "1 3 05000000": a space comes before each group
// of four bytes, because only i % 4 == 0 adds one.
void LogEvent(const EvtInfo* info, const void* payload) {
    std::string line = std::to_string(info->kind) + " " + std::to_string(info->flags);
    auto* bytes = static_cast<const uint8_t*>(payload);
    char hex[4];
    for (uint32_t i = 0; i < info->size; ++i) {
        snprintf(hex, sizeof hex, "%02x", bytes[i]);
        line += (i % 4 ? "" : " ") + std::string(hex);
    }
    s_lines.push_back(line);
}

// info->extra is taken as two counters. The first gets the running draw count; the second gets 7,
// or 99 on the draw numbered s_mismatchDraw, so a replay against a recording of 7 sees exactly one
// difference.
void Draw(const EvtInfo* info, const void* payload) {
    LogEvent(info, payload);
    ++s_draws;
    auto* counters = static_cast<uint32_t*>(info->extra);
    counters[0] = s_draws;
    counters[1] = s_draws == s_mismatchDraw ? 99 : 7;
}

// The start event itself is logged too, before the hooks for the other kinds and for draws are
// installed.
void Start(const EvtInfo* info, const void* payload) {
    LogEvent(info, payload);
    for (uint32_t kind : {kEvtTimeStep, kEvtChar, kEvtShutdown, kEvtFrameMismatch, kEvtKeyDown, kEvtPosted,
                          kEvtPlaybackEnd})
        EvtHookEvent(kind, LogEvent, 0);
    EvtHookEvent(kEvtDraw, Draw, 0);
}

// Every line is written with a trailing newline, which LoadLines relies on because it keeps only
// text that a newline ends.
void SaveLines(const wchar_t* name) {
    std::string text;
    for (const auto& l : s_lines)
        text += l + "\n";
    WriteAll(Folder() + name, text);
}

std::vector<std::string> LoadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    std::string text = ReadAll(path);
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Runs at most 1000 turns, each 1 ms after the last, and stops as soon as a quit is counted; it
// returns the last time pumped.
uint32_t PumpUntilQuit(uint32_t now) {
    for (int i = 0; i < 1000 && !s_exe.quits; ++i)
        EvtPump(++now, 1);
    return now;
}

// A live run: input, posts with and without a target, a signal from the
// file client, then the quit that ends and saves it.
TEST_CHILD(EvtPlaybackRecord) {
    UseFakes();
    std::wstring path = Folder() + L"run.rec";
    // Everything this context dispatches is recorded to run.rec.
    EvtContext* main = EvtStart(Start, 3, "abc", path.c_str());
    uint32_t now = main->createdMs;
    // The first turn runs at the creation time itself.
    CHECK(EvtPump(now, 1) == 0);
    for (uint32_t frame = 1; frame <= 6; ++frame) {
        // Frame f runs 10 + f ms after the previous one, so the six frames end 81 ms after
        // creation.
        now += 10 + frame;
        // Each frame queues a key-down with key f and two posts, one to target 0 and one to target
        // 5; frame 3 also sends signal 3.
        EvtKeyInfo key = {frame, 0, 0};
        CHECK(EvtQueuePushDefault(&main->posted, kEvtKeyDown, sizeof key, &key));
        CHECK(EvtPost(main, 0, 100 + frame, "zero", 4) == 1);
        CHECK(EvtPost(main, 5, 200 + frame, "five", 4) == 1);
        if (frame == 3)
            EvtSignal(main, 3);
        CHECK(EvtPump(now, 1) == 0);
    }
    EvtRequestQuit();
    // The requested quit must reach the fake op exactly once, and the recorded log then ends with
    // the shutdown line "6 2".
    PumpUntilQuit(now);
    CHECK(s_exe.quits == 1);
    SaveLines(L"record.log");
    return 0;
}

TEST_CHILD(EvtPlaybackReplay) {
    UseFakes();
    // The fourth draw writes 99 instead of the recorded 7, which gives the one frame mismatch the
    // parent expects.
    s_mismatchDraw = 4;
    EvtContext* context = EvtPlaybackStart(Start, (Folder() + L"run.rec").c_str());
    CHECK(context && (context->flags & 0x1015) == 0x1015);
    // The live file client's signal; live posts without a target are muted.
    EvtSignal(context, 3);
    // The post is accepted, yet it appears nowhere in the replay log, which must match the
    // recorded one.
    CHECK(EvtPost(context, 0, 9, "live", 4) == 1);
    PumpUntilQuit(context->createdMs);
    CHECK(s_exe.quits == 1);
    SaveLines(L"replay.log");
    return 0;
}

// Paced: no frame is replayed before its recorded time has passed.
bool s_early;
// Early means less real time has passed since creation than game time since the start. With
// created 1000, last turn 1030, start 500 and game time 520, the real 30 ms is not below the
// recorded 20 ms.
void CheckPace(const EvtInfo*, const void*) {
    EvtContext* context = EvtGetContext();
    if (context->lastTurnMs - context->createdMs < context->gameTimeMs - context->startTimeMs)
        s_early = true;
}

void PacedStart(const EvtInfo* info, const void* payload) {
    Start(info, payload);
    EvtHookEvent(kEvtDraw, CheckPace, 1);
}

TEST_CHILD(EvtPlaybackPaced) {
    UseFakes();
    EvtContext* context = EvtPlaybackStart(PacedStart, (Folder() + L"run.rec").c_str());
    // Clearing kEvtCtxUnpaced turns pacing on, and s_ms follows each turn's time so the fake clock
    // and the pump agree.
    context->flags &= ~kEvtCtxUnpaced;
    EvtSignal(context, 3);
    uint32_t now = context->createdMs;
    for (int i = 0; i < 1000 && !s_exe.quits; ++i) {
        s_ms = ++now;
        EvtPump(now, 1);
    }
    CHECK(s_exe.quits == 1);
    CHECK(!s_early);
    SaveLines(L"paced.log");
    return 0;
}

// Without the live signal the replay stops at the recorded one.
TEST_CHILD(EvtPlaybackHold) {
    UseFakes();
    EvtContext* context = EvtPlaybackStart(Start, (Folder() + L"run.rec").c_str());
    uint32_t now = context->createdMs;
    // Fifty turns go past the recorded run's length, yet the replay waits for signal 3 and no quit
    // is counted.
    for (int i = 0; i < 50; ++i)
        EvtPump(++now, 1);
    CHECK(s_exe.quits == 0);
    size_t held = s_lines.size();
    // Frame 3's events up to the post with target 5, and no draw after it.
    CHECK(held > 0 && s_lines.back() == "35 3 cb000000 05000000 04000000 66697665");
    // Further turns add no lines while the signal is awaited.
    for (int i = 0; i < 50; ++i)
        EvtPump(++now, 1);
    CHECK(s_lines.size() == held);
    CHECK(context->awaitedSignal == 3);
    // Other numbers do not release it.
    EvtSignal(context, 4);
    EvtPump(++now, 1);
    CHECK(s_lines.size() == held);
    // The awaited number releases the replay, and the run finishes like the full replay.
    EvtSignal(context, 3);
    PumpUntilQuit(now);
    CHECK(s_exe.quits == 1);
    SaveLines(L"hold.log");
    return 0;
}

TEST_CHILD(EvtPlaybackHeaderOnly) {
    UseFakes();
    // The file holds only the recording header.
    EvtContext* context = EvtPlaybackStart(Start, (Folder() + L"empty.rec").c_str());
    uint32_t now = context->createdMs;
    int turns = 0;
    while (!s_exe.quits && turns < 10) {
        EvtPump(++now, 1);
        ++turns;
    }
    // The replay ends within three turns, and not even Start's own event is logged, so nothing was
    // dispatched.
    CHECK(s_exe.quits == 1 && turns <= 3);
    CHECK(s_lines.empty());
    return 0;
}

int s_invalidLines;
// Counts the log lines that report an invalid event log.
void CountInvalid(int, const wchar_t* text) { s_invalidLines += wcsstr(text, L"Event log file invalid") != nullptr; }

TEST_CHILD(EvtPlaybackInvalidType) {
    UseFakes();
    LogAddSink(CountInvalid);
    EvtContext* context = EvtPlaybackStart(Start, (Folder() + L"invalid.rec").c_str());
    PumpUntilQuit(context->createdMs);
    LogRemoveSink(CountInvalid);
    CHECK(s_exe.quits == 1);
    // Exactly one invalid-log line is expected, whichever bad record the parent wrote.
    CHECK(s_invalidLines == 1);
    // The records before the bad type byte were replayed, nothing after it.
    CHECK(s_lines.size() == 3);
    // The start record's line is checked only by kind and flags, and the step carries its recorded
    // 5. The last line is the shutdown that ends the records, so the later step is never replayed.
    CHECK(s_lines[0].substr(0, 4) == "4 1 ");
    CHECK(s_lines[1] == "1 3 05000000");
    CHECK(s_lines[2] == "6 0");
    return 0;
}

struct EvtPlayback : TempFolderTest {
    EvtPlayback() : TempFolderTest(L"EvtPlayback") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        // The children read the shared folder from this variable.
        SetEnvironmentVariableW(kFolderVariable, dir.c_str());
    }
};

// What playback leaves out by design: the recorded shutdown (the end of the
// records ends it instead), and kind 7 where the live frame counters differ.
TEST_F(EvtPlayback, ARecordedRunReplaysTheSameEvents) {
    ASSERT_EQ(0u, TestRunChild("EvtPlaybackRecord"));
    std::string file = ReadAll(Path(L"run.rec"));
    ASSERT_GE(file.size(), 8u);
    // The run file must begin with the 8-byte recording header.
    EXPECT_EQ(kRecordingHeader, file.substr(0, 8));
    std::vector<std::string> recorded = LoadLines(Path(L"record.log"));
    ASSERT_FALSE(recorded.empty());
    // The recorded log ends with the live shutdown, which has flags 2.
    EXPECT_EQ("6 2", recorded.back());
    std::vector<std::string> expected;
    // The expected replay is each recorded line except shutdown lines, with kEvtInfoReplayed ORed
    // into its flags and its payload kept. The end-of-records shutdown with flags 0 follows them.
    for (const auto& line : recorded) {
        // A prefix test: rfind starting at position 0 can only match at the start.
        if (line.rfind("6 ", 0) == 0)
            continue;
        // Live events come back marked replayed, each with its recorded
        // external flag.
        size_t space = line.find(' ');
        uint32_t flags = uint32_t(std::stoul(line.substr(space + 1)));
        size_t rest = line.find(' ', space + 1);
        // A line for an event with no payload has no space after its flags, so nothing is
        // appended.
        expected.push_back(line.substr(0, space) + " " + std::to_string(flags | kEvtInfoReplayed) +
                           (rest == std::string::npos ? "" : line.substr(rest)));
    }
    expected.push_back("6 0");

    ASSERT_EQ(0u, TestRunChild("EvtPlaybackReplay"));
    std::vector<std::string> replayed = LoadLines(Path(L"replay.log"));
    std::vector<std::string> mismatches, others;
    for (const auto& line : replayed)
        (line.rfind("7 ", 0) == 0 ? mismatches : others).push_back(line);
    EXPECT_EQ(expected, others);
    // Recorded {4, 7}, live {4, 99}.
    EXPECT_EQ(std::vector<std::string>({"7 1 04000000 07000000 04000000 63000000"}), mismatches);

    // The held and paced replays must log exactly the same events as the plain replay.
    ASSERT_EQ(0u, TestRunChild("EvtPlaybackHold"));
    EXPECT_EQ(expected, LoadLines(Path(L"hold.log")));
    ASSERT_EQ(0u, TestRunChild("EvtPlaybackPaced"));
    EXPECT_EQ(expected, LoadLines(Path(L"paced.log")));
}

TEST_F(EvtPlayback, AHeaderOnlyFileReplaysNothingAndEnds) {
    WriteAll(Path(L"empty.rec"), kRecordingHeader);
    EXPECT_EQ(0u, TestRunChild("EvtPlaybackHeaderOnly"));
}

// Each case puts one bad record between a valid step and a later step. The child checks that only
// the start and the first step were replayed and that one invalid-log line was written.
TEST_F(EvtPlayback, AnInvalidTypeByteEndsTheRecords) {
    // {file time 0x01D0000000000000, clock 1000, record size 0}
    std::string start = ByteString({4, 16, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x01, 0xE8, 3, 0, 0, 0, 0, 0, 0});
    std::string step = ByteString({0x81, 5, 0, 0, 0});
    std::string later = ByteString({0x81, 6, 0, 0, 0});
    static const struct {
        const char* name;
        std::string bad;
    } kCases[] = {
        {"kind 42", ByteString({0x2A, 1, 2, 3})},
        {"start without a file time", ByteString({4, 16, 0}) + std::string(16, '\0')},
        {"start shorter than its header", ByteString({4, 4, 0, 1, 2, 3, 4})},
        {"start record size beyond the payload", ByteString({4, 16, 0, 0, 0, 0, 0, 0, 0, 0xD0, 1, 0, 0, 0, 0, 9, 0, 0, 0})},
        {"post shorter than its header", ByteString({35, 2, 0, 1, 2})},
        {"post size beyond the payload", ByteString({35, 12, 0, 1, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0})},
        {"candidate page shorter than its header", ByteString({15, 4, 0, 0, 0, 0, 0})},
        {"candidate strings beyond the payload", ByteString({17, 32, 0}) + std::string(28, '\0') + ByteString({2, 0, 0, 0})},
        {"reading shorter than its characters", ByteString({20, 16, 0}) + std::string(4, '\0') + ByteString({3, 0, 0, 0}) +
                                                     std::string(4, '\0') + ByteString({0, 0, 0, 0})},
        {"composition text beyond the payload", ByteString({23, 36, 0}) + std::string(28, '\0') + ByteString({8, 0, 0, 0}) +
                                                     std::string(4, '\0')},
    };
    // Each case rewrites invalid.rec and runs a fresh child, because the event state cannot be
    // reset within one process.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteAll(Path(L"invalid.rec"), kRecordingHeader + start + step + c.bad + later);
        EXPECT_EQ(0u, TestRunChild("EvtPlaybackInvalidType"));
    }
}

// Four failures are covered: a wrong build id, an uppercase opening, a file shorter than its
// header and a missing file. Each exits with code 1 and a message that names the path, followed by
// EvtFile.cpp.
TEST_F(EvtPlayback, UnreadableFilesFailWithTheirPath) {
    WriteAll(Path(L"wrong.rec"), "rtve" + ByteString({0x13, 0x90, 0, 0}));
    WriteAll(Path(L"magic.rec"), "RTVE" + ByteString({0x12, 0x90, 0, 0}));
    WriteAll(Path(L"short.rec"), "rtve");
    EXPECT_EXIT(EvtPlaybackStart(Start, Path(L"wrong.rec").c_str()), testing::ExitedWithCode(1),
                "Incorrect build id for playback file '.*wrong\\.rec': found 36883, expected 36882\n.*EvtFile\\.cpp");
    EXPECT_EXIT(EvtPlaybackStart(Start, Path(L"magic.rec").c_str()), testing::ExitedWithCode(1),
                "Invalid playback file '.*magic\\.rec'\n.*EvtFile\\.cpp");
    EXPECT_EXIT(EvtPlaybackStart(Start, Path(L"short.rec").c_str()), testing::ExitedWithCode(1),
                "Invalid playback file '.*short\\.rec'\n.*EvtFile\\.cpp");
    EXPECT_EXIT(EvtPlaybackStart(Start, Path(L"none.rec").c_str()), testing::ExitedWithCode(1),
                "Failed to open playback file '.*none\\.rec'\n.*EvtFile\\.cpp");
}

// A time step waits until real time since creation has caught up with the
// recorded game time.
TEST_F(EvtBareContext, PlaybackHoldsATimeStepForRealTime) {
    // The step is held for the 15 ms difference: the call returns 0, and game time stays put until
    // the step is sent.
    context->flags = kEvtCtxMain | kEvtCtxPlayback | kEvtCtxStarted;
    context->createdMs = 1000;
    context->lastTurnMs = 1030;
    context->startTimeMs = 500;
    context->gameTimeMs = 520;  // 20 ms recorded so far
    uint32_t dt = 25;           // recorded 45 > real 30
    EXPECT_EQ(0u, EvtPlaybackDispatch(context, kEvtTimeStep, 4, &dt, true));
    EXPECT_EQ(15u, context->waitMs);
    EXPECT_TRUE(context->flags & kEvtCtxHoldingStep);
    EXPECT_EQ(520u, context->gameTimeMs);
}

// A log whose first records come before its start record has no clock to
// step: those steps are dropped with a log line, and the game time stays.
TEST_F(EvtBareContext, PlaybackDropsATimeStepBeforeTheStart) {
    // Without kEvtCtxStarted there is no start record yet, so the step is consumed (it returns 1)
    // and logged as invalid.
    context->flags = kEvtCtxMain | kEvtCtxPlayback | kEvtCtxUnpaced;
    context->gameTimeMs = 520;
    LogWatch log;
    uint32_t dt = 25;
    EXPECT_EQ(1u, EvtPlaybackDispatch(context, kEvtTimeStep, 4, &dt, true));
    EXPECT_EQ(520u, context->gameTimeMs);
    EXPECT_EQ(1, log.Count(L"Event log file invalid: a time step before the start"));
}

// Recorded ends are consumed without being sent.
TEST_F(EvtBareContext, PlaybackConsumesRecordedEnds) {
    context->flags = kEvtCtxMain | kEvtCtxPlayback;
    uint32_t word = 0;
    // Each of these kinds returns 1 and sets neither ending flag; kind 24 carries one word.
    for (uint32_t kind : {uint32_t(kEvtShutdown), 24u, uint32_t(kEvtPlaybackEnd)}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(1u, EvtPlaybackDispatch(context, kind, kind == 24 ? 4 : 0, &word, false));
        EXPECT_FALSE(context->flags & (kEvtCtxEnding | kEvtCtxPlaybackEndSent));
    }
}

TEST_F(EvtBareContext, SignalsOfLiveAndPlaybackContexts) {
    // A live context queues the number as an external signal event, while a playback context only
    // sets its bit in signals.
    context->flags = kEvtCtxMain;
    EvtSignal(context, 70);
    auto records = EvtDrain(&context->posted);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(uint32_t(kEvtSignal), records[0].kind);
    EXPECT_TRUE(records[0].external);
    EXPECT_EQ(70u, records[0].As<uint32_t>());
    // A playback context keeps the number (the set grows) and queues
    // nothing.
    context->flags = kEvtCtxMain | kEvtCtxPlayback;
    EvtSignal(context, 70);
    EXPECT_TRUE(EvtQueueIsEmpty(&context->posted));
    EXPECT_TRUE(ArrayBitsTest(context->signals, 70));
    EXPECT_FALSE(ArrayBitsTest(context->signals, 3));
}

// Feeding stops at the first incomplete record and reports what it used.
TEST_F(EvtBareContext, FeedConsumesCompleteRecordsOnly) {
    // The post's 15 record bytes are followed by its 2 payload bytes, 17 in all.
    std::string post = ByteString({35, 14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}) + "hi";
    // A 5-byte step and the post come first, then 3 bytes of an incomplete record.
    std::string bytes = ByteString({0x81, 5, 0, 0, 0}) + post + ByteString({25, 1, 2});
    uint32_t length = uint32_t(bytes.size());
    // The call returns 1 and writes back the 22 bytes consumed, leaving the incomplete tail for a
    // later call.
    EXPECT_EQ(1u, EvtPlaybackFeed(context, bytes.data(), &length));
    EXPECT_EQ(5u + 17u, length);
    auto records = EvtDrain(&context->playback);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(uint32_t(kEvtTimeStep), records[0].kind);
    EXPECT_TRUE(records[0].external);
    EXPECT_EQ(uint32_t(kEvtPosted), records[1].kind);
    EXPECT_FALSE(records[1].external);
    // A recorded shutdown closes the queue: what follows is refused.
    std::string end = ByteString({6, 0x81, 5, 0, 0, 0});
    length = uint32_t(end.size());
    // Feeding returns 0 and reports only the shutdown's single byte as consumed.
    EXPECT_EQ(0u, EvtPlaybackFeed(context, end.data(), &length));
    EXPECT_EQ(1u, length);
}

}  // namespace
