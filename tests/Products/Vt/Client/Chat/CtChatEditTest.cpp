#include "Array.h"
#include "CtApi.h"
#include "CtChatLog.h"
#include "CtLocal.h"
#include "EncodedWords.h"
#include "EvtApi.h"
#include "FrBroadcast.h"
#include "FriendApi.h"
#include "GuCli.h"
#include "GuCliTestSupport.h"
#include "LoginEventWriter.h"
#include "MsCli.h"
#include "MsCliTestSupport.h"
#include "MsnTestSupport.h"
#include "PartyMsgLocal.h"
#include "PyCli.h"
#include "PyCliTestSupport.h"
#include "ChCli.h"
#include "TextApi.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {

// The chat library started in a property set of its own; the completion
// broadcasts are kept as the lists they carried.
class CtChatEdit : public MsnTest {
protected:
    static inline std::vector<Words> broadcasts;

    static void OnCompletions(uint32_t, uintptr_t wparam, uintptr_t) {
        const auto* list = reinterpret_cast<const Array<uint16_t>*>(wparam);
        broadcasts.emplace_back(list->begin(), list->end());
    }
    void SetUp() override {
        MsnTest::SetUp();
        broadcasts.clear();
        FrRegisterBroadcast(OnCompletions, kCtEventNameCompletions.code);
        CtApiInit();
    }
    void TearDown() override {
        // Enabled, the shutdown's rebuild leaves the list empty for the next
        // test.
        CtEnableNameCompletions();
        CtApiShutdown();
        CtDisableNameCompletions();
        FrUnregisterBroadcast(OnCompletions, kCtEventNameCompletions.code);
        broadcasts.clear();
        MsnTest::TearDown();
    }
    // The list the names make: each as text 8 with the name as a literal
    // argument, terminated.
    static Words Expected(const std::vector<std::wstring>& names) {
        Words out;
        for (const std::wstring& name : names) {
            Words one = WordsOf(TextEncodeStringArgs(8, 7, name.c_str(), 0));
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    }
    static Words Completions() {
        Array<uint16_t> list(16);
        CtGetNameCompletions(&list);
        return Words(list.begin(), list.end());
    }
    static std::wstring Last() {
        const wchar_t* name = CtGetLastWhisperPartner();
        return name ? name : L"<none>";
    }
    static void Posted(uint32_t code) {
        EvtPostHeader header = {code, 0, 0};
        EvtInfo info = {0, kEvtPosted, sizeof header, nullptr, nullptr};
        CtOnPostedEvent(&info, &header);
    }
};

// The ninth distinct partner replaces the oldest; naming a partner again
// only moves it to the front.
TEST_F(CtChatEdit, PartnersKeepTheEightMostRecent) {
    CtEnableNameCompletions();
    std::vector<std::wstring> names;
    for (int i = 1; i <= 9; ++i) {
        names.push_back(L"Partner" + std::to_wstring(i));
        CtAddWhisperPartner(names.back().c_str());
        EXPECT_EQ(names.back(), Last());
    }
    // The list is built before the newest moves to the front.
    ASSERT_FALSE(broadcasts.empty());
    EXPECT_EQ(Expected({L"Partner8", L"Partner7", L"Partner6", L"Partner5", L"Partner4", L"Partner3", L"Partner2",
                        L"Partner9"}),
              broadcasts.back());
    size_t heard = broadcasts.size();
    CtAddWhisperPartner(L"Partner4");
    EXPECT_EQ(L"Partner4", Last());
    EXPECT_EQ(heard, broadcasts.size());
    CtRebuildNameCompletions();
    EXPECT_EQ(Expected({L"Partner4", L"Partner9", L"Partner8", L"Partner7", L"Partner6", L"Partner5", L"Partner3",
                        L"Partner2"}),
              Completions());
}

// Names equal in their first 20 characters are one partner, which keeps
// the name it came with.
TEST_F(CtChatEdit, TwentyCharactersTellPartnersApart) {
    CtEnableNameCompletions();
    const std::wstring first = L"ABCDEFGHIJKLMNOPQRST-one";
    CtAddWhisperPartner(first.c_str());
    CtAddWhisperPartner(L"Other");
    CtAddWhisperPartner(L"ABCDEFGHIJKLMNOPQRST-two");
    EXPECT_EQ(first, Last());
    CtAddWhisperPartner(L"ABCDEFGHIJKLMNOPQRSX");
    EXPECT_EQ(L"ABCDEFGHIJKLMNOPQRSX", Last());
    CtRebuildNameCompletions();
    EXPECT_EQ(Expected({L"ABCDEFGHIJKLMNOPQRSX", first, L"Other"}), Completions());
}

// While completion is disabled neither partners nor rebuilds change
// anything.
TEST_F(CtChatEdit, DisabledCompletionDoesNothing) {
    CtAddWhisperPartner(L"Early");
    CtRebuildNameCompletions();
    EXPECT_EQ(L"<none>", Last());
    EXPECT_TRUE(broadcasts.empty());
    CtEnableNameCompletions();
    CtAddWhisperPartner(L"Kept");
    CtDisableNameCompletions();
    CtAddWhisperPartner(L"Late");
    Posted(38);
    CtRebuildNameCompletions();
    EXPECT_EQ(L"Kept", Last());
    EXPECT_EQ(Expected({L"Kept"}), Completions());
    EXPECT_EQ(1u, broadcasts.size());
}

// A rebuild with the same names in the same order broadcasts nothing; the
// own character's name is left out; the friend-list events rebuild.
TEST_F(CtChatEdit, RebuildsBroadcastOnlyChanges) {
    CtEnableNameCompletions();
    EXPECT_TRUE(broadcasts.empty());  // nothing before, nothing now
    CtAddWhisperPartner(L"Alder");
    CtAddWhisperPartner(L"Birch");
    size_t heard = broadcasts.size();
    CtRebuildNameCompletions();
    EXPECT_EQ(heard + 1, broadcasts.size());  // the order changed: Birch first
    CtRebuildNameCompletions();
    Posted(38);
    EXPECT_EQ(heard + 1, broadcasts.size());
    EXPECT_EQ(Expected({L"Birch", L"Alder"}), broadcasts.back());

    // The own name is the guild client's, taken from the map client's
    // character name when the own guild is left.
    MsCliSetCharacterName(L"Birch");
    const uint32_t leave[1] = {0x11C};
    GuCliOnMsg11C(leave, nullptr);
    ASSERT_STREQ(L"Birch", GuCliGetOwnCharacterName());
    static const struct {
        uint32_t code;
        bool rebuilds;
    } kEvents[] = {{39, false}, {40, false}, {44, true}};
    for (const auto& e : kEvents) {
        SCOPED_TRACE(e.code);
        size_t before = broadcasts.size();
        Posted(e.code);
        EXPECT_EQ(before + (e.rebuilds ? 1 : 0), broadcasts.size());
    }
    EXPECT_EQ(Expected({L"Alder"}), broadcasts.back());
}

// The own party's players follow the partners: those with flag bit 0, not
// the local player, by their record's name without a suffix.
TEST_F(CtChatEdit, PartyPlayersFollowThePartners) {
    MsCliEntry entry;
    entry.player = 3;
    MsCliOnMsg1A9(entry.Record().Data(), nullptr);
    static const struct {
        uint32_t number;
        uint32_t flags;
        const wchar_t* name;
    } kPlayers[] = {
        {3, 1, L"Local"},
        {4, 1, L"Rowan [Guild]"},
        {5, 0, L"Idle"},
        {6, 5, L"Hazel (Hero)"},
        {7, 1, nullptr},  // no record name
    };
    PyCliDeliver(PyCliOnMsg1D7, PartyMsg::kS1D7, {9});
    for (const auto& p : kPlayers) {
        PyCliDeliver(PyCliOnMsg1D0, PartyMsg::kS1D0, {9, p.number, p.flags});
        if (p.name)
            ASSERT_TRUE(ChCliRecvPlayerName(p.number, p.name));
    }
    PyCliDeliver(PyCliOnMsg1D8, PartyMsg::kS1D8, {9});
    PyCliDeliver(PyCliOnMsg1B7, PartyMsg::kS1B7, {9, 1});
    CtEnableNameCompletions();
    CtAddWhisperPartner(L"Alder");
    CtRebuildNameCompletions();
    EXPECT_EQ(Expected({L"Alder", L"Rowan", L"Hazel"}), Completions());
}

// The same line twice in a row is kept once; the 51st line drops the
// first.
TEST_F(CtChatEdit, HistoryKeepsFiftyDistinctLines) {
    CtHistoryAdd(L"hello");
    CtHistoryAdd(L"hello");
    EXPECT_STREQ(L"hello", CtHistoryOlder());
    EXPECT_EQ(nullptr, CtHistoryOlder());
    CtHistoryAdd(L"Hello");  // another line: compared exactly
    CtHistoryResetCursor();
    EXPECT_STREQ(L"Hello", CtHistoryOlder());
    EXPECT_STREQ(L"hello", CtHistoryOlder());

    for (int i = 1; i <= 51; ++i)
        CtHistoryAdd((L"line " + std::to_wstring(i)).c_str());
    CtHistoryResetCursor();
    for (int i = 51; i >= 2; --i) {
        SCOPED_TRACE(i);
        const wchar_t* line = CtHistoryOlder();
        ASSERT_TRUE(line);
        EXPECT_EQ(L"line " + std::to_wstring(i), line);
    }
    EXPECT_EQ(nullptr, CtHistoryOlder());
}

// Browsing from outside starts at the newest line in either direction;
// the cursor stays between its lines when one is added.
TEST_F(CtChatEdit, HistoryBrowsesBothWays) {
    EXPECT_EQ(nullptr, CtHistoryOlder());
    EXPECT_EQ(nullptr, CtHistoryNewer());
    for (const wchar_t* line : {L"one", L"two", L"three"})
        CtHistoryAdd(line);
    CtHistoryResetCursor();
    static const struct {
        char step;  // o older, n newer, r reset, a add "four"
        const wchar_t* expected;
    } kSteps[] = {
        {'n', L"three"}, {'n', nullptr},  {'o', L"three"}, {'o', L"two"},  {'o', L"one"},  {'o', nullptr},
        {'n', L"one"},   {'n', L"two"},   {'a', nullptr},  {'n', L"three"}, {'n', L"four"}, {'n', nullptr},
        {'r', nullptr},  {'o', L"four"},  {'r', nullptr},  {'n', L"four"},  {'o', L"four"}, {'o', L"three"},
    };
    int index = 0;
    for (const auto& s : kSteps) {
        SCOPED_TRACE(index++);
        const wchar_t* got = nullptr;
        switch (s.step) {
        case 'o':
            got = CtHistoryOlder();
            break;
        case 'n':
            got = CtHistoryNewer();
            break;
        case 'r':
            CtHistoryResetCursor();
            break;
        case 'a':
            CtHistoryAdd(L"four");
            break;
        }
        if (s.expected)
            EXPECT_STREQ(s.expected, got);
        else
            EXPECT_EQ(nullptr, got);
    }
}

TEST_F(CtChatEdit, CopyNameCutsSuffixes) {
    static const struct {
        const wchar_t* source;
        uint32_t capacity;
        const wchar_t* expected;
        uint32_t result;
    } kCases[] = {
        {L"Kestrel (Guild)", 20, L"Kestrel", '('},
        {L"Two Words [TAG]", 20, L"Two Words", '['},
        {L"Tab\tSeparated\r\n", 20, L"Tab\tSeparated", 0},
        {L"  Leading", 20, L"  Leading", 0},
        {L"(Only)", 20, L"", '('},
        {L"Inner(paren) [x]", 20, L"Inner(paren)", '['},
        {L"Longer name", 5, L"Long", 1},
        {L"Exact", 6, L"Exact", 0},
        {L"", 1, L"", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::string(c.source, c.source + wcslen(c.source)));
        wchar_t out[20];
        wmemset(out, L'#', 20);
        EXPECT_EQ(c.result, CtApiCopyName(out, c.source, c.capacity));
        EXPECT_STREQ(c.expected, out);
    }
}

TEST_F(CtChatEdit, SavedTextsKeepACopyAndAValue) {
    Array<wchar_t> text(8);
    uint32_t value = 9;
    EXPECT_EQ(0u, CtGetSavedText1(&text, &value));
    EXPECT_EQ(0u, value);
    ASSERT_EQ(1u, text.Count());
    EXPECT_EQ(L'\0', text[0]);
    std::wstring line = L"/w Kestrel";
    CtSetSavedText1(line.c_str(), 4);
    CtSetSavedText2(L"other", 7);
    line[0] = L'x';
    EXPECT_EQ(4u, CtGetSavedText1(&text, &value));
    EXPECT_STREQ(L"/w Kestrel", text.Data());
    EXPECT_EQ(7u, CtGetSavedText2(&text, &value));
    EXPECT_EQ(7u, value);
    EXPECT_STREQ(L"other", text.Data());
}

}  // namespace

