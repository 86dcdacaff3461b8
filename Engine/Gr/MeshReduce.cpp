#include "MeshReduce.h"
#include "MeshReduceLocal.h"
#include "EdError.h"
#include "Log.h"
#include "RtlMath.h"
#include "ScratchPool.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#define MESH_ASSERT(cond) ASSERT_AS(cond, "MeshReduce")

static constexpr float kInfinity = std::numeric_limits<float>::infinity();

// ---- error measures

void MeshQuadricFromPlane(MeshQuadric* quadric, const float plane[4], float weight) {
    float a = plane[0], b = plane[1], c = plane[2], d = plane[3];
    float entries[10] = {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d};
    for (int i = 0; i < 10; ++i)
        quadric->q[i] = entries[i] * weight;
    quadric->q[10] = weight;
}

float MeshTriangleArea(const float a[3], const float b[3], const float c[3]) {
    Vec3 n = Vec3Cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
    return 0.5f * std::sqrt(Vec3Dot(n, n));
}

static Vec3 AsVec3(const float p[3]) { return {p[0], p[1], p[2]}; }

void MeshQuadricFromTriangle(MeshQuadric* quadric, const float p0[3], const float p1[3], const float p2[3]) {
    Vec3 n = Vec3Cross(Vec3Sub(AsVec3(p2), AsVec3(p1)), Vec3Sub(AsVec3(p0), AsVec3(p1)));
    n = Vec3Normalize(n);
    float plane[4] = {n.x, n.y, n.z, -Vec3Dot(n, AsVec3(p0))};
    MeshQuadricFromPlane(quadric, plane, MeshTriangleArea(p0, p1, p2));
}

// Four entries at a time: each lane's sum is the same single-precision
// addition as one at a time, so the sums do not change.
typedef float Float4 __attribute__((vector_size(16)));

[[gnu::always_inline]] static inline Float4 Load4(const float* p) {
    Float4 v;
    memcpy(&v, p, sizeof(v));
    return v;
}

[[gnu::always_inline]] static inline void Store4(float* p, Float4 v) { memcpy(p, &v, sizeof(v)); }

[[gnu::always_inline]] static inline void QuadricAdd(MeshQuadric* quadric, const MeshQuadric& other) {
    Store4(quadric->q, Load4(quadric->q) + Load4(other.q));
    Store4(quadric->q + 4, Load4(quadric->q + 4) + Load4(other.q + 4));
    for (int i = 8; i < 11; ++i)
        quadric->q[i] += other.q[i];
}

void MeshQuadricAdd(MeshQuadric* quadric, const MeshQuadric& other) { QuadricAdd(quadric, other); }

void MeshQuadricScale(MeshQuadric* quadric, float s) {
    for (int i = 0; i < 10; ++i)
        quadric->q[i] *= s;
}

// Inline in the edge costs, as the texture error below.
[[gnu::always_inline]] static inline float QuadricEvaluate(const MeshQuadric& quadric, const float point[3]) {
    const float* q = quadric.q;
    float area = q[10];
    if (!(area > 0))
        return 0;
    float x = point[0], y = point[1], z = point[2];
    float form = q[0] * x * x + q[4] * y * y + q[7] * z * z + 2 * (q[1] * x * y + q[2] * x * z + q[5] * y * z) +
                 2 * (q[3] * x + q[6] * y + q[8] * z) + q[9];
    return MathSqrtEstimate(std::fabs(form) / area);
}

float MeshQuadricEvaluate(const MeshQuadric& quadric, const float point[3]) {
    return QuadricEvaluate(quadric, point);
}

void MeshUvMomentsMake(MeshUvMoments* moments, float u, float v, float w) {
    *moments = MeshUvMoments{{w, w * u, w * v, w * (u * u + v * v)}};
}

[[gnu::always_inline]] static inline void UvMomentsAdd(MeshUvMoments* moments, const MeshUvMoments& other) {
    Store4(moments->m, Load4(moments->m) + Load4(other.m));
}

void MeshUvMomentsAdd(MeshUvMoments* moments, const MeshUvMoments& other) { UvMomentsAdd(moments, other); }

[[gnu::always_inline]] static inline float UvError(float u, float v, const MeshUvMoments& moments) {
    float w = moments.m[0];
    if (!(w > 0))
        return 0;
    float d = ((u * u + v * v) * w - 2 * (u * moments.m[1] + v * moments.m[2]) + moments.m[3]) / w;
    // Rounding can take a spread of nothing just below zero.
    if (!(d > 0))
        d = 0;
    return MathSqrtEstimate(MathSqrtEstimate(d) * w * 1.4142135f * 0.15915494f);
}

float MeshUvError(float u, float v, const MeshUvMoments& moments) {
    return UvError(u, v, moments);
}

// Inline in the face checks, which measure a face per step round a vertex.
[[gnu::always_inline]] static inline float UvArea(const float t0[2], const float t1[2], const float t2[2]) {
    float du = t2[0] - t0[0], dv = t2[1] - t0[1];
    float lengthSq = du * du + dv * dv;
    float r = MathRsqrtEstimate(lengthSq);
    float nu = dv * r, nv = -du * r;
    float distance = (t1[0] - t0[0]) * nu + (t1[1] - t0[1]) * nv;
    return 0.5f * MathSqrtEstimate(lengthSq) * std::fabs(distance);
}

float MeshUvArea(const float t0[2], const float t1[2], const float t2[2]) {
    return UvArea(t0, t1, t2);
}

// ---- connectivity

namespace {

enum : uint32_t {
    MESH_EDGE_BORDER = 0x2,
    MESH_EDGE_SEAM = 0x4,
    MESH_EDGE_LISTED = 0x8,  // in the edge table
};

constexpr uint32_t kNotQueued = 0xFFFFFFFFu;
constexpr uint32_t kNoFace = 0xFFFFFFFFu;  // a removed triangle's face

template <class T>
void Fit(Array<T>* a, uint32_t n, uint32_t used) {
    MESH_ASSERT(used <= n);
    MeshScratchFit(a, n, used);
}

struct ReduceEdgeUse;
struct ReduceFaceUse;

// Members of one welded position, in the adjacency's order.
struct ReduceGroup {
    uint32_t count;
    int32_t locked;  // some member is locked
    const uint16_t* members;
};

// What the face checks read of each corner comes first, so that it lies
// in one cache line.
struct ReduceVertex {
    float position[3];
    float texcoord[2];  // of texture coordinate set 0, where the format has it
    // The places of the vertex's uses (6 t + 0..5, see below), in the order
    // they came: useCount of them from useAt in the use lists, room for
    // useRoom before the list must move.
    uint32_t useAt;
    uint32_t useCount;
    uint32_t useRoom;
    ReduceGroup* group;
    int32_t locked;
    uint32_t index;
    MeshUvMoments uv;
    MeshQuadric quadric;
};

struct ReduceEdge {
    uint32_t key;
    ReduceEdgeUse* uses;
    float cost;
    uint32_t flags;
    ReduceVertex* removal;
    uint32_t mark;
    // The first and second vertex of the head use, kept as the head or its
    // vertices change: the costs and collapses read them without walking
    // to the uses, and the head's direction decides which side a tie keeps.
    ReduceVertex* ends[2];
};

// What the tables and the rings need of a face; what the face checks read
// is in its ReduceMeasure, by the same place.
struct ReduceFace {
    uint32_t key0;
    uint32_t key1;
    ReduceFaceUse* uses;
    uint32_t listed;  // in the face table
};

// What the validity check works out for a face as it stands, taken
// whenever another use comes to head the face: a face's corners never
// change (a changed corner moves its use to another face), nor do their
// positions and texture coordinates, but the head's winding sets the
// roundings. Half a cache line, so that the checks round a vertex, whose
// faces were made near each other, share lines.
struct alignas(32) ReduceMeasure {
    uint32_t mark;       // stamp of the walk that saw the face last
    uint16_t corner[3];  // the head's corners
    float normal[3];     // (c1 - c0) x (c2 - c0)
    float length;        // its length by the table estimate
    float uvArea;
};
static_assert(sizeof(ReduceMeasure) == 32, "two measures to a cache line");

// The corners' positions and texture coordinates, which the face checks
// read for every face round a vertex, packed apart from the vertex records.
struct ReduceSpot {
    float position[3];
    float texcoord[2];
};

// Triangle t's edge uses are 3 t to 3 t + 2 and its face use is t: their
// vertex uses and face use follow from their places, as below.
struct ReduceEdgeUse {
    ReduceEdge* edge;
    ReduceEdgeUse* next;
    ReduceEdgeUse* prev;
};

// A triangle's six vertex uses are the places 6 t to 6 t + 5, a corner's
// two side by side (the start of the edge leaving it, then the end of the
// edge reaching it). A use is no record: its vertex is kept in an array by
// place, and the uses round a vertex are a list of places in one block,
// which the walks read in a row where a ring would miss the cache at every
// step. Which edge use a vertex use belongs to follows from its place.
// The edge (0-2) of each of a triangle's six vertex-use places.
constexpr uint8_t kUseEdge[6] = {0, 2, 1, 0, 2, 1};
// The place of the end use of each of a triangle's three edges.
constexpr uint8_t kEndPlace[3] = {3, 5, 1};

// A pool whose storage starts on a cache line, so that records sized to
// divide a line never straddle two. Like Array, it runs no constructors.
template <class T>
struct LinePool {
    static constexpr uint32_t kLine = 64;
    T* data = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;

