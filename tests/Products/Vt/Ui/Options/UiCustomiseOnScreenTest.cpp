/*
 * Draws the customisation tab over a fake in-game view and checks pixels of the saved images.
 * SetUp opens a temporary archive, starts the string file and points the preferences at a fresh
 * temporary file. It then creates three windows under view, each stored as a shown placement under
 * its pref index. Two broadcast handlers stand in for the game: Collect hands the tab the window
 * list from the fixture's vectors, and Stored moves and shows a window when its stored placement
 * changes. Both reach the fixture through s_self, which is set before they are registered and
 * cleared after TearDown unregisters them.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "EvtApi.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrModel.h"
#include "FrNonclient.h"
#include "GmViewCodes.h"
#include "PrTestSupport.h"
#include "TextApi.h"
#include "TextMemoryFile.h"
#include "UiHandle.h"
#include "UiOptions.h"
#include <vector>

// Customisation over a stand-in for the in-game view drawn on Wine's
// Direct3D and saved as "UiCustomiseOnScreen.png" (after an arrow-key move,
// "UiCustomiseOnScreenMoved.png"): three dark windows with their handles'
// outlines (the focused one yellow with its grab squares, a shown one
// white, a hidden one grey) and captions, and the customisation tab with
// its check boxes on the left and its buttons on the right.
namespace {

using namespace CtlTest;

// kFirstFree is reported as the total in Collect, and Handle looks for handles at child ids
// counting up from it.
constexpr uint32_t kStringFile = 7171, kStrings = 42000;
constexpr uint32_t kFirstFree = 40;
// The window colour carries a full alpha byte and is masked to 24 bits before comparing; the
// outline colours are 24-bit already.
constexpr uint32_t kWindowColour = 0xFF203040u;
constexpr uint32_t kYellow = 0xFFFF00, kWhite = 0xFFFFFF, kGrey = 0xC8C8C8;

struct TestWindow {
    uint32_t childId, flags, pref;
    FrRect rect;
    const wchar_t* caption;
};
// Flags bit 0 marks the Compass as always shown; pref indices 3, 4 and 7 key the stored
// placements, and 7, the Party, is hidden by the test.
constexpr TestWindow kWindows[] = {
    {11, 0, 3, {60, 120, 300, 260}, L"Skill bar"},
    {12, 1, 4, {380, 120, 560, 200}, L"Compass"},
    {13, 0, 7, {60, 420, 260, 560}, L"Party"},
};

uintptr_t WindowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        auto* paint = reinterpret_cast<const FrPaintInfo*>(w);
        // Only when layer bit 0 is asked for, a solid model fills the whole frame; the default
        // procedure runs in every case.
        if (paint->layers & 1) {
            HGrMaterial material = GrBuildSolidMaterial(kWindowColour, 992, 0);
            FrAddModel(m->frame, {0, 0, paint->width, paint->height}, material, {1, 1}, {0, 0}, 0, nullptr);
            HandleClose(material);
        }
    }
    return FrDefProc(m, w, l);
}

class UiCustomiseOnScreen : public CtlScreen {
protected:
    std::wstring folder, prefsPath;
    HArchive archive = nullptr;
    GrBackEndDouble* graphics = nullptr;
    HFrame view = 0;
    std::vector<uint32_t> ids, flags, prefs;
    static inline UiCustomiseOnScreen* s_self = nullptr;

    // The list points into the fixture's vectors, which stay unchanged after SetUp.
    static void Collect(uint32_t, uintptr_t w, uintptr_t) {
        auto* list = reinterpret_cast<GmHudPlacementList*>(w);
        list->view = s_self->view;
        list->count = uint32_t(s_self->ids.size());
        list->childIds = s_self->ids.data();
        list->alwaysShown = s_self->flags.data();
        list->prefIndices = s_self->prefs.data();
        list->total = kFirstFree;
    }
    // As the in-game view: a window follows its stored placement.
    static void Stored(uint32_t, uintptr_t w, uintptr_t) {
        auto* change = reinterpret_cast<const PrChange*>(w);
        // Each window whose pref matches the changed index takes the stored placement and is shown
        // if flagged always shown or stored as shown; so hiding pref 7 hides the Party.
        for (size_t i = 0; i < s_self->prefs.size(); ++i) {
            if (s_self->prefs[i] != change->index)
                continue;
            HFrame window = FrGetChild(s_self->view, int32_t(s_self->ids[i]));
            PrWindowPlacement stored;
            PrGetWindowPlacement(change->index, &stored);
            FrPlacement placement;
            PrPlacementToFrame(&stored, &placement);
            FrSetPlacement(window, &placement);
            FrShow(window, (s_self->flags[i] & 1) || (stored.flags & kPrPlacementShown));
        }
    }

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps the folder apart from other runs.
        folder = std::wstring(temp) + L"UiCustomiseOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // An old archive is deleted first so the archive is opened for writing from empty.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        CtlScreen::SetUp();
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L"%str1%"}, {41930, L"Defaults"}, {41982, L"Revert"},
                                    {758, L"Drag a window to move it, its edges to resize it."},
                                    {760, L"Right-click a window to put it back."}, {38704, L"Interface"}},
                                   kStrings);
        graphics = new GrBackEndDouble;
        graphics->answer = PrTest::AnswerAdapter;
        PrResetForTest();
        PrSetServices(&PrTest::kServices);
        prefsPath = std::wstring(temp) + L"UiCustomiseOnScreenPrefs" + std::to_wstring(GetCurrentProcessId()) + L".ini";
        // Deleted first so the preferences start with no stored placements.
        DeleteFileW(prefsPath.c_str());
        PrSetLocalPath(prefsPath.c_str());
        PrInit();
        s_self = this;
        FrRegisterBroadcast(Collect, kUiEvtCollectWindows.code);
        FrRegisterBroadcast(Stored, kPrEvtWindowChanged.code);
        view = FrCreate(parent, kFrStyleFillParent, 6, FrDefProc, 0, nullptr);
        for (const TestWindow& t : kWindows) {
            HFrame w = FrCreate(view, 0, int32_t(t.childId), WindowProc, 0, nullptr);
            FrSetCaption(w, TextEncodeStringArgs(1, 7, t.caption, 0));
            FrSetRect(w, {t.rect.x0, t.rect.y0}, {t.rect.x1 - t.rect.x0, t.rect.y1 - t.rect.y0});
            FrPlacement placement;
            FrGetPlacement(w, &placement);
            PrWindowPlacement stored;
            PrPlacementFromFrame(t.pref, &placement, &stored);
            // Every window is stored as shown, so all three start visible.
            stored.flags |= kPrPlacementShown;
            PrSetWindowPlacement(t.pref, &stored);
            ids.push_back(t.childId), flags.push_back(t.flags), prefs.push_back(t.pref);
        }
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        FrUnregisterBroadcast(Collect, kUiEvtCollectWindows.code);
        FrUnregisterBroadcast(Stored, kPrEvtWindowChanged.code);
        s_self = nullptr;
        TestTextFile::StopStrings(kStringFile);
        PrResetForTest();
        PrSetServices(nullptr);
        PrSetLocalPath(nullptr);
        DeleteFileW(prefsPath.c_str());
        CtlScreen::TearDown();
        delete graphics;
        TextCacheSetFileOps(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Settle() {
        // Four rounds, each of a 16 ms text tick, a 16 ms time step, layout and a content update
        // of 0.02.
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(16);
            uint32_t ms = 16;
            EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
            FrOnTimeStep(&step, &ms);
            FrLayoutAll();
            FrContentUpdate(0.02f);
        }
    }
    HFrame Handle(size_t i) const { return FrGetChild(view, int32_t(kFirstFree + i)); }
    // The columns of the colour along the row, and the rows along the column.
    std::vector<std::pair<uint32_t, uint32_t>> Row(uint32_t y, uint32_t colour) const {
        // Runs come back as half-open [first, second) spans, which is how Holds tests them.
        return Runs(false, y, 0, kScreenWidth, colour);
    }
    std::vector<std::pair<uint32_t, uint32_t>> Column(uint32_t x, uint32_t colour) const {
        return Runs(true, x, 0, kScreenHeight, colour);
    }
    static bool Holds(const std::vector<std::pair<uint32_t, uint32_t>>& runs, uint32_t at) {
        for (const auto& r : runs)
            if (at >= r.first && at < r.second)
                return true;
        return false;
    }
};

}  // namespace

TEST_F(UiCustomiseOnScreen, HandlesOutlineTheWindowsWhileCustomising) {
    HFrame tab = FrCreate(parent, 0x300, 50, UiOptionsCustomiseProc, 0, nullptr);
    FrSetRect(tab, {600, 300}, {400, 380});
    // The customising broadcast with 1 is what brings up the handles over the windows.
    FrBroadcast(kUiEvtOptionsCustomising.code, 1, 0);
    Settle();
    Draw("UiCustomiseOnScreen");
    PrSetWindowShown(7, 0);  // the party window hidden: its outline turns grey
    Settle();
    // The checks below show handle 0 outlining the Skill bar, whose edges are at x 60 and 300.
    ASSERT_TRUE(FrSetFocus(Handle(0)));
    Settle();
    Draw("UiCustomiseOnScreen");

    // The focused window's outline yellow on its x0 edge, with a grab square
    // standing out at the corner; the shown one white; the hidden one grey.
    EXPECT_TRUE(Holds(Row(160, kYellow), 60)) << "focused outline";
    EXPECT_TRUE(Holds(Row(160, kYellow), 300));
    // The pixel three units outside the Skill bar's corner at (60, 120).
    EXPECT_TRUE(Near(kYellow, At(57, 117))) << "grab square at the x0-y0 corner";
    EXPECT_TRUE(Holds(Row(160, kWhite), 380)) << "shown outline";
    EXPECT_FALSE(Holds(Row(160, kYellow), 380));
    EXPECT_TRUE(Holds(Row(490, kGrey), 60)) << "hidden outline";
    EXPECT_FALSE(Near(kGrey, At(57, 417))) << "no grab squares without the focus";
    // (150, 190) lies inside the Skill bar, and (150, 490) inside the hidden Party window.
    EXPECT_TRUE(Near(kWindowColour & 0xFFFFFF, At(150, 190)));
    EXPECT_FALSE(Near(kWindowColour & 0xFFFFFF, At(150, 490))) << "the hidden window is not drawn";
    // The check boxes at the left of the tab, the buttons at its right.
    EXPECT_GT(Ink(630, 590, 780, 640, 120), 20u) << "the check boxes' captions";
    EXPECT_GT(Ink(800, 510, 1000, 580, 120), 20u) << "defaults and revert";

    // One arrow press: the window and its outline one unit to the right.
    EvtKeyInfo key = {30, 0, 0};
    EvtInfo info = {0, kEvtKeyDown, sizeof key, nullptr, nullptr};
    // The key goes through the input path; afterwards the yellow edges stand at 61 and 301 instead
    // of 60 and 300.
    FrOnInputEvent(&info, &key);
    Settle();
    Draw("UiCustomiseOnScreenMoved");
    EXPECT_TRUE(Holds(Row(160, kYellow), 61));
    EXPECT_FALSE(Holds(Row(160, kYellow), 60));
    EXPECT_TRUE(Holds(Row(160, kYellow), 301));
    EXPECT_TRUE(Near(kWindowColour & 0xFFFFFF, At(299, 160)));
    EXPECT_TRUE(Near(kYellow, At(59, 118))) << "the grab squares moved along";
    FrDestroy(tab);
}
