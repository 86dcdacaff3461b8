#include "ScoreTestSupport.h"
#include <cmath>

namespace {

using namespace ScoreTest;

struct ScoreHistory : ScoreFixture {};

// 2 pixels a sample against the graph's whole pixels: the extent is what
// does not fit, told at the first layout and again with every new sample.
TEST_F(ScoreHistory, TellsHowFarTheHistoryRunsPastTheGraph) {
    static const struct {
        uint32_t samples;
        float width;
        uintptr_t first;      // at the first layout
        uintptr_t afterOne;   // one sample later
    } kCases[] = {
        {300, 512, 88, 90}, {256, 512, 0, 2}, {255, 512, 0, 0}, {10, 512, 0, 0},
        {400, 600, 200, 202},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.samples);
        LoadHistory(c.samples, 0b10, Samples(c.samples, [](uint32_t i) { return i % 200; }));
        s_heard.clear();
        HFrame graph = Graph(2, c.width);
        EXPECT_EQ(std::vector<uintptr_t>{c.first}, Extents());
        s_heard.clear();
        const uint32_t words[3] = {1, 2, 3};
        ASSERT_TRUE(ChCliRecvScoreValues(3, words));
        ASSERT_TRUE(ChCliRecvScoreHistory(c.samples, 0b10));
        EXPECT_EQ(std::vector<uintptr_t>{c.afterOne}, Extents());
        // A later layout tells nothing more.
        s_heard.clear();
        FrSetRect(graph, {0, 0}, {c.width + 10, 256});
        Draw(16);
        EXPECT_TRUE(Extents().empty());
        FrDestroy(graph);
    }
}

// Without any team the first layout has nothing to tell.
TEST_F(ScoreHistory, AnEmptyHistoryTellsNoExtent) {
    HFrame graph = Graph(2, 512);
    EXPECT_TRUE(Extents().empty());
    ScoreHistoryInfo info;
    ASSERT_EQ(1u, ScoreHistoryGetInfo(graph, &info));
    EXPECT_EQ(0u, info.teamCount);
    Array<HHandle> models;
    ScoreHistoryListModels(graph, &models);
    EXPECT_EQ(2u + 17u, models.count);  // background, grid and the labels
}

// The first drawn sample is offset / 2: from there on at least two samples
// make a band, fewer draw nothing.
TEST_F(ScoreHistory, DrawsOnlyTeamsWithTwoSamplesInView) {
    static const struct {
        uint32_t samples, offset, vertices, indices;
    } kCases[] = {
        {1, 0, 0, 0}, {2, 0, 4, 6}, {10, 16, 4, 6}, {10, 18, 0, 0}, {10, 19, 0, 0}, {10, 14, 7, 15}, {10, 0, 28, 78},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, offset " << c.offset);
        LoadHistory(c.samples, 0b10, Samples(c.samples, [](uint32_t i) { return 10 * i; }));
        HFrame graph = Graph(0, 512);
        FrSend(graph, kScoreHistoryScroll, int32_t(c.offset));
        Draw(16);
        CIGrDynGeometry* g = Geometry(graph, 0);
        ASSERT_TRUE(g);
        EXPECT_EQ(c.vertices, g->GetVertexCount());
        EXPECT_EQ(c.indices, g->GetIndexCount());
        FrDestroy(graph);
    }
}

// A level line of two samples: a band 3 pixels wide around y = 12 + v (H -
// 12) / 255, the first point at the offset, the next 32/15 pixels on.
TEST_F(ScoreHistory, ALevelLineIsABandAroundItsValue) {
    LoadHistory(12, 0b100, Samples(12, [](uint32_t) { return 51; }));
    HFrame graph = Graph(1, 512, 267);
    FrSend(graph, kScoreHistoryScroll, int32_t(20));
    Draw(16);
    std::vector<uint16_t> indices;
    const std::vector<Vertex> v = Vertices(graph, 0, &indices);
    ASSERT_EQ(4u, v.size());
    const float y = 12 + 52.0f * 255 / 255;  // column 1 holds 52
    const float x1 = 20 + 32.0f / 15;
    const float expected[4][2] = {{20, y + 1.5f}, {20, y - 1.5f}, {x1, y + 1.5f}, {x1, y - 1.5f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(expected[i][0], v[i].x, 1e-4);
        EXPECT_NEAR(expected[i][1], v[i].y, 1e-4);
    }
    ASSERT_EQ(6u, indices.size());
    std::vector<uint16_t> sorted(indices);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 1, 2, 2, 3}), sorted);
}

// A zigzag: every bend is sharp enough for a bevel. Every vertex lies on
// the band's edge, 1.5 pixels from the polyline, and no index points past
// the vertices.
TEST_F(ScoreHistory, ABentLineKeepsItsWidthAtEveryBend) {
    LoadHistory(9, 0b10, Samples(9, [](uint32_t i) { return i % 2 ? 200u : 20u; }));
    HFrame graph = Graph(0, 512);
    std::vector<uint16_t> indices;
    const std::vector<Vertex> v = Vertices(graph, 0, &indices);
    ASSERT_EQ(3u * 9 - 2, v.size());
    ASSERT_EQ(9u * 9 - 12, indices.size());
    for (uint16_t i : indices)
        EXPECT_LT(i, v.size());
    std::vector<std::pair<float, float>> points;
    for (uint32_t i = 0; i < 9; ++i)
        points.push_back({i * 32.0f / 15, 12 + float(i % 2 ? 200 : 20) * 244 / 255});
    for (size_t k = 0; k < v.size(); ++k) {
        float best = 1e9f;
        for (size_t s = 0; s + 1 < points.size(); ++s) {
            const float p[2] = {v[k].x, v[k].y};
            const float a[2] = {points[s].first, points[s].second};
            const float b[2] = {points[s + 1].first, points[s + 1].second};
            best = std::min(best, std::sqrt(MathDistSqPointSegment2(p, a, b)));
        }
        EXPECT_NEAR(1.5, best, 0.05) << "vertex " << k;
    }
}

