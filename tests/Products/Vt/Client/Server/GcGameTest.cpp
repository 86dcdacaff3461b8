/*
 * Covers the client's game-server hand-off against two doubles, an authentication server and a
 * game server. Each test calls StartWith to start both doubles and the layer, and may then call
 * Login and Connect. It drives the client with messages from the game double (game->Send) and
 * pumps the main thread until the expected event or connection state appears. It then checks the
 * posted events, the connection that the agent engine holds, the game result code, the retries
 * that were logged, and the message rows both sides register.
 */
#include "Agent.h"
#include "GameServerCharRows.h"
#include "GcGameTestSupport.h"
#include "GrPerf.h"

namespace {

// The handshake the double records must begin with exactly the 64 hello bytes, and the double must
// have seen one connection.
TEST_F(GcGame, HelloKeyExchangeAndHandOffToTheAgents) {
    StartWith();
    Login();
    Connect();
    std::string sent = game->ClientHandshake();
    ASSERT_GE(sent.size(), 64u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kGameHello), 64), sent.substr(0, 64));
    EXPECT_EQ(1u, game->Connections());

    // The event carries the request's values after the result.
    std::vector<uint8_t> payload = EventsOf(kGcEvtGameConnect)[0].payload;
    // 48 bytes are 4 for the result, 8 for the first two request values, 24 for the travel address
    // and 12 for the last three values (4 + 8 + 24 + 12).
    ASSERT_EQ(48u, payload.size());
    ExeNetAddr a = TravelAddress();
    uint32_t values[3];
    // Only 8 bytes are copied here, so only values[0] and values[1] are meaningful until the
    // second copy fills all three.
    memcpy(values, payload.data() + 4, 8);
    EXPECT_EQ(kHelloA, values[0]);
    EXPECT_EQ(kHelloB, values[1]);
    EXPECT_EQ(0, memcmp(payload.data() + 12, &a, 24));
    memcpy(values, payload.data() + 36, 12);
    EXPECT_EQ(kHelloC, values[0]);
    EXPECT_EQ(kHelloD, values[1]);
    EXPECT_EQ(kHelloE, values[2]);

    // The agent engine must hold the same connection pointer the layer reports, which shows the
    // hand-off happened.
    ASSERT_TRUE(GcGetGameConnection());
    EXPECT_EQ(GcGetGameConnection(), AgGetConnection());
    EXPECT_EQ(0, GcGameResultCode());
    EXPECT_FALSE(HasEvent(kGcEvtGameClosed));
}

// The second disconnect must not send a second goodbye: message 9 is counted once, and the close
// waits for a timer 4000 ms after the context's game time.
TEST_F(GcGame, DisconnectSaysGoodbyeOnceAndClosesFourSecondsLater) {
    StartWith();
    Connect();
    GcGameDisconnect();
    GcGameDisconnect();
    ASSERT_TRUE(PumpFor(9));
    uint32_t due = 0;
    ASSERT_TRUE(EvtTimerFirstDue(&context->timers, &due));
    EXPECT_EQ(context->gameTimeMs + 4000, due);
    EXPECT_FALSE(game->ClientGone());
    // Runs the close timer by hand at its due time instead of waiting four seconds; the client has
    // not gone before this.
    EvtTimerRun(&context->timers, due);
    ASSERT_TRUE(Pump([&] { return !GcGetGameConnection(); }));
    EXPECT_EQ(1u, Count(9));
    // The double's thread sees the close when the socket tells it.
    EXPECT_TRUE(game->WaitUntil([&] { return game->ClientGone(); }, 20000));
    EXPECT_EQ(nullptr, AgGetConnection());
    std::vector<Event> closed = EventsOf(kGcEvtGameClosed);
    ASSERT_EQ(1u, closed.size());
    // A disconnect the client itself started reports code 1 in the closed event.
    EXPECT_EQ(1u, closed[0].U32());
}

TEST_F(GcGame, ServerReasonReachesTheUserInterface) {
    StartWith();
    Connect();
    // Message 11 with reason 20: the closed event must carry the server's reason unchanged.
    game->Send({11, 20});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtGameClosed) && !GcGetGameConnection(); }));
    EXPECT_EQ(20u, EventsOf(kGcEvtGameClosed)[0].U32());
    EXPECT_EQ(nullptr, AgGetConnection());
}

// A reason past the positive codes would stand for a connection still being
// made, and hold every request waiting on the game connection.
TEST_F(GcGame, AServerReasonThatIsNoErrorCodeCountsAsClosed) {
    StartWith();
    Connect();
    // 0xFFFFFFFF is not a positive error code, so both the event and the stored result code must
    // show 7 instead.
    game->Send({11, 0xFFFFFFFFu});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtGameClosed) && !GcGetGameConnection(); }));
    EXPECT_EQ(7u, EventsOf(kGcEvtGameClosed)[0].U32());
    EXPECT_EQ(7, GcGameResultCode());
}

