/*
 * Tests ModelDecompData, which expands a shipped model data chunk into the working layout.
 * MdlFileWriter builds both forms from one MdlModelData description, so most tests convert the
 * shipped bytes and compare them with the working bytes byte for byte. Other tests pin single
 * fields, the reordering of sounds against the sequence table, the size and checksum for a large
 * random model, and failure on truncated chunks, trailing bytes and counts too large for their
 * fields. Conversion appends to the output array and leaves it unchanged on failure.
 */
#include "MdlDecompChunk.h"
#include "MdlFileWriter.h"
#include "MdlTestLog.h"
#include "Crc.h"
#include <gtest/gtest.h>

namespace {

// Holds what one conversion gives: the return code, the appended bytes, and the flag word and
// bounds reported in the info.
struct Result {
    int ok;
    std::vector<uint8_t> bytes;
    uint32_t flagWord;
    std::vector<uint8_t> bounds;
};

Result Convert(const MdlBytes& chunk) {
    Array<uint8_t> out;
    ModelDecompDataInfo info;
    Result r;
    // The name text appears in the converter's log lines, as in "Model (0x0012ab): ...".
    r.ok = ModelDecompData(chunk.bytes.data(), chunk.Size(), L"0x0012ab", nullptr, &out, &info);
    r.bytes.assign(out.begin(), out.end());
    r.flagWord = info.flagWord;
    r.bounds.assign(info.bounds.begin(), info.bounds.end());
    return r;
}

// Packs floats through MdlBytes into the byte form that track values take.
std::vector<uint8_t> Bytes(std::initializer_list<float> values) {
    MdlBytes b;
    for (float f : values)
        b.F32(f);
    return b.bytes;
}

// A model data description with every section; its sounds already in the
// order the bloat keeps them.
MdlModelData Everything() {
    MdlModelData d;
    d.flags = 0xFFF8 | 0x0006;
    d.word4 = 4;
    d.skeleton = 0x51;
    d.visibility = 0x52;
    d.flagWord = 0xF1A6;
    d.distance = 1234.5f;
    d.linkKey = 77;
    d.value40 = 2.5f;
    d.bounds = {{0, 1, 2, 3}, {2, 4, 5, 6}};
    d.links = {std::vector<uint8_t>(24, 0x11), std::vector<uint8_t>(24, 0x22)};
    d.trackWord = 0x7777;
    MdlBoneTrack t;
    t.pivot[1] = 1.5f;
    t.flags = 0x1000002;
    // Three position keys at times 0, 100 and 250 carry 36 bytes of values, 12 per key; the single
    // scale key carries 12 bytes.
    t.positions = {{0, 100, 250}, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})};
    t.scales = {{5}, Bytes({1, 1, 1})};
    d.tracks = {t, MdlBoneTrack()};
    d.events = {{0, 1}, {50000, 2}, {100000, 3}};
    d.sequences = {{0, 5, 0, 1000, 0, 2, 7, 9}, {0, 5, 10, 20, 2, 3, 8, 10}, {0, 9, 0, 5, 3, 3, 0, 0}};
    d.deformers = {{1, 5, 0, {1, 2}}, {2, 9, 0, {}}};
    MdlSoundRecord any;
    any.sequenceId = 0xd3bdf2c9;
    any.nameIndex = 3;
    MdlSoundRecord second;
    second.time = uint32_t(-5);  // sorted as a signed time
    second.sequenceId = 5;
    second.variant = 1;
    second.nameIndex = 200;
    second.value = 0xABCDEF;
    second.w[0] = 1;
    second.w[1] = 2;
    second.w[2] = 3;
    MdlSoundRecord third = second;
    third.time = 7;
    d.sounds = {second, third, any};
    d.soundIndices = {1, 1, 0x10000};
    d.soundExtra.assign(24, 0x33);
    MdlTexTransform x;
    x.head[0] = 0x44;
    x.offsets = {{0, 10}, Bytes({1, 2, 3, 4, 5, 6})};
    x.scales = {{3}, Bytes({7, 8, 9})};
    d.transforms = {x};
    d.transformWord = 0x88;
    d.colours = {{1, {{0, 5}, {1, 2, 3, 4, 5, 6, 7, 8}}}};
    d.scales = {{2, {{0}, Bytes({2})}}};
    d.floats = {{3, {{0}, Bytes({3})}}, {4, {{}, {}}}};
    d.bytes = {{5, {{0, 1, 2}, {9, 8, 7}}}};
    d.fours = {{6, {{4}, Bytes({1, 2, 3, 4})}}};
    d.visTracks = {{0x21, 1, {0, 10, 20}}};
    d.attachments = {{0, 0, 4}, {0x7FFFFFFF, 1, 9}};
    return d;
}

