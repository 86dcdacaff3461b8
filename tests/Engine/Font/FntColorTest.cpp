/*
 * Tests the colour-table cache. FntColorGetTable builds or reuses a table of 256-entry rows
 * indexed by coverage, keyed by its first argument, the ARGB colour and the two byte pairs.
 * FntColorAgeTables frees tables, and FntColorSetPacker sets the function each entry passes
 * through. The fixture empties the cache with FntColorAgeTables(1) before and after every test and
 * installs Identity, so counts start at zero and entries are raw ARGB values comparable with
 * kTables from FntCases.inc.
 */
#include "FntColor.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

#include "FntCases.inc"

// Packer that returns the computed ARGB unchanged, so table entries can be compared with the
// expected rows directly.
uint32_t Identity(uint32_t, uint32_t argb) { return argb; }
// Packer whose output differs from Identity for every input, so a rebuilt table shows which packer
// was in force when it was built.
uint32_t Inverse(uint32_t, uint32_t argb) { return ~argb; }

// Tables are process state: each test starts and ends with none.
class FntColor : public testing::Test {
protected:
    void SetUp() override {
        FntColorAgeTables(1);
        FntColorSetPacker(Identity);
    }
    void TearDown() override { FntColorAgeTables(1); }
};

TEST_F(FntColor, TablesFollowTheFormulas) {
    for (const auto& c : kTables) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        // Every case passes 0 as the first argument, so the count check at the end only holds if
        // the cases differ in colour or byte pairs.
        const uint32_t* table = FntColorGetTable(0, c.argb, c.t, c.u);
        for (size_t i = 0; i < std::size(kTableRows); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << kTableRows[i]);
            // Each checked row is compared at every coverage value from 0 to 255.
            for (uint32_t v = 0; v < 256; ++v)
                ASSERT_EQ(c.rows[i][v], table[kTableRows[i] * 256 + v]) << "coverage " << v;
        }
        // Row 1 equals row 0 in every table.
        EXPECT_EQ(0, memcmp(table, table + 256, 256 * sizeof(uint32_t)));
    }
    EXPECT_EQ(std::size(kTables), FntColorTableCount());
}

TEST_F(FntColor, HalfAlphaColourKeepsItsAlphaFromT1On) {
    const uint8_t t[2] = {10, 100}, u[2] = {140, 200};
    // With alpha 0x80, coverage from t[1] = 100 upward keeps alpha 128, while coverage t[0] = 10
    // has alpha 0.
    const uint32_t* table = FntColorGetTable(0, 0x80FFFFFF, t, u);
    for (uint32_t v = 100; v < 256; ++v)
        EXPECT_EQ(128u, table[v] >> 24) << v;
    EXPECT_EQ(0u, table[10] >> 24);
}

TEST_F(FntColor, LookupsShareATableOfTheSameKey) {
    const uint8_t t[2] = {0, 255}, u[2] = {255, 255};
    const uint8_t u2[2] = {254, 255};
    // A repeat of the same key returns the same pointer; changing u, the first argument or the
    // colour each builds another table, for 4 in all.
    const uint32_t* a = FntColorGetTable(2, 0xFF102030, t, u);
    EXPECT_EQ(a, FntColorGetTable(2, 0xFF102030, t, u));
    EXPECT_NE(a, FntColorGetTable(2, 0xFF102030, t, u2));
    EXPECT_NE(a, FntColorGetTable(0, 0xFF102030, t, u));
    EXPECT_NE(a, FntColorGetTable(2, 0xFF102031, t, u));
    EXPECT_EQ(4u, FntColorTableCount());
}

TEST_F(FntColor, AgeingFreesTablesNotLookedUpFor6001Passes) {
    const uint8_t t[2] = {0, 255}, u[2] = {255, 255};
    FntColorGetTable(0, 0xFF808080, t, u);
    // 6000 passes with argument 0 keep a table; the 6001st pass frees it.
    for (int i = 0; i < 6000; ++i)
        FntColorAgeTables(0);
    EXPECT_EQ(1u, FntColorTableCount());
    // A lookup starts the count again.
    FntColorGetTable(0, 0xFF808080, t, u);
    for (int i = 0; i < 6000; ++i)
        FntColorAgeTables(0);
    EXPECT_EQ(1u, FntColorTableCount());
    FntColorAgeTables(0);
    EXPECT_EQ(0u, FntColorTableCount());
    // The next request builds the table again, with the packer set now.
    FntColorSetPacker(Inverse);
    // Built after the packer change, so every entry is the bitwise NOT of the Identity value, e.g.
    // coverage 255 gives ~0xFF808080.
    const uint32_t* table = FntColorGetTable(0, 0xFF808080, t, u);
    EXPECT_EQ(~0x00808080u, table[0]);  // coverage 0: alpha 0, the dark tone is the colour
    EXPECT_EQ(~0xFF808080u, table[255]);
    EXPECT_EQ(1u, FntColorTableCount());
}

TEST_F(FntColor, AgeingWithOneFreesEveryTable) {
    const uint8_t t[2] = {0, 255}, u[2] = {255, 255};
    FntColorGetTable(0, 0xFF000000, t, u);
    FntColorGetTable(0, 0xFF000001, t, u);
    FntColorGetTable(2, 0xFF000001, t, u);
    EXPECT_EQ(3u, FntColorTableCount());
    // Argument 1 frees every table regardless of recent lookups, which SetUp and TearDown rely on.
    FntColorAgeTables(1);
    EXPECT_EQ(0u, FntColorTableCount());
}

}  // namespace
