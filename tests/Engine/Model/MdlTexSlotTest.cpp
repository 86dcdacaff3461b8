#include "File.h"
#include "GrBuild.h"
#include "GrTex2d.h"
#include "MdlFileWriter.h"
#include "MdlTexTestSupport.h"
#include <algorithm>
#include <fstream>
#include <vector>

namespace {

// A DDS file of "DXT1" blocks (the published layout: "DDS ", a 124-byte
// header with a 32-byte pixel format, then the levels from the largest).
// Every block is the same 8 bytes.
std::string DdsDxt1(uint32_t width, uint32_t height, uint32_t levels, const uint8_t block[8]) {
    std::string out = "DDS ";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char(v >> (8 * i));
    };
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);  // caps, height, width, pixel format, mip count, linear size
    u32(height);
    u32(width);
    u32(((width + 3) / 4) * ((height + 3) / 4) * 8);
    u32(0);
    u32(levels);
    for (int i = 0; i < 11; ++i)
        u32(0);
    u32(32);
    u32(0x4);  // four-character code
    out += "DXT1";
    for (int i = 0; i < 5; ++i)
        u32(0);
    u32(0x1000 | 0x8 | 0x400000);  // texture, complex, mip map
    for (int i = 0; i < 4; ++i)
        u32(0);
    for (uint32_t level = 0; level < levels; ++level) {
        uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
        for (uint32_t b = 0; b < blocks; ++b)
            out.append(reinterpret_cast<const char*>(block), 8);
    }
    return out;
}

// End-points white and black, every texel the first: a white block in the
// four-colour mode.
const uint8_t kWhiteBlock[8] = {0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};

class MdlTexSlot : public MdlTexTest {
protected:
    MdlTexSlot() : MdlTexTest(L"MdlTexSlot") {}
    void Write(const std::wstring& path, const std::string& bytes) {
        std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // Level n of a texture as ARGB words.
    static std::vector<uint32_t> Level(HGrTexture t, uint32_t level, uint32_t side) {
        std::vector<uint32_t> texels(size_t(side) * side);
        GrDdiGetCallbacks()->textureBlt(GrTextureGetDataId(t), texels.data(), IMG_FORMAT_ARGB_8888, 4 * side, level);
        return texels;
    }
};

// The end-point words of a tinted buffer, level by level.
TEST_F(MdlTexSlot, TintWritesTheEndPointsOfEveryLevelDownToASideOfOne) {
    const ImgSize size{256, 256};
    static const struct {
        ImgFormat format;
        uint32_t stride, at;
    } kFormats[] = {{IMG_FORMAT_DXT1, 8, 0}, {IMG_FORMAT_DXT3, 16, 8}, {IMG_FORMAT_DXT5, 16, 8}};
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.format);
        ImgBuffer image = ImgAlloc(f.format, size, 9);
        for (uint32_t level = 0; level < 9; ++level)
            memset(image[level], 0xAB, size_t(ImgCalcLevelBytes(f.format, size, level)));
        EXPECT_EQ(8u, MdlTexTintMipLevels(image, f.format, size, 9));
        // 0xABAB, 0xABAB: not below, so a DXT1 block gets the pair swapped.
        const bool swap = f.format == IMG_FORMAT_DXT1;
        for (uint32_t level = 0; level < 9; ++level) {
            SCOPED_TRACE(level);
            const uint32_t side = 256 >> level;
            const uint32_t blocks = side * side / 16;
            const uint32_t bytes = uint32_t(ImgCalcLevelBytes(f.format, size, level));
            uint32_t want = 0xABABABAB;
            if (level == 1)
                want = swap ? 0xF800F000 : 0xF000F800;
            else if (level == 2)
                want = swap ? 0x07E007D0 : 0x07D007E0;
            else if (level >= 3)
                want = swap ? 0x001F001E : 0x001E001F;
            for (uint32_t b = 0; b < bytes / f.stride; ++b) {
                uint32_t got;
                memcpy(&got, image[level] + b * f.stride + f.at, 4);
                // Levels of 2 x 2 and 1 x 1 count as zero blocks.
                EXPECT_EQ(b < blocks && level ? want : 0xABABABAB, got) << "block " << b;
                if (HasFailure())
                    break;
                // The rest of the block is not touched.
                for (uint32_t k = 0; k < f.stride; ++k) {
                    if (k < f.at || k >= f.at + 4) {
                        ASSERT_EQ(0xAB, image[level][b * f.stride + k]);
                    }
                }
            }
        }
        ImgFree(image);
    }
}

