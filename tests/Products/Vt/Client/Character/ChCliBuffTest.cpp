#include "ChCliBuff.h"
#include "ChCliTestSupport.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "ExeTime.h"

// The buff table: two sorted levels (agents, then buff ids), the events of
// every change, and the server's mistakes logged and ignored.

namespace {

using Lines = std::vector<std::string>;

struct BuffHeard {
    static inline Lines lines;
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t lparam) {
        std::string line = "event " + ChCliHeard::Hex(code & 0xFFFF);
        const auto* w = reinterpret_cast<const uint32_t*>(wparam);
        switch (code) {
        case kBuffEventSourceAdded.code: {
            const auto* e = FrWParam(kBuffEventSourceAdded, wparam);
            const BuffSourceEntry* s = e->entry;
            line += " " + std::to_string(e->agent) + " {" + std::to_string(s->skill) + " " + std::to_string(s->extra) +
                    " " + std::to_string(s->buffId) + " " + std::to_string(s->target) + "}";
            break;
        }
        case kBuffEventTargetAdded.code: {
            const auto* e = FrWParam(kBuffEventTargetAdded, wparam);
            const BuffTargetEntry* t = e->entry;
            line += " " + std::to_string(e->agent) + " {" + std::to_string(t->skill) + " " + std::to_string(t->extra) +
                    " " + std::to_string(t->buffId) + " " + std::to_string(t->source) + " " +
                    std::to_string(t->duration) + "}";
            break;
        }
        case kBuffEventSourceRemoved.code:
            line += " " + std::to_string(w[0]) + " " + std::to_string(w[1]);
            break;
        case kBuffEventTargetExtended.code:
            line += " " + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]);
            break;
        case kBuffEventTargetRemoved.code:
            line += " " + std::to_string(wparam);
            break;
        }
        if (lparam)
            line += " lparam";
        lines.push_back(line);
    }
    static constexpr uint32_t kCodes[] = {kBuffEventSourceAdded.code, kBuffEventSourceRemoved.code, kBuffEventTargetAdded.code,
                                          kBuffEventTargetExtended.code, kBuffEventTargetRemoved.code};
    static Lines Take() {
        Lines out;
        out.swap(lines);
        return out;
    }
};

class ChCliBuffTest : public ChCliTest {
protected:
    LogWatch log;

    void SetUp() override {
        ChCliTest::SetUp();
        BuffHeard::lines.clear();
        for (uint32_t code : BuffHeard::kCodes)
            FrRegisterBroadcast(BuffHeard::Receive, code);
    }
    void TearDown() override {
        for (uint32_t code : BuffHeard::kCodes)
            FrUnregisterBroadcast(BuffHeard::Receive, code);
        BuffHeard::lines.clear();
        ChCliTest::TearDown();
    }
    static std::vector<uint32_t> Sources(AgentId agent) {
        std::vector<uint32_t> out;
        uint32_t cursor = 0;
        while (const BuffSourceEntry* e = BuffNextSource(agent, &cursor))
            out.push_back(e->buffId);
        return out;
    }
    static std::vector<uint32_t> Targets(AgentId agent) {
        std::vector<uint32_t> out;
        uint32_t cursor = 0;
        while (const BuffTargetEntry* e = BuffNextTarget(agent, &cursor))
            out.push_back(e->buffId);
        return out;
    }
    static uint32_t Records() { return Context()->buffs.count; }
};

using Ids = std::vector<uint32_t>;

}  // namespace