// Friends on line follow the party, by their character names: not one
// whose status is 0, nor the own character; a friend's status change
// rebuilds the list.
TEST_F(CtChatEdit, FriendsOnLineFollowTheParty) {
    const uint8_t accounts[4][16] = {{1}, {2}, {3}, {4}};
    MsCliSetCharacterName(L"Own Self");
    const uint32_t leave[1] = {0x11C};
    GuCliOnMsg11C(leave, nullptr);
    FriendInit();
    static const struct {
        const wchar_t* name;
        const wchar_t* character;
        uint32_t status;
    } kFriends[] = {
        {L"Ann", L"Ann Char", 1},
        {L"Bo", L"Bo Char", 0},
        {L"Me", L"Own Self", 2},
        {L"Cy", L"Cy Char", 3},
    };
    for (uint32_t i = 0; i < 4; ++i) {
        LoginEventWriter::FriendChange(0, 1, accounts[i], kFriends[i].character, kFriends[i].name)
            .To(FriendOnLoginEvent);
        LoginEventWriter::FriendStatus(accounts[i], kFriends[i].name, kFriends[i].character, kFriends[i].status)
            .To(FriendOnLoginEvent);
    }
    // The friends come in the friend table's order.
    auto inTableOrder = [](std::vector<std::wstring> wanted) {
        std::vector<std::wstring> names = {L"Alder"};
        uint32_t cursor = 0;
        while (const FriendEntry* e = FriendNext(&cursor))
            if (std::find(wanted.begin(), wanted.end(), e->characterName) != wanted.end())
                names.push_back(e->characterName);
        EXPECT_EQ(wanted.size() + 1, names.size());
        return Expected(names);
    };
    CtEnableNameCompletions();
    CtAddWhisperPartner(L"Alder");
    EXPECT_EQ(inTableOrder({L"Ann Char", L"Cy Char"}), Completions());
    const LoginEventWriter online = LoginEventWriter::FriendStatus(accounts[1], L"Bo", L"Bo Char", 1);
    online.To(FriendOnLoginEvent);
    online.To(CtOnPostedEvent);
    EXPECT_EQ(inTableOrder({L"Ann Char", L"Bo Char", L"Cy Char"}), broadcasts.back());
    FriendShutdown();
}

