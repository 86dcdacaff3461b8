/*
 * Tests for the text button control on the CtlControls fixture. Each test makes one focused button
 * with Link, drives it with key, mouse and message calls, then checks the child notifications
 * recorded in notes, the text it hands back, its measured size and the models it paints on layer
 * 6. Link clears notes after creating the button, so every expectation counts only what the test
 * itself caused. The death test expects each null buffer or null text to end the process with exit
 * code 1 and a message naming CtlTextBtn.
 */
#include "CtlDef.h"
#include "CtlTestSupport.h"
#include "CtlTextButton.h"
#include "FrContent.h"
#include "FrText.h"
#include <string>

namespace {

using namespace CtlTest;

// Click at kInside counts as a click on the button, and a release at kOutside does not, so the
// first point lies on the button and the second off it.
constexpr Vec2 kInside = {200, 480};
constexpr Vec2 kOutside = {900, 480};

class CtlTextBtn : public CtlControls {
protected:
    // With a null text the button keeps no text, which the length and measure tests need. Focus is
    // set so that the key downs reach it, and notes are cleared so creation notices are not
    // counted.
    HFrame Link(uint32_t style = 0, const wchar_t* text = L"link") {
        HFrame f = Control(CtlTextBtnProc, style);
        if (text)
            CtlTextBtnSetPlainText(f, text, 1000);
        FrSetFocus(f);
        notes.clear();
        return f;
    }
    std::wstring Text(HFrame f) {
        // Only the first character is '?', so an empty result proves GetText wrote a terminator
        // rather than leaving the buffer as it was.
        wchar_t buffer[64] = {L'?'};
        CtlTextBtnGetText(f, buffer, 64);
        return buffer;
    }
};
using CtlTextBtnDeathTest = CtlTextBtn;

// Keys 20, 21 and 105 each give one notification with code 6 on key up and none on key down. notes
// and got are cleared per key, so each check sees only that key's events.
TEST_F(CtlTextBtn, ClickKeysNotifyOnKeyUp) {
    static const uint32_t kKeys[] = {20, 21, 105};
    HFrame f = Link();
    for (uint32_t key : kKeys) {
        SCOPED_TRACE(key);
        notes.clear();
        got.clear();
        KeyDown(key);
        EXPECT_EQ("", NoteCodes());
        KeyUp(key);
        EXPECT_EQ("6", NoteCodes());
    }
    // Another key is not a click.
    notes.clear();
    KeyDown('A');
    KeyUp('A');
    EXPECT_EQ("", NoteCodes());
    (void)f;
}

// With kCtlTextBtnClickOnPress the notice comes on the key down and the key up adds none. A mouse
// down whose last argument is 1 gives one clicked note with lparam 1, and the release adds no
// second one.
TEST_F(CtlTextBtn, ClickOnPressStyleNotifiesOnPressOnly) {
    Link(kCtlTextBtnClickOnPress);
    KeyDown(20);
    EXPECT_EQ("6", NoteCodes());
    KeyUp(20);
    EXPECT_EQ("6", NoteCodes());
    notes.clear();
    Down(kLeft, kInside, kLeftBit, 1);
    ASSERT_EQ(1u, NotesWith(kCtlTextBtnNotifyClicked.code).size());
    EXPECT_EQ(1u, NotesWith(kCtlTextBtnNotifyClicked.code)[0].lparam);  // the double-click flag
    Up(kLeft, kInside, 0);
    EXPECT_EQ(1u, NotesWith(kCtlTextBtnNotifyClicked.code).size());
}

// Only a press and a release both inside give a click. A release at kOutside after dragging out
// gives none.
TEST_F(CtlTextBtn, MouseClickRules) {
    HFrame f = Link();
    Click(kInside);
    EXPECT_EQ(1u, NotesWith(kCtlTextBtnNotifyClicked.code).size());
    // Released outside: nothing.
    notes.clear();
    Down(kLeft, kInside, kLeftBit);
    Move(kOutside, kLeftBit);
    Up(kLeft, kOutside, 0);
    EXPECT_TRUE(NotesWith(kCtlTextBtnNotifyClicked.code).empty());
    // Code 70 while held: nothing; after the release it clicks.
    Down(kLeft, kInside, kLeftBit);
    notes.clear();
    FrSend(f, kCtlTextBtnClick);
    EXPECT_TRUE(NotesWith(kCtlTextBtnNotifyClicked.code).empty());
    Up(kLeft, kInside, 0);
    notes.clear();
    FrSend(f, kCtlTextBtnClick);
    EXPECT_EQ(1u, NotesWith(kCtlTextBtnNotifyClicked.code).size());
}

// Moving to {900, 700} first leaves the pointer off the button, so the move to kInside is an
// entry. Entry and leave then give hover notes with wparam 1 and 0, in that order.
TEST_F(CtlTextBtn, EnterAndLeaveNotify) {
    Link();
    Move({900, 700});
    notes.clear();
    Move(kInside);
    Move(kOutside);
    std::vector<Note> hover = NotesWith(kCtlTextBtnNotifyHover.code);
    ASSERT_EQ(2u, hover.size());
    EXPECT_EQ(1u, hover[0].wparam);
    EXPECT_EQ(0u, hover[1].wparam);
}

// Each case checks that the text is cut to at most max characters and that GetLength equals the
// shown length. For example {"abcdef", 3} shows "abc" with length 3, and max 0 shows "" with
// length 0.
TEST_F(CtlTextBtn, PlainTextIsCutToTheMaximumLength) {
    HFrame f = Link(0, nullptr);
    EXPECT_EQ(L"", Text(f));
    EXPECT_EQ(0u, FrAsk(f, kCtlTextBtnGetLength));
    static const struct {
        const wchar_t* text;
        uint32_t max;
        const wchar_t* shown;
    } kCases[] = {{L"abcdef", 3, L"abc"}, {L"abc", 10, L"abc"}, {L"abc", 0, L""}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.max);
        CtlTextBtnSetPlainText(f, c.text, c.max);
        EXPECT_EQ(c.shown, Text(f));
        EXPECT_EQ(wcslen(c.shown), FrAsk(f, kCtlTextBtnGetLength));
    }
    // The copy stops at the buffer's capacity.
    CtlTextBtnSetPlainText(f, L"abcdef", 100);
    // A buffer of 4 takes three characters and the terminator, so "abcdef" comes back as "abc".
    wchar_t small[4];
    CtlTextBtnGetText(f, small, 4);
    EXPECT_EQ(std::wstring(L"abc"), small);
}

