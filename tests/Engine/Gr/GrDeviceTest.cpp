/*
 * Drives the graphics device layer through its public calls and checks what reaches the back end.
 * One shared event list gathers, in order, the hook names reported through the hook trace and the
 * packet types the recording back end receives, so a test can compare a whole sequence at once.
 * The fixture installs both recorders in SetUp and removes the hook trace in TearDown. SentDirty
 * turns one settings application into the dirty mask it carried. Frame-time checks run in a child
 * process on a clock that the test moves, and a second fixture builds real Direct3D device windows
 * behind a proxy binding.
 */
#include "Dx9Bind.h"
#include "Dx9Ddi.h"
#include "Dx9Proxy.h"
#include "GrBackEnd.h"
#include "ExeTime.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "GrTestSupport.h"
#include "OsInput.h"
#include "OwnWindow.h"
#include "TestChild.h"
#include "TestMachineLock.h"
#include <cstdio>
#include <iterator>
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace GrTest;
using Packet = GrBackEndDouble::Packet;

// Only the third member is set, to the proxy's factory; GrDeviceDx9 installs this hook in SetUp
// and removes it in TearDown.
const Dx9BindTestHook kProxy = {nullptr, nullptr, Dx9Proxy::Create};

// Every event of the device in order: its hooks and the packets its back
// end receives.
std::vector<std::string> s_events;

// TraceHook indexes this array directly by the hook number it receives, so the order of the names
// must follow the hook numbering.
const char* const kHookNames[] = {"ModelQueueClear",   "LightReleaseSlots", "FontEndFrame",   "LightEndFrame",
                                  "PerfEndFrame",      "TexResetWorkBudget", "MatPollFileLoads", "TexFrameWork",
                                  "TexCubePollFileLoads", "FntColorAgeTables", "ViewShutdown",   "TexFlushDirty"};

// Appends the hook's name to s_events and skips TexFlushDirty. Only FntColorAgeTables also shows
// its argument, so closing the last device records "FntColorAgeTables(1)" while an end of frame
// records "FntColorAgeTables(0)".
void TraceHook(uint32_t hook, uint32_t argument) {
    if (hook == kGrHookTexFlushDirty)
        return;  // every flush: shown by its own test
    std::string text = kHookNames[hook];
    if (hook == kGrHookFntColorAgeTables)
        text += "(" + std::to_string(argument) + ")";
    s_events.push_back(text);
}

// Each test gets its own back end and device list; SetUp empties the shared event list before any
// device is made, so every sequence starts clean.
struct GrDeviceFixture : testing::Test {
    GrBackEndDouble backEnd;
    Devices devices;
    void SetUp() override {
        s_events.clear();
        // Writes each received packet as "packet N" in arrival order. Returning false lets the
        // device carry on unanswered, while tests that need a result return true and write one.
        backEnd.answer = [](uint32_t, const std::vector<Packet>& packets, uint32_t*) {
            for (const Packet& p : packets)
                s_events.push_back("packet " + std::to_string(p.Type()));
            return false;
        };
        // Hook events then land in the same list as the packets, so their relative order can be
        // checked.
        GrDeviceSetHookTrace(TraceHook);
    }
    // Stops the trace so tests without this fixture do not write into s_events.
    void TearDown() override { GrDeviceSetHookTrace(nullptr); }
    // The dirty mask that the next application sends (0: none sent).
    uint32_t SentDirty(HGrDevice device) {
        // Cleared first so Last can only find the packet of this application.
        backEnd.Clear();
        EXPECT_EQ(1u, GrDeviceApplySettings(device));
        // Word 2 of the apply packet holds the mask. If no packet was sent, for example on a
        // second apply with nothing changed, 0 comes back.
        const Packet* packet = backEnd.Last(kGrPacketApplySettings);
        return packet ? packet->Word(2) : 0;
    }
};

using GrDevice = GrDeviceFixture;

