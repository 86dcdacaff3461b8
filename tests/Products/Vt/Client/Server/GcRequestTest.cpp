#include "GcTestSupport.h"
#include <algorithm>

#include "AuthMessageCases.inc"

namespace {

template <size_t N>
std::vector<uint8_t> V(const uint8_t (&a)[N]) {
    return std::vector<uint8_t>(a, a + N);
}

// Requests against the double: a login first where the test needs one.
class GcRequests : public GcTest {
protected:
    AuthServerDouble::Script script;
    std::unique_ptr<AuthServerDouble> server;
    // Messages the script answers with a result: id -> result (serial taken
    // from the message).
    std::map<uint32_t, uint32_t> results;
    std::mutex resultsLock;
    bool endLoginWithAddress = false;
    // Character entries the login sends after its own two, as the server
    // writes them.
    std::vector<std::vector<uint8_t>> extraCharacters;

    void SetUp() override {
        GcTest::SetUp();
        script.onMessage = [this](AuthServerDouble& d, const AuthMessage& m) {
            if (m.id == 56) {
                for (const auto& bytes : {V(kServerMsg20), V(kServerMsg7), V(kServerMsg7b), V(kServerMsg22),
                                          V(kServerMsg17)})
                    d.SendRaw(bytes);
                for (const auto& bytes : extraCharacters)
                    d.SendRaw(bytes);
                if (endLoginWithAddress) {
                    uint8_t address[24] = {2};
                    d.Send({8, m.U32(0), 5, uintptr_t(address), 0});
                } else {
                    d.SendRaw(V(kServerMsg27));
                }
                return;
            }
            std::lock_guard<std::mutex> hold(resultsLock);
            auto it = results.find(m.id);
            if (it != results.end())
                d.Send({3, m.U32(0), it->second});
        };
    }
    void Connect() {
        server = std::make_unique<AuthServerDouble>(script);
        Start(server->Address());
        ASSERT_TRUE(WaitIds(*server, 35));
        ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
    }
    void Answer(uint32_t id, uint32_t result) {
        std::lock_guard<std::mutex> hold(resultsLock);
        results[id] = result;
    }
    void Login(uint32_t keepCharacter = 0) {
        GcAccountSetCredentials(L"Mixed@Example", L"secret-pass", L"Kestrel", nullptr);
        GcRequestSetLastSerial(40);
        GcPortalLoginRequest(kUserId, kToken, keepCharacter, L"Kestrel");
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
    }
    uint32_t Count(uint32_t id) {
        uint32_t n = 0;
        for (uint32_t x : server->Ids())
            n += x == id;
        return n;
    }
    void TearDown() override {
        Stop();
        server.reset();
        GcTest::TearDown();
    }
};

TEST_F(GcRequests, LoginFillsTheAccountStateAndWipesThePassword) {
    Connect();
    Login();
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg56, sizeof kClientMsg56));
    std::vector<Event> login = EventsOf(kGcEvtLogin);
    ASSERT_EQ(1u, login.size());
    ASSERT_EQ(sizeof(GcLoginResult), login[0].payload.size());
    GcLoginResult result;
    memcpy(&result, login[0].payload.data(), sizeof result);
    EXPECT_EQ(0u, result.result);
    EXPECT_EQ(std::wstring(L"Mixed@Example"), result.accountName);
    ASSERT_TRUE(HasEvent(kGcEvtAccountStatus));
    EXPECT_EQ(3u, EventsOf(kGcEvtAccountStatus)[0].U32());
    EXPECT_EQ(3u, GcGetAccountStatus());
    ASSERT_TRUE(HasEvent(kGcEvtLoggedIn));
    EXPECT_EQ(1u, EventsOf(kGcEvtLoggedIn).back().U32());
    EXPECT_EQ(1u, GcAuthIsLoggedIn());
    // The account reply's values.
    EXPECT_EQ(0, memcmp(kKey1, GcGetGameKey(1), 16));
    EXPECT_EQ(0, memcmp(kKey2, GcGetGameKey(2), 16));
    EXPECT_EQ(7u, GcGetAccountType());
    EXPECT_EQ(104u, GcGetAccountValueV());
    EXPECT_EQ(0x0000000500000003ull, GcGetAccountContentBits(0));
    EXPECT_EQ(0x9ull, GcGetAccountFeatureBits(0));
    const struct {
        uint16_t key, value;
    } kTable[] = {{2, 200}, {5, 500}, {9, 900}, {3, 0}, {10, 0}};
    for (const auto& c : kTable) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.value, GcGetAccountTableValue(c.key));
    }
    // The characters, by name.
    ASSERT_EQ(2u, GcGetCharacterCount());
    GcApi::CCharacter k;
    GcGetCharacterSummary(nullptr, &k);
    EXPECT_EQ(std::wstring(L"Kestrel"), k.name);
    EXPECT_EQ(0, memcmp(kCharacterId, k.id, 16));
    EXPECT_EQ(sizeof kCharacterData, k.dataSize);
    EXPECT_EQ(0, memcmp(kCharacterData, k.data, sizeof kCharacterData));
    EXPECT_EQ(12u, k.value);
    // The stored preferences.
    EXPECT_EQ(0, GcGetPreferenceState());
    std::vector<uint8_t> prefs(2048);
    prefs.resize(GcGetStoredPreferences(prefs.data(), 2048));
    EXPECT_EQ(V(kPreferences), prefs);
    // System information once, after the account reply.
    ASSERT_TRUE(WaitIds(*server, 15));
    EXPECT_EQ(1u, Count(15));
    EXPECT_EQ(92u, server->Messages().back().U32(0));
    // The password is gone and never reached the log.
    EXPECT_FALSE(GcAccountHoldsPassword());
    for (const std::wstring& line : LogLines())
        EXPECT_EQ(std::wstring::npos, line.find(L"secret-pass")) << line.c_str();
}

