#pragma once
#include "FreshPropsTest.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "PathChunk.h"
#include "PathChunkWriter.h"
#include "Prop.h"
#include <gtest/gtest.h>
#include <string>

// Path maps drawn by hand for the path tests. Coordinates are world units;
// every map lies in the default test rectangle -3072 .. 3072.

inline PathTestTrapezoid PathBox(float x0, float y0, float x1, float y1) {
    PathTestTrapezoid t;
    t.xlLo = x0;
    t.xrLo = x1;
    t.yLo = y0;
    t.xlHi = x0;
    t.xrHi = x1;
    t.yHi = y1;
    return t;
}

// An L: a band 300 x 100 along the x axis (0) and a column 100 x 200 on its
// western end (1). The inner corner is (100, 100).
inline PathTestMap PathLMap() {
    PathTestMap m;
    m.trapezoids.push_back(PathBox(0, 0, 300, 100));
    m.trapezoids.push_back(PathBox(0, 100, 100, 300));
    m.trapezoids[0].hiLeft = 1;
    m.trapezoids[1].loLeft = 0;
    m.LocateInOrder();
    return m;
}

// A step: the band (0) and above it, shifted east, a band from x 200 to 400
// (1); their shared edge runs from x 200 to 300.
inline PathTestMap PathStepMap() {
    PathTestMap m;
    m.trapezoids.push_back(PathBox(0, 0, 300, 100));
    m.trapezoids.push_back(PathBox(200, 100, 400, 200));
    m.trapezoids[0].hiLeft = 1;
    m.trapezoids[1].loLeft = 0;
    m.LocateInOrder();
    return m;
}

// Three path maps side by side, joined by portals at x 100 (key 1) and
// x 200 (key 2): plane 0 the square 0..100, plane 1 the square 100..200,
// plane 2 the square 200..300 with a column from x 220 to 300 up to y 300
// on top of it.
inline std::vector<PathTestMap> PathChainMaps() {
    std::vector<PathTestMap> maps(3);
    maps[0].trapezoids.push_back(PathBox(0, 0, 100, 100));
    maps[0].trapezoids[0].rightPortal = 0;
    maps[0].portalList = {0};
    maps[0].portals.push_back({1, 0, 1, 1});
    maps[1].trapezoids.push_back(PathBox(100, 0, 200, 100));
    maps[1].trapezoids[0].leftPortal = 0;
    maps[1].trapezoids[0].rightPortal = 1;
    maps[1].portalList = {0};
    maps[1].portals.push_back({1, 0, 0, 1});
    maps[1].portals.push_back({1, 0, 2, 2});
    maps[2].trapezoids.push_back(PathBox(200, 0, 300, 100));
    maps[2].trapezoids.push_back(PathBox(220, 100, 300, 300));
    maps[2].trapezoids[0].leftPortal = 0;
    maps[2].trapezoids[0].hiLeft = 1;
    maps[2].trapezoids[1].loLeft = 0;
    maps[2].portalList = {0};
    maps[2].portals.push_back({1, 0, 1, 2});
    for (PathTestMap& m : maps)
        m.LocateInOrder();
    return maps;
}

inline PathTestChunk PathChunkOf(std::vector<PathTestMap> maps) {
    PathTestChunk chunk;
    chunk.maps = std::move(maps);
    return chunk;
}

inline MapPlanePos PathPos(float x, float y, uint32_t plane = 0) {
    return MapPlanePos{x, y, plane, nullptr};
}

// A current map (rectangle -3072 .. 3072) with the given Path chunk, or
// with none.
class PathMapTest : public FreshPropsTest {
protected:
    void TearDown() override {
        MapSetCurrent(nullptr);
        FreshPropsTest::TearDown();
    }
    static MapRecord* LoadBytes(const std::string* pathChunk) {
        MapFileWriter file = MapMinimalClientFile();
        if (pathChunk)
            file.Add(MapTestId(8, 2), *pathChunk);
        std::string bytes = file.Bytes();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        return MapFileLoad(0, L"path", 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                           &progress);
    }
    void Load(const PathTestChunk& chunk) {
        std::string bytes = chunk.Bytes();
        MapRecord* map = LoadBytes(&bytes);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
    }
    void LoadWithout() {
        MapRecord* map = LoadBytes(nullptr);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
    }
    static PathChunk* Chunk() { return static_cast<MapRecord*>(PropGet(kPropSlotMap))->path; }
    static const PathTrapezoid* Trapezoid(uint32_t plane, uint32_t index) {
        return &Chunk()->set->maps[plane].trapezoids[index];
    }
};
