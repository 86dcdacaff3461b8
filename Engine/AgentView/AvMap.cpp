#include "AvManager.h"
#include "ConstMission.h"
#include "Log.h"

// What the views need to know of the current map, taken once at start.

namespace {

struct Snapshot {
    uint32_t missionMap = 2;
    bool hasRecord = false;
    uint32_t type = 0;
    uint32_t flags = 0;
} s_map;

}  // namespace

void AvMapSnapshotTake() {
    const AvGameState& g = AvGetGameState();
    s_map = {};
    s_map.missionMap = g.missionMap ? g.missionMap() : 2;
    const uint32_t map = g.mapId ? g.mapId() : kConstMissionCount;
    // The map id is the server's: one without a row leaves no record.
    if (map < ConstMissionTable().Count()) {
        const ConstMission::CMap* row = ConstMissionGet(map);
        s_map.hasRecord = true;
        s_map.type = row->type;
        s_map.flags = row->flags;
    } else if (map != kConstMissionCount) {
        LogPrintfA(2, "AgentViewInit(): map id %u has no map record", map);
    }
}

void AvMapSnapshotDrop() { s_map = {}; }
uint32_t AvMapGetMissionMap() { return s_map.missionMap; }
uint32_t AvMapGetType() { return s_map.type; }
uint32_t AvMapGetFlags() { return s_map.flags; }
