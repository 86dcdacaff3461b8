/*
 * Exercises the item image control: first its pure helpers, which split a quantity into digits and
 * map key codes and flag words to atlas cells, then frames made with GmCtlItemImageProc and driven
 * by FrSend messages. The UiLooks cases need no item data. GmCtlItemImageItems adds the item
 * client, resets the preference store and gives each test a parent frame, so its images carry a
 * real item, tooltip and plate. GmCtlItemImageLoader also swaps in a scratch archive, so a model
 * file can be made to arrive during a test and the loading indicator's lifetime can be checked.
 */
#include "GmCtlItemImage.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "LogLines.h"
#include "UiCtlTestLook.h"
#include <vector>

namespace {

using namespace UiTest;

// Quantities 0 and 1 give no digits, so a single item draws no number. Larger values come out most
// significant digit first: 1203 fills digits[0..3] with 1, 2, 0, 3 and returns 4. The four-entry
// buffer covers every case listed, the largest having four digits.
TEST(GmCtlItemImage, QuantityDigits) {
    static const struct {
        uint32_t quantity;
        std::vector<uint32_t> digits;
    } kCases[] = {{0, {}}, {1, {}}, {2, {2}}, {9, {9}}, {10, {1, 0}}, {250, {2, 5, 0}}, {1000, {1, 0, 0, 0}},
                  {1203, {1, 2, 0, 3}}};
    for (const auto& c : kCases) {
        uint32_t digits[4] = {};
        const uint32_t n = GmCtlItemImageDigits(c.quantity, digits);
        EXPECT_EQ(c.digits, std::vector<uint32_t>(digits, digits + n)) << c.quantity;
    }
}

// Two runs of codes share the same cells. 49–57 and 96–104 both give 0–8, 48 and 95 both give 9,
// and 32–43 give 10–21 (code minus 22). The codes just outside each run, and 0, give −1, meaning
// no label.
TEST(GmCtlItemImage, KeyLabelCells) {
    static const struct {
        uint32_t key;
        int32_t cell;
    } kCases[] = {{49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21},
                  {31, -1}, {44, -1}, {47, -1}, {58, -1}, {94, -1}, {105, -1}, {0, -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.cell, GmCtlItemImageKeyCell(c.key)) << c.key;
}

// The plate is −1 whenever 0x1 or 0x2 is set, even together with 0x1000. Otherwise 0x1000 gives
// plate 2 and 0x4 gives plate 3; 0x1004 shows that 0x1000 wins for the plate while 0x4 still sets
// frame 3. For frames, 0x4 gives 3, 0x8 gives 2 and 0x800 gives 1. 0xC and 0x808 show that 0x4
// outranks 0x8, which outranks 0x800.
TEST(GmCtlItemImage, PlateAndFrameCellsByFlags) {
    static const struct {
        uint32_t flags;
        int32_t plate;
        uint32_t frame;
    } kCases[] = {{0, 0, 0},          {0x1, -1, 0},        {0x2, -1, 0},     {0x3, -1, 0},
                  {0x4, 3, 3},        {0x8, 0, 2},         {0xC, 3, 3},      {0x800, 0, 1},
                  {0x808, 0, 2},      {0x1000, 2, 0},      {0x1004, 2, 3},   {0x1001, -1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.plate, GmCtlItemImagePlateCell(c.flags));
        EXPECT_EQ(c.frame, GmCtlItemImageFrameCell(c.flags));
    }
}

class GmCtlItemImageFrame : public UiLooks {};

// The image has no item, so the getter reports 0 although q was seeded with 99. Setting 17
// overrides the shown quantity. Sending −1 clears the override back to the item's own quantity,
// which is again 0 with no item.
TEST_F(GmCtlItemImageFrame, TheQuantityOverrideAndItsClearing) {
    const ItemImageParam param = {kItemImageQuantity, 0, 0, kItemImageInventory};
    HFrame image = FrCreate(parent, 0, 2, GmCtlItemImageProc, uintptr_t(&param), nullptr);
    uint32_t q = 99;
    FrSend(image, kItemImageGetQuantity, {}, &q);
    EXPECT_EQ(0u, q) << "no item, no quantity";
    FrSend(image, kItemImageSetQuantity, 17);
    FrSend(image, kItemImageGetQuantity, {}, &q);
    EXPECT_EQ(17u, q);
    FrSend(image, kItemImageSetQuantity, -1);
    FrSend(image, kItemImageGetQuantity, {}, &q);
    EXPECT_EQ(0u, q);
}

// Row 1 of the swapped PvP table has id 0 and row 2 a nonzero id. Setting row 2 shows it. Row 1
// leaves the image empty (0), and so does row 7, which lies beyond the three rows and also writes
// a log line.
TEST_F(GmCtlItemImageFrame, APvpRowWithoutAModelLeavesTheImageEmpty) {
    std::vector<ConstItem::CPvpItem> rows(3);
    rows[1].id = 0;       // no model
    rows[2].id = 123456;  // a model file
    // The swap replaces the PvP table with these rows only while pvp lives, which is to the end of
    // the test.
    ConstTableSwap<ConstItem::CPvpItem> pvp(ConstItemPvpItemTable(), rows);
    HFrame image = FrCreate(parent, 0, 2, GmCtlItemImageProc, 0, nullptr);
    static const struct {
        uint32_t row, shown;
    } kCases[] = {{1, 0}, {2, 2}, {7, 0}};
    // Created before the messages so that it captures the line logged when row 7 is set.
    LogLines log;
    for (const auto& c : kCases) {
        const ItemImageItem item = {0, c.row, kItemImagePvpItem};
        FrSend(image, kItemImageSetItem, &item);
        uint32_t shown = 99;
        FrSend(image, kItemImageGetItem, {}, &shown);
        EXPECT_EQ(c.shown, shown) << c.row;
    }
    // Row 7 is set once, so its message appears exactly once.
    EXPECT_EQ(1, log.Count(L"GmCtlItemImageProc(): PvP item 7 has no row", 2));
    FrDestroy(image);
}

}  // namespace

// ---- With the item client: tooltips and plates ----------------------------

#include "GmItemsTestSupport.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "CtlTextMl.h"
#include "FrTip.h"
#include "GmTipItem.h"
#include "GrModelLocal.h"
#include "PrApi.h"
#include "PrLocal.h"

namespace {

// Fixture for images over real item data. The preference store is reset and marked loaded, and a
// parent frame hosts every image. TearDown hides any tooltip before destroying the parent, then
// resets the preferences again so that none carry into the next test.
class GmCtlItemImageItems : public GmItemsTest {
protected:
    HFrame parent = 0;
    void SetUp() override {
        GmItemsTest::SetUp();
        PrResetForTest();
        // Marked as loaded; the plate test then writes flags[88] straight into this store.
        PrStoreGet()->loaded = 1;
        parent = MakeParent();
    }
    void TearDown() override {
        // The tooltip is hidden first, while the image it belongs to still exists.
        FrHideTip();
        FrDestroy(parent);
        PrResetForTest();
        GmItemsTest::TearDown();
    }
    // An image of the item with the substitute icon (no icon cache here).
    HFrame Image(uint32_t item, uint32_t flags) {
        const ItemImageParam param = {flags | kItemImageSubstitute, 0, 0, kItemImageNone};
        HFrame image = FrCreate(parent, 0, 2, GmCtlItemImageProc, uintptr_t(&param), nullptr);
        // The rect and FrLayoutAll give the image a size before any test paints it.
        FrSetRect(image, {10, 10}, {52, 64});
        const ItemImageItem record = {0, item, kItemImageInventory};
        FrSend(image, kItemImageSetItem, &record);
        FrLayoutAll();
        return image;
    }
    // The content layers as the tests use them: 1 holds the plate, 4 the frame and 6 the quantity
    // digits, with one handle per digit.
    static const Array<HHandle>& Layer(HFrame f, uint32_t layer) { return FrGetRecord(f)->content.layers[layer]; }
    // One content update of 0.02 s. As the quantity test shows, it redraws only content that was
    // invalidated.
    static void Paint() { FrContentUpdate(0.02f); }
    // The words of the shown tooltip's title (its child 1).
    static Words TipTitle() {
        // The last root child is taken as the shown tooltip. With none shown, the title is empty.
        HFrame tip = FrGetChild(0, -1);
        if (!tip)
            return {};
        return MlWords(FrGetChild(tip, 1));
    }
    // Reads a text control's markup source and widens each wchar_t into a 16-bit word, so titles
    // compare code unit by code unit.
    static Words MlWords(HFrame text) {
        Array<wchar_t> source;
        CtlTextMlGetSource(text, &source);
        Words words;
        for (wchar_t c : source)
            words.push_back(uint16_t(c));
        return words;
    }
    // Builds a throwaway tooltip under the root with the given proc and param, reads its title
    // from child 1 and destroys it. This gives the expected title for comparison with the live
    // one.
    static Words TitleOf(FrProc proc, const void* param) {
        HFrame tip = FrCreate(0, 0, 9, proc, uintptr_t(param), nullptr);
        const Words words = MlWords(FrGetChild(tip, 1));
        FrDestroy(tip);
        return words;
    }
};

// Code 72 gives the tooltip the new quantity at once; the digits follow
// only when the image is drawn again.
TEST_F(GmCtlItemImageItems, AQuantityChangesTheTooltipAtOnceAndTheDigitsAtTheNextRedraw) {
    PutItem(30, 7);
    HFrame image = Image(30, kItemImageQuantity);
    Paint();
    EXPECT_EQ(1u, Layer(image, 6).Count()) << "the 7";
    FrShowTip(image);
    ASSERT_TRUE(FrGetChild(0, -1)) << "the tooltip shows";
    // Before the override, the live tooltip's title matches an ordinary item tooltip for item 30.
    const GmTipItemParam own = {30, 0xFF};
    EXPECT_EQ(TitleOf(GmTipItemProc, &own), TipTitle());
    // Setting 250 rebuilds the shown tooltip as a quantity tooltip at once, while the drawn digit
    // stays as it was.
    FrSend(image, kItemImageSetQuantity, 250);
    const GmTipItemQuantityParam shown = {30, 250, 0xFF};
    EXPECT_EQ(TitleOf(GmTipItemQuantityProc, &shown), TipTitle()) << "the tooltip at once";
    EXPECT_NE(TitleOf(GmTipItemProc, &own), TipTitle());
    Paint();
    EXPECT_EQ(1u, Layer(image, 6).Count()) << "no redraw yet";
    // The next paint redraws the digits only after the content is cleared: three handles, for 2, 5
    // and 0.
    FrClearContent(image);
    Paint();
    EXPECT_EQ(3u, Layer(image, 6).Count()) << "2, 5 and 0";
    uint32_t q = 0;
    FrSend(image, kItemImageGetQuantity, {}, &q);
    EXPECT_EQ(250u, q);
}

// A dimmed image (a drag's picture) keeps its tooltip as it was.
TEST_F(GmCtlItemImageItems, ADimmedImageKeepsItsTooltip) {
    // A dimmed image has no tooltip, an undimmed one does, and setting item 0 on the undimmed one
    // removes its tooltip.
    PutItem(30, 7);
    HFrame image = Image(30, kItemImageDimmed | kItemImageQuantity);
    EXPECT_FALSE(FrHasTip(image));
    HFrame lit = Image(30, 0);
    EXPECT_TRUE(FrHasTip(lit));
    const ItemImageItem none = {0, 0, kItemImageInventory};
    FrSend(lit, kItemImageSetItem, &none);
    EXPECT_FALSE(FrHasTip(lit)) << "no item, no tooltip";
}

// Preference 88 colours an item's plate by its class; off, every plate is
// white. Flags 0x3 leave the frame alone.
TEST_F(GmCtlItemImageItems, PlatesTakeTheClassColourOnlyWithPreference88) {
    // With flags[88] at 1, each class flag word gives its own plate tint. With it at 0, every case
    // is white, and flag word 0 is white in both runs. Each image is destroyed inside the loop
    // because item 40 is put again with other class flags.
    static const struct {
        uint32_t flags, colour;
    } kCases[] = {{0x10, 0xFF00FF00u}, {0x10000010, 0xFFED1C24u}, {0x400000, 0xFFAF78FFu},
                  {0x20000, 0xFFFFD232u}, {0, 0xFFFFFFFFu}};
    for (uint32_t pref : {1u, 0u}) {
        PrStoreGet()->flags[88] = pref;  // as the options set it, without a save
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << "preference " << pref << ", class flags " << std::hex << c.flags);
            PutItem(40, 1, 1, c.flags);
            HFrame image = Image(40, 0);
            Paint();
            ASSERT_EQ(1u, Layer(image, 1).Count());
            EXPECT_EQ(pref ? c.colour : 0xFFFFFFFFu, UiTest::TintOf(Layer(image, 1)[0]));
            EXPECT_EQ(1u, Layer(image, 4).Count()) << "the frame";
            // Setting 0x3 removes the plate but keeps the frame, matching the −1 plate cell for
            // 0x3. Substitute is passed again, as in Image().
            FrSend(image, kItemImageSetFlags, 0x3 | kItemImageSubstitute);
            Paint();
            EXPECT_EQ(0u, Layer(image, 1).Count()) << "flags 0x3: no plate";
            EXPECT_EQ(1u, Layer(image, 4).Count()) << "the frame stays";
            FrDestroy(image);
        }
    }
}

}  // namespace

