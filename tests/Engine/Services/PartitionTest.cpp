/*
 * Tests CPartition, a grid of cells over a rectangle in which each cell keeps a list of tags, one
 * for each member whose rectangle overlaps it. Every member holds an Entry at entryOffset with its
 * own tag list, its cell rectangle and two stamps. PartitionSetup builds the grid, and
 * PartitionUpdate or PartitionUpdateCircle relinks a member's tags. PartitionQuery gathers the
 * cells of a cell rectangle into result, and PartitionCollect returns each member found there
 * once, leaving collectStamp in its stamp. The tests check the cell arithmetic, where tags sit and
 * in what order, and that misuse exits.
 */
#include "Partition.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <vector>

using IPartition::CellRect;
using IPartition::Rect;
using IPartition::Tag;

namespace {

// The partition reaches the Entry from the member pointer through entryOffset, so a member can be
// any struct that has an Entry at that offset.
struct Member {
    int id;
    IPartition::Entry entry;
};

// A 4 x 4 grid of 192-unit cells (cellSteps 2) over (0, 0)-(768, 768).
class Partition : public testing::Test {
protected:
    CPartition partition;
    // All three members start with a default Entry; TearDown removes them whether or not a test
    // ever added them.
    Member a{1, {}}, b{2, {}}, c{3, {}};

    void SetUp() override {
        PartitionConstruct(&partition);
        // This must be set before any member is linked, since every update finds the Entry through
        // it.
        partition.entryOffset = offsetof(Member, entry);
        // 768 / 192 gives a 4 × 4 grid.
        PartitionSetup(&partition, {0, 0, 768, 768}, 2);
    }
    void TearDown() override {
        // Remove is called even for members that hold no tags, so it has to accept them.
        for (Member* m : {&a, &b, &c})
            PartitionRemove(&partition, m);
        PartitionDestroy(&partition);
    }

    std::vector<int> Collect(const CellRect& cells) {
        // PartitionCollect reads the cells gathered in result, so the query has to come first.
        PartitionQuery(&partition, cells);
        Array<Member*> out;
        PartitionCollect(&partition, &out);
        std::vector<int> ids;
        for (Member* m : out)
            ids.push_back(m->id);
        return ids;
    }
    // The member's tags, read from the cell lists: one entry per cell, in
    // row-major order.
    std::vector<std::pair<uint32_t, uint32_t>> CellsHolding(const Member* member) {
        std::vector<std::pair<uint32_t, uint32_t>> cells;
        for (uint32_t row = 0; row < partition.rows; ++row)
            for (uint32_t column = 0; column < partition.columns; ++column) {
                // Cells are stored row-major from the north: index row × columns + column.
                List* tags = &partition.cells[row * partition.columns + column].tags;
                for (auto* tag = ListFirstAs<Tag>(tags); tag; tag = ListNextAs<Tag>(tags, tag)) {
                    if (tag->object != member)
                        continue;
                    // Each tag records its own cell, which must match the list it is found in.
                    EXPECT_EQ(column, tag->column);
                    EXPECT_EQ(row, tag->row);
                    cells.push_back({column, row});
                }
            }
        return cells;
    }
    // Exactly one tag in each cell of the rectangle, none elsewhere, as
    // many in the member's own list, and the rectangle recorded.
    void ExpectCells(const Member* member, CellRect r) {
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t row = r.y0; row < r.y1; ++row)
            for (uint32_t column = r.x0; column < r.x1; ++column)
                expected.push_back({column, row});
        EXPECT_EQ(expected, CellsHolding(member));
        size_t own = 0;
        for (auto* tag = ListFirstAs<Tag>(&member->entry.tags); tag; tag = ListNextAs<Tag>(&member->entry.tags, tag))
            ++own;
        EXPECT_EQ(expected.size(), own);
        // The cell rectangle is four bytes, x0, y0, x1, y1, half-open; a member that is out has
        // all four at 0.
        const uint8_t* stored = member->entry.cellRect;
        EXPECT_EQ(r.x0, stored[0]);
        EXPECT_EQ(r.y0, stored[1]);
        EXPECT_EQ(r.x1, stored[2]);
        EXPECT_EQ(r.y1, stored[3]);
    }
    void ExpectOut(const Member* member) {
        ExpectCells(member, {0, 0, 0, 0});
        // A stamp of -1 means the member has not been collected since it was taken out; taking it
        // out resets both stamps.
        EXPECT_EQ(-1, member->entry.stamp);
        EXPECT_EQ(-1, member->entry.stamp2);
    }
};