// With no device, both the back end and the mode read 3, the reset count is 0 and there is no
// default id. The ASSERT stops the test if an earlier test left a device behind.
TEST(GrDeviceNone, QueriesWithoutADevice) {
    ASSERT_EQ(0u, GrDeviceExists());
    EXPECT_EQ(3u, GrDeviceGetBackEnd(nullptr));
    EXPECT_EQ(3u, GrDeviceGetMode(nullptr));
    EXPECT_EQ(0u, GrDeviceGetResetCount(nullptr));
    EXPECT_EQ(kGrIdNone, GrDeviceGetDefaultId());
}

// Creation sends a single create packet carrying adapter 0, the callback table and the new
// device's id. The first device becomes the default, and a second one replaces it only through
// GrDeviceSetDefault.
TEST_F(GrDevice, CreationSendsPacketTwelveAndTheFirstBecomesDefault) {
    HGrDevice first = devices.Add();
    ASSERT_EQ(1u, backEnd.calls);
    const Packet& create = backEnd.packets[0];
    EXPECT_EQ(uint32_t(kGrPacketCreateDevice), create.Type());
    EXPECT_EQ(sizeof(GrPacketCreateDeviceRecord), create.bytes.size());
    EXPECT_EQ(0u, create.Word(2));  // adapter
    EXPECT_EQ(GrDdiGetCallbacks(), create.As<GrPacketCreateDeviceRecord>().callbacks);
    EXPECT_EQ(GrDeviceGetId(first), create.device);
    EXPECT_EQ(1u, GrDeviceExists());
    EXPECT_EQ(GrDeviceGetId(first), GrDeviceGetDefaultId());
    // Once a device exists, the back end reads 2 instead of the 3 reported with none.
    EXPECT_EQ(2u, GrDeviceGetBackEnd(nullptr));
    HGrDevice second = devices.Add();
    EXPECT_EQ(GrDeviceGetId(first), GrDeviceGetDefaultId());
    GrDeviceSetDefault(second);
    EXPECT_EQ(GrDeviceGetId(second), GrDeviceGetDefaultId());
    GrDeviceSetDefault(first);
}

// When the back end refuses the create packet with kGrResultSettingsFailed, GrDeviceCreate returns
// null, the id it used is no longer live and a destroy packet follows.
TEST_F(GrDevice, RefusedCreationDestroysTheRecord) {
    uint32_t refusedId = 0;
    backEnd.answer = [&](uint32_t device, const std::vector<Packet>& packets, uint32_t* result) {
        // Only the create packet is answered; the destroy packet that follows goes through
        // unanswered.
        if (packets[0].Type() != kGrPacketCreateDevice)
            return false;
        refusedId = device;
        *result = kGrResultSettingsFailed;
        return true;
    };
    EXPECT_EQ(nullptr, GrDeviceCreate(2, 0, nullptr));
    EXPECT_EQ(0u, GrDeviceExists());
    ASSERT_NE(0u, refusedId);
    EXPECT_FALSE(GrIdIsLive(kGrIdDevice, refusedId));
    EXPECT_EQ(uint32_t(kGrPacketDestroyDevice), backEnd.packets.back().Type());
}

// Closing a device runs ModelQueueClear and FontEndFrame, then sends packet 5. Closing the last
// device adds ViewShutdown and FntColorAgeTables(1).
TEST_F(GrDevice, DestructionRunsItsHooksThenSendsPacketFive) {
    HGrDevice first = devices.Add();
    HGrDevice second = devices.Add();
    uint32_t secondId = GrDeviceGetId(second);
    // Gives the second device a residency row for texture 3, so the test can show that the row
    // goes when the device goes.
    GrIdMarkResident(secondId, kGrIdTexture, 3);
    // Emptied so that the device list no longer holds the two handles this test closes itself.
    devices.handles.clear();
    s_events.clear();
    HandleClose(second);
    EXPECT_EQ((std::vector<std::string>{"ModelQueueClear", "FontEndFrame", "packet 5"}), s_events);
    EXPECT_FALSE(GrIdIsResident(secondId, kGrIdTexture, 3));  // the row went with it
    EXPECT_EQ(1u, GrDeviceExists());
    s_events.clear();
    HandleClose(first);  // the last one
    EXPECT_EQ((std::vector<std::string>{"ModelQueueClear", "FontEndFrame", "packet 5", "ViewShutdown",
                                        "FntColorAgeTables(1)"}),
              s_events);
    EXPECT_EQ(0u, GrDeviceExists());
}

