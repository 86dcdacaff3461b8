/*
 * Keeps, per device id, the models queued in the current batch and culls each queued model's parts
 * into sort-order buckets. GrModelQueue counts the model as queued and records it in its device's
 * row before any other test, so GrModelQueueClear, called at the batch end, finds and decrements
 * every model it counted, duplicates included. Between the two, the model's palette is refreshed
 * when needed, parts are culled against the model's view, and texture requests and perf counters
 * follow the parts queued.
 */
#include "GrModelQueue.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrDyn.h"
#include "GrModelLocal.h"
#include "GrModelMaterial.h"
#include "GrPerf.h"
#include "GrView.h"

// Per device id, the models queued on it in the current batch. The rows
// live for the process and keep their storage.
struct QueueRow {
    Array<GrModel*> models{16};
};
struct QueueRows {
    Array<QueueRow*> rows{16};
    ~QueueRows() {
        for (QueueRow* row : rows)
            delete row;
    }
};
static QueueRows s_queue;
static Array<QueueRow*>& s_rows = s_queue.rows;

enum : uint32_t {
    kPerfPaletteEntries = 1,
    kPerfModelParts = 10,
    kPerfPartsQueued = 11,
    kPerfTrianglesQueued = 12,
    kPerfVerticesQueued = 13,
};

// Grows the row table with nulls up to deviceId and creates the row on first use; a row is never
// freed before the process ends, so its model array keeps its storage across batches.
static QueueRow* RowOf(uint32_t deviceId) {
    while (s_rows.count <= deviceId)
        s_rows.Add(nullptr);
    if (!s_rows[deviceId])
        s_rows[deviceId] = new QueueRow;
    return s_rows[deviceId];
}

void GrModelQueue(uint32_t deviceId, GrModel* model, float* layerTriangles, uint32_t layerMask, uint32_t renderFlags,
                  Array<GrModelPart*>* buckets) {
    ASSERT(model && layerTriangles && buckets);
    ++model->queuedCount;
    RowOf(deviceId)->models.Add(model);
    // Bit layer & 31 of the mask decides whether parts are queued; a model outside the mask is
    // still counted as queued.
    if (!(layerMask >> (model->layer & 31) & 1))
        return;
    GrModelPalette& palette = model->palette;
    if (palette.dirty || palette.dynamicLinks.count)
        GrModelPaletteUpdate(model);
    ASSERT(model->view);
    uint32_t viewId;
    const GrPlane* planes;
    float depth;
    uint32_t occluderCount;
    const GrPlane* occluders;
    GrViewGetCullData(model->view, &viewId, &planes, &depth, &occluderCount, &occluders);
    const uint32_t level = GrDeviceGetDetailLevel(deviceId);
    const bool sixteenPass = (renderFlags & kGrRenderSortOrder16Pass) != 0;
    const bool dynamicOn = GrIsDynamicGeometryOn() != 0;
    uint32_t queued = 0, triangles = 0, vertices = 0;
    for (GrModelPart& part : model->parts) {
        if (!part.enabled || !GrModelMaterialIsDrawable(part.material) || (part.dynamic && !dynamicOn))
            continue;
        float distance;
        if (!GrBoundsCull(&part.bounds, planes, depth, occluderCount, occluders, &distance))
            continue;
        // The distance is stored, clamped to 0, even for a part then skipped for the wrong sort
        // pass.
        part.distance = distance < 0 ? 0 : distance;
        if ((part.sortOrder == 16) != sixteenPass)
            continue;
        uint32_t partTriangles, partVertices;
        if (part.geoset) {
            partTriangles = GrGeosetGetIndexCount(part.geoset) / 3;
            partVertices = GrGeosetGetActiveVertexCount(part.geoset);
        } else {
            uint32_t indexCount = part.dynamic->GetIndexCount();
            partVertices = part.dynamic->GetVertexCount();
            // Non-indexed dynamic geometry counts a triangle per three vertices: 0 indices and 9
            // vertices give 3.
            partTriangles = indexCount ? indexCount / 3 : partVertices / 3;
        }
        if (!partTriangles)
            continue;
        ASSERT(partVertices);
        part.viewId = int32_t(viewId);
        part.lightZone = model->lightZone;
        part.ownLightZone = model->ownLightZone;
        ASSERT(part.sortOrder < kGrRenderBucketCount);
        buckets[part.sortOrder].Add(&part);
        GrModelMaterialRequestTextures(part.material, deviceId, level, part.distance);
        // Layers 9 and above add no triangles to the counters.
        if (model->layer < kGrModelLayerCounters)
            layerTriangles[model->layer] += float(partTriangles);
        ++queued;
        triangles += partTriangles;
        vertices += partVertices;
    }
    GrPerfCount(kPerfPaletteEntries, palette.map.count + model->textureTransforms.count);
    GrPerfCount(kPerfModelParts, model->parts.count);
    GrPerfCount(kPerfPartsQueued, queued);
    GrPerfCount(kPerfTrianglesQueued, triangles);
    GrPerfCount(kPerfVerticesQueued, vertices);
}

void GrModelQueueClear(uint32_t deviceId) {
    if (deviceId >= s_rows.count || !s_rows[deviceId])
        return;
    Array<GrModel*>& models = s_rows[deviceId]->models;
    for (GrModel* model : models) {
        ASSERT(model->queuedCount);
        --model->queuedCount;
    }
    models.Clear();
}
