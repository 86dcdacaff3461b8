#include "CharData.h"
#include "CharMsgLocal.h"
#include "GameMsg.h"
#include "ItemMsgRecord.h"
#include "FriendApi.h"
#include "LoginEventWriter.h"
#include "ChCliNoticeTestSupport.h"
#include "ChCliViewTestSupport.h"
#include "GameMsgRecvRow.h"
#include "TextApi.h"
#include <cmath>
#include <functional>

// Chat and dialogue lines: fragments joined in the context, the closing
// messages' checks (valid text, ignored senders), player names resolved
// into the text and the speaker's gender appended to chat lines.

namespace {

using Lines = std::vector<std::string>;
using Notices = ChCliNotices;

constexpr float kFaceRate = 2.0943952f;
constexpr wchar_t kInvalid[] = L"Invalid coded string received from server";

std::string Decode(uint32_t code, uintptr_t payload) {
    switch (code) {
    case kChCliEventAgentLine.code: {
        auto* e = reinterpret_cast<const ChCliAgentLineEvent*>(payload);
        return " " + std::to_string(e->channel) + " " + Notices::Text(e->text) + " " + ChCliHeard::Narrow(e->tag) +
               " " + std::to_string(e->agent) + " " + std::to_string(e->reserved);
    }
    case kChCliEventNamedLine.code: {
        auto* e = reinterpret_cast<const ChCliNamedLineEvent*>(payload);
        return " " + std::to_string(e->channel) + " " + Notices::Text(e->text) + " " +
               ChCliHeard::Narrow(e->name) + " " + ChCliHeard::Narrow(e->tag);
    }
    case kChCliEventPlayerLine.code: {
        auto* e = reinterpret_cast<const ChCliPlayerLineEvent*>(payload);
        return " " + std::to_string(e->channel) + " " + Notices::Text(e->text) + " " + std::to_string(e->player);
    }
    case kChCliEventDialogueLine.code: {
        auto* e = reinterpret_cast<const ChCliDialogueLineEvent*>(payload);
        return " " + std::to_string(e->one) + " " + std::to_string(e->agent) + " " + Notices::Text(e->text);
    }
    }
    return " ?";
}

// Player "Bo" is ignored; nobody else is.
uint32_t IgnoresBo(const wchar_t* name) { return name && std::wstring(name) == L"Bo"; }

class ChCliChatTest : public ChCliViewTest {
protected:
    ChCliLinks links = ChCliHeard::kLinks;

    void SetUp() override {
        ChCliViewTest::SetUp();
        Notices::Start({kChCliEventAgentLine.code, kChCliEventNamedLine.code, kChCliEventPlayerLine.code, kChCliEventDialogueLine.code},
                       Decode);
        links.isIgnored = IgnoresBo;
        ChCliSetLinks(&links);
    }
    void TearDown() override {
        Notices::Stop();
        ChCliDialogStateGet() = {};
        ChCliViewTest::TearDown();
    }

    // Players 2 "Bo" (male) and 3 "Al" (female).
    static void MakePlayers() {
        ASSERT_TRUE(ChCliRecvPlayerName(2, L"Bo"));
        ASSERT_TRUE(ChCliRecvPlayerName(3, L"Al"));
        Context()->players.data[3].appearance[3] = CharDataAppearanceSet(6, 1);
    }
    static std::vector<uint16_t> Pending(const Array<wchar_t>& buffer) {
        std::vector<uint16_t> words;
        for (wchar_t w : buffer)
            words.push_back(uint16_t(w));
        return words;
    }
};

struct Closing {
    const char* name;
    std::function<bool()> close;
};
const Closing kClosings[] = {
    {"chat line", [] { return ChCliRecvChatLine(0, 4); }},
    {"agent line", [] { return ChCliRecvAgentLine(7, 4, L"tag"); }},
    {"named line", [] { return ChCliRecvNamedLine(4, L"Cy", L"tg"); }},
    {"player line", [] { return ChCliRecvPlayerLine(0, 4); }},
};

}  // namespace

