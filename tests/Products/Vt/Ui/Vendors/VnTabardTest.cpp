#include "CtlSlider.h"
#include "VnGuildTestSupport.h"
#include "ConstColor.h"
#include "ConstGuild.h"
#include "FrLocal.h"
#include "GmAgentDoll.h"
#include "GmCtlColorPick.h"
#include "GmDoll.h"

// The cape designer's pickers, stepped through their frame codes, and the
// designer page over a guild client as the server fills it.

namespace {

uint32_t Colour(uint32_t hue, uint32_t level) { return hue * 16 + level; }

class VnTabardPickers : public VnGuildTest {
protected:
    HFrame Picker(FrProc proc, const GuildCapeDesign* design) {
        HFrame picker = FrCreate(parent, 0, 9, proc, uintptr_t(design), nullptr);
        FrSetRect(picker, {0, 0}, {336, 160});
        return picker;
    }
    static std::pair<uint32_t, uint32_t> PatternOf(HFrame picker) {
        const TabardPattern pv = FrAsk(picker, kTabardPatternGet);
        return {pv.pattern, pv.variant};
    }
    static int32_t EmblemOf(HFrame picker) {
        int32_t emblem = -1;
        FrSend(picker, kTabardEmblemGet, {}, &emblem);
        return emblem;
    }
    static HFrame Cells(HFrame picker) { return CtlViewGetContent(FrGetChild(picker, kTabardEmblemChildView)); }
    static std::vector<int32_t> Marked(HFrame picker) {
        std::vector<int32_t> marked;
        for (int32_t i = 0; i < int32_t(ConstGuildTabardEmblemChoices()); ++i) {
            uint32_t on = 0;
            FrSend(CtlFrameListGetItem(Cells(picker), i), kTabardEmblemCellGetSelected, {}, &on);
            if (on)
                marked.push_back(i);
        }
        return marked;
    }
    // A seed pair whose first number is b modulo the emblem count.
    static std::pair<uint32_t, uint32_t> SeedFirst(uint32_t b) {
        for (uint32_t s = 1;; ++s) {
            RandomMwc g{};
            RandomMwcSeed(&g, s, 77);
            if (RandomMwcNext(&g) % ConstGuildTabardEmblemChoices() == b)
                return {s, 77};
        }
    }
};

}  // namespace

// The arrows step the variant within the pattern and the pattern around
// its nine, both ways; each step is told to the parent.
TEST_F(VnTabardPickers, PatternArrowsWrapBothWays) {
    static const struct {
        uint32_t pattern, variant;
        int32_t button;
        uint32_t toPattern, toVariant;
    } kCases[] = {
        {0, 0, kTabardPatternChildLeft, 8, 31},      {8, 31, kTabardPatternChildRight, 0, 0},
        {3, 5, kTabardPatternChildLeft, 3, 4},       {3, 31, kTabardPatternChildRight, 4, 0},
        {0, 7, kTabardPatternChildLeftLarge, 8, 7},  {8, 7, kTabardPatternChildRightLarge, 0, 7},
        {4, 9, kTabardPatternChildRightLarge, 5, 9},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pattern << "/" << c.variant << " button " << c.button);
        GuildCapeDesign design{};
        design.words[kCapePattern] = c.pattern;
        design.words[kCapeVariant] = c.variant;
        HFrame picker = Picker(VnGuildTabardPattern, &design);
        TakeHeard();
        Press(FrGetChild(picker, c.button));
        EXPECT_EQ(std::make_pair(c.toPattern, c.toVariant), PatternOf(picker));
        EXPECT_EQ((std::vector<Heard>{{9, kTabardPickNotifyChanged.code, {0}}}), TakeHeard());
        GuildCapeDesign out{};
        FrSend(picker, kTabardPickWrite, &out);
        EXPECT_EQ(c.toPattern, out.words[kCapePattern]);
        EXPECT_EQ(c.toVariant, out.words[kCapeVariant]);
        FrDestroy(picker);
    }
}

// A pattern or variant past the tables comes from the server: the picker
// keeps its own.
TEST_F(VnTabardPickers, PatternOutOfRangeIsKept) {
    GuildCapeDesign design{};
    design.words[kCapePattern] = 9;
    design.words[kCapeVariant] = 3;
    HFrame picker = Picker(VnGuildTabardPattern, &design);
    EXPECT_EQ(std::make_pair(0u, 0u), PatternOf(picker));
}

