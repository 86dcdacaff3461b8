/*
 * Tests the character message unit over a game connection against a game server double, in both
 * directions. Outgoing tests call each send function and check the record the double parsed: its
 * field order, that its size matches GameServerCharRecordSize, clamped counts, shortened strings,
 * and a dropped and logged message when no connection exists. Incoming tests have the double send
 * word-form messages. They then check what the receive routines broadcast, captured as text lines,
 * and what they stored in the character context, the attribute rows and the skill bar. The last
 * test compares each receive row's format word for word with the server's send row for the same
 * id.
 */
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliLocal.h"
#include "ChCliSkillBar.h"
#include "CharMsg.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "GameServerCharRows.h"
#include "GcGameTestSupport.h"
#include "LogWatch.h"
#include "TextApi.h"
#include <cstring>
#include <functional>
#include <string>

namespace {

// Gives the float's bit pattern as a word, so expected record words can hold floats and compare
// exactly. The memcpy copies the bytes without breaking aliasing rules.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// The character messages end to end: each send function's record goes
// over the game connection, the double parses it by its own formats and
// holds it to the size the server reads it with.
class CharMsgWire : public GcGame {
protected:
    // GcGame's own setup runs first; the character rows are registered after it, on the double
    // that every test here sends through.
    void SetUp() override {
        GcGame::SetUp();
        GameServerCharRowsRegister();
    }
    // Every wire test calls this first, except the one that needs no connection.
    void StartConnected() {
        StartWith();
        Connect();
    }
    // Sends one message and answers the record the double made of it.
    AuthMessage SendOne(const std::function<void()>& send, uint32_t id) {
        // The count is taken before sending, so the pump waits for one more record with this id
        // rather than accepting one from an earlier case with the same id.
        const uint32_t before = Count(id);
        send();
        EXPECT_TRUE(PumpFor(id, before + 1));
        EXPECT_FALSE(game->ParseFailed());
        std::vector<AuthMessage> sent = game->Messages();
        // Scans from the newest record back, so two cases with the same id, such as the two 0x52
        // cases, each get their own record.
        for (size_t k = sent.size(); k-- > 0;)
            if (sent[k].id == id)
                return sent[k];
        // When nothing with the id arrived, an empty message comes back, and its id fails the
        // caller's ASSERT_EQ.
        return {};
    }
    // Reads count consecutive u32 fields starting at field index first; index 0 is the first word
    // after the record's 4-byte id.
    static std::vector<uint32_t> Words(const AuthMessage& m, uint32_t first, uint32_t count) {
        std::vector<uint32_t> words;
        for (uint32_t k = 0; k < count; ++k)
            words.push_back(m.U32(first + k));
        return words;
    }
};

// Fields land in format order whatever order the arguments come in, and
// every record has the size the server reads it with.
TEST_F(CharMsgWire, SendFunctionsFillTheirFieldsInFormatOrder) {
    StartConnected();
    static const uint32_t kList[4] = {11, 12, 13, 14};
    // Each pair packs a in the low 16 bits and b in the high 16: {0x1234, 0x5678} becomes
    // 0x56781234, and {0xFFFF, 1} becomes 0x0001FFFF. Room past the count reads 0.
    static const uint32_t kPairs[2][2] = {{0x1234, 0x5678}, {0xFFFF, 1}};
    static const CharMsgPos kPos = {1.5f, -2.25f, 7};
    static const CharMsgPoint kPoint = {8.0f, -9.5f};
    static const CharMsgTabard kTabard = {{1, 2, 3, 4, 5, 0x1234, 6}};
    // Narrow arguments keep only their low bits: 0x101 sent as a u8 gives 1, 0x12345 as a u16
    // gives 0x2345, and 0x10007 gives 7. A nonzero flag such as 77 is stored as 1.
    static const struct {
        const char* name;
        uint32_t id;
        std::function<void()> send;
        std::vector<uint32_t> words;  // the record's first words after the id
    } kCases[] = {
        {"0x0E", 0x0E, [] { CharMsgSend0E(5, 6, 7); }, {5, 6, 7}},
        {"0x16 keeps its u8's low byte", 0x16, [] { CharMsgSend16(9, 0x101); }, {9, 1}},
        {"0x1E agent then position and plane", 0x1E, [] { CharMsgSend1E(4, &kPos); },
         {4, Bits(1.5f), Bits(-2.25f), 7}},
        {"0x1F", 0x1F, [] { CharMsgSend1F(&kPos); }, {Bits(1.5f), Bits(-2.25f), 7}},
        {"0x20", 0x20, [] { CharMsgSend20(1, 2, 3, 4); }, {1, 2, 3, 4}},
        {"0x23 u16", 0x23, [] { CharMsgSend23(0x12345); }, {0x2345}},
        {"0x28 u8 then agent", 0x28, [] { CharMsgSend28(3, 99); }, {3, 99}},
        {"0x31 packs each pair, a low, b high", 0x31, [] { CharMsgSend31(8, 2, kPairs); },
         {8, 2, 0x56781234, 0x0001FFFF, 0}},
        {"0x3A takes f2 before f1", 0x3A, [] { CharMsgSend3A(2, 1, 3, kList); }, {1, 2, 3, 11, 12, 13, 0}},
        {"0x3B", 0x3B, [] { CharMsgSend3B(1, 2, 3); }, {1, 2, 3}},
        {"0x3E the seven tabard words", 0x3E, [] { CharMsgSend3E(9, &kTabard); }, {9, 1, 2, 3, 4, 5, 0x1234, 6}},
        {"0x43 position, plane, point, value", 0x43, [] { CharMsgSend43(&kPos, &kPoint, 6); },
         {Bits(1.5f), Bits(-2.25f), 7, Bits(8.0f), Bits(-9.5f), 6}},
        {"0x46", 0x46, [] { CharMsgSend46(Bits(0.5f), Bits(1.0f)); }, {Bits(0.5f), Bits(1.0f)}},
        {"0x4C", 0x4C, [] { CharMsgSend4C(1, 2, 3, 4); }, {1, 2, 3, 4}},
        {"0x50 without byte lists", 0x50, [] { CharMsgSend50(1, 2, 1, kList, nullptr, 3, 2, kList, nullptr); },
         {1, 2, 1, 11}},
        {"0x52 stores its flag as 1", 0x52, [] { CharMsgSend52(1, 77, 3, 1, kList, 5, 1, kList); },
         {1, 1, 3, 1, 11}},
        {"0x52 stores no flag as 0", 0x52, [] { CharMsgSend52(1, 0, 3, 0, nullptr, 5, 0, nullptr); }, {1, 0, 3, 0}},
        {"0x5C", 0x5C, [] { CharMsgSend5C(0x10007, 9); }, {7, 9}},
        {"0x64", 0x64, [] { CharMsgSend64(1, 2, 3, 4, 5); }, {1, 2, 3, 4, 5}},
        {"0x66", 0x66, [] { CharMsgSend66(1, 2); }, {1, 2}},
        {"0x14 no fields", 0x14, [] { CharMsgSend14(); }, {}},
    };
    // Every case checks the whole record's size, but only the leading words it lists.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AuthMessage m = SendOne(c.send, c.id);
        ASSERT_EQ(c.id, m.id);
        EXPECT_EQ(GameServerCharRecordSize(c.id), m.record.size());
        EXPECT_EQ(c.words, Words(m, 0, uint32_t(c.words.size())));
    }
}

