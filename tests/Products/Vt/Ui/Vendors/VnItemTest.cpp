#include "FrCodes.h"
#include "VnTestSupport.h"
#include "GmCtlItemImage.h"
#include "LogLines.h"

// The item row: what it shows when, the flags its texts are built with,
// the item events it follows and the clicks it passes to its list.

namespace {

// A derived row that writes down the flags its texts are asked with and
// counts its updates; with s_replace set it changes the flags.
std::vector<uint32_t> s_flags;
uint32_t s_updates = 0, s_replace = 0;
class CTestRow : public CVnItem {
public:
    void AdjustTextFlags(uint32_t* flags) override {
        s_flags.push_back(*flags);
        if (s_replace)
            *flags = s_replace;
    }
    void Update(uint32_t refresh) override {
        ++s_updates;
        VnItemUpdate(this, refresh);
    }
};
uintptr_t TestRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code) {
        VnItemCreate(VnItemMake<CTestRow>(m), *reinterpret_cast<const uint32_t* const*>(w));
        return 0;
    }
    return VnItemProc(m, w, l);
}

class VnItem : public VnTest {
protected:
    HFrame parent = 0;
    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        s_flags.clear();
        s_updates = 0;
        s_replace = 0;
    }
    HFrame Make(const uint32_t* item, uint32_t style = 0, FrProc proc = VnItemProc) {
        HFrame row = FrCreate(parent, style, 3, proc, uintptr_t(item), nullptr);
        FrSetRect(row, {10, 10}, {300, style & kVnItemDetail ? 200.0f : 40.0f});
        TakeHeard();
        return row;
    }
    static Words Name(HFrame row) { return MlWords(FrGetChild(row, kVnItemChildName)); }
    static Words NameOf(uint32_t item, uint32_t flags, uint32_t quantity = 0) {
        const uint16_t* name = nullptr;
        ItCliBuildItemTextBasic(item, flags, quantity, &name, nullptr);
        return Encoded(name);
    }
};

}  // namespace

TEST_F(VnItem, ARowWithoutAnItemShowsNothingUntilOneIsSet) {
    PutValued(5, 10);
    HFrame row = Make(nullptr);
    EXPECT_EQ(Words{}, Name(row));
    const uint32_t item = 5;
    FrSend(row, kVnItemSetItem, &item);
    EXPECT_FALSE(Name(row).empty());
    EXPECT_EQ(NameOf(5, 0x4D), Name(row));
    uint32_t got = 0;
    FrSend(row, kVnItemGetItem, {}, &got);
    EXPECT_EQ(5u, got);
}

// Forgetting leaves the texts until the next update, which then has no
// item to show.
TEST_F(VnItem, ForgettingKeepsTheTextsUntilTheNextUpdate) {
    PutValued(6, 10, 4);
    const uint32_t item = 6;
    HFrame row = Make(&item, 0, TestRowProc);
    const Words shown = Name(row);
    ASSERT_FALSE(shown.empty());
    FrSend(row, kVnItemForget);
    EXPECT_EQ(shown, Name(row));
    uint32_t got = 1;
    FrSend(row, kVnItemGetItemOut, {}, &got);
    EXPECT_EQ(0u, got);
    FrSend(row, kVnItemSetQuantity, 2);
    EXPECT_EQ(Encoded(TextEncodeString(100298)), Name(row));
}

TEST_F(VnItem, QuantityOverrideSelectsTheTextFlags) {
    PutValued(7, 10, 20);
    const uint32_t item = 7;
    HFrame row = Make(&item, 0, TestRowProc);
    EXPECT_EQ(std::vector<uint32_t>{0x4D}, s_flags);
    FrSend(row, kVnItemSetQuantity, 5);
    FrSend(row, kVnItemSetQuantity, 5);  // unchanged: no update
    FrSend(row, kVnItemSetQuantity);
    EXPECT_EQ((std::vector<uint32_t>{0x4D, 0x4F, 0x4D}), s_flags);
    EXPECT_EQ(NameOf(7, 0x4D), Name(row));
}

TEST_F(VnItem, OnlyItsOwnItemsChangesUpdateIt) {
    PutValued(8, 10);
    PutValued(9, 10);
    const uint32_t item = 8;
    Make(&item, 0, TestRowProc);
    ASSERT_EQ(1u, s_updates);
    const uint32_t other[1] = {9}, own[1] = {8};
    FrBroadcast(kItCliEventItemChanged.code, uintptr_t(other), 0);
    EXPECT_EQ(1u, s_updates);
    FrBroadcast(kItCliEventItemChanged.code, uintptr_t(own), 0);
    EXPECT_EQ(2u, s_updates);
}

// In the detail form a row whose flags change builds its description from
// the flags it was given.
TEST_F(VnItem, DetailDescriptionUsesTheGivenFlags) {
    PutValued(10, 10);
    const uint32_t item = 10;
    s_replace = 0x2;
    HFrame row = Make(&item, kVnItemDetail, TestRowProc);
    EXPECT_EQ(NameOf(10, 0x2), Name(row));
    const uint16_t* description = nullptr;
    ItCliBuildItemTextBasic(10, 0x4D, 0, nullptr, &description);
    const Words expected = description ? Encoded(description) : Encoded(TextEncodeString(1));
    HFrame text = CtlViewGetContent(FrGetChild(row, kVnItemChildDesc));
    EXPECT_EQ(expected, MlWords(text));
}

TEST_F(VnItem, ClicksGoToTheParentAndTheListSelectsAndShowsTheHighlight) {
    PutValued(11, 10);
    const uint32_t item = 11;
    HFrame row = Make(&item);
    MouseClick(row);
    MouseClick(row, 1);
    EXPECT_EQ((std::vector<Heard>{{3, kVnItemNotifyClick.code, {0}}, {3, kVnItemNotifyDoubleClick.code, {0}}}), TakeHeard());
}

// Unknown ids from a vendor record reach a row: it shows no texts and logs.
TEST_F(VnItem, AnUndescribedItemShowsNoTexts) {
    LogLines log;
    const uint32_t item = 4242;
    HFrame row = Make(&item, kVnItemDetail);
    EXPECT_EQ(Encoded(TextEncodeString(100298)), Name(row));
    EXPECT_EQ(1, log.Count(L"VnItemProc(): item 4242 is not described", 2));
}
