/*
 * Tests for the frame image list, which hands out numbered slots, maps each slot to a cell on a
 * page texture, blits images into a slot's cell for up to two rows, and returns the page's
 * material with the cell's texture-space size and origin. Tests read pages back through the device
 * callbacks and check the texels, so every expected number is a texel or a fraction of the page.
 * The fixture zeroes the texture work budget so each write lands before the next call reads it
 * back. The covered cases include lists over texture files, null handles, drawing into frame
 * layers, overlays and misuse that must assert.
 */
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrTestProcs.h"
#include "GrDdi.h"
#include "GrModelLocal.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include <cstring>
#include <vector>

namespace {

using namespace FrTest;

// The format every list here is created with; it matches the ARGB format Source writes and Pixels
// reads, so texel values compare directly.
constexpr uint32_t kArgb = IMG_FORMAT_ARGB_8888;

// A source texture whose pixel (x, y) is paint(x, y).
template <class F>
HHandle Source(ImgSize size, F paint) {
    // One level of ARGB texels; image[0] is that level, read as row-major with a row length of
    // size.width.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, size, 1, nullptr);
    auto* p = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            p[y * size.width + x] = paint(x, y);
    // The caller owns the returned handle and closes it with HandleClose, as each test does.
    HHandle texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, size, 1, 0);
    GrImageFree(image);
    return texture;
}

HHandle Solid(uint32_t colour) {
    // 64 x 64 covers every cell size used in this file (the largest is 32 x 32), so a cell is
    // filled edge to edge with the one colour.
    return Source({64, 64}, [colour](uint32_t, uint32_t) { return colour; });
}

// The size must be the texture's real size: the buffer and the pitch of width * 4 bytes are both
// taken from it.
std::vector<uint32_t> Pixels(uint32_t id, ImgSize size) {
    std::vector<uint32_t> pixels(size.width * size.height);
    GrDdiGetCallbacks()->textureBlt(id, pixels.data(), IMG_FORMAT_ARGB_8888, size.width * 4, 0);
    return pixels;
}

// The ids come back in the texture set's order; tests rely on the base row's page being first.
std::vector<uint32_t> TextureIdsOf(HHandle material) {
    GrMaterialInfo info = {};
    GrMaterialGetInfo(material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    return std::vector<uint32_t>(ids, ids + count);
}

// Blits run at once, whatever the frame's budget.
class FrImgList : public FrFixture {
protected:
    void SetUp() override {
        FrFixture::SetUp();
        // Set after the base SetUp and restored to 1 before the base TearDown, so the fixture's
        // own setup and teardown run with a budget of 1.
        GrTextureSetWorkBudget(0);
    }
    void TearDown() override {
        GrTextureSetWorkBudget(1);
        FrFixture::TearDown();
    }
};
using FrImgListDeathTest = FrImgList;

// A 20 x 20 cell is rounded up to a 32 x 32 page, one cell to a page.
TEST_F(FrImgList, CellsOfTwentyGetPagesOfThirtyTwo) {
    HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {20, 20});
    uint32_t slot = FrImageListAllocSlot(list);
    ASSERT_EQ(0u, slot);
    HHandle red = Solid(0xffff0000u);
    FrImageListSetImage(list, slot, red, {0, 0}, 0, 0);
    Vec2 size = {}, origin = {};
    HHandle material = FrImageListGetImage(list, slot, &size, &origin);
    ASSERT_NE(nullptr, material);
    // The size is the cell less one texel over the page: (20 - 1) / 32 = 0.59375.
    EXPECT_FLOAT_EQ(0.59375f, size.x);
    EXPECT_FLOAT_EQ(0.59375f, size.y);
    // The origin is inset by half a texel: 0.5 / 32 = 0.015625, so sampling stays inside the cell.
    EXPECT_FLOAT_EQ(0.015625f, origin.x);
    EXPECT_FLOAT_EQ(0.015625f, origin.y);
    std::vector<uint32_t> ids = TextureIdsOf(material);
    ASSERT_EQ(1u, ids.size());
    std::vector<uint32_t> page = Pixels(ids[0], {32, 32});
    EXPECT_EQ(0xffff0000u, page[0]);
    EXPECT_EQ(0xffff0000u, page[19 * 32 + 19]);
    // A page starts out zero, and a write touches only its own cell.
    EXPECT_EQ(0u, page[20 * 32 + 20]);  // outside the cell
    Vec2 cell;
    // The reported size is the cell's size in texels, not the page's.
    FrImageListGetSize(&cell, list);
    EXPECT_EQ(20.0f, cell.x);
    EXPECT_EQ(20.0f, cell.y);
    HandleClose(material);
    HandleClose(red);
    HandleClose(list);
}

