/*
 * Reads hand-built model data chunks with ModelReadData and checks the ModelData produced. The
 * checks cover default and given bounds, the impostor distance derived from them, the animated
 * flag, header bits, tracks, events and sequences, the sequence lookups, index checks, and the
 * error code of every truncation. MdlModelData describes a chunk in readable form, and
 * MdlWorkingData turns it into bytes. The Read helper owns one ModelData per read: it reads on
 * construction, keeps the return code, and destroys the data at scope exit. A nonzero code
 * identifies the section that failed.
 */
#include "MdlFileWriter.h"
#include "MdlLoad.h"
#include "MdlTestLog.h"
#include <gtest/gtest.h>

namespace {

struct Read {
    ModelData d;
    int code;
    explicit Read(const MdlBytes& chunk, uint32_t animFiles = 0) {
        // The reader checks each sequence's source against this count, so it is set before
        // reading. It is reset to zero before destruction, as no animation files were opened
        // behind it.
        d.animFiles.count = animFiles;
        code = ModelReadData(&d, chunk.bytes.data(), chunk.Size());
    }
    ~Read() {
        d.animFiles.count = 0;
        ModelDataDestroy(&d);
    }
};

// The least a model data chunk holds: one sequence, one bone track.
MdlModelData Least() {
    // Both parts are required: removing the sequence gives code 8 and removing the bone track
    // gives code 12, as IndicesCheckedWhenRead shows.
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100}};
    return d;
}

TEST(MdlLoadData, DefaultBoundsAndImpostorDistance) {
    Read r(MdlWorkingData(Least()));
    ASSERT_EQ(0, r.code);
    // With no bounds records, all three slots get (36, 72, 0).
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(36.0f, r.d.bounds[k][0]);
        EXPECT_EQ(72.0f, r.d.bounds[k][1]);
        EXPECT_EQ(0.0f, r.d.bounds[k][2]);
    }
    // max(72, 72) x 5.2083335 x 1.3032253 = 488.7, clamped to 3000.
    EXPECT_EQ(3000.0f, r.d.impostorDistance);
}

TEST(MdlLoadData, ImpostorDistanceFromTheBounds) {
    static const struct {
        // a and b are the second and third figures of a kind-0 bounds record. The distance is
        // max(2a, b) × 6.787628, clamped to the range 3000 to 16000. A positive file distance is
        // used as it stands. For example, {100, 700} gives max(200, 700) × 6.787628 = 4751.34, and
        // {500, 100} gives 1000 × 6.787628 = 6787.628.
        float a, b, fileDistance, distance;
    } kCases[] = {
        {2000, 100, 0, 16000},              // 4000 x 6.787628 = 27150.5
        {500, 100, 0, 6787.628f},           // within the clamp
        {100, 700, -1, 4751.34f},           // b is the larger
        {2000, 100, 12.5f, 12.5f},          // the file's own
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.fileDistance);
        MdlModelData d = Least();
        // Only a kind-0 record is written, so the other slots keep their defaults.
        d.bounds = {{0, c.a, c.b, 0}};
        d.distance = c.fileDistance;
        Read r(MdlWorkingData(d));
        ASSERT_EQ(0, r.code);
        EXPECT_NEAR(c.distance, r.d.impostorDistance, 0.01);
    }
}

// Each record's first figure picks its slot. Slot 1 keeps the default 36, since no kind-1 record
// exists. A kind-3 record is skipped with a log line and the read still succeeds.
TEST(MdlLoadData, BoundsSlotsByKind) {
    MdlModelData d = Least();
    d.bounds = {{0, 1, 2, 3}, {2, 7, 8, 9}, {3, 4, 4, 4}};
    MdlTestLog log;
    Read r(MdlWorkingData(d));
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(1.0f, r.d.bounds[0][0]);
    EXPECT_EQ(36.0f, r.d.bounds[1][0]);
    EXPECT_EQ(9.0f, r.d.bounds[2][2]);
    EXPECT_EQ(1, log.Count(L"ModelReadData(): bounds record of kind 3 skipped", 2));
}

