#include "GcConn.h"
#include "Array.h"
#include "EdError.h"
#include "Entropy.h"
#include "EvtApi.h"
#include "ExeIo.h"
#include "ExeSocket.h"
#include "GcApi.h"
#include "GcLocal.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "Param.h"
#include "Path.h"
#include "Random.h"
#include "Str.h"
#include "Url.h"
#include <cstddef>
#include <cstring>
#include <new>

// One record per connection attempt. The connecting code holds one
// reference until the connect fails or the socket closes; the server
// record on the main thread holds a second from "connected" to "destroy".
struct GcConnRecord {
    volatile int32_t references;
    uint32_t id;
    ListLink link;
    uint32_t kind;
    uint32_t selector;
    uint32_t pendingSocketId;    // while connecting
    W9xSocketRecord* socket;     // once connected
    int32_t retriesLeft;
    uint32_t unclaimed;  // connected and posted, but no server record took it yet
    ExeNetAddr address;
    Array<uint8_t> hello{256};
};

enum : uint32_t { kSelectorKeep = 1 };

static OsLock s_lock;
static const bool s_lockReady = [] {
    OsLockInit(&s_lock);
    return true;
}();
static List s_records(LIST_OFFSET(GcConnRecord, link));
static uint32_t s_lastId;
static volatile int32_t s_live;
static EvtContext* s_target;
static uint32_t s_port = 6112;
static Array<ExeNetAddr> s_addresses;
static bool s_fixed;
static ExeNetAddr s_preferred;
static GcConnRecord* s_currentAuth;
static uint32_t s_lookupPending;  // one bit per selector
static uint32_t s_selector = kSelectorKeep;
static RandomMinStd s_random;
static Array<ExeNetAddr> s_preset;  // tests: the list a lookup would have given

static int32_t GcConnSocketCallback(W9xSocketRecord* socket, uint32_t kind, void* info, uintptr_t* userWord);
static void GcAuthConnectNext();

static bool IsIpv4(const ExeNetAddr& a) {
    return a.family == 2;
}

static GcConnRecord* FindLocked(uint32_t id) {
    for (auto* r = ListFirstAs<GcConnRecord>(&s_records); r; r = ListNextAs(&s_records, r)) {
        if (r->id == id)
            return r;
    }
    return nullptr;
}

static GcConnRecord* GcConnCreate(uint32_t kind) {
    auto* r = new (MEM_ALLOC(sizeof(GcConnRecord), kMemZero)) GcConnRecord;
    ListLinkConstruct(&r->link, LIST_OFFSET(GcConnRecord, link));
    r->references = 1;
    r->kind = kind;
    OsLockEnter(&s_lock);
    // Never 0, and never an id a live record still has, across the wrap.
    do {
        if (++s_lastId == 0)
            s_lastId = 1;
    } while (FindLocked(s_lastId));
    r->id = s_lastId;
    ListInsert(&s_records, r, kListBefore, nullptr);
    OsLockLeave(&s_lock);
    OsInterlockedIncrement(&s_live);
    return r;
}

static void AddReference(GcConnRecord* r) {
    OsInterlockedIncrement(&r->references);
}

static void DropReference(GcConnRecord* r) {
    int32_t left = OsInterlockedDecrement(&r->references);
    ASSERT(left >= 0);
    if (left)
        return;
    OsLockEnter(&s_lock);
    ListUnlink(&r->link);
    if (s_currentAuth == r)
        s_currentAuth = nullptr;
    OsLockLeave(&s_lock);
    if (r->socket)
        SocketClose(r->socket);
    r->~GcConnRecord();
    MemFree(r);
    OsInterlockedDecrement(&s_live);
}

static bool Post(uint32_t target, uint32_t code, const void* data, uint32_t size) {
    return s_target && EvtPost(s_target, target, code, data, size);
}

static void ConnectFailedLocked(GcConnRecord* r);

