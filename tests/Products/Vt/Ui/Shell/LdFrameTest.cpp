#include "LdFrame.h"
#include "LdFrameLocal.h"
#include "CtlImage.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "ExeAddr.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrForm.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "FrTime.h"
#include "Str.h"
#include "UiRootLocal.h"
#include "UiAllStrings.h"
#include "EncodedWords.h"
#include "LogLines.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(LdFrame, ArtByKind) {
    static const struct {
        uint32_t kind, file;
    } kCases[] = {{0, 134761}, {3, 134773}, {8, 164522}, {12, 205497}, {21, 293929}, {26, 369352},
                  {27, 134761}, {40, 134761}, {0xFFFFFFFF, 134761}};
    for (auto c : kCases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.file, LdFrameArtForKind(c.kind));
    }
}

// The picture of the view being left needs the flag, a mission other than
// 855, a loaded map (not so when entering from the pre-game scene) and a
// device that can read back.
TEST(LdFrame, SnapshotOrArt) {
    static const struct {
        uint32_t snapshot, mission, mapLoaded, caps, use;
    } kCases[] = {
        {1, 5, 1, 0x80000, 1},  {1, 5, 1, 0xFFFFFFFF, 1}, {0, 5, 1, 0x80000, 0}, {1, 855, 1, 0x80000, 0},
        {1, 854, 1, 0x80000, 1}, {1, 5, 0, 0x80000, 0},   {1, 5, 1, 0x7FFFF, 0},   {1, 5, 1, 0xFFF7FFFF, 0},
    };
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.snapshot << " " << c.mission << " " << c.mapLoaded << " " << c.caps);
        EXPECT_EQ(c.use, LdFrameUseSnapshot(c.snapshot, c.mission, c.mapLoaded, c.caps));
    }
}

TEST(LdFrame, SnapshotSidesArePowersOfTwoUpTo1024) {
    static const struct {
        uint32_t side, power;
    } kCases[] = {{0, 1}, {1, 1}, {3, 4}, {640, 1024}, {768, 1024}, {600, 1024}, {300, 512},
                  {512, 512}, {513, 1024}, {1024, 1024}, {1280, 1024}, {4000, 1024}};
    for (auto c : kCases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(c.power, LdFrameSnapshotSide(c.side));
    }
}

TEST(LdFrame, UpdatesAtMostEveryTenthOnProgress) {
    static const struct {
        uint32_t now, last, progress, lastProgress;
        bool update;
    } kCases[] = {
        {1100, 1000, 5, 4, true}, {1099, 1000, 5, 4, false}, {2000, 1000, 4, 4, false},
        {50, 0xFFFFFFC0, 5, 4, true},  // the clock wrapped
    };
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.now << " " << c.last << " " << c.progress << " " << c.lastProgress);
        EXPECT_EQ(c.update, LdFrameShouldUpdate(c.now, c.last, c.progress, c.lastProgress));
    }
}

TEST(LdFrame, Layout) {
    LdFrameRects r = LdFrameComputeLayout(1024, 768, 20, {200, 16}, {100, 16});
    EXPECT_FLOAT_EQ(102.4f, r.bar.x0);
    EXPECT_FLOAT_EQ(921.6f, r.bar.x1);
    EXPECT_FLOAT_EQ(16.0f, r.bar.y0);
    EXPECT_FLOAT_EQ(36.0f, r.bar.y1);
    EXPECT_FLOAT_EQ(102.4f, r.status.x0);
    EXPECT_FLOAT_EQ(40.0f, r.status.y0);
    EXPECT_FLOAT_EQ(921.6f, r.filesLeft.x1);
    EXPECT_FLOAT_EQ(40.0f, r.filesLeft.y0);
    EXPECT_TRUE(r.filesLeftShown);
    EXPECT_FLOAT_EQ(0.0f, r.logo.y0);
    EXPECT_FLOAT_EQ(100.0f, r.logo.y1);
    EXPECT_FLOAT_EQ(1024.0f, r.logo.x1);
    // Texts that would overlap: the files-left one is hidden.
    static const struct {
        float w, status, files;
        bool shown;
    } kCases[] = {{1024, 400, 419, true}, {1024, 400, 420, false}, {400, 200, 200, false}, {400, 100, 100, true}};
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << " " << c.status << " " << c.files);
        EXPECT_EQ(c.shown, LdFrameComputeLayout(c.w, 768, 20, {c.status, 16}, {c.files, 16}).filesLeftShown);
    }
}

