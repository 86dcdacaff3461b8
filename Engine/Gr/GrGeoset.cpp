/*
 * Creates geosets and serves them to the rest of the engine. A geoset is a reference-counted
 * object pointing at a GrGeosetData that holds the vertices, 16-bit indices, per-group vertex
 * counts, palette counts and palette indices. Creation goes through Make, which validates the
 * input, takes or copies the caller's blocks according to the ownership flags, tallies the groups,
 * sizes the palette, and registers the object through Wrap. Changing indices never edits data in
 * place: a modified copy replaces the geoset's data reference and the resident copy is released.
 * The remaining functions read the data for batching, bounds, texture-coordinate fills, getters
 * and id-based device callbacks.
 */
#include "GrGeoset.h"
#include "EdError.h"
#include "GrFvfConvert.h"
#include "GrGeosetLocal.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include <cstring>

static constexpr uint32_t kGeosetKey = HandleKey('g', 'r', 'g', 'm');

// Palette entries per group: the palette build takes at most four.
static constexpr uint32_t kMaxMatrixCount = 4;

// Drops the data reference taken in Wrap or installed by GrGeosetSetIndices.
GrGeoset::~GrGeoset() {
    if (data)
        data->Release();
}

namespace {

// What a creation or an index change is given.
struct Source {
    // Vertices and indices may be adopted or copied according to the ownership flags. matrixCounts
    // may be null, which means one palette entry per group.
    uint32_t vertexCount;
    GrFvf format;
    void* vertices;
    uint32_t indexCount;
    uint16_t* indices;
    uint32_t groupCount;
    const uint32_t* matrixCounts;
    uint32_t matrixIndexCount;
    const uint32_t* matrixIndices;
    uint32_t ownership;
};

// Called by the handle-based create functions only; GrGeosetCreateObject does not check it.
void RequireInteractive() {
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
}

// Indices come from model files and index the vertex arrays of the back
// end and of the casts.
bool IndicesFit(const char* function, const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount) {
    // Stops at the first index that is out of range and logs it. An empty list fits any vertex
    // count.
    for (uint32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            LogPrintfA(2, "%s(): index %u is %u, beyond the %u vertices", function, i, indices[i], vertexCount);
            return false;
        }
    }
    return true;
}

bool GroupsFit(const char* function, const Source& s) {
    // The group is the whole word right after the position, and it must be below groupCount.
    if (s.format & GR_FVF_MATRIX_INDEX) {
        auto* v = static_cast<const uint8_t*>(s.vertices);
        uint32_t stride = GrFvfStride(s.format);
        for (uint32_t i = 0; i < s.vertexCount; ++i) {
            uint32_t group;
            memcpy(&group, v + size_t(i) * stride + 12, 4);
            if (group >= s.groupCount) {
                LogPrintfA(2, "%s(): vertex %u is in group %u of %u", function, i, group, s.groupCount);
                return false;
            }
        }
    }
    // The palette build reads matrixCounts[g] palette indices per group.
    uint64_t sum = s.groupCount;
    // The sum is 64-bit, so many groups of up to four entries cannot wrap it.
    if (s.matrixCounts) {
        sum = 0;
        for (uint32_t g = 0; g < s.groupCount; ++g) {
            // Each group must take between one and four palette entries.
            if (s.matrixCounts[g] == 0 || s.matrixCounts[g] > kMaxMatrixCount) {
                LogPrintfA(2, "%s(): group %u takes %u palette entries", function, g, s.matrixCounts[g]);
                return false;
            }
            sum += s.matrixCounts[g];
        }
    }
    // Make builds a palette of max(groupCount, matrixIndexCount) entries. Example: counts {2, 1,
    // 1} sum to 4, which fits four given indices but not three with three groups.
    uint32_t entries = s.groupCount > s.matrixIndexCount ? s.groupCount : s.matrixIndexCount;
    if (sum > entries) {
        LogPrintfA(2, "%s(): the groups take %u palette entries of %u", function, uint32_t(sum), entries);
        return false;
    }
    for (uint32_t i = 0; s.matrixIndices && i < s.matrixIndexCount; ++i) {
        // 1 + the largest index sizes the palette: it must not wrap to 0.
        if (s.matrixIndices[i] == 0xffffffffu) {
            LogPrintfA(2, "%s(): palette index %u is 0x%x", function, i, s.matrixIndices[i]);
            return false;
        }
    }
    return true;
}

