/*
 * Tests the model loader and its bloat step against a temporary archive and folder. Most tests
 * build RIFF containers with the test writers and store them either in archive streams by id or as
 * disk files. Stream 0 holds the shipped form, and streams 2 and 11 receive what the bloat writes.
 * The tests then load, open or bloat the models and compare streams, chunks, loaded fields and log
 * lines. The MdlLoad fixture gives every test a fresh default archive and flushes the model cache
 * afterwards; MdlCombine adds helpers for animation files that a model's list merges into its
 * sequence table.
 */
#include "FileCloseWait.h"
#include "MdlDecompBloat.h"
#include "MdlFileWriter.h"
#include "MdlLoad.h"
#include "MdlRiffWriter.h"
#include "MdlTestLog.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <map>

namespace {

// A container of the given kind with chunks as given.
MdlBytes Container(uint32_t kind, const std::map<uint32_t, MdlBytes>& chunks) {
    // Only swaps the argument order so call sites can give the kind first; the std::map hands the
    // chunks over in ascending id order.
    return MdlRiffContainer(chunks, kind);
}

// A name list: shipped with its leading 1, working without.
MdlBytes Names(const std::vector<std::wstring>& names, bool shipped) {
    MdlBytes b;
    // ChunkMapping checks that the bloat strips this leading 1. Shipped {L"tex"} is U32 1, U32 1,
    // "tex"; working {L"tex"} is U32 1, "tex".
    if (shipped)
        b.U32(1);
    b.U32(uint32_t(names.size()));
    for (const auto& n : names)
        b.Wide(n.c_str());
    return b;
}

// The least model data: one sequence of the id, one bone track.
MdlModelData Data(std::vector<MdlSequenceRecord> sequences = {{0, 1, 0, 100}}) {
    // The tests use the record fields this way: the first is the source index (0 for the model
    // itself, 1 for the first listed file), the second is the sequence id and the fourth is the
    // end. RoundTrip reads end 30 back from {0, 2, 10, 30}.
    MdlModelData d;
    d.flags = kMdlDataTracks;
    // An animation file with a second track is refused against this single track as another
    // skeleton.
    d.tracks = {MdlBoneTrack()};
    d.sequences = sequences;
    return d;
}

std::wstring IdName(uint32_t id) {
    // The four-wide-character buffer is filled by FileIdToName; DisplayNames shows
    // ModelDisplayName turning such a name back into hex, so tests pass ids wherever a model name
    // is taken.
    wchar_t name[4];
    FileIdToName(id, name);
    return name;
}

// Gives each test its own temp folder and a writable archive in it; the helpers write and read
// that archive's streams by id.
class MdlLoad : public TempFolderTest {
protected:
    MdlLoad() : TempFolderTest(L"MdlLoadTest") {}
    // Stays null if opening fails, so TearDown skips the close.
    HArchive archive = nullptr;

