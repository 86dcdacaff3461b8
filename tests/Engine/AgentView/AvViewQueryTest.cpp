#include "AgentView.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <vector>

namespace {

struct Member {
    IPartition::Entry entry;
};

// Visibility bits of one level: 50 blocks a side (level 3), two words a row.
struct Mask {
    std::vector<uint32_t> words = std::vector<uint32_t>(2 * 50, 0);
    void Show(uint32_t x, uint32_t y) { words[y * 2 + x / 32] |= 1u << (x % 32); }
    AvMaskSet Set() const { return {words.data(), 2, 50}; }
};

// An 8 x 8 grid of 1536-unit cells (cellSteps 16) over (0, 0)-(12288,
// 12288), row 0 the northern; a chunk of 3072 units holds 2 x 2 cells, so
// cells and the blocks of visibility level 3 match one to one.
class AvViewQuery : public testing::Test {
protected:
    CPartition partition;
    Member members[8][8];

    void SetUp() override {
        PartitionConstruct(&partition);
        partition.entryOffset = offsetof(Member, entry);
        PartitionSetup(&partition, {0, 0, 12288, 12288}, 16);
        partition.levelDifference = 3;
    }
    void TearDown() override {
        for (auto& row : members)
            for (Member& m : row)
                PartitionRemove(&partition, &m);
        PartitionDestroy(&partition);
    }
    // A member inside cell (column, row) alone.
    void Place(uint32_t column, uint32_t row) {
        PartitionUpdateCircle(&partition, &members[row][column], 1536.0f * column + 768, 12288 - 1536.0f * row - 768,
                              10);
    }
    struct Marked {
        uint32_t column, row, marks;
        bool operator==(const Marked& o) const { return column == o.column && row == o.row && marks == o.marks; }
    };
    std::vector<Marked> Result() {
        std::vector<Marked> out;
        for (IPartition::Cell* cell : partition.result) {
            uint32_t index = uint32_t(cell - partition.cells.Data());
            out.push_back({index % 8, index / 8, cell->marks});
        }
        return out;
    }
};

}  // namespace

TEST_F(AvViewQuery, MarksTheShownCellsWithinTheRadius) {
    // Eye in cell (1, 1) of chunk (0, 0): the window of 25 chunks starts 12
    // chunks west and north, so cell (c, r) is block (24 + c, 24 + r).
    for (uint32_t c : {0u, 1u, 2u, 3u, 5u})
        Place(c, c);
    partition.cellRadius = 2;  // cells 0 to 3 each way
    Mask first, second;
    first.Show(24, 24);
    first.Show(27, 27);
    first.Show(26, 24);  // shown, but nothing stands there
    first.Show(29, 29);  // beyond the radius
    second.Show(25, 25);
    second.Show(27, 27);
    const float eye[2] = {2000, 10000};
    PartitionMaskedViewQuery(&partition, eye, first.Set(), second.Set());
    const std::vector<Marked> expected = {{0, 0, 1}, {1, 1, 2}, {3, 3, 3}};
    EXPECT_EQ(expected, Result());
}

TEST_F(AvViewQuery, TheWindowFollowsTheEyesChunk) {
    // Eye in cell (5, 6), chunk (2, 3): cell (c, r) is block (c + 20, r + 18).
    Place(5, 6);
    Place(4, 7);
    Place(7, 4);
    partition.cellRadius = 2;
    Mask first, second;
    first.Show(25, 24);
    second.Show(24, 25);
    second.Show(27, 22);
    const float eye[2] = {9000, 2000};
    PartitionMaskedViewQuery(&partition, eye, first.Set(), second.Set());
    const std::vector<Marked> expected = {{7, 4, 2}, {5, 6, 1}, {4, 7, 2}};
    EXPECT_EQ(expected, Result());
    // A radius of 0 reaches the eye's cell alone; no masks show nothing.
    partition.cellRadius = 0;
    PartitionMaskedViewQuery(&partition, eye, first.Set(), second.Set());
    EXPECT_EQ((std::vector<Marked>{{5, 6, 1}}), Result());
    PartitionMaskedViewQuery(&partition, eye, {nullptr, 0, 0}, {nullptr, 0, 0});
    EXPECT_TRUE(Result().empty());
}

TEST_F(AvViewQuery, AnEyeOutsideTheRectangleIsMovedOntoItsEdge) {
    Place(7, 0);
    partition.cellRadius = 1;
    Mask first;
    // The eye stands at (12288, 12288), in cell (7, 0); the window is centred
    // where the visibility module centres it, on chunk (4, 0), the one that
    // begins at the east edge: cell (7, 0) is block ((7 >> 1) - 4 + 12) * 2 + 1
    // = 23 of row 24.
    first.Show(23, 24);
    first.Show(25, 24);
    const float eye[2] = {50000, 50000};
    PartitionMaskedViewQuery(&partition, eye, first.Set(), {nullptr, 0, 0});
    EXPECT_EQ((std::vector<Marked>{{7, 0, 1}}), Result());
}

TEST(AvViewQueryDeathTest, APartitionNotSetUp) {
    CPartition partition;
    PartitionConstruct(&partition);
    const float eye[2] = {0, 0};
    EXPECT_EXIT(PartitionMaskedViewQuery(&partition, eye, {nullptr, 0, 0}, {nullptr, 0, 0}),
                testing::ExitedWithCode(1), "AvViewQuery.cpp");
}
