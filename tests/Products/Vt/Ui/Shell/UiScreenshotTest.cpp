/*
 * Tests the screenshot module against a table of service doubles that record into the file-scope
 * World what a shot changed, supply the data folder and fill the back buffer. Showing and hiding
 * count as +1 and -1, so a count back at its start means every level raised was lowered again.
 * SetUp resets the world, installs the doubles and resets the module; TearDown resets it again and
 * restores the real services. Tests run UiScreenshotBegin then UiScreenshotCapture and check the
 * file number, the chat line, the image bytes and that detail settings return to their former
 * values.
 */
#include "EncodedWords.h"
#include "ExeTime.h"
#include "GrImage.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include "TextApi.h"
#include "UiScreenshot.h"
#include "UiScreenshotLocal.h"
#include <string>
#include <vector>

namespace {

// What the services saw: the levels the shot raises and lowers, the detail
// values as the map, the agent views and the device hold them, and the
// chat lines.
struct World {
    int uiShows = 0;      // shows minus hides
    int avHides = 0;      // hide levels entered minus left
    int cursorShows = 0;
    // Counted the same way, +1 for each time it is turned on and -1 for each time it is turned
    // off.
    int fixedLod = 0;
    // Indexed by preference type; the tests use types 1 and 2.
    uint32_t mapPref[3] = {};
    uint32_t shadow = 0;
    // Selects the row of settings read by the single-argument getter.
    uint32_t mode = 2;
    // In these tests settings 10 and 11 give the back buffer's width and height (24 by 16 makes a
    // 24 by 16 bitmap, a width of 0 means no picture), and setting 13 is the level of detail.
    uint32_t settings[3][26] = {};
    int applies = 0;
    uint32_t bmp = 0;
    // When set, only writes to .jpg paths fail.
    bool failJpeg = false;
    std::wstring dataFolder;
    std::vector<std::pair<uint32_t, Words>> chat;
};
World w;

// The back buffer: every pixel tells its place.
uint32_t PixelAt(uint32_t x, uint32_t y) { return 0xFF000000u | (x * 37 & 0xFF) << 16 | (y * 11 & 0xFF) << 8 | 0x5A; }

// Initialised by position, so each entry must stay in the order of the UiScreenshotServices
// fields.
const UiScreenshotServices kDoubles = {
    [](wchar_t* out, uint32_t capacity) { wcsncpy(out, w.dataFolder.c_str(), capacity); },
    [] { return w.bmp; },
    [](int show) { w.uiShows += show ? 1 : -1; },
    [](int show) { w.cursorShows += show ? 1 : -1; },
    [] { ++w.avHides; },
    [] { --w.avHides; },
    [](uint32_t on) { w.fixedLod += on ? 1 : -1; },
    [](uint32_t type) { return w.mapPref[type]; },
    [](uint32_t type, uint32_t value) { w.mapPref[type] = value; },
    [] {},
    [] { return w.shadow; },
    [](uint32_t quality) { w.shadow = quality; },
    [] { return w.mode; },
    [](uint32_t setting) { return w.settings[w.mode][setting]; },
    [](uint32_t mode, uint32_t setting, uint32_t value) { w.settings[mode][setting] = value; },
    [] { ++w.applies; },
    [](ImgFormat format, ImgSize size, void* pixels) -> uint32_t {
        // The module must ask for XRGB; the buffer is filled from PixelAt.
        EXPECT_EQ(IMG_FORMAT_XRGB_8888, format);
        auto* p = static_cast<uint32_t*>(pixels);
        for (uint32_t y = 0; y < size.height; ++y)
            for (uint32_t x = 0; x < size.width; ++x)
                p[y * size.width + x] = PixelAt(x, y);
        return 1;
    },
    [](const wchar_t* path, ImgBuffer image, ImgFormat format, ImgSize size) -> int {
        std::wstring p = path;
        if (w.failJpeg && p.size() > 4 && p.substr(p.size() - 4) == L".jpg")
            return 0;
        // Every other write goes to the real writer, so files really appear on disk.
        return UiScreenshotRealServices().imageWrite(path, image, format, size);
    },
    [](uint32_t channel, const uint16_t* text) { w.chat.push_back({channel, WordsOf(text)}); },
};

class UiScreenshotTest : public TempFolderTest {
protected:
    PropContext* props = nullptr;

    UiScreenshotTest() : TempFolderTest(L"UiScreenshot") {}

