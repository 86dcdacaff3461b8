/*
 * Draws the NPC dialogue window, the dialogue balloons and the vote window on screen and checks
 * pixel colours where each part must appear. SetUp writes generated DDS textures into a new
 * archive in a temp folder, starts CtlScreen, and fills the string cache from an in-memory string
 * file. It then loads every texture and installs NPC and balloon service doubles. The view hands
 * each event first to the NPC handler, then to the general one. Each test broadcasts events or
 * creates a frame, lets strings arrive, draws, and samples pixels inside frame rects.
 */
#include "FrCodes.h"
#include "GmAgentDialogue.h"
#include "UiTestNames.h"
#include "GmNpc.h"
#include "GmViewLocal.h"
#include "GmVote.h"
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "../../../../Engine/Controls/CtlTestText.h"
#include "ArchiveStreamIo.h"
#include "ChCli.h"
#include "CtlView.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrModel.h"
#include "FrTimer.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTexLocal.h"
#include "PrApi.h"
#include "PrLocal.h"
#include "StringFileWriter.h"
#include "TempFolderTest.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiFrameQueue.h"
#include <string>
#include <vector>

// The NPC dialogue, the dialogue balloons and the vote window drawn on
// Wine's Direct3D over content files of one colour per image cell, saved
// as "GmNpcOnScreen-<window>.png" to be looked at; the checks find the
// cells' colours where the windows must show them.
namespace {

using namespace CtlTest;

// A colour of its own for each cell n of a sheet: channels that DXT1
// keeps as they are (multiples of 8 up to 0x78 in red and blue).
uint32_t CellColour(uint32_t sheet, uint32_t n) {
    // Red steps with the cell's column in a 16-wide count, green tells the sheet, blue the row and
    // sheet. For example, sheet 1 cell 14 gives red 0x70, green 0xC0 and blue 0x08 × 5 = 0x28, so
    // 0x70C028. Sheet 0 cell 20 gives 0x204010.
    return (0x08 * (n % 16)) << 16 | (sheet ? 0xC0 : 0x40) << 8 | (0x08 * (n / 16 + 1 + 4 * sheet));
}

struct Sheet {
    // id is the archive file id; cell is the side of one square cell in pixels.
    uint32_t id, width, height, cell;
};
// Each sheet has 8 × 4 = 32 cells: 256/32 by 128/32 for the large one, and 128/16 by 64/16 for the
// small one.
constexpr Sheet kLarge = {144536, 256, 128, 32}, kSmall = {144537, 128, 64, 16};
constexpr uint32_t kMarks = 134699, kPortrait = 0x00F000F0u;
constexpr uint32_t kMarkOn = 0x00F8F800u;  // the check marks' checked cells
constexpr uint32_t kStringFile = 7131, kStrings = 84000;

std::string SheetDds(const Sheet& s, uint32_t index) {
    return DdsSolidBlocksDxt1(s.width, s.height, [&s, index](uint32_t column, uint32_t row) {
        // DXT1 colours 4 × 4 pixel blocks, so column and row times 4 give the block's pixel
        // corner. For example, in the large sheet, block (10, 3) is at pixel (40, 12), which is in
        // row 0, column 1, so cell 1.
        const uint32_t cell = (row * 4) / s.cell * (s.width / s.cell) + (column * 4) / s.cell;
        return CellColour(index, cell);
    });
}
// Six 21 x 21 cells in a row: 2 and 3 (checked) bright, the others dark.
std::string MarksDds() {
    return DdsSolidBlocksDxt1(128, 32, [](uint32_t column, uint32_t) {
        // The +2 takes the block's middle pixel: column 11 is at pixel 46, and (44 + 2) / 21 = 2,
        // so it is bright.
        const uint32_t cell = (column * 4 + 2) / 21;
        return cell == 2 || cell == 3 ? kMarkOn : 0x00101010u;
    });
}

// The choice buttons' backgrounds: a 32 x 32 square of one colour.
std::string Plain(uint32_t colour) {
    return DdsSolidBlocksDxt1(32, 32, [colour](uint32_t, uint32_t) { return colour; });
}

// A temp folder used as a plain member: the empty TestBody lets it be created, and the fixture
// calls its SetUp and TearDown itself.
class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"GmNpcOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

// Each id gets 1, 1 and true, with fixed encoded names for the speaker and the object; the last
// service does nothing.
const GmNpcDialogServices kNpc = {
    [](uint32_t) { return 1u; },
    [](uint32_t) { return 1u; },
    [](uint32_t) { return true; },
    [](uint32_t) { return UiTestEncodedName(L"Warden Ila"); },
    [](uint32_t) { return UiTestEncodedName(L"Old Lever"); },
    [](uint32_t) {},
};

// The portrait stand-in: a square of one colour.
HGrMaterial s_portraitMaterial = nullptr;
uintptr_t PortraitProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code) {
        auto* p = reinterpret_cast<const FrPaintInfo*>(w);
        // Only paint layer bit 1 gets the one-colour square.
        if (p->layers & 1)
            FrAddModel(m->frame, p->own, s_portraitMaterial, {1, 1}, {0, 0}, 0, nullptr);
    }
    return FrDefProc(m, w, l);
}
uint32_t s_nowMs = 0;
// Unlike the other test's double, this one always makes a portrait, so every balloon has one to
// find.
const GmAgentDialogueServices kBalloon = {
    [] { return s_nowMs; },
    [](uint32_t) {},
    [](HFrame balloon, uint32_t) { return FrCreate(balloon, 0x300, kGmBalloonChildPortrait, PortraitProc, 0, nullptr); },
};

uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (GmViewOnNpcEvent(m->frame, m->code, w) || GmViewOnEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

class GmNpcOnScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;
    HFrame view = 0;
    GmViewServices services{};

    void SetUp() override {
        folder.SetUp();
        // Opened for writing so the generated textures can be stored before any load.
        archive = FileArchiveOpen(folder.Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        // As the default archive it is where the texture loads below find the files by id.
        FileArchiveSetDefault(archive);
        const std::vector<std::pair<uint32_t, std::string>> files = {
            {kLarge.id, SheetDds(kLarge, 0)}, {kSmall.id, SheetDds(kSmall, 1)}, {kMarks, MarksDds()},
            {134696, Plain(0x00202830u)}, {134698, Plain(0x00304050u)}};
        for (const auto& [id, bytes] : files)
            ArchiveStreamPut(id, 0, bytes);
        CtlScreen::SetUp();
        StartStrings();
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        for (const auto& [id, bytes] : files)
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel), 0x30u, 0x10u}) {
                wchar_t name[4] = {};
                FileIdToName(id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
        // Adds full alpha so the portrait is drawn opaque in kPortrait.
        s_portraitMaterial = Solid(0xFF000000u | kPortrait);
        GmNpcDialogSetServices(&kNpc);
        GmAgentDialogueSetServices(&kBalloon);
        services = *GmViewGetServices();
        services.setCaption = [](HFrame, uint32_t) {};
        services.setShortcut = [](HFrame, uint32_t) {};
        GmViewSetServices(&services);
        view = FrCreate(parent, 0, 6, ViewProc, 0, nullptr);
        FrSetRect(view, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        // NPC events are registered too, since ViewProc tries GmViewOnNpcEvent first.
        GmViewRegisterNpcEvents(view);
        GmViewRegisterEvents(view);
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        GmViewSetServices(nullptr);
        GmAgentDialogueSetServices(nullptr);
        GmNpcDialogSetServices(nullptr);
        TestTextFile::s_fileId = kStringFile + 1;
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
    // Strings 1 and 8 show their literal, the vote's texts read as their ids.
    static void StartStrings() {
        // The text context is allocated zeroed and handed to the text property slot.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        using namespace TestTextFile;
        s_fileId = kStringFile;
        TextCacheSetFileOps(&kMemoryFiles);
        TextCacheConfigure(Download, kStrings);
        wchar_t name[4], absent[4];
        FileIdToName(kStringFile, name);
        FileIdToName(kStringFile + 1, absent);
        const wchar_t* files[] = {name, absent};
        // Two files are listed: the string file and kStringFile + 1, which is never given bytes.
        TextCacheSetFiles(0, 2, files);
        // Built once and reused by every test: one entry for each id below kStrings, with %str1%
        // for 1 and 8, a quote template for 77607, "Text <id>" for the vote's ids and ids 24,
        // 83740 and 83741, and empty entries for the rest.
        static const std::string bytes = [] {
            StringFileWriter writer;
            for (uint32_t id = 0; id < kStrings; ++id) {
                if (id == 1 || id == 8)
                    writer.Packed(L"%str1%");
                else if (id == 77607)
                    writer.Packed(L"Your vote about <quote>%str1%");
                else if ((id >= 77606 && id <= 77618) || id == 83740 || id == 83741 || id == 24)
                    writer.Packed(L"Text " + std::to_wstring(id));
                else
                    writer.Empty();
            }
            return writer.Bytes();
        }();
        s_file = {bytes, true};
        // A cache tick so the memory file is read.
        TextCacheTick(32);
    }
    static const uint16_t* Enc(const wchar_t* text) {
        return reinterpret_cast<const uint16_t*>(TestStrings::Encoded(text));
    }
    static FrRect ScreenRect(HFrame f) { return FrGetRecord(f)->rect.frame; }
    uint32_t AtCentre(HFrame f) const {
        const FrRect r = ScreenRect(f);
        return At(uint32_t((r.x0 + r.x1) * 0.5f), uint32_t((r.y0 + r.y1) * 0.5f));
    }
    uint32_t CountOf(const FrRect& r, uint32_t colour) const {
        // Counts pixels within 12 of colour, scanning whole rows from r's truncated corners.
        uint32_t n = 0;
        for (uint32_t y = uint32_t(r.y0); y < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0); x < uint32_t(r.x1); ++x)
                n += Near(colour, At(x, y), 12);
        return n;
    }
};

TEST_F(GmNpcOnScreen, DialogueWithMarkupAndEventChoices) {
    const uint16_t* body = Enc(L"Will you help us hold the gate? <a=5>Gladly</a> <a=127>Not now</a>");
    // The body carries two markup choices with values 5 and 127, which become the first two
    // choices.
    const ChCliDialogueLineEvent talk = {1, 61, body};
    FrBroadcast(kChCliEventDialogueLine.code, uintptr_t(&talk), 0);
    // The dialogue window is registry child kGmViewChildRegistryFirst + 25.
    HFrame window = FrGetChild(view, int32_t(kGmViewChildRegistryFirst + 25));
    ASSERT_TRUE(window);
    FrSetRect(window, {300, 150}, {420, 460});
    TestStrings::Arrive();
    FrLayoutAll();
    TestStrings::Arrive();
    // Each record gives a type, a text and a value; type 12 with value 43 becomes the bottom
    // button, not a list choice.
    const NpcChoiceRecord first = {0, Enc(L"Tell me of the gate"), 41, 0};
    const NpcChoiceRecord second = {5, Enc(L"Show me your wares"), 42, 0};
    const NpcChoiceRecord bottom = {12, Enc(L"Farewell"), 43, 0};
    for (const NpcChoiceRecord* r : {&first, &second, &bottom})
        FrBroadcast(kChCliEventNpcNotice.code, uintptr_t(r), 0);
    TestStrings::Arrive();
    Draw("GmNpcOnScreen-Dialogue");
    Draw("GmNpcOnScreen-Dialogue");

    HFrame content = CtlViewGetContent(FrGetChild(window, kGmNpcChildView));
    ASSERT_TRUE(content);
    // The four choices top to bottom, each with its icon: small 0 (markup
    // 5, type 11), small 14 (127, type 26), large 20 (type 0), large 8 (type 5).
    static const struct {
        uint32_t value, sheet, cell;
    } kShown[] = {{5, 1, 0}, {127, 1, 14}, {41, 0, 20}, {42, 0, 8}};
    float above = 1e9f;
    for (const auto& c : kShown) {
        SCOPED_TRACE(c.value);
        HFrame choice = 0;
        // The text child is skipped, and the choice is found by the value kept as its user data.
        for (HFrame f = FrGetChildByOrder(content, kFrFirstChild, 0); f; f = FrGetChildByOrder(content, kFrNextChild, f))
            if (FrGetChildId(f) != kGmNpcContentText && FrGetUserData(f) == c.value)
                choice = f;
        ASSERT_TRUE(choice);
        const FrRect r = ScreenRect(choice);
        // A lower choice has a smaller y1, so screen y grows upward here.
        EXPECT_LT(r.y1, above) << "below the one before";
        above = r.y1;
        HFrame icon = FrGetChild(choice, kGmNpcChoiceIcon);
        ASSERT_TRUE(icon);
        EXPECT_TRUE(Near(CellColour(c.sheet, c.cell), AtCentre(icon), 12))
            << std::hex << CellColour(c.sheet, c.cell) << " " << AtCentre(icon);
    }
    // The body text above the choices, and the bottom button along the bottom.
    const FrRect text = ScreenRect(FrGetChild(content, kGmNpcContentText));
    // The body text rect must hold some ink, taken with threshold 100.
    EXPECT_LT(0u, Ink(uint32_t(text.x0), uint32_t(text.y0), uint32_t(text.x1), uint32_t(text.y1), 100));
    HFrame button = FrGetChild(window, kGmNpcChildBottom);
    ASSERT_TRUE(button);
    EXPECT_EQ(43u, FrGetUserData(button));
    const FrRect b = ScreenRect(button), w = ScreenRect(window);
    // The bottom button's top is at or below the bottom of the choice view.
    EXPECT_LT(b.y1, ScreenRect(FrGetChild(window, kGmNpcChildView)).y0 + 1);
    // The button stays inside the window.
    EXPECT_LE(w.y0, b.y0);
}

// One balloon shows at a time: the left one first, then the right one.
TEST_F(GmNpcOnScreen, BalloonsPutThePortraitOnTheirSide) {
    const UiFrameQueueCreateRecord priority = {3};
    HFrame queue1 = FrCreate(view, 0, 92, UiFrameQueueProc, uintptr_t(&priority), L"NpcDialogue1");
    HFrame queue2 = FrCreate(view, 0, 93, UiFrameQueueProc, uintptr_t(&priority), L"NpcDialogue2");
    FrSetRect(queue1, {60, 400}, {420, 200});
    FrSetRect(queue2, {540, 400}, {420, 200});
    // Side 1 is sent first, so the left balloon is shown first, agent 71 on the left and agent 70
    // on the right.
    for (uint32_t side : {1u, 0u}) {
        const ChCliSpeechEvent e = {uint32_t(70 + side), reinterpret_cast<const wchar_t*>(Enc(L"Captain Roan")),
                                    reinterpret_cast<const wchar_t*>(Enc(L"Hold the line until dawn!")), 2000, side};
        FrBroadcast(kChCliEventSpeech.code, uintptr_t(&e), 0);
    }
    TestStrings::Arrive();
    for (uint32_t side : {1u, 0u}) {
        SCOPED_TRACE(side);
        HFrame balloon = FrGetChild(side ? queue1 : queue2, int32_t(70 + side));
        ASSERT_TRUE(balloon);
        // Only one balloon is up; the right one waits until the left one's timer ends.
        ASSERT_EQ(balloon, UiFrameQueueGetShown());
        Draw(side ? "GmNpcOnScreen-BalloonLeft" : "GmNpcOnScreen-BalloonRight", 1.5f);  // the fade-in ends
        Draw(side ? "GmNpcOnScreen-BalloonLeft" : "GmNpcOnScreen-BalloonRight");
        const FrRect r = ScreenRect(balloon);
        HFrame portrait = FrGetChild(balloon, kGmBalloonChildPortrait);
        ASSERT_TRUE(portrait);
        const FrRect p = ScreenRect(portrait);
        const uint32_t row = uint32_t((p.y0 + p.y1) * 0.5f);
        // Scans the row through the portrait's middle, across the balloon's width, for runs of the
        // portrait colour.
        auto runs = Runs(false, row, uint32_t(r.x0), uint32_t(r.x1), kPortrait);
        ASSERT_EQ(1u, runs.size());
        // A single run about 70 pixels wide, the portrait's size.
        EXPECT_NEAR(70.0, double(runs[0].second - runs[0].first), 2.0);
        if (side)
            EXPECT_LT(runs[0].first, uint32_t(r.x0) + 12) << "at the left edge";
        else
            EXPECT_GT(runs[0].second, uint32_t(r.x1) - 12) << "at the right edge";
        // The 2 s display plus 1 s, so the right balloon is shown when the loop comes round.
        FrTimerRun(3.1f);  // its 2 + 1 s: the next one shows
    }
}

TEST_F(GmNpcOnScreen, VoteShowsSixChoicesWithTheStoredOneChecked) {
    PrSetNumber(kGmVotePref, 5);  // button 4
    const VoteRecord record = {1, L"Aria Vale"};
    // Record 1 with a name in the create data; the window is given 0x30 and child id 56.
    HFrame vote = FrCreate(parent, 0x30, 56, GmVoteProc, uintptr_t(&record), L"Vote");
    FrSetRect(vote, {200, 100}, {600, 560});
    TestStrings::Arrive();
    Draw("GmNpcOnScreen-Vote");
    Draw("GmNpcOnScreen-Vote");
    float above = 1e9f;
    // Buttons are children 0 to 5, top to bottom.
    for (int32_t b = 0; b < 6; ++b) {
        SCOPED_TRACE(b);
        HFrame button = FrGetChild(vote, b);
        ASSERT_TRUE(button);
        const FrRect r = ScreenRect(button);
        EXPECT_LT(r.y1, above) << "the buttons stack downward in order";
        above = r.y1;
        // Only the checked mark uses kMarkOn, so its pixel count tells which button is checked.
        const uint32_t marked = CountOf(r, kMarkOn);
        if (b == 4)
            EXPECT_LT(100u, marked) << "the checked mark";
        else
            EXPECT_EQ(0u, marked);
    }
}

}  // namespace
