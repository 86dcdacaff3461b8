/*
 * Tests the Direct3D 9 performance overlay. A packet shows or hides it, per-graph samples arrive
 * as packets, and front-end callbacks describe each graph and hear about toggle changes and
 * resident objects. The fixture installs those callbacks in Prepare and records their calls in
 * file-level vectors, reaching itself through a static pointer because the callbacks are plain
 * functions. Tests drive the overlay through packets, direct calls and the window procedure, then
 * check layout vertices, label quads, label textures, or the rendered frame read back from the
 * device.
 */
#include "Dx9PerfHudLocal.h"
#include "Dx9Ddi.h"
#include "Dx9Dev.h"
#include "Dx9TestDevice.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The front end's perf graphs, by id: graph 2 has two series and three
// toggles, graph 3 one series and no toggles, graph 4 no series.
const wchar_t* const kSeries[2] = {L"Frame", L"Draw"};
// ARGB words; the readback test compares pixels without the alpha byte, so green appears there as
// 0x00FF00.
const uint32_t kColours[2] = {0xFF00FF00u, 0xFFFF0000u};
const wchar_t* const kToggles[3] = {L"Models", L"Terrain", L"Water"};
const float kRange100[2] = {0, 100};
const float kRange1[2] = {0, 1};
// One recorded perfGraphSetToggles call; the equality operator lets whole call lists be compared.
struct ToggleCall {
    uint32_t id;
    int32_t mask;
    bool operator==(const ToggleCall& o) const { return id == o.id && mask == o.mask; }
};
std::vector<ToggleCall> s_toggles;
std::vector<uint32_t> s_infoAsked;

// Logs every id asked so tests can see a description is fetched only once. Ids 3 and 5 share one
// description, and any other id stays zeroed, which means no series.
void GraphInfo(uint32_t id, GrPerfGraphInfo* info) {
    s_infoAsked.push_back(id);
    *info = {};
    if (id == 2)
        *info = {L"Frame time", 2, kSeries, kColours, kRange100, 3, kToggles, 0x5};
    else if (id == 3 || id == 5)
        *info = {L"Memory", 1, kSeries, kColours, kRange1, 0, nullptr, 0};
}

class Dx9PerfHudTest : public Dx9TestDevice {
protected:
    std::vector<std::pair<uint32_t, uint32_t>> resident;
    // Captureless lambdas convert to plain callback pointers, so they reach the running fixture
    // through this static, which Prepare sets.
    static Dx9PerfHudTest*& Self() {
        static Dx9PerfHudTest* self;
        return self;
    }
    // Clears the recorded calls for each test and installs the callbacks; markResident also checks
    // that the device index is the fixture's own kIndex.
    void Prepare() override {
        Self() = this;
        s_toggles.clear();
        s_infoAsked.clear();
        front.Set(10, 1024);
        front.Set(11, 768);
        callbacks.perfGraphGetInfo = GraphInfo;
        callbacks.perfGraphSetToggles = [](uint32_t id, int32_t mask) { s_toggles.push_back({id, mask}); };
        callbacks.markResident = [](uint32_t device, uint32_t type, uint32_t id) {
            EXPECT_EQ(kIndex, device);
            Self()->resident.push_back({type, id});
        };
    }
    // Overlay packet carrying one word, 1 to show and 0 to hide, sent through the device
    // dispatcher like any other packet.
    uint32_t Overlay(uint32_t value) {
        GrPacketWordRecord r = {{sizeof r, kGrPacketPerfOverlay}, value};
        return Dx9DeviceExecute(device, &r.header);
    }
    // Bypasses the dispatcher and hands the record, holding the graph id and one value per series,
    // straight to the overlay's sample handler.
    uint32_t Sample(uint32_t id, const float* values) {
        GrPacketPerfGraphRecord r = {{sizeof r, kGrPacketPerfGraph}, id, values};
        return Dx9PerfHudSample(device, &r.header);
    }
    // Null when there is no overlay, when the id lies past the graph array, or when the slot is
    // empty.
    Dx9PerfGraph* Graph(uint32_t id) {
        Dx9PerfHud* hud = device->perfHud;
        return hud && id < hud->graphs.count ? hud->graphs.data[id] : nullptr;
    }
    uint32_t EndFrame() {
        GrPacketWordRecord r = {{sizeof r, kGrPacketEndFrame}, 1};  // no present: the frame stays readable
        return Dx9DeviceExecute(device, &r.header);
    }
    void Clear(uint32_t colour) {
        GrPacketClearRecord r = {{sizeof r, kGrPacketClear}, 3, colour};
        ASSERT_EQ(kGrResultDone, Dx9DeviceExecute(device, &r.header));
    }
    std::vector<uint32_t> ReadBack() { return Dx9TestReadBack(device); }
    // Each label quad is six vertices, two triangles. Vertex 0 is the top-left corner and vertex 2
    // the opposite one, 128 by 16 pixels: the label texture's width and one text line.
    static void ExpectQuadAt(const Dx9HudLabels& labels, uint32_t quad, float x, float y, uint32_t colour) {
        SCOPED_TRACE(quad);
        ASSERT_LE(6 * (quad + 1), labels.quads.count);
        const Dx9HudTexVertex& v = labels.quads.data[6 * quad];
        // Half a pixel up and left: each pixel centre meets one texel.
        EXPECT_EQ(x - 0.5f, v.x);
        EXPECT_EQ(y - 0.5f, v.y);
        EXPECT_EQ(colour, v.colour);
        EXPECT_EQ(x - 0.5f + 128, labels.quads.data[6 * quad + 2].x);
        EXPECT_EQ(y - 0.5f + 16, labels.quads.data[6 * quad + 2].y);
    }
};

}  // namespace

