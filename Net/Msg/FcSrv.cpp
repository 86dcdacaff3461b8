/*
 * Keeps the pool of file servers and picks the one that the protocol code talks to. Host names for
 * 12 slots are resolved into addresses that join one of three groups, and StartAttempts opens
 * connections under a global cap and a per-group cap, sending the hello with each connection. A
 * hello reply measures a server's latency, and Select makes the fastest measured server active,
 * closes all others and reports the change through the serverChanged hook. Notify receives socket
 * events, and a 300 ms timer tick sends keep-alives, drops a silent server, saves the port and
 * retries resolving and connecting when no server is active. All state lives in s_pool under its
 * lock, which is left only around hook calls.
 */
#include "EdError.h"
#include "ExeTime.h"
#include "ExeTimer.h"
#include "FcSrvLocal.h"
#include "Log.h"
#include "Mem.h"
#include "OsThread.h"
#include "Random.h"
#include "Str.h"
#include <cstring>
#include <new>

using namespace FcSrv;

// The group of each slot (1 to 12); servers of one group are taken as
// alternatives of one another.
static constexpr uint8_t kSlotGroups[12] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
// Stored in slotGroup once a slot's name has resolved; it lies outside the group numbers 0 to 2,
// so ResolveNames skips that slot from then on.
static constexpr uint8_t kSlotResolved = 3;
static constexpr uint32_t kSlotCount = 12;

static constexpr uint32_t kMaxAttempts = 5;
static constexpr uint32_t kMaxOpenPerGroup = 2;
static constexpr uint32_t kGroupSpacingMs = 5000;
static constexpr uint32_t kRetryServerMs = 10000;
static constexpr uint32_t kResolveSpacingMs = 30000;
static constexpr uint32_t kQuickLatencyMs = 200;
static constexpr uint32_t kBetterByMs = 50;
static constexpr uint32_t kTickMs = 300;
// Ticks before a changed port is written: 17 × 300 ms, about 5.1 s.
static constexpr uint32_t kSaveTicks = 17;
static constexpr uint32_t kKeepAliveMs = 300000;
static constexpr uint32_t kSilentBusyMs = 30000;
static constexpr uint32_t kSilentIdleMs = 360000;
static constexpr uint32_t kSocketBufferSize = 65535;

