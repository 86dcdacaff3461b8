#include "FcSrvLocal.h"
#include "FcTestPool.h"
#include "Mem.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace FcTest;

uint32_t FcTest::OnArrived(uint32_t fileId, uint32_t checksum, uint32_t size, uint32_t storedSize, uint8_t* data) {
    std::lock_guard<std::mutex> hold(s_events->lock);
    s_events->arrivals.push_back(
        {fileId, checksum, size, storedSize, std::string(reinterpret_cast<char*>(data), storedSize)});
    MemFree(data);
    return fileId != s_events->refuseFile;
}

TEST_F(FcSrvTest, HelloBytesAndTheRepliesIds) {
    static const struct {
        bool olderServer;
    } kCases[] = {{false}, {true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.olderServer);
        FileServerScript script;
        script.exeId = 0x4711;
        script.listId = 0x4712;
        script.third = 0x99;
        script.exeAtOffset12Only = c.olderServer;
        FileServerDouble* d = AddDouble(2, script);
        Start({{1, 2}});
        ASSERT_TRUE(WaitActive());
        EXPECT_EQ(kHelloBytes, d->FirstBytes());
        ASSERT_TRUE(TestWaitUntil([&] { return m_events.Changes() == 1; }));
        EXPECT_EQ((std::vector<uint32_t>{0x4711, 0x4712, 0x99}), m_events.LastChange());
        EXPECT_EQ(6112u, FcSrvGetClientPort());
        FcSrvStop();
        m_doubles.clear();
        m_events.changes.clear();
    }
}

TEST_F(FcSrvTest, NoServerFoundIsStateFour) {
    Start({});
    EXPECT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
    EXPECT_EQ(12u, s_lookups.exchange(0));
    // Names are looked up again only after 30,000 ms.
    Advance(29000);
    FcSrvTickNow();
    EXPECT_EQ(0u, s_lookups.load());
    Advance(1000);
    FcSrvTickNow();
    EXPECT_EQ(12u, s_lookups.load());
}

TEST_F(FcSrvTest, QuickFirstAnswerIsTakenAtOnce) {
    FileServerScript held;
    held.holdHello = true;
    FileServerDouble* a = AddDouble(2, held);
    AddDouble(3, held);  // group 1, never answers
    Start({{1, 2}, {2, 3}});
    ASSERT_TRUE(a->WaitUntil([&] { return a->Connected(); }));
    Advance(199);
    held.holdHello = false;
    a->SetScript(held);
    ASSERT_TRUE(WaitActive());
    uint32_t latency = 0;
    FcSrvGetActive(nullptr, &latency, nullptr);
    EXPECT_EQ(199u, latency);
    EXPECT_EQ(2u, ActiveByte());
}

TEST_F(FcSrvTest, SlowFirstAnswerWaitsUntilEveryGroupIsSettled) {
    FileServerScript held;
    held.holdHello = true;
    FileServerDouble* a = AddDouble(2, held);
    FileServerDouble* b = AddDouble(3, held);  // group 1
    FileServerDouble* c = AddDouble(4, held);  // group 2
    Start({{1, 2}, {2, 3}, {3, 4}});
    for (FileServerDouble* d : {a, b, c})
        ASSERT_TRUE(d->WaitUntil([&] { return d->Connected(); }));
    Advance(200);
    held.holdHello = false;
    a->SetScript(held);
    ASSERT_TRUE(TestWaitUntil([] { return Measured(2); }));
    // Groups 1 and 2 are still waiting for their first answers.
    FcSrvTickNow();
    EXPECT_EQ(kFcStateConnecting, FcSrvGetState());
    // Tried more than 3,000 ms ago without an answer: those groups are
    // settled, and the slow server is taken.
    Advance(2801);
    FcSrvTickNow();
    EXPECT_TRUE(WaitActive());
    EXPECT_EQ(2u, ActiveByte());
}

TEST_F(FcSrvTest, RefusedDefaultPortTriesEightyAndKeepsIt) {
    FileServerScript script;
    script.ports = {80};
    FileServerDouble* d = AddDouble(2, script);
    Start({{1, 2}});
    // The refusal comes back; the same server waits 10,000 ms.
    ASSERT_TRUE(TestWaitUntil([] {
        OsLockEnter(&FcSrv::Pool().lock);
        auto* s = ListFirstAs<FcSrv::FcServer>(&FcSrv::Pool().all);
        bool failed = s && (s->flags & FcSrv::kServerFailed) && !s->pendingId;
        OsLockLeave(&FcSrv::Pool().lock);
        return failed;
    }));
    Advance(9999);
    FcSrvTickNow();
    EXPECT_EQ(0u, d->Connections());
    Advance(1);
    FcSrvTickNow();
    ASSERT_TRUE(WaitActive());
    EXPECT_EQ(1u, d->ConnectionsOnPort(80));
    EXPECT_EQ(80u, FcSrvGetClientPort());
    // Kept 17 ticks later.
    for (int k = 0; k < 16; ++k)
        FcSrvTickNow();
    EXPECT_EQ(0u, s_portWrites.load());
    FcSrvTickNow();
    EXPECT_EQ(1u, s_portWrites.load());
    EXPECT_EQ(80u, s_keptPort.load());
}

