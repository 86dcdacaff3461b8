#include "CtlTestColour.h"
#include "CtlTestFrames.h"
#include "CtlTestSupport.h"
#include "CtlTextSelectable.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrText.h"
#include <cstdlib>
#include <cstring>

namespace {

using namespace CtlTest;

TEST(CtlTextSelectableNatural, DigitRunsCompareByValue) {
    static const struct {
        const wchar_t* a;
        const wchar_t* b;
        int want;
    } kCases[] = {
        {L"item9", L"item10", -1},
        {L"item10", L"item9", 1},
        {L"a10b", L"a9c", -1},   // the characters after the runs decide
        {L"a9c", L"a10b", 1},
        {L"a10", L"a9", 1},      // both end: the run values decide
        {L"a10x1", L"a9x2", 1},  // the earlier difference decides at the next run
        {L"x007", L"x7", 0},     // equal values, equal ends
        {L"abc", L"abc", 0},
        {L"", L"", 0},
        {L"ab", L"abc", -1},
        {L"B", L"a", -1},        // code units, no case folding
        {L"\u00e9", L"z", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.a, c.a + wcslen(c.a)) << " / "
                                        << std::string(c.b, c.b + wcslen(c.b)));
        EXPECT_EQ(c.want, StrNaturalCompareW(c.a, c.b));
    }
}

// Rows under a parent P on a 1280 x 960 screen.
class CtlRow : public CtlFrames {
protected:
    HFrame parent = 0;
    void SetUp() override {
        CtlFrames::SetUp();
        parent = Make(0, {100, 100, 500, 400});
    }
    HFrame Row(uint32_t style = 0, const wchar_t* text = L"row") {
        HFrame f = FrCreate(parent, style, 2, CtlTextSelectableProc, 0, nullptr);
        FrSetRect(f, {10, 10}, {200, 30});
        FrSend(f, kCtlRowSetPlain, text);
        FrLayoutAll();
        FrContentUpdate(0.02f);
        got.clear();
        return f;
    }
    std::vector<uint32_t> Notified() const {
        std::vector<uint32_t> out;
        for (const Got& g : With(kFrCodeChildNotify.code))
            if (g.notify > 5)
                out.push_back(g.notify);
        return out;
    }
    static uint32_t Waiting(HFrame f) { return FrGetRecord(f)->content.invalid; }
    void Press(HFrame f, uint32_t code, uint32_t over = 1) {
        FrMouseMsg mouse = {0, 0, 5, 5, over, code == kFrCodeMouseDown.code ? 1u : 0u, 0};
        FrSendToFrame(FrGetRecord(f), code, uintptr_t(&mouse), 0);
    }
};

TEST_F(CtlRow, PressesAskForSelectionAndActivate) {
    HFrame now = Row();
    Press(now, kFrCodeMouseDown.code);
    EXPECT_EQ((std::vector<uint32_t>{kCtlRowNotifyWantSelect.code, kCtlRowNotifyActivated.code}), Notified());
    got.clear();
    // A selected row does not ask again.
    FrSend(now, kCtlRowSelect);
    Press(now, kFrCodeMouseDown.code);
    EXPECT_EQ(std::vector<uint32_t>{kCtlRowNotifyActivated.code}, Notified());
    FrDestroy(now);

    HFrame later = Row(kCtlRowActivateOnRelease);
    Press(later, kFrCodeMouseDown.code);
    EXPECT_EQ(std::vector<uint32_t>{kCtlRowNotifyWantSelect.code}, Notified());
    got.clear();
    Press(later, kFrCodeMouseUp.code, 0);  // released outside: nothing
    EXPECT_TRUE(Notified().empty());
    Press(later, kFrCodeMouseUp.code, 1);
    EXPECT_EQ(std::vector<uint32_t>{kCtlRowNotifyActivated.code}, Notified());
    got.clear();
    // Not selectable: no reports at all.
    FrSend(later, kCtlRowSetSelectable, 0);
    Press(later, kFrCodeMouseDown.code);
    Press(later, kFrCodeMouseUp.code);
    EXPECT_TRUE(Notified().empty());
}

TEST_F(CtlRow, TheSamePlainTextTwiceChangesNothing) {
    HFrame f = Row(0, L"same");
    FrLayoutAll();
    FrContentUpdate(0.02f);
    got.clear();
    ASSERT_EQ(0u, Waiting(f));
    FrSend(f, kCtlRowSetPlain, L"same");
    EXPECT_EQ(0u, Waiting(f));
    EXPECT_TRUE(With(kFrCodeChildNotify.code).empty());
    FrSend(f, kCtlRowSetPlain, L"other");
    EXPECT_NE(0u, Waiting(f) & 0x40);
    Array<wchar_t> text;
    CtlTextSelectableGetText(f, &text);
    EXPECT_STREQ(L"other", text.Data());
}

TEST_F(CtlRow, ADisabledSelectedRowLetsGoOnce) {
    HFrame f = Row(0, L"grey");
    FrSend(f, kCtlRowSelect);
    FrEnable(f, 0);
    FrEnable(f, 0);
    EXPECT_EQ(std::vector<uint32_t>{kCtlRowNotifyLost.code}, Notified());
    EXPECT_EQ(0u, FrAsk(f, kCtlRowGetSelected));
    // Its text is drawn again.
    EXPECT_NE(0u, Waiting(f) & 0x40);
}

