#include "InvTestSupport.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlTextSelectable.h"
#include "DlgMsg.h"
#include "InvBag.h"

// The salvage and upgrade windows over the item client: what each choice
// sends to the server, when the windows stay and when they go.

namespace {

using namespace InvTest;

constexpr uint32_t kUpgradeType = 8, kSwordType = 2;
constexpr uint32_t kBag0 = 60;

class InvSalvage : public InvFixture {
protected:
    enum : uint32_t { kSword = 20, kStack = 21, kRune = 51, kInsignia = 52, kKit = 45, kKit6 = 46 };

    void SetUp() override {
        InvFixture::SetUp();
        AddBag(kKindCarried, 0, kBag0, 10);
        // Worth something: value 1498 marks items that cannot be salvaged.
        Item(kSword, kSwordType, 0, 1, {}, 10);
        Item(kStack, kSwordType, 0, 5, {}, 10);
        Item(kRune, kUpgradeType);
        Item(kInsignia, kUpgradeType);
        Item(kKit, kUpgradeType, 0, 1, {Modifier(603, 1)});
        Item(kKit6, kUpgradeType, 0, 1, {Modifier(603, 6)});
        Place(kSword, kBag0, 0);
        Place(kStack, kBag0, 1);
        s_sent.clear();
        s_heard.clear();
    }
    HFrame Open(uint32_t target, uint32_t a, uint32_t b, uint32_t kit) {
        const InvSalvageRecord record = {target, {a, b, 0}, target, kit};
        return Put(InvSalvageProc, uintptr_t(&record), {50, 50, 450, 450}, 40, 0x30);
    }
    static void Press(HFrame window, int32_t button) { FrNotifyParent(FrGetChild(window, button), kCtlBtnNotifyClicked.code, 0, 0); }
    static int32_t Selected(HFrame window) {
        int32_t id = -1;
        CtlFrameListGetSelection(FrGetChild(window, kInvSalvageChildList), &id);
        return id;
    }
    static void Choose(HFrame window, int32_t entry) {
        FrNotifyParent(CtlFrameListGetItem(FrGetChild(window, kInvSalvageChildList), entry), kCtlRowNotifyWantSelect.code, 0, 0);
    }
};

using Sent = std::vector<std::vector<uint32_t>>;

}  // namespace

// The materials of a stack leave the window open for the rest; of a single
// item they close it, and the view forgets the pair.
TEST_F(InvSalvage, MaterialsOfAStackKeepTheWindowOpen) {
    HFrame window = Open(kStack, 0, 0, kKit);
    EXPECT_EQ(int32_t(3), Selected(window)) << "the materials, the only entry";
    Press(window, kInvSalvageChildSalvage);
    EXPECT_EQ((Sent{{0x80}}), s_sent);
    EXPECT_TRUE(FrIsValid(window));
    FrDestroy(window);
    EXPECT_TRUE(s_heard.empty()) << "items are left: the pair stays";

    s_sent.clear();
    window = Open(kSword, 0, 0, kKit);
    Press(window, kInvSalvageChildSalvage);
    EXPECT_EQ((Sent{{0x80}}), s_sent);
    EXPECT_FALSE(FrIsValid(window));
    EXPECT_EQ((std::vector<Heard>{{0x10000100, {0, 0}}}), s_heard);
}

