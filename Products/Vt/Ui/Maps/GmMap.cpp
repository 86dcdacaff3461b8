/*
 * Reports reveal-all for the current map: yes under the map entry flag, else when its record's
 * reveal flag and a mission map both hold.
 */
#include "GmMap.h"
#include "ConstMission.h"
#include "MsCli.h"

namespace {
constexpr uint32_t kRevealFlag = 0x40000;
}

uint32_t GmMapIsRevealAll() {
    if (MsCliGetMapEntryFlag())
        return 1;
    uint32_t id = MsCliGetMapId();
    if (id >= ConstMissionTable().Count())
        return 0;
    return (ConstMissionGet(id)->flags & kRevealFlag) && MsCliGetMissionMap() != 0 ? 1 : 0;
}
