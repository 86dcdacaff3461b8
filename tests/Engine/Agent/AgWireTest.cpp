#include "AgTestSupport.h"
#include "ExeSocket.h"
#include "GameServerDouble.h"
#include "LogWatch.h"
#include "MsgConn.h"
#include "TestWait.h"
#include <atomic>
#include <cstring>

// The agent messages as wire bytes, against the game-server double on
// loopback. The test plays the game connection's owner: the socket thread
// only queues what arrives, and the test thread, whose event context holds
// the agent engine, feeds it to the connection, so that the handlers run
// where the client runs them.
namespace {

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

struct WireClient {
    std::mutex lock;
    W9xSocketRecord* record = nullptr;
    CMsgConn* conn = nullptr;
    std::string inbox;  // arrived, not yet fed; under lock
    size_t fed = 0;     // bytes fed to the connection
    std::vector<uint32_t> codes;
    std::atomic<bool> connected{false}, closed{false};
    uint32_t socketId = 0;
    std::string hello = std::string(64, '\x5A');

    void Connect(const ExeNetAddr& address) {
        SocketConnectParams p = {};
        p.socketId = &socketId;
        p.address = &address;
        p.notify = Notify;
        p.user = this;
        p.initialBytes = hello.data();
        p.initialLength = uint32_t(hello.size());
        uint32_t error = SocketConnect(&p);
        EXPECT_TRUE(error == 0 || error == 10035) << error;
    }
    // Feeds what has arrived; true once at least total bytes were fed.
    bool FeedUntil(size_t total) {
        return TestWaitUntil([&] {
            std::string data;
            {
                std::lock_guard<std::mutex> hold(lock);
                data.swap(inbox);
            }
            if (!data.empty()) {
                EXPECT_EQ(1u, MsgConnReceive(conn, data.data(), uint32_t(data.size()), this));
                fed += data.size();
            }
            return fed >= total;
        });
    }
    bool WaitEstablished() {
        if (!TestWaitUntil([&] { return connected.load(); }))
            return false;
        TestWaitUntil([&] {
            FeedUntil(0);
            return !codes.empty();
        });
        return codes == std::vector<uint32_t>{0};
    }
    void Close() {
        if (conn)
            MsgConnDestroy(conn, 0, 0);
        conn = nullptr;
        if (connected && !closed) {
            SocketShutdown(record, 1);
            TestWaitUntil([&] { return closed.load(); });
        }
        if (record)
            SocketClose(record);
        record = nullptr;
    }

    static uint32_t Callback(void* user, uint32_t code) {
        static_cast<WireClient*>(user)->codes.push_back(code);
        return 1;
    }
    static int32_t Notify(W9xSocketRecord* record, uint32_t kind, void* info, uintptr_t* userWord) {
        if (kind == kSocketConnectFailed)
            return 0;
        if (kind == kSocketConnected) {
            auto* c = static_cast<WireClient*>(static_cast<SocketConnectInfo*>(info)->user);
            *userWord = reinterpret_cast<uintptr_t>(c);
            uint32_t length = 0;
            const uint8_t* blob = MsgServerKeyBlob(&length);
            std::lock_guard<std::mutex> hold(c->lock);
            c->record = record;
            c->conn = MsgConnCreate(record, kMsgProtocolGame, Callback, length, blob, 0, nullptr);
            c->connected = c->conn != nullptr;
            return c->conn ? 1 : 0;
        }
        auto* c = reinterpret_cast<WireClient*>(*userWord);
        if (kind == kSocketClosed) {
            c->closed = true;
            return 1;
        }
        if (kind != kSocketData)
            return 1;
        auto* d = static_cast<SocketDataInfo*>(info);
        std::lock_guard<std::mutex> hold(c->lock);
        c->inbox.append(reinterpret_cast<const char*>(d->data), d->length);
        d->consumed = d->length;
        return 1;
    }
};

// The wire size of a message by a format: the u16 id and its fields.
uint32_t WireSize(const MsgSendRow* row) {
    uint32_t size = 2;
    for (uint32_t i = 1; i < row->wordCount; ++i) {
        uint32_t code = row->format[i], kind = code & 15;
        size += kind >= 1 && kind <= 3 ? 4 * kind : kind == 4 ? code >> 8 : 4;
    }
    return size;
}

class AgWire : public AgTest {
protected:
    std::unique_ptr<GameServerDouble> server;
    WireClient client;
    size_t expected = 0;  // bytes the double has sent so far

