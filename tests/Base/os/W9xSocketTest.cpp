#include "ExeSocket.h"
#include "ExeIo.h"
#include "DrainClock.h"
#include "ExeThread.h"
#include "LogLines.h"
#include "LoopbackPeer.h"
#include "OsThread.h"
#include "TestChild.h"
#include "TestWait.h"
#include "ThreadName.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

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
    uint32_t holdLimitMs = 20000;  // the hold ends by itself after this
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
            TestWaitUntil([&] { return owner->released.load(); }, owner->holdLimitMs);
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
        LoopbackListener gone;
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
    LoopbackListener server;
    Owner owner;
    owner.sendOnConnect = "world";  // buffered: the socket counts as connected only after this call
    Connect(server.address, &owner, "hello");
    SOCKET peer = server.Accept();
    ASSERT_NE(INVALID_SOCKET, peer);
    ASSERT_TRUE(TestWaitUntil([&] { return owner.record.load() != nullptr; }));
    EXPECT_EQ(1u, SocketSend(owner.record, "!", 1));
    EXPECT_EQ("helloworld!", LoopbackRead(peer, 11));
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
    LoopbackListener server;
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
    LoopbackListener server;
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
    EXPECT_EQ("", LoopbackRead(peer, 1));  // the client shut down
    closesocket(peer);
}

TEST(W9xSocket, CancelReportsTheSocketsStillConnecting) {
    // A listener that never accepts: once its small queue is full, the
    // system leaves further connects waiting.
    LoopbackListener server(1);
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

// A connection to a peer that has read nothing yet, after the owner sent
// the payload: the system took what fits, the rest waits in the record.
struct Queued {
    LoopbackListener server{4, int(kSmallBuffer)};
    Owner owner;
    SOCKET peer = INVALID_SOCKET;
    uint32_t id = 0;
    std::string payload = PatternBytes(kPayloadSize);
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
                LoopbackReader reader(q.peer);
                SocketShutdown(q.owner.record, 1);
                q.owner.released = true;
                got = reader.Join();
                break;
            }
            case Closer::OwnerWithTheSocketThreadFree: {
                LoopbackReader reader(q.peer);
                SocketShutdown(q.owner.record, 1);
                got = reader.Join();
                break;
            }
            case Closer::TheSocketThread: {
                // The socket thread is in the shutdown before the peer reads
                // a byte: no flush of its own can have run since.
                send(q.peer, "!", 1, 0);
                ASSERT_TRUE(TestWaitUntil([&] { return q.owner.shuttingDown.load(); }));
                got = LoopbackReadToEnd(q.peer);
                break;
            }
            }
            EXPECT_TRUE(q.Close());
            EXPECT_EQ(q.payload.size(), got.size());
            EXPECT_EQ(got.size(), AgreeingBytes(q.payload, got));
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
    std::string got = LoopbackReadToEnd(q.peer);
    EXPECT_TRUE(q.Close());
    // What the system held still arrives, in order, and the log names the
    // rest to the byte.
    EXPECT_LT(got.size(), q.payload.size());
    EXPECT_EQ(got.size(), AgreeingBytes(q.payload, got));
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

// Three peers that read nothing and one that reads only once the shutdown
// waits: a single move of the clock to the one deadline ends the wait for
// all of them, the reader has had every byte meanwhile, and each stalled
// socket's drop is logged once, to the byte.
TEST(W9xSocket, SocketsShutDownTogetherShareOneDeadline) {
    LogLines log;
    DrainClock clock;
    Queued q[4];
    constexpr uint32_t kReads = 2;
    W9xSocketRecord* records[4];
    q[0].owner.holdOnData = true;
    // Longer than the reader waits for bytes that do not come.
    q[0].owner.holdLimitMs = 60000;
    for (uint32_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(q[k].Open());
        records[k] = q[k].owner.record;
    }
    // The socket thread is kept in the first owner's notify procedure: no
    // flush of its own runs, so only the shutdown can move the reader's
    // bytes, while it also waits for the three that stall.
    send(q[0].peer, "!", 1, 0);
    ASSERT_TRUE(TestWaitUntil([&] { return q[0].owner.holding.load(); }));
    const uint32_t deadline = SocketDrainDeadline();
    const uint32_t before = clock.Reads();
    std::string read;
    {
        DeadlineMover mover(clock, deadline, [&] {
            // Its bytes are all still queued when the peer begins.
            TestWaitUntil([&] { return clock.Reads() > before; });
            read = LoopbackRead(q[kReads].peer, q[kReads].payload.size());
        });
        SocketShutdownAll(records, 4, 1, deadline);
        EXPECT_TRUE(mover.Returned()) << "a socket waited past the deadline it was given";
    }
    q[0].owner.released = true;
    EXPECT_EQ(q[kReads].payload.size(), read.size());
    EXPECT_EQ(read.size(), AgreeingBytes(q[kReads].payload, read));
    EXPECT_EQ(0u, LoopbackReadToEnd(q[kReads].peer).size());  // nothing more
    for (uint32_t k = 0; k < 4; ++k) {
        if (k == kReads)
            continue;
        SCOPED_TRACE(k);
        std::string got = LoopbackReadToEnd(q[k].peer);
        EXPECT_LT(got.size(), q[k].payload.size());
        EXPECT_EQ(got.size(), AgreeingBytes(q[k].payload, got));
        std::wstring line = L"SocketShutdownAll(): socket " + std::to_wstring(q[k].id) + L" dropped " +
                            std::to_wstring(q[k].payload.size() - got.size()) + L" unsent bytes (not taken within";
        EXPECT_EQ(1, log.Count(line.c_str(), 2)) << line;
    }
    EXPECT_EQ(3, log.Count(L"unsent bytes"));
    for (Queued& one : q)
        EXPECT_TRUE(one.Close());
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
    LoopbackListener server;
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
