#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "CtlDropList.h"
#include "CtlTextButton.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrTime.h"
#include "FrTip.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "PrLocal.h"
#include "StringFileWriter.h"
#include "TempFolderTest.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiAllStrings.h"
#include "UiDistrict.h"
#include "UiDistrictLocal.h"
#include "UiLink.h"
#include <algorithm>
#include <map>

// The district drop-down and selector, and a web link with its tooltip,
// drawn on Wine's Direct3D over content files of one colour each, with a
// string file whose every entry reads as its id ("T68155"), so that the
// picture shows which entry is which.
namespace {

using namespace CtlTest;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t colour;  // 0xRRGGBB
};

const FixtureTexture kTextures[] = {
    {134713, 256, 64, 0x502050},   // drop list closed
    {134715, 256, 64, 0x205050},   // drop list open
    {134714, 64, 64, 0x303000},    // drop-down
    {134700, 32, 32, 0xFFFFFF},    // hover highlight
    {134705, 256, 64, 0x404060},   // product button
    {134704, 256, 64, 0x606080},   // product button, pressed
    {134703, 256, 64, 0x303030},   // product button, disabled
    {134710, 256, 256, 0x203858},  // dialog background
    {134712, 256, 256, 0x385820},  // dialog body
    {134731, 256, 64, 0x583820},   // dialog caption strip
    {134702, 256, 64, 0x406040},   // product button, the default one
    {143005, 64, 64, 0x402000},    // tooltip border, no colour of its own
};

uint32_t ColourOf(uint32_t id) {
    for (const FixtureTexture& t : kTextures)
        if (t.id == id)
            return t.colour;
    return 0;
}

// Where the player is: an outpost (map 100) of territory 2, language 9,
// district 2, with three districts counted for that language.
struct World {
    int32_t account = 2;
};
World s_world;

const UiDistrictServices kDoubles = {
    [] { return s_world.account; },
    [] { return int32_t(2); },
    [](int32_t map, int32_t territory) -> uint32_t { return map == 100 && territory == 2 ? 1 : 0; },
    [](int32_t map, int32_t territory, uint32_t language) -> uint32_t {
        return map == 100 && territory == 2 && language == 9 ? 3 : 0;
    },
    [](int32_t, int32_t) {},
    [](uint32_t) -> uint32_t { return 0; },
    [] { return uint32_t(4); },
    [](uint32_t) -> uint32_t { return 0; },
    [] { return uint32_t(100); },
    [] { return uint32_t(9); },
    [] { return int32_t(2); },
    [](uint32_t, uintptr_t, uintptr_t) {},
};

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiDistrictOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class UiDistrictScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;

    void SetUp() override {
        folder.SetUp();
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        for (const FixtureTexture& t : kTextures)
            ArchiveStreamPut(t.id, 0, DdsSolidBlocksDxt1(t.width, t.height, [&t](uint32_t, uint32_t) {
                return t.colour;
            }));
        CtlScreen::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        // Every text reads as its id; the formats the district entries are
        // made of keep their arguments.
        static const std::map<uint32_t, std::wstring> kFormats = {
            {1, L"%str1%"},           {8, L"%str1%"},
            {68157, L"No. %num1%"},   {68159, L"%str1%: %str2%"},
            {68160, L"%str1% %str2%"},
        };
        StringFileWriter writer;
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id) {
            auto format = kFormats.find(id);
            writer.Packed(format != kFormats.end() ? format->second : L"T" + std::to_wstring(id));
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        for (const FixtureTexture& t : kTextures)
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel)}) {
                wchar_t name[3];
                FileIdToName(t.id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
        s_world = World();
        *UiDistrictGetServices() = kDoubles;
    }
    void TearDown() override {
        *UiDistrictGetServices() = UiDistrictRealServices();
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    void Drawn(const char* name) {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            ASSERT_NO_FATAL_FAILURE(Draw(name, 0.3f));
        }
    }
    // The frame's outer rect on the screen, y up.
    static FrRect ScreenRect(HFrame f) { return FrGetRecord(f)->rect.frame; }
    // Pixels of the rectangle near the colour.
    uint32_t CountNear(uint32_t colour, FrRect r, uint32_t tolerance = 8) const {
        uint32_t n = 0;
        for (uint32_t y = uint32_t(std::max(0.0f, r.y0)); y < uint32_t(std::min(767.0f, r.y1)); ++y)
            for (uint32_t x = uint32_t(std::max(0.0f, r.x0)); x < uint32_t(std::min(1023.0f, r.x1)); ++x)
                n += Near(colour, At(x, y), tolerance);
        return n;
    }
    // The lowest and highest rows (y up) with light ink in columns x0 to x1,
    // looking from y0 to y1; {0, 0} without ink.
    std::pair<uint32_t, uint32_t> InkRows(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) const {
        uint32_t low = 0, high = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (Bright(At(x, y)) > 0xB0) {
                    if (!high)
                        low = y;
                    high = y + 1;
                }
        return {low, high};
    }
    // Rows of the rectangle that hold light ink (text), counted in runs.
    uint32_t InkLines(FrRect r) const {
        uint32_t lines = 0;
        bool in = false;
        for (uint32_t y = uint32_t(r.y0); y < uint32_t(r.y1); ++y) {
            bool ink = false;
            for (uint32_t x = uint32_t(r.x0); x < uint32_t(r.x1) && !ink; ++x)
                ink = Bright(At(x, y)) > 0xB0;
            lines += ink && !in;
            in = ink;
        }
        return lines;
    }
};

