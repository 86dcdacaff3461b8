#include "MdlDecompChunk.h"
#include "MdlDecompCodec.h"
#include "MdlDecompLocal.h"
#include "MdlFvf.h"
#include "MeshReduce.h"
#include "Log.h"
#include "ScratchPool.h"

// Header of the shipped chunk; the working header adds 36 bytes of counts
// that the conversion fills as it meets the sections.
constexpr uint32_t kShippedHeader = 48;
constexpr uint32_t kWorkingHeader = 84;

enum : uint32_t {
    kSecLights = 0x0002,
    kSecEmitters = 0x0004,
    kSecGeosets = 0x0008,
    kSecCollision = 0x0010,
    kSecCloth = 0x0020,
    kSecLightAnims = 0x0040,
    kSecLightning = 0x0080,
    kSecVisibility = 0x0100,
    kSecStreaks = 0x0200,
    kSec0400 = 0x0400,
};

bool ModelDecompLevelUsed(uint32_t reducedCount, uint32_t fullCount) {
    return uint64_t(reducedCount) * 10 < uint64_t(fullCount) * 9;
}

namespace {

// The working arrays of one geoset's conversion, kept from call to call: a
// model is bloated geoset by geoset, and fresh blocks of this size come from
// the system's pages on every call where the heap hands large blocks back
// (mapping them anew costs more than their conversion). Only the arrays'
// storage is kept; each call sets every element it reads.
struct GeoScratch {
    Array<uint16_t> level0, packed, runLengths;
    Array<float> pos, nrm, tan, bin, uv;
    Array<int16_t> uWhole, vWhole;
    Array<uint8_t> vertices;
};

// Storage kept past one call at most: a model far larger than most gives
// its blocks back rather than hold them for the thread's life.
constexpr uint64_t kScratchKeptBytes = 4u << 20;

// A few sets of arrays shared by every thread that bloats models (not
// thread-local objects: see CScratchPool).
CScratchPool<GeoScratch> s_scratchPool;

// n elements, their storage reused when it is large enough.
template <class T>
T* Sized(Array<T>* a, uint32_t n) {
    a->Clear();
    if (n > a->capacity)
        a->SetCapacity(n);
    a->Grow(n);
    return a->Data();
}

void TrimScratch(GeoScratch* s) {
    const uint64_t kept = 2ull * (s->level0.capacity + s->packed.capacity + s->runLengths.capacity) +
                          4ull * (s->pos.capacity + s->nrm.capacity + s->tan.capacity + s->bin.capacity +
                                  s->uv.capacity) +
                          2ull * (s->uWhole.capacity + s->vWhole.capacity) + s->vertices.capacity;
    if (kept <= kScratchKeptBytes)
        return;
    s->level0.Free(), s->packed.Free(), s->runLengths.Free();
    s->pos.Free(), s->nrm.Free(), s->tan.Free(), s->bin.Free(), s->uv.Free();
    s->uWhole.Free(), s->vWhole.Free(), s->vertices.Free();
}

// Copies n bytes from the cursor to out; false when they are not there.
bool Copy(MdlCursor* c, uint64_t n, Array<uint8_t>* out) {
    const uint8_t* at = c->Take(n);
    if (!at)
        return false;
    MdlPutBytes(out, at, uint32_t(n));
    return true;
}

// Texture coordinate integer parts: a run list over all components of one
// kind (u or v), set after set; expanded to one value per component.
bool ExpandRuns(const uint8_t* runs, const uint8_t* values, uint32_t runCount, uint64_t needed, Array<int16_t>* out) {
    int16_t* to = Sized(out, uint32_t(needed));
    uint64_t filled = 0;
    for (uint32_t r = 0; r < runCount && filled < needed; ++r) {
        uint64_t length = MdlGet16(runs + 2 * r);
        if (length > needed - filled)
            length = needed - filled;
        int16_t value = int16_t(MdlGet16(values + 2 * r));
        for (uint64_t k = 0; k < length; ++k)
            to[filled + k] = value;
        filled += length;
    }
    return filled == needed;
}

struct GeoHeader {
    uint32_t flags;  // +8
    float targets[2];
};

// A shipped geoset's counts and where its parts lie in the chunk.
struct ShippedGeoset {
    uint32_t h[8];
    bool tangents, binormals;
    const uint8_t *indices, *positions, *normals, *tangentBytes, *binormalBytes;
    uint32_t nu, nv;
    const uint8_t *uRuns, *vRuns, *uInts, *vInts, *fractions, *groupCounts, *groupValues, *paletteBytes,
        *recordBytes;
};

// False when the parts run past the chunk or the geoset has more than
// eight texture sets (logged when log is set).
bool ReadGeoset(MdlCursor* c, ShippedGeoset* g, bool log) {
    const uint8_t* head = c->Take(32);
    if (!head)
        return false;
    for (int i = 0; i < 8; ++i)
        g->h[i] = MdlGet32(head + 4 * i);
    uint32_t indexCount = g->h[2], texSets = g->h[4], groups = g->h[5], palette = g->h[6], records = g->h[7];
    if (texSets > 8) {
        if (log)
            LogPrintfA(2, "ModelDecompGeometry(): geoset with %u texture sets", texSets);
        return false;
    }
    g->tangents = (g->h[0] & 0x08) != 0, g->binormals = (g->h[0] & 0x10) != 0;
    uint64_t v = g->h[3];
    g->indices = c->Take(2ull * indexCount);
    g->positions = c->Take(12 * v);
    g->normals = g->positions ? c->Take(4 * v) : nullptr;
    if (!g->indices || !g->positions || !g->normals)
        return false;
    g->tangentBytes = g->tangents ? c->Take(4 * v) : nullptr;
    g->binormalBytes = g->binormals ? c->Take(4 * v) : nullptr;
    if ((g->tangents && !g->tangentBytes) || (g->binormals && !g->binormalBytes))
        return false;
    if (!c->U16(&g->nu) || !c->U16(&g->nv))
        return false;
    g->uRuns = c->Take(2ull * g->nu);
    g->vRuns = g->uRuns ? c->Take(2ull * g->nv) : nullptr;
    g->uInts = g->vRuns ? c->Take(2ull * g->nu) : nullptr;
    g->vInts = g->uInts ? c->Take(2ull * g->nv) : nullptr;
    g->fractions = g->vInts ? c->Take(4 * v * texSets) : nullptr;
    g->groupCounts = g->fractions ? c->Take(2ull * groups) : nullptr;
    g->groupValues = g->groupCounts ? c->Take(groups) : nullptr;
    g->paletteBytes = g->groupValues ? c->Take(palette) : nullptr;
    g->recordBytes = g->paletteBytes ? c->Take(12ull * records) : nullptr;
    return g->recordBytes != nullptr;
}

// The working bytes of n geosets before any reduced level: the section is
// sized once instead of growing geoset by geoset. Stops at the first
// geoset that does not read; the conversion refuses it.
uint64_t GeosetsWorkingSize(MdlCursor c, uint32_t n, uint32_t headerFlags) {
    uint64_t total = 0;
    ShippedGeoset g;
    for (uint32_t i = 0; i < n && ReadGeoset(&c, &g, false); ++i) {
        uint32_t modelCode, vertexSize;
        MdlFvfBuild(true, g.tangents, g.binormals, (headerFlags & 0x0001) != 0, g.h[4], g.h[5], &modelCode,
                    &vertexSize);
        total += 36 + 2ull * g.h[2] + uint64_t(vertexSize) * g.h[3] + 4ull * (g.h[5] + g.h[6]) + 12ull * g.h[7];
    }
    return total;
}

int ConvertGeoset(MdlCursor* c, const GeoHeader& header, GeoScratch* scratch, Array<uint8_t>* out) {
    ShippedGeoset g;
    if (!ReadGeoset(c, &g, true))
        return 0;
    const uint32_t* h = g.h;
    uint32_t indexCount = h[2], vertexCount = h[3], texSets = h[4], groups = h[5], palette = h[6], records = h[7];
    bool tangents = g.tangents, binormals = g.binormals;
    uint64_t v = vertexCount;
    const uint8_t *indices = g.indices, *positions = g.positions, *normals = g.normals;
    const uint8_t *tangentBytes = g.tangentBytes, *binormalBytes = g.binormalBytes;
    const uint8_t *uRuns = g.uRuns, *vRuns = g.vRuns, *uInts = g.uInts, *vInts = g.vInts, *fractions = g.fractions;
    const uint8_t *groupCounts = g.groupCounts, *groupValues = g.groupValues, *paletteBytes = g.paletteBytes;
    const uint8_t* recordBytes = g.recordBytes;
    uint32_t nu = g.nu, nv = g.nv;

    // Triangle indices are used as array indices by the reductions and by
    // every later reader of the geoset.
    Array<uint16_t>& level0 = scratch->level0;
    uint16_t* index = Sized(&level0, indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) {
        index[i] = uint16_t(MdlGet16(indices + 2 * i));
        if (index[i] >= vertexCount) {
            LogPrintfA(2, "ModelDecompGeometry(): index %u past %u vertices", index[i], vertexCount);
            return 0;
        }
    }

    // Components to plain arrays, then into the vertex layout.
    Array<float>&pos = scratch->pos, &nrm = scratch->nrm, &tan = scratch->tan, &bin = scratch->bin;
    memcpy(Sized(&pos, 3 * vertexCount), positions, 12 * vertexCount);
    uint16_t* packed = Sized(&scratch->packed, 2 * vertexCount);
    auto unpack = [&](const uint8_t* bytes, Array<float>* to) {
        for (uint32_t i = 0; i < 2 * vertexCount; ++i)
            packed[i] = uint16_t(MdlGet16(bytes + 2 * i));
        MdlDecodeNormals(vertexCount, packed, Sized(to, 3 * vertexCount));
    };
    unpack(normals, &nrm);
    if (tangents)
        unpack(tangentBytes, &tan);
    if (binormals)
        unpack(binormalBytes, &bin);
    Array<int16_t>&uWhole = scratch->uWhole, &vWhole = scratch->vWhole;
    if (!ExpandRuns(uRuns, uInts, nu, v * texSets, &uWhole) || !ExpandRuns(vRuns, vInts, nv, v * texSets, &vWhole)) {
        LogPrintfA(2, "ModelDecompGeometry(): texture coordinate runs do not cover %u vertices", vertexCount);
        return 0;
    }
    Array<float>& uv = scratch->uv;
    float* coords = Sized(&uv, 2 * vertexCount * texSets);
    const int16_t *uWholes = uWhole.Data(), *vWholes = vWhole.Data();
    for (uint32_t k = 0; k < vertexCount * texSets; ++k) {
        coords[2 * k] = MdlDecodeTexCoord(uWholes[k], uint16_t(MdlGet16(fractions + 4 * k)));
        coords[2 * k + 1] = MdlDecodeTexCoord(vWholes[k], uint16_t(MdlGet16(fractions + 4 * k + 2)));
    }
    const float* sets[8] = {};
    for (uint32_t s = 0; s < texSets; ++s)
        sets[s] = uv.Data() + 2 * vertexCount * s;
    Array<uint16_t>& runLengths = scratch->runLengths;
    uint16_t* lengths = Sized(&runLengths, groups);
    for (uint32_t g = 0; g < groups; ++g)
        lengths[g] = uint16_t(MdlGet16(groupCounts + 2 * g));

    uint32_t modelCode, vertexSize;
    MdlFvfBuild(true, tangents, binormals, (header.flags & 0x0001) != 0, texSets, groups, &modelCode, &vertexSize);
    GrFvf engineCode = MdlFvfToEngine(modelCode);
    const uint32_t vertexBytes = vertexSize * vertexCount;
    auto fill = [&](uint8_t* vertices) {
        MdlFvfFill(vertices, engineCode, vertexSize, vertexCount, pos.Data(), nrm.Data(),
                   tangents ? tan.Data() : nullptr, binormals ? bin.Data() : nullptr, sets, groups, runLengths.Data());
    };
    auto putHead = [&](const uint32_t counts[3]) {
        MdlReserve(out, 36 + 2ull * (counts[0] + (counts[1] != counts[0] ? counts[1] : 0) +
                                     (counts[2] != counts[1] ? counts[2] : 0)) +
                            vertexBytes + 4ull * (groups + palette) + 12ull * records);
        MdlPut32(out, (h[1] & 0xFFFF) | ((h[0] & 0x20) ? 0x10000u : 0));
        MdlPut32(out, counts[0]);
        MdlPut32(out, counts[1]);
        MdlPut32(out, counts[2]);
        MdlPut32(out, vertexCount);
        MdlPut32(out, modelCode);
        MdlPut32(out, groups);
        MdlPut32(out, palette);
        MdlPut32(out, records);
        MdlPutBytes(out, level0.Data(), 2 * indexCount);
    };
    auto putTail = [&] {
        for (uint32_t g = 0; g < groups; ++g)
            MdlPut32(out, groupValues[g]);
        for (uint32_t i = 0; i < palette; ++i)
            MdlPut32(out, paletteBytes[i]);
        MdlPutBytes(out, recordBytes, 12 * records);
    };

    // Levels of detail, each reduced from level 0; a level that is skipped
    // or saves too little repeats the one before it.
    static const uint32_t kLevelOff[2] = {0x02, 0x04};
    bool reducible = vertexCount && indexCount && indexCount % 3 == 0;
    bool reduce[2];
    for (int level = 0; level < 2; ++level)
        reduce[level] = reducible && header.targets[level] != 0 && !(h[0] & kLevelOff[level]);
    if (!reduce[0] && !reduce[1]) {
        // Nothing to reduce: the vertices are laid out in their place.
        const uint32_t counts[3] = {indexCount, indexCount, indexCount};
        putHead(counts);
        fill(out->Grow(vertexBytes));
        putTail();
        return 1;
    }

    Array<uint8_t>& vertices = scratch->vertices;
    fill(Sized(&vertices, vertexBytes));
    Array<uint16_t> reduced[2];
    uint32_t counts[3] = {indexCount, indexCount, indexCount};
    MeshAdjacency adjacency;
    bool adjacencyBuilt = false;
    for (int level = 0; level < 2; ++level) {
        counts[level + 1] = counts[level];
        if (!reduce[level])
            continue;
        if (!adjacencyBuilt) {
            MeshBuildAdjacency(vertexSize, vertexCount, vertices.Data(), indexCount, level0.Data(), 0.1f, &adjacency);
            adjacencyBuilt = true;
        }
        MeshReduceIndices(engineCode, vertexCount, vertices.Data(), indexCount, level0.Data(), groups,
                          runLengths.Data(), &adjacency, header.targets[level], 100.0f, 100.0f, &reduced[level]);
        if (reduced[level].Count() > 65534) {
            LogPrintfA(2, "ModelDecompGeometry(): reduced level of %u indices", reduced[level].Count());
            return 0;
        }
        if (ModelDecompLevelUsed(reduced[level].Count(), indexCount))
            counts[level + 1] = reduced[level].Count();
    }

    putHead(counts);
    if (counts[1] != counts[0])
        MdlPutBytes(out, reduced[0].Data(), 2 * counts[1]);
    if (counts[2] != counts[1])
        MdlPutBytes(out, reduced[1].Data(), 2 * counts[2]);
    MdlPutBytes(out, vertices.Data(), vertexBytes);
    putTail();
    return 1;
}

// Sections A and B keep their layout: their counts are in the header.
bool CopyMaterials(MdlCursor* c, const uint8_t* header, Array<uint8_t>* out) {
    uint64_t slot = header[32] ? 1 : 0;
    uint64_t d = header[24], e = header[28];
    if (!Copy(c, 8 * d + e * (2 + 1 + 4 + 1 + 1 + slot), out))
        return false;
    uint64_t a = header[25], s = header[29], n = MdlGet16(header + 26), m = MdlGet16(header + 30);
    if (!Copy(c, 9 * a + s * (2 + 1 + slot) + 8 * n, out))
        return false;
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* start = c->p;
        const uint8_t* nul = static_cast<const uint8_t*>(memchr(start, 0, size_t(c->Left())));
        if (!nul)
            return false;
        Copy(c, uint64_t(nul - start) + 1, out);
    }
    return Copy(c, 8 * m, out);
}

