/*
 * Tests the button control procedure, CtlBtnProc, by driving buttons with simulated mouse and key
 * input, direct control codes and paint passes. Each test then checks the notification codes the
 * fixture records, the checked and pressed queries, and the models on the frame's layers. Button
 * builds each control and gives it a caption. Draw advances the fixture clock and dispatches a
 * draw event, which is what lets the blink timer tick. The tests cover click rules for the push,
 * click-on-press, check box and radio styles, caption mnemonics, keys registered by style,
 * blinking, measuring, insets, layout under a skin with uneven insets, and state colours.
 */
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlTestSupport.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrText.h"
#include "FrTimer.h"
#include <string>

namespace {

using namespace CtlTest;

// kInside is a screen point over a button placed at Button's default x0 of 100. Moving to kOutside
// releases the press, so that point lies outside the button.
constexpr Vec2 kInside = {200, 480};
constexpr Vec2 kOutside = {900, 480};

class CtlBtn : public CtlControls {
protected:
    // A null caption skips setting text and leaves the button with no caption, which the measure
    // test relies on. Several buttons in one test need distinct x0 and id values.
    HFrame Button(uint32_t style = 0, const wchar_t* caption = L"Button", float x0 = 100, int32_t id = 2) {
        HFrame f = Control(CtlBtnProc, style, 0, x0, 200, id);
        if (caption)
            CtlBtnSetPlainText(f, caption);
        return f;
    }
    // Both read the state through FrAsk. The death test shows that sending these codes with a null
    // out pointer asserts.
    static uint32_t Checked(HFrame f) { return FrAsk(f, kCtlBtnGetChecked); }
    static uint32_t Pressed(HFrame f) { return FrAsk(f, kCtlBtnGetPressed); }
    // The clock is advanced by ms before the draw event carries the same ms, so timers that are
    // due fire in this call. counters is a zeroed array handed in with the event.
    void Draw(uint32_t ms) {
        Step(ms);
        uint32_t counters[2] = {};
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
};
using CtlBtnDeathTest = CtlBtn;

TEST_F(CtlBtn, ClickRules) {
    HFrame f = Button();
    Click(kInside);
    EXPECT_EQ("6", NoteCodes());
    // A release away from the button does not click.
    notes.clear();
    // Pressed follows the mouse while the button is held. Leaving clears it, and the release
    // outside then sends no notification.
    Down(kLeft, kInside, kLeftBit);
    EXPECT_EQ(1u, Pressed(f));
    Move(kOutside, kLeftBit);
    EXPECT_EQ(0u, Pressed(f));
    Up(kLeft, kOutside, 0);
    EXPECT_EQ("", NoteCodes());
    // Code 70 while the mouse holds the button does nothing.
    Down(kLeft, kInside, kLeftBit);
    FrSend(f, kCtlBtnClick);
    EXPECT_EQ("", NoteCodes());
    // The release inside still clicks, so the code sent while held neither clicked nor cancelled
    // the press.
    Up(kLeft, kInside, 0);
    EXPECT_EQ("6", NoteCodes());
    notes.clear();
    // With no press in progress, the same code clicks at once and notifies just like a mouse
    // click.
    FrSend(f, kCtlBtnClick);
    EXPECT_EQ("6", NoteCodes());
    // Disabled, nothing clicks or presses it.
    FrEnable(f, 0);
    notes.clear();
    FrSend(f, kCtlBtnClick);
    Click(kInside);
    EXPECT_EQ(0u, Pressed(f));
    EXPECT_EQ("", NoteCodes());
}

// notes is not cleared between the press and the release. The unchanged "6" therefore proves the
// release added no second notification.
TEST_F(CtlBtn, ClickOnPressStyleClicksOnceOnThePress) {
    Button(kCtlBtnClickOnPress);
    Down(kLeft, kInside, kLeftBit);
    EXPECT_EQ("6", NoteCodes());
    Up(kLeft, kInside, 0);
    EXPECT_EQ("6", NoteCodes());
}

// A click on a check box sends 7 then 6 when it becomes checked, and 8 then 6 when it becomes
// unchecked. kCtlBtnSetChecked changes the state without any notification.
TEST_F(CtlBtn, CheckBoxTogglesWithNotificationsAndCode71SetsSilently) {
    HFrame f = Button(kCtlBtnCheckBox);
    Click(kInside);
    EXPECT_EQ(1u, Checked(f));
    EXPECT_EQ("7 6", NoteCodes());
    notes.clear();
    FrSend(f, kCtlBtnClick);
    EXPECT_EQ(0u, Checked(f));
    EXPECT_EQ("8 6", NoteCodes());
    notes.clear();
    // Any nonzero value checks the box: 5 reads back as 1, and only 0 unchecks it.
    static const uint32_t kValues[] = {1, 5, 0};
    static const uint32_t kWant[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        FrSend(f, kCtlBtnSetChecked, kValues[i]);
        EXPECT_EQ(kWant[i], Checked(f));
    }
    EXPECT_EQ("", NoteCodes());
}

// Radio buttons in creation order; 'S' starts a group, 'x' is not a button.
// Every button starts checked, then button `clicked` is clicked: `after`
// shows which are still checked (1), '-' for the other frame.
TEST_F(CtlBtn, RadioClickUnchecksItsGroupSilently) {
    static const struct {
        const char* layout;
        int clicked;
        const char* after;
    } kCases[] = {
        {"SrrSr", 2, "00111"},   // back to the group start, included; forward to the next start
        {"Srrrr", 0, "10000"},   // from the start forward to the end
        {"rrrrr", 2, "00100"},   // no start: back to the first sibling
        {"SxrrSr", 3, "1-0111"}, // a frame that is not a button ends the walk back
        {"Srrxr", 1, "010-1"},  // and the walk forward
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layout);
        std::vector<HFrame> frames;
        for (int i = 0; c.layout[i]; ++i) {
            // The frames are created in layout order, each 150 to the right of the last, which is
            // the order the group walk follows.
            float x0 = 10 + 150 * i;
            if (c.layout[i] == 'x') {
                // The non-button frame takes the index of its 'x' in the layout and shows as '-'
                // in after.
                frames.push_back(Control(X, 0, 0, x0, 100, 10 + i));
                continue;
            }
            uint32_t style = kCtlBtnRadio | (c.layout[i] == 'S' ? uint32_t(kCtlBtnGroupStart) : 0u);
            HFrame f = Control(CtlBtnProc, style, 0, x0, 100, 10 + i);
            // Every radio starts checked, so each one the click unchecks shows as 0.
            FrSend(f, kCtlBtnSetChecked, 1);
            frames.push_back(f);
        }
        notes.clear();
        // Worked case "SrrSr" with button 2 clicked: the walk back stops at the group start at
        // index 0 and includes it; the walk forward stops before the next start at index 3.
        // Indexes 0 and 1 are unchecked, and index 2 stays checked, giving "00111".
        FrSend(frames[c.clicked], kCtlBtnClick);
        std::string after;
        for (size_t i = 0; i < frames.size(); ++i)
            after += c.layout[i] == 'x' ? '-' : char('0' + Checked(frames[i]));
        // The clicked one was checked already: nothing tells of a change.
        EXPECT_EQ(c.after, after);
        // Only the click's own code appears: the siblings the click unchecked send no 8.
        EXPECT_EQ("6", NoteCodes());
        for (HFrame f : frames)
            FrDestroy(f);
    }
}

// a's group-start style puts b in the same group, so clicking b checks it with 7 then 6 and
// silently unchecks a.
TEST_F(CtlBtn, RadioClickChecksWithNotification) {
    HFrame a = Button(kCtlBtnRadio | kCtlBtnGroupStart, L"a", 100, 2);
    HFrame b = Button(kCtlBtnRadio, L"b", 400, 3);
    FrSend(a, kCtlBtnClick);
    EXPECT_EQ("7 6", NoteCodes());
    notes.clear();
    FrSend(b, kCtlBtnClick);
    EXPECT_EQ("7 6", NoteCodes());
    EXPECT_EQ(0u, Checked(a));
    EXPECT_EQ(1u, Checked(b));
}

// The engine's key codes of letters and digits are their ASCII codes.
TEST_F(CtlBtn, MnemonicIsTheLetterOrDigitAfterTheFirstUnderscore) {
    // "op_en" maps to 'E', so a lowercase letter matches its uppercase key code. "x_y_z" gives 'Y'
    // because only the first underscore counts. "_!bang" and "end_" have no letter or digit after
    // it, so they get no mnemonic.
    static const struct {
        const wchar_t* caption;
        uint32_t key;  // 0: none
    } kCases[] = {
        {L"_Save", 'S'}, {L"op_en", 'E'}, {L"_9 lives", '9'}, {L"x_y_z", 'Y'},
        {L"plain", 0},   {L"_!bang", 0},  {L"end_", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.caption, c.caption + wcslen(c.caption)));
        HFrame f = Button(0, c.caption);
        std::string clicks;
        // The scan covers '0' to '9' and 'A' to 'Z'. Each key is tried without modifiers and with
        // Alt, so a mnemonic that answers both ways adds its character twice, which is what the
        // two-character expectation checks.
        for (uint32_t key = '0'; key <= 'Z'; ++key) {
            if (key > '9' && key < 'A')
                continue;
            for (uint32_t mods : {0u, uint32_t(kEvtModAlt)}) {
                notes.clear();
                KeyDown(key, 0, mods);
                KeyUp(key, mods);
                if (!NotesWith(kCtlBtnNotifyClicked.code).empty())
                    clicks += char(key);
            }
        }
        EXPECT_EQ(c.key ? std::string(2, char(c.key)) : std::string(), clicks);
        FrDestroy(f);
    }
}