// Label i of 10 shows minimum + (maximum - minimum) x i / 10. For -20..20 that is -20 + 4i, so i =
// 5 gives "0"; 10..15 steps by 0.5 and shows two decimals.
TEST(Dx9PerfHud, ValueLabelsShowDecimalsOnlyForRangesFinerThanTens) {
    static const struct {
        float minimum, maximum;
        const char* labels[10];
    } kCases[] = {
        {0, 100, {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        {0, 1, {"0.10", "0.20", "0.30", "0.40", "0.50", "0.60", "0.70", "0.80", "0.90", "1.00"}},
        {10, 15, {"10.50", "11.00", "11.50", "12.00", "12.50", "13.00", "13.50", "14.00", "14.50", "15.00"}},
        {-20, 20, {"-16", "-12", "-8", "-4", "0", "4", "8", "12", "16", "20"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.maximum);
        for (uint32_t i = 1; i <= 10; ++i) {
            char text[24];
            Dx9PerfHudValueLabel(text, sizeof text, c.minimum, c.maximum, i);
            EXPECT_STREQ(c.labels[i - 1], text) << i;
        }
    }
}

// Hiding with no overlay creates none. The first show creates it, and hiding keeps the same object
// but makes it invisible. With the device lost, the packet returns kGrResultDeviceLost and
// visibility stays as it was.
TEST_F(Dx9PerfHudTest, PacketFourteenMakesShowsAndHidesTheOverlay) {
    EXPECT_EQ(kGrResultDone, Overlay(0));
    EXPECT_EQ(nullptr, device->perfHud);  // hiding makes nothing
    EXPECT_EQ(kGrResultDone, Overlay(1));
    ASSERT_NE(nullptr, device->perfHud);
    EXPECT_TRUE(Dx9PerfHudVisible(device->perfHud));
    Dx9PerfHud* hud = device->perfHud;
    EXPECT_EQ(kGrResultDone, Overlay(0));
    EXPECT_EQ(hud, device->perfHud);
    EXPECT_FALSE(Dx9PerfHudVisible(device->perfHud));
    device->lost = 1;
    EXPECT_EQ(kGrResultDeviceLost, Overlay(1));
    EXPECT_FALSE(Dx9PerfHudVisible(device->perfHud));
    device->lost = 0;
}

// Without an overlay, a sample still returns done but asks the front end nothing and marks nothing
// resident.
TEST_F(Dx9PerfHudTest, SamplesWithoutAnOverlayAreIgnored) {
    const float values[2] = {1, 2};
    EXPECT_EQ(kGrResultDone, Sample(2, values));
    EXPECT_TRUE(s_infoAsked.empty());
    EXPECT_TRUE(resident.empty());
}

// The first sample fetches the description and marks the graph resident as type 6, id 2. Later
// samples for the same id repeat neither, as the counts checked after the second sample show.
TEST_F(Dx9PerfHudTest, AGraphIsMadeOnItsFirstSampleAndMarkedResident) {
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float values[2] = {1, 2};
    EXPECT_EQ(kGrResultDone, Sample(2, values));
    Dx9PerfGraph* graph = Graph(2);
    ASSERT_NE(nullptr, graph);
    EXPECT_EQ(2u, graph->seriesCount);
    EXPECT_EQ(3u, graph->toggleCount);
    EXPECT_EQ(0x5u, graph->toggleMask);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{6, 2}}), resident);
    // Header, legend and toggles now; the value labels with the layout.
    EXPECT_NE(nullptr, graph->labels[kDx9HudHeader].texture);
    EXPECT_NE(nullptr, graph->labels[kDx9HudLegend].texture);
    EXPECT_NE(nullptr, graph->labels[kDx9HudToggles].texture);
    EXPECT_EQ(nullptr, graph->labels[kDx9HudValues].texture);
    // Nothing was recorded before the first layout.
    EXPECT_EQ(0u, graph->series[0].count);
    EXPECT_EQ(0u, graph->ring);
    EXPECT_EQ(kGrResultDone, Sample(2, values));
    EXPECT_EQ((std::vector<uint32_t>{2}), s_infoAsked);
    EXPECT_EQ(1u, resident.size());
    // Without toggles there is no toggle texture.
    EXPECT_EQ(kGrResultDone, Sample(3, values));
    ASSERT_NE(nullptr, Graph(3));
    EXPECT_EQ(nullptr, Graph(3)->labels[kDx9HudToggles].texture);
}

