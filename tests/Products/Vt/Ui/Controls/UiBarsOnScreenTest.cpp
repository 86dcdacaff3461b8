#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstColor.h"
#include "ConstTableSwap.h"
#include "CtlProgress.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrModel.h"
#include "GmClock.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiDrop.h"
#include "UiGroup.h"
#include "UiProgress.h"
#include <functional>
#include <map>
#include <new>
#include <string>
#include <vector>

// The product's bars and small controls drawn on Wine's Direct3D over
// textures of distinct colours, saved as "UiBarsOnScreen.png" to be looked
// at, with a few checks of what must be where.
namespace {

using namespace CtlTest;

constexpr uint32_t kDark = 0xFF303030u, kEdge = 0xFFFFFFFFu, kClear = 0x00000000u;
constexpr uint32_t kBarColours[4] = {0xFFE03030u, 0xFF30C030u, 0xFF3060F0u, 0xFFE0D020u};
constexpr uint32_t kMeterColours[10] = {0xFFE03030u, 0xFFE08030u, 0xFFE0E030u, 0xFF80E030u, 0xFF30E0C0u,
                                        0xFF30A0E0u, 0xFF6060F0u, 0xFFFFFFFFu, 0xFFC040E0u, 0xFFE040A0u};
constexpr uint32_t kTintSource = 0xFFE04040u;
constexpr uint32_t kStringFile = 7104;

using PixelOf = std::function<uint32_t(uint32_t x, uint32_t y)>;

std::string Texture(uint32_t w, uint32_t h, const PixelOf& f) {
    std::vector<uint32_t> pixels(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            pixels[y * w + x] = f(x, y);
    return DdsArgb8888(w, h, pixels.data());
}

// A bar texture: the fill colour up to the edge's first column, the edge
// white, then dark.
PixelOf BarPixels(uint32_t fill, uint32_t e0, uint32_t e1) {
    return [=](uint32_t x, uint32_t) { return x < e0 ? fill : x <= e1 ? kEdge : kDark; };
}

// A border of the colour `width` texels wide, clear inside.
PixelOf Border(uint32_t w, uint32_t h, uint32_t colour, uint32_t width) {
    return [=](uint32_t x, uint32_t y) {
        return x < width || y < width || x >= w - width || y >= h - width ? colour : kClear;
    };
}

std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// Each icon frame shows a yellow square with its clock on top.
std::map<HFrame, HHandle> s_clockModels;
HGrMaterial s_iconMaterial = nullptr;

uintptr_t IconProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        if (paint->layers & 0x10)
            FrAddModel(m->frame, paint->own, s_iconMaterial, {1, 1}, {0, 0}, 4, nullptr);
        auto clock = s_clockModels.find(m->frame);
        if ((paint->layers & 0x20) && clock != s_clockModels.end())
            FrAddModels(m->frame, 1, &clock->second, 5);
    }
    return FrDefProc(m, w, l);
}

// A plain look for the drop button: grey when closed, light when open.
std::map<uint32_t, HGrMaterial>* s_solids = nullptr;

uintptr_t ButtonLook(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeBoxRequest.code) {
        auto* r = reinterpret_cast<const FrBoxRequest*>(w);
        uint32_t colour = r->kind == 1 ? 0xFFC0C0C0u : r->kind == 2 ? 0xFF707070u : r->kind == 3 ? 0xFFFFFF80u : 0;
        if (colour && s_solids && (*s_solids)[colour])
            FrAddModel(m->frame, r->rect, (*s_solids)[colour], {1, 1}, {0, 0}, r->layer, nullptr);
        return 0;
    }
    return FrDefProc(m, w, l);
}

// The icon of the drop menu's first entry: a cyan square.
uintptr_t EntryIcon(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {16, 16};
        return 0;
    }
    if (m->code == kFrCodePaint.code && (reinterpret_cast<const FrPaintInfo*>(w)->layers & 0x10) && s_solids)
        FrAddModel(m->frame, reinterpret_cast<const FrPaintInfo*>(w)->own, (*s_solids)[0xFF30E0E0u], {1, 1},
                   {0, 0}, 4, nullptr);
    return FrDefProc(m, w, l);
}

class UiBarsOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"UiBarsOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        FrGetScreenSize(&screen);  // the clicks' fractions of the test's screen
        StartStrings();
        for (auto& [id, bytes] : textures) {
            HHandle t = GrTextureLoad(NameOf(id).c_str(), 0x30);
            GrTextureMakeReady(t);
            preloaded.push_back(t);
        }
        s_iconMaterial = Solid(0xFFFFE040u);
        for (uint32_t c : {0xFFC0C0C0u, 0xFF707070u, 0xFFFFFF80u, 0xFF30E0E0u})
            Solid(c);
        s_solids = &materials;
    }
    void TearDown() override {
        s_solids = nullptr;
        s_iconMaterial = nullptr;
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }

    std::map<uint32_t, std::string> textures;

    void Put(uint32_t id, uint32_t w, uint32_t h, const PixelOf& f) {
        textures[id] = Texture(w, h, f);
        ArchiveStreamPut(id, 0, textures[id]);
    }
    void PutTextures() {
        for (uint32_t i = 0; i < 4; ++i)
            Put(205419 + i, 256, 16, BarPixels(kBarColours[i], 180, 186));
        Put(205424, 32, 32, Border(32, 32, 0xFF909090u, 4));
        Put(205423, 32, 32, Border(32, 32, 0xFFFFFFFFu, 6));
        Put(205425, 32, 32, Border(32, 32, 0xFFFF9020u, 6));
        // The tinted bar's fill is white (the fill colour tints it), its
        // back clear under the fill and dark beyond the edge.
        Put(198581, 16, 16, [](uint32_t x, uint32_t) { return x < 5 ? 0xFFFFFFFFu : x <= 6 ? kEdge : kClear; });
        Put(198582, 16, 16, [](uint32_t x, uint32_t) { return x < 5 ? kClear : x <= 6 ? kEdge : 0xFF202040u; });
        Put(198583, 16, 16, Border(16, 16, 0xFFFFFFFFu, 3));
        // Pips: a left-pointing wedge in cell 0, a right-pointing one in cell 1.
        Put(31522, 32, 16, [](uint32_t x, uint32_t y) {
            uint32_t dy = y < 8 ? 8 - y : y - 7;
            if (x < 10)
                return x >= dy ? 0xFF40F0F0u : kClear;
            if (x < 20)
                return (19 - x) >= dy ? 0xFFF040F0u : kClear;
            return kClear;
        });
        for (uint32_t row = 0; row < 10; ++row)
            Put(row < 9 ? 205426 + row : 205436, 16, 16, BarPixels(kMeterColours[row], 4, 5));
        // The cap (row 7) is a marker at its edge and clear elsewhere.
        Put(205433, 16, 16, [](uint32_t x, uint32_t) { return x >= 4 && x <= 5 ? kEdge : kClear; });
        Put(205435, 16, 16, BarPixels(kTintSource, 4, 5));
        Put(205437, 32, 32, Border(32, 32, 0xFFA0A0A0u, 4));
        Put(205438, 16, 16, Border(16, 16, 0xFFA0A0A0u, 2));
        Put(205439, 16, 16, Border(16, 16, 0xFFFFFF00u, 2));
        Put(205440, 16, 16, Border(16, 16, 0xFF00FFFFu, 2));
        Put(205441, 16, 16, Border(16, 16, 0xFFFF00FFu, 2));
        Put(143760, 32, 4, [](uint32_t, uint32_t) { return 0xFFB0B0B0u; });
        Put(329728, 32, 4, [](uint32_t, uint32_t) { return 0xFF606060u; });
        Put(294789, 32, 16, [](uint32_t x, uint32_t) { return x < 5 || x >= 27 ? 0xFF5080C0u : 0xFF80B0F0u; });
    }
    // Strings: 1 "%str1%", 4 the number, 5 the number with a minus.
    void StartStrings() { TestTextFile::StartStrings(kStringFile, {{1, L"%str1%"}, {4, L"%num1%"}, {5, L"-%num1%"}}); }
    static const uint16_t* Text(const wchar_t* text) { return TextEncodeStringArgs(1, 7, text, 0); }

    HFrame Make(FrProc proc, uint32_t style, uintptr_t param, float x, float y, float w, float h) {
        HFrame f = FrCreate(parent, style, 0, proc, param, nullptr);
        FrSetRect(f, {x, y}, {w, h});
        return f;
    }
    static void Value(HFrame f, uint32_t value, uint32_t maximum = 100) {
        FrSend(f, kCtlProgressSetMaximum, maximum);
        FrSend(f, kCtlProgressSetValue, value);
    }
    static void Step(float seconds) {
        FrTimeStepRecord record = {seconds, seconds, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&record), 0);
    }
    uint32_t Mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int shift) const {
        uint32_t sum = 0, n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x, ++n)
                sum += At(x, y) >> shift & 0xff;
        return n ? sum / n : 0;
    }
};

