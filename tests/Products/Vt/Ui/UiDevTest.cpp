/*
 * Drives the sound developer dialog through its child controls on a live frame system with a 1280
 * x 960 screen. The tests check what its text controls show, where its sliders sit and what it
 * hands to the apply hook. The fixture serves a 16-string text file whose string 8 is just its
 * argument, so Literal can build the exact words a text control holds for plain text. Record
 * stands in as the dialog's apply callback and appends each call to s_applied. Each row is a
 * triple of child ids: a label at row, a slider at row + 1 and its value text at row + 2.
 */
#include "UiDev.h"
#include "Array.h"
#include "CtlSlider.h"
#include "CtlText.h"
#include "EncodedWords.h"
#include "ExeTime.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTime.h"
#include "LiveObjectCheck.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One call of the dialog's apply callback, with its four arguments in the order they were passed.
struct Applied {
    float falloff, minFactor, maxFactor, defaultRange;
};
// Cleared in SetUp before the hook goes in, so each test sees only the applications its own moves
// caused.
std::vector<Applied> s_applied;
void Record(float falloff, float minFactor, float maxFactor, float defaultRange) {
    s_applied.push_back({falloff, minFactor, maxFactor, defaultRange});
}

class DlgDevSound : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;

    // The window size is sent only after FrInitialize, and s_applied is cleared before Record is
    // installed as the apply hook.
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TestTextFile::ServeOneFile(7104, 16);
        StringFileWriter writer;
        for (uint32_t id = 0; id < 16; ++id)
            writer.Packed(id == 8 ? L"%str1%" : L"x");  // 8 shows its argument as it stands
        TestTextFile::s_file = {writer.Bytes(), true};
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        s_applied.clear();
        DlgDevSoundSetApply(Record);
    }
    void TearDown() override {
        // The apply hook is taken out first, and the remaining steps undo SetUp in reverse order.
        DlgDevSoundSetApply(nullptr);
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    // Each opening creates child 9 of the root with the dialog procedure; the death test below
    // shows a second one cannot be opened while the first is open.
    static HFrame Open() { return FrCreate(0, 0, 9, DlgDevSoundProc, 0, nullptr); }
    // As the slider tells its parent of a change the user made.
    static void Move(HFrame dialog, int32_t sliderId, int32_t value) {
        HFrame slider = FrGetChild(dialog, sliderId);
        // ASSERT_NE in a void helper returns from the helper only; the calling test goes on and
        // fails at its own checks.
        ASSERT_NE(0u, slider);
        FrSendMessage(slider, kCtlSliderSetValue, uintptr_t(value), 0);
        FrNotifyParent(slider, kCtlSliderNotifyChanged, uintptr_t(value), 0);
    }
    // Reads the control's source text and widens each wchar_t into a 16-bit word so it can be
    // compared with Literal's output.
    static Words Shows(HFrame dialog, int32_t id) {
        Array<wchar_t> source;
        FrSendMessage(FrGetChild(dialog, id), kCtlTextGetSource, 0, uintptr_t(&source));
        Words words;
        for (wchar_t c : source)
            words.push_back(uint16_t(c));
        return words;
    }
    // Encodes the text as the argument to string 8, whose source is only its argument, giving the
    // words a text control holds when it shows that text unchanged.
    static Words Literal(const wchar_t* text) { return WordsOf(TextEncodeStringArgs(8, 7, text, 0)); }
    static int32_t SliderValue(HFrame dialog, int32_t id) {
        // Starts from an unlikely value so a slider that does not answer the query shows up as a
        // mismatch rather than as a plausible zero.
        int32_t value = 12345;
        FrSendMessage(FrGetChild(dialog, id), kCtlSliderGetValue, uintptr_t(&value), 0);
        return value;
    }
};

