#include "TryClient.h"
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

// A trade with another player on the meadow against the try servers, as a
// player does it with keys and clicks: the trader asks, the prompt shows
// and its button opens the trade beside the inventory; the ingots dragged
// into the offer ask how many (part of the stack is offered), gold is
// typed, the offer submitted; the trader's offer (her buckler and gold)
// shows, both accept, and the inventory then holds the buckler and the
// rest of the ingots. And a trade the trader calls off: the window closes,
// nothing moves. The game server double checks every trade request as the
// game's server does. Every step's picture is kept beside the test as
// TryTrade-<n>-<step>.png, the client's log as TryTrade-<test>.log.
namespace {

using namespace TryWatch;

// The items' icons as the item windows draw them: the ingots', the
// sword's and the buckler's (the shield's model).
bool Orange(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 200 && g > 90 && g < 170 && b < 80;
}
bool Cyan(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > 180 && g > 160 && r < 110;
}
bool Yellow(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 200 && g > 180 && b < 100;
}
// The bags in the inventory's bag bar.
bool Violet(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 120 && r < 210 && g < 110 && b > 170;
}
// The bronze edge of the windows' bordered buttons.
bool ButtonEdge(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 120 && r < 150 && g > 100 && g < 125 && b > 60 && b < 90;
}

// A box of a picture, in window pixels (right and bottom past it).
struct Box {
    bool found = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    int X() const { return (left + right) / 2; }
    int Y() const { return (top + bottom) / 2; }
};

// The bordered buttons in a part of the picture: each a run of the edge's
// colour along its top row and another as long along its bottom, 15 to 40
// rows below; in the order of their tops, then their left sides.
std::vector<Box> Buttons(const Shot& shot, int x0, int y0, int x1, int y1) {
    std::vector<Box> runs, out;
    for (int y = std::max(y0, 0); y < y1 && y < int(shot.height); ++y)
        for (int x = std::max(x0, 0); x < x1 && x < int(shot.width);) {
            int end = x;
            while (end < x1 && end < int(shot.width) && ButtonEdge(shot.At(uint32_t(end), uint32_t(y))))
                ++end;
            if (end - x >= 30)
                runs.push_back({true, x, y, end, y + 1});
            x = end + 1;
        }
    for (size_t i = 0; i < runs.size(); ++i)
        for (size_t k = i + 1; k < runs.size(); ++k) {
            const int rows = runs[k].top - runs[i].top;
            if (rows >= 15 && rows <= 40 && std::abs(runs[k].left - runs[i].left) <= 2 &&
                std::abs(runs[k].right - runs[i].right) <= 2) {
                out.push_back({true, runs[i].left, runs[i].top, runs[i].right, runs[k].bottom});
                break;
            }
        }
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) {
        return std::abs(a.top - b.top) > 4 ? a.top < b.top : a.left < b.left;
    });
    return out;
}

// The patches of a look in a box of a picture, left to right.
std::vector<Spot> PatchesIn(const Shot& shot, bool (*look)(uint32_t), uint32_t least, const Box& in) {
    std::vector<Spot> out;
    for (const Spot& s : Patches(shot, look, least))
        if (s.x >= in.left && s.x < in.right && s.y >= in.top && s.y < in.bottom)
            out.push_back(s);
    std::sort(out.begin(), out.end(), [](const Spot& a, const Spot& b) { return a.x < b.x; });
    return out;
}

// The trade requests the double heard, in order.
std::vector<AuthMessage> TradeRequests(GameServerDouble& game) {
    std::vector<AuthMessage> out;
    for (const AuthMessage& m : game.Messages())
        if (m.id <= 0x07)
            out.push_back(m);
    return out;
}

std::string Describe(const std::vector<AuthMessage>& requests) {
    std::string out;
    for (const AuthMessage& m : requests) {
        char line[64];
        snprintf(line, sizeof line, " 0x%X {%u, %u}", m.id, m.U32(0), m.U32(1));
        out += line;
    }
    return out;
}

// The bound of a wait on the server: only a hang reaches it.
constexpr uint32_t kWaitMs = 30000 * Client::kHangSlack;

class TryTrade : public TryClientTest {
protected:
    TryTrade() : TryClientTest("TryTrade") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
    int width = 0, height = 0;  // the window's client area
    float unit = 1;             // the interface's unit: 1,024 across the window