// The records with lists and strings keep their full room on the wire's
// other side: these are the sizes the server reads them with.
TEST_F(CharMsgWire, RecordsWithListsAndStringsHaveTheServersSizes) {
    StartConnected();
    static const uint32_t kList[16] = {};
    static const uint16_t kBytes[] = {1};
    static const CharMsgPos kPos = {};
    static const CharMsgPoint kPoint = {};
    static const CharMsgTabard kTabard = {};
    // Each size is a 4-byte id plus the fields. For example, 0x10 is 4 + agent 4 + count 4 + 16
    // words (64) + count 4 + 16 words (64) = 144. Likewise, 0x43 is 4 + position 12 + point 8 +
    // value 4 = 28.
    static const struct {
        uint32_t id, size;
        std::function<void()> send;
    } kCases[] = {
        {0x10, 144, [] { CharMsgSend10(1, 16, kList, kList); }},
        {0x31, 76, [] { CharMsgSend31(1, 0, nullptr); }},
        {0x3A, 32, [] { CharMsgSend3A(1, 2, 4, kList); }},
        {0x3C, 84, [] { CharMsgSend3C(1, L"Guild", L"TAG"); }},
        {0x3E, 36, [] { CharMsgSend3E(1, &kTabard); }},
        {0x43, 28, [] { CharMsgSend43(&kPos, &kPoint, 0); }},
        {0x4B, 264, [] { CharMsgSend4B(1, kBytes); }},
        {0x50, 152, [] { CharMsgSend50(1, 2, 16, kList, nullptr, 3, 16, kList, nullptr); }},
        {0x52, 156, [] { CharMsgSend52(1, 1, 2, 16, kList, 3, 16, kList); }},
        {0x53, 192, [] {
             // With byte lists given, CharMsgSend50 sends 0x53, which is 0x50's 152 bytes plus two
             // byte lists of a count word and 16 bytes each, 192 in all.
             const uint8_t bytes[16] = {2};
             CharMsgSend50(1, 2, 16, kList, bytes, 3, 16, kList, bytes);
         }},
        {0x54, 252, [] { CharMsgSend54(1, L"Name"); }},
        {0x63, 44, [] { CharMsgSend63(1, 8, kList); }},
        {0xC7, 72, [] { CharMsgSendC7(L"yes", 1); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        // The server's table is checked first, so a mismatch shows whether the table or the sent
        // record differs.
        EXPECT_EQ(c.size, GameServerCharRecordSize(c.id));
        AuthMessage m = SendOne(c.send, c.id);
        EXPECT_EQ(c.size, m.record.size());
    }
}

// Counts at the edges: none, above what 0x10 and 0x63 carry (sent as
// their maximum), and a byte list left out of 0x53.
TEST_F(CharMsgWire, CountsAndByteListsAtTheirEdges) {
    StartConnected();
    uint32_t a[20], b[20];
    // The values in a start at 100 and those in b at 200, so a word shows both which list it came
    // from and its position.
    for (uint32_t k = 0; k < 20; ++k)
        a[k] = 100 + k, b[k] = 200 + k;
    {
        SCOPED_TRACE("0x10 with count 0: the agent and two empty lists");
        AuthMessage m = SendOne([] { CharMsgSend10(42, 0, nullptr, nullptr); }, 0x10);
        EXPECT_EQ(144u, m.record.size());
        EXPECT_EQ(42u, m.U32(0));
        EXPECT_EQ(0u, m.U32(1));   // count A
        // Field 18 is 1 agent + 1 count + 16 entries past the start, so list A's full room stays
        // in place even when it is empty.
        EXPECT_EQ(0u, m.U32(18));  // count B, after A's room of 16
    }
    {
        SCOPED_TRACE("0x10 with 20 pairs sends 16");
        AuthMessage m = SendOne([&] { CharMsgSend10(42, 20, a, b); }, 0x10);
        // 20 is clamped to 16, both in the count word and in the entries copied.
        EXPECT_EQ(16u, m.U32(1));
        EXPECT_EQ(std::vector<uint32_t>(a, a + 16), Words(m, 2, 16));
        EXPECT_EQ(16u, m.U32(18));
        EXPECT_EQ(std::vector<uint32_t>(b, b + 16), Words(m, 19, 16));
    }
    {
        SCOPED_TRACE("0x63 with 12 skills sends 8");
        AuthMessage m = SendOne([&] { CharMsgSend63(5, 12, a); }, 0x63);
        EXPECT_EQ(5u, m.U32(0));
        // 0x63 holds at most 8 skills, so a count of 12 becomes 8.
        EXPECT_EQ(8u, m.U32(1));
        EXPECT_EQ(std::vector<uint32_t>(a, a + 8), Words(m, 2, 8));
    }
    {
        SCOPED_TRACE("0x53 with list B's bytes left out sends 1 for each of B");
        const uint8_t bytesA[3] = {4, 5, 6};
        AuthMessage m = SendOne([&] { CharMsgSend50(9, 8, 3, a, bytesA, 7, 2, b, nullptr); }, 0x53);
        // u8, u32, count A, A[16], count bytes A, bytes A[16], value, count B, B[16], count bytes B, bytes B[16]
        EXPECT_EQ((std::vector<uint32_t>{9, 8, 3, 100, 101, 102}), Words(m, 0, 6));
        // Skips the 4-byte id, so offsets follow the layout comment above: u8 at 0, u32 at 4,
        // count A at 8, and A at 12 to 76.
        const uint8_t* r = m.record.data() + 4;
        uint32_t countBytesA, value, countB, countBytesB;
        // 76 is where A's 64 bytes end; the byte count equals count A, which is 3.
        std::memcpy(&countBytesA, r + 76, 4);
        EXPECT_EQ(3u, countBytesA);
        // The fourth byte is checked to show that the room past the three given bytes stays 0.
        EXPECT_EQ((std::vector<uint8_t>{4, 5, 6, 0}), std::vector<uint8_t>(r + 80, r + 84));
        // value sits at 96, after the byte count (4) and 16 bytes of room starting at 80; count B
        // follows at 100, and B spans 104 to 168.
        std::memcpy(&value, r + 96, 4);
        std::memcpy(&countB, r + 100, 4);
        EXPECT_EQ(7u, value);
        EXPECT_EQ(2u, countB);
        std::memcpy(&countBytesB, r + 168, 4);
        EXPECT_EQ(2u, countBytesB);
        // With bytes B absent, each of B's 2 entries gets byte 1, the count still equals count B,
        // and the next byte stays 0.
        EXPECT_EQ((std::vector<uint8_t>{1, 1, 0}), std::vector<uint8_t>(r + 172, r + 175));
    }
    {
        SCOPED_TRACE("0x53 with list A's bytes left out");
        const uint8_t bytesB[1] = {9};
        AuthMessage m = SendOne([&] { CharMsgSend50(1, 2, 2, a, nullptr, 3, 1, b, bytesB); }, 0x53);
        const uint8_t* r = m.record.data() + 4;
        EXPECT_EQ((std::vector<uint8_t>{1, 1, 0}), std::vector<uint8_t>(r + 80, r + 83));
        EXPECT_EQ((std::vector<uint8_t>{9, 0}), std::vector<uint8_t>(r + 172, r + 174));
    }
}

// Strings keep at most their field's size less one character.
TEST_F(CharMsgWire, StringsAreCutToTheirFields) {
    StartConnected();
    // Forty characters exceed every field below, so each one is cut.
    const std::wstring forty = L"abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    ASSERT_EQ(40u, forty.size());
    std::wstring long130(130, L'n');
    {
        SCOPED_TRACE("0xC7 with 40 characters sends its first 31");
        AuthMessage m = SendOne([&] { CharMsgSendC7(forty.c_str(), 3); }, 0xC7);
        // The name field starts at byte 4 and holds 32 characters, of which 31 are kept; with 64
        // bytes of room, the u32 after it sits at byte 68.
        EXPECT_EQ(forty.substr(0, 31), m.Text(4, 32));
        uint32_t after;
        std::memcpy(&after, m.record.data() + 68, 4);
        EXPECT_EQ(3u, after);
    }
    {
        SCOPED_TRACE("0x3C: 31 of the name, 5 of the tag");
        AuthMessage m = SendOne([&] { CharMsgSend3C(6, forty.c_str(), L"TAGTAGTAG"); }, 0x3C);
        EXPECT_EQ(6u, m.U32(0));
        // Text takes a byte offset in the record: the name starts at 8, just after the agent, and
        // the tag at 72 keeps 5 of its 6 places.
        EXPECT_EQ(forty.substr(0, 31), m.Text(8, 32));
        EXPECT_EQ(L"TAGTA", m.Text(72, 6));
    }
    {
        SCOPED_TRACE("0x54: 121 of the name");
        AuthMessage m = SendOne([&] { CharMsgSend54(2, long130.c_str()); }, 0x54);
        EXPECT_EQ(2u, m.U32(0));
        // A field of 122 characters keeps 121; 8 + 244 bytes gives the record's 252.
        EXPECT_EQ(long130.substr(0, 121), m.Text(8, 122));
    }
    {
        SCOPED_TRACE("a short string goes whole");
        AuthMessage m = SendOne([&] { CharMsgSendC7(L"aye", 0); }, 0xC7);
        EXPECT_EQ(L"aye", m.Text(4, 32));
    }
}

// A window may act once the connection is gone: the message is dropped
// with a line naming the send function and the id.
TEST_F(CharMsgWire, WithoutAConnectionTheMessageIsDroppedAndLogged) {
    // Connect is never called here, so there is no game connection.
    ASSERT_EQ(nullptr, GcGetGameConnection());
    CharMsgSend46(1, 2);
    CharMsgSendC7(L"late", 1);
    std::vector<std::wstring> lines = LogLines();
    auto has = [&](const std::wstring& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::wstring::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(L"CharMsgSend46: no game connection, message 0x46 dropped"));
    EXPECT_TRUE(has(L"CharMsgSendC7: no game connection, message 0xC7 dropped"));
}

// ---- Messages from the server ------------------------------------------------

// The server's character messages end to end: the double sends each in its
// word form, the connection parses it by the unit's format and the receive
// function hands its routine the fields as it wants them. The connection's
// set makes no contexts; the character client and the agent engine come
// from a full set made beside it.
class CharMsgRecvWire : public CharMsgWire {
protected:
    // These three slots are read from the full context in SetUp and installed in the connection's
    // own set.
    static constexpr uint32_t kSlots[] = {kPropSlotAgents, kPropSlotText, kPropSlotCharacter};
    // It is static so that the static broadcast receiver can append to it.
    static inline std::vector<std::string> heard;
    static constexpr uint32_t kCodes[] = {kChCliEventTradeItems.code, kChCliEventCompassPath.code, kSkillEventBarChanged.code};
    PropContext* full = nullptr;
    // Attributes 1 and 2 belong to profession 1.
    static constexpr ConstItem::CAttrib kAttribs[] = {{1, 0, 0, 0, 1}, {1, 1, 0, 0, 0}, {1, 2, 0, 0, 1}};
    // Optional, so the table swap is built in SetUp and undone by reset in TearDown, in the
    // reverse order.
    std::optional<ConstTableSwap<ConstItem::CAttrib>> attribs;
    std::optional<ConstTableSwap<ConstChar::CProfession>> professions;

    // Turns each broadcast into one line: the low 12 bits of the code in hex, then its fields.
    // Trade items give value, count and 9 words per item; compass paths give value16, value, count
    // and 2 × count points. Any other code gives the single u32 that wparam points at.
    static void Heard(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::string line = ChCliHeardHex(code & 0xFFF);
        if (code == kChCliEventTradeItems.code) {
            const auto* e = reinterpret_cast<const ChCliTradeItemsEvent*>(wparam);
            line += " " + std::to_string(e->value) + " " + std::to_string(e->count);
            for (uint32_t i = 0; i < e->count; ++i) {
                line += " {";
                for (uint32_t w = 0; w < 9; ++w)
                    line += (w ? "," : "") + std::to_string(e->items[i].words[w]);
                line += "}";
            }
        } else if (code == kChCliEventCompassPath.code) {
            const auto* e = reinterpret_cast<const ChCliCompassPathEvent*>(wparam);
            line += " " + std::to_string(e->value16) + " " + std::to_string(e->value) + " " + std::to_string(e->count);
            for (uint32_t i = 0; i < 2 * e->count; ++i)
                line += " " + std::to_string(e->points[i]);
        } else {
            line += " " + std::to_string(*reinterpret_cast<const uint32_t*>(wparam));
        }
        heard.push_back(line);
    }
    static std::string ChCliHeardHex(uint32_t v) {
        char text[16];
        snprintf(text, sizeof text, "%x", v);
        return text;
    }
    // PropGet reads the thread's current set, so full is made current to read the three slots;
    // props is then made current again to store them there.
    void SetUp() override {
        CharMsgWire::SetUp();
        attribs.emplace(ConstAttribTable(), kAttribs);
        professions.emplace(ConstCharProfessionTable(),
                            std::vector<ConstChar::CProfession>(11, ConstChar::CProfession{0, 0, 0, 0}));
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* slots[std::size(kSlots)];
        for (size_t i = 0; i < std::size(kSlots); ++i)
            slots[i] = PropGet(kSlots[i]);
        ExeThreadSetSlots(props);
        for (size_t i = 0; i < std::size(kSlots); ++i)
            PropSet(kSlots[i], slots[i]);
        // Cleared before the receivers are registered, so only this test's broadcasts are counted.
        heard.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Heard, code);
    }
    // Receivers go first so nothing is appended during shutdown. The borrowed slots are cleared in
    // the connection's set before its teardown, since they point into full. full is made current
    // again before it is destroyed.
    void TearDown() override {
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Heard, code);
        Stop();
        for (uint32_t slot : kSlots)
            PropSet(slot, nullptr);
        CharMsgWire::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
        professions.reset();
        attribs.reset();
        heard.clear();
    }
    // Passes a pointer as one message word for game->Send.
    static uintptr_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }
    // Lists every slot as skill/copy, separated by spaces, for example "4/3 5/9 6/9 0/0 ...".
    static std::string Bar(AgentId agent) {
        std::string out;
        for (uint32_t slot = 0; slot < kChCliSkillBarSlots; ++slot) {
            uint32_t skill, copy;
            SkillBarGetSlot(agent, slot, &skill, &copy);
            out += (slot ? " " : "") + std::to_string(skill) + "/" + std::to_string(copy);
        }
        return out;
    }
};

