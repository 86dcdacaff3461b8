/*
 * Checks the device's packet queues and packet builders against GrBackEndDouble, which records
 * every call the device makes to the back end. Packets go into queues 0 to 2 through
 * GrDeviceAllocPacket, and GrDeviceFlushQueues sends each non-empty queue as one back-end call, in
 * queue order. The fixture creates one device, applies its settings and then clears the double's
 * record, so a test sees only its own packets. Table tests pin each builder's type, size word and
 * payload, and the in-frame flag against the dirty bits. Death tests run in child processes and
 * match the assertion's source file in the exit message.
 */
#include "ExeTime.h"
#include "GrPacket.h"
#include "GrTex2d.h"
#include "GrTestSupport.h"
#include "LiveObjectCheck.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace GrTest;
using Packet = GrBackEndDouble::Packet;

// The fixture gives each test one device that it registers in Devices. SetUp applies the settings
// before clearing the double, so whatever the new device sent during setup is dropped from the
// record.
struct GrQueues : LiveCheckedTest {
    GrBackEndDouble backEnd;
    Devices devices;
    HGrDevice device = nullptr;
    // The numeric device id is kept because GrDeviceAllocPacket and the double's callDevices
    // identify a device by id, not by handle.
    uint32_t id = 0;
    void SetUp() override {
        LiveCheckedTest::SetUp();
        device = devices.Add();
        id = GrDeviceGetId(device);
        GrDeviceApplySettings(device);
        backEnd.Clear();
    }
    // A packet of a type to a queue of the device, as another module adds it.
    void Add(uint32_t queue, uint32_t type, uint32_t word = 0) {
        // The allocator hands back the packet's words with the size already in word 0, and the
        // test checks it. Word 1 gets the type and word 2 a tag, which the flush tests read back
        // to follow each packet's path.
        auto* words = static_cast<uint32_t*>(GrDeviceAllocPacket(id, queue, 12));
        EXPECT_EQ(12u, words[0]);
        words[1] = type;
        words[2] = word;
    }
};

TEST_F(GrQueues, EmptyQueuesSendNothing) {
    // Empty queues are skipped rather than sent as empty calls, and the flush still reports 1.
    EXPECT_EQ(1u, GrDeviceFlushQueues(device));
    EXPECT_EQ(0u, backEnd.calls);
}

// The packets are allocated in the order queue 2, 1, 2, 0, but the calls arrive as queue 0, then
// 1, then 2. Inside a queue, allocation order holds: the double's packet list runs release (tag
// 4), overlay (tag 2), then the two end-frame packets, with tags 1 and 3 at indices 2 and 3.
TEST_F(GrQueues, EachNonEmptyQueueGoesInOneCallInOrder) {
    Add(2, kGrPacketEndFrame, 1);
    Add(1, kGrPacketPerfOverlay, 2);
    Add(2, kGrPacketEndFrame, 3);
    Add(0, kGrPacketRelease, 4);
    EXPECT_EQ(1u, GrDeviceFlushQueues(device));
    ASSERT_EQ(3u, backEnd.calls);
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketRelease}, backEnd.TypesOfCall(0));
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketPerfOverlay}, backEnd.TypesOfCall(1));
    EXPECT_EQ((std::vector<uint32_t>{kGrPacketEndFrame, kGrPacketEndFrame}), backEnd.TypesOfCall(2));
    EXPECT_EQ(1u, backEnd.packets[2].Word(2));
    EXPECT_EQ(3u, backEnd.packets[3].Word(2));
    // Every call names the device whose queue it carries.
    for (uint32_t call = 0; call < 3; ++call)
        EXPECT_EQ(id, backEnd.callDevices[call]);
    // The queues are empty again.
    backEnd.Clear();
    // A flush drains the queues, so a second flush makes no call.
    EXPECT_EQ(1u, GrDeviceFlushQueues(device));
    EXPECT_EQ(0u, backEnd.calls);
}

