/*
 * Checks the friends window against a fake friend client. The fake is a table of entries plus a
 * record of every request the window makes. The fake is reached through a service table of
 * captureless lambdas, all of which read the fixture's FakeFriends through the global s_fake.
 * SetUp points s_fake at the fixture and installs the services before any window exists, and
 * TearDown destroys the window before removing them. Each test opens the window, drives it with
 * notifications, broadcasts and direct messages, then finds child frames by their ids. It compares
 * their encoded texts, their enabled and shown states, and the recorded calls or whispers against
 * the expected values.
 */
#include "FrCodes.h"
#include "GmViewCodes.h"
#include "GmSocialTestSupport.h"
#include "UiTestNames.h"
#include "ConstFilterChat.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "FrTime.h"
#include "GmCharAction.h"
#include "GmFriends.h"
#include "LogLines.h"
#include "ConstFilterChatLocal.h"
#include "UiGroup.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The friends window over a friend table of the test's own.
namespace {

using namespace GmSocialTest;

// The friend client as the window sees it: a table and what was asked of it.
struct FakeFriends {
    // Keyed by entry index; the ordered map lets the iteration service below walk the entries in
    // ascending index order.
    std::map<uint32_t, FriendEntry> entries;
    // Each request the window sends (add, remove, rename, move, status) is stored as one readable
    // string such as "move 3 1", so tests can compare the whole list at once.
    std::vector<std::string> calls;
    // Returned by the readiness service; a test sets 0 before Open to get the re-authentication
    // page instead of the list.
    uint32_t ready = 1;
    // Own status returned by the status getter; StatusListSetsTheOwnStatus sets 3 to check which
    // drop-list entry starts selected.
    uint32_t status = 1;
    std::vector<std::wstring> renames;
};
// The lambdas capture nothing, so this pointer is their only way to reach the table; it is
// non-null only between SetUp and TearDown.
FakeFriends* s_fake = nullptr;

// Casts each wide character to char, so the ASCII names the tests use come through unchanged, e.g.
// L"Ada" becomes "Ada".
std::string Narrow(const wchar_t* w) {
    std::string s;
    for (; *w; ++w)
        s += char(*w);
    return s;
}

// Positional aggregate initialisation, so the lambdas must stay in the order of the
// GmFriendsServices fields.
const GmFriendsServices kDoubles = {
    [] { return s_fake->ready; },
    [](uint32_t* cursor) -> const FriendEntry* {
        // lower_bound gives the first entry whose index is at or above the cursor, and the cursor
        // then moves one past it. With entries 4 and 5 and a cursor of 0, the calls return 4
        // (cursor 5), then 5 (cursor 6), then nullptr.
        auto it = s_fake->entries.lower_bound(*cursor);
        if (it == s_fake->entries.end())
            return nullptr;
        *cursor = it->first + 1;
        return &it->second;
    },
    [](uint32_t index) -> const FriendEntry* { return &s_fake->entries.at(index); },
    [](const wchar_t* name) -> const FriendEntry* {
        // Linear search by exact name, so the lowest index wins if two entries share a name.
        for (auto& [index, e] : s_fake->entries)
            if (!wcscmp(e.name, name))
                return &e;
        return nullptr;
    },
    [](const uint8_t account[16]) -> const FriendEntry* {
        // Entry fills only the first two account bytes (index and 0x5A), so entries with distinct
        // indices below 256 have distinct accounts.
        for (auto& [index, e] : s_fake->entries)
            if (!memcmp(e.account, account, 16))
                return &e;
        return nullptr;
    },
    [](uint32_t kind) {
        uint32_t n = 0;
        // Adds the bool comparison as 0 or 1, giving the number of entries of that kind.
        for (auto& [index, e] : s_fake->entries)
            n += e.kind == kind;
        return n;
    },
    [](const wchar_t* characterName, const wchar_t* name, uint32_t kind) -> const FriendEntry* {
        // Records the request as "add character/name kind" and returns nullptr. No entry appears
        // unless the test adds one and broadcasts the added event itself.
        s_fake->calls.push_back("add " + Narrow(characterName) + "/" + Narrow(name) + " " + std::to_string(kind));
        return nullptr;
    },
    [](uint32_t index) { s_fake->calls.push_back("remove " + std::to_string(index)); },
    [](uint32_t index, const wchar_t* name) {
        s_fake->calls.push_back("rename " + std::to_string(index) + " " + Narrow(name));
    },
    [](uint32_t index, uint32_t kind) {
        s_fake->calls.push_back("move " + std::to_string(index) + " " + std::to_string(kind));
    },
    [] { return s_fake->status; },
    [](uint32_t status) { s_fake->calls.push_back("status " + std::to_string(status)); },
    [] { return UiTestEncodedName(L"Own Name"); },  // encoded, as the character client's
    [] { return 0u; },
};

// The entry is value-initialised and each copy is capped at kFriendNameMax - 1, so the last slot
// keeps its zero and the names stay terminated even when cut short.
FriendEntry Entry(uint32_t index, uint32_t kind, uint32_t status, const wchar_t* name, const wchar_t* character = L"",
                  uint32_t map = 0) {
    FriendEntry e = {};
    e.kind = kind;
    e.status = status;
    e.account[0] = uint8_t(index);
    e.account[1] = 0x5A;
    wcsncpy(e.name, name, kFriendNameMax - 1);
    wcsncpy(e.characterName, character, kFriendNameMax - 1);
    e.index = index;
    // The map id, used by the window as an index into the mission map table.
    e.location = map;
    return e;
}

// The wparam of every chat-name broadcast; the tests read it as a wide-string pointer naming the
// whisper target.
std::vector<uintptr_t> s_whispers;
// Only records the event and still passes every message to default processing, so the ear frame
// behaves like any other frame.
uintptr_t WhisperEar(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmEvtChatName.code)
        s_whispers.push_back(w);
    return FrDefProc(m, w, l);
}