static void StartConnectLocked(GcConnRecord* r) {
    SocketConnectParams p = {};
    p.socketId = &r->pendingSocketId;
    p.address = &r->address;
    p.notify = GcConnSocketCallback;
    p.user = r;
    p.initialBytes = r->hello.Data();
    p.initialLength = r->hello.Count();
    p.sendBufferSize = 0xFFFF;
    p.receiveBufferSize = 0xFFFF;
    uint32_t error = SocketConnect(&p);
    if (!error || error == 10035)
        return;
    // An immediate refusal would otherwise leave the attempt waiting for
    // ever: it counts as a failed connect. A socket the back end made is
    // cancelled, which reports the failure through the usual path.
    LogPrintfA(2, "GcConnOpen(): connect failed at once (%u)", error);
    if (r->pendingSocketId)
        SocketCancelConnect(GcConnSocketCallback, r->pendingSocketId);
    else
        ConnectFailedLocked(r);
}

static void ConnectFailedLocked(GcConnRecord* r) {
    r->pendingSocketId = 0;
    if (s_currentAuth == r)
        s_currentAuth = nullptr;
    if (s_target) {
        if (r->retriesLeft) {
            --r->retriesLeft;
            LogPrintfA(2, "Retrying %s server connection", r->kind == kGcConnAuth ? "auth" : "game");
            if (r->kind == kGcConnAuth)
                s_currentAuth = r;
            StartConnectLocked(r);
            return;
        }
        Post(0, kGcEvtConnFailed, &r->kind, sizeof(r->kind));
    }
    if (r->kind == kGcConnAuth)
        memset(&s_preferred, 0, sizeof(s_preferred));
    DropReference(r);
}

static int32_t GcConnSocketCallback(W9xSocketRecord* socket, uint32_t kind, void* info, uintptr_t* userWord) {
    int32_t result = 0;
    OsLockEnter(&s_lock);
    switch (kind) {
    case kSocketConnectFailed:
        ConnectFailedLocked(static_cast<GcConnRecord*>(static_cast<SocketConnectInfo*>(info)->user));
        break;
    case kSocketConnected: {
        auto* r = static_cast<GcConnRecord*>(static_cast<SocketConnectInfo*>(info)->user);
        *userWord = uintptr_t(r);
        r->pendingSocketId = 0;
        r->socket = socket;
        GcConnectPayload payload = {};
        payload.socket = socket;
        payload.record = r;
        payload.address = r->address;
        payload.kind = r->kind;
        payload.connectionId = r->id;
        EntropyRandomBytes(sizeof(payload.key), payload.key);
        if (Post(0, kGcEvtConnected, &payload, sizeof(payload))) {
            AddReference(r);
            r->unclaimed = 1;
            result = 1;
        }
        break;
    }
    case kSocketClosed: {
        auto* r = reinterpret_cast<GcConnRecord*>(*userWord);
        if (s_currentAuth == r)
            s_currentAuth = nullptr;
        Post(r->id, kGcEvtConnClosed, nullptr, 0);
        DropReference(r);
        break;
    }
    case kSocketData: {
        auto* r = reinterpret_cast<GcConnRecord*>(*userWord);
        auto* data = static_cast<SocketDataInfo*>(info);
        // One post carries at most what an event holds; the rest waits for
        // the next notification.
        uint32_t n = data->length < kGcPostChunk ? data->length : kGcPostChunk;
        if (Post(r->id, kGcEvtConnData, data->data, n)) {
            data->consumed = n;
            result = 1;
        } else if (s_target) {
            // The context's queue takes no more posts once the exit began,
            // yet the exit still sends its last messages (the friend status,
            // the stores) before it closes the connections. Refused bytes
            // would shut the socket in both directions and lose those
            // messages, so what comes in meanwhile is dropped instead and
            // the connection left to the exit.
            LogPrintfA(1, "GcConnSocketCallback(): %u bytes on connection %u dropped: the client is ending",
                       data->length, r->id);
            data->consumed = data->length;
            result = 1;
        }
        break;
    }
    default:
        break;
    }
    OsLockLeave(&s_lock);
    return result;
}