    void SetUp() override {
        TempFolderTest::SetUp();
        // Made the default so that calls with archive 0, and the loader's lookups by id name,
        // reach this file in the temp folder.
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
    }
    void TearDown() override {
        // Cached models are dropped before the archive closes, so no entry from one test is found
        // by the next; LoadingTwiceReadsNothing shows that the cache answers without reading.
        ModelCacheFlush();
        if (archive)
            CloseFileAndWait(archive);
        TempFolderTest::TearDown();
    }
    void Put(uint32_t id, uint32_t stream, const MdlBytes& bytes) {
        HFile file = FileOpenArchiveId(0, id, stream, kFileWrite, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.bytes.data(), bytes.Size());
        HandleClose(file);
    }
    bool Has(uint32_t id, uint32_t stream) { return FileExistsId(0, id, stream); }
    std::vector<uint8_t> Get(uint32_t id, uint32_t stream) {
        // An absent stream gives an empty vector, which Chunk and HasChunk then treat as no
        // container.
        HFile file = FileOpenArchiveId(0, id, stream, kFileRead, nullptr);
        if (!file)
            return {};
        uint32_t size = 0;
        const void* data = FileReadAll(file, &size);
        // Copied out so that the buffer from FileReadAll can be freed before returning.
        std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        FileFreeData(file, data);
        HandleClose(file);
        return bytes;
    }
    // The chunk of a stored container, or empty when absent.
    std::vector<uint8_t> Chunk(uint32_t id, uint32_t stream, uint32_t chunk) {
        std::vector<uint8_t> bytes = Get(id, stream);
        // Anything that is not a RIFF container, including an empty stream, reads as no chunk.
        if (!RiffIdentify(uint32_t(bytes.size()), bytes.data()))
            return {};
        HRiff riff = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
        uint32_t size = 0;
        const uint8_t* data = static_cast<const uint8_t*>(RiffFindChunk(riff, chunk, &size));
        // A missing chunk leaves data null and size 0, so out is empty; only a found chunk is
        // released.
        std::vector<uint8_t> out(data, data + size);
        if (data)
            RiffReleaseChunk(riff, chunk);
        HandleClose(riff);
        return out;
    }
    bool HasChunk(uint32_t id, uint32_t stream, uint32_t chunk) {
        std::vector<uint8_t> bytes = Get(id, stream);
        if (!RiffIdentify(uint32_t(bytes.size()), bytes.data()))
            return false;
        HRiff riff = RiffOpen(0, uint32_t(bytes.size()), bytes.data());
        // A null size pointer only asks whether the chunk exists.
        bool has = RiffFindChunk(riff, chunk, nullptr) != nullptr;
        if (has)
            RiffReleaseChunk(riff, chunk);
        HandleClose(riff);
        return has;
    }
    int Bloat(uint32_t id) {
        std::vector<uint8_t> shipped = Get(id, 0);
        // A null slot makes ModelBloatFile do all its work in one call (see
        // KindFiveBloatsOverTwoCalls). It returns 1 in the passing tests and 0 when a chunk failed
        // to convert.
        return ModelBloatFile(id, uint32_t(shipped.size()), shipped.data(), nullptr);
    }
    void WriteDisk(const wchar_t* name, const MdlBytes& bytes) {
        // Make writes under the temp folder, and Path gives the loader the same full path.
        Make(name, std::string(bytes.bytes.begin(), bytes.bytes.end()));
    }
};

TEST_F(MdlLoad, DisplayNames) {
    wchar_t out[16];
    ModelDisplayName(IdName(0x12ab).c_str(), out, 16);
    // 0x12ab gets six hex digits with zero padding, 0x1234567 gets seven, and a name that is not
    // an id passes through unchanged.
    EXPECT_STREQ(L"0x0012ab", out);
    ModelDisplayName(IdName(0x1234567).c_str(), out, 16);
    EXPECT_STREQ(L"0x1234567", out);
    ModelDisplayName(L"a\\b.mdl", out, 16);
    EXPECT_STREQ(L"a\\b.mdl", out);
}

TEST_F(MdlLoad, FirstOpenBloatsAndLaterOpensReadTheWorkingStream) {
    const uint32_t id = 0x4101;
    Put(id, 0, Container(2, {{3001, MdlShippedData(Data())}}));
    // With the no-bloat flag, an id that was never bloated cannot open, and nothing is written to
    // stream 2.
    EXPECT_EQ(nullptr, ModelFileOpen(IdName(id).c_str(), kMdlOpenNoBloat | kFileRead));
    EXPECT_FALSE(Has(id, 2));
    // A plain open first bloats stream 0 into streams 2 and 11.
    HFile file = ModelFileOpen(IdName(id).c_str(), kFileRead);
    ASSERT_TRUE(file);
    HandleClose(file);
    EXPECT_TRUE(Has(id, 2));
    EXPECT_TRUE(Has(id, 11));
    // The shipped stream is not read again: spoiling it changes nothing.
    Put(id, 0, MdlBytes().U32(0));
    file = ModelFileOpen(IdName(id).c_str(), kMdlOpenNoBloat | kFileRead);
    ASSERT_TRUE(file);
    HandleClose(file);
    EXPECT_EQ(MdlWorkingData(Data()).bytes, Chunk(id, 2, 4001));
}

TEST_F(MdlLoad, MissingFilesAreLogged) {
    MdlTestLog log;
    EXPECT_EQ(nullptr, ModelFileOpen(IdName(0x4102).c_str(), kFileRead));
    EXPECT_EQ(1, log.Count(L"Model: file '0x004102' could not be opened (2)", 2));
    EXPECT_EQ(nullptr, ModelFileOpen(Path(L"none.mdl").c_str(), kFileRead));
    EXPECT_EQ(1, log.Count(L"none.mdl' could not be opened", 2));
    // The no-bloat open of a missing disk file adds no line: across all three opens the count
    // stays at 2.
    EXPECT_EQ(nullptr, ModelFileOpen(Path(L"none.mdl").c_str(), kMdlOpenNoBloat));
    EXPECT_EQ(2, log.Count(L"could not be opened"));
}

TEST_F(MdlLoad, DiskModelsAreNeverBloatedAndCarryTheirFlag) {
    // A shipped container on the disk is read as it is: no working chunks.
    WriteDisk(L"shipped.mdl", Container(2, {{3000, MdlShippedGeometry(MdlGeometry())}}));
    // A disk file whose 4000 chunk cannot be read is also accepted with empty contents and without
    // a rebloat attempt.
    WriteDisk(L"bad.mdl", Container(2, {{4000, MdlBytes().U32(38).U32(0)}}));
    for (const wchar_t* name : {L"shipped.mdl", L"bad.mdl"}) {
        SCOPED_TRACE(name);
        ModelGeometry* g = nullptr;
        ModelData* d = nullptr;
        MdlTestLog log;
        ModelFileLoad(Path(name).c_str(), &g, &d, nullptr);
        ASSERT_TRUE(g && d);
        // The flags hold exactly kMdlGeoDiskPath and nothing else.
        EXPECT_EQ(uint32_t(kMdlGeoDiskPath), g->flags);
        EXPECT_TRUE(g->geosets.Empty());
        EXPECT_TRUE(d->sequences.Empty());
        EXPECT_EQ(0, log.Count(L"rebloating"));
    }
    // Disk loads never write working streams into the archive.
    EXPECT_FALSE(Has(0x4103, 2));
}

TEST_F(MdlLoad, LoadingTwiceReadsNothing) {
    MdlWorkingGeometry w;
    WriteDisk(L"m.mdl", Container(2, {{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(Data())}}));
    ModelGeometry* g1 = nullptr;
    ModelData* d1 = nullptr;
    ModelFileLoad(Path(L"m.mdl").c_str(), &g1, &d1, nullptr);
    ASSERT_TRUE(g1 && d1);
    EXPECT_EQ(1u, d1->sequences.Count());
    // Cache keys ignore case: the upper-case path matches, and another name does not.
    EXPECT_TRUE(ModelCacheContains(kMdlEntryData, Path(L"M.MDL").c_str()));
    EXPECT_TRUE(ModelCacheContains(kMdlEntryGeometry, Path(L"m.mdl").c_str()));
    EXPECT_FALSE(ModelCacheContains(kMdlEntryData, Path(L"n.mdl").c_str()));
    // Deleted so that a second load can only succeed from the cache.
    DeleteFileW(Path(L"m.mdl").c_str());
    MdlTestLog log;
    ModelGeometry* g2 = nullptr;
    ModelData* d2 = nullptr;
    ModelFileLoad(Path(L"M.mdl").c_str(), &g2, &d2, nullptr);  // names compare without case
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(d1, d2);
    // An open of the deleted file would have logged "could not be opened", so the empty log shows
    // that the cache answered.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MdlLoad, StaleModelDataIsRebloatedAndReadAgain) {
    const uint32_t id = 0x4104;
    Put(id, 0, Container(2, {{3001, MdlShippedData(Data({{0, 5, 0, 10}}))}}));
    MdlModelData stale = Data();
    // The working copy in stream 2 carries format 37, and stream 0 carries sequence id 5 instead
    // of 1, so the result tells which source was read.
    stale.format = 37;
    Put(id, 2, Container(2, {{4001, MdlWorkingData(stale)}}));
    MdlTestLog log;
    ModelData* d = nullptr;
    ModelFileLoad(IdName(id).c_str(), nullptr, &d, nullptr);
    ASSERT_TRUE(d);
    // The load of stream 2 fails and is logged once, and then one rebloat from stream 0 replaces
    // it.
    EXPECT_EQ(1, log.Count(L"Model: load failed on '0x004104' (6)", 2));
    EXPECT_EQ(1, log.Count(L"Model: rebloating '0x004104'", 1));
    ASSERT_EQ(1u, d->sequences.Count());
    EXPECT_EQ(5u, d->sequences[0].id);
}

TEST_F(MdlLoad, AbsentWorkingChunksAreNoErrorAndOtherKindsAreRefused) {
    // A kind 5 container with no chunks loads silently; kind 3 is refused with one line naming the
    // file.
    WriteDisk(L"empty.mdl", Container(5, {}));
    WriteDisk(L"map.mdl", Container(3, {}));
    MdlTestLog log;
    ModelGeometry* g = nullptr;
    ModelData* d = nullptr;
    ModelFileLoad(Path(L"empty.mdl").c_str(), &g, &d, nullptr);
    EXPECT_TRUE(log.Lines().empty());
    ModelFileLoad(Path(L"map.mdl").c_str(), &g, &d, nullptr);
    EXPECT_EQ(1, log.Count(L"Model: invalid model file '", 2));
    EXPECT_EQ(1, log.Count(L"map.mdl'", 2));
}

// The impostor-allowed flag stays only on a model big enough: more than
// 299 lowest-detail indices or more than one part, and bounds whose second
// and third values lie at least 2 apart.
TEST_F(MdlLoad, ImpostorRule) {
    // Each case gives the lowest-detail index count per geoset, the geoset count, the two bound
    // values that vary, and whether the flag survives.
    static const struct {
        uint32_t indices, geosets;
        float b, c;
        bool kept;
    } kCases[] = {
        {299, 1, 10, 0, false}, {300, 1, 10, 0, true}, {300, 1, 10, 8.5f, false}, {300, 1, 0, 2, true},
        {3, 2, 10, 0, true},    {3, 2, 1, 0, false},
    };
    int n = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(n);
        MdlWorkingGeometry w;
        w.shipped.flags = kMdlGeoGeosets;
        w.shipped.materialsA = {{}};
        w.geosetCount = c.geosets;
        for (uint32_t k = 0; k < c.geosets; ++k) {
            MdlWorkingGeoset g;
            // Each geoset gets c.indices zero indices at level 0, one vertex and 24 zero bytes of
            // vertex data.
            g.levels[0].assign(c.indices, 0);
            g.vertexCount = 1;
            g.vertices.assign(24, 0);
            w.shipped.geosets.Add(MdlWorkingGeosetBytes(g));
        }
        MdlModelData d = Data();
        // Bit 0x0002 is set before writing; kept says whether the load leaves kMdlDataImpostor
        // set.
        d.flags |= 0x0002;
        // In the third case, 10 and 8.5 lie 1.5 apart, below 2, so the flag is lost even with 300
        // indices. The fourth case, 0 and 2, lies exactly 2 apart and keeps it.
        d.bounds = {{0, 1, c.b, c.c}};
        std::wstring name = L"imp" + std::to_wstring(n++) + L".mdl";
        WriteDisk(name.c_str(), Container(2, {{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}}));
        ModelGeometry* geometry = nullptr;
        ModelData* data = nullptr;
        ModelFileLoad(Path(name.c_str()).c_str(), &geometry, &data, nullptr);
        ASSERT_TRUE(data);
        EXPECT_EQ(c.kept, (data->flags & kMdlDataImpostor) != 0);
    }
}

