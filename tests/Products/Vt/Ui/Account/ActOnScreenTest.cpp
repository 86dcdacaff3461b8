#include "ActDlgChooseAcct.h"
#include "ActDlgEula.h"
#include "ActMatrixCard.h"
#include "FrCodes.h"
#include "Prop.h"
#include "Random.h"
#include "ActTestSupport.h"
#include "ActNetTestSupport.h"
#include "AuthServerDouble.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "GcConn.h"
#include "GcLocal.h"
#include "MsgConn.h"
#include <chrono>
#include <memory>
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "CtlTextMl.h"
#include "DlgMsg.h"
#include "UiCtlDialog.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrForm.h"
#include "FrLocal.h"
#include "GrTex.h"
#include "GrTex2d.h"
#include "GrTexLocal.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include "FrModel.h"
#include "PrLocal.h"
#include "TempFolderTest.h"
#include <algorithm>
#include <cstdio>

// The login screen drawn on Wine's Direct3D over content files of one
// colour each, laid out by a form file of the test's own, with a string
// file whose every entry reads as its id ("T173"): the picture shows where
// each piece went, the frame tree which texts are up.
namespace {

using namespace CtlTest;

struct FixtureTexture {
    uint32_t id;
    uint32_t width, height;
    uint32_t colour;  // 0xRRGGBB
};

const FixtureTexture kTextures[] = {
    {134737, 512, 128, 0xC08000},  // logo of the Latin-script languages
    {164426, 256, 64, 0x008060},   // the pre-game screens' bottom strip
    {106033, 256, 128, 0x6000A0},  // rating notice
    {296233, 128, 128, 0x404040},  // rating reason border
    {134710, 256, 256, 0x203858},  // dialog background
    {134712, 256, 256, 0x385820},  // dialog body
    {134731, 256, 64, 0x583820},   // dialog caption strip
};

uint32_t ColourOf(uint32_t id) {
    for (const FixtureTexture& t : kTextures)
        if (t.id == id)
            return t.colour;
    return 0;
}

// The layout: the screen's design size is the test screen's (1024 x 768),
// y running down from the top as form files give it.
const wchar_t kForms[] =
    L"[ActFrLogin]\r\n"
    L"DefSize=1024,768\r\n"
    L"BottomBar=0,704,1024,64,LRB\r\n"
    L"Login=352,300,320,220,LT\r\n"
    L"OptionsBtn=880,660,120,30,RB\r\n"
    L"HideUi=20,660,120,30,LB\r\n"
    L"Motd=20,200,250,300,LT\r\n"
    L"RatingKorea=900,20,85,128,RT\r\n"
    L"RatingKoreaReason=700,20,167,128,RT\r\n"
    L"RatingKoreaTxt=700,150,285,40,RT\r\n"
    L"[ActDlgLogin]\r\n"
    L"DefSize=320,220\r\n"
    L"Login=10,10,300,150,LT\r\n"
    L"BtnLogin=200,170,100,30,LT\r\n"
    L"BtnCreate=10,170,150,20,LT\r\n"
    L"BtnForgot=10,195,150,20,LT\r\n"
    L"[ActCtlLogin]\r\n"
    L"DefSize=300,150\r\n"
    L"TxtAccount=0,0,100,20,LT\r\n"
    L"EditAccount=100,0,200,24,LT\r\n"
    L"BtnRemember=100,28,200,20,LT\r\n"
    L"TxtPassword=0,60,100,20,LT\r\n"
    L"EditPassword=100,60,200,24,LT\r\n";

class ArchiveFolder : public TempFolderTest {
public:
    ArchiveFolder() : TempFolderTest(L"ActOnScreen") {}
    void TestBody() override {}
    using TempFolderTest::SetUp;
    using TempFolderTest::TearDown;
    using TempFolderTest::Make;
    std::wstring Path(const wchar_t* name) const { return dir + name; }
};

class ActScreen : public CtlScreen {
protected:
    ArchiveFolder folder;
    HArchive archive = nullptr;
    std::vector<HGrTexture> held;
    ActLoginServices saved{};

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
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        // The screen's own texts read as their ids; the rest are empty.
        static const uint32_t kShown[] = {24,    171,   172,   173,   174,   177,   1345,  47364, 47368,
                                          47369, 47759, 73187, 82770, 89049, 89050, 89051, 89218,
                                          23, 1280};
        StringFileWriter writer;
        for (uint32_t id = 0; id < UiTest::kAllStrings; ++id) {
            if (id == 8)  // one character shown as itself: the card's headers, marks and keys
                writer.Packed(L"%str1%");
            else if (id == 1240)  // an error's text with its number
                writer.Packed(L"%str1% (%str2%)");
            else if (std::find(std::begin(kShown), std::end(kShown), id) != std::end(kShown))
                writer.Packed(L"T" + std::to_wstring(id));
            else
                writer.Empty();
        }
        TestTextFile::s_file = {writer.Bytes(), true};
        TestTextFile::ServeOneFile(UiTest::kAllStringsFileId, UiTest::kAllStrings);
        TextCacheTick(32);
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        // A form file is UTF-16 with its byte-order mark.
        std::string bytes = "\xFF\xFE";
        for (const wchar_t* c = kForms; *c; ++c) {
            bytes += char(*c & 0xFF);
            bytes += char(*c >> 8 & 0xFF);
        }
        folder.Make(L"forms.txt", bytes);
        FrLoadFormFile(folder.Path(L"forms.txt").c_str());
        for (const FixtureTexture& t : kTextures)
            for (uint32_t flags : {0u, uint32_t(kGrTexSingleLevel)}) {
                wchar_t name[3];
                FileIdToName(t.id, name);
                HGrTexture texture = GrTextureLoad(name, flags);
                ASSERT_TRUE(texture);
                GrTextureMakeReady(texture);
                held.push_back(texture);
            }
        ActTest::Reset();
        saved = *ActGetServices();
        *ActGetServices() = ActTest::Double();
        CtlEditSetImeOps(&ActTest::kNoIme);
    }
    void TearDown() override {
        CtlEditSetImeOps(nullptr);
        *ActGetServices() = saved;
        for (HGrTexture texture : held)
            HandleClose(texture);
        held.clear();
        // A test may lend the context a static generator: taken back here, so
        // that the context's end never frees it, even after a failed check.
        PropSet(kPropSlotRandom, nullptr);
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
    HFrame Screen() {
        HFrame screen = FrCreate(parent, 0x80, 0, ActFrLoginProc, 0, nullptr);
        TextCacheTick(32);
        return screen;
    }
    // The frame's laid-out rect in layout units, y up.
    static FrRect RectOf(HFrame f) {
        Vec2 position = {0, 0}, size = {0, 0};
        FrGetPlacementInfo(f, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    void Drawn(const char* name);
    void LoginScreenShown();
    void RatingShown();
    void AgreementShown();
    void MatrixCardShown();
    // A frame's rect on the screen, y up.
    static FrRect ScreenRect(HFrame f) {
        Vec2 low = {0, 0}, position = {0, 0}, size = {0, 0};
        FrScreenToFrame(&low, f, {0, 0}, 0);
        FrGetPlacementInfo(f, &position, &size, nullptr, nullptr);
        return {low.x, low.y, low.x + size.x, low.y + size.y};
    }
    void AccountChoiceShown();
    // A dialog as the login screen opens it: with the product dialog look.
    HFrame Dialog(FrProc proc, uintptr_t value, Vec2 at, Vec2 size) {
        HFrame dialog = FrCreate(parent, 0, 10, proc, value, nullptr);
        FrAddHandler(dialog, UiCtlDialogProc, 0);
        FrSetRect(dialog, at, size);
        TextCacheTick(32);
        return dialog;
    }
};

void ActScreen::Drawn(const char* name) {
    // Glyphs and decoded texts arrive across the first frames.
    for (int i = 0; i < 3; ++i) {
        TextCacheTick(32);
        ASSERT_NO_FATAL_FAILURE(Draw(name));
    }
}

void ActScreen::LoginScreenShown() {
    ActTest::s_locale = 0;
    HFrame screen = Screen();
    HFrame password = FrGetChild(ActCtlLoginHostGetPage(FrGetChild(FrGetChild(screen, 11), 1)),
                                 kActLoginChildPassword);
    for (wchar_t c : std::wstring(L"WWWWWW")) {
        FrCharMsg msg = {uint32_t(c), 0, 0};
        FrSendToFrame(FrGetRecord(password), kFrCodeChar.code, uintptr_t(&msg), 0);
    }
    Drawn("ActFrLoginScreen");
    const uint32_t logo = ColourOf(134737), bar = ColourOf(164426);
    // The logo: 512 wide, centred, its top 18 above the screen's top.
    EXPECT_TRUE(Near(logo, At(512, 700))) << std::hex << At(512, 700);
    EXPECT_TRUE(Near(logo, At(260, 660))) << std::hex << At(260, 660);
    EXPECT_TRUE(Near(logo, At(763, 660))) << std::hex << At(763, 660);
    EXPECT_FALSE(Near(logo, At(250, 660))) << std::hex << At(250, 660);
    EXPECT_FALSE(Near(logo, At(773, 660))) << std::hex << At(773, 660);
    EXPECT_FALSE(Near(logo, At(512, 615))) << std::hex << At(512, 615);
    // The bottom bar where the form put it: the lowest 64 units.
    FrRect r = RectOf(FrGetChild(screen, kActFrLoginChildBottomBar));
    EXPECT_EQ(0.0f, r.y0);
    EXPECT_EQ(64.0f, r.y1);
    EXPECT_TRUE(Near(bar, At(100, 30))) << std::hex << At(100, 30);
    EXPECT_TRUE(Near(bar, At(1000, 5))) << std::hex << At(1000, 5);
    // No rating notice outside region 1.
    EXPECT_FALSE(Near(ColourOf(106033), At(940, 680)));
    // The texts up: the options button's, the login button's; the
    // password field shows no typed character.
    uint32_t length = 0;
    FrSend(password, kCtlEditGetLength, {}, &length);
    EXPECT_EQ(6u, length);
    EXPECT_TRUE(FrTestStyle(password, kCtlEditPassword));
}

void ActScreen::RatingShown() {
    ActTest::s_locale = 1;
    HFrame screen = Screen();
    Drawn("ActFrLoginRating");
    const uint32_t notice = ColourOf(106033);
    // RatingKorea: 85 x 128 at the top right; its reason image left of it.
    FrRect r = RectOf(FrGetChild(screen, kActFrLoginChildRating));
    EXPECT_EQ(900.0f, r.x0);
    EXPECT_EQ(620.0f, r.y0);
    EXPECT_TRUE(Near(notice, At(980, 700))) << std::hex << At(980, 700);
    EXPECT_TRUE(Near(notice, At(780, 700))) << std::hex << At(780, 700);
    EXPECT_TRUE(FrGetChild(screen, kActFrLoginChildRatingText));
    // The reason image's material: op 7, stage flags 0x92 (u clamped),
    // material flags 992, on the notice's texture as the frame models load it.
    wchar_t name[3];
    FileIdToName(106033, name);
    HGrTexture texture = FrTextureCacheFind(name);
    ASSERT_TRUE(texture);
    const uint32_t op = 7, stageFlags = 0x92;
    const int32_t coordSet = 0;
    HGrMaterial expected = GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, nullptr, 992, 0);
    ASSERT_TRUE(expected);
    GrMaterialInfo want = {};
    GrMaterialGetInfo(expected, &want);
    std::vector<const GrModelPart*> parts;
    for (const FrContentLayer& layer : FrGetRecord(FrGetChild(screen, kActFrLoginChildRatingReason))->content.layers)
        for (uint32_t i = 0; i < layer.Count(); ++i)
            for (const GrModelPart& part : GrModelFromHandle(layer[i])->parts)
                if (part.textureSetId == want.textureSetId)
                    parts.push_back(&part);
    ASSERT_EQ(1u, parts.size()) << "one model over the notice's texture";
    EXPECT_EQ(want.shaderId, parts[0]->shaderId);
    EXPECT_EQ(992u, parts[0]->materialFlags);
    HandleClose(expected);
}

// The fixture run by hand inside the child, so that only the process that
// draws makes it: the desktop lock and the device are the child's alone. A
// parent holding the lock would keep its child waiting for it.
class ActScreenByHand : public ActScreen {
public:
    void TestBody() override {}
    template <class F>
    void Run(F f) {
        SetUp();
        if (!HasFatalFailure())
            f(this);
        TearDown();
    }
    using ActScreen::LoginScreenShown;
    using ActScreen::RatingShown;
};

// Runs in a process of its own: the device and what earlier tests left in
// the caches stay out of the picture.
template <class F>
void Alone(F f) {
    EXPECT_EXIT(
        {
            {
                ActScreenByHand screen;
                screen.Run(f);
            }
            fflush(stdout);
            fflush(stderr);
            _exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ActScreenAlone, LoginScreen) {
    Alone([](ActScreenByHand* screen) { screen->LoginScreenShown(); });
}

TEST(ActScreenAlone, RatingNoticeInRegionOne) {
    Alone([](ActScreenByHand* screen) { screen->RatingShown(); });
}

// The login refused by the authentication double on loopback, through the
// account client and the project's portal library: the login dialog shows
// the error dialog in front of itself, with the text of error 18.
TEST_F(ActScreen, RefusedLoginShowsTheErrorInFront) {
    TestMachineLock portalLock{L"VtTestPortalLibrary"};
    LogWatch log;
    const ActLoginServices& real = ActRealServices();
    ActLoginServices* s = ActGetServices();
    s->portalLoginStart = real.portalLoginStart;
    s->setPasswordLength = real.setPasswordLength;
    s->cancelRequests = real.cancelRequests;
    s->sessionReset = real.sessionReset;
    s->accountTerritory = real.accountTerritory;
    s->showEventError = real.showEventError;
    context->flags = kEvtCtxMain;
    ASSERT_TRUE(MsgServerKeySet(sizeof kTestServerKeyBlob, kTestServerKeyBlob));
    ASSERT_NO_FATAL_FAILURE(ActNetTest::InstallLibrary());
    // Message 3 (request failed) for the token login's serial, error 18.
    AuthServerDouble::Script script;
    script.onMessage = [](AuthServerDouble& d, const AuthMessage& m) {
        if (m.id == 56)
            d.SendRaw({0x03, 0x00, 41, 0, 0, 0, 18, 0, 0, 0});
    };
    auto auth = std::make_unique<AuthServerDouble>(script);
    ExeNetAddr server = auth->Address();
    ASSERT_TRUE(GcConnSetFixedServer(&server));
    ASSERT_EQ(1u, GcApiStart(ExeAddrGetPort(&server)));
    auto pump = [this](auto condition) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            EvtRunPosted(context);
            GcApiFlush(16, 16);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(1);
        }
    };
    HFrame screen = 0, dialog = 0;
    if (pump([] { return GcAuthStatus(nullptr) == 0; })) {
        ActTest::s_locale = 0;
        screen = Screen();
        dialog = FrGetChild(screen, kActFrLoginFirstDialog + kActRowLogin);
        HFrame page = ActCtlLoginHostGetPage(FrGetChild(dialog, kActDlgLoginChildHost));
        for (auto [child, text] : {std::pair{kActLoginChildAccount, L"player@example.com"},
                                   std::pair{kActLoginChildPassword, L"WWWWWW"}})
            for (const wchar_t* c = text; *c; ++c) {
                FrCharMsg msg = {uint32_t(*c), 0, 0};
                FrSendToFrame(FrGetRecord(FrGetChild(page, child)), kFrCodeChar.code, uintptr_t(&msg), 0);
            }
        GcRequestSetLastSerial(40);
        FrNotify(FrGetChild(dialog, kActDlgLoginChildLogin), kCtlBtnNotifyClicked);
        EXPECT_TRUE(pump([dialog] { return FrGetChild(dialog, kActDlgLoginChildError12) != 0; }));
    } else {
        ADD_FAILURE() << "the account client never connected";
    }
    if (HFrame error = dialog ? FrGetChild(dialog, kActDlgLoginChildError12) : 0) {
        // The login dialog dims behind the modal error over its first moments.
        for (int i = 0; i < 3; ++i)
            Draw("ActFrLoginRefused", 0.5f);
        Drawn("ActFrLoginRefused");
        // Still on the login screen, nothing told the parent.
        for (const CtlTest::Note& n : notes)
            EXPECT_FALSE(n.frame == screen && n.code == 6);
        EXPECT_TRUE(FrIsShown(error));
        EXPECT_EQ(0, log.Count(L"WWWWWW"));
        // In front of the login dialog: the dialog's centre shows the error
        // dialog's face, not the login dialog's fields.
        const FrRect e = ScreenRect(error), d = ScreenRect(dialog);
        EXPECT_TRUE(e.x0 < d.x1 && d.x0 < e.x1 && e.y0 < d.y1 && d.y0 < e.y1) << "the two overlap";
        const uint32_t face = ColourOf(134710);
        const uint32_t x = uint32_t(e.x0 + e.x1) / 2, y = uint32_t(e.y0 + e.y1) / 2;
        EXPECT_TRUE(Near(face, At(x, y), 24)) << std::hex << At(x, y);
        // Its text: error 18's with the number, light ink on the face.
        HFrame text = CtlViewGetContent(FrGetChild(FrGetChild(error, 0), kDlgMsgChildText));
        ASSERT_TRUE(text);
        Array<wchar_t> words(64);
        CtlTextMlGetText(text, &words);
        std::wstring shown(words.begin(), words.end());
        shown.erase(std::find(shown.begin(), shown.end(), L'\0'), shown.end());
        EXPECT_EQ(std::wstring(L"T1280 (018)"), shown);
        const FrRect t = ScreenRect(text);
        uint32_t ink = 0;
        for (uint32_t py = uint32_t(t.y0); py < uint32_t(t.y1); ++py)
            for (uint32_t px = uint32_t(t.x0); px < uint32_t(t.x1); ++px)
                ink += Bright(At(px, py)) > 0xC0;
        EXPECT_GT(ink, 20u) << "the message's text is drawn";
    }
    if (screen)
        FrDestroy(screen);
    GcApiShutdown();
    EvtRunPosted(context);
    auth.reset();
    ActNetTest::Unpin();
    MsgServerKeySet(0, nullptr);
}


// The agreement in its view, above its two buttons: the text's lines fill
// the view from its top, and nothing is drawn below the last line.
void ActScreen::AgreementShown() {
    std::wstring text;
    for (int i = 0; i < 12; ++i)
        text += L"The player agrees to play fair and to read every word of these terms. ";
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8 & 0xFF);
    }
    constexpr uint32_t kFileId = 0x00E90011;
    ArchiveStreamPut(kFileId, 0, bytes);
    static wchar_t name[4];
    FileIdToName(kFileId, name);
    std::vector<ConstEula::CEula> rows(1);
    rows[0] = {0, 17, {}};
    for (const wchar_t*& file : rows[0].files)
        file = name;
    ConstTableSwap eulas(ConstEulaTable(), rows);
    HFrame dialog = Dialog(ActDlgEulaProc, 0, {212, 134}, {600, 500});
    Drawn("ActDlgEula");
    HFrame view = FrGetChild(dialog, kActEulaChildText);
    const FrRect r = ScreenRect(view);
    const uint32_t x0 = uint32_t(r.x0) + 4, x1 = uint32_t(r.x1) - 4, top = uint32_t(r.y1) - 4;
    // Glyphs in the view's top band, none in its lowest band.
    EXPECT_GT(Ink(x0, top - 40, x1, top, 100), 50u);
    EXPECT_EQ(0u, Ink(x0, uint32_t(r.y0) + 4, x1, uint32_t(r.y0) + 40, 100));
    EXPECT_TRUE(FrIsEnabled(FrGetChild(dialog, kActEulaChildAccept)));
    EXPECT_TRUE(FrIsShown(FrGetChild(dialog, kActEulaChildDecline)));
    FrDestroy(dialog);
}