TEST_F(FcSrvTest, KeptPortIsTriedFirst) {
    s_keptPort = 80;
    FileServerScript script;
    script.ports = {80};
    FileServerDouble* d = AddDouble(2, script);
    Start({{1, 2}});
    ASSERT_TRUE(WaitActive());
    EXPECT_EQ(1u, d->ConnectionsOnPort(80));
    EXPECT_EQ(1u, d->Connections());
}

TEST_F(FcSrvTest, KeepAliveAfterFiveMinutes) {
    FileServerDouble* d = AddDouble(2);
    Start({{1, 2}});
    ASSERT_TRUE(WaitActive());
    Advance(299999);
    FcSrvTickNow();
    EXPECT_EQ(0u, d->KeepAlives());
    Advance(1);
    FcSrvTickNow();
    EXPECT_TRUE(d->WaitUntil([&] { return d->KeepAlives() == 1; }));
    const std::string last = d->Messages().back();
    EXPECT_EQ(std::string("\xF1\x08\x04\x00", 4), last);
    EXPECT_EQ(kFcStateConnected, FcSrvGetState());
}

TEST_F(FcSrvTest, SilenceClosesAndSelectsAgain) {
    static const struct {
        bool busy;
        uint32_t limit;
    } kCases[] = {{false, 360000}, {true, 30000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.busy);
        FileServerDouble* d = AddDouble(2);
        Start({{1, 2}});
        ASSERT_TRUE(WaitActive());
        FcSrvSetBusy(c.busy);
        Advance(c.limit - 1);
        FcSrvTickNow();
        EXPECT_EQ(kFcStateConnected, FcSrvGetState());
        Advance(1);
        FcSrvTickNow();
        ASSERT_TRUE(TestWaitUntil([&] { return m_events.LastChange() == std::vector<uint32_t>{0, 0, 0}; }));
        ASSERT_TRUE(d->WaitUntil([&] { return !d->Connected(); }));
        ASSERT_TRUE(TestWaitUntil([] { return GroupOpen(0) == 0; }));  // the pool saw it close
        // Tried again once 10,000 ms passed.
        Advance(10000);
        FcSrvTickNow();
        EXPECT_TRUE(WaitActive());
        EXPECT_EQ(2u, d->Connections());
        FcSrvStop();
        m_doubles.clear();
    }
}

// The attempt rules on servers set up by hand: the clock stands still, so
// every age is exact.
TEST_F(FcSrvTest, AttemptsPerGroupAndSpacing) {
    // Group 0 gets two servers that answer nothing (held hellos), group 1 one.
    FileServerScript held;
    held.holdHello = true;
    FileServerDouble* a = AddDouble(2, held);
    FileServerDouble* b = AddDouble(3, held);
    FileServerDouble* c = AddDouble(4, held);
    FileServerDouble* e = AddDouble(5, held);
    Start({});
    ASSERT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
    auto address = [](uint8_t byte) {
        ExeNetAddr x = {};
        std::wstring text = HostText(byte);
        ExeAddrParse(&x, text.c_str(), 6112);
        return x;
    };
    OsLockEnter(&FcSrv::Pool().lock);
    for (uint8_t byte : {2, 3, 5, 4}) {
        ExeNetAddr x = address(byte);
        FcSrv::AddServer(&x, byte == 4 ? 1 : 0);
    }
    FcSrv::StartAttempts(-1);
    OsLockLeave(&FcSrv::Pool().lock);
    // One per group at a time.
    ASSERT_TRUE(TestWaitUntil([&] { return a->Connected() && c->Connected(); }));
    EXPECT_EQ(0u, b->Connections());
    // 5,000 ms between attempts in one group.
    Advance(4999);
    FcSrvTickNow();
    EXPECT_EQ(0u, b->Connections());
    Advance(1);
    FcSrvTickNow();
    ASSERT_TRUE(TestWaitUntil([&] { return b->Connected(); }));
    // Two of the group connected: no third however long it waits.
    Advance(20000);
    FcSrvTickNow();
    EXPECT_EQ(0u, e->Connections());
    // One of them goes: the third comes next (its first try).
    b->Kill();
    ASSERT_TRUE(TestWaitUntil([&] { return !b->Connected(); }));
    ASSERT_TRUE(TestWaitUntil([] { return GroupOpen(0) == 1; }));
    Advance(5000);
    FcSrvTickNow();
    EXPECT_TRUE(TestWaitUntil([&] { return e->Connected(); }));
    // b lost its connection without answering: tried again no sooner than
    // 10,000 ms after its last attempt, on port 80 (it failed on 6112).
    e->Kill();
    ASSERT_TRUE(TestWaitUntil([&] { return !e->Connected(); }));
    ASSERT_TRUE(TestWaitUntil([] { return GroupOpen(0) == 1; }));  // the pool saw it close
    Advance(5000);
    FcSrvTickNow();
    EXPECT_TRUE(TestWaitUntil([&] { return b->ConnectionsOnPort(80) == 1; }));
}