TEST_F(GcGame, FrameTimeQueryWithoutAFrameRateAnswers40) {
    StartWith();
    Connect();
    // Precondition: the performance report gives 0 for these arguments. The reply to query 12,
    // message 11, must then carry 40.
    ASSERT_EQ(0u, GrPerfReport(4, 3));
    game->Send({12});
    ASSERT_TRUE(PumpFor(11));
    EXPECT_EQ(40u, game->Messages().back().U32(0));
}

TEST_F(GcGame, LatencySamplesAboveTheLimitAreNotRecordedButPosted) {
    StartWith();
    Connect();
    // Both outputs start at 1 so the zero the first query writes is visible; with no samples the
    // call returns 0.
    uint32_t newest = 1, average = 1;
    EXPECT_EQ(0u, GcGetPing(&newest, &average));
    EXPECT_EQ(0u, newest);
    // 5001 is the only sample over the limit, so 5000 still counts. Every sample still posts an
    // empty latency event, four in all.
    for (uint32_t ms : {120u, 5000u, 5001u, 81u})
        game->Send({13, ms});
    ASSERT_TRUE(Pump([&] { return EventsOf(kGcEvtLatency).size() == 4; }));
    for (const Event& e : EventsOf(kGcEvtLatency))
        EXPECT_TRUE(e.payload.empty());
    // Average of the three kept samples: (120 + 5000 + 81) / 3 = 5201 / 3 = 1733 in integer
    // division; the newest kept sample is 81.
    EXPECT_EQ((120u + 5000u + 81u) / 3, GcGetPing(&newest, &average));
    EXPECT_EQ(81u, newest);
    EXPECT_EQ((120u + 5000u + 81u) / 3, average);
}

TEST_F(GcGame, ServerNoticeAndRequestResults) {
    StartWith();
    Connect();
    // Message 14 carries two numbers and two wide strings; the next message is a result for serial
    // 12345, and no request uses that serial.
    game->Send({14, 5, 6, uintptr_t(L"first"), uintptr_t(L"second")});
    // A result for a serial no request has changes nothing.
    game->Send({10, 12345, 9});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtServerNotice); }));
    Event e = EventsOf(kGcEvtServerNotice)[0];
    // 2056 = 8 bytes of numbers + two 1024-byte string fields. "first" with its terminator is 6
    // wide chars (12 bytes); "second" is 7 (14 bytes).
    ASSERT_EQ(2056u, e.payload.size());
    EXPECT_EQ(5u, e.U32(0));
    EXPECT_EQ(6u, e.U32(4));
    EXPECT_EQ(0, memcmp(e.payload.data() + 8, L"first", 12));
    EXPECT_EQ(0, memcmp(e.payload.data() + 8 + 1024, L"second", 14));
    EXPECT_TRUE(GcGetGameConnection());
}

// The server's refusal completes the request; a refusal without a code
// is a failure too, never a success.
TEST_F(GcGame, RefusedKeyExchangeFailsTheRequest) {
    // A refusal code of 9 passes through as the result; a refusal code of 0 must become
    // kMsgRefusedWithoutCode, not 0 (success).
    static const struct {
        uint32_t code;
        uint32_t result;
    } kCases[] = {{9, 9}, {0, kMsgRefusedWithoutCode}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        // Each case starts from cleared events and fresh doubles, and stops and resets them at the
        // end so the next StartWith starts clean.
        s_events.clear();
        ServerDoubleScript script;
        script.reply = ServerDoubleScript::kRefuse;
        script.refusalCode = c.code;
        StartWith(script);
        ExeNetAddr a = TravelAddress();
        GcGameConnect(1, 2, reinterpret_cast<const uint8_t*>(&a), 3, 4, 5);
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtGameConnect) && !GcGameConnectPending(); }));
        EXPECT_EQ(c.result, EventsOf(kGcEvtGameConnect)[0].U32());
        EXPECT_EQ(nullptr, AgGetConnection());
        EXPECT_EQ(nullptr, GcGetGameConnection());
        EXPECT_FALSE(HasEvent(kGcEvtGameClosed));
        Stop();
        game.reset();
        auth.reset();
    }
}

TEST_F(GcGame, ConnectFailureAfterTwoRetriesCompletesWith5) {
    StartWith();
    ExeNetAddr a = TravelAddress();
    // With the game double stopped, the connect cannot succeed: the request must finish with 5
    // after exactly two logged retries, and nothing is left pending.
    game->Stop();
    GcGameConnect(1, 2, reinterpret_cast<const uint8_t*>(&a), 3, 4, 5);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtGameConnect); }));
    EXPECT_EQ(5u, EventsOf(kGcEvtGameConnect)[0].U32());
    uint32_t retries = 0;
    for (const std::wstring& line : LogLines())
        retries += line.find(L"Retrying game server connection") != std::wstring::npos;
    EXPECT_EQ(2u, retries);
    EXPECT_FALSE(GcGameConnectPending());
}

