#include "TryClient.h"
#include "TryItems.h"
#include "TryServers.h"
#include "TryServersLocal.h"
#include "TryTrade.h"
#include "TryWindowArt.h"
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
// into the offer ask how many (part of the stack is offered), the sword
// goes in whole, gold is typed, the offer submitted; the trader's offer
// (her buckler and gold) shows, both accept, and the inventory then holds
// the buckler and the rest of the ingots, no sword. And a trade the trader
// calls off: the window closes, nothing moves. The game server double checks every trade request as the
// game's server does. Every step's picture is kept beside the test as
// TryTrade-<n>-<test>-<step>.png, the client's log as TryTrade-<test>.log.
namespace {

using namespace TryWatch;

// The buckler the trader gives is the shield's model: Yellow.
// The patches of a look in a box of a picture, left to right.
std::vector<Spot> PatchesIn(const Shot& shot, bool (*look)(uint32_t), uint32_t least, const Box& in) {
    std::vector<Spot> out;
    for (const Spot& s : Patches(shot, look, least))
        if (s.x >= in.left && s.x < in.right && s.y >= in.top && s.y < in.bottom)
            out.push_back(s);
    std::sort(out.begin(), out.end(), [](const Spot& a, const Spot& b) { return a.x < b.x; });
    return out;
}

// The gold controls' coins, as the content draws them.
bool Near(uint32_t p, uint32_t colour) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(p >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 12)
            return false;
    return true;
}
bool GoldCoin(uint32_t p) { return Near(p, kTryGoldCoin); }
bool PlatinumCoin(uint32_t p) { return Near(p, kTryPlatinumCoin); }

// The window of the view (a sibling of the start menu's "Menu" bar) that
// holds the frame with the text; null when either is not in the tree.
const TryFrames::Frame* WindowOf(const std::vector<TryFrames::Frame>& frames, const std::wstring& text) {
    const std::vector<TryFrames::Frame> menu = TryFrames::FindByText(frames, L"Menu");
    const std::vector<TryFrames::Frame> in = TryFrames::FindByText(frames, text);
    if (menu.size() != 1 || in.empty())
        return nullptr;
    for (uint32_t id = in[0].id; id;) {
        auto it = std::find_if(frames.begin(), frames.end(), [id](const TryFrames::Frame& f) { return f.id == id; });
        if (it == frames.end())
            return nullptr;
        if (it->parent == menu[0].parent)
            return &*it;
        id = it->parent;
    }
    return nullptr;
}