void GcConnInit(uint32_t port) {
    OsLockEnter(&s_lock);
    s_target = EvtGetContext();
    s_port = port;
    uint32_t seed = 0;
    EntropyRandomU32(&seed);
    RandomSetSeed(&s_random, seed);
    s_selector = kSelectorKeep;
    if (!s_preset.Empty()) {
        s_selector = 0;
        s_addresses.Clear();
        s_addresses.AddRange(s_preset.Data(), s_preset.Count());
        s_preset.Free();
    }
    OsLockLeave(&s_lock);
}

bool GcConnSetFixedServer(const ExeNetAddr* address) {
    ASSERT(address);
    if (!IsIpv4(*address)) {
        LogPrintfA(2, "GcConnSetFixedServer(): not an IPv4 address (family %u)", address->family);
        return false;
    }
    OsLockEnter(&s_lock);
    s_addresses.Clear();
    s_addresses.Add(*address);
    s_fixed = true;
    OsLockLeave(&s_lock);
    return true;
}

// Open connections to shut down once the lock is left: a shutdown first
// waits for the queued bytes to leave, and the socket thread's notifications
// need the lock meanwhile. Each record is held by a reference until then, so
// that a close reported in between cannot free it.
struct GcConnClosing {
    Array<GcConnRecord*> records{4};
    Array<W9xSocketRecord*> sockets{4};
};

// A connect under way is cancelled at once; an open connection joins the
// ones to shut down.
static void CloseRecordLocked(GcConnRecord* r, GcConnClosing* closing) {
    if (r->socket) {
        AddReference(r);
        closing->records.Add(r);
        closing->sockets.Add(r->socket);
    } else if (r->pendingSocketId) {
        SocketCancelConnect(GcConnSocketCallback, r->pendingSocketId);
    }
}

// Not under the lock. The sockets are shut down together, so that peers
// that stop reading cost no more than one of them would.
static void ShutdownClosing(GcConnClosing* closing, uint32_t deadline) {
    SocketShutdownAll(closing->sockets.Data(), closing->sockets.Count(), 1, deadline);
    for (GcConnRecord* r : closing->records)
        DropReference(r);
    closing->records.Free();
    closing->sockets.Free();
}

void GcConnCloseKind(uint32_t kind) {
    GcConnClosing closing;
    OsLockEnter(&s_lock);
    for (auto* r = ListFirstAs<GcConnRecord>(&s_records); r; r = ListNextAs(&s_records, r)) {
        if (r->kind == kind)
            CloseRecordLocked(r, &closing);
    }
    OsLockLeave(&s_lock);
    ShutdownClosing(&closing, SocketDrainDeadline());
}

uint32_t GcAuthHostName(wchar_t* out, uint32_t capacity) {
    return HostNameFormat(0, L"Auth", 1, 1, capacity, out, ParamGetFlag(kParamFqdn) ? uint32_t(kHostNameQualified) : 0u);
}

static void GcAuthLookupDone(void* user, const wchar_t*, uint32_t count, const ExeNetAddr* addresses) {
    uint32_t selector = uint32_t(uintptr_t(user));
    OsLockEnter(&s_lock);
    s_lookupPending &= ~(1u << selector);
    if (selector == s_selector && s_target && !s_fixed) {
        s_addresses.Clear();
        for (uint32_t k = 0; k < count; ++k) {
            if (IsIpv4(addresses[k]))
                s_addresses.Add(addresses[k]);
            else
                LogPrintfA(2, "GcAuthResolve(): address of family %u skipped", addresses[k].family);
        }
        GcAuthConnectNext();
        Post(0, kGcEvtAddressReady, nullptr, 0);
    }
    OsLockLeave(&s_lock);
    OsInterlockedDecrement(&s_live);
}

