#include "TestMachineLock.h"
#include "ConstFont.h"
#include "File.h"
#include "FontGlyphWriter.h"
#include "MapData.h"
#include "Mp3Api.h"
#include "PathChunk.h"
#include "Riff.h"
#include "TryContent.h"
#include "TryCharacterArt.h"
#include "SummaryDataWriter.h"
#include "TestPng.h"
#include "TryServers.h"
#include "TryDrive.h"
#include "TryClient.h"
#include "TryFrames.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shlobj.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The whole client on one machine: Vt.exe itself started against the try
// servers, driven by input posted to its window as a user's keys and clicks
// arrive, and checked by what it exposes to a watcher (its log, which names
// the screens it shows), by what the servers heard and by a few facts of
// each step's picture. Every step's picture is kept beside the test as
// TryPath-<n>-<step>.png, each test's client log as TryPath-<test>.log.
namespace {

using namespace TryWatch;
// The light of a figure below is an overload of the interface's light.
using TryWatch::Light;

class TryPath : public TryClientTest {
protected:
    TryPath() : TryClientTest("TryPath") {}
};

// The login page's fields inside, and its labels, a cream of warm white.
bool FieldInk(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r <= 0x14 && g <= 0x18 && b >= 0x10 && b <= 0x1C;
}
bool LabelInk(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 200 && g > 190 && b > 120 && r > b + 30;
}

// How many squares of 16 by 16 pixels of the rectangle hold a pixel that
// differs between two pictures of one size: a figure moving changes a few
// squares, the whole view changing nearly all of them.
uint32_t SquaresChanged(const Shot& a, const Shot& b, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint32_t squares = 0;
    for (uint32_t y = y0; y < y1; y += 16)
        for (uint32_t x = x0; x < x1; x += 16)
            squares += Changed(a, b, x, y, std::min(x + 16, x1), std::min(y + 16, y1)) != 0;
    return squares;
}

// The lake's shore, the sand's warm browns in any light.
bool Sand(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 100 && r > g + 8 && g > b + 8;
}
// The lake's still water, a pale mirror of the sky: light, blue over red.
bool Water(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::min({r, g, b}) > 150 && b >= r + 16;
}
// The first character's parts drawn whole, its tabard, face and shoulder
// pads: while a part fades in after its files arrive, the scene's dusk
// shows through it and dims it below these.
bool OpaqueRed(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 195 && g < 80 && b < 80;
}
bool OpaqueSkin(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 225 && g > 190 && b > 130 && r > b + 40;
}
bool OpaqueWhite(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 225 && g > 232 && b > 245;
}
// Lit skin, the faces' colour.
bool Skin(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 200 && g > 150 && b > 110 && r > b + 40;
}
// The boulders' stone in any light: a grey a little cool, neither the
// sky's pale haze nor the sand's warm browns nor the model layer's white.
bool Stone(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    const int high = std::max({r, g, b}), low = std::min({r, g, b});
    return high - low < 24 && high > 40 && high < 200 && b >= r;
}
// Darker than any of the map's sky.
bool Dim(uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) < 0x80; }
// The loading screen's night sky: dark, blue over the other channels.
bool Night(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b < 0x70 && b > g + 12 && b > r + 8;
}
// A red, however lit: the tabard under a light stays red over its greys.
bool Reddish(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > g + 50 && r > b + 50;
}
// A figure's own pixels in a picture of the map: neither the meadow, nor
// the sand round the lake, nor the pale water and sky behind.
bool FigurePixel(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    if (g > r + 16 && g > b + 16)
        return false;
    if (r > 180 && g > 180 && b > 180)
        return false;
    return !(r > b + 30 && g > b + 15 && r < g + 60);
}
// The sum of the channels of the rectangle's pixels that show a figure in
// the picture `figures` (one standing still): how light that figure is
// drawn in `shot`, whatever the ground behind it.
uint64_t Light(const Shot& shot, const Shot& figures, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint64_t sum = 0;
    for (uint32_t y = y0; y < y1 && y < shot.height && y < figures.height; ++y)
        for (uint32_t x = x0; x < x1 && x < shot.width && x < figures.width; ++x) {
            if (!FigurePixel(figures.At(x, y)))
                continue;
            const uint32_t p = shot.At(x, y);
            sum += (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF);
        }
    return sum;
}
// Where the map's first picture shows the player standing left of the
// middle (the others stand still; only the last walks).
constexpr uint32_t kHovered[2] = {312, 270};
// Pixels of the rectangle that are not the meadow's green in one picture
// and are in the other: where a figure standing on the ground changed its
// outline.
uint32_t OutlineChanged(const Shot& a, const Shot& b, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    auto figure = [](uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), bl = int(p & 0xFF);
        return !(g > r + 16 && g > bl + 16);
    };
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1 && y < a.height && y < b.height; ++y)
        for (uint32_t x = x0; x < x1 && x < a.width && x < b.width; ++x)
            n += figure(a.At(x, y)) != figure(b.At(x, y));
    return n;
}

// Pixels of the rectangle that differ (by more than 3 in a channel) from
// the first pixel of their row: the sky's rows are each one colour, and a
// picture over it (a fading loading screen's logo) breaks them.
uint32_t OffRowColour(const Shot& shot, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1 && y < shot.height; ++y)
        for (uint32_t x = x0 + 1; x < x1 && x < shot.width; ++x) {
            const uint32_t a = shot.At(x0, y), b = shot.At(x, y);
            for (int shift : {16, 8, 0})
                if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 3) {
                    ++n;
                    break;
                }
        }
    return n;
}

// Waits (bounded) until the client has drawn a frame begun after the call,
// as its frame tree's count of frames drawn tells: past the count of the
// first tree written since (whose frame may have begun before).
void FrameDrawn(const std::wstring& dump) {
    const uint32_t before = TryFrames::ReadHead(dump).drawn;
    uint32_t since = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30 * Client::kHangSlack);
    while (std::chrono::steady_clock::now() < end) {
        const uint32_t drawn = TryFrames::ReadHead(dump).drawn;
        if (!since && drawn > before)
            since = drawn;
        else if (since && drawn > since)
            return;
        Sleep(50);
    }
}

// Waits (bounded) until the ground below the middle, right of the chat
// window, stays the same over a quarter second: the camera, which follows
// the own character, has come to rest. On a busy machine the client may
// draw no frame in a quarter second, and two pictures of one frame are
// alike however the camera moves: given the client's frame tree, the
// second picture waits for a frame drawn after the first as well.
void Settle(HWND window, const std::wstring& dump = {}) {
    for (uint32_t tries = 0; tries < 40; ++tries) {
        Shot a = Capture(window);
        Sleep(250);
        if (!dump.empty())
            FrameDrawn(dump);
        if (Changed(a, Capture(window), 400, 440, a.width, 560) == 0)
            return;
    }
}

// Where the client has its own character: a short step forward makes it
// tell the game server the point the step starts from (the first word pair
// of its steering message 0x43). The client reads the keys held as it draws
// a frame, and a key let go before the next frame makes no step: the key
// is held a third of a second, and on until the step is heard (bounded).
// False when no step was heard.
bool ClientPosition(TryServers& servers, HWND window, float* x, float* y, const std::wstring& dump = {}) {
    const size_t before = servers.Game().Messages().size();
    Front(window);
    KeyDown('W');
    Sleep(300);
    bool heard = servers.Game().WaitUntil([&] {
        std::vector<AuthMessage> all = servers.Game().Messages();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].id == 0x43) {
                *x = Float(all[i].U32(0));
                *y = Float(all[i].U32(1));
                return true;
            }
        return false;
    });
    KeyUp('W');
    Settle(window, dump);
    return heard;
}

// The chosen character on the select screen's scene drawn whole: its
// tabard, face and shoulder pads opaque.
bool StandsWhole(const Shot& shot) {
    return Count(shot, OpaqueRed, 0, 40, 800, 430) > 10000 && Count(shot, OpaqueSkin, 0, 40, 800, 430) > 3000 &&
           Count(shot, OpaqueWhite, 0, 40, 800, 430) > 3000;
}

// The select screen at rest: the chosen character whole and both
// portraits up in the strip, as tall in two pictures a quarter of a second
// apart, but for a row the figures' idle may move.
bool SelectSettled(HWND window) {
    const Shot before = Capture(window);
    Sleep(250);
    const Shot now = Capture(window);
    auto alike = [](uint32_t a, uint32_t b) { return a + 1 >= b && b + 1 >= a; };
    return StandsWhole(now) && PortraitsUp(now) && alike(StripRows(before, Red), StripRows(now, Red)) &&
           alike(StripRows(before, Bluish), StripRows(now, Bluish));
}

// The steps past the login screen at which the user may close the window.
enum class CloseAt { kSelect, kLoading, kMap, kWorldMap, kChat, kStartMenu };