// The caller's block becomes the array's, or is copied into it.
template <class T>
void Take(Array<T>* array, T* block, uint32_t count, bool adopt) {
    // An adopted block is taken whole. Its capacity comes from its allocation size, which may
    // exceed count. A null adopted block leaves the array empty.
    if (adopt) {
        ASSERT(block || !count);
        if (!block)
            return;
        // MemSize is in bytes, so it is divided by the element size.
        uint32_t capacity = MemSize(block) / uint32_t(sizeof(T));
        ASSERT(capacity >= count);
        array->data = block;
        array->capacity = capacity;
        array->count = count;
    } else if (count) {
        ASSERT(block);
        array->Make(count);
        memcpy(array->data, block, size_t(count) * sizeof(T));
    }
}

template <class T>
void CopyArray(Array<T>* to, const Array<T>& from) {
    // An empty source still calls Make(0) and copies nothing.
    to->Make(from.count);
    if (from.count)
        memcpy(to->data, from.data, size_t(from.count) * sizeof(T));
}

// What the geoset was given and did not take.
void FreeAdopted(const Source& s) {
    // Used on failure paths so adopted blocks are not leaked. Blocks that were not adopted stay
    // with the caller.
    if (s.ownership & kGrGeosetAdoptIndices)
        MemFree(s.indices);
    if (s.ownership & kGrGeosetAdoptVertices)
        MemFree(s.vertices);
}

// A full deep copy, so replacing the indices never changes the data of another holder of the
// original.
GrGeosetData* CopyData(const GrGeosetData* from) {
    auto* to = new GrGeosetData;
    CopyArray(&to->indices, from->indices);
    to->activeGroups = from->activeGroups;
    to->activeVertices = from->activeVertices;
    CopyArray(&to->vertices, from->vertices);
    CopyArray(&to->groupSizes, from->groupSizes);
    CopyArray(&to->matrixCounts, from->matrixCounts);
    CopyArray(&to->matrixIndices, from->matrixIndices);
    to->format = from->format;
    to->vertexCount = from->vertexCount;
    to->stride = from->stride;
    to->matrixLimit = from->matrixLimit;
    return to;
}

// Registration gives the geoset its id, which the device callbacks later look up.
GrGeoset* Wrap(GrGeosetData* data) {
    auto* geoset = new GrGeoset;
    data->AddRef();
    geoset->data = data;
    GrIdRegister(geoset, kGrIdGeoset);
    return geoset;
}

// Source is taken by value so groupCount can be defaulted here.
GrGeoset* Make(const char* function, Source s) {
    ASSERT(s.format & GR_FVF_POSITION);
    // Zero groups is treated as one.
    if (!s.groupCount)
        s.groupCount = 1;
    if (s.groupCount > 1)
        ASSERT(s.format & GR_FVF_MATRIX_INDEX);
    ASSERT((s.vertices || !s.vertexCount) && (s.indices || !s.indexCount));
    uint32_t stride = GrFvfStride(s.format);
    // Keeps the vertex block's byte size below 0x7fffffff, so the uint32_t byte count passed to
    // Take cannot overflow.
    ASSERT(uint64_t(s.vertexCount) * stride < 0x7fffffffu);
    // Validation happens before anything is allocated. On failure, only the blocks the caller
    // handed over are freed.
    if (!GroupsFit(function, s) || !IndicesFit(function, s.indices, s.indexCount, s.vertexCount)) {
        FreeAdopted(s);
        return nullptr;
    }
    auto* data = new GrGeosetData;
    data->format = s.format;
    data->vertexCount = s.vertexCount;
    data->stride = stride;
    Take(&data->indices, s.indices, s.indexCount, s.ownership & kGrGeosetAdoptIndices);
    Take(&data->vertices, static_cast<uint8_t*>(s.vertices), s.vertexCount * stride,
         s.ownership & kGrGeosetAdoptVertices);
    data->groupSizes.Make(s.groupCount);
    // Counts start at zero for the tally below.
    memset(data->groupSizes.data, 0, 4 * size_t(s.groupCount));
    if (s.format & GR_FVF_MATRIX_INDEX) {
        for (uint32_t i = 0; i < s.vertexCount; ++i) {
            uint32_t group;
            memcpy(&group, data->vertices.data + size_t(i) * stride + 12, 4);
            // GroupsFit has checked every group word, so it indexes within groupSizes.
            ++data->groupSizes[group];
        }
    } else {
        data->groupSizes[0] = s.vertexCount;
    }
    data->matrixCounts.Make(s.groupCount);
    for (uint32_t g = 0; g < s.groupCount; ++g)
        data->matrixCounts[g] = s.matrixCounts ? s.matrixCounts[g] : 1;
    uint32_t entries = s.groupCount > s.matrixIndexCount ? s.groupCount : s.matrixIndexCount;
    data->matrixIndices.Make(entries);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // Palette entries beyond the given indices are filled with zeros.
        uint32_t index = s.matrixIndices && i < s.matrixIndexCount ? s.matrixIndices[i] : 0;
        data->matrixIndices[i] = index;
        largest = index > largest ? index : largest;
    }
    // Example: palette indices {0, 5, 2} give a limit of 6. GroupsFit rejected 0xffffffff, so this
    // cannot wrap to 0.
    data->matrixLimit = largest + 1;
    // A new geoset starts with every group and every vertex active.
    data->activeGroups = s.groupCount;
    data->activeVertices = s.vertexCount;
    return Wrap(data);
}

