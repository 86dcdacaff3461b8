#include "CtlButton.h"
#include "CtlImage.h"
#include "CtlInstance.h"
#include "CtlText.h"
#include "../Frame/FrTestProcs.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBackEnd.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "TestMachineLock.h"
#include <windows.h>
#include <map>
#include <utility>
#include <vector>

// Labels and laid-out boxes drawn by Direct3D into a window's back buffer
// and read back. The screen is the back buffer: one layout unit is one
// pixel, y upward.
namespace {

using namespace FrTest;

constexpr uint32_t kWidth = 1024, kHeight = 768;

// Boxes: frames that paint their whole rect in one colour (layer 1) and
// measure as the size the test gives them.
struct Box {
    uint32_t colour;
    Vec2 size;
};
std::map<HFrame, Box> s_boxes;
std::map<uint32_t, HGrMaterial> s_materials;

uintptr_t BoxProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    auto it = s_boxes.find(m->frame);
    if (it == s_boxes.end())
        return 0;
    if (m->code == kFrCodeMeasure.code)
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = it->second.size;
    if (m->code == kFrCodePaint.code) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        if (!(paint->layers & 0x2))
            return 0;
        HGrMaterial& material = s_materials[it->second.colour];
        if (!material)
            material = GrBuildSolidMaterial(it->second.colour, 0, 0);
        FrAddModel(m->frame, {0, 0, paint->width, paint->height}, material, {1, 1}, {0, 0}, 1, nullptr);
    }
    return 0;
}

// A class window whose layout stacks its children 1, 2 and 3 as a full-
// width column against the edge its creation word names (0 top, 2 bottom).
class BoxColumn : public CtlWindow {
public:
    void OnCreate(uintptr_t wparam) { fill = uint32_t(*reinterpret_cast<const uintptr_t*>(wparam)); }
    void BuildLayout(Ui::CLayout* built) override {
        built->BeginGroup(3, 3, 0);
        for (int32_t id = 1; id <= 3; ++id)
            built->AddGroupFrame(id, 3, fill, 1);
        built->EndGroup();
    }
    uint32_t fill = 0;
};

class CtlOnScreen : public FrFixture {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    std::vector<HFrame> drawn;
    std::vector<HFrame> tops;  // destroyed before the device
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> layers = {1, 6};  // the content layers drawn

