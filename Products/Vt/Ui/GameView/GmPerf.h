#pragma once
#include "EvtApi.h"
#include "FrApi.h"
#include "GrPerfGraph.h"
#include <cstdint>

// The performance display: a developer overlay with a line of figures
// refreshed once a second (graphics counters, the network rate, the game
// server's CPU load) and a graph of the sound system's counters. The game
// view makes it as its child 7 "Perf" with the "perf" switch. Several
// displays share one refresh timer and one graph. Main event context only.

// What the display reads and the timer it runs on, as one table of the
// real functions; tests put doubles in their place.
struct GmPerfServices {
    void (*timerCreate)(EvtHandler callback, uint32_t data, float seconds);
    void (*timerCancel)(EvtHandler callback, uint32_t data);
    uint32_t (*graphicsReport)(uint32_t counter, uint32_t kind);
    uint32_t (*byteRate)(uint32_t meter);  // bytes per second, meter 0 in, 1 out
    float (*serverCpuLoad)();              // 0 to 1
    uint32_t (*soundStat)(uint32_t kind);
    HGrPerfGraph (*graphCreate)(const wchar_t* title, uint32_t count, const wchar_t* const* names,
                                const uint32_t* colours, const float range[2]);
    void (*graphSet)(HGrPerfGraph graph, const float* values);
    void (*graphClose)(HGrPerfGraph graph);
};
const GmPerfServices* GmPerfGetServices();
// null puts the real ones back.
void GmPerfSetServices(const GmPerfServices* services);

uintptr_t GmPerfDisplayProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The refresh: builds the figures and has every display decode them; the
// timer's callback, which starts its own next run a second later.
void GmPerfRefresh(const EvtInfo* info, const void* payload);

// The live displays and the shared graph (0 when none); what a display
// shows (empty until its first figures have been decoded).
uint32_t GmPerfDisplayCount();
HGrPerfGraph GmPerfGetGraph();
const wchar_t* GmPerfGetText(HFrame display);
