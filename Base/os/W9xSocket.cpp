#include "W9xSocket.h"
#include "Array.h"
#include "EdError.h"
#include "ExeThread.h"
#include "List.h"
#include "Log.h"
#include "Mem.h"
#include "OsLock.h"
#include "OsTime.h"
#include "Str.h"
#include <winsock2.h>
#include <atomic>
#include <new>

static constexpr uint32_t kReceiveSize = 2920;
static constexpr UINT kMsgConnectCheck = WM_USER;
static constexpr UINT kMsgDeliver = WM_USER + 1;
static constexpr UINT kFirstSocketMsg = 0x8000;
static constexpr UINT kLastSocketMsg = 0xBFFF;
// Bytes still queued when a connection is shut down are pushed out first,
// but a peer that stops reading must not hold the caller (often the exit
// path, or the socket thread itself) for long: give it a few seconds,
// well inside the 10 seconds the shutdown watchdog allows threads at exit.
// Connections shut down together share these few seconds, however many of
// them stall.
static constexpr uint32_t kDrainLimitMs = 5000;
// Each wait for room is short so that the limit is kept closely.
static constexpr long kDrainStepUs = 50000;

enum : uint32_t {
    kConnected = 1,
    kClosed = 2,
};

struct W9xSocketRecord {
    OsLock lock;  // the notices and the send buffer
    List notices;
    Array<uint8_t> sendBuffer{256};
    uint32_t messageId;
    SocketNotifyProc notify;
    uint32_t socketId;
    SOCKET socket;
    std::atomic<uint32_t> flags;
    uint8_t receive[kReceiveSize];
    uint32_t fill;
    uintptr_t user;
};

namespace W9xSock {

struct CNotice {
    ListLink link;
    uint32_t kind;  // 0 connect, 1 send
    void* user;
    uint8_t protocol;
    const void* data;
    uint32_t length;
};

struct CEntry {
    uint32_t socketId;
    SOCKET socket;
    uint32_t messageId;
    W9xSocketRecord* record;
    SocketNotifyProc notify;
};

}  // namespace W9xSock

using W9xSock::CEntry;
using W9xSock::CNotice;

// The socket lock guards the list, the counters and the window and thread.
// It is never held together with a record's lock, nor while an owner's
// notify procedure runs.
static OsLock s_lock;
static Array<CEntry> s_entries;
static uint32_t s_lastSocketId;
static uint32_t s_lastMessage;
static HWND s_window;
static void* s_thread;
static HANDLE s_ready;
static const bool s_initialized = [] {
    OsLockInit(&s_lock);
    return true;
}();

static void FreeNotices(W9xSocketRecord* record) {
    while (auto* notice = ListFirstAs<CNotice>(&record->notices)) {
        ListUnlink(&notice->link);
        MemFree(notice);
    }
}

// Under the socket lock.
static void RemoveEntries(W9xSocketRecord* record) {
    for (uint32_t i = s_entries.Count(); i-- > 0;) {
        if (s_entries[i].record == record)
            s_entries.RemoveAtUnordered(i);
    }
}

static void Unlist(W9xSocketRecord* record) {
    OsLockEnter(&s_lock);
    RemoveEntries(record);
    OsLockLeave(&s_lock);
}

static void Destroy(W9xSocketRecord* record) {
    OsLockEnter(&s_lock);
    RemoveEntries(record);
    closesocket(record->socket);
    OsLockLeave(&s_lock);
    FreeNotices(record);
    OsLockDelete(&record->lock);
    record->~W9xSocketRecord();
    MemFree(record);
}

// Sends until everything left or the system would block. A short send
// without a would-block leaves no write notification armed, so it is
// tried again at once rather than left waiting for one. -1 on a failure.
static int32_t SendSome(SOCKET s, const uint8_t* bytes, uint32_t length) {
    uint32_t sent = 0;
    while (sent < length) {
        int n = send(s, reinterpret_cast<const char*>(bytes + sent), int(length - sent), 0);
        if (n == SOCKET_ERROR)
            return WSAGetLastError() == WSAEWOULDBLOCK ? int32_t(sent) : -1;
        sent += uint32_t(n);
    }
    return int32_t(sent);
}

static void CloseHandling(W9xSocketRecord* record);