// On a new device every setting of modes 0 to 2 is 0 except setting 9, which is 3. Mode 3 means no
// mode is chosen yet, and current reads then give 0. A copy made from a device takes over its
// settings, its mode and its title.
TEST_F(GrDevice, NewSettingsAndCopies) {
    HGrDevice device = devices.Add();
    for (uint32_t mode = 0; mode < 3; ++mode) {
        for (uint32_t setting = 0; setting < kGrDeviceSettingCount; ++setting) {
            SCOPED_TRACE(setting);
            EXPECT_EQ(setting == 9 ? 3u : 0u, GrDeviceGetSetting(device, mode, setting));
        }
    }
    EXPECT_EQ(3u, GrDeviceGetMode(device));
    EXPECT_EQ(0u, GrDeviceGetCurrentSetting(device, 9));  // no mode yet
    GrDeviceSetSetting(device, 0, 10, 1024);
    GrDeviceSetSetting(device, 2, 11, 768);
    // An explicit 0 in setting 9 has to survive the copy as 0 rather than fall back to the default
    // 3.
    GrDeviceSetSetting(device, 1, 9, 0);
    GrDeviceSetMode(device, 2);
    GrDeviceSetTitle(device, L"Veltrane");
    HGrDevice copy = devices.Add(device);
    EXPECT_EQ(1024u, GrDeviceGetSetting(copy, 0, 10));
    EXPECT_EQ(768u, GrDeviceGetSetting(copy, 2, 11));
    EXPECT_EQ(0u, GrDeviceGetSetting(copy, 1, 9));  // set to 0
    EXPECT_EQ(3u, GrDeviceGetSetting(copy, 2, 9));
    EXPECT_EQ(2u, GrDeviceGetMode(copy));
    EXPECT_EQ(768u, GrDeviceGetCurrentSetting(copy, 11));
    EXPECT_STREQ("Veltrane", GrDdiGetTitle(GrDeviceGetId(copy)));
}

// Several settings share a bit: 6 and 7 use 0x400, 8 and 15 use 0x800, 10 and 11 use 0x2000.
// Setting 16 marks 0x80000, 0x2000 and 0x400, and settings 17 and above mark nothing.
TEST_F(GrDevice, EachSettingMarksItsOwnDirtyBit) {
    // The bits of the display settings, 23 and 24 left out.
    static const uint32_t kBits[kGrDeviceSettingCount] = {
        0x1,    0x4,     0x8,   0x10,    0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
        0x8000, 0x20000, 0x800, 0x82400, 0,    0,     0,     0,     0,     0,      0,      0,      0};
    HGrDevice device = devices.Add();
    // 0x80000 is reached only through setting 16, so the full mask sent at creation or on a mode
    // change lacks it.
    EXPECT_EQ(0xFFF7FFFFu, SentDirty(device));  // every bit but 0x80000 at creation
    EXPECT_EQ(0u, SentDirty(device));
    GrDeviceSetMode(device, 2);
    EXPECT_EQ(0xFFF7FFFFu, SentDirty(device));
    GrDeviceSetMode(device, 2);  // unchanged
    EXPECT_EQ(0u, SentDirty(device));
    for (uint32_t setting = 0; setting < kGrDeviceSettingCount; ++setting) {
        if (setting == 23 || setting == 24)
            continue;
        SCOPED_TRACE(setting);
        GrDeviceSetSetting(device, 2, setting, 5);
        EXPECT_EQ(kBits[setting], SentDirty(device));
        // Changing a mode other than the current one marks nothing.
        GrDeviceSetSetting(device, 0, setting, 5);  // not the current mode
        EXPECT_EQ(0u, SentDirty(device));
    }
    // A change to another mode marks everything again, just as the first mode did.
    GrDeviceSetMode(device, 0);
    EXPECT_EQ(0xFFF7FFFFu, SentDirty(device));
}

