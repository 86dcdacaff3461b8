#include "ChCli.h"
#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "GameMsg.h"
#include "GdCli.h"
#include "GdMsg.h"
#include "LogLines.h"
#include "MsgChannel.h"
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

class GdMsgTest : public FreshPropsTest {
protected:
    static inline Lines heard;
    static constexpr uint32_t kCodes[] = {kGdCliEventTextA2, kGdCliEventTextA4, kChCliEventNpcNotice};

    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        if (code == kChCliEventNpcNotice) {
            auto* f = reinterpret_cast<const ChCliNpcNoticeFields*>(wparam);
            heard.push_back("notice " + std::to_string(f->value8) + " " + Narrow(f->text) + " " +
                            std::to_string(f->a) + " " + std::to_string(f->b));
            return;
        }
        auto* e = reinterpret_cast<const GdCliTextEvent*>(wparam);
        heard.push_back((code == kGdCliEventTextA2 ? "a2 " : "a4 ") + std::to_string(e->zero) + " " +
                        std::to_string(e->word) + " " + Narrow(e->text));
    }
    static Lines Take() {
        Lines l;
        l.swap(heard);
        return l;
    }
    void SetUp() override {
        FreshPropsTest::SetUp();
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
        FreshPropsTest::TearDown();
    }
};

}  // namespace

// Every row the unit registered is the one the channel holds, handled by
// the unit's receive function, returning 1.
TEST_F(GdMsgTest, TheRowsPassTheirFields) {
    const struct {
        const char* name;
        Record record;
        Lines heard;
        const wchar_t* noted;  // the gadget client's level-0 line, or null
    } kCases[] = {
        {"0x10C", Record(0x10C).U32(1, 77).Text(2, L"flag taken"), {"a2 0 77 flag taken"}, nullptr},
        {"0x10D", Record(0x10D).U32(1, 0xAB).Text(2, L"halt").U32(3, 0x12345678).U32(4, 0xBEEF),
         {"notice 171 halt 305419896 48879"}, nullptr},
        {"0x110", Record(0x110).U32(1, 41), {}, L"GdCliLaunch(41)"},
        {"0x111", Record(0x111).U32(1, 0x1234).U32(2, 9).U32(3, 3), {}, L"GdCliSetPropAnimation(4660, 9, 3)"},
        {"0x112", Record(0x112).U32(1, 8).U32(2, 2), {}, L"GdCliSetPropTeam(8, 2)"},
        {"0x113", Record(0x113).U32(1, 8).U32(2, 70000), {}, L"GdCliSetPropOwner(8, 70000)"},
        {"0x114", Record(0x114).U32(1, 8).U32(2, 1).U32(3, 5), {}, L"GdCliSetPropBlockers(8, 1, 5)"},
        {"0x115", Record(0x115).U32(1, 41).U32(2, 3), {}, L"GdCliSetGadgetTeam(41, 3)"},
        {"0x116", Record(0x116).U32(1, 41).Text(2, L"Gate"), {}, L"GdCliSetGadgetName(41, \"Gate\")"},
        {"0x117", Record(0x117).U32(1, 41).U32(2, 6), {}, L"GdCliSetGadgetOwner(41, 6)"},
        {"0x118", Record(0x118).U32(1, 41).U32(2, 0x21), {}, L"GdCliSetGadgetState(41, 33)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.record.Row());
        LogLines log;
        EXPECT_EQ(1u, c.record.Deliver());
        EXPECT_EQ(c.heard, Take());
        if (c.noted) {
            EXPECT_EQ(1, log.Count(c.noted, 0));
        }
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
