/*
 * Checks how the character client's quest messages change the quest log, the completed-quest bits,
 * the active quest, the objectives and the map view, and which events each one broadcasts. SetUp
 * starts ChCliNotices on those events with Decode, which turns each payload into the text after
 * the event code in ChCliHeard's lines; TearDown stops it before the base teardown. Tests compare
 * those lines, the log as Log renders it and the words Bits copies with what each message should
 * leave. Refused messages must log one line naming their handler and leave the state as it was.
 */
#include "ChCliNoticeTestSupport.h"
#include "TextApi.h"
#include <functional>

// The quest log, the completed-quest bits, the objectives and the map reset:
// what each message keeps and what it tells the UI.

namespace {

using Lines = std::vector<std::string>;
using Notices = ChCliNotices;

// A quest's name (its second text) as the server sends it: an encoded string.
const wchar_t* Named() {
    // Kept static so the returned pointer stays valid in every case that uses it; encoded text
    // 1643 serves as a name the log can decode.
    static const std::wstring name = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    return name.c_str();
}

std::string Quest(const ChCliQuestEvent* e) {
    // Renders the event's fields in order with a leading space, so the line reads as "event
    // <code>" followed by these fields.
    return " " + std::to_string(e->quest) + " " + Notices::Float(e->markerX) + " " + Notices::Float(e->markerY) +
           " " + std::to_string(e->plane) + " " + std::to_string(e->reserved) + " " + std::to_string(e->mapId) +
           " " + std::to_string(e->flags);
}

std::string Decode(uint32_t code, uintptr_t payload) {
    switch (code) {
    case kChCliEventQuest.code:
    case kChCliEventQuestDetails.code:
    case kChCliEventQuestMove.code:
    case kChCliEventQuestActivated.code:
    case kChCliEventQuestMarker.code:
        return Quest(reinterpret_cast<const ChCliQuestEvent*>(payload));
    case kChCliEventQuestRemoved.code:
    case kChCliEventObjectiveDone.code:
    case kChCliEventObjectiveText.code:
        // These payloads carry only one word, the id of the quest or objective.
        return Notices::Words(reinterpret_cast<const uint32_t*>(payload), 1);
    case kChCliEventQuestReward.code: {
        auto* n = reinterpret_cast<const ChCliItemNotice*>(payload);
        // The reward line shows the zero field, the count and four item words, or the word null
        // when the count is 0.
        return " " + std::to_string(n->zero) + " " + std::to_string(n->count) + Notices::Words(n->item, 4);
    }
    case kChCliEventObjectiveAdded.code: {
        auto* e = reinterpret_cast<const ChCliObjectiveEvent*>(payload);
        return " " + std::to_string(e->id) + " " + ChCliHeard::Narrow(e->text) + " " + std::to_string(e->flags);
    }
    case kChCliEventMapReset.code:
        // The map reset carries no payload.
        return "";
    }
    // Any other code shows as " ?", so a stray event shows up in the compared lines.
    return " ?";
}

class ChCliQuestTest : public ChCliTest {
protected:
    void SetUp() override {
        ChCliTest::SetUp();
        Notices::Start({kChCliEventQuest.code, kChCliEventQuestDetails.code, kChCliEventQuestMove.code, kChCliEventQuestRemoved.code,
                        kChCliEventQuestActivated.code, kChCliEventQuestMarker.code, kChCliEventQuestReward.code,
                        kChCliEventObjectiveAdded.code, kChCliEventObjectiveDone.code, kChCliEventObjectiveText.code,
                        kChCliEventMapReset.code},
                       Decode);
    }
    void TearDown() override {
        Notices::Stop();
        ChCliTest::TearDown();
    }

    // The quest log as "id:flags:name:details2:marker x:map" entries.
    static std::string Log() {
        // Entries follow the order of the quests table; a null details2 shows as empty, and an
        // unset marker prints as inf.
        std::string out;
        for (const ChCli::CQuest& q : Context()->quests)
            out += (out.empty() ? "" : " ") + std::to_string(q.id) + ":" + std::to_string(q.flags) + ":" +
                   ChCliHeard::Narrow(q.name) + ":" + (q.details2 ? ChCliHeard::Narrow(q.details2) : "") + ":" +
                   Notices::Float(q.markerX) + ":" + std::to_string(q.mapId);
        return out;
    }
    static std::vector<uint32_t> Bits() {
        const Array<uint32_t>& bits = Context()->questBits;
        return std::vector<uint32_t>(bits.begin(), bits.end());
    }
};

}  // namespace

