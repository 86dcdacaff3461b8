#include "TryClient.h"
#include "TryFrames.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The ways a player goes on from the map against the try servers, each as
// the player does it with keys and clicks: leaving the game and losing the
// game connection. Every step's picture is kept beside the test as
// TryPlay-<n>-<step>.png (the lost connection's as
// TryPlay-<n>-<test>-<step>.png), each test's client log as
// TryPlay-<test>.log.
namespace {

using namespace TryWatch;

class TryPlay : public TryClientTest {
protected:
    TryPlay() : TryClientTest("TryPlay") {}

    // Each test's servers, on addresses of this machine's range.
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};

    // The client started against the servers and logged in with the test
    // account: its window on the select screen, or null with the failure
    // recorded.
    HWND LoggedIn(std::unique_ptr<Client>* vt, const std::wstring& more = L"") {
        return StartAndLogIn(servers, client, portal, log, vt, L"-windowed" + more);
    }
    // A character played from the select screen (the first, the login's
    // own, unless the second's portrait is chosen first), on the map once
    // its first frame is drawn and the loading screen gone. False, with the
    // failure recorded, when a step was not reached.
    bool ToTheMap(Client& vt, HWND window, uint32_t frames = 1, bool second = false) {
        vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
        if (second) {
            // The second character (in blue) stands on the scene once chosen.
            Click(window, 437, 488);
            if (!vt.WaitFor([&] { return Count(Capture(window), Blue, 0, 40, 800, 430) > 2000; })) {
                ADD_FAILURE() << "the second character was not chosen\n" << ReadAll(log);
                return false;
            }
        }
        Click(window, 720, 572);
        if (!vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= frames; }, 60)) {
            ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
            return false;
        }
        if (!vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") >= frames; })) {
            ADD_FAILURE() << "the loading screen stays\n" << ReadAll(log);
            return false;
        }
        return true;
    }
    // The leave dialog's buttons stand in a row below its question ("Quit
    // the game?"): Yes (quit), Character Select, No.
    static constexpr int kQuitX = 301, kCharacterSelectX = 400, kButtonsY = 337;
    // The leave dialog opened with its key, once its buttons' captions show.
    bool OpenLeave(Client& vt, HWND window) {
        Key(window, VK_F12);
        return vt.WaitFor([&] { return Count(Capture(window), Light, 270, 332, 530, 356) > 40; });
    }
    // The view at rest once the loading screen has faded out over it: the
    // strip along the top where the screen's logo and dark band lay, the
    // map's sky there, the same in two pictures a third of a second apart
    // and dark nowhere. (The screen's end is logged as its fade ends, a
    // frame before the view shows it gone.) False at the wait's bound.
    bool ViewAtRest(Client& vt, HWND window) {
        return vt.WaitFor([&] {
            const Shot a = Capture(window);
            Sleep(300);
            return Changed(a, Capture(window), 80, 0, 640, 90) == 0 && Count(a, Dark, 80, 0, 640, 90) == 0;
        });
    }
    static bool Dark(uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) < 0x80; }
    void DeleteCrashReports() {
        for (const std::wstring& report : CrashReports(client))
            DeleteFileW(report.c_str());
    }
    void ExpectNoCrashReport() {
        for (const std::wstring& report : CrashReports(client))
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(report.c_str()))
                << std::string(report.begin(), report.end()) << ":\n"
                << ReadAll(report);
    }
};