TEST(UiConnIndicator, ImageByPing) {
    static const struct {
        bool known;
        uint32_t ping, image;
    } kCases[] = {{true, 0, 0}, {true, 249, 0}, {true, 250, 1}, {true, 749, 1}, {true, 750, 2}, {false, 10, 3}};
    for (auto c : kCases) {
        SCOPED_TRACE(c.ping);
        EXPECT_EQ(c.image, UiConnIndicatorImage(c.known, c.ping));
    }
}

TEST(UiConnIndicator, ShownForThreeSecondsAfterTheLastChange) {
    UiConnIndicatorState s = {INFINITY, 0, 0, 0};
    // Busy: the display starts and the indicator shows.
    EXPECT_EQ(uint32_t(kUiConnStartList | kUiConnShowChanged | kUiConnRemainderChanged),
              UiConnIndicatorStep(&s, 0.1f, true, true, 5000));
    EXPECT_TRUE(s.shown);
    // Not busy any more: still shown while the last change is at most 3 s old.
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 1.0f, true, false, 5000));
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 2.0f, true, false, 5000));
    EXPECT_TRUE(s.shown);
    // A change restarts the three seconds.
    EXPECT_EQ(uint32_t(kUiConnRemainderChanged), UiConnIndicatorStep(&s, 0.5f, true, false, 0));
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 2.9f, true, false, 0));
    EXPECT_TRUE(s.shown);
    EXPECT_EQ(uint32_t(kUiConnShowChanged | kUiConnStopList), UiConnIndicatorStep(&s, 0.2f, true, false, 0));
    EXPECT_FALSE(s.shown);
    EXPECT_FALSE(s.displayOn);
    // Busy again: shown however long ago the last change was.
    UiConnIndicatorStep(&s, 0.1f, true, true, 0);
    EXPECT_TRUE(s.shown);
    UiConnIndicatorStep(&s, 10.0f, true, true, 0);
    EXPECT_TRUE(s.shown);
    // No permission: hidden and the list stops.
    EXPECT_EQ(uint32_t(kUiConnShowChanged | kUiConnStopList), UiConnIndicatorStep(&s, 0.1f, false, true, 0));
    EXPECT_FALSE(s.shown);
    EXPECT_EQ(0u, UiConnIndicatorStep(&s, 0.1f, false, true, 700));
}

class LdFrameTexts : public UiTest::UiAllTexts {
protected:
    void SetUp() override {
        texts = {{1, L""}, {680, L"idle"}, {681, L"%num1% KB at %num2% KB/s"}, {682, L"%num1%.%num2% MB at %num3% KB/s"},
                 {683, L"three"}, {684, L"four"}, {685, L"five"}, {686, L"%num1% files"}};
        UiAllTexts::SetUp();
    }
    static std::wstring Shown(const uint16_t* text) {
        std::wstring out = L"?";
        TextDecodeString(text, [](void* to, const wchar_t* t) { *static_cast<std::wstring*>(to) = t; }, &out);
        TextCacheTick(32);
        return out;
    }
};

TEST_F(LdFrameTexts, StatusAndFilesLeft) {
    static const struct {
        uint32_t state, bytes, rate;
        const wchar_t* shown;
    } kCases[] = {
        {0, 0, 0, L"idle"},
        {2, 1023999, 2048, L"999 KB at 2 KB/s"},
        {2, 1048576, 100000, L"1.0 MB at 98 KB/s"},
        {2, 1024000, 511, L"1.0 MB at 0 KB/s"},
        {2, 5000000, 512, L"4.8 MB at 1 KB/s"},
        {3, 0, 0, L"three"},
        {4, 0, 0, L"four"},
        {5, 0, 0, L"five"},
    };
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.bytes << " " << c.rate);
        EXPECT_EQ(c.shown, Shown(LdFrameStatusText(c.state, c.bytes, c.rate)));
    }
    LogLines log;
    EXPECT_EQ(nullptr, LdFrameStatusText(1, 0, 0));
    EXPECT_EQ(1, log.Count(L"LdFrameStatusText(): download state 1 has no status line", 2));
    EXPECT_EQ(L"", Shown(LdFrameFilesLeftText(-1)));
    EXPECT_EQ(L"12 files", Shown(LdFrameFilesLeftText(12)));
    EXPECT_EQ(L"0 files", Shown(LdFrameFilesLeftText(0)));
}

// ---- The screen ------------------------------------------------------------------------