TEST_F(MdlLoad, AnimationFilesAreLoadedWithTheModel) {
    WriteDisk(L"anim.mdl", Container(2, {{4001, MdlWorkingData(Data({{0, 7, 0, 1}}))}}));
    WriteDisk(L"none.mdl", Container(2, {}));
    MdlModelData own = Data();
    // Source 1 points this only sequence at the first file in the working list chunk 4008, here
    // anim.mdl.
    own.sequences[0].source = 1;
    WriteDisk(L"model.mdl", Container(2, {{4008, Names({L"anim.mdl"}, false)}, {4001, MdlWorkingData(own)}}));
    // none.mdl is a container without chunks, hence without sequences.
    WriteDisk(L"bad.mdl", Container(2, {{4008, Names({L"none.mdl"}, false)}, {4001, MdlWorkingData(own)}}));
    ModelData* d = nullptr;
    ModelFileLoad(Path(L"model.mdl").c_str(), nullptr, &d, nullptr);
    ASSERT_TRUE(d);
    ASSERT_EQ(1u, d->animEntries.Count());
    ASSERT_TRUE(d->animEntries[0]);
    // The entry is anim.mdl's own loaded data, with id 7, and it is cached under its own path.
    EXPECT_EQ(7u, d->animEntries[0]->sequences[0].id);
    EXPECT_TRUE(ModelCacheContains(kMdlEntryData, Path(L"anim.mdl").c_str()));
    // A listed file without sequences fails the whole model data (code 4).
    MdlTestLog log;
    ModelData* bad = nullptr;
    ModelFileLoad(Path(L"bad.mdl").c_str(), nullptr, &bad, nullptr);
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->sequences.Empty());
    // Read twice: the failure makes the loader read the model data again.
    EXPECT_EQ(2, log.Count(L"none.mdl' (2)", 2));
    EXPECT_EQ(1, log.Count(L"Model: rebloating '", 1));
    // After the failure, the data keeps this first bound value; RoundTrip sees the same value in a
    // bound it never wrote.
    EXPECT_EQ(36.0f, bad->bounds[0][0]);
}

