/*
 * Runs the mission message unit end to end over a test game connection with a game-server double.
 * Client sends are compared with the records the server decodes. Each server message is checked
 * through the broadcasts the client raises. Further tests cover district-number limits, the music
 * theme's mapping to the sound state, and the unit's format rows against the server's.
 * MissionMsgWire listens to a fixed list of broadcast codes and turns each broadcast into a text
 * line in heard, so tests compare ordered strings.
 */
#include "AvMusic.h"
#include "ConstTableSwap.h"
#include "FrBroadcast.h"
#include "GameSendCheck.h"
#include "GcGameTestSupport.h"
#include "LogLines.h"
#include "MissionMsg.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "Prop.h"
#include "PyCli.h"
#include "SndApi.h"
#include "SndMusic.h"
#include "TextApi.h"
#include <string>

// The mission formats end to end: what the map client sends arrives as
// the game server reads it, and every message the server sends reaches
// its routine with its fields.

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the 4 bytes of v in host order, as one expected numeric field.
Bytes N(uint32_t v) {
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}
// Pads text with zero units up to units. For example, 19 'n's in 20 units is 38 bytes of 'n' plus
// a two-byte zero terminator.
Bytes T(const std::wstring& text, uint32_t units) {
    Bytes b(2 * units, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t c = uint16_t(text[i]);
        memcpy(b.data() + 2 * i, &c, 2);
    }
    return b;
}
// A float's bit pattern as a word, since message words carry only integers.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}
// Text and array fields go into a sent word list as their pointer.
uintptr_t P(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

class MissionMsgWire : public GcGame {
protected:
    // The connection's set makes no contexts; the libraries the routines
    // reach come from a full set made beside it.
    PropContext* full = nullptr;
    // The four slots copied from the full set into the connection's set.
    static constexpr uint32_t kSlots[] = {kPropSlotText, kPropSlotMission, kPropSlotParty, kPropSlotItem};
    // Static because Receive is registered as a plain function and has no object to write to.
    static inline std::vector<std::string> heard;
    // Only these broadcasts are recorded; any other raises no line in heard.
    static constexpr uint32_t kCodes[] = {
        kChCliEventBanner.code,  kMsCliEventClockRemoved.code, kMsCliEventClock.code,      kMsCliEventCharCreate.code,
        kMsCliEventBlock.code,    kMsCliEventCreateRefused.code,      kMsCliEventCredits.code,    kMsCliEventUnreadFlag.code,
        kMsCliEventSummaryRequest.code,  kMsCliEventServerText.code,   kMsCliEventBarAdded.code,   kMsCliEventBarRemoved.code,
        kMsCliEventBarChanged.code, kMsCliEventScore.code,      kMsCliEventScoreRemoved.code, kPyCliEventText.code,
        kMsCliEventChapterMasks.code, kMsCliEventMapFlags.code, kMsCliEventDistrict.code,
    };
    // Keeps the low byte of each wide character and stops at the terminator. A null pointer gives
    // an empty string.
    static std::string Narrow(const wchar_t* w) {
        std::string s;
        for (; w && *w; ++w)
            s += char(*w);
        return s;
    }
    // Each line starts with the code's low 12 bits, for example "146" for a clock event, followed
    // by the fields that event carries.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::string line = std::to_string(code & 0xFFF);
        switch (code) {
        case kMsCliEventClock.code: {
            const auto* e = reinterpret_cast<const MsCliClockEvent*>(wparam);
            line += " " + std::to_string(e->flag0) + std::to_string(e->flag1) + " " + Narrow(e->text);
            break;
        }
        case kMsCliEventBlock.code: {
            const auto* e = reinterpret_cast<const MsCliBlockEvent*>(wparam);
            // The last field is the final byte of the event's byte array, for example 6 from {4,
            // 5, 6}.
            line += " " + std::to_string(e->block[3]) + " " + Narrow(e->name) + " " + std::to_string(e->value) +
                    " " + std::to_string(e->count) + " " + std::to_string(e->bytes[e->count - 1]);
            break;
        }
        case kMsCliEventUnreadFlag.code:
        case kMsCliEventSummaryRequest.code: {
            const auto* w = reinterpret_cast<const uint32_t*>(wparam);
            // The unread flag carries two words; the summary request carries three.
            for (uint32_t i = 0; i < (code == kMsCliEventUnreadFlag.code ? 2u : 3u); ++i)
                line += " " + std::to_string(w[i]);
            break;
        }
        case kMsCliEventServerText.code:
            line += " " + Narrow(reinterpret_cast<const wchar_t*>(wparam));
            break;
        case kMsCliEventScore.code: {
            const auto* e = reinterpret_cast<const MsCliScoreEvent*>(wparam);
            line += " " + std::to_string(e->index) + " " + std::to_string(e->flags) + " " +
                    std::to_string(e->duration) + " " + Narrow(e->textA) + " " + std::to_string(e->value) + " " +
                    Narrow(e->textB) + " " + std::to_string(e->extra[0]) + " " + std::to_string(e->extra[1]) +
                    " " + std::to_string(e->extra[2]);
            break;
        }
        case kPyCliEventText.code:
            line += " text";
            break;
        case kChCliEventBanner.code:
            line += " " + std::to_string(FrWParam(kChCliEventBanner, wparam)->value);
            break;
        case kMsCliEventClockRemoved.code:
        // These events are recorded by their code alone.
        case kMsCliEventCharCreate.code:
        case kMsCliEventChapterMasks.code:
        case kMsCliEventMapFlags.code:
            break;
        default:
            // Other events print wparam itself, for example "149 51966" for 0x190 sent with
            // 0xCAFE.
            line += " " + std::to_string(wparam);
        }
        heard.push_back(line);
    }

    void SetUp() override {
        GcGame::SetUp();
        // The server double gets the mission rows before any connection is made.
        GameServerDouble::RegisterMissionRows();
        // The full set is the thread's set only long enough to read its four slot values. The
        // connection's set is then reinstalled and given them.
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
    }
    void TearDown() override {
        // Listeners go before Stop, so no broadcast reaches Receive during shutdown.
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        Stop();
        // The borrowed slots are cleared before the fixture's own teardown. full is destroyed only
        // afterward, while it is the thread's set again.
        for (uint32_t slot : kSlots)
            PropSet(slot, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
        heard.clear();
    }
};

}  // namespace

