/*
 * Tests two developer dialogs: the sound dialog, whose sliders show their values, pass the
 * distance settings to an apply callback and keep them between openings, and the text dialog,
 * which lists every text style and colour name. The fixture makes a property context and a
 * 64-entry string file in which entry 8 shows its argument. It starts a live-object check, starts
 * frames at 1280 by 960 and sends the apply callback to Record. TearDown undoes these steps in
 * reverse order. DlgDevText adds an empty, loaded preference store, and its test swaps in style
 * rows of its own.
 */
#include "UiCtlSmall.h"
#include "UiCtlTip.h"
#include "UiDev.h"
#include "Array.h"
#include "CtlSlider.h"
#include "ConstFont.h"
#include "ConstTableSwap.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrText.h"
#include "EncodedWords.h"
#include "ExeTime.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrTime.h"
#include "LiveObjectCheck.h"
#include "PrLocal.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextMemoryFile.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One call of the apply callback, with its arguments in the order Record receives them.
struct Applied {
    float falloff, minFactor, maxFactor, defaultRange;
};
// Cleared in SetUp; each Move of a distance slider adds one entry, and a category slider adds
// none.
std::vector<Applied> s_applied;
void Record(float falloff, float minFactor, float maxFactor, float defaultRange) {
    s_applied.push_back({falloff, minFactor, maxFactor, defaultRange});
}

class DlgDevSound : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        // Serves the dialog's string file of 64 entries; the writer below fills it with "x" except
        // for entry 8.
        TestTextFile::ServeOneFile(7104, 64);
        StringFileWriter writer;
        for (uint32_t id = 0; id < 64; ++id)
            writer.Packed(id == 8 ? L"%str1%" : L"x");  // 8 shows its argument as it stands
        TestTextFile::s_file = {writer.Bytes(), true};
        // Started before any frame exists and finished after FrShutdown and the last cache tick,
        // so the check spans every frame a test makes.
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        // Two int32 values, 8 bytes, give the frame system its screen size before any dialog is
        // laid out.
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
        s_applied.clear();
        DlgDevSoundSetApply(Record);
    }
    void TearDown() override {
        // Unhooks the recorder first so no apply call reaches s_applied while frames shut down.
        DlgDevSoundSetApply(nullptr);
        FrShutdown();
        TextCacheTick(32);
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    // Makes the dialog with no parent and id 9; a second call while one is open dies, as the death
    // test below shows.
    static HFrame Open() { return FrCreate(0, 0, 9, DlgDevSoundProc, 0, nullptr); }
    // As the slider tells its parent of a change the user made.
    static void Move(HFrame dialog, int32_t sliderId, int32_t value) {
        HFrame slider = FrGetChild(dialog, sliderId);
        ASSERT_NE(0u, slider);
        // Sets the position and then notifies with the same value, so the dialog handles it as a
        // user change and rewrites the row's value text.
        FrSend(slider, kCtlSliderSetValue, value);
        FrNotify(slider, kCtlSliderNotifyChanged, value);
    }
    // Reads the control's source text as 16-bit words, the form Literal produces, so the two
    // compare word for word.
    static Words Shows(HFrame dialog, int32_t id) {
        Array<wchar_t> source;
        FrSend(FrGetChild(dialog, id), kCtlTextGetSource, {}, &source);
        Words words;
        for (wchar_t c : source)
            words.push_back(uint16_t(c));
        return words;
    }
    // Entry 8 reads "%str1%", so this is the encoding of the text exactly as written.
    static Words Literal(const wchar_t* text) { return WordsOf(TextEncodeStringArgs(8, 7, text, 0)); }
    static int32_t SliderValue(HFrame dialog, int32_t id) {
        // 12345 stays if the slider gives no answer, which makes the comparison fail visibly.
        int32_t value = 12345;
        FrSend(FrGetChild(dialog, id), kCtlSliderGetValue, &value);
        return value;
    }
};

// Each setting uses three ids: the label at row, the slider at row + 1 and its value text at row +
// 2. FallOff 100 shows as 1.00. DefMinDist is DefDist times MinDist percent: 90 × 0.30 = 27.00,
// and the maximum is 90 × 12 = 1080.00.
TEST_F(DlgDevSound, SettingsShowTheirValuesAndAreKeptBetweenOpenings) {
    HFrame dialog = Open();
    EXPECT_STREQ(L"DlgDevSound", FrGetCaption(dialog));
    EXPECT_TRUE(FrHasHandler(FrGetChild(dialog, kDlgDevSoundFallOff + 1), UiSliderSkinProc)) << "the product's slider";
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
    EXPECT_EQ(Literal(L"DefMinDist: 27.00'"), Shows(dialog, kDlgDevSoundDefMinText));
    EXPECT_EQ(Literal(L"DefMaxDist: 1080.00'"), Shows(dialog, kDlgDevSoundDefMaxText));

    Move(dialog, kDlgDevSoundFallOff + 1, 250);
    Move(dialog, kDlgDevSoundDefDist + 1, 100);
    EXPECT_EQ(Literal(L"2.50"), Shows(dialog, kDlgDevSoundFallOff + 2));
    EXPECT_EQ(Literal(L"100'"), Shows(dialog, kDlgDevSoundDefDist + 2));
    EXPECT_EQ(Literal(L"DefMinDist: 30.00'"), Shows(dialog, kDlgDevSoundDefMinText));
    EXPECT_EQ(Literal(L"DefMaxDist: 1200.00'"), Shows(dialog, kDlgDevSoundDefMaxText));
    // One entry per Move; the second entry carries both changes. MinDist 30 gives factor 0.3,
    // MaxDist 1200 gives 12, and the range 1200 equals DefDist 100 × 12.
    ASSERT_EQ(2u, s_applied.size());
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
    Move(dialog, kDlgDevSoundFallOff + 1, 100);
    Move(dialog, kDlgDevSoundDefDist + 1, 90);
    FrDestroy(dialog);
}