    void SetUp() override {
        FrFixture::SetUp();
        FrFontClearDefs();
        FrTextClearStyles();
        FrFontDropCache();
        FrTextDefineStyle(0, 0, 0, 0xfff0f0f0u, L"Body");
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
        FrSetScreenSize(kWidth, kHeight);
        ASSERT_EQ(1.0f, FrGetUiScale());
    }
    void TearDown() override {
        for (HFrame f : tops)
            FrDestroy(f);
        s_boxes.clear();
        for (auto& m : s_materials)
            HandleClose(m.second);
        s_materials.clear();
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        FrFontClearDefs();
        FrTextClearStyles();
        FrFixture::TearDown();
    }
    HFrame Label(FrRect r, uint32_t style, const wchar_t* text) {
        HFrame f = FrCreate(0, style, 1, CtlTextProc, 0, nullptr);
        CtlTextSetPlainText(f, text);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        drawn.push_back(f);
        tops.push_back(f);
        return f;
    }
    HFrame Column(FrRect r, uint32_t fill) {
        HFrame w = FrCreate(0, 0, 1, CtlInstanceProc<BoxColumn>, fill, nullptr);
        FrSetRect(w, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        tops.push_back(w);
        static const Box kBoxes[] = {{0xffff0000u, {50, 40}}, {0xff00ff00u, {60, 60}}, {0xff0000ffu, {70, 30}}};
        for (int32_t id = 1; id <= 3; ++id) {
            HFrame box = FrCreate(w, 0, id, BoxProc, 0, nullptr);
            s_boxes[box] = kBoxes[id - 1];
            drawn.push_back(box);
        }
        return w;
    }
    // Lays out and paints every frame, then draws each one's box and text
    // layers with its own transforms, as the render cache would, and reads
    // the picture back.
    void Draw() {
        FrLayoutAll();
        FrContentUpdate(0.02f);
        const uint32_t black = 0xff000000u;
        GrDeviceClear(device, 1, &black);
        for (HFrame f : drawn) {
            for (uint32_t layer : layers) {
                const Array<HHandle>& models = FrGetRecord(f)->content.layers[layer];
                if (models.Empty())
                    continue;
                // Frame-space layers within the parent's clip, the others
                // over the client rect.
                if (kFrFrameSpaceLayers & 1u << layer)
                    FrSetDrawTransformsParentClip(f);
                else
                    FrSetDrawTransforms(f);
                GrModelsAttachCurrentView(models.Count(), models.Data());
                GrDeviceRender(device, models.Count(), models.Data(), 0);
            }
        }
        pixels.assign(kWidth * kHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
    }
    // The pixel at layout point (x, y): the picture's rows run downward.
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kHeight - 1 - y) * kWidth + x]; }
    static uint32_t Red(uint32_t argb) { return argb >> 16 & 0xff; }
    static uint32_t Green(uint32_t argb) { return argb >> 8 & 0xff; }
    static uint32_t Blue(uint32_t argb) { return argb & 0xff; }
    static uint32_t Bright(uint32_t argb) { return std::max({Red(argb), Green(argb), Blue(argb)}); }
    // Columns with ink (any channel above 48) between rows y0 and y1 (y1 excluded).
    std::vector<uint32_t> InkColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const {
        std::vector<uint32_t> columns;
        for (uint32_t x = x0; x < x1; ++x)
            for (uint32_t y = y0; y < y1; ++y)
                if (Bright(At(x, y)) > 48) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }
};

