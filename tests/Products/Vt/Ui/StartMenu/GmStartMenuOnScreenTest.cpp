/*
 * Draws the start-menu button's open popup on screen over solid textures written into a temporary
 * archive. The test then checks that the panel colour covers most of the popup and that its single
 * content quad sits at the insets. SetUp writes the textures, runs the base fixture, installs stub
 * services and preloads every texture with three flag sets. TearDown undoes these steps in reverse
 * order.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "../../../../Engine/Controls/CtlTestSupport.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrLocal.h"
#include "GmStartMenu.h"
#include "GmStartMenuBase.h"
#include "GmViewLocal.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "UiAllStrings.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

// The start menu's list drawn on Wine's Direct3D over fixture art, saved as
// "GmStartMenuOnScreen.png" to be looked at.
namespace {

using namespace CtlTest;

// These ids are the files the start menu's button, list and line art are read from; Put stores a
// texture under each.
constexpr uint32_t kButtonFile = 143780, kListFile = 143778, kLineFile = 143760;
constexpr uint32_t kPanel = 0xFF2060C0u;  // the list's panel, opaque through and through

// Every one of the nine services returns zero.
const GmStartMenuServices kOutpost = {
    [] { return 0u; }, [] { return 0u; }, [] { return 0u; }, [] { return 0u; }, [] { return 0u; },
    [] { return 0u; }, [] { return 0u; }, [] { return 0u; }, [] { return 0u; },
};

class GmStartMenuOnScreen : public CtlScreenOn<UiTest::UiAllTexts> {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::map<uint32_t, std::string> textures;

    // The name buffer is zero-filled so that FileIdToName's result is terminated within its four
    // characters.
    static std::wstring NameOf(uint32_t id) {
        wchar_t name[4] = {};
        FileIdToName(id, name);
        return name;
    }
    // Texels are filled row by row at y * w + x from f, encoded as an ARGB8888 DDS, stored in
    // textures and put into the archive stream under id.
    void Put(uint32_t id, uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
        std::vector<uint32_t> texels(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                texels[y * w + x] = f(x, y);
        textures[id] = DdsArgb8888(w, h, texels.data());
        ArchiveStreamPut(id, 0, textures[id]);
    }
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The folder name carries the process id, and any leftover Vt.dat is deleted before the
        // archive is opened for writing.
        folder = std::wstring(temp) + L"GmStartMenuOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        Put(kButtonFile, 128, 128, [](uint32_t, uint32_t) { return 0xFF404040u; });
        Put(kListFile, 128, 128, [](uint32_t, uint32_t) { return kPanel; });
        Put(kLineFile, 32, 4, [](uint32_t, uint32_t) { return 0xFFC0C0C0u; });
        CtlScreenOn<UiTest::UiAllTexts>::SetUp();
        GmStartMenuSetServices(&kOutpost);
        // Each stored texture is loaded once per flag set, three handles per id, all kept in
        // preloaded so TearDown can close them.
        for (auto& [id, bytes] : textures)
            for (uint32_t flags : {0x30u, 0x10u, 0x0u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
    }
    void TearDown() override {
        // Frames are destroyed before the texture handles are closed and the services cleared.
        FrDestroyChildren(parent);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        GmStartMenuSetServices(nullptr);
        CtlScreenOn<UiTest::UiAllTexts>::TearDown();
        // The archive is null if SetUp's assertion stopped it, so it is closed only when it was
        // opened.
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
};

}  // namespace

// The open list stands on its panel: the panel's colour fills most of the
// list, between and behind its entries.
TEST_F(GmStartMenuOnScreen, TheListStandsOnItsPanel) {
    HFrame button = FrCreate(parent, 0, kGmViewChildStartMenu, GmStartMenuButtonProc, 0, nullptr);
    FrSetRect(button, {20, 10}, {84, 21});
    GmStartMenuToggleFrame(button);
    HFrame popup = FrGetChild(button, kGmStartMenuPopup);
    ASSERT_TRUE(popup);
    // Drawing twice, with the textures made ready in between, means the pixel count reads the
    // second frame.
    Draw("GmStartMenuOnScreen");
    for (HHandle t : preloaded)
        GrTextureMakeReady(t);
    Draw("GmStartMenuOnScreen");
    Vec2 size{};
    FrGetPlacementInfo(popup, nullptr, &size, nullptr, nullptr);
    uint32_t panel = 0;
    // Every screen pixel within 12 of the panel colour, alpha dropped, is counted. For a popup of
    // 200 x 300, more than 30000 such pixels would pass.
    for (uint32_t y = 0; y < kScreenHeight; ++y)
        for (uint32_t x = 0; x < kScreenWidth; ++x)
            panel += Near(kPanel & 0xFFFFFF, At(x, y), 12);
    EXPECT_GT(panel, uint32_t(size.x * size.y / 2)) << panel << " of " << size.x << " x " << size.y;
    // The panel covers the whole list: its content is drawn from the client's
    // corner, so it is placed back by the insets (4 left, 24 below; a button
    // in the lower left opens it upwards and unmirrored).
    const FrContentLayer& layer = FrGetRecord(popup)->content.layers[0];
    // Layer 0 must hold exactly one quad, whose corner bounds are then compared with the popup's
    // size less the insets.
    ASSERT_EQ(1u, layer.Count());
    const FrRect r = CtlTest::Bounds(CtlTest::Corners(layer[0]), false);
    EXPECT_FLOAT_EQ(-4, r.x0);
    EXPECT_FLOAT_EQ(-24, r.y0);
    EXPECT_NEAR(size.x - 4, r.x1, 1);
    EXPECT_NEAR(size.y - 24, r.y1, 1);
}
