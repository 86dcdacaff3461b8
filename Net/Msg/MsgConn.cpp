#include "EdError.h"
#include "Entropy.h"
#include "ExeSocket.h"
#include "Mem.h"
#include "MsgLocal.h"
#include "MsgPerf.h"
#include "MsgProp.h"
#include "Prop.h"
#include "Time.h"
#include <cstring>
#include <limits>
#include <new>

// Counted by the rate meters on top of every block: the cost of its
// headers on the wire.
static constexpr uint32_t kBlockOverhead = 52;

enum : uint32_t {
    kStateKeyExchange = 1,
    kStateEstablished = 2,
};

enum : uint8_t {
    kHandshakePublicValue = 0,  // client to server
    kHandshakeSessionKey = 1,   // server to client
    kHandshakeRefusal = 2,      // server to client
};
static constexpr uint32_t kSessionKeyLength = 22;
static constexpr uint32_t kRefusalMinimum = 6;

CMsgConn* MsgConnCreate(W9xSocketRecord* socket, uint32_t protocol, MsgConnCallback callback,
                        uint32_t blobLength, const void* blob, uint32_t seedLength, const void* seed) {
    uint32_t largest = 0;
    CMsgChannel* channel = MsgChannelAcquire(protocol, kMsgSideClient, &largest);
    if (!channel)
        return nullptr;
    // The parsed-record buffer is the tail of the block, sized from the
    // rows the channel has now: they cannot change while it is held.
    uint32_t recordSize = largest + 3;
    auto* c = new (MEM_ALLOC(sizeof(CMsgConn) + recordSize, kMemZero)) CMsgConn;
    c->socket = socket;
    c->protocol = protocol;
    c->channel = channel;
    ListLinkConstruct(&c->pendingLink, LIST_OFFSET(CMsgConn, pendingLink));
    c->receiveOk = 1;
    c->sendOk = 1;
    c->state = kStateKeyExchange;
    c->callback = callback;
    c->recordSize = recordSize;
    c->record = reinterpret_cast<uint8_t*>(c + 1);
    MsgConnSetSeed(c, seedLength, seed);
    MsgConnStartKeyExchange(c, blobLength, blob);
    return c;
}

void MsgConnDestroy(CMsgConn* connection, uint32_t closeSocket, uint32_t slotIndex) {
    ASSERT(connection);
    MsgChannelRelease(connection->channel);
    if (closeSocket && connection->socket)
        SocketClose(connection->socket);
    if (slotIndex)
        MsgPropClear(connection, slotIndex);
    ListUnlink(&connection->pendingLink);
    connection->~CMsgConn();
    MemFree(connection);
}

void MsgConnSetSeed(CMsgConn* connection, uint32_t length, const void* bytes) {
    ASSERT(connection && (bytes || !length));
    if (!length) {
        memset(connection->key, 0, sizeof(connection->key));
        EntropyRandomBytes(sizeof(connection->key), connection->key);
        return;
    }
    memcpy(connection->key, bytes, length < 20 ? length : 20);
}

void MsgConnStartKeyExchange(CMsgConn* connection, uint32_t blobLength, const void* blob) {
    ASSERT(connection);
    uint8_t shared[64], publicValue[64];
    uint32_t sharedLength, publicLength;
    MsgKeyExchange(blobLength, blob, sizeof(connection->key), connection->key, shared, &sharedLength, publicValue,
                   &publicLength);
    memset(connection->key, 0, sizeof(connection->key));
    memcpy(connection->key, shared, sharedLength < 20 ? sharedLength : 20);
    memset(shared, 0, sizeof(shared));
    ASSERT(publicLength <= 64);
    if (connection->socket) {
        uint8_t message[2 + 64];
        message[0] = kHandshakePublicValue;
        message[1] = uint8_t(2 + publicLength);
        memcpy(message + 2, publicValue, publicLength);
        SocketSend(connection->socket, message, 2 + publicLength);
    }
}

// Message 1: the session key is its body XOR the kept bytes of the shared
// secret; both directions start from the one keyed state.
static uint32_t OnSessionKey(CMsgConn* c, const uint8_t* message, void* user) {
    if (c->state != kStateKeyExchange || message[1] != kSessionKeyLength)
        return 0;
    uint8_t session[20];
    for (uint32_t k = 0; k < 20; ++k)
        session[k] = message[2 + k] ^ c->key[k];
    c->state = kStateEstablished;
    MsgCipherInit(&c->incoming, sizeof(session), session);
    c->outgoing = c->incoming;
    memset(session, 0, sizeof(session));
    memset(c->key, 0, sizeof(c->key));
    return c->callback(user, 0);
}

// Checks a handshake message once its two header bytes are known, so that
// a bad one fails at once rather than after its claimed length arrived.
static bool HeaderAcceptable(const CMsgConn* c, const uint8_t* header) {
    switch (header[0]) {
    case kHandshakeSessionKey:
        return c->state == kStateKeyExchange && header[1] == kSessionKeyLength;
    case kHandshakeRefusal:
        return header[1] >= 2;
    default:
        return false;  // message 0 never comes from a server; 3 and up are no messages
    }
}

static uint32_t MsgConnHandshakeMessage(CMsgConn* c, const uint8_t* message, void* user) {
    if (message[0] == kHandshakeSessionKey)
        return OnSessionKey(c, message, user);
    // A refusal always ends the connection. Its code reaches the owner,
    // but never as 0: that would read as a completed key exchange.
    if (c->state == kStateKeyExchange && message[1] >= kRefusalMinimum) {
        uint32_t code;
        memcpy(&code, message + 2, 4);
        c->callback(user, code ? code : kMsgRefusedWithoutCode);
    }
    return 0;
}