// Drives a client that shows its login screen to the step, the shortest way
// a user would: the account typed, the first character played (with the
// game server holding the map entry back for the loading screen), then the
// map's key, the chat line or the start menu's button. False, with the
// failure recorded, when a step was not reached.
bool DriveTo(Client& vt, TryServers& servers, HWND window, CloseAt at, const std::wstring& log) {
    if (!LogIn(vt, servers, window, log))
        return false;
    if (!vt.WaitFor([&] { return PortraitsUp(Capture(window)); })) {
        ADD_FAILURE() << "the select screen's portraits did not come up";
        return false;
    }
    if (at == CloseAt::kSelect)
        return true;
    servers.HoldEntry(at == CloseAt::kLoading);
    Click(window, 720, 572);
    if (at == CloseAt::kLoading) {
        if (!vt.WaitForLog("UiGame: child 0 shown") ||
            !servers.Game().WaitUntil([&] { return servers.Game().Established(); })) {
            ADD_FAILURE() << "no loading screen\n" << Heard(servers.Game()) << ReadAll(log);
            return false;
        }
        return true;
    }
    if (!vt.WaitForLog("GmView: the map's first frame", 60)) {
        ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
        return false;
    }
    // The own character in the middle of the view on the meadow.
    if (!vt.WaitFor([&] {
            const Shot shot = Capture(window);
            return Count(shot, Red, 340, 220, 460, 440) > 500 && Count(shot, Meadow, 100, 470, 300, 540) > 7000;
        })) {
        ADD_FAILURE() << "the map is not drawn around the character";
        return false;
    }
    switch (at) {
    case CloseAt::kWorldMap:
        // Open, its frame leaves the view's left edge black.
        Key(window, 'M');
        if (!vt.WaitFor([&] { return Capture(window).Colours(0, 0, 120, 600) == 1; })) {
            ADD_FAILURE() << "the world map did not open";
            return false;
        }
        break;
    case CloseAt::kChat:
        Key(window, VK_RETURN);
        Sleep(300);
        Type(window, L"hello there");
        if (!vt.WaitFor([&] { return Count(Capture(window), Light, 8, 512, 208, 534) > 50; })) {
            ADD_FAILURE() << "the chat line shows no text";
            return false;
        }
        break;
    case CloseAt::kStartMenu:
        Click(window, 50, 580);
        if (!vt.WaitFor([&] { return Count(Capture(window), Meadow, 40, 260, 160, 520) < 100; })) {
            ADD_FAILURE() << "the start menu did not open";
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

// Drives a client on its login screen onto the map, as DriveTo does, and
// waits until the loading screen has faded out over it: the strip where
// its bar and dark band lay steady and as light as the sky (bounded), the
// view then at rest. False, with the failure recorded, when the map did not
// come.
bool StandsOnTheMap(Client& vt, TryServers& servers, HWND window, const std::wstring& log,
                    const std::wstring& dump = {}) {
    if (!DriveTo(vt, servers, window, CloseAt::kMap, log))
        return false;
    if (!vt.WaitForLog("LdFrame: the loading screen is gone")) {
        ADD_FAILURE() << "the loading screen stays\n" << ReadAll(log);
        return false;
    }
    vt.WaitFor([&] {
        const Shot a = Capture(window);
        Sleep(300);
        return Changed(a, Capture(window), 80, 0, 640, 44) == 0 && Count(a, Dim, 80, 0, 640, 44) == 0;
    });
    Settle(window, dump);
    return true;
}

// The first start: the login screen, the select screen, the loading
// screen held up and the map drawn round the own character, another
// player outlined under the pointer.
TEST_F(TryPath, FromTheFirstStartToTheMap) {
    DeleteFileW(Archive().c_str());
    DeleteFileW(log.c_str());
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers(range | 2, range | 3);
    ASSERT_TRUE(Prepare(servers, client, portal, log));
    const auto started = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // Wine here has no sound device, with which the client turns sound off
    // and reads no sound file; "-mute" gives it the device that decodes and
    // plays to no output, so that its sound files are read as a player's.
    Client vt(servers.Command(client, L"-windowed -mute"), log);
    ASSERT_TRUE(vt.Started());

    // The start: the download's splash, then the game window on the login
    // screen.
    HWND window = vt.LoginScreen();
    ASSERT_NE(nullptr, window) << ReadAll(log);
    printf("The login screen after %.1f s\n", seconds());
    // The picture once the small controls' art is drawn (a bounded wait;
    // the checks below say what is missing).
    vt.WaitFor([&] { return LoginDrawn(Capture(window)); });
    Shot login = Picture(window, "login");
    ASSERT_GT(login.width, 0u);
    // The small controls at the left and the "Remember account" box show
    // their bronze-edged boxes, not black squares where art is missing:
    // the message of the day's expand buttons, the interface toggle and
    // the check box.
    EXPECT_GT(Count(login, Bronze, 16, 100, 36, 192), 80u);
    // The message of the day at the upper left shows its first entry open:
    // the entry's text is drawn under its header.
    EXPECT_GT(login.Colours(36, 68, 300, 98), 8u);
    EXPECT_GT(Count(login, Bronze, 16, 512, 42, 538), 30u);
    EXPECT_GT(Count(login, Bronze, 386, 263, 406, 283), 30u);
    // The login dialog's fields and buttons stay inside its panel: the
    // panel's bronze right edge (x 545) shows on every row between its
    // corners, none covered by a field or Log In.
    for (uint32_t y = 240; y < 460; ++y)
        if (Count(login, Bronze, 543, y, 549, y + 1) == 0) {
            ADD_FAILURE() << "the login panel's right edge is covered at y " << y;
            break;
        }
    // Each of its three fields (the account, the password and the
    // character to play, found by their dark boxes) has its label at its
    // left in the labels' cream.
    std::vector<std::pair<uint32_t, uint32_t>> fields;  // rows, first to last
    for (uint32_t y = 230; y < 440; ++y) {
        if (Count(login, FieldInk, 400, y, 500, y + 1) < 90)
            continue;
        if (!fields.empty() && fields.back().second + 1 == y)
            fields.back().second = y;
        else
            fields.push_back({y, y});
    }
    EXPECT_EQ(3u, fields.size());
    for (const auto& [top, bottom] : fields) {
        SCOPED_TRACE(top);
        EXPECT_GT(Count(login, LabelInk, 305, top - 2, 385, bottom + 3), 30u);
    }

    // The account and password typed into the login dialog's fields, each
    // clicked first, then Enter. Places are the layout's, in a window of
    // 800 x 600.
    Click(window, 450, 253);
    Type(window, kTryAccount);
    Click(window, 450, 302);
    Type(window, kTryPassword);
    vt.WaitFor([&] { return Capture(window).Colours(395, 243, 520, 262) > 4; });
    Shot typed = Picture(window, "login-typed");
    // The account field (right of its label) shows the typed account: it
    // was empty before, and now holds the glyphs' colours.
    EXPECT_LE(login.Colours(395, 247, 520, 259), 2u);
    EXPECT_GT(typed.Colours(395, 247, 520, 259), 4u);
    Key(window, VK_RETURN);
    ASSERT_TRUE(servers.Auth().WaitForId(56)) << Heard(servers.Auth()) << ReadAll(log);
    ASSERT_TRUE(vt.WaitForLog("UiPregame: the character select screen")) << ReadAll(log);
    // The scene dresses the characters as their files arrive, and each part
    // whose files came after its first frame fades in over 0.4 s: the
    // picture is taken once the chosen one stands there whole and both
    // portraits have flipped up in the strip, the cards no longer turning:
    // as tall in two pictures a quarter of a second apart, but for a row
    // the figures' idle may move (a bounded wait; the checks below say what
    // is missing when it runs out).
    auto settled = [&] { return SelectSettled(window); };
    vt.WaitFor(settled);
    Shot select = Picture(window, "select");
    // The title and the chosen character's name are drawn (the title's
    // first word over the scene's even dusk, left of the pillar).
    EXPECT_GT(select.Colours(70, 23, 120, 42), 4u);
    EXPECT_GT(select.Colours(545, 100, 700, 125), 4u);
    // The chosen character (the first profession's, in red) stands on the
    // scene; the strip's portraits below show both characters, the second
    // in blue.
    EXPECT_GT(Count(select, Red, 0, 40, 800, 430), 2000u);
    // Drawn whole, not translucent over the scene.
    EXPECT_TRUE(StandsWhole(select)) << Count(select, OpaqueRed, 0, 40, 800, 430) << " tabard, "
                               << Count(select, OpaqueSkin, 0, 40, 800, 430) << " face, "
                               << Count(select, OpaqueWhite, 0, 40, 800, 430) << " shoulder pixels drawn whole";
    EXPECT_LT(Count(select, Blue, 0, 40, 800, 430), 200u);
    EXPECT_TRUE(PortraitsUp(select)) << StripRows(select, Red) << " and " << StripRows(select, Bluish)
                                     << " rows of the portraits";
    // The strip lies on its band, not on black: between the portraits and
    // the buttons below them nearly every pixel shows it.
    EXPECT_GT(Count(select, NotBlack, 120, 520, 320, 560), 200u * 40 * 9 / 10);
    // The portraits stand in their cards' bronze frames on the map's land,
    // not on black squares.
    EXPECT_GT(Count(select, NotBlack, 300, 440, 500, 540), 200u * 100 * 97 / 100);
    // The second portrait chosen: the scene shows the second character, a
    // different one, with its name; the first chosen again before play.
    Click(window, 437, 488);
    // The camera moves to the new character's height: the picture waits for
    // its face above the strip.
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Count(now, Blue, 0, 40, 800, 430) > 2000 && Count(now, Red, 0, 40, 800, 430) < 200 &&
               Count(now, Skin, 0, 40, 800, 430) > 3000;
    });
    Shot second = Picture(window, "select-second");
    EXPECT_GT(Count(second, Blue, 0, 40, 800, 430), 2000u);
    EXPECT_LT(Count(second, Red, 0, 40, 800, 430), 200u);
    // Framed by what its parts fill, the second character shows its face
    // above the strip, not just the top of its hat.
    EXPECT_GT(Count(second, Skin, 0, 40, 800, 430), 3000u);
    EXPECT_GT(Changed(select, second, 545, 100, 700, 125), 40u);
    Click(window, 362, 488);
    EXPECT_TRUE(vt.WaitFor([&] { return Count(Capture(window), Red, 0, 40, 800, 430) > 2000; }));

    // Play: the character the login chose is the one shown, so the travel
    // goes to the game server at once, which enters the character into its
    // map (once the loading screen's picture is taken).
    servers.HoldEntry(true);
    Click(window, 720, 572);
    Sleep(500);
    Picture(window, "play");
    ASSERT_TRUE(servers.Auth().WaitUntil([&] {
        for (uint32_t id : servers.Auth().Ids())
            if (id == 37 || id == 41)
                return true;
        return false;
    })) << Heard(servers.Auth()) << ReadAll(log);
    ASSERT_TRUE(vt.WaitForLog("UiGame: child 0 shown")) << Heard(servers.Auth()) << ReadAll(log);
    // The login's own character is played without a play request, and the
    // game connection's hello carries the key the login gave for it (game
    // key 2): the game server takes no other.
    servers.Game().WaitUntil([&] { return servers.Game().Connections() > 0; });
    const std::vector<uint32_t> toPlay = servers.Auth().Ids();
    EXPECT_EQ(toPlay.end(), std::find(toPlay.begin(), toPlay.end(), 10u))
        << "a play request for the login's character\n" << Heard(servers.Auth());
    EXPECT_EQ(0u, servers.HellosWithoutKey()) << "a game connection's hello without the played character's key";
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Game().Established(); }))
        << Heard(servers.Auth()) << Heard(servers.Game()) << ReadAll(log);
    // The loading screen, held up until its picture is taken: the map's
    // backdrop (a night sky, blue-violet, over most of the screen below the
    // logo), the logo's gold name on its strip and the progress bar in its
    // bronze frame.
    Sleep(500);
    Shot loading = Picture(window, "loading");
    servers.HoldEntry(false);
    EXPECT_GT(Count(loading, Night, 0, 100, 800, 250), 800u * 150u * 9 / 10);
    EXPECT_GT(Count(loading, Bronze, 250, 40, 550, 80), 500u);
    EXPECT_GT(Count(loading, Bronze, 70, 4, 730, 32), 800u);
    ASSERT_TRUE(vt.WaitForLog("UiGame: child 6 shown")) << Heard(servers.Game()) << ReadAll(log);
    printf("The map after %.1f s (%zu files fetched)\n", seconds(), servers.Files().FilesSent().size());
    // The picture once the world is drawn and the own character stands in
    // it (a bounded wait; the checks below say what is missing).
    // The red looked for is the own character's on the map's ground, in
    // pictures a second long: while the map comes up the window may still
    // show the select screen's red one, or a picture of both, and the
    // characters' bodies are built a little after the map's first frame.
    vt.WaitForLog("GmView: the map's first frame");
    auto standsOnTheMap = [&] {
        const Shot shot = Capture(window);
        return Count(shot, Red, 340, 220, 460, 440) > 500 && Count(shot, Meadow, 100, 470, 300, 540) > 7000;
    };
    vt.WaitFor([&] {
        for (int k = 0; k < 5; ++k) {
            if (!standsOnTheMap())
                return false;
            Sleep(200);
        }
        return true;
    });
    Sleep(500);
    // The loading screen fades out over the world once the character is
    // in: the picture waits until nothing of it is left, the strip where
    // its bar and dark band lay steady and as light as the sky (bounded).
    vt.WaitFor([&] {
        const Shot a = Capture(window);
        Sleep(300);
        return Changed(a, Capture(window), 80, 0, 640, 44) == 0 && Count(a, Dim, 80, 0, 640, 44) == 0;
    });
    Shot map = Picture(window, "map");
    // The map's path maps, grown by the client from the shipped seed as it
    // converted the map, are the ones the map's checksum describes: the map
    // flags that follow the entry find them in step with the server's.
    EXPECT_FALSE(vt.LogHas("Client pathing data out of sync")) << ReadAll(log);
    // The world is drawn around the character: not one flat colour.
    EXPECT_GT(map.Colours(0, 0, map.width, map.height), 1u);
    // The ground below the horizon is the map's meadow texture, lit: its
    // greens in many shades (squares, specks, slopes turned from the sun)
    // over nearly all of the lower half, no flat colour in their place.
    uint32_t meadow = 0, area = 0;
    for (uint32_t y = map.height / 2; y < map.height - 40; ++y)
        for (uint32_t x = 100; x + 100 < map.width; ++x, ++area) {
            const uint32_t p = map.At(x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            meadow += g > r + 16 && g > b + 16;
        }
    EXPECT_GT(meadow, area * 8 / 10) << meadow << " of " << area;
    // Ahead, between the near meadow and the horizon, the lake: its shore
    // and bed of sand (the ground's second texture, laid over the meadow
    // there) round water that mirrors the sky.
    EXPECT_GT(Count(map, Sand, 0, 200, map.width, 360), 20000u);
    EXPECT_GT(Count(map, Water, 100, 220, 700, 320), 2000u);
    // On the shore to the right of the lake the nearest boulder stands in
    // its stone, lit and shaded: many greys over its faces, none of them
    // the white of the model layer's stand-in for a model with nothing to
    // draw.
    std::set<uint32_t> greys;
    uint32_t stone = 0, blank = 0;
    for (uint32_t y = 150; y < 240; ++y)
        for (uint32_t x = 720; x < map.width; ++x) {
            const uint32_t p = map.At(x, y);
            if (Stone(p)) {
                ++stone;
                greys.insert(p);
            }
            blank += (p & 0xF8F8F8) == 0xF8F8F8;
        }
    EXPECT_GT(stone, 2000u);
    EXPECT_GT(greys.size(), 100u);
    EXPECT_EQ(0u, blank);
    // No one stands there as the model layer's white stand-in for a model
    // it has no file of: the other players are players, built from their
    // records, whatever art the content holds for them. (A stand-in where
    // one of them stands would fill some 5000 pixels; the players' steel and
    // silver, lit by sun and sky, reach white on some 2000.)
    uint32_t white = 0;
    for (uint32_t y = 0; y < map.height; ++y)
        for (uint32_t x = 0; x < map.width; ++x)
            white += (map.At(x, y) & 0xF8F8F8) == 0xF8F8F8;
    EXPECT_LT(white, map.width * map.height / 100) << white << " white pixels";
    // The compass at the top right shows its rose over its disc: many
    // colours, not one square of a texture it could not find.
    EXPECT_GT(map.Colours(680, 15, 775, 112), 8u);
    EXPECT_GT(map.Colours(100, map.height / 2, map.width - 100, map.height - 40), 16u);
    // The player's own character stands in the middle, its back (the red
    // tabard) to the camera.
    EXPECT_GT(Count(map, Red, 340, 220, 460, 440), 500u);
    // Past the small map's far edge, below the sky, the screen shows the
    // world's fog colour: no band of black between the ground and the sky.
    EXPECT_LT(map.width * 100 - Count(map, NotBlack, 0, 130, map.width, 230), 2000u);

    // The pointer over the player standing left of the middle: the client
    // outlines the agent under it with the content's outline effect, which
    // lights the figure. It finds that effect in the effect file (nothing
    // logged), and draws the figure lit, never as the white wireframe that
    // stands for an effect it lacks. Lit, the figure's pixels are half
    // again as light (the pauldrons' white can grow no lighter): a third
    // more at the least.
    const uint32_t x0 = kHovered[0] - 30, y0 = kHovered[1] - 60, x1 = kHovered[0] + 30, y1 = kHovered[1] + 60;
    const uint64_t before = Light(map, map, x0, y0, x1, y1);
    Front(window);
    MouseTo(window, kHovered[0], kHovered[1]);
    vt.WaitFor([&] { return Light(Capture(window), map, x0, y0, x1, y1) > before * 4 / 3; });
    Shot hovered = Picture(window, "hovered");
    EXPECT_FALSE(vt.LogHas("ModelEffectsInitialize() failed")) << ReadAll(log);
    EXPECT_FALSE(vt.LogHas("no effect found")) << ReadAll(log);
    const uint64_t after = Light(hovered, map, x0, y0, x1, y1);
    EXPECT_GT(after, before * 4 / 3) << before << " -> " << after;
    const uint32_t red = Count(map, Reddish, x0, y0, x1, y1), litRed = Count(hovered, Reddish, x0, y0, x1, y1);
    EXPECT_GT(litRed, red / 2) << red << " -> " << litRed;
    // The pointer off him: his outline goes (before the walk's pictures,
    // whose rectangle he borders).
    MouseTo(window, 560, 500);
    EXPECT_TRUE(vt.WaitFor([&] { return Light(Capture(window), map, x0, y0, x1, y1) < before * 5 / 4; }));

    // Closing the window ends the client cleanly.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
}