// Writes down the highlight marks an edit box is given.
std::vector<uint32_t> s_marks;
// assign replaces the previous contents, so s_marks holds only the latest highlight set; a count
// of 0 leaves it empty.
uintptr_t MarkEar(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kCtlEditSetHighlight.code) {
        const CtlEditHighlight* marks = FrWParam(kCtlEditSetHighlight, w);
        s_marks.assign(marks->values, marks->values + marks->count);
    }
    return FrDefProc(m, w, l);
}

class GmFriends : public GmTextControls {
protected:
    // Owned by the fixture; s_fake points here for the length of one test.
    FakeFriends fake;
    // window is 0 whenever no friends window is open; ear listens for whisper broadcasts.
    HFrame window = 0, ear = 0;

    void SetUp() override {
        GmTextControls::SetUp();
        // Set before the services are installed, so any service call made while the window is
        // built already sees this table.
        s_fake = &fake;
        s_whispers.clear();
        s_marks.clear();
        GmFriendsSetServices(&kDoubles);
        // The open set outlives the window (see ClosedCategoryStaysClosed), so it is reset here
        // and in TearDown to keep one test's closed category out of the next.
        GmFriendsSetOpenSet(0x1F);
        // A plain child frame with id 9 whose only job is to receive the chat-name broadcast
        // registered on the next line.
        ear = FrCreate(parent, 0, 9, WhisperEar, 0, nullptr);
        FrRegisterBroadcast(ear, kGmEvtChatName.code);
    }
    void TearDown() override {
        // Close leaves window at 0, and a frame may already be gone, so the handle is checked
        // before destroying it.
        if (window && FrIsValid(window))
            FrDestroy(window);
        FrDestroy(ear);
        // Services are removed only after the window is destroyed, so the window's teardown still
        // reaches the fake.
        GmFriendsSetServices(nullptr);
        GmFriendsSetOpenSet(0x1F);
        s_fake = nullptr;
        GmTextControls::TearDown();
    }
    // Replaces any entry with the same index; the open window is not told, so tests broadcast an
    // event, post readiness or reopen.
    void Add(const FriendEntry& e) { fake.entries[e.index] = e; }
    HFrame Open() {
        // Only one friends window may exist (see the death test), so tests Close before opening
        // again.
        window = FrCreate(parent, 0x20, 3, FriendsWindowProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {400, 700});
        // Layout is run so that rows and boxes have rects before the tests read or click them.
        FrLayoutAll();
        return window;
    }
    void Close() {
        FrDestroy(window);
        window = 0;
    }
    // The list page exists only while the client reports readiness, so this returns 0 on the
    // re-authentication page.
    HFrame Root() const { return FrGetChild(window, kGmFriendsChildList); }
    HFrame Content() const { return CtlViewGetContent(FrGetChild(Root(), 0)); }
    // Categories are frame-list items whose ids are kGmFriendsItemCategory0 plus the category
    // number; each category's first child is a frame list of its header, rows and add box.
    HFrame Category(uint32_t c) const { return CtlFrameListGetItem(Content(), kGmFriendsItemCategory0 + int32_t(c)); }
    HFrame CategoryItem(uint32_t c, int32_t id) const { return CtlFrameListGetItem(FrGetChild(Category(c), 0), id); }
    HFrame Row(uint32_t c, uint32_t index) const {
        HFrame rows = CategoryItem(c, kGmFriendsItemRows);
        // Rows are listed by entry index, so a category without a rows item gives 0 for every
        // index.
        return rows ? CtlFrameListGetItem(rows, int32_t(index)) : 0;
    }
    // The categories that hold a row of the entry.
    std::vector<uint32_t> Where(uint32_t index) const {
        // An entry can be in none of the categories (unknown kind) or, in principle, several, so
        // all of them are collected.
        std::vector<uint32_t> out;
        for (uint32_t c = 0; c < kGmFriendsCategories; ++c)
            if (Row(c, index))
                out.push_back(c);
        return out;
    }
    static std::wstring EditText(HFrame edit) {
        // A zeroed 64-character buffer, so an empty edit reads back as L"".
        wchar_t text[64] = {};
        FrSend(edit, kCtlEditGetTextCode, 64, text);
        return text;
    }
    static void Type(HFrame edit, const wchar_t* text) {
        // Set text followed by the changed notification mimics typing; Enter below sends the enter
        // notification instead, as when Return is pressed.
        FrSend(edit, kCtlEditSetTextCode, text);
        FrNotify(edit, kCtlEditNotifyChanged);
    }
    static void Enter(HFrame edit, const wchar_t* text) {
        FrSend(edit, kCtlEditSetTextCode, text);
        FrNotify(edit, kCtlEditNotifyEnter);
    }
    static void DoubleClick(HFrame row) {
        FrMouseMsg mouse = {0, 1, 5, 5, 1, 1, 0};
        // Sent straight to the row's frame record, bypassing screen hit-testing, so the row's own
        // handler decides what the click means.
        FrSendToFrame(FrGetRecord(row), kFrCodeMouseDown.code, uintptr_t(&mouse), 0);
    }
    void Posted(uint32_t ready) {
        // The readiness value travels by pointer and size inside a posted record for the login
        // event.
        FrPostedRecord record = {kGmFriendsLoginEvent, 0, sizeof ready, &ready};
        FrBroadcastFramework(kFrCodePosted, uintptr_t(&record), 0);
        // The page is rebuilt on each event, so layout runs again before the new children are
        // inspected.
        FrLayoutAll();
    }
};

