/*
 * Tests the account-server client against an in-process double. Most tests start the client on the
 * double's address, wait until the client has sent id 35 (the fifth of its opening messages) and
 * its status reads 0, then have the double send messages and check the posted events, stored files
 * and getters. WriteId and ReadId reach the stored files by archive id: id 10 stream 0 holds the
 * data file, id 2 stream 2 the last-server record, and id 2 stream 1 the machine id record. Other
 * tests skip the connection and post events straight to the dispatcher hooked by GcSrvHook.
 */
#include "Crc.h"
#include "CtApi.h"
#include "CtLocal.h"
#include "GcTestSupport.h"
#include "OsQuery.h"
#include "Login.h"
#include "Param.h"
#include "Str.h"
#include "Time.h"

#include <atomic>

#include "AuthMessageCases.inc"

namespace {

using Gc = GcTest;

// Builds a loopback address in family 2, the family that the last-server and fixed-server code
// accept. The port is byte-swapped: 7001 (0x1B59) becomes 0x591B, and the uint16_t cast drops the
// bits that port << 8 pushes past 16. 0x0100007F, stored little-endian, gives the bytes 127.0.0.1.
ExeNetAddr Loopback(uint16_t port) {
    ExeNetAddr a = {};
    a.family = 2;
    a.port = uint16_t(port >> 8 | port << 8);
    a.address = 0x0100007F;
    return a;
}

// Asserts the open: a failed open ends the calling test at once.
void WriteId(uint32_t id, uint32_t stream, const void* bytes, uint32_t size) {
    HFile f = FileOpenArchiveId(nullptr, id, stream, kFileWrite, nullptr);
    ASSERT_TRUE(f);
    FileWrite(f, bytes, size);
    HandleClose(f);
}

// An id that opens to nothing yields an empty string with *present false, so an empty file and an
// absent one stay apart.
std::string ReadId(uint32_t id, uint32_t stream, bool* present) {
    HFile f = FileOpenArchiveId(nullptr, id, stream, kFileRead, nullptr);
    *present = f != nullptr;
    if (!f)
        return {};
    uint32_t size = 0;
    const void* bytes = FileReadAll(f, &size);
    std::string out(static_cast<const char*>(bytes), size);
    // The data returned by FileReadAll is freed before the handle closes, and the string keeps its
    // own copy.
    FileFreeData(f, bytes);
    HandleClose(f);
    return out;
}

// The double torn down while its script is still answering: the script
// and what it owns stay until the call returns. The script waits, on the
// double's thread, until its owner has begun to go; the witness that it
// alone owns tells whether the double's members went first.
TEST_F(Gc, AuthDoubleEndsItsThreadBeforeItsScriptGoes) {
    struct Witness {
        std::atomic<bool>* gone = nullptr;
        ~Witness() { gone->store(true); }
    };
    std::atomic<bool> gone{false}, entered{false};
    std::atomic<int> aliveAtStop{-1};
    // The shared_ptr's last owner is what destroys the witness, and that sets gone. So gone shows
    // when the last copy of the script died.
    auto witness = std::make_shared<Witness>();
    witness->gone = &gone;
    AuthServerDouble::Script script;
    std::atomic<bool>* enteredFlag = &entered;
    std::atomic<int>* verdict = &aliveAtStop;
    script.onMessage = [witness, enteredFlag, verdict](AuthServerDouble& d, const AuthMessage&) {
        // Only the first message blocks. Later ones return, so the double can still take messages
        // while the first call waits.
        if (enteredFlag->exchange(true))
            return;
        // Copied out: in a double that frees its members first, this
        // lambda is gone by the time the wait ends.
        std::atomic<bool>* goneFlag = witness->gone;
        std::atomic<int>* out = verdict;
        d.WaitUntil([&d] { return d.Stopping(); });
        // 1 means the witness was still alive when Stopping() came true. The initial -1 means the
        // wait never ended.
        out->store(goneFlag->load() ? 0 : 1);
    };
    auto server = std::make_unique<AuthServerDouble>(script);
    // The double holds its own copy of the script. Clearing this one and then the local witness
    // leaves that copy as the witness's only owner.
    script = {};
    witness.reset();  // the double's copy of the script holds it alone now
    ASSERT_FALSE(gone.load());
    Start(server->Address());
    ASSERT_TRUE(Pump([&] { return entered.load(); }));
    // The reset must wait for the blocked handler to finish before the script and its captures are
    // freed. Both expectations below check that order.
    server.reset();
    EXPECT_EQ(1, aliveAtStop.load());
    EXPECT_TRUE(gone.load());
}

TEST_F(Gc, HelloIdentifyKeepAliveAndDataFileReport) {
    // A stale data file is put in place first, so that the client has a CRC to report.
    WriteId(10, 0, kOldDataFile, sizeof kOldDataFile);
    AuthServerDouble server({});
    // Language 3 is set before the start, so a language message (id 22) goes out in the opening.
    // It is set back to 0 at the end.
    GcSetLanguage(3);
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    // The clear hello, exactly.
    const uint8_t hello[16] = {0x00, 0x04, 0x0C, 0x00, 0x12, 0x90, 0x00, 0x00,
                               0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hello), 16), server.ClientHandshake().substr(0, 16));
    // Identification first, then the language, then (after the server's
    // hello) the keep-alive and the data file's CRC.
    std::vector<uint32_t> ids = server.Ids();
    ASSERT_GE(ids.size(), 5u);
    // m[] follows the order of Ids(): m[0] is id 1, m[1] id 2 and m[3] id 0.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 22, 0, 35}), std::vector<uint32_t>(ids.begin(), ids.begin() + 5));
    std::vector<AuthMessage> m = server.Messages();
    wchar_t user[32], computer[32];
    OsGetUserName(32, user);
    OsGetComputerName(32, computer);
    // The user name sits at byte 4 and the computer name 64 bytes further on, each read as 32
    // characters.
    EXPECT_EQ(std::wstring(user), m[0].Text(4, 32));
    EXPECT_EQ(std::wstring(computer), m[0].Text(4 + 64, 32));
    EXPECT_EQ(36882u, m[1].U32(0));
    uint8_t machine[16];
    GcGetMachineId(machine);
    // The machine id is the 16 bytes starting at byte 8 of message 2.
    EXPECT_EQ(0, memcmp(machine, m[1].record.data() + 8, 16));
    EXPECT_EQ(1u, m[3].U32(0) & 1);
    std::string plain = server.ClientPlain();
    EXPECT_TRUE(StreamHas(plain, kClientMsg22, sizeof kClientMsg22));
    EXPECT_TRUE(StreamHas(plain, kClientMsg35, sizeof kClientMsg35));

    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtServerValue); }));
    EXPECT_EQ(77u, EventsOf(kGcEvtServerValue)[0].U32());
    uint32_t id = 0;
    EXPECT_EQ(0, GcAuthStatus(&id));
    EXPECT_NE(0u, id);
    int32_t value = 0;
    EXPECT_EQ(0, GcGetServerValue(&value));
    EXPECT_EQ(77, value);
    EXPECT_FALSE(server.ParseFailed());
    EXPECT_FALSE(server.ClientGone());
    // The keep-alive is due in 120 s and sends message 0 again.
    uint32_t due = 0;
    ASSERT_TRUE(EvtTimerFirstDue(&context->timers, &due));
    EXPECT_EQ(120000u, due - context->gameTimeMs);
    // The timer is run by hand at its due time, with the game clock moved to match.
    context->gameTimeMs = due;  // the clock the draw event would have moved
    EvtTimerRun(&context->timers, due);
    GcApiFlush(0, 0);
    // A count of 2 means a second message 0, the keep-alive, has followed the one in the opening.
    EXPECT_TRUE(WaitIds(server, 0, 2));
    // The last server is remembered.
    ExeNetAddr expected = server.Address(), last = GcLastServerLoad();
    EXPECT_EQ(0, memcmp(&expected, &last, sizeof(ExeNetAddr)));
    GcSetLanguage(0);
}

