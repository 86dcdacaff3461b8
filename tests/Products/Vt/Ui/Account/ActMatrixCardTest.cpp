/*
 * Tests the matrix card control. A holder frame parents each card and records the child
 * notifications the card sends, and the fixture puts a seeded generator in the random slot so the
 * keypad's order repeats from run to run. The tests check the grid's challenge cells, headers and
 * blank cells, and that the keypad holds each digit once in two layouts. They also check how
 * keypad presses fill the answer and switch OK on and off, how challenge numbers map to cells, and
 * that a number past the card asserts.
 */
#include "ActMatrixCard.h"
#include "ActTestSupport.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlText.h"
#include "FrCodes.h"
#include "FrRect.h"
#include "Prop.h"
#include "Random.h"
#include <algorithm>

namespace {

using namespace ActTest;

// The card's parent: what the card told it, the answer's text copied while
// it is valid.
std::vector<std::pair<uint32_t, std::wstring>> s_heard;
uintptr_t Holder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const FrNotifyRecord* n = FrWParam(kFrCodeChildNotify, w);
        // Codes below 6 are dropped, so s_heard holds only the codes the tests compare: 7 for an
        // answer sent with OK and 6 for cancel. Only the answer notification carries text; the
        // others are stored with an empty string.
        if (n->code >= 6)
            s_heard.push_back({n->code, n->code == kActCardNotifyAnswer.code ? FrWParam(kActCardNotifyAnswer, n) : L""});
    }
    // Control codes stop here with 0 instead of reaching the default procedure.
    return m->code >= kFrFirstControlCode ? 0 : FrDefProc(m, w, l);
}

class ActMatrixCard : public ActLoginFixture {
protected:
    // The keypad draws its order from the context's generator.
    RandomMwc generator{};
    // Text 8 shows its one argument, as the game's string tables have it.
    ActMatrixCard() { texts = {{8, L"%str1%"}}; }
    void SetUp() override {
        ActLoginFixture::SetUp();
        // A fixed seed gives the same keypad order on every run. It is set before any test calls
        // Card, so the keypad finds it in the slot when it is created.
        RandomMwcSeed(&generator, 7, 11);
        PropSet(kPropSlotRandom, &generator);
    }
    void TearDown() override {
        // The generator is the fixture's own: left in the slot, the context's
        // end would hand its address to the heap to free.
        PropSet(kPropSlotRandom, nullptr);
        ActLoginFixture::TearDown();
    }
    // Digits read as themselves, the headers and marks as their letters.
    HFrame Card(const uint32_t cells[3]) {
        // Cleared per card, so each test compares only what its own card sent.
        s_heard.clear();
        HFrame holder = FrCreate(parent, 0x80, 0, Holder, 0, nullptr);
        // The three challenge cells go to the card as its creation argument. Each test passes a
        // static array, so the pointer outlives the card.
        HFrame card = FrCreate(holder, 0, 12, ActMatrixCardProc, uintptr_t(cells), nullptr);
        FrSetRect(card, {100, 100}, {500, 400});
        FrLayoutAll();
        return card;
    }
    static std::wstring Label(HFrame cell) {
        Array<wchar_t> text;
        CtlTextGetDisplayText(FrGetChild(cell, 0), &text);
        // An empty array has no data to read, so an empty label is returned instead.
        std::wstring out = text.Count() ? std::wstring(text.Data()) : L"";
        text.Free();
        return out;
    }
    static std::wstring Answer(HFrame card) {
        wchar_t text[64];
        CtlEditGetText(FrGetChild(card, kActCardChildAnswer), text, 64);
        return text;
    }
    static void Press(HFrame card, int32_t key) {
        FrNotify(FrGetChild(FrGetChild(card, kActCardChildKeypad), key), kCtlBtnNotifyClicked);
    }
};