TEST_F(MdlLoad, AnimationFilesOfAnotherSkeletonAreRefused) {
    // The pose reads bone j of every source: two bones against one.
    MdlModelData anim = Data({{0, 7, 0, 1}});
    // A second bone track makes the animation's track count differ from the model's single track.
    anim.tracks.push_back(MdlBoneTrack());
    WriteDisk(L"anim2.mdl", Container(2, {{4001, MdlWorkingData(anim)}}));
    MdlModelData own = Data();
    own.sequences[0].source = 1;
    WriteDisk(L"model2.mdl", Container(2, {{4008, Names({L"anim2.mdl"}, false)}, {4001, MdlWorkingData(own)}}));
    MdlTestLog log;
    ModelData* d = nullptr;
    ModelFileLoad(Path(L"model2.mdl").c_str(), nullptr, &d, nullptr);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->sequences.Empty());
    // The refusal empties the tracks as well as the sequences.
    EXPECT_TRUE(d->tracks.Empty());
    EXPECT_LE(1, log.Count(L"anim2.mdl' (2)", 2));
}

// Names from a model's own lists never reach other files: a model from the
// archive may name archive entries only, a model on the disk only paths
// inside its folder.
TEST_F(MdlLoad, AnimationNamesUsedAsPathsAreChecked) {
    WriteDisk(L"anim.mdl", Container(2, {{4001, MdlWorkingData(Data({{0, 7, 0, 1}}))}}));
    MdlModelData own = Data();
    // Each name climbs out of the folder, is absolute, names a share, starts at the root or names
    // a drive.
    static const wchar_t* kRefused[] = {L"..\\anim.mdl", L"sub\\..\\anim.mdl", L"C:\\anim.mdl", L"\\\\host\\share\\a.mdl",
                                        L"\\anim.mdl", L"C:anim.mdl"};
    int n = 0;
    for (const wchar_t* name : kRefused) {
        SCOPED_TRACE(testing::Message() << n);
        std::wstring model = L"r" + std::to_wstring(n++) + L".mdl";
        WriteDisk(model.c_str(), Container(2, {{4008, Names({name}, false)}, {4001, MdlWorkingData(own)}}));
        MdlTestLog log;
        ModelData* d = nullptr;
        ModelFileLoad(Path(model.c_str()).c_str(), nullptr, &d, nullptr);
        EXPECT_TRUE(d->sequences.Empty());
        EXPECT_EQ(2, log.Count(L"refused", 2));  // the first read and the second
    }
    // A model from the archive naming a disk file.
    const uint32_t id = 0x4105;
    // The archive model lists a full disk path; it is refused, and the disk file never enters the
    // cache.
    Put(id, 2, Container(2, {{4008, Names({Path(L"anim.mdl")}, false)}, {4001, MdlWorkingData(own)}}));
    MdlTestLog log;
    ModelData* d = nullptr;
    ModelFileLoad(IdName(id).c_str(), nullptr, &d, nullptr);
    EXPECT_TRUE(d->sequences.Empty());
    EXPECT_LE(1, log.Count(L"refused", 2));
    EXPECT_FALSE(ModelCacheContains(kMdlEntryData, Path(L"anim.mdl").c_str()));
}

TEST_F(MdlLoad, StringLists) {
    MdlBytes malformed = Names({L"ab", L"cd"}, false);
    // wchar_t is two bytes here, so dropping two bytes removes exactly the final terminator.
    malformed.bytes.resize(malformed.Size() - 2);  // the last NUL
    MdlBytes bytes = Container(2, {{4005, Names({L"first", L"", L"third"}, false)}, {4006, malformed}});
    HRiff riff = RiffOpen(0, bytes.Size(), bytes.bytes.data());
    ModelStringList list;
    ModelReadStringList(riff, 4005, &list.count, &list.strings);
    // The empty middle string still counts as an entry.
    ASSERT_EQ(3u, list.count);
    EXPECT_STREQ(L"first", list.strings[0]);
    EXPECT_STREQ(L"", list.strings[1]);
    EXPECT_STREQ(L"third", list.strings[2]);
    ModelFreeStringList(&list);
    MdlTestLog log;
    // A list whose last string runs off the end of its chunk, and an absent chunk, both give count
    // 0 and a null array.
    for (uint32_t chunk : {4006u, 4013u}) {
        ModelReadStringList(riff, chunk, &list.count, &list.strings);
        EXPECT_EQ(0u, list.count);
        EXPECT_EQ(nullptr, list.strings);
    }
    HandleClose(riff);
}

