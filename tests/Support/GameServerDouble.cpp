#include "GameServerDouble.h"
#include <cstring>
#include <iterator>

// The formats as the server reads them, written out for the protocol.
static const uint32_t kC9[] = {9};
static const uint32_t kC11[] = {11, 0x404};
static const uint32_t kS10[] = {10, 0x404, 0x404};
static const uint32_t kS11[] = {11, 0x404};
static const uint32_t kS12[] = {12};
static const uint32_t kS13[] = {13, 0x404};
static const uint32_t kS14[] = {14, 0x404, 0x404, 0x10017, 0x10017};

static uint32_t OnAny(const void*, void* user) {
    auto* d = static_cast<GameServerDouble*>(static_cast<ServerDouble*>(user));
    d->OnClient(d->LastRecord());
    return 1;
}

#define ROW(f) {f, uint32_t(std::size(f)), OnAny}
static const MsgRecvRow kClientRows[] = {ROW(kC9), ROW(kC11)};
#undef ROW
#define ROW(f) {f, uint32_t(std::size(f))}
static const MsgSendRow kServerRows[] = {ROW(kS10), ROW(kS11), ROW(kS12), ROW(kS13), ROW(kS14)};
#undef ROW

void GameServerDouble::RegisterOnce() {
    static const bool registered = [] {
        MsgChannelRegister(kMsgProtocolGame, kMsgSideServer, kServerRows, uint32_t(std::size(kServerRows)),
                           kClientRows, uint32_t(std::size(kClientRows)));
        return true;
    }();
    (void)registered;
}

static ServerDoubleScript WithGameHello(ServerDoubleScript base) {
    base.helloLength = 64;
    return base;
}

GameServerDouble::GameServerDouble(ServerDoubleScript base)
    : ServerDouble((RegisterOnce(), kMsgProtocolGame), WithGameHello(base)) {}

void GameServerDouble::OnClient(const std::vector<uint8_t>& record) {
    AuthMessage m;
    memcpy(&m.id, record.data(), 4);
    m.record = record;
    std::lock_guard<std::mutex> hold(m_gameLock);
    m_messages.push_back(m);
}

std::vector<AuthMessage> GameServerDouble::Messages() {
    std::lock_guard<std::mutex> hold(m_gameLock);
    return m_messages;
}

std::vector<uint32_t> GameServerDouble::Ids() {
    std::vector<uint32_t> ids;
    for (const AuthMessage& m : Messages())
        ids.push_back(m.id);
    return ids;
}

bool GameServerDouble::WaitForId(uint32_t id, uint32_t count) {
    return WaitUntil([&] {
        uint32_t n = 0;
        for (uint32_t x : Ids())
            n += x == id;
        return n >= count;
    });
}
