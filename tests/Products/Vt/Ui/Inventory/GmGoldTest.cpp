/*
 * Tests the gold edit control and the gold display by building them under a parent from MakeParent
 * that records what its children notify. Each test drives a control by typing into its edits, by
 * spinner notifications or by messages, then reads its state back with queries and checks the
 * notifications with TakeHeard. The item client's gold messages add to the carried and stored
 * totals, which deposit edits and gold displays follow. The totals and the recorded notifications
 * persist between steps, so each test first discards the notifications from setting up.
 */
#include "CtlText.h"
#include "GmGold.h"
#include "GmItemsTestSupport.h"

// The gold edit's typing, stepping and following of the gold, the limits
// of what may move to and from the storage, and what the gold display
// shows.

namespace {

class GmGold : public GmItemsTest {
protected:
    HFrame parent = 0;
    void SetUp() override {
        GmItemsTest::SetUp();
        // MakeParent has to run after the base SetUp, which starts the frame framework; it also
        // clears any notifications a previous test left.
        parent = MakeParent();
    }
    // Every edit made here has child id 2, so each expected notification from it carries 2 as its
    // child.
    HFrame Edit(uint32_t style = 0) { return FrCreate(parent, style, 2, GmGoldEditCtlProc, 0, nullptr); }
    static uint32_t Value(HFrame edit) {
        // Starting at ~0u means a query that fills nothing fails the test instead of passing as a
        // plausible 0.
        uint32_t v = ~0u;
        FrSend(edit, kGmGoldEditGetValue, {}, &v);
        return v;
    }
    static uint32_t Max(HFrame edit) {
        uint32_t v = ~0u;
        FrSend(edit, kGmGoldEditGetMax, {}, &v);
        return v;
    }
    static std::wstring Plat(HFrame edit) { return EditText(FrGetChild(edit, kGmGoldEditChildPlat)); }
    static std::wstring Gold(HFrame edit) { return EditText(FrGetChild(edit, kGmGoldEditChildGold)); }
    static uint32_t Colour(HFrame label) {
        uint32_t c = 0;
        FrSend(label, kCtlTextGetColour, {}, &c);
        return c;
    }
};

// A typed number replaces its own part; a result outside the limits puts
// the old value back into both edits without a word to the parent.
TEST_F(GmGold, TypingReplacesAPartWithinTheLimits) {
    static const struct {
        const char* name;
        uint32_t value;
        int32_t edit;
        const wchar_t* typed;
        uint32_t after;
        const wchar_t *plat, *gold;
        std::vector<Heard> heard;
    } kCases[] = {
        {"platinum 2 of 1500: 2500 refused", 1500, kGmGoldEditChildPlat, L"2", 1500, L"1", L"500", {}},
        {"platinum 2 of 500: 2500 refused", 500, kGmGoldEditChildPlat, L"2", 500, L"0", L"500", {}},
        {"platinum 1 of 500", 500, kGmGoldEditChildPlat, L"1", 1500, L"1", L"500", {{2, 6, {1500}}}},
        {"gold 250 of 1500", 1500, kGmGoldEditChildGold, L"250", 1250, L"1", L"250", {{2, 6, {1250}}}},
        {"gold emptied of 1500", 1500, kGmGoldEditChildGold, L"", 1000, L"1", L"0", {{2, 6, {1000}}}},
    };
    // Each case gets a fresh edit with a maximum of 1500. Platinum counts 1000 each, so in the
    // first case typing 2 gives 2 * 1000 + 500 = 2500, which is refused. Emptying the gold part
    // reads it as 0, so 1500 becomes 1000, and the parent hears code 6 with that value.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame edit = Edit();
        FrSend(edit, kGmGoldEditSetMax, 1500);
        FrSend(edit, kGmGoldEditSetValue, c.value);
        // Drops the notifications from SetMax and SetValue, so that only the typing's
        // notifications are compared.
        TakeHeard();
        Type(FrGetChild(edit, c.edit), c.typed);
        EXPECT_EQ(c.after, Value(edit));
        EXPECT_EQ(c.plat, Plat(edit));
        EXPECT_EQ(c.gold, Gold(edit));
        EXPECT_EQ(c.heard, TakeHeard());
        FrDestroy(edit);
    }
}

