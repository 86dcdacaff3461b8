#include "ChCli.h"
#include "CommCli.h"
#include "CtApi.h"
#include "CtChatLogLocal.h"
#include "EncodedWords.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FriendApi.h"
#include "GcApi.h"
#include "GcLocal.h"
#include "LogLines.h"
#include "LoginEventWriter.h"
#include "Prop.h"
#include "PartyMsgLocal.h"
#include "PyCliTestSupport.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TempFolderTest.h"
#include "TextApi.h"
#include "Time.h"
#include <map>
#include <set>
#include <string>
#include <vector>

// The chat log: its ring of lines, the channels the preferences hide, the
// whispers and notices of the authentication server, and the dumps it
// writes under the data folder.

namespace {

using Lines = std::vector<std::string>;

constexpr uint64_t kStartFileTime = 126227808000000000ull;  // 2001-01-01

// What the log asked of its neighbours and what the chat window heard, in
// one ordered list.
struct Heard {
    static inline Lines lines;
    static inline std::vector<Words> chat;
    static inline std::set<uint32_t> flags;  // preference flags that are set
    static inline std::wstring tradePartner;

    static void Chat(uint32_t code, uintptr_t wparam, uintptr_t) {
        if (code == kCommCliEventChatLine.code) {
            auto* l = reinterpret_cast<const CommCliChatLine*>(wparam);
            lines.push_back("chat " + std::to_string(l->channel));
            chat.push_back(WordsOf(l->text));
        } else {
            auto* words = reinterpret_cast<const uint32_t*>(wparam);
            lines.push_back("event " + std::to_string(words[0]) + " " + std::to_string(words[1]) + " " +
                            std::to_string(words[2]));
        }
    }
    static uint32_t Flag(uint32_t index) { return flags.count(index); }
    static uint32_t Level() { return 2; }
    // Masks "darn" and suppresses any text holding "bad".
    static void Filter(wchar_t* text, uint32_t level) {
        EXPECT_EQ(2u, level);
        std::wstring t = text;
        if (t.find(L"bad") != std::wstring::npos) {
            text[0] = 0;
            return;
        }
        for (size_t at = t.find(L"darn"); at != std::wstring::npos; at = t.find(L"darn", at + 1))
            for (size_t i = 0; i < 4; ++i)
                text[at + i] = L'-';
    }
    static void Partner(const wchar_t* name) { lines.push_back("partner " + Narrow(name)); }
    static uint32_t Trade(const wchar_t* name) { return !tradePartner.empty() && tradePartner == name; }
    static void Sound(const wchar_t* name, uint32_t flags) {
        wchar_t file[3];
        FileIdToName(kCtChatWhisperSoundFile, file);
        lines.push_back(std::string("sound ") + (std::wstring(name) == file ? "whisper" : "other") + " " +
                        std::to_string(flags));
    }
    static void Portal() { lines.push_back("portal login"); }
    static std::string Narrow(const wchar_t* w) {
        std::string s;
        for (; w && *w; ++w)
            s += char(*w);
        return s;
    }
    static Lines Take() {
        Lines l;
        l.swap(lines);
        return l;
    }
};

const CtChatLogHooks kHooks = {Heard::Flag,  Heard::Level, Heard::Filter, Heard::Partner,
                               Heard::Trade, Heard::Sound, Heard::Portal};

class CtChatLogTest : public TempFolderTest {
protected:
    PropContext* props = nullptr;
    EvtContext* context = nullptr;

    CtChatLogTest() : TempFolderTest(L"CtChatLog") {}

    void SetUp() override {
        TempFolderTest::SetUp();
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        context = EvtContextRecordAlloc();
        PropSet(kPropSlotEventContext, context);
        TimeUseContextClock();
        TimeOverrideSet(5000, kStartFileTime);
        Heard::lines.clear();
        Heard::chat.clear();
        Heard::flags.clear();
        Heard::tradePartner.clear();
        FrRegisterBroadcast(Heard::Chat, kCommCliEventChatLine.code);
        FrRegisterBroadcast(Heard::Chat, kChCliEventUnreadNotice.code);
        CtChatLogSetHooks(&kHooks);
        CtChatLogTestSetDataFolder(dir.c_str());
        CtChatLogCreate();
    }
    void TearDown() override {
        CtChatLogDestroy();
        CtChatLogTestSetDataFolder(nullptr);
        CtChatLogSetHooks(nullptr);
        FrUnregisterBroadcast(Heard::Chat, kCommCliEventChatLine.code);
        FrUnregisterBroadcast(Heard::Chat, kChCliEventUnreadNotice.code);
        FriendClear();
        GcAccountClear();
        TimeUseRealClock();
        PropSet(kPropSlotEventContext, nullptr);
        EvtContextRecordFree(context);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        TempFolderTest::TearDown();
    }