TEST_F(CtlOnScreen, LabelsAlignLeftCentreAndRightOnTheirFirstLine) {
    Label({20, 700, 236, 740}, 0, L"II");
    Label({20, 640, 236, 680}, kCtlTextCentre, L"II");
    Label({20, 580, 236, 620}, kCtlTextRight, L"II");
    Draw();
    // Each text's line hangs from its label's top edge, 14 high.
    const std::vector<uint32_t> left = InkColumns(0, kWidth, 726, 740);
    const std::vector<uint32_t> centre = InkColumns(0, kWidth, 666, 680);
    const std::vector<uint32_t> right = InkColumns(0, kWidth, 606, 620);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(centre.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_NEAR(20.0, left.front(), 3.0);
    EXPECT_NEAR(128.0, (centre.front() + centre.back()) / 2.0, 3.0);
    EXPECT_NEAR(236.0, right.back() + 1, 3.0);
    // Nothing under the first lines.
    EXPECT_TRUE(InkColumns(0, kWidth, 700, 724).empty());
    EXPECT_TRUE(InkColumns(0, kWidth, 580, 604).empty());
}

TEST_F(CtlOnScreen, SingleLineLabelDoesNotWrap) {
    // Far too narrow for the words: wrapped, they would take three lines.
    Label({20, 500, 40, 560}, kCtlTextOneLine, L"aa bb cc");
    Label({400, 500, 420, 560}, 0, L"aa bb cc");
    Draw();
    EXPECT_FALSE(InkColumns(0, 300, 546, 560).empty());
    EXPECT_TRUE(InkColumns(0, 300, 500, 542).empty());
    // The same text without the style wraps below its first line.
    EXPECT_FALSE(InkColumns(300, 600, 500, 542).empty());
}

TEST_F(CtlOnScreen, ColouredAndTintedLabels) {
    HFrame coloured = Label({20, 400, 236, 440}, 0, L"HHHH");
    const uint32_t green = 0xff00ff00u;
    FrSend(coloured, kCtlTextSetColour, &green);
    HFrame tinted = Label({20, 300, 236, 340}, kCtlTextTinted, L"HHHH");
    Draw();
    uint32_t greenInk = 0, otherInk = 0;
    for (uint32_t y = 426; y < 440; ++y)
        for (uint32_t x = 0; x < 300; ++x) {
            uint32_t p = At(x, y);
            greenInk += Green(p) > 128;
            otherInk += Red(p) > 48 || Blue(p) > 48;
        }
    EXPECT_GT(greenInk, 0u);
    EXPECT_EQ(0u, otherInk);
    // The tinted label first shows the style's grey, then the tint, where it was.
    const std::vector<uint32_t> before = InkColumns(0, kWidth, 326, 340);
    ASSERT_FALSE(before.empty());
    uint32_t brightest = 0;
    for (uint32_t x : before)
        for (uint32_t y = 326; y < 340; ++y)
            brightest = std::max(brightest, Red(At(x, y)));
    EXPECT_NEAR(240.0, double(brightest), 4.0);
    const uint32_t red = 0xffff0000u;
    FrSend(tinted, kCtlTextSetTint, &red);
    Draw();
    EXPECT_EQ(before, InkColumns(0, kWidth, 326, 340));
    uint32_t redInk = 0, otherTint = 0;
    for (uint32_t x : before)
        for (uint32_t y = 326; y < 340; ++y) {
            uint32_t p = At(x, y);
            redInk += Red(p) > 128;
            otherTint += Green(p) > 48 || Blue(p) > 48;
        }
    EXPECT_GT(redInk, 0u);
    EXPECT_EQ(0u, otherTint);
}

TEST_F(CtlOnScreen, ClassWindowDocksItsBoxesAtTheTopOrTheBottom) {
    Column({300, 100, 500, 700}, 0);
    Column({600, 100, 800, 700}, 2);
    Draw();
    // Red 40, green 60 and blue 30 high, each the window's full width.
    struct Band {
        uint32_t y0, y1, colour;
    };
    const std::pair<uint32_t, std::vector<Band>> kWindows[] = {
        {400, {{660, 700, 0xff0000u}, {600, 660, 0x00ff00u}, {570, 600, 0x0000ffu}}},
        {700, {{100, 140, 0xff0000u}, {140, 200, 0x00ff00u}, {200, 230, 0x0000ffu}}},
    };
    for (const auto& [x, bands] : kWindows) {
        SCOPED_TRACE(x);
        for (uint32_t y = 90; y < 710; ++y) {
            uint32_t want = 0;
            bool edge = false;
            for (const Band& b : bands) {
                if (y >= b.y0 && y < b.y1)
                    want = b.colour;
                edge = edge || y + 1 == b.y0 || y == b.y0 || y + 1 == b.y1 || y == b.y1;
            }
            if (edge)
                continue;
            SCOPED_TRACE(y);
            EXPECT_EQ(want, At(x, y) & 0xffffffu);
        }
        // Across the whole width and no further.
        uint32_t y = bands[1].y0 + 5;
        EXPECT_EQ(bands[1].colour, At(x - 100 + 1, y) & 0xffffffu);
        EXPECT_EQ(bands[1].colour, At(x + 100 - 2, y) & 0xffffffu);
        EXPECT_EQ(0u, At(x - 100 - 2, y) & 0xffffffu);
        EXPECT_EQ(0u, At(x + 100 + 1, y) & 0xffffffu);
    }
}

// Background quads inset by 1: dark grey for a plain button, blue-grey for a
// checked one; no check box is drawn without a skin.
TEST_F(CtlOnScreen, ButtonBackgroundsShowTheirState) {
    layers = {0, 4, 6};
    HFrame push = FrCreate(0, 0, 1, CtlBtnProc, 0, nullptr);
    HFrame check = FrCreate(0, kCtlBtnCheckBox, 1, CtlBtnProc, 0, nullptr);
    FrSend(check, kCtlBtnSetChecked, 1);
    FrSetRect(push, {100, 100}, {200, 60});
    FrSetRect(check, {400, 100}, {200, 60});
    for (HFrame f : {push, check}) {
        drawn.push_back(f);
        tops.push_back(f);
    }
    Draw();
    static const struct {
        uint32_t x0;
        uint32_t colour;
    } kButtons[] = {{100, 0x404040u}, {400, 0x8080ffu}};
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.x0);
        // The quad's extent through the button's middle row and column:
        // the 200 x 60 rect less 1 on every side (the top edge snapped up
        // to a whole pixel), where the button stands, not moved by its
        // insets.
        const uint32_t midX = b.x0 + 100, midY = 130;
        uint32_t width = 0, height = 0, left = 0, bottom = 0;
        for (uint32_t x = b.x0 - 20; x < b.x0 + 220; ++x)
            if ((At(x, midY) & 0xffffffu) != 0 && !width++)
                left = x;
        for (uint32_t y = 80; y < 180; ++y)
            if ((At(midX, y) & 0xffffffu) != 0 && !height++)
                bottom = y;
        EXPECT_EQ(198u, width);
        EXPECT_NEAR(58.0, double(height), 1.0);
        EXPECT_EQ(b.x0 + 1, left);
        EXPECT_EQ(101u, bottom);
        uint32_t p = At(midX, midY);
        EXPECT_NEAR(double(Red(b.colour)), double(Red(p)), 8.0);
        EXPECT_NEAR(double(Green(b.colour)), double(Green(p)), 8.0);
        EXPECT_NEAR(double(Blue(b.colour)), double(Blue(p)), 8.0);
    }
}