// The emblem picker's random pick steps past the emblem already chosen; a
// creation design with emblem 0 marks no cell, so its first pick is never 0.
TEST_F(VnTabardPickers, RandomEmblemNeverRepeatsTheCurrent) {
    const uint32_t count = ConstGuildTabardEmblemChoices();
    ASSERT_EQ(172u, count);
    GuildCapeDesign design{};
    HFrame zero = Picker(VnGuildTabardEmblem, &design);
    EXPECT_EQ(0, EmblemOf(zero));
    EXPECT_TRUE(Marked(zero).empty());
    auto seed = SeedFirst(0);
    RandomSeed(seed.first, seed.second);
    FrSend(zero, kTabardPickRandom);
    EXPECT_EQ(1, EmblemOf(zero));
    EXPECT_EQ(std::vector<int32_t>{1}, Marked(zero));
    FrDestroy(zero);

    design.words[kCapeEmblem] = 171;
    HFrame picker = Picker(VnGuildTabardEmblem, &design);
    EXPECT_EQ(std::vector<int32_t>{171}, Marked(picker));
    seed = SeedFirst(171);
    RandomSeed(seed.first, seed.second);
    FrSend(picker, kTabardPickRandom);
    EXPECT_EQ(0, EmblemOf(picker)) << "171 + 1 wraps to 0";
    EXPECT_EQ(std::vector<int32_t>{0}, Marked(picker));
    seed = SeedFirst(40);
    RandomSeed(seed.first, seed.second);
    FrSend(picker, kTabardPickRandom);
    EXPECT_EQ(40, EmblemOf(picker));
    GuildCapeDesign out{};
    FrSend(picker, kTabardPickWrite, &out);
    EXPECT_EQ(40u, out.words[kCapeEmblem]);
}

// Pressing a cell selects it and tells the parent; an emblem past the
// offered ones in a design leaves the selection alone.
TEST_F(VnTabardPickers, EmblemCellPressSelects) {
    GuildCapeDesign design{};
    design.words[kCapeEmblem] = 172;
    HFrame picker = Picker(VnGuildTabardEmblem, &design);
    EXPECT_EQ(0, EmblemOf(picker));
    TakeHeard();
    FrNotifyParent(CtlFrameListGetItem(Cells(picker), 17), 6, 0, 0);
    EXPECT_EQ(17, EmblemOf(picker));
    EXPECT_EQ(std::vector<int32_t>{17}, Marked(picker));
    EXPECT_EQ((std::vector<Heard>{{9, kTabardPickNotifyChanged.code, {0}}}), TakeHeard());
}

// A design given at creation selects its emblem, and once the view has
// been laid out the timer brings that cell to the view's edge.
TEST_F(VnTabardPickers, CreationDesignScrollsToItsEmblemAfterLayout) {
    GuildCapeDesign design{};
    design.words[kCapeEmblem] = 150;
    HFrame picker = Picker(VnGuildTabardEmblem, &design);
    HFrame view = FrGetChild(picker, kTabardEmblemChildView);
    HFrame cell = CtlFrameListGetItem(Cells(picker), 150);
    FrLayoutAll();
    Vec2 before{};
    FrScreenToFrame(&before, cell, {0, 0}, view);
    EXPECT_GT(before.x, 336.0f) << "the cell lies beyond the view before the scroll";
    FrTimerRun(0.2f);
    FrLayoutAll();
    CtlViewScrollState h{};
    CtlViewGetHScroll(view, &h);
    EXPECT_GT(h.position, 0u);
    Vec2 after{};
    FrScreenToFrame(&after, cell, {0, 0}, view);
    EXPECT_NEAR(0.0f, after.x, 1.0f);
    // Cells 86 to 171 form the second row, under the first.
    Vec2 first{};
    FrScreenToFrame(&first, CtlFrameListGetItem(Cells(picker), 64), {0, 0}, view);
    EXPECT_NEAR(after.x, first.x, 1.0f);
    EXPECT_NEAR(first.y - 64, after.y, 1.0f);
}

