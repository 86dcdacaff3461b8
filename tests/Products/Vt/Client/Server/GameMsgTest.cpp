#include "AccountMsg.h"
#include "AcctCliApi.h"
#include "Agent.h"
#include "ChCliLocal.h"
#include "CharMsg.h"
#include "GameMsg.h"
#include "GdCli.h"
#include "GdMsg.h"
#include "GuCliLocal.h"
#include "GuildMsg.h"
#include "PartyMsg.h"
#include "PyCli.h"
#include "GcGameTestSupport.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "ItemMsgRecord.h"
#include "MissionMsg.h"
#include "MsCli.h"
#include "MsgField.h"
#include "TradeMsg.h"
#include "TrdCli.h"
#include <algorithm>
#include <cstring>

namespace {

using namespace GameMsgField;

// The client's side of the scheme's probes: rows of this test's own on ids
// that no unit, agent or connection message uses, in the units' manner.
// The game double reads and writes the same messages from its own copy of
// the formats.
constexpr uint32_t kSendD0[] = {0xD0};
constexpr uint32_t kSendD1[] = {0xD1, wstr(32)};
constexpr uint32_t kSendD2[] = {0xD2, u32Count(4), array, u32};
constexpr uint32_t kSendD3[] = {0xD3, u32, repeat(3), u16, u8};
constexpr uint32_t kSendD4[] = {0xD4, pos, u32};
constexpr uint32_t kSendD5[] = {0xD5, u8, u16, agent, word5, vec3, blob8, blob16, blob24};
constexpr uint32_t kRecv1F0[] = {0x1F0};
constexpr uint32_t kRecv1F1[] = {0x1F1, wstr(32)};
constexpr uint32_t kRecv1F2[] = {0x1F2, u32Count(8), array};
constexpr uint32_t kRecv1F3[] = {0x1F3, pos, u16};
constexpr uint32_t kRecv1F4[] = {0x1F4, u32, repeat(3), u16, u8};

// What the receive routines below were given, in order.
struct Heard {
    uint32_t id = 0;
    std::vector<uint32_t> values;
    std::wstring text;
    MapPlanePos position = {};
};
std::vector<Heard> g_heard;  // the test's thread only

Heard HeardOf(const void* record) {
    Heard h;
    h.id = GameMsgReadU32(record, 0);
    return h;
}

uint32_t OnEmpty(const void* record, void*) {
    g_heard.push_back(HeardOf(record));
    return 1;
}

uint32_t OnText(const void* record, void*) {
    Heard h = HeardOf(record);
    h.text = reinterpret_cast<const wchar_t*>(static_cast<const uint8_t*>(record) + GameMsgFieldOffset(kRecv1F1, 1));
    g_heard.push_back(h);
    return 1;
}

uint32_t OnBits(const void* record, void*) {
    Heard h = HeardOf(record);
    GameMsgBits bits = GameMsgReadBits(record, GameMsgFieldOffset(kRecv1F2, 1));
    h.values.push_back(bits.bytes);
    for (uint32_t k = 0; k < bits.bytes / 4; ++k)
        h.values.push_back(bits.words[k]);
    g_heard.push_back(h);
    return 1;
}

uint32_t OnPos(const void* record, void*) {
    Heard h = HeardOf(record);
    h.position = GameMsgReadPos(record, GameMsgFieldOffset(kRecv1F3, 1));
    g_heard.push_back(h);
    return 1;
}

uint32_t OnGroup(const void* record, void*) {
    Heard h = HeardOf(record);
    constexpr uint32_t first = GameMsgFieldOffset(kRecv1F4, 3);
    constexpr uint32_t stride = (GameMsgRecordSize(kRecv1F4) - first) / 3;
    uint32_t count = GameMsgReadU32(record, GameMsgFieldOffset(kRecv1F4, 2));
    h.values = {GameMsgReadU32(record, GameMsgFieldOffset(kRecv1F4, 1)), count};
    for (uint32_t k = 0; k < count; ++k) {
        h.values.push_back(GameMsgReadU32(record, first + k * stride));
        h.values.push_back(GameMsgReadU32(record, first + k * stride + 4));
    }
    g_heard.push_back(h);
    return 1;
}

#define SEND(f) {f, uint32_t(std::size(f))}
#define RECV(f, h) {f, uint32_t(std::size(f)), h}
const MsgSendRow kProbeSend[] = {SEND(kSendD0), SEND(kSendD1), SEND(kSendD2),
                                 SEND(kSendD3), SEND(kSendD4), SEND(kSendD5)};
const MsgRecvRow kProbeRecv[] = {RECV(kRecv1F0, OnEmpty), RECV(kRecv1F1, OnText), RECV(kRecv1F2, OnBits),
                                 RECV(kRecv1F3, OnPos), RECV(kRecv1F4, OnGroup)};
#undef SEND
#undef RECV

// Before any connection holds the channel, as the units do.
const bool s_probesRegistered = [] {
    MsgChannelRegister(kMsgProtocolGame, kMsgSideClient, kProbeSend, uint32_t(std::size(kProbeSend)), kProbeRecv,
                       uint32_t(std::size(kProbeRecv)));
    return true;
}();

// Send functions in the units' manner: a record on the stack, id first,
// sent with its format's record size.
struct RecordD1 {
    uint32_t id;
    uint16_t text[32];
};
static_assert(sizeof(RecordD1) == GameMsgRecordSize(kSendD1) && sizeof(RecordD1) == 68);

void ProbeSendText(const wchar_t* text) {
    RecordD1 r = {0xD1, {}};
    for (uint32_t k = 0; k + 1 < std::size(r.text) && text[k]; ++k)
        r.text[k] = uint16_t(text[k]);
    GameMsgSend("ProbeSendText()", sizeof r, &r);
}

struct RecordD2 {
    uint32_t id, count, words[4], tail;
};
static_assert(sizeof(RecordD2) == GameMsgRecordSize(kSendD2));

void ProbeSendList(uint32_t count, const uint32_t* words, uint32_t tail) {
    RecordD2 r = {0xD2, count < 4 ? count : 4, {}, tail};
    for (uint32_t k = 0; k < r.count; ++k)
        r.words[k] = words[k];
    GameMsgSend("ProbeSendList()", sizeof r, &r);
}

struct RecordD3 {
    uint32_t id, value, count;
    struct {
        uint32_t a, b;
    } group[3];
};
static_assert(sizeof(RecordD3) == GameMsgRecordSize(kSendD3));

void ProbeSendGroup(uint32_t value, uint32_t count, const uint32_t (*pairs)[2]) {
    RecordD3 r = {0xD3, value, count, {}};
    for (uint32_t k = 0; k < count; ++k)
        r.group[k] = {pairs[k][0], pairs[k][1]};
    GameMsgSend("ProbeSendGroup()", sizeof r, &r);
}

struct RecordD4 {
    uint32_t id;
    float x, y;
    uint32_t plane;
};
static_assert(sizeof(RecordD4) == GameMsgRecordSize(kSendD4));

void ProbeSendPos(float x, float y, uint32_t plane) {
    RecordD4 r = {0xD4, x, y, plane};
    GameMsgSend("ProbeSendPos()", sizeof r, &r);
}

struct RecordD5 {
    uint32_t id, a, b, agent, word, vec[3];
    uint8_t blob8[8], blob16[16], blob24[24];
};
static_assert(sizeof(RecordD5) == GameMsgRecordSize(kSendD5));

void ProbeSendKinds() {
    RecordD5 r = {0xD5, 0xAB, 0x1234, 0x01020304, 5, {1, 2, 3}, {}, {}, {}};
    for (uint8_t k = 0; k < 24; ++k) {
        if (k < 8)
            r.blob8[k] = uint8_t(0x80 + k);
        if (k < 16)
            r.blob16[k] = uint8_t(0x90 + k);
        r.blob24[k] = uint8_t(0xA0 + k);
    }
    GameMsgSend("ProbeSendKinds()", sizeof r, &r);
}

void ProbeSendEmpty() {
    const uint32_t id = 0xD0;
    GameMsgSend("ProbeSendEmpty()", GameMsgRecordSize(kSendD0), &id);
}

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A wide string as it goes on the wire: u16 count, then the units.
Bytes Wire(const std::wstring& text) {
    Bytes out = {uint8_t(text.size()), uint8_t(text.size() >> 8)};
    for (wchar_t c : text)
        out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8)});
    return out;
}