// On the map, from where the first start leaves the character: it walks
// and stops where the server has it, the sound's files are found, a chat
// line goes out and comes back, a click on the ground sends it there, and
// the world map opens and closes. A first run: the map's files, the
// footstep among them, are fetched.
TEST_F(TryPath, WalksChatsGoesWhereClickedAndOpensTheWorldMap) {
    DeleteFileW(Archive().c_str());
    DeleteFileW(log.c_str());
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers(range | 2, range | 3);
    ASSERT_TRUE(Prepare(servers, client, portal, log));
    // The client's frame tree, whose count of frames drawn tells when the
    // view has had the time to move.
    const std::wstring dump = log.substr(0, log.size() - 4) + L"-frames.txt";
    DeleteFileW(dump.c_str());
    SetEnvironmentVariableW(L"VT_FRAME_DUMP", dump.c_str());
    // "-mute": the sound device that decodes and plays to no output, as in
    // the first start, so that the sound files are read.
    Client vt(servers.Command(client, L"-windowed -mute"), log);
    SetEnvironmentVariableW(L"VT_FRAME_DUMP", nullptr);
    ASSERT_TRUE(vt.Started());
    HWND window = vt.LoginScreen();
    ASSERT_NE(nullptr, window) << ReadAll(log);
    ASSERT_TRUE(StandsOnTheMap(vt, servers, window, log, dump));
    // The pointer where the first start leaves it, off every figure.
    MouseTo(window, 560, 500);

    // Walking: the forward key held for a second and a half; the client
    // tells the game server where its character goes. Meanwhile its legs
    // and arms swing: of pictures taken while it walks, some differ in the
    // character's outline (a few, spaced unevenly, so that no stride
    // length can make them alike).
    const size_t heardBefore = servers.Game().Ids().size();
    Front(window);
    KeyDown('W');
    Sleep(400);
    Shot walking = Picture(window, "walking");
    uint32_t swing = 0;
    for (uint32_t wait : {170u, 230u, 290u}) {
        Sleep(wait);
        swing = std::max(swing, OutlineChanged(walking, Capture(window), 330, 220, 470, 440));
    }
    KeyUp('W');
    EXPECT_GT(swing, 400u);
    Sleep(500);
    Shot walk = Picture(window, "walk");
    // The footprints left on the ground between the camera and the
    // character are its soles' prints, not the black squares of a print
    // without its picture.
    EXPECT_LT(Count(walk, [](uint32_t p) { return !NotBlack(p); }, 250, 420, 550, 560), 60u);
    std::vector<uint32_t> walked = servers.Game().Ids();
    ASSERT_GT(walked.size(), heardBefore) << Heard(servers.Game()) << ReadAll(log);
    // The move (0x43) among what was heard since: the client's own timed
    // messages may come between.
    EXPECT_NE(walked.end(), std::find(walked.begin() + heardBefore, walked.end(), 0x43u)) << Heard(servers.Game());
    // The server moved the character ahead of where it entered (0, 0).
    float x = 0, y = 0;
    servers.PlayerPosition(&x, &y);
    EXPECT_GT(x * x + y * y, 100.0f) << x << ", " << y;
    // The release stops the character where it is: the client tells the
    // server where (0x4D), and the server's character stops there as well.
    // Once the view has come to rest the client's character still stands
    // there, not on its way to the last step's goal far ahead.
    float stopX = 0, stopY = 0;
    ASSERT_TRUE(servers.Game().WaitUntil([&] {
        std::vector<AuthMessage> all = servers.Game().Messages();
        for (size_t i = heardBefore; i < all.size(); ++i)
            if (all[i].id == 0x4D) {
                stopX = Float(all[i].U32(0));
                stopY = Float(all[i].U32(1));
                return true;
            }
        return false;
    })) << Heard(servers.Game());
    EXPECT_GT(stopX * stopX + stopY * stopY, 100.0f) << stopX << ", " << stopY;
    Settle(window, dump);
    servers.PlayerPosition(&x, &y);
    EXPECT_LT(std::hypot(x - stopX, y - stopY), 1.0f)
        << "stopped at " << stopX << ", " << stopY << "; the server has " << x << ", " << y;
    float atX = 0, atY = 0;
    ASSERT_TRUE(ClientPosition(servers, window, &atX, &atY, dump)) << Heard(servers.Game());
    printf("Stopped at %.1f, %.1f; stands at %.1f, %.1f\n", stopX, stopY, atX, atY);
    EXPECT_LT(std::hypot(atX - stopX, atY - stopY), 32.0f)
        << "stopped at " << stopX << ", " << stopY << "; stands at " << atX << ", " << atY;
    // The sound: the login screen's music and the walk's footsteps were
    // found (the footstep fetched from the file server with the map's
    // files). The sound layer logs every file it misses: neither the music
    // nor any sound the try content's own files name (ids 0x00E8xxxx, the
    // skeleton's footstep among them) may be missing.
    const std::vector<uint32_t> sent = servers.ContentSent();
    EXPECT_NE(sent.end(), std::find(sent.begin(), sent.end(), kTryFootstepFileId));
    char music[40];
    snprintf(music, sizeof music, "Sound '%#08x' not found", unsigned(kTryMusicFileId));
    for (const char* missing : {static_cast<const char*>(music), "Sound '0xe8"})
        EXPECT_FALSE(vt.LogHas(missing)) << missing << "\n" << ReadAll(log);

    // Chat: Enter opens the chat line, the typed line goes to the game
    // server on Enter. The camera settles first (bounded: a view that keeps
    // moving fails the checks below).
    for (uint32_t tries = 0; tries < 40; ++tries) {
        Shot a = Capture(window);
        Sleep(250);
        if (Changed(a, Capture(window), 0, 0, a.width, a.height) == 0)
            break;
    }
    Key(window, VK_RETURN);
    Sleep(300);
    Type(window, L"hello there");
    // The line typed shows in the chat line (lower left), then Enter sends
    // it; the echo's picture once a light line has come into the chat log
    // (bounded waits; the checks below say what is missing).
    vt.WaitFor([&] { return Count(Capture(window), Light, 8, 512, 208, 534) > 50; });
    Shot typedLine = Picture(window, "chat-typed");
    Key(window, VK_RETURN);
    const uint32_t lightBefore = Count(typedLine, Light, 8, 390, 336, 515);
    vt.WaitFor([&] { return Count(Capture(window), Light, 8, 390, 336, 515) >= lightBefore + 20; });
    Shot echoed = Picture(window, "chat");
    // Above the horizon the sky's blue, not the fog's grey (the band stops
    // short of the far hills, whose tops rise to about 100 from some of the
    // places the walks end).
    uint32_t sky = 0;
    for (uint32_t y = 20; y < 90; ++y)
        for (uint32_t x = 100; x < 600; ++x) {
            const uint32_t p = echoed.At(x, y);
            sky += int(p & 0xFF) >= int(p >> 16) + 12;
        }
    EXPECT_GT(sky, 500u * 70u * 9 / 10) << sky;
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return !servers.ChatHeard().empty(); }))
        << Heard(servers.Game()) << ReadAll(log);
    // The line goes with its channel's mark first ('!' for the all channel).
    EXPECT_EQ(L"!hello there", servers.ChatHeard()[0]);
    // The server's echo of it is taken: the client keeps the connection,
    // which a message it could not read would have ended.
    Sleep(500);
    EXPECT_TRUE(servers.Game().Established() && !servers.Game().ClientGone()) << Heard(servers.Game());
    // The echoed line is drawn in the chat window's log (its place in the
    // content's form, lower left), while the world beside it stays as it
    // was but for the figures in it: their idle and the walker change a few
    // places each (19-35 of the rectangle's 625 squares of 16 pixels were
    // measured, with one to three figures in it, as many as the walk's end
    // puts there), where a world drawn anew or shifted changes nearly all.
    EXPECT_GT(Changed(typedLine, echoed, 8, 390, 336, 515), 40u);
    EXPECT_LT(SquaresChanged(typedLine, echoed, 400, 200, 800, 600), 625u / 5);

    // A click on the ground beside the character, to its right and a
    // little nearer the camera (not on the character, which the click
    // would choose): the client sends the point and the server moves the
    // character there. The point lies by the ground the walk has just
    // crossed, open to the path wherever the walk ended; a point ahead
    // would fall on the lake's bed, further off the nearer the walk
    // brought the character to the shore.
    float walkedX = 0, walkedY = 0;
    servers.PlayerPosition(&walkedX, &walkedY);
    const size_t heardBeforeClick = servers.Game().Ids().size();
    Click(window, 480, 450);
    ASSERT_TRUE(servers.Game().WaitUntil([&] {
        std::vector<uint32_t> ids = servers.Game().Ids();
        for (size_t i = heardBeforeClick; i < ids.size(); ++i)
            if (ids[i] == 0x44)
                return true;
        return false;
    })) << Heard(servers.Game()) << ReadAll(log);
    // The double records a message before it answers it: the move is
    // waited for as well (bounded).
    auto clickedAway = [&] {
        servers.PlayerPosition(&x, &y);
        return (x - walkedX) * (x - walkedX) + (y - walkedY) * (y - walkedY) > 100.0f;
    };
    servers.Game().WaitUntil(clickedAway);
    Sleep(500);
    Picture(window, "ground-click");
    EXPECT_TRUE(clickedAway()) << walkedX << ", " << walkedY << " to " << x << ", " << y;
    // The client's character walks its path to the clicked point and stands
    // there, where the server has it.
    float goalX = 0, goalY = 0;
    servers.PlayerPosition(&goalX, &goalY);
    Settle(window, dump);
    ASSERT_TRUE(ClientPosition(servers, window, &atX, &atY, dump)) << Heard(servers.Game());
    printf("Sent to %.1f, %.1f; stands at %.1f, %.1f\n", goalX, goalY, atX, atY);
    EXPECT_LT(std::hypot(atX - goalX, atY - goalY), 32.0f)
        << "sent to " << goalX << ", " << goalY << "; stands at " << atX << ", " << atY;

    // The world map opens on its key (M) over the view and closes on it.
    // Open, close up round the character's place (the sea about it, its
    // tag in the middle), the map covers the view's left edge in the one
    // colour of the world's sea, which nothing of the view has; closed, the
    // view shows there again. Each
    // picture once the window shows the change (bounded waits). The sea's
    // blue holds far more green than red; the robes of the players of the
    // second profession, who may walk into the view, hold about as much of
    // each.
    // The world map's sea fills over 1000 samples; without the map, a
    // figure in blue (the wizard who walks the meadow) may bring up to a
    // few hundred, wherever he happens to stand.
    constexpr uint32_t kNoMapSea = 300;
    auto isSea = [](uint32_t p) {
        const int r = int(p >> 16), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return b > r + 60 && b > g + 30 && g > r + 20;
    };
    auto seaIn = [&](const Shot& shot) {
        uint32_t sea = 0;
        for (uint32_t y = 0; y < shot.height; y += 4)
            for (uint32_t x = 0; x < shot.width; x += 4)
                sea += isSea(shot.At(x, y));
        return sea;
    };
    Shot beforeMap = Picture(window, "before-world-map");
    Key(window, 'M');
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return seaIn(now) > 1000 && now.Colours(0, 0, 120, 600) == 1;
    });
    Shot worldMap = Picture(window, "world-map");
    Key(window, 'M');
    // The map fades out as it closes: the picture once the sky where it
    // stood shows again as it was before the map opened (the character
    // stands, the sky is still; a few pixels may differ where a walker's
    // head or a dome's dither meets the band, where the fading map changes
    // nearly all of its 35,000).
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return seaIn(now) < kNoMapSea && now.Colours(0, 0, 120, 600) > 1 && Changed(beforeMap, now, 150, 20, 650, 90) < 50;
    });
    Shot afterMap = Picture(window, "world-map-closed");
    EXPECT_GT(beforeMap.Colours(0, 0, 120, 600), 1u);
    EXPECT_EQ(1u, worldMap.Colours(0, 0, 120, 600));
    EXPECT_TRUE(isSea(worldMap.At(60, 300))) << std::hex << worldMap.At(60, 300);
    EXPECT_LT(seaIn(beforeMap), kNoMapSea);
    EXPECT_GT(seaIn(worldMap), 1000u);
    EXPECT_GT(afterMap.Colours(0, 0, 120, 600), 1u);
    EXPECT_GT(Changed(beforeMap, worldMap, 150, 20, 650, 90), 1000u);
    EXPECT_LT(Changed(beforeMap, afterMap, 150, 20, 650, 90), 50u);
    // Nothing of the map's picture stays behind: where no model of the
    // world lies (past the ground's far edge, below the sky) the view
    // paints the fog colour, not what the screen showed there last.
    EXPECT_LT(seaIn(afterMap), kNoMapSea);

    // Closing the window ends the client cleanly.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
}

