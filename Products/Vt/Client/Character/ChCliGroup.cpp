#include "ChCliLocal.h"
#include "EdError.h"
#include "FrBroadcast.h"

using namespace ChCli;

void PlayerGroupAddMember(CGroup* group, uint32_t player) {
    ASSERT(group);
    group->members.Add(player);
}

bool PlayerGroupRemoveMember(CGroup* group, uint32_t player) {
    ASSERT(group);
    for (uint32_t i = 0; i < group->members.count; ++i) {
        if (group->members.data[i] == player) {
            group->members.RemoveAtUnordered(i);
            return true;
        }
    }
    return false;
}

bool PlayerGroupSetInfo(uint32_t group, uint32_t value, const char* caller) {
    ChCliContext* c = ChCliContextGet();
    CPlayer* p = ChCliPlayerAt(c, group, caller);
    if (!p)
        return false;
    p->group.owner = group;
    p->group.value = value;
    // A receiver may grow the player table (moving every record) or change
    // the list, so the record is looked up anew for every member.
    for (uint32_t i = 0; i < c->players[group].group.members.count; ++i)
        FrBroadcast(kChCliEventPlayerGroup, c->players[group].group.members.data[i]);
    return true;
}