// Stack room for decrypting a block; longer blocks go in parts.
static constexpr uint32_t kDecryptChunk = 4096;

uint32_t MsgConnReceive(CMsgConn* connection, const void* data, uint32_t length, void* user) {
    ASSERT(connection && (data || !length));
    CMsgConn* c = connection;
    if (PropIsInteractive())
        MsgPerfAdd(kMsgPerfReceived, length + kBlockOverhead);
    if (!c->receiveOk)
        return 0;
    const auto* in = static_cast<const uint8_t*>(data);
    uint32_t left = length;
    // The handshake's messages may arrive split across blocks: they are
    // gathered here until whole.
    while (c->state != kStateEstablished && left) {
        uint32_t want = c->handshakeFill < 2 ? 2 : c->handshake[1];
        uint32_t take = want - c->handshakeFill < left ? want - c->handshakeFill : left;
        memcpy(c->handshake + c->handshakeFill, in, take);
        c->handshakeFill += take;
        in += take;
        left -= take;
        if (c->handshakeFill == 2 && !HeaderAcceptable(c, c->handshake)) {
            c->handshakeFill = 0;
            return 0;
        }
        if (c->handshakeFill < 2 || c->handshakeFill < c->handshake[1])
            continue;  // the rest of the message, from this block or the next
        c->handshakeFill = 0;
        if (!MsgConnHandshakeMessage(c, c->handshake, user))
            return 0;
    }
    while (left) {
        uint8_t plain[kDecryptChunk];
        uint32_t n = left < kDecryptChunk ? left : kDecryptChunk;
        MsgCipherApply(&c->incoming, n, in, plain);
        in += n;
        left -= n;
        c->reader.next = plain;
        c->reader.end = plain + n;
        uint32_t ok = MsgConnParse(c, user);
        c->reader.next = c->reader.end = nullptr;
        if (!ok) {
            c->receiveOk = 0;
            return 0;
        }
    }
    return 1;
}

void MsgConnFlushBuffer(CMsgConn* connection) {
    CMsgConn* c = connection;
    ASSERT(c->state == kStateEstablished);
    uint32_t n = c->writeCount;
    uint8_t sealed[kMsgOutputSize];
    MsgCipherApply(&c->outgoing, n, c->output, sealed);
    if (c->socket)
        SocketSend(c->socket, sealed, n);
    c->writeCount = 0;
    if (PropIsInteractive())
        MsgPerfAdd(kMsgPerfSent, n + kBlockOverhead);
}

void MsgConnWrite(CMsgConn* connection, const void* bytes, uint32_t length) {
    CMsgConn* c = connection;
    const auto* in = static_cast<const uint8_t*>(bytes);
    while (length) {
        uint32_t room = kMsgOutputSize - c->writeCount;
        uint32_t n = length < room ? length : room;
        memcpy(c->output + c->writeCount, in, n);
        c->writeCount += n;
        in += n;
        length -= n;
        if (c->writeCount == kMsgOutputSize)
            MsgConnFlushBuffer(c);
    }
}

void MsgConnFlush(CMsgConn* connection) {
    ASSERT(connection);
    if (connection->writeCount)
        MsgConnFlushBuffer(connection);
}

void MsgConnSetNagle(CMsgConn* connection, uint32_t on) {
    ASSERT(connection);
    if (connection->socket)
        SocketSetDelay(connection->socket, on);
}

void MsgConnSetFlushGroup(CMsgConn* connection, MsgFlushGroup* group) {
    ASSERT(connection);
    ListUnlink(&connection->pendingLink);
    connection->group = group;
}

uint32_t MsgConnGetState(const CMsgConn* connection) {
    ASSERT(connection);
    return connection->state;
}

MsgFlushGroup* MsgFlushGroupCreate(uint32_t periodMs) {
    auto* group = new (MEM_ALLOC(sizeof(MsgFlushGroup), kMemZero)) MsgFlushGroup;
    ListInit(&group->pending, LIST_OFFSET(CMsgConn, pendingLink));
    group->period = periodMs;
    group->lastFlush = TimeGetMs() - periodMs - 1;  // the first check is already due
    return group;
}

void MsgFlushGroupSetPeriod(MsgFlushGroup* group, uint32_t periodMs) {
    ASSERT(group);
    group->period = periodMs;
}

double MsgFlushGroupTimeLeft(const MsgFlushGroup* group) {
    ASSERT(group);
    if (ListEmpty(&group->pending))
        return std::numeric_limits<double>::infinity();
    return double(int32_t(group->lastFlush + group->period - TimeGetMs())) * 0.001;
}

void MsgFlushGroupFlush(MsgFlushGroup* group) {
    ASSERT(group);
    if (ListEmpty(&group->pending))
        return;
    group->lastFlush = TimeGetMs();
    while (auto* c = ListFirstAs<CMsgConn>(&group->pending)) {
        ListUnlink(&c->pendingLink);
        MsgConnFlush(c);
    }
}

void MsgFlushGroupDestroy(MsgFlushGroup* group) {
    ASSERT(group);
    ListUnlinkAll(&group->pending);
    group->~MsgFlushGroup();
    MemFree(group);
}