// On the map: the start menu's options, help guide and inventory open
// and close, then the leave dialog goes back to the select screen, storing
// the summary, and the other character is played.
TEST_F(TryPath, MenusAndBackToTheSelectScreen) {
    DeleteFileW(log.c_str());
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers(range | 2, range | 3);
    ASSERT_TRUE(Prepare(servers, client, portal, log));
    Client vt(servers.Command(client, L"-windowed"), log);
    ASSERT_TRUE(vt.Started());
    HWND window = vt.LoginScreen();
    ASSERT_NE(nullptr, window) << ReadAll(log);
    ASSERT_TRUE(StandsOnTheMap(vt, servers, window, log));
    Front(window);
    MouseTo(window, 560, 500);
    auto settled = [&] { return SelectSettled(window); };

    // The start menu's windows below open over the view's middle and close
    // again, wherever the walks ended (on the meadow or on the lake's
    // sandy shore). Open, a window changes nearly every pixel of the
    // rectangle it stands on (its panel, or the world dimmed through it);
    // closed, the rectangle shows the view as it was before the window
    // opened, but for the figures' idle, the walker passing and the
    // footprints fading (about one pixel in a hundred). Each window is
    // compared with the view taken before its menu opened.
    auto covers = [](const Shot& view, const Shot& now, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        return Changed(view, now, x0, y0, x1, y1) > (x1 - x0) * (y1 - y0) * 9 / 10;
    };
    auto asBefore = [](const Shot& view, const Shot& now, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        return Changed(view, now, x0, y0, x1, y1) < (x1 - x0) * (y1 - y0) / 10;
    };
    // The menu opens on its button at the lower left, its panel over the
    // view beside the button (a bounded wait).
    auto openMenu = [&](const Shot& view) {
        Click(window, 50, 580);
        return vt.WaitFor([&] { return covers(view, Capture(window), 40, 260, 160, 520); });
    };

    // The options from the start menu: the window stands over the view's
    // middle on its dark panel, its check boxes labelled, and closes on its
    // close box at its top right; the view shows there again. Each picture
    // once the window shows the change (bounded waits).
    Shot view = Capture(window);
    EXPECT_TRUE(openMenu(view));
    Click(window, 70, 532);
    vt.WaitFor([&] { return covers(view, Capture(window), 200, 150, 600, 480); });
    Shot options = Picture(window, "options");
    EXPECT_TRUE(covers(view, options, 200, 150, 600, 480)) << Changed(view, options, 200, 150, 600, 480);
    EXPECT_GT(Count(options, Light, 200, 310, 420, 500), 200u);
    Click(window, 614, 96);
    vt.WaitFor([&] { return asBefore(view, Capture(window), 200, 150, 600, 480); });
    Shot optionsClosed = Picture(window, "options-closed");
    EXPECT_TRUE(asBefore(view, optionsClosed, 200, 150, 600, 480))
        << Changed(view, optionsClosed, 200, 150, 600, 480) << " pixels changed";
    // The help guide from the start menu opens in the same place, its
    // topics listed (the client lives on: the own character's professions
    // come from the server), and closes on its entry chosen again (which,
    // unlike its close box, also keeps it closed on the next map).
    view = Capture(window);
    EXPECT_TRUE(openMenu(view));
    Click(window, 70, 512);
    vt.WaitFor([&] { return covers(view, Capture(window), 200, 150, 600, 480); });
    Shot help = Picture(window, "help");
    EXPECT_FALSE(vt.Ended()) << ReadAll(log);
    EXPECT_TRUE(covers(view, help, 200, 150, 600, 480)) << Changed(view, help, 200, 150, 600, 480);
    EXPECT_GT(help.Colours(190, 110, 420, 200), 8u);
    // The menu opens beside the guide, over the view as the guide's picture
    // shows it there.
    EXPECT_TRUE(openMenu(help));
    Click(window, 70, 512);
    EXPECT_TRUE(vt.WaitFor([&] { return asBefore(view, Capture(window), 200, 150, 600, 480); }))
        << Changed(view, Capture(window), 200, 150, 600, 480) << " pixels changed";

    // The inventory from the start menu: over the view's middle, its
    // caption names it and the character, and its equipment pane shows
    // the item slots' wells in their bronze rims round the figure (the
    // world through the window's body shows far fewer of that colour).
    // Its key (I) closes it and the view shows again.
    auto slotRim = [](uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return std::abs(r - 0x8A) <= 24 && std::abs(g - 0x6A) <= 24 && std::abs(b - 0x3A) <= 24;
    };
    view = Capture(window);
    auto inventoryShows = [&](const Shot& shot) {
        return covers(view, shot, 240, 150, 560, 480) && Count(shot, slotRim, 240, 180, 500, 470) > 1000;
    };
    EXPECT_TRUE(openMenu(view));
    Click(window, 70, 274);
    vt.WaitFor([&] { return inventoryShows(Capture(window)); });
    Shot inventory = Picture(window, "inventory");
    EXPECT_TRUE(inventoryShows(inventory)) << Changed(view, inventory, 240, 150, 560, 480) << " pixels changed, "
                                           << Count(inventory, slotRim, 240, 180, 500, 470) << " rim pixels";
    // The caption along the window's top (the window stands over the
    // view's middle, tall enough for an open bag's pane).
    EXPECT_GT(inventory.Colours(240, 22, 420, 40), 60u);
    // The figure in the equipment pane and the own portrait in the hero
    // strip above it draw the character from their first frame: no block
    // of the models' white stand-in where either stands. The portrait's
    // rows end above 170: the strip's light band below it begins on that
    // row, added over the portrait's last row (whose light colours it
    // lifts to white).
    auto standIn = [](uint32_t p) { return std::min({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) > 240; };
    EXPECT_EQ(0u, Count(inventory, standIn, 300, 180, 440, 400));
    EXPECT_EQ(0u, Count(inventory, standIn, 240, 120, 276, 170));
    Key(window, 'I');
    EXPECT_TRUE(vt.WaitFor([&] { return asBefore(view, Capture(window), 200, 150, 600, 480); }))
        << Changed(view, Capture(window), 200, 150, 600, 480) << " pixels changed";

    // Leaving the game: the start menu's entry "Leave Game" (as its key,
    // F12) asks whether to go back to the character select screen or to
    // quit. The menu opens on its button at the lower left.
    // Each picture once the window shows the menu's panel over the view,
    // then the dialog's buttons (bounded waits).
    view = Capture(window);
    EXPECT_TRUE(openMenu(view));
    Shot menu = Picture(window, "start-menu");
    // The open menu's button is under the pointer: its hover light lifts
    // what lies below it (right of its caption, the world) and does not
    // black it out.
    uint32_t dark = 0;
    for (uint32_t y = 574; y < 590; ++y)
        for (uint32_t x = 140; x < 190; ++x)
            dark += (menu.At(x, y) & 0xE0E0E0) == 0;
    EXPECT_LT(dark, 50u * 16u / 10) << dark;
    // The entry where the frame tree puts it: the menu stands on its button,
    // whose size the content's form gives.
    auto leaveEntry = [](const TryFrames::Frame& g) { return g.visible && g.text == L"Leave Game"; };
    const std::vector<TryFrames::Frame> opened = Tree(vt, [&](const std::vector<TryFrames::Frame>& f) {
        return std::any_of(f.begin(), f.end(), leaveEntry);
    });
    const auto leaveAt = std::find_if(opened.begin(), opened.end(), leaveEntry);
    ASSERT_NE(opened.end(), leaveAt) << "the start menu shows no \"Leave Game\"\n" << ReadAll(dump);
    Click(window, leaveAt->rect.MidX(), leaveAt->rect.MidY());
    vt.WaitFor([&] { return Count(Capture(window), Light, 270, 332, 530, 356) > 40; });
    Picture(window, "leave");
    const size_t authHeardBeforeLeave = servers.Auth().Ids().size();
    Click(window, 400, 340);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("UiPregame: the character select screen") == 2; }))
        << Heard(servers.Game()) << ReadAll(log);
    // Back on the select screen the character played stands on the scene
    // again, whole, and the strip comes back with both portraits (each made
    // anew, the second flipping up a moment later).
    // The title and the name are drawn a few frames after the scene.
    EXPECT_TRUE(vt.WaitFor([&] {
        if (!settled())
            return false;
        const Shot now = Capture(window);
        return now.Colours(70, 23, 120, 42) > 4u && now.Colours(545, 100, 700, 125) > 4u;
    }));
    Shot again = Picture(window, "select-again");
    EXPECT_TRUE(PortraitsUp(again)) << StripRows(again, Red) << " and " << StripRows(again, Bluish)
                                    << " rows of the portraits";
    // The title and the character's name are drawn again.
    EXPECT_GT(again.Colours(70, 23, 120, 42), 4u);
    EXPECT_GT(again.Colours(545, 100, 700, 125), 4u);
    // The game server heard the client's goodbye last, and the connection
    // ended; the authentication server heard the friend status drop to 0.
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return servers.Game().ClientGone(); })) << Heard(servers.Game());
    ASSERT_FALSE(servers.Game().Ids().empty());
    EXPECT_EQ(9u, servers.Game().Ids().back()) << Heard(servers.Game());
    std::vector<uint32_t> authIds = servers.Auth().Ids();
    EXPECT_NE(authIds.end(), std::find(authIds.begin() + authHeardBeforeLeave, authIds.end(), 14u))
        << Heard(servers.Auth());
    // On the way out the client stored the character's summary with the
    // account: the look the game server gave the character (its stored one
    // had another face), the map it was on, the chapter as stored and the
    // level the game server reported.
    const std::vector<AuthMessage> heard = servers.Auth().Messages();
    auto stored = std::find_if(heard.begin() + authHeardBeforeLeave, heard.end(),
                               [](const AuthMessage& m) { return m.id == 9; });
    ASSERT_NE(heard.end(), stored) << Heard(servers.Auth()) << ReadAll(log);
    EXPECT_EQ(std::wstring(kTryCharacters[0]), stored->Text(8, 20));
    const std::vector<uint8_t> summary =
        SummaryHeader(6, kTryMap, 0, kTryPlayedAppearance, 0, SummaryPacked(1, kTryLevel, 0, 0, 0), 0).bytes;
    ASSERT_EQ(summary.size(), stored->U32(11));
    ASSERT_GE(stored->record.size(), 52 + summary.size());
    EXPECT_EQ(summary, std::vector<uint8_t>(stored->record.begin() + 52, stored->record.begin() + 52 + summary.size()));

    // The other character chosen and played: it enters the map as itself,
    // in blue in the middle of the view, not as the one played before.
    Click(window, 437, 488);
    vt.WaitFor([&] { return Count(Capture(window), Blue, 0, 40, 800, 430) > 2000; });
    Click(window, 720, 572);
    ASSERT_TRUE(vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") == 2; }, 60))
        << Heard(servers.Game()) << ReadAll(log);
    // The picture once the loading screen has faded out over the map, and
    // the frames drawn since show the sky where its band lay, steady over
    // a third of a second (a bounded wait; the checks below say what is
    // missing).
    EXPECT_TRUE(vt.WaitFor([&] { return vt.LogCount("LdFrame: the loading screen is gone") == 2; }))
        << ReadAll(log);
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        Sleep(300);
        return Count(now, Meadow, 100, 470, 300, 540) > 7000 && Count(now, Blue, 340, 220, 460, 440) > 500 &&
               Count(now, Dim, 80, 0, 640, 44) == 0 && OffRowColour(now, 260, 40, 540, 90) < 100 &&
               Changed(now, Capture(window), 80, 0, 640, 44) == 0;
    });
    Shot secondOnMap = Picture(window, "map-second");
    // Nothing of the loading screen is left: where its bar and dark band
    // lay, the sky shows, and its logo no longer marks the sky's rows.
    EXPECT_EQ(0u, Count(secondOnMap, Dim, 80, 0, 640, 44));
    EXPECT_LT(OffRowColour(secondOnMap, 260, 40, 540, 90), 100u);
    EXPECT_GT(Count(secondOnMap, Meadow, 100, 470, 300, 540), 7000u);
    EXPECT_GT(Count(secondOnMap, Blue, 340, 220, 460, 440), 500u);
    EXPECT_LT(Count(secondOnMap, Red, 340, 220, 460, 440), 200u);

    // Closing the window ends the client cleanly.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
}