// The sum wraps at 32 bits: a step past the top sets the maximum, a step
// below 0 changes nothing.
TEST_F(GmGold, StepsWrapSafely) {
    static const struct {
        const char* name;
        uint32_t value, max;
        int32_t spinner;
        uint32_t code;
        uint32_t after;
    } kCases[] = {
        {"platinum down from 300", 300, 1500, kGmGoldEditChildPlatSpin, 6, 300},
        {"platinum up from 300", 300, 1500, kGmGoldEditChildPlatSpin, 7, 1300},
        {"platinum up past the maximum", 800, 1500, kGmGoldEditChildPlatSpin, 7, 1500},
        {"gold down from 0", 0, 1500, kGmGoldEditChildGoldSpin, 6, 0},
        {"gold down from 300", 300, 1500, kGmGoldEditChildGoldSpin, 6, 299},
        {"platinum up past 32 bits", 4294967000u, 4294967200u, kGmGoldEditChildPlatSpin, 7, 4294967200u},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame edit = Edit();
        FrSend(edit, kGmGoldEditSetMax, c.max);
        FrSend(edit, kGmGoldEditSetValue, c.value);
        TakeHeard();
        // Code 6 steps down and 7 steps up. A platinum step is 1000, so 300 rises to 1300, and 800
        // would reach 1800, which is clamped to 1500. In the last case 4294967000 + 1000 wraps
        // past 2^32, yet the value still ends at the maximum.
        FrNotifyParent(FrGetChild(edit, c.spinner), c.code, 0, 0);
        EXPECT_EQ(c.after, Value(edit));
        // Code 6 is expected only when the step actually changed the value.
        const std::vector<Heard> expected =
            c.after == c.value ? std::vector<Heard>{} : std::vector<Heard>{{2, 6, {c.after}}};
        EXPECT_EQ(expected, TakeHeard());
        FrDestroy(edit);
    }
}

// The cases bear out a storage limit of 1000000 and a carrying limit of 100000. With 5000 carried
// and 999000 stored, 1000 may be deposited and min(999000, 100000 - 5000) = 95000 withdrawn.
TEST_F(GmGold, WhatMayMoveToAndFromTheStorage) {
    static const struct {
        uint32_t carried, stored, depositable, withdrawable;
    } kCases[] = {
        {5000, 999000, 1000, 95000},  {5000, 1000000, 0, 95000}, {5000, 2000000, 0, 95000},
        {100000, 10, 100000, 0},      {99000, 5000, 99000, 1000}, {0, 0, 0, 0},
        {300, 500, 300, 500},         {120000, 0, 120000, 0},
    };
    OwnInventory();
    uint32_t carried = 0, stored = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.carried << " carried, " << c.stored << " stored");
        // The messages add to the totals, wrapping.
        GoldCarried(kInv, c.carried - carried);
        GoldStored(kInv, c.stored - stored);
        carried = c.carried, stored = c.stored;
        EXPECT_EQ(c.depositable, GmGoldDepositable());
        EXPECT_EQ(c.withdrawable, GmGoldWithdrawable());
    }
}

// A deposit edit follows both totals: a full storage takes its maximum to
// 0, which clamps the value; an edit whose minimum is then above the
// maximum says so.
TEST_F(GmGold, ADepositEditFollowsTheGold) {
    OwnInventory();
    GoldCarried(kInv, 5000);
    GoldStored(kInv, 999000);
    TakeHeard();
    HFrame edit = Edit(kGmGoldEditDeposit);
    // The maximum is min(5000 carried, 1000000 - 999000) = 1000. The edit announces it with code 7
    // as soon as it is created.
    EXPECT_EQ(1000u, Max(edit));
    EXPECT_EQ((std::vector<Heard>{{2, 7, {1000}}}), TakeHeard());
    // This second edit, child 3, has a minimum of 1. That minimum rises above its maximum once the
    // storage fills.
    HFrame least = FrCreate(parent, kGmGoldEditDeposit, 3, GmGoldEditCtlProc, 0, nullptr);
    FrSend(least, kGmGoldEditSetMin, 1);
    FrSend(edit, kGmGoldEditSetValue, 800);
    TakeHeard();

    GoldStored(kInv, 1000);  // the storage is full
    EXPECT_EQ(0u, Max(edit));
    EXPECT_EQ(0u, Value(edit));
    EXPECT_EQ(L"0", Gold(edit));
    // Edit 2 clamps its 800 to 0 (code 6) and reports its new maximum (code 7). Edit 3 reports
    // maximum 0 (code 7), then code 8 because its minimum of 1 now lies above that maximum.
    EXPECT_EQ((std::vector<Heard>{{2, 6, {0}}, {2, 7, {0}}, {3, 7, {0}}, {3, 8, {0}}}), TakeHeard());

    // Stopped following, a change of the gold leaves it alone.
    FrSend(edit, kGmGoldEditFollow);
    // Adding -500000 leaves 500000 stored. The edit that follows gets min(5000, 500000) = 5000,
    // while the stopped one keeps 0.
    GoldStored(kInv, uint32_t(-500000));
    EXPECT_EQ(0u, Max(edit));
    EXPECT_EQ(5000u, Max(least));
}