    static void Post(const LoginEventWriter& event) { event.To(CtChatLogOnLoginEvent); }
    static Words Shown(uint32_t text, const wchar_t* sender, const wchar_t* line) {
        return WordsOf(TextEncodeStringArgs(text, 7, sender, 8, line, 0));
    }
    // The dump files in the folder, by name.
    std::set<std::wstring> Dumps() {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((dir + L"ChatDumps\\*.txt").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do
            names.insert(data.cFileName);
        while (FindNextFileW(find, &data));
        FindClose(find);
        return names;
    }
    void MakeDump(uint32_t number) {
        CreateDirectoryW((dir + L"ChatDumps").c_str(), nullptr);
        wchar_t name[32];
        swprintf(name, 32, L"ChatDumps\\vt%03u.txt", number);
        Make(name, "x");
    }
};

}  // namespace

// 600 lines: the ring holds the last 512, read back oldest first with
// their channels and times; the walk ends with channel 15 and time 0.
TEST_F(CtChatLogTest, TheRingKeepsTheLast512Lines) {
    std::vector<Words> sent;
    for (uint32_t i = 0; i < 600; ++i) {
        sent.push_back(WordsOf(TextEncodeStringArgs(300, 1, i, 0)));
        EXPECT_EQ((i + 1) % kCtChatLogLines, CtChatLogAddLine(sent.back().data(), i % 3));
        TimeOverrideAdvance(1);
    }
    uint32_t position = 0, channel = 99;
    uint64_t time = 99;
    for (uint32_t i = 600 - kCtChatLogLines; i < 600; ++i) {
        SCOPED_TRACE(i);
        const uint16_t* line = CtChatLogGetLine(&position, &channel, &time);
        ASSERT_TRUE(line);
        EXPECT_EQ(sent[i], WordsOf(line));
        EXPECT_EQ(i % 3, channel);
        EXPECT_EQ(kStartFileTime + 10000ull * i, time);
    }
    EXPECT_EQ(nullptr, CtChatLogGetLine(&position, &channel, &time));
    EXPECT_EQ(15u, channel);
    EXPECT_EQ(0u, time);
}

// Channel 7 is never stored; a short log skips its empty slots.
TEST_F(CtChatLogTest, Channel7IsNotStored) {
    const Words first = WordsOf(TextEncodeString(300));
    const Words second = WordsOf(TextEncodeString(301));
    EXPECT_EQ(1u, CtChatLogAddLine(first.data(), 0));
    EXPECT_EQ(0u, CtChatLogAddLine(second.data(), kCtChatChannelNotStored));
    EXPECT_EQ(2u, CtChatLogAddLine(second.data(), 14));
    uint32_t position = 0, channel;
    uint64_t time;
    EXPECT_EQ(first, WordsOf(CtChatLogGetLine(&position, &channel, &time)));
    EXPECT_EQ(second, WordsOf(CtChatLogGetLine(&position, &channel, &time)));
    EXPECT_EQ(14u, channel);
    EXPECT_EQ(nullptr, CtChatLogGetLine(&position, &channel, &time));
}

TEST_F(CtChatLogTest, ChannelsAndTheirHidingFlags) {
    static const uint32_t kFlags[15] = {4, 9, 93, 8, 93, 93, 6, 93, 93, 7, 93, 9, 10, 93, 93};
    for (uint32_t channel = 0; channel <= kCtChatChannelMax; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(kFlags[channel], CtChatLogGetChannelFlag(channel));
        Heard::flags.clear();
        EXPECT_EQ(0u, CtChatLogIsChannelHidden(channel));
        Heard::flags = {kFlags[channel]};
        EXPECT_EQ(kFlags[channel] == 93 ? 0u : 1u, CtChatLogIsChannelHidden(channel));
    }
}

// Whispers wait until delivery is on, then come in order: the sound for a
// new sender, the sender as whisper partner, the line on channel 14.
TEST_F(CtChatLogTest, WhispersWaitForDelivery) {
    Post(LoginEventWriter::Whisper(L"Ann", L"hello"));
    Post(LoginEventWriter::Whisper(L"Bo", L"a darn day"));
    EXPECT_EQ(Lines{}, Heard::Take());
    CtChatLogSetDelivery(1);
    EXPECT_EQ((Lines{"sound whisper 64", "partner Ann", "chat 14", "sound whisper 64", "partner Bo", "chat 14"}),
              Heard::Take());
    ASSERT_EQ(2u, Heard::chat.size());
    EXPECT_EQ(Shown(1645, L"Ann", L"hello"), Heard::chat[0]);
    EXPECT_EQ(Shown(1645, L"Bo", L"a ---- day"), Heard::chat[1]);
    // Nothing is held any more; delivery stays on.
    CtChatLogSetDelivery(1);
    EXPECT_EQ(Lines{}, Heard::Take());
    Post(LoginEventWriter::Whisper(L"Cy", L"now"));
    EXPECT_EQ((Lines{"sound whisper 64", "partner Cy", "chat 14"}), Heard::Take());
    // Paused (the world left): whispers wait again until delivery returns.
    CtApiPauseWhispers();
    Post(LoginEventWriter::Whisper(L"Di", L"later"));
    EXPECT_EQ(Lines{}, Heard::Take());
    CtChatLogSetDelivery(1);
    EXPECT_EQ((Lines{"sound whisper 64", "partner Di", "chat 14"}), Heard::Take());
}

// A whisper whose text or sender's name the filter removes entirely is not
// shown, makes no partner and plays nothing.
TEST_F(CtChatLogTest, FilteredOutWhispersAreDropped) {
    CtChatLogSetDelivery(1);
    Post(LoginEventWriter::Whisper(L"Ann", L"so bad"));
    Post(LoginEventWriter::Whisper(L"badger", L"hello"));
    EXPECT_EQ(Lines{}, Heard::Take());
    // A text that fills the event to its end without a terminator ends there.
    Post(LoginEventWriter::Whisper(L"Ann", L"hi").Cut(44 + 4));
    EXPECT_EQ((Lines{"sound whisper 64", "partner Ann", "chat 14"}), Heard::Take());
    EXPECT_EQ(Shown(1645, L"Ann", L"hi"), Heard::chat.back());
    LogLines log;
    Post(LoginEventWriter::Whisper(L"Ann", L"hi").Cut(45));
    EXPECT_EQ(1, log.Count(L"CtChatLogOnLoginEvent(): a whisper of 45 bytes", 2));
    EXPECT_EQ(Lines{}, Heard::Take());
}

// The whisper sound marks a sender not heard for three minutes.
TEST_F(CtChatLogTest, TheWhisperSoundWaitsThreeMinutesPerSender) {
    CtChatLogSetDelivery(1);
    static const struct {
        const char* name;
        uint32_t advanceMs;
        const wchar_t* sender;
        bool sound;
    } kSteps[] = {
        {"a first whisper", 0, L"Ann", true},
        {"the same sender at once", 1000, L"Ann", false},
        {"another sender", 0, L"Bo", true},
        {"Ann 2:59 after her last", 178000, L"Ann", false},
        {"Bo 3:00 after his", 2000, L"Bo", true},
        {"Ann 3:00 after her last", 178000, L"Ann", true},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.name);
        TimeOverrideAdvance(s.advanceMs);
        Post(LoginEventWriter::Whisper(s.sender, L"hi"));
        Lines expected = {"partner " + Heard::Narrow(s.sender), "chat 14"};
        if (s.sound)
            expected.insert(expected.begin(), "sound whisper 64");
        EXPECT_EQ(expected, Heard::Take());
    }
}