// One run from the start to the map's first frame and out: logs in, plays
// the first character, closes the window. Gives the seconds from the start
// to the map and the files the file server sent, or a negative time when a
// step failed (the failure already recorded).
struct MapRun {
    double seconds = -1;
    double fromPlay = -1;  // the seconds from the play click, where the map's files are asked for
    size_t fetched = 0;
    double fetchPhase = -1;  // the map's file list to the client's report of the files in place
    std::vector<uint32_t> content;  // the content files among them, by archive id
};

MapRun RunToTheMap(const std::wstring& client, const std::wstring& portal, const std::wstring& log) {
    MapRun run;
    DeleteFileW(log.c_str());
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers(range | 2, range | 3);
    EXPECT_TRUE(Prepare(servers, client, portal, log));
    const auto started = std::chrono::steady_clock::now();
    Client vt(servers.Command(client, L"-windowed"), log);
    if (!vt.Started()) {
        ADD_FAILURE() << "the client did not start";
        return run;
    }
    HWND window = vt.LoginScreen();
    if (!window) {
        ADD_FAILURE() << "no login screen\n" << ReadAll(log);
        return run;
    }
    if (!LogIn(vt, servers, window, log))
        return run;
    // Play once the screen stands whole, its strip's cards flipped up.
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    // No map list has gone out yet, so no fetch phase is measured.
    EXPECT_LT(servers.LastFetchSeconds(), 0.0);
    const auto played = std::chrono::steady_clock::now();
    Click(window, 720, 572);
    if (!vt.WaitForLog("GmView: the map's first frame", 60)) {
        ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
        return run;
    }
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - started).count();
    run.fromPlay = std::chrono::duration<double>(now - played).count();
    run.fetched = servers.Files().FilesSent().size();
    run.content = servers.ContentSent();
    // The entry waits for the client's report, so the phase is measured.
    run.fetchPhase = servers.LastFetchSeconds();
    EXPECT_GE(run.fetchPhase, 0.0);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    run.seconds = seconds;
    return run;
}

