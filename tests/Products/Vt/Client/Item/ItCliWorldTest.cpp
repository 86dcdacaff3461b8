#include "ItCliWorldTestSupport.h"
#include "LogWatch.h"
#include "Time.h"

// Item timers, items lying in the world, removal, the market lists, the
// item text table and the messages passed on to the windows.

namespace {

using Events = std::vector<ItCliHeard>;
using Views = std::vector<ItCliViewCall>;

constexpr uint32_t kItem = 5;
constexpr AgentId kAgent = 7;

class ItCliWorld : public ItCliWorldTest {};

// A second timer for the same item takes the first one's place: the view
// is told the old one is gone, the old expiry never comes, and the new one
// keeps its own value and time.
TEST_F(ItCliWorld, ASecondTimerReplacesTheFirst) {
    MakeItem(kItem);
    Enter(kAgent, kItem);
    EXPECT_EQ((Views{{'c', kAgent, kItem}}), TakeViews());
    EXPECT_EQ(kAgent, Item(kItem)->agent);

    Timer(kItem, 11, 2.0f);
    ASSERT_TRUE(HasTimer(kItem));
    EXPECT_EQ(11u, ItCliTimerFind(Context(), kItem)->value);
    EXPECT_EQ(Views{}, TakeViews());

    Timer(kItem, 12, 3.0f);
    EXPECT_EQ((Views{{'t', kAgent, 0}}), TakeViews());
    ASSERT_TRUE(HasTimer(kItem));
    EXPECT_EQ(12u, ItCliTimerFind(Context(), kItem)->value);

    AgWorldAdvance(kAgWorldServer, 2999);
    EXPECT_EQ(Views{}, TakeViews());
    EXPECT_TRUE(HasTimer(kItem));
    AgWorldAdvance(kAgWorldServer, 1);
    EXPECT_EQ((Views{{'t', kAgent, 0}}), TakeViews());
    EXPECT_FALSE(HasTimer(kItem));
    EXPECT_FALSE(Item(kItem)->state & ItemClient::kStateTimer);
    EXPECT_EQ(nullptr, ItCliTimerFind(Context(), kItem));
}

// The value waits in the timer for the item's agent; an agent that leaves
// takes its view with it, and the item no longer names it.
TEST_F(ItCliWorld, ATimerShowsWhenTheItemsAgentEntersLater) {
    MakeItem(kItem);
    Timer(kItem, 9, 10.0f);
    EXPECT_EQ(Views{}, TakeViews());
    Enter(kAgent, kItem);
    EXPECT_EQ((Views{{'c', kAgent, kItem}, {'t', kAgent, 9}}), TakeViews());
    Leave(kAgent);
    EXPECT_EQ((Views{{'r', kAgent, 0}}), TakeViews());
    EXPECT_EQ(0u, Item(kItem)->agent);
    // Without an agent the expiry tells no view.
    AgWorldAdvance(kAgWorldServer, 10000);
    EXPECT_EQ(Views{}, TakeViews());
    EXPECT_FALSE(HasTimer(kItem));
}

// An agent of an item the client does not hold is logged and gets no view.
TEST_F(ItCliWorld, AnAgentOfAnUnknownItemGetsNoView) {
    LogLines log;
    Enter(kAgent, 40);
    EXPECT_EQ(Views{}, TakeViews());
    EXPECT_EQ(1, log.Count(L"ItCliAgentAppear(7, 40): the item is not known", 2));
    Leave(kAgent);
    EXPECT_EQ((Views{{'r', kAgent, 0}}), TakeViews());
}

// Durations that round to 0 ms expire at once: the value is stored before
// the timer is scheduled, the view hears 0, and no timer is left.
TEST_F(ItCliWorld, ATimerOfNoTimeExpiresAtOnce) {
    AgentId agent = kAgent;
    for (float seconds : {0.0f, -0.0004f, 0.0004f}) {
        SCOPED_TRACE(seconds);
        MakeItem(kItem);
        Enter(++agent, kItem);
        TakeViews();
        Timer(kItem, 4, seconds);
        EXPECT_EQ((Views{{'t', agent, 0}}), TakeViews());
        EXPECT_FALSE(HasTimer(kItem));
        EXPECT_FALSE(Item(kItem)->state & ItemClient::kStateTimer);
        // A later timer starts as usual.
        Timer(kItem, 6, 1.0f);
        EXPECT_TRUE(HasTimer(kItem));
        Leave(agent);
        TakeViews();
        ItCliReset();
    }
}

// 0x15D stops the timer, clears the item's flag 0x2000 and hands its value
// to the item's view.
TEST_F(ItCliWorld, StateMessageCancelsTheTimer) {
    General(kItem, 100, 1, 0x2004);
    Names(kItem);
    Enter(kAgent, kItem);
    Timer(kItem, 3, 5.0f);
    TakeViews();
    ItCliOnMsg15D(ItemMsgRecord(ItemMsgFormat::kRecv15D, {kItem, 0x1234}).Data(), nullptr);
    EXPECT_EQ((Views{{'t', kAgent, 0}, {'s', kAgent, 0x1234}}), TakeViews());
    EXPECT_FALSE(HasTimer(kItem));
    EXPECT_EQ(0x4u, Item(kItem)->appearance.flags);
    // Without a timer: only the state.
    ItCliOnMsg15D(ItemMsgRecord(ItemMsgFormat::kRecv15D, {kItem, 2}).Data(), nullptr);
    EXPECT_EQ((Views{{'s', kAgent, 2}}), TakeViews());
}

// A general update and the item's removal end its timer too.
TEST_F(ItCliWorld, UpdateRemovalAndResetEndTimers) {
    static const struct {
        const char* name;
        void (*end)();
    } kCases[] = {
        {"general update", [] { General(kItem); }},
        {"replace", [] { General(kItem, 100, 1, 0, 0, 0, 0x163); }},
        {"removal", [] { ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, kItem}).Data(), nullptr); }},
        {"reset", [] { ItCliReset(); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeItem(kItem);
        Timer(kItem, 3, 5.0f);
        ASSERT_TRUE(HasTimer(kItem));
        c.end();
        EXPECT_EQ(nullptr, ItCliTimerFind(Context(), kItem));
        EXPECT_EQ(0u, Context()->timers.Count());
        if (Item(kItem))
            EXPECT_FALSE(Item(kItem)->state & ItemClient::kStateTimer);
        AgWorldAdvance(kAgWorldServer, 5000);  // nothing fires on a freed timer
        ItCliReset();
    }
}

