// Targets of what the servers send: the message connection's handshake
// replies and its parser over every message format of the authentication
// and game protocols, and the file client's dependency list.
//
// The parser runs with the real channels' formats; the handlers are
// replaced by ones that only take the record, so that what is fuzzed is
// the unpacking itself (the handlers' game state is not there). The input
// is cut into blocks at sizes it names itself, since a message may arrive
// split anywhere.
#include "ExeSocket.h"
#include "FcDep.h"
#include "FcSrvLocal.h"
#include "Fuzz.h"
#include "GcAuth.h"
#include "GcGame.h"
#include "GcLocal.h"
#include "MsgChannel.h"
#include "MsgConn.h"
#include "MsgLocal.h"
#include "DepListWriter.h"
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kShadowAuth = 61;
constexpr uint32_t kShadowGame = 62;

uint32_t TakeRecord(const void* record, void*) {
    // Touch the record's first and last bytes the format allows, as a
    // handler reading its fields would.
    volatile uint8_t first = *static_cast<const uint8_t*>(record);
    (void)first;
    return 1;
}

uint32_t OnKeyExchange(void*, uint32_t) {
    return 1;
}

// The protocol's receive rows under a spare protocol id, each with the
// record-taking handler.
void RegisterShadow(uint32_t protocol, uint32_t shadow) {
    CMsgChannel* channel = MsgChannelAcquire(protocol, kMsgSideClient, nullptr);
    if (!channel) {
        fprintf(stderr, "fuzz: protocol %u has no channel\n", unsigned(protocol));
        return;
    }
    static std::vector<MsgRecvRow> rows[2];
    std::vector<MsgRecvRow>& mine = rows[shadow - kShadowAuth];
    for (uint32_t id = 0; id < 0x10000; ++id)
        if (const MsgRecvRow* row = MsgChannelRecvRow(channel, id))
            mine.push_back({row->format, row->wordCount, TakeRecord});
    MsgChannelRelease(channel);
    MsgChannelRegister(shadow, kMsgSideClient, nullptr, 0, mine.data(), uint32_t(mine.size()));
}

struct Connection {
    CMsgConn* live = nullptr;
    std::vector<uint8_t> pristine;  // the connection as made, record buffer included
};
Connection s_connections[3];  // auth, game, handshake

// A test server's key, so that the key exchange runs as against a server.
const uint8_t* ServerKey(uint32_t* length) {
    return MsgServerKeyBlob(length);
}

