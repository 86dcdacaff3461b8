/*
 * Checks the floating labels drawn as models and the party markers over players. Number labels
 * turn an integer into glyph cells, quads, a material and a curve set; AtModelFloatCurve then
 * drives their scale, opacity and rise while Step advances time until the frame ends itself. Party
 * markers come from the GmView calls, which read map state, parties and the agent-to-player
 * mapping through service tables. AtMarkers installs copies of the current tables with those
 * entries replaced by lambdas over namespace statics, resets the statics in SetUp and removes the
 * tables in TearDown.
 */
#include "AtFixture.h"
#include "CtlText.h"
#include "GmViewLocal.h"
#include "FrContent.h"
#include "ChCli.h"
#include "FrLocal.h"
#include "GrModelLocal.h"
#include <cstring>
#include <map>
#include <string>

using namespace AtTest;

namespace {

class AtModels : public AtLabels {
protected:
    // Every other record field stays zero, so the number has no text line, icon or colour of its
    // own; its frame id is kAtChildFloat + agent.
    HFrame Number(uint32_t agent, int32_t number, uint32_t kind = 0, AtAgentId other = 0) {
        AtModelRecord r{};
        r.agent = agent;
        r.kind = kind;
        r.other = other;
        r.number = number;
        return Make(AtModelNumberProc, kAtChildFloat, agent, &r);
    }
    // Gives an empty string when the control has no display text, instead of reading Data of an
    // empty array.
    static std::wstring Display(HFrame text) {
        Array<wchar_t> out;
        CtlTextGetDisplayText(text, &out);
        return out.Count() ? out.Data() : L"";
    }
};

}  // namespace

TEST_F(AtModels, NumbersPickGlyphsCurveSetAndWidth) {
    // Cells are a sign then digits, six at most, each 16 wide: zero alone has no sign, and past
    // five digits only the lowest five stay, so INT_MIN, written -2147483647 - 1 because
    // 2147483648 is no int literal, gives 83648 after the minus. Negatives and zero take curve set
    // 1, positives set 0.
    static const struct {
        int32_t number;
        std::vector<uint32_t> cells;  // 10 minus, 11 plus
        uint32_t curveSet;
    } kCases[] = {
        {0, {0}, 1},
        {-5, {10, 5}, 1},
        {5, {11, 5}, 0},
        {99, {11, 9, 9}, 0},
        {-100, {10, 1, 0, 0}, 1},
        {9999, {11, 9, 9, 9, 9}, 0},
        {123456, {11, 2, 3, 4, 5, 6}, 0},  // the higher digits go
        {-2147483647 - 1, {10, 8, 3, 6, 4, 8}, 1},
    };
    PutAgent(3, 640, 300);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.number);
        // Six cells is the most any case here writes, sign included.
        uint32_t cells[6];
        uint32_t n = AtModelNumberGlyphs(c.number, cells);
        EXPECT_EQ(c.cells, std::vector<uint32_t>(cells, cells + n));
        HFrame label = Number(3, c.number);
        const auto* number = Label<CAtModelNumber>(label);
        EXPECT_EQ(c.curveSet, number->curveSet);
        EXPECT_FLOAT_EQ(16.0f * float(c.cells.size()), number->width);
        EXPECT_FLOAT_EQ(52, number->height);
        EXPECT_FLOAT_EQ(-20, number->startOffset.y);
        FrDestroy(label);
    }
}