static void DeliverNotices(W9xSocketRecord* record) {
    if ((record->flags & (kConnected | kClosed)) != kConnected)
        return;
    for (;;) {
        OsLockEnter(&record->lock);
        auto* notice = ListFirstAs<CNotice>(&record->notices);
        if (notice)
            ListUnlink(&notice->link);
        OsLockLeave(&record->lock);
        if (!notice)
            return;
        ASSERT(notice->kind == 1);
        SocketDataInfo info = {notice->user, 0, static_cast<const uint8_t*>(notice->data), notice->length, 0};
        if (!record->notify(record, kSocketSendNotice, &info, &record->user))
            W9xSocketShutdown(record, 0);
        MemFree(notice);
    }
}

static void Flush(W9xSocketRecord* record) {
    if ((record->flags & (kConnected | kClosed)) != kConnected)
        return;
    OsLockEnter(&record->lock);
    if (record->sendBuffer.Empty()) {
        OsLockLeave(&record->lock);
        return;
    }
    int32_t sent = SendSome(record->socket, record->sendBuffer.Data(), record->sendBuffer.Count());
    if (sent < 0) {
        OsLockLeave(&record->lock);
        W9xSocketShutdown(record, 1);
        CloseHandling(record);
        return;
    }
    if (uint32_t(sent) == record->sendBuffer.Count())
        record->sendBuffer.Free();
    else
        record->sendBuffer.RemoveRange(0, uint32_t(sent));
    OsLockLeave(&record->lock);
}

static void ConnectCheck(W9xSocketRecord* record) {
    if (record->flags & kConnected)
        return;
    OsLockEnter(&record->lock);
    auto* notice = ListFirstAs<CNotice>(&record->notices);
    if (notice && notice->kind == 0)
        ListUnlink(&notice->link);
    else
        notice = nullptr;
    OsLockLeave(&record->lock);
    if (!notice)
        return;

    int error = 0;
    int size = sizeof(error);
    getsockopt(record->socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    SocketConnectInfo info = {};
    info.user = notice->user;
    info.protocol = notice->protocol;
    int peerSize = sizeof(sockaddr_in);
    if (getpeername(record->socket, reinterpret_cast<sockaddr*>(&info.peer), &peerSize) == SOCKET_ERROR &&
        WSAGetLastError() == WSAENOTCONN)
        error = WSAENOTCONN;
    int32_t r = record->notify(error ? nullptr : record, error ? kSocketConnectFailed : kSocketConnected, &info,
                               &record->user);
    MemFree(notice);
    if (error) {
        Destroy(record);
        return;
    }
    record->flags.fetch_or(kConnected);
    if (!r) {
        W9xSocketShutdown(record, 1);
        CloseHandling(record);
        return;
    }
    // Bytes sent while connecting leave now, ahead of any later ones.
    Flush(record);
}

static void CloseHandling(W9xSocketRecord* record) {
    if (!(record->flags & kConnected)) {
        ConnectCheck(record);  // a refused or reset connect reports kind 0
        return;
    }
    if (record->flags & kClosed)
        return;
    DeliverNotices(record);
    Unlist(record);
    record->flags.fetch_or(kClosed);
    record->notify(record, kSocketClosed, nullptr, &record->user);
}

static void Receive(W9xSocketRecord* record) {
    for (;;) {
        int n = recv(record->socket, reinterpret_cast<char*>(record->receive + record->fill),
                     int(kReceiveSize - record->fill), 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEWOULDBLOCK) {
                W9xSocketShutdown(record, 1);
                CloseHandling(record);
            }
            return;
        }
        // The peer closed, or an owner that consumes nothing let the
        // buffer fill.
        if (n == 0) {
            W9xSocketShutdown(record, 1);
            CloseHandling(record);
            return;
        }
        record->fill += uint32_t(n);
        SocketDataInfo info = {nullptr, 0, record->receive, record->fill, 0};
        int32_t r = record->notify(record, kSocketData, &info, &record->user);
        if (info.consumed >= record->fill) {
            record->fill = 0;
        } else {
            memmove(record->receive, record->receive + info.consumed, record->fill - info.consumed);
            record->fill -= info.consumed;
        }
        if (!r) {
            W9xSocketShutdown(record, 0);
            return;
        }
    }
}

// Under the socket lock.
static W9xSocketRecord* FindById(uint32_t socketId) {
    for (const CEntry& e : s_entries) {
        if (e.socketId == socketId)
            return e.record;
    }
    return nullptr;
}

