/*
 * Keeps the match-score history in the context: scoreRows holds one heap-built Row per team bit,
 * indexed by the bit, and scoreSampleCount counts the samples the history holds. ScoreSamplesReset
 * replaces the whole history from a flat word list, and ScoreSamplesAppend adds one sample per
 * masked team, but only as the next index. Each sample is three words, one per column. Readers
 * walk the non-empty rows with ScoreSamplesNextRow and copy one column with ScoreSamplesGetColumn.
 * ScoreSamplesFree destroys the rows and empties the history.
 */
#include "ChCliLocal.h"
#include "EdError.h"
#include "Mem.h"
#include <new>

using namespace ChCli;

// The history of match scores that the score charts draw: one row of
// samples per team bit, every listed row as long as the others.

namespace {

using Row = Array<CScoreSample>;

// Each pass clears the lowest set bit, so the loop runs once per set bit. For example, 0b1010
// becomes 0b1000 and then 0, giving 2.
uint32_t BitCount(uint32_t mask) {
    uint32_t n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// The row of team bit, made (with any rows before it, empty) when missing.
Row* RowOf(ChCliContext* c, uint32_t bit) {
    // Rows are constructed in place in MEM_ALLOC blocks, so ScoreSamplesFree must run the
    // destructor before MemFree. Asking for bit 3 when only row 0 exists makes rows 1, 2 and 3.
    while (c->scoreRows.count <= bit) {
        void* block = MEM_ALLOC(sizeof(Row), kMemZero);
        c->scoreRows.Add(new (block) Row(21));
    }
    return c->scoreRows.data[bit];
}

void SetSample(CScoreSample* sample, const uint32_t* words) {
    for (uint32_t k = 0; k < 3; ++k)
        sample->column[k] = words[k];
}

}  // namespace

void ScoreSamplesFree(ChCliContext* c) {
    for (Row* row : c->scoreRows) {
        row->~Row();
        MemFree(row);
    }
    c->scoreRows.Free();
    c->scoreSampleCount = 0;
}

bool ScoreSamplesReset(uint32_t n, uint32_t mask, uint32_t count, const uint32_t* words) {
    if (n > kChCliScoreSampleMax)
        return ChCliRefuse("ScoreSamplesReset", "%u samples, at most %u", n, kChCliScoreSampleMax);
    // The product is taken in 64 bits so it cannot wrap before the compare. For example, n 4 with
    // mask 0b101 needs 3 * 4 * 2 = 24 words.
    const uint64_t needed = 3ull * n * BitCount(mask);
    if (count != needed)
        return ChCliRefuse("ScoreSamplesReset", "%u samples for mask 0x%X need %llu words, %u came", n, mask,
                           static_cast<unsigned long long>(needed), count);
    ASSERT(words || !count);
    ChCliContext* c = ChCliContextGet();
    // The old history is dropped only after both checks pass, so a refused message leaves it as it
    // was.
    ScoreSamplesFree(c);
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!((mask >> bit) & 1))
            continue;
        Row* row = RowOf(c, bit);
        row->Resize(n);
        // Words advance three per sample across the teams, so each masked team reads its own block
        // of n * 3 words, lowest bit first.
        for (uint32_t i = 0; i < n; ++i, words += 3)
            SetSample(&row->data[i], words);
    }
    c->scoreSampleCount = n;
    return true;
}

bool ScoreSamplesAppend(uint32_t i, uint32_t mask, uint32_t count, const uint32_t* words) {
    ChCliContext* c = ChCliContextGet();
    const uint32_t needed = 3 * BitCount(mask);
    if (count != needed)
        return ChCliRefuse("ScoreSamplesAppend", "mask 0x%X needs %u words, %u came", mask, needed, count);
    // Only the very next sample is taken; a gap or a repeat is refused.
    if (i != c->scoreSampleCount)
        return ChCliRefuse("ScoreSamplesAppend", "sample %u where the history holds %u", i, c->scoreSampleCount);
    if (i >= kChCliScoreSampleMax)
        return ChCliRefuse("ScoreSamplesAppend", "sample %u, at most %u", i, kChCliScoreSampleMax - 1);
    ASSERT(words || !count);
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if (!((mask >> bit) & 1))
            continue;
        Row* row = RowOf(c, bit);
        const uint32_t from = row->count;
        // A row shorter than i + 1 is padded with zeroed samples, so sample i lands at index i.
        // This covers a team first named now, or one left out of earlier masks.
        if (from < i + 1) {
            row->Resize(i + 1);
            for (uint32_t k = from; k < row->count; ++k)
                row->data[k] = CScoreSample{};
        }
        SetSample(&row->data[i], words);
        words += 3;
    }
    ++c->scoreSampleCount;
    return true;
}

uint32_t ScoreSamplesNextRow(uint32_t* cursor) {
    ASSERT(cursor);
    ChCliContext* c = ChCliContextGet();
    // The cursor starts at 0 and is left past the row returned. The function returns 0 once no
    // non-empty row remains.
    while (*cursor < c->scoreRows.count) {
        const uint32_t row = (*cursor)++;
        if (c->scoreRows.data[row]->count)
            return row;
    }
    return 0;
}

void ScoreSamplesGetColumn(uint32_t row, uint32_t column, Array<uint32_t>* out) {
    ASSERT(out && column < 3);
    ChCliContext* c = ChCliContextGet();
    if (row >= c->scoreRows.count)
        return;
    const Row& samples = *c->scoreRows.data[row];
    // Appends to whatever out already holds. A row past the table appends nothing.
    const uint32_t start = out->count;
    for (const CScoreSample& sample : samples)
        out->Add(sample.column[column]);
    ASSERT(out->count == start + samples.count);
}

uint32_t ScoreSamplesGetCount() { return ChCliContextGet()->scoreSampleCount; }
