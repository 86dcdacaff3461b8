#pragma once
#include "ExeAddr.h"
#include "ExeBackEnd.h"
#include <cstdint>

// Non-blocking TCP client connections. Every notification to a socket's
// owner runs on the back end's socket thread ("W9xSock"), outside every
// event context, with no lock held. The owner may keep anything in the
// record's user word, whose address each notification receives.

enum SocketNotifyKind : uint32_t {
    kSocketConnectFailed = 0,  // record null; the back end destroyed it
    kSocketConnected = 1,      // return 0 to shut down and be told closed at once
    kSocketClosed = 2,         // info null; the owner then calls SocketClose
    kSocketData = 4,           // return 0 to stop reading and shut down
    kSocketSendNotice = 5,     // return 0 to shut down
};

// Kinds 0 and 1.
struct SocketConnectInfo {
    void* user;          // as given to SocketConnect
    uint32_t reserved;   // 0
    ExeNetAddr local;    // all zero
    ExeNetAddr peer;
    uint32_t protocol;   // the first of the initial bytes, 0 without any
};

// Kinds 4 and 5. For received bytes the owner sets consumed; bytes it
// leaves are at the start of the buffer with the next notification.
struct SocketDataInfo {
    void* user;          // null for received bytes
    uint32_t reserved;   // 0
    const uint8_t* data;
    uint32_t length;
    uint32_t consumed;   // 0 on entry
};

using SocketNotifyProc = int32_t (*)(W9xSocketRecord* record, uint32_t kind, void* info, uintptr_t* userWord);

struct SocketConnectParams {
    uint32_t* socketId;          // out, never 0
    const ExeNetAddr* address;
    SocketNotifyProc notify;
    void* reserved1;
    void* user;
    const void* initialBytes;    // sent first, before anything else
    uint32_t initialLength;
    void* reserved2;
    void* reserved3;
    uint32_t sendBufferSize;     // 0: the system's default
    uint32_t receiveBufferSize;  // 0: the system's default
};

// 0, or the system's error of connect() (normally 10035, would block: the
// result then arrives as kind 0 or 1). The record reaches the owner only
// with kind 1.
uint32_t SocketConnect(const SocketConnectParams* params);
// A socket still connecting (id 0: every one of that notify procedure) is
// reported as failed (kind 0) and destroyed; connected ones are left alone.
void SocketCancelConnect(SocketNotifyProc notify, uint32_t socketId);
// 1, or 0 when the socket is closed. Bytes that cannot leave at once are
// kept and leave in order.
uint32_t SocketSend(W9xSocketRecord* socket, const void* bytes, uint32_t length);
// Both directions; flag 1 also reports the socket closed (kind 2). Bytes
// still queued leave first, for a few seconds at most; what a peer has not
// taken by then is dropped and logged.
void SocketShutdown(W9xSocketRecord* socket, uint32_t flag);
// SocketShutdown for several sockets at once: their queued bytes leave
// together, and the wait for peers that stop reading ends at the deadline
// (from SocketDrainDeadline) for all of them. Calls given one deadline share
// it, so the whole of a shutdown done in steps waits no longer than one.
void SocketShutdownAll(W9xSocketRecord* const* sockets, uint32_t count, uint32_t flag, uint32_t deadline);
// The deadline of a shutdown that begins now.
uint32_t SocketDrainDeadline();
// Destroys the record: one that never connected, or after kind 2.
void SocketClose(W9xSocketRecord* socket);
// Nagle's delay on (flag 1) or off (0).
void SocketSetDelay(W9xSocketRecord* socket, uint32_t flag);