// Starting from the least chunk, each case adds one thing and states whether the read marks the
// data animated. A float track alone is the case shown not to.
TEST(MdlLoadData, AnimatedFlag) {
    static const struct {
        const char* name;
        void (*change)(MdlModelData*);
        bool animated;
    } kCases[] = {
        {"nothing else", [](MdlModelData*) {}, false},
        {"a texture transform",
         [](MdlModelData* d) { d->flags |= kMdlDataTransforms, d->transforms = {MdlTexTransform()}; }, true},
        {"a visibility track", [](MdlModelData* d) { d->flags |= kMdlDataVisibility, d->visTracks = {{}}; }, true},
        {"a colour track", [](MdlModelData* d) { d->flags |= kMdlDataColours, d->colours = {{}}; }, true},
        {"two sequences", [](MdlModelData* d) { d->sequences.push_back({0, 2, 0, 1}); }, true},
        {"two tracks", [](MdlModelData* d) { d->tracks.push_back(MdlBoneTrack()); }, true},
        {"a key", [](MdlModelData* d) { d->tracks[0].scales = {{0}, std::vector<uint8_t>(12)}; }, true},
        {"negative second word", [](MdlModelData* d) { d->trackWord = 0x80000000; }, true},
        {"a float track", [](MdlModelData* d) { d->flags |= kMdlDataFloats, d->floats = {{}}; }, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlModelData d = Least();
        c.change(&d);
        Read r(MdlWorkingData(d));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.animated, (r.d.flags & kMdlDataAnimated) != 0);
    }
}

// Header bits map to data flags: 0x0001 gives 0x04, 0x0002 and 0x0004 each give 0x01, and 0x0007
// combines them into 0x05. The animated bit is masked off before comparing.
TEST(MdlLoadData, HeaderBits) {
    static const struct {
        uint32_t bits, flags;
    } kCases[] = {{0x0001, 0x04}, {0x0002, 0x01}, {0x0004, 0x01}, {0x0007, 0x05}, {0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bits);
        MdlModelData d = Least();
        d.flags |= c.bits;
        d.linkKey = 0x1234;
        // The fields set here are copied unchanged: value40 comes back as instanceValue.
        d.value40 = 0.75f;
        d.trackWord = 9;
        Read r(MdlWorkingData(d));
        ASSERT_EQ(0, r.code);
        EXPECT_EQ(c.flags, r.d.flags & ~kMdlDataAnimated);
        EXPECT_EQ(0x1234u, r.d.linkKey);
        EXPECT_EQ(0.75f, r.d.instanceValue);
        EXPECT_EQ(9u, r.d.trackWord);
    }
}

TEST(MdlLoadData, TracksEventsAndSequences) {
    MdlModelData d = Least();
    d.flags |= kMdlDataEvents;
    MdlBoneTrack t;
    t.pivot[2] = 4.0f;
    t.flags = 0x301;
    // Two position keys, at times 0 and 10, so the first key word reads 2.
    t.positions = {{0, 10}, std::vector<uint8_t>(24, 1)};
    t.rotationTimes = {5};
    t.rotations = {0, 0, 0, 1};
    d.tracks = {t, MdlBoneTrack()};
    // Event times are ticks of 100000 to the second, so 150000 reads as 1.5 s.
    d.events = {{50000, 7}, {150000, 8}};
    // The fields read back below are source, id, start, end, first event, end event, valueA and
    // valueB. The event count is the end event minus the first event: sequence 0 takes events 0
    // and 1, sequence 1 none, and sequence 2 the event from index 1.
    d.sequences = {{0, 3, 10, 30, 0, 2, 5, 6}, {0, 3, 0, 1, 2, 2, 0, 0}, {0, 9, 0, 1, 1, 2, 0, 0}};
    Read r(MdlWorkingData(d));
    ASSERT_EQ(0, r.code);
    ASSERT_EQ(2u, r.d.tracks.Count());
    // head[3] holds the track flags, and head[2] holds the raw bits of the pivot's z, read back as
    // a float.
    EXPECT_EQ(0x301u, r.d.tracks[0].head[3]);
    float z;
    memcpy(&z, &r.d.tracks[0].head[2], 4);
    EXPECT_EQ(4.0f, z);
    EXPECT_EQ(2u, uint32_t(r.d.tracks[0].keys[0]));
    // The second track's keys follow the first's: 6 + 2 x 16 + 20.
    EXPECT_EQ(r.d.tracks[0].keys + 58, r.d.tracks[1].keys);
    ASSERT_EQ(2u, r.d.events.Count());
    EXPECT_EQ(7, r.d.events[0].value);
    EXPECT_FLOAT_EQ(1.5f, r.d.events[1].seconds);
    ASSERT_EQ(3u, r.d.sequences.Count());
    const IMdl::CSequence& s = r.d.sequences[0];
    EXPECT_EQ(3u, s.id);
    EXPECT_EQ(10u, s.start);
    EXPECT_EQ(30u, s.end);
    EXPECT_EQ(5u, s.valueA);
    EXPECT_EQ(6u, s.valueB);
    EXPECT_EQ(2u, s.eventCount);
    EXPECT_EQ(r.d.events.Data(), s.events);
    EXPECT_EQ(0u, r.d.sequences[1].eventCount);
    EXPECT_EQ(&r.d.events[1], r.d.sequences[2].events);
}