// Without a ready authentication connection the window shows the
// re-authentication page; every readiness event builds it anew.
TEST_F(GmFriends, ReadinessSwapsListAndReauthPage) {
    // Readiness must be 0 before Open, or the window starts on the list.
    fake.ready = 0;
    Add(Entry(4, kFriendKindFriend, 1, L"Ada"));
    Open();
    EXPECT_FALSE(Root());
    EXPECT_TRUE(FrGetChild(window, kGmFriendsChildReauth));
    Posted(1);
    ASSERT_TRUE(Root());
    EXPECT_FALSE(FrGetChild(window, kGmFriendsChildReauth));
    EXPECT_EQ(std::vector<uint32_t>{0}, Where(4));
    // Rebuilt from the table on every event, even with the same value.
    HFrame before = Root();
    // Entry 5 only appears after the next event, because the list is built from the table at that
    // moment.
    Add(Entry(5, kFriendKindIgnored, 0, L"Bo"));
    Posted(1);
    EXPECT_NE(before, Root());
    EXPECT_EQ(std::vector<uint32_t>{2}, Where(5));
    // Readiness 0 throws the list away again and brings back the re-authentication page.
    Posted(0);
    EXPECT_FALSE(Root());
    EXPECT_TRUE(FrGetChild(window, kGmFriendsChildReauth));
}

