#pragma once
#include "ExeAddr.h"
#include "FcDep.h"
#include <cstdint>

// The file-server pool and its wire protocol: finds the file servers (12
// named slots in three groups), keeps connection attempts going, measures
// how fast each answers its hello and keeps exactly one as the active
// server, through which requests go and files arrive. Plain TCP, not
// enciphered. Its lock is taken after the file client's, and left before
// any hook below is called.

// What the pool tells the file client; every hook runs with no pool lock
// held, on a socket or timer thread.
struct FcSrvHooks {
    // exeId 0: the active server was lost. Otherwise a server became active
    // with the three values of its hello reply.
    void (*serverChanged)(uint32_t exeId, uint32_t listId, uint32_t third);
    // A whole file; the hook takes data (MemFree). 0 refuses it, which
    // drops the server.
    uint32_t (*fileArrived)(uint32_t fileId, uint32_t checksum, uint32_t size, uint32_t storedSize, uint8_t* data);
    // The server dropped the requests queued after fileId.
    void (*requeueAfter)(uint32_t fileId);
};

// The host name of slot 1-12: "File<n>." and the server domain, from the
// host-name flags given to the start. Replaceable so that the client's
// common host-name builder can take over.
using FcHostNameProc = void (*)(uint32_t number, uint32_t flags, wchar_t* out, uint32_t capacity);
void FcSrvSetHostNameProc(FcHostNameProc proc);  // null: the built-in one
// A domain set here (tests, a private set of servers) makes the built-in
// names win over the procedure above; empty gives the procedure back.
void FcSrvSetServerDomain(const wchar_t* domain);

// The resolver: ExeAddrLookup and ExeAddrCancelLookup unless replaced (tests
// resolve the slot names to their loopback doubles this way).
struct FcSrvResolver {
    void (*lookup)(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t defaultPort,
                   void* user);
    void (*cancel)(ExeLookupCallback callback, uint32_t id);
};
void FcSrvSetResolver(const FcSrvResolver* resolver);  // null: the system's

// Where the port that worked last is kept ("ClientPort" of section "File"
// in the profile stored as file id 1). read answers 0 when nothing is kept.
struct FcSrvPortStore {
    uint32_t (*read)();
    void (*write)(uint32_t port);
};
void FcSrvSetPortStore(const FcSrvPortStore* store);  // null: none kept
bool FcSrvHasPortStore();

constexpr uint32_t kFcDefaultPort = 6112;
constexpr uint32_t kFcAlternatePort = 80;

enum : uint32_t {
    kFcStateLookingUp = 0,
    kFcStateConnecting = 1,
    kFcStateConnected = 2,
    kFcStateGone = 3,       // the file client's: no such batch
    kFcStateNoServer = 4,
};

// slots: the property set the pool's timer runs in (may be null).
void FcSrvStart(const FcSrvHooks* hooks, uint32_t hostFlags, void* slots);
// Returns once every lookup and connection of the pool is gone.
void FcSrvStop();
uint32_t FcSrvGetState();
uint32_t FcSrvGetClientPort();
// Requests are in flight (the idle time-out is longer without).
void FcSrvSetBusy(bool busy);
// The active server sent one file badly twice: close it and select again.
void FcSrvDropActive();
// One file asked of the server; with a have id (an earlier version the
// client keeps) the server may answer with a delta against it.
struct FcRequestEntry {
    uint32_t fileId;
    uint32_t haveId;
};
static_assert(sizeof(FcRequestEntry) == 8);
// The request message: 1 to 16 entries.
void FcSrvSendRequest(const FcRequestEntry* entries, uint32_t count);
void FcSrvSendCancel();
// Window mode 0 (round trips up to 10,000 ms count as fast) or 1 (500 ms).
void FcSrvSetWindowMode(uint32_t mode);

struct FcSrvProgress {
    uint32_t received;    // of the file now arriving, 0 without one
    uint32_t storedSize;  // of that file
    uint32_t total;       // every file byte received since the start
};
void FcSrvGetProgress(FcSrvProgress* progress);

// For tests and diagnostics: the active server's address (false when none),
// its measured latency and its current window.
bool FcSrvGetActive(ExeNetAddr* address, uint32_t* latencyMs, uint32_t* window);
// Runs the pool's periodic work now (its timer does every 300 ms).
void FcSrvTickNow();
