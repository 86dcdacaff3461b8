#include "CtlButton.h"
#include "VnTestSupport.h"

// The collector's page: the matching stacks and the missing count, the
// Accept button, and the exchange handing over the smallest stacks first.

namespace {

constexpr uint32_t kBagId0 = 201;
constexpr uint32_t kKind = 77;

class VnCollect : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;
    std::vector<uint32_t> rewards;
    VnCollectRecord record{};

    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        PutValued(900, 0, 1, 3);
        InstallBag(kInv, 900, 0, kBagId0, 64);
        PutValued(50, 0);
        PutValued(51, 0);
    }
    // An item of a kind: the wanted item lies nowhere, the stacks in bag 0.
    static void Kind(uint32_t id, uint32_t kind, uint32_t quantity, uint32_t flags = 0) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, 1, 0, 0, 0, 0, flags, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, kind, quantity});
        r.Text(4, TextEncodeString(5));
        ItCliOnMsg164(r.Data(), nullptr);
    }
    static void Stack(uint32_t id, uint32_t quantity, uint32_t slot, uint32_t kind = kKind, uint32_t flags = 0) {
        Kind(id, kind, quantity, flags);
        Place(kInv, id, kBagId0, slot);
    }
    void Open(uint32_t wanted, std::vector<uint32_t> offered = {50, 51}) {
        rewards = std::move(offered);
        record = {{kVnCollect, 77, 0, 1}, 1.0f, uint32_t(rewards.size()), rewards.data(), nullptr, wanted};
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {600, 420});
        FrSend(window, kVnFrameAddPage, &record.head);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame Accept() const { return Child(kVnCollectChildAccept); }
    HFrame List() const { return CtlViewGetContent(Child(kVnCollectChildRewards)); }
    void Choose(uint32_t reward) const {
        FrNotify(CtlFrameListGetItem(List(), int32_t(reward)), kVnItemNotifyClick);
    }
    static void Press(HFrame button) { FrSend(button, kCtlBtnClick); }
    static Words Shown(HFrame label) {
        Words words = LabelWords(label);
        if (!words.empty() && !words.back())
            words.pop_back();
        return words;
    }
};

}  // namespace

// Required 10 from stacks of 4, 7 and 2: 2 from the 2, 4 from the 4, 4
// from the 7.
TEST_F(VnCollect, ExchangeGivesTheSmallestStacksFirst) {
    Kind(40, kKind, 10);
    Stack(10, 4, 0);
    Stack(11, 7, 1);
    Stack(12, 2, 2);
    Open(40);
    EXPECT_FALSE(FrIsShown(Child(kVnCollectChildMissing)));
    EXPECT_TRUE(FrIsEnabled(Accept())) << "the first reward is chosen";
    Choose(51);
    Press(Accept());
    const VnSentTransaction sent = {kVnCollect, 0, {12, 10, 11}, {2, 4, 4}, 0, {51}, {}};
    EXPECT_EQ(std::vector<VnSentTransaction>{sent}, TakeTransactions());
    // One exchange at a time; the result brings the button back.
    EXPECT_FALSE(FrIsEnabled(Accept()));
    Choose(50);
    EXPECT_FALSE(FrIsEnabled(Accept()));
    const uint32_t done = kVnCollect;
    FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&done), 0);
    EXPECT_TRUE(Played(144760));
    EXPECT_TRUE(FrIsEnabled(Accept()));
}

// Stacks of 4 and 3 for 10: 3 missing, said with text 969; Accept stays
// off with a reward chosen. A stack arriving makes up the rest.
TEST_F(VnCollect, MissingCountKeepsAcceptOff) {
    Kind(40, kKind, 10);
    Stack(10, 4, 0);
    Stack(11, 3, 1);
    Open(40);
    HFrame missing = Child(kVnCollectChildMissing);
    EXPECT_TRUE(FrIsShown(missing));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(969, 1, 3, 10, ItCliGetItemName(40, 0, 1), 0)), Shown(missing));
    EXPECT_FALSE(FrIsEnabled(Accept()));
    Press(Accept());
    EXPECT_TRUE(TakeTransactions().empty());
    Stack(12, 5, 2);
    EXPECT_FALSE(FrIsShown(missing));
    EXPECT_TRUE(FrIsEnabled(Accept()));
    // A stack leaving takes its units away again.
    ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 10}).Data(), nullptr);
    EXPECT_TRUE(FrIsShown(missing));
    EXPECT_FALSE(FrIsEnabled(Accept()));
}

// Nothing wanted: Accept takes the chosen reward for nothing.
TEST_F(VnCollect, NothingWantedNeedsOnlyAReward) {
    Open(0);
    EXPECT_FALSE(Child(kVnCollectChildMissing));
    EXPECT_FALSE(Child(kVnCollectChildWantedImage));
    EXPECT_TRUE(FrIsEnabled(Accept()));
    Press(Accept());
    const VnSentTransaction sent = {kVnCollect, 0, {}, {}, 0, {50}, {}};
    EXPECT_EQ(std::vector<VnSentTransaction>{sent}, TakeTransactions());
}

// The same kind under the other class flag 0x40, or another kind, does not
// count.
TEST_F(VnCollect, OnlyTheSameKindOfKeyMatches) {
    Kind(40, kKind, 5);
    Stack(10, 5, 0, kKind, 0x40);
    Stack(11, 5, 1, kKind + 1);
    Open(40);
    EXPECT_TRUE(FrIsShown(Child(kVnCollectChildMissing)));
    EXPECT_FALSE(FrIsEnabled(Accept()));
    Stack(12, 5, 2);
    EXPECT_TRUE(FrIsEnabled(Accept()));
}

// The first look reads 54 items of the inventory; stacks beyond count once
// an event brings them.
TEST_F(VnCollect, TheFirstLookReadsAtMost54Items) {
    Kind(40, kKind, 56);
    for (uint32_t i = 0; i < 56; ++i)
        Stack(100 + i, 1, i);
    Open(40);
    EXPECT_TRUE(FrIsShown(Child(kVnCollectChildMissing)));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(969, 1, 2, 10, ItCliGetItemName(40, 0, 1), 0)),
              Shown(Child(kVnCollectChildMissing)));
}

// A wanted item the client does not know can never be handed in.
TEST_F(VnCollect, AnUnknownWantedItemIsNeverReady) {
    Stack(10, 5, 0);
    Open(4444);
    EXPECT_FALSE(FrIsEnabled(Accept()));
}