// Leaving: the leave dialog's Character Select goes back to the select
// screen with the character's summary stored; played again, the dialog's
// Quit ends the client with code 0, no crash report, the account server
// told of the logout and the game server of the goodbye.
TEST_F(TryPlay, LeaveToTheSelectScreenThenQuit) {
    DeleteCrashReports();
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(ToTheMap(vt, window));
    Picture(window, "map");
    // The login's own character, played without a play request, entered
    // its last map with the key the login gave.
    const std::vector<uint32_t> asked = servers.Auth().Ids();
    EXPECT_EQ(asked.end(), std::find(asked.begin(), asked.end(), 10u)) << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << Heard(servers.Game());
    const TryWhere entered = servers.Where();
    EXPECT_EQ(kTryMap, entered.map);
    EXPECT_EQ(std::wstring(kTryCharacters[0]), entered.character);

    ASSERT_TRUE(OpenLeave(vt, window)) << ReadAll(log);
    Picture(window, "leave");
    size_t authBefore = servers.Auth().Messages().size();
    Click(window, kCharacterSelectX, kButtonsY);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("UiPregame: the character select screen") == 2; }))
        << Heard(servers.Game()) << ReadAll(log);
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    Shot select = Picture(window, "select-again");
    EXPECT_TRUE(PortraitsUp(select)) << StripRows(select, Red) << " and " << StripRows(select, Bluish)
                                     << " rows of the portraits";
    EXPECT_TRUE(vt.Window() != nullptr);
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return servers.Game().ClientGone(); })) << Heard(servers.Game());
    auto heardAfter = [&](size_t before, uint32_t id) {
        const std::vector<AuthMessage> heard = servers.Auth().Messages();
        return std::any_of(heard.begin() + ptrdiff_t(std::min(before, heard.size())), heard.end(),
                           [id](const AuthMessage& m) { return m.id == id; });
    };
    EXPECT_TRUE(heardAfter(authBefore, 9)) << Heard(servers.Auth());

    // Played again, then Quit.
    ASSERT_TRUE(ToTheMap(vt, window, 2));
    ASSERT_TRUE(OpenLeave(vt, window)) << ReadAll(log);
    Picture(window, "leave-again");
    authBefore = servers.Auth().Messages().size();
    Click(window, kQuitX, kButtonsY);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_TRUE(vt.Ended());
    ExpectNoCrashReport();
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return servers.Game().ClientGone(); })) << Heard(servers.Game());
    EXPECT_TRUE(servers.Auth().WaitUntil([&] { return servers.Auth().ClientGone(); })) << Heard(servers.Auth());
    EXPECT_TRUE(heardAfter(authBefore, 14)) << Heard(servers.Auth());
}

// A lost game connection: the second character, asked for with a play
// request, enters its last map, the town (where the client keeps a
// reconnect file), with the key the play gave; the game server drops the
// client there, the client offers to reconnect, and reconnecting puts the
// character back on the map, on a new game connection the server enters
// it on.
TEST_F(TryPlay, LostConnectionReconnects) {
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(ToTheMap(vt, window, 1, true));
    const std::vector<AuthMessage> asked = servers.Auth().Messages();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const AuthMessage& m) {
        return m.id == 10 && m.Text(8, 20) == kTryCharacters[1];
    })) << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << Heard(servers.Game());
    const TryWhere first = servers.Where();
    EXPECT_EQ(1u, first.connection);
    EXPECT_EQ(kTryTownMap, first.map);
    EXPECT_EQ(std::wstring(kTryCharacters[1]), first.character);
    // The picture once the loading screen has faded out over the town.
    EXPECT_TRUE(ViewAtRest(vt, window)) << "the loading screen stays over the view";
    const Shot town = TestPicture(window, "town");

    servers.DropGame();
    const bool offered = vt.WaitForLog("UiGame: child 9 shown");
    // The picture once the offer's dialog stands over the view.
    vt.WaitFor([&] { return Changed(town, Capture(window), 250, 200, 550, 400) > 5000; });
    TestPicture(window, "reconnect-offer");
    ASSERT_TRUE(offered) << Heard(servers.Game()) << ReadAll(log);
    Key(window, VK_RETURN);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") == 2; }, 60))
        << Heard(servers.Game()) << ReadAll(log);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") == 2; }))
        << ReadAll(log);
    const bool atRest = ViewAtRest(vt, window);
    TestPicture(window, "reconnected");
    EXPECT_TRUE(atRest) << "the loading screen stays over the view";
    const TryWhere back = servers.Where();
    EXPECT_EQ(2u, back.connection);
    EXPECT_EQ(first.map, back.map);
    EXPECT_EQ(first.character, back.character);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

