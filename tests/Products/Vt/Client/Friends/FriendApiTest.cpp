#include "CommCli.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "FriendApi.h"
#include "GcAuth.h"
#include "GcTestSupport.h"
#include "LogLines.h"
#include "LoginEventWriter.h"
#include "TextApi.h"
#include <map>
#include <string>
#include <memory>
#include <vector>

// The friend list against the account-server client's events: the table,
// its three lookups and counters, and what the UI hears of each change.

namespace {

using Lines = std::vector<std::string>;

std::string Narrow(const wchar_t* w) {
    std::string s;
    for (; w && *w; ++w)
        s += char(*w);
    return s;
}

class FriendTest : public FreshPropsTest {
protected:
    static inline Lines heard;
    static inline std::vector<Words> chat;
    static constexpr uint32_t kCodes[] = {kFriendEventAdded.code,   kFriendEventFailed.code,  kFriendEventRemoved.code,
                                          kFriendEventRenamed.code, kFriendEventChanged.code, kCommCliEventChatLine.code};

    // Entries by index as they were added, so that a removal can be told
    // by name.
    static inline std::map<uint32_t, std::string> names;

    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        switch (code) {
        case kFriendEventAdded.code: {
            auto* e = reinterpret_cast<const FriendEntry*>(wparam);
            names[e->index] = Narrow(e->name);
            heard.push_back("added " + Narrow(e->name));
            break;
        }
        case kFriendEventFailed.code:
            heard.push_back("failed");
            break;
        case kFriendEventRemoved.code:
            heard.push_back("removed " + names[uint32_t(wparam)]);
            break;
        case kFriendEventRenamed.code: {
            auto* e = reinterpret_cast<const FriendRenameEvent*>(wparam);
            heard.push_back("renamed " + Narrow(e->name) + " " + std::to_string(e->result));
            break;
        }
        case kFriendEventChanged.code: {
            auto* e = reinterpret_cast<const FriendChangeEvent*>(wparam);
            heard.push_back("changed " + Narrow(e->entry->name) + " was " + std::to_string(e->kind) + "/" +
                            std::to_string(e->status) + " now " + std::to_string(e->entry->kind) + "/" +
                            std::to_string(e->entry->status));
            break;
        }
        case kCommCliEventChatLine.code: {
            auto* l = reinterpret_cast<const CommCliChatLine*>(wparam);
            heard.push_back("chat " + std::to_string(l->channel));
            chat.push_back(WordsOf(l->text));
            break;
        }
        }
    }
    static Lines Take() {
        Lines l;
        l.swap(heard);
        return l;
    }

    void SetUp() override {
        FreshPropsTest::SetUp();
        FriendClear();
        heard.clear();
        chat.clear();
        names.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
    }
    void TearDown() override {
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        FriendClear();
        heard.clear();
        chat.clear();
        FreshPropsTest::TearDown();
    }

    static void Change(uint32_t kind, const std::wstring& characterName, const std::wstring& name,
                       const uint8_t* account = nullptr, uint32_t result = 0) {
        LoginEventWriter::FriendChange(result, kind, account, characterName, name).To(FriendOnLoginEvent);
    }
    static uint32_t IndexOf(const wchar_t* name) {
        const FriendEntry* e = FriendFindByName(name);
        return e ? e->index : 0;
    }
};