TEST_F(Gc, LanguageCodesOutsideTheRangeAndRepeatsSendNothing) {
    AuthServerDouble server({});
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    // 11 is out of range: it is ignored, the language stays 0 and nothing is sent.
    GcSetLanguage(11);
    EXPECT_EQ(0u, GcGetLanguage());
    GcSetLanguage(3);
    // Setting the same value again sends nothing, so 3, 3, 0 sends two messages in all, as the
    // count below checks.
    GcSetLanguage(3);
    GcApiFlush(0, 0);
    ASSERT_TRUE(WaitIds(server, 22));
    GcSetLanguage(0);
    GcApiFlush(0, 0);
    ASSERT_TRUE(WaitIds(server, 22, 2));
    uint32_t count = 0;
    for (uint32_t id : server.Ids())
        count += id == 22;
    EXPECT_EQ(2u, count);
}

TEST_F(Gc, DataFileRefreshStoresOnlyWhatChecksOut) {
    AuthServerDouble server({});
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    // -1 means no transfer has ended yet, and 0 that one has ended.
    EXPECT_EQ(-1, GcGetDataFileState());
    // A transfer whose CRC is wrong leaves no file.
    server.SendRaw(std::vector<uint8_t>(kServerMsg23Bad, kServerMsg23Bad + sizeof kServerMsg23Bad));
    server.SendRaw(std::vector<uint8_t>(kServerMsg23End, kServerMsg23End + sizeof kServerMsg23End));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtDataFile); }));
    EXPECT_EQ(0, GcGetDataFileState());
    bool present = true;
    ReadId(10, 0, &present);
    EXPECT_FALSE(present);
    // One in two blocks is stored.
    s_events.clear();
    server.SendRaw(std::vector<uint8_t>(kServerMsg23a, kServerMsg23a + sizeof kServerMsg23a));
    server.SendRaw(std::vector<uint8_t>(kServerMsg23b, kServerMsg23b + sizeof kServerMsg23b));
    server.SendRaw(std::vector<uint8_t>(kServerMsg23End, kServerMsg23End + sizeof kServerMsg23End));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtDataFile); }));
    // Blocks a and b together make up kDataFile, which replaces the absent file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kDataFile), sizeof kDataFile), ReadId(10, 0, &present));
    EXPECT_TRUE(present);
}

