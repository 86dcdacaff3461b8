#include "CiCliTestSupport.h"
#include "CinematicMsg.h"
#include "GcGameTestSupport.h"

// The cinematic formats end to end: what the game server sends reaches the
// cinematic client's routines with every field, an empty chunk included,
// and the client's response arrives as the server reads it.

namespace {

class CinematicMsgWire : public GcGame {
protected:
    // The connection's set makes no contexts; the cinematic client comes
    // from a full set made beside it.
    PropContext* full = nullptr;

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterCinematicRows();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* cinematic = PropGet(kPropSlotCinematic);
        ExeThreadSetSlots(props);
        PropSet(kPropSlotCinematic, cinematic);
        CiCliHeard::Start();
    }
    void TearDown() override {
        Stop();
        CiCliReset();
        CiCliHeard::Stop();
        PropSet(kPropSlotCinematic, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }
    static CinematicScript* Script() {
        auto* c = static_cast<CiCliContext*>(PropGet(kPropSlotCinematic));
        return c ? c->script : nullptr;
    }
};

}  // namespace

TEST_F(CinematicMsgWire, TheServersMessagesReachTheClientWithTheirFields) {
    StartWith();
    Connect();
    CinematicScriptWriter w;
    w.Wait(0, 1000, 0xCAFE);
    const uint8_t none = 0;
    game->Send({0x106, uintptr_t(w.bytes.size()), uintptr_t(w.bytes.data())});
    game->Send({0x106, 0, uintptr_t(&none)});
    game->Send({0x104, 5, 0x1234, uintptr_t(L"Mira")});
    game->Send({0x105});
    game->Send({0x101, 9, 250});
    ASSERT_TRUE(Pump([] { return CiCliHeard::lines.size() >= 3; }));
    EXPECT_EQ((std::vector<std::string>{"camera", "begin 1", "bytes 9 250"}), CiCliHeard::Take());
    CinematicScript* s = Script();
    ASSERT_TRUE(s);
    ASSERT_EQ(1u, s->commands.count);
    EXPECT_EQ(0xCAFEu, s->commands[0].words[4]);
    const CiScript::CCharToken* c = CiScriptFindCharacter(s, 5);
    ASSERT_TRUE(c);
    EXPECT_EQ(0x1234u, c->agent);
    EXPECT_STREQ(L"Mira", CiScriptPoolString(s, c->name));

    CiCliSendResponse();
    ASSERT_TRUE(PumpFor(0x69));
    for (const AuthMessage& m : game->Messages()) {
        if (m.id == 0x69)
            EXPECT_EQ(4u, m.record.size());
    }
}

// An empty byte array reaches the routine as count 0: the script builds
// from no bytes at all.
TEST_F(CinematicMsgWire, AnEmptyChunkArrivesAsCountZero) {
    StartWith();
    Connect();
    const uint8_t none = 0;
    game->Send({0x106, 0, uintptr_t(&none)});
    game->Send({0x103, 1});
    ASSERT_TRUE(Pump([] { return CiCliHeard::lines.size() >= 4; }));
    // The empty chunk built an empty script; 0x103 replaced it.
    EXPECT_EQ((std::vector<std::string>{"end", "camera", "begin 0", "skippable"}), CiCliHeard::Take());
    ASSERT_TRUE(Script());
    EXPECT_EQ(0u, Script()->commands.count);
}
