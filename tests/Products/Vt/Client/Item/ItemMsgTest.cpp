/*
 * Drives the item client against a game server double and checks the item message formats in both
 * directions. The ItemMsgWire fixture copies the text and item slots from a full property context
 * into the connection's context and replaces the download hooks with empty lambdas. It also
 * records every listed item broadcast as a line: the low twelve code bits, then that event's
 * words. One test calls each send function and compares what the server decodes. Another feeds
 * server messages in a fixed order and checks the broadcast lines and the client state they leave,
 * and two table tests compare the unit's format rows with the server's.
 */
#include "FrBroadcast.h"
#include "GameSendCheck.h"
#include "GcGameTestSupport.h"
#include "ItCliLocal.h"
#include "ItemMsg.h"
#include "TextApi.h"
#include "Prop.h"
#include <string>

// The item formats end to end: what the item client sends arrives as the
// game server reads it, and every message the server sends reaches its
// routine with its fields.

namespace {

using Bytes = std::vector<uint8_t>;

// Copies v's four bytes in host order; the send cases use it for each word-sized field of the
// record the server decodes.
Bytes N(uint32_t v) {
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}
// The same for a 16-bit value, used for the u16 elements of the upgrade array that 0x8C carries.
Bytes H(uint16_t v) {
    Bytes b(2);
    memcpy(b.data(), &v, 2);
    return b;
}
// Lets a string or array pointer travel as one word in a step's word list.
uintptr_t P(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}
// A float's bit pattern as a word, so a float field can go in a step, as with Bits(5.0f) in step
// 0x138.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

class ItemMsgWire : public GcGame {
protected:
    // The connection's set makes no contexts; the item client and the text
    // it builds names with come from a full set made beside it.
    PropContext* full = nullptr;
    // One list drives both the copy in SetUp and the clearing in TearDown, so the two stay in
    // step.
    static constexpr uint32_t kSlots[] = {kPropSlotText, kPropSlotItem};
    // Static because Receive is registered as a plain function pointer and cannot reach the
    // fixture; SetUp and TearDown both clear it so lines from one test never reach the next.
    static inline std::vector<std::string> heard;
    // Every event Receive listens for; SetUp registers and TearDown unregisters this same array,
    // so any event added here is also heard and released.
    static constexpr uint32_t kCodes[] = {
        kItCliEventMarketList.code, kItCliEventItemDeleted.code, kItCliEventDeleteOther.code, kItCliEventDeleteSame.code,
        kItCliEventBookClosed.code,        kItCliEventBookOpened.code,         kItCliEventWeaponSetRefused.code,         kItCliEventSkillTome.code,
        kItCliEventItemReplaced.code,        kItCliEventKitUse.code,         kItCliEventSalvageClosed.code,         kItCliEventKitUnread.code,
        kItCliEventKitConfirm.code,        kItCliEventKitConfirmValue.code,         kItCliEventUpgradeOpened.code,         kItCliEventUpgradeResult.code,
        kItCliEventUpgradeClosed.code,        kItCliEventUpgradeUnread.code,         kItCliEventUpgradeUnreadValue.code,         kItCliEventGoldCarried.code,
        kItCliEventGoldStored.code,
    };
    // How many words Receive reads from wparam for each event; anything not listed reads one. A
    // count larger than what the client passes reads past its data, and a smaller one drops fields
    // from the expected lines.
    static uint32_t WordsOf(uint32_t code) {
        switch (code) {
        case kItCliEventSalvageClosed.code:
        case kItCliEventKitUnread.code:
        case kItCliEventKitConfirm.code:
        case kItCliEventUpgradeClosed.code:
        case kItCliEventUpgradeUnread.code:
            return 0;
        case kItCliEventMarketList.code:
        case kItCliEventBookOpened.code:
        case kItCliEventWeaponSetRefused.code:
        case kItCliEventUpgradeOpened.code:
        case kItCliEventGoldCarried.code:
        case kItCliEventGoldStored.code:
            return 2;
        case kItCliEventSkillTome.code:
            return 3;
        case kItCliEventKitUse.code:
        case kItCliEventUpgradeResult.code:
            return 5;
        default:
            return 1;
        }
    }
    // Builds one heard line, such as "251 3 5 7 8 9": the code masked to its low 12 bits, then
    // each word in decimal. Events counted as zero words never touch wparam, and lparam is
    // ignored.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::string line = std::to_string(code & 0xFFF);
        const auto* words = reinterpret_cast<const uint32_t*>(wparam);
        for (uint32_t i = 0; i < WordsOf(code); ++i)
            line += " " + std::to_string(words[i]);
        heard.push_back(line);
    }

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterItemRows();
        full = PropContextCreate(kPropInteractive);
        // With full current, PropGet reads full's text and item objects; then the connection's
        // props become current and receive the same pointers, so the item client works inside the
        // connection's set.
        ExeThreadSetSlots(full);
        void* slots[std::size(kSlots)];
        for (size_t i = 0; i < std::size(kSlots); ++i)
            slots[i] = PropGet(kSlots[i]);
        ExeThreadSetSlots(props);
        for (size_t i = 0; i < std::size(kSlots); ++i)
            PropSet(kSlots[i], slots[i]);
        // The download hooks become empty lambdas, so requests, idle callbacks and cancels made
        // during a test go nowhere.
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        // Cleared before registering, so nothing from an earlier test is compared.
        heard.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
    }
    void TearDown() override {
        // Unregistered first, so no broadcast sent while the client and connection shut down lands
        // in heard.
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        Stop();
        // The item client's timers run on the agent clock of the set that
        // holds the connection: they go while it is current.
        ItCliReset();
        // The connection's set gives back the pointers it borrowed from full before the game is
        // torn down and full is destroyed below.
        for (uint32_t slot : kSlots)
            PropSet(slot, nullptr);
        GcGame::TearDown();
        // Full is made current again only to destroy it, and the thread is then left with no set
        // current.
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
        // Puts back the download hooks that SetUp replaced.
        ItCliResetDownload();
        heard.clear();
    }
};

}  // namespace