static LRESULT CALLBACK W9xSocketWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kMsgConnectCheck || message == kMsgDeliver) {
        OsLockEnter(&s_lock);
        W9xSocketRecord* record = FindById(uint32_t(lparam));
        OsLockLeave(&s_lock);
        if (record && message == kMsgConnectCheck)
            ConnectCheck(record);
        else if (record)
            DeliverNotices(record);
        return 0;
    }
    if (message < kFirstSocketMsg || message > kLastSocketMsg)
        return DefWindowProcA(window, message, wparam, lparam);
    W9xSocketRecord* record = nullptr;
    OsLockEnter(&s_lock);
    for (const CEntry& e : s_entries) {
        if (e.messageId == message && e.socket == SOCKET(wparam)) {
            record = e.record;
            ASSERT(!(record->flags & kClosed));
            break;
        }
    }
    OsLockLeave(&s_lock);
    if (!record)
        return 0;  // a socket closed since: its notifications are stale
    switch (WSAGETSELECTEVENT(lparam)) {
    case FD_READ:
        Receive(record);
        break;
    case FD_WRITE:
        Flush(record);
        break;
    case FD_CONNECT:
        ConnectCheck(record);
        break;
    case FD_CLOSE:
        CloseHandling(record);
        break;
    }
    return 0;
}

static uint32_t SocketThread(ExeThreadInfo*) {
    OsLockEnter(&s_lock);
    ASSERT(!s_window);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = W9xSocketWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "IoSelectWindow";
    RegisterClassA(&wc);  // already there after an earlier stop: the window below decides
    HWND window = CreateWindowA("IoSelectWindow", "IoSelectWindow", 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT(window);
    s_window = window;
    OsLockLeave(&s_lock);
    SetEvent(s_ready);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_CLOSE) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    OsLockEnter(&s_lock);
    DestroyWindow(window);
    OsLockLeave(&s_lock);
    return 0;
}

static HWND W9xSocketWindow() {
    OsLockEnter(&s_lock);
    while (!s_window) {
        if (!s_thread) {
            ASSERT(!s_ready);
            s_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            ASSERT(s_ready);
            s_thread = ExeThreadCreate(SocketThread, nullptr, L"W9xSock");
        }
        HANDLE ready = s_ready;
        OsLockLeave(&s_lock);
        WaitForSingleObject(ready, INFINITE);
        OsLockEnter(&s_lock);
    }
    HWND window = s_window;
    OsLockLeave(&s_lock);
    return window;
}

uint32_t W9xSocketConnect(const SocketConnectParams* params) {
    ASSERT(params && params->socketId && params->address && params->notify);
    ASSERT(params->initialBytes || !params->initialLength);
    HWND window = W9xSocketWindow();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        *params->socketId = 0;
        return uint32_t(WSAGetLastError());
    }
    if (params->sendBufferSize) {
        int size = int(params->sendBufferSize);
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof(size));
    }
    if (params->receiveBufferSize) {
        int size = int(params->receiveBufferSize);
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
    }

    auto* record = new (MEM_ALLOC(sizeof(W9xSocketRecord), kMemZero)) W9xSocketRecord;
    OsLockInit(&record->lock);
    ListInit(&record->notices, LIST_OFFSET(CNotice, link));
    record->notify = params->notify;
    record->socket = s;

    OsLockEnter(&s_lock);
    if (++s_lastSocketId == 0)
        ++s_lastSocketId;
    record->socketId = *params->socketId = s_lastSocketId;
    // A unique message per socket keeps the notifications of a closed
    // socket, whose handle the system may give out again, from a new one.
    record->messageId = ((++s_lastMessage) & 0x3FFF) | 0x8000;
    s_entries.Add({record->socketId, s, record->messageId, record, record->notify});
    OsLockLeave(&s_lock);

    auto* notice = static_cast<CNotice*>(MEM_ALLOC(sizeof(CNotice), kMemZero));
    ListLinkConstruct(&notice->link, LIST_OFFSET(CNotice, link));
    notice->kind = 0;
    notice->user = params->user;
    notice->protocol = params->initialLength ? static_cast<const uint8_t*>(params->initialBytes)[0] : 0;
    OsLockEnter(&record->lock);
    ListInsert(&record->notices, notice, kListBefore, nullptr);
    OsLockLeave(&record->lock);

    if (params->initialLength)
        W9xSocketSend(record, params->initialBytes, params->initialLength);
    WSAAsyncSelect(s, window, record->messageId, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE);
    if (connect(s, reinterpret_cast<const sockaddr*>(params->address), sizeof(sockaddr_in)) == SOCKET_ERROR)
        return uint32_t(WSAGetLastError());
    return 0;
}