const uint8_t kAccountA[16] = {0xA1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kAccountB[16] = {0xB1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

}  // namespace

// The client's own lists: a name added twice is one entry, heard once.
TEST_F(FriendTest, AClientOnlyEntryAddedTwiceIsOneEntry) {
    const FriendEntry* first = FriendAdd(L"Cyra Vale", L"Cyra", kFriendKindLocal3);
    ASSERT_TRUE(first);
    EXPECT_EQ((Lines{"added Cyra"}), Take());
    EXPECT_EQ(kFriendKindLocal3, first->kind);
    EXPECT_EQ(1u, first->status);
    EXPECT_STREQ(L"Cyra Vale", first->characterName);
    // The second add under the same name, whatever its other fields.
    EXPECT_EQ(first, FriendAdd(L"Someone Else", L"Cyra", kFriendKindLocal4));
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(1u, FriendCount(kFriendKindLocal3));
    EXPECT_EQ(0u, FriendCount(kFriendKindLocal4));
    uint32_t cursor = 0;
    EXPECT_EQ(first, FriendNext(&cursor));
    EXPECT_EQ(nullptr, FriendNext(&cursor));
}

// Freed indexes come back last-freed first; index 0 is never used.
TEST_F(FriendTest, RemovedIndexesAreReused) {
    std::vector<uint32_t> indexes;
    for (const wchar_t* name : {L"Ann", L"Bo", L"Cy"}) {
        const FriendEntry* e = FriendAdd(name, name, kFriendKindLocal4);
        ASSERT_TRUE(e);
        EXPECT_NE(0u, e->index);
        EXPECT_EQ(e, FriendGetEntry(e->index));
        indexes.push_back(e->index);
    }
    EXPECT_NE(indexes[0], indexes[1]);
    EXPECT_NE(indexes[1], indexes[2]);
    EXPECT_NE(indexes[0], indexes[2]);
    Take();
    FriendRemove(indexes[0]);
    FriendRemove(indexes[2]);
    EXPECT_EQ((Lines{"removed Ann", "removed Cy"}), Take());
    EXPECT_EQ(nullptr, FriendFindByName(L"Ann"));
    EXPECT_EQ(1u, FriendCount(kFriendKindLocal4));
    EXPECT_EQ(indexes[2], FriendAdd(L"Dee", L"Dee", kFriendKindLocal4)->index);
    EXPECT_EQ(indexes[0], FriendAdd(L"Eve", L"Eve", kFriendKindLocal3)->index);
    EXPECT_EQ(indexes[1], IndexOf(L"Bo"));
}

// The server's changes step by step: the counter of kind 1 after each, the
// events heard, and the kind before the change carried by 0x10000089.
TEST_F(FriendTest, ChangeEventsKeepTheCountsAndTellTheOldKind) {
    static const struct {
        const char* name;
        uint32_t serverKind;
        const wchar_t* characterName;
        const wchar_t* entryName;
        const uint8_t* account;
        Lines heard;
        uint32_t friends, ignored;
    } kSteps[] = {
        {"kind 0 for an unknown name does nothing", 0, L"Ann Char", L"Ann", kAccountA, {}, 0, 0},
        {"a new friend", 1, L"Ann Char", L"Ann", kAccountA, {"added Ann"}, 1, 0},
        {"a second friend", 1, L"", L"Bo", nullptr, {"added Bo"}, 2, 0},
        {"the first moves to the ignored", 2, L"Ann Char", L"Ann", nullptr, {"changed Ann was 1/4 now 2/4"}, 1, 1},
        {"an unknown kind for a known name changes names only", 9, L"Bo Char", L"Bo", kAccountB,
         {"changed Bo was 1/4 now 1/4"}, 1, 1},
        {"kind 0 removes a known name", 0, L"", L"Ann", nullptr, {"removed Ann"}, 1, 0},
        {"and the other", 0, L"", L"Bo", nullptr, {"removed Bo"}, 0, 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.name);
        Change(s.serverKind, s.characterName, s.entryName, s.account);
        EXPECT_EQ(s.heard, Take());
        EXPECT_EQ(s.friends, FriendCount(kFriendKindFriend));
        EXPECT_EQ(s.ignored, FriendCount(kFriendKindIgnored));
    }
}

// What a change sets on a held entry, and the three lookups after it.
TEST_F(FriendTest, ChangesRekeyTheLookups) {
    Change(1, L"", L"Ann");
    const FriendEntry* e = FriendFindByName(L"Ann");
    ASSERT_TRUE(e);
    EXPECT_EQ(kFriendStatusNotSet, e->status);
    EXPECT_STREQ(L"Ann", e->characterName) << "without a character name the name stands in";
    EXPECT_EQ(nullptr, FriendFindByAccount(kAccountA));
    Change(2, L"Ann Char", L"Ann", kAccountA);
    EXPECT_EQ(e, FriendFindByCharacterName(L"Ann Char"));
    EXPECT_EQ(nullptr, FriendFindByCharacterName(L"Ann"));
    EXPECT_EQ(e, FriendFindByAccount(kAccountA));
    EXPECT_EQ(1u, FriendIsIgnored(L"Ann Char"));
    EXPECT_EQ(0u, FriendIsIgnored(L"Ann"));
    // An empty character name and a zero id leave both as they are.
    Change(1, L"", L"Ann");
    EXPECT_EQ(e, FriendFindByCharacterName(L"Ann Char"));
    EXPECT_EQ(e, FriendFindByAccount(kAccountA));
    EXPECT_EQ(0u, FriendIsIgnored(L"Ann Char"));
    Change(1, L"", L"Ann", kAccountB);
    EXPECT_EQ(nullptr, FriendFindByAccount(kAccountA));
    EXPECT_EQ(e, FriendFindByAccount(kAccountB));
    // A name of 20 characters or more keeps 19.
    Change(1, L"", L"Abcdefghijklmnopqrstuvwxyz");
    ASSERT_TRUE(FriendFindByName(L"Abcdefghijklmnopqrs"));
    EXPECT_EQ(nullptr, FriendFindByName(L"Abcdefghijklmnopqrst"));
}

// Status events: 0 to 3 stay, anything else is 4; the character name and a
// non-zero id follow; an unknown name is ignored.
TEST_F(FriendTest, StatusEventsMapTheStatus) {
    Change(1, L"Ann Char", L"Ann");
    Take();
    static const struct {
        uint32_t sent, stored;
    } kCases[] = {{2, 2}, {9, 4}, {0, 0}, {3, 3}, {4, 4}, {0xFFFFFFFF, 4}};
    uint32_t before = kFriendStatusNotSet;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sent);
        LoginEventWriter::FriendStatus(kAccountA, L"Ann", L"Ann Now", c.sent).To(FriendOnLoginEvent);
        EXPECT_EQ(Lines{"changed Ann was 1/" + std::to_string(before) + " now 1/" + std::to_string(c.stored)},
                  Take());
        EXPECT_EQ(c.stored, FriendFindByName(L"Ann")->status);
        before = c.stored;
    }
    EXPECT_EQ(FriendFindByName(L"Ann"), FriendFindByCharacterName(L"Ann Now"));
    EXPECT_EQ(FriendFindByName(L"Ann"), FriendFindByAccount(kAccountA));
    LoginEventWriter::FriendStatus(kAccountB, L"Nobody", L"Nobody", 1).To(FriendOnLoginEvent);
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(nullptr, FriendFindByAccount(kAccountB));
}

