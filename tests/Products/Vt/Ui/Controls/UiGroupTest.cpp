/*
 * Tests group headers (toggled by clicks on the name or the box, and fixed headers), separators
 * (size, insets, texture and turn), stat rows (the number's text, measure and layout), and a shy
 * text that fades while the mouse is over a watched sibling. The UiGroup fixture adds helpers to
 * place points on screen, collect open notifications and read a header's open state. UiShy builds
 * on it with three sibling frames with ids and the shy text frame. ValueSpy records every encoded
 * text sent to a stat row's value.
 */
#include "../../../../Engine/Controls/CtlTestText.h"
#include "CtlButton.h"
#include "CtlText.h"
#include "CtlTextButton.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "GrTex.h"
#include "GrTransform.h"
#include "TextApi.h"
#include "UiBarTestSupport.h"
#include "UiGroup.h"
#include "EncodedWords.h"
#include <string>
#include <vector>

namespace {

using namespace CtlTest;
using UiBarTest::CachedTextureId;
using UiBarTest::ModelPoint;
using UiBarTest::TextureIdOf;

class UiGroup : public CtlTextControls {
protected:
    // The point in screen units of a point in a frame's client rect.
    static Vec2 OnScreen(HFrame f, Vec2 p) {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, f, p, 0);
        return out;
    }
    // The wparam of each open notification in order: 1 for opened and 0 for closed.
    std::vector<uintptr_t> OpenNotes() const {
        std::vector<uintptr_t> out;
        for (const Note& n : NotesWith(kUiGroupHeaderNotifyOpen.code))
            out.push_back(n.wparam);
        return out;
    }
    static uint32_t IsOpen(HFrame header) {
        // Starts at 7 so that an unanswered query shows as 7 rather than as closed.
        uint32_t open = 7;
        FrSend(header, kUiGroupHeaderGetOpen, {}, &open);
        return open;
    }
};

TEST_F(UiGroup, ClickingTheNameTogglesTheGroup) {
    HFrame header = Control(UiCtlGroupHeaderProc, 0, uintptr_t(Encoded(L"Skills")));
    Arrive();
    // A header's child 0 is its box and child 1 its name.
    HFrame name = FrGetChild(header, 1);
    ASSERT_TRUE(name && FrGetChild(header, 0));
    EXPECT_EQ(0u, IsOpen(header));
    Click(OnScreen(name, {20, 20}));
    EXPECT_EQ(std::vector<uintptr_t>{1}, OpenNotes());
    EXPECT_EQ(1u, IsOpen(header));
    Click(OnScreen(name, {20, 20}));
    EXPECT_EQ((std::vector<uintptr_t>{1, 0}), OpenNotes());
    EXPECT_EQ(0u, IsOpen(header));
    // The box itself does the same.
    Click(OnScreen(FrGetChild(header, 0), {5, 5}));
    EXPECT_EQ((std::vector<uintptr_t>{1, 0, 1}), OpenNotes());
    // Set from the window: no notification.
    FrSend(header, kUiGroupHeaderSetOpen, 0);
    EXPECT_EQ(0u, IsOpen(header));
    EXPECT_EQ(3u, OpenNotes().size());
    Array<wchar_t> text;
    FrSend(header, kUiGroupHeaderGetName, {}, &text);
    EXPECT_EQ(std::wstring(L"Skills"), std::wstring(text.Data()));
}

TEST_F(UiGroup, FixedGroupCannotBeOpenedOrClosed) {
    HFrame header = Control(UiCtlGroupHeaderProc, kUiGroupHeaderFixed, uintptr_t(Encoded(L"Skills")));
    Arrive();
    HFrame box = FrGetChild(header, 0), name = FrGetChild(header, 1);
    // A fixed header hides its box and disables its name, so clicks on the name or the header send
    // nothing and it stays closed.
    EXPECT_FALSE(FrIsShown(box));
    EXPECT_FALSE(FrIsEnabled(name));
    Click(OnScreen(name, {20, 20}));
    Click(OnScreen(header, {5, 5}));
    EXPECT_TRUE(OpenNotes().empty());
    EXPECT_EQ(0u, IsOpen(header));
}