void W9xSocketCancelConnect(void* notify, uint32_t socketId) {
    OsLockEnter(&s_lock);
    for (const CEntry& e : s_entries) {
        if (socketId ? e.socketId == socketId : reinterpret_cast<void*>(e.notify) == notify)
            PostMessageA(s_window, kMsgConnectCheck, 0, LPARAM(e.socketId));
    }
    OsLockLeave(&s_lock);
}

uint32_t W9xSocketSend(W9xSocketRecord* record, const void* bytes, uint32_t length) {
    ASSERT(record && (bytes || !length));
    if (record->flags & kClosed)
        return 0;
    OsLockEnter(&record->lock);
    uint32_t sent = 0;
    if ((record->flags & kConnected) && record->sendBuffer.Empty()) {
        int32_t n = SendSome(record->socket, static_cast<const uint8_t*>(bytes), length);
        sent = n < 0 ? 0 : uint32_t(n);
    }
    if (sent < length)
        record->sendBuffer.AddRange(static_cast<const uint8_t*>(bytes) + sent, length - sent);
    OsLockLeave(&record->lock);
    return 1;
}

uint32_t W9xSocketSendNotify(W9xSocketRecord* record, const void* bytes, uint32_t length, uint32_t user) {
    if (!W9xSocketSend(record, bytes, length))
        return 0;
    auto* notice = static_cast<CNotice*>(MEM_ALLOC(sizeof(CNotice), kMemZero));
    ListLinkConstruct(&notice->link, LIST_OFFSET(CNotice, link));
    notice->kind = 1;
    notice->user = reinterpret_cast<void*>(uintptr_t(user));
    notice->data = bytes;
    notice->length = length;
    OsLockEnter(&record->lock);
    ListInsert(&record->notices, notice, kListBefore, nullptr);
    OsLockLeave(&record->lock);
    OsLockEnter(&s_lock);
    PostMessageA(s_window, kMsgDeliver, 0, LPARAM(record->socketId));
    OsLockLeave(&s_lock);
    return 1;
}

namespace W9xSock {

// One connection of a shutdown, while its queued bytes go out.
struct CDrain {
    W9xSocketRecord* record;
    int error;     // the system's, once a send failed
    bool waiting;  // bytes still queued, and no failure yet
};

}  // namespace W9xSock

using W9xSock::CDrain;

// The drains' clock: the system's, or a test's that it moves by hand.
static std::atomic<uint32_t (*)()> s_clock{OsTimeGetTickMs};

static uint32_t Now() {
    return s_clock.load()();
}

// Sends what the system takes now from the front of the send buffer; true
// when nothing is left to wait for (the buffer is empty, or a send failed).
// The lock is held only while sending, never while waiting for room: the
// socket thread's flushes and the owner's sends go on meanwhile, and since
// every one of them sends from the front of the buffer under this lock, or
// at once only when it is empty, the bytes still leave in order.
static bool SendQueued(CDrain* drain) {
    W9xSocketRecord* record = drain->record;
    OsLockEnter(&record->lock);
    const uint8_t* data = record->sendBuffer.Data();
    uint32_t length = record->sendBuffer.Count();
    uint32_t sent = 0;
    while (sent < length) {
        int n = send(record->socket, reinterpret_cast<const char*>(data + sent), int(length - sent), 0);
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK)
                drain->error = error;
            break;
        }
        sent += uint32_t(n);
    }
    if (sent == length)
        record->sendBuffer.Free();
    else if (sent)
        record->sendBuffer.RemoveRange(0, sent);
    bool finished = record->sendBuffer.Empty() || drain->error;
    OsLockLeave(&record->lock);
    return finished;
}

