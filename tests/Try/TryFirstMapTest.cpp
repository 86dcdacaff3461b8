#include "TryClient.h"
#include "TryFrames.h"
#include "TryHeroFlag.h"
#include "TryItems.h"
#include "TryLayout.h"
#include "TryServers.h"
#include "TryTrade.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <cstdlib>
#include <functional>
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

// The lake of the map's own map image (TryContent.cpp), as the mission map
// draws it (darkened, as it lies within the shading along the world's
// edge), and the black that the image's texture holds beyond the map's
// edge: the window's map area covers the world's view, in which no part
// is pure black.
bool MapLake(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return b > 48 && b > g + 16 && g > r + 12;
}
bool Black(uint32_t p) { return (p & 0xFFFFFF) == 0; }

class TryFirstMap : public TryClientTest {
protected:
    TryFirstMap() : TryClientTest("TryFirstMap") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
    int width = 0, height = 0;  // the window's client area

    // The frame tree once it holds what the step waits for (a dump written
    // after the wait began), or the last one at the wait's bound.
    std::vector<TryFrames::Frame> Tree(Client& vt,
                                       const std::function<bool(const std::vector<TryFrames::Frame>&)>& ready) {
        const uint32_t after = TryFrames::ReadHead(dump).drawn;
        std::vector<TryFrames::Frame> frames;
        vt.WaitFor([&] {
            if (TryFrames::ReadHead(dump).drawn <= after)
                return false;
            frames = TryFrames::Read(dump);
            return ready(frames);
        });
        return frames;
    }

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
        Measure(window);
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

