#include "MapFrame.h"
#include "MapLocal.h"
#include "TrnLocal.h"

// The terrain's part in the map's frame: the per-frame update with the
// map's allow-work flag, and its models for the main and reflection
// passes. A map without terrain skips both.

void TrnRegisterFrameOps() {
    MapFrameOps* ops = MapFrameGetOps();
    ops->terrainUpdateFrame = [](MapRecord* map, const float eye[3], const float target[3], uint32_t allowWork) {
        if (map->terrain)
            TrnUpdateFrame(map->terrain, eye, target, allowWork);
    };
    ops->terrainCollectModels = [](MapRecord* map, uint32_t set, Array<HGrModel>* list) {
        if (map->terrain)
            TrnCollectModels(map->terrain, set, list);
    };
}