TEST_F(GmGold, TheDisplayShowsPlatinumAndGold) {
    static const struct {
        const char* name;
        uint32_t style, amount;
        bool plat;
        uint32_t platShown, goldShown;
    } kCases[] = {
        {"below 1000", 0, 500, false, 0, 500},
        {"below 1000, platinum always", kGmGoldAlwaysPlat, 500, true, 0, 500},
        {"above 1000", 0, 1234567, true, 1234, 567},
        {"whole thousands", 0, 3000, true, 3, 0},
        {"a single amount", kGmGoldSingle, 1234567, false, 0, 1234567},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame display = FrCreate(parent, c.style, 4, GmGoldProc, 0, nullptr);
        // A plain display splits 1234567 into 1234 platinum and 567 gold. The platinum part and
        // its icon show only for 1000 or more, unless the style asks for them always.
        FrSend(display, kGmGoldShow, c.amount);
        HFrame plat = FrGetChild(display, kGmGoldChildPlat), gold = FrGetChild(display, kGmGoldChildGold);
        EXPECT_EQ(c.plat, FrIsShown(plat) != 0);
        EXPECT_EQ(c.plat, FrIsShown(FrGetChild(display, kGmGoldChildPlatIcon)) != 0);
        // Every string in the text file is empty, so the check compares the encoded text id and
        // its argument, not any rendered words.
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(4, 1, c.goldShown, 0)), LabelWords(gold));
        if (c.plat)
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(4, 1, c.platShown, 0)), LabelWords(plat));
        EXPECT_EQ(c.style == kGmGoldSingle, FrGetChild(display, kGmGoldChildLabel) != 0);
        FrDestroy(display);
    }
}

// Red while the amount cannot be paid from the gold the style names; a
// display of the character's gold follows it.
TEST_F(GmGold, TheDisplayTurnsRedForWhatCannotBePaid) {
    // With 400 carried and 200 stored, "carried" turns red above 400 and "both" above 600. Style 0
    // never turns red.
    OwnInventory();
    GoldCarried(kInv, 400);
    GoldStored(kInv, 200);
    static const struct {
        uint32_t style, amount, colour;
    } kCases[] = {
        {kGmGoldRedCarried, 500, kGmGoldColourShort}, {kGmGoldRedCarried, 400, kGmGoldColour},
        {kGmGoldRedBoth, 500, kGmGoldColour},         {kGmGoldRedBoth, 601, kGmGoldColourShort},
        {0, 100000, kGmGoldColour},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << std::dec << " " << c.amount);
        HFrame display = FrCreate(parent, c.style, 4, GmGoldProc, 0, nullptr);
        FrSend(display, kGmGoldShow, c.amount);
        EXPECT_EQ(c.colour, Colour(FrGetChild(display, kGmGoldChildGold)));
        FrDestroy(display);
    }
    HFrame red = FrCreate(parent, kGmGoldRedCarried, 4, GmGoldProc, 0, nullptr);
    FrSend(red, kGmGoldShow, 500);
    // This display takes its amount from the carried gold, without any Show message.
    HFrame own = FrCreate(parent, kGmGoldCarried, 5, GmGoldProc, 0, nullptr);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(4, 1, 400u, 0)), LabelWords(FrGetChild(own, kGmGoldChildGold)));
    // Adding 1600 gives 2000 carried: the red display's 500 can now be paid, and the own display
    // shows 2 platinum and 0 gold.
    GoldCarried(kInv, 1600);
    EXPECT_EQ(kGmGoldColour, Colour(FrGetChild(red, kGmGoldChildGold)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(4, 1, 2u, 0)), LabelWords(FrGetChild(own, kGmGoldChildPlat)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(4, 1, 0u, 0)), LabelWords(FrGetChild(own, kGmGoldChildGold)));
}

}  // namespace
