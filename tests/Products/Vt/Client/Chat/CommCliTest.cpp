#include "ChCliTestSupport.h"
#include "GcGameTestSupport.h"
#include "GameMsg.h"
#include "MsgChannel.h"
#include "CommCli.h"
#include "EncodedWords.h"
#include "LogWatch.h"
#include "TextApi.h"

// Chat lines that modules post: a valid encoded string reaches the chat
// window's listeners whole; anything else is logged and shown nowhere.

namespace {

using Lines = std::vector<std::string>;

class CommCliTest : public ChCliTest {};

}  // namespace

TEST_F(CommCliTest, ValidLinesAreBroadcastWithTheirChannel) {
    const uint16_t* text = TextEncodeStringArgs(84410, 1, 7u, 2, 5u, 0);
    ASSERT_TRUE(TextIsValid(text));
    for (uint32_t channel : {0u, 10u, 255u}) {
        SCOPED_TRACE(channel);
        ChCliHeard::chat.clear();
        CommCliShowMessage(channel, text);
        EXPECT_EQ(Lines{"event 1000007e " + std::to_string(channel)}, ChCliHeard::Take());
        ASSERT_EQ(1u, ChCliHeard::chat.size());
        EXPECT_EQ(WordsOf(text), ChCliHeard::chat[0]);
    }
}

// Modules build the texts they post: one that is not a valid encoded string
// is a bug of the caller.
TEST(CommCliDeathTest, AnInvalidTextIsABug) {
    static const uint16_t kBelow256[] = {5, 0};
    EXPECT_EXIT(CommCliShowMessage(10, kBelow256), testing::ExitedWithCode(1), "CommCli\\.cpp");
}

TEST(CommCli, ResultCodesToTextIds) {
    static const struct {
        uint32_t code, text;
    } kCases[] = {
        {2, 1646},   {23, 501},   {28, 715},   {31, 1275},  {36, 499},  {37, 500},   {44, 1268},
        {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},  {65, 1924}, {91, 502},   {117, 1919},
        {118, 1646}, {123, 1294}, {231, 83574}, {0, 0},     {1, 0},     {3, 0},      {119, 0},
        {232, 0},    {0xFFFFFFFF, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.code);
        EXPECT_EQ(k.text, CommText(k.code));
    }
}

// The chat rows belong to the chat, not to any unit of the game protocol,
// and the line's record is 284 bytes: id, target and 138 characters.
TEST(CommCli, ItsRowsAreRegisteredApartFromTheUnits) {
    CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
    ASSERT_TRUE(channel);
    const MsgSendRow* send = MsgChannelSendRow(channel, 0x6A);
    ASSERT_TRUE(send);
    ASSERT_EQ(3u, send->wordCount);
    EXPECT_EQ(0x10u, send->format[1]);
    EXPECT_EQ(0x8A17u, send->format[2]);
    EXPECT_EQ(284u, GameMsgRecordSize(send->format, send->wordCount));
    const MsgRecvRow* recv = MsgChannelRecvRow(channel, 0x109);
    ASSERT_TRUE(recv);
    EXPECT_EQ(&CommCliOnMsg109, recv->handler);
    ASSERT_EQ(2u, recv->wordCount);
    EXPECT_EQ(0x404u, recv->format[1]);
    MsgChannelRelease(channel);
    for (uint32_t i = 0; i < GameMsgUnitRegistered(); ++i) {
        const GameMsgUnit* unit = GameMsgUnitAt(i);
        SCOPED_TRACE(unit->name);
        for (uint32_t k = 0; k < unit->sendCount; ++k)
            EXPECT_NE(0x6Au, unit->sendRows[k].format[0]);
        for (uint32_t k = 0; k < unit->recvCount; ++k)
            EXPECT_NE(0x109u, unit->recvRows[k].format[0]);
    }
    // A second registration changes nothing.
    CommCliRegisterRows();
    channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
    EXPECT_EQ(recv->format, MsgChannelRecvRow(channel, 0x109)->format);
    MsgChannelRelease(channel);
}