// Switching the colour being chosen moves the slider to its brightness and
// the grid to its hue; slider and grid then change that colour only.
TEST_F(VnTabardPickers, ColourTargetMovesSliderAndGrid) {
    GuildCapeDesign design{};
    design.words[kCapeBackground] = Colour(3, 10);
    design.words[kCapePatternColour] = Colour(7, 14);
    design.words[kCapeEmblemColour] = Colour(5, 2);
    HFrame picker = Picker(VnGuildTabardColor, &design);
    HFrame slider = FrGetChild(picker, kTabardColorChildBrightness);
    HFrame grid = FrGetChild(picker, kTabardColorChildGrid);
    auto state = [&] {
        int32_t level = -1, hue = -2;
        uint32_t target = 9;
        FrSend(slider, kCtlSliderGetValue, &level);
        FrSend(grid, kColorPickGetSelection, {}, &hue);
        FrSend(picker, kTabardColorGetTarget, {}, &target);
        return std::vector<int32_t>{int32_t(target), level, hue};
    };
    EXPECT_EQ((std::vector<int32_t>{1, 2, 5}), state()) << "the emblem's colour first";
    Press(FrGetChild(picker, kTabardColorChildBackground));
    EXPECT_EQ((std::vector<int32_t>{0, 10, 3}), state());
    Press(FrGetChild(picker, kTabardColorChildPattern));
    EXPECT_EQ((std::vector<int32_t>{2, 14, 7}), state());
    TakeHeard();
    FrNotify(slider, kCtlSliderNotifyChanged, 4);
    FrNotify(grid, kColorPickNotifyPicked, 9);
    EXPECT_EQ(2u, TakeHeard().size());
    GuildCapeDesign out{};
    FrSend(picker, kTabardPickWrite, &out);
    EXPECT_EQ(Colour(3, 10), out.words[kCapeBackground]);
    EXPECT_EQ(Colour(9, 4), out.words[kCapePatternColour]);
    EXPECT_EQ(Colour(5, 2), out.words[kCapeEmblemColour]);
    // A random pick moves the slider and the grid to the new colour too.
    RandomSeed(5, 6);
    RandomMwc g{};
    RandomMwcSeed(&g, 5, 6);
    uint32_t level[3], hue[3];
    for (uint32_t t = 0; t < 3; ++t) {
        level[t] = RandomMwcNext(&g) & 15;
        hue[t] = RandomMwcNext(&g) & 15;
    }
    FrSend(picker, kTabardPickRandom);
    EXPECT_EQ((std::vector<int32_t>{2, int32_t(level[2]), int32_t(hue[2])}), state());
}

// ---- The designer page ------------------------------------------------------------

namespace {

// The capes the doll was dressed in, and its poses, as the page sent them.
std::vector<std::vector<uint32_t>> s_dollCapes;
std::vector<uint32_t> s_dollPoses;
uintptr_t DollSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmAgentDollSetCape.code && w) {
        const auto* words = reinterpret_cast<const uint32_t*>(w);
        s_dollCapes.push_back(std::vector<uint32_t>(words, words + 7));
    } else if (m->code == kGmAgentDollSetPose.code && w) {
        s_dollPoses.push_back(reinterpret_cast<const GmDollPose*>(w)->preset);
    }
    return FrDefProc(m, w, l);
}

const std::vector<uint32_t> kCape = {Colour(3, 10), Colour(7, 14), Colour(5, 2), 2, 7, 150, 1};
constexpr uint32_t kPrice = 100;

class VnTabardPage : public VnGuildTest {
protected:
    VnOpenRecord record = {kVnGuildTabard, 77, kPrice, 1};

    void Member(uint32_t rank, const std::vector<uint32_t>& cape = kCape, uint32_t stage = 30) {
        GuildRecord(kGuildIndex, L"Wardens", cape, 4, 0, stage);
        Join(kGuildIndex, rank);
    }
    uint32_t View() const {
        uint32_t view = 9;
        FrSend(page, kVnTabardGetView, {}, &view);
        return view;
    }
    std::vector<uint32_t> Design() const {
        GuildCapeDesign d{};
        FrSend(page, kVnTabardGetDesign, {}, &d);
        return std::vector<uint32_t>(d.words, d.words + 7);
    }
    HFrame Accept() const { return Child(kVnTabardChildAccept); }
    void StepPattern(int32_t button) const { Press(FrGetChild(Child(kVnTabardChildPattern), button)); }
};

}  // namespace

// The guild's own cape at the start: Accept is off until the design
// differs, and off again when the player steps back to the same cape.
TEST_F(VnTabardPage, ReselectingTheCurrentCapeDisablesAccept) {
    Gold(kPrice);
    Member(5);
    Open(&record);
    EXPECT_EQ(kVnTabardViewDesigner, View());
    EXPECT_EQ(kCape, Design());
    EXPECT_FALSE(Enabled(Accept()));
    StepPattern(kTabardPatternChildRight);
    std::vector<uint32_t> stepped = kCape;
    stepped[kCapeVariant] = 8;
    EXPECT_EQ(stepped, Design());
    EXPECT_TRUE(Enabled(Accept()));
    StepPattern(kTabardPatternChildLeft);
    EXPECT_EQ(kCape, Design());
    EXPECT_FALSE(Enabled(Accept()));
}