// What a back end's callbacks add while a queue is being sent: a packet
// for the queue being sent moves to the next one; others stay.
TEST_F(GrQueues, PacketsAddedDuringAFlushFollowThePhase) {
    Add(0, kGrPacketRelease, 1);
    Add(2, kGrPacketEndFrame, 2);
    // The answer runs once for each back-end call. Tag 1 marks the call for queue 0 and tag 2 the
    // call for queue 2, so each branch adds its packets while that queue is being sent.
    backEnd.answer = [&](uint32_t, const std::vector<Packet>& packets, uint32_t*) {
        if (packets[0].Word(2) == 1) {   // queue 0 is being sent
            Add(0, kGrPacketRelease, 10);  // to queue 1: this flush
            Add(2, kGrPacketEndFrame, 11); // stays in queue 2: this flush
        }
        if (packets[0].Word(2) == 2) {     // queue 2 is being sent
            Add(2, kGrPacketEndFrame, 20);  // to queue 0: the next flush
            Add(1, kGrPacketPerfOverlay, 21);  // stays in queue 1: the next flush
            GrDeviceSetFog(device, 22, 0, 0);  // the device's own: queue 0 too
        }
        return false;
    };
    GrDeviceFlushQueues(device);
    ASSERT_EQ(3u, backEnd.calls);
    // Collects the tag words of the packets that went out in one call, in the order they were
    // sent.
    auto words = [&](uint32_t call) {
        std::vector<uint32_t> seen;
        for (const Packet& p : backEnd.packets)
            if (p.call == call)
                seen.push_back(p.Word(2));
        return seen;
    };
    EXPECT_EQ(std::vector<uint32_t>{1}, words(0));
    EXPECT_EQ(std::vector<uint32_t>{10}, words(1));
    EXPECT_EQ((std::vector<uint32_t>{2, 11}), words(2));
    // The callback is removed before the second flush, so nothing more is added while it runs.
    backEnd.answer = nullptr;
    backEnd.Clear();
    Add(2, kGrPacketEndFrame, 30);
    GrDeviceFlushQueues(device);
    ASSERT_EQ(3u, backEnd.calls);
    // The second flush shows where the packets added during the first one went. Tags 20 and 22
    // moved into queue 0: 22 is the fog colour, which the builder table places at word 2. Tag 21
    // stayed in queue 1, and 30 is the only new packet in queue 2.
    EXPECT_EQ((std::vector<uint32_t>{20, 22}), words(0));
    EXPECT_EQ(std::vector<uint32_t>{21}, words(1));
    EXPECT_EQ(std::vector<uint32_t>{30}, words(2));
}

TEST_F(GrQueues, TheResultIsTheLastQueuesAnswer) {
    uint32_t refuse = 0;
    // When the answer returns true, it sets kGrResultUnsupported and the queue's answer becomes 0.
    // When it returns false, the queue's answer is 1, as in the other tests.
    backEnd.answer = [&](uint32_t, const std::vector<Packet>& packets, uint32_t* result) {
        *result = kGrResultUnsupported;
        return packets[0].Word(2) == refuse;
    };
    refuse = 2;
    Add(0, kGrPacketRelease, 1);
    Add(2, kGrPacketEndFrame, 2);
    // With refuse 2, queue 0 is accepted and queue 2 refused; queue 2 is sent last, so the flush
    // returns 0.
    EXPECT_EQ(0u, GrDeviceFlushQueues(device));
    refuse = 1;  // queue 0 refused, queue 2 accepted
    Add(0, kGrPacketRelease, 1);
    Add(2, kGrPacketEndFrame, 2);
    EXPECT_EQ(1u, GrDeviceFlushQueues(device));
    refuse = 1;  // queue 0 alone, refused
    Add(0, kGrPacketRelease, 1);
    EXPECT_EQ(0u, GrDeviceFlushQueues(device));
}

TEST_F(GrQueues, EveryFlushSendsTheChangedTexturesFirst) {
    std::vector<uint32_t> hooks;
    // The trace callback is a captureless lambda, so it reaches the test's vector through this
    // static pointer, which is set again on each run.
    static std::vector<uint32_t>* s_hooks;
    s_hooks = &hooks;
    GrDeviceSetHookTrace([](uint32_t hook, uint32_t) { s_hooks->push_back(hook); });
    // Both flushes find every queue empty, yet each still fires the dirty-texture hook once, and
    // no other traced hook fires.
    GrDeviceFlushQueues(device);
    GrDeviceFlushQueues(device);
    // The trace is removed before hooks goes out of scope, so no later hook writes through a
    // dangling pointer.
    GrDeviceSetHookTrace(nullptr);
    EXPECT_EQ((std::vector<uint32_t>{kGrHookTexFlushDirty, kGrHookTexFlushDirty}), hooks);
}

