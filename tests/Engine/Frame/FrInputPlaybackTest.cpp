#include "FrCache.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "FrTestProcs.h"
#include "GrBackEndDouble.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrMatLocal.h"
#include "GrModelLocal.h"
#include "GrPacket.h"
#include "LiveObjectCheck.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include <cstring>
#include <vector>

namespace {

using namespace FrTest;

constexpr uint32_t kRed = 0xffff0000u;
constexpr uint32_t kGreen = 0xff00ff00u;

// A click recorded in an event log and played back: the frame under it
// repaints itself green on code 34, and the capture of the next drawn
// frame shows green where the one before showed red.
//
// The null back end draws nothing, so the read-back is answered here in
// its place: the one model the render cache draws covers the whole
// screen, so every pixel takes the colour of that model's material.
class FrInputPlayback : public TempFolderTest {
protected:
    FrInputPlayback() : TempFolderTest(L"FrInputPlayback") {}
    PropContext* props = nullptr;
    EvtContext* context = nullptr;
    GrBackEndDouble backEnd;
    HGrDevice device = nullptr;
    HGrMaterial red = nullptr;
    HGrMaterial green = nullptr;
    wchar_t oldDir[MAX_PATH] = {};
    bool pressed = false;
    HFrame frame = 0;
    std::vector<uint8_t> log;
    LiveObjectCheck live;

    void SetUp() override {
        TempFolderTest::SetUp();
        CreateDirectoryW((dir + L"Capture").c_str(), nullptr);
        GetCurrentDirectoryW(MAX_PATH, oldDir);
        SetCurrentDirectoryW(dir.c_str());
        props = PropContextCreate(kPropInteractive | kPropNoCreate);
        ExeThreadSetSlots(props);
        live.Start(LiveFrameKinds());
        context = EvtContextRecordAlloc();
        context->flags |= kEvtCtxPlayback | kEvtCtxUnpaced;
        PropSet(kPropSlotEventContext, context);
        backEnd.answer = [this](uint32_t, const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
            return AnswerReadBack(packets, result);
        };
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_NE(nullptr, device);
        red = GrBuildSolidMaterial(kRed, 0, 0);
        green = GrBuildSolidMaterial(kGreen, 0, 0);
        for (Behaviour& b : s_behaviour)
            b = Behaviour();
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code == kFrCodePaint.code && (reinterpret_cast<const FrPaintInfo*>(w)->layers & 1))
                FrAddModel(m->frame, {0, 0, 640, 480}, pressed ? green : red, {1, 1}, {0, 0}, 0, nullptr);
            if (m->code == kFrCodeMouseDown.code) {
                pressed = true;
                FrClearContentLayers(m->frame, 1);
            }
        };
        FrInitialize(nullptr);
    }
    void TearDown() override {
        s_behaviour[0].hook = nullptr;
        FrShutdown();
        HandleClose(red);
        HandleClose(green);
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

    // The colour of the material of the last model in the cache's program.
    uint32_t DrawnColour() {
        uint32_t count = 0;
        const HHandle* models = FrCacheGetStepModels(&count);
        if (!count)
            return 0;
        GrModel* model = GrModelFromHandle(models[count - 1]);
        GrMaterial* material = GrMaterialFromHandle(model->parts[0].material);
        if (material == GrMaterialFromHandle(red))
            return kRed;
        if (material == GrMaterialFromHandle(green))
            return kGreen;
        return 0;
    }
    bool AnswerReadBack(const std::vector<GrBackEndDouble::Packet>& packets, uint32_t* result) {
        for (const auto& packet : packets) {
            if (packet.Type() != kGrPacketReadPixels)
                continue;
            const auto& r = packet.As<GrPacketReadPixelsRecord>();
            auto* out = static_cast<uint32_t*>(r.destination);
            uint32_t colour = DrawnColour();
            for (uint32_t i = 0; i < r.width * r.height; ++i)
                out[i] = colour;
            *result = 1;
            return true;
        }
        return false;
    }

    // Event-log records: the kind byte, then the payload (these kinds
    // have fixed sizes).
    void Record(uint32_t kind, const void* payload, uint32_t size) {
        ASSERT_EQ(size, EvtRecPayloadSize(kind));
        log.push_back(uint8_t(kind));
        auto* bytes = static_cast<const uint8_t*>(payload);
        log.insert(log.end(), bytes, bytes + size);
    }
    // The time steps are the test's own (a played-back step needs the
    // context clock that only a started context has).
    void RecordFrame(uint32_t ms) { Record(kEvtDraw, &ms, 4); }

    // The pixel at (x, y) from the top of a 24-bit capture, as 0xAARRGGBB
    // with alpha 0xff; 0 when the file is missing or short.
    uint32_t CapturePixel(const wchar_t* name, uint32_t x, uint32_t y) {
        std::wstring path = dir + L"Capture\\" + name;
        HANDLE file = INVALID_HANDLE_VALUE;
        // Written and closed on the file worker: wait (bounded) while it holds the file.
        for (int ms = 0; ms < 20000; ++ms) {
            file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
                break;
            Sleep(1);
        }
        if (file == INVALID_HANDLE_VALUE)
            return 0;
        std::vector<uint8_t> b(GetFileSize(file, nullptr));
        DWORD got = 0;
        ReadFile(file, b.data(), DWORD(b.size()), &got, nullptr);
        CloseHandle(file);
        if (got < 54)
            return 0;
        uint32_t offset, width;
        int32_t height;
        memcpy(&offset, &b[10], 4);
        memcpy(&width, &b[18], 4);
        memcpy(&height, &b[22], 4);
        uint32_t rows = uint32_t(height < 0 ? -height : height);
        uint32_t stride = (width * 3 + 3) & ~3u;
        uint32_t row = height > 0 ? rows - 1 - y : y;
        size_t at = offset + size_t(row) * stride + x * 3;
        if (at + 3 > got)
            return 0;
        return 0xff000000u | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at];
    }
};

TEST_F(FrInputPlayback, APlayedBackClickShowsInTheNextCapture) {
    int32_t size[2] = {640, 480};
    EvtInfo resize = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&resize, size);
    Vec2 screen;
    FrGetScreenSize(&screen);
    frame = FrCreate(0, 0, 1, P, 0, nullptr);
    FrSetRect(frame, {0, 0}, screen);

    RecordFrame(16);
    EvtMouseInfo down = {0, 0, 0.5f, 0.5f, 1, 0};
    EvtMouseInfo up = {0, 0, 0.5f, 0.5f, 0, 0};
    Record(kEvtMouseDown, &down, sizeof down);
    Record(kEvtMouseUp, &up, sizeof up);
    RecordFrame(16);
    uint32_t length = uint32_t(log.size());
    ASSERT_EQ(1u, EvtPlaybackFeed(context, log.data(), &length));
    ASSERT_EQ(log.size(), length);

    Step(16);
    EvtRunPlayback(context);  // the first frame: up to its draw
    EXPECT_FALSE(pressed);
    Step(16);
    EvtRunPlayback(context);  // the click and the second frame
    EXPECT_TRUE(pressed);
    EXPECT_EQ(frame, FrGetHoverFrame());

    EXPECT_EQ(kRed, CapturePixel(L"00000000.bmp", 320, 240));
    EXPECT_EQ(kRed, CapturePixel(L"00000000.bmp", 0, 0));
    EXPECT_EQ(kGreen, CapturePixel(L"00000001.bmp", 320, 240));
    EXPECT_EQ(kGreen, CapturePixel(L"00000001.bmp", 639, 479));
}

}  // namespace
