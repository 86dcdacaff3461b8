#include "TryClient.h"
#include "TryFrames.h"
#include "TryLayout.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The screens as a new player meets them against the try servers, each
// checked as the player sees it and by the layout check over its frame
// tree (TryLayout.h): the select screen, the map with a chat line and the
// leave dialog, the world map's info panel, and the outpost with its party
// window, inventory and skills. Every step's picture is kept beside the
// test as TryScreens-<n>-<step>.png, the client's log as
// TryScreens-<test>.log, the frame tree each step's check read beside it.
namespace {

using namespace TryWatch;
using TryFrames::Frame;
using TryLayout::Check;

// The select strip's free third place, and the card page's role-playing
// card left of the middle (the window's 800 by 600 pixels).
constexpr int kFreePlaceX = 477, kFreePlaceY = 489;
constexpr int kRolePlayingCardX = 200, kCardY = 300;
// The band under the chosen role-playing card where its caption stands,
// and the run of rows its letters fill when nothing covers them (a line of
// the cards' font is 17 rows high in the window; the frame's rail and the
// glow along it once left the lower 4 to 8 of them).
constexpr TryFrames::Rect kRolePlayingCaption = {100, 400, 310, 490};
constexpr uint32_t kWholeCaptionRows = 14;

// The cards' captions' white, which neither the frames' bronze nor the
// scene has.
bool CaptionWhite(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::min({r, g, b}) > 205 && std::max({r, g, b}) - std::min({r, g, b}) < 28;
}

// The longest run of rows of the rectangle that each hold some of a
// caption's letters.
uint32_t CaptionRows(const Shot& shot, const TryFrames::Rect& r) {
    uint32_t run = 0, longest = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        const bool letters =
            Count(shot, CaptionWhite, uint32_t(r.left), uint32_t(y), uint32_t(r.right), uint32_t(y + 1)) >= 2;
        run = letters ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The body page's band where the character stands, between the doll's row
// and the buttons, and the left edge of the colour pickers' column.
constexpr int kCharacterTop = 150, kCharacterBottom = 540, kPickersLeft = 460;
// A character's skin, hair and dyed outfit, which the scene's dusk, sand
// and stone have nowhere.
bool Saturated(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::max({r, g, b}) > 100 && std::max({r, g, b}) - std::min({r, g, b}) > 50;
}

// The middle of the view, where the body and name pages' camera puts the
// character: right of the body gauge's column, left of the colour pickers'
// labels, the step bar's panel above it (which hides what stands behind
// it) and the window's edge below it.
constexpr int kMiddleLeft = 320, kMiddleRight = 450, kUnderStepBar = 80, kViewBottom = 600;
// The rows from the character's top to its bottom under the step bar (whose
// own marks are green): rows where a few columns of the middle hold its
// colours; top > bottom when none do.
struct Span {
    int top = kViewBottom, bottom = -1;
};
Span CharacterRows(const Shot& shot) {
    Span s;
    for (int y = kUnderStepBar; y < int(shot.height); ++y)
        if (Count(shot, Saturated, kMiddleLeft, uint32_t(y), kMiddleRight, uint32_t(y + 1)) >= 3) {
            s.top = std::min(s.top, y);
            s.bottom = y;
        }
    return s;
}
// The whole character in view, with room above its head (below the step
// bar) and below its feet: some 3 units of a body at the distance those
// pages' camera stands.
constexpr int kRoom = 16;
// At rest: the rows move no more than its breathing lifts it over this
// many pictures in a row.
constexpr uint32_t kStillPictures = 10;
constexpr int kBreath = 5;
bool WholeInView(const Span& s) {
    return s.top <= s.bottom && s.top >= kUnderStepBar + kRoom && s.bottom < kViewBottom - kRoom;
}

// The columns the headgear box's caption takes at the least: its 13
// letters and space at 5 columns or more each.
constexpr int kHeadgearCaptionColumns = 65;

// The columns the outpost's district label takes at the least with its
// language named: "America (Italian): District 1" takes some 134.
constexpr int kDistrictLabelColumns = 120;

// The check boxes' grey letters over their dark panel.
bool LetterGrey(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::min({r, g, b}) > 0x60 && std::max({r, g, b}) - std::min({r, g, b}) < 20;
}

// The columns a grey caption takes in a rectangle, its first letter's to
// its last's (0 when none shows).
int LetterColumns(const Shot& shot, const TryFrames::Rect& r) {
    int first = r.right, last = r.left - 1;
    for (int x = r.left; x < r.right; ++x)
        if (Count(shot, LetterGrey, uint32_t(x), uint32_t(r.top), uint32_t(x + 1), uint32_t(r.bottom))) {
            first = std::min(first, x);
            last = x;
        }
    return std::max(last - first + 1, 0);
}

bool Holds(const TryFrames::Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The panels' dark field (a dialog's, a window's), whatever the scene
// behind shows through its slight clearness.
bool PanelDark(uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) < 0x40; }
// The start menu's entries that can be chosen write their names in a light
// cream (0xFFEAB8); those that cannot, in grey. The menu's dividers are a
// darker sand, which a name's box may reach.
bool Cream(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), b = int(p & 0xFF);
    return r >= 0xE8 && r - b >= 0x30;
}
// The world map's sea round the try maps (its blocks decode near 0x2F5F9F).
bool Sea(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - 0x2F) <= 12 && std::abs(g - 0x5F) <= 12 && std::abs(b - 0x9F) <= 12;
}

