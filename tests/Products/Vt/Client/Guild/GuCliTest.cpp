/*
 * Drives the guild client's receive routines with records built from the guild formats through
 * GuCliDeliver, then checks what came of them in three places: the GuCli getters and context, the
 * event and chat lines GuCliHeard gathers, and the log lines LogLines counts. Each test runs in a
 * FreshPropsTest set, with GuCliHeard started after the base set-up and stopped before the base
 * tear-down. Most tests first fill the guild table with Full or Short and then name an own guild
 * with Own, because the alliance, the hall map and the value events depend on it. Outgoing
 * requests are seen only through the line a dropped message leaves while no game connection
 * exists.
 */
#include "GuCliTestSupport.h"
#include "AvManager.h"
#include "Cps.h"
#include "FreshPropsTest.h"
#include "GuCliLocal.h"
#include "LogLines.h"
#include "MsCli.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <functional>

// The guild client against records built from the guild formats: the guild
// table and the own guild, the alliance, invitations, the event log, the
// roster, the location holders, the requests and the resets.

using namespace GuildMsg;
using Lines = std::vector<std::string>;

namespace {

// Without a game connection every message is dropped with a line that
// names its id: that line is how these tests see what went out.
int Sent(const LogLines& log, uint32_t id) {
    // 64 wide characters are enough: the fixed text and its terminator take 39 units and any
    // 32-bit id adds at most eight hex digits, so swprintf never cuts the line.
    wchar_t text[64];
    swprintf(text, 64, L"no game connection, message 0x%X dropped", id);
    // Count matches lines that hold this text, as the checks on fragments such as "; 47 dropped"
    // elsewhere show. So 0 means the message never went out and 1 means it went out once.
    return log.Count(text);
}

// Gives each test a fresh prop set and a listening GuCliHeard. Its helpers lay out records in each
// guild format's field order, so a test names only the values it checks.
class GuCliTest : public FreshPropsTest {
protected:
    // GuCliHeard starts inside the fresh set and stops before that set is torn down, so it never
    // outlives the set it listened to.
    void SetUp() override {
        FreshPropsTest::SetUp();
        GuCliHeard::Start();
    }
    void TearDown() override {
        GuCliHeard::Stop();
        FreshPropsTest::TearDown();
    }
    // Returns the event and chat lines gathered since the last call. Tests also call it to drain
    // lines from set-up steps before the step under test.
    static Lines Take() { return GuCliHeard::Take(); }

    // A full record: cape 1 to 7, faction 2 with 100 points.
    static void Full(uint32_t index, uint8_t id, const wchar_t* name, uint32_t stage, uint32_t w = 3,
                     uint32_t v = 4, uint32_t u = 5, uint32_t t = 6, uint32_t flagByte = 0,
                     uint32_t faction = 2, uint32_t points = 100) {
        // The record's order is: index, identity, name, tag "TAG", stage, W, cape 1 to 7, faction,
        // points, V, U, T, flag byte. W comes before the cape, while V, U and T follow the
        // faction, unlike the parameter order. In the tests below, flag byte 1 reads back as
        // GuCliGetGuildFlag2 of 1, and flag byte 2 makes the guild the one GuCliGetMarkedGuild
        // returns.
        GuCliDeliver(GuCliOnMsg124, kS124,
                     {index, GuCliId(id), name, L"TAG", stage, w, 1, 2, 3, 4, 5, 6, 7, faction, points, v, u, t,
                      flagByte});
    }
    static void Short(uint32_t index, uint8_t id, const wchar_t* name, uint32_t stage, uint32_t flagByte = 0,
                      uint32_t faction = 2, uint32_t points = 100) {
        // A short record carries index, identity, name, tag "SH", stage, a cape of 11 to 17,
        // faction, points and flag byte. It brings no W, V, U or T; the first test shows what a
        // held slot keeps of those.
        GuCliDeliver(GuCliOnMsg123, kS123,
                     {index, GuCliId(id), name, L"SH", stage, 11, 12, 13, 14, 15, 16, 17, faction, points, flagByte});
    }
    // The own guild: guild index with identity id, held already.
    static void Own(uint32_t index, uint8_t id, uint32_t rank) {
        // Index 0 with identity 0 sets no own guild, as OwnGuildIndexZeroIsNoGuild shows. The
        // identity sent here is what GuCliGetOwnGuildId returns afterwards.
        GuCliDeliver(GuCliOnMsg11B, kS11B, {index, GuCliId(id), rank});
    }
    static void Ally(uint32_t index, uint8_t id, uint32_t role, uint32_t value = 0) {
        // An ally of role 3 goes first in the alliance and takes the lead. Value is what
        // GuCliFindAllianceValue and the views' allianceSize hook read back.
        GuCliDeliver(GuCliOnMsg119, kS119, {index, GuCliId(id), role, value});
    }
    static void Invite(uint8_t id, const wchar_t* name, uint32_t kind) {
        // After the identity come the guild name, tag "IN", the inviter, two values read back as
        // valueA and valueB, and the kind. Kinds 0 to 2 are accepted; kind 3 is refused with a
        // line.
        GuCliDeliver(GuCliOnMsg126, kS126, {GuCliId(id), name, L"IN", L"Inviter", 1, 2, kind});
    }
    static void AddMember(const wchar_t* name, uint32_t category, uint32_t valueC = 0,
                          const wchar_t* display = L"") {
        // The fields are: name, display name, a third name "C" read back as nameC, text, three
        // fixed values, value C and category. An empty display name is held as the name. Category
        // 6 is refused.
        GuCliDeliver(GuCliOnMsg12A, kS12A, {name, display, L"C", L"text", 0, 1, 2, valueC, category});
    }
    // Walks the invitations from cursor 0 until GuCliNextInvitation returns null, gathering each
    // slot number in walk order.
    static std::vector<uint32_t> Slots() {
        std::vector<uint32_t> out;
        uint32_t cursor = 0;
        while (const GuildClient::Invitation* i = GuCliNextInvitation(&cursor))
            out.push_back(i->slot);
        return out;
    }
    // Lists the walk as "index/role" strings, starting from null for the first entry and passing
    // each entry to get the next.
    static std::vector<std::string> Alliance() {
        std::vector<std::string> out;
        for (auto* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e))
            out.push_back(std::to_string(e->index) + "/" + std::to_string(e->role));
        return out;
    }
    static const GuildClient::Member* MemberNamed(const wchar_t* name) {
        // Scans the context's member slots directly and must skip null slots before wcscmp; it
        // returns the first member whose name matches.
        for (GuildClient::Member* m : GuCliGetContext()->members) {
            if (m && !wcscmp(m->name, name))
                return m;
        }
        return nullptr;
    }
};

}  // namespace

// ---- Guild records and the own guild ------------------------------------------