// A description with no series yields no graph object and no residency, so Draw finds nothing to
// make current.
TEST_F(Dx9PerfHudTest, AGraphWithoutSeriesNeverGetsAnObject) {
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float values[1] = {1};
    EXPECT_EQ(kGrResultDone, Sample(4, values));
    EXPECT_EQ(kGrResultDone, Sample(4, values));
    EXPECT_EQ(nullptr, Graph(4));
    EXPECT_TRUE(resident.empty());
    Dx9PerfHudDraw(device->perfHud);
    EXPECT_EQ(0u, Dx9PerfHudCurrent(device->perfHud));
}

// For a 1024 by 768 buffer the plot spans x 4 to 836 and y 154 to 614. The 416 points of each
// series step 2 pixels from x 4, so the last is at 4 + 2 x 415 = 834.
TEST_F(Dx9PerfHudTest, LayoutOfA1024By768BackBuffer) {
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float values[2] = {0, 0};
    ASSERT_EQ(kGrResultDone, Sample(2, values));
    Dx9PerfGraph* graph = Graph(2);
    ASSERT_NE(nullptr, graph);
    Dx9PerfGraphLayout(device->perfHud, graph, 1024, 768);
    EXPECT_EQ(4.0f, graph->left);
    EXPECT_EQ(836.0f, graph->right);
    EXPECT_EQ(154.0f, graph->top);
    EXPECT_EQ(614.0f, graph->bottom);  // 460 pixels
    for (uint32_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(416u, graph->series[s].count);
        EXPECT_EQ(4.0f, graph->series[s].data[0].x);
        EXPECT_EQ(6.0f, graph->series[s].data[1].x);
        EXPECT_EQ(834.0f, graph->series[s].data[415].x);
        EXPECT_EQ(kColours[s], graph->series[s].data[7].colour);
    }
    // The frame's four edges in white, then nine grid lines 46 apart.
    const Dx9HudVertex* l = graph->lines.data;
    // The first 26 vertices are 8 for the four frame edges and 18 for the nine grid lines; the
    // legend box follows at 26 and the toggle box at 34.
    ASSERT_LE(26u, graph->lines.count);
    const float kFrame[4][4] = {{4, 154, 836, 154}, {836, 154, 836, 614}, {836, 614, 4, 614}, {4, 614, 4, 154}};
    for (uint32_t e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(kFrame[e][0], l[2 * e].x);
        EXPECT_EQ(kFrame[e][1], l[2 * e].y);
        EXPECT_EQ(kFrame[e][2], l[2 * e + 1].x);
        EXPECT_EQ(kFrame[e][3], l[2 * e + 1].y);
        EXPECT_EQ(0xFFFFFFFFu, l[2 * e].colour);
    }
    // Grid line k sits at 154 + 46k, since 460 / 10 = 46, and starts one pixel inside the left
    // edge.
    for (uint32_t k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const Dx9HudVertex* g = l + 8 + 2 * (k - 1);
        EXPECT_EQ(5.0f, g[0].x);
        EXPECT_EQ(836.0f, g[1].x);
        EXPECT_EQ(float(154 + 46 * k), g[0].y);
        EXPECT_EQ(float(154 + 46 * k), g[1].y);
        EXPECT_EQ(0xFF7F7F7Fu, g[0].colour);
        EXPECT_EQ(0xFF7F7F7Fu, g[1].colour);
    }
    // Value labels right of the graph, centred on the top edge (label 10)
    // and the grid lines (9 to 1); none on the bottom edge.
    const Dx9HudLabels& values10 = graph->labels[kDx9HudValues];
    ASSERT_NE(nullptr, values10.texture);
    // Ten 16-row lines need 160 rows, rounded up to 256; 60 vertices make ten quads.
    EXPECT_EQ(256u, values10.height);
    ASSERT_EQ(60u, values10.quads.count);
    for (uint32_t i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        // Label i is centred on y = 154 + 46 x (10 - i), so its 16-pixel quad starts 8 above that
        // line; label 10 meets the top edge. x 837 is one pixel past the right edge.
        ExpectQuadAt(values10, i - 1, 837, float(154 + 46 * (10 - i) - 8), 0xFFFFFFFFu);
        // Label i maps line i - 1 of the texture.
        EXPECT_EQ(float(16 * (i - 1)) / 256.0f, values10.quads.data[6 * (i - 1)].v);
    }
    // The legend box from 900 to 1020, 16 pixels per series, names in
    // their colours.
    const Dx9HudLabels& legend = graph->labels[kDx9HudLegend];
    // Two series give two six-vertex quads, one 16-pixel row each, starting two pixels inside the
    // box.
    ASSERT_EQ(12u, legend.quads.count);
    ExpectQuadAt(legend, 0, 902, 154, kColours[0]);
    ExpectQuadAt(legend, 1, 902, 170, kColours[1]);
    const Dx9HudVertex* box = l + 26;
    EXPECT_EQ(900.0f, box[0].x);
    EXPECT_EQ(154.0f, box[0].y);
    EXPECT_EQ(1020.0f, box[1].x);
    // The box bottom is 154 + 2 x 16 = 186.
    EXPECT_EQ(186.0f, box[3].y);
    // The toggle box 20 below it, 20 pixels per toggle; mask 0x5 sets
    // toggles 0 and 2.
    const Dx9HudLabels& toggles = graph->labels[kDx9HudToggles];
    // Each toggle row is 20 pixels high. Text starts at 920, right of the row's check box, and 2
    // pixels below the row top. A clear bit draws its name in 0xC0C0C0 grey.
    ASSERT_EQ(18u, toggles.quads.count);
    const uint32_t kToggleColours[3] = {0xFFFFFFFFu, 0xFFC0C0C0u, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 3; ++i)
        ExpectQuadAt(toggles, i, 920, float(206 + 2 + 20 * i), kToggleColours[i]);
    const Dx9HudVertex* toggleBox = l + 34;
    EXPECT_EQ(900.0f, toggleBox[0].x);
    EXPECT_EQ(206.0f, toggleBox[0].y);
    EXPECT_EQ(1020.0f, toggleBox[1].x);
    // 206 + 3 x 20 = 266.
    EXPECT_EQ(266.0f, toggleBox[3].y);
    // Check box 0 (outline of 4 segments, then a check of 3), box 1
    // without a check, box 2 with one.
    EXPECT_EQ(902.0f, toggleBox[8].x);
    EXPECT_EQ(208.0f, toggleBox[8].y);
    EXPECT_EQ(918.0f, toggleBox[9].x);
    // After the frame, the grid and the legend box come 8 vertices for the toggle box, 8 per
    // check-box outline for the three toggles, and 6 per check for the two set bits.
    EXPECT_EQ(8u + 3 * 8 + 2 * 6, graph->lines.count - 26 - 8);
    // Header labels 16 above their boxes: title, "Legend", "Toggles".
    const Dx9HudLabels& header = graph->labels[kDx9HudHeader];
    // Three header lines need 48 rows, rounded to 64, and each quad's v starts 16 rows further
    // down. The title sits one pixel right of the plot's left edge and 16 above its top; "Legend"
    // and "Toggles" sit 16 above their boxes at 154 and 206.
    ASSERT_EQ(18u, header.quads.count);
    ExpectQuadAt(header, 0, 5, 138, 0xFFFFFFFFu);
    ExpectQuadAt(header, 1, 901, 138, 0xFFFFFFFFu);
    ExpectQuadAt(header, 2, 901, 190, 0xFFFFFFFFu);
    EXPECT_EQ(0.0f, header.quads.data[0].v);
    EXPECT_EQ(16.0f / 64.0f, header.quads.data[6].v);
    EXPECT_EQ(32.0f / 64.0f, header.quads.data[12].v);
}