// The bloat of the shipped description gives exactly the working one.
TEST(MdlDecompData, ShippedToWorking) {
    // Everything() covers every section, so a change in any section's expansion shows up as the
    // first byte that differs.
    MdlModelData d = Everything();
    Result r = Convert(MdlShippedData(d));
    ASSERT_EQ(1, r.ok);
    MdlBytes expected = MdlWorkingData(d);
    ASSERT_EQ(expected.Size(), r.bytes.size());
    for (uint32_t i = 0; i < expected.Size(); ++i)
        ASSERT_EQ(expected.bytes[i], r.bytes[i]) << "byte " << i;
    EXPECT_EQ(0xF1A6u, r.flagWord);
    ASSERT_EQ(32u, r.bounds.size());
    // The reported bounds must equal the 32 bytes of working output right after the first 88.
    EXPECT_EQ(0, memcmp(r.bounds.data(), expected.bytes.data() + 88, 32));
}

// Shipped sequence records keep A before B; the working ones put B at 15
// and A at 19, after the source byte.
TEST(MdlDecompData, SequenceValuesSwapPlaces) {
    MdlModelData d;
    // Sequence values A = 7 and B = 9 are the last two fields, and each working record is 23
    // bytes.
    d.sequences = {{0, 3, 10, 20, 0, 0, 7, 9}};
    MdlBytes shipped = MdlShippedData(d);
    Result r = Convert(shipped);
    ASSERT_EQ(1, r.ok);
    // The output is 88 leading bytes plus one 23-byte record.
    ASSERT_EQ(88u + 23, r.bytes.size());
    const uint8_t* s = r.bytes.data() + 88;
    EXPECT_EQ(0, s[0]);
    EXPECT_EQ(3, s[1]);
    EXPECT_EQ(9, s[15]);
    EXPECT_EQ(7, s[19]);
}

TEST(MdlDecompData, RotationKeysAreDecoded) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    MdlBoneTrack t;
    t.rotationTimes = {0, 10};
    // Two keys: codes of 0 on every axis, then codes of 0x8000 on every axis.
    t.rotationCodes = {0, 0, 0, 0x8000, 0x8000, 0x8000};
    d.tracks = {t};
    Result r = Convert(MdlShippedData(d));
    ASSERT_EQ(1, r.ok);
    // Head, counts {0, 2, 0}, two times, two quaternions.
    ASSERT_EQ(88u + 16 + 6 + 8 + 32, r.bytes.size());
    const uint8_t* keys = r.bytes.data() + 88 + 16;
    EXPECT_EQ(2, keys[2]);
    uint32_t time;
    // Times start after the 6 count bytes, so the second time sits at offset 10.
    memcpy(&time, keys + 10, 4);
    EXPECT_EQ(10u, time);
    float q[8];
    memcpy(q, keys + 14, 32);
    // Codes 0 and 0x8000 are angles of -pi and (nearly) 0: both keys are
    // the identity up to the coarseness of the angle step.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(0, q[4 * k], 1e-4);
        EXPECT_NEAR(0, q[4 * k + 1], 1e-4);
        EXPECT_NEAR(0, q[4 * k + 2], 1e-4);
        EXPECT_NEAR(1, q[4 * k + 3], 1e-4);
    }
}

