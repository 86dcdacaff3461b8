#include "GmMatch.h"
#include "CtlText.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "GmDoll.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiFrameTest.h"
#include <cmath>
#include <string>
#include <vector>

// The match window over a double of the map client's teams: which teams
// get a window, the panels' order, places, texts and timing, and the window
// going with its last panel.
namespace {

constexpr uint32_t kStringFile = 7163;

struct Team {
    uint32_t id, order, second;
    int32_t kind;
};
std::vector<Team> s_teams;
uint32_t s_mapType = 3;
const Team& Of(uint32_t id) {
    for (const Team& t : s_teams)
        if (t.id == id)
            return t;
    static const Team kNone = {};
    ADD_FAILURE() << "no team " << id;
    return kNone;
}
const GmMatchServices kDoubles = {
    [](Array<uint32_t>* out) {
        for (const Team& t : s_teams)
            out->Add(t.id);
    },
    [](uint32_t) { return TextEncodeString(1); },
    [](uint32_t id) { return Of(id).order; },
    [](uint32_t id) { return Of(id).second; },
    [](uint32_t id) { return Of(id).kind; },
    [](uint32_t) { return 1u; },
    [](uint32_t) -> const uint32_t* { return nullptr; },
    [] { return s_mapType; },
};

TEST(GmMatchRules, KindTextsUnrankedLastAndTheCircle) {
    static const struct {
        int32_t kind;
        uint32_t text;
    } kKinds[] = {{-3, 0},     {-2, 0xA0F}, {-1, 0},     {0, 0xA10}, {1, 0xA14}, {2, 0xA12},
                  {3, 0xA15},  {4, 0xA13},  {5, 0xA11},  {6, 0xA11}, {7, 0}};
    for (const auto& k : kKinds)
        EXPECT_EQ(k.text, GmMatchKindTextId(k.kind)) << k.kind;
    EXPECT_EQ(0xFFFFFFFFu, GmMatchOrderKey(0));
    EXPECT_EQ(7u, GmMatchOrderKey(7));

    // Two teams: 100 units straight above and below the middle.
    const GmMatchPlace first = GmMatchPanelCentre(0, 2, 800, 600), second = GmMatchPanelCentre(1, 2, 800, 600);
    EXPECT_NEAR(400, first.x, 0.01f);
    EXPECT_NEAR(400, first.y, 0.01f);
    EXPECT_NEAR(400, second.x, 0.01f);
    EXPECT_NEAR(200, second.y, 0.01f);
    // Five: 240 from the middle, 72 degrees apart, clockwise from the top.
    for (uint32_t i = 0; i < 5; ++i) {
        const GmMatchPlace p = GmMatchPanelCentre(i, 5, 800, 600);
        EXPECT_NEAR(240, std::hypot(p.x - 400, p.y - 300), 0.01f) << i;
        EXPECT_NEAR(72.0f * float(i), std::fmod(std::atan2(p.x - 400, p.y - 300) * 57.29578f + 360.0f, 360.0f), 0.01f)
            << i;
    }
    EXPECT_EQ(200.0f, GmMatchRadius(4));
}

struct GmMatch : UiFrameTest {
    HFrame view = 0;