// Each case starts from quests 5 (flags 2, active) and 9 in the log and runs
// its messages; the events, the log and the active quest follow.
TEST_F(ChCliQuestTest, MessagesKeepTheLogAndTellTheUi) {
    static const struct {
        const char* name;
        std::function<void()> run;
        Lines lines;
        std::string log;
        uint32_t active;
    } kCases[] = {
        {"0x52 for a quest not in the log still tells", [] { EXPECT_TRUE(ChCliRecvQuestRemove(7)); },
         {"event 1000014d 7"}, "5:2:five::10:20 9:0:nine::inf:877", 5},
        {"0x52 removing the active quest", [] { EXPECT_TRUE(ChCliRecvQuestRemove(5)); }, {"event 1000014d 5"},
         "9:0:nine::inf:877", 0},
        {"0x4a removing the active quest", [] { EXPECT_TRUE(ChCliRecvQuestDone(5)); }, {"event 1000014d 5"},
         "9:0:nine::inf:877", 0},
        {"0x4a for a quest not in the log", [] { EXPECT_TRUE(ChCliRecvQuestDone(70)); }, {"event 1000014d 70"},
         "5:2:five::10:20 9:0:nine::inf:877", 5},
        {"0x49 on a quest in the log keeps its flags and activates it",
         [] { EXPECT_TRUE(ChCliRecvQuestAdd(9, 1.5f, 2.5f, 3, 44, 0x10, L"nine2", Named(), L"o", 6)); },
         {"event 10000149 9 1.5 2.5 3 0 44 16"}, "5:2:five::10:20 9:0:nine2::1.5:44", 9},
        {"0x49 inserts a new quest with the message's flags",
         [] { EXPECT_TRUE(ChCliRecvQuestAdd(6, 1, 2, 0, 45, 0x12, L"six", L"", L"", 0)); },
         {"event 10000149 6 1 2 0 0 45 18"}, "5:2:five::10:20 6:18:six::1:45 9:0:nine::inf:877", 6},
        {"0x50 keeps the active quest and resets the marker",
         [] { EXPECT_TRUE(ChCliRecvQuestInfo(5, 0x20, L"five2", Named(), L"o", 1)); },
         {"event 10000149 5 inf inf 0 0 877 32"}, "5:32:five2::inf:877 9:0:nine::inf:877", 5},
        {"0x54 before 0x4c changes nothing", [] { EXPECT_TRUE(ChCliRecvQuestDetails2(9, L"late")); }, {},
         "5:2:five::10:20 9:0:nine::inf:877", 5},
        {"0x4c then 0x54",
         [] {
             EXPECT_TRUE(ChCliRecvQuestDetails(9, L"one", L"two"));
             EXPECT_TRUE(ChCliRecvQuestDetails2(9, L"late"));
         },
         {"event 1000014a 9 inf inf 0 0 877 1", "event 1000014a 9 inf inf 0 0 877 1"},
         "5:2:five::10:20 9:1:nine:late:inf:877", 5},
        {"0x4d sets the marker flag", [] { EXPECT_TRUE(ChCliRecvQuestMarker(9, 7, 8, 2, 50)); },
         {"event 1000014f 9 7 8 2 0 50 2"}, "5:2:five::10:20 9:2:nine::7:50", 5},
        {"0x51 on a quest that is not active tells nothing", [] { EXPECT_TRUE(ChCliRecvQuestMove(9, 7, 8, 2, 50)); },
         {}, "5:2:five::10:20 9:0:nine::7:50", 5},
        {"0x51 on the active quest", [] { EXPECT_TRUE(ChCliRecvQuestMove(5, 7, 8, 2, 50)); },
         {"event 1000014c 5 7 8 2 0 50 2"}, "5:2:five::7:50 9:0:nine::inf:877", 5},
        {"0x53 activates", [] { EXPECT_TRUE(ChCliRecvQuestActivate(9, 7, 8, 2, 50)); },
         {"event 1000014e 9 7 8 2 0 50 0"}, "5:2:five::10:20 9:0:nine::7:50", 9},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        ChCliContextReset();
        // Quest 9 comes by 0x50 with flags 0 and no marker, giving inf and map 877 in every
        // expected log. Quest 5 comes by 0x49 with flags 2, which also makes it the active quest.
        ASSERT_TRUE(ChCliRecvQuestInfo(9, 0, L"nine", Named(), L"", 0));
        ASSERT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 1, 20, 2, L"five", L"", L"", 0));
        // Drops the setup's own events, so each case's lines are its own.
        ChCliHeard::Take();
        k.run();
        EXPECT_EQ(k.lines, ChCliHeard::Take());
        EXPECT_EQ(k.log, Log());
        // Removing the active quest, by 0x52 or 0x4a, resets the active quest to 0. Adding a quest
        // or activating one makes it the active quest.
        EXPECT_EQ(k.active, Context()->activeQuest);
    }
}

