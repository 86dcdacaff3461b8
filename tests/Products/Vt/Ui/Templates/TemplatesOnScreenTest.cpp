/*
 * Builds skill and equipment template frames on a real screen and checks what they draw. SetUp
 * writes solid-colour skill icons, a frame atlas and an empty icon into a temporary archive and
 * preloads them as textures. It also swaps in small skill and attribute tables, borrows five
 * client contexts from a full property context and loads the strings the frames ask for. Each test
 * saves templates through the account client, creates frames under `parent`, settles and draws
 * twice, then reads frame order and pixel colours. TearDown undoes SetUp roughly in reverse:
 * frames first, the archive and folder last.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "AcctCliApi.h"
#include "AcctCliLocal.h"
#include "ArchiveStreamIo.h"
#include "ChCliAttrib.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GrTex.h"
#include "MsCliLocal.h"
#include "PrLocal.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include "Templates.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The template manager one folder down beside the summary of a skill
// template, drawn on Wine's Direct3D and saved as "TemplatesOnScreen.png"
// to be looked at; the checks find the list's order and the eight skill
// icons by their colours.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7173, kStrings = 100300;
// Skill s draws from file kIconBase + s. Only files kIconBase + 1 to kIconBase + 8 exist, so
// skills 1 to 8 have icons and skill 0 does not.
constexpr uint32_t kIconBase = 0x50000;
// Colour index s belongs to file kIconBase + 1 + s, that is skill s + 1; a test whose slot 0 holds
// skill 8 expects kIconColours[7].
constexpr uint32_t kIconColours[8] = {0xFF2060E0u, 0xFF20C040u, 0xFFE0C020u, 0xFF20C0C0u,
                                      0xFFC020C0u, 0xFFE04020u, 0xFF80E080u, 0xFFE0E0E0u};

// The zeroed four-character buffer keeps the name terminated after FileIdToName fills it.
std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// The using-declaration makes the base's RemoveTree callable as TreeRemover::RemoveTree from SetUp
// and TearDown.
struct TreeRemover : TempFolderTest {
    using TempFolderTest::RemoveTree;
};

class TemplatesOnScreen : public CtlScreen {
protected:
    // Created in SetUp and destroyed in TearDown while it is briefly made the thread's slots.
    PropContext* full = nullptr;
    // Indices of the slots set from `full`, so TearDown clears exactly those and no others.
    std::vector<uint32_t> borrowed;
    std::wstring folder, data;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    std::unique_ptr<ConstTableSwap<ConstItem::CAttrib>> attributes;

    void SetUp() override {
        wchar_t temp[MAX_PATH], fullPath[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        GetFullPathNameW(temp, MAX_PATH, fullPath, nullptr);
        // One folder per process id, ending in a backslash so the archive and data paths can be
        // appended.
        folder = std::wstring(fullPath) + L"TemplatesOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        // Clears anything a crashed earlier run left under the same name.
        TreeRemover::RemoveTree(folder);
        CreateDirectoryW(folder.c_str(), nullptr);
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        // The archive is the default, so ArchiveStreamPut and the texture loads below go through
        // it.
        FileArchiveSetDefault(archive);
        std::map<uint32_t, std::string> textures;
        for (uint32_t s = 0; s < 8; ++s) {
            std::vector<uint32_t> pixels(64 * 64, kIconColours[s]);
            textures[kIconBase + 1 + s] = DdsArgb8888(64, 64, pixels.data());
            ArchiveStreamPut(kIconBase + 1 + s, 0, textures[kIconBase + 1 + s]);
        }
        // The skill pictures' frame art, clear inside, and the empty icon.
        std::vector<uint32_t> atlas(256 * 256);
        // White lines two pixels wide every 56 pixels, clear elsewhere: for example columns 0, 1,
        // 56 and 57 are white and column 2 is clear.
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x)
                atlas[y * 256 + x] = x % 56 < 2 || y % 56 < 2 ? 0xFFFFFFFFu : 0;
        textures[0x40D54] = DdsArgb8888(256, 256, atlas.data());
        std::vector<uint32_t> empty(64 * 64, 0xFF606060u);
        textures[0x40D57] = DdsArgb8888(64, 64, empty.data());
        for (uint32_t id : {0x40D54u, 0x40D57u})
            ArchiveStreamPut(id, 0, textures[id]);
        // The base set-up runs once every texture is in the archive and before any is loaded.
        CtlScreen::SetUp();
        // Each texture is loaded under three flag sets and made ready; the handles stay open so
        // the frames find them, and TearDown closes them.
        for (auto& [id, bytes] : textures)
            for (uint32_t flags : {0x30u, 0x10u, 0x0u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        // Starts from the real services and overrides only these four; TearDown puts the real ones
        // back.
        GmCtlSkImageServices d = GmCtlSkImageRealServices();
        d.controlledAgent = [] { return 0u; };
        d.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
        d.fileExists = [](uint32_t file) { return file > kIconBase && file <= kIconBase + 8; };
        d.deviceSetting19 = [] { return 0x8000u; };
        *GmCtlSkImageGetServices() = d;
        // Twelve skills with ids 0 to 11, none tied to an attribute.
        std::vector<ConstSkill::CSkill> rows(12);
        for (uint32_t i = 0; i < rows.size(); ++i) {
            rows[i].id = i;
            rows[i].kind = 1;
            rows[i].type = 4;
            rows[i].attribute = kConstAttribNone;
            rows[i].word23 = kConstSkillCount;
        }
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        std::vector<ConstItem::CAttrib> attribs(kConstAttribCount);
        // The first field is 1 + a / 5 below 50, so a = 0 to 4 gives 1 and a = 5 to 9 gives 2, and
        // 11 from 50 up; the third field 2000 + a matches the strings 2000, 2001 and 2003 loaded
        // below.
        for (uint32_t a = 0; a < attribs.size(); ++a)
            attribs[a] = {a < 50 ? 1 + a / 5 : 11, a, 2000 + a, 3000 + a, 0};
        attributes = std::make_unique<ConstTableSwap<ConstItem::CAttrib>>(ConstAttribTable(), attribs);

        // The client libraries come from a full set made beside the test's.
        full = PropContextCreate(kPropInteractive);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(own);
        // Only these five are borrowed, and only where the test's context has none, so existing
        // slots are never overwritten.
        for (uint32_t i : {kPropSlotAgents, kPropSlotAccount, kPropSlotCharacter, kPropSlotItem, kPropSlotMission})
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        TestTextFile::StartStrings(kStringFile,
                                   {{8, L"%str1%"},
                                    {9, L", "},
                                    {47348, L"%num1% %str1%"},
                                    {54206, L"Skills"},
                                    {54205, L"Equipment"},
                                    {40, L"Close"},
                                    {54202, L"Delete"},
                                    {59775, L"Open"},
                                    {27, L"Up"},
                                    {59046, L"Rescan"},
                                    {63266, L"Rename"},
                                    {59953, L"Code"},
                                    {24, L"Cancel"},
                                    {50492, L"Save"},
                                    {50491, L"Apply"},
                                    {59954, L"Link"},
                                    {59956, L"Code"},
                                    {50801, L"Name"},
                                    {ConstCharProfessionNameId(1), L"Warrior"},
                                    {2000, L"Strength"},
                                    {2001, L"Axes"},
                                    {2003, L"Tactics"}},
                                   kStrings);
        // The account client's data folder lies inside the temporary folder, so saved templates go
        // with it.
        data = folder + L"Data\\";
        CreateDirectoryW(data.c_str(), nullptr);
        AcctCliTestSetDataFolder(data.c_str());
    }
    void TearDown() override {
        // Frames go first, while the contexts, strings and textures they use still exist.
        FrDestroyChildren(parent);
        // The next file id moves past the strings file, and the large ticks age the text cache.
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        // The borrowed contexts go with the set that made them.
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        auto* own = static_cast<PropContext*>(ExeThreadGetSlots());
        ExeThreadSetSlots(full);
        PropContextDestroy(full);
        ExeThreadSetSlots(own);
        PrResetForTest();
        AcctCliTestSetDataFolder(nullptr);
        attributes.reset();
        skills.reset();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        // The archive is closed and waited on before the folder tree is removed.
        if (archive)
            CloseFileAndWait(archive);
        TreeRemover::RemoveTree(folder);
    }
    void Save(const wchar_t* name, const SkillTemplate& t) {
        // An ASSERT here only leaves this helper, so the calling test carries on after a failed
        // save.
        ASSERT_EQ(1u, AcctCliTemplateSaveSkill(0, name, &t, nullptr));
    }
    // Four rounds of text ticks and layout let strings that arrive late resize their frames.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            TextCacheTick(16);
            FrLayoutAll();
        }
    }
    // The screen point (0, 0) converted into the frame gives its low corner, and the placement
    // size gives the far one.
    static FrRect RectOf(HFrame frame) {
        Vec2 size{}, low{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&low, frame, {0, 0}, 0);
        return {low.x, low.y, low.x + size.x, low.y + size.y};
    }
    // Pixels near the colour in the rect.
    uint32_t CountIn(const FrRect& r, uint32_t colour) const {
        uint32_t n = 0;
        for (uint32_t y = uint32_t(std::max(r.y0, 0.0f)); y < uint32_t(r.y1) && y < kScreenHeight; ++y)
            for (uint32_t x = uint32_t(std::max(r.x0, 0.0f)); x < uint32_t(r.x1) && x < kScreenWidth; ++x)
                n += Near(colour, At(x, y), 24);
        return n;
    }
    // Averages one 8-bit channel (shift 16, 8 or 0) with 8 pixels trimmed from each edge, leaving
    // out the frame art; a 40-pixel-wide rect averages 24 columns, and a rect 16 or less across
    // gives 0.
    uint32_t Mean(const FrRect& r, int shift) const {
        uint32_t sum = 0, n = 0;
        for (uint32_t y = uint32_t(r.y0) + 8; y + 8 < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0) + 8; x + 8 < uint32_t(r.x1); ++x, ++n)
                sum += At(x, y) >> shift & 0xff;
        return n ? sum / n : 0;
    }
};

TEST_F(TemplatesOnScreen, ManagerOneFolderDownBesideASummary) {
    SkillTemplate t{};
    t.primary = 1;
    t.attribCount = 3;
    const uint32_t ids[3] = {0, 1, 3}, ranks[3] = {12, 8, 10};
    for (uint32_t i = 0; i < 3; ++i)
        t.attribIds[i] = ids[i], t.attribRanks[i] = ranks[i];
    for (uint32_t s = 0; s < 8; ++s)
        t.skills[s] = s + 1;
    // Three templates in the Builds folder and one at the top, so the manager first lists a folder
    // and a template.
    for (const wchar_t* name : {L"\\Builds\\Item 10", L"\\Builds\\Item 9a", L"\\Builds\\Item 9", L"\\Top"})
        Save(name, t);

    uint32_t kind = kTemplateKindSkill;
    // `kind` is passed by address and outlives the frame, since both last until the test ends.
    HFrame manager = FrCreate(parent, 0x20, 3, TemplatesManageProc, uintptr_t(&kind), nullptr);
    // The manager's default size, which its place in the view starts from.
    Vec2 standard = {0, 0};
    FrGetMinSize(&standard, manager);
    EXPECT_EQ(370.0f, standard.x);
    EXPECT_EQ(200.0f, standard.y);
    FrSetRect(manager, {20, 300}, {420, 400});
    HFrame page = 0;
    FrSend(FrGetChild(manager, kTemplatesManageChildPages), kCtlPageGetFrame, 0, &page);
    ASSERT_TRUE(page);
    HFrame list = FrGetChild(page, kTemplatesPageChildList);
    // Into the folder, as a double click on it does.
    HFrame items = TemplatesListGetItems(list);
    HFrame builds = 0;
    // The first row at the top level is the Builds folder.
    CtlFrameListFindItem(items, kCtlFrameListFirst, 0, &builds, nullptr);
    ASSERT_TRUE(builds);
    FrNotify(builds, kTemplatesItemNotifyDoubleClicked, 1u);
    wchar_t now[260] = {};
    FrSend(list, kTemplatesListGetFolder, now);
    EXPECT_EQ(std::wstring(L"\\Builds\\"), now);

    HFrame summary = FrCreate(parent, kTemplatesSummaryButton, 4, TemplatesSummaryProc, 0, nullptr);
    FrSetRect(summary, {480, 400}, {400, 200});
    FrSend(summary, kTemplatesSummarySetCaption, L"Item 9");
    FrSend(summary, kTemplatesSummarySetSkill, &t);
    Settle();
    // The first draw may leave icons unready; the textures are made ready again, then layout and
    // drawing repeat, so the saved picture shows the icons.
    Draw("TemplatesOnScreen");
    for (HHandle h : preloaded)
        GrTextureMakeReady(h);
    Settle();
    Draw("TemplatesOnScreen");

    // The rows from the top: "..", then the natural order.
    std::vector<std::wstring> order;
    std::vector<float> tops;
    // Walks the rows from the first, each step asking for the row after the last one's child id,
    // until none is found.
    for (HFrame item = 0, next = 0;; item = next) {
        next = 0;
        CtlFrameListFindItem(items, item ? kCtlFrameListAfter : kCtlFrameListFirst, item ? FrGetChildId(item) : 0,
                             &next, nullptr);
        if (!next)
            break;
        Array<wchar_t> name;
        FrSend(next, kTemplatesItemFullName, &name);
        order.push_back(name.Data());
        name.Free();
        tops.push_back(RectOf(next).y1);
    }
    EXPECT_EQ((std::vector<std::wstring>{L"..", L"Item 9", L"Item 10", L"Item 9a"}), order);
    // In frame coordinates y grows upward, so each lower row has a smaller top.
    for (size_t i = 1; i < tops.size(); ++i)
        EXPECT_GT(tops[i - 1], tops[i]) << "row " << i << " lies below the one before";

    // Each skill image shows its icon's colour.
    HFrame view = FrGetChild(summary, kTemplatesSummaryChildSkill);
    ASSERT_TRUE(view);
    // Slot s holds skill s + 1, so its mean must be within 60 of kIconColours[s] in each channel.
    for (int32_t slot = 0; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        const FrRect r = RectOf(FrGetChild(view, slot));
        EXPECT_GT(r.x1 - r.x0, 20.0f);
        const uint32_t c = kIconColours[slot];
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int(c >> shift & 0xff), int(Mean(r, shift)), 60) << "channel " << shift;
    }
    // The attribute line under the skills must be shown and more than four pixels tall.
    HFrame line = FrGetChild(view, kTemplatesSkillChildAttributes);
    EXPECT_TRUE(FrIsShown(line));
    const FrRect lr = RectOf(line);
    EXPECT_GT(lr.y1 - lr.y0, 4.0f);
}

// The save dialog with its list and name box, and two code dialogs: one
// with a pasted skill code and its summary, one with a code that does not
// decode, whose three action buttons are grey.
TEST_F(TemplatesOnScreen, SaveDialogAndCodeDialogs) {
    SkillTemplate t{};
    t.primary = 1;
    t.attribCount = 2;
    t.attribIds[0] = 0, t.attribRanks[0] = 9;
    t.attribIds[1] = 3, t.attribRanks[1] = 11;
    for (uint32_t s = 0; s < 8; ++s)
        t.skills[s] = 8 - s;
    for (const wchar_t* name : {L"\\Runner", L"\\Builds\\Spare"})
        Save(name, t);

    // `record` is passed by address and lives as long as the save frame.
    TemplatesSaveRecord record{};
    record.kind = kTemplateKindSkill;
    record.skill = t;
    HFrame save = FrCreate(parent, 0x20, 3, TemplatesSaveProc, uintptr_t(&record), nullptr);
    FrSetRect(save, {20, 300}, {440, 440});
    CtlEditSetText(FrGetChild(save, kTemplatesSaveChildName), L"Runner");
    // Typing the name alone does not select; the change notification makes the dialog look the
    // name up in its list.
    FrNotify(FrGetChild(save, kTemplatesSaveChildName), kCtlEditNotifyChanged);

    Array<wchar_t> code;
    AcctCliSkillsToCode(&t, &code);
    // The code comes from `t`, whose slot 0 holds skill 8.
    const TemplatesCodeRecord good = {0, kTemplateKindSkill, code.Data(), L"Runner"};
    HFrame shown = FrCreate(parent, 0x20, 4, TemplatesCodeProc, uintptr_t(&good), nullptr);
    FrSetRect(shown, {500, 420}, {480, 300});
    const TemplatesCodeRecord bad = {0, kTemplateKindSkill, L"#not a code#", L"Broken"};
    HFrame broken = FrCreate(parent, 0x20, 5, TemplatesCodeProc, uintptr_t(&bad), nullptr);
    FrSetRect(broken, {500, 40}, {480, 300});
    code.Free();
    Settle();
    Draw("TemplatesOnScreen-Dialogs");
    for (HHandle h : preloaded)
        GrTextureMakeReady(h);
    Settle();
    Draw("TemplatesOnScreen-Dialogs");

    // The name picked the template of that name in the list.
    TemplatesSelection s{};
    FrSend(FrGetChild(save, kTemplatesSaveChildList), kTemplatesListGetSelection, &s);
    EXPECT_EQ(1u, s.isTemplate);
    EXPECT_STREQ(L"Runner", s.entry ? AcctCliTemplateGetDisplayName(s.entry) : L"");
    // The decoded code shows its skills: slot 0 holds skill 8.
    HFrame view = FrGetChild(FrGetChild(shown, kTemplatesCodeChildSummary), kTemplatesSummaryChildSkill);
    ASSERT_TRUE(view);
    const FrRect first = RectOf(FrGetChild(view, 0));
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(kIconColours[7] >> shift & 0xff), int(Mean(first, shift)), 60);
    // Enabled captions are light, disabled ones grey. Without a character
    // being played nothing can be applied.
    for (int32_t id : {kTemplatesCodeChildApply, kTemplatesCodeChildSave, kTemplatesCodeChildLink}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(FrIsEnabled(FrGetChild(broken, id)));
        EXPECT_EQ(0u, CountIn(RectOf(FrGetChild(broken, id)), 0xF0F0F0));
        EXPECT_GT(CountIn(RectOf(FrGetChild(broken, id)), 0xA0A0A0), 3u);
        if (id != kTemplatesCodeChildApply)
            EXPECT_GT(CountIn(RectOf(FrGetChild(shown, id)), 0xF0F0F0), 3u);
    }
    // Close stays enabled and light even when the code does not decode.
    EXPECT_GT(CountIn(RectOf(FrGetChild(broken, kTemplatesCodeChildClose)), 0xF0F0F0), 3u);
    // A code that does not decode leaves the summary without a skill view.
    EXPECT_FALSE(FrGetChild(FrGetChild(broken, kTemplatesCodeChildSummary), kTemplatesSummaryChildSkill));
}

}  // namespace
