/*
 * Implements non-negative multi-precision arithmetic on 32-bit limbs: storage, byte conversion,
 * shifts, schoolbook multiplication and squaring, long division, modular exponentiation and a
 * seeded random generator. Results are kept normalised, and storage grows through Reserve, which
 * moves a borrowed stack buffer to the heap when it is too small. Division needs a divisor whose
 * top bit is set, so BigNumDivMod and BigNumModExp shift their operands left first and undo the
 * shift on the remainder. CTemp temporaries let a result alias an operand, because the work is
 * done in a copy.
 */
#include "BigNum.h"
#include "EdError.h"
#include "Mem.h"
#include <cstring>

// Temporaries of the division and the exponentiation live on the stack in
// buffers of this many limbs: enough for the products of 2048-bit numbers,
// so an exponentiation up to that size allocates only for its result.
// Larger numbers still work; their temporaries move to the heap.
static constexpr uint32_t kStackLimbs = 160;

// Mixed into the first pass over the seed by BigNumRandom. Any fixed value
// works; it only decides which private exponents a seed gives.
static constexpr uint32_t kRandomMix = 0x9E3779B9;

namespace {

// A stack temporary that frees what it had to move to the heap.
struct CTemp {
    // 2048-bit numbers have 64 limbs, so the product of two has 128, which fits in these 160.
    uint32_t buffer[kStackLimbs];
    BigNum n;
    // Marked as borrowed, so BigNumFree leaves this buffer alone and frees only a heap block that
    // Reserve moved the number to.
    CTemp() { BigNumInitBorrowed(&n, buffer, kStackLimbs); }
    ~CTemp() { BigNumFree(&n); }
    // A copy would still point its limbs into the source's buffer.
    CTemp(const CTemp&) = delete;
    CTemp& operator=(const CTemp&) = delete;
};

}  // namespace

// Zero is count 0 and any other value has a non-zero top limb, so BigNumCompare can rank numbers
// by count first.
static bool IsNormal(const BigNum* n) {
    return n->count == 0 || n->limbs[n->count - 1] != 0;
}

static void Normalise(BigNum* n) {
    while (n->count && n->limbs[n->count - 1] == 0)
        --n->count;
}

// Makes room for at least size limbs; keeps the first count limbs.
static void Reserve(BigNum* n, uint32_t size) {
    if (size <= n->capacity)
        return;
    ASSERT(size < 0x10000000);
    // Callers that overwrite a number set count to 0 first, so this copies none of its old limbs.
    uint32_t* limbs = static_cast<uint32_t*>(MEM_ALLOC(size * 4, 0));
    if (n->count)
        memcpy(limbs, n->limbs, n->count * 4);
    // A borrowed buffer belongs to its owner; after the move, the number owns the heap block.
    if (!n->borrowed)
        MemFree(n->limbs);
    n->limbs = limbs;
    n->capacity = size;
    n->borrowed = 0;
}

static uint32_t LeadingZeros(uint32_t x) {
    // __builtin_clz of zero is undefined, so callers pass a non-zero top limb.
    ASSERT(x);
    return uint32_t(__builtin_clz(x));
}

void BigNumInit(BigNum* number) {
    ASSERT(number);
    number->limbs = nullptr;
    number->capacity = 0;
    number->count = 0;
    number->borrowed = 0;
}

void BigNumInitU32(BigNum* number, uint32_t value) {
    BigNumInit(number);
    BigNumSetU32(number, value);
}

void BigNumInitBorrowed(BigNum* number, uint32_t* buffer, uint32_t capacity) {
    ASSERT(number && (buffer || !capacity));
    number->limbs = buffer;
    number->capacity = capacity;
    number->count = 0;
    number->borrowed = 1;
}

void BigNumFree(BigNum* number) {
    ASSERT(number);
    if (!number->borrowed)
        MemFree(number->limbs);
    BigNumInit(number);
}

void BigNumSetU32(BigNum* number, uint32_t value) {
    ASSERT(number);
    number->count = 0;
    if (value) {
        Reserve(number, 1);
        number->limbs[0] = value;
        number->count = 1;
    }
}