TEST_F(UiBarsOnScreen, BarsClocksHeadersAndMenu) {
    // Teams turn the red tint source round the colour wheel, each by its own angle.
    std::vector<ConstColor::CTeam> teams;
    for (uint32_t t = 0; t < 7; ++t)
        teams.push_back({0xFF000000u, 0xFF000000u, 0, {{0.0f, 1.0f, 0.8f * float(t + 1), 1.0f, 1.0f}}});
    ConstTableSwap<ConstColor::CTeam> teamRows(ConstColorTeamTable(), teams);

    // Coloured bars: colours down, 0, 25, 50 and 100 % across.
    const uint32_t fractions[4] = {0, 25, 50, 100};
    HFrame coloured[4][4] = {};
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t i = 0; i < 4; ++i) {
            HFrame f = Make(UiProgressColourProc, 0, 0, 20 + 130.0f * i, 730 - 26.0f * c, 120, 18);
            Value(f, fractions[i]);
            FrSend(f, kUiProgressColourSet, c);
            coloured[c][i] = f;
        }
    HFrame fading = Make(UiProgressColourProc, kCtlProgressPercent, 0, 560, 730, 160, 18);
    Value(fading, 60);
    FrSend(fading, kUiProgressColourSet, 1);
    HFrame flashing = Make(UiProgressColourProc, 0, 0, 560, 704, 160, 18);
    Value(flashing, 40);
    FrSend(flashing, kUiProgressColourSet, 3);
    HFrame tall = Make(UiProgressColourProc, 0, 0, 760, 630, 20, 100);
    Value(tall, 60);
    FrSend(tall, kUiProgressColourSet, 0);

    // Tinted bars with pips.
    HFrame tintLeft = Make(UiProgressTintProc, 0, 0, 20, 620, 200, 18);
    HFrame tintRight = Make(UiProgressTintProc, 0, 0, 240, 620, 200, 18);
    for (HFrame f : {tintLeft, tintRight}) {
        Value(f, 55);
        FrSend(f, kUiProgressTintFill, 0xFF40C0FFu);
        FrSend(f, kUiProgressTintFrame, 0xFFFFC040u);
    }
    FrSend(tintLeft, kUiProgressTintPips, -3);
    FrSend(tintRight, kUiProgressTintPips, 2);

    // Pulse bars: one pulsed a second before the picture, one just before.
    HFrame pulseOld = Make(UiProgressPulseProc, 0, 0, 240, 592, 200, 3);
    HFrame pulseNew = Make(UiProgressPulseProc, 0, 0, 20, 592, 200, 3);
    for (HFrame f : {pulseOld, pulseNew}) {
        Value(f, 70);
        FrSend(f, kUiProgressPulseColour, 0xFF204080u);
    }

    // Meters: kinds 0 to 9, then kind 5 in the team tints 0 to 7, all at 60 %.
    HFrame kinds[10] = {}, tints[8] = {};
    for (uint32_t k = 0; k < 10; ++k) {
        kinds[k] = Make(UiProgressMeterProc, 0, 0, 20 + 98.0f * k, 550, 88, 16);
        Value(kinds[k], 60);
        FrSend(kinds[k], kUiProgressMeterKind, k);
    }
    for (uint32_t t = 0; t < 8; ++t) {
        tints[t] = Make(UiProgressMeterProc, 0, 0, 20 + 98.0f * t, 520, 88, 16);
        Value(tints[t], 60);
        FrSend(tints[t], kUiProgressMeterKind, 5);
        FrSend(tints[t], kUiProgressMeterTint, t);
    }
    HFrame capped = Make(UiProgressMeterProc, 0, 0, 20, 490, 200, 16);
    Value(capped, 40);
    FrSend(capped, kUiProgressMeterKind, 1);
    FrSend(capped, kUiProgressMeterCap, 80);
    HFrame texted = Make(UiProgressMeterProc, kCtlProgressPercent, 0, 240, 490, 200, 16);
    Value(texted, 60);
    FrSend(texted, kUiProgressMeterKind, 3);
    FrSend(texted, kUiProgressMeterPips, 2);
    HFrame lit = Make(UiProgressMeterProc, 0, 0, 460, 490, 200, 16);
    Value(lit, 60);
    FrSend(lit, kUiProgressMeterKind, 0);
    FrSend(lit, kUiProgressMeterHighlight0, 1);
    FrSend(lit, kUiProgressMeterHighlight1, 1);

    // Clocks over icons at 0, 1/8, 1/2 and 7/8 of their time.
    const float elapsed[4] = {0, 1, 4, 7};
    GmClock clocks[4];
    HFrame icons[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        GmClockInit(&clocks[i], 8);
        icons[i] = Make(IconProc, 0, 0, 20 + 70.0f * i, 400, 48, 48);
        s_clockModels[icons[i]] = GmClockCreateModel(&clocks[i], {0, 0, 48, 48});
        GmClockSet(&clocks[i], elapsed[i], 8);
    }

    // Group headers, separators and stat rows.
    HFrame open = Make(UiCtlGroupHeaderProc, 0, uintptr_t(Text(L"Open group")), 20, 340, 200, 20);
    FrSend(open, kUiGroupHeaderSetOpen, 1);
    Make(UiCtlGroupHeaderProc, 0, uintptr_t(Text(L"Closed group")), 240, 340, 200, 20);
    Make(UiSeparatorProc, 0, 0, 20, 310, 200, 8);
    Make(UiSeparatorProc, kUiSeparatorLight, 0, 240, 310, 200, 8);
    Make(UiSeparatorProc, kUiSeparatorBar, 0, 460, 306, 200, 12);
    Make(UiSeparatorProc, kUiSeparatorVertical, 0, 700, 280, 7, 60);
    HFrame seven = Make(UiCtlStatProc, 0, 0, 20, 270, 200, 20);
    FrSend(seven, kUiStatSetLabel, Text(L"Armor"));
    FrSend(seven, kUiStatSetNumber, 7);
    HFrame minus = Make(UiCtlStatProc, 0, 0, 240, 270, 200, 20);
    FrSend(minus, kUiStatSetLabel, Text(L"Health regeneration"));
    FrSend(minus, kUiStatSetNumber, intptr_t(-12));

    // The drop menu, opened with an icon entry, a text entry, a separator
    // and a disabled entry.
    UiDropMenuCreate create = {UiCtlDropButtonProc, 0};
    HFrame menu = Make(UiCtlDropMenuProc, 0, uintptr_t(&create), 800, 200, 24, 24);
    HFrame button = 0;
    FrSend(menu, kUiDropMenuGetButton, {}, &button);
    FrAddHandler(button, ButtonLook, 0);
    FrLayoutAll();
    Vec2 at = {0, 0};
    FrScreenToFrame(&at, button, {12, 12}, 0);
    Click(at);
    ASSERT_TRUE(FrGetChild(menu, 1));
    UiDropMenuItem entries[3] = {{1, nullptr, EntryIcon, 0, Text(L"Icon entry")},
                                 {2, nullptr, nullptr, 0, Text(L"Text entry")},
                                 {3, nullptr, nullptr, 0, Text(L"Disabled entry")}};
    FrSend(menu, kUiDropMenuAdd, &entries[0]);
    FrSend(menu, kUiDropMenuAdd, &entries[1]);
    FrSend(menu, kUiDropMenuAddSeparator, nullptr);
    FrSend(menu, kUiDropMenuAddDisabled, &entries[2]);
    TextCacheTick(32);

    // Time: the tints and the old pulse settle; then the new pulse and a
    // cross-fade half way.
    FrSend(pulseOld, kUiProgressPulse);
    for (int i = 0; i < 100; ++i)
        Step(0.01f);
    FrSend(pulseNew, kUiProgressPulse);
    FrSend(fading, kUiProgressColourSet, 2);
    FrSend(flashing, kUiProgressColourFlash1);
    Step(0.15f);
    Draw("UiBarsOnScreen");
    for (HHandle t : preloaded)
        GrTextureMakeReady(t);
    Draw("UiBarsOnScreen");

    // The 50 % bars: the fill colour left of the edge, dark right of it.
    for (uint32_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        // Bar at x 280..400 (inset 4): g = round(4 + 0.5 x (112 - 6)) = 57 in the bar.
        uint32_t y = uint32_t(730 - 26 * c + 9);
        EXPECT_TRUE(Near(kBarColours[c] & 0xFFFFFF, At(280 + 30, y), 12)) << std::hex << At(280 + 30, y);
        EXPECT_TRUE(Near(kDark & 0xFFFFFF, At(280 + 100, y), 12)) << std::hex << At(280 + 100, y);
    }
    // Team 0 is drawn as team 7; the others all differ.
    uint32_t tintPixel[8];
    for (uint32_t t = 0; t < 8; ++t)
        tintPixel[t] = At(20 + 98 * t + 20, 528);
    EXPECT_TRUE(Near(tintPixel[7], tintPixel[0], 4)) << std::hex << tintPixel[0] << " " << tintPixel[7];
    for (uint32_t a = 1; a < 8; ++a)
        for (uint32_t b = a + 1; b < 8; ++b)
            EXPECT_FALSE(Near(tintPixel[a], tintPixel[b], 4)) << a << " " << b;
    // Half time: the left half of the icon is shaded, the right half not.
    const uint32_t x0 = 20 + 140;
    EXPECT_LT(Mean(x0 + 4, 404, x0 + 20, 444, 8) + 40, Mean(x0 + 28, 404, x0 + 44, 444, 8));

    for (uint32_t i = 0; i < 4; ++i) {
        HandleClose(s_clockModels[icons[i]]);
        GmClockRelease(&clocks[i]);
    }
    s_clockModels.clear();
    FrDestroyChildren(parent);
}

}  // namespace
