#pragma once
#include "Agent.h"
#include "Map.h"
#include "MsCli.h"
#include "MsProgress.h"

// The screen manager's part of a map entry, for tests that run the map
// client without it: the map file the event names loads, its answer goes
// back through the event, and the agent engine takes the map's rectangle.
// True when both happened.
inline bool GcGameLoadMapFile(const MsCliMapFileEvent* e) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    *e->result = MapLoad(e->fileName, 0, 0, 0, &progress);
    float rect[4];
    MapGetRect(rect);
    return *e->result && AgSetMapBounds(rect);
}
