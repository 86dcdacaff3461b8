/*
 * Tests the guild window's pages through GuildFixture. Each test builds the client's guild state
 * with the fixture's helpers, opens the window and then drives its frames by messages and
 * notifications. It checks what is shown, enabled and written. An outgoing request is seen through
 * the log: when a message cannot go out a line is written, and Sent counts those lines for one
 * message id. Results, rank changes and new data arrive through Result, Rank, Change and
 * GuCliDeliver while the window is open, so the tests check how an open page follows them.
 * GuildStatusPage adds a message of the day before each of its tests.
 */
#include "UiCtlEdit.h"
#include "UiCtlSmall.h"
#include "CtlText.h"
#include "GuildTestSupport.h"
#include "CtlButton.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "GmCtlSkProgress.h"
#include "UiCtlDialog.h"
#include "UiCtlTip.h"
#include "DlgMsg.h"
#include "FrMouse.h"
#include "LogLines.h"
#include "UiDrop.h"
#include "UiGroup.h"
#include "ConstTime.h"
#include "OsTime.h"

// The guild window's pages: invitation lists, the roster with its
// categories and rows, the message of the day, the history and the
// alliance page.

namespace {

using namespace GuildTest;

// Children of the invitation list and of a category.
constexpr int32_t kItems = 1, kAccept = 2, kDecline = 3;
constexpr int32_t kHeader = 0, kEditor = 1, kRows = 2, kStatus = 3;

// Counts the log lines written when message id could not be sent since log was made. For example,
// id 189 gives "no game connection, message 0xBD dropped".
int Sent(const LogLines& log, uint32_t id) {
    wchar_t text[64];
    swprintf(text, 64, L"no game connection, message 0x%X dropped", id);
    return log.Count(text);
}

// Fixture with the window under test and helpers that reach the invitation lists, the roster's
// categories and their rows by child id.
class GuildPages : public GuildFixture {
protected:
    HFrame window = 0;

    void SetUp() override {
        // Patterns set before GuildFixture::SetUp is called. With 35880 an officers' header with 3
        // of 5 online reads "Officers 3/5", and 33692 gives "Allies (3)".
        texts = {{35880, L"%str1% %num1%/%num2%"}, {36699, L"Officers"}, {36697, L"Leader"}, {36696, L"Members"},
                 {33692, L"%str1% (%num1%)"},      {505, L"Allies"},      {504, L"Leading"}};
        GuildFixture::SetUp();
    }
    // A group header's name as the player reads it.
    static std::wstring HeaderOf(HFrame category) {
        // The text cache is ticked first so the header's name is in place; an empty reply gives an
        // empty string.
        TextCacheTick(32);
        Array<wchar_t> text;
        FrSend(FrGetChild(category, kHeader), kUiGroupHeaderGetName, {}, &text);
        return text.count ? std::wstring(text.Data()) : std::wstring();
    }

    // Ready is called before the window is opened, and the window is kept for the helpers and for
    // later destruction.
    HFrame Open() {
        Ready();
        window = OpenWindow();
        return window;
    }
    // The unguilded page's lists, or the navigation's invitations page's.
    HFrame GuestList() {
        HFrame content = FrGetChild(window, kGuildChildContent);
        HFrame page = FrHasHandler(content, GuildNavProc) ? Page(window, kGuildPageInvites) : content;
        // Child 3 of either frame holds the invitation list.
        return FrGetChild(page, 3);
    }
    // Selection goes to the list's kItems child as a slot number.
    static void Select(HFrame list, uint32_t slot) { FrSendMessage(FrGetChild(list, kItems), kCtlFrameListSelect.code, slot, 0); }
    static HFrame Item(HFrame list, uint32_t slot) { return CtlFrameListGetItem(FrGetChild(list, kItems), int32_t(slot)); }