// A list over a texture keeps its own page size: four 16 x 8 cells to a
// 32 x 16 page. Slots 0 to 3 are the file's; 4 to 7 fill page 1 in rows.
TEST_F(FrImgList, SlotsFillAPageInRowsThenTheNextPage) {
    // The file gives four images as slots 0 to 3; later slots are numbered after them.
    HFrameImageList list =
        FrImageListCreateFromTexture(kArgb, 0, 0, {16, 8}, {32, 16}, L"Interface\\FrImgListTest.tga", 4);
    ASSERT_NE(nullptr, list);
    for (uint32_t i = 4; i < 8; ++i)
        ASSERT_EQ(i, FrImageListAllocSlot(list));
    HHandle green = Solid(0xff00ff00u);
    // Slot 7 is the fourth cell of page 1: row 1, column 1, that is texels 16 to 31 across and 8
    // to 15 down.
    FrImageListSetImage(list, 7, green, {0, 0}, 0, 0);
    static const struct {
        uint32_t slot;
        Vec2 origin;
    } kCases[] = {{7, {16.5f / 32, 8.5f / 16}}, {4, {0.5f / 32, 0.5f / 16}}, {5, {16.5f / 32, 0.5f / 16}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.slot);
        Vec2 size, origin;
        HHandle material = FrImageListGetImage(list, c.slot, &size, &origin);
        ASSERT_NE(nullptr, material);
        EXPECT_FLOAT_EQ(c.origin.x, origin.x);
        EXPECT_FLOAT_EQ(c.origin.y, origin.y);
        // Every cell shares one size: (16 - 1) / 32 across and (8 - 1) / 16 down.
        EXPECT_FLOAT_EQ(16.0f / 32 - 1.0f / 32, size.x);
        EXPECT_FLOAT_EQ(8.0f / 16 - 1.0f / 16, size.y);
        std::vector<uint32_t> ids = TextureIdsOf(material);
        ASSERT_EQ(1u, ids.size());
        // Slots 4 and 5 are on the same page as slot 7, so all three read back the one page with
        // green only in slot 7's quarter.
        std::vector<uint32_t> page = Pixels(ids[0], {32, 16});
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                ASSERT_EQ(x >= 16 && y >= 8 ? 0xff00ff00u : 0u, page[y * 32 + x]) << x << "," << y;
        HandleClose(material);
    }
    HandleClose(green);
    HandleClose(list);
}

TEST_F(FrImgList, FreedSlotsComeBackFirst) {
    HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {8, 8});
    EXPECT_EQ(0u, FrImageListAllocSlot(list));
    EXPECT_EQ(1u, FrImageListAllocSlot(list));
    EXPECT_EQ(2u, FrImageListAllocSlot(list));
    // Only slot 1 is freed, so the next allocation takes it, and the one after that goes on to a
    // new index, 3.
    FrImageListFreeSlot(list, 1);
    EXPECT_EQ(1u, FrImageListAllocSlot(list));
    EXPECT_EQ(3u, FrImageListAllocSlot(list));
    HandleClose(list);
}