// Every send function's record as the server parses it: numbers cut to
// their field's width, texts to their field with the terminator. 0x99
// packs only the bytes its count names.
TEST_F(MissionMsgWire, EverySentFormatArrivesWhole) {
    static const uint8_t kValue[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Only the first five bytes are nonzero. With a count of 5, the expected 112 bytes equal those
    // five followed by zeros.
    static const uint8_t kBytes[112] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    // Numbers are cut to their field's width. For example, 0x12345 becomes 0x2345, 0x1FF becomes
    // 0xFF, 0x104 becomes 4 and 0x10007 becomes 7. A 30-character name arrives as 19 characters
    // and a terminator.
    const struct {
        uint32_t id;
        void (*send)();
        std::vector<Bytes> fields;
    } kCases[] = {
        {0x8E, MsCliSend8E, {}},
        {0x8F, MsCliSend8F, {}},
        {0x90, MsCliSend90, {}},
        {0x91, [] { MsCliSend91(std::wstring(30, L'n').c_str(), kValue); },
         {T(std::wstring(19, L'n'), 20), Bytes(kValue, kValue + 8)}},
        {0x92, MsCliSend92, {}},
        {0x93, [] { MsCliSend93(0x12345, 0x1FF); }, {N(0x2345), N(0xFF)}},
        {0x94, [] { MsCliSend94(0xDEADBEEF); }, {N(0xDEADBEEF)}},
        {0x96, MsCliSend96, {}},
        {0x98, [] { MsCliSend98(3, 0x104); }, {N(3), N(4)}},
        {0x99, [] { MsCliSend99(0, nullptr); }, {N(0), Bytes(112, 0)}},
        {0x99, [] { MsCliSend99(5, kBytes); }, {N(5), Bytes(kBytes, kBytes + 112)}},
        {0x99, [] { MsCliSend99(112, kBytes); }, {N(112), Bytes(kBytes, kBytes + 112)}},
        {0x9A, [] { MsCliSend9A(0x10007); }, {N(7)}},
        {0x9B, [] { MsCliSend9B(10); }, {N(10)}},
        {0x9C, [] { MsCliSend9C(0x102); }, {N(2)}},
        {0x9D, [] { MsCliSend9D(0xCAFEF00D, 0x10009, 0x1FE); }, {N(0xCAFEF00D), N(9), N(0xFE)}},
    };
    StartWith();
    Connect();
    for (const auto& k : kCases)
        k.send();
    // Waits for 0x9D, the last message sent.
    ASSERT_TRUE(PumpFor(0x9D));
    // Compares every decoded record from 0x8E to 0x9D with its case's fields.
    ExpectGameSendsDecoded(*game, kCases, 0x8E, 0x9D);
}

// Every server format reaches its routine with its fields: a walk that
// touches each message once, in an order where each finds what it needs.
// The rows whose lists the client does not keep yet, and 0x192, take
// their messages without effect; a missing row or a refusal would end
// the connection.
TEST_F(MissionMsgWire, EveryReceivedFormatReachesItsRoutine) {
    // Bytes 12 to 15 hold 9, which the 0x18D step's line reads back as the block's fourth word,
    // "148 9".
    const uint8_t block[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0};
    const uint8_t bytes[3] = {4, 5, 6};
    const uint8_t file[1024] = {1};
    const uint32_t score[23] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    // The clock's texts and the progress bars' labels are shown as encoded
    // strings.
    const std::wstring hold = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    const std::wstring held = reinterpret_cast<const wchar_t*>(TextEncodeString(1644));
    // The message id followed by the 23 score words.
    const auto withScore = [&](uint32_t id) {
        std::vector<uintptr_t> w = {id};
        w.insert(w.end(), score, score + 23);
        return w;
    };
    // Each step is one message and the lines it should raise. The order matters: the clock is made
    // by 0x186 before 0x185, 0x187, 0x188 and 0x184 update or remove it. Bar 31 exists before it
    // is changed or removed, and score 9 before its time is set and it is removed. The two 0x1B4
    // pieces come before 0x180, which shows them joined as "Two pieces".
    const struct {
        std::vector<uintptr_t> words;
        std::vector<std::string> heard;
    } kSteps[] = {
        {{0x173, 0}, {"138"}},
        {{0x174}, {}},
        {{0x175}, {}},
        {withScore(0x176), {}},
        {{0x177, 1}, {}},
        {{0x178, 1}, {}},
        {withScore(0x179), {}},
        {{0x17A, 1, 2, 3, P(L"List")}, {}},
        {{0x17B, 1, 2}, {}},
        {{0x17C, 1, 2, 3, P(L"List")}, {}},
        {{0x17D, 1, P(L"Match"), P(L"TAG"), 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {}},
        {{0x17E, 1, 2, 3}, {}},
        {{0x181, 1, 2, 4, 8}, {"6"}},
        {{0x182, P(L"Kestrel")}, {}},
        {{0x186, P(hold.c_str()), 2, 1000, 60000}, {"145", "146 01 " + Narrow(hold.c_str())}},
        {{0x185, 500}, {"146 01 " + Narrow(hold.c_str())}},
        {{0x187, 2000}, {}},
        {{0x188, P(held.c_str()), 1}, {"146 11 " + Narrow(held.c_str())}},
        {{0x184}, {"145"}},
        {{0x189, P(L"Name"), 1}, {}},
        {{0x18A, P(L"Name"), P(L"Value")}, {}},
        {{0x18B, P(L"Name"), 2}, {}},
        {{0x18C, 77}, {}},
        {{0x18D, P(block), P(L"Ranger"), 0x1234, 3, P(bytes)}, {"148 9 Ranger 4660 3 6"}},
        {{0x18F}, {"147"}},
        {{0x190, 0xCAFE}, {"149 51966"}},
        {{0x191, 7}, {"151 7"}},
        {{0x192, 3}, {}},
        {{0x194, 1, 2, 300}, {}},
        {{0x195, 7, 0}, {"41 4294967295"}},
        {{0x197, 1, 2, 3, 4, 5, P(L"Cup"), 2, P(L"One"), P(L"Two")}, {}},
        {{0x198, 1, 2}, {}},
        {{0x199, 2}, {"152 0 1"}},
        {{0x19B, 1024, P(file)}, {}},
        {{0x19C, 1, 2, 3}, {}},
        {{0x19D, 1}, {}},
        {{0x19F, 5}, {}},
        {{0x1A0, 4}, {}},
        {{0x1A1, P(L"Party")}, {"168 text"}},
        {{0x1A2, 1, 2, 3, 4, 5, 6, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, P(L"A"), 1, 2, 3, 4, 5, 6, 7, 8, 9, P(L"B")}, {}},
        {{0x1A3}, {}},
        {{0x1A4, 2, 1, 2, 3, 4}, {}},
        {{0x1A5, 31, P(hold.c_str()), P(L""), 0xFF, Bits(0.5f), Bits(0.25f), 1, 2}, {"172 31"}},
        {{0x1A7, 31, 1, Bits(0.0f), Bits(0.75f), 3, 4}, {"174 31"}},
        {{0x1A8, 31, P(held.c_str()), P(L"B")}, {"174 31"}},
        {{0x1A6, 31}, {"173 31"}},
        {{0x1AB, 9, 2, 5000, P(L"Kills"), 12, P(L"Deaths"), 0xAABBCCDD, 0x1FF, 0x80}, {"175 9 2 5000 Kills 12 Deaths 2864434397 255 128"}},
        {{0x1AE, 9, 1000}, {}},
        {{0x1AD, 9, 0}, {}},
        {{0x1AC, 9}, {"176 9"}},
        {{0x1AF, 3}, {}},
        {{0x1B0, 6}, {}},
        {{0x1B2, 4, 0x900, 3, 2, 5, P(L"Blue")}, {}},
        {{0x1B1, 4, 10, 20, P(L"Party")}, {}},
        {{0x1B3, 4, 1, 2, 3, 4, 5, 6, 7, 30, 40, P(L"Guild"), P(L"TAGGG")}, {}},
        {{0x1B4, P(L"Two ")}, {}},
        {{0x1B4, P(L"pieces")}, {}},
        {{0x180}, {"160 Two pieces"}},
        {{0x1B5, 8}, {"195 8"}},
        {{0x1B6, 0xFFFF, 0xFF, 0xFFFFFFFF}, {"153 65535 255 4294967295"}},
    };
    StartWith();
    Connect();
    std::vector<std::string> expected;
    for (const auto& k : kSteps) {
        game->Send(k.words);
        // Expected lines are collected in step order, since the broadcasts are compared one by
        // one.
        expected.insert(expected.end(), k.heard.begin(), k.heard.end());
    }
    // Once enough lines have arrived, the connection must still be up, because a refusal would
    // have closed it. The count must also be exact, so no extra broadcast slipped in.
    ASSERT_TRUE(Pump([&] { return heard.size() >= expected.size(); }));
    ASSERT_TRUE(GcGetGameConnection());
    ASSERT_EQ(expected.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], heard[i]);
    }
    // 0x18F answered with 0x90.
    ASSERT_TRUE(PumpFor(0x90));
    // What the messages left: the character name, the mission value, the
    // district, and no score entry.
    wchar_t name[20];
    // Reads back the name that 0x182 set.
    MsCliGetCharacterName(name);
    EXPECT_STREQ(L"Kestrel", name);
    EXPECT_EQ(77u, MsCliGetMissionValue());
    EXPECT_EQ(8, MsCliGetDistrictNumber());
    // Score 9 was removed by 0x1AC, so its time reads 0.
    EXPECT_EQ(0u, MsCliGetScoreTime(9));
}