// Each fragment starts on the terminator of the text before it: two
// fragments of two words make one string of four words and its terminator.
TEST_F(ChCliChatTest, FragmentsJoinOverTheTerminator) {
    const std::vector<uint16_t> whole = Notices::Copy(TextEncodeStringArgs(300, 1, 40000u, 0));
    ASSERT_EQ(5u, whole.size());
    const uint16_t first[] = {whole[0], whole[1], 0};
    const uint16_t second[] = {whole[2], whole[3], 0};
    static const struct {
        const char* name;
        bool (*fragment)(const uint16_t*);
        Array<wchar_t> ChCliContext::*buffer;
    } kBuffers[] = {
        {"chat", ChCliRecvChatFragment, &ChCliContext::chatText},
        {"dialogue", ChCliRecvDialogueFragment, &ChCliContext::dialogText},
    };
    for (const auto& b : kBuffers) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(b.fragment(first));
        EXPECT_EQ(std::vector<uint16_t>(first, first + 3), Pending(Context()->*b.buffer));
        EXPECT_TRUE(b.fragment(second));
        EXPECT_EQ(whole, Pending(Context()->*b.buffer));
    }
    // The chat line hands on the whole text; speaker 0 with no own player
    // number adds no gender marker.
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliRecvChatLine(0, 6));
    EXPECT_EQ((Lines{"event 1000007e 6"}), ChCliHeard::Take());
    ASSERT_EQ(1u, ChCliHeard::chat.size());
    EXPECT_EQ(Notices::Text(whole), Notices::Text(ChCliHeard::chat[0]));
    EXPECT_EQ(0u, Context()->chatText.count);
    EXPECT_TRUE(ChCliRecvDialogueLine(9));
    EXPECT_EQ((Lines{"event 100000a4 1 9 " + Notices::Text(whole)}), ChCliHeard::Take());
    EXPECT_EQ(0u, Context()->dialogText.count);

    // A fragment longer than a message can carry is refused, keeping the text.
    LogWatch log;
    std::vector<uint16_t> tooLong(kChCliFragmentMax + 2, whole[0]);
    tooLong.back() = 0;
    EXPECT_TRUE(ChCliRecvChatFragment(first));
    EXPECT_FALSE(ChCliRecvChatFragment(tooLong.data()));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvChatFragment(): fragment longer than 122 words"));
    EXPECT_EQ(std::vector<uint16_t>(first, first + 3), Pending(Context()->chatText));

    // A line may gather no more than kChCliPendingTextMax words.
    std::vector<uint16_t> full(kChCliFragmentMax + 1, whole[0]);
    full.back() = 0;
    for (uint32_t i = 0; i < (kChCliPendingTextMax - 3) / kChCliFragmentMax; ++i)
        ASSERT_TRUE(ChCliRecvChatFragment(full.data()));
    const std::vector<uint16_t> gathered = Pending(Context()->chatText);
    EXPECT_FALSE(ChCliRecvChatFragment(full.data()));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvChatFragment(): pending text of 4151 words would pass 4096"));
    EXPECT_EQ(gathered, Pending(Context()->chatText));
}

