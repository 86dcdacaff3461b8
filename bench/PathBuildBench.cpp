#include "Bench.h"
#include "MapData.h"
#include "PathBuild.h"
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>
#if defined(VT_BENCH_CGAL) && __has_include(<CGAL/Constrained_Delaunay_triangulation_2.h>)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#define VT_BENCH_CDT 1
#endif

// The path-map build of a ground with 20,000 walls: a room and 4,999 boxes
// standing in a grid of 500-unit cells inside it, each box jittered within
// its cell so that no two walls meet, in a shuffled order. Beside it,
// CGAL's constrained Delaunay triangulation of the same walls.

static std::vector<PathBuildSegment> Walls() {
    std::vector<PathBuildSegment> walls;
    auto wall = [&](double x0, double y0, double x1, double y1) {
        walls.push_back(PathBuildSegment{x0, y0, x1, y1, x1 - x0, y1 - y0, 0, 0xffff});
    };
    auto box = [&](double x0, double y0, double x1, double y1) {
        wall(x1, y1, x0, y1);
        wall(x0, y1, x0, y0);
        wall(x1, y1, x1, y0);
        wall(x1, y0, x0, y0);
    };
    constexpr uint32_t kSide = 71;
    constexpr double kCell = 500;
    box(0, 0, kSide * kCell, kSide * kCell);
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> jitter(20, 180), size(60, 280);
    for (uint32_t i = 0; i < 4999; ++i) {
        const double x = (i % kSide) * kCell + jitter(random), y = (i / kSide) * kCell + jitter(random);
        box(x, y, x + size(random), y + size(random));
    }
    std::shuffle(walls.begin(), walls.end(), random);
    return walls;
}

BENCH(PathBuild) {
    const std::vector<PathBuildSegment> walls = Walls();
    const PathBuildSeed seed = {5, 5, 0};  // between the room's corner and the first box
    uint64_t bytes = 0;
    uint32_t built = 1;
    BenchRun("path-map build, 20,000 walls", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            PathPortalLinkTable* links = PathPortalLinkTableCreate();
            Array<uint8_t> out{1 << 17};
            built &= PathBuildMap(kMapFormBloated, 0, uint32_t(walls.size()), walls.data(), 0, nullptr, 1, &seed,
                                  nullptr, links, &out);
            bytes = out.Count();
            BenchKeep(&bytes);
            PathPortalLinkTableDestroy(links);
        }
    });
    if (!built)
        printf("  the path-map build failed: the figure above is of a failing build\n");
    else
        printf("  %u bytes of path map\n", uint32_t(bytes));
#ifdef VT_BENCH_CDT
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;
    BenchRun("CGAL constrained Delaunay, 20,000 walls", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            Cdt cdt;
            for (const PathBuildSegment& w : walls)
                cdt.insert_constraint(Kernel::Point_2(w.x0, w.y0), Kernel::Point_2(w.x1, w.y1));
            size_t faces = cdt.number_of_faces();
            BenchKeep(&faces);
        }
    });
#endif
}
