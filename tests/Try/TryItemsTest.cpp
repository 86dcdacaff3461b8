#include "TryClient.h"
#include "TryItems.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Items against the try servers, as a player handles them with keys and
// clicks: the shield on the ground picked up, the inventory opened by its
// key, a stack dragged from a bag onto the world (which asks how many to
// put down), the stack moved into the other bag, the sword worn and taken
// off again into that bag. The game server double checks each request as
// the game's server does and answers with the item messages; the pictures
// show where each item went. Every step's picture is kept beside the test
// as TryItems-<n>-<test>-<step>.png, the client's log as TryItems-<test>.log.
namespace {

using namespace TryWatch;

// The shield on the ground in the world's light: a yellow, as much green
// as red and little blue (the meadow holds far more green than red, the
// sand and the interface's bronze far more red than green).
bool LitYellow(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return r > 90 && g * 10 >= r * 8 && g <= r + 12 && b * 2 < g;
}

// The shield on the ground covers a couple of thousand pixels before the
// character; the characters' yellow belts a few hundred at the most.
constexpr uint32_t kShieldPixels = 800;

// The patches of a look in a part of a picture, left to right.
std::vector<Spot> PatchesIn(const Shot& shot, bool (*look)(uint32_t), uint32_t least, int x0, int y0, int x1,
                            int y1) {
    std::vector<Spot> out;
    for (const Spot& s : Patches(shot, look, least))
        if (s.x >= x0 && s.x < x1 && s.y >= y0 && s.y < y1)
            out.push_back(s);
    std::sort(out.begin(), out.end(), [](const Spot& a, const Spot& b) { return a.x < b.x; });
    return out;
}

// Two clicks in quick succession, as a player double-clicks.
void DoubleClick(HWND window, int x, int y) {
    Front(window);
    MouseTo(window, x, y);
    Sleep(50);
    for (int i = 0; i < 2; ++i) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        Send(in);
        Sleep(30);
        in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        Send(in);
        Sleep(30);
    }
}

// The item requests the double heard, in order: pick-ups, moves (whole
// stacks and parts of them), wearing and taking off, weapon sets and
// destroying.
std::vector<AuthMessage> ItemRequests(GameServerDouble& game) {
    static const uint32_t kIds[] = {0x45, 0x78, 0x7B, 0x36, 0x55, 0x38, 0x6F};
    std::vector<AuthMessage> out;
    for (const AuthMessage& m : game.Messages())
        if (std::find(std::begin(kIds), std::end(kIds), m.id) != std::end(kIds))
            out.push_back(m);
    return out;
}

std::string Describe(const std::vector<AuthMessage>& requests) {
    std::string out;
    for (const AuthMessage& m : requests) {
        char line[64];
        snprintf(line, sizeof line, " 0x%X {%u, %u, %u}", m.id, m.U32(0), m.U32(1), m.U32(2));
        out += line;
    }
    return out;
}

// The bound of a wait on the server: only a hang reaches it.
constexpr uint32_t kWaitMs = 30000 * Client::kHangSlack;