// The chat filter's system list, from the message-of-the-day file, counts
// only once the account server's data file transfer has ended: here one
// that fails its check, so the file already held is the one read.
TEST_F(Gc, ChatFilterWaitsForTheMessageOfTheDayTransfer) {
    // The profile is UTF-16 with a byte-order mark, written where the data file lives, and it
    // makes "qqx" a suppressed word.
    const std::wstring profile = L"\xFEFF[ChatFilter]\r\nqqx=Suppress\r\n";
    WriteId(10, 0, profile.data(), uint32_t(profile.size() * sizeof(wchar_t)));
    CtFilterFree();
    // The filter asks GcGetMotdPending whether the transfer is still open. The hook is cleared at
    // the end so that other tests filter without it.
    CtFilterSetMotdPending(GcGetMotdPending);
    auto filter = [](const wchar_t* text) {
        wchar_t buffer[32];
        StrCopyW(buffer, text, 32);
        // Filtered in place in a 32-character buffer, so a longer text would be cut off by
        // StrCopyW.
        CtFilterText(buffer, 1);
        return std::wstring(buffer);
    };
    AuthServerDouble server({});
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    EXPECT_EQ(1u, GcGetMotdPending());
    // While pending is 1 the system list is not used, and the text passes unchanged.
    EXPECT_EQ(L"a qqx", filter(L"a qqx"));
    server.SendRaw(std::vector<uint8_t>(kServerMsg23Bad, kServerMsg23Bad + sizeof kServerMsg23Bad));
    server.SendRaw(std::vector<uint8_t>(kServerMsg23End, kServerMsg23End + sizeof kServerMsg23End));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtDataFile); }));
    EXPECT_EQ(0u, GcGetMotdPending());
    // Once the failed transfer ends, pending drops to 0 and the held profile's rule blanks the
    // whole line.
    EXPECT_EQ(L"", filter(L"a qqx"));
    CtFilterFree();
    CtFilterSetMotdPending(nullptr);
}

