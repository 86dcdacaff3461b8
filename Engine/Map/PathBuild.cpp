/*
 * Builds the trapezoidal decomposition of one plane's walls and appends it to out as a chunked
 * path map. PathBuildMap checks the input and starts from one unbounded trapezoid. It cuts each
 * wall against the BSP and inserts the pieces through InsertPiece, which splits trapezoids at the
 * piece's ends and then into left and right parts while the location graph grows in place.
 * Degenerate passes, a flood from the seeds and a prune follow. BuildPortals then cuts portal
 * sides against edges that other planes published in the shared link table, and WriteMap numbers
 * and writes everything. Any stage may set failed; later stages are then skipped and the result is
 * 0.
 */
#include "EdError.h"
#include "Log.h"
#include "Mem.h"
#include "MsChunk.h"
#include "PathBuild.h"
#include "PathChunk.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// The trapezoidal decomposition of one path map. Walls are inserted one at
// a time (after the BSP has cut them so that none cross): every vertex
// splits the trapezoid it falls in with a horizontal line, and every wall
// splits the trapezoids it passes through into a left and a right piece.
// A location graph of vertex, segment and leaf nodes grows with it. What
// no seed can reach is pruned; the rest is written in single precision.

constexpr double kPathLevel = 0.01;  // y values this close count as level
// A portal's published run must stay below this many trapezoids, or Publish fails the build.
constexpr uint32_t kPathMaxPortalList = 1024;

namespace IPath {
// A vertex on the 0.01 grid, found through the hash by its two snapped doubles.
struct CVertex {
    HashLink link;
    double x, y;  // snapped
    // Position in vertexList, which is both the output order of vertices and what VertexIndex
    // returns.
    uint32_t index;
};

namespace IBuild {
struct Node;

// The region between a left and a right side segment, cut by horizontal lines through its top and
// bottom points, with up to two neighbours across each line.
struct Trapezoid {
    uint32_t id;
    // Assigned in WriteMap from the list order; it is what neighbour links and portal lists write.
    uint32_t outIndex;
    Trapezoid* hi[2];  // upper neighbours, left first
    Trapezoid* lo[2];
    // Copied from the side segments' portal in BuildPortals; kPathNoPortal until then.
    uint16_t leftPortal, rightPortal;
    const PathBuildSegment* left;  // null: unbounded
    const PathBuildSegment* right;
    // The corners come from SetCorners; topX/topY and botX/botY are the points whose heights bound
    // the trapezoid.
    double xlTop, xrTop, topX, topY;
    double xlBot, xrBot, botX, botY;
    // The leaf that points back here; when the trapezoid is split or cut by a wall, this same node
    // turns into a vertex or segment node, so its parents need no update.
    Node* leaf;
    // Links the live trapezoids in creation order, between first and last of the build.
    Trapezoid* prev;
    Trapezoid* next;
    uint32_t reached;  // the flood's and the degenerate pass's marks
};

// These values index kinds and kKindBase in WriteMap, and the root's kind is written as its own
// chunk.
enum : uint8_t { kNodeSegment = 0, kNodeVertex = 1, kNodeLeaf = 2 };
// DegenerateSeen is cleared after each pass, Numbered is borrowed by MarkPrunable and cleared
// before WriteMap sets it, and Walked is set only by Prune.
enum : uint8_t {
    kNodeSeeded = 0x01,
    kNodePrunable = 0x02,
    kNodeDegenerateSeen = 0x04,
    kNodeNumbered = 0x08,
    kNodeWalked = 0x10,
};

// A node of the location graph. A node is reached from every segment node whose piece merged into
// the same trapezoid, so the graph is a DAG and walks mark nodes to visit each once.
struct Node {
    uint8_t kind;
    uint8_t flags;
    uint32_t id;
    // The written reference: kKindBase of its kind plus its index within that kind.
    uint32_t outRef;
    Trapezoid* trapezoid;          // leaf
    double x, y;                   // vertex
    // A copy of the piece, so the node keeps its coordinates without pointing into the segment
    // array.
    PathBuildSegment segment;      // segment node
    Node* child[2];                // vertex: upper, lower; segment: left, right
};
}  // namespace IBuild
}  // namespace IPath

using IPath::CVertex;
using IPath::IBuild::Node;
using IPath::IBuild::Trapezoid;

// One per input portal, plus a copy when one portal ends up with trapezoids on both sides. list[0]
// gathers trapezoids whose right side is the portal wall, list[1] those whose left side is; first
// and count place the published run in portalList.
struct PathPortalRecord {
    uint16_t otherPlane;
    uint16_t portal;
    uint8_t sides;
    Array<Trapezoid*> list[2]{Array<Trapezoid*>(8), Array<Trapezoid*>(8)};
    uint32_t first = 0, count = 0;
    uint32_t published = 0;  // which list was published
};

// All state of one build; it lives on PathBuildMap's stack and Teardown frees what it owns.
struct PathMapBuild {
    uint32_t plane = 0;
    // Once set, each later stage is skipped and PathBuildMap returns 0.
    uint32_t failed = 0;
    PathBsp* bsp = nullptr;
    Array<PathBuildSeed> seeds{4};
    Array<PathPortalRecord*> portals{8};
    Array<Trapezoid*> portalList{16};
    // Scratch stack for graph walks; each walk clears it before use.
    Array<Node*> stack{1024};
    Node* root = nullptr;
    // Split points of the current input wall, filled by PathBspClip.
    Array<PathSplitPoint> splits{16};
    Pool nodePool, trapezoidPool, vertexPool;
    // The trapezoids a piece passes through, from its bottom end upwards.
    Array<Trapezoid*> crossed{16};
    // Trapezoid sides and segment nodes hold pointers into this array, so it cannot grow;
    // InsertSegment fails when it is full.
    PathBuildSegment* segments = nullptr;  // room for 2 x the input; never moves
    uint32_t segmentCount = 0, segmentRoom = 0;
    // liveTrapezoids bounds the guard counters of every loop that follows neighbour links.
    uint32_t liveTrapezoids = 0, trapezoidIds = 0, nodeIds = 0;
    Trapezoid* first = nullptr;
    Trapezoid* last = nullptr;
    // Keyed by snapped coordinates, so points within the same hundredth share one vertex.
    Hash<CVertex> vertices;
    Array<CVertex*> vertexList{64};
};

// Logs at level 2 with the plane and a point, and marks the build failed; callers return and the
// caller stages check failed.
static void Fail(PathMapBuild* b, const char* what, double x = 0, double y = 0) {
    LogPrintfA(2, "PathBuildMap(): %s (plane %u, %f, %f)", what, b->plane, x, y);
    b->failed = 1;
}

// ---- Vertices --------------------------------------------------------

static double Snap(double v) { return double(int32_t(v * 100)) * 0.01; }

// Hashes the 16 bytes of the two snapped doubles that FindVertex then compares exactly.
static uint32_t VertexHash(const double xy[2]) { return HashBytes(xy, 16); }

// Snaps before looking up. Snap truncates toward zero: 1.234 and 1.2391 both give int 123, so
// 1.23; -1.239 gives -1.23.
static CVertex* FindVertex(PathMapBuild* b, double x, double y) {
    const double key[2] = {Snap(x), Snap(y)};
    return b->vertices.Find(VertexHash(key), [&](const CVertex* v) { return v->x == key[0] && v->y == key[1]; });
}