// Value 25 on 0..100 gives d = 0.25, so y = 154 + 460 x 0.75 = 499; 150 and -20 clamp to the top
// and bottom edges. Each sample writes slot ring of every series and then advances ring.
TEST_F(Dx9PerfHudTest, ASampleSetsTheRingVertexOfEachSeries) {
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float first[2] = {25, 100};
    ASSERT_EQ(kGrResultDone, Sample(2, first));
    Dx9PerfGraph* graph = Graph(2);
    ASSERT_NE(nullptr, graph);
    Dx9PerfGraphLayout(device->perfHud, graph, 1024, 768);
    // y = top + (bottom - top) x (1 - d), d clamped to 0..1.
    static const struct {
        float value;
        float y;
    } kCases[] = {{25, 154 + 460 * 0.75f}, {100, 154}, {0, 614}, {150, 154}, {-20, 614}, {50, 384}};
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        // Series 1 gets the complement, so the first pass stores 75 there, at y 154 + 115.
        const float values[2] = {kCases[i].value, 100 - kCases[i].value};
        ASSERT_EQ(kGrResultDone, Sample(2, values));
        EXPECT_EQ(kCases[i].y, graph->series[0].data[i].y);
        EXPECT_EQ(i + 1, graph->ring);
    }
    EXPECT_EQ(154.0f + 460 * 0.25f, graph->series[1].data[0].y);
    // The ring wraps at the end of the array.
    for (uint32_t i = std::size(kCases); i < 416; ++i)
        ASSERT_EQ(kGrResultDone, Sample(2, first));
    // The six cases plus 410 more samples fill all 416 slots and bring ring back to 0, so the next
    // sample overwrites slot 0.
    EXPECT_EQ(0u, graph->ring);
    const float top[2] = {100, 100};
    ASSERT_EQ(kGrResultDone, Sample(2, top));
    EXPECT_EQ(154.0f, graph->series[0].data[0].y);
}

