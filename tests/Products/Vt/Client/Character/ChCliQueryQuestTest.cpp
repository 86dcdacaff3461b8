/*
 * Tests the quest, objective and map queries, and the quest choices sent to the server. The
 * fixture hands four event codes to ChCliNotices, which writes each received event as "event <hex
 * code>" plus the text from Decode into ChCliHeard. Events and sent messages therefore come back
 * from one Take in the order they happened, and each Take empties the list before the next step.
 * The two codes that are not quest events print only " ?", so a test that expects neither line
 * also shows that a quest choice never reached them.
 */
#include "ChCliNoticeTestSupport.h"
#include "TextApi.h"
#include <cmath>
#include <functional>

// The quest, objective and map queries, and the quest choices the player
// sends to the server.

namespace {

using Lines = std::vector<std::string>;
using Notices = ChCliNotices;

// A quest's name (its second text) as the server sends it: an encoded string.
const wchar_t* Named() {
    // Static, so the encoded text is copied into a wide string only once and the pointer returned
    // stays valid for every test that uses it.
    static const std::wstring name = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    return name.c_str();
}

std::string Decode(uint32_t code, uintptr_t payload) {
    switch (code) {
    // Prints the fields in a fixed order: quest, marker x, marker y, plane, reserved, map id,
    // flags. SettingTheActiveQuest expects " 5 10 20 3 0 44 2" for quest 5, which was added with
    // marker (10, 20), plane 3, map 44 and flags 2.
    case kChCliEventQuestMove.code: {
        auto* e = reinterpret_cast<const ChCliQuestEvent*>(payload);
        return " " + std::to_string(e->quest) + " " + Notices::Float(e->markerX) + " " +
               Notices::Float(e->markerY) + " " + std::to_string(e->plane) + " " + std::to_string(e->reserved) +
               " " + std::to_string(e->mapId) + " " + std::to_string(e->flags);
    }
    // A cleared event is expected to carry payload 0, so its line is only the code. A non-zero
    // payload adds " ?" and makes the expected line fail.
    case kChCliEventActiveQuestCleared.code:
        return payload ? " ?" : "";
    }
    // Any code without a case, such as the pet commander's, gets " ?", so an unexpected event can
    // never look like an expected one.
    return " ?";
}

class ChCliQueryTest : public ChCliTest {
protected:
    void SetUp() override {
        ChCliTest::SetUp();
        // Listens also to the pet commander's codes, which a quest choice must not reach.
        Notices::Start({kChCliEventQuestMove.code, kChCliEventActiveQuestCleared.code, 0x1000004B, 0x1000004C}, Decode);
    }
    // Unregisters the notices before the base teardown, the reverse of SetUp's order.
    void TearDown() override {
        Notices::Stop();
        ChCliTest::TearDown();
    }

    // The outputs start from values a lookup never produces: quest and map 123, marker {1, 1, {9,
    // 9}}. "0 0 inf inf 0 0 877" can then only mean that a failed lookup overwrote every output.
    static std::string Active() {
        uint32_t quest = 123, map = 123;
        ChCliQuestMarker marker = {1, 1, {9, 9}};
        const uint32_t found = ChCliGetActiveQuest(&quest, &marker, &map);
        return std::to_string(found) + " " + std::to_string(quest) + " " + Notices::Float(marker.x) + " " +
               Notices::Float(marker.y) + " " + std::to_string(marker.words[0]) + " " +
               std::to_string(marker.words[1]) + " " + std::to_string(map);
    }
};

TEST_F(ChCliQueryTest, ActiveQuestWithoutARecord) {
    EXPECT_EQ("0 0 inf inf 0 0 877", Active());
    // Null outputs are accepted, and the result still says no quest was found.
    EXPECT_EQ(0u, ChCliGetActiveQuest(nullptr, nullptr, nullptr));

    ASSERT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 3, 44, 2, L"five", L"", L"", 0));
    // The marker's first word takes the plane given to ChCliRecvQuestAdd (3). The second word
    // stays 0, and the map is 44.
    EXPECT_EQ("1 5 10 20 3 0 44", Active());
    ChCliHeard::Take();

    ChCliClearActiveQuest();
    EXPECT_EQ(~0u, Context()->activeQuest);
    // Clearing stores ~0u as the active quest, broadcasts the cleared event first and then sends
    // message 14.
    EXPECT_EQ((Lines{"event 1000014b", "send 14"}), ChCliHeard::Take());
    EXPECT_EQ("0 0 inf inf 0 0 877", Active());
}