// Returns the existing vertex when the snapped point is known; otherwise the new index is the list
// count before adding, so indices run 0..n-1 in entry order.
static CVertex* EnterVertex(PathMapBuild* b, double x, double y) {
    if (CVertex* v = FindVertex(b, x, y))
        return v;
    auto* v = static_cast<CVertex*>(PoolAlloc(&b->vertexPool, sizeof(CVertex), __FILE__));
    std::memset(v, 0, sizeof(*v));
    v->x = Snap(x);
    v->y = Snap(y);
    v->index = b->vertexList.Count();
    const double key[2] = {v->x, v->y};
    b->vertices.Insert(v, VertexHash(key));
    b->vertexList.Add(v);
    return v;
}

// ---- Trapezoids and nodes --------------------------------------------

static Node* MakeNode(PathMapBuild* b, uint8_t kind) {
    // Zeroed, so children, flags and trapezoid start null or clear; ids start at 1.
    auto* n = static_cast<Node*>(PoolAlloc(&b->nodePool, sizeof(Node), __FILE__));
    std::memset(n, 0, sizeof(*n));
    n->kind = kind;
    n->id = ++b->nodeIds;
    return n;
}

// A side's x at height h, from its own segment.
static double SegmentX(const PathBuildSegment* s, double h) {
    // At either end height it returns the end's own x, so a side shared at a vertex gives that
    // vertex exactly. Otherwise it interpolates: for (0,0)-(10,10) at h = 4, 0 + 4 / 10 x 10 = 4.
    if (h == s->y0)
        return s->x0;
    if (h == s->y1)
        return s->x1;
    if (s->dx == 0)
        return s->x0;
    return s->x0 + (h - s->y0) / s->dy * s->dx;
}

// An unbounded side gives infinity of its sign; a side with |dy| at most 0.01 gives the
// trapezoid's own top or bottom x instead of an extrapolated one.
static void SetCorners(Trapezoid* t) {
    auto side = [t](const PathBuildSegment* s, double h, double own, double unbounded) {
        if (!s)
            return unbounded;
        if (std::fabs(s->dy) <= kPathLevel)
            return own;  // nearly horizontal: its own x says nothing useful
        return SegmentX(s, h);
    };
    t->xlTop = side(t->left, t->topY, t->topX, -INFINITY);
    t->xrTop = side(t->right, t->topY, t->topX, INFINITY);
    t->xlBot = side(t->left, t->botY, t->botX, -INFINITY);
    t->xrBot = side(t->right, t->botY, t->botX, INFINITY);
}

// Appends to the live list and makes the leaf; neighbour links start null and the caller sets
// them.
static Trapezoid* MakeTrapezoid(PathMapBuild* b, const PathBuildSegment* left, const PathBuildSegment* right,
                                double topX, double topY, double botX, double botY) {
    auto* t = static_cast<Trapezoid*>(PoolAlloc(&b->trapezoidPool, sizeof(Trapezoid), __FILE__));
    std::memset(t, 0, sizeof(*t));
    t->id = ++b->trapezoidIds;
    t->left = left;
    t->right = right;
    t->topX = topX;
    t->topY = topY;
    t->botX = botX;
    t->botY = botY;
    t->leftPortal = t->rightPortal = kPathNoPortal;
    SetCorners(t);
    t->leaf = MakeNode(b, IPath::IBuild::kNodeLeaf);
    t->leaf->trapezoid = t;
    t->prev = b->last;
    if (b->last)
        b->last->next = t;
    else
        b->first = t;
    b->last = t;
    ++b->liveTrapezoids;
    return t;
}

// Unlinks from the live list only; the leaf node is kept, since callers either reuse it as an
// interior node or free it themselves.
static void FreeTrapezoid(PathMapBuild* b, Trapezoid* t) {
    (t->prev ? t->prev->next : b->first) = t->next;
    (t->next ? t->next->prev : b->last) = t->prev;
    --b->liveTrapezoids;
    PoolFree(&b->trapezoidPool, t);
}

// Points the slot of links that names from at to instead.
static void Relink(Trapezoid* links[2], const Trapezoid* from, Trapezoid* to) {
    // Only the first matching slot changes; a list with no match is left as it was.
    if (links[0] == from)
        links[0] = to;
    else if (links[1] == from)
        links[1] = to;
}

// Keeps a lone neighbour in slot 0, which the single-neighbour tests throughout rely on.
static void Compact(Trapezoid* links[2]) {
    if (!links[0]) {
        links[0] = links[1];
        links[1] = nullptr;
    }
}

// Vertex nodes send points above, or level and at or right of, the vertex to child[0]. For a
// segment node, with piece (0,10)-(0,0) and point (3,5): (5-10)x0 - (3-0)x(-10) = 30 > 0, so
// child[1]. A null child or root gives null.
static const Trapezoid* Locate(const PathMapBuild* b, double x, double y) {
    const Node* n = b->root;
    while (n && n->kind != IPath::IBuild::kNodeLeaf) {
        if (n->kind == IPath::IBuild::kNodeVertex) {
            n = y > n->y || (y == n->y && x >= n->x) ? n->child[0] : n->child[1];
        } else {
            const PathBuildSegment& s = n->segment;
            n = (y - s.y0) * s.dx - (x - s.x0) * s.dy > 0 ? n->child[1] : n->child[0];
        }
    }
    return n ? n->trapezoid : nullptr;
}

// Cuts t at p with a horizontal line; the leaf becomes a vertex node.
static void Split(PathMapBuild* b, Trapezoid* t, double x, double y, Trapezoid** upperOut, Trapezoid** lowerOut) {
    // Both pieces keep t's sides; upper runs from t's top to the point and lower from the point to
    // t's bottom.
    Trapezoid* upper = MakeTrapezoid(b, t->left, t->right, t->topX, t->topY, x, y);
    Trapezoid* lower = MakeTrapezoid(b, t->left, t->right, x, y, t->botX, t->botY);
    // Each piece inherits t's links on its far side, and they are each other's only neighbour
    // across the new line.
    upper->hi[0] = t->hi[0];
    upper->hi[1] = t->hi[1];
    lower->lo[0] = t->lo[0];
    lower->lo[1] = t->lo[1];
    upper->lo[0] = lower;
    lower->hi[0] = upper;
    // Neighbours that named t now name the piece that touches them.
    for (Trapezoid* n : t->hi)
        if (n)
            Relink(n->lo, t, upper);
    for (Trapezoid* n : t->lo)
        if (n)
            Relink(n->hi, t, lower);
    // Reusing t's leaf keeps every parent link valid without searching for the parents.
    Node* node = t->leaf;
    node->kind = IPath::IBuild::kNodeVertex;
    node->trapezoid = nullptr;
    node->x = x;
    node->y = y;
    node->child[0] = upper->leaf;
    node->child[1] = lower->leaf;
    FreeTrapezoid(b, t);
    *upperOut = upper;
    *lowerOut = lower;
}

// ---- Which neighbour a segment passes into ----------------------------

static bool Level(double a, double b) { return std::fabs(a - b) <= kPathLevel; }

// Where the segment goes is decided by exact comparisons, in the same order
// of points (by y, then x) as the location graph's vertex nodes use: a
// tolerance here would order two vertices less than 0.01 apart in y one way
// while locating and the other way while climbing, and cut a trapezoid
// upside down.
static double CrossX(const PathBuildSegment& s, double h) { return SegmentX(&s, h); }

