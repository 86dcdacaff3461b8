#pragma once
#include "ConstTable.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

// How a test supplies the rows of a compiled-in game table.
//
// The shipped tables in Products/Vt/Client (skills, maps, attributes, items,
// item types, heroes, titles, colours, fonts, capes, keys, sealed decks,
// chapters, worlds, ...) hold placeholders where the game's content belongs,
// and a test must not lean on those values. Every table module hands out its
// table (ConstSkillTable(), ConstMissionTable(), ItemTypeTable(), ...); a
// ConstTableSwap puts the test's rows in its place for as long as the swap
// lives, and its destructor puts the shipped rows back, so no test sees
// another's rows. Every lookup, bound check and derived list of the module
// then works on the test's rows, which may be fewer than the shipped ones
// (lookups by outside ids are refused and logged past the last of them),
// never more.
//
//     TEST(AcctTemplate, SkillOfAnotherProfession) {
//         ConstSkill::CSkill rows[3] = {};
//         rows[2].kind = 1;
//         rows[2].profession = 4;
//         ConstTableSwap skills(ConstSkillTable(), rows);
//         ... decode a template holding skill 2 ...
//     }
//
// The swap keeps its own copy of the rows (what they point to stays the
// test's). Swaps of one table end in the reverse order of their start, as
// scoped objects do. tests/Products/Vt/Client/Tables/ConstTableTest.cpp shows one
// in use.
template <class Row>
class ConstTableSwap {
public:
    ConstTableSwap(ConstTable<Row>& table, std::vector<Row> rows)
        : m_table(table), m_rows(std::move(rows)), m_before(table.m_rows), m_beforeCount(table.m_count) {
        if (m_rows.size() > table.m_shipped) {
            ADD_FAILURE() << m_rows.size() << " rows in place of " << table.m_shipped << ": a test supplies fewer";
            m_rows.resize(table.m_shipped);
        }
        Show(m_rows.data(), uint32_t(m_rows.size()));
    }
    template <size_t N>
    ConstTableSwap(ConstTable<Row>& table, const Row (&rows)[N])
        : ConstTableSwap(table, std::vector<Row>(rows, rows + N)) {}
    ~ConstTableSwap() {
        EXPECT_EQ(m_rows.data(), m_table.m_rows) << "swaps of one table end in the reverse order of their start";
        Show(m_before, m_beforeCount);
    }
    ConstTableSwap(const ConstTableSwap&) = delete;
    ConstTableSwap& operator=(const ConstTableSwap&) = delete;

private:
    void Show(const Row* rows, uint32_t count) {
        m_table.m_rows = rows;
        m_table.m_count = count;
        if (m_table.m_changed)
            m_table.m_changed();
    }

    ConstTable<Row>& m_table;
    std::vector<Row> m_rows;
    const Row* m_before;
    uint32_t m_beforeCount;
};