// The character screens show a character's name as a plain text argument:
// an entry whose name holds a character below U+000A is refused with a line
// and the list holds the others.
TEST_F(GcRequests, ACharacterWhoseNameATextArgumentCannotCarryIsRefused) {
    // Message 7 of the login's serial: the id, the value, the name counted
    // in characters, and no summary data.
    const auto entry = [](std::initializer_list<uint16_t> name) {
        std::vector<uint8_t> bytes = {0x07, 0x00, 0x29, 0x00, 0x00, 0x00};
        bytes.insert(bytes.end(), 16, 0);
        bytes.insert(bytes.end(), {0x0e, 0, 0, 0, uint8_t(name.size()), 0});
        for (uint16_t c : name)
            bytes.insert(bytes.end(), {uint8_t(c), uint8_t(c >> 8)});
        bytes.insert(bytes.end(), {0, 0});
        return bytes;
    };
    extraCharacters = {entry({'W', 1, 'n'}), entry({9, 'R', 'o'})};
    Connect();
    Login();
    const std::vector<std::wstring> lines = LogLines();
    EXPECT_EQ(2, std::count_if(lines.begin(), lines.end(), [](const std::wstring& line) {
                  return line.find(L"GcOnCharacterEntry(): a character whose name holds a character below U+000A") !=
                         std::wstring::npos;
              }));
    ASSERT_EQ(2u, GcGetCharacterCount());
    GcApi::CCharacter k;
    GcGetCharacterSummary(L"Kestrel", &k);
    EXPECT_EQ(std::wstring(L"Kestrel"), k.name);
}

TEST_F(GcRequests, LoginEndedByAnAddressTakesItsTerritory) {
    endLoginWithAddress = true;
    Connect();
    Login();
    EXPECT_EQ(0u, EventsOf(kGcEvtLogin)[0].U32());
    EXPECT_EQ(5, GcGetAccountTerritory());
    EXPECT_EQ(5, GcGetTerritory());
}

TEST_F(GcRequests, LoginKeepingTheCharacterSendsFriendStatus) {
    Connect();
    Login(1);
    ASSERT_TRUE(WaitIds(*server, 14));
    EXPECT_EQ(1u, server->Messages().back().U32(0));
}

