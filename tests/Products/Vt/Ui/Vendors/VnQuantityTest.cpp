/*
 * Tests the quantity frame through a table of cases plus two single checks. The fixture makes a
 * parent in SetUp. Make then builds one quantity frame with child id 5 from a {step, maximum,
 * value} parameter, sizes it and drains the notices already heard. Value asks the frame for its
 * number, while Edit and Spin reach its edit and spinner children. Each case builds a fresh frame,
 * acts once, checks value, text and notices, and destroys the frame.
 */
#include "CtlEdit.h"
#include "VnTestSupport.h"
#include "UiSpinner.h"

// The quantity edit: typing, stepping and the page's limits, with what
// the field shows and what the page hears.

namespace {

class VnQuantity : public VnTest {
protected:
    // Set by Make or directly by a test; Value, Edit and Spin read it, so it must hold a live
    // frame before they are called.
    HFrame parent = 0, quantity = 0;
    void SetUp() override {
        VnTest::SetUp();
        parent = MakeParent();
    }
    HFrame Make(uint32_t step, uint32_t maximum, uint32_t value) {
        // The parameter lives only for this call, so its address is valid only while FrCreate
        // runs.
        const VnQuantityParam param = {step, maximum, value};
        quantity = FrCreate(parent, 0, 5, VnQuantityProc, uintptr_t(&param), nullptr);
        FrSetRect(quantity, {10, 10}, {200, 30});
        // Drains anything heard during creation so that each case's check at the end sees only its
        // own action's notice.
        TakeHeard();
        return quantity;
    }
    uint32_t Value() const {
        uint32_t v = 0;
        FrSend(quantity, kVnQuantityGetValue, {}, &v);
        return v;
    }
    HFrame Edit() const { return FrGetChild(quantity, kVnQuantityChildEdit); }
    void Spin(FrNotice<> notice) const { FrNotify(FrGetChild(quantity, kVnQuantityChildSpinner), notice); }
};

}  // namespace

// Each case starts from {step, maximum, value}, does one thing, and ends
// with a value, what the field shows and what the page heard (0: nothing).
TEST_F(VnQuantity, TypingSteppingAndLimits) {
    enum Action { kType, kUp, kUpTwice, kDown, kSetMax, kSetValue };
    const struct {
        const char* what;
        uint32_t step, maximum, value;
        Action action;
        const wchar_t* typed;
        uint32_t argument;
        uint32_t after;
        const wchar_t* shows;
        uint32_t heard;  // the value notified, ~0 for none
    } kCases[] = {
        {"typing past the maximum", 1, 10, 1, kType, L"25", 0, 10, L"25", 10},
        {"typing 0 gives the step", 1, 10, 5, kType, L"0", 0, 1, L"0", 1},
        {"typing nothing gives the step", 1, 10, 5, kType, L"", 0, 1, L"", 1},
        {"typing a multiple's remainder away", 5, 100, 5, kType, L"17", 0, 15, L"17", 15},
        {"typing the same value", 1, 10, 4, kType, L"4", 0, 4, L"4", ~0u},
        {"up to the maximum", 5, 23, 20, kUp, nullptr, 0, 23, L"23", 23},
        {"up once more at the maximum", 5, 23, 20, kUpTwice, nullptr, 0, 23, L"23", 23},
        {"a starting value off the steps", 5, 23, 23, kSetValue, nullptr, 20, 20, L"20", ~0u},
        {"down a step", 5, 23, 20, kDown, nullptr, 0, 15, L"15", 15},
        {"down below 0 is the step", 5, 23, 5, kDown, nullptr, 0, 5, L"5", ~0u},
        {"up past 32 bits stays on a step", 0x80000000u, 0xFFFFFFFFu, 0x80000000u, kUp, nullptr, 0, 0x80000000u,
         L"2147483648", ~0u},
        {"a lower maximum lowers the value quietly", 1, 50, 20, kSetMax, nullptr, 7, 7, L"7", ~0u},
        {"maximum 0 makes any value 0", 1, 50, 20, kSetMax, nullptr, 0, 0, L"0", ~0u},
        {"with maximum 0 the value 0 is the step", 5, 0, 0, kSetValue, nullptr, 0, 5, L"5", ~0u},
        {"setting the value is quiet", 1, 50, 1, kSetValue, nullptr, 30, 30, L"30", ~0u},
        {"setting above the maximum", 1, 50, 1, kSetValue, nullptr, 90, 50, L"50", ~0u},
    };
    // Worked case "up past 32 bits": step and value 0x80000000 would step to 0x100000000, beyond
    // uint32_t; the expected value stays 0x80000000 with nothing heard.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Make(c.step, c.maximum, c.value);
        switch (c.action) {
        case kType:
            Type(Edit(), c.typed);
            break;
        case kUp:
            Spin(kUiSpinnerNotifyUp);
            break;
        case kUpTwice:
            Spin(kUiSpinnerNotifyUp);
            Spin(kUiSpinnerNotifyUp);
            break;
        case kDown:
            Spin(kUiSpinnerNotifyDown);
            break;
        case kSetMax:
            FrSend(quantity, kVnQuantitySetMax, c.argument);
            break;
        case kSetValue:
            FrSend(quantity, kVnQuantitySetValue, c.argument);
            break;
        }
        EXPECT_EQ(c.after, Value());
        EXPECT_EQ(std::wstring(c.shows), EditText(Edit()));
        // An empty list when heard is ~0u, else one notice from id 5 (the id Make gives) carrying
        // the value; e.g. typing "25" under maximum 10 expects {5, code, {10}} while the field
        // still shows "25".
        const std::vector<Heard> expected =
            c.heard == ~0u ? std::vector<Heard>{} : std::vector<Heard>{{5, kVnQuantityNotifyValue.code, {c.heard}}};
        EXPECT_EQ(expected, TakeHeard());
        // Destroyed so the next iteration's Make starts from its own step, maximum and value.
        FrDestroy(quantity);
    }
}

// The field keeps what was typed until it loses the focus.
TEST_F(VnQuantity, LosingTheFocusShowsTheValue) {
    Make(1, 10, 1);
    Type(Edit(), L"25");
    EXPECT_EQ(L"25", EditText(Edit()));
    // Losing the focus is what replaces the typed "25" with the clamped value's text.
    FrNotify(Edit(), kCtlEditNotifyFocusLost);
    EXPECT_EQ(L"10", EditText(Edit()));
    EXPECT_EQ(10u, Value());
}

TEST_F(VnQuantity, WithoutAParameterStartsAtOne) {
    // Built with parameter 0 and without Make, so no TakeHeard drains creation; the empty check
    // below therefore covers creation as well as the typing.
    quantity = FrCreate(parent, 0, 5, VnQuantityProc, 0, nullptr);
    EXPECT_EQ(1u, Value());
    EXPECT_EQ(L"1", EditText(Edit()));
    // Step and maximum 1: typing more stays at 1.
    Type(Edit(), L"3");
    EXPECT_EQ(1u, Value());
    EXPECT_EQ(std::vector<Heard>{}, TakeHeard());
}
