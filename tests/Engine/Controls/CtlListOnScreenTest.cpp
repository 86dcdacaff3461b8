#include "CtlDropList.h"
#include "CtlList.h"
#include "CtlTestText.h"
#include "../Frame/FrTestProcs.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrBackEnd.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrImage.h"
#include "GrModel.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "TestMachineLock.h"
#include "TestPng.h"
#include <windows.h>
#include <cstdlib>
#include <string>
#include <vector>

// Lists and drop lists drawn by Direct3D into a window's back buffer, read
// back and saved beside the test as PNG pictures. One layout unit is one
// pixel, y upward.
namespace {

using namespace FrTest;
using CtlTest::TestStrings;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr uint32_t kClear = 0xff306030u;
constexpr uint32_t kSelection = 0xff2050a0u;
constexpr uint32_t kImageColours[3] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu};

// The window's skin for the selected row: a flat box.
uintptr_t SkinProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeBoxRequest.code) {
        auto* request = reinterpret_cast<const FrBoxRequest*>(w);
        if (request->kind == 1) {
            HGrMaterial material = GrBuildSolidMaterial(kSelection, 0, 0);
            FrAddModel(m->frame, request->rect, material, {1, 1}, {0, 0}, request->layer, nullptr);
            HandleClose(material);
            return 0;
        }
    }
    return FrDefProc(m, w, l);
}

class CtlListOnScreen : public FrFixture, protected TestStrings {
protected:
    TestMachineLock desktop{L"VtTestDesktop", TestMachineLock::kShared};
    HGrDevice device = nullptr;
    HFrameImageList images = nullptr;
    std::vector<HFrame> tops;
    std::vector<uint32_t> pixels;