// With preference flag 85 only the own party's players, friends (kinds 1
// and 3) and the trade partner on list 4 get through; the others are
// dropped.
TEST_F(CtChatLogTest, Flag85LetsOnlyFriendsWhisper) {
    CtChatLogSetDelivery(1);
    Heard::flags = {kCtChatFlagWhisperFilter};
    // Player 2, "Gus", in the own party 5; player 3, "Hal", in party 6.
    ASSERT_TRUE(ChCliRecvPlayerName(2, L"Gus"));
    ASSERT_TRUE(ChCliRecvPlayerName(3, L"Hal"));
    for (uint32_t party : {5u, 6u}) {
        PyCliDeliver(PyCliOnMsg1D7, PartyMsg::kS1D7, {party});
        PyCliDeliver(PyCliOnMsg1D0, PartyMsg::kS1D0, {party, party - 3, 0});
        PyCliDeliver(PyCliOnMsg1D8, PartyMsg::kS1D8, {party});
    }
    PyCliDeliver(PyCliOnMsg1B7, PartyMsg::kS1B7, {5, 1});
    Heard::Take();
    FriendAdd(L"Cy Char", L"Cy", kFriendKindLocal3);
    FriendAdd(L"Dee Char", L"Dee", kFriendKindLocal4);
    LoginEventWriter::FriendChange(0, 1, nullptr, L"Ann Char", L"Ann").To(FriendOnLoginEvent);
    LoginEventWriter::FriendChange(0, 2, nullptr, L"Bo Char", L"Bo").To(FriendOnLoginEvent);
    static const struct {
        const wchar_t* sender;
        const wchar_t* tradePartner;
        bool shown;
    } kCases[] = {
        {L"Ann Char", L"", true}, {L"Cy Char", L"", true},         {L"Bo Char", L"", false},
        {L"Ann", L"", false},     {L"Dee Char", L"", false},       {L"Dee Char", L"Dee Char", true},
        {L"Eve", L"Eve", false},  {L"Gus", L"", true},            {L"Hal", L"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(Heard::Narrow(c.sender));
        Heard::tradePartner = c.tradePartner;
        Post(LoginEventWriter::Whisper(c.sender, L"hi"));
        Lines lines = Heard::Take();
        EXPECT_EQ(c.shown, !lines.empty());
        if (c.shown) {
            EXPECT_EQ("chat 14", lines.back());
        }
    }
}

// Answers to the player's whispers, by result code.
TEST_F(CtChatLogTest, SendResults) {
    static const struct {
        uint32_t code;
        Lines heard;
        uint32_t text;  // of the last chat line; 0 for none
    } kCases[] = {
        {1, {}, 0},
        {2, {"partner Ann", "chat 10"}, 1646},
        {36, {"chat 10"}, 499},
        {118, {"chat 10", "partner Ann", "chat 10"}, 1646},
        {123, {"portal login"}, 0},
        {231, {"event 0 0 1", "chat 10"}, 83574},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        Heard::chat.clear();
        Post(LoginEventWriter::Notice(c.code, 7, L"Ann", L"the text"));
        EXPECT_EQ(c.heard, Heard::Take());
        if (!c.text)
            continue;
        ASSERT_FALSE(Heard::chat.empty());
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(c.text, 1, 7u, 7, L"Ann", 8, L"the text", 0)), Heard::chat.back());
        if (c.code == 118) {
            EXPECT_EQ(WordsOf(TextEncodeStringArgs(1917, 7, L"Ann", 0)), Heard::chat[0]);
        }
    }
}