const Frame* WithText(const std::vector<Frame>& frames, const char* kind, const std::wstring& text) {
    for (const Frame& f : frames)
        if (f.visible && f.kind == kind && f.text == text)
            return &f;
    return nullptr;
}
const Frame* ById(const std::vector<Frame>& frames, uint32_t id) {
    for (const Frame& f : frames)
        if (f.id == id)
            return &f;
    return nullptr;
}

class TryScreens : public TryClientTest {
protected:
    TryScreens() : TryClientTest("TryScreens") {}
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
    // The body page once its gauge stands beside the character (the page
    // follows the character's height on the screen over a few frames) and
    // the headgear box shows: the gauge's page left of every column of the
    // character, and the box's whole caption in the box. The body page's camera
    // puts the character in the middle, left of the colour pickers' column
    // (whose swatches and icons are colours too): its columns are those of
    // its skin, hair and dyed outfit there, below the doll's row, outside
    // the gauge's own page.
    std::vector<Frame> BodyPage(Client& vt, HWND window, const std::vector<Frame>& shown) {
        std::vector<Frame> frames = shown;
        auto gauge = [](const std::vector<Frame>& f) -> const Frame* {
            const Frame* label = WithText(f, "CtlText", L"Height");
            if (!label)
                return nullptr;
            for (const Frame& s : f)
                if (s.parent == label->parent && s.kind == "CtlSlider" && s.visible)
                    return &s;
            return nullptr;
        };
        int left = 0, right = 0;
        auto columns = [&](const Shot& now, const TryFrames::Rect& page) {
            left = kPickersLeft, right = -1;
            for (int y = kCharacterTop; y < kCharacterBottom; ++y)
                for (int x = 0; x < kPickersLeft; ++x)
                    if (!Holds(page, x, y) && Saturated(now.At(uint32_t(x), uint32_t(y)))) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return right >= left;
        };
        const bool ready = vt.WaitFor([&] {
            frames = TryFrames::Read(dump);
            const Frame* g = gauge(frames);
            const Frame* box = WithText(frames, "CtlBtn", L"Show headgear");
            const Shot now = Capture(window);
            const Frame* page = g ? ById(frames, g->parent) : nullptr;
            return page && box && columns(now, page->rect) && page->rect.right < left;
        });
        const Frame* g = gauge(frames);
        const Frame* box = WithText(frames, "CtlBtn", L"Show headgear");
        const Shot now = Capture(window);
        EXPECT_TRUE(ready) << "the gauge " << (g ? TryLayout::Describe(*g) : "is missing") << ", the character's columns "
                           << left << " to " << right << "\n" << ReadAll(dump);
        if (box) {
            // A box too narrow for its caption shows only its first few
            // letters ("Sho").
            EXPECT_GE(LetterColumns(now, box->rect), kHeadgearCaptionColumns) << TryLayout::Describe(*box);
        } else {
            ADD_FAILURE() << "no headgear box\n" << ReadAll(dump);
        }
        return frames;
    }
};