class TryItems : public TryClientTest {
protected:
    TryItems() : TryClientTest("TryItems") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};

    // The client started with the servers giving items, logged in and
    // its first character played onto the map: its window, or null with
    // the failure recorded.
    HWND Entered(std::unique_ptr<Client>* started) {
        servers.Items().Give(true);
        HWND window = PlayedOntoTheMap(servers, started);
        if (!window)
            return nullptr;
        RECT r;
        GetClientRect(window, &r);
        width = r.right;
        height = r.bottom;
        return window;
    }
    int width = 0, height = 0;  // the window's client area
    // The end of a path: the server heard the requests counted and refused
    // none, the client asserted nothing and ends with code 0 when closed.
    void Closed(Client& vt, HWND window, size_t requests) {
        EXPECT_EQ(requests, ItemRequests(servers.Game()).size()) << Describe(ItemRequests(servers.Game()));
        EXPECT_TRUE(servers.Items().Refused().empty());
        EXPECT_FALSE(servers.Game().ParseFailed());
        EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    }
    // The n-th item request heard, once heard (bounded), or a record of id
    // 0 with the failure recorded.
    AuthMessage Request(size_t n) {
        std::vector<AuthMessage> heard;
        servers.Game().WaitUntil([&] { return (heard = ItemRequests(servers.Game())).size() > n; }, kWaitMs);
        if (heard.size() > n)
            return heard[n];
        ADD_FAILURE() << "item request " << n << " not heard; heard" << Describe(heard) << "\n"
                      << Heard(servers.Game());
        return AuthMessage{};
    }
    // The inventory opened on its key and its backpack opened from the bag
    // bar: the bag bar's two bags, left to right, or none with the failure
    // recorded. The inventory opens with the bag opened last, which the
    // client keeps among its preferences from one run to the next: a
    // click on the bag bar's backpack opens it unless it shows already
    // (holding the sword or the ingots), as a click on an open bag's
    // button closes it.
    std::vector<Spot> OpenBackpack(Client& vt, HWND window) {
        Key(window, 'I');
        std::vector<Spot> bags;
        Shot shot;
        vt.WaitFor([&] {
            shot = Capture(window);
            return (bags = PatchesIn(shot, Violet, 100, 0, 0, width, height)).size() == 2;
        });
        TestPicture(window, "inventory");
        if (bags.size() != 2) {
            ADD_FAILURE() << bags.size() << " bags in the bag bar\n" << ReadAll(log);
            return {};
        }
        const bool open = !InPane(shot, Cyan, bags[0]).empty() || !InPane(shot, Orange, bags[0]).empty();
        if (!open)
            Click(window, bags[0].x, bags[0].y);
        return bags;
    }
    // Entered, and the inventory open on the backpack: the bag bar's two
    // bags, or none with the failure recorded.
    std::vector<Spot> BackpackOpen(std::unique_ptr<Client>* started, HWND* window) {
        *window = Entered(started);
        return *window ? OpenBackpack(**started, *window) : std::vector<Spot>{};
    }
    // Where the items show: the open bag's pane below the bag bar (right
    // of the weapon bar at the bottom of the view), and the lead hand's
    // slot at the equipment pane's left above it, over the backpack's
    // button (the pane and the bar both start at the window's left edge).
    static std::vector<Spot> InPane(const Shot& shot, bool (*look)(uint32_t), const Spot& backpack) {
        return PatchesIn(shot, look, 100, backpack.x - 30, backpack.y + 20, int(shot.width), int(shot.height));
    }
    static std::vector<Spot> InHand(const Shot& shot, bool (*look)(uint32_t), const Spot& backpack) {
        return PatchesIn(shot, look, 100, backpack.x - 30, 0, backpack.x + 30, backpack.y - 20);
    }
    uint32_t Drag(Client& vt, HWND window, const Spot& from, int x, int y, bool split = false) {
        return TryWatch::Drag(vt, window, from.x, from.y, x, y, split);
    }
    bool Holds(uint32_t item, uint32_t bag, uint32_t slot) {
        TryItemSet set = servers.Items().Set();
        const TryItem* i = set.Item(item);
        return i && i->bag == bag && i->slot == slot;
    }
};