// The packet builders: type, payload order and size. The sizes are the
// 32-bit client's plus 4 for each pointer-wide field in a 64-bit build.
constexpr uint32_t kWide = uint32_t(sizeof(void*)) - 4;

// One builder's expected packet. Its payload is compared from word 2 on, and its size is compared
// with both the size word and the bytes actually recorded.
struct Built {
    const char* name;
    uint32_t type;
    uint32_t size;
    std::vector<uint32_t> payload;  // the words before any pointer-wide field
};

TEST_F(GrQueues, BuildersLayTheirPacketsOut) {
    uint32_t colour = 0xFF112233;
    const float planes[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const float viewport[4] = {0.25f, 0.0f, 0.75f, 1.0f};
    // This buffer holds a 4 x 4 read in RGB 565, at 2 bytes per pixel.
    uint8_t pixels[4 * 4 * 2];
    // The copy names the render target's texture data by its id.
    HGrTexture texture = GrTextureCreateTarget({64, 64}, 1);
    // The copy packet carries the texture data's id at word 2, so the expected value is taken from
    // the live texture.
    const uint32_t textureId = GrTextureGetDataId(texture);
    // Float fields are compared as their bit patterns, which keeps the payload checks exact.
    auto bits = [](float value) {
        uint32_t word;
        memcpy(&word, &value, 4);
        return word;
    };
    // The sizes follow the header comment. For example, the clip-plane packet is an 8-byte header
    // plus 10 payload words, which is 48 bytes. On a 64-bit build kWide is 4, so the mode query's
    // four out-pointers make it 32 + 16 = 48 bytes. The cursor's -5 appears in two's complement as
    // 0xFFFFFFFB.
    const struct {
        Built expected;
        std::function<void()> build;
    } kCases[] = {
        {{"clip planes", 1, 48, {0, 2, bits(1), bits(2), bits(3), bits(4), bits(5), bits(6), bits(7), bits(8)}},
         [&] { GrDeviceSetClipPlanes(device, 2, planes); }},
        {{"cursor", 4, 20, {kGrIdNone, 3, 0xFFFFFFFB}}, [&] { GrDeviceSetCursor(device, nullptr, 3, -5); }},
        {{"disable capabilities", 6, 12, {0x8000}}, [&] { GrDeviceDisableCaps(device, 0x8000); }},
        {{"copy to texture", 3, 12, {textureId}}, [&] { GrDeviceCopyToTexture(device, texture); }},
        {{"window", 8, 12 + kWide, {}}, [&] { GrDeviceGetWindow(device); }},
        {{"apply settings", 17, 12, {0x10000}}, [&] {
             // The title is changed before applying, and the apply-settings packet then carries
             // 0x10000 at word 2.
             GrDeviceSetTitle(device, L"t");
             GrDeviceApplySettings(device);
         }},
        {{"fog", 9, 24, {0xFF808080, bits(2), bits(9), 0}}, [&] { GrDeviceSetFog(device, 0xFF808080, 2, 9); }},
        {{"fog range", 10, 20, {bits(4), bits(5), 0}}, [&] { GrDeviceSetFogRange(device, 4, 5); }},
        {{"input method", 11, 20 + kWide, {6, 9}}, [&] { GrDeviceImeCommand(device, 6, 9, nullptr); }},
        {{"reset", 13, 8, {}}, [&] { GrDeviceResetBackEnd(device); }},
        {{"read pixels", 16, 28 + 2 * kWide, {}},
         [&] { GrDeviceReadPixels(device, IMG_FORMAT_RGB_565, {4, 4}, pixels); }},
        {{"viewport", 20, 28, {bits(0.25f), 0, bits(0.75f), bits(1.0f), 0}},
         [&] { GrDeviceSetViewport(device, viewport); }},
        {{"adapter query", 26, 28 + 3 * kWide, {0, 0}},
         [&] { GrDeviceQueryAdapter(2, 0, 0, nullptr, nullptr, nullptr); }},
        {{"mode query", 27, 32 + 4 * kWide, {1, 2}}, [&] {
             uint32_t w, h, b, r;
             GrDeviceQueryMode(2, 1, 2, &w, &h, &b, &r);
         }},
        {{"render target", 18, 16, {kGrIdNone, 1}}, [&] { GrDeviceSetRenderTarget(device, nullptr, 1); }},
        {{"clear", 0, 16, {6, 0xFF112233}}, [&] { GrDeviceClear(device, 6, &colour); }},
        {{"end frame", 15, 12, {0}}, [&] { GrDeviceEndFrame(device); }},
    };
    // For each case the double is cleared, the builder runs and the queues are flushed. The case
    // then reads the last packet of its type, checks its size word against the byte count, and
    // checks the leading payload words.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected.name);
        backEnd.Clear();
        c.build();
        GrDeviceFlushQueues(device);
        const Packet* packet = backEnd.Last(c.expected.type);
        ASSERT_NE(nullptr, packet);
        EXPECT_EQ(c.expected.size, packet->Word(0));
        EXPECT_EQ(c.expected.size, packet->bytes.size());
        for (size_t i = 0; i < c.expected.payload.size(); ++i)
            EXPECT_EQ(c.expected.payload[i], packet->Word(2 + i)) << i;
    }
    // The render target created for the copy case is closed here.
    HandleClose(texture);
}

