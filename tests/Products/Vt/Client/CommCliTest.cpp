/*
 * Tests CommCliShowMessage, which posts chat lines. A text that TextIsValid accepts goes out as
 * one broadcast carrying the channel, and its words reach the chat listeners unchanged. An invalid
 * text logs one error naming the channel and broadcasts nothing.
 */
#include "ChCliTestSupport.h"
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
    // The event line ends with the channel in decimal, checked at 0, a middle value and 255.
    for (uint32_t channel : {0u, 10u, 255u}) {
        SCOPED_TRACE(channel);
        ChCliHeard::chat.clear();
        CommCliShowMessage(channel, text);
        EXPECT_EQ(Lines{"event 1000007e " + std::to_string(channel)}, ChCliHeard::Take());
        ASSERT_EQ(1u, ChCliHeard::chat.size());
        EXPECT_EQ(WordsOf(text), ChCliHeard::chat[0]);
    }
}

TEST_F(CommCliTest, InvalidLinesAreLoggedAndNotShown) {
    static const struct {
        const char* name;
        Words words;
    } kCases[] = {
        {"empty", {0}},
        {"a string id below 256", {5, 0}},
        {"an id word with nothing after its continuation bit", {0x8101, 0}},
    };
    // Each case is first checked to be invalid, so the test only covers how rejected text is
    // handled.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ASSERT_FALSE(TextIsValid(k.words.data()));
        LogWatch log;
        CommCliShowMessage(10, k.words.data());
        EXPECT_EQ(1, log.Count(L"CommCliShowMessage(): the text for channel 10 is not a valid encoded string"));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}