TEST(MdlDecompData, SoundsFollowTheSequenceTable) {
    MdlModelData d;
    d.flags = kMdlDataSounds;
    // Sequence ids by index are 4, 7, 7 and 8. Id 7 with variant 1 resolves to index 2, and with
    // variant 2 it finds no match because index 3 holds id 8.
    d.sequences = {{0, 4, 0, 1}, {0, 7, 0, 1}, {0, 7, 0, 1}, {0, 8, 0, 1}};
    d.sounds21 = false;  // 20-byte records: the variant is one byte
    MdlSoundRecord a, b, c, missing, past;
    a.sequenceId = 7;
    a.variant = 1;
    a.time = 30;
    a.nameIndex = 1;
    b.sequenceId = 0xd3bdf2c9;
    b.time = 99;  // any sequence: time-like value 0
    b.nameIndex = 2;
    c.sequenceId = 4;
    c.nameIndex = 3;
    missing.sequenceId = 5;
    past.sequenceId = 7;
    past.variant = 2;  // index 3 has id 8
    // Sounds whose sequence cannot be found are logged and dropped. The kept sounds are expected
    // in sequence-table order: c at index 0, then a at index 2, then the any-sequence sound last,
    // with its time-like value cleared to 0.
    d.sounds = {a, b, missing, c, past};
    MdlTestLog log;
    Result r = Convert(MdlShippedData(d));
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(1, log.Count(L"Model (0x0012ab): Sound effect missing sequence 5:0", 2));
    EXPECT_EQ(1, log.Count(L"Model (0x0012ab): Sound effect missing sequence 7:2", 2));
    MdlModelData w = d;
    b.time = 0;
    w.sounds = {c, a, b};
    // These are the indices the kept sounds resolve to; the any-sequence sound takes 0x10000, as
    // in Everything().
    w.soundIndices = {0, 2, 0x10000};
    MdlBytes expected = MdlWorkingData(w);
    EXPECT_EQ(expected.bytes, r.bytes);
}

// A linear congruential step that returns the new seed.
uint32_t NextRandom(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed;
}

// Key times with gaps of every code length (1 to 5 bytes of delta-delta)
// and repeated times.
std::vector<uint32_t> KeyTimes(uint32_t* seed, uint32_t n) {
    std::vector<uint32_t> times;
    uint32_t t = 0;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t r = NextRandom(seed);
        static const uint32_t kGaps[] = {0, 0x3F, 0x1FFF, 0xFFFFF};
        // r >> 8 is masked to 6, 13, 20 or 27 bits, the value widths of one to four delta-delta
        // bytes (6 bits, then 7 per byte). A mask of 0 repeats the time, and draws where r % 61 is
        // 0 take the 27-bit mask instead.
        t += (r >> 8) & (r % 61 == 0 ? 0x7FFFFFF : kGaps[r % 4]);
        times.push_back(t);
    }
    return times;
}

// Each byte is the top 8 bits of a fresh step.
std::vector<uint8_t> RandomValues(uint32_t* seed, size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(NextRandom(seed) >> 24);
    return v;
}

// Many keys of every kind: rotation codes that drift by steps of every
// code length (1 to 3 bytes) and wrap, so that keys flip sides.
MdlModelData ManyKeys() {
    // Keeps every other section of Everything(), replaces the tracks with 12 random ones, and adds
    // a second texture transform.
    MdlModelData d = Everything();
    uint32_t seed = 99;
    d.tracks.clear();
    for (uint32_t t = 0; t < 12; ++t) {
        MdlBoneTrack track;
        track.flags = t;
        // Each track has under 40 position keys, 50 to 349 rotation keys and under 20 scale keys;
        // each position and scale key carries 12 random bytes.
        uint32_t p = NextRandom(&seed) % 40, r = 50 + NextRandom(&seed) % 300, s = NextRandom(&seed) % 20;
        track.positions = {KeyTimes(&seed, p), RandomValues(&seed, 12 * p)};
        track.scales = {KeyTimes(&seed, s), RandomValues(&seed, 12 * s)};
        track.rotationTimes = KeyTimes(&seed, r);
        uint16_t codes[3] = {uint16_t(NextRandom(&seed)), uint16_t(NextRandom(&seed)), uint16_t(NextRandom(&seed))};
        for (uint32_t k = 0; k < r; ++k)
            for (uint16_t& c : codes) {
                uint32_t x = NextRandom(&seed);
                static const uint32_t kSteps[] = {0x3F, 0x1FFF, 0xFFFF};
                // Steps are masked to 6, 13 or 16 bits. A 16-bit step added to a 16-bit code wraps
                // and acts as a backward step, so codes move both ways.
                c = uint16_t(c + ((x >> 8) & kSteps[x % 3]));
                track.rotationCodes.push_back(c);
            }
        d.tracks.push_back(track);
    }
    MdlTexTransform x;
    x.offsets = {KeyTimes(&seed, 30), RandomValues(&seed, 12 * 30)};
    x.scales = {KeyTimes(&seed, 7), RandomValues(&seed, 12 * 7)};
    d.transforms.push_back(x);
    return d;
}

