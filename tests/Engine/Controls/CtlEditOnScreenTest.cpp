#include "CtlEdit.h"
#include "CtlScreenFixture.h"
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
        FrSendToFrame(FrGetRecord(f), kFrCodeChar, uintptr_t(&msg), 0);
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

}  // namespace