// Every send function's record as the server parses it: numbers cut to
// their field's width, counted arrays as their count and their whole room.
TEST_F(ItemMsgWire, EverySentFormatArrivesWhole) {
    // Three items; ItCliSend70's record has room for four, so the fourth word arrives as zero.
    static const uint32_t kItems[] = {0x11, 0x22, 0x33};
    // 0x10005 arrives as H(5) because the upgrade array holds u16 elements, and its two unused
    // elements arrive as zero.
    static const uint32_t kUpgrades[] = {0x10005, 389};
    // Each case gives the id, the call and the fields in the order decoded; for example 0x1FF in a
    // byte field arrives as 0xFF, 0x12345 in a u16 field as 0x2345, 300 as 44, and 0x70 with no
    // items still carries its count 0 and 16 zero bytes.
    const struct {
        uint32_t id;
        void (*send)();
        std::vector<Bytes> fields;
    } kCases[] = {
        {0x6B, [] { ItCliSend6B(0xDEADBEEF); }, {N(0xDEADBEEF)}},
        {0x6C, [] { ItCliSend6C(1, 2, 0x1FF); }, {N(1), N(2), N(0xFF)}},
        {0x6D, [] { ItCliSend6D(1, 0x111, 0x12345, 4); }, {N(1), N(0x11), N(0x2345), N(4)}},
        {0x6F, [] { ItCliSend6F(9); }, {N(9)}},
        {0x70, [] { ItCliSend70(5, 3, kItems); }, {N(5), N(3), N(0x11), N(0x22), N(0x33), N(0)}},
        {0x70, [] { ItCliSend70(5, 0, nullptr); }, {N(5), N(0), Bytes(16, 0)}},
        {0x71, [] { ItCliSend71(7, 0xFF); }, {N(7), N(0)}},  // value + 1 in a byte
        {0x72, [] { ItCliSend72(7, 8); }, {N(7), N(8)}},
        {0x73, [] { ItCliSend73(7, 0xFFFFFFFF); }, {N(7), N(0xFFFFFFFF)}},
        {0x76, [] { ItCliSend76(3); }, {N(3)}},
        {0x78, [] { ItCliSend78(3, 0x10901, 2); }, {N(3), N(0x901), N(2)}},
        {0x79, [] { ItCliSend79(903); }, {N(903)}},
        {0x7A, [] { ItCliSend7A(4, 300); }, {N(4), N(44)}},
        {0x7B, [] { ItCliSend7B(3, 250, 901, 1); }, {N(3), N(250), N(901), N(1)}},
        {0x7D, [] { ItCliSend7D(0x10003, 1, 2); }, {N(3), N(1), N(2)}},
        {0x7E, ItCliSend7E, {}},
        {0x7F, ItCliSend7F, {}},
        {0x80, ItCliSend80, {}},
        {0x81, [] { ItCliSend81(6); }, {N(6)}},
        {0x82, [] { ItCliSend82(100, 200); }, {N(100), N(200)}},
        {0x83, [] { ItCliSend83(60, 901, 2); }, {N(60), N(901), N(3)}},
        {0x84, [] { ItCliSend84(1); }, {N(1)}},
        {0x85, [] { ItCliSend85(7, 1); }, {N(7), N(1)}},
        {0x86, [] { ItCliSend86(3, 2); }, {N(3), N(2)}},
        {0x87, ItCliSend87, {}},
        {0x88, ItCliSend88, {}},
        {0x8A, [] { ItCliSend8A(8, 13); }, {N(8), N(13)}},
        {0x8B, [] { ItCliSend8B(0x10003); }, {N(3)}},
        {0x8C, [] { ItCliSend8C(3, 339, 2, kUpgrades, 1, 9, 0x103); },
         {N(3), N(339), N(2), H(5), H(389), H(0), H(0), N(1), N(9), N(3)}},
    };
    // The client has to be started and connected before any send, or there is no game connection
    // to carry them.
    StartWith();
    Connect();
    for (const auto& k : kCases)
        k.send();
    // Waits for 0x8C, the last case sent, before the decoded records are compared.
    ASSERT_TRUE(PumpFor(0x8C));
    ExpectGameSendsDecoded(*game, kCases, 0x6B, 0x8D);
}

