#include "TryClient.h"
#include "TryContent.h"
#include "TryFrames.h"
#include "TryScreenArt.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The world map against the try servers, opened as a player opens it: its
// key pressed on the map. Every step's picture is kept beside the test as
// TryWorldMap-<n>-<step>.png, the client's log as TryWorldMap-<test>.log.
namespace {

using namespace TryWatch;

// The world's sea as the content draws it round the try map's place (the
// backdrop's blue, 0x2F5F9F, as its blocks decode), within a few steps
// either way: neither a darkened sea nor the tags' magenta passes.
bool OwnSea(uint32_t p) {
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return std::abs(r - 0x2F) <= 12 && std::abs(g - 0x5F) <= 12 && std::abs(b - 0x9F) <= 12;
}
class TryWorldMap : public TryClientTest {
protected:
    TryWorldMap() : TryClientTest("TryWorldMap") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    // The frame tree once it holds what the step waits for (a dump written
    // after the wait began; a bounded wait), or the last one at the bound.
    std::vector<TryFrames::Frame> Tree(Client& vt, const std::function<bool(const std::vector<TryFrames::Frame>&)>& ready) {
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
    // The world map's title: the shown text that ends in its hint.
    static const TryFrames::Frame* Title(const std::vector<TryFrames::Frame>& frames) {
        static const std::wstring kHint = L" (click a place to travel)";
        for (const TryFrames::Frame& f : frames)
            if (f.visible && f.kind == "CtlText" && f.text.size() > kHint.size() &&
                f.text.compare(f.text.size() - kHint.size(), kHint.size(), kHint) == 0)
                return &f;
        return nullptr;
    }

    // The world map open over the view: its frame covers the view's left
    // edge in one colour, the tag of the place the character stands on
    // lies in the middle, and the picture stays the same over a third of
    // a second (the fade in is over).
    static bool WorldMapUp(HWND window) {
        const Shot a = Capture(window);
        if (a.Colours(0, 0, 120, 600) != 1 || Count(a, PlaceTag, 360, 260, 440, 340) < 300)
            return false;
        Sleep(300);
        return Changed(a, Capture(window), 0, 0, a.width, a.height) == 0;
    }
    // Sampled every fourth pixel in both directions, the picture's own sea.
    static uint32_t SeaIn(const Shot& shot) {
        uint32_t sea = 0;
        for (uint32_t y = 0; y < shot.height; y += 4)
            for (uint32_t x = 0; x < shot.width; x += 4)
                sea += OwnSea(shot.At(x, y));
        return sea;
    }
    // The world map of the try map close up, as the content draws it: the
    // sea all round (but for the tags, the title and the Close button,
    // some 24,000 of the 30,000 samples), the tag of the place the
    // character stands on in the middle and the outpost's tag down and to
    // the left, as far as their points on the world map lie apart (180 and
    // 160 units at one unit a pixel).
    static void ExpectTheWorldsSea(const Shot& shot) {
        EXPECT_GT(SeaIn(shot), 24000u);
        EXPECT_TRUE(OwnSea(shot.At(60, 300))) << std::hex << shot.At(60, 300);
        EXPECT_TRUE(OwnSea(shot.At(700, 150))) << std::hex << shot.At(700, 150);
        ExpectThePlacesTags(shot);
    }
    // The tag of the place the character stands on in the middle, the
    // outpost's down and to the left; none a square without a picture.
    static void ExpectThePlacesTags(const Shot& shot) {
        EXPECT_GT(Count(shot, PlaceTag, 370, 270, 430, 330), 300u);
        EXPECT_GT(Count(shot, PlaceTag, 220, 400, 290, 460), 300u);
        EXPECT_EQ(0u, Count(shot, PlaceWithoutPicture, 0, 0, shot.width, shot.height));
    }

    // The client started with the test account and on the map, the world
    // map opened with its key: at once when the map's first frame is
    // drawn, or else once the loading screen is gone. The picture once the
    // world map is up and shows its sea (bounded waits; the checks say
    // what is missing), or an empty one with the failure recorded.
    Shot OpenWorldMap(TryServers& servers, bool atOnce, const char* picture) {
        std::unique_ptr<Client> started;
        HWND window = StartAndLogIn(servers, client, portal, log, &started, L"-windowed");
        if (!window)
            return {};
        Client& vt = *started;
        vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
        Click(window, 720, 572);
        if (atOnce) {
            if (!vt.WaitFor([&] { return vt.LogHas("GmView: the map's first frame"); }, 60)) {
                ADD_FAILURE() << "no map\n" << Heard(servers.Game()) << ReadAll(log);
                return {};
            }
        } else if (!OnTheMap(vt, servers)) {
            return {};
        }
        Key(window, 'M');
        if (!vt.WaitFor([&] { return WorldMapUp(window); })) {
            ADD_FAILURE() << "the world map did not open\n" << ReadAll(log);
            Picture(window, picture);
            return {};
        }
        vt.WaitFor([&] { return SeaIn(Capture(window)) > 24000; });
        const Shot shot = Picture(window, picture);
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
        EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
        return shot;
    }
};

// The first start fetches the world map's art as the world map first
// opens, once the player stands on the map; the next start finds it in the
// client's archive, and the world map opened the moment the map is drawn
// shows the same sea round the same tags.
TEST_F(TryWorldMap, OpenedAtOnceOnTheNextStartDrawsTheSameSea) {
    DeleteFileW(Archive().c_str());
    {
        TryServers servers{range | 2, range | 3};
        const Shot first = OpenWorldMap(servers, false, "first-start");
        // The next start writes its own log over this one.
        CopyFileW(log.c_str(), (log.substr(0, log.size() - 4) + L"-first.log").c_str(), FALSE);
        ASSERT_GT(first.width, 0u);
        SCOPED_TRACE("the first start");
        ExpectTheWorldsSea(first);
    }
    TryServers servers{range | 2, range | 3};
    const Shot next = OpenWorldMap(servers, true, "next-start-at-once");
    ASSERT_GT(next.width, 0u);
    SCOPED_TRACE("the next start");
    ExpectTheWorldsSea(next);
    // Nothing of the world map was fetched again.
    EXPECT_TRUE(servers.ContentSent().empty()) << servers.ContentSent().size() << " files fetched";
}

// A press on a place's name (the label takes no clicks of its own; its tag
// above it does) is a press on the world, which on a world this large
// zooms out to the whole of it: the places stand there as dots, each
// where its tag stood, and the title stays the one the window opened with
// (the map the character is on, and the hint). Neither view draws a
// place as the square of a kind without a picture.
TEST_F(TryWorldMap, APressOnAPlacesNameZoomsOutToThePlacesDots) {
    TryServers servers{range | 2, range | 3};
    std::unique_ptr<Client> started;
    HWND window = PlayedOntoTheMap(servers, &started);
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    Key(window, 'M');
    ASSERT_TRUE(vt.WaitFor([&] { return WorldMapUp(window); })) << ReadAll(log);
    using TryFrames::Frame;
    const std::wstring outpost = L"Ochre Uplands";
    std::vector<Frame> frames = Tree(vt, [&](const std::vector<Frame>& f) {
        return Title(f) && !TryFrames::FindByText(f, outpost).empty();
    });
    const Shot close = Picture(window, "close-up");
    const Frame* title = Title(frames);
    ASSERT_NE(nullptr, title) << ReadAll(dump);
    EXPECT_EQ(std::wstring(kTryMissionName) + L" (click a place to travel)", title->text);
    const std::wstring opened = title->text;
    ExpectThePlacesTags(close);

    const std::vector<Frame> names = TryFrames::FindByText(frames, outpost);
    ASSERT_FALSE(names.empty()) << ReadAll(dump);
    Click(window, names[0].rect.MidX(), names[0].rect.MidY());
    // Zoomed out once the places' tags are gone and their dots are drawn,
    // the same over a third of a second (the zoom is over).
    auto zoomedOut = [&] {
        const Shot a = Capture(window);
        if (Count(a, PlaceTag, 0, 0, a.width, a.height) || Patches(a, PlaceDot, 40).empty())
            return false;
        Sleep(300);
        return Changed(a, Capture(window), 0, 0, a.width, a.height) == 0;
    };
    const bool out = vt.WaitFor(zoomedOut);
    const Shot zoomed = Picture(window, "zoomed-out");
    ASSERT_TRUE(out) << ReadAll(log);
    EXPECT_EQ(0u, Count(zoomed, PlaceWithoutPicture, 0, 0, zoomed.width, zoomed.height));
    // The places lie some 240 units apart on a world of 9,216: their dots
    // touch, near the middle of the window, where the world's middle is.
    const std::vector<Spot> dots = Patches(zoomed, PlaceDot, 40);
    ASSERT_FALSE(dots.empty());
    for (const Spot& d : dots) {
        EXPECT_LT(std::abs(d.x - int(zoomed.width) / 2), int(zoomed.width) / 6) << d.x << ", " << d.y;
        EXPECT_LT(std::abs(d.y - int(zoomed.height) / 2), int(zoomed.height) / 6) << d.x << ", " << d.y;
    }
    frames = Tree(vt, [&](const std::vector<Frame>& f) { return Title(f) != nullptr; });
    title = Title(frames);
    ASSERT_NE(nullptr, title) << ReadAll(dump);
    EXPECT_EQ(opened, title->text);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);
}

// Each file of the generated content once: the start's files go into the
// client's archive at every start, over what the file server sent before
// under the same id, so two pictures of one id would show the one or the
// other by which start it is.
TEST(TryContent, EachFileOnce) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> seen;
    for (const TryContentFile& f : TryContentSet()) {
        const uint32_t times = ++seen[std::make_pair(f.id, f.stream)];
        EXPECT_EQ(1u, times) << "file " << f.id << ", stream " << f.stream;
    }
    EXPECT_GT(seen.size(), 100u);
}

}  // namespace