// The categories of the entries, the name texts and the action masks.
TEST_F(GmFriends, EntriesGoToTheirCategories) {
    // Each case gives the category list the entry must end up in, the bit set of offered action
    // ids, and the expected extra status text id.
    static const struct {
        const char* what;
        FriendEntry entry;
        std::vector<uint32_t> where;
        uint32_t mask;
        uint32_t status;  // text id of the extra status, 0 none
    } kCases[] = {
        {"online friend", Entry(1, 1, 1, L"Ada"), {0}, 0x2D, 0},
        {"friend with status 2", Entry(2, 1, 2, L"Bea"), {0}, 0x2D, 496},
        {"friend with status 3", Entry(3, 1, 3, L"Cid"), {0}, 0x2D, 495},
        {"offline friend", Entry(4, 1, 0, L"Dan"), {1}, 0x2C, 0},
        {"friend with status 4", Entry(5, 1, 4, L"Eve"), {1}, 0x2C, 0},
        {"ignored", Entry(6, 2, 1, L"Fay"), {2}, 0x32, 0},
        {"local list 3", Entry(7, 3, 0, L"Gus"), {3}, 0x0B, 0},
        {"local list 4", Entry(8, 4, 0, L"Hal"), {4}, 0x0B, 0},
        {"unknown kind", Entry(9, 5, 1, L"Ivy"), {}, 0, 0},
    };
    // All entries are in the table before Open, so the first build already places them.
    for (const auto& c : kCases)
        Add(c.entry);
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.where, Where(c.entry.index));
        // Cases that expect no row, such as the unknown kind, stop after the placement check.
        if (c.where.empty())
            continue;
        HFrame row = Row(c.where[0], c.entry.index);
        HFrame status = FrGetChild(row, kGmFriendsRowStatus);
        // The extra status child exists only for cases with a non-zero text id.
        EXPECT_EQ(c.status != 0, status != 0);
        if (status)
            EXPECT_EQ(WordsOf(TextEncodeString(c.status)), SourceOf(status));
        // The action button offers the category's actions.
        HFrame action = FrGetChild(row, kGmFriendsRowAction);
        FrMouseMsg press = {0, 0, 1, 1, 1, 1, 0};
        // The first press opens the action list.
        FrSendToFrame(FrGetRecord(action), kFrCodeMouseDown.code, uintptr_t(&press), 0);
        uint32_t offered = 0;
        if (HFrame list = GmCharActionGetList(action))
            for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
                offered |= 1u << FrGetChildId(f);
        EXPECT_EQ(c.mask, offered);
        // A second press closes the list again, so the next case starts with none open.
        FrSendToFrame(FrGetRecord(action), kFrCodeMouseDown.code, uintptr_t(&press), 0);
    }
}

TEST_F(GmFriends, NameTextShowsTheCharacterOnlyWhenItDiffers) {
    static const struct {
        const char* what;
        FriendEntry entry;
        uint32_t category;
        bool both;
    } kCases[] = {
        {"same character name", Entry(1, 1, 1, L"Ada", L"Ada"), 0, false},
        {"another character", Entry(2, 1, 1, L"Bea", L"Bea Warrior"), 0, true},
        {"no character", Entry(3, 1, 1, L"Cid", L""), 0, false},
        {"offline shows the name alone", Entry(4, 1, 0, L"Dan", L"Dan Mage"), 1, false},
        {"ignored shows the name alone", Entry(5, 2, 0, L"Eve", L"Eve Rogue"), 2, false},
        {"local list shows both", Entry(6, 3, 0, L"Fay", L"Fay Monk"), 3, true},
    };
    for (const auto& c : kCases)
        Add(c.entry);
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HFrame name = FrGetChild(Row(c.category, c.entry.index), kGmFriendsRowName);
        // The expected words are encoded with the same text calls the window must use. Only the
        // `both` cases carry the character name as a second argument.
        const uint16_t* want = c.both ? TextEncodeStringArgs(489, 7, c.entry.name, 8, c.entry.characterName, 0)
                                      : TextEncodeStringArgs(8, 7, c.entry.name, 0);
        EXPECT_EQ(WordsOf(want), SourceOf(name));
    }
}

