#include "UiCtlTip.h"
#include "CtlButton.h"
#include "VnTestSupport.h"
#include "AcctCliApi.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "GmCtlSkList.h"
#include "UiError.h"
#include <memory>

// The skill unlock page inside a vendor window: the price and the Unlock
// button for a selection, the balance and the credits, the requests it
// sends as dialog choices and the results it takes.

namespace {

constexpr uint32_t kNoSkill = kConstSkillCount;
constexpr uint32_t kExpensive = 0x4, kVariant = 0x400000;

ConstSkill::CSkill Skill(uint32_t id, uint32_t flags = 0, uint32_t linked = kNoSkill) {
    ConstSkill::CSkill s{};
    s.id = id;
    s.type = 3;
    s.attribute = 51;
    s.title = kConstSkillTitleNone;
    s.shownNumber = 99;
    s.flags = flags;
    s.word23 = linked;
    s.nameId = 5;
    return s;
}

class VnUnlockSkill : public VnTest {
protected:
    HFrame parent = 0, window = 0, page = 0;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    static inline std::vector<uint32_t> choices;
    static uint32_t Choice(uint32_t value) {
        choices.push_back(value);
        return 1;
    }

    // 1 a skill at 1000 points, 2 an expensive one at 3000, 3 the variant
    // of base skill 4.
    void SetUp() override {
        VnTest::SetUp();
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(
            ConstSkillTable(),
            std::vector<ConstSkill::CSkill>{Skill(0), Skill(1), Skill(2, kExpensive), Skill(3, kVariant, 4),
                                            Skill(4, 0, 3), Skill(5)});
        choices.clear();
        VnSetDialogChoiceSender(Choice);
        parent = MakeParent();
        playerProfession = 6;
        window = FrCreate(parent, 0, 72, VnFrameProc, 0, nullptr);
        FrSetRect(window, {0, 0}, {700, 600});
        const VnOpenRecord record = {kVnUnlockSkill, 77, 0, 1};
        FrSend(window, kVnFrameAddPage, &record);
        page = FrGetChild(FrGetChild(window, kVnFrameChildPages), 0);
        FrLayoutAll();
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        FrDestroy(parent);
        VnSetDialogChoiceSender(nullptr);
        for (uint32_t feature : {44u, 45u})
            AcctCliSetCounter(feature, 0, 0);
        VnTest::TearDown();
        skills.reset();
    }

    HFrame Child(int32_t id) const { return FrGetChild(page, id); }
    HFrame Unlock() const { return Child(kVnUnlockSkillChildUnlock); }
    HFrame Price() const { return Child(kVnUnlockSkillChildPrice); }
    HFrame SkillList() const { return Child(kVnUnlockSkillChildList); }
    bool Holds(uint32_t skill) const {
        uint32_t count = 0;
        FrSend(SkillList(), kGmSkListCount, skill, &count);
        return count != 0;
    }
    void List(std::vector<uint32_t> unlocked, std::vector<uint32_t> locked, uint32_t kind = kVnUnlockSkill) {
        const ChCliUnlockListEvent event = {kind, uint32_t(unlocked.size()), unlocked.data(), uint32_t(locked.size()),
                                            locked.data()};
        FrBroadcast(kChCliEventUnlockList.code, uintptr_t(&event), 0);
        FrLayoutAll();
    }
    void Select(uint32_t skill) {
        ASSERT_TRUE(Holds(skill)) << skill;
        FrSend(SkillList(), kGmSkListSelect, skill);
        ASSERT_EQ(skill, Selected()[0]);
    }
    // {skill, entry flags}
    std::vector<uint32_t> Selected() const {
        SkillRecord s = {9, 9};
        FrSend(SkillList(), kGmSkListGetSelection, {}, &s);
        return {s.skill, s.flags};
    }
    static void SetBalance(int32_t points) {
        stats[kVnStatUnlockPoints] = points;
        FrBroadcast(kChCliEventStat.code, kVnStatUnlockPoints, 0);
    }
    static void Failed(uint32_t kind, uint32_t code) {
        const uint32_t event[2] = {kind, code};
        FrBroadcast(kChCliEventServiceValue.code, uintptr_t(event), 0);
    }
    static std::vector<uint32_t> TakeChoices() {
        std::vector<uint32_t> out;
        out.swap(choices);
        return out;
    }
    static Words PriceWords(HFrame display) { return LabelWords(FrGetChild(display, kVnRewardPointsChildText)); }
};

}  // namespace

// The account's summary of unlocks stands in a thin bordered panel.
TEST_F(VnUnlockSkill, TheSummaryIsBordered) {
    EXPECT_TRUE(FrHasHandler(Child(kVnUnlockSkillChildSummary), UiFrameBorderProc));
}