// The preamble (protocol byte 1, u32 0) and the hello (sequence 0xF1, type
// 0, size 16, client kind 1, two zero words), sent with the connection.
static constexpr uint8_t kHello[21] = {0x01, 0, 0, 0, 0, 0xF1, 0, 0x10, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

static CPool s_pool;
static HExeTimer s_timer;
static wchar_t s_domain[96];
static FcHostNameProc s_hostNames;
static FcSrvResolver s_resolver = {ExeAddrLookup, ExeAddrCancelLookup};
static FcSrvPortStore s_portStore;
// Sets up the lock, the hash and the lists during static initialization, before any exported
// function can run.
static const bool s_initialized = [] {
    OsLockInit(&s_pool.lock);
    s_pool.servers.Init(HASH_OFFSET(FcServer, hashLink), 8, 1024);
    ListInit(&s_pool.all, LIST_OFFSET(FcServer, allLink));
    for (List& g : s_pool.groups)
        ListInit(&g, LIST_OFFSET(FcServer, groupLink));
    return true;
}();

CPool& FcSrv::Pool() {
    return s_pool;
}

uint32_t FcSrv::Now() {
    return ExeTimeGetMs();
}

static uint32_t Age(uint32_t then) {
    return uint32_t(ExeTimeDiff(Now(), then));
}

static int32_t Notify(W9xSocketRecord* record, uint32_t kind, void* info, uintptr_t* userWord);
static void LookupDone(void* user, const wchar_t* name, uint32_t count, const ExeNetAddr* addresses);

void FcSrvSetHostNameProc(FcHostNameProc proc) {
    s_hostNames = proc;
}

void FcSrvSetServerDomain(const wchar_t* domain) {
    // Copies at most 96 characters including the terminator; null clears the domain.
    StrCopyW(s_domain, domain ? domain : L"", 96);
}

void FcSrvSetResolver(const FcSrvResolver* resolver) {
    s_resolver = resolver ? *resolver : FcSrvResolver{ExeAddrLookup, ExeAddrCancelLookup};
}

void FcSrvSetPortStore(const FcSrvPortStore* store) {
    s_portStore = store ? *store : FcSrvPortStore{};
}

bool FcSrvHasPortStore() {
    return s_portStore.read || s_portStore.write;
}

static void BuiltInHostName(uint32_t number, uint32_t flags, wchar_t* out, uint32_t capacity) {
    // The host number is the slot index plus one. Bit 0 of flags appends a trailing dot to the
    // domain.
    StrPrintfW(out, capacity, L"File%u.%s%s", number, s_domain, (flags & 1) ? L"." : L"");
}

// Both addresses' IPv4 words; the port is not part of a server's identity.
static FcServer* FindServer(const ExeNetAddr* address) {
    return s_pool.servers.Find(HashU32(address->address),
                               [&](FcServer* s) { return ExeAddrEqualIp(&s->address, address) != 0; });
}

// Unless forced, runs at most once per 30 s. Only slots that have not yet resolved are looked up,
// and slots that already have a lookup outstanding (their bit in lookupMask) are skipped.
static void ResolveNames(bool forced) {
    if (!forced && Age(s_pool.lastResolve) < kResolveSpacingMs)
        return;
    s_pool.lastResolve = Now();
    uint32_t slots[kSlotCount];
    uint32_t n = 0;
    for (uint32_t k = 0; k < kSlotCount; ++k) {
        if (s_pool.slotGroup[k] != kSlotResolved)
            slots[n++] = k;
    }
    if (!n)
        return;
    // Spread the load: the slots are tried in a fresh order each time.
    RandomMinStd random;
    RandomSetSeed(&random, Now());
    // 2n random swaps of the slot list, seeded by the clock.
    for (uint32_t k = 0; k < 2 * n; ++k) {
        uint32_t a = RandomNextParkMiller(&random) % n;
        uint32_t b = RandomNextParkMiller(&random) % n;
        uint32_t t = slots[a];
        slots[a] = slots[b];
        slots[b] = t;
    }
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t slot = slots[k];
        if (s_pool.lookupMask & (1u << slot))
            continue;
        s_pool.lookupMask |= 1u << slot;
        wchar_t name[128];
        (s_hostNames && !s_domain[0] ? s_hostNames : BuiltInHostName)(slot + 1, s_pool.hostFlags, name, 128);
        uint32_t id = 0;
        // The slot index travels as the user pointer, so LookupDone can find its group. The
        // configured client port is passed with the name.
        s_resolver.lookup(&id, LookupDone, name, s_pool.clientPort, reinterpret_cast<void*>(uintptr_t(slot)));
    }
}

void FcSrv::StartAttempts(int32_t onlyGroup) {
    if (s_pool.active || s_pool.shuttingDown)
        return;
    for (uint32_t g = 0; g < 3; ++g) {
        if (onlyGroup >= 0 && g != uint32_t(onlyGroup))
            continue;
        // The global cap ends the whole pass, not just this group.
        if (s_pool.attempts >= kMaxAttempts)
            return;
        if (s_pool.groupOpen[g] >= kMaxOpenPerGroup)
            continue;
        List* list = &s_pool.groups[g];
        bool recent = false;
        FcServer* pick = nullptr;
        for (auto* s = ListFirstAs<FcServer>(list); s; s = ListNextAs(list, s)) {
            // Any attempt in this group during the last 5 s holds the whole group back, which
            // spaces out connections to alternatives.
            if (Age(s->lastAttempt) < kGroupSpacingMs)
                recent = true;
            // The first server with no connect pending, no socket and no attempt for 10 s is
            // chosen.
            if (!pick && !s->pendingId && !s->socket && Age(s->lastAttempt) >= kRetryServerMs)
                pick = s;
        }
        if (recent || !pick)
            continue;
        // Moving the pick to the end rotates the group, so the next attempt tries a different
        // server first.
        ListInsert(list, pick, kListBefore, nullptr);  // to the end
        pick->lastAttempt = Now();
        // A server whose last connection failed or closed without a hello reply is tried next on
        // the other of the two ports.
        if (pick->flags & kServerFailed) {
            pick->flags &= ~kServerFailed;
            ExeAddrSetPort(ExeAddrGetPort(&pick->address) == kFcDefaultPort ? kFcAlternatePort : kFcDefaultPort,
                           &pick->address);
        }
        ++s_pool.attempts;
        // groupOpen stays counted until the connection fails or closes; attempts is released as
        // soon as the connect succeeds or fails.
        ++s_pool.groupOpen[g];
        SocketConnectParams p = {};
        p.socketId = &pick->pendingId;
        p.address = &pick->address;
        p.notify = Notify;
        p.user = pick;
        p.initialBytes = kHello;
        p.initialLength = sizeof(kHello);
        p.sendBufferSize = kSocketBufferSize;
        p.receiveBufferSize = kSocketBufferSize;
        // An error other than 10035 with a connect id registered is cancelled at once, and the
        // cancellation comes back as kSocketConnectFailed.
        uint32_t error = SocketConnect(&p);
        // Any other error leaves the attempt registered: cancelling it
        // reports the failure through the usual path.
        if (error && error != 10035 && pick->pendingId)
            SocketCancelConnect(Notify, pick->pendingId);
    }
}

