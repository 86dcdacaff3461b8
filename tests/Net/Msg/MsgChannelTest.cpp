/*
 * Tests the message field codes and how a format's size is summed, the process-wide channel
 * registry built from send and receive rows, the field limits per side, and the rate meters. A
 * rule broken in registration or sizing ends the process with exit code 1 and a message naming the
 * source file, which the death tests match. Because the registry and meters are shared by the
 * whole process, each registry test uses its own protocol number and unregisters what it
 * registered. Each ManualClock jumps far from the last so that earlier meter buckets cannot mix
 * in. Death tests run their statement in a child process, so protocols 50 to 55 never reach the
 * parent's registry.
 */
#include "ExeTime.h"
#include "MsgChannel.h"
#include "MsgPerf.h"
#include "OsTime.h"
#include "Time.h"
#include <gtest/gtest.h>

namespace {

// The receive handler every row here uses, accepting each message. Registration refuses a row
// without one (kNoHandler).
uint32_t Accept(const void*, void*) {
    return 1;
}

// Each test registers its own protocol: the registry is process-wide.
constexpr uint32_t kProtocolA = 40;
constexpr uint32_t kProtocolB = 41;
constexpr uint32_t kProtocolC = 42;

}  // namespace

// Each code must split back into the kind, shift and parameter that built it. Wide strings carry
// shift 1, and FormatSizes shows what that does: Wstr20 takes 40 bytes and Wstr64 takes 128.
TEST(MsgField, CommonCodesAreTheirKindShiftAndParameter) {
    static const struct { uint32_t code, kind, shift, n; } kCases[] = {
        {MsgFieldU32, 4, 0, 4},       {MsgFieldU16, 4, 0, 2},        {MsgFieldU8, 4, 0, 1},
        {MsgFieldBlob8, 5, 0, 8},     {MsgFieldBlob12, 5, 0, 12},    {MsgFieldBlob16, 5, 0, 16},
        {MsgFieldBlob24, 5, 0, 24},   {MsgFieldHash20, 9, 0, 20},    {MsgFieldWstr20, 7, 1, 20},
        {MsgFieldWstr26, 7, 1, 26},   {MsgFieldWstr32, 7, 1, 32},    {MsgFieldWstr64, 7, 1, 64},
        {MsgFieldWstr104, 7, 1, 104}, {MsgFieldWstr256, 7, 1, 256},  {MsgFieldWstr2048, 7, 1, 2048},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.code, MsgFieldCode(c.kind, c.shift, c.n));
        EXPECT_EQ(c.kind, MsgFieldKindOf(c.code));
        EXPECT_EQ(c.shift, MsgFieldShiftOf(c.code));
        EXPECT_EQ(c.n, MsgFieldParamOf(c.code));
    }
}

// The first word is the message id, always counted as 4 bytes. kCounted: the count code (shift 2,
// n 10) adds 4 and sizes the array after it as 10 units of 4, giving 40, then 128 for Wstr64.
// kGroupAfter: id 4, U8 4, group word 4, then U32 plus Wstr20 (44) counted n + 1 = 3 times.
TEST(MsgField, FormatSizes) {
    static const uint32_t kIdOnly[] = {7};
    static const uint32_t kScalars[] = {7, MsgFieldCode(0, 0, 0), MsgFieldCode(1, 0, 0), MsgFieldCode(2, 0, 0),
                                        MsgFieldCode(3, 0, 0), MsgFieldU16, MsgFieldBlob12, MsgFieldHash20};
    static const uint32_t kCounted[] = {7, MsgFieldCode(11, 2, 10), MsgFieldCode(6, 0, 0), MsgFieldWstr64};
    static const uint32_t kGroup[] = {7, MsgFieldCode(12, 0, 3), MsgFieldU32};
    static const uint32_t kGroupAfter[] = {7, MsgFieldU8, MsgFieldCode(12, 0, 2), MsgFieldU32, MsgFieldWstr20};
    static const struct { const uint32_t* format; uint32_t words, size; } kCases[] = {
        {kIdOnly, 1, 4},
        {kScalars, 8, 4 + 4 + 4 + 8 + 12 + 4 + 12 + 20},
        {kCounted, 4, 4 + 4 + 40 + 128},
        {kGroup, 3, 4 + 4 + 4 * 4},  // the group counts n + 1 times
        {kGroupAfter, 5, 4 + 4 + 4 + (4 + 40) * 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.size);
        // 4096 is the field limit; every field here stays under it.
        EXPECT_EQ(c.size, MsgFormatSize(c.format, c.words, 4096));
    }
}

