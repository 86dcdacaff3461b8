/*
 * Writes a throwaway archive in a per-process temp folder that holds a 128 x 32 icon sheet. It
 * swaps in three skill rows and five attribute rows and serves an in-memory string file, so a
 * skill tooltip can be drawn for real on the screen fixture. SetUp writes the sheet before the
 * base fixture starts, then loads the strings and preloads the sheet; TearDown undoes these,
 * closing the texture handles before the base teardown and closing the archive last. Show puts a
 * button carrying the tip record under the pointer and draws twice, ticking the text cache before
 * each draw. The test then counts pixels inside the tip's screen rect for the two icon colours and
 * the green ranked value.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrTip.h"
#include "GmSkHelpers.h"
#include "GmSkHelpersLocal.h"
#include "GmTipSkill.h"
#include "GrTex.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiCtlButton.h"
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

// A skill tooltip shown by the framework as the pointer comes over a
// button, drawn on Wine's Direct3D and saved as
// "GmTipSkillOnScreen-<skill>.png" to be looked at; the checks find the
// statistic icons' colours and the ranked number's green ink in the tip.
namespace {

using namespace CtlTest;

// The served string file; kStringFile + 1 is registered as a second name, and TearDown points the
// served id at it.
constexpr uint32_t kStringFile = 7131;
// The string file holds ids 0 to 999, each written in order so ids keep their place, most of them
// empty.
constexpr uint32_t kStrings = 1000;
// The stubbed rank lookup answers 12 only for this agent and attribute, and -1 for any other pair.
constexpr uint32_t kAgent = 7, kAttrib = 4;
constexpr uint32_t kName = 20, kLong = 21, kShort = 22;
// The sheet's file id in the archive; NameOf turns it into the name the texture loader is given.
constexpr uint32_t kStatIconsFile = 0x23AB;
// Statistic icons 2 (activation, kind 5) and 3 (recharge, kind 6) of the
// sheet's 16 x 16 cells, eight to a row.
constexpr uint32_t kActivationColour = 0xFF2040FFu, kRechargeColour = 0xFFFF20FFu;

// Turns a file id into its short name through a zeroed four-character buffer.
std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// Every row shares the same name and description texts; the rows differ only in id and in what
// SetUp sets afterwards.
ConstSkill::CSkill Skill(uint32_t id) {
    ConstSkill::CSkill s = {};
    s.id = id;
    s.type = 3;
    s.attribute = kAttrib;
    s.title = kConstSkillTitleNone;
    s.word23 = kConstSkillCount;
    // The ranked value grows from 5 toward 20 with the rank; at the agent's rank 12 it is 5 + 15 x
    // 12 / 15 = 17, the value the test expects in green.
    s.scaled[0] = 5, s.scaled[1] = 20;
    s.nameId = kName;
    s.descriptionIds[0] = kLong, s.descriptionIds[1] = kShort;
    return s;
}

// Owns the temp archive, the swapped tables and the preloaded textures for one test; TearDown
// releases them in roughly the reverse of SetUp's order.
class GmTipSkillOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    // Texture handles held open from SetUp until TearDown closes each one.
    std::vector<HHandle> preloaded;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    std::unique_ptr<ConstTableSwap<ConstItem::CAttrib>> attribs;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps the folders of concurrent runs apart.
        folder = std::wstring(temp) + L"GmTipSkillOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // A Vt.dat left by an earlier run is deleted before it is opened for writing.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        // ArchiveStreamPut below takes no archive argument, so this one is made the default before
        // it is called.
        FileArchiveSetDefault(archive);
        // A dark grey sheet with eight 16 x 16 cells to a row; cell 2 covers x 32 to 47 and cell 3
        // x 48 to 63, both in the top 16 rows.
        std::vector<uint32_t> pixels(128 * 32, 0xFF404040u);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                pixels[y * 128 + 32 + x] = kActivationColour;
                pixels[y * 128 + 48 + x] = kRechargeColour;
            }
        // Written before CtlScreen::SetUp, so the sheet is in the archive when the screen starts.
        ArchiveStreamPut(kStatIconsFile, 0, DdsArgb8888(128, 32, pixels.data()));
        CtlScreen::SetUp();
        StartStrings();
        // The sheet is loaded and made ready under three flag values, each handle kept open.
        for (uint32_t flags : {0x30u, 0x10u, 0x0u}) {
            HHandle t = GrTextureLoad(NameOf(kStatIconsFile).c_str(), flags);
            GrTextureMakeReady(t);
            preloaded.push_back(t);
        }
        // Only row 2 gets a recharge and an activation time, so only skill 2 has statistic icons
        // to show.
        std::vector<ConstSkill::CSkill> rows = {Skill(0), Skill(1), Skill(2)};
        rows[2].recharge = 20;  // statistic 6
        rows[2].time = 1.5f;    // statistic 5
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        // One row for each attribute 0 to 4, so kAttrib has a row; their text ids 30 to 39 are
        // empty strings in the string file.
        std::vector<ConstItem::CAttrib> attribRows = {
            {1, 0, 30, 31, 1}, {1, 1, 32, 33, 0}, {1, 2, 34, 35, 0}, {1, 3, 36, 37, 0}, {1, 4, 38, 39, 0}};
        attribs = std::make_unique<ConstTableSwap<ConstItem::CAttrib>>(ConstAttribTable(), attribRows);
        // Starts from the real services and overrides only the preference flag and the rank
        // lookup.
        GmSkHelpersServices d = GmSkHelpersRealServices();
        // Every preference reads 0.
        d.prefFlag = [](uint32_t) { return 0u; };
        d.attributeRank = [](AgentId agent, uint32_t attribute) {
            return agent == kAgent && attribute == kAttrib ? int32_t(12) : int32_t(-1);
        };
        *GmSkHelpersGetServices() = d;
    }
    void TearDown() override {
        // The tip is hidden and the test's frames destroyed before the handles and the text cache
        // are released.
        FrHideTip();
        FrDestroyChildren(parent);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        // The served id moves to the second registered name, then four long ticks run before the
        // base teardown.
        TestTextFile::s_fileId = kStringFile + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        // The file operations are cleared only after the base teardown, which comes after the
        // final ticks.
        TextCacheSetFileOps(nullptr);
        *GmSkHelpersGetServices() = GmSkHelpersRealServices();
        attribs.reset();
        skills.reset();
        // SetUp returns at its ASSERT with archive null when the open fails, so it is closed only
        // when open.
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // The description at a rank: "%str2%" of text 876 is the skill's own
    // text, whose first argument is the ranked value.
    void StartStrings() {
        // A zero-filled TextContext is placed in the text property slot before the cache is set
        // up.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        using namespace TestTextFile;
        s_fileId = kStringFile;
        TextCacheSetFileOps(&kMemoryFiles);
        TextCacheConfigure(Download, kStrings);
        wchar_t name[4], absent[4];
        FileIdToName(kStringFile, name);
        FileIdToName(kStringFile + 1, absent);
        const wchar_t* files[] = {name, absent};
        // Both names are handed to the cache, the first served and the second with no file behind
        // it.
        TextCacheSetFiles(0, 2, files);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            // Ids 4 and 8 hold only a number argument and a string argument, and text 876 only its
            // second string argument; everything else the tip reads here is the name and the two
            // descriptions.
            if (id == 4)
                writer.Packed(L"%num1%");
            else if (id == 8)
                writer.Packed(L"%str1%");
            else if (id == kName)
                writer.Packed(L"Searing Flame");
            else if (id == kLong || id == kShort)
                writer.Packed(L"Deals %str1% fire damage to the target and all near it.");
            else if (id == 876)
                writer.Packed(L"%str2%");
            else
                writer.Empty();
        }
        s_file = {writer.Bytes(), true};
        // One tick so the cache takes in the file before the first draw.
        TextCacheTick(32);
    }
    // The pointer comes to p as the window's input reports it.
    static void MoveMouse(Vec2 p) {
        // The window's input reports the pointer as fractions of the screen size, so p is divided
        // by the screen's width and height.
        EvtMouseInfo m = {5, 0, p.x / float(kScreenWidth), p.y / float(kScreenHeight), 0, 0};
        EvtInfo info = {0, kEvtMouseMove, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    // Counts the pixels of the half-open rect [x0, x1) x [y0, y1) that pass test; an empty rect
    // counts 0.
    uint32_t Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                   const std::function<bool(uint32_t)>& test) const {
        uint32_t n = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += test(At(x, y));
        return n;
    }
    // The button with the skill's tip, the pointer over it, and a draw.
    HFrame Show(const GmTipSkillRecord& record, const char* picture) {
        // The control id 40 + skill gives each case's button its own id; the label is text 8
        // carrying "Skill".
        HFrame button = FrCreate(parent, kUiBtnBackground, 40 + int32_t(record.skill), UiCtlButtonProc,
                                 uintptr_t(TextEncodeStringArgs(8, 7, L"Skill", 0)), nullptr);
        FrSetRect(button, {100, 300}, {120, 32});
        FrSetTip(button, 0, GmTipSkillProc, &record, sizeof record);
        FrLayoutAll();
        // The pointer starts off the button, then comes to (160, 316), the middle of the rect at
        // 100, 300 sized 120 x 32, as a real move onto it would.
        MoveMouse({20, 20});
        MoveMouse({160, 316});
        TextCacheTick(32);
        Draw(picture);
        TextCacheTick(32);
        Draw(picture);
        return button;
    }
};

// The green markup of a ranked value, not the white or pale yellow of the
// other lines.
bool GreenInk(uint32_t rgb) {
    // Splits a 0xRRGGBB pixel into its three channels.
    const uint32_t r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
    // The markup green 0x8FFF8F passes: g 255 is over 150 and over 143 + 50; white fails since g
    // is not 50 above r.
    return g > 150 && g > r + 50 && g > b + 50;
}

// The rect of a frame's client area on the screen, in whole pixels.
void ScreenRect(HFrame frame, uint32_t* x0, uint32_t* y0, uint32_t* x1, uint32_t* y1) {
    Vec2 at{}, size{};
    // The frame's origin in screen coordinates, then its size less the insets on each side.
    FrScreenToFrame(&at, frame, {0, 0}, 0);
    FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
    float insets[4] = {};
    FrGetInsets(insets, frame);
    size.x -= insets[0] + insets[2];
    size.y -= insets[1] + insets[3];
    *x0 = uint32_t(std::max(0.0f, at.x));
    *y0 = uint32_t(std::max(0.0f, at.y));
    *x1 = std::min(kScreenWidth, uint32_t(std::max(0.0f, at.x + size.x)));
    *y1 = std::min(kScreenHeight, uint32_t(std::max(0.0f, at.y + size.y)));
}

// With statistics: the name, both icons beside it and the description at
// the agent's rank 12, whose value (17) is green; without: no icon, and
// the tip is no wider than the description set at 200 needs.
TEST_F(GmTipSkillOnScreen, NameIconsAndRankedDescription) {
    // Skill 2 has both statistics and must show both icons; skill 1 has none.
    static const struct {
        uint32_t skill;
        const char* picture;
        bool icons;
    } kCases[] = {{2, "GmTipSkillOnScreen-stats", true}, {1, "GmTipSkillOnScreen-plain", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.picture);
        const GmTipSkillRecord record = {c.skill, 0, kGmTipSkillAtOwnRank, kAgent, 0};
        HFrame button = Show(record, c.picture);
        // The shown tip is read as the root's child -1; after the pointer leaves the button the
        // same call gives 0.
        HFrame tip = FrGetChild(0, -1);
        ASSERT_NE(0u, tip) << "the pointer over the button shows its tip";
        EXPECT_TRUE(FrHasHandler(tip, GmTipSkillProc));
        uint32_t x0, y0, x1, y1;
        ScreenRect(tip, &x0, &y0, &x1, &y1);
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        // A pixel matches when within 24 of the colour, with the alpha byte dropped.
        auto nearColour = [](uint32_t colour) { return [=](uint32_t rgb) { return CtlScreen::Near(colour & 0xFFFFFF, rgb, 24); }; };
        const uint32_t activation = Count(x0, y0, x1, y1, nearColour(kActivationColour));
        const uint32_t recharge = Count(x0, y0, x1, y1, nearColour(kRechargeColour));
        if (c.icons) {
            // A sheet cell holds 16 x 16 = 256 pixels of its colour; more than 60 must fall inside
            // the tip.
            EXPECT_GT(activation, 60u);
            EXPECT_GT(recharge, 60u);
        } else {
            EXPECT_EQ(0u, activation);
            EXPECT_EQ(0u, recharge);
            Vec2 size{};
            FrGetPlacementInfo(tip, nullptr, &size, nullptr, nullptr);
            // Without statistics the tip keeps close to the description's width of 200, with up to
            // 60 to spare.
            EXPECT_LE(size.x, 260.0f) << "the narrow layout: the description set at 200";
        }
        // The ranked value's green ink lies in the description, below the
        // name's line.
        uint32_t d0, e0, d1, e1, n0, m0, n1, m1;
        ScreenRect(FrGetChild(tip, kGmTipSkillDescription), &d0, &e0, &d1, &e1);
        ScreenRect(FrGetChild(tip, kGmTipSkillName), &n0, &m0, &n1, &m1);
        // Every green pixel in the tip must lie in the description child's rect.
        const uint32_t green = Count(x0, y0, x1, y1, GreenInk);
        EXPECT_GT(green, 0u);
        EXPECT_EQ(green, Count(d0, e0, d1, e1, GreenInk)) << "all of it in the description";
        EXPECT_GE(m0, e1) << "the name sits above the description";
        // The name's rect must hold some bright text pixels.
        EXPECT_GT(Count(n0, m0, n1, m1, [](uint32_t rgb) { return CtlScreen::Bright(rgb) > 160; }), 0u)
            << "the name's ink";
        MoveMouse({20, 20});
        EXPECT_EQ(0u, FrGetChild(0, -1)) << "leaving the button hides the tip";
        // Each case destroys its button, so the next case starts with no button and no tip.
        FrDestroy(button);
    }
}

}  // namespace
