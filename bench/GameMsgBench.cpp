#include "Bench.h"
#include "BenchMsgConn.h"
#include "CptApi.h"
#include "CptRc4.h"
#include "GameMsg.h"
#include "MsgConn.h"
#include "ServerDouble.h"
#include <cstdio>
#include <cstring>
#include <vector>

// A mixed set of game messages as the protocol units send and receive
// them: records on the stack sent with their formats' record sizes, and
// receive functions that convert a position and a bit set before handing
// them on. The yardstick, in the same run, is the same mix in the word
// form that BENCH(Msg) measures, and the same stream parsed by handlers
// that only count.
namespace {

using namespace GameMsgField;

// A protocol of the bench's own, so that the game channel keeps only the
// units' rows.
constexpr uint32_t kProtocol = 91;

constexpr uint32_t kMove[] = {1, agent, pos, u32, u16};       // sent: pos with its u32 plane
constexpr uint32_t kMoveIn[] = {1, agent, pos, u16, u16};     // received: the plane as u16
constexpr uint32_t kSay[] = {2, u32, wstr(122)};
constexpr uint32_t kBits[] = {3, u32, u32Count(16), array};
constexpr uint32_t kGroup[] = {4, u32, repeat(8), u32, u16, u8};

struct MoveRecord {
    uint32_t id, agent;
    float x, y;
    uint32_t plane, speed;
};
static_assert(sizeof(MoveRecord) == GameMsgRecordSize(kMove));
struct SayRecord {
    uint32_t id, channel;
    uint16_t text[122];
};
static_assert(sizeof(SayRecord) == GameMsgRecordSize(kSay));
struct BitsRecord {
    uint32_t id, owner, count, words[16];
};
static_assert(sizeof(BitsRecord) == GameMsgRecordSize(kBits));
struct GroupRecord {
    uint32_t id, key, count;
    struct {
        uint32_t item, slot, flag;
    } group[8];
};
static_assert(sizeof(GroupRecord) == GameMsgRecordSize(kGroup));

const wchar_t kLine[] = L"Anyone for the northern gate? Meet at the well.";
const uint32_t kWords[12] = {0x1, 0x30, 0x500, 0x7000, 0x90000, 0xB00000, 0xD000000, 0xF0000000, 3, 5, 7, 9};

// What the receive functions hand on, kept so that nothing is optimised
// away.
struct Sink {
    MapPlanePos position;
    const wchar_t* text;
    GameMsgBits bits;
    uint32_t sum;
    uint32_t calls;
} g_sink;

uint32_t OnMove(const void* record, void*) {
    g_sink.position = GameMsgReadPos(record, GameMsgFieldOffset(kMoveIn, 2));
    g_sink.sum += GameMsgReadU32(record, GameMsgFieldOffset(kMoveIn, 1));
    ++g_sink.calls;
    return 1;
}

uint32_t OnSay(const void* record, void*) {
    g_sink.text = reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(record) + GameMsgFieldOffset(kSay, 2));
    ++g_sink.calls;
    return 1;
}

uint32_t OnBits(const void* record, void*) {
    g_sink.bits = GameMsgReadBits(record, GameMsgFieldOffset(kBits, 2));
    ++g_sink.calls;
    return 1;
}

uint32_t OnGroup(const void* record, void*) {
    constexpr uint32_t first = GameMsgFieldOffset(kGroup, 3);
    uint32_t count = GameMsgReadU32(record, GameMsgFieldOffset(kGroup, 2));
    for (uint32_t k = 0; k < count; ++k)
        g_sink.sum += GameMsgReadU32(record, first + 12 * k);
    ++g_sink.calls;
    return 1;
}

uint32_t Count(const void*, void*) {
    ++g_sink.calls;
    return 1;
}

// Two sides of one protocol: the units' receive functions, and a twin
// protocol whose handlers only count.
void Register() {
    static const bool registered = [] {
        static const MsgSendRow kSend[] = {{kMove, 5}, {kSay, 3}, {kBits, 4}, {kGroup, 6}};
        static const MsgRecvRow kRecv[] = {{kMoveIn, 5, OnMove}, {kSay, 3, OnSay}, {kBits, 4, OnBits},
                                           {kGroup, 6, OnGroup}};
        static const MsgRecvRow kCount[] = {{kMoveIn, 5, Count}, {kSay, 3, Count}, {kBits, 4, Count},
                                            {kGroup, 6, Count}};
        MsgChannelRegister(kProtocol, kMsgSideClient, kSend, 4, kRecv, 4);
        MsgChannelRegister(kProtocol + 1, kMsgSideClient, nullptr, 0, kCount, 4);
        return true;
    }();
    (void)registered;
}