    void SetUp() override {
        TempFolderTest::SetUp();
        // A property context is set on this thread for the test, then cleared and destroyed in
        // TearDown.
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        w = World();
        w.dataFolder = dir;
        // UI and cursor start shown, so a shot that restores them leaves both at 1.
        w.uiShows = w.cursorShows = 1;
        // Mode 2 (the default) and mode 0 get a 24 by 16 back buffer.
        w.settings[2][10] = 24, w.settings[2][11] = 16;
        w.settings[0][10] = 24, w.settings[0][11] = 16;
        *UiScreenshotGetServices() = kDoubles;
        UiScreenshotReset();
    }
    void TearDown() override {
        UiScreenshotReset();
        *UiScreenshotGetServices() = UiScreenshotRealServices();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        TempFolderTest::TearDown();
    }
    // Begin leaves a shot pending and Capture takes it; a failed ASSERT leaves only this helper.
    void Shot(uint32_t keepUi = 1) {
        UiScreenshotBegin(keepUi);
        ASSERT_EQ(1u, UiScreenshotIsPending());
        UiScreenshotCapture();
        EXPECT_EQ(0u, UiScreenshotIsPending());
    }
    Words Saved(const wchar_t* name) {
        // The chat text announcing a saved shot: message 1862 with the full path as its argument.
        return WordsOf(TextEncodeStringArgs(1862, 7, (dir + L"Screens\\" + name).c_str(), 0));
    }
    void MakeScreens(const std::vector<std::wstring>& names) {
        CreateDirectoryW((dir + L"Screens").c_str(), nullptr);
        for (const std::wstring& n : names)
            Make((L"Screens\\" + n).c_str(), "x");
    }
};

// No folder gives 001; with 007 the highest, the next is 008 whatever the extension; once 999
// exists, the smallest free number is used, 003 after 001 and 002.
TEST_F(UiScreenshotTest, NextNumberFollowsTheHighestElseTheSmallestFree) {
    struct Case {
        const char* what;
        std::vector<std::wstring> present;
        const wchar_t* expected;
    } cases[] = {
        {"no folder yet", {}, L"vt001.jpg"},
        {"a JPEG and a bitmap", {L"vt001.jpg", L"vt007.bmp"}, L"vt008.jpg"},
        {"999 taken", {L"vt001.jpg", L"vt002.bmp", L"vt999.jpg", L"vt005.jpg"}, L"vt003.jpg"},
        {"other names do not count", {L"vt004.txt", L"shot.jpg", L"vt9.jpg"}, L"vt005.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from only its own files.
        RemoveTree(dir + L"Screens\\");
        if (!c.present.empty())
            MakeScreens(c.present);
        wchar_t path[260] = L"unchanged";
        ASSERT_EQ(1u, UiScreenBuildShotPath(260, path));
        EXPECT_EQ(dir + L"Screens\\" + c.expected, path);
    }
}

// All 999 names are taken in one case; in the other the data folder is a plain file, so no Screens
// folder can be made under it.
TEST_F(UiScreenshotTest, FullFolderOrNoFolderTellsThePlayerAndRestoresEverything) {
    std::vector<std::wstring> all;
    for (int n = 1; n <= 999; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"vt%03d.jpg", n);
        all.push_back(name);
    }
    MakeScreens(all);
    Make(L"plain", "x");
    struct Case {
        const char* what;
        std::wstring data;
    } cases[] = {
        {"all 999 taken", dir},
        {"the folder cannot be made", dir + L"plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.chat.clear();
        w.dataFolder = c.data;
        wchar_t path[260];
        EXPECT_EQ(0u, UiScreenBuildShotPath(260, path));
        // Even when no path can be built, the shot reports message 1863 on channel 10 and shows
        // the hidden UI again.
        Shot(0);
        ASSERT_EQ(1u, w.chat.size());
        EXPECT_EQ(10u, w.chat[0].first);
        EXPECT_EQ(WordsOf(TextEncodeString(1863)), w.chat[0].second);
        EXPECT_EQ(1, w.uiShows);
        EXPECT_EQ(0, w.avHides);
    }
}

TEST_F(UiScreenshotTest, JpegShotIsWrittenAndNamedInTheChat) {
    Shot();
    std::string bytes = Read(L"Screens\\vt001.jpg");
    ASSERT_GT(bytes.size(), 2u);
    // A JPEG starts with the bytes FF D8.
    EXPECT_EQ("\xFF\xD8", bytes.substr(0, 2));
    ASSERT_EQ(1u, w.chat.size());
    EXPECT_EQ(10u, w.chat[0].first);
    EXPECT_EQ(Saved(L"vt001.jpg"), w.chat[0].second);
    // The next shot takes the next number.
    Shot();
    EXPECT_NE("<missing>", Read(L"Screens\\vt002.jpg"));
    EXPECT_EQ(Saved(L"vt002.jpg"), w.chat.back().second);
}

// The bitmap holds the back buffer exactly, whether it was asked for or
// the JPEG write failed.
TEST_F(UiScreenshotTest, BitmapHoldsTheBackBuffer) {
    struct Case {
        const char* what;
        uint32_t bmp;
        bool failJpeg;
    } cases[] = {{"the bmp switch", 1, false}, {"the JPEG write failed", 0, true}};
    // Each case shoots into a data folder of its own: the file reads close
    // their handles on a worker thread, so the first case's picture may
    // still be held when the second begins, and could not be removed.
    uint32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring sub = L"case" + std::to_wstring(n++) + L"\\";
        CreateDirectoryW((dir + sub).c_str(), nullptr);
        w.dataFolder = dir + sub;
        w.chat.clear();
        w.bmp = c.bmp, w.failJpeg = c.failJpeg;
        Shot();
        // Neither case leaves a JPEG: the switch chooses the bitmap, and the failing double writes
        // nothing.
        EXPECT_EQ("<missing>", Read((sub + L"Screens\\vt001.jpg").c_str()));
        ASSERT_EQ(1u, w.chat.size());
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(1862, 7, (dir + sub + L"Screens\\vt001.bmp").c_str(), 0)),
                  w.chat[0].second);
        ImgBuffer image = nullptr;
        ImgFormat format = IMG_FORMAT_COUNT;
        ImgSize size = {};
        ASSERT_TRUE(GrImageReadFile(Path((sub + L"Screens\\vt001.bmp").c_str()).c_str(), &image, nullptr, &format,
                                    &size, nullptr));
        EXPECT_EQ(IMG_FORMAT_RGB_888, format);
        // The size comes from settings 10 and 11 of mode 2.
        ASSERT_EQ(24u, size.width);
        ASSERT_EQ(16u, size.height);
        int wrong = 0;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 24; ++x) {
                const uint8_t* p = image[0] + (y * 24 + x) * 3;
                uint32_t rgb = p[0] | p[1] << 8 | p[2] << 16;
                wrong += rgb != (PixelAt(x, y) & 0xFFFFFF);
            }
        EXPECT_EQ(0, wrong);
        GrImageFree(image);
    }
}

