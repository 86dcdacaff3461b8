#include "TryClient.h"
#include "TryHeroFlag.h"
#include "TryItems.h"
#include "TryServers.h"
#include "TryTrade.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The first map as the local servers give it to a person at the client:
// the character's items, its hero under the player's command, gold, and the
// trader who asks to trade. The first keys a player presses there open the
// windows that show the player's posse beside the character (the
// inventory, the skills) and the trade that the trader's prompt views; each
// shows, and the client runs on and ends cleanly. Every step's picture is
// kept beside the test as TryFirstMap-<n>-<test>-<step>.png, the client's
// log as TryFirstMap-<test>.log.
namespace {

using namespace TryWatch;

// The bound of a wait on the server: only a hang reaches it.
constexpr uint32_t kWaitMs = 30000 * Client::kHangSlack;

// The compass's flag buttons while a flag can be placed: the hero's
// arrival in the character client shows two of them.
bool FlagButton(uint32_t p) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(p >> shift & 0xFF) - int(kTryFlagButtonColour >> shift & 0xFF)) > 16)
            return false;
    return true;
}

class TryFirstMap : public TryClientTest {
protected:
    TryFirstMap() : TryClientTest("TryFirstMap") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
    int width = 0, height = 0;  // the window's client area
    float unit = 1;             // the interface's unit: 1,024 across the window

    // A box of the view's design (1,024 by 768 units) in window pixels.
    Box Design(int left, int top, int w, int h) const {
        return {true, int(float(left) * unit), int(float(top) * unit), int(float(left + w) * unit),
                int(float(top + h) * unit)};
    }

    // The client started against the servers as the local servers run for
    // a person (items, the hero, gold and the trader), logged in and its
    // first character played onto the meadow: its window once the hero
    // stands under the player's command (the compass offers its flags),
    // or null with the failure recorded.
    HWND Entered(std::unique_ptr<Client>* started) {
        servers.Items().Give(true);
        servers.GiveHero(true);
        servers.Trade().Enable(servers.Items(), true);
        HWND window = PlayedOntoTheMap(servers, started);
        if (!window)
            return nullptr;
        RECT r;
        GetClientRect(window, &r);
        width = r.right;
        height = r.bottom;
        unit = float(width) / 1024;
        if (servers.Heroes().given != 1) {
            ADD_FAILURE() << "the map entry brought no hero";
            return nullptr;
        }
        const bool commanded = (*started)->WaitFor([&] {
            return Count(Capture(window), FlagButton, uint32_t(width * 3 / 4), 0, uint32_t(width),
                         uint32_t(height / 3)) > 100;
        });
        TestPicture(window, "entered");
        if (!commanded) {
            ADD_FAILURE() << "the compass offers no hero flag\n" << ReadAll(log);
            return nullptr;
        }
        return window;
    }

    // The inventory's bag bar: its two bags, violet.
    static std::vector<Spot> Bags(const Shot& shot, const Box& in) {
        std::vector<Spot> out;
        for (const Spot& s : Patches(shot, Violet, 100))
            if (s.x >= in.left && s.x < in.right && s.y >= in.top && s.y < in.bottom)
                out.push_back(s);
        return out;
    }
    // The item slots of the trade's cart, each a patch of the plate's fill.
    static uint32_t CartSlots(const Shot& shot, const Box& in) {
        uint32_t n = 0;
        for (const Spot& s : Patches(shot, [](uint32_t p) { return p == 0x26262C; }, 400))
            n += s.x >= in.left && s.x < in.right && s.y >= in.top && s.y < in.bottom;
        return n;
    }
    Box Everywhere() const { return {true, 0, 0, width, height}; }
    // Where the trade's windows stand (the content's layouts): the prompt
    // over the view's middle, the trade window at the right, the inventory
    // left of it.
    Box Prompt() const { return Design(352, 240, 320, 130); }
    Box TradeWindow() const { return Design(574, 100, 440, 440); }
    Box LeftOfTrade() const { return {true, 0, TradeWindow().top, TradeWindow().left, height}; }
};

// On the meadow with the hero: I opens the inventory (its bag bar shows
// the two bags) and closes it again; K opens the skills window over the
// view's middle and closes it again; the trader asks, and the prompt's
// "View Trade" opens the trade window (its cart's seven slots) with the
// inventory beside it. The hero's doll in the posse rows of those windows
// is made from what the servers said of the hero. The client asserted
// nothing and ends with code 0 when closed.
TEST_F(TryFirstMap, InventorySkillsAndTradeOpenWithTheHero) {
    std::unique_ptr<Client> started;
    HWND window = Entered(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;

    // The inventory on its key.
    Key(window, 'I');
    std::vector<Spot> bags;
    vt.WaitFor([&] { return (bags = Bags(Capture(window), Everywhere())).size() == 2 || vt.Ended(); });
    TestPicture(window, "inventory");
    ASSERT_EQ(2u, bags.size()) << "the inventory does not show\n" << ReadAll(log);
    Key(window, 'I');
    EXPECT_TRUE(vt.WaitFor([&] { return Bags(Capture(window), Everywhere()).empty(); }));
    TestPicture(window, "inventory-closed");

    // The skills window on its key: it covers the view's middle (a window
    // changes nearly every pixel of the rectangle it stands on; the
    // world's own movements there change about one in a hundred).
    const Shot view = Capture(window);
    const Box middle = Design(320, 250, 384, 250);
    auto covered = [&](const Shot& now) {
        const uint32_t area = uint32_t(middle.right - middle.left) * uint32_t(middle.bottom - middle.top);
        return Changed(view, now, uint32_t(middle.left), uint32_t(middle.top), uint32_t(middle.right),
                       uint32_t(middle.bottom)) > area * 9 / 10;
    };
    Key(window, 'K');
    vt.WaitFor([&] { return covered(Capture(window)) || vt.Ended(); });
    const Shot skills = TestPicture(window, "skills");
    ASSERT_TRUE(covered(skills)) << "the skills window does not show\n" << ReadAll(log);
    Key(window, 'K');
    EXPECT_TRUE(vt.WaitFor([&] { return !covered(Capture(window)); }));
    TestPicture(window, "skills-closed");

    // The trader asks; "View Trade", the prompt's left button, opens the
    // trade with the inventory beside it.
    ASSERT_TRUE(servers.Trade().Ask(servers.Game()));
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Trade().State().open; }, kWaitMs))
        << Heard(servers.Game()) << ReadAll(log);
    std::vector<Box> buttons;
    vt.WaitFor([&] {
        const Box p = Prompt();
        return (buttons = Buttons(Capture(window), p.left, p.top, p.right, p.bottom)).size() == 2;
    });
    TestPicture(window, "asked");
    ASSERT_EQ(2u, buttons.size()) << ReadAll(log);
    Click(window, buttons[0].X(), buttons[0].Y());
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return (Bags(now, LeftOfTrade()).size() == 2 && CartSlots(now, TradeWindow()) == 7) || vt.Ended();
    });
    const Shot trade = TestPicture(window, "trade");
    EXPECT_EQ(7u, CartSlots(trade, TradeWindow())) << "the trade window does not show\n" << ReadAll(log);
    EXPECT_EQ(2u, Bags(trade, LeftOfTrade()).size()) << "the inventory does not show beside the trade";

    EXPECT_FALSE(vt.Ended()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
    EXPECT_FALSE(servers.Game().ParseFailed());
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

}  // namespace