// A friend going offline moves to the offline category, and with it loses
// the whisper by double click and the map text.
TEST_F(GmFriends, GoingOfflineMovesTheFriendAndDropsWhisperAndMap) {
    // A six-row map table, so the entry's map 5 is its last row, and that row's name id is a shown
    // string.
    ConstMission::CMap maps[6] = {};
    maps[5].nameId = 30005;
    ConstTableSwap swap(ConstMissionTable(), maps);
    Add(Entry(7, 1, 1, L"Ada", L"Ada", 5));
    Open();
    HFrame row = Row(0, 7);
    ASSERT_TRUE(row);
    // The online name text is the plain name text with the map's name text appended.
    const uint16_t* online = TextEncodeAppendArgs(TextEncodeStringArgs(8, 7, L"Ada", 0), 2067, 7, L"", 11,
                                                  TextEncodeString(30005), 0);
    EXPECT_EQ(WordsOf(online), SourceOf(FrGetChild(row, kGmFriendsRowName)));
    DoubleClick(row);
    ASSERT_EQ(1u, s_whispers.size());
    EXPECT_STREQ(L"Ada", reinterpret_cast<const wchar_t*>(s_whispers[0]));

    // The table is changed first because the change event only carries a pointer to the entry.
    fake.entries[7].status = 0;
    FriendChangeEvent change = {&fake.entries[7], 1, 1};
    FrBroadcast(kFriendEventChanged.code, uintptr_t(&change), 0);
    // The row moves from category 0 to category 1 without reopening the window.
    EXPECT_EQ(std::vector<uint32_t>{1}, Where(7));
    row = Row(1, 7);
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, L"Ada", 0)), SourceOf(FrGetChild(row, kGmFriendsRowName)));
    DoubleClick(row);
    // The count stays at 1, so a double click on the offline row sent no whisper.
    EXPECT_EQ(1u, s_whispers.size());
}

// The map id is the server's: one past the map table shows no map text and
// is logged.
TEST_F(GmFriends, MapIdPastTheTableShowsNoMapText) {
    // Three rows make ids 0 to 2 valid; 3 is one past the end, and 877 is far past it.
    ConstMission::CMap maps[3] = {};
    ConstTableSwap swap(ConstMissionTable(), maps);
    // Created before Open so it captures the lines logged while the rows are built.
    LogLines log;
    Add(Entry(1, 1, 1, L"Ada", L"", 3));
    Add(Entry(2, 1, 1, L"Bea", L"", 877));
    Open();
    for (uint32_t index : {1u, 2u}) {
        HFrame row = Row(0, index);
        ASSERT_TRUE(row);
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(8, 7, fake.entries[index].name, 0)),
                  SourceOf(FrGetChild(row, kGmFriendsRowName)));
    }
    // Each bad id is logged exactly once, even though the window builds every row.
    EXPECT_EQ(1, log.Count(L"GmFriendsRowProc(): friend map id 3 is not a map", 2));
    EXPECT_EQ(1, log.Count(L"GmFriendsRowProc(): friend map id 877 is not a map", 2));
}

// Full lists disable and hide their add box; a removal makes room again
// and empties the box.
TEST_F(GmFriends, FullListsDisableTheirAddBox) {
    static const struct {
        const char* what;
        uint32_t kind, limit, category;
        int32_t box;
    } kCases[] = {
        {"friends", kFriendKindFriend, 100, 0, kGmFriendsItemAddFriend},
        {"ignored", kFriendKindIgnored, 20, 2, kGmFriendsItemAddIgnored},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        fake.entries.clear();
        // One below the limit, e.g. 99 friends, so the box starts enabled and shown. Indices from
        // 100 upward leave 99 free for the entry that fills the list.
        for (uint32_t i = 0; i < c.limit - 1; ++i)
            Add(Entry(100 + i, c.kind, 1, (L"N" + std::to_wstring(i)).c_str()));
        Open();
        HFrame box = CategoryItem(c.category, c.box);
        ASSERT_TRUE(box);
        EXPECT_TRUE(FrIsEnabled(box));
        EXPECT_TRUE(FrIsShown(box));
        FrSend(box, kCtlEditSetTextCode, L"Typed");
        // One more fills the list.
        Add(Entry(99, c.kind, 1, L"Last"));
        // The added event carries a pointer to the new entry.
        FrBroadcast(kFriendEventAdded.code, uintptr_t(&fake.entries[99]), 0);
        EXPECT_FALSE(FrIsEnabled(box));
        EXPECT_FALSE(FrIsShown(box));
        fake.entries.erase(99);
        // The removed event carries only the index, in wparam.
        FrBroadcast(kFriendEventRemoved.code, 99, 0);
        EXPECT_TRUE(Where(99).empty());
        EXPECT_TRUE(FrIsEnabled(box));
        EXPECT_TRUE(FrIsShown(box));
        // The text typed before the list filled is cleared once the box comes back.
        EXPECT_EQ(L"", EditText(box));
        // Each case opens its own window, and only one may exist at a time.
        Close();
    }
}

