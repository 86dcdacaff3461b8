/*
 * Tests the skill progress control, the selection highlight and the skill statistic rules and
 * control. Layout is checked against a pure rule table, and placed controls are compared with that
 * rule. SetUp replaces the progress services with a double that logs each highlight draw into
 * s_drawn. TearDown restores the real services and checks that no skill image texture cache
 * outlives the frames. The statistic fixture adds an in-memory string file holding only the two
 * strings the statistic values use.
 */
#include "UiBarTestSupport.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GmCtlSkProgress.h"
#include "GmCtlSkProgressLocal.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlProgress.h"
#include "FrContent.h"
#include "Prop.h"
#include "Random.h"
#include <string>
#include <vector>

namespace {

using namespace UiBarTest;

// Compares field by field, so a failure names the field that differs.
void ExpectLayout(const GmSkProgressLayout& want, const GmSkProgressLayout& got) {
    EXPECT_FLOAT_EQ(want.imageX, got.imageX);
    EXPECT_FLOAT_EQ(want.imageY, got.imageY);
    EXPECT_FLOAT_EQ(want.imageSide, got.imageSide);
    EXPECT_FLOAT_EQ(want.barX, got.barX);
    EXPECT_FLOAT_EQ(want.barY, got.barY);
    EXPECT_FLOAT_EQ(want.barWidth, got.barWidth);
    EXPECT_FLOAT_EQ(want.barHeight, got.barHeight);
}

// Wide controls (w / h at least 1.2) put the bar beside the picture, centred;
// others under it, or above it in the lower half of the screen.
TEST(GmCtlSkProgressRules, LayoutTable) {
    // The fields are image x, y, side, then bar x, y, width, height. For 100 x 20 with bar 8: side
    // 20, bar x 20, width 100 − 20 = 80, y (20 − 8) / 2 = 6. A 30-tall bar is clipped to 20 at y
    // 0. 24 x 20 counts as wide, leaving a 4-wide bar. For 20 x 40 the image is at y 20 and the
    // bar, 20 wide, at y 12 or 40 by half. Bar only keeps the bar at x 20 with image side 0.
    static const struct {
        const char* what;
        float w, h, b;
        uint32_t lower, barOnly;
        GmSkProgressLayout want;
    } kCases[] = {
        {"100 x 20", 100, 20, 8, 0, 0, {0, 0, 20, 20, 6, 80, 8}},
        {"100 x 20, lower half", 100, 20, 8, 1, 0, {0, 0, 20, 20, 6, 80, 8}},
        {"100 x 20, bar taller", 100, 20, 30, 0, 0, {0, 0, 20, 20, 0, 80, 20}},
        {"24 x 20 (1.2)", 24, 20, 8, 0, 0, {0, 0, 20, 20, 6, 4, 8}},
        {"20 x 40", 20, 40, 8, 0, 0, {0, 20, 20, 0, 12, 20, 8}},
        {"20 x 40, lower half", 20, 40, 8, 1, 0, {0, 20, 20, 0, 40, 20, 8}},
        {"bar only, 100 x 20", 100, 20, 8, 0, 1, {0, 0, 0, 20, 6, 80, 8}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ExpectLayout(c.want, GmCtlSkProgressLayout(c.w, c.h, c.b, c.lower, c.barOnly));
    }
}

// The draw log that the highlight double appends to; SetUp clears it.
std::vector<std::string> s_drawn;

// Starts from the real services and replaces only the skill tip and the highlight drawing. Each
// draw logs its status, flag and the rect's integer size as a string.
GmCtlSkProgressServices Double() {
    GmCtlSkProgressServices d = GmCtlSkProgressRealServices();
    d.tipSkill = nullptr;  // the skill tooltip is tested on its own
    d.drawHighlight = [](HFrame, const FrRect& r, uint32_t status, uint32_t flag) {
        s_drawn.push_back("status " + std::to_string(status) + " flag " + std::to_string(flag) + " over " +
                          std::to_string(int(r.x1 - r.x0)) + "x" + std::to_string(int(r.y1 - r.y0)));
    };
    return d;
}

class GmCtlSkControls : public UiBars {
protected:
    RandomMwc random = {};
    // The random source is installed before the service swap and the log is cleared, so each test
    // sees only its own draws.
    void SetUp() override {
        UiBars::SetUp();
        RandomMwcSeed(&random, 3, 4);
        PropSet(kPropSlotRandom, &random);
        s_drawn.clear();
        *GmCtlSkProgressGetServices() = Double();
    }
    void TearDown() override {
        // Frames are destroyed before the base TearDown and the cache check, so a control that
        // keeps a texture cache past its frame fails the test.
        FrDestroyChildren(parent);
        PropSet(kPropSlotRandom, nullptr);
        UiBars::TearDown();
        EXPECT_FALSE(GmCtlSkImageHasTextureCache());
        *GmCtlSkProgressGetServices() = GmCtlSkProgressRealServices();
    }
    HFrame Progress(uint32_t style, Vec2 at, Vec2 size) {
        HFrame f = FrCreate(parent, style, 2, GmCtlSkProgressProc, 0, nullptr);
        FrSetRect(f, at, size);
        FrLayoutAll();
        return f;
    }
    static FrRect RectOf(HFrame f) {
        Vec2 p = {}, s = {};
        FrGetPlacementInfo(f, &p, &s, nullptr, nullptr);
        return {p.x, p.y, p.x + s.x, p.y + s.y};
    }
    // The bar's height under a 1000 x 1000 limit, fed to the layout rule the same way the control
    // would.
    static float BarHeight(HFrame progress) {
        Vec2 m = {};
        FrMeasure(&m, FrGetChild(progress, kGmSkProgressBar), {1000, 1000});
        return m.y;
    }
};

// Both bits clear still draws the plain look; each change draws again.
TEST_F(GmCtlSkControls, SelectionDrawsItsLookByTheFlags) {
    // Repeated paints and repeated equal flags add no entries. Only the four real changes draw,
    // and the log shows flag A as the draw's flag and flag B as its status.
    HFrame s = Bar(GmCtlSelectionProc, 0, {60, 40});
    Paint();
    Paint();
    FrSend(s, kGmSelectionSetFlagA, 1);
    FrSend(s, kGmSelectionSetFlagA, 1);
    Paint();
    FrSend(s, kGmSelectionSetFlagB, 1);
    Paint();
    FrSend(s, kGmSelectionSetFlagA, 0);
    Paint();
    const std::vector<std::string> want = {"status 0 flag 0 over 60x40", "status 0 flag 1 over 60x40",
                                           "status 1 flag 1 over 60x40", "status 1 flag 0 over 60x40"};
    EXPECT_EQ(want, s_drawn);
}

// The case placed at y 100 expects lower = 1, and the cases at y 500 expect 0.
TEST_F(GmCtlSkControls, ProgressPlacesItsBarBesideOrUnderThePicture) {
    static const struct {
        const char* what;
        Vec2 at, size;
        uint32_t lower;
    } kCases[] = {
        {"wide", {100, 500}, {100, 20}, 0},
        {"tall, upper half", {100, 500}, {20, 40}, 0},
        {"tall, lower half", {100, 100}, {20, 40}, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame p = Progress(0, c.at, c.size);
        // A second layout is needed: the first placement tells the control its half, and the child
        // positions follow on this pass.
        FrLayoutAll();  // the placement tells the control its half; the layout follows
        const GmSkProgressLayout want = GmCtlSkProgressLayout(c.size.x, c.size.y, BarHeight(p), c.lower, 0);
        const FrRect image = RectOf(FrGetChild(p, kGmSkProgressImage));
        const FrRect bar = RectOf(FrGetChild(p, kGmSkProgressBar));
        EXPECT_FLOAT_EQ(want.imageY, image.y0);
        EXPECT_FLOAT_EQ(want.imageSide, image.x1 - image.x0);
        EXPECT_FLOAT_EQ(want.barX, bar.x0);
        EXPECT_FLOAT_EQ(want.barY, bar.y0);
        EXPECT_FLOAT_EQ(want.barWidth, bar.x1 - bar.x0);
        FrDestroy(p);
    }
}

TEST_F(GmCtlSkControls, BarOnlyHasNoPictureAndNoGlows) {
    HFrame p = Progress(kGmSkProgressBarOnly, {100, 500}, {100, 20});
    for (FrCode<> code : {kGmSkProgressCompleted, kGmSkProgressInterrupted, kGmSkProgressCompletedFull}) {
        SCOPED_TRACE(code.code);
        FrSend(p, code);
        // Ids 0 to 3 cover the picture and glows. None may appear after any ending message, while
        // the bar remains.
        for (int32_t id = 0; id < 4; ++id)
            EXPECT_FALSE(FrGetChild(p, id)) << id;
        EXPECT_TRUE(FrGetChild(p, kGmSkProgressBar));
    }
    uint32_t value = 0, maximum = 0;
    FrSend(FrGetChild(p, kGmSkProgressBar), kCtlProgressGetValue, {}, &value);
    FrSend(FrGetChild(p, kGmSkProgressBar), kCtlProgressGetMaximum, {}, &maximum);
    // After the ending messages the bar holds value 1 of maximum 1.
    EXPECT_EQ(1u, value);
    EXPECT_EQ(1u, maximum);
}

TEST_F(GmCtlSkControls, GlowsOnCompletionAndInterruption) {
    HFrame p = Progress(0, {100, 500}, {100, 20});
    FrSend(p, kGmSkProgressCompleted);
    // Completion adds only the complete glow. Interruption adds both interrupted glows.
    EXPECT_TRUE(FrGetChild(p, kGmSkProgressGlowComplete));
    EXPECT_FALSE(FrGetChild(p, kGmSkProgressGlowInterruptedA));
    FrSend(p, kGmSkProgressInterrupted);
    EXPECT_TRUE(FrGetChild(p, kGmSkProgressGlowInterruptedA));
    EXPECT_TRUE(FrGetChild(p, kGmSkProgressGlowInterruptedB));
}

// The bar fills at 1000 units a second up to the activation in ms, and the
// control tells its parent when it is full.
TEST_F(GmCtlSkControls, ActivationSetsTheBarAndReportsItFull) {
    HFrame p = Progress(0, {100, 500}, {100, 20});
    HFrame bar = FrGetChild(p, kGmSkProgressBar);
    static const struct {
        float seconds;
        uint32_t maximum;
    } kCases[] = {{2.5f, 2500}, {0.0015f, 2}, {1.0f, 1000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        FrSend(p, kGmSkProgressStart, &c.seconds);
        uint32_t maximum = 0, value = 9;
        FrSend(bar, kCtlProgressGetMaximum, {}, &maximum);
        FrSend(bar, kCtlProgressGetValue, {}, &value);
        EXPECT_EQ(c.maximum, maximum);
        EXPECT_EQ(0u, value);
    }
    notes.clear();
    // The last start was 1 s: after 0.5 s no full notification has come, and after 0.6 s more (1.1
    // s in all) exactly one has come, from p.
    Run(0.5f);
    EXPECT_TRUE(NotesWith(6).empty()) << "half of a second of one second";
    Run(0.6f);
    const std::vector<Note> full = NotesWith(6);
    ASSERT_EQ(1u, full.size());
    EXPECT_EQ(p, full[0].frame);
}

// ---- statistics ----

TEST(GmCtlSkStatRules, ValuesIconsAndTips) {
    // Row 1 sets adrenaline 100, recharge 20, further cost 15 and shown number 10. Row 2 sets
    // adrenaline 110, so kind 1 shows 4 for skill 1 and 5 for skill 2.
    ConstSkill::CSkill rows[3] = {};
    rows[1].adrenaline = 100;
    rows[1].recharge = 20;
    rows[1].furtherCost = 15;
    rows[1].shownNumber = 10;
    rows[2].adrenaline = 110;
    // The swap lasts until the test returns, covering every GmCtlSkStatValue call below.
    ConstTableSwap skills(ConstSkillTable(), rows);
    static const struct {
        uint32_t skill, kind;
        GmSkStatValue want;
        uint32_t icon, tip;
    } kCases[] = {
        {1, 0, {0x3, 0, 0}, 8, 0x3},       {1, 1, {0x4, 1, 4}, 4, 0x389},    {2, 1, {0x4, 1, 5}, 4, 0x389},
        {1, 2, {0x35A, 1, 5}, 5, 0x38A},   {1, 4, {0x35A, 1, 15}, 7, 0x11DE4}, {1, 6, {0x4, 1, 20}, 3, 0x38C},
        {1, 7, {0x5, 1, 1}, 0, 0x38D},     {1, 8, {0x3, 0, 0}, 6, 0x3},      {1, 9, {0x4, 1, 10}, 10, 0x3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " kind " << c.kind);
        const GmSkStatValue v = GmCtlSkStatValue(c.skill, c.kind);
        EXPECT_EQ(c.want.textId, v.textId);
        EXPECT_EQ(c.want.argCode, v.argCode);
        EXPECT_EQ(c.want.value, v.value);
        EXPECT_EQ(c.icon, GmCtlSkStatIcon(c.kind));
        EXPECT_EQ(c.tip, GmCtlSkStatTipText(c.kind));
    }
}

}  // namespace

#include "CtlText.h"
#include "Mem.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"

namespace {

// The id of the string file the statistic fixture serves.
constexpr uint32_t kStatStrings = 7106;

// The statistic shows its value in its text child: strings 4 "%num1%" and
// 0x35A "%num1% per cent".
class GmCtlSkStatFixture : public GmCtlSkControls {
protected:
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    void SetUp() override {
        GmCtlSkControls::SetUp();
        // Installs a zeroed text context so the text cache has somewhere to keep strings for this
        // fixture's file.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        using namespace TestTextFile;
        ServeOneFile(kStatStrings, 0x360);
        StringFileWriter writer;
        // Fills 0x360 entries so ids 4 and 0x35A fall inside the file. Every other entry is empty.
        for (uint32_t id = 0; id < 0x360; ++id) {
            if (id == 4)
                writer.Packed(L"%num1%");
            else if (id == 0x35A)
                writer.Packed(L"%num1% per cent");
            else
                writer.Empty();
        }
        s_file = {writer.Bytes(), true};
        // One cache tick after the file is set, so its strings can load.
        TextCacheTick(32);
        std::vector<ConstSkill::CSkill> rows(3);
        // Row 1's adrenaline of 110 and row 2's further cost of 25 give the shown values 5 and "25
        // per cent" below.
        rows[1].adrenaline = 110;
        rows[2].furtherCost = 25;
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        // Points the served file id away from kStatStrings and ticks the cache four times with
        // large steps before the file ops are cleared.
        TestTextFile::s_fileId = kStatStrings + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        GmCtlSkControls::TearDown();
        TextCacheSetFileOps(nullptr);
        skills.reset();
    }
    // The display text of the statistic's text child 1. An empty array gives an empty string, and
    // the array is freed after copying.
    static std::wstring Shown(HFrame stat) {
        Array<wchar_t> text;
        CtlTextGetDisplayText(FrGetChild(stat, 1), &text);
        std::wstring out = text.Count() ? text.Data() : L"";
        text.Free();
        return out;
    }
};

TEST_F(GmCtlSkStatFixture, IconAndValue) {
    static const struct {
        GmSkStatRecord stat;
        const wchar_t* shown;
    } kCases[] = {{{1, 1}, L"5"}, {{2, 4}, L"25 per cent"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stat.kind);
        // The create parameter is the address of the case's record, which lives in the static
        // table for the frame's whole life.
        HFrame stat = FrCreate(parent, 0, 2, GmCtlSkStatProc, uintptr_t(&c.stat), nullptr);
        FrSetRect(stat, {100, 350}, {80, 20});
        FrLayoutAll();
        // Lays out, ticks the text cache, then lays out again, so the looked-up string is in place
        // before it is read.
        TextCacheTick(32);
        FrLayoutAll();
        EXPECT_TRUE(FrGetChild(stat, 0)) << "the icon";
        EXPECT_EQ(c.shown, Shown(stat));
        Vec2 icon = {}, text = {}, all = {};
        FrMeasure(&icon, FrGetChild(stat, 0), {80, 20});
        FrMeasure(&text, FrGetChild(stat, 1), {80, 20});
        FrMeasure(&all, stat, {80, 20});
        // The statistic's own width is the icon's and the text's widths added together.
        EXPECT_FLOAT_EQ(icon.x + text.x, all.x);
        FrDestroy(stat);
    }
}

}  // namespace