// A new page texture for the second row drops the page's material: the
// next one has both rows' textures.
TEST_F(FrImgList, ANewPageTextureRebuildsThePageMaterial) {
    HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {32, 32});
    // Gives the list its second row; after this, writes whose last argument is 2 go to that row.
    FrImageListAppend(list, kArgb, 7, 0);
    uint32_t slot = FrImageListAllocSlot(list);
    Vec2 size, origin;
    // A slot with nothing written has no page texture yet, so there is no material.
    EXPECT_EQ(nullptr, FrImageListGetImage(list, slot, &size, &origin));  // nothing written yet
    HHandle red = Solid(0xffff0000u);
    FrImageListSetImage(list, slot, red, {0, 0}, 0, 0);
    HHandle before = FrImageListGetImage(list, slot, &size, &origin);
    ASSERT_NE(nullptr, before);
    std::vector<uint32_t> ids = TextureIdsOf(before);
    ASSERT_EQ(1u, ids.size());
    // The first write to the second row makes that row's page texture, which drops the material
    // made above.
    FrImageListSetImage(list, slot, red, {0, 0}, 0, 2);
    HHandle after = FrImageListGetImage(list, slot, &size, &origin);
    ASSERT_NE(nullptr, after);
    std::vector<uint32_t> both = TextureIdsOf(after);
    ASSERT_EQ(2u, both.size());
    // The base row's texture keeps the first place, and the second row's new texture follows it.
    EXPECT_EQ(ids[0], both[0]);
    EXPECT_NE(ids[0], both[1]);
    // Until the next new page the material stays.
    FrImageListSetImage(list, slot, red, {0, 0}, 0, 0);
    HHandle again = FrImageListGetImage(list, slot, &size, &origin);
    // A later write to an existing page adds no texture, so the set is unchanged.
    EXPECT_EQ(both, TextureIdsOf(again));
    // Each GetImage call returned a handle of its own, and each is closed.
    HandleClose(again);
    HandleClose(after);
    HandleClose(before);
    HandleClose(red);
    HandleClose(list);
}

// The second row over the first: transparent leaves red, opaque green
// replaces it, and alpha 128 mixes at level (128 x 15 + 128) / 255 = 8 of
// 15 with the blend table's split, [8][255] = 136 and [7][255] = 119.
TEST_F(FrImgList, ACellShowsTheSecondRowBlendedOverTheFirst) {
    // A 12 x 4 cell gets a 16 x 4 page, which holds one cell, so slot 1 is alone on page 1.
    HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {12, 4});
    FrImageListAppend(list, kArgb, 0, 0);
    FrImageListAllocSlot(list);
    uint32_t slot = FrImageListAllocSlot(list);  // 16 x 4 pages of one cell: page 1
    HHandle red = Solid(0xffff0000u);
    // Three bands over red: x 0 to 3 fully transparent green, 4 to 7 opaque green, 8 and up blue
    // at alpha 0x80.
    HHandle over = Source({64, 64}, [](uint32_t x, uint32_t) {
        return x < 4 ? 0x0000ff00u : x < 8 ? 0xff00ff00u : 0x800000ffu;
    });
    FrImageListSetImage(list, slot, red, {0, 0}, 0, 0);
    FrImageListSetImage(list, slot, over, {0, 0}, 0, 2);
    Vec2 size, origin;
    // GetCell gives a texture with both rows composed, not a material, so it is read through its
    // data id.
    HHandle cell = FrImageListGetCell(list, slot, &size, &origin);
    ASSERT_NE(nullptr, cell);
    // The same half-texel inset on a 16 x 4 page: 0.5 / 16 and 0.5 / 4; the size is 11 / 16 by 3 /
    // 4.
    EXPECT_FLOAT_EQ(0.5f / 16, origin.x);
    EXPECT_FLOAT_EQ(0.5f / 4, origin.y);
    EXPECT_FLOAT_EQ(11.0f / 16, size.x);
    EXPECT_FLOAT_EQ(3.0f / 4, size.y);
    std::vector<uint32_t> pixels = Pixels(GrTextureGetDataId(cell), {16, 4});
    static const struct {
        uint32_t x;
        uint32_t rgb;
    } kCases[] = {{0, 0xff0000u}, {3, 0xff0000u}, {4, 0x00ff00u}, {7, 0x00ff00u}, {8, 0x770088u}, {11, 0x770088u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.x);
        for (uint32_t y = 0; y < 4; ++y) {
            // Alpha is masked off, and each colour channel may be off by one from the blend's
            // rounding.
            uint32_t got = pixels[y * 16 + c.x] & 0xffffffu;
            for (uint32_t shift : {0u, 8u, 16u})
                EXPECT_NEAR(int(c.rgb >> shift & 0xff), int(got >> shift & 0xff), 1) << std::hex << got;
        }
    }
    HandleClose(cell);
    HandleClose(over);
    HandleClose(red);
    HandleClose(list);
}

