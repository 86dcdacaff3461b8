/*
 * Checks that the screenshot bitmap matches what the device drew. A full-screen frame paints two
 * solid blocks, and the test drives one frame by hand: layout, draw update, content update, clear,
 * cache draw and flush. It reads the device's pixels into the fixture's buffer, then builds the
 * shot path and writes the image before the frame ends. The written BMP is read back and compared
 * with that buffer pixel by pixel, then at one point inside each block.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "FrCodes.h"
#include "FrModel.h"
#include "GrImage.h"
#include "TempFolderTest.h"
#include "UiScreenshot.h"
#include "UiScreenshotLocal.h"
#include <string>

// A shot of what Wine's Direct3D drew: the bitmap in "Screens" holds the
// back buffer as the device reads it back, at the display settings' size.
namespace {

using namespace CtlTest;

// Used as a member of the screen fixture rather than as the fixture itself, so its SetUp and
// TearDown are exposed and called by hand.
class ShotFolder : public TempFolderTest {
public:
    ShotFolder() : TempFolderTest(L"UiScreenshotOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Folder() const { return dir; }
};
// The service lambdas capture nothing, so they reach the folder through this pointer; it is set
// before the services are installed and cleared before the folder goes.
ShotFolder* s_folder = nullptr;

// Two coloured blocks, so that the picture is not the same either way up.
uintptr_t Blocks(const FrMessage* m, uintptr_t w, uintptr_t l);
HGrMaterial s_low = nullptr, s_high = nullptr;
// On paint it adds the two blocks, one spanning 100..300 by 100..200 and one spanning 600..700 by
// 500..700; every other message goes to the default handler.
uintptr_t Blocks(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        FrAddModel(m->frame, {100, 100, 300, 200}, s_low, {1, 1}, {0, 0}, 1, nullptr);
        FrAddModel(m->frame, {600, 500, 700, 700}, s_high, {1, 1}, {0, 0}, 1, nullptr);
        return 0;
    }
    return FrDefProc(m, w, l);
}

class UiScreenshotScreen : public CtlScreen {
protected:
    ShotFolder folder;

    void SetUp() override {
        folder.SetUp();
        s_folder = &folder;
        CtlScreen::SetUp();
        UiScreenshotServices* s = UiScreenshotGetServices();
        // Points the shot's data folder at the temporary folder, so the file lands under it.
        s->dataFolder = [](wchar_t* out, uint32_t capacity) { wcsncpy(out, s_folder->Folder().c_str(), capacity); };
        // The switch returns 1, so the shot is written as a bitmap and the path ends in .bmp.
        s->bmpSwitch = [] { return 1u; };
        s->showMessage = [](uint32_t, const uint16_t*) {};
        s_low = Solid(0xFFC03020u);
        s_high = Solid(0xFF2040D0u);
    }
    // Undoes SetUp in reverse: the real services come back before the screen goes, and the folder
    // is removed last.
    void TearDown() override {
        *UiScreenshotGetServices() = UiScreenshotRealServices();
        CtlScreen::TearDown();
        s_folder = nullptr;
        folder.TearDown();
    }
};

TEST_F(UiScreenshotScreen, BitmapIsTheBackBuffer) {
    HFrame blocks = FrCreate(parent, 0, 1, Blocks, 0, nullptr);
    FrSetRect(blocks, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
    // The frame as Draw makes it, with the shot written before it ends.
    float seconds = 0.02f;
    FrLayoutAll();
    FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&seconds), 0);
    FrContentUpdate(seconds);
    const uint32_t black = 0xff000000u;
    GrDeviceClear(device, 3, &black);
    FrCacheDraw(seconds);
    GrDeviceFlush(device);
    // This buffer is the reference: the device's read-back of the drawn frame.
    pixels.assign(kScreenWidth * kScreenHeight, 0);
    ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kScreenWidth, kScreenHeight}, pixels.data()));
    wchar_t path[260];
    // Path and image are made after the flush but before GrDeviceEndFrame, while the back buffer
    // still holds this frame.
    ASSERT_EQ(1u, UiScreenBuildShotPath(260, path));
    ASSERT_EQ(1u, UiScreenWriteImage(260, path));
    GrDeviceEndFrame(device);
    // With an empty folder the first number is 001.
    EXPECT_EQ(folder.Folder() + L"Screens\\vt001.bmp", path);

    ImgBuffer image = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize size = {};
    ASSERT_TRUE(GrImageReadFile(path, &image, nullptr, &format, &size, nullptr));
    ASSERT_EQ(kScreenWidth, size.width);
    ASSERT_EQ(kScreenHeight, size.height);
    ASSERT_EQ(IMG_FORMAT_RGB_888, format);
    uint32_t wrong = 0;
    for (uint32_t row = 0; row < kScreenHeight; ++row)
        for (uint32_t x = 0; x < kScreenWidth; ++x) {
            const uint8_t* p = image[0] + (row * kScreenWidth + x) * 3;
            // The file's three bytes are taken low first, so 0xC03020 must be stored as 0x20,
            // 0x30, 0xC0; row 0 is compared with the top row of the read-back.
            wrong += (uint32_t(p[0]) | p[1] << 8 | p[2] << 16) != (pixels[row * kScreenWidth + x] & 0xFFFFFF);
        }
    EXPECT_EQ(0u, wrong);
    // (200,150) lies inside the first block and (650,600) inside the second.
    EXPECT_TRUE(Near(0xC03020, At(200, 150))) << std::hex << At(200, 150);
    EXPECT_TRUE(Near(0x2040D0, At(650, 600))) << std::hex << At(650, 600);
    GrImageFree(image);
}

}  // namespace
