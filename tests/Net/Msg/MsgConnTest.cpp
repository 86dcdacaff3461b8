/*
 * Drives a CMsgConn client over a real loopback socket against a ServerDouble that follows a
 * script, and checks the bytes each side puts on the wire plus the codes and messages the client
 * gets back. Client opens the socket with SocketConnect. Its static Notify hook creates the
 * connection on kSocketConnected, feeds each data block to MsgConnReceive and raises the closed
 * and failed flags, while the test thread sends and flushes under the same mutex. Handshake codes
 * reach the test through Callback's list, and server messages through g_received. Each test builds
 * a TestKey first, so the server key is set before any connection is created.
 */
#include "ExeSocket.h"
#include "MsgConn.h"
#include "MsgTestProtocol.h"
#include "ServerDouble.h"
#include "TestWait.h"
#include <gtest/gtest.h>
#include <atomic>

// The client's connection against the server double on loopback. The test
// plays the connection's owner: the socket's notifications feed it on the
// socket thread, the test thread sends, and one lock keeps the two apart
// (the client's own owner runs both on its main thread).
namespace {

// State shared by the socket thread, which runs Notify and Callback, and the test thread; conn,
// record and codes are touched only under lock once the socket is live.
struct Client {
    std::mutex lock;
    CMsgConn* conn = nullptr;
    W9xSocketRecord* record = nullptr;
    std::vector<uint32_t> codes;
    // Atomic because TestWaitUntil polls them from the test thread without the lock while Notify
    // sets them on the socket thread.
    std::atomic<bool> failed{false}, closed{false}, connectFailed{false}, connected{false};
    // Handed with its length to MsgConnCreate when the socket connects; the default leaves it
    // empty.
    std::vector<uint8_t> seed;
    // Sent as the connect's initial bytes; an empty string passes a null pointer and length 0.
    std::string hello;
    // Its address goes to SocketConnect as p.socketId; nothing else in these tests reads it.
    uint32_t socketId = 0;
    // Sent right after the connection is made, while the key exchange has
    // only begun: the server's reply cannot come before, since it would be
    // handled on this same socket thread. The state then is kept.
    std::vector<uintptr_t> earlyMessage;
    // Stays 0 unless earlyMessage was non-empty and the connection was created.
    uint32_t earlyState = 0;

    // The test protocol is registered before any connection can be created in Notify.
    explicit Client(std::vector<uint8_t> seed_ = {}) : seed(std::move(seed_)) { TestRegisterProtocolOnce(); }
    // If the socket is still open it is shut down and the wait lets the kSocketClosed notification
    // arrive, so that notification does not come in after the rest of the teardown; a timeout
    // carries on regardless.
    ~Client() {
        if (connected && !closed) {
            SocketShutdown(record, 1);
            TestWaitUntil([&] { return closed.load(); });
        }
        // Held so a notification still inside MsgConnReceive finishes first; the connection, made
        // on the record, is destroyed before the record is closed.
        std::lock_guard<std::mutex> hold(lock);
        if (conn)
            MsgConnDestroy(conn, 0, 0);
        if (record)
            SocketClose(record);
    }
    // Passes this as the notify user, which Notify gets back as SocketConnectInfo::user. Any
    // result other than 0 or 10035 fails the test, yet the method returns all the same; the
    // outcome comes later through Notify.
    void Connect(const ExeNetAddr& address) {
        SocketConnectParams p = {};
        p.socketId = &socketId;
        p.address = &address;
        p.notify = Notify;
        p.user = this;
        p.initialBytes = hello.empty() ? nullptr : hello.data();
        p.initialLength = uint32_t(hello.size());
        p.sendBufferSize = 65535;
        p.receiveBufferSize = 65535;
        uint32_t error = SocketConnect(&p);
        EXPECT_TRUE(error == 0 || error == 10035) << error;
    }
    // Copies under the lock because Callback appends from the socket thread.
    std::vector<uint32_t> Codes() {
        std::lock_guard<std::mutex> hold(lock);
        return codes;
    }
    // True only when the first codes seen are exactly {0}; a refusal such as {42}, or a timeout,
    // gives false.
    bool WaitEstablished() {
        return TestWaitUntil([&] { return !Codes().empty(); }) && Codes() == std::vector<uint32_t>{0};
    }
    // conn is set only after kSocketConnected, so callers wait for WaitEstablished first; the lock
    // keeps this from overlapping MsgConnReceive.
    void Send(const std::vector<uintptr_t>& words) {
        std::lock_guard<std::mutex> hold(lock);
        MsgConnSend(conn, words.data(), uint32_t(words.size()));
    }
    void SendPacked(const std::vector<uint8_t>& record_) {
        std::lock_guard<std::mutex> hold(lock);
        MsgConnSendPacked(conn, uint32_t(record_.size()), record_.data());
    }
    void Flush() {
        std::lock_guard<std::mutex> hold(lock);
        MsgConnFlush(conn);
    }