// The lines show a whisper's sender and text and a send result's name and
// text as plain text arguments: one holding a character below U+000A is
// refused with a line before it is shown, held or makes a partner.
TEST_F(CtChatLogTest, TextsATextArgumentCannotCarryAreRefused) {
    CtChatLogSetDelivery(1);
    const std::wstring inside = std::wstring(L"A") + wchar_t(1) + L"nn";
    const std::wstring first = std::wstring(1, wchar_t(9)) + L"hello";
    static const wchar_t kWhisper[] =
        L"CtChatLogOnLoginEvent(): a whisper whose sender or text holds a character below U+000A";
    const struct {
        const char* name;
        LoginEventWriter event;
        const wchar_t* line;
    } kCases[] = {
        {"whisper, sender", LoginEventWriter::Whisper(inside.c_str(), L"hello"), kWhisper},
        {"whisper, text", LoginEventWriter::Whisper(L"Ann", first.c_str()), kWhisper},
        {"send result, name", LoginEventWriter::Notice(118, 7, inside.c_str(), L"the text"),
         L"CtChatLogOnLoginEvent(): send result 118 whose name or text holds a character below U+000A"},
        {"send result, text", LoginEventWriter::Notice(36, 7, L"Ann", first.c_str()),
         L"CtChatLogOnLoginEvent(): send result 36 whose name or text holds a character below U+000A"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Heard::chat.clear();
        LogLines log;
        Post(c.event);
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(Lines{}, Heard::Take());
        EXPECT_TRUE(Heard::chat.empty());
    }
    // Nothing was held back for a later delivery either.
    CtChatLogSetDelivery(1);
    EXPECT_EQ(Lines{}, Heard::Take());
}

// The notices of events 47 to 50.
TEST_F(CtChatLogTest, ChatNotices) {
    // A stored message as the account-server client keeps it: record id,
    // value, day minutes, key, then the names.
    uint8_t record[4 + 104 + 512] = {};
    const uint8_t key[16] = {7, 7, 7};
    memcpy(record + 12, key, 16);
    const wchar_t* name = L"Ann";
    memcpy(record + 28, name, 8);
    GcOnStoredMessage(record, false);
    const uint8_t unknown[16] = {8};
    const CtChatFriendNotice notice0 = {0, 0, L"Bo"};
    const CtChatFriendNotice notice36 = {36, 0, L"Bo"};
    const CtChatFriendNotice notice1 = {1, 0, L"Bo"};
    const struct {
        const char* name;
        LoginEventWriter event;
        Lines heard;
        std::vector<Words> chat;
    } kCases[] = {
        {"whisper mode off", LoginEventWriter(47).U32(0), {}, {}},
        {"whisper mode on", LoginEventWriter(47).U32(1), {"chat 13"}, {WordsOf(TextEncodeString(1925))}},
        {"a new stored message", LoginEventWriter(48).Bytes(key, 16), {"chat 10"},
         {WordsOf(TextEncodeStringArgs(1891, 7, L"Ann", 0))}},
        {"a key the client does not hold", LoginEventWriter(48).Bytes(unknown, 16), {}, {}},
        {"friend notice 0", LoginEventWriter(49).Raw(&notice0, sizeof notice0), {"chat 10"},
         {WordsOf(TextEncodeStringArgs(1890, 7, L"Bo", 0))}},
        {"friend notice 36", LoginEventWriter(49).Raw(&notice36, sizeof notice36), {"chat 10"},
         {WordsOf(TextEncodeStringArgs(499, 7, L"Bo", 0))}},
        {"friend notice without a text", LoginEventWriter(49).Raw(&notice1, sizeof notice1), {}, {}},
        {"29 stored messages", LoginEventWriter(50).U32(29), {"chat 10"},
         {WordsOf(TextEncodeStringArgs(1892, 1, 29u, 0))}},
        {"30 stored messages", LoginEventWriter(50).U32(30), {"chat 10", "chat 10"},
         {WordsOf(TextEncodeStringArgs(1892, 1, 30u, 0)), WordsOf(TextEncodeString(1926))}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Heard::chat.clear();
        Post(c.event);
        EXPECT_EQ(c.heard, Heard::Take());
        EXPECT_EQ(c.chat, Heard::chat);
    }
}

// A stored message's sender and a friend notice's name go into their lines
// as plain text arguments: one holding a character below U+000A is refused
// with a line and shows nothing.
TEST_F(CtChatLogTest, NoticeNamesATextArgumentCannotCarryAreRefused) {
    uint8_t record[4 + 104 + 512] = {};
    const uint8_t key[16] = {9, 9, 9};
    memcpy(record + 12, key, 16);
    const wchar_t name[] = {L'A', 0x0001, L'n', 0};
    memcpy(record + 28, name, sizeof name);
    GcOnStoredMessage(record, false);
    CtChatFriendNotice notice = {0, 0, {}};
    notice.name[0] = 0x0009;
    notice.name[1] = L'B';
    const struct {
        const char* name;
        LoginEventWriter event;
        const wchar_t* line;
    } kCases[] = {
        {"a new stored message", LoginEventWriter(48).Bytes(key, 16),
         L"CtChatLogOnLoginEvent(): a stored message's sender holds a character below U+000A"},
        {"friend notice 0", LoginEventWriter(49).Raw(&notice, sizeof notice),
         L"CtChatLogOnLoginEvent(): a friend notice's name holds a character below U+000A"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Heard::chat.clear();
        LogLines log;
        Post(c.event);
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(Lines{}, Heard::Take());
        EXPECT_TRUE(Heard::chat.empty());
    }
}

// The next dump number: one past the highest, else the lowest free; the
// names' numbers are read from the third character before the extension.
TEST_F(CtChatLogTest, DumpNumbers) {
    static const struct {
        const char* name;
        std::vector<uint32_t> present;
        const wchar_t* written;
    } kCases[] = {
        {"no dumps", {}, L"vt001.txt"},
        {"1 and 5", {1, 5}, L"vt006.txt"},
        {"999 present", {999}, L"vt001.txt"},
        {"1 to 3 and 999", {1, 2, 3, 999}, L"vt004.txt"},
        {"number 0 counts as taken", {0, 999}, L"vt001.txt"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RemoveTree(dir + L"ChatDumps\\");
        for (uint32_t n : c.present)
            MakeDump(n);
        CtChatLogWriteDump(L"x");
        EXPECT_EQ(1u, Dumps().count(c.written));
        EXPECT_EQ(c.present.size() + 1, Dumps().size());
        EXPECT_EQ(Lines{"chat 10"}, Heard::Take());
    }
    RemoveTree(dir + L"ChatDumps\\");
    Make(L"ChatDumps", "");  // a file where the folder would be
    CtChatLogWriteDump(L"x");
    EXPECT_EQ(Lines{}, Heard::Take());
}

// With all 999 numbers taken nothing is written and the folder is named.
TEST_F(CtChatLogTest, AFullDumpFolderIsReported) {
    for (uint32_t n = 1; n <= 999; ++n)
        MakeDump(n);
    CtChatLogWriteDump(L"x");
    EXPECT_EQ(Lines{"chat 10"}, Heard::Take());
    ASSERT_EQ(1u, Heard::chat.size());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(37651, 7, (dir + L"ChatDumps").c_str(), 0)), Heard::chat[0]);
    EXPECT_EQ(999u, Dumps().size());
}

// UTF-16 little-endian without a byte-order mark, each line feed as CR LF,
// the final zero written too; the chat names the file.
TEST_F(CtChatLogTest, TheDumpFileBytes) {
    CtChatLogWriteDump(L"one\ntw\u00e9\n");
    const std::string expected("o\0n\0e\0\r\0\n\0t\0w\0\xe9\0\r\0\n\0\0\0", 22);
    EXPECT_EQ(expected, Read(L"ChatDumps\\vt001.txt"));
    EXPECT_EQ(Lines{"chat 10"}, Heard::Take());
    ASSERT_EQ(1u, Heard::chat.size());
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(37650, 7, (dir + L"ChatDumps\\vt001.txt").c_str(), 0)), Heard::chat[0]);
}