// ---- The bloat ----

TEST_F(MdlLoad, OnlyModelKindsAreBloated) {
    const uint32_t id = 0x4201;
    // Kind 3 is not bloated: Bloat still returns 1 but writes neither stream.
    Put(id, 0, Container(3, {{3001, MdlShippedData(Data())}}));
    EXPECT_EQ(1, Bloat(id));
    EXPECT_FALSE(Has(id, 2));
    EXPECT_FALSE(Has(id, 11));
}

TEST_F(MdlLoad, ChunkMapping) {
    const uint32_t id = 0x4202;
    MdlGeometry g;
    g.flagWord = 0x1234;
    MdlModelData d = Data();
    d.flagWord = 0x5678;
    d.bounds = {{0, 1, 2, 3}, {1, 4, 5, 6}};
    MdlBytes collision, obstacles, versioned;
    // collision, obstacles and versioned are opaque payloads; the test only checks that they reach
    // the working streams byte for byte.
    collision.U32(2).U32(1).Zeros(16);
    obstacles.U32(1).U32(1).U32(3).U32(1).Zeros(16);
    versioned.U32(1).U32(0xAB);
    Put(id, 0, Container(2, {{3000, MdlShippedGeometry(g)},
                             {3001, MdlShippedData(d)},
                             {3002, collision},
                             {3003, Names({L"tex"}, true)},
                             {3004, Names({L"snd", L"att"}, true)},
                             {3006, versioned},
                             {3007, obstacles},
                             {3008, Names({L"mat"}, true)},
                             {3009, Names({L"x"}, true)}}));
    EXPECT_EQ(1, Bloat(id));
    // Shipped lists 3003, 3004, 3008 and 3009 become 4005, 4006, 4013 and 4014 in stream 2 without
    // their leading 1.
    EXPECT_EQ(Names({L"tex"}, false).bytes, Chunk(id, 2, 4005));
    EXPECT_EQ(Names({L"snd", L"att"}, false).bytes, Chunk(id, 2, 4006));
    EXPECT_EQ(Names({L"mat"}, false).bytes, Chunk(id, 2, 4013));
    EXPECT_EQ(Names({L"x"}, false).bytes, Chunk(id, 2, 4014));
    EXPECT_EQ(versioned.bytes, Chunk(id, 2, 4009));
    // 3000 becomes an 84-byte 4000, 3001 becomes 4001, and 3006 is copied unchanged to 4009.
    EXPECT_EQ(84u, Chunk(id, 2, 4000).size());
    EXPECT_EQ(MdlWorkingData(d).bytes, Chunk(id, 2, 4001));
    // With no shipped 3005 list, there is no 4008 list.
    EXPECT_FALSE(HasChunk(id, 2, 4008));
    // Stream 11 gets 4012, built from 1, the geometry flag word and the data flag word.
    EXPECT_EQ(MdlBytes().U32(1).U32(0x1234).U32(0x5678).bytes, Chunk(id, 11, 4012));
    EXPECT_EQ(collision.bytes, Chunk(id, 11, 4004));
    MdlBytes bounds;
    // After a leading 1 and the count 2, bound {0, 1, 2, 3} is written as U32 0 and floats 1, 2,
    // 3, and the second bound follows the same way.
    bounds.U32(1).U32(2).U32(0).F32(1).F32(2).F32(3).U32(1).F32(4).F32(5).F32(6);
    EXPECT_EQ(bounds.bytes, Chunk(id, 11, 4007));
    EXPECT_EQ(obstacles.bytes, Chunk(id, 11, 4011));
    // Stream 2 keeps the shipped kind; stream 11 is always kind 2.
    EXPECT_EQ(2u, RiffIdentify(uint32_t(Get(id, 2).size()), Get(id, 2).data()));
}

TEST_F(MdlLoad, FailedConversionsAreReportedAndWrittenEmpty) {
    const uint32_t id = 0x4203;
    MdlBytes names;
    // The list starts with 2 where the shipped form has 1, so its conversion fails; size 8 in the
    // log is these two words.
    names.U32(2).U32(0);
    MdlModelData d = Data();
    Put(id, 0, Container(2, {{3003, names}, {3001, MdlShippedData(d)}, {3007, MdlBytes().U32(1)}}));
    MdlTestLog log;
    // The failure makes Bloat return 0 and logs the chunk with a checksum line, yet the rest is
    // still written.
    EXPECT_EQ(0, Bloat(id));
    EXPECT_EQ(1, log.Count(L"Model Decomp failed on '0x004203' chunk 3003 size 8 flags 0", 2));
    EXPECT_EQ(1, log.Count(L"checksum ", 2));
    EXPECT_FALSE(HasChunk(id, 2, 4005));
    // Everything else is written, in both streams.
    EXPECT_TRUE(HasChunk(id, 2, 4001));
    EXPECT_TRUE(HasChunk(id, 11, 4012));
    // A 3007 chunk of 4 bytes is accepted and gives no 4011; no bounds, no 4007.
    EXPECT_FALSE(HasChunk(id, 11, 4011));
    EXPECT_FALSE(HasChunk(id, 11, 4007));
}