HGrGeoset MakeHandle(GrGeoset* geoset) {
    // A failed Make yields a null handle rather than a handle to nothing.
    return geoset ? HandleCreate(geoset, "HGrGeoset", kGeosetKey, nullptr, nullptr) : nullptr;
}

// Replaces the indices of a copy of the data; false (the adopted block
// freed) when they do not fit the vertices.
GrGeosetData* WithIndices(const char* function, const GrGeosetData* from, uint32_t indexCount, uint16_t* indices,
                          uint32_t ownership) {
    ASSERT(indices || !indexCount);
    if (!IndicesFit(function, indices, indexCount, from->vertexCount)) {
        if (ownership & kGrGeosetAdoptIndices)
            MemFree(indices);
        return nullptr;
    }
    GrGeosetData* data = CopyData(from);
    // The copied indices are freed before the new block is taken, since Take overwrites the array
    // fields.
    data->indices.Free();
    Take(&data->indices, indices, indexCount, ownership & kGrGeosetAdoptIndices);
    return data;
}

const GrGeosetData* DataOf(const GrGeoset* geoset) {
    ASSERT(geoset && geoset->data);
    return geoset->data;
}

}  // namespace

// Creates a single group with no palette data. Make then builds one palette entry of 0, giving a
// matrix limit of 1.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, GrFvf format, void* vertices, uint32_t indexCount, uint16_t* indices,
                         uint32_t ownership) {
    RequireInteractive();
    return MakeHandle(Make("GrGeosetCreate",
                           {vertexCount, format, vertices, indexCount, indices, 1, nullptr, 0, nullptr, ownership}));
}

HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, GrFvf format, void* vertices, uint32_t indexCount,
                           uint16_t* indices, uint32_t groupCount, const uint32_t* matrixCounts,
                           uint32_t matrixIndexCount, const uint32_t* matrixIndices, uint32_t ownership) {
    RequireInteractive();
    return MakeHandle(Make("GrGeosetCreateEx", {vertexCount, format, vertices, indexCount, indices, groupCount,
                                                matrixCounts, matrixIndexCount, matrixIndices, ownership}));
}

// The new geoset gets its own copy of the source's data with the given indices; the source geoset
// is unchanged.
HGrGeoset GrGeosetCreateDerived(HGrGeoset geoset, uint32_t indexCount, uint16_t* indices, uint32_t ownership) {
    RequireInteractive();
    const GrGeosetData* from = DataOf(GrGeosetFromHandle(geoset));
    GrGeosetData* data = WithIndices("GrGeosetCreateDerived", from, indexCount, indices, ownership);
    return data ? MakeHandle(Wrap(data)) : nullptr;
}

// Returns the object directly, without a handle, after taking one more reference for the caller.
GrGeoset* GrGeosetCreateObject(uint32_t vertexCount, GrFvf format, void* vertices, uint32_t indexCount,
                               uint16_t* indices, uint32_t ownership) {
    GrGeoset* geoset = Make("GrGeosetCreateObject",
                            {vertexCount, format, vertices, indexCount, indices, 1, nullptr, 0, nullptr, ownership});
    if (geoset)
        geoset->AddRef();
    return geoset;
}

