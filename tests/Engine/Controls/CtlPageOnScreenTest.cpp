#include "CtlButton.h"
#include "CtlDragModel.h"
#include "CtlEdit.h"
#include "CtlEditAuto.h"
#include "CtlPage.h"
#include "CtlPlainRow.h"
#include "CtlProgress.h"
#include "CtlScreenFixture.h"
#include "CtlTextSelectable.h"
#include "FrCodes.h"
#include "FrModel.h"
#include "FrTime.h"

// The page control, the progress bar, the auto-completing edit and the
// drag model as a player sees them.
namespace {

using namespace CtlTest;

constexpr uint32_t kTabColour = 0x404040u, kCheckedColour = 0x8080ffu, kBarColour = 0x2060c0u;

// A window's skin: tabs 60 wide, no borders on the tabs or the control.
uintptr_t TabWidth(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeMeasure.code) {
        *reinterpret_cast<const FrMeasureRecord*>(w)->size = {60, 20};
        return 0;
    }
    if (m->code == kFrCodeInsets.code)
        return 0;
    return FrDefProc(m, w, l);
}
uintptr_t PageSkin(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlPageMetrics.code) {
        *reinterpret_cast<CtlPageMetrics*>(l) = {nullptr, TabWidth, 0.0f, 1.0f, 0.0f, 20.0f, 0.0f};
        return 0;
    }
    if (m->code == kFrCodeInsets.code)
        return 0;
    return FrDefProc(m, w, l);
}

// Pages paint themselves in a colour of their own (layer 1).
std::map<HFrame, HGrMaterial> s_pageColour;
uintptr_t ColourPage(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        auto it = s_pageColour.find(m->frame);
        if (it != s_pageColour.end() && (paint->layers & 0x2))
            FrAddModel(m->frame, {0, 0, paint->width, paint->height}, it->second, {1, 1}, {0, 0}, 1, nullptr);
        return 0;
    }
    return FrDefProc(m, w, l);
}

// The progress bar's kind-1 box in the skin's blue.
HGrMaterial s_barMaterial;
uintptr_t BarSkin(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeBoxRequest.code) {
        auto* r = reinterpret_cast<const FrBoxRequest*>(w);
        if (r->kind == 1) {
            FrAddModel(m->frame, r->rect, s_barMaterial, {1, 1}, {0, 0}, r->layer, r->model);
            return 0;
        }
    }
    return FrDefProc(m, w, l);
}

uintptr_t EditSkin(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlEditAutoParts.code)
        reinterpret_cast<CtlEditAutoCompleteParts*>(w)->rowProc = CtlTestPlainRow;
    return FrDefProc(m, w, l);
}

class CtlPageOnScreen : public CtlScreen {
protected:
    void TearDown() override {
        s_pageColour.clear();
        CtlScreen::TearDown();
    }
    // A page control at (x0, y0) in the parent (whose client rect starts at
    // screen y 80) with four pages; page 2's tab is disabled and page 1 is
    // selected.
    HFrame Pages(float x0, float y0, float width, uint32_t style) {
        HFrame c = FrCreate(parent, style, 10 + int32_t(x0), CtlPageProc, 0, nullptr);
        FrAddHandler(c, PageSkin, 0);
        FrSetRect(c, {x0, y0}, {width, 100});
        static const wchar_t* const kCaptions[] = {L"One", L"Two", L"Three", L"Four"};
        static const uint32_t kPageColours[] = {0xff600000u, 0xff006000u, 0xff000060u, 0xff606000u};
        for (int32_t id = 0; id < 4; ++id) {
            HFrame page = CtlPageAddPage(c, nullptr, 0, id, ColourPage, 0);
            s_pageColour[page] = Solid(kPageColours[id]);
            CtlBtnSetPlainText(FrGetChild(c, ~id), kCaptions[id]);
        }
        FrSend(c, kCtlPageDisableTab, 2);
        FrSend(c, kCtlPageSelect, 1);
        return c;
    }
    struct Tab {
        float x0, x1;  // the quad's edges
        char look;     // 'n' plain, 'c' checked
    };
    // The tab quads along a row of the screen, left to right, each edge
    // within a pixel of where it should be.
    void ExpectTabs(uint32_t y, uint32_t x0, uint32_t x1, const std::vector<Tab>& want) const {
        std::vector<Tab> got;
        for (const auto& [colour, look] : {std::pair{kTabColour, 'n'}, std::pair{kCheckedColour, 'c'}})
            for (const auto& r : Runs(false, y, x0, x1, colour))
                if (r.second - r.first >= 6)  // a caption's letters break no tab in two there
                    got.push_back({float(r.first), float(r.second), look});
        std::sort(got.begin(), got.end(), [](const Tab& a, const Tab& b) { return a.x0 < b.x0; });
        ASSERT_EQ(want.size(), got.size()) << "row " << y;
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << y << " tab " << i);
            EXPECT_NEAR(want[i].x0, got[i].x0, 1.0);
            EXPECT_NEAR(want[i].x1, got[i].x1, 1.0);
            EXPECT_EQ(want[i].look, got[i].look);
        }
    }
};