    LinePool() = default;
    LinePool(const LinePool&) = delete;
    LinePool& operator=(const LinePool&) = delete;

    void SetCapacity(uint32_t n, uint32_t used) {
        MESH_ASSERT(used <= n && n <= (0xFFFFFFFFu - kLine) / sizeof(T));
        Fit(&m_storage, n * uint32_t(sizeof(T)) + kLine, n * uint32_t(sizeof(T)) + kLine);
        uintptr_t at = reinterpret_cast<uintptr_t>(m_storage.data);
        data = reinterpret_cast<T*>((at + kLine - 1) & ~uintptr_t(kLine - 1));
        capacity = n;
        count = used;
    }
    void Make(uint32_t n) { SetCapacity(n, n); }
    T& operator[](uint32_t i) {
        MESH_ASSERT(i < count);
        return data[i];
    }
    T* begin() { return data; }
    T* end() { return data + count; }
    uint64_t KeptBytes() const { return m_storage.capacity; }
    void Free() {
        m_storage.Free();
        data = nullptr;
        capacity = count = 0;
    }

private:
    Array<uint8_t> m_storage;
};

struct ReduceFaceUse {
    ReduceFace* face;  // null once the triangle is gone
    ReduceFaceUse* next;
    ReduceFaceUse* prev;
};

// A new use goes to the end of the ring, just before its head.
template <class T>
void RingInsert(T** head, T* use) {
    if (!*head) {
        use->next = use->prev = use;
        *head = use;
        return;
    }
    use->next = *head;
    use->prev = (*head)->prev;
    (*head)->prev->next = use;
    (*head)->prev = use;
}

template <class T>
void RingRemove(T** head, T* use) {
    if (use->next == use) {
        *head = nullptr;
    } else {
        use->prev->next = use->next;
        use->next->prev = use->prev;
        if (*head == use)
            *head = use->next;
    }
    use->next = use->prev = nullptr;
}

uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    x ^= x >> 16;
    return x;
}

uint32_t HashOf(const ReduceEdge* e) { return Mix(e->key); }
uint32_t HashOf(const ReduceFace* f) { return Mix(f->key0 ^ Mix(f->key1)); }
bool Listed(const ReduceEdge* e) { return e->flags & MESH_EDGE_LISTED; }
bool Listed(const ReduceFace* f) { return f->listed; }
void SetListed(ReduceEdge* e, bool listed) {
    e->flags = listed ? e->flags | MESH_EDGE_LISTED : e->flags & ~uint32_t(MESH_EDGE_LISTED);
}
void SetListed(ReduceFace* f, bool listed) { f->listed = listed; }

// Records by key: open addressing with linear probing, at most half full.
// A removal only marks the record unlisted: its slot stays, skipped by
// lookups, until the table is rebuilt without such slots when it would pass
// half full (doubled if the listed records alone fill a quarter). So a
// removal reads no slot, and over a reduction, where each collapse removes
// and adds a handful of records, the table is rebuilt a few times, each a
// pass in memory order. Each slot keeps the hash its record had when it was
// placed: a probe reads a record only when the hash matches, and a slot whose
// record has since been freed and reused under another key no longer
// matches the record's hash.
template <class T>
class RecordTable {
public:
    // Records are found in the pool that starts at pool, which never moves
    // while the table is in use.
    void Init(T* pool, uint32_t expected) {
        m_pool = pool;
        m_listed = 0;
        uint32_t n = 16;
        while (n < 2ull * expected)
            n <<= 1;
        Make(n);
    }
    // Starts fetching the slot where a lookup of the hash begins.
    void Prefetch(uint32_t hash) const { __builtin_prefetch(&m_slots.data[hash & m_mask]); }
    // matches(record) says whether the record has the key that hashes to hash.
    template <class Match>
    T* Find(uint32_t hash, Match&& matches) const {
        for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots.data[i];
            if (!slot.record)
                return nullptr;
            T* r = m_pool + (slot.record - 1);
            if (slot.hash == hash && Listed(r) && matches(r))
                return r;
        }
    }
    void Insert(T* r) {
        MESH_ASSERT(!Listed(r));
        if (2ull * (m_used + 1) > m_slots.count)
            Rebuild();
        const uint32_t hash = HashOf(r);
        const uint32_t record = uint32_t(r - m_pool) + 1;
        // A slot the record held under the same hash is still in the run
        // (no slot is ever emptied but by a rebuild): it is taken again, so
        // that a record never holds two slots of its hash.
        uint32_t i = hash & m_mask;
        while (m_slots.data[i].record && m_slots.data[i].record != record)
            i = (i + 1) & m_mask;
        if (!m_slots.data[i].record)
            ++m_used;
        m_slots.data[i] = Slot{hash, record};
        SetListed(r, true);
        ++m_listed;
    }
    void Remove(T* r) {
        MESH_ASSERT(Listed(r) && m_listed);
        SetListed(r, false);
        --m_listed;
    }
    uint64_t KeptBytes() const { return (uint64_t(m_slots.capacity) + m_spare.capacity) * sizeof(Slot); }
    void Free() {
        m_slots.Free();
        m_spare.Free();
        m_mask = m_used = m_listed = 0;
    }

private:
    // A record by its place in the pool plus one: half the size of a
    // pointer on 64-bit builds, and 0 marks a free slot.
    struct Slot {
        uint32_t hash;
        uint32_t record;
    };
    static void Clear(Array<Slot>* slots, uint32_t n) {
        Fit(slots, n, n);
        memset(slots->data, 0, size_t(n) * sizeof(Slot));
    }
    void Make(uint32_t n) {
        Clear(&m_slots, n);
        m_mask = n - 1;
        m_used = 0;
    }
    // Lookups go by key, so where records land in the new table changes
    // nothing that the reduction sees. The listed records' slots are set
    // aside (at most a quarter of the table's, often fewer), then the table
    // is made again in its own storage: a rebuild touches no second table.
    void Rebuild() {
        const uint32_t n = m_slots.count;
        MESH_ASSERT(n <= 0x80000000u);
        Fit(&m_spare, m_listed, 0);
        for (const Slot& slot : m_slots) {
            if (!slot.record)
                continue;
            const T* r = m_pool + (slot.record - 1);
            if (Listed(r) && HashOf(r) == slot.hash) {
                MESH_ASSERT(m_spare.count < m_spare.capacity);
                m_spare.data[m_spare.count++] = slot;
            }
        }
        MESH_ASSERT(m_spare.count == m_listed);
        Make(4ull * (m_listed + 1) > n ? 2 * n : n);
        for (const Slot& slot : m_spare) {
            uint32_t i = slot.hash & m_mask;
            while (m_slots.data[i].record)
                i = (i + 1) & m_mask;
            m_slots.data[i] = slot;
            ++m_used;
        }
    }
    T* m_pool = nullptr;
    Array<Slot> m_slots;
    Array<Slot> m_spare;  // the listed slots during a rebuild
    uint32_t m_mask = 0;
    uint32_t m_used = 0;    // slots holding a record, listed or not
    uint32_t m_listed = 0;  // records listed
};

}  // namespace

