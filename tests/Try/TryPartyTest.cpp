#include "TryClient.h"
#include "TryContent.h"
#include "TryParty.h"
#include "TryServers.h"
#include "FileServerDouble.h"
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A party formed on the outpost and sent on a mission against the try
// servers, as a player does it with keys and clicks: the partner invited
// by her name in the party window, the party window showing both, the
// start button's choice of missions, its OK, and the party's arrival on
// the mission map. Every step's picture is kept beside the test as
// TryParty-<n>-<step>.png, the client's log as TryParty-<test>.log.
namespace {

using namespace TryWatch;

class TryParty : public TryClientTest {
protected:
    TryParty() : TryClientTest("TryParty") {}

    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
    TryServers servers{range | 2, range | 3};


    // The party window stands at the right, below the compass.
    static constexpr uint32_t kPartyLeft = 560, kPartyTop = 180, kPartyBottom = 560;
    // The invite field: the party window's patch of the edit fields' dark
    // fill.
    static Box Field(const Shot& shot) {
        Box b{false, int(shot.width), int(shot.height), 0, 0};
        for (uint32_t y = kPartyTop; y < kPartyBottom && y < shot.height; ++y)
            for (uint32_t x = kPartyLeft; x < shot.width; ++x)
                if (shot.At(x, y) == 0x101418) {
                    b.found = true;
                    b.left = std::min(b.left, int(x)), b.top = std::min(b.top, int(y));
                    b.right = std::max(b.right, int(x) + 1), b.bottom = std::max(b.bottom, int(y) + 1);
                }
        b.found = b.found && b.right - b.left > 60 && b.bottom - b.top > 8;
        return b;
    }
    // The roster's names: light grey text between the party window's
    // caption and the field.
    static bool NameText(uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return r > 110 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
    }
    static uint32_t RosterText(const Shot& shot, const Box& field) {
        return Count(shot, NameText, uint32_t(field.left), kPartyTop + 90, uint32_t(field.right), uint32_t(field.top));
    }
    // The party window's start button: its lowest button below the field.
    static Box MainButton(const Shot& shot, const Box& field) {
        const std::vector<Box> found = Buttons(shot, int(kPartyLeft), field.bottom, int(shot.width), int(kPartyBottom));
        return found.empty() ? Box{} : found.back();
    }

    // The party window's frame: the rows of its bright bronze edge on a
    // column through it, the first its top and the last its bottom.
    static Box PartyFrame(const Shot& shot) {
        Box b;
        const uint32_t x = shot.width > 100 ? shot.width - 100 : 0;
        for (uint32_t y = kPartyTop; y < kPartyBottom && y < shot.height; ++y)
            if (shot.At(x, y) == 0xA07A40) {
                if (!b.found)
                    b = {true, int(kPartyLeft), int(y), int(shot.width), int(y) + 1};
                b.bottom = int(y) + 1;
            }
        b.found = b.found && b.bottom - b.top > 40;
        return b;
    }
    // The light grey text in the party window below its caption: a name
    // of the party's other players (the party window's buttons' captions
    // too, where it has buttons).
    static bool LightText(uint32_t p) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return r >= 170 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
    }
    static constexpr uint32_t kCaptionRows = 26, kPartnerLight = 40;
    static uint32_t LightNames(const Shot& shot) {
        const Box frame = PartyFrame(shot);
        if (!frame.found)
            return 0;
        return Count(shot, LightText, uint32_t(frame.left), uint32_t(frame.top) + kCaptionRows, uint32_t(frame.right),
                     uint32_t(frame.bottom));
    }

    // The bounds of a map's picture in a part of the picture (the dusk sky
    // of the content's map art), at least 20 pixels each way.
    static bool Near(uint32_t p, uint32_t colour) {
        for (int shift : {16, 8, 0})
            if (std::abs(int(p >> shift & 0xFF) - int(colour >> shift & 0xFF)) > 12)
                return false;
        return true;
    }
    static Box Patch(const Shot& shot, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                     uint32_t sky = kTryMapArtSky) {
        Box b{false, int(x1), int(y1), 0, 0};
        for (uint32_t y = y0; y < y1 && y < shot.height; ++y)
            for (uint32_t x = x0; x < x1 && x < shot.width; ++x)
                if (Near(shot.At(x, y), sky)) {
                    b.left = std::min(b.left, int(x)), b.top = std::min(b.top, int(y));
                    b.right = std::max(b.right, int(x) + 1), b.bottom = std::max(b.bottom, int(y) + 1);
                }
        b.found = b.right - b.left >= 20 && b.bottom - b.top >= 20;
        return b;
    }

    // The bound of a wait for the game server to hear a request: only a
    // hang reaches it.
    static constexpr uint32_t kHeardMs = 30000 * Client::kHangSlack;

    // The client's messages of one id the game server heard.
    std::vector<AuthMessage> HeardGame(uint32_t id) {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : servers.Game().Messages())
            if (m.id == id)
                out.push_back(m);
        return out;
    }
};