    HFrame MemberList() { return FrGetChild(Page(window, kGuildPageRoster), 0); }
    // A category is the roster list's item keyed by rank, such as 5 for the leader and 4 for
    // officers.
    HFrame Category(uint32_t rank) { return CtlFrameListGetItem(FrGetChild(MemberList(), 0), int32_t(rank)); }
    std::wstring Header(uint32_t rank) { return HeaderOf(Category(rank)); }
    // Returns 0 when the rank has no category; otherwise the row keyed by member id in that
    // category's rows list.
    HFrame Row(uint32_t rank, uint32_t memberId) {
        HFrame category = Category(rank);
        return category ? CtlFrameListGetItem(FrGetChild(category, kRows), int32_t(memberId)) : 0;
    }
    // Child ids of the categories in their on-screen order, for example {5, 4, 3} for leader,
    // officers and members.
    std::vector<uint32_t> Categories() {
        std::vector<uint32_t> out;
        HFrame items = CtlViewGetContent(FrGetChild(MemberList(), 0));
        for (HFrame c = FrGetChildByOrder(items, kFrFirstChild, 0); c; c = FrGetChildByOrder(items, kFrNextChild, c))
            out.push_back(uint32_t(FrGetChildId(c)));
        return out;
    }
    // A double click of the button near the frame's right edge.
    void DoubleClick(HFrame frame, uint32_t button) {
        FrLayoutAll();
        Vec2 size{}, p{};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        // The press lands 20 units in from the right edge, so the frame must be wider than 30 for
        // the point to lie well inside it.
        ASSERT_GT(size.x, 30.0f);
        FrScreenToFrame(&p, frame, {size.x - 20, size.y / 2}, 0);
        // Down carries the button's bit in the mask, and Up follows at the same point.
        Down(button, p, 1u << button, 1);
        Up(button, p, 0);
    }
};

// ---- Invitations ------------------------------------------------------------

TEST_F(GuildPages, GuestInvitationsTravelWithoutATransactionAndHaveNoDecline) {
    const uint32_t slot = Invite(9, L"Hosts", kGuildInviteGuest, 61);
    Open();
    HFrame list = GuestList();
    ASSERT_NE(0u, uintptr_t(Item(list, slot)));
    // A guest invitation has no decline button.
    EXPECT_FALSE(Shown(FrGetChild(list, kDecline)));
    // The first invitation is chosen as it comes.
    EXPECT_TRUE(Shown(FrGetChild(list, kAccept)));
    ASSERT_TRUE(Enabled(FrGetChild(list, kAccept)));
    // The row counts down from eight hours.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(519, 1, 7u, 0)), LabelWords(FrGetChild(Item(list, slot), 2)));
    LogLines log;
    // Accepting travels to the inviting hall at once. No message 189 goes out and no error is
    // raised.
    FrSend(FrGetChild(list, kAccept), kCtlBtnClick);
    EXPECT_EQ(std::vector<std::string>{"hall 9"}, s_travel);
    EXPECT_EQ(0, Sent(log, 189));
    EXPECT_TRUE(s_errors.empty());
}

TEST_F(GuildPages, GuestAcceptIsHiddenOnChapterOneMaps) {
    // Cases of current map, previous map and entry flag, each with whether accept shows. It is
    // hidden on map 1, and when entering map 3 from map 1.
    static const struct {
        const char* name;
        uint32_t map, previous;
        bool entry, shown;
    } kCases[] = {
        {"chapter 1", 1, 3, false, false},
        {"other", 3, 1, false, true},
        {"entering from chapter 1", 3, 1, true, false},
    };
    Invite(9, L"Hosts", kGuildInviteGuest);
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        SetMap(k.map, k.previous, k.entry);
        Open();
        EXPECT_EQ(k.shown, Shown(FrGetChild(GuestList(), kAccept)));
        // Each case opens a fresh window and destroys it, so the next SetMap is read by the next
        // Open.
        FrDestroy(window);
    }
}

TEST_F(GuildPages, DoubleClickPressesAcceptOnlyWhileItIsEnabled) {
    const uint32_t slot = Invite(4, L"Guild", kGuildInviteMembership);
    Open();
    HFrame members = FrGetChild(FrGetChild(window, kGuildChildContent), 2);
    ASSERT_NE(0u, uintptr_t(members));
    LogLines log;
    // The first invitation is chosen as it comes.
    ASSERT_TRUE(Enabled(FrGetChild(members, kAccept)));
    // The double click reaches the list as a notification from the row and acts like accept,
    // sending one message 189.
    FrNotifyParent(Item(members, slot), kFrNotifyDoubleClicked.code, 0, 0);
    EXPECT_EQ(1, Sent(log, 189));
    // Running: both buttons wait; a second double click sends nothing.
    EXPECT_FALSE(Enabled(FrGetChild(members, kAccept)));
    EXPECT_FALSE(Enabled(FrGetChild(members, kDecline)));
    FrNotifyParent(Item(members, slot), kFrNotifyDoubleClicked.code, 0, 0);
    EXPECT_EQ(1, Sent(log, 189));
    // A failure frees them again.
    Result(1, 3);
    EXPECT_TRUE(Enabled(FrGetChild(members, kAccept)));
    EXPECT_TRUE(Enabled(FrGetChild(members, kDecline)));
    // The failure is reported once in s_errors.
    ASSERT_EQ(1u, s_errors.size());
}