GrGeoset* GrGeosetFromHandle(HGrGeoset geoset) {
    return static_cast<GrGeoset*>(GrIdFromHandle(kGrIdGeoset, geoset));
}

void GrGeosetAddRef(GrGeoset* geoset) {
    ASSERT(geoset);
    geoset->AddRef();
}

void GrGeosetRelease(GrGeoset* geoset) {
    ASSERT(geoset);
    geoset->Release();
}

uint32_t GrGeosetGetId(const GrGeoset* geoset) {
    ASSERT(geoset);
    return geoset->id;
}

// Returns 1 on success. It returns 0 on failure, leaving the geoset unchanged and any adopted
// indices freed.
uint32_t GrGeosetSetIndices(HGrGeoset handle, uint32_t indexCount, uint16_t* indices, uint32_t activeVertexCount,
                            uint32_t ownership) {
    GrGeoset* geoset = GrGeosetFromHandle(handle);
    const GrGeosetData* from = DataOf(geoset);
    // The back end uploads the active vertices: no more than there are.
    if (activeVertexCount > from->vertexCount) {
        LogPrintfA(2, "GrGeosetSetIndices(): %u active vertices of %u", activeVertexCount, from->vertexCount);
        if (ownership & kGrGeosetAdoptIndices)
            MemFree(indices);
        return 0;
    }
    GrGeosetData* data = WithIndices("GrGeosetSetIndices", from, indexCount, indices, ownership);
    if (!data)
        return 0;
    data->activeVertices = activeVertexCount;
    // Groups are counted while the vertices before them are within the
    // active count, so a group that starts right at the end still counts.
    uint32_t groups = 0, sum = 0;
    // Example: sizes {4, 4, 4} with 4 active vertices counts group 0 (sum becomes 4), then group 1
    // (sum becomes 8), then stops, giving 2 groups.
    while (groups < data->groupSizes.count && sum <= activeVertexCount)
        sum += data->groupSizes[groups++];
    data->activeGroups = groups;
    // The new data is referenced before the old one is released.
    data->AddRef();
    geoset->data->Release();
    geoset->data = data;
    // The device-resident copy of this id is released, because its data has been replaced.
    GrIdReleaseResident(kGrIdGeoset, geoset->id);
    return 1;
}

// Converts all vertexCount vertices, not just the active ones, into outVertices at *vertexBase. A
// non-null matrix turns the transform on, so outFormat must then lack the matrix index. Only
// texture set 0 receives textureTransform. Indices are rebased by *vertexBase, and both cursors
// advance.
void GrGeosetAppendTo(const GrGeoset* geoset, void* outVertices, GrFvf outFormat, uint16_t* outIndices,
                      uint32_t* vertexBase, uint32_t* indexPosition, const GrXform* matrix,
                      const GrXform* textureTransform) {
    const GrGeosetData* d = DataOf(geoset);
    ASSERT(vertexBase && indexPosition && (outIndices || !d->indices.count));
    ConvertFvf(outVertices, *vertexBase, outFormat, d->vertices.data, d->format, d->vertexCount, matrix,
               matrix ? 1 : 0);
    if ((outFormat & GR_FVF_TEXCOORD_MASK) && textureTransform)
        GrFvfTransformTexCoords(outVertices, *vertexBase, outFormat, 0, d->vertexCount, textureTransform);
    uint16_t* out = outIndices + *indexPosition;
    for (uint32_t i = 0; i < d->indices.count; ++i)
        out[i] = uint16_t(d->indices.data[i] + *vertexBase);
    *vertexBase += d->vertexCount;
    *indexPosition += d->indices.count;
}

// Walks the vertices as consecutive runs of the group sizes and writes one bounds per group, so
// out needs groupSizes.count entries.
uint32_t GrGeosetGroupBounds(const GrGeoset* geoset, GrBounds* out) {
    const GrGeosetData* d = DataOf(geoset);
    ASSERT(out);
    const uint8_t* v = d->vertices.data;
    for (uint32_t g = 0; g < d->groupSizes.count; ++g) {
        GrBoundsFromPoints(&out[g], d->groupSizes[g], v, d->stride);
        v += size_t(d->groupSizes[g]) * d->stride;
    }
    return d->groupSizes.count;
}