TEST_F(ChCliQueryTest, SettingTheActiveQuest) {
    ASSERT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 3, 44, 2, L"five", L"", L"", 0));
    ASSERT_TRUE(ChCliRecvQuestInfo(6, 0x10, L"six", Named(), L"", 0));  // no marker
    ChCliClearActiveQuest();
    ChCliHeard::Take();

    static const struct {
        const char* what;
        uint32_t quest;
        Lines heard;
    } kCases[] = {
        {"without a marker", 6, {"send 16 6 1"}},
        {"with a marker", 5, {"event 1000014c 5 10 20 3 0 44 2", "send 16 5 0"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ChCliSetActiveQuest(c.quest));
        EXPECT_EQ(c.heard, ChCliHeard::Take());
        EXPECT_EQ(c.quest, Context()->activeQuest);
    }

    LogWatch log;
    EXPECT_FALSE(ChCliSetActiveQuest(7));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliSetActiveQuest(): quest 7 is not in the quest log"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    // The refused choice leaves the active quest at 5, the value set by the last case.
    EXPECT_EQ(5u, Context()->activeQuest);
}

TEST_F(ChCliQueryTest, QuestRequestsNeedTheQuest) {
    ASSERT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 3, 44, 2, L"five", L"", L"", 0));
    ChCliHeard::Take();
    EXPECT_TRUE(ChCliSendQuestLogRequest(5));
    EXPECT_TRUE(ChCliSendQuestChallengeRequest(5));
    EXPECT_EQ((Lines{"send 12 5", "send 13 5"}), ChCliHeard::Take());

    static const struct {
        const char* function;
        std::function<bool()> run;
    } kCases[] = {
        {"ChCliSendQuestLogRequest", [] { return ChCliSendQuestLogRequest(8); }},
        {"ChCliSendQuestChallengeRequest", [] { return ChCliSendQuestChallengeRequest(8); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.function);
        LogWatch log;
        EXPECT_FALSE(c.run());
        // The expected log line is built narrow and then widened byte by byte, which works because
        // the text is plain ASCII.
        const std::string line = std::string("ChCliApi: ") + c.function + "(): quest 8 is not in the quest log";
        EXPECT_EQ(1, log.Count(std::wstring(line.begin(), line.end()).c_str()));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
}

TEST_F(ChCliQueryTest, QuestsInIdOrderWithTheirTexts) {
    ASSERT_TRUE(ChCliRecvQuestAdd(9, 1, 2, 0, 4, 0, L"nine", Named(), L"go", 6));
    ASSERT_TRUE(ChCliRecvQuestInfo(3, 0x20, L"three", Named(), L"", 0));
    ASSERT_TRUE(ChCliRecvQuestDetails(9, L"d1", L"d2"));
    uint32_t index = 0;
    std::vector<uint32_t> ids;
    // ChCliNextQuestId advances index itself and returns ~0u once past the last quest. The ids
    // come back ascending, 3 then 9, although 9 arrived first.
    for (uint32_t id; (id = ChCliNextQuestId(&index)) != ~0u;)
        ids.push_back(id);
    EXPECT_EQ((std::vector<uint32_t>{3, 9}), ids);

    ChCliQuestInfo info;
    ASSERT_TRUE(ChCliGetQuestInfo(9, &info));
    EXPECT_EQ("nine", ChCliHeard::Narrow(info.name));
    EXPECT_EQ(ChCliHeard::Narrow(Named()), ChCliHeard::Narrow(info.description));
    // Receiving details for quest 9 sets kChCliQuestDetailsSent, and the test expects that bit to
    // have the value 1.
    EXPECT_EQ(1u, info.flags & kChCliQuestDetailsSent);

    ChCliQuestDetailsInfo details;
    EXPECT_EQ(1u, ChCliGetQuestDetails(9, &details));
    EXPECT_EQ("d1 d2 go 6", ChCliHeard::Narrow(details.details1) + " " + ChCliHeard::Narrow(details.details2) +
                                " " + ChCliHeard::Narrow(details.objective) + " " + std::to_string(details.reward));
    EXPECT_EQ(0u, ChCliGetQuestDetails(3, &details));
    // A quest without details returns 0 and empties details1, so stale text is not left in the
    // output.
    EXPECT_EQ(L'\0', details.details1[0]);

    LogWatch log;
    EXPECT_FALSE(ChCliGetQuestInfo(4, &info));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliGetQuestInfo(): quest 4 is not in the quest log"));
    // A failed lookup empties the name as well as logging.
    EXPECT_EQ(L'\0', info.name[0]);
}

TEST_F(ChCliQueryTest, ObjectivesAndAvailableMinions) {
    ASSERT_TRUE(ChCliRecvObjectiveAdd(8, 1, L"eight"));
    ASSERT_TRUE(ChCliRecvObjectiveAdd(2, 0, L"two"));
    ASSERT_TRUE(ChCliRecvMinionAvailable(40));
    uint32_t index = 0;
    EXPECT_EQ(2u, ChCliNextObjectiveId(&index));
    EXPECT_EQ(8u, ChCliNextObjectiveId(&index));
    // Objectives also come out in ascending id order and end with ~0u. Available minions end with
    // 0 instead.
    EXPECT_EQ(~0u, ChCliNextObjectiveId(&index));
    const wchar_t* text = nullptr;
    uint32_t flags = 9;
    ASSERT_TRUE(ChCliGetObjective(8, &text, &flags));
    EXPECT_EQ("eight", ChCliHeard::Narrow(text));
    EXPECT_EQ(1u, flags);
    EXPECT_FALSE(ChCliGetObjective(3, &text, &flags));
    // A failed lookup resets flags from 9 to 0.
    EXPECT_EQ(0u, flags);
    // The mission list is the same records in the same order.
    uint32_t count = 0;
    const ChCliObjective* list = ChCliGetMissionList(&count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(2u, list[0].id);
    EXPECT_EQ("two", ChCliHeard::Narrow(list[0].text));
    EXPECT_EQ(0u, list[0].flags);
    EXPECT_EQ(8u, list[1].id);
    EXPECT_EQ("eight", ChCliHeard::Narrow(list[1].text));
    EXPECT_EQ(1u, list[1].flags);

    index = 0;
    EXPECT_EQ(40u, ChCliNextAvailableMinion(&index));
    EXPECT_EQ(0u, ChCliNextAvailableMinion(&index));
}

TEST_F(ChCliQueryTest, MapBitsPerPair) {
    // A1 has map 3, A2 has maps 3 and 33, B1 has 40; each set one or two words.
    const uint32_t a1[1] = {1u << 3}, a2[2] = {1u << 3, 1u << 1}, b1[2] = {0, 1u << 8};
    const uint32_t counts[kChCliMapBitSets] = {1, 2, 2, 0, 0};
    const uint32_t* const words[kChCliMapBitSets] = {a1, a2, b1, nullptr, nullptr};
    ASSERT_TRUE(ChCliRecvMapBits(counts, words));
    static const struct {
        uint32_t map, bits, alt;
    } kCases[] = {
        {3, 3, 0}, {33, 1, 0}, {40, 0, 2}, {4, 0, 0}, {64, 0, 0}, {kChCliMapIdMax, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(c.bits, ChCliTestMapBits(c.map));
        EXPECT_EQ(c.alt, ChCliTestMapBitsAlt(c.map));
    }
    uint32_t count = 0;
    // Returns set 1, which is A2, as its own words together with their count.
    const uint32_t* a2Words = ChCliGetMapBits(1, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1u << 1, a2Words[1]);
}

TEST_F(ChCliQueryTest, MarkersSkipRemovedOnes) {
    // Labels are encoded strings: each names its own string id.
    const std::wstring labels[3] = {reinterpret_cast<const wchar_t*>(TextEncodeString(1643)),
                                    reinterpret_cast<const wchar_t*>(TextEncodeString(1644)),
                                    reinterpret_cast<const wchar_t*>(TextEncodeString(1645))};
    ASSERT_TRUE(ChCliRecvMarker(1, 1.5f, 2.5f, 3, 4, 5, 6, labels[0].c_str()));
    ASSERT_TRUE(ChCliRecvMarker(2, 0, 0, 0, 0, 0, 0, labels[1].c_str()));
    ASSERT_TRUE(ChCliRecvMarker(3, 7, 8, 1, 2, 3, 4, labels[2].c_str()));
    ASSERT_TRUE(ChCliRecvMarkerRemove(2));

    std::vector<std::pair<uint32_t, std::wstring>> seen;
    uint32_t index = 0;
    ChCliMarkerCopy copy;
    while (ChCliNextMapMarker(&index, &copy))
        seen.emplace_back(copy.number, copy.label);
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::wstring>>{{1, labels[0]}, {3, labels[2]}}), seen);

    ASSERT_EQ(1u, ChCliGetMapMarker(1, &copy));
    EXPECT_EQ(1.5f, copy.x);
    EXPECT_EQ(2.5f, copy.y);
    EXPECT_EQ(3u, copy.plane);
    EXPECT_EQ(4u, copy.state);
    EXPECT_EQ(5u, copy.valueA);
    EXPECT_EQ(6u, copy.valueB);

    // Number 2 was removed, 0 was never added and 200 lies beyond every marker. Filling the copy
    // with 0xAB first shows that each miss writes zeros over the whole struct.
    for (uint32_t number : {2u, 0u, 200u}) {
        SCOPED_TRACE(number);
        memset(&copy, 0xAB, sizeof copy);
        EXPECT_EQ(0u, ChCliGetMapMarker(number, &copy));
        ChCliMarkerCopy zero;
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(0, memcmp(&zero, &copy, sizeof copy));
    }
}

TEST_F(ChCliQueryTest, FocusAndExploredGrid) {
    ASSERT_TRUE(ChCliRecvMapFocus(1.0f, 2.0f, 3));
    uint32_t focus[4];
    ChCliGetMapFocus(focus);
    float x, y;
    // memcpy reads the float bits out of the uint32_t words without breaking aliasing rules. The
    // fourth word is expected to be 0.
    memcpy(&x, &focus[0], 4);
    memcpy(&y, &focus[1], 4);
    EXPECT_EQ(1.0f, x);
    EXPECT_EQ(2.0f, y);
    EXPECT_EQ(3u, focus[2]);
    EXPECT_EQ(0u, focus[3]);

    Context()->exploredWidth = 4;
    Context()->exploredHeight = 5;
    uint32_t w = 0, h = 0;
    ChCliGetExploredGridSize(&w, &h);
    EXPECT_EQ(4u, w);
    EXPECT_EQ(5u, h);
    // The grid returned is the context's own buffer, so the caller sees later changes to it
    // without a copy.
    EXPECT_EQ(Context()->explored.data, ChCliGetExploredGrid());
}

}  // namespace