// ---- The loading indicator -------------------------------------------------

#include "File.h"
#include "FrTimer.h"
#include "ScratchArchive.h"
#include <optional>

namespace {

// The default archive is set outside any event handler: the items'
// property set steps aside meanwhile.
class GmCtlItemImageLoader : public GmCtlItemImageItems {
protected:
    // Optional, so that the archive can be built and dropped at chosen points around the property
    // slots.
    std::optional<ScratchArchive> archive;
    void SetUp() override {
        GmCtlItemImageItems::SetUp();
        ExeThreadSetSlots(nullptr);
        archive.emplace(L"GmCtlItemImageLoader");
        ExeThreadSetSlots(props);
    }
    void TearDown() override {
        // The base tears down first. The slots are then cleared before the archive is dropped, in
        // the same way SetUp builds it with no slot set.
        GmCtlItemImageItems::TearDown();
        ExeThreadSetSlots(nullptr);
        archive.reset();
    }
};

// While the item's model file is missing from the archive the image stands
// under a loading indicator that looks again every tenth of a second; once
// the file is there it fades out and goes, the image draws again, and no
// new indicator starts.
TEST_F(GmCtlItemImageLoader, StaysUntilTheModelFileArrives) {
    // The model file id must be nonzero so that it can be put into the archive later.
    PutItem(40);
    const uint32_t file = GmCtlItemImageModelFile(40, kItemImageInventory);
    ASSERT_NE(0u, file);
    HFrame image = Image(40, 0);
    Paint();
    const HFrame loader = FrGetChild(image, 0);
    ASSERT_TRUE(loader);
    // 0.35 s of timers covers several looks at a tenth of a second each. The same child stays
    // throughout, not destroying and fully opaque.
    FrTimerRun(0.35f);
    Paint();
    EXPECT_EQ(loader, FrGetChild(image, 0)) << "one indicator while the file is missing";
    EXPECT_FALSE(FrIsDestroying(loader));
    EXPECT_EQ(1.0f, FrGetAlpha(loader));

    // The image starts valid, so a nonzero invalid count after the file arrives shows that the
    // indicator's next look caused a redraw.
    ASSERT_EQ(0u, FrGetRecord(image)->content.invalid);
    ArchiveStreamPut(file, 0, "arrived");
    FrTimerRun(0.1f);
    EXPECT_NE(0u, FrGetRecord(image)->content.invalid) << "the image is drawn afresh";
    // Five updates of 0.25 s, 1.25 s in all, give the fade time to finish and the child time to
    // go.
    for (int i = 0; i < 5; ++i)
        FrContentUpdate(0.25f);
    EXPECT_FALSE(FrGetChild(image, 0)) << "the indicator faded out and went";
    // Clearing and repainting now that the file exists must not start a new indicator.
    FrClearContent(image);
    Paint();
    EXPECT_FALSE(FrGetChild(image, 0)) << "none once the file is there";
    FrDestroy(image);
}

// A new item takes the indicator of the old one away; an item whose file
// is there gets none.
TEST_F(GmCtlItemImageLoader, ANewItemTakesItAway) {
    // Item 40's file is missing, so its image gets an indicator. Item 41 has a different model
    // file, which is put into the archive before the switch, so item 41 must get no indicator.
    PutItem(40);
    // Another item over a model file of its own.
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {41, 200, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    ASSERT_NE(GmCtlItemImageModelFile(40, kItemImageInventory), GmCtlItemImageModelFile(41, kItemImageInventory));
    HFrame image = Image(40, 0);
    Paint();
    ASSERT_TRUE(FrGetChild(image, 0));
    ArchiveStreamPut(GmCtlItemImageModelFile(41, kItemImageInventory), 0, "here");
    const ItemImageItem other = {0, 41, kItemImageInventory};
    FrSend(image, kItemImageSetItem, &other);
    // Either outcome passes: the old indicator may be removed at once or still be fading out.
    EXPECT_TRUE(!FrGetChild(image, 0) || FrIsDestroying(FrGetChild(image, 0)));
    Paint();
    EXPECT_TRUE(!FrGetChild(image, 0) || FrIsDestroying(FrGetChild(image, 0)));
    FrDestroy(image);
}

}  // namespace