    // Runs inside MsgConnReceive; every code is kept and 1 is always returned.
    static uint32_t Callback(void* user, uint32_t code) {
        static_cast<Client*>(user)->codes.push_back(code);  // inside MsgConnReceive: the lock is held
        return 1;
    }
    // kSocketConnectFailed and kSocketConnected carry the Client in info; every later kind finds
    // it through userWord, which the connected case fills.
    static int32_t Notify(W9xSocketRecord* record, uint32_t kind, void* info, uintptr_t* userWord) {
        if (kind == kSocketConnectFailed) {
            static_cast<Client*>(static_cast<SocketConnectInfo*>(info)->user)->connectFailed = true;
            return 0;
        }
        if (kind == kSocketConnected) {
            auto* c = static_cast<Client*>(static_cast<SocketConnectInfo*>(info)->user);
            *userWord = reinterpret_cast<uintptr_t>(c);
            std::lock_guard<std::mutex> hold(c->lock);
            uint32_t length = 0;
            const uint8_t* blob = MsgServerKeyBlob(&length);
            c->record = record;
            c->conn = MsgConnCreate(record, kTestProtocol, Callback, length, blob, uint32_t(c->seed.size()),
                                    c->seed.data());
            c->connected = true;
            // Sent in the same notification that created the connection, with the state read just
            // before.
            if (c->conn && !c->earlyMessage.empty()) {
                c->earlyState = MsgConnGetState(c->conn);
                MsgConnSend(c->conn, c->earlyMessage.data(), uint32_t(c->earlyMessage.size()));
            }
            // A failed MsgConnCreate returns 0 to the socket layer.
            return c->conn ? 1 : 0;
        }
        auto* c = reinterpret_cast<Client*>(*userWord);
        if (kind == kSocketClosed) {
            c->closed = true;
            return 1;
        }
        // Other kinds are ignored and answered with 1.
        if (kind != kSocketData)
            return 1;
        auto* d = static_cast<SocketDataInfo*>(info);
        std::lock_guard<std::mutex> hold(c->lock);
        uint32_t ok = MsgConnReceive(c->conn, d->data, d->length, c);
        // The whole block is always marked consumed; a message cut at the block's end is held by
        // the connection until the rest comes.
        d->consumed = d->length;
        // A 0 from MsgConnReceive sets failed and is also what Notify returns.
        if (!ok)
            c->failed = true;
        return int32_t(ok);
    }
};

// The test key stays in place for every connection of these tests.
struct TestKey {
    TestKey() { EXPECT_TRUE(MsgServerKeySet(kMsgServerKeySize, kTestServerKeyBlob)); }
    ~TestKey() { MsgServerKeySet(0, nullptr); }
};

std::string Str(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::string Str(const std::vector<uint8_t>& v) {
    return Str(v.data(), v.size());
}

}  // namespace

TEST(MsgConnDouble, RecordedHandshakeAndBothStreams) {
    TestKey key;
    ServerDoubleScript script;
    // Four bytes, the length of the "VT01" hello set below.
    script.helloLength = 4;
    script.fixedBody = true;
    // A fixed 20-byte body plus the seed's first 20 bytes make the session key, and with it every
    // byte on the wire, repeatable, so they can be compared with the recorded arrays.
    memcpy(script.body, kRecordedBody, 20);
    ServerDouble server(kTestProtocol, script);
    g_received.Clear();
    // 30 seed bytes: only the first 20 count.
    std::vector<uint8_t> seed(kRecordedSeed, kRecordedSeed + 20);
    // The ten 0xEE bytes beyond the first 20 must not change the key, or the recorded cipher text
    // would not match.
    seed.resize(30, 0xEE);
    Client client(seed);
    client.hello = "VT01";
    client.Connect(server.Address());
    ASSERT_TRUE(client.WaitEstablished());

    // Message 5 with the value 0x01020304 and the string "hi".
    client.Send({5, 0x01020304, reinterpret_cast<uintptr_t>(L"hi")});
    client.Flush();
    // Waits until the server has deciphered the whole recorded plaintext before it answers.
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientPlain().size() == sizeof(kRecordedClientPlain); }));
    server.Send({6, 0xBEEF});
    ASSERT_TRUE(TestWaitUntil([] { return g_received.Count() == 1; }));

    // The client's handshake is the hello followed by message 0.
    EXPECT_EQ("VT01" + Str(kRecordedMessage0, sizeof(kRecordedMessage0)), server.ClientHandshake());
    EXPECT_EQ(Str(kRecordedClientCipher, sizeof(kRecordedClientCipher)), server.ClientStream());
    EXPECT_EQ(Str(kRecordedClientPlain, sizeof(kRecordedClientPlain)), server.ClientPlain());
    // The server sends message 1, then its enciphered stream.
    EXPECT_EQ(Str(kRecordedMessage1, sizeof(kRecordedMessage1)) +
                  Str(kRecordedServerCipher, sizeof(kRecordedServerCipher)),
              server.ServerBytes());
    // The received record widens both fields to 32 bits.
    EXPECT_EQ(TestBytes().U32(6).U32(0xBEEF).b, g_received.At(0));
    EXPECT_EQ(std::vector<uint32_t>{5}, server.ReceivedIds());
}

