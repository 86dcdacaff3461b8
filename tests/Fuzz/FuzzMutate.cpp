/*
 * Mutates a fuzz input in place. FuzzMutate draws a step count of one, two, four, eight or
 * sixteen, runs MutateOnce that many times, then trims the result to maxSize. MutateOnce picks one
 * of sixteen weighted cases. Its helpers read and write fixed-width words in either byte order,
 * insert bytes under the size limit, and swap one side of a recorded comparison for the other.
 * Every choice comes from the context's generator, so a run repeats from its seed.
 */
#include "FuzzMutate.h"
#include <algorithm>
#include <cstring>

namespace {

const uint8_t kBytes[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0x81, 0xFE, 0xFF, 0x10, 0x20, 0x40};
const uint32_t kWords[] = {0,          1,          2,          3,          4,          7,
                           8,          15,         16,         31,         32,         63,
                           64,         127,        128,        255,        256,        512,
                           1000,       1024,       4095,       4096,       0x7FFF,     0x8000,
                           0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF,
                           0x3FFFFFFF, 0x40000000, 0x00FFFFFF, 0x01000000};

// Stops at the input's end, so a word placed near it is cut short rather than written past it; for
// example, width 4, big-endian, value 0x11223344 writes 0x11 first, at shift 24.
void PutWord(FuzzBytes* in, size_t at, uint64_t value, uint32_t width, bool bigEndian) {
    for (uint32_t i = 0; i < width && at + i < in->size(); ++i) {
        uint32_t shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        (*in)[at + i] = uint8_t(value >> shift);
    }
}

// Has no bounds check, so callers must keep at + width within the input; each caller does this by
// picking at below size - width + 1.
uint64_t GetWord(const FuzzBytes& in, size_t at, uint32_t width, bool bigEndian) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        v |= uint64_t(in[at + i]) << shift;
    }
    return v;
}

void InsertBytes(FuzzBytes* in, size_t at, const uint8_t* bytes, size_t count, uint32_t maxSize) {
    if (in->size() >= maxSize)
        return;
    // The check above keeps this subtraction from underflowing; for example, size 90, maxSize 100
    // and count 30 insert only 10 bytes.
    count = std::min<size_t>(count, maxSize - in->size());
    in->insert(in->begin() + ptrdiff_t(at), bytes, bytes + count);
}

// Finds one side of a comparison in the input and writes the other there.
bool ReplaceCompared(FuzzBytes* in, FuzzRandom& r) {
    uint32_t count = FuzzCmpCount();
    if (!count || in->empty())
        return false;
    const FuzzCmpPair& pair = FuzzCmpAt(r.Below(count));
    uint64_t from = pair.a;
    uint64_t to = pair.b;
    // Either operand may be the one found, so a match is possible whichever side the input already
    // holds.
    if (r.Below(2))
        std::swap(from, to);
    uint32_t width = pair.width;
    // A comparison wider than the input has no place to fit.
    if (in->size() < width)
        return false;
    // Sizes are often compared one off: try the neighbours too.
    switch (r.Below(8)) {
    case 0: ++to; break;
    case 1: --to; break;
    default: break;
    }
    // Counts every start where a whole word fits: size 10 and width 4 give 7 starts, 0 to 6.
    size_t span = in->size() - width + 1;
    // Starting at a random place and wrapping around makes the first match found vary between
    // calls.
    size_t startAt = r.Below(uint32_t(span));
    for (size_t k = 0; k < span; ++k) {
        size_t at = (startAt + k) % span;
        // Little-endian is tried before big-endian at each place, and the first match ends the
        // search.
        for (bool bigEndian : {false, true}) {
            if (GetWord(*in, at, width, bigEndian) == from) {
                PutWord(in, at, to, width, bigEndian);
                return true;
            }
        }
    }
    return false;
}

