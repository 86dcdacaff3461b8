#pragma once
#include <cstdint>
#include "Handle.h"

// Performance graphs that a back end's overlay draws: a title, named and
// coloured series, a value range and up to 32 named toggles. Each graph is
// an id object of type 6.

using HGrPerfGraph = HHandle;  // type "HGrPerfGraph", access key 'grpg'

// Everything is copied. Null after a failed check (the check asserts).
HGrPerfGraph GrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount, const wchar_t* const* seriesNames,
                               const uint32_t* seriesColours, const float range[2], uint32_t toggleCount,
                               const wchar_t* const* toggleNames);
// One value per series: stored, then sent to the default device (packet
// 30 in queue 2, carrying the graph's id and the address of its values).
void GrPerfGraphSetValues(HGrPerfGraph graph, const float* values);

// What a back end's overlay reads of a graph (callback slots 21 and 22).
struct GrPerfGraphInfo {
    const wchar_t* name;
    uint32_t seriesCount;
    const wchar_t* const* seriesNames;
    const uint32_t* seriesColours;
    const float* range;  // minimum, maximum
    uint32_t toggleCount;
    const wchar_t* const* toggleNames;
    int32_t toggleMask;
};
// For an id that is no longer live only the two counts are written, as 0.
void GrDdiPerfGraphGetInfo(uint32_t graphId, GrPerfGraphInfo* info);
// The overlay's toggles: bit n on shows toggle n.
void GrDdiPerfGraphSetToggles(uint32_t graphId, int32_t mask);
