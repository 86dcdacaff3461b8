/*
 * Sends game-server records over the game connection, reads fields out of received records, and
 * keeps the list of message units registered during static initialisation. The field form builds a
 * record on the stack by walking the format's codes. It places each argument at the offset
 * GameMsgFieldOffset gives, then hands the record to GameMsgSend. Both send paths drop the message
 * with a log line when no game connection exists. The unit array is filled only by
 * GameMsgUnitRegister, which first files the unit's rows with the channel; the lookups read the
 * array afterwards.
 */
#include "GameMsg.h"
#include "EdError.h"
#include "GcApi.h"
#include "Log.h"
#include "MsgConn.h"
#include <cstring>

void GameMsgSend(const char* sender, uint32_t recordSize, const void* record) {
    ASSERT(sender && record && recordSize >= 4);
    CMsgConn* connection = GcGetGameConnection();
    if (!connection) {
        uint32_t id;
        // The id is the record's first four bytes, copied with memcpy because the record may be
        // unaligned.
        memcpy(&id, record, 4);
        LogPrintfA(2, "%s: no game connection, message 0x%X dropped", sender, id);
        return;
    }
    MsgConnSendPacked(connection, recordSize, record);
}

void GameMsgSendFields(const char* sender, const uint32_t* format, uint32_t wordCount, const uintptr_t* args,
                       uint32_t argCount) {
    ASSERT(format && argCount + 1 == wordCount && GameMsgRecordSize(format, wordCount) <= kGameMsgFieldsRecordMax);
    // Zeroed so that bytes no field writes, such as the room after a string's terminator, hold
    // zero rather than stack contents.
    uint8_t record[kGameMsgFieldsRecordMax] = {};
    memcpy(record, &format[0], 4);
    for (uint32_t n = 1; n < wordCount; ++n) {
        uint8_t* at = record + GameMsgFieldOffset(format, wordCount, n);
        const uint32_t code = format[n];
        const uintptr_t arg = args[n - 1];
        // The low four bits pick the kind: 7 is a wstr, 5 a blob, and every other code writes its
        // argument as a 32-bit number.
        switch (code & 15) {
        case 7: {
            const uint32_t capacity = code >> 8;
            const auto* text = reinterpret_cast<const wchar_t*>(arg);
            ASSERT(text);
            uint32_t i = 0;
            // Stops one short of the capacity to leave room for the terminator: wstr(20) gives
            // capacity 20, so at most 19 characters, with the terminator at byte 38.
            for (; text[i] && i + 1 < capacity; ++i) {
                const uint16_t c = uint16_t(text[i]);
                memcpy(at + 2 * i, &c, 2);
            }
            memset(at + 2 * i, 0, 2);
            break;
        }
        case 5:
            ASSERT(arg);
            // The blob length is code >> 8, so blob16 (0x1005) copies 16 bytes.
            memcpy(at, reinterpret_cast<const void*>(arg), code >> 8);
            break;
        default: {
            // u8 and u16 fields also take a whole 4-byte word here, matching
            // GameMsgFieldRecordSize's default of 4.
            const uint32_t value = uint32_t(arg);
            memcpy(at, &value, 4);
        }
        }
    }
    GameMsgSend(sender, GameMsgRecordSize(format, wordCount), record);
}

void GameMsgSendWords(const char* sender, const uintptr_t* words, uint32_t wordCount) {
    ASSERT(sender && words && wordCount);
    CMsgConn* connection = GcGetGameConnection();
    if (!connection) {
        LogPrintfA(2, "%s: no game connection, message 0x%X dropped", sender, uint32_t(words[0]));
        return;
    }
    MsgConnSend(connection, words, wordCount);
}

uint32_t GameMsgReadU32(const void* record, uint32_t offset) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + offset, 4);
    return value;
}

MapPlanePos GameMsgReadPos(const void* record, uint32_t offset) {
    MapPlanePos position = {};
    memcpy(&position.x, static_cast<const uint8_t*>(record) + offset, 4);
    memcpy(&position.y, static_cast<const uint8_t*>(record) + offset + 4, 4);
    // The plane came as a u16; the connection widened it to the word here.
    position.plane = GameMsgReadU32(record, offset + 8);
    position.trapezoid = nullptr;
    return position;
}

GameMsgBits GameMsgReadBits(const void* record, uint32_t offset) {
    const auto* at = static_cast<const uint8_t*>(record) + offset;
    // A count of 3 gives 12 bytes; the words pointer points into the record, so it is valid only
    // while the record is.
    return {4 * GameMsgReadU32(record, offset), reinterpret_cast<const uint32_t*>(at + 4)};
}

// Written only by the units' static initialisers, before any other thread
// exists; read afterwards.
static const GameMsgUnit* s_units[kGameMsgUnitCount];
static uint32_t s_unitCount;

bool GameMsgUnitRegister(const GameMsgUnit* unit) {
    ASSERT(unit && unit->name);
    // Find walks only units already stored, so this check runs before the unit is appended.
    ASSERT(!GameMsgUnitFind(unit->name));  // registrations are never repeated
    ASSERT(s_unitCount < kGameMsgUnitCount);
    MsgChannelRegister(kMsgProtocolGame, kMsgSideClient, unit->sendRows, unit->sendCount, unit->recvRows,
                       unit->recvCount);
    s_units[s_unitCount++] = unit;
    return true;
}

uint32_t GameMsgUnitRegistered() {
    return s_unitCount;
}

const GameMsgUnit* GameMsgUnitAt(uint32_t index) {
    ASSERT(index < s_unitCount);
    return s_units[index];
}

// Linear walk over at most kGameMsgUnitCount entries; the first name match wins.
const GameMsgUnit* GameMsgUnitFind(const char* name) {
    for (uint32_t i = 0; i < s_unitCount; ++i) {
        if (!strcmp(s_units[i]->name, name))
            return s_units[i];
    }
    return nullptr;
}
