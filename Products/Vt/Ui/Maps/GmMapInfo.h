#pragma once
#include "FrApi.h"
#include "GmMapCodes.h"
#include <cstdint>

// The panel a location tag opens on the world map: the map's name and
// description, a district choice, Travel and Cancel, a pointer to the map's
// point and, for a map that uses the port list, the ports of the other
// worlds. The world map asks it with kMapInfoCodeTravel what to travel to
// when it reports the Travel click (kMapInfoNotifyTravel). Main event context only.

struct MapInfoParam {
    uint32_t map;
    float x, y;  // the map's point in the parent's coordinates
};

enum : int32_t {
    kMapInfoChildBorder = 0,
    kMapInfoChildCancel = 1,
    kMapInfoChildTravel = 2,
    kMapInfoChildDistrict = 3,
    kMapInfoChildPortGap = 4,
    kMapInfoChildPorts = 5,
    kMapInfoChildPicture = 6,
    kMapInfoChildTabard = 7,
    kMapInfoChildDescription = 8,
    kMapInfoChildPortsCaption = 9,
    kMapInfoChildTitle = 10,
};


uintptr_t GmMapInfoProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// The holding guild's tabard in its frame (child kMapInfoChildTabard).
uintptr_t MapInfoTabardFrameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The pointer's triangles from the panel's inner rectangle (the paint
// rectangle moved in by 5, 4, 4 and 3 on its left, top, right and bottom
// edges; y upwards, top = y1) to the anchor: out receives the four points
// (anchor, near corner, far corner across, far corner down) and the
// indices; the count of indices, 0 when the anchor lies inside.
uint32_t MapInfoPointer(const float paint[4], const float anchor[2], float points[4][2], uint16_t indices[6]);
// What the panel shows now, for the world map and the tests.
uint32_t MapInfoShownMap(HFrame panel);
