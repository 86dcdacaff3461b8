/*
 * Builds one screen of skill and item controls over textures the test writes itself, then checks
 * the drawn pixels. SetUp opens a fresh archive in a per-process temp folder and makes it the
 * default. It writes every DDS texture into it, starts the screen, and preloads each texture with
 * three flag values. It then installs a services double and swaps in test skill and attribute
 * tables. The test creates the frames, draws three ticked frames and samples the screen in each
 * frame's rect. TearDown undoes these steps in roughly reverse order, closing the archive before
 * deleting its file.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmCtlColorPick.h"
#include "GmCtlItemImage.h"
#include "GmCtlSkCard.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "GmCtlSkList.h"
#include "GrTex.h"
#include "PrLocal.h"
#include "Prop.h"
#include "Random.h"
#include "TextMemoryFile.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One window of the shared skill and item controls drawn on Wine's
// Direct3D and saved as "GmCtlSkListOnScreen.png" to be looked at: a skill
// list in each view mode (large icons, small icons, rows), a skill card,
// item images with the quantities 2 and 250 and a picker of twelve
// swatches, all over art of the test's own in distinct colours.
namespace {

using namespace CtlTest;

// The string file id and the count handed to TestTextFile::StartStrings.
constexpr uint32_t kStringFile = 7171, kStrings = 80000;
constexpr uint32_t kIconBase = 0x50000;
// Indexed by skill id: PutTextures gives skills 1 to 6 a solid icon of entry 1 to 6, so entry 0 is
// never drawn.
constexpr uint32_t kIconColours[7] = {0, 0xFF2060E0u, 0xFF20C040u, 0xFFE0C020u, 0xFF20C0C0u, 0xFFC020C0u, 0xFFE04020u};
constexpr uint32_t kPlateFile = 108152, kFrameFile = 108154, kDigitFile = 107278, kSubstituteFile = 197730;
constexpr uint32_t kSwatchFile = 175123, kSkillFrameFile = 0x40D54;
constexpr uint32_t kPlateGrey = 0xFF606060u, kDigitLight = 0xFFF0F0F0u, kSubstituteColour = 0xFFD0A040u;
// Zero ARGB has zero alpha, so these texels are transparent.
constexpr uint32_t kClear = 0;

using PixelOf = std::function<uint32_t(uint32_t x, uint32_t y)>;

// Texture loading goes by name, so a file id is turned into its name through a small zeroed
// buffer.
std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

// Starts from the real services and overrides only what the test controls. The controlled agent is
// 0. Skill n's icon file is kIconBase + n, so skill 1 reads 0x50001, the file PutTextures wrote
// for it. Every file is reported as existing.
GmCtlSkImageServices Double() {
    GmCtlSkImageServices d = GmCtlSkImageRealServices();
    d.controlledAgent = [] { return 0u; };
    d.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
    d.fileExists = [](uint32_t) { return true; };
    d.deviceSetting19 = [] { return 0x8000u; };
    return d;
}

// The name id is 1000 + id, so skill 1 reads string 1001 "Flare". Its description id is 1100 + id,
// and only skill 1's 1101 has text.
ConstSkill::CSkill Row(uint32_t id, uint32_t attribute) {
    ConstSkill::CSkill s = {};
    s.id = id;
    s.type = 3;
    s.attribute = uint8_t(attribute);
    s.title = kConstSkillTitleNone;
    s.word23 = kConstSkillCount;
    s.shownNumber = 99;
    s.nameId = 1000 + id;
    s.descriptionIds[0] = s.descriptionIds[1] = 1100 + id;
    return s;
}

class GmCtlSkListOnScreen : public CtlScreen {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::vector<uint32_t> textureIds;
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    std::unique_ptr<ConstTableSwap<ConstItem::CAttrib>> attribs;
    RandomMwc random = {};

    // Textures go into the archive before CtlScreen::SetUp and are loaded only after it, once the
    // archive is the default.
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id in the folder name keeps separate test runs from sharing one archive.
        folder = std::wstring(temp) + L"GmCtlSkListOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        // Deleting any old archive first means the write-mode open starts empty.
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        // A fixed seed keeps whatever reads the random slot the same on every run.
        RandomMwcSeed(&random, 5, 6);
        PropSet(kPropSlotRandom, &random);
        // Attribute names come from 1900 + attribute, so attribute 3 reads "Fire Magic" and
        // attribute 5 "Healing Prayers".
        TestTextFile::StartStrings(kStringFile,
                                   {{1, L"%str1%"},
                                    {886, L"Other skills"},
                                    {1903, L"Fire Magic"},
                                    {1905, L"Healing Prayers"},
                                    {1001, L"Flare"},
                                    {1002, L"Fire Storm"},
                                    {1003, L"Meteor"},
                                    {1004, L"Heal Other"},
                                    {1005, L"Resurrect"},
                                    {1006, L"Sprint"},
                                    {1101, L"Sends a flare at the foe."},
                                    {59833, L"%str1% (%num1%)"},
                                    {903, L"Elite"},
                                    {876, L"%str2%"},
                                    {878, L"%str1%"},
                                    {31485, L"%str1% (%str2%)"}},
                                   kStrings);
            PrResetForTest();
        // Preferences are reset and marked loaded, so List's view-mode number is read as set.
        PrStoreGet()->loaded = 1;
        // Every written texture is loaded under three flag values and made ready. The handles are
        // kept until TearDown closes them.
        for (uint32_t id : textureIds)
            for (uint32_t flags : {0x30u, 0x10u, 0x0u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        *GmCtlSkImageGetServices() = Double();
        std::vector<ConstSkill::CSkill> rows;
        for (uint32_t i = 0; i < 7; ++i)
            rows.push_back(Row(i, i <= 3 ? 3 : i <= 5 ? 5 : 51));
        // Skills 1, 2 and 4 get costs and skill 3 the elite flag, so the card and rows have values
        // to show.
        rows[1].energyIndex = 5, rows[1].time = 1.0f, rows[1].recharge = 8;
        rows[2].adrenaline = 100;
        rows[3].flags = 0x4;  // elite
        rows[4].energyIndex = 3, rows[4].recharge = 4;
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), rows);
        std::vector<ConstItem::CAttrib> attribRows;
        // Attribute row i gets name id 1900 + i and the next id 1960 + i.
        for (uint32_t i = 0; i < 51; ++i)
            attribRows.push_back({11, i, 1900 + i, 1960 + i, 0});
        attribs = std::make_unique<ConstTableSwap<ConstItem::CAttrib>>(ConstAttribTable(), attribRows);
        GmCtlSkListResetStates();
    }
    // Frames are destroyed before their textures are closed, and the services are restored before
    // the archive is released.
    void TearDown() override {
        FrDestroyChildren(parent);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        TestTextFile::StopStrings(kStringFile);
        PropSet(kPropSlotRandom, nullptr);
        CtlScreen::TearDown();
        skills.reset();
        attribs.reset();
        PrResetForTest();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Put(uint32_t id, uint32_t w, uint32_t h, const PixelOf& f) {
        // Pixels are stored row after row, y * w + x, as DdsArgb8888 receives them.
        std::vector<uint32_t> p(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                p[y * w + x] = f(x, y);
        ArchiveStreamPut(id, 0, DdsArgb8888(w, h, p.data()));
        // Recording the id makes SetUp preload this texture.
        textureIds.push_back(id);
    }
    void PutTextures() {
        for (uint32_t s = 1; s <= 6; ++s)
            Put(kIconBase + s, 64, 64, [s](uint32_t, uint32_t) { return kIconColours[s]; });
        // The skill frame atlas: a thin white rim in every cell.
        Put(kSkillFrameFile, 256, 256, [](uint32_t x, uint32_t y) {
            // 56-pixel cells with a 2-pixel white rim; a 256-pixel side holds four whole cells and
            // a partial one.
            const uint32_t cx = x % 56, cy = y % 56;
            return cx < 2 || cy < 2 || cx >= 54 || cy >= 54 ? 0xFFFFFFFFu : kClear;
        });
        // Item plates grey with a dark rim; frames a light rim; digits light
        // blocks; the substitute icon amber in the middle of its cell.
        Put(kPlateFile, 128, 128, [](uint32_t x, uint32_t y) {
            // 52 by 64 cells, the size each item image is given below, with a 3-pixel dark rim.
            const uint32_t cx = x % 52, cy = y % 64;
            return cx < 3 || cy < 3 || cx > 48 || cy > 60 ? 0xFF303030u : kPlateGrey;
        });
        Put(kFrameFile, 128, 128, [](uint32_t x, uint32_t y) {
            const uint32_t cx = x % 52, cy = y % 64;
            return cx < 2 || cy < 2 || cx > 49 || cy > 61 ? 0xFFA0A0A0u : kClear;
        });
        Put(kDigitFile, 128, 64, [](uint32_t x, uint32_t y) {
            // 20-pixel cells, each lit only in a block x 5 to 14, y 3 to 16.
            return x % 20 > 4 && x % 20 < 15 && y % 20 > 2 && y % 20 < 17 ? kDigitLight : kClear;
        });
        Put(kSubstituteFile, 64, 64, [](uint32_t x, uint32_t y) {
            return x > 12 && x < 40 && y > 16 && y < 48 ? kSubstituteColour : kClear;
        });
        // The menus' faces: grey plates, an arrow, and icons in colours
        // by cell.
        Put(293022, 64, 64, [](uint32_t x, uint32_t y) {
            return x % 24 < 1 || y % 24 < 1 || x % 24 > 22 || y % 24 > 22 ? 0xFF202020u : 0xFF505860u;
        });
        Put(152636, 32, 32, [](uint32_t x, uint32_t y) { return y > 12 && y < 20 && x > 10 + (y - 12) && x < 22 - (y - 12) ? 0xFFE0E0E0u : kClear; });
        Put(277156, 256, 128, [](uint32_t x, uint32_t y) {
            // Cells are 24 pixels wide, ten to a row, and each channel is derived from the cell
            // index. For example, cell 0 gives 0xFF406080 and cell 1 gives 0xFF65A7B5.
            const uint32_t cell = y / 24 * 10 + x / 24, cx = x % 24, cy = y % 24;
            return cx > 5 && cx < 18 && cy > 5 && cy < 18 ? 0xFF000000u | (0x40 + cell * 37 % 190) << 16 |
                                                                 (0x60 + cell * 71 % 160) << 8 | (0x80 + cell * 53 % 120)
                                                           : kClear;
        });
        // The swatch atlas: 0 a dark frame, 2 a yellow frame, 3 the white
        // patch every colour is made from.
        Put(kSwatchFile, 128, 32, [](uint32_t x, uint32_t y) {
            // Four 32-pixel cells; cell 1 is left transparent.
            const uint32_t cell = x / 32, cx = x % 32;
            const bool rim = cx < 2 || y < 2 || cx > 29 || y > 29;
            if (cell == 0)
                return rim ? 0xFF202020u : kClear;
            if (cell == 2)
                return rim ? 0xFFFFE020u : kClear;
            return cell == 3 ? 0xFFC04040u : kClear;  // a saturated patch whose hue the dyes turn
        });
    }
    HFrame List(uint32_t mode, float x) {
        // Set before FrCreate because the list reads its mode when it is created.
        PrStoreGet()->numbers[kGmSkListPrefViewMode] = mode;  // each list takes the mode it starts with
        // Frame ids 10, 11 and 12 keep the three lists apart under one parent.
        HFrame list = FrCreate(parent, 0, int32_t(10 + mode), GmCtlSkListProc, 0, nullptr);
        FrSetRect(list, {x, 8}, {328, 470});
        // Skill 1 is added twice so each list has a second Flare entry. Only skill 3 carries tag
        // A.
        for (uint32_t s : {1u, 2u, 3u, 4u, 5u, 6u, 1u}) {
            const SkillRecord r = {s, s == 3 ? uint32_t(kSkillRecordTagA) : 0u};
            FrSend(list, kGmSkListAdd, &r);
        }
        return list;
    }
    // The pixels near a colour in a rect of the screen.
    uint32_t CountNear(uint32_t colour, float x0, float y0, float x1, float y1, uint32_t tolerance = 24) const {
        uint32_t n = 0;
        // Rect bounds are clamped to the screen, so a rect widened past an edge counts only
        // visible pixels.
        const auto clamp = [](float v, uint32_t limit) { return uint32_t(std::min(std::max(v, 0.0f), float(limit))); };
        for (uint32_t y = clamp(y0, kScreenHeight); y < clamp(y1, kScreenHeight); ++y)
            for (uint32_t x = clamp(x0, kScreenWidth); x < clamp(x1, kScreenWidth); ++x)
                n += Near(colour & 0xFFFFFF, At(x, y), tolerance);
        return n;
    }
    FrRect ScreenRect(HFrame f) const {
        Vec2 at = {}, size = {};
        FrScreenToFrame(&at, f, {0, 0}, 0);
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        // Returned as x0, y0, x1, y1 from the frame's origin and its placement size.
        return {at.x, at.y, at.x + size.x, at.y + size.y};
    }
};

TEST_F(GmCtlSkListOnScreen, ListsCardItemImagesAndPicker) {
    // The lists sit 336 pixels apart, each 328 wide, so their rects do not overlap.
    HFrame lists[3] = {List(0, 8), List(1, 344), List(2, 680)};
    HFrame card = FrCreate(parent, 0, 20, GmCtlSkCardProc, 0, nullptr);
    FrSetRect(card, {8, 600}, {328, 145});
    FrSend(card, kGmSkCardSetSkill, 1);
    FrSend(card, kGmSkCardSetFlags, kSkillRecordTagA);
    HFrame images[2] = {};
    const uint32_t quantities[2] = {2, 250};
    for (uint32_t i = 0; i < 2; ++i) {
        // The parameter lives on the stack and is passed by address at creation.
        const ItemImageParam param = {kItemImageQuantity | kItemImageSubstitute, 0, 0, kItemImageNone};
        images[i] = FrCreate(parent, 0, int32_t(21 + i), GmCtlItemImageProc, uintptr_t(&param), nullptr);
        FrSetRect(images[i], {360 + 80.0f * float(i), 620}, {52, 64});
        const ItemImageItem item = {0, 1, kItemImageNone};
        FrSend(images[i], kItemImageSetItem, &item);
        FrSend(images[i], kItemImageSetQuantity, quantities[i]);
    }
    static const uint32_t kDyes[12] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const ColorPickParam pick = {kDyes, 0, 0, 12, 2, 4};
    HFrame picker = FrCreate(parent, 256, 30, GmCtlColorPickProc, uintptr_t(&pick), nullptr);
    FrSetRect(picker, {560, 560}, {300, 100});
    // Three ticked draws are made; every check reads the screen left by the last one.
    for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
        Draw("GmCtlSkListOnScreen");
    }

    // Every list shows its groups: the three attribute groups, each with a
    // heading, in the list's own view mode.
    for (uint32_t mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        HFrame groups = CtlViewGetContent(FrGetChild(lists[mode], kGmSkListChildGroups));
        // Group child 3 is the group of attribute 3, which holds Flare, Fire Storm and Meteor.
        HFrame fire = FrGetChild(groups, 3);
        ASSERT_TRUE(fire);
        HFrame entries = FrGetChild(fire, kGmSkGroupChildEntries);
        ASSERT_TRUE(FrIsShown(entries));
        HFrame flare = FrGetChild(entries, 1);
        ASSERT_TRUE(flare);
        const FrRect r = ScreenRect(flare);
        if (mode == 2)
            EXPECT_FLOAT_EQ(26, r.y1 - r.y0) << "a row";
        else
            EXPECT_FLOAT_EQ(mode == 0 ? 84 : 44, r.x1 - r.x0) << "an icon";
        // Flare's blue icon shows inside its entry.
        EXPECT_GT(CountNear(kIconColours[1], r.x0, r.y0, r.x1, r.y1), 40u) << "Flare's icon";
        // The duplicate skill gets its own child id from the entry's index, here index 1 of skill
        // 1.
        EXPECT_TRUE(FrGetChild(entries, GmCtlSkListEntryId(1, 1))) << "the second Flare";
    }
    // The rows show names beside their icons: light text right of the icon.
    {
        HFrame groups = CtlViewGetContent(FrGetChild(lists[2], kGmSkListChildGroups));
        const FrRect r = ScreenRect(FrGetChild(FrGetChild(FrGetChild(groups, 3), kGmSkGroupChildEntries), 1));
        // This samples from 30 to 120 pixels right of the entry's left edge, past the icon, with a
        // looser tolerance for text edges.
        EXPECT_GT(CountNear(0xF0F0F0, r.x0 + 30, r.y0, r.x0 + 120, r.y1, 40), 10u) << "Flare's name";
    }
    // The card: its icon in the top left.
    const FrRect c = ScreenRect(card);
    // The sampled square runs from 4 to 60 pixels in from x0 and from y1.
    EXPECT_GT(CountNear(kIconColours[1], c.x0 + 4, c.y1 - 60, c.x0 + 60, c.y1 - 4), 400u);
    // Item images: on grey plates, the substitute icon; one digit for 2,
    // three for 250.
    uint32_t light[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        const FrRect r = ScreenRect(images[i]);
        // The rect is widened by 10 pixels, and the grey tolerance is tight so the dark rim is not
        // counted.
        EXPECT_GT(CountNear(kPlateGrey, r.x0, r.y0, r.x1 + 10, r.y1 + 10, 12), 200u) << i;
        EXPECT_GT(CountNear(kSubstituteColour, r.x0, r.y0, r.x1 + 10, r.y1 + 10), 100u) << i;
        light[i] = CountNear(kDigitLight, r.x0, r.y0, r.x1 + 20, r.y1 + 20, 30);
    }
    EXPECT_GT(light[0], 10u) << "the 2";
    // Three digits should light more than twice the pixels of one.
    EXPECT_GT(light[1], 2 * light[0]) << "2, 5 and 0";
    // The picker: twelve swatches of side 50 in two rows of six, each a
    // patch of its dye's colour; the selected swatch 4 in its yellow frame.
    std::vector<uint32_t> middles;
    for (int32_t i = 0; i < 12; ++i) {
        const FrRect r = ScreenRect(FrGetChild(picker, i));
        EXPECT_NEAR(50, r.x1 - r.x0, 0.01f) << i;
        // Only the centre pixel of each swatch is sampled, inside its rim.
        const uint32_t middle = At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2));
        EXPECT_NE(0u, middle) << i;
        bool seen = false;
        for (uint32_t m : middles)
            seen = seen || Near(m, middle, 8);
        if (!seen)
            middles.push_back(middle);
    }
    EXPECT_GE(middles.size(), 8u) << "the dyes give the patches colours of their own";
    const FrRect selected = ScreenRect(FrGetChild(picker, 4));
    // The yellow frame is searched 4 pixels beyond the swatch's rect on each side.
    EXPECT_GT(CountNear(0xFFE020, selected.x0 - 4, selected.y0 - 4, selected.x1 + 4, selected.y1 + 4, 40), 20u);
}

}  // namespace
