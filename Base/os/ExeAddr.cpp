/*
 * Converts IPv4 addresses between text and the socket-shaped ExeNetAddr, and resolves host names
 * on one background thread that owns a hidden window. ExeAddrLookup queues a zeroed CLookup on
 * s_pending under s_lock, starting the thread on first use, and hands the name to the system's
 * asynchronous resolver, which posts kMsgResult to that window. The thread's loop matches the task
 * handle to its pending lookup, unlinks it under the lock and completes it outside the lock:
 * callback, free, counter. Cancels and refused starts post a result with a null handle instead,
 * and ExeAddrStop posts kMsgQuit, after which the thread fails every lookup left.
 */
#include "ExeAddr.h"
#include "EdError.h"
#include "ExeIo.h"
#include "ExeIoCounters.h"
#include "ExeThread.h"
#include "List.h"
#include "Mem.h"
#include "OsLock.h"
#include "OsStr.h"
#include "Str.h"
#include <winsock2.h>
#include <new>

// Tab, line feed, vertical tab, form feed and carriage return (9 to 13), and space.
static bool IsSpace(wchar_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

uint32_t ExeAddrParseIp(const wchar_t** cursor) {
    ASSERT(cursor && *cursor);
    const wchar_t* p = *cursor;
    while (IsSpace(*p))
        ++p;
    uint32_t address = 0;
    // Each part fills the next lower octet, so "10.1" gives 0x0A010000, and missing trailing bytes
    // stay 0.
    for (uint32_t byte = 0; byte < 4; ++byte) {
        // Only a digit may start a part, so an empty part such as "1..2" fails before the
        // conversion reads anything.
        if (*p < '0' || *p > '9')
            return 0;
        const wchar_t* end = p;
        // The runtime's conversion saturates: a long number cannot wrap into range.
        uint32_t value = StrToUintW(p, &end, 0);
        if (value >= 256)
            return 0;
        address |= value << (8 * (3 - byte));
        p = end;
        // A part ends the address at the end of the text, at a port colon or at white space; the
        // cursor stays on that character so the caller can read the port.
        if (!*p || *p == ':' || IsSpace(*p)) {
            *cursor = p;
            return address;
        }
        if (*p != '.' || byte == 3)
            return 0;
        ++p;
    }
    return 0;
}

uint32_t ExeAddrParse(ExeNetAddr* out, const wchar_t* text, uint32_t defaultPort) {
    ASSERT(out && text);
    *out = ExeNetAddr{};
    const wchar_t* p = text;
    uint32_t ip = ExeAddrParseIp(&p);
    if (!ip)
        return 0;
    uint32_t port = defaultPort;
    if (*p == ':')
        port = StrToUintW(p + 1, nullptr, 0);
    // A default port of 0 makes an address without a port suffix fail too.
    if (!port || port > 65535)
        return 0;
    out->family = AF_INET;
    out->port = htons(uint16_t(port));
    out->address = htonl(ip);
    return 1;
}

uint32_t ExeAddrToString(const ExeNetAddr* address, wchar_t* buffer, uint32_t capacity, uint32_t form) {
    ASSERT(address && buffer && form <= 1);
    uint32_t ip = ntohl(address->address);
    if (!form)
        return StrPrintfW(buffer, capacity, L"%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return StrPrintfW(buffer, capacity, L"%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255,
                      uint32_t(ntohs(address->port)));
}

int32_t ExeAddrCompare(const ExeNetAddr* a, const ExeNetAddr* b) {
    ASSERT(a && b);
    if (a->address != b->address)
        return a->address < b->address ? -1 : 1;
    // The ports are subtracted as stored, in network order: host port 1 is stored as 0x0100 and
    // port 256 as 0x0001, so port 1 sorts after port 256.
    return int32_t(a->port) - int32_t(b->port);
}

uint32_t ExeAddrEqualIp(const ExeNetAddr* a, const ExeNetAddr* b) {
    ASSERT(a && b);
    return a->address == b->address ? 1 : 0;
}

uint32_t ExeAddrGetPort(const ExeNetAddr* address) {
    ASSERT(address);
    return ntohs(address->port);
}

void ExeAddrSetPort(uint32_t port, ExeNetAddr* address) {
    ASSERT(address);
    address->port = htons(uint16_t(port));
}

// Lookups run on the system's asynchronous resolver, which answers with a
// window message: one thread, "ExeLookup", owns the window that receives
// them and calls every callback.
namespace {

// Both messages are read by the lookup thread's own loop before dispatch; a result with wparam 0
// and lparam -1 is the locally posted failure, and HIWORD gives it error 0xFFFF.
constexpr UINT kMsgResult = 0x8001;  // wparam task handle, high word of lparam the error
constexpr UINT kMsgQuit = 0x8000;

// One pending lookup, zero-allocated, linked on s_pending from its start until it is unlinked
// under s_lock just before completion.
struct CLookup {
    ListLink link;
    uint32_t id;
    HANDLE task;  // null when none is pending
    void* reserved;
    ExeLookupCallback callback;
    uint32_t port;  // host order
    uint32_t nameWanted;
    void* user;
    // The name as the caller gave it, port suffix included, copied with a limit of 128 characters.
    wchar_t name[128];
    // The resolver writes its hostent and the data it points to here, so the block must live until
    // the result message arrives.
    char result[MAXGETHOSTSTRUCT];
};

}  // namespace

static OsLock s_lock;
static List s_pending(LIST_OFFSET(CLookup, link));
// Ids grow by 2 from 1, so every id is odd and never 0; the first lookup gets 3.
static uint32_t s_lastId = 1;
static void* s_thread;
static HWND s_window;
// Sets up the lock during static initialisation, before any lookup can enter it.
static const bool s_initialized = [] {
    OsLockInit(&s_lock);
    return true;
}();

// Runs on the lookup thread with no lock held, after the lookup has left s_pending, so the
// callback may start new lookups.
static void Complete(CLookup* lookup, uint32_t error) {
    auto* host = reinterpret_cast<const hostent*>(lookup->result);
    ExeNetAddr addresses[32];
    uint32_t count = 0;
    // Only IPv4 answers yield addresses; any error, including the local 0xFFFF and WSAECANCELLED,
    // gives count 0 and a null array.
    if (!error && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list) {
        // At most 32 addresses are passed on; further entries are dropped.
        for (; count < 32 && host->h_addr_list[count]; ++count) {
            addresses[count] = ExeNetAddr{};
            addresses[count].family = AF_INET;
            addresses[count].port = htons(uint16_t(lookup->port));
            memcpy(&addresses[count].address, host->h_addr_list[count], 4);
        }
    }
    lookup->callback(lookup->user, lookup->name, count, count ? addresses : nullptr);
    ASSERT(!ListLinkIsLinked(&lookup->link));
    MemFree(lookup);
    ExeIoCounterDecrement(kExeCounterLookupsRunning);
}

// A null task matches the first pending lookup whose handle a cancel or refused start has cleared,
// and each such post pairs with exactly one cleared lookup; a late resolver answer for a cancelled
// task finds nothing and is ignored.
static void HandleResult(HANDLE task, uint32_t error) {
    OsLockEnter(&s_lock);
    CLookup* found = nullptr;
    for (auto* l = ListFirstAs<CLookup>(&s_pending); l; l = ListNextAs(&s_pending, l)) {
        if (l->task == task) {
            found = l;
            break;
        }
    }
    if (found) {
        found->task = nullptr;
        ListUnlink(&found->link);
    }
    OsLockLeave(&s_lock);
    if (found)
        Complete(found, error);
}

static uint32_t LookupThread(ExeThreadInfo* info) {
    ASSERT(!s_window);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "IoLookupWnd";
    RegisterClassA(&wc);  // already there after an earlier stop: the window below decides
    HWND window = CreateWindowA("IoLookupWnd", "IoLookupWnd", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) {
        char message[64];
        StrPrintfA(message, sizeof(message), "CreateWindow %#x", uint32_t(GetLastError()));
        AssertFail(message, __FILE__, __LINE__);
    }
    s_window = window;
    // Only now may the starter, which waits while holding s_lock, go on and use s_window.
    SetEvent(static_cast<HANDLE>(info->data));

    MSG msg;
    // Reads only this window's messages; a return of 0 or -1 from GetMessageA also ends the loop.
    while (GetMessageA(&msg, window, 0, 0) > 0) {
        if (msg.message == kMsgResult) {
            HandleResult(reinterpret_cast<HANDLE>(msg.wParam), HIWORD(msg.lParam));
            continue;
        }
        if (msg.message == kMsgQuit)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    // Whatever is still pending completes as failed.
    for (;;) {
        // One lookup at a time is taken under the lock and completed outside it, because a
        // callback may take the lock to start another lookup.
        OsLockEnter(&s_lock);
        auto* lookup = ListFirstAs<CLookup>(&s_pending);
        if (lookup) {
            if (lookup->task)
                WSACancelAsyncRequest(lookup->task);
            lookup->task = nullptr;
            ListUnlink(&lookup->link);
        }
        OsLockLeave(&s_lock);
        if (!lookup)
            break;
        Complete(lookup, WSAECANCELLED);
    }
    DestroyWindow(window);
    s_window = nullptr;
    return 0;
}

// Under the lookup lock.
static void StartThread() {
    // Manual-reset event that the new thread sets once s_window exists.
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!started) {
        char message[64];
        StrPrintfA(message, sizeof(message), "CreateEvent %#x", uint32_t(GetLastError()));
        AssertFail(message, __FILE__, __LINE__);
    }
    s_thread = ExeThreadCreate(LookupThread, started, L"ExeLookup");
    // Waiting here while s_lock is held cannot block the thread, since it touches the lock only
    // after setting the event.
    WaitForSingleObject(started, INFINITE);
    CloseHandle(started);
    ASSERT(s_window);
}

void ExeAddrLookup(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t defaultPort,
                   void* user) {
    ASSERT(id && callback && name);
    ExeIoStart();
    ExeIoCounterIncrement(kExeCounterLookupsRunning);
    ExeIoCounterIncrement(kExeCounterLookupsStarted);

    char ansi[128];
    // The resolver takes an ANSI name in this 128-byte buffer; the port suffix is cut off it
    // below, while lookup->name keeps it.
    OsWideToAnsi(ansi, name, sizeof(ansi));
    uint32_t port = defaultPort;
    if (char* colon = strchr(ansi, ':')) {
        // A suffix that converts to 0, such as ":x", keeps the default port.
        if (uint32_t given = StrToUintA(colon + 1, nullptr, 0))
            port = given;
        *colon = 0;
    }

    // Zeroed memory, so task, reserved and result start empty.
    auto* lookup = new (MEM_ALLOC(sizeof(CLookup), kMemZero)) CLookup;
    ListLinkConstruct(&lookup->link, LIST_OFFSET(CLookup, link));
    lookup->callback = callback;
    lookup->port = port;
    lookup->user = user;
    StrCopyW(lookup->name, name, 128);

    OsLockEnter(&s_lock);
    if (!s_thread)
        StartThread();
    // Linked before the handle is requested and with s_lock held, so the result message, which
    // HandleResult handles under the same lock, always finds it.
    ListInsert(&s_pending, lookup, kListBefore, nullptr);
    ASSERT(s_lastId & 1);
    s_lastId += 2;
    // The id is written while s_lock is held, so no callback for this lookup can run before the
    // caller has it.
    lookup->id = *id = s_lastId;
    lookup->task = WSAAsyncGetHostByName(s_window, kMsgResult, ansi, lookup->result, sizeof(lookup->result));
    // A refused start fails through the normal path: the posted result
    // finds the lookup by its empty task handle.
    if (!lookup->task)
        PostMessageA(s_window, kMsgResult, 0, LPARAM(-1));
    OsLockLeave(&s_lock);
}

void ExeAddrCancelLookup(ExeLookupCallback callback, uint32_t id) {
    OsLockEnter(&s_lock);
    for (auto* l = ListFirstAs<CLookup>(&s_pending); l; l = ListNextAs(&s_pending, l)) {
        // Skips other callbacks, other ids when one is given, and lookups already waiting on a
        // posted failure, so each lookup is failed once.
        if ((l->callback && l->callback != callback) || (id && l->id != id) || !l->task)
            continue;
        // The resolver may still answer: with the handle cleared its
        // message finds nothing, and the posted one completes the lookup.
        WSACancelAsyncRequest(l->task);
        l->task = nullptr;
        PostMessageA(s_window, kMsgResult, 0, LPARAM(-1));
    }
    OsLockLeave(&s_lock);
}

void ExeAddrStop(uint32_t timeoutMs) {
    OsLockEnter(&s_lock);
    void* thread = s_thread;
    // Clearing s_thread under the lock makes the next ExeAddrLookup start a fresh thread.
    s_thread = nullptr;
    if (thread)
        PostMessageA(s_window, kMsgQuit, 0, 0);
    OsLockLeave(&s_lock);
    if (!thread)
        return;
    // After a timeout the handle is closed even though the thread has not ended.
    WaitForSingleObject(thread, timeoutMs);
    CloseHandle(thread);
    ASSERT(!s_window);
}