TEST_F(FcSrvTest, AtMostFiveAttemptsInProgress) {
    Start({});
    ASSERT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
    OsLockEnter(&FcSrv::Pool().lock);
    // Four attempts already running (as if their connects hung).
    FcSrv::Pool().attempts = 4;
    ExeNetAddr x = {};
    for (uint8_t byte : {20, 21, 22}) {
        std::wstring text = HostText(byte);
        ExeAddrParse(&x, text.c_str(), 6112);
        FcSrv::AddServer(&x, byte - 20);
    }
    FcSrv::StartAttempts(-1);
    uint32_t tried = 0;
    for (auto* s = ListFirstAs<FcSrv::FcServer>(&FcSrv::Pool().all); s; s = ListNextAs(&FcSrv::Pool().all, s))
        tried += s->lastAttempt == ExeTimeGetMs() ? 1 : 0;
    OsLockLeave(&FcSrv::Pool().lock);
    EXPECT_EQ(1u, tried);
    // Let the one real attempt fail and the count settle back.
    ASSERT_TRUE(TestWaitUntil([] {
        OsLockEnter(&FcSrv::Pool().lock);
        uint32_t n = FcSrv::Pool().attempts;
        OsLockLeave(&FcSrv::Pool().lock);
        return n == 4;
    }));
    OsLockEnter(&FcSrv::Pool().lock);
    FcSrv::Pool().attempts = 0;
    OsLockLeave(&FcSrv::Pool().lock);
}

// Selection on servers set up by hand, their latencies given: the first
// one taken stays until another is at least 50 ms faster.
TEST_F(FcSrvTest, ReplacedOnlyByAServerFasterByFifty) {
    Start({});
    ASSERT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
    auto add = [](uint8_t byte, uint32_t group, uint32_t latency) {
        std::wstring text = HostText(byte);
        ExeNetAddr x = {};
        ExeAddrParse(&x, text.c_str(), 6112);
        FcSrv::FcServer* s = FcSrv::AddServer(&x, group);
        s->lastAttempt = ExeTimeGetMs();  // no attempt is due: these have no connection
        s->hello[0] = byte;
        s->latency = latency;
        s->flags |= FcSrv::kServerMeasured;
        return s;
    };
    static const struct {
        uint8_t byte;
        uint32_t group, latency;
        uint8_t active;  // after it answered
    } kSteps[] = {
        {30, 0, 150, 30},  // the first quick answer
        {31, 1, 101, 30},  // 49 ms faster: kept
        {32, 2, 100, 32},  // 50 ms faster: replaced
        {33, 0, 60, 32},   // 40 ms faster than the new one: kept
    };
    size_t changes = 0;
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.byte);
        OsLockEnter(&FcSrv::Pool().lock);
        add(step.byte, step.group, step.latency);
        FcSrv::Select();
        OsLockLeave(&FcSrv::Pool().lock);
        EXPECT_EQ(step.active, ActiveByte());
        std::lock_guard<std::mutex> hold(m_events.lock);
        if (m_events.changes.size() > changes) {
            EXPECT_EQ(step.active, m_events.changes.back()[0]);
            changes = m_events.changes.size();
        }
    }
    std::lock_guard<std::mutex> hold(m_events.lock);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{30, 0, 0}, {0, 0, 0}, {32, 0, 0}}), m_events.changes);
}

// A slow best answer is taken once every group is settled, and the lower
// group wins a tie.
TEST_F(FcSrvTest, TiesGoToTheLowerGroup) {
    Start({});
    ASSERT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
    OsLockEnter(&FcSrv::Pool().lock);
    for (uint8_t byte : {41, 40}) {
        std::wstring text = HostText(byte);
        ExeNetAddr x = {};
        ExeAddrParse(&x, text.c_str(), 6112);
        FcSrv::FcServer* s = FcSrv::AddServer(&x, byte == 40 ? 1 : 2);
        s->lastAttempt = ExeTimeGetMs();
        s->latency = 300;
        s->flags |= FcSrv::kServerMeasured;
    }
    FcSrv::Select();
    OsLockLeave(&FcSrv::Pool().lock);
    EXPECT_EQ(40u, ActiveByte());
}