// Timer messages the client cannot apply are logged with their arguments
// and change nothing; a running timer stays.
TEST_F(ItCliWorld, BadTimerMessagesAreRefused) {
    MakeItem(kItem);
    General(8);  // no names yet
    Timer(kItem, 2, 4.0f);
    // The line names the routine and its arguments, then what was wrong.
    static const struct {
        const char* name;
        uint32_t item;
        float seconds;
        const wchar_t* routine;
        const wchar_t* what;
    } kCases[] = {
        {"unknown item", 40, 1.0f, L"ItCliOnMsg138(40, 7, 1)", L": the item is not known"},
        {"incomplete item", 8, 1.0f, L"ItCliOnMsg138(8, 7, 1)", L": the item is incomplete"},
        {"not a number", kItem, NAN, L"ItCliOnMsg138(5, 7, ", L": the duration is outside 0 to 4194303 ms"},
        {"too long", kItem, 4194.304f, L"ItCliOnMsg138(5, 7, 4194.3", L": the duration is outside 0 to 4194303 ms"},
        {"negative", kItem, -1.0f, L"ItCliOnMsg138(5, 7, -1)", L": the duration is outside 0 to 4194303 ms"},
        {"infinite", kItem, INFINITY, L"ItCliOnMsg138(5, 7, ", L": the duration is outside 0 to 4194303 ms"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        Timer(c.item, 7, c.seconds);
        EXPECT_EQ(1, log.Count(c.routine, 2));
        EXPECT_EQ(1, log.Count(c.what, 2));
        ASSERT_TRUE(HasTimer(kItem));
        EXPECT_EQ(2u, ItCliTimerFind(Context(), kItem)->value);
        EXPECT_FALSE(Item(8)->state & ItemClient::kStateTimer);
    }
    // A duration close to the largest MathRoundU takes is accepted.
    Timer(kItem, 3, 4194.0f);
    EXPECT_EQ(3u, ItCliTimerFind(Context(), kItem)->value);

    LogLines log;
    ItCliOnMsg15D(ItemMsgRecord(ItemMsgFormat::kRecv15D, {40, 1}).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ItCliOnMsg15D(40, 1): the item is not known", 2));
    EXPECT_TRUE(HasTimer(kItem));
    EXPECT_EQ(Views{}, TakeViews());
}

// 0x161: equal non-zero fields only announce; {0, b} removes b; {a, b}
// removes b and announces a after it.
TEST_F(ItCliWorld, RemovalMessage) {
    static const struct {
        const char* name;
        uint32_t a, b;
        bool removed;
        Events events;
    } kCases[] = {
        {"equal fields", kItem, kItem, false, {{kItCliEventDeleteSame.code, {kItem}}}},
        {"{0, b}", 0, kItem, true, {{kItCliEventItemDeleted.code, {kItem}}}},
        {"{a, b}", 9, kItem, true, {{kItCliEventItemDeleted.code, {kItem}}, {kItCliEventDeleteOther.code, {9}}}},
        {"{a, 0}", 9, 0, false, {{kItCliEventDeleteOther.code, {9}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MakeItem(kItem);
        Take();
        ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {c.a, c.b}).Data(), nullptr);
        EXPECT_EQ(c.events, TakeEvents());
        EXPECT_EQ(Events{}, Take());
        EXPECT_EQ(!c.removed, ItCliItemExists(kItem));
        ItCliReset();
    }
    LogLines log;
    ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, 40}).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ItCliOnMsg161(0, 40): the item is not known", 2));
    EXPECT_EQ(Events{}, TakeEvents());
}

// An item removed from a bag slot leaves the bag with a removal event, and
// a bag it provided no longer names it.
TEST_F(ItCliWorld, RemovalTakesTheItemOutOfItsBag) {
    MakeInventory(3);
    MakeItem(kItem);
    MakeItem(6, 3);
    AddBag(3, 1, 0, 901, 4, 6);
    Place(3, kItem, 901, 2);
    Take();
    ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, kItem}).Data(), nullptr);
    EXPECT_EQ((Events{{kItCliEventItemRemoved.code, {3, kItem, 0, 2}}}), Take());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), Contents(901));
    ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, 6}).Data(), nullptr);
    EXPECT_EQ(nullptr, Bag(901)->item);
}

