/*
 * Tests the performance counters, frame history, perf graphs and debug modes. Counter cases run
 * each in a child process that installs a fake clock through ExeTimeSetSource, moves s_nowMs, adds
 * to counters, ends frames and checks what GrPerfReport gives back; the parent compares each
 * child's exit code. Death tests expect misuse to exit with code 1 and print the asserting source
 * file. Graph and debug tests flush device queues into a back-end double and read back the packets
 * sent and the info that the Ddi calls report.
 */
#include "ExeTime.h"
#include "GrDebug.h"
#include "GrPacket.h"
#include "GrPerf.h"
#include "GrPerfGraph.h"
#include "GrTestSupport.h"
#include "LogWatch.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace GrTest;
using Packet = GrBackEndDouble::Packet;

// The millisecond clock of the history, moved by the test.
uint32_t s_nowMs = 50000;
uint32_t ClockMs() { return s_nowMs; }
// One counter tick per microsecond: 1000 ticks for each millisecond at a frequency of 1,000,000,
// so counter over frequency keeps pace with ClockMs.
uint64_t ClockCounter() { return uint64_t(s_nowMs) * 1000; }
uint64_t ClockFrequency() { return 1000000; }
// Each millisecond adds 10000 to a fixed base, so this reading moves with s_nowMs like the other
// three.
uint64_t ClockFileTime() { return 0x01D0000000000000ull + uint64_t(s_nowMs) * 10000; }
// The functions go in the field order of ExeTimeSource; the clock only changes when a test changes
// s_nowMs.
const ExeTimeSource kClock = {ClockMs, ClockCounter, ClockFrequency, ClockFileTime};

// The counters are the process's: each case runs in a child of its own,
// which answers the number of its first failed check.
#define CHECK(n, condition) \
    do {                    \
        if (!(condition))   \
            return n;       \
    } while (0)

// Report kinds as checked here: 1 is what was added since the last end of frame, 2 the last frame,
// 3 the whole history, 0 the history's average per frame. Counter 4 counts frames.
TEST_CHILD(GrPerfFirstFrames) {
    ExeTimeSetSource(&kClock);
    // The first report takes the starting snapshot, so no frames are counted yet.
    CHECK(1, GrPerfReport(4, 3) == 0);
    CHECK(2, GrPerfReport(4, 2) == 0);  // one snapshot: newest - newest
    GrPerfAdd(2, 5);
    // An add shows at once in kind 1 but not in kind 4, which stays at 0 until a frame ends.
    CHECK(3, GrPerfReport(2, 1) == 5);  // since the last end of frame
    CHECK(4, GrPerfReport(2, 4) == 0);
    s_nowMs += 16;
    GrPerfEndFrame();
    CHECK(5, GrPerfReport(4, 0) == 1);
    CHECK(6, GrPerfReport(2, 1) == 0);
    CHECK(7, GrPerfReport(2, 2) == 5);
    CHECK(8, GrPerfReport(2, 4) == 5);
    GrPerfAdd(2, 3);
    // GrPerfAdd answers the counter's running total: 5 + 3 + 4 = 12.
    CHECK(9, GrPerfAdd(2, 4) == 12);
    s_nowMs += 16;
    GrPerfEndFrame();
    CHECK(10, GrPerfReport(2, 2) == 7);  // the last frame
    CHECK(11, GrPerfReport(2, 3) == 12);  // the whole history
    CHECK(12, GrPerfReport(2, 4) == 12);
    CHECK(13, GrPerfReport(4, 3) == 2);
    // 12 over the history's 2 frames gives 6.
    CHECK(14, GrPerfReport(2, 0) == 6);
    // These counters are all accepted, and kind 1 reads back exactly what was just added.
    for (uint32_t counter : {6u, 7u, 14u, 15u, 16u, 17u}) {
        GrPerfAdd(counter, counter);
        CHECK(15, GrPerfReport(counter, 1) == counter);
    }
    return 0;
}

