// A small stand-in for the path-finding kit, built as "PathEngine.dll" for
// development and tests (it is not shipped). It serves the operations the
// map's adapter calls, over a mesh of its own text format:
//
//   tok <cell>... end
//   cell <height> <n> <x0> <y0> ... <xn-1> <yn-1>
//
// Each cell is a convex polygon, corners anticlockwise (x right, y up),
// with one ground height (positive up). Two cells that share an edge (the
// same two corners, each going the other way) are joined there; every
// other edge blocks. Agents are points: the shape is kept but not used.

#include "PeKit.h"
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace IPathKit;

namespace {

// A cell's edges live in Mesh::edges, one for each pair of consecutive corners, with the last
// corner wrapping to the first.
struct Cell {
    float height;
    std::vector<Point> corners;  // z unused
};

// A side shared by two cells yields two entries running opposite ways, each naming the other's
// cell. With anticlockwise corners the inside falls on -1: for edge (0,0) to (10,0), point (5,5)
// gives 5·0 − 10·5 = −50.
struct Edge {
    Line line;  // oriented so that the cell lies on the side test's -1 side
    int32_t cell;
    int32_t neighbour;  // -1: the edge blocks
};

// Coordinates are widened to 64 bits before subtracting, so the differences and products are not
// taken in 32-bit arithmetic. 0 means the point is on the line.
int64_t Side(int64_t px, int64_t py, const Line& l) {
    const int64_t s = (px - l.x0) * (int64_t(l.y1) - l.y0) - (int64_t(l.x1) - l.x0) * (py - l.y0);
    return s > 0 ? 1 : s < 0 ? -1 : 0;
}

int64_t Cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return ax * by - ay * bx;
}