TEST_F(FriendTest, LocationAndRenameAnswers) {
    Change(1, L"", L"Ann", kAccountA);
    Take();
    LoginEventWriter::FriendLocation(L"Ann", 77).To(FriendOnLoginEvent);
    EXPECT_EQ(Lines{"changed Ann was 1/4 now 1/4"}, Take());
    EXPECT_EQ(77u, FriendFindByName(L"Ann")->location);
    LoginEventWriter::FriendLocation(L"Nobody", 5).To(FriendOnLoginEvent);
    EXPECT_EQ(Lines{}, Take());
    // A failed rename changes nothing; one for an unknown id only answers.
    LoginEventWriter::FriendRename(36, kAccountA, L"Annie").To(FriendOnLoginEvent);
    EXPECT_EQ(Lines{"renamed Annie 36"}, Take());
    LoginEventWriter::FriendRename(0, kAccountB, L"Annie").To(FriendOnLoginEvent);
    EXPECT_EQ(Lines{"renamed Annie 0"}, Take());
    ASSERT_TRUE(FriendFindByName(L"Ann"));
    LoginEventWriter::FriendRename(0, kAccountA, L"Annie").To(FriendOnLoginEvent);
    EXPECT_EQ((Lines{"changed Annie was 1/4 now 1/4", "renamed Annie 0"}), Take());
    EXPECT_EQ(nullptr, FriendFindByName(L"Ann"));
    EXPECT_EQ(FriendFindByAccount(kAccountA), FriendFindByName(L"Annie"));
}

// A failed request shows its reason on chat channel 7 and tells the UI;
// the table stays as it was.
TEST_F(FriendTest, AFailedChangeShowsItsReason) {
    Change(1, L"", L"Ann");
    Take();
    Change(2, L"", L"Ann", nullptr, 36);
    EXPECT_EQ((Lines{"chat 7", "failed"}), Take());
    ASSERT_EQ(1u, chat.size());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(499, 7, L"Ann", 0)), chat[0]);
    EXPECT_EQ(kFriendKindFriend, FriendFindByName(L"Ann")->kind);
    // A code without a text still fails, silently in the chat.
    Change(1, L"", L"Bo", nullptr, 1);
    EXPECT_EQ(Lines{"failed"}, Take());
    EXPECT_EQ(nullptr, FriendFindByName(L"Bo"));
}

