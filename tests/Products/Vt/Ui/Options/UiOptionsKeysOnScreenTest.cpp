#include "TextLanguageFiles.h"
#include "Mem.h"
#include "Prop.h"
#include <new>
#include "UiOptions.h"
#include "UiOptionsKeys.h"
#include "UiOptionsTestSupport.h"
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ConstKey.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlPage.h"
#include "CtlView.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FrKey.h"
#include "FrTime.h"
#include "FileCloseWait.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTexLocal.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "TempFolderTest.h"
#include "TextMemoryFile.h"
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The options window on its key-binding tab, drawn on Wine's Direct3D over
// content files of one colour each, so that the buttons' states show as
// their textures' colours; the picture is saved as "UiOptionsKeys.png".
namespace {

using namespace CtlTest;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t colour;  // 0xRRGGBB
};

// The bind button answers Enter, which gives it the alternative look.
constexpr uint32_t kButtonNormal = 0x402000, kButtonDefault = 0x000050, kButtonDisabled = 0x303030;

const FixtureTexture kTextures[] = {
    {134710, 256, 256, 0x202830},   // dialog background
    {134711, 256, 256, 0x182028},   // dialog body
    {134712, 256, 256, 0x182028},   // dialog body, fixed
    {134731, 256, 64, 0x203060},    // caption strip
    {134705, 64, 64, kButtonNormal},
    {134704, 64, 64, 0x504000},     // button, active
    {134703, 64, 64, kButtonDisabled},
    {134702, 64, 64, kButtonDefault},
    {134700, 32, 32, 0x202020},     // hover highlight, added
    {134698, 64, 64, 0x101830},     // panel
    {134716, 64, 32, 0x283040},     // edit box
    {134717, 64, 32, 0x304860},     // edit box, focused
    {122681, 32, 32, 0x806020},     // highlight frame, selected
    {134723, 64, 16, 0x505050},     // scroll arrows
    {134725, 16, 16, 0x202020},     // scroll track
    {134727, 32, 32, 0x606060},     // scroll thumb
};

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiOptionsKeysOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

constexpr uint32_t kFile = 7106;
constexpr uint32_t kStrings = 110000;  // past the highest text id of every tab the window makes
constexpr uint32_t kKeyNameFirst = 300, kKeyShortFirst = 500, kActionNameFirst = 700;

std::map<uint32_t, std::wstring> Names() {
    std::map<uint32_t, std::wstring> names = {
        {1, L"(none)"},
        {20, L"Bind"},
        {21, L"Unbind"},
        {164, L"Bound to: %str1%"},
        {165, L"(unbound)"},
        {167, L"Keys"},
        {168, L"Actions on this key:"},
        {169, L"Action (press its key):"},
        {1345, L"Options"},
        {1346, L"Build %num1%"},
        {38697, L"General"},
        {38698, L"Interface"},
        {38699, L"Keys"},
        {38700, L"Graphics"},
        {38701, L"Sound"},
        {38703, L"Key bindings"},
        {41930, L"Defaults"},
        {41982, L"Revert"},
    };
    for (uint32_t row = 0; row < kConstKeyButtonCount; ++row) {
        names[kKeyNameFirst + row] = L"Command " + std::to_wstring(row + 1);
        names[kKeyShortFirst + row] = L"Cmd " + std::to_wstring(row + 1);
    }
    for (uint32_t a = 0; a < kConstKeyMapCount; ++a)
        names[kActionNameFirst + a] = L"Key " + std::to_wstring(a);
    return names;
}

class UiOptionsKeysScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;
    std::optional<ConstTableSwap<std::array<uint32_t, 2>>> keyNames;
    std::optional<ConstTableSwap<uint32_t>> actionNames;
    std::optional<UiOptionsTest::WindowDoubles> doubles;  // the window makes every tab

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
        FrGetScreenSize(&screen);
        // Every text row the window's tabs read: the general tab names each
        // language in its own.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextLanguages::Serve(kFile, 11, kStrings, {{0, Names()}});
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        doubles.emplace();
        FrTextDefineStyle(1, 0, 0, 0xfff0f0f0u, L"Caption");
        std::vector<std::array<uint32_t, 2>> keys(kConstKeyButtonCount);
        for (uint32_t row = 0; row < kConstKeyButtonCount; ++row)
            keys[row] = {kKeyNameFirst + row, kKeyShortFirst + row};
        keyNames.emplace(ConstKeyButtonNameTable(), keys);
        std::vector<uint32_t> actions(kConstKeyMapCount);
        for (uint32_t a = 0; a < kConstKeyMapCount; ++a)
            actions[a] = kActionNameFirst + a;
        actionNames.emplace(ConstKeyNameTable(), actions);
        for (const FixtureTexture& t : kTextures)
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel)}) {
                wchar_t name[3];
                FileIdToName(t.id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
    }
    void TearDown() override {
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        CtlScreen::TearDown();
        doubles.reset();
        actionNames.reset();
        keyNames.reset();
        TextCacheSetFileOps(nullptr);
        PrResetForTest();
        UiOptionsSetLastTab(kUiOptionsTabGeneral);
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        folder.TearDown();
    }
    // The colour most pixels of the frame's left quarter have (its text
    // sits in the middle).
    uint32_t BodyColour(HFrame f) const {
        Vec2 position{}, size{};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&position, f, {0, 0}, 0);
        std::map<uint32_t, uint32_t> counts;
        for (uint32_t y = uint32_t(position.y + 3); y < uint32_t(position.y + size.y - 3); ++y)
            for (uint32_t x = uint32_t(position.x + 3); x < uint32_t(position.x + size.x / 4); ++x)
                ++counts[At(x, y)];
        uint32_t best = 0, most = 0;
        for (auto [colour, n] : counts)
            if (n > most)
                best = colour, most = n;
        return best;
    }
};

// Keys 128 and 129 carry two and one actions; the tab opens on 128. After
// an action is picked in the capture box, bind is offered; defaults and
// revert stay greyed while the map is the built-in one and unchanged.
TEST_F(UiOptionsKeysScreen, KeyBindingTab) {
    uint32_t map[kConstKeyMapCount];
    memcpy(map, ConstKeyGetDefaultMap(), sizeof map);
    PrKeyMapSetInternal(map, false);
    UiOptionsSetLastTab(kUiOptionsTabKeys);
    HFrame window = FrCreate(parent, 0x20, 0, UiOptionsProc, 0, L"Options");
    FrSetRect(window, {100, 60}, {820, 640});
    FrLayoutAll();
    HFrame pages = FrGetChild(window, kUiOptionsChildPages);
    HFrame tab = 0;
    FrSend(pages, kCtlPageGetFrame, kUiOptionsTabKeys, &tab);
    ASSERT_TRUE(tab);
    // An action picked in the capture box.
    ASSERT_TRUE(FrSetFocus(FrGetChild(tab, kUiOptionsKeysCapture)));
    EvtKeyInfo key = {33, 0, 0};
    uint32_t stop = 0;
    EvtInfo down = {0, kEvtKeyDown, sizeof key, &stop, nullptr};
    FrOnInputEvent(&down, &key);
    EvtInfo up = {0, kEvtKeyUp, sizeof key, &stop, nullptr};
    FrOnInputEvent(&up, &key);
    for (int i = 0; i < 4; ++i) {
        TextCacheTick(32);
        Draw("UiOptionsKeys");
    }
    // The 170 keys do not fit: the list scrolls.
    CtlViewScrollState bar = {};
    FrSend(FrGetChild(tab, kUiOptionsKeysList), kCtlViewGetVScroll, {}, &bar);
    EXPECT_GT(bar.max, bar.page);
    wchar_t text[32] = {};
    CtlEditGetText(FrGetChild(tab, kUiOptionsKeysCapture), text, 32);
    EXPECT_STREQ(L"Key 33", text);
    static const struct {
        int32_t id;
        uint32_t colour;
    } kButtons[] = {
        {kUiOptionsKeysBind, kButtonDefault},
        {kUiOptionsKeysUnbind, kButtonDisabled},
        {kUiOptionsKeysDefaults, kButtonDisabled},
        {kUiOptionsKeysRevert, kButtonDisabled},
    };
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.id);
        const uint32_t got = BodyColour(FrGetChild(tab, b.id));
        EXPECT_TRUE(Near(b.colour, got, 12)) << std::hex << got;
    }
    FrDestroy(window);
}

}  // namespace
