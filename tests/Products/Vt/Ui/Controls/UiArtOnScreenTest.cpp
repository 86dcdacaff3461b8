#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "TempFolderTest.h"
#include "UiArt.h"

// The loading band on Wine's Direct3D: its art's left half red, its right
// half blue, so the picture shows which slice of the art lies where and
// that the geometry faces the viewer.
namespace {

using namespace CtlTest;

constexpr uint32_t kLeft = 0xC03030, kRight = 0x3030C0;

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiArtOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

uintptr_t BandProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        if (paint->layers & 1)
            UiArtDrawBand(m->frame, paint->own, 0);
    }
    return FrDefProc(m, w, l);
}

class UiArtScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    HGrTexture art = nullptr;

    void SetUp() override {
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        // 256 x 64: blocks 0-31 across are the left half.
        ArchiveStreamPut(kUiArtBandFileId, 0,
                         DdsSolidBlocksDxt1(256, 64, [](uint32_t column, uint32_t) { return column < 32 ? kLeft : kRight; }));
        CtlScreen::SetUp();
        wchar_t name[3];
        FileIdToName(kUiArtBandFileId, name);
        art = GrTextureLoad(name, 0);
        ASSERT_TRUE(art);
        GrTextureMakeReady(art);
    }
    void TearDown() override {
        HandleCloseIfSet(art);
        CtlScreen::TearDown();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
};

// The full screen (1024 wide): the left piece's 384 columns red, the right
// piece's blue, the middle the art's centre stretched between them; the
// band 128 rows tall from the bottom and nothing above it.
TEST_F(UiArtScreen, BandSlicesOverTheScreenBottom) {
    HFrame band = FrCreate(parent, kFrStyleFillParent, 1, BandProc, 0, nullptr);
    ASSERT_NO_FATAL_FAILURE(Draw("UiArtOnScreen-Band"));
    ASSERT_NO_FATAL_FAILURE(Draw("UiArtOnScreen-Band"));
    for (uint32_t y : {2u, 64u, 125u}) {
        SCOPED_TRACE(y);
        for (uint32_t x : {4u, 200u, 370u})
            EXPECT_TRUE(Near(kLeft, At(x, y), 16)) << std::hex << At(x, y) << " at " << std::dec << x;
        for (uint32_t x : {660u, 850u, 1019u})
            EXPECT_TRUE(Near(kRight, At(x, y), 16)) << std::hex << At(x, y) << " at " << std::dec << x;
        // The middle samples the art's centre, between the two halves.
        const uint32_t mid = At(512, y);
        EXPECT_GT(Red(mid), 0x40u) << std::hex << mid;
        EXPECT_GT(Blue(mid), 0x40u) << std::hex << mid;
    }
    for (uint32_t x : {4u, 512u, 1019u}) {
        EXPECT_EQ(0u, Bright(At(x, 131))) << "above the band at " << x;
        EXPECT_EQ(0u, Bright(At(x, 400))) << x;
    }
    FrDestroy(band);
}

}  // namespace
