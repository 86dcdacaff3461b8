#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "InvSlot.h"
#include "ArchiveStreamIo.h"
#include "BkTestSupport.h"
#include "BkPage.h"
#include "BkTurn.h"
#include "BkGallery.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "ConstChapter.h"
#include "Credits.h"
#include "DdsFileWriter.h"
#include "MdlLoad.h"
#include "FrLocal.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include "FileCloseWait.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "UiCtlDialog.h"
#include "SndTest.h"
#include "FrTime.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

// A page-turn book of 12 pages drawn on Wine's Direct3D over fixture art
// of plain colours, opened as the game view opens a book item, and saved
// as "BkOnScreen*.png" to be looked at: the contents spread with its dot
// leaders and numbers, a text spread with the corner mark and the page
// buttons, and the turning page at three places, with checks of the
// shading strips' darkness where the edge is in the middle and at the end.
namespace {

using namespace CtlTest;
using namespace BkTest;

constexpr uint32_t kPaper = 0xFFE8D8B0u;
constexpr uint32_t kShade = 0xA0000000u;  // black, 5/8 opaque
constexpr uint32_t kCorner = 0xFFC02020u;
constexpr float kLeft = 250, kBottom = 150;
constexpr uint32_t kLeft0 = 0;  // the left mouse button  // the window's corner on the screen

std::wstring NameOf(uint32_t id) {
    wchar_t name[4] = {};
    FileIdToName(id, name);
    return name;
}

using PixelOf = std::function<uint32_t(uint32_t x, uint32_t y)>;

class BkOnScreen : public CtlScreen, protected BkWorld {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    std::map<uint32_t, std::string> textures;
    HFrame window = 0;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"BkOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        PutTextures();
        CtlScreen::SetUp();
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        FrGetScreenSize(&screen);  // the mouse's fractions are of this screen
        FrTextDefineStyle(12, 0, 0, 0xff503018u, L"BookSmall");
        FrTextDefineStyle(13, 0, 0, 0xff302010u, L"BookText");
        FrTextDefineStyle(14, 0, 0, 0xff201008u, L"BookTitle");
        for (auto& [id, bytes] : textures)
            for (uint32_t flags : {0x30u, 0x12u, 0x10u, 0x0u}) {
                HHandle t = GrTextureLoad(NameOf(id).c_str(), flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        texts[77031] = L"Of Roads";
        texts[70001] = L"Dawn";
        texts[70002] = L"The Long Road Through the Hills of the North and Back Again";
        texts[70003] = L"Sealed page";
        texts[70004] = L"The road ran on past the last farm, and the rain came down.";
        texts[70005] = L"Ember";
        texts[69950] = L"Remove";
        texts[31437] = L"Use";
        texts[69949] = L"This page is missing.";
        texts[69948] = L"Insert the page";
        texts[70010] = L"Makers of Roads";
        texts[70011] = L"Ada;Brun;Cato;Dora;Eli";
        texts[70012] = L"Keepers";
        texts[70013] = L"of the old tower";
        texts[70014] = L"Fenn;Gale";
        StartWorld();
    }
    void TearDown() override {
        StopWorld(parent);
        ModelCacheFlush();
        MdlTexFreeDefaults();
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        CtlScreen::TearDown();
        StopFiles();
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Put(uint32_t id, uint32_t w, uint32_t h, const PixelOf& f) {
        std::vector<uint32_t> pixels(w * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                pixels[y * w + x] = f(x, y);
        textures[id] = DdsArgb8888(w, h, pixels.data());
        ArchiveStreamPut(id, 0, textures[id]);
    }
    static PixelOf Solid(uint32_t colour) {
        return [=](uint32_t, uint32_t) { return colour; };
    }
    void PutTextures() {
        for (uint32_t id : {329742u, 329744u, 329746u})
            Put(id, 256, 512, Solid(kPaper));
        Put(329765, 128, 128, Solid(0xFF908070u));  // the missing page
        Put(332766, 128, 512, Solid(kShade));
        Put(332768, 128, 512, Solid(kShade));
        Put(332770, 64, 64, Solid(kCorner));
        // Icons: rows 2 and 4 green (insert), row 3 blue (collected).
        Put(329741, 256, 64, [](uint32_t x, uint32_t y) {
            const uint32_t cell = (y / 32) * 8 + x / 32, row = cell / 3;
            const uint32_t inside = x % 32 >= 6 && x % 32 < 26 && y % 32 >= 6 && y % 32 < 26;
            if (!inside)
                return 0u;
            return row == 3 ? 0xFF2040C0u : 0xFF20A040u;
        });
        Put(329767, 64, 128, Solid(0xFF804020u));  // close
        Put(332772, 64, 128, Solid(0xFF406080u));  // contents
        Put(281702, 256, 512, [](uint32_t x, uint32_t y) { return (x / 16 + y / 16) % 2 ? 0xFF3070A0u : 0xFF70A0C0u; });
        Put(339651, 256, 512, Solid(0xFF705030u));
        Put(332762, 256, 512, Solid(kPaper));            // the cipher's paper
        Put(329763, 128, 512, Solid(0xFF506040u));        // its side
        Put(335309, 64, 64, Solid(0xFF2080C0u));          // its slot
        // The product dialog's art, which the gallery and the credits wear:
        // a dark body inside a lighter rim, a caption bar, a red close box.
        auto rimmed = [](uint32_t w, uint32_t h, uint32_t fill, uint32_t rim) {
            return [=](uint32_t x, uint32_t y) {
                const bool edge = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
                return edge ? rim : fill;
            };
        };
        Put(134712, 256, 256, rimmed(256, 256, 0xE0203040u, 0xFF8090A0u));  // the body
        Put(134731, 256, 64, rimmed(256, 64, 0xFF405870u, 0xFF8090A0u));    // the caption bar
        Put(134733, 64, 16, Solid(0xFFC03020u));                             // the close box
    }
    // Book 0: 12 pages of types 500 to 511, page 2 with a picture, pages 1
    // and 2 removable; pages 1, 2 and 5 collected, page 3's item held.
    void OpenBook() {
        std::vector<ConstItem::CBagEntry> pages;
        for (uint32_t i = 0; i < 12; ++i)
            pages.push_back({{500 + i, i, 0, 0}});
        pages[0].words[2] = kBookPageRemovable;
        pages[1].words[2] = kBookPageRemovable;
        pages[1].words[3] = 281702;
        Books({{0, kBookFlagUse, 77031, 339651, pages}});
        PageTexts(0, 0, 70001, 70003, 70004);
        PageTexts(0, 1, 70002, 70003, 70004);
        PageTexts(0, 4, 70005, 70003);
        for (uint32_t slot : {2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u})
            PageTexts(0, slot, 70005, 70003);
        BookItem(kBookItem, 0, 0x13);
        HeldPage(60, 502, 0);
        window = FrCreate(parent, kFrStyleWindow, kBkMainChildId, BkMainProc, 0, L"Book");
        FrSetRect(window, {kLeft, kBottom}, {512, 450});
        Open(window, kBookItem);
        Settle("BkOnScreenOpening");
    }
    // Texts decode between draws.
    void Settle(const char* name) {
        for (int i = 0; i < 3; ++i) {
            Draw(name);
            Arrive();
            for (HHandle t : preloaded)
                GrTextureMakeReady(t);
        }
    }
    HFrame View() const { return FrGetChild(window, 0); }
    // The turning page held at p, forward from spread 2 to 3.
    void TurnAt(float p) {
        BookTurnState* book = BkTurnGetState(View());
        ASSERT_TRUE(book);
        book->current = book->targetSpread = 2;
        book->revealed = 3;
        book->direction = kBkTurnForward;
        book->position = book->target = p;
        const float still = 0;
        FrSend(View(), kBkTurnStep, &still);
    }
    // The pixel at a point of the book's own units.
    uint32_t Book(float x, float y) const { return At(uint32_t(kLeft + x), uint32_t(kBottom + y)); }
};

TEST_F(BkOnScreen, ContentsTextAndTurningSpreads) {
    OpenBook();
    ASSERT_TRUE(FrIsValid(window));
    ASSERT_TRUE(FrHasHandler(View(), BkTurnProc));
    Settle("BkOnScreenContents");
    // The paper of the contents' left half, below its rows.
    EXPECT_TRUE(Near(kPaper & 0xffffff, Book(128, 40), 8)) << std::hex << Book(128, 40);

    BookTurnState* book = BkTurnGetState(View());
    ASSERT_TRUE(book);
    BkBookGoTo(book, 2, 1);
    const float still = 0;
    FrSend(View(), kBkTurnStep, &still);
    Settle("BkOnScreenText");
    // The corner mark at the right page's bottom-right corner.
    const uint32_t mark = Book(512 - 20, 30);
    EXPECT_GT(Red(mark), 150u) << std::hex << mark;
    EXPECT_LT(Green(mark), 80u) << std::hex << mark;

    TurnAt(500);
    Settle("BkOnScreenTurn500");
    // The revealed pages are 6 units wide: not drawn, the top spread shows.
    EXPECT_TRUE(Near(kPaper & 0xffffff, Book(509, 225), 8)) << std::hex << Book(509, 225);

    TurnAt(256);
    Settle("BkOnScreenTurn256");
    // The strips lie over both revealed pages, fully opaque here.
    const uint32_t shaded = Book(480, 225);
    EXPECT_LT(Bright(shaded) + 60, Bright(kPaper & 0xffffff)) << std::hex << shaded;
    EXPECT_LT(Bright(Book(300, 225)) + 60, Bright(kPaper & 0xffffff)) << std::hex << Book(300, 225);

    TurnAt(20);
    Settle("BkOnScreenTurn20");
    // At the end of its way the strip has faded to nothing.
    EXPECT_TRUE(Near(kPaper & 0xffffff, Book(200, 225), 8)) << std::hex << Book(200, 225);
}

// A page dragged from the right corner to x = 340, drawn at two moments
// of its way: the turning edge moved left between them, over paper that
// the revealed page and its shading then cover. Let go, the page falls
// back and the spread shows as before.
TEST_F(BkOnScreen, PageFollowsTheDragAndFallsBack) {
    OpenBook();
    BookTurnState* book = BkTurnGetState(View());
    ASSERT_TRUE(book);
    BkBookGoTo(book, 2, 1);
    const float still = 0, step = 0.05f;
    FrSend(View(), kBkTurnStep, &still);
    Settle("BkOnScreenDragStart");
    const Vec2 corner = {kLeft + 480, kBottom + 20}, there = {kLeft + 340, kBottom + 20};
    Down(kLeft0, corner, 1);
    Move(there, 1);
    ASSERT_TRUE(BkBookIsDragging(book));
    FrSend(View(), kBkTurnStep, &step);
    const float p1 = book->position;
    Draw("BkOnScreenDrag1");
    FrSend(View(), kBkTurnStep, &step);
    const float p2 = book->position;
    ASSERT_LT(p2 + 8, p1);
    const float x = (p1 + p2) / 2;
    const uint32_t before = Book(x, 225);
    Draw("BkOnScreenDrag2");
    const uint32_t after = Book(x, 225);
    EXPECT_GT(Bright(before), Bright(after) + 40) << std::hex << before << " " << after;
    SndTestClearPlays();
    Up(kLeft0, there, 0);
    // Let go short of the middle: it falls back with sound 0.
    EXPECT_NE(nullptr, SndTestFindPlay(NameOf(332785).c_str()));
    EXPECT_EQ(nullptr, SndTestFindPlay(NameOf(332789).c_str()));
    for (int i = 0; i < 200 && book->position != book->target; ++i)
        FrSend(View(), kBkTurnStep, &step);
    EXPECT_EQ(kBkSpreadWidth, book->position);
    EXPECT_EQ(2, book->current);
    Settle("BkOnScreenDragEnd");
    EXPECT_TRUE(Near(kPaper & 0xffffff, Book(x, 225), 8)) << std::hex << Book(x, 225);
}

// A gallery of 4 pages: three thumbnails in the first row, one below.
TEST_F(BkOnScreen, GalleryOfFourPages) {
    Books({{kBookKindGallery, 0, kBookNoText, 0, Pages(4, 500, 0, 281702)}});
    BookItem(kBookItem, 0, 0x5);
    window = FrCreate(parent, kFrStyleWindow, kBkMainChildId, BkMainProc, 0, L"Book");
    FrSetRect(window, {kLeft, kBottom}, {512, 450});
    Open(window, kBookItem);
    ASSERT_TRUE(FrIsValid(window));
    Settle("BkOnScreenGallery");
    // Collected pages bright, the others grey and faint: the picture's blue
    // shows in the first thumbnail and not in the second.
    HFrame list = FrGetChild(FrGetChild(View(), kBkGalleryList), 0);
    Vec2 first = {0, 0}, second = {0, 0};
    FrScreenToFrame(&first, CtlFrameListGetItem(list, 1), {32, 32}, 0);
    FrScreenToFrame(&second, CtlFrameListGetItem(list, 2), {32, 32}, 0);
    const uint32_t a = At(uint32_t(first.x), uint32_t(first.y)), b = At(uint32_t(second.x), uint32_t(second.y));
    EXPECT_GT(Blue(a), Red(a) + 40) << std::hex << a;
    EXPECT_LT(Blue(b), Red(b) + 40) << std::hex << b;
}

// The credits of a chapter of the test's own in the browsing dialog, and
// one frame of the roll.
TEST_F(BkOnScreen, CreditsBrowsedAndRolled) {
    const ConstChapter::CCreditsLine lines[3] = {
        {3, {70010, 100298, 100298, 70011}}, {3, {70012, 70013, 70014, 100298}}, {4, {70010, 100298, 100298, 70011}}};
    ConstTableSwap credits(ConstCreditsTable(), lines);
    // The browsing dialog as the game view makes it, in the dialog's look.
    HFrame browse = FrCreate(parent, kFrStyleWindow | kCreditsBrowse, 3, CreditsProc, 0, L"Credits");
    FrAddHandler(browse, UiCtlDialogProc, kUiDlgCloseBox | kUiDlgCaption);
    FrSetRect(browse, {40, 200}, {300, 400});
    FrSend(browse, kCreditsShowChapter, 3);
    HFrame roll = FrCreate(parent, 0, 4, CreditsProc, 0, nullptr);
    FrSetRect(roll, {500, 100}, {400, 500});
    FrSend(roll, kCreditsShowChapter, 3);
    Settle("BkOnScreenCredits");
    // Names in both columns of the browsing list: ink left and right of its middle.
    EXPECT_GT(Ink(40, 200, 190, 600, 120), 0u);
    EXPECT_GT(Ink(190, 200, 340, 600, 120), 0u);
    // Each title and subtitle inside its own client rect, under the gap
    // of its top inset: the first title shows at the top of the list.
    HFrame list = CtlViewGetContent(FrGetChild(browse, 0));
    for (int32_t id : {1, 2}) {
        HFrame category = CtlFrameListGetItem(list, id);
        ASSERT_TRUE(category);
        for (int32_t child : {int32_t(kCreditsTitle), int32_t(kCreditsSubtitle)}) {
            HFrame text = FrGetChild(category, child);
            if (!text)
                continue;
            SCOPED_TRACE(testing::Message() << "category " << id << " child " << child);
            Vec2 size{}, low{};
            float in[4];
            FrGetPlacementInfo(text, nullptr, &size, nullptr, nullptr);
            FrGetInsets(in, text);
            FrScreenToFrame(&low, text, {0, 0}, 0);
            const uint32_t x0 = uint32_t(low.x), y0 = uint32_t(low.y);
            const uint32_t x1 = uint32_t(low.x + size.x - in[0] - in[2]), y1 = uint32_t(low.y + size.y - in[1] - in[3]);
            EXPECT_GT(Ink(x0, y0, x1, y1, 120), 20u);
            // The gap above it is empty.
            EXPECT_EQ(0u, Ink(x0, y1 + 2, x1, uint32_t(low.y + size.y - in[1]) - 2, 120));
        }
    }
}

// A cipher book with a page item dropped on it: its contents list the
// page, whose picture shows in the slot beside the model's place.
TEST_F(BkOnScreen, CipherBookWithItsSlot) {
    // The cipher's model: a sheet of its paper facing the eye above it, with
    // the fold sequence the view plays (held still here).
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    MdlSequenceRecord fold;
    fold.id = 0x30502BC2;
    fold.end = 100000;
    d.sequences = {fold};
    const MdlBytes cipher = MdlRiffContainer({{4000, MdlBoxGeometry({-3.5f, -0.5f, -5}, {3.5f, 0.5f, 5})},
                                             {4001, MdlWorkingData(d)},
                                             {4005, MdlRiffNames({NameOf(332762)})}});
    ArchiveStreamPut(329762, 0, "shipped");
    ArchiveStreamPut(329762, 2, std::string(cipher.bytes.begin(), cipher.bytes.end()));
    Books({{kBookKindCipher, 0, kBookNoText, 0, Pages(3, 600, 0, 281702)}});
    PageTexts(0, 1, 70005, 70003);
    BookItem(kBookItem, 0, 0);
    HeldPage(61, 601, 0);
    window = FrCreate(parent, kFrStyleWindow, kBkMainChildId, BkMainProc, 0, L"Book");
    FrSetRect(window, {kLeft, kBottom}, {512, 490});
    Open(window, kBookItem);
    ASSERT_TRUE(FrIsValid(window));
    // The view fades in over half a second.
    for (int i = 0; i < 4; ++i) {
        FrTimeStepRecord step = {0.25f, 0.25f, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
        Draw("BkOnScreenCipher", 0.25f);
    }
    // The page item dropped on the book.
    HFrame source = FrCreate(parent, 0, 9, FrTest::X, 0, nullptr);
    FrSetRect(source, {20, 20}, {40, 40});
    FrDragBegin(source, 0, 0, kInvDragItem, 61u);
    const Vec2 over = {kLeft + 300, kBottom + 200};
    Move(over, 1);
    Up(kLeft0, over, 0);
    Settle("BkOnScreenCipher");
    HFrame toc = FrGetChild(FrGetChild(View(), 2), 0);
    ASSERT_TRUE(toc);
    HFrame slot = FrGetChild(toc, 2);
    Vec2 middle = {0, 0};
    FrScreenToFrame(&middle, slot, {4, 4}, 0);
    const uint32_t slotArt = At(uint32_t(middle.x), uint32_t(middle.y));
    EXPECT_GT(Blue(slotArt), Red(slotArt) + 60) << std::hex << slotArt;
    // The model's paper in the middle of the left half, the cleared view
    // around it. The paper faces the light (white at 0.75, a little over
    // half of it reaching the face) over the ambient white at 0.1: about
    // half its own brightness, where the ambient alone would leave a twentieth.
    const FrRect model = FrGetRecord(FrGetChild(View(), 1))->rect.frame;
    const uint32_t midX = uint32_t((model.x0 + model.x1) / 2), midY = uint32_t((model.y0 + model.y1) / 2);
    const uint32_t paper = At(midX, midY);
    EXPECT_GT(Red(paper), Blue(paper)) << std::hex << paper;
    EXPECT_NEAR(double(Red(paper)), 0.53 * Red(kPaper), 12.0) << std::hex << paper;
    EXPECT_EQ(0u, At(uint32_t(model.x0) + 8, midY) & 0xFFFFFFu);
}

}  // namespace