const std::wstring kLongest = L"Thirty-one characters of text!.";  // wstr(32) holds 31

TEST(GameMsgField, CodesOfTheGameFormats) {
    static const struct {
        const char* name;
        uint32_t code, value, kind, shift, n;
    } kCases[] = {
        {"u8", u8, 0x104, 4, 0, 1},
        {"u16", u16, 0x204, 4, 0, 2},
        {"u32", u32, 0x404, 4, 0, 4},
        {"agent", agent, 0x10, 0, 1, 0},
        {"word5", word5, 0x50, 0, 5, 0},
        {"pos", pos, 0x12, 2, 1, 0},
        {"vec3", vec3, 0x03, 3, 0, 0},
        {"blob8", blob8, 0x805, 5, 0, 8},
        {"blob16", blob16, 0x1005, 5, 0, 16},
        {"blob24", blob24, 0x1805, 5, 0, 24},
        {"wstr(6)", wstr(6), 0x617, 7, 1, 6},
        {"wstr(8)", wstr(8), 0x817, 7, 1, 8},
        {"wstr(20)", wstr(20), 0x1417, 7, 1, 20},
        {"wstr(32)", wstr(32), 0x2017, 7, 1, 32},
        {"wstr(48)", wstr(48), 0x3017, 7, 1, 48},
        {"wstr(64)", wstr(64), 0x4017, 7, 1, 64},
        {"wstr(80)", wstr(80), 0x5017, 7, 1, 80},
        {"wstr(122)", wstr(122), 0x7A17, 7, 1, 122},
        {"wstr(128)", wstr(128), 0x8017, 7, 1, 128},
        {"wstr(256)", wstr(256), 0x10017, 7, 1, 256},
        {"u8[16] count", u8Count(16), 0x100B, 11, 0, 16},
        {"u16[8] count", u16Count(8), 0x81B, 11, 1, 8},
        {"u32[128] count", u32Count(128), 0x802B, 11, 2, 128},
        {"array", array, 0x06, 6, 0, 0},
        {"repeat(8)", repeat(8), 0x80C, 12, 0, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.code);
        EXPECT_EQ(c.kind, MsgFieldKindOf(c.code));
        EXPECT_EQ(c.shift, MsgFieldShiftOf(c.code));
        EXPECT_EQ(c.n, MsgFieldParamOf(c.code));
    }
}

