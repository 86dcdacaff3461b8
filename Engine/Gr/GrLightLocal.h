#pragma once
#include "Array.h"
#include "GrLight.h"
#include "List.h"
#include "Partition.h"
#include <cstddef>

// The light and zone records, for the module and its tests.

class CIGrLight final : public CRefObject {
public:
    ~CIGrLight() override;

    CIGrLightZone* zone = nullptr;  // one reference, unless the zone owns the light
    uint32_t type = 0;
    Vec3 color{};
    Vec3 color2{};
    Vec3 vector{};  // unit direction, or position
    float rangeStart;  // +infinity at first
    float rangeEnd;    // +infinity at first
    uint32_t enabled = 1;
    uint32_t deviceSlot = 0;  // the slot last taken
    ListLink zoneLink{};      // in the zone's list while listed
    IPartition::Entry entry;  // in the zone's partition while filed there
    ListLink memberLink{};    // in the zone's list of every light it has
    uint32_t ownedByZone = 0;  // a clone's copy: the zone holds it, not it the zone
};

class CIGrLightZone final : public CRefObject {
public:
    CIGrLightZone();
    ~CIGrLightZone() override;

    List lights;  // enabled lights outside the partition: directional first, point lights after
    uint32_t flags = 0;
    uint32_t gridSize = 0;  // cell steps of the partition, kept for cloning
    CPartition* partition = nullptr;
    float rect[4] = {};  // of the partition, kept for cloning
    List members;  // every light of the zone
    Array<CIGrLight*> owned{4};  // copies made by cloning, one reference each
};

// Link offsets inside the light. It has a vtable, so the language leaves
// offsetof to the compiler, which lays such a class out plainly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int32_t kGrLightZoneLinkOffset = int32_t(offsetof(CIGrLight, zoneLink));
constexpr int32_t kGrLightMemberLinkOffset = int32_t(offsetof(CIGrLight, memberLink));
constexpr uint32_t kGrLightEntryOffset = uint32_t(offsetof(CIGrLight, entry));
#pragma GCC diagnostic pop

CIGrLight* GrLightFromHandle(HGrLight light);
