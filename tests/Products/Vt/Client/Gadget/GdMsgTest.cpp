#include "Agent.h"
#include "ChCli.h"
#include "ChCliCharacterAgents.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "GameMsg.h"
#include "GdCli.h"
#include "GdMsg.h"
#include "LogLines.h"
#include "Map.h"
#include "MsgChannel.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The gadget unit's receive rows as the connection calls them: each row is
// found in the game protocol's table and handed a record laid out by its
// format; the gadget client's state, the UI events and the calls it notes
// show what the row passed on.

namespace {

using Lines = std::vector<std::string>;

std::string Narrow(const wchar_t* w) {
    if (!w)
        return "(null)";
    std::string s;
    for (; *w; ++w)
        s += char(*w);
    return s;
}

// A received record in the connection's record form: fields by format
// word, a string as its characters and terminator.
class Record {
public:
    explicit Record(uint32_t id) {
        CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
        m_row = channel ? MsgChannelRecvRow(channel, id) : nullptr;
        if (channel)
            MsgChannelRelease(channel);
        if (m_row)
            m_bytes.assign(GameMsgRecordSize(m_row->format, m_row->wordCount), 0);
        if (m_bytes.size() >= 4)
            memcpy(m_bytes.data(), &id, 4);
    }
    const MsgRecvRow* Row() const { return m_row; }
    Record& U32(uint32_t word, uint32_t value) {
        memcpy(m_bytes.data() + Offset(word), &value, 4);
        return *this;
    }
    Record& Text(uint32_t word, const std::wstring& text) {
        memcpy(m_bytes.data() + Offset(word), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        return *this;
    }
    uint32_t Deliver() const { return m_row->handler(m_bytes.data(), nullptr); }

private:
    uint32_t Offset(uint32_t word) const { return GameMsgFieldOffset(m_row->format, m_row->wordCount, word); }
    const MsgRecvRow* m_row = nullptr;
    std::vector<uint8_t> m_bytes;
};

// The map's prop operations as the gadget client calls them.
struct MapHeard {
    static inline Lines lines;
    static std::string Hex(uint32_t v) {
        char b[16];
        snprintf(b, sizeof b, "%x", v);
        return b;
    }
    static constexpr GdCliMapOps kOps = {
        [](uint32_t prop, uint32_t id, uint32_t mode) {
            lines.push_back("prop " + std::to_string(prop) + " sequence " + Hex(id) + " mode " + std::to_string(mode));
        },
        [](uint32_t prop, uint32_t obstacle, uint32_t enabled) {
            lines.push_back("prop " + std::to_string(prop) + " obstacle " + std::to_string(obstacle) + " flag " +
                            std::to_string(enabled));
        },
        [](int32_t prop, uint32_t state) {
            lines.push_back("prop " + std::to_string(prop) + " sight " + std::to_string(state));
        },
        [](uint32_t prop, uint32_t mode, const float p[4]) {
            char b[96];
            snprintf(b, sizeof b, "prop %u tint %u %g %g %g %g", prop, mode, p[0], p[1], p[2], p[3]);
            lines.push_back(b);
        },
        [](uint32_t prop, uint32_t slot) {
            lines.push_back("prop " + std::to_string(prop) + " restore " + std::to_string(slot));
            return uint32_t(1);
        },
        [](uint32_t prop, uintptr_t owner, void (*painter)(HHandle, uintptr_t, uint32_t)) {
            lines.push_back("prop " + std::to_string(prop) + " painter " + std::to_string(owner) +
                            (painter ? " set" : " none"));
        },
        [] { return 1u; },
    };
};

class GdMsgTest : public FreshPropsTest {
protected:
    static inline Lines heard;
    static constexpr uint32_t kCodes[] = {kGdCliEventText.code, kChCliEventDialogueLine.code, kChCliEventNpcNotice.code};

    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        if (code == kChCliEventNpcNotice.code) {
            auto* f = reinterpret_cast<const ChCliNpcNoticeFields*>(wparam);
            heard.push_back("notice " + std::to_string(f->value8) + " " + Narrow(f->text) + " " +
                            std::to_string(f->a) + " " + std::to_string(f->b));
            return;
        }
        auto* e = reinterpret_cast<const GdCliTextEvent*>(wparam);
        heard.push_back((code == kGdCliEventText.code ? "a2 " : "a4 ") + std::to_string(e->zero) + " " +
                        std::to_string(e->word) + " " + Narrow(e->text));
    }
    static Lines TakeMap() {
        Lines l;
        l.swap(MapHeard::lines);
        return l;
    }
    // A gadget agent (type 2) of a definition whose gadgets have no view.
    static void MakeGadget(AgentId id, uint32_t definition) {
        GdCliSetGadgetDef(definition, 9000, kGdCliNoView, 100, L"Chest");
        ChCliTestMakeCharacter(id, definition, kGdCliAgentType);
    }
    static Lines Take() {
        Lines l;
        l.swap(heard);
        return l;
    }
    void SetUp() override {
        FreshPropsTest::SetUp();
        ChCliTestSetMapBounds();
        GdCliGetMapOps() = MapHeard::kOps;
        MapHeard::lines.clear();
        heard.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
    }
    void TearDown() override {
        // The text buffer outlives a connection: leave it empty for the
        // next test.
        if (GdMsgTextLength())
            Record(0x10F).Deliver();
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        heard.clear();
        GdCliResetMapOps();
        MapHeard::lines.clear();
        // The gadget agents go with their records before the set.
        AgRemoveAll(1);
        FreshPropsTest::TearDown();
    }
};

}  // namespace