// The reshaping cases, each followed through to what its routine kept or
// announced.
TEST_F(CharMsgRecvWire, ReceiveFunctionsReshapeTheirFields) {
    // The seventh word, 99, lies past the three pairs that 0x3B's count of 7 is read as.
    static const uint32_t kAttribWords[7] = {1, 2, 3, 4, 5, 6, 99};
    // The low half 0x0001 becomes 1 and the high half 0xFFFF becomes -1, which gives the "1 -1" at
    // the end of the 0x92 line.
    static const uint32_t kPath[1] = {0xFFFF0001};
    // Static, so the P() pointers in the table below stay valid while the messages are sent.
    static uint32_t kEntries[16], kMore[8];
    for (uint32_t i = 0; i < 16; ++i)
        kEntries[i] = i + 1;
    for (uint32_t i = 0; i < 8; ++i)
        kMore[i] = 21 + i;
    // Agent 21 takes all 8 copies, so skills 5 and 6 get 9. Agent 20 takes only the first, so they
    // get 0.
    static const uint32_t kSkills[3] = {4, 5, 6}, kCopies[8] = {3, 9, 9, 9, 9, 9, 9, 9};
    const struct {
        const char* what;
        std::vector<uintptr_t> words;
        std::vector<std::string> heard;
    } kSteps[] = {
        {"professions for the attributes", {0xB8, 7, 1, 0, 0}, {}},
        {"attribute record", {0x38, 7, 10, 20}, {}},
        {"0x3B: 7 words are two of each list", {0x3B, 7, 7, P(kAttribWords)}, {}},
        {"0x78 without groups", {0x78, 9, 0}, {"b5 9 0"}},
        {"0x78 two groups",
         {0x78, 9, 2, 0x1234, 7, 100, 200, 1, 0x22, 8, 300, 400, 0},
         {"b5 9 2 {4660,0,20,7,0,100,200,0,2} {34,0,20,8,0,300,400,0,0}"}},
        {"0x92 halves widened with their signs", {0x92, 5, 6, 1, P(kPath)}, {"9c 5 6 1 1 -1"}},
        {"0xA0 without a second agent", {0xA0, 14, 5, 77}, {}},
        {"0xA1 with one", {0xA1, 14, 5, 3, 88}, {}},
        {"0x84 up to 16", {0x84, 16, P(kEntries)}, {}},
        {"0xD8 up to 8", {0xD8, 8, P(kMore)}, {}},
        {"0xDB all copies", {0xDB, 21, 3, P(kSkills), 8, P(kCopies), 1}, {"5e 21"}},
        {"0xDB one copy of three", {0xDB, 20, 3, P(kSkills), 1, P(kCopies), 1}, {"5e 20"}},
    };
    StartConnected();
    std::vector<std::string> expected;
    // All steps are sent before any pump, so heard must show the broadcasts in send order.
    for (const auto& k : kSteps) {
        game->Send(k.words);
        expected.insert(expected.end(), k.heard.begin(), k.heard.end());
    }
    ASSERT_TRUE(Pump([&] { return heard.size() >= expected.size(); }));
    // Checks that no message ended the connection.
    ASSERT_TRUE(GcGetGameConnection());
    EXPECT_EQ(expected, heard);

    // 0x3B: attributes 1 and 2, bases 3 and 4, effective ranks 5 and 6.
    ASSERT_NE(nullptr, ChCliAttribGetRow(7, 1));
    ASSERT_NE(nullptr, ChCliAttribGetRow(7, 2));
    EXPECT_EQ(3u, ChCliAttribGetRow(7, 1)->baseRank);
    EXPECT_EQ(5u, ChCliAttribGetRow(7, 1)->effectiveRank);
    EXPECT_EQ(4u, ChCliAttribGetRow(7, 2)->baseRank);
    EXPECT_EQ(6u, ChCliAttribGetRow(7, 2)->effectiveRank);
    // 0xA0 passed 0 for the second agent, 0xA1 its own.
    ChCliContext* c = static_cast<ChCliContext*>(PropGet(kPropSlotCharacter));
    ASSERT_GT(c->agents.count, 5u);
    EXPECT_EQ(77u, c->agents[5].valuesA[0]);
    EXPECT_EQ(88u, c->agents[5].valuesA[3]);
    // 0x84 and 0xD8 fill one list, each with its own count.
    std::vector<uint32_t> entries(c->entries.data, c->entries.data + c->entries.count);
    std::vector<uint32_t> both(kEntries, kEntries + 16);
    both.insert(both.end(), kMore, kMore + 8);
    EXPECT_EQ(both, entries);
    // 0xDB: the copies past the message's one are 0, whatever came before.
    EXPECT_EQ("4/3 5/9 6/9 0/0 0/0 0/0 0/0 0/0", Bar(21));
    EXPECT_EQ("4/3 5/0 6/0 0/0 0/0 0/0 0/0 0/0", Bar(20));
}

