#include "ExeSocket.h"
#include "ExeIo.h"
#include "ExeThread.h"
#include "LogLines.h"
#include "OsThread.h"
#include "TestChild.h"
#include "TestWait.h"
#include "ThreadName.h"
#include <winsock2.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The peer side: plain blocking sockets of the system on 127.0.0.1.
struct Listener {
    SOCKET s = INVALID_SOCKET;
    ExeNetAddr address = {};
    // A receive size of 0 leaves the system's; accepted sockets inherit it.
    explicit Listener(int backlog = 4, int receiveSize = 0) {
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (receiveSize)
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receiveSize), sizeof(receiveSize));
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(s, backlog);
        int size = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
        memcpy(&address, &a, sizeof(a));
    }
    ~Listener() { Close(); }
    void Close() {
        if (s != INVALID_SOCKET)
            closesocket(s);
        s = INVALID_SOCKET;
    }
    SOCKET Accept() {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval wait = {20, 0};
        if (select(0, &set, nullptr, nullptr, &wait) != 1)
            return INVALID_SOCKET;
        return accept(s, nullptr, nullptr);
    }
};

// Reads until n bytes came, the peer ended the stream, or nothing came for
// 20 seconds.
std::string ReadBytes(SOCKET s, size_t n) {
    std::string got;
    std::vector<char> buffer(0x10000);
    while (got.size() < n) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval wait = {20, 0};
        if (select(0, &set, nullptr, nullptr, &wait) != 1)
            break;
        int r = recv(s, buffer.data(), int(std::min(n - got.size(), buffer.size())), 0);
        if (r <= 0)
            break;
        got.append(buffer.data(), size_t(r));
    }
    return got;
}

std::string ReadToEnd(SOCKET s) {
    return ReadBytes(s, std::string::npos);
}

// ReadToEnd on a thread of its own, so that the test's thread may block in
// a shutdown that waits for the peer to make room. Joined before it goes.
struct StreamReader {
    std::string got;
    std::thread thread;
    explicit StreamReader(SOCKET s) : thread([this, s] { got = ReadToEnd(s); }) {}
    ~StreamReader() { Join(); }
    const std::string& Join() {
        if (thread.joinable())
            thread.join();
        return got;
    }
};

// What one socket's owner saw.
struct Owner {
    std::mutex lock;
    std::vector<uint32_t> kinds;
    std::vector<std::string> data;  // the buffer of every kind-4 call
    std::vector<std::wstring> threads;
    std::atomic<W9xSocketRecord*> record{nullptr};
    std::atomic<int> failedWithRecord{0};
    uint32_t peerPort = 0;
    // Behaviour.
    int32_t connectedResult = 1;
    std::string sendOnConnect;
    uint32_t consumeFirst = ~0u;  // bytes the first data call consumes (all by default)
    // The first data call keeps the socket thread until released.
    bool holdOnData = false;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    // The first data call shuts the socket down from the socket thread.
    bool shutDownOnData = false;
    std::atomic<bool> shuttingDown{false};

    bool Saw(uint32_t kind) {
        std::lock_guard<std::mutex> hold(lock);
        for (uint32_t k : kinds) {
            if (k == kind)
                return true;
        }
        return false;
    }
    std::string AllData() {
        std::lock_guard<std::mutex> hold(lock);
        std::string s;
        for (const auto& d : data)
            s += d;
        return s;
    }
};

