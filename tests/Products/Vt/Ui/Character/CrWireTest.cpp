#include "../../Client/Server/GcGameTestSupport.h"
#include "ChCli.h"
#include "CrContext.h"
#include "CrTestSupport.h"
#include "FrBroadcast.h"
#include "GameServerCharRows.h"
#include "ItCli.h"
#include "MsCli.h"
#include <cstring>

// Creation's requests over a game connection to the game server double:
// the profession (102), dye (138) and creation (145) messages as the server
// decodes them, and its answers (0xB8, 0x18D, 0x190) coming back as the
// events that the creation root hands to the context. The clock is the
// system's: waits are bounded pumps, never timed checks.
namespace {


constexpr uint32_t kAgent = 9;

class CrWire : public GcGame {
protected:
    // The connection's set makes no contexts; the client libraries come
    // from a full set made beside it.
    PropContext* full = nullptr;
    static constexpr uint32_t kSlots[] = {kPropSlotText, kPropSlotMission, kPropSlotItem, kPropSlotCharacter};
    static constexpr uint32_t kCodes[] = {uint32_t(kChCliEventProfessions.code), uint32_t(kMsCliEventBlock.code),
                                          uint32_t(kMsCliEventCreateRefused.code)};
    CrServices services{};
    CCrContext* context = nullptr;
    static inline CCrContext* s_context = nullptr;
    static inline std::vector<std::string> heard;

    // The creation root's part: the player's profession goes to the
    // context, the creation answers are kept.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        if (code == kChCliEventProfessions.code) {
            const auto* words = reinterpret_cast<const uint32_t*>(wparam);
            if (s_context && words[0] == kAgent)
                CrContextOnProfession(s_context, words[1]);
            return;
        }
        if (code == kMsCliEventBlock.code) {
            const auto* e = reinterpret_cast<const MsCliBlockEvent*>(wparam);
            std::string line = "created " + std::to_string(e->block[0]) + " " + std::to_string(e->value) + " " +
                               std::to_string(e->count);
            for (const wchar_t* c = e->name; c && *c; ++c)
                line += char(*c);
            heard.push_back(line);
            return;
        }
        heard.push_back("refused " + std::to_string(wparam));
    }

    void SetUp() override {
        GcGame::SetUp();
        GameServerCharRowsRegister();
        GameServerDouble::RegisterItemRows();
        GameServerDouble::RegisterMissionRows();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* slots[std::size(kSlots)];
        for (size_t i = 0; i < std::size(kSlots); ++i)
            slots[i] = PropGet(kSlots[i]);
        ExeThreadSetSlots(props);
        for (size_t i = 0; i < std::size(kSlots); ++i)
            PropSet(kSlots[i], slots[i]);
        heard.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
        // The wire's three sends are the client's own; the rest recorded.
        services = CrTest::kServices;
        services.sendProfession = CrRealServices().sendProfession;
        services.sendDye = CrRealServices().sendDye;
        services.sendCreate = CrRealServices().sendCreate;
        services.playerAgent = [] { return kAgent; };
        CrSetServices(&services);
        CrTest::s_sent.clear();
        CrTest::s_random.clear();
        CrTest::s_randomAt = 0;
    }
    void TearDown() override {
        s_context = nullptr;
        if (context)
            CrContextDestroy(context);
        CrSetServices(nullptr);
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        Stop();
        for (uint32_t slot : kSlots)
            PropSet(slot, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
        heard.clear();
    }
    // The double answers each profession request with the profession asked
    // for, as the creation instance does.
    void Connected() {
        GameServerDouble::Script script;
        script.onMessage = [](GameServerDouble& d, const AuthMessage& m) {
            if (m.id == 0x66)
                d.Send({0xB8, kAgent, m.U32(1), 0, 0});
        };
        StartWith(script);
        Connect();
        context = CrContextCreate(0);
        s_context = context;
    }
    std::vector<AuthMessage> Decoded(uint32_t id) {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : game->Messages())
            if (m.id == id)
                out.push_back(m);
        return out;
    }
};

TEST_F(CrWire, ProfessionRequestsAndDyesReachTheServerAndItsAnswerComesBack) {
    Connected();
    CrContextStartRoleplaying(context);
    CrContextSetChapter(context, 3);
    ASSERT_EQ(1u, context->waiting);
    ASSERT_TRUE(PumpFor(0x8A, 7));
    ASSERT_TRUE(Pump([&] { return context->waiting == 0; }));
    ASSERT_FALSE(game->ParseFailed());
    std::vector<AuthMessage> p = Decoded(0x66);
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(3u, p[0].U32(0));  // the chapter
    EXPECT_EQ(1u, p[0].U32(1));  // the profession
    // The outfit's slots in slot order, each with its colour.
    const std::vector<AuthMessage> d = Decoded(0x8A);
    ASSERT_EQ(7u, d.size());
    static const uint32_t kEquip[] = {4, 2, 3, 6, 5, 0, 1};
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kEquip[i], d[i].U32(0));
        EXPECT_EQ(CrContextGetSlotColour(context, i), d[i].U32(1));
    }

    // Professions clicked through quickly: only the last leaves once the
    // answer is in and the spacing has passed.
    CrContextQueueProfession(context, 9);
    CrContextQueueProfession(context, 10);
    CrContextQueueProfession(context, 4);
    ASSERT_TRUE(Pump([&] {
        CrContextPoll(context);
        return context->profession == 4 && context->waiting == 0 && CrContextIsIdle(context);
    }));
    p = Decoded(0x66);
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(4u, p.back().U32(1));
    for (const AuthMessage& m : p)
        EXPECT_NE(10u, m.U32(1)) << "a profession clicked past is never asked for";
}

TEST_F(CrWire, TheCreationGoesOutAndBothAnswersComeBack) {
    Connected();
    const uint32_t word = CrContextGetAppearance(context);
    uint8_t value[8] = {};
    std::memcpy(value, &word, 4);
    CrGetServices()->sendCreate(L"Bea", value);
    ASSERT_TRUE(PumpFor(0x91));
    ASSERT_FALSE(game->ParseFailed());
    const AuthMessage c = Decoded(0x91).back();
    ASSERT_EQ(4u + 40u + 8u, c.record.size());
    EXPECT_EQ(L"Bea", c.Text(4, 3));
    EXPECT_EQ(0, c.record[4 + 6]) << "the name ends there";
    uint32_t sentWord = 0, second = 1;
    std::memcpy(&sentWord, c.record.data() + 44, 4);
    std::memcpy(&second, c.record.data() + 48, 4);
    EXPECT_EQ(word, sentWord);
    EXPECT_EQ(0u, second);

    static const uint32_t kBlock[4] = {21, 22, 23, 24};
    static const uint8_t kData[64] = {6, 0, 1};
    game->Send({0x18D, reinterpret_cast<uintptr_t>(kBlock), reinterpret_cast<uintptr_t>(L"Bea"), 5, 64,
                reinterpret_cast<uintptr_t>(kData)});
    game->Send({0x190, 31});
    ASSERT_TRUE(Pump([] { return heard.size() >= 2; }));
    EXPECT_EQ("created 21 5 64Bea", heard[0]);
    EXPECT_EQ("refused 31", heard[1]);
}

}  // namespace
