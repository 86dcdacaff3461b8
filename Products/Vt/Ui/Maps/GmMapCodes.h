#pragma once
#include <cstdint>
#include "FrPayload.h"

// The codes and notifications of the maps family's windows (the world map,
// its info panel, the location tags and labels, the map window), declared
// once with what they carry (FrPayload.h).

// The location tag (GmMapCtlLocationTag) and the labelled tag
// (LocationLabel), which passes its tag's notifications on.
inline constexpr FrCode<FrNone, uint32_t*> kLocationCodeMapId{70};
inline constexpr FrCode<uint32_t> kLocationCodeMode{71};  // 0 normal, 1 compact
inline constexpr FrNotice<> kLocationNotifyClicked{6};
inline constexpr FrNotice<> kLocationNotifyDoubleClicked{7};

// The world map's info panel (GmMapInfoProc): where to travel, as the
// screen manager's travel record takes it.
struct MapInfoTravel {
    uint32_t region;  // the language
    uint32_t extra;   // the territory
    uint32_t map;
    uint32_t district;
};
static_assert(sizeof(MapInfoTravel) == 16);
inline constexpr FrCode<FrNone, MapInfoTravel*> kMapInfoCodeTravel{70};
inline constexpr FrNotice<> kMapInfoNotifyTravel{6};  // its Travel button was pressed

// The world map (GmMapWorldProc).
inline constexpr FrCode<uint32_t> kGmMapWorldSetOpen{70};  // 1 while it takes the mouse
inline constexpr FrNotice<> kGmMapWorldNotifyClose{6};

// The world map's travel source (child kWorldMapChildSource): its choice,
// {map, district, region, extra}, the map kMapNone when there is none.
struct WorldMapSourceChoice {
    uint32_t map;
    uint32_t district;
    uint32_t region;
    uint32_t extra;
};
static_assert(sizeof(WorldMapSourceChoice) == 16);
inline constexpr FrCode<FrNone, WorldMapSourceChoice*> kWorldMapSourceGetChoice{80};
inline constexpr FrNotice<> kWorldMapSourceNotifyChosen{11};

// The map window (GmMapWindowProc): the call-out's point in the frame, and
// the world point {x, y} a drag was dropped on.
inline constexpr FrCode<int32_t, int32_t> kGmMapWindowSetCallout{70};
inline constexpr FrNotice<const float*> kGmMapWindowNotifyDropped{6};
