/*
 * Tests LoadUiTextureFile, which fills one or two UI texture handles from either a model entry in
 * the test archive or a model file on disk. The fixture adds a device before each test. It also
 * starts both out handles at the non-null value 1, so each expectation of nullptr shows that the
 * loader wrote the handle itself. TearDown closes whatever is still open. Cases cover archive
 * streams 1 and 12, container chunks 4003 and 4010, a DXT1 placeholder for pictures that cannot be
 * read, and malformed chunks that give no texture at all. GetInfo reads the results back through
 * the DDI callbacks.
 */
#include "GrDdi.h"
#include "GrTestSupport.h"
#include "GrTex2d.h"
#include "GrUiTexture.h"
#include "LogWatch.h"
#include "MdlArchiveTest.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

#include "GrTexFixtures.inc"

// Archive file id; IdName turns it into the name handed to the loader.
constexpr uint32_t kModel = 0x2345;

std::string Bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

struct Info {
    ImgSize size{0, 0};
    uint32_t levels = 0, flags = 0, format = 99;
};
// Queries size, levels and flags through the texture's data id, and the format of level 0 only;
// the bit count is discarded.
Info GetInfo(HGrTexture texture) {
    Info info;
    uint32_t id = GrTextureGetDataId(texture), bits = 0;
    GrDdiGetCallbacks()->textureGetInfo(id, &info.size, &info.levels, &info.flags);
    GrDdiGetCallbacks()->textureGetFormat(id, 0, &info.format, &bits);
    return info;
}

class GrUiTexture : public MdlArchiveTest {
protected:
    GrUiTexture() : MdlArchiveTest(L"GrUiTexture") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        devices.Add();
    }
    void TearDown() override {
        // Tests that close a handle themselves set it to nullptr afterwards, so it is not closed a
        // second time here.
        for (HGrTexture t : {first, second})
            if (t)
                HandleClose(t);
        first = second = nullptr;
        MdlArchiveTest::TearDown();
    }
    std::wstring IdName(uint32_t id) {
        wchar_t name[4];
        FileIdToName(id, name);
        return name;
    }
    // A model file on disk with the given chunks.
    std::wstring Disk(const wchar_t* name, const std::string& bytes) {
        Make(name, bytes);
        return Path(name);
    }
    int32_t Load(const std::wstring& name, bool both = true) {
        // With both false the second out pointer is null, so only the first texture is asked for.
        // In these tests the result is 1 only when every requested texture came from archive
        // streams; disk paths give 0 even on success.
        return LoadUiTextureFile(name.c_str(), &first, 0x70, both ? &second : nullptr, 2);
    }
    GrBackEndDouble backEnd;
    GrTest::Devices devices;
    HGrTexture first = reinterpret_cast<HGrTexture>(1), second = reinterpret_cast<HGrTexture>(1);
};

TEST_F(GrUiTexture, AModelWithoutAPictureGivesNothing) {
    // Chunk 4000 alone holds no picture, so both handles are cleared and the result is 0.
    Put(kModel, 0, MdlContainer(5, {{4000, "geometry"}}));
    EXPECT_EQ(0, Load(IdName(kModel)));
    EXPECT_EQ(nullptr, first);
    EXPECT_EQ(nullptr, second);
}

TEST_F(GrUiTexture, StreamOneWithoutStreamTwelveFillsTheFirstOnly) {
    Put(kModel, 1, Bytes(kTga16x16, sizeof kTga16x16));
    EXPECT_EQ(0, Load(IdName(kModel)));  // the last asked for is missing
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(nullptr, second);
    // Closed and cleared before reloading, so the sentinel and TearDown see a consistent state.
    HandleClose(first);
    first = nullptr;
    EXPECT_EQ(1, Load(IdName(kModel), false));
    ASSERT_NE(nullptr, first);
}

TEST_F(GrUiTexture, TheModelsPictureIsUnpackedOnFirstNeed) {
    const std::string picture = Bytes(kTga16x16, sizeof kTga16x16);
    // Chunks 4003 and 4010 are expected to be unpacked into streams 1 and 12, which the Get calls
    // on 88 and 89 check.
    Put(kModel, 0, MdlContainer(5, {{4003, picture}, {4010, picture}}));
    EXPECT_EQ(1, Load(IdName(kModel)));
    EXPECT_NE(nullptr, first);
    EXPECT_NE(nullptr, second);
    EXPECT_EQ(picture, Get(kModel, 1));
    EXPECT_EQ(picture, Get(kModel, 12));
}