// The inventory (the window with the weapon sets' button) stands clear of
// the start menu's bar: a player sees both whole.
bool InventoryClearOfMenu(const std::vector<TryFrames::Frame>& frames) {
    const TryFrames::Frame* inventory = WindowOf(frames, L"Sets");
    const std::vector<TryFrames::Frame> menu = TryFrames::FindByText(frames, L"Menu");
    if (!inventory || menu.size() != 1)
        return false;
    const TryFrames::Rect& a = inventory->rect;
    const TryFrames::Rect& b = menu[0].rect;
    return a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left || b.right <= a.left;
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
    // over the view's middle, then the trade window at the right (the
    // inventory at the left, LeftOfTrade).
    Box Prompt() const { return Design(352, 240, 320, 130); }
    Box TradeWindow() const { return Design(574, 100, 440, 440); }

    // The client started with the servers giving items and gold, logged
    // in and its first character played onto the meadow, where the trader
    // stands: its window, or null with the failure recorded.
    HWND Entered(std::unique_ptr<Client>* started) {
        servers.Items().Give(true);
        servers.Trade().Enable(servers.Items(), true);
        HWND window = PlayedOntoTheMap(servers, started);
        if (!window)
            return nullptr;
        RECT r;
        GetClientRect(window, &r);
        width = r.right;
        height = r.bottom;
        unit = float(width) / 1024;
        return window;
    }

    // The trader asks; the client answers the trade opened and the prompt
    // shows with its two buttons, of which the left one views the trade:
    // true once the trade window stands beside the inventory, its cart's
    // seven empty slots and its two buttons that are enabled (Submit Offer
    // and Cancel; Accept waits for both offers), and the inventory's bag
    // bar shows the two bags.
    bool AskedAndViewed(Client& vt, HWND window) {
        if (!servers.Trade().Ask(servers.Game())) {
            ADD_FAILURE() << "the trader could not ask";
            return false;
        }
        if (!servers.Game().WaitUntil([&] { return servers.Trade().State().open; }, kWaitMs)) {
            ADD_FAILURE() << "the client did not answer the trade\n" << Heard(servers.Game()) << ReadAll(log);
            return false;
        }
        std::vector<Box> buttons;
        vt.WaitFor([&] { return (buttons = ButtonsIn(Capture(window), Prompt())).size() == 2; });
        TestPicture(window, "asked");
        if (buttons.size() != 2) {
            ADD_FAILURE() << buttons.size() << " buttons on the prompt\n" << ReadAll(log);
            return false;
        }
        Click(window, buttons[0].X(), buttons[0].Y());
        Shot shot;
        vt.WaitFor([&] {
            shot = Capture(window);
            return (bags = PatchesIn(shot, Violet, 100, LeftOfTrade())).size() == 2 &&
                   TradeButtons(shot).size() == 2 && Slots(shot, TradeWindow()).size() == 7;
        });
        TestPicture(window, "trade-window");
        const std::vector<TryFrames::Frame> frames = Tree(vt, InventoryClearOfMenu);
        EXPECT_TRUE(InventoryClearOfMenu(frames)) << "the inventory lies over the start menu's bar";
        EXPECT_EQ(2u, TradeButtons(shot).size());
        EXPECT_EQ(7u, Slots(shot, TradeWindow()).size());
        if (bags.size() != 2) {
            ADD_FAILURE() << bags.size() << " bags in the inventory beside the trade\n" << ReadAll(log);
            return false;
        }
        return true;
    }
    std::vector<Spot> bags;  // the inventory's bag bar, left to right

    std::vector<Box> ButtonsIn(const Shot& shot, const Box& in) const {
        return Buttons(shot, in.left, in.top, in.right, in.bottom);
    }
    // The trade window's buttons that are enabled, in a row at its bottom
    // (their bordered boxes touch each other): their captions' light text,
    // left to right, words more than a few pixels apart (a disabled one's
    // caption is drawn dim).
    std::vector<Box> TradeButtons(const Shot& shot) const {
        const Box w = TradeWindow();
        const int top = w.bottom - int(60 * unit);
        auto caption = [](uint32_t p) { return (p >> 16 & 0xFF) > 170 && (p >> 8 & 0xFF) > 170 && (p & 0xFF) > 170; };
        std::vector<Box> out;
        int gap = 1000;
        for (int x = w.left; x < w.right && x < width; ++x) {
            int lo = -1, hi = -1;
            for (int y = top; y < w.bottom && y < height; ++y)
                if (caption(shot.At(uint32_t(x), uint32_t(y)))) {
                    lo = lo < 0 ? y : lo;
                    hi = y + 1;
                }
            if (lo < 0) {
                ++gap;
                continue;
            }
            if (gap > 10)
                out.push_back({true, x, lo, x + 1, hi});
            Box& b = out.back();
            b.right = x + 1, b.top = std::min(b.top, lo), b.bottom = std::max(b.bottom, hi);
            gap = 0;
        }
        return out;
    }
    // The item slots in a box of the picture (each a patch of the plate's
    // fill), row by row from the top, each row left to right.
    static std::vector<Spot> Slots(const Shot& shot, const Box& in) {
        std::vector<Spot> out = PatchesIn(shot, [](uint32_t p) { return p == 0x26262C; }, 400, in);
        std::sort(out.begin(), out.end(), [](const Spot& a, const Spot& b) {
            return std::abs(a.y - b.y) > 8 ? a.y < b.y : a.x < b.x;
        });
        return out;
    }
    // The edit fields' dark fill in a box, left to right.
    static std::vector<Spot> Fields(const Shot& shot, const Box& in) {
        return PatchesIn(shot, [](uint32_t p) { return p == 0x101418; }, 150, in);
    }
    // The inventory and its bag's pane, left of the trade window.
    Box LeftOfTrade() const { return {true, 0, TradeWindow().top, TradeWindow().left, height}; }
    // The backpack's items shown in its pane (the bag bar's first bag
    // opened when the inventory came up with another).
    std::vector<Spot> InPack(const Shot& shot, bool (*look)(uint32_t)) const {
        if (bags.empty())
            return {};
        return PatchesIn(shot, look, 100, {true, 0, bags[0].y + 20, TradeWindow().left, height});
    }
    void OpenBackpack(Client& vt, HWND window) {
        const Shot shot = Capture(window);
        if (InPack(shot, Cyan).empty() && InPack(shot, Orange).empty())
            Click(window, bags[0].x, bags[0].y);
        vt.WaitFor([&] {
            const Shot now = Capture(window);
            return InPack(now, Cyan).size() == 1 && InPack(now, Orange).size() == 1;
        });
    }

    // The gold typed into the gold field (the right one of the two beside
    // "Your offer:", the left one counts thousands), then "Submit Offer"
    // (the left one of the two buttons enabled): true once the server took
    // the offer with that gold and the trader put hers.
    bool Submitted(Client& vt, HWND window, uint32_t gold) {
        // The offer's last item has just been dropped: the pointer's tip or
        // the buttons' new state may still stand over them for a frame.
        std::vector<Spot> fields;
        std::vector<Box> buttons;
        vt.WaitFor([&] {
            const Shot now = Capture(window);
            fields = Fields(now, TradeWindow());
            buttons = TradeButtons(now);
            return fields.size() == 2 && buttons.size() == 2;
        });
        if (fields.size() != 2 || buttons.size() != 2) {
            ADD_FAILURE() << fields.size() << " gold fields, " << buttons.size() << " buttons\n" << ReadAll(log);
            return false;
        }
        Click(window, fields[1].x, fields[1].y);
        Type(window, std::to_wstring(gold));
        Click(window, buttons[0].X(), buttons[0].Y());
        if (!servers.Game().WaitUntil([&] { return servers.Trade().State().traderSubmitted; }, kWaitMs)) {
            ADD_FAILURE() << "no offer submitted; heard" << Describe(TradeRequests(servers.Game())) << "\n"
                          << ReadAll(log);
            return false;
        }
        EXPECT_EQ(gold, servers.Trade().State().gold);
        return true;
    }

    // The question how many of a stack, once drawn whole: its number field
    // (a field of the picture not there before the stack was dragged,
    // found by its dark fill; its box the run of that fill along the
    // field's middle row, a digit or the caret breaking it for a few
    // pixels) and, in the band below the field, its three bordered
    // buttons (the form puts OK at the left, then All and Cancel).
    struct Split {
        Box field;
        std::vector<Box> buttons;
    };
    Split SplitShown(const Shot& shot, const std::vector<Spot>& before) const {
        Split out;
        for (const Spot& f : Fields(shot, {true, 0, 0, width, height})) {
            const bool old = std::any_of(before.begin(), before.end(), [&](const Spot& b) {
                return std::abs(b.x - f.x) < 4 && std::abs(b.y - f.y) < 4;
            });
            if (old)
                continue;
            auto fill = [&](int x) { return shot.At(uint32_t(x), uint32_t(f.y)) == 0x101418; };
            int left = f.x, right = f.x;
            for (int x = f.x, gap = 0; x >= 0 && gap < 16; --x)
                fill(x) ? (left = x, gap = 0) : ++gap;
            for (int x = f.x, gap = 0; x < width && gap < 16; ++x)
                fill(x) ? (right = x + 1, gap = 0) : ++gap;
            out.field = {true, left, f.y, right, f.y + 1};
            out.buttons = FlatButtons(shot, left - int(20 * unit), f.y + 4, left + int(340 * unit), f.y + int(80 * unit));
        }
        return out;
    }
    // The plain push buttons' faces in a box of the picture: their rims'
    // top rows, each a run of the rim's colour, along the row of the box
    // that has the most of them (the buttons stand side by side); each
    // button's box reaches 20 units down from its rim.
    std::vector<Box> FlatButtons(const Shot& shot, int x0, int y0, int x1, int y1) const {
        auto edge = [](uint32_t p) {
            return std::abs(int(p >> 16 & 0xFF) - 0x8A) <= 12 && std::abs(int(p >> 8 & 0xFF) - 0x6A) <= 12 &&
                   std::abs(int(p & 0xFF) - 0x3A) <= 12;
        };
        std::vector<Box> best;
        for (int y = std::max(y0, 0); y < y1 && y < height; ++y) {
            std::vector<Box> row;
            for (int x = std::max(x0, 0); x < x1 && x < width;) {
                int end = x;
                while (end < x1 && end < width && edge(shot.At(uint32_t(end), uint32_t(y))))
                    ++end;
                if (end - x >= 30)
                    row.push_back({true, x, y, end, y + int(20 * unit)});
                x = end + 1;
            }
            if (row.size() > best.size())
                best = row;
        }
        return best;
    }

    // The gold edit beside "Your offer:" drawn whole: each of its two
    // spinners' arrows shows its caption ("+" over "-"), and its two coins
    // show, platinum then gold, where the tree places them (bounded
    // waits).
    void GoldEditWhole(Client& vt, HWND window) {
        // The trade window's visible frames of a kind, left to right.
        auto inTrade = [](const std::vector<TryFrames::Frame>& frames, const char* kind) {
            std::vector<TryFrames::Frame> out;
            const TryFrames::Frame* trade = WindowOf(frames, L"Your offer:");
            for (const TryFrames::Frame& f : TryFrames::OfKind(frames, kind))
                if (trade && f.visible && f.rect.left >= trade->rect.left && f.rect.right <= trade->rect.right &&
                    f.rect.top >= trade->rect.top && f.rect.bottom <= trade->rect.bottom)
                    out.push_back(f);
            std::sort(out.begin(), out.end(), [](const TryFrames::Frame& a, const TryFrames::Frame& b) {
                return a.rect.left < b.rect.left;
            });
            return out;
        };
        std::vector<TryFrames::Frame> arrows, coins;
        auto read = [&](const std::vector<TryFrames::Frame>& frames) {
            arrows.clear();
            for (const TryFrames::Frame& f : inTrade(frames, "CtlBtn"))
                if (f.text == L"+" || f.text == L"-")
                    arrows.push_back(f);
            coins = inTrade(frames, "CtlImageList");
            return arrows.size() == 4 && coins.size() == 2;
        };
        read(Tree(vt, read));
        ASSERT_EQ(4u, arrows.size());
        ASSERT_EQ(2u, coins.size());
        auto in = [](const Shot& shot, const TryFrames::Rect& r, bool (*look)(uint32_t)) {
            return Count(shot, look, uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom));
        };
        // An arrow's caption: a few light grey pixels on its dark face.
        auto caption = [](uint32_t p) {
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            return r > 110 && std::abs(r - g) < 24 && std::abs(g - b) < 24;
        };
        auto drawn = [&](const Shot& shot) {
            for (const TryFrames::Frame& a : arrows)
                if (in(shot, a.rect, caption) < 3)
                    return false;
            const TryFrames::Rect &plat = coins[0].rect, &gold = coins[1].rect;
            return in(shot, plat, PlatinumCoin) >= uint32_t(plat.Width() * plat.Height() / 4) &&
                   in(shot, gold, GoldCoin) >= uint32_t(gold.Width() * gold.Height() / 4);
        };
        vt.WaitFor([&] { return drawn(Capture(window)); });
        const Shot shot = TestPicture(window, "gold-edit");
        for (const TryFrames::Frame& a : arrows)
            EXPECT_GE(in(shot, a.rect, caption), 3u) << "the arrow " << std::string(a.text.begin(), a.text.end())
                                                     << " at " << a.rect.left << ", " << a.rect.top << " shows no caption";
        EXPECT_GE(in(shot, coins[0].rect, PlatinumCoin), uint32_t(coins[0].rect.Width() * coins[0].rect.Height() / 4))
            << "no platinum coin";
        EXPECT_GE(in(shot, coins[1].rect, GoldCoin), uint32_t(coins[1].rect.Width() * coins[1].rect.Height() / 4))
            << "no gold coin";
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

// The trader asks: the prompt over the view, whose "View Trade" opens the
// trade window with the inventory beside it. The ingots dragged from the
// backpack into the offer ask how many (a stack of 25): ten offered, the
// server hears them and the cart shows them; the sword dragged after them
// goes in whole, unasked. 120 gold typed into the gold
// field and "Submit Offer": the server takes the offer and the trader
// shows hers, her buckler and 300 gold, which the window shows with
// Accept enabled. Accepted, the trader accepts too: the window closes and
// the backpack holds the buckler where the sword was and the ingots, of
// which the server leaves 15, with 680 gold.
TEST_F(TryTrade, BothOfferItemsAndGoldAndConfirm) {
    std::unique_ptr<Client> started;
    HWND window = Entered(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(AskedAndViewed(vt, window));
    GoldEditWhole(vt, window);
    OpenBackpack(vt, window);
    const Shot pack = TestPicture(window, "backpack");
    const std::vector<Spot> ingots = InPack(pack, Orange);
    ASSERT_EQ(1u, ingots.size()) << ReadAll(log);
    ASSERT_EQ(1u, InPack(pack, Cyan).size());

    // The ingots into the offer's first slot: the stack asks how many.
    const std::vector<Spot> slots = Slots(pack, TradeWindow());
    ASSERT_EQ(7u, slots.size());
    const std::vector<Spot> fieldsBefore = Fields(pack, {true, 0, 0, width, height});
    ASSERT_NE(0u, TryWatch::Drag(vt, window, ingots[0].x, ingots[0].y, slots[0].x, slots[0].y));
    // The question how many, a dialog of its own size over the trade: its
    // number field no wider than a third of the window, its buttons on
    // their faces; the number typed over the 1 it offers, and its OK
    // ("Offer", the leftmost button).
    Split split;
    vt.WaitFor([&] {
        split = SplitShown(Capture(window), fieldsBefore);
        return split.field.found && split.field.right - split.field.left < width / 3 && split.buttons.size() == 3;
    });
    TestPicture(window, "how-many");
    ASSERT_TRUE(split.field.found) << ReadAll(log);
    EXPECT_LT(split.field.right - split.field.left, width / 3) << "the question spans the window";
    ASSERT_EQ(3u, split.buttons.size()) << "the question's buttons are not drawn on their faces";
    Key(window, VK_BACK);
    Type(window, L"10");
    Click(window, split.buttons[0].X(), split.buttons[0].Y());
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Trade().State().offered.size() == 1; }, kWaitMs))
        << Describe(TradeRequests(servers.Game())) << ReadAll(log);
    const TryTradeState offered = servers.Trade().State();
    EXPECT_EQ(kTryIngotsItem, offered.offered[0].id);
    EXPECT_EQ(10u, offered.offered[0].quantity);
    EXPECT_TRUE(vt.WaitFor([&] { return PatchesIn(Capture(window), Orange, 100, TradeWindow()).size() == 1; }));
    TestPicture(window, "ingots-offered");

    // The sword into the next slot: a single item goes in whole, unasked.
    const std::vector<Spot> sword = InPack(Capture(window), Cyan);
    ASSERT_EQ(1u, sword.size());
    ASSERT_NE(0u, TryWatch::Drag(vt, window, sword[0].x, sword[0].y, slots[1].x, slots[1].y));
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Trade().State().offered.size() == 2; }, kWaitMs))
        << Describe(TradeRequests(servers.Game())) << ReadAll(log);
    EXPECT_EQ(kTrySwordItem, servers.Trade().State().offered[1].id);
    EXPECT_EQ(1u, servers.Trade().State().offered[1].quantity);
    EXPECT_TRUE(vt.WaitFor([&] { return PatchesIn(Capture(window), Cyan, 100, TradeWindow()).size() == 1; }));
    TestPicture(window, "sword-offered");

    // 120 gold, and the offer submitted.
    ASSERT_TRUE(Submitted(vt, window, 120));
    // The trader's offer above the player's: her buckler, and Accept
    // enabled beside "Change Offer" and Cancel.
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return PatchesIn(now, Yellow, 100, TradeWindow()).size() == 1 && TradeButtons(now).size() == 3;
    });
    const Shot both = TestPicture(window, "both-offers");
    ASSERT_EQ(1u, PatchesIn(both, Yellow, 100, TradeWindow()).size()) << ReadAll(log);
    const std::vector<Box> buttons = TradeButtons(both);
    ASSERT_EQ(3u, buttons.size());

    // Accepted: the trade ends and the items change hands.
    Click(window, buttons[0].X(), buttons[0].Y());
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Trade().State().completed == 1; }, kWaitMs))
        << Describe(TradeRequests(servers.Game())) << ReadAll(log);
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Slots(now, TradeWindow()).empty() && InPack(now, Yellow).size() == 1 &&
               InPack(now, Orange).size() == 1 && InPack(now, Cyan).empty();
    });
    const Shot traded = TestPicture(window, "traded");
    EXPECT_TRUE(Slots(traded, TradeWindow()).empty());
    // The backpack: the buckler where the sword was, then the rest of the
    // ingots; no sword.
    const std::vector<Spot> orange = InPack(traded, Orange), yellow = InPack(traded, Yellow);
    EXPECT_TRUE(InPack(traded, Cyan).empty());
    ASSERT_EQ(1u, orange.size());
    ASSERT_EQ(1u, yellow.size());
    EXPECT_LT(yellow[0].x, orange[0].x);
    TryItemSet set = servers.Items().Set();
    EXPECT_EQ(nullptr, set.Item(kTrySwordItem));
    ASSERT_NE(nullptr, set.Item(kTryIngotsItem));
    EXPECT_EQ(kTryIngots - 10, set.Item(kTryIngotsItem)->quantity);
    ASSERT_NE(nullptr, set.Item(kTryTraderItem));
    EXPECT_EQ(kTryBackpackBagId, set.Item(kTryTraderItem)->bag);
    EXPECT_EQ(0u, set.Item(kTryTraderItem)->slot);
    EXPECT_EQ(kTryPlayerGold - 120 + kTryTraderGold, set.gold);
    // The inventory closed on its key: the chat log below it has the
    // trade's two lines, what the trader gave and what the player gave.
    Key(window, 'I');
    EXPECT_TRUE(vt.WaitFor([&] { return PatchesIn(Capture(window), Violet, 100, LeftOfTrade()).empty(); }));
    TestPicture(window, "chat-log");
    Closed(vt, window, {0x00, 0x02, 0x02, 0x03, 0x07});
}

