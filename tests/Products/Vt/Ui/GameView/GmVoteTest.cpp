/*
 * Drives the vote window through its frame procedure with the product texts in place, a double
 * that records each send, and the real preference store. Each test opens the window from a vote
 * record, then reads which of the six choice buttons is checked, the description text, and what
 * was sent or stored. The table test checks the button-to-value lookups on their own, without a
 * window. The fixture fills the description texts before the base set-up and removes the send
 * double after each test.
 */
#include "GmVote.h"
#include "CtlButton.h"
#include "CtlTextMl.h"
#include "FrTip.h"
#include "PrApi.h"
#include "UiAllStrings.h"
#include "UiFrameTest.h"
#include <string>
#include <vector>

// The vote window on the product texts, its sends going to a double; the
// preference store is the real one.
namespace {

using namespace UiTest;

// One recorded send: the name and value the window passed to the send service.
struct Sent {
    std::wstring name;
    uint32_t value;
};
std::vector<Sent> s_sent;

// Send double: appends each send to s_sent and returns 1 every time.
const GmVoteServices kDouble = {[](const wchar_t* name, uint32_t value) {
    s_sent.push_back({name, value});
    return 1u;
}};

// Description text ids by button, as the window's table has them.
constexpr uint32_t kDescriptions[6] = {77614, 77611, 77618, 77609, 83741, 77616};

class GmVote : public UiAllTexts {
protected:
    HFrame window = 0;