// The doll wears every change of the design; the zoom button toggles
// between the whole figure and the cape.
TEST_F(VnTabardPage, TheDollWearsTheDesign) {
    Gold(kPrice);
    Member(5);
    Open(&record);
    s_dollCapes.clear();
    s_dollPoses.clear();
    FrAddHandler(Child(kVnTabardChildDoll), DollSpy, 0);
    StepPattern(kTabardPatternChildLeftLarge);
    FrNotifyParent(CtlFrameListGetItem(CtlViewGetContent(FrGetChild(Child(kVnTabardChildEmblem),
                                                                        kTabardEmblemChildView)),
                                       12),
                   6, 0, 0);
    std::vector<uint32_t> first = kCape, second = kCape;
    first[kCapePattern] = second[kCapePattern] = 1;
    second[kCapeEmblem] = 12;
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{first, second}), s_dollCapes);
    Press(Child(kVnTabardChildZoom));
    Press(Child(kVnTabardChildZoom));
    EXPECT_EQ((std::vector<uint32_t>{6, 1}), s_dollPoses);
}

// A guild without a cape (below the cape stage) starts from a random
// design: colours, emblem, then pattern, each from the generator in turn.
TEST_F(VnTabardPage, NoCapeStartsRandom) {
    Gold(kPrice);
    Member(5, kCape, 10);
    RandomSeed(11, 22);
    RandomMwc g{};
    RandomMwcSeed(&g, 11, 22);
    uint32_t level[3], hue[3];
    for (uint32_t t = 0; t < 3; ++t) {
        level[t] = RandomMwcNext(&g) & 15;
        hue[t] = RandomMwcNext(&g) & 15;
    }
    const uint32_t emblem = RandomMwcNext(&g) % 172;
    const uint32_t pattern = RandomMwcNext(&g) % 9, variant = RandomMwcNext(&g) % 32;
    Open(&record);
    const std::vector<uint32_t> expected = {Colour(hue[0], level[0]), Colour(hue[2], level[2]),
                                            Colour(hue[1], level[1]), pattern, variant, emblem == 0 ? 1 : emblem, 0};
    EXPECT_EQ(expected, Design());
    EXPECT_TRUE(Enabled(Accept())) << "any design differs from no cape";
}

// Rank and gold are checked again as they change.
TEST_F(VnTabardPage, RankOrGoldLossDisablesAcceptAtOnce) {
    Gold(kPrice);
    Member(5);
    Open(&record);
    StepPattern(kTabardPatternChildRightLarge);
    EXPECT_TRUE(Enabled(Accept()));
    Rank(4);
    EXPECT_FALSE(Enabled(Accept()));
    Rank(5);
    EXPECT_TRUE(Enabled(Accept()));
    Gold(kPrice - 1);
    EXPECT_FALSE(Enabled(Accept()));
    Gold(kPrice);
    EXPECT_TRUE(Enabled(Accept()));
}

// Without a guild the page waits; joining switches it to the designer and
// leaving back.
TEST_F(VnTabardPage, JoiningAGuildSwitchesToTheDesigner) {
    Gold(kPrice);
    Open(&record);
    EXPECT_EQ(kVnTabardViewNoGuild, View());
    EXPECT_TRUE(Child(kVnTabardChildCancel));
    EXPECT_FALSE(Child(kVnTabardChildAccept));
    Join(0, 0);
    EXPECT_EQ(kVnTabardViewNoGuild, View()) << "membership news of no guild";
    Member(5);
    EXPECT_EQ(kVnTabardViewDesigner, View());
    for (int32_t id = kVnTabardChildHelp; id <= kVnTabardChildGold; ++id)
        EXPECT_TRUE(Child(id)) << id;
    Leave();
    EXPECT_EQ(kVnTabardViewNoGuild, View());
    EXPECT_FALSE(Child(kVnTabardChildColor));
    Press(Child(kVnTabardChildCancel));
    EXPECT_FALSE(WindowOpen());
}

// Accept buys the design at the price; a failure of this kind shows its
// text and lets the player try again, success closes the window. Results
// of another kind change nothing.
TEST_F(VnTabardPage, BuyWaitsForItsResult) {
    Gold(kPrice);
    Member(5);
    Open(&record);
    StepPattern(kTabardPatternChildRight);
    Press(Accept());
    std::vector<uint32_t> bought = kCape;
    bought[kCapeVariant] = 8;
    EXPECT_EQ((std::vector<VnCapeSent>{{kPrice, bought}}), capes);
    EXPECT_FALSE(Enabled(Accept()));
    Result(kChCliEventServiceValue.code, kVnGuildRegister, 3);
    EXPECT_FALSE(Enabled(Accept()));
    Result(kChCliEventServiceValue.code, kVnGuildTabard, 3);
    EXPECT_TRUE(Enabled(Accept()));
    EXPECT_TRUE(Child(10)) << "the error dialog";
    EXPECT_TRUE(Child(kVnTabardChildHelp)) << "beside the help text";
    Press(Accept());
    Result(kChCliEventServiceClose.code, kVnGuildTabard);
    EXPECT_FALSE(WindowOpen());
    EXPECT_EQ(2u, capes.size());
}