// Character creation from the select screen: with a free slot, "Create"
// opens the card page; the role-playing card chosen (a double click) sends
// the entry without a character (the default transfer, no name, no key),
// whose game connection the game server answers with creation's map info
// and, once the client has it, creation's start, and the client opens
// character creation on its preview.
TEST_F(TryPlay, CreationStartsFromTheCardPage) {
    servers.SetExtraSlots(1);
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    Picture(window, "create-select");
    const size_t authBefore = servers.Auth().Messages().size();
    Click(window, 591, 568);
    // The card page once its two cards' bronze frames have flipped in.
    ASSERT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Count(now, Bronze, 40, 140, 360, 460) > 3000 && Count(now, Bronze, 460, 160, 740, 440) > 3000;
    })) << ReadAll(log);
    Picture(window, "create-cards");
    Click(window, 200, 300);
    Click(window, 200, 300);
    ASSERT_TRUE(vt.WaitForLog("UiGame: child 3 shown", 60)) << Heard(servers.Auth()) << Heard(servers.Game())
                                                              << ReadAll(log);
    // The preview of the new character stands on the scene.
    vt.WaitFor([&] { return Count(Capture(window), Red, 0, 0, 800, 600) > 2000; });
    Picture(window, "creation");

    // The entry named no character: the default transfer (region 11, no
    // map), and a hello without a key, which the game server took as the
    // entry to creation rather than a refused one.
    const std::vector<AuthMessage> heard = servers.Auth().Messages();
    EXPECT_TRUE(std::any_of(heard.begin() + ptrdiff_t(std::min(authBefore, heard.size())), heard.end(),
                            [](const AuthMessage& m) { return m.id == 41 && m.U32(1) == 11 && m.U32(2) == 0; }))
        << Heard(servers.Auth());
    EXPECT_FALSE(std::any_of(heard.begin(), heard.end(), [](const AuthMessage& m) { return m.id == 10; }))
        << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << Heard(servers.Game());
    const std::vector<uint32_t> ids = servers.Game().Ids();
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 0x8Fu)) << Heard(servers.Game());
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), 0x90u)) << Heard(servers.Game());
    EXPECT_EQ(TryWhere{}.connection, servers.Where().connection);  // no character entered a map

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

// A client killed on the map leaves its next start's Play working: the
// next client, logged in, sends the travel with Play and enters the map.
TEST_F(TryPlay, PlayAfterAClientKilledOnTheMapTravels) {
    {
        std::unique_ptr<Client> started;
        HWND window = LoggedIn(&started);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(ToTheMap(*started, window));
    }  // killed on the map
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    const size_t before = servers.Auth().Messages().size();
    ASSERT_TRUE(ToTheMap(*started, window));
    const std::vector<AuthMessage> heard = servers.Auth().Messages();
    EXPECT_TRUE(std::any_of(heard.begin() + ptrdiff_t(std::min(before, heard.size())), heard.end(),
                            [](const AuthMessage& m) { return m.id == 37 || m.id == 41; }))
        << Heard(servers.Auth());
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, started->ExitCode()) << ReadAll(log);
}

