/*
 * Tests texture sheets: a page texture carved into sub-textures by a packer tree, both through the
 * handle API and through the internal GrTexSheet and GrTexPacker layers. Allocations split the
 * tree and released siblings merge back; GrTextureSheetCanFit answers without changing the tree,
 * and for large requests it answers from the free area alone. Sub-textures keep the page's data
 * alive after the sheet is closed. Images are converted into the page, and once a device holds the
 * page, later images go out as a packet naming only their rectangle. Handles and the live checks
 * make each test end with no graphics objects left.
 */
#include "GrDdi.h"
#include "GrPacket.h"
#include "GrTestSupport.h"
#include "GrTex2d.h"
#include "GrTexLocal.h"
#include "GrTexSheet.h"
#include "LiveObjectCheck.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Comparable, printable form of an ImgRect as left, top, right, bottom; right and bottom are
// exclusive, so a full 256 sheet spans 0 to 256.
struct Rect {
    uint32_t l, t, r, b;
    bool operator==(const Rect&) const = default;
};

Rect Of(const ImgRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "{" << r.l << ", " << r.t << ", " << r.r << ", " << r.b << "}";
}

// Closes the handles it holds at the end of the test.
struct Handles {
    std::vector<HHandle> list;
    // Passes the handle through, so a call can be wrapped inline; null results are not kept.
    HHandle Keep(HHandle h) {
        if (h)
            list.push_back(h);
        return h;
    }
    ~Handles() {
        for (HHandle h : list)
            HandleCloseIfSet(h);
    }
};

// The suite's graphics objects are all gone when each test ends.
using GrTextureSheet = LiveCheckedTest;

TEST_F(GrTextureSheet, FourStripsFillASheetExactly) {
    Handles h;
    HGrTextureSheet sheet = h.Keep(GrTextureSheetCreate({256, 256}));
    // Strips of 256 x 64 fill the sheet top to bottom, each taking the next quarter of its height.
    const Rect expected[4] = {{0, 0, 256, 64}, {0, 64, 256, 128}, {0, 128, 256, 192}, {0, 192, 256, 256}};
    for (const Rect& e : expected) {
        EXPECT_EQ(0u, GrTextureSheetIsFull(sheet));
        ImgRect rect{};
        ASSERT_NE(nullptr, h.Keep(GrTextureSheetAlloc(sheet, {256, 64}, &rect)));
        EXPECT_EQ(e, Of(rect));
    }
    EXPECT_EQ(1u, GrTextureSheetIsFull(sheet));
    ImgRect rect{};
    EXPECT_EQ(nullptr, GrTextureSheetAlloc(sheet, {256, 64}, &rect));
    // A full sheet cannot fit even a single texel.
    EXPECT_EQ(0u, GrTextureSheetCanFit(sheet, {1, 1}));
}

TEST_F(GrTextureSheet, ReleasedSiblingsMergeIntoTheirParent) {
    Handles h;
    HGrTextureSheet sheet = h.Keep(GrTextureSheetCreate({256, 256}));
    HGrTexture parts[4];
    for (HGrTexture& part : parts) {
        ImgRect rect{};
        part = GrTextureSheetAlloc(sheet, {256, 64}, &rect);
        ASSERT_NE(nullptr, part);
    }
    // The last two strips are the halves of the lower 256 x 128.
    HandleClose(parts[2]);
    HandleClose(parts[3]);
    ImgRect rect{};
    // Only after the two freed strips merge can a 256 x 128 request fit, and it lands exactly
    // where they were.
    ASSERT_NE(nullptr, h.Keep(GrTextureSheetAlloc(sheet, {256, 128}, &rect)));
    EXPECT_EQ((Rect{0, 128, 256, 256}), Of(rect));
    EXPECT_EQ(1u, GrTextureSheetIsFull(sheet));
    // The first two strips are still open and are closed by Handles at the end.
    h.Keep(parts[0]);
    h.Keep(parts[1]);
}

// Fills the sheet with cells of the size and gives back every other one
// (a checkerboard), so that no two free cells touch.
void Checkerboard(HGrTextureSheet sheet, uint32_t cell, Handles* h) {
    // n cells per side; with 8 the sheet takes 32 × 32 = 1024 allocations.
    const uint32_t n = 256 / cell;
    std::vector<std::pair<HGrTexture, ImgRect>> parts;
    for (uint32_t k = 0; k < n * n; ++k) {
        ImgRect rect{};
        HGrTexture part = GrTextureSheetAlloc(sheet, {cell, cell}, &rect);
        ASSERT_NE(nullptr, part);
        parts.push_back({part, rect});
    }
    EXPECT_EQ(1u, GrTextureSheetIsFull(sheet));
    for (const auto& [part, rect] : parts) {
        // Cells whose column plus row is odd are released; their neighbours above, below and to
        // the sides are all kept.
        if ((rect.x0 / cell + rect.y0 / cell) % 2)
            HandleClose(part);
        else
            h->Keep(part);
    }
    // A single released cell still fits a request of its own size.
    EXPECT_EQ(1u, GrTextureSheetCanFit(sheet, {cell, cell}));
}