// A short record over a held slot keeps what only full records and the
// value messages bring, unless the slot now holds another guild; value V
// always starts again at 0.
TEST_F(GuCliTest, AShortRecordForAnotherGuildClearsWhatItDoesNotCarry) {
    // With the same identity, the short record keeps W 3, T 16 and U 15, and flag 2 stays 1. With
    // another identity, W falls back to 7 (the value a guild never sent answers with), and T, U
    // and flag 2 drop to 0.
    static const struct {
        const char* name;
        uint8_t shortId;
        uint32_t w, t, u, flag2;
    } kCases[] = {
        {"same identity", 1, 3, 16, 15, 1},
        {"other identity", 2, 7, 0, 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Each case starts from an empty client, so the second case does not find the first case's
        // guild 5.
        GuCliReset();
        Full(5, 1, L"First", 30, 3, 4, 5, 6, 1);
        // 0x128 sets value T and 0x133 sets value U, as the value-message test maps them, giving
        // 16 and 15 before the short record arrives.
        GuCliDeliver(GuCliOnMsg128, kS128, {5, 16});
        GuCliDeliver(GuCliOnMsg133, kS133, {5, 15});
        ASSERT_EQ(1u, GuCliGetGuildFlag2(5));
        Take();
        Short(5, k.shortId, L"Second", 21);
        EXPECT_EQ(Lines{"event cf 5"}, Take());
        EXPECT_EQ(k.w, GuCliGetGuildValueW(5));
        EXPECT_EQ(k.t, GuCliGetGuildValueT(5));
        EXPECT_EQ(k.u, GuCliGetGuildValueU(5));
        EXPECT_EQ(0u, GuCliGetGuildValueV(5));
        EXPECT_EQ(k.flag2, GuCliGetGuildFlag2(5));
        EXPECT_STREQ(L"Second", GuCliGetGuildName(5));
        EXPECT_STREQ(L"SH", GuCliGetGuildTag(5));
        EXPECT_EQ(21u, GuCliGetGuildStage(5));
    }
}

// A full record takes every value it carries; a guild never sent answers
// with the defaults; index 0 answers for the own guild.
TEST_F(GuCliTest, AFullRecordSetsEveryValueAndIndexZeroIsTheOwnGuild) {
    // Index 3 has had no record yet, so the getters give the defaults: no name, W of 7, and
    // kGuCliNoFaction with 0 points. These overwrite the 0 and 9 set just before, which shows the
    // getter wrote both outputs.
    EXPECT_EQ(nullptr, GuCliGetGuildName(3));
    EXPECT_EQ(7u, GuCliGetGuildValueW(3));
    uint32_t faction = 0, points = 9;
    GuCliGetGuildFaction(3, &faction, &points);
    EXPECT_EQ(kGuCliNoFaction, faction);
    EXPECT_EQ(0u, points);
    Full(3, 1, L"Held", 25, 2, 40, 50, 60, 2, 1, 333);
    EXPECT_EQ(Lines{"event ce 3"}, Take());
    EXPECT_EQ(3u, GuCliGetMarkedGuild());  // the flag byte's bit 1
    EXPECT_EQ(0u, GuCliGetGuildFlag2(3));
    EXPECT_EQ(nullptr, GuCliGetGuildName(0));  // no own guild yet
    // Once guild 3 is the own guild, indexes 0 and 3 answer alike for every value the full record
    // set.
    Own(3, 1, 4);
    for (uint32_t index : {0u, 3u}) {
        SCOPED_TRACE(index);
        EXPECT_STREQ(L"Held", GuCliGetGuildName(index));
        EXPECT_EQ(2u, GuCliGetGuildValueW(index));
        EXPECT_EQ(40u, GuCliGetGuildValueV(index));
        EXPECT_EQ(50u, GuCliGetGuildValueU(index));
        EXPECT_EQ(60u, GuCliGetGuildValueT(index));
        GuCliGetGuildFaction(index, &faction, &points);
        EXPECT_EQ(1u, faction);
        EXPECT_EQ(333u, points);
    }
}

// The same slot 4 is refilled in each case with the same identity, so the cape follows the latest
// stage. Stage 19 hides the cape; stage 20 shows it.
TEST_F(GuCliTest, TheCapeShowsFromStageTwenty) {
    static const struct {
        uint32_t stage;
        bool shown;
    } kCases[] = {{0, false}, {19, false}, {20, true}, {200, true}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.stage);
        Full(4, 1, L"Caped", k.stage);
        const uint32_t* cape = GuCliGetGuildCape(4);
        if (!k.shown) {
            EXPECT_EQ(nullptr, cape);
            continue;
        }
        ASSERT_NE(nullptr, cape);
        // The cape is the seven values the full record sent, 1 to 7, in order.
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}), std::vector<uint32_t>(cape, cape + 7));
    }
    // An index that no record named gives null as well.
    EXPECT_EQ(nullptr, GuCliGetGuildCape(9));
}

// The hall's map shows only while the own guild has reached the hall stage.
TEST_F(GuCliTest, TheHallMapNeedsStageForty) {
    // 0x131 names hall map 100 and tells the windows even without an own guild. The map is kept,
    // but the getter reports kGuCliNoMap until the own guild reaches stage 40; the map later shows
    // without 0x131 being sent again.
    GuCliDeliver(GuCliOnMsg131, kS131, {100});
    EXPECT_EQ(Lines{"event d9 100"}, Take());
    EXPECT_EQ(kGuCliNoMap, GuCliGetGuildHallMap());  // no own guild
    Full(2, 1, L"Hall", 39);
    Own(2, 1, 5);
    EXPECT_EQ(kGuCliNoMap, GuCliGetGuildHallMap());
    Take();
    // 0x129 raises guild 2 to stage 40. Guild 2 is the own guild, so the windows hear the index
    // and the stage.
    GuCliDeliver(GuCliOnMsg129, kS129, {2, 40});
    EXPECT_EQ(Lines{"event d5 2 40"}, Take());
    EXPECT_EQ(100u, GuCliGetGuildHallMap());
}

// Each step sends a notice value and checks the highest one held. A lower value leaves it, 0
// resets it to 0, and the next value counts up from there. 7 does not replace 0x80000000, so the
// comparison treats that value as the larger, unsigned.
TEST_F(GuCliTest, TheNoticeValueOnlyRisesUntilZero) {
    static const struct {
        uint32_t sent, highest;
    } kSteps[] = {{5, 5}, {3, 5}, {0x80000000u, 0x80000000u}, {7, 0x80000000u}, {0, 0}, {2, 2}};
    for (const auto& k : kSteps) {
        SCOPED_TRACE(k.sent);
        GuCliDeliver(GuCliOnMsg136, kS136, {k.sent});
        EXPECT_EQ(k.highest, GuCliGetHighestNotice());
    }
    // No step told the windows anything.
    EXPECT_EQ(Lines{}, Take());
}

// The author and the text travel in the chat line as plain text arguments:
// a character below U+000A in either is ignored with a line, and the
// announcement held stays, unposted.
TEST_F(GuCliTest, AnnouncementsThatTextArgumentsCannotCarryAreIgnored) {
    // An accepted announcement is held first, so each refused case can show that it stays. The
    // chat line it posted and its events are cleared away.
    GuCliDeliver(GuCliOnMsg132, kS132, {L"Meet at the hall", L"Kestrel"});
    GuCliHeard::chat.clear();
    Take();
    // kStopped holds U+0001 between letters and kSegment holds U+0003 after a bracket. The third
    // case shows that an empty text does not exempt a bad author from the check.
    static const wchar_t kStopped[] = {L'A', 0x0001, L'z', 0};
    static const wchar_t kSegment[] = {L'[', 0x0003, 0};
    static const struct {
        const char* what;
        const wchar_t* text;
        const wchar_t* author;
    } kCases[] = {
        {"text with U+0001", kStopped, L"Kestrel"},
        {"author with U+0003", L"Later", kSegment},
        {"empty text, author with U+0001", L"", kStopped},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        LogLines log;
        GuCliDeliver(GuCliOnMsg132, kS132, {k.text, k.author});
        EXPECT_EQ(1, log.Count(L"GuCliOnMsg132(): the announcement or its author holds a character below U+000A; ignored",
                               2));
        EXPECT_EQ(Lines{}, Take());
        EXPECT_TRUE(GuCliHeard::chat.empty());
        EXPECT_STREQ(L"Meet at the hall", GuCliGetAnnouncement());
        EXPECT_STREQ(L"Kestrel", GuCliGetAnnouncementAuthor());
    }
}