// A typed name is cleaned; a name already in the table moves that entry
// to the box's list, any other is asked for as a new entry.
TEST_F(GmFriends, TypedNamesAddOrMove) {
    Add(Entry(3, kFriendKindIgnored, 1, L"Grim Reaper"));
    Open();
    HFrame friendBox = CategoryItem(0, kGmFriendsItemAddFriend);
    // The name matches the ignored entry 3, so the window asks for a move to kind 1 instead of an
    // add.
    Enter(friendBox, L"Grim Reaper");
    EXPECT_EQ(std::vector<std::string>{"move 3 1"}, fake.calls);
    // The box stays disabled until the friend client answers.
    EXPECT_FALSE(FrIsEnabled(friendBox));
    fake.calls.clear();
    // Nothing is sent while the box waits for the friend client.
    FrBroadcast(kFriendEventFailed.code, 0, 0);
    Enter(friendBox, L"  new   friend ");
    // Spaces are trimmed and collapsed and each word is capitalised, so "  new   friend " becomes
    // "New Friend". That name is sent as both character and account name, with the friend kind.
    EXPECT_EQ(std::vector<std::string>{"add New Friend/New Friend 1"}, fake.calls);
    fake.calls.clear();
    FrBroadcast(kFriendEventFailed.code, 0, 0);
    Enter(CategoryItem(2, kGmFriendsItemAddIgnored), L"pest");
    // The ignored category's box asks for kind 2.
    EXPECT_EQ(std::vector<std::string>{"add Pest/Pest 2"}, fake.calls);
    fake.calls.clear();
    // Only white space sends nothing.
    FrBroadcast(kFriendEventFailed.code, 0, 0);
    Enter(friendBox, L"   ");
    EXPECT_TRUE(fake.calls.empty());
    // Nothing was sent, so the box never waited and stays enabled.
    EXPECT_TRUE(FrIsEnabled(friendBox));
}

// A refused add gives the boxes back with the typed text kept.
TEST_F(GmFriends, RefusedAddKeepsTheText) {
    Open();
    HFrame box = CategoryItem(0, kGmFriendsItemAddFriend);
    Enter(box, L"Someone");
    EXPECT_FALSE(FrIsEnabled(box));
    // A refusal re-enables the box and leaves its text as typed.
    FrBroadcast(kFriendEventFailed.code, 0, 0);
    EXPECT_TRUE(FrIsEnabled(box));
    EXPECT_TRUE(FrIsShown(box));
    EXPECT_EQ(L"Someone", EditText(box));
}

TEST_F(GmFriends, StatusListSetsTheOwnStatus) {
    static const struct {
        uint32_t index, status;
    } kCases[] = {{0, 1}, {1, 3}, {2, 2}, {3, 0}};
    fake.status = 3;
    Open();
    HFrame list = FrGetChild(CtlFrameListGetItem(Content(), kGmFriendsItemStatus), kGmFriendsStatusList);
    ASSERT_TRUE(list);
    // The bar names the player with the character client's encoded name as it stands.
    Array<wchar_t> name;
    FrSend(FrGetChild(CtlFrameListGetItem(Content(), kGmFriendsItemStatus), kGmFriendsStatusName), kCtlTextGetSource, {}, &name);
    // An empty source array yields no data pointer, so a count of 0 is read as an empty string.
    EXPECT_EQ(std::wstring(UiTestEncodedName(L"Own Name")), std::wstring(name.Count() ? name.Data() : L""));
    // The array from the message is owned by the caller and freed here.
    name.Free();
    int32_t selected = -1;
    FrSend(list, kCtlDropListGetSelection, &selected);
    EXPECT_EQ(1, selected);  // status 3 is the list's second entry
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        fake.calls.clear();
        // The chosen notification carries the list position; the window turns it into a status
        // request.
        FrNotify(list, kCtlDropListNotifyChosen, c.index);
        EXPECT_EQ(std::vector<std::string>{"status " + std::to_string(c.status)}, fake.calls);
    }
}

// The player's closing of a category outlives the window.
TEST_F(GmFriends, ClosedCategoryStaysClosed) {
    Add(Entry(6, kFriendKindIgnored, 1, L"Fay"));
    Open();
    // An open notification with 0 closes the ignored category's header.
    FrNotify(CategoryItem(2, kGmFriendsItemHeader), kUiGroupHeaderNotifyOpen, 0);
    EXPECT_FALSE(FrIsShown(CategoryItem(2, kGmFriendsItemRows)));
    Close();
    Open();
    uint32_t open = 1;
    // Preset to 1, so the 0 read back can only have come from the header.
    FrSend(CategoryItem(2, kGmFriendsItemHeader), kUiGroupHeaderGetOpen, {}, &open);
    EXPECT_EQ(0u, open);
    EXPECT_FALSE(FrIsShown(CategoryItem(2, kGmFriendsItemRows)));
    // The closed category hides its add box as well as its rows.
    EXPECT_FALSE(FrIsShown(CategoryItem(2, kGmFriendsItemAddIgnored)));
    // Other categories keep their own state; the friends category is still open.
    EXPECT_TRUE(FrIsShown(CategoryItem(0, kGmFriendsItemRows)));
}

