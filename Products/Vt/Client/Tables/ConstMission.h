#pragma once
#include "ConstTable.h"
#include <cstdint>

// The map table and its companions. Read-only static data; the accessors
// assert their bounds (the rows of the tables below) and return pointers
// that stay valid while the rows are in force.

namespace ConstMission {

// One map, 31 words.
struct CMap {
    uint32_t chapter;
    uint32_t world;     // 0..5, 9 for none
    uint32_t backdrop;  // 0..26: loading screen and selection scene
    uint32_t type;      // 0..21
    uint32_t flags;
    uint32_t fileId;
    uint32_t partyMin, partyMax;
    uint32_t partyShown;
    uint32_t word10;
    uint32_t allianceControl;  // non-zero: an alliance can control the map
    uint32_t word12;
    uint32_t range[2];  // shown together, e.g. a level range
    uint32_t word15;
    uint32_t standsFor;  // the map this one stands for, 877 for none
    uint32_t worldX, worldY;
    uint32_t rect[4];     // {left, top, right, bottom} on the world map
    uint32_t altRect[4];  // in the alternative world map mode
    uint32_t textId;
    uint32_t words28[2];
    uint32_t nameId;
    uint32_t descriptionId;
};
static_assert(sizeof(CMap) == 31 * 4);

struct CChapterStart {
    uint32_t maps[3];  // 877 for none
    uint32_t word;
    const uint32_t* list;
};

}  // namespace ConstMission

constexpr uint32_t kConstMissionCount = 877;  // shipped rows; also the id of no map
constexpr uint32_t kConstMissionChapterCount = 6;
constexpr uint32_t kConstMissionWorldCount = 6;

// The rows behind the lookups: maps by map id, chapter start rows by
// chapter. A map id from outside is checked against Count() first. The
// lists by world are gathered from the map rows, whichever are in force.
ConstTable<ConstMission::CMap>& ConstMissionTable();
ConstTable<ConstMission::CChapterStart>& ConstMissionChapterStartTable();

const ConstMission::CMap* ConstMissionGet(uint32_t map);                        // < ConstMissionTable().Count()
const ConstMission::CChapterStart* ConstMissionChapterStart(uint32_t chapter);  // < its table's Count()
// The maps of a world < 6 in ascending id order.
const uint32_t* ConstMissionWorldMaps(uint32_t world, uint32_t* count);