// A horizontal piece never crosses. Heights equal to the top line are settled by comparing x with
// the top point, as in Locate's point order; the crossing x must then lie within the top edge.
static bool CrossesTop(const PathBuildSegment& s, const Trapezoid* t) {
    if (s.y1 == s.y0)
        return false;
    const double ty = t->topY, tx = t->topX;
    if (!(s.y1 == ty ? s.x1 < tx : s.y0 >= ty))
        return false;
    if (!(s.y0 == ty ? s.x1 > tx : s.y1 <= ty))
        return false;
    const double x = CrossX(s, ty);
    return x <= t->xrTop && x >= t->xlTop;
}

// The same test against the bottom line and bottom edge.
static bool CrossesBottom(const PathBuildSegment& s, const Trapezoid* t) {
    if (s.y1 == s.y0)
        return false;
    const double by = t->botY, bx = t->botX;
    if (!(s.y0 == by ? s.x0 > bx : s.y0 >= by))
        return false;
    if (!(s.y1 == by ? s.x1 < bx : s.y1 <= by))
        return false;
    const double x = CrossX(s, by);
    return x <= t->xrBot && x >= t->xlBot;
}

// Same formula as Locate's segment test: positive is the side Locate sends to child[1].
static double Side(double x, double y, const PathBuildSegment* g) {
    return (y - g->y0) * g->dx - (x - g->x0) * g->dy;
}

// The start lies below the top line, at or above the bottom line in point order, and not outside
// either side.
static bool StartInside(const PathBuildSegment& s, const Trapezoid* t) {
    if (!(s.y0 < t->topY))
        return false;
    if (!(s.y0 == t->botY ? s.x0 >= t->botX : s.y0 >= t->botY))
        return false;
    if (t->left && Side(s.x0, s.y0, t->left) < 0)
        return false;
    if (t->right && Side(s.x0, s.y0, t->right) > 0)
        return false;
    return true;
}

using PathPassTest = bool (*)(const PathBuildSegment&, const Trapezoid*);

// Each test is tried on both candidates before the next test, so the earlier test wins even when
// only the second candidate passes it.
static Trapezoid* PassInto(const PathBuildSegment& s, Trapezoid* const candidates[2], const PathPassTest tests[3]) {
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < 2; ++i)
            if (candidates[i] && tests[k](s, candidates[i]))
                return candidates[i];
    return nullptr;
}

// ---- Inserting one piece ----------------------------------------------

static Trapezoid* TopEnd(PathMapBuild* b, const PathBuildSegment& s) {
    // Climbing prefers a neighbour whose bottom line the piece crosses, then one whose top it
    // crosses, then one holding the start.
    static const PathPassTest kClimb[3] = {CrossesBottom, CrossesTop, StartInside};
    // Probing a tenth along the piece lands strictly inside it instead of on the start vertex. For
    // (0,10)-(0,0) the probe is (0,9).
    auto* t = const_cast<Trapezoid*>(Locate(b, s.x0 + 0.1 * s.dx, s.y0 + 0.1 * s.dy));
    for (uint32_t guard = b->liveTrapezoids; t && guard; --guard) {
        Trapezoid* u = PassInto(s, t->hi, kClimb);
        if (!u)
            break;
        // Stops before a neighbour whose bottom is already at or above the start in point order.
        const bool above = u->botY > s.y0 || (u->botY == s.y0 && u->botX >= s.x0);
        if (above)
            break;
        t = u;
    }
    // Splits unless the start is already t's top point, and returns the lower piece, whose top is
    // the start; null when Locate found nothing.
    if (t && !(t->topX == s.x0 && t->topY == s.y0)) {
        Trapezoid *upper, *lower;
        Split(b, t, s.x0, s.y0, &upper, &lower);
        t = lower;
    }
    return t;
}

static Trapezoid* BottomEnd(PathMapBuild* b, const PathBuildSegment& s) {
    // The mirror of TopEnd: probe a tenth back from the end, descend through lower neighbours, and
    // split at the end.
    static const PathPassTest kDescend[3] = {CrossesTop, CrossesBottom, StartInside};
    auto* t = const_cast<Trapezoid*>(Locate(b, s.x1 - 0.1 * s.dx, s.y1 - 0.1 * s.dy));
    for (uint32_t guard = b->liveTrapezoids; t && guard; --guard) {
        Trapezoid* u = PassInto(s, t->lo, kDescend);
        if (!u)
            break;
        // Keeps descending only while the neighbour's top is above the end in point order.
        const bool notBelow = u->topY > s.y1 || (u->topY == s.y1 && u->topX > s.x1);
        if (!notBelow)
            break;
        t = u;
    }
    // Returns the upper piece, whose bottom is the end.
    if (t && !(t->botX == s.x1 && t->botY == s.y1)) {
        Trapezoid *upper, *lower;
        Split(b, t, s.x1, s.y1, &upper, &lower);
        t = upper;
    }
    return t;
}

// A span at most 0.01 wide counts as closed: 3.0 to 3.005 is closed. A NaN difference also counts
// as closed.
static bool Closed(double left, double right) { return !(right - left > kPathLevel); }

// Hands the upper links of the topmost crossed trapezoid c to its pieces.
static void LinkTop(Trapezoid* c, Trapezoid* l, Trapezoid* r) {
    // A piece whose top edge closed to a point gets no upper neighbours. When both are open, left
    // takes hi[0] and right takes hi[1], or shares hi[0] when there was only one.
    const bool lOpen = !Closed(l->xlTop, l->xrTop), rOpen = !Closed(r->xlTop, r->xrTop);
    Trapezoid* u0 = c->hi[0];
    Trapezoid* u1 = c->hi[1];
    l->hi[0] = l->hi[1] = r->hi[0] = r->hi[1] = nullptr;
    if (lOpen && rOpen) {
        l->hi[0] = u0;
        r->hi[0] = u1 ? u1 : u0;
    } else if (lOpen) {
        l->hi[0] = u0;
        l->hi[1] = u1;
    } else if (rOpen) {
        r->hi[0] = u0;
        r->hi[1] = u1;
    }
    // With two upper neighbours, each names whichever piece took it; with one, its lower slots are
    // rewritten by the slot that held c.
    if (u1) {
        for (Trapezoid* u : {u0, u1}) {
            Trapezoid* taker = (l->hi[0] == u || l->hi[1] == u) ? l : (r->hi[0] == u || r->hi[1] == u) ? r : nullptr;
            if (taker)
                Relink(u->lo, c, taker);
        }
    } else if (u0) {
        // c was its only lower neighbour: it now has the open pieces, left first.
        if (u0->lo[0] == c && !u0->lo[1]) {
            u0->lo[0] = lOpen ? l : (rOpen ? r : nullptr);
            u0->lo[1] = lOpen && rOpen ? r : nullptr;
        } else if (u0->lo[1] == c) {
            u0->lo[1] = rOpen ? r : nullptr;
        } else if (u0->lo[0] == c) {
            u0->lo[0] = lOpen ? l : nullptr;
            Compact(u0->lo);
        }
    }
}