int32_t Notify(W9xSocketRecord* record, uint32_t kind, void* info, uintptr_t* userWord) {
    auto* connectInfo = static_cast<SocketConnectInfo*>(info);
    Owner* owner = kind <= kSocketConnected ? static_cast<Owner*>(connectInfo->user)
                                            : reinterpret_cast<Owner*>(*userWord);
    {
        std::lock_guard<std::mutex> hold(owner->lock);
        owner->kinds.push_back(kind);
        owner->threads.push_back(CurrentThreadName());
    }
    switch (kind) {
    case kSocketConnectFailed:
        if (record)
            owner->failedWithRecord.fetch_add(1);
        return 0;
    case kSocketConnected:
        *userWord = reinterpret_cast<uintptr_t>(owner);
        owner->peerPort = ntohs(connectInfo->peer.port);
        if (!owner->sendOnConnect.empty())
            SocketSend(record, owner->sendOnConnect.data(), uint32_t(owner->sendOnConnect.size()));
        owner->record = record;
        return owner->connectedResult;
    case kSocketData: {
        auto* d = static_cast<SocketDataInfo*>(info);
        if (owner->holdOnData && !owner->holding) {
            owner->holding = true;
            TestWaitUntil([&] { return owner->released.load(); });
        }
        if (owner->shutDownOnData && !owner->shuttingDown) {
            owner->shuttingDown = true;
            SocketShutdown(record, 1);
        }
        std::lock_guard<std::mutex> hold(owner->lock);
        bool first = owner->data.empty();
        owner->data.emplace_back(reinterpret_cast<const char*>(d->data), d->length);
        d->consumed = first && owner->consumeFirst < d->length ? owner->consumeFirst : d->length;
        return 1;
    }
    default:
        return 1;
    }
}

uint32_t Connect(const ExeNetAddr& address, Owner* owner, const char* initial = nullptr,
                 uint32_t bufferSize = 65535) {
    uint32_t id = 0;
    SocketConnectParams p = {};
    p.socketId = &id;
    p.address = &address;
    p.notify = Notify;
    p.user = owner;
    p.initialBytes = initial;
    p.initialLength = initial ? uint32_t(strlen(initial)) : 0;
    p.sendBufferSize = bufferSize;
    p.receiveBufferSize = bufferSize;
    uint32_t error = SocketConnect(&p);
    EXPECT_TRUE(error == 0 || error == WSAEWOULDBLOCK) << error;
    EXPECT_NE(0u, id);
    return id;
}

}  // namespace

TEST(W9xSocket, RefusedConnectReportsKindZeroWithoutARecord) {
    ExeNetAddr address;
    {
        Listener gone;
        address = gone.address;
    }  // nothing listens there now
    Owner owner;
    Connect(address, &owner);
    ASSERT_TRUE(TestWaitUntil([&] { return owner.Saw(kSocketConnectFailed); }));
    EXPECT_EQ(0, owner.failedWithRecord.load());
    std::lock_guard<std::mutex> hold(owner.lock);
    EXPECT_EQ(std::vector<uint32_t>{kSocketConnectFailed}, owner.kinds);
    EXPECT_EQ(L"W9xSock", owner.threads[0]);
}

TEST(W9xSocket, BytesSentBeforeTheConnectLeaveFirstAndInOrder) {
    Listener server;
    Owner owner;
    owner.sendOnConnect = "world";  // buffered: the socket counts as connected only after this call
    Connect(server.address, &owner, "hello");
    SOCKET peer = server.Accept();
    ASSERT_NE(INVALID_SOCKET, peer);
    ASSERT_TRUE(TestWaitUntil([&] { return owner.record.load() != nullptr; }));
    EXPECT_EQ(1u, SocketSend(owner.record, "!", 1));
    EXPECT_EQ("helloworld!", ReadBytes(peer, 11));
    EXPECT_EQ(ntohs(server.address.port), owner.peerPort);

    // The peer closes: kind 2, then the owner destroys the record.
    closesocket(peer);
    ASSERT_TRUE(TestWaitUntil([&] { return owner.Saw(kSocketClosed); }));
    EXPECT_EQ(0u, SocketSend(owner.record, "x", 1));
    SocketClose(owner.record);
    std::lock_guard<std::mutex> hold(owner.lock);
    for (const auto& t : owner.threads)
        EXPECT_EQ(L"W9xSock", t);
}