// The edges by cost: a binary min-heap that takes the runtime's queue's
// very steps (PriQ: sift up past strictly greater keys only, sift down past
// children not greater), so that equal costs come out in the same order,
// with each key held beside its edge so that sifting reads no edge record,
// and the edges' places in an array of their own, by their index in the
// pool (denser than the records, which a move would otherwise write).
// Keys are the costs' bit patterns: non-negative floats up to +infinity
// order like their patterns.
namespace {

class EdgeHeap {
public:
    void Init(ReduceEdge* pool, uint32_t capacity) {
        m_pool = pool;
        Fit(&m_slots, capacity, 0);
        // Each edge's place is set when the edge is first taken from the
        // pool (Fresh), so that only the places of edges in use are written.
        Fit(&m_at, capacity, capacity);
    }
    void Fresh(const ReduceEdge* e) { m_at.data[e - m_pool] = kNotQueued; }
    // Empties the queue at once: every queued edge's place is forgotten.
    void Clear() {
        for (const Slot& slot : m_slots)
            m_at.data[slot.edge] = kNotQueued;
        m_slots.count = 0;
    }
    uint32_t Count() const { return m_slots.count; }
    bool Queued(const ReduceEdge* e) const { return m_at.data[e - m_pool] != kNotQueued; }
    ReduceEdge* First() const { return m_pool + m_slots.data[0].edge; }
    void Push(ReduceEdge* e) {
        MESH_ASSERT(m_slots.count < m_slots.capacity);  // sized for every edge the pool holds
        ++m_slots.count;
        SiftUp(Slot{std::bit_cast<int32_t>(e->cost), uint32_t(e - m_pool)}, m_slots.count - 1);
    }
    ReduceEdge* Pop() { return RemoveAt(0); }
    uint64_t KeptBytes() const { return uint64_t(m_slots.capacity) * sizeof(Slot) + uint64_t(m_at.capacity) * 4; }
    void Free() {
        m_slots.Free();
        m_at.Free();
    }
    void Remove(ReduceEdge* e) {
        const uint32_t at = m_at.data[e - m_pool];
        MESH_ASSERT(at < m_slots.count && m_pool + m_slots.data[at].edge == e);
        RemoveAt(at);
    }

private:
    struct Slot {
        int32_t key;
        uint32_t edge;  // index in the pool
    };
    void Place(const Slot& slot, uint32_t at) {
        m_slots.data[at] = slot;
        m_at.data[slot.edge] = at;
    }
    // Returns whether the slot moved.
    bool SiftUp(const Slot& slot, uint32_t i) {
        const uint32_t start = i;
        while (i > 0) {
            const uint32_t parent = (i - 1) / 2;
            if (!(slot.key < m_slots.data[parent].key))
                break;
            Place(m_slots.data[parent], i);
            i = parent;
        }
        Place(slot, i);
        return i != start;
    }
    void SiftDown(const Slot& slot, uint32_t i) {
        const uint32_t n = m_slots.count;
        for (uint32_t c = 2 * i + 1; c < n; c = 2 * i + 1) {
            if (c + 1 < n && m_slots.data[c + 1].key < m_slots.data[c].key)
                ++c;
            if (slot.key < m_slots.data[c].key)
                break;
            Place(m_slots.data[c], i);
            i = c;
        }
        Place(slot, i);
    }
    ReduceEdge* RemoveAt(uint32_t at) {
        const uint32_t removed = m_slots.data[at].edge;
        const Slot last = m_slots.data[m_slots.count - 1];
        m_slots.count -= 1;
        if (at < m_slots.count && !SiftUp(last, at))
            SiftDown(last, at);
        m_at.data[removed] = kNotQueued;
        return m_pool + removed;
    }

    ReduceEdge* m_pool = nullptr;
    Array<Slot> m_slots;
    Array<uint32_t> m_at;
};

}  // namespace

static uint32_t EdgeKey(uint32_t i, uint32_t j) { return (i > j ? i : j) << 16 | (i > j ? j : i); }

namespace {

class MeshReduce {
public:
    MeshReduce() = default;
    MeshReduce(const MeshReduce&) = delete;
    MeshReduce& operator=(const MeshReduce&) = delete;

    // One reduction runs from Begin to End; the pools, tables and queue keep
    // their storage for the next, up to kMeshReduceKeptBytes.
    void Begin(GrFvf format, const void* vertices, uint32_t vertexCount, uint32_t indexCount);
    void End();
    // The storage held between reductions.
    uint64_t KeptBytes() const;

    void Build(const uint16_t* indices, const MeshAdjacency* adjacency, float borderWeight, float seamWeight);
    void Lock(uint32_t lockedCount, const uint16_t* locked);
    // limit: collapses allowed (count mode) or the cost threshold (error mode).
    void Reduce(bool toError, float threshold, uint32_t allowed);
    void Output(Array<uint16_t>* out) const;

private:
    static const float* Uv(const ReduceVertex* v) { return v->texcoord; }
    static bool Pinned(const ReduceVertex* v) { return v->locked || (v->group && v->group->locked); }
    // Vertex use places 6 t to 6 t + 5 belong to triangle t's face use.
    ReduceEdgeUse* EdgeUseOf(uint32_t use) const {
        const uint32_t t = use / 6;
        return m_edgeUses.data + 3 * t + kUseEdge[use - 6 * t];
    }
    ReduceFaceUse* FaceUseOfUse(uint32_t use) const { return m_faceUses.data + use / 6; }
    // An end use sits at an odd place.
    static bool IsSecond(uint32_t use) { return use % 6 % 2 != 0; }
    uint32_t FirstOf(const ReduceEdgeUse* eu) const {
        const uint32_t at = uint32_t(eu - m_edgeUses.data), t = at / 3;
        return 6 * t + 2 * (at - 3 * t);
    }
    uint32_t SecondOf(const ReduceEdgeUse* eu) const {
        const uint32_t at = uint32_t(eu - m_edgeUses.data), t = at / 3;
        return 6 * t + kEndPlace[at - 3 * t];
    }
    ReduceVertex* VertexAt(uint32_t use) const { return m_vertices.data + m_useVertex.data[use]; }
    std::span<const uint32_t> UsesOf(const ReduceVertex* v) const { return {m_useLists.data + v->useAt, v->useCount}; }
    void AddUse(ReduceVertex* v, uint32_t use) {
        if (v->useCount == v->useRoom)
            MoveUses(v, v->useCount + 1);
        m_useLists.data[v->useAt + v->useCount++] = use;
    }
    void RemoveUse(ReduceVertex* v, uint32_t use);
    void MoveUses(ReduceVertex* v, uint32_t needed);
    ReduceFaceUse* FaceUseOf(const ReduceEdgeUse* eu) const {
        return m_faceUses.data + uint32_t(eu - m_edgeUses.data) / 3;
    }
    ReduceEdgeUse* EdgeUseAt(const ReduceFaceUse* fu, uint32_t k) const {
        return m_edgeUses.data + 3 * uint32_t(fu - m_faceUses.data) + k;
    }
    // A face's corners are the first vertices of its edge uses.
    uint32_t CornerIndex(const ReduceFaceUse* fu, uint32_t k) const {
        return m_useVertex.data[6 * uint32_t(fu - m_faceUses.data) + 2 * k];
    }
    ReduceVertex* Corner(const ReduceFaceUse* fu, uint32_t k) const { return m_vertices.data + CornerIndex(fu, k); }
    void TakeEnds(ReduceEdge* e) const {
        e->ends[0] = VertexAt(FirstOf(e->uses));
        e->ends[1] = VertexAt(SecondOf(e->uses));
    }

    ReduceEdge* FindEdge(uint32_t i, uint32_t j) const;
    ReduceEdge* FindOrCreateEdge(uint32_t i, uint32_t j);
    ReduceFace* FindOrCreateFace(uint32_t i0, uint32_t i1, uint32_t i2);
    void FreeEdge(ReduceEdge* e);
    void FreeFace(ReduceFace* f);