TEST(MdlLoadData, SequenceQueries) {
    MdlModelData d = Least();
    // Ids in entry order are 2, 4, 4, 4, 9. The seventh figure of each entry comes back as the a
    // output of ModelDataSequenceInfo.
    d.sequences = {{0, 2, 0, 10, 0, 0, 21}, {0, 4, 0, 20, 0, 0, 41}, {0, 4, 5, 35, 0, 0, 42},
                   {0, 4, 0, 1, 0, 0, 43},  {0, 9, 3, 4, 0, 0, 91}};
    Read r(MdlWorkingData(d));
    ASSERT_EQ(0, r.code);
    // The first entry with id 4 is index 1.
    EXPECT_EQ(1, ModelDataFindSequence(&r.d, 4, 0xFFFFFFFF));
    EXPECT_EQ(4, ModelDataFindSequence(&r.d, 5, 9));           // one fallback try
    EXPECT_EQ(0, ModelDataFindSequence(&r.d, 5, 6));           // then the first entry
    EXPECT_EQ(0, ModelDataFindSequence(&r.d, 5, 0xFFFFFFFF));  // no fallback
    uint32_t first, count;
    // The range of an id is its first index and its run length. A missing id gives the index where
    // it would fall, with count 0: id 3 gives index 1, and id 10 gives index 5, past the end.
    ModelDataSequenceRange(&r.d, 4, &first, &count);
    EXPECT_EQ(1u, first);
    EXPECT_EQ(3u, count);
    ModelDataSequenceRange(&r.d, 3, &first, &count);
    EXPECT_EQ(1u, first);
    EXPECT_EQ(0u, count);
    ModelDataSequenceRange(&r.d, 10, &first, &count);
    EXPECT_EQ(5u, first);
    EXPECT_EQ(0u, count);
    uint32_t id, duration, a;
    // Index 2 is id 4, and its duration is end − start, 35 − 5 = 30.
    ASSERT_TRUE(ModelDataSequenceInfo(&r.d, 2, L"model", &id, &duration, &a));
    EXPECT_EQ(4u, id);
    EXPECT_EQ(30u, duration);
    EXPECT_EQ(42u, a);
    {
        MdlTestLog log;
        // Index 5 is past the five entries. The query logs a line with the given name, answers for
        // entry 0, and still returns true.
        ASSERT_TRUE(ModelDataSequenceInfo(&r.d, 5, L"0x00abcd", &id, &duration, &a));
        EXPECT_EQ(2u, id);
        EXPECT_EQ(10u, duration);
        EXPECT_EQ(21u, a);
        EXPECT_EQ(1, log.Count(L"Attempt to query invalid sequence 5 on model 0x00abcd", 2));
    }
    Array<uint32_t> ids;
    ids.Add(77);
    // The ids are appended after what the array already holds: 77 plus five ids makes six.
    ModelDataListSequences(&r.d, &ids);
    ASSERT_EQ(6u, ids.Count());
    EXPECT_EQ(77u, ids[0]);
    EXPECT_EQ(9u, ids[5]);
    ModelData empty;
    // Data with no sequences gives -1 and false, whatever the id or index.
    EXPECT_EQ(-1, ModelDataFindSequence(&empty, 4, 0xFFFFFFFF));
    EXPECT_FALSE(ModelDataSequenceInfo(&empty, 0, L"model", &id, &duration, &a));
}