// A flagWord points at a payload word that the builder table shows as 0 outside a frame. These are
// word 2 for clip planes, the fourth fog word (word 5), the third fog-range word (word 4) and the
// last viewport word (word 6).
TEST_F(GrQueues, InFrameFlagsAndDirtyBitsOutsideAFrame) {
    const float plane[1][4] = {{0, 0, 1, 0}};
    const float viewport[4] = {0, 0, 1, 1};
    const struct {
        const char* name;
        uint32_t type;
        size_t flagWord;
        uint32_t dirty;
        std::function<void()> build;
    } kCases[] = {
        {"clip planes", kGrPacketClipPlanes, 2, 0x2, [&] { GrDeviceSetClipPlanes(device, 1, plane); }},
        {"fog", kGrPacketFog, 5, 0x40, [&] { GrDeviceSetFog(device, 0, 1, 2); }},
        {"fog range", kGrPacketFogRange, 4, 0x40, [&] { GrDeviceSetFogRange(device, 1, 2); }},
        {"viewport", kGrPacketViewport, 6, 0x40000, [&] { GrDeviceSetViewport(device, viewport); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        backEnd.Clear();
        c.build();
        // Outside a frame, the setter's packet is held until settings are applied. It then goes
        // out ahead of an apply-settings packet whose word 2 carries this setter's dirty bit.
        EXPECT_EQ(1u, GrDeviceApplySettings(device));
        ASSERT_EQ((std::vector<uint32_t>{c.type, kGrPacketApplySettings}), backEnd.Types());
        EXPECT_EQ(0u, backEnd.packets[0].Word(c.flagWord));
        EXPECT_EQ(c.dirty, backEnd.packets[1].Word(2));
        // Inside a frame: applied at once, nothing marked.
        backEnd.Clear();
        // Clearing opens a frame. The setter inside it sends its packet with the flag set to 1,
        // and ending the frame sends that packet out.
        GrDeviceClear(device, 2, nullptr);
        c.build();
        GrDeviceEndFrame(device);
        const Packet* packet = backEnd.Last(c.type);
        ASSERT_NE(nullptr, packet);
        EXPECT_EQ(1u, packet->Word(c.flagWord));
        EXPECT_EQ(0u, backEnd.Count(kGrPacketApplySettings));
        // Inside the frame no dirty bit was set, so a later apply still sends no apply-settings
        // packet.
        EXPECT_EQ(1u, GrDeviceApplySettings(device));
        EXPECT_EQ(0u, backEnd.Count(kGrPacketApplySettings));
    }
}

// Read-back on the null back end: the copy routine zero-fills exactly the
// destination, width x height x bits / 8 bytes.
TEST_F(GrQueues, ReadPixelsWithoutASourceZeroFillsTheDestination) {
    const struct {
        ImgFormat format;
        uint32_t bytesPerPixel;
    } kFormats[] = {{IMG_FORMAT_RGB_565, 2}, {IMG_FORMAT_RGB_888, 3}, {IMG_FORMAT_ARGB_8888, 4}, {IMG_FORMAT_L_8, 1}};
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.format);
        // The buffer holds 68 bytes of 0xAB, more than any of these formats needs, so writes past
        // the destination would show. For RGB 888, the first 5 x 3 x 3 = 45 bytes become 0 and the
        // other 23 stay 0xAB.
        std::vector<uint8_t> buffer(5 * 3 * 4 + 8, 0xAB);
        EXPECT_EQ(1u, GrDeviceReadPixels(device, f.format, {5, 3}, buffer.data()));
        size_t size = 5 * 3 * f.bytesPerPixel;
        for (size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(i < size ? 0 : 0xAB, buffer[i]) << i;
    }
}

// With a source, min(width, source width) x min(height, source height)
// pixels convert into rows of the destination's own pitch.
TEST_F(GrQueues, ReadPixelsConvertsTheOverlap) {
    const uint32_t source[2][3] = {{0xFF102030, 0xFF405060, 0xFF708090}, {0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203}};
    backEnd.answer = [&](uint32_t, const std::vector<Packet>& packets, uint32_t* result) {
        // Only the read-pixels packet is answered here; every other packet returns false and gets
        // the double's normal handling.
        if (packets.back().Type() != kGrPacketReadPixels)
            return false;
        auto record = packets.back().As<GrPacketReadPixelsRecord>();
        // The source is 3 x 2 ARGB pixels with a 12-byte row pitch. The device supplies the
        // packet's own copy routine, format, size and destination.
        record.copy(record.format, {record.width, record.height}, record.destination, source, 12,
                    IMG_FORMAT_ARGB_8888, {3, 2});
        *result = kGrResultDone;
        return true;
    };
    uint8_t rgb[4 * 1 * 3 + 2];
    memset(rgb, 0xAB, sizeof rgb);
    // A 4 x 1 RGB 888 read overlaps the source in 3 x 1 pixels, and each pixel is written as B, G,
    // R: 0xFF102030 becomes 30 20 10. The fourth pixel and the 2 guard bytes keep 0xAB.
    EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_RGB_888, {4, 1}, rgb));
    const uint8_t kExpected[] = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
    EXPECT_EQ(0, memcmp(kExpected, rgb, sizeof rgb));
    uint32_t argb[2 * 3];
    memset(argb, 0xAB, sizeof argb);
    // A 2 x 3 read overlaps the source in 2 x 2 pixels, with rows 8 bytes apart. The third row is
    // left at 0xABABABAB.
    EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {2, 3}, argb));
    const uint32_t kArgb[] = {0xFF102030, 0xFF405060, 0xFFA0B0C0, 0xFFD0E0F0, 0xABABABAB, 0xABABABAB};
    EXPECT_EQ(0, memcmp(kArgb, argb, sizeof argb));
}