// A text goes to the guild's chat channel as text 532 with the author and
// the text; an empty one only tells the windows, with an empty author.
TEST_F(GuCliTest, AnAnnouncementPostsToTheChatUnlessEmpty) {
    // A 300-character text is held cut to 255 characters, and a 20-character author is cut to 19,
    // as the third case checks.
    const std::wstring longText(300, L'x');
    const std::wstring cut(255, L'x');
    static const struct {
        const wchar_t* text;
        const wchar_t* author;
        const wchar_t* shownText;
        const wchar_t* shownAuthor;
    } kCases[] = {
        {L"Meet at the hall", L"Kestrel", L"Meet at the hall", L"Kestrel"},
        {L"", L"Kestrel", L"", L""},
        {longText.c_str(), L"NameOfTwentyLetters!", cut.c_str(), L"NameOfTwentyLetters"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(GuCliHeard::Narrow(k.author));
        GuCliDeliver(GuCliOnMsg132, kS132, {k.text, k.author});
        // Whether a post is expected is judged from the text as held. So the empty case expects
        // only the windows' event, with the author emptied too.
        const bool posted = k.shownText[0] != 0;
        const std::string event = "event da " + GuCliHeard::Narrow(k.shownText) + " " +
                                  GuCliHeard::Narrow(k.shownAuthor);
        // A posted case gives the line "chat 10" before the windows' event.
        EXPECT_EQ(posted ? Lines({"chat 10", event}) : Lines({event}), Take());
        EXPECT_STREQ(k.shownText, GuCliGetAnnouncement());
        EXPECT_STREQ(k.shownAuthor, GuCliGetAnnouncementAuthor());
        if (posted) {
            ASSERT_EQ(1u, GuCliHeard::chat.size());
            // Builds the line the client should have posted: text 532 with the author under 7 and
            // the text under 8, the list ending with 0. The do-while copies up to and including
            // the 0 word, so the terminator is compared as well.
            const uint16_t* expected = TextEncodeStringArgs(532, 7, k.shownAuthor, 8, k.shownText, 0);
            std::vector<uint16_t> words;
            do
                words.push_back(*expected);
            while (*expected++);
            EXPECT_EQ(words, GuCliHeard::chat[0]);
        }
        // Clearing the chat keeps each case's check to its own post.
        GuCliHeard::chat.clear();
    }
}

// Setting the own guild: the invitations of kind 2 go without a word, the
// own alliance entry is made anew, and the windows hear of the guild.
TEST_F(GuCliTest, SettingTheOwnGuildDropsKindTwoInvitationsSilently) {
    // The character is named before the own guild is set, so GuCliGetOwnCharacterName can show the
    // name was taken at that point.
    MsCliSetCharacterName(L"Kestrel");
    Full(6, 9, L"Mine", 30);
    Invite(1, L"A", 2);
    Invite(2, L"B", 1);
    Invite(3, L"C", 2);
    Take();
    // The log starts here, so only the own-guild step is checked for answers that went out.
    LogLines log;
    Own(6, 9, 4);
    // The windows hear the guild's name, its tag and its cape values 1 to 7.
    EXPECT_EQ(Lines{"event c9 Mine TAG 1 2 3 4 5 6 7"}, Take());
    EXPECT_EQ(0u, GuCliGetInvitationCount(2));
    EXPECT_EQ(1u, GuCliGetInvitationCount(1));
    // Only B, sent second with kind 1, is left, in slot 2.
    EXPECT_EQ(std::vector<uint32_t>{2}, Slots());
    EXPECT_EQ(6u, GuCliGetOwnGuildIndex());
    EXPECT_EQ(4u, GuCliGetOwnRank());
    EXPECT_EQ(0, memcmp(GuCliId(9).bytes, GuCliGetOwnGuildId(), 16));
    EXPECT_STREQ(L"Kestrel", GuCliGetOwnCharacterName());
    // The own entry has value 0 and role 3, carries the own identity 9, and is the only entry.
    const GuildClient::AllianceEntry* own = GuCliNextAllianceEntry(nullptr);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(6u, own->index);
    EXPECT_EQ(0u, own->value);
    EXPECT_EQ(3u, own->role);
    EXPECT_EQ(0, memcmp(GuCliId(9).bytes, own->id, 16));
    EXPECT_EQ(nullptr, GuCliNextAllianceEntry(own));
    // A second own guild replaces the entry.
    Full(7, 8, L"Next", 30);
    Own(7, 8, 5);
    own = GuCliNextAllianceEntry(nullptr);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(7u, own->index);
    EXPECT_EQ(nullptr, GuCliNextAllianceEntry(own));
    // Neither an accept (0xBD) nor a decline (0xBE) went out for the invitations that were
    // dropped.
    EXPECT_EQ(0, Sent(log, 0xBD) + Sent(log, 0xBE));
}

// Index 0 sets no guild: the own entry goes and the windows hear of no
// guild; nothing is refused.
TEST_F(GuCliTest, OwnGuildIndexZeroIsNoGuild) {
    Full(6, 9, L"Mine", 30);
    Own(6, 9, 4);
    Take();
    LogLines log;
    Own(0, 0, 0);
    // The windows hear a null name and tag and zero cape values.
    EXPECT_EQ(Lines{"event c9 (null) (null) 0 0 0 0 0 0 0"}, Take());
    // No level-2 line names GuCliOnMsg11B, so index 0 is not handled as a guild that is not held.
    EXPECT_EQ(0, log.Count(L"GuCliOnMsg11B", 2));
    EXPECT_EQ(0u, GuCliGetOwnGuildIndex());
    EXPECT_EQ(nullptr, GuCliNextAllianceEntry(nullptr));
    EXPECT_EQ(nullptr, GuCliGetGuildName(0));
    // Guild 6 stays in the table; only the own-guild link goes.
    EXPECT_STREQ(L"Mine", GuCliGetGuildName(6));
}

// Leaving (0x11C) and the guild's end (0x134) clear the own guild, its
// alliance, log and roster; the end also clears the notices and the
// invitations, and leaves the character's name as it was.
TEST_F(GuCliTest, TheGuildsEndIsMoreThanLeaving) {
    // Each case sets up the same state with the character named Kestrel, then renames it after the
    // own guild was set. The name held afterwards tells the routines apart: leaving reads back
    // Renamed, the end keeps Kestrel.
    static const struct {
        const char* name;
        MsgRecvHandler routine;
        const uint32_t* format;
        const wchar_t* ownName;
        uint32_t notice, invitations;
    } kCases[] = {
        {"leave", GuCliOnMsg11C, kS11C, L"Renamed", 8, 1},
        {"end", GuCliOnMsg134, kS134, L"Kestrel", 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        GuCliReset();
        MsCliSetCharacterName(L"Kestrel");
        Full(2, 1, L"Own", 50);
        Full(3, 2, L"Ally", 50);
        Own(2, 1, 5);
        Ally(3, 2, 2);
        GuCliDeliver(GuCliOnMsg131, kS131, {100});
        GuCliDeliver(GuCliOnMsg132, kS132, {L"Text", L"Author"});
        GuCliDeliver(GuCliOnMsg136, kS136, {8});
        GuCliDeliver(GuCliOnMsg122, kS122, {1, L"Joined"});
        AddMember(L"Ann", 3);
        Invite(4, L"Other", 1);
        MsCliSetCharacterName(L"Renamed");
        Take();
        // Neither message is handed any field, so the record is a single word, the format's first
        // word, passed straight to the routine.
        const uint32_t record[1] = {k.format[0]};
        k.routine(record, nullptr);
        // Both routines tell the windows the same two events.
        EXPECT_EQ((Lines{"event c8", "event ca"}), Take());
        EXPECT_EQ(0u, GuCliGetOwnGuildIndex());
        EXPECT_EQ(0u, GuCliGetOwnRank());
        EXPECT_EQ(0, memcmp(GuCliId(0).bytes, GuCliGetOwnGuildId(), 16));
        // The hall map is read from the context itself. The getter would report no map anyway
        // without an own guild, so only the field shows it was cleared.
        EXPECT_EQ(kGuCliNoMap, GuCliGetContext()->guildHallMap);
        EXPECT_STREQ(L"", GuCliGetAnnouncement());
        EXPECT_EQ(nullptr, GuCliNextAllianceEntry(nullptr));
        EXPECT_EQ(nullptr, GuCliGetEvent(0));
        EXPECT_EQ(nullptr, GuCliGetMember(1));
        EXPECT_EQ(0u, GuCliCountMembers345());
        EXPECT_STREQ(k.ownName, GuCliGetOwnCharacterName());
        EXPECT_EQ(k.notice, GuCliGetHighestNotice());
        EXPECT_EQ(k.invitations, GuCliGetInvitationCount(1));
        // The invitation in slot 1 goes or stays together with the count.
        EXPECT_EQ(k.invitations != 0, GuCliGetInvitation(1) != nullptr);
        // The guild table is the map's, not the own guild's.
        EXPECT_STREQ(L"Own", GuCliGetGuildName(2));
    }
}

// Values V, T and U and the faction change for any held guild, but only the own guild, index 2,
// raises an event. The rank message, 0x11F and 0x137 carry no guild index, and each raised its
// event here.
TEST_F(GuCliTest, ValueMessagesTellTheWindowsOnlyForTheOwnGuild) {
    Full(2, 1, L"Own", 50);
    Full(3, 2, L"Other", 50);
    Own(2, 1, 5);
    Take();
    static const struct {
        const char* name;
        MsgRecvHandler routine;
        const uint32_t* format;
        uint32_t (*read)(uint32_t index);
        std::string event;
    } kCases[] = {
        {"V", GuCliOnMsg121, kS121, GuCliGetGuildValueV, "event d0 77"},
        {"T", GuCliOnMsg128, kS128, GuCliGetGuildValueT, "event db 77"},
        {"U", GuCliOnMsg133, kS133, GuCliGetGuildValueU, "event dc 77"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        for (uint32_t index : {2u, 3u}) {
            // A record built by hand: the format's first word, the guild index and the value 77,
            // handed straight to the routine.
            uint32_t record[3] = {k.format[0], index, 77};
            k.routine(record, nullptr);
            EXPECT_EQ(77u, k.read(index));
            EXPECT_EQ(index == 2 ? Lines{k.event} : Lines{}, Take());
        }
    }
    uint32_t faction = 0, points = 0;
    // Guild 3's faction changes without an event. Guild 2's raises event d2 with the faction and
    // the points.
    GuCliDeliver(GuCliOnMsg125, kS125, {3, 1, 500});
    EXPECT_EQ(Lines{}, Take());
    GuCliDeliver(GuCliOnMsg125, kS125, {2, 3, 600});
    EXPECT_EQ(Lines{"event d2 3 600"}, Take());
    GuCliGetGuildFaction(3, &faction, &points);
    EXPECT_EQ(1u, faction);
    EXPECT_EQ(500u, points);
    GuCliDeliver(GuCliOnMsg120, kS120, {4});
    EXPECT_EQ(Lines{"event cd 4"}, Take());
    EXPECT_EQ(4u, GuCliGetOwnRank());
    GuCliDeliver(GuCliOnMsg11F, kS11F, {});
    EXPECT_EQ(Lines{"event cc"}, Take());
    // 0x11F marks the roster as requested and tells the windows.
    EXPECT_EQ(1u, GuCliIsRosterRequested());
    GuCliDeliver(GuCliOnMsg137, kS137, {});
    EXPECT_EQ(Lines{"event de"}, Take());
}

// What the server names and the client does not hold is logged with the
// routine and its arguments and changes nothing.
TEST_F(GuCliTest, MessagesForGuildsNotHeldAreRefusedAndLogged) {
    // Guild 2 holds W 3, V 4, U 5, T 6 and stage 50, so every case can show that none of them
    // moved.
    Full(2, 1, L"Own", 50, 3, 4, 5, 6);
    Own(2, 1, 4);
    Take();
    // Index 0 is refused by 0x121 as not held, even though the getters read index 0 as the own
    // guild. 0x123 refuses index 0 outright, and 0x12D refuses any name while no update is
    // pending.
    static const struct {
        void (*deliver)();
        const wchar_t* line;
    } kCases[] = {
        {[] { GuCliDeliver(GuCliOnMsg11B, kS11B, {9, GuCliId(7), 5}); },
         L"GuCliOnMsg11B(): guild 9 (rank 5) is not held; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg121, kS121, {9, 70}); },
         L"GuCliOnMsg121(): guild 9 (value 70) is not held; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg125, kS125, {9, 1, 70}); },
         L"GuCliOnMsg125(): guild 9 (faction 1, points 70) is not held; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg128, kS128, {9, 70}); },
         L"GuCliOnMsg128(): guild 9 (value 70) is not held; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg129, kS129, {9, 70}); },
         L"GuCliOnMsg129(): guild 9 (stage 70) is not held; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg133, kS133, {9, 70}); },
         L"GuCliOnMsg133(): guild 9 (value 70) is not held; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg121, kS121, {0, 70}); },
         L"GuCliOnMsg121(): guild 0 (value 70) is not held; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg12D, kS12D, {L"Ann"}); },
         L"GuCliOnMsg12D(): member \"Ann\": no update is pending; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg123, kS123, {0, GuCliId(3), L"Zero", L"Z", 30}); },
         L"GuCliOnMsg123(): guild index 0 names no guild; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg126, kS126, {GuCliId(3), L"G", L"T", L"I", 1, 2, 3}); },
         L"GuCliOnMsg126(): invitation kind 3 is unknown; ignored"},
        // The names travel in the chat line as plain text arguments.
        {[] { GuCliDeliver(GuCliOnMsg126, kS126, {GuCliId(3), L"G\x0001", L"T", L"I", 1, 2, 0}); },
         L"GuCliOnMsg126(): a name of the invitation holds a character below U+000A; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg126, kS126, {GuCliId(3), L"G", L"\x0003", L"I", 1, 2, 1}); },
         L"GuCliOnMsg126(): a name of the invitation holds a character below U+000A; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg126, kS126, {GuCliId(3), L"G", L"T", L"[\x0002", 1, 2, 2}); },
         L"GuCliOnMsg126(): a name of the invitation holds a character below U+000A; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg12A, kS12A, {L"Bob", L"", L"", L"", 0, 1, 2, 3, 6}); },
         L"GuCliOnMsg12A(): member \"Bob\": category 6 is unknown; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg130, kS130, {6}); },
         L"GuCliOnMsg130(): member category 6 is unknown; ignored"},
        {[] { GuCliDeliver(GuCliOnMsg11D, kS11D, {5, 1, 2, 3, L"G", L"T"}); },
         L"GuCliOnMsg11D(): location 5: holder kind 2 is unknown; ignored"},
    };
    // Ann, of category 1, is added before the cases so the roster refusals can show her unchanged.
    AddMember(L"Ann", 1);
    Take();
    for (const auto& k : kCases) {
        SCOPED_TRACE(GuCliHeard::Narrow(k.line));
        LogLines log;
        k.deliver();
        // Each refusal leaves exactly one level-2 line naming the routine and the values it was
        // handed.
        EXPECT_EQ(1, log.Count(k.line, 2));
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(2u, GuCliGetOwnGuildIndex());
        EXPECT_EQ(4u, GuCliGetOwnRank());
        EXPECT_EQ(0, memcmp(GuCliId(1).bytes, GuCliGetOwnGuildId(), 16));
        EXPECT_EQ(4u, GuCliGetGuildValueV(2));
        EXPECT_EQ(6u, GuCliGetGuildValueT(2));
        EXPECT_EQ(5u, GuCliGetGuildValueU(2));
        EXPECT_EQ(50u, GuCliGetGuildStage(2));
        // No case made guild 9, an invitation, a second member, a holder for location 5 or a
        // pending update.
        EXPECT_EQ(nullptr, GuCliGetGuildName(9));
        EXPECT_EQ(nullptr, GuCliGetInvitation(1));
        EXPECT_EQ(nullptr, GuCliGetMember(2));
        EXPECT_EQ(nullptr, GuCliFindLocationHolder(5));
        EXPECT_EQ(nullptr, GuCliGetContext()->pendingUpdate);
        ASSERT_NE(nullptr, MemberNamed(L"Ann"));
        EXPECT_EQ(1u, MemberNamed(L"Ann")->category);
    }
}

// ---- Alliance -------------------------------------------------------------------

// A new leading guild goes first and takes the lead from the own entry; the
// windows hear that before the entry itself. Nothing goes to the server.
TEST_F(GuCliTest, ANewLeaderGoesFirstAndTheOwnEntryStopsLeading) {
    Full(2, 1, L"Own", 50);
    Full(3, 2, L"Second", 50);
    Full(4, 3, L"Third", 50);
    Own(2, 1, 5);
    // With no ally, the own entry leads.
    EXPECT_EQ(1u, GuCliIsOwnGuildLeading());
    Ally(3, 2, 1, 30);
    EXPECT_EQ(2u, GuCliGetAllianceLeader());  // the own entry while the first ally does not lead
    Take();
    LogLines log;
    Ally(4, 3, 3, 40);
    // The windows first hear event c7 naming guild 2, which loses the lead, then the new entry
    // with its value and role.
    EXPECT_EQ((Lines{"event c7 2", "event c6 entry 4 value 40 role 3"}), Take());
    // The walk lists the allies with the leader first. The own entry does not appear in it once
    // allies are held, though its role still reads back through index 0.
    EXPECT_EQ((std::vector<std::string>{"4/3", "3/1"}), Alliance());
    EXPECT_EQ(4u, GuCliGetAllianceLeader());
    EXPECT_EQ(0u, GuCliIsOwnGuildLeading());
    EXPECT_EQ(1u, GuCliIsInOwnAlliance(4));
    EXPECT_EQ(3u, GuCliGetAllianceRole(4));
    ASSERT_NE(nullptr, GuCliFindAllianceValue(3));
    EXPECT_EQ(30u, *GuCliFindAllianceValue(3));
    EXPECT_EQ(3u, GuCliGetAllianceRole(0));  // the own entry
    // No request id from 0xBA to 0xC6 went out while the alliance changed.
    for (uint32_t id = 0xBA; id <= 0xC6; ++id)
        EXPECT_EQ(0, Sent(log, id));
}

// An alliance record for index 9, which no record named, leaves a level-2 line giving the guild
// and, as "Rank", the role. The alliance keeps only the own entry and the invitation sent before
// stays.
TEST_F(GuCliTest, AnAllianceMessageForAGuildNotHeldIsOnlyLogged) {
    Full(2, 1, L"Own", 50);
    Own(2, 1, 5);
    Invite(5, L"Inv", 0);
    Take();
    LogLines log;
    Ally(9, 7, 3);
    EXPECT_EQ(1, log.Count(L"Guild: 9 Rank: 3", 2));
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ((std::vector<std::string>{"2/3"}), Alliance());
    EXPECT_EQ(1u, GuCliGetInvitationCount(0));
}

// An ally of role 2 first sweeps away the invitations of kind 0, each with
// its event.
TEST_F(GuCliTest, AnAllyOfRoleTwoRemovesTheKindZeroInvitations) {
    Full(2, 1, L"Own", 50);
    Full(3, 2, L"Ally", 50);
    Own(2, 1, 5);
    Invite(4, L"A", 0);
    Invite(5, L"B", 1);
    Invite(6, L"C", 0);
    Take();
    Ally(3, 2, 2, 8);
    // The kind-0 invitations in slots 1 and 3 go first, each with event d4 giving its slot, and
    // then the entry's event follows.
    EXPECT_EQ((Lines{"event d4 1", "event d4 3", "event c6 entry 3 value 8 role 2"}), Take());
    EXPECT_EQ(0u, GuCliGetInvitationCount(0));
    EXPECT_EQ(1u, GuCliGetInvitationCount(1));
    // Only B's slot 2 remains.
    EXPECT_EQ(std::vector<uint32_t>{2}, Slots());
}

// 0x11A for an ally removes it (and gives the lead back to the own entry
// when it led); for the own guild it drops every ally but keeps the own
// entry; for an identity not in the alliance it only clears the guild's flag.
TEST_F(GuCliTest, LeavingTheAllianceByIdentity) {
    // Each case has own guild 2 (identity 1), ally 3 (identity 2, role 2), ally 4 (identity 3,
    // role 3, leading), and guild 5 (identity 9) outside the alliance. When the leader leaves, the
    // own entry's event returns with role 3. When the own guild leaves, event c8 is raised and
    // only the own entry is left.
    static const struct {
        const char* name;
        uint8_t id;
        Lines heard;
        std::vector<std::string> left;
    } kCases[] = {
        {"the leading ally", 3, {"event c7 4", "event c6 entry 2 value 0 role 3"}, {"3/2"}},
        {"another ally", 2, {"event c7 3"}, {"4/3"}},
        {"the own guild", 1, {"event c8", "event c6 entry 2 value 0 role 3"}, {"2/3"}},
        {"a stranger", 9, {}, {"4/3", "3/2"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        GuCliReset();
        Full(2, 1, L"Own", 50);
        Full(3, 2, L"Second", 50);
        Full(4, 3, L"Third", 50);
        Full(5, 9, L"Stranger", 50);
        Own(2, 1, 5);
        Ally(3, 2, 2);
        Ally(4, 3, 3);
        Take();
        GuCliDeliver(GuCliOnMsg11A, kS11A, {GuCliId(k.id)});
        EXPECT_EQ(k.heard, Take());
        EXPECT_EQ(k.left, Alliance());
        // In an ally's case the guild that left is out of the own alliance; identity 3 is index 4
        // and identity 2 is index 3.
        if (k.id != 1 && k.id != 9)
            EXPECT_EQ(0u, GuCliIsInOwnAlliance(k.id == 3 ? 4 : 3));
        // Guild 5 is in the alliance in no case, and a stranger's message leaves the allies as
        // they were.
        EXPECT_EQ(0u, GuCliIsInOwnAlliance(5));
        // No case changes the own guild.
        EXPECT_EQ(2u, GuCliGetOwnGuildIndex());
    }
}

// A guild record that arrives after its alliance entry links the two.
TEST_F(GuCliTest, ARecordFindsItsAllianceEntry) {
    Full(2, 1, L"Own", 50);
    Full(3, 2, L"Ally", 50);
    Own(2, 1, 5);
    Ally(3, 2, 2);
    // A map change empties the guild table and sets the entries' indexes to 0, but keeps the
    // entries and their identities.
    GuCliClearForMap();
    EXPECT_EQ((std::vector<std::string>{"0/2"}), Alliance());
    EXPECT_EQ(nullptr, GuCliGetGuildName(3));
    // A short record at the new index 7 with the ally's identity 2 gives the entry index 7 again.
    Short(7, 2, L"Ally", 30);
    EXPECT_EQ((std::vector<std::string>{"7/2"}), Alliance());
    EXPECT_EQ(1u, GuCliIsInOwnAlliance(7));
    // The own entry's guild too.
    Full(8, 1, L"Own", 50);
    // The own entry is read from the context because the walk does not list it while an ally is
    // held.
    const GuildClient::AllianceEntry* own = GuCliGetContext()->ownEntry;
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(8u, own->index);
}

// The faction of the alliance is the first ally's, with the points of the
// allies of standing on that side; without allies, the own guild's.
TEST_F(GuCliTest, TheAllianceFactionSumsTheAlliesOfStanding) {
    uint32_t faction = 0, points = 0;
    GuCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(kGuCliNoFaction, faction);
    EXPECT_EQ(0u, points);
    // The own guild has faction 0 and 7 points; with no ally, that is the alliance's faction.
    Full(2, 1, L"Own", 50, 3, 4, 5, 6, 0, 0, 7);
    Own(2, 1, 5);
    GuCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(0u, faction);
    EXPECT_EQ(7u, points);
    // A and B have faction 1 with 100 and 20 points, C has faction 0 with 300, and D has faction 1
    // with 4000.
    Full(3, 2, L"A", 50, 3, 4, 5, 6, 0, 1, 100);
    Full(4, 3, L"B", 50, 3, 4, 5, 6, 0, 1, 20);
    Full(5, 4, L"C", 50, 3, 4, 5, 6, 0, 0, 300);
    Full(6, 5, L"D", 50, 3, 4, 5, 6, 0, 1, 4000);
    Ally(3, 2, 3);
    Ally(4, 3, 2);
    Ally(5, 4, 2);  // another faction
    Ally(6, 5, 1);  // below standing
    // A leads with role 3, so the faction is 1. The points are 100 + 20 = 120: C is left out for
    // its faction, D for its role 1, and the own guild's 7 is not added.
    GuCliGetAllianceFaction(&faction, &points);
    EXPECT_EQ(1u, faction);
    EXPECT_EQ(120u, points);
}

// ---- Location holders -----------------------------------------------------------

// The first holder after a complete transfer starts a new table; the
// others append; each completion sorts by key.
TEST_F(GuCliTest, TheHolderTableIsRebuiltOnlyAfterACompleteTransfer) {
    // A holder record has: key, value A 9, kind, value B 10, name, tag and a seven-value cape.
    // Kind 2 is refused as unknown.
    auto holder = [](uint32_t key, uint32_t kind) {
        GuCliDeliver(GuCliOnMsg11D, kS11D, {key, 9, kind, 10, L"Holder", L"HT", 1, 2, 3, 4, 5, 6, 7});
    };
    auto keys = [] {
        std::vector<uint32_t> out;
        for (const GuildClient::LocationHolder& h : GuCliGetContext()->holders)
            out.push_back(h.key);
        return out;
    };
    // Holder 5 (kind 0) and holder 2 (kind 1) arrive in the first transfer and are held in arrival
    // order until the completion.
    holder(5, 0);
    holder(2, 1);
    EXPECT_EQ((std::vector<uint32_t>{5, 2}), keys());
    ASSERT_NE(nullptr, GuCliFindLocationHolder(2));  // found mid-transfer too
    // 0x11E completes the transfer with serial 77 and holder value 3, and the table is sorted by
    // key.
    GuCliDeliver(GuCliOnMsg11E, kS11E, {77, 3});
    EXPECT_EQ(Lines{"event cb"}, Take());
    EXPECT_EQ((std::vector<uint32_t>{2, 5}), keys());
    EXPECT_EQ(3u, GuCliGetHolderValue());
    EXPECT_EQ(77u, GuCliGetContext()->holderSerial);
    // The first holder after a completion starts a new table, so keys 5 and 2 are gone.
    holder(7, 0);
    EXPECT_EQ((std::vector<uint32_t>{7}), keys());
    holder(1, 0);
    EXPECT_EQ((std::vector<uint32_t>{7, 1}), keys());
    // The per-kind counts start again with the table: two of kind 0 and none of kind 1.
    EXPECT_EQ(2u, GuCliGetContext()->holderCounts[0]);
    EXPECT_EQ(0u, GuCliGetContext()->holderCounts[1]);
    // The second completion sorts 7 and 1 into 1, 7.
    GuCliDeliver(GuCliOnMsg11E, kS11E, {78, 4});
    EXPECT_EQ((std::vector<uint32_t>{1, 7}), keys());
    const GuildClient::LocationHolder* h = GuCliFindLocationHolder(7);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(9u, h->valueA);
    EXPECT_EQ(10u, h->valueB);
    EXPECT_STREQ(L"Holder", h->name);
    EXPECT_STREQ(L"HT", h->tag);
    EXPECT_EQ(7u, h->cape[6]);
    EXPECT_EQ(nullptr, GuCliFindLocationHolder(5));
    EXPECT_EQ(nullptr, GuCliFindLocationHolder(4));
}

// The world map's view of a held map: the holder's side, value A as its
// standing, its names and the cape's emblem.
TEST_F(GuCliTest, AMapsGuildRecordIsItsLocationHolder) {
    // Location 23 has value A 4, kind 1 and a cape whose sixth value is 66. In the map view, side
    // comes from the kind, standing from value A, and the emblem from that sixth value.
    GuCliDeliver(GuCliOnMsg11D, kS11D, {23, 4, 1, 10, L"Holder", L"HT", 1, 2, 3, 4, 5, 66, 7});
    GuCliDeliver(GuCliOnMsg11E, kS11E, {1, 0});
    GuCliMapGuildRecord r{};
    ASSERT_TRUE(GuCliGetMapGuildRecord(23, &r));
    EXPECT_EQ(1u, r.side);
    EXPECT_EQ(4u, r.standing);
    EXPECT_STREQ(L"Holder", r.name);
    EXPECT_STREQ(L"HT", r.tag);
    EXPECT_EQ(66u, r.emblem);
    EXPECT_EQ(7u, r.cape[6]);
    // No holder has key 24, so false comes back.
    EXPECT_FALSE(GuCliGetMapGuildRecord(24, &r));
}

// ---- Event log and invitations ------------------------------------------------

TEST_F(GuCliTest, TheEventLogNumbersRecordsInArrivalOrder) {
    // Events are numbered from 0 in arrival order. The windows hear the 80-character text cut to
    // 63 characters.
    GuCliDeliver(GuCliOnMsg122, kS122, {5, L"First"});
    GuCliDeliver(GuCliOnMsg122, kS122, {6, std::wstring(80, L'e').c_str()});
    EXPECT_EQ((Lines{"event d1 5 First #0", "event d1 6 " + std::string(63, 'e') + " #1"}), Take());
    ASSERT_NE(nullptr, GuCliGetEvent(1));
    EXPECT_EQ(1u, GuCliGetEvent(1)->sequence);
    // Only two events were sent, so index 2 is past the end.
    EXPECT_EQ(nullptr, GuCliGetEvent(2));
}

// A freed slot is taken again, the last freed first, before the table grows.
TEST_F(GuCliTest, InvitationSlotsAreReusedLastFreedFirst) {
    // Slots start at 1 and are handed out in arrival order.
    Invite(1, L"A", 0);
    Invite(2, L"B", 1);
    Invite(3, L"C", 2);
    EXPECT_EQ((Lines{"event d3 slot 1 kind 0 A", "event d3 slot 2 kind 1 B", "event d3 slot 3 kind 2 C"}), Take());
    GuCliDeliver(GuCliOnMsg127, kS127, {GuCliId(3), 1});  // wrong kind: kept
    GuCliDeliver(GuCliOnMsg127, kS127, {GuCliId(8), 2});  // not held
    EXPECT_EQ(Lines{}, Take());
    // A removal needs both the identity and the kind to match.
    GuCliDeliver(GuCliOnMsg127, kS127, {GuCliId(3), 2});
    EXPECT_EQ(Lines{"event d4 3"}, Take());
    EXPECT_EQ(0u, GuCliGetInvitationCount(2));
    // D takes slot 3, which was just freed.
    Invite(4, L"D", 2);
    EXPECT_EQ(Lines{"event d3 slot 3 kind 2 D"}, Take());
    // Slots 1 and then 2 are freed. The next two invitations take 2 and then 1, and the third
    // grows the table to slot 4.
    GuCliDeliver(GuCliOnMsg127, kS127, {GuCliId(1), 0});
    GuCliDeliver(GuCliOnMsg127, kS127, {GuCliId(2), 1});
    Take();
    Invite(5, L"E", 0);
    Invite(6, L"F", 0);
    Invite(7, L"G", 0);
    EXPECT_EQ((Lines{"event d3 slot 2 kind 0 E", "event d3 slot 1 kind 0 F", "event d3 slot 4 kind 0 G"}), Take());
    EXPECT_EQ(nullptr, GuCliGetInvitation(0));
    ASSERT_NE(nullptr, GuCliGetInvitationGuildId(3));
    // Slot 3's guild identity is D's, identity 4.
    EXPECT_EQ(0, memcmp(GuCliId(4).bytes, GuCliGetInvitationGuildId(3), 16));
    const GuildClient::Invitation* inv = GuCliGetInvitation(4);
    ASSERT_NE(nullptr, inv);
    EXPECT_STREQ(L"IN", inv->tag);
    EXPECT_STREQ(L"Inviter", inv->inviter);
    EXPECT_EQ(1u, inv->valueA);
    EXPECT_EQ(2u, inv->valueB);
}

// ---- Roster ---------------------------------------------------------------------

// A name already held is replaced: its slot is freed first and taken again.
TEST_F(GuCliTest, AMemberSentAgainIsReplaced) {
    AddMember(L"Ann", 3, 0, L"Annie");
    AddMember(L"Bob", 4);
    EXPECT_EQ((Lines{"event d6 Ann", "event d6 Bob"}), Take());
    EXPECT_EQ(2u, GuCliCountMembers345());
    // Ann comes again with category 5 instead of 3. Category count 3 drops to 0 and count 5 rises
    // to 1, while the count over categories 3 to 5 stays 2.
    AddMember(L"Ann", 5);
    EXPECT_EQ((Lines{"event d7 1", "event d6 Ann"}), Take());
    EXPECT_STREQ(L"Ann", GuCliGetMember(1));
    EXPECT_EQ(2u, GuCliCountMembers345());
    EXPECT_EQ(0u, GuCliGetContext()->memberCounts[3]);
    EXPECT_EQ(1u, GuCliGetContext()->memberCounts[5]);
    EXPECT_STREQ(L"Ann", MemberNamed(L"Ann")->displayName);  // an empty display name is the name
    // 0x12B removes Bob from slot 2 with event d7 2. A name that is not held raises no event.
    GuCliDeliver(GuCliOnMsg12B, kS12B, {L"Bob"});
    GuCliDeliver(GuCliOnMsg12B, kS12B, {L"Nobody"});
    EXPECT_EQ(Lines{"event d7 2"}, Take());
    EXPECT_EQ(1u, GuCliCountMembers345());
    // The member walk from cursor 0 finds only Ann.
    uint32_t cursor = 0;
    EXPECT_STREQ(L"Ann", GuCliNextMember(&cursor));
    EXPECT_EQ(nullptr, GuCliNextMember(&cursor));
}

// An update for a member not held waits for the next 0x12D; once applied
// it moves the category counters, not the total.
TEST_F(GuCliTest, APendingUpdateWaitsForAMemberItCanApplyTo) {
    AddMember(L"Ann", 3, 70);
    Take();
    // 0x12C, 0x12E, 0x12F and 0x130 gather parts of one update: display name, text, values A and
    // C, and category. Nothing reaches the windows until 0x12D names a held member.
    GuCliDeliver(GuCliOnMsg12C, kS12C, {L"Annie"});
    GuCliDeliver(GuCliOnMsg12E, kS12E, {0, L"new text"});
    GuCliDeliver(GuCliOnMsg12F, kS12F, {11, 12});
    GuCliDeliver(GuCliOnMsg130, kS130, {1});
    // Ghost is not held, so the update stays pending.
    GuCliDeliver(GuCliOnMsg12D, kS12D, {L"Ghost"});
    EXPECT_EQ(Lines{}, Take());
    ASSERT_NE(nullptr, GuCliGetContext()->pendingUpdate);
    GuCliDeliver(GuCliOnMsg12D, kS12D, {L"Ann"});
    // The event carries 70, the value C Ann had before this update was applied.
    EXPECT_EQ(Lines{"event d8 Ann 70"}, Take());
    EXPECT_EQ(nullptr, GuCliGetContext()->pendingUpdate);
    const GuildClient::Member* m = MemberNamed(L"Ann");
    ASSERT_NE(nullptr, m);
    EXPECT_STREQ(L"Annie", m->displayName);
    EXPECT_STREQ(L"new text", m->text);
    EXPECT_EQ(11u, m->valueA);
    EXPECT_EQ(12u, m->valueC);
    EXPECT_EQ(1u, m->category);
    // Category 1 takes Ann out of the count over categories 3 to 5 and puts her into count 1.
    EXPECT_EQ(0u, GuCliCountMembers345());
    EXPECT_EQ(1u, GuCliGetContext()->memberCounts[1]);
    EXPECT_EQ(1u, GuCliGetContext()->memberTotal);
    // Only the parts that came are applied.
    GuCliDeliver(GuCliOnMsg12E, kS12E, {0, L"third"});
    GuCliDeliver(GuCliOnMsg12D, kS12D, {L"Ann"});
    EXPECT_EQ(Lines{"event d8 Ann 12"}, Take());
    EXPECT_STREQ(L"Annie", m->displayName);
    // The third update brought only a text; the display name and category stay as the last update
    // left them.
    EXPECT_STREQ(L"third", m->text);
    EXPECT_EQ(1u, m->category);
}

// The windows show guild names and tags, the map's holders and the
// roster's names as plain text arguments: a message carrying one with a
// character below U+000A is refused with a line, and what is held stays.
TEST_F(GuCliTest, NamesThatTextArgumentsCannotCarryAreRefused) {
    // This is the held state every refusal must leave: guild 2 named Own with tag TAG, holder 5 in
    // a completed table, and Ann of category 3 with display name Annie and third name C.
    Full(2, 1, L"Own", 50);
    GuCliDeliver(GuCliOnMsg11D, kS11D, {5, 9, 0, 10, L"Holder", L"HT", 1, 2, 3, 4, 5, 6, 7});
    GuCliDeliver(GuCliOnMsg11E, kS11E, {1, 0});
    AddMember(L"Ann", 3, 0, L"Annie");
    Take();
    // kBad holds U+0001 between letters; kBadTag ends with U+0009, which is also below U+000A.
    static const wchar_t kBad[] = {L'B', 0x0001, L'd', 0};
    static const wchar_t kBadTag[] = {L'T', 0x0009, 0};
    const auto full = [](const wchar_t* name, const wchar_t* tag) {
        GuCliDeliver(GuCliOnMsg124, kS124,
                     {2, GuCliId(1), name, tag, 50, 3, 1, 2, 3, 4, 5, 6, 7, 2, 100, 4, 5, 6, 0});
    };
    const auto holder = [](const wchar_t* name, const wchar_t* tag) {
        GuCliDeliver(GuCliOnMsg11D, kS11D, {6, 9, 0, 10, name, tag, 1, 2, 3, 4, 5, 6, 7});
    };
    // The deliver field is a std::function because some cases capture the helper lambdas by
    // reference. The member refusal writes U+0001 as "?" in its line, as in "B?d".
    const struct {
        const char* what;
        std::function<void()> deliver;
        const wchar_t* line;
    } kCases[] = {
        {"short record, name",
         [] { GuCliDeliver(GuCliOnMsg123, kS123, {2, GuCliId(1), kBad, L"SH", 50, 11, 12, 13, 14, 15, 16, 17, 2, 100, 0}); },
         L"GuCliOnMsg123(): guild 2: the name or the tag holds a character below U+000A; ignored"},
        {"full record, tag", [&] { full(L"Own", kBadTag); },
         L"GuCliOnMsg124(): guild 2: the name or the tag holds a character below U+000A; ignored"},
        {"holder, name", [&] { holder(kBad, L"HT"); },
         L"GuCliOnMsg11D(): location 6: the holder's name or tag holds a character below U+000A; ignored"},
        {"holder, tag", [&] { holder(L"Holder", kBadTag); },
         L"GuCliOnMsg11D(): location 6: the holder's name or tag holds a character below U+000A; ignored"},
        {"member, name", [] { AddMember(kBad, 3); },
         L"GuCliOnMsg12A(): member \"B?d\": a name holds a character below U+000A; ignored"},
        {"member, display name", [] { AddMember(L"Ann", 4, 0, kBad); },
         L"GuCliOnMsg12A(): member \"Ann\": a name holds a character below U+000A; ignored"},
        {"member, third name",
         [] { GuCliDeliver(GuCliOnMsg12A, kS12A, {L"Ann", L"", kBad, L"text", 0, 1, 2, 0, 4}); },
         L"GuCliOnMsg12A(): member \"Ann\": a name holds a character below U+000A; ignored"},
        {"update, display name", [] { GuCliDeliver(GuCliOnMsg12C, kS12C, {kBad}); },
         L"GuCliOnMsg12C(): the display name holds a character below U+000A; ignored"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        LogLines log;
        k.deliver();
        EXPECT_EQ(1, log.Count(k.line, 2));
        EXPECT_EQ(Lines{}, Take());
        EXPECT_STREQ(L"Own", GuCliGetGuildName(2));
        ASSERT_NE(nullptr, GuCliGetContext()->guilds.data[2]);
        EXPECT_STREQ(L"TAG", GuCliGetContext()->guilds.data[2]->tag);
        // The table still has one entry: a refused holder does not start a new table after the
        // completed transfer.
        ASSERT_EQ(1u, GuCliGetContext()->holders.count);
        EXPECT_STREQ(L"Holder", GuCliGetContext()->holders.data[0].name);
        EXPECT_EQ(nullptr, GuCliFindLocationHolder(6));
        EXPECT_EQ(1u, GuCliGetContext()->memberTotal);
        ASSERT_NE(nullptr, MemberNamed(L"Ann"));
        EXPECT_STREQ(L"Annie", MemberNamed(L"Ann")->displayName);
        EXPECT_STREQ(L"C", MemberNamed(L"Ann")->nameC);
        EXPECT_EQ(3u, MemberNamed(L"Ann")->category);
        EXPECT_EQ(nullptr, GuCliGetContext()->pendingUpdate);
    }
}

// ---- Requests ---------------------------------------------------------------------

// The rank each request needs, with the own rank at 4: what goes out, and
// the result event of a refusal.
TEST_F(GuCliTest, RequestsCheckTheOwnRankFirst) {
    Full(2, 1, L"Own", 50);
    Own(2, 1, 4);
    Take();
    // Each request runs with the own rank set by 0x120 just before it. A refusal sends nothing and
    // raises event dd with the request's id and 25; a pass sends the message. BB passes at 5 and
    // is refused at both 4 and 6. BC's kind changes the rank it needs. C2 passes even at rank 0.
    static const struct {
        const char* name;
        uint32_t rank;
        void (*request)();
        uint32_t sent;  // 0: nothing
        Lines heard;
    } kCases[] = {
        {"BA at 4", 4, [] { GuCliRequestBA(L"n", 11); }, 0, {"event dd 11 25"}},
        {"BA at 5", 5, [] { GuCliRequestBA(L"n", 11); }, 0xBA, {}},
        {"BB at 4", 4, [] { GuCliRequestBB(L"n", 12); }, 0, {"event dd 12 25"}},
        {"BB at 5", 5, [] { GuCliRequestBB(L"n", 12); }, 0xBB, {}},
        {"BB at 6", 6, [] { GuCliRequestBB(L"n", 12); }, 0, {"event dd 12 25"}},
        {"BC kind 0 at 4", 4, [] { GuCliRequestBC(L"t", 0, 13); }, 0, {"event dd 13 25"}},
        {"BC kind 1 at 4", 4, [] { GuCliRequestBC(L"t", 1, 13); }, 0xBC, {}},
        {"BC kind 2 at 3", 3, [] { GuCliRequestBC(L"t", 2, 13); }, 0, {"event dd 13 25"}},
        {"BF at 3", 3, [] { GuCliRequestBF(L"n", 14); }, 0, {"event dd 14 25"}},
        {"BF at 4", 4, [] { GuCliRequestBF(L"n", 14); }, 0xBF, {}},
        {"C0 at 4", 4, [] { GuCliRequestC0(9, 15); }, 0, {"event dd 15 25"}},
        {"C0 at 5", 5, [] { GuCliRequestC0(9, 15); }, 0xC0, {}},
        {"C1 at 3", 3, [] { GuCliRequestC1(L"n", 16); }, 0, {"event dd 16 25"}},
        {"C1 at 4", 4, [] { GuCliRequestC1(L"n", 16); }, 0xC1, {}},
        {"C2 at 0", 0, [] { GuCliRequestC2(17); }, 0xC2, {}},
        {"C4 at 3", 3, [] { GuCliRequestC4(L"n", 18); }, 0, {"event dd 18 25"}},
        {"C4 at 4", 4, [] { GuCliRequestC4(L"n", 18); }, 0xC4, {}},
        {"C5 at 3", 3, [] { GuCliSetAnnouncement(L"a", 19); }, 0, {"event dd 19 25"}},
        {"C5 at 4", 4, [] { GuCliSetAnnouncement(L"a", 19); }, 0xC5, {}},
        {"C6 at 3", 3, [] { GuCliRequestC6(L"t", 2, 20); }, 0, {"event dd 20 25"}},
        {"C6 at 4", 4, [] { GuCliRequestC6(L"t", 0, 20); }, 0xC6, {}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        GuCliDeliver(GuCliOnMsg120, kS120, {k.rank});
        Take();
        LogLines log;
        k.request();
        EXPECT_EQ(k.heard, Take());
        // Every id from 0xBA to 0xC6 is checked, so a request that sends the wrong message, or two
        // of them, fails.
        for (uint32_t id = 0xBA; id <= 0xC6; ++id)
            EXPECT_EQ(id == k.sent ? 1 : 0, Sent(log, id)) << std::hex << id;
    }
}

// Answering an invitation needs one in the slot; slot 0 never holds one.
TEST_F(GuCliTest, AnsweringAnInvitationNeedsOneInTheSlot) {
    // One invitation of kind 1, held in slot 1.
    Invite(4, L"Inv", 1);
    Take();
    static const struct {
        const char* name;
        void (*answer)(uint32_t slot, uint32_t id);
        uint32_t sent;
    } kCases[] = {{"accept", GuCliAcceptInvitation, 0xBD}, {"decline", GuCliDeclineInvitation, 0xBE}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Slot 0, the empty slot 2 and slot 1000, past the table, each raise event dd with the
        // answer's id 31 and 17, and send nothing.
        for (uint32_t slot : {0u, 2u, 1000u}) {
            SCOPED_TRACE(slot);
            LogLines log;
            k.answer(slot, 31);
            EXPECT_EQ(Lines{"event dd 31 17"}, Take());
            EXPECT_EQ(0, Sent(log, k.sent));
        }
        LogLines log;
        k.answer(1, 32);
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(1, Sent(log, k.sent));
    }
}

// 0xC3 goes out unless the own guild leads its alliance; then nothing at
// all happens, not even a result.
TEST_F(GuCliTest, LeavingTheAllianceIsNotAskedWhileLeadingIt) {
    // With no own guild, 0xC3 goes out. With the own guild alone, or with an ally of role 2, the
    // own guild leads and nothing is sent. When an ally of role 3 leads, it goes out.
    static const struct {
        const char* name;
        bool ownGuild;
        uint32_t allyRole;  // 0: no ally
        int sent;
    } kCases[] = {
        {"no own guild", false, 0, 1},
        {"own guild alone", true, 0, 0},
        {"own guild with an ally", true, 2, 0},
        {"an ally leads", true, 3, 1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        GuCliReset();
        Full(2, 1, L"Own", 50);
        Full(3, 2, L"Ally", 50);
        if (k.ownGuild)
            Own(2, 1, 5);
        if (k.allyRole)
            Ally(3, 2, k.allyRole);
        Take();
        LogLines log;
        GuCliRequestC3(40);
        // Not even the withheld cases raise an event, unlike the rank refusals.
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(k.sent, Sent(log, 0xC3));
    }
}

TEST_F(GuCliTest, TheServersResultIsTheResultEvent) {
    // 0x135's two words go straight into the result event; 0xDEADBEEF appears in decimal as
    // 3735928559.
    GuCliDeliver(GuCliOnMsg135, kS135, {0xDEADBEEF, 7});
    EXPECT_EQ(Lines{"event dd 3735928559 7"}, Take());
}

// ---- Resets ------------------------------------------------------------------------

// The full reset empties everything and says so; the map change keeps the
// alliance (without its indexes), the invitations, the roster and the log.
TEST_F(GuCliTest, TheFullResetEmptiesEverythingAndTheMapChangeOnlyTheMap) {
    static const struct {
        const char* name;
        void (*reset)();
        Lines heard;
        bool kept;
    } kCases[] = {
        {"full", GuCliReset, {"event c8", "event ca"}, false},
        {"map", GuCliClearForMap, {}, true},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        // Each case starts from an empty client and builds own guild 2 with ally 3 (flag byte 2),
        // the roster request, the hall map, an announcement, notice 8, an event, a pending update,
        // a member and an invitation, then runs one reset.
        GuCliReset();
        MsCliSetCharacterName(L"Kestrel");
        Full(2, 1, L"Own", 50);
        Full(3, 2, L"Ally", 50, 3, 4, 5, 6, 2);
        Own(2, 1, 5);
        Ally(3, 2, 2);
        GuCliDeliver(GuCliOnMsg11F, kS11F, {});
        GuCliDeliver(GuCliOnMsg131, kS131, {100});
        GuCliDeliver(GuCliOnMsg132, kS132, {L"Text", L"Author"});
        GuCliDeliver(GuCliOnMsg136, kS136, {8});
        GuCliDeliver(GuCliOnMsg122, kS122, {1, L"Joined"});
        GuCliDeliver(GuCliOnMsg12C, kS12C, {L"Pending"});
        AddMember(L"Ann", 3);
        Invite(4, L"Other", 1);
        Take();
        k.reset();
        // Only the full reset tells the windows.
        EXPECT_EQ(k.heard, Take());
        EXPECT_EQ(0u, GuCliGetOwnGuildIndex());
        EXPECT_EQ(0u, GuCliGetOwnRank());
        EXPECT_EQ(nullptr, GuCliGetGuildName(2));
        EXPECT_EQ(nullptr, GuCliGetGuildName(3));
        // After the map change, the ally entry stays with index 0 and role 2.
        EXPECT_EQ(k.kept ? std::vector<std::string>{"0/2"} : std::vector<std::string>{}, Alliance());
        EXPECT_EQ(k.kept, GuCliGetContext()->ownEntry != nullptr);
        EXPECT_EQ(k.kept, GuCliGetEvent(0) != nullptr);
        EXPECT_EQ(k.kept, GuCliGetInvitation(1) != nullptr);
        EXPECT_EQ(k.kept, GuCliGetMember(1) != nullptr);
        EXPECT_EQ(k.kept, GuCliGetContext()->pendingUpdate != nullptr);
        EXPECT_EQ(k.kept ? 8u : 0u, GuCliGetHighestNotice());
        EXPECT_EQ(k.kept ? 1u : 0u, GuCliIsRosterRequested());
        EXPECT_STREQ(k.kept ? L"Text" : L"", GuCliGetAnnouncement());
        // The full reset clears the own character name and the own identity; the map change keeps
        // both.
        EXPECT_EQ(k.kept, GuCliGetOwnCharacterName() != nullptr);
        EXPECT_EQ(k.kept, memcmp(GuCliId(0).bytes, GuCliGetOwnGuildId(), 16) != 0);
        // The table fills again afterwards.
        Full(3, 2, L"Again", 50);
        EXPECT_STREQ(L"Again", GuCliGetGuildName(3));
        // The map change kept the ally by its identity, so the record at index 3 brings it back
        // into the alliance.
        EXPECT_EQ(k.kept, GuCliIsInOwnAlliance(3) != 0);
    }
}

// The own index alone goes on a new connection.
TEST_F(GuCliTest, ClearingTheOwnIndexKeepsTheRest) {
    Full(2, 1, L"Own", 50);
    Own(2, 1, 5);
    // The rank goes with the index; the table and the own identity stay.
    GuCliClearOwnIndex();
    EXPECT_EQ(0u, GuCliGetOwnGuildIndex());
    EXPECT_EQ(0u, GuCliGetOwnRank());
    EXPECT_STREQ(L"Own", GuCliGetGuildName(2));
    EXPECT_EQ(0, memcmp(GuCliId(1).bytes, GuCliGetOwnGuildId(), 16));
}

// ---- The character views' questions -------------------------------------------------

// The views name players with their guild's tag, paint the cape's design
// and mark the own guild and its allies through the hooks the guild client
// fills at start.
TEST_F(GuCliTest, TheViewsAskTheGuildClient) {
    // The views reach the guild client through function hooks in the game state, and all five must
    // be set before any of them is called.
    const AvGameState& g = AvGetGameState();
    ASSERT_TRUE(g.guildTag && g.guildCape && g.ownGuild && g.guildAllied && g.allianceSize);
    CompositeCapeRecord cape{};
    EXPECT_EQ(nullptr, g.guildTag(3));
    EXPECT_FALSE(g.guildCape(3, &cape));
    Full(2, 1, L"Own", 50);
    Full(3, 2, L"Ally", 19);
    Own(2, 1, 5);
    Ally(3, 2, 2, 4);
    const uint16_t* tag = g.guildTag(3);
    ASSERT_NE(nullptr, tag);
    // The tag comes encoded as text 2729 with the tag under 7. Both strings are copied up to and
    // including their 0 word and compared.
    const uint16_t* expected = TextEncodeStringArgs(2729, 7, L"TAG", 0);
    std::vector<uint16_t> got, want;
    do
        got.push_back(*tag);
    while (*tag++);
    do
        want.push_back(*expected);
    while (*expected++);
    EXPECT_EQ(want, got);
    EXPECT_FALSE(g.guildCape(3, &cape));  // below the cape stage
    ASSERT_TRUE(g.guildCape(2, &cape));
    // The cape values 1 to 7 from Full map in order onto background colour, detail colour, emblem
    // colour, shape, detail, emblem and trim.
    EXPECT_EQ(1u, cape.backgroundColor);
    EXPECT_EQ(2u, cape.detailColor);
    EXPECT_EQ(3u, cape.emblemColor);
    EXPECT_EQ(4u, cape.shape);
    EXPECT_EQ(5u, cape.detail);
    EXPECT_EQ(6u, cape.emblem);
    EXPECT_EQ(7u, cape.trim);
    EXPECT_EQ(2u, g.ownGuild());
    EXPECT_TRUE(g.guildAllied(3));
    // The own guild itself is not reported as allied.
    EXPECT_FALSE(g.guildAllied(2));
    // allianceSize gives 4, the value the ally's alliance record carried, and 0 for a guild
    // outside the alliance.
    EXPECT_EQ(4u, g.allianceSize(3));
    EXPECT_EQ(0u, g.allianceSize(5));
    // A set without the guild client knows no guilds.
    PropContext* bare = PropContextCreate(kPropInteractive | kPropNoCreate);
    // The hooks answer for whichever set the thread's slots hold, so pointing them at the bare set
    // makes every hook answer empty.
    ExeThreadSetSlots(bare);
    EXPECT_EQ(nullptr, g.guildTag(3));
    EXPECT_FALSE(g.guildCape(2, &cape));
    EXPECT_EQ(0u, g.ownGuild());
    EXPECT_FALSE(g.guildAllied(3));
    EXPECT_EQ(0u, g.allianceSize(3));
    // The fixture's set is put back before the bare set is destroyed, so the thread's slots never
    // point at a freed set.
    ExeThreadSetSlots(props);
    PropContextDestroy(bare);
}