// Each case spoils one index of the least chunk and expects a code: 8 for sequences and events, 12
// for tracks, 33 for deformers and 25 for sounds. The passing cases mark the limits. A sequence
// source may equal the animation file count, and a deformer bone must lie from 1 to the track
// count.
TEST(MdlLoadData, IndicesCheckedWhenRead) {
    static const struct {
        const char* name;
        void (*spoil)(MdlModelData*);
        uint32_t animFiles;
        int code;
    } kCases[] = {
        {"no sequences", [](MdlModelData* d) { d->sequences.clear(); }, 0, 8},
        {"no bone tracks", [](MdlModelData* d) { d->tracks.clear(); }, 0, 12},
        {"source past the animation files", [](MdlModelData* d) { d->sequences[0].source = 2; }, 1, 8},
        {"source within them", [](MdlModelData* d) { d->sequences[0].source = 1; }, 1, 0},
        {"events past the events", [](MdlModelData* d) { d->sequences[0].endEvent = 1; }, 0, 8},
        {"events backwards",
         [](MdlModelData* d) {
             d->flags |= kMdlDataEvents, d->events = {{0, 0}, {1, 1}};
             // The first event is after the end event.
             d->sequences[0].firstEvent = 2, d->sequences[0].endEvent = 1;
         },
         0, 8},
        {"deformer bone 0", [](MdlModelData* d) { d->flags |= kMdlDataDeformers, d->deformers = {{0, 1, 0, {0}}}; },
         0, 33},
        {"deformer bone past the tracks",
         [](MdlModelData* d) { d->flags |= kMdlDataDeformers, d->deformers = {{0, 1, 0, {2}}}; }, 0, 33},
        {"deformer bone 1", [](MdlModelData* d) { d->flags |= kMdlDataDeformers, d->deformers = {{0, 1, 0, {1}}}; },
         0, 0},
        {"sound past the sequences",
         [](MdlModelData* d) {
             d->flags |= kMdlDataSounds, d->sounds = {MdlSoundRecord()};
             d->soundIndices = {1};
         },
         0, 25},
        {"sound on any sequence",
         [](MdlModelData* d) {
             d->flags |= kMdlDataSounds, d->sounds = {MdlSoundRecord()};
             d->soundIndices = {0x10000};
         },
         0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MdlModelData d = Least();
        c.spoil(&d);
        MdlTestLog log;
        // The Read temporary is destroyed at the end of this statement, so each case frees its own
        // data.
        EXPECT_EQ(c.code, Read(MdlWorkingData(d), c.animFiles).code);
    }
}

// A chunk with every section: a cut anywhere fails with the code of the
// section it falls in.
TEST(MdlLoadData, EveryTruncationFailsWithItsSectionsCode) {
    MdlModelData d = Least();
    // Every bit from 0x0008 to 0x8000 is set, so each optional section is written.
    d.flags = 0xFFF8;
    d.bounds = {{0, 1, 2, 3}};
    d.links = {std::vector<uint8_t>(24, 1)};
    d.tracks[0].positions = {{1}, std::vector<uint8_t>(12, 2)};
    d.visTracks = {{1, 0, {4, 5}}};
    d.events = {{1, 2}};
    d.sequences[0].endEvent = 1;
    d.deformers = {{0, 1, 0, {1}}};
    d.sounds = {MdlSoundRecord()};
    d.soundIndices = {0};
    d.soundExtra.assign(12, 3);
    MdlTexTransform x;
    x.offsets = {{0}, std::vector<uint8_t>(12, 4)};
    d.transforms = {x};
    d.colours = {{1, {{0}, {1, 2, 3, 4}}}};
    d.scales = {{1, {{0}, {0, 0, 128, 63}}}};
    d.floats = {{1, {{0}, {0, 0, 0, 0}}}};
    d.bytes = {{1, {{0}, {5}}}};
    d.fours = {{1, {{0}, std::vector<uint8_t>(16, 6)}}};
    d.attachments = {{0, 1, 2}};
    MdlBytes chunk = MdlWorkingData(d);
    ASSERT_EQ(0, Read(chunk).code);
    const struct {
        uint32_t size;
        int code;
    } kSections[] = {{88, 3},  {16, 19}, {24, 9},  {16 + 6 + 16, 12}, {12 + 8, 17}, {5, 23},     {23, 8},
                     {20, 33}, {4 + 18 + 12, 25},  {20 + 4 + 16, 13}, {16, 18},     {16, 15},    {16, 30},
                     {13, 31}, {28, 32}, {12, 34}};
    uint32_t start = 0;
    MdlTestLog log;
    for (const auto& s : kSections) {
        // Every cut from the section's first byte up to, but not including, its last is tried.
        for (uint32_t cut = start; cut < start + s.size; ++cut) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut);
            MdlBytes part;
            part.Raw(chunk.bytes.data(), cut);
            EXPECT_EQ(s.code, Read(part).code);
        }
        start += s.size;
    }
    // The lengths must account for the whole chunk; otherwise the table is out of step with the
    // writer.
    EXPECT_EQ(chunk.Size(), start);
}

}  // namespace