TEST_F(FrImgList, CopyTakesTheSourceSlotsBaseRow) {
    HFrameImageList from = FrImageListCreate(kArgb, 0, 0, {8, 8});
    HFrameImageList to = FrImageListCreate(kArgb, 0, 0, {8, 8});
    FrImageListAllocSlot(from);
    // An 8 x 8 cell fills an 8 x 8 page, so slot 1 is all of page 1.
    uint32_t source = FrImageListAllocSlot(from);  // the whole of page 1
    uint32_t slot = FrImageListAllocSlot(to);
    // Each texel carries its position: green is x + 1 and blue is y + 1, so a read-back shows
    // where it came from.
    HHandle blue = Source({64, 64}, [](uint32_t x, uint32_t y) { return 0xff000000u | (x + 1) << 8 | (y + 1); });
    // The offset picks where reading starts in the source, so cell texel (x, y) takes source texel
    // (x + 3, y + 5).
    FrImageListSetImage(from, source, blue, {3, 5}, 0, 0);
    // The last argument 0 copies the base row into the destination slot's base row.
    FrImageListCopyImage(to, slot, from, source, 0);
    Vec2 size, origin;
    HHandle material = FrImageListGetImage(to, slot, &size, &origin);
    ASSERT_NE(nullptr, material);
    std::vector<uint32_t> ids = TextureIdsOf(material);
    ASSERT_EQ(1u, ids.size());
    std::vector<uint32_t> page = Pixels(ids[0], {8, 8});
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            ASSERT_EQ(0xff000000u | (x + 4) << 8 | (y + 6), page[y * 8 + x]) << x << "," << y;
    HandleClose(material);
    HandleClose(blue);
    HandleClose(to);
    HandleClose(from);
}

// A source rect goes to the offset inside the slot's cell, and no further.
TEST_F(FrImgList, ARectGoesToItsOffsetInsideTheCell) {
    HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {8, 8});
    uint32_t slot = FrImageListAllocSlot(list);
    HHandle source = Source({64, 64}, [](uint32_t x, uint32_t y) { return 0xff000000u | x << 8 | y; });
    // Read as left, top, right, bottom, with right and bottom excluded.
    const int32_t rect[4] = {10, 20, 13, 22};  // 3 x 2 texels from (10, 20)
    FrImageListSetImageRect(list, slot, {4, 5}, source, rect, 0, 0);
    Vec2 size, origin;
    HHandle material = FrImageListGetImage(list, slot, &size, &origin);
    ASSERT_NE(nullptr, material);
    std::vector<uint32_t> ids = TextureIdsOf(material);
    ASSERT_EQ(1u, ids.size());
    std::vector<uint32_t> page = Pixels(ids[0], {8, 8});
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // The 3 x 2 rect lands at (4, 5) in the cell, so it covers x 4 to 6 and y 5 to 6;
            // every other texel stays zero.
            bool inside = x >= 4 && x < 7 && y >= 5 && y < 7;
            // Cell x 4 takes source x 10, so green is x + 6; cell y 5 takes source y 20, so blue
            // is y + 15.
            uint32_t want = inside ? 0xff000000u | (x + 6) << 8 | (y + 15) : 0u;
            ASSERT_EQ(want, page[y * 8 + x]) << x << "," << y;
        }
    HandleClose(material);
    HandleClose(source);
    HandleClose(list);
}