void FcSrv::CloseServer(FcServer* server) {
    // Only asks the socket to shut down. The pool's bookkeeping happens when Notify later sees
    // kSocketClosed.
    if (server->socket)
        SocketShutdown(server->socket, 1);
}

void FcSrv::Unselect(FcServer* server) {
    // Restamping lastAttempt keeps the server out of StartAttempts for 10 s. Clearing the measured
    // flag keeps Select from picking it again until a new hello reply arrives.
    server->lastAttempt = Now();
    server->flags &= ~kServerMeasured;
    if (s_pool.active != server)
        return;
    s_pool.active = nullptr;
    ProtoDropTransfer();
    auto changed = s_pool.hooks.serverChanged;
    if (!changed)
        return;
    OsLockLeave(&s_pool.lock);
    // The hook is told that no server is active. It runs without the pool's lock, so the caller
    // must not rely on pool state being unchanged afterwards.
    changed(0, 0, 0);
    OsLockEnter(&s_pool.lock);
}

void FcSrv::Select() {
    while (!s_pool.shuttingDown) {
        FcServer* groupBest[3] = {};
        bool allSettled = true;
        for (uint32_t g = 0; g < 3; ++g) {
            uint32_t total = 0, measured = 0, recent = 0;
            List* list = &s_pool.groups[g];
            for (auto* s = ListFirstAs<FcServer>(list); s; s = ListNextAs(list, s)) {
                ++total;
                uint32_t age = Age(s->lastAttempt);
                if (s->flags & kServerMeasured) {
                    ++measured;
                    if (!groupBest[g] || s->latency < groupBest[g]->latency)
                        groupBest[g] = s;
                }
                // A server counts toward settling if it is measured or if its last attempt was
                // between 3 and 10 s ago.
                if ((s->flags & kServerMeasured) || (age > 3000 && age < 10000))
                    ++recent;
            }
            // A group is settled when it has one measured server, or two servers counted as
            // recent. An empty group is always settled, and a group of one needs only that one.
            bool settled = measured >= (total < 1 ? total : 1) || recent >= (total < 2 ? total : 2);
            allSettled = allSettled && settled;
        }
        FcServer* best = nullptr;
        for (FcServer* b : groupBest) {
            if (b && (!best || b->latency < best->latency))
                best = b;
        }
        if (!best || best == s_pool.active)
            return;
        // A slow first answer may be beaten by a group not heard yet.
        if (best->latency >= kQuickLatencyMs && !allSettled)
            return;
        if (FcServer* active = s_pool.active) {
            // Switching needs a gain of at least 50 ms. Example: active 120 ms and best 80 ms
            // gives 120 < 130, so the active server is kept; with active at 140 ms it is replaced.
            if (active->latency < best->latency + kBetterByMs)
                return;
            Unselect(active);
            continue;  // the lock was left: look again
        }
        // Only the new active server keeps its connection.
        for (auto* s = ListFirstAs<FcServer>(&s_pool.all); s; s = ListNextAs(&s_pool.all, s)) {
            if (s != best)
                CloseServer(s);
        }
        s_pool.active = best;
        best->lastReceipt = best->lastKeepAlive = Now();
        ProtoAnnounceWindow(best);
        uint32_t port = ExeAddrGetPort(&best->address);
        // A server reached on a different port makes that port the client port and arms a delayed
        // save, unless a save is already counting down.
        if (port != s_pool.clientPort) {
            s_pool.clientPort = port;
            if (!s_pool.saveCountdown)
                s_pool.saveCountdown = kSaveTicks;
        }
        uint32_t hello[3];
        // The ids are copied while the lock is held, because the server may change once the lock
        // is left for the hook.
        memcpy(hello, best->hello, sizeof(hello));
        if (auto changed = s_pool.hooks.serverChanged) {
            OsLockLeave(&s_pool.lock);
            changed(hello[0], hello[1], hello[2]);
            OsLockEnter(&s_pool.lock);
        }
        // If another selection happened while the hook ran, the loop looks again.
        if (s_pool.active == best)
            return;
    }
}