void BigNumFromBytes(BigNum* number, uint32_t length, const void* bytes) {
    ASSERT(number);
    ASSERT(bytes || !length);
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Example: 5 bytes give 2 limbs; byte 4 becomes the low byte of limb 1, and the rest of that
    // limb is zero.
    uint32_t limbs = (length + 3) / 4;
    number->count = 0;
    Reserve(number, limbs);
    for (uint32_t i = 0; i < limbs; ++i) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < 4 && 4 * i + k < length; ++k)
            v |= uint32_t(p[4 * i + k]) << (8 * k);
        number->limbs[i] = v;
    }
    number->count = limbs;
    // Zero high bytes leave zero top limbs, which are trimmed here.
    Normalise(number);
}

const uint8_t* BigNumToBytes(const BigNum* number, uint32_t* length) {
    ASSERT(number && length);
    // Limbs are stored in host order, which is little-endian on every
    // machine the client runs on.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    *length = number->count * 4;
    // The bytes are the limbs themselves, so they change with the number.
    return reinterpret_cast<const uint8_t*>(number->limbs);
}

static int CompareLimbs(const uint32_t* a, const uint32_t* b, uint32_t count) {
    // Scans from the most significant limb, so the first difference decides.
    for (uint32_t i = count; i-- > 0;)
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    return 0;
}

int BigNumCompare(const BigNum* a, const BigNum* b) {
    ASSERT(a && b);
    ASSERT(IsNormal(a) && IsNormal(b));
    if (a->count != b->count)
        return a->count > b->count ? 1 : -1;
    return CompareLimbs(a->limbs, b->limbs, a->count);
}

void BigNumCopy(BigNum* dest, const BigNum* source) {
    ASSERT(dest && source);
    if (dest == source)
        return;
    // Setting count to 0 first keeps a growing dest from copying its old limbs.
    dest->count = 0;
    Reserve(dest, source->count);
    if (source->count)
        memcpy(dest->limbs, source->limbs, source->count * 4);
    dest->count = source->count;
}

void BigNumShiftLeft(BigNum* result, const BigNum* a, uint32_t bits) {
    ASSERT(result && a);
    ASSERT(bits <= 31);
    if (result != a)
        BigNumCopy(result, a);
    // A shift of 0 returns early: the 32 - bits shifts below would then shift by 32, which C++
    // leaves undefined.
    if (!bits || !result->count)
        return;
    uint32_t n = result->count;
    // An extra limb takes the bits pushed out of the top, e.g. 0x80000000 shifted by 1 gives limbs
    // {0, 1}; a zero spill is dropped by Normalise.
    Reserve(result, n + 1);
    uint32_t* l = result->limbs;
    l[n] = l[n - 1] >> (32 - bits);
    // Works from the top down, so each limb reads its lower neighbour before that neighbour is
    // shifted in place.
    for (uint32_t i = n - 1; i > 0; --i)
        l[i] = (l[i] << bits) | (l[i - 1] >> (32 - bits));
    l[0] <<= bits;
    result->count = n + 1;
    Normalise(result);
}

void BigNumShiftRight(BigNum* result, const BigNum* a, uint32_t bits) {
    ASSERT(result && a);
    ASSERT(bits <= 31);
    if (result != a)
        BigNumCopy(result, a);
    if (!bits || !result->count)
        return;
    uint32_t n = result->count;
    uint32_t* l = result->limbs;
    // Works from the bottom up, so each limb reads its upper neighbour before that neighbour
    // changes.
    for (uint32_t i = 0; i + 1 < n; ++i)
        l[i] = (l[i] >> bits) | (l[i + 1] << (32 - bits));
    l[n - 1] >>= bits;
    Normalise(result);
}

void BigNumSetBits(BigNum* number, uint32_t first, uint32_t count) {
    ASSERT(number);
    if (!count)
        return;
    ASSERT(first + count > first);
    // top is the limb count that holds the last bit. Example: first 5 and count 1 touch only limb
    // 0, so top is 1.
    uint32_t top = (first + count - 1) / 32 + 1;
    if (top > number->count) {
        Reserve(number, top);
        // New limbs are zeroed so that only the requested bits become ones.
        memset(number->limbs + number->count, 0, (top - number->count) * 4);
        number->count = top;
    }
    for (uint32_t bit = first; bit < first + count; ++bit)
        number->limbs[bit / 32] |= 1u << (bit % 32);
}