    void AddBorderPlanes(ReduceEdge* e, float borderWeight, float seamWeight);
    [[gnu::always_inline]] float UvAreaOf(ReduceVertex* const c[3]) const;
    void Measure(const ReduceFace* face);
    void SetFace(ReduceFaceUse* fu, ReduceFace* face) {
        fu->face = face;
        m_faceOf.data[fu - m_faceUses.data] = face ? uint32_t(face - m_faces.data) : kNoFace;
    }
    bool Valid(ReduceVertex* r, ReduceVertex* k) const;
    void EdgeCost(ReduceEdge* e);
    void SetKey(ReduceEdge* e, float cost);
    template <class Visit>
    void ForEachCopy(ReduceEdge* e, Visit&& visit);
    void RemoveFaceUse(ReduceFaceUse* fu);
    void CollapseCopy(ReduceEdge* c);
    void Merge(ReduceVertex* g, ReduceVertex* k);
    void Rekey(uint32_t use);
    ReduceVertex* Nearest(ReduceVertex* g, ReduceVertex* k);

    const char* m_data = nullptr;
    uint32_t m_stride = 0;
    uint32_t m_uvOffset = 0;
    bool m_hasUv = false;
    uint32_t m_triangles = 0;

    Array<ReduceVertex> m_vertices;
    Array<ReduceEdge> m_edges;
    LinePool<ReduceFace> m_faces;
    Array<ReduceEdgeUse> m_edgeUses;
    Array<ReduceFaceUse> m_faceUses;
    Array<uint32_t> m_faceOf;  // each triangle's face by its place, for the walks round a vertex
    LinePool<ReduceMeasure> m_measures;  // by face place
    Array<ReduceSpot> m_spots;           // by vertex
    Array<uint16_t> m_useVertex;  // by use place
    // The vertices' use lists, each in a block of its own room; a list that
    // outgrows its room moves to the top, and the lists are packed afresh
    // into m_spareUses when the top reaches the end.
    Array<uint32_t> m_useLists;
    Array<uint32_t> m_spareUses;
    uint32_t m_useTop = 0;
    Array<ReduceEdge*> m_freeEdges;
    Array<ReduceFace*> m_freeFaces;
    Array<ReduceGroup> m_groups;
    Array<uint16_t> m_groupMembers;
    RecordTable<ReduceEdge> m_edgeTable;
    RecordTable<ReduceFace> m_faceTable;
    EdgeHeap m_queue;
    // Stamps of the ring walks (records are cleared as they are taken, so
    // a reduction's stamps start again from 0) and the edges whose costs a
    // merge recomputes.
    mutable uint32_t m_stamp = 0;
    Array<ReduceEdge*> m_scratchEdges{64};
};

void MeshReduce::Begin(GrFvf format, const void* vertices, uint32_t vertexCount, uint32_t indexCount) {
    m_data = static_cast<const char*>(vertices);
    m_stride = GrFvfStride(format);
    m_uvOffset = GrFvfStride(format & 0xFF);
    m_hasUv = (format & GrFvfTexcoord(0)) != 0;
    m_triangles = indexCount / 3;
    MESH_ASSERT(m_stride >= 12);
    // Records never move during a reduction: everything points at them.
    Fit(&m_vertices, vertexCount, vertexCount);
    Fit(&m_edges, indexCount, 0);
    Fit(&m_edgeUses, indexCount, indexCount);
    m_faces.SetCapacity(m_triangles, 0);
    Fit(&m_faceUses, m_triangles, m_triangles);
    Fit(&m_faceOf, m_triangles, m_triangles);
    m_measures.Make(m_triangles);
    Fit(&m_spots, vertexCount, vertexCount);
    Fit(&m_useVertex, 2 * indexCount, 2 * indexCount);
    Fit(&m_freeEdges, indexCount, 0);
    Fit(&m_freeFaces, m_triangles, 0);
    // A closed mesh has half as many edges as indices; the table grows on
    // the rare mesh with more.
    m_edgeTable.Init(m_edges.data, indexCount / 2);
    m_faceTable.Init(m_faces.data, m_triangles);
    m_queue.Init(m_edges.data, indexCount);
    m_stamp = 0;
}

uint64_t MeshReduce::KeptBytes() const {
    auto bytes = [](const auto& a) { return uint64_t(a.capacity) * sizeof(*a.data); };
    return bytes(m_vertices) + bytes(m_edges) + m_faces.KeptBytes() + bytes(m_edgeUses) + bytes(m_faceUses) +
           bytes(m_faceOf) + m_measures.KeptBytes() + bytes(m_spots) + bytes(m_useVertex) + bytes(m_useLists) +
           bytes(m_spareUses) + bytes(m_freeEdges) + bytes(m_freeFaces) + bytes(m_groups) + bytes(m_groupMembers) +
           m_edgeTable.KeptBytes() + m_faceTable.KeptBytes() + m_queue.KeptBytes() + bytes(m_scratchEdges);
}

void MeshReduce::End() {
    m_queue.Clear();
    m_vertices.count = m_edges.count = m_edgeUses.count = m_faces.count = m_faceUses.count = 0;
    m_useVertex.count = m_freeEdges.count = m_freeFaces.count = 0;
    if (KeptBytes() <= kMeshReduceKeptBytes)
        return;
    m_vertices.Free(), m_edges.Free(), m_faces.Free(), m_faceOf.Free(), m_measures.Free(), m_spots.Free(), m_edgeUses.Free(), m_faceUses.Free();
    m_useVertex.Free(), m_useLists.Free(), m_spareUses.Free(), m_freeEdges.Free(), m_freeFaces.Free(), m_groups.Free(), m_groupMembers.Free();
    m_edgeTable.Free(), m_faceTable.Free(), m_queue.Free(), m_scratchEdges.Free();
}

ReduceEdge* MeshReduce::FindEdge(uint32_t i, uint32_t j) const {
    uint32_t key = EdgeKey(i, j);
    return m_edgeTable.Find(Mix(key), [&](const ReduceEdge* e) { return e->key == key; });
}

// A cleared record: one freed earlier, or else the next of the pool, which
// was sized for the worst case at the start (limit records; its storage may
// be larger, left by an earlier call).
template <class T, class Pool>
static T* TakeRecord(Array<T*>* freed, Pool* pool, uint32_t limit) {
    T* r;
    if (freed->count) {
        r = freed->Pop();
    } else {
        MESH_ASSERT(pool->count < limit && pool->count < pool->capacity);
        r = pool->data + pool->count++;
    }
    *r = T{};
    return r;
}

ReduceEdge* MeshReduce::FindOrCreateEdge(uint32_t i, uint32_t j) {
    if (ReduceEdge* e = FindEdge(i, j))
        return e;
    const bool fresh = !m_freeEdges.count;
    ReduceEdge* e = TakeRecord(&m_freeEdges, &m_edges, 3 * m_triangles);
    if (fresh)
        m_queue.Fresh(e);
    e->key = EdgeKey(i, j);
    m_edgeTable.Insert(e);
    return e;
}

// A face's key: its corners sorted, in two words.
static void FaceKeys(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t* key0, uint32_t* key1) {
    uint32_t lo = i0, mid = i1, hi = i2;
    if (lo > mid)
        std::swap(lo, mid);
    if (mid > hi)
        std::swap(mid, hi);
    if (lo > mid)
        std::swap(lo, mid);
    *key0 = hi << 16 | lo;
    *key1 = mid << 8;
}

ReduceFace* MeshReduce::FindOrCreateFace(uint32_t i0, uint32_t i1, uint32_t i2) {
    uint32_t key0, key1;
    FaceKeys(i0, i1, i2, &key0, &key1);
    if (ReduceFace* f = m_faceTable.Find(Mix(key0 ^ Mix(key1)),
                                         [&](const ReduceFace* f) { return f->key0 == key0 && f->key1 == key1; }))
        return f;
    ReduceFace* f = TakeRecord(&m_freeFaces, &m_faces, m_triangles);
    // Stamps start again with every reduction: a mark left by an earlier
    // one must not pass for a current walk's.
    m_measures.data[f - m_faces.data].mark = 0;
    f->key0 = key0;
    f->key1 = key1;
    m_faceTable.Insert(f);
    return f;
}

void MeshReduce::FreeEdge(ReduceEdge* e) {
    MESH_ASSERT(!e->uses);
    if (m_queue.Queued(e))
        m_queue.Remove(e);
    m_edgeTable.Remove(e);
    e->removal = nullptr;
    MESH_ASSERT(m_freeEdges.count < m_freeEdges.capacity);
    m_freeEdges.data[m_freeEdges.count++] = e;
}

void MeshReduce::FreeFace(ReduceFace* f) {
    MESH_ASSERT(!f->uses);
    m_faceTable.Remove(f);
    MESH_ASSERT(m_freeFaces.count < m_freeFaces.capacity);
    m_freeFaces.data[m_freeFaces.count++] = f;
}

void MeshReduce::Build(const uint16_t* indices, const MeshAdjacency* adjacency, float borderWeight,
                       float seamWeight) {
    uint32_t vertexCount = m_vertices.count;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        ReduceVertex& v = m_vertices[i];
        const float* p = reinterpret_cast<const float*>(m_data + size_t(i) * m_stride);
        v = ReduceVertex{};
        v.index = i;
        v.position[0] = p[0], v.position[1] = p[1], v.position[2] = p[2];
        if (m_hasUv) {
            const float* uv = reinterpret_cast<const float*>(m_data + size_t(i) * m_stride + m_uvOffset);
            v.texcoord[0] = uv[0], v.texcoord[1] = uv[1];
        }
        m_spots.data[i] = ReduceSpot{{p[0], p[1], p[2]}, {v.texcoord[0], v.texcoord[1]}};
    }
    // Each corner gives its vertex two uses. A list gets a little room to
    // grow in place and no more: the first list to outgrow its room packs
    // the lists afresh into twice the room they need, where later moves
    // go. So every reduction takes that path once (a pass over the lists),
    // not only the rare mesh whose merges would fill a spare block.
    for (uint32_t i = 0; i < 3 * m_triangles; ++i)
        m_vertices.data[indices[i]].useRoom += 2;
    uint32_t top = 0;
    for (ReduceVertex& v : m_vertices) {
        v.useAt = top;
        v.useRoom += 4;
        top += v.useRoom;
    }
    Fit(&m_useLists, top, top);
    m_useTop = top;