// Category rows follow kDlgDevSoundFirstCategory in blocks of three ids, like the settings rows.
// Every category starts at 0, and a change shows in its text but calls no apply.
TEST_F(DlgDevSound, CategoriesInOrderChangeWithoutSending) {
    static const wchar_t* const kNames[kDlgDevSoundCategoryCount] = {
        L"default", L"fires",  L"watfall", L"shrine",  L"skillb",  L"skills",  L"skillw",  L"axehit",
        L"hamhit",  L"swohit", L"arrhit",  L"maghit",  L"woosh",   L"plyvoc",  L"monvoc",  L"ambloop",
        L"ambone",  L"feet",   L"chamhit", L"caxehit", L"cmaghit", L"carrhit", L"speech",
    };
    HFrame dialog = Open();
    // Placement is read below, so the layout must run first.
    FrLayoutAll();
    float previousY = 0;
    for (uint32_t k = 0; k < kDlgDevSoundCategoryCount; ++k) {
        SCOPED_TRACE(k);
        int32_t row = kDlgDevSoundFirstCategory + int32_t(3 * k);
        EXPECT_EQ(Literal(kNames[k]), Shows(dialog, row));
        EXPECT_EQ(0, SliderValue(dialog, row + 1));
        EXPECT_EQ(Literal(L"0"), Shows(dialog, row + 2));
        // The range reaches down to -4000 (a value outside it is the
        // slider's assertion).
        FrSend(FrGetChild(dialog, row + 1), kCtlSliderSetValue, -4000);
        EXPECT_EQ(-4000, SliderValue(dialog, row + 1));
        Vec2 position = {}, size = {}, parentSize = {};
        uint32_t anchors = 0;
        FrGetPlacementInfo(FrGetChild(dialog, row + 1), &position, &size, &parentSize, &anchors);
        EXPECT_FLOAT_EQ(84, position.x);
        EXPECT_FLOAT_EQ(256, size.x);
        // The first row has no previous row to measure from.
        if (k)
            EXPECT_FLOAT_EQ(24, position.y - previousY);
        previousY = position.y;
    }
    // Category 5 ("skills"); its slider is at the row's id + 1 and its text at + 2.
    Move(dialog, kDlgDevSoundFirstCategory + 3 * 5 + 1, -1234);
    EXPECT_EQ(Literal(L"-1234"), Shows(dialog, kDlgDevSoundFirstCategory + 3 * 5 + 2));
    EXPECT_TRUE(s_applied.empty());
    FrDestroy(dialog);
}

using DlgDevSoundDeathTest = DlgDevSound;

TEST_F(DlgDevSoundDeathTest, OpeningTwiceAtOnce) {
    HFrame first = Open();
    // The second opening fails an assertion whose message names the sound dialog's source file;
    // the first dialog is then destroyed as usual.
    EXPECT_DEATH(Open(), "UiDevSound.cpp");
    FrDestroy(first);
}

// ---- text styles

// The dialog frame reads the preferences: a loaded, empty store.
class DlgDevText : public DlgDevSound {
protected:
    void SetUp() override {
        DlgDevSound::SetUp();
        PrResetForTest();
        PrStoreGet()->loaded = 1;
    }
    void TearDown() override {
        DlgDevSound::TearDown();
        PrResetForTest();
    }
};

// Returns an empty string when the control gives no characters, and reads the data up to its
// terminator otherwise.
std::wstring SourceOf(HFrame text, uint32_t code) {
    Array<wchar_t> source;
    FrSendMessage(text, code, 0, uintptr_t(&source));
    return source.count ? std::wstring(source.data) : std::wstring();
}

