#include "CharacterViewsTest.h"
#include "AvSelect.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "LogLines.h"
#include "TextApi.h"
#include <string>
#include <vector>

// The character client and the agent views together: a character's label
// carries the name the character client has for it, as the server sent it;
// a name that is no valid encoded text gives no label.
namespace {

constexpr uint32_t kTextLiteral = 8;  // "%str1%": the name as a plain text argument

class ChCliViewNames : public CharacterViewsTest {
protected:
    // The labels shown, as {agent, name words}.
    static inline std::vector<std::pair<AgentId, Words>> shown;
    static void OnLabel(uint32_t, uintptr_t wparam, uintptr_t) {
        const auto* e = reinterpret_cast<const AvLabelEvent*>(wparam);
        shown.push_back({e->agent, e->text ? WordsOf(e->text) : Words{}});
    }
    void SetUp() override {
        CharacterViewsTest::SetUp();
        shown.clear();
        FrRegisterBroadcast(OnLabel, kAvEventLabelShown.code);
    }
    void TearDown() override {
        AvSelectAgent(0);
        FrUnregisterBroadcast(OnLabel, kAvEventLabelShown.code);
        shown.clear();
        CharacterViewsTest::TearDown();
    }
    // The NPC record named as the server sends it, flags 0.
    static void NamedNpc(uint32_t npc, const Words& name) {
        const uint32_t words[5] = {};
        ASSERT_TRUE(ChCliRecvNpc(npc, words, 0, 0, reinterpret_cast<const wchar_t*>(name.data())));
    }
};

}  // namespace

// Selected, a character shows its label with its record's name; a name
// the text layer would not take shows none, and the refusal is logged.
TEST_F(ChCliViewNames, ASelectedCharactersLabelCarriesItsName) {
    const Words wren = WordsOf(TextEncodeStringArgs(kTextLiteral, 7, L"Wren", 0));
    const Words broken = {0x0108, 0x0101, 0};  // a parameter word without its number
    const struct {
        const char* name;
        AgentId agent;
        uint32_t npc;
        const Words& words;
        bool valid;
    } kCases[] = {{"a name the server encoded", 41, 3, wren, true}, {"a broken name", 42, 4, broken, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        LogLines log;
        NamedNpc(c.npc, c.words);
        NpcAgent(c.agent, c.npc);
        AvSelectAgent(c.agent);
        ASSERT_EQ(c.agent, AvGetSelected());
        const std::wstring refusal =
            L"ChCliGetAgentName(): agent " + std::to_wstring(c.agent) + L" has a name that is no valid encoded text";
        if (c.valid) {
            EXPECT_EQ((std::vector<std::pair<AgentId, Words>>{{c.agent, c.words}}), shown);
            EXPECT_EQ(0, log.Count(refusal.c_str()));
        } else {
            EXPECT_TRUE(shown.empty());
            EXPECT_LE(1, log.Count(refusal.c_str(), 2));
        }
        AvSelectAgent(0);
    }
}