// The ring keeps the whole line, whatever is sent; the seventeenth takes
// the first one's slot, and clearing starts over at slot 0.
TEST_F(CommCliTest, TheRingKeepsTheLastSixteenLines) {
    std::vector<std::wstring> lines;
    for (int i = 1; i <= 17; ++i)
        lines.push_back(L"line " + std::to_wstring(i) + std::wstring(i == 17 ? 200 : 0, L'x'));
    for (const auto& line : lines)
        CommSendChat(line.c_str(), 0);
    ASSERT_TRUE(CommCliGetSentLine(0));
    EXPECT_EQ(lines[16], CommCliGetSentLine(0));
    for (uint32_t i = 1; i < kCommCliRingSize; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(CommCliGetSentLine(i));
        EXPECT_EQ(lines[i], CommCliGetSentLine(i));
    }
    CommCliClearSentLines();
    for (uint32_t i = 0; i < kCommCliRingSize; ++i)
        EXPECT_EQ(nullptr, CommCliGetSentLine(i));
    CommSendChat(L"again", 0);
    EXPECT_STREQ(L"again", CommCliGetSentLine(0));
    EXPECT_EQ(nullptr, CommCliGetSentLine(1));
    CommCliClearSentLines();
}

// Lines to the game server and back through the authentication server.
class CommCliWire : public GcGame {
protected:
    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterChatAndPartyRows();
        CommCliClearSentLines();
    }
    void TearDown() override {
        GcGame::TearDown();
        CommCliClearSentLines();
    }
};

// The server asks for a line by its ring slot; the seventeenth line sent
// answers for slot 0, whole, and slots past the ring ask for nothing.
TEST_F(CommCliWire, LinesGoOutCutAndComeBackWhole) {
    StartWith();
    Login();
    Connect();
    std::vector<std::wstring> lines;
    for (int i = 1; i <= 17; ++i)
        lines.push_back(i == 17 ? std::wstring(200, L'a') + L"" : L"line " + std::to_wstring(i));
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        CommSendChat(lines[i].c_str(), 0);
    CommSendChat(lines[16].c_str(), 0x4321);
    ASSERT_TRUE(PumpFor(0x6A, 17));
    std::vector<AuthMessage> sent;
    for (const AuthMessage& m : game->Messages()) {
        if (m.id == 0x6A)
            sent.push_back(m);
    }
    ASSERT_EQ(17u, sent.size());
    EXPECT_EQ(0u, sent[0].U32(0));
    EXPECT_EQ(L"line 1", sent[0].Text(8, 138));
    EXPECT_EQ(0x4321u, sent[16].U32(0));
    EXPECT_EQ(std::wstring(137, L'a'), sent[16].Text(8, 138));

    const auto forwarded = [&] {
        std::vector<std::wstring> texts;
        for (const AuthMessage& m : auth->Messages()) {
            if (m.id == 17)
                texts.push_back(m.Text(4, 256));
        }
        return texts;
    };
    game->Send({0x109, 0});
    game->Send({0x109, 16});
    game->Send({0x109, 0xFFFFFFFF});
    game->Send({0x109, 3});
    ASSERT_TRUE(Pump([&] { return forwarded().size() >= 2; }));
    EXPECT_EQ((std::vector<std::wstring>{lines[16], lines[3]}), forwarded());
}

// The chat rows are filed once, before the program's entry: after the
// server layer stopped and started again, the next connection still
// carries the line and takes the server's request.
TEST_F(CommCliWire, TheRowsOutliveARestartOfTheServerLayer) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        s_events.clear();  // the connect event of the run before
        StartWith();
        Connect();
        CommSendChat(L"again and again", 0);
        ASSERT_TRUE(PumpFor(0x6A));
        EXPECT_EQ(L"again and again", game->Messages().back().Text(8, 138));
        game->Send({0x109, 0});
        CommSendChat(L"after the request", 0);
        ASSERT_TRUE(PumpFor(0x6A, 2));
        EXPECT_TRUE(GcGetGameConnection());
        Stop();
        game.reset();
        auth.reset();
    }
}