// An empty log, or one whose every line is hidden, writes nothing.
TEST_F(CtChatLogTest, NothingToDumpWritesNothing) {
    CtDumpChatLog();
    Heard::flags = {4};
    const Words line = WordsOf(TextEncodeString(300));
    CtChatLogAddLine(line.data(), 0);
    CtDumpChatLog();
    EXPECT_EQ(0u, Dumps().size());
    EXPECT_EQ(Lines{}, Heard::Take());
}

namespace {

// One string file of language row 0 held in memory: ids 0 to 39,999, so
// that the texts the dump shows are inside the language's files.
std::string s_stringFile;
HFile StringOpen(const wchar_t*, uint32_t, uint32_t*) { return reinterpret_cast<HFile>(&s_stringFile); }
bool StringIsReady(HFile) { return true; }
const void* StringReadAll(HFile, uint32_t* size) {
    *size = uint32_t(s_stringFile.size());
    return s_stringFile.data();
}
void StringFreeData(HFile, const void*) {}
void StringClose(HHandle) {}
const TextFileOps kStringFiles = {StringOpen, StringIsReady, StringReadAll, StringFreeData, StringClose};

// The texts as that file while one lives; the others of its ids are empty.
struct StringFileInUse {
    explicit StringFileInUse(const std::map<uint32_t, std::wstring>& texts) {
        StringFileWriter w;
        for (uint32_t id = 0; id < 40000; ++id) {
            auto it = texts.find(id);
            if (it == texts.end())
                w.Empty();
            else
                w.Text(it->second);
        }
        s_stringFile = w.Bytes();
        TextCacheSetFileOps(&kStringFiles);
        TextCacheConfigure([](uint32_t) {}, 40000);
        wchar_t name[3];
        FileIdToName(5000, name);
        const wchar_t* names[] = {name};
        TextCacheSetFiles(0, 1, names);
    }
    ~StringFileInUse() { TextCacheSetFileOps(nullptr); }
};

}  // namespace