TEST_F(GcRequests, OnlyTheFirstQueuedRequestAdvances) {
    Connect();
    GcRequestValidation();
    GcGetAccountValue();
    ASSERT_TRUE(WaitIds(*server, 23));
    // The second waits for the first: nothing of it is sent.
    Pump([] { return false; }, 300);
    EXPECT_EQ(0u, Count(53));
    Answer(53, 0);
    server->Send({3, server->Messages().back().U32(0), 0});
    ASSERT_TRUE(WaitIds(*server, 53));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtAccountValue); }));
    EXPECT_EQ(0u, EventsOf(kGcEvtValidation)[0].U32());
    EXPECT_EQ(8u, EventsOf(kGcEvtAccountValue)[0].payload.size());
}

// The exit waits for no reply, yet a store made on the way out behind a
// request still waiting (the character's summary behind the preferences)
// reaches the server before the connection ends; a request that stores
// nothing stays unsent, and none completes.
TEST_F(GcRequests, StoresWaitingTheirTurnGoOutAtTheExit) {
    Connect();
    Login();
    s_events.clear();
    GcRequestValidation();
    ASSERT_TRUE(WaitIds(*server, 23));
    GcRequestSetLastSerial(40);
    const uint8_t id[16] = {9};
    GcStoreCharacter(L"Kestrel", id, sizeof kCharacterData, kCharacterData);
    GcGetAccountValue();
    Pump([] { return false; }, 200);
    ASSERT_EQ(0u, Count(9));  // behind the validation, as any request
    Stop();
    ASSERT_TRUE(WaitIds(*server, 9));
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg9, sizeof kClientMsg9));
    EXPECT_EQ(0u, Count(53));
    EXPECT_TRUE(EventsOf(kGcEvtStoreCharacter).empty());
    EXPECT_TRUE(EventsOf(kGcEvtValidation).empty());
}

// The exit's start closes the context's queue to posts before the exit
// sends its last messages. The server's answer to a request still waiting,
// arriving in between, can then no longer be handed on; it is dropped and
// the connection kept, so the friend status and the store made on the way
// out still reach the server, and the connection ends only after them.
TEST_F(GcRequests, TheExitsLastMessagesGoOutThoughTheServerSpokeAsItBegan) {
    Connect();
    Login();
    GcRequestValidation();
    ASSERT_TRUE(WaitIds(*server, 23));
    const uint32_t validation = server->Messages().back().U32(0);
    GcRequestSetLastSerial(40);
    const uint8_t id[16] = {9};
    GcStoreCharacter(L"Kestrel", id, sizeof kCharacterData, kCharacterData);
    // The quit message's work: the queue ends with the shutdown.
    EvtQueuePushDefault(&context->posted, kEvtShutdown, 0, nullptr);
    server->Send({3, validation, 0});
    bool dropped = false;
    ASSERT_TRUE(server->WaitUntil([&] {
        dropped = dropped || Logged(L"dropped: the client is ending");
        return dropped || server->ClientGone();
    }));
    EXPECT_TRUE(dropped) << "the answer ended the connection";
    ASSERT_EQ(1u, GcSetFriendStatus(0));
    Stop();
    ASSERT_TRUE(server->WaitForId(9)) << testing::PrintToString(server->Ids());
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg9, sizeof kClientMsg9));
    const std::vector<AuthMessage> heard = server->Messages();
    const auto status = std::find_if(heard.begin(), heard.end(), [](const AuthMessage& m) { return m.id == 14; });
    ASSERT_NE(heard.end(), status);
    EXPECT_EQ(0u, status->U32(0));
    EXPECT_TRUE(server->WaitUntil([&] { return server->ClientGone(); }));
    EXPECT_FALSE(server->ParseFailed());
}

// A logout (the session reset, as the player quits from the map) lets the
// store still waiting its turn out before the requests are cancelled and
// the logout goes: the summary of the world just left is not lost.
TEST_F(GcRequests, StoresWaitingTheirTurnGoOutBeforeALogout) {
    Connect();
    Login();
    GcRequestValidation();
    ASSERT_TRUE(WaitIds(*server, 23));
    const uint8_t id[16] = {9};
    GcStoreCharacter(L"Kestrel", id, sizeof kCharacterData, kCharacterData);
    GcGetAccountValue();
    Pump([] { return false; }, 200);
    ASSERT_EQ(0u, Count(9));  // behind the validation
    s_events.clear();
    GcSessionReset();
    ASSERT_TRUE(WaitIds(*server, 13));
    const std::vector<uint32_t> ids = server->Ids();
    const auto store = std::find(ids.begin(), ids.end(), 9u);
    ASSERT_NE(ids.end(), store);
    EXPECT_LT(store - ids.begin(), std::find(ids.begin(), ids.end(), 13u) - ids.begin());
    EXPECT_EQ(0u, Count(53));
}