// Every server format reaches its routine with its fields: a walk that
// touches each message once, in an order where each finds what it needs.
// A missing row would end the connection.
TEST_F(ItemMsgWire, EveryReceivedFormatReachesItsRoutine) {
    // The name text for id 5000 is copied up to its terminator, then padded with zeros to 64 units
    // below.
    const uint16_t* encoded = TextEncodeString(5000);
    std::vector<uint16_t> name;
    for (; *encoded; ++encoded)
        name.push_back(*encoded);
    name.resize(64, 0);
    // Each word packs one number shifted above bit 20 with a small number in the low bits; 0x164
    // takes both and 0x166 takes the second.
    const uint32_t words[] = {(647u << 20) | 4, (590u << 20) | 7};
    // Read through a pointer by 0x167 and 0x16E; 0x167's line shows all three, while 0x16E's count
    // of 2 gives "7 8 0".
    const uint32_t block[] = {7, 8, 9};
    // Eight shared words that withGeneral places right after the id and item id.
    const std::vector<uintptr_t> general = {100, 1, 0, 0, 0, 0, 0, 0};
    // Builds {id, item, general..., tail...}; for example withGeneral(0x162, 10, {}) is ten words.
    auto withGeneral = [&](uint32_t id, uint32_t item, std::vector<uintptr_t> tail) {
        std::vector<uintptr_t> w = {id, item};
        w.insert(w.end(), general.begin(), general.end());
        w.insert(w.end(), tail.begin(), tail.end());
        return w;
    };
    // The order matters: inventory 4 is made and then removed by 0x145, so it is absent at the
    // end, and items 10 and 12 are created by 0x162 and 0x163 before later steps change or remove
    // them.
    const std::vector<std::vector<uintptr_t>> kSteps = {
        {0x147, 3, 0},
        {0x148, 4},  // no such inventory: logged
        {0x147, 4, 1},
        {0x145, 4},
        withGeneral(0x162, 10, {}),
        {0x164, 10, 21, 1, P(name.data()), 2, words[0], words[1]},
        withGeneral(0x165, 11, {22, 1, P(name.data()), 0}),
        withGeneral(0x163, 12, {}),
        withGeneral(0x166, 12, {23, 1, P(name.data()), 1, words[1]}),
        withGeneral(0x162, 14, {}),
        {0x142, 3, 2, 0, 900, 9, 0},
        {0x142, 3, 1, 0, 901, 4, 0},
        {0x141, 3, 10, 901, 0},
        {0x141, 3, 11, 901, 2},
        {0x14E, 3, 10, 901, 1},
        {0x155, 3, 10, 11},
        {0x150, 3, 11},
        {0x14C, 3, 901, 5},
        {0x146, 3, 901},
        {0x149, 3, 1, 902, 3, 14},
        {0x14F, 3, 0, 1},
        {0x157, 3, 14, 901, 3},
        {0x151, 3, 902},
        {0x14A, 3, 1, 10, 0},
        {0x14B, 3, 1},
        {0x154, 3, 0},
        {0x143, 3, 500},
        {0x152, 3, 100},
        {0x144, 3, 70},
        {0x153, 3, 20},
        {0x160, 3, 1, 1, 2, 2, 10, 11, 0, 3},
        {0x13C, 10, 4},
        {0x13D, 10, P(L"Mine")},
        {0x13E, 10, 333},
        {0x159, 10, 77},
        {0x15A, 11},
        {0x15E, 10, 3},
        {0x138, 10, 9, Bits(5.0f)},
        {0x15D, 10, 2},
        {0x138, 12, 4, Bits(60.0f)},
        {0x15B, 12, 1, 2, 0},
        {0x15C, 1, 5},
        {0x13B, 4, 2, P(name.data()), P(L""), P(L""), P(name.data())},
        {0x161, 0, 12},
        {0x161, 10, 10},
        {0x139, 42},
        {0x13A, 1, 2},
        {0x13F, 3, 77},
        {0x140, 1, 2, 3},
        {0x158, 9, 8, 7},
        {0x15F, 6, 6},
        {0x167, 3, 5, 3, P(block)},
        {0x168},
        {0x169},
        {0x16A},
        {0x16B, 200},
        {0x16C, 3, 12},
        {0x16D, 1, 2},
        {0x16E, 4, 9, 2, P(block)},
        {0x16F},
        {0x170},
        {0x171, 5},
    };
    // The gold pairs show the second message of each pair lowering the amount: 500 minus 100 gives
    // 400, and 70 minus 20 gives 50, which matches the inventory checks below.
    const std::vector<std::string> expected = {
        "234 3 500", "234 3 400", "235 3 70", "235 3 50", "243 1 1", "247 12", "249 10", "241 42", "242 1 2",
        "232 0 77", "257 9 8 7", "245 6", "251 3 5 7 8 9", "252", "253", "254", "255 200", "263 1 2",
        "262 4 9 7 8 0", "264", "265", "266 5",
    };
    StartWith();
    Connect();
    // The first word of each step is the message id and the rest are its fields in order.
    for (const auto& w : kSteps)
        game->Send(w);
    ASSERT_TRUE(Pump([&] { return heard.size() >= expected.size(); }));
    // A live connection means every message found a receive row.
    ASSERT_TRUE(GcGetGameConnection());
    // Compared as a sequence, so both the lines and their order must match.
    EXPECT_EQ(expected, heard);

    // What the messages left.
    ItCliContext* c = ItCliGetContext();
    // Item 10 carries 0x13C's quantity 4, 0x13D's text, 0x159's 77, 0x15E's 3 and 0x164's kind 21.
    const ItemClient::CItem* item = ItCliItemFind(c, 10);
    ASSERT_TRUE(item);
    EXPECT_EQ(4u, item->quantity);
    EXPECT_STREQ(L"Mine", item->customText);
    EXPECT_EQ(77u, item->nameArgument);
    EXPECT_EQ(3u, item->profession);
    EXPECT_EQ(21u, item->kindCode);
    EXPECT_FALSE(item->state & ItemClient::kStateTimer);
    EXPECT_EQ(nullptr, ItCliItemFind(c, 12));
    EXPECT_EQ(nullptr, ItCliItemFind(c, 13));
    EXPECT_EQ(nullptr, ItCliInvFind(c, 4));
    // Inventory 3 holds the gold left by the two pairs and weapon set 1.
    const ItemClient::CInventory* inv = ItCliInvFind(c, 3);
    ASSERT_TRUE(inv);
    EXPECT_EQ(400u, inv->goldCarried);
    EXPECT_EQ(50u, inv->goldStored);
    EXPECT_EQ(1u, inv->activeWeaponSet);
    // Item 14 ends up in bag 901 at slot 3, the values sent in step 0x157.
    const ItemClient::CItem* unequipped = ItCliItemFind(c, 14);
    ASSERT_TRUE(unequipped && unequipped->holdingBag);
    EXPECT_EQ(901u, unequipped->holdingBag->bagId);
    EXPECT_EQ(3u, unequipped->slot);
    // Row 2 of table 4 came from 0x13B with two name pointers and two empty strings; entries 0 and
    // 3 are set and entry 1 is null.
    const uint16_t* texts[4];
    EXPECT_TRUE(ItCliTextTableGet(c, 4, 2, texts));
    EXPECT_TRUE(texts[0] && texts[3] && !texts[1]);
}

