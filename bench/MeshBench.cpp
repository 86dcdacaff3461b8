#include "Bench.h"
#include "MeshReduce.h"
#include "meshoptimizer.h"
#include "Crc.h"
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

// Level-of-detail reduction of a rolling height field with texture islands
// (a seam every 25 columns, where the lattice points are split), to half and
// to a tenth of its triangles, beside meshoptimizer's meshopt_simplify on the
// same mesh. The error is measured the same way for both: at every lattice
// point the vertical distance from the true surface to the reduced mesh
// (points no reduced triangle covers are counted apart).

namespace {

struct BenchVertex {
    float x, y, z, u, v;
};
constexpr GrFvf kBenchFormat = GR_FVF_POSITION | GrFvfTexcoord(0);
constexpr int kIsland = 25;

float Height(float x, float y) {
    return 2.0f * std::sin(x * 0.15f) * std::cos(y * 0.11f) + 0.5f * std::sin(x * 0.5f + y * 0.3f);
}

struct BenchMesh {
    int w, h;
    std::vector<BenchVertex> vertices;
    std::vector<uint16_t> indices;
};

BenchMesh MakeMesh(int w, int h) {
    BenchMesh m{w, h, {}, {}};
    // Lattice point (x, y) has one vertex, two on a seam: [0] for the island
    // on its left (u = 1), [1] for the one on its right (u = 0).
    std::vector<int> id[2];
    id[0].assign(size_t(w + 1) * (h + 1), -1);
    id[1] = id[0];
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) {
            size_t at = size_t(y) * (w + 1) + x;
            float px = float(x), py = float(y), pz = Height(px, py), v = float(y) / h;
            if (x % kIsland == 0 && x > 0 && x < w) {
                id[0][at] = int(m.vertices.size());
                m.vertices.push_back({px, py, pz, 1, v});
                id[1][at] = int(m.vertices.size());
                m.vertices.push_back({px, py, pz, 0, v});
            } else {
                id[0][at] = id[1][at] = int(m.vertices.size());
                m.vertices.push_back({px, py, pz, float(x % kIsland) / kIsland, v});
            }
        }
    }
    auto corner = [&](int island, int x, int y) {
        size_t at = size_t(y) * (w + 1) + x;
        return uint16_t(x == island * kIsland ? id[1][at] : id[0][at]);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int island = x / kIsland;
            uint16_t a = corner(island, x, y), b = corner(island, x + 1, y);
            uint16_t c = corner(island, x + 1, y + 1), d = corner(island, x, y + 1);
            m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
        }
    }
    return m;
}

struct Error {
    double max = 0, rms = 0;
    uint32_t uncovered = 0;
};

template <class Index>
Error Measure(const BenchMesh& m, const std::vector<Index>& indices) {
    std::vector<float> best(size_t(m.w + 1) * (m.h + 1), INFINITY);
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const BenchVertex& a = m.vertices[indices[t]];
        const BenchVertex& b = m.vertices[indices[t + 1]];
        const BenchVertex& c = m.vertices[indices[t + 2]];
        double det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
        if (std::fabs(det) < 1e-9)
            continue;
        int x0 = int(std::floor(std::fmin(a.x, std::fmin(b.x, c.x))));
        int x1 = int(std::ceil(std::fmax(a.x, std::fmax(b.x, c.x))));
        int y0 = int(std::floor(std::fmin(a.y, std::fmin(b.y, c.y))));
        int y1 = int(std::ceil(std::fmax(a.y, std::fmax(b.y, c.y))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                double l1 = (double(x - a.x) * (c.y - a.y) - double(c.x - a.x) * (y - a.y)) / det;
                double l2 = (double(b.x - a.x) * (y - a.y) - double(x - a.x) * (b.y - a.y)) / det;
                double l0 = 1 - l1 - l2;
                if (l0 < -1e-6 || l1 < -1e-6 || l2 < -1e-6)
                    continue;
                double z = l0 * a.z + l1 * b.z + l2 * c.z;
                float e = float(std::fabs(z - Height(float(x), float(y))));
                float& slot = best[size_t(y) * (m.w + 1) + x];
                slot = std::fmin(slot, e);
            }
        }
    }
    Error error;
    uint32_t covered = 0;
    for (float e : best) {
        if (std::isinf(e)) {
            ++error.uncovered;
            continue;
        }
        ++covered;
        error.max = std::fmax(error.max, e);
        error.rms += double(e) * e;
    }
    error.rms = covered ? std::sqrt(error.rms / covered) : 0;
    return error;
}

void Report(const char* who, uint32_t target, double seconds, size_t triangles, const Error& e) {
    BenchMeasured();
    printf("  %-22s to %6u: %9.1f ms %7u tris  max %.4f  rms %.5f  uncovered %u\n", who, target, seconds * 1000,
           uint32_t(triangles), e.max, e.rms, e.uncovered);
    fflush(stdout);
}

// Rounds of each side, ours and meshoptimizer's alternating, so that a
// loaded machine slows both alike; the first round of each mesh size is the
// one that faults in fresh memory, the later ones reuse what the earlier
// left: our reduction keeps its storage from call to call, and
// meshoptimizer gets the same from the arena below.
constexpr int kRounds = 5;