// With width 0 there is no picture, yet Begin(0) still hides the UI and cursor and raises the
// agent-view hide level.
TEST_F(UiScreenshotTest, HiddenUiComesBackWhenTheWriteFails) {
    w.settings[2][10] = 0;  // no picture to take
    UiScreenshotBegin(0);
    EXPECT_EQ(0, w.uiShows);
    EXPECT_EQ(1, w.avHides);
    EXPECT_EQ(0, w.cursorShows);
    // A second press while the shot waits changes nothing.
    UiScreenshotBegin(0);
    EXPECT_EQ(0, w.uiShows);
    EXPECT_EQ(1, w.avHides);
    // Capture writes nothing and posts no chat, but lowers every level Begin raised.
    UiScreenshotCapture();
    EXPECT_TRUE(w.chat.empty());
    EXPECT_EQ(1, w.uiShows);
    EXPECT_EQ(0, w.avHides);
    EXPECT_EQ(1, w.cursorShows);
    EXPECT_EQ(0, w.fixedLod);
}

// For the shot, Begin raises preferences 1 and 2 to 3 and shadows to 3 (1 becomes 3, 4 stays 4),
// and turns fixed detail on. It sets setting 13 to 0 in modes 0 and 2 unless the mode is 1, and
// never touches mode 1's row. Capture puts every value back.
TEST_F(UiScreenshotTest, DetailIsRaisedForTheShotAndRestoredAfter) {
    struct Case {
        const char* what;
        uint32_t mode, reflections, terrain, shadow, lod;
        uint32_t shotShadow;
        bool lodLowered;
    } cases[] = {
        {"windowed, low shadows", 2, 0, 1, 1, 2, 3, true},
        {"full-screen, best shadows", 0, 2, 4, 4, 3, 4, true},
        {"no visible window", 1, 1, 0, 0, 2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.mode = c.mode;
        w.mapPref[1] = c.reflections, w.mapPref[2] = c.terrain, w.shadow = c.shadow;
        // Width 0, so no file is written.
        w.settings[c.mode][10] = 0;  // the picture is not what this checks
        for (uint32_t m = 0; m < 3; ++m)
            w.settings[m][13] = c.lod;
        UiScreenshotBegin(1);
        EXPECT_EQ(3u, w.mapPref[1]);
        EXPECT_EQ(3u, w.mapPref[2]);
        EXPECT_EQ(c.shotShadow, w.shadow);
        EXPECT_EQ(1, w.fixedLod);
        EXPECT_EQ(1, w.uiShows);
        for (uint32_t m : {0u, 2u})
            EXPECT_EQ(c.lodLowered ? 0u : c.lod, w.settings[m][13]) << "mode " << m;
        EXPECT_EQ(c.lod, w.settings[1][13]);
        UiScreenshotCapture();
        EXPECT_EQ(c.reflections, w.mapPref[1]);
        EXPECT_EQ(c.terrain, w.mapPref[2]);
        EXPECT_EQ(c.shadow, w.shadow);
        EXPECT_EQ(0, w.fixedLod);
        for (uint32_t m = 0; m < 3; ++m)
            EXPECT_EQ(c.lod, w.settings[m][13]) << "mode " << m;
    }
}

// Capture with no shot pending ends the process with a message naming UiScreenshot.cpp.
TEST(UiScreenshotDeathTest, CaptureWithoutAShotIsTheCallersError) {
    UiScreenshotReset();
    EXPECT_DEATH(UiScreenshotCapture(), "UiScreenshot\\.cpp");
}

}  // namespace