// Every row the unit registered is the one the channel holds, handled by
// the unit's receive function, returning 1: the UI events, the map's props
// and the record of gadget 41 (a gadget of a definition without a view)
// show what the row passed on.
TEST_F(GdMsgTest, TheRowsPassTheirFields) {
    ASSERT_NO_FATAL_FAILURE(MakeGadget(41, 2));
    GdCliSetGadgetState(41, 0x21);
    const struct {
        const char* name;
        Record record;
        Lines heard;
        Lines effects;
        const wchar_t* refused;  // the level-2 line of a refusal, or null
    } kCases[] = {
        {"0x10C", Record(0x10C).U32(1, 77).Text(2, L"flag taken"), {"a2 0 77 flag taken"}, {}, nullptr},
        {"0x10D", Record(0x10D).U32(1, 0xAB).Text(2, L"halt").U32(3, 0x12345678).U32(4, 0xBEEF),
         {"notice 171 halt 305419896 48879"}, {}, nullptr},
        {"0x110", Record(0x110).U32(1, 41), {}, {"gadget 41 state 32 name (null)"}, nullptr},
        {"0x111", Record(0x111).U32(1, 0x1234).U32(2, 9).U32(3, 3), {}, {"prop 4660 sequence 36f05e31 mode 7"},
         nullptr},
        {"0x111 without a flag", Record(0x111).U32(1, 0x1234).U32(2, 1).U32(3, 0), {},
         {"prop 4660 sequence 35e6ae29 mode 0"}, nullptr},
        {"0x111 of index 0", Record(0x111).U32(1, 0x1234).U32(2, 0).U32(3, 1), {}, {}, nullptr},
        {"0x111 past the table", Record(0x111).U32(1, 0x1234).U32(2, 10).U32(3, 1), {}, {},
         L"GdCliSetPropAnimation(): prop 4660: animation index 10 is out of range"},
        {"0x112 of no team", Record(0x112).U32(1, 8).U32(2, 0), {}, {"prop 8 restore 1", "prop 8 restore 2"},
         nullptr},
        {"0x113 of an owner unknown", Record(0x113).U32(1, 8).U32(2, 70000), {}, {},
         L"GdCliSetPropOwner(): prop 8: owner 70000 is not known to the mission"},
        {"0x113 of no owner", Record(0x113).U32(1, 8).U32(2, 0), {}, {"prop 8 painter 0 none"}, nullptr},
        {"0x114", Record(0x114).U32(1, 8).U32(2, 1).U32(3, 5), {},
         {"prop 8 obstacle 0 flag 0", "prop 8 sight 2", "prop 8 obstacle 2 flag 1", "prop 8 sight 1"}, nullptr},
        {"0x115", Record(0x115).U32(1, 41).U32(2, 3), {}, {"gadget 41 state 32 name (null)"}, nullptr},
        {"0x116", Record(0x116).U32(1, 41).Text(2, L"Gate"), {}, {"gadget 41 state 32 name Gate"}, nullptr},
        {"0x116 with an empty name", Record(0x116).U32(1, 41).Text(2, L""), {}, {"gadget 41 state 32 name Gate"},
         nullptr},
        {"0x117 of an owner unknown", Record(0x117).U32(1, 41).U32(2, 6), {}, {"gadget 41 state 32 name Gate"},
         L"GdCliSetGadgetOwner(): agent 41: owner 6 is not known to the mission"},
        {"0x118", Record(0x118).U32(1, 41).U32(2, 0x21), {}, {"gadget 41 state 33 name Gate"}, nullptr},
        {"0x118 of an agent that is no gadget", Record(0x118).U32(1, 42).U32(2, 0x21), {}, {}, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.record.Row());
        LogLines log;
        EXPECT_EQ(1u, c.record.Deliver());
        EXPECT_EQ(c.heard, Take());
        Lines effects = TakeMap();
        // The rows of gadget agents: what 41's record holds afterwards.
        const uint32_t id = c.record.Row()->format[0];
        if (id == 0x110 || (id >= 0x115 && id <= 0x118 && !strstr(c.name, "no gadget"))) {
            const GdCliGadget* g = GdCliGetGadget(41);
            ASSERT_TRUE(g);
            effects.push_back("gadget 41 state " + std::to_string(g->state) + " name " + Narrow(g->name));
        }
        EXPECT_EQ(c.effects, effects);
        EXPECT_EQ(c.refused ? 1 : 0, log.Count(c.refused ? c.refused : L"is not known", 2));
    }
}