TEST_F(UiGroup, SeparatorSizeAndInsetsByStyle) {
    // Every size and inset scales with the UI scale s. A line measures its thickness s plus insets
    // 3s and 4s, a vertical line s plus 3s on each side, and a bar 12s with no insets; the other
    // axis measures 0.
    const float s = FrGetUiScale();
    const struct {
        const char* name;
        uint32_t style;
        Vec2 size;  // measured with 300 x 200 available, insets included
        float insets[4];
    } kCases[] = {
        // The thickness alone: the room offered along the line is not
        // taken, so a menu of entries and separators is as wide as its
        // widest entry.
        {"line", 0, {0, s + 7 * s}, {0, 3 * s, 0, 4 * s}},
        {"light line", kUiSeparatorLight, {0, 8 * s}, {0, 3 * s, 0, 4 * s}},
        {"bar", kUiSeparatorBar, {0, 12 * s}, {0, 0, 0, 0}},
        // A vertical line measures one unit wide.
        {"vertical", kUiSeparatorVertical, {s + 6 * s, 0}, {3 * s, 0, 3 * s, 0}},
        {"vertical bar", kUiSeparatorVertical | kUiSeparatorBar, {12 * s, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = Control(UiSeparatorProc, c.style);
        // Starting at -1 shows any inset that FrGetInsets leaves unwritten.
        float insets[4] = {-1, -1, -1, -1};
        FrGetInsets(insets, f);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.insets[i], insets[i]) << i;
        Vec2 size = {0, 0};
        FrMeasure(&size, f, {300, 200});
        EXPECT_FLOAT_EQ(c.size.x, size.x);
        EXPECT_FLOAT_EQ(c.size.y, size.y);
        // Separators take no mouse flags.
        EXPECT_EQ(0u, FrMouseGetFlags(f));
        FrDestroy(f);
    }
}

// The horizontal styles' model point (10, 3) stays put, while the vertical one lands at (3.5,
// 10.5) with the axes swapped and half a unit added to each.
TEST_F(UiGroup, SeparatorDrawsItsTextureOverItsRect) {
    const struct {
        const char* name;
        uint32_t style;
        uint32_t file;
        FrRect rect;  // of the model, before any turn
    } kCases[] = {
        {"line", 0, 143760, {0, 0, 200, 100}},
        {"light line", kUiSeparatorLight, 329728, {0, 0, 200, 100}},
        // Reaching 7 units out on the left and 8 on the right.
        {"bar", kUiSeparatorBar, 294789, {-7, 0, 208, 100}},
        // Laid out with width and height exchanged, then turned.
        {"vertical", kUiSeparatorVertical, 143760, {0, 0, 100, 200}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame f = Control(UiSeparatorProc, c.style);
        Paint();
        const Array<HHandle>& layer = Layer(f, 0);
        ASSERT_EQ(1u, layer.Count());
        EXPECT_EQ(CachedTextureId(c.file), TextureIdOf(layer[0]));
        ExpectRect(c.rect, Bounds(Corners(layer[0]), false));
        // Checked at a point off the diagonal, so that a swap of the axes shows.
        Vec2 p = ModelPoint(layer[0], {10, 3});
        if (c.style & kUiSeparatorVertical) {
            EXPECT_FLOAT_EQ(3.5f, p.x);
            EXPECT_FLOAT_EQ(10.5f, p.y);
        } else {
            EXPECT_FLOAT_EQ(10, p.x);
            EXPECT_FLOAT_EQ(3, p.y);
        }
        FrDestroy(f);
    }
}

std::vector<Words> s_valueTexts;

// Records only text-set messages with a non-null word pointer, then passes every message on.
uintptr_t ValueSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlTextSetEncoded.code && w)
        s_valueTexts.push_back(WordsOf(reinterpret_cast<const uint16_t*>(w)));
    return FrDefProc(m, w, l);
}

// Numbers of 0 and above use text 4 with the number itself; negative ones use text 5 with the
// magnitude. The smallest int32 gives 2147483648, which still fits the unsigned argument.
TEST_F(UiGroup, StatNumberChoosesItsText) {
    const struct {
        int32_t number;
        uint32_t text;
        uint32_t shown;
    } kCases[] = {{7, 4, 7}, {0, 4, 0}, {-12, 5, 12}, {-2147483647 - 1, 5, 2147483648u}};
    HFrame row = Control(UiCtlStatProc, 0);
    HFrame value = FrGetChild(row, 1);
    ASSERT_TRUE(value && FrGetChild(row, 0));
    // The spy sits on the value itself, so each set-number is seen to send exactly one text.
    FrAddHandler(value, ValueSpy, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        s_valueTexts.clear();
        FrSend(row, kUiStatSetNumber, intptr_t(c.number));
        ASSERT_EQ(1u, s_valueTexts.size());
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(c.text, 1, c.shown, 0)), s_valueTexts[0]);
    }
}

