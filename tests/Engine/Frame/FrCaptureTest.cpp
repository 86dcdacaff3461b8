/*
 * Checks that, during playback with a "Capture" folder in the working directory, each draw writes
 * a numbered 24-bit bitmap of the read-back screen. The back-end double answers read-pixel packets
 * through AnswerReadBack with a pattern that encodes each pixel's position, so the test can check
 * that every sampled pixel lands at its place in the file. SetUp creates the folder, switches the
 * working directory to the temp folder, and builds the prop context, a playback event context, the
 * device and the framework, in that order. TearDown undoes these steps in reverse and restores the
 * old working directory.
 */
#include "FrTime.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "FrTestProcs.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrPacket.h"
#include "LiveObjectCheck.h"
#include "OsThread.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The read-back answers a pattern with each pixel's place in it: ARGB
// 0xff, x, y, 0x5a.
uint32_t Pixel(uint32_t x, uint32_t y) { return 0xff000000u | (x & 0xff) << 16 | (y & 0xff) << 8 | 0x5au; }

// Fills the first read-pixels packet's destination row by row, with a stride of width, reports
// result 1 and returns true. It returns false, leaving result untouched, when the batch holds no
// read-pixels packet.
bool AnswerReadBack(uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
    for (const auto& packet : packets) {
        if (packet.Type() != kGrPacketReadPixels)
            continue;
        const auto& r = packet.As<GrPacketReadPixelsRecord>();
        auto* out = static_cast<uint32_t*>(r.destination);
        for (uint32_t y = 0; y < r.height; ++y)
            for (uint32_t x = 0; x < r.width; ++x)
                out[y * r.width + x] = Pixel(x, y);
        *result = 1;
        return true;
    }
    return false;
}

// Playback with a "Capture" folder in the working directory: the drawn
// frames become numbered bitmaps there.
class FrCapture : public TempFolderTest {
protected:
    FrCapture() : TempFolderTest(L"FrCapture") {}
    PropContext* props = nullptr;
    EvtContext* context = nullptr;
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    // The working directory in force before SetUp, restored in TearDown.
    wchar_t oldDir[MAX_PATH] = {};
    uint32_t counters[2] = {};
    LiveObjectCheck live;

    void SetUp() override {
        TempFolderTest::SetUp();
        // The folder is made before the working directory moves to dir, and the capture is looked
        // for under dir.
        CreateDirectoryW((dir + L"Capture").c_str(), nullptr);
        GetCurrentDirectoryW(MAX_PATH, oldDir);
        SetCurrentDirectoryW(dir.c_str());
        props = PropContextCreate(kPropInteractive | kPropNoCreate);
        ExeThreadSetSlots(props);
        live.Start(LiveFrameKinds());
        context = EvtContextRecordAlloc();
        // Capture is tested with the event context in playback mode.
        context->flags |= kEvtCtxPlayback;
        PropSet(kPropSlotEventContext, context);
        // Set before the device is created, so every read-back of this device gets the pattern.
        backEnd.answer = AnswerReadBack;
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_NE(nullptr, device);
        FrInitialize(nullptr);
    }
    void TearDown() override {
        FrShutdown();
        if (device)
            HandleClose(device);
        live.Finish();
        PropSet(kPropSlotEventContext, nullptr);
        EvtContextRecordFree(context);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        SetCurrentDirectoryW(oldDir);
        TempFolderTest::TearDown();
    }
    void Draw() {
        uint32_t dt = 16;
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &dt);
    }
    // Returns the file's bytes, or an empty vector when it cannot be opened, for example when no
    // such capture was written.
    std::vector<uint8_t> Read(const wchar_t* name) {
        std::wstring path = dir + L"Capture\\" + name;
        // The capture is written and closed on the file worker: while it
        // still holds the file, wait (bounded) rather than read it half made.
        HANDLE file = INVALID_HANDLE_VALUE;
        // Retries every millisecond for up to 20000 tries. It stops at once on success or on any
        // error other than a sharing violation, so a missing file returns empty without waiting.
        for (int ms = 0; ms < 20000; ++ms) {
            file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
                break;
            Sleep(1);
        }
        std::vector<uint8_t> bytes;
        if (file == INVALID_HANDLE_VALUE)
            return bytes;
        bytes.resize(GetFileSize(file, nullptr));
        DWORD got = 0;
        ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
        CloseHandle(file);
        // Trimmed to the bytes actually read, in case that is fewer than the size reported.
        bytes.resize(got);
        return bytes;
    }
};

// Reads four bytes at the given offset through memcpy, which avoids a misaligned load, in the
// host's byte order.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t w;
    memcpy(&w, &b[at], 4);
    return w;
}

TEST_F(FrCapture, DrawnFramesBecomeNumberedBitmapsAtTheCaptureSize) {
    // Start-up chose display mode 1 at 640 x 480.
    EXPECT_EQ(640u, GrDeviceGetSetting(nullptr, 1, 10));
    EXPECT_EQ(480u, GrDeviceGetSetting(nullptr, 1, 11));
    EXPECT_EQ(1u, GrDeviceGetMode(nullptr));
    int32_t size[2] = {640, 480};
    EvtInfo resize = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&resize, size);
    // Advances the test clock by 1000 before the draws.
    FrTest::Step(1000);
    Draw();
    Draw();
    // Two draws write 00000000 and 00000001 only.
    EXPECT_EQ(0u, Read(L"00000002.bmp").size());
    for (const wchar_t* name : {L"00000000.bmp", L"00000001.bmp"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        std::vector<uint8_t> b = Read(name);
        // 54 bytes: the 14-byte file header plus the 40-byte info header, whose offset, width,
        // height and bit count are read at 10, 18, 22 and 28.
        ASSERT_GE(b.size(), 54u);
        // A bitmap file of 640 x 480 at 24 bits, rows padded to 4 bytes.
        EXPECT_EQ('B', b[0]);
        EXPECT_EQ('M', b[1]);
        uint32_t offset = Word(b, 10);
        int32_t width = int32_t(Word(b, 18)), height = int32_t(Word(b, 22));
        uint16_t bits;
        memcpy(&bits, &b[28], 2);
        EXPECT_EQ(640, width);
        // The height may be negative, which stores the rows top down.
        EXPECT_EQ(480, height < 0 ? -height : height);
        EXPECT_EQ(24u, bits);
        // Each row is 640 x 3 = 1920 bytes, already a multiple of 4, so it has no padding; the
        // pixels take 921600 bytes.
        ASSERT_GE(b.size(), offset + 640u * 3 * 480);
        // Pixels in blue, green, red order; a positive height stores the
        // bottom row first.
        for (uint32_t y : {0u, 1u, 200u, 479u})
            for (uint32_t x : {0u, 5u, 300u, 639u}) {
                // With a positive height screen row y sits at file row 479 - y, so y = 0 is the
                // last row stored.
                uint32_t row = height > 0 ? 479 - y : y;
                const uint8_t* p = &b[offset + row * 640 * 3 + x * 3];
                // For example, Pixel(300, 200) is 0xff2cc85a, since 300 & 0xff = 0x2c and 200 =
                // 0xc8; its bytes in the file are 0x5a, 0xc8 and 0x2c.
                uint32_t want = Pixel(x, y);
                EXPECT_EQ(want & 0xff, p[0]) << x << "," << y;
                EXPECT_EQ((want >> 8) & 0xff, p[1]) << x << "," << y;
                EXPECT_EQ((want >> 16) & 0xff, p[2]) << x << "," << y;
            }
    }
}

}  // namespace
