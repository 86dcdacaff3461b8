#pragma once
#include "GameServerDouble.h"
#include "GcGame.h"
#include "GcTestSupport.h"

#include "../Account/AuthMessageCases.inc"
#include "GameHelloCases.inc"

template <size_t N>
std::vector<uint8_t> V(const uint8_t (&a)[N]) {
    return std::vector<uint8_t>(a, a + N);
}

// The hand-off against two doubles: the authentication server (for the
// login that brings the game keys) and the game server, which the client
// reaches on its own port whatever port the address names. The game
// double's script answers the client's messages.
class GcGame : public GcTest {
protected:
    std::unique_ptr<AuthServerDouble> auth;
    std::unique_ptr<GameServerDouble> game;

    void StartWith(ServerDoubleScript gameScript = {}) { StartWith(GameServerDouble::Script{}, gameScript); }
    void StartWith(const GameServerDouble::Script& game_, ServerDoubleScript gameScript = {}) {
        AuthServerDouble::Script script;
        script.onMessage = [](AuthServerDouble& d, const AuthMessage& m) {
            if (m.id != 56)
                return;
            for (const auto& bytes : {V(kServerMsg20), V(kServerMsg7), V(kServerMsg22), V(kServerMsg17),
                                      V(kServerMsg27)})
                d.SendRaw(bytes);
        };
        auth = std::make_unique<AuthServerDouble>(script);
        game = std::make_unique<GameServerDouble>(game_, gameScript);
        ExeNetAddr server = auth->Address();
        ASSERT_TRUE(GcConnSetFixedServer(&server));
        ExeNetAddr gameAddress = game->Address();
        ASSERT_EQ(1u, GcApiStart(ExeAddrGetPort(&gameAddress)));
        started = true;
    }
    void Login() {
        ASSERT_TRUE(WaitIds(*auth, 35));
        ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
        GcAccountSetCredentials(L"Mixed@Example", L"secret-pass", L"Kestrel", nullptr);
        GcRequestSetLastSerial(40);  // the serial of the recorded replies
        GcPortalLoginRequest(kUserId, kToken, 0, L"Kestrel");
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
        ASSERT_EQ(0u, EventsOf(kGcEvtLogin)[0].U32());
    }
    // The travel reply's address: the double's host with another port.
    ExeNetAddr TravelAddress() {
        ExeNetAddr a = game->Address();
        ExeAddrSetPort(1, &a);
        return a;
    }
    void Connect() {
        ExeNetAddr a = TravelAddress();
        GcGameConnect(kHelloA, kHelloB, reinterpret_cast<const uint8_t*>(&a), kHelloC, kHelloD, kHelloE);
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtGameConnect); }));
        ASSERT_EQ(0u, EventsOf(kGcEvtGameConnect)[0].U32());
    }
    uint32_t Count(uint32_t id) {
        uint32_t n = 0;
        for (uint32_t x : game->Ids())
            n += x == id;
        return n;
    }
    bool PumpFor(uint32_t id, uint32_t count = 1) {
        return Pump([&] { return Count(id) >= count; });
    }
    void TearDown() override {
        Stop();
        game.reset();
        auth.reset();
        GcTest::TearDown();
    }
};