// A closing message refused takes the lists it closes with it: the page
// and the price list that follow get only their own entries and costs.
TEST_F(CharMsgRecvWire, RefusedClosingMessagesTakeTheirListsWithThem) {
    // Static, since the receiver lambda captures nothing.
    static std::vector<std::string> pages;
    static std::wstring encoded;
    pages.clear();
    encoded = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    const FrReceiver hear = [](uint32_t code, uintptr_t w, uintptr_t) {
        std::string line;
        if (code == kChCliEventDialog.code) {
            const auto* e = reinterpret_cast<const ChCliDialogTextEvent*>(w);
            // Only kind 6 pages are recorded; other dialog broadcasts are ignored.
            if (e->head.kind != 6)
                return;
            line = "page " + std::to_string(e->first);
            for (uint32_t i = 0; i < e->count; ++i)
                line += " " + std::to_string(e->items[i]);
            line += e->text && e->text == encoded ? " text" : " other text";
        } else {
            const ChCliPriceListEvent* e = FrWParam(kChCliEventPriceList, w);
            line = "prices " + std::to_string(e->value);
            for (uint32_t i = 0; i < e->count; ++i)
                line += " " + std::to_string(e->entries[i]) + "/" + std::to_string(e->costs[i]);
        }
        pages.push_back(line);
    };
    FrRegisterBroadcast(hear, kChCliEventDialog.code);
    FrRegisterBroadcast(hear, kChCliEventPriceList.code);
    static const uint32_t kFirst[] = {9, 31}, kSecond[] = {12, 40}, kPair[] = {1, 2}, kThree[] = {3}, kSeven[] = {7},
                          kSeventy[] = {70};
    StartConnected();
    LogWatch log;
    // The list {9, 31} is closed by the refused 0xC6 "plain" and dropped with it, so the next page
    // shows only {12, 40}.
    game->Send({0x84, 2, P(kFirst)});
    game->Send({0xC6, 6, P(L"plain")});
    game->Send({0x84, 2, P(kSecond)});
    game->Send({0xC6, 6, P(encoded.c_str())});
    game->Send({0x84, 2, P(kPair)});
    // One cost against the pair's two entries makes 0x86 5 refused; the next price list carries
    // only 7 and 70.
    game->Send({0xD9, 1, P(kThree)});
    game->Send({0x86, 5});
    game->Send({0x84, 1, P(kSeven)});
    game->Send({0xD9, 1, P(kSeventy)});
    game->Send({0x86, 6});
    // The receivers are unregistered before the assertion, so a failed pump does not leave them
    // registered for later tests.
    const bool heard = Pump([] { return pages.size() >= 2; });
    FrUnregisterBroadcast(hear, kChCliEventDialog.code);
    FrUnregisterBroadcast(hear, kChCliEventPriceList.code);
    ASSERT_TRUE(heard);
    EXPECT_EQ((std::vector<std::string>{"page 12 40 text", "prices 6 7/70"}), pages);
    EXPECT_EQ(1, log.Count(L"ChCliRecvDialogText(): kind 6 text is not a valid encoded string"));
    EXPECT_EQ(1, log.Count(L"ChCliRecvPriceList(): 2 entries but 1 costs"));
    pages.clear();
}