TEST_F(GrTextureSheet, CanFitSearchesOnlyForSmallPieces) {
    Handles h;
    HGrTextureSheet empty = h.Keep(GrTextureSheetCreate({256, 256}));
    EXPECT_EQ(1u, GrTextureSheetCanFit(empty, {128, 128}));
    EXPECT_EQ(1u, GrTextureSheetCanFit(empty, {16, 16}));
    // Wider than the sheet, so it can never fit.
    EXPECT_EQ(0u, GrTextureSheetCanFit(empty, {512, 1}));

    HGrTextureSheet fine = h.Keep(GrTextureSheetCreate({256, 256}));
    Checkerboard(fine, 8, &h);
    // Free 8 x 8 cells never touch, so no 16 x 16 rectangle is free.
    EXPECT_EQ(0u, GrTextureSheetCanFit(fine, {16, 16}));
    EXPECT_EQ(1u, GrTextureSheetCanFit(fine, {8, 8}));
    // The dry run left the tree as it was: a real allocation of 8 x 8 works.
    ImgRect rect{};
    EXPECT_NE(nullptr, h.Keep(GrTextureSheetAlloc(fine, {8, 8}, &rect)));

    // A quarter of the sheet or more is answered from the free area alone,
    // even where no such rectangle is free.
    HGrTextureSheet coarse = h.Keep(GrTextureSheetCreate({256, 256}));
    Checkerboard(coarse, 64, &h);
    // Eight of the sixteen 64 x 64 cells are free, 32768 texels, at least a quarter of the 65536
    // sheet, so the answer is yes although the allocation below fails.
    EXPECT_EQ(1u, GrTextureSheetCanFit(coarse, {128, 128}));
    EXPECT_EQ(nullptr, GrTextureSheetAlloc(coarse, {128, 128}, &rect));
    // 64 × 65 = 4160 is under a quarter of the sheet, so the tree is searched, and no free cell is
    // 65 tall.
    EXPECT_EQ(0u, GrTextureSheetCanFit(coarse, {64, 65}));
}

TEST_F(GrTextureSheet, SubTexturesOutliveTheirSheet) {
    const uint32_t before = GrTex2dLiveCount();
    const uint32_t entries = GrTexSheetLiveEntries();
    // 64 x 32 page holding a 32 x 32 and a 16 x 16.
    HGrTextureSheet sheet = GrTextureSheetCreate({64, 32});
    ImgRect a{}, b{};
    HGrTexture first = GrTextureSheetAlloc(sheet, {32, 32}, &a);
    HGrTexture second = GrTextureSheetAlloc(sheet, {16, 16}, &b);
    ASSERT_TRUE(first && second);
    HGrTexture page = GrTextureSheetGetTexture(sheet);
    const uint32_t id = GrTextureGetDataId(page);
    HandleClose(page);
    // Closing the page handle and the sheet leaves the two sub-textures holding the page.
    HandleClose(sheet);
    // Both still name the page's data, which is alive.
    EXPECT_EQ(id, GrTextureGetDataId(first));
    EXPECT_EQ(id, GrTextureGetDataId(second));
    ImgSize size{};
    uint32_t levels = 0, flags = 0;
    GrDdiGetCallbacks()->textureGetInfo(id, &size, &levels, &flags);
    EXPECT_EQ(64u, size.width);
    EXPECT_EQ(32u, size.height);
    EXPECT_EQ(0x10000u, flags & 0x10000u);  // a render-target page
    // The one extra 2D texture still alive is the page.
    EXPECT_EQ(before + 1, GrTex2dLiveCount());
    EXPECT_EQ(entries + 2, GrTexSheetLiveEntries());
    // Each released sub-texture drops one sheet entry; the page goes with the last.
    HandleClose(first);
    EXPECT_EQ(entries + 1, GrTexSheetLiveEntries());
    HandleClose(second);
    EXPECT_EQ(entries, GrTexSheetLiveEntries());
    EXPECT_EQ(before, GrTex2dLiveCount());
}

