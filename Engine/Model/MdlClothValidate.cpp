/*
 * Checks that a cloth triangle list can hang from its locked vertices, returning 1 or 0. After
 * cheap count checks, it marks which vertices the indices use, collects each undirected edge once,
 * and builds a compact per-vertex edge list. It then walks edges depth first from every locked
 * vertex, and fails on the first edge the walk never reached.
 */
#include "MdlClothValidate.h"
#include "Array.h"
#include "EdError.h"
#include "Log.h"

namespace {

struct Edge {
    uint16_t a, b;
    bool reached;
};

}  // namespace

int MdlClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, uint32_t lockedCount) {
    // These rejections return 0 without logging; only an unreachable edge is logged.
    if (!indexCount || indexCount % 3 || !lockedCount || lockedCount > vertexCount)
        return 0;
    Array<uint8_t> used;
    used.Make(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        used[v] = 0;
    for (uint32_t i = 0; i < indexCount; ++i) {
        ASSERT(indices[i] < vertexCount);
        used[indices[i]] = 1;
    }
    for (uint32_t v = 0; v < lockedCount; ++v)
        if (!used[v])
            return 0;

    // Unique edges, and per vertex the edges that meet it (as a list of
    // (vertex, edge) pairs sorted by vertex through counting).
    Array<Edge> edges;
    for (uint32_t t = 0; t < indexCount; t += 3) {
        for (int k = 0; k < 3; ++k) {
            uint16_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            // Ordering the pair makes shared edges match: triangles (0,1,2) and (2,1,3) both yield
            // edge (1,2).
            if (a > b) {
                uint16_t s = a;
                a = b;
                b = s;
            }
            bool known = false;
            // The linear search makes edge collection quadratic in the number of edges.
            for (const Edge& e : edges)
                known |= e.a == a && e.b == b;
            if (!known)
                edges.Add({a, b, false});
        }
    }
    Array<uint32_t> first, list;
    first.Make(vertexCount + 1);
    for (uint32_t v = 0; v <= vertexCount; ++v)
        first[v] = 0;
    // Counting sort: first[v + 1] counts v's edges, and the prefix sum below turns first[v] into
    // the start of v's run. For example, edges (0,1),(1,2) give first = 0,1,3,4, so vertex 1 owns
    // list[1..3).
    for (const Edge& e : edges) {
        ++first[e.a + 1];
        ++first[e.b + 1];
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    list.Make(2 * edges.Count());
    // A separate write cursor keeps first intact as the run starts used by the walk.
    Array<uint32_t> fill;
    fill.Make(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        fill[v] = first[v];
    for (uint32_t i = 0; i < edges.Count(); ++i) {
        list[fill[edges[i].a]++] = i;
        list[fill[edges[i].b]++] = i;
    }

    // Depth first from every locked vertex, with a stack of vertices.
    Array<uint32_t> stack;
    for (uint32_t start = 0; start < lockedCount; ++start) {
        stack.Add(start);
        while (!stack.Empty()) {
            uint32_t v = stack.Last();
            stack.SetCount(stack.Count() - 1);
            for (uint32_t k = first[v]; k < first[v + 1]; ++k) {
                Edge& e = edges[list[k]];
                // Edges, not vertices, are marked, so each edge pushes at most one vertex, which
                // bounds the stack.
                if (e.reached)
                    continue;
                e.reached = true;
                stack.Add(e.a == v ? e.b : e.a);
            }
        }
    }
    for (const Edge& e : edges) {
        if (!e.reached) {
            LogPrintfA(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", e.a, e.b);
            return 0;
        }
    }
    return 1;
}