// What the screen asked of the download layer and the display, and what
// the download layer answers.
struct LdRecord {
    static inline std::vector<std::string> calls;
    static inline std::map<uint32_t, uint32_t> refresh;  // mode -> setting 3
    static inline uint32_t progress, bar, state, bytes, rate;
    static inline int32_t filesLeft;
    static inline ExeNetAddr address;
    static inline uint32_t now;
    // The snapshot: the map, the device's capability flags, the screen's
    // size, the colour of the view read back (0: the device gave none) and
    // the sizes asked for.
    static inline uint32_t mapLoaded, caps, viewColour;
    static inline std::vector<std::string> snapshots;

    static void Reset() {
        calls.clear();
        refresh = {{0, 75}, {2, 85}};
        progress = bar = state = bytes = rate = 0;
        filesLeft = -1;
        address = {};
        now = 100000;
        mapLoaded = 1;
        caps = 0x80000;
        viewColour = 0xFF204080;
        snapshots.clear();
    }
    static const LdFrameServices& Services() {
        static const LdFrameServices kRecorder = {
            [] { calls.push_back("base manifest"); },
            [](uint32_t list, uint32_t priority) {
                calls.push_back("start " + std::to_string(list) + " " + std::to_string(priority));
            },
            [] { calls.push_back("stop"); },
            [] { calls.push_back("pump"); },
            [](uint32_t* p, uint32_t* b, uint32_t* s, uint32_t* by, uint32_t* r, int32_t* f) {
                *p = progress, *b = bar, *s = state, *by = bytes, *r = rate, *f = filesLeft;
            },
            [](uint32_t mode, uint32_t setting) { return setting == 3 ? refresh[mode] : 0u; },
            [](uint32_t mode, uint32_t setting, uint32_t value) {
                if (setting == 3)
                    refresh[mode] = value;
            },
            [](uint8_t out[24]) { memcpy(out, &address, 24); },
            [](uint32_t) { return 3u; },
            [](uint32_t mission) { return mission == 5 ? 3001u : 0u; },
            [] { return now; },
            [] { return mapLoaded; },
            [] { return caps; },
            [](uint32_t* w, uint32_t* h) { *w = 1200, *h = 768; },
            [](uint32_t w, uint32_t h, uint32_t* pixels) {
                snapshots.push_back(std::to_string(w) + "x" + std::to_string(h));
                std::fill(pixels, pixels + size_t(w) * h, viewColour);
                return viewColour ? 1u : 0u;
            },
        };
        return kRecorder;
    }
};

class LdFrameScreen : public UiTest::UiAllTexts {
protected:
    LdFrameServices saved{};
    HFrame screen = 0;

    void SetUp() override {
        texts = {{8, L"%str1%"},        {680, L"idle"},          {681, L"%num1% KB at %num2% KB/s"},
                 {682, L"%num1%.%num2% MB at %num3% KB/s"}, {686, L"%num1% files"}, {3001, L"Ascalon Road"}};
        UiAllTexts::SetUp();
        LdRecord::Reset();
        saved = *LdFrameGetServices();
        *LdFrameGetServices() = LdRecord::Services();
    }
    void TearDown() override {
        if (screen && FrIsValid(screen))
            FrDestroy(screen);
        EXPECT_EQ(0, LdFrameGetCurrent());
        *LdFrameGetServices() = saved;
        UiAllTexts::TearDown();
    }
    void Open(uint32_t mission, uint32_t list, uint32_t snapshot = 0) {
        UiLoadingData data = {{mission, snapshot, list}};
        screen = FrCreate(parent, 0, 0, LdFrameProc, uintptr_t(&data), nullptr);
        FrSetRect(screen, {0, 0}, {1200, 768});
        FrLayoutAll();
    }
    void Step() {
        FrTimeStepRecord step = {0.016f, 0.016f, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    }
    std::wstring TextOf(int32_t id) {
        Array<wchar_t> text(16);
        CtlTextGetDisplayText(FrGetChild(screen, id), &text);
        TextCacheTick(32);
        return text.Count() ? std::wstring(text.Data()) : std::wstring();
    }
    uint32_t BarValue() {
        uint32_t value = ~0u;
        FrSend(FrGetChild(screen, kLdChildProgress), kCtlProgressGetValue, {}, &value);
        return value;
    }
};

// The width and height of a model's vertices.
Vec2 SizeOf(HHandle model) {
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(model), false);
    return {r.x1 - r.x0, r.y1 - r.y0};
}