TEST_F(GcRequests, SerialsWrapPastZero) {
    Connect();
    GcRequestSetLastSerial(0xFFFFFFFFu);
    GcRequestValidation();
    ASSERT_TRUE(WaitIds(*server, 23));
    EXPECT_EQ(1u, server->Messages().back().U32(0));
    server->Send({3, 1, 0});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtValidation); }));
    GcRequestValidation();
    ASSERT_TRUE(WaitIds(*server, 23, 2));
    EXPECT_EQ(2u, server->Messages().back().U32(0));
}

TEST_F(GcRequests, ConnectionLostWhileWaitingEndsWithSevenAndIsLogged) {
    Connect();
    Login();
    s_events.clear();
    GcRequestValidation();
    ASSERT_TRUE(WaitIds(*server, 23));
    server->Stop();
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtValidation); }));
    EXPECT_EQ(7u, EventsOf(kGcEvtValidation)[0].U32());
    ASSERT_TRUE(HasEvent(kGcEvtLoggedIn));
    EXPECT_EQ(0u, EventsOf(kGcEvtLoggedIn)[0].U32());
    EXPECT_TRUE(Logged(L"Login server connection lost"));
    EXPECT_EQ(0u, GcAuthIsLoggedIn());
    // The keep-alive went with the connection.
    uint32_t due;
    EXPECT_FALSE(EvtTimerFirstDue(&context->timers, &due));
}

TEST_F(GcRequests, CancelMasks) {
    script.helloAfterIdentify = false;  // no connection becomes current: requests wait
    server = std::make_unique<AuthServerDouble>(script);
    Start(server->Address());
    ASSERT_TRUE(WaitIds(*server, 2));
    EXPECT_EQ(-1, GcAuthStatus(nullptr));
    GcRequestValidation();           // 0x80000003
    GcGetDistrictCounts(1, 2, 3);    // 0xC000000E
    GcGetAccountValue();             // 0x80000025
    GcRequestCancel(0x40000000);     // only the travel family; the queue is not run
    EXPECT_TRUE(EventsOf(kGcEvtDistrictCounts).empty());
    GcRequestRunAll();
    EXPECT_TRUE(EventsOf(kGcEvtDistrictCounts).empty());  // behind the first
    GcCancelRequests(0x0003);        // the low half names the validation
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtDistrictCounts); }));
    EXPECT_EQ(1u, EventsOf(kGcEvtValidation)[0].U32());
    EXPECT_EQ(1u, EventsOf(kGcEvtDistrictCounts)[0].U32());
    EXPECT_TRUE(EventsOf(kGcEvtAccountValue).empty());
    GcCancelRequests(0xDFFFFFFF);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtAccountValue); }));
    EXPECT_EQ(1u, EventsOf(kGcEvtAccountValue)[0].U32());
}

TEST_F(GcRequests, StorePreferencesSendsOnlyChanges) {
    Connect();
    EXPECT_EQ(0u, GcStorePreferences(4, "abcd"));  // before the login
    Login();
    Answer(32, 0);
    EXPECT_EQ(1u, GcStorePreferences(sizeof kPreferences, kPreferences));
    Pump([] { return false; }, 200);
    EXPECT_EQ(0u, Count(33));
    EXPECT_EQ(1u, GcStorePreferences(3, "xyz"));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtStorePreferences); }));
    EXPECT_EQ(0u, EventsOf(kGcEvtStorePreferences)[0].U32());
    EXPECT_EQ(0, GcGetPreferenceState());
    // The chunked form, against the outside table.
    GcRequestSetLastSerial(40);
    EXPECT_EQ(1u, GcStorePreferences(sizeof kPreferences, kPreferences));
    ASSERT_TRUE(WaitIds(*server, 32, 3));
    std::string plain = server->ClientPlain();
    EXPECT_TRUE(StreamHas(plain, kClientMsg33, sizeof kClientMsg33));
    EXPECT_TRUE(StreamHas(plain, kClientMsg32a, sizeof kClientMsg32a));
    EXPECT_TRUE(StreamHas(plain, kClientMsg32b, sizeof kClientMsg32b));
}