TEST_F(ActMatrixCard, ChallengeMarksAndHeaders) {
    static const uint32_t kCells[3] = {0, 80, 40};
    HFrame card = Card(kCells);
    TextCacheTick(32);
    HFrame grid = FrGetChild(card, kActCardChildGrid);
    static const struct {
        uint32_t row, column, state;
        const wchar_t* text;
    } kCases[] = {
        {1, 1, 2, L"1"}, {9, 9, 2, L"2"}, {5, 5, 2, L"3"}, {0, 1, 1, L"A"}, {0, 9, 1, L"I"},
        {1, 0, 1, L"1"}, {9, 0, 1, L"9"}, {0, 0, 0, L""},  {2, 2, 0, L""},  {5, 4, 0, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        HFrame cell = ActMatrixGetCell(grid, ActMatrixCellId(c.row, c.column));
        ASSERT_TRUE(cell);
        EXPECT_EQ(c.state, ActMatrixCellState(cell));
        EXPECT_EQ(std::wstring(c.text), Label(cell));
    }
    // The first row lies at the top.
    Vec2 top = {0, 0}, bottom = {0, 0};
    FrGetPlacementInfo(ActMatrixGetCell(grid, ActMatrixCellId(0, 0)), &top, nullptr, nullptr, nullptr);
    FrGetPlacementInfo(ActMatrixGetCell(grid, ActMatrixCellId(9, 0)), &bottom, nullptr, nullptr, nullptr);
    // Row 0 has the greater y, so y grows upward in these placements.
    EXPECT_GT(top.y, bottom.y);
}

TEST_F(ActMatrixCard, KeypadHoldsEveryDigitOnce) {
    static const uint32_t kCells[3] = {1, 2, 3};
    HFrame card = Card(kCells);
    HFrame keypad = FrGetChild(card, kActCardChildKeypad);
    // The keypad is laid out again at two origins, and its order must be a permutation of 0 to 9
    // in both.
    for (int layout = 0; layout < 2; ++layout) {
        SCOPED_TRACE(layout);
        FrSetRect(keypad, {float(layout), 0}, {150, 200});
        FrLayoutAll();
        uint32_t order[10];
        ActMatrixKeypadOrder(keypad, order);
        std::vector<uint32_t> slots(order, order + 10);
        std::sort(slots.begin(), slots.end());
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), slots);
    }
}

TEST_F(ActMatrixCard, AnswerFromTheKeypad) {
    static const uint32_t kCells[3] = {1, 2, 3};
    HFrame card = Card(kCells);
    HFrame ok = FrGetChild(card, kActCardChildOk);
    EXPECT_FALSE(FrIsEnabled(ok));
    Press(card, 4);
    Press(card, 2);
    EXPECT_EQ(L"42", Answer(card));
    EXPECT_TRUE(FrIsEnabled(ok));
    Press(card, kActKeypadChildClear);
    EXPECT_EQ(L"", Answer(card));
    EXPECT_FALSE(FrIsEnabled(ok));
    // At most 31 characters.
    for (int i = 0; i < 35; ++i)
        Press(card, i % 10);
    EXPECT_EQ(31u, Answer(card).size());
    // OK sends the text and empties the field.
    FrNotify(ok, kCtlBtnNotifyClicked);
    using Heard = std::vector<std::pair<uint32_t, std::wstring>>;
    // OK sends code 7 with the typed text. The expected list holds one entry, so pressing keys
    // sent nothing at or above code 6.
    EXPECT_EQ((Heard{{7, L"0123456789012345678901234567890"}}), s_heard);
    EXPECT_EQ(L"", Answer(card));
    EXPECT_FALSE(FrIsEnabled(ok));
    FrNotify(FrGetChild(card, kActCardChildCancel), kCtlBtnNotifyClicked);
    // Cancel adds code 6 with no text.
    EXPECT_EQ((Heard{{7, L"0123456789012345678901234567890"}, {6, L""}}), s_heard);
}

TEST(ActMatrixCardCells, ChallengeNumbersToCells) {
    static const struct {
        uint32_t number, row, column;
    } kCases[] = {{0, 1, 1}, {8, 1, 9}, {9, 2, 1}, {40, 5, 5}, {80, 9, 9}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ActMatrixCellId(c.row, c.column), ActMatrixChallengeCell(c.number));
    }
}

// 81 would fall in row 10, past the nine rows. The death message must contain ActMatrixCard.
TEST(ActMatrixCardDeathTest, CellPastTheCardAsserts) { EXPECT_DEATH(ActMatrixChallengeCell(81), "ActMatrixCard"); }

}  // namespace