// Draw makes the first graph current when none is. Releasing the current graph moves to the next
// one, wrapping from the last to the first, and releasing the only graph leaves none current.
TEST_F(Dx9PerfHudTest, ReleasingTheCurrentGraphSelectsTheNext) {
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float values[2] = {};
    for (uint32_t id : {2u, 3u, 5u})
        ASSERT_EQ(kGrResultDone, Sample(id, values));
    Dx9PerfHud* hud = device->perfHud;
    EXPECT_EQ(0u, Dx9PerfHudCurrent(hud));
    Dx9PerfHudDraw(hud);  // none current: the first is chosen
    EXPECT_EQ(2u, Dx9PerfHudCurrent(hud));
    Dx9PerfHudCycle(hud, false);
    EXPECT_EQ(3u, Dx9PerfHudCurrent(hud));
    // Through the dispatcher, as packet 28 of kind 6.
    GrPacketReleaseRecord release = {{sizeof release, kGrPacketRelease}, 6, 3};
    uint32_t advance = 0;
    EXPECT_EQ(kGrResultDone, Dx9DdiDispatch(kIndex, device, &release.header, &advance));
    EXPECT_EQ(nullptr, Graph(3));
    EXPECT_EQ(5u, Dx9PerfHudCurrent(hud));
    // The last one wraps round to the first.
    Dx9PerfHudRelease(hud, 5);
    EXPECT_EQ(2u, Dx9PerfHudCurrent(hud));
    Dx9PerfHudRelease(hud, 2);
    EXPECT_EQ(0u, Dx9PerfHudCurrent(hud));
    Dx9PerfHudRelease(hud, 2);  // twice: nothing left to do
}