TEST_F(GuildPages, AllianceInvitationsAnswerOnlyToTheLeaderAndFollowTheRank) {
    Guild(2, 1, L"Ours", 40);
    // As an officer the player cannot answer alliance invitations; only the leader can.
    Own(2, 1, kGuildRankOfficer);
    const uint32_t slot = Invite(6, L"Allies", kGuildInviteAlliance);
    Open();
    HFrame alliance = Page(window, kGuildPageAlliance);
    HFrame list = FrGetChild(alliance, 2);
    ASSERT_NE(0u, uintptr_t(list));
    Select(list, slot);
    EXPECT_FALSE(Shown(FrGetChild(list, kAccept)));
    EXPECT_FALSE(Shown(FrGetChild(list, kDecline)));
    // Raising the rank to leader shows accept and enables decline on the open page without
    // reopening it.
    Rank(kGuildRankLeader);
    EXPECT_TRUE(Shown(FrGetChild(list, kAccept)));
    EXPECT_TRUE(Enabled(FrGetChild(list, kDecline)));
    Rank(kGuildRankOfficer);
    EXPECT_FALSE(Shown(FrGetChild(list, kAccept)));
    // The list goes with the last invitation.
    GuCliDeliver(GuCliOnMsg127, kS127, {GuCliId(6), 0});
    EXPECT_EQ(0u, uintptr_t(FrGetChild(alliance, 2)));
}

TEST_F(GuildPages, TheInviteButtonWaitsForMoreThanSpaces) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankOfficer);
    Open();
    HFrame editor = FrGetChild(Category(kGuildRankInvited), kEditor);
    ASSERT_NE(0u, uintptr_t(editor));
    HFrame edit = FrGetChild(editor, 1);
    HFrame button = FrGetChild(editor, 0);
    EXPECT_FALSE(Enabled(button));
    // Blank or empty text keeps the button disabled, while " Al " has letters between its spaces
    // and enables it. Each case sets the text, then sends the changed notification.
    for (const auto& [text, enabled] : std::vector<std::pair<const wchar_t*, bool>>{
             {L"   ", false}, {L" Al ", true}, {L"", false}}) {
        SCOPED_TRACE(GuCliHeard::Narrow(text));
        FrSend(edit, kCtlEditSetTextCode, text);
        FrNotify(edit, kCtlEditNotifyChanged);
        EXPECT_EQ(enabled, Enabled(button));
    }
}

// The invitation's name edit is the product's edit box that lets go of the
// keyboard focus when Enter, Escape or Tab ends the entry.
TEST_F(GuildPages, TheInviteEditDropsTheFocusAtTheEntrysEnd) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankOfficer);
    Open();
    HFrame editor = FrGetChild(Category(kGuildRankInvited), kEditor);
    ASSERT_NE(0u, uintptr_t(editor));
    HFrame edit = FrGetChild(editor, 1);
    EXPECT_TRUE(FrHasHandler(edit, UiFocusDropProc));
    EXPECT_TRUE(FrHasHandler(edit, UiCtlEditProc));
}

// ---- Roster ---------------------------------------------------------------

TEST_F(GuildPages, CategoryHeadersCountMembersAndTheOnlineOnes) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    Member(L"Self", 3, 1);
    Member(L"Lead", 5, 1);
    for (const wchar_t* name : {L"O1", L"O2", L"O3"})
        Member(name, 4, 1);
    Member(L"O4", 4, 0, 30);
    Member(L"O5", 4, 0);
    Open();
    // O4 and O5 are offline, so three of the five officers are online.
    EXPECT_EQ(L"Officers 3/5", Header(4));
    EXPECT_EQ(L"Leader", Header(5));
    // A plain member sees only the leader, officer and member categories, in that order.
    EXPECT_EQ((std::vector<uint32_t>{5, 4, 3}), Categories());
    // Going offline and coming back move the count.
    Change(L"O1", 4, 0, 5);
    EXPECT_EQ(L"Officers 2/5", Header(4));
    // Leaving takes the member and its count.
    GuCliDeliver(GuCliOnMsg12B, kS12B, {L"O2"});
    EXPECT_EQ(L"Officers 1/4", Header(4));
}