// The same for the lower links of the bottommost one.
static void LinkBottom(Trapezoid* c, Trapezoid* l, Trapezoid* r) {
    // Mirror of LinkTop across the bottom line of the bottommost crossed trapezoid.
    const bool lOpen = !Closed(l->xlBot, l->xrBot), rOpen = !Closed(r->xlBot, r->xrBot);
    Trapezoid* d0 = c->lo[0];
    Trapezoid* d1 = c->lo[1];
    l->lo[0] = l->lo[1] = r->lo[0] = r->lo[1] = nullptr;
    if (lOpen && rOpen) {
        l->lo[0] = d0;
        r->lo[0] = d1 ? d1 : d0;
    } else if (lOpen) {
        l->lo[0] = d0;
        l->lo[1] = d1;
    } else if (rOpen) {
        r->lo[0] = d0;
        r->lo[1] = d1;
    }
    if (d1) {
        for (Trapezoid* d : {d0, d1}) {
            Trapezoid* taker = (l->lo[0] == d || l->lo[1] == d) ? l : (r->lo[0] == d || r->lo[1] == d) ? r : nullptr;
            if (taker)
                Relink(d->hi, c, taker);
        }
    } else if (d0) {
        if (d0->hi[0] == c && !d0->hi[1]) {
            d0->hi[0] = lOpen ? l : (rOpen ? r : nullptr);
            d0->hi[1] = lOpen && rOpen ? r : nullptr;
        } else if (d0->hi[1] == c) {
            d0->hi[1] = rOpen ? r : nullptr;
        } else if (d0->hi[0] == c) {
            d0->hi[0] = lOpen ? l : nullptr;
            Compact(d0->hi);
        }
    }
}

// TopEnd runs first so that BottomEnd's Locate already sees the split at the start; threading then
// walks up from the end piece to the trapezoid topped by the start.
static void InsertPiece(PathMapBuild* b, const PathBuildSegment* seg) {
    const PathBuildSegment& s = *seg;
    if (!TopEnd(b, s)) {
        Fail(b, "segment start off the decomposition", s.x0, s.y0);
        return;
    }
    Trapezoid* t = BottomEnd(b, s);
    if (!t) {
        Fail(b, "segment end off the decomposition", s.x1, s.y1);
        return;
    }
    // Thread upwards from the end to the start.
    b->crossed.Clear();
    // Bounds the thread by the number of live trapezoids, so a broken link chain fails instead of
    // looping.
    for (uint32_t guard = b->liveTrapezoids + 1;; --guard) {
        b->crossed.Add(t);
        // Reached the top: this trapezoid's top line is at the start's height, with its top point
        // at or right of the start.
        if (t->topY == s.y0 && t->topX >= s.x0)
            break;
        // Takes hi[0] when the piece crosses its bottom, else hi[1].
        Trapezoid* next = t->hi[0] && CrossesBottom(s, t->hi[0]) ? t->hi[0] : t->hi[1];
        if (!next || !guard) {
            Fail(b, "segment lost while threading", s.x0, s.y0);
            return;
        }
        t = next;
    }
    const uint32_t k = b->crossed.Count();
    Array<Trapezoid*> lefts{16}, rights{16};
    lefts.Make(k);
    rights.Make(k);
    for (uint32_t i = 0; i < k; ++i) {
        Trapezoid* c = b->crossed[i];
        Trapezoid* below = i ? b->crossed[i - 1] : nullptr;
        // A piece goes on upwards when nothing but the wall's own side
        // separates it from the one below.
        const bool mergeLeft = below && lefts[i - 1]->left == c->left && below->hi[0] == c && !below->hi[1] &&
                               c->lo[0] == below && !c->lo[1];
        // The right piece merges when the right side matches and below and c name each other in
        // either slot, since a second neighbour lies to the right of the wall.
        const bool mergeRight = below && rights[i - 1]->right == c->right &&
                                ((below->hi[0] == c && !below->hi[1]) || below->hi[1] == c) &&
                                ((c->lo[0] == below && !c->lo[1]) || c->lo[1] == below);
        // Merging stretches the lower piece up to c's top: a wall passing through three stacked
        // trapezoids with the same left side and single links gives one left trapezoid for all
        // three.
        if (mergeLeft) {
            lefts[i] = lefts[i - 1];
            lefts[i]->topX = c->topX;
            lefts[i]->topY = c->topY;
            SetCorners(lefts[i]);
        } else {
            // New pieces take c's full height; seg points into the fixed segment array, so sides
            // stay valid.
            lefts[i] = MakeTrapezoid(b, c->left, seg, c->topX, c->topY, c->botX, c->botY);
        }
        if (mergeRight) {
            rights[i] = rights[i - 1];
            rights[i]->topX = c->topX;
            rights[i]->topY = c->topY;
            SetCorners(rights[i]);
        } else {
            rights[i] = MakeTrapezoid(b, seg, c->right, c->topX, c->topY, c->botX, c->botY);
        }
        // The first crossed trapezoid has no piece below it; LinkBottom links it after the loop.
        if (!below)
            continue;
        // Links across the line between below and c.
        Trapezoid *lc = lefts[i - 1], *rc = rights[i - 1], *ld = lefts[i], *rd = rights[i];
        // c was below's left upper neighbour: below's other upper neighbour lies right of the wall
        // and passes to rc.
        if (below->hi[0] == c) {
            if (lc != ld)
                lc->hi[0] = ld, lc->hi[1] = nullptr;
            if (rc != rd) {
                rc->hi[0] = rd;
                rc->hi[1] = below->hi[1];
                if (below->hi[1])
                    Relink(below->hi[1]->lo, below, rc);
            }
        } else {
            // c was below's right upper neighbour: below's left upper neighbour passes to lc.
            if (lc != ld) {
                lc->hi[0] = below->hi[0];
                lc->hi[1] = ld;
                if (below->hi[0])
                    Relink(below->hi[0]->lo, below, lc);
            }
            if (rc != rd)
                rc->hi[0] = rd, rc->hi[1] = nullptr;
        }
        // The same split of c's lower links between ld and rd.
        if (c->lo[0] == below) {
            if (lc != ld)
                ld->lo[0] = lc, ld->lo[1] = nullptr;
            if (rc != rd) {
                rd->lo[0] = rc;
                rd->lo[1] = c->lo[1];
                if (c->lo[1])
                    Relink(c->lo[1]->hi, c, rd);
            }
        } else {
            if (lc != ld) {
                ld->lo[0] = c->lo[0];
                ld->lo[1] = lc;
                if (c->lo[0])
                    Relink(c->lo[0]->hi, c, ld);
            }
            if (rc != rd)
                rd->lo[0] = rc, rd->lo[1] = nullptr;
        }
    }
    // The outer links are set only once every piece exists.
    LinkBottom(b->crossed[0], lefts[0], rights[0]);
    LinkTop(b->crossed[k - 1], lefts[k - 1], rights[k - 1]);
    // Each crossed leaf becomes a segment node choosing between its own pieces; merged pieces are
    // reached through several such nodes.
    for (uint32_t i = 0; i < k; ++i) {
        Trapezoid* c = b->crossed[i];
        Node* node = c->leaf;
        node->kind = IPath::IBuild::kNodeSegment;
        node->trapezoid = nullptr;
        node->segment = s;
        node->child[0] = lefts[i]->leaf;
        node->child[1] = rights[i]->leaf;
        FreeTrapezoid(b, c);
    }
}

