#include "GameSendCheck.h"
#include "GcGameTestSupport.h"
#include "PartyMsg.h"
#include "Prop.h"
#include "PyCliLocal.h"
#include "PyCliTestSupport.h"
#include "TextApi.h"
#include <regex>

// The party formats end to end: what the party client sends arrives as the
// game server reads it, and what the server sends reaches the party
// client's routines with every field.

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// A field of an expected record as the server's reading lays it out.
struct Field {
    Bytes bytes;
};
const Bytes& GameSendFieldBytes(const Field& f) { return f.bytes; }
Field N(uint32_t v) {
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return {b};
}
Field T(const std::wstring& text, uint32_t units) {
    Bytes b(2 * units, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint16_t c = uint16_t(text[i]);
        memcpy(b.data() + 2 * i, &c, 2);
    }
    return {b};
}

const uint8_t kBlock[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

class PartyMsgWire : public GcGame {
protected:
    // The connection's set makes no contexts; the party client and the
    // text its results build come from a full set made beside it.
    PropContext* full = nullptr;

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterChatAndPartyRows();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        void* text = PropGet(kPropSlotText);
        void* party = PropGet(kPropSlotParty);
        ExeThreadSetSlots(props);
        PropSet(kPropSlotText, text);
        PropSet(kPropSlotParty, party);
        PyCliHeard::Start();
    }
    void TearDown() override {
        Stop();
        PyCliHeard::Stop();
        PropSet(kPropSlotText, nullptr);
        PropSet(kPropSlotParty, nullptr);
        GcGame::TearDown();
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(nullptr);
    }
};

}  // namespace

// Every send function's record as the server parses it: numbers cut to
// their field's width, texts to their field with the terminator.
TEST_F(PartyMsgWire, EverySentFormatArrivesWhole) {
    const std::wstring longName(30, L'n');
    const std::wstring longText(80, L't');
    const std::wstring longSearch(40, L's');
    const struct {
        uint32_t id;
        void (*send)();
        std::vector<Field> fields;
    } kCases[] = {
        {0x9F, PyCliSend9F, {}},
        {0xA0, PyCliSendA0, {}},
        {0xA1, PyCliSendA1, {}},
        {0xA2, [] { PyCliSendA2(0x101); }, {N(1)}},
        {0xA3, [] { PyCliSendA3(0x12345); }, {N(0x2345)}},
        {0xA4, [] { PyCliSendA4(7); }, {N(7)}},
        {0xA5, [] { PyCliSendA5(8); }, {N(8)}},
        {0xA6, [] { PyCliSendA6(0xFFFF); }, {N(0xFFFF)}},
        {0xA7, [] { PyCliSendA7(9); }, {N(9)}},
        {0xA8, [] { PyCliSendA8(std::wstring(30, L'n').c_str()); }, {T(std::wstring(19, L'n'), 20)}},
        {0xA9, PyCliSendA9, {}},
        {0xAA, PyCliSendAA, {}},
        {0xAB, [] { PyCliSendAB(3, std::wstring(80, L't').c_str()); }, {N(3), T(std::wstring(63, L't'), 64)}},
        {0xAC, [] { PyCliSendAC(4); }, {N(4)}},
        {0xAD, [] { PyCliSendAD(876, 0xDEADBEEF, 0x2FF); }, {N(876), N(0xDEADBEEF), N(0xFF)}},
        {0xAE, PyCliSendAE, {}},
        {0xAF, [] { PyCliSendAF(10); }, {N(10)}},
        {0xB0, [] { PyCliSendB0(11); }, {N(11)}},
        {0xB1, [] { PyCliSendB1(5, std::wstring(40, L's').c_str(), 12); },
         {N(5), T(std::wstring(31, L's'), 32), N(12)}},
        {0xB2, PyCliSendB2, {}},
        {0xB3, [] { PyCliSendB3(13); }, {N(13)}},
        {0xB4, [] { PyCliSendB4(14); }, {N(14)}},
        {0xB5, [] { PyCliSendB5(15); }, {N(15)}},
        {0xB6, [] { PyCliSendB6(16); }, {N(16)}},
        {0xB7, [] { PyCliSendB7(kBlock, 17); }, {{Bytes(kBlock, kBlock + 16)}, N(17)}},
        {0xB8, [] { PyCliSendB8(0x1234, 2, 0x5678, 0x1FF, 3); }, {N(0x1234), N(2), N(0x5678), N(0xFF), N(3)}},
        {0xB9, [] { PyCliSendB9(18); }, {N(18)}},
    };
    StartWith();
    Connect();
    for (const auto& k : kCases)
        k.send();
    ASSERT_TRUE(PumpFor(0xB9));
    ExpectGameSendsDecoded(*game, kCases, 0x9F, 0xB9);
}