    // Groups: two passes, so that the records are allocated once.
    const Array<uint16_t>& runs = adjacency->groups;
    uint32_t groupCount = 0, memberCount = 0;
    for (uint32_t at = 0; at < runs.count; at += 1 + runs[at]) {
        MESH_ASSERT(runs[at] <= runs.count - at - 1);
        ++groupCount;
        memberCount += runs[at];
    }
    Fit(&m_groups, groupCount, groupCount);
    Fit(&m_groupMembers, memberCount, memberCount);
    uint32_t g = 0, m = 0;
    for (uint32_t at = 0; at < runs.count; at += 1 + runs[at], ++g) {
        ReduceGroup& group = m_groups[g];
        group = ReduceGroup{runs[at], 0, m_groupMembers.data + m};
        for (uint32_t k = 0; k < group.count; ++k) {
            uint16_t member = runs[at + 1 + k];
            MESH_ASSERT(member < vertexCount);
            MESH_ASSERT(!m_vertices[member].group);
            m_vertices[member].group = &group;
            m_groupMembers[m++] = member;
        }
    }

    for (uint32_t t = 0; t < m_triangles; ++t) {
        const uint16_t* c = indices + 3 * t;
        ReduceEdge* edges[3];
        for (uint32_t k = 0; k < 3; ++k) {
            edges[k] = FindOrCreateEdge(c[k], c[(k + 1) % 3]);
            int32_t welded = adjacency->welded[3 * t + k], raw = adjacency->raw[3 * t + k];
            if (welded == -1)
                edges[k]->flags |= MESH_EDGE_BORDER;
            if (welded != raw)
                edges[k]->flags |= MESH_EDGE_SEAM;
        }
        ReduceFace* face = FindOrCreateFace(c[0], c[1], c[2]);
        ReduceVertex* corners[3] = {&m_vertices[c[0]], &m_vertices[c[1]], &m_vertices[c[2]]};
        MeshQuadric q;
        MeshQuadricFromTriangle(&q, corners[0]->position, corners[1]->position, corners[2]->position);
        for (ReduceVertex* v : corners)
            QuadricAdd(&v->quadric, q);

        ReduceFaceUse* fu = &m_faceUses[t];
        *fu = ReduceFaceUse{};
        SetFace(fu, face);
        for (uint32_t k = 0; k < 3; ++k) {
            ReduceEdgeUse* eu = &m_edgeUses[3 * t + k];
            const uint32_t start = 6 * t + 2 * k, end = 6 * t + kEndPlace[k];
            m_useVertex.data[start] = c[k];
            m_useVertex.data[end] = c[(k + 1) % 3];
            *eu = ReduceEdgeUse{edges[k], nullptr, nullptr};
            AddUse(corners[k], start);
            AddUse(corners[(k + 1) % 3], end);
            RingInsert(&edges[k]->uses, eu);
            if (edges[k]->uses == eu)
                TakeEnds(edges[k]);
        }
        RingInsert(&face->uses, fu);
        if (face->uses == fu)
            Measure(face);
    }

    // Texture moments weighted by the area of the vertex's triangles.
    if (m_hasUv) {
        for (ReduceVertex& v : m_vertices) {
            const float* uv = Uv(&v);
            MeshUvMomentsMake(&v.uv, uv[0], uv[1], v.quadric.q[10]);
        }
    }

    // No edge has been freed yet: the pool holds them all, in the order
    // they were made.
    for (ReduceEdge& e : m_edges) {
        if (e.flags & (MESH_EDGE_BORDER | MESH_EDGE_SEAM))
            AddBorderPlanes(&e, borderWeight, seamWeight);
    }

    // Split vertices of one position move together, so they share one error.
    for (ReduceGroup& group : m_groups) {
        MeshQuadric q{};
        MeshUvMoments uv{};
        for (uint32_t k = 0; k < group.count; ++k) {
            QuadricAdd(&q, m_vertices[group.members[k]].quadric);
            UvMomentsAdd(&uv, m_vertices[group.members[k]].uv);
        }
        for (uint32_t k = 0; k < group.count; ++k) {
            m_vertices[group.members[k]].quadric = q;
            m_vertices[group.members[k]].uv = uv;
        }
    }
}

// A plane through the edge, perpendicular to each face on it, holds a
// border or seam in place against collapses that would pull it sideways.
void MeshReduce::AddBorderPlanes(ReduceEdge* e, float borderWeight, float seamWeight) {
    ReduceVertex* a = e->ends[0];
    ReduceVertex* b = e->ends[1];
    float scale = (e->flags & MESH_EDGE_BORDER ? borderWeight : 0) + (e->flags & MESH_EDGE_SEAM ? seamWeight : 0);
    uint32_t stamp = ++m_stamp;
    ReduceEdgeUse* eu = e->uses;
    do {
        ReduceFace* face = FaceUseOf(eu)->face;
        ReduceMeasure& measure = m_measures.data[face - m_faces.data];
        if (measure.mark != stamp) {
            measure.mark = stamp;
            const ReduceFaceUse* fu = face->uses;
            const float* p0 = Corner(fu, 0)->position;
            const float* p1 = Corner(fu, 1)->position;
            const float* p2 = Corner(fu, 2)->position;
            Vec3 n = Vec3Normalize(Vec3Cross(Vec3Sub(AsVec3(p2), AsVec3(p1)), Vec3Sub(AsVec3(p0), AsVec3(p1))));
            Vec3 along = Vec3Sub(AsVec3(b->position), AsVec3(a->position));
            Vec3 cross = Vec3Cross(n, along);
            float raw[3] = {cross.x, cross.y, cross.z}, m[3];
            MathVec3Normalize(m, raw);
            float plane[4] = {m[0], m[1], m[2], -(m[0] * a->position[0] + m[1] * a->position[1] + m[2] * a->position[2])};
            MeshQuadric q;
            MeshQuadricFromPlane(&q, plane, MeshTriangleArea(p0, p1, p2));
            MeshQuadricScale(&q, scale);
            QuadricAdd(&a->quadric, q);
            QuadricAdd(&b->quadric, q);
        }
        eu = eu->next;
    } while (eu != e->uses);
}

