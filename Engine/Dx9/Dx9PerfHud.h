#pragma once
#include <cstdint>

// The performance overlay: the front end's performance graphs drawn over
// the frame, one graph at a time, with a frame, a grid, one line per
// series, value labels, a legend and the graph's toggles, which the user
// switches with the keyboard. The texts are drawn once per graph with GDI
// into small textures. Everything runs on the thread that executes the
// device's packets (and pumps its window).

struct Dx9Device;
struct Dx9PerfHud;
struct GrPacket;

// Made by the first packet 14 that shows it; the graphs go with it.
Dx9PerfHud* Dx9PerfHudCreate(Dx9Device* device);
void Dx9PerfHudDestroy(Dx9PerfHud* hud);
void Dx9PerfHudSetVisible(Dx9PerfHud* hud, bool visible);
bool Dx9PerfHudVisible(const Dx9PerfHud* hud);

// Packet 14: 1 makes or shows the device's overlay, 0 hides it. A GrResult.
uint32_t Dx9PerfHudShow(Dx9Device* device, uint32_t show);
// Packet 30: one sample per series of a graph, which is made on its first
// sample. Ignored while the device has no overlay. A GrResult.
uint32_t Dx9PerfHudSample(Dx9Device* device, const GrPacket* packet);
// Packet 28 of kind 6: the graph goes; the next one becomes current if it
// was.
void Dx9PerfHudRelease(Dx9PerfHud* hud, uint32_t graphId);
// The next (or previous) graph becomes current, wrapping around.
void Dx9PerfHudCycle(Dx9PerfHud* hud, bool backwards);
// "0"-"9" and "a"-"v" switch toggles 0-31 of the current graph.
void Dx9PerfHudKey(Dx9PerfHud* hud, uint32_t character);
// Draws the current graph in a scene of its own, when visible.
void Dx9PerfHudDraw(Dx9PerfHud* hud);
// The perf graph id of the current graph, 0 for none.
uint32_t Dx9PerfHudCurrent(const Dx9PerfHud* hud);
