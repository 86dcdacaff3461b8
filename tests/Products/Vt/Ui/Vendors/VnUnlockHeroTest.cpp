#include "CtlButton.h"
#include "CtlText.h"
#include "VnTestSupport.h"
#include "ConstChar.h"
#include "ConstTableSwap.h"
#include "CtlFrameList.h"
#include <memory>

// The hero unlock page inside a vendor window: the heroes the server
// lists, the price line and the Unlock button of a selection, the balance,
// the request and its results, and the list's detail panel.

namespace {

constexpr uint32_t kRed = 0xFFFC423Bu, kGrey = 0xFFA0A0A0u, kPlain = 0xFFF0F0F0u;

ConstChar::CHero Hero(uint32_t id) { return {id, 3000, 157942, 5, {0, 5}}; }

class VnUnlockHero : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;
    std::unique_ptr<ConstTableSwap<ConstChar::CHero>> heroes;
    std::vector<ChCliTradeItem> records;
    static inline std::vector<uint32_t> choices;
    static uint32_t Choice(uint32_t value) {
        choices.push_back(value);
        return 1;
    }

    void SetUp() override {
        VnTest::SetUp();
        heroes = std::make_unique<ConstTableSwap<ConstChar::CHero>>(
            ConstHeroTable(), std::vector<ConstChar::CHero>{Hero(0), Hero(1), Hero(2), Hero(3), Hero(4)});
        choices.clear();
        VnSetDialogChoiceSender(Choice);
        parent = MakeParent();
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {700, 700});
        const VnOpenRecord record = {kVnUnlockHero, 77, 0, 1};
        FrSend(window, kVnFrameAddPage, &record);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
    }
    void TearDown() override {
        VnSetDialogChoiceSender(nullptr);
        VnTest::TearDown();
        heroes.reset();
    }
    // Heroes as the server lists them: {hero id, flags}.
    void List(std::vector<std::pair<uint32_t, uint32_t>> list) {
        records.clear();
        for (const auto& h : list) {
            ChCliTradeItem r{};
            r.words[kVnHeroWordId] = h.first;
            r.words[kVnHeroWordProfession] = 3;
            r.words[kVnHeroWordFlags] = h.second;
            records.push_back(r);
        }
        const ChCliTradeItemsEvent event = {kVnUnlockHero, uint32_t(records.size()), records.data()};
        FrBroadcast(kChCliEventTradeItems.code, uintptr_t(&event), 0);
        FrLayoutAll();
    }
    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame HeroList() const { return Child(kVnUnlockHeroChildList); }
    HFrame Entries() const { return CtlViewGetContent(FrGetChild(HeroList(), kVnHeroListChildList)); }
    HFrame Entry(uint32_t hero) const { return CtlFrameListGetItem(Entries(), int32_t(hero)); }
    HFrame Panel() const { return FrGetChild(HeroList(), kVnHeroListChildDetail); }
    HFrame Unlock() const { return Child(kVnUnlockHeroChildUnlock); }
    HFrame PriceLine() const { return Child(kVnUnlockHeroChildPrice); }
    void Select(uint32_t hero) {
        ASSERT_TRUE(Entry(hero)) << hero;
        FrNotifyParent(Entry(hero), kFrNotifyClicked.code, 0, 0);
    }
    static uint32_t Colour(HFrame text) {
        uint32_t colour = 0;
        FrSend(text, kCtlTextGetColour, {}, &colour);
        return colour;
    }
    static void SetBalance(int32_t points) {
        stats[kVnStatUnlockPoints] = points;
        FrBroadcast(kChCliEventStat.code, kVnStatUnlockPoints, 0);
    }
    // The answer as the character client broadcasts it for the server's
    // message: a failure with its error code, or a success.
    static void Result(uint32_t code, uint32_t kind, uint32_t error = 3) {
        if (code == kChCliEventServiceValue.code) {
            ASSERT_TRUE(ChCliRecvServiceValue(kind, error));
        } else {
            ASSERT_EQ(kChCliEventServiceClose.code, code);
            ASSERT_TRUE(ChCliRecvServiceClose(kind));
        }
    }
    static std::vector<uint32_t> TakeChoices() {
        std::vector<uint32_t> out;
        out.swap(choices);
        return out;
    }
};

}  // namespace

