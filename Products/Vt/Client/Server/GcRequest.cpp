#include "EdError.h"
#include "EvtApi.h"
#include "ExeSocket.h"
#include "GcConn.h"
#include "GcGame.h"
#include "GcPortal.h"
#include "GcLocal.h"
#include "Log.h"
#include "Mem.h"
#include "MsgConn.h"
#include "Param.h"
#include <cstring>

static List s_queue(LIST_OFFSET(GcRequest::CNode, link));
static uint32_t s_lastSerial;
static MsgFlushGroup* s_flushGroup;
static EvtContext* s_target;

static GcRequest* First() {
    auto* n = ListFirstAs<GcRequest::CNode>(&s_queue);
    return n ? n->request : nullptr;
}

static GcRequest* Next(GcRequest* q) {
    auto* n = ListNextAs(&s_queue, &q->node);
    return n ? n->request : nullptr;
}

GcRequest::GcRequest(uint32_t kindId_, uint32_t event_, uint32_t replySize_)
    : kindId(kindId_), event(event_), replySize(replySize_) {
    ASSERT(replySize <= sizeof(reply));
    ListLinkConstruct(&node.link, LIST_OFFSET(GcRequest::CNode, link));
    node.request = this;
    if (++s_lastSerial == 0)
        s_lastSerial = 1;
    serial = s_lastSerial;
}

GcRequest::~GcRequest() {
    ListUnlink(&node.link);
}

uint32_t GcRequest::Start() {
    ASSERT(connectionKind == kGcConnAuth);
    ExeNetAddr last = GcLastServerLoad();
    GcAuthConnect(1, &last);
    return 1;
}

void GcRequest::Complete() {
    uint8_t payload[4 + sizeof(reply)];
    memcpy(payload, &result, 4);
    memcpy(payload + 4, reply, replySize);
    GcPostLoginEvent(event, payload, 4 + replySize);
}

void GcRequest::OnReceiveText(const wchar_t*) {
    // Requests that keep the text override this.
}

void GcRequest::OnReceiveAddress(const uint8_t*, int32_t) {
}

void GcPostLoginEvent(uint32_t event, const void* data, uint32_t size) {
    if (s_target)
        EvtPost(s_target, 0, event, data, size);
}

MsgFlushGroup* GcFlushGroup() {
    return s_flushGroup;
}

void GcRequestQueue(GcRequest* request) {
    ListInsert(&s_queue, &request->node, kListBefore, nullptr);
    GcRequestRunAll();
}

GcRequest* GcRequestFind(uint32_t serial) {
    for (GcRequest* q = First(); q; q = Next(q)) {
        if (q->serial == serial)
            return q;
    }
    return nullptr;
}

GcRequest* GcRequestFor(uint32_t serial, uint32_t kindId, bool waitingOnly) {
    GcRequest* q = GcRequestFind(serial);
    if (!q || (q->kindId & ~kGcKindAccount) != kindId)
        return nullptr;
    if (waitingOnly && q->state != kGcStateWaiting)
        return nullptr;
    return q;
}

uint32_t GcRequestSetResult(uint32_t serial, int32_t result) {
    GcRequest* q = GcRequestFind(serial);
    if (!q || q->state != kGcStateWaiting)
        return 0;
    q->state = kGcStateDone;
    q->result = result;
    return result == 0;
}

int32_t GcConnectionStatus(uint32_t connectionKind, uint32_t* id) {
    ASSERT(connectionKind == kGcConnAuth || connectionKind == kGcConnGame);
    if (connectionKind == kGcConnAuth)
        return GcAuthStatus(id);
    if (id)
        *id = 0;
    return GcGameResultCode();
}

// Advances one request as far as it can go now; true when it is finished.
static bool Drive(GcRequest* q) {
    while (!q->result) {
        int32_t before = q->state;
        if (q->state == kGcStateDone)
            break;
        if (q->state == kGcStateStart) {
            if (!q->Start())
                return false;
            q->state = kGcStateReady;
        } else if (q->state == kGcStateReady) {
            int32_t code = GcConnectionStatus(q->connectionKind, &q->connectionId);
            if (code == -1)
                return false;
            if (code) {
                q->result = code;
            } else {
                q->Send();
                q->state = kGcStateWaiting;
            }
        } else {
            ASSERT(q->state == kGcStateWaiting);
            uint32_t current = 0;
            int32_t code = GcConnectionStatus(q->connectionKind, &current);
            if (!code && current == q->connectionId)
                return false;
            // The connection it was sent on is gone, whether or not another
            // is on its way: the reply can never come. A game connection
            // says why it ended.
            q->result = code > 0 && q->connectionKind == kGcConnGame ? code : 7;
        }
        ASSERT(q->result || q->state != before);
    }
    return true;
}

