#pragma once
#include "ExeAddr.h"
#include <cstdint>

struct W9xSocketRecord;

// The client's TCP connections to its servers: the authentication server
// (kind 3) and the game server (kind 0). Socket and lookup notifications
// become kind-35 events (sub-kinds 4 to 9) posted to the main event context,
// where GcSrv hands them to the channel of the connection's kind, so every
// protocol handler runs on the main thread.

enum : uint32_t {
    kGcConnGame = 0,
    kGcConnAuth = 3,
};

// Posted connection events (the code of the kind-35 event).
enum : uint32_t {
    kGcEvtConnFailed = 4,     // target 0, u32 kind
    kGcEvtConnected = 5,      // target 0, GcConnectPayload
    kGcEvtConnClosed = 6,     // target = connection id
    kGcEvtConnDestroy = 7,    // target = connection id
    kGcEvtConnData = 8,       // target = connection id, the received bytes
    kGcEvtAddressReady = 9,   // target 0
};

struct GcConnRecord;

// What a channel gets with notification 1.
struct GcConnectPayload {
    W9xSocketRecord* socket;
    GcConnRecord* record;
    ExeNetAddr address;
    uint32_t kind;
    uint32_t connectionId;
    uint8_t key[20];  // the message connection's key seed
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(GcConnectPayload) == 60);
#endif

enum : uint32_t {
    kGcNotifyConnectFailed = 0,
    kGcNotifyConnected = 1,  // return 1 to accept, 0 to refuse
    kGcNotifyClosed = 2,
    kGcNotifyDestroyed = 3,
    kGcNotifyData = 4,       // return 0 to have the socket closed
};

// slot is the server record's word that the channel fills with its own
// per-connection object; null with notification 0.
using GcChannelCallback = int32_t (*)(uint32_t notification, W9xSocketRecord* socket, uint32_t size,
                                      const void* data, void** slot);

// Records the calling thread's event context as the target of every post
// and the port (host order) of every connection.
void GcConnInit(uint32_t port);
// The "authsrv" fill of the start-up: the list becomes this one address and
// is never replaced, nor looked up, from then on. An address that is not an
// IPv4 record is refused and logged.
bool GcConnSetFixedServer(const ExeNetAddr* address);
// Makes sure an authentication connection exists or is under way. Selector
// 1 keeps the current selector; 1 returned when the selector changed. The
// preferred address (may be null) is tried first when the list holds it.
uint32_t GcAuthConnect(uint32_t selector, const ExeNetAddr* preferred);
// A game connection: the address's port is replaced by the registry's.
void GcConnOpen(uint32_t kind, const ExeNetAddr* address, const void* hello, uint32_t size);
void GcConnCloseKind(uint32_t kind);
// -1 while a lookup or an authentication connect is pending; 58 when the
// list has entries (no server answered); 26 when there is no address.
int32_t GcAuthAddressState();
// The exit: pending connects and lookups are cancelled, posting ends, and
// every open connection is shut down once its queued bytes left or the
// deadline (SocketDrainDeadline) passed. Not to be called under a lock the
// socket thread takes.
void GcConnShutdown(uint32_t deadline);
void GcConnShutdownWait();

// The main-thread side.
void GcSrvHook();
void GcSrvUnhook();
// The game channel registers itself here; until it does, game connections
// are refused.
void GcSrvSetGameChannel(GcChannelCallback callback);
GcChannelCallback GcSrvChannelCallback(uint32_t kind);
// Shuts down every server record's socket, all together, waiting for
// their queued bytes until the deadline at most (SocketDrainDeadline).
void GcSrvCloseAll(uint32_t deadline);
void GcSrvDestroyAll();