TEST(W9xSocket, UnconsumedBytesStayAtTheStartOfTheBuffer) {
    Listener server;
    Owner owner;
    owner.consumeFirst = 3;
    Connect(server.address, &owner);
    SOCKET peer = server.Accept();
    ASSERT_NE(INVALID_SOCKET, peer);
    ASSERT_TRUE(TestWaitUntil([&] { return owner.record.load() != nullptr; }));
    send(peer, "0123456789", 10, 0);
    ASSERT_TRUE(TestWaitUntil([&] { return !owner.AllData().empty(); }));
    send(peer, "X", 1, 0);
    ASSERT_TRUE(TestWaitUntil([&] {
        std::lock_guard<std::mutex> hold(owner.lock);
        return !owner.data.empty() && owner.data.back().back() == 'X';
    }));
    {
        std::lock_guard<std::mutex> hold(owner.lock);
        ASSERT_GE(owner.data.size(), 2u);
        // The second call starts with what the first left: everything
        // after its first 3 bytes.
        std::string left = owner.data[0].substr(3);
        EXPECT_EQ(left, owner.data[1].substr(0, left.size()));
        if (owner.data[0] == "0123456789") {
            EXPECT_EQ("3456789X", owner.data[1]);
        }
    }
    closesocket(peer);
    ASSERT_TRUE(TestWaitUntil([&] { return owner.Saw(kSocketClosed); }));
    SocketClose(owner.record);
}

TEST(W9xSocket, RefusingTheConnectionReportsItClosedAtOnce) {
    Listener server;
    Owner owner;
    owner.connectedResult = 0;
    Connect(server.address, &owner);
    SOCKET peer = server.Accept();
    ASSERT_NE(INVALID_SOCKET, peer);
    ASSERT_TRUE(TestWaitUntil([&] { return owner.Saw(kSocketClosed); }));
    {
        std::lock_guard<std::mutex> hold(owner.lock);
        EXPECT_EQ((std::vector<uint32_t>{kSocketConnected, kSocketClosed}), owner.kinds);
    }
    SocketClose(owner.record);
    EXPECT_EQ("", ReadBytes(peer, 1));  // the client shut down
    closesocket(peer);
}

TEST(W9xSocket, CancelReportsTheSocketsStillConnecting) {
    // A listener that never accepts: once its small queue is full, the
    // system leaves further connects waiting.
    Listener server(1);
    Owner owners[6];
    uint32_t ids[6];
    for (uint32_t k = 0; k < 6; ++k)
        ids[k] = Connect(server.address, &owners[k]);
    auto reported = [&](Owner& o) { return o.Saw(kSocketConnected) || o.Saw(kSocketConnectFailed); };
    // Once the queue has taken one, cancel: the rest still wait, or are
    // reported connected if they got in meanwhile.
    ASSERT_TRUE(TestWaitUntil([&] {
        for (auto& o : owners) {
            if (o.Saw(kSocketConnected))
                return true;
        }
        return false;
    }));
    SocketCancelConnect(Notify, 0);
    ASSERT_TRUE(TestWaitUntil([&] {
        for (auto& o : owners) {
            if (!reported(o))
                return false;
        }
        return true;
    }));
    uint32_t connected = 0, failed = 0;
    for (uint32_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        Owner& o = owners[k];
        std::lock_guard<std::mutex> hold(o.lock);
        ASSERT_EQ(1u, o.kinds.size());  // one report each; connected ones are left alone
        EXPECT_EQ(0, o.failedWithRecord.load());
        if (o.kinds[0] == kSocketConnected)
            ++connected;
        else
            ++failed;
        EXPECT_NE(0u, ids[k]);
    }
    EXPECT_EQ(6u, connected + failed);
    EXPECT_GE(failed, 1u);
    for (auto& o : owners) {
        if (o.record) {
            SocketShutdown(o.record, 1);
            ASSERT_TRUE(TestWaitUntil([&] { return o.Saw(kSocketClosed); }));
            SocketClose(o.record);
        }
    }
}

