/*
 * Builds a small shipped model file inside a RIFF form, hands it to DnBloatFile with the fixture's
 * archive set as the default, and checks which streams of the file's entry exist afterwards. A
 * kind 2 form finishes in one call. A kind 5 form returns a pending pointer and needs a second
 * call through the same slot before its UI impostor stream appears. With a null slot, one call
 * does all the work.
 */
#include "DnLocal.h"
#include "File.h"
#include "FileCloseWait.h"
#include "MdlDecompBloat.h"
#include "MdlFileWriter.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>

namespace {

// The download hands model files to the model module's bloat, which writes
// the working streams of the file's own entry in the default archive.
class DnBloatModel : public TempFolderTest {
protected:
    DnBloatModel() : TempFolderTest(L"DnBloatModel") {}
    HArchive archive = nullptr;
    void SetUp() override {
        TempFolderTest::SetUp();
        // The archive sits in the test's temporary folder and is opened for writing; it becomes
        // the default so that FileExistsId(0, ...) sees what the bloat writes.
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
    }
    void TearDown() override {
        // A failed open in SetUp leaves the handle null, so the close is skipped.
        if (archive)
            CloseFileAndWait(archive);
        TempFolderTest::TearDown();
    }
    // Chunk 3001 carries model data with one bone track and one sequence, and chunk 4003 carries
    // three bytes. Only the form kind changes between calls.
    static std::vector<uint8_t> Shipped(uint32_t kind) {
        MdlModelData d;
        d.flags = kMdlDataTracks;
        d.tracks = {MdlBoneTrack()};
        d.sequences = {{0, 1, 0, 100}};
        MdlBytes data = MdlShippedData(d);
        HRiff riff = RiffCreate(kind);
        Array<uint8_t>* chunk = RiffBeginChunk(riff, 3001);
        memcpy(chunk->Grow(data.Size()), data.bytes.data(), data.Size());
        RiffEndChunk(riff, 3001);
        chunk = RiffBeginChunk(riff, 4003);
        memcpy(chunk->Grow(3), "ui!", 3);
        RiffEndChunk(riff, 4003);
        Array<uint8_t> all;
        RiffWrite(riff, &all);
        HandleClose(riff);
        return std::vector<uint8_t>(all.begin(), all.end());
    }
};

TEST_F(DnBloatModel, ModelsAreBloatedIntoTheirStreams) {
    std::vector<uint8_t> two = Shipped(2);
    // Starting at 7 rather than 0 proves that the call itself writes the zero.
    uint32_t failed = 7;
    Array<uint8_t> form;
    void* slot = nullptr;
    // A null return means finished, with form left empty and the slot untouched.
    EXPECT_EQ(nullptr, DnBloatFile(0x5101, uint32_t(two.size()), two.data(), &failed, &form, &slot));
    EXPECT_EQ(0u, failed);
    EXPECT_EQ(0u, form.Count());
    EXPECT_EQ(nullptr, slot);
    EXPECT_TRUE(FileExistsId(0, 0x5101, kMdlStreamBloatedModel));
    EXPECT_TRUE(FileExistsId(0, 0x5101, kMdlStreamCollision));
    EXPECT_FALSE(FileExistsId(0, 0x5101, kMdlStreamUiImpostor));

    // Kind 5 goes on over a second call through the slot.
    std::vector<uint8_t> five = Shipped(5);
    // A non-null return means work remains. The same slot must be passed again to finish it.
    void* pending = DnBloatFile(0x5102, uint32_t(five.size()), five.data(), &failed, &form, &slot);
    EXPECT_NE(nullptr, pending);
    EXPECT_EQ(0u, failed);
    EXPECT_TRUE(FileExistsId(0, 0x5102, kMdlStreamBloatedModel));
    EXPECT_FALSE(FileExistsId(0, 0x5102, kMdlStreamUiImpostor));
    EXPECT_EQ(nullptr, DnBloatFile(0x5102, uint32_t(five.size()), five.data(), &failed, &form, &slot));
    EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(0u, failed);
    EXPECT_TRUE(FileExistsId(0, 0x5102, kMdlStreamUiImpostor));

    // Without a slot of the caller's, one call does it all.
    EXPECT_EQ(nullptr, DnBloatFile(0x5103, uint32_t(five.size()), five.data(), &failed, &form, nullptr));
    EXPECT_TRUE(FileExistsId(0, 0x5103, kMdlStreamUiImpostor));
}

}  // namespace