// The whole dump: the lines of the channels not hidden, oldest first, each
// followed by two line breaks (text 2), decoded and written.
TEST_F(CtChatLogTest, ADumpWritesTheShownLinesDecoded) {
    std::map<uint32_t, std::wstring> texts = {{2, L"\n"}, {300, L"Hello"}, {301, L"Hidden"}, {302, L"World"}};
    const StringFileInUse strings(texts);

    Heard::flags = {8};  // hides channel 3
    for (const auto& [id, channel] : std::vector<std::pair<uint32_t, uint32_t>>{{300, 0}, {301, 3}, {302, 14}}) {
        const Words line = WordsOf(TextEncodeString(id));
        CtChatLogAddLine(line.data(), channel);
    }
    CtDumpChatLog();
    for (int i = 0; i < 10 && Dumps().empty(); ++i)
        TextCacheTick(0);
    const std::string expected("H\0e\0l\0l\0o\0\r\0\n\0\r\0\n\0W\0o\0r\0l\0d\0\r\0\n\0\r\0\n\0\0\0", 38);
    EXPECT_EQ(expected, Read(L"ChatDumps\\vt001.txt"));
    EXPECT_EQ(Lines{"chat 10"}, Heard::Take());
}

// The log keeps a line on the channel the game server named, whatever it
// is: asked whether a channel past the hiding table is hidden, the log
// says no with a line, so the dump shows it even with every flag set.
TEST_F(CtChatLogTest, AChannelPastTheHidingTableIsNeverHidden) {
    const Words line = WordsOf(TextEncodeString(300));
    CtChatLogAddLine(line.data(), 20);
    uint32_t position = 0, channel = 0;
    uint64_t time = 0;
    EXPECT_EQ(line, WordsOf(CtChatLogGetLine(&position, &channel, &time)));
    EXPECT_EQ(20u, channel);

    Heard::flags = {4, 6, 7, 8, 9, 10};
    static const uint32_t kChannels[] = {15, 20, 0xFFFFFFFF};
    for (uint32_t c : kChannels) {
        SCOPED_TRACE(c);
        LogLines log;
        EXPECT_EQ(kCtChatFlagNone, CtChatLogGetChannelFlag(c));
        EXPECT_EQ(0u, CtChatLogIsChannelHidden(c));
        const std::wstring text =
            L"CtChatLogGetChannelFlag(): channel " + std::to_wstring(c) + L" is past the hiding table; never hidden";
        EXPECT_EQ(2, log.Count(text.c_str(), 2));
    }
}

// The dump reads each stored line's channel: a line on a channel the
// server named past the hiding table is written, one on a hidden channel
// is not.
TEST_F(CtChatLogTest, ADumpShowsALineOnAChannelPastTheHidingTable) {
    std::map<uint32_t, std::wstring> texts = {{2, L"\n"}, {300, L"Hello"}, {302, L"World"}};
    const StringFileInUse strings(texts);

    Heard::flags = {4};  // hides channel 0
    for (const auto& [id, channel] : std::vector<std::pair<uint32_t, uint32_t>>{{300, 0}, {302, 20}}) {
        const Words line = WordsOf(TextEncodeString(id));
        CtChatLogAddLine(line.data(), channel);
    }
    CtDumpChatLog();
    for (int i = 0; i < 10 && Dumps().empty(); ++i)
        TextCacheTick(0);
    const std::string expected("W\0o\0r\0l\0d\0\r\0\n\0\r\0\n\0\0", 20);
    EXPECT_EQ(expected, Read(L"ChatDumps\\vt001.txt"));
    EXPECT_EQ(Lines{"chat 10"}, Heard::Take());
}