void MeshReduce::Lock(uint32_t lockedCount, const uint16_t* locked) {
    for (uint32_t i = 0; i < lockedCount; ++i) {
        MESH_ASSERT(locked[i] < m_vertices.count);
        ReduceVertex& v = m_vertices[locked[i]];
        v.locked = 1;
        // Moving any member would take the locked one along: the whole
        // position stays.
        if (v.group)
            v.group->locked = 1;
    }
}

inline float MeshReduce::UvAreaOf(ReduceVertex* const c[3]) const {
    if (!m_hasUv)
        return 0;
    return UvArea(Uv(c[0]), Uv(c[1]), Uv(c[2]));
}

// Taken whenever a use comes to head the face, while its corners are at
// hand: a face's sums are then ready for every face check until the head
// changes again.
void MeshReduce::Measure(const ReduceFace* face) {
    ReduceMeasure& m = m_measures.data[face - m_faces.data];
    ReduceVertex* c[3] = {Corner(face->uses, 0), Corner(face->uses, 1), Corner(face->uses, 2)};
    Vec3 n = Vec3Cross(Vec3Sub(AsVec3(c[1]->position), AsVec3(c[0]->position)),
                       Vec3Sub(AsVec3(c[2]->position), AsVec3(c[0]->position)));
    for (int i = 0; i < 3; ++i)
        m.corner[i] = uint16_t(c[i] - m_vertices.data);
    m.normal[0] = n.x, m.normal[1] = n.y, m.normal[2] = n.z;
    m.length = MathSqrtEstimate(Vec3Dot(n, n));
    m.uvArea = UvAreaOf(c);
}

bool MeshReduce::Valid(ReduceVertex* r, ReduceVertex* k) const {
    float sumOld = 0, uvOld = 0, uvNew = 0;
    uint32_t stamp = ++m_stamp;
    const uint32_t ri = uint32_t(r - m_vertices.data), ki = uint32_t(k - m_vertices.data);
    // The faces' records are fetched for the whole walk first, and then
    // their corners' positions, so that their misses overlap.
    const std::span<const uint32_t> uses = UsesOf(r);
    for (uint32_t i = 0; i < uses.size(); i += 2)
        __builtin_prefetch(&m_measures.data[m_faceOf.data[uses[i] / 6]]);
    for (uint32_t i = 0; i < uses.size(); i += 2) {
        const ReduceMeasure& face = m_measures.data[m_faceOf.data[uses[i] / 6]];
        __builtin_prefetch(&m_spots.data[face.corner[0]]);
        __builtin_prefetch(&m_spots.data[face.corner[1]]);
        __builtin_prefetch(&m_spots.data[face.corner[2]]);
    }
    // A corner's two uses come one after the other: the second meets a face
    // already seen, which the stamp alone would find in the face's record.
    uint32_t last = kNoFace;
    for (uint32_t use : UsesOf(r)) {
        const uint32_t t = use / 6;
        if (t == last)
            continue;
        last = t;
        ReduceMeasure& face = m_measures.data[m_faceOf.data[t]];
        if (face.mark == stamp)
            continue;
        face.mark = stamp;
        Vec3 oldNormal = AsVec3(face.normal);
        sumOld += face.length;
        uvOld += face.uvArea;
        uint32_t c0 = face.corner[0], c1 = face.corner[1], c2 = face.corner[2];
        c0 = c0 == ri ? ki : c0;
        c1 = c1 == ri ? ki : c1;
        c2 = c2 == ri ? ki : c2;
        if ((c0 == c1) | (c1 == c2) | (c2 == c0))
            continue;  // the face goes with the collapse
        const ReduceSpot* s[3] = {&m_spots.data[c0], &m_spots.data[c1], &m_spots.data[c2]};
        Vec3 newNormal = Vec3Cross(Vec3Sub(AsVec3(s[1]->position), AsVec3(s[0]->position)),
                                   Vec3Sub(AsVec3(s[2]->position), AsVec3(s[0]->position)));
        float length = MathSqrtEstimate(Vec3Dot(newNormal, newNormal));
        if (length < 0.001f && sumOld >= 0.001f)
            return false;
        if (Vec3Dot(newNormal, oldNormal) < 0.001f)
            return false;
        if (m_hasUv)
            uvNew += UvArea(s[0]->texcoord, s[1]->texcoord, s[2]->texcoord);
    }
    return uvNew >= 0.6f * uvOld;
}

void MeshReduce::SetKey(ReduceEdge* e, float cost) {
    // Costs are never negative, and the bit patterns of non-negative floats
    // up to +infinity order like the floats.
    bool requeue = m_queue.Queued(e) && cost != e->cost;
    if (requeue)
        m_queue.Remove(e);
    e->cost = cost;
    if (requeue)
        m_queue.Push(e);
}

void MeshReduce::EdgeCost(ReduceEdge* e) {
    ReduceVertex* a = e->ends[0];
    ReduceVertex* b = e->ends[1];
    MeshQuadric q = a->quadric;
    QuadricAdd(&q, b->quadric);
    MeshUvMoments m = a->uv;
    UvMomentsAdd(&m, b->uv);
    float area = q.q[10];
    // A side whose position holds a locked vertex cannot be removed: the
    // copies and the group merge would take that vertex along.
    float keepB = Pinned(a) ? kInfinity : QuadricEvaluate(q, b->position) * area;
    float keepA = Pinned(b) ? kInfinity : QuadricEvaluate(q, a->position) * area;
    if (m_hasUv) {
        const float* uvA = Uv(a);
        const float* uvB = Uv(b);
        keepB += UvError(uvB[0], uvB[1], m) * m.m[0];
        keepA += UvError(uvA[0], uvA[1], m) * m.m[0];
    }
    // With no area around the edge there is nothing to err against: the
    // terms are then 0 (or infinite for a locked side) and stand as they are.
    float denominator = m.m[0] + area;
    if (denominator > 0) {
        keepB /= denominator;
        keepA /= denominator;
    }
    float cost;
    ReduceVertex *removal, *kept;
    if (keepB >= keepA) {
        cost = keepA, removal = b, kept = a;
    } else {
        cost = keepB, removal = a, kept = b;
    }
    if (!(cost >= 0))
        cost = kInfinity;  // NaN from absurd positions: never collapse there
    else if (cost == 0)
        cost = 0;  // no negative zero: its bit pattern would sort first
    e->removal = removal;
    if (cost != kInfinity) {
        // The removal vertex is a member of its own group too: its check,
        // already passed, is not taken twice.
        bool penalised = !Valid(removal, kept);
        for (uint32_t k = 0; !penalised && removal->group && k < removal->group->count; ++k) {
            ReduceVertex* member = &m_vertices[removal->group->members[k]];
            if (member != removal)
                penalised = !Valid(member, kept);
        }
        if (penalised)
            cost *= 4;
    }
    SetKey(e, cost);
}

// Copies join a member of A's position to a member of B's (A and B alone
// when they share their position with no other vertex). Each is looked up
// when its turn comes, so a collapse of an earlier copy that removed or
// re-keyed a later one is seen. visit returns true to stop.
template <class Visit>
void MeshReduce::ForEachCopy(ReduceEdge* e, Visit&& visit) {
    ReduceVertex* a = e->ends[0];
    ReduceVertex* b = e->ends[1];
    MESH_ASSERT(e->removal == a || e->removal == b);
    bool removeOnA = e->removal == a;
    if (!a->group && !b->group) {
        // The one copy is the edge itself: its key is a and b's.
        visit(e);
        return;
    }
    uint32_t aCount = a->group ? a->group->count : 1;
    uint32_t bCount = b->group ? b->group->count : 1;
    for (uint32_t i = 0; i < aCount; ++i) {
        ReduceVertex* ai = a->group ? &m_vertices[a->group->members[i]] : a;
        for (uint32_t j = 0; j < bCount; ++j) {
            ReduceVertex* bj = b->group ? &m_vertices[b->group->members[j]] : b;
            ReduceEdge* c = FindEdge(ai->index, bj->index);
            if (!c)
                continue;
            c->removal = removeOnA ? ai : bj;
            MESH_ASSERT(c->removal == c->ends[0] || c->removal == c->ends[1]);
            if (visit(c))
                return;
        }
    }
}

