/*
 * Draws the message-of-the-day panel and the account-creation e-mail page to real pixels, then
 * checks both their frame state and colours sampled from the drawn image. SetUp builds a throwaway
 * default archive holding two DXT1 textures, a string file in which only a few ids have text, and
 * a UTF-16 form file, then loads and readies each texture under two flag settings before any frame
 * draws. The account services and clock are swapped for the ActAcct recorder, and TearDown
 * restores them and undoes the rest in reverse order. Each test runs its fixture by hand inside an
 * EXPECT_EXIT child, which exits with 1 on any failure so the parent sees it.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ActAccountTestSupport.h"
#include "ActCreate.h"
#include "ActMotd.h"
#include "ArchiveStreamIo.h"
#include "CtlFrameList.h"
#include "DdsFileWriter.h"
#include "FrCodes.h"
#include "FrForm.h"
#include "FrKey.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "PrLocal.h"
#include "TextLocal.h"
#include <algorithm>
#include <cstdio>

// The message-of-the-day panel and the e-mail page drawn on Wine's
// Direct3D over content files of one colour (or one colour a quarter),
// laid out by a form file of the test's own; the pictures are saved beside
// the test for a person to look at.
namespace {

using namespace CtlTest;

// Fills every block of the 128 x 128 texture stored under id 192406, so any texel drawn from it
// has this colour; PanelShown expects the border pixels to come within 24 of it.
constexpr uint32_t kBorderColour = 0x2060C0;
// The status images' texture: 64 x 64 in four 32 x 32 cells, cell 1 (top
// right: passed) green and cell 3 (bottom right: failed) red.
constexpr uint32_t kPassed = 0x00C000, kFailed = 0xC00000, kOtherCell = 0x404040;

// DefSize of each section matches the size the tests pass to FrSetRect (400 x 500 and 600 x 400).
// The four Error*Img entries are 32 x 32 at x 480, each 4 units above the y of its edit row,
// forming the column whose centres EmailPageShown samples.
const wchar_t kForms[] =
    L"[Motd]\r\n"
    L"DefSize=400,500\r\n"
    L"Announce=0,0,368,30,LT\r\n"
    L"List=0,40,368,420,LT\r\n"
    L"[ActCrEmail]\r\n"
    L"DefSize=600,400\r\n"
    L"EmailText=10,10,150,24,LT\r\n"
    L"EmailEdit=170,10,300,24,LT\r\n"
    L"ErrorEmailImg=480,6,32,32,LT\r\n"
    L"EmailVerifyText=10,50,150,24,LT\r\n"
    L"EmailVerifyEdit=170,50,300,24,LT\r\n"
    L"ErrorEmailVerifyImg=480,46,32,32,LT\r\n"
    L"PasswordText=10,90,150,24,LT\r\n"
    L"PasswordEdit=170,90,300,24,LT\r\n"
    L"ErrorPasswordImg=480,86,32,32,LT\r\n"
    L"PasswordVerifyText=10,130,150,24,LT\r\n"
    L"PasswordVerifyEdit=170,130,300,24,LT\r\n"
    L"ErrorPasswordVerifyImg=480,126,32,32,LT\r\n";

// Re-exports TempFolderTest's SetUp, TearDown and Make, so that the screen fixture can hold a
// folder as a member and drive its lifetime itself; TestBody is empty because this object is never
// run as a test.
class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"ActAccountOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    using TempFolderTest::Make;
    // Joins dir and name with nothing between them, so dir must already end in a separator.
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class ActAccountScreen : public CtlScreen {
protected:
    // Holds the temporary folder in which the archive file and forms.txt are created.
    ArchiveFolder folder;
    HArchive archive = nullptr;
    // Every texture loaded in SetUp, kept open until TearDown closes each one, so they stay
    // resident while frames draw.
    std::vector<HGrTexture> held;
    // The real services, copied before the recorder replaces them and written back first thing in
    // TearDown.
    ActAccountServices saved{};

    void SetUp() override {
        folder.SetUp();
        // Opened for writing and made the default, so that the ArchiveStreamPut calls below and
        // PanelShown's FileOpenId write into this folder's file.
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        ArchiveStreamPut(192406, 0, DdsSolidBlocksDxt1(128, 128, [](uint32_t, uint32_t) { return kBorderColour; }));
        // Blocks of 4 x 4: cells are 8 blocks a side.
        ArchiveStreamPut(157942, 0, DdsSolidBlocksDxt1(64, 64, [](uint32_t column, uint32_t row) {
                             // A column or row index counts 4 x 4 blocks, so index 8 is texel 32;
                             // for example, block (9, 2) covers texels 36..39 by 8..11, lands in
                             // the top-right cell and is green.
                             if (column >= 8 && row < 8)
                                 return kPassed;
                             if (column >= 8 && row >= 8)
                                 return kFailed;
                             return kOtherCell;
                         }));
        CtlScreen::SetUp();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        StringFileWriter writer;
        // Writes one entry per id up to kAllStrings: id 8 holds the pattern that shows a string as
        // it stands, ids 55, 56, 57, 172 and 33250 read "T" plus their id (172 gives "T172"), and
        // every other id is empty.
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id) {
            if (id == 8)
                writer.Packed(L"%str1%");
            else if (id == 33250 || id == 55 || id == 56 || id == 172 || id == 57)
                writer.Packed(L"T" + std::to_wstring(id));
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // Encodes kForms as UTF-16 little-endian behind an FF FE mark, low byte first; for
        // example, '[' (0x005B) becomes 5B 00.
        std::string bytes = "\xFF\xFE";
        for (const wchar_t* c = kForms; *c; ++c) {
            bytes += char(*c & 0xFF);
            bytes += char(*c >> 8 & 0xFF);
        }
        folder.Make(L"forms.txt", bytes);
        // Loaded after the file is written and before any frame is created, so that the Motd and
        // ActCrEmail sections are in place when the tests make those frames.
        FrLoadFormFile(folder.Path(L"forms.txt").c_str());
        // Each of the two ids is loaded twice, once with no flags and once with kGrTexSingleLevel,
        // and each result is readied and kept in held, giving four textures in all.
        for (uint32_t id : {192406u, 157942u})
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel)}) {
                wchar_t name[3];
                FileIdToName(id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                // A failure here leaves SetUp only; Run sees it through HasFatalFailure and skips
                // the test body.
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
        ActAcct::Reset();
        // Fixes the clock's file time while tick and performance counters stay the machine's;
        // ExeTimeSetSource then routes time reads through kClock until TearDown clears it.
        ActAcct::s_fileTime = ActAcct::FileTimeOf(2026, 3, 3, 12);
        ExeTimeSetSource(&ActAcct::kClock);
        saved = *ActAccountGetServices();
        *ActAccountGetServices() = ActAcct::Double();
    }
    // Runs in reverse of SetUp: the services and clock come back first, textures close before
    // CtlScreen::TearDown, and the archive closes only after it stops being the default, with the
    // folder holding its file removed last.
    void TearDown() override {
        *ActAccountGetServices() = saved;
        ExeTimeSetSource(nullptr);
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        // Four large ticks of the text cache run before CtlScreen::TearDown, so cached text can
        // age out before the base fixture ends.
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
    // Three rounds of a cache tick followed by a draw give text loaded on earlier ticks a chance
    // to reach the saved picture; ASSERT_NO_FATAL_FAILURE stops at the first draw that fails.
    void Drawn(const char* name) {
        for (int i = 0; i < 3; ++i) {
            TextCacheTick(32);
            ASSERT_NO_FATAL_FAILURE(Draw(name, 0.3f));
        }
    }
    // Builds x0, y0, x1, y1 from the frame's placement position and size; for example, position
    // (20, 5) with size (300, 24) gives (20, 5, 320, 29).
    static FrRect RectOf(HFrame f) {
        Vec2 position = {0, 0}, size = {0, 0};
        FrGetPlacementInfo(f, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    // The frame's rect on the screen.
    static FrRect ScreenRectOf(HFrame f) { return FrGetRecord(f)->rect.frame; }
public:
    void PanelShown();
    void EmailPageShown();
};

void ActAccountScreen::PanelShown() {
    // Writes the two-section file under kActMotdFileId into the default archive before the panel
    // is created; the leading FEFF marks the UTF-16 text.
    HFile f = FileOpenId(kActMotdFileId, kFileWrite, nullptr);
    ASSERT_TRUE(f);
    const std::wstring file = L"\xFEFF[News]\r\nheader=First news\r\ntext=Its body, shown at once\r\n"
                              L"[More]\r\nheader=Second news\r\ntext=Its body stays folded\r\n";
    FileWrite(f, file.data(), uint32_t(file.size() * sizeof(wchar_t)));
    HandleClose(f);
    HFrame panel = FrCreate(parent, 0, kActMotdChildList, ActMotdProc, 0, nullptr);
    FrSetRect(panel, {100, 100}, {400, 500});
    Drawn("ActMotdPanel");
    HFrame list = ActMotdGetList(panel);
    HFrame first = CtlFrameListGetItem(list, 0), second = CtlFrameListGetItem(list, 1);
    ASSERT_TRUE(first && second);
    // Only the first entry's body is shown, and the second stays folded.
    EXPECT_TRUE(FrIsShown(FrGetChild(first, kActMotdEntryChildBody)));
    EXPECT_FALSE(FrIsShown(FrGetChild(second, kActMotdEntryChildBody)));
    // The expanded body sits below its header, both 20 in from the left.
    const FrRect header = RectOf(FrGetChild(first, kActMotdEntryChildHeader));
    const FrRect body = RectOf(FrGetChild(first, kActMotdEntryChildBody));
    EXPECT_EQ(20.0f, header.x0);
    EXPECT_EQ(20.0f, body.x0);
    EXPECT_GT(header.y0, body.y0);
    // The faded-in panel draws its border round its edge.
    EXPECT_EQ(1.0f, FrGetAlpha(panel));
    const FrRect r = ScreenRectOf(panel);
    // Samples at the vertical middle: 3 in from the left edge and 4 in from the right edge must
    // match the border colour, and 4 beyond the right edge must not; for a rect from 100,100 to
    // 500,600, that means x 103, 496 and 504 at y 350.
    const uint32_t middle = uint32_t((r.y0 + r.y1) / 2);
    EXPECT_TRUE(Near(kBorderColour, At(uint32_t(r.x0) + 3, middle), 24)) << std::hex << At(uint32_t(r.x0) + 3, middle);
    EXPECT_TRUE(Near(kBorderColour, At(uint32_t(r.x1) - 4, middle), 24)) << std::hex << At(uint32_t(r.x1) - 4, middle);
    EXPECT_FALSE(Near(kBorderColour, At(uint32_t(r.x1) + 4, middle), 24)) << std::hex << At(uint32_t(r.x1) + 4, middle);
}

void ActAccountScreen::EmailPageShown() {
    HFrame page = FrCreate(parent, 0, 5, ActCrEmailProc, 0, nullptr);
    FrSetRect(page, {200, 200}, {600, 400});
    // Laid out before typing, so the children that the char messages go to are in place.
    FrLayoutAll();
    // A good address, a verify field that differs, a short password.
    const struct {
        int32_t id;
        const wchar_t* text;
    } kTyped[] = {{3, L"me@example.com"}, {5, L"me@example.org"}, {7, L"short"}, {9, L"short"}};
    for (const auto& t : kTyped)
        for (const wchar_t* c = t.text; *c; ++c) {
            FrCharMsg msg = {uint32_t(*c), 0, 0};
            // Each character goes straight to the edit's record as a char message, the same way a
            // typed key arrives.
            FrSendToFrame(FrGetRecord(FrGetChild(page, t.id)), kFrCodeChar.code, uintptr_t(&msg), 0);
        }
    Drawn("ActCrEmailPage");
    ActCrEmailChecks checks = {};
    ASSERT_TRUE(ActCrEmailGetChecks(page, &checks));
    EXPECT_TRUE(checks.email);
    // Only the address passes: the password fails on length, and its verify fails with it even
    // though the two match, as in ActCrEmail.Checks, where six characters fail both.
    EXPECT_FALSE(checks.emailVerify || checks.password || checks.passwordVerify);
    // The four images, from the top: passed, then three failed.
    const uint32_t expected[4] = {kPassed, kFailed, kFailed, kFailed};
    for (int32_t k = 0; k < 4; ++k) {
        // The status images are children 11 to 14, from top to bottom; each is sampled at its
        // on-screen centre and compared with green for the passed check and red for the others.
        const FrRect r = ScreenRectOf(FrGetChild(page, 11 + k));
        const uint32_t x = uint32_t((r.x0 + r.x1) / 2), y = uint32_t((r.y0 + r.y1) / 2);
        EXPECT_TRUE(Near(expected[k], At(x, y), 24))
            << k << " " << std::hex << At(x, y) << std::dec << " at " << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
    }
}

// The fixture run by hand inside the child, so that only the process that
// draws makes it: the desktop lock and the device are the child's alone.
class ActAccountScreenByHand : public ActAccountScreen {
public:
    // Run always calls TearDown after SetUp, and calls the test body only when SetUp raised no
    // fatal failure.
    void TestBody() override {}
    template <class F>
    void Run(F f) {
        SetUp();
        if (!HasFatalFailure())
            f(this);
        TearDown();
    }
};

template <class F>
void Alone(F f) {
    EXPECT_EXIT(
        {
            {
                ActAccountScreenByHand screen;
                screen.Run(f);
            }
            fflush(stdout);
            fflush(stderr);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ActAccountScreenAlone, MotdPanelWithTheFirstEntryExpanded) {
    Alone([](ActAccountScreenByHand* screen) { screen->PanelShown(); });
}

TEST(ActAccountScreenAlone, EmailPageStatusImagesAfterAFailedCheck) {
    Alone([](ActAccountScreenByHand* screen) { screen->EmailPageShown(); });
}

}  // namespace
