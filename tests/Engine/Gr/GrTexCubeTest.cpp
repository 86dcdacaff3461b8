/*
 * Tests cube textures: opening DDS cube files, with one shared view per path; the placeholder used
 * when face dimensions are not powers of two; cubes created from face images that are either
 * copied or taken over; and the fatal paths for writes and copies. Face contents and sizes are
 * read back through the DDI callbacks textureCubeBlt and textureGetInfo, keyed by the texture's
 * data id. The fixture runs each test in a temporary folder and checks that no graphics objects
 * outlive it.
 */
#include "GrDdi.h"
#include "GrTestSupport.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "GrTexLocal.h"
#include "LiveObjectCheck.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects log lines through a reader opened when the object is built; Count consumes every line
// available and counts those containing the text, so a second Count sees only newer lines.
class LogLines {
public:
    LogLines() : m_reader(LogReaderOpen(0)) {}
    ~LogLines() { LogReaderClose(m_reader); }
    int Count(const wchar_t* text) {
        int n = 0, level = 0;
        while (const wchar_t* line = LogReaderNext(m_reader, &level))
            n += std::wstring(line).find(text) != std::wstring::npos;
        return n;
    }

private:
    LogReader* m_reader;
};

// A DDS cube map of "DXT1" faces with 3 levels, its header set by the file
// format's offsets; byte k of face f's data is f * 24 + k (levels of 8
// bytes while a level holds one block).
std::string DdsCube(uint32_t width, uint32_t height) {
    // 128 bytes: the 4-byte "DDS " magic and the 124-byte header whose size is written at offset
    // 4.
    std::vector<uint8_t> file(128, 0);
    auto set = [&](size_t offset, uint32_t value) { memcpy(file.data() + offset, &value, 4); };
    memcpy(file.data(), "DDS ", 4);
    set(4, 124);
    set(8, 0x21007);
    set(12, height);
    set(16, width);
    set(28, 3);
    set(76, 32);
    set(80, 0x4);
    memcpy(file.data() + 84, "DXT1", 4);
    set(108, 0x401008);
    set(112, 0xfe00);  // a cube map with all six faces
    // DXT1 stores 8 bytes per 4 x 4 block, counted per level with each dimension kept at least 1.
    // For 4 x 4 the three levels are one block each, 24 bytes; for 64 x 48 they are 1536 + 384 +
    // 96 = 2016.
    uint32_t chain = 0;
    for (uint32_t level = 0; level < 3; ++level) {
        const uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        chain += ((w + 3) / 4) * ((h + 3) / 4) * 8;
    }
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t k = 0; k < chain; ++k)
            file.push_back(uint8_t(face * chain + k));
    return std::string(reinterpret_cast<const char*>(file.data()), file.size());
}

std::vector<uint8_t> FaceBlock(HGrTextureCube cube, uint32_t face, uint32_t level) {
    // One DXT1 block, pre-filled with 0x11 so a read that writes nothing shows up.
    std::vector<uint8_t> block(8, 0x11);
    // Pitch 8: the single block of the given face and level.
    GrDdiGetCallbacks()->textureCubeBlt(GrTextureGetDataId(cube), face, block.data(), IMG_FORMAT_DXT1, 8, level);
    return block;
}

struct Info {
    ImgSize size{0, 0};
    uint32_t levels = 0, flags = 0;
};

Info GetInfo(HGrTextureCube cube) {
    Info info;
    GrDdiGetCallbacks()->textureGetInfo(GrTextureGetDataId(cube), &info.size, &info.levels, &info.flags);
    return info;
}

class GrTexCube : public TempFolderTest {
protected:
    GrTexCube() : TempFolderTest(L"GrTexCube") {}
    LiveObjectCheck live;
    void SetUp() override {
        TempFolderTest::SetUp();
        // The live check starts only after the folder is set up and stops before it is removed.
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        live.Finish();
        TempFolderTest::TearDown();
    }
};

