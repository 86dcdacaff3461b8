/*
 * Measures the message layer three ways: packing a mix of movement, chat and item messages into an
 * offline connection, parsing the same mix from an enciphered byte stream written out by hand, and
 * a loopback echo through a server double over a real socket. Register must run first, since every
 * connection here uses the formats it installs for kProtocol on both sides. The receive handlers
 * report through g_parsed, and the timing loops read it to count messages.
 */
#include "Bench.h"
#include "BenchMsgConn.h"
#include "CptApi.h"
#include "CptRc4.h"
#include "ExeSocket.h"
#include "MsgConn.h"
#include "ServerDouble.h"
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

// Typical game traffic: a movement update, a chat line and an inventory
// list with a repeated group.
namespace {

constexpr uint32_t kProtocol = 90;
// Shorthand for MsgFieldCode in the format tables, with shift and n left at zero when not given.
constexpr uint32_t C(uint32_t kind, uint32_t shift = 0, uint32_t n = 0) {
    return MsgFieldCode(kind, shift, n);
}
// Each format starts with its message number, 1 to 4, the same number that SendMix and the
// hand-written stream put first; the registration rows pair each table with its element count: 5,
// 3, 7 and 2.
const uint32_t kMove[] = {1, MsgFieldU32, C(3), MsgFieldU16, MsgFieldU8};
const uint32_t kChat[] = {2, MsgFieldU32, MsgFieldWstr256};
const uint32_t kItems[] = {3, MsgFieldU32, C(11, 2, 16), C(6), C(12, 0, 8), MsgFieldU32, MsgFieldU16};
const uint32_t kEcho[] = {4, MsgFieldU32};

// Atomic because in the echo test the socket thread increments it while the benchmark thread polls
// it; relaxed order is enough because only the count is read.
std::atomic<uint32_t> g_parsed{0};
uint32_t Count(const void*, void*) {
    g_parsed.fetch_add(1, std::memory_order_relaxed);
    return 1;
}
// Server-side handler: copies the four bytes at offset 4 of the record with memcpy, which needs no
// alignment, and sends an echo carrying that value back through the ServerDouble passed as user.
uint32_t Echo(const void* record, void* user) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(record) + 4, 4);
    static_cast<ServerDouble*>(user)->Send({4, value});
    return 1;
}
// The client sends and counts all four messages; the server side receives only echoes, which Echo
// answers, and sends only echoes.
void Register() {
    static const MsgSendRow kSend[] = {{kMove, 5}, {kChat, 3}, {kItems, 7}, {kEcho, 2}};
    static const MsgRecvRow kRecv[] = {{kMove, 5, Count}, {kChat, 3, Count}, {kItems, 7, Count}, {kEcho, 2, Count}};
    static const MsgRecvRow kServerRecv[] = {{kEcho, 2, Echo}};
    static const MsgSendRow kServerSend[] = {{kEcho, 2}};
    MsgChannelRegister(kProtocol, kMsgSideClient, kSend, 4, kRecv, 4);
    MsgChannelRegister(kProtocol, kMsgSideServer, kServerSend, 1, kServerRecv, 1);
}