// Every server message once, with its numbers 0, its strings empty and its
// lists and groups empty: each reaches its routine, which takes it or logs
// its refusal; none ends the connection or the process. A bar set last
// shows that all before it were read.
TEST_F(CharMsgRecvWire, EveryFormatReachesItsRoutine) {
    const GameMsgUnit* unit = GameMsgUnitFind("CharMsg");
    ASSERT_TRUE(unit);
    StartConnected();
    for (uint32_t i = 0; i < unit->recvCount; ++i) {
        const MsgRecvRow& row = unit->recvRows[i];
        // The row's first format word is the message id; every field after it gets a zero-valued
        // word or words chosen by its low 4 bits.
        std::vector<uintptr_t> words = {row.format[0]};
        for (uint32_t w = 1; w < row.wordCount; ++w) {
            const uint32_t kind = row.format[w] & 15;
            // Kinds 7 and 6 take a pointer to an empty string; kinds 2 and 3 take two and three
            // zero words.
            if (kind == 7 || kind == 6)
                words.push_back(P(L""));
            else if (kind == 2)
                words.insert(words.end(), {0, 0});
            else if (kind == 3)
                words.insert(words.end(), {0, 0, 0});
            else if (kind == 12) {
                // Kind 12 takes a single zero and ends the row's words.
                words.push_back(0);
                break;
            } else {
                words.push_back(0);
            }
        }
        game->Send(words);
    }
    static const uint32_t kSkills[1] = {4}, kCopies[1] = {2};
    // Sent last, so its "5e 30" line shows that every message before it was read.
    game->Send({0xDB, 30, 1, P(kSkills), 1, P(kCopies), 1});
    ASSERT_TRUE(Pump([&] { return !heard.empty() && heard.back() == "5e 30"; }));
    EXPECT_TRUE(GcGetGameConnection());
    EXPECT_EQ("4/2 0/0 0/0 0/0 0/0 0/0 0/0 0/0", Bar(30));
}

