#pragma once
#include "GameMsg.h"
#include <cstdint>

// The receive row a unit registered for a server message, or null when the
// unit or the row is missing: tests hand records to the row's own routine,
// as a game connection does.
inline const MsgRecvRow* GameMsgFindRecvRow(const char* unitName, uint32_t id) {
    const GameMsgUnit* unit = GameMsgUnitFind(unitName);
    for (uint32_t i = 0; unit && i < unit->recvCount; ++i) {
        if (unit->recvRows[i].format[0] == id)
            return &unit->recvRows[i];
    }
    return nullptr;
}

// The row's routine, or null.
inline MsgRecvHandler GameMsgFindRecvHandler(const char* unitName, uint32_t id) {
    const MsgRecvRow* row = GameMsgFindRecvRow(unitName, id);
    return row ? row->handler : nullptr;
}