TEST_F(MdlTexSlot, TintKeepsTheModeOfEachDxt1Block) {
    const ImgSize size{8, 8};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_DXT1, size, 2);
    // Level 1 is one block: second end-point below the first (four colours).
    const uint8_t four[8] = {0x00, 0x80, 0x00, 0x40, 1, 2, 3, 4};
    memcpy(image[1], four, 8);
    EXPECT_EQ(1u, MdlTexTintMipLevels(image, IMG_FORMAT_DXT1, size, 2));
    const uint8_t wantFour[8] = {0x00, 0xF8, 0x00, 0xF0, 1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(wantFour, image[1], 8));
    // Equal end-points: three colours, the smaller first.
    const uint8_t three[8] = {0x34, 0x12, 0x34, 0x12, 1, 2, 3, 4};
    memcpy(image[1], three, 8);
    MdlTexTintMipLevels(image, IMG_FORMAT_DXT1, size, 2);
    const uint8_t wantThree[8] = {0x00, 0xF0, 0x00, 0xF8, 1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(wantThree, image[1], 8));
    ImgFree(image);
}

// A chain that ends before a side of 1 is tinted down to its last level,
// never past it.
TEST_F(MdlTexSlot, TintStopsAtTheImagesLastLevel) {
    const ImgSize size{64, 64};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_DXT1, size, 3);
    for (uint32_t level = 0; level < 3; ++level)
        memset(image[level], 0, size_t(ImgCalcLevelBytes(IMG_FORMAT_DXT1, size, level)));
    EXPECT_EQ(2u, MdlTexTintMipLevels(image, IMG_FORMAT_DXT1, size, 3));
    EXPECT_EQ(0u, MdlTexTintMipLevels(image, IMG_FORMAT_DXT1, size, 1));
    ImgFree(image);
}

// Geometry textures by name, for the tint textures and the material
// textures.
struct NamedGeometry {
    ModelGeometry g;
    std::wstring name;
    std::vector<std::wstring> names;
    std::vector<const wchar_t*> pointers;
    NamedGeometry(std::wstring modelName, std::vector<std::wstring> textureNames, const MdlGeometry& shipped = {})
        : name(std::move(modelName)), names(std::move(textureNames)) {
        MdlWorkingGeometry w;
        w.shipped = shipped;
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        g.textures.count = uint32_t(names.size());
        EXPECT_EQ(0, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        for (const std::wstring& n : names)
            pointers.push_back(n.c_str());
        g.textures.strings = pointers.data();
        g.name = name.c_str();
        if (!FileNameToId(g.name))
            g.flags |= kMdlGeoDiskPath;
    }
    ~NamedGeometry() {
        g.textures = {};
        ModelGeometryDestroy(&g);
    }
};

TEST_F(MdlTexSlot, MipTintTexturesFromFiles) {
    CreateDirectoryW(Path(L"models").c_str(), nullptr);
    Write(Path(L"models\\full.dds"), DdsDxt1(256, 256, 9, kWhiteBlock));
    Write(Path(L"models\\odd.dds"), DdsDxt1(12, 8, 1, kWhiteBlock));
    NamedGeometry geo(Path(L"Models\\M.mdl"), {L"full.dds", L"none.dds", L"odd.dds"});
    MdlTestLog log;
    MdlLoadMipTintTextures(&geo.g);
    ASSERT_EQ(3u, geo.g.mipTints.Count());
    HGrTexture full = geo.g.mipTints[0];
    ASSERT_TRUE(full);
    GrTextureMakeReady(full);
    ImgSize size{};
    uint32_t levels = 0, flags = 0;
    DdiTextureGetInfo(GrTextureGetDataId(full), &size, &levels, &flags);
    EXPECT_EQ(256u, size.width);
    EXPECT_EQ(9u, levels);
    static const uint32_t kWant[9] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF,
                                      0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF};
    for (uint32_t level = 0; level < 9; ++level) {
        SCOPED_TRACE(level);
        const uint32_t side = 256 >> level;
        std::vector<uint32_t> texels = Level(full, level, side);
        for (uint32_t t : {texels.front(), texels.back()})
            for (int shift : {0, 8, 16, 24})
                EXPECT_NEAR(int(kWant[level] >> shift & 0xFF), int(t >> shift & 0xFF), 8) << std::hex << t;
    }
    // The missing file and the odd size: the white default.
    const HGrTexture white = MdlTexGetDefaults()->white;
    for (uint32_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_NE(white, geo.g.mipTints[i]);
        EXPECT_EQ(GrTextureGetDataId(white), GrTextureGetDataId(geo.g.mipTints[i]));
    }
    EXPECT_EQ(1, log.Count(L"MdlTex: can't load texture '", 2));
    EXPECT_EQ(1, log.Count(L"none.dds'", 2));
    EXPECT_EQ(1, log.Count(L"MdlTex: Invalid texture dimensions for '", 2));
    EXPECT_EQ(1, log.Count(L"odd.dds'", 2));
    // Made once.
    MdlLoadMipTintTextures(&geo.g);
    EXPECT_EQ(full, geo.g.mipTints[0]);
}

