/*
 * Tests the converter registry behind ImgBltImage and the blits built on it. kAllKeys lists every
 * expected (destination, source, flags) key, and the tests check the registry against it: order,
 * stored hashes, spread over buckets, and which pairs get a direct converter, a two-step route
 * through "ARGB 8888", or none. Route tests call ImgBltFind only where a route exists, because a
 * missing route or misuse ends the process with exit code 1. The remaining tests run ImgBltImage
 * on small buffers and compare results and the reported kind, which is 1 for a direct route and 2
 * for two steps.
 */
#include "ImgBlt.h"
#include "ImgMem.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Short aliases keep the key table below to a few columns. They are the same format values that
// ImgBltLookup, ImgBltFind and ImgBltImage take.
constexpr ImgFormat A8888 = IMG_FORMAT_ARGB_8888, X8888 = IMG_FORMAT_XRGB_8888, A4444 = IMG_FORMAT_ARGB_4444,
                    A1555 = IMG_FORMAT_ARGB_1555, R888 = IMG_FORMAT_RGB_888, R565 = IMG_FORMAT_RGB_565,
                    R555 = IMG_FORMAT_RGB_555, R32F = IMG_FORMAT_R_32F, AL88 = IMG_FORMAT_AL_88,
                    AL44 = IMG_FORMAT_AL_44, AL8 = IMG_FORMAT_AL_8, L8 = IMG_FORMAT_L_8, A8 = IMG_FORMAT_A_8,
                    P8 = IMG_FORMAT_P_8, VU = IMG_FORMAT_VU_88, D1 = IMG_FORMAT_DXT1, D2 = IMG_FORMAT_DXT2,
                    D3 = IMG_FORMAT_DXT3, D4 = IMG_FORMAT_DXT4, D5 = IMG_FORMAT_DXT5, DA = IMG_FORMAT_DXTA,
                    DL = IMG_FORMAT_DXTL, DN = IMG_FORMAT_DXTN;
// Flag words are built by OR-ing these bits. RoutesOfEveryCombination enumerates words 0 through
// 5, so every registered combination must fall in that range.
constexpr uint32_t B = IMG_BLT_BLEND, PA = IMG_BLT_PRESERVE_ALPHA, PR = IMG_BLT_PRESERVE_RGB;

