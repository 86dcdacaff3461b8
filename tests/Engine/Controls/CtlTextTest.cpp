/*
 * Tests for the label control on the framework, using a string file that stays unready until
 * Arrive. This lets the tests check a label before and after its encoded text is decoded. P's hook
 * records each child notification's frame, code and wparam in notified, and SetUp clears s_calls
 * once the parent is laid out. The tests cover style bits to alignment flags, the source and
 * display texts, plain text that outranks a late decode, decoding again on a language change,
 * measuring, which setters invalidate which layers, one model per line on layer 6, and tinting the
 * kept models.
 */
#include "CtlText.h"
#include "../Frame/FrTestProcs.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrFont.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "LiveObjectCheck.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

constexpr uint32_t kStrings = 64;
constexpr uint32_t kFileId = 7100;  // the string file of ids 0 to 63

using namespace TestTextFile;

struct Notified {
    HFrame frame;
    uint32_t code;
    uintptr_t wparam;
};

// Labels under a parent P on the framework with its own text context and
// the built-in font; string 40 reads "first", 41 "second".
class CtlText : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    HFrame parent = 0;
    std::vector<Notified> notified;

    // The order matches the markup tests: the property slots come first, the string file is served
    // but not ready, and the framework and parent follow. s_calls is cleared last so the parent's
    // own calls are not counted.
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        const char names[kProcCount + 1] = "PBCQDWXY";
        for (int n = 0; n < kProcCount; ++n) {
            s_behaviour[n] = Behaviour();
            s_behaviour[n].name = names[n];
        }
        s_behaviour[0].hook = [this](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeChildNotify.code)
                return;
            auto* r = reinterpret_cast<const FrNotifyRecord*>(w);
            notified.push_back({r->frame, r->code, r->wparam});
        };
        ServeOneFile(kFileId, kStrings);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == 40)
                writer.Packed(L"first");
            else if (id == 41)
                writer.Packed(L"second");
            else
                writer.Empty();
        }
        // ready is false, so encoded labels stay empty until Arrive.
        s_file = {writer.Bytes(), false};
        ResetFonts();
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        parent = FrCreate(0, 0, 1, P, 0, nullptr);
        FrSetRect(parent, {10, 10}, {600, 400});
        FrLayoutAll();
        s_calls.clear();
    }
    // The hooks are cleared before FrShutdown because they capture this, and Arrive runs after it
    // so pending requests finish before the file ops go.
    void TearDown() override {
        for (Behaviour& b : s_behaviour)
            b.hook = nullptr;
        FrShutdown();
        Arrive();
        ResetFonts();
        TextCacheSetFileOps(nullptr);
        live.Finish();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static void Arrive() {
        s_file.ready = true;
        TextCacheTick(32);
    }
    // text is the creation parameter, and null makes a label with no text. Each label is 300 by 40
    // at {10, 10} in the parent.
    HFrame Label(uint32_t style = 0, const uint16_t* text = nullptr) {
        HFrame f = FrCreate(parent, style, 2, CtlTextProc, uintptr_t(text), nullptr);
        FrSetRect(f, {10, 10}, {300, 40});
        FrLayoutAll();
        return f;
    }
    // Paints whatever waits, so that a later clear shows.
    static void Paint() { FrContentUpdate(0.02f); }
    // This is the mask of the label's layers waiting to be drawn. A change to the text alone shows
    // 0x40, the bit of layer 6 where the text models go.
    static uint32_t Waiting(HFrame f) { return FrGetRecord(f)->content.invalid; }
    // The array always ends with a zero, which is checked. It is returned without that zero, and
    // an empty array yields "".
    static std::wstring Display(HFrame f) {
        Array<wchar_t> text;
        CtlTextGetDisplayText(f, &text);
        EXPECT_FALSE(text.Empty());
        EXPECT_EQ(0, text.Last());
        return std::wstring(text.Data(), text.Count() ? text.Count() - 1 : 0);
    }
    // The source is returned word for word, terminator included. A label without text therefore
    // gives {0}.
    static std::vector<uint16_t> Source(HFrame f) {
        Array<wchar_t> text;
        FrSend(f, kCtlTextGetSource, {}, &text);
        std::vector<uint16_t> words;
        for (wchar_t c : text)
            words.push_back(uint16_t(c));
        return words;
    }
    // The do-while pushes the terminating zero too, so the result compares equal to Source.
    static std::vector<uint16_t> Words(const uint16_t* encoded) {
        std::vector<uint16_t> words;
        do
            words.push_back(*encoded);
        while (*encoded++);
        return words;
    }
    std::vector<Notified> NotifiedWith(uint32_t code) const {
        std::vector<Notified> out;
        for (const Notified& n : notified)
            if (n.code == code)
                out.push_back(n);
        return out;
    }
    // Reads the first part's 4 colour bytes as one uint32.
    static uint32_t PartColour(HHandle model) {
        uint32_t colour;
        memcpy(&colour, GrModelFromHandle(model)->parts[0].colour, 4);
        return colour;
    }
};

using CtlTextDeathTest = CtlText;

