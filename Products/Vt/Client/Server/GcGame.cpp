#include "GcGame.h"
#include "Agent.h"
#include "EdError.h"
#include "EvtApi.h"
#include "GcConn.h"
#include "GcLocal.h"
#include "GrPerf.h"
#include "Log.h"
#include "Mem.h"
#include "MsgConn.h"
#include <cstring>
#include <iterator>
#include <new>

// The channel's state; main thread only.
static CMsgConn* s_conn;
static uint32_t s_connectionId;
static uint32_t s_pendingSerial;
static int32_t s_resultCode;
static bool s_connected;
static bool s_goodbyePending;
static bool s_closeTimerArmed;
static uint32_t s_pings[10];  // newest first

constexpr uint32_t kGameConnectKind = 0xC0000010;
constexpr uint32_t kPingLimitMs = 5000;
constexpr float kCloseDelaySeconds = 4.0f;

// Only the first cause after a reset counts.
static void SetResultCode(int32_t code) {
    if (!s_resultCode)
        s_resultCode = code;
}

// Connection-level messages of protocol 0.
namespace {
constexpr uint32_t U32 = MsgFieldU32;
constexpr uint32_t W256 = MsgFieldCode(kMsgKindWstr, 1, 256);
}  // namespace

static const uint32_t kC9[] = {9};
static const uint32_t kC11[] = {11, U32};
static const MsgSendRow kSendRows[] = {{kC9, uint32_t(std::size(kC9))}, {kC11, uint32_t(std::size(kC11))}};

static uint32_t U32At(const void* record, uint32_t slot) {
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(record) + 4 + 4 * slot, 4);
    return v;
}

static uint32_t OnResult(const void* record, void*) {
    GcRequestSetResult(U32At(record, 0), int32_t(U32At(record, 1)));
    return 1;
}

static uint32_t OnServerLeaves(const void* record, void*) {
    uint32_t reason = U32At(record, 0);
    LogPrintfA(1, "GcGameChannel(): the server ends the connection (%u)", reason);
    // The code is an error code, positive: -1 would read as a connection
    // still being made, and a request waiting on it would wait for good.
    // Without a reason the close itself says why.
    if (reason > uint32_t(INT32_MAX))
        LogPrintfA(2, "GcGameChannel(): reason %u is no error code; the connection counts as closed", reason);
    else
        SetResultCode(int32_t(reason));
    return 0;  // the connection is dropped
}

static uint32_t OnFrameTimeQuery(const void*, void*) {
    uint32_t fps = GrPerfReport(4, 3);
    uintptr_t words[] = {11, fps ? 1000 / fps : 40};
    MsgConnSend(s_conn, words, 2);
    return 1;
}

static uint32_t OnLatency(const void* record, void*) {
    uint32_t ms = U32At(record, 0);
    if (ms <= kPingLimitMs) {
        memmove(s_pings + 1, s_pings, sizeof s_pings - sizeof s_pings[0]);
        s_pings[0] = ms;
    }
    GcPostLoginEvent(kGcEvtLatency, nullptr, 0);
    return 1;
}

static uint32_t OnNotice(const void* record, void*) {
    return GcOnServerNotice(record);
}

static const uint32_t kS10[] = {10, U32, U32};
static const uint32_t kS11[] = {11, U32};
static const uint32_t kS12[] = {12};
static const uint32_t kS13[] = {13, U32};
static const uint32_t kS14[] = {14, U32, U32, W256, W256};
#define GC_RECV(f, h) {f, uint32_t(std::size(f)), h}
static const MsgRecvRow kRecvRows[] = {
    GC_RECV(kS10, OnResult),         GC_RECV(kS11, OnServerLeaves), GC_RECV(kS12, OnFrameTimeQuery),
    GC_RECV(kS13, OnLatency),        GC_RECV(kS14, OnNotice),
};
#undef GC_RECV
static_assert(std::size(kSendRows) == 2 && std::size(kRecvRows) == 5);