// A first run fetches, each once, every content file that the start leaves
// to the file server and the map's manifest names (the map, its textures
// and its boulders' models and stone among them, with the files of every
// map), and the dependency list; they stay in the archive, so a second run
// asks the file server for nothing. The second map's files wait for it.
TEST_F(TryPath, SecondRunFetchesNothing) {
    std::vector<uint32_t> leftToTheServer;
    for (const TryContentFile& f : TryContentSet())
        if (!f.atStart && (f.mapFile == 0 || f.mapFile == kTryMapFileId))
            leftToTheServer.push_back(f.id);
    ASSERT_FALSE(leftToTheServer.empty());
    for (uint32_t id : {kTryMapFileId, kTryGroundTextureId, kTrySkyTextureId, kTryFootprintFileId,
                        kTryFootprintReliefFileId, kTryStoneTextureId, kTryProps[0].model, kTryProps[1].model,
                        kTryProps[2].model})
        EXPECT_NE(leftToTheServer.end(), std::find(leftToTheServer.begin(), leftToTheServer.end(), id)) << id;

    DeleteFileW(Archive().c_str());
    const MapRun first = RunToTheMap(client, portal, log);
    ASSERT_GE(first.seconds, 0.0);
    std::vector<uint32_t> fetched = first.content;
    std::sort(fetched.begin(), fetched.end());
    std::sort(leftToTheServer.begin(), leftToTheServer.end());
    EXPECT_EQ(leftToTheServer, fetched);
    EXPECT_EQ(leftToTheServer.size() + 1, first.fetched);  // and the dependency list
    const MapRun second = RunToTheMap(client, portal, log);
    ASSERT_GE(second.seconds, 0.0);
    EXPECT_EQ(0u, second.fetched);
    printf("First run: the map after %.2f s (%.2f s from play), %zu files fetched in %.3f s; second run: %.2f s "
           "(%.2f s from play), %zu files fetched in %.3f s\n",
           first.seconds, first.fromPlay, first.fetched, first.fetchPhase, second.seconds, second.fromPlay,
           second.fetched, second.fetchPhase);
}

// Closing the window on the login screen ends the client as cleanly as on
// the map.
TEST_F(TryPath, ClosingOnTheLoginScreenEndsCleanly) {
    DeleteFileW(log.c_str());
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers(range | 2, range | 3);
    ASSERT_TRUE(Prepare(servers, client, portal, log));
    Client vt(servers.Command(client, L"-windowed"), log);
    ASSERT_TRUE(vt.Started());
    HWND window = vt.LoginScreen();
    ASSERT_NE(nullptr, window) << ReadAll(log);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_TRUE(servers.Auth().Ids().size() > 0 && servers.Game().Connections() == 0);
}


void RemoveShots() {
    for (const std::wstring& folder : ScreensFolders())
        for (const wchar_t* name : {L"vt001.jpg", L"vt001.bmp", L"vt002.jpg", L"vt002.bmp", L"vt003.jpg", L"vt003.bmp"})
            DeleteFileW((folder + name).c_str());
}

// The path of the named shot once it is there and whole, else empty.
std::wstring FindShot(const wchar_t* name) {
    for (const std::wstring& folder : ScreensFolders()) {
        const std::wstring path = folder + name;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            CloseHandle(f);  // opened without sharing: the writer is done
            return path;
        }
    }
    return L"";
}

