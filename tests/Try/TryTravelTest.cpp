#include "TryClient.h"
#include "TryContent.h"
#include "TryFrames.h"
#include "TryServers.h"
#include "ConstMission.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Travel through the world map against the try servers, as a player does it
// with keys and clicks: the world map opened over the view, a place's tag
// clicked, a district chosen in its info panel's list and Travel; then back
// the same way. Every step's picture is kept beside the test as
// TryTravel-<n>-<test>-<step>.png, the client's log as TryTravel-<test>.log.
namespace {

using namespace TryWatch;

class TryTravel : public TryClientTest {
protected:
    TryTravel() : TryClientTest("TryTravel") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};
    // The fixture's frame tree (`dump`) tells whether the district list
    // is open, and how many frames the client has drawn.
    // Waits (bounded) until the client has drawn a frame begun after the
    // call: past the count of the first tree written since (whose frame
    // may have begun before).
    void FrameDrawn(Client& vt) {
        const uint32_t before = TryFrames::ReadHead(dump).drawn;
        uint32_t since = 0;
        vt.WaitFor([&] {
            const uint32_t drawn = TryFrames::ReadHead(dump).drawn;
            if (!since && drawn > before)
                since = drawn;
            return since && drawn > since;
        });
    }
    // The picture once the rectangle stands still: as it was before the
    // client drew another frame (the world map under the panel fades and
    // moves its tags over several frames, which may still be under way
    // when the panel's caption first shows). The last picture at the
    // wait's bound.
    Shot AtRest(Client& vt, HWND window, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        Shot shot;
        vt.WaitFor([&] {
            shot = Capture(window);
            FrameDrawn(vt);
            return Changed(shot, Capture(window), x0, y0, x1, y1) == 0;
        });
        return shot;
    }
    // The district list open, as a tree written since says: its rows' own
    // window shown over the point and the choice taking clicks again (it
    // takes none while it waits for the district counts).
    bool ListOpenOver(Client& vt, int x, int y) {
        const uint32_t after = TryFrames::ReadHead(dump).drawn;
        return vt.WaitFor([&] {
            if (TryFrames::ReadHead(dump).drawn <= after)
                return false;
            const std::vector<TryFrames::Frame> frames = TryFrames::Read(dump);
            for (const TryFrames::Frame& list : TryFrames::OfKind(frames, "CtlDropList")) {
                if (!list.visible || !list.enabled)
                    continue;
                for (const TryFrames::Frame& rows : TryFrames::ChildrenOf(frames, list.id))
                    if (rows.visible && rows.enabled && x >= rows.rect.left && x < rows.rect.right &&
                        y >= rows.rect.top && y < rows.rect.bottom)
                        return true;
            }
            return false;
        });
    }

    // No drop list open in a tree drawn after the call (a bounded wait).
    bool ListClosed(Client& vt) {
        const uint32_t after = TryFrames::ReadHead(dump).drawn;
        return vt.WaitFor([&] {
            if (TryFrames::ReadHead(dump).drawn <= after)
                return false;
            const std::vector<TryFrames::Frame> frames = TryFrames::Read(dump);
            for (const TryFrames::Frame& list : TryFrames::OfKind(frames, "CtlDropList"))
                for (const TryFrames::Frame& rows : TryFrames::ChildrenOf(frames, list.id))
                    if (list.visible && rows.visible)
                        return false;
            return true;
        });
    }

    // The client started from a fresh archive (every file of the maps
    // comes from the file server), logged in and its first character
    // played onto the first map: its window, or null with the failure
    // recorded.
    HWND OnTheFirstMap(std::unique_ptr<Client>* started) {
        DeleteFileW(Archive().c_str());
        HWND window = PlayedOntoTheMap(servers, started);
        if (!window)
            return nullptr;
        TestPicture(window, "first-map");
        if (servers.Where().map != kTryMap) {
            ADD_FAILURE() << "entered map " << servers.Where().map << ", not the first";
            return nullptr;
        }
        return window;
    }
    // The end of a path: the client asserted nothing and ends with code 0
    // when closed.
    void Closed(Client& vt, HWND window) {
        EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    }

