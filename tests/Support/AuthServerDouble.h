#pragma once
#include "ServerDouble.h"
#include <functional>
#include <vector>

// The authentication server for tests: the server double speaking
// protocol 3 on loopback. Its formats are its own copy of the catalogue
// (both directions); it records every message the client sent and lets
// each test script its answers. Scripts run on the double's thread.
struct AuthMessage {
    uint32_t id;
    std::vector<uint8_t> record;  // the parsed message record
    uint32_t U32(uint32_t slot) const;  // the u32 at 4 + 4 * slot
    std::wstring Text(uint32_t offset, uint32_t units) const;
};

class AuthServerDouble : public ServerDouble {
public:
    struct Script {
        bool helloAfterIdentify = true;  // server message 1 once message 2 arrived
        uint32_t challenge = 0x51C0FFEE;
        uint32_t serverValue = 77;
        // Called for every client message, after it was recorded.
        std::function<void(AuthServerDouble&, const AuthMessage&)> onMessage;
    };
    explicit AuthServerDouble(const Script& script, ServerDoubleScript base = {});
    // The thread calls into this class's members (the records, the script),
    // so it ends before they do: the base would stop it only after.
    ~AuthServerDouble() { Stop(); }

    // Registers the double's rows once per process (side 1 of protocol 3).
    static void RegisterOnce();

    std::vector<AuthMessage> Messages();
    std::vector<uint32_t> Ids();
    bool WaitForId(uint32_t id, uint32_t count = 1);
    // A server message: its plain wire bytes (u16 id and fields).
    void SendRaw(const std::vector<uint8_t>& bytes) { SendPlain(bytes.data(), uint32_t(bytes.size())); }

    void OnClient(const std::vector<uint8_t>& record);

private:
    Script m_auth;
    std::mutex m_authLock;
    std::vector<AuthMessage> m_messages;
};