// The reconnect file a client leaves when it ends on a town map without
// leaving the world (killed there) is offered at a later login only when
// it is the file of the character the login makes current: not after a
// login whose current character is another of the account's, and after
// one that asks for that character by name. Each later client is killed
// in turn, so that the file stays for the next.
TEST_F(TryPlay, ReconnectFileOnlyForItsCharacter) {
    {
        std::unique_ptr<Client> started;
        HWND window = LoggedIn(&started);
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(ToTheMap(*started, window, 1, true));
        ASSERT_EQ(kTryTownMap, servers.Where().map);
        Picture(window, "town");
    }  // the client killed on the map, its reconnect file left behind
    const struct {
        const char* name;
        std::wstring more;
        bool offered;
    } kCases[] = {
        {"the login's current character is the first", L"", false},
        {"the login asks for the town's character", std::wstring(L" -character \"") + kTryCharacters[1] + L"\"", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Client> started;
        HWND window = LoggedIn(&started, c.more);
        ASSERT_NE(nullptr, window);
        // The offer is made with the account's data, before the select
        // screen's portraits come up (the town's character's in blue,
        // chosen or not).
        started->WaitFor([&] { return StripRows(Capture(window), Bluish) >= kPortraitRows; });
        Picture(window, c.offered ? "offered" : "not-offered");
        EXPECT_EQ(c.offered ? 1u : 0u, started->LogCount("UiGame: child 10 shown")) << ReadAll(log);
        // Killed again: a client that ends cleanly deletes the file.
    }
}

// ---- Character creation completing ---------------------------------------------

// The creation wizard's buttons (design places scaled to the 800 by 600
// window): Next and Create at the lower right; the select screen's Create,
// Delete and Play.
constexpr int kWizardNextX = 726, kWizardButtonsY = 570;
constexpr int kSelectCreateX = 591, kSelectDeleteX = 471, kSelectButtonsY = 568;
// The card page's cards, the role-playing card left of the middle.
constexpr int kRolePlayingCardX = 200, kVersusCardX = 600, kCardY = 300;
// The delete dialog's Delete, left of its Cancel.
constexpr int kDialogDeleteX = 358, kDialogDeleteY = 339;
// The name page's edit field, below its prompt.
constexpr int kNameFieldX = 506, kNameFieldY = 340;

inline bool Greenish(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return g > 60 && g > r + 25 && g > b + 10;
}
inline bool Reddish(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 80 && r > g + 40 && r > b + 40;
}

// The select strip's three places (their left and right edges), the third
// free while the account has its two characters.
constexpr int kStripCards[3][2] = {{296, 352}, {374, 426}, {450, 504}};
constexpr int kStripTop = 456, kStripBottom = 522;
constexpr int kThirdCardX = 477, kThirdCardY = 489;
// A portrait's colour, lit: one channel well above another, and not the
// cards' bronze (an empty place shows a grey figure).
inline bool Coloured(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::max({r, g, b}) > 100 && std::max({r, g, b}) - std::min({r, g, b}) > 40 && !Bronze(p);
}
// The three cards flipped up (the bronze rims of the three places), the
// third showing the new character's portrait, lit as the chosen one, in
// its outfit (whose colour the wizard chose): the place the player chose
// for it. The others are not lit (the second character's blue drawn
// darker).
inline bool NewCharacterChosenInTheThirdPlace(const Shot& shot) {
    for (const auto& card : kStripCards)
        if (Count(shot, Bronze, card[0], kStripTop, card[1], kStripBottom) < 100)
            return false;
    return Count(shot, Coloured, kStripCards[2][0], kStripTop, kStripCards[2][1], kStripBottom) > 300 &&
           Count(shot, Blue, kStripCards[1][0], kStripTop, kStripCards[1][1], kStripBottom) < 50 &&
           Count(shot, Bluish, kStripCards[1][0], kStripTop, kStripCards[1][1], kStripBottom) > 300 &&
           Count(shot, Red, kStripCards[0][0], kStripTop, kStripCards[0][1], kStripBottom) < 50;
}
// The third place without a portrait.
inline bool ThirdPlaceEmpty(const Shot& shot) {
    return Count(shot, Bluish, kStripCards[2][0], kStripTop, kStripCards[2][1], kStripBottom) < 50 &&
           Count(shot, Red, kStripCards[2][0], kStripTop, kStripCards[2][1], kStripBottom) < 50;
}

// The appearance page's skin colour picker (the right column's lower one),
// and its second and third options, heads on a row of 73-unit cells.
constexpr int kSkinPicker[4] = {536, 224, 784, 362};
constexpr int kSkinOptionY = 270, kSkinOptionHalf = 26;
constexpr int kSkinOptionX[2] = {627, 684};
// The look's fields the test reads: the skin colour (5 bits from bit 5),
// the profession (4 bits from bit 20) and the appearance set (2 bits from
// bit 30).
constexpr uint32_t Skin(uint32_t word) { return word >> 5 & 31; }
constexpr uint32_t Profession(uint32_t word) { return word >> 20 & 15; }
constexpr uint32_t AppearanceSet(uint32_t word) { return word >> 30; }
// The third chapter's looks (set 2) number a fourth-profession skin colour
// option from 12 on.
constexpr uint32_t kSetTwoSkinBase = 12;

struct CreationCase {
    const char* name;  // of the card, for the pictures
    int cardX;
    bool versus;
    const wchar_t* character;
};

class TryCreation : public TryPlay {
protected:
    // The fixture's frame tree (`dump`) tells Create allowed before it is
    // clicked, and what the select screen's info panel names.
    // The place clicked on the strip, then the info panel naming the
    // character there (a bounded wait).
    bool PlaceHolds(Client& vt, HWND window, int x, int y, const wchar_t* name) {
        Click(window, x, y);
        return vt.WaitFor([&] {
            const std::vector<TryFrames::Frame> frames = TryFrames::Read(dump);
            return std::any_of(frames.begin(), frames.end(), [&](const TryFrames::Frame& f) {
                return f.visible && f.kind == "CtlText" && f.text == name;
            });
        });
    }
    // The step's picture, named after the card too.
    Shot Step(HWND window, const CreationCase& c, const char* name) {
        return Picture(window, (std::string(c.name) + "-" + name).c_str());
    }
    // The wizard's next page: Next clicked, then the step bar at the top
    // (the current step's plate and the marks of those done) changed.
    bool NextPage(Client& vt, HWND window) {
        const Shot before = Capture(window);
        Click(window, kWizardNextX, kWizardButtonsY);
        return vt.WaitFor([&] { return Changed(before, Capture(window), 240, 40, 560, 76) > 300; });
    }
    // The name page's Create clicked once the wizard allows it. The wizard
    // keeps it disabled while it waits for the game server (each profession
    // chosen is followed by the outfit's colours, asked for one at a time
    // half a second apart), and a click on it then does nothing: the click
    // waits for a tree written since that shows the button there enabled
    // (the keys typed before reach the client before the click). False,
    // with the failure recorded, when it never was.
    bool ClickCreate(Client& vt, HWND window) {
        const uint32_t typed = TryFrames::ReadHead(dump).drawn;
        bool shown = false;
        TryFrames::Rect at;
        const bool allowed = vt.WaitFor([&] {
            if (TryFrames::ReadHead(dump).drawn <= typed)
                return false;
            for (const TryFrames::Frame& f : TryFrames::FindByText(TryFrames::Read(dump), L"Create"))
                if (f.kind == "CtlBtn" && f.rect.left <= kWizardNextX && kWizardNextX < f.rect.right &&
                    f.rect.top <= kWizardButtonsY && kWizardButtonsY < f.rect.bottom) {
                    shown = true;
                    at = f.rect;
                    return f.enabled;
                }
            return false;
        });
        if (!allowed) {
            ADD_FAILURE() << (shown ? "Create stays disabled\n" : "no Create on the name page\n") << ReadAll(log);
            return false;
        }
        Click(window, at.MidX(), at.MidY());
        return true;
    }
    void CreatedPlayedAndDeleted(const CreationCase& c);
};

// Character creation through to the end, from the select screen of an
// account with a free place: the player chooses the free third place and
// "Create", the card page's card, the chapter page, the fourth profession
// (the blue robe) chosen with the arrow keys and set by the game server,
// the sex, a skin colour of the appearance pickers, the body, and a name.
// The wizard asks for each profession with the outfit's dyes. The game
// server refuses the name of one of the map's players and the refusal's
// text shows; the player dismisses it, types another, and the server
// creates the character with the look chosen, which the client plays at
// once: the play names it and the game server enters it with its key on
// the first map. Back on the select screen with the leave dialog's
// Character Select, the character's first summary is stored, which puts
// it on the account's list: the strip shows it in the place chosen for
// it. Deleted there, it leaves the account and its place is free again.
void TryCreation::CreatedPlayedAndDeleted(const CreationCase& c) {
    servers.SetExtraSlots(1);
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(vt.WaitFor([&] { return PortraitsUp(Capture(window)); })) << ReadAll(log);
    // The free place chosen: the info panel of the chosen character goes.
    const Shot two = Capture(window);
    Click(window, kThirdCardX, kThirdCardY);
    vt.WaitFor([&] { return Changed(two, Capture(window), 0, 0, 800, 440) > 2000; });
    Step(window, c, "free-place");
    Click(window, kSelectCreateX, kSelectButtonsY);
    // The card page once both faces show: the role-playing card's green
    // field at the left, the other's red field at the right.
    ASSERT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Count(now, Greenish, 40, 140, 360, 460) > 3000 && Count(now, Reddish, 440, 140, 760, 460) > 3000;
    })) << ReadAll(log);
    Step(window, c, "cards");
    Click(window, c.cardX, kCardY);
    Click(window, c.cardX, kCardY);
    ASSERT_TRUE(vt.WaitForLog("UiGame: child 3 shown", 60)) << Heard(servers.Game()) << ReadAll(log);
    // The chapter page: the last chapter's card, chosen, at the right;
    // its profession request (that chapter's first profession) answered
    // by the game server.
    ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationProfession() == 1; })) << Heard(servers.Game());
    EXPECT_TRUE(vt.WaitFor([&] { return Count(Capture(window), Bronze, 540, 180, 780, 420) > 2000; }));
    Step(window, c, "chapter");
    ASSERT_TRUE(NextPage(vt, window));
    // The profession page: the fourth card's blue emblem in the middle,
    // three steps to the right.
    EXPECT_TRUE(vt.WaitFor([&] { return Count(Capture(window), Blue, 320, 180, 420, 420) > 800; }));
    Step(window, c, "professions");
    for (int i = 0; i < 3; ++i)
        KeyExtended(window, VK_RIGHT);
    ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationProfession() == 4; })) << Heard(servers.Game());
    // Asked for in the chosen chapter, or in none for the
    // player-versus-player card.
    EXPECT_EQ(c.versus ? 0u : 3u, servers.CreationChapter());
    Step(window, c, "profession-4");
    // Each profession asked for came with the outfit's colour again for
    // every piece the wizard shows (the new outfit comes undyed): the
    // head, torso, legs, hands and feet, then both hands' weapons, in one
    // colour while the player has chosen none.
    const std::vector<std::pair<uint32_t, uint32_t>> dyes = servers.CreationDyes();
    EXPECT_EQ(0u, servers.CreationDyeRefusals());
    ASSERT_GE(dyes.size(), 7u) << Heard(servers.Game());
    static const uint32_t kDyedSlots[7] = {4, 2, 3, 6, 5, 0, 1};
    for (size_t i = 0; i < dyes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kDyedSlots[i % 7], dyes[i].first);
        EXPECT_EQ(dyes[0].second, dyes[i].second);
    }
    ASSERT_TRUE(NextPage(vt, window));
    Step(window, c, "sex");
    ASSERT_TRUE(NextPage(vt, window));
    // The appearance page: the preview wears the fourth profession's tall
    // blue hat, over its outfit in the wizard's colour (which may be any);
    // the pickers stand at the sides.
    EXPECT_TRUE(vt.WaitFor([&] { return Count(Capture(window), Blue, 0, 40, 800, 600) > 5000; }));
    Step(window, c, "appearance");
    // A skin colour picked: the picker under the pointer shows its options'
    // heads, then the third option is clicked and the second, so that the
    // last pick changes the look whichever the wizard began with.
    const Shot closed = Capture(window);
    MouseTo(window, kSkinOptionX[1], kSkinOptionY);
    const bool heads = vt.WaitFor([&] {
        const Shot now = Capture(window);
        return std::all_of(std::begin(kSkinOptionX), std::end(kSkinOptionX), [&](int x) {
            return Changed(closed, now, x - kSkinOptionHalf, kSkinOptionY - kSkinOptionHalf, x + kSkinOptionHalf,
                           kSkinOptionY + kSkinOptionHalf) > 300;
        });
    });
    Step(window, c, "skin-options");
    ASSERT_TRUE(heads) << ReadAll(log);
    for (int x : {kSkinOptionX[1], kSkinOptionX[0]}) {
        const Shot before = Capture(window);
        Click(window, x, kSkinOptionY);
        // The selection's highlight moves to the head clicked.
        vt.WaitFor([&] {
            return Changed(before, Capture(window), kSkinPicker[0], kSkinPicker[1], kSkinPicker[2], kSkinPicker[3]) >
                   200;
        });
    }
    Step(window, c, "skin-picked");
    ASSERT_TRUE(NextPage(vt, window));
    Step(window, c, "body");
    ASSERT_TRUE(NextPage(vt, window));
    Step(window, c, "name");

    // A name one of the map's players has: refused by the server, its
    // text shown in a dialog over the page.
    Click(window, kNameFieldX, kNameFieldY);
    Type(window, kTryTakenName);
    const Shot typed = Step(window, c, "name-typed");
    ASSERT_TRUE(ClickCreate(vt, window));
    ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationRefusals() == 1; })) << Heard(servers.Game());
    EXPECT_TRUE(vt.WaitFor([&] { return Changed(typed, Capture(window), 250, 230, 550, 360) > 5000; }));
    Step(window, c, "name-taken");
    Key(window, VK_RETURN);
    for (size_t i = 0; i < wcslen(kTryTakenName); ++i)
        Key(window, VK_BACK);
    Type(window, c.character);
    Step(window, c, "name-again");
    ASSERT_TRUE(ClickCreate(vt, window));

    // Created and played at once: the play names it, and the game server
    // enters it with the key the play gave, on the first map.
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= 1; }, 60))
        << Heard(servers.Auth()) << Heard(servers.Game()) << ReadAll(log);
    vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") >= 1; });
    Step(window, c, "map");
    EXPECT_EQ(1u, servers.CreationRefusals());
    // Made with the look chosen: the fourth profession, the third
    // chapter's set, the skin colour picked last.
    const uint32_t look = servers.CreatedAppearance();
    EXPECT_EQ(4u, Profession(look));
    EXPECT_EQ(2u, AppearanceSet(look));
    EXPECT_EQ(kSetTwoSkinBase + 1, Skin(look));
    const std::vector<AuthMessage> heard = servers.Auth().Messages();
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [&](const AuthMessage& m) {
        return m.id == 10 && m.Text(8, 20) == c.character;
    })) << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << Heard(servers.Game());
    const TryWhere entered = servers.Where();
    EXPECT_EQ(kTryMap, entered.map);
    EXPECT_EQ(std::wstring(c.character), entered.character);
    const std::vector<std::wstring> made = servers.Characters();
    ASSERT_EQ(3u, made.size());
    EXPECT_NE(made.end(), std::find(made.begin(), made.end(), std::wstring(c.character)));

    // Back on the select screen: the character's summary goes to the
    // account server, and the strip shows it in the third place, chosen.
    ASSERT_TRUE(OpenLeave(vt, window)) << ReadAll(log);
    Click(window, kCharacterSelectX, kButtonsY);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("UiPregame: the character select screen") == 2; }))
        << ReadAll(log);
    const bool shown = vt.WaitFor([&] { return NewCharacterChosenInTheThirdPlace(Capture(window)); });
    Step(window, c, "select-again");
    ASSERT_TRUE(shown) << Heard(servers.Auth()) << ReadAll(log);
    // Each character in its own place, the new one where it was made,
    // whichever way its name sorts among the others'.
    EXPECT_TRUE(PlaceHolds(vt, window, (kStripCards[0][0] + kStripCards[0][1]) / 2, kThirdCardY, kTryCharacters[0]));
    EXPECT_TRUE(PlaceHolds(vt, window, (kStripCards[1][0] + kStripCards[1][1]) / 2, kThirdCardY, kTryCharacters[1]));
    EXPECT_TRUE(PlaceHolds(vt, window, kThirdCardX, kThirdCardY, c.character)) << ReadAll(dump);
    const Shot three = Step(window, c, "places");
    const std::vector<AuthMessage> stored = servers.Auth().Messages();
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const AuthMessage& m) {
        return m.id == 9 && m.Text(8, 20) == c.character;
    })) << Heard(servers.Auth());
    EXPECT_EQ(std::string::npos, ReadAll(log).find("UiGameSummaryStore():")) << ReadAll(log);

    // Deleted: its place chosen (above), its name typed into the delete
    // dialog, then the dialog's Delete; the account keeps its two, and the
    // third place is free again.
    Click(window, kSelectDeleteX, kSelectButtonsY);
    EXPECT_TRUE(vt.WaitFor([&] { return Changed(three, Capture(window), 250, 200, 550, 400) > 5000; }));
    Type(window, c.character);
    Step(window, c, "delete");
    Click(window, kDialogDeleteX, kDialogDeleteY);
    EXPECT_TRUE(vt.WaitFor([&] { return servers.Characters().size() == 2; })) << Heard(servers.Auth());
    const std::vector<std::wstring> left = servers.Characters();
    EXPECT_EQ(left.end(), std::find(left.begin(), left.end(), std::wstring(c.character)));
    EXPECT_TRUE(vt.WaitFor([&] { return ThirdPlaceEmpty(Capture(window)); }));
    Step(window, c, "deleted");

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