// The relays hand the messages' fields on unchanged, in message order.
TEST_F(ChCliBuffTest, RelaysPassTheFieldsInMessageOrder) {
    const struct {
        const char* what;
        bool (*run)();
        const char* heard;
    } kCases[] = {
        {"0x3f", [] { return ChCliRecvBuffSourceAdd(5, 6, 7, 8, 9); }, "event 62 6 {7 8 9 5}"},
        {"0x41", [] { return ChCliRecvBuffTargetAdd(6, 5, 7, 8, 10); }, "event 55 6 {7 8 10 5 0}"},
        {"0x42", [] { return ChCliRecvBuffTargetAdd2(6, 7, 8, 11, 3000); }, "event 55 6 {7 8 11 0 3000}"},
        {"0x43", [] { return ChCliRecvBuffTargetExtend(6, 44, 11, 4000); }, "event 56 11 44 4000"},
        {"0x44", [] { return ChCliRecvBuffTargetRemove(6, 10); }, "event 57 10"},
        {"0x40", [] { return ChCliRecvBuffSourceRemove(6, 9); }, "event 63 6 9"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(k.run());
        EXPECT_EQ(Lines{k.heard}, BuffHeard::Take());
    }
    EXPECT_EQ(Ids{}, Sources(6));
    EXPECT_EQ(Ids{11}, Targets(6));
}

// Source and target lists are independent; adds out of order read back in
// buff id order; removing the last entry keeps the agent's record.
TEST_F(ChCliBuffTest, ListsAreIndependentAndSorted) {
    BuffSourceAdd(20, 4, 100, 0, 5);
    BuffTargetAdd(4, 20, 100, 0, 5);
    EXPECT_EQ(Ids{5}, Sources(4));
    EXPECT_EQ(Ids{5}, Targets(4));
    EXPECT_EQ(1u, Records());
    BuffTargetRemove(4, 5);
    EXPECT_EQ(Ids{5}, Sources(4));
    EXPECT_EQ(Ids{}, Targets(4));

    for (uint32_t id : {9u, 3u, 7u}) {
        BuffTargetAdd(8, 1, 200 + id, 0, id);
        BuffSourceAdd(1, 8, 300 + id, 0, id);
    }
    EXPECT_EQ((Ids{3, 7, 9}), Targets(8));
    EXPECT_EQ((Ids{3, 7, 9}), Sources(8));
    uint32_t cursor = 0;
    const BuffTargetEntry* first = BuffNextTarget(8, &cursor);
    ASSERT_TRUE(first);
    EXPECT_EQ(203u, first->skill);
    EXPECT_EQ(1u, cursor);
    // Agents sorted too, unsigned: a high id goes last.
    BuffTargetAdd(0x80000000u, 1, 1, 0, 1);
    BuffTargetAdd(2, 1, 1, 0, 1);
    ASSERT_EQ(4u, Records());
    EXPECT_EQ(2u, Context()->buffs[0].agent);
    EXPECT_EQ(4u, Context()->buffs[1].agent);
    EXPECT_EQ(8u, Context()->buffs[2].agent);
    EXPECT_EQ(0x80000000u, Context()->buffs[3].agent);

    // The only buff removed: the record stays, its cursors end at once, and
    // the next add reuses it.
    BuffSourceRemove(4, 5);
    EXPECT_EQ(4u, Records());
    cursor = 0;
    EXPECT_EQ(nullptr, BuffNextSource(4, &cursor));
    EXPECT_EQ(nullptr, BuffNextTarget(4, &cursor));
    BuffSourceAdd(20, 4, 100, 0, 6);
    EXPECT_EQ(4u, Records());
    EXPECT_EQ(Ids{6}, Sources(4));
}

// A timed add followed by an extend keeps the entry's place and skill and
// takes the new duration and start time (the clock read by the extend).
TEST_F(ChCliBuffTest, ExtendReplacesDurationAndStart) {
    const uint32_t added = ExeTimeGetMs();
    BuffTargetAddTimed(3, 50, 0, 4, 2000);
    BuffTargetAddTimed(3, 51, 0, 8, 2000);
    BuffTargetEntry& stored = Context()->buffs[0].targets[0];
    ASSERT_EQ(4u, stored.buffId);
    EXPECT_GE(ExeTimeDiff(stored.start, added), 0);
    // Marked as started long ago, so that a new start shows.
    stored.start = added - 100000;
    BuffHeard::Take();
    const uint32_t before = ExeTimeGetMs();
    BuffTargetExtendTimed(3, 99, 4, 5000);
    const uint32_t after = ExeTimeGetMs();
    EXPECT_EQ(Lines{"event 56 4 99 5000"}, BuffHeard::Take());
    uint32_t cursor = 0;
    const BuffTargetEntry* e = BuffNextTarget(3, &cursor);
    ASSERT_TRUE(e);
    EXPECT_EQ(4u, e->buffId);
    EXPECT_EQ(50u, e->skill);
    EXPECT_EQ(5000u, e->duration);
    EXPECT_GE(ExeTimeDiff(e->start, before), 0);
    EXPECT_LE(ExeTimeDiff(e->start, after), 0);
    EXPECT_EQ((Ids{4, 8}), Targets(3));
    // An entry with a caster is not timed: left as it is.
    BuffTargetAdd(3, 12, 60, 0, 6);
    BuffHeard::Take();
    BuffTargetExtendTimed(3, 1, 6, 9000);
    EXPECT_EQ(Lines{}, BuffHeard::Take());
    EXPECT_EQ(1, log.Count(L"BuffTargetExtendTimed (agent 3, buffId 6): BuffId is not timed (source agent 12)"));
}

// What the server gets wrong is logged with the operation and its
// arguments, and nothing changes or is announced.
TEST_F(ChCliBuffTest, UnknownAgentsAndBuffsAreLoggedAndIgnored) {
    BuffSourceAdd(1, 4, 100, 0, 5);
    BuffTargetAdd(4, 1, 101, 0, 5);
    BuffHeard::Take();
    const struct {
        const char* what;
        void (*run)();
        const wchar_t* log;
    } kCases[] = {
        {"extend, no record", [] { BuffTargetExtendTimed(9, 0, 5, 10); },
         L"BuffTargetExtendTimed (agent 9, buffId 5): No BuffState exists for agent"},
        {"extend, no entry", [] { BuffTargetExtendTimed(4, 0, 6, 10); },
         L"BuffTargetExtendTimed (agent 4, buffId 6): BuffId not found for agent"},
        {"source remove, no record", [] { BuffSourceRemove(9, 5); },
         L"BuffSourceRemove (agent 9, buffId 5): No BuffState exists for agent"},
        {"source remove, no entry", [] { BuffSourceRemove(4, 6); },
         L"BuffSourceRemove (agent 4, buffId 6): BuffId is not on agent"},
        {"target remove, no record", [] { BuffTargetRemove(9, 5); },
         L"BuffTargetRemove (agent 9, buffId 5): No BuffState exists for agent"},
        {"target remove, no entry", [] { BuffTargetRemove(4, 6); },
         L"BuffTargetRemove (agent 4, buffId 6): BuffId is not on agent"},
        {"source duplicate", [] { BuffSourceAdd(2, 4, 102, 7, 5); },
         L"BuffSourceAdd (agent 4, skill 102): BuffId exists on agent already"},
        {"target duplicate", [] { BuffTargetAdd(4, 2, 103, 7, 5); },
         L"BuffTargetAdd (agent 4, skill 103, buffId 5): BuffId exists on agent already"},
        {"timed duplicate", [] { BuffTargetAddTimed(4, 104, 7, 5, 10); },
         L"BuffTargetAdd (agent 4, skill 104, buffId 5): BuffId exists on agent already"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        k.run();
        EXPECT_EQ(1, log.Count(k.log));
        EXPECT_EQ(Lines{}, BuffHeard::Take());
    }
    // The originals are unchanged and no record was made for agent 9.
    uint32_t cursor = 0;
    EXPECT_EQ(100u, BuffNextSource(4, &cursor)->skill);
    cursor = 0;
    const BuffTargetEntry* t = BuffNextTarget(4, &cursor);
    EXPECT_EQ(101u, t->skill);
    EXPECT_EQ(1u, t->source);
    EXPECT_EQ(1u, Records());
}

// The agent-removal message drops the agent's record; a new add makes a
// fresh one. The reset empties the table.
TEST_F(ChCliBuffTest, AgentRemovalAndResetDropTheRecords) {
    BuffTargetAdd(4, 1, 100, 0, 5);
    BuffSourceAdd(1, 4, 100, 0, 6);
    BuffTargetAdd(7, 1, 100, 0, 5);
    EXPECT_TRUE(ChCliRecvAgentGone(4));
    uint32_t cursor = 0;
    EXPECT_EQ(nullptr, BuffNextTarget(4, &cursor));
    EXPECT_EQ(nullptr, BuffNextSource(4, &cursor));
    EXPECT_EQ(Ids{5}, Targets(7));
    BuffHeard::Take();
    BuffTargetAdd(4, 1, 100, 0, 8);
    EXPECT_EQ(Lines{"event 55 4 {100 0 8 1 0}"}, BuffHeard::Take());
    EXPECT_EQ(Ids{8}, Targets(4));
    EXPECT_EQ(Ids{}, Sources(4));
    // The windows' readers go to the same lists.
    uint32_t a = 0, b = 0;
    EXPECT_EQ(static_cast<const void*>(BuffNextTarget(4, &a)), ChCliNextAgentEffectB(4, &b));
    EXPECT_EQ(1u, b);
    a = b = 0;
    EXPECT_EQ(nullptr, ChCliNextAgentEffectA(4, &b));
    EXPECT_EQ(0u, b);
    ChCliContextReset();
    EXPECT_EQ(0u, Records());
    EXPECT_EQ(Ids{}, Targets(7));
}

// A skill id past the skill table is the server's mistake: logged, and no
// entry, event or record is made of it.
TEST_F(ChCliBuffTest, SkillsPastTheTableAreDropped) {
    std::vector<ConstSkill::CSkill> rows(10);
    ConstTableSwap skills(ConstSkillTable(), rows);
    BuffSourceAdd(20, 4, 10, 0, 5);
    BuffTargetAdd(4, 20, 10, 0, 6);
    BuffTargetAddTimed(4, 0xFFFFFFFFu, 0, 7, 3000);
    EXPECT_EQ(1, log.Count(L"BuffSourceAdd (agent 4, skill 10): no such skill"));
    EXPECT_EQ(1, log.Count(L"BuffTargetAdd (agent 4, skill 10): no such skill"));
    EXPECT_EQ(1, log.Count(L"BuffTargetAdd (agent 4, skill 4294967295): no such skill"));
    EXPECT_EQ(Lines{}, BuffHeard::Take());
    EXPECT_EQ(Ids{}, Sources(4));
    EXPECT_EQ(Ids{}, Targets(4));
    EXPECT_EQ(0u, Records());
    BuffTargetAdd(4, 20, 9, 0, 6);
    EXPECT_EQ(Ids{6}, Targets(4)) << "the last row is a skill";
}

// Buff id 0 names no buff and skill 0 no skill (the effect windows key
// their icons by both): such records are logged and dropped, and what the
// agent holds stays.
TEST_F(ChCliBuffTest, BuffIdZeroAndSkillZeroAreDropped) {
    BuffTargetAdd(4, 20, 3, 0, 6);
    BuffSourceAdd(20, 4, 3, 0, 8);
    BuffHeard::Take();
    BuffSourceAdd(20, 4, 5, 0, 0);
    BuffTargetAdd(4, 20, 5, 0, 0);
    BuffTargetAddTimed(4, 5, 0, 0, 3000);
    BuffSourceAdd(20, 4, 0, 0, 9);
    BuffTargetAdd(4, 20, 0, 0, 10);
    BuffTargetAddTimed(4, 0, 0, 11, 3000);
    EXPECT_EQ(1, log.Count(L"BuffSourceAdd (agent 4, skill 5): buff id 0"));
    EXPECT_EQ(2, log.Count(L"BuffTargetAdd (agent 4, skill 5): buff id 0"));
    EXPECT_EQ(1, log.Count(L"BuffSourceAdd (agent 4, buffId 9): skill 0"));
    EXPECT_EQ(1, log.Count(L"BuffTargetAdd (agent 4, buffId 10): skill 0"));
    EXPECT_EQ(1, log.Count(L"BuffTargetAdd (agent 4, buffId 11): skill 0"));
    EXPECT_EQ(Lines{}, BuffHeard::Take());
    EXPECT_EQ(Ids{8}, Sources(4));
    EXPECT_EQ(Ids{6}, Targets(4));
}

// Buff ids take 24 bits (the effect windows make child ids of them): a
// larger one is logged and dropped; the largest that fits is taken.
TEST_F(ChCliBuffTest, BuffIdsPast24BitsAreDropped) {
    int n = 0;
    for (uint32_t id : {kBuffIdMax + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        BuffSourceAdd(20, 4, 5, 0, id);
        BuffTargetAdd(4, 20, 5, 0, id);
        BuffTargetAddTimed(4, 5, 0, id, 3000);
        ++n;
        EXPECT_EQ(n, log.Count(L"BuffSourceAdd (agent 4, skill 5): buff id 0x"));
        EXPECT_EQ(2 * n, log.Count(L"BuffTargetAdd (agent 4, skill 5): buff id 0x"));
        EXPECT_EQ(Lines{}, BuffHeard::Take());
        EXPECT_EQ(Ids{}, Sources(4));
        EXPECT_EQ(Ids{}, Targets(4));
    }
    BuffSourceAdd(20, 4, 5, 0, kBuffIdMax);
    BuffTargetAdd(4, 20, 5, 0, kBuffIdMax);
    EXPECT_EQ(Ids{kBuffIdMax}, Sources(4));
    EXPECT_EQ(Ids{kBuffIdMax}, Targets(4));
}
