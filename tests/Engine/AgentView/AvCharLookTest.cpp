#include "AvCharTestSupport.h"
#include "ChCli.h"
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

// The character view's own values through the views' API, for the UI: the
// event byte, the team of the agent's record, the name's colour by
// relation and flag 0x10 (henchman) of the NPC record's appearance block. An agent
// without a character view (removed by the server since) answers 0.
TEST_F(AvCharLook_, TheApiAnswersTheCharacterViewsOwnValues) {
    // The NPC records are the character client's, as message 0x56 fills them.
    const uint32_t henchman[5] = {0, 0, 0, 0, 0x10}, fidgets[5] = {0, 0, 0, 0, 0x200};
    ASSERT_TRUE(ChCliRecvNpc(3, henchman, 0, 0, L"Henchman"));
    ASSERT_TRUE(ChCliRecvNpc(4, fidgets, 0, 0, L"Fidget"));
    static const struct {
        AgentId agent;
        uint32_t npc, relation;
        uint32_t eventByte, team;
        uint32_t colour;
        bool henchman;
    } kCases[] = {
        {41, 3, 4, 7, 5, 0xFF00FF00, true},
        {42, 4, 3, 0, 2, 0xFFFF0000, false},
        {43, 0, 6, 200, 0, 0xFFA0FF00, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.agent);
        relations[c.agent] = c.relation;
        // Not type 1: the character client would read the test's agents as
        // its own records.
        const AgCreateInfo info = Standing(c.agent, 0, 0, 4);
        ASSERT_TRUE(AgCreateAgent(&info));
        AvCreateCharView(c.agent, c.npc ? kChCliRefNpc + c.npc : 0);
        made_.push_back(c.agent);
        AvCharView* v = AvCharOf(AvGetCharView(c.agent));
        ASSERT_TRUE(v);
        AvCharApplyEventByte(v, c.eventByte);
        AvSetCharTeam(c.agent, c.team);
        Frame();
        EXPECT_EQ(c.eventByte, AvGetCharEventByte(c.agent));
        EXPECT_EQ(c.team, AvGetCharTeam(c.agent));
        uint32_t colour = 0;
        EXPECT_TRUE(AvGetNameColor(&colour, c.agent, false));
        EXPECT_EQ(c.colour, colour);
        EXPECT_EQ(c.henchman, AvIsCharClassFlagged(c.agent));
    }
    AvDestroyCharView(41);
    uint32_t colour = 0x12345678;
    EXPECT_EQ(0u, AvGetCharEventByte(41));
    EXPECT_EQ(0u, AvGetCharTeam(41));
    EXPECT_FALSE(AvGetNameColor(&colour, 41, true));
    EXPECT_EQ(0x12345678u, colour);
    EXPECT_FALSE(AvIsCharClassFlagged(41));
}