TEST_F(GcGame, KeyExchangeWithNoRequestWaitingFails) {
    StartWith();
    ExeNetAddr a = TravelAddress();
    // Serial 999 has no waiting GcGameConnect request. The double still sees the connection, but
    // the client logs the missing request and posts no connect or closed event.
    GcGameConnectStart(999, reinterpret_cast<const uint8_t*>(&a), 64, kGameHello);
    ASSERT_TRUE(Pump([&] { return !GcGameConnectPending(); }));
    EXPECT_EQ(1u, game->Connections());
    EXPECT_TRUE(Logged(L"no game-connect request waits for serial 999"));
    EXPECT_EQ(nullptr, AgGetConnection());
    EXPECT_FALSE(HasEvent(kGcEvtGameConnect));
    EXPECT_FALSE(HasEvent(kGcEvtGameClosed));
}

// A connect still under way at shutdown can no longer report: the next
// start must not find it pending.
TEST_F(GcGame, ShutdownWhileConnectingLeavesNothingPending) {
    StartWith();
    ExeNetAddr a = TravelAddress();
    GcGameConnect(1, 2, reinterpret_cast<const uint8_t*>(&a), 3, 4, 5);
    ASSERT_TRUE(GcGameConnectPending());
    // Stopping must clear the pending connect without setting a result code; the later restart and
    // Connect prove the next start is not blocked.
    Stop();
    EXPECT_FALSE(GcGameConnectPending());
    EXPECT_EQ(0, GcGameResultCode());
    game.reset();
    auth.reset();
    StartWith();
    Connect();
}

TEST_F(GcGame, ChannelRefusesASocketWhileTheResultCodeIsSet) {
    // Result code first: the channel must return 0 for a connected notification and leave the slot
    // null.
    GcGameDisconnect();  // no connection: the code becomes 1 unless a cause is recorded
    ASSERT_NE(0, GcGameResultCode());
    GcConnectPayload payload = {};
    payload.kind = kGcConnGame;
    payload.connectionId = 5;
    void* slot = nullptr;
    EXPECT_EQ(0, GcGameChannel(kGcNotifyConnected, nullptr, sizeof payload, &payload, &slot));
    EXPECT_EQ(nullptr, slot);
    // Data of a connection the channel does not hold is dropped.
    const uint8_t data[4] = {};
    EXPECT_EQ(0, GcGameChannel(kGcNotifyData, nullptr, sizeof data, data, &slot));
    EXPECT_TRUE(Logged(L"GameSrvDispatch failed"));
}

// The client's rows against the double's formats, written out for the
// protocol: both directions, every id, the agent messages and the
// character messages that join the game channel included.
TEST_F(GcGame, EveryConnectionMessageIsRegisteredWithItsFormat) {
    // Registers the client's rows and every family of the double's rows, so both sides of the game
    // protocol are complete before comparing.
    GcGameRegister();
    GameServerDouble::RegisterOnce();
    GameServerDouble::RegisterAgentRows();
    GameServerDouble::RegisterChatAndPartyRows();
    GameServerDouble::RegisterMissionRows();
    GameServerDouble::RegisterTradeRows();
    GameServerDouble::RegisterAccountRows();
    GameServerDouble::RegisterGuildRows();
    GameServerDouble::RegisterCinematicRows();
    GameServerDouble::RegisterItemRows();
    GameServerCharRowsRegister();
    CMsgChannel* client = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
    CMsgChannel* server = MsgChannelAcquire(kMsgProtocolGame, kMsgSideServer, nullptr);
    ASSERT_TRUE(client && server);
    uint32_t sendRows = 0, recvRows = 0;
    // For ids 0 to 0xCF: each id the server receives needs a client send row with the same word
    // count and format bytes. Each id the client receives needs a matching server send row and a
    // handler.
    for (uint32_t id = 0; id < 0xD0; ++id) {
        SCOPED_TRACE(id);
        if (const MsgRecvRow* theirs = MsgChannelRecvRow(server, id)) {
            ++sendRows;
            const MsgSendRow* ours = MsgChannelSendRow(client, id);
            ASSERT_TRUE(ours);
            ASSERT_EQ(theirs->wordCount, ours->wordCount);
            EXPECT_EQ(0, memcmp(theirs->format, ours->format, 4 * ours->wordCount));
        }
        if (const MsgRecvRow* received = MsgChannelRecvRow(client, id)) {
            ++recvRows;
            const MsgSendRow* sent = MsgChannelSendRow(server, id);
            ASSERT_TRUE(sent);
            ASSERT_EQ(sent->wordCount, received->wordCount);
            EXPECT_EQ(0, memcmp(sent->format, received->format, 4 * sent->wordCount));
            EXPECT_TRUE(received->handler);
        }
    }
    // Connection, agent, character (85), chat (1), map client (15), party
    // (27), guild (13), trade (8), cinematic (1) and item (34) sends;
    // connection, account (12), agent, character (the 155 below 0xD0) and
    // trade (10) receives.
    EXPECT_EQ(2u + 2u + 85u + 1u + 15u + 27u + 13u + 8u + 1u + 34u, sendRows);
    // The two totals are 188 send rows and 5 + 12 + 18 + 155 + 10 = 200 receive rows.
    EXPECT_EQ(5u + 12u + 18u + 155u + 10u, recvRows);
    // Releases both acquired channels before unregistering the client's rows.
    MsgChannelRelease(client);
    MsgChannelRelease(server);
    GcGameUnregister();
}

}  // namespace