TEST_F(GrTexCube, OpeningTheSameFileTwiceSharesOneView) {
    Make(L"Sky.dds", DdsCube(4, 4));
    const std::wstring path = Path(L"Sky.dds");
    HGrTextureCube a = GrTextureCubeOpen(path.c_str(), 0);
    HGrTextureCube b = GrTextureCubeOpen(path.c_str(), 0);
    EXPECT_NE(a, b);
    // Two handles, one view: the second open reuses the first file's texture.
    EXPECT_EQ(GrTexViewFromHandle(a), GrTexViewFromHandle(b));
    const Info info = GetInfo(a);
    EXPECT_EQ(4u, info.size.width);
    EXPECT_EQ(3u, info.levels);
    const uint32_t id = GrTextureGetDataId(a);
    // The data id reports kind 2 for this cube.
    EXPECT_EQ(2u, GrDdiGetCallbacks()->textureGetKind(id));
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), GrTexViewFromHandle(a)->data->GetFormat());
    for (uint32_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        for (uint32_t level = 0; level < 3; ++level) {
            const std::vector<uint8_t> block = FaceBlock(a, face, level);
            for (uint32_t k = 0; k < 8; ++k)
                EXPECT_EQ(uint8_t(face * 24 + level * 8 + k), block[k]);
        }
    }
    // Saving a cube returns 0 and leaves no file behind.
    EXPECT_EQ(0, GrTextureSaveToFile(a, Path(L"Out.dds").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Path(L"Out.dds").c_str()));
    HandleClose(a);
    HandleClose(b);
}

TEST_F(GrTexCube, FacesThatAreNotPowersOfTwoGiveSixPlaceholders) {
    Make(L"Odd.dds", DdsCube(64, 48));
    const std::wstring path = Path(L"Odd.dds");
    LogLines log;
    HGrTextureCube cube = GrTextureCubeOpen(path.c_str(), 0);
    // Size and levels are read straight after the open, so the placeholder is already in place at
    // that point.
    const Info info = GetInfo(cube);
    // Polling lets any queued file load finish before the log and the faces are checked.
    for (int frame = 0; frame < 25; ++frame)
        GrTexCubePollFileLoads();
    EXPECT_EQ(4u, info.size.width);
    EXPECT_EQ(4u, info.size.height);
    EXPECT_EQ(1u, info.levels);
    const std::wstring expected = L"Cube texture '" + path + L"' dimensions not a power of two";
    EXPECT_EQ(1, log.Count(expected.c_str()));
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(std::vector<uint8_t>(8, 0xff), FaceBlock(cube, face, 0)) << face;
    HandleClose(cube);
}

TEST_F(GrTexCube, CreatedFacesAreTakenOverOrCopied) {
    // Baseline, so the counts below hold whatever earlier tests left.
    const uint32_t live = GrTexCubeLiveCount();
    // Flags 0 copies the faces, so the test frees its own images right after creation; flags 1
    // hands them to the cube, and the test does not free them.
    for (uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        ImgBuffer faces[6];
        for (uint32_t face = 0; face < 6; ++face) {
            faces[face] = GrImageAlloc(IMG_FORMAT_DXT1, {8, 8}, 0, nullptr);
            for (uint32_t level = 0; level < 4; ++level)
                memset(faces[face][level], int(face * 16 + level), size_t(ImgCalcLevelBytes(IMG_FORMAT_DXT1, {8, 8}, level)));
        }
        HGrTextureCube cube = GrTextureCubeCreate(faces, IMG_FORMAT_DXT1, {8, 8}, 4, flags);
        if (!flags)
            for (ImgBuffer face : faces)
                GrImageFree(face);
        const Info info = GetInfo(cube);
        EXPECT_EQ(8u, info.size.width);
        EXPECT_EQ(4u, info.levels);
        for (uint32_t face = 0; face < 6; ++face)
            EXPECT_EQ(std::vector<uint8_t>(8, uint8_t(face * 16 + 2)), FaceBlock(cube, face, 2)) << face;
        EXPECT_EQ(live + 1, GrTexCubeLiveCount());
        HandleClose(cube);
        EXPECT_EQ(live, GrTexCubeLiveCount());
    }
}

HGrTextureCube SmallCube(uint32_t flags) {
    ImgBuffer faces[6];
    for (ImgBuffer& face : faces) {
        face = GrImageAlloc(IMG_FORMAT_DXT1, {4, 4}, 0, nullptr);
        memset(face[0], 0, 8);
    }
    // flags | 1 hands the six faces to the cube, so nothing is left for the caller to free.
    return GrTextureCubeCreate(faces, IMG_FORMAT_DXT1, {4, 4}, 1, flags | 1);
}

TEST(GrTexCubeDeathTest, WritesAndCopiesAreFatal) {
    // Creating with 0x40 must exit at once with a report from GrTexCube.cpp.
    EXPECT_EXIT(SmallCube(0x40), testing::ExitedWithCode(1), "GrTexCube\\.cpp");
    EXPECT_EXIT(GrTexViewMakeWritable(GrTexViewFromHandle(SmallCube(0))), testing::ExitedWithCode(1),
                "GrTexCube\\.cpp");
    // Removing a level from a cube fails in the 2D texture code.
    EXPECT_EXIT(GrTextureRemoveLevel(SmallCube(0), 1), testing::ExitedWithCode(1), "GrTex2d\\.cpp");
}

}  // namespace