// Every byte of a large conversion is held by its checksum, taken from a
// run of the plain decoder: the rotation arithmetic, the signs of zeros and
// the order of every section must not move.
TEST(MdlDecompData, ManyKeysConvertToTheSameBytes) {
    // The fixed seed always gives the same chunk, so the size and the CRC pin every output byte.
    MdlBytes chunk = MdlShippedData(ManyKeys());
    Result r = Convert(chunk);
    ASSERT_EQ(1, r.ok);
    EXPECT_EQ(57945u, r.bytes.size());
    EXPECT_EQ(0xa882da13u, CrcCompute(0, r.bytes.data(), uint32_t(r.bytes.size())));
    // Appended after what the array already held, which stays.
    Array<uint8_t> out;
    // The five bytes already in the array must survive, with the conversion appended after them.
    memset(out.Grow(5), 0xAB, 5);
    ModelDecompDataInfo info;
    ASSERT_EQ(1, ModelDecompData(chunk.bytes.data(), chunk.Size(), L"x", nullptr, &out, &info));
    ASSERT_EQ(5 + r.bytes.size(), out.Count());
    EXPECT_EQ(0xABu, out[4]);
    EXPECT_EQ(0, memcmp(out.Data() + 5, r.bytes.data(), r.bytes.size()));
}

// A failed conversion leaves the output as it was.
TEST(MdlDecompData, FailureLeavesTheOutput) {
    MdlBytes chunk = MdlShippedData(ManyKeys());
    MdlTestLog log;
    // The cuts run from a third of the chunk up to one byte short, and every one of them must
    // fail.
    for (uint32_t cut : {chunk.Size() / 3, chunk.Size() / 2, chunk.Size() - 1}) {
        SCOPED_TRACE(cut);
        Array<uint8_t> out;
        // Three marker bytes show that a failed run leaves the array untouched.
        memset(out.Grow(3), 0xCD, 3);
        ModelDecompDataInfo info;
        EXPECT_EQ(0, ModelDecompData(chunk.bytes.data(), cut, L"x", nullptr, &out, &info));
        ASSERT_EQ(3u, out.Count());
        EXPECT_EQ(0xCDu, out[2]);
    }
}

TEST(MdlDecompData, DiagnosticChecksum) {
    // These are pinned outputs of the diagnostic checksum.
    EXPECT_EQ(0x105abcf6u, ModelDecompChecksum("abc", 3));
    EXPECT_EQ(0xa20b56f5u, ModelDecompChecksum("", 0));
}

TEST(MdlDecompData, EveryTruncationFails) {
    MdlModelData d = Everything();
    MdlBoneTrack& t = d.tracks[1];
    // Gives the second track two rotation keys, one of them with a code of 60000, so the rotation
    // decoder runs inside the chunk.
    t.rotationTimes = {0, 3};
    t.rotationCodes = {1, 2, 3, 400, 500, 60000};
    MdlBytes chunk = MdlShippedData(d);
    ASSERT_EQ(1, Convert(chunk).ok);
    MdlTestLog log;
    // Every strict prefix must fail, including the empty chunk.
    for (uint32_t size = 0; size < chunk.Size(); ++size) {
        SCOPED_TRACE(size);
        MdlBytes cut;
        cut.Raw(chunk.bytes.data(), size);
        EXPECT_EQ(0, Convert(cut).ok);
    }
    // One extra trailing byte also fails, because the chunk must be consumed exactly.
    chunk.U8(0);
    EXPECT_EQ(0, Convert(chunk).ok);
}

TEST(MdlDecompData, CountsThatDoNotFitTheirFields) {
    static const struct {
        const char* name;
        uint32_t flag;
        uint32_t count;
    } kCases[] = {
        {"events", kMdlDataEvents, 0x10000},      {"deformers", kMdlDataDeformers, 0x10000},
        {"colour tracks", kMdlDataColours, 0x10000}, {"float tracks", kMdlDataFloats, 256},
        {"byte tracks", kMdlDataBytes, 256},      {"attachments", kMdlDataAttachments, 0x10000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlModelData d;
        d.flags = c.flag;
        MdlBytes chunk = MdlShippedData(d);
        // Each section flag on its own gives a chunk that ends in that section's 4-byte count of
        // 0.
        chunk.bytes.resize(chunk.Size() - 4);  // the empty section's count
        // The new count is one more than its field can hold, 0x10000 for 16-bit fields and 256 for
        // 8-bit ones, followed by count * 16 zero bytes.
        chunk.U32(c.count).Zeros(size_t(c.count) * 16);
        MdlTestLog log;
        EXPECT_EQ(0, Convert(chunk).ok);
    }
}

}  // namespace
