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

    std::vector<AuthMessage> Messages();
    std::vector<uint32_t> Ids();
    bool WaitForId(uint32_t id, uint32_t count = 1);

    void OnClient(const std::vector<uint8_t>& record);

private:
    std::mutex m_gameLock;
    std::vector<AuthMessage> m_messages;
};