// A checksum over "abc" as the report computes it.
TEST_F(MdlLoad, ReportChecksum) {
    const uint32_t id = 0x4204;
    MdlBytes abc;
    // Three raw bytes form no valid list, so chunk 3004 fails and its checksum is logged.
    abc.Raw("abc", 3);
    Put(id, 0, Container(2, {{3004, abc}}));
    MdlTestLog log;
    EXPECT_EQ(0, Bloat(id));
    EXPECT_EQ(1, log.Count(L"checksum 105abcf6", 2));
}

class MdlCombine : public MdlLoad {
protected:
    // An animation file in the archive: its working model data in stream
    // 2, its shipped file (with a list of its own) in stream 0.
    void Anim(uint32_t id, const MdlModelData& d, const std::vector<std::wstring>& list = {}) {
        MdlBytes shipped = MdlShippedData(d);
        std::map<uint32_t, MdlBytes> chunks = {{3001, shipped}};
        // A non-empty list adds the animation file's own shipped 3005 chunk.
        if (!list.empty())
            chunks[3005] = Names(list, true);
        Put(id, 0, Container(2, chunks));
        // Bloated at once so that its stream 2 exists when the model's bloat combines it.
        ASSERT_EQ(1, Bloat(id));
    }
    void Model(uint32_t id, const MdlModelData& d, const std::vector<std::wstring>& list) {
        // Only stream 0 is written; the test bloats the model itself after setting up its sources.
        Put(id, 0, Container(2, {{3001, MdlShippedData(d)}, {3005, Names(list, true)}}));
    }
    std::vector<uint8_t> Sequences(uint32_t id) {
        std::vector<uint8_t> chunk = Chunk(id, 2, 4001);
        // Shorter chunks give an empty result; the record count is the 32-bit word at offset 24.
        if (chunk.size() < 88)
            return {};
        uint32_t n;
        // Records are 23 bytes each and sit at the end of the chunk, so n records start 23 * n
        // bytes before it.
        memcpy(&n, &chunk[24], 4);
        // With no other sections than the track and events.
        return std::vector<uint8_t>(chunk.end() - 23 * n, chunk.end());
    }
};

TEST_F(MdlCombine, EarliestSourceKeepsAnIdWithAllItsVariants) {
    MdlModelData a = Data({{0, 3, 0, 1}, {0, 7, 0, 10}, {0, 7, 0, 11}});
    MdlModelData b = Data({{0, 7, 0, 20}, {0, 8, 0, 1}});
    Anim(0x4301, a);
    Anim(0x4302, b);
    Model(0x4300, Data({{0, 3, 0, 5}}), {IdName(0x4301), IdName(0x4302)});
    MdlTestLog log;
    EXPECT_EQ(1, Bloat(0x4300));
    // The model's own id 3 comes first. a adds both of its id 7 variants as source 1 and loses its
    // id 3. b's id 7 loses to a's, which leaves only b's id 8, as source 2.
    MdlModelData expected = Data({{0, 3, 0, 5}, {1, 7, 0, 10}, {1, 7, 0, 11}, {2, 8, 0, 1}});
    EXPECT_EQ(MdlWorkingData(expected).bytes, Chunk(0x4300, 2, 4001));
    EXPECT_EQ(MdlBytes().U32(2).Wide(IdName(0x4301).c_str()).Wide(IdName(0x4302).c_str()).bytes,
              Chunk(0x4300, 2, 4008));
}

TEST_F(MdlCombine, EventsAreMergedAndRebased) {
    MdlModelData a = Data({{0, 4, 0, 1, 1, 3}});
    a.flags |= kMdlDataEvents;
    a.events = {{1, 10}, {2, 11}, {3, 12}};
    Anim(0x4311, a);
    MdlModelData own = Data({{0, 2, 0, 1, 0, 1}, {0, 9, 0, 1, 1, 1}});
    own.flags |= kMdlDataEvents;
    own.events = {{5, 50}, {6, 60}};
    Model(0x4310, own, {IdName(0x4311)});
    EXPECT_EQ(1, Bloat(0x4310));
    // Records sort by id, so the animation's id 4 lands between the model's ids 2 and 9. The event
    // fields of id 9 shift from 1, 1 to 3, 3 against the merged table {5, 50}, {2, 11}, {3, 12}.
    MdlModelData expected = Data({{0, 2, 0, 1, 0, 1}, {1, 4, 0, 1, 1, 3}, {0, 9, 0, 1, 3, 3}});
    expected.flags |= kMdlDataEvents;
    expected.events = {{5, 50}, {2, 11}, {3, 12}};
    EXPECT_EQ(MdlWorkingData(expected).bytes, Chunk(0x4310, 2, 4001));
}