TEST_F(AtModels, GlyphQuadsAdvanceBySixteenOverTheirCells) {
    AtModelNumberInit();
    const uint32_t cells[3] = {11, 4, 9};
    AtGlyphVertex v[12];
    uint16_t indices[18];
    AtModelNumberGeometry(cells, 3, v, indices);
    // Four vertices per cell: with three cells the quads start at x = -24, -8 and 8, each 32 wide,
    // so each overlaps the next by half. The atlas is four cells a side: cell 11 sits in column 11
    // % 4 = 3 and row 11 / 4 = 2, so u runs 0.75..1 and v 0.5..0.75. Indices form triangles
    // (0,1,2) and (2,1,3), offset by 4 per cell.
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(-24.0f + 16.0f * float(k), v[4 * k].x);
        EXPECT_FLOAT_EQ(v[4 * k].x + 32, v[4 * k + 1].x);
        EXPECT_FLOAT_EQ(0, v[4 * k].y);
        EXPECT_FLOAT_EQ(32, v[4 * k + 2].y);
        float u = float(cells[k] % 4) * 0.25f, top = float(cells[k] / 4) * 0.25f;
        EXPECT_FLOAT_EQ(u, v[4 * k].u);
        EXPECT_FLOAT_EQ(u + 0.25f, v[4 * k + 1].u);
        EXPECT_FLOAT_EQ(top + 0.25f, v[4 * k].v);  // the cell's lower edge at y = 0
        EXPECT_FLOAT_EQ(top, v[4 * k + 2].v);
        const uint16_t want[6] = {uint16_t(4 * k), uint16_t(4 * k + 1), uint16_t(4 * k + 2),
                                  uint16_t(4 * k + 2), uint16_t(4 * k + 1), uint16_t(4 * k + 3)};
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(want[i], indices[6 * k + i]);
    }
}

TEST_F(AtModels, MaterialFollowsKindSignAndTheOtherAgent) {
    PutAgent(3, 640, 300);
    PutAgent(8, 700, 300);  // an other agent of category 0
    PutAgent(9, 700, 300);
    s_agents[9].category = 3;
    // Read from the cases: kind 2 gives 1 whatever the sign, kinds 1 and 7 give 2; with kind 0 a
    // positive number gives 0, while zero or below gives 4 against agent 8 of category 0, and 3
    // against agent 9 of category 3, against no other and against 77, an agent never put.
    static const struct {
        uint32_t kind;
        int32_t number;
        AtAgentId other;
        uint32_t material;  // 0 A ... 4 E
    } kCases[] = {
        {0, 5, 0, 0}, {2, 5, 0, 1}, {2, -5, 0, 1}, {1, 5, 0, 2}, {7, -1, 0, 2},
        {0, -5, 8, 4}, {0, 0, 8, 4}, {0, -5, 9, 3}, {0, -5, 0, 3}, {0, -5, 77, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.number << " " << c.other);
        HFrame label = Number(3, c.number, c.kind, c.other);
        EXPECT_EQ(c.material, Label<CAtModelNumber>(label)->material);
        FrDestroy(label);
    }
}

TEST_F(AtModels, BaseScaleFollowsPreferenceTextScaleAndDistance) {
    static const struct {
        uint32_t pref;
        float textScale;
        float distance;  // < 0: no view
        float scale;
    } kCases[] = {
        {100, 1, -1, 1.5f},       // 100 x 0.01 x 0.8 + 0.7
        {0, 1, -1, 0.7f},
        {100, 2, -1, 0.75f},      // large interface text shrinks the label
        {100, 0.5f, -1, 1.5f},    // small text never enlarges it
        {100, 1, 2000, 1.05f},    // 1.5 x 0.7
        {0, 1, 2000, 0.5f},       // 0.7 x 0.7 = 0.49, raised to 0.5
        {100, 1, 3000, 0.5f},     // 1.5 x 0.2 = 0.3, raised to 0.5
        {100, 1, 0, 1.65f},       // 1.5 x 1.1
    };
    uint32_t agent = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(agent);
        // s_numberPrefs[7] is the preference the base scale starts from.
        s_numberPrefs[7] = c.pref;
        s_textScale = c.textScale;
        PutAgent(agent, 640, 300);
        if (c.distance < 0)
            s_agents[agent].view = false;
        const Agent& a = s_agents[agent];
        // The eye moves along x only, so the label's distance from it is c.distance; the
        // multiplier is 0.7 at 2000, 0.2 at 3000 and 1.1 at 0, and the product never drops below
        // 0.5.
        s_eye[0] = a.p[0] + c.distance, s_eye[1] = a.p[1], s_eye[2] = a.p[2];
        HFrame label = Number(agent, 12);
        EXPECT_NEAR(c.scale, Label<CAtModelFloat>(label)->baseScale, 1e-5);
        FrDestroy(label);
        ++agent;
    }
}

