/*
 * Checks GrStageCompilePass, which turns a list of instruction codes with one flag word per
 * instruction into the stage records of one requested pass, writing at most the record count it is
 * given for that pass. Each table case lists, pass by pass, the four expected words of every
 * record and the value expected in `last`. The test asks for the passes in order, seeding
 * counts[p] with the limit before each call and reading back how many records were written. The
 * shared counts array matters because each call replays the passes before it from those earlier
 * counts. GrStageTryCompilePass returns false for lists that break the rules, and the death tests
 * show the unchecked form asserting.
 */
#include "GrStage.h"
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>

namespace {

// Words 1 to 4 of a record: the codes, the stage flags and the instruction
// whose texture the stage samples.
using Words = std::array<int32_t, 4>;
// Texture word of a record that samples no instruction's texture, such as a stage that only takes
// a remaining source or the final stage.
constexpr int32_t kNone = -1;

// One pass as the compiler should emit it: its records in order, and what `last` must hold
// afterwards (1 on the final pass of every case, 0 before it).
struct Pass {
    std::vector<Words> records;
    uint32_t last;
};

// ops and flags run in parallel with one entry per instruction; limit seeds every counts slot;
// passes holds every pass the list compiles into, in order.
struct Case {
    const char* name;
    std::vector<uint32_t> ops;
    std::vector<uint32_t> flags;
    uint32_t limit;
    std::vector<Pass> passes;
};

// Worked through the compiler's rules by hand.
const Case kCases[] = {
    {"one add", {3}, {0x1}, 8, {{{{3, 16, 0x1, 0}, {3, 24, 0, kNone}}, 1}}},
    // 4 cannot be applied swapped without leaving the first stage (20):
    // the stage repeats its source as second code.
    {"one awkward", {4}, {0x1}, 8, {{{{3, 3, 0x1, 0}, {4, 24, 0, kNone}}, 1}}},
    {"limit 2 spreads a group",
     {3, 3, 3},
     {0x1, 0x1, 0x1},
     2,
     {{{{3, 16, 0x1, 0}, {3, 24, 0, kNone}}, 0},
      {{{3, 16, 0x1, 1}, {3, 24, 0, kNone}}, 0},
      {{{3, 16, 0x1, 2}, {3, 24, 0, kNone}}, 1}}},
    // With room, every texture then every remaining source.
    {"one pass holds a group",
     {3, 3, 3},
     {0x1, 0x1, 0x1},
     8,
     {{{{3, 16, 0x1, 0}, {3, 16, 0x1, 1}, {3, 16, 0x1, 2}, {3, 16, 0x1, kNone}, {3, 16, 0x1, kNone},
        {3, 24, 0, kNone}},
       1}}},
    // A pass that opens with a source stage takes the source as its code.
    {"a pass of sources",
     {3, 3},
     {0x1, 0x1},
     3,
     {{{{3, 16, 0x1, 0}, {3, 16, 0x1, 1}, {3, 24, 0, kNone}}, 0}, {{{0, 16, 0x1, kNone}, {3, 24, 0, kNone}}, 1}}},
    {"selecting group shares a pass", {0, 0}, {0, 0}, 8, {{{{0, 16, 0, 0}, {0, 16, 0, 1}, {0, 24, 0, kNone}}, 1}}},
    {"pass break starts a group and a pass",
     {0, 0},
     {0, 0x400000},
     8,
     {{{{0, 16, 0, 0}, {0, 24, 0, kNone}}, 0}, {{{0, 16, 0x400000, 1}, {0, 24, 0x400000, kNone}}, 1}}},
    {"pass break after a chaining group",
     {3, 3},
     {0x1, 0x400001},
     8,
     {{{{3, 16, 0x1, 0}, {3, 24, 0, kNone}}, 0}, {{{3, 16, 0x400001, 1}, {3, 24, 0x400000, kNone}}, 1}}},
    {"sticky mark stays",
     {3, 3, 3},
     {0x1, 0x80001, 0x1},
     2,
     {{{{3, 16, 0x1, 0}, {3, 24, 0, kNone}}, 0},
      {{{3, 16, 0x80001, 1}, {3, 24, 0x80000, kNone}}, 0},
      {{{3, 16, 0x80001, 2}, {3, 24, 0x80000, kNone}}, 1}}},
    // A selecting first instruction: the later source goes first and the
    // selection is applied swapped, through the pending code.
    {"swapped selection", {0, 3}, {0, 0x1}, 8, {{{{3, 16, 0x1, 1}, {3, 16, 0, 0}, {0, 24, 0, kNone}}, 1}}},
    {"swapped awkward selection", {0, 4}, {0, 0x1}, 8, {{{{3, 3, 0x1, 1}, {20, 16, 0, 0}, {0, 24, 0, kNone}}, 1}}},
    {"swapped selection over two passes",
     {0, 3},
     {0, 0x1},
     2,
     {{{{3, 16, 0x1, 1}, {0, 24, 0, kNone}}, 0}, {{{0, 16, 0, 0}, {3, 24, 0, kNone}}, 1}}},
    {"side instruction", {3}, {0x200001}, 8, {{{{0, 16, 0x200001, kNone}, {3, 24, 0, kNone}}, 1}}},
};

TEST(GrStage, CompilesPassByPass) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = uint32_t(c.ops.size());
        // One count slot per expected pass; a slot is filled in before its own pass is compiled
        // and is read again by later calls when they replay it.
        std::vector<uint32_t> counts(c.passes.size());
        for (uint32_t p = 0; p < c.passes.size(); ++p) {
            SCOPED_TRACE("pass " + std::to_string(p));
            const Pass& want = c.passes[p];
            // Eight records hold the largest expected pass (6); the 0x5a fill lets the check after
            // the loop see whether anything past the pass was written.
            GrMatStageRecord records[8];
            memset(records, 0x5a, sizeof(records));
            counts[p] = c.limit;
            // Seeded with 7, neither 0 nor 1, so a call that never writes `last` fails the check
            // below.
            uint32_t last = 7;
            // Example, "limit 2 spreads a group": counts[p] goes in as 2 and comes back as 2,
            // record 0 samples instruction p, and only the call for p = 2 sets last to 1.
            GrStageCompilePass(n, c.ops.data(), c.flags.data(), p, counts.data(), records, &last);
            ASSERT_EQ(want.records.size(), counts[p]);
            EXPECT_EQ(want.last, last);
            for (uint32_t r = 0; r < counts[p]; ++r) {
                SCOPED_TRACE("record " + std::to_string(r));
                const GrMatStageRecord& got = records[r];
                // Packs colourOp, alphaOp, flags and texture in the same order as the table's
                // Words.
                EXPECT_EQ(want.records[r], (Words{got.colourOp, got.alphaOp, got.flags, got.texture}));
                // No case in the table sets a vertex program, so every emitted record carries -1.
                EXPECT_EQ(-1, got.vertexProgram);
            }
            // Nothing past the pass is written.
            if (counts[p] < 8) {
                // The first byte of the record just past the count must still hold the fill byte.
                const auto* rest = reinterpret_cast<const uint8_t*>(&records[counts[p]]);
                EXPECT_EQ(0x5a, rest[0]);
            }
        }
    }
}

