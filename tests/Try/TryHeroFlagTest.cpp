#include "TryClient.h"
#include "TryHeroFlag.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The compass's hero flags against the try servers, as a player places
// them: the character enters the instance with a hero, and the compass
// offers the flag buttons. Hero 1's flag, armed on its button, is dropped
// on the compass's disc; the flag of all heroes, armed on its button, is
// dropped on the ground in the world. The game server double takes each
// flag (its point within reach of the character) and answers it as placed,
// and the compass shows it. Every step's picture is kept beside the test
// as TryHeroFlag-<n>-<step>.png, the client's log as
// TryHeroFlag-<test>.log.
namespace {

using namespace TryWatch;

// A colour of the flags' pictures, give or take the blending at a disc's
// edge.
template <uint32_t kColour, int kSlack = 16>
bool Near(uint32_t p) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(p >> shift & 0xFF) - int(kColour >> shift & 0xFF)) > kSlack)
            return false;
    return true;
}
// The bezel's dark bronze, drawn as it is (the ground's browns in the
// world's light come near it, but not that near).
bool Bezel(uint32_t p) {
    return Near<0x6C5630, 4>(p);
}

// The compass in the picture (at the top right, where the layout puts it):
// the middle of its disc and the side of its
// square in pixels, found from the bezel's dark ring (the art's outer edge
// at 0.98 of the square's half side). The flag buttons stand over the
// ring's bottom, so its left, right and top edges place it.
struct CompassPlace {
    bool found = false;
    float x = 0, y = 0, side = 0;
};
CompassPlace FindCompass(const Shot& shot) {
    int left = int(shot.width), right = -1, top = -1;
    for (uint32_t y = 0; y < shot.height / 4; ++y)
        for (uint32_t x = shot.width * 3 / 4; x < shot.width; ++x)
            if (Bezel(shot.At(x, y))) {
                left = std::min(left, int(x));
                right = std::max(right, int(x));
                top = top < 0 ? int(y) : top;
            }
    CompassPlace c;
    if (right - left < 40)
        return c;
    const float radius = float(right + 1 - left) / 2;
    c = {true, float(left) + radius, float(top) + radius, radius * 2 / 0.98f};
    return c;
}

// Patches of a look within a box round the compass, left to right.
std::vector<Spot> Within(const Shot& shot, bool (*look)(uint32_t), const CompassPlace& c) {
    std::vector<Spot> out;
    for (const Spot& s : Patches(shot, look, 12))
        if (std::abs(float(s.x) - c.x) < c.side * 0.6f && std::abs(float(s.y) - c.y) < c.side * 0.75f)
            out.push_back(s);
    std::sort(out.begin(), out.end(), [](const Spot& a, const Spot& b) { return a.x < b.x; });
    return out;
}
bool Has(const Shot& shot, bool (*look)(uint32_t), const Spot& at) {
    for (const Spot& s : Patches(shot, look, 12))
        if (std::abs(s.x - at.x) <= 3 && std::abs(s.y - at.y) <= 3)
            return true;
    return false;
}

// The flag of all heroes in the world's light: as much blue as red, far
// more than green (the meadow's greens, the sand's and the characters'
// reds and blues are none of it).
bool LitMagenta(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 70 && std::abs(r - b) * 4 < r && g * 2 < r;
}

// The world units of one compass square's side: the disc's radius of
// 0.40625 of the side shows 4500 units round the character.
constexpr float kUnitsPerSide = 4500 / 0.40625f;

// The bound of a wait for the game server to hear a request: only a hang
// reaches it.
constexpr uint32_t kHeardMs = 30000 * Client::kHangSlack;