const wchar_t kLine[] = L"Anyone for the northern gate? Meet at the well.";
// Only the first 12 ids are sent, because SendMix and the hand-written stream both give a count of
// 12.
const uint32_t kItemIds[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// One of each message, in word form.
void SendMix(CMsgConn* c, uint32_t k) {
    // The items words are the count 12 and the id pointer, then a group count of 4 followed by
    // four pairs, 13 words in all; chat passes its string as a pointer.
    const uintptr_t move[] = {1, k, 100, 200, 300, 0x40, 3};
    const uintptr_t chat[] = {2, k, reinterpret_cast<uintptr_t>(kLine)};
    const uintptr_t items[] = {3, k, 12, reinterpret_cast<uintptr_t>(kItemIds), 4, 1, 1, 2, 2, 3, 3, 4, 4};
    MsgConnSend(c, move, 7);
    MsgConnSend(c, chat, 3);
    MsgConnSend(c, items, 13);
}

// The message connection's owner for the echo: fed on the socket thread.
struct EchoClient {
    std::mutex lock;
    CMsgConn* conn = nullptr;
    W9xSocketRecord* record = nullptr;
    std::atomic<bool> established{false}, closed{false};
    uint32_t id = 0;

    // Result of the handshake started by MsgConnCreate; a code of 0 marks the connection
    // established, which WaitFor polls for on the other thread.
    static uint32_t Callback(void* user, uint32_t code) {
        static_cast<EchoClient*>(user)->established = code == 0;
        return 1;
    }
    // On connect, stores the client in the socket's user word so that later notifications can find
    // it; a failed connect returns before that word is read, since it was never set. Incoming data
    // is marked fully consumed and handed to MsgConnReceive under the lock, because the benchmark
    // thread sends on the same connection.
    static int32_t Notify(W9xSocketRecord* record, uint32_t kind, void* info, uintptr_t* userWord) {
        if (kind == kSocketConnected) {
            auto* c = static_cast<EchoClient*>(static_cast<SocketConnectInfo*>(info)->user);
            *userWord = reinterpret_cast<uintptr_t>(c);
            std::lock_guard<std::mutex> hold(c->lock);
            c->record = record;
            c->conn = MsgConnCreate(record, kProtocol, Callback, kMsgServerKeySize, kTestServerKeyBlob, 0, nullptr);
            return 1;
        }
        if (kind == kSocketConnectFailed)
            return 0;
        auto* c = reinterpret_cast<EchoClient*>(*userWord);
        if (kind == kSocketClosed) {
            c->closed = true;
            return 1;
        }
        auto* d = static_cast<SocketDataInfo*>(info);
        std::lock_guard<std::mutex> hold(c->lock);
        d->consumed = d->length;
        return int32_t(MsgConnReceive(c->conn, d->data, d->length, c));
    }
};

// Polls the flag every millisecond and returns false once ms milliseconds pass without it being
// set.
bool WaitFor(const std::atomic<bool>& flag, uint32_t ms) {
    double end = BenchNow() + ms / 1000.0;
    while (!flag.load()) {
        if (BenchNow() > end)
            return false;
        Sleep(1);
    }
    return true;
}

}  // namespace