TEST_F(Gc, OverlongDataFileTransferIsDroppedAndTheFileKept) {
    WriteId(10, 0, kOldDataFile, sizeof kOldDataFile);
    AuthServerDouble server({});
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    // Nine blocks of 4096 bytes: more than any valid transfer.
    std::vector<uint8_t> block = {23, 0, 0x00, 0x10};
    block.resize(4 + 4096, 0x5A);
    for (int k = 0; k < 9; ++k)
        server.SendRaw(block);
    server.SendRaw(std::vector<uint8_t>(kServerMsg23End, kServerMsg23End + sizeof kServerMsg23End));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtDataFile); }));
    bool present = false;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kOldDataFile), sizeof kOldDataFile), ReadId(10, 0, &present));
    EXPECT_TRUE(Logged(L"data file transfer longer than"));
}

TEST_F(Gc, LastServerRecordAgeRule) {
    const struct {
        uint32_t age;
        bool used;
    } kCases[] = {{0, true}, {43199, true}, {43200, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.age);
        uint8_t record[28];
        ExeNetAddr a = Loopback(7001);
        // The record is the first 24 bytes of the address, then a 32-bit write time in seconds
        // from TimeGetSeconds2001.
        memcpy(record, &a, 24);
        // The age is exact only when the clock's second does not turn
        // between the write and the load: try again when it did.
        ExeNetAddr loaded;
        for (int attempt = 0; attempt < 5; ++attempt) {
            uint32_t now = TimeGetSeconds2001();
            uint32_t written = now - c.age;
            memcpy(record + 24, &written, 4);
            WriteId(2, 2, record, sizeof record);
            loaded = GcLastServerLoad();
            if (TimeGetSeconds2001() == now)
                break;
        }
        // A dropped record loads as an address with family 0.
        EXPECT_EQ(c.used, memcmp(&loaded, &a, 24) == 0);
        if (!c.used) {
            EXPECT_EQ(0, loaded.family);
        }
    }
    // A record that is no IPv4 address is no address.
    uint8_t record[28] = {};
    // Family 23 with a fresh time still loads as family 0: the age alone does not make it used.
    record[0] = 23;
    uint32_t now = TimeGetSeconds2001();
    memcpy(record + 24, &now, 4);
    WriteId(2, 2, record, sizeof record);
    EXPECT_EQ(0, GcLastServerLoad().family);
}

TEST_F(Gc, RefusedConnectionsRetryOnceThenReportNoAnswer) {
    // A port that was just free: connects are refused.
    ExeNetAddr closed;
    {
        // The double is gone once the block ends, so its port refuses connects.
        AuthServerDouble gone({});
        closed = gone.Address();
    }
    Start(closed);
    // Status 58 is what the client ends with after its one retry is refused too.
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 58; }));
    std::vector<std::wstring> lines = LogLines();
    uint32_t retries = 0;
    for (const auto& line : lines)
        retries += line.find(L"Retrying auth server connection") != std::wstring::npos;
    EXPECT_EQ(1u, retries);
    // A request then ends with 58.
    GcRequestValidation();
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtValidation); }));
    EXPECT_EQ(58u, EventsOf(kGcEvtValidation)[0].U32());
}

TEST_F(Gc, SecondConnectWhilePendingMakesNoSecondConnection) {
    AuthServerDouble server({});
    Start(server.Address());
    // Both calls come while the first connect is still pending, and the double counts one
    // connection.
    GcAuthConnect(1, nullptr);
    GcAuthConnect(0, nullptr);
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    EXPECT_EQ(1u, server.Connections());
}

TEST_F(Gc, FixedServerRefusesOtherFamilies) {
    ExeNetAddr a = Loopback(7002);
    a.family = 23;
    EXPECT_FALSE(GcConnSetFixedServer(&a));
    EXPECT_TRUE(Logged(L"GcConnSetFixedServer(): not an IPv4 address"));
}

TEST_F(Gc, HostNameOfTheAuthenticationServer) {
    wchar_t name[64];
    // With kParamFqdn set, the name ends in a dot. Clearing it drops the dot. The flag is left at
    // 0 for the tests that follow.
    ParamSetFlag(kParamFqdn, 1);
    GcAuthHostName(name, 64);
    EXPECT_EQ(0, wcsncmp(name, L"Auth1.", 6));
    EXPECT_EQ(L'.', name[wcslen(name) - 1]);
    ParamSetFlag(kParamFqdn, 0);
    GcAuthHostName(name, 64);
    EXPECT_NE(L'.', name[wcslen(name) - 1]);
}

}  // namespace

