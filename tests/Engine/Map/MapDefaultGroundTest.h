#pragma once
#include "ExeTime.h"
#include "LiveObjectCheck.h"
#include "Map.h"
#include "MapData.h"
#include "MapLocal.h"
#include "Prop.h"
#include "TrnLocal.h"
#include <gtest/gtest.h>

// The default map, {-3072, -3072, 3072, 3072} with 64 x 64 samples
// (sample i at x = -3072 + 96 i), made current under an interactive
// property set, its ground heights set sample by sample by the test.
class MapDefaultGroundTest : public LiveCheckedTest {
protected:
    PropContext* props = nullptr;
    MapRecord* map = nullptr;

    // Creates the map and sets sample (i, j) to height(i, j).
    void Open(float (*height)(uint32_t i, uint32_t j)) {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        const MapSize size = {6144, 6144};
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        map = MapCreateDefault(0, &size, &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
        TrnTerrain* terrain = map->terrain;
        ASSERT_TRUE(terrain);
        for (uint32_t j = 0; j <= 64; ++j)
            for (uint32_t i = 0; i <= 64; ++i)
                TrnTileGridAt(&terrain->map.heights, i, j) = height(i, j);
        TrnMapComputeRanges(terrain, 0, 0, terrain->tilesX, terrain->tilesY);
    }
    void TearDown() override {
        MapSetCurrent(nullptr);
        ExeThreadSetSlots(nullptr);
        if (props)
            PropContextDestroy(props);
        LiveCheckedTest::TearDown();
    }
};