// The way from the login to the outpost: on each screen what the player
// sees is checked where it was wrong before, and the layout of every
// screen and window on the way.
TEST_F(TryScreens, SelectMapWorldMapAndOutpost) {
    std::unique_ptr<Client> started;
    HWND window = StartAndLogIn(servers, client, portal, log, &started, L"-windowed");
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });

    // The select screen: its title clear of the middle, where the chosen
    // character's head is; the sort control's list beside its caption,
    // drawn in its bronze box.
    std::vector<Frame> frames = Tree(vt, [](const std::vector<Frame>& f) {
        return WithText(f, "CtlText", L"Select a Character") && WithText(f, "CtlText", L"Sort");
    });
    Shot shot = Picture(window, "select");
    const Frame* title = WithText(frames, "CtlText", L"Select a Character");
    ASSERT_NE(nullptr, title) << ReadAll(dump);
    EXPECT_LT(title->rect.right, int(shot.width) / 2 - 60) << TryLayout::Describe(*title);
    const Frame* sort = WithText(frames, "CtlText", L"Sort");
    ASSERT_NE(nullptr, sort) << ReadAll(dump);
    const Frame* list = nullptr;
    for (const Frame& f : frames)
        if (f.parent == sort->parent && f.kind == "CtlDropList" && f.visible)
            list = &f;
    ASSERT_NE(nullptr, list) << "the sort control has no list\n" << ReadAll(dump);
    EXPECT_GT(Count(shot, Bronze, uint32_t(list->rect.left), uint32_t(list->rect.top), uint32_t(list->rect.right),
                    uint32_t(list->rect.bottom)),
              uint32_t(list->rect.Width()))
        << "the sort list's box is not drawn";
    // Each list's chosen entry ("Custom order" the longest) has its client
    // area to itself: the arrow and the line of its bay lie in the right
    // margin, clear of the text (a bounded wait for the box's art).
    for (const Frame& f : frames) {
        if (f.kind != "CtlDropList" || !f.visible)
            continue;
        SCOPED_TRACE(TryLayout::Describe(f));
        auto inText = [&](const Shot& now) {
            return Count(now, Bronze, uint32_t(f.client.left), uint32_t(f.client.top), uint32_t(f.client.right),
                         uint32_t(f.client.bottom));
        };
        auto arrow = [&](const Shot& now) {
            return Count(now, Bronze, uint32_t(f.client.right), uint32_t(f.client.top), uint32_t(f.rect.right - 3),
                         uint32_t(f.client.bottom));
        };
        vt.WaitFor([&] {
            const Shot now = Capture(window);
            return inText(now) == 0 && arrow(now) > 20;
        });
        const Shot now = Picture(window, "select-lists");
        EXPECT_EQ(0u, inText(now)) << "the arrow's bay reaches into the list's text";
        EXPECT_GT(arrow(now), 20u) << "no arrow in the list's margin";
    }

    // The map: a line typed into the chat comes back from the server with
    // its speaker's name.
    Click(window, 720, 572);
    ASSERT_TRUE(OnTheMap(vt, servers));
    Key(window, VK_RETURN);
    Sleep(300);
    Type(window, L"hello there");
    Key(window, VK_RETURN);
    const std::wstring echo = std::wstring(kTryCharacters[0]) + L": hello there";
    frames = Tree(vt, [&](const std::vector<Frame>& f) { return !TryFrames::FindByText(f, echo).empty(); });
    Picture(window, "chat");
    EXPECT_FALSE(TryFrames::FindByText(frames, echo).empty()) << "no chat line reads \"Aren Vale: hello there\"\n"
                                                               << ReadAll(dump);

    // The leave dialog: its question and buttons on a panel.
    Key(window, VK_F12);
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlBtn", L"Character Select"); });
    const Frame* stay = WithText(frames, "CtlBtn", L"Character Select");
    ASSERT_NE(nullptr, stay) << ReadAll(dump);
    const Frame* dialog = ById(frames, stay->parent);
    ASSERT_NE(nullptr, dialog);
    // Between the dialog's top and its buttons, beside the icon at the
    // left: the panel's dark field, not the world. The dialog is laid out
    // before it is first drawn: the picture once the panel shows (a
    // bounded wait), or at the bound.
    const TryFrames::Rect d = dialog->rect;
    const int buttons = stay->rect.top;
    const uint32_t band = uint32_t(d.right - d.left - 80) * uint32_t(buttons - d.top);
    auto panelShows = [&](const Shot& now) {
        return Count(now, PanelDark, uint32_t(d.left + 70), uint32_t(d.top), uint32_t(d.right - 10),
                     uint32_t(buttons)) > band * 3 / 4;
    };
    vt.WaitFor([&] { return panelShows(Capture(window)); });
    shot = Picture(window, "leave-dialog");
    EXPECT_TRUE(panelShows(shot)) << "no panel behind the leave dialog";
    // The panel takes the dialog's border, not its place: the dialog stays
    // in the middle of the window.
    EXPECT_NEAR(int(shot.width) / 2, (d.left + d.right) / 2, 1) << TryLayout::Describe(*dialog);
    EXPECT_NEAR(int(shot.height) / 2, (d.top + d.bottom) / 2, 1) << TryLayout::Describe(*dialog);
    Click(window, WithText(frames, "CtlBtn", L"No")->rect.MidX(), WithText(frames, "CtlBtn", L"No")->rect.MidY());

    // The world map's info panel of the outpost, opened by its tag: a
    // panel, not the sea, behind its parts.
    Key(window, 'M');
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlText", L"Ochre Uplands"); });
    Picture(window, "world-map");
    const Frame* place = WithText(frames, "CtlText", L"Ochre Uplands");
    ASSERT_NE(nullptr, place) << ReadAll(dump);
    // The tag stands above its name, in the label the name is docked in.
    const Frame* label = ById(frames, place->parent);
    ASSERT_NE(nullptr, label);
    Click(window, label->rect.MidX(), label->rect.top + (place->rect.top - label->rect.top) / 2);
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlBtn", L"Travel"); });
    const Frame* travel = WithText(frames, "CtlBtn", L"Travel");
    ASSERT_NE(nullptr, travel) << ReadAll(dump);
    const Frame* panel = ById(frames, travel->parent);
    ASSERT_NE(nullptr, panel);
    // The panel is laid out before it is first drawn: the picture once the
    // panel covers the sea (a bounded wait), or at the bound.
    const TryFrames::Rect p = panel->client;
    auto sea = [&](const Shot& now) {
        uint32_t n = 0;
        for (int y = p.top; y < p.bottom; ++y)
            for (int x = p.left; x < p.right; ++x)
                n += Sea(now.At(uint32_t(x), uint32_t(y)));
        return n;
    };
    const uint32_t area = uint32_t(p.Width() * p.Height());
    vt.WaitFor([&] { return sea(Capture(window)) < area / 20; });
    shot = Picture(window, "info-panel");
    EXPECT_LT(sea(shot), area / 20) << "the sea shows through the info panel";

    // The outpost: the party window's buttons on their faces, then the
    // inventory and the skills.
    Click(window, travel->rect.MidX(), travel->rect.MidY());
    ASSERT_TRUE(OnTheMap(vt, servers, 2));
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlBtn", L"Kick"); });
    shot = Picture(window, "outpost");
    const Frame* kick = WithText(frames, "CtlBtn", L"Kick");
    ASSERT_NE(nullptr, kick) << ReadAll(dump);
    // The button's face: its rim along its top edge, lighter than the
    // window's dark body behind.
    uint32_t rim = 0;
    for (int x = kick->rect.left + 4; x < kick->rect.right - 4; ++x) {
        const uint32_t c = shot.At(uint32_t(x), uint32_t(kick->rect.top));
        rim += std::max({c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}) >= 0x50;
    }
    EXPECT_GT(rim, uint32_t(kick->rect.Width() / 2)) << "the Kick button has no face";
    // The skill bar at the bottom's middle stands in its bronze frame, not
    // in a box of missing art (a bounded wait for the art).
    const Frame* bar = nullptr;
    for (const Frame& f : frames)
        if (f.visible && f.parent && f.rect.Width() > int(shot.width) / 3 && f.rect.Width() < int(shot.width) / 2 &&
            f.rect.top > int(shot.height) * 3 / 4 && f.rect.bottom > int(shot.height) * 9 / 10 &&
            f.rect.MidX() > int(shot.width) * 2 / 5 && f.rect.MidX() < int(shot.width) * 3 / 5)
            bar = &f;
    ASSERT_NE(nullptr, bar) << "no skill bar at the bottom's middle\n" << ReadAll(dump);
    const TryFrames::Rect b = bar->rect;
    auto frameRim = [&](const Shot& now) {
        return Count(now, Bronze, uint32_t(b.left - 16), uint32_t(b.top - 12), uint32_t(b.right + 16),
                     uint32_t(b.top - 2));
    };
    vt.WaitFor([&] { return frameRim(Capture(window)) > uint32_t(b.Width() / 2); });
    shot = Picture(window, "outpost-skill-bar");
    EXPECT_GT(frameRim(shot), uint32_t(b.Width() / 2)) << "the skill bar has no frame\n" << TryLayout::Describe(*bar);
    // Its slots keep their pictures: the bar of an outpost lights all of
    // them while the pointer rests on the world, and that light must leave
    // them lit, not black. Black texels inside the slots' rims, counted
    // once the pictures are drawn (a bounded wait), then again on later
    // frames.
    std::vector<TryFrames::Rect> slots;
    for (const Frame& f : frames)
        if (f.parent == bar->id && f.visible)
            slots.push_back(f.rect);
    ASSERT_EQ(8u, slots.size()) << TryLayout::Describe(*bar);
    auto blackInSlots = [&](const Shot& now) {
        uint32_t n = 0;
        for (const TryFrames::Rect& r : slots)
            n += Count(now, [](uint32_t p) { return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) < 12; },
                       uint32_t(r.left + 6), uint32_t(r.top + 6), uint32_t(r.right - 6), uint32_t(r.bottom - 6));
        return n;
    };
    const uint32_t inside = uint32_t((slots[0].Width() - 12) * (slots[0].Height() - 12)) * 8;
    vt.WaitFor([&] { return blackInSlots(Capture(window)) < inside / 20; });
    for (const char* name : {"outpost-slots", "outpost-slots-later"}) {
        shot = Picture(window, name);
        EXPECT_LT(blackInSlots(shot), inside / 20) << "the skill bar's slots are black (" << name << ")";
        Sleep(1500);
    }
    // The outpost's district choice has a place of its own, not under the
    // start button; the chat's input line says what it is for (the hint
    // of towns and outposts) once its prompt is decoded (a bounded wait).
    frames = Tree(vt, [](const std::vector<Frame>& f) {
        return WithText(f, "CtlEdit", L"Press Enter to chat") && WithText(f, "CtlBtn", L"Menu");
    });
    const Frame* start = WithText(frames, "CtlBtn", L"Menu");
    ASSERT_NE(nullptr, start) << ReadAll(dump);
    const Frame* district = nullptr;
    for (const Frame& f : frames)
        if (f.visible && f.kind == "CtlDropList" && !f.rect.Empty())
            district = &f;
    ASSERT_NE(nullptr, district) << "no district choice shows\n" << ReadAll(dump);
    EXPECT_FALSE(std::min(start->rect.right, district->rect.right) > std::max(start->rect.left, district->rect.left) &&
                 std::min(start->rect.bottom, district->rect.bottom) > std::max(start->rect.top, district->rect.top))
        << TryLayout::Describe(*district) << " lies under " << TryLayout::Describe(*start);
    EXPECT_NE(nullptr, WithText(frames, "CtlEdit", L"Press Enter to chat")) << "the chat's input line says nothing\n"
                                                                         << ReadAll(dump);
    // The choice names the district's region and its language ("America
    // (Italian): District 1"); without the language's name it reads
    // "America (): District 1", some 30 columns shorter (a bounded wait for
    // the label).
    auto labelColumns = [&](const Shot& now) { return LetterColumns(now, district->client); };
    vt.WaitFor([&] { return labelColumns(Capture(window)) >= kDistrictLabelColumns; });
    shot = Picture(window, "outpost-district");
    EXPECT_GE(labelColumns(shot), kDistrictLabelColumns) << "the district choice's label lacks its language's name: "
                                                         << TryLayout::Describe(*district);

    Key(window, 'I');
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlText", L"Backpack") != nullptr; });
    Picture(window, "inventory");
    Key(window, 'I');
    Key(window, 'K');
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlText", L"Skill Bar") != nullptr; });
    Picture(window, "skills");
    // The attributes' header stands within its panel: the panel's rim runs
    // along the panel's own edges (its lower edge below the header), and
    // its bright inner line crosses none of the header's text (a bounded
    // wait for the panel's art).
    const Frame* header = nullptr;
    for (const Frame& f : frames)
        if (f.visible && f.kind == "CtlTextBtn" && f.text.rfind(L"Attributes", 0) == 0)
            header = &f;
    ASSERT_NE(nullptr, header) << ReadAll(dump);
    const Frame* group = ById(frames, header->parent);
    ASSERT_NE(nullptr, group);
    const Frame* attributes = ById(frames, group->parent);
    ASSERT_NE(nullptr, attributes);
    auto rimLine = [](uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return r > 170 && g > 140 && b > 70 && b < 140 && r > b + 60;
    };
    auto panelRim = [](uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return r > 90 && g > 70 && r > b + 40;
    };
    const TryFrames::Rect a = attributes->rect, h = header->rect;
    auto overHeader = [&](const Shot& now) {
        return Count(now, rimLine, uint32_t(h.left), uint32_t(h.top), uint32_t(h.right), uint32_t(h.bottom));
    };
    auto alongBottom = [&](const Shot& now) {
        return Count(now, panelRim, uint32_t(a.left + 20), uint32_t(a.bottom - 4), uint32_t(a.right - 20),
                     uint32_t(a.bottom));
    };
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        return overHeader(now) == 0 && alongBottom(now) > uint32_t(a.Width());
    });
    shot = Picture(window, "skills-attributes");
    EXPECT_EQ(0u, overHeader(shot)) << "the panel's line runs through the attributes' header";
    EXPECT_GT(alongBottom(shot), uint32_t(a.Width())) << "the panel's rim is not along its lower edge";
    Key(window, 'K');

    // The attributes window from the start menu: the level and the health
    // the game server reports, each beside its label, and the account
    // page's caption (the layout check finds any of them empty).
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlBtn", L"Menu") != nullptr; });
    const Frame* menu = WithText(frames, "CtlBtn", L"Menu");
    ASSERT_NE(nullptr, menu) << ReadAll(dump);
    Click(window, menu->rect.MidX(), menu->rect.MidY());
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlText", L"Attributes") != nullptr; });
    const Frame* entry = WithText(frames, "CtlText", L"Attributes");
    ASSERT_NE(nullptr, entry) << ReadAll(dump);
    Click(window, entry->rect.MidX(), entry->rect.MidY());
    const std::wstring health = std::to_wstring(kTryHealth), level = std::to_wstring(kTryLevel);
    frames = Tree(vt, [&](const std::vector<Frame>& f) {
        return WithText(f, "CtlText", L"Level") && WithText(f, "CtlText", L"Health") &&
               !TryFrames::FindByText(f, health).empty() && !TryFrames::FindByText(f, level).empty();
    });
    Picture(window, "attributes");
    EXPECT_NE(nullptr, WithText(frames, "CtlText", L"Level")) << ReadAll(dump);
    EXPECT_NE(nullptr, WithText(frames, "CtlText", L"Health")) << ReadAll(dump);
    EXPECT_FALSE(TryFrames::FindByText(frames, health).empty()) << "no health of " << kTryHealth << "\n" << ReadAll(dump);
    EXPECT_FALSE(TryFrames::FindByText(frames, level).empty()) << "no level of " << kTryLevel << "\n" << ReadAll(dump);
    Key(window, VK_ESCAPE);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
}

