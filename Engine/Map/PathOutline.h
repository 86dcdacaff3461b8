#pragma once
#include <cstdint>

// One vertex of the outline chains that the path-map build turns into
// walls and portal edges; chains come from the collision chunk and from the
// props. A chain runs from a record to the records after it until one with
// kPathOutlineChainEnd.
enum : uint32_t {
    kPathOutlineSingle = 0x1,    // a lone point: a seed of its group's plane
    kPathOutlineChainEnd = 0x2,  // no edge from this record to the next
    kPathOutlinePortal = 0x4,    // the edge to the next record is a portal
    kPathOutlineSideStart = 0x8,  // portal side flags, by the edge's ends
    kPathOutlineSideOther = 0x10,
};

struct PathOutlineVertex {
    float x, y, z;
    uint32_t group;  // 0: the ground; else the plane of a prop's path map
    uint32_t flags;
    uint16_t portal;       // the portal's number
    uint16_t secondGroup;  // the group on the portal's far side
};
static_assert(sizeof(PathOutlineVertex) == 24);