#ifndef VT_MESHOPT_MISSING
// meshoptimizer's scratch, kept from call to call: blocks are handed out
// in order and all taken back when the last is freed. A call that needs
// more than the arena holds gets the rest from the heap, and the arena
// grows to that size once the call is over.
struct YardstickArena {
    std::vector<char> storage;
    size_t used = 0, wanted = 0;
    int live = 0;
};
YardstickArena gArena;

void* YardstickAllocate(size_t size) {
    size = (size + 15) & ~size_t(15);
    ++gArena.live;
    gArena.wanted += size;
    if (gArena.used + size <= gArena.storage.size()) {
        void* p = gArena.storage.data() + gArena.used;
        gArena.used += size;
        return p;
    }
    return malloc(size);
}

void YardstickFree(void* p) {
    char* at = static_cast<char*>(p);
    if (at < gArena.storage.data() || at >= gArena.storage.data() + gArena.storage.size())
        free(p);
    if (--gArena.live == 0) {
        if (gArena.wanted > gArena.storage.size())
            gArena.storage.resize(gArena.wanted);
        gArena.used = gArena.wanted = 0;
    }
}
#endif

void RunMesh(int w, int h) {
#ifndef VT_MESHOPT_MISSING
    meshopt_setAllocator(YardstickAllocate, YardstickFree);
#endif
    BenchMesh m = MakeMesh(w, h);
    uint32_t triangles = uint32_t(m.indices.size() / 3);
    printf("  mesh of %u triangles, %u vertices\n", triangles, uint32_t(m.vertices.size()));
    for (uint32_t divisor : {2u, 10u}) {
        uint32_t target = triangles / divisor;
        double adjacencyBest = INFINITY, oursBest = INFINITY, theirsBest = INFINITY;
        printf("  rounds to %u, ms (adjacency + reduction, meshopt_simplify):", target);
        std::vector<uint16_t> ours;
        std::vector<unsigned int> theirs;
        uint32_t crcs[2] = {};
        for (int round = 0; round < kRounds; ++round) {
            double start = BenchNow();
            MeshAdjacency adjacency;
            MeshBuildAdjacency(sizeof(BenchVertex), uint32_t(m.vertices.size()), m.vertices.data(),
                               uint32_t(m.indices.size()), m.indices.data(), 0.1f, &adjacency);
            double built = BenchNow();
            Array<uint16_t> out;
            MeshReduceToCount(kBenchFormat, uint32_t(m.vertices.size()), m.vertices.data(),
                              uint32_t(m.indices.size()), m.indices.data(), 0, nullptr, &adjacency, target, 100, 100,
                              &out);
            double reduced = BenchNow();
            adjacencyBest = std::fmin(adjacencyBest, built - start);
            oursBest = std::fmin(oursBest, reduced - start);
            ours.assign(out.begin(), out.end());
            // A faster simplification must give the same adjacency and
            // indices, in every round.
            uint32_t crc = CrcCompute(0, adjacency.raw.Data(), 4 * adjacency.raw.Count());
            crc = CrcCompute(crc, adjacency.welded.Data(), 4 * adjacency.welded.Count());
            crc = CrcCompute(crc, adjacency.groups.Data(), 2 * adjacency.groups.Count());
            uint32_t indicesCrc = CrcCompute(0, out.Data(), 2 * out.Count());
            double theirsTime = NAN;
#ifndef VT_MESHOPT_MISSING
            std::vector<unsigned int> in(m.indices.begin(), m.indices.end());
            theirs.assign(in.size(), 0);
            float relative = 0;
            double theirsStart = BenchNow();
            size_t count = meshopt_simplify(theirs.data(), in.data(), in.size(), &m.vertices[0].x,
                                            m.vertices.size(), sizeof(BenchVertex), size_t(target) * 3, 1.0f, 0,
                                            &relative);
            theirsTime = BenchNow() - theirsStart;
            theirsBest = std::fmin(theirsBest, theirsTime);
            theirs.resize(count);
#endif
            printf(" %.1f+%.1f, %.1f;", (built - start) * 1000, (reduced - built) * 1000, theirsTime * 1000);
            if (round == 0) {
                crcs[0] = crc, crcs[1] = indicesCrc;
            } else if (crc != crcs[0] || indicesCrc != crcs[1]) {
                printf(" (round %d: adjacency CRC-32 %08x, indices CRC-32 %08x)", round, crc, indicesCrc);
            }
        }
        printf("\n  adjacency CRC-32 %08x, indices CRC-32 %08x\n", crcs[0], crcs[1]);
        // The adjacency is printed apart: meshopt_simplify's time holds its
        // own, so the fair comparison is with the sum of both.
        printf("  MeshBuildAdjacency best %9.1f ms\n", adjacencyBest * 1000);
        Report("adjacency + reduction", target, oursBest, ours.size() / 3, Measure(m, ours));
#ifndef VT_MESHOPT_MISSING
        Report("meshopt_simplify", target, theirsBest, theirs.size() / 3, Measure(m, theirs));
        printf("  best against best: %.3f\n", theirsBest / oursBest);
#else
        printf("  meshopt_simplify: not built (its source package could not be fetched)\n");
#endif
    }
}

}  // namespace

BENCH(MeshReduce) {
    RunMesh(100, 50);   // 10,000 triangles
    RunMesh(250, 200);  // 100,000 triangles
}