// The page opens with the player's profession checked and asks nothing;
// a profession button empties the list and asks for that profession's
// skills; lists of other kinds are not this page's.
TEST_F(VnUnlockSkill, ProfessionButtonsAskForTheirSkills) {
    for (int32_t id = kVnUnlockSkillChildProfFirst; id <= kVnUnlockSkillChildProfLast; ++id) {
        uint32_t profession = 0, checked = 0;
        FrSend(Child(id), kVnProfessionGet, {}, &profession);
        FrSend(Child(id), kCtlBtnGetChecked, {}, &checked);
        EXPECT_EQ(profession == 6, checked != 0) << id;
    }
    EXPECT_TRUE(TakeChoices().empty());
    List({}, {1, 2});
    EXPECT_TRUE(Holds(2));
    HFrame monk = 0;
    for (int32_t id = kVnUnlockSkillChildProfFirst; id <= kVnUnlockSkillChildProfLast; ++id) {
        uint32_t profession = 0;
        FrSend(Child(id), kVnProfessionGet, {}, &profession);
        if (profession == 5)
            monk = Child(id);
    }
    ASSERT_TRUE(monk);
    FrSend(monk, kCtlBtnClick);
    EXPECT_EQ(std::vector<uint32_t>{0x10050000u}, TakeChoices());
    EXPECT_FALSE(Holds(2));
    List({}, {5}, kVnUnlockItem);
    EXPECT_FALSE(Holds(5));
    // A skill the tables do not know gets no entry.
    List({1}, {5, 40});
    EXPECT_TRUE(Holds(1));
    EXPECT_TRUE(Holds(5));
    EXPECT_FALSE(Holds(40));
    // Unlocked skills are dimmed and tagged, locked ones plain.
    const struct {
        uint32_t skill, flags;
    } kEntries[] = {{1, 5}, {5, 0}};
    for (const auto& e : kEntries) {
        Select(e.skill);
        EXPECT_EQ((std::vector<uint32_t>{e.skill, e.flags}), Selected());
    }
}

// Selection, state and balance decide the price shown and the button.
TEST_F(VnUnlockSkill, PriceAndButtonBySelectionAndBalance) {
    List({5}, {1, 2});
    const struct {
        uint32_t skill;
        int32_t balance;
        bool priceShown, enabled;
        uint32_t text, price;
    } kCases[] = {
        {1, 1000, true, true, 1081, 1000}, {1, 999, true, false, 1081, 1000}, {2, 2999, true, false, 1081, 3000},
        {2, 3000, true, true, 1081, 3000},  {5, 9000, false, false, 3, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " balance " << c.balance);
        SetBalance(c.balance);
        Select(c.skill);
        EXPECT_EQ(c.priceShown, FrIsShown(Price()) != 0);
        EXPECT_EQ(c.enabled, FrIsEnabled(Unlock()) != 0);
        const uint16_t* text = c.price ? TextEncodeStringArgs(c.text, 1, c.price, 0) : TextEncodeString(3);
        EXPECT_EQ(WordsOf(text), PriceWords(Price()));
    }
    // Stat 11 re-evaluates the button.
    stats[kVnStatUnlockPoints] = 0;
    Select(1);
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    SetBalance(1000);
    EXPECT_TRUE(FrIsEnabled(Unlock()));
    SetBalance(10);
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    // A credit of the expensive skills' group pays without points.
    Select(2);
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    AcctCliSetCounter(45, 1, 0);
    SetBalance(10);
    EXPECT_TRUE(FrIsEnabled(Unlock()));
}

// A variant is bought as its base skill; the account's unlock of the base
// marks the variant's entry; the button stays off while the request is out.
TEST_F(VnUnlockSkill, VariantUnlocksTheBaseSkillAndIsMarked) {
    stats[kVnStatUnlockPoints] = 5000;
    List({}, {1, 3});
    Select(3);
    ASSERT_TRUE(FrIsEnabled(Unlock()));
    FrSend(Unlock(), kCtlBtnClick);
    EXPECT_EQ(std::vector<uint32_t>{0x10000004u}, TakeChoices());
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    Select(1);
    EXPECT_FALSE(FrIsEnabled(Unlock())) << "pending";
    const uint32_t unlocked[2] = {4, 0};
    FrBroadcast(kAcctCliEventSkillUnlocked.code, uintptr_t(unlocked), 0);
    Select(3);
    EXPECT_EQ((std::vector<uint32_t>{3, 5}), Selected());
    EXPECT_FALSE(FrIsShown(Price()));
    // Success clears the pending request and plays the sound.
    const uint32_t done = kVnUnlockSkill;
    FrBroadcast(kChCliEventServiceClose.code, uintptr_t(&done), 0);
    EXPECT_TRUE(Played(144759));
    Select(1);
    EXPECT_TRUE(FrIsEnabled(Unlock()));
    // A plain skill is bought as itself.
    FrSend(Unlock(), kCtlBtnClick);
    EXPECT_EQ(std::vector<uint32_t>{0x10000001u}, TakeChoices());
}

// A failure ends the request and shows its text; the next failure
// replaces the dialog; failures of other kinds are not this page's.
TEST_F(VnUnlockSkill, SecondFailureReplacesTheFirstDialog) {
    stats[kVnStatUnlockPoints] = 5000;
    List({}, {1});
    Select(1);
    FrSend(Unlock(), kCtlBtnClick);
    Failed(kVnUnlockItem, 3);
    EXPECT_FALSE(Child(kVnUnlockSkillChildError));
    EXPECT_FALSE(FrIsEnabled(Unlock()));
    Failed(kVnUnlockSkill, 3);
    HFrame first = Child(kVnUnlockSkillChildError);
    ASSERT_TRUE(first);
    EXPECT_TRUE(FrIsEnabled(Unlock()));
    FrSend(Unlock(), kCtlBtnClick);
    Failed(kVnUnlockSkill, 5);
    HFrame second = Child(kVnUnlockSkillChildError);
    ASSERT_TRUE(second);
    EXPECT_TRUE(!FrIsValid(first) || FrIsDestroying(first));
    EXPECT_EQ(2u, TakeChoices().size());
}
