#include "EdError.h"
#include "Mem.h"
#include "PathBuild.h"
#include <algorithm>
#include <cmath>
#include <new>

// The decomposition needs walls that never cross and never overlap. Every
// accepted segment sits in a 2-D BSP; a new one is cut against it, and only
// what earlier segments do not already cover is accepted. Comparisons are
// exact: the decomposition snaps its vertices afterwards, and a tolerance
// here would let two nearly touching walls disagree about their crossing.

PathBsp* PathBspCreate(uint32_t plane) {
    auto* bsp = new (MEM_ALLOC(sizeof(PathBsp), kMemZero)) PathBsp;
    bsp->plane = plane;
    return bsp;
}

void PathBspDestroy(PathBsp* bsp) {
    if (!bsp)
        return;
    PoolFreeAll(&bsp->nodePool);
    bsp->~PathBsp();
    MemFree(bsp);
}

static IPath::BspNode* MakeNode(PathBsp* bsp, const PathBuildSegment& s) {
    auto* node = static_cast<IPath::BspNode*>(PoolAlloc(&bsp->nodePool, sizeof(IPath::BspNode), __FILE__));
    node->x0 = s.x0;
    node->y0 = s.y0;
    node->x1 = s.x1;
    node->y1 = s.y1;
    node->dx = s.dx;
    node->dy = s.dy;
    node->portal = s.portal != 0xffff ? 1 : 0;
    node->back = nullptr;
    node->front = nullptr;
    return node;
}

// Keeps the covered ranges sorted by t0 and merged where they overlap.
static void AddRange(PathBsp* bsp, double t0, double t1) {
    Array<IPath::RangeEntry>& ranges = bsp->ranges;
    uint32_t at = 0;
    while (at < ranges.Count() && ranges[at].t0 < t0)
        ++at;
    ranges.Insert(at, IPath::RangeEntry{t0, t1});
    // Merge with the one before, then swallow those after.
    if (at > 0 && ranges[at - 1].t1 >= t0) {
        --at;
        ranges[at].t1 = std::max(ranges[at].t1, t1);
        ranges.RemoveAt(at + 1);
    }
    while (at + 1 < ranges.Count() && ranges[at + 1].t0 <= ranges[at].t1) {
        ranges[at].t1 = std::max(ranges[at].t1, ranges[at + 1].t1);
        ranges.RemoveAt(at + 1);
    }
}

static bool Covered(const PathBsp* bsp, double t) {
    for (const IPath::RangeEntry& r : bsp->ranges)
        if (r.t0 < t && t < r.t1)
            return true;
    return false;
}

static bool Equal(double ax, double ay, double bx, double by) { return ax == bx && ay == by; }

// Intersects s with n's segment, adding split points and covered ranges.
static void Intersect(PathBsp* bsp, const PathBuildSegment& s, const IPath::BspNode& n,
                      Array<PathSplitPoint>* splits) {
    const double cross = s.dx * n.dy - s.dy * n.dx;
    if (cross == 0) {
        if ((n.x1 - s.x0) * s.dy - (n.y1 - s.y0) * s.dx != 0)
            return;  // parallel, apart
        if (Equal(s.x0, s.y0, n.x0, n.y0) || Equal(s.x0, s.y0, n.x1, n.y1))
            (*splits)[0].isNew = 0;
        if (Equal(s.x1, s.y1, n.x0, n.y0) || Equal(s.x1, s.y1, n.x1, n.y1))
            (*splits)[1].isNew = 0;
        const bool alongY = std::fabs(s.dy) >= std::fabs(s.dx);
        auto project = [&](double x, double y) { return alongY ? (y - s.y0) / s.dy : (x - s.x0) / s.dx; };
        double t0 = project(n.x0, n.y0), t1 = project(n.x1, n.y1);
        if (t0 > t1)
            std::swap(t0, t1);
        if (0 < t0 && t0 < 1)
            splits->Add({t0, 0});
        if (0 < t1 && t1 < 1)
            splits->Add({t1, 0});
        if (t1 > 0 && t0 < 1)
            AddRange(bsp, t0, t1);
        return;
    }
    const double wx = n.x0 - s.x0, wy = n.y0 - s.y0;
    const double tS = (wx * n.dy - wy * n.dx) / cross;
    const double tN = (wx * s.dy - wy * s.dx) / cross;
    const bool nEnd = tN == 0 || tN == 1;
    if (tS == 0 && nEnd)
        (*splits)[0].isNew = 0;
    if (tS == 1 && nEnd)
        (*splits)[1].isNew = 0;
    if (0 < tS && tS < 1) {
        if (nEnd)
            splits->Add({tS, 0});
        else if (0 < tN && tN < 1)
            splits->Add({tS, 1});
    }
}