// The unit's formats against the game server's, written out for the
// protocol: every row in both directions.
TEST(ItemMsg, FormatsMatchTheServers) {
    // Both registrations give the server-side channel the item rows that the unit's rows are
    // compared against.
    GameServerDouble::RegisterOnce();
    GameServerDouble::RegisterItemRows();
    const GameMsgUnit* unit = GameMsgUnitFind("ItemMsg");
    ASSERT_TRUE(unit);
    CMsgChannel* server = MsgChannelAcquire(kMsgProtocolGame, kMsgSideServer, nullptr);
    ASSERT_TRUE(server);
    // format[0] is the message id; every send row must match the server's receive row for that id
    // word for word, including the count of words.
    for (uint32_t i = 0; i < unit->sendCount; ++i) {
        const MsgSendRow& ours = unit->sendRows[i];
        SCOPED_TRACE(testing::Message() << std::hex << ours.format[0]);
        const MsgRecvRow* theirs = MsgChannelRecvRow(server, ours.format[0]);
        ASSERT_TRUE(theirs);
        EXPECT_EQ(std::vector<uint32_t>(theirs->format, theirs->format + theirs->wordCount),
                  std::vector<uint32_t>(ours.format, ours.format + ours.wordCount));
    }
    // In the other direction, every receive row needs a handler and must match the server's send
    // row for the same id.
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
}