// Outside a frame, GrDeviceGetCurrentSetting first applies pending changes, sending one apply
// packet with setting 3's bit 0x10. Inside a frame, reads leave the change pending until the frame
// ends.
TEST_F(GrDevice, ReadsApplyPendingChangesOnlyOutsideAFrame) {
    HGrDevice device = devices.Add();
    GrDeviceSetMode(device, 2);
    GrDeviceApplySettings(device);
    GrDeviceSetSetting(device, 2, 3, 60);
    backEnd.Clear();
    EXPECT_EQ(60u, GrDeviceGetCurrentSetting(device, 3));
    ASSERT_EQ(1u, backEnd.calls);
    EXPECT_EQ((std::vector<uint32_t>{kGrPacketApplySettings}), backEnd.Types());
    EXPECT_EQ(0x10u, backEnd.packets[0].Word(2));
    // Inside a frame a read leaves the change pending.
    GrDeviceClear(device, 2, nullptr);
    GrDeviceSetSetting(device, 2, 3, 30);
    backEnd.Clear();
    EXPECT_EQ(30u, GrDeviceGetSetting(device, 2, 3));
    EXPECT_EQ(2u, GrDeviceGetMode(device));
    EXPECT_EQ(0u, backEnd.calls);
    GrDeviceEndFrame(device);
    EXPECT_EQ(0x10u, SentDirty(device));
}

// While the back end fails apply packets, GrDeviceApplySettings returns 0 and sends the same mask
// again on each try. The mask is cleared only after an application that goes through.
TEST_F(GrDevice, AFailedApplicationKeepsTheMask) {
    HGrDevice device = devices.Add();
    EXPECT_EQ(0xFFF7FFFFu, SentDirty(device));
    // A title change marks bit 0x10000.
    GrDeviceSetTitle(device, L"x");
    backEnd.answer = [](uint32_t, const std::vector<Packet>& packets, uint32_t* result) {
        *result = kGrResultSettingsFailed;
        return packets.back().Type() == kGrPacketApplySettings;
    };
    backEnd.Clear();
    EXPECT_EQ(0u, GrDeviceApplySettings(device));
    EXPECT_EQ(0u, GrDeviceApplySettings(device));
    EXPECT_EQ(2u, backEnd.Count(kGrPacketApplySettings));
    EXPECT_EQ(0x10000u, backEnd.packets.back().Word(2));
    backEnd.answer = nullptr;
    EXPECT_EQ(0x10000u, SentDirty(device));
    EXPECT_EQ(0u, SentDirty(device));
}

// After fog and fog range are changed and then popped, the flush sends both packets carrying the
// pushed values, which are all zero here. The pop also leaves bit 0x40 pending.
TEST_F(GrDevice, FogStack) {
    HGrDevice device = devices.Add();
    GrDeviceApplySettings(device);
    // GrDevicePushFog answers 2 here.
    EXPECT_EQ(2u, GrDevicePushFog(device));
    GrDeviceSetFog(device, 0xFF102030, 10.0f, 200.0f);
    GrDeviceSetFogRange(device, 5.0f, 50.0f);
    GrDeviceFlushQueues(device);
    backEnd.Clear();
    GrDevicePopFog(device);
    GrDeviceFlushQueues(device);
    ASSERT_EQ((std::vector<uint32_t>{kGrPacketFog, kGrPacketFogRange}), backEnd.Types());
    // The first two words of the fog packet: its size, 24, then its type, 9, in little-endian
    // bytes.
    EXPECT_EQ((std::vector<uint8_t>{24, 0, 0, 0, 9, 0, 0, 0}), std::vector<uint8_t>(backEnd.packets[0].bytes.begin(), backEnd.packets[0].bytes.begin() + 8));
    for (size_t word = 2; word < 6; ++word)
        EXPECT_EQ(0u, backEnd.packets[0].Word(word)) << word;  // colour, start, end, in-frame flag
    // The fog range packet is 20 bytes long.
    EXPECT_EQ(20u, backEnd.packets[1].Word(0));
    for (size_t word = 2; word < 5; ++word)
        EXPECT_EQ(0u, backEnd.packets[1].Word(word)) << word;
    EXPECT_EQ(0x40u, SentDirty(device));
}