TEST_F(UiDistrictScreen, DropDownOpenInAnOutpost) {
    HFrame drop = FrCreate(parent, 0, 5, UiCtlDistrictDropProc, 0, nullptr);
    FrSetRect(drop, {100, 560}, {300, 40});
    const UiDistrictRecord current = {100, 2, 9, 2};
    FrSend(drop, kUiDistrictDropSetCurrent, &current);
    HFrame list = FrGetChild(drop, kUiDistrictDropList);
    ASSERT_TRUE(list);
    // The current entry, districts 1 to 3, two other languages, the
    // international entry and "more choices".
    ASSERT_EQ(8u, FrAsk(list, kCtlDropListGetCount));
    Drawn("UiDistrictDropClosed");
    FrSend(list, kCtlDropListOpen);
    Drawn("UiDistrictDropOpen");
    HFrame down = FrGetChild(list, 0);
    ASSERT_TRUE(down) << "the list is open";
    const FrRect box = ScreenRect(list), open = ScreenRect(down);
    EXPECT_LE(open.y1, (box.y0 + box.y1) / 2) << "the drop-down hangs below the box";
    EXPECT_LT(open.y0, box.y0 - 100);
    EXPECT_GT(CountNear(ColourOf(134714), open), 2000u);
    EXPECT_GT(CountNear(ColourOf(134715), box), 2000u) << "the box in its open look";
    EXPECT_EQ(8u, InkLines(open)) << "one line of text per entry";
}

TEST_F(UiDistrictScreen, SelectorWithItsThreeListsAndButtons) {
    HFrame selector = FrCreate(parent, 0, 6, UiCtlDistrictSelectorProc, 0, nullptr);
    const UiDistrictRecord current = {100, 2, 9, 2};
    FrSend(selector, kUiDistrictSelectorInit, &current);
    Vec2 size = {0, 0};
    FrMeasure(&size, selector, {0, 0});
    ASSERT_GT(size.x, 0.0f);
    FrSetRect(selector, {300, 300}, {std::max(size.x, 400.0f), size.y + 40});
    Drawn("UiDistrictSelector");
    const FrRect whole = ScreenRect(selector);
    EXPECT_GT(CountNear(ColourOf(134710), whole, 24), 1000u) << "the dialog's face";
    for (int32_t id : {kUiDistrictRegionList, kUiDistrictLanguageList, kUiDistrictNumberList}) {
        SCOPED_TRACE(id);
        const FrRect r = ScreenRect(FrGetChild(selector, id));
        EXPECT_TRUE(r.x0 >= whole.x0 && r.x1 <= whole.x1 && r.y0 >= whole.y0 && r.y1 <= whole.y1);
        EXPECT_GT(CountNear(ColourOf(134713), r), 200u) << "a closed drop list";
        EXPECT_EQ(1u, InkLines(r)) << "its selected entry";
        // The entry's text stands inside the box, not above it.
        const auto [low, high] = InkRows(uint32_t(r.x0), uint32_t(r.x1), uint32_t(r.y0) - 20, uint32_t(r.y1) + 20);
        EXPECT_GT(high, 0u);
        EXPECT_GE(low, uint32_t(r.y0));
        EXPECT_LE(high, uint32_t(r.y1));
    }
    // OK is the default button, in the look of its own.
    for (auto [id, face] : {std::pair{kUiDistrictOk, 134702u}, std::pair{kUiDistrictCancel, 134705u}}) {
        SCOPED_TRACE(id);
        const FrRect r = ScreenRect(FrGetChild(selector, id));
        EXPECT_GT(CountNear(ColourOf(face), r), 200u) << "a product button";
        EXPECT_EQ(1u, InkLines(r)) << "its caption";
    }
}

TEST_F(UiDistrictScreen, WebLinkWithItsTipNamingTheWikiHost) {
    HFrame link = FrCreate(parent, 0, 7, UiCtlWebLinkProc, 0, nullptr);
    FrSetRect(link, {100, 400}, {200, 24});
    FrSend(link, kUiWebLinkSetText, TextEncodeStringArgs(8, 7, L"Iron Wolves", 0));
    FrSend(link, kUiWebLinkSetGuild, L"Iron Wolves");
    TextCacheTick(32);
    HFrame button = FrGetChild(link, 0);
    ASSERT_TRUE(FrHasTip(button));
    FrLayoutAll();
    // The pointer comes to rest on the link's text.
    for (Vec2 p : {Vec2{20, 20}, Vec2{110, 412}}) {
        EvtMouseInfo m = {5, 0, p.x / float(kScreenWidth), p.y / float(kScreenHeight), 0, 0};
        EvtInfo info = {0, kEvtMouseMove, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    Drawn("UiWebLinkTip");
    HFrame tip = 0;
    const HFrame root = FrGetRoot()->chain.handle;
    for (HFrame c = FrGetChildByOrder(root, kFrFirstChild, 0); c; c = FrGetChildByOrder(root, kFrNextChild, c))
        if (FrGetChildId(c) == -1)
            tip = c;
    ASSERT_TRUE(tip) << "the tip is up";
    const FrRect t = ScreenRect(tip), l = ScreenRect(link);
    EXPECT_GT(CountNear(ColourOf(143005), t), 100u) << "the tooltip's border";
    EXPECT_EQ(1u, InkLines(t)) << "one line: the host";
    EXPECT_EQ(1u, InkLines(l)) << "the link's text";
    EXPECT_GE(t.y0, l.y1 - 1) << "above the link";
}

}  // namespace