    void SetUp() override {
        AgTest::SetUp();
        ASSERT_TRUE(MsgServerKeySet(kMsgServerKeySize, kTestServerKeyBlob));
        GameServerDouble::RegisterOnce();
        GameServerDouble::RegisterAgentRows();
        server = std::make_unique<GameServerDouble>();
        client.Connect(server->Address());
        ASSERT_TRUE(client.WaitEstablished());
        expected = client.fed;
    }
    void TearDown() override {
        AgSetConnection(nullptr);
        client.Close();
        server.reset();
        MsgServerKeySet(0, nullptr);
        AgTest::TearDown();
    }
    // One server message in word form by the double's own format, handled
    // by the client before this returns.
    void Deliver(const std::vector<uintptr_t>& words) {
        CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideServer, nullptr);
        ASSERT_TRUE(channel);
        expected += WireSize(MsgChannelSendRow(channel, uint32_t(words[0])));
        MsgChannelRelease(channel);
        server->Send(words);
        ASSERT_TRUE(client.FeedUntil(expected));
    }
    void DeliverPlain(const std::vector<uint8_t>& bytes) {
        expected += bytes.size();
        server->SendPlain(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(client.FeedUntil(expected));
    }
    void Frame(int32_t ms) {
        AgAdvance(ms);
        MsgConnFlush(client.conn);
    }
};

// Little-endian wire bytes, written field by field.
struct Wire {
    std::vector<uint8_t> b;
    Wire& N(uint32_t v, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k)
            b.push_back(uint8_t(v >> (8 * k)));
        return *this;
    }
    Wire& U8(uint32_t v) { return N(v, 1); }
    Wire& U16(uint32_t v) { return N(v, 2); }
    Wire& U32(uint32_t v) { return N(v, 4); }
    Wire& F(float f) { return N(Bits(f), 4); }
};

}  // namespace

// The client's agent rows and the double's, written out from the message
// table separately, agree id for id and word for word.
TEST_F(AgWire, RowsMatchTheServersFormats) {
    CMsgChannel* ours = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
    CMsgChannel* theirs = MsgChannelAcquire(kMsgProtocolGame, kMsgSideServer, nullptr);
    ASSERT_TRUE(ours && theirs);
    std::vector<uint32_t> sent, received;
    for (uint32_t id = 0x0C; id <= 0x30; ++id) {
        SCOPED_TRACE(id);
        if (const MsgRecvRow* serverSide = MsgChannelRecvRow(theirs, id); serverSide && id <= 0x0D) {
            const MsgSendRow* row = MsgChannelSendRow(ours, id);
            ASSERT_EQ(serverSide->wordCount, row->wordCount);
            EXPECT_EQ(0, memcmp(serverSide->format, row->format, 4 * row->wordCount));
            sent.push_back(id);
        }
        // Ids below 0x1F belong to other units of the client (the account
        // unit's answers among them), whose formats their own tests check.
        if (const MsgRecvRow* row = id >= 0x1F ? MsgChannelRecvRow(ours, id) : nullptr) {
            const MsgSendRow* serverSide = MsgChannelSendRow(theirs, id);
            ASSERT_EQ(serverSide->wordCount, row->wordCount);
            EXPECT_EQ(0, memcmp(serverSide->format, row->format, 4 * row->wordCount));
            received.push_back(id);
        }
    }
    MsgChannelRelease(ours);
    MsgChannelRelease(theirs);
    EXPECT_EQ((std::vector<uint32_t>{0x0C, 0x0D}), sent);
    std::vector<uint32_t> all;
    for (uint32_t id = 0x1F; id <= 0x30; ++id)
        all.push_back(id);
    EXPECT_EQ(all, received);
}