// An end of frame sends packet 30, then the end-frame packet, then runs the frame hooks in a fixed
// order. Word 2 of the 12-byte end-frame packet is 1 after a reported reset and 0 on the frame
// after.
TEST_F(GrDevice, EndOfFrameSendsTheSkipFlagThenRunsTheFrameHooks) {
    HGrDevice device = devices.Add();
    uint32_t id = GrDeviceGetId(device);
    GrDeviceApplySettings(device);
    GrDdiReportReset(id);  // callback slot 9
    // A reset reported through the callback table raises the device's reset count.
    EXPECT_EQ(1u, GrDeviceGetResetCount(device));
    s_events.clear();
    backEnd.Clear();
    GrDeviceEndFrame(device);
    const Packet* end = backEnd.Last(kGrPacketEndFrame);
    ASSERT_NE(nullptr, end);
    EXPECT_EQ(12u, end->Word(0));
    EXPECT_EQ(1u, end->Word(2));
    EXPECT_EQ((std::vector<std::string>{"packet 30", "packet 15", "ModelQueueClear", "LightReleaseSlots",
                                        "FontEndFrame", "LightEndFrame", "PerfEndFrame", "TexResetWorkBudget",
                                        "MatPollFileLoads", "TexFrameWork", "TexCubePollFileLoads",
                                        "FntColorAgeTables(0)"}),
              s_events);
    backEnd.Clear();
    GrDeviceEndFrame(device);
    EXPECT_EQ(0u, backEnd.Last(kGrPacketEndFrame)->Word(2));
}

// Queued work such as the fog packet is flushed in its own back-end call before the 8-byte reset
// packet goes out in a second call, and the reset count rises to 1.
TEST_F(GrDevice, ResetBackEndFlushesThenHandsPacketThirteenOver) {
    HGrDevice device = devices.Add();
    GrDeviceApplySettings(device);
    GrDeviceSetFog(device, 0, 0, 0);
    backEnd.Clear();
    GrDeviceResetBackEnd(device);
    ASSERT_EQ(2u, backEnd.calls);
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketFog}, backEnd.TypesOfCall(0));
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketReset}, backEnd.TypesOfCall(1));
    EXPECT_EQ(8u, backEnd.packets[1].Word(0));
    EXPECT_EQ(1u, GrDeviceGetResetCount(device));
}

// The clock of the frame-time graph, moved by the test.
uint64_t s_fileTime = 0x01D0000000000000ull;
// The file time counts 100 ns units, so adding 10000 to s_fileTime advances this clock by 1 ms.
uint32_t ClockMs() { return uint32_t(s_fileTime / 10000); }
uint64_t ClockCounter() { return s_fileTime; }
// At 10,000,000 ticks per second, the counter and the file time advance at the same rate.
uint64_t ClockFrequency() { return 10000000; }
uint64_t ClockFileTime() { return s_fileTime; }
const ExeTimeSource kClock = {ClockMs, ClockCounter, ClockFrequency, ClockFileTime};

// Expected values from MakeGrFrameTimeCases.py. Each frame's packet 30
// points at the graph's two values: the raw time, then the smoothed one.
// The smoothing state is the process's, so a child process of its own
// starts it fresh: it answers the number of the first frame that differs.
#include "GrFrameTimeCases.inc"

// Installs the moved clock and creates a device of type 2. Each frame then advances the clock by
// the case's elapsed time, ends the frame and compares both graph values exactly with the table.
// The first differing frame is printed and returned as its index plus one, so 0 means every frame
// matched.
TEST_CHILD(GrFrameTimes) {
    ExeTimeSetSource(&kClock);
    GrBackEndDouble backEnd;
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    int mismatch = 0;
    for (size_t i = 0; i < std::size(kGrFrameTimes) && !mismatch; ++i) {
        s_fileTime += kGrFrameTimes[i].elapsed;
        // Both values stay -1 if no perf-graph packet arrives during this frame.
        float values[2] = {-1.0f, -1.0f};
        // Replaced on each frame because the lambda holds a reference to this iteration's values
        // array.
        backEnd.answer = [&](uint32_t, const std::vector<Packet>& packets, uint32_t*) {
            for (const Packet& p : packets)
                if (p.Type() == kGrPacketPerfGraph)
                    memcpy(values, p.As<GrPacketPerfGraphRecord>().values, sizeof values);
            return false;
        };
        GrDeviceEndFrame(device);
        if (values[0] != kGrFrameTimes[i].raw || values[1] != kGrFrameTimes[i].smoothed) {
            fprintf(stderr, "frame %u: %.9g %.9g\n", unsigned(i), values[0], values[1]);
            mismatch = int(i) + 1;
        }
    }
    HandleClose(device);
    // Puts the clock source back before the child returns.
    ExeTimeSetSource(nullptr);
    return mismatch;
}