namespace {

// Small buffers at both ends: the system holds little of the payload, and
// the record keeps the rest for later.
constexpr uint32_t kSmallBuffer = 4096;
constexpr size_t kPayloadSize = 1 << 18;

// Byte i is i mod 251: no chunk of a power-of-two size can go missing or
// come twice without the bytes after it differing.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i % 251);
    return s;
}

// How many bytes from the start agree.
size_t Agreeing(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// A connection to a peer that has read nothing yet, after the owner sent
// the payload: the system took what fits, the rest waits in the record.
struct Queued {
    Listener server{4, int(kSmallBuffer)};
    Owner owner;
    SOCKET peer = INVALID_SOCKET;
    uint32_t id = 0;
    std::string payload = Pattern(kPayloadSize);
    bool Open() {
        id = Connect(server.address, &owner, nullptr, kSmallBuffer);
        peer = server.Accept();
        if (peer == INVALID_SOCKET || !TestWaitUntil([&] { return owner.record.load() != nullptr; }))
            return false;
        return SocketSend(owner.record, payload.data(), uint32_t(payload.size())) == 1;
    }
    // Whether the closed report came of itself; the record and the peer go
    // either way (a test that stopped early has the socket shut down here).
    bool Close() {
        owner.released = true;
        W9xSocketRecord* record = owner.record.exchange(nullptr);
        if (!record)
            return false;
        bool closed = TestWaitUntil([&] { return owner.Saw(kSocketClosed); });
        if (!closed)
            SocketShutdown(record, 1);
        if (closed || TestWaitUntil([&] { return owner.Saw(kSocketClosed); }))
            SocketClose(record);
        if (peer != INVALID_SOCKET)
            closesocket(peer);
        peer = INVALID_SOCKET;
        return closed;
    }
    ~Queued() { Close(); }
};

enum class Closer {
    OwnerWhileTheSocketThreadIsBusy,  // nothing but the shutdown can send
    OwnerWithTheSocketThreadFree,     // its flushes and the shutdown take turns
    TheSocketThread,                  // from the owner's notify procedure
};

}  // namespace

TEST(W9xSocket, ShutdownSendsEveryQueuedByteFirst) {
    static const struct {
        const char* name;
        Closer closer;
    } kCases[] = {
        {"owner, socket thread busy", Closer::OwnerWhileTheSocketThreadIsBusy},
        {"owner, socket thread free", Closer::OwnerWithTheSocketThreadFree},
        {"socket thread", Closer::TheSocketThread},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        std::string got;
        {
            Queued q;
            q.owner.holdOnData = c.closer == Closer::OwnerWhileTheSocketThreadIsBusy;
            q.owner.shutDownOnData = c.closer == Closer::TheSocketThread;
            ASSERT_TRUE(q.Open());
            switch (c.closer) {
            case Closer::OwnerWhileTheSocketThreadIsBusy: {
                // With the socket thread kept in the owner's notify procedure
                // no flush runs, so the peer may read from now on: only the
                // shutdown can move the queued bytes.
                send(q.peer, "!", 1, 0);
                ASSERT_TRUE(TestWaitUntil([&] { return q.owner.holding.load(); }));
                StreamReader reader(q.peer);
                SocketShutdown(q.owner.record, 1);
                q.owner.released = true;
                got = reader.Join();
                break;
            }
            case Closer::OwnerWithTheSocketThreadFree: {
                StreamReader reader(q.peer);
                SocketShutdown(q.owner.record, 1);
                got = reader.Join();
                break;
            }
            case Closer::TheSocketThread: {
                // The socket thread is in the shutdown before the peer reads
                // a byte: no flush of its own can have run since.
                send(q.peer, "!", 1, 0);
                ASSERT_TRUE(TestWaitUntil([&] { return q.owner.shuttingDown.load(); }));
                got = ReadToEnd(q.peer);
                break;
            }
            }
            EXPECT_TRUE(q.Close());
            EXPECT_EQ(q.payload.size(), got.size());
            EXPECT_EQ(got.size(), Agreeing(q.payload, got));
        }
        EXPECT_EQ(0, log.Count(L"unsent bytes"));
    }
}