// A component is chosen at once; the materials of an item with components
// are asked about first, and a dismissed question enables the window again.
TEST_F(InvSalvage, ComponentsGoAtOnceMaterialsAfterAQuestion) {
    HFrame window = Open(kSword, kRune, kInsignia, kKit);
    EXPECT_EQ(int32_t(0), Selected(window)) << "the first component";
    Choose(window, 3);
    EXPECT_EQ(int32_t(3), Selected(window));
    EXPECT_TRUE(FrIsShown(FrGetChild(window, kInvSalvageChildIcon)));
    Press(window, kInvSalvageChildSalvage);
    HFrame box = FrGetChild(window, kInvSalvageChildConfirm);
    ASSERT_TRUE(box);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_FALSE(FrIsEnabled(window));
    FrNotify(box, kDlgMsgNotifyButton4);
    EXPECT_TRUE(FrIsEnabled(window));
    EXPECT_TRUE(s_sent.empty());
    Press(window, kInvSalvageChildSalvage);
    FrNotify(FrGetChild(window, kInvSalvageChildConfirm), kDlgMsgNotifyButton6);
    EXPECT_EQ((Sent{{0x80}}), s_sent);

    s_sent.clear();
    FrDestroy(window);
    window = Open(kSword, kRune, kInsignia, kKit);
    Choose(window, 1);
    EXPECT_FALSE(FrIsShown(FrGetChild(window, kInvSalvageChildIcon)));
    Press(window, kInvSalvageChildSalvage);
    EXPECT_EQ((Sent{{0x81, 1}}), s_sent);
    EXPECT_FALSE(FrIsValid(window));
}

// A kit of upgrade kind 6 recovers no materials and shows a chance of 0.
TEST_F(InvSalvage, KitKindSixOffersNoMaterials) {
    HFrame window = Open(kSword, kRune, 0, kKit6);
    EXPECT_FALSE(CtlFrameListGetItem(FrGetChild(window, kInvSalvageChildList), 3));
    EXPECT_TRUE(CtlFrameListGetItem(FrGetChild(window, kInvSalvageChildList), 0));
    static const struct {
        uint32_t kind, a, b, chance;
    } kChances[] = {{6, 0, 0, 0}, {1, 0, 0, 50}, {1, 1, 0, 47}, {1, 2, 3, 35}, {1, 8, 8, 2}, {1, 9, 8, 0}};
    for (const auto& c : kChances) {
        SCOPED_TRACE(c.a + c.b);
        EXPECT_EQ(c.chance, InvSalvageChance(c.kind, c.a, c.b));
    }
}

// Closing cancels the salvage through the cancel button; the target
// leaving its bag closes the window without a word to the server.
TEST_F(InvSalvage, ClosingCancelsAndTheTargetLeavingCloses) {
    HFrame window = Open(kSword, kRune, 0, kKit);
    EXPECT_EQ(1, FrClose(window));
    EXPECT_EQ((Sent{{0x7E}}), s_sent);
    EXPECT_FALSE(FrIsValid(window));

    s_sent.clear();
    window = Open(kSword, kRune, 0, kKit);
    const uint32_t other[4] = {kInv, kStack, 0, 1};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(other), 0);
    EXPECT_TRUE(FrIsValid(window));
    const uint32_t removed[4] = {kInv, kSword, 0, 0};
    FrBroadcast(kItCliEventItemRemoved.code, uintptr_t(removed), 0);
    EXPECT_FALSE(FrIsValid(window));
    EXPECT_TRUE(s_sent.empty());
}

// However the upgrade question closes, the refusal goes once; yes sends
// only the acceptance.
TEST_F(InvSalvage, UpgradeRefusesOnceAcceptsWithoutRefusing) {
    const InvUpgradeRecord record = {kSword, 2, kSword, kKit};
    static const struct {
        const char* how;
        int32_t button;  // -1: the window's own close
        Sent sent;
    } kCases[] = {
        {"closed", -1, {{0x87}}},
        {"no", kInvUpgradeChildNo, {{0x87}}},
        {"yes", kInvUpgradeChildYes, {{0x88}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.how);
        s_sent.clear();
        HFrame window = Put(InvUpgradeProc, uintptr_t(&record), {50, 50, 450, 450}, 22, 0x30);
        if (c.button < 0)
            FrClose(window);
        else
            Press(window, c.button);
        EXPECT_FALSE(FrIsValid(window));
        EXPECT_EQ(c.sent, s_sent);
    }
}
