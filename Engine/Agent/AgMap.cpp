#include "AgLocal.h"
#include "EdError.h"
#include <algorithm>
#include <cmath>
#include <new>

// The cell map: square cells of 2048 units, each with the bit set of the
// agents that overlap it, so that an agent finds its neighbours by the
// cells it covers instead of by looking at every agent. Layer 0 holds
// bodies, layer 1 every placed agent.

static uint32_t CellCount(const AgCells& grid) {
    return uint32_t(grid.r[2] - grid.r[0]) * uint32_t(grid.r[3] - grid.r[1]);
}

static void FreeLayer(Array<ArrayBits>* layer) {
    for (ArrayBits& cell : *layer)
        cell.~ArrayBits();
    layer->Free();
}

void AgMapFree(AgMap* map) {
    FreeLayer(&map->layers[0]);
    FreeLayer(&map->layers[1]);
    map->grid = {};
}

void AgMapSetGrid(AgMap* map, const AgCells& grid) {
    ASSERT(grid.r[2] >= grid.r[0] && grid.r[3] >= grid.r[1]);
    AgMapFree(map);
    map->grid = grid;
    uint32_t n = CellCount(grid);
    for (Array<ArrayBits>& layer : map->layers) {
        layer.Make(n);
        for (ArrayBits& cell : layer)
            new (&cell) ArrayBits();
    }
}

// Float to a cell bound without overflow: positions are inside the world
// bounds, far inside the range of an int.
static int32_t CellIndex(float v) {
    return int32_t(std::clamp(v, -1e6f, 1e6f));
}

AgCellRect AgCellsOf(const AgPos& p, float extent) {
    return {{CellIndex(std::ceil((p.x - extent) / kAgCellSize)) - 1,
             CellIndex(std::ceil((p.y - extent) / kAgCellSize)) - 1,
             CellIndex(std::floor((p.x + extent) / kAgCellSize)) + 1,
             CellIndex(std::floor((p.y + extent) / kAgCellSize)) + 1}};
}

AgCells AgCellsClip(const AgMap* map, const AgCellRect& rect) {
    AgCells clipped;
    for (int i = 0; i < 4; ++i) {
        int32_t low = map->grid.r[i & 1], high = map->grid.r[2 + (i & 1)];
        clipped.r[i] = int8_t(std::clamp(rect.r[i], low, high));
    }
    ASSERT(clipped.r[2] >= clipped.r[0] && clipped.r[3] >= clipped.r[1]);
    if (clipped.r[2] == clipped.r[0] || clipped.r[3] == clipped.r[1])
        return {};
    return clipped;
}

template <class Visit>
static void ForEachCell(AgMap* map, uint32_t layer, const AgCells& cells, Visit&& visit) {
    const AgCells& g = map->grid;
    uint32_t width = uint32_t(g.r[2] - g.r[0]);
    for (int32_t y = cells.r[1]; y < cells.r[3]; ++y)
        for (int32_t x = cells.r[0]; x < cells.r[2]; ++x)
            visit(&map->layers[layer][uint32_t(y - g.r[1]) * width + uint32_t(x - g.r[0])]);
}

bool AgMapMoveAgent(AgMap* map, uint32_t layer, AgentId agent, AgCells* stored, const AgCellRect& rect) {
    AgCells cells = AgCellsClip(map, rect);
    if (cells == *stored)
        return false;
    ForEachCell(map, layer, *stored, [agent](ArrayBits* set) {
        if (ArrayBitsTest(*set, agent))
            ArrayBitsSetField(set, agent, 1, 0);
    });
    ForEachCell(map, layer, cells, [agent](ArrayBits* set) { ArrayBitsSetField(set, agent, 1, 1); });
    *stored = cells;
    return true;
}

const ArrayBits& AgMapQuery(uint32_t world, uint32_t layer, const AgCells& cells) {
    ASSERT(layer <= 1);
    AgContext* context = AgContextGet();
    ArrayBits* result = layer ? &context->query1 : &context->query0;
    AgMap* map = &context->worlds[world].map;
    result->Clear();
    ForEachCell(map, layer, AgCellsClip(map, {{cells.r[0], cells.r[1], cells.r[2], cells.r[3]}}),
                [result](ArrayBits* set) { ArrayBitsOr(result, *set); });
    return *result;
}

uint32_t AgBitsNext(const ArrayBits& bits, uint32_t first) {
    if (first == 0xffffffffu)
        return first;
    return ArrayBitsFindNext(bits, first / 32, ~0u << (first % 32));
}

bool AgInsideGrid(const AgMap* map, const AgPos& p) {
    const AgCells& g = map->grid;
    return p.x >= g.r[0] * kAgCellSize && p.x <= g.r[2] * kAgCellSize && p.y >= g.r[1] * kAgCellSize &&
           p.y <= g.r[3] * kAgCellSize;
}

// Free distance from the square of half-size extent around v to the edge
// of the cells ahead on one axis.
static float AheadDistance(float v, float p, float extent, int32_t low, int32_t high) {
    float d = v > 0 ? high * kAgCellSize - (p + extent) : (p - extent) - low * kAgCellSize;
    return std::max(d, 0.0f);
}

bool AgAgentUpdateCells(AgAgentRec* agent, uint32_t t, const AgPos& p) {
    agent->crossTime = 0;
    AgContext* context = AgContextGet();
    float extent = 0.5f * context->types[agent->type].margin + agent->collisionRadius;
    bool placed = AgPosIsSet(p) && (agent->flags & kAgFlagPlaced);
    bool body = placed && !(agent->flags & kAgFlagNoBody);
    const AgCellRect none = {};
    AgCellRect cells = placed ? AgCellsOf(p, extent) : none;
    AgMap* map = &context->worlds[agent->world].map;
    bool changed = false;
    if (AgCellsClip(map, body ? cells : none) != agent->body)
        changed |= AgMapMoveAgent(map, 0, agent->id, &agent->body, body ? cells : none);
    if (AgCellsClip(map, cells) != agent->presence)
        changed |= AgMapMoveAgent(map, 1, agent->id, &agent->presence, cells);
    if (!placed)
        return changed;
    // The body's cells are the presence's whenever there is a body, so the
    // presence rectangle alone bounds the time to the next crossing.
    uint32_t soonest = 0;
    for (int axis = 0; axis < 2; ++axis) {
        float v = agent->velocity[axis];
        if (v == 0)
            continue;
        float position = axis ? p.y : p.x;
        float distance = AheadDistance(v, position, extent, cells.r[axis], cells.r[2 + axis]);
        double ms = std::ceil(double(distance) * 1000.0 / std::fabs(double(v)));
        uint32_t delay = uint32_t(std::clamp(ms, 1.0, double(kAgCheckCap)));
        if (!soonest || delay < soonest)
            soonest = delay;
    }
    if (soonest)
        agent->crossTime = AgEventTime(t + soonest);
    return changed;
}