// The trader asks and the player offers 50 gold; the trader shows her
// offer, then calls the trade off: the window closes and nothing moved,
// neither in the backpack nor on the server. She asks again: the prompt
// shows again, and its "Decline" calls this one off from the player's side.
TEST_F(TryTrade, TheTraderCallsItOff) {
    std::unique_ptr<Client> started;
    HWND window = Entered(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    ASSERT_TRUE(AskedAndViewed(vt, window));
    OpenBackpack(vt, window);
    ASSERT_TRUE(Submitted(vt, window, 50));
    vt.WaitFor([&] { return PatchesIn(Capture(window), Yellow, 100, TradeWindow()).size() == 1; });
    TestPicture(window, "offers");

    ASSERT_TRUE(servers.Trade().TraderCancels(servers.Game()));
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return Slots(now, TradeWindow()).empty() && TradeButtons(now).empty();
    });
    const Shot off = TestPicture(window, "called-off");
    EXPECT_TRUE(Slots(off, TradeWindow()).empty());
    EXPECT_TRUE(TradeButtons(off).empty());
    EXPECT_EQ(1u, InPack(off, Cyan).size());
    EXPECT_EQ(1u, InPack(off, Orange).size());
    EXPECT_TRUE(InPack(off, Yellow).empty());
    const TryItemSet set = servers.Items().Set();
    ExpectAsGiven(set);
    EXPECT_EQ(kTryPlayerGold, set.gold);
    EXPECT_EQ(0u, servers.Trade().State().completed);

    // Asked again, declined at the prompt.
    ASSERT_TRUE(servers.Trade().Ask(servers.Game()));
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Trade().State().open; }, kWaitMs));
    std::vector<Box> prompt;
    vt.WaitFor([&] { return (prompt = ButtonsIn(Capture(window), Prompt())).size() == 2; });
    TestPicture(window, "asked-again");
    ASSERT_EQ(2u, prompt.size()) << ReadAll(log);
    Click(window, prompt[1].X(), prompt[1].Y());
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Trade().State().cancelled == 2; }, kWaitMs))
        << Describe(TradeRequests(servers.Game()));
    EXPECT_TRUE(vt.WaitFor([&] { return ButtonsIn(Capture(window), Prompt()).empty(); }));
    TestPicture(window, "declined");
    Closed(vt, window, {0x00, 0x03, 0x00, 0x01});
}