// A free place's character made as a player goes: the login screen, the
// select screen's Create, the card page, then every page of creation
// forward to the name and back again to the chapters, each page's picture
// and layout checked where it was wrong before: the chosen card's caption
// clear of its frame, the body page's height gauge beside the character
// and not over it, the headgear box's caption inside its box, and the
// character whole in view on the body and name pages once the camera has
// come to their framing, its head clear of the step bar and its feet of
// the window's bottom.
TEST_F(TryScreens, LoginAndEveryCreationPageForwardAndBack) {
    servers.SetExtraSlots(1);
    DeleteFileW(log.c_str());
    ASSERT_TRUE(Prepare(servers, client, portal, log));
    Client vt(servers.Command(client, L"-windowed"), log);
    ASSERT_TRUE(vt.Started());
    HWND window = vt.LoginScreen();
    ASSERT_NE(nullptr, window) << ReadAll(log);
    std::vector<Frame> frames =
        Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlBtn", L"Log In") != nullptr; });
    // The picture once the login screen is drawn and the download's
    // splash has gone from over it.
    vt.WaitFor([&] { return LoginDrawn(Capture(window)); });
    Picture(window, "login");
    ASSERT_TRUE(LogIn(vt, servers, window, log));
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });

    // The free third place, then Create.
    Click(window, kFreePlaceX, kFreePlaceY);
    frames = Tree(vt, [](const std::vector<Frame>& f) {
        const Frame* create = WithText(f, "CtlBtn", L"Create");
        return create && create->enabled;
    });
    const Frame* create = WithText(frames, "CtlBtn", L"Create");
    ASSERT_NE(nullptr, create) << ReadAll(dump);
    Click(window, create->rect.MidX(), create->rect.MidY());

    // The card page: the chosen card's caption whole under its frame.
    frames = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlText", L"How will you play?"); });
    bool whole = vt.WaitFor([&] { return CaptionRows(Capture(window), kRolePlayingCaption) >= kWholeCaptionRows; });
    Shot shot = Picture(window, "cards");
    EXPECT_TRUE(whole) << CaptionRows(shot, kRolePlayingCaption) << " rows of the chosen card's caption show together";
    Click(window, kRolePlayingCardX, kCardY);
    Click(window, kRolePlayingCardX, kCardY);

    // Forward through the pages, then back: each page once its title shows.
    static const wchar_t* const kTitles[] = {L"Choose a Chapter", L"Choose a Profession",   L"Choose a Sex",
                                             L"Choose an Appearance", L"Choose a Build and Colors", L"Choose a Name"};
    static const char* const kNames[] = {"chapter", "profession", "sex", "appearance", "body", "name"};
    auto page = [&](size_t i) {
        const std::vector<Frame> now = Tree(vt, [&](const std::vector<Frame>& f) {
            return WithText(f, "CtlText", kTitles[i]) != nullptr;
        });
        EXPECT_NE(nullptr, WithText(now, "CtlText", kTitles[i])) << ReadAll(dump);
        return now;
    };
    auto press = [&](const std::vector<Frame>& now, const wchar_t* text) {
        const Frame* button = WithText(now, "CtlBtn", text);
        if (!button)
            return false;
        Click(window, button->rect.MidX(), button->rect.MidY());
        return true;
    };
    for (size_t i = 0; i < std::size(kTitles); ++i) {
        frames = page(i);
        if (i == 4)
            frames = BodyPage(vt, window, frames);
        if (i == 4 || i == 5) {
            // The camera swings to the page's framing over a second or two:
            // the character stands whole in view once it is there, its rows
            // holding still (but for its breathing) over a run of pictures.
            Span rows, last;
            uint32_t still = 0;
            const bool whole = vt.WaitFor([&] {
                rows = CharacterRows(Capture(window));
                const bool same =
                    std::abs(rows.top - last.top) <= kBreath && std::abs(rows.bottom - last.bottom) <= kBreath;
                still = same ? still + 1 : 0;
                last = rows;
                return still >= kStillPictures && WholeInView(rows);
            });
            EXPECT_TRUE(whole) << kNames[i] << ": the character's rows " << rows.top << " to " << rows.bottom;
        }
        Picture(window, kNames[i]);
        if (i + 1 < std::size(kTitles)) {
            ASSERT_TRUE(press(frames, L"Next")) << ReadAll(dump);
        }
    }
    for (size_t i = std::size(kTitles) - 1; i > 0; --i) {
        ASSERT_TRUE(press(frames, L"Back")) << ReadAll(dump);
        frames = page(i - 1);
        Picture(window, (std::string(kNames[i - 1]) + "-back").c_str());
    }

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
}