    // The open bag's pane: the shown frame that holds the bag's slots, ten
    // or more shown children of one size (give or take a pixel of
    // rounding), each higher than wide; null when none shows.
    static const TryFrames::Frame* BagPane(const std::vector<TryFrames::Frame>& frames) {
        for (const TryFrames::Frame& f : frames) {
            if (!f.visible || f.rect.Empty())
                continue;
            const std::vector<TryFrames::Frame> slots = TryFrames::ChildrenOf(frames, f.id);
            bool alike = slots.size() >= 10;
            for (const TryFrames::Frame& s : slots)
                alike = alike && s.visible && std::abs(s.rect.Width() - slots[0].rect.Width()) <= 1 &&
                        std::abs(s.rect.Height() - slots[0].rect.Height()) <= 1 && s.rect.Height() > s.rect.Width();
            if (alike)
                return &f;
        }
        return nullptr;
    }
    static const TryFrames::Frame* ById(const std::vector<TryFrames::Frame>& frames, uint32_t id) {
        for (const TryFrames::Frame& f : frames)
            if (f.id == id)
                return &f;
        return nullptr;
    }
    // A button's face in a picture: bronze along its rim (its outer
    // pixels), none in its middle, where its caption stands on the dark
    // field. The ground behind a window without a face is either all dark
    // or, where it is sand, bronze in the middle too.
    static bool Framed(const Shot& shot, const TryFrames::Rect& r) {
        const uint32_t all = Count(shot, Bronze, uint32_t(r.left), uint32_t(r.top), uint32_t(r.right),
                                   uint32_t(r.bottom));
        const uint32_t middle = Count(shot, Bronze, uint32_t(r.left + 3), uint32_t(r.top + 3), uint32_t(r.right - 3),
                                      uint32_t(r.bottom - 3));
        return all - middle > uint32_t(r.Width() + r.Height()) && middle < uint32_t(r.Width());
    }
    // A shown text that reads name right of the button and level with it:
    // the name in the button's row.
    static bool NamedBeside(const std::vector<TryFrames::Frame>& frames, const TryFrames::Frame& button,
                            const std::wstring& name) {
        for (const TryFrames::Frame& f : TryFrames::FindByText(frames, name))
            if (f.visible && !f.rect.Empty() && f.rect.left >= button.rect.right &&
                f.rect.MidY() >= button.rect.top && f.rect.MidY() < button.rect.bottom)
                return true;
        return false;
    }
    // The party window's commander button of the hero: the shown button
    // that carries the hero's number.
    static const TryFrames::Frame* HeroButton(const std::vector<TryFrames::Frame>& frames) {
        for (const TryFrames::Frame& f : frames)
            if (f.visible && f.kind == "CtlBtn" && f.text == L"1" && !f.rect.Empty())
                return &f;
        return nullptr;
    }
    // A label's pixel: light grey or white (the labels of tabs and buttons,
    // an input line's prompt), unlike the tabs' dark field and bronze rims.
    static bool Label(uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return std::min({r, g, b}) >= 0x90 && std::max({r, g, b}) - std::min({r, g, b}) <= 0x30;
    }
    static std::wstring Trimmed(const std::wstring& text) {
        const size_t first = text.find_first_not_of(L' '), last = text.find_last_not_of(L' ');
        return first == std::wstring::npos ? std::wstring() : text.substr(first, last - first + 1);
    }
    // The chat window's tab strip: the shown page control whose tabs read
    // "All" to "Whisper"; null when none shows.
    static const TryFrames::Frame* ChatStrip(const std::vector<TryFrames::Frame>& frames) {
        for (const TryFrames::Frame& f : frames)
            if (f.visible && f.kind == "CtlBtn" && Trimmed(f.text) == L"Whisper")
                if (const TryFrames::Frame* strip = ById(frames, f.parent); strip && strip->kind == "CtlPage")
                    return strip;
        return nullptr;
    }
    static std::vector<TryFrames::Frame> ShownChildren(const std::vector<TryFrames::Frame>& frames, uint32_t id,
                                                       const char* kind) {
        std::vector<TryFrames::Frame> out;
        for (const TryFrames::Frame& f : TryFrames::ChildrenOf(frames, id))
            if (f.visible && f.kind == kind && !f.rect.Empty())
                out.push_back(f);
        return out;
    }
    // The chat's input line: the shown edit beside the tab strip.
    static const TryFrames::Frame* ChatInput(const std::vector<TryFrames::Frame>& frames) {
        const TryFrames::Frame* strip = ChatStrip(frames);
        if (!strip)
            return nullptr;
        for (const TryFrames::Frame& f : frames)
            if (f.parent == strip->parent && f.visible && f.kind == "CtlEdit" && !f.rect.Empty())
                return &f;
        return nullptr;
    }
    static const TryFrames::Frame* StartButton(const std::vector<TryFrames::Frame>& frames) {
        for (const TryFrames::Frame& f : frames)
            if (f.visible && f.kind == "CtlBtn" && f.text == L"Menu" && !f.rect.Empty())
                return &f;
        return nullptr;
    }
    static bool Within(const std::vector<TryFrames::Frame>& frames, uint32_t id, uint32_t ancestor) {
        for (const TryFrames::Frame* f = ById(frames, id); f; f = ById(frames, f->parent))
            if (f->id == ancestor)
                return true;
        return false;
    }
    // The rectangles share more than a pixel's seam on both axes (rounding
    // to whole pixels may put an edge a pixel out).
    static bool Overlap(const TryFrames::Rect& a, const TryFrames::Rect& b) {
        return std::min(a.right, b.right) - std::max(a.left, b.left) > 1 &&
               std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 1;
    }
    // A label of the world: a name over a character or an item on the
    // ground (a small frame of only texts), which moves with what it names.
    static bool WorldLabel(const std::vector<TryFrames::Frame>& frames, const TryFrames::Frame& g) {
        if (g.kind != "CtlTextMl")
            return false;
        const TryFrames::Frame* tag = ById(frames, g.parent);
        if (!tag || tag->kind != "-")
            return false;
        for (const TryFrames::Frame& part : TryFrames::ChildrenOf(frames, tag->id))
            if (part.kind != "CtlTextMl")
                return false;
        return true;
    }
    // The shown controls of the view's other windows that a frame lies
    // over: neither its own parts nor what holds it. Windows themselves are
    // left out: the dump does not say what an empty one (a queue of
    // dialogue lines, the skill monitor) draws, which is nothing; so are the
    // frames that only place what they hold, and the world's labels, which
    // go wherever the walkers are.
    static std::vector<const TryFrames::Frame*> LiesOver(const std::vector<TryFrames::Frame>& frames,
                                                         const TryFrames::Frame& f) {
        std::vector<const TryFrames::Frame*> out;
        for (const TryFrames::Frame& g : frames)
            if (g.visible && !g.rect.Empty() && g.kind != "-" && !TryLayout::Detail::Structural(g) &&
                !WorldLabel(frames, g) && !Within(frames, g.id, f.id) && !Within(frames, f.id, g.id) &&
                Overlap(f.rect, g.rect))
                out.push_back(&g);
        return out;
    }
    static std::string Described(const std::vector<const TryFrames::Frame*>& frames) {
        std::string out;
        for (const TryFrames::Frame* f : frames)
            out += TryLayout::Describe(*f) + "\n";
        return out;
    }
    // A tab's label stands clear of its rims: no label pixel in the three
    // columns inside either side edge, and some in the tab.
    static bool ClearOfRims(const Shot& shot, const TryFrames::Rect& r) {
        const uint32_t top = uint32_t(r.top), bottom = uint32_t(r.bottom);
        const uint32_t left = uint32_t(r.left), right = uint32_t(r.right);
        return Count(shot, Label, left, top, left + 3, bottom) == 0 &&
               Count(shot, Label, right - 3, top, right, bottom) == 0 &&
               Count(shot, Label, left, top, right, bottom) > 10;
    }
    // The last column inside the rect that holds a label pixel (its left
    // edge when none does).
    static int LabelEnd(const Shot& shot, const TryFrames::Rect& r) {
        for (int x = r.right; x-- > r.left;)
            if (Count(shot, Label, uint32_t(x), uint32_t(r.top), uint32_t(x + 1), uint32_t(r.bottom)) > 0)
                return x;
        return r.left;
    }
    // A button's face is one box: the row under its top edge, above its
    // caption, keeps to one colour from side to side (a picture that ends
    // inside the button leaves its edge and a second box beside it).
    static bool OneFace(const Shot& shot, const TryFrames::Rect& r) {
        const uint32_t y = uint32_t(r.top + 2);
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (int x = r.left + 3; x < r.right - 3; ++x) {
            const uint32_t p = shot.At(uint32_t(x), y);
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], int(p >> (16 - 8 * c) & 0xFF));
                hi[c] = std::max(hi[c], int(p >> (16 - 8 * c) & 0xFF));
            }
        }
        return hi[0] - lo[0] <= 24 && hi[1] - lo[1] <= 24 && hi[2] - lo[2] <= 24;
    }
    // The shown frame of a kind (null: any) that says the text (null:
    // any); null when none shows.
    static const TryFrames::Frame* Shown(const std::vector<TryFrames::Frame>& frames, const char* kind,
                                         const wchar_t* text) {
        for (const TryFrames::Frame& f : frames)
            if (f.visible && !f.rect.Empty() && (!kind || f.kind == kind) && (!text || f.text == text))
                return &f;
        return nullptr;
    }
    // The window's client size and the interface's unit, read once the
    // client shows the map.
    void Measure(HWND window) {
        RECT r;
        GetClientRect(window, &r);
        width = r.right;
        height = r.bottom;
        unit = float(width) / 1024;
    }
    // Where the trade's windows stand (the content's layouts): the prompt
    // over the view's middle, the trade window at the right, the inventory
    // left of it.
    Box Prompt() const { return Design(352, 240, 320, 130); }
    Box TradeWindow() const { return Design(574, 100, 440, 440); }
    Box LeftOfTrade() const { return {true, 0, TradeWindow().top, TradeWindow().left, height}; }
};