// The game accounts, the first selected: its name in the selected colour,
// the others in the plain one.
void ActScreen::AccountChoiceShown() {
    ActTest::s_gameAccounts = {L"Wanderer", L"Archer", L"Mystic"};
    HFrame dialog = Dialog(ActDlgChooseAcctProc, 0, {312, 234}, {400, 300});
    Drawn("ActDlgChooseAcct");
    HFrame list = CtlViewGetContent(FrGetChild(dialog, kActChooseAcctChildList));
    int32_t id = -1;
    ASSERT_TRUE(CtlFrameListGetSelection(list, &id));
    EXPECT_EQ(1, id);  // "Archer", first by name
    const FrRect first = ScreenRect(CtlFrameListGetItem(list, 1));
    const FrRect second = ScreenRect(CtlFrameListGetItem(list, 2));
    EXPECT_GT(first.y0, second.y0);  // listed above "Mystic"
    // Glyph pixels by tone: the selected colour 0xFFEAB8 is warm (blue
    // well under red), the plain 0xF0F0F0 grey.
    auto count = [&](const FrRect& row, bool warm) {
        uint32_t n = 0;
        for (uint32_t y = uint32_t(row.y0); y < uint32_t(row.y1); ++y)
            for (uint32_t x = uint32_t(row.x0); x < uint32_t(row.x1); ++x) {
                const uint32_t p = At(x, y);
                if (Red(p) < 150)
                    continue;
                const bool isWarm = Red(p) > Blue(p) + 30;
                const bool isGrey = Red(p) < Blue(p) + 12;
                n += warm ? isWarm : isGrey;
            }
        return n;
    };
    EXPECT_GT(count(first, true), 10u);
    EXPECT_EQ(0u, count(first, false));
    EXPECT_EQ(0u, count(second, true));
    EXPECT_GT(count(second, false), 10u);
    FrDestroy(dialog);
}