    void SetUp() override {
        // Each description gets the text "about <id>" before the base set-up runs, so the
        // description a test reads names the id it came from.
        for (uint32_t id : kDescriptions)
            texts[id] = L"about " + std::to_wstring(id);
        UiAllTexts::SetUp();
        s_sent.clear();
        GmVoteSetServices(&kDouble);
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        GmVoteSetServices(nullptr);
        UiAllTexts::TearDown();
    }
    // The record lives on this stack frame and is passed by address as the creation parameter, so
    // it only exists until Open returns.
    HFrame Open(uint32_t allChoices, const wchar_t* name = L"Aria Vale") {
        const VoteRecord record = {allChoices, name};
        window = FrCreate(parent, 0x30, 56, GmVoteProc, uintptr_t(&record), L"Vote");
        FrSetRect(window, {100, 100}, {600, 500});
        FrLayoutAll();
        TextCacheTick(32);
        return window;
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    // Returns the index of the one checked button among 0 to 5, or -1 when none is; a second
    // checked button fails the test.
    int Checked() const {
        int found = -1;
        for (int32_t b = 0; b < 6; ++b) {
            uint32_t on = 0;
            FrSend(Child(b), kCtlBtnGetChecked, {}, &on);
            if (on) {
                EXPECT_EQ(-1, found) << "one choice checked at a time";
                found = b;
            }
        }
        return found;
    }
    std::wstring Description() const {
        Array<wchar_t> text;
        CtlTextMlGetText(Child(kGmVoteChildDescription), &text);
        // An empty text gives an empty string instead of reading the array's data.
        return text.Count() ? std::wstring(text.Data()) : L"";
    }
    void Click(int32_t id) {
        FrSend(Child(id), kCtlBtnClick);
        TextCacheTick(32);
    }
};

}  // namespace

// What the window offers from the stored vote: the checked button, its
// description, and what voting then sends.
TEST_F(GmVote, StoredVoteIsShownCheckedAndSent) {
    // Columns are the stored preference, the record's allChoices, the button expected checked and
    // the value expected sent. By the value table below, stored 5 maps to button 4 and stored 3 to
    // button 5. With allChoices 0, button 5 is disabled, so stored 3 falls back to button 0, whose
    // value 2 is the one sent.
    static const struct {
        uint32_t stored, allChoices;
        int button;
        uint32_t sent;
    } kCases[] = {
        {0, 1, 3, 0},  // the default
        {5, 1, 4, 5},
        {3, 1, 5, 3},
        {1, 0, 1, 1},
        {3, 0, 0, 2},  // 3 not offered: 2 shown, and the shown 2 is sent
        {6, 1, 3, 0},  // above 5 (an edited preference file): the default
        {0xFFFFFFFF, 0, 3, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " all " << c.allChoices);
        // Cleared for each case so each case counts only its own send.
        s_sent.clear();
        PrSetNumber(kGmVotePref, c.stored);
        Open(c.allChoices);
        EXPECT_EQ(c.button, Checked());
        EXPECT_EQ(L"about " + std::to_wstring(kDescriptions[c.button]), Description());
        Click(kGmVoteChildVote);
        EXPECT_FALSE(FrIsValid(window)) << "voting closes the window";
        ASSERT_EQ(1u, s_sent.size());
        EXPECT_EQ(c.sent, s_sent[0].value);
        EXPECT_EQ(L"Aria Vale", s_sent[0].name);
        EXPECT_EQ(c.stored, PrGetNumber(kGmVotePref)) << "voting leaves the stored value as it was";
    }
}

TEST_F(GmVote, ClickingAChoiceStoresItsValueAtOnce) {
    Open(1);
    // Button 4 has value 5 and description id 83741, the fifth entry of kDescriptions.
    Click(4);
    EXPECT_EQ(5u, PrGetNumber(kGmVotePref));
    EXPECT_EQ(4, Checked());
    EXPECT_EQ(L"about 83741", Description());
    EXPECT_TRUE(s_sent.empty()) << "only the vote button sends";
    Click(kGmVoteChildVote);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(5u, s_sent[0].value);
}

TEST_F(GmVote, MinorVoteNotOfferedIsDisabledWithItsTip) {
    Open(0);
    // allChoices 0 disables only button 5 and gives it a tip.
    EXPECT_FALSE(FrIsEnabled(Child(5)));
    EXPECT_TRUE(FrHasTip(Child(5)));
    for (int32_t b = 0; b < 5; ++b) {
        SCOPED_TRACE(b);
        EXPECT_TRUE(FrIsEnabled(Child(b)));
        EXPECT_FALSE(FrHasTip(Child(b)));
    }
    FrDestroy(window);
    Open(1);
    EXPECT_TRUE(FrIsEnabled(Child(5)));
}

TEST_F(GmVote, CancelSendsNothingAndKeepsTheChoice) {
    Open(1);
    // Button 1 stores value 1 at once; cancelling closes the window without undoing that.
    Click(1);
    Click(kGmVoteChildCancel);
    EXPECT_FALSE(FrIsValid(window));
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(1u, PrGetNumber(kGmVotePref));
}

TEST_F(GmVote, LongNameIsSentCutTo31Characters) {
    // Forty characters, so the cut to 31 can be seen.
    const std::wstring name = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    ASSERT_EQ(40u, name.size());
    Open(1, name.c_str());
    Click(kGmVoteChildVote);
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(name.substr(0, 31), s_sent[0].name);
}

TEST(GmVoteTable, ButtonsAndValuesMapBothWays) {
    // The value of each button index. Both lookups must be inverse over 0 to 5, and 6 maps to
    // kGmVoteNone either way.
    static const uint32_t kValueOfButton[6] = {2, 1, 4, 0, 5, 3};
    for (uint32_t b = 0; b < 6; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(kValueOfButton[b], GmVoteValueOf(b));
        EXPECT_EQ(b, GmVoteButtonOf(kValueOfButton[b]));
    }
    EXPECT_EQ(kGmVoteNone, GmVoteValueOf(6));
    EXPECT_EQ(kGmVoteNone, GmVoteButtonOf(6));
}

using GmVoteDeathTest = UiFrameTest;

TEST_F(GmVoteDeathTest, RecordWithoutName) {
    // A record with a null name stops the process, with a message containing GmVote, when the
    // window is created.
    const VoteRecord record = {1, nullptr};
    EXPECT_DEATH(FrCreate(0, 0x30, 56, GmVoteProc, uintptr_t(&record), nullptr), "GmVote");
}