static void GcAuthResolve() {
    ASSERT(s_selector == 0);
    if (s_lookupPending & (1u << s_selector))
        return;
    s_lookupPending |= 1u << s_selector;
    wchar_t name[128];
    GcAuthHostName(name, 128);
    OsInterlockedIncrement(&s_live);
    uint32_t id = 0;
    ExeAddrLookup(&id, GcAuthLookupDone, name, s_port, reinterpret_cast<void*>(uintptr_t(s_selector)));
}

static void GcAuthConnectNext() {
    if (s_currentAuth || s_addresses.Empty())
        return;
    GcConnRecord* r = GcConnCreate(kGcConnAuth);
    r->selector = s_selector;
    s_currentAuth = r;
    r->retriesLeft = 1;
    const uint8_t hello[16] = {0, 4, 12, 0, 0x12, 0x90, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    static_assert(0x9012 == 36882);
    r->hello.AddRange(hello, sizeof hello);
    uint32_t pick = s_addresses.Count();
    for (uint32_t k = 0; k < s_addresses.Count(); ++k) {
        if (!memcmp(&s_addresses[k], &s_preferred, sizeof(ExeNetAddr))) {
            pick = k;
            break;
        }
    }
    if (pick == s_addresses.Count())
        pick = RandomNextParkMiller(&s_random) % s_addresses.Count();
    r->address = s_addresses[pick];
    StartConnectLocked(r);
}

uint32_t GcAuthConnect(uint32_t selector, const ExeNetAddr* preferred) {
    uint32_t changed = 0;
    GcConnClosing closing;
    OsLockEnter(&s_lock);
    if (selector != s_selector && selector != kSelectorKeep) {
        s_selector = selector;
        s_currentAuth = nullptr;
        for (auto* r = ListFirstAs<GcConnRecord>(&s_records); r; r = ListNextAs(&s_records, r)) {
            if (r->kind == kGcConnAuth)
                CloseRecordLocked(r, &closing);
        }
        if (!s_fixed)
            s_addresses.Clear();
        changed = 1;
    }
    if (!s_fixed) {
        if (preferred && IsIpv4(*preferred))
            s_preferred = *preferred;
        else
            memset(&s_preferred, 0, sizeof(s_preferred));
    }
    if (!s_addresses.Empty())
        GcAuthConnectNext();
    else if (s_selector != kSelectorKeep)
        GcAuthResolve();
    OsLockLeave(&s_lock);
    ShutdownClosing(&closing, SocketDrainDeadline());
    return changed;
}

void GcConnOpen(uint32_t kind, const ExeNetAddr* address, const void* hello, uint32_t size) {
    ASSERT(address && (hello || !size));
    if (EvtIsPlayback())
        return;
    // The game server's address comes from the authentication server.
    if (!IsIpv4(*address)) {
        LogPrintfA(2, "GcConnOpen(): not an IPv4 address (family %u)", address->family);
        OsLockEnter(&s_lock);
        Post(0, kGcEvtConnFailed, &kind, sizeof(kind));
        OsLockLeave(&s_lock);
        return;
    }
    GcConnRecord* r = GcConnCreate(kind);
    r->retriesLeft = 2;
    r->address = *address;
    ExeAddrSetPort(s_port, &r->address);
    r->hello.AddRange(static_cast<const uint8_t*>(hello), size);
    OsLockEnter(&s_lock);
    StartConnectLocked(r);
    OsLockLeave(&s_lock);
}

int32_t GcAuthAddressState() {
    OsLockEnter(&s_lock);
    int32_t code = s_lookupPending || s_currentAuth ? -1 : s_addresses.Empty() ? 26 : 58;
    OsLockLeave(&s_lock);
    return code;
}

void GcConnShutdown(uint32_t deadline) {
    SocketCancelConnect(GcConnSocketCallback, 0);
    ExeAddrCancelLookup(GcAuthLookupDone, 0);
    GcConnClosing closing;
    OsLockEnter(&s_lock);
    s_target = nullptr;
    for (auto* r = ListFirstAs<GcConnRecord>(&s_records); r; r = ListNextAs(&s_records, r))
        CloseRecordLocked(r, &closing);
    OsLockLeave(&s_lock);
    ShutdownClosing(&closing, deadline);
}

void GcConnShutdownWait() {
    ASSERT(!s_target);
    while (s_live)
        ExeSleep(10);
    // A later start (tests run several) begins from nothing.
    OsLockEnter(&s_lock);
    s_addresses.Free();
    s_fixed = false;
    memset(&s_preferred, 0, sizeof(s_preferred));
    s_currentAuth = nullptr;
    s_selector = kSelectorKeep;
    OsLockLeave(&s_lock);
}

// The main thread's side: one server record per accepted connection.
struct GcSrvRecord {
    ListLink link;
    uint32_t id;
    W9xSocketRecord* socket;
    GcConnRecord* connection;
    GcChannelCallback callback;
    void* slot;
};

static List s_servers(LIST_OFFSET(GcSrvRecord, link));
static GcChannelCallback s_gameChannel;

static int32_t RefuseGame(uint32_t, W9xSocketRecord*, uint32_t, const void*, void**) {
    return 0;
}

void GcSrvSetGameChannel(GcChannelCallback callback) {
    s_gameChannel = callback;
}

GcChannelCallback GcSrvChannelCallback(uint32_t kind) {
    ASSERT(kind == kGcConnGame || kind == kGcConnAuth);
    if (kind == kGcConnAuth)
        return GcAuthChannel;
    return s_gameChannel ? s_gameChannel : RefuseGame;
}

static GcSrvRecord* FindServer(uint32_t id) {
    for (auto* s = ListFirstAs<GcSrvRecord>(&s_servers); s; s = ListNextAs(&s_servers, s)) {
        if (s->id == id)
            return s;
    }
    return nullptr;
}

static void CloseServerSocket(GcSrvRecord* s) {
    if (s->socket)
        SocketShutdown(s->socket, 1);
}

static void FreeServer(GcSrvRecord* s) {
    ListUnlink(&s->link);
    if (s->connection)
        DropReference(s->connection);
    MemFree(s);
}

static void GcSrvDispatch(const EvtInfo* info, const void* payload) {
    EvtPostHeader header;
    memcpy(&header, payload, sizeof header);
    if (header.code < kGcEvtConnFailed || header.code > kGcEvtAddressReady)
        return;  // another module's post
    const auto* data = static_cast<const uint8_t*>(payload) + sizeof header;
    // A replayed recording is outside input: its records are checked too.
    if (header.code == kGcEvtConnFailed || header.code == kGcEvtConnected) {
        uint32_t need = header.code == kGcEvtConnFailed ? 4 : uint32_t(sizeof(GcConnectPayload));
        uint32_t kind = ~0u;
        if (header.size == need)
            memcpy(&kind, header.code == kGcEvtConnFailed ? data : data + offsetof(GcConnectPayload, kind), 4);
        if (kind != kGcConnGame && kind != kGcConnAuth) {
            LogPrintfA(2, "GcSrvDispatch(): malformed connection event %u", header.code);
            *info->stop = 1;
            return;
        }
    }
    switch (header.code) {
    case kGcEvtConnFailed: {
        uint32_t kind;
        memcpy(&kind, data, sizeof kind);
        GcSrvChannelCallback(kind)(kGcNotifyConnectFailed, nullptr, 0, nullptr, nullptr);
        break;
    }
    case kGcEvtConnected: {
        GcConnectPayload p;
        memcpy(&p, data, sizeof p);
        auto* s = static_cast<GcSrvRecord*>(MEM_ALLOC(sizeof(GcSrvRecord), kMemZero));
        ListLinkConstruct(&s->link, LIST_OFFSET(GcSrvRecord, link));
        s->id = p.connectionId;
        // Replayed events have no socket behind them.
        bool replayed = info->flags & kEvtInfoReplayed;
        s->socket = replayed ? nullptr : p.socket;
        s->connection = replayed ? nullptr : p.record;
        if (s->connection) {
            OsLockEnter(&s_lock);
            s->connection->unclaimed = 0;
            OsLockLeave(&s_lock);
        }
        s->callback = GcSrvChannelCallback(p.kind);
        ListInsert(&s_servers, s, kListBefore, nullptr);
        if (!s->callback(kGcNotifyConnected, s->socket, sizeof p, &p, &s->slot))
            CloseServerSocket(s);
        break;
    }
    case kGcEvtConnClosed:
    case kGcEvtConnDestroy:
    case kGcEvtConnData: {
        GcSrvRecord* s = FindServer(header.target);
        if (!s) {
            // A connection refused before its record existed, or one that
            // is already gone: nothing to hand the event to.
            LogPrintfA(2, "GcSrvDispatch(): no connection %u for event %u", header.target, header.code);
            break;
        }
        if (header.code == kGcEvtConnClosed) {
            s->callback(kGcNotifyClosed, s->socket, 0, nullptr, &s->slot);
            EvtPost(EvtGetContext(), header.target, kGcEvtConnDestroy, nullptr, 0);
        } else if (header.code == kGcEvtConnDestroy) {
            s->callback(kGcNotifyDestroyed, s->socket, 0, nullptr, &s->slot);
            FreeServer(s);
        } else if (!s->callback(kGcNotifyData, s->socket, header.size, data, &s->slot)) {
            CloseServerSocket(s);
        }
        break;
    }
    default:
        break;
    }
    *info->stop = 1;
    GcRequestRunAll();
}

void GcSrvHook() {
    EvtHookEvent(kEvtPosted, GcSrvDispatch, 0);
}

void GcSrvUnhook() {
    EvtUnhookEvent(kEvtPosted, GcSrvDispatch);
}

void GcSrvCloseAll(uint32_t deadline) {
    Array<W9xSocketRecord*> sockets{4};
    for (auto* s = ListFirstAs<GcSrvRecord>(&s_servers); s; s = ListNextAs(&s_servers, s)) {
        if (s->socket)
            sockets.Add(s->socket);
    }
    SocketShutdownAll(sockets.Data(), sockets.Count(), 1, deadline);
}

void GcSrvDestroyAll() {
    while (auto* s = ListFirstAs<GcSrvRecord>(&s_servers)) {
        s->callback(kGcNotifyDestroyed, s->socket, 0, nullptr, &s->slot);
        FreeServer(s);
    }
    // A connection whose "connected" event was posted but never handled
    // (the exit came first) still holds the reference its server record
    // would have taken; the shutdown cleared the target, so no later
    // event can claim it.
    OsLockEnter(&s_lock);
    for (;;) {
        GcConnRecord* found = nullptr;
        for (auto* r = ListFirstAs<GcConnRecord>(&s_records); r && !found; r = ListNextAs(&s_records, r)) {
            if (r->unclaimed)
                found = r;
        }
        if (!found)
            break;
        found->unclaimed = 0;
        DropReference(found);
    }
    OsLockLeave(&s_lock);
}

void GcConnSetLastId(uint32_t id) {
    OsLockEnter(&s_lock);
    s_lastId = id;
    OsLockLeave(&s_lock);
}

void GcConnSetLookedUp(const ExeNetAddr* addresses, uint32_t count) {
    OsLockEnter(&s_lock);
    s_preset.Clear();
    s_preset.AddRange(addresses, count);
    OsLockLeave(&s_lock);
}
