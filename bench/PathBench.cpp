/*
 * Builds a brick ground in memory, writes it into a map file image and loads that like any map,
 * then times path queries on random pairs of points. When its headers are present, it also times
 * Boost.Graph's A* over the same bricks. BrickMap lays out the trapezoids and their neighbour
 * links, and BuildRows with BuildBricks builds the location tree over them; the path chunk carries
 * both into the file. The loaded map is made current for the distance query, and at the end it is
 * cleared along with the thread's property context.
 */
#include "Bench.h"
#include "ExeTime.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "PathChunk.h"
#include "PathChunkWriter.h"
#include "Prop.h"
#include <cmath>
#include <random>
#include <vector>
#if __has_include(<boost/graph/astar_search.hpp>)
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
// Set only when Boost.Graph's A* header is found; the A* comparison is compiled only then.
#define VT_BENCH_ASTAR 1
#endif

// Path searches on a generated ground of 10,000 trapezoids: 100 rows of
// 100 bricks, each row shifted half a brick from the one below, so every
// brick meets two above and two below. Beside them, Boost.Graph's A* over
// the same bricks (centre to centre).

constexpr uint32_t kRows = 100;
constexpr uint32_t kPerRow = 100;
constexpr float kBrick = 100;

// Odd rows start half a brick to the right, and this shift gives each brick two neighbours above
// and two below.
static float RowOffset(uint32_t row) {
    return row % 2 ? kBrick / 2 : 0;
}

// Row-major brick index, so brick 5 of row 2 is 205.
static uint32_t Brick(uint32_t row, uint32_t i) {
    return row * kPerRow + i;
}

// The location graph: vertex nodes halve the rows, then segment nodes halve
// a row's bricks along their shared sides.
static uint32_t BuildBricks(PathTestMap* m, uint32_t row, uint32_t a, uint32_t b) {
    // Splits bricks [a, b) of one row at mid with a vertical segment on the side that bricks mid -
    // 1 and mid share. For row 1 with 0 and 100, mid is 50 and the segment stands at x = 50 + 5000
    // = 5050, from y 100 to 200. A single brick becomes a leaf that holds its index.
    if (b - a == 1) {
        m->leaves.push_back(Brick(row, a));
        return PathTestLeaf(uint32_t(m->leaves.size() - 1));
    }
    uint32_t mid = (a + b) / 2;
    float x = RowOffset(row) + float(mid) * kBrick;
    uint32_t lo = m->Vertex(x, float(row) * kBrick), hi = m->Vertex(x, float(row + 1) * kBrick);
    // The segment is pushed before its children and patched through its index afterwards, because
    // the recursive push_backs can move the vector and a reference would go stale.
    uint32_t index = uint32_t(m->segments.size());
    m->segments.push_back({lo, hi, 0, 0});
    uint32_t west = BuildBricks(m, row, a, mid);
    uint32_t east = BuildBricks(m, row, mid, b);
    m->segments[index][2] = east;  // upward, the negative side is east
    m->segments[index][3] = west;
    return index;
}

// Splits rows [a, b) at mid with a vertex node at the height between rows mid - 1 and mid; for 0
// and 100 that is y = 5000. A single row becomes that row's segment tree.
static uint32_t BuildRows(PathTestMap* m, uint32_t a, uint32_t b) {
    if (b - a == 1)
        return BuildBricks(m, a, 0, kPerRow);
    uint32_t mid = (a + b) / 2;
    uint32_t v = m->Vertex(1e9f, float(mid) * kBrick);
    // Pushed before recursing, so the outermost call's node gets index 0, the root that BrickMap
    // notes.
    uint32_t index = uint32_t(m->vertexNodes.size());
    m->vertexNodes.push_back({v, 0, 0});
    uint32_t above = BuildRows(m, mid, b);
    uint32_t below = BuildRows(m, a, mid);
    m->vertexNodes[index][1] = above;
    m->vertexNodes[index][2] = below;
    return PathTestVertexNode(index);
}

static PathTestMap BrickMap() {
    PathTestMap m;
    for (uint32_t row = 0; row < kRows; ++row) {
        for (uint32_t i = 0; i < kPerRow; ++i) {
            float x0 = RowOffset(row) + float(i) * kBrick;
            PathTestTrapezoid t;
            t.xlLo = t.xlHi = x0;
            t.xrLo = t.xrHi = x0 + kBrick;
            t.yLo = float(row) * kBrick;
            t.yHi = t.yLo + kBrick;
            // Shifted rows: an even row's brick i meets bricks i - 1 and i
            // of the odd rows; an odd row's brick i meets i and i + 1.
            auto link = [&](uint32_t other, uint32_t* left, uint32_t* right) {
                // Fills the left slot first and moves to the right slot only after an in-range
                // brick, so at a row end the single neighbour lands on the left. For example, an
                // even row's brick 0 skips k = -1 and gets brick 0 of the other row as its left
                // neighbour.
                int32_t first = row % 2 ? int32_t(i) : int32_t(i) - 1;
                uint32_t* slot = left;
                for (int32_t k = first; k <= first + 1; ++k) {
                    if (k >= 0 && k < int32_t(kPerRow)) {
                        *slot = Brick(other, uint32_t(k));
                        slot = right;
                    }
                }
            };
            // The top row has no upper neighbours and the bottom row no lower ones.
            if (row + 1 < kRows)
                link(row + 1, &t.hiLeft, &t.hiRight);
            if (row > 0)
                link(row - 1, &t.loLeft, &t.loRight);
            m.trapezoids.push_back(t);
        }
    }
    uint32_t root = BuildRows(&m, 0, kRows);
    m.rootKind = 1;
    (void)root;  // the first vertex node
    return m;
}