void MeshReduce::RemoveFaceUse(ReduceFaceUse* fu) {
    for (uint32_t k = 0; k < 3; ++k) {
        ReduceEdgeUse* eu = EdgeUseAt(fu, k);
        ReduceEdge* edge = eu->edge;
        const bool head = edge->uses == eu;
        RingRemove(&edge->uses, eu);
        if (!edge->uses)
            FreeEdge(edge);
        else if (head)
            TakeEnds(edge);
        eu->edge = nullptr;
        const uint32_t first = FirstOf(eu), second = SecondOf(eu);
        RemoveUse(VertexAt(first), first);
        RemoveUse(VertexAt(second), second);
    }
    ReduceFace* face = fu->face;
    const bool head = face->uses == fu;
    RingRemove(&face->uses, fu);
    if (!face->uses)
        FreeFace(face);
    else if (head)
        Measure(face);
    SetFace(fu, nullptr);
}

void MeshReduce::CollapseCopy(ReduceEdge* c) {
    ReduceVertex* r = c->removal;
    ReduceVertex* k = c->ends[0] == r ? c->ends[1] : c->ends[0];
    MESH_ASSERT(!r->locked);
    // The triangles on the edge leave their edges' and faces' rings: those
    // records and their neighbours in the rings are fetched for all of them
    // first, so that the misses overlap.
    const ReduceEdgeUse* eu = c->uses;
    do {
        const ReduceFaceUse* fu = FaceUseOf(eu);
        __builtin_prefetch(fu->face);
        for (uint32_t k = 0; k < 3; ++k) {
            const ReduceEdgeUse* side = EdgeUseAt(fu, k);
            __builtin_prefetch(side->edge);
            __builtin_prefetch(side->next);
            __builtin_prefetch(side->prev);
        }
        eu = eu->next;
    } while (eu != c->uses);
    // The last face-use frees the edge, which ends the loop.
    while (c->uses)
        RemoveFaceUse(FaceUseOf(c->uses));
    if (r != k)
        Merge(r, k);
}

// A list that has run out of room moves to the top with twice the room,
// after the lists have been packed afresh if the top has reached the end.
void MeshReduce::MoveUses(ReduceVertex* v, uint32_t needed) {
    const uint32_t room = std::max({needed, 2 * v->useRoom, 8u});
    if (room > m_useLists.count - m_useTop) {
        uint32_t live = room;
        for (const ReduceVertex& u : m_vertices)
            live += u.useCount + 4;
        MESH_ASSERT(live <= 0x3FFFFFFFu);
        Fit(&m_spareUses, 2 * live, 2 * live);
        uint32_t top = 0;
        for (ReduceVertex& u : m_vertices) {
            memcpy(m_spareUses.data + top, m_useLists.data + u.useAt, size_t(u.useCount) * sizeof(uint32_t));
            u.useAt = top;
            u.useRoom = u.useCount + 4;
            top += u.useRoom;
        }
        std::swap(m_useLists.data, m_spareUses.data);
        std::swap(m_useLists.capacity, m_spareUses.capacity);
        std::swap(m_useLists.count, m_spareUses.count);
        m_useTop = top;
        if (v->useCount + 4 >= needed)
            return;
    }
    memcpy(m_useLists.data + m_useTop, m_useLists.data + v->useAt, size_t(v->useCount) * sizeof(uint32_t));
    v->useAt = m_useTop;
    v->useRoom = room;
    m_useTop += room;
}

// The rest of the list closes up behind the use, so the order the uses
// came in stays.
void MeshReduce::RemoveUse(ReduceVertex* v, uint32_t use) {
    uint32_t* list = m_useLists.data + v->useAt;
    uint32_t i = 0;
    while (list[i] != use) {
        ++i;
        MESH_ASSERT(i < v->useCount);
    }
    memmove(list + i, list + i + 1, size_t(v->useCount - i - 1) * sizeof(uint32_t));
    --v->useCount;
}

void MeshReduce::Rekey(uint32_t use) {
    ReduceEdgeUse* eu = EdgeUseOf(use);
    ReduceEdge* old = eu->edge;
    ReduceEdge* edge = FindOrCreateEdge(m_useVertex.data[FirstOf(eu)], m_useVertex.data[SecondOf(eu)]);
    if (edge != old) {
        const bool head = old->uses == eu;
        RingRemove(&old->uses, eu);
        RingInsert(&edge->uses, eu);
        eu->edge = edge;
        if (!old->uses)
            FreeEdge(old);
        else if (head)
            TakeEnds(old);
    }
    // The use's vertex has just changed: where it heads its edge, so do
    // the edge's ends.
    if (edge->uses == eu)
        TakeEnds(edge);
    // A face's corners are the first vertices of its edge uses: a moved
    // second leaves its face as it is.
    if (IsSecond(use))
        return;
    ReduceFaceUse* fu = FaceUseOf(eu);
    ReduceFace* oldFace = fu->face;
    ReduceFace* face = FindOrCreateFace(CornerIndex(fu, 0), CornerIndex(fu, 1), CornerIndex(fu, 2));
    if (face != oldFace) {
        const bool head = oldFace->uses == fu;
        RingRemove(&oldFace->uses, fu);
        RingInsert(&face->uses, fu);
        SetFace(fu, face);
        if (face->uses == fu)
            Measure(face);
        if (!oldFace->uses)
            FreeFace(oldFace);
        else if (head)
            Measure(oldFace);
    }
}

void MeshReduce::Merge(ReduceVertex* g, ReduceVertex* k) {
    // The re-keying below looks up each moved use's edge and face under
    // keys with k for g: their table slots are fetched first, so that the
    // lookups' misses overlap. Only a hint: a key that is not met after all
    // costs nothing but the fetch.
    const uint32_t gi = g->index, ki = k->index;
    auto index = [&](uint32_t use) {
        const uint32_t i = m_useVertex.data[use];
        return i == gi ? ki : i;
    };
    for (uint32_t use : UsesOf(g)) {
        const ReduceEdgeUse* eu = EdgeUseOf(use);
        m_edgeTable.Prefetch(Mix(EdgeKey(index(FirstOf(eu)), index(SecondOf(eu)))));
        if (!IsSecond(use)) {
            const uint32_t corners = use / 6 * 6;
            uint32_t key0, key1;
            FaceKeys(index(corners), index(corners + 2), index(corners + 4), &key0, &key1);
            m_faceTable.Prefetch(Mix(key0 ^ Mix(key1)));
        }
    }
    // Then the records each re-keying starts from, and from those the old
    // edges and faces and their rings' neighbours, which the re-keying
    // would otherwise meet one miss after another, use by use.
    for (uint32_t use : UsesOf(g)) {
        __builtin_prefetch(EdgeUseOf(use));
        __builtin_prefetch(FaceUseOfUse(use));
    }
    for (uint32_t use : UsesOf(g)) {
        const ReduceEdgeUse* eu = EdgeUseOf(use);
        __builtin_prefetch(eu->edge);
        __builtin_prefetch(eu->next);
        __builtin_prefetch(eu->prev);
        if (!IsSecond(use))
            __builtin_prefetch(FaceUseOfUse(use)->face);
    }
    // g's uses join the end of k's list in their order, each re-keyed as it
    // moves: uses of g not yet moved still name g.
    if (k->useCount + g->useCount > k->useRoom)
        MoveUses(k, k->useCount + g->useCount);
    for (uint32_t use : UsesOf(g)) {
        m_useVertex.data[use] = uint16_t(ki);
        m_useLists.data[k->useAt + k->useCount++] = use;
        Rekey(use);
    }
    g->useCount = 0;
    // g keeps its own sums: a vertex merged twice counts twice.
    QuadricAdd(&k->quadric, g->quadric);
    UvMomentsAdd(&k->uv, g->uv);

    m_scratchEdges.Clear();
    uint32_t stamp = ++m_stamp;
    for (uint32_t use : UsesOf(k)) {
        ReduceEdge* e = EdgeUseOf(use)->edge;
        if (e->mark != stamp) {
            e->mark = stamp;
            if (m_scratchEdges.count < m_scratchEdges.capacity)
                m_scratchEdges.data[m_scratchEdges.count++] = e;
            else
                m_scratchEdges.Add(e);
        }
    }
    // The costs read both ends' records whole and walk the far ends'
    // faces: fetching the far ends first lets their misses overlap.
    for (ReduceEdge* e : m_scratchEdges) {
        const char* far = reinterpret_cast<const char*>(e->ends[0] == k ? e->ends[1] : e->ends[0]);
        __builtin_prefetch(far);
        __builtin_prefetch(far + sizeof(ReduceVertex) - 1);
    }
    for (ReduceEdge* e : m_scratchEdges) {
        const ReduceVertex* far = e->ends[0] == k ? e->ends[1] : e->ends[0];
        __builtin_prefetch(m_useLists.data + far->useAt);
    }
    for (ReduceEdge* e : m_scratchEdges) {
        const ReduceVertex* far = e->ends[0] == k ? e->ends[1] : e->ends[0];
        if (far->useCount)
            __builtin_prefetch(FaceUseOfUse(m_useLists.data[far->useAt])->face);
    }
    for (ReduceEdge* e : m_scratchEdges) {
        EdgeCost(e);
        if (!m_queue.Queued(e))
            m_queue.Push(e);
    }
}