TEST_F(ActScreen, AgreementInItsView) { AgreementShown(); }

TEST_F(ActScreen, AccountChoiceWithTheSelectedRow) { AccountChoiceShown(); }


// The card grid with its three marked cells in green and the headers in
// blue, and the keypad's ten digits each in a place of its own.
void ActScreen::MatrixCardShown() {
    static const uint32_t kCells[3] = {0, 80, 40};
    // The keypad draws its order from the context's generator.
    static RandomMwc generator{};
    RandomMwcSeed(&generator, 7, 11);
    PropSet(kPropSlotRandom, &generator);
    HFrame card = Dialog(ActMatrixCardProc, uintptr_t(kCells), {212, 184}, {600, 400});
    Drawn("ActMatrixCard");
    HFrame grid = FrGetChild(card, kActCardChildGrid);
    auto tone = [&](HFrame cell, bool green) {
        const FrRect r = ScreenRect(cell);
        uint32_t n = 0;
        for (uint32_t y = uint32_t(r.y0) + 3; y + 3 < uint32_t(r.y1); ++y)
            for (uint32_t x = uint32_t(r.x0) + 3; x + 3 < uint32_t(r.x1); ++x) {
                const uint32_t p = At(x, y);
                n += green ? (Green(p) > 90 && Red(p) < 60 && Blue(p) < 60) : (Blue(p) > 90 && Red(p) < 60 && Green(p) < 60);
            }
        return n;
    };
    static const struct {
        uint32_t row, column;
        bool marked, header;
    } kProbes[] = {
        {1, 1, true, false}, {9, 9, true, false}, {5, 5, true, false}, {0, 3, false, true},
        {4, 0, false, true}, {2, 2, false, false}, {5, 4, false, false},
    };
    for (const auto& c : kProbes) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        HFrame cell = ActMatrixGetCell(grid, ActMatrixCellId(c.row, c.column));
        EXPECT_EQ(c.marked, tone(cell, true) > 40u);
        EXPECT_EQ(c.header, tone(cell, false) > 40u);
    }
    HFrame keypad = FrGetChild(card, kActCardChildKeypad);
    const FrRect pad = ScreenRect(keypad);
    std::vector<std::pair<float, float>> places;
    for (int32_t digit = 0; digit <= 9; ++digit) {
        const FrRect r = ScreenRect(FrGetChild(keypad, digit));
        EXPECT_GE(r.x0, pad.x0 - 0.5f);
        EXPECT_LE(r.x1, pad.x1 + 0.5f);
        places.push_back({r.x0, r.y0});
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places.end(), std::adjacent_find(places.begin(), places.end()));
    FrDestroy(card);
}

TEST_F(ActScreen, MatrixCardGridAndKeypad) { MatrixCardShown(); }

}  // namespace
