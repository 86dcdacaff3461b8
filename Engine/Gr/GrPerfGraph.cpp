/*
 * Keeps performance graphs as id objects that a back end's overlay reads. Creation checks its
 * arguments, copies the title, series names, colours, range and toggle names into a registered
 * object, and wraps it in a handle. Setting values stores one float per series and queues a packet
 * for the default device. The overlay then reads a graph by id through the Ddi calls and writes
 * its toggle mask back.
 */
#include "GrPerfGraph.h"
#include "Array.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrId.h"
#include "GrPacket.h"
#include "Mem.h"
#include "Str.h"

static constexpr uint32_t kGraphKey = HandleKey('g', 'r', 'p', 'g');
// Toggles are bits of the int32 mask that the overlay writes, so at most 32 fit.
static constexpr uint32_t kToggleLimit = 32;

namespace {

// Registers itself as an id object of type kGrIdPerfGraph on construction, and frees its copied
// strings on destruction.
class CIGrPerfGraph : public CIGrIdObject {
public:
    CIGrPerfGraph() { GrIdRegister(this, kGrIdPerfGraph); }
    ~CIGrPerfGraph() override {
        MemFree(name);
        for (wchar_t* text : seriesNames)
            MemFree(text);
        for (wchar_t* text : toggleNames)
            MemFree(text);
    }

    wchar_t* name = nullptr;
    Array<wchar_t*> seriesNames;
    Array<uint32_t> seriesColours;
    float range[2] = {};
    Array<wchar_t*> toggleNames;
    // Every bit is set, so every toggle starts shown.
    int32_t toggleMask = -1;  // all on
    // One value per series, starting at 0; packets point at this storage.
    Array<float> values;
};

}  // namespace

HGrPerfGraph GrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount, const wchar_t* const* seriesNames,
                               const uint32_t* seriesColours, const float range[2], uint32_t toggleCount,
                               const wchar_t* const* toggleNames) {
    bool valid = title && seriesCount && seriesNames && seriesColours && range && toggleCount <= kToggleLimit &&
                 (toggleNames || !toggleCount);
    ASSERT(valid);
    if (!valid)
        return nullptr;
    auto* graph = new CIGrPerfGraph;
    graph->name = StrDupW(title);
    for (uint32_t i = 0; i < seriesCount; ++i) {
        graph->seriesNames.Add(StrDupW(seriesNames[i]));
        graph->seriesColours.Add(seriesColours[i]);
        graph->values.Add(0.0f);
    }
    graph->range[0] = range[0];
    graph->range[1] = range[1];
    for (uint32_t i = 0; i < toggleCount; ++i)
        graph->toggleNames.Add(StrDupW(toggleNames[i]));
    return HandleCreate(graph, "HGrPerfGraph", kGraphKey, nullptr, nullptr);
}

void GrPerfGraphSetValues(HGrPerfGraph handle, const float* values) {
    auto* graph = static_cast<CIGrPerfGraph*>(GrIdFromHandle(kGrIdPerfGraph, handle));
    ASSERT(values);
    // Reads as many floats as the graph has series, so the caller's array must hold that many.
    for (uint32_t i = 0; i < graph->values.count; ++i)
        graph->values[i] = values[i];
    uint32_t device = GrDeviceGetDefaultId();
    if (device == kGrIdNone)
        return;  // no back end to show it
    auto* packet = static_cast<GrPacketPerfGraphRecord*>(GrDeviceAllocPacket(device, 2, sizeof(GrPacketPerfGraphRecord)));
    packet->header.type = kGrPacketPerfGraph;
    packet->graphId = graph->id;
    // The packet holds the address of the stored values, not a copy of them.
    packet->values = graph->values.data;
}

void GrDdiPerfGraphGetInfo(uint32_t graphId, GrPerfGraphInfo* info) {
    ASSERT(info);
    if (!GrIdIsLive(kGrIdPerfGraph, graphId)) {
        info->seriesCount = 0;
        info->toggleCount = 0;
        return;
    }
    auto* graph = static_cast<CIGrPerfGraph*>(GrIdDeref(kGrIdPerfGraph, graphId));
    info->name = graph->name;
    info->seriesCount = graph->seriesNames.count;
    info->seriesNames = graph->seriesNames.data;
    info->seriesColours = graph->seriesColours.data;
    info->range = graph->range;
    info->toggleCount = graph->toggleNames.count;
    info->toggleNames = graph->toggleNames.data;
    info->toggleMask = graph->toggleMask;
}

void GrDdiPerfGraphSetToggles(uint32_t graphId, int32_t mask) {
    // Unlike GetInfo, this does not check liveness, so graphId must be live.
    static_cast<CIGrPerfGraph*>(GrIdDeref(kGrIdPerfGraph, graphId))->toggleMask = mask;
}