TEST_F(GuildPages, APromotionMovesTheRowAndAnEmptiedCategoryGoes) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankLeader);
    Member(L"Self", 5, 1);
    const uint32_t id = Member(L"Rising", 3, 1);
    Open();
    ASSERT_NE(0u, uintptr_t(Row(3, id)));
    // Promoted to rank 4, the row leaves category 3 and appears in 4; category 3, now empty, is
    // removed.
    Change(L"Rising", 4, 1);
    EXPECT_EQ(0u, uintptr_t(Row(3, id)));
    EXPECT_NE(0u, uintptr_t(Row(4, id)));
    // A leader keeps the invited (1) and guests (2) categories even though no one is in them.
    EXPECT_EQ((std::vector<uint32_t>{5, 4, 1, 2}), Categories());
    // A remove or an update for a member no category holds changes nothing.
    FrSendMessage(MemberList(), kGuildMemberListRemove.code, 999, 0);
    EXPECT_EQ((std::vector<uint32_t>{5, 4, 1, 2}), Categories());
    // Rising is the only officer and is online, hence 1/1.
    EXPECT_EQ(L"Officers 1/1", Header(4));
}

TEST_F(GuildPages, InvitedAndGuestCategoriesStayForOfficers) {
    static const struct {
        const char* name;
        uint32_t rank;
        bool entry;
        std::vector<uint32_t> categories;
    } kCases[] = {
        {"officer", 4, false, {5, 3, 1, 2}},
        {"member", 3, false, {5, 3}},
        {"officer entering", 4, true, {5, 3}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // State is reset and the window destroyed on each pass, so the cases do not mix.
        GuCliReset();
        SetMap(3, 0, k.entry);
        Guild(2, 1, L"Ours", 40);
        Own(2, 1, k.rank);
        Member(L"Lead", 5, 1);
        Member(L"Self", 3, 1);
        Open();
        EXPECT_EQ(k.categories, Categories());
        FrDestroy(window);
    }
    // A rank drop takes the empty ones away.
    GuCliReset();
    SetMap(3, 0);
    Guild(2, 1, L"Ours", 39);
    Own(2, 1, kGuildRankOfficer);
    Member(L"Self", 4, 1);
    Open();
    // No leader member is added here, so the list starts at officers. The guests category has a
    // status child but no editor.
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 2}), Categories());
    HFrame guests = Category(kGuildRankGuest);
    EXPECT_EQ(0u, uintptr_t(FrGetChild(guests, kEditor)));
    EXPECT_NE(0u, uintptr_t(FrGetChild(guests, kStatus)));
    // Dropping to member removes the empty invited and guests categories from the open window.
    Rank(kGuildRankMember);
    EXPECT_EQ((std::vector<uint32_t>{4}), Categories());
}

TEST_F(GuildPages, ACollapsedCategoryStaysClosedUntilADistrictChange) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    Member(L"Off", 4, 1);
    Open();
    HFrame header = FrGetChild(Category(4), kHeader);
    // Sending the open notification with 0 closes category 4, hiding its rows.
    FrNotify(header, kUiGroupHeaderNotifyOpen, 0);
    EXPECT_FALSE(Shown(FrGetChild(Category(4), kRows)));
    // Another page and back, then a new window.
    FrNotifyParent(FrGetChild(Nav(window), kGuildNavPages), 6, kGuildPageStatus, 0);
    FrDestroy(window);
    Open();
    EXPECT_FALSE(Shown(FrGetChild(Category(4), kRows)));
    // open starts at 1, so a header that answers nothing fails the check.
    uint32_t open = 1;
    FrSend(FrGetChild(Category(4), kHeader), kUiGroupHeaderGetOpen, {}, &open);
    EXPECT_EQ(0u, open);
    FrDestroy(window);
    // GuildContextReset clears the remembered closed state, so the next window shows category 4's
    // rows again.
    GuildContextReset();
    Open();
    EXPECT_TRUE(Shown(FrGetChild(Category(4), kRows)));
}

// ---- Member rows ------------------------------------------------------------

