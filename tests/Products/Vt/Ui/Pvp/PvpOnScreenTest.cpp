/*
 * Runs a screen test of the PvP item-create window against a fully staged client: a per-process
 * archive, a string file, swapped item, upgrade and item-type tables, an inventory with one
 * ordinary item equipped, and a services double all come up in SetUp before the window opens. The
 * test picks the second item and a colour on page 0, lays a confirm-removal dialog over the
 * window, lets layout and text settle, and draws. It then checks that the upgrade lists and the
 * colour picker are shown and that ink landed in the item list and the dialog. TearDown undoes the
 * staging in roughly reverse order, closing the archive only after the table swaps are dropped.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "AcctCliApi.h"
#include "ChCli.h"
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "File.h"
#include "FileCloseWait.h"
#include "CtlPage.h"
#include "GmCtlColorPick.h"
#include "GmItemHelpers.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "ItemName.h"
#include "MarpConfirmRemoval.h"
#include "PrTestSupport.h"
#include "Prop.h"
#include "Pvp.h"
#include "PvpItemCreate.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiIcon.h"
#include <memory>
#include <vector>

// The PvP equipment window on its first weapon page, with the item list,
// the upgrade lists and the colour row, and the confirm-removal dialog over
// it, drawn on Wine's Direct3D and saved as "PvpOnScreen.png" to be looked
// at.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7161, kStrings = 80000;
// kOwn is the agent returned both by the controlled-agent hook and by the double's picker, and
// kOld is the id of the equipped ordinary item that the dialog is given.
constexpr uint32_t kInv = 1, kEquipBag = 100, kOwn = 7, kOld = 500;

// Every item row shares id 1 and profession 11 and differs only in name and in words[0], which
// holds the type; all other fields stay zero apart from moreWords[1].
ConstItem::CPvpItem Item(uint32_t nameId, uint32_t type) {
    ConstItem::CPvpItem row{};
    row.id = 1, row.nameId = nameId, row.profession = 11;
    row.words[0] = type;
    row.moreWords[1] = 1;
    return row;
}
// Every upgrade row starts with words[0] = 5, and words[2] selects which of the three upgrade
// lists it belongs to.
ConstItem::CPvpUpgrade Upgrade(uint32_t nameId, uint32_t kind, uint32_t key) {
    ConstItem::CPvpUpgrade row{};
    row.id = 1, row.nameId = nameId, row.profession = 11;
    row.words[0] = 5;
    row.words[2] = kind;
    row.moreWords[0] = key;
    return row;
}

// Every predicate answers 1, making an item does nothing, and the picker proc answers kOwn to code
// 70 and passes every other message to FrDefProc.
const PvpItemCreateServices kDouble = {
    [] { return 1u; },
    [] { return 1u; },
    [](uint32_t) { return 1u; },
    [](uint32_t) {},
    [](uint32_t, PvpEquipmentRecord* out) {
        *out = {};
        // An empty record, so none of its entries preselects an item or upgrades.
        return 1u;
    },
    [](uint32_t, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t) {},
    [](const FrMessage* m, uintptr_t w, uintptr_t l) -> uintptr_t {
        return m->code == 70 ? kOwn : FrDefProc(m, w, l);
    },
};

// The table swaps live in unique_ptrs so that TearDown can release them in a fixed order before
// the archive closes.
class PvpOnScreen : public CtlScreen {
protected:
    std::unique_ptr<ConstTableSwap<ConstItem::CPvpItem>> items;
    std::unique_ptr<ConstTableSwap<ConstItem::CPvpUpgrade>> upgrades;
    std::unique_ptr<ConstTableSwap<ItemTypeRow>> types;
    std::wstring prefsPath, folder;
    GrBackEndDouble* graphics = nullptr;
    HArchive archive = nullptr;

    void SetUp() override {
        // The item pictures look in the archive: an empty one of the test's own.
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps concurrent runs from sharing one folder.
        folder = std::wstring(temp) + L"PvpOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // A stale archive from an earlier run is removed before this one is opened for writing.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        CtlScreen::SetUp();
        PropSet(kPropSlotItem, ItCliContextCreate());
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotAccount, AcctCliContextCreate());
        // The download hooks become no-ops, so requests, idle callbacks and cancels stay inside
        // the test.
        ItCliDownload& d = ItCliGetDownload();
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        // Maps the text ids that the window, its pages and the dialog use to readable strings, so
        // the drawn picture shows legible text.
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L"%str1%"},     {394, L"Items"},         {410, L"None"},
                                    {50505, L"Create"}, {50504, L"Equip it"},    {50506, L"Choose an item"},
                                    {54107, L"Axes"},   {54108, L"Swords"},      {50509, L"Bows"},
                                    {54109, L"Body"},   {54110, L"Hands"},       {54111, L"Head"},
                                    {54112, L"Legs"},   {54113, L"Feet"},        {54505, L"Upgrades"},
                                    {39906, L"Inscription"}, {32, L"Yes"},       {24, L"No"},
                                    {78779, L"Replace %str1%?"}, {700, L"Battle Axe"}, {701, L"War Axe"},
                                    {702, L"Great Axe"}, {710, L"Axe Haft of Fury"}, {711, L"Axe Grip"},
                                    {712, L"Inscription: Strength"}, {5, L"Old Axe"}},
                                   kStrings);
        // Row 0 stays zero-filled, and rows 1 to 3 are three items of type 5.
        std::vector<ConstItem::CPvpItem> itemRows(6);
        itemRows[1] = Item(700, 5), itemRows[2] = Item(701, 5), itemRows[3] = Item(702, 5);
        items = std::make_unique<ConstTableSwap<ConstItem::CPvpItem>>(ConstItemPvpItemTable(), itemRows);
        std::vector<ConstItem::CPvpUpgrade> upgradeRows(6);
        upgradeRows[1] = Upgrade(710, kPvpUpgradeKindA, 1);
        upgradeRows[2] = Upgrade(711, kPvpUpgradeKindB, 1);
        upgradeRows[3] = Upgrade(712, kPvpUpgradeKindC, 1);
        // The third upgrade's words[0] is changed from 5 to 40, and the test below expects all
        // three lists to show for type 5.
        upgradeRows[3].words[0] = 40;
        upgrades = std::make_unique<ConstTableSwap<ConstItem::CPvpUpgrade>>(ConstItemPvpUpgradeTable(), upgradeRows);
        // All ten types are slotless except type 5, which goes to slot 0, the slot of page 0, so
        // the axes land on the first page.
        std::vector<ItemTypeRow> typeRows(10, ItemTypeRow{kItemSlotNone, 0, 0});
        typeRows[5].slot = 0;
        types = std::make_unique<ConstTableSwap<ItemTypeRow>>(ItemTypeTable(), typeRows);
        for (uint32_t u = 1; u <= 3; ++u)
            AcctCliRecvSetUpgrade(u, 1, 0, nullptr);
        // The character's inventory with an ordinary axe equipped.
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        // The bag is declared first, then item kOld is described and named by string 5, and it is
        // finally placed in slot 0 of kEquipBag; this is the equipped item that opens page 0.
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 2, 0, kEquipBag, 9, 0}).Data(), nullptr);
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {kOld, 100, 5, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord names(ItemMsgFormat::kRecv164, {kOld, 0, 1});
        names.Text(4, TextEncodeString(5));
        ItCliOnMsg164(names.Data(), nullptr);
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, kOld, kEquipBag, 0}).Data(), nullptr);
        GmItemHelpersSetControlledAgent([] { return kOwn; });
        ChCliRecvProfessions(kOwn, 1, 0, 0);
        PvpItemCreateSetServices(&kDouble);
        // The dialogs' frames read the close key's preference.
        graphics = new GrBackEndDouble;
        graphics->answer = PrTest::AnswerAdapter;
        PrResetForTest();
        PrSetServices(&PrTest::kServices);
        // A per-process preferences file, deleted first, keeps a leftover file from changing what
        // the dialogs read.
        prefsPath = std::wstring(temp) + L"PvpOnScreenPrefs" + std::to_wstring(GetCurrentProcessId()) + L".ini";
        DeleteFileW(prefsPath.c_str());
        PrSetLocalPath(prefsPath.c_str());
        PrInit();
    }
    void TearDown() override {
        // Frames go first, so none outlives the contexts, services and tables that it reads.
        FrDestroyChildren(parent);
        // The item pictures' icons stay cached until the cache goes.
        UiIconExit();
        TestTextFile::StopStrings(kStringFile);
        PvpItemCreateSetServices(nullptr);
        GmItemHelpersSetControlledAgent(nullptr);
        PrResetForTest();
        PrSetServices(nullptr);
        PrSetLocalPath(nullptr);
        DeleteFileW(prefsPath.c_str());
        // Each context is destroyed and its property slot cleared, so a later test finds an empty
        // slot.
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        PropSet(kPropSlotItem, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        AcctCliContextDestroy(static_cast<AcctCliContext*>(PropGet(kPropSlotAccount)));
        PropSet(kPropSlotAccount, nullptr);
        ItCliResetDownload();
        CtlScreen::TearDown();
        delete graphics;
        TextCacheSetFileOps(nullptr);
        // The swaps are released in the reverse of their creation order.
        types.reset();
        upgrades.reset();
        items.reset();
        // The archive is closed and waited on before its file and folder are deleted, since
        // Windows refuses to delete a file that is still open.
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // Four passes of text-cache ticks, layout and content update let text that loads late reach
    // the layout before anything is drawn or measured.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
            FrContentUpdate(0.02f);
        }
    }
    // Converts the frame-local origin; the result serves as the frame's screen corner in the ink
    // checks.
    static Vec2 ScreenOf(HFrame frame) {
        Vec2 out{};
        FrScreenToFrame(&out, frame, {0, 0}, 0);
        return out;
    }
};

TEST_F(PvpOnScreen, AWeaponPageAndTheConfirmationOverIt) {
    HFrame window = FrCreate(parent, 0, 38, PvpItemCreateProc, 0, nullptr);
    FrSetRect(window, {40, 40}, {760, 600});
    HFrame pages = FrGetChild(window, kPvpCreatePages);
    ASSERT_TRUE(pages);
    HFrame page = 0;
    FrSend(pages, kCtlPageGetFrame, 0, &page);
    ASSERT_TRUE(page);
    // The equipped axe opened the axe page; the player picks the second axe.
    int32_t current = -1;
    // Page 0 is current because the equipped item's type sits in slot 0.
    FrSend(pages, kCtlPageGetCurrent, {}, &current);
    EXPECT_EQ(0, current);
    HFrame list = FrGetChild(page, kPvpPageItems);
    // Selecting a shown row is silent, so the chosen notification is also sent for the page to
    // take item 2.
    FrSend(list, kPvpListSelect, int32_t(2));
    FrNotify(list, kPvpListNotifyChosen, int32_t(2));
    // Presses swatch 2 of the picker, which sets the colour on every page.
    FrSend(FrGetChild(page, kPvpPageColour), kColorPickPress, 2);
    Settle();
    const MarpConfirmRemovalParam param = {kOld, 0, 7};
    HFrame dialog = FrCreate(window, 0, 80, MarpConfirmRemovalProc, uintptr_t(&param), nullptr);
    FrSetRect(dialog, {420, 40}, {300, 140});
    Settle();
    Draw("PvpOnScreen");

    // Every upgrade list has a row for the axe: all three show.
    for (int32_t id : {kPvpPageUpgradesA, kPvpPageUpgradesB, kPvpPageUpgradesC})
        EXPECT_TRUE(FrIsShown(FrGetChild(page, id))) << id;
    EXPECT_TRUE(FrIsShown(FrGetChild(page, kPvpPageColour)));
    // Text in the item list, and in the dialog above the window.
    Vec2 at = ScreenOf(list), size{};
    FrGetPlacementInfo(list, nullptr, &size, nullptr, nullptr);
    // The item list's screen rectangle must hold more than 100 counts of ink at level 120; the
    // dialog, sized by its fixed 300 × 140 rectangle, needs more than 50.
    EXPECT_GT(Ink(uint32_t(at.x), uint32_t(at.y), uint32_t(at.x + size.x), uint32_t(at.y + size.y), 120), 100u);
    at = ScreenOf(dialog);
    EXPECT_GT(Ink(uint32_t(at.x), uint32_t(at.y), uint32_t(at.x + 300), uint32_t(at.y + 140), 120), 50u);
}

}  // namespace