// The lower left of the meadow as a person sees it: Enter opens the chat's
// input, and its six tabs show, each label clear of its tab's rims; the
// tab strip, the input line and the start button each lie over no other
// window of the view, and the start button is one face. A click on the
// Trade tab and a typed line send the line on the trade channel (its
// mark, "#", before it).
TEST_F(TryFirstMap, ChatAndStartButtonAtTheLowerLeft) {
    std::unique_ptr<Client> started;
    HWND window = Entered(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;

    Key(window, VK_RETURN);
    std::vector<TryFrames::Frame> frames = Tree(vt, [](const std::vector<TryFrames::Frame>& f) {
        const TryFrames::Frame* strip = ChatStrip(f);
        return strip && ShownChildren(f, strip->id, "CtlBtn").size() == 6 && ChatInput(f) && StartButton(f);
    });
    const TryFrames::Frame* strip = ChatStrip(frames);
    ASSERT_NE(nullptr, strip) << "no chat tabs show\n" << ReadAll(dump);
    const std::vector<TryFrames::Frame> tabs = ShownChildren(frames, strip->id, "CtlBtn");
    ASSERT_EQ(6u, tabs.size()) << ReadAll(dump);
    const TryFrames::Frame* input = ChatInput(frames);
    ASSERT_NE(nullptr, input) << "no chat input line shows\n" << ReadAll(dump);
    const TryFrames::Frame* menu = StartButton(frames);
    ASSERT_NE(nullptr, menu) << "no start button shows\n" << ReadAll(dump);

    // The labels are decoded and drawn a few frames after the tabs show:
    // the picture once they are (a bounded wait), or at the bound.
    auto drawn = [&](const Shot& now) {
        bool all = OneFace(now, menu->rect);
        for (const TryFrames::Frame& tab : tabs)
            all = all && ClearOfRims(now, tab.rect);
        return all;
    };
    vt.WaitFor([&] { return drawn(Capture(window)); });
    const Shot shot = TestPicture(window, "chat-open");
    for (const TryFrames::Frame& tab : tabs) {
        SCOPED_TRACE(TryLayout::Describe(tab));
        EXPECT_TRUE(ClearOfRims(shot, tab.rect)) << "the tab's label runs into its rims";
    }
    EXPECT_TRUE(OneFace(shot, menu->rect)) << "the start button's picture ends inside it: " << TryLayout::Describe(*menu);
    for (const TryFrames::Frame* f : {strip, input, menu}) {
        const std::vector<const TryFrames::Frame*> under = LiesOver(frames, *f);
        EXPECT_TRUE(under.empty()) << TryLayout::Describe(*f) << " lies over\n" << Described(under);
    }

    // The Trade tab, then a line.
    const TryFrames::Frame* trade = nullptr;
    for (const TryFrames::Frame& tab : tabs)
        if (Trimmed(tab.text) == L"Trade")
            trade = &tab;
    ASSERT_NE(nullptr, trade) << ReadAll(dump);
    Click(window, trade->rect.MidX(), trade->rect.MidY());
    Type(window, L"hello there");
    Key(window, VK_RETURN);
    auto heard = [&] {
        const std::vector<std::wstring> lines = servers.ChatHeard();
        return std::find(lines.begin(), lines.end(), L"#hello there") != lines.end();
    };
    EXPECT_TRUE(servers.Game().WaitUntil(heard, kWaitMs)) << "no line \"#hello there\" reached the server\n"
                                                          << Heard(servers.Game()) << ReadAll(log);
    // The line comes back into the log with its speaker's name a moment
    // later: the picture once it shows (a bounded wait), or at the bound.
    const std::wstring echo = std::wstring(kTryCharacters[0]) + L": hello there";
    Tree(vt, [&](const std::vector<TryFrames::Frame>& f) { return !TryFrames::FindByText(f, echo).empty(); });
    TestPicture(window, "chat-sent");

    // Sending closed the input; the state button opens the full chat with
    // its six channel filters, each label whole within its button.
    Click(window, strip->rect.left - 20, strip->rect.top + 16);
    auto filters = [](const std::vector<TryFrames::Frame>& f) {
        for (const TryFrames::Frame& b : f)
            if (b.visible && b.kind == "CtlBtn" && b.text == L"Alliance")
                return ShownChildren(f, b.parent, "CtlBtn");
        return std::vector<TryFrames::Frame>{};
    };
    const std::vector<TryFrames::Frame> buttons =
        filters(Tree(vt, [&](const std::vector<TryFrames::Frame>& f) { return filters(f).size() == 6; }));
    ASSERT_EQ(6u, buttons.size()) << ReadAll(dump);
    // A label cut short loses its last letters: "Alliance" then reaches
    // less far past "All" on the filters than on the tabs, which draw both
    // whole in the same font (a bounded wait for the labels).
    auto find = [](const std::vector<TryFrames::Frame>& f, const wchar_t* text) {
        for (const TryFrames::Frame& b : f)
            if (Trimmed(b.text) == text)
                return b.client;
        return TryFrames::Rect{};
    };
    auto beyondAll = [&](const Shot& shot, const std::vector<TryFrames::Frame>& row) {
        const TryFrames::Rect all = find(row, L"All"), alliance = find(row, L"Alliance");
        return LabelEnd(shot, alliance) - alliance.left - (LabelEnd(shot, all) - all.left);
    };
    auto whole = [&](const Shot& shot) { return std::abs(beyondAll(shot, buttons) - beyondAll(shot, tabs)) <= 2; };
    vt.WaitFor([&] { return whole(Capture(window)); });
    const Shot full = TestPicture(window, "chat-filters");
    EXPECT_TRUE(whole(full)) << "\"Alliance\" reaches " << beyondAll(full, buttons) << " px past \"All\" on the filters, "
                             << beyondAll(full, tabs) << " px on the tabs";

    EXPECT_FALSE(vt.Ended()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

// On the meadow with the hero: the party window shows the hero's
// commander button, its number on the button's face, and the hero's name
// beside it; I opens the inventory (its bag bar shows the two bags, the
// backpack's pane lies within the window) and closes it again; K opens the
// skills window over the view's middle and closes it again; the trader asks, and the prompt's
// "View Trade" opens the trade window (its cart's seven slots) with the
// inventory beside it. The hero's doll in the posse rows of those windows
// is made from what the servers said of the hero. The client asserted
// nothing and ends with code 0 when closed.
TEST_F(TryFirstMap, InventorySkillsAndTradeOpenWithTheHero) {
    std::unique_ptr<Client> started;
    HWND window = Entered(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;

    // The party window lists the hero under the player, with the button
    // that opens the hero's commander: its number stands on the button's
    // face (a bronze rim round it), not bare on the window's dark body, and
    // the hero's name (the one the server gave its agent) stands in the
    // row beside it. The button is read from the tree again at every look,
    // as the window takes its place over a few frames.
    const TryFrames::Frame* hero = nullptr;
    std::vector<TryFrames::Frame> frames;
    bool faced = false, named = false;
    vt.WaitFor([&] {
        frames = TryFrames::Read(dump);
        hero = HeroButton(frames);
        faced = hero && Framed(Capture(window), hero->rect);
        named = hero && NamedBeside(frames, *hero, kTryHeroName);
        return faced && named;
    });
    TestPicture(window, "party");
    ASSERT_NE(nullptr, hero) << "the party window shows no button for the hero\n" << ReadAll(log);
    EXPECT_TRUE(faced) << "the hero's number has no button face";
    EXPECT_TRUE(named) << "the hero's row shows no name beside its button\n" << ReadAll(log);

    // The inventory on its key.
    Key(window, 'I');
    std::vector<Spot> bags;
    vt.WaitFor([&] { return (bags = Bags(Capture(window), Everywhere())).size() == 2 || vt.Ended(); });
    TestPicture(window, "inventory");
    ASSERT_EQ(2u, bags.size()) << "the inventory does not show\n" << ReadAll(log);
    // The backpack's pane, opened under the bag bar, lies within the
    // inventory window.
    frames = Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return BagPane(f) != nullptr; });
    const TryFrames::Frame* pane = BagPane(frames);
    ASSERT_NE(nullptr, pane) << "no bag pane shows\n" << ReadAll(dump);
    const TryFrames::Frame* inventory = ById(frames, pane->parent);
    ASSERT_NE(nullptr, inventory);
    EXPECT_LE(pane->rect.bottom, inventory->client.bottom + 1) << "the bag pane reaches below the inventory window";
    EXPECT_GE(pane->rect.top, inventory->client.top - 1);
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

// The windows of the start menu on the meadow, each on its key, as a
// player in no guild sees them. Friends: the own status choice stands
// under the own name, its box as high as the screens' drop lists (room
// for its text and its arrow), clear of the group heading below it.
// Guild: the word on founding a guild over the guest and guild
// invitations, once the game server has given the guild data. Mission
// map: the instance's own map image (its lake) on the black beyond its
// edge. Score chart (from the menu): its column choice as high as the
// screens' drop lists.
TEST_F(TryFirstMap, MenuWindowsShowWhatTheyHold) {
    std::unique_ptr<Client> started;
    HWND window = PlayedOntoTheMap(servers, &started);
    ASSERT_NE(nullptr, window);
    Measure(window);
    Client& vt = *started;
    // A drop list's box of the screens is 36 units high; one of 30 still
    // holds a line of text and the arrow.
    const int boxHeight = int(30 * unit);

    // The attributes window opens on its factions page; a faction row's tip
    // shows over everything, the tab row too.
    Key(window, 'H');
    std::vector<TryFrames::Frame> frames = Tree(vt, [](const std::vector<TryFrames::Frame>& f) {
        return Shown(f, nullptr, L"Factions") && Shown(f, nullptr, L"Account");
    });
    const TryFrames::Frame* factions = Shown(frames, nullptr, L"Factions");
    ASSERT_NE(nullptr, factions) << "the attributes window does not show\n" << ReadAll(dump);
    const TryFrames::Frame* row = Shown(frames, nullptr, L"Coast Guard");
    ASSERT_NE(nullptr, row) << ReadAll(dump);
    MouseTo(window, row->rect.MidX(), row->rect.MidY());
    auto tip = [](const std::vector<TryFrames::Frame>& f) -> const TryFrames::Frame* {
        for (const TryFrames::Frame& e : f)
            if (e.visible && !e.rect.Empty() && e.text.find(L"earned in all") != std::wstring::npos)
                return &e;
        return nullptr;
    };
    frames = Tree(vt, [&](const std::vector<TryFrames::Frame>& f) { return tip(f) != nullptr; });
    // The tip stands over the row, on the tab row: its bronze border keeps
    // its text apart from the tabs' captions.
    const TryFrames::Frame* text = tip(frames);
    ASSERT_NE(nullptr, text) << "no tip over the faction's row\n" << ReadAll(dump);
    TryFrames::Rect border = text->rect;
    for (const TryFrames::Frame& e : frames)
        if (e.id == text->parent)
            border = e.rect;
    auto framed = [&](const Shot& shot) {
        return Count(shot, Bronze, uint32_t(border.left), uint32_t(border.top), uint32_t(border.right),
                     uint32_t(border.bottom)) > uint32_t(border.Height());
    };
    vt.WaitFor([&] { return framed(Capture(window)) || vt.Ended(); });
    EXPECT_TRUE(framed(TestPicture(window, "attributes"))) << "the faction's tip has no border";
    MouseTo(window, 2, 2);
    Key(window, 'H');
    Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return !Shown(f, nullptr, L"Factions"); });

    Key(window, 'N');
    frames = Tree(vt, [](const std::vector<TryFrames::Frame>& f) {
        return Shown(f, "CtlDropList", nullptr) && Shown(f, "CtlTextBtn", L"Friends Online");
    });
    const TryFrames::Frame* status = Shown(frames, "CtlDropList", nullptr);
    const TryFrames::Frame* online = Shown(frames, "CtlTextBtn", L"Friends Online");
    ASSERT_TRUE(status && online) << "the friends window does not show\n" << ReadAll(log);
    // The window fades in: its picture once the box's bronze rim shows.
    const TryFrames::Rect box = status->rect;
    vt.WaitFor([&] {
        return Count(Capture(window), Bronze, uint32_t(box.left), uint32_t(box.top), uint32_t(box.right),
                     uint32_t(box.bottom)) > uint32_t(box.Width());
    });
    TestPicture(window, "friends");
    EXPECT_GE(status->rect.Height(), boxHeight) << "the status box is too low for its text and arrow";
    EXPECT_LE(status->rect.bottom, online->rect.top) << "the status box reaches over the group below it";
    Key(window, 'N');
    Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return !Shown(f, "CtlTextBtn", L"Friends Online"); });

    Key(window, 'G');
    frames = Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return Shown(f, nullptr, L"No Guild"); });
    TestPicture(window, "guild");
    EXPECT_NE(nullptr, Shown(frames, nullptr, L"No Guild")) << "the guild window is empty\n" << ReadAll(dump);
    EXPECT_NE(nullptr, Shown(frames, nullptr, L"Guild Invitations"))
        << "the guild window lists no invitations\n" << ReadAll(dump);
    Key(window, 'G');
    Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return !Shown(f, nullptr, L"No Guild"); });

    // The mission map's window (the content's layout) left of the compass.
    const Box map = Design(160, 120, 680, 540);
    auto drawn = [&](const Shot& shot, uint32_t* lake) {
        const uint32_t area = uint32_t(map.right - map.left) * uint32_t(map.bottom - map.top);
        *lake = Count(shot, MapLake, uint32_t(map.left), uint32_t(map.top), uint32_t(map.right), uint32_t(map.bottom));
        return Count(shot, Black, uint32_t(map.left), uint32_t(map.top), uint32_t(map.right),
                     uint32_t(map.bottom)) > area / 3;
    };
    Key(window, 'U');
    uint32_t lake = 0;
    vt.WaitFor([&] { return (drawn(Capture(window), &lake) && lake > 150) || vt.Ended(); });
    const Shot mission = TestPicture(window, "mission-map");
    EXPECT_TRUE(drawn(mission, &lake)) << "the mission map does not show\n" << ReadAll(log);
    EXPECT_GT(lake, 150u) << "the mission map draws no map image";
    Key(window, 'U');
    vt.WaitFor([&] { return !drawn(Capture(window), &lake); });

    // The score chart from its key.
    Key(window, 'O');
    // The chart's bar runs across under the chart (the chat, which an
    // earlier test may have left in its full state, has an upright one).
    auto across = [](const std::vector<TryFrames::Frame>& f) -> const TryFrames::Frame* {
        for (const TryFrames::Frame& g : f)
            if (g.visible && g.kind == "CtlScroll" && g.rect.Width() > g.rect.Height())
                return &g;
        return nullptr;
    };
    frames = Tree(vt, [&](const std::vector<TryFrames::Frame>& f) { return across(f) != nullptr; });
    const TryFrames::Frame* bar = across(frames);
    ASSERT_NE(nullptr, bar) << "O does not open the score chart\n" << ReadAll(dump);
    // The scroll bar's arrows at its two ends, square in its thickness.
    const TryFrames::Rect scroll = bar->rect;
    const int side = scroll.Height();
    auto arrows = [&](const Shot& shot) {
        const uint32_t top = uint32_t(scroll.top), bottom = uint32_t(scroll.bottom);
        return Count(shot, Bronze, uint32_t(scroll.left), top, uint32_t(scroll.left + side), bottom) > uint32_t(side) &&
               Count(shot, Bronze, uint32_t(scroll.right - side), top, uint32_t(scroll.right), bottom) > uint32_t(side);
    };
    vt.WaitFor([&] { return arrows(Capture(window)) || vt.Ended(); });
    EXPECT_TRUE(arrows(TestPicture(window, "score-chart-key"))) << "the score chart's scroll bar draws no arrows";
    Key(window, 'O');
    Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return !Shown(f, "CtlDropList", nullptr); });

    // The score chart from the start menu.
    frames = Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return Shown(f, "CtlBtn", L"Menu"); });
    const TryFrames::Frame* menu = Shown(frames, "CtlBtn", L"Menu");
    ASSERT_NE(nullptr, menu) << ReadAll(dump);
    Click(window, menu->rect.MidX(), menu->rect.MidY());
    const TryFrames::Frame* item = nullptr;
    frames = Tree(vt, [&](const std::vector<TryFrames::Frame>& f) {
        for (const TryFrames::Frame& e : f)
            if (e.visible && e.enabled && !e.rect.Empty() && e.text == L"Score Chart")
                return true;
        return false;
    });
    for (const TryFrames::Frame& e : frames)
        if (e.visible && e.enabled && !e.rect.Empty() && e.text == L"Score Chart")
            item = &e;
    ASSERT_NE(nullptr, item) << "the start menu offers no score chart\n" << ReadAll(dump);
    Click(window, item->rect.MidX(), item->rect.MidY());
    frames = Tree(vt, [](const std::vector<TryFrames::Frame>& f) { return Shown(f, "CtlDropList", nullptr); });
    TestPicture(window, "score-chart");
    const TryFrames::Frame* column = Shown(frames, "CtlDropList", nullptr);
    ASSERT_NE(nullptr, column) << "the score chart does not show\n" << ReadAll(dump);
    EXPECT_GE(column->rect.Height(), boxHeight) << "the column choice is too low for its text and arrow";

    EXPECT_FALSE(vt.Ended()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
    EXPECT_FALSE(servers.Game().ParseFailed());
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

}  // namespace