// Tabs 60 wide with a gap of 1 fit a 400-wide control as they are; in 150
// the shared cap is 150 / 4 = 37.5 (each 60 is above it); wrapped, two
// tabs fit a row of 150 (x + 60 + 1 <= 150 for x = 0 and 61, not for 122)
// and the other two go one row lower. Each button's quad is inset by 1.
TEST_F(CtlPageOnScreen, FourTabsInARowNarrowedAndWrapped) {
    Pages(100, 600, 400, 0);
    Pages(520, 600, 150, 0);
    Pages(720, 600, 150, kCtlPageWrapTabs);
    Draw("CtlPageOnScreen");
    // The first row: y 680 to 700 (the control's top band); the second 660 to 680.
    ExpectTabs(682, 90, 510, {{101, 159, 'n'}, {162, 220, 'c'}, {223, 281, 'n'}, {284, 342, 'n'}});
    ExpectTabs(682, 510, 700, {{521, 556.5f, 'n'}, {559.5f, 595, 'c'}, {598, 633.5f, 'n'}, {636.5f, 672, 'n'}});
    ExpectTabs(682, 710, 890, {{721, 779, 'n'}, {782, 840, 'c'}});
    ExpectTabs(662, 710, 890, {{721, 779, 'n'}, {782, 840, 'n'}});
    ExpectTabs(662, 90, 700, {});
    // The selected page (1, green) fills each control below its tab rows.
    for (const auto& [x, y] : {std::pair{300u, 640u}, {595u, 640u}, {795u, 630u}, {795u, 601u}, {795u, 658u}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_TRUE(Near(0x006000u, At(x, y)));
    }
    EXPECT_EQ(0u, At(795, 598));
    // The disabled tab's caption is grey, the others' near white.
    uint32_t brightest[4] = {};
    for (uint32_t x = 100; x < 344; ++x)
        for (uint32_t y = 681; y < 699; ++y)
            brightest[(x - 100) / 61] = std::max(brightest[(x - 100) / 61], Bright(At(x, y)));
    EXPECT_GT(brightest[0], 0xc8u);
    EXPECT_GT(brightest[1], 0xc8u);
    EXPECT_NEAR(0x80, double(brightest[2]), 8.0);
    EXPECT_GT(brightest[3], 0xc8u);
}

// A bar of 400 x 30 at 37 of 100 fills 148 from its left edge with "37%"
// centred on it; a bar of 30 x 200 at 37 fills 74 from its lower edge and
// shows no text.
TEST_F(CtlPageOnScreen, ProgressBarsAtThirtySevenPercent) {
    s_barMaterial = Solid(0xff000000u | kBarColour);
    HFrame across = FrCreate(parent, kCtlProgressPercent, 3, CtlProgressProc, 0, nullptr);
    HFrame upright = FrCreate(parent, kCtlProgressPercent, 4, CtlProgressProc, 0, nullptr);
    for (HFrame f : {across, upright}) {
        FrAddHandler(f, BarSkin, 0);
        FrSend(f, kCtlProgressSetMaximum, 100);
        FrSend(f, kCtlProgressSetValue, 37);
    }
    FrSetRect(across, {100, 400}, {400, 30});
    FrSetRect(upright, {700, 300}, {30, 200});
    Draw("CtlProgressOnScreen");
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{100, 248}}), Runs(false, 402, 80, 520, kBarColour));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{300, 374}}), Runs(true, 715, 280, 520, kBarColour));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{700, 730}}), Runs(false, 320, 680, 750, kBarColour));
    // The text: ink in the bar's middle, centred on x 300, none near the ends.
    std::vector<uint32_t> columns;
    for (uint32_t x = 100; x < 500; ++x)
        for (uint32_t y = 402; y < 428; ++y)
            if (Bright(At(x, y)) > 200) {
                columns.push_back(x);
                break;
            }
    ASSERT_FALSE(columns.empty());
    EXPECT_NEAR(300.0, (columns.front() + columns.back() + 1) / 2.0, 3.0);
    EXPECT_LT(columns.back() - columns.front(), 40u);
    EXPECT_EQ(0u, Ink(700, 300, 730, 500, 200));
}

