#pragma once
#include "CptRc4.h"
#include "ExeAddr.h"
#include "MsgChannel.h"
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A server for tests on 127.0.0.1 that speaks the servers' side of the
// message connection: it takes the client's clear initial bytes, answers
// the key exchange with a test key, then runs the two RC4 streams and
// parses what the client sends by the receive rows registered on channel
// side 1 (the client's send rows, with the servers' field limits). Those
// rows' handlers run on the double's thread with the double as their
// user value. It can refuse, drop, delay and split its handshake reply,
// records what the client sent, and stops by itself when nothing happens
// for a while. One connection at a time.

// The test key and one recorded handshake, written by MakeHandshakeCases.py.
#include "HandshakeCases.inc"

struct ServerDoubleScript {
    uint32_t helloLength = 0;  // clear bytes the client sends before message 0
    enum Reply { kAccept, kRefuse, kDrop } reply = kAccept;
    uint32_t refusalCode = 0;
    uint32_t refusalLength = 6;  // the refusal's length byte
    uint32_t splitAt = 0;        // non-zero: the reply goes in two writes, the first of this many bytes
    uint32_t delayMs = 0;        // before the reply
    bool fixedBody = false;      // message 1's body from body, else random
    uint8_t body[20] = {};
    uint32_t idleLimitMs = 30000;  // stops by itself after this long without traffic
    // Where it listens: 127.0.0.0 plus loopback, on this port (0: any free
    // one). A server that the client reaches on a port of its own choosing
    // (the game server, on the client port) takes an address of its own.
    uint32_t loopback = 1;
    uint16_t port = 0;
    // Asked with the client's initial bytes (its hello) before the reply:
    // false closes the connection unanswered, as a server that refuses
    // what the hello carries does. Unset: every hello is taken.
    std::function<bool(const std::string& hello)> acceptHello;
};

class ServerDouble {
public:
    ServerDouble(uint32_t protocol, const ServerDoubleScript& script);
    ~ServerDouble();
    ServerDouble(const ServerDouble&) = delete;
    ServerDouble& operator=(const ServerDouble&) = delete;

    ExeNetAddr Address() const { return m_address; }
    // Ends the thread and waits for it; a class built on the double calls
    // it in its own destructor, before the members its handlers use go.
    void Stop();
    // True once Stop began: a script still running sees its owner going.
    bool Stopping();

    // What the client sent, as it came: its initial bytes and message 0,
    // then the enciphered stream; and the stream deciphered.
    std::string ClientHandshake();
    std::string ClientStream();
    std::string ClientPlain();
    // Everything the double sent, as it went.
    std::string ServerBytes();
    // Ids of the messages parsed so far, in order.
    std::vector<uint32_t> ReceivedIds();
    uint32_t Connections();
    bool Established();
    // True when the client's stream broke the formats.
    bool ParseFailed();
    // True once the current connection has ended.
    bool ClientGone();
    // True once the double's thread has ended (stopped, or idle too long).
    bool Finished();

    // Waits (bounded) until the condition holds on the double's records.
    bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 20000);

    // A message in word form by the side-1 send row of words[0], enciphered
    // and sent; from any thread (handlers included).
    void Send(const std::vector<uintptr_t>& words);
    // Plain bytes through the outgoing stream, as they are.
    void SendPlain(const void* bytes, uint32_t length);
    // Ends the current connection from the server's side once what was
    // sent before has gone out, as a server that drops its client does;
    // the double then waits for the next connection. Any thread.
    void Drop();
    // A handler's record, copied out by the double: the last one parsed.
    std::vector<uint8_t> LastRecord();

private:
    void Run();
    bool Serve(uintptr_t socket);
    bool Handshake(uintptr_t socket);
    void Flush(uintptr_t socket);
    uint32_t ParseOne(const uint8_t* data, uint32_t length);

    uint32_t m_protocol;
    ServerDoubleScript m_script;
    ExeNetAddr m_address = {};
    uintptr_t m_listen;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_finished = false;
    bool m_drop = false;  // the current connection is to end
    // Records.
    std::string m_handshake, m_stream, m_plain, m_sent;
    std::vector<uint32_t> m_ids;
    std::vector<uint8_t> m_record;
    uint32_t m_connections = 0;
    bool m_established = false, m_parseFailed = false, m_clientGone = false;
    // The current connection's streams.
    CptRc4::CState m_in = {}, m_out = {};
    std::string m_pending;  // enciphered, not yet written
    uint32_t m_parsed = 0;  // bytes of m_plain already parsed
};