    void SetUp() override {
        FrFixture::SetUp();
        Start();
        FrFontClearDefs();
        FrTextClearStyles();
        FrFontDropCache();
        FrTextDefineStyle(0, 0, 0, 0xfff0f0f0u, L"Body");
        GrTextureSetWorkBudget(0);
        device = GrDeviceCreate(kGrBackEndDirect3D, 0, nullptr);
        ASSERT_NE(nullptr, device);
        GrDeviceSetMode(device, 2);
        GrDeviceSetSetting(device, 2, 10, kWidth);
        GrDeviceSetSetting(device, 2, 11, kHeight);
        FrSetScreenSize(kWidth, kHeight);
        ASSERT_EQ(1.0f, FrGetUiScale());
        // Three images: red, green and blue squares.
        images = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {16, 16});
        for (uint32_t colour : kImageColours) {
            ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {16, 16}, 1, nullptr);
            auto* p = reinterpret_cast<uint32_t*>(image[0]);
            for (uint32_t i = 0; i < 16 * 16; ++i)
                p[i] = colour;
            HHandle texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {16, 16}, 1, 0);
            GrImageFree(image);
            FrImageListSetImage(images, FrImageListAllocSlot(images), texture, {0, 0}, 0, 0);
            HandleClose(texture);
        }
    }
    void TearDown() override {
        for (HFrame f : tops)
            FrDestroy(f);
        HandleCloseIfSet(images);
        if (device)
            HandleClose(device);
        MSG quit;  // the last device window's going ends the game's loop
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        GrTextureSetWorkBudget(1);
        FrFontClearDefs();
        FrTextClearStyles();
        Stop();
        FrFixture::TearDown();
        StopFiles();
    }
    // Forty rows "Row n" under an optional header: every fifth row (4, 9,
    // ...) a separator; rows 0, 3, 6, ... show the three images before their
    // text.
    HFrame List(FrRect r, uint32_t style) {
        static const float kWidths[] = {0.4f, 0.3f};
        CtlListCell header[3] = {};
        const wchar_t* titles[3] = {L"Name", L"Kind", L"Count"};
        for (int c = 0; c < 3; ++c) {
            header[c].flags = kCtlListCellText;
            header[c].text = Encoded(titles[c]);
        }
        const CtlListCreate create = {3, kWidths, header};
        HFrame f = FrCreate(0, style, 1, CtlListProc, uintptr_t(&create), nullptr);
        FrAddHandler(f, SkinProc, 0);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        FrSend(f, kCtlListSetImageList, images);
        uint32_t indices[3] = {0, 1, 2};
        for (uint32_t i = 0; i < 40; ++i) {
            CtlListCell cells[3] = {};
            const std::wstring texts[3] = {L"Row " + std::to_wstring(i), L"Kind", std::to_wstring(i * 7)};
            for (int c = 0; c < 3; ++c) {
                cells[c].flags = kCtlListCellValue;
                if (i % 5 == 4) {
                    cells[c].value = kCtlListValueNoSelect;
                    continue;
                }
                cells[c].flags |= kCtlListCellText;
                cells[c].text = Encoded(texts[c].c_str());
            }
            if (i % 3 == 0 && i % 5 != 4) {
                cells[0].flags |= kCtlListCellImages;
                cells[0].imageCount = 3;
                cells[0].images = indices;
            }
            FrSend(f, kCtlListAddRow, cells);
        }
        tops.push_back(f);
        return f;
    }
    HFrame Drop(FrRect r) {
        HFrame f = FrCreate(0, 0, 1, CtlDropListProc, 0, nullptr);
        FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        for (const wchar_t* t : {L"Apple", L"Banana", L"Cherry", L"Damson", L"Elder", L"Fig"})
            CtlDropListAddItem(f, reinterpret_cast<const uint16_t*>(Encoded(t)), 0);
        FrSend(f, kCtlDropListSelect, 1);
        tops.push_back(f);
        return f;
    }
    // Lays out and paints every frame, draws each frame's layers (its
    // children's after it) with its own transforms, as the render cache
    // would, reads the picture back and saves it.
    void Draw(const char* name) {
        for (int i = 0; i < 3; ++i)
            FrLayoutAll();
        FrContentUpdate(0.02f);
        GrDeviceClear(device, 1, &kClear);
        for (HFrame f : tops)
            DrawTree(f);
        pixels.assign(kWidth * kHeight, 0);
        ASSERT_EQ(1u, GrDeviceReadPixels(device, IMG_FORMAT_ARGB_8888, {kWidth, kHeight}, pixels.data()));
        GrDeviceEndFrame(device);
        for (uint32_t& p : pixels)
            p |= 0xff000000u;
        EXPECT_TRUE(TestWritePng(std::string(name) + ".png", kWidth, kHeight, pixels));
    }
    void DrawTree(HFrame f) {
        if (!FrIsShown(f))
            return;
        for (uint32_t layer = 0; layer < 10; ++layer) {
            const Array<HHandle>& models = FrGetRecord(f)->content.layers[layer];
            if (models.Empty())
                continue;
            if (kFrFrameSpaceLayers & 1u << layer)
                FrSetDrawTransformsParentClip(f);
            else
                FrSetDrawTransforms(f);
            GrModelsAttachCurrentView(models.Count(), models.Data());
            GrDeviceRender(device, models.Count(), models.Data(), 0);
        }
        for (HFrame c = FrGetChildByOrder(f, kFrFirstChild, 0); c; c = FrGetChildByOrder(f, kFrNextChild, c))
            DrawTree(c);
    }
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[(kHeight - 1 - y) * kWidth + x]; }
    static bool Near(uint32_t want, uint32_t got) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(want >> shift & 0xff) - int(got >> shift & 0xff)) > 3)
                return false;
        return true;
    }
    void ExpectAt(uint32_t want, uint32_t x, uint32_t y) const {
        EXPECT_TRUE(Near(want, At(x, y))) << "at " << x << ", " << y << ": " << std::hex << At(x, y) << " for "
                                          << want;
    }
    // The rows of column x whose pixel is the colour, lowest first.
    std::vector<uint32_t> RowsOf(uint32_t colour, uint32_t x, uint32_t y0, uint32_t y1) const {
        std::vector<uint32_t> out;
        for (uint32_t y = y0; y < y1; ++y)
            if (Near(colour, At(x, y)))
                out.push_back(y);
        return out;
    }
};

