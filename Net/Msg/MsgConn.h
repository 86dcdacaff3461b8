#pragma once
#include "MsgChannel.h"
#include <cstdint>

struct W9xSocketRecord;
class CMsgConn;
struct MsgFlushGroup;

// The enciphered message connection to an authentication or game server.
// It begins with a clear handshake (a key exchange against the server's
// public key); from then on every byte in both directions passes through
// an RC4 stream, and messages are packed and parsed by the formats of the
// connection's channel. A connection is used on one thread only and takes
// no locks of its own.

// Called when the key exchange ends (code 0) or the server refuses (its
// refusal code, never 0). Returns non-zero to go on.
using MsgConnCallback = uint32_t (*)(void* user, uint32_t code);

// What the callback receives for a refusal whose code is 0, so that no
// refusal reads as a completed key exchange.
constexpr uint32_t kMsgRefusedWithoutCode = 0xFFFFFFFFu;

// The key exchange's server key: {u32 format 1, u32 generator, 64-byte
// prime, 64-byte public value}, all little-endian.
constexpr uint32_t kMsgServerKeySize = 136;

// Null when no channel is registered for (protocol, side 0). With a null
// socket nothing is sent. The blob is normally MsgServerKeyBlob's; 20 seed
// bytes make the private exponent (seed length 0: random ones).
CMsgConn* MsgConnCreate(W9xSocketRecord* socket, uint32_t protocol, MsgConnCallback callback,
                        uint32_t blobLength, const void* blob, uint32_t seedLength, const void* seed);
// Unsent output is dropped. closeSocket closes a socket the owner no
// longer needs; slotIndex non-zero clears that entry of property slot 9.
void MsgConnDestroy(CMsgConn* connection, uint32_t closeSocket, uint32_t slotIndex);
void MsgConnSetSeed(CMsgConn* connection, uint32_t length, const void* bytes);
void MsgConnStartKeyExchange(CMsgConn* connection, uint32_t blobLength, const void* blob);

// Every block the socket delivers, whole and in order. 1 when all bytes
// were taken, 0 on a failure: the owner then drops the connection. After
// a failure in the enciphered stream every later call answers 0.
uint32_t MsgConnReceive(CMsgConn* connection, const void* data, uint32_t length, void* user);

// Write one message into the output buffer; nothing before the key
// exchange is done. Word form: words[0] is the id, then per field one word
// (values, counts, or pointers to bytes and zero-terminated wide strings),
// two or three for kinds 2 and 3. Record form: the packed message record,
// kind-12 groups with room for their largest repetition count. A message
// that does not match its format is a bug: "MsgDefErr: %u".
void MsgConnSend(CMsgConn* connection, const uintptr_t* words, uint32_t wordCount);
void MsgConnSendPacked(CMsgConn* connection, uint32_t byteSize, const void* record);
// Sends the buffered output, if any; only after the key exchange.
void MsgConnFlush(CMsgConn* connection);
// Nagle's delay on the socket; the owners switch it off after the key
// exchange.
void MsgConnSetNagle(CMsgConn* connection, uint32_t on);
// The group whose flushes send this connection's output; null detaches.
void MsgConnSetFlushGroup(CMsgConn* connection, MsgFlushGroup* group);
// 1 during the key exchange, 2 once established.
uint32_t MsgConnGetState(const CMsgConn* connection);

// The key exchange: from a valid server key, the shared secret and the
// public value A as little-endian bytes (each at most 64 bytes, lengths a
// multiple of 4); from anything else both empty.
void MsgKeyExchange(uint32_t blobLength, const void* blob, uint32_t seedLength, const void* seed,
                    uint8_t shared[64], uint32_t* sharedLength, uint8_t publicValue[64], uint32_t* publicLength);
// The server key the connections use: the built-in one unless a setting
// replaced it.
const uint8_t* MsgServerKeyBlob(uint32_t* length);
// Replaces the built-in server key (test servers have their own); null
// restores it. A blob that is not a server key is refused and logged.
bool MsgServerKeySet(uint32_t length, const void* blob);

// The connections' cipher: RC4 keyed with at most 20 bytes, zero-padded to
// 20 and passed through the fixed key-mixing step first. The servers key
// theirs the same way.
namespace CptRc4 {
struct CState;
}
void MsgCipherInit(CptRc4::CState* state, uint32_t length, const void* key);
void MsgCipherApply(CptRc4::CState* state, uint32_t length, const void* source, void* destination);

// Connections whose buffered output is sent together, at most once per
// period: the first message after a quiet spell goes at the next check,
// later ones wait for the period, a full buffer goes at once.
MsgFlushGroup* MsgFlushGroupCreate(uint32_t periodMs);
void MsgFlushGroupSetPeriod(MsgFlushGroup* group, uint32_t periodMs);
// Seconds until the next flush is due (not positive: flush now); +infinity
// when no connection waits.
double MsgFlushGroupTimeLeft(const MsgFlushGroup* group);
void MsgFlushGroupFlush(MsgFlushGroup* group);
// The owner flushes first: pending output is not sent.
void MsgFlushGroupDestroy(MsgFlushGroup* group);