// A capture right after drawing: the open batch goes first.
TEST_F(GrQueues, ReadPixelsEndsAnOpenBatch) {
    // Clearing opens a batch. The read then sends the clear in a call of its own before the
    // read-pixels call.
    GrDeviceClear(device, 1, nullptr);
    uint8_t pixels[4];
    EXPECT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {1, 1}, pixels));
    ASSERT_EQ(2u, backEnd.calls);
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketClear}, backEnd.TypesOfCall(0));
    EXPECT_EQ(std::vector<uint32_t>{kGrPacketReadPixels}, backEnd.TypesOfCall(1));
    // Ending the frame closes the one that the clear opened.
    GrDeviceEndFrame(device);
}

// Fake texture and material handles: the device only duplicates them and
// asks their modules for ids.
HHandle FakeHandle(char a, char b, char c, char d) {
    return HandleCreate(new CRefObject, "Fake", HandleKey(a, b, c, d), nullptr, nullptr);
}

// The clear leaves the new device with an open batch, which the batch-state death tests need.
HGrDevice NewDeviceInABatch() {
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    GrDeviceClear(device, 1, nullptr);
    return device;
}

// Runs the action on a fresh device while a back-end double is in scope. The action is expected to
// end the process, so the device is never closed.
void DeviceDeath(const std::function<void(HGrDevice)>& action) {
    GrBackEndDouble backEnd;
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    action(device);
}

void InBatch(const std::function<void(HGrDevice)>& action) {
    GrBackEndDouble backEnd;
    action(NewDeviceInABatch());
}

// The process must exit with code 1, and its output must name GrDevice.cpp followed by a line
// number in parentheses.
#define EXPECT_DEVICE_ASSERT(statement) \
    EXPECT_EXIT(statement, testing::ExitedWithCode(1), "GrDevice\\.cpp\\(\\d+\\)")

