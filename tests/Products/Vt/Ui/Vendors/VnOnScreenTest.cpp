/*
 * Drives the vendor pages end to end on a real screen: the fixture writes DDS art into a temporary
 * archive, loads every sheet in several texture flag variants, fills the thread's missing property
 * slots from a full interactive context, serves a fixed string file and seeds the item client with
 * gold, two bags, their contents and the merchant's stock. Each test broadcasts one or more dialog
 * records to a full-screen view that forwards NPC events, resizes the resulting window, settles
 * text and layout, draws, and then reads child frames and counts pixel colours in their rects. A
 * hook on the skill-progress highlight records which frames were drawn selected. The guild fixture
 * adds guild services and swaps in a smaller string set per test. TearDown undoes SetUp in
 * reverse: frames first, then caches and textures, services, borrowed slots, the property context,
 * and the archive and folder last.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmViewLocal.h"
#include "GrTex.h"
#include "GrTexLocal.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "TempFolderTest.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlView.h"
#include "ChCli.h"
#include "ConstChar.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "FrNonclient.h"
#include "GmCtlSkList.h"
#include "GmCtlSkProgressLocal.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "Prop.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiCtlDialog.h"
#include "UiIcon.h"
#include "VnLocal.h"
#include "../../Client/Guild/GuCliTestSupport.h"
#include "CtlEdit.h"
#include "GcApi.h"
#include "GuCliLocal.h"
#include <set>
#include <string>

// The merchant's two services (buy and sell) opened by a stand-in game
// view from two vendor records and drawn on Wine's Direct3D with a seeded
// item client and the bag switches' image sheet in an archive, saved as
// "VnOnScreen-<step>.png" to be looked at. The checks read the frame tree
// (window, tabs, rows, buttons, the highlight's selected look) and count
// colours in the rows' and switches' rects.
namespace {

using namespace CtlTest;

// TearDown points TestTextFile::s_fileId one past kStringFile, so later tests do not read these
// strings.
constexpr uint32_t kStringFile = 7137, kStrings = 100300;
constexpr uint32_t kInv = 1, kEquipBag = 100;
// The gold and red that price and count texts are compared against; CountIn allows a tolerance of
// 40 per channel by default.
constexpr uint32_t kGold = 0xFFEAB8, kRed = 0xFC423B;

std::map<uint32_t, uint32_t> s_prefs;
// Unset preferences read as 0; SetUp seeds five of them with 1, and the sell test expects index 62
// to drop to 0 when bag 1 is switched off.
uint32_t FlagPref(uint32_t index) { return s_prefs.count(index) ? s_prefs[index] : 0; }
void SetFlagPref(uint32_t index, uint32_t value) { s_prefs[index] = value; }
// The trade, quote and cancel services ignore their arguments and report 1.
uint32_t Transact(uint32_t, uint32_t, uint32_t, const uint32_t*, const uint32_t*, uint32_t, uint32_t, const uint32_t*,
                  const uint32_t*) {
    return 1;
}
uint32_t RequestQuote(uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, const uint32_t*) {
    return 1;
}
uint32_t CancelQuote(uint32_t) { return 1; }
// The player's profession: the tests expect the profession 4 buttons checked and profession 4
// groups open.
uint32_t Necromancer() { return 4; }
// The crafter's formula 7: 30 gold and 2 skill points an item, 6 units of
// element 3 and 2 of element 40.
const ConstItem::CIngredient kNeeds[] = {{3, 6, {}}, {40, 2, {}}};
const ConstItem::CRecipe kFormula = {0, {30, 2}, 2, kNeeds};
// Only formula number 7 exists; any other number yields null.
const ConstItem::CRecipe* Formula(uint32_t number) { return number == 7 ? &kFormula : nullptr; }
// Statistic 1 holds the faction points of the first side.
int32_t s_charStat = 0;
// Stat 1 returns whatever the test stores in s_charStat (the faction test sets 6000), stats 13 and
// 14 are fixed at 1 and 4, and everything else is 0.
int32_t CharStat(uint32_t stat) { return stat == 13 ? 1 : stat == 14 ? 4 : stat == 1 ? s_charStat : 0; }
// Positional aggregate: the order must match the field order of VnServices.
constexpr VnServices kServices = {Transact,    FlagPref, SetFlagPref, RequestQuote,
                                  CancelQuote, Necromancer, Formula, CharStat};

// The profession icons' sheet, laid out as the bag switches' sheet, and
// the two overlays: the checked one a faint wash, the hover one dark.
constexpr uint32_t kProfessionSheet = 152638, kProfessionOn = 152641, kProfessionOver = 152639;
// The item-type filters' sheet, laid out as the profession icons', and
// the groups' expand boxes.
constexpr uint32_t kFilterSheet = 152635, kFilterOver = 152636, kExpandBox = 193142;
// Red steps by 0x18 across the eight columns, blue by 0x38 down the rows, green stays 0x40; cell 9
// (column 1, row 1) gives 0x384068.
uint32_t IconColour(uint32_t cell) { return (0x18 * (cell % 8) + 0x20) << 16 | 0x40 << 8 | (0x38 * (cell / 8) + 0x30); }
// The element icons' sheet: 16 x 16 cells, eight to a row; the skill
// point icon a plain white.
constexpr uint32_t kElementSheet = 143027, kPointIcon = 329774;
// Red steps by 0x18 across, green by 0x28 down, blue stays 0xC0; cell 38 (column 6, row 4) gives
// 0xB0A0C0, the colour the crafter test expects for element 40.
uint32_t ElementColour(uint32_t cell) { return (0x20 + 0x18 * (cell % 8)) << 16 | (0x28 * (cell / 8)) << 8 | 0xC0; }
std::string ElementSheetDds() {
    return DdsSolidBlocksDxt1(128, 128, [](uint32_t column, uint32_t row) {
        // Block coordinates times 4 give pixels, and dividing by 16 gives the 16-pixel cell, eight
        // across the 128-pixel width; cells 0 to 40 are coloured and the rest black.
        const uint32_t cell = (row * 4) / 16 * 8 + (column * 4) / 16;
        return cell < 41 ? ElementColour(cell) : 0u;
    });
}
// Thirty-two 32-pixel cells (eight across, four down); only the first cells are coloured, 22 by
// default and 24 for the filter sheet.
std::string ProfessionSheetDds(uint32_t cells = 22) {
    return DdsSolidBlocksDxt1(256, 128, [cells](uint32_t column, uint32_t row) {
        const uint32_t cell = (row * 4) / 32 * 8 + (column * 4) / 32;
        return cell < cells ? IconColour(cell) : 0u;
    });
}

// The bag switches' sheet: a colour of its own per image (DXT1 keeps
// multiples of 8 in red and blue); image n is the n-th 32 x 32 cell, eight
// to a row of the sheet.
constexpr uint32_t kBagSheet = 116978, kHoverQuad = 134700;
// Red steps by 0x40 for each of four columns, blue by 0x30 per group of four; cell 18 gives
// 0x8080C0, the equipped switch's expected colour.
uint32_t CellColour(uint32_t cell) { return (0x40 * (cell % 4)) << 16 | 0x80 << 8 | (0x30 * (cell / 4)); }
std::string BagSheetDds() {
    return DdsSolidBlocksDxt1(256, 128, [](uint32_t column, uint32_t row) {
        // Only cells 0 to 19 are coloured; the remaining cells of the 256 x 128 sheet stay black.
        const uint32_t cell = (row * 4) / 32 * 8 + (column * 4) / 32;
        return cell < 20 ? CellColour(cell) : 0u;
    });
}

// Wraps TempFolderTest so the screen fixture can own it as a member and call its SetUp and
// TearDown; the empty TestBody is what makes it constructible.
class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"VnOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    // Joins the temporary directory and a file name.
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // NPC events the view handles stop here and return 0; all other messages take the default
    // path.
    if (GmViewOnNpcEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

// The highlights drawn in the selected look, by frame.
std::set<HFrame> s_selectedLook;
// The original highlight drawer, saved in SetUp and put back in TearDown.
void (*s_drawHighlight)(HFrame, const FrRect&, uint32_t, uint32_t) = nullptr;
void RecordHighlight(HFrame frame, const FrRect& rect, uint32_t status, uint32_t flag) {
    // Only a nonzero status counts as the selected look; the call is then always forwarded, so the
    // drawing itself is unchanged.
    if (status)
        s_selectedLook.insert(frame);
    s_drawHighlight(frame, rect, status, flag);
}

class VnOnScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    // Textures loaded in SetUp and by Art, held open until TearDown closes them.
    std::vector<HGrTexture> held;
    HFrame view = 0;
    GmViewServices services{};
    GmNpcServices npc{};
    // Full interactive property context, used only as a source of slot values and destroyed in
    // TearDown.
    PropContext* full = nullptr;
    // Slot indices this fixture filled in the thread's own context, cleared again in TearDown.
    std::vector<uint32_t> borrowed;
    HFrame window = 0;
    // Item ids the buy record offers; they match the Put calls for 10, 11 and 12.
    std::vector<uint32_t> stock = {10, 11, 12};
    // Kept as a member, so the broadcast record and the stock array it points to stay alive after
    // Open returns.
    VnBuyRecord buy{};

    void SetUp() override {
        folder.SetUp();
        // Opened for writing in the temporary folder and made the default archive, so
        // ArchiveStreamPut writes into it and texture loads read from it.
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        // The switches' hover quad is here too: a file missing from the
        // archive must not be what a later test finds remembered.
        ArchiveStreamPut(kBagSheet, 0, BagSheetDds());
        ArchiveStreamPut(kHoverQuad, 0, DdsSolidBlocksDxt1(32, 32, [](uint32_t, uint32_t) { return 0x00202020u; }));
        ArchiveStreamPut(kProfessionSheet, 0, ProfessionSheetDds());
        ArchiveStreamPut(kElementSheet, 0, ElementSheetDds());
        ArchiveStreamPut(kPointIcon, 0, DdsSolidBlocksDxt1(32, 32, [](uint32_t, uint32_t) { return 0x00F8F8F8u; }));
        ArchiveStreamPut(kProfessionOn, 0, DdsSolidBlocksDxt1(32, 32, [](uint32_t, uint32_t) { return 0x00808080u; }));
        ArchiveStreamPut(kProfessionOver, 0, DdsSolidBlocksDxt1(32, 32, [](uint32_t, uint32_t) { return 0x00202020u; }));
        ArchiveStreamPut(kFilterSheet, 0, ProfessionSheetDds(24));
        ArchiveStreamPut(kFilterOver, 0, DdsSolidBlocksDxt1(32, 32, [](uint32_t, uint32_t) { return 0x00202020u; }));
        ArchiveStreamPut(kExpandBox, 0, DdsSolidBlocksDxt1(32, 32, [](uint32_t, uint32_t) { return 0x00606060u; }));
        // The screen is set up only after all art is in the archive.
        CtlScreen::SetUp();
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // Each sheet is loaded in four flag variants and made ready now, so the pages find the
        // textures already loaded whichever variant they ask for.
        for (uint32_t file :
             {kBagSheet, kHoverQuad, kProfessionSheet, kProfessionOn, kProfessionOver, kElementSheet, kPointIcon,
              kFilterSheet, kFilterOver, kExpandBox})
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel), 0x30u, 0x10u}) {
                wchar_t name[4] = {};
                FileIdToName(file, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
        // Reads every slot's value while the full context is current, then switches back to the
        // thread's own context before copying.
        full = PropContextCreate(kPropInteractive);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        // Only the listed slots that the thread's own context leaves empty are filled; slots it
        // already has are kept.
        for (uint32_t i : {kPropSlotAgents, kPropSlotCharacter, kPropSlotItem, kPropSlotTrade, kPropSlotMission,
                           kPropSlotGuild, kPropSlotAccount})
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        // The texts the pages look up by id; %num1% and %str1% are argument placeholders filled by
        // the text builder.
        std::map<uint32_t, std::wstring> strings = {
            {4, L"%num1%"},       {8, L"%str1%"},         {964, L"Buy"},   {965, L"Pick what to buy"},
            {967, L"Exit"},       {1041, L"%str1% (empty)"}, {1042, L"Equipped"}, {1043, L"Gold"},
            {1044, L"Quantity"},  {1045, L"Sell"},        {1046, L"Pick what to sell"}, {0x3C4, L"Buy"},
            {0x415, L"Sell"},     {0x419, L"Trade"},      {0x420, L"Sell goods"}, {1050, L"Request Quote"},
            {1051, L"Pick an item, then ask its price"}, {1052, L"Ask the trader for a price"},
            {1053, L"Price"},     {1054, L"Unknown"},     {1057, L"Request Quote"}, {1058, L"Pick goods to sell"},
            {1059, L"Ask the trader for a price"}, {1062, L"Price"}, {1063, L"Unknown"},
            {972, L"Craft"},      {975, L"Pick what to craft"}, {0x3CC, L"Craft"},
            {9000, L"Stone"},       {9001, L"Crown"}, {9002, L"Lamp"},
            {9003, L"Satchel"},   {9004, L"Sack"},        {9005, L"Helm"},
            {0x42F, L"Unlock items"}, {0x8D6E, L"Unlock heroes"}, {1070, L"Balance: %num1%"},
            {1072, L"Unlock"},    {1073, L"Pick an item to unlock"}, {1075, L"%num1% points"},
            {1076, L"Unlocked"},  {61766, L"Upgrades"},   {54517, L"Pick a hero to unlock"},
            {35046, L"Unlock"},   {54516, L"Price: %num1%"}, {54559, L"%str1% is yours"},
            {56262, L"%str1% (%str2%)"}, {9101, L"Aren"}, {9102, L"Mira"}, {9103, L"Tova"},
            {9110, L"A hero of the northern marches."}, {0x435, L"Unlock skills"},
            {1078, L"Unlock"},    {1079, L"Pick a skill to unlock"}, {1081, L"%num1% points"},
            {58902, L"Skills of the %str1%"}, {9201, L"Shadow Step"}, {9202, L"Grave Call"},
            {904, L"Unlocked"},   {886, L"Other skills"}, {59833, L"%str1% (%num1%)"}};
        strings[ConstCharProfessionNameId(4)] = L"Necromancer";
        strings[ConstCharProfessionNameId(7)] = L"Assassin";
        strings[ConstCharProfessionNameId(3)] = L"Elementalist";
        // The item names' forms pass the name through.
        for (uint32_t id = 2350; id <= 2372; ++id)
            strings[id] = L"%str1%";
        strings[2357] = L"%num1% %str1%";
        TestTextFile::StartStrings(kStringFile, strings, kStrings);
        ItCliDownload& d = ItCliGetDownload();
        // The download hooks do nothing, so no item request or idle callback leaves the test.
        d.request = [](uint32_t, const uint32_t*, uint32_t) {};
        d.callWhenIdle = [](void (*)(), uint32_t) {};
        d.cancel = [](void (*)()) {};
        VnSetServices(&kServices);
        // Replaces the whole preference map, so nothing carries over from an earlier test.
        s_prefs = {{61, 1}, {62, 1}, {63, 1}, {64, 1}, {79, 1}};
        GmCtlSkProgressServices* s = GmCtlSkProgressGetServices();
        s_drawHighlight = s->drawHighlight;
        // Installs the recording drawer in place of the saved one.
        s->drawHighlight = RecordHighlight;
        s_selectedLook.clear();
        // The player: 120 gold, two bags with their bag items, a helm worn.
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 2, 0, kEquipBag, 9, 0}).Data(), nullptr);
        ItCliOnMsg143(ItemMsgRecord(ItemMsgFormat::kRecv143, {kInv, 120}).Data(), nullptr);
        // The merchant's stock: a stone (value 20: unit 40), a crown (unit
        // 1000, more than the gold), a lamp of no value.
        Put(10, 9000, 20);
        Put(11, 9001, 500);
        Put(12, 9002, 0);
        Put(20, 9003, 0, 1, 3);
        Put(21, 9004, 0, 1, 3);
        // Items 20 and 21 become bag slots 0 and 1 under the bag ids 201 and 202 that the item
        // placements below use.
        ItCliOnMsg149(ItemMsgRecord(ItemMsgFormat::kRecv149, {kInv, 0, 201, 10, 20}).Data(), nullptr);
        ItCliOnMsg149(ItemMsgRecord(ItemMsgFormat::kRecv149, {kInv, 1, 202, 10, 21}).Data(), nullptr);
        Put(30, 9000, 7, 12);
        Put(31, 9002, 3);
        Put(32, 9005, 15);
        // Item 30 goes into bag 201 and item 31 into bag 202, which the sell test finds under bags
        // 0 and 1; item 32 goes into kEquipBag at slot 2 and shows under the equipped heading.
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 30, 201, 0}).Data(), nullptr);
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 31, 202, 0}).Data(), nullptr);
        ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 32, kEquipBag, 2}).Data(), nullptr);
        // Copies the current services, replaces caption and shortcut setting with no-ops and
        // installs the copy; the member keeps it alive while installed.
        services = *GmViewGetServices();
        services.setCaption = [](HFrame, uint32_t) {};
        services.setShortcut = [](HFrame, uint32_t) {};
        GmViewSetServices(&services);
        npc = *GmViewGetNpcServices();
        // Every record in these tests names agent 77; any other agent gets null.
        npc.agentName = [](uint32_t agent) { return agent == 77 ? TextEncodeStringArgs(8, 7, L"Mira", 0) : nullptr; };
        GmViewSetNpcServices(&npc);
        // The view covers the whole screen and registers for NPC events, so the dialog broadcasts
        // reach ViewProc and it creates the vendor windows as its children.
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        FrSetRect(view, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        GmViewRegisterNpcEvents(view);
    }
    void TearDown() override {
        // Frames go first, while textures, services and strings they may use still exist.
        FrDestroyChildren(parent);
        // The item images' icons stay in the program's cache.
        UiIconCacheClear(UiIconItemCache());
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        GmViewSetNpcServices(nullptr);
        GmViewSetServices(nullptr);
        GmViewGetState()->npcAgent = 0;
        GmCtlSkProgressGetServices()->drawHighlight = s_drawHighlight;
        VnSetServices(nullptr);
        // Moving the string file id and ticking the cache four times with a large step lets the
        // cached texts expire.
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        // Only the slots this fixture filled are cleared.
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        ItCliResetDownload();
        // The full context is destroyed while it is current, then the thread's own context is put
        // back.
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(own);
        PrResetForTest();
        FileArchiveSetDefault(nullptr);
        // The archive is closed and waited on before its folder is removed.
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    // Message 162 gives the item's type and value (the last word), and message 164 its quantity
    // and, in text field 4, its name string.
    static void Put(uint32_t id, uint32_t name, uint32_t value, uint32_t quantity = 1, uint32_t type = 1) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, type, 0, 0, 0, 0, 0, value}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, quantity});
        r.Text(4, TextEncodeString(name));
        ItCliOnMsg164(r.Data(), nullptr);
    }
    // The server opens the merchant's two services: the view makes the
    // window (child 72), captions it with the vendor's name and adds a tab
    // per record. The stored placement is the test's.
    void Open() {
        // Fields after the header: a rate of 1.0, the stock count (3) and the stock ids.
        buy = {{kVnBuy, 77, 0, 1}, 1.0f, uint32_t(stock.size()), stock.data()};
        const VnOpenRecord sell = {kVnSell, 77, 0, 0};
        FrBroadcast(kChCliEventDialog.code, uintptr_t(&buy), 0);
        FrBroadcast(kChCliEventDialog.code, uintptr_t(&sell), 0);
        // Child 72 of the view is the window the records open; later records add tabs to it.
        window = FrGetChild(view, 72);
        ASSERT_TRUE(window);
        FrSetRect(window, {100, 80}, {760, 560});
    }
    // Four rounds of a small cache tick followed by layout, so texts the cache delivers on later
    // ticks are in place and laid out before drawing.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
        }
    }
    HFrame Pages() const { return FrGetChild(window, kVnFrameChildPages); }
    HFrame Page(int32_t id) const { return FrGetChild(Pages(), id); }
    // Size from the frame's placement; the low corner from FrScreenToFrame applied to {0, 0}.
    static FrRect RectOf(HFrame frame) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        return {low.x, low.y, low.x + size.x, low.y + size.y};
    }
    // The rect is clipped to the screen (a negative start becomes 0), and a pixel counts when Near
    // finds it within the tolerance of the colour; an empty rect gives 0.
    uint32_t CountIn(const FrRect& r, uint32_t colour, uint32_t tolerance = 40) const {
        uint32_t n = 0;
        for (uint32_t y = uint32_t(std::max(0.0f, r.y0)); y < uint32_t(r.y1) && y < kScreenHeight; ++y)
            for (uint32_t x = uint32_t(std::max(0.0f, r.x0)); x < uint32_t(r.x1) && x < kScreenWidth; ++x)
                n += Near(colour, At(x, y), tolerance);
        return n;
    }
    // Counts pixels brighter than 0xA0, which the tests use to tell that text was drawn in a rect.
    uint32_t BrightIn(const FrRect& r) const {
        uint32_t n = 0;
        for (uint32_t y = uint32_t(std::max(0.0f, r.y0)); y < uint32_t(r.y1) && y < kScreenHeight; ++y)
            for (uint32_t x = uint32_t(std::max(0.0f, r.x0)); x < uint32_t(r.x1) && x < kScreenWidth; ++x)
                n += Bright(At(x, y)) > 0xA0;
        return n;
    }
};

// The buy tab: the merchant's rows with name and price, the crown selected
// (more than the gold) with Buy greyed, then the stone with Buy lit. One
// test for both tabs: the window is made once, as in the game.
TEST_F(VnOnScreen, MerchantWindowWithBuyAndSellTabs) {
    Open();
    Settle();
    EXPECT_EQ(std::wstring(L"Mira"), FrGetCaption(window));
    // One tab per record: ids ~0 and ~1 exist, ~2 does not.
    EXPECT_TRUE(FrGetChild(Pages(), ~0));
    EXPECT_TRUE(FrGetChild(Pages(), ~1));
    EXPECT_FALSE(FrGetChild(Pages(), ~2));
    Vec2 position{}, size{};
    FrGetPlacementInfo(window, &position, &size, nullptr, nullptr);
    // The window keeps the rect Open set.
    EXPECT_EQ(100.0f, position.x);
    EXPECT_EQ(80.0f, position.y);
    EXPECT_EQ(760.0f, size.x);
    EXPECT_EQ(560.0f, size.y);
    HFrame buyPage = Page(0);
    HFrame list = CtlViewGetContent(FrGetChild(buyPage, kVnBuyChildList));
    HFrame crown = CtlFrameListGetItem(list, 11);
    ASSERT_TRUE(crown);
    // Notifying the row's click is what selects it in its list.
    FrNotify(crown, kVnItemNotifyClick);
    Settle();
    Draw("VnOnScreen-Buy-Crown");
    HFrame button = FrGetChild(buyPage, kVnBuyChildBuy);
    EXPECT_FALSE(FrIsEnabled(button));
    // The crown row's selection frame was drawn with a nonzero status.
    EXPECT_TRUE(s_selectedLook.count(FrGetChild(crown, kVnItemChildSelection)));
    // Names and prices are drawn in each row; the crown's price in red.
    for (uint32_t item : {10u, 11u, 12u}) {
        SCOPED_TRACE(item);
        HFrame row = CtlFrameListGetItem(list, int32_t(item));
        EXPECT_GT(BrightIn(RectOf(FrGetChild(row, kVnItemChildName))), 10u);
    }
    // 10 is the stone, 11 the crown; only the crown's price is red.
    EXPECT_GT(CountIn(RectOf(FrGetChild(crown, kVnItemChildGold)), kRed), 10u);
    EXPECT_GT(CountIn(RectOf(FrGetChild(CtlFrameListGetItem(list, 10), kVnItemChildGold)), kGold), 10u);
    FrNotify(CtlFrameListGetItem(list, 10), kVnItemNotifyClick);
    Settle();
    Draw("VnOnScreen-Buy-Stone");
    EXPECT_TRUE(FrIsEnabled(button));

    // The sell tab: the switches above the pane, the equipped heading and
    // the bag headings, the first row selected and its detail with the
    // total; then bag 1 switched off takes its rows away.
    FrSend(Pages(), kCtlPageSelect, 1);
    HFrame sellPage = Page(1);
    HFrame pane = FrGetChild(sellPage, kVnSellChildInventory);
    HFrame bags = FrGetChild(pane, kVnInventoryChildBags);
    // Clicks the equipped switch before the checks, which then expect the equipped heading and
    // item 32 under it.
    FrSend(FrGetChild(bags, int32_t(kVnBagEquipped)), kCtlBtnClick);
    Settle();
    Draw("VnOnScreen-Sell");
    EXPECT_TRUE(FrIsShown(sellPage));
    EXPECT_FALSE(FrIsShown(Page(0)));
    HFrame items = CtlViewGetContent(FrGetChild(pane, kVnInventoryChildList));
    HFrame equipped = CtlFrameListGetItem(items, VnInventoryHeadingId(kVnBagEquipped));
    EXPECT_GT(BrightIn(RectOf(equipped)), 10u) << "the equipped heading";
    EXPECT_GT(BrightIn(RectOf(CtlFrameListGetItem(items, VnInventoryHeadingId(1)))), 10u) << "bag 1's heading";
    // Rows sit in per-bag lists found by VnInventoryListId, with headings found by
    // VnInventoryHeadingId.
    EXPECT_TRUE(CtlFrameListGetItem(CtlFrameListGetItem(items, VnInventoryListId(kVnBagEquipped)), 32));
    // The first row of bag 0 was selected when the pane opened.
    HFrame stones = CtlFrameListGetItem(CtlFrameListGetItem(items, VnInventoryListId(0)), 30);
    ASSERT_TRUE(stones);
    EXPECT_TRUE(s_selectedLook.count(FrGetChild(stones, kVnItemChildSelection)));
    HFrame detail = FrGetChild(sellPage, kVnSellChildDetail);
    EXPECT_TRUE(FrIsShown(detail));
    EXPECT_GT(CountIn(RectOf(FrGetChild(detail, kVnItemChildGold)), kGold), 10u) << "the total";
    // The switches sit above the list, each in the cell of its bag and state:
    // equipped and bags 0 and 1 on, bags 2 to 4 without a bag.
    const struct {
        uint32_t bag, cell;
    } kSwitches[] = {{kVnBagEquipped, 18}, {0, 2}, {1, 6}, {2, 9}, {3, 13}, {4, 1}};
    for (const auto& sw : kSwitches) {
        SCOPED_TRACE(sw.bag);
        const FrRect r = RectOf(FrGetChild(bags, int32_t(sw.bag)));
        // Each switch's bottom edge must not lie below the list's top edge, with one pixel of
        // slack.
        EXPECT_GT(r.y0, RectOf(FrGetChild(pane, kVnInventoryChildList)).y1 - 1);
        EXPECT_TRUE(Near(CellColour(sw.cell), At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2)), 12))
            << std::hex << At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
    }
    HFrame lampRow = CtlFrameListGetItem(CtlFrameListGetItem(items, VnInventoryListId(1)), 31);
    ASSERT_TRUE(lampRow);
    const FrRect lamp = RectOf(lampRow);
    EXPECT_GT(BrightIn(lamp), 10u);
    // Clicking bag 1's switch hides bag 1's list and stores 0 in preference 62.
    FrSend(FrGetChild(bags, 1), kCtlBtnClick);
    Settle();
    Draw("VnOnScreen-Sell-Bag1Off");
    EXPECT_FALSE(FrIsShown(CtlFrameListGetItem(items, VnInventoryListId(1))));
    EXPECT_EQ(0u, s_prefs[62]);
}

// A trader's two services: the buy tab filtered to the player's
// profession (4) with its button checked, the other buttons in their
// icons, a quoted row in the detail; then the sell tab counting trade
// units of 10, the stack of 25 in gold and the stack of 7 in red.
TEST_F(VnOnScreen, TraderWindowWithBuyAndSellTabs) {
    // Three items of type 8: items 40 and 41 get profession 4 and item 42 profession 7 through
    // message 15E.
    Put(40, 9000, 5, 1, 8);
    Put(41, 9001, 5, 1, 8);
    Put(42, 9002, 5, 1, 8);
    const uint32_t professions[][2] = {{40, 4}, {41, 4}, {42, 7}};
    for (const auto& p : professions)
        ItCliOnMsg15E(ItemMsgRecord(ItemMsgFormat::kRecv15E, {p[0], p[1]}).Data(), nullptr);
    // Goods the seller of type 11 takes: tradeable, stackable materials.
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {50, 100, 11, 0, 0, 0, 0, 0x80020, 0}).Data(), nullptr);
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {51, 100, 11, 0, 0, 0, 0, 0x80020, 0}).Data(), nullptr);
    const uint32_t goods[][3] = {{50, 9000, 25}, {51, 9004, 7}};
    for (const auto& g : goods) {
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {g[0], 0, g[2]});
        r.Text(4, TextEncodeString(g[1]));
        ItCliOnMsg164(r.Data(), nullptr);
    }
    ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 50, 201, 1}).Data(), nullptr);
    ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 51, 201, 2}).Data(), nullptr);
    const VnTradeRecord buyRecord = {{kVnTradeBuy, 77, 0, 1}, kVnTradeTypeProfessions, 1};
    // Sells type 11 goods counted in units of 10, so the stack of 25 makes 2 units and the stack
    // of 7 makes none.
    const VnTradeRecord sellRecord = {{kVnTradeSell, 77, 0, 0}, 11, 10};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&buyRecord), 0);
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&sellRecord), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 80}, {760, 560});
    // Item 41 is priced 0, which its row shows as an unknown price.
    uint32_t offered[] = {40, 41, 42}, prices[] = {60, 0, 75};
    const VnPriceList list = {kVnTradeBuy, 3, offered, prices};
    FrBroadcast(kChCliEventPriceList.code, uintptr_t(&list), 0);
    HFrame buyPage = Page(0);
    // A quote is requested, then the trade-value event answers it with item 40 at 60.
    FrSend(FrGetChild(buyPage, kVnTradeBuyChildQuote), kCtlBtnClick);
    const uint32_t quote[2] = {40, 60};
    FrBroadcast(kChCliEventTradeValue.code, uintptr_t(quote), 0);
    Settle();
    Draw("VnOnScreen-TradeBuy");
    HFrame rows = CtlViewGetContent(FrGetChild(buyPage, kVnTradeBuyChildList));
    EXPECT_TRUE(FrIsShown(CtlFrameListGetItem(rows, 40)));
    EXPECT_TRUE(FrIsShown(CtlFrameListGetItem(rows, 41)));
    // Item 42's profession 7 differs from the player's 4, so the filter hides its row.
    EXPECT_FALSE(FrIsShown(CtlFrameListGetItem(rows, 42)));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(buyPage, kVnTradeBuyChildBuy)));
    HFrame detail = FrGetChild(buyPage, kVnTradeBuyChildDetail);
    EXPECT_TRUE(FrIsShown(detail));
    EXPECT_GT(CountIn(RectOf(FrGetChild(detail, kVnItemChildGold)), kGold), 10u) << "the quoted price";
    EXPECT_GT(BrightIn(RectOf(FrGetChild(CtlFrameListGetItem(rows, 41), kVnTradeItemChildGoldUnknown))), 10u);
    // Every unchecked button in its profession's icon (the mouse is away).
    for (int32_t id = kVnTradeBuyChildProfFirst; id <= kVnTradeBuyChildProfLast; ++id) {
        SCOPED_TRACE(id);
        HFrame button = FrGetChild(buyPage, id);
        uint32_t profession = 0, checked = 0;
        FrSend(button, kVnProfessionGet, {}, &profession);
        FrSend(button, kCtlBtnGetChecked, {}, &checked);
        // Exactly the profession 4 button is checked; the checked one is skipped because its look
        // differs from the plain icon.
        EXPECT_EQ(profession == 4, checked != 0);
        if (checked)
            continue;
        const FrRect r = RectOf(button);
        const uint32_t at = At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
        // The centre pixel must match the icon cell that VnProfessionButtonImage picks for the
        // unchecked state.
        EXPECT_TRUE(Near(IconColour(VnProfessionButtonImage(profession, false)), at, 12)) << std::hex << at;
    }

    FrSend(Pages(), kCtlPageSelect, 1);
    HFrame sellPage = Page(1);
    Settle();
    Draw("VnOnScreen-TradeSell");
    HFrame pane = FrGetChild(sellPage, kVnTradeSellChildInventory);
    HFrame full = 0, shortOf = 0;
    // The pane returns the row for an item id through the out pointer.
    FrSend(pane, kVnInventoryFindRow, 50, &full);
    FrSend(pane, kVnInventoryFindRow, 51, &shortOf);
    ASSERT_TRUE(full && shortOf);
    EXPECT_GT(CountIn(RectOf(FrGetChild(full, kVnTradeItemChildQuantity)), kGold), 10u) << "2 units";
    EXPECT_GT(CountIn(RectOf(FrGetChild(shortOf, kVnTradeItemChildQuantity)), kRed), 10u) << "0 units";
    EXPECT_GT(BrightIn(RectOf(FrGetChild(full, kVnTradeItemChildGoldUnknown))), 10u) << "no price yet";
}

// The crafter: the detail of an item that takes 6 units of element 3
// (4 held: the count red) and 2 of element 40 (5 held: in gold), and 2
// skill points with 1 unspent (red), each material with its element's icon
// (element 40 draws cell 38).
TEST_F(VnOnScreen, CrafterWithCostIcons) {
    // Item 60 is the one crafted; items 61 and 62 are the materials.
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {60, 100, 1, 0, 0, 8, 1, 0, 0}).Data(), nullptr);
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {61, 100, 11, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {62, 100, 11, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    // Each entry holds item id, name string, held quantity and element; the element goes into a
    // modifier only on the materials.
    const uint32_t names[][4] = {{60, 9005, 1, 0}, {61, 9000, 4, 3}, {62, 9002, 5, 40}};
    for (const auto& n : names) {
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {n[0], 0, n[2]});
        r.Text(4, TextEncodeString(n[1]));
        if (n[0] != 60)
            r.Group(5, 1, {592u << 20 | n[3] << 8});
        ItCliOnMsg164(r.Data(), nullptr);
    }
    // Both materials go into bag 201, at slots 3 and 4.
    ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 61, 201, 3}).Data(), nullptr);
    ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 62, 201, 4}).Data(), nullptr);
    uint32_t offered[] = {60};
    const VnListRecord craft = {{kVnCraft, 77, 0, 1}, 0, 1, offered};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&craft), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 80}, {760, 560});
    Settle();
    Draw("VnOnScreen-Craft");
    HFrame detail = FrGetChild(Page(0), kVnCraftChildDetail);
    ASSERT_TRUE(FrIsShown(detail));
    HFrame formula = FrGetChild(detail, kVnCraftItemChildFormula);
    HFrame first = FrGetChild(formula, 0), second = FrGetChild(formula, 1);
    EXPECT_TRUE(FrIsShown(first));
    EXPECT_TRUE(FrIsShown(second));
    // The formula has two ingredients, so the third slot is hidden.
    EXPECT_FALSE(FrIsShown(FrGetChild(formula, 2)));
    EXPECT_GT(CountIn(RectOf(FrGetChild(first, kVnCraftSlotChildCount)), kRed), 5u) << "6 of 4";
    EXPECT_GT(CountIn(RectOf(FrGetChild(second, kVnCraftSlotChildCount)), kGold), 5u) << "2 of 5";
    // The skill point count must show pure red, since 2 points are needed and only 1 is unspent.
    EXPECT_GT(CountIn(RectOf(FrGetChild(detail, kVnCraftItemChildPoints)), 0xFF0000), 5u) << "2 points of 1";
    for (const auto& icon : {std::pair{first, 3u}, std::pair{second, 38u}}) {
        SCOPED_TRACE(icon.second);
        const FrRect r = RectOf(FrGetChild(icon.first, kVnCraftSlotChildIcon));
        const uint32_t at = At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
        EXPECT_TRUE(Near(ElementColour(icon.second), at, 12)) << std::hex << at;
    }
    const FrRect pointIcon = RectOf(FrGetChild(FrGetChild(detail, kVnCraftItemChildPoints), kVnCraftPointsChildIcon));
    EXPECT_GT(BrightIn(pointIcon), 20u) << "the skill point icon";
    // Craft stays off while the materials and points fall short.
    EXPECT_FALSE(FrIsEnabled(FrGetChild(Page(0), kVnCraftChildCraft)));
}

// The item unlock page: the own profession's group (4) open with its two
// rows, the unlocked one with its tag; another profession's group closed;
// the upgrades' group open; the selected item in detail with its price in
// red (no points); the filter buttons in their icons.
TEST_F(VnOnScreen, UnlockItemPageWithOwnProfessionGroup) {
    // Each entry holds item id, name string, profession, price and type; the price modifier is
    // added only when the price is nonzero, so item 61 has none.
    const uint32_t items[][5] = {
        {60, 9000, 4, 1000, 0}, {61, 9001, 4, 0, 0}, {62, 9002, 7, 500, 0}, {63, 9005, 11, 500, 2}};
    for (const auto& i : items) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {i[0], 100, 8, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {i[0], 0, 1});
        r.Text(4, TextEncodeString(i[1]));
        std::vector<uint32_t> modifiers = {603u << 20 | i[4] << 8};
        if (i[3])
            modifiers.push_back(614u << 20 | i[3]);
        r.Group(5, 1, modifiers);
        ItCliOnMsg164(r.Data(), nullptr);
        // Message 15E sets the profession that picks each item's group.
        ItCliOnMsg15E(ItemMsgRecord(ItemMsgFormat::kRecv15E, {i[0], i[2]}).Data(), nullptr);
    }
    const VnOpenRecord record = {kVnUnlockItem, 77, 0, 1};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&record), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 80}, {760, 560});
    uint32_t offered[] = {60, 61, 62, 63};
    const ChCliListsEvent list = {kVnUnlockItem, 4, offered};
    FrBroadcast(kChCliEventOfferList.code, uintptr_t(&list), 0);
    HFrame page = Page(0);
    HFrame groups = CtlViewGetContent(FrGetChild(page, kVnUnlockItemChildGroups));
    // Groups are keyed by profession (4 and 7), with key 0 for the upgrades.
    HFrame own = CtlFrameListGetItem(groups, 4), other = CtlFrameListGetItem(groups, 7);
    HFrame upgrades = CtlFrameListGetItem(groups, 0);
    ASSERT_TRUE(own && other && upgrades);
    HFrame ownRows = FrGetChild(own, kVnUnlockGroupChildList);
    // Selecting item 60 fills the detail and the page's price.
    FrNotify(CtlFrameListGetItem(ownRows, 60), kVnItemNotifyClick);
    Settle();
    Draw("VnOnScreen-UnlockItem");
    EXPECT_TRUE(FrIsShown(ownRows));
    // The other profession's group starts closed.
    EXPECT_FALSE(FrIsShown(FrGetChild(other, kVnUnlockGroupChildList)));
    EXPECT_TRUE(FrIsShown(FrGetChild(upgrades, kVnUnlockGroupChildList)));
    EXPECT_GT(BrightIn(RectOf(FrGetChild(own, kVnUnlockGroupChildHeader))), 10u) << "the group's title";
    for (uint32_t item : {60u, 61u}) {
        SCOPED_TRACE(item);
        EXPECT_GT(BrightIn(RectOf(FrGetChild(CtlFrameListGetItem(ownRows, int32_t(item)), kVnItemChildName))), 10u);
    }
    HFrame tag = FrGetChild(CtlFrameListGetItem(ownRows, 61), kVnUnlockItemChildTag);
    EXPECT_TRUE(FrIsShown(tag));
    EXPECT_GT(BrightIn(RectOf(tag)), 10u) << "the unlocked tag";
    EXPECT_FALSE(FrIsShown(FrGetChild(CtlFrameListGetItem(ownRows, 60), kVnUnlockItemChildTag)));
    HFrame detail = FrGetChild(page, kVnUnlockItemChildDetail);
    EXPECT_TRUE(FrIsShown(detail));
    EXPECT_GT(BrightIn(RectOf(FrGetChild(detail, kVnItemChildName))), 10u) << "the detail's name";
    EXPECT_GT(CountIn(RectOf(FrGetChild(page, kVnUnlockItemChildPrice)), kRed), 10u) << "1000 points of 0";
    EXPECT_FALSE(FrIsEnabled(FrGetChild(page, kVnUnlockItemChildUnlock)));
    // Every unchecked filter in its icon (the mouse is away).
    for (int32_t id = kVnUnlockItemChildFilterFirst + 1; id <= kVnUnlockItemChildFilterLast; ++id) {
        SCOPED_TRACE(id);
        uint32_t value = 0;
        FrSend(FrGetChild(page, id), kVnProfessionGet, {}, &value);
        const FrRect r = RectOf(FrGetChild(page, id));
        const uint32_t at = At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
        // The centre pixel must match the filter's unchecked cell from VnUnlockItemTypeImage.
        EXPECT_TRUE(Near(IconColour(VnUnlockItemTypeImage(value, false)), at, 12)) << std::hex << at;
    }
}

// The hero unlock page: the rows with their prices (red: no points) and the
// unlocked one's mark in grey, the selected hero in the detail panel.
TEST_F(VnOnScreen, UnlockHeroPageWithPanel) {
    const ConstChar::CHero rows[] = {{0, 3000, 157942, 100298, {0, 0}},
                                     {1, 3000, 157942, 9101, {0, 9110}},
                                     {2, 3000, 157942, 9102, {0, 9110}},
                                     {3, 3000, 157942, 9103, {0, 9110}}};
    // The hero table is swapped only for this test's scope; the window is destroyed at the end
    // while the swap is still in scope.
    ConstTableSwap<ConstChar::CHero> heroes(ConstHeroTable(), rows);
    const VnOpenRecord record = {kVnUnlockHero, 77, 0, 1};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&record), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 80}, {760, 560});
    ChCliTradeItem records[3] = {};
    // Each entry holds hero id, profession and flags; only hero 1 carries kVnHeroUnlocked.
    const uint32_t listed[][3] = {{1, 4, kVnHeroUnlocked}, {2, 7, 0}, {3, 3, 0}};
    for (uint32_t i = 0; i < 3; ++i) {
        records[i].words[kVnHeroWordId] = listed[i][0];
        records[i].words[kVnHeroWordProfession] = listed[i][1];
        records[i].words[kVnHeroWordFlags] = listed[i][2];
    }
    const ChCliTradeItemsEvent list = {kVnUnlockHero, 3, records};
    FrBroadcast(kChCliEventTradeItems.code, uintptr_t(&list), 0);
    HFrame page = Page(0);
    HFrame heroList = FrGetChild(page, kVnUnlockHeroChildList);
    HFrame entries = CtlViewGetContent(FrGetChild(heroList, kVnHeroListChildList));
    // A clicked notification to the entry's parent selects hero 2 and opens its panel.
    FrNotifyParent(CtlFrameListGetItem(entries, 2), kFrNotifyClicked.code, 0, 0);
    Settle();
    Draw("VnOnScreen-UnlockHero");
    HFrame panel = FrGetChild(heroList, kVnHeroListChildDetail);
    EXPECT_TRUE(FrIsShown(panel));
    EXPECT_GT(BrightIn(RectOf(FrGetChild(panel, kVnHeroDetailChildName))), 10u) << "the hero's name";
    EXPECT_GT(BrightIn(RectOf(FrGetChild(panel, kVnHeroDetailChildText))), 10u) << "the hero's story";
    for (uint32_t hero : {1u, 2u, 3u}) {
        SCOPED_TRACE(hero);
        HFrame entry = CtlFrameListGetItem(entries, int32_t(hero));
        EXPECT_GT(BrightIn(RectOf(FrGetChild(entry, kVnHeroEntryChildName))), 10u);
        const FrRect price = RectOf(FrGetChild(entry, kVnHeroEntryChildPrice));
        // Hero 1's price slot shows the unlocked mark in grey (0xA0A0A0, tolerance 12) instead of
        // a price.
        if (hero == 1)
            EXPECT_GT(CountIn(price, 0xA0A0A0, 12), 10u) << "the unlocked mark in grey";
        else
            EXPECT_GT(CountIn(price, kRed), 10u) << "3000 of 0";
    }
    EXPECT_GT(CountIn(RectOf(FrGetChild(page, kVnUnlockHeroChildPrice)), kRed), 10u);
    EXPECT_FALSE(FrIsEnabled(FrGetChild(page, kVnUnlockHeroChildUnlock)));
    // Destroys the window before the local hero table goes out of scope.
    FrDestroyChildren(view);
}

// The skill unlock page: the row of profession buttons with the player's
// (4) checked, the list captioned for that profession, drawn as rows: both
// skills by name, the unlocked one tagged as such, the selected one's price
// in red (no points).
TEST_F(VnOnScreen, UnlockSkillPageWithProfessionRow) {
    // Three rows, 0 to 2, named from 9200, so skills 1 and 2 draw the names of strings 9201 and
    // 9202.
    std::vector<ConstSkill::CSkill> rows(3);
    for (uint32_t i = 0; i < 3; ++i) {
        rows[i].id = i;
        rows[i].type = 3;
        rows[i].attribute = 51;
        rows[i].title = kConstSkillTitleNone;
        rows[i].shownNumber = 99;
        rows[i].word23 = kConstSkillCount;
        rows[i].nameId = 9200 + i;
    }
    rows[2].flags = 0x4;
    ConstTableSwap<ConstSkill::CSkill> skills(ConstSkillTable(), rows);
    // The stored view mode makes the skill list draw entries as rows.
    PrSetNumber(kGmSkListPrefViewMode, kGmSkListViewRows);
    const VnOpenRecord record = {kVnUnlockSkill, 77, 0, 1};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&record), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 80}, {760, 560});
    uint32_t unlocked[] = {1}, locked[] = {2};
    // Skill 1 arrives as unlocked and skill 2 as locked.
    const ChCliUnlockListEvent list = {kVnUnlockSkill, 1, unlocked, 1, locked};
    FrBroadcast(kChCliEventUnlockList.code, uintptr_t(&list), 0);
    HFrame page = Page(0);
    HFrame skillList = FrGetChild(page, kVnUnlockSkillChildList);
    // Selecting skill 2 fills the page's price, which the test expects in red.
    FrSend(skillList, kGmSkListSelect, 2);
    SkillRecord selected = {};
    FrSend(skillList, kGmSkListGetSelection, {}, &selected);
    ASSERT_EQ(2u, selected.skill);
    Settle();
    Draw("VnOnScreen-UnlockSkill");
    EXPECT_GT(BrightIn(RectOf(FrGetChild(skillList, kGmSkListChildCaption))), 10u) << "the caption";
    // Both skills share the list's one group.
    HFrame groups = CtlViewGetContent(FrGetChild(skillList, kGmSkListChildGroups));
    HFrame group = FrGetChildByOrder(groups, kFrFirstChild, 0);
    ASSERT_TRUE(group);
    HFrame entries = FrGetChild(group, kGmSkGroupChildEntries);
    for (uint32_t skill : {1u, 2u}) {
        SCOPED_TRACE(skill);
        // Entry frames are keyed by GmCtlSkListEntryId of the skill with 0.
        HFrame entry = FrGetChild(entries, GmCtlSkListEntryId(skill, 0));
        ASSERT_TRUE(entry);
        EXPECT_GT(BrightIn(RectOf(FrGetChild(entry, kGmSkEntryChildName))), 10u) << "the name";
        HFrame tag = FrGetChild(entry, kGmSkEntryChildTag);
        // Only the unlocked skill has a tag frame at all.
        EXPECT_EQ(skill == 1, tag != 0) << "only the unlocked skill is tagged";
        if (tag)
            EXPECT_GT(BrightIn(RectOf(tag)), 10u) << "the tag's text";
    }
    EXPECT_GT(CountIn(RectOf(FrGetChild(page, kVnUnlockSkillChildPrice)), kRed), 10u) << "3000 of 0";
    EXPECT_FALSE(FrIsEnabled(FrGetChild(page, kVnUnlockSkillChildUnlock)));
    // As on the trade page: only the profession 4 button is checked, and the rest show their
    // unchecked icons.
    for (int32_t id = kVnUnlockSkillChildProfFirst; id <= kVnUnlockSkillChildProfLast; ++id) {
        SCOPED_TRACE(id);
        HFrame button = FrGetChild(page, id);
        uint32_t profession = 0, checked = 0;
        FrSend(button, kVnProfessionGet, {}, &profession);
        FrSend(button, kCtlBtnGetChecked, {}, &checked);
        EXPECT_EQ(profession == 4, checked != 0);
        if (checked)
            continue;
        const FrRect r = RectOf(button);
        const uint32_t at = At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
        EXPECT_TRUE(Near(IconColour(VnProfessionButtonImage(profession, false)), at, 12)) << std::hex << at;
    }
    // Destroys the window while the swapped skill table is still in scope.
    FrDestroyChildren(view);
}

}  // namespace

// ---- The guild services --------------------------------------------------------------

namespace {

// File ids of the art the guild pages load through Art, and the colours counted on screen.
constexpr uint32_t kSliderTrack = 134729, kSliderThumb = 134730;
constexpr uint32_t kCellArt = 61201, kArrowSheet = 111776, kSwatchAtlas = 175123, kFirstEmblem = 910001;
constexpr uint32_t kBlue = 0x203C78, kRing = 0xE8C040;

// 64 x 64 cells: a grey frame, the selected ring, a dark blue background;
// the frames transparent inside.
std::string CellArtDds() {
    std::vector<uint32_t> pixels(256 * 64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t cell = x / 64, cx = x % 64;
            const bool edge = cx < 4 || cx >= 60 || y < 4 || y >= 60;
            const bool band = cx < 10 || cx >= 54 || y < 10 || y >= 54;
            uint32_t argb = 0;
            if (cell == 0 && edge)
                argb = 0xFF909090u;
            else if (cell == 1 && band)
                argb = 0xFF000000u | kRing;
            else if (cell == 2)
                argb = 0xFF000000u | kBlue;
            pixels[y * 256 + x] = argb;
        }
    return DdsArgb8888(256, 64, pixels.data());
}
// An emblem: a white diamond with a bar down its left side, transparent
// around them, at twice the cell's size (the cells drop the largest level
// and tint the rest white). The art lies on its side: the cell shows it
// turned, the bar along its bottom edge.
constexpr uint32_t kEmblemBar = 0x20C040;
// The diamond covers pixels whose distance |dx| + |dy| from the centre (64, 64) is under 40; the
// bar (x 16 to 31, y 16 to 111) is tested first, so it is drawn over the diamond.
std::string EmblemDds() {
    std::vector<uint32_t> pixels(128 * 128);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            const int dx = int(x) - 64, dy = int(y) - 64;
            const bool diamond = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) < 40;
            pixels[y * 128 + x] = x >= 16 && x < 32 && y >= 16 && y < 112 ? 0xFF000000u | kEmblemBar
                                  : diamond                               ? 0xFFFFFFFFu
                                                                          : 0;
        }
    return DdsArgb8888(128, 128, pixels.data());
}

// The seven cape words passed in the guild message; the sixth, 150, is the emblem the designer
// test expects ringed.
const std::vector<uint32_t> kWardensCape = {0x3A, 0x7E, 0x52, 2, 7, 150, 1};

class VnGuildOnScreen : public VnOnScreen {
protected:
    // Static, so the capture-less DisplayName can hand it to the services; the faction test sets
    // it and resets it to null.
    static inline const wchar_t* s_displayName = nullptr;
    static const wchar_t* DisplayName() { return s_displayName; }
    VnGuildServices guildServices{};

    void SetUp() override {
        VnOnScreen::SetUp();
        // Starts from the current guild services and overrides three of them; the account test
        // later sets more fields on this member and installs it again.
        guildServices = *VnGetGuildServices();
        guildServices.controlledAgent = [] { return 0u; };
        guildServices.factionLeaning = [] { return 4u; };
        guildServices.playerDisplayName = DisplayName;
        VnSetGuildServices(&guildServices);
    }
    void TearDown() override {
        VnSetGuildServices(nullptr);
        s_charStat = 0;
        VnOnScreen::TearDown();
    }
    // Writes the file and loads it in two flag variants, kept in held so TearDown closes them.
    void Art(uint32_t file, const std::string& dds) {
        ArchiveStreamPut(file, 0, dds);
        for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel)}) {
            wchar_t name[4] = {};
            FileIdToName(file, name);
            HGrTexture texture = GrTextureLoad(name, flags);
            ASSERT_TRUE(texture);
            GrTextureMakeReady(texture);
            held.push_back(texture);
        }
    }
    // Delivers guild 5's record (name, tag, the cape words and the faction), then the player's
    // rank in it.
    static void Wardens(uint32_t rank, uint32_t faction) {
        const std::vector<uint32_t>& c = kWardensCape;
        GuCliDeliver(GuCliOnMsg124, GuildMsg::kS124,
                     {5, GuCliId(5), L"Wardens", L"WRD", 30, 3, c[0], c[1], c[2], c[3], c[4], c[5], c[6], faction, 800,
                      0, 0, 0, 0});
        GuCliDeliver(GuCliOnMsg11B, GuildMsg::kS11B, {5, GuCliId(5), rank});
    }
    // Restarts the string file with a small base set; the given texts are added on top and
    // override any base entry with the same id.
    void Strings(std::map<uint32_t, std::wstring> more) {
        TestTextFile::StopStrings(kStringFile);
        std::map<uint32_t, std::wstring> strings = {{4, L"%num1%"}, {8, L"%str1%"}, {967, L"Exit"}, {1043, L"Gold"}};
        for (auto& [id, text] : more)
            strings[id] = text;
        TestTextFile::StartStrings(kStringFile, strings, kStrings);
    }
};

}  // namespace

// The cape designer in the big vendor window: the guild's cape chosen in
// the pickers (its emblem scrolled into view and ringed), the arrows, the
// colour grid and the brightness slider; Accept lights up once the design
// differs from the guild's cape.
TEST_F(VnGuildOnScreen, CapeDesignerInTheBigWindow) {
    Strings({{0x40C, L"Guild Cape"}, {1027, L"Design the cape of your guild"}, {1028, L"Pattern"},
             {1029, L"Emblem"}, {1030, L"Background"}, {1031, L"Trim"}, {34, L"Random"}, {35, L"Accept"}});
    Art(kCellArt, CellArtDds());
    // Light squares on a dark grid: pixel columns and rows whose position modulo 21 is 17 or more
    // are dark.
    Art(kArrowSheet, DdsSolidBlocksDxt1(128, 64, [](uint32_t column, uint32_t row) {
            return (column * 4) % 21 < 17 && (row * 4) % 21 < 17 ? 0xC0C0C0u : 0x404040u;
        }));
    // The swatches: a grey frame and a white lit one, clear inside, and a
    // full red blank patch that each hue turns apart.
    std::vector<uint32_t> atlas(128 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            // Four 32-pixel cells: a 2-pixel grey frame, a clear cell, a 2-pixel near-white frame,
            // and a solid red cell.
            const uint32_t cell = x / 32, cx = x % 32;
            const bool edge = cx < 2 || cx >= 30 || y < 2 || y >= 30;
            atlas[y * 128 + x] = cell == 3 ? 0xFFE03030u : edge && cell == 0 ? 0xFF808080u
                                                         : edge && cell == 2 ? 0xFFF0F0F0u : 0u;
        }
    Art(kSwatchAtlas, DdsArgb8888(128, 32, atlas.data()));
    Art(kSliderTrack, DdsSolidBlocksDxt1(32, 16, [](uint32_t, uint32_t) { return 0x606060u; }));
    Art(kSliderThumb, DdsSolidBlocksDxt1(32, 32, [](uint32_t, uint32_t) { return 0xD0D0D0u; }));
    const std::string emblem = EmblemDds();
    // 172 emblem files starting at kFirstEmblem, all with the same art, so the pickers can load
    // every emblem.
    for (uint32_t i = 0; i < 172; ++i)
        Art(kFirstEmblem + i, emblem);
    Wardens(5, 4);
    const VnOpenRecord cape = {kVnGuildTabard, 77, 100, 1};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&cape), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    // A user data value of 1 marks the big window.
    EXPECT_EQ(1u, FrGetUserData(window)) << "the big window";
    FrSetRect(window, {100, 60}, {760, 600});
    HFrame page = Page(0);
    HFrame accept = FrGetChild(page, kVnTabardChildAccept);
    Settle();
    // Frame timers run for 0.2 between two settles before the first draw.
    FrTimerRun(0.2f);
    Settle();
    Draw("VnOnScreen-Tabard");
    // The design still equals the guild's cape, so Accept is off.
    EXPECT_FALSE(FrIsEnabled(accept)) << "the guild's own cape";
    // The guild's emblem, 150, ringed at the left edge of the emblem view.
    HFrame emblems = FrGetChild(page, kVnTabardChildEmblem);
    HFrame cells = CtlViewGetContent(FrGetChild(emblems, kTabardEmblemChildView));
    const FrRect ringed = RectOf(CtlFrameListGetItem(cells, 150));
    const FrRect view150 = RectOf(FrGetChild(emblems, kTabardEmblemChildView));
    // The ringed cell starts within 2 pixels of the emblem view's left edge.
    EXPECT_NEAR(view150.x0, ringed.x0, 2.0f);
    EXPECT_GT(CountIn(ringed, kRing, 24), 100u) << "the selected ring";
    EXPECT_GT(CountIn(ringed, 0xFFFFFF, 12), 200u) << "the emblem";
    EXPECT_GT(CountIn(ringed, kBlue, 12), 200u) << "the background";
    const FrRect plain = RectOf(CtlFrameListGetItem(cells, 151));
    EXPECT_EQ(0u, CountIn(plain, kRing, 24));
    // A 2-pixel strip 9 to 11 pixels in from y0, inset 16 from each side, must hold white; the
    // same strip running vertically beside x0 must hold none, so the turned art shows.
    EXPECT_GT(CountIn({plain.x0 + 16, plain.y0 + 9, plain.x1 - 16, plain.y0 + 11}, 0xFFFFFF, 24), 40u)
        << "the bar along the bottom edge";
    EXPECT_EQ(0u, CountIn({plain.x0 + 9, plain.y0 + 16, plain.x0 + 11, plain.y1 - 16}, 0xFFFFFF, 24))
        << "no bar down the left side";
    EXPECT_GT(CountIn(plain, 0xFFFFFF, 12), 200u);
    // The grid shows sixteen hues of the emblem colour's brightness.
    const FrRect grid = RectOf(FrGetChild(FrGetChild(page, kVnTabardChildColor), kTabardColorChildGrid));
    std::set<uint32_t> hues;
    // Samples every 8 pixels and masks the low nibble of each channel, so nearby shades count as
    // one hue.
    for (uint32_t y = uint32_t(grid.y0) + 2; y < uint32_t(grid.y1); y += 8)
        for (uint32_t x = uint32_t(grid.x0) + 2; x < uint32_t(grid.x1); x += 8)
            hues.insert(At(x, y) & 0xF0F0F0);
    EXPECT_GT(hues.size(), 6u);
    HFrame pattern = FrGetChild(page, kVnTabardChildPattern);
    EXPECT_GT(BrightIn(RectOf(FrGetChild(pattern, kTabardPatternChildRight))), 20u) << "an arrow";
    const FrRect slider = RectOf(FrGetChild(FrGetChild(page, kVnTabardChildColor), kTabardColorChildBrightness));
    EXPECT_GT(CountIn(slider, 0xD0D0D0, 12), 50u) << "the slider's thumb";
    // Stepping the pattern makes the design differ from the guild's cape, which enables Accept.
    FrSend(FrGetChild(pattern, kTabardPatternChildRight), kCtlBtnClick);
    Settle();
    Draw("VnOnScreen-Tabard-Changed");
    EXPECT_TRUE(FrIsEnabled(accept));
}

// The faction page with the confirmation panel: the name typed in another
// letter case leaves Adjust greyed. The box puts ASCII words in title case
// itself, so the name starts with an accented capital.
TEST_F(VnGuildOnScreen, FactionPageWithWrongCaseName) {
    Strings({{0x3F0, L"Faction"}, {1012, L"Give %num1% faction to your alliance"},
             {1011, L"%str1%, you hold %num2% points: you may give %num3% to %str2%."}, {1010, L"Adjust"},
             {1021, L"Type your name to confirm"}, {1020, L"%str1% gives 5000 to %str2%"}, {1009, L"Your name"}});
    Wardens(3, 0);
    // The display name is encoded through string 8 and passed as a wide string.
    s_displayName = reinterpret_cast<const wchar_t*>(TextEncodeStringArgs(8, 7, L"\u00C9lise Vale (Wardens)", 0));
    const VnWordsRecord faction = {{kVnGuildAdjustFaction, 77, 0, 1}, {0, 0, 0}};
    // Stat 1 now returns 6000 through CharStat.
    s_charStat = 6000;
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&faction), 0);
    // This page opens child 73 of the view, not 72.
    window = FrGetChild(view, 73);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 80}, {520, 420});
    HFrame page = Page(0);
    Settle();
    HFrame panel = FrGetChild(page, kVnFactionChildPanel);
    ASSERT_TRUE(FrIsShown(panel));
    HFrame edit = FrGetChild(panel, kFactionPanelChildEdit);
    // Same letters in lower case; the notification makes the page check the name again.
    CtlEditSetText(edit, L"\u00E9lise vale");
    FrNotify(edit, kCtlEditNotifyChanged);
    Settle();
    Draw("VnOnScreen-Faction-WrongCase");
    HFrame adjust = FrGetChild(page, kVnFactionChildAdjust);
    EXPECT_TRUE(FrIsShown(adjust));
    EXPECT_FALSE(FrIsEnabled(adjust));
    EXPECT_GT(BrightIn(RectOf(FrGetChild(page, kVnFactionChildStatus))), 20u) << "the status text";
    EXPECT_GT(BrightIn(RectOf(edit)), 10u) << "the typed name";
    // With the exact case, Adjust is enabled.
    CtlEditSetText(edit, L"\u00C9lise Vale");
    FrNotify(edit, kCtlEditNotifyChanged);
    Settle();
    Draw("VnOnScreen-Faction-Exact");
    EXPECT_TRUE(FrIsEnabled(adjust));
    s_displayName = nullptr;
}

// The other guild pages and the account name page as they first show: the
// hall services with their rows (one owned) and the selected one in
// detail, the registration form with its two entries, and the account's
// names with the one in use marked.
TEST_F(VnGuildOnScreen, ServicesRegistrationAndAccountNamePages) {
    Strings({{0x3D4, L"Hall Services"}, {985, L"Services this character adds to your hall"}, {982, L"Buy"},
             {981, L"Owned"}, {986, L"Merchant"}, {987, L"Buys and sells goods"}, {996, L"Rune Trader"},
             {997, L"Trades runes"}, {0x3FF, L"Register"}, {1025, L"Guild name"}, {1026, L"Guild tag"}, {35, L"Register"},
             {0xE58D, L"Account"}, {58767, L"Choose the name your account shows"}, {58766, L"Set name"},
             {63278, L"(in use)"}});
    // A rank message for guild 0 with rank 0.
    GuCliDeliver(GuCliOnMsg11B, GuildMsg::kS11B, {0, GuCliId(0), 0});
    // The first word's bits 1 and 6 (value 66) list services 1 and 6; the second word's bit 6
    // marks service 6 as owned.
    const VnWordsRecord hall = {{kVnGuildAddService, 77, 0, 1}, {1u << 1 | 1u << 6, 1u << 6, 0}};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&hall), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 60}, {760, 600});
    Settle();
    Draw("VnOnScreen-HallServices");
    HFrame page = Page(0);
    HFrame list = CtlViewGetContent(FrGetChild(page, kVnServicesChildList));
    for (uint32_t s : {1u, 6u}) {
        SCOPED_TRACE(s);
        HFrame entry = CtlFrameListGetItem(list, int32_t(s));
        ASSERT_TRUE(entry);
        EXPECT_GT(BrightIn(RectOf(FrGetChild(entry, kServiceEntryChildName))), 20u) << "the name";
    }
    EXPECT_GT(BrightIn(RectOf(FrGetChild(CtlFrameListGetItem(list, 6), kServiceEntryChildOwned))), 10u) << "owned";
    HFrame detail = FrGetChild(page, kVnServicesChildDetail);
    EXPECT_TRUE(FrIsShown(detail));
    EXPECT_GT(BrightIn(RectOf(CtlViewGetContent(FrGetChild(detail, kServiceEntryChildDesc)))), 20u)
        << "the description";
    EXPECT_FALSE(FrIsEnabled(FrGetChild(page, kVnServicesChildBuy))) << "120 gold of 10000";
    // The window is destroyed before the next record, so FrGetChild(view, 72) finds the new one.
    FrDestroy(window);

    const VnOpenRecord registration = {kVnGuildRegister, 77, 100, 1};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&registration), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 60}, {760, 600});
    Settle();
    Draw("VnOnScreen-GuildRegister");
    HFrame form = CtlViewGetContent(FrGetChild(Page(0), kVnRegisterChildForm));
    for (int32_t id : {kVnRegisterFormChildNameLabel, kVnRegisterFormChildTagLabel}) {
        SCOPED_TRACE(id);
        EXPECT_GT(CountIn(RectOf(FrGetChild(form, id)), kGold), 10u) << "a label";
    }
    const FrRect name = RectOf(FrGetChild(form, kVnRegisterFormChildName));
    const FrRect tag = RectOf(FrGetChild(form, kVnRegisterFormChildTag));
    EXPECT_GT(name.y1 - name.y0, 20.0f);
    EXPECT_LT(tag.y1, name.y0 + 1) << "the tag below the name";
    FrDestroy(window);

    guildServices.accountName = [] { return L"Mira Holt"; };
    guildServices.playerCharacterName = [] { return L"Aren Vale"; };
    // Indexes 0 and 1 fill in a name of at most 20 characters and return 1; any higher index
    // returns 0.
    guildServices.character = [](uint32_t index, GcApi::CCharacter* out) -> uint32_t {
        *out = {};
        if (index > 1)
            return 0;
        wcsncpy(out->name, index ? L"Aren Vale" : L"Mira Holt", 20);
        return 1;
    };
    VnSetGuildServices(&guildServices);
    const VnOpenRecord account = {kVnAcctNameSet, 77, 0, 1};
    FrBroadcast(kChCliEventDialog.code, uintptr_t(&account), 0);
    window = FrGetChild(view, 72);
    ASSERT_TRUE(window);
    FrSetRect(window, {100, 60}, {520, 420});
    Settle();
    Draw("VnOnScreen-AccountName");
    HFrame names = CtlViewGetContent(FrGetChild(Page(0), kVnAcctNameChildList));
    // Entry 0 carries the in-use mark.
    HFrame mira = CtlFrameListGetItem(names, 0);
    ASSERT_TRUE(mira);
    EXPECT_GT(BrightIn(RectOf(FrGetChild(mira, kAcctNameItemChildCurrent))), 10u) << "the in-use mark";
    EXPECT_GT(BrightIn(RectOf(FrGetChild(CtlFrameListGetItem(names, 1), kAcctNameItemChildName))), 20u);
    EXPECT_TRUE(FrIsEnabled(FrGetChild(Page(0), kVnAcctNameChildSet))) << "Aren Vale, first by name, is not in use";
}
