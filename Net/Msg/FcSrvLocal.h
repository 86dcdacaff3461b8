#pragma once
#include "ExeSocket.h"
#include "FcSrv.h"
#include "Hash.h"
#include "List.h"
#include "OsLock.h"

// Shared by the pool (FcSrv.cpp) and its protocol (FcProto.cpp); all of it
// under the pool lock.

namespace FcSrv {

enum : uint32_t {
    kServerMeasured = 1,    // the hello reply came
    kServerFailed = 4,      // the last connection failed: the other port next
};

struct FcServer {
    HashLink hashLink;       // by the address word
    ListLink allLink;
    ListLink groupLink;
    ExeNetAddr address;      // carries the port tried next
    uint32_t group;
    uint32_t flags;
    uint32_t pendingId;      // the back end's id while connecting, else 0
    uint32_t latency;        // ms from the attempt to the hello reply
    uint32_t lastAttempt;
    W9xSocketRecord* socket; // while connected
    uint32_t unacked;        // file bytes not yet acknowledged
    uint32_t lastReceipt;
    uint32_t lastKeepAlive;
    uint32_t hello[3];       // executable file id, list file id, third value
    uint8_t sendSeq;
    uint8_t seenSeq;
    uint32_t fast;
    uint32_t slow;
    uint32_t probeTime;
    uint32_t announced;      // the last window told to the server
    uint32_t window[2];      // per mode
    uint8_t* reassembly;     // 32,772 bytes once a large message came
    uint32_t writePos;       // while a large message is being assembled
    uint32_t endPos;
};

struct CTransfer {
    uint32_t fileId;  // 0: none
    uint32_t size;
    uint32_t storedSize;
    uint32_t checksum;
    uint32_t received;
    uint8_t* buffer;  // storedSize bytes
};

struct CPool {
    OsLock lock;
    FcSrvHooks hooks;
    uint32_t hostFlags;
    void* slots;
    FcServer* active;
    uint32_t attempts;          // in progress, all groups
    uint32_t groupOpen[3];      // connecting or connected
    bool shuttingDown;
    bool busy;
    bool started;
    uint32_t clientPort;
    uint32_t saveCountdown;     // pool ticks until the port is kept
    uint32_t lastResolve;
    uint32_t windowMode;
    CTransfer transfer;
    uint32_t totalReceived;
    uint8_t slotGroup[12];      // 3 once the slot's name resolved
    uint32_t lookupMask;        // slots whose lookup is pending
    Hash<FcServer> servers;
    List all;
    List groups[3];
};

CPool& Pool();

// The pool, for the protocol and for tests that set up servers directly.
FcServer* AddServer(const ExeNetAddr* address, uint32_t group);
void StartAttempts(int32_t onlyGroup);  // -1: every group
void Select();
void Unselect(FcServer* server);
void CloseServer(FcServer* server);
void HelloReply(FcServer* server, uint32_t exeId, uint32_t listId, uint32_t third);

// The protocol, for the pool.
int32_t ProtoReceive(FcServer* server, SocketDataInfo* data);
void ProtoConnected(FcServer* server);
void ProtoAnnounceWindow(FcServer* server);
void ProtoSendKeepAlive(FcServer* server);
void ProtoDropTransfer();

// Both compare readings of the millisecond clock by their difference.
uint32_t Now();

}  // namespace FcSrv