// The hello reply: the server's ids and how long it took to answer.
void FcSrv::HelloReply(FcServer* server, uint32_t exeId, uint32_t listId, uint32_t third) {
    server->hello[0] = exeId;
    server->hello[1] = listId;
    server->hello[2] = third;
    // Latency is the time from the connect attempt to the hello reply, so it includes connection
    // setup.
    server->latency = Age(server->lastAttempt);
    server->flags |= kServerMeasured;
    Select();
}

FcServer* FcSrv::AddServer(const ExeNetAddr* address, uint32_t group) {
    ASSERT(group < 3);
    // Servers are identified by IP alone, so an address already known keeps its first group and
    // its entry.
    if (FcServer* known = FindServer(address))
        return known;
    auto* s = new (MEM_ALLOC(sizeof(FcServer), kMemZero)) FcServer;
    ListLinkConstruct(&s->allLink, LIST_OFFSET(FcServer, allLink));
    ListLinkConstruct(&s->groupLink, LIST_OFFSET(FcServer, groupLink));
    s->address = *address;
    s->group = group;
    // The age is also over the 5 s group spacing, so a new server does not hold its group back.
    s->lastAttempt = Now() - (kRetryServerMs + 1);  // eligible at once
    s_pool.servers.Insert(s, HashU32(s->address.address));
    ListInsert(&s_pool.all, s, kListBefore, nullptr);
    ListInsert(&s_pool.groups[group], s, kListBefore, nullptr);
    return s;
}

// Runs on the lookup thread, so it takes the pool's lock itself.
static void LookupDone(void* user, const wchar_t* name, uint32_t count, const ExeNetAddr* addresses) {
    uintptr_t slot = reinterpret_cast<uintptr_t>(user);
    ASSERT(slot < kSlotCount);
    OsLockEnter(&s_pool.lock);
    uint32_t group = kSlotGroups[slot];
    for (uint32_t k = 0; k < count; ++k)
        AddServer(&addresses[k], group);
    s_pool.lookupMask &= ~(1u << slot);
    // A lookup that returned no addresses leaves the slot unresolved, so ResolveNames tries it
    // again after its 30 s spacing.
    if (count) {
        s_pool.slotGroup[slot] = kSlotResolved;
        StartAttempts(int32_t(group));
    }
    OsLockLeave(&s_pool.lock);
}