TEST_F(GcRequests, ContentPairsAndDistrictCountsFromTheirReplies) {
    Connect();
    GcRequestSetLastSerial(40);
    GcGetContentPairs();
    ASSERT_TRUE(WaitIds(*server, 21));
    // A reply of another kind for that serial changes nothing.
    server->SendRaw(V(kServerMsg26));
    server->SendRaw(V(kServerMsg14));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtContentPairs); }));
    Event pairs = EventsOf(kGcEvtContentPairs)[0];
    ASSERT_EQ(76u, pairs.payload.size());
    const uint32_t kPairs[] = {0, 66, 2, 1, 10, 2, 20, 0};
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(kPairs[k], pairs.U32(4 * k)) << k;

    GcRequestSetLastSerial(40);
    GcGetDistrictCounts(4, 5, 6);
    ASSERT_TRUE(WaitIds(*server, 11));
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg11, sizeof kClientMsg11));
    server->SendRaw(V(kServerMsg26));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtDistrictCounts); }));
    Event d = EventsOf(kGcEvtDistrictCounts)[0];
    ASSERT_EQ(64u, d.payload.size());
    // result, A, B, C, the total (index 11 counts only there), slots 0 and 10.
    EXPECT_EQ(0u, d.U32(0));
    EXPECT_EQ(4u, d.U32(4));
    EXPECT_EQ(5u, d.U32(8));
    EXPECT_EQ(6u, d.U32(12));
    EXPECT_EQ(21u, d.U32(16));
    EXPECT_EQ(5u, d.U32(20));
    EXPECT_EQ(7u, d.U32(20 + 40));
    EXPECT_EQ(0u, d.U32(24));
}

TEST_F(GcRequests, TravelFormsAndTerritory) {
    Connect();
    GcSetTerritory(3);
    GcRequestSetLastSerial(40);
    GcTravelDefault();
    ASSERT_TRUE(WaitIds(*server, 41));
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg41, sizeof kClientMsg41));
    // A new travel cancels the waiting one.
    GcRequestSetLastSerial(40);
    GcTravel(0x22, 1, 2, -3, L"Kestrel", kKey2, kKey1, 0);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtTravel); }));
    EXPECT_EQ(1u, EventsOf(kGcEvtTravel)[0].U32());
    ASSERT_TRUE(WaitIds(*server, 37));
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg37, sizeof kClientMsg37));
    uint8_t address[24] = {2, 0, 0x1B, 0x58, 127, 0, 0, 1};
    server->Send({9, 41, 8, 9, uintptr_t(address), 10});
    ASSERT_TRUE(Pump([&] { return EventsOf(kGcEvtTravel).size() == 2; }));
    Event t = EventsOf(kGcEvtTravel)[1];
    ASSERT_EQ(84u, t.payload.size());
    EXPECT_EQ(0u, t.U32());
    GcTravelReply reply;
    memcpy(&reply, t.payload.data() + 4, sizeof reply);
    EXPECT_EQ(3, reply.territory);
    EXPECT_EQ(8u, reply.x);
    EXPECT_EQ(0, memcmp(address, reply.address, 24));
    EXPECT_EQ(3, GcGetTerritory());
    EXPECT_TRUE(HasEvent(kGcEvtLoggedIn));
}