// Whatever is left can no longer leave once the socket is shut down: it is
// dropped, and said so, once for the socket (a drain that finds the buffer
// already emptied by another says nothing).
static void DropQueued(const CDrain& drain, const char* caller) {
    W9xSocketRecord* record = drain.record;
    OsLockEnter(&record->lock);
    uint32_t left = record->sendBuffer.Count();
    if (left && drain.error) {
        LogPrintfA(2, "%s(): socket %u dropped %u unsent bytes (error %d)", caller, record->socketId, left,
                   drain.error);
    } else if (left) {
        LogPrintfA(2, "%s(): socket %u dropped %u unsent bytes (not taken within %u ms)", caller,
                   record->socketId, left, kDrainLimitMs);
    }
    record->sendBuffer.Free();
    OsLockLeave(&record->lock);
}

// Pushes out what the connections' send buffers still hold before they are
// shut down, all of them together: each step sends what every socket takes,
// then waits in one select for room on any of them, until every buffer is
// empty or failed, or the deadline passes. A peer that stops reading thus
// costs the same time however many others stall with it, and never delays
// a peer that reads. The sockets are non-blocking (the window notifications
// made them so), hence the waits in select. No lock is held while waiting.
static void Drain(W9xSocketRecord* const* records, uint32_t count, uint32_t deadline, const char* caller) {
    Array<CDrain> drains{8};
    for (uint32_t k = 0; k < count; ++k) {
        if ((records[k]->flags & (kConnected | kClosed)) == kConnected)
            drains.Add({records[k], 0, true});
    }
    for (;;) {
        uint32_t waiting = 0;
        fd_set writable;
        FD_ZERO(&writable);
        for (CDrain& d : drains) {
            if (!d.waiting)
                continue;
            if (SendQueued(&d)) {
                d.waiting = false;
                continue;
            }
            ++waiting;
            // Past the set's capacity a socket is not waited on, but it is
            // still tried at every step.
            FD_SET(d.record->socket, &writable);
        }
        if (!waiting || int32_t(Now() - deadline) >= 0)
            break;
        timeval step = {0, kDrainStepUs};
        if (select(0, nullptr, &writable, nullptr, &step) == SOCKET_ERROR) {
            int error = WSAGetLastError();
            for (CDrain& d : drains)
                d.error = d.waiting ? error : d.error;
            break;
        }
    }
    for (const CDrain& d : drains)
        DropQueued(d, caller);
}

static void ShutdownOne(W9xSocketRecord* record, uint32_t flag) {
    shutdown(record->socket, SD_BOTH);
    if (flag) {
        OsLockEnter(&s_lock);
        if (s_window)
            PostMessageA(s_window, record->messageId, WPARAM(record->socket), WSAMAKESELECTREPLY(FD_CLOSE, 0));
        OsLockLeave(&s_lock);
    }
}

uint32_t W9xSocketDrainDeadline() {
    return Now() + kDrainLimitMs;
}

void W9xSocketShutdown(W9xSocketRecord* record, uint32_t flag) {
    ASSERT(record);
    Drain(&record, 1, W9xSocketDrainDeadline(), "SocketShutdown");
    ShutdownOne(record, flag);
}

void W9xSocketShutdownAll(W9xSocketRecord* const* records, uint32_t count, uint32_t flag, uint32_t deadline) {
    ASSERT(records || !count);
    for (uint32_t k = 0; k < count; ++k)
        ASSERT(records[k]);
    Drain(records, count, deadline, "SocketShutdownAll");
    for (uint32_t k = 0; k < count; ++k)
        ShutdownOne(records[k], flag);
}

void W9xSocketSetClock(uint32_t (*clock)()) {
    s_clock = clock ? clock : OsTimeGetTickMs;
}

void W9xSocketClose(W9xSocketRecord* record) {
    ASSERT(record);
    // A connected socket is closed only after it was reported closed.
    ASSERT((record->flags & (kConnected | kClosed)) != kConnected);
    Destroy(record);
}

void W9xSocketSetDelay(W9xSocketRecord* record, uint32_t flag) {
    ASSERT(record);
    BOOL noDelay = flag ? FALSE : TRUE;
    setsockopt(record->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
}

void W9xSocketStop() {
    OsLockEnter(&s_lock);
    if (s_window)
        PostMessageA(s_window, WM_CLOSE, 0, 0);
    s_window = nullptr;
    if (void* thread = s_thread) {
        s_thread = nullptr;
        OsLockLeave(&s_lock);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        OsLockEnter(&s_lock);
    }
    if (s_ready)
        CloseHandle(s_ready);
    s_ready = nullptr;
    OsLockLeave(&s_lock);
}
