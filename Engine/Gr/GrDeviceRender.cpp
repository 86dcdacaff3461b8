/*
 * Turns a list of models into draw batches on the device's queue. GrDeviceRender clears the shared
 * buckets, has every model queue its parts into them, and hands them to GrDeviceRenderBuckets.
 * That function first records each shader's and each texture set's nearest part distance, then
 * sorts every bucket by that bucket's rule and flattens buckets 1 upward into one list. The list
 * is cut into runs by light selection, and each run becomes one batch packet followed by shader,
 * texture-set and draw sub-packets. The buckets, the distance tables and the list are file-level
 * statics that every call reuses and overwrites.
 */
#include "GrDeviceRender.h"
#include "EdError.h"
#include "GrDeviceLocal.h"
#include "GrDyn.h"
#include "GrFvf.h"
#include "GrLight.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "GrModelQueue.h"
#include "GrPacket.h"
#include "GrPerf.h"
#include <cstring>
#include <limits>

// Process-wide and kept from call to call, so that a steady frame
// allocates nothing.
static Array<GrModelPart*>* s_buckets;
// Indexed directly by id and padded by Grow, so every id found in the buckets has an entry before
// CompareItems or AppendBatch reads it. Without kGrRenderKeepGroupDistances, infinity marks an id
// that no part used this call.
static Array<float> s_shaderDistance{64};      // by shader id: the nearest item's distance
static Array<float> s_textureSetDistance{64};  // by texture-set id

// A part with the bucket it came from; AppendBatch uses the bucket to number draw groups.
struct RenderItem {
    GrModelPart* part;
    uint32_t bucket;
};
// Every part of one call in final draw order: bucket 1's sorted parts first, then bucket 2's, and
// so on.
static Array<RenderItem> s_list{64};

namespace {
// Frees the lazily allocated bucket array at process exit.
struct BucketsOwner {
    ~BucketsOwner() { delete[] s_buckets; }
} s_bucketsOwner;
}  // namespace

// Pads with fill until id is a valid index. For example, count 3 and id 5 add three entries, at
// indices 3, 4 and 5.
static void Grow(Array<float>& distances, uint32_t id, float fill) {
    while (distances.count <= id)
        distances.Add(fill);
}

// Walks buckets from the last down to 1, skipping bucket 0, and gives each shader and texture set
// its smallest part distance. With kGrRenderKeepGroupDistances the old values stay, and ids new
// this call get 0, so they sort as nearest.
static void ComputeGroupDistances(Array<GrModelPart*>* buckets, uint32_t flags) {
    bool keep = flags & kGrRenderKeepGroupDistances;
    if (!keep) {
        for (float& d : s_shaderDistance)
            d = std::numeric_limits<float>::infinity();
        for (float& d : s_textureSetDistance)
            d = std::numeric_limits<float>::infinity();
    }
    float fill = keep ? 0.0f : std::numeric_limits<float>::infinity();
    // b is unsigned, so the test b >= 1 is what stops the loop: once b reaches 0 it fails, before
    // any wrap.
    for (uint32_t b = kGrRenderBucketCount - 1; b >= 1; --b) {
        for (GrModelPart* part : buckets[b]) {
            Grow(s_shaderDistance, part->shaderId, fill);
            Grow(s_textureSetDistance, part->textureSetId, fill);
            if (keep)
                continue;
            if (part->distance < s_shaderDistance[part->shaderId])
                s_shaderDistance[part->shaderId] = part->distance;
            if (part->distance < s_textureSetDistance[part->textureSetId])
                s_textureSetDistance[part->textureSetId] = part->distance;
        }
    }
}

enum SortRule { kStateByDistance, kBackToFront, kStateById };

// Buckets 0 to 3 group by state in order of nearest use, and 12 to 14 group by state ids alone.
// Every other bucket draws farthest first.
static SortRule RuleOf(uint32_t bucket) {
    if (bucket <= 3)
        return kStateByDistance;
    if (bucket >= 12 && bucket <= 14)
        return kStateById;
    return kBackToFront;
}

static int Compare(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }
static int CompareFloat(float a, float b) { return a < b ? -1 : a > b ? 1 : 0; }

// Orders by shader, then texture set, then view, so parts that share state sit together and
// AppendBatch emits fewer shader and texture-set packets.
static int CompareIds(const GrModelPart* a, const GrModelPart* b) {
    if (int c = Compare(a->shaderId, b->shaderId))
        return c;
    if (int c = Compare(a->textureSetId, b->textureSetId))
        return c;
    return Compare(uint32_t(a->viewId), uint32_t(b->viewId));
}