// r must not overlap a or b and must have room for na + nb limbs.
static void MulLimbs(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
    memset(r, 0, (na + nb) * 4);
    for (uint32_t i = 0; i < na; ++i) {
        uint64_t carry = 0;
        uint64_t ai = a[i];
        for (uint32_t j = 0; j < nb; ++j) {
            // At most (2^32-1)^2 + 2(2^32-1) = 2^64-1, so t cannot overflow.
            uint64_t t = ai * b[j] + r[i + j] + carry;
            r[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        // r[i + nb] is still zero here, because row i - 1 wrote only up to r[i + nb - 1].
        r[i + nb] = uint32_t(carry);
    }
}

void BigNumMul(BigNum* result, const BigNum* a, const BigNum* b) {
    ASSERT(result && a && b);
    ASSERT(IsNormal(a) && IsNormal(b));
    // Writing into an operand would destroy input still to be read, so the product goes to a
    // temporary and is copied.
    if (result == a || result == b) {
        CTemp t;
        BigNumMul(&t.n, a, b);
        BigNumCopy(result, &t.n);
        return;
    }
    uint32_t size = a->count + b->count;
    result->count = 0;
    Reserve(result, size);
    if (a->count && b->count)
        MulLimbs(result->limbs, a->limbs, a->count, b->limbs, b->count);
    // A zero operand gives count 0; otherwise na + nb limbs, which Normalise trims.
    result->count = a->count && b->count ? size : 0;
    Normalise(result);
}

void BigNumSquare(BigNum* result, const BigNum* a) {
    ASSERT(result && a);
    ASSERT(IsNormal(a));
    if (result == a) {
        CTemp t;
        BigNumSquare(&t.n, a);
        BigNumCopy(result, &t.n);
        return;
    }
    uint32_t n = a->count;
    result->count = 0;
    if (!n)
        return;
    Reserve(result, 2 * n);
    uint32_t* r = result->limbs;
    const uint32_t* x = a->limbs;
    memset(r, 0, 2 * n * 4);
    // Each cross product a[i] a[j] (i < j) once, then doubled by a shift.
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t carry = 0;
        for (uint32_t j = i + 1; j < n; ++j) {
            uint64_t t = uint64_t(x[i]) * x[j] + r[i + j] + carry;
            r[i + j] = uint32_t(t);
            carry = t >> 32;
        }
        r[i + n] = uint32_t(carry);
    }
    // Doubles the cross sum by shifting the whole array one bit left. Twice the cross sum is below
    // a², which fits in 2n limbs, so the bit shifted out of the top is zero.
    uint32_t high = 0;
    for (uint32_t i = 0; i < 2 * n; ++i) {
        uint32_t next = r[i] >> 31;
        r[i] = (r[i] << 1) | high;
        high = next;
    }
    // Adds each x[i]² into limbs 2i and 2i + 1 and carries into the next pair.
    uint64_t carry = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t sq = uint64_t(x[i]) * x[i];
        uint64_t t = uint64_t(r[2 * i]) + uint32_t(sq) + carry;
        r[2 * i] = uint32_t(t);
        t = uint64_t(r[2 * i + 1]) + (sq >> 32) + (t >> 32);
        r[2 * i + 1] = uint32_t(t);
        carry = t >> 32;
    }
    ASSERT(!carry);
    result->count = 2 * n;
    Normalise(result);
}

// Is r[j .. j + n] (n + 1 limbs) below d (n limbs)?
static bool BelowAt(const uint32_t* r, uint32_t j, const uint32_t* d, uint32_t n) {
    // A non-zero extra top limb puts the window at or above any n-limb d.
    if (r[j + n])
        return false;
    return CompareLimbs(r + j, d, n) < 0;
}

// r[j .. j + n] -= d.
static void SubAt(uint32_t* r, uint32_t j, const uint32_t* d, uint32_t n) {
    uint32_t borrow = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t diff = uint64_t(r[j + i]) - d[i] - borrow;
        r[j + i] = uint32_t(diff);
        // A negative diff wraps, and bit 32 then holds the borrow.
        borrow = uint32_t(diff >> 32) & 1;
    }
    ASSERT(r[j + n] >= borrow);
    r[j + n] -= borrow;
}