int Sign(int64_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

class Kit;
class Mesh;

class Shape final : public IShape {
public:
    std::vector<int32_t> corners;
    void* Delete(uint32_t flags) override {
        if (flags & 1)
            delete this;
        return this;
    }
};

// Positions gives null for an empty list, never a pointer to nothing.
class Path final : public IPath {
public:
    Mesh* mesh = nullptr;
    std::vector<Position> positions;
    void* Delete(uint32_t flags) override;
    void Unused1() override {}
    uint32_t Size() override { return uint32_t(positions.size()); }
    void Unused3() override {}
    void Unused4() override {}
    const Position* Positions() override { return positions.empty() ? nullptr : positions.data(); }
};

// Made by FirstCollision; line is a copy of the blocking edge's line, oriented as in Edge.
class Collision final : public ICollisionInfo {
public:
    Mesh* mesh = nullptr;
    Line line{};
    void* Delete(uint32_t flags) override;
    void Unused1() override {}
    void GetBlockingLine(Line* out) override { *out = line; }
};

class Mesh final : public IMesh {
public:
    std::vector<Cell> cells;
    std::vector<Edge> edges;
    // What the caller has not freed yet goes with the mesh.
    std::vector<IPath*> paths;
    std::vector<ICollisionInfo*> collisions;

    // Casting back is sound because NewPath and FirstCollision are the only places that fill these
    // lists. Objects already freed through Delete were removed by Forget, so none is deleted
    // twice.
    ~Mesh() {
        for (IPath* p : paths)
            delete static_cast<Path*>(p);
        for (ICollisionInfo* c : collisions)
            delete static_cast<Collision*>(c);
    }

    void* Delete(uint32_t flags) override;
    void Unused1() override {}
    void Unused2() override {}
    void Unused3() override {}
    void Unused4() override {}
    void Unused5() override {}
    void Unused6() override {}
    void Unused7() override {}
    void Unused8() override {}
    void Unused9() override {}
    void Unused10() override {}
    void Unused11() override {}
    void Unused12() override {}
    void Unused13() override {}
    void Unused14() override {}
    void Unused15() override {}
    void Unused16() override {}
    void Unused17() override {}
    Position* PositionFor3D(Position* out, const Point* point) override;
    void Unused19() override {}
    void Unused20() override {}
    void Unused21() override {}
    void Unused22() override {}
    void Unused23() override {}
    void Unused24() override {}
    void Unused25() override {}
    void Unused26() override {}
    void Unused27() override {}
    void Unused28() override {}
    void Unused29() override {}
    // A position outside every cell (cell -1) or past the list reads height 0.
    float HeightAt(const Position* position) override {
        if (position->cell < 0 || size_t(position->cell) >= cells.size())
            return 0;
        return cells[size_t(position->cell)].height;
    }
    void Unused31() override {}
    void Unused32() override {}
    void Unused33() override {}
    void Unused34() override {}
    void Unused35() override {}
    void Unused36() override {}
    void Unused37() override {}
    void Unused38() override {}
    void Unused39() override {}
    void Unused40() override {}
    void Unused41() override {}
    void Unused42() override {}
    void Unused43() override {}
    // Both do nothing; the queries below need no preparation step.
    void PrepareCollision(IShape*, const void*) override {}
    void PreparePaths(IShape*, const void*) override {}
    void Unused46() override {}
    void Unused47() override {}
    void Unused48() override {}
    void Unused49() override {}
    void Unused50() override {}
    void Unused51() override {}
    void Unused52() override {}
    void Unused53() override {}
    void Unused54() override {}
    void Unused55() override {}
    void Unused56() override {}
    void Unused57() override {}
    void Unused58() override {}
    void Unused59() override {}
    void Unused60() override {}
    void Unused61() override {}
    void Unused62() override {}
    ICollisionInfo* FirstCollision(IShape* shape, const void* context, const Position* start, int32_t x, int32_t y,
                                   int32_t* cell) override;
    void Unused64() override {}
    void Unused65() override {}
    IPath* FindShortestPath(IShape* shape, const void* context, const Position* start, const Position* goal) override;
    void Unused67() override {}
    void Unused68() override {}
    void Unused69() override {}
    IPath* RefinePath(IShape* shape, IPath* path, const void* context, int32_t mode, int32_t flags, int32_t points,
                      float spacing, float tolerance) override;

    int32_t CellAt(int32_t x, int32_t y) const;
    const Edge* FirstBlockingEdge(int32_t px, int32_t py, int32_t tx, int32_t ty) const;
    Path* NewPath() {
        auto* p = new Path;
        p->mesh = this;
        paths.push_back(p);
        return p;
    }
    // Only the first match is removed; an unknown pointer leaves the list as it is.
    void Forget(IPath* p) {
        for (size_t i = 0; i < paths.size(); ++i) {
            if (paths[i] == p) {
                paths.erase(paths.begin() + std::ptrdiff_t(i));
                return;
            }
        }
    }
    void Forget(ICollisionInfo* c) {
        for (size_t i = 0; i < collisions.size(); ++i) {
            if (collisions[i] == c) {
                collisions.erase(collisions.begin() + std::ptrdiff_t(i));
                return;
            }
        }
    }
    // Set by LoadMesh; Mesh::Delete uses it to leave the kit's list.
    Kit* kit = nullptr;
};

// What the test exports report.
Point s_lastPoint{};
// Both globals are shared by every kit and mesh in the library, so the last PositionFor3D or
// NewShape call on any of them wins.
std::vector<int32_t> s_lastShape;

class Kit final : public IKit {
public:
    IErrorHandler* handler = nullptr;
    // Shapes stay owned here until the kit goes; DeleteAllObjects frees meshes only.
    std::vector<std::unique_ptr<Shape>> shapes;
    std::vector<Mesh*> meshes;

    ~Kit() { DeleteAllObjects(); }

    void Unused0() override {}
    void Unused1() override {}
    void Unused2() override {}
    void Unused3() override {}
    void Unused4() override {}
    void Unused5() override {}
    void Unused6() override {}
    void Unused7() override {}
    // corners holds count x,y pairs, so 2 × count integers are copied. With fewer than three
    // corners the handler gets a NonFatal error and null comes back.
    IShape* NewShape(int32_t count, const int32_t* corners) override {
        if (count < 3 || !corners) {
            Error(L"NonFatal", L"a shape needs three corners or more");
            return nullptr;
        }
        auto shape = std::make_unique<Shape>();
        shape->corners.assign(corners, corners + 2 * count);
        s_lastShape = shape->corners;
        shapes.push_back(std::move(shape));
        return shapes.back().get();
    }
    IMesh* LoadMesh(const char* format, const void* bytes, uint32_t size, const void* options) override;
    void Unused10() override {}
    void Unused11() override {}
    void Unused12() override {}
    void Unused13() override {}
    void Unused14() override {}
    void Unused15() override {}
    void Unused16() override {}
    void Unused17() override {}
    void DeleteAllObjects() override {
        for (Mesh* m : meshes)
            delete m;
        meshes.clear();
    }

    // Without a handler from PathKitCreate, errors are dropped.
    void Error(const wchar_t* type, const wchar_t* description) {
        if (handler)
            handler->HandleError(type, description, nullptr);
    }
};

std::vector<std::unique_ptr<Kit>> s_kits;  // freed when the library goes

// Flag bit 0 takes the path off its mesh's list and then frees it; without that bit nothing
// changes. The pointer comes back in both cases.
void* Path::Delete(uint32_t flags) {
    if (flags & 1) {
        mesh->Forget(this);
        delete this;
    }
    return this;
}

void* Collision::Delete(uint32_t flags) {
    if (flags & 1) {
        mesh->Forget(this);
        delete this;
    }
    return this;
}

// Flag bit 0 takes the mesh off its kit's list before freeing it. The destructor then frees any
// paths and collision records still listed.
void* Mesh::Delete(uint32_t flags) {
    if (flags & 1) {
        for (size_t i = 0; i < kit->meshes.size(); ++i) {
            if (kit->meshes[i] == this)
                kit->meshes.erase(kit->meshes.begin() + std::ptrdiff_t(i));
        }
        delete this;
    }
    return this;
}

// Linear scan. A point is in a cell when no edge of that cell puts it strictly outside (Side > 0),
// so edge points count as inside, and a point on a shared edge goes to the cell loaded first.
// Example: in the square (0,0), (10,0), (10,10), (0,10), the point (10,5) gives Side 0 on the
// right edge. The result is -1 when no cell holds the point.
int32_t Mesh::CellAt(int32_t x, int32_t y) const {
    for (size_t c = 0; c < cells.size(); ++c) {
        bool inside = true;
        for (const Edge& e : edges) {
            if (e.cell == int32_t(c) && Side(x, y, e.line) > 0) {
                inside = false;
                break;
            }
        }
        if (inside)
            return int32_t(c);
    }
    return -1;
}

Position* Mesh::PositionFor3D(Position* out, const Point* point) {
    // The point is recorded for PathKitTestLastPoint. z is not used, and cell is -1 off the mesh.
    s_lastPoint = *point;
    out->x = point->x;
    out->y = point->y;
    out->cell = CellAt(point->x, point->y);
    return out;
}

// The blocking edge that the move from p to t crosses first: from its
// inside (or on it) to strictly beyond it, within the edge's ends.
const Edge* Mesh::FirstBlockingEdge(int32_t px, int32_t py, int32_t tx, int32_t ty) const {
    const Edge* best = nullptr;
    double bestT = 2;
    for (const Edge& e : edges) {
        // Edges with a neighbour never block.
        if (e.neighbour >= 0)
            continue;
        const Line& l = e.line;
        const int64_t s0 =
            (int64_t(px) - l.x0) * (int64_t(l.y1) - l.y0) - (int64_t(l.x1) - l.x0) * (int64_t(py) - l.y0);
        const int64_t s1 =
            (int64_t(tx) - l.x0) * (int64_t(l.y1) - l.y0) - (int64_t(l.x1) - l.x0) * (int64_t(ty) - l.y0);
        // Only a move from the edge's inside, or from on it (s0 <= 0), to strictly outside it (s1
        // > 0) counts.
        if (s0 > 0 || s1 <= 0)
            continue;
        const int64_t dx = int64_t(tx) - px, dy = int64_t(ty) - py;
        // a and b tell which side of the move's line each end of the edge lies on. A 0, meaning an
        // end lies on the line, still counts as a hit.
        const int a = Sign(Cross(dx, dy, int64_t(l.x0) - px, int64_t(l.y0) - py));
        const int b = Sign(Cross(dx, dy, int64_t(l.x1) - px, int64_t(l.y1) - py));
        if (a * b > 0)
            continue;  // the line passes beside the edge
        // t is the fraction of the move at which it reaches the edge's line. Since s0 <= 0 < s1, t
        // lies in [0, 1), so any hit beats the starting 2. Example: s0 = −2 and s1 = 6 give t =
        // 0.25.
        const double t = double(s0) / double(s0 - s1);
        if (t < bestT) {
            bestT = t;
            best = &e;
        }
    }
    return best;
}

ICollisionInfo* Mesh::FirstCollision(IShape*, const void*, const Position* start, int32_t x, int32_t y, int32_t* cell) {
    const Edge* e = FirstBlockingEdge(start->x, start->y, x, y);
    // cell receives -1 when the move is blocked, else the target's cell, which is also -1 when the
    // target is off the mesh.
    if (cell)
        *cell = e ? -1 : CellAt(x, y);
    if (!e)
        return nullptr;
    // The record stays listed on the mesh until the caller deletes it or the mesh goes.
    auto* c = new Collision;
    c->mesh = this;
    c->line = e->line;
    collisions.push_back(c);
    return c;
}

// Breadth first over the cells; the path runs through the middle of each
// shared edge it crosses.
IPath* Mesh::FindShortestPath(IShape*, const void*, const Position* start, const Position* goal) {
    const int32_t n = int32_t(cells.size());
    if (start->cell < 0 || goal->cell < 0 || start->cell >= n || goal->cell >= n)
        return nullptr;
    std::vector<int32_t> via(size_t(n), -2);  // edge index that reached the cell; -1 the start
    std::vector<int32_t> queue{start->cell};
    via[size_t(start->cell)] = -1;
    // Breadth first reaches each cell by the fewest edge crossings, not the shortest length. The
    // loop stops as soon as the goal has been reached.
    for (size_t q = 0; q < queue.size() && via[size_t(goal->cell)] == -2; ++q) {
        for (size_t i = 0; i < edges.size(); ++i) {
            const Edge& e = edges[i];
            if (e.cell == queue[q] && e.neighbour >= 0 && via[size_t(e.neighbour)] == -2) {
                via[size_t(e.neighbour)] = int32_t(i);
                queue.push_back(e.neighbour);
            }
        }
    }
    if (via[size_t(goal->cell)] == -2)
        return nullptr;
    std::vector<Position> reversed{*goal};
    // Walks back from the goal, adding the midpoint of each edge crossed, tagged with the cell it
    // was crossed from. Corners within ±1e9 keep x0 + x1 within int32, and the halving truncates
    // toward zero.
    for (int32_t c = goal->cell; via[size_t(c)] >= 0;) {
        const Edge& e = edges[size_t(via[size_t(c)])];
        reversed.push_back({(e.line.x0 + e.line.x1) / 2, (e.line.y0 + e.line.y1) / 2, e.cell});
        c = e.cell;
    }
    reversed.push_back(*start);
    Path* p = NewPath();
    // The result runs start, midpoints, goal. A start and goal in one cell give just those two
    // positions.
    p->positions.assign(reversed.rbegin(), reversed.rend());
    return p;
}

// Keeps from each point only the farthest later point in straight reach.
IPath* Mesh::RefinePath(IShape*, IPath* path, const void*, int32_t, int32_t, int32_t, float, float) {
    // The input path is left for the caller to delete.
    if (!path || path->Size() < 2)
        return nullptr;
    const Position* in = path->Positions();
    const size_t n = path->Size();
    Path* p = NewPath();
    p->positions.push_back(in[0]);
    // From point i, the search tries the last point first and steps back until the straight move
    // is unblocked; i + 1 is always accepted. Example: of 4 points where 0 to 3 is clear, the
    // result is points 0 and 3.
    for (size_t i = 0; i + 1 < n;) {
        size_t j = n - 1;
        while (j > i + 1 && FirstBlockingEdge(in[i].x, in[i].y, in[j].x, in[j].y))
            --j;
        p->positions.push_back(in[j]);
        i = j;
    }
    return p;
}

class Reader {
public:
    // The bytes are copied, so the caller's buffer need not outlive the reader.
    Reader(const char* bytes, uint32_t size) : text(bytes, size) {}
    // Skips whitespace and takes the next run of non-space characters; false at the end of the
    // text.
    bool Word(std::string* out) {
        while (at < text.size() && strchr(" \t\r\n", text[at]))
            ++at;
        const size_t from = at;
        while (at < text.size() && !strchr(" \t\r\n", text[at]))
            ++at;
        out->assign(text, from, at - from);
        return at > from;
    }
    // Base 10; the whole word must parse and lie within ±1e9.
    bool Int(int32_t* out) {
        std::string w;
        if (!Word(&w))
            return false;
        char* end = nullptr;
        const long v = strtol(w.c_str(), &end, 10);
        if (*end || v < -1000000000L || v > 1000000000L)
            return false;
        *out = int32_t(v);
        return true;
    }
    bool Float(float* out) {
        std::string w;
        if (!Word(&w))
            return false;
        char* end = nullptr;
        *out = strtof(w.c_str(), &end);
        return !*end;
    }

private:
    std::string text;
    size_t at = 0;
};

IMesh* Kit::LoadMesh(const char* format, const void* bytes, uint32_t size, const void*) {
    // Both the format name and the first word of the text must be tok.
    if (!format || strcmp(format, "tok") != 0) {
        Error(L"NonFatal", L"unknown mesh format");
        return nullptr;
    }
    if (!bytes || !size) {
        Error(L"NonFatal", L"no mesh data");
        return nullptr;
    }
    Reader r(static_cast<const char*>(bytes), size);
    std::string word;
    if (!r.Word(&word) || word != "tok") {
        Error(L"NonFatal", L"mesh data does not begin with 'tok'");
        return nullptr;
    }
    auto mesh = std::make_unique<Mesh>();
    mesh->kit = this;
    while (true) {
        if (!r.Word(&word)) {
            Error(L"NonFatal", L"mesh data ends without 'end'");
            return nullptr;
        }
        if (word == "end")
            break;
        Cell cell;
        int32_t count = 0;
        // A cell needs a height and a corner count from 3 to 64. Any error reports NonFatal and
        // returns null, and the unique_ptr frees what was built.
        if (word != "cell" || !r.Float(&cell.height) || !r.Int(&count) || count < 3 || count > 64) {
            Error(L"NonFatal", L"bad cell in mesh data");
            return nullptr;
        }
        for (int32_t i = 0; i < count; ++i) {
            Point p{0, 0, 0};
            if (!r.Int(&p.x) || !r.Int(&p.y)) {
                Error(L"NonFatal", L"bad corner in mesh data");
                return nullptr;
            }
            cell.corners.push_back(p);
        }
        const int32_t index = int32_t(mesh->cells.size());
        for (size_t i = 0; i < cell.corners.size(); ++i) {
            const Point& a = cell.corners[i];
            const Point& b = cell.corners[(i + 1) % cell.corners.size()];
            mesh->edges.push_back({{a.x, a.y, b.x, b.y}, index, -1});
        }
        mesh->cells.push_back(std::move(cell));
    }
    if (mesh->cells.empty()) {
        Error(L"NonFatal", L"mesh data holds no cell");
        return nullptr;
    }
    // Joins each edge to any cell holding the same edge reversed. Example: squares (0,0)..(10,10)
    // and (10,0)..(20,10) hold (10,0)–(10,10) and (10,10)–(10,0). Every pair of edges is compared,
    // and when several match, the last one wins.
    for (Edge& e : mesh->edges) {
        for (const Edge& f : mesh->edges) {
            if (f.cell != e.cell && f.line.x0 == e.line.x1 && f.line.y0 == e.line.y1 && f.line.x1 == e.line.x0 &&
                f.line.y1 == e.line.y0)
                e.neighbour = f.cell;
        }
    }
    // Text after end is ignored. The kit keeps the mesh until Delete or DeleteAllObjects.
    meshes.push_back(mesh.release());
    return meshes.back();
}

}  // namespace

extern "C" {

IKit* PathKitCreate(IErrorHandler* handler) {
    // Each call makes its own kit; a null handler leaves its errors unreported.
    s_kits.push_back(std::make_unique<Kit>());
    s_kits.back()->handler = handler;
    return s_kits.back().get();
}

// For tests: the point of the last position query and the corners of the
// last shape made (2 x count integers); both answer what they copied.
void PathKitTestLastPoint(Point* out) {
    *out = s_lastPoint;
}

int32_t PathKitTestLastShape(int32_t* out, int32_t capacity) {
    // Copies at most capacity integers but returns the full count, so a return above capacity
    // means the copy was cut short.
    const int32_t n = int32_t(s_lastShape.size());
    for (int32_t i = 0; i < n && i < capacity; ++i)
        out[i] = s_lastShape[size_t(i)];
    return n;
}

}  // extern "C"