// District numbers the district lists cannot hold (1 to 4095; 0 any, -1
// none) are refused with a line: 0x1B5 keeps the number held and tells
// nothing, a map entry keeps none. A message after each is the fence.
TEST_F(MissionMsgWire, DistrictNumbersPastTheListsAreRefused) {
    StartWith();
    Connect();
    ::LogLines lines;  // the struct: the fixture has a LogLines() of its own
    // Of these six numbers, only 8, 4095 and 0xFFFFFFFF (-1) raise a broadcast. 5000, 0xFFFFFFFE
    // (-2) and 4096 each only log a line. The last accepted number, -1, is the one held.
    game->Send({0x1B5, 8});
    game->Send({0x1B5, 5000});
    game->Send({0x1B5, 0xFFFFFFFE});
    game->Send({0x1B5, 4095});
    game->Send({0x1B5, 4096});
    game->Send({0x1B5, 0xFFFFFFFF});
    ASSERT_TRUE(Pump([&] { return heard.size() >= 3; }));
    EXPECT_EQ((std::vector<std::string>{"195 8", "195 4095", "195 4294967295"}), heard);
    EXPECT_EQ(-1, MsCliGetDistrictNumber());
    EXPECT_EQ(1, lines.Count(L"MsCliOnMsg1B5(): district number 5000 is none of -1 to 4095", 2));
    EXPECT_EQ(1, lines.Count(L"MsCliOnMsg1B5(): district number -2 is none of -1 to 4095", 2));
    EXPECT_EQ(1, lines.Count(L"MsCliOnMsg1B5(): district number 4096 is none of -1 to 4095", 2));
    static const struct {
        uint32_t sent;
        int32_t kept;
    } kEntries[] = {{12, 12}, {5000, -1}, {4095, 4095}, {0x80000000u, -1}, {0, 0}};
    for (const auto& e : kEntries) {
        SCOPED_TRACE(e.sent);
        heard.clear();
        game->Send({0x19E, 1, 0, 0, e.sent, 0, 0});
        // "151 7" arriving shows that the 0x19E before it has been handled.
        game->Send({0x191, 7});
        ASSERT_TRUE(Pump([&] { return !heard.empty() && heard.back() == "151 7"; }));
        EXPECT_EQ(e.kept, MsCliGetDistrictNumber());
    }
    EXPECT_EQ(1, lines.Count(L"MsCliOnMsg19E(): district number 5000 is none of -1 to 4095", 2));
    EXPECT_EQ(1, lines.Count(L"MsCliOnMsg19E(): district number -2147483648 is none of -1 to 4095", 2));
}