TEST_F(CtlRow, HighlightColoursFollowSelectionAndHover) {
    HFrame f = Row(0, L"lit");
    // Away from the row: a selected row is 0x808080, an unselected one bare.
    Move({50, 50});
    FrContentUpdate(0.02f);
    EXPECT_TRUE(LayerColours(f, 0).empty());
    FrSend(f, kCtlRowSelect);
    FrContentUpdate(0.02f);
    ExpectColoursNear({0xFF808080u}, LayerColours(f, 0));
    // The quad covers the row of 200 x 30: layer 0 is drawn from the
    // client's corner, which the insets (1 left, 0 below) move.
    const FrContentLayer& layer = FrGetRecord(f)->content.layers[0];
    ASSERT_EQ(1u, layer.Count());
    const FrRect r = Bounds(Corners(layer[0]), false);
    EXPECT_FLOAT_EQ(-1, r.x0);
    EXPECT_FLOAT_EQ(0, r.y0);
    EXPECT_FLOAT_EQ(199, r.x1);
    EXPECT_FLOAT_EQ(30, r.y1);
    // Over it: lighter while selected, dark while not.
    Move({100 + 10 + 50, 100 + 10 + 15});
    ASSERT_EQ(f, FrGetHoverFrame());
    FrClearContent(f);
    FrContentUpdate(0.02f);
    ExpectColoursNear({0xFF969696u}, LayerColours(f, 0));
    FrSend(f, kCtlRowDeselect);
    FrContentUpdate(0.02f);
    ExpectColoursNear({0xFF404040u}, LayerColours(f, 0));
}

TEST_F(CtlRow, TheNumberColumnShowsTheNumber) {
    HFrame f = Row(kCtlRowSingleLine, L"word");
    CtlTextSelectableSetNumber(f, 7, 24);
    CtlRowNumber back = {};
    FrSend(f, kCtlRowGetNumber, {}, &back);
    EXPECT_EQ(7, back.number);
    EXPECT_FLOAT_EQ(24, back.width);
    FrContentUpdate(0.02f);
    // Two text models: the number "7" and the text.
    EXPECT_EQ(2u, FrGetRecord(f)->content.layers[6].Count());
    // The measured width is the text's and the column's.
    Vec2 word = {0, 0};
    const FrRect wide = {0, 0, 1000, 1000};
    FrMeasureText(&word, f, L"word", -1, &wide, kFrAlignOneLine, -1, 0, nullptr);
    Vec2 size = {0, 0};
    FrMeasure(&size, f, {0, 0});
    EXPECT_FLOAT_EQ(word.x + 24 + 2, size.x);  // insets 1 left and 1 right
}

std::vector<std::pair<uint32_t, FrRect>> s_requests;
uintptr_t RecordTextRequests(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlRowTextRequest.code || m->code == kCtlRowNumberRequest.code)
        s_requests.push_back({m->code, reinterpret_cast<const FrTextRequest*>(w)->rect});
    return FrDefProc(m, w, l);
}

// The text layer is drawn from the client's corner, so the number and the
// text are laid out in the client's size: the row of 200 x 30 less its
// insets of 1 left, 1 right and 2 on top.
TEST_F(CtlRow, TextsAreLaidOutInTheClientsSize) {
    HFrame f = Row(kCtlRowSingleLine, L"word");
    CtlTextSelectableSetNumber(f, 7, 24);
    FrAddHandler(f, RecordTextRequests, 0);
    s_requests.clear();
    FrClearContent(f);
    FrContentUpdate(0.02f);
    ASSERT_EQ(2u, s_requests.size());
    static const struct {
        uint32_t code;
        FrRect rect;
    } kWant[] = {{kCtlRowNumberRequest.code, {0, 0, 24, 28}}, {kCtlRowTextRequest.code, {24, 0, 198, 28}}};
    for (size_t i = 0; i < std::size(kWant); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kWant[i].code, s_requests[i].first);
        EXPECT_FLOAT_EQ(kWant[i].rect.x0, s_requests[i].second.x0);
        EXPECT_FLOAT_EQ(kWant[i].rect.y0, s_requests[i].second.y0);
        EXPECT_FLOAT_EQ(kWant[i].rect.x1, s_requests[i].second.x1);
        EXPECT_FLOAT_EQ(kWant[i].rect.y1, s_requests[i].second.y1);
    }
    s_requests.clear();
}

TEST_F(CtlRow, CompareUsesTheDisplayTexts) {
    HFrame a = Row(0, L"item10");
    HFrame b = FrCreate(parent, 0, 3, CtlTextSelectableProc, 0, nullptr);
    FrSend(b, kCtlRowSetPlain, L"item9");
    EXPECT_EQ(1u, CtlTextSelectableCompare(a, b));
    EXPECT_EQ(0u, CtlTextSelectableCompare(b, a));
}

}  // namespace