// Messages for a quest the log does not hold, and 0x50 claiming details,
// are refused with a line naming the handler; nothing changes, nothing is
// told.
TEST_F(ChCliQuestTest, MessagesForMissingQuestsAreRefused) {
    static const struct {
        const char* function;
        std::function<bool()> run;
    } kCases[] = {
        {"ChCliRecvQuestDetails", [] { return ChCliRecvQuestDetails(8, L"a", L"b"); }},
        {"ChCliRecvQuestDetails2", [] { return ChCliRecvQuestDetails2(8, L"a"); }},
        {"ChCliRecvQuestMarker", [] { return ChCliRecvQuestMarker(8, 1, 2, 3, 4); }},
        {"ChCliRecvQuestMove", [] { return ChCliRecvQuestMove(8, 1, 2, 3, 4); }},
        {"ChCliRecvQuestActivate", [] { return ChCliRecvQuestActivate(8, 1, 2, 3, 4); }},
        {"ChCliRecvQuestInfo", [] { return ChCliRecvQuestInfo(5, 3, L"x", L"", L"", 0); }},
        {"ChCliRecvQuestDone", [] { return ChCliRecvQuestDone(kChCliQuestIdMax); }},
        {"ChCliRecvQuestRemove", [] { return ChCliRecvQuestRemove(kChCliQuestIdMax); }},
        {"ChCliRecvQuestRemove", [] { return ChCliRecvQuestRemove(0x7FFFFFFF); }},
        {"ChCliRecvQuestAdd", [] { return ChCliRecvQuestAdd(kChCliQuestIdMax, 1, 2, 3, 4, 0, L"a", L"", L"", 0); }},
        {"ChCliRecvQuestInfo", [] { return ChCliRecvQuestInfo(kChCliQuestIdMax, 0, L"a", L"", L"", 0); }},
        {"ChCliRecvQuestBits", [] {
             // One word more than the largest count the handler takes.
             const uint32_t words[kChCliQuestBitWordsMax + 1] = {1};
             return ChCliRecvQuestBits(kChCliQuestBitWordsMax + 1, words);
         }},
    };
    // Quest 5 becomes active. Quest 33 sets word 1, bit 1 (33 = 32 + 1), so the bits read {0, 2},
    // the state every refused case must leave.
    ASSERT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 1, 20, 2, L"five", L"", L"", 0));
    ASSERT_TRUE(ChCliRecvQuestDone(33));
    const std::string log = Log();
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.function);
        LogWatch watch;
        ChCliHeard::Take();
        EXPECT_FALSE(k.run());
        // The count matches the line's prefix, so exactly one line must name the refusing handler.
        EXPECT_EQ(1, watch.Count((L"ChCliApi: " + std::wstring(k.function, k.function + strlen(k.function)) +
                                  L"(): ").c_str()));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(log, Log());
        EXPECT_EQ(5u, Context()->activeQuest);
        EXPECT_EQ((std::vector<uint32_t>{0, 2}), Bits());
    }
}