// Three suggestions starting with "a": typing "a" completes to the first,
// "apple", with "pple" selected, and the drop-down lists all three below
// the edit.
TEST_F(CtlPageOnScreen, AutoCompletingEditWithItsDropDown) {
    HFrame f = FrCreate(parent, 0, 5, CtlEditAutoCompleteProc, 0, nullptr);
    FrSetRect(f, {100, 600}, {240, 24});
    FrAddHandler(f, EditSkin, 0);
    FrLayoutAll();
    std::wstring block = std::wstring(L"avocado") + L'\0' + L"apple" + L'\0' + L"apricot" + L'\0' + L"banana" + L'\0';
    CtlEditAutoSuggestions set = {reinterpret_cast<const uint16_t*>(block.c_str()), 0, uint32_t(block.size())};
    FrSend(f, kCtlEditAutoSetSuggestions, &set);
    ASSERT_EQ(1, FrSetFocus(f));
    FrCharMsg a = {uint32_t(L'a'), 0, 0};
    FrSendToFrame(FrGetRecord(f), kFrCodeChar.code, uintptr_t(&a), 0);
    wchar_t text[32] = {};
    CtlEditGetText(f, text, 32);
    ASSERT_STREQ(L"apple", text);
    HFrame dropDown = FrGetChild(f, 0);
    ASSERT_NE(0u, dropDown);
    ASSERT_TRUE(FrIsShown(dropDown));
    Draw("CtlEditAutoOnScreen");
    const FrRect box = FrGetRecord(dropDown)->rect.frame;
    SCOPED_TRACE(testing::Message() << "drop-down " << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1);
    // Below the edit, as wide as it at least.
    EXPECT_LE(box.y1, 600.5f);
    EXPECT_LE(box.x0, 100.5f);
    // Three rows of text in the drop-down, one line each.
    std::vector<uint32_t> inkRows;
    for (uint32_t y = uint32_t(box.y0); y < uint32_t(box.y1); ++y)
        for (uint32_t x = uint32_t(box.x0) + 1; x < uint32_t(box.x1) - 1; ++x)
            if (Bright(At(x, y)) > 160) {
                inkRows.push_back(y);
                break;
            }
    uint32_t lines = 0;
    for (size_t i = 0; i < inkRows.size(); ++i)
        lines += i == 0 || inkRows[i] > inkRows[i - 1] + 2;
    EXPECT_EQ(3u, lines);
    // The edit shows one word whose selected tail sits on a highlight.
    EXPECT_GT(Ink(100, 600, 340, 624), 0u);
}

// A green square attached to the cursor follows the mouse: its frame's
// lower-left corner sits at the mouse less the offset.
TEST_F(CtlPageOnScreen, DragModelFollowsTheCursor) {
    HGrModel square = FrModelBuildQuad({2, 2, 62, 62}, {0, 0}, {1, 1}, Solid(0xff20c040u));
    ASSERT_TRUE(square);
    HFrame drag = FrCursorAttachFrame(0, CtlDragModelProc, uintptr_t(&square), {64, 64}, {0, 0});
    ASSERT_NE(0u, drag);
    HandleClose(square);  // the control keeps its own
    Move({512, 384});
    EXPECT_TRUE(FrIsShown(drag));
    Draw("CtlDragModelOnScreen");
    const FrRect r = FrGetRecord(drag)->rect.frame;
    SCOPED_TRACE(testing::Message() << "frame " << r.x0 << " " << r.y0);
    const uint32_t cx = uint32_t(r.x0) + 32, cy = uint32_t(r.y0) + 32;
    EXPECT_TRUE(Near(0x20c040u, At(cx, cy)));
    EXPECT_TRUE(Near(0x20c040u, At(cx + 29, cy)));
    EXPECT_TRUE(Near(0x20c040u, At(cx, cy - 29)));
    EXPECT_EQ(0u, At(cx + 31, cy));
    EXPECT_EQ(0u, At(cx, cy + 31));
    FrCursorDetachFrame();
}

}  // namespace
