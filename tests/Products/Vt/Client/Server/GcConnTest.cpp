#include "LoopbackPeer.h"
#include "DrainClock.h"
#include "ExeSocket.h"
#include "GcTestSupport.h"
#include "LogLines.h"
#include <atomic>

namespace {

// The game channel of these tests: each connection it is handed gets the
// payload queued at once, and nothing it hears is answered.
std::string s_queuedOnTake;
std::atomic<uint32_t> s_taken{0};

int32_t QueueingChannel(uint32_t notification, W9xSocketRecord* socket, uint32_t, const void*, void**) {
    if (notification == kGcNotifyConnected) {
        SocketSend(socket, s_queuedOnTake.data(), uint32_t(s_queuedOnTake.size()));
        ++s_taken;
    }
    return 1;
}

// Reads of the clock that only a drain waiting step after step makes: a
// shutdown with nothing to wait for reads it once or not at all.
constexpr uint32_t kWaitingReads = 10;

// The line the shutdown logs for a socket that lost that many bytes.
std::wstring DropLine(size_t lost) {
    return L" dropped " + std::to_wstring(lost) + L" unsent bytes (not taken within";
}

}  // namespace

// The login layer against the authentication double, with game connections
// to a port whose server reads nothing unless the test does. The systems
// take a little over 64 KiB of a connection's bytes; the rest stays queued
// in the client until the peer reads.
class GcConns : public GcTest {
protected:
    std::unique_ptr<AuthServerDouble> auth;
    LoopbackListener game{8, 4096};
    std::vector<SOCKET> peers;

    void SetUp() override {
        GcTest::SetUp();
        s_queuedOnTake.clear();
        s_taken = 0;
        auth = std::make_unique<AuthServerDouble>(AuthServerDouble::Script{});
        ExeNetAddr server = auth->Address();
        ASSERT_TRUE(GcConnSetFixedServer(&server));
        ASSERT_EQ(1u, GcApiStart(ExeAddrGetPort(&game.address)));
        started = true;
        ASSERT_TRUE(WaitIds(*auth, 35));
        ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
        GcSrvSetGameChannel(QueueingChannel);
    }
    void TearDown() override {
        Stop();
        for (SOCKET s : peers)
            closesocket(s);
        peers.clear();
        auth.reset();
        s_queuedOnTake.clear();
        GcTest::TearDown();
    }

    // A game connection the main thread took: its channel queued payload.
    SOCKET OpenTaken(const std::string& payload) {
        s_queuedOnTake = payload;
        uint32_t before = s_taken;
        ExeNetAddr address = game.address;
        GcConnOpen(kGcConnGame, &address, "hi", 2);
        SOCKET peer = game.Accept();
        if (peer != INVALID_SOCKET)
            peers.push_back(peer);
        EXPECT_NE(INVALID_SOCKET, peer);
        EXPECT_TRUE(Pump([&] { return s_taken > before; }));
        return peer;
    }
    // A game connection whose "connected" event the main thread never
    // handles: no server record takes it, and only its hello is queued.
    SOCKET OpenUntaken(const std::string& hello) {
        ExeNetAddr address = game.address;
        GcConnOpen(kGcConnGame, &address, hello.data(), uint32_t(hello.size()));
        SOCKET peer = game.Accept();
        if (peer != INVALID_SOCKET)
            peers.push_back(peer);
        EXPECT_NE(INVALID_SOCKET, peer);
        // The hello leaves only once the connection was reported connected.
        EXPECT_TRUE(peer != INVALID_SOCKET && LoopbackHasBytes(peer));
        return peer;
    }
};

// The exit shuts connections down in two steps: the server records', then
// every connection's, among them one no server record took. A stalled
// peer in each step costs one allowance in all: one move of the clock to
// the exit's deadline ends both steps. A peer that reads gets every byte,
// and each stalled connection's loss is logged once, to the byte.
TEST_F(GcConns, TheExitWaitsForStalledPeersOnceInAll) {
    ::LogLines logged;  // from every thread
    // A taken connection's stream begins with its hello.
    const std::string stalledPayload = PatternBytes(1 << 18);
    const std::string readPayload = PatternBytes((1 << 18) + 3);
    const std::string untakenHello = PatternBytes((1 << 18) + (1 << 17));
    SOCKET stalled = OpenTaken(stalledPayload);
    SOCKET reading = OpenTaken(readPayload);
    SOCKET untaken = OpenUntaken(untakenHello);
    ASSERT_FALSE(HasFailure());

    DrainClock clock;
    const uint32_t deadline = SocketDrainDeadline();  // the exit's, as the clock stands still
    const uint32_t before = clock.Reads();
    const std::string readStream = "hi" + readPayload;
    std::string read;
    {
        DeadlineMover mover(clock, deadline, [&] {
            // A drain reads the clock at each of its steps: the exit waits.
            TestWaitUntil([&] { return clock.Reads() > before + kWaitingReads; });
            read = LoopbackRead(reading, readStream.size());
        });
        Stop();
        EXPECT_TRUE(mover.Returned()) << "a step of the exit waited past the exit's deadline";
    }
    EXPECT_EQ(readStream.size(), read.size());
    EXPECT_EQ(read.size(), AgreeingBytes(readStream, read));

    const struct {
        const char* name;
        SOCKET peer;
        std::string stream;
    } kStalled[] = {{"taken", stalled, "hi" + stalledPayload}, {"untaken", untaken, untakenHello}};
    for (const auto& c : kStalled) {
        SCOPED_TRACE(c.name);
        std::string got = LoopbackReadToEnd(c.peer);
        EXPECT_LT(got.size(), c.stream.size());
        EXPECT_EQ(got.size(), AgreeingBytes(c.stream, got));
        EXPECT_EQ(1, logged.Count(DropLine(c.stream.size() - got.size()).c_str(), 2));
    }
    EXPECT_EQ(2, logged.Count(L"unsent bytes"));
}

// While the exit waits for a stalled peer, the login layer's lock is free:
// the socket thread hands bytes that come meanwhile on another connection
// to the layer, which refuses them now that the exit began, and that
// connection is shut down at once, not after the wait.
TEST_F(GcConns, TheSocketThreadIsServedWhileTheExitWaits) {
    ::LogLines logged;  // from every thread
    const std::string stalledHello = PatternBytes(1 << 18);
    SOCKET stalled = OpenUntaken(stalledHello);
    SOCKET quiet = OpenUntaken("hi");
    ASSERT_FALSE(HasFailure());

    DrainClock clock;
    const uint32_t deadline = SocketDrainDeadline();
    const uint32_t before = clock.Reads();
    bool endedWhileWaiting = false;
    {
        DeadlineMover mover(clock, deadline, [&] {
            // Only the last step of the exit has a stalled peer to wait for.
            TestWaitUntil([&] { return clock.Reads() > before + kWaitingReads; });
            send(quiet, "x", 1, 0);
            endedWhileWaiting = LoopbackSeesEnd(quiet);
        });
        Stop();
        EXPECT_TRUE(mover.Returned());
    }
    EXPECT_TRUE(endedWhileWaiting) << "the socket thread waited for the exit's lock";
    std::string got = LoopbackReadToEnd(stalled);
    EXPECT_LT(got.size(), stalledHello.size());
    EXPECT_EQ(1, logged.Count(DropLine(stalledHello.size() - got.size()).c_str(), 2));
    EXPECT_EQ(1, logged.Count(L"unsent bytes"));
}