// Row actions reach the friend client; the whisper goes to the game view.
TEST_F(GmFriends, RowActionsReachTheFriendClient) {
    static const struct {
        uint32_t category, index, action;
        std::string call;
    } kCases[] = {
        {0, 1, 2, "remove 1"},
        {0, 1, 3, "move 1 2"},
        {2, 2, 1, "move 2 1"},
        {2, 2, 4, "remove 2"},
    };
    // The character name differs from the account name, so the whisper check below can tell which
    // one is used.
    Add(Entry(1, 1, 1, L"Ada", L"Ada Char"));
    Add(Entry(2, 2, 0, L"Bea"));
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.call);
        fake.calls.clear();
        // The action id decides the request: 2 and 4 remove, while 3 and 1 move to the other list,
        // as the cases show.
        FrNotify(FrGetChild(Row(c.category, c.index), kGmFriendsRowAction), kGmCharActionNotifyChosen, c.action);
        EXPECT_EQ(std::vector<std::string>{c.call}, fake.calls);
    }
    // Action 0 broadcasts a whisper with the character name rather than a friend-client call.
    FrNotify(FrGetChild(Row(0, 1), kGmFriendsRowAction), kGmCharActionNotifyChosen, 0);
    ASSERT_EQ(1u, s_whispers.size());
    EXPECT_STREQ(L"Ada Char", reinterpret_cast<const wchar_t*>(s_whispers[0]));
}

namespace {

// The client's own word list, to find a word that the filter masks at
// level 1 (letters only, so that nothing else in a name objects to it).
#include "ConstFilterChatTable.inc"

// Searches the filter tree breadth-first from its root rows, and each queue item holds a row and
// the word spelled down to it. Rows outside a..z are skipped along with their children. The first
// row whose first action is set gives the word, which is therefore a shortest one. It returns L""
// when no such row exists, which the test asserts against.
std::wstring FilteredWord() {
    std::vector<std::pair<uint32_t, std::wstring>> open;
    for (uint32_t i = 0; i < kFilterChatRootCount; ++i)
        open.push_back({i, std::wstring(1, wchar_t(kFilterChatRows[i].character))});
    for (size_t n = 0; n < open.size(); ++n) {
        const auto [row, word] = open[n];
        const ChatFilterRow& r = kFilterChatRows[row];
        if (r.character < L'a' || r.character > L'z')
            continue;
        if (r.actions[0] != kChatFilterNone)
            return word;
        for (uint32_t c = 0; c < r.childCount; ++c)
            open.push_back({r.firstChild + c, word + wchar_t(kFilterChatRows[r.firstChild + c].character)});
    }
    return L"";
}

}  // namespace

// A name only the word filter changes shows 1275 instead of 715; a name
// the validation objects to then shows 715.
TEST_F(GmFriends, RenameDialogShowsTheWordFilterError) {
    const std::wstring word = FilteredWord();
    ASSERT_FALSE(word.empty());
    std::wstring masked = word;
    // Filters a copy at level 1, so the test can prove the word really is masked.
    ChatFilterApply(masked.data(), 1);
    ASSERT_NE(word, masked) << "the word is masked at level 1";
    Add(Entry(1, 1, 1, L"Ada"));
    Open();
    // Action 5 opens the rename dialog as a child of the category that holds the row.
    FrNotify(FrGetChild(Row(0, 1), kGmFriendsRowAction), kGmCharActionNotifyChosen, 5);
    HFrame dialog = FrGetChild(Category(0), kGmFriendsChildRename);
    ASSERT_TRUE(dialog);
    HFrame edit = FrGetChild(dialog, kGmFriendsRenameNew), accept = FrGetChild(dialog, kGmFriendsRenameAccept);
    HFrame error = FrGetChild(dialog, kGmFriendsRenameError);
    // Added after the dialog exists, so only highlights from the typing below are seen.
    FrAddHandler(edit, MarkEar, 0);
    Type(edit, word.c_str());
    // Every character of the filtered word is marked with 1.
    EXPECT_EQ(std::vector<uint32_t>(word.size(), 1), s_marks);
    EXPECT_TRUE(FrIsShown(error));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(1275, 7, word.c_str(), 0)), SourceOf(error, kCtlTextGetSource.code));
    // The accept button stays disabled while any error shows.
    EXPECT_FALSE(FrIsEnabled(accept));
    // Adds the private-use character that the validation objects to. With both problems present,
    // the error switches to 715.
    const std::wstring both = word + L"\xE000";
    Type(edit, both.c_str());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(715, 7, both.c_str(), 0)), SourceOf(error, kCtlTextGetSource.code));
}