class TryHeroFlag : public TryClientTest {
protected:
    TryHeroFlag() : TryClientTest("TryHeroFlag") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};

    // The pointer carried over in steps, as a hand moves it.
    static void Carry(HWND window, int fromX, int fromY, int toX, int toY) {
        constexpr int kSteps = 10;
        for (int k = 1; k <= kSteps; ++k) {
            MouseTo(window, fromX + (toX - fromX) * k / kSteps, fromY + (toY - fromY) * k / kSteps);
            Sleep(20);
        }
    }
    // The n-th flag the server placed, once placed (bounded).
    bool Placed(size_t n, TryFlag* flag) {
        const bool placed = servers.Game().WaitUntil([&] { return servers.Heroes().flags.size() > n; }, kHeardMs);
        if (placed)
            *flag = servers.Heroes().flags[n];
        return placed;
    }
};

// The character enters the instance with its hero: the compass shows the
// flag buttons, those of the flag of all heroes and of hero 1 available,
// those of heroes 2 and 3 not. A click on hero 1's button arms its flag,
// which the pointer then carries (the button shows it armed); a press on
// the disc, left of and below its middle, places it there: the server hears
// the hero's flag at the distance from the character that the point's
// distance from the middle stands for, and the compass shows the flag
// where it was put. Then the button of all heroes arms their flag, and a
// press on the ground beside the character places it in the world: the
// server hears the point of the ground under the pointer (the very point a
// click there to walk names), the compass shows the flag by its middle and
// the world shows it standing there.
TEST_F(TryHeroFlag, PlacedOnTheCompassAndInTheWorld) {
    servers.GiveHero(true);
    std::unique_ptr<Client> started;
    HWND window = StartAndLogIn(servers, client, portal, log, &started, L"-windowed");
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    Click(window, 720, 572);
    ASSERT_TRUE(OnTheMap(vt, servers));
    ASSERT_EQ(kTryMap, servers.Where().map);
    ASSERT_EQ(1u, servers.Heroes().given);

    // The flag buttons along the compass's bottom: two available, two not.
    CompassPlace compass;
    std::vector<Spot> buttons, off;
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        compass = FindCompass(now);
        buttons = Within(now, Near<kTryFlagButtonColour>, compass);
        off = Within(now, Near<kTryFlagOffColour>, compass);
        return compass.found && buttons.size() == 2 && off.size() == 2;
    });
    Picture(window, "flag-buttons");
    ASSERT_TRUE(compass.found) << ReadAll(log);
    ASSERT_EQ(2u, buttons.size()) << ReadAll(log);
    ASSERT_EQ(2u, off.size());
    // In a row below the disc's middle, in the order of their flags.
    EXPECT_GT(float(buttons[1].y), compass.y + compass.side / 4);
    EXPECT_LT(buttons[1].x, off[0].x);
    const Spot all = buttons[0], hero = buttons[1];

    // Hero 1's flag onto the disc.
    Click(window, hero.x, hero.y);
    // A point about 1,200 units off: on the map's ground whichever way the
    // compass turns.
    const int dropX = int(compass.x - compass.side * 0.09f), dropY = int(compass.y + compass.side * 0.06f);
    Carry(window, hero.x, hero.y, dropX, dropY);
    vt.WaitFor([&] { return Has(Capture(window), Near<kTryFlagArmedColour>, hero); });
    const Shot armed = Picture(window, "hero-flag-armed");
    EXPECT_TRUE(Has(armed, Near<kTryFlagArmedColour>, hero)) << ReadAll(log);
    Click(window, dropX, dropY);
    TryFlag onCompass{};
    ASSERT_TRUE(Placed(0, &onCompass)) << Heard(servers.Game()) << ReadAll(log);
    EXPECT_EQ(kTryHeroAgent, onCompass.agent);
    EXPECT_EQ(0u, onCompass.plane);
    // The character stands where it entered, at the map's origin.
    const float expected = std::hypot(float(dropX) - compass.x, float(dropY) - compass.y) / compass.side * kUnitsPerSide;
    EXPECT_NEAR(expected, std::hypot(onCompass.x, onCompass.y), expected * 0.1f + 60)
        << onCompass.x << ", " << onCompass.y;
    std::vector<Spot> shown;
    vt.WaitFor([&] { return !(shown = Within(Capture(window), Near<kTryFlagHeroColour>, compass)).empty(); });
    Picture(window, "hero-flag-placed");
    ASSERT_EQ(1u, shown.size()) << ReadAll(log);
    EXPECT_LE(std::abs(shown[0].x - dropX), 4);
    EXPECT_LE(std::abs(shown[0].y - dropY), 4);

    // The flag of all heroes onto the ground, right of the character and
    // a little nearer the camera; the pointer crosses the disc's middle on
    // its way, off the buttons.
    Click(window, all.x, all.y);
    const int middleX = int(compass.x), middleY = int(compass.y);
    Carry(window, all.x, all.y, middleX, middleY);
    vt.WaitFor([&] { return Has(Capture(window), Near<kTryFlagArmedColour>, all); });
    EXPECT_TRUE(Has(Picture(window, "all-flag-armed"), Near<kTryFlagArmedColour>, all)) << ReadAll(log);
    constexpr int kGroundX = 480, kGroundY = 450;
    Carry(window, middleX, middleY, kGroundX, kGroundY);
    const size_t heardBefore = servers.Game().Ids().size();
    Click(window, kGroundX, kGroundY);
    TryFlag inWorld{};
    ASSERT_TRUE(Placed(1, &inWorld)) << Heard(servers.Game()) << ReadAll(log);
    EXPECT_EQ(0u, inWorld.agent);
    EXPECT_EQ(0u, inWorld.plane);
    // Near the character: on the compass by its middle.
    vt.WaitFor([&] { return !Within(Capture(window), Near<kTryFlagAllColour>, compass).empty(); });
    const std::vector<Spot> allShown = Within(Picture(window, "all-flag-placed"), Near<kTryFlagAllColour>, compass);
    ASSERT_EQ(1u, allShown.size()) << ReadAll(log);
    EXPECT_LT(std::hypot(float(allShown[0].x) - compass.x, float(allShown[0].y) - compass.y), compass.side * 0.1f);
    // In the world it stands where it was put, at its first placement: its
    // pole rises from the ground under the pointer, its pennant at the top.
    auto standing = [&](const Shot& shot) {
        std::vector<Spot> out;
        for (const Spot& s : Patches(shot, LitMagenta, 40))
            if (std::abs(s.x - kGroundX) < 60 && s.y < kGroundY + 4 && s.y > int(shot.height) / 4)
                out.push_back(s);
        return out;
    };
    vt.WaitFor([&] { return !standing(Capture(window)).empty(); });
    EXPECT_FALSE(standing(Picture(window, "all-flag-in-the-world")).empty()) << ReadAll(log);

    // A click there to walk names the ground's point under the pointer:
    // the flag's. The first walk heard since the drop counts, taken before
    // the camera followed any walk.
    Click(window, kGroundX, kGroundY);
    AuthMessage walk{};
    ASSERT_TRUE(servers.Game().WaitUntil(
        [&] {
            const std::vector<AuthMessage> heard = servers.Game().Messages();
            for (size_t i = heardBefore; i < heard.size(); ++i)
                if (heard[i].id == 0x44) {
                    walk = heard[i];
                    return true;
                }
            return false;
        },
        kHeardMs))
        << Heard(servers.Game());
    const float groundX = Float(walk.U32(0)), groundY = Float(walk.U32(1));
    EXPECT_LT(std::hypot(inWorld.x - groundX, inWorld.y - groundY), 50.0f)
        << "flag at " << inWorld.x << ", " << inWorld.y << "; ground at " << groundX << ", " << groundY;

    EXPECT_EQ(2u, servers.Heroes().flags.size());
    EXPECT_EQ(0u, servers.Heroes().refusals);
    EXPECT_FALSE(servers.Game().ParseFailed());
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

}  // namespace