// An "ARGB 4444" image of 8 x 8 whose pixel k is 0xF000 | k.
ImgBuffer Image4444() {
    // One level, 2 bytes a pixel, written row by row.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_4444, {8, 8}, 1, nullptr);
    for (uint16_t k = 0; k < 64; ++k) {
        const uint16_t pixel = uint16_t(0xF000 | k);
        memcpy(image[0] + 2 * k, &pixel, 2);
    }
    return image;
}

uint32_t Widen(uint16_t p) {
    // Each 4-bit channel is repeated into 8 bits (0x3 becomes 0x33), keeping the order of the
    // channels.
    auto nibble = [&](int shift) { return ((p >> shift) & 15u) * 0x11u; };
    return nibble(12) << 24 | nibble(8) << 16 | nibble(4) << 8 | nibble(0);
}

TEST(GrTexSheet, AllocImageConvertsTheImageIntoThePage) {
    // A 16 x 8 page of 8888 pixels, so the 4444 image must be converted as it is copied in.
    GrTexSheet* sheet = GrTexSheetCreate({16, 8}, IMG_FORMAT_ARGB_8888, 0x20);
    ImgBuffer image = Image4444();
    ImgRect a{}, b{};
    // The whole image, then only its top-left 4 x 2.
    GrTextureView* first = GrTexSheetAllocImage(sheet, {8, 8}, image, IMG_FORMAT_ARGB_4444, {8, 8}, 1, &b);
    // The 4 x 2 request takes only the top-left corner of the 8 x 8 source, as row pitch and size
    // are given separately.
    GrTextureView* second = GrTexSheetAllocImage(sheet, {4, 2}, image, IMG_FORMAT_ARGB_4444, {8, 8}, 1, &a);
    EXPECT_EQ((Rect{0, 0, 8, 8}), Of(b));
    // The 8 x 8 takes the left half; the 4 x 2 lands beside it at x 8.
    EXPECT_EQ((Rect{8, 0, 12, 2}), Of(a));
    ASSERT_TRUE(first && second);
    // A second 8 x 8 cannot fit next to the first.
    EXPECT_EQ(nullptr, GrTexSheetAllocImage(sheet, {8, 8}, image, IMG_FORMAT_ARGB_4444, {8, 8}, 1, &b));
    // 128 texels less 64 and 8 leave 56 free.
    EXPECT_EQ(8u * 16 - 8 - 64, GrTexSheetFreeArea(sheet));
    // Everything outside the two rectangles is expected to stay zero.
    std::vector<uint32_t> expected(16 * 8, 0);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            expected[(a.y0 + y) * 16 + a.x0 + x] = Widen(uint16_t(0xF000 | (y * 8 + x)));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            expected[(b.y0 + y) * 16 + b.x0 + x] = Widen(uint16_t(0xF000 | (y * 8 + x)));
    std::vector<uint32_t> pixels(16 * 8);
    // A row pitch of 64 bytes covers 16 pixels of 4 bytes, so the whole page is read.
    GrDdiGetCallbacks()->textureBlt(GrTexViewGetDataId(second), pixels.data(), IMG_FORMAT_ARGB_8888, 16 * 4, 0);
    EXPECT_EQ(expected, pixels);
    // One level: the page has a single level.
    ImgSize size{};
    uint32_t levels = 0, flags = 0;
    GrDdiGetCallbacks()->textureGetInfo(GrTexViewGetDataId(first), &size, &levels, &flags);
    EXPECT_EQ(1u, levels);
    GrImageFree(image);
    first->Release();
    // Releasing the 8 x 8 returns its 64 texels: 120 free.
    EXPECT_EQ(8u * 16 - 8, GrTexSheetFreeArea(sheet));
    // The sheet is destroyed while the second view is still held; the view is released afterwards.
    GrTexSheetDestroy(sheet);
    second->Release();
    // Destroying a null sheet is accepted.
    GrTexSheetDestroy(nullptr);
}

TEST(GrTexSheet, ReleasedEntriesAreReused) {
    const uint32_t entries = GrTexSheetLiveEntries();
    GrTexSheet* sheet = GrTexSheetCreate({16, 16}, IMG_FORMAT_ARGB_8888, 0x20);
    ImgBuffer image = Image4444();
    ImgRect rect{};
    GrTextureView* a = GrTexSheetAllocImage(sheet, {8, 8}, image, IMG_FORMAT_ARGB_4444, {8, 8}, 1, &rect);
    a->Release();
    // The released 8 x 8 space is allocated again at the same place.
    GrTextureView* b = GrTexSheetAllocImage(sheet, {8, 8}, image, IMG_FORMAT_ARGB_4444, {8, 8}, 1, &rect);
    EXPECT_EQ((Rect{0, 0, 8, 8}), Of(rect));
    // The released entry is reused, so only one entry is live.
    EXPECT_EQ(entries + 1, GrTexSheetLiveEntries());
    b->Release();
    GrTexSheetDestroy(sheet);
    EXPECT_EQ(entries, GrTexSheetLiveEntries());
    GrImageFree(image);
}