// The five requests without fields, and the equipment record's group: a
// u16, then a repeat count of at most 7 copies of {u8, u16, u8, u16, u16,
// u16, u16}.
TEST(ItemMsg, FieldlessRequestsAndTheEquipmentRecordGroup) {
    using namespace GameMsgField;
    const GameMsgUnit* unit = GameMsgUnitFind("ItemMsg");
    ASSERT_TRUE(unit);
    // Returns an empty vector when the id has no row, so a missing row fails the comparison below
    // rather than the lookup.
    auto sendFormat = [unit](uint32_t id) {
        for (uint32_t i = 0; i < unit->sendCount; ++i) {
            if (unit->sendRows[i].format[0] == id)
                return std::vector<uint32_t>(unit->sendRows[i].format,
                                             unit->sendRows[i].format + unit->sendRows[i].wordCount);
        }
        return std::vector<uint32_t>{};
    };
    // Each of the five formats is its id alone.
    for (uint32_t id : {0x7Eu, 0x7Fu, 0x80u, 0x87u, 0x88u}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        EXPECT_EQ(std::vector<uint32_t>{id}, sendFormat(id));
    }
    const MsgRecvRow* row = nullptr;
    // Keeps the last receive row whose id is 0x160.
    for (uint32_t i = 0; i < unit->recvCount; ++i) {
        if (unit->recvRows[i].format[0] == 0x160)
            row = &unit->recvRows[i];
    }
    ASSERT_TRUE(row);
    EXPECT_EQ((std::vector<uint32_t>{0x160, u16, repeat(7), u8, u16, u8, u16, u16, u16, u16}),
              std::vector<uint32_t>(row->format, row->format + row->wordCount));
    // Room for seven copies of seven words after the count.
    EXPECT_EQ(4u + 4 + 4 + 7 * 7 * 4, GameMsgRecordSize(row->format, row->wordCount));
}