// The new caption replaces the mnemonic: 'A' from the old caption no longer clicks, while 'C'
// does.
TEST_F(CtlBtn, MnemonicFollowsANewCaption) {
    HFrame f = Button(0, L"_Apply");
    CtlBtnSetPlainText(f, L"_Cancel");
    notes.clear();
    KeyDown('A');
    EXPECT_EQ("", NoteCodes());
    KeyDown('C');
    EXPECT_EQ("6", NoteCodes());
}

TEST_F(CtlBtn, StyleRegistersItsKeys) {
    static const struct {
        uint32_t style;
        const char* clicking;  // of Escape, Enter, Space, keypad Enter
    } kCases[] = {
        {0, "0000"},
        {kCtlBtnKeyEscape, "1000"},
        {kCtlBtnKeysDefault, "0111"},
        {kCtlBtnKeysPlain, "0111"},
    };
    // The key codes are listed in the order named on clicking. The default and plain key styles
    // both answer Enter, Space and keypad Enter but not Escape.
    static const uint32_t kKeys[] = {9, 20, 21, 105};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame f = Button(c.style, L"keys");
        std::string clicking;
        for (uint32_t key : kKeys) {
            notes.clear();
            KeyDown(key);
            KeyUp(key);
            clicking += NotesWith(kCtlBtnNotifyClicked.code).empty() ? '0' : '1';
        }
        EXPECT_EQ(c.clicking, clicking);
        FrDestroy(f);
    }
}