TEST_F(DlgDevSound, SettingsShowTheirValuesAndAreKeptBetweenOpenings) {
    HFrame dialog = Open();
    EXPECT_STREQ(L"DlgDevSound", FrGetCaption(dialog));
    static const struct {
        int32_t row;
        const wchar_t* label;
        int32_t value;
        const wchar_t* shown;
    } kStart[] = {
        {kDlgDevSoundFallOff, L"FallOff", 100, L"1.00"},
        {kDlgDevSoundMinDist, L"MinDist", 30, L"30%"},
        {kDlgDevSoundMaxDist, L"MaxDist", 1200, L"1200%"},
        {kDlgDevSoundDefDist, L"DefDist", 90, L"90'"},
    };
    for (const auto& c : kStart) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(Literal(c.label), Shows(dialog, c.row));
        EXPECT_EQ(c.value, SliderValue(dialog, c.row + 1));
        EXPECT_EQ(Literal(c.shown), Shows(dialog, c.row + 2));
    }
    // The derived distances are DefDist scaled by each percentage: 90 * 30% = 27 and 90 * 1200% =
    // 1080.
    EXPECT_EQ(Literal(L"DefMinDist: 27.00'"), Shows(dialog, kDlgDevSoundDefMinText));
    EXPECT_EQ(Literal(L"DefMaxDist: 1080.00'"), Shows(dialog, kDlgDevSoundDefMaxText));

    // Each Move calls the apply hook once, which is why two moves give exactly two records.
    Move(dialog, kDlgDevSoundFallOff + 1, 250);
    Move(dialog, kDlgDevSoundDefDist + 1, 100);
    // The falloff slider holds hundredths, so 250 shows as 2.50.
    EXPECT_EQ(Literal(L"2.50"), Shows(dialog, kDlgDevSoundFallOff + 2));
    EXPECT_EQ(Literal(L"100'"), Shows(dialog, kDlgDevSoundDefDist + 2));
    // With DefDist at 100, the same percentages give 30 and 1200.
    EXPECT_EQ(Literal(L"DefMinDist: 30.00'"), Shows(dialog, kDlgDevSoundDefMinText));
    EXPECT_EQ(Literal(L"DefMaxDist: 1200.00'"), Shows(dialog, kDlgDevSoundDefMaxText));
    ASSERT_EQ(2u, s_applied.size());
    // The second record carries both moves: falloff 250 / 100, and the min and max percentages as
    // factors, 30 / 100 and 1200 / 100.
    EXPECT_FLOAT_EQ(2.5f, s_applied[1].falloff);
    EXPECT_FLOAT_EQ(0.3f, s_applied[1].minFactor);
    EXPECT_FLOAT_EQ(12.0f, s_applied[1].maxFactor);
    EXPECT_FLOAT_EQ(1200.0f, s_applied[1].defaultRange);
    FrDestroy(dialog);

    // The next opening starts where this one left off.
    dialog = Open();
    EXPECT_EQ(250, SliderValue(dialog, kDlgDevSoundFallOff + 1));
    EXPECT_EQ(100, SliderValue(dialog, kDlgDevSoundDefDist + 1));
    EXPECT_EQ(Literal(L"2.50"), Shows(dialog, kDlgDevSoundFallOff + 2));
    // Putting the starting values back leaves the kept settings at kStart's values for any later
    // opening.
    Move(dialog, kDlgDevSoundFallOff + 1, 100);
    Move(dialog, kDlgDevSoundDefDist + 1, 90);
    FrDestroy(dialog);
}

TEST_F(DlgDevSound, CategoriesInOrderChangeWithoutSending) {
    static const wchar_t* const kNames[kDlgDevSoundCategoryCount] = {
        L"default", L"fires",  L"watfall", L"shrine",  L"skillb",  L"skills",  L"skillw",  L"axehit",
        L"hamhit",  L"swohit", L"arrhit",  L"maghit",  L"woosh",   L"plyvoc",  L"monvoc",  L"ambloop",
        L"ambone",  L"feet",   L"chamhit", L"caxehit", L"cmaghit", L"carrhit", L"speech",
    };
    HFrame dialog = Open();
    FrLayoutAll();
    float previousY = 0;
    // Category k owns the triple that starts at kDlgDevSoundFirstCategory + 3k, in the order of
    // kNames.
    for (uint32_t k = 0; k < kDlgDevSoundCategoryCount; ++k) {
        SCOPED_TRACE(k);
        int32_t row = kDlgDevSoundFirstCategory + int32_t(3 * k);
        EXPECT_EQ(Literal(kNames[k]), Shows(dialog, row));
        EXPECT_EQ(0, SliderValue(dialog, row + 1));
        EXPECT_EQ(Literal(L"0"), Shows(dialog, row + 2));
        // The range reaches down to -4000 (a value outside it is the
        // slider's assertion).
        FrSendMessage(FrGetChild(dialog, row + 1), kCtlSliderSetValue, uintptr_t(-4000), 0);
        EXPECT_EQ(-4000, SliderValue(dialog, row + 1));
        Vec2 position = {}, size = {}, parentSize = {};
        uint32_t anchors = 0;
        FrGetPlacementInfo(FrGetChild(dialog, row + 1), &position, &size, &parentSize, &anchors);
        // After the FrLayoutAll above, every category slider sits at the same x with the same
        // width, and consecutive rows are 24 apart.
        EXPECT_FLOAT_EQ(84, position.x);
        EXPECT_FLOAT_EQ(256, size.x);
        if (k)
            EXPECT_FLOAT_EQ(24, position.y - previousY);
        previousY = position.y;
    }
    // 3 * 5 picks category 5, "skills"; its value text follows the slider, but unlike the four
    // settings above no apply call is made.
    Move(dialog, kDlgDevSoundFirstCategory + 3 * 5 + 1, -1234);
    EXPECT_EQ(Literal(L"-1234"), Shows(dialog, kDlgDevSoundFirstCategory + 3 * 5 + 2));
    EXPECT_TRUE(s_applied.empty());
    FrDestroy(dialog);
}

using DlgDevSoundDeathTest = DlgDevSound;

TEST_F(DlgDevSoundDeathTest, OpeningTwiceAtOnce) {
    HFrame first = Open();
    // Opening a second dialog while the first is open dies with a message naming the dialog's
    // source file.
    EXPECT_DEATH(Open(), "UiDevSound.cpp");
    FrDestroy(first);
}

}  // namespace
