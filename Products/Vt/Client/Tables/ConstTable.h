#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

template <class Row>
class ConstTableSwap;

// A compiled-in game table as every lookup reads it: where its rows are and
// how many there are. The shipped rows fill it at compile time (declare it
// constinit), so a lookup costs one pointer read and static initialisers may
// use it in any order.
//
// Tests put rows of their own in its place for as long as they need them
// (ConstTableSwap, tests/Support); the client never does, and nothing but
// that swap can change it. Bounds are the view's: an index from outside is
// checked against Count(), not against the shipped size, and one without a
// row is answered as the module answers one past the end of its shipped
// rows (refused with a log line, or a fallback row where its rules say so),
// never asserted. A test's rows are never more than the
// shipped ones, so the ids that the rules keep for "none" (the shipped
// count) stay without a row. A module that derives data from the rows
// (lists by key, first-entry flags) passes a hook that rebuilds it; the hook
// runs after every change of the rows, the return of the shipped ones too.
template <class Row>
class ConstTable {
public:
    using Changed = void (*)();

    template <size_t N>
    constexpr explicit ConstTable(const std::array<Row, N>& rows, Changed changed = nullptr)
        : m_rows(rows.data()), m_count(uint32_t(N)), m_shipped(uint32_t(N)), m_changed(changed) {}
    template <size_t N>
    constexpr explicit ConstTable(const Row (&rows)[N], Changed changed = nullptr)
        : m_rows(rows), m_count(uint32_t(N)), m_shipped(uint32_t(N)), m_changed(changed) {}
    ConstTable(const ConstTable&) = delete;
    ConstTable& operator=(const ConstTable&) = delete;

    uint32_t Count() const { return m_count; }
    // Unchecked: the caller has made sure that index < Count().
    const Row& operator[](uint32_t index) const { return m_rows[index]; }
    const Row* begin() const { return m_rows; }
    const Row* end() const { return m_rows + m_count; }

private:
    friend class ConstTableSwap<Row>;
    const Row* m_rows;
    uint32_t m_count;
    uint32_t m_shipped;
    Changed m_changed;
};