TEST_F(AtModels, CurvesInterpolateAndHoldTheirEnds) {
    AtModelFloatInit();
    for (uint32_t set = 0; set < 3; ++set)
        EXPECT_FLOAT_EQ(1.25f, AtModelFloatCurveSet(set)->duration);
    // Set 2 is piecewise straight: scale goes from 0.432134 to 0.757401 and at t = 0.1093455 is
    // exactly their mean, 0.5947675; the end values hold before the first key and after the last,
    // as t = -1 and t = 2 show, while opacity falls through 0.5 at t = 1.185 to 0.
    const AtCurveSet* plain = AtModelFloatCurveSet(2);
    static const struct {
        float t, scale, opacity, rise;
    } kPlain[] = {
        {-1, 0.432134f, 1, 22.1021f},
        {0, 0.432134f, 1, 22.1021f},
        {0.1093455f, 0.5947675f, 1, 22.1021f},  // half-way up the scale keys
        {0.5f, 0.757401f, 1, 22.1021f},
        {1.185f, 0.757401f, 0.5f, 22.1021f},
        {2, 0.757401f, 0, 22.1021f},
    };
    for (const auto& c : kPlain) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(c.scale, AtModelFloatCurve(plain->scale, c.t), 1e-5);
        EXPECT_NEAR(c.opacity, AtModelFloatCurve(plain->opacity, c.t), 1e-5);
        EXPECT_NEAR(c.rise, AtModelFloatCurve(plain->rise, c.t), 1e-5);
    }
    // Smooth curves pass through their keys; between two equal keys the
    // falling neighbour after them lifts the curve (the step clamps it).
    const AtCurveSet* smooth = AtModelFloatCurveSet(1);
    EXPECT_NEAR(1.2301f, AtModelFloatCurve(smooth->scale, 0.07879f), 1e-5);
    float s = 0.5f / 1.12f;
    EXPECT_NEAR(1 + 0.5f * (s * s - s * s * s), AtModelFloatCurve(smooth->opacity, 0.5f), 1e-5);
    // Catmull-Rom between (0, 42.1021) and (1.25, 150) with the ends standing in.
    float l = 0.5f, v1 = 42.1021f, v2 = 150;
    // With both ends standing in for the missing neighbours the cubic is symmetric, so at l = 0.5
    // it gives the plain mean, (42.1021 + 150) / 2 = 96.05105.
    float want = 0.5f * (2 * v1 + (v2 - v1) * l + (2 * v1 - 5 * v1 + 4 * v2 - v2) * l * l +
                         (3 * v1 - v1 - 3 * v2 + v2) * l * l * l);
    EXPECT_NEAR(want, AtModelFloatCurve(smooth->rise, 0.625f), 1e-4);
    // A curve with no keys yields 0.
    AtCurve none = {nullptr, 0, false};
    EXPECT_FLOAT_EQ(0, AtModelFloatCurve(none, 0.5f));
}

TEST_F(AtModels, TextAndNumberWithTextLineTakeTheirTexts) {
    PutAgent(3, 640, 300);
    AtModelRecord r{};
    r.agent = 3;
    r.text = Literal(L"Critical");
    r.colour = 0xFFFF0000u;
    r.other = 8;
    HFrame text = Make(AtModelTextProc, kAtChildFloat, 3, &r);
    Decode();
    // Text labels use curve set 2 and keep the record's other agent; the text is filled only after
    // Decode, and a positive width is expected once it is.
    const auto* model = Label<CAtModelText>(text);
    EXPECT_EQ(2u, model->curveSet);
    EXPECT_EQ(8u, model->other);
    ASSERT_TRUE(model->text.Count());
    EXPECT_EQ(L"Critical", std::wstring(model->text.Data()));
    EXPECT_GT(model->width, 0);

    // A number with a text line: the line sits centred under the digits.
    PutAgent(8, 700, 300);
    AtModelRecord n{};
    n.agent = 3;
    n.text = Literal(L"Healing Breeze");
    n.icon = 5;
    n.iconMode = 2;
    n.other = 8;
    n.number = 40;
    HFrame number = Make(AtModelNumberProc, kAtChildFloat, 3, &n);
    Decode();
    // Child 2 of a number label is its text line, made from the record's text.
    HFrame line = FrGetChild(number, 2);
    ASSERT_TRUE(line);
    EXPECT_EQ(L"Healing Breeze", Display(line));
    uint32_t colour = 0;
    FrSend(line, kCtlTextGetColour, {}, &colour);
    EXPECT_EQ(0xFFFFFF00u, colour);  // the other agent is not of category 3
}