// The server's music theme is the state the sound scripts play: a theme
// within the table sets that row's state and parameter, one past it
// leaves both and the stored theme as they were.
TEST_F(MissionMsgWire, MusicThemeSetsTheMusicState) {
    // Theme 3 maps to state 3 with parameter 7, and theme 4 to state 4 with parameter 9.
    const ConstMusicState::CRow rows[kConstMusicStateCount] = {{0, 0}, {1, 0}, {2, 5}, {3, 7}, {4, 9}};
    ConstTableSwap<ConstMusicState::CRow> swap(AvMusicStateTable(), rows);
    // The music state is reset before and after, so no value carries between tests.
    SndSetMusicState(0, 0);
    StartWith();
    Connect();
    game->Send({0x1A0, 3});
    // One past the table, so the theme, state and parameter stay at 3, 3 and 7.
    game->Send({0x1A0, kConstMusicStateCount});
    game->Send({0x1B5, 8});  // a broadcast after both, to wait for
    ASSERT_TRUE(Pump([&] { return !heard.empty(); }));
    EXPECT_EQ(3u, MsCliGetMusicTheme());
    EXPECT_EQ(3, SndGetMusicState());
    EXPECT_EQ(7, SndGetMusicState2());
    game->Send({0x1A0, 4});
    game->Send({0x1B5, 9});
    ASSERT_TRUE(Pump([&] { return heard.size() >= 2; }));
    EXPECT_EQ(4u, MsCliGetMusicTheme());
    EXPECT_EQ(4, SndGetMusicState());
    EXPECT_EQ(9, SndGetMusicState2());
    SndSetMusicState(0, 0);
}