namespace {

// Both tables of the protocol against the double's own copy of them.
TEST_F(Gc, EveryMessageIsRegisteredWithItsFormat) {
    GcAuthRegister();
    AuthServerDouble::RegisterOnce();
    CMsgChannel* client = MsgChannelAcquire(kMsgProtocolAuth, kMsgSideClient, nullptr);
    CMsgChannel* server = MsgChannelAcquire(kMsgProtocolAuth, kMsgSideServer, nullptr);
    ASSERT_TRUE(client && server);
    uint32_t sendRows = 0, recvRows = 0;
    // Each id the server receives must be sent by the client in the same format, compared one
    // 4-byte word at a time, and the same holds the other way. Each message the client receives
    // needs a handler.
    for (uint32_t id = 0; id < 64; ++id) {
        SCOPED_TRACE(id);
        const MsgRecvRow* theirs = MsgChannelRecvRow(server, id);
        if (theirs) {
            ++sendRows;
            const MsgSendRow* ours = MsgChannelSendRow(client, id);
            ASSERT_EQ(theirs->wordCount, ours->wordCount);
            EXPECT_EQ(0, memcmp(theirs->format, ours->format, 4 * ours->wordCount));
        }
        const MsgRecvRow* received = MsgChannelRecvRow(client, id);
        if (received) {
            ++recvRows;
            const MsgSendRow* sent = MsgChannelSendRow(server, id);
            ASSERT_EQ(sent->wordCount, received->wordCount);
            EXPECT_EQ(0, memcmp(sent->format, received->format, 4 * sent->wordCount));
            EXPECT_TRUE(received->handler);
        }
    }
    // 42 client-sent and 28 client-received messages: a message added to one table but not the
    // double's would change these counts or fail the format check.
    EXPECT_EQ(42u, sendRows);
    EXPECT_EQ(28u, recvRows);
    MsgChannelRelease(client);
    MsgChannelRelease(server);
    GcAuthUnregister();
}

TEST_F(Gc, EventsForUnknownConnectionsAreIgnoredAndLogged) {
    GcSrvHook();
    for (uint32_t code : {kGcEvtConnClosed, kGcEvtConnDestroy, kGcEvtConnData}) {
        SCOPED_TRACE(code);
        // Only the data event carries a payload, the two bytes of "xy". EvtPost returns 1 for
        // each, and the unknown id 4242 is caught at dispatch, where it is logged.
        EXPECT_EQ(1u, EvtPost(context, 4242, code, "xy", code == kGcEvtConnData ? 2 : 0));
        EvtRunPosted(context);
        EXPECT_TRUE(Logged(L"GcSrvDispatch(): no connection 4242"));
    }
    GcSrvUnhook();
}

TEST_F(Gc, StoredMessagesAndTheirEnd) {
    AuthServerDouble server({});
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    // No messages: the end posts nothing.
    server.Send({19, 0});
    uint8_t key[16] = {1, 2, 3};
    // The third word packs two 16-bit values, 40000 and 90. The pointers are read by the double
    // during Send, and key, "Ada", "Bo" and "hello" live past that.
    server.Send({18, 5, (40000u << 0) | (90u << 16), uintptr_t(key), uintptr_t(L"Ada"), uintptr_t(L"Bo"),
                 uintptr_t(L"hello")});
    server.Send({19, 0});
    server.Send({19, 9});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtServerNotice); }));
    ASSERT_EQ(1u, EventsOf(kGcEvtStoredMessagesDone).size());
    // The end message after one stored message posts one event carrying 1.
    EXPECT_EQ(1u, EventsOf(kGcEvtStoredMessagesDone)[0].U32());
    ASSERT_EQ(1u, EventsOf(kGcEvtNewStoredMessage).size());
    EXPECT_EQ(std::vector<uint8_t>(key, key + 16), EventsOf(kGcEvtNewStoredMessage)[0].payload);
    EXPECT_EQ(9u, EventsOf(kGcEvtServerNotice)[0].U32());
    // The notice is sent last, so pumping until it arrives also covers the messages sent before
    // it.
    EXPECT_EQ(2056u, EventsOf(kGcEvtServerNotice)[0].payload.size());
    GcApi::CStoredMessage m;
    ASSERT_EQ(1u, GcGetStoredMessage(key, &m));
    EXPECT_EQ(5u, m.value);
    EXPECT_EQ(std::wstring(L"hello"), m.text);
    EXPECT_EQ(std::wstring(L"Bo"), m.name2);
}

}  // namespace