// The first character, last on the outpost, enters it with the partner
// standing by the entry; its party window (the outpost's formation: the
// start button, the invite panel with the own roster) is up. The
// partner's name typed into the invite field and Enter invite her; the
// server has her take the invitation up, and the roster shows both. The
// start button asks for the missions, the choice window offers the
// mission map, and its OK sends the map and the option the server offered;
// the server hands the party over to the mission's game server, where the
// character enters the mission map with the partner in its party.
TEST_F(TryParty, InviteByNameThenChooseTheMission) {
    servers.SetLastMap(0, kTrySecondMap);
    std::unique_ptr<Client> started;
    HWND window = StartAndLogIn(servers, client, portal, log, &started, L"-windowed");
    ASSERT_NE(nullptr, window);
    Client& vt = *started;
    vt.WaitFor([&] { return PortraitsUp(Capture(window)); });
    Click(window, 720, 572);
    ASSERT_TRUE(OnTheMap(vt, servers, 1));
    ASSERT_EQ(kTrySecondMap, servers.Where().map);
    // The party window up and laid out (its invite field under the own
    // roster): its field found in the same place
    // twice running.
    Box field, before;
    ASSERT_TRUE(vt.WaitFor([&] {
        before = field;
        field = Field(Capture(window));
        return field.found && before.found && field.left == before.left && field.top == before.top;
    })) << ReadAll(log);
    const Shot alone = Picture(window, "outpost");
    const Box start = MainButton(alone, field);
    const uint32_t aloneText = RosterText(alone, field);

    Click(window, field.X(), field.Y());
    Type(window, kTryPartner);
    Key(window, VK_RETURN);
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Party().joined; }, kHeardMs))
        << Heard(servers.Game()) << ReadAll(log);
    // The roster lists both: a second name above the field, which moves
    // down by its row.
    Box moved;
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        moved = Field(now);
        return moved.found && moved.top > field.top + 8 && RosterText(now, moved) > aloneText * 3 / 2;
    });
    const Shot both = Picture(window, "party-of-two");
    ASSERT_TRUE(moved.found);
    EXPECT_GT(moved.top, field.top + 8);
    EXPECT_GT(RosterText(both, moved), aloneText * 3 / 2);
    // The start button, moved down with the field.
    const Box startNow = MainButton(both, moved);
    ASSERT_TRUE(start.found && startNow.found) << "no start button";
    EXPECT_EQ(start.right - start.left, startNow.right - startNow.left);

    Click(window, startNow.X(), startNow.Y());
    ASSERT_TRUE(servers.Game().WaitUntil([&] { return servers.Party().offers > 0; }, kHeardMs))
        << Heard(servers.Game()) << ReadAll(log);
    // The choice window over the view's middle: its list (a choice left
    // to chance first, then the mission map with its picture), the option
    // panel below, and its two buttons.
    Box okay, map;
    vt.WaitFor([&] {
        const Shot now = Capture(window);
        const std::vector<Box> buttons = Buttons(now, 100, 60, 700, 540);
        okay = buttons.size() == 2 ? buttons[0] : Box{};
        map = Patch(now, 100, 60, 700, 540);
        return okay.found && map.found;
    });
    // The choice left to chance shows its art too, not its loading line.
    Box chance;
    vt.WaitFor([&] {
        chance = Patch(Capture(window), 100, 60, 700, uint32_t(map.top), kTryRandomMapArtSky);
        return chance.found;
    });
    const Shot choice = Picture(window, "choice");
    ASSERT_TRUE(okay.found && map.found) << ReadAll(log);
    EXPECT_TRUE(chance.found) << "the choice left to chance shows no art above the map's";
    // The mission map chosen: the option panel names it in place of the
    // choice left to chance.
    Click(window, map.X(), map.Y());
    const uint32_t kNameChanged = 300;
    auto named = [&](const Shot& now) {
        return Changed(choice, now, 200, uint32_t(map.bottom + 20), 620, uint32_t(okay.top));
    };
    vt.WaitFor([&] { return named(Capture(window)) > kNameChanged; });
    EXPECT_GT(named(Picture(window, "map-chosen")), kNameChanged);
    Click(window, okay.X(), okay.Y());

    // The party travels: the handover, and the mission map's entry on a
    // connection of its own.
    ASSERT_TRUE(OnTheMap(vt, servers, 2));
    const TryWhere there = servers.Where();
    EXPECT_EQ(kTryMissionMap, there.map);
    EXPECT_EQ(2u, there.connection);
    const TryPartyState party = servers.Party();
    EXPECT_EQ(1u, party.invites);
    EXPECT_EQ(1u, party.offers);
    EXPECT_EQ(1u, party.handovers);
    EXPECT_EQ(kTryMissionMap, party.chosenMap);
    EXPECT_EQ(kTryMissionOption, party.chosenOption);
    EXPECT_EQ(0u, party.refusals);
    // What the client sent, field by field: the name invited, the request
    // for the missions (no fields), the choice {map, option, 0}.
    const std::vector<AuthMessage> invited = HeardGame(0xA8), asked = HeardGame(0xA1), chosen = HeardGame(0xAD);
    ASSERT_EQ(1u, invited.size());
    EXPECT_EQ(std::wstring(kTryPartner), invited[0].Text(4, 20));
    EXPECT_EQ(1u, asked.size());
    ASSERT_EQ(1u, chosen.size());
    EXPECT_EQ(kTryMissionMap, chosen[0].U32(0));
    EXPECT_EQ(kTryMissionOption, chosen[0].U32(1));
    EXPECT_EQ(0u, chosen[0].U32(2));
    // On the mission map the party window holds the roster alone: both
    // names under its caption, the partner's in the light text of a
    // player not the own (the own name is drawn dimmer).
    vt.WaitFor([&] { return LightNames(Capture(window)) >= kPartnerLight; });
    const Shot mission = Picture(window, "mission");
    EXPECT_GE(LightNames(mission), kPartnerLight);
    EXPECT_EQ(std::string::npos, ReadAll(log).find("ASSERT")) << ReadAll(log);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, vt.ExitCode()) << ReadAll(log);
}

}  // namespace