TEST(GrDeviceDeathTest, ArgumentsAndStates) {
    // The first viewport's left edge, 0.5, lies past its right edge, 0.25. The second viewport
    // reaches 1.5, beyond 1.
    const float inverted[4] = {0.5f, 0, 0.25f, 1};
    const float outside[4] = {0, 0, 1, 1.5f};
    EXPECT_DEVICE_ASSERT(DeviceDeath([&](HGrDevice d) { GrDeviceSetViewport(d, inverted); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([&](HGrDevice d) { GrDeviceSetViewport(d, outside); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) { GrDeviceSetRenderTarget(d, nullptr, 0); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) { GrDeviceSetSetting(d, 0, 23, 1); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) { GrDeviceSetSetting(d, 0, 24, 1); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) { GrDeviceSetSetting(d, 0, 26, 1); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) { GrDeviceGetSetting(d, 3, 0); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) { GrDevicePopFog(d); }));
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) {
        uint8_t pixels[64];
        GrDeviceReadPixels(d, IMG_FORMAT_DXT1, {4, 4}, pixels);
    }));
    // A null device handle asserts when no default device exists.
    EXPECT_DEVICE_ASSERT(GrDeviceClear(nullptr, 1, nullptr));  // no default device
    EXPECT_DEVICE_ASSERT(GrDeviceGetDebugMode(nullptr));
}

// Each of these operations asserts when called while a batch is open.
TEST(GrDeviceDeathTest, OperationsThatNeedNoOpenBatch) {
    EXPECT_DEVICE_ASSERT(InBatch([](HGrDevice d) { GrDeviceCopyToTexture(d, FakeHandle('g', 'r', 't', 'x')); }));
    EXPECT_DEVICE_ASSERT(InBatch([](HGrDevice d) { GrDeviceImeCommand(d, 1, 0, nullptr); }));
    EXPECT_DEVICE_ASSERT(InBatch([](HGrDevice d) { GrDevicePreloadMaterial(d, FakeHandle('g', 'r', 'm', 't')); }));
    EXPECT_DEVICE_ASSERT(
        InBatch([](HGrDevice d) { GrDeviceSetRenderTarget(d, FakeHandle('g', 'r', 't', 'x'), 0); }));
    EXPECT_DEVICE_ASSERT(InBatch([](HGrDevice d) { GrDeviceGetWindow(d); }));
    EXPECT_DEVICE_ASSERT(InBatch([](HGrDevice d) { GrDeviceApplySettings(d); }));
}

void CreateOffTheInteractiveThread() {
    // Installs a fresh prop context created with kPropNoCreate as the thread's slots, then creates
    // a device.
    ExeThreadSetSlots(PropContextCreate(kPropNoCreate));
    GrDeviceCreate(2, 0, nullptr);
}

TEST(GrDeviceDeathTest, CreationNeedsTheInteractiveThread) {
    // The two expectations check separately that the same exit output names both
    // PropIsInteractive() and GrDevice.cpp.
    EXPECT_EXIT(CreateOffTheInteractiveThread(), testing::ExitedWithCode(1), "PropIsInteractive\\(\\)");
    EXPECT_DEVICE_ASSERT(CreateOffTheInteractiveThread());
}

void FlushInsideAFlush() {
    GrBackEndDouble backEnd;
    // The device is static so that the captureless answer lambda can reach it.
    static HGrDevice s_device;
    s_device = GrDeviceCreate(2, 0, nullptr);
    backEnd.answer = [](uint32_t, const std::vector<Packet>&, uint32_t*) {
        GrDeviceFlushQueues(s_device);
        return false;
    };
    // The fog packet gives the flush a call to make, and the answer's nested flush inside that
    // call is expected to assert.
    GrDeviceSetFog(s_device, 0, 0, 0);
    GrDeviceFlushQueues(s_device);
}

TEST(GrDeviceDeathTest, Queues) {
    EXPECT_EXIT(FlushInsideAFlush(), testing::ExitedWithCode(1), "GrDeviceQueue\\.cpp\\(\\d+\\)");
    // Queue 3 lies past the three queues, 0 to 2, and asserts in the queue code.
    EXPECT_EXIT(DeviceDeath([](HGrDevice d) { GrDeviceAllocPacket(GrDeviceGetId(d), 3, 12); }),
                testing::ExitedWithCode(1), "GrDeviceQueue\\.cpp\\(\\d+\\)");
    // An id that no device has asserts in the device code.
    EXPECT_DEVICE_ASSERT(DeviceDeath([](HGrDevice d) { GrDeviceAllocPacket(GrDeviceGetId(d) + 1, 0, 12); }));
}

}  // namespace