namespace {

TEST_F(Gc, ConnectionIdsSkipZeroWhenTheCounterWraps) {
    AuthServerDouble server({});
    // From 0xFFFFFFFF the next id would wrap to 0, which is skipped, so the connection gets 1.
    GcConnSetLastId(0xFFFFFFFFu);
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    uint32_t id = 0;
    GcAuthStatus(&id);
    EXPECT_EQ(1u, id);
}

TEST_F(Gc, TheLastServerIsTriedFirst) {
    AuthServerDouble a({}), b({});
    ExeNetAddr list[2] = {a.Address(), b.Address()};
    // The lookup gives both doubles, and the record names the preferred one. Connection counts add
    // up across rounds: after preferring b, a has 0 and b has 1; after preferring a, a has 1 and b
    // still 1.
    for (uint32_t preferred : {1u, 0u}) {
        SCOPED_TRACE(preferred);
        uint8_t record[28];
        memcpy(record, &list[preferred], 24);
        uint32_t now = TimeGetSeconds2001();
        memcpy(record + 24, &now, 4);
        WriteId(2, 2, record, sizeof record);
        GcConnSetLookedUp(list, 2);
        ASSERT_EQ(1u, GcApiStart(6112));
        started = true;
        AuthServerDouble& chosen = preferred ? b : a;
        ASSERT_TRUE(WaitIds(chosen, 35));
        ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
        Stop();
        EXPECT_EQ(preferred ? 0u : 1u, a.Connections());
        EXPECT_EQ(1u, b.Connections());
    }
}

}  // namespace

namespace {

TEST_F(Gc, MalformedConnectionEventsAreRefused) {
    GcSrvHook();
    // Kind 9 sent whole and cut to 2 bytes, and a connect payload of kind 7 sent whole and cut to
    // 8 bytes, are each refused at dispatch with the same log line.
    const uint32_t badKind = 9;
    GcConnectPayload payload = {};
    payload.kind = 7;
    const struct {
        uint32_t code;
        const void* data;
        uint32_t size;
    } kCases[] = {{kGcEvtConnFailed, &badKind, 4}, {kGcEvtConnFailed, &badKind, 2},
                  {kGcEvtConnected, &payload, sizeof payload}, {kGcEvtConnected, &payload, 8}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.size);
        EXPECT_EQ(1u, EvtPost(context, 0, c.code, c.data, c.size));
        EvtRunPosted(context);
        EXPECT_TRUE(Logged(L"GcSrvDispatch(): malformed connection event"));
    }
    GcSrvUnhook();
}

}  // namespace