// A 24-bit bitmap file as the client writes it.
Shot ReadBitmap(const std::wstring& path) {
    Shot shot;
    const std::string bytes = ReadAll(path);
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
        return shot;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    memcpy(&file, bytes.data(), sizeof file);
    memcpy(&info, bytes.data() + sizeof file, sizeof info);
    if (file.bfType != 0x4D42 || info.biBitCount != 24 || info.biWidth <= 0 || info.biHeight == 0)
        return shot;
    const uint32_t width = uint32_t(info.biWidth);
    const uint32_t height = uint32_t(info.biHeight < 0 ? -info.biHeight : info.biHeight);
    const uint32_t stride = (width * 3 + 3) & ~3u;
    if (file.bfOffBits > bytes.size() || bytes.size() - file.bfOffBits < uint64_t(stride) * height)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t row = info.biHeight < 0 ? y : height - 1 - y;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + file.bfOffBits + size_t(row) * stride;
        for (uint32_t x = 0; x < width; ++x, p += 3)
            shot.pixels[size_t(y) * width + x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    return shot;
}

// A JPEG file decoded by the system's GDI+.
Shot ReadJpeg(const std::wstring& path) {
    Shot shot;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return shot;
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (Gdiplus::DllExports::GdipCreateBitmapFromFile(path.c_str(), &bitmap) == Gdiplus::Ok) {
        UINT width = 0, height = 0;
        Gdiplus::DllExports::GdipGetImageWidth(bitmap, &width);
        Gdiplus::DllExports::GdipGetImageHeight(bitmap, &height);
        Gdiplus::GpRect rect(0, 0, INT(width), INT(height));
        Gdiplus::BitmapData data{};
        if (width && height &&
            Gdiplus::DllExports::GdipBitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead,
                                                    PixelFormat32bppRGB, &data) == Gdiplus::Ok) {
            shot.width = width;
            shot.height = height;
            shot.pixels.resize(size_t(width) * height);
            for (uint32_t y = 0; y < height; ++y)
                memcpy(&shot.pixels[size_t(y) * width], static_cast<const uint8_t*>(data.Scan0) + y * data.Stride,
                       width * 4);
            Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap, &data);
        }
        Gdiplus::DllExports::GdipDisposeImage(bitmap);
    }
    Gdiplus::GdiplusShutdown(token);
    return shot;
}

// The interface's own pixels: the login screen's texts are light over the
// pre-game scene, which is dark and turns slowly under them, so two
// pictures taken moments apart agree only there.
std::vector<bool> InterfaceMask(const Shot& shot) {
    std::vector<bool> mask(shot.pixels.size());
    for (uint32_t i = 0; i < shot.pixels.size(); ++i) {
        const uint32_t p = shot.pixels[i];
        mask[i] = std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) > 170;
    }
    return mask;
}
// Where two pictures of one size disagree on the interface: pixels light in
// one and not the other, and the largest channel difference where both are.
// Edges of letters lie near the mask's threshold, where a lossy encoding
// may move them across it: flipped counts only the pixels clearly light in
// one picture and clearly dark in the other.
struct InterfaceDifference {
    uint32_t lit = 0, mismatched = 0, largest = 0, flipped = 0;
};
constexpr uint32_t kEdgeMargin = 48;
uint32_t Brightness(uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}); }
InterfaceDifference CompareInterface(const Shot& a, const Shot& b) {
    InterfaceDifference d;
    if (a.width != b.width || a.height != b.height)
        return {0, ~0u, ~0u};
    const std::vector<bool> ma = InterfaceMask(a), mb = InterfaceMask(b);
    for (uint32_t i = 0; i < ma.size(); ++i) {
        d.lit += ma[i];
        d.mismatched += ma[i] != mb[i];
        const uint32_t ba = Brightness(a.pixels[i]), bb = Brightness(b.pixels[i]);
        d.flipped += std::max(ba, bb) > 170 + kEdgeMargin && std::min(ba, bb) < 170 - kEdgeMargin;
        if (ma[i] && mb[i])
            for (int shift : {16, 8, 0}) {
                const int c = int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF);
                d.largest = std::max(d.largest, uint32_t(c < 0 ? -c : c));
            }
    }
    return d;
}

// The screenshot key (Print Screen) on the login screen of a running
// client: the picture written shows what the display showed. The client
// draws no cursor into the shot's frame, so the mouse waits outside the
// window. The scene behind the login turns, so the pictures are compared
// on the interface's own (light) pixels: the same before and after the
// shot, and the same in the shot. With Shift the shot leaves the interface
// out, and the window shows it again afterwards.
TEST_F(TryPath, ScreenshotKeyWritesWhatTheScreenShows) {
    RemoveShots();
    static const struct {
        const wchar_t* switches;
        const wchar_t* file;
        bool exact;
        bool hideUi;
    } kCases[] = {
        {L"-windowed", L"vt001.jpg", false, false},
        {L"-windowed -bmp", L"vt002.bmp", true, false},
        {L"-windowed -bmp", L"vt003.bmp", true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.switches);
        DeleteFileW(log.c_str());
        const uint32_t range = FileServerDouble::LoopbackRange() << 8;
        TryServers servers(range | 2, range | 3);
        ASSERT_TRUE(Prepare(servers, client, portal, log));
        Client vt(servers.Command(client, c.switches), log);
        ASSERT_TRUE(vt.Started());
        HWND window = vt.LoginScreen();
        ASSERT_NE(nullptr, window) << ReadAll(log);
        Front(window);
        RECT frame;
        GetWindowRect(window, &frame);
        MouseTo(window, -(frame.left > 40 ? 30 : 0), -(frame.top > 40 ? 30 : 0));
        // The picture before once the screen is drawn and its interface
        // stands still, the pointer gone from it (a bounded wait).
        Shot before;
        vt.WaitFor([&] {
            const Shot earlier = Capture(window);
            Sleep(250);
            before = Capture(window);
            const InterfaceDifference d = CompareInterface(earlier, before);
            return LoginDrawn(before) && d.lit > 500 && d.mismatched <= d.lit / 50;
        });
        if (c.hideUi)
            KeyDown(VK_SHIFT);
        Key(window, VK_SNAPSHOT);
        if (c.hideUi)
            KeyUp(VK_SHIFT);
        std::wstring path;
        ASSERT_TRUE(vt.WaitFor([&] { return !(path = FindShot(c.file)).empty(); }, 20)) << ReadAll(log);
        // The interface is back (or never left) once the file is written
        // (a bounded wait; a window left without it fails below).
        Shot after;
        vt.WaitFor([&] {
            after = Capture(window);
            const InterfaceDifference d = CompareInterface(before, after);
            return d.lit > 500 && d.mismatched <= d.lit / 50;
        });
        const InterfaceDifference still = CompareInterface(before, after);
        ASSERT_GT(still.lit, 500u) << "the login screen's texts";
        ASSERT_LE(still.mismatched, still.lit / 50) << "the interface moved meanwhile";
        Shot written = c.exact ? ReadBitmap(path) : ReadJpeg(path);
        char name[64];
        snprintf(name, sizeof name, "TryShot-%ls.png", c.file);
        std::vector<uint32_t> opaque = written.pixels;
        for (uint32_t& p : opaque)
            p |= 0xFF000000u;
        if (written.width)
            TestWritePng(name, written.width, written.height, opaque);
        // The size of the display settings: the window's drawing area.
        ASSERT_EQ(before.width, written.width);
        ASSERT_EQ(before.height, written.height);
        // Not a blank picture: the login screen's logo and texts.
        if (!c.hideUi) {
            EXPECT_GT(written.Colours(0, 0, written.width, written.height), 4u);
        }
        const InterfaceDifference d = CompareInterface(before, written);
        if (c.hideUi) {
            // The login dialog's texts and fields are not in the picture.
            EXPECT_GT(d.lit, 500u);
            EXPECT_GE(d.mismatched, d.lit * 9 / 10) << "the interface's texts are gone";
        } else if (c.exact) {
            // Bit for bit where the texts stand opaque; their edges blend
            // with the turning scene.
            EXPECT_LE(d.mismatched, d.lit / 50);
            EXPECT_LE(d.largest, 16u);
        } else {
            // Within what JPEG's quantisation at quality 95 moves: letters'
            // edges may cross the mask's threshold, their bodies may not.
            EXPECT_LE(d.flipped, d.lit / 50);
            EXPECT_LE(d.largest, 96u);
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    }
    RemoveShots();
}

// The music and the footstep decode with the sound layer's decoder to the
// length they were made with, and are heard: loud enough over their whole
// length (the music) or at their start (the footstep, which then dies away).
TEST(TryContent, SoundsDecodeToTheirLengthAndAreHeard) {
    struct Case {
        uint32_t id;
        double minSeconds, maxSeconds;
    };
    const Case cases[] = {{kTryMusicFileId, 5.5, 6.5}, {kTryFootstepFileId, 0.1, 0.4}};
    Mp3InitTables();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string* bytes = nullptr;
        for (const TryContentFile& f : TryContentSet())
            if (f.id == c.id)
                bytes = &f.bytes;
        ASSERT_NE(nullptr, bytes);
        static Mp3Decoder decoder;
        Mp3WaveFormat format{};
        ASSERT_EQ(1, Mp3Open(&decoder, bytes->data(), uint32_t(bytes->size()), &format));
        ASSERT_EQ(1u, format.channels);
        std::vector<int16_t> pcm;
        std::vector<uint8_t> buffer(4608);
        for (uint32_t guard = 0; guard < 10000; ++guard) {
            uint8_t* p = buffer.data();
            uint32_t room = uint32_t(buffer.size());
            const int result = Mp3DecodeFrame(&decoder, &p, &room);
            ASSERT_TRUE(result == 0 || result == 1);
            if (result == 1) {
                const size_t at = pcm.size();
                pcm.resize(at + (buffer.size() - room) / 2);
                memcpy(pcm.data() + at, buffer.data(), buffer.size() - room);
            } else if (Mp3AtEnd(&decoder)) {
                break;
            }
        }
        const double seconds = double(pcm.size()) / format.samplesPerSec;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        // The loudest sample of each tenth of a second that the sound lasts.
        const size_t tenth = format.samplesPerSec / 10;
        const size_t tenths = c.id == kTryMusicFileId ? pcm.size() / tenth : 1;
        for (size_t t = 0; t < tenths; ++t) {
            int peak = 0;
            for (size_t k = t * tenth; k < (t + 1) * tenth && k < pcm.size(); ++k)
                peak = std::max(peak, std::abs(int(pcm[k])));
            EXPECT_GT(peak, 2000) << "tenth " << t;
        }
    }
}