TEST_F(FrImgList, AListOverATextureCountsItsImagesAsUsed) {
    // Three images from the file fill slots 0 to 2 as used; a 64 x 64 page holds a 4 x 4 grid of
    // 16 x 16 cells.
    HFrameImageList list =
        FrImageListCreateFromTexture(kArgb, 0, 0, {16, 16}, {64, 64}, L"Interface\\FrImgListTest.tga", 3);
    ASSERT_NE(nullptr, list);
    FrImageListFreeSlot(list, 2);  // a used slot: no assertion
    // The slot freed from the file is taken again first, then allocation goes on to 3.
    EXPECT_EQ(2u, FrImageListAllocSlot(list));
    EXPECT_EQ(3u, FrImageListAllocSlot(list));
    Vec2 size, origin;
    HHandle material = FrImageListGetImage(list, 1, &size, &origin);
    EXPECT_NE(nullptr, material);
    // Slot 1 is the second cell of the first row: (16 + 0.5) / 64 across, 0.5 / 64 down.
    EXPECT_FLOAT_EQ(16.5f / 64, origin.x);
    EXPECT_FLOAT_EQ(0.5f / 64, origin.y);
    HandleClose(material);
    HandleClose(list);
}

// A list over a file that is not there draws the placeholder, and its
// composed cells are transparent: the page gives the cell nothing.
TEST_F(FrImgList, ACellOfAListWhoseFileIsMissingComposesAsTransparent) {
    HFrameImageList list =
        FrImageListCreateFromTexture(kArgb, 0, 0, {16, 16}, {64, 64}, L"Interface\\FrImgListNoFile.tga", 4);
    ASSERT_NE(nullptr, list);
    // The first and last of the four slots the missing file claims.
    for (uint32_t slot : {0u, 3u}) {
        SCOPED_TRACE(slot);
        Vec2 size, origin;
        HHandle cell = FrImageListGetCell(list, slot, &size, &origin);
        ASSERT_NE(nullptr, cell);
        EXPECT_EQ(std::vector<uint32_t>(16 * 16, 0u), Pixels(GrTextureGetDataId(cell), {16, 16}));
        HandleClose(cell);
    }
    HandleClose(list);
}

TEST_F(FrImgList, ANullListIsIgnored) {
    HHandle red = Solid(0xffff0000u);
    // Set to non-zero so it shows whether a null list writes to its outputs.
    Vec2 size = {1, 1}, origin = {1, 1};
    // With a null list the size is written as zero.
    FrImageListGetSize(&size, nullptr);
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    // With a null list there is no slot, and 0 is returned.
    EXPECT_EQ(0u, FrImageListAllocSlot(nullptr));
    FrImageListFreeSlot(nullptr, 5);
    FrImageListAppend(nullptr, kArgb, 0, 0);
    FrImageListSetMaterialFlags(nullptr, 1, 2);
    FrImageListSetImage(nullptr, 5, red, {0, 0}, 0, 0);
    const int32_t rect[4] = {0, 0, 4, 4};
    FrImageListSetImageRect(nullptr, 5, {0, 0}, red, rect, 0, 0);
    FrImageListCopyImage(nullptr, 5, nullptr, 5, 0);
    EXPECT_EQ(nullptr, FrImageListGetImage(nullptr, 5, &size, &origin));
    EXPECT_EQ(nullptr, FrImageListGetCell(nullptr, 5, &size, &origin));
    HandleClose(red);
}