// 60 frames within a second: the average per frame, rounded to nearest.
int AverageOfSixtyFrames(uint32_t extra) {
    ExeTimeSetSource(&kClock);
    // 7 a frame, plus extra over the whole run: 7 + extra / 60.
    for (uint32_t frame = 0; frame < 60; ++frame) {
        // Frames below extra add 8 and the rest add 7, so the run totals 420 + extra.
        GrPerfAdd(2, 7 + (frame < extra ? 1 : 0));
        s_nowMs += 10;
        GrPerfEndFrame();
    }
    // 100 sets a history that lost frames apart from an average, which is 7 or 8 here.
    if (GrPerfReport(4, 3) != 60)
        return 100;
    return int(GrPerfReport(2, 0));
}

TEST_CHILD(GrPerfAverage29) { return AverageOfSixtyFrames(29); }
TEST_CHILD(GrPerfAverage30) { return AverageOfSixtyFrames(30); }

// Snapshots at 0, 400 and 1100 ms, then 1500: the one at 0 goes, the one
// at 400 stays. The frames between oldest and newest show which are kept.
TEST_CHILD(GrPerfHistory) {
    ExeTimeSetSource(&kClock);
    // The report's result is ignored; the call only takes the starting snapshot.
    GrPerfReport(4, 3);  // the starting snapshot, at 50000
    GrPerfEndFrame();    // 0: frame 1
    CHECK(1, GrPerfReport(4, 3) == 1);
    s_nowMs += 400;
    GrPerfEndFrame();  // 400: frame 2
    CHECK(2, GrPerfReport(4, 3) == 2);
    s_nowMs += 700;
    GrPerfEndFrame();  // 1100: frame 3; the starting one goes (0 is 1100 old)
    // The oldest snapshot is now frame 1's, so frames 2 and 3 are counted.
    CHECK(3, GrPerfReport(4, 3) == 2);
    s_nowMs += 400;
    GrPerfEndFrame();  // 1500: frame 4; 0 goes, 400 stays
    // The oldest snapshot is frame 2's at 400, so frames 3 and 4 are counted.
    CHECK(4, GrPerfReport(4, 3) == 2);
    // A clock set back reads as a long time: the history prunes to two.
    s_nowMs -= 5000;
    GrPerfEndFrame();
    // Only the newest snapshot and the one before it are left, one frame apart.
    CHECK(5, GrPerfReport(4, 3) == 1);
    for (int i = 0; i < 5; ++i) {
        s_nowMs += 2000;
        GrPerfEndFrame();
        // After each 2000 ms step only the two newest snapshots remain, so the history and the
        // last frame agree at one frame.
        CHECK(6, GrPerfReport(4, 3) == 1);  // never fewer than two snapshots
        CHECK(7, GrPerfReport(4, 2) == 1);
    }
    return 0;
}

// Each child runs in a process of its own, so the process-wide counters start fresh for every
// case.
TEST(GrPerf, CountersAndHistory) {
    EXPECT_EQ(0u, TestRunChild("GrPerfFirstFrames"));
    EXPECT_EQ(7u, TestRunChild("GrPerfAverage29"));  // 449 / 60 = 7.48
    EXPECT_EQ(8u, TestRunChild("GrPerfAverage30"));  // 450 / 60 = 7.5
    EXPECT_EQ(0u, TestRunChild("GrPerfHistory"));
}

// Counter 4 is counted directly before an end of frame; the death test expects this sequence to
// end the process.
void SnapshotOutOfSequence() {
    GrPerfCount(4, 1);
    GrPerfEndFrame();
}