// Once the back end holds the page, a later image sends only its rectangle.
TEST(GrTexSheet, LaterImagesSendTheirRectangle) {
    GrBackEndDouble backEnd;
    GrTest::Devices devices;
    HGrDevice device = devices.Add();
    // This page already uses the image's 4444 format.
    GrTexSheet* sheet = GrTexSheetCreate({16, 16}, IMG_FORMAT_ARGB_4444, 0x20);
    ImgBuffer image = Image4444();
    ImgRect a{}, b{};
    GrTextureView* first = GrTexSheetAllocImage(sheet, {8, 8}, image, IMG_FORMAT_ARGB_4444, {8, 8}, 1, &a);
    ASSERT_NE(nullptr, first);
    const uint32_t id = GrTexViewGetDataId(first);
    ImgSize size{};
    uint32_t levels = 0, flags = 0;
    GrDdiGetCallbacks()->textureGetInfo(id, &size, &levels, &flags);  // as a back end does for its copy
    // Marks the page as held by the device, the state in which later images send only their
    // rectangle.
    GrIdMarkResident(GrDeviceGetId(device), kGrIdTexture, id);
    GrTextureView* second = GrTexSheetAllocImage(sheet, {4, 2}, image, IMG_FORMAT_ARGB_4444, {8, 8}, 1, &b);
    ASSERT_NE(nullptr, second);
    // Flushing passes the queued packets to the back-end double, where they are counted.
    GrDeviceFlushQueues(device);
    // Exactly one change packet, for the second image only.
    ASSERT_EQ(1u, backEnd.Count(kGrPacketTextureChanged));
    const auto packet = backEnd.Last(kGrPacketTextureChanged)->As<GrPacketTextureChangedRecord>();
    EXPECT_EQ(id, packet.textureId);
    EXPECT_EQ((Rect{b.x0, b.y0, b.x1, b.y1}), (Rect{packet.left, packet.top, packet.right, packet.bottom}));
    second->Release();
    first->Release();
    GrTexSheetDestroy(sheet);
    GrImageFree(image);
}

TEST(GrTexPacker, RecycledNodesAndDryRunsLeaveTheTreeAsItWas) {
    GrTexPacker p;
    GrTexPackerInit(&p, {32, 32});
    // A dry run returns a node but leaves all 1024 texels free.
    GrTexPackerNode* dry = GrTexPackerAlloc(&p, {8, 8}, true);
    ASSERT_NE(nullptr, dry);
    EXPECT_EQ(1024u, p.freeArea);
    // Releasing the dry-run node undoes the splits it made.
    GrTexPackerRelease(&p, dry);
    EXPECT_EQ(nullptr, p.root->first);  // the splits are undone
    GrTexPackerNode* a = GrTexPackerAlloc(&p, {8, 8}, false);
    GrTexPackerNode* b = GrTexPackerAlloc(&p, {8, 8}, false);
    ASSERT_TRUE(a && b);
    // Two 8 x 8 nodes use 128 of the 1024 texels and sit side by side at x 0 and x 8.
    EXPECT_EQ(1024u - 128u, p.freeArea);
    EXPECT_EQ(0u, a->left);
    EXPECT_EQ(0u, a->top);
    EXPECT_EQ(8u, b->left);
    EXPECT_EQ(0u, b->top);
    GrTexPackerRelease(&p, b);
    // Releasing in the reverse order still merges everything back into the bare root.
    GrTexPackerRelease(&p, a);
    EXPECT_EQ(1024u, p.freeArea);
    EXPECT_EQ(nullptr, p.root->first);
    GrTexPackerFree(&p);
}

void ReleaseABrokenNode() {
    GrTexPacker p;
    GrTexPackerInit(&p, {32, 32});
    GrTexPackerNode* node = GrTexPackerAlloc(&p, {8, 8}, false);
    // Flipping one bit of the node's check word makes the release below fatal, reported from
    // GrTexSheet.cpp.
    node->check ^= 1;
    GrTexPackerRelease(&p, node);
}

TEST(GrTexPackerDeathTest, ANodeWithAWrongCheckWordIsFatal) {
    EXPECT_EXIT(ReleaseABrokenNode(), testing::ExitedWithCode(1), "GrTexSheet\\.cpp");
}

}  // namespace