void PathBspClip(PathBsp* bsp, const PathBuildSegment* segment, PathBuildSegment* clipped,
                 Array<PathSplitPoint>* splits) {
    ASSERT(bsp && segment && clipped && splits && !splits->Count());
    const PathBuildSegment& s = *segment;
    if (!bsp->root) {
        bsp->root = MakeNode(bsp, s);
        splits->Add({0, 1});
        splits->Add({1, 1});
        *clipped = s;
        return;
    }
    bsp->ranges.Clear();
    bsp->slots.Clear();
    bsp->stack.Clear();
    splits->Add({0, 1});
    splits->Add({1, 1});
    bsp->stack.Add(&bsp->root);
    while (bsp->stack.Count()) {
        IPath::BspNode** slot = bsp->stack.Pop();
        for (;;) {
            IPath::BspNode* n = *slot;
            if (!n) {
                bsp->slots.Add(slot);
                break;
            }
            Intersect(bsp, s, *n, splits);
            const double side0 = (s.x0 - n->x0) * n->dy - (s.y0 - n->y0) * n->dx;
            const double side1 = (s.x1 - n->x0) * n->dy - (s.y1 - n->y0) * n->dx;
            if (side0 > 0 && side1 > 0) {
                slot = &n->front;
            } else if (side0 < 0 && side1 < 0) {
                slot = &n->back;
            } else {
                bsp->stack.Add(&n->back);
                slot = &n->front;
            }
        }
    }
    for (const IPath::RangeEntry& r : bsp->ranges) {
        if (r.t0 <= 0 && r.t1 >= 1) {
            splits->Clear();
            return;
        }
    }
    std::sort(&(*splits)[0], &(*splits)[0] + splits->Count(),
              [](const PathSplitPoint& a, const PathSplitPoint& b) { return a.t < b.t; });
    uint32_t kept = 0;
    for (uint32_t i = 0; i < splits->Count(); ++i) {
        const PathSplitPoint p = (*splits)[i];
        if (Covered(bsp, p.t))
            continue;
        if (kept && (*splits)[kept - 1].t == p.t)
            (*splits)[kept - 1].isNew &= p.isNew;
        else
            (*splits)[kept++] = p;
    }
    splits->SetCount(kept);
    if (kept < 2)
        return;  // a single point walls nothing off
    const double tFirst = (*splits)[0].t, tLast = (*splits)[kept - 1].t;
    // The ends stay the input's own doubles: start + 1 x delta can miss the
    // end by an ulp, and endpoints are compared exactly.
    *clipped = s;
    if (tFirst != 0) {
        clipped->x0 = s.x0 + tFirst * s.dx;
        clipped->y0 = s.y0 + tFirst * s.dy;
    }
    if (tLast != 1) {
        clipped->x1 = s.x0 + tLast * s.dx;
        clipped->y1 = s.y0 + tLast * s.dy;
    }
    clipped->dx = clipped->x1 - clipped->x0;
    clipped->dy = clipped->y1 - clipped->y0;
    for (IPath::BspNode** slot : bsp->slots)
        *slot = MakeNode(bsp, *clipped);
}
