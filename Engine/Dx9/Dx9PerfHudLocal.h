#pragma once
#include <cstdint>
#include "Array.h"
#include "Dx9PerfHud.h"

// The overlay's records, for its own code and its tests.

struct IDirect3DTexture9;

struct Dx9HudVertex {  // XYZRHW | DIFFUSE
    float x, y, z, rhw;
    uint32_t colour;
};
struct Dx9HudTexVertex {  // XYZRHW | DIFFUSE | TEX1
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Dx9HudVertex) == 20 && sizeof(Dx9HudTexVertex) == 28);

enum : uint32_t {
    kDx9HudHeader,
    kDx9HudValues,
    kDx9HudLegend,
    kDx9HudToggles,
    kDx9HudLabelKinds,
};
constexpr uint32_t kDx9HudLineHeight = 16;
constexpr uint32_t kDx9HudLabelWidth = 128;

struct Dx9HudLabels {
    IDirect3DTexture9* texture;  // null: not made, or refused
    uint32_t height;             // texels
    Array<Dx9HudTexVertex> quads{64};  // six vertices per label
};

struct Dx9PerfGraph {
    uint32_t id;
    uint32_t width, height;  // of the back buffer the layout was made for
    uint32_t dirty;
    float left, top, right, bottom;
    Dx9HudLabels labels[kDx9HudLabelKinds];
    uint32_t seriesCount;
    Array<Dx9HudVertex>* series;  // one line strip per series
    uint32_t ring;                // the vertex the next sample sets
    Array<Dx9HudVertex> lines{64};  // frame, grid, boxes and checks
    float minimum, maximum;
    uint32_t* colours;
    uint32_t toggleCount;
    uint32_t toggleMask;
};

struct Dx9PerfHud {
    Dx9Device* device;
    uint32_t current;  // perf graph id; 0 none
    Array<Dx9PerfGraph*> graphs{16};  // by perf graph id; entry 0 stays empty
    uint32_t visible;
};

// Builds the graph's vertices for a back buffer of width x height.
void Dx9PerfGraphLayout(Dx9PerfHud* hud, Dx9PerfGraph* graph, uint32_t width, uint32_t height);
// The text of value label i (1-10) of a range.
void Dx9PerfHudValueLabel(char* out, uint32_t size, float minimum, float maximum, uint32_t i);
// A texture of lines of text, 128 texels wide: white, with the text's
// coverage in alpha. Null when Direct3D refuses the texture.
IDirect3DTexture9* Dx9PerfHudMakeLabels(Dx9Device* device, const wchar_t* const* lines, uint32_t count,
                                        uint32_t* height);