// Runs GrFrameTimes in a child process; any non-zero answer names the first frame that differed.
TEST(GrDeviceFrameTime, GraphGetsRawThenSmoothedTimes) {
    EXPECT_EQ(0u, TestRunChild("GrFrameTimes"));
}

// Checks the callbacks the back end uses to read and change device state, along with the table
// that points at them.
TEST_F(GrDevice, CallbacksOfTheBackEnd) {
    HGrDevice device = devices.Add();
    uint32_t id = GrDeviceGetId(device);
    EXPECT_STREQ("Untitled", GrDdiGetTitle(id));
    GrDeviceSetTitle(device, L"Veltrane");
    EXPECT_STREQ("Veltrane", GrDdiGetTitle(id));
    // A device created without a parent window reports none.
    EXPECT_EQ(nullptr, GrDdiGetParentWindow(id));
    uint32_t mode = 9;
    // With no mode chosen, GrDdiGetMode answers 0 and leaves its output untouched.
    EXPECT_EQ(0u, GrDdiGetMode(id, &mode));
    EXPECT_EQ(9u, mode);
    // The detail level follows setting 9, whose default is 3.
    EXPECT_EQ(3u, GrDeviceGetDetailLevel(id));
    // Constants grow zero-filled.
    uint32_t count = 5;
    GrDdiGetConstants(id, &count);
    EXPECT_EQ(0u, count);
    const float vector[4] = {1, 2, 3, 4};
    // Setting constant 2 grows the array to three entries, and entries 0 and 1 are filled with
    // zeros.
    GrDeviceSetConstant(device, 2, vector);
    const GrDeviceConstant* constants = GrDdiGetConstants(id, &count);
    ASSERT_EQ(3u, count);
    EXPECT_EQ(0.0f, constants[0].v[3]);
    EXPECT_EQ(3.0f, constants[2].v[2]);
    // Slot 8 sets the mode, marking everything only when asked.
    GrDeviceApplySettings(device);
    // The third argument decides the marking: 0 marks nothing and 1 marks every bit.
    GrDdiSetMode(id, 2, 0);
    EXPECT_EQ(0u, SentDirty(device));
    EXPECT_EQ(1u, GrDdiGetMode(id, &mode));
    EXPECT_EQ(2u, mode);
    GrDdiSetMode(id, 0, 1);
    EXPECT_EQ(0xFFF7FFFFu, SentDirty(device));
    // Slot 7 stores, marking its bit only when asked.
    uint32_t value = 77;
    // Here the getter answers 0 and leaves 77 in place; once 800 has been stored, it answers 1 and
    // writes the value.
    EXPECT_EQ(0u, GrDdiGetSetting(id, 10, &value));
    EXPECT_EQ(77u, value);
    GrDdiSetSetting(id, 0, 10, 800, 0);
    EXPECT_EQ(0u, SentDirty(device));
    EXPECT_EQ(1u, GrDdiGetSetting(id, 10, &value));
    EXPECT_EQ(800u, value);
    // With the last argument set to 1, only setting 11's own bit, 0x2000, is marked.
    GrDdiSetSetting(id, 0, 11, 600, 1);
    EXPECT_EQ(0x2000u, SentDirty(device));
    // Setting 9 changed through the callback shows up at once as detail level 1.
    GrDdiSetSetting(id, 0, 9, 1, 0);
    EXPECT_EQ(1u, GrDeviceGetDetailLevel(id));
    const GrDdiCallbacks* table = GrDdiGetCallbacks();
    EXPECT_EQ(&GrDdiGetSetting, table->getSetting);
    EXPECT_EQ(&GrDdiReportReset, table->reportReset);
    EXPECT_EQ(&GrIdMarkResident, table->markResident);
}

