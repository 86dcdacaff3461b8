#include "GmCtlItemImage.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "LogLines.h"
#include "UiCtlTestLook.h"
#include <vector>

namespace {

using namespace UiTest;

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

TEST(GmCtlItemImage, KeyLabelCells) {
    static const struct {
        uint32_t key;
        int32_t cell;
    } kCases[] = {{49, 0}, {57, 8}, {96, 0}, {104, 8}, {48, 9}, {95, 9}, {32, 10}, {43, 21},
                  {31, -1}, {44, -1}, {47, -1}, {58, -1}, {94, -1}, {105, -1}, {0, -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.cell, GmCtlItemImageKeyCell(c.key)) << c.key;
}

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

TEST_F(GmCtlItemImageFrame, TheQuantityOverrideAndItsClearing) {
    const ItemImageParam param = {kItemImageQuantity, 0, 0, kItemImageInventory};
    HFrame image = FrCreate(parent, 0, 2, GmCtlItemImageProc, uintptr_t(&param), nullptr);
    uint32_t q = 99;
    FrSendMessage(image, kItemImageGetQuantity, 0, uintptr_t(&q));
    EXPECT_EQ(0u, q) << "no item, no quantity";
    FrSendMessage(image, kItemImageSetQuantity, 17, 0);
    FrSendMessage(image, kItemImageGetQuantity, 0, uintptr_t(&q));
    EXPECT_EQ(17u, q);
    FrSendMessage(image, kItemImageSetQuantity, uint32_t(-1), 0);
    FrSendMessage(image, kItemImageGetQuantity, 0, uintptr_t(&q));
    EXPECT_EQ(0u, q);
}

TEST_F(GmCtlItemImageFrame, APvpRowWithoutAModelLeavesTheImageEmpty) {
    std::vector<ConstItem::CPvpItem> rows(3);
    rows[1].id = 0;       // no model
    rows[2].id = 123456;  // a model file
    ConstTableSwap<ConstItem::CPvpItem> pvp(ConstItemPvpItemTable(), rows);
    HFrame image = FrCreate(parent, 0, 2, GmCtlItemImageProc, 0, nullptr);
    static const struct {
        uint32_t row, shown;
    } kCases[] = {{1, 0}, {2, 2}, {7, 0}};
    LogLines log;
    for (const auto& c : kCases) {
        const ItemImageItem item = {0, c.row, kItemImagePvpItem};
        FrSendMessage(image, kItemImageSetItem, uintptr_t(&item), 0);
        uint32_t shown = 99;
        FrSendMessage(image, kItemImageGetItem, 0, uintptr_t(&shown));
        EXPECT_EQ(c.shown, shown) << c.row;
    }
    EXPECT_EQ(1, log.Count(L"GmCtlItemImageProc(): PvP item 7 has no row", 2));
    FrDestroy(image);
}

}  // namespace