// The log's entry decodes the quest's name: 0x49 and 0x50 refuse a name
// that is no encoded string, and an empty one unless the quest's flags
// (the message's for a new quest, the held ones for a known quest) show
// it inside a text of the log's own. Nothing changes, nothing is told.
TEST_F(ChCliQuestTest, NamesTheLogCannotShowAreRefused) {
    // A name that the log's decoder refuses.
    const wchar_t broken[] = {0xFFFF, 0};
    const struct {
        const char* what;
        std::function<bool()> run;
        const wchar_t* line;
    } kCases[] = {
        {"0x49 new quest, empty name", [] { return ChCliRecvQuestAdd(7, 1, 2, 0, 4, 0, L"g", L"", L"", 0); },
         L"ChCliApi: ChCliRecvQuestAdd(): quest 7 name is not a valid encoded string"},
        {"0x49 new quest, plain name", [] { return ChCliRecvQuestAdd(7, 1, 2, 0, 4, 2, L"g", L"Seven", L"", 0); },
         L"ChCliApi: ChCliRecvQuestAdd(): quest 7 name is not a valid encoded string"},
        {"0x49 known quest without the flag, empty name",
         [] { return ChCliRecvQuestAdd(9, 1, 2, 0, 4, 2, L"g", L"", L"", 0); },
         L"ChCliApi: ChCliRecvQuestAdd(): quest 9 name is not a valid encoded string"},
        {"0x50 empty name", [] { return ChCliRecvQuestInfo(7, 0x10, L"g", L"", L"", 0); },
         L"ChCliApi: ChCliRecvQuestInfo(): quest 7 name is not a valid encoded string"},
        {"0x50 broken name", [&] { return ChCliRecvQuestInfo(5, 2, L"g", broken, L"", 0); },
         L"ChCliApi: ChCliRecvQuestInfo(): quest 5 name is not a valid encoded string"},
    };
    // Quest 9 is held with flags 0 and quest 5 with flags 2. So 0x49 for 9 with message flags 2
    // and an empty name is refused, while quest 5 with message flags 0 may keep an empty name.
    ASSERT_TRUE(ChCliRecvQuestInfo(9, 0, L"nine", Named(), L"", 0));
    ASSERT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 1, 20, 2, L"five", L"", L"", 0));
    const std::string log = Log();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch watch;
        ChCliHeard::Take();
        EXPECT_FALSE(c.run());
        EXPECT_EQ(1, watch.Count(c.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(log, Log());
        EXPECT_EQ(5u, Context()->activeQuest);
    }
    // Quest 5 holds the flag: its name may stay empty.
    EXPECT_TRUE(ChCliRecvQuestAdd(5, 10, 20, 1, 20, 0, L"five", L"", L"", 0));
}

// 0x4a sets the quest's bit, growing the words; 0x4b replaces them and keeps
// no trailing zero words.
TEST_F(ChCliQuestTest, CompletedQuestBits) {
    // Quest 70 is word 2, bit 6 (70 = 2 × 32 + 6), so the bits grow to three words.
    EXPECT_TRUE(ChCliRecvQuestDone(70));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 1u << 6}), Bits());
    // Quest 1 sets bit 1 of word 0, which reads 2.
    EXPECT_TRUE(ChCliRecvQuestDone(1));
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1u << 6}), Bits());
    static const struct {
        std::vector<uint32_t> words, kept;
    } kCases[] = {
        {{1, 0, 2, 0, 0}, {1, 0, 2}},
        {{0, 0}, {}},
        {{}, {}},
        {{5}, {5}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.words.size());
        // Each message replaces the whole set, and trailing zero words are dropped, so all-zero
        // input leaves none.
        EXPECT_TRUE(ChCliRecvQuestBits(uint32_t(k.words.size()), k.words.data()));
        EXPECT_EQ(k.kept, Bits());
    }
    // They describe the character, not the map.
    EXPECT_TRUE(ChCliRecvQuestBits(1, std::vector<uint32_t>{9}.data()));
    // The context reset clears map state but keeps the bits.
    ChCliContextReset();
    EXPECT_EQ((std::vector<uint32_t>{9}), Bits());
}