// The rename dialog marks what the validation would change and shows 715;
// a clean name hides the error and allows the rename.
TEST_F(GmFriends, RenameDialogMarksDisallowedCharacters) {
    Add(Entry(1, 1, 1, L"Ada"));
    Open();
    FrNotify(FrGetChild(Row(0, 1), kGmFriendsRowAction), kGmCharActionNotifyChosen, 5);
    HFrame dialog = FrGetChild(Category(0), kGmFriendsChildRename);
    ASSERT_TRUE(dialog);
    HFrame edit = FrGetChild(dialog, kGmFriendsRenameNew), accept = FrGetChild(dialog, kGmFriendsRenameAccept);
    HFrame error = FrGetChild(dialog, kGmFriendsRenameError);
    // The old-name box is filled with the entry's current name.
    EXPECT_EQ(L"Ada", EditText(FrGetChild(dialog, kGmFriendsRenameOld)));
    // Accept is disabled before anything is typed.
    EXPECT_FALSE(FrIsEnabled(accept));
    FrAddHandler(edit, MarkEar, 0);

    // Only the disallowed third character is marked: {0, 0, 1, 0}.
    Type(edit, L"Ad\xE000z");
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1, 0}), s_marks);
    EXPECT_TRUE(FrIsShown(error));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(715, 7, L"Ad\xE000z", 0)), SourceOf(error, kCtlTextGetSource.code));
    EXPECT_FALSE(FrIsEnabled(accept));

    // A clean name empties the marks, hides the error and enables accept.
    Type(edit, L"Adaline");
    EXPECT_TRUE(s_marks.empty());
    EXPECT_FALSE(FrIsShown(error));
    EXPECT_TRUE(FrIsEnabled(accept));
    FrNotify(accept, kCtlBtnNotifyClicked);
    EXPECT_EQ(std::vector<std::string>{"rename 1 Adaline"}, fake.calls);
    // The edit is disabled while the rename request is pending.
    EXPECT_FALSE(FrIsEnabled(edit));

    // A refusal gives the boxes back; success closes the dialog.
    FriendRenameEvent refused = {L"Adaline", 5};
    // A non-zero result counts as a refusal: the edit comes back and the error shows.
    FrBroadcast(kFriendEventRenamed.code, uintptr_t(&refused), 0);
    EXPECT_TRUE(FrIsEnabled(edit));
    EXPECT_TRUE(FrIsShown(error));
    FriendRenameEvent done = {L"Adaline", 0};
    // A result of 0 removes the dialog from the category.
    FrBroadcast(kFriendEventRenamed.code, uintptr_t(&done), 0);
    EXPECT_FALSE(FrGetChild(Category(0), kGmFriendsChildRename));
}

TEST_F(GmFriends, CategoryRulesAndStatusIndices) {
    // Converting each status 0 to 3 to a list position and back must return the same status.
    for (uint32_t status = 0; status < 4; ++status)
        EXPECT_EQ(status, GmFriendsStatusOfIndex(GmFriendsIndexOfStatus(status)));
    EXPECT_EQ(1u, GmFriendsCategoryType(0));
    EXPECT_EQ(2u, GmFriendsCategoryType(2));
    for (uint32_t c : {1u, 3u, 4u, 5u})
        EXPECT_EQ(0u, GmFriendsCategoryType(c)) << c;
    EXPECT_EQ(0xFFFFEAB8u, GmFriendsRowColour(0));
    EXPECT_EQ(0xFFA0A0A0u, GmFriendsRowColour(1));
    EXPECT_EQ(0xFFF0F0F0u, GmFriendsRowColour(2));
}

using GmFriendsDeathTest = GmFriends;

TEST_F(GmFriendsDeathTest, SecondWindowIsABrokenInvariant) {
    Open();
    // Creating a second window with the friends procedure while one is open must abort with this
    // message.
    EXPECT_DEATH(FrCreate(parent, 0x20, 4, FriendsWindowProc, 0, nullptr), "a second friends window");
}

}  // namespace