// A message sent during the key exchange is dropped whole: nothing of it
// reaches the server, and the stream that starts after the exchange
// carries the next message as its first.
TEST(MsgConnDouble, SendingBeforeTheKeyExchangeIsDropped) {
    TestKey key;
    ServerDouble server(kTestProtocol, ServerDoubleScript());
    g_received.Clear();
    Client client;
    client.earlyMessage = {10, 0xDEAD};
    client.Connect(server.Address());
    ASSERT_TRUE(client.WaitEstablished());
    // State 1 is the key exchange, as MsgFormatTest's KeyExchangeWithoutASocket also shows.
    EXPECT_EQ(1u, client.earlyState);  // still exchanging keys when it was sent

    client.Send({10, 7});
    client.Flush();
    ASSERT_TRUE(TestWaitUntil([] { return g_received.Count() == 1; }));  // the server's echo
    EXPECT_EQ(std::vector<uint32_t>{10}, server.ReceivedIds());
    // Only the later message is on the server's stream, and 0xDEAD is not: a 16-bit id 10 then the
    // 32-bit value 7.
    EXPECT_EQ(Str(TestBytes().U16(10).U32(7).b), server.ClientPlain());
    // The echo comes back as a 32-bit id and a 32-bit value.
    EXPECT_EQ(TestBytes().U32(10).U32(7).b, g_received.At(0));
    EXPECT_FALSE(client.failed);
}