// The creation written out byte by byte: 23 fields in order, the times of
// the display copy shifted by the display world's distance behind.
TEST_F(AgWire, CreateCarriesItsFieldsInOrder) {
    DeliverPlain(Wire().U16(0x1F).U32(100).b);  // the server world 100 ms ahead
    ASSERT_EQ(100u, AgGetTime());
    ASSERT_EQ(0u, AgWorldGet(kAgWorldDisplay)->timers.time);
    Wire w;
    w.U16(0x21).U32(7).U32(0xCAFE0001).U8(2).U8(kAgFlagSolid | kAgFlagFreeFacing);
    w.F(100).F(-200).U16(3);          // position, plane
    w.F(0).F(1).U8(4);                // facing, facing mode
    w.F(150).F(0.5f).F(30).U32(0xA11E).F(12);  // speed, factor, radius, allegiance, ally radius
    w.U32(100).U32(150).U32(90).U32(2);        // arrival, turn end, base time, detours
    w.F(75).F(0);                              // velocity
    w.F(400).F(-200).U16(3).U32(9);            // goal, plane, target
    w.F(110).F(-200).U16(3);                   // destination, plane
    DeliverPlain(w.b);

    ASSERT_EQ(1u, AgTestLog::created.size());
    EXPECT_EQ(7u, AgTestLog::created[0].first);
    EXPECT_EQ(0xCAFE0001u, AgTestLog::created[0].second);
    static const struct {
        uint32_t world, arrival, turnEnd;
    } kWorlds[] = {{kAgWorldServer, 100, 150}, {kAgWorldDisplay, 1, 50}};  // 100 - 100 = 0 is kept as 1
    for (const auto& c : kWorlds) {
        SCOPED_TRACE(c.world);
        AgAgentRec* a = AgNeedAgent(c.world, 7);
        EXPECT_EQ(0xCAFE0001u, a->dataWord);
        EXPECT_EQ(2u, a->type);
        EXPECT_EQ(kAgFlagSolid | kAgFlagFreeFacing | kAgFlagPlaced | kAgFlagDetourLeg, a->flags);
        EXPECT_EQ(100.0f, a->lastValid.x);
        EXPECT_EQ(-200.0f, a->lastValid.y);
        EXPECT_EQ(3u, a->base.plane);
        EXPECT_EQ(4u, a->facingMode);
        EXPECT_EQ(150.0f, a->speed);
        EXPECT_EQ(0.5f, a->speedFactor);
        EXPECT_EQ(30.0f, a->collisionRadius);
        EXPECT_EQ(0xA11Eu, a->allegiance);
        EXPECT_EQ(12.0f, a->allyRadius);
        EXPECT_EQ(c.arrival, a->arrivalTime);
        EXPECT_EQ(c.turnEnd, a->turnEndTime);
        EXPECT_EQ(2u, a->detourCount);
        EXPECT_EQ(75.0f, a->velocity[0]);
        EXPECT_EQ(400.0f, a->goal.x);
        EXPECT_EQ(3u, a->goal.plane);
        EXPECT_EQ(9u, a->target);
        EXPECT_EQ(110.0f, a->destination.x);
        EXPECT_EQ(3u, a->destination.plane);
        EXPECT_EQ(90u, a->baseTime);  // the same in both worlds
    }
    // The creation was delivered with the flush that ends the handler.
    ASSERT_TRUE(Last(7));
    EXPECT_EQ(uint32_t(kAgNotifyCreated), Last(7)->kind);
}

