/*
 * Checks a clock widget against fixed time sources in place of real clocks: a local time, a server
 * time, and 24-hour two-digit format flags. The fixture registers the one text format the widget
 * joins its parts with. It installs the sources before the widget is created and removes them
 * after it is destroyed. The test changes the clock-mode number and runs the frame timer, then
 * reads the child text frame's visibility and shown string.
 */
#include "UiClockWidget.h"
#include "UiAllStrings.h"
#include "ConstTime.h"
#include "CtlText.h"
#include "FrLocal.h"
#include "PrApi.h"
#include "TextApi.h"
#include <string>

namespace {

// 2026-12-14 13:05 and 07:42 UTC.
constexpr uint64_t kServer = 134417271000000000ull;
constexpr uint64_t kLocal = 134417077200000000ull;

// The callbacks give, in order, the local time, the server time and the format flags, so every
// reading is the same.
const UiClockSources kFixed = {
    [] { return kLocal; },
    [] { return kServer; },
    [] { return uint32_t(kConstTime24Hour | kConstTimeTwoDigitHour); },
};

class UiClock : public UiTest::UiAllTexts {
protected:
    HFrame clock = 0;

    void SetUp() override {
        texts = {{100275, L"%str1%:%str2%"}};
        UiAllTexts::SetUp();
        // Set before the widget is created so that its first reading already uses the fixed
        // sources.
        UiClockSetSources(&kFixed);
        clock = FrCreate(parent, 0, 15, UiClockWidgetProc, 0, L"StClock");
    }
    void TearDown() override {
        FrDestroy(clock);
        UiClockSetSources(nullptr);
        UiAllTexts::TearDown();
    }
    HFrame Text() const { return FrGetChild(clock, 0); }
    std::wstring Shown() {
        Array<wchar_t> text(16);
        CtlTextGetDisplayText(Text(), &text);
        TextCacheTick(32);
        return text.Count() ? std::wstring(text.Data()) : std::wstring();
    }
    static std::wstring Decoded(const uint16_t* encoded) {
        std::wstring out;
        TextDecodeString(encoded, [](void* to, const wchar_t* t) { *static_cast<std::wstring*>(to) = t; }, &out);
        TextCacheTick(32);
        return out;
    }
};

// The mode shows at the next second, and a changed mode at once; any mode
// but 1 and 2 hides the text.
TEST_F(UiClock, ModeChoosesTheLocalOrTheServersTimeOrNone) {
    PrSetNumber(kPrNumberClockMode, 2);
    FrTimerRun(0.0f);
    EXPECT_TRUE(FrIsShown(Text()));
    EXPECT_EQ(L"13:05", Shown()) << "the server's time, as it is";
    PrSetNumber(kPrNumberClockMode, 1);
    FrTimerRun(0.0f);
    EXPECT_EQ(Decoded(ConstTimeFormatOs(kConstTime24Hour | kConstTimeTwoDigitHour, kLocal)), Shown());
    EXPECT_NE(L"13:05", Shown());
    PrSetNumber(kPrNumberClockMode, 0);
    FrTimerRun(0.0f);
    EXPECT_FALSE(FrIsShown(Text()));
    // Every second it looks again.
    PrStoreGet()->numbers[kPrNumberClockMode] = 2;  // no broadcast
    FrTimerRun(0.5f);
    EXPECT_FALSE(FrIsShown(Text()));
    FrTimerRun(0.6f);
    EXPECT_TRUE(FrIsShown(Text()));
}

}  // namespace