TEST_F(MdlCombine, FilesThatDoNotMatchAreSkipped) {
    MdlModelData skeleton = Data({{0, 7, 0, 1}});
    skeleton.skeleton = 1;
    MdlModelData tracks = Data({{0, 7, 0, 1}});
    tracks.tracks.push_back(MdlBoneTrack());
    MdlModelData vis = Data({{0, 7, 0, 1}});
    vis.visibility = 1;
    // Each animation differs in one respect: its skeleton value, its track count or its visibility
    // value. 0x4329 has no streams, and anim.mdl is no archive entry.
    Anim(0x4321, skeleton);
    Anim(0x4322, tracks);
    Anim(0x4323, vis);
    Model(0x4320, Data(), {IdName(0x4321), IdName(0x4322), IdName(0x4323), IdName(0x4329), L"anim.mdl"});
    MdlTestLog log;
    EXPECT_EQ(1, Bloat(0x4320));
    auto lines = log.Lines();
    std::vector<std::wstring> texts;
    for (const auto& l : lines)
        texts.push_back(l.text);
    // Each rejected file gives its reason and then a combine failure naming it, in list order. The
    // find message prints 0x4329 unpadded, while the failure pads it.
    std::vector<std::wstring> expected = {
        L"MdlBloat: Model signatures differ",    L"failed to combine skeleton 0x004321",
        L"MdlBloat: Animation counts differ",    L"failed to combine skeleton 0x004322",
        L"MdlBloat: Vis signatures differ",      L"failed to combine skeleton 0x004323",
        L"MdlBloat: unable to find anim file 0x4329", L"failed to combine skeleton 0x004329",
        L"MdlBloat: unable to find anim file anim.mdl", L"failed to combine skeleton anim.mdl",
    };
    EXPECT_EQ(expected, texts);
    // With every source skipped, no list chunk is written and the data is only the model's own.
    EXPECT_FALSE(HasChunk(0x4320, 2, 4008));
    EXPECT_EQ(MdlWorkingData(Data()).bytes, Chunk(0x4320, 2, 4001));
}

// Nested lists are followed depth first; a file that is already a source
// (itself, or a cycle) is skipped.
TEST_F(MdlCombine, NestedListsDepthFirstWithoutCycles) {
    // 0x4331 lists 0x4332 and itself, and 0x4332 lists the model.
    Anim(0x4331, Data({{0, 11, 0, 1}}), {IdName(0x4332), IdName(0x4331)});
    Anim(0x4332, Data({{0, 12, 0, 1}}), {IdName(0x4330)});
    Anim(0x4333, Data({{0, 13, 0, 1}}));
    Model(0x4330, Data(), {IdName(0x4331), IdName(0x4333)});
    MdlTestLog log;
    EXPECT_EQ(1, Bloat(0x4330));
    // The walk goes 0x4331, then its child 0x4332, then 0x4333. 0x4332's link back to 0x4330 and
    // 0x4331's link to itself are each logged once and skipped.
    EXPECT_EQ(MdlBytes().U32(3).Wide(IdName(0x4331).c_str()).Wide(IdName(0x4332).c_str()).Wide(IdName(0x4333).c_str())
                  .bytes,
              Chunk(0x4330, 2, 4008));
    EXPECT_EQ(1, log.Count(L"failed to combine skeleton 0x004331", 2));
    EXPECT_EQ(1, log.Count(L"failed to combine skeleton 0x004330", 2));  // the model itself
    // Sources are numbered 1 to 3 in walk order, after the model's own id 1 record.
    MdlModelData expected = Data({{0, 1, 0, 100}, {1, 11, 0, 1}, {2, 12, 0, 1}, {3, 13, 0, 1}});
    EXPECT_EQ(MdlWorkingData(expected).bytes, Chunk(0x4330, 2, 4001));
}

TEST_F(MdlCombine, SoundsMapOntoTheCombinedTable) {
    // Two variants of id 7 sort before the model's id 9, both as source 1.
    Anim(0x4341, Data({{0, 7, 0, 1}, {0, 7, 0, 2}}));
    MdlModelData own = Data({{0, 9, 0, 1}});
    own.flags |= kMdlDataSounds;
    MdlSoundRecord any, seven, missing;
    any.sequenceId = 0xd3bdf2c9;
    any.time = 12;
    seven.sequenceId = 7;
    seven.variant = 1;
    missing.sequenceId = 8;
    missing.variant = 2;
    // missing names id 8 variant 2, which no record has; it is logged with the model's display
    // name and dropped.
    own.sounds = {any, seven, missing};
    Model(0x4340, own, {IdName(0x4341)});
    MdlTestLog log;
    EXPECT_EQ(1, Bloat(0x4340));
    EXPECT_EQ(1, log.Count(L"Model (0x004340): Sound effect missing sequence 8:2", 2));
    MdlModelData expected = Data({{1, 7, 0, 1}, {1, 7, 0, 2}, {0, 9, 0, 1}});
    expected.flags |= kMdlDataSounds;
    any.time = 0;
    // In the expected bytes, seven comes before any, and any's time is 0.
    expected.sounds = {seven, any};
    expected.soundIndices = {1, 0x10000};
    EXPECT_EQ(MdlWorkingData(expected).bytes, Chunk(0x4340, 2, 4001));
}

TEST_F(MdlLoad, KindFiveBloatsOverTwoCalls) {
    const uint32_t id = 0x4401;
    MdlBytes image, extra;
    image.Raw("image", 5);
    extra.Raw("extra!", 6);
    // The 4003 and 4010 chunks go to streams 1 and 12 rather than into the working container.
    Put(id, 0, Container(5, {{3001, MdlShippedData(Data())}, {4003, image}, {4010, extra}}));
    std::vector<uint8_t> shipped = Get(id, 0);
    ModelBloatState* slot = nullptr;
    // With a slot, the first call writes stream 2 and leaves its state in the slot; stream 1 is
    // still absent.
    EXPECT_EQ(1, ModelBloatFile(id, uint32_t(shipped.size()), shipped.data(), &slot));
    EXPECT_NE(nullptr, slot);
    EXPECT_TRUE(Has(id, 2));
    EXPECT_FALSE(Has(id, 1));
    // The second call with the same slot writes streams 1 and 12 and sets the slot back to null.
    EXPECT_EQ(1, ModelBloatFile(id, uint32_t(shipped.size()), shipped.data(), &slot));
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(image.bytes, Get(id, 1));
    EXPECT_EQ(extra.bytes, Get(id, 12));
    EXPECT_EQ(5u, RiffIdentify(uint32_t(Get(id, 2).size()), Get(id, 2).data()));
    // Without a slot, one call does it all.
    const uint32_t other = 0x4402;
    Put(other, 0, Container(5, {{4003, image}}));
    EXPECT_EQ(1, Bloat(other));
    EXPECT_EQ(image.bytes, Get(other, 1));
    // Without a 4010 chunk, stream 12 is not written.
    EXPECT_FALSE(Has(other, 12));
}