// Test rows give style s the font s % 8 and the colour (10 + s, 0x20, 0xAB). Style 3 therefore
// shows 0xD20AB (13, 32, 171), and its font 9 has no name, so it shows "?".
TEST_F(DlgDevText, ListsEveryStyleAndTheColourNames) {
    // Rows of the test's own: style 1 with bold and shadow, 2 with a bit
    // that has no name, 3 in a font outside the eight, 12 without a name.
    std::vector<ConstFont::CTxtStyle> rows;
    for (uint32_t s = 0; s < kConstTxtStyleCount; ++s)
        rows.push_back({s, s % 8, 0, 10 + s, 0x20, 0xAB, L""});
    rows[1].effects = 0x11;
    rows[2].effects = 0x200;
    rows[3].font = 9;
    ConstTableSwap styles(ConstTxtStyleTable(), rows);
    HFrame dialog = FrCreate(0, 0, 9, DlgDevTextProc, 0, nullptr);
    EXPECT_STREQ(L"DlgDevText", FrGetCaption(dialog));
    HFrame panel = FrGetChild(dialog, 0);
    ASSERT_NE(0u, panel);
    EXPECT_TRUE(FrHasHandler(panel, UiCtlPanelProc)) << "the list stands on the product's panel";
    HFrame list = FrGetChild(panel, 0);
    ASSERT_NE(0u, list);
    const float height = FrFontGetHeight(0);
    static const struct {
        uint32_t style;
        const wchar_t* head;     // style and font lines
        const wchar_t* effects;  // the effects line
    } kCases[] = {
        {0, L"    * Style: BODY (0)\n    * Font: BODY (0)\n", L"    * Effects: 0\n"},
        {1, L"    * Style: BODY_EMPHASIS (1)\n    * Font: BODY_EMPHASIS (1)\n",
         L"    * Effects: 0x11 (Bold, Shadow)\n"},
        {2, L"    * Style: BODY_DEEMPHASIS (2)\n    * Font: TITLEBAR (2)\n", L"    * Effects: 0x200 (?)\n"},
        {3, L"    * Style: CONTROL (3)\n    * Font: ? (9)\n", L"    * Effects: 0\n"},
        {11, L"    * Style: CINECAPTION (11)\n    * Font: HEADER_1 (3)\n", L"    * Effects: 0\n"},
        {12, L"    * Style: ? (12)\n    * Font: HEADER_2 (4)\n", L"    * Effects: 0\n"},
        {14, L"    * Style: ? (14)\n    * Font: BANNER_SUB (6)\n", L"    * Effects: 0\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        // Each style has two list items, its sample at 2 × style and its description at 2 × style
        // + 1. The colour names come after them, from kDlgDevTextFirstColour.
        HFrame sample = CtlFrameListGetItem(list, int32_t(2 * c.style));
        ASSERT_NE(0u, sample);
        EXPECT_EQ(c.style, FrGetFont(sample));
        // The sample text is string 41 in the style's own font; a 0 is added to the source words
        // to match the end of the encoded form.
        EXPECT_EQ(WordsOf(TextEncodeString(41)), [&] {
            Words w;
            for (wchar_t ch : SourceOf(sample, kCtlTextGetSource.code))
                w.push_back(uint16_t(ch));
            w.push_back(0);
            return w;
        }());
        HFrame description = CtlFrameListGetItem(list, int32_t(2 * c.style + 1));
        ASSERT_NE(0u, description);
        wchar_t colour[96], tail[32];
        swprintf(colour, 96, L"    * Color (RGB): 0x%X20AB (%u, 32, 171)\n", 10 + c.style, 10 + c.style);
        swprintf(tail, 32, L"    * Height: %.1f\n\n", double(height));
        EXPECT_EQ(std::wstring(c.head) + c.effects + colour + tail, SourceOf(description, kCtlTextGetDisplay.code));
        uint32_t argb = 0;
        FrSend(description, kCtlTextGetColour, {}, &argb);
        // The description's colour is the same for every style and does not follow the style's own
        // colour.
        EXPECT_EQ(0xFFFEF0C7u, argb);
    }
    static const wchar_t* const kNames[kDlgDevTextColourCount] = {
        L"@CinName",    L"@ItemCommon", L"@ItemEnhance",  L"@ItemUncommon", L"@ItemRare",
        L"@ItemUnique", L"@ItemDull",   L"@ItemBasic",    L"@ItemBonus",    L"@ItemAssign",
        L"@ItemCustom", L"@ItemRestrict", L"@Label",      L"@Quest",        L"@Warning",
    };
    for (uint32_t n = 0; n < kDlgDevTextColourCount; ++n) {
        SCOPED_TRACE(n);
        HFrame item = CtlFrameListGetItem(list, kDlgDevTextFirstColour + int32_t(n));
        ASSERT_NE(0u, item);
        // Every colour-name item uses font 9 and shows its name in the colour it names.
        EXPECT_EQ(9u, FrGetFont(item));
        std::wstring markup = std::wstring(L"<c=") + kNames[n] + L">" + kNames[n] + L"</c>";
        Array<wchar_t> source;
        CtlTextMlGetSource(item, &source);
        Words words;
        for (wchar_t ch : source)
            words.push_back(uint16_t(ch));
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, markup.c_str(), 0)), words);
    }
    FrDestroy(dialog);
}

}  // namespace