// Each server message through the double's own format, and what it does.
TEST_F(AgWire, EachMessageActsAsItsRowSays) {
    LoadMap();
    auto create = [&](AgentId id, float x) {
        Deliver({0x21, id, 0xD0 + id, 1, kAgFlagSolid, Bits(x), Bits(0), 0, Bits(1), Bits(0), 1, Bits(200),
                 Bits(1), Bits(20), 0, Bits(10), 0, 0, AgGetTime(), 0, Bits(0), Bits(0), Bits(0), Bits(0), 0, 0,
                 Bits(0), Bits(0), 0});
    };
    create(1, 0);
    create(2, 500);
    ASSERT_TRUE(AgFindAgent(kAgWorldServer, 2) && AgFindAgent(kAgWorldDisplay, 2));
    EXPECT_EQ(0.0f, Server(1)->base.x);
    EXPECT_EQ(500.0f, Display(2)->base.x);

    Deliver({0x25, 1, 0xBEEF});
    EXPECT_EQ(0xBEEFu, Server(1)->dataWord);
    EXPECT_EQ(0xBEEFu, Display(1)->dataWord);

    Deliver({0x26, 1, Bits(0), Bits(-1), 1});
    EXPECT_EQ(-1.0f, Server(1)->facing[1]);
    EXPECT_EQ(-1.0f, Display(1)->facing[1]);

    Deliver({0x27, 1, kAgFlagSolid | kAgFlagNoBody});
    EXPECT_TRUE(Server(1)->flags & kAgFlagNoBody);
    EXPECT_TRUE(Display(1)->flags & kAgFlagNoBody);

    Deliver({0x28, 1, Bits(100)});
    EXPECT_EQ(100.0f, Server(1)->speed);
    EXPECT_EQ(100.0f, Display(1)->speed);

    Deliver({0x2C, 1, Bits(0.5f), 2});
    EXPECT_EQ(0.5f, Server(1)->speedFactor);
    EXPECT_EQ(1.0f, Display(1)->speedFactor);
    Deliver({0x2A, 1, Bits(0), Bits(1000), 0, 0});
    EXPECT_EQ(1000.0f, Server(1)->goal.y);
    EXPECT_EQ(50.0f, Server(1)->velocity[1]);  // 100 at half speed
    EXPECT_FALSE(AgPosIsSet(Display(1)->goal));

    Deliver({0x2B, 2, Bits(900), Bits(0), 0, 0, 1});
    EXPECT_EQ(900.0f, Server(2)->goal.x);
    EXPECT_EQ(1u, Server(2)->target);
    EXPECT_EQ(0u, Display(2)->target);

    Deliver({0x29, 2});
    EXPECT_EQ(0u, Server(2)->arrivalTime);

    Deliver({0x2F, 2, Bits(1.0f), Bits(2.0f)});
    EXPECT_EQ(500u, Server(2)->turnEndTime - Server(2)->baseTime);
    EXPECT_EQ(500u, Display(2)->turnEndTime - Display(2)->baseTime);
    Deliver({0x2E, 2});
    EXPECT_EQ(0u, Server(2)->turnEndTime);
    EXPECT_EQ(0u, Display(2)->turnEndTime);

    Deliver({0x2D, 2, Bits(600), Bits(50), 0});
    EXPECT_EQ(600.0f, Server(2)->base.x);
    EXPECT_EQ(50.0f, Display(2)->base.y);

    Deliver({0x30, 2, 0x77});
    EXPECT_EQ(0x77u, Server(2)->allegiance);
    EXPECT_EQ(0x77u, AgGetAgentAllegiance(2));

    {
        LogWatch log;
        Deliver({0x24, 2, AgAgentSyncHash(Server(2)) ^ 1});
        EXPECT_EQ(1, log.Count(L"Agent 2 position out of sync with server"));
    }

    Deliver({0x23, 2, 0x5E});
    ASSERT_TRUE(Last(2));
    EXPECT_EQ(uint32_t(kAgNotifyServerEvent), Last(2)->kind);
    EXPECT_EQ(2u, Last(2)->other);
    EXPECT_EQ(0x5Eu, Last(2)->value);

    Deliver({0x1F, 200});
    EXPECT_EQ(200u, AgGetTime());
    EXPECT_EQ(10.0f, AgAgentPosAt(Server(1), 200).y);  // 200 ms at 50 a second
    EXPECT_EQ(200, AgContextGet()->displayLag);

    Deliver({0x22, 2});
    EXPECT_FALSE(AgFindAgent(kAgWorldServer, 2));
    EXPECT_FALSE(AgFindAgent(kAgWorldDisplay, 2));

    Deliver({0x20, 5000});
    EXPECT_EQ(5000u, AgGetTime());
    EXPECT_EQ(5000u, AgWorldGet(kAgWorldDisplay)->timers.time);
    EXPECT_EQ(0, AgContextGet()->displayLag);
}

// The display clock tells the server once when it starts to starve and
// once when it is fed again, as four plain bytes on the client's stream.
TEST_F(AgWire, ClockMessagesMarkStarvingAndFed) {
    AgSetConnection(client.conn);
    const uint32_t& shown = AgWorldGet(kAgWorldDisplay)->timers.time;
    Frame(1249);
    EXPECT_EQ(1249u, shown);  // full rate
    EXPECT_TRUE(server->Ids().empty());
    Frame(1);
    ASSERT_TRUE(server->WaitForId(0x0C));
    EXPECT_EQ(1250u, shown);
    Frame(968);
    uint32_t before = shown;
    Frame(32);  // at 2250 ms
    EXPECT_EQ(before + 16, shown);
    before = shown;
    Frame(1000);  // at 3250 ms
    EXPECT_EQ(before, shown);
    Frame(500);
    EXPECT_EQ(before, shown);
    Deliver({0x1F, 0});
    EXPECT_EQ(0u, AgContextGet()->starvation);
    Frame(16);
    ASSERT_TRUE(server->WaitForId(0x0D));
    EXPECT_EQ((std::vector<uint32_t>{0x0C, 0x0D}), server->Ids());
    EXPECT_EQ(std::string("\x0C\x00\x0D\x00", 4), server->ClientPlain());
}

// Without a connection nothing goes out, but the rate control runs: the
// starving mark passes unsent, and the fed mark goes once a connection is
// there again.
TEST_F(AgWire, WithoutAConnectionNothingIsSent) {
    Frame(1300);
    EXPECT_EQ(1300u, AgContextGet()->starvation);
    Frame(1000);
    EXPECT_EQ(2300u, AgContextGet()->starvation);
    AgSetConnection(client.conn);
    Deliver({0x1F, 0});
    Frame(16);
    ASSERT_TRUE(server->WaitForId(0x0D));
    EXPECT_EQ(std::vector<uint32_t>{0x0D}, server->Ids());
}