ReduceVertex* MeshReduce::Nearest(ReduceVertex* g, ReduceVertex* k) {
    if (!k->group)
        return k;
    auto distance = [&](const ReduceVertex* v) {
        if (!m_hasUv)
            return 0.0f;
        const float* a = Uv(g);
        const float* b = Uv(v);
        float du = a[0] - b[0], dv = a[1] - b[1];
        return du * du + dv * dv;
    };
    ReduceVertex* best = k;
    float bestDistance = distance(k);
    for (uint32_t i = 0; i < k->group->count; ++i) {
        ReduceVertex* v = &m_vertices[k->group->members[i]];
        float d = distance(v);
        if (d < bestDistance)
            best = v, bestDistance = d;
    }
    return best;
}

void MeshReduce::Reduce(bool toError, float threshold, uint32_t allowed) {
    // Nothing has been freed before the first collapse: every edge in the
    // order it was made, which sets the order of equal costs.
    MESH_ASSERT(!m_freeEdges.count);
    for (ReduceEdge& e : m_edges) {
        EdgeCost(&e);
        if (!m_queue.Queued(&e))
            m_queue.Push(&e);
    }
    uint32_t collapses = 0;
    while (m_queue.Count()) {
        if (toError && !(m_queue.First()->cost < threshold))
            break;
        if (!toError && collapses == allowed)
            break;
        ReduceEdge* e = m_queue.Pop();
        if (m_queue.Count())
            __builtin_prefetch(m_queue.First());
        if (e->cost == kInfinity)
            break;

        // Every copy goes in one step, at the dearest price among them: a
        // cheap copy must not drag a dear one along.
        ReduceEdge* dearer = nullptr;
        ForEachCopy(e, [&](ReduceEdge* c) {
            if (!dearer && c->cost > e->cost)
                dearer = c;
            return false;
        });
        if (dearer) {
            SetKey(e, dearer->cost);
            m_queue.Push(e);
            continue;
        }

        ReduceVertex* r = e->removal;
        ReduceVertex* k = e->ends[0] == r ? e->ends[1] : e->ends[0];
        ForEachCopy(e, [&](ReduceEdge* c) {
            CollapseCopy(c);
            return false;
        });
        ++collapses;
        if (r->group) {
            for (uint32_t i = 0; i < r->group->count; ++i) {
                ReduceVertex* g = &m_vertices[r->group->members[i]];
                ReduceVertex* target = Nearest(g, k);
                if (target != g)
                    Merge(g, target);
            }
        }
    }
}

void MeshReduce::Output(Array<uint16_t>* out) const {
    for (uint32_t t = 0; t < m_triangles; ++t) {
        const ReduceFaceUse& fu = m_faceUses[t];
        if (!fu.face)
            continue;
        uint16_t* slot = out->Grow(3);
        for (int k = 0; k < 3; ++k)
            slot[k] = uint16_t(CornerIndex(&fu, k));
    }
}

// Reductions run on any thread, several at once (models are bloated on more
// than one): each takes a reducer of its own for the call.
CScratchPool<MeshReduce, 2> s_reducers;

// Indices come from model files; the reduction would follow one out of
// range into memory past the vertices.
bool InputValid(const char* caller, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                uint32_t lockedCount, const uint16_t* locked) {
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogPrintfA(2, "%s(): index %u at %u lies at or beyond the vertex count %u", caller, indices[i], i,
                       vertexCount);
            return false;
        }
    }
    for (uint32_t i = 0; i < lockedCount; ++i) {
        if (locked[i] >= vertexCount) {
            LogPrintfA(2, "%s(): locked vertex %u lies at or beyond the vertex count %u", caller, locked[i],
                       vertexCount);
            return false;
        }
    }
    return true;
}

void Run(const char* caller, GrFvf format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
         const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked, const MeshAdjacency* adjacency,
         bool toError, float threshold, uint32_t allowed, float borderWeight, float seamWeight,
         Array<uint16_t>* out) {
    MESH_ASSERT(indexCount % 3 == 0 && (indices || !indexCount) && (locked || !lockedCount));
    MESH_ASSERT((vertices || !vertexCount) && adjacency && out);
    MESH_ASSERT(adjacency->raw.count == indexCount && adjacency->welded.count == indexCount);
    if (!InputValid(caller, vertexCount, indexCount, indices, lockedCount, locked))
        return;
    CScratchLease reduce(&s_reducers);
    reduce->Begin(format, vertices, vertexCount, indexCount);
    reduce->Build(indices, adjacency, borderWeight, seamWeight);
    reduce->Lock(lockedCount, locked);
    reduce->Reduce(toError, threshold, allowed);
    reduce->Output(out);
    reduce->End();
}

}  // namespace

uint64_t MeshReduceHeldBytes() {
    return s_reducers.SumIdle([](const MeshReduce& r) { return r.KeptBytes(); });
}

void MeshReduceReleaseScratch() { s_reducers.Clear(); }

void MeshReduceToError(GrFvf format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, float threshold, float borderWeight, float seamWeight,
                       Array<uint16_t>* out) {
    Run("MeshReduceToError", format, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency, true, threshold, 0,
        borderWeight, seamWeight, out);
}

void MeshReduceIndices(GrFvf format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t groupCount, const uint16_t* groupCounts,
                       const MeshAdjacency* adjacency, float target, float borderWeight, float seamWeight,
                       Array<uint16_t>* out) {
    Array<uint16_t> locked;
    if (groupCount > 1) {
        // The group of every vertex; vertices past the runs take the last.
        Array<uint32_t> groupOf;
        groupOf.Make(vertexCount);
        uint32_t first = 0;
        for (uint32_t g = 0; g < groupCount && first < vertexCount; ++g) {
            uint32_t last = groupCounts[g] < vertexCount - first ? first + groupCounts[g] : vertexCount;
            for (uint32_t v = first; v < last; ++v)
                groupOf[v] = g;
            first = last;
        }
        for (uint32_t v = first; v < vertexCount; ++v)
            groupOf[v] = groupCount - 1;
        const Array<uint16_t>& runs = adjacency->groups;
        for (uint32_t i = 0; i < runs.Count();) {
            uint32_t n = runs[i];
            ASSERT(i + 1 + n <= runs.Count());
            const uint16_t* members = &runs[i + 1];
            bool mixed = false;
            for (uint32_t k = 1; k < n && !mixed; ++k)
                mixed = members[k] < vertexCount && members[0] < vertexCount && groupOf[members[k]] != groupOf[members[0]];
            if (mixed)
                locked.AddRange(members, n);
            i += 1 + n;
        }
    }
    Run("MeshReduceIndices", format, vertexCount, vertices, indexCount, indices, locked.Count(), locked.Data(), adjacency,
        true, target, 0, borderWeight, seamWeight, out);
}

void MeshReduceToCount(GrFvf format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockedCount, const uint16_t* locked,
                       const MeshAdjacency* adjacency, uint32_t targetTriangles, float borderWeight,
                       float seamWeight, Array<uint16_t>* out) {
    Run("MeshReduceToCount", format, vertexCount, vertices, indexCount, indices, lockedCount, locked, adjacency, false, 0,
        (indexCount / 3 - targetTriangles) >> 1, borderWeight, seamWeight, out);
}