void GcRequestRunAll() {
    for (;;) {
        GcRequest* q = First();
        if (!q || !Drive(q))
            return;
        q->Complete();
        if (q->result == 14 || (q->kindId & kGcKindAccount)) {
            uint32_t state = GcGetLoggedInState();
            GcPostLoginEvent(kGcEvtLoggedIn, &state, sizeof state);
        }
        q->~GcRequest();
        MemFree(q);
    }
}

void GcRequestCancel(uint32_t mask) {
    for (GcRequest* q = First(); q; q = Next(q)) {
        if ((q->kindId & mask & 0xFFFF0000u) || (q->kindId & 0xFFFF) == (mask & 0xFFFF))
            q->result = 1;
    }
    if (mask & 0x20000000)
        GcGameDisconnect();
}

void GcCancelRequests(uint32_t kind) {
    if (kind == 1)
        GcPortalCancelLogin();
    GcRequestCancel(kind);
    GcRequestRunAll();
}

void GcRequestDeleteAll() {
    while (GcRequest* q = First()) {
        q->~GcRequest();
        MemFree(q);
    }
}

uint32_t GcApiStart(uint32_t port) {
    s_target = EvtGetContext();
    s_flushGroup = MsgFlushGroupCreate(16);
    uint32_t fatal = 0;
    uint32_t portal = PortalLoad(ParamGetString(kParamPortal), &fatal);
    if (fatal) {
        MsgFlushGroupDestroy(s_flushGroup);
        s_flushGroup = nullptr;
        s_target = nullptr;
        return 0;
    }
    LogPrintfA(1, "Portal initialized = %u", portal);
    ParamSetFlag(kParamFqdn, ParamGetFlag(kParamNoFqdn) ? 0 : 1);
    GcAuthRegister();
    GcGameRegister();
    GcConnInit(port);
    GcSrvHook();
    ExeNetAddr last = GcLastServerLoad();
    GcAuthConnect(0, &last);
    return 1;
}

// The exit and a logout wait for no reply, and the queue runs one request
// at a time: a store made on the way out behind one still waiting (the
// character's summary, stored as the world is left, behind the preferences
// stored just before) would be dropped unsent and what it stores lost.
// Such stores go out now, in queue order, on the live authentication
// connection; none of them completes. Other requests are dropped as before.
void GcRequestSendStores() {
    uint32_t current = 0;
    if (GcAuthStatus(&current) != 0)
        return;
    for (GcRequest* q = First(); q; q = Next(q)) {
        if (!q->sentAtExit || q->result || q->connectionKind != kGcConnAuth ||
            (q->state != kGcStateStart && q->state != kGcStateReady))
            continue;
        q->connectionId = current;
        q->Send();
        q->state = kGcStateWaiting;
    }
}

void GcApiShutdown() {
    GcRequestSendStores();
    GcRequestDeleteAll();
    MsgFlushGroupFlush(s_flushGroup);
    // Both steps shut the same open connections down: one deadline keeps
    // the wait for peers that stop reading to one allowance for the exit.
    uint32_t deadline = SocketDrainDeadline();
    GcSrvCloseAll(deadline);
    GcConnShutdown(deadline);
    PortalStartCleanup();
    GcSrvDestroyAll();
    GcConnShutdownWait();
    GcSrvUnhook();
    GcAuthUnregister();
    GcGameUnregister();
    PortalUnload();
    MsgFlushGroupDestroy(s_flushGroup);
    s_flushGroup = nullptr;
    s_target = nullptr;
    GcAccountReset();
}

void GcApiFlush(uint32_t periodMs, uint32_t) {
    if (!s_flushGroup)
        return;
    MsgFlushGroupSetPeriod(s_flushGroup, periodMs);
    if (MsgFlushGroupTimeLeft(s_flushGroup) <= 0)
        MsgFlushGroupFlush(s_flushGroup);
}

void GcRequestSetLastSerial(uint32_t serial) {
    s_lastSerial = serial;
}