TEST(W9xSocket, APeerThatReadsNothingLosesOnlyWhatTheSystemNeverTook) {
    LogLines log;
    Queued q;
    ASSERT_TRUE(q.Open());
    // Returns at the time limit: the peer reads only after it.
    SocketShutdown(q.owner.record, 1);
    std::string got = ReadToEnd(q.peer);
    EXPECT_TRUE(q.Close());
    // What the system held still arrives, in order, and the log names the
    // rest to the byte.
    EXPECT_LT(got.size(), q.payload.size());
    EXPECT_EQ(got.size(), Agreeing(q.payload, got));
    std::wstring line = L"socket " + std::to_wstring(q.id) + L" dropped " +
                        std::to_wstring(q.payload.size() - got.size()) + L" unsent bytes (not taken within";
    EXPECT_EQ(1, log.Count(line.c_str(), 2)) << line;
}

TEST(W9xSocket, AResetPeerEndsTheShutdownWithTheDropLogged) {
    LogLines log;
    Queued q;
    // The socket thread is kept busy, so that the reset meets the shutdown
    // rather than a flush or a read of the socket thread's own.
    q.owner.holdOnData = true;
    ASSERT_TRUE(q.Open());
    send(q.peer, "!", 1, 0);
    ASSERT_TRUE(TestWaitUntil([&] { return q.owner.holding.load(); }));
    // No lingering: closing the peer resets the connection.
    linger abort = {1, 0};
    setsockopt(q.peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof(abort));
    closesocket(q.peer);
    q.peer = INVALID_SOCKET;
    SocketShutdown(q.owner.record, 1);
    EXPECT_TRUE(q.Close());
    std::wstring socket = L"socket " + std::to_wstring(q.id) + L" dropped ";
    EXPECT_EQ(1, log.Count(socket.c_str(), 2));
    std::wstring reset = L"unsent bytes (error " + std::to_wstring(WSAECONNRESET) + L")";
    EXPECT_EQ(1, log.Count(reset.c_str(), 2));
}

namespace {

bool ThreadListed(const wchar_t* name) {
    bool found = false;
    List* list = ExeThreadListLock();
    for (auto* t = ListFirstAs<ExeThreadInfo>(list); t; t = ListNextAs(list, t))
        found = found || !wcscmp(t->name, name);
    ExeThreadListUnlock();
    return found;
}

std::atomic<bool> s_looked{false};
void Looked(void*, const wchar_t*, uint32_t, const ExeNetAddr*) {
    s_looked = true;
}

}  // namespace

// Exit codes: 0, or 10 + n when the n-th check failed.
TEST_CHILD(ExitStopsTheSocketAndLookupThreads) {
    uint32_t id;
    ExeAddrLookup(&id, Looked, L"127.0.0.1", 1, nullptr);
    if (!TestWaitUntil([] { return s_looked.load(); }))
        return 11;
    Listener server;
    Owner owner;
    Connect(server.address, &owner);
    if (!TestWaitUntil([&] { return owner.record.load() != nullptr; }))
        return 12;
    SocketShutdown(owner.record, 1);
    if (!TestWaitUntil([&] { return owner.Saw(kSocketClosed); }))
        return 13;
    SocketClose(owner.record);
    if (!ThreadListed(L"W9xSock") || !ThreadListed(L"ExeLookup"))
        return 14;
    ExeIoStopThreads(kOsWaitForever);
    if (ThreadListed(L"W9xSock"))
        return 15;
    if (ThreadListed(L"ExeLookup"))
        return 16;
    return 0;
}

TEST(W9xSocket, ExitStopsTheSocketAndLookupThreads) {
    EXPECT_EQ(0u, TestRunChild("ExitStopsTheSocketAndLookupThreads"));
}