// The row's insets are 0, 2, 0, 2. Its width is value plus 5 plus label, its height the taller
// child plus the 4 units of insets, and the value never measures under 23.
TEST_F(UiGroup, StatRowMeasuresValueGapAndLabel) {
    HFrame row = Control(UiCtlStatProc, 0);
    HFrame label = FrGetChild(row, 0), value = FrGetChild(row, 1);
    EXPECT_EQ(0u, FrMouseGetFlags(label));
    float insets[4] = {};
    FrGetInsets(insets, row);
    EXPECT_FLOAT_EQ(0, insets[0]);
    EXPECT_FLOAT_EQ(2, insets[1]);
    EXPECT_FLOAT_EQ(0, insets[2]);
    EXPECT_FLOAT_EQ(2, insets[3]);
    const struct {
        const wchar_t* label;
        const wchar_t* value;
    } kCases[] = {{L"", L""}, {L"Armor", L"7"}, {L"Health regeneration", L"1234567890123"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "label \"" << std::string(c.label, c.label + wcslen(c.label)) << "\"");
        CtlTextSetPlainText(label, c.label);
        CtlTextSetPlainText(value, c.value);
        Vec2 l = {0, 0}, v = {0, 0};
        FrMeasure(&l, label, {0, 0});
        FrMeasure(&v, value, {0, 0});
        EXPECT_GE(v.x, 23.0f);  // the value keeps room for a few digits
        Vec2 size = {0, 0};
        FrMeasure(&size, row, {0, 0});
        EXPECT_FLOAT_EQ(v.x + 5 + l.x, size.x);
        EXPECT_FLOAT_EQ(std::max(l.y, v.y) + 4, size.y);
        // Laid out: the value against the right edge, the label in the rest.
        FrInvalidateSize(row);
        FrLayoutAll();
        // Placements are snapped to whole pixels.
        FrRect vr = Placed(value), lr = Placed(label);
        EXPECT_FLOAT_EQ(200, vr.x1);
        // Within one unit, because placements are snapped to whole pixels.
        EXPECT_NEAR(200 - v.x, vr.x0, 1.0f);
        EXPECT_FLOAT_EQ(0, lr.x0);
        EXPECT_FLOAT_EQ(vr.x0, lr.x1);
    }
    // Empty, the value still measures 23 units.
    CtlTextSetPlainText(value, L"");
    Vec2 v = {0, 0};
    FrMeasure(&v, value, {0, 0});
    EXPECT_FLOAT_EQ(23, v.x);
}

// Watched has id 5 and holds inner with id 1; other has id 7. All are children of parent, as is
// the shy text, which sits apart at (700, 100).
class UiShy : public UiGroup {
protected:
    HFrame watched = 0, inner = 0, other = 0, shy = 0;
    void SetUp() override {
        UiGroup::SetUp();
        watched = Make(parent, {100, 100, 300, 200}, 0, X, 5);
        inner = Make(watched, {20, 20, 80, 80}, 0, X, 1);
        other = Make(parent, {400, 100, 600, 200}, 0, X, 7);
        shy = FrCreate(parent, 0, 6, UiCtlTextShyProc, uintptr_t(Encoded(L"Hint")), nullptr);
        FrSetRect(shy, {700, 100}, {100, 30});
        FrLayoutAll();
    }
    // The shy text's content record, where its fade fields live.
    const FrContent& Fade() const { return FrGetRecord(shy)->content; }
    Vec2 Over(HFrame f) { return OnScreen(f, {10, 10}); }
};

// Watching alone starts no fade while the mouse is elsewhere. Entering the watched frame fades
// from 0.2 to 1 over 0.6 seconds and leaving it fades back over 0.2 seconds. Its child counts as
// part of it, so moving inside starts nothing, while arriving straight into the child fades in.
TEST_F(UiShy, FadesInOverTheWatchedSiblingAndOutAfter) {
    FrSend(shy, kUiTextShyWatch, 5);
    EXPECT_EQ(0.0f, Fade().fadeDuration);
    const struct {
        const char* where;
        HFrame frame;
        bool fades;
        float start, end, seconds;
    } kMoves[] = {
        {"onto the watched frame", watched, true, 0.2f, 1.0f, 0.6f},
        {"into its child", inner, false, 0, 0, 0},
        {"away", other, true, 1.0f, 0.2f, 0.2f},
        {"elsewhere again", parent, false, 0, 0, 0},
        {"straight into the child", inner, true, 0.2f, 1.0f, 0.6f},
    };
    for (const auto& move : kMoves) {
        SCOPED_TRACE(move.where);
        // Reset before each move, so a duration of 0 means this move started no fade.
        FrGetRecord(shy)->content.fadeDuration = 0;
        Move(Over(move.frame));
        if (!move.fades) {
            EXPECT_EQ(0.0f, Fade().fadeDuration);
            continue;
        }
        EXPECT_FLOAT_EQ(move.start, Fade().fadeStart);
        EXPECT_FLOAT_EQ(move.end, Fade().fadeEnd);
        EXPECT_FLOAT_EQ(move.seconds, Fade().fadeDuration);
    }
}

// With the mouse already over other, watching it fades in at once; switching the watch to 5 fades
// out, since the mouse is not over 5.
TEST_F(UiShy, WatchingSwitchesWithTheMouseWhereItIs) {
    Move(Over(other));
    FrSend(shy, kUiTextShyWatch, 7);
    EXPECT_FLOAT_EQ(1.0f, Fade().fadeEnd);
    EXPECT_FLOAT_EQ(0.6f, Fade().fadeDuration);
    FrSend(shy, kUiTextShyWatch, 5);
    EXPECT_FLOAT_EQ(0.2f, Fade().fadeEnd);
    EXPECT_FLOAT_EQ(0.2f, Fade().fadeDuration);
}

// An id that no sibling has never fades, and the alpha stays 1 wherever the mouse goes.
TEST_F(UiShy, WatchedIdWithoutASiblingNeverFades) {
    FrSend(shy, kUiTextShyWatch, 99);
    for (HFrame f : {watched, inner, other, parent, watched}) {
        Move(Over(f));
        EXPECT_EQ(0.0f, Fade().fadeDuration);
        EXPECT_EQ(1.0f, FrGetAlpha(shy));
    }
}

}  // namespace
