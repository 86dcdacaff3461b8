/*
 * Builds a temporary archive in a per-process temp folder, holding flat-coloured skill icons and a
 * gridded frame texture, then brings up the screen, strings, skill rows, property slots, and the
 * character and bar state that the windows read. Textures are written to the archive before
 * CtlScreen::SetUp and are loaded only after PrResetForTest. TearDown undoes the steps roughly in
 * reverse, clearing borrowed slots and restoring the real image services. Each check reads pixels:
 * CountNear counts screen pixels near one of the test's icon colours inside a frame's screen
 * rectangle.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliSkillBar.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "DdsFileWriter.h"
#include "ExeThread.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmContext.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GmCtlSkList.h"
#include "GmDeckBuilder.h"
#include "GmOwners.h"
#include "GmPosseRoster.h"
#include "GrTex.h"
#include "ItCli.h"
#include "ItemMsgRecord.h"
#include "PrLocal.h"
#include "Prop.h"
#include "Random.h"
#include "TextMemoryFile.h"
#include "VnLearnSkill.h"
#include "VnLocal.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The skill windows drawn on Wine's Direct3D over art of the test's own:
// the deck builder with a pool of owned skills, once showing the bar's
// descriptions and once the bar over the pool ("GmSkWindowsOnScreen-
// Descriptions.png", "-Pool.png"), and the skill trainer's page with its
// cost ("-Trainer.png").
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7172, kStrings = 90000;
constexpr uint32_t kIconBase = 0x50000, kSkillFrameFile = 0x40D54;
// Index s is the ARGB fill of skill s's icon. Entry 0 is unused because icons are written only for
// skills 1 to 7, and CountNear compares only the low 24 bits.
constexpr uint32_t kIconColours[8] = {0,           0xFF2060E0u, 0xFF20C040u, 0xFFE0C020u,
                                     0xFF20C0C0u, 0xFFC020C0u, 0xFFE04020u, 0xFFF0F0A0u};
constexpr AgentId kOwn = 40;
constexpr uint32_t kPlayer = 1, kInv = 1;

// FileIdToName writes the id's file name into a four-wide buffer. GrTextureLoad takes that name to
// reach the texture that Put stored under the id.
std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// Real image services, except that the controlled agent is kOwn, every file exists, and skill s's
// icon is file kIconBase + s, the id Put wrote it under.
GmCtlSkImageServices Double() {
    GmCtlSkImageServices d = GmCtlSkImageRealServices();
    d.controlledAgent = [] { return uint32_t(kOwn); };
    d.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
    d.fileExists = [](uint32_t) { return true; };
    d.deviceSetting19 = [] { return 0x8000u; };
    return d;
}

// A skill's name string is 1000 + id and both description strings are 1100 + id. So Flare (1) is
// named by 1001 and described by 1101; only 1101 and 1104 carry text in the string table.
ConstSkill::CSkill Row(uint32_t id) {
    ConstSkill::CSkill s = {};
    s.id = id;
    s.type = 3;
    s.attribute = 51;
    s.title = kConstSkillTitleNone;
    s.word23 = kConstSkillCount;
    s.shownNumber = 99;
    s.nameId = 1000 + id;
    s.descriptionIds[0] = s.descriptionIds[1] = 1100 + id;
    return s;
}

void Nothing() {}
const GmOwnerHooks kNoOwners = {Nothing, Nothing, Nothing, Nothing, Nothing, Nothing,
                                Nothing, Nothing, Nothing, Nothing, Nothing};
uint32_t PlayerNumber() { return kPlayer; }
// The first and third services answer kOwn, for any argument, and the second answers kPlayer. The
// others answer zero.
const GmPosseServices kOnlyMe = {
    [] { return uint32_t(kOwn); }, [] { return kPlayer; }, [](uint32_t) { return uint32_t(kOwn); },
    [] { return 0u; },             [](uint32_t) { return 0u; },
    [](uint32_t, uint32_t, uint32_t*, uint32_t*) { return 0u; },
};

class GmSkWindowsOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::vector<uint32_t> textureIds;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    PropContext* whole = nullptr;
    PropContext* own = nullptr;
    // Slot indices copied from whole into the thread's own context; TearDown clears only these.
    std::vector<uint32_t> borrowed;
    RandomMwc random = {};
    ChCliLinks links = {};

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"GmSkWindowsOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // A leftover archive from an earlier run is removed before it is opened for writing.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        for (uint32_t s = 1; s <= 7; ++s)
            Put(kIconBase + s, 64, 64, [s](uint32_t, uint32_t) { return kIconColours[s]; });
        // A 256 by 256 grid of 56-pixel cells, each with a two-pixel white border and a clear
        // inside. For example, x = 57 gives cx = 1 (white), while x = 60 gives cx = 4 (clear).
        Put(kSkillFrameFile, 256, 256, [](uint32_t x, uint32_t y) {
            const uint32_t cx = x % 56, cy = y % 56;
            return cx < 2 || cy < 2 || cx >= 54 || cy >= 54 ? 0xFFFFFFFFu : 0u;
        });
        CtlScreen::SetUp();
        RandomMwcSeed(&random, 5, 6);
        PropSet(kPropSlotRandom, &random);
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L"%str1%"},         {8, L"%str1%"},   {9, L", "},
                                    {886, L"Other skills"}, {1001, L"Flare"}, {1002, L"Fire Storm"},
                                    {1003, L"Meteor"},      {1004, L"Heal Other"}, {1005, L"Resurrect"},
                                    {1006, L"Sprint"},      {1007, L"Inferno"}, {1101, L"Sends a flare at the foe."},
                                    {1104, L"Heals another ally."}, {59833, L"%str1% (%num1%)"},
                                    {58889, L"%str1%  %str2%"}, {58888, L"(empty slot)"},
                                    {44160, L"Skills of %str1%"}, {44161, L"Secondary:"},
                                    {35886, L"Skills and attributes"}, {1039, L"Accept"}, {967, L"Cancel"},
                                    {1047, L"Cost: %str1%"}, {2507, L"%num1% skill point"},
                                    {58901, L"%str1%"}, {876, L"%str2%"}},
                                   kStrings);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // Each texture is loaded under three flag sets and kept open in preloaded so that draws
        // find it ready. The handles close in TearDown.
        for (uint32_t id : textureIds)
            for (uint32_t flags : {0x30u, 0x10u, 0x0u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        *GmCtlSkImageGetServices() = Double();
        std::vector<ConstSkill::CSkill> rows;
        for (uint32_t i = 0; i < 8; ++i)
            rows.push_back(Row(i));
        // Flare gets an energy index, a one-second activation and a recharge of 8. Heal Other gets
        // an energy index and a recharge of 4.
        rows[1].energyIndex = 5, rows[1].time = 1.0f, rows[1].recharge = 8;
        rows[4].energyIndex = 3, rows[4].recharge = 4;
        // The skill table reads these eight rows while skills lives. TearDown resets it only after
        // the screen is torn down.
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        // The module contexts of a whole property set: characters, items,
        // agents and the rest.
        whole = PropContextCreate(kPropInteractive);
        own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(whole);
        // whole's slot values are read while it is current. The thread's own context then takes
        // each one it lacks.
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        links.playerNumber = PlayerNumber;
        ChCliSetLinks(&links);
        ASSERT_TRUE(ChCliRecvPlayer(kPlayer, kOwn, 0, 0, 0, 0, L"Own"));
        ChCliProfSet(kOwn, 2, 0, 0);
        // Skills 1 to 6 are owned. Inferno (7) is left out, so the trainer has one skill to teach.
        for (uint32_t s = 1; s <= 6; ++s)
            ASSERT_TRUE(SkillInventoryAddCopies(s, 1));
        // The bar holds Flare, Heal Other and Fire Storm, followed by five empty slots.
        const uint32_t bar[8] = {1, 4, 2, 0, 0, 0, 0, 0}, copies[8] = {};
        ASSERT_TRUE(SkillBarSetAll(kOwn, 8, bar, copies, 1));
        GmSetOwnerHooks(&kNoOwners);
        GmContextCreate();
        GmPosseSetServices(&kOnlyMe);
        GmCtlSkListResetStates();
    }
    void TearDown() override {
        // Windows are destroyed before the posse services, context, hooks and links they use are
        // removed.
        FrDestroyChildren(parent);
        GmPosseSetServices(nullptr);
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        ChCliSetLinks(nullptr);
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        // whole is made current in order to destroy it, and then the thread's own context returns.
        ExeThreadSetSlots(whole);
        PropContextDestroy(whole);
        ExeThreadSetSlots(own);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        TestTextFile::StopStrings(kStringFile);
        PropSet(kPropSlotRandom, nullptr);
        CtlScreen::TearDown();
        skills.reset();
        PrResetForTest();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        FileArchiveSetDefault(nullptr);
        // The archive is closed and waited on before its file and folder are deleted.
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // Fills a w by h ARGB image with f(x, y) row by row, stores it as a DDS under id in the
    // default archive, and records id for preloading.
    void Put(uint32_t id, uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
        std::vector<uint32_t> p(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                p[y * w + x] = f(x, y);
        ArchiveStreamPut(id, 0, DdsArgb8888(w, h, p.data()));
        textureIds.push_back(id);
    }
    // Three passes of a text cache tick and a draw under the same name, so a text loaded in one
    // pass gets another draw.
    void Show(const char* name) {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            Draw(name);
        }
    }
    uint32_t CountNear(uint32_t colour, FrRect r, uint32_t tolerance = 24) const {
        uint32_t n = 0;
        // Edges are clamped into the screen, so a rectangle partly off screen counts only visible
        // pixels, and an inverted range counts zero.
        auto clamp = [](float v, uint32_t limit) { return uint32_t(std::min(std::max(v, 0.0f), float(limit))); };
        for (uint32_t y = clamp(r.y0, kScreenHeight); y < clamp(r.y1, kScreenHeight); ++y)
            for (uint32_t x = clamp(r.x0, kScreenWidth); x < clamp(r.x1, kScreenWidth); ++x)
                n += Near(colour & 0xFFFFFF, At(x, y), tolerance);
        return n;
    }
    FrRect ScreenRect(HFrame f) const {
        Vec2 at = {}, size = {};
        // The frame's screen position plus its placed size gives its on-screen rectangle.
        FrScreenToFrame(&at, f, {0, 0}, 0);
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        return {at.x, at.y, at.x + size.x, at.y + size.y};
    }
};

TEST_F(GmSkWindowsOnScreen, DeckBuilderDescriptionsAndPool) {
    HFrame window = FrCreate(parent, 0x20, 8, GmDeckBuilderProc, 0, nullptr);
    FrSetRect(window, {40, 20}, {480, 728});
    Show("GmSkWindowsOnScreen-Descriptions");
    HFrame pool = FrGetChild(window, kGmDeckChildPool);
    HFrame view = FrGetChild(pool, kGmDeckPoolChildView);
    ASSERT_TRUE(FrIsShown(view)) << "the bar's descriptions first";
    HFrame rows = CtlViewGetContent(view);
    // The bar's first skill, Flare, shows its blue icon in the first row.
    const FrRect first = ScreenRect(FrGetChild(rows, 0));
    EXPECT_GT(CountNear(kIconColours[1], first), 200u);
    // Light or grey text pixels in a 200-pixel band to the right of the first row both count
    // towards the total.
    EXPECT_GT(CountNear(0xF0F0F0, {first.x1, first.y0, first.x1 + 200, first.y1}, 60) +
                  CountNear(0xB0B0B0, {first.x1, first.y0, first.x1 + 200, first.y1}, 30),
              10u)
        << "its name and description beside it";

    // With this flag set, the pool shows its bar and list, which the assertions below require.
    PrSetFlag(12, 1);
    Show("GmSkWindowsOnScreen-Pool");
    HFrame bar = FrGetChild(pool, kGmDeckPoolChildBar);
    HFrame list = FrGetChild(pool, kGmDeckPoolChildList);
    ASSERT_TRUE(FrIsShown(bar));
    ASSERT_TRUE(FrIsShown(list));
    EXPECT_GT(CountNear(kIconColours[1], ScreenRect(bar)), 100u) << "Flare on the bar";
    // Sprint (6) is owned but not on the bar, so its colour shows in the pool list.
    EXPECT_GT(CountNear(kIconColours[6], ScreenRect(list)), 100u) << "Sprint in the pool";
}

TEST_F(GmSkWindowsOnScreen, TrainerPageWithItsCost) {
    ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
    ItCliOnMsg143(ItemMsgRecord(ItemMsgFormat::kRecv143, {kInv, 500}).Data(), nullptr);
    static int32_t stats[15] = {};
    // The character has 2 unspent and 5 skill points, served by a charStat that answers zero from
    // index 15 up.
    stats[kVnStatUnspent] = 2, stats[kVnStatSkillPoints] = 5;
    VnServices services = *VnGetServices();
    services.charStat = [](uint32_t stat) { return stat < 15 ? stats[stat] : 0; };
    VnSetServices(&services);
    // The trainer offers skills 1, 7 and 4. Only 7, Inferno, is not owned.
    const VnLearnSkillPair pairs[3] = {{1, 0}, {7, 1}, {4, 0}};
    const VnLearnSkillRecord record = {{kVnLearnSkill, 9, 0, 1}, 3, pairs};
    HFrame page = FrCreate(parent, 0x20, 9, VnLearnSkillProc, uintptr_t(&record), nullptr);
    FrSetRect(page, {200, 100}, {400, 560});
    // Selecting 7 puts Inferno on the card and its price in the cost child.
    FrSend(FrGetChild(page, kVnLearnChildList), kGmSkListSelect, 7);
    Show("GmSkWindowsOnScreen-Trainer");
    const FrRect cost = ScreenRect(FrGetChild(page, kVnLearnChildCost));
    EXPECT_GT(CountNear(0xF0F0F0, cost, 40), 20u) << "the cost text";
    // The trainer's skill that the character lacks shows on the card.
    HFrame card = FrGetChild(FrGetChild(page, kVnLearnChildList), kGmSkListChildCard);
    ASSERT_TRUE(FrIsShown(card));
    EXPECT_GT(CountNear(kIconColours[7], ScreenRect(card)), 200u);
    EXPECT_TRUE(FrIsEnabled(FrGetChild(page, kVnLearnChildAccept)));
    FrDestroy(page);
    // The services are reset only after the page that read them is destroyed.
    VnSetServices(nullptr);
}

}  // namespace