TEST_F(GcRequests, CharacterRequests) {
    Connect();
    Login();
    // Deleting the current character clears it before the reply.
    Answer(7, 0);
    GcDeleteCharacter(L"Kestrel");
    wchar_t name[20];
    GcGetCharacterName(name, 20);
    EXPECT_EQ(std::wstring(), name);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtDeleteCharacter); }));
    GcApi::CCharacter k;
    GcGetCharacterSummary(L"Kestrel", &k);
    EXPECT_EQ(3600u, k.state);
    // Storing summary data, against the outside table.
    Answer(9, 0);
    GcRequestSetLastSerial(40);
    uint8_t id[16] = {9};
    GcStoreCharacter(L"Kestrel", id, sizeof kCharacterData, kCharacterData);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtStoreCharacter); }));
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg9, sizeof kClientMsg9));
    GcGetCharacterSummary(L"Kestrel", &k);
    EXPECT_EQ(0u, k.state);
    EXPECT_EQ(9, k.id[0]);
    // Renaming.
    Answer(42, 0);
    GcRenameCharacter(L"Wren", L"Robin");
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtRenameCharacter); }));
    GcGetCharacterSummary(L"Robin", &k);
    EXPECT_EQ(std::wstring(L"Robin"), k.name);
    EXPECT_EQ(0u, k.value);
    // The look-up goes lower-cased.
    Answer(24, 0);
    GcRequestSetLastSerial(40);
    GcLookUpAccount(L"Mixed.Case@Example");
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLookUpAccount); }));
    EXPECT_TRUE(StreamHas(server->ClientPlain(), kClientMsg24, sizeof kClientMsg24));
}

TEST_F(GcRequests, ServerResultsReachTheEvent) {
    Connect();
    GcRequestSetLastSerial(40);
    GcRequestValidation();
    ASSERT_TRUE(WaitIds(*server, 23));
    // Replies for serials that no request has change nothing.
    for (uint32_t serial : {0u, 40u, 42u, 0xFFFFFFFFu})
        server->Send({3, serial, 99});
    server->Send({27, 42, 1, 2, 98});
    Pump([] { return false; }, 200);
    EXPECT_FALSE(HasEvent(kGcEvtValidation));
    server->Send({3, 41, 23});
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtValidation); }));
    EXPECT_EQ(23u, EventsOf(kGcEvtValidation)[0].U32());
    s_events.clear();
    Answer(23, 23);
    GcRequestValidation();
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtValidation); }));
    EXPECT_EQ(23u, EventsOf(kGcEvtValidation)[0].U32());
}

}  // namespace

namespace {

// Every request sends its message and ends with its event, whose payload
// is the result and the request's reply area.
TEST_F(GcRequests, EveryRequestPostsItsEventWithItsSize) {
    script.onMessage = [](AuthServerDouble& d, const AuthMessage& m) {
        if (m.id >= 5 && m.id != 13 && m.id != 14 && m.id != 15 && m.id != 22 && m.id != 33 && m.id != 35)
            d.Send({3, m.U32(0), 0});
    };
    Connect();
    static const uint8_t id[16] = {1};
    static const wchar_t* const details[7] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g"};
    const struct {
        const char* name;
        void (*create)();
        uint32_t message, event, size;
    } kCases[] = {
        {"change name", [] { GcChangeAccountName(L"New", L"pw"); }, 5, 16, 260},
        {"validation", [] { GcRequestValidation(); }, 23, 17, 4},
        {"look up", [] { GcLookUpAccount(L"x"); }, 24, 18, 132},
        {"password", [] { GcChangePassword(L"old", L"new"); }, 25, 19, 132},
        {"set details", [] { GcSetAccountDetails(details); }, 40, 23, 4},
        {"get details", [] { GcGetAccountDetails(); }, 34, 24, 380},
        {"pairs", [] { GcGetContentPairs(); }, 21, 25, 76},
        {"delete", [] { GcDeleteCharacter(L"Nobody"); }, 7, 33, 44},
        {"play", [] { GcPlayCharacter(L"Nobody"); }, 10, 35, 88},
        {"store", [] { GcStoreCharacter(L"Nobody", id, 3, "abc"); }, 9, 36, 112},
        {"rename", [] { GcRenameCharacter(L"A", L"B"); }, 42, 37, 84},
        {"rename 2", [] { GcRenameCharacter2(L"A", L"B"); }, 55, 203, 84},
        {"friend list", [] { GcFriendSetList(id, L"F", 1); }, 12, 38, 104},
        {"friend add", [] { GcFriendAdd(L"F", L"G", 2); }, 26, 38, 104},
        {"friend rename", [] { GcFriendRename(id, L"F"); }, 27, 39, 60},
        {"value", [] { GcGetAccountValue(); }, 53, 193, 8},
        {"code", [] { GcSendLoginCode(L"123456"); }, 50, 191, 4},
        {"districts", [] { GcGetDistrictCounts(1, 2, 3); }, 11, 27, 64},
        {"travel", [] { GcTravelDefault(); }, 41, 29, 84},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_events.clear();
        c.create();
        ASSERT_TRUE(WaitIds(*server, c.message, Count(c.message) + 1));
        ASSERT_TRUE(Pump([&] { return HasEvent(c.event); }));
        Event e = EventsOf(c.event)[0];
        EXPECT_EQ(c.size, e.payload.size());
        EXPECT_EQ(0u, e.U32());
    }
    // A new name goes as it is; the current name goes empty.
    const uint32_t kNameAt = 4 + 4 + 4 + 20 + 20;
    std::vector<AuthMessage> sent = server->Messages();
    auto first = std::find_if(sent.begin(), sent.end(), [](const AuthMessage& x) { return x.id == 5; });
    ASSERT_NE(sent.end(), first);
    EXPECT_EQ(std::wstring(L"New"), first->Text(kNameAt, 64));
    GcAccountSetCredentials(L"Same", L"pw", nullptr, nullptr);
    GcChangeAccountName(L"Same", L"pw");
    ASSERT_TRUE(WaitIds(*server, 5, 2));
    AuthMessage last = server->Messages().back();
    EXPECT_EQ(5u, last.id);
    EXPECT_EQ(std::wstring(), last.Text(kNameAt, 64));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtChangeAccountName); }));
}