// The list at {40, 420} to {460, 620} with its header, "Row 11" (row 12
// after the header) first and "Row 12" selected; the same rows bottom-up
// at {540, 420} to {960, 620}, "Row 10" first and "Row 12" selected.
TEST_F(CtlListOnScreen, ListWithHeaderSelectionSeparatorAndImagesScrolled) {
    HFrame top = List({40, 420, 460, 620}, kCtlListHeader);
    HFrame bottom = List({540, 420, 960, 620}, kCtlListBottomUp);
    FrSend(top, kCtlListScrollTo, 12);
    FrSend(top, kCtlListSelect, 13);
    FrSend(bottom, kCtlListScrollTo, 10);
    FrSend(bottom, kCtlListSelect, 12);
    Draw("CtlListOnScreen");
    const float font = FrGetFontHeight(top);
    ASSERT_GT(font, 4.0f);

    // Top-down: the header, "Row 11", then the selected "Row 12" as the
    // third row from the top, a box across the cells.
    std::vector<uint32_t> band = RowsOf(kSelection, 300, 420, 620);
    ASSERT_FALSE(band.empty());
    const uint32_t rowHeight = band.back() + 1 - band.front();
    EXPECT_EQ(band.size(), size_t(rowHeight));  // one band
    EXPECT_GE(float(rowHeight), font);
    EXPECT_EQ(620u - 3 * rowHeight, band.front());
    // Its three images along the row's upper edge from the cell's left.
    const uint32_t top12 = band.back() + 1;
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectAt(kImageColours[i], uint32_t(40 + font * (float(i) + 0.5f)), uint32_t(float(top12) - font / 2));
    }
    // "Row 13" and "Row 14" follow; "Row 14" is a separator of 3 units:
    // black from 1 to 2 above its lower edge.
    const uint32_t separatorBottom = band.front() - rowHeight - 3;
    ExpectAt(0xff000000u, 300, separatorBottom + 1);
    ExpectAt(kClear, 300, separatorBottom);
    ExpectAt(kClear, 300, separatorBottom + 2);

    // Bottom-up: "Row 10" and "Row 11" from the bottom edge, then "Row 12".
    std::vector<uint32_t> up = RowsOf(kSelection, 800, 420, 620);
    ASSERT_EQ(size_t(rowHeight), up.size());
    EXPECT_EQ(420u + 2 * rowHeight, up.front());
}

// Closed at {40, 300}, open at {300, 300} with the drop-down below it;
// then (one popup is open at a time) open at {600, 30}, near the screen's
// lower edge: the drop-down above.
TEST_F(CtlListOnScreen, DropListsClosedOpenBelowAndOpenAbove) {
    HFrame closed = Drop({40, 300, 240, 322});
    HFrame below = Drop({300, 300, 500, 322});
    HFrame above = Drop({600, 30, 800, 52});
    FrSend(below, kCtlDropListOpen);
    Draw("CtlDropListOnScreen");
    EXPECT_EQ(0, CtlDropListIsOpen(closed));
    ASSERT_EQ(1, CtlDropListIsOpen(below));
    // The square as wide as the control is high at its right end.
    ExpectAt(0xff404040u, 235, 311);
    ExpectAt(0xff404040u, 219, 301);
    ExpectAt(0xff202020u, 216, 301);
    ExpectAt(0xff8080ffu, 495, 311);
    ExpectAt(0xff202020u, 476, 301);
    // Below the open one its black drop-down; nothing under the closed one.
    Vec2 size = {0, 0};
    FrGetMeasuredSize(&size, FrGetChild(below, 0));
    ASSERT_GT(size.y, 60.0f);
    ExpectAt(0xff000000u, 497, 298);
    ExpectAt(0xff000000u, 497, uint32_t(300 - size.y + 1));
    ExpectAt(kClear, 497, uint32_t(300 - size.y - 2));
    ExpectAt(kClear, 237, 298);

    FrSend(above, kCtlDropListOpen);
    Draw("CtlDropListAboveOnScreen");
    ASSERT_EQ(1, CtlDropListIsOpen(above));
    // The low one opens upward from its upper edge.
    ExpectAt(0xff8080ffu, 795, 41);
    ExpectAt(0xff000000u, 797, 54);
    ExpectAt(0xff000000u, 797, uint32_t(52 + size.y - 1));
    ExpectAt(kClear, 797, uint32_t(52 + size.y + 2));
    ExpectAt(kClear, 797, 25);
}

}  // namespace