// Every profession the wizard offers is made on the servers: from a free
// place, the role-playing card and a chapter that offers it (the last, or
// the second for its own two), the profession chosen with the arrow keys
// and set by the game server, the pages through to the name, and Create.
// The game server makes the character of that profession (each has its
// body) with no refusal, and the account keeps it in its file: servers
// started again on the file hold it with its summary.
struct ProfessionCase {
    uint32_t profession;
    uint32_t chapter;  // the chapter page's choice
    // Arrow keys from the first profession's card: the chapter's cards are
    // the professions of no chapter (1 to 6), then its own two (the
    // second's 7 and 8, the last's 9 and 10).
    int steps;
    const wchar_t* name;
};
const ProfessionCase kProfessionCases[] = {
    {1, 3, 0, L"Tess Knight"},  {2, 3, 1, L"Tess Warden"}, {3, 3, 2, L"Tess Smith"},   {4, 3, 3, L"Tess Mystic"},
    {5, 3, 4, L"Tess Seer"},    {6, 3, 5, L"Tess Tinker"}, {7, 2, 6, L"Tess Rover"},   {8, 2, 7, L"Tess Scribe"},
    {9, 3, 6, L"Tess Bard"},    {10, 3, 7, L"Tess Falconer"},
};

class TryCreationOfEach : public TryCreation, public testing::WithParamInterface<ProfessionCase> {
protected:
    void SetUp() override {
        TryCreation::SetUp();
        wchar_t folder[MAX_PATH];
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
        account = std::wstring(folder) + L"VtTryCreationOfEach-" + std::to_wstring(GetCurrentProcessId()) + L".dat";
        DeleteFileW(account.c_str());
    }
    void TearDown() override {
        DeleteFileW(account.c_str());
        TryCreation::TearDown();
    }
    std::wstring account;
};