// For a person at the client the trader asks by herself: once the
// character heads for a point within her reach on her map, not again
// while it stays there or before the asked trade is over (a new map entry
// ends it), and not while asking by herself is off. The double's own rule,
// without a client: what it sent waits unread.
TEST(TryTradeAsking, TheTraderAsksOneWhoComesUpToHer) {
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
    GameServerWorld trader;
    ASSERT_TRUE(TryOtherPlayer(kTryTrader, &trader));
    const float inX = trader.x, inY = trader.y + kTryTraderReach - 10;
    const float outX = trader.x, outY = trader.y + kTryTraderReach + 10;
    TryTradeWorld& trade = servers.Trade();
    trade.Enable(servers.Items(), true);
    trade.AskWhenNear(true);
    static const struct {
        const char* step;
        int entered;  // before the move: -1 none, 0 a map without her, 1 hers
        bool within;
        uint32_t asks;  // after the move
    } kSteps[] = {
        {"within reach on a map without her", 0, true, 0},
        {"out of her reach on her map", 1, false, 0},
        {"within her reach", -1, true, 1},
        {"staying within it", -1, true, 1},
        {"away and back while her trade is asked", -1, false, 1},
        {"back within it", -1, true, 1},
        {"entered again: within reach at once", 1, true, 2},
    };
    for (const auto& k : kSteps) {
        if (k.entered >= 0)
            trade.Entered(k.entered == 1);
        trade.Near(servers.Game(), k.within ? inX : outX, k.within ? inY : outY);
        EXPECT_EQ(k.asks, trade.State().asks) << k.step;
    }
    trade.AskWhenNear(false);
    trade.Entered(true);
    trade.Near(servers.Game(), outX, outY);
    trade.Near(servers.Game(), inX, inY);
    EXPECT_EQ(2u, trade.State().asks) << "not asking by herself";
}

}  // namespace