// Protocol 0's channel holds the rows of every game-protocol unit, the
// agents' and these, each filed once per process; a connection that holds
// the channel would refuse rows filed later. These go in at the first
// start, before the server layer can make a game connection, and the
// channel outlives every stop: a later start finds every row where it was.
void GcGameRegister() {
    static const bool registered = [] {
        MsgChannelRegister(kMsgProtocolGame, kMsgSideClient, kSendRows, uint32_t(std::size(kSendRows)), kRecvRows,
                           uint32_t(std::size(kRecvRows)));
        return true;
    }();
    (void)registered;
    GcSrvSetGameChannel(GcGameChannel);
}

void GcGameUnregister() {
    GcSrvSetGameChannel(nullptr);
    // Every connection was destroyed before; a connect still pending then
    // can no longer report, and a later start begins from nothing.
    ASSERT(!s_conn);
    s_pendingSerial = 0;
    s_resultCode = 0;
    s_connected = s_goodbyePending = s_closeTimerArmed = false;
    GcGamePingReset();
}

CMsgConn* GcGetGameConnection() {
    return s_conn;
}

int32_t GcGameResultCode() {
    return s_resultCode;
}

void GcGameConnectStart(uint32_t serial, const uint8_t address[24], uint32_t size, const void* hello) {
    ASSERT(!s_pendingSerial && serial);
    s_pendingSerial = serial;
    s_resultCode = 0;
    ExeNetAddr target;
    memcpy(&target, address, sizeof target);
    GcConnOpen(kGcConnGame, &target, hello, size);
}

uint32_t GcGameConnectPending() {
    return s_pendingSerial ? 1 : 0;
}

static void OnCloseTimer(const EvtInfo*, const void*) {
    s_closeTimerArmed = false;
    GcConnCloseKind(kGcConnGame);
}

void GcGameDisconnect() {
    SetResultCode(1);
    if (s_goodbyePending) {
        s_goodbyePending = false;
        uintptr_t words[] = {9};
        MsgConnSend(s_conn, words, 1);
        MsgConnFlush(s_conn);
    }
    if (!s_conn) {
        GcConnCloseKind(kGcConnGame);
        return;
    }
    // The server gets a moment to take the goodbye before the socket goes.
    if (!s_closeTimerArmed) {
        s_closeTimerArmed = true;
        EvtTimerCreate(OnCloseTimer, 1, kCloseDelaySeconds);
    }
}

uint32_t GcGetPing(uint32_t* newest, uint32_t* average) {
    uint32_t sum = 0, count = 0;
    while (count < std::size(s_pings) && s_pings[count])
        sum += s_pings[count++];
    uint32_t mean = count ? sum / count : 0;
    if (newest)
        *newest = s_pings[0];
    if (average)
        *average = mean;
    return mean;
}

void GcGamePingReset() {
    memset(s_pings, 0, sizeof s_pings);
}

static uint32_t GcGameHandshakeDone(void*, uint32_t code) {
    GcRequest* q = s_pendingSerial ? GcRequestFor(s_pendingSerial, kGameConnectKind, true) : nullptr;
    if (q) {
        q->state = kGcStateDone;
        q->result = int32_t(code);
    }
    // A refusal without a code of its own arrives as kMsgRefusedWithoutCode:
    // every non-zero code is a failure.
    if (!q || code) {
        if (!q)
            LogPrintfA(2, "GcGameHandshakeDone(): no game-connect request waits for serial %u", s_pendingSerial);
        return 0;
    }
    MsgConnSetNagle(s_conn, 0);
    MsgConnSetFlushGroup(s_conn, GcFlushGroup());
    s_connected = true;
    s_goodbyePending = true;
    AgSetConnection(s_conn);
    return 1;
}

static uint32_t GcGameAccept(W9xSocketRecord* socket, const GcConnectPayload* payload, void** slot) {
    if (s_resultCode || s_conn)
        return 0;
    s_connectionId = payload->connectionId;
    uint32_t blobLength = 0;
    const uint8_t* blob = MsgServerKeyBlob(&blobLength);
    s_conn = MsgConnCreate(socket, kMsgProtocolGame, GcGameHandshakeDone, blobLength, blob, sizeof payload->key,
                           payload->key);
    ASSERT(s_conn);  // registered before any connection
    *slot = s_conn;
    return 1;
}