TEST_P(TryCreationOfEach, IsMadeAndKept) {
    const ProfessionCase& c = GetParam();
    const std::string tag = "profession-" + std::to_string(c.profession);
    const CreationCase shots = {tag.c_str(), kRolePlayingCardX, false, c.name};
    servers.KeepAccount(account);
    servers.SetExtraSlots(1);
    std::unique_ptr<Client> started;
    HWND window = LoggedIn(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(vt.WaitFor([&] { return PortraitsUp(Capture(window)); })) << ReadAll(log);
    const Shot two = Capture(window);
    Click(window, kThirdCardX, kThirdCardY);
    vt.WaitFor([&] { return Changed(two, Capture(window), 0, 0, 800, 440) > 2000; });
    Click(window, kSelectCreateX, kSelectButtonsY);
    ASSERT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Count(now, Greenish, 40, 140, 360, 460) > 3000 && Count(now, Reddish, 440, 140, 760, 460) > 3000;
    })) << ReadAll(log);
    Click(window, kRolePlayingCardX, kCardY);
    Click(window, kRolePlayingCardX, kCardY);
    ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationProfession() == 1 && servers.CreationChapter() == 3; }))
        << Heard(servers.Game());
    // The second chapter is the last's left neighbour on the chapter page;
    // choosing it asks for its first profession again.
    if (c.chapter == 2) {
        KeyExtended(window, VK_LEFT);
        ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationChapter() == 2; })) << Heard(servers.Game());
    }
    Step(window, shots, "chapter");
    ASSERT_TRUE(NextPage(vt, window));
    // One card at a time, each set by the game server before the next, so
    // that no key comes while the wizard waits for the server's answer.
    for (int i = 1; i <= c.steps; ++i) {
        KeyExtended(window, VK_RIGHT);
        const uint32_t next = i <= 5 ? uint32_t(i + 1) : (c.chapter == 3 ? 9u : 7u) + uint32_t(i - 6);
        ASSERT_TRUE(vt.WaitFor([&] { return servers.CreationProfession() == next; })) << i << Heard(servers.Game());
    }
    EXPECT_EQ(c.profession, servers.CreationProfession());
    EXPECT_EQ(c.chapter, servers.CreationChapter());
    Step(window, shots, "profession");
    for (const char* page : {"sex", "appearance", "body", "name"}) {
        ASSERT_TRUE(NextPage(vt, window)) << page;
        Step(window, shots, page);
    }
    Click(window, kNameFieldX, kNameFieldY);
    Type(window, c.name);
    ASSERT_TRUE(ClickCreate(vt, window));
    ASSERT_TRUE(vt.WaitFor([&] {
        const std::vector<std::wstring> made = servers.Characters();
        return std::find(made.begin(), made.end(), std::wstring(c.name)) != made.end();
    })) << Heard(servers.Game()) << ReadAll(log);
    EXPECT_EQ(0u, servers.CreationRefusals()) << Heard(servers.Game());
    EXPECT_EQ(c.profession, Profession(servers.CreatedAppearance()));
    // Played at once: it enters the first map.
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= 1; }, 60))
        << Heard(servers.Auth()) << Heard(servers.Game()) << ReadAll(log);
    EXPECT_EQ(std::wstring(c.name), servers.Where().character);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);

    // Servers started again on the account's file hold the character as
    // the first servers do.
    const std::vector<uint8_t> summary = servers.StoredSummary(c.name);
    ASSERT_FALSE(summary.empty());
    TryServers again{range | 4, range | 5};
    EXPECT_TRUE(again.KeepAccount(account));
    EXPECT_EQ(servers.Characters(), again.Characters());
    EXPECT_EQ(summary, again.StoredSummary(c.name));
}

INSTANTIATE_TEST_SUITE_P(Professions, TryCreationOfEach, testing::ValuesIn(kProfessionCases),
                         [](const testing::TestParamInfo<ProfessionCase>& info) {
                             return "profession_" + std::to_string(info.param.profession);
                         });

TEST_F(TryCreation, WithTheRolePlayingCard) {
    CreatedPlayedAndDeleted({"role-playing", kRolePlayingCardX, false, L"Abel Stone"});
}

TEST_F(TryCreation, WithTheVersusCard) {
    // A name between the account's two: its place is not its name's turn.
    CreatedPlayedAndDeleted({"versus", kVersusCardX, true, L"Lena Brook"});
}

}  // namespace