    // The world map opened with its key, once its places' tags show: the
    // tag of the place the character is on and the tag of the place to
    // travel to lie as far apart as the two places' points on the world
    // map (at the interface's scale, y down). The picture's point of the
    // second, or {-1, -1} with the failure recorded.
    Spot WorldMapTag(Client& vt, HWND window, uint32_t here, uint32_t there, const char* picture) {
        Key(window, 'M');
        const ConstMission::CMap* a = ConstMissionGet(here);
        const ConstMission::CMap* b = ConstMissionGet(there);
        const float dx = float(int(b->worldX) - int(a->worldX)), dy = float(int(b->worldY) - int(a->worldY));
        Spot found = {-1, -1, 0};
        vt.WaitFor([&] {
            // The interface's scale is the window's: the same on both axes.
            const std::vector<Spot> patches = Patches(Capture(window), PlaceTag, 200);
            for (const Spot& from : patches)
                for (const Spot& to : patches) {
                    const float sx = float(to.x - from.x) / dx, sy = float(to.y - from.y) / dy;
                    if (sx > 0.5f && sx < 1.2f && std::fabs(sx - sy) < 0.1f) {
                        found = to;
                        return true;
                    }
                }
            return false;
        });
        const Shot shot = TestPicture(window, picture);
        if (found.x < 0) {
            std::string patches;
            for (const Spot& s : Patches(shot, PlaceTag, 1))
                patches += " (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ": " + std::to_string(s.pixels) + ")";
            ADD_FAILURE() << "no tags " << dx << ", " << dy << " apart; tag patches:" << patches << "\n"
                          << ReadAll(log);
        }
        return found;
    }

    // The interface's scale: its screens are laid out for 1,024 units
    // across the window.
    static float Scale(HWND window) {
        RECT r;
        GetClientRect(window, &r);
        return float(r.right) / 1024;
    }
    // Where the info panel opens for a tag: 28 pixels beside the tag's
    // point, on the side of the window with more room, and its parts
    // there. Its parts stand as the content's layout has them (300 by 250
    // units) inside the dialog's margins (14 units at the left and the
    // right, 10 at the top, 16 at the bottom); left and top are the
    // corner of the area within.
    struct Panel {
        float left, top, scale;
        bool up = false;  // its Travel button's caption showed
        bool art = false;  // its picture showed the map's art
        // The middles of its Travel button and district choice where the
        // frame tree places them, once read (x below 0: not read).
        POINT travel{-1, -1}, district{-1, -1};
        int X(float units) const { return int(left + units * scale); }
        int Y(float units) const { return int(top + units * scale); }
        POINT Travel() const { return travel.x >= 0 ? travel : POINT{X(80), Y(221)}; }
        POINT District() const { return district.x >= 0 ? district : POINT{X(150), Y(143)}; }
    };
    // The open panel's Travel button and district choice as the frame tree
    // places them (a bounded wait): a tag's picture need not have its
    // middle at the point the panel is placed from.
    void PlaceFromTree(Client& vt, Panel* panel) {
        auto middle = [](const TryFrames::Frame& f) {
            return POINT{(f.rect.left + f.rect.right) / 2, (f.rect.top + f.rect.bottom) / 2};
        };
        vt.WaitFor([&] {
            const std::vector<TryFrames::Frame> frames = TryFrames::Read(dump);
            const TryFrames::Frame* travel = nullptr;
            const TryFrames::Frame* choice = nullptr;
            for (const TryFrames::Frame& f : frames) {
                if (f.visible && f.kind == "CtlBtn" && f.text == L"Travel")
                    travel = &f;
                if (f.visible && f.kind == "CtlDropList")
                    choice = &f;
            }
            if (!travel || !choice)
                return false;
            panel->travel = middle(*travel);
            panel->district = middle(*choice);
            return true;
        });
    }
    static Panel PanelFor(HWND window, const Spot& tag) {
        RECT r;
        GetClientRect(window, &r);
        const float s = Scale(window), x = float(tag.x), y = float(tag.y);
        Panel p{0, 0, s, false};
        p.left = (x > float(r.right) / 2 ? x - 28 - 328 * s : x + 28) + 14 * s;
        p.top = (y > float(r.bottom) / 2 ? y - 28 - 276 * s : y + 28) + 10 * s;
        return p;
    }
    // The panel up: its Travel button's caption shows (a pale cream, on
    // the button's dark face).
    static bool Caption(uint32_t p) { return (p >> 16 & 0xFF) > 180 && (p >> 8 & 0xFF) > 180 && (p & 0xFF) > 140; }
    bool PanelUp(Client& vt, HWND window, const Panel& panel) {
        const POINT travel = panel.Travel();
        return vt.WaitFor([&] {
            return Count(Capture(window), Caption, uint32_t(travel.x - 30), uint32_t(travel.y - 8),
                         uint32_t(travel.x + 30), uint32_t(travel.y + 8)) > 20;
        });
    }
    // The info panel of the place to travel to, opened from the world map
    // by its tag, and its picture once up (or at the wait's bound). Its
    // `up` false when it did not come up (with the failure recorded when
    // the tags were not found).
    Panel OpenPanel(Client& vt, HWND window, uint32_t here, uint32_t there, const char* worldMap,
                    const char* picture) {
        const Spot tag = WorldMapTag(vt, window, here, there, worldMap);
        if (tag.x < 0)
            return Panel{0, 0, 0, false};
        Click(window, tag.x, tag.y);
        Panel panel = PanelFor(window, tag);
        PlaceFromTree(vt, &panel);
        panel.up = PanelUp(vt, window, panel);
        panel.art = ArtShown(vt, window);
        TestPicture(window, picture);
        return panel;
    }
    // The panel's picture where the tree places it (the image of the
    // panel's picture control, in the dialog that holds the district
    // choice) shows the map's own art: its dusk sky over a quarter of it
    // at least, and none of the magenta of a map without art (a bounded
    // wait).
    static bool Sky(uint32_t p) {
        for (int shift : {16, 8, 0})
            if (std::abs(int(p >> shift & 0xFF) - int(kTryMapArtSky >> shift & 0xFF)) > 12)
                return false;
        return true;
    }
    bool ArtShown(Client& vt, HWND window) {
        auto thumb = [](const std::vector<TryFrames::Frame>& frames, TryFrames::Rect* out) {
            auto parentOf = [&](uint32_t id) {
                for (const TryFrames::Frame& f : frames)
                    if (f.id == id)
                        return f.parent;
                return 0u;
            };
            std::vector<TryFrames::Frame> choices;
            for (const TryFrames::Frame& f : TryFrames::OfKind(frames, "CtlDropList"))
                if (f.visible)
                    choices.push_back(f);
            if (choices.size() != 1)
                return false;
            uint32_t panel = choices[0].parent;
            for (; panel; panel = parentOf(panel)) {
                auto it = std::find_if(frames.begin(), frames.end(),
                                       [panel](const TryFrames::Frame& f) { return f.id == panel; });
                if (it != frames.end() && it->kind == "CtlDialog")
                    break;
            }
            for (const TryFrames::Frame& f : TryFrames::OfKind(frames, "CtlImg"))
                if (panel && f.visible && parentOf(f.parent) == panel && !f.rect.Empty()) {
                    *out = f.rect;
                    return true;
                }
            return false;
        };
        TryFrames::Rect r;
        if (!thumb(Tree(vt, [&](const std::vector<TryFrames::Frame>& f) { return thumb(f, &r); }), &r)) {
            ADD_FAILURE() << "no picture in the info panel";
            return false;
        }
        auto art = [&](const Shot& shot) {
            const uint32_t x0 = uint32_t(r.left), y0 = uint32_t(r.top), x1 = uint32_t(r.right), y1 = uint32_t(r.bottom);
            return Count(shot, Sky, x0, y0, x1, y1) >= uint32_t(r.Width() * r.Height() / 4) &&
                   Count(shot, PlaceWithoutPicture, x0, y0, x1, y1) == 0;
        };
        return vt.WaitFor([&] { return art(Capture(window)); });
    }
    // The world map closes half a second after a travel request; the next
    // map's first frame is the n-th.
    bool Travelled(Client& vt, const Panel& panel, HWND window, uint32_t n) {
        const POINT travel = panel.Travel();
        Click(window, travel.x, travel.y);
        return OnTheMap(vt, servers, n);
    }
    bool HeardTravel(uint32_t map, uint32_t district) {
        const std::vector<AuthMessage> heard = servers.Auth().Messages();
        return std::any_of(heard.begin(), heard.end(), [&](const AuthMessage& m) {
            return m.id == 41 && m.U32(2) == map && m.U32(3) == district;
        });
    }
};

