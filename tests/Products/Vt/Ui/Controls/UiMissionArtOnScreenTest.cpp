/*
 * Builds a temporary archive holding two solid-colour 256 x 256 DXT1 images, makes it the default
 * archive, serves a string file, preloads both textures, then draws three mission image frames and
 * samples the screen. Map 0 shows the random map's art, map 1 its own fixture art through the
 * swapped table's fileId, and map 2, which has no file, shows magenta. SetUp must fill the archive
 * before the screen and the textures come up. TearDown undoes this in reverse: it releases the
 * textures before the screen goes and closes the archive before its folder is removed.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "PrLocal.h"
#include "StringFileWriter.h"
#include "TempFolderTest.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiAllStrings.h"
#include "UiCtlSmall.h"

// Mission art images drawn on Wine's Direct3D: the random map's art for map
// 0, a map's own fixture art, and the magenta of a map without art, each
// inside the tooltip look's border, hiding its "loading" line ("T691")
// once the art draws.
namespace {

using namespace CtlTest;

constexpr uint32_t kRandomArt = 164483, kMapArt = 300017;
constexpr uint32_t kRandomColour = 0x30A040, kMapColour = 0xC06020;

// The temporary folder helper is a member here, not a base, so TestBody gets an empty body and
// SetUp and TearDown are made public for the fixture to call.
class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiMissionArtOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class UiMissionArtScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;

    void SetUp() override {
        folder.SetUp();
        // Opened inside the temporary folder with write access, so the streams below can be added.
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        // Both streams go in before CtlScreen::SetUp, so the art is already in the default archive
        // when anything asks for it.
        for (auto [id, colour] : {std::pair{kRandomArt, kRandomColour}, std::pair{kMapArt, kMapColour}})
            ArchiveStreamPut(id, 0, DdsSolidBlocksDxt1(256, 256, [colour](uint32_t, uint32_t) { return colour; }));
        CtlScreen::SetUp();
        // The text context is built in place in zeroed memory from MEM_ALLOC.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id)
            writer.Packed(id == 1 || id == 8 ? std::wstring(L"%str1%") : L"T" + std::to_wstring(id));
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        // Marks the store as loaded right after its reset.
        PrStoreGet()->loaded = 1;
        for (uint32_t id : {kRandomArt, kMapArt}) {
            wchar_t name[3];
            // FileIdToName writes the id's name into a three-character buffer, the form
            // GrTextureLoad takes.
            FileIdToName(id, name);
            HGrTexture texture = GrTextureLoad(name, 0);
            ASSERT_TRUE(texture);
            // Each texture is made ready and held until TearDown, so the draws find the art
            // already loaded.
            GrTextureMakeReady(texture);
            held.push_back(texture);
        }
    }
    void TearDown() override {
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        // Four large text-cache ticks run before the screen is torn down.
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
        // The default archive is cleared before the archive itself is closed and awaited, and the
        // folder is removed last.
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
};

TEST_F(UiMissionArtScreen, RandomMapOwnArtAndMagenta) {
    // Map 1 has its own art, map 2 none.
    std::vector<ConstMission::CMap> rows(3);
    // Rows 0 and 2 keep a zero fileId, yet map 0 still draws the random art while map 2 draws
    // magenta.
    rows[1].fileId = kMapArt;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    static const struct {
        uint32_t map;
        uint32_t colour;
    } kCases[] = {{0, kRandomColour}, {1, kMapColour}, {2, 0xFF00FF}};
    std::vector<HFrame> images;
    for (uint32_t k = 0; k < std::size(kCases); ++k) {
        // The map number is passed by address; kCases is static, so the pointer stays valid as
        // long as the frames exist.
        HFrame image = FrCreate(parent, 0, int32_t(10 + k), UiMissionImageProc, uintptr_t(&kCases[k].map), nullptr);
        Vec2 size = {0, 0};
        FrMeasure(&size, image, {0, 0});
        // Frames sit 330 apart, so at 270 wide each leaves a 60-pixel gap before the next.
        FrSetRect(image, {40 + 330.0f * k, 300}, size);
        images.push_back(image);
    }
    // Three rounds of a text-cache tick followed by a draw under the name "UiMissionArt" with
    // tolerance 0.3.
    for (int i = 0; i < 3; ++i) {
        TextCacheTick(32);
        ASSERT_NO_FATAL_FAILURE(Draw("UiMissionArt", 0.3f));
    }
    for (uint32_t k = 0; k < std::size(kCases); ++k) {
        SCOPED_TRACE(kCases[k].map);
        // The art is 256 x 256 inside the tooltip look's insets (7, 9): the
        // frame measures 270 x 274.
        Vec2 size = {0, 0};
        FrGetPlacementInfo(images[k], nullptr, &size, nullptr, nullptr);
        EXPECT_EQ(270.0f, size.x);
        EXPECT_EQ(274.0f, size.y);
        float insets[4] = {};
        HFrame picture = FrGetChild(images[k], kUiMissionImageChildPicture);
        FrGetInsets(insets, picture);
        EXPECT_EQ(7.0f, insets[0]);
        EXPECT_EQ(9.0f, insets[1]);
        // The art's top-left corner: for k = 1 this is 40 + 330 + 7 = 377 across and 300 + 9 = 309
        // down.
        const uint32_t x0 = 40 + 330 * k + 7, y0 = 300 + 9;
        // Two pixels near opposite corners and one at the centre must all lie within 12 of the
        // case's colour.
        for (auto [x, y] : {std::pair{x0 + 2, y0 + 2}, std::pair{x0 + 253, y0 + 253}, std::pair{x0 + 128, y0 + 128}})
            EXPECT_TRUE(Near(kCases[k].colour, At(x, y), 12)) << std::hex << At(x, y) << " at " << std::dec << x;
        // Nothing outside the square: the border's room stays clear.
        for (auto [x, y] : {std::pair{x0 - 3, y0 + 128}, std::pair{x0 + 128, y0 - 3}, std::pair{x0 + 259, y0 + 128},
                            std::pair{x0 + 128, y0 + 259}})
            EXPECT_FALSE(Near(kCases[k].colour, At(x, y), 12)) << "nothing past its edge at " << x << ", " << y;
        // The loading line lies behind the art, which is drawn over it.
        HFrame text = FrGetChild(images[k], kUiMissionImageChildText);
        ASSERT_TRUE(text);
        EXPECT_GT(FrGetPriority(picture), FrGetPriority(text));
    }
}

}  // namespace