TEST_F(AtModels, PartyMarkerShowsPlayerIconOrPartySize) {
    PutAgent(1004, 640, 300);  // player 4
    PutAgent(1006, 800, 300);  // player 6
    // The record gives player, party size and colour; a party of one makes the icon as child 5 and
    // no text as child 4.
    AtPartyRecord one = {4, 1, 0xFFFFFFFFu};
    HFrame single = Make(AtPartyProc, kAtChildParty, 1004, &one, 256);
    HFrame icon = FrGetChild(single, 5);
    ASSERT_TRUE(icon);
    EXPECT_FALSE(FrGetChild(single, 4));
    GmPlayerIconState state{};
    FrSend(icon, kGmPlayerIconGet, {}, &state);
    EXPECT_EQ(4u, state.player);
    EXPECT_EQ(0xFFFFFFFFu, state.colour);
    EXPECT_FLOAT_EQ(16, state.side);

    // A larger party makes the size text as child 4 with child 6 beside it, and no icon.
    AtPartyRecord four = {6, 4, 0xFF00FFFFu};
    HFrame party = Make(AtPartyProc, kAtChildParty, 1006, &four, 256);
    Decode();
    HFrame text = FrGetChild(party, 4);
    ASSERT_TRUE(text);
    EXPECT_TRUE(FrGetChild(party, 6));
    EXPECT_FALSE(FrGetChild(party, 5));
    EXPECT_EQ(L"4", Display(text));  // text 4 with the party size
    const CAtLabel* marker = Label<CAtLabel>(party);
    EXPECT_EQ(1006u, marker->agent);
    // kAtHidden stays set until the avoid pass, after which the marker is shown.
    EXPECT_EQ(kAtBox | kAtClickable | kAtAboveHead | kAtHidden, marker->flags);
    // The icon beside the size: 17 more units and at least 16 high.
    Vec2 line{}, whole{};
    FrMeasure(&line, text, {0, 0});
    FrMeasure(&whole, party, {0, 0});
    EXPECT_FLOAT_EQ(line.x + 17 + 4, whole.x);
    EXPECT_FLOAT_EQ(std::max(line.y, 16.0f) + 4, whole.y);
    AtAvoidUpdate();
    EXPECT_TRUE(FrIsShown(party));
}

namespace {
// Game state the service lambdas read: they capture nothing, so it lives at namespace scope, and
// SetUp resets it before each test.
uint32_t s_mapType = 0, s_mapFlags = 0, s_world = 0, s_mission = 0, s_observer = 0;
// Players' parties {head, size} by player number; absent: in none.
std::map<uint32_t, std::pair<uint32_t, uint32_t>> s_parties;
std::vector<uint32_t> s_listed, s_masks;

// The view's map and the game state the markers read, the test's own.
class AtMarkers : public AtModels {
protected:
    // Copies of the installed tables made when the fixture is built, so entries that SetUp leaves
    // alone behave as before.
    GmEventServices events = *GmViewGetEventServices();
    GmNpcServices npc = *GmViewGetNpcServices();
    GmViewServices view = *GmViewGetServices();
    // Party lookup gives head and size, or zeros and false for a player in none; agents 1001 to
    // 1099 map to player agent - 1000 and all others to 0; the listing records the mask it was
    // given and returns s_listed.
    GmPartyMarkerServices parties = {
        [](uint32_t player, uint32_t* head, uint32_t* size) {
            auto it = s_parties.find(player);
            *head = it == s_parties.end() ? 0 : it->second.first;
            *size = it == s_parties.end() ? 0 : it->second.second;
            return it != s_parties.end();
        },
        [](uint32_t agent) { return agent > 1000 && agent < 1100 ? agent - 1000 : 0u; },
        [](uint32_t mask, Array<uint32_t>* out) {
            s_masks.push_back(mask);
            for (uint32_t a : s_listed)
                out->Add(a);
        },
    };
    void SetUp() override {
        AtModels::SetUp();
        s_mapType = s_mapFlags = s_world = s_mission = s_observer = 0;
        s_parties.clear();
        s_listed.clear();
        s_masks.clear();
        events.mapType = [] { return s_mapType; };
        events.mapFlags = [] { return s_mapFlags; };
        npc.mapWorld = [] { return s_world; };
        view.missionMap = [] { return s_mission; };
        view.observerMap = [] { return s_observer; };
        GmViewSetEventServices(&events);
        GmViewSetNpcServices(&npc);
        GmViewSetServices(&view);
        GmViewSetPartyMarkerServices(&parties);
    }
    void TearDown() override {
        // Tables are removed before AtModels tears down, the reverse of SetUp.
        GmViewSetEventServices(nullptr);
        GmViewSetNpcServices(nullptr);
        GmViewSetServices(nullptr);
        GmViewSetPartyMarkerServices(nullptr);
        AtModels::TearDown();
    }
    HFrame MarkerOf(uint32_t agent) const { return FrGetChild(parent, int32_t(kAtChildParty + agent)); }
};
}  // namespace