TEST_F(GuildPages, RowsShowStatusInColourAndTimeAwayInGrey) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    const uint32_t on = Member(L"On", 3, 2);
    const uint32_t away = Member(L"Away", 3, 0, 90);
    const uint32_t unknown = Member(L"Lost", 3, 0);
    const uint32_t invited = Member(L"New", 1, 0);
    Open();
    // c starts at 0, which is also what an invited row's plain name label reports.
    auto colour = [](HFrame label) {
        uint32_t c = 0;
        FrSend(label, kCtlTextGetColour, {}, &c);
        return c;
    };
    HFrame row = Row(3, on);
    // Status 2 shows text 492, and the name label takes the highlight colour.
    EXPECT_EQ(TextOf(492), LabelWords(FrGetChild(row, 2)));
    EXPECT_EQ(uint32_t(kGuildColourHighlight), colour(FrGetChild(row, 1)));
    row = Row(3, away);
    // An offline member with a time away shows that time formatted, with both labels dimmed; one
    // offline without a time shows text 493.
    EXPECT_EQ(WordsOf(ConstTimeFormat(3600)), LabelWords(FrGetChild(row, 2)));
    EXPECT_EQ(uint32_t(kGuildColourDimmed), colour(FrGetChild(row, 2)));
    EXPECT_EQ(uint32_t(kGuildColourDimmed), colour(FrGetChild(row, 1)));
    EXPECT_EQ(TextOf(493), LabelWords(FrGetChild(Row(3, unknown), 2)));
    // An invited member has no status column and the plain colour.
    row = Row(1, invited);
    ASSERT_NE(0u, uintptr_t(row));
    EXPECT_EQ(0u, uintptr_t(FrGetChild(row, 2)));
    EXPECT_EQ(0u, colour(FrGetChild(row, 1)));
}

// The menu faces share one image list, made with the first face; each
// face measures 32 by 16.
TEST_F(GuildPages, MenuFacesShareTheirImages) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    const uint32_t on = Member(L"On", 3, 1);
    Member(L"Off", 3, 0);
    // The shared image list does not exist before the first window and does after it.
    EXPECT_EQ(nullptr, GuildMemberFaceImages());
    Open();
    EXPECT_NE(nullptr, GuildMemberFaceImages());
    HFrame face = FrGetChild(FrGetChild(Row(3, on), 0), 0);
    ASSERT_TRUE(face);
    Vec2 size{};
    // Even with room to spare (200 by 200), the face measures at its own size.
    FrMeasure(&size, face, {200, 200});
    EXPECT_FLOAT_EQ(32, size.x);
    EXPECT_FLOAT_EQ(16, size.y);
}

// The lists scroll in the product's views with the panel look; invitation
// rows light up behind their texts.
TEST_F(GuildPages, ListsScrollInPanelsAndRowsLightUpBehind) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankOfficer);
    Member(L"On", 4, 1);
    const uint32_t slot = Invite(9, L"Hosts", kGuildInviteGuest, 61);
    Open();
    for (HFrame view : {FrGetChild(MemberList(), 0), FrGetChild(GuestList(), kItems)}) {
        EXPECT_TRUE(FrHasHandler(view, UiCtlScrollViewProc));
        EXPECT_TRUE(FrHasHandler(view, UiCtlPanelProc));
    }
    HFrame row = Item(GuestList(), slot);
    ASSERT_TRUE(row);
    // Child 3 of an invitation row is its selection highlight; priority -1 places it behind the
    // row's texts.
    HFrame highlight = FrGetChild(row, 3);
    ASSERT_TRUE(highlight);
    EXPECT_TRUE(FrHasHandler(highlight, GmCtlSelectionProc));
    EXPECT_EQ(-1, FrGetPriority(highlight));
}

// A member's details open above a row in the root frame's lower half and
// below one in its upper half, wherever the row's parent lies.
TEST_F(GuildPages, DetailsOpenTowardsTheRootsLargerHalf) {
    Vec2 root{};
    FrGetPlacementInfo(0, nullptr, &root, nullptr, nullptr);
    HFrame holder = FrCreate(parent, 0, 7, FrDefProc, 0, nullptr);
    // The holder fills the lower half of the root, and the row sits 10 down inside it.
    FrSetRect(holder, {0, root.y / 2}, {200, root.y / 2});
    HFrame row = FrCreate(holder, 0, 1, FrDefProc, 0, nullptr);
    FrSetRect(row, {0, 10}, {200, 20});  // low in its parent, high on the root
    FrLayoutAll();
    EXPECT_EQ(5u, GuildMemberTipPlacement(row));
    // Only the holder moves, to the top, and the answer changes from 5 to 3. The placement
    // therefore follows the row's place on the root, not its place in the parent.
    FrSetRect(holder, {0, 0}, {200, root.y / 2});
    FrLayoutAll();
    EXPECT_EQ(3u, GuildMemberTipPlacement(row));
    FrDestroy(holder);
}

