#include "AgLocal.h"
#include "Bench.h"
#include "BenchMsgConn.h"
#include "CptApi.h"
#include "CptRc4.h"
#include "ExeTime.h"
#include "MsgConn.h"
#include "Prop.h"
#include "ServerDouble.h"
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

// A recorded stream of 100,000 agent messages for 500 agents, as the game
// server sends them: the creations, then moves, turns and stops, a time
// step of 16 ms after every 50 messages, and now and then an agent removed
// and made anew. The client parses the enciphered stream by the agent rows
// and applies every message to the server world (and the tracker's
// records). The yardstick is the same bytes through the same connection
// into handlers that only count: what the engine adds on top of parsing.

namespace {

constexpr uint32_t kAgents = 500;
constexpr uint32_t kMessages = 100000;
constexpr uint32_t kCountingProtocol = 91;
constexpr float kRect[4] = {-8192, -8192, 8192, 8192};

struct Writer {
    std::vector<uint8_t> b;
    uint32_t messages = 0;
    void N(uint32_t v, uint32_t n) {
        for (uint32_t k = 0; k < n; ++k)
            b.push_back(uint8_t(v >> (8 * k)));
    }
    void F(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        N(u, 4);
    }
    void Id(uint32_t id) {
        N(id, 2);
        ++messages;
    }
};

void Create(Writer& w, AgentId id, float x, float y, uint32_t now) {
    w.Id(0x21);
    w.N(id, 4), w.N(id, 4), w.N(1, 1), w.N(kAgFlagSolid, 1);
    w.F(x), w.F(y), w.N(0, 2);
    w.F(1), w.F(0), w.N(1, 1);
    w.F(150), w.F(1), w.F(15), w.N(0, 4), w.F(10);
    w.N(0, 4), w.N(0, 4), w.N(now, 4), w.N(0, 4);
    w.F(0), w.F(0), w.F(0), w.F(0), w.N(0, 2), w.N(0, 4), w.F(0), w.F(0), w.N(0, 2);
}

uint32_t g_streamMessages;

std::vector<uint8_t> RecordStream() {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> coordinate(-8000, 8000), angle(-3.14159f, 3.14159f);
    std::uniform_int_distribution<uint32_t> agent(1, kAgents), kind(0, 99);
    Writer w;
    uint32_t now = 0;
    for (AgentId id = 1; id <= kAgents; ++id)
        Create(w, id, coordinate(random), coordinate(random), now);
    while (w.messages < kMessages) {
        if (w.messages % 50 == 0) {
            w.Id(0x1F);
            w.N(16, 4);
            now += 16;
            continue;
        }
        AgentId id = agent(random);
        uint32_t k = kind(random);
        if (k < 55) {
            w.Id(0x2A);
            w.N(id, 4), w.F(coordinate(random)), w.F(coordinate(random)), w.N(0, 2), w.N(0, 2);
        } else if (k < 80) {
            w.Id(0x2F);
            w.N(id, 4), w.F(angle(random)), w.F(3);
        } else if (k < 95) {
            w.Id(0x29);
            w.N(id, 4);
        } else {
            w.Id(0x22);
            w.N(id, 4);
            Create(w, id, coordinate(random), coordinate(random), now);
        }
    }
    g_streamMessages = w.messages;
    return w.b;
}

void Created(AgentId, uint32_t, AgNotifyCallback* callback, void** user) {
    *callback = [](const AgNotification*, int32_t) {};
    *user = nullptr;
}

uint64_t g_counted;
uint32_t Count(const void*, void*) {
    ++g_counted;
    return 1;
}

// The agent rows' formats again, on a protocol of their own, with handlers
// that count.
void RegisterCounting() {
    CMsgChannel* agents = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
    static std::vector<MsgRecvRow> rows;
    for (uint32_t id = 0x1F; id <= 0x30; ++id) {
        MsgRecvRow row = *MsgChannelRecvRow(agents, id);
        row.handler = Count;
        rows.push_back(row);
    }
    MsgChannelRelease(agents);
    MsgChannelRegister(kCountingProtocol, kMsgSideClient, nullptr, 0, rows.data(), uint32_t(rows.size()));
}

// Seconds to feed the stream to a fresh connection of the protocol in
// blocks of a socket read; the event context is made and torn down outside
// the measured time.
double Feed(uint32_t protocol, const std::vector<uint8_t>& plain) {
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    AgRegisterType(1, Created);
    AgSetMapBounds(kRect);
    CptRc4::CState server;
    CMsgConn* c = BenchOfflineConn(protocol, &server);
    std::vector<uint8_t> sealed(plain.size());
    CptRc4Crypt(&server, sealed.data(), plain.data(), uint32_t(plain.size()));
    constexpr size_t kBlock = 8192;
    double start = BenchNow();
    for (size_t at = 0; at < sealed.size(); at += kBlock)
        MsgConnReceive(c, sealed.data() + at, uint32_t(std::min(kBlock, sealed.size() - at)), nullptr);
    double seconds = BenchNow() - start;
    MsgConnDestroy(c, 0, 0);
    AgRemoveAll(1);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    return seconds;
}

}  // namespace

BENCH(AgentMessages) {
    std::vector<uint8_t> stream = RecordStream();
    RegisterCounting();
    double best = 1e9, bestCounted = 1e9;
    for (int run = 0; run < 3; ++run) {
        best = std::min(best, Feed(kMsgProtocolGame, stream));
        g_counted = 0;
        bestCounted = std::min(bestCounted, Feed(kCountingProtocol, stream));
    }
    BenchPrint("Agent messages: 500 agents, parsed and applied (messages)", g_streamMessages, 0, best);
    BenchPrint("Yardstick: the same stream parsed into counting handlers (messages)", g_counted, 0,
               bestCounted);
}
