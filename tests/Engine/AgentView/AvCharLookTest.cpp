#include "AvCharTestSupport.h"
#include "TextApi.h"

// A player character's name as the views show it, with its guild's tag.

namespace {

class AvCharLook_ : public AvCharTest {};

std::vector<uint16_t> Words(const uint16_t* text) {
    std::vector<uint16_t> words;
    if (!text)
        return words;
    do
        words.push_back(*text);
    while (*text++);
    return words;
}

}  // namespace

// Away from missions the tag comes through text 2068 for the own guild and
// 32577 for an ally whose own value in the alliance is above 1; any other
// guild with a tag through 2067; a guild without a tag leaves the name bare.
TEST_F(AvCharLook_, APlayersNameCarriesItsGuildsTag) {
    AvGameState& g = AvGetGameState();
    g.agentName = [](AgentId) { return TextEncodeStringArgs(2729, 7, L"Name", 0); };
    g.guildTag = [](uint32_t guild) { return guild == 9 ? nullptr : TextEncodeStringArgs(2729, 7, L"TAG", 0); };
    g.ownGuild = [] { return 5u; };
    g.guildAllied = [](uint32_t guild) { return guild == 6 || guild == 7; };
    g.allianceSize = [](uint32_t guild) { return guild == 6 ? 2u : 1u; };
    AvCharView* v = Char(30, 100, 0, 4, 3);
    ASSERT_TRUE(v);
    static const struct {
        uint32_t guild;
        uint32_t text;  // 0: the bare name
    } kCases[] = {{5, 2068}, {6, 32577}, {7, 2067}, {8, 2067}, {9, 0}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.guild);
        AvSetCharDataShort(30, k.guild);
        Frame();
        ASSERT_EQ(k.guild, v->current.guild);
        const std::vector<uint16_t> name = Words(g.agentName(30));
        const std::vector<uint16_t> expected =
            k.text ? Words(TextEncodeStringArgs(k.text, 10, name.data(), 10, Words(g.guildTag(k.guild)).data(), 0))
                   : name;
        EXPECT_EQ(expected, Words(AvCharGetName(v)));
    }
}