// A model written by the test writer, bloated and loaded, gives what the
// writer described.
TEST_F(MdlLoad, RoundTrip) {
    const uint32_t id = 0x4501;
    MdlShippedGeoset s;
    s.indices = {0, 1, 2};
    s.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    s.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    s.texSets = 1;
    s.uv = {0, 0, 1, 0, 0, 1};
    s.groupCounts = {3};
    s.groupValues = {0};
    // The palette {4} goes with requiredBones 5, checked below.
    s.palette = {4};
    MdlGeometry g;
    g.flags = kMdlGeoGeosets | kMdlGeoCloth;
    g.materialsA = {{0, 0, 0, 0, 1}};
    g.stagesA = {{0, 0, 0, 1, 0, 0}};
    g.geosets.U32(1).Add(MdlShippedGeosetBytes(s));
    MdlClothPiece piece;
    piece.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    piece.indices = {0, 1, 2};
    piece.locked = 3;
    piece.values = {1, 2, 3};
    g.cloth = MdlShippedClothSection({piece});
    // Two records share id 2, so ModelDataSequenceRange for id 2 counts both.
    MdlModelData d = Data({{0, 2, 0, 10}, {0, 2, 10, 30}, {0, 6, 0, 5}});
    d.bounds = {{0, 10, 20, 30}};
    Put(id, 0, Container(2, {{3000, MdlShippedGeometry(g)}, {3001, MdlShippedData(d)},
                             {3003, Names({L"skin"}, true)}, {3004, Names({L"boom"}, true)}}));
    ModelGeometry* geometry = nullptr;
    ModelData* data = nullptr;
    MdlTestLog log;
    // Loading by id bloats stream 0 on the way, and no log lines appear.
    ModelFileLoad(IdName(id).c_str(), &geometry, &data, nullptr);
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_TRUE(geometry && data);
    ASSERT_EQ(1u, geometry->geosets.Count());
    EXPECT_EQ(0x0105u, geometry->geosets[0].head[5]);
    EXPECT_EQ(3u, geometry->geosets[0].head[1]);
    EXPECT_EQ(3u, geometry->geosets[0].head[3]);
    EXPECT_EQ(5u, geometry->requiredBones);
    EXPECT_EQ(1u, geometry->cloth.Count());
    EXPECT_EQ(0x02u, geometry->flags & 0x42);  // animated by its cloth; from the archive
    ASSERT_EQ(1u, geometry->textures.count);
    EXPECT_STREQ(L"skin", geometry->textures.strings[0]);
    EXPECT_EQ(3u, geometry->stagesA.op[0]);
    ASSERT_EQ(3u, data->sequences.Count());
    EXPECT_EQ(30u, data->sequences[1].end);
    // The one written bound {0, 10, 20, 30} reads back with 20 at index 1.
    EXPECT_EQ(20.0f, data->bounds[0][1]);
    EXPECT_EQ(36.0f, data->bounds[1][0]);
    ASSERT_EQ(1u, data->names.count);
    EXPECT_STREQ(L"boom", data->names.strings[0]);
    uint32_t first, count;
    ModelDataSequenceRange(data, 2, &first, &count);
    EXPECT_EQ(2u, count);
}

}  // namespace

namespace {

// More than 65535 sequences after combining: the sorted list is cut.
TEST_F(MdlCombine, TheCombinedTableIsCutAt65535Entries) {
    std::vector<MdlSequenceRecord> own, other;
    // The model has the 40000 even ids 2 to 80000 and the animation the 30000 odd ids 1 to 59999,
    // 70000 in all.
    for (uint32_t k = 0; k < 40000; ++k)
        own.push_back({0, 2 * k + 2, 0, 1});
    for (uint32_t k = 0; k < 30000; ++k)
        other.push_back({0, 2 * k + 1, 0, 1});
    Anim(0x4351, Data(other));
    Model(0x4350, Data(own), {IdName(0x4351)});
    MdlTestLog log;
    EXPECT_EQ(1, Bloat(0x4350));
    EXPECT_EQ(1, log.Count(L"skeleton exceeds maximum sequences after combination", 2));
    std::vector<uint8_t> chunk = Chunk(0x4350, 2, 4001);
    ASSERT_GE(chunk.size(), 88u);
    uint32_t count;
    memcpy(&count, &chunk[24], 4);
    EXPECT_EQ(65535u, count);
    // Ids 1 to 60000 interleave, then the model's own up to the cut.
    const uint8_t* last = chunk.data() + chunk.size() - 23;
    uint32_t id;
    memcpy(&id, last + 1, 4);
    EXPECT_EQ(2u * (65535 - 30000), id);
    EXPECT_EQ(0, last[0]);
    // The first record, 23 * 65535 bytes from the end, holds the animation's id 1.
    memcpy(&id, chunk.data() + chunk.size() - 23 * 65535 + 1, 4);
    EXPECT_EQ(1u, id);
}

}  // namespace