void MutateOnce(FuzzBytes* in, const FuzzMutateContext& c) {
    FuzzRandom& r = *c.random;
    size_t size = in->size();
    switch (r.Below(16)) {
    case 0:  // a bit
        if (size)
            (*in)[r.Below(uint32_t(size))] ^= uint8_t(1u << r.Below(8));
        break;
    case 1:  // a byte: random or interesting
        if (size)
            (*in)[r.Below(uint32_t(size))] =
                r.Below(2) ? uint8_t(r.Next()) : kBytes[r.Below(uint32_t(std::size(kBytes)))];
        break;
    case 2:
    case 3: {  // an interesting word, little- or big-endian, 2 or 4 bytes
        uint32_t width = r.Below(2) ? 4 : 2;
        if (size < width)
            break;
        uint32_t v = kWords[r.Below(uint32_t(std::size(kWords)))];
        if (r.Below(4) == 0)
            v = uint32_t(size) + r.Below(9) - 4;  // a length near the input's own
        // Big-endian one time in four.
        PutWord(in, r.Below(uint32_t(size - width + 1)), v, width, r.Below(4) == 0);
        break;
    }
    case 4: {  // a small sum on a byte, a 16-bit or a 32-bit word
        // Width is 1, 2 or 4.
        uint32_t width = 1u << r.Below(3);
        if (size < width)
            break;
        size_t at = r.Below(uint32_t(size - width + 1));
        bool bigEndian = r.Below(4) == 0;
        uint64_t v = GetWord(*in, at, width, bigEndian);
        // The delta runs from -17 to 17. The sum wraps and PutWord keeps only the low width bytes,
        // so a byte of 0x00 minus 1 becomes 0xFF.
        int32_t delta = int32_t(r.Below(35)) - 17;
        PutWord(in, at, v + uint64_t(int64_t(delta)), width, bigEndian);
        break;
    }
    case 5: {  // delete a range
        if (size < 2)
            break;
        size_t at = r.Below(uint32_t(size));
        // The count stays within the bytes after at and, three times in four, at most 16; for
        // example, size 10 and at 7 give 1 to 3.
        size_t count = 1 + r.Below(uint32_t(std::min<size_t>(size - at, r.Below(4) ? 16 : size)));
        in->erase(in->begin() + ptrdiff_t(at), in->begin() + ptrdiff_t(at + count));
        break;
    }
    case 6: {  // insert random or repeated bytes
        // The count is 1 to 16 three times in four, else 1 to 256, which always fits in bytes.
        size_t count = 1 + r.Below(r.Below(4) ? 16 : 256);
        uint8_t bytes[256];
        uint8_t fill = uint8_t(r.Next());
        bool same = r.Below(2);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = same ? fill : uint8_t(r.Next());
        InsertBytes(in, r.Below(uint32_t(size + 1)), bytes, count, c.maxSize);
        break;
    }
    case 7: {  // copy a piece of the input over another place, or insert it
        if (size < 2)
            break;
        size_t from = r.Below(uint32_t(size));
        size_t count = 1 + r.Below(uint32_t(std::min<size_t>(size - from, 128)));
        // The piece is copied out first because inserting into in may reallocate it and invalidate
        // iterators into it.
        FuzzBytes piece(in->begin() + ptrdiff_t(from), in->begin() + ptrdiff_t(from + count));
        size_t to = r.Below(uint32_t(size));
        if (r.Below(2)) {
            InsertBytes(in, to, piece.data(), piece.size(), c.maxSize);
        } else {
            // The overwrite stops at the old end, so this branch never grows the input.
            for (size_t i = 0; i < piece.size() && to + i < size; ++i)
                (*in)[to + i] = piece[i];
        }
        break;
    }
    case 8:
    case 9: {  // splice: our head with another entry's tail, or a piece of it inserted
        if (!c.corpus || c.corpus->empty())
            break;
        const FuzzCorpusEntry& other = (*c.corpus)[r.Below(uint32_t(c.corpus->size()))];
        if (other.empty())
            break;
        if (r.Below(2)) {
            size_t cut = r.Below(uint32_t(size + 1));
            size_t otherCut = r.Below(uint32_t(other.size()));
            // Keeps our head up to cut, then appends other's tail from otherCut, which holds at
            // least one byte, subject to maxSize.
            in->resize(cut);
            InsertBytes(in, cut, other.data() + otherCut, other.size() - otherCut, c.maxSize);
        } else {
            size_t from = r.Below(uint32_t(other.size()));
            size_t count = 1 + r.Below(uint32_t(std::min<size_t>(other.size() - from, 256)));
            InsertBytes(in, r.Below(uint32_t(size + 1)), other.data() + from, count, c.maxSize);
        }
        break;
    }
    case 10:
    case 11: {  // a dictionary word, over the input or inserted
        if (!c.dictionary || c.dictionary->empty())
            break;
        const FuzzBytes& word = (*c.dictionary)[r.Below(uint32_t(c.dictionary->size()))];
        // Overwrites only when the word fits; otherwise it is inserted.
        if (r.Below(2) && size >= word.size()) {
            size_t at = r.Below(uint32_t(size - word.size() + 1));
            std::copy(word.begin(), word.end(), in->begin() + ptrdiff_t(at));
        } else {
            InsertBytes(in, r.Below(uint32_t(size + 1)), word.data(), word.size(), c.maxSize);
        }
        break;
    }
    case 12:
    case 13:
    case 14:  // the other side of a comparison the parser made
        ReplaceCompared(in, r);
        break;
    case 15:  // cut the end off
        // Removes at least one byte, and possibly all of them.
        if (size)
            in->resize(r.Below(uint32_t(size)));
        break;
    }
}

}  // namespace

void FuzzMutate(FuzzBytes* input, const FuzzMutateContext& context) {
    uint32_t steps = 1u << context.random->Below(5);
    for (uint32_t i = 0; i < steps; ++i)
        MutateOnce(input, context);
    // An input that arrived longer than maxSize is cut here, since the steps only refuse to grow
    // it further.
    if (input->size() > context.maxSize)
        input->resize(context.maxSize);
}