TEST_F(AtMarkers, ViewMakesMarkersOverOtherPartyHeadsOnly) {
    // Player 4 heads a party of 3 that player 8 is in; player 5 (the local
    // one) heads one too; player 6 is in none; player 7 has no view.
    s_parties = {{4, {4, 3}}, {8, {4, 3}}, {5, {5, 2}}, {7, {7, 1}}};
    for (uint32_t agent : {1004u, 1005u, 1006u, 1008u})
        PutAgent(agent, 640, 300);
    s_local = 1005;
    // Where markers are never made.
    static const struct {
        uint32_t type, flags, world, mission;
    } kNever[] = {{13, 0, 0, 0}, {19, 0, 0, 0}, {0, 0x10, 0, 0}, {0, 0x80000, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Each row sets one map condition alone; any of them keeps player 4, who heads a party of 3
    // and has a view, from getting a marker.
    for (const auto& c : kNever) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.flags << " " << c.world << " " << c.mission);
        s_mapType = c.type, s_mapFlags = c.flags, s_world = c.world, s_mission = c.mission;
        GmViewAddPartyMarker(parent, 4);
        EXPECT_FALSE(MarkerOf(1004));
    }
    s_mapType = s_mapFlags = s_world = s_mission = 0;
    for (uint32_t player : {4u, 5u, 6u, 7u, 8u})
        GmViewAddPartyMarker(parent, player);
    HFrame marker = MarkerOf(1004);
    ASSERT_TRUE(marker);
    EXPECT_EQ(-7, FrGetPriority(marker));
    Decode();
    EXPECT_EQ(L"3", Display(FrGetChild(marker, 4))) << "the size of the party it heads";
    static const struct {
        const char* name;
        uint32_t agent;
    } kNone[] = {{"the local player", 1005}, {"in no party", 1006}, {"no view", 1007}, {"a member, not the head", 1008}};
    for (const auto& c : kNone)
        EXPECT_FALSE(MarkerOf(c.agent)) << c.name;
    // Again after a party change: the older marker goes, and a party of
    // one shows the player icon.
    s_parties[4] = {4, 1};
    GmViewAddPartyMarker(parent, 4);
    EXPECT_FALSE(FrIsValid(marker));
    HFrame again = MarkerOf(1004);
    ASSERT_TRUE(again);
    EXPECT_TRUE(FrGetChild(again, 5));
    // The player who no longer heads a party loses the marker.
    s_parties[4] = {8, 2};
    GmViewAddPartyMarker(parent, 4);
    EXPECT_FALSE(MarkerOf(1004));
}