// Every server format reaches its routine with its fields: a walk through
// a party's life that touches each message once.
TEST_F(PartyMsgWire, EveryReceivedFormatReachesItsRoutine) {
    const uint16_t values[] = {7, 0xFFFF};
    const auto p = [](const void* x) { return reinterpret_cast<uintptr_t>(x); };
    // The notice texts are shown as encoded strings.
    const std::wstring notice = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    const std::wstring state = reinterpret_cast<const wchar_t*>(TextEncodeString(1644));
    const struct {
        std::vector<uintptr_t> words;
        Lines heard;
    } kSteps[] = {
        {{0x1D7, 5}, {}},
        {{0x1D0, 5, 100, 1}, {}},
        {{0x1D8, 5}, {"refresh all"}},
        {{0x1B7, 5, 1}, {"event 112 5 1", "event 120", "refresh all"}},
        {{0x1B8, 1, 0, p(L"Guide"), 0x11223344, 9, 0}, {"event 114"}},
        {{0x1BA, 2, 0, p(L"Second"), 0, 0, 0}, {}},
        {{0x1BB}, {"event 114"}},
        {{0x1BC, 2}, {"event 114"}},
        {{0x1B9}, {"event 114"}},
        {{0x1BD, 3}, {"chat 10 text", "event 117 3 text"}},
        {{0x1BE}, {"event 128 1", "event 116 1"}},
        {{0x1BF}, {"event 114", "event 116 0", "event 128 0"}},
        {{0x1C0, 9, 1, p(notice.c_str())}, {"event 12b " + PyCliHeard::Narrow(notice.c_str()) + " 1 9"}},
        {{0x1C1, 4}, {"chat 10 text", "event 117 4 text"}},
        {{0x1C2, 1}, {"reminder"}},
        {{0x1C3, 1}, {"event 118 1"}},
        {{0x1C4, 5, 200, p(L"Hench"), 3, 4}, {"event 119 0 200 Hench 3 4", "refresh 200"}},
        {{0x1C5, 5, 200}, {"event 11a 0 200", "refresh 200"}},
        {{0x1C6, 5}, {"event 11b 0", "refresh all"}},
        {{0x1C7, 5, 100, 300, 7, 9}, {"event 11c 0 300 100 7 9", "refresh 300"}},
        {{0x1C8, 5, 100, 300}, {"event 11d 0 300 100 7", "refresh 300"}},
        {{0x1D7, 6}, {}},
        {{0x1D8, 6}, {"refresh all"}},
        {{0x1C9, 6}, {"event 11f 6"}},
        {{0x1CB, 6}, {"event 12f 6 1"}},
        {{0x1CA, 6}, {"event 11e 6"}},
        {{0x1CC, 6}, {"event 12f 6 0"}},
        {{0x1CA, 6}, {"event 11e 6"}},
        {{0x1CD, 6}, {"event 12f 6 2"}},
        {{0x1C9, 6}, {"event 11f 6"}},
        {{0x1CE, 6}, {"event 12f 6 3"}},
        {{0x1CF, 0}, {"event 120"}},
        {{0x1D2, 5, 100}, {"event 125 0 100 flags 5"}},
        {{0x1D1, 5, 100}, {"event 123 0 100 flags 1"}},
        {{0x1D4, 5, 100}, {"event 124 0 100 flags 0"}},
        {{0x1D3, 5, 100}, {"event 122 0 100 flags 1"}},
        {{0x1D6, 5, 100, 1}, {"event 127 0 100 flags 3"}},
        {{0x1D0, 5, 101, 0}, {"event 121 0 101 flags 0"}},
        {{0x1D5, 5, 101}, {"event 126 0 101"}},
        {{0x1D9, p(L"Hello")}, {"event a8 Hello"}},
        {{0x1DA}, {"event 129"}},
        {{0x1DB, 5}, {"chat 10 text", "event 12a 5 text"}},
        {{0x1DC, 2, p(values), 1, 1, 2, 3}, {"event 12c 7 65535 / 1,2,3"}},
        {{0x1DD}, {"event 12d"}},
        {{0x1DE, 3, 1, p(state.c_str())},
         {"event 128 1", "event 12e 1", "event 12b " + PyCliHeard::Narrow(state.c_str()) + " 1 0", "reminder"}},
        {{0x1DF, 5, 2}, {"event 130 0 2"}},
        {{0x1E2, 1, 2, 3, 4, 5, 6, 7, p(L"a"), p(L"b"), 8, 9, 10, 11}, {"event 131 1 b"}},
        {{0x1E2, 2, 2, 3, 4, 5, 6, 7, p(L"c"), p(L"d"), 8, 9, 10, 11}, {"event 131 2 d"}},
        {{0x1E3, 1}, {"event 132 1"}},
        {{0x1E0, 1, 2}, {"event 137 2"}},
        {{0x1E1, 1, 2}, {"event 136 2"}},
        {{0x1E5, 1, 2, 3}, {"event 134 1 b 1"}},
        {{0x1E7, 1, 2, 3}, {"event 134 1 b 6"}},
        {{0x1E4, 1}, {"event 133 1"}},
        {{0x1E8, 3}, {"event 138 3 8 text"}},
        {{0x1E9, p(L"Done")}, {"event 138 80 8 Done"}},
        {{0x1EA, 1}, {"event 138 80 1 text"}},
        {{0x1EB, 2}, {"event 13c 2 text"}},
    };
    StartWith();
    Connect();
    // Messages run in order: once the last step's lines are in, every
    // earlier routine has run.
    Lines expected;
    for (const auto& k : kSteps) {
        game->Send(k.words);
        expected.insert(expected.end(), k.heard.begin(), k.heard.end());
    }
    ASSERT_TRUE(Pump([&] { return PyCliHeard::lines.size() >= expected.size(); }));
    ASSERT_TRUE(GcGetGameConnection());
    const std::regex numbered("text[0-9]+");
    Lines heard;
    for (const std::string& line : PyCliHeard::Take())
        heard.push_back(std::regex_replace(line, numbered, "text"));
    ASSERT_EQ(expected.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], heard[i]);
    }
    // The guide entry's fields and the player's flags as the messages left them.
    EXPECT_EQ(nullptr, PyCliGetGuideEntry(1));  // 0x1B9 emptied the table
    EXPECT_EQ(1u, PyCliGetPartyPlayerFlag1(0, 100));
    EXPECT_EQ(2u, PyCliGetPartyStatus(0));
}