TEST_F(ChCliQuestTest, RewardNotice) {
    static const struct {
        uint32_t a, b, c;
        std::string line;
    } kCases[] = {
        {0, 0, 0, "event 10000150 0 0 null"},
        {1, 2, 3, "event 10000150 0 1 4 1 3 2"},
        {0, 0, 7, "event 10000150 0 1 4 0 7 0"},
    };
    // Any nonzero argument yields an item with count 1, whose words are 4, then a, c and b in that
    // order; all zeros give count 0 and no item.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.line);
        EXPECT_TRUE(ChCliRecvQuestReward(k.a, k.b, k.c));
        EXPECT_EQ(Lines{k.line}, ChCliHeard::Take());
    }
}

// Objectives: the first 0xbc of an id wins; 0xbd and 0xbe act and tell only
// for an id present; 0xac empties the objectives and weapon-set names and
// puts the map view back.
TEST_F(ChCliQuestTest, ObjectivesAndTheMapReset) {
    EXPECT_TRUE(ChCliRecvObjectiveAdd(4, 1, L"first"));
    // The second add for id 4 is ignored and tells nothing, so "first" and flags 1 stay.
    EXPECT_TRUE(ChCliRecvObjectiveAdd(4, 8, L"second"));
    EXPECT_TRUE(ChCliRecvObjectiveAdd(2, 0, L"two"));
    EXPECT_EQ((Lines{"event 10000155 4 first 1", "event 10000155 2 two 0"}), ChCliHeard::Take());
    ASSERT_EQ(2u, Context()->objectives.count);
    // Objectives are kept in id order: 2 is stored before 4, though it was added later.
    EXPECT_EQ(2u, Context()->objectives.data[0].id);
    EXPECT_EQ("first", ChCliHeard::Narrow(Context()->objectives.data[1].text));
    EXPECT_EQ(1u, Context()->objectives.data[1].flags);

    EXPECT_TRUE(ChCliRecvObjectiveDone(4));
    // Id 3 is absent, so this and the text change for 3 tell nothing.
    EXPECT_TRUE(ChCliRecvObjectiveDone(3));
    EXPECT_TRUE(ChCliRecvObjectiveText(2, L"renamed"));
    EXPECT_TRUE(ChCliRecvObjectiveText(3, L"none"));
    EXPECT_EQ((Lines{"event 10000156 4", "event 10000157 2"}), ChCliHeard::Take());
    // Marking the objective done adds 2 to its flags: 1 becomes 3.
    EXPECT_EQ(3u, Context()->objectives.data[1].flags);
    EXPECT_EQ("renamed", ChCliHeard::Narrow(Context()->objectives.data[0].text));

    ChCli::CWeaponSet set = {1, nullptr};
    ChCliStrSet(&set.name, L"bow");
    // A named weapon set is added so the reset can be seen emptying it.
    Context()->weaponSets.Add(set);
    Context()->mapView[0] = 5;
    Context()->mapViewWords[1] = 6;
    EXPECT_TRUE(ChCliRecvMapReset());
    EXPECT_EQ((Lines{"event 10000013"}), ChCliHeard::Take());
    EXPECT_EQ(0u, Context()->objectives.count);
    EXPECT_EQ(0u, Context()->weaponSets.count);
    // The map view goes back to infinity, the unset value, and its words go back to zero.
    EXPECT_TRUE(std::isinf(Context()->mapView[0]));
    EXPECT_EQ(0u, Context()->mapViewWords[1]);

    // A map has at most kChCliObjectiveMax objectives.
    for (uint32_t id = 0; id < kChCliObjectiveMax; ++id)
        ASSERT_TRUE(ChCliRecvObjectiveAdd(id, 0, L"o"));
    ChCliHeard::Take();
    LogWatch log;
    // The log line gives the limit as 1024; one more add is refused, tells nothing and leaves the
    // count at the limit.
    EXPECT_FALSE(ChCliRecvObjectiveAdd(kChCliObjectiveMax, 0, L"o"));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvObjectiveAdd(): the map has 1024 objectives already"));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_EQ(kChCliObjectiveMax, Context()->objectives.count);
}