// At creation every player character the views show gets its marker (the
// views of players' characters, every player's on observer maps); then a
// view appearing and a party change each make it anew.
TEST_F(AtMarkers, MarkersAtCreationAndOnTheEvents) {
    s_parties = {{4, {4, 3}}, {6, {6, 2}}};
    for (uint32_t agent : {1004u, 1006u})
        PutAgent(agent, 640, 300);
    s_listed = {1004, 1006, 2000};  // 2000 is no player's
    // Observer maps ask the listing for a different mask; either way 1004 and 1006 get markers,
    // while 2000, mapping to player 0, gets none.
    for (uint32_t observer : {0u, 1u}) {
        SCOPED_TRACE(observer);
        s_observer = observer;
        s_masks.clear();
        GmViewCreatePartyMarkers(parent);
        EXPECT_EQ(std::vector<uint32_t>{observer ? 0x100u : 0x2000100u}, s_masks);
        EXPECT_TRUE(MarkerOf(1004));
        EXPECT_TRUE(MarkerOf(1006));
        // Markers are removed between rounds so the second round must make them anew.
        FrDestroyChildren(parent);
    }
    s_observer = 0;
    // A view appeared: the agent's player; a party changed: the player.
    EXPECT_FALSE(GmViewOnLabelEvent(parent, kAvEventCharViewCreated.code, 1004)) << "other handlers hear it too";
    EXPECT_TRUE(MarkerOf(1004));
    EXPECT_FALSE(MarkerOf(1006));
    EXPECT_TRUE(GmViewOnLabelEvent(parent, kChCliEventPlayerGroup.code, 6));
    EXPECT_TRUE(MarkerOf(1006));
    GmViewOnLabelEvent(parent, kAvEventCharViewCreated.code, 2000);
    EXPECT_FALSE(MarkerOf(2000));
}

// The player icon draws its figure in the colour it was given.
TEST_F(AtModels, PlayerIconDrawsItsFigureInItsColour) {
    static const uint32_t kColours[] = {0xFFFFFFFFu, 0xFF00FFFFu};
    // Each colour is set, the icon laid out and its content built; layer 5 then holds one model
    // whose first part colour, read as four bytes, equals the colour given.
    for (uint32_t colour : kColours) {
        SCOPED_TRACE(colour);
        HFrame icon = FrCreate(parent, 0xa300, 5, GmPlayerIconProc, 0, nullptr);
        FrSend(icon, kGmPlayerIconColour, &colour);
        FrSend(icon, kGmPlayerIconSize, 16u);
        FrSetRect(icon, {10, 10}, {16, 16});
        FrLayoutAll();
        FrContentUpdate(0.02f);
        const Array<HHandle>& layer = FrGetRecord(icon)->content.layers[5];
        ASSERT_EQ(1u, layer.Count());
        uint32_t drawn = 0;
        memcpy(&drawn, GrModelFromHandle(layer[0])->parts[0].colour, 4);
        EXPECT_EQ(colour, drawn);
        FrDestroy(icon);
    }
}

TEST_F(AtModels, FloatingNumberRunsItsCurvesAndEnds) {
    PutAgent(3, 640, 300);
    HFrame label = Number(3, 25);
    auto* number = Label<CAtModelNumber>(label);
    ASSERT_TRUE(number->model);
    // 32 steps of 1/32 s bring time to exactly 1.0, where offset.y is the rise curve times
    // baseScale plus startOffset.y and the frame alpha tracks opacity.
    for (uint32_t i = 0; i < 32; ++i)
        Step(1.0f / 32);
    ASSERT_TRUE(FrIsValid(label));
    EXPECT_FLOAT_EQ(1.0f, number->time);
    // Rising along the curve from where it was shown.
    const AtCurveSet* set = AtModelFloatCurveSet(0);
    EXPECT_FLOAT_EQ(AtModelFloatCurve(set->rise, 1.0f) * number->baseScale + number->startOffset.y, number->offset.y);
    EXPECT_FLOAT_EQ(number->opacity, FrGetAlpha(label));
    EXPECT_GT(number->opacity, 0);
    // Nine more steps reach 1.28125 s, past the 1.25 s duration, so the frame has ended.
    for (uint32_t i = 0; i < 9; ++i)
        Step(1.0f / 32);
    EXPECT_FALSE(FrIsValid(label));
}