// Tab arriving as WM_CHAR steps forward in id order, and from no current graph to the first. With
// Shift held it steps backward, 2 to 5 and 5 to 3.
TEST_F(Dx9PerfHudTest, TabCyclesTheGraphsBackwardsWithShift) {
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float values[2] = {};
    for (uint32_t id : {2u, 3u, 5u})
        ASSERT_EQ(kGrResultDone, Sample(id, values));
    Dx9PerfHud* hud = device->perfHud;
    auto tab = [&] { Dx9WindowProc(device->window, WM_CHAR, VK_TAB, 0); };
    tab();
    EXPECT_EQ(2u, Dx9PerfHudCurrent(hud));
    tab();
    EXPECT_EQ(3u, Dx9PerfHudCurrent(hud));
    tab();
    tab();
    EXPECT_EQ(2u, Dx9PerfHudCurrent(hud));  // wrapped
    // Other characters do not cycle.
    Dx9WindowProc(device->window, WM_CHAR, 'a', 0);
    EXPECT_EQ(2u, Dx9PerfHudCurrent(hud));
    // The thread's own key state holds Shift down.
    BYTE keys[256], shifted[256];
    ASSERT_TRUE(GetKeyboardState(keys));
    memcpy(shifted, keys, sizeof keys);
    shifted[VK_SHIFT] = 0x80;
    // SetKeyboardState fakes Shift without sending any input; the saved state is restored right
    // after.
    ASSERT_TRUE(SetKeyboardState(shifted));
    tab();
    EXPECT_EQ(5u, Dx9PerfHudCurrent(hud));
    tab();
    EXPECT_EQ(3u, Dx9PerfHudCurrent(hud));
    SetKeyboardState(keys);
    // A single graph stays current.
    Dx9PerfHudRelease(hud, 2);
    Dx9PerfHudRelease(hud, 5);
    // With only graph 3 left, Tab keeps it current.
    tab();
    EXPECT_EQ(3u, Dx9PerfHudCurrent(hud));
}

// WM_SYSCHAR flips one toggle bit: '0' to '9' are bits 0 to 9, 'a' to 'v' bits 10 to 31. From 0x5,
// '0' clears bit 0 (0x4), '9' sets bit 9 (0x206), and 'v' sets bit 31. 'w' to 'z' and capitals
// change nothing.
TEST_F(Dx9PerfHudTest, SystemCharactersSwitchTheTogglesOfTheCurrentGraph) {
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float values[2] = {};
    ASSERT_EQ(kGrResultDone, Sample(2, values));
    Dx9PerfHud* hud = device->perfHud;
    auto key = [&](char c) { Dx9WindowProc(device->window, WM_SYSCHAR, WPARAM(uint8_t(c)), 0); };
    key('1');  // no current graph yet: nothing
    EXPECT_TRUE(s_toggles.empty());
    Dx9PerfHudCycle(hud, false);
    ASSERT_EQ(2u, Dx9PerfHudCurrent(hud));
    Dx9PerfGraph* graph = Graph(2);
    // dirty is cleared so each key's effect shows alone. Every change sets dirty to 1 and reports
    // the graph id and the full mask, as a signed value, to the front end.
    graph->dirty = 0;
    static const struct {
        char key;
        uint32_t mask;  // after the key, from 0x5
    } kCases[] = {{'0', 0x4},        {'1', 0x6},         {'9', 0x206},      {'a', 0x606},  {'v', 0x80000606u},
                  {'w', 0x80000606u}, {'x', 0x80000606u}, {'z', 0x80000606u}, {'A', 0x80000606u}, {'0', 0x80000607u}};
    std::vector<ToggleCall> expected;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        key(c.key);
        EXPECT_EQ(c.mask, graph->toggleMask);
        bool changes = (c.key >= '0' && c.key <= '9') || (c.key >= 'a' && c.key <= 'v');
        if (changes)
            expected.push_back({2, int32_t(c.mask)});
        EXPECT_EQ(expected, s_toggles);
        EXPECT_EQ(changes ? 1u : 0u, graph->dirty);
        graph->dirty = 0;
    }
}