void MakeConnection(Connection* c, uint32_t protocol) {
    uint32_t length = 0;
    const uint8_t* blob = ServerKey(&length);
    static const uint8_t kSeed[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    c->live = MsgConnCreate(nullptr, protocol, OnKeyExchange, length, blob, sizeof(kSeed), kSeed);
    if (!c->live)
        return;
    size_t bytes = sizeof(CMsgConn) + c->live->recordSize;
    c->pristine.assign(reinterpret_cast<uint8_t*>(c->live), reinterpret_cast<uint8_t*>(c->live) + bytes);
}

// Each input starts from the connection as it was made.
CMsgConn* Fresh(Connection* c) {
    memcpy(static_cast<void*>(c->live), c->pristine.data(), c->pristine.size());
    return c->live;
}

void SetUpAuth() {
    GcAuthRegister();
    RegisterShadow(kMsgProtocolAuth, kShadowAuth);
    MakeConnection(&s_connections[0], kShadowAuth);
}

void SetUpGame() {
    // The connection's own rows (results, notices, latency) go in at the
    // client's first start; the units' and the agents' are there already.
    GcGameRegister();
    RegisterShadow(kMsgProtocolGame, kShadowGame);
    MakeConnection(&s_connections[1], kShadowGame);
}

void SetUpHandshake() {
    SetUpGame();
    MakeConnection(&s_connections[2], kShadowGame);
}

// The deciphered stream as the connection parses it, in blocks whose sizes
// the first byte picks.
void ParsePlain(Connection* connection, const uint8_t* data, size_t size) {
    if (!connection->live || !size)
        return;
    CMsgConn* c = Fresh(connection);
    c->state = 2;  // established
    uint32_t block = 1 + FuzzTakeByte(&data, &size) * 7;
    while (size) {
        uint32_t n = size < block ? uint32_t(size) : block;
        c->reader.next = data;
        c->reader.end = data + n;
        uint32_t ok = MsgConnParse(c, nullptr);
        c->reader.next = c->reader.end = nullptr;
        if (!ok)
            return;
        data += n;
        size -= n;
    }
}

void RunAuth(const uint8_t* data, size_t size) { ParsePlain(&s_connections[0], data, size); }
void RunGame(const uint8_t* data, size_t size) { ParsePlain(&s_connections[1], data, size); }

// The server's side of the handshake, then the enciphered stream, as the
// socket delivers them.
void RunHandshake(const uint8_t* data, size_t size) {
    Connection* connection = &s_connections[2];
    if (!connection->live || !size)
        return;
    CMsgConn* c = Fresh(connection);
    uint32_t block = 1 + FuzzTakeByte(&data, &size) * 3;
    while (size) {
        uint32_t n = size < block ? uint32_t(size) : block;
        if (!MsgConnReceive(c, data, n, nullptr))
            return;
        data += n;
        size -= n;
    }
}

void PutU16(FuzzBytes* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}

void PutU32(FuzzBytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}

// Messages of every id the channel receives, each with zero-filled fields
// of its minimal size, and a few with counts: the mutator grows the rest.
void SeedChannel(std::vector<FuzzBytes>* out, uint32_t shadow) {
    CMsgChannel* channel = MsgChannelAcquire(shadow, kMsgSideClient, nullptr);
    if (!channel)
        return;
    FuzzBytes all = {0x40};
    uint32_t found = 0;
    for (uint32_t id = 0; id < 0x10000; ++id) {
        const MsgRecvRow* row = MsgChannelRecvRow(channel, id);
        if (!row)
            continue;
        FuzzBytes one = {0x40};
        PutU16(&one, id);
        for (uint32_t i = 0; i < 24; ++i)
            one.push_back(uint8_t(i & 1));
        out->push_back(one);
        PutU16(&all, id);
        for (uint32_t i = 0; i < 8; ++i)
            all.push_back(0);
        ++found;
    }
    MsgChannelRelease(channel);
    out->push_back(all);
}

void SeedAuth(std::vector<FuzzBytes>* out) { SeedChannel(out, kShadowAuth); }
void SeedGame(std::vector<FuzzBytes>* out) { SeedChannel(out, kShadowGame); }

void SeedHandshake(std::vector<FuzzBytes>* out) {
    FuzzBytes key = {0x10, 1, 22};
    for (uint32_t i = 0; i < 20; ++i)
        key.push_back(uint8_t(i * 7));
    for (uint32_t i = 0; i < 16; ++i)
        key.push_back(uint8_t(i * 31));
    out->push_back(key);
    FuzzBytes refusal = {0x01, 2, 6};
    PutU32(&refusal, 5);
    out->push_back(refusal);
}

const FuzzWord kNoWords[] = {{}};

FuzzRegistration s_auth({"wire-auth", RunAuth, SeedAuth, kNoWords, 8192, SetUpAuth});
FuzzRegistration s_game({"wire-game", RunGame, SeedGame, kNoWords, 8192, SetUpGame});
FuzzRegistration s_handshake({"wire-handshake", RunHandshake, SeedHandshake, kNoWords, 4096, SetUpHandshake});

// The dependency list as the file client takes it from the server: parsed
// into the table, then expanded and listed as the download does.
void RunDepList(const uint8_t* data, size_t size) {
    if (FcDepParse(data, uint32_t(size)) == kFcDepOk) {
        Array<FcPair> pairs;
        FcDepListAll(&pairs);
        Array<FcPair> wanted;
        for (uint32_t i = 0; i < pairs.Count() && i < 4; ++i)
            wanted.Add(pairs[i]);
        FcDepContext* context = nullptr;
        FcDepExpand(&wanted, &context, false);
        FcDepFreeContext(context);
    }
    FcDepClear();
    Array<FcPair> sorted;
    FcDepParseSorted(data, uint32_t(size), &sorted);
}

void SeedDepList(std::vector<FuzzBytes>* out) {
    out->push_back(FuzzFromString(DepListWrite({{0x100, 1, {}}, {0x200, 2, {1}}, {0x300, 3, {1, 2}}})));
    out->push_back(FuzzFromString(DepListWrite({{0x10, 7, {8, 9}}, {0x11, 8, {}}, {0x12, 9, {8}}})));
}

FuzzRegistration s_depList({"file-deplist", RunDepList, SeedDepList, kNoWords, 8192, nullptr});

// The file server's stream as the file client's protocol takes it from the
// socket: messages framed by sequence byte and size, the hello reply, file
// headers and file data (reassembled when larger than a packet), re-queues.
// The socket layer offers what was not consumed again with the next block.
// The pool is told it is shutting down, so that a refused message's choice
// of another server starts no connection.
void RunFileProtocol(const uint8_t* data, size_t size) {
    using namespace FcSrv;
    CPool& pool = Pool();
    OsLockEnter(&pool.lock);
    pool.shuttingDown = true;
    auto* server = new (MEM_ALLOC(sizeof(FcServer), kMemZero)) FcServer;
    ProtoConnected(server);
    pool.active = server;
    uint32_t block = 1 + FuzzTakeByte(&data, &size) * 11;
    FuzzBytes pending;
    size_t at = 0;
    while (at < size) {
        size_t n = std::min<size_t>(block, size - at);
        pending.insert(pending.end(), data + at, data + at + n);
        at += n;
        SocketDataInfo info = {nullptr, 0, pending.data(), uint32_t(pending.size()), 0};
        if (!ProtoReceive(server, &info))
            break;
        pending.erase(pending.begin(), pending.begin() + info.consumed);
    }
    if (pool.active == server)
        pool.active = nullptr;
    ProtoDropTransfer();
    MemFree(server->reassembly);
    server->~FcServer();
    MemFree(server);
    pool.shuttingDown = false;
    OsLockLeave(&pool.lock);
}

FuzzBytes FcMessage(uint8_t seq, uint8_t type, const FuzzBytes& body) {
    uint32_t n = uint32_t(body.size() + 4);
    FuzzBytes m = {seq, type, uint8_t(n), uint8_t(n >> 8)};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

FuzzBytes FcWords(std::initializer_list<uint32_t> words) {
    FuzzBytes out;
    for (uint32_t w : words)
        PutU32(&out, w);
    return out;
}

void SeedFileProtocol(std::vector<FuzzBytes>* out) {
    const uint8_t q = 0xF1;
    FuzzBytes stream = {7};
    auto add = [&](const FuzzBytes& m) { stream.insert(stream.end(), m.begin(), m.end()); };
    add(FcMessage(q, 2, FcWords({0, 0x1000, 0x2000, 0x3000, 0, 0, 0x4000})));
    add(FcMessage(q, 5, FcWords({0x500, 3, 3, 0x1111})));
    add(FcMessage(q, 6, {'a', 'b', 'c'}));
    add(FcMessage(q + 1, 9, FcWords({0})));
    add(FcMessage(q + 1, 15, FcWords({0x500})));
    out->push_back(stream);
    // A file larger than one packet: its data in one message, reassembled.
    FuzzBytes large = {200};
    FuzzBytes body(3000, 0x5A);
    auto header = FcMessage(q, 5, FcWords({0x600, 3000, 3000, 0x2222}));
    large.insert(large.end(), header.begin(), header.end());
    auto big = FcMessage(q, 6, body);
    large.insert(large.end(), big.begin(), big.end());
    out->push_back(large);
}

FuzzRegistration s_fileProtocol({"file-protocol", RunFileProtocol, SeedFileProtocol, kNoWords, 1u << 15, nullptr});

}  // namespace
