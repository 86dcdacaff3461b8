/*
 * Tests IMdlDecompUnpackUiImpostor and MdlPlaceholderTexture against an archive that
 * MdlArchiveTest provides. The unpacker reads the container in a model's stream 0 and writes chunk
 * 4003 to stream 1 and chunk 4010 to stream 12. It returns 1 only when chunk 4003 is there, and 0
 * with nothing written otherwise. The placeholder is checked through the DDI callbacks on a
 * device, and a death test reopens the archive read-only to show that unpacking then asserts.
 */
#include "GrDdi.h"
#include "GrBackEndDouble.h"
#include "GrDevice.h"
#include "GrTex.h"
#include "LogWatch.h"
#include "MdlArchiveTest.h"
#include "MdlDecomp.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Logged in hex, so kModel + 2 appears as file 1236.
constexpr uint32_t kModel = 0x1234;

class MdlDecomp : public MdlArchiveTest {
protected:
    MdlDecomp() : MdlArchiveTest(L"MdlDecomp") {}
    GrBackEndDouble backEnd;
};

TEST_F(MdlDecomp, ThePictureChunksGoToStreamsOneAndTwelve) {
    const std::string picture = MdlPictureChunk("picture bytes"), extra = "extra picture";
    // Chunk 4000 is not copied to either stream.
    Put(kModel, 0, MdlContainer(5, {{4000, "geometry"}, {4003, picture}, {4010, extra}}));
    EXPECT_EQ(1u, IMdlDecompUnpackUiImpostor(kModel));
    EXPECT_EQ(picture, Get(kModel, 1));
    EXPECT_EQ(extra, Get(kModel, 12));
}

TEST_F(MdlDecomp, WithoutTheExtraChunkStreamTwelveStaysAbsent) {
    Put(kModel, 0, MdlContainer(5, {{4003, "p"}}));
    EXPECT_EQ(1u, IMdlDecompUnpackUiImpostor(kModel));
    EXPECT_EQ("p", Get(kModel, 1));
    EXPECT_FALSE(FileExistsId(nullptr, kModel, 12));
}

TEST_F(MdlDecomp, NoPictureNoFileOrNoContainerGiveZero) {
    LogWatch watch;
    Put(kModel, 0, MdlContainer(5, {{4000, "geometry"}, {4010, "extra"}}));
    // Without chunk 4003, chunk 4010 is not written either.
    EXPECT_EQ(0u, IMdlDecompUnpackUiImpostor(kModel));
    EXPECT_FALSE(FileExistsId(nullptr, kModel, 1));
    EXPECT_FALSE(FileExistsId(nullptr, kModel, 12));
    Put(kModel + 1, 0, "not a container at all");
    EXPECT_EQ(0u, IMdlDecompUnpackUiImpostor(kModel + 1));
    EXPECT_FALSE(FileExistsId(nullptr, kModel + 1, 1));
    // A container that is missing a chunk or is not a container at all logs nothing.
    EXPECT_EQ(0, watch.Count(L"unable to lock"));
    EXPECT_EQ(0u, IMdlDecompUnpackUiImpostor(kModel + 2));
    // Only a model with no file at all logs the lock failure.
    EXPECT_EQ(1, watch.Count(L"IMdlDecompUnpackUiImpostor: unable to lock file 1236"));
}

// The placeholder: one white DXT1 block (end points 0xFFFF, indices 2) on
// each of three levels.
TEST_F(MdlDecomp, ThePlaceholderIsAWhiteDxt1Texture) {
    // The texture is created on this device and both are closed at the end of the test.
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);  // textures live on a device
    ASSERT_TRUE(device);
    HGrTexture texture = MdlPlaceholderTexture(0x40);
    ASSERT_TRUE(texture);
    uint32_t id = GrTextureGetDataId(texture);
    const GrDdiCallbacks* cb = GrDdiGetCallbacks();
    ImgSize size = {};
    uint32_t levels = 0, flags = 0, format = 0, bits = 0;
    cb->textureGetInfo(id, &size, &levels, &flags);
    cb->textureGetFormat(id, 0, &format, &bits);
    EXPECT_EQ(4u, size.width);
    EXPECT_EQ(4u, size.height);
    // A 4 x 4 texture with three levels, each level holding one 8-byte DXT1 block.
    EXPECT_EQ(3u, levels);
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), format);
    // The 0x40 passed to MdlPlaceholderTexture shows up in the texture's flags.
    EXPECT_TRUE(flags & 0x40);
    for (uint32_t level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        uint8_t block[8] = {};
        cb->textureBlt(id, block, IMG_FORMAT_DXT1, 8, level);
        EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA}),
                  std::vector<uint8_t>(block, block + 8));
    }
    HandleClose(texture);
    HandleClose(device);
}

class MdlDecompReadOnly : public MdlArchiveTest {
protected:
    MdlDecompReadOnly() : MdlArchiveTest(L"MdlDecompReadOnly") {}
};

using MdlDecompDeathTest = MdlDecompReadOnly;

// Unpacking writes into the archive: a read-only default is our own bug.
TEST_F(MdlDecompDeathTest, AReadOnlyArchiveAsserts) {
    // The container is written while the archive is still writable.
    Put(kModel, 0, MdlContainer(5, {{4003, "p"}}));
    // Slots, props and the archive are released before the archive is reopened read-only.
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    props = nullptr;
    CloseFileAndWait(archive);
    uint32_t error = 0;
    archive = ReopenArchive(Path(L"Vt.dat").c_str(), kFileRead, &error);
    ASSERT_TRUE(archive) << error;
    FileArchiveSetDefault(archive);
    // The assert is expected to name File.cpp.
    EXPECT_DEATH(IMdlDecompUnpackUiImpostor(kModel), "File\\.cpp");
}

}  // namespace