// An invalid pending text is logged once and dropped: every closing message
// empties the buffer, and the next one finds nothing.
TEST_F(ChCliChatTest, InvalidTextIsLoggedOnceAndDropped) {
    const uint16_t invalid[] = {0x0005, 0x0105, 0};
    for (const Closing& k : kClosings) {
        SCOPED_TRACE(k.name);
        LogWatch log;
        ASSERT_TRUE(ChCliRecvChatFragment(invalid));
        ChCliHeard::Take();
        EXPECT_FALSE(k.close());
        EXPECT_EQ(1, log.Count(kInvalid));
        EXPECT_EQ(1, log.Count(L"ChCliApi"));
        EXPECT_EQ(0u, Context()->chatText.count);
        EXPECT_TRUE(k.close());
        EXPECT_EQ(1, log.Count(kInvalid));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

// A closing message with nothing pending is an empty line: nothing shown,
// nothing logged.
TEST_F(ChCliChatTest, ClosingWithNothingPendingShowsNothing) {
    for (const Closing& k : kClosings) {
        SCOPED_TRACE(k.name);
        LogWatch log;
        ChCliHeard::Take();
        EXPECT_TRUE(k.close());
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(0, log.Count(L"ChCliApi"));
    }
}

// Chat lines get the speaker's gender marker: the message's player, or the
// own player number when it gives 0; none for speaker 0 or a number beyond
// the player table.
TEST_F(ChCliChatTest, ChatLinesCarryTheSpeakersGender) {
    MakePlayers();
    ChCliSetLinks(&ChCliHeard::kLinks);  // nobody ignored
    const uint16_t* text = TextEncodeString(300);
    const std::vector<uint16_t> plain = Notices::Copy(text);
    const std::vector<uint16_t> male = Notices::Copy(TextEncodeAppend(text, kChCliTextMale));
    const std::vector<uint16_t> female = Notices::Copy(TextEncodeAppend(text, kChCliTextFemale));
    static const struct {
        const char* name;
        uint32_t player, own;
        int marker;  // 0 none, 10 or 11
    } kCases[] = {
        {"speaker 0, own number 0", 0, 0, 0},
        {"speaker 0 stands for the own player", 0, 3, 10},
        {"a male speaker", 2, 3, 11},
        {"a female speaker", 3, 0, 10},
        {"a speaker beyond the player table", 9, 0, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Context()->ownPlayerNumber = k.own;
        ChCliHeard::chat.clear();
        ASSERT_TRUE(ChCliRecvChatFragment(plain.data()));
        EXPECT_TRUE(ChCliRecvChatLine(k.player, 1));
        ASSERT_EQ(1u, ChCliHeard::chat.size());
        EXPECT_EQ(Notices::Text(k.marker == 0 ? plain : k.marker == 10 ? female : male),
                  Notices::Text(ChCliHeard::chat[0]));
        EXPECT_EQ(4u, Context()->players.count) << "a speaker's number never grows the table";
    }
}

// Lines from ignored senders go silently (0x5e and 0x61 by the speaker's
// name, 0x60 by the sender's); 0x5f has no sender to ignore.
TEST_F(ChCliChatTest, IgnoredSendersAreDroppedSilently) {
    MakePlayers();
    const uint16_t* text = TextEncodeString(300);
    const std::string shown = Notices::Text(text);
    static const struct {
        const char* name;
        std::function<bool()> close;
        Lines lines;
    } kCases[] = {
        {"chat line from Bo", [] { return ChCliRecvChatLine(2, 1); }, {}},
        {"player line from Bo", [] { return ChCliRecvPlayerLine(2, 1); }, {}},
        {"named line from Bo", [] { return ChCliRecvNamedLine(1, L"Bo", L"t"); }, {}},
        {"agent line while Bo is ignored", [] { return ChCliRecvAgentLine(5, 1, L"Bo"); },
         {"event 1000007f 1 " + shown + " Bo 5 0"}},
        {"player line from Al", [] { return ChCliRecvPlayerLine(3, 1); }, {"event 10000081 1 " + shown + " 3"}},
        {"named line from Cy", [] { return ChCliRecvNamedLine(1, L"Cy", L"t"); },
         {"event 10000080 1 " + shown + " Cy t"}},
        {"player line from a number beyond the table", [] { return ChCliRecvPlayerLine(40, 1); },
         {"event 10000081 1 " + shown + " 40"}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        LogWatch log;
        ASSERT_TRUE(ChCliRecvChatFragment(text));
        ChCliHeard::Take();
        EXPECT_TRUE(k.close());
        EXPECT_EQ(k.lines, ChCliHeard::Take());
        EXPECT_EQ(0u, Context()->chatText.count);
        EXPECT_EQ(0, log.Count(L"ChCliApi"));
    }
}

// The chat window shows a line's name and tag as plain text arguments: a
// named line (0x60) or an agent line (0x5f) whose name or tag holds a
// character below U+000A is refused by the connection's own receive row,
// and the pending text goes with it.
TEST_F(ChCliChatTest, NamesAndTagsATextArgumentCannotCarryAreRefused) {
    const auto handler = [](uint32_t id) { return GameMsgFindRecvHandler("CharMsg", id); };
    static const uint16_t kInside[] = {'C', 1, 'y', 0};
    static const uint16_t kFirst[] = {9, 't', 0};
    static const uint16_t kCy[] = {'C', 'y', 0};
    static const uint16_t kTag[] = {'t', 0};
    using CharMsgRecv::k5F;
    using CharMsgRecv::k60;
    const struct {
        const char* name;
        std::function<void()> deliver;
    } kCases[] = {
        {"named line, name",
         [&] { handler(0x60)(ItemMsgRecord(k60, {1}).Text(2, kInside).Text(3, kTag).Data(), nullptr); }},
        {"named line, tag",
         [&] { handler(0x60)(ItemMsgRecord(k60, {1}).Text(2, kCy).Text(3, kFirst).Data(), nullptr); }},
        {"agent line, tag", [&] { handler(0x5F)(ItemMsgRecord(k5F, {5, 1}).Text(3, kInside).Data(), nullptr); }},
    };
    ASSERT_TRUE(handler(0x60) && handler(0x5F));
    const uint16_t* text = TextEncodeString(300);
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        LogWatch log;
        ASSERT_TRUE(ChCliRecvChatFragment(text));
        ChCliHeard::Take();
        k.deliver();
        EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecv"));
        EXPECT_EQ(1, log.Count(L"Line(): a name or tag holds a character below U+000A"));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(0u, Context()->chatText.count);
    }
}

// Without an isIgnored link the friend list decides: a player its server
// lists hold as ignored (kind 2) is dropped, the same player as a friend
// is heard.
TEST_F(ChCliChatTest, WithoutALinkTheFriendListDecides) {
    struct Cleared {
        ~Cleared() { FriendClear(); }
    } cleared;
    MakePlayers();
    links.isIgnored = nullptr;
    ChCliSetLinks(&links);
    const uint16_t* text = TextEncodeString(300);
    const std::string shown = Notices::Text(text);
    for (uint32_t kind : {2u, 1u}) {
        SCOPED_TRACE(kind);
        LoginEventWriter::FriendChange(0, kind, nullptr, L"Bo", L"Bobby").To(FriendOnLoginEvent);
        ASSERT_TRUE(ChCliRecvChatFragment(text));
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliRecvPlayerLine(2, 1));
        EXPECT_EQ(kind == 2 ? Lines{} : Lines{"event 10000081 1 " + shown + " 2"}, ChCliHeard::Take());
    }
}

// The first player record from 1 with the raw name; record 0 is never one.
TEST_F(ChCliChatTest, PlayersAreFoundByName) {
    EXPECT_EQ(0u, ChCliGetPlayerNumberByName(L"Bo"));
    MakePlayers();
    ASSERT_TRUE(ChCliRecvPlayerName(5, L"Bo"));
    EXPECT_EQ(2u, ChCliGetPlayerNumberByName(L"Bo"));
    EXPECT_EQ(3u, ChCliGetPlayerNumberByName(L"Al"));
    EXPECT_EQ(0u, ChCliGetPlayerNumberByName(L"al"));
    EXPECT_EQ(0u, ChCliGetPlayerNumberByName(L""));
}

// Numeric arguments 13-15 are player numbers: the line shows the players'
// names, and the local player's own display name when the server set one.
TEST_F(ChCliChatTest, PlayerNumbersInTheTextBecomeNames) {
    MakePlayers();
    ChCliHeard::playerNumber = 3;
    const std::vector<uint16_t> own = Notices::Copy(TextEncodeString(555));
    static const struct {
        const char* name;
        uint32_t player;
        bool ownName;
    } kCases[] = {
        {"another player", 2, false},
        {"the local player without an own name", 3, false},
        {"the local player with an own name", 3, true},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ChCliStrSet(&Context()->guildText, k.ownName ? reinterpret_cast<const wchar_t*>(own.data()) : nullptr);
        const wchar_t* expectName =
            k.ownName ? Context()->guildText : Context()->players.data[k.player].displayName;
        EXPECT_EQ(expectName, ChCliGetPlayerName(k.player));
        const std::string expected =
            Notices::Text(TextEncodeStringArgs(300, 10, reinterpret_cast<const uint16_t*>(expectName), 0));
        ASSERT_TRUE(ChCliRecvChatFragment(TextEncodeStringArgs(300, 13, k.player, 0)));
        ChCliHeard::Take();
        EXPECT_TRUE(ChCliRecvPlayerLine(3, 8));
        EXPECT_EQ((Lines{"event 10000081 8 " + expected + " 3"}), ChCliHeard::Take());
    }
    EXPECT_EQ(nullptr, ChCliGetPlayerName(40));
    EXPECT_EQ(4u, Context()->players.count);
}

// The dialogue line and the dialog's speaker message turn the player's
// character towards the speaking agent (not when the speaker is gone or the
// character never turns); the line hands on the pending text, or null.
TEST_F(ChCliChatTest, DialogueLineAndSpeakerFaceTheSpeaker) {
    MakeAgent(7, 0, 0);
    MakeAgent(8, 300, 400);
    const float toEight = std::atan2(400.0f, 300.0f);
    static const struct {
        const char* name;
        bool (*message)(AgentId);
        bool line;
    } kMessages[] = {
        {"dialogue line", ChCliRecvDialogueLine, true},
        {"dialog speaker", ChCliRecvDialogSpeaker, false},
    };
    static const struct {
        const char* name;
        bool own;
        AgentId target;
        uint8_t flags;
        bool turns;
    } kCases[] = {
        {"own character and a speaker", true, 8, 0, true},
        {"a character that never turns", true, 8, kCharBaseNoTurn, false},
        {"a speaker that is not there", true, 99, 0, false},
        {"no own character", false, 8, 0, false},
    };
    for (const auto& m : kMessages) {
        for (const auto& k : kCases) {
            SCOPED_TRACE(std::string(m.name) + ": " + k.name);
            const float east[2] = {1, 0};
            AgSetAgentFacing(7, east, 1);
            Shown(7)->turnRate = 0;
            Context()->ownCharacter = k.own ? Character(7) : nullptr;
            Character(7)->state = k.flags;
            ChCliHeard::Take();
            EXPECT_TRUE(m.message(k.target));
            EXPECT_EQ(m.line ? Lines{"event 100000a4 1 " + std::to_string(k.target) + " null"} : Lines{},
                      ChCliHeard::Take());
            if (k.turns) {
                EXPECT_EQ(kFaceRate, Shown(7)->turnRate);
                EXPECT_FLOAT_EQ(toEight, Shown(7)->turnTarget);
            } else {
                EXPECT_EQ(0.0f, Shown(7)->turnRate);
            }
            AgStopTurning(7, 0);
        }
    }
    // The dialogue text is not checked: an invalid one goes on as it came.
    const uint16_t raw[] = {0x0005, 0};
    EXPECT_TRUE(ChCliRecvDialogueFragment(raw));
    Context()->ownCharacter = nullptr;
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliRecvDialogueLine(8));
    EXPECT_EQ((Lines{"event 100000a4 1 8 [5]"}), ChCliHeard::Take());
    EXPECT_EQ(0u, Context()->dialogText.count);
}