TEST_F(GuildPages, DoubleClickWhispersOnlyToOnlineMembers) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    const uint32_t on = Member(L"On", 3, 1);
    const uint32_t off = Member(L"Off", 3, 0);
    Open();
    // An offline member with button 0 does nothing and an online member with button 1 does
    // nothing; only an online member with button 0 whispers to On.
    DoubleClick(Row(3, off), 0);
    EXPECT_TRUE(s_travel.empty());
    DoubleClick(Row(3, on), 1);
    EXPECT_TRUE(s_travel.empty());
    DoubleClick(Row(3, on), 0);
    EXPECT_EQ(std::vector<std::string>{"whisper On"}, s_travel);
}

TEST_F(GuildPages, LeavingAsksFirstAndSendsTheOwnGuildsName) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    const uint32_t self = Member(L"Self", 3, 1);
    Open();
    HFrame row = Row(3, self);
    LogLines log;
    // Choosing leave from the row's menu opens a confirmation box as row child 3 before anything
    // is sent.
    FrNotify(FrGetChild(row, 0), kUiDropMenuNotifyChosen, kGuildTxLeave);
    HFrame box = FrGetChild(row, 3);
    ASSERT_NE(0u, uintptr_t(box));
    EXPECT_EQ(0, Sent(log, 194));
    // Cancelled: nothing goes; confirmed: the request goes.
    FrNotifyParent(box, kDlgMsgNotifyButton4.code, 0, 0);
    FrNotify(FrGetChild(row, 0), kUiDropMenuNotifyChosen, kGuildTxLeave);
    FrNotifyParent(FrGetChild(row, 3), kDlgMsgNotifyButton6.code, 0, 0);
    EXPECT_EQ(1, Sent(log, 194));
    // The result names the own guild.
    Result(1, 0);
    ASSERT_EQ(1u, s_chat.size());
    EXPECT_EQ(Named(27937, L"Ours"), s_chat[0].second);
}

TEST_F(GuildPages, MemberDetailsFollowTheMemberAndItsRank) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankMember);
    // Adds Account as a member with a shown name, a second name and a free text. The same
    // 0x01000010 value feeds the expected joined date below.
    GuCliDeliver(GuCliOnMsg12A, kS12A, {L"Account", L"Shown", L"Second", L"Hello", 0, 90, 0x01000010u, 0, 3});
    const uint32_t away = MemberId(L"Account");
    const uint32_t guest = Member(L"Visitor", 2, 1);
    uint32_t id = away;
    // The tip is handed the address of id, which the test changes before making the second tip.
    HFrame tip = FrCreate(parent, 0, 9, GuildMemberTipProc, uintptr_t(&id), nullptr);
    const uint16_t* joined = ConstTimeFormatDateNumeric(OsTimeFromDayMinutes(0x01000010u), true);
    // The tip's children are 0 the shown name, 1 the account line, 2 the joined date, 3 the second
    // name, and 4 and 5 further lines.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Shown", 0)), LabelWords(FrGetChild(tip, 0)));
    EXPECT_TRUE(Shown(FrGetChild(tip, 1)));
    EXPECT_EQ(Named(559, L"Account"), LabelWords(FrGetChild(tip, 1)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(554, 10, joined, 0)), LabelWords(FrGetChild(tip, 2)));
    EXPECT_EQ(Named(555, L"Second"), LabelWords(FrGetChild(tip, 3)));
    EXPECT_TRUE(Shown(FrGetChild(tip, 4)));
    EXPECT_TRUE(Shown(FrGetChild(tip, 5)));
    // Back on line: the status name alone.
    Change(L"Account", 3, 1);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(557, 10, TextEncodeString(494), 0)), LabelWords(FrGetChild(tip, 5)));
    FrDestroy(tip);
    // Guests show neither the free text nor the last-seen line, and their
    // join line has its own words; the names agree, so no second line.
    id = guest;
    tip = FrCreate(parent, 0, 9, GuildMemberTipProc, uintptr_t(&id), nullptr);
    EXPECT_FALSE(Shown(FrGetChild(tip, 1)));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(553, 10, ConstTimeFormatDateNumeric(OsTimeFromDayMinutes(2), true), 0)),
              LabelWords(FrGetChild(tip, 2)));
    EXPECT_FALSE(Shown(FrGetChild(tip, 4)));
    EXPECT_FALSE(Shown(FrGetChild(tip, 5)));
}

// ---- Message of the day and history -----------------------------------------