TEST(GrPerfDeathTest, Misuse) {
    EXPECT_EXIT(GrPerfReport(4, 0), testing::ExitedWithCode(1), "GrPerf\\.cpp\\(\\d+\\)");  // no frame yet
    // Counter 18 is refused for reporting, and so is kind 5 on the next line.
    EXPECT_EXIT(GrPerfReport(18, 3), testing::ExitedWithCode(1), "GrPerf\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(GrPerfReport(4, 5), testing::ExitedWithCode(1), "GrPerf\\.cpp\\(\\d+\\)");
    // GrPerfAdd refuses these counters, among them counter 4, which is also refused for direct
    // counting in SnapshotOutOfSequence.
    for (uint32_t counter : {0u, 3u, 4u, 8u, 18u}) {
        SCOPED_TRACE(counter);
        EXPECT_EXIT(GrPerfAdd(counter, 1), testing::ExitedWithCode(1), "GrPerf\\.cpp\\(\\d+\\)");
    }
    EXPECT_EXIT(SnapshotOutOfSequence(), testing::ExitedWithCode(1), "GrPerf\\.cpp\\(\\d+\\)");
}

TEST(GrPerf, SlowBlitsAreTracedNotLogged) {
    // The log is watched only while this object lives, so only the note below can add to the
    // count.
    LogWatch log;
    GrPerfNoteSlowBlit("GrTex2d", "DdiTextureBlt()", IMG_FORMAT_DXT1, IMG_FORMAT_RGB_565, 0);
    EXPECT_EQ(0, log.Count(L"No direct blitter"));
}

// Graphs copy what they are given.
TEST(GrPerfGraph, CreationCopiesEverything) {
    // The strings are writable arrays so that the next writes can change them after creation,
    // while the info still has to read the first text.
    wchar_t title[] = L"Frames";
    wchar_t series0[] = L"Time", series1[] = L"Smooth";
    const wchar_t* series[] = {series0, series1};
    const uint32_t colours[] = {0xFF0000FF, 0xFF00FF00};
    const float range[] = {0.0f, 50.0f};
    wchar_t toggle[] = L"Lights";
    const wchar_t* toggles[] = {toggle};
    HGrPerfGraph graph = GrPerfGraphCreate(title, 2, series, colours, range, 1, toggles);
    ASSERT_NE(nullptr, graph);
    title[0] = series0[0] = toggle[0] = L'X';
    GrBackEndDouble backEnd;
    Devices devices;
    devices.Add();
    // The values set are the range's 0 and 50, which come back in the record at the end.
    GrPerfGraphSetValues(graph, range);
    // Flushing with no device still sends the graph packet, and the packet names the default
    // device.
    GrDeviceFlushQueues(nullptr);
    const Packet* sent = backEnd.Last(kGrPacketPerfGraph);
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(GrDeviceGetDefaultId(), sent->device);
    auto record = sent->As<GrPacketPerfGraphRecord>();
    // The record's graph id is the key that the Ddi info and toggle calls take.
    uint32_t id = record.graphId;
    GrPerfGraphInfo info = {};
    GrDdiPerfGraphGetInfo(id, &info);
    EXPECT_STREQ(L"Frames", info.name);
    ASSERT_EQ(2u, info.seriesCount);
    EXPECT_STREQ(L"Time", info.seriesNames[0]);
    EXPECT_STREQ(L"Smooth", info.seriesNames[1]);
    EXPECT_EQ(0xFF00FF00u, info.seriesColours[1]);
    EXPECT_EQ(50.0f, info.range[1]);
    ASSERT_EQ(1u, info.toggleCount);
    EXPECT_STREQ(L"Lights", info.toggleNames[0]);
    EXPECT_EQ(-1, info.toggleMask);
    EXPECT_EQ(0.0f, record.values[0]);
    EXPECT_EQ(50.0f, record.values[1]);
    // Setting mask 2 replaces the -1 that the graph was created with.
    GrDdiPerfGraphSetToggles(id, 2);
    GrDdiPerfGraphGetInfo(id, &info);
    EXPECT_EQ(2, info.toggleMask);
    HandleClose(graph);
    // A graph that is gone: only the counts, as 0.
    GrPerfGraphInfo gone;
    // The fill shows which fields are written: the counts go to 0 and the mask keeps the 0x5A
    // bytes.
    memset(&gone, 0x5A, sizeof gone);
    GrDdiPerfGraphGetInfo(id, &gone);
    EXPECT_EQ(0u, gone.seriesCount);
    EXPECT_EQ(0u, gone.toggleCount);
    EXPECT_EQ(0x5A5A5A5A, gone.toggleMask);
}

// The device's graph, found through the sample of its end of frame.
TEST(GrPerfGraph, TheDevicesFrameTimeGraph) {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    GrDeviceEndFrame(device);
    const Packet* sent = backEnd.Last(kGrPacketPerfGraph);
    ASSERT_NE(nullptr, sent);
    // 16 bytes with 4-byte pointers and 20 with 8-byte ones, growing with the pointer size.
    EXPECT_EQ(16u + (sizeof(void*) - 4), sent->bytes.size());
    GrPerfGraphInfo info = {};
    GrDdiPerfGraphGetInfo(sent->As<GrPacketPerfGraphRecord>().graphId, &info);
    EXPECT_STREQ(L"Frame Time (ms)", info.name);
    ASSERT_EQ(2u, info.seriesCount);
    EXPECT_STREQ(L"Time", info.seriesNames[0]);
    EXPECT_STREQ(L"Smooth time", info.seriesNames[1]);
    const uint8_t kColours[] = {0xFF, 0x40, 0x40, 0xFF, 0x00, 0xFF, 0xFF, 0xFF};
    // The two colour words are compared byte for byte.
    EXPECT_EQ(0, memcmp(kColours, info.seriesColours, 8));
    EXPECT_EQ(0.0f, info.range[0]);
    EXPECT_EQ(100.0f, info.range[1]);
    EXPECT_EQ(0u, info.toggleCount);
}

// Each flag or count can spoil one argument while the others stay valid; names and colours are
// passed as null when their flag is false.
void CreateGraph(const wchar_t* title, uint32_t series, bool names, bool colours, uint32_t toggleCount) {
    static const wchar_t* const kNames[] = {L"a", L"b"};
    static const uint32_t kColours[] = {1, 2};
    static const float kRange[] = {0, 1};
    // 33 entries, so a count of 33 still reads valid pointers and only the count itself can be
    // refused.
    static const wchar_t* kToggles[33];
    for (auto& t : kToggles)
        t = L"t";
    GrPerfGraphCreate(title, series, names ? kNames : nullptr, colours ? kColours : nullptr, kRange, toggleCount,
                      kToggles);
}

TEST(GrPerfGraphDeathTest, BadArguments) {
    EXPECT_EXIT(CreateGraph(nullptr, 2, true, true, 0), testing::ExitedWithCode(1), "GrPerfGraph\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CreateGraph(L"g", 0, true, true, 0), testing::ExitedWithCode(1), "GrPerfGraph\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CreateGraph(L"g", 2, false, true, 0), testing::ExitedWithCode(1), "GrPerfGraph\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CreateGraph(L"g", 2, true, false, 0), testing::ExitedWithCode(1), "GrPerfGraph\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(CreateGraph(L"g", 2, true, true, 33), testing::ExitedWithCode(1), "GrPerfGraph\\.cpp\\(\\d+\\)");
}

TEST(GrPerfGraph, ThirtyTwoTogglesAreTaken) {
    static const wchar_t* kToggles[32];
    for (auto& t : kToggles)
        t = L"t";
    static const wchar_t* const kNames[] = {L"a"};
    static const uint32_t kColours[] = {1};
    static const float kRange[] = {0, 1};
    // 32 toggles are taken, one fewer than the 33 that BadArguments refuses.
    HGrPerfGraph graph = GrPerfGraphCreate(L"g", 1, kNames, kColours, kRange, 32, kToggles);
    ASSERT_NE(nullptr, graph);
    HandleClose(graph);
}

// Debug modes: every call tells the default device's back end whether the
// overlay shows (packet 14, queue 1).
TEST(GrDebug, EveryModeSendsTheOverlayFlag) {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    HGrDevice other = devices.Add();
    GrDeviceApplySettings(device);
    GrDeviceApplySettings(other);
    // Word 2 of the overlay packet is 1 only in mode 1.
    for (uint32_t mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        backEnd.Clear();
        GrDeviceSetDebugMode(other, mode);  // the default device gets it all the same
        EXPECT_EQ(mode, GrDeviceGetDebugMode(other));
        GrDeviceFlushQueues(device);
        // The back end was cleared at the top of each pass, so exactly one call holding one
        // overlay packet shows that nothing else was queued.
        ASSERT_EQ(1u, backEnd.calls);
        ASSERT_EQ(std::vector<uint32_t>{kGrPacketPerfOverlay}, backEnd.Types());
        EXPECT_EQ(GrDeviceGetId(device), backEnd.packets[0].device);
        EXPECT_EQ(12u, backEnd.packets[0].Word(0));
        EXPECT_EQ(mode == 1 ? 1u : 0u, backEnd.packets[0].Word(2));
    }
    GrDeviceSetDebugMode(other, 0);
}

TEST(GrDebug, ModesTwoAndThreeClearTheColourToo) {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = devices.Add();
    for (uint32_t mode = 0; mode < 6; ++mode) {
        SCOPED_TRACE(mode);
        GrDeviceSetDebugMode(device, mode);
        const uint32_t colour = 0xFF123456;
        // The clear is still queued when the back end is cleared, so the end of frame sends it and
        // Last finds this pass's clear.
        GrDeviceClear(device, 2, &colour);
        backEnd.Clear();
        GrDeviceEndFrame(device);
        const Packet* clear = backEnd.Last(kGrPacketClear);
        ASSERT_NE(nullptr, clear);
        bool hook = mode == 2 || mode == 3;
        // Modes 2 and 3 raise word 2 from 2 to 3 and put 0x00000080 in place of the requested
        // colour.
        EXPECT_EQ(hook ? 3u : 2u, clear->Word(2));
        EXPECT_EQ(hook ? 0x00000080u : colour, clear->Word(3));
    }
    GrDeviceSetDebugMode(device, 0);
}

TEST(GrDebug, VariantsFollowTheDrawAndShaderFlags) {
    GrBackEndDouble backEnd;
    const struct {
        uint32_t mode, shaderFlags, drawFlags, variant;
    } kCases[] = {
        {2, 0, 0, 0},          {2, 0, 0x80, 1},          {3, 1u << 26, 0x80, 1}, {4, 0, 0x80 | 0xE0000, 1},
        {5, 0, 0, 0},          {5, 0, 0x80, 1},          {5, 1u << 26, 0, 2},    {5, 1u << 26, 0x80, 3},
        {5, 0, 0x20000, 4},    {5, 1u << 26, 0x40080, 5}, {5, 0, 0x80000, 4},
    };
    // Modes 2 to 4 choose by draw flag 0x80 alone. Mode 5 adds 2 for shader bit 26, while any of
    // 0x20000, 0x40000 or 0x80000 in the draw flags gives 4 plus the 0x80 bit, with the shader bit
    // no longer counting: 0x40080 with bit 26 gives 5.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << std::hex << c.shaderFlags << " " << c.drawFlags);
        CIGrDebugView* view = GrDebugViewCreate(c.mode);
        ASSERT_NE(nullptr, view);
        EXPECT_EQ(c.mode == 5 ? 6u : 2u, view->variantCount);
        EXPECT_EQ(c.variant, GrDebugViewVariant(view, c.shaderFlags, c.drawFlags));
        view->Release();
    }
    // Modes 0 and 1 make no view at all.
    EXPECT_EQ(nullptr, GrDebugViewCreate(0));
    EXPECT_EQ(nullptr, GrDebugViewCreate(1));
}

TEST(GrDebugDeathTest, ModeSixAsserts) {
    // Mode 6 is refused both by the view and, through GrDeviceSetDebugMode, by the device.
    EXPECT_EXIT(GrDebugViewCreate(6), testing::ExitedWithCode(1), "GrDebug\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(
        {
            GrBackEndDouble backEnd;
            GrDeviceSetDebugMode(GrDeviceCreate(2, 0, nullptr), 6);
        },
        testing::ExitedWithCode(1), "GrDevice\\.cpp\\(\\d+\\)");
}

}  // namespace
