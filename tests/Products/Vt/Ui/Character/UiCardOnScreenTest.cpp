#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrTime.h"
#include "FrContent.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTexLocal.h"
#include "PrLocal.h"
#include "StringFileWriter.h"
#include "TempFolderTest.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiAllStrings.h"
#include "UiCardPage.h"
#include "UiCardSelect.h"
#include "UiLocal.h"
#include <algorithm>

// The character-type card page drawn on Wine's Direct3D: the two cards on
// their curve after the flip-in, over content files of one colour each,
// with a string file whose every entry reads as its id ("T380").
namespace {

using namespace CtlTest;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t colour;  // 0xRRGGBB
};

constexpr uint32_t kRolePlaying = 0xE08020, kVersus = 0x2060E0, kGlow = 0xF0F040, kFrame = 0xB020B0;

const FixtureTexture kTextures[] = {
    {164471, 128, 128, kRolePlaying},  // the role-playing card
    {164397, 64, 64, kGlow},           // the selected card's glow
    {164473, 128, 128, kVersus},       // the player-versus-player card
    {164307, 64, 64, kFrame},          // the cards' frame
    {164426, 256, 64, 0x008060},       // the screens' banner
    {164469, 512, 32, 0x204020},       // title
    {134705, 256, 64, 0x404060},       // product button
    {134702, 256, 64, 0x406040},       // product button, the default one
};

const wchar_t kForms[] =
    L"[CharCreate-PvpPvm]\r\n"
    L"DefSize=1024,768\r\n"
    L"Title=312,70,400,32,T\r\n"
    L"Back=20,700,120,32,LB\r\n"
    L"Next=884,700,120,32,RB\r\n"
    L"TxtPvmRestrict=100,600,300,40,LB\r\n"
    L"TxtPvpRestrict=624,600,300,40,RB\r\n";