// Each alignment bit maps to one flag, and set bits combine by OR. For example, 0x4000 | 0x20000 |
// 0x80000 gives 1 | 4 | 16 = 21.
TEST(CtlTextAlign, StyleBitsGiveTheLayoutFlags) {
    static const struct {
        uint32_t style, align;
    } kCases[] = {
        {0, 0},          {0x4000, 1},       {0x8000, 2},   {0x20000, 4}, {0x10000, 8},
        {0x80000, 16},   {0x4000 | 0x20000 | 0x80000, 1 | 4 | 16},
        {0x100000 | 0x1000 | 0x1, 0},  // the tint, tab-stop and hidden bits are not alignment
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(c.align, CtlTextAlignOf(c.style));
    }
}

// Paint runs before Arrive, so Waiting afterwards shows only what the decode invalidated: the text
// layer's 0x40. Arrival gives one decoded note with wparam 0 and one measure notice. It changes
// the display text but not the source.
TEST_F(CtlText, DisplayTextIsEmptyUntilDecodedAndTheSourceIsTheEncodedString) {
    const std::vector<uint16_t> encoded = Words(TextEncodeString(40));
    HFrame f = Label(0, encoded.data());
    EXPECT_EQ(L"", Display(f));
    EXPECT_EQ(encoded, Source(f));
    Paint();
    notified.clear();
    Arrive();
    EXPECT_EQ(L"first", Display(f));
    // The display text goes after the source, which stays as it was.
    EXPECT_EQ(encoded, Source(f));
    std::vector<Notified> decoded = NotifiedWith(kCtlTextNotifyDecoded.code);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(f, decoded[0].frame);
    EXPECT_EQ(0u, decoded[0].wparam);
    EXPECT_EQ(1u, NotifiedWith(kFrNotifyMeasure.code).size());
    EXPECT_EQ(0x40u, Waiting(f));
    // The label takes no mouse input.
    EXPECT_EQ(0u, FrMouseGetFlags(f));
}

// The file is made ready before the label, so SetText decodes on the next cache tick. Plain text
// shows at once and becomes the source as well.
TEST_F(CtlText, SetTextDecodesAgainAndPlainTextShowsAsItIs) {
    s_file.ready = true;
    HFrame f = Label();
    EXPECT_EQ(L"", Display(f));
    EXPECT_EQ(std::vector<uint16_t>{0}, Source(f));
    CtlTextSetText(f, TextEncodeString(41));
    TextCacheTick(32);
    EXPECT_EQ(L"second", Display(f));
    CtlTextSetPlainText(f, L"plain words");
    EXPECT_EQ(L"plain words", Display(f));
    Array<wchar_t> source;
    FrSend(f, kCtlTextGetSource, {}, &source);
    EXPECT_EQ(L"plain words", std::wstring(source.Data()));
}

// The plain text is set while the decode of string 40 is still pending. When that decode arrives,
// it neither replaces "newer" nor sends a decoded note.
TEST_F(CtlText, DecodedTextArrivingAfterPlainTextIsDropped) {
    HFrame f = Label(0, TextEncodeString(40));
    CtlTextSetPlainText(f, L"newer");
    Arrive();
    EXPECT_EQ(L"newer", Display(f));
    EXPECT_TRUE(NotifiedWith(kCtlTextNotifyDecoded.code).empty());
}

TEST_F(CtlText, LanguageChangeDecodesAgainWithTheRecordsFlag) {
    const std::vector<uint16_t> encoded = Words(TextEncodeString(40));
    HFrame f = Label(0, encoded.data());
    Arrive();
    notified.clear();
    // This record goes with broadcast 64 later, once the label holds plain text.
    const uint32_t record[2] = {3, 1};
    FrSetLanguage(3, 3);  // the language's own change: no font reset, flag 1
    // The text is cached now: it arrives within the broadcast.
    std::vector<Notified> decoded = NotifiedWith(kCtlTextNotifyDecoded.code);
    ASSERT_EQ(1u, decoded.size());
    EXPECT_EQ(1u, decoded[0].wparam);
    EXPECT_EQ(L"first", Display(f));
    EXPECT_EQ(encoded, Source(f));
    // Plain text has nothing to decode.
    CtlTextSetPlainText(f, L"plain");
    notified.clear();
    // After plain text is set, this broadcast produces no decoded note and leaves the text as it
    // is.
    FrBroadcastFramework(64, uintptr_t(record), 0);
    EXPECT_TRUE(NotifiedWith(kCtlTextNotifyDecoded.code).empty());
    EXPECT_EQ(L"plain", Display(f));
}

// With no text, a plain label measures 0 by 0. A kCtlTextOneLine label keeps one font height of
// height and still has zero width.
TEST_F(CtlText, MeasureWithoutTextIsOneLineHighOnlyForSingleLineLabels) {
    HFrame plain = Label();
    HFrame single = Label(kCtlTextOneLine);
    Vec2 size;
    FrMeasure(&size, plain, {300, 100});
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    FrMeasure(&size, single, {300, 100});
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(FrGetFontHeight(single), size.y);
    EXPECT_GT(size.y, 0.0f);
}