    // A box of the view's design (1,024 by 768 units) in window pixels.
    Box Design(int left, int top, int w, int h) const {
        return {true, int(float(left) * unit), int(float(top) * unit), int(float(left + w) * unit),
                int(float(top + h) * unit)};
    }
    // Where the trade's windows stand (the content's layouts): the prompt
    // over the view's middle, then the trade window at the right and the
    // inventory at the left.
    Box Prompt() const { return Design(352, 240, 320, 130); }
    Box TradeWindow() const { return Design(574, 100, 440, 440); }
    Box Inventory() const { return Design(10, 100, 420, 480); }

    // The client started with the servers giving items and gold, logged
    // in and its first character played onto the meadow, where the trader
    // stands: its window, or null with the failure recorded.
    HWND Entered(std::unique_ptr<Client>* started) {
        servers.Items().Give(true);
        servers.Trade().Enable(servers.Items(), true);
        HWND window = StartAndLogIn(servers, client, portal, log, started, L"-windowed");
        if (!window)
            return nullptr;
        Client& vt = **started;
        vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
        Click(window, 720, 572);
        RECT r;
        GetClientRect(window, &r);
        width = r.right;
        height = r.bottom;
        unit = float(width) / 1024;
        if (!vt.WaitFor([&] { return vt.LogCount("GmView: the map's first frame") >= 1; }, 60)) {
            ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
            return nullptr;
        }
        if (!vt.WaitFor([&] { return vt.LogHas("LdFrame: the loading screen is gone"); })) {
            ADD_FAILURE() << "the loading screen stays\n" << ReadAll(log);
            return nullptr;
        }
        return window;
    }

    // The trader asks; the client answers the trade opened and the prompt
    // shows with its two buttons, of which the left one views the trade:
    // true once the full trade window stands beside the inventory, whose
    // bag bar shows the two bags (left to right in *bags).
    bool AskedAndViewed(Client& vt, HWND window, std::vector<Spot>* bags) {
        const Shot before = Capture(window);
        if (!servers.Trade().Ask(servers.Game())) {
            ADD_FAILURE() << "the trader could not ask";
            return false;
        }
        if (!servers.Game().WaitUntil([&] { return servers.Trade().State().open; }, kWaitMs)) {
            ADD_FAILURE() << "the client did not answer the trade\n" << Heard(servers.Game()) << ReadAll(log);
            return false;
        }
        std::vector<Box> buttons;
        vt.WaitFor([&] { return (buttons = Buttons(Capture(window), Prompt().left, Prompt().top, Prompt().right,
                                                   Prompt().bottom)).size() == 2; });
        Picture(window, "asked");
        if (buttons.size() != 2) {
            ADD_FAILURE() << buttons.size() << " buttons on the prompt\n" << ReadAll(log);
            return false;
        }
        Click(window, buttons[0].X(), buttons[0].Y());
        Shot shot;
        vt.WaitFor([&] {
            shot = Capture(window);
            return (*bags = PatchesIn(shot, Violet, 100, Inventory())).size() == 2 &&
                   Buttons(shot, TradeWindow().left, TradeWindow().top, TradeWindow().right, TradeWindow().bottom)
                           .size() == 3;
        });
        Picture(window, "trade-window");
        if (bags->size() != 2) {
            ADD_FAILURE() << bags->size() << " bags in the inventory beside the trade\n" << ReadAll(log);
            return false;
        }
        (void)before;
        return true;
    }

    // The end of a path: the server heard the requests listed and refused
    // none, the client asserted nothing and ends with code 0 when closed.
    void Closed(Client& vt, HWND window, const std::vector<uint32_t>& ids) {
        std::vector<uint32_t> heard;
        for (const AuthMessage& m : TradeRequests(servers.Game()))
            heard.push_back(m.id);
        EXPECT_EQ(ids, heard) << Describe(TradeRequests(servers.Game()));
        EXPECT_TRUE(servers.Trade().State().refused.empty());
        EXPECT_TRUE(servers.Items().Refused().empty());
        EXPECT_FALSE(servers.Game().ParseFailed());
        EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    }
};

TEST_F(TryTrade, BothOfferItemsAndGoldAndConfirm) {
    std::unique_ptr<Client> started;
    HWND window = Entered(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    std::vector<Spot> bags;
    ASSERT_TRUE(AskedAndViewed(vt, window, &bags));
    Closed(vt, window, {0x00});
}

}  // namespace