// Member-wise equality, for the table checks below.
bool operator==(const CellRect& x, const CellRect& y) {
    return x.x0 == y.x0 && x.y0 == y.y0 && x.x1 == y.x1 && x.y1 == y.y1;
}

}  // namespace

// Row 0 is the northern row: its top edge is maxY (768).
TEST_F(Partition, CellRectangles) {
    // Columns run from floor(minX / 192) to ceil(maxX / 192), clamped to the grid, and rows are
    // counted down from maxY. For example, {100, 100, 384, 384} gives columns 0 to 2 and rows (768
    // - 384) / 192 = 2 to ceil(668 / 192) = 4. An empty result comes back as all zeros.
    static const struct {
        const char* what;
        Rect rect;
        CellRect cells;
    } kCases[] = {
        {"south-west cell exactly", {0, 0, 192, 192}, {0, 3, 1, 4}},
        {"north-east cell exactly", {576, 576, 768, 768}, {3, 0, 4, 1}},
        {"starting on an edge", {192, 192, 200, 200}, {1, 2, 2, 3}},
        {"ending on an edge", {100, 100, 384, 384}, {0, 2, 2, 4}},
        {"reaching past the partition", {-500, -500, 100, 1000}, {0, 0, 1, 4}},
        {"the whole partition", {0, 0, 768, 768}, {0, 0, 4, 4}},
        {"wholly outside", {800, 0, 900, 100}, {0, 0, 0, 0}},
        {"zero width", {100, 100, 100, 300}, {0, 0, 0, 0}},
        {"zero height after clamping", {100, 768, 300, 900}, {0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        CellRect got = PartitionCellRect(&partition, c.rect);
        EXPECT_TRUE(got == c.cells) << got.x0 << " " << got.y0 << " " << got.x1 << " " << got.y1;
    }
    // Cell rectangles are filled from the north.
    const IPartition::Rect& cell = partition.cells[1 * 4 + 2].rect;
    EXPECT_EQ(384.0f, cell.minX);
    EXPECT_EQ(576.0f, cell.maxX);
    EXPECT_EQ(576.0f, cell.maxY);
    EXPECT_EQ(384.0f, cell.minY);
}

TEST_F(Partition, AMemberOfFourCellsIsListedOnce) {
    // The circle's bounding box, 142 to 242 on both axes, spans two columns and two rows.
    PartitionUpdateCircle(&partition, &a, 192, 192, 50);  // the corner of four cells
    ExpectCells(&a, {0, 2, 2, 4});
    PartitionUpdate(&partition, &b, {600, 600, 700, 700});
    PartitionQuery(&partition, {0, 0, 4, 4});
    // Only cells holding tags are listed, in row-major order: b's cell at index 3 comes first,
    // then a's four cells in rows 2 and 3.
    ASSERT_EQ(5u, partition.result.Count());  // b's cell in row 0 first, then a's four
    EXPECT_EQ(&partition.cells[3], partition.result[0]);
    // a is returned once although four cells hold it, and b comes first because its cell was
    // listed first.
    EXPECT_EQ((std::vector<int>{2, 1}), Collect({0, 0, 4, 4}));
    EXPECT_EQ((std::vector<int>{1}), Collect({0, 2, 2, 4}));
    // Each member returned carries the current collectStamp afterwards.
    EXPECT_EQ(int32_t(partition.collectStamp), a.entry.stamp);
}

TEST_F(Partition, QueriesOutsideTheGridFindNothing) {
    PartitionUpdate(&partition, &a, {0, 0, 768, 768});
    PartitionQuery(&partition, {0, 0, 0, 0});
    EXPECT_EQ(0u, partition.result.Count());
    // A rectangle that starts past the last column or row finds nothing.
    PartitionQuery(&partition, {4, 4, 9, 9});
    EXPECT_EQ(0u, partition.result.Count());
    // Clamped to the grid rather than read past it.
    PartitionQuery(&partition, {3, 3, 200, 200});
    EXPECT_EQ(1u, partition.result.Count());
}

TEST_F(Partition, NoAreaTakesTheMemberOut) {
    // A rectangle wholly outside, one of zero width, and one ending on minX at x = 0 all cover no
    // cell.
    static const Rect kEmpty[] = {{800, 800, 900, 900}, {100, 100, 100, 200}, {-100, 0, 0, 100}};
    for (const Rect& r : kEmpty) {
        SCOPED_TRACE(r.minX);
        PartitionUpdate(&partition, &a, {10, 10, 400, 400});
        Collect({0, 0, 4, 4});
        EXPECT_NE(-1, a.entry.stamp);
        // stamp2 is set by hand to show that taking a member out resets it as well.
        a.entry.stamp2 = 7;
        PartitionUpdate(&partition, &a, r);
        ExpectOut(&a);
        PartitionQuery(&partition, {0, 0, 4, 4});
        EXPECT_EQ(0u, partition.result.Count());
    }
}

TEST_F(Partition, MovingWithinTheSameCellsKeepsTheOrder) {
    PartitionUpdate(&partition, &a, {10, 10, 20, 20});
    PartitionUpdate(&partition, &b, {30, 30, 40, 40});
    // a stays in cell (0, 3) alone, so its tag is not relinked and stays ahead of b's.
    PartitionUpdate(&partition, &a, {50, 50, 150, 150});
    EXPECT_EQ((std::vector<int>{1, 2}), Collect({0, 3, 1, 4}));
    // a's rectangle grows on every side: out of all cells and in again, so
    // it now follows b in the shared cell.
    PartitionUpdate(&partition, &a, {10, 10, 300, 300});
    ExpectCells(&a, {0, 2, 2, 4});
    EXPECT_EQ((std::vector<int>{2, 1}), Collect({0, 3, 1, 4}));
}

TEST_F(Partition, ShrinkingKeepsOnlyTheNewCells) {
    PartitionUpdate(&partition, &a, {0, 200, 768, 300});  // row 2, all columns
    ExpectCells(&a, {0, 2, 4, 3});
    PartitionUpdate(&partition, &b, {200, 200, 300, 300});
    // x from 200 to 500 gives columns 1 to ceil(500 / 192) = 3.
    PartitionUpdate(&partition, &a, {200, 200, 500, 300});  // columns 1 and 2
    ExpectCells(&a, {1, 2, 3, 3});
    // The kept cells kept a's tag in its place, ahead of b's.
    EXPECT_EQ((std::vector<int>{1, 2}), Collect({1, 2, 2, 3}));
}

TEST_F(Partition, PartialMovesRelinkOnlyTheChangedCells) {
    static const struct {
        Rect from, to;
        CellRect cells;
    } kMoves[] = {
        {{0, 400, 500, 700}, {200, 400, 700, 700}, {1, 0, 4, 2}},      // east by one column
        {{200, 200, 500, 500}, {0, 0, 300, 300}, {0, 2, 2, 4}},        // south-west, sharing one cell
        {{0, 0, 500, 500}, {200, 300, 768, 768}, {1, 0, 4, 3}},        // grows north-east, shrinks south-west
        {{0, 0, 768, 100}, {0, 0, 768, 768}, {0, 0, 4, 4}},            // old inside new
        {{0, 0, 100, 100}, {600, 600, 700, 700}, {3, 0, 4, 1}},        // apart
    };
    for (const auto& m : kMoves) {
        SCOPED_TRACE(m.to.minX);
        // c fills all 16 cells on every round, so relinking a's tags must leave c's lists whole.
        PartitionUpdate(&partition, &c, {0, 0, 768, 768});  // company in every cell
        PartitionUpdate(&partition, &a, m.from);
        // The hand-set stamp2 must be back at -1 after Remove.
        a.entry.stamp2 = 5;
        PartitionUpdate(&partition, &a, m.to);
        ExpectCells(&a, m.cells);
        ExpectCells(&c, {0, 0, 4, 4});
        PartitionRemove(&partition, &a);
        ExpectOut(&a);
    }
}

TEST_F(Partition, ClearAndASecondSetupTakeEveryMemberOut) {
    PartitionUpdate(&partition, &a, {0, 0, 768, 768});
    PartitionUpdate(&partition, &b, {0, 0, 100, 100});
    Collect({0, 0, 4, 4});
    // Clear takes every member out but keeps the grid.
    PartitionClear(&partition);
    ExpectOut(&a);
    ExpectOut(&b);
    EXPECT_EQ(4u, partition.columns);

    PartitionUpdate(&partition, &a, {0, 0, 768, 768});
    Collect({0, 0, 4, 4});
    // A second Setup takes members out as well. A 3072-unit cell for 32 steps, like 192 units for
    // 2, is 96 units a step: 6144 / 3072 = 2 columns and 3072 / 3072 = 1 row.
    PartitionSetup(&partition, {0, 0, 6144, 3072}, 32);
    ExpectOut(&a);
    // cellSteps 32: 3072-unit cells.
    EXPECT_EQ(2u, partition.columns);
    EXPECT_EQ(1u, partition.rows);
    EXPECT_EQ(3072.0f, partition.cells[1].rect.minX);
    EXPECT_EQ(6144.0f, partition.cells[1].rect.maxX);
    // x from 3000 to 3100 crosses the column boundary at 3072, so both cells hold a.
    PartitionUpdate(&partition, &a, {3000, 100, 3100, 200});
    ExpectCells(&a, {0, 0, 2, 1});
}

// 480 units of 192-unit cells round to 2 columns: a member reaching the
// far edge ends in the last column rather than past the grid.
TEST_F(Partition, APartitionOfPartCellsClampsToItsGrid) {
    // 384 / 192 gives 2 rows, and the 480-unit width gives 2 columns.
    PartitionSetup(&partition, {0, 0, 480, 384}, 2);
    EXPECT_EQ(2u, partition.columns);
    PartitionUpdate(&partition, &a, {300, 0, 480, 100});
    // maxY 100 lies (384 - 100) / 192 = 1.48 cells below the top, so a sits in row 1 only.
    ExpectCells(&a, {1, 1, 2, 2});
    // The oversized query is clamped to the 2 × 2 grid.
    EXPECT_EQ((std::vector<int>{1}), Collect({0, 0, 255, 255}));
}

TEST(PartitionWindow, CellsIntoTheVisibilityWindow) {
    static const struct {
        CellRect cells;
        int32_t cx, cy;
        uint32_t level;
        CellRect out;
    } kCases[] = {
        {{17, 3, 20, 5}, 1, 0, 0, {193, 195, 196, 197}},  // 16 cells a chunk
        {{9, 4, 11, 12}, 2, 1, 1, {89, 92, 91, 100}},     // 8 cells a chunk
        {{3, 3, 4, 4}, 20, 0, 4, {0, 15, 1, 16}},         // west of the window: 0
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        // In the first case each coordinate moves by 192 - 16 × the chunk offset: x is 17 + 192 -
        // 16 = 193 and y is 3 + 192 = 195. The second case moves x by 96 - 8 × 2 = 80, giving 9 +
        // 80 = 89.
        CellRect got = PartitionWindowRect(c.cells, c.cx, c.cy, c.level);
        EXPECT_TRUE(got == c.out) << got.x0 << " " << got.y0 << " " << got.x1 << " " << got.y1;
    }
}

// exit(0) ends the child process after a setup that does not exit, so that outcome can be told
// apart from the fatal ones.
static void SetupWithSteps(uint32_t steps) {
    CPartition partition;
    PartitionConstruct(&partition);
    PartitionSetup(&partition, {0, 0, 6144, 6144}, steps);
    exit(0);
}

static void QueryWithoutSetup() {
    CPartition partition;
    PartitionConstruct(&partition);
    PartitionQuery(&partition, {0, 0, 1, 1});
    exit(0);
}

static void TooManyColumns() {
    CPartition partition;
    PartitionConstruct(&partition);
    // 256 × 192 of width in 192-unit cells asks for 256 columns, and Setup exits.
    PartitionSetup(&partition, {0, 0, 256 * 192, 192}, 2);
    exit(0);
}

TEST(PartitionDeathTest, MisuseIsFatal) {
    // Step counts of 1, 3 and 64 exit with code 1, while 32 returns normally.
    for (uint32_t steps : {1u, 3u, 64u}) {
        SCOPED_TRACE(steps);
        EXPECT_EXIT(SetupWithSteps(steps), testing::ExitedWithCode(1), "Partition\\.cpp");
    }
    // A query made before any Setup exits with code 1.
    EXPECT_EXIT(QueryWithoutSetup(), testing::ExitedWithCode(1), "Partition\\.cpp");
    EXPECT_EXIT(TooManyColumns(), testing::ExitedWithCode(1), "Partition\\.cpp");
    EXPECT_EXIT(SetupWithSteps(32), testing::ExitedWithCode(0), "");
}