// Drawn into a layer like any model, with the slot's texture rect.
TEST_F(FrImgList, AnImageGoesIntoTheLayerBeingPainted) {
    HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {20, 20});
    uint32_t slot = FrImageListAllocSlot(list);
    HHandle red = Solid(0xffff0000u);
    FrImageListSetImage(list, slot, red, {0, 0}, 0, 0);
    // none starts out non-null so the test can see that the null list writes null through it.
    HHandle kept = nullptr, none = red;
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code != kFrCodePaint.code)
            return;
        // Adds the slot's image as a model in frame layer 4 and hands back its handle through
        // kept.
        FrAddImageListImage(m->frame, {0, 0, 20, 20}, list, slot, 4, &kept);
        // A null list adds no model and writes null to its output.
        FrAddImageListImage(m->frame, {0, 0, 20, 20}, nullptr, slot, 4, &none);
    };
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrSetRect(f, {0, 0}, {50, 50});
    FrLayoutAll();
    // Layout and a content update make the frame paint, which runs the hook.
    FrContentUpdate(0.02f);
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 4));
    EXPECT_EQ(nullptr, none);
    ASSERT_NE(nullptr, kept);
    // Compared as models, since the handle given back and the one the layer holds may differ.
    EXPECT_EQ(GrModelFromHandle(kept), GrModelFromHandle(FrGetRecord(f)->content.layers[4][0]));
    HandleClose(kept);
    FrDestroy(f);
    HandleClose(red);
    HandleClose(list);
}

// Cells of another list go over the slot in layer order, in the frame
// layer the slot is drawn into; freeing the slot drops them.
TEST_F(FrImgList, OverlaysDrawOverTheSlotInLayerOrder) {
    HFrameImageList sheet = FrImageListCreate(kArgb, 0, 0, {20, 20});
    uint32_t greenCell = FrImageListAllocSlot(sheet), blueCell = FrImageListAllocSlot(sheet);
    HHandle green = Solid(0xff00ff00u), blue = Solid(0xff0000ffu), red = Solid(0xffff0000u);
    FrImageListSetImage(sheet, greenCell, green, {0, 0}, 0, 0);
    FrImageListSetImage(sheet, blueCell, blue, {0, 0}, 0, 0);
    HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {20, 20});
    uint32_t slot = FrImageListAllocSlot(list);
    FrImageListSetImage(list, slot, red, {0, 0}, 0, 0);
    // Layer 3 is set before layer 2, so the drawing order below comes from the layer numbers, not
    // the order of the calls.
    FrImageListSetOverlay(list, slot, 3, sheet, blueCell);
    FrImageListSetOverlay(list, slot, 2, sheet, greenCell);
    // The slot holds a handle of its own on the sheet.
    uint32_t cell = 99;
    void* sheetObject = HandleGetObject(sheet, 0);
    // Compared by the object the handles point to, since the overlay hands back a handle of its
    // own.
    EXPECT_EQ(sheetObject, HandleGetObject(FrImageListGetOverlay(list, slot, 2, &cell), 0));
    EXPECT_EQ(greenCell, cell);
    EXPECT_EQ(sheetObject, HandleGetObject(FrImageListGetOverlay(list, slot, 3, &cell), 0));
    EXPECT_EQ(blueCell, cell);
    HandleClose(sheet);  // the slot keeps the sheet alive

    HHandle kept = nullptr;
    s_behaviour[0].hook = [&](const FrMessage* m, uintptr_t, uintptr_t) {
        if (m->code == kFrCodePaint.code)
            FrAddImageListImage(m->frame, {0, 0, 20, 20}, list, slot, 4, &kept);
    };
    HFrame f = FrCreate(0, 0, 1, P, 0, nullptr);
    FrSetRect(f, {0, 0}, {50, 50});
    FrLayoutAll();
    FrContentUpdate(0.02f);
    // One model for the slot and one for each overlay, all in layer 4.
    ASSERT_EQ(3u, FrGetLayerModelCount(f, 4));
    const auto& models = FrGetRecord(f)->content.layers[4];
    EXPECT_EQ(GrModelFromHandle(kept), GrModelFromHandle(models[0]));
    static const struct {
        const char* which;
        uint32_t index;
        uint32_t colour;
    } kCases[] = {{"the slot", 0, 0xffff0000u}, {"layer 2", 1, 0xff00ff00u}, {"layer 3", 2, 0xff0000ffu}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.which);
        std::vector<uint32_t> ids = TextureIdsOf(GrModelFromHandle(models[c.index])->parts[0].material);
        ASSERT_EQ(1u, ids.size());
        // Each cell is 20 x 20 and so sits on a 32 x 32 page, and texel 0 lies inside it.
        EXPECT_EQ(c.colour, Pixels(ids[0], {32, 32})[0]);
    }
    HandleClose(kept);
    FrDestroy(f);

    // A null list clears the overlay, and reading it back then gives null and cell 0.
    FrImageListSetOverlay(list, slot, 3, nullptr, 0);
    EXPECT_EQ(nullptr, FrImageListGetOverlay(list, slot, 3, &cell));
    EXPECT_EQ(0u, cell);
    FrImageListFreeSlot(list, slot);
    // The freed slot is reused, and it starts with no overlays.
    EXPECT_EQ(slot, FrImageListAllocSlot(list));
    EXPECT_EQ(nullptr, FrImageListGetOverlay(list, slot, 2, &cell));
    for (HHandle h : {green, blue, red, list})
        HandleClose(h);
}

