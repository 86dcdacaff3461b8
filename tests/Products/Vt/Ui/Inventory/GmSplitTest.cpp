#include "CtlButton.h"
#include "GmGold.h"
#include "GmGoldSplit.h"
#include "GmItemSplit.h"
#include "GmItemsTestSupport.h"
#include "UiSpinner.h"

// The amount dialogs: how many of a stack, and how much gold to move.

namespace {

// The last caption given to a button, kept by a handler on top of it.
std::vector<uint16_t> s_caption;
uintptr_t CaptionProbe(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlBtnSetEncoded.code && w)
        s_caption = WordsOf(reinterpret_cast<const uint16_t*>(w));
    return FrDefProc(m, w, l);
}

class GmSplit : public GmItemsTest {
protected:
    HFrame parent = 0;
    void SetUp() override {
        GmItemsTest::SetUp();
        parent = MakeParent();
        OwnInventory();
        s_caption.clear();
    }
    HFrame ItemSplit(uint32_t item) {
        const GmItemSplitCreate create = {item, TextEncodeString(1097), TextEncodeString(1098)};
        return FrCreate(parent, 0, 9, GmItemSplitProc, uintptr_t(&create), nullptr);
    }
    static uint32_t Value(HFrame dialog) {
        return FrAsk(dialog, kGmItemSplitGetState).quantity;
    }
    static std::wstring Shown(HFrame dialog) { return EditText(FrGetChild(dialog, kGmItemSplitChildEdit)); }
    static bool OkEnabled(HFrame dialog, int32_t ok) { return FrIsEnabled(FrGetChild(dialog, ok)) != 0; }
    static void Quantity(uint32_t item, uint32_t quantity) {
        ItCliOnMsg13C(ItemMsgRecord(ItemMsgFormat::kRecv13C, {item, quantity}).Data(), nullptr);
    }
};

// A stack of 5: from 1 the up arrow stops at 5, the down arrow at 1; the
// max button sets 5; a number above 5 puts the previous one back; an
// empty edit chooses nothing.
TEST_F(GmSplit, AStackOfFiveStepsAndTypesWithinItsSize) {
    Carried(10, 5, kBag0, 0);
    HFrame dialog = ItemSplit(10);
    EXPECT_EQ(1u, Value(dialog));
    EXPECT_EQ(L"1", Shown(dialog));
    HFrame spinner = FrGetChild(dialog, kGmItemSplitChildSpinner);
    for (uint32_t expected : {2u, 3u, 4u, 5u, 5u}) {
        FrNotifyParent(spinner, kUiSpinnerNotifyUp.code, 0, 0);
        EXPECT_EQ(expected, Value(dialog));
    }
    for (uint32_t expected : {4u, 3u, 2u, 1u, 1u}) {
        FrNotifyParent(spinner, kUiSpinnerNotifyDown.code, 0, 0);
        EXPECT_EQ(expected, Value(dialog)) << "the spinner never reaches 0";
    }
    Click(FrGetChild(dialog, kGmItemSplitChildMax));
    EXPECT_EQ(5u, Value(dialog));
    EXPECT_EQ(L"5", Shown(dialog));
    Type(FrGetChild(dialog, kGmItemSplitChildEdit), L"3");
    EXPECT_EQ(3u, Value(dialog));
    Type(FrGetChild(dialog, kGmItemSplitChildEdit), L"9");
    EXPECT_EQ(3u, Value(dialog));
    EXPECT_EQ(L"3", Shown(dialog)) << "the previous value is back in the edit";
    EXPECT_TRUE(OkEnabled(dialog, kGmItemSplitChildOk));
    Type(FrGetChild(dialog, kGmItemSplitChildEdit), L"");
    EXPECT_EQ(0u, Value(dialog));
    EXPECT_EQ(L"", Shown(dialog));
    EXPECT_FALSE(OkEnabled(dialog, kGmItemSplitChildOk));
    FrDestroy(dialog);
}

// The base comes from the text on purpose, and the edit then shows the
// number in decimal. The edit keeps digits only, so a leading 0 reads
// octal (up to the first digit that is not one) and an "x" never arrives.
TEST_F(GmSplit, TheEditReadsItsBaseFromTheText) {
    Carried(10, 40, kBag0, 0);
    static const struct {
        const wchar_t* typed;
        uint32_t value;
        const wchar_t* shown;
    } kCases[] = {
        {L"010", 8, L"8"}, {L"0x10", 8, L"8"}, {L"12", 12, L"12"}, {L"029", 2, L"2"},
        {L"40", 40, L"40"}, {L"41", 40, L"40"}, {L"050", 40, L"40"},
    };
    HFrame dialog = ItemSplit(10);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.typed);
        Type(FrGetChild(dialog, kGmItemSplitChildEdit), c.typed);
        EXPECT_EQ(c.value, Value(dialog));
        EXPECT_EQ(c.shown, Shown(dialog));
    }
    FrDestroy(dialog);
}

