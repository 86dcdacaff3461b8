#include "AvFoot.h"
#include "Bench.h"
#include "ExeTime.h"
#include "GrBackEnd.h"
#include "GrDevice.h"
#include "GrDyn.h"
#include "Map.h"
#include "MapData.h"
#include "Prop.h"
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Footprints of 200 characters walking across a map of 12,288 units a side
// (16 footprint cells) for 10,000 frames of 1/60 s, a step every 0.35 s:
// each print is cut along the terrain's triangles and written into its
// cell's vertex set, a full cell overwriting its oldest prints in place.
// The yardstick is the same walk with every cell's vertex set rewritten
// whole after each print (all its vertices and indices), as a cell rebuilt
// from its prints would be. Both forms of the material: the plain one
// (20-byte vertices) and the shader one (56 bytes with the light frame).

namespace {

constexpr uint32_t kWalkers = 200;
constexpr uint32_t kFrames = 10000;
constexpr float kFrame = 1.0f / 60;
constexpr float kStep = 0.35f;
constexpr float kSpeed = 300;

struct Walker {
    Vec2 at, dir;
    float untilStep;
    uint32_t foot;
};

// What a rebuild of the cell would write: every vertex and index again.
void RewriteWhole(int32_t cx, int32_t cy) {
    AvFootCellInfo c;
    for (uint32_t i = 0; AvFootprintGetCell(i, &c); ++i) {
        if (c.x != cx || c.y != cy)
            continue;
        void* v = GrDynasetLockVertices(c.vertexSet, c.vertexCount);
        if (c.frames) {
            auto* out = static_cast<AvFootShaderVertex*>(v);
            for (uint32_t k = 0; k < c.vertexCount; ++k)
                out[k] = {c.vertices[k].position, c.frames[k], c.vertices[k].u, c.vertices[k].v};
        } else {
            std::memcpy(v, c.vertices, c.vertexCount * sizeof(AvFootVertex));
        }
        GrDynasetUnlockVertices(c.vertexSet, {0, 0, c.zLow}, {kAvFootCellSize, kAvFootCellSize, c.zHigh});
        GrDynasetSetIndices(c.vertexSet, c.indexCount, c.indices);
        return;
    }
}

double Walk(bool whole) {
    std::vector<Walker> walkers;
    for (uint32_t k = 0; k < kWalkers; ++k) {
        const float angle = float(k) * 2.3999632f;
        walkers.push_back({{std::cos(angle) * float(k) * 25, std::sin(angle) * float(k) * 25},
                           {std::cos(angle * 3), std::sin(angle * 3)},
                           float(k % 21) * kFrame,
                           k & 1});
    }
    const double start = BenchNow();
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        for (Walker& w : walkers) {
            w.at = {w.at.x + w.dir.x * kSpeed * kFrame, w.at.y + w.dir.y * kSpeed * kFrame};
            // Turn back at the edges of the walked square.
            if (std::fabs(w.at.x) > 5800)
                w.dir.x = -w.dir.x;
            if (std::fabs(w.at.y) > 5800)
                w.dir.y = -w.dir.y;
            w.untilStep -= kFrame;
            if (w.untilStep > 0)
                continue;
            w.untilStep += kStep;
            w.foot ^= 1;
            const Vec3 foot{w.at.x, w.at.y, 0};
            AvFootprintAdd({w.at.x, w.at.y, 0, 0}, foot, {w.dir, 1, 2 + w.foot});
            if (!whole)
                continue;
            RewriteWhole(int32_t(std::floor(w.at.x / kAvFootCellSize)), int32_t(std::floor(w.at.y / kAvFootCellSize)));
        }
    }
    return BenchNow() - start;
}

}  // namespace

BENCH(Footprints) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    HGrDevice device = GrDeviceCreate(kGrBackEndNull, 0, nullptr);
    GrDeviceSetMode(device, 2);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    const MapSize size = {12288, 12288};
    MapSetCurrent(MapCreateDefault(kMapContextClient, &size, &progress));
    // A first walk, unmeasured: the cells' arrays and the device's buffers
    // reach their sizes.
    AvFootprintInit();
    Walk(false);
    AvFootprintShutdown();
    // The device's capability word chooses the form at the start.
    for (uint32_t caps : {0u, 0x8000u | 0x800000u}) {
        GrDeviceSetSetting(device, 2, 19, caps);
        for (bool whole : {false, true}) {
            AvFootprintInit();
            const double seconds = Walk(whole);
            char label[160];
            std::snprintf(label, sizeof label, "footprints (%s form): %s", AvFootprintShaderForm() ? "shader" : "plain",
                          whole ? "the same walk, each cell's vertex set rewritten whole per print"
                                : "200 characters walking 10,000 frames, rings rewritten in place");
            BenchPrint(label, kFrames, 0, seconds);
            AvFootprintShutdown();
        }
    }
    MapSetCurrent(nullptr);
    HandleClose(device);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}