// Each case runs in a child process under EXPECT_EXIT, which must exit with code 1 and print text
// matching "FrImgList.cpp".
TEST_F(FrImgListDeathTest, MisuseAsserts) {
    static const struct {
        const char* name;
        void (*misuse)();
    } kCases[] = {
        {"slot never allocated",
         [] {
             HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {8, 8});
             // Slot 0 is freed before any slot has been allocated.
             FrImageListFreeSlot(list, 0);
         }},
        {"freed slot",
         [] {
             HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {8, 8});
             FrImageListFreeSlot(list, FrImageListAllocSlot(list));
             Vec2 size, origin;
             // The only slot was freed, so reading it asserts.
             FrImageListGetImage(list, 0, &size, &origin);
         }},
        {"third row",
         [] {
             HFrameImageList list = FrImageListCreate(kArgb, 0, 0, {8, 8});
             FrImageListAppend(list, kArgb, 0, 0);
             // The list takes only one appended row, so a second Append asserts.
             FrImageListAppend(list, kArgb, 0, 0);
         }},
        {"copy between cell sizes",
         [] {
             HFrameImageList a = FrImageListCreate(kArgb, 0, 0, {8, 8});
             HFrameImageList b = FrImageListCreate(kArgb, 0, 0, {8, 16});
             // A copy needs both lists to have the same cell size: here 8 x 8 against 8 x 16.
             FrImageListCopyImage(a, FrImageListAllocSlot(a), b, FrImageListAllocSlot(b), 0);
         }},
        {"cell wider than a page", [] { FrImageListCreate(kArgb, 0, 0, {513, 8}); }},
        {"cell taller than a page", [] { FrImageListCreate(kArgb, 0, 0, {8, 600}); }},
        {"overlay on a row's layer",
         [] {
             HFrameImageList a = FrImageListCreate(kArgb, 0, 0, {8, 8});
             HFrameImageList b = FrImageListCreate(kArgb, 0, 0, {8, 8});
             // Layer 1 belongs to a row, so it can't take an overlay.
             FrImageListSetOverlay(a, FrImageListAllocSlot(a), 1, b, FrImageListAllocSlot(b));
         }},
        {"page smaller than the cell",
         [] { FrImageListCreateFromTexture(kArgb, 0, 0, {16, 16}, {8, 64}, L"Interface\\FrImgListTest.tga", 1); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // "FrImgList.cpp" is matched against the child's output, so the assertion has to be raised
        // in that file.
        EXPECT_EXIT(c.misuse(), testing::ExitedWithCode(1), "FrImgList.cpp");
    }
}

}  // namespace