// Each format breaks one rule: a count followed by a non-array, an array with no count, a count as
// the last field, a 5-byte int, an odd wide-string length, a string with shift 0, a second group,
// a group with no fields, 129 repeats, unknown kind 13, and a 513-byte blob against the 512 limit
// passed below.
TEST(MsgFieldDeathTest, FormatsThatBreakARule) {
    static const uint32_t kCountThenInt[] = {1, MsgFieldCode(11, 0, 4), MsgFieldU32};
    static const uint32_t kArrayAlone[] = {1, MsgFieldCode(6, 0, 0)};
    static const uint32_t kCountLast[] = {1, MsgFieldCode(11, 0, 4)};
    static const uint32_t kIntOfFive[] = {1, MsgFieldCode(4, 0, 5)};
    static const uint32_t kOddString[] = {1, MsgFieldCode(7, 1, 21)};
    static const uint32_t kStringShift0[] = {1, MsgFieldCode(7, 0, 20)};
    static const uint32_t kTwoGroups[] = {1, MsgFieldCode(12, 0, 2), MsgFieldU8, MsgFieldCode(12, 0, 2), MsgFieldU8};
    static const uint32_t kEmptyGroup[] = {1, MsgFieldCode(12, 0, 2)};
    static const uint32_t kGroupOf129[] = {1, MsgFieldCode(12, 0, 129), MsgFieldU8};
    static const uint32_t kKind13[] = {1, 13};
    static const uint32_t kOverLimit[] = {1, MsgFieldCode(5, 0, 513)};
    static const struct { const char* name; const uint32_t* format; uint32_t words; } kCases[] = {
        {"count then int", kCountThenInt, 3}, {"array alone", kArrayAlone, 2},  {"count last", kCountLast, 2},
        {"int of five", kIntOfFive, 2},       {"odd string", kOddString, 2},    {"string shift 0", kStringShift0, 2},
        {"two groups", kTwoGroups, 5},        {"empty group", kEmptyGroup, 2}, {"group of 129", kGroupOf129, 3},
        {"kind 13", kKind13, 2},              {"over limit", kOverLimit, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(MsgFormatSize(c.format, c.words, 512), testing::ExitedWithCode(1), "MsgField.cpp");
    }
}

// Two registrations for one protocol and side merge into one channel, so both units' send ids are
// found.
TEST(MsgChannel, RowsOfSeveralUnitsShareOneChannel) {
    static const uint32_t kSendA[] = {3, MsgFieldU32};
    static const uint32_t kSendB[] = {9, MsgFieldU8};
    static const uint32_t kRecv[] = {0x1EB, MsgFieldBlob16};
    static const MsgSendRow kUnitA[] = {{kSendA, 2}};
    static const MsgSendRow kUnitB[] = {{kSendB, 2}};
    static const MsgRecvRow kRecvRows[] = {{kRecv, 2, Accept}};
    MsgChannelRegister(kProtocolA, 0, kUnitA, 1, nullptr, 0);
    MsgChannelRegister(kProtocolA, 0, kUnitB, 1, kRecvRows, 1);
    uint32_t largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(kProtocolA, 0, &largest);
    ASSERT_TRUE(channel);
    // 20 is the receive row's size, 4 for the id and 16 for the blob; both send rows come to 8.
    EXPECT_EQ(4u + 16u, largest);
    EXPECT_EQ(kSendA, MsgChannelSendRow(channel, 3)->format);
    EXPECT_EQ(kSendB, MsgChannelSendRow(channel, 9)->format);
    EXPECT_EQ(kRecv, MsgChannelRecvRow(channel, 0x1EB)->format);
    // The receive table is grown up to 0x1EB, so ids below it with no row and ids above it both
    // give null.
    EXPECT_EQ(nullptr, MsgChannelRecvRow(channel, 0x1EA));  // inside the grown table, no row
    EXPECT_EQ(nullptr, MsgChannelRecvRow(channel, 0x1EC));  // beyond it
    // A failed acquire still writes largest, here 0.
    EXPECT_EQ(nullptr, MsgChannelAcquire(kProtocolA, 1, &largest));  // other side: nothing registered
    EXPECT_EQ(0u, largest);
    MsgChannelRelease(channel);
    MsgChannelUnregister(kProtocolA, 0);
    EXPECT_EQ(nullptr, MsgChannelAcquire(kProtocolA, 0, nullptr));
}

// A channel already acquired keeps its old rows after its protocol is unregistered and registered
// again. Acquiring afterwards gives a distinct channel with the new rows, and each must be
// released on its own.
TEST(MsgChannel, UnregisterWhileHeldKeepsTheHoldersChannel) {
    static const uint32_t kOld[] = {1, MsgFieldU32};
    static const uint32_t kNew[] = {1, MsgFieldU8};
    static const MsgRecvRow kOldRows[] = {{kOld, 2, Accept}};
    static const MsgRecvRow kNewRows[] = {{kNew, 2, Accept}};
    MsgChannelRegister(kProtocolB, 0, nullptr, 0, kOldRows, 1);
    CMsgChannel* held = MsgChannelAcquire(kProtocolB, 0, nullptr);
    ASSERT_TRUE(held);
    MsgChannelUnregister(kProtocolB, 0);
    MsgChannelRegister(kProtocolB, 0, nullptr, 0, kNewRows, 1);
    CMsgChannel* fresh = MsgChannelAcquire(kProtocolB, 0, nullptr);
    ASSERT_TRUE(fresh);
    EXPECT_NE(held, fresh);
    EXPECT_EQ(kOld, MsgChannelRecvRow(held, 1)->format);
    EXPECT_EQ(kNew, MsgChannelRecvRow(fresh, 1)->format);
    MsgChannelRelease(held);
    MsgChannelRelease(fresh);
    MsgChannelUnregister(kProtocolB, 0);
}

TEST(MsgChannel, FieldLimitsBySideAndProtocol) {
    // 600 bytes: over the 512 of a client's sent field, within the 4096 of
    // a field it receives, and the other way round on the servers' side.
    static const uint32_t kBig[] = {2, MsgFieldCode(5, 0, 600)};
    static const MsgSendRow kSend[] = {{kBig, 2}};
    static const MsgRecvRow kRecv[] = {{kBig, 2, Accept}};
    MsgChannelRegister(kProtocolC, 0, nullptr, 0, kRecv, 1);
    MsgChannelRegister(kProtocolC, 1, kSend, 1, nullptr, 0);
    MsgChannelRegister(kProtocolC | 0x80, 0, kSend, 1, nullptr, 0);  // bit 7: 4096 both ways
    // kProtocolC + 1 lacks bit 7, so a 600-byte sent field on side 0, or received field on side 1,
    // ends the process; nothing there needs unregistering.
    EXPECT_EXIT(MsgChannelRegister(kProtocolC + 1, 0, kSend, 1, nullptr, 0), testing::ExitedWithCode(1),
                "MsgField.cpp");
    EXPECT_EXIT(MsgChannelRegister(kProtocolC + 1, 1, nullptr, 0, kRecv, 1), testing::ExitedWithCode(1),
                "MsgField.cpp");
    MsgChannelUnregister(kProtocolC, 0);
    MsgChannelUnregister(kProtocolC, 1);
    MsgChannelUnregister(kProtocolC | 0x80, 0);
}

// Each lambda runs several steps inside the child process. Registering one protocol and side
// twice, registering after an acquire, and asking for send id 4 when only 5 exists all exit.
TEST(MsgChannelDeathTest, RegistrationErrors) {
    static const uint32_t kRow[] = {5, MsgFieldU32};
    static const uint32_t kHuge[] = {6, MsgFieldCode(11, 0, 4096), MsgFieldCode(6, 0, 0),
                                     MsgFieldCode(11, 0, 4096), MsgFieldCode(6, 0, 0),
                                     MsgFieldCode(11, 0, 4096), MsgFieldCode(6, 0, 0)};
    static const MsgSendRow kSend[] = {{kRow, 2}};
    static const MsgSendRow kEmpty[] = {{kRow, 0}};
    static const MsgRecvRow kNoHandler[] = {{kRow, 2, nullptr}};
    // Three counts of up to 4096 units each, every one followed by its array, make the row refused
    // for its total size, though no single field breaks a rule.
    static const MsgRecvRow kTooLarge[] = {{kHuge, 7, Accept}};
    auto twice = [] {
        MsgChannelRegister(50, 0, kSend, 1, nullptr, 0);
        MsgChannelRegister(50, 0, kSend, 1, nullptr, 0);
    };
    auto afterConnection = [] {
        MsgChannelRegister(51, 0, kSend, 1, nullptr, 0);
        MsgChannelAcquire(51, 0, nullptr);
        MsgChannelRegister(51, 0, nullptr, 0, nullptr, 0);
    };
    auto unknownSendId = [] {
        MsgChannelRegister(52, 0, kSend, 1, nullptr, 0);
        MsgChannelSendRow(MsgChannelAcquire(52, 0, nullptr), 4);
    };
    EXPECT_EXIT(twice(), testing::ExitedWithCode(1), "MsgChannel.cpp");
    EXPECT_EXIT(afterConnection(), testing::ExitedWithCode(1), "MsgChannel.cpp");
    EXPECT_EXIT(unknownSendId(), testing::ExitedWithCode(1), "MsgChannel.cpp");
    // A row of zero words is refused even though its format has fields.
    EXPECT_EXIT(MsgChannelRegister(53, 0, kEmpty, 1, nullptr, 0), testing::ExitedWithCode(1), "MsgChannel.cpp");
    EXPECT_EXIT(MsgChannelRegister(54, 0, nullptr, 0, kNoHandler, 1), testing::ExitedWithCode(1), "MsgChannel.cpp");
    EXPECT_EXIT(MsgChannelRegister(55, 0, nullptr, 0, kTooLarge, 1), testing::ExitedWithCode(1), "MsgChannel.cpp");
}

namespace {

// A clock the test moves by hand, so the meters' 512 ms buckets can be
// filled in a known order.
uint32_t s_ms = 1000000;
// Only the millisecond reading is moved by hand; counter, frequency and file time still come from
// the operating system.
const ExeTimeSource kClock = {[] { return s_ms; }, OsTimeCounter, OsTimeCounterFrequency, OsTimeGetSystemFileTime};

struct ManualClock {
    // Every fake clock's first reading lands in the same narrow band, and
    // the meters are process-wide: earlier tests' buckets there could share
    // a time with this test's. Moved a quarter of the range away from the
    // band, and each clock far from the one before, none of them is within
    // the meters' window.
    ManualClock() {
        static uint32_t s_made;
        ExeTimeSetSource(&kClock);
        // Taking the first reading before the jump means the jump moves every later reading away
        // from that band. The first clock adds 0x40000000 + 0x100000, the second 0x40000000 +
        // 0x200000.
        TimeGetMs();
        s_ms += 0x40000000u + ++s_made * 0x100000u;
    }
    // Restores the default time source so later tests read real time.
    ~ManualClock() { ExeTimeSetSource(nullptr); }
    // Moves to the start of the next bucket of the meters' clock.
    void NextBucket() { s_ms += 512 - (TimeGetMs() & 511); }
};

}  // namespace

TEST(MsgPerf, RateOverTheLastEightBuckets) {
    ManualClock clock;
    // Eight buckets in a row replace whatever earlier traffic left.
    for (int k = 0; k < 8; ++k) {
        // NextBucket reads TimeGetMs, the meters' own clock, rather than s_ms. If TimeGetMs() &
        // 511 is 100, it adds 412 and lands on a 512 boundary.
        clock.NextBucket();
        MsgPerfAdd(kMsgPerfSent, 1000);
    }
    // 7000 bytes between the oldest and the current bucket, 3584 ms apart.
    EXPECT_EQ(7000u * 1000 / 3584, MsgPerfRate(kMsgPerfSent));
    // Integer division: 7,000,000 / 3584 is 1953.1, so 1953 bytes per second. The oldest bucket's
    // 1000 bytes are its starting point and are not counted.
    EXPECT_EQ(1953u, MsgPerfRate(kMsgPerfSent));
    // Nothing counted for more than the window: 0.
    s_ms += 5000;
    // 5000 ms with nothing added is past the 4096 ms that eight 512 ms buckets cover.
    EXPECT_EQ(0u, MsgPerfRate(kMsgPerfSent));
}

TEST(MsgPerf, AddReturnsThePreviousCount) {
    ManualClock clock;
    clock.NextBucket();
    // before is whatever earlier tests left on this process-wide meter, so the test checks only
    // differences from it.
    uint32_t before = MsgPerfAdd(kMsgPerfReceived, 10);
    EXPECT_EQ(before + 10, MsgPerfAdd(kMsgPerfReceived, 5));
    clock.NextBucket();  // a new bucket starts from the count before it
    // The running count carries across buckets: 15 already added, so the new bucket reports before
    // + 15.
    EXPECT_EQ(before + 15, MsgPerfAdd(kMsgPerfReceived, 1));
}

TEST(MsgPerfDeathTest, ThirdMeter) {
    // Meter index 2 is refused, and the process exits with code 1.
    EXPECT_EXIT(MsgPerfRate(2), testing::ExitedWithCode(1), "MsgPerf.cpp");
}