// The getters and setters pass the ARGB colour through a pointer. A new button reads 0xff64beeb
// and 0xff78d2ff before any setter runs.
TEST_F(CtlTextBtn, DefaultsAndSetters) {
    HFrame f = Link();
    uint32_t colour = 0, hover = 0;
    FrSend(f, kCtlTextBtnGetColour, &colour);
    FrSend(f, kCtlTextBtnGetHoverColour, &hover);
    EXPECT_EQ(0xff64beebu, colour);
    EXPECT_EQ(0xff78d2ffu, hover);
    uint32_t red = 0xffff0000u, green = 0xff00ff00u;
    FrSend(f, kCtlTextBtnSetColour, &red);
    FrSend(f, kCtlTextBtnSetHoverColour, &green);
    FrSend(f, kCtlTextBtnGetColour, &colour);
    FrSend(f, kCtlTextBtnGetHoverColour, &hover);
    EXPECT_EQ(red, colour);
    EXPECT_EQ(green, hover);
}

// The pointer starts off the button, so the first paint uses the plain colour. After the move
// inside, the repaint uses the hover colour. Each paint leaves exactly one model on layer 6.
TEST_F(CtlTextBtn, DrawsInTheColourAndTheHoverColour) {
    HFrame f = Link(0, L"HM");
    Move({900, 700});
    Paint();
    ASSERT_EQ(1u, Layer(f, 6).Count());
    EXPECT_EQ(std::set<uint32_t>{Ink(0xff64beebu)}, InkColours(Layer(f, 6)[0]));
    Move(kInside);
    Paint();
    ASSERT_EQ(1u, Layer(f, 6).Count());
    EXPECT_EQ(std::set<uint32_t>{Ink(0xff78d2ffu)}, InkColours(Layer(f, 6)[0]));
}

TEST_F(CtlTextBtn, MeasureIsTheTextsExtentOrNothing) {
    HFrame f = Link(0, nullptr);
    // size starts at {1, 1}, so the zeros prove that measure wrote them for a button without text.
    Vec2 size = {1, 1};
    FrMeasure(&size, f, {500, 300});
    EXPECT_EQ(0.0f, size.x);
    EXPECT_EQ(0.0f, size.y);
    CtlTextBtnSetPlainText(f, L"some words", 100);
    Vec2 want;
    FrRect room = {0, 0, 60, 300};
    // The expected size is the text laid out in the same 60-wide room with kCtlTextBtnAlign, so
    // the button adds nothing around its text.
    FrMeasureText(&want, f, L"some words", -1, &room, 0, -1, kCtlTextBtnAlign, nullptr);
    FrMeasure(&size, f, {60, 300});
    EXPECT_FLOAT_EQ(want.x, size.x);
    EXPECT_FLOAT_EQ(want.y, size.y);
}

// With kCtlTextBtnKeepModels, SetTint writes the tint into the first part colour of the model
// already on layer 6, without a new paint. The 4 bytes are read with memcpy.
TEST_F(CtlTextBtn, TintColoursTheKeptModels) {
    HFrame f = Link(kCtlTextBtnKeepModels, L"tint");
    Paint();
    ASSERT_EQ(1u, Layer(f, 6).Count());
    uint32_t tint = 0x80ff8040u;
    FrSend(f, kCtlTextBtnSetTint, &tint);
    uint32_t colour;
    memcpy(&colour, GrModelFromHandle(Layer(f, 6)[0])->parts[0].colour, 4);
    EXPECT_EQ(tint, colour);
}

TEST_F(CtlTextBtn, BaseIsTheControlDefault) {
    HFrame f = Link();
    EXPECT_TRUE(FrHasHandler(f, CtlDefControlProc));
}

// Each misuse passes null where a buffer or text is required. GetLength is sent with a null
// parameter, and the text calls get a null pointer.
TEST_F(CtlTextBtnDeathTest, MisuseAsserts) {
    HFrame f = Link();
    EXPECT_EXIT(FrSend(f, kCtlTextBtnGetLength, nullptr), testing::ExitedWithCode(1), "CtlTextBtn");
    EXPECT_EXIT(CtlTextBtnGetText(f, nullptr, 4), testing::ExitedWithCode(1), "CtlTextBtn");
    EXPECT_EXIT(CtlTextBtnSetText(f, nullptr), testing::ExitedWithCode(1), "CtlTextBtn");
    EXPECT_EXIT(CtlTextBtnSetPlainText(f, nullptr, 3), testing::ExitedWithCode(1), "CtlTextBtn");
}

}  // namespace