    void SetUp() override {
        UiFrameTest::SetUp();
        TestTextFile::StartStrings(kStringFile, {{1, L"%str1%"}}, 70000);
        GmMatchSetServices(&kDoubles);
        s_mapType = 3;
        view = FrCreate(0, kFrStyleFillParent, 6, FrDefProc, 0, nullptr);
    }
    void TearDown() override {
        FrDestroy(view);
        GmMatchSetServices(nullptr);
        s_teams.clear();
        TestTextFile::StopStrings(kStringFile);
        UiFrameTest::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    HFrame Start() {
        HFrame window = GmMatchStart(view, 1);
        if (window)
            FrLayoutAll();
        return window;
    }
    static std::vector<int32_t> Panels(HFrame window) {
        std::vector<int32_t> ids;
        for (HFrame f = FrGetChildByOrder(window, kFrFirstChild, 0); f; f = FrGetChildByOrder(window, kFrNextChild, f))
            ids.push_back(FrGetChildId(f));
        return ids;
    }
    // In steps of a tenth of a second.
    static void Run(float seconds) {
        for (int step = 0, n = int(std::lround(seconds * 10)); step < n; ++step) {
            FrTimerRun(0.1f);
            FrContentUpdate(0.1f);
        }
    }
    static Vec2 Centre(HFrame panel) {
        const Vec2 at = PositionOf(panel), size = SizeOf(panel);
        return {at.x + size.x / 2, at.y + size.y / 2};
    }
    static std::u16string Source(HFrame text) {
        Array<wchar_t> source;
        FrSend(text, kCtlTextGetSource, {}, &source);
        std::u16string out = source.Count() ? reinterpret_cast<const char16_t*>(source.Data()) : u"";
        source.Free();
        return out;
    }
    static std::u16string Encoded(const uint16_t* text) { return reinterpret_cast<const char16_t*>(text); }
};

// Only a team map of a mission instance with two teams or more has one.
TEST_F(GmMatch, OnlyTeamMapsOfAnInstanceWithTwoTeams) {
    s_teams = {{10, 1, 0, 0}};
    EXPECT_FALSE(Start()) << "one team";
    s_teams.push_back({11, 2, 0, 0});
    for (uint32_t type : {1u, 4u, 15u}) {
        s_mapType = type;
        EXPECT_FALSE(Start()) << type;
    }
    EXPECT_FALSE(GmMatchStart(view, 0)) << "an outpost";
    for (uint32_t type : {3u, 12u, 16u}) {
        s_mapType = type;
        HFrame window = Start();
        ASSERT_TRUE(window) << type;
        EXPECT_EQ(kGmMatchChild, FrGetChildId(window));
        FrDestroy(window);
    }
}

// Five teams: by their order, unranked last, on a circle of 240 from the
// top clockwise, appearing at 2.0, 2.2, ... 2.8 s; each fades in over a
// second and out half a second ten seconds after it began, and the window
// goes with the last.
TEST_F(GmMatch, FiveTeamsAppearInTurnAndTheWindowGoesWithTheLast) {
    s_teams = {{10, 3, 0, 0}, {11, 0, 0, 0}, {12, 1, 0, 0}, {13, 2, 0, 0}, {14, 5, 0, 0}};
    HFrame window = Start();
    ASSERT_TRUE(window);
    const std::vector<int32_t> order = {12, 13, 10, 14, 11};
    ASSERT_EQ(order, Panels(window));
    const Vec2 size = SizeOf(window);
    for (uint32_t i = 0; i < order.size(); ++i) {
        HFrame panel = FrGetChild(window, order[i]);
        const GmMatchPlace want = GmMatchPanelCentre(i, 5, size.x, size.y);
        EXPECT_NEAR(want.x, Centre(panel).x, 0.5f) << i;
        EXPECT_NEAR(want.y, Centre(panel).y, 0.5f) << i;
        EXPECT_EQ(0.0f, FrGetAlpha(panel));
    }
    Run(1.9f);
    for (int32_t id : order)
        EXPECT_EQ(0.0f, FrGetAlpha(FrGetChild(window, id))) << "nothing before 2 s: " << id;
    Run(0.5f);  // 2.4 s: the first two have begun, the fourth (2.6 s) not
    EXPECT_GT(FrGetAlpha(FrGetChild(window, 12)), 0.0f);
    EXPECT_GT(FrGetAlpha(FrGetChild(window, 13)), 0.0f);
    EXPECT_EQ(0.0f, FrGetAlpha(FrGetChild(window, 14)));
    Run(2.0f);  // 4.4 s: the first fully in
    EXPECT_NEAR(1.0f, FrGetAlpha(FrGetChild(window, 12)), 0.01f);
    Run(8.0f);  // 12.4 s: the first fading out since 12.0 s, the last (out at 12.8 s) still shown
    ASSERT_TRUE(FrGetChild(window, 12));
    EXPECT_LT(FrGetAlpha(FrGetChild(window, 12)), 1.0f);
    EXPECT_NEAR(1.0f, FrGetAlpha(FrGetChild(window, 11)), 0.01f);
    Run(1.5f);  // the last gone at 13.3 s, the window at the draw after
    EXPECT_FALSE(FrIsValid(window)) << "the window goes with its last panel";
    EXPECT_FALSE(FrGetChild(view, kGmMatchChild));
}

// Two teams appear together, the first above the middle.
TEST_F(GmMatch, TwoTeamsTogetherAboveAndBelow) {
    s_teams = {{20, 2, 0, 0}, {21, 1, 0, 0}};
    HFrame window = Start();
    ASSERT_TRUE(window);
    HFrame top = FrGetChild(window, 21), bottom = FrGetChild(window, 20);
    const Vec2 size = SizeOf(window);
    EXPECT_NEAR(size.x / 2, Centre(top).x, 0.5f);
    EXPECT_NEAR(size.y / 2 + 100, Centre(top).y, 0.5f);
    EXPECT_NEAR(size.y / 2 - 100, Centre(bottom).y, 0.5f);
    Run(2.3f);
    EXPECT_GT(FrGetAlpha(top), 0.0f);
    EXPECT_GT(FrGetAlpha(bottom), 0.0f);
}

// The panel's lines: its kind where the kind has a text, and its rank and
// rating (the unranked text and 1000 in place of zeros; another line on
// type-16 maps); the figure takes the panel's opacity.
TEST_F(GmMatch, PanelLinesAndTheFigure) {
    s_teams = {{30, 4, 1750, 1}, {31, 0, 0, -1}};
    HFrame window = Start();
    ASSERT_TRUE(window);
    HFrame ranked = FrGetChild(window, 30), unranked = FrGetChild(window, 31);
    EXPECT_EQ(Encoded(TextEncodeString(0xA14)), Source(FrGetChild(ranked, kGmMatchPanelKind)));
    EXPECT_FALSE(FrGetChild(unranked, kGmMatchPanelKind)) << "kind -1 has no line";
    EXPECT_EQ(Encoded(TextEncodeStringArgs(0x213, 10, TextEncodeStringArgs(4, 1, 4, 0), 1, 1750, 0)),
              Source(FrGetChild(ranked, kGmMatchPanelLine)));
    EXPECT_EQ(Encoded(TextEncodeStringArgs(0x213, 10, TextEncodeString(0x219), 1, 1000, 0)),
              Source(FrGetChild(unranked, kGmMatchPanelLine)));
    // The texts stand right of the figure from the panel's top down.
    HFrame name = FrGetChild(ranked, kGmMatchPanelName), kind = FrGetChild(ranked, kGmMatchPanelKind);
    EXPECT_EQ(100.0f, PositionOf(name).x);
    EXPECT_NEAR(96.0f, PositionOf(name).y + SizeOf(name).y, 0.01f);
    EXPECT_NEAR(PositionOf(name).y - 4, PositionOf(kind).y + SizeOf(kind).y, 0.01f);
    HFrame figure = FrGetChild(ranked, kGmMatchPanelFigure);
    GmDollView doll = {};
    ASSERT_EQ(1u, GmDollGetView(figure, &doll));
    EXPECT_EQ(0xFFFFFF7Fu, doll.partMask);
    FrDestroy(window);

    s_mapType = 16;
    window = Start();
    ASSERT_TRUE(window);
    EXPECT_EQ(Encoded(TextEncodeStringArgs(0xF132, 10, TextEncodeStringArgs(4, 1, 4, 0), 1, 1750, 0)),
              Source(FrGetChild(FrGetChild(window, 30), kGmMatchPanelLine)));
}

}  // namespace