// The division core: the divisor has its top bit set. r becomes the
// remainder; quotient (if given) receives the quotient. Each quotient limb
// is first estimated from the top two limbs over d_top + 1, which can only
// fall short, and then corrected upwards by at most a few subtractions.
static void DivCore(BigNum* r, const BigNum* d, BigNum* quotient) {
    uint32_t n = d->count;
    ASSERT(n && (d->limbs[n - 1] & 0x80000000u));
    ASSERT(IsNormal(r));
    if (quotient)
        quotient->count = 0;
    // A dividend below the divisor is already the remainder, and the quotient stays zero.
    if (r->count < n || BigNumCompare(r, d) < 0)
        return;
    // Example: r of 5 limbs and d of 3 give m = 2 and three quotient limbs.
    uint32_t m = r->count - n;
    if (quotient) {
        Reserve(quotient, m + 1);
        memset(quotient->limbs, 0, (m + 1) * 4);
        quotient->count = m + 1;
    }
    // The first window (j = m) reads one limb above the top, so room is made for it.
    Reserve(r, r->count + 1);
    r->limbs[r->count] = 0;  // the limb above the top reads as 0
    uint32_t* rl = r->limbs;
    const uint32_t* dl = d->limbs;
    // Dividing by d_top + 1 instead of d_top keeps q at or below the true quotient limb, so the
    // subtraction never takes more than the window holds.
    uint64_t top = uint64_t(dl[n - 1]) + 1;
    for (uint32_t j = m + 1; j-- > 0;) {
        uint64_t t = (uint64_t(rl[j + n]) << 32) | rl[j + n - 1];
        uint32_t q = uint32_t(t / top);
        if (q) {
            uint64_t carry = 0;
            uint32_t borrow = 0;
            for (uint32_t i = 0; i < n; ++i) {
                uint64_t p = uint64_t(q) * dl[i] + carry;
                carry = p >> 32;
                uint64_t diff = uint64_t(rl[j + i]) - uint32_t(p) - borrow;
                rl[j + i] = uint32_t(diff);
                borrow = uint32_t(diff >> 32) & 1;
            }
            ASSERT(uint64_t(rl[j + n]) >= carry + borrow);
            rl[j + n] -= uint32_t(carry) + borrow;
        }
        // Makes up the shortfall. Afterwards the window is below d, so its top limb is zero and
        // the next window starts below d.
        while (!BelowAt(rl, j, dl, n)) {
            ASSERT(q != 0xFFFFFFFFu);
            ++q;
            SubAt(rl, j, dl, n);
        }
        ASSERT(rl[j + n] == 0);
        if (quotient)
            quotient->limbs[j] = q;
    }
    // Every window ended below d, so the remainder fits in n limbs.
    r->count = n;
    Normalise(r);
    if (quotient)
        Normalise(quotient);
}

void BigNumDivMod(const BigNum* dividend, const BigNum* divisor, BigNum* remainder, BigNum* quotient) {
    ASSERT(dividend && divisor);
    ASSERT(IsNormal(dividend) && IsNormal(divisor));
    ASSERT(divisor->count);
    ASSERT(!remainder || remainder != quotient);
    // Example: divisor 3 has 30 leading zeros, so both operands move up 30 bits. The quotient is
    // unchanged, and the remainder comes out 2^30 times too large until the final right shift.
    uint32_t shift = LeadingZeros(divisor->limbs[divisor->count - 1]);
    // Working in temporaries lets remainder or quotient be the dividend or the divisor.
    CTemp d, r, q;
    BigNumShiftLeft(&d.n, divisor, shift);
    BigNumShiftLeft(&r.n, dividend, shift);
    DivCore(&r.n, &d.n, quotient ? &q.n : nullptr);
    if (quotient)
        BigNumCopy(quotient, &q.n);
    if (remainder)
        BigNumShiftRight(remainder, &r.n, shift);
}