// A hero the server lists as unlocked shows the unlocked line in grey and
// keeps Unlock off; a locked one shows its price.
TEST_F(VnUnlockHero, UnlockedHeroIsGreyWithUnlockOff) {
    SetBalance(5000);
    EXPECT_FALSE(FrIsShown(PriceLine()));
    // The first hero listed is selected.
    List({{1, kVnHeroUnlocked}, {2, 0}});
    EXPECT_TRUE(FrIsShown(PriceLine()));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(54559, 10, TextEncodeString(5), 0)), LabelWords(PriceLine()));
    EXPECT_EQ(kGrey, Colour(PriceLine()));
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    EXPECT_EQ(WordsOf(TextEncodeString(1076)), LabelWords(FrGetChild(Entry(1), kVnHeroEntryChildPrice)));
    EXPECT_EQ(kGrey, Colour(FrGetChild(Entry(1), kVnHeroEntryChildPrice)));
    Select(2);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(54516, 1, 3000u, 0)), LabelWords(PriceLine()));
    EXPECT_EQ(kPlain, Colour(PriceLine()));
    EXPECT_TRUE(FrIsEnabled(Unlock()));
    // Heroes the tables do not know get no row.
    List({{40, 0}, {3, 0}});
    EXPECT_FALSE(Entry(40));
    EXPECT_TRUE(Entry(3));
}

// Stat 11 recolours the price line and the row and turns Unlock on or off.
TEST_F(VnUnlockHero, BalanceRecoloursThePrice) {
    SetBalance(2999);
    List({{2, 0}});
    Select(2);
    HFrame rowPrice = FrGetChild(Entry(2), kVnHeroEntryChildPrice);
    EXPECT_EQ(kRed, Colour(PriceLine()));
    EXPECT_EQ(kRed, Colour(rowPrice));
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    SetBalance(3000);
    EXPECT_EQ(kPlain, Colour(PriceLine()));
    EXPECT_EQ(kPlain, Colour(rowPrice));
    EXPECT_TRUE(FrIsEnabled(Unlock()));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1070, 1, 3000u, 0)), LabelWords(Child(kVnUnlockHeroChildBalance)));
}

// A double click unlocks only while Unlock is enabled; a failure keeps the
// selection and shows the error; success marks the row without adding it
// again.
TEST_F(VnUnlockHero, DoubleClickFailureAndSuccess) {
    SetBalance(100);
    List({{2, 0}, {3, 0}});
    Select(2);
    FrNotifyParent(Entry(2), kFrNotifyDoubleClicked.code, 0, 0);
    EXPECT_TRUE(TakeChoices().empty());
    SetBalance(3000);
    FrNotifyParent(Entry(2), kFrNotifyDoubleClicked.code, 0, 0);
    EXPECT_EQ(std::vector<uint32_t>{0x0E000002u}, TakeChoices());
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    Result(kChCliEventServiceValue.code, kVnUnlockItem);
    EXPECT_FALSE(Child(kVnUnlockHeroChildError));
    Result(kChCliEventServiceValue.code, kVnUnlockHero);
    EXPECT_TRUE(Child(kVnUnlockHeroChildError));
    EXPECT_TRUE(FrIsEnabled(Unlock()));
    int32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(Entries(), &selected));
    EXPECT_EQ(2, selected);
    HFrame row = Entry(2);
    FrSend(Unlock(), kCtlBtnClick);
    EXPECT_EQ(std::vector<uint32_t>{0x0E000002u}, TakeChoices());
    Result(kChCliEventServiceClose.code, kVnUnlockHero);
    EXPECT_EQ(row, Entry(2));
    EXPECT_EQ(WordsOf(TextEncodeString(1076)), LabelWords(FrGetChild(row, kVnHeroEntryChildPrice)));
    EXPECT_EQ(kGrey, Colour(FrGetChild(row, kVnHeroEntryChildPrice)));
    EXPECT_EQ(kGrey, Colour(PriceLine()));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(54559, 10, TextEncodeString(5), 0)), LabelWords(PriceLine()));
    EXPECT_FALSE(FrIsEnabled(Unlock()));
}

// The panel shows the selection while the list keeps at least its height;
// a shorter list hides it; clearing the selection empties it.
TEST_F(VnUnlockHero, DetailPanelBySizeAndSelection) {
    List({{2, 0}, {3, 0}});
    Select(3);
    FrLayoutAll();
    EXPECT_TRUE(FrIsShown(Panel()));
    EXPECT_TRUE(FrIsShown(FrGetChild(Panel(), kVnHeroDetailChildName)));
    EXPECT_EQ(WordsOf(TextEncodeString(5)), LabelWords(FrGetChild(Panel(), kVnHeroDetailChildName)));
    FrSend(Entries(), kCtlFrameListClearSelection);
    EXPECT_FALSE(FrIsShown(FrGetChild(Panel(), kVnHeroDetailChildName)));
    EXPECT_FALSE(FrIsShown(FrGetChild(Panel(), kVnHeroDetailChildDoll)));
    EXPECT_FALSE(FrIsShown(PriceLine()));
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    FrSetRect(window, {0, 0}, {700, 330});
    FrLayoutAll();
    Vec2 size{};
    FrGetPlacementInfo(HeroList(), nullptr, &size, nullptr, nullptr);
    ASSERT_LT(size.y, 300.0f);
    EXPECT_FALSE(FrIsShown(Panel()));
}
