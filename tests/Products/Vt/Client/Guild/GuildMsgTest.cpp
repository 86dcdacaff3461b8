#include "GameSendCheck.h"
#include "GcGameTestSupport.h"
#include "GuCliLocal.h"
#include "GuCliTestSupport.h"
#include "GuildMsg.h"
#include "MsCli.h"
#include "Prop.h"

// The guild formats end to end: what the guild client sends arrives as the
// game server reads it, and what the server sends reaches the guild
// client's routines with every field.

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

Bytes N(uint32_t v) {
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}
Bytes T(const std::wstring& text, uint32_t units) {
    Bytes b(2 * units, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t c = uint16_t(text[i]);
        memcpy(b.data() + 2 * i, &c, 2);
    }
    return b;
}

const uint8_t kGuild[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class GuildMsgWire : public GcGame {
protected:
    // The connection's set makes no contexts; the guild client, the text
    // its chat line builds and the mission client's character name come
    // from a full set made beside it.
    PropContext* full = nullptr;
    static constexpr uint32_t kSlots[] = {kPropSlotText, kPropSlotGuild, kPropSlotMission};

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterGuildRows();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* objects[std::size(kSlots)];
        for (size_t i = 0; i < std::size(kSlots); ++i)
            objects[i] = PropGet(kSlots[i]);
        ExeThreadSetSlots(props);
        for (size_t i = 0; i < std::size(kSlots); ++i)
            PropSet(kSlots[i], objects[i]);
        GuCliHeard::Start();
    }
    void TearDown() override {
        Stop();
        GuCliHeard::Stop();
        for (uint32_t slot : kSlots)
            PropSet(slot, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }
};

}  // namespace

// Every send function's record as the server parses it: the transaction id
// first whatever the arguments' order, numbers cut to their field's width,
// texts to their field with the terminator.
TEST_F(GuildMsgWire, EverySentFormatArrivesWhole) {
    const struct {
        uint32_t id;
        void (*send)();
        std::vector<Bytes> fields;
    } kCases[] = {
        {0xBA, [] { GuCliSendBA(std::wstring(30, L'a').c_str(), 1); }, {N(1), T(std::wstring(19, L'a'), 20)}},
        {0xBB, [] { GuCliSendBB(L"Leader", 2); }, {N(2), T(L"Leader", 20)}},
        {0xBC, [] { GuCliSendBC(std::wstring(40, L'c').c_str(), 0x102, 0xA1B2C3D4); },
         {N(0xA1B2C3D4), T(std::wstring(31, L'c'), 32), N(2)}},
        {0xBD, [] { GuCliSendBD(kGuild, 1, 4); }, {N(4), Bytes(kGuild, kGuild + 16), N(1)}},
        {0xBE, [] { GuCliSendBE(kGuild, 2, 5); }, {N(5), Bytes(kGuild, kGuild + 16), N(2)}},
        {0xBF, [] { GuCliSendBF(L"Member", 6); }, {N(6), T(L"Member", 20)}},
        {0xC0, [] { GuCliSendC0(0x12345, 7); }, {N(7), N(0x2345)}},
        {0xC1, [] { GuCliSendC1(L"Rank", 8); }, {N(8), T(L"Rank", 20)}},
        {0xC2, [] { GuCliSendC2(9); }, {N(9)}},
        {0xC3, [] { GuCliSendC3(10); }, {N(10)}},
        {0xC4, [] { GuCliSendC4(L"Kick", 11); }, {N(11), T(L"Kick", 20)}},
        {0xC5, [] { GuCliSendC5(std::wstring(300, L'n').c_str(), 12); }, {N(12), T(std::wstring(255, L'n'), 256)}},
        {0xC6, [] { GuCliSendC6(L"Cape", 2, 0x0BADF00D); }, {N(0x0BADF00D), N(2), T(L"Cape", 32)}},
    };
    StartWith();
    Connect();
    for (const auto& k : kCases)
        k.send();
    ASSERT_TRUE(PumpFor(0xC6));
    ExpectGameSendsDecoded(*game, kCases, 0xBA, 0xC6);
}