// The client's 154 converter keys (destination, source, flags) in their
// registration order.
const ImgBlitterKey kAllKeys[154] = {
    {A8888, A8888, 0}, {X8888, X8888, 0}, {A4444, A4444, 0}, {A1555, A1555, 0}, {R888, R888, 0},
    {R565, R565, 0}, {R555, R555, 0}, {R32F, R32F, 0}, {AL88, AL88, 0}, {AL44, AL44, 0},
    {AL8, AL8, 0}, {L8, L8, 0}, {A8, A8, 0}, {P8, P8, 0}, {VU, VU, 0},
    {D1, D1, 0}, {D2, D2, 0}, {D3, D3, 0}, {D3, D3, PR}, {D4, D4, 0},
    {D5, D5, 0}, {D5, D5, PR}, {DA, DA, 0}, {DL, DL, 0}, {DN, DN, 0},
    {A8888, A4444, 0}, {A8888, A1555, 0}, {A8888, R888, 0}, {A8888, R565, 0}, {A8888, R555, 0},
    {A8888, AL88, 0}, {A8888, AL44, 0}, {A8888, AL8, 0}, {A8888, L8, 0}, {A8888, A8, 0},
    {A8888, R32F, 0}, {A8888, P8, 0}, {A8888, VU, 0}, {A8888, D1, 0}, {A8888, D2, 0},
    {A8888, D3, 0}, {A8888, D4, 0}, {A8888, D5, 0}, {A8888, DA, 0}, {A8888, DL, 0},
    {A8888, DN, 0}, {X8888, A8888, 0}, {A4444, A8888, 0}, {A1555, A8888, 0}, {R888, A8888, 0},
    {R565, A8888, 0}, {R555, A8888, 0}, {AL88, A8888, 0}, {AL44, A8888, 0}, {AL8, A8888, 0},
    {L8, A8888, 0}, {A8, A8888, 0}, {P8, A8888, 0}, {D1, A8888, 0}, {D2, A8888, 0},
    {D3, A8888, 0}, {D4, A8888, 0}, {D5, A8888, 0}, {DA, A8888, 0}, {DL, A8888, 0},
    {D3, A8888, PR}, {D5, A8888, PR}, {DN, A8888, 0}, {D1, A8888, PR}, {D1, A8888, PA},
    {VU, A8888, 0}, {R888, P8, 0}, {R565, D1, 0}, {L8, D1, 0}, {A4444, A8, 0},
    {D5, D1, 0}, {D1, D3, 0}, {D3, D5, 0}, {D1, D1, PR}, {D3, DA, PR},
    {D5, DA, PR}, {D1, DL, 0}, {R565, L8, 0}, {A8, D1, 0}, {A1555, D1, 0},
    {A4444, D2, 0}, {A4444, D3, 0}, {A4444, D4, 0}, {A4444, D5, 0}, {D3, D1, 0},
    {D5, DA, 0}, {R565, DL, 0}, {A4444, DA, 0}, {A8888, X8888, 0}, {A8888, A8888, B},
    {X8888, X8888, B}, {A4444, A4444, B}, {A1555, A1555, B}, {R888, R888, B}, {R565, R565, B},
    {R555, R555, B}, {AL88, AL88, B}, {AL44, AL44, B}, {AL8, AL8, B}, {L8, L8, B},
    {A8, A8, B}, {P8, P8, B}, {VU, VU, B}, {D1, D1, B}, {D1, D1, B | PA},
    {D2, D2, B}, {D2, D2, B | PA}, {D3, D3, B}, {D3, D3, B | PA}, {D4, D4, B},
    {D4, D4, B | PA}, {D5, D5, B}, {D5, D5, B | PA}, {D5, D5, B | PR}, {DA, DA, B},
    {DL, DL, B}, {X8888, A8888, B}, {A4444, A8888, B}, {A1555, A8888, B}, {R888, A8888, B},
    {R565, A8888, B}, {R555, A8888, B}, {AL88, A8888, B}, {AL44, A8888, B}, {AL8, A8888, B},
    {L8, A8888, B}, {A8, A8888, B}, {P8, A8888, B}, {D1, A8888, B}, {D2, A8888, B},
    {D3, A8888, B}, {D4, A8888, B}, {D5, A8888, B}, {DA, A8888, B}, {DL, A8888, B},
    {D1, A8888, B | PA}, {D2, A8888, B | PA}, {D3, A8888, B | PA}, {D4, A8888, B | PA}, {D5, A8888, B | PA},
    {DA, A8888, B | PA}, {DL, A8888, B | PA}, {D3, D2, B}, {D3, D2, B | PA}, {D1, D2, B},
    {D1, D3, B}, {D1, D5, B | PA}, {D5, A4444, 0}, {D5, A4444, B},
};


// Compares all three fields and never the hash. Keys that collide in ImgBltKeyHash (see KeyHash)
// are still told apart.
bool SameKey(const ImgBlitterKey& a, const ImgBlitterKey& b) {
    return a.destination == b.destination && a.source == b.source && a.flags == b.flags;
}

// Element for the private table in AllKeysSpreadOverTheBuckets. The table reaches link through
// HASH_OFFSET, and number records the key's 1-based position for debugging.
struct Entry {
    uint32_t number;
    HashLink link;
};