// On the map: the shield lies on the ground before the character; a
// double click on it picks it up (the server hears the pick-up of its
// agent, takes it off the ground and puts it into the backpack's first
// empty slot). The inventory's key (I) opens the inventory, the bag bar
// showing the two bags; the backpack opened from it shows the sword, the
// ingots and the shield. The ingots dragged from their slot onto the world
// ask how many of the 25 to put down (the view read the stack from the
// drag), a question Escape closes; nothing goes to the server. Dragged
// onto the pouch in the bag bar, the ingots go into the pouch; the sword,
// double-clicked, is worn in the lead hand and, dragged from there onto
// the pouch, goes into the pouch's next slot.
TEST_F(TryItems, PickUpMoveBetweenBagsEquipAndUnequip) {
    std::unique_ptr<Client> started;
    HWND window = Entered(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;

    // The world above the interface's bottom bars.
    std::vector<Spot> shield;
    vt.WaitFor([&] {
        return !(shield = PatchesIn(Capture(window), LitYellow, kShieldPixels, 0, 60, width, height * 4 / 5)).empty();
    });
    TestPicture(window, "shield-on-the-ground");
    ASSERT_FALSE(shield.empty()) << ReadAll(log);
    const Spot lying = *std::max_element(shield.begin(), shield.end(),
                                         [](const Spot& a, const Spot& b) { return a.pixels < b.pixels; });
    DoubleClick(window, lying.x, lying.y);
    const AuthMessage pickUp = Request(0);
    EXPECT_EQ(0x45u, pickUp.id);
    EXPECT_EQ(kTryShieldAgent, pickUp.U32(0));
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return !servers.Items().ShieldOnGround(); }, kWaitMs));
    EXPECT_TRUE(Holds(kTryShieldItem, kTryBackpackBagId, 2));
    // The shield's view goes with its agent.
    EXPECT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return PatchesIn(now, LitYellow, kShieldPixels, lying.x - 60, lying.y - 60, lying.x + 60, lying.y + 60).empty();
    }));
    TestPicture(window, "shield-picked-up");

    // The inventory on its key: the bag bar shows the backpack and the
    // pouch, left to right.
    const std::vector<Spot> bags = OpenBackpack(vt, window);
    ASSERT_EQ(2u, bags.size());
    std::vector<Spot> swords, ingots, shields;
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        swords = InPane(now, Cyan, bags[0]);
        ingots = InPane(now, Orange, bags[0]);
        shields = InPane(now, Yellow, bags[0]);
        return swords.size() == 1 && ingots.size() == 1 && shields.size() == 1;
    });
    TestPicture(window, "backpack");
    ASSERT_EQ(1u, swords.size()) << ReadAll(log);
    ASSERT_EQ(1u, ingots.size());
    ASSERT_EQ(1u, shields.size());
    // Slots of one row, in slot order: sword, ingots, shield.
    EXPECT_LT(swords[0].x, ingots[0].x);
    EXPECT_LT(ingots[0].x, shields[0].x);
    EXPECT_LT(std::abs(swords[0].y - shields[0].y), 4);

    // The ingots onto the world: the view asks how many of the stack to
    // put down ("All (25)" among its buttons), its panel across the view;
    // a single item it would put down without asking. Escape closes the
    // question, and the view shows as before but for the world's own
    // movements. (A point of the world clear of the inventory and the
    // HUD's windows: right of the inventory, above the party window.)
    const float unit = float(width) / 1024;
    const Shot before = Capture(window);
    const uint32_t panel = uint32_t(width) * uint32_t(height) / 8;
    ASSERT_NE(0u, Drag(vt, window, ingots[0], int(760 * unit), int(300 * unit)));
    const bool asked = vt.WaitFor([&] { return Changed(before, Capture(window), 0, 0, width, height) > panel; });
    TestPicture(window, "stack-onto-the-world");
    EXPECT_TRUE(asked) << Changed(before, Capture(window), 0, 0, width, height) << " pixels changed";
    Key(window, VK_ESCAPE);
    EXPECT_TRUE(vt.WaitFor([&] { return Changed(before, Capture(window), 0, 0, width, height) < panel / 4; }));
    TestPicture(window, "put-down-cancelled");
    // Nothing goes to the server: putting items down is a message the
    // client does not know.
    EXPECT_EQ(1u, ItemRequests(servers.Game()).size()) << Describe(ItemRequests(servers.Game()));

    // The ingots onto the pouch in the bag bar: into its first empty slot.
    ASSERT_NE(0u, Drag(vt, window, ingots[0], bags[1].x, bags[1].y));
    const AuthMessage move = Request(1);
    EXPECT_EQ(0x78u, move.id);
    EXPECT_EQ(kTryIngotsItem, move.U32(0));
    EXPECT_EQ(kTryPouchBagId, move.U32(1));
    EXPECT_EQ(255u, move.U32(2));
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return Holds(kTryIngotsItem, kTryPouchBagId, 0); }, kWaitMs));
    // A drag that rests on a bag's button opens that bag: the pane shows
    // the backpack without the ingots, or the pouch with them.
    Shot shown;
    EXPECT_TRUE(vt.WaitFor([&] {
        shown = Capture(window);
        const size_t sword = InPane(shown, Cyan, bags[0]).size(), stack = InPane(shown, Orange, bags[0]).size();
        return (sword == 1 && stack == 0) || (sword == 0 && stack == 1);
    }));
    TestPicture(window, "ingots-into-the-pouch");
    if (!InPane(shown, Orange, bags[0]).empty()) {
        Click(window, bags[0].x, bags[0].y);
        EXPECT_TRUE(vt.WaitFor([&] {
            const Shot now = Capture(window);
            return InPane(now, Cyan, bags[0]).size() == 1 && InPane(now, Orange, bags[0]).empty();
        }));
    }

    // The sword worn: double-clicked in its slot, it goes to the lead
    // hand, whose slot lies above the bag.
    DoubleClick(window, swords[0].x, swords[0].y);
    const AuthMessage equip = Request(2);
    EXPECT_EQ(0x36u, equip.id);
    EXPECT_EQ(kTrySwordItem, equip.U32(0));
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return Holds(kTrySwordItem, kTryEquipmentBagId, 0); }, kWaitMs));
    std::vector<Spot> worn;
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        worn = InHand(now, Cyan, bags[0]);
        return worn.size() == 1 && InPane(now, Cyan, bags[0]).empty();
    });
    TestPicture(window, "sword-worn");
    ASSERT_EQ(1u, worn.size());
    EXPECT_TRUE(InPane(Capture(window), Cyan, bags[0]).empty());

    // Taken off onto the pouch: into the pouch's next empty slot.
    ASSERT_NE(0u, Drag(vt, window, worn[0], bags[1].x, bags[1].y));
    const AuthMessage unequip = Request(3);
    EXPECT_EQ(0x55u, unequip.id);
    EXPECT_EQ(0u, unequip.U32(0));  // the lead hand
    EXPECT_EQ(kTryPouchBagId, unequip.U32(1));
    EXPECT_EQ(255u, unequip.U32(2));
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return Holds(kTrySwordItem, kTryPouchBagId, 1); }, kWaitMs));
    EXPECT_TRUE(vt.WaitFor([&] { return InHand(Capture(window), Cyan, bags[0]).empty(); }));
    TestPicture(window, "sword-into-the-pouch");
    // The pouch opened from the bag bar (unless the drag opened it) shows
    // both, the ingots first.
    if (InPane(Capture(window), Orange, bags[0]).empty())
        Click(window, bags[1].x, bags[1].y);
    std::vector<Spot> pouchSword, pouchIngots;
    EXPECT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        pouchSword = InPane(now, Cyan, bags[0]);
        pouchIngots = InPane(now, Orange, bags[0]);
        return pouchSword.size() == 1 && pouchIngots.size() == 1 && pouchIngots[0].x < pouchSword[0].x;
    }));
    TestPicture(window, "pouch");

    Closed(vt, window, 4);
}