// {u32 n, records} with a per-record size rule; the records are copied and
// n goes to the header. sizeOf reads a record's head and gives its size.
template <class SizeOf>
bool CopyCountedRecords(MdlCursor* c, uint32_t headSize, SizeOf sizeOf, Array<uint8_t>* out, uint32_t* count) {
    if (!c->U32(count))
        return false;
    for (uint32_t i = 0; i < *count; ++i) {
        if (!c->Has(headSize))
            return false;
        if (!Copy(c, sizeOf(c->p), out))
            return false;
    }
    return true;
}

}  // namespace

int ModelDecompGeometry(const void* shipped, uint32_t size, Array<uint8_t>* out, uint32_t* headerWord) {
    *headerWord = 0;
    if (size <= 4)
        return 1;  // no geometry: an empty working chunk
    if (size < kShippedHeader) {
        LogPrintfA(2, "ModelDecompGeometry(): chunk of %u bytes", size);
        return 0;
    }
    MdlCursor c(shipped, size);
    const uint8_t* header = c.Take(kShippedHeader);
    uint32_t base = out->Count();
    MdlPutBytes(out, header, kShippedHeader);
    memset(out->Grow(kWorkingHeader - kShippedHeader), 0, kWorkingHeader - kShippedHeader);
    *headerWord = MdlGet32(header + 36);
    auto at = [&](uint32_t offset) { return out->Data() + base + offset; };
    if (header[24] == 255 || header[28] >= 128 || header[32] > 7 || header[25] == 255 ||
        MdlGet16(header + 26) >= 256 || MdlGet16(header + 30) >= 256) {
        LogPrintfA(2, "ModelDecompGeometry(): header counts out of range");
        return 0;
    }
    GeoHeader geo = {MdlGet32(header + 8), {MdlGetF32(header + 40), MdlGetF32(header + 44)}};
    uint32_t flags = geo.flags;
    uint32_t n;

    if (flags & kSecLights) {
        if (!c.U32(&n) || n > 4 || !Copy(&c, 28ull * n, out))
            return 0;
        *at(48) = uint8_t(n);
    }
    if (flags & kSecLightAnims) {
        auto sizeOf = [](const uint8_t* p) {
            return 24 + 7ull * MdlGet32(p + 8) + 8ull * MdlGet32(p + 12) + 8ull * MdlGet32(p + 16) +
                   8ull * MdlGet32(p + 20);
        };
        if (!CopyCountedRecords(&c, 24, sizeOf, out, &n) || n > 0xFFFF)
            return 0;
        MdlSet16(at(80), n);
    }
    if (!CopyMaterials(&c, header, out))
        return 0;
    if (flags & kSecCloth) {
        if (!ModelDecompClothSection(&c, out))
            return 0;
    }
    if (flags & kSecLightning) {
        uint32_t a, b, d;
        if (!c.U32(&a) || !c.U32(&b) || !c.U32(&d) || !a || !b || !d)
            return 0;
        if (!Copy(&c, 48ull * a + 24ull * b + 16ull * d, out) || a > 0xFFFF)
            return 0;
        MdlSet16(at(82), a);
    }
    if (flags & kSecGeosets) {
        if (!c.U32(&n) || n > 254)
            return 0;
        MdlReserve(out, GeosetsWorkingSize(c, n, geo.flags));
        GeoScratch* scratch = s_scratchPool.Take();
        bool converted = true;
        for (uint32_t i = 0; i < n && converted; ++i)
            converted = ConvertGeoset(&c, geo, scratch, out);
        TrimScratch(scratch);
        s_scratchPool.Give(scratch);
        if (!converted)
            return 0;
        MdlSet32(at(68), n);
    }
    if (flags & kSecCollision) {
        auto sizeOf = [](const uint8_t* p) { return 8 + 2ull * MdlGet32(p) + 12ull * MdlGet32(p + 4); };
        if (!CopyCountedRecords(&c, 8, sizeOf, out, &n) || n > 0xFFFF)
            return 0;
        MdlSet16(at(76), n);
    }
    if (flags & kSec0400) {
        auto sizeOf = [](const uint8_t* p) { return 12 + 12ull * MdlGet32(p + 8) + 2ull * MdlGet32(p + 4); };
        if (!CopyCountedRecords(&c, 12, sizeOf, out, &n) || n > 0xFFFF)
            return 0;
        MdlSet16(at(78), n);
    }
    if (flags & kSecStreaks) {
        uint32_t a, b;
        if (!c.U32(&a) || !c.U32(&b) || a == 0 || a > 32 || b == 0 || b > 255)
            return 0;
        if (!Copy(&c, 16ull * a + 84ull * b, out))
            return 0;
        *at(49) = uint8_t(a);
        *at(50) = uint8_t(b);
    }
    if (flags & kSecVisibility) {
        auto sizeOf = [](const uint8_t* p) { return 4 + 8ull * MdlGet32(p); };
        if (!CopyCountedRecords(&c, 4, sizeOf, out, &n))
            return 0;
        MdlSet32(at(72), n);
    }
    if (flags & kSecEmitters) {
        uint32_t bytes, p, s, o;
        if (!c.U32(&bytes) || !c.U32(&p) || !c.U32(&s) || !c.U32(&o) || !p || !s)
            return 0;
        if (!Copy(&c, bytes, out))
            return 0;
        MdlSet32(at(52), bytes);
        MdlSet32(at(56), p);
        MdlSet32(at(60), s);
        MdlSet32(at(64), o);
    }
    if (c.Left()) {
        LogPrintfA(2, "ModelDecompGeometry(): %u bytes left after the sections", uint32_t(c.Left()));
        return 0;
    }
    return 1;
}