// From the first map to the outpost in its second district: the world
// map's tag of the outpost opens its info panel, whose district list
// (asked of the account server as it opens) offers the outpost's three
// districts; the second chosen and Travel clicked, the client travels
// there (the account server hears the district), fetches the outpost's
// file once and enters it.
TEST_F(TryTravel, ToTheOutpostsSecondDistrict) {
    std::unique_ptr<Client> started;
    HWND window = OnTheFirstMap(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;

    const Panel panel = OpenPanel(vt, window, kTryMap, kTrySecondMap, "world-map", "info-panel");
    ASSERT_TRUE(panel.up) << ReadAll(log);
    EXPECT_TRUE(panel.art) << "the info panel does not show the map's art";
    // The district list, its counts asked for as it opens: the language's
    // any district, then districts 1 to 3 a row each below the choice.
    // Whether it shows is read from its rows alone, from a row below the
    // choice's own line: that line shows the district chosen once the
    // list has closed, and so never again what it showed before.
    const POINT district = panel.District();
    constexpr int kRow = 14;  // the list's rows, one line of its font each
    const uint32_t rowsLeft = uint32_t(district.x - 80), rowsRight = uint32_t(district.x + 80);
    const uint32_t rowsTop = uint32_t(district.y + kRow + 2), rowsBottom = rowsTop + 4 * kRow + 4;
    const Shot closed = AtRest(vt, window, rowsLeft, rowsTop, rowsRight, rowsBottom);
    Click(window, district.x, district.y);
    ASSERT_TRUE(servers.Auth().WaitUntil([&] {
        const std::vector<uint32_t> ids = servers.Auth().Ids();
        return std::find(ids.begin(), ids.end(), 11u) != ids.end();
    })) << Heard(servers.Auth());
    // The second district's row, chosen once the list has opened with the
    // counts the account server sent.
    const POINT second = {district.x - 30, district.y + 15 + 2 * kRow + 1};
    const bool open = ListOpenOver(vt, second.x, second.y);
    const bool listed = vt.WaitFor(
        [&] { return Changed(closed, Capture(window), rowsLeft, rowsTop, rowsRight, rowsBottom) > 400; });
    TestPicture(window, "district-list");
    ASSERT_TRUE(open) << ReadAll(log);
    ASSERT_TRUE(listed) << ReadAll(log);
    Click(window, second.x, second.y);
    // Chosen: the list closed again (read from the tree, as the rows' area
    // also holds the panel's buttons, whose faces light up once a district
    // is chosen); which district the travel request names is checked below.
    const bool chosen = ListClosed(vt);
    TestPicture(window, "district-chosen");
    ASSERT_TRUE(chosen) << ReadAll(log);
    ASSERT_TRUE(Travelled(vt, panel, window, 2));
    TestPicture(window, "outpost");
    const TryWhere outpostWhere = servers.Where();
    EXPECT_EQ(kTrySecondMap, outpostWhere.map);
    EXPECT_EQ(2u, outpostWhere.district);
    EXPECT_EQ(2u, outpostWhere.connection);
    EXPECT_TRUE(HeardTravel(kTrySecondMap, 2)) << Heard(servers.Auth());
    const std::vector<uint32_t> fetched = servers.ContentSent();
    EXPECT_EQ(1, std::count(fetched.begin(), fetched.end(), kTrySecondMapFileId));
    Closed(vt, window);
}

// From the outpost, reached by its tag and its panel's default district,
// back to the first map by the first map's tag and its panel's default
// district (the servers' choice): nothing is fetched on the way back, as
// every file of both maps came once, with the map's first entry, and the
// second entry of the first map read its files from the client's archive.
TEST_F(TryTravel, BackFromTheOutpostFetchesNothing) {
    std::unique_ptr<Client> started;
    HWND window = OnTheFirstMap(&started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;

    const Panel there = OpenPanel(vt, window, kTryMap, kTrySecondMap, "world-map", "info-panel");
    ASSERT_TRUE(there.up) << ReadAll(log);
    ASSERT_TRUE(Travelled(vt, there, window, 2));
    TestPicture(window, "outpost");
    ASSERT_EQ(kTrySecondMap, servers.Where().map);
    const std::vector<uint32_t> fetched = servers.ContentSent();
    EXPECT_EQ(1, std::count(fetched.begin(), fetched.end(), kTrySecondMapFileId));

    const Panel back = OpenPanel(vt, window, kTrySecondMap, kTryMap, "outpost-world-map", "back-panel");
    ASSERT_TRUE(back.up) << ReadAll(log);
    EXPECT_TRUE(back.art) << "the info panel does not show the map's art";
    ASSERT_TRUE(Travelled(vt, back, window, 3));
    TestPicture(window, "first-map-again");
    const TryWhere again = servers.Where();
    EXPECT_EQ(kTryMap, again.map);
    EXPECT_EQ(3u, again.connection);
    EXPECT_TRUE(HeardTravel(kTryMap, 0)) << Heard(servers.Auth());
    // The first map's files came once, with the first entry; the second
    // entry read them from the client's archive.
    std::vector<uint32_t> all = servers.ContentSent();
    EXPECT_EQ(fetched, all);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
    EXPECT_EQ(1, std::count(all.begin(), all.end(), kTryMapFileId));
    Closed(vt, window);
}

}  // namespace