namespace {

// The machine id stays with the computer's name, and survives a rename only
// once it was made three times.
TEST_F(Gc, MachineIdRecord) {
    wchar_t computer[17];
    OsGetComputerName(17, computer);
    // The record keeps a case-blind hash of the computer name, read here with room for 16
    // characters and a terminator.
    const uint32_t ownHash = StrHashNoCaseW(computer);
    const struct {
        uint32_t size, count, hash;
        bool kept;
        uint32_t countAfter;
    } kCases[] = {
        {24, 1, ownHash, true, 1},      {24, 3, ownHash ^ 1, true, 3}, {24, 2, ownHash ^ 1, false, 3},
        {23, 1, ownHash, false, 1},     {25, 5, ownHash, false, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.count);
        // Bytes 0 and 1 make the stored id differ from zero, so an id kept from the record can be
        // told from one made anew.
        uint8_t record[25] = {0xAB, 0xCD};
        memcpy(record + 16, &c.count, 4);
        memcpy(record + 20, &c.hash, 4);
        WriteId(2, 1, record, c.size);
        // The cached id is dropped so that GcGetMachineId reads the record just written.
        GcMachineIdForget();
        uint8_t id[16];
        GcGetMachineId(id);
        EXPECT_EQ(c.kept, memcmp(id, record, 16) == 0);
        bool present = false;
        std::string after = ReadId(2, 1, &present);
        if (c.kept) {
            EXPECT_EQ(c.size, after.size());
            continue;
        }
        // A replaced record is always written back as 24 bytes: the new id, the count and this
        // computer's hash.
        ASSERT_EQ(24u, after.size());
        EXPECT_EQ(0, memcmp(id, after.data(), 16));
        uint32_t count, hash;
        memcpy(&count, after.data() + 16, 4);
        memcpy(&hash, after.data() + 20, 4);
        EXPECT_EQ(c.countAfter, count);
        EXPECT_EQ(ownHash, hash);
    }
    GcMachineIdForget();
}

TEST_F(Gc, NewAccountBitsReplaceTheSetsAndTheTable) {
    AuthServerDouble server({});
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    const uint8_t content[8] = {1, 0, 0, 0, 0, 0, 0, 0x40};  // bit 62: the account rule applies
    const uint8_t features[8] = {2};
    // The table is read as 16-bit pairs of key and value: 7 gives 70 and 1 gives 10. The 8 sent
    // before it is its size in bytes.
    const uint8_t table[8] = {7, 0, 70, 0, 1, 0, 10, 0};
    server.Send({24, 0, uintptr_t(content), uintptr_t(features), 8, uintptr_t(table)});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtAccountBits); }));
    // The eight content bytes are read little-endian: byte 0 gives bit 0 and 0x40 in byte 7 gives
    // bit 62.
    EXPECT_EQ(0x4000000000000001ull, GcGetAccountContentBits(0));
    EXPECT_EQ(2ull, GcGetAccountFeatureBits(0));
    uint32_t c[2] = {1, 0x40000000}, f[2] = {2, 0};
    // Slot 1 must hold the slot-0 bits after AccountContentRule has run on them with the account
    // type.
    AccountContentRule(c, f, GcGetAccountType());
    EXPECT_EQ(c[0] | uint64_t(c[1]) << 32, GcGetAccountContentBits(1));
    EXPECT_EQ(10u, GcGetAccountTableValue(1));
    EXPECT_EQ(70u, GcGetAccountTableValue(7));
}

TEST_F(Gc, FriendNoticesBecomeEvents) {
    AuthServerDouble server({});
    Start(server.Address());
    ASSERT_TRUE(WaitIds(server, 35));
    ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    uint8_t member[16] = {5};
    server.Send({11, 3, uintptr_t(member), uintptr_t(L"Ann"), uintptr_t(L"Bea")});
    server.Send({12, 4, uintptr_t(L"Ann"), uintptr_t(L"hi there")});
    server.Send({32, 6, 0x1234, 7, 8, uintptr_t(L"Cy")});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtFriendStatus); }));
    Event entry = EventsOf(kGcEvtFriendEntry)[0];
    // The entry is 100 bytes: the 16-byte member id first and the value 3 at byte 96.
    ASSERT_EQ(100u, entry.payload.size());
    EXPECT_EQ(5, entry.payload[0]);
    EXPECT_EQ(3u, entry.U32(96));
    Event message = EventsOf(kGcEvtFriendMessage)[0];
    // 4 bytes, 40 bytes, then "hi there" and its terminator at two bytes a character: 4 + 40 + 18
    // = 62.
    EXPECT_EQ(4u + 40 + 2 * 9, message.payload.size());
    Event status = EventsOf(kGcEvtFriendStatus)[0];
    ASSERT_EQ(56u, status.payload.size());
    // The four numbers of message 32 land at bytes 40, 44, 48 and 52 of the 56-byte payload, with
    // 0x1234 last even though it is sent first.
    EXPECT_EQ(6u, status.U32(40));
    EXPECT_EQ(7u, status.U32(44));  // P2
    EXPECT_EQ(8u, status.U32(48));  // P3
    EXPECT_EQ(0x1234u, status.U32(52));
}

}  // namespace