// Two slots right and left of a stack's icon hold the light blocks of its
// count's digits, one block a digit: the light there tells a one-digit
// count from a two-digit one.
uint32_t CountLight(const Shot& shot, const Spot& stack) {
    return Count(shot, Light, uint32_t(std::max(0, stack.x - 15)), uint32_t(std::max(0, stack.y - 20)),
                 uint32_t(stack.x + 15), uint32_t(stack.y + 20));
}

// The backpack's sword dragged onto the trash can at the bag bar's end:
// the can asks whether to destroy it, and nothing goes to the server until
// the player says so; confirmed (Enter), the server hears the destroy of
// the sword, takes it away and the backpack's first slot is empty. Then
// the ingots dragged onto the pouch in the bag bar with Shift held at the
// drop ask how many of the 25 to move; 16 typed and confirmed, the server
// hears the move of part of the stack, leaves 9 in the backpack and puts
// the 16 into the pouch as a stack of its own: the backpack's slot shows
// a count of one digit where it showed two, and the pouch's first slot a
// count of two.
TEST_F(TryItems, DestroyedInTheTrashAndPartOfAStackMoved) {
    std::unique_ptr<Client> started;
    HWND window = nullptr;
    const std::vector<Spot> bags = BackpackOpen(&started, &window);
    ASSERT_EQ(2u, bags.size());
    Client& vt = *started;
    std::vector<Spot> swords, ingots;
    Shot backpack;
    vt.WaitFor([&] {
        backpack = Capture(window);
        swords = InPane(backpack, Cyan, bags[0]);
        ingots = InPane(backpack, Orange, bags[0]);
        return swords.size() == 1 && ingots.size() == 1;
    });
    TestPicture(window, "backpack");
    ASSERT_EQ(1u, swords.size()) << ReadAll(log);
    ASSERT_EQ(1u, ingots.size());
    const uint32_t twoDigits = CountLight(backpack, ingots[0]);
    ASSERT_GT(twoDigits, 20u);

    // The trash can stands at the bag bar's end, 226 units right of the
    // backpack's button (1,024 units across the window).
    const float unit = float(width) / 1024;
    const Spot trash = {bags[0].x + int(226 * unit), bags[0].y, 0};
    const Shot before = Capture(window);
    ASSERT_NE(0u, Drag(vt, window, swords[0], trash.x, trash.y));
    const uint32_t panel = uint32_t(width) * uint32_t(height) / 8;
    const bool asked = vt.WaitFor([&] { return Changed(before, Capture(window), 0, 0, width, height) > panel; });
    TestPicture(window, "destroy-asked");
    ASSERT_TRUE(asked) << ReadAll(log);
    EXPECT_TRUE(ItemRequests(servers.Game()).empty()) << Describe(ItemRequests(servers.Game()));
    Key(window, VK_RETURN);
    const AuthMessage destroy = Request(0);
    EXPECT_EQ(0x6Fu, destroy.id);
    EXPECT_EQ(kTrySwordItem, destroy.U32(0));
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return !servers.Items().Set().Item(kTrySwordItem); }, kWaitMs));
    EXPECT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return InPane(now, Cyan, bags[0]).empty() && InPane(now, Orange, bags[0]).size() == 1;
    }));
    TestPicture(window, "sword-destroyed");

    // Part of the stack: Shift held as it drops on the pouch's button.
    const Shot unasked = Capture(window);
    ASSERT_NE(0u, Drag(vt, window, ingots[0], bags[1].x, bags[1].y, true));
    const uint32_t question = uint32_t(width) * uint32_t(height) / 25;
    const bool howMany =
        vt.WaitFor([&] { return Changed(unasked, Capture(window), 0, 0, width, height) > question; });
    TestPicture(window, "how-many-to-move");
    ASSERT_TRUE(howMany) << ReadAll(log);
    EXPECT_EQ(1u, ItemRequests(servers.Game()).size()) << Describe(ItemRequests(servers.Game()));
    // The count shows 1 at first: cleared, 16 typed, confirmed.
    KeyExtended(window, VK_END);
    for (int i = 0; i < 3; ++i)
        Key(window, VK_BACK);
    Type(window, L"16");
    Key(window, VK_RETURN);
    const AuthMessage part = Request(1);
    EXPECT_EQ(0x7Bu, part.id);
    EXPECT_EQ(kTryIngotsItem, part.U32(0));
    EXPECT_EQ(16u, part.U32(1));
    EXPECT_EQ(kTryPouchBagId, part.U32(2));
    EXPECT_EQ(255u, part.U32(3));
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return Holds(kTryFirstSplitItem, kTryPouchBagId, 0); }, kWaitMs));
    TryItemSet set = servers.Items().Set();
    ASSERT_NE(nullptr, set.Item(kTryIngotsItem));
    ASSERT_NE(nullptr, set.Item(kTryFirstSplitItem));
    EXPECT_EQ(9u, set.Item(kTryIngotsItem)->quantity);
    EXPECT_EQ(16u, set.Item(kTryFirstSplitItem)->quantity);

    // Each bag's pane: the backpack's 9 in its second slot, the pouch's
    // 16 in its first. The drop may have opened the pouch (a drag that
    // rests on a bag's button opens it); the other bag is opened from the
    // bag bar.
    auto shows = [&](const Shot& shot, const Spot& slot, bool two) {
        const std::vector<Spot> stack = InPane(shot, Orange, bags[0]);
        if (stack.size() != 1 || std::abs(stack[0].x - slot.x) > 4)
            return false;
        const uint32_t light = CountLight(shot, stack[0]);
        return two ? light * 4 > twoDigits * 3 : light * 4 < twoDigits * 3 && light * 4 > twoDigits;
    };
    bool pouchFirst = false;
    EXPECT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        pouchFirst = shows(now, swords[0], true);
        return pouchFirst || shows(now, ingots[0], false);
    }));
    TestPicture(window, pouchFirst ? "pouch-holds-16" : "backpack-holds-9");
    Click(window, bags[pouchFirst ? 0 : 1].x, bags[pouchFirst ? 0 : 1].y);
    EXPECT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        return pouchFirst ? shows(now, ingots[0], false) : shows(now, swords[0], true);
    }));
    TestPicture(window, pouchFirst ? "backpack-holds-9" : "pouch-holds-16");

    Closed(vt, window, 2);
}