// The point at t along the input. The ends are the input's own: start +
// 1 x (end - start) can miss the end by an ulp, and a vertex shared by two
// walls must be the same double in both.
static void PointAt(const PathBuildSegment& s, double t, double* x, double* y) {
    // Returns the input's own ends for 0 and 1, and interpolates only in between.
    if (t == 0) {
        *x = s.x0;
        *y = s.y0;
    } else if (t == 1) {
        *x = s.x1;
        *y = s.y1;
    } else {
        *x = s.x0 + t * s.dx;
        *y = s.y0 + t * s.dy;
    }
}

// Fewer than two split points give no pieces. Pieces run between consecutive split points of the
// input, using the input's deltas.
static void InsertSegment(PathMapBuild* b, const PathBuildSegment& input) {
    b->splits.Clear();
    PathBuildSegment clipped;
    PathBspClip(b->bsp, &input, &clipped, &b->splits);
    const uint32_t n = b->splits.Count();
    // Every point is entered: one that the BSP found on an old vertex is
    // already there, unless rounding moved it, and then it needs its own.
    for (uint32_t i = 0; i < n; ++i) {
        double x, y;
        PointAt(input, b->splits[i].t, &x, &y);
        EnterVertex(b, x, y);
    }
    for (uint32_t i = 0; i + 1 < n && !b->failed; ++i) {
        // Room is two pieces per input wall; exceeding it fails the build.
        if (b->segmentCount == b->segmentRoom) {
            Fail(b, "more wall pieces than the segment array holds", input.x0, input.y0);
            return;
        }
        // The piece copies the input, so its portal comes along; only ends and deltas change.
        PathBuildSegment* piece = &b->segments[b->segmentCount++];
        *piece = input;
        PointAt(input, b->splits[i].t, &piece->x0, &piece->y0);
        PointAt(input, b->splits[i + 1].t, &piece->x1, &piece->y1);
        piece->dx = piece->x1 - piece->x0;
        piece->dy = piece->y1 - piece->y0;
        InsertPiece(b, piece);
    }
}

// ---- Degenerate, seed and prune passes ---------------------------------

static bool Degenerate(const Trapezoid* t) {
    // Zero height with at most one neighbour each way and no portal side.
    return t->topY == t->botY && !t->hi[1] && !t->lo[1] && !(t->left && t->left->portal != kPathNoPortal) &&
           !(t->right && t->right->portal != kPathNoPortal);
}

enum : uint32_t { kReachedSeed = 1, kReachedDegenerate = 2 };

// One pass; true when it removed something.
static bool DegeneratePass(PathMapBuild* b) {
    // Each edge to a degenerate leaf is replaced: under a vertex node by the first non-degenerate
    // trapezoid along its chain, under a segment node by null. The collected trapezoids are then
    // cut out of the neighbour links and freed with their leaves.
    Array<Trapezoid*> collected{16};
    auto collect = [&](Trapezoid* t) {
        if (!(t->reached & kReachedDegenerate)) {
            t->reached |= kReachedDegenerate;
            collected.Add(t);
        }
    };
    b->stack.Clear();
    // A degenerate root leaves the graph empty, and PathBuildMap then fails.
    if (b->root && b->root->kind == IPath::IBuild::kNodeLeaf && Degenerate(b->root->trapezoid)) {
        collect(b->root->trapezoid);
        b->root = nullptr;
    }
    if (b->root)
        b->stack.Add(b->root);
    Array<Node*> seen{64};
    while (b->stack.Count()) {
        Node* n = b->stack.Pop();
        // Shared nodes are visited once per pass; the flags are cleared afterwards so the next
        // pass sees them again.
        if (n->flags & IPath::IBuild::kNodeDegenerateSeen)
            continue;
        n->flags |= IPath::IBuild::kNodeDegenerateSeen;
        seen.Add(n);
        if (n->kind == IPath::IBuild::kNodeLeaf)
            continue;
        for (uint32_t side = 0; side < 2; ++side) {
            Node* c = n->child[side];
            if (c && c->kind == IPath::IBuild::kNodeLeaf && Degenerate(c->trapezoid)) {
                collect(c->trapezoid);
                Node* replacement = nullptr;
                if (n->kind == IPath::IBuild::kNodeVertex) {
                    // Upper child: down the chain of first lower neighbours.
                    Trapezoid* t = c->trapezoid;
                    for (uint32_t guard = b->liveTrapezoids; t && guard; --guard) {
                        // A lower child walks up the chain of first upper neighbours instead.
                        t = side == 0 ? t->lo[0] : t->hi[0];
                        if (t && !Degenerate(t)) {
                            replacement = t->leaf;
                            break;
                        }
                    }
                }
                // A null child makes Locate return null there; LocateSeed then tries just below
                // and above.
                n->child[side] = replacement;
                c = replacement;
            }
            if (c)
                b->stack.Add(c);
        }
    }
    for (Node* n : seen)
        n->flags &= ~IPath::IBuild::kNodeDegenerateSeen;
    // With at most one neighbour each way, the upper and lower neighbours are joined directly.
    for (Trapezoid* t : collected) {
        Trapezoid* u = t->hi[0];
        Trapezoid* d = t->lo[0];
        if (u) {
            Relink(u->lo, t, d);
            Compact(u->lo);
        }
        if (d) {
            Relink(d->hi, t, u);
            Compact(d->hi);
        }
        PoolFree(&b->nodePool, t->leaf);
        FreeTrapezoid(b, t);
    }
    return collected.Count() != 0;
}

// A seed level with two vertices between them lies in the zero-height
// trapezoid they bound; when a wall from one of them split it, the
// degenerate pass cut its pieces off and the seed finds nothing there,
// though it stands in open ground. The trapezoid a hair below, else the one
// a hair above, holds the ground around it: vertices lie on a 0.01 grid,
// so no vertex lies between.
static Trapezoid* LocateSeed(const PathMapBuild* b, const PathBuildSeed& seed) {
    // The exact point first, then a hair below, then a hair above.
    const Trapezoid* t = Locate(b, seed.x, seed.y);
    if (!t)
        t = Locate(b, seed.x, seed.y - kPathLevel / 2);
    if (!t)
        t = Locate(b, seed.x, seed.y + kPathLevel / 2);
    return const_cast<Trapezoid*>(t);
}

// Depth-first from each seed's trapezoid across all four links, marking leaves as seeded. A seed
// that locates nothing, or lands in a trapezoid already reached, adds nothing.
static void Flood(PathMapBuild* b) {
    Array<Trapezoid*> work{64};
    for (const PathBuildSeed& seed : b->seeds) {
        Trapezoid* t = LocateSeed(b, seed);
        if (!t || (t->reached & kReachedSeed))
            continue;
        t->reached |= kReachedSeed;
        work.Add(t);
        while (work.Count()) {
            Trapezoid* at = work.Pop();
            at->leaf->flags |= IPath::IBuild::kNodeSeeded;
            for (Trapezoid* n : {at->hi[0], at->hi[1], at->lo[0], at->lo[1]}) {
                if (n && !(n->reached & kReachedSeed)) {
                    n->reached |= kReachedSeed;
                    work.Add(n);
                }
            }
        }
    }
}