// Entries wait until a commit names their list; a commit reports how many
// it moved in, a removal the count before it, a reset 0 for each list.
// The set's own clock, fixed for the test.
struct FixedClock {
    explicit FixedClock(uint64_t fileTime) {
        TimeUseContextClock();
        TimeOverrideSet(0, fileTime);
    }
    ~FixedClock() { TimeUseRealClock(); }
};

// Entries wait for a commit as many as the server sends: past their bound
// each further one is refused with a line, and a commit takes the rest.
TEST_F(ItCliWorld, MarketEntriesStopAtTheirBound) {
    for (uint32_t i = 0; i < kItCliMarketPendingMax; ++i)
        ItCliOnMsg15B(ItemMsgRecord(ItemMsgFormat::kRecv15B, {100 + i, 1, 2, 0}).Data(), nullptr);
    LogWatch log;
    ItCliOnMsg15B(ItemMsgRecord(ItemMsgFormat::kRecv15B, {7, 1, 2, 0}).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ItCliMarketAddEntry(): more than 4096 entries wait for their list"));
    EXPECT_EQ(kItCliMarketPendingMax, Context()->pending.Count());
    ItCliOnMsg15C(ItemMsgRecord(ItemMsgFormat::kRecv15C, {1, 0}).Data(), nullptr);
    EXPECT_EQ((Events{{kItCliEventMarketList.code, {1, kItCliMarketPendingMax}}}), TakeEvents());
    EXPECT_TRUE(Context()->pending.Empty());
}

TEST_F(ItCliWorld, MarketLists) {
    FixedClock clock(0x01DC000000000000ull);
    const uint32_t now = TimeGetUnixSeconds();
    auto add = [](uint32_t item, uint32_t a, uint32_t b, uint32_t age) {
        ItCliOnMsg15B(ItemMsgRecord(ItemMsgFormat::kRecv15B, {item, a, b, age}).Data(), nullptr);
    };
    auto commit = [](uint32_t index, uint32_t value) {
        ItCliOnMsg15C(ItemMsgRecord(ItemMsgFormat::kRecv15C, {index, value}).Data(), nullptr);
    };
    add(10, 1, 2, 60);
    add(11, 3, 4, 0);
    add(12, 5, 6, 5);
    EXPECT_EQ(Events{}, TakeEvents());
    commit(2, 77);
    EXPECT_EQ((Events{{kItCliEventMarketList.code, {2, 3}}}), TakeEvents());
    const ItemClient::CMarketList* list = Context()->market[2];
    ASSERT_TRUE(list);
    EXPECT_EQ(77u, list->value);
    ASSERT_EQ(3u, list->entries.Count());
    EXPECT_EQ(10u, list->entries[0].item);
    EXPECT_EQ(now - 60, list->entries[0].time);  // one minute before it arrived
    EXPECT_EQ(now, list->entries[1].time);
    EXPECT_EQ(2u, list->entries[0].valueB);
    EXPECT_TRUE(Context()->pending.Empty());

    // A removal: the last entry takes the removed one's place.
    MakeItem(10);
    MakeItem(12);
    General(10, 100, 1, 0, 0, 0, 0x163);
    EXPECT_EQ((Events{{kItCliEventMarketList.code, {2, 3}}}), TakeEvents());
    ASSERT_EQ(2u, list->entries.Count());
    EXPECT_EQ(12u, list->entries[0].item);
    General(40, 100, 1, 0, 0, 0, 0x163);  // in no list: nothing
    EXPECT_EQ(Events{}, TakeEvents());

    // A commit with nothing pending empties the list.
    commit(2, 5);
    EXPECT_EQ((Events{{kItCliEventMarketList.code, {2, 0}}}), TakeEvents());
    EXPECT_EQ(0u, list->entries.Count());
    EXPECT_EQ(5u, list->value);

    add(13, 0, 0, 0);
    commit(0, 1);
    TakeEvents();
    ItCliReset();
    EXPECT_EQ((Events{{kItCliEventMarketList.code, {0, 0}}, {kItCliEventMarketList.code, {2, 0}}}), TakeEvents());
    for (const auto* l : Context()->market)
        EXPECT_EQ(nullptr, l);
}

TEST_F(ItCliWorld, ACommitOfAListPastTheSixthIsRefused) {
    ItCliOnMsg15B(ItemMsgRecord(ItemMsgFormat::kRecv15B, {10, 1, 2, 0}).Data(), nullptr);
    LogLines log;
    ItCliOnMsg15C(ItemMsgRecord(ItemMsgFormat::kRecv15C, {6, 9}).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ItCliOnMsg15C(6, 9): there are 6 market lists", 2));
    EXPECT_EQ(Events{}, TakeEvents());
    EXPECT_EQ(1u, Context()->pending.Count());  // still waiting for its list
    for (const auto* l : Context()->market)
        EXPECT_EQ(nullptr, l);
}

// The passed-on messages: each its event and payload, or nothing.
TEST_F(ItCliWorld, PassedOnMessagesBecomeEvents) {
    using namespace ItemMsgFormat;
    static const struct {
        const char* name;
        uint32_t (*call)();
        Events events;
    } kCases[] = {
        {"139", [] { return ItCliOnMsg139(ItemMsgRecord(kRecv139, {42}).Data(), nullptr); }, {{kItCliEventBookClosed.code, {42}}}},
        {"13A", [] { return ItCliOnMsg13A(ItemMsgRecord(kRecv13A, {1, 2}).Data(), nullptr); },
         {{kItCliEventBookOpened.code, {1, 2}}}},
        {"13F kind 3", [] { return ItCliOnMsg13F(ItemMsgRecord(kRecv13F, {3, 77}).Data(), nullptr); },
         {{kItCliEventWeaponSetRefused.code, {0, 77}}}},
        {"13F kind 2", [] { return ItCliOnMsg13F(ItemMsgRecord(kRecv13F, {2, 77}).Data(), nullptr); }, {}},
        {"140", [] { return ItCliOnMsg140(ItemMsgRecord(kRecv140, {1, 2, 3}).Data(), nullptr); }, {}},
        {"158", [] { return ItCliOnMsg158(ItemMsgRecord(kRecv158, {9, 8, 7}).Data(), nullptr); },
         {{kItCliEventSkillTome.code, {9, 8, 7}}}},
        {"15F equal", [] { return ItCliOnMsg15F(ItemMsgRecord(kRecv15F, {6, 6}).Data(), nullptr); },
         {{kItCliEventItemReplaced.code, {6}}}},
        {"15F unequal", [] { return ItCliOnMsg15F(ItemMsgRecord(kRecv15F, {6, 5}).Data(), nullptr); }, {}},
        {"15F zero", [] { return ItCliOnMsg15F(ItemMsgRecord(kRecv15F, {0, 0}).Data(), nullptr); }, {}},
        {"167 with two words",
         [] {
             ItemMsgRecord r(kRecv167, {3, 0x10002});
             r.Group(3, 1, {7, 8});
             return ItCliOnMsg167(r.Data(), nullptr);
         },
         {{kItCliEventKitUse.code, {3, 0x10002, 7, 8, 0}}}},
        {"168", [] { return ItCliOnMsg168(ItemMsgRecord(kRecv168).Data(), nullptr); }, {{kItCliEventSalvageClosed.code, {}}}},
        {"169", [] { return ItCliOnMsg169(ItemMsgRecord(kRecv169).Data(), nullptr); }, {{kItCliEventKitUnread.code, {}}}},
        {"16A", [] { return ItCliOnMsg16A(ItemMsgRecord(kRecv16A).Data(), nullptr); }, {{kItCliEventKitConfirm.code, {}}}},
        {"16B", [] { return ItCliOnMsg16B(ItemMsgRecord(kRecv16B, {200}).Data(), nullptr); },
         {{kItCliEventKitConfirmValue.code, {200}}}},
        {"16D", [] { return ItCliOnMsg16D(ItemMsgRecord(kRecv16D, {1, 0xFFFFFFFF}).Data(), nullptr); },
         {{kItCliEventUpgradeOpened.code, {1, 0xFFFFFFFF}}}},
        {"16E with three words",
         [] {
             ItemMsgRecord r(kRecv16E, {4, 9});
             r.Group(3, 1, {1, 2, 3});
             return ItCliOnMsg16E(r.Data(), nullptr);
         },
         {{kItCliEventUpgradeResult.code, {4, 9, 1, 2, 3}}}},
        {"16F", [] { return ItCliOnMsg16F(ItemMsgRecord(kRecv16F).Data(), nullptr); }, {{kItCliEventUpgradeClosed.code, {}}}},
        {"170", [] { return ItCliOnMsg170(ItemMsgRecord(kRecv170).Data(), nullptr); }, {{kItCliEventUpgradeUnread.code, {}}}},
        {"171", [] { return ItCliOnMsg171(ItemMsgRecord(kRecv171, {5}).Data(), nullptr); }, {{kItCliEventUpgradeUnreadValue.code, {5}}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1u, c.call());
        EXPECT_EQ(c.events, TakeEvents());
    }
}

TEST_F(ItCliWorld, LinkMessageReachesTheViews) {
    ItCliOnMsg16C(ItemMsgRecord(ItemMsgFormat::kRecv16C, {3, 12}).Data(), nullptr);
    EXPECT_EQ((Views{{'l', 3, 12}}), TakeViews());
}

std::wstring Wide(const uint16_t* text) {
    std::wstring w;
    for (; text && *text; ++text)
        w += wchar_t(*text);
    return w;
}

// Cells of the item text table by an item's book row and a column; rows
// and cells grow as messages name them.
TEST_F(ItCliWorld, ItemTextTable) {
    const uint16_t* a = TextEncodeString(11);
    const uint16_t* b = TextEncodeString(12);
    std::vector<uint16_t> ka(a, a + Wide(a).size() + 1), kb(b, b + Wide(b).size() + 1);
    ItemMsgRecord cell(ItemMsgFormat::kRecv13B, {4, 2});
    cell.Text(3, ka.data()).Text(5, kb.data());
    ItCliOnMsg13B(cell.Data(), nullptr);

    General(kItem);
    Names(kItem, 1, {(647u << 20) | 4});  // book row 4
    General(6);
    Names(6);  // no book: row 33
    const uint16_t* texts[4] = {};
    EXPECT_EQ(1u, ItCliGetItemText(kItem, 2, texts));
    EXPECT_EQ(Wide(ka.data()), Wide(texts[0]));
    EXPECT_EQ(nullptr, texts[1]);
    EXPECT_EQ(Wide(kb.data()), Wide(texts[2]));
    EXPECT_EQ(nullptr, texts[3]);
    EXPECT_NE(ka.data(), texts[0]);  // a copy
    texts[0] = ka.data();
    EXPECT_EQ(0u, ItCliGetItemText(kItem, 3, texts));
    for (const uint16_t* t : texts)
        EXPECT_EQ(nullptr, t);
    // The cells before column 2 were made with it, without texts.
    EXPECT_EQ(1u, ItCliGetItemText(kItem, 1, texts));
    for (const uint16_t* t : texts)
        EXPECT_EQ(nullptr, t);
    EXPECT_EQ(0u, ItCliGetItemText(6, 2, texts));

    // A new message replaces the cell's texts.
    ItemMsgRecord again(ItemMsgFormat::kRecv13B, {4, 2});
    again.Text(6, kb.data());
    ItCliOnMsg13B(again.Data(), nullptr);
    EXPECT_EQ(1u, ItCliGetItemText(kItem, 2, texts));
    EXPECT_EQ(nullptr, texts[0]);
    EXPECT_EQ(Wide(kb.data()), Wide(texts[3]));

    LogLines log;
    ItCliOnMsg13B(ItemMsgRecord(ItemMsgFormat::kRecv13B, {256, 0}).Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ItCliOnMsg13B(256, 0): the row is past the 256 the table keeps", 2));
    const uint16_t bad[] = {0x0001, 0};  // no valid encoded string
    ItemMsgRecord wrong(ItemMsgFormat::kRecv13B, {4, 2});
    wrong.Text(4, bad);
    ItCliOnMsg13B(wrong.Data(), nullptr);
    EXPECT_EQ(1, log.Count(L"ItCliOnMsg13B(4, 2): text 2 is not a valid text", 2));
    EXPECT_EQ(1u, ItCliGetItemText(kItem, 2, texts));
    EXPECT_EQ(Wide(kb.data()), Wide(texts[3]));
}

}  // namespace