// The items double refuses what the game's server refuses, and then
// changes nothing: part of a stack is at least one and at most the stack,
// goes into a carried bag's slot that exists and holds nothing or the same
// kind; an item destroyed is one the character holds, and no bag.
TEST(TryItemWorld, RefusesPartialMovesAndDestroysOutOfRange) {
    static const struct {
        const char* what;
        std::vector<uint32_t> words;  // the id, then the fields
    } kCases[] = {
        {"more than the stack", {0x7B, kTryIngotsItem, kTryIngots + 1, kTryPouchBagId, 255}},
        {"none of the stack", {0x7B, kTryIngotsItem, 0, kTryPouchBagId, 255}},
        {"into the equipment", {0x7B, kTryIngotsItem, 5, kTryEquipmentBagId, 255}},
        {"past the bag's slots", {0x7B, kTryIngotsItem, 5, kTryPouchBagId, kTryPouchSlots}},
        {"onto the sword", {0x7B, kTryIngotsItem, 5, kTryBackpackBagId, 0}},
        {"of an item not held", {0x7B, 77, 1, kTryPouchBagId, 255}},
        {"a destroy of an item not held", {0x6F, 77}},
        {"a destroy of a bag", {0x6F, kTryPouchItem}},
    };
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    ServerDoubleScript base;
    base.loopback = range | 9;
    GameServerDouble game(base);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TryItemWorld world;
        world.Give(true);
        AuthMessage m{c.words[0], std::vector<uint8_t>(4 * c.words.size())};
        memcpy(m.record.data(), c.words.data(), m.record.size());
        EXPECT_TRUE(world.OnGame(game, m));
        EXPECT_EQ(1u, world.Refused().size());
        ExpectAsGiven(world.Set());
    }
    EXPECT_TRUE(game.ServerBytes().empty());
}