class GuildStatusPage : public GuildPages {
protected:
    // Children of the message of the day: 1 the author line, 2 the edit, and 3 to 5 buttons hidden
    // from members, of which 3 starts editing.
    HFrame Motd() { return FrGetChild(Page(window, kGuildPageStatus), 0); }
    uint32_t ReadOnly() {
        // Starts at 9, so a missing reply is told apart from 0 and 1.
        uint32_t r = 9;
        FrSend(FrGetChild(Motd(), 2), kCtlEditGetReadOnly, {}, &r);
        return r;
    }
    std::wstring Field() {
        // Sized 257 for a read limited to 256.
        wchar_t text[257];
        GuildReadEdit(FrGetChild(Motd(), 2), text, 256);
        return text;
    }
    // Adds the own guild and a message of the day by Writer after the base set-up; each test then
    // sets its own rank and opens.
    void SetUp() override {
        GuildPages::SetUp();
        Guild(2, 1, L"Ours", 40);
        GuCliDeliver(GuCliOnMsg132, kS132, {L"Hello all", L"Writer"});
    }
};

TEST_F(GuildStatusPage, MembersReadButCannotEdit) {
    Own(2, 1, kGuildRankMember);
    Open();
    EXPECT_EQ(L"Hello all", Field());
    EXPECT_EQ(Named(579, L"Writer"), LabelWords(FrGetChild(Motd(), 1)));
    for (int32_t id : {3, 4, 5})
        EXPECT_FALSE(Shown(FrGetChild(Motd(), id))) << id;
    EXPECT_EQ(1u, ReadOnly());
}

TEST_F(GuildStatusPage, EscapeAfterEditingRestoresMessageAndAuthor) {
    Own(2, 1, kGuildRankOfficer);
    Open();
    EXPECT_TRUE(Enabled(FrGetChild(Motd(), 3)));
    EXPECT_FALSE(Enabled(FrGetChild(Motd(), 5)));
    FrSend(FrGetChild(Motd(), 3), kCtlBtnClick);
    EXPECT_EQ(0u, ReadOnly());
    EXPECT_EQ(TextOf(578), LabelWords(FrGetChild(Motd(), 1)));
    FrSend(FrGetChild(Motd(), 2), kCtlEditSetTextCode, L"Changed");
    // While editing a new message is not shown.
    GuCliDeliver(GuCliOnMsg132, kS132, {L"Newer", L"Other"});
    EXPECT_EQ(L"Changed", Field());
    // Escape shows the newest delivered message and author, not the one open before editing, and
    // makes the edit read-only again.
    FrNotify(FrGetChild(Motd(), 2), kCtlEditNotifyEscape);
    EXPECT_EQ(L"Newer", Field());
    EXPECT_EQ(Named(579, L"Other"), LabelWords(FrGetChild(Motd(), 1)));
    EXPECT_EQ(1u, ReadOnly());
}

TEST_F(GuildStatusPage, AnEmptySubmitShowsTextZeroAsAuthor) {
    Own(2, 1, kGuildRankOfficer);
    Open();
    FrSend(FrGetChild(Motd(), 3), kCtlBtnClick);
    FrSend(FrGetChild(Motd(), 2), kCtlEditSetTextCode, L"");
    LogLines log;
    // Enter submits the empty text, sending one message 197.
    FrNotify(FrGetChild(Motd(), 2), kCtlEditNotifyEnter);
    EXPECT_EQ(1, Sent(log, 197));
    EXPECT_EQ(TextOf(0), LabelWords(FrGetChild(Motd(), 1)));
    EXPECT_EQ(L"", Field());
    // A rank drop while editing ends the editing.
    FrSend(FrGetChild(Motd(), 3), kCtlBtnClick);
    Rank(kGuildRankMember);
    EXPECT_EQ(1u, ReadOnly());
    EXPECT_FALSE(Shown(FrGetChild(Motd(), 3)));
}

// The message's edit is the product's edit box that lets go of the keyboard
// focus when Enter, Escape or Tab ends the entry (what that skin does is
// its own test's).
TEST_F(GuildStatusPage, TheMessageEditDropsTheFocusAtTheEntrysEnd) {
    Own(2, 1, kGuildRankOfficer);
    Open();
    HFrame edit = FrGetChild(Motd(), 2);
    EXPECT_TRUE(FrHasHandler(edit, UiFocusDropProc));
    EXPECT_TRUE(FrHasHandler(edit, UiCtlEditProc));
}