// Negative when a goes before b.
static int CompareItems(SortRule rule, const GrModelPart* a, const GrModelPart* b) {
    switch (rule) {
    case kStateByDistance: {
        // Shaders whose nearest part is closer come first. The id comparison after the distance
        // keeps two shaders at equal distance from interleaving. Texture sets follow the same
        // pattern inside a shader.
        if (int c = CompareFloat(s_shaderDistance[a->shaderId], s_shaderDistance[b->shaderId]))
            return c;
        if (int c = Compare(a->shaderId, b->shaderId))
            return c;
        if (int c = CompareFloat(s_textureSetDistance[a->textureSetId], s_textureSetDistance[b->textureSetId]))
            return c;
        if (int c = Compare(a->textureSetId, b->textureSetId))
            return c;
        return Compare(uint32_t(a->viewId), uint32_t(b->viewId));
    }
    case kBackToFront:
        // The arguments are swapped so the larger distance comes first: a part at 10 goes before
        // one at 4.
        if (int c = CompareFloat(b->distance, a->distance))
            return c;
        return CompareIds(a, b);
    case kStateById:
        return CompareIds(a, b);
    }
    return 0;
}

// In place, the middle element as pivot; items equal in every key end up
// in no defined order.
static void Sort(SortRule rule, GrModelPart** items, int32_t low, int32_t high) {
    // Hoare partition. After the inner loop, items low..j compare no greater than the pivot, items
    // i..high compare no less, and j < i. Looping on the larger side keeps the recursion depth
    // near log2 of the count.
    while (low < high) {
        GrModelPart* pivot = items[low + (high - low) / 2];
        int32_t i = low, j = high;
        while (i <= j) {
            // Both scans stop at an item equal to the pivot, so neither can run past the range.
            while (CompareItems(rule, items[i], pivot) < 0)
                ++i;
            while (CompareItems(rule, items[j], pivot) > 0)
                --j;
            if (i <= j) {
                GrModelPart* t = items[i];
                items[i] = items[j];
                items[j] = t;
                ++i;
                --j;
            }
        }
        // Recurse into the smaller side so that the stack stays shallow.
        if (j - low < high - i) {
            Sort(rule, items, low, j);
            low = i;
        } else {
            Sort(rule, items, i, high);
            high = j;
        }
    }
}

// A part gets lights only under a debug view or when its shader flags hold 0x80000. Even then it
// needs static geometry, or dynamic geometry whose format carries normals.
static bool WantsLights(const CIGrDevice* device, const GrModelPart* part) {
    if (!device->debugView && !(part->shaderFlags & 0x80000))
        return false;
    return part->dynamicId == -1 || (part->dynamic->GetVertexFormat() & GR_FVF_NORMAL);
}

// Chooses the lights from start on; the index after the run's last item.
static uint32_t ChooseLights(CIGrDevice* device, uint32_t start) {
    // slots accumulates across the run, so each GrLightSelect call sees the light slots that
    // earlier parts of the same batch already took.
    uint32_t slots = 0;
    for (uint32_t i = start; i < s_list.count; ++i) {
        GrModelPart* part = s_list[i].part;
        if (!WantsLights(device, part)) {
            // Unlit parts join the run with an empty mask and never end it.
            part->lightMask = 0;
            continue;
        }
        uint32_t mask = 0;
        uint32_t chosen = GrLightSelect(device->id, part->lightZone, part->ownLightZone, &part->bounds, 1, &mask, &slots);
        part->lightMask = mask;
        // A refused first item still goes: its run has nothing else to give
        // up, and ending there would leave an empty batch.
        if (!chosen && i != start)
            return i;
    }
    return s_list.count;
}

// Appends a zero-filled packet of T's size, sets its type and adds the size to the batch's running
// total.
template <class T>
static T* Append(CIGrDevice* device, uint32_t type, uint32_t* total) {
    auto* packet = static_cast<T*>(GrDeviceAppend(device, sizeof(T)));
    packet->header.type = type;
    *total += sizeof(T);
    return packet;
}

static bool SortsBackToFront(uint32_t bucket) { return RuleOf(bucket) == kBackToFront; }