TEST_F(GrUiTexture, AReadablePictureBecomesATexture) {
    std::wstring path = Disk(L"model.mdl", MdlContainer(5, {{4003, MdlPictureChunk(Bytes(kTga16x16, sizeof kTga16x16))}}));
    EXPECT_EQ(0, Load(path));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(nullptr, second);  // a disk path fills the first only
    Info info = GetInfo(first);
    EXPECT_EQ(16u, info.size.width);
    EXPECT_EQ(16u, info.size.height);
    EXPECT_TRUE(info.flags & 0x10);
    // Kind 2 is a model file too; an offset past 16 skips the bytes between.
    HandleClose(first);
    first = nullptr;
    // The offset of 20 is the 16-byte header plus the four bytes of "pad!", so reading starts at
    // the picture itself.
    path = Disk(L"old.mdl", MdlContainer(2, {{4003, MdlPictureChunk("pad!" + Bytes(kTga16x16, sizeof kTga16x16), 1, 1, 20)}}));
    EXPECT_EQ(0, Load(path, false));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(16u, GetInfo(first).size.width);
}

// The placeholder: 4 x 4 DXT1 with 3 levels and flags 0x40.
void ExpectPlaceholder(HGrTexture texture) {
    ASSERT_NE(nullptr, texture);
    Info info = GetInfo(texture);
    EXPECT_EQ(4u, info.size.width);
    EXPECT_EQ(3u, info.levels);
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), info.format);
    EXPECT_TRUE(info.flags & 0x40);
}

TEST_F(GrUiTexture, AnUnreadablePictureGivesThePlaceholder) {
    static const struct {
        const char* name;
        std::string picture;
    } kCases[] = {
        {"garbage", "this is no picture"},
        {"empty", ""},
        // Read, but no texture can be made of it: the client must not stop.
        {"256 x 100", Bytes(kTga256x100, sizeof kTga256x100)},
        {"2 x 2", Bytes(kTga2x2, sizeof kTga2x2)},
    };
    // Every case reuses bad.mdl, and the handle is closed and cleared so the next Load starts from
    // nullptr.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::wstring path = Disk(L"bad.mdl", MdlContainer(5, {{4003, MdlPictureChunk(c.picture)}}));
        EXPECT_EQ(0, Load(path));
        ExpectPlaceholder(first);
        if (first)
            HandleClose(first);
        first = nullptr;
    }
}

TEST_F(GrUiTexture, MalformedChunksAndOtherFilesGiveNoTexture) {
    const std::string picture = Bytes(kTga16x16, sizeof kTga16x16);
    static const struct {
        const char* name;
        uint8_t kind;
        std::string chunk;
    } kCases[] = {
        {"shorter than 16", 5, std::string("\x01\0\0\0\0\0\0\0\x01\0\0\0", 12)},
        {"first word 2", 5, MdlPictureChunk(picture, 2)},
        {"third word 0", 5, MdlPictureChunk(picture, 1, 0)},
        {"offset 15", 5, MdlPictureChunk(picture, 1, 1, 15)},
        {"offset past the end", 5, MdlPictureChunk(picture, 1, 1, uint32_t(16 + picture.size() + 1))},
        {"size 0", 5, ""},
        {"a map container", 3, MdlPictureChunk(picture)},
    };
    // The offset cases sit on either side of the valid range: 15 falls inside the 16-byte header,
    // and 16 plus the picture size plus 1 lies one byte past the end.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::wstring path = Disk(L"odd.mdl", MdlContainer(c.kind, {{4000, "g"}, {4003, c.chunk}}));
        EXPECT_EQ(0, Load(path));
        EXPECT_EQ(nullptr, first);
    }
    // A plain TGA on disk and a missing file both return 0 with no handle, and neither logs under
    // the loader's name.
    LogWatch watch;
    EXPECT_EQ(0, Load(Disk(L"plain.tga", picture)));
    EXPECT_EQ(nullptr, first);
    EXPECT_EQ(0, Load(Path(L"missing.mdl")));
    EXPECT_EQ(nullptr, first);
    EXPECT_EQ(0, watch.Count(L"LoadUiTextureFile"));
}

}  // namespace