// Walks each bucket's chain with HashBucketFirst/Next and returns the longest count. An empty
// table gives 0. Both hash tests use it to bound collisions at 4.
uint32_t LongestChain(const HashTable& table) {
    uint32_t longest = 0;
    for (uint32_t bucket = 0; bucket < HashBucketCount(&table); ++bucket) {
        uint32_t chain = 0;
        for (void* e = HashBucketFirst(&table, bucket); e; e = HashBucketNext(&table, bucket, e))
            ++chain;
        longest = chain > longest ? chain : longest;
    }
    return longest;
}

// Returns null for an unregistered key instead of exiting, which RoutesOfEveryCombination relies
// on to probe every combination.
const ImgBlitter* Lookup(const ImgBlitterKey& key) {
    return ImgBltLookup(key.destination, key.source, key.flags);
}

}  // namespace

// Every registration reaches the program, in registration order.
TEST(ImgBlt, RegistryHoldsTheRegistrationsInOrder) {
    // Iterating the registry from First to Next must yield entries in exactly kAllKeys order.
    const Hash<ImgBlitterEntry>* registry = ImgBltRegistry();
    std::vector<const ImgBlitterEntry*> entries;
    for (const ImgBlitterEntry* e = registry->First(); e; e = registry->Next(e))
        entries.push_back(e);
    // ASSERT rather than EXPECT, so that indexing kAllKeys by i below cannot run past either
    // array.
    ASSERT_EQ(std::size(kAllKeys), entries.size());
    EXPECT_EQ(entries.size(), registry->Count());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const ImgBlitterKey& want = kAllKeys[i];
        EXPECT_TRUE(SameKey(want, entries[i]->key));
        // The stored hash must match a fresh computation, or a lookup would search the wrong
        // bucket.
        EXPECT_EQ(ImgBltKeyHash(want.destination, want.source, want.flags), entries[i]->link.hash);
        // The pointer returned by a lookup must be this very registry entry.
        EXPECT_EQ(static_cast<const ImgBlitterEntry*>(Lookup(want)), entries[i]);
    }
    // The live registry keeps the same chain bound that AllKeysSpreadOverTheBuckets checks on a
    // fresh table.
    EXPECT_LE(LongestChain(*registry), 4u);
}

// Pairwise check over all keys. A duplicate would make registry order and lookup results
// ambiguous. Failures print 1-based positions, matching the trace in the registry test.
TEST(ImgBlt, AllKeysAreDistinct) {
    for (size_t i = 0; i < std::size(kAllKeys); ++i) {
        for (size_t j = i + 1; j < std::size(kAllKeys); ++j)
            ASSERT_FALSE(SameKey(kAllKeys[i], kAllKeys[j])) << i + 1 << " " << j + 1;
    }
}