// The screen's children, the display's refresh at 60 while it is up, the
// base manifest asked for again and the map's list started; all given
// back when it goes.
TEST_F(LdFrameScreen, TakesTheDisplayAndTheDownloadWhileItIsUp) {
    Open(5, 9);
    for (int32_t id : {kLdChildLogo, kLdChildServerIp, kLdChildProgress, kLdChildMission, kLdChildStatus,
                       kLdChildFilesLeft, kLdChildBackground, kLdChildBand}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(FrGetChild(screen, id));
    }
    EXPECT_FALSE(FrIsShown(FrGetChild(screen, kLdChildServerIp))) << "until the address is known";
    EXPECT_EQ(-1, FrGetPriority(FrGetChild(screen, kLdChildBackground)));
    EXPECT_EQ(L"Ascalon Road", TextOf(kLdChildMission));
    EXPECT_EQ(60u, LdRecord::refresh[0]);
    EXPECT_EQ(60u, LdRecord::refresh[2]);
    EXPECT_EQ((std::vector<std::string>{"base manifest", "start 9 1"}), LdRecord::calls);
    EXPECT_EQ(screen, LdFrameGetCurrent());
    // The band along the bottom: one model of 8 points and 18 indices, its
    // end pieces 384 wide around the stretched middle.
    Paint();
    const Array<HHandle>& band = Layer(FrGetChild(screen, kLdChildBand), 0);
    ASSERT_EQ(1u, band.Count());
    const std::vector<CtlTest::Corner> points = CtlTest::Corners(band[0]);
    ASSERT_EQ(8u, points.size());
    EXPECT_EQ(18u, GrModelFromHandle(band[0])->parts[0].geoset->data->indices.Count());
    const float xs[4] = {0, 384, 816, 1200};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(xs[i % 4], points[i].x) << i;
    EXPECT_FLOAT_EQ(128.0f, SizeOf(band[0]).y);
    // The bar: 0.8 of the width, centred, its top 1/48 of the height down.
    Vec2 position{}, size{};
    FrGetPlacementInfo(FrGetChild(screen, kLdChildProgress), &position, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(960.0f, size.x);
    EXPECT_FLOAT_EQ(120.0f, position.x);
    EXPECT_FLOAT_EQ(768.0f - 16.0f, position.y + size.y);
    FrDestroy(screen);
    screen = 0;
    EXPECT_EQ(85u, LdRecord::refresh[0]) << "the windowed mode's value, saved at the start";
    EXPECT_EQ(85u, LdRecord::refresh[2]);
    EXPECT_EQ("stop", LdRecord::calls.back());
}

// The screen's children take the content's "Loading" form.
TEST_F(LdFrameScreen, TakesTheLoadingForm) {
    HFrame scratch = FrCreate(parent, kFrStyleHidden, 9, CtlTextProc, 0, nullptr);
    const int32_t size[2] = {10, 10};
    // Forms stay for the process: this one places a child the screen lacks.
    const FrFormTableRecord record = {99, 0, 0, 10, 10, 0, 0, 0};
    FrSetLayoutTable(scratch, L"Loading", size, 1, &record);
    FrDestroy(scratch);
    Open(5, 9);
    EXPECT_EQ(StrHashNoCaseW(L"Loading"), FrGetRecord(screen)->form.formHash);
}

// While the interface is hidden the background picture is still drawn;
// the texts and bands on it are not.
TEST_F(LdFrameScreen, BackgroundStaysWhileTheInterfaceHides) {
    Open(5, 9);
    auto drawn = [this](int32_t id) {
        uint32_t count = 0;
        FrFrame* const* list = FrCacheGetDrawList(&count);
        return std::find(list, list + count, FrGetRecord(FrGetChild(screen, id))) != list + count;
    };
    EXPECT_TRUE(drawn(kLdChildBackground));
    EXPECT_TRUE(drawn(kLdChildBand));
    struct Hidden {
        Hidden() { FrShowUi(0); }
        ~Hidden() { FrShowUi(1); }
    } hidden;
    EXPECT_TRUE(drawn(kLdChildBackground));
    EXPECT_FALSE(drawn(kLdChildBand));
}

// The background's picture: the view read back at the screen's size and
// shown as a picture of that size, or the mission's art (1024 by 768) with
// no read-back at all.
TEST_F(LdFrameScreen, BackgroundIsTheViewBeingLeftOrTheMissionsArt) {
    static const struct {
        uint32_t snapshot, mission, mapLoaded, caps, viewColour;
        bool viewAsked, viewShown;
    } kCases[] = {
        {1, 5, 1, 0x80000, 0xFF204080, true, true},  {0, 5, 1, 0x80000, 0xFF204080, false, false},
        {1, 855, 1, 0x80000, 0xFF204080, false, false}, {1, 5, 0, 0x80000, 0xFF204080, false, false},
        {1, 5, 1, 0, 0xFF204080, false, false},       {1, 5, 1, 0x80000, 0, true, false},
    };
    for (auto c : kCases) {
        SCOPED_TRACE(testing::Message() << c.snapshot << " " << c.mission << " " << c.mapLoaded << " " << c.caps
                                        << " " << c.viewColour);
        LdRecord::Reset();
        LdRecord::mapLoaded = c.mapLoaded, LdRecord::caps = c.caps, LdRecord::viewColour = c.viewColour;
        LogLines log;
        Open(c.mission, 9, c.snapshot);
        EXPECT_EQ(c.viewAsked ? std::vector<std::string>{"1200x768"} : std::vector<std::string>{},
                  LdRecord::snapshots);
        EXPECT_EQ(c.viewAsked && !c.viewShown ? 1 : 0,
                  log.Count(L"LdFrameProc(): the device gave no picture of the view", 2));
        // The picture's corners on the frame: the view covers it exactly;
        // the art's 4:3 picture, filled over the wider frame, overhangs it.
        Paint();
        Vec2 low{}, high{};
        CtlImgPoint a = {0, 1, &low}, b = {1, 0, &high};
        FrSend(FrGetChild(screen, kLdChildBackground), kCtlImgToFrame, &a);
        FrSend(FrGetChild(screen, kLdChildBackground), kCtlImgToFrame, &b);
        if (c.viewShown) {
            EXPECT_FLOAT_EQ(0.0f, low.x);
            EXPECT_FLOAT_EQ(0.0f, low.y);
            EXPECT_FLOAT_EQ(1200.0f, high.x);
            EXPECT_FLOAT_EQ(768.0f, high.y);
        } else {
            EXPECT_FALSE(low.y == 0 && high.y == 768) << low.y << " " << high.y;
        }
        FrDestroy(screen);
        screen = 0;
    }
}

// Each step reads the download's status; the texts and the bar change at
// most every 100 ms and only when the progress did; the address shows once
// the map client knows it.
TEST_F(LdFrameScreen, StatusFollowsTheDownloadAndTheAddressShowsOnceKnown) {
    Open(5, 9);
    LdRecord::progress = 5;
    LdRecord::bar = 2048;
    LdRecord::state = 2;
    LdRecord::bytes = 1048576;
    LdRecord::rate = 100000;
    Step();
    EXPECT_EQ(L"1.0 MB at 98 KB/s", TextOf(kLdChildStatus));
    EXPECT_EQ(L"", TextOf(kLdChildFilesLeft));
    EXPECT_EQ(2048u, BarValue());
    // Half the download's units fill half the bar: its maximum is theirs.
    uint32_t maximum = 0;
    FrSend(FrGetChild(screen, kLdChildProgress), kCtlProgressGetMaximum, {}, &maximum);
    EXPECT_EQ(4096u, maximum);
    EXPECT_FALSE(FrIsShown(FrGetChild(screen, kLdChildServerIp)));
    // New progress within 100 ms of the last update waits for the tenth to
    // pass.
    LdRecord::progress = 6;
    LdRecord::bytes = 2048;
    LdRecord::filesLeft = 12;
    LdRecord::now += 50;
    Step();
    EXPECT_EQ(L"1.0 MB at 98 KB/s", TextOf(kLdChildStatus));
    LdRecord::now += 60;
    Step();
    EXPECT_EQ(L"2 KB at 98 KB/s", TextOf(kLdChildStatus));
    EXPECT_EQ(L"12 files", TextOf(kLdChildFilesLeft));
    // The same progress: nothing changes, however long after.
    LdRecord::bytes = 4096;
    LdRecord::now += 500;
    Step();
    EXPECT_EQ(L"2 KB at 98 KB/s", TextOf(kLdChildStatus));
    ASSERT_TRUE(ExeAddrParse(&LdRecord::address, L"127.0.0.1:6112", 0));
    Step();
    EXPECT_TRUE(FrIsShown(FrGetChild(screen, kLdChildServerIp)));
    EXPECT_EQ(L"127.0.0.1:6112", TextOf(kLdChildServerIp));
}

// Once the character reports in nothing more is updated, and the screen
// fades out.
TEST_F(LdFrameScreen, TheCharacterReportingInEndsTheUpdates) {
    Open(5, 9);
    FrSend(screen, kLdFrameFadeOut);
    LdRecord::progress = 5;
    LdRecord::state = 0;
    Step();
    EXPECT_EQ(L"", TextOf(kLdChildStatus));
    EXPECT_EQ(0u, BarValue());
}

}  // namespace