// The prop messages with the map's own operations and no map loaded (they
// may come before the load, or after one that failed): each is refused
// with a line, and the next one still is.
TEST_F(GdMsgTest, PropMessagesWithoutAMapAreRefused) {
    GdCliResetMapOps();
    ASSERT_FALSE(MapIsLoaded());
    static const struct {
        Record record;
        const wchar_t* refused;
    } kCases[] = {
        {Record(0x111).U32(1, 0x1234).U32(2, 9).U32(3, 3), L"GdCliSetPropAnimation(): prop 4660: no map is loaded"},
        {Record(0x112).U32(1, 8).U32(2, 2), L"GdCliSetPropTeam(): prop 8: no map is loaded"},
        {Record(0x112).U32(1, 8).U32(2, 0), L"GdCliSetPropTeam(): prop 8: no map is loaded"},
        {Record(0x113).U32(1, 8).U32(2, 0), L"GdCliSetPropOwner(): prop 8: no map is loaded"},
        {Record(0x114).U32(1, 8).U32(2, 1).U32(3, 5), L"GdCliSetPropBlockers(): prop 8: no map is loaded"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.record.Row()->format[0]);
        LogLines log;
        EXPECT_EQ(1u, c.record.Deliver());
        EXPECT_EQ(1, log.Count(c.refused, 2));
        EXPECT_EQ(1, log.Count(L"", 2));
    }
}

// 0x10A and 0x10B grow the definitions with zeroed entries; an empty name
// keeps the one held; an index out of reach is refused with a line.
TEST_F(GdMsgTest, DefinitionsFollowTheServer) {
    EXPECT_EQ(1u, Record(0x10A).U32(1, 3).U32(2, 9000).U32(3, 4).U32(4, 150).Text(5, L"Chest").Deliver());
    ASSERT_EQ(4u, GdCliGetGadgetDefCount());
    for (uint32_t i = 0; i < 3; ++i) {
        const GdCliGadgetDef* d = GdCliGetGadgetDef(i);
        ASSERT_TRUE(d);
        EXPECT_EQ(0u, d->modelFileId + d->flags + d->scale);
        EXPECT_EQ(nullptr, d->name);
    }
    const GdCliGadgetDef* d = GdCliGetGadgetDef(3);
    EXPECT_EQ(9000u, d->modelFileId);
    EXPECT_EQ(4u, d->flags);
    EXPECT_EQ(150u, d->scale);
    EXPECT_STREQ(L"Chest", d->name);
    Record(0x10A).U32(1, 3).U32(2, 9001).U32(3, 0).U32(4, 100).Text(5, L"").Deliver();
    d = GdCliGetGadgetDef(3);
    EXPECT_EQ(9001u, d->modelFileId);
    EXPECT_STREQ(L"Chest", d->name);
    Record(0x10B).U32(1, 5).Deliver();
    EXPECT_EQ(6u, GdCliGetGadgetDefCount());
    EXPECT_EQ(1u, GdCliGetGadgetDef(5)->flags);
    LogLines log;
    Record(0x10B).U32(1, 0xFFFFFFF0).Deliver();
    Record(0x10A).U32(1, kGdCliDefMax).Text(5, L"Far").Deliver();
    EXPECT_EQ(1, log.Count(L"GdCliSetDefNoView(): definition index 4294967280 is out of range", 2));
    EXPECT_EQ(1, log.Count(L"GdCliSetGadgetDef(): definition index 65536 is out of range", 2));
    EXPECT_EQ(6u, GdCliGetGadgetDefCount());
}

// The views make a model's file name from a definition's file id: a
// definition (0x10A) naming a file past the last id is refused with a line,
// and the definition held stays; the last id is taken.
TEST_F(GdMsgTest, DefinitionsOfFilesPastTheLastIdAreRefused) {
    Record(0x10A).U32(1, 3).U32(2, 9000).U32(3, 4).U32(4, 150).Text(5, L"Chest").Deliver();
    for (const uint32_t file : {kFileIdMax + 1, 0xFFFFFFFFu}) {
        SCOPED_TRACE(file);
        LogLines log;
        EXPECT_EQ(1u, Record(0x10A).U32(1, 3).U32(2, file).U32(3, 0).U32(4, 100).Text(5, L"Crate").Deliver());
        EXPECT_EQ(1, log.Count((L"GdCliSetGadgetDef(): definition 3 names model file " + std::to_wstring(file) +
                                L", past the last file " + std::to_wstring(kFileIdMax))
                                   .c_str(),
                               2));
        const GdCliGadgetDef* d = GdCliGetGadgetDef(3);
        ASSERT_TRUE(d);
        EXPECT_EQ(9000u, d->modelFileId);
        EXPECT_EQ(4u, d->flags);
        EXPECT_STREQ(L"Chest", d->name);
    }
    EXPECT_EQ(1u, Record(0x10A).U32(1, 3).U32(2, kFileIdMax).U32(3, 0).U32(4, 100).Text(5, L"Crate").Deliver());
    EXPECT_EQ(kFileIdMax, GdCliGetGadgetDef(3)->modelFileId);
    EXPECT_STREQ(L"Crate", GdCliGetGadgetDef(3)->name);
}