// On the null back end, the adapter query answers 0 and zeroes the flags, the memory and the first
// character of the name. The mode query also answers 0, and each query is a separate call for
// device 0.
TEST_F(GrDevice, QueriesOfTheNullBackEndAnswerNothing) {
    uint32_t flags = 7, memory = 7;
    wchar_t name[4] = L"abc";
    EXPECT_EQ(0u, GrDeviceQueryAdapter(2, 0, 4, name, &flags, &memory));
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0u, memory);
    EXPECT_EQ(L'\0', name[0]);
    uint32_t w, h, bits, refresh;
    EXPECT_EQ(0u, GrDeviceQueryMode(2, 0, 0, &w, &h, &bits, &refresh));
    ASSERT_EQ(2u, backEnd.calls);
    EXPECT_EQ(0u, backEnd.callDevices[0]);
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketAdapterQuery}, backEnd.TypesOfCall(0));
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketModeQuery}, backEnd.TypesOfCall(1));
    // An answer in the back end's place comes back through the outputs.
    backEnd.answer = [](uint32_t, const std::vector<Packet>& packets, uint32_t* result) {
        auto query = packets[0].As<GrPacketAdapterQueryRecord>();
        *query.capabilityFlags = 0x808100;
        *query.videoMemoryBytes = 0x4000000;
        *result = 0;
        return true;
    };
    // A null name with length 0 is accepted.
    EXPECT_EQ(1u, GrDeviceQueryAdapter(2, 0, 0, nullptr, &flags, &memory));
    EXPECT_EQ(0x808100u, flags);
    EXPECT_EQ(0x4000000u, memory);
}

// The Direct3D back end's own window, behind the proxy that counts
// presents and fails a chosen one. The window is shown: the desktop is held.
struct GrDeviceDx9 : testing::Test {
    // The windows these tests show need the desktop, so the machine-wide lock is held for the
    // whole test.
    TestMachineLock desktop{L"VtTestDesktop"};
    HGrDevice device = nullptr;
    void SetUp() override {
        Dx9Proxy::Answers() = {};
        Dx9BindSetTestHook(&kProxy);
        OsInputReset();
    }
    // Closes any device, then drains the WM_QUIT that the last device window posts on closing. It
    // then checks that the device table is empty, that no thread owns the back end and that no
    // proxy object is left once the hook is removed.
    void TearDown() override {
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        EXPECT_EQ(0u, Dx9DdiDeviceTableLength());
        EXPECT_FALSE(Dx9DdiHasOwner());
        Dx9BindSetTestHook(nullptr);
        EXPECT_EQ(0, Dx9Proxy::Live());  // the binding was released
        Dx9Proxy::Answers() = {};
        OsInputReset();
    }
    // Creates a Direct3D device, chooses mode 2, sets width and height through settings 10 and 11,
    // and returns the device's window. It returns null, after recording a failure, when creation
    // fails.
    HWND Make(uint32_t width, uint32_t height) {
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        EXPECT_NE(nullptr, device);
        if (!device)
            return nullptr;
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, width);
        GrDeviceSetSetting(device, 2, 11, height);
        return static_cast<HWND>(GrDeviceGetWindow(device));
    }
};

// Clearing with flag 1 fills the back buffer with the given colour, and reading 160 by 120 ARGB
// pixels returns that colour at every position.
TEST_F(GrDeviceDx9, ClearReadsBackThroughTheLayer) {
    HWND window = Make(160, 120);
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(window, TestFindOwnWindow(L"Brimvale_Dx_Window_Class", L"Untitled"));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(160u, GrDeviceGetCurrentSetting(device, 10));
    uint32_t colour = 0xFF336699;
    GrDeviceClear(device, 1, &colour);
    std::vector<uint32_t> pixels(160 * 120, 0);
    ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {160, 120}, pixels.data()));
    EXPECT_EQ(std::vector<uint32_t>(160 * 120, 0xFF336699), pixels);
    GrDeviceEndFrame(device);
}