// A 2:1 picture whose texture is red across its middle half (texels 8 to 23
// of 32) in 100 x 100 frames: each fitting rule keeps another part of it.
TEST_F(CtlOnScreen, ImageFittingRulesKeepTheirPartOfThePicture) {
    layers = {5};
    HGrTexture texture = FrModelBuildPatternTexture(0xffff0000u, 0x00ffff00u);
    const uint32_t op = 7, stageFlags = 0x12;
    const int32_t coordSet = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, nullptr, 0x3e0, 0);
    HandleClose(texture);
    ASSERT_NE(nullptr, material);
    CtlImgImage image = {material, {1, 1}, {0, 0}, {200, 100}};
    static const struct {
        uint32_t style;
        uint32_t x0;
        const char* red;  // by tenths of the frame's width, on its middle row; '?' on the band's edge
        uint32_t y0, y1;  // the rows painted
    } kCases[] = {
        {0, 100, "00?1111?00", 0, 100},                // stretched: the red half in the middle
        {kCtlImgFillCentre, 250, "1111111111", 0, 100}, // the middle half fills the frame
        {kCtlImgFillCorner, 400, "0000011111", 0, 100}, // the left half: black, then red
        {kCtlImgFit, 550, "00?1111?00", 25, 75},       // whole, in a band across the middle
    };
    for (const auto& c : kCases) {
        HFrame f = FrCreate(0, c.style, 1, CtlImgProc, uintptr_t(&image), nullptr);
        FrSetRect(f, {float(c.x0), 300}, {100, 100});
        drawn.push_back(f);
        tops.push_back(f);
    }
    HandleClose(material);
    Draw();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        std::string red;
        for (uint32_t tenth = 0; tenth < 10; ++tenth) {
            uint32_t p = At(c.x0 + tenth * 10 + 5, 350);
            red += c.red[tenth] == '?' ? '?' : Red(p) > 128 && Green(p) < 48 ? '1' : '0';
        }
        EXPECT_EQ(c.red, red);
        // Above and below the painted rows, nothing.
        if (c.y0 > 0) {
            EXPECT_EQ(0u, At(c.x0 + 50, 300 + c.y0 - 5) & 0xffffffu);
            EXPECT_EQ(0u, At(c.x0 + 50, 300 + c.y1 + 5) & 0xffffffu);
            EXPECT_GT(Red(At(c.x0 + 50, 300 + c.y0 + 5)), 128u);
        }
    }
}

}  // namespace
