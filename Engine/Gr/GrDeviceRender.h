#pragma once
#include "Array.h"
#include "GrDevice.h"
#include <cstdint>

// Frame rendering: the world, the UI's 3-D views and the effects draw
// models through one call, which queues the models' parts into seventeen
// buckets, orders every bucket by its own rule, gives every part its lights
// and hands the result to the back end as draw batches (packet 21 with its
// sub-packets 22 to 25). Interactive thread only.

using HGrModel = HHandle;
struct GrModelPart;
class CIGrDevice;

enum : uint32_t {
    kGrRenderKeepGroupDistances = 0x1,  // reuse the previous call's texture priorities
};

// device null: the default device. flags go on to every model's queuing.
void GrDeviceRender(HGrDevice device, uint32_t modelCount, const HGrModel* models, uint32_t flags);

// The part after the models are queued: orders the buckets (bucket 0 must
// be empty) and appends the batches to the device's open batch. For the
// layer's own drawing paths and for tests that build their parts.
void GrDeviceRenderBuckets(CIGrDevice* device, Array<GrModelPart*>* buckets, uint32_t flags);