// Measure must equal FrMeasureText of the display text in the same 40-wide room with the label's
// own alignment flags, for both the multi-line and the one-line style.
TEST_F(CtlText, MeasureLaysTheDisplayTextOutInTheAvailableSize) {
    const wchar_t* text = L"two words";
    static const uint32_t kStyles[] = {0, kCtlTextOneLine};
    for (uint32_t style : kStyles) {
        SCOPED_TRACE(style);
        HFrame f = Label(style);
        CtlTextSetPlainText(f, text);
        Vec2 want, got;
        FrRect narrow = {0, 0, 40, 300};
        FrMeasureText(&want, f, text, -1, &narrow, CtlTextAlignOf(style), -1, 0, nullptr);
        FrMeasure(&got, f, {40, 300});
        EXPECT_FLOAT_EQ(want.x, got.x);
        EXPECT_FLOAT_EQ(want.y, got.y);
        FrDestroy(f);
    }
}

// The colour and effects setters compare against what is set: a change invalidates only 0x40,
// while the same value after a paint invalidates nothing and sends no measure notice. A new font
// invalidates kFrAllLayers.
TEST_F(CtlText, SameColourOrEffectsTwiceLeavesTheLayer) {
    HFrame f = Label();
    CtlTextSetPlainText(f, L"ab");
    Paint();
    ASSERT_EQ(0u, Waiting(f));
    uint32_t colour = 0xff3366ccu;
    FrSend(f, kCtlTextSetColour, &colour);
    EXPECT_EQ(0x40u, Waiting(f));
    EXPECT_EQ(colour, FrAsk(f, kCtlTextGetColour));
    Paint();
    FrSend(f, kCtlTextSetColour, &colour);
    EXPECT_EQ(0u, Waiting(f));
    s_calls.clear();
    FrSend(f, kCtlTextSetEffects, kFrTextShadow);
    EXPECT_EQ(0x40u, Waiting(f));
    Paint();
    notified.clear();
    FrSend(f, kCtlTextSetEffects, kFrTextShadow);
    EXPECT_EQ(0u, Waiting(f));
    EXPECT_TRUE(NotifiedWith(kFrNotifyMeasure.code).empty());
    // A new font repaints everything.
    FrSetFont(f, 0);
    EXPECT_EQ(kFrAllLayers, Waiting(f));
}

// With no text, layer 6 stays empty. "one\ntwo" paints two models, one per line.
TEST_F(CtlText, PaintPutsOneModelPerLineOnLayerSix) {
    HFrame f = Label();
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
    CtlTextSetPlainText(f, L"one\ntwo");
    Paint();
    EXPECT_EQ(2u, FrGetLayerModelCount(f, 6));
}

// A kCtlTextTinted label starts with part colour 0xffffffff. SetTint rewrites the colour of the
// same model in place, invalidating nothing and making no new layout.
TEST_F(CtlText, TintRecoloursTheKeptModelsWithoutANewLayout) {
    HFrame f = Label(kCtlTextTinted);
    CtlTextSetPlainText(f, L"tinted");
    Paint();
    const Array<HHandle>& layer = FrGetRecord(f)->content.layers[6];
    ASSERT_EQ(1u, layer.Count());
    const GrModel* model = GrModelFromHandle(layer[0]);
    EXPECT_EQ(0xffffffffu, PartColour(layer[0]));
    uint32_t tint = 0x80ff8040u;
    FrSend(f, kCtlTextSetTint, &tint);
    EXPECT_EQ(0u, Waiting(f));
    ASSERT_EQ(1u, layer.Count());
    EXPECT_EQ(model, GrModelFromHandle(layer[0]));
    EXPECT_EQ(tint, PartColour(layer[0]));
    // A new paint keeps the tint.
    FrClearContentLayers(f, 0x40);
    Paint();
    ASSERT_EQ(1u, layer.Count());
    EXPECT_EQ(tint, PartColour(layer[0]));
}

TEST_F(CtlTextDeathTest, MisuseAsserts) {
    HFrame f = Label();
    uint32_t tint = 0;
    // The label here has style 0, without kCtlTextTinted, and SetTint with a valid pointer still
    // ends the process. The other calls pass null buffers or texts.
    EXPECT_EXIT(FrSend(f, kCtlTextSetTint, &tint), testing::ExitedWithCode(1), "CtlText");
    EXPECT_EXIT(FrSend(f, kCtlTextGetSource, {}, nullptr), testing::ExitedWithCode(1), "CtlText");
    EXPECT_EXIT(FrSend(f, kCtlTextGetColour, {}, nullptr), testing::ExitedWithCode(1), "CtlText");
    EXPECT_EXIT(CtlTextSetText(f, nullptr), testing::ExitedWithCode(1), "CtlText");
    EXPECT_EXIT(CtlTextSetPlainText(f, nullptr), testing::ExitedWithCode(1), "CtlText");
    EXPECT_EXIT(CtlTextGetDisplayText(f, nullptr), testing::ExitedWithCode(1), "CtlText");
}

}  // namespace