TEST_F(GcRequests, CreateAccountSendsTheEmailAndTheUnsaltedDigest) {
    Connect();
    // hashlib.sha1(password.encode('utf-16-le') + folded.encode('utf-16-le'))
    // with only A-Z folded: "mixed.\u00c9x@example.com" (str.lower() would
    // also fold the accented letter and give another digest).
    static const uint8_t kDigest[20] = {0x7e, 0xfb, 0xc5, 0xeb, 0xf2, 0xeb, 0xf0, 0x94, 0xcf, 0x94,
                                        0x9b, 0x14, 0x35, 0x32, 0x6b, 0x3f, 0x00, 0xe0, 0xe6, 0xce};
    Answer(4, 0);
    GcCreateAccount(L"Mixed.\u00c9X@Example.COM", L"Seven77pass");
    ASSERT_TRUE(WaitIds(*server, 4));
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtCreateAccount); }));
    AuthMessage sent;
    for (const AuthMessage& m : server->Messages())
        if (m.id == 4)
            sent = m;
    ASSERT_GE(sent.record.size(), 12u + 20u + 128u);
    EXPECT_EQ(0, memcmp(kDigest, sent.record.data() + 12, 20));
    EXPECT_EQ(std::wstring(L"Mixed.\u00c9X@Example.COM"), sent.Text(32, 64));
    EXPECT_EQ(0u, EventsOf(kGcEvtCreateAccount)[0].U32());
    // The password is never written to the log.
    for (const std::wstring& line : LogLines())
        EXPECT_EQ(std::wstring::npos, line.find(L"Seven77pass")) << testing::PrintToString(line);
}

TEST_F(GcRequests, CreateAccountRefusedOrCancelled) {
    Connect();
    Answer(4, 29);
    GcCreateAccount(L"a@b.c", L"Seven77pass");
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtCreateAccount); }));
    EXPECT_EQ(29u, EventsOf(kGcEvtCreateAccount)[0].U32());
    s_events.clear();
    // Kind 0 cancels a creation still on its way: result 1.
    {
        std::lock_guard<std::mutex> hold(resultsLock);
        results.erase(4);
    }
    GcCreateAccount(L"a@b.c", L"Seven77pass");
    GcCancelRequests(0);
    ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtCreateAccount); }));
    EXPECT_EQ(1u, EventsOf(kGcEvtCreateAccount)[0].U32());
}

}  // namespace