// The unit's formats against the game server's, written out for the
// protocol: every row in both directions, 0x19E and 0x1A9 beginning with
// a word5 field, and 0x99's byte array as a count of up to 112.
TEST(MissionMsg, FormatsMatchTheServers) {
    // Each send row must match the server's receive row with the same id word for word. Each
    // receive row needs a handler and must match the server's send row.
    GameServerDouble::RegisterOnce();
    GameServerDouble::RegisterMissionRows();
    const GameMsgUnit* unit = GameMsgUnitFind("MissionMsg");
    ASSERT_TRUE(unit);
    CMsgChannel* server = MsgChannelAcquire(kMsgProtocolGame, kMsgSideServer, nullptr);
    ASSERT_TRUE(server);
    for (uint32_t i = 0; i < unit->sendCount; ++i) {
        const MsgSendRow& ours = unit->sendRows[i];
        SCOPED_TRACE(testing::Message() << std::hex << ours.format[0]);
        const MsgRecvRow* theirs = MsgChannelRecvRow(server, ours.format[0]);
        ASSERT_TRUE(theirs);
        EXPECT_EQ(std::vector<uint32_t>(theirs->format, theirs->format + theirs->wordCount),
                  std::vector<uint32_t>(ours.format, ours.format + ours.wordCount));
    }
    for (uint32_t i = 0; i < unit->recvCount; ++i) {
        const MsgRecvRow& ours = unit->recvRows[i];
        SCOPED_TRACE(testing::Message() << std::hex << ours.format[0]);
        EXPECT_TRUE(ours.handler);
        const MsgSendRow* theirs = MsgChannelSendRow(server, ours.format[0]);
        ASSERT_TRUE(theirs);
        EXPECT_EQ(std::vector<uint32_t>(theirs->format, theirs->format + theirs->wordCount),
                  std::vector<uint32_t>(ours.format, ours.format + ours.wordCount));
    }
    MsgChannelRelease(server);
    EXPECT_EQ(0x50u, MissionMsg::k19E[1]);
    EXPECT_EQ(0x50u, MissionMsg::k1A9[1]);
    EXPECT_EQ((std::vector<uint32_t>{0x99, 0x700B, 0x06}),
              std::vector<uint32_t>(std::begin(MissionMsg::k99), std::end(MissionMsg::k99)));
    // 0x1A1 and the party's 0x1D9 share one routine.
    const GameMsgUnit* party = GameMsgUnitFind("PartyMsg");
    ASSERT_TRUE(party);
    MsgRecvHandler mission = nullptr, partyText = nullptr;
    // The scan keeps the last row with the id, or null if no row has it.
    for (uint32_t i = 0; i < unit->recvCount; ++i)
        mission = unit->recvRows[i].format[0] == 0x1A1 ? unit->recvRows[i].handler : mission;
    for (uint32_t i = 0; i < party->recvCount; ++i)
        partyText = party->recvRows[i].format[0] == 0x1D9 ? party->recvRows[i].handler : partyText;
    EXPECT_EQ(&PyCliOnMsg1A1, mission);
    EXPECT_EQ(&PyCliOnMsg1A1, partyText);
}