// The board's post names a held entry and puts 0 in place of one the
// client does not hold; only the party's leader posts at all.
TEST_F(PartyMsgWire, ASearchPostNamesOnlyAHeldEntry) {
    StartWith();
    Connect();
    PyCliDeliver(PyCliOnMsg1E2, PartyMsg::kS1E2, {4, 0, 0, 0, 0, 0, 0, L"t", L"n", 0, 0, 0, 0});
    PyCliSearchPost(7, L"not leading", 4);  // dropped: the player does not lead
    PyCliDeliver(PyCliOnMsg1CF, PartyMsg::kS1CF, {1});
    PyCliSearchPost(3, L"unknown", 9);
    PyCliSearchPost(5, L"held", 4);
    ASSERT_TRUE(PumpFor(0xB1, 2));
    std::vector<Bytes> got;
    for (const AuthMessage& m : game->Messages()) {
        if (m.id == 0xB1)
            got.push_back(m.record);
    }
    auto record = [](uint32_t value, const std::wstring& text, uint32_t id) {
        Bytes b(4);
        const uint32_t msg = 0xB1;
        memcpy(b.data(), &msg, 4);
        for (const Field& f : {N(value), T(text, 32), N(id)})
            b.insert(b.end(), f.bytes.begin(), f.bytes.end());
        return b;
    };
    EXPECT_EQ((std::vector<Bytes>{record(3, L"unknown", 0), record(5, L"held", 4)}), got);
}