TEST(ImgBlt, KeyHash) {
    EXPECT_EQ(960u, ImgBltKeyHash(A8888, D1, 0));  // ((15 << 3) | 0) << 3
    EXPECT_EQ(((22u << 3 | 22) << 3) | 5, ImgBltKeyHash(DN, DN, 5));
    // The fields overlap: "AL 88" from "ARGB 8888" and "ARGB 8888" from
    // "XRGB 8888" hash alike and are told apart by their keys.
    EXPECT_EQ(ImgBltKeyHash(AL88, A8888, 0), ImgBltKeyHash(A8888, X8888, 0));
    // Both keys share one hash, so these lookups must walk the same chain and pick entries by full
    // key comparison.
    const ImgBlitter* a = ImgBltLookup(AL88, A8888, 0);
    const ImgBlitter* b = ImgBltLookup(A8888, X8888, 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(AL88, a->key.destination);
    EXPECT_EQ(X8888, b->key.source);
    // Unregistered keys give null from ImgBltLookup, unlike ImgBltFind, which exits.
    EXPECT_EQ(nullptr, ImgBltLookup(R32F, A8888, 0));
}

// The full set of keys, inserted in order, grows a table of 8 buckets to
// 1,024 and leaves no chain longer than 4.
TEST(ImgBlt, AllKeysSpreadOverTheBuckets) {
    std::vector<Entry> entries(std::size(kAllKeys));  // outlives the table, which unlinks them
    Hash<Entry> table;
    // Starts with 8 buckets and may grow to at most 1024. The two EXPECTs around the inserts check
    // both ends.
    table.Init(HASH_OFFSET(Entry, link), 8, 1024);
    EXPECT_EQ(8u, HashBucketCount(&table));
    for (uint32_t i = 0; i < entries.size(); ++i) {
        entries[i].number = i + 1;
        const ImgBlitterKey& k = kAllKeys[i];
        table.Insert(&entries[i], ImgBltKeyHash(k.destination, k.source, k.flags));
    }
    EXPECT_EQ(1024u, HashBucketCount(&table));
    EXPECT_LE(LongestChain(table), 4u);
}

// The fifth ImgBltFind argument tells whether the palettes match. The P 8 cases below show 1
// allowing a plain copy and 0 forcing a conversion.
TEST(ImgBlt, FindRoutes) {
    const ImgBlitter* first = nullptr;
    const ImgBlitter* second = nullptr;
    ImgBltFind(R565, R565, 0, 1, &first, &second);
    EXPECT_TRUE(SameKey({R565, R565, 0}, first->key));
    EXPECT_EQ(nullptr, second);
    // "P 8" under the same palette is copied; under another it goes through
    // "ARGB 8888" and the destination palette.
    ImgBltFind(P8, P8, 0, 1, &first, &second);
    EXPECT_TRUE(SameKey({P8, P8, 0}, first->key));
    EXPECT_EQ(nullptr, second);
    ImgBltFind(P8, P8, 0, 0, &first, &second);
    EXPECT_TRUE(SameKey({A8888, P8, 0}, first->key));
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(SameKey({P8, A8888, 0}, second->key));
    // Two formats without a direct converter.
    ImgBltFind(R565, A4444, 0, 1, &first, &second);
    // In a two-step route, first converts the source into "ARGB 8888" and second converts that
    // into the destination.
    EXPECT_TRUE(SameKey({A8888, A4444, 0}, first->key));
    EXPECT_TRUE(SameKey({R565, A8888, 0}, second->key));
    // "AL 8" and "L 8" are separate entries.
    EXPECT_NE(ImgBltLookup(AL8, A8888, 0), ImgBltLookup(L8, A8888, 0));
}

// Every destination, source and flag word: a direct converter when the
// key is registered, else two steps through "ARGB 8888" where the routes
// allow, else nothing.
TEST(ImgBlt, RoutesOfEveryCombination) {
    // Treats every format value from D1 to DN inclusive as a block format.
    auto isBlock = [](ImgFormat f) { return f >= D1 && f <= DN; };
    // Expected reachability per flag word, written independently of kAllKeys. For example, flags 0
    // reaches everything except "R 32F" from anything other than itself, so R565 from A4444 is
    // reachable through two steps.
    auto reachable = [&](ImgFormat d, ImgFormat s, uint32_t flags) {
        switch (flags) {
        case 0:
            return d != R32F || s == R32F;
        case B:
            return d == VU ? s == VU : d != R32F && d != DN;
        case PA:
            return d == D1;
        case B | PA:
            return isBlock(d) && d != DN;
        case PR:
            return d == D1 || d == D3 || d == D5;
        default:
            return d == D5 && s == D5;
        }
    };
    // The full cross product: every destination format, every source format and flag words 0
    // through 5.
    for (ImgFormat d = 0; d < IMG_FORMAT_COUNT; ++d) {
        for (ImgFormat s = 0; s < IMG_FORMAT_COUNT; ++s) {
            for (uint32_t flags = 0; flags <= 5; ++flags) {
                SCOPED_TRACE(testing::Message() << d << " from " << s << " flags " << flags);
                bool direct = false;
                for (const ImgBlitterKey& k : kAllKeys)
                    direct |= SameKey(k, {d, s, flags});
                const ImgBlitter* first = Lookup({d, s, flags});
                EXPECT_EQ(direct, first != nullptr);
                // The first leg always uses flags 0; the flag word travels only on the second leg
                // into the destination.
                bool twoSteps = !direct && ImgBltLookup(A8888, s, 0) && ImgBltLookup(d, A8888, flags);
                EXPECT_EQ(reachable(d, s, flags), direct || twoSteps);
                // ImgBltFind is called only when a route exists, since it exits when none does
                // (see NoRoute).
                if (direct || twoSteps) {
                    const ImgBlitter* second = nullptr;
                    ImgBltFind(d, s, flags, 1, &first, &second);
                    // ImgBltFind must choose the direct converter whenever one is registered,
                    // leaving second null.
                    EXPECT_EQ(twoSteps, second != nullptr);
                }
            }
        }
    }
}

TEST(ImgBlt, NamedRoutes) {
    const ImgBlitter* first = nullptr;
    const ImgBlitter* second = nullptr;
    // D1 from D1 with PR is registered directly.
    ImgBltFind(D1, D1, PR, 1, &first, &second);
    EXPECT_TRUE(SameKey({D1, D1, PR}, first->key));
    EXPECT_EQ(nullptr, second);
    // D1 from D1 with PA has no direct key, so the route decodes to "ARGB 8888" with flags 0 and
    // re-encodes with PA.
    ImgBltFind(D1, D1, PA, 1, &first, &second);
    EXPECT_TRUE(SameKey({A8888, D1, 0}, first->key));
    ASSERT_NE(nullptr, second);
    EXPECT_TRUE(SameKey({D1, A8888, PA}, second->key));
    // "AL 8" and "L 8" share their converter: the same luminance, the
    // source alpha dropped.
    const uint32_t pixels[4] = {0x00FFFFFFu, 0x80FF4020u, 0xFF00FF00u, 0x12345678u};
    // Both outputs take the same four source pixels, one row of four.
    uint8_t al8[4], l8[4];
    uint8_t* d[1] = {al8};
    const uint8_t* s[1] = {reinterpret_cast<const uint8_t*>(pixels)};
    ImgBltImage(d, nullptr, AL8, nullptr, s, nullptr, A8888, nullptr, {4, 1}, 1, 0, nullptr);
    d[0] = l8;
    ImgBltImage(d, nullptr, L8, nullptr, s, nullptr, A8888, nullptr, {4, 1}, 1, 0, nullptr);
    EXPECT_EQ(0, memcmp(al8, l8, 4));
    // The first pixel has zero source alpha yet gives 0xFF, which shows the alpha is not carried
    // over.
    EXPECT_EQ(0xFF, al8[0]);
    EXPECT_EQ(0x68, al8[1]);
}

TEST(ImgBlt, LevelPitches) {
    // Sized for the longest list checked here, ten levels.
    uint32_t pitches[12] = {};
    // 256 pixels make 64 DXT1 blocks of 8 bytes each, so 512 bytes. The pitch halves per level but
    // stops at one block's 8 bytes.
    ImgBltLevelPitches(D1, 256, 9, pitches);
    EXPECT_EQ((std::vector<uint32_t>{512, 256, 128, 64, 32, 16, 8, 8, 8}),
              std::vector<uint32_t>(pitches, pitches + 9));
    // 640 × 4 = 2560. Level 8 is 2 pixels wide (8 bytes) and level 9 is 1 pixel wide (4 bytes).
    ImgBltLevelPitches(A8888, 640, 10, pitches);
    EXPECT_EQ((std::vector<uint32_t>{2560, 1280, 640, 320, 160, 80, 40, 20, 8, 4}),
              std::vector<uint32_t>(pitches, pitches + 10));
    // Rows are not padded: widths 5, 2 and 1 at 3 bytes give 15, 6 and 3.
    ImgBltLevelPitches(R888, 5, 3, pitches);
    EXPECT_EQ((std::vector<uint32_t>{15, 6, 3}), std::vector<uint32_t>(pitches, pitches + 3));
    // A one-pixel DXT5 image still takes a whole 16-byte block per row at every level.
    ImgBltLevelPitches(D5, 1, 2, pitches);
    EXPECT_EQ((std::vector<uint32_t>{16, 16}), std::vector<uint32_t>(pitches, pitches + 2));
}

TEST(ImgBlt, SameFormatIsCopiedDirectly) {
    ImgBuffer source = ImgAlloc(A8888, {4, 4}, 0);
    ImgBuffer destination = ImgAlloc(A8888, {4, 4}, 0);
    for (uint32_t n = 0; n < 3; ++n) {
        // Levels 0 to 2 are 4×4, 2×2 and 1×1. Each level is filled with a different byte pattern
        // so a mix-up between levels shows.
        uint64_t bytes = ImgCalcLevelBytes(A8888, {4, 4}, n);
        for (uint32_t i = 0; i < bytes; ++i)
            source[n][i] = uint8_t(n * 64 + i);
        // 0xcd marks bytes the blit never wrote.
        memset(destination[n], 0xcd, bytes);
    }
    uint32_t kind = 0;
    // A palette handed in for a format without one is ignored.
    uint32_t stray[256] = {};
    // Direct route, so kind is 1.
    ImgBltImage(destination, stray, A8888, nullptr, source, nullptr, A8888, nullptr, {4, 4}, 3, 0, &kind);
    EXPECT_EQ(1u, kind);
    for (uint32_t n = 0; n < 3; ++n)
        EXPECT_EQ(0, memcmp(source[n], destination[n], ImgCalcLevelBytes(A8888, {4, 4}, n))) << n;
    ImgFree(source);
    ImgFree(destination);
}

// Blending "RGB 888" onto itself is a plain copy.
TEST(ImgBlt, BlendingWithoutAlphaCopies) {
    const uint8_t source[6] = {1, 2, 3, 4, 5, 6};
    uint8_t destination[6] = {};
    const uint8_t* sourceLevels[1] = {source};
    uint8_t* destinationLevels[1] = {destination};
    uint32_t kind = 0;
    // {R888, R888, B} is registered directly, so kind is 1 and the bytes match the source.
    ImgBltImage(destinationLevels, nullptr, R888, nullptr, sourceLevels, nullptr, R888, nullptr, {2, 1}, 1, B,
                &kind);
    EXPECT_EQ(1u, kind);
    EXPECT_EQ(0, memcmp(source, destination, 6));
}

TEST(ImgBlt, PaletteToPalette) {
    // Every entry the same colour: a copy keeps the indices, a conversion
    // through the colours cannot.
    uint32_t grey[256], greyCopy[256];
    // Two separate arrays with identical contents.
    for (uint32_t i = 0; i < 256; ++i)
        grey[i] = greyCopy[i] = 0xff808080;
    const uint8_t source[4] = {3, 200, 17, 255};
    uint8_t destination[4] = {};
    const uint8_t* sourceLevels[1] = {source};
    uint8_t* destinationLevels[1] = {destination};
    uint32_t kind = 0;
    // The same palette on both sides gives a direct index copy, kind 1.
    ImgBltImage(destinationLevels, grey, P8, nullptr, sourceLevels, grey, P8, nullptr, {4, 1}, 1, 0, &kind);
    EXPECT_EQ(1u, kind);
    EXPECT_EQ(0, memcmp(source, destination, 4));
    // A separate array goes through colours, kind 2, even though the contents are equal.
    ImgBltImage(destinationLevels, greyCopy, P8, nullptr, sourceLevels, grey, P8, nullptr, {4, 1}, 1, 0, &kind);
    EXPECT_EQ(2u, kind);
    for (uint8_t index : destination)
        EXPECT_EQ(0, index);  // the first of the equal entries

    // Distinct exact colours in reverse order: index i becomes 255 - i.
    uint32_t forward[256], backward[256];
    for (uint32_t i = 0; i < 256; ++i) {
        // Each channel is widened to 8 bits by repeating its top bits.
        uint32_t r = (i * 7) & 31, g = (i * 13 + 5) & 63, b = (i >> 3) & 31;
        forward[i] = 0xff000000 | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
        // backward holds the same colours in reverse, so the colour found at index i sits at 255 -
        // i.
        backward[255 - i] = forward[i];
    }
    ImgBltImage(destinationLevels, backward, P8, nullptr, sourceLevels, forward, P8, nullptr, {4, 1}, 1, 0, &kind);
    EXPECT_EQ(2u, kind);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(255 - source[i], destination[i]) << i;
}

// No level converts, but the route is looked up and the kind written.
TEST(ImgBlt, NoLevels) {
    uint32_t kind = 0;
    // Zero levels with null buffers converts nothing, but still finds the route. R565 from A4444
    // needs two steps, so kind is 2.
    ImgBltImage(nullptr, nullptr, R565, nullptr, nullptr, nullptr, A4444, nullptr, {4, 4}, 0, 0, &kind);
    EXPECT_EQ(2u, kind);
    kind = 0;
    ImgBltImage(nullptr, nullptr, R565, nullptr, nullptr, nullptr, R565, nullptr, {4, 4}, 0, 0, &kind);
    EXPECT_EQ(1u, kind);
}

// Through "ARGB 8888" the buffer is packed at each level's own width.
TEST(ImgBlt, TwoStepsOverEveryLevel) {
    const ImgSize size = {16, 8};
    ImgBuffer source = ImgAlloc(A4444, size, 0);
    ImgBuffer destination = ImgAlloc(R565, size, 0);
    uint32_t levels = ImgCalcLevelCount(size);
    // 16×8 halves to 8×4, 4×2, 2×1 and 1×1, five levels.
    ASSERT_EQ(5u, levels);
    uint32_t seed = 36;
    for (uint32_t n = 0; n < levels; ++n) {
        uint64_t bytes = ImgCalcLevelBytes(A4444, size, n);
        for (uint32_t i = 0; i < bytes; ++i) {
            // A fixed linear congruential sequence, so the source bytes are the same on every run.
            seed = seed * 1103515245 + 12345;
            source[n][i] = uint8_t(seed >> 16);
        }
        memset(destination[n], 0xcd, bytes);
    }
    uint32_t kind = 0;
    ImgBltImage(destination, nullptr, R565, nullptr, source, nullptr, A4444, nullptr, size, levels, 0, &kind);
    EXPECT_EQ(2u, kind);
    for (uint32_t n = 0; n < levels; ++n) {
        // Each dimension is clamped to 1 once halving reaches zero.
        uint32_t w = size.width >> n ? size.width >> n : 1, h = size.height >> n ? size.height >> n : 1;
        auto* in = reinterpret_cast<const uint16_t*>(source[n]);
        auto* out = reinterpret_cast<const uint16_t*>(destination[n]);
        for (uint32_t i = 0; i < w * h; ++i)
            ASSERT_EQ(ImgFormatConvertPixel(R565, A4444, in[i]), out[i]) << n << ":" << i;
    }
    ImgFree(source);
    ImgFree(destination);
}

// A 1 x 256 image stays one pixel wide at every level.
TEST(ImgBlt, NarrowImageKeepsItsWidth) {
    const ImgSize size = {1, 256};
    ImgBuffer source = ImgAlloc(AL44, size, 0);
    ImgBuffer destination = ImgAlloc(L8, size, 0);
    for (uint32_t n = 0; n < 9; ++n) {
        // Height halves per level from 256 to 1 while width stays 1.
        uint32_t h = 256 >> n;
        for (uint32_t i = 0; i < h; ++i)
            source[n][i] = uint8_t(i * 7 + n);
        memset(destination[n], 0xcd, h);
    }
    ImgBltImage(destination, nullptr, L8, nullptr, source, nullptr, AL44, nullptr, size, 9, 0, nullptr);
    for (uint32_t n = 0; n < 9; ++n) {
        for (uint32_t i = 0; i < (256u >> n); ++i)
            ASSERT_EQ(17 * (source[n][i] & 15), destination[n][i]) << n << ":" << i;
    }
    ImgFree(source);
    ImgFree(destination);
}

TEST(ImgBltDeathTest, NoRoute) {
    // Nothing converts into "R 32F" but "R 32F" itself.
    EXPECT_EXIT(ImgBltImage(nullptr, nullptr, R32F, nullptr, nullptr, nullptr, A8888, nullptr, {4, 4}, 0, 0, nullptr),
                testing::ExitedWithCode(1), "ImgBlt");
    // Left uninitialised; each call below exits before they are read.
    const ImgBlitter* first;
    const ImgBlitter* second;
    // With flags 0, "R 32F" is reached only from itself.
    EXPECT_EXIT(ImgBltFind(R32F, L8, 0, 1, &first, &second), testing::ExitedWithCode(1), "ImgBlt");
    // PA alone is accepted only into DXT1.
    EXPECT_EXIT(ImgBltFind(A4444, A8888, PA, 1, &first, &second), testing::ExitedWithCode(1), "ImgBlt");
    // Blending into DXTN is never routed.
    EXPECT_EXIT(ImgBltFind(DN, A8888, B, 1, &first, &second), testing::ExitedWithCode(1), "ImgBlt");
    // Blending into "VU 88" is allowed only from "VU 88" itself.
    EXPECT_EXIT(ImgBltFind(VU, A8888, B, 1, &first, &second), testing::ExitedWithCode(1), "ImgBlt");
    // The word B | PR is reachable only for DXT5 from DXT5.
    EXPECT_EXIT(ImgBltFind(D3, D5, B | PR, 1, &first, &second), testing::ExitedWithCode(1), "ImgBlt");
}

TEST(ImgBltDeathTest, Misuse) {
    // One 64-byte buffer serves as every level, which is enough for the 1×1 cases. Each call exits
    // before the larger ones are converted.
    uint8_t pixels[64] = {};
    uint8_t* levels[13] = {pixels, pixels, pixels, pixels, pixels, pixels, pixels,
                           pixels, pixels, pixels, pixels, pixels, pixels};
    // The same level pointers serve as the source.
    const uint8_t* const* sources = levels;
    // "P 8" without its palette.
    EXPECT_EXIT(ImgBltImage(levels, nullptr, P8, nullptr, sources, nullptr, L8, nullptr, {1, 1}, 1, 0, nullptr),
                testing::ExitedWithCode(1), "ImgBlt");
    // Here the palette is missing on the source side.
    EXPECT_EXIT(ImgBltImage(levels, nullptr, L8, nullptr, sources, nullptr, P8, nullptr, {1, 1}, 1, 0, nullptr),
                testing::ExitedWithCode(1), "ImgBlt");
    // Thirteen levels.
    EXPECT_EXIT(ImgBltImage(levels, nullptr, L8, nullptr, sources, nullptr, L8, nullptr, {4096, 1}, 13, 0, nullptr),
                testing::ExitedWithCode(1), "ImgBlt");
    // A missing level.
    uint8_t* gap[2] = {pixels, nullptr};
    // Level 0 exists but level 1 is null while two levels are requested.
    EXPECT_EXIT(ImgBltImage(gap, nullptr, L8, nullptr, sources, nullptr, L8, nullptr, {2, 2}, 2, 0, nullptr),
                testing::ExitedWithCode(1), "ImgBlt");
}
