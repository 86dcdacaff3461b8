/*
 * Measures the map's spatial partition on insert, update and query over 10,000 random rectangles
 * and, when Boost's R-tree header is present, the same three workloads on a Boost.Geometry R-tree.
 * All data is made once from a fixed seed: the rectangles, a moved copy of each, and 256 query
 * squares. The partition reaches each Member's entry through entryOffset, and queries take two
 * steps: PartitionQuery on a cell rectangle, then PartitionCollect into an array.
 */
#include "Bench.h"
#include "Array.h"
#include "Partition.h"
#include <cstddef>
#include <random>
#include <vector>
#if __has_include(<boost/geometry/index/rtree.hpp>)
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
// Defined only when the header is found; the R-tree half of the benchmark is compiled only then.
#define VT_BENCH_RTREE 1
#endif

// The map's partition beside Boost.Geometry's R-tree on the same
// rectangles.

constexpr float kTile = 3072;
// 64 tiles of 3072 units: 196,608 units a side, centred on the origin.
constexpr float kMapSide = 64 * kTile;

namespace {
// The partition's entry is embedded in each member; entryOffset must name this field.
struct Member {
    IPartition::Entry entry;
    IPartition::Rect rect;
};
}  // namespace

// 10,000 rectangles of 100 to 2000 units over the map; each update moves
// every member by up to 300 units; each query covers 6000 units a side.
BENCH(PartitionUpdateQuery) {
    const uint32_t kMembers = 10000;
    std::mt19937 random(12345);
    // The upper bound is 2000 below the edge, so even the widest extent ends inside the map.
    std::uniform_real_distribution<float> position(-kMapSide / 2, kMapSide / 2 - 2000);
    std::uniform_real_distribution<float> extent(100, 2000);
    std::uniform_real_distribution<float> step(-300, 300);
    std::vector<Member> members(kMembers);
    for (Member& m : members) {
        float x = position(random), y = position(random);
        m.rect = {x, y, x + extent(random), y + extent(random)};
    }
    std::vector<IPartition::Rect> moved(kMembers), queries(256);
    for (uint32_t i = 0; i < kMembers; ++i) {
        float dx = step(random), dy = step(random);
        const IPartition::Rect& r = members[i].rect;
        // Both corners move by the same offset, so each rectangle keeps its size.
        moved[i] = {r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
    }
    for (IPartition::Rect& q : queries) {
        float x = position(random), y = position(random);
        q = {x, y, x + 6000, y + 6000};
    }

    CPartition partition;
    PartitionConstruct(&partition);
    // Set before PartitionSetup and before any member is added.
    partition.entryOffset = offsetof(Member, entry);
    PartitionSetup(&partition, {-kMapSide / 2, -kMapSide / 2, kMapSide / 2, kMapSide / 2}, 16);
    BenchRun("Partition insert (10,000 rectangles)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            Member& m = members[i % kMembers];
            // Each iteration takes a member out and puts it back at its own rectangle, so the
            // figure is one remove plus one insert.
            PartitionRemove(&partition, &m);
            PartitionUpdate(&partition, &m, m.rect);
        }
    });
    BenchRun("Partition update (10,000 rectangles, moves up to 300 units)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t k = uint32_t(i % kMembers);
            // Passes alternate: i from 0 to 9,999 moves every member to its moved rectangle,
            // 10,000 to 19,999 moves it back, so every update is a move of up to 300 units.
            PartitionUpdate(&partition, &members[k], (i / kMembers) % 2 ? members[k].rect : moved[k]);
        }
    });
    Array<Member*> found(64);
    BenchRun("Partition query and collect (6000-unit square)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            found.Clear();
            // The query square is first turned into the partition's cell rectangle.
            PartitionQuery(&partition, PartitionCellRect(&partition, queries[i % queries.size()]));
            PartitionCollect(&partition, &found);
            BenchKeep(found.Data());
        }
    });
    // Every member is removed before the partition is destroyed.
    for (Member& m : members)
        PartitionRemove(&partition, &m);
    PartitionDestroy(&partition);

#ifdef VT_BENCH_RTREE
    namespace bg = boost::geometry;
    namespace bgi = boost::geometry::index;
    using Point = bg::model::point<float, 2, bg::cs::cartesian>;
    using Box = bg::model::box<Point>;
    using Value = std::pair<Box, uint32_t>;
    auto box = [](const IPartition::Rect& r) { return Box(Point(r.minX, r.minY), Point(r.maxX, r.maxY)); };
    // Quadratic splitting with at most 16 values per node.
    bgi::rtree<Value, bgi::quadratic<16>> tree;
    // Each member's current box is kept because removing from the R-tree takes the exact value
    // that was stored.
    std::vector<Box> current(kMembers);
    for (uint32_t i = 0; i < kMembers; ++i)
        current[i] = box(members[i].rect);
    BenchRun("boost rtree insert (10,000 rectangles)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t k = uint32_t(i % kMembers);
            // From the second pass on, the old value is removed first, so the tree holds a single
            // value per member.
            if (i >= kMembers)
                tree.remove(Value(current[k], k));
            tree.insert(Value(current[k], k));
        }
    });
    BenchRun("boost rtree update (remove and insert, moves up to 300 units)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t k = uint32_t(i % kMembers);
            tree.remove(Value(current[k], k));
            // The same alternation as in the partition's update run, between the moved and the
            // original rectangles.
            current[k] = box((i / kMembers) % 2 ? members[k].rect : moved[k]);
            tree.insert(Value(current[k], k));
        }
    });
    std::vector<Value> hits;
    BenchRun("boost rtree query (6000-unit square)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            hits.clear();
            tree.query(bgi::intersects(box(queries[i % queries.size()])), std::back_inserter(hits));
            BenchKeep(hits.data());
        }
    });
#endif
}