struct BrickPair {
    MapPlanePos a, b;
};

static std::vector<BrickPair> RandomPairs(uint32_t count) {
    // Uses a fixed seed, so every run times the same 1024 pairs.
    std::mt19937 random(2024);
    std::uniform_int_distribution<uint32_t> row(0, kRows - 1), brick(0, kPerRow - 1);
    // Keeps each point at least 10 units inside its brick, and x adds the row's shift, so the
    // point lies within the chosen brick of row r.
    std::uniform_real_distribution<float> inside(10, kBrick - 10);
    std::vector<BrickPair> pairs(count);
    for (BrickPair& p : pairs) {
        for (MapPlanePos* pos : {&p.a, &p.b}) {
            uint32_t r = row(random);
            *pos = MapPlanePos{RowOffset(r) + float(brick(random)) * kBrick + inside(random),
                               float(r) * kBrick + inside(random), 0, nullptr};
        }
    }
    return pairs;
}

BENCH(PathSearch) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    PathTestChunk chunk;
    chunk.maps.push_back(BrickMap());
    const float rect[4] = {-3072, -3072, 12288, 12288};
    static const uint32_t guid[4] = {1, 2, 3, 4};
    MapFileWriter file(3);
    file.Add(MapTestId(0, 2), MapHeaderChunk())
        .Add(MapTestId(12, 2), MapParamsChunk(rect, 3u << 24, guid))
        .Add(MapTestId(8, 2), chunk.Bytes());
    std::string bytes = file.Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    MapRecord* map =
        MapFileLoad(0, L"bricks", 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &progress);
    // If the image fails to load, the benchmark returns without timing anything.
    if (!map)
        return;
    // Made current for MapQueryPathDistance, which takes no map argument.
    MapSetCurrent(map);
    std::vector<BrickPair> pairs = RandomPairs(1024);
    MapPlanePos out[64];
    uint64_t points = 0;
    // Cycles through the pairs; out holds at most 64 points, the limit passed, and the returned
    // counts are summed into points and handed to BenchKeep so the results are used.
    BenchRun("PathFindPath, random pairs (10,000 trapezoids)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            const BrickPair& p = pairs[i % pairs.size()];
            uint32_t count = 0;
            PathFindPath(map->path, &p.a, &p.b, 1e9f, 64, &count, out);
            points += count;
        }
    });
    BenchKeep(&points);
    float total = 0;
    BenchRun("MapQueryPathDistance, random pairs, limit 20000", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            const BrickPair& p = pairs[i % pairs.size()];
            total += MapQueryPathDistance(&p.a, &p.b, 20000, 0);
        }
    });
    BenchKeep(&total);

#ifdef VT_BENCH_ASTAR
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, float>>;
    const uint32_t count = kRows * kPerRow;
    Graph graph(count);
    auto centre = [](uint32_t v, float* x, float* y) {
        uint32_t row = v / kPerRow;
        *x = RowOffset(row) + (float(v % kPerRow) + 0.5f) * kBrick;
        *y = (float(row) + 0.5f) * kBrick;
    };
    const PathMap& ground = map->path->set->maps[0];
    // Only each trapezoid's hi neighbours are walked; because the graph is undirected, each link
    // is added once, from its lower brick. Weights are centre-to-centre distances, and n->id
    // serves as the brick index.
    for (uint32_t v = 0; v < count; ++v) {
        for (const PathTrapezoid* n : ground.trapezoids[v].hi) {
            if (!n)
                continue;
            float x0, y0, x1, y1;
            centre(v, &x0, &y0);
            centre(n->id, &x1, &y1);
            boost::add_edge(v, n->id, std::hypot(x1 - x0, y1 - y0), graph);
        }
    }
    struct Found {};
    // Throws when the goal is examined so the search ends there; the exception is caught and
    // dropped for each search.
    struct GoalVisitor : boost::default_astar_visitor {
        uint32_t goal;
        explicit GoalVisitor(uint32_t g) : goal(g) {}
        void examine_vertex(uint32_t v, const Graph&) {
            if (v == goal)
                throw Found();
        }
    };
    // Straight-line distance from a brick's centre to the goal's centre, computed with the same
    // formula as centre.
    struct Distance : boost::astar_heuristic<Graph, float> {
        float gx, gy;
        Distance(float x, float y) : gx(x), gy(y) {}
        float operator()(uint32_t v) {
            uint32_t row = v / kPerRow;
            float x = RowOffset(row) + (float(v % kPerRow) + 0.5f) * kBrick, y = (float(row) + 0.5f) * kBrick;
            return std::hypot(x - gx, y - gy);
        }
    };
    // Inverts the layout: (5080, 150) is in row 1, which is shifted by 50, so (5080 - 50) / 100
    // gives brick 50, index 150.
    auto brickOf = [](const MapPlanePos& p) {
        uint32_t row = uint32_t(p.y / kBrick);
        return Brick(row, uint32_t((p.x - RowOffset(row)) / kBrick));
    };
    // Shared by all searches and overwritten by each one.
    std::vector<uint32_t> predecessors(count);
    std::vector<float> distances(count);
    BenchRun("boost astar_search, random pairs (10,000 bricks)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            const BrickPair& p = pairs[i % pairs.size()];
            uint32_t start = brickOf(p.a), goal = brickOf(p.b);
            float gx, gy;
            centre(goal, &gx, &gy);
            try {
                boost::astar_search(graph, start, Distance(gx, gy),
                                    boost::predecessor_map(predecessors.data())
                                        .distance_map(distances.data())
                                        .visitor(GoalVisitor(goal)));
            } catch (const Found&) {
            }
            BenchKeep(predecessors.data());
        }
    });
#endif
    // Undoes the setup in reverse order.
    MapSetCurrent(nullptr);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}