// Each call replays the passes before it: pass 2 alone gives the same as
// when every pass was asked for in turn.
TEST(GrStage, ReplayWritesOnlyTheRequestedPass) {
    // Same list as "sticky mark stays", whose passes 0 and 1 each write 2 records; asking for pass
    // 2 directly must still give the last flag, count and first record (texture 2, flags 0x80001)
    // of the in-turn run, and two records are enough room for it.
    const uint32_t ops[] = {3, 3, 3}, flags[] = {0x1, 0x80001, 0x1};
    uint32_t counts[3] = {2, 2, 2};
    GrMatStageRecord records[2];
    uint32_t last = 0;
    GrStageCompilePass(3, ops, flags, 2, counts, records, &last);
    EXPECT_EQ(1u, last);
    EXPECT_EQ(2u, counts[2]);
    EXPECT_EQ(2, records[0].texture);
    EXPECT_EQ(0x80001, records[0].flags);
}

TEST(GrStage, AListThatBreaksTheRulesIsRefusedByTheCheckedForm) {
    struct Bad {
        const char* name;
        std::vector<uint32_t> ops, flags;
    };
    // Each list is refused whether the bad entry is the only one or follows an accepted one.
    const Bad kBad[] = {
        {"op 16", {16}, {0x1}},
        {"side without source", {3}, {0x200000}},
        {"op 16 after a good one", {3, 16}, {0x1, 0x1}},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.name);
        uint32_t counts[1] = {8};
        GrMatStageRecord records[8];
        uint32_t last = 0;
        EXPECT_FALSE(GrStageTryCompilePass(uint32_t(b.ops.size()), b.ops.data(), b.flags.data(), 0, counts,
                                           records, &last));
    }
    // A single instruction that CompilesPassByPass accepts ("one add") passes the checked form
    // too.
    const uint32_t ops[] = {3}, flags[] = {0x1};
    uint32_t counts[1] = {8};
    GrMatStageRecord records[8];
    uint32_t last = 0;
    EXPECT_TRUE(GrStageTryCompilePass(1, ops, flags, 0, counts, records, &last));
}

void CompileEmpty() {
    const uint32_t ops[] = {3}, flags[] = {0x1};
    uint32_t counts[1] = {8};
    GrMatStageRecord records[8];
    uint32_t last = 0;
    // n is 0 even though ops holds one entry.
    GrStageCompilePass(0, ops, flags, 0, counts, records, &last);
}

// Pass 0 of (3, 3, 3) has 6 records: a replay told 7 asserts.
void ReplayWithWrongCount() {
    const uint32_t ops[] = {3, 3, 3}, flags[] = {0x1, 0x1, 0x1};
    // counts[0] claims 7 while pass 0 of this list writes 6, so replaying it to reach pass 1 trips
    // the assertion.
    uint32_t counts[2] = {7, 8};
    GrMatStageRecord records[8];
    uint32_t last = 0;
    GrStageCompilePass(3, ops, flags, 1, counts, records, &last);
}

void PassBeyondTheLast() {
    const uint32_t ops[] = {3}, flags[] = {0x1};
    // "one add" compiles into a single pass, so pass 1 does not exist.
    uint32_t counts[2] = {2, 8};
    GrMatStageRecord records[8];
    uint32_t last = 0;
    GrStageCompilePass(1, ops, flags, 1, counts, records, &last);
}

TEST(GrStageDeathTest, BrokenCallsAssert) {
    // Each broken call must exit with code 1 and print GrStage.cpp followed by a line number in
    // parentheses.
    EXPECT_EXIT(CompileEmpty(), testing::ExitedWithCode(1), "GrStage\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(ReplayWithWrongCount(), testing::ExitedWithCode(1), "GrStage\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(PassBeyondTheLast(), testing::ExitedWithCode(1), "GrStage\\.cpp\\(\\d+\\)");
}

}  // namespace
