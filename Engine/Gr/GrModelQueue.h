#pragma once
#include "Array.h"
#include <cstdint>

// The render queue of models per device.
class GrModel;
struct GrModelPart;

enum : uint32_t {
    kGrRenderBucketCount = 17,  // sort orders 1 to 16; bucket 0 stays empty
    kGrModelLayerCounters = 9,
    kGrRenderSortOrder16Pass = 0x2,  // render flag: only the parts of sort order 16
};

// Queues the model on a device for the frame: the model counts as queued
// (it may not change or close) until the device's batch ends. When its
// layer is in the mask, its parts are culled against its view and the
// visible ones appended to buckets[sortOrder] (kGrRenderBucketCount lists).
// layerTriangles: the device's per-layer triangle counters
// (kGrModelLayerCounters of them; higher layers count nowhere).
void GrModelQueue(uint32_t deviceId, GrModel* model, float* layerTriangles, uint32_t layerMask, uint32_t renderFlags,
                  Array<GrModelPart*>* buckets);
// The end of every batch of the device and its destruction: every model of
// the device's row leaves it.
void GrModelQueueClear(uint32_t deviceId);
