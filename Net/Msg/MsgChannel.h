#pragma once
#include "MsgField.h"
#include <cstdint>

// A channel is the registry entry of one protocol and side: for each
// message id, the format it is sent with and the format and handler it is
// received with. Protocol units register their rows at start-up, before
// the first connection of the protocol takes the channel; each message
// connection holds a reference to its channel for its whole life.
// Registration errors are bugs of the registering unit: assertions.

enum MsgProtocolId : uint32_t {
    kMsgProtocolGame = 0,
    kMsgProtocolAuth = 3,
};

// The connecting side is 0; the servers' side is 1.
enum : uint32_t {
    kMsgSideClient = 0,
    kMsgSideServer = 1,
};

struct MsgSendRow {
    const uint32_t* format;  // word 0 is the message id
    uint32_t wordCount;      // 0: no row
};

// Returns non-zero to go on, 0 to fail the connection. The record is the
// parsed message, valid only during the call.
using MsgRecvHandler = uint32_t (*)(const void* record, void* user);

struct MsgRecvRow {
    const uint32_t* format;
    uint32_t wordCount;
    MsgRecvHandler handler;
};

class CMsgChannel;

void MsgChannelRegister(uint32_t protocol, uint32_t side, const MsgSendRow* sendRows, uint32_t sendCount,
                        const MsgRecvRow* recvRows, uint32_t recvCount);
// Connections that hold the channel keep it until they release it; a new
// registration of the protocol meanwhile makes a new channel.
void MsgChannelUnregister(uint32_t protocol, uint32_t side);
// A reference the caller releases, or null (and 0) when nothing is
// registered. largestRecord may be null.
CMsgChannel* MsgChannelAcquire(uint32_t protocol, uint32_t side, uint32_t* largestRecord);
void MsgChannelRelease(CMsgChannel* channel);
uint32_t MsgChannelProtocol(const CMsgChannel* channel);
uint32_t MsgChannelSide(const CMsgChannel* channel);
// A message the caller sends must have a row: an unknown id asserts.
const MsgSendRow* MsgChannelSendRow(const CMsgChannel* channel, uint32_t id);
// Null for an id without a row: received ids come from outside.
const MsgRecvRow* MsgChannelRecvRow(const CMsgChannel* channel, uint32_t id);