// Marks prunable nodes bottom-up; a shared node is decided once.
static void MarkPrunable(PathMapBuild* b) {
    // Post-order with an explicit stack: a node with undecided children is pushed back once,
    // before them, so it is popped again after they are decided.
    enum : uint8_t { kDecided = IPath::IBuild::kNodeNumbered };  // borrowed, cleared below
    Array<Node*> all{64};
    b->stack.Clear();
    b->stack.Add(b->root);
    while (b->stack.Count()) {
        Node* n = b->stack.Pop();
        // Decided nodes are skipped, so a shared node is judged once.
        if (n->flags & kDecided) {
            continue;
        }
        bool ready = true;
        if (n->kind != IPath::IBuild::kNodeLeaf) {
            for (Node* c : n->child) {
                if (c && !(c->flags & kDecided)) {
                    if (ready)
                        b->stack.Add(n);
                    ready = false;
                    b->stack.Add(c);
                }
            }
        }
        if (!ready)
            continue;
        n->flags |= kDecided;
        all.Add(n);
        bool prunable;
        if (n->kind == IPath::IBuild::kNodeLeaf) {
            // A leaf is prunable when no seed reached it; an interior node when every non-null
            // child is, including when both are null.
            prunable = !(n->flags & IPath::IBuild::kNodeSeeded);
        } else {
            prunable = true;
            for (Node* c : n->child)
                if (c && !(c->flags & IPath::IBuild::kNodePrunable))
                    prunable = false;
        }
        if (prunable)
            n->flags |= IPath::IBuild::kNodePrunable;
    }
    // Clears the borrowed flag so WriteMap can use it for numbering.
    for (Node* n : all)
        n->flags &= ~kDecided;
}

static void Prune(PathMapBuild* b) {
    MarkPrunable(b);
    // A prunable root would empty the whole map, so the build fails instead.
    if (b->root->flags & IPath::IBuild::kNodePrunable) {
        // Pruning would take the root with it: the map would be empty.
        Fail(b, "no seed point reaches a walkable trapezoid");
        return;
    }
    Array<Node*> collected{64};
    b->stack.Clear();
    b->stack.Add(b->root);
    // Edges to prunable children are cut, but those children are still walked, so everything below
    // them is collected too; Walked keeps shared nodes from being collected twice.
    while (b->stack.Count()) {
        Node* n = b->stack.Pop();
        if (n->flags & IPath::IBuild::kNodeWalked)
            continue;
        n->flags |= IPath::IBuild::kNodeWalked;
        if (n->flags & IPath::IBuild::kNodePrunable)
            collected.Add(n);
        if (n->kind == IPath::IBuild::kNodeLeaf)
            continue;
        for (Node*& c : n->child) {
            if (!c)
                continue;
            Node* child = c;
            if (child->flags & IPath::IBuild::kNodePrunable)
                c = nullptr;
            b->stack.Add(child);
        }
    }
    // A prunable leaf frees its trapezoid as well as itself.
    for (Node* n : collected) {
        if (n->kind == IPath::IBuild::kNodeLeaf)
            FreeTrapezoid(b, n->trapezoid);
        PoolFree(&b->nodePool, n);
    }
}

// ---- Portals ------------------------------------------------------------

static const PathBuildSegment*& SideOf(Trapezoid* t, uint32_t side) { return side ? t->right : t->left; }

// Cuts the side of t against the edge the other map published; returns
// the piece within the overlap, or t.
static Trapezoid* CutSide(PathMapBuild* b, PathPortalLinkTable* links, Trapezoid* t, uint32_t side) {
    // The link is keyed by the other plane and the portal: other plane 3, portal 5 gives
    // 0x00030005. Without a link the trapezoid is unchanged.
    const PathBuildSegment* seg = SideOf(t, side);
    if (!seg || seg->portal == kPathNoPortal)
        return t;
    if (seg->portal >= b->portals.Count()) {
        Fail(b, "wall names a portal the map does not have", seg->x0, seg->y0);
        return t;
    }
    const PathPortalRecord* record = b->portals[seg->portal];
    const uint32_t key = uint32_t(record->otherPlane) << 16 | record->portal;
    const PathPortalLink* link =
        links->links.Find(HashU32(key), [key](const PathPortalLink* l) { return l->key == key; });
    if (!link)
        return t;
    // Without more than 0.01 of vertical overlap the side loses its portal; its corners were
    // already computed and stay.
    if (!(link->topY > t->botY + kPathLevel && link->bottomY < t->topY - kPathLevel)) {
        SideOf(t, side) = nullptr;  // the corners stay; only the portal goes
        return t;
    }
    Trapezoid* within = t;
    // The part above the link's top is split off and loses the portal side.
    if (link->topY < within->topY - kPathLevel) {
        EnterVertex(b, link->topX, link->topY);
        Trapezoid *upper, *lower;
        Split(b, within, link->topX, link->topY, &upper, &lower);
        SideOf(upper, side) = nullptr;
        within = lower;
    }
    // Likewise the part below the link's bottom.
    if (link->bottomY > within->botY + kPathLevel) {
        EnterVertex(b, link->bottomX, link->bottomY);
        Trapezoid *upper, *lower;
        Split(b, within, link->bottomX, link->bottomY, &upper, &lower);
        SideOf(lower, side) = nullptr;
        within = upper;
    }
    return within;
}

// Orders trapezoids top first, by top y then top x.
static bool Higher(const Trapezoid* a, const Trapezoid* b) {
    return a->topY > b->topY || (a->topY == b->topY && a->topX > b->topX);
}

// After sorting, the run is the leading stretch in which each top is level with the previous
// bottom. Tops and bottoms 10/6, 6/2, 1/0 give a run of 2, since 1 and 2 differ by more than 0.01.
static void Publish(PathMapBuild* b, PathPortalLinkTable* links, PathPortalRecord* record, uint32_t which) {
    Array<Trapezoid*>& list = record->list[which];
    std::sort(&list[0], &list[0] + list.Count(), Higher);
    uint32_t run = 1;
    while (run < list.Count() && Level(list[run]->topY, list[run - 1]->botY))
        ++run;
    if (run >= kPathMaxPortalList) {
        Fail(b, "portal with more trapezoids than a portal record holds", list[0]->topX, list[0]->topY);
        return;
    }
    record->published = which;
    record->first = b->portalList.Count();
    record->count = run;
    b->portalList.AddRange(&list[0], run);
    // A portal to the same plane publishes no link.
    if (record->otherPlane == b->plane)
        return;
    auto* link = static_cast<PathPortalLink*>(MEM_ALLOC(sizeof(PathPortalLink), kMemZero));
    // Keyed by this plane and the portal, which is the key CutSide on the other plane builds from
    // its record.
    link->key = b->plane << 16 | record->portal;
    const Trapezoid* top = list[0];
    const Trapezoid* bottom = list[run - 1];
    // list[0] holds trapezoids whose right side is the portal, so its edge x is their right
    // corners; list[1] uses left corners.
    link->topX = which == 0 ? top->xrTop : top->xlTop;
    link->topY = top->topY;
    link->bottomX = which == 0 ? bottom->xrBot : bottom->xlBot;
    link->bottomY = bottom->botY;
    links->links.Insert(link, HashU32(link->key));
}