// The stack shrinking under the chosen value takes it down and names the
// new size on the max button; the item leaving its slot closes the dialog.
TEST_F(GmSplit, TheStackChangingUnderTheDialog) {
    Carried(10, 5, kBag0, 0);
    HFrame dialog = ItemSplit(10);
    FrAddHandler(FrGetChild(dialog, kGmItemSplitChildMax), CaptionProbe, 0);
    Click(FrGetChild(dialog, kGmItemSplitChildMax));
    Quantity(10, 3);
    EXPECT_EQ(3u, Value(dialog));
    EXPECT_EQ(L"3", Shown(dialog));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(962, 1, 3u, 0)), s_caption);
    Quantity(10, 7);
    EXPECT_EQ(3u, Value(dialog)) << "a larger stack keeps the choice";
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(962, 1, 7u, 0)), s_caption);

    const uint32_t other[4] = {kInv, 11, 0, 1};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(other), 0);
    EXPECT_TRUE(FrIsValid(dialog));
    const uint32_t own[4] = {kInv, 10, 0, 0};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(own), 0);
    EXPECT_FALSE(FrIsValid(dialog));
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
}

TEST_F(GmSplit, OkTellsTheChoiceAndTheCallersWords) {
    Carried(10, 5, kBag0, 0);
    HFrame dialog = ItemSplit(10);
    const GmItemSplitWords words = {{3, 255}};
    FrSend(dialog, kGmItemSplitSetWords, &words);
    FrNotifyParent(FrGetChild(dialog, kGmItemSplitChildSpinner), kUiSpinnerNotifyUp.code, 0, 0);
    const GmItemSplitWords kept = FrAsk(dialog, kGmItemSplitGetWords);
    EXPECT_EQ(3u, kept.word[0]);
    EXPECT_EQ(255u, kept.word[1]);
    recordWords = 2;
    Click(FrGetChild(dialog, kGmItemSplitChildOk));
    EXPECT_FALSE(FrIsValid(dialog));
    EXPECT_EQ((std::vector<Heard>{{9, 6, {10, 2}}}), TakeHeard());

    HFrame cancelled = ItemSplit(10);
    Click(FrGetChild(cancelled, kGmItemSplitChildCancel));
    EXPECT_FALSE(FrIsValid(cancelled));
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
}

// A deposit: OK waits for an amount, the max button puts the depositable
// gold, OK tells it; the max button names the maximum as it follows the
// gold.
TEST_F(GmSplit, AGoldDepositAsksForAnAmount) {
    GoldCarried(kInv, 5000);
    const GmGoldSplitCreate create = {TextEncodeString(809), TextEncodeString(808)};
    HFrame dialog = FrCreate(parent, kGmGoldEditDeposit, 9, GmGoldSplitProc, uintptr_t(&create), nullptr);
    HFrame edit = FrGetChild(dialog, kGmGoldSplitChildEdit);
    EXPECT_FALSE(OkEnabled(dialog, kGmGoldSplitChildOk));
    Type(FrGetChild(edit, kGmGoldEditChildGold), L"0");
    EXPECT_FALSE(OkEnabled(dialog, kGmGoldSplitChildOk));
    Type(FrGetChild(edit, kGmGoldEditChildGold), L"20");
    EXPECT_TRUE(OkEnabled(dialog, kGmGoldSplitChildOk));
    Type(FrGetChild(edit, kGmGoldEditChildGold), L"0");
    EXPECT_FALSE(OkEnabled(dialog, kGmGoldSplitChildOk));

    FrAddHandler(FrGetChild(dialog, kGmGoldSplitChildMax), CaptionProbe, 0);
    GoldCarried(kInv, 1000);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(963, 10, ItCliFormatGold(6000, 1), 0)), s_caption);
    Click(FrGetChild(dialog, kGmGoldSplitChildMax));
    EXPECT_TRUE(OkEnabled(dialog, kGmGoldSplitChildOk));
    Click(FrGetChild(dialog, kGmGoldSplitChildOk));
    EXPECT_FALSE(FrIsValid(dialog));
    EXPECT_EQ((std::vector<Heard>{{9, 6, {6000}}}), TakeHeard());
}

// With the maximum below the least amount nothing can be chosen: the
// dialog goes without a word.
TEST_F(GmSplit, AGoldDialogClosesWhenNoAmountIsLeft) {
    GoldCarried(kInv, 5000);
    const GmGoldSplitCreate create = {TextEncodeString(809), TextEncodeString(808)};
    HFrame dialog = FrCreate(parent, kGmGoldEditDeposit, 9, GmGoldSplitProc, uintptr_t(&create), nullptr);
    FrSend(FrGetChild(dialog, kGmGoldSplitChildEdit), kGmGoldEditSetMin, 1);
    TakeHeard();
    GoldStored(kInv, 1000000);
    EXPECT_FALSE(FrIsValid(dialog));
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
}

}  // namespace