// Every receive row of the unit against the game server's own formats: the
// same field codes, and a receive function for each.
TEST(CharMsg, ReceiveFormatsMatchTheServers) {
    GameServerDouble::RegisterOnce();
    GameServerCharRowsRegister();
    const GameMsgUnit* unit = GameMsgUnitFind("CharMsg");
    ASSERT_TRUE(unit);
    // The server side of the game protocol gives the double's send rows, which are compared with
    // this unit's receive rows.
    CMsgChannel* server = MsgChannelAcquire(kMsgProtocolGame, kMsgSideServer, nullptr);
    ASSERT_TRUE(server);
    for (uint32_t i = 0; i < unit->recvCount; ++i) {
        const MsgRecvRow& ours = unit->recvRows[i];
        SCOPED_TRACE(testing::Message() << std::hex << ours.format[0]);
        EXPECT_TRUE(ours.handler);
        const MsgSendRow* theirs = MsgChannelSendRow(server, ours.format[0]);
        ASSERT_TRUE(theirs);
        // Each field code must match at the same position, and the word counts must be equal.
        EXPECT_EQ(std::vector<uint32_t>(theirs->format, theirs->format + theirs->wordCount),
                  std::vector<uint32_t>(ours.format, ours.format + ours.wordCount));
    }
    MsgChannelRelease(server);
}

}  // namespace