static int32_t Notify(W9xSocketRecord* record, uint32_t kind, void* info, uintptr_t* userWord) {
    int32_t result = 1;
    OsLockEnter(&s_pool.lock);
    switch (kind) {
    case kSocketConnectFailed: {
        auto* s = static_cast<FcServer*>(static_cast<SocketConnectInfo*>(info)->user);
        s->pendingId = 0;
        // The failed flag makes the next attempt use the other port.
        s->flags |= kServerFailed;
        --s_pool.attempts;
        --s_pool.groupOpen[s->group];
        StartAttempts(int32_t(s->group));
        Select();
        // Returning 0 declines the failed attempt.
        result = 0;
        break;
    }
    case kSocketConnected: {
        auto* s = static_cast<FcServer*>(static_cast<SocketConnectInfo*>(info)->user);
        *userWord = reinterpret_cast<uintptr_t>(s);
        s->pendingId = 0;
        s->socket = record;
        --s_pool.attempts;  // the group still counts it until it closes
        s->lastReceipt = s->lastKeepAlive = Now();
        ProtoConnected(s);
        // During shutdown the new connection is answered with 0.
        result = s_pool.shuttingDown ? 0 : 1;
        break;
    }
    case kSocketClosed: {
        auto* s = reinterpret_cast<FcServer*>(*userWord);
        s->socket = nullptr;
        SocketClose(record);
        // A connection that closed before any hello reply counts as failed, so the next attempt
        // switches port.
        if (!(s->flags & kServerMeasured))
            s->flags |= kServerFailed;
        --s_pool.groupOpen[s->group];
        MemFree(s->reassembly);
        s->reassembly = nullptr;
        s->writePos = s->endPos = 0;
        // Unselect also stamps lastAttempt, so the closed server waits 10 s before it is retried.
        Unselect(s);
        StartAttempts(int32_t(s->group));
        Select();
        break;
    }
    case kSocketData:
        result = ProtoReceive(reinterpret_cast<FcServer*>(*userWord), static_cast<SocketDataInfo*>(info));
        break;
    default:
        break;
    }
    OsLockLeave(&s_pool.lock);
    return result;
}

static int32_t Tick(uintptr_t) {
    FcSrvTickNow();
    return int32_t(kTickMs);
}

void FcSrvTickNow() {
    OsLockEnter(&s_pool.lock);
    // A save counts down one tick at a time and writes the port once when it reaches zero.
    if (s_pool.saveCountdown && --s_pool.saveCountdown == 0 && s_portStore.write)
        s_portStore.write(s_pool.clientPort);
    if (FcServer* s = s_pool.active) {
        // The active server gets a keep-alive at least every 300 s.
        if (Age(s->lastKeepAlive) >= kKeepAliveMs) {
            ProtoSendKeepAlive(s);
            s->lastKeepAlive = Now();
        }
        uint32_t silent = Age(s->lastReceipt);
        // The allowed silence is 30 s while busy and 360 s otherwise.
        if (silent >= (s_pool.busy ? kSilentBusyMs : kSilentIdleMs)) {
            LogPrintfA(2, "FcSrvTick(): the file server said nothing for %u ms", silent);
            CloseServer(s);
            Unselect(s);
            Select();
        }
    } else if (!s_pool.shuttingDown) {
        ResolveNames(false);
        StartAttempts(-1);
        Select();
    }
    OsLockLeave(&s_pool.lock);
}

void FcSrvStart(const FcSrvHooks* hooks, uint32_t hostFlags, void* slots) {
    // Start must not be called again before FcSrvStop.
    ASSERT(!s_pool.started);
    OsLockEnter(&s_pool.lock);
    s_pool.started = true;
    s_pool.hooks = hooks ? *hooks : FcSrvHooks{};
    s_pool.hostFlags = hostFlags;
    s_pool.slots = slots;
    s_pool.shuttingDown = false;
    s_pool.busy = false;
    s_pool.active = nullptr;
    s_pool.attempts = 0;
    memset(s_pool.groupOpen, 0, sizeof(s_pool.groupOpen));
    memcpy(s_pool.slotGroup, kSlotGroups, sizeof(kSlotGroups));
    s_pool.lookupMask = 0;
    s_pool.saveCountdown = 0;
    s_pool.totalReceived = 0;
    s_pool.windowMode = 0;
    uint32_t port = s_portStore.read ? s_portStore.read() : 0;
    // A stored port of 0 or above 65535 falls back to the default port.
    s_pool.clientPort = port && port <= 0xFFFF ? port : kFcDefaultPort;
    ResolveNames(true);
    OsLockLeave(&s_pool.lock);
    // The timer is created after the lock is left, so the first tick can take the lock.
    ExeTimerCreate(&s_timer, Tick, int32_t(kTickMs), 0, slots);
}

