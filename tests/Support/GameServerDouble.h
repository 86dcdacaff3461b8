#pragma once
#include "AuthServerDouble.h"
#include <functional>
#include <mutex>
#include <vector>

// The game server for tests: the server double speaking protocol 0 on
// loopback after the client's 64-byte hello. It knows the connection-level
// messages and the game-area messages from its own copy of their formats
// (written out for the protocol, never taken from the client), records
// what the client sent and lets each test script its answers.
//
// The game-area rows include probes of the field scheme on ids that no
// unit, agent or connection message uses: the client sends
//   0xD0 {}                          0xD1 {wstr(32)}
//   0xD2 {u32[4], u32}               0xD3 {u32, repeat(3) {u16, u8}}
//   0xD4 {pos, u32 plane}            0xD5 {u8, u16, agent, word5, vec3,
//                                          blob8, blob16, blob24}
// and the server sends
//   0x1F0 {}                         0x1F1 {wstr(32)}
//   0x1F2 {u32[8]}                   0x1F3 {pos, u16 plane}
//   0x1F4 {u32, repeat(3) {u16, u8}}
//
// For the map client it records the client's 0x8F, 0x92, 0x97 and 0x98 and
// sends the map info 0x18E, 0x193, 0x196, 0x19A, 0x19E, 0x1A9 and the
// handover 0x1AA (in word form: pos as two float words, a wstr as a
// pointer to its text, a blob as a pointer to its bytes). A handover
// reconnects to the same double: Connections() and ClientHandshake() tell
// the connections apart.
class GameServerDouble : public ServerDouble {
public:
    struct Script {
        // Called on the double's thread for every client message, after it
        // was recorded.
        std::function<void(GameServerDouble&, const AuthMessage&)> onMessage;
    };
    explicit GameServerDouble(ServerDoubleScript base = {});
    explicit GameServerDouble(const Script& script, ServerDoubleScript base = {});
    // The thread calls into this class's members (the records, the script),
    // so it ends before they do: the base would stop it only after.
    ~GameServerDouble() { Stop(); }

    // Registers the double's rows once per process (side 1 of protocol 0),
    // before its first connection: the channel takes no rows while one
    // holds it, and no id twice.
    static void RegisterOnce();
    // The agent messages on side 1, from the double's own formats: the
    // server's 0x1F to 0x30 to send, the client's 0x0C and 0x0D to record.
    // Once per process, before the first double's connection.
    static void RegisterAgentRows();
    // The chat rows (the client's 0x6A to record, the server's 0x109) and
    // the party area (the client's 0x9F to 0xB9 to record, the server's
    // 0x1B7 to 0x1EB), from the double's own formats. Once per process,
    // before the first double's connection.
    static void RegisterChatAndPartyRows();
    // The rest of the mission area, from the double's own formats: the
    // client's 0x8E, 0x90, 0x91, 0x93, 0x94, 0x96, 0x99 and 0x9A to 0x9D to
    // record, and every server message 0x173 to 0x1B6 that the map client's
    // rows above do not already send. Word form as above; a counted array
    // is its count and a pointer to its elements, a repeated group its
    // count and then the group's words once per repetition. Once per
    // process, before the first double's connection.
    static void RegisterMissionRows();
    // The guild area, from the double's own formats: the client's 0xBA to
    // 0xC6 to record, the server's 0x119 to 0x137 to send (word form as
    // above). Once per process, before the first double's connection.
    static void RegisterGuildRows();
    // The item area, from the double's own formats: the client's 0x6B to
    // 0x8D to record and the server's 0x138 to 0x171 to send. Word form as
    // above. Once per process, before the first double's connection.
    static void RegisterItemRows();
    // The trade area, from the double's own formats: the client's 0x00 to
    // 0x07 to record, the server's 0x00 to 0x09 to send. Once per process,
    // before the first double's connection.
    static void RegisterTradeRows();
    // The account area: the server's 0x10 to 0x1E to send. Once per
    // process, before the first double's connection.
    static void RegisterAccountRows();
    // The cinematic area, from the double's own formats: the client's 0x69
    // to record, the server's 0x100 to 0x107. Once per process, before the
    // first double's connection.
    static void RegisterCinematicRows();
    // The handler of the rows whose messages the double records.
    static uint32_t Record(const void* record, void* user);

    std::vector<AuthMessage> Messages();
    std::vector<uint32_t> Ids();
    bool WaitForId(uint32_t id, uint32_t count = 1);

    void OnClient(const std::vector<uint8_t>& record);

private:
    Script m_game;
    std::mutex m_gameLock;
    std::vector<AuthMessage> m_messages;
};