static void BuildPortals(PathMapBuild* b, PathPortalLinkTable* links, uint32_t portalCount,
                         const PathBuildPortal* portals) {
    // Records are made in input order, so a wall's portal number is its record's index.
    for (uint32_t i = 0; i < portalCount; ++i) {
        auto* record = new (MEM_ALLOC(sizeof(PathPortalRecord), kMemZero)) PathPortalRecord;
        record->otherPlane = portals[i].otherPlane;
        record->portal = portals[i].portal;
        record->sides = portals[i].sides;
        b->portals.Add(record);
    }
    // Plane 0 cuts nothing; every other plane cuts against links published by planes built before
    // it.
    if (b->plane != 0 && b->first) {
        // Cutting adds pieces at the end of the list; each trapezoid of
        // the snapshot lives until its own turn.
        Array<Trapezoid*> snapshot{64};
        for (Trapezoid* t = b->first; t; t = t->next)
            snapshot.Add(t);
        for (Trapezoid* t : snapshot) {
            if (b->failed)
                break;
            // The left side is cut first and the right side of the piece that returns.
            CutSide(b, links, CutSide(b, links, t, 0), 1);
        }
    }
    // A trapezoid whose right side is a portal goes to list[0], one whose left side is to list[1].
    for (Trapezoid* t = b->first; t; t = t->next) {
        t->leftPortal = t->left ? t->left->portal : kPathNoPortal;
        t->rightPortal = t->right ? t->right->portal : kPathNoPortal;
        if (t->leftPortal != kPathNoPortal && t->leftPortal < b->portals.Count())
            b->portals[t->leftPortal]->list[1].Add(t);
        if (t->rightPortal != kPathNoPortal && t->rightPortal < b->portals.Count())
            b->portals[t->rightPortal]->list[0].Add(t);
    }
    for (uint32_t i = 0; i < b->portals.Count(); ++i) {
        PathPortalRecord* record = b->portals[i];
        if (b->failed)
            continue;
        // A portal with trapezoids on both sides fails for another plane; for the same plane,
        // list[1] moves to a copy appended under a new index.
        if (record->list[0].Count() && record->list[1].Count()) {
            if (record->otherPlane != b->plane) {
                const Trapezoid* t = record->list[1][0];
                LogPrintfA(2, "Failure: Dual-sided portal singleton at (%f, %f)", t->xlTop, t->topY);
                b->failed = 1;
                continue;
            }
            // The copy's index must stay below kPathNoPortal to fit the 16-bit portal fields.
            if (b->portals.Count() >= kPathNoPortal) {
                Fail(b, "too many portal records");
                continue;
            }
            auto* copy = new (MEM_ALLOC(sizeof(PathPortalRecord), kMemZero)) PathPortalRecord;
            copy->otherPlane = record->otherPlane;
            copy->portal = record->portal;
            copy->sides = record->sides;
            copy->list[1].AddRange(&record->list[1][0], record->list[1].Count());
            record->list[1].Clear();
            // Sides 1 closes the copy and sides 2 the original; other values stay on both.
            if (record->sides == 1)
                copy->sides = kPathPortalClosed;
            else if (record->sides == 2)
                record->sides = kPathPortalClosed;
            const uint16_t index = uint16_t(b->portals.Count());
            for (Trapezoid* t : copy->list[1])
                t->leftPortal = index;
            b->portals.Add(copy);
            // The original is taken again with only list[0]; the copy is reached later, being
            // appended.
            --i;  // handled again, with one list
            continue;
        }
        if (record->list[0].Count())
            Publish(b, links, record, 0);
        else if (record->list[1].Count())
            Publish(b, links, record, 1);
    }
}

// ---- Output -------------------------------------------------------------

static void PutBytes(Array<uint8_t>* out, const void* bytes, uint32_t n) {
    // Raw host-order bytes.
    out->AddRange(static_cast<const uint8_t*>(bytes), n);
}
static void PutU8(Array<uint8_t>* out, uint8_t v) { out->Add(v); }
static void PutU16(Array<uint8_t>* out, uint16_t v) { PutBytes(out, &v, 2); }
static void PutU32(Array<uint8_t>* out, uint32_t v) { PutBytes(out, &v, 4); }
// Coordinates are narrowed to single precision here.
static void PutF32(Array<uint8_t>* out, double v) {
    const float f = float(v);
    PutBytes(out, &f, 4);
}

// A null link is written as 0xffffffff.
static uint32_t TrapezoidRef(const Trapezoid* t) { return t ? t->outIndex : 0xffffffff; }
static uint32_t NodeRef(const Node* n) { return n ? n->outRef : 0xffffffff; }

// Goes through FindVertex, so the coordinates are snapped before the lookup.
static uint32_t VertexIndex(PathMapBuild* b, double x, double y) {
    const CVertex* v = FindVertex(b, x, y);
    ASSERT(v);  // every end of every piece and every split point was entered
    return v->index;
}

// Trapezoids are numbered in list order, nodes depth-first within each kind. The kind sits in the
// reference's top two bits: the third vertex node numbered is 0x40000002.
static void WriteMap(PathMapBuild* b, uint32_t form, Array<uint8_t>* out) {
    uint32_t trapezoidCount = 0;
    for (Trapezoid* t = b->first; t; t = t->next)
        t->outIndex = trapezoidCount++;
    // Depth first from the root, the last pushed numbered next.
    Array<Node*> kinds[3] = {Array<Node*>(64), Array<Node*>(64), Array<Node*>(64)};
    static const uint32_t kKindBase[3] = {0, 0x40000000, 0x80000000};
    b->stack.Clear();
    b->stack.Add(b->root);
    while (b->stack.Count()) {
        Node* n = b->stack.Pop();
        if (n->flags & IPath::IBuild::kNodeNumbered)
            continue;
        n->flags |= IPath::IBuild::kNodeNumbered;
        ASSERT(n->kind <= IPath::IBuild::kNodeLeaf);
        n->outRef = kKindBase[n->kind] + kinds[n->kind].Count();
        kinds[n->kind].Add(n);
        if (n->kind != IPath::IBuild::kNodeLeaf)
            for (Node* c : n->child)
                if (c && !(c->flags & IPath::IBuild::kNodeNumbered))
                    b->stack.Add(c);
    }
    uint32_t sizePos = 0;
    // begin and end share sizePos, so chunks are written one after another, never nested.
    auto begin = [&](uint32_t tag) { MsChunkBegin(form, tag, 0, &sizePos, out); };
    auto end = [&] { MsChunkEnd(form, sizePos, out); };
    // Chunk 0 holds the counts of every table that follows.
    begin(0);
    PutU32(out, b->seeds.Count());
    PutU32(out, b->vertexList.Count());
    PutU32(out, trapezoidCount);
    PutU32(out, kinds[0].Count());
    PutU32(out, kinds[1].Count());
    PutU32(out, kinds[2].Count());
    PutU32(out, b->portals.Count());
    PutU32(out, b->portalList.Count());
    end();
    // The seed chunk is given its byte count up front, two floats per seed, and has no matching
    // end.
    MsChunkBegin(form, 11, 8 * b->seeds.Count(), nullptr, out);
    for (const PathBuildSeed& s : b->seeds) {
        PutF32(out, s.x);
        PutF32(out, s.y);
    }
    begin(1);
    for (const CVertex* v : b->vertexList) {
        PutF32(out, v->x);
        PutF32(out, v->y);
    }
    end();
    begin(2);
    for (Trapezoid* t = b->first; t; t = t->next) {
        for (const Trapezoid* n : {t->hi[0], t->hi[1], t->lo[0], t->lo[1]})
            PutU32(out, TrapezoidRef(n));
        PutU16(out, t->leftPortal);
        PutU16(out, t->rightPortal);
        // Right corners and the top y are written as the larger value, so neither falls below its
        // counterpart.
        double xrTop = std::max(t->xrTop, t->xlTop), xrBot = std::max(t->xrBot, t->xlBot);
        double topY = std::max(t->topY, t->botY);
        // Infinite bounds are still written but fail the build, so the output goes unused.
        if (!std::isfinite(t->xlTop) || !std::isfinite(xrTop) || !std::isfinite(t->xlBot) ||
            !std::isfinite(xrBot) || !std::isfinite(topY) || !std::isfinite(t->botY)) {
            LogPrintfA(2, "Failure: Infinite trapezoid bounds");
            b->failed = 1;
        }
        PutF32(out, topY);
        PutF32(out, t->botY);
        PutF32(out, t->xlTop);
        PutF32(out, xrTop);
        PutF32(out, t->xlBot);
        PutF32(out, xrBot);
    }
    end();
    begin(3);
    PutU8(out, b->root->kind);
    end();
    begin(4);
    for (const Node* n : kinds[0]) {
        // A segment node is written as its two end vertices and its two children.
        PutU32(out, VertexIndex(b, n->segment.x0, n->segment.y0));
        PutU32(out, VertexIndex(b, n->segment.x1, n->segment.y1));
        PutU32(out, NodeRef(n->child[0]));
        PutU32(out, NodeRef(n->child[1]));
    }
    end();
    begin(5);
    for (const Node* n : kinds[1]) {
        PutU32(out, VertexIndex(b, n->x, n->y));
        PutU32(out, NodeRef(n->child[0]));
        PutU32(out, NodeRef(n->child[1]));
    }
    end();
    begin(6);
    for (const Node* n : kinds[2])
        PutU32(out, n->trapezoid->outIndex);
    end();
    begin(10);
    for (const Trapezoid* t : b->portalList)
        PutU32(out, t->outIndex);
    end();
    begin(9);
    for (const PathPortalRecord* r : b->portals) {
        // Count and first are narrowed to 16 bits.
        PutU16(out, uint16_t(r->count));
        PutU16(out, uint16_t(r->first));
        PutU16(out, r->otherPlane);
        PutU16(out, r->portal);
        PutU8(out, r->sides);
    }
    end();
}