TEST_F(MdlTexSlot, MipTintNamesAnArchiveFileByItsId) {
    wchar_t id[4];
    FileIdToName(0x4321, id);
    NamedGeometry geo(id, {id});
    MdlTestLog log;
    MdlLoadMipTintTextures(&geo.g);
    EXPECT_EQ(1, log.Count(L"MdlTex: can't load texture '0x004321'", 2));
}

TEST_F(MdlTexSlot, TextureNamesResolveBesideAModelOnTheDisk) {
    // A load shares the data of an earlier load of the same name while the
    // file is there to be read.
    CreateDirectoryW(Path(L"models").c_str(), nullptr);
    Write(Path(L"models\\skin.dds"), DdsDxt1(8, 8, 1, kWhiteBlock));
    std::wstring model = Path(L"Models\\M.mdl");
    std::wstring want = Path(L"models\\skin.dds");
    for (wchar_t& c : want)
        c = towlower(c);
    HGrTexture expected = GrTextureLoad(want.c_str(), 0);
    HGrTexture got = MdlTextureOpen(model.c_str(), L"Skin.dds", 0, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(GrTextureGetDataId(expected), GrTextureGetDataId(got));
    HandleClose(got);
    HandleClose(expected);
    // A model from the archive uses the name as it is.
    wchar_t id[4], texture[4];
    FileIdToName(0x4321, id);
    FileIdToName(0x4322, texture);
    Put(0x4322, 0, DdsDxt1(8, 8, 1, kWhiteBlock));
    HGrTexture plain = GrTextureLoad(texture, 0x20);
    got = MdlTextureOpen(id, texture, 0, 0x20);
    ASSERT_TRUE(got);
    EXPECT_EQ(GrTextureGetDataId(plain), GrTextureGetDataId(got));
    HandleClose(got);
    HandleClose(plain);
}

TEST_F(MdlTexSlot, TextureNamesThatLeaveTheModelsPlaceAreRefused) {
    wchar_t id[4];
    FileIdToName(0x4321, id);
    std::wstring model = Path(L"Models\\M.mdl");
    for (const wchar_t* modelName : {static_cast<const wchar_t*>(id), model.c_str()}) {
        for (const wchar_t* name : {L"C:\\windows\\x.dds", L"\\\\server\\share\\x.dds", L"\\x.dds", L"..\\x.dds",
                                    L"a/../../x.dds", L"d:x.dds"}) {
            SCOPED_TRACE(testing::Message() << name);
            MdlTestLog log;
            EXPECT_EQ(nullptr, MdlTextureOpen(modelName, name, 0, 0));
            EXPECT_EQ(1, log.Count(L"MdlTextureOpen(): texture name '", 2));
        }
    }
}

// One stage material on slot 2 of texture 0 (a plain texture) and one
// stage of texture 1 with no slot; a binary material on slot 2 as well.
MdlGeometry Slotted() {
    MdlGeometry m;
    m.slotFlag = 1;
    MdlMaterialA a;
    a.stageCount = 2;
    m.materialsA = {a};
    MdlStageA s0, s1;
    s0.texRef = 0;
    s0.slot = 3;  // slot 2
    s1.texRef = 1;
    s1.slot = 0;  // none
    m.stagesA = {s0, s1};
    return m;
}

TEST_F(MdlTexSlot, EveryInstanceOwnsAPrivateCopyOfASlotTexture) {
    CreateDirectoryW(Path(L"models").c_str(), nullptr);
    Write(Path(L"models\\skin.dds"), DdsDxt1(8, 8, 1, kWhiteBlock));
    Write(Path(L"models\\other.dds"), DdsDxt1(8, 8, 1, kWhiteBlock));
    NamedGeometry geo(Path(L"Models\\M.mdl"), {L"skin.dds", L"other.dds"}, Slotted());
    HGrTexture a[6] = {}, b[6] = {};
    MdlLoadMaterialTextures(&geo.g, 0, a, 0);
    MdlLoadMaterialTextures(&geo.g, 0, b, 0);
    ASSERT_TRUE(geo.g.slotTextures[2]);
    ASSERT_TRUE(a[2]);
    ASSERT_TRUE(b[2]);
    EXPECT_NE(a[2], b[2]);
    // The texture without a slot is the geometry's own; the slot's is not.
    EXPECT_TRUE(geo.g.builtTextures[1]);
    EXPECT_EQ(nullptr, geo.g.builtTextures[0]);
    for (int i : {0, 1, 3, 4, 5}) {
        EXPECT_EQ(nullptr, a[i]);
        EXPECT_EQ(nullptr, geo.g.slotTextures[i]);
    }
    // Writing one copy leaves the other and the geometry's texture alone.
    GrTextureMakeReady(a[2]);
    GrTextureMakeReady(b[2]);
    GrTextureAdjustColor(a[2], -1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    GrTextureMakeReady(a[2]);
    EXPECT_NE(GrTextureGetDataId(a[2]), GrTextureGetDataId(b[2]));
    EXPECT_NE(GrTextureGetDataId(a[2]), GrTextureGetDataId(geo.g.slotTextures[2]));
    // An instance with its own slot texture gets no copy; flag 1 loads none.
    HGrTexture given = GrBuildSolidTextureDefault(0xFF00FF00);
    HGrTexture c[6] = {nullptr, nullptr, given, nullptr, nullptr, nullptr};
    MdlLoadMaterialTextures(&geo.g, 0, c, 0);
    EXPECT_EQ(given, c[2]);
    NamedGeometry bare(Path(L"Models\\M.mdl"), {L"skin.dds", L"other.dds"}, Slotted());
    HGrTexture d[6] = {};
    MdlLoadMaterialTextures(&bare.g, 0, d, 1);
    EXPECT_EQ(nullptr, bare.g.slotTextures[2]);
    EXPECT_EQ(nullptr, d[2]);
    // The stage then draws the missing texture, and the set can be built.
    ASSERT_TRUE(bare.g.builtTextures[0]);
    EXPECT_EQ(GrTextureGetDataId(MdlTexGetDefaults()->missing), GrTextureGetDataId(bare.g.builtTextures[0]));
    MdlMaterialSet* set = nullptr;
    uint32_t flags = 1 | 0x20;
    MdlMaterialSetAcquire(&bare.g, 0, d, 0, &set, &flags);
    ASSERT_TRUE(set);
    EXPECT_EQ(1u, set->count);
    MdlMaterialSetRelease(&bare.g, set);
    MdlMaterialSetPurgeAll();
    for (HGrTexture t : {a[2], b[2], given})
        HandleClose(t);
}

}  // namespace
