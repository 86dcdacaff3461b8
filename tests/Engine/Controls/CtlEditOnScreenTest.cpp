#include "CtlEdit.h"
#include "CtlScreenFixture.h"
#include "FrCodes.h"
#include "FrKey.h"
#include "FrText.h"

// An edit as a player types into it: drawn after every key, as the game
// draws between the keys, it must look as if the text had come at once.
namespace {

using namespace CtlTest;

class CtlEditOnScreen : public CtlScreen {
protected:
    static constexpr uint32_t kX0 = 100, kY0 = 500, kX1 = 300, kY1 = 530;

    HFrame Edit(uint32_t style) {
        HFrame f = FrCreate(parent, style, 2, CtlEditProc, 0, nullptr);
        FrSetRect(f, {float(kX0), float(kY0)}, {float(kX1 - kX0), float(kY1 - kY0)});
        FrLayoutAll();
        EXPECT_TRUE(FrSetFocus(f));
        return f;
    }
    static void Type(HFrame f, wchar_t c) {
        FrCharMsg msg = {uint32_t(c), 0, 0};
        FrSendToFrame(FrGetRecord(f), kFrCodeChar.code, uintptr_t(&msg), 0);
    }
    // The edit's pixels with the caret shown (the focus was just given,
    // so its blink starts shown).
    std::vector<uint32_t> Region() const {
        std::vector<uint32_t> region;
        for (uint32_t y = kY0; y < kY1; ++y)
            for (uint32_t x = kX0; x < kX1; ++x)
                region.push_back(At(x, y));
        return region;
    }
};

// Typed one key at a time with a draw after each, or all at once with one
// draw: the same picture, in a field too narrow for the whole text (so it
// scrolls) and as a password.
TEST_F(CtlEditOnScreen, TypingKeyByKeyDrawsAsTheWholeTextAtOnce) {
    static const struct {
        uint32_t style;
        const wchar_t* text;
        const char* name;
    } kCases[] = {
        {0, L"tester@veltrane.test and more than fits", "CtlEditOnScreen-Scrolled"},
        {kCtlEditPassword, L"veltrane", "CtlEditOnScreen-Password"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame typed = Edit(c.style);
        for (const wchar_t* p = c.text; *p; ++p) {
            Type(typed, *p);
            Draw(c.name);
        }
        FrSetFocus(0);
        FrSetFocus(typed);
        Draw(c.name);
        std::vector<uint32_t> keyByKey = Region();
        EXPECT_GT(Ink(kX0, kY0, kX1, kY1), 20u);
        FrDestroy(typed);

        HFrame whole = Edit(c.style);
        for (const wchar_t* p = c.text; *p; ++p)
            Type(whole, *p);
        FrSetFocus(0);
        FrSetFocus(whole);
        Draw((std::string(c.name) + "-Whole").c_str());
        EXPECT_EQ(Region(), keyByKey);
        FrDestroy(whole);
    }
}

// The edit draws its text and caret in its client rect, 4 units in from
// every edge: the text's ink is centred between the client's top and
// bottom (not lifted by the insets into the clip above), its background
// covers the client less 1 on every side, and with more text than fits,
// the caret at the end stands whole inside the client's right edge, where
// the text scrolled to.
TEST_F(CtlEditOnScreen, TextAndCaretSitInTheClientRect) {
    constexpr uint32_t kInset = 4;
    for (uint32_t height : {24u, 30u}) {
        SCOPED_TRACE(height);
        HFrame edit = FrCreate(parent, 0, 2, CtlEditProc, 0, nullptr);
        FrSetRect(edit, {float(kX0), float(kY0)}, {float(kX1 - kX0), float(height)});
        const uint32_t bottom = kY0 + kInset, top = kY0 + height - kInset;  // client rows [bottom, top)

        // "H" alone: the stem's ink column.
        EXPECT_TRUE(FrSetFocus(edit));
        Type(edit, L'H');
        Draw("CtlEditOnScreen-Client");
        uint32_t low = kY0 + height, high = 0;
        for (uint32_t y = kY0; y < kY0 + height; ++y)
            for (uint32_t x = kX0; x < kX0 + 24; ++x)
                if (Bright(At(x, y)) > 160) {
                    low = std::min(low, y);
                    high = std::max(high, y + 1);
                }
        ASSERT_LT(low, high) << "the letter is drawn";
        EXPECT_GE(low, bottom);
        EXPECT_LE(high, top);
        const int below = int(low - bottom), above = int(top - high);
        EXPECT_LE(std::abs(above - below), 3) << "ink " << low << " to " << high;
        // The focused background along its lowest row and down a column
        // right of the letter.
        const uint32_t background = 0x555555u;
        const auto row = Runs(false, bottom + 1, kX0, kX1, background);
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(kX0 + kInset + 1, row.front().first);
        EXPECT_EQ(kX1 - kInset - 1, row.back().second);
        const auto column = Runs(true, kX1 - 20, kY0, kY0 + height, background);
        ASSERT_EQ(1u, column.size());
        EXPECT_EQ(bottom + 1, column[0].first);
        EXPECT_EQ(top - 1, column[0].second);

        // More than fits, the caret at its end.
        for (const wchar_t* p = L" and a great many more letters than the field can show"; *p; ++p)
            Type(edit, *p);
        Draw("CtlEditOnScreen-ClientCaret");
        uint32_t caret = 0;
        for (uint32_t x = kX0; x < kX1; ++x) {
            bool whole = true;
            for (uint32_t y = bottom; y < top && whole; ++y)
                whole = Near(0xf0f0f0u, At(x, y), 16);
            if (whole)
                caret = x;
        }
        EXPECT_GE(caret, kX1 - kInset - 4) << "the caret at the client's right edge";
        EXPECT_LT(caret, kX1 - kInset);
        FrDestroy(edit);
    }
}

}  // namespace