TEST_F(CtlBtn, BlinkHidesTheCaptionEveryOtherTick) {
    HFrame f = Button(0, L"blink");
    Paint();
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 6));
    // As traced below, each 150 ms Draw passes one tick of the 0.1 s interval and flips the phase
    // once. Starting the blink hides the caption at once, one tick shows it, two more leave it
    // shown, and one more hides it.
    float interval = 0.1f;
    FrSend(f, kCtlBtnSetBlink, &interval);
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
    Draw(150);
    Paint();
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 6));
    Draw(150);
    Draw(150);
    Paint();
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 6));
    Draw(150);
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
    // Three ticks in all: stopping flips the phase once more, so the
    // caption stays hidden until blinking starts again.
    Draw(150);
    FrSend(f, kCtlBtnSetBlink, nullptr);
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
    Draw(150);
    Draw(150);
    Paint();
    EXPECT_EQ(0u, FrGetLayerModelCount(f, 6));
}

// Measured sizes come back with the insets of 4 on every side.
constexpr float kInsets = 8;

// With no caption and no image list, the button measures as a square of the font height plus 4 on
// each side. With an image list it measures as one cell plus the insets, for example 24 x 16 gives
// 32 x 24.
TEST_F(CtlBtn, MeasureWithoutCaptionIsAnImageCellOrAFontHeightSquare) {
    HFrame f = Button(0, nullptr);
    Vec2 size;
    FrMeasure(&size, f, {500, 500});
    float h = FrGetFontHeight(f);
    ASSERT_GT(h, 0.0f);
    EXPECT_FLOAT_EQ(h + kInsets, size.x);
    EXPECT_FLOAT_EQ(h + kInsets, size.y);
    HFrameImageList list = FrImageListCreate(IMG_FORMAT_ARGB_8888, 0, 0, {24, 16});
    FrSend(f, kCtlBtnSetImageList, list);
    HandleClose(list);
    FrMeasure(&size, f, {500, 500});
    EXPECT_FLOAT_EQ(24 + kInsets, size.x);
    EXPECT_FLOAT_EQ(16 + kInsets, size.y);
    FrSend(f, kCtlBtnSetImageList, nullptr);
    FrMeasure(&size, f, {500, 500});
    EXPECT_FLOAT_EQ(h + kInsets, size.x);
}