// Writes one batch packet for s_list[start..end). Shader and texture-set packets appear only when
// the id differs from the previous item's, so the sort decides how many are written. totalSize
// covers the header and every sub-packet.
static void AppendBatch(CIGrDevice* device, uint32_t start, uint32_t end, uint32_t ambient) {
    ASSERT(end > start);
    auto* header = static_cast<GrPacketBatchRecord*>(GrDeviceAppend(device, sizeof(GrPacketBatchRecord)));
    header->header.type = kGrPacketDrawBatch;
    header->ambient = ambient;
    // Appending may move the queue: remember the header by its offset.
    Array<uint8_t>& queue = device->queues[device->phase == 2 ? 0 : 2];
    size_t headerAt = reinterpret_cast<uint8_t*>(header) - queue.data;
    uint32_t total = sizeof(GrPacketBatchRecord);
    uint32_t group = 0, previousBucket = 0;
    const GrModelPart* previous = nullptr;
    for (uint32_t i = start; i < end; ++i) {
        GrModelPart* part = s_list[i].part;
        uint32_t bucket = s_list[i].bucket;
        if (!previous || part->shaderId != previous->shaderId) {
            auto* shader = Append<GrPacketShaderRecord>(device, kGrPacketShader, &total);
            shader->shaderId = part->shaderId;
            shader->shaderFlags = part->shaderFlags;
        }
        if (!previous || part->textureSetId != previous->textureSetId) {
            auto* set = Append<GrPacketTextureSetRecord>(device, kGrPacketTextureSet, &total);
            set->textureSetId = part->textureSetId;
            // The texture set's nearest distance, as computed by ComputeGroupDistances.
            set->priority = s_textureSetDistance[part->textureSetId];
        }
        // group and previousBucket both start at 0, and no listed item is in bucket 0, so the
        // first draw is group 1. A change of bucket starts a new group, and in back-to-front
        // buckets every draw gets its own.
        if (bucket != previousBucket || SortsBackToFront(bucket))
            ++group;
        bool dynamic = part->dynamicId != -1;
        auto* draw = Append<GrPacketDrawRecord>(device, dynamic ? kGrPacketDrawDynamic : kGrPacketDrawGeoset, &total);
        draw->modelId = part->modelId;
        draw->part = part->index;
        draw->geometryId = dynamic ? part->dynamicId : part->geosetId;
        draw->viewId = part->viewId;
        draw->materialFlags = part->materialFlags;
        uint32_t colour;
        memcpy(&colour, part->colour, 4);
        // Halves each 8-bit channel: 0xFF804020 becomes 0x7F402010. The mask drops the bit shifted
        // in from the neighbouring byte.
        if (part->materialFlags & 0x2000)
            colour = (colour >> 1) & 0x7F7F7F7Fu;
        draw->colour = colour;
        draw->group = group;
        draw->lightMask = part->lightMask;
        // The packet carries only a pointer to the part's constants and their count.
        draw->constants = part->constants.data;
        draw->constantCount = part->constants.count;
        previous = part;
        previousBucket = bucket;
    }
    auto* batch = reinterpret_cast<GrPacketBatchRecord*>(queue.data + headerAt);
    batch->totalSize = total;
}

// Distances are computed first because sorting buckets 1 to 3 reads them. ambient is fetched once
// and stamped on every batch. Empty buckets append nothing, not even a batch header.
void GrDeviceRenderBuckets(CIGrDevice* device, Array<GrModelPart*>* buckets, uint32_t flags) {
    ComputeGroupDistances(buckets, flags);
    ASSERT(buckets[0].count == 0);
    s_list.Clear();
    for (uint32_t b = 1; b < kGrRenderBucketCount; ++b) {
        Array<GrModelPart*>& bucket = buckets[b];
        if (bucket.count > 1)
            Sort(RuleOf(b), bucket.data, 0, int32_t(bucket.count) - 1);
        for (GrModelPart* part : bucket)
            s_list.Add(RenderItem{part, b});
    }
    if (!s_list.count)
        return;
    uint32_t ambient = GrLightGetAmbient();
    // ChooseLights never refuses the first item of a run, so each end lies beyond start and the
    // loop always advances.
    for (uint32_t start = 0; start < s_list.count;) {
        uint32_t end = ChooseLights(device, start);
        AppendBatch(device, start, end, ambient);
        start = end;
    }
}

// Opens the batch before queuing, then adds 1 to perf counter 0 and modelCount to counter 8.
void GrDeviceRender(HGrDevice handle, uint32_t modelCount, const HGrModel* models, uint32_t flags) {
    CIGrDevice* device = GrDeviceResolve(handle);
    ASSERT(models || !modelCount);
    GrDeviceBeginBatch(device);
    GrPerfCount(0, 1);
    GrPerfCount(8, modelCount);
    // Allocated on first use and kept. Each call clears every bucket, then every model appends its
    // parts, passing ~0u and the device's layerTriangles counters.
    if (!s_buckets) {
        s_buckets = new Array<GrModelPart*>[kGrRenderBucketCount];
        for (uint32_t b = 0; b < kGrRenderBucketCount; ++b)
            s_buckets[b].step = 64;
    }
    for (uint32_t b = 0; b < kGrRenderBucketCount; ++b)
        s_buckets[b].Clear();
    for (uint32_t m = 0; m < modelCount; ++m)
        GrModelQueue(device->id, GrModelFromHandle(models[m]), device->layerTriangles, ~0u, flags, s_buckets);
    GrDeviceRenderBuckets(device, s_buckets, flags);
}