// Record sizes: 4 for the id plus each field's record form, reckoned here
// by hand. The measure registration checks with (the connection's own)
// agrees but for a repeated group, which it counts once more than the
// record holds. Offsets are those of the record form, unaligned.
TEST(GameMsgField, RecordSizesAndFieldOffsets) {
    static const uint32_t kOdd[] = {0x20, u8Count(5), array, wstr(6), u32};
    static const uint32_t kShort[] = {0x21, u16Count(3), array, blob8};
    static const uint32_t kTexts[] = {0x22, u32, wstr(256), wstr(256)};
    static const struct {
        const char* name;
        const uint32_t* format;
        uint32_t words, size, measured;
        std::vector<std::pair<uint32_t, uint32_t>> offsets;  // format word, record offset
    } kCases[] = {
        {"no fields", kSendD0, 1, 4, 4, {}},
        {"wstr(32)", kSendD1, 2, 68, 68, {{1, 4}}},
        {"u32[4] then u32", kSendD2, 4, 4 + 4 + 16 + 4, 28, {{1, 4}, {2, 8}, {3, 24}}},
        {"repeat(3) of u16, u8", kSendD3, 5, 4 + 4 + 4 + 3 * 8, 36 + 8, {{1, 4}, {2, 8}, {3, 12}, {4, 16}}},
        {"pos, u32 plane", kSendD4, 3, 16, 16, {{1, 4}, {2, 12}}},
        {"pos, u16 plane", kRecv1F3, 3, 16, 16, {{2, 12}}},
        {"every plain kind", kSendD5, 9, 80, 80, {{4, 16}, {5, 20}, {6, 32}, {7, 40}, {8, 56}}},
        {"u8[5] leaves odd offsets", kOdd, 5, 4 + 4 + 5 + 12 + 4, 29, {{2, 8}, {3, 13}, {4, 25}}},
        {"u16[3], blob8", kShort, 4, 4 + 4 + 6 + 8, 22, {{3, 14}}},
        {"two wstr(256)", kTexts, 4, 4 + 4 + 512 + 512, 1032, {{2, 8}, {3, 520}}},
        {"u32[8]", kRecv1F2, 3, 4 + 4 + 32, 40, {{2, 8}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, GameMsgRecordSize(c.format, c.words));
        EXPECT_EQ(c.measured, MsgFormatSize(c.format, c.words, 4096));
        for (const auto& [word, offset] : c.offsets) {
            SCOPED_TRACE(word);
            EXPECT_EQ(offset, GameMsgFieldOffset(c.format, c.words, word));
        }
    }
}

// The nine units as the protocol divides them: each registered once, by
// its static initialiser, with the property slot of its library. A unit
// whose formats are in gives its row counts and id ranges here; one whose
// formats come in parts files rows inside its ranges; until then its
// tables are null and 0.
TEST(GameMsgUnits, EachRegistersOnceWithItsTables) {
    // How many of a unit's formats of one direction are in: none, some (each
    // inside the unit's id range) or all.
    enum Rows { kNone, kSome, kAll };
    static const struct {
        const char* name;
        uint32_t slot;
        Rows send, recv;
        uint32_t sendCount, recvCount, sendLow, sendHigh, recvLow, recvHigh;
    } kUnits[] = {
        {"AccountMsg", kPropSlotAccount, kNone, kAll, 0, 12, 0, 0, 0x10, 0x1E},
        {"CharMsg", kPropSlotCharacter, kAll, kAll, 85, 202, 0x0E, 0xC7, 0x31, 0xFE},
        {"CinematicMsg", kPropSlotCinematic, kAll, kAll, 1, 8, 0x69, 0x69, 0x100, 0x107},
        {"GdMsg", kPropSlotGadget, kNone, kAll, 0, 15, 0, 0, 0x10A, 0x118},
        {"GuildMsg", kPropSlotGuild, kAll, kAll, 13, 31, 0xBA, 0xC6, 0x119, 0x137},
        {"ItemMsg", kPropSlotItem, kAll, kAll, 34, 56, 0x6B, 0x8D, 0x138, 0x171},
        {"MissionMsg", kPropSlotMission, kAll, kAll, 15, 67, 0x8E, 0x9D, 0x173, 0x1B6},
        {"PartyMsg", kPropSlotParty, kAll, kAll, 27, 52, 0x9F, 0xB9, 0x1B7, 0x1EB},
        {"TradeMsg", kPropSlotTrade, kAll, kAll, 8, 10, 0x00, 0x07, 0x00, 0x09},
    };
    // Every registered unit is one of the nine, and none came twice.
    for (uint32_t i = 0; i < GameMsgUnitRegistered(); ++i) {
        const GameMsgUnit* unit = GameMsgUnitAt(i);
        SCOPED_TRACE(unit->name);
        uint32_t named = 0;
        for (const auto& u : kUnits)
            named += !strcmp(u.name, unit->name);
        EXPECT_EQ(1u, named);
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_NE(unit, GameMsgUnitAt(j));
    }
    CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
    ASSERT_TRUE(channel);
    bool allIn = true;
    uint32_t largestSend = 0, largestRecv = 0;
    for (const auto& u : kUnits) {
        SCOPED_TRACE(u.name);
        const GameMsgUnit* unit = GameMsgUnitFind(u.name);
        ASSERT_TRUE(unit);
        EXPECT_EQ(u.slot, unit->slot);
        allIn &= u.send == kAll && u.recv == kAll;
        if (u.send == kNone) {
            EXPECT_EQ(nullptr, unit->sendRows);
            EXPECT_EQ(0u, unit->sendCount);
        } else if (u.send == kAll) {
            EXPECT_EQ(u.sendCount, unit->sendCount);
        }
        if (u.recv == kNone) {
            EXPECT_EQ(nullptr, unit->recvRows);
            EXPECT_EQ(0u, unit->recvCount);
        } else if (u.recv == kAll) {
            EXPECT_EQ(u.recvCount, unit->recvCount);
        }
        uint32_t low = 0xFFFF, high = 0;
        for (uint32_t k = 0; k < unit->sendCount; ++k) {
            const MsgSendRow& row = unit->sendRows[k];
            low = std::min(low, row.format[0]);
            high = std::max(high, row.format[0]);
            EXPECT_EQ(row.format, MsgChannelSendRow(channel, row.format[0])->format);
            EXPECT_LE(MsgFormatSize(row.format, row.wordCount, 512), 8192u);
            largestSend = std::max(largestSend, GameMsgRecordSize(row.format, row.wordCount));
        }
        if (unit->sendCount && u.send == kAll) {
            EXPECT_EQ(u.sendLow, low);
            EXPECT_EQ(u.sendHigh, high);
        } else if (unit->sendCount) {
            EXPECT_LE(u.sendLow, low);
            EXPECT_GE(u.sendHigh, high);
        }
        low = 0xFFFF, high = 0;
        for (uint32_t k = 0; k < unit->recvCount; ++k) {
            const MsgRecvRow& row = unit->recvRows[k];
            low = std::min(low, row.format[0]);
            high = std::max(high, row.format[0]);
            const MsgRecvRow* filed = MsgChannelRecvRow(channel, row.format[0]);
            ASSERT_TRUE(filed);
            EXPECT_EQ(row.format, filed->format);
            EXPECT_EQ(row.handler, filed->handler);
            EXPECT_LE(MsgFormatSize(row.format, row.wordCount, 4096), 8192u);
            largestRecv = std::max(largestRecv, GameMsgRecordSize(row.format, row.wordCount));
        }
        if (unit->recvCount && u.recv == kAll) {
            EXPECT_EQ(u.recvLow, low);
            EXPECT_EQ(u.recvHigh, high);
        } else if (unit->recvCount) {
            EXPECT_LE(u.recvLow, low);
            EXPECT_GE(u.recvHigh, high);
        }
    }
    if (allIn) {
        EXPECT_EQ(520u, largestSend);
        EXPECT_EQ(1092u, largestRecv);
    }
    MsgChannelRelease(channel);
}

// A property set made while a factory's registration holds finds its
// library's context in the slot; the library's static initialiser made
// that registration, so the pair left behind is the one found before.
TEST(GameMsgUnits, FactoriesRegisterTheirLibrariesContexts) {
    static const struct {
        const char* name;
        uint32_t slot;
        void (*factory)();
        void (*check)(void* object);
    } kCases[] = {
        {"AccountMsg", kPropSlotAccount, AccountMsgRegisterFactory,
         [](void*) {
             EXPECT_EQ(1u, AcctCliSetCounter(5, 9, 2));
             EXPECT_EQ(7u, AcctCliGetUnusedCount(5));
         }},
        {"CharMsg", kPropSlotCharacter, CharMsgRegisterFactory,
         [](void* object) { EXPECT_EQ(object, ChCliContextFind()); }},
        {"ItemMsg", kPropSlotItem, ItemMsgRegisterFactory,
         [](void* object) {
             EXPECT_EQ(object, ItCliGetContext());
             ItemMsgRecord general(ItemMsgFormat::kRecv162, {7, 300, 1});
             ItCliOnMsg162(general.Data(), nullptr);
             EXPECT_EQ(300u, ItCliGetItemModel(7).model);
         }},
        {"GuildMsg", kPropSlotGuild, GuildMsgRegisterFactory,
         [](void* object) {
             EXPECT_EQ(object, GuCliGetContext());
             EXPECT_EQ(kGuCliNoMap, GuCliGetGuildHallMap());
         }},
        {"PartyMsg", kPropSlotParty, PartyMsgRegisterFactory,
         [](void*) {
             PyCliAddMinion(5, 9);
             ASSERT_TRUE(PyCliGetPartyMinion(5, 0));
             EXPECT_EQ(9u, *PyCliGetPartyMinion(5, 0));
         }},
        {"GdMsg", kPropSlotGadget, GdMsgRegisterFactory,
         [](void*) {
             GdCliSetGadgetDef(2, 9000, 0, 100, L"Door");
             ASSERT_TRUE(GdCliGetGadgetDef(2));
             EXPECT_STREQ(L"Door", GdCliGetGadgetDef(2)->name);
         }},
        {"MissionMsg", kPropSlotMission, MissionMsgRegisterFactory,
         [](void*) {
             EXPECT_TRUE(MsCliSetNamedValue(L"MsgQueueFlushMs", 25));
             EXPECT_EQ(25, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
         }},
        {"TradeMsg", kPropSlotTrade, TradeMsgRegisterFactory,
         [](void* object) {
             EXPECT_EQ(object, TrdCliGetContext());
             TrdCliSetPartnerName(L"Aria");
             EXPECT_EQ(1u, TrdCliIsPartnerName(L"Aria"));
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        PropRegisterCreate(c.slot, nullptr);
        PropRegisterDestroy(c.slot, nullptr);
        PropContext* bare = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(bare);
        EXPECT_EQ(nullptr, PropGet(c.slot));
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(bare);

        c.factory();
        PropContext* props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        void* object = PropGet(c.slot);
        EXPECT_NE(nullptr, object);
        if (object)
            c.check(object);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
}

// The statement needs an established connection of protocol 0 and
// nothing else: one without a socket, whose server value 1 makes the key
// exchange complete at once.
TEST(GameMsgDeathTest, TheFilledLengthIsNotTheRecordSize) {
    auto sendFilledLength = [] {
        uint8_t blob[kMsgServerKeySize];
        memcpy(blob, kTestServerKeyBlob, sizeof blob);
        memset(blob + 72, 0, 64);
        blob[72] = 1;
        CMsgConn* c = MsgConnCreate(nullptr, kMsgProtocolGame, [](void*, uint32_t) -> uint32_t { return 1; },
                                    sizeof blob, blob, 0, nullptr);
        uint8_t message1[22] = {1, 22};
        MsgConnReceive(c, message1, sizeof message1, nullptr);
        RecordD1 r = {0xD1, {'a', 'b', 'c'}};
        MsgConnSendPacked(c, 4 + 2 * 4, &r);  // the id and the text with its terminator
    };
    EXPECT_EXIT(sendFilledLength(), testing::ExitedWithCode(1), "MsgDefErr: 209");
}

// The units' messages end to end against the game double.
class GameMsgWire : public GcGame {
protected:
    void SetUp() override {
        GcGame::SetUp();
        g_heard.clear();
        GameServerDouble::RegisterAgentRows();
    }
    void TearDown() override {
        GcGame::TearDown();
        g_heard.clear();
    }
    bool PumpHeard(size_t count) {
        return Pump([&] { return g_heard.size() >= count; });
    }
    bool LoggedAt(int level, const std::wstring& text) {
        int at;
        bool found = false;
        while (const wchar_t* line = LogReaderNext(log, &at))
            found |= at == level && std::wstring(line).find(text) != std::wstring::npos;
        return found;
    }
};

// Each record goes with its format's record size and packs only what its
// counts and lengths fill; a field after an empty array or string keeps its
// record offset (the double parses the same record back).
TEST_F(GameMsgWire, SentRecordsPackOnlyWhatIsFilled) {
    StartWith();
    Connect();
    static const struct {
        const char* name;
        void (*send)();
    } kSends[] = {
        {"no fields", [] { ProbeSendEmpty(); }},
        {"an empty wstr(32)", [] { ProbeSendText(L""); }},
        {"wstr(32) with 31 characters", [] { ProbeSendText(kLongest.c_str()); }},
        {"count 0", [] { ProbeSendList(0, nullptr, 0x11223344); }},
        {"count 2", [] {
             const uint32_t words[] = {5, 0x0A0B0C0D};
             ProbeSendList(2, words, 0x11223344);
         }},
        {"repeat 0", [] { ProbeSendGroup(7, 0, nullptr); }},
        {"repeat 2", [] {
             const uint32_t p[][2] = {{0x0102, 9}, {0x0304, 10}};
             ProbeSendGroup(7, 2, p);
         }},
        {"pos with its u32 plane", [] { ProbeSendPos(1.5f, -2.0f, 3); }},
        {"every plain kind", ProbeSendKinds},
    };
    Bytes blobs;
    for (uint8_t k = 0; k < 8; ++k)
        blobs.push_back(uint8_t(0x80 + k));
    for (uint8_t k = 0; k < 16; ++k)
        blobs.push_back(uint8_t(0x90 + k));
    for (uint8_t k = 0; k < 24; ++k)
        blobs.push_back(uint8_t(0xA0 + k));
    const Bytes kGolden[] = {
        {0xD0, 0x00},
        {0xD1, 0x00, 0x00, 0x00},
        Join({{0xD1, 0x00}, Wire(kLongest)}),
        {0xD2, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11},
        {0xD2, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x44, 0x33, 0x22, 0x11},
        {0xD3, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00},
        {0xD3, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x02, 0x01, 0x09, 0x04, 0x03, 0x0A},
        {0xD4, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x00, 0x00, 0x00},
        Join({{0xD5, 0x00, 0xAB, 0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
               0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00},
              blobs}),
    };
    static_assert(std::size(kSends) == std::size(kGolden));
    for (const auto& s : kSends)
        s.send();
    ASSERT_TRUE(Pump([&] { return game->Messages().size() >= std::size(kSends); }));
    ASSERT_FALSE(game->ParseFailed());
    std::string plain = game->ClientPlain();
    size_t at = 0;
    for (size_t k = 0; k < std::size(kSends); ++k) {
        SCOPED_TRACE(kSends[k].name);
        const Bytes& golden = kGolden[k];
        ASSERT_LE(at + golden.size(), plain.size());
        EXPECT_EQ(std::string(golden.begin(), golden.end()), plain.substr(at, golden.size()));
        at += golden.size();
    }
    EXPECT_EQ(plain.size(), at);

    // The double's reading of the list with count 0: the u32 after the
    // empty array sits where the array's room ends.
    std::vector<AuthMessage> got = game->Messages();
    ASSERT_EQ(0xD2u, got[3].id);
    ASSERT_EQ(28u, got[3].record.size());
    EXPECT_EQ(0x11223344u, got[3].U32(5));
    EXPECT_EQ(L"Thirty-one characters of text!.", got[2].Text(4, 32));
}

// Received fields reach their routines converted as the units convert
// them: a pos and the u16 plane after it become {x, y, plane, no
// trapezoid}, a u32 bit set comes as (count x 4 bytes, words); a repeat
// count of 0 ends its message at the count.
TEST_F(GameMsgWire, ReceivedRecordsReachTheirRoutines) {
    StartWith();
    Connect();
    const Bytes kStream[] = {
        {0xF0, 0x01},
        {0xF1, 0x01, 0x00, 0x00},
        Join({{0xF1, 0x01}, Wire(kLongest)}),
        {0xF2, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
        {0xF3, 0x01, 0x00, 0x80, 0xC8, 0xC2, 0x00, 0x00, 0x00, 0x45, 0x05, 0x00},
        {0xF4, 0x01, 0x2A, 0x00, 0x00, 0x00, 0x00},
        {0xF0, 0x01},
        {0xF4, 0x01, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x02, 0x01, 0x09, 0xFF, 0xFF, 0xFF},
    };
    for (const Bytes& b : kStream)
        game->SendPlain(b.data(), uint32_t(b.size()));
    // The double's own format of 0x1F3 carries the plane as a u16 as well.
    float x = 12.5f, y = -0.75f;
    uint32_t xBits, yBits;
    memcpy(&xBits, &x, 4);
    memcpy(&yBits, &y, 4);
    game->Send({0x1F3, xBits, yBits, 0x1234});
    ASSERT_TRUE(PumpHeard(std::size(kStream) + 1));
    ASSERT_TRUE(GcGetGameConnection());

    static const struct {
        const char* name;
        uint32_t id;
        std::vector<uint32_t> values;
        std::wstring text;
    } kHeard[] = {
        {"no fields", 0x1F0, {}, L""},
        {"an empty wstr(32)", 0x1F1, {}, L""},
        {"wstr(32) with 31 characters", 0x1F1, {}, L"Thirty-one characters of text!."},
        {"a bit set of three words", 0x1F2, {12, 0x80000001, 0, 0xFFFF}, L""},
        {"pos with its u16 plane", 0x1F3, {}, L""},
        {"repeat 0", 0x1F4, {42, 0}, L""},
        {"the message after it", 0x1F0, {}, L""},
        {"repeat 2", 0x1F4, {42, 2, 0x0102, 9, 0xFFFF, 0xFF}, L""},
        {"pos by the double's format", 0x1F3, {}, L""},
    };
    ASSERT_EQ(std::size(kHeard), g_heard.size());
    for (size_t k = 0; k < std::size(kHeard); ++k) {
        SCOPED_TRACE(kHeard[k].name);
        EXPECT_EQ(kHeard[k].id, g_heard[k].id);
        EXPECT_EQ(kHeard[k].values, g_heard[k].values);
        EXPECT_EQ(kHeard[k].text, g_heard[k].text);
    }
    const MapPlanePos& golden = g_heard[4].position;
    EXPECT_EQ(-100.25f, golden.x);
    EXPECT_EQ(2048.0f, golden.y);
    EXPECT_EQ(5u, golden.plane);
    EXPECT_EQ(nullptr, golden.trapezoid);
    const MapPlanePos& sent = g_heard[8].position;
    EXPECT_EQ(x, sent.x);
    EXPECT_EQ(y, sent.y);
    EXPECT_EQ(0x1234u, sent.plane);
    EXPECT_EQ(nullptr, sent.trapezoid);
}

TEST_F(GameMsgWire, AnIdWithoutARowReachesNoRoutineAndEndsTheConnection) {
    StartWith();
    Connect();
    const uint8_t stream[] = {0xEE, 0x01, 0xF0, 0x01};  // 0x1EE has no row; 0x1F0 would
    game->SendPlain(stream, sizeof stream);
    ASSERT_TRUE(Pump([&] { return !GcGetGameConnection(); }));
    EXPECT_TRUE(g_heard.empty());
    EXPECT_EQ(7, GcGameResultCode());
    std::vector<Event> closed = EventsOf(kGcEvtGameClosed);
    ASSERT_EQ(1u, closed.size());
    EXPECT_EQ(7u, closed[0].U32());
}

// The double answers the client's messages by its script; the answers
// reach their routines and the double keeps what the client sent.
TEST_F(GameMsgWire, ScriptedServerAnswersTheClient) {
    GameServerDouble::Script script;
    script.onMessage = [](GameServerDouble& d, const AuthMessage& m) {
        if (m.id == 0xD1)
            d.Send({0x1F1, reinterpret_cast<uintptr_t>(L"heard you")});
        if (m.id == 0xD3) {
            std::vector<uintptr_t> words = {0x1F4, m.U32(0), m.U32(1)};
            for (uint32_t k = 0; k < m.U32(1); ++k)
                words.insert(words.end(), {m.U32(2 + 2 * k), m.U32(3 + 2 * k)});
            d.Send(words);
        }
    };
    StartWith(script);
    Connect();
    ProbeSendText(L"hello");
    const uint32_t pairs[][2] = {{0x0506, 1}, {0x0708, 2}, {0x090A, 3}};
    ProbeSendGroup(99, 3, pairs);
    ASSERT_TRUE(PumpHeard(2));
    EXPECT_EQ(0x1F1u, g_heard[0].id);
    EXPECT_EQ(L"heard you", g_heard[0].text);
    EXPECT_EQ(0x1F4u, g_heard[1].id);
    EXPECT_EQ((std::vector<uint32_t>{99, 3, 0x0506, 1, 0x0708, 2, 0x090A, 3}), g_heard[1].values);
    std::vector<AuthMessage> sent = game->Messages();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(L"hello", sent[0].Text(4, 32));
    EXPECT_EQ(99u, sent[1].U32(0));
}

// Registrations are never undone: after the server layer stopped and
// started again in the same process, the next connection still finds
// every row that was filed before the first.
TEST_F(GameMsgWire, ASecondStartStillReachesTheUnitRows) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        g_heard.clear();
        s_events.clear();
        StartWith();
        Connect();
        ProbeSendEmpty();
        const uint8_t stream[] = {0xF0, 0x01};
        game->SendPlain(stream, sizeof stream);
        ASSERT_TRUE(PumpHeard(1));
        EXPECT_EQ(0x1F0u, g_heard[0].id);
        ASSERT_TRUE(PumpFor(0xD0));
        Stop();
        game.reset();
        auth.reset();
    }
}

// A window can act after the connection was lost (or before one exists):
// its message is dropped with a line that names the sender and the id.
TEST_F(GameMsgWire, SendsWithoutAConnectionAreDroppedAndLogged) {
    static const struct {
        const char* name;
        bool connectFirst;
    } kCases[] = {{"before any connection", false}, {"after the server ended it", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.connectFirst) {
            StartWith();
            Connect();
            game->Send({11, 20});
            ASSERT_TRUE(Pump([&] { return !GcGetGameConnection(); }));
        }
        ASSERT_EQ(nullptr, GcGetGameConnection());
        ProbeSendText(L"too late");
        EXPECT_TRUE(LoggedAt(2, L"ProbeSendText(): no game connection, message 0xD1 dropped"));
        const uintptr_t words[] = {0xD0};
        GameMsgSendWords("ProbeSendWords()", words, 1);
        EXPECT_TRUE(LoggedAt(2, L"ProbeSendWords(): no game connection, message 0xD0 dropped"));
        if (c.connectFirst) {
            EXPECT_EQ(0u, Count(0xD1));
            EXPECT_EQ(0u, Count(0xD0));
            Stop();
        }
    }
}

// The hand-off gives the agent module the connection in the one agent
// context that also holds its clocks: scheduling on the server clock after
// it works, and the server's time step runs the timer.
TEST_F(GameMsgWire, HandOffAndAgentClockShareOneContext) {
    struct Node : AgTimerNode {
        int fired = 0;
        void OnTimer() override {
            ++fired;
            AgUnschedule(this);
        }
    } node;
    StartWith();
    Connect();
    ASSERT_TRUE(GcGetGameConnection());
    EXPECT_EQ(GcGetGameConnection(), AgGetConnection());
    AgScheduleServer(&node, AgGetTime() + 50);
    EXPECT_TRUE(node.IsScheduled());
    game->Send({0x1F, 100});
    ASSERT_TRUE(Pump([&] { return node.fired > 0; }));
    EXPECT_EQ(1, node.fired);
    EXPECT_FALSE(node.IsScheduled());
    EXPECT_EQ(GcGetGameConnection(), AgGetConnection());
}

}  // namespace