void BigNumModExp(BigNum* result, const BigNum* base, const BigNum* exponent, const BigNum* modulus) {
    ASSERT(result && base && exponent && modulus);
    ASSERT(IsNormal(base) && IsNormal(exponent) && IsNormal(modulus));
    ASSERT(modulus->count);
    // Operands that are the result are read after it changes: copy them.
    CTemp baseCopy, expCopy, modCopy;
    if (base == result) {
        BigNumCopy(&baseCopy.n, base);
        base = &baseCopy.n;
    }
    if (exponent == result) {
        BigNumCopy(&expCopy.n, exponent);
        exponent = &expCopy.n;
    }
    if (modulus == result) {
        BigNumCopy(&modCopy.n, modulus);
        modulus = &modCopy.n;
    }

    CTemp square, cube, scratch;
    // Builds base, base² mod m and base³ mod m for the 2-bit windows. table[0] is unused, because
    // a window of 0 multiplies by nothing.
    BigNumSquare(&scratch.n, base);
    BigNumDivMod(&scratch.n, modulus, &square.n, nullptr);
    BigNumMul(&scratch.n, &square.n, base);
    BigNumDivMod(&scratch.n, modulus, &cube.n, nullptr);
    const BigNum* table[4] = {nullptr, base, &square.n, &cube.n};

    // The accumulator is kept as a multiple of 2^shift, so that every
    // reduction can use the normalised modulus M.
    uint32_t shift = LeadingZeros(modulus->limbs[modulus->count - 1]);
    CTemp bigM, acc, product;
    // M is the modulus times 2^shift, and acc starts as 2^shift, which is 1 in scaled form.
    BigNumShiftLeft(&bigM.n, modulus, shift);
    acc.n.count = 0;
    BigNumSetBits(&acc.n, shift, 1);

    BigNum* a = &acc.n;
    BigNum* p = &product.n;
    // Until the first non-zero window, acc is 1 and squaring it is skipped.
    bool started = false;
    for (uint32_t limb = exponent->count; limb-- > 0;) {
        uint32_t e = exponent->limbs[limb];
        // Takes exponent bits two at a time from the top: square twice, then multiply by the table
        // entry. Example: exponent 5 = 0101 sets acc to base at pair 1, then squares to base⁴ and
        // multiplies to base⁵ at pair 0.
        for (int pair = 15; pair >= 0; --pair) {
            if (started) {
                for (int k = 0; k < 2; ++k) {
                    // The square of x·2^shift is x²·2^(2·shift). Dropping shift bits leaves one
                    // factor, and reducing mod M keeps a multiple of 2^shift, since M is one.
                    BigNumSquare(p, a);
                    BigNumShiftRight(p, p, shift);
                    DivCore(p, &bigM.n, nullptr);
                    // The two buffers swap roles instead of copying.
                    BigNum* t = a;
                    a = p;
                    p = t;
                }
            }
            uint32_t w = (e >> (2 * pair)) & 3;
            if (w) {
                // Table entries are unscaled, so the product stays x·y·2^shift and needs only the
                // reduction.
                BigNumMul(p, a, table[w]);
                DivCore(p, &bigM.n, nullptr);
                BigNum* t = a;
                a = p;
                p = t;
                started = true;
            }
        }
    }
    // Removes the scale. Exponent 0 leaves 2^shift, which gives 1; with modulus 1, shift is 31 and
    // acc is never reduced, so the result is still 1.
    BigNumShiftRight(result, a, shift);
}

void BigNumRandom(BigNum* result, uint32_t bits, BigNum* seed) {
    ASSERT(result && seed);
    ASSERT(result != seed);
    if (!seed->count) {
        Reserve(seed, 1);
        seed->limbs[0] = 0;
        seed->count = 1;
    }
    uint32_t words = (bits + 31) / 32;
    result->count = 0;
    Reserve(result, words);
    // s walks the seed limbs in a cycle.
    uint32_t s = 0;
    for (uint32_t k = 0; k < words; ++k) {
        uint32_t x = seed->limbs[s];
        // The mix applies only while k equals s, which is during the first pass over the seed
        // limbs.
        if (k == s)
            x ^= kRandomMix;
        // Each result limb takes two generator steps: the low 16 bits of the first step and the
        // second step shifted up 16. The second step's value becomes the new seed limb.
        x = (x * 48271u + x / 44488u) & 0x7FFFFFFFu;
        uint32_t low = x & 0xFFFF;
        x = (x * 48271u + x / 44488u) & 0x7FFFFFFFu;
        result->limbs[k] = low | (x << 16);
        seed->limbs[s] = x;
        if (++s == seed->count)
            s = 0;
    }
    // Example: 40 bits give 2 limbs, and the second limb keeps only its low 8 bits.
    if (words && bits % 32)
        result->limbs[words - 1] &= (1u << (bits % 32)) - 1;
    result->count = words;
    Normalise(result);
    // When s is 0, the walk already ends at limb 0 and no rotation is needed.
    if (s) {
        // Rotate so that limb s comes first: the next call starts there.
        CTemp t;
        BigNumCopy(&t.n, seed);
        uint32_t n = seed->count;
        for (uint32_t i = 0; i < n; ++i)
            seed->limbs[i] = t.n.limbs[(s + i) % n];
    }
}