// The views show a gadget's name as a plain text argument: a definition
// (0x10A) or a gadget's name (0x116) holding a character below U+000A is
// refused with a line, and what is held stays.
TEST_F(GdMsgTest, NamesATextArgumentCannotCarryAreRefused) {
    ASSERT_NO_FATAL_FAILURE(MakeGadget(41, 2));
    Record(0x116).U32(1, 41).Text(2, L"Gate").Deliver();
    Record(0x10A).U32(1, 3).U32(2, 9000).U32(3, 4).U32(4, 150).Text(5, L"Chest").Deliver();
    const std::wstring inside = std::wstring(L"Ch") + wchar_t(1) + L"est";
    const std::wstring first = std::wstring(1, wchar_t(9)) + L"Gate";
    const struct {
        const char* name;
        Record record;
        const wchar_t* line;
    } kCases[] = {
        {"0x10A", Record(0x10A).U32(1, 3).U32(2, 9001).U32(3, 0).U32(4, 100).Text(5, inside),
         L"GdCliSetGadgetDef(): the name for 3 holds a character below U+000A"},
        {"0x116", Record(0x116).U32(1, 41).Text(2, first),
         L"GdCliSetGadgetName(): the name for 41 holds a character below U+000A"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        EXPECT_EQ(1u, c.record.Deliver());
        EXPECT_EQ(1, log.Count(c.line, 2));
        const GdCliGadgetDef* d = GdCliGetGadgetDef(3);
        ASSERT_TRUE(d);
        EXPECT_EQ(9000u, d->modelFileId);
        EXPECT_STREQ(L"Chest", d->name);
        ASSERT_TRUE(GdCliGetGadget(41));
        EXPECT_STREQ(L"Gate", GdCliGetGadget(41)->name);
    }
}

// 0x10E builds a text over the terminator of the last fragment; 0x10F hands
// it on, null when nothing came, and starts over.
TEST_F(GdMsgTest, FragmentsOfTextJoinUntilTheCommit) {
    Record(0x10F).U32(1, 5).Deliver();
    EXPECT_EQ(Lines{"a4 0 5 (null)"}, Take());
    for (const wchar_t* fragment : {L"ab", L"cd", L"ef"})
        Record(0x10E).Text(1, fragment).Deliver();
    EXPECT_EQ(7u, GdMsgTextLength());
    EXPECT_EQ(Lines{}, Take());
    Record(0x10F).U32(1, 6).Deliver();
    EXPECT_EQ(Lines{"a4 0 6 abcdef"}, Take());
    EXPECT_EQ(0u, GdMsgTextLength());
    Record(0x10F).U32(1, 7).Deliver();
    EXPECT_EQ(Lines{"a4 0 7 (null)"}, Take());
}

// The text stops at 65,536 units with its terminator: what passes is
// dropped with a line, and the commit still delivers what was kept.
TEST_F(GdMsgTest, TheTextIsCapped) {
    const std::wstring fragment(121, L'x');
    const uint32_t whole = (kGdMsgTextMax - 1) / 121;  // fragments that fit entirely
    for (uint32_t i = 0; i < whole; ++i)
        Record(0x10E).Text(1, fragment).Deliver();
    EXPECT_EQ(whole * 121 + 1, GdMsgTextLength());
    LogLines log;
    Record(0x10E).Text(1, fragment).Deliver();
    Record(0x10E).Text(1, L"yz").Deliver();
    EXPECT_EQ(kGdMsgTextMax, GdMsgTextLength());
    EXPECT_EQ(2, log.Count(L"GdMsgOnMsg10E(): the text passes 65536 units", 2));
    EXPECT_EQ(1, log.Count(L"; 47 dropped", 2));
    EXPECT_EQ(1, log.Count(L"; 2 dropped", 2));
    Record(0x10F).U32(1, 1).Deliver();
    Lines lines = Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("a4 0 1 " + std::string(kGdMsgTextMax - 1, 'x'), lines[0]);
    EXPECT_EQ(0u, GdMsgTextLength());
}