// Every font's glyph file in the content fits the font's cell: ink below the
// line height or wider than the cell would be cut from every drawn text.
// The letters keep their shapes: capitals fill most of the cell above the
// baseline and 'g' reaches below the baseline that 'a' stands on.
TEST(TryContent, GlyphFilesFitTheirFontsCells) {
    std::map<uint32_t, const std::string*> files;
    for (const TryContentFile& f : TryContentSet())
        files[f.id] = &f.bytes;
    const ConstFont::CRange& latin = ConstFontRanges()[0];
    uint32_t fonts = 0;
    for (uint32_t row = 0; row < ConstFontTable().Count(); ++row) {
        const ConstFont::CFontRow* font = ConstFontGet(row);
        if (font->language != 0 || !font->glyphFiles[0])
            continue;
        SCOPED_TRACE(testing::Message() << "row " << row << ", line height " << font->size[1]);
        ++fonts;
        auto file = files.find(FileNameToId(font->glyphFiles[0]));
        ASSERT_NE(files.end(), file);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(file->second->data());
        const uint8_t* end = p + file->second->size();
        std::map<uint32_t, FontGlyph> glyphs;
        for (uint32_t code = latin.first; code < latin.end; ++code) {
            const uint32_t length = FntRleRecordLength(p, end);
            ASSERT_NE(0u, length) << char(code);
            ASSERT_TRUE(FontGlyphDecode(p, end, &glyphs[code]));
            const FontGlyph& g = glyphs[code];
            EXPECT_LE(g.top + g.height, font->size[1]) << char(code);
            EXPECT_LE(g.width, font->size[0]) << char(code);
            p += length;
        }
        EXPECT_EQ(end, p) << "records past the range";
        auto bottom = [&](char c) { return glyphs[uint32_t(c)].top + glyphs[uint32_t(c)].height; };
        EXPECT_GE(glyphs['A'].height * 2, font->size[1]);
        EXPECT_GT(bottom('g'), bottom('a'));
    }
    EXPECT_GT(fonts, 0u);
}

}  // namespace

// A point of a map and whether its path maps, grown as the client grows
// them from the shipped seed, reach it.
struct WalkPoint {
    const char* what;
    float x, y;
    bool walkable;
};
void ExpectGrownPathMaps(uint32_t mapFile, std::initializer_list<WalkPoint> points) {
    const std::string converted = TryConvertedMap(TryContentSet(), mapFile);
    ASSERT_FALSE(converted.empty());
    HRiff riff = RiffOpen(kRiffBorrowed, uint32_t(converted.size()), converted.data());
    ASSERT_TRUE(riff);
    uint32_t size = 0;
    const void* data = RiffFindChunk(riff, MapChunkId(kMapKindPath, kMapFormBloated), &size);
    const uint32_t guid[4] = {};
    PathChunk* path = data ? PathImport(guid, size, static_cast<const uint8_t*>(data), nullptr) : nullptr;
    if (data)
        RiffReleaseChunk(riff, MapChunkId(kMapKindPath, kMapFormBloated));
    HandleClose(riff);
    ASSERT_TRUE(path);
    for (const WalkPoint& p : points) {
        SCOPED_TRACE(p.what);
        const MapPlanePos at = {p.x, p.y, 0, nullptr};
        EXPECT_EQ(p.walkable, FindTrapezoid(path, &at) != nullptr);
    }
    PathDestroy(path);
}

// The first map: the ground round the entry point and the meadow the click
// walks to are walkable; the lake's deep middle is not.
TEST(TryContent, MapPathMapsGrowFromTheEntryAndStopAtTheLake) {
    ExpectGrownPathMaps(kTryMapFileId, {
                                           {"the entry", 0, 0, true},
                                           {"the meadow ahead and right", 320, -150, true},
                                           {"the meadow behind", -1500, 600, true},
                                           {"the lake's middle", 1344, -192, false},
                                       });
}

// The second map: the ground round the entry and far out on every side is
// walkable, the mesa's top not.
TEST(TryContent, SecondMapPathMapsGrowFromTheEntry) {
    ExpectGrownPathMaps(kTrySecondMapFileId, {
                                                 {"the entry", 0, 0, true},
                                                 {"ahead and right", 320, -150, true},
                                                 {"behind", -1500, 600, true},
                                                 {"beside the mesa", 1344, -1200, true},
                                                 {"the mesa's top", 1344, -192, false},
                                             });
}

namespace {

// A step at which the window is closed, named for the test that closes
// there.
struct CloseStep {
    const char* name;
    CloseAt at;
};

const CloseStep kCloseSteps[] = {
    {"select", CloseAt::kSelect},       {"loading", CloseAt::kLoading}, {"map", CloseAt::kMap},
    {"world_map", CloseAt::kWorldMap}, {"chat", CloseAt::kChat},       {"start_menu", CloseAt::kStartMenu},
};

// One test for each step, so that the steps' runs, a client each, are
// dealt to shards of their own.
class TryPathClosing : public TryClientTest, public testing::WithParamInterface<CloseStep> {
protected:
    TryPathClosing() : TryClientTest("TryPathClosing") {}
};

}  // namespace

// Closing the window (its close box: WM_CLOSE) at any step past the login
// screen ends the client cleanly: exit code 0 without a crash report or a
// deadlock on the way out, and the servers see the end: the account's
// connection hears the friend status go to 0 and, once the character was
// in the world, its summary stored, then ends; the game's connection, where
// there is one, ends without a broken message.
TEST_P(TryPathClosing, EndsCleanly) {
    const CloseStep& s = GetParam();
    DeleteFileW(log.c_str());
    for (const std::wstring& report : CrashReports(client))
        DeleteFileW(report.c_str());
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers(range | 2, range | 3);
    ASSERT_TRUE(Prepare(servers, client, portal, log));
    Client vt(servers.Command(client, L"-windowed"), log);
    ASSERT_TRUE(vt.Started());
    HWND window = vt.LoginScreen();
    ASSERT_NE(nullptr, window) << ReadAll(log);
    ASSERT_TRUE(DriveTo(vt, servers, window, s.at, log));

    const size_t heardBefore = servers.Auth().Messages().size();
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_FALSE(vt.LogHas("Deadlock on shutdown")) << ReadAll(log);
    // Listed after the run as well: the data folder of a first run is
    // made by the run.
    for (const std::wstring& report : CrashReports(client))
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(report.c_str()))
            << std::string(report.begin(), report.end()) << ":\n"
            << ReadAll(report);
    // The loading screen was closed before the map came.
    if (s.at == CloseAt::kLoading) {
        EXPECT_FALSE(vt.LogHas("UiGame: child 6 shown")) << ReadAll(log);
    }

    EXPECT_TRUE(servers.Auth().WaitUntil([&] { return servers.Auth().ClientGone(); })) << Heard(servers.Auth());
    const std::vector<AuthMessage> heard = servers.Auth().Messages();
    auto after = [&](uint32_t id) {
        return std::find_if(heard.begin() + std::min(heardBefore, heard.size()), heard.end(),
                            [&](const AuthMessage& m) { return m.id == id; });
    };
    ASSERT_NE(heard.end(), after(14)) << Heard(servers.Auth()) << ReadAll(log);
    EXPECT_EQ(0u, after(14)->U32(0));
    // Leaving the world stores the character's summary: its look, the
    // map it was on and its level (the same as going back to the
    // select screen stores).
    if (s.at != CloseAt::kSelect && s.at != CloseAt::kLoading) {
        auto stored = after(9);
        ASSERT_NE(heard.end(), stored) << Heard(servers.Auth()) << ReadAll(log);
        EXPECT_EQ(std::wstring(kTryCharacters[0]), stored->Text(8, 20));
        const std::vector<uint8_t> summary =
            SummaryHeader(6, kTryMap, 0, kTryPlayedAppearance, 0, SummaryPacked(1, kTryLevel, 0, 0, 0), 0).bytes;
        ASSERT_EQ(summary.size(), stored->U32(11));
        ASSERT_GE(stored->record.size(), 52 + summary.size());
        EXPECT_EQ(summary,
                  std::vector<uint8_t>(stored->record.begin() + 52, stored->record.begin() + 52 + summary.size()));
    }
    EXPECT_FALSE(servers.Auth().ParseFailed());
    if (s.at == CloseAt::kSelect) {
        EXPECT_EQ(0u, servers.Game().Connections());
    } else {
        EXPECT_TRUE(servers.Game().WaitUntil([&] { return servers.Game().ClientGone(); })) << Heard(servers.Game());
        EXPECT_FALSE(servers.Game().ParseFailed()) << Heard(servers.Game());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, TryPathClosing, testing::ValuesIn(kCloseSteps),
                         [](const testing::TestParamInfo<CloseStep>& step) { return std::string(step.param.name); });