int32_t GcGameChannel(uint32_t notification, W9xSocketRecord* socket, uint32_t size, const void* data, void** slot) {
    // Connections the channel refused have nothing in their slot: their
    // later notifications must not touch the current connection's state.
    bool ours = slot && *slot && *slot == s_conn;
    switch (notification) {
    case kGcNotifyConnectFailed:
        SetResultCode(5);
        s_pendingSerial = 0;
        return 0;
    case kGcNotifyConnected:
        ASSERT(size == sizeof(GcConnectPayload));
        return int32_t(GcGameAccept(socket, static_cast<const GcConnectPayload*>(data), slot));
    case kGcNotifyClosed:
        if (!ours)
            return 0;
        SetResultCode(7);
        if (s_connected)
            GcPostLoginEvent(kGcEvtGameClosed, &s_resultCode, sizeof s_resultCode);
        return 0;
    case kGcNotifyDestroyed:
        if (!ours)
            return 0;
        MsgConnDestroy(s_conn, 0, 0);
        s_conn = nullptr;
        *slot = nullptr;
        s_connectionId = 0;
        s_pendingSerial = 0;
        s_connected = false;
        s_goodbyePending = false;
        if (s_closeTimerArmed) {
            s_closeTimerArmed = false;
            EvtTimerCancel(OnCloseTimer, 1);
        }
        AgSetConnection(nullptr);
        return 0;
    case kGcNotifyData:
        if (!ours) {
            LogPrintfA(2, "GameSrvDispatch failed");
            return 0;
        }
        if (MsgConnReceive(s_conn, data, size, nullptr))
            return 1;
        SetResultCode(7);
        return 0;
    default:
        ASSERT(false);
        return 0;
    }
}

// The hand-off: the game-connect request, waiting on the game result code.
namespace {
struct CGameConnectReply {
    uint32_t a, b;
    uint8_t address[24];
    uint32_t c, d, e;
};
static_assert(sizeof(CGameConnectReply) == 44);

// The hello that opens the connection, in clear.
struct CGameHello {
    uint8_t zero, five;
    uint16_t twelve;
    uint32_t build, one, a, b, c;
    uint8_t key1[16], key2[16];
    uint32_t d, e;
};
static_assert(sizeof(CGameHello) == 64);

class CGameConnectRequest : public GcRequest {
public:
    CGameConnectRequest() : GcRequest(kGameConnectKind, kGcEvtGameConnect, sizeof(CGameConnectReply)) {
        connectionKind = kGcConnGame;
    }
    uint32_t Start() override {
        if (GcGameConnectPending())
            return 0;  // the previous connection is not gone yet
        GcGamePingReset();
        CGameConnectReply r;
        memcpy(&r, reply, sizeof r);
        CGameHello hello = {0, 5, 12, 36882, 1, r.a, r.b, r.c, {}, {}, r.d, r.e};
        memcpy(hello.key1, GcGetGameKey(1), 16);
        memcpy(hello.key2, GcGetGameKey(2), 16);
        GcGameConnectStart(serial, r.address, sizeof hello, &hello);
        return 1;
    }
    void Send() override {
        // The hello went with the connect.
    }
};
}  // namespace

void GcGameConnect(uint32_t a, uint32_t b, const uint8_t address[24], uint32_t c, uint32_t d, uint32_t e) {
    ASSERT(address);
    GcRequestCancel(0x60000000);
    auto* q = new (MEM_ALLOC(sizeof(CGameConnectRequest), kMemZero)) CGameConnectRequest;
    CGameConnectReply r = {a, b, {}, c, d, e};
    memcpy(r.address, address, 24);
    memcpy(q->reply, &r, sizeof r);
    GcRequestQueue(q);
}

static float s_serverCpuLoad;
float GcGetServerCpuLoad() { return s_serverCpuLoad; }
void GcSetServerCpuLoad(float share) { s_serverCpuLoad = share; }