TEST(MsgConnDouble, BothFormsPackEveryKind) {
    TestKey key;
    ServerDouble server(kTestProtocol, ServerDoubleScript());
    Client client;
    client.Connect(server.Address());
    ASSERT_TRUE(client.WaitEstablished());
    TestAllKinds all;
    // One word per field in order: id 7, the scalars, pointers for the blob, array, text and hash,
    // the repeat count, then each repetition's number and string.
    std::vector<uintptr_t> words = {7, all.a, all.b[0], all.b[1], all.c[0], all.c[1], all.c[2], all.u16,
                                    reinterpret_cast<uintptr_t>(all.blob5), all.count,
                                    reinterpret_cast<uintptr_t>(all.array), reinterpret_cast<uintptr_t>(L"Hello"),
                                    reinterpret_cast<uintptr_t>(all.hash), all.repeats,
                                    all.small[0], reinterpret_cast<uintptr_t>(L"ab"),
                                    all.small[1], reinterpret_cast<uintptr_t>(L"")};
    client.Send(words);
    // The packed form built with room for three repetitions.
    client.SendPacked(all.Record(7, 3));
    client.Flush();
    std::string wire = Str(all.Wire(7));
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedIds().size() == 2; }));
    // Both forms have to yield the very same wire bytes.
    EXPECT_EQ(wire + wire, server.ClientPlain());
    EXPECT_EQ(all.Record(7, all.repeats), server.LastRecord());

    // The longest string a 20-unit field takes.
    client.Send({5, 1, reinterpret_cast<uintptr_t>(L"nineteen units long")});
    client.Flush();
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedIds().size() == 3; }));
    // On the server's side the string sits in a 20-unit field of the record.
    EXPECT_EQ(TestBytes().U32(5).U32(1).RecordString(u"nineteen units long", 20).b, server.LastRecord());
    std::string plain = server.ClientPlain();
    // This message's plaintext follows the two all-kinds messages on the stream.
    EXPECT_EQ(Str(TestBytes().U16(5).U32(1).WireString(u"nineteen units long").b), plain.substr(2 * wire.size()));

    // A group of no repetitions ends the message; the record form still
    // has the room of three.
    TestAllKinds none;
    none.repeats = 0;
    // Keeping the first 14 words ends the list at the repeat count, which is set to 0.
    words.resize(14);
    words[13] = 0;
    client.Send(words);
    client.SendPacked(none.Record(7, 3));
    client.Flush();
    std::string empty = Str(none.Wire(7));
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedIds().size() == 5; }));
    // The whole plaintext stream so far, in sending order.
    EXPECT_EQ(wire + wire + plain.substr(2 * wire.size()) + empty + empty, server.ClientPlain());
    EXPECT_EQ(none.Record(7, 0), server.LastRecord());
}

TEST(MsgConnDouble, MessageEndingAtTheBufferEndGoesAtOnce) {
    TestKey key;
    ServerDouble server(kTestProtocol, ServerDoubleScript());
    Client client;
    client.Connect(server.Address());
    ASSERT_TRUE(client.WaitEstablished());
    // 504 + 504 + 452 wire bytes: exactly the 1460 of the output buffer.
    std::vector<uint8_t> bytes(500, 0x5A);
    for (uint32_t count : {500u, 500u, 448u})
        client.Send({8, count, reinterpret_cast<uintptr_t>(bytes.data())});
    // No flush is called: the three messages fill the buffer exactly, and that alone sends it.
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedIds().size() == 3; }));
    EXPECT_EQ(1460u, server.ClientStream().size());
    // The next message starts a new buffer, which waits for a flush.
    client.Send({10, 77});
    client.Flush();
    ASSERT_TRUE(server.WaitUntil([&] { return server.ReceivedIds().size() == 4; }));
    // 1460 + 6 = 1466, the 6 being the bytes of a message 10 with its value.
    EXPECT_EQ(1466u, server.ClientStream().size());
    // Waits for at least one echo from the server before the test ends.
    ASSERT_TRUE(TestWaitUntil([] { return g_received.Count() >= 1; }));
}