void FcSrvStop() {
    if (!s_pool.started)
        return;
    // The timer is destroyed with a wait first, so no tick can start a connection or lookup during
    // teardown.
    ExeTimerDestroy(s_timer, kExeTimerWait);
    s_timer = nullptr;
    OsLockEnter(&s_pool.lock);
    // With this flag set, StartAttempts and Select do nothing, so no new connections begin while
    // servers are closed.
    s_pool.shuttingDown = true;
    for (auto* s = ListFirstAs<FcServer>(&s_pool.all); s; s = ListNextAs(&s_pool.all, s))
        CloseServer(s);
    OsLockLeave(&s_pool.lock);
    // The cancels are issued without the lock held, because their callbacks take it.
    SocketCancelConnect(Notify, 0);
    s_resolver.cancel(LookupDone, 0);
    for (;;) {
        OsLockEnter(&s_pool.lock);
        // Servers are freed only while no lookup is outstanding, because a finishing lookup could
        // still add to the lists. Servers with a pending connect or an open socket wait for their
        // close event.
        if (!s_pool.lookupMask) {
            FcServer* next;
            for (auto* s = ListFirstAs<FcServer>(&s_pool.all); s; s = next) {
                next = ListNextAs(&s_pool.all, s);
                if (s->pendingId || s->socket)
                    continue;
                ListUnlink(&s->allLink);
                ListUnlink(&s->groupLink);
                s_pool.servers.Remove(s);
                MemFree(s->reassembly);
                s->~FcServer();
                MemFree(s);
            }
        }
        // Cancelled lookups complete on the lookup thread: wait for them too.
        bool done = !ListFirst(&s_pool.all) && !s_pool.lookupMask;
        OsLockLeave(&s_pool.lock);
        if (done)
            break;
        OsSleep(10);
    }
    OsLockEnter(&s_pool.lock);
    // Any partly received file is dropped last, after every connection has gone.
    ProtoDropTransfer();
    s_pool.active = nullptr;
    s_pool.started = false;
    OsLockLeave(&s_pool.lock);
}

uint32_t FcSrvGetState() {
    OsLockEnter(&s_pool.lock);
    // Checked in order: an active server, then any known server, then a lookup in flight.
    uint32_t state = s_pool.active           ? kFcStateConnected
                     : ListFirst(&s_pool.all) ? kFcStateConnecting
                     : s_pool.lookupMask      ? kFcStateLookingUp
                                              : kFcStateNoServer;
    OsLockLeave(&s_pool.lock);
    return state;
}

uint32_t FcSrvGetClientPort() {
    OsLockEnter(&s_pool.lock);
    uint32_t port = s_pool.clientPort;
    OsLockLeave(&s_pool.lock);
    return port;
}

void FcSrvSetBusy(bool busy) {
    OsLockEnter(&s_pool.lock);
    s_pool.busy = busy;
    // Entering a busy period restarts the silence and keep-alive timers, so time spent idle does
    // not count against the 30 s busy limit.
    if (busy && s_pool.active)
        s_pool.active->lastReceipt = s_pool.active->lastKeepAlive = Now();
    OsLockLeave(&s_pool.lock);
}

void FcSrvDropActive() {
    OsLockEnter(&s_pool.lock);
    if (FcServer* s = s_pool.active) {
        LogPrintfA(2, "FcSrvDropActive(): a file failed twice from this server; choosing another");
        CloseServer(s);
        Unselect(s);
        Select();
    }
    OsLockLeave(&s_pool.lock);
}

bool FcSrvGetActive(ExeNetAddr* address, uint32_t* latencyMs, uint32_t* window) {
    OsLockEnter(&s_pool.lock);
    FcServer* s = s_pool.active;
    // Each output pointer may be null and is then skipped; nothing is written when no server is
    // active.
    if (s) {
        if (address)
            *address = s->address;
        if (latencyMs)
            *latencyMs = s->latency;
        if (window)
            *window = s->window[s_pool.windowMode];
    }
    OsLockLeave(&s_pool.lock);
    return s != nullptr;
}

void FcSrvGetProgress(FcSrvProgress* progress) {
    OsLockEnter(&s_pool.lock);
    // Without a file arriving, both progress fields are 0; the total counts every file-data byte
    // since start.
    progress->received = s_pool.transfer.fileId ? s_pool.transfer.received : 0;
    progress->storedSize = s_pool.transfer.fileId ? s_pool.transfer.storedSize : 0;
    progress->total = s_pool.totalReceived;
    OsLockLeave(&s_pool.lock);
}
