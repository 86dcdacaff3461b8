#pragma once
#include "AuthServerDouble.h"
#include <mutex>
#include <vector>

// The game server for tests: the server double speaking protocol 0 on
// loopback after the client's 64-byte hello. It knows the connection-level
// messages only (its own copy of their formats) and records what the
// client sent.
class GameServerDouble : public ServerDouble {
public:
    explicit GameServerDouble(ServerDoubleScript base = {});

    // Registers the double's rows once per process (side 1 of protocol 0).
    static void RegisterOnce();
    // The agent messages on side 1, from the double's own formats: the
    // server's 0x1F to 0x30 to send, the client's 0x0C and 0x0D to record.
    // Once per process, before the first double's connection.
    static void RegisterAgentRows();
    // The handler of the rows whose messages the double records.
    static uint32_t Record(const void* record, void* user);

    std::vector<AuthMessage> Messages();
    std::vector<uint32_t> Ids();
    bool WaitForId(uint32_t id, uint32_t count = 1);

    void OnClient(const std::vector<uint8_t>& record);

private:
    std::mutex m_gameLock;
    std::vector<AuthMessage> m_messages;
};