TEST_F(GuildStatusPage, HistoryShowsTheNewestEventFirst) {
    Own(2, 1, kGuildRankMember);
    auto event = [](uint32_t textId) {
        const uint16_t* t = TextEncodeString(textId);
        std::wstring w;
        for (; *t; ++t)
            w += wchar_t(*t);
        // Every event carries the same day-minutes value, so the expected lines differ only in
        // their text.
        GuCliDeliver(GuCliOnMsg122, kS122, {0x01000010u, w.c_str()});
    };
    auto order = [&] {
        HFrame list = CtlViewGetContent(FrGetChild(FrGetChild(Page(window, kGuildPageStatus), 1), 1));
        std::vector<Words> lines;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            lines.push_back(LabelWords(f));
        return lines;
    };
    // An expected line is text 31279 joining the formatted date and the event's text.
    auto line = [](uint32_t textId) {
        return WordsOf(TextEncodeStringArgs(31279, 10, ConstTimeFormatDateNumeric(OsTimeFromDayMinutes(0x01000010u), true),
                                            11, TextEncodeString(textId), 0));
    };
    event(1001);
    event(1002);
    event(1003);
    Open();
    EXPECT_EQ((std::vector<Words>{line(1003), line(1002), line(1001)}), order());
    // An event that arrives while the window is open goes on top.
    event(1004);
    EXPECT_EQ((std::vector<Words>{line(1004), line(1003), line(1002), line(1001)}), order());
}

// ---- Alliance -------------------------------------------------------------

TEST_F(GuildPages, AllianceButtonsWaitForTheResultAfterConfirming) {
    Guild(2, 1, L"Ours", 40);
    Guild(5, 5, L"Member", 40);
    Own(2, 1, kGuildRankLeader);
    Ally(2, 1, 3);
    Ally(5, 5, 2);
    Open();
    HFrame page = Page(window, kGuildPageAlliance);
    HFrame list = FrGetChild(page, 0);
    // The player picks the member guild.
    HFrame items = FrGetChild(list, 0);
    HFrame category = CtlFrameListGetItem(items, 2);
    ASSERT_NE(0u, uintptr_t(category));
    // Selecting guild 5 in the member guilds' rows (category 2) makes the dismiss button, page
    // child 3, usable.
    FrSendMessage(FrGetChild(category, kRows), kCtlFrameListSelect.code, 5, 0);
    HFrame dismiss = FrGetChild(page, 3);
    ASSERT_TRUE(Shown(dismiss));
    ASSERT_TRUE(Enabled(dismiss));
    FrSend(dismiss, kCtlBtnClick);
    // Clicking dismiss opens a confirmation box as page child 8; its button 6 confirms and sends
    // message 192.
    HFrame box = FrGetChild(page, 8);
    ASSERT_NE(0u, uintptr_t(box));
    LogLines log;
    FrNotifyParent(box, kDlgMsgNotifyButton6.code, 0, 0);
    EXPECT_EQ(1, Sent(log, 192));
    // Until the result comes, dismiss and page child 7 stay disabled.
    EXPECT_FALSE(Enabled(dismiss));
    EXPECT_FALSE(Enabled(FrGetChild(page, 7)));
    // Result(1, 13) re-enables dismiss and reports one error naming the dismissed guild with text
    // 28239.
    Result(1, 13);
    EXPECT_TRUE(Enabled(dismiss));
    ASSERT_EQ(1u, s_errors.size());
    EXPECT_EQ(Named(28239, L"Member"), s_errors[0]);
}

TEST_F(GuildPages, AllianceCategoriesByRole) {
    Guild(2, 1, L"Ours", 40);
    Own(2, 1, kGuildRankLeader);
    Ally(2, 1, 3);
    // Adds member guilds 5 to 7, named M5 to M7.
    for (uint8_t i = 5; i < 8; ++i) {
        Guild(i, i, (std::wstring(L"M") + wchar_t('0' + i)).c_str(), 40);
        Ally(i, i, 2);
    }
    Open();
    HFrame items = CtlViewGetContent(FrGetChild(FrGetChild(Page(window, kGuildPageAlliance), 0), 0));
    std::vector<uint32_t> roles;
    for (HFrame c = FrGetChildByOrder(items, kFrFirstChild, 0); c; c = FrGetChildByOrder(items, kFrNextChild, c))
        roles.push_back(uint32_t(FrGetChildId(c)));
    // The roles come in the order 3, 2, 1, and role 1 is shown to the leader even though no guild
    // holds it.
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1}), roles);
    // The member guilds' header carries their count through 33692, while the leading guild's is
    // the bare name.
    EXPECT_EQ(L"Allies (3)", HeaderOf(CtlFrameListGetItem(items, 2)));
    EXPECT_EQ(L"Leading", HeaderOf(CtlFrameListGetItem(items, 3)));
}

}  // namespace