// One of each message as the units' send functions send them.
void SendRecords(CMsgConn* c, uint32_t k) {
    MoveRecord move = {1, k, 100.5f, -200.25f, 3, 0x40};
    MsgConnSendPacked(c, sizeof move, &move);
    SayRecord say = {2, k, {}};
    for (uint32_t u = 0; kLine[u]; ++u)
        say.text[u] = uint16_t(kLine[u]);
    MsgConnSendPacked(c, sizeof say, &say);
    BitsRecord bits = {3, k, 12, {}};
    memcpy(bits.words, kWords, sizeof kWords);
    MsgConnSendPacked(c, sizeof bits, &bits);
    GroupRecord group = {4, k, 4, {}};
    for (uint32_t r = 0; r < 4; ++r)
        group.group[r] = {r + 1, r, 1};
    MsgConnSendPacked(c, sizeof group, &group);
}

// The same messages in word form.
void SendWords(CMsgConn* c, uint32_t k) {
    uint32_t xBits, yBits;
    const float x = 100.5f, y = -200.25f;
    memcpy(&xBits, &x, 4);
    memcpy(&yBits, &y, 4);
    const uintptr_t move[] = {1, k, xBits, yBits, 3, 0x40};
    const uintptr_t say[] = {2, k, reinterpret_cast<uintptr_t>(kLine)};
    const uintptr_t bits[] = {3, k, 12, reinterpret_cast<uintptr_t>(kWords)};
    const uintptr_t group[] = {4, k, 4, 1, 0, 1, 2, 1, 1, 3, 2, 1, 4, 3, 1};
    MsgConnSend(c, move, 6);
    MsgConnSend(c, say, 3);
    MsgConnSend(c, bits, 4);
    MsgConnSend(c, group, 15);
}

// The wire form of the mix as the server sends it, written from the
// formats (the position's plane as a u16).
std::vector<uint8_t> Stream(uint32_t rounds) {
    std::vector<uint8_t> plain;
    auto put = [&](uint32_t v, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            plain.push_back(uint8_t(v >> (8 * i)));
    };
    uint32_t xBits, yBits;
    const float x = 100.5f, y = -200.25f;
    memcpy(&xBits, &x, 4);
    memcpy(&yBits, &y, 4);
    uint32_t units = uint32_t(wcslen(kLine));
    for (uint32_t k = 0; k < rounds; ++k) {
        put(1, 2), put(k, 4), put(xBits, 4), put(yBits, 4), put(3, 2), put(0x40, 2);
        put(2, 2), put(k, 4), put(units, 2);
        for (uint32_t u = 0; u < units; ++u)
            put(kLine[u], 2);
        put(3, 2), put(k, 4), put(12, 2);
        for (uint32_t w : kWords)
            put(w, 4);
        put(4, 2), put(k, 4), put(4, 1);
        for (uint32_t r = 0; r < 4; ++r)
            put(r + 1, 4), put(r, 2), put(1, 1);
    }
    return plain;
}

// Messages per second parsed from the stream in blocks of two segments.
void Parse(const char* label, uint32_t protocol, const std::vector<uint8_t>& plain, uint32_t perStream) {
    std::vector<uint8_t> sealed(plain.size());
    double seconds = 0;
    uint64_t messages = 0;
    while (seconds < 0.5) {
        CptRc4::CState stream;
        CMsgConn* reader = BenchOfflineConn(protocol, &stream);
        CptRc4Crypt(&stream, sealed.data(), plain.data(), uint32_t(plain.size()));
        g_sink.calls = 0;
        double start = BenchNow();
        for (size_t at = 0; at < sealed.size(); at += 2920) {
            uint32_t n = uint32_t(sealed.size() - at < 2920 ? sealed.size() - at : 2920);
            MsgConnReceive(reader, sealed.data() + at, n, nullptr);
        }
        seconds += BenchNow() - start;
        if (g_sink.calls != perStream) {
            printf("%s: %u of %u messages parsed\n", label, g_sink.calls, perStream);
            MsgConnDestroy(reader, 0, 0);
            return;
        }
        messages += g_sink.calls;
        MsgConnDestroy(reader, 0, 0);
    }
    BenchPrint(label, messages, 0, seconds);
}

}  // namespace

BENCH(GameMsg) {
    Register();
    CptRc4::CState server;
    CMsgConn* c = BenchOfflineConn(kProtocol, &server);
    // Four messages per step, sealed as the buffer fills.
    BenchRun("GameMsg pack, game mix through the units' records", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; i += 4)
            SendRecords(c, uint32_t(i));
    });
    BenchRun("GameMsg pack, the same mix in word form (yardstick)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; i += 4)
            SendWords(c, uint32_t(i));
    });
    MsgConnDestroy(c, 0, 0);

    constexpr uint32_t kRounds = 3000;
    std::vector<uint8_t> plain = Stream(kRounds);
    Parse("GameMsg parse, game mix through the units' receive functions", kProtocol, plain, 4 * kRounds);
    Parse("GameMsg parse, the same stream to handlers that only count (yardstick)", kProtocol + 1, plain,
          4 * kRounds);
    BenchKeep(&g_sink);
}