// Every server format reaches its routine with its fields: a walk through
// a guild's life that touches each message once.
TEST_F(GuildMsgWire, EveryReceivedFormatReachesItsRoutine) {
    const uint8_t own[16] = {1}, ally[16] = {2}, inviting[16] = {4};
    const std::wstring longest(255, L'x');
    const auto p = [](const void* x) { return reinterpret_cast<uintptr_t>(x); };
    const struct {
        std::vector<uintptr_t> words;
        Lines heard;
    } kSteps[] = {
        {{0x124, 2, p(own), p(L"Own"), p(L"TAG"), 50, 3, 1, 2, 3, 4, 5, 0x1234, 7, 1, 100, 4, 5, 6, 2},
         {"event ce 2"}},
        {{0x123, 3, p(ally), p(L"Ally"), p(L"AL"), 20, 1, 2, 3, 4, 5, 6, 7, 1, 50, 1}, {"event cf 3"}},
        {{0x11B, 2, p(own), 5}, {"event c9 Own TAG 1 2 3 4 5 4660 7"}},
        {{0x119, 3, p(ally), 3, 9}, {"event c7 2", "event c6 entry 3 value 9 role 3"}},
        {{0x11A, p(ally)}, {"event c7 3", "event c6 entry 2 value 0 role 3"}},
        {{0x11D, 5, 1, 0, 7, p(L"Holder"), p(L"HT"), 1, 2, 3, 4, 5, 6, 7}, {}},
        {{0x11E, 9, 4}, {"event cb"}},
        {{0x11F}, {"event cc"}},
        {{0x120, 4}, {"event cd 4"}},
        {{0x121, 2, 11}, {"event d0 11"}},
        {{0x122, 12, p(L"Log")}, {"event d1 12 Log #0"}},
        {{0x125, 2, 0, 300}, {"event d2 0 300"}},
        {{0x126, p(inviting), p(L"Inv"), p(L"IV"), p(L"Inviter"), 1, 2, 1}, {"event d3 slot 1 kind 1 Inv"}},
        {{0x127, p(inviting), 1}, {"event d4 1"}},
        {{0x128, 2, 13}, {"event db 13"}},
        {{0x129, 2, 60}, {"event d5 2 60"}},
        {{0x12A, p(L"Ann"), p(L"Annie"), p(L"C"), p(L"text"), 0, 1, 2, 3, 4}, {"event d6 Ann"}},
        {{0x12C, p(L"Anna")}, {}},
        {{0x12E, 0, p(L"new")}, {}},
        {{0x12F, 5, 6}, {}},
        {{0x130, 5}, {}},
        {{0x12D, p(L"Ann")}, {"event d8 Ann 3"}},
        {{0x131, 100}, {"event d9 100"}},
        // The longest announcement and author the fields carry.
        {{0x132, p(longest.c_str()), p(L"NameOfNineteenChars")},
         {"chat 10", "event da " + std::string(255, 'x') + " NameOfNineteenChars"}},
        {{0x133, 2, 14}, {"event dc 14"}},
        {{0x135, 77, 8}, {"event dd 77 8"}},
        {{0x136, 5}, {}},
        {{0x137}, {"event de"}},
    };
    StartWith();
    Connect();
    Lines expected;
    for (const auto& k : kSteps) {
        game->Send(k.words);
        expected.insert(expected.end(), k.heard.begin(), k.heard.end());
    }
    // Messages run in order: once the last step's lines are in, every
    // earlier routine has run.
    ASSERT_TRUE(Pump([&] { return GuCliHeard::lines.size() >= expected.size(); }));
    EXPECT_EQ(expected, GuCliHeard::Take());
    // What the routines kept, field by field.
    EXPECT_EQ(11u, GuCliGetGuildValueV(2));
    EXPECT_EQ(13u, GuCliGetGuildValueT(2));
    EXPECT_EQ(14u, GuCliGetGuildValueU(2));
    EXPECT_EQ(3u, GuCliGetGuildValueW(2));
    EXPECT_EQ(1u, GuCliGetGuildFlag2(3));
    EXPECT_EQ(4u, GuCliGetOwnRank());
    EXPECT_EQ(100u, GuCliGetGuildHallMap());
    EXPECT_EQ(5u, GuCliGetHighestNotice());
    const GuildClient::LocationHolder* h = GuCliFindLocationHolder(5);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1u, h->valueA);
    EXPECT_EQ(7u, h->valueB);
    EXPECT_STREQ(L"Holder", h->name);
    const GuildClient::Member* m = GuCliGetContext()->members.data[1];
    ASSERT_NE(nullptr, m);
    EXPECT_STREQ(L"Anna", m->displayName);
    EXPECT_STREQ(L"new", m->text);
    EXPECT_EQ(5u, m->valueA);
    EXPECT_EQ(6u, m->valueC);
    EXPECT_EQ(5u, m->category);

    // A member leaves; then the messages without fields: leaving the guild
    // and the guild's end.
    game->Send({0x12B, p(L"Ann")});
    game->Send({0x11C});
    game->Send({0x134});
    ASSERT_TRUE(Pump([&] { return GuCliHeard::lines.size() >= 5; }));
    EXPECT_EQ((Lines{"event d7 1", "event c8", "event ca", "event c8", "event ca"}), GuCliHeard::Take());
    EXPECT_EQ(0u, GuCliGetOwnGuildIndex());
    EXPECT_EQ(0u, GuCliGetHighestNotice());
}