// The style bits set a minimum width as a multiple of the text height. For example, text 20 high
// under 0x200000 gives a width of at least 90 before the insets are added. The height is always
// the text height plus the insets.
TEST_F(CtlBtn, MeasureKeepsTheMinimumWidthOfTheStyle) {
    static const struct {
        uint32_t style;
        float factor;
    } kCases[] = {{0, 1}, {0x100000, 3}, {0x200000, 4.5f}, {0x300000, 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame f = Button(c.style, L"ok");
        Vec2 text;
        FrRect room = {0, 0, 500, 300};
        FrMeasureText(&text, f, L"ok", -1, &room, kFrAlignOneLine, -1, 0, nullptr);
        ASSERT_GT(text.y, 0.0f);
        Vec2 size;
        // The insets are added to the offered room, so the client room matches the room the text
        // was measured in.
        FrMeasure(&size, f, {500 + kInsets, 300 + kInsets});
        EXPECT_FLOAT_EQ(std::max(text.x, c.factor * text.y) + kInsets, size.x);
        EXPECT_FLOAT_EQ(text.y + kInsets, size.y);
        FrDestroy(f);
    }
}

TEST_F(CtlBtn, InsetsAreFourOnEverySide) {
    HFrame f = Button();
    float insets[4] = {};
    FrGetInsets(insets, f);
    for (float inset : insets)
        EXPECT_EQ(4.0f, inset);
}

// A skin with uneven insets: the caption and the box are laid out in the
// client rect (client-space layers), so they stay in its middle.
struct UnevenSkin {
    // These hold the last rects the skin saw. The test presets them to -1 so that a request that
    // never arrived shows up.
    static FrRect s_text, s_box;
    static uintptr_t Proc(const FrMessage* m, uintptr_t w, uintptr_t l) {
        if (m->code == kFrCodeInsets.code) {
            float* insets = reinterpret_cast<float*>(l);
            // The insets sum to 24 across and 20 down, which turns the 200 x 100 frame into the
            // 176 x 80 client.
            insets[0] = 10, insets[1] = 9, insets[2] = 14, insets[3] = 11;  // left, bottom, right, top
            return 0;
        }
        // The text rect is recorded and then falls through to FrDefProc, so the caption is still
        // drawn.
        if (m->code == kCtlBtnDrawText.code)
            s_text = reinterpret_cast<const FrTextRequest*>(w)->rect;
        if (m->code == 80) {
            float* metrics = reinterpret_cast<float*>(l);
            metrics[0] = 18, metrics[1] = 18, metrics[2] = 4;  // box height, width, gap
            return 0;
        }
        // Only requests of kind 1 are recorded. They return 1 without reaching FrDefProc, while
        // every other request passes on.
        if (m->code == 1 && reinterpret_cast<const FrBoxRequest*>(w)->kind == 1) {
            s_box = reinterpret_cast<const FrBoxRequest*>(w)->rect;
            return 1;
        }
        return FrDefProc(m, w, l);
    }
};
FrRect UnevenSkin::s_text, UnevenSkin::s_box;

TEST_F(CtlBtn, CaptionAndBoxAreLaidOutInTheClientRect) {
    for (uint32_t style : {0u, uint32_t(kCtlBtnCheckBox)}) {
        SCOPED_TRACE(style);
        UnevenSkin::s_text = UnevenSkin::s_box = {-1, -1, -1, -1};
        HFrame f = Button(style, L"middle");
        FrAddHandler(f, UnevenSkin::Proc, 0);
        // The handler is added after creation, so the size is invalidated to make the new insets
        // apply before the paint.
        FrInvalidateSize(f);
        Paint();
        // The buttons are 200 x 100: the client is 176 x 80.
        float left = style ? 18 + 4 : 0;
        EXPECT_FLOAT_EQ(left, UnevenSkin::s_text.x0);
        EXPECT_FLOAT_EQ(0, UnevenSkin::s_text.y0);
        EXPECT_FLOAT_EQ(176, UnevenSkin::s_text.x1);
        EXPECT_FLOAT_EQ(80, UnevenSkin::s_text.y1);
        if (style) {
            EXPECT_FLOAT_EQ(0, UnevenSkin::s_box.x0);
            EXPECT_FLOAT_EQ(31, UnevenSkin::s_box.y0);
            EXPECT_FLOAT_EQ(49, UnevenSkin::s_box.y1);
        }
        FrDestroy(f);
    }
}

// The background quad: the rect inset by 1, in the colour of the state.
// Layer 0 is drawn from the client's corner, so the quad is placed back by
// the insets of 4 to cover the frame.
TEST_F(CtlBtn, BackgroundQuadColourFollowsTheState) {
    HFrame push = Button(0, L"push", 100, 2);
    HFrame check = Button(kCtlBtnCheckBox, L"check", 400, 3);
    FrSend(check, kCtlBtnSetChecked, 1);
    // The mouse moves away first so that neither button is hovered when the idle colours are read.
    Move({900, 700});
    Paint();
    for (HFrame f : {push, check}) {
        ASSERT_EQ(1u, Layer(f, 0).Count());
        FrRect r = Bounds(Corners(Layer(f, 0)[0]), false);
        // The buttons are 200 x 100; the top edge is snapped up to a
        // whole pixel.
        EXPECT_FLOAT_EQ(1 - 4, r.x0);
        EXPECT_FLOAT_EQ(1 - 4, r.y0);
        EXPECT_FLOAT_EQ(199 - 4, r.x1);
        EXPECT_NEAR(99 - 4, r.y1, 1);
    }
    ExpectColourNear(0xff404040u, TexelOf(Layer(push, 0)[0]));
    ExpectColourNear(0xff8080ffu, TexelOf(Layer(check, 0)[0]));
    // Under the mouse, then pressed.
    Move(kInside);
    Paint();
    ExpectColourNear(0xff808080u, TexelOf(Layer(push, 0)[0]));
    // The pressed push button takes the same colour as the checked check box.
    Down(kLeft, kInside, kLeftBit);
    Paint();
    ExpectColourNear(0xff8080ffu, TexelOf(Layer(push, 0)[0]));
    Up(kLeft, kInside, 0);
}

// Without a skin answering the box metrics, a check box measures as its text plus the insets, and
// its caption is still one model.
TEST_F(CtlBtn, CheckBoxWithoutASkinHasNoBoxSize) {
    HFrame f = Button(kCtlBtnCheckBox, L"ok");
    Vec2 text, size;
    FrRect room = {0, 0, 500, 300};
    FrMeasureText(&text, f, L"ok", -1, &room, 0, -1, 0, nullptr);
    FrMeasure(&size, f, {500 + kInsets, 300 + kInsets});
    EXPECT_FLOAT_EQ(text.x + kInsets, size.x);
    EXPECT_FLOAT_EQ(text.y + kInsets, size.y);
    Paint();
    EXPECT_EQ(1u, FrGetLayerModelCount(f, 6));
}

// The caption ink is checked in three states: idle, hovered, and disabled with the mouse away.
TEST_F(CtlBtn, CaptionColourByState) {
    HFrame f = Button(0, L"HM");
    Move({900, 700});
    Paint();
    ASSERT_EQ(1u, Layer(f, 6).Count());
    EXPECT_EQ(std::set<uint32_t>{Ink(0xffdcdcdcu)}, InkColours(Layer(f, 6)[0]));
    Move(kInside);
    Paint();
    ASSERT_EQ(1u, Layer(f, 6).Count());
    EXPECT_EQ(std::set<uint32_t>{0xfff}, InkColours(Layer(f, 6)[0]));
    Move({900, 700});
    FrEnable(f, 0);
    Paint();
    ASSERT_EQ(1u, Layer(f, 6).Count());
    EXPECT_EQ(std::set<uint32_t>{Ink(0xff808080u)}, InkColours(Layer(f, 6)[0]));
}

TEST_F(CtlBtn, BaseProcedureIsTheControlDefault) {
    HFrame f = Button();
    EXPECT_TRUE(FrHasHandler(f, CtlDefControlProc));
}

// Each misuse ends the process with exit code 1 and a message containing "CtlBtn": a null out
// pointer for either getter, and null text for either setter.
TEST_F(CtlBtnDeathTest, MisuseAsserts) {
    HFrame f = Button();
    EXPECT_EXIT(FrSend(f, kCtlBtnGetChecked, {}, nullptr), testing::ExitedWithCode(1), "CtlBtn");
    EXPECT_EXIT(FrSend(f, kCtlBtnGetPressed, {}, nullptr), testing::ExitedWithCode(1), "CtlBtn");
    EXPECT_EXIT(CtlBtnSetText(f, nullptr), testing::ExitedWithCode(1), "CtlBtn");
    EXPECT_EXIT(CtlBtnSetPlainText(f, nullptr), testing::ExitedWithCode(1), "CtlBtn");
}

}  // namespace