// Server data that the table cannot hold is refused with a line naming the
// handler, and nothing held changes.
TEST_F(FriendTest, ChangesTheTableCannotHoldAreRefused) {
    Change(1, L"", L"Ann");
    Take();
    static const struct {
        const char* name;
        LoginEventWriter event;
        const wchar_t* line;
    } kCases[] = {
        {"an unknown kind for a new name", LoginEventWriter::FriendChange(0, 7, kAccountB, L"Bo", L"Bo"),
         L"\"Bo\" comes with the unknown server kind 7"},
        {"an empty name", LoginEventWriter::FriendChange(0, 1, kAccountB, L"Bo", L""), L"without a name"},
        {"a short change", LoginEventWriter::FriendChange(0, 1, kAccountB, L"Bo", L"Bo").Cut(103),
         L"event 38 has 103 bytes"},
        {"a short status", LoginEventWriter::FriendStatus(kAccountB, L"Ann", L"Bo", 1).Cut(99),
         L"event 44 has 99 bytes"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        c.event.To(FriendOnLoginEvent);
        EXPECT_EQ(1, log.Count(L"FriendOnLoginEvent()", 2));
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(1u, FriendCount(kFriendKindFriend));
        EXPECT_EQ(nullptr, FriendFindByName(L"Bo"));
        EXPECT_EQ(nullptr, FriendFindByAccount(kAccountB));
        EXPECT_EQ(kFriendStatusNotSet, FriendFindByName(L"Ann")->status);
    }
    // A name that fills its field without a terminator keeps 19 characters.
    Change(2, L"", L"Abcdefghijklmnopqrst");
    EXPECT_TRUE(FriendFindByName(L"Abcdefghijklmnopqrs"));
}

// The friends window and the chat show the names as plain text arguments:
// a change or a rename carrying a name with a character below U+000A is
// refused with a line (the window that asked still hears its answer), and a
// status keeps its status but not such a character name.
TEST_F(FriendTest, NamesATextArgumentCannotCarryAreRefused) {
    Change(1, L"Annchar", L"Ann", kAccountA);
    Take();
    const std::wstring inside = std::wstring(L"B") + wchar_t(1) + L"o";
    const std::wstring first = std::wstring(1, wchar_t(9)) + L"Annie";
    const struct {
        const char* name;
        LoginEventWriter event;
        const wchar_t* line;
        Lines heard;
        uint32_t status;
    } kCases[] = {
        {"a new friend", LoginEventWriter::FriendChange(0, 1, kAccountB, L"", inside), L"a friend change", {}, 4},
        {"a character name", LoginEventWriter::FriendChange(0, 2, kAccountA, inside, L"Ann"), L"a friend change", {}, 4},
        {"a failure naming it", LoginEventWriter::FriendChange(36, 1, nullptr, L"", inside), L"a friend change",
         {"failed"}, 4},
        {"a rename", LoginEventWriter::FriendRename(0, kAccountA, first), L"a rename", {"renamed  0"}, 4},
        {"a status", LoginEventWriter::FriendStatus(kAccountA, L"Ann", first, 2), L"a status",
         {"changed Ann was 1/4 now 1/2"}, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        c.event.To(FriendOnLoginEvent);
        const std::wstring line = std::wstring(L"FriendOnLoginEvent(): ") + c.line +
                                  L" whose name holds a character below U+000A";
        EXPECT_EQ(1, log.Count(line.c_str(), 2));
        EXPECT_EQ(c.heard, Take());
        EXPECT_TRUE(chat.empty());
        EXPECT_EQ(1u, FriendCount(kFriendKindFriend));
        EXPECT_EQ(0u, FriendCount(kFriendKindIgnored));
        const FriendEntry* ann = FriendFindByName(L"Ann");
        ASSERT_TRUE(ann);
        EXPECT_STREQ(L"Annchar", ann->characterName);
        EXPECT_EQ(c.status, ann->status);
        EXPECT_EQ(nullptr, FriendFindByAccount(kAccountB));
    }
}

// Clear empties every list and forgets the own status.
TEST_F(FriendTest, ClearEmptiesEverything) {
    Change(1, L"", L"Ann", kAccountA);
    Change(2, L"Bo Char", L"Bo");
    FriendAdd(L"Cy", L"Cy", kFriendKindLocal3);
    FriendClear();
    for (uint32_t kind = 0; kind < kFriendKindCount; ++kind)
        EXPECT_EQ(0u, FriendCount(kind));
    uint32_t cursor = 0;
    EXPECT_EQ(nullptr, FriendNext(&cursor));
    EXPECT_EQ(nullptr, FriendFindByAccount(kAccountA));
    EXPECT_EQ(nullptr, FriendFindByCharacterName(L"Bo Char"));
    EXPECT_EQ(kFriendStatusNotSet, FriendGetStatus());
}

TEST(FriendDeathTest, MissingEntriesAndEmptyNamesAreBugs) {
    EXPECT_EXIT(FriendGetEntry(5), testing::ExitedWithCode(1), "FriendTable\\.cpp");
    EXPECT_EXIT(FriendAdd(L"", L"Ann", kFriendKindLocal3), testing::ExitedWithCode(1), "FriendApi\\.cpp");
    EXPECT_EXIT(FriendSetStatus(4), testing::ExitedWithCode(1), "FriendApi\\.cpp");
}

namespace {

// The friend list against the authentication double: requests go out as
// the account-server client's messages, and its answers come back as the
// events the list hooked.
class FriendWire : public GcTest {
protected:
    AuthServerDouble::Script script;
    std::unique_ptr<AuthServerDouble> server;

    void SetUp() override {
        GcTest::SetUp();
        FriendClear();
        // Every friend request succeeds; a change by id is answered with
        // the entry's name as the server's text, as for "Ann".
        script.onMessage = [](AuthServerDouble& d, const AuthMessage& m) {
            if (m.id == 12)
                d.Send({4, m.U32(0), uintptr_t(L"Ann")});
            if (m.id == 26 || m.id == 12 || m.id == 27)
                d.Send({3, m.U32(0), 0});
        };
        server = std::make_unique<AuthServerDouble>(script);
        Start(server->Address());
        ASSERT_TRUE(WaitIds(*server, 35));
        ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
        FriendInit();
    }
    void TearDown() override {
        FriendShutdown();
        Stop();
        server.reset();
        FriendClear();
        GcTest::TearDown();
    }
};

}  // namespace

// An add of a server kind is asked of the server, and the server's answer
// makes the entry; the own status goes out as message 14, 0 at shutdown.
TEST_F(FriendWire, ServerListsFollowTheServersAnswers) {
    EXPECT_EQ(nullptr, FriendAdd(L"Ann Char", L"Ann", kFriendKindFriend));
    EXPECT_EQ(nullptr, FriendFindByName(L"Ann"));
    ASSERT_TRUE(WaitIds(*server, 26));
    AuthMessage sent = server->Messages().back();
    EXPECT_EQ(1u, sent.U32(1));
    EXPECT_EQ(L"Ann Char", sent.Text(12, 20));
    EXPECT_EQ(L"Ann", sent.Text(52, 20));
    ASSERT_TRUE(Pump([] { return FriendFindByName(L"Ann") != nullptr; }));
    const FriendEntry* e = FriendFindByName(L"Ann");
    EXPECT_EQ(kFriendKindFriend, e->kind);
    EXPECT_EQ(e, FriendFindByCharacterName(L"Ann Char"));
    EXPECT_EQ(1u, FriendCount(kFriendKindFriend));

    // A client-only entry moved to the friends goes to the server and
    // leaves the client's list at once.
    const FriendEntry* local = FriendAdd(L"Bo Char", L"Bo", kFriendKindLocal3);
    ASSERT_TRUE(local);
    FriendMove(local->index, kFriendKindFriend);
    EXPECT_EQ(nullptr, FriendFindByName(L"Bo"));
    EXPECT_EQ(0u, FriendCount(kFriendKindLocal3));
    ASSERT_TRUE(WaitIds(*server, 26, 2));
    EXPECT_EQ(L"Bo", server->Messages().back().Text(52, 20));
    ASSERT_TRUE(Pump([] { return FriendFindByName(L"Bo") != nullptr; }));
    EXPECT_EQ(2u, FriendCount(kFriendKindFriend));

    // Renames and removals of server entries are the server's to make.
    FriendRename(FriendFindByName(L"Bo")->index, L"Bobby");
    ASSERT_TRUE(WaitIds(*server, 27));
    EXPECT_EQ(L"Bobby", server->Messages().back().Text(24, 20));
    FriendRemove(e->index);
    EXPECT_EQ(e, FriendFindByName(L"Ann"));
    ASSERT_TRUE(WaitIds(*server, 12));
    EXPECT_EQ(0u, server->Messages().back().U32(1));
    ASSERT_TRUE(Pump([] { return FriendFindByName(L"Ann") == nullptr; }));
    EXPECT_EQ(1u, FriendCount(kFriendKindFriend));

    FriendSetStatus(2);
    EXPECT_EQ(2u, FriendGetStatus());
    ASSERT_TRUE(WaitIds(*server, 14));
    EXPECT_EQ(2u, server->Messages().back().U32(0));
    FriendShutdown();
    ASSERT_TRUE(WaitIds(*server, 14, 2));
    EXPECT_EQ(0u, server->Messages().back().U32(0));
    FriendInit();
}