// Writes one pair into a texture set of already-converted output vertices, stepping by the
// caller's stride. Nothing is written when the geoset itself carries that set, since the
// conversion has already copied it.
static void WriteTexCoords(const GrGeosetData* d, void* outVertices, GrFvf outFormat, uint32_t stride,
                           const float* uv, uint32_t textureSet, bool average) {
    ASSERT(textureSet < 8);
    GrFvf bit = GrFvfTexcoord(textureSet);
    if (d->format & bit)
        return;
    ASSERT((outFormat & bit) && (outFormat & GR_FVF_POSITION) && (outVertices || !d->vertexCount));
    auto* v = static_cast<uint8_t*>(outVertices);
    float pair[2] = {0, 0};
    if (uv) {
        pair[0] = uv[0];
        pair[1] = uv[1];
    } else if (average && d->vertexCount) {
        float sx = 0, sy = 0;
        for (uint32_t i = 0; i < d->vertexCount; ++i) {
            float p[2];
            memcpy(p, v + size_t(i) * stride, 8);
            sx += p[0];
            sy += p[1];
        }
        pair[0] = sx / float(d->vertexCount);
        pair[1] = sy / float(d->vertexCount);
    }
    uint32_t offset = GrFvfOffset(outFormat, bit);
    for (uint32_t i = 0; i < d->vertexCount; ++i)
        memcpy(v + size_t(i) * stride + offset, pair, 8);
}

void GrGeosetFillTexCoords(const GrGeoset* geoset, void* outVertices, GrFvf outFormat, uint32_t stride,
                           const float* uv, uint32_t textureSet) {
    // The given pair is used when uv is non-null; otherwise the averaged pair is used.
    WriteTexCoords(DataOf(geoset), outVertices, outFormat, stride, uv, textureSet, true);
}

void GrGeosetClearTexCoords(const GrGeoset* geoset, void* outVertices, GrFvf outFormat, uint32_t stride,
                            uint32_t textureSet) {
    // Writes zeros into the set.
    WriteTexCoords(DataOf(geoset), outVertices, outFormat, stride, nullptr, textureSet, false);
}

uint32_t GrGeosetGetActiveGroupCount(const GrGeoset* geoset) { return DataOf(geoset)->activeGroups; }
uint32_t GrGeosetGetIndexCount(const GrGeoset* geoset) { return DataOf(geoset)->indices.count; }
uint32_t GrGeosetGetMatrixLimit(const GrGeoset* geoset) { return DataOf(geoset)->matrixLimit; }
uint32_t GrGeosetGetActiveVertexCount(const GrGeoset* geoset) { return DataOf(geoset)->activeVertices; }
uint32_t GrGeosetGetVertexCount(const GrGeoset* geoset) { return DataOf(geoset)->vertexCount; }
GrFvf GrGeosetGetFormat(const GrGeoset* geoset) { return DataOf(geoset)->format; }
const uint32_t* GrGeosetGetMatrixCounts(const GrGeoset* geoset) { return DataOf(geoset)->matrixCounts.data; }
const uint32_t* GrGeosetGetMatrixIndices(const GrGeoset* geoset) { return DataOf(geoset)->matrixIndices.data; }
const void* GrGeosetGetVertices(const GrGeoset* geoset) { return DataOf(geoset)->vertices.data; }
const uint16_t* GrGeosetGetIndices(const GrGeoset* geoset) { return DataOf(geoset)->indices.data; }

// The returned pointers point into the geoset's current data, which GrGeosetSetIndices replaces.
void DdiGetGeosetIndices(uint32_t id, uint32_t* indexCount, const uint16_t** indices, uint32_t* activeVertexCount) {
    ASSERT(indexCount && indices && activeVertexCount);
    const GrGeosetData* d = DataOf(static_cast<GrGeoset*>(GrIdDeref(kGrIdGeoset, id)));
    *indexCount = d->indices.count;
    *indices = d->indices.data;
    *activeVertexCount = d->activeVertices;
}

void DdiGetGeosetVertices(uint32_t id, uint32_t* vertexCount, const void** vertices, uint32_t* format) {
    ASSERT(vertexCount && vertices && format);
    const GrGeosetData* d = DataOf(static_cast<GrGeoset*>(GrIdDeref(kGrIdGeoset, id)));
    *vertexCount = d->vertexCount;
    *vertices = d->vertices.data;
    *format = d->format;
}