// Guild members on line follow the friends, in the roster's order: not one
// whose value C is 0, nor the own character. A member coming on line shows
// at the rebuild the root frame asks for when the guild changes.
TEST_F(CtChatEdit, GuildMembersOnLineFollowTheFriends) {
    MsCliSetCharacterName(L"Own Self");
    const uint32_t leave[1] = {0x11C};
    GuCliOnMsg11C(leave, nullptr);
    auto member = [](const wchar_t* name, uint32_t valueC) {
        GuCliDeliver(GuCliOnMsg12A, GuildMsg::kS12A, {name, L"", L"C", L"text", 0, 1, 2, valueC, 0});
    };
    member(L"Elm", 1);
    member(L"Fir", 0);
    member(L"Own Self", 2);
    member(L"Gum", 3);
    CtEnableNameCompletions();
    CtAddWhisperPartner(L"Alder");
    EXPECT_EQ(Expected({L"Alder", L"Elm", L"Gum"}), Completions());
    member(L"Fir", 4);  // the record again, now on line, in its old slot
    const size_t heard = broadcasts.size();
    CtRebuildNameCompletions();
    ASSERT_EQ(heard + 1, broadcasts.size());
    EXPECT_EQ(Expected({L"Alder", L"Elm", L"Fir", L"Gum"}), broadcasts.back());
}

// The chat library's start makes the chat log and its end removes it.
TEST_F(CtChatEdit, StartAndEndMakeAndRemoveTheChatLog) {
    EXPECT_TRUE(CtChatLogExists());  // made by the fixture's start
    CtApiShutdown();
    EXPECT_FALSE(CtChatLogExists());
    CtApiInit();
    EXPECT_TRUE(CtChatLogExists());
}