// Every window the start menu opens, from the first map: the menu's own
// list, then each entry's window, checked as it stands open and closed
// again (its close key, or its entry chosen again). Windows of the map
// may come up by themselves meanwhile (the party window on entry): what
// the test opens and closes is followed by its own frames, never by a
// comparison with the whole view.
TEST_F(TryScreens, EveryWindowOfTheStartMenu) {
    std::unique_ptr<Client> started;
    HWND window = PlayedOntoTheMap(servers, &started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    const std::vector<Frame> view = Tree(vt, [](const std::vector<Frame>& f) { return WithText(f, "CtlBtn", L"Menu"); });
    const Frame* menu = WithText(view, "CtlBtn", L"Menu");
    ASSERT_NE(nullptr, menu) << ReadAll(dump);
    const int menuX = menu->rect.MidX(), menuY = menu->rect.MidY();
    auto shownIn = [](const std::vector<Frame>& frames, uint32_t id) {
        return std::any_of(frames.begin(), frames.end(), [&](const Frame& f) { return f.id == id && f.visible; });
    };
    // The frames that show in now and did not in before.
    auto added = [&](const std::vector<Frame>& before, const std::vector<Frame>& now) {
        std::vector<Frame> out;
        for (const Frame& f : now)
            if (f.visible && !f.rect.Empty() && !shownIn(before, f.id))
                out.push_back(f);
        return out;
    };
    // The menu's entry of that name, once the menu, opened from the tree
    // before, lists it (a bounded wait); null at the bound.
    auto openMenu = [&](const std::vector<Frame>& before, const std::wstring& entry, std::vector<Frame>* now) {
        Click(window, menuX, menuY);
        *now = Tree(vt, [&](const std::vector<Frame>& f) {
            const std::vector<Frame> more = added(before, f);
            return std::any_of(more.begin(), more.end(),
                               [&](const Frame& m) { return m.kind == "CtlText" && m.text == entry; });
        });
        for (const Frame& f : added(before, *now))
            if (f.kind == "CtlText" && f.text == entry)
                return std::optional<Frame>(f);
        return std::optional<Frame>();
    };
    // None of the frames shows any longer (a bounded wait). A frame's id is
    // its handle, which a new frame may take once it is gone: a frame
    // counts as the same while its parent, kind and text are too.
    auto same = [](const Frame& a, const Frame& b) {
        return a.id == b.id && a.parent == b.parent && a.kind == b.kind && a.text == b.text;
    };
    auto gone = [&](const std::vector<Frame>& frames, uint32_t seconds) {
        return vt.WaitFor(
            [&] {
                const std::vector<Frame> now = TryFrames::Read(dump);
                return !now.empty() && std::none_of(frames.begin(), frames.end(), [&](const Frame& f) {
                    return std::any_of(now.begin(), now.end(), [&](const Frame& n) { return n.visible && same(n, f); });
                });
            },
            seconds);
    };

    std::vector<Frame> frames;
    const std::optional<Frame> first = openMenu(view, L"Options", &frames);
    ASSERT_TRUE(first) << ReadAll(dump);
    // The entries written, in either colour, before the picture.
    const std::vector<Frame> list = added(view, frames);
    auto written = [&](const Shot& now) {
        for (const Frame& f : list)
            if (f.kind == "CtlText" && f.text.size() > 1 &&
                Count(now, [](uint32_t p) { return Cream(p) || std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) >= 0x90; },
                      uint32_t(f.rect.left), uint32_t(f.rect.top), uint32_t(f.rect.right), uint32_t(f.rect.bottom)) < 5)
                return false;
        return true;
    };
    vt.WaitFor([&] { return written(Capture(window)); });
    const Shot shot = Picture(window, "start-menu");
    // Each entry: its icon, its name and its key's letter in a row. The
    // leave dialog it lists is the one F12 opens, checked on the way above.
    // An entry in grey opens nothing here (the observer mode, the score
    // chart of a match) and is left out.
    std::vector<std::wstring> entries, greyed;
    for (const Frame& f : list) {
        if (f.kind != "CtlText" || f.text.size() <= 1 || f.text == L"Leave Game")
            continue;
        const bool open = Count(shot, Cream, uint32_t(f.rect.left), uint32_t(f.rect.top), uint32_t(f.rect.right),
                                uint32_t(f.rect.bottom)) >= 5;
        (open ? entries : greyed).push_back(f.text);
    }
    ASSERT_FALSE(entries.empty()) << ReadAll(dump);
    for (const std::wstring& g : greyed)
        printf("not offered here: %s\n", std::string(g.begin(), g.end()).c_str());
    Key(window, VK_ESCAPE);
    ASSERT_TRUE(gone(list, 30)) << "the menu did not close on the close key\n" << ReadAll(dump);

    for (const std::wstring& entry : entries) {
        const std::string name(entry.begin(), entry.end());
        SCOPED_TRACE(name);
        const std::vector<Frame> before = TryFrames::Read(dump);
        const std::optional<Frame> item = openMenu(before, entry, &frames);
        ASSERT_TRUE(item) << ReadAll(dump);
        const std::vector<Frame> listed = frames;
        const int x = item->rect.MidX(), y = item->rect.MidY();
        // The window reaches the screen a few frames after the tree has it:
        // its picture once the menu's entry is no longer drawn (a bounded
        // wait), or at the bound.
        const TryFrames::Rect spot = item->rect;
        auto menuDrawn = [&] {
            return Count(Capture(window), Cream, uint32_t(spot.left), uint32_t(spot.top), uint32_t(spot.right),
                         uint32_t(spot.bottom)) >= 5;
        };
        // The party window stands on this map from the entry on, with the
        // player's own name: its entry brings it forward and keeps it.
        if (entry == L"Party") {
            Click(window, x, y);
            frames = Tree(vt, [&](const std::vector<Frame>& f) { return !added(f, listed).empty(); });
            ASSERT_NE(nullptr, WithText(frames, "CtlTextMl", kTryCharacters[0])) << ReadAll(dump);
            vt.WaitFor([&] { return !menuDrawn(); });
            Picture(window, "window-Party");
            continue;
        }
        // A window: a frame of some size that the tree did not show with
        // the menu open.
        auto large = [](const Frame& m) { return m.rect.Width() > 100 && m.rect.Height() > 100; };
        // The menu closes on the choice: the window's picture without it.
        auto up = [&](const std::vector<Frame>& f) {
            const std::vector<Frame> more = added(listed, f);
            return !shownIn(f, item->id) && std::any_of(more.begin(), more.end(), large);
        };
        Click(window, x, y);
        frames = Tree(vt, up);
        // The outermost of the new frames of some size.
        std::vector<Frame> opened;
        for (const Frame& m : added(listed, frames))
            if (large(m) && std::none_of(frames.begin(), frames.end(), [&](const Frame& p) {
                    return p.id == m.parent && p.visible && !shownIn(listed, p.id);
                }))
                opened.push_back(m);
        ASSERT_FALSE(opened.empty()) << "no window came up\n" << ReadAll(dump);
        vt.WaitFor([&] { return !menuDrawn(); });
        // The world map fades in over its first moments and then hides the
        // view's controls: its picture once they are gone (a bounded wait).
        if (entry == L"World Map") {
            frames = Tree(vt, [](const std::vector<Frame>& f) { return !WithText(f, "CtlBtn", L"Menu"); });
            // Its places drawn as the content draws them, each with its
            // own picture: the tags of the instance and of the outpost (a
            // bounded wait for the first), and no square of a kind without
            // a picture.
            vt.WaitFor([&] {
                const Shot now = Capture(window);
                return Patches(now, PlaceTag, 300).size() >= 2;
            });
        }
        const Shot shown = Picture(window, ("window-" + name).c_str());
        if (entry == L"World Map") {
            EXPECT_GE(Patches(shown, PlaceTag, 300).size(), 2u);
            EXPECT_EQ(0u, Count(shown, PlaceWithoutPicture, 0, 0, shown.width, shown.height));
        }
        ASSERT_FALSE(vt.Ended()) << ReadAll(log);
        // The world map covers the view, the menu with it, and stays a
        // clear layer over it once closed: its own key closes it, and the
        // menu shows again.
        if (entry == L"World Map") {
            Key(window, 'M');
            ASSERT_TRUE(vt.WaitFor([&] { return WithText(TryFrames::Read(dump), "CtlBtn", L"Menu") != nullptr; }))
                << "the world map did not close\n" << ReadAll(dump);
            continue;
        }
        // Closed by the close key, or else by its entry chosen again.
        Key(window, VK_ESCAPE);
        if (!gone(opened, 5)) {
            std::vector<Frame> again;
            ASSERT_TRUE(openMenu(TryFrames::Read(dump), entry, &again)) << ReadAll(dump);
            Click(window, x, y);
        }
        ASSERT_TRUE(gone(opened, 30)) << "the window did not close\n" << ReadAll(dump);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

}  // namespace