TEST(MsgConnDouble, EchoKeepsTheOrder) {
    TestKey key;
    ServerDouble server(kTestProtocol, ServerDoubleScript());
    g_received.Clear();
    Client client;
    client.Connect(server.Address());
    ASSERT_TRUE(client.WaitEstablished());
    for (uint32_t k = 0; k < 500; ++k)
        client.Send({10, k});
    // A single flush after all 500 sends.
    client.Flush();
    ASSERT_TRUE(TestWaitUntil([] { return g_received.Count() == 500; }));
    // The k-th echo must carry the value k, so any reordering or loss fails at that k.
    for (uint32_t k = 0; k < 500; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(TestBytes().U32(10).U32(k).b, g_received.At(k));
    }
}

TEST(MsgConnDouble, HandshakeReplies) {
    TestKey key;
    // splitAt and delayMs shape how the server delivers its reply; codes is the list the client's
    // Callback must end up with.
    static const struct {
        const char* name;
        ServerDoubleScript::Reply reply;
        uint32_t code, splitAt, delayMs;
        std::vector<uint32_t> codes;
    } kCases[] = {
        {"accepted, split", ServerDoubleScript::kAccept, 0, 7, 0, {0}},
        {"accepted, split after the type", ServerDoubleScript::kAccept, 0, 1, 0, {0}},
        {"accepted, delayed", ServerDoubleScript::kAccept, 0, 0, 100, {0}},
        {"refused", ServerDoubleScript::kRefuse, 42, 0, 0, {42}},
        {"refused, split", ServerDoubleScript::kRefuse, 42, 3, 0, {42}},
        {"refused without a code", ServerDoubleScript::kRefuse, 0, 0, 0, {kMsgRefusedWithoutCode}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ServerDoubleScript script;
        script.reply = c.reply;
        script.refusalCode = c.code;
        script.splitAt = c.splitAt;
        script.delayMs = c.delayMs;
        ServerDouble server(kTestProtocol, script);
        Client client;
        client.Connect(server.Address());
        // WaitEstablished would fail on a refusal, so this waits only for some code to arrive.
        ASSERT_TRUE(TestWaitUntil([&] { return !client.Codes().empty(); }));
        EXPECT_EQ(c.codes, client.Codes());
        // A refusal must also end with MsgConnReceive returning 0; an accepted reply must not.
        if (c.reply == ServerDoubleScript::kRefuse)
            EXPECT_TRUE(TestWaitUntil([&] { return client.failed.load(); }));
        else
            EXPECT_FALSE(client.failed.load());
    }
}

TEST(MsgConnDouble, DroppedHandshake) {
    TestKey key;
    ServerDoubleScript script;
    script.reply = ServerDoubleScript::kDrop;
    ServerDouble server(kTestProtocol, script);
    Client client;
    client.Connect(server.Address());
    // Dropping the connection gives the client no code at all, only the close.
    ASSERT_TRUE(TestWaitUntil([&] { return client.closed.load(); }));
    EXPECT_TRUE(client.Codes().empty());
}

TEST(MsgConnDouble, RandomSeedsDiffer) {
    TestKey key;
    ServerDouble server(kTestProtocol, ServerDoubleScript());
    std::string first;
    {
        Client client;  // seed length 0: random seed bytes
        client.Connect(server.Address());
        ASSERT_TRUE(client.WaitEstablished());
        first = server.ClientHandshake();
    }
    // The first client has to be gone before the second connects, so ClientHandshake below is the
    // second one's.
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientGone(); }));
    Client client;
    client.Connect(server.Address());
    ASSERT_TRUE(client.WaitEstablished());
    ASSERT_TRUE(server.WaitUntil([&] { return server.Connections() == 2 && !server.ClientHandshake().empty(); }));
    // 66 bytes because no hello is set here.
    EXPECT_EQ(66u, first.size());
    EXPECT_NE(first, server.ClientHandshake());
}

TEST(MsgConnDouble, StopsByItself) {
    ServerDoubleScript script;
    script.idleLimitMs = 200;
    ServerDouble server(kTestProtocol, script);
    // With no client, the server stops by itself after its 200 ms idle limit.
    EXPECT_TRUE(TestWaitUntil([&] { return server.Finished(); }));
    EXPECT_EQ(0u, server.Connections());
}