// ---- The build ------------------------------------------------------------

PathPortalLinkTable* PathPortalLinkTableCreate() {
    // One table is shared across the builds of all planes, so later planes find earlier planes'
    // links.
    auto* table = new (MEM_ALLOC(sizeof(PathPortalLinkTable), kMemZero)) PathPortalLinkTable;
    table->links.Init(HASH_OFFSET(PathPortalLink, link), 8, 1024);
    return table;
}

void PathPortalLinkTableDestroy(PathPortalLinkTable* table) {
    if (!table)
        return;
    // The next link is fetched before removal so iteration survives it.
    for (PathPortalLink* link = table->links.First(); link;) {
        PathPortalLink* next = table->links.Next(link);
        table->links.Remove(link);
        MemFree(link);
        link = next;
    }
    table->~PathPortalLinkTable();
    MemFree(table);
}

// Records were made with placement new, so each is destroyed before its memory is freed; vertices
// leave the hash before their pool goes. Published links stay in the table.
static void Teardown(PathMapBuild* b) {
    PathBspDestroy(b->bsp);
    for (PathPortalRecord* r : b->portals) {
        r->~PathPortalRecord();
        MemFree(r);
    }
    for (CVertex* v : b->vertexList)
        b->vertices.Remove(v);
    PoolFreeAll(&b->nodePool);
    PoolFreeAll(&b->trapezoidPool);
    PoolFreeAll(&b->vertexPool);
    MemFree(b->segments);
}

// Coordinates whose hundredths fit a 32-bit integer: the snapping needs no
// more, and no wall of a map comes near.
static bool Usable(double v) { return std::isfinite(v) && std::fabs(v) < 2.0e7; }

// Returns 1 and appends the map to out on success, 0 otherwise; links receives this plane's portal
// edges either way as far as Publish ran.
uint32_t PathBuildMap(uint32_t form, uint32_t plane, uint32_t segmentCount, const PathBuildSegment* segments,
                      uint32_t portalCount, const PathBuildPortal* portals, uint32_t seedCount,
                      const PathBuildSeed* seeds, MsProgress* progress, PathPortalLinkTable* links,
                      Array<uint8_t>* out) {
    ASSERT((!segmentCount || segments) && (!portalCount || portals) && (!seedCount || seeds) && links && out);
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const PathBuildSegment& s = segments[i];
        // One unusable coordinate rejects the whole plane before anything is allocated.
        if (!Usable(s.x0) || !Usable(s.y0) || !Usable(s.x1) || !Usable(s.y1)) {
            LogPrintfA(2, "PathBuildMap(): wall %u of plane %u lies off any map", i, plane);
            return 0;
        }
    }
    // The wall limit keeps twice the count within 32 bits; the portal limit keeps portal indices
    // below kPathNoPortal.
    if (segmentCount > 0x3fffffff || portalCount >= kPathNoPortal) {
        LogPrintfA(2, "PathBuildMap(): %u walls and %u portals are more than a path map holds", segmentCount,
                   portalCount);
        return 0;
    }
    PathMapBuild b;
    b.plane = plane;
    b.vertices.Init(HASH_OFFSET(CVertex, link), 8, 1 << 16);
    b.segmentRoom = 2 * segmentCount;
    b.segments = static_cast<PathBuildSegment*>(
        MEM_ALLOC(b.segmentRoom ? b.segmentRoom * uint32_t(sizeof(PathBuildSegment)) : 8, 0));
    // The whole plane, unbounded on every side.
    Trapezoid* whole = MakeTrapezoid(&b, nullptr, nullptr, INFINITY, INFINITY, -INFINITY, -INFINITY);
    // The first trapezoid's leaf is the whole location graph.
    b.root = whole->leaf;
    b.bsp = PathBspCreate(plane);
    // Insertion takes 0.8 of the progress and the passes 0.1.
    if (progress)
        MsProgressPush(progress, 0.8f);
    for (uint32_t i = 0; i < segmentCount && !b.failed; ++i) {
        InsertSegment(&b, segments[i]);
        if (progress)
            MsProgressSetFraction(progress, float(i + 1) / float(segmentCount));
    }
    if (progress)
        MsProgressPop(progress);
    // The BSP is needed only while walls are inserted.
    PathBspDestroy(b.bsp);
    b.bsp = nullptr;
    if (progress)
        MsProgressPush(progress, 0.1f);
    b.seeds.AddRange(seeds, seedCount);
    // Removing a trapezoid relinks its neighbours, which can leave another with zero height and
    // single links, so passes repeat until one removes nothing.
    while (!b.failed && b.root && DegeneratePass(&b)) {
    }
    if (!b.failed && !b.root)
        Fail(&b, "every trapezoid was degenerate");
    if (!b.failed) {
        Flood(&b);
        Prune(&b);
    }
    if (progress)
        MsProgressPop(progress);
    // Portals are built after pruning, so only trapezoids kept in the map are listed.
    if (!b.failed)
        BuildPortals(&b, links, portalCount, portals);
    if (!b.failed)
        WriteMap(&b, form, out);
    const uint32_t ok = b.failed ? 0 : 1;
    // Teardown runs on success and failure alike.
    Teardown(&b);
    return ok;
}