// A WM_KEYDOWN adds one raw record. It survives two ended frames and is gone after the third.
TEST_F(GrDeviceDx9, WindowFramesAndInputCompaction) {
    HWND window = Make(160, 120);
    ASSERT_TRUE(IsWindow(window));
    // Its procedure feeds the input buffer; every presented frame compacts
    // the input, so unread records go after two frames.
    OsInputReset();
    SendMessageW(window, WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(sizeof(OsInputRaw), OsInputBufferedBytes());
    GrDeviceEndFrame(device);
    GrDeviceEndFrame(device);
    EXPECT_EQ(sizeof(OsInputRaw), OsInputBufferedBytes());
    GrDeviceEndFrame(device);
    EXPECT_EQ(0u, OsInputBufferedBytes());
    // A close request is carried out by the input layer, not the default handler.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    OsInputRecord record;
    while (OsInputNextRecord(&record)) {
        // What the window's going sends (deactivation, focus) is input too.
    }
    EXPECT_FALSE(IsWindow(window));
    HandleClose(device);
    device = nullptr;
    EXPECT_EQ(0u, GrDeviceExists());
    // Another thread may now take the back end.
    uint32_t result = 0;
    // After the last device is closed, a different thread can run a packet on the back end; its
    // result is not checked.
    std::thread([&] {
        GrPacketAdapterQueryRecord query = {{sizeof query, kGrPacketAdapterQuery}, 0, 0, nullptr, nullptr, nullptr};
        result = Dx9DdiExecute(0, sizeof query, &query);
    }).join();
    EXPECT_FALSE(Dx9DdiHasOwner());
}

// A lost present: packets answer 2, seen as done; the next clear resets,
// the layer counts the reset and skips its next present.
TEST_F(GrDeviceDx9, LostDeviceIsResetByTheNextClear) {
    HWND window = Make(64, 48);
    ASSERT_TRUE(IsWindow(window));
    uint32_t black = 0xFF000000;
    GrDeviceClear(device, 1, &black);
    Dx9Proxy::Answers().failPresents = 1;
    GrDeviceEndFrame(device);
    uint32_t resets = GrDeviceGetResetCount(device);
    std::vector<uint32_t> pixels(64 * 48, 0x12345678);
    EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {64, 48}, pixels.data()));
    EXPECT_EQ(0x12345678u, pixels[0]);  // nothing was read
    EXPECT_TRUE(Dx9Proxy::Answers().resets.empty());
    uint32_t green = 0xFF00FF00;
    GrDeviceClear(device, 1, &green);
    GrDeviceFlush(device);
    EXPECT_EQ(1u, Dx9Proxy::Answers().resets.size());
    EXPECT_EQ(resets + 1, GrDeviceGetResetCount(device));
    uint32_t presents = Dx9Proxy::Answers().presents;
    GrDeviceEndFrame(device);
    EXPECT_EQ(presents, Dx9Proxy::Answers().presents);  // skipped once
    GrDeviceEndFrame(device);
    EXPECT_EQ(presents + 1, Dx9Proxy::Answers().presents);
}

// Packets 9, 10 and 17 in one buffer: packet 17's result.
TEST_F(GrDeviceDx9, TheLastPacketOfABufferDecides) {
    HWND window = Make(64, 48);
    ASSERT_TRUE(IsWindow(window));
    struct {
        GrPacketFogRecord fog;
        GrPacketFogRangeRecord range;
        GrPacketWordRecord apply;
    } buffer = {{{sizeof(GrPacketFogRecord), kGrPacketFog}, 0, 1, 2, 0},
                {{sizeof(GrPacketFogRangeRecord), kGrPacketFogRange}, 1, 2, 0},
                {{sizeof(GrPacketWordRecord), kGrPacketApplySettings}, 0x2000}};
    static_assert(sizeof buffer == 24 + 20 + 12);
    uint32_t id = GrDeviceGetId(device);
    EXPECT_EQ(0u, Dx9DdiExecute(id, sizeof buffer, &buffer));
    // A size Direct3D cannot make: the apply fails.
    Dx9Proxy::Answers().failResets = 2;
    EXPECT_EQ(1u, Dx9DdiExecute(id, sizeof buffer, &buffer));
}

}  // namespace
