/*
 * Tests the agent name label and the profession text builder against a services double that
 * answers from static maps keyed by agent or player id. The fixture supplies the format texts,
 * clears every map and installs kDouble in SetUp, and removes it in TearDown. Label creates and
 * lays out a label under parent; Shown and Decoded tick the text cache until encoded strings
 * decode, then read the label's name or profession child. The cases cover each kind of agent,
 * names that are no encoded text, freezing and thawing, and a label without a name child.
 */
#include "GmAgentName.h"
#include "ConstChar.h"
#include "ConstTableSwap.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "LogLines.h"
#include "TextApi.h"
#include "UiAllStrings.h"
#include "UiTestNames.h"
#include <map>
#include <string>

namespace {

// The label takes names already encoded, as the servers send them.
std::wstring Name(const wchar_t* name) { return UiTestEncodedName(name); }

// The agents of the test: their view types, professions, levels and
// (encoded) names.
std::map<uint32_t, uint32_t> s_types, s_levels, s_items;
std::map<uint32_t, std::pair<uint32_t, uint32_t>> s_professions;
std::map<uint32_t, std::wstring> s_names, s_gadgets, s_players;
std::map<uint32_t, uint32_t> s_playerAgents;

// The item service builds encoded text 8 with "item N" as its string argument, so "%str1%" decodes
// to, say, "item 4711".
const GmNameLabelServices kDouble = {
    [](uint32_t agent) -> uint32_t { return s_types.count(agent) ? s_types[agent] : 0; },
    [](uint32_t agent, uint32_t* primary, uint32_t* secondary) {
        *primary = s_professions.count(agent) ? s_professions[agent].first : 0;
        *secondary = s_professions.count(agent) ? s_professions[agent].second : 0;
    },
    [](uint32_t agent) -> uint32_t { return s_levels.count(agent) ? s_levels[agent] : 0; },
    [](uint32_t player) -> uint32_t { return s_playerAgents.count(player) ? s_playerAgents[player] : 0; },
    [](uint32_t player) -> const wchar_t* { return s_players.count(player) ? s_players[player].c_str() : nullptr; },
    [](uint32_t agent) -> const wchar_t* { return s_names.count(agent) ? s_names[agent].c_str() : nullptr; },
    [](uint32_t agent) -> const wchar_t* { return s_gadgets.count(agent) ? s_gadgets[agent].c_str() : nullptr; },
    [](uint32_t agent) -> uint32_t { return s_items.count(agent) ? s_items[agent] : 0; },
    [](uint32_t item) -> const uint16_t* { return TextEncodeStringArgs(8, 7, (L"item " + std::to_wstring(item)).c_str(), 0); },
};

// Professions 1 to 3 abbreviate as texts 901 to 903.
std::vector<ConstChar::CProfession> Professions() {
    // Row p gets text 900 + p; row 0's 900 has no entry in the fixture's texts.
    std::vector<ConstChar::CProfession> rows(4);
    for (uint32_t p = 0; p < 4; ++p)
        rows[p].abbrevId = 900 + p;
    return rows;
}

class GmAgentNameLabel : public UiTest::UiAllTexts {
protected:
    GmAgentNameLabel() {
        // 825 formats one abbreviation and a level, 826 two abbreviations and a level, 705 a level
        // alone.
        texts = {{8, L"%str1%"},
                 {901, L"W"},
                 {902, L"R"},
                 {903, L"Mo"},
                 {825, L"%str1% %num1%"},
                 {826, L"%str1%/%str2% %num1%"},
                 {705, L"level %num1%"}};
    }
    void SetUp() override {
        UiTest::UiAllTexts::SetUp();
        s_types.clear();
        s_levels.clear();
        s_items.clear();
        s_professions.clear();
        s_names.clear();
        s_gadgets.clear();
        s_players.clear();
        s_playerAgents.clear();
        GmNameLabelSetServices(&kDouble);
    }
    void TearDown() override {
        GmNameLabelSetServices(nullptr);
        UiTest::UiAllTexts::TearDown();
    }
    HFrame Label(uint32_t style = 0) {
        HFrame label = FrCreate(parent, style, 3, GmAgentNameLabelProc, 0, nullptr);
        FrSetRect(label, {100, 100}, {300, 30});
        FrLayoutAll();
        return label;
    }
    // Three cache ticks let pending decodes land; "(none)" marks a missing child, an empty string
    // a child with no text.
    static std::wstring Shown(HFrame label, int32_t child) {
        for (int i = 0; i < 3; ++i)
            TextCacheTick(32);
        HFrame text = FrGetChild(label, child);
        if (!text)
            return L"(none)";
        Array<wchar_t> out;
        CtlTextMlGetText(text, &out);
        return out.Count() ? std::wstring(out.Data()) : std::wstring();
    }
    static std::wstring Decoded(const uint16_t* encoded) {
        // "(pending)" remains when the callback has not fired within three ticks.
        std::wstring out = L"(pending)";
        TextDecodeString(encoded, [](void* user, const wchar_t* text) { *static_cast<std::wstring*>(user) = text; },
                         &out);
        for (int i = 0; i < 3 && out == L"(pending)"; ++i)
            TextCacheTick(32);
        return out;
    }
};

TEST_F(GmAgentNameLabel, ProfessionTexts) {
    ConstTableSwap<ConstChar::CProfession> swap(ConstCharProfessionTable(), Professions());
    // A level of -1 leaves the number empty; 1, 2 and 20 fill 826 with W and R to give "W/R 20",
    // while 0/0 gives empty text without a level and "level 9" with one.
    static const struct {
        uint32_t primary, secondary;
        int32_t level;
        const wchar_t* text;
    } kCases[] = {
        {1, 2, -1, L"W/R "},  {1, 2, 20, L"W/R 20"}, {0, 3, 5, L"/Mo 5"},
        {3, 0, -1, L"Mo "},   {3, 0, 7, L"Mo 7"},    {0, 0, -1, L""},
        {0, 0, 9, L"level 9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.primary << "/" << c.secondary << " " << c.level);
        EXPECT_EQ(std::wstring(c.text), Decoded(GmProfessionText(c.primary, c.secondary, c.level)));
    }
}

TEST_F(GmAgentNameLabel, WhatAnAgentShows) {
    ConstTableSwap<ConstChar::CProfession> swap(ConstCharProfessionTable(), Professions());
    // By the expected texts below, 12 is the gadget case and 13 the item case; 11 and 14 share a
    // type and differ in having professions.
    s_types = {{11, 219}, {12, 512}, {13, 1024}, {14, 219}};
    s_names = {{11, Name(L"Kestrel Vane")}, {14, Name(L"Nameless")}};
    s_professions = {{11, {1, 3}}};
    s_levels = {{11, 20}, {14, 3}};
    s_gadgets = {{12, Name(L"Lever")}};
    s_items = {{13, 4711}};
    s_players = {{6, Name(L"Player Six")}};
    // Player 6 is agent 11, so the player case shows the player's name with agent 11's
    // professions.
    s_playerAgents = {{6, 11}};
    static const struct {
        const char* name;
        FrCode<uint32_t> code;
        uint32_t value, style;
        const wchar_t* nameText;
        const wchar_t* professionText;
    } kCases[] = {
        {"character", kGmNameLabelSetAgent, 11, 0, L"Kestrel Vane", L"W/Mo 20"},
        {"character without level", kGmNameLabelSetAgent, 11, kGmNameLabelNoLevel, L"Kestrel Vane", L"W/Mo "},
        {"character without professions", kGmNameLabelSetAgent, 14, 0, L"Nameless", L"level 3"},
        {"gadget", kGmNameLabelSetAgent, 12, 0, L"Lever", L""},
        {"item", kGmNameLabelSetAgent, 13, 0, L"item 4711", L""},
        {"player", kGmNameLabelSetPlayer, 6, 0, L"Player Six", L"W/Mo 20"},
        {"agent 0", kGmNameLabelSetAgent, 0, 0, L"", L""},
        {"player 0", kGmNameLabelSetPlayer, 0, 0, L"", L""},
        {"no name child", kGmNameLabelSetAgent, 11, kGmNameLabelNoName, L"(none)", L"W/Mo 20"},
    };
    // A fresh label for each case, so no state carries over between cases.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame label = Label(c.style);
        FrSend(label, c.code, c.value);
        EXPECT_EQ(std::wstring(c.nameText), Shown(label, kGmNameLabelChildName));
        EXPECT_EQ(std::wstring(c.professionText), Shown(label, kGmNameLabelChildProfession));
        FrDestroy(label);
    }
}

// Characters' names come from the servers as sent: one that is no encoded
// text is refused with a log line, and the label shows no name.
TEST_F(GmAgentNameLabel, ANameThatIsNoEncodedTextIsRefused) {
    static const struct {
        const char* name;
        std::wstring words;
    } kCases[] = {
        {"plain text", L"Kestrel"},
        {"literal argument without its end", std::wstring{wchar_t(0x108), wchar_t(0x107), L'K'}},
        {"reference cut after its argument code", std::wstring{wchar_t(0x108), wchar_t(0x10A)}},
    };
    s_types = {{11, 219}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_names = {{11, c.words}};
        // Captures the log for this case only.
        LogLines log;
        HFrame label = Label();
        FrSend(label, kGmNameLabelSetAgent, 11);
        EXPECT_EQ(L"", Shown(label, kGmNameLabelChildName));
        EXPECT_EQ(1, log.Count(L"GmAgentNameLabelProc(): a name that is no valid encoded text", 2));
        FrDestroy(label);
    }
}

TEST_F(GmAgentNameLabel, FrozenLabelIgnoresItsEventsAndRefreshesOnceWhenThawed) {
    ConstTableSwap<ConstChar::CProfession> swap(ConstCharProfessionTable(), Professions());
    s_types = {{11, 219}};
    s_names = {{11, Name(L"Before")}};
    s_professions = {{11, {1, 0}}};
    s_levels = {{11, 1}};
    HFrame label = Label();
    // Freeze 0 freezes the label and 1 thaws it, going by the checks below.
    FrSend(label, kGmNameLabelSetAgent, 11);
    FrSend(label, kGmNameLabelFreeze, 0);
    GmNameLabelState before = {};
    ASSERT_TRUE(GmNameLabelGetState(label, &before));
    EXPECT_EQ(1u, before.frozen);
    s_names[11] = Name(L"After");
    s_levels[11] = 2;
    const uint32_t record[1] = {11};
    // All four events name agent 11 while frozen, yet the refresh count stays put.
    FrBroadcast(kAvEventCharViewCreated.code, 11, 0);
    FrBroadcast(kAvEventCharLevel.code, uintptr_t(record), 0);
    FrBroadcast(kAvEventCharProfessions.code, uintptr_t(record), 0);
    FrBroadcast(kChCliEventMinionName.code, uintptr_t(record), 0);
    GmNameLabelState frozen = {};
    ASSERT_TRUE(GmNameLabelGetState(label, &frozen));
    EXPECT_EQ(before.refreshes, frozen.refreshes);
    EXPECT_EQ(L"Before", Shown(label, kGmNameLabelChildName));
    // Freezing again changes nothing; thawing refreshes both texts once.
    FrSend(label, kGmNameLabelFreeze, 0);
    FrSend(label, kGmNameLabelFreeze, 1);
    FrSend(label, kGmNameLabelFreeze, 1);
    GmNameLabelState thawed = {};
    ASSERT_TRUE(GmNameLabelGetState(label, &thawed));
    // Thawing refreshes once per text, the name and the profession, hence two.
    EXPECT_EQ(before.refreshes + 2, thawed.refreshes);
    EXPECT_EQ(L"After", Shown(label, kGmNameLabelChildName));
    EXPECT_EQ(L"W 2", Shown(label, kGmNameLabelChildProfession));
    // Events of other agents change nothing; its own do.
    const uint32_t other[1] = {99};
    // The record holds only agent 99, so the label ignores it.
    FrBroadcast(kAvEventCharLevel.code, uintptr_t(other), 0);
    GmNameLabelState quiet = {};
    ASSERT_TRUE(GmNameLabelGetState(label, &quiet));
    EXPECT_EQ(thawed.refreshes, quiet.refreshes);
    s_levels[11] = 3;
    FrBroadcast(kAvEventCharLevel.code, uintptr_t(record), 0);
    EXPECT_EQ(L"W 3", Shown(label, kGmNameLabelChildProfession));
}

TEST_F(GmAgentNameLabel, WithoutANameTheNameEventIsNotHeard) {
    s_types = {{11, 219}};
    s_names = {{11, Name(L"Before")}};
    // Half style sets the frame's alpha to 0.5 at creation.
    HFrame label = Label(kGmNameLabelNoName | kGmNameLabelHalf);
    EXPECT_EQ(0.5f, FrGetAlpha(label));
    FrSend(label, kGmNameLabelSetAgent, 11);
    GmNameLabelState before = {};
    ASSERT_TRUE(GmNameLabelGetState(label, &before));
    const uint32_t record[1] = {11};
    // With no name child the label does not refresh on the name event.
    FrBroadcast(kChCliEventMinionName.code, uintptr_t(record), 0);
    GmNameLabelState after = {};
    ASSERT_TRUE(GmNameLabelGetState(label, &after));
    EXPECT_EQ(before.refreshes, after.refreshes);
}

}  // namespace