BENCH(Msg) {
    Register();
    CptRc4::CState server;
    CMsgConn* c = BenchOfflineConn(kProtocol, &server);
    // Packing: three messages per step, sealed as the buffer fills.
    BenchRun("Msg pack, game messages (word form)", 0, [&](uint64_t n) {
        // Steps by three because each SendMix call sends three messages, so n counts messages,
        // rounded up to a multiple of three.
        for (uint64_t i = 0; i < n; i += 3)
            SendMix(c, uint32_t(i));
    });

    // Parsing: a stream of the same messages, enciphered as a server
    // would, fed in blocks of the socket's size.
    std::vector<uint8_t> plain;
    // The wire form of the mix, written once by hand from the formats.
    auto put = [&](uint32_t v, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k)
            plain.push_back(uint8_t(v >> (8 * k)));
    };
    // Writes 3000 rounds of the mix as little-endian bytes. Each message number takes two bytes
    // and each field the width its format gives. The chat string is a two-byte unit count followed
    // by two-byte units. The items are a count of 12, twelve ids, a one-byte group count of 4 and
    // four pairs.
    for (uint32_t k = 0; k < 3000; ++k) {
        put(1, 2), put(k, 4), put(100, 4), put(200, 4), put(300, 4), put(0x40, 2), put(3, 1);
        uint32_t units = uint32_t(wcslen(kLine));
        put(2, 2), put(k, 4), put(units, 2);
        for (uint32_t u = 0; u < units; ++u)
            put(kLine[u], 2);
        put(3, 2), put(k, 4), put(12, 2);
        for (uint32_t i = 0; i < 12; ++i)
            put(kItemIds[i], 4);
        put(4, 1);
        for (uint32_t r = 1; r <= 4; ++r)
            put(r, 4), put(r, 2);
    }
    std::vector<uint8_t> sealed(plain.size());
    double seconds = 0;
    uint64_t messages = 0;
    // Repeats whole passes until half a second of parsing has been timed. Each pass makes a new
    // reader and enciphers the stream again with the cipher state that came with it, so the reader
    // meets its ciphertext from the start. Only the receive loop is timed.
    while (seconds < 0.5) {
        CptRc4::CState stream;
        CMsgConn* reader = BenchOfflineConn(kProtocol, &stream);
        CptRc4Crypt(&stream, sealed.data(), plain.data(), uint32_t(plain.size()));
        g_parsed = 0;
        double start = BenchNow();
        for (size_t at = 0; at < sealed.size(); at += 2920) {
            // The last block holds whatever is left, so it is shorter than 2920 bytes unless the
            // stream length divides evenly.
            uint32_t n = uint32_t(sealed.size() - at < 2920 ? sealed.size() - at : 2920);
            MsgConnReceive(reader, sealed.data() + at, n, nullptr);
        }
        seconds += BenchNow() - start;
        messages += g_parsed.load();
        MsgConnDestroy(reader, 0, 0);
    }
    BenchPrint("Msg parse, game messages (2920-byte blocks)", messages, 0, seconds);
    MsgConnDestroy(c, 0, 0);

    // A loopback echo through the server double.
    constexpr uint32_t kEchoes = 100000;
    // The double and the client use the same server key blob, which is cleared again at the end.
    MsgServerKeySet(kMsgServerKeySize, kTestServerKeyBlob);
    ServerDoubleScript script;
    ServerDouble double_(kProtocol, script);
    EchoClient client;
    ExeNetAddr address = double_.Address();
    SocketConnectParams p = {};
    p.socketId = &client.id;
    p.address = &address;
    p.notify = EchoClient::Notify;
    p.user = &client;
    p.sendBufferSize = p.receiveBufferSize = 65535;
    SocketConnect(&p);
    if (!WaitFor(client.established, 20000)) {
        printf("Msg echo: no connection to the double\n");
        return;
    }
    g_parsed = 0;
    double start = BenchNow();
    // Every send holds the client lock, since the socket thread feeds incoming data to the same
    // connection; a flush after every 200th message keeps the outgoing stream moving.
    for (uint32_t k = 0; k < kEchoes; ++k) {
        std::lock_guard<std::mutex> hold(client.lock);
        const uintptr_t echo[] = {4, k};
        MsgConnSend(client.conn, echo, 2);
        if (k % 200 == 199)
            MsgConnFlush(client.conn);
    }
    {
        // The final flush sends whatever the periodic flushes left, which matters whenever the
        // count is not a multiple of 200.
        std::lock_guard<std::mutex> hold(client.lock);
        MsgConnFlush(client.conn);
    }
    // Waits up to 120 s for the echoes, which Count tallies on the socket thread; if time runs
    // out, fewer than kEchoes are reported.
    double end = start + 120;
    while (g_parsed.load() < kEchoes && BenchNow() < end)
        Sleep(1);
    double took = BenchNow() - start;
    BenchPrint("Msg loopback echo through the double, 100,000 messages", g_parsed.load(), 0, took);
    // Shuts down, waits for the closed notification, then destroys the connection and closes the
    // socket under the lock, so no data notification uses them in between.
    SocketShutdown(client.record, 1);
    WaitFor(client.closed, 20000);
    {
        std::lock_guard<std::mutex> hold(client.lock);
        MsgConnDestroy(client.conn, 0, 0);
        SocketClose(client.record);
    }
    double_.Stop();
    MsgServerKeySet(0, nullptr);
}