// The label texture: 128 texels wide, 16 rows a line rounded up to a
// power of two, white texels whose alpha is the red of GDI's own drawing
// of the same text (drawn here with GDI, straight).
TEST_F(Dx9PerfHudTest, LabelTexelsAreWhiteWithTheTextsRedAsAlpha) {
    const wchar_t* const lines[3] = {L"Frame time", L"Legend", L"Toggles"};
    uint32_t height = 0;
    IDirect3DTexture9* texture = Dx9PerfHudMakeLabels(device, lines, 3, &height);
    ASSERT_NE(nullptr, texture);
    // Three lines need 48 rows, rounded up to 64.
    EXPECT_EQ(64u, height);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc));
    EXPECT_EQ(128u, desc.Width);
    EXPECT_EQ(64u, desc.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
    EXPECT_EQ(1u, texture->GetLevelCount());

    // A top-down 32-bit DIB of the same size, where the same font, size and quality draw the lines
    // white on black 16 rows apart; its red channel becomes the expected alpha.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 128;
    bi.bmiHeader.biHeight = -64;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap && bits);
    memset(bits, 0, 128 * 64 * 4);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontW(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Verdana");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, 0);
    for (int i = 0; i < 3; ++i)
        TextOutW(dc, 0, 16 * i, lines[i], int(wcslen(lines[i])));
    GdiFlush();
    std::vector<uint32_t> expected(128 * 64);
    for (uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = ((static_cast<const uint32_t*>(bits)[i] >> 16 & 0xFF) << 24) | 0xFFFFFF;
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);

    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    std::vector<uint32_t> texels(128 * 64);
    // Rows are copied one at a time because the locked pitch may exceed 128 x 4 bytes.
    for (uint32_t y = 0; y < 64; ++y)
        memcpy(&texels[y * 128], static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, 128 * 4);
    texture->UnlockRect(0);
    texture->Release();
    EXPECT_EQ(expected, texels);
    // Every line has ink; the rows below the last line have none.
    for (uint32_t line = 0; line < 4; ++line) {
        SCOPED_TRACE(line);
        uint32_t ink = 0;
        for (uint32_t i = line * 16 * 128; i < (line + 1) * 16 * 128; ++i)
            ink += texels[i] >> 24 ? 1 : 0;
        EXPECT_EQ(line < 3, ink > 0);
    }
}

// Drawn after the scene at the end of the frame: read back, the grid rows
// are grey, the frame's edges white and a series its colour.
TEST_F(Dx9PerfHudTest, TheOverlayDrawsOverTheFrameWhenShown) {
    // Every coordinate below comes from the 1024 by 768 layout.
    ASSERT_EQ(1024u, device->backBufferWidth);
    ASSERT_EQ(768u, device->backBufferHeight);
    ASSERT_EQ(kGrResultDone, Overlay(1));
    const float values[1] = {0.25f};
    ASSERT_EQ(kGrResultDone, Sample(3, values));
    // The first EndFrame lays the graph out, and samples taken before it are not recorded. The 416
    // samples that follow fill every point, including x 300, point (300 - 4) / 2 = 148.
    ASSERT_EQ(kGrResultDone, EndFrame());  // the first layout
    for (uint32_t i = 0; i < 416; ++i)
        ASSERT_EQ(kGrResultDone, Sample(3, values));
    // A black clear means only the overlay leaves non-zero pixels.
    Clear(0xFF000000);
    ASSERT_EQ(kGrResultDone, EndFrame());
    std::vector<uint32_t> pixels = ReadBack();
    ASSERT_EQ(1024u * 768u, pixels.size());
    auto at = [&](uint32_t x, uint32_t y) { return pixels[y * 1024 + x]; };
    for (uint32_t k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        // Grid rows are grey, and three rows below each one is background.
        EXPECT_EQ(0x7F7F7Fu, at(300, 154 + 46 * k));
        EXPECT_EQ(0u, at(300, 154 + 46 * k + 3));
    }
    EXPECT_EQ(0xFFFFFFu, at(300, 154));  // top edge
    EXPECT_EQ(0xFFFFFFu, at(4, 240));    // left edge
    EXPECT_EQ(0xFFFFFFu, at(836, 240));  // right edge
    // d = 0.25: y = 154 + 460 x 0.75 = 499, in the series' green.
    EXPECT_EQ(0x00FF00u, at(300, 499));
    EXPECT_EQ(0u, at(300, 502));
    // Hidden, the next frame shows none of it.
    ASSERT_EQ(kGrResultDone, Overlay(0));
    Clear(0xFF000000);
    ASSERT_EQ(kGrResultDone, EndFrame());
    pixels = ReadBack();
    ASSERT_EQ(1024u * 768u, pixels.size());
    EXPECT_EQ(0u, at(300, 200));
    EXPECT_EQ(0u, at(300, 154));
}
