/*
 * Tests the guild window built over the fixture's fake client. The content child appears only
 * after Ready and switches from the unguilded page to the navigation once Guild and Own give the
 * player a guild. The navigation's travel button, its caption and its click depend on the hall
 * stage, the current and previous map, and whether the map is being entered. The status line and
 * title are compared with texts built from the same client values. The selected page outlives the
 * window until GuildContextReset.
 */
#include "GuildTestSupport.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "CtlTextMl.h"
#include "ConstChar.h"
#include "UiApi.h"

// The guild window: its content by guild state, the navigation's title,
// status line, travel button and pages.

namespace {

using namespace GuildTest;

class GuildWindow : public GuildFixture {};

TEST_F(GuildWindow, ContentWaitsForTheGuildDataAndFollowsTheOwnGuild) {
    HFrame window = OpenWindow();
    // Before Ready the window has no content child at all, not even the unguilded page.
    EXPECT_EQ(0u, uintptr_t(FrGetChild(window, kGuildChildContent)));
    Ready();
    HFrame content = FrGetChild(window, kGuildChildContent);
    ASSERT_NE(0u, uintptr_t(content));
    // No guild: the unguilded page with the membership invitations.
    EXPECT_TRUE(FrHasHandler(content, GuildUnguildedPageProc));
    // Child 2 of the unguilded page is the membership invitation list.
    EXPECT_NE(0u, uintptr_t(FrGetChild(content, 2)));
    Guild(2, 1, L"Ours", 10);
    // Setting the player's guild and rank replaces the content in the open window, so the child is
    // fetched again instead of reusing the old handle.
    Own(2, 1, kGuildRankMember);
    content = FrGetChild(window, kGuildChildContent);
    EXPECT_TRUE(FrHasHandler(content, GuildNavProc));
    // The invitations page of the navigation has no membership list.
    HFrame invites = Page(window, kGuildPageInvites);
    ASSERT_NE(0u, uintptr_t(invites));
    // On the navigation's invitations page child 2 is absent while child 3 is present.
    EXPECT_EQ(0u, uintptr_t(FrGetChild(invites, 2)));
    EXPECT_NE(0u, uintptr_t(FrGetChild(invites, 3)));
}

TEST_F(GuildWindow, TravelButtonByHallAndMap) {
    // stage is Guild's fourth argument (40 has a hall, 39 none); map, previous and entry go to
    // SetMap; flagByte is Guild's fifth argument; click is what the travel log must record, or
    // null when the button is hidden.
    static const struct {
        const char* name;
        uint32_t stage, map, previous;
        bool entry;
        uint32_t flagByte;
        bool shown;
        uint32_t caption;
        const char* click;
    } kCases[] = {
        {"in the hall, flag clear", 40, 2, 0, false, 0, true, 512, "leave"},
        {"in the hall, flag set", 40, 2, 0, false, 1, true, 511, "hall 1"},
        {"elsewhere", 40, 3, 0, false, 0, true, 511, "hall 1"},
        {"no hall", 39, 3, 0, false, 0, false, 511, nullptr},
        {"chapter 1", 40, 1, 0, false, 0, false, 511, nullptr},
        {"entering from chapter 1", 40, 3, 1, true, 0, false, 511, nullptr},
        {"entering chapter 1 from elsewhere", 40, 1, 3, true, 0, true, 511, "hall 1"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // The client state is reset on each pass, and the window is built after Ready, so its
        // travel button reflects only this case.
        GuCliReset();
        SetMap(k.map, k.previous, k.entry);
        Guild(2, 1, L"Ours", k.stage, k.flagByte);
        Own(2, 1, kGuildRankMember);
        Ready();
        HFrame window = OpenWindow();
        HFrame travel = FrGetChild(Nav(window), kGuildNavTravel);
        ASSERT_NE(0u, uintptr_t(travel));
        EXPECT_EQ(k.shown, Shown(travel));
        // The caption is read from the navigation rather than the button; 512 appears only when
        // the player is in the hall with the flag clear, which is also the only case whose click
        // leaves.
        EXPECT_EQ(k.caption, GuildNavTravelCaptionId());
        // Only cases with a visible button are clicked.
        if (k.click) {
            s_travel.clear();
            FrSend(travel, kCtlBtnClick);
            EXPECT_EQ(std::vector<std::string>{k.click}, s_travel);
            // After one click the button is disabled, so a second click cannot send a second
            // travel request.
            EXPECT_FALSE(Enabled(travel));
        }
        FrDestroy(window);
    }
}

TEST_F(GuildWindow, StatusLineShowsNoneForAZeroStandingAndNoSide) {
    static const struct {
        uint32_t valueC, faction;
        bool standingNone, sideNone;
    } kCases[] = {{0, 2, true, false}, {7, 4, false, true}, {7, 1, false, false}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(std::to_string(k.valueC) + "/" + std::to_string(k.faction));
        GuCliReset();
        Guild(2, 1, L"Ours", 40, 0, k.faction);
        Own(2, 1, kGuildRankMember);
        // Message 128 for guild 2 carries valueC, which the client then returns as
        // GuCliGetGuildValueT.
        GuCliDeliver(GuCliOnMsg128, kS128, {2, k.valueC});
        ASSERT_EQ(k.valueC, GuCliGetGuildValueT(0));
        // Text 537 takes the place of the standing when valueC is 0, and of the faction name when
        // the side is none.
        const uint16_t* standing = k.standingNone ? TextEncodeString(537) : TextEncodeStringArgs(4, 1, k.valueC, 0);
        const uint16_t* side = k.sideNone ? TextEncodeString(537) : TextEncodeString(ConstCharFactionNameId(k.faction));
        uint32_t faction = 0, points = 0;
        GuCliGetAllianceFaction(&faction, &points);
        // The expected text reads the same client getters as the code under test, so the check
        // covers the slot layout and the two none cases, not the values themselves.
        const Words want = WordsOf(TextEncodeStringArgs(
            31242, 1, GuCliGetGuildValueU(0), 2, points, 3, GuCliGetGuildValueV(0), 10,
            TextEncodeString(UiTerritoryNameId(int32_t(GuCliGetGuildValueW(0)))), 11, standing, 12, side, 0));
        EXPECT_EQ(want, WordsOf(GuildNavStatusText()));
    }
}

TEST_F(GuildWindow, TheNavigationOpensOnThePageLastChosenUntilADistrictChange) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    Ready();
    HFrame window = OpenWindow();
    HFrame pages = FrGetChild(Nav(window), kGuildNavPages);
    // The player clicks the alliance tab.
    FrNotify(pages, kCtlPageNotifySelected, kGuildPageAlliance);
    EXPECT_EQ(uint32_t(kGuildPageAlliance), GuildContextGet()->selectedPage);
    auto current = [&] {
        int32_t page = -1;
        // The page starts at -1, so a control that does not answer fails against both expected
        // pages.
        FrSend(FrGetChild(Nav(window), kGuildNavPages), kCtlPageGetCurrent, {}, &page);
        return page;
    };
    FrDestroy(window);
    window = OpenWindow();
    // The reopened window reads selectedPage from the context and opens on the alliance page.
    EXPECT_EQ(kGuildPageAlliance, current());
    FrDestroy(window);
    GuildContextReset();
    window = OpenWindow();
    // After GuildContextReset, which a district change stands for here, the window opens on the
    // roster page again.
    EXPECT_EQ(kGuildPageRoster, current());
}

TEST_F(GuildWindow, TitleNamesTheGuildAndItsTag) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    Ready();
    HFrame window = OpenWindow();
    // Text 510 carries the guild's name at slot 7 and the tag "TAG" that the fixture gives the
    // guild at slot 8.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(510, 7, L"Ours", 8, L"TAG", 0)),
              LabelWords(FrGetChild(Nav(window), kGuildNavTitle)));
}

}  // namespace