// The weapon sets: the sword worn (double-clicked in the backpack) is
// the active first set's weapon, and the weapon bar shows it. The
// equipment pane's weapon-set button opens the weapon-set options, whose
// four boxes say which sets the bar offers; the third unchecked, its key
// (F3) chooses nothing, while F2 chooses the second set: the server makes
// it active and, the second set holding no weapon, puts the sword back
// into the backpack (the first set keeps it, and the bar still shows it
// there). F1 takes the first set, and the sword, back.
TEST_F(TryItems, WeaponSetChosenWithTheOptions) {
    std::unique_ptr<Client> started;
    HWND window = nullptr;
    const std::vector<Spot> bags = BackpackOpen(&started, &window);
    ASSERT_EQ(2u, bags.size());
    Client& vt = *started;
    std::vector<Spot> swords;
    vt.WaitFor([&] { return (swords = InPane(Capture(window), Cyan, bags[0])).size() == 1; });
    TestPicture(window, "backpack");
    ASSERT_EQ(1u, swords.size()) << ReadAll(log);

    // Worn, the sword shows in the lead hand's slot and in the weapon
    // bar's first slot at the bottom.
    DoubleClick(window, swords[0].x, swords[0].y);
    const AuthMessage equip = Request(0);
    EXPECT_EQ(0x36u, equip.id);
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return Holds(kTrySwordItem, kTryEquipmentBagId, 0); }, kWaitMs));
    // (The weapon bar stands left of the bag's pane, below the world.)
    const float unit = float(width) / 1024;
    auto inBar = [&](const Shot& shot) {
        return PatchesIn(shot, Cyan, 60, 0, int(660 * unit), int(300 * unit), height);
    };
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return InHand(now, Cyan, bags[0]).size() == 1 && inBar(now).size() == 1;
    });
    const Shot worn = TestPicture(window, "sword-worn");
    EXPECT_EQ(1u, InHand(worn, Cyan, bags[0]).size());
    EXPECT_EQ(1u, inBar(worn).size());

    // The weapon-set options from the equipment pane's button, which
    // stands at the pane's lower left, 300 units above the bag bar (the
    // interface's units: 1,024 across the window).
    const int barLeft = int(float(bags[0].x) - 20 * unit), barTop = int(float(bags[0].y) - 24 * unit);
    const int paneTop = int(float(barTop) - 305 * unit);
    const Shot before = Capture(window);
    Click(window, int(float(barLeft) + 55 * unit), int(float(paneTop) + 282 * unit));
    // Its four boxes in their bronze edges, in two rows of two below its
    // caption (the window's own edge is one long line of that colour).
    const int left = int(732 * unit), top = int(134 * unit) + 30, right = int(992 * unit), bottom = int(284 * unit);
    std::vector<Spot> boxes;
    vt.WaitFor([&] {
        boxes.clear();
        for (const Spot& box : PatchesIn(Capture(window), Bronze, 12, left, top, right, bottom))
            if (box.pixels < 300)
                boxes.push_back(box);
        return boxes.size() == 4;
    });
    TestPicture(window, "weapon-set-options");
    ASSERT_EQ(4u, boxes.size()) << Changed(before, Capture(window), left, top, right, bottom) << " pixels changed\n"
                                << ReadAll(log);
    std::sort(boxes.begin(), boxes.end(), [](const Spot& a, const Spot& b) {
        return std::abs(a.y - b.y) > 4 ? a.y < b.y : a.x < b.x;
    });
    Click(window, boxes[2].x, boxes[2].y);
    const Shot unchecked = Capture(window);
    vt.WaitFor([&] { return Changed(unchecked, Capture(window), boxes[2].x - 8, boxes[2].y - 8, boxes[2].x + 8,
                                    boxes[2].y + 8) > 0; });
    TestPicture(window, "third-set-off");

    // F3 offers nothing now; F2 takes the second set.
    Key(window, VK_F3);
    Key(window, VK_F2);
    const AuthMessage second = Request(1);
    EXPECT_EQ(0x38u, second.id);
    EXPECT_EQ(1u, second.U32(0));
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return Holds(kTrySwordItem, kTryBackpackBagId, 0); }, kWaitMs));
    EXPECT_EQ(1u, servers.Items().ActiveWeaponSet());
    // The sword back in the backpack's first slot, and still in the bar.
    EXPECT_TRUE(vt.WaitFor([&] {
        const Shot now = Capture(window);
        const std::vector<Spot> pane = InPane(now, Cyan, bags[0]);
        return pane.size() == 1 && std::abs(pane[0].x - swords[0].x) < 4 && InHand(now, Cyan, bags[0]).empty() &&
               inBar(now).size() == 1;
    }));
    TestPicture(window, "second-set");

    Key(window, VK_F1);
    const AuthMessage first = Request(2);
    EXPECT_EQ(0x38u, first.id);
    EXPECT_EQ(0u, first.U32(0));
    EXPECT_TRUE(servers.Game().WaitUntil([&] { return Holds(kTrySwordItem, kTryEquipmentBagId, 0); }, kWaitMs));
    EXPECT_EQ(0u, servers.Items().ActiveWeaponSet());
    EXPECT_TRUE(vt.WaitFor([&] { return InHand(Capture(window), Cyan, bags[0]).size() == 1; }));
    TestPicture(window, "first-set");

    Closed(vt, window, 3);
}

}  // namespace