uint32_t s_first, s_second;
const UiCardPageChapters kChapters = {[] { return s_first; }, [] { return s_second; }};
HHandle NoSound(const wchar_t*, uint32_t) { return nullptr; }

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"UiCardOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    using TempFolderTest::Make;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class UiCardScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;
    HFrame page = 0;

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
        StringFileWriter writer;
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id)
            writer.Packed(id == 1 || id == 8 ? std::wstring(L"%str1%") : L"T" + std::to_wstring(id));
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        std::string bytes = "\xFF\xFE";
        for (const wchar_t* c = kForms; *c; ++c) {
            bytes += char(*c & 0xFF);
            bytes += char(*c >> 8 & 0xFF);
        }
        folder.Make(L"forms.txt", bytes);
        FrLoadFormFile(folder.Path(L"forms.txt").c_str());
        // Loaded to the end in every form the page and the looks ask for.
        for (const FixtureTexture& t : kTextures)
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel), uint32_t(kGrTexWritable), 32u}) {
                wchar_t name[3];
                FileIdToName(t.id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
        UiCardPageSetChapterSource(&kChapters);
        UiGetServices()->sndPlay = NoSound;
    }
    void TearDown() override {
        UiGetServices()->sndPlay = UiRealServices().sndPlay;
        UiCardPageSetChapterSource(nullptr);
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
    HFrame Page(uint32_t first, uint32_t second) {
        s_first = first;
        s_second = second;
        page = FrCreate(parent, 0x80, 2, UiCardPageProc, 0, nullptr);
        TextCacheTick(32);
        FrLayoutAll();
        return page;
    }
    HFrame Selector() const { return FrGetChild(page, kUiCardPageSelector); }
    // One second of time steps, then the picture.
    void Settle(const char* name) {
        for (int i = 0; i < 50; ++i) {
            TextCacheTick(32);
            float t = 0.02f;
            FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
            FrContentUpdate(t);  // fades
        }
        ASSERT_NO_FATAL_FAILURE(Draw(name, 0.02f));
    }
    // Rows 80 to 660 (y up) hold the cards: the banner and buttons lie
    // below, the title above.
    static constexpr uint32_t kLow = 80, kHigh = 660;
    // The card's colour (within tolerance).
    bool Coloured(uint32_t colour, uint32_t p) const { return Near(colour, p, 24); }
    // Greyed: lit, but with little of the colour left (saturation below
    // 0.55, where the card's own blue has 0.86).
    static bool Greyed(uint32_t p) {
        const uint32_t hi = Bright(p), lo = std::min({Red(p), Green(p), Blue(p)});
        return hi > 0x40 && (hi - lo) * 100 < hi * 55;
    }
    template <class F>
    uint32_t Count(uint32_t x0, uint32_t x1, F is) const {
        uint32_t n = 0;
        for (uint32_t y = kLow; y < kHigh; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                n += is(At(x, y));
        return n;
    }
    // The height of what the test picks out in columns x0 to x1.
    template <class F>
    uint32_t Height(uint32_t x0, uint32_t x1, F is) const {
        uint32_t low = kHigh, high = kLow;
        for (uint32_t y = kLow; y < kHigh; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                if (is(At(x, y))) {
                    low = std::min(low, y);
                    high = std::max(high, y + 1);
                }
        return high > low ? high - low : 0;
    }
    // Measured in mirrored columns clear of the texts under the faces, which
    // stand on the frames' lower rails.
    float HeightRatio() const {
        auto role = [this](uint32_t p) { return Coloured(kRolePlaying, p); };
        return float(Height(120, 200, role)) / float(std::max(1u, Height(824, 904, Greyed)));
    }
};

TEST_F(UiCardScreen, TwoCardsAfterTheFlipInThePreselectedOneLarger) {
    Page(1, 0);
    ASSERT_NO_FATAL_FAILURE(Settle("UiCardPage"));
    UiCardState role = {}, versus = {};
    ASSERT_TRUE(UiCardGetState(Selector(), 0, &role));
    ASSERT_TRUE(UiCardGetState(Selector(), 1, &versus));
    // The second card started half a second after the first.
    EXPECT_NEAR(1.0f, role.flip, 0.01f);
    EXPECT_GT(versus.flip, 0.9f);
    EXPECT_NEAR(1.1f, role.scale, 0.01f) << "preselected and highlighted";
    EXPECT_NEAR(1.0f, versus.scale, 0.01f);
    // The role-playing card on the left half in its own colour; the
    // other, greyed, on the right half, where its blue shows nowhere.
    auto role0 = [this](uint32_t p) { return Coloured(kRolePlaying, p); };
    auto blue = [this](uint32_t p) { return Coloured(kVersus, p); };
    EXPECT_GT(Count(0, 512, role0), 50000u);
    EXPECT_EQ(0u, Count(512, 1024, role0));
    EXPECT_EQ(0u, Count(0, 1024, blue));
    EXPECT_GT(Count(512, 1024, Greyed), 50000u);
    // Scale 1.1 against 1.0, the two cards mirrored about the middle.
    const float ratio = HeightRatio();
    EXPECT_GT(ratio, 1.06f);
    EXPECT_LT(ratio, 1.15f);
    // Both cards stand in the frame, which the greyed card's colour leaves
    // alone.
    auto frame = [this](uint32_t p) { return Coloured(kFrame, p); };
    EXPECT_GT(Count(0, 512, frame), 15000u);
    EXPECT_GT(Count(512, 1024, frame), 15000u);
    // The glow runs round the selected card only: its texture blended, then
    // added over that, a pale yellow.
    auto glow = [](uint32_t p) { return Red(p) > 0xD0 && Green(p) > 0xD0 && Blue(p) < 0xB0; };
    EXPECT_GT(Count(0, 512, glow), 2000u);
    EXPECT_EQ(0u, Count(512, 1024, glow));
    // The banner, 64 units tall across the page.
    EXPECT_TRUE(Near(0x008060, At(512, 32), 12)) << std::hex << At(512, 32);
    EXPECT_TRUE(Near(0x008060, At(10, 32), 12)) << std::hex << At(10, 32);
    // The cards' texts have arrived and are laid out under them.
    EXPECT_STREQ(L"T380", role.text);
    EXPECT_STREQ(L"T382", versus.text);

    // The player picks the card with the arrow key: the selected mark grows
    // it to 1.2 (the greyed card is skipped, so the choice stays on it).
    FrKeyMsg key = {30, 0, 0};
    FrSendToFrame(FrGetRecord(Selector()), kFrCodeKeyDown.code, uintptr_t(&key), 0);
    ASSERT_NO_FATAL_FAILURE(Settle("UiCardPageChosen"));
    ASSERT_TRUE(UiCardGetState(Selector(), 0, &role));
    EXPECT_TRUE(role.flags & kUiCardSelected);
    EXPECT_NEAR(1.2f, role.scale, 0.01f);
    const float chosen = HeightRatio();
    EXPECT_GT(chosen, 1.15f) << "grown from 1.1 to 1.2";
    EXPECT_LT(chosen, 1.25f);
}

// The pointer over the greyed card: its restriction text fades in where
// the layout puts it ("TxtPvpRestrict", 624 to 924 across, 128 to 168 up).
TEST_F(UiCardScreen, RestrictionTextWhileTheGreyedCardIsHovered) {
    Page(1, 0);
    ASSERT_NO_FATAL_FAILURE(Settle("UiCardPageBefore"));
    auto ink = [this] {
        uint32_t n = 0;
        for (uint32_t y = 128; y < 168; ++y)
            for (uint32_t x = 624; x < 924; ++x)
                n += Bright(At(x, y)) > 0xB0;
        return n;
    };
    EXPECT_EQ(0u, ink());
    EXPECT_FALSE(FrGetChild(page, kUiCardPagePvpRestriction));
    for (Vec2 p : {Vec2{500, 20}, Vec2{760, 380}}) {
        EvtMouseInfo m = {5, 0, p.x / float(kScreenWidth), p.y / float(kScreenHeight), 0, 0};
        EvtInfo info = {0, kEvtMouseMove, sizeof m, nullptr, nullptr};
        FrOnInputEvent(&info, &m);
    }
    ASSERT_NO_FATAL_FAILURE(Settle("UiCardPageRestriction"));
    HFrame text = FrGetChild(page, kUiCardPagePvpRestriction);
    ASSERT_TRUE(text) << "made on the first hover";
    EXPECT_NEAR(1.0f, FrGetAlpha(text), 0.01f);
    EXPECT_GT(ink(), 20u) << "T85988 drawn";
    UiCardState versus = {};
    ASSERT_TRUE(UiCardGetState(Selector(), 1, &versus));
    EXPECT_TRUE(versus.flags & kUiCardHighlighted);
    EXPECT_FALSE(versus.flags & kUiCardSelected) << "hovering chooses nothing";
}

}  // namespace