// An odd offset is used as the even one below it; the grid moves by the
// offset less its part of 32, and the labels start at that tick.
TEST_F(ScoreHistory, ScrollingMovesTheGridAndLabelsByWholeTicks) {
    HFrame graph = Graph(2, 512);
    static const struct {
        uint32_t asked, offset;
        float grid;
        uint32_t firstLabel;
    } kCases[] = {{33, 32, 32, 30}, {0, 0, 0, 0}, {63, 62, 32, 30}, {64, 64, 64, 60}, {3841, 3840, 3840, 3600}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.asked);
        FrSend(graph, kScoreHistoryScroll, int32_t(c.asked));
        ScoreHistoryInfo info;
        ASSERT_EQ(1u, ScoreHistoryGetInfo(graph, &info));
        EXPECT_EQ(c.offset, info.offset);
        EXPECT_EQ(c.grid, info.gridShift);
        EXPECT_EQ(1u, info.dirty);
        Array<uint32_t> labels;
        ScoreHistoryGetLabels(graph, &labels);
        // A label every tick from the first up to one tick past the width.
        ASSERT_EQ(17u, labels.count);
        for (uint32_t i = 0; i < labels.count; ++i)
            EXPECT_EQ(c.firstLabel + 30 * i, labels.data[i]);
        Draw(16);
        ASSERT_EQ(1u, ScoreHistoryGetInfo(graph, &info));
        EXPECT_EQ(0u, info.dirty);
    }
}

TEST(ScoreHistoryLabel, MinutesBelowAnHourThenHours) {
    static const struct {
        uint32_t seconds;
        const wchar_t* text;
    } kCases[] = {{0, L"00:00"},   {30, L"00:30"},     {3570, L"59:30"},
                  {3600, L"1:00:00"}, {3630, L"1:00:30"}, {36125, L"10:02:05"}};
    for (const auto& c : kCases) {
        wchar_t text[16];
        ScoreHistoryFormatLabel(c.seconds, text);
        EXPECT_STREQ(c.text, text);
    }
}

// Hiding a team leaves its line built but out of what is drawn; the line
// draws the chosen column.
TEST_F(ScoreHistory, HiddenTeamsKeepTheirLinesOutOfTheRender) {
    std::vector<uint32_t> words = Samples(6, [](uint32_t i) { return 40 * i; });
    const std::vector<uint32_t> second = Samples(6, [](uint32_t) { return 100; });
    words.insert(words.end(), second.begin(), second.end());
    LoadHistory(6, 0b110, words);
    HFrame graph = Graph(0, 512);
    uint32_t ids[2] = {};
    HHandle models[2] = {};
    for (uint32_t t = 0; t < 2; ++t)
        ASSERT_TRUE(ScoreHistoryGetTeam(graph, t, &ids[t], nullptr, &models[t]));
    EXPECT_EQ(1u, ids[0]);
    EXPECT_EQ(2u, ids[1]);
    EXPECT_FALSE(ScoreHistoryGetTeam(graph, 2, nullptr, nullptr, nullptr));

    const ScoreTeamShown hide = {0, 0};
    FrSend(graph, kScoreHistorySetShown, &hide);
    Array<HHandle> list;
    ScoreHistoryListModels(graph, &list);
    ASSERT_EQ(2u + 17u + 1u, list.count);
    EXPECT_EQ(models[1], list.data[list.count - 1]);
    EXPECT_EQ(16u, Geometry(graph, 0)->GetVertexCount());

    const ScoreTeamShown show = {0, 1};
    FrSend(graph, kScoreHistorySetShown, &show);
    list.Clear();
    ScoreHistoryListModels(graph, &list);
    ASSERT_EQ(2u + 17u + 2u, list.count);
    EXPECT_EQ(models[0], list.data[list.count - 2]);

    // Column 2 of team 1 rises from 2 by 40 a sample.
    FrSend(graph, kScoreHistorySetColumn, uint32_t(2));
    Draw(16);
    const std::vector<Vertex> v = Vertices(graph, 0);
    ASSERT_EQ(16u, v.size());
    EXPECT_NEAR(12 + 2.0f * 244 / 255, (v[0].y + v[1].y) / 2, 0.1);
}

// A new history replaces the teams; a graph hears it by itself.
TEST_F(ScoreHistory, ReloadsTheTeamsOfANewHistory) {
    LoadHistory(4, 0b10, Samples(4, [](uint32_t i) { return i; }));
    HFrame graph = Graph(2, 512);
    ScoreHistoryInfo info;
    ASSERT_EQ(1u, ScoreHistoryGetInfo(graph, &info));
    EXPECT_EQ(1u, info.teamCount);
    LoadHistory(4, 0b11010, std::vector<uint32_t>(36, 9));
    ASSERT_EQ(1u, ScoreHistoryGetInfo(graph, &info));
    EXPECT_EQ(3u, info.teamCount);
    uint32_t id = 0;
    ASSERT_TRUE(ScoreHistoryGetTeam(graph, 2, &id, nullptr, nullptr));
    EXPECT_EQ(4u, id);
    EXPECT_EQ(10u, Geometry(graph, 2)->GetVertexCount());
}

TEST_F(ScoreHistory, QueriesOfAnotherFrameFindNoGraph) {
    ScoreHistoryInfo info;
    EXPECT_EQ(0u, ScoreHistoryGetInfo(parent, &info));
    EXPECT_FALSE(ScoreHistoryGetTeam(parent, 0, nullptr, nullptr, nullptr));
}

}  // namespace
