/*
 * Tests the handlers for incoming dialog and service messages. List messages append values to the
 * context's entries and costs; closing messages publish them in an event and empty them; dialog
 * messages publish a head of kind, speaker agent, value and fresh flag, followed by a record
 * chosen by the kind. ChCliNotices catches the ten event codes the fixture starts it with and
 * calls Decode on each payload, so an expected line is "event <code>" followed by the decoded
 * words. The shared dialog state is cleared before and after each test.
 */
#include "ChCliNoticeTestSupport.h"
#include "TextApi.h"
#include <functional>

// Dialog and service windows: the entry and cost lists that their closing
// messages hand on and empty, the speaker and the fresh flag.

namespace {

using Lines = std::vector<std::string>;
using Notices = ChCliNotices;
using Words = std::vector<uint32_t>;

// Prints the four head words each after a space; Decode's other branches append their words after
// it.
std::string Head(const ChCliDialogHead& h) {
    return " " + std::to_string(h.kind) + " " + std::to_string(h.agent) + " " + std::to_string(h.value) + " " +
           std::to_string(h.fresh);
}

// Dialog events carry their kind's words after the head; the kind tells
// which record it is (the tests use kinds 14-16 for words, 4 arrays, 5
// entries, 6 texts, 10 pairs, 12 and 13 options; others the head alone).
std::string DecodeDialog(const ChCliDialogHead* h) {
    switch (h->kind) {
    case 14:
    case 15:
    case 16:
    case 12:
    case 13: {
        // These kinds always print three words, so a record that fills fewer shows zeros after the
        // head, as in "16 7 44 0 | 0 0 0".
        auto* e = reinterpret_cast<const ChCliDialogWordsEvent*>(h);
        return Head(e->head) + " |" + Notices::Words(e->words, 3);
    }
    case 4: {
        auto* e = reinterpret_cast<const ChCliDialogArrayEvent*>(h);
        return Head(e->head) + " | " + std::to_string(e->count) + Notices::Words(e->values, e->count);
    }
    case 5: {
        auto* e = reinterpret_cast<const ChCliDialogEntriesEvent*>(h);
        return Head(e->head) + " | " + std::to_string(e->value) + " " + std::to_string(e->count) +
               Notices::Words(e->items, e->count);
    }
    case 6: {
        auto* e = reinterpret_cast<const ChCliDialogTextEvent*>(h);
        return Head(e->head) + " | " + Notices::Float(e->scale) + " " + std::to_string(e->count) +
               Notices::Words(e->items, e->count) + " " + ChCliHeard::Narrow(e->text) + " " +
               std::to_string(e->first);
    }
    // A null pairs pointer prints as "null", telling a missing list apart from one with a count.
    case kChCliDialogPairsKind: {
        auto* e = reinterpret_cast<const ChCliDialogPairsEvent*>(h);
        std::string out = Head(e->head) + " | " + std::to_string(e->count);
        if (!e->pairs)
            return out + " null";
        for (uint32_t i = 0; i < e->count; ++i)
            out += " {" + std::to_string(e->pairs[i].skill) + "," + std::to_string(e->pairs[i].flag) + "}";
        return out;
    }
    }
    return Head(*h);
}

// payload is the event's data as an integer; words views it as plain 32-bit words for events with
// fixed word counts.
std::string Decode(uint32_t code, uintptr_t payload) {
    auto words = reinterpret_cast<const uint32_t*>(payload);
    switch (code) {
    case kChCliEventDialog.code:
        return DecodeDialog(reinterpret_cast<const ChCliDialogHead*>(payload));
    // Entries print only for a nonzero count, so an empty list shows just its value and 0 without
    // reading entries.
    case kChCliEventOfferList.code: {
        auto* e = reinterpret_cast<const ChCliListsEvent*>(payload);
        return " " + std::to_string(e->value) + " " + std::to_string(e->count) +
               (e->count ? Notices::Words(e->entries, e->count) : "");
    }
    // Entries and costs share one count; the costs follow a "/".
    case kChCliEventPriceList.code: {
        auto* e = reinterpret_cast<const ChCliPriceListEvent*>(payload);
        return " " + std::to_string(e->value) + " " + std::to_string(e->count) +
               (e->count ? Notices::Words(e->entries, e->count) + " /" + Notices::Words(e->costs, e->count) : "");
    }
    case kChCliEventUnlockList.code: {
        auto* e = reinterpret_cast<const ChCliUnlockListEvent*>(payload);
        return " " + std::to_string(e->value) + " " + std::to_string(e->entryCount) +
               (e->entryCount ? Notices::Words(e->entries, e->entryCount) : "") + " / " +
               std::to_string(e->costCount) + (e->costCount ? Notices::Words(e->costs, e->costCount) : "");
    }
    // This notice prints its costs before its entries, the reverse of the unlock list.
    case kChCliEventListsNotice.code: {
        auto* e = reinterpret_cast<const ChCliListsNoticeEvent*>(payload);
        return " " + std::to_string(e->costCount) + (e->costCount ? Notices::Words(e->costs, e->costCount) : "") +
               " / " + std::to_string(e->entryCount) +
               (e->entryCount ? Notices::Words(e->entries, e->entryCount) : "");
    }
    case kChCliEventServiceValue.code:
    case kChCliEventTradeValue.code:
        return Notices::Words(words, 2);
    case kChCliEventServiceClose.code:
        return Notices::Words(words, 1);
    case kChCliEventServiceCost.code:
        return Notices::Words(words, 3);
    // Only the first and the thirtieth word of each item are printed.
    case kChCliEventTradeItems.code: {
        auto* e = reinterpret_cast<const ChCliTradeItemsEvent*>(payload);
        std::string out = " " + std::to_string(e->value) + " " + std::to_string(e->count);
        for (uint32_t i = 0; i < e->count; ++i)
            out += " {" + std::to_string(e->items[i].words[0]) + "," + std::to_string(e->items[i].words[29]) + "}";
        return out;
    }
    }
    return " ?";
}

class ChCliDialogTest : public ChCliTest {
protected:
    // The dialog state is cleared before notices start, and TearDown stops them before clearing it
    // again, so no test inherits a speaker or a fresh flag.
    void SetUp() override {
        ChCliTest::SetUp();
        ChCliDialogStateGet() = {};
        Notices::Start({kChCliEventDialog.code, kChCliEventOfferList.code, kChCliEventPriceList.code, kChCliEventUnlockList.code,
                        kChCliEventListsNotice.code, kChCliEventServiceValue.code, kChCliEventTradeValue.code,
                        kChCliEventServiceClose.code, kChCliEventServiceCost.code, kChCliEventTradeItems.code},
                       Decode);
    }
    void TearDown() override {
        Notices::Stop();
        ChCliDialogStateGet() = {};
        ChCliTest::TearDown();
    }
    static Words Entries() { return Words(Context()->entries.begin(), Context()->entries.end()); }
    static Words Costs() { return Words(Context()->costs.begin(), Context()->costs.end()); }
    // A failing ASSERT in these helpers returns from the helper only; the test goes on.
    static void Entry(Words values) { ASSERT_TRUE(ChCliRecvEntryValues(uint32_t(values.size()), values.data())); }
    static void Cost(Words values) { ASSERT_TRUE(ChCliRecvCostValues(uint32_t(values.size()), values.data())); }
};

}  // namespace

// The list messages append in arrival order; a closing message hands the
// lists on and empties them, so the next one finds nothing.
TEST_F(ChCliDialogTest, ListsCollectUntilTheirClosingMessage) {
    // The two entry messages add up to five values; offer list 7 takes all five and offer list 8
    // finds none.
    Entry({1, 2, 3});
    Entry({4, 5});
    EXPECT_TRUE(ChCliRecvOfferList(7));
    EXPECT_TRUE(ChCliRecvOfferList(8));
    EXPECT_EQ((Lines{"event 100000b6 7 5 1 2 3 4 5", "event 100000b6 8 0"}), ChCliHeard::Take());

    const Words sel0 = {9}, sel1 = {10, 11};
    // The first argument picks the list: 0 fills the entries and 3 the costs; the unlock list then
    // publishes and empties both.
    EXPECT_TRUE(ChCliRecvListValues(0, 1, sel0.data()));
    EXPECT_TRUE(ChCliRecvListValues(3, 2, sel1.data()));
    EXPECT_EQ((Words{9}), Entries());
    EXPECT_EQ((Words{10, 11}), Costs());
    EXPECT_TRUE(ChCliRecvUnlockList(2));
    EXPECT_EQ((Lines{"event 100000b8 2 1 9 / 2 10 11"}), ChCliHeard::Take());
    EXPECT_EQ(Words{}, Entries());
    EXPECT_EQ(Words{}, Costs());

    Entry({1, 2});
    Cost({30, 40});
    // The price list needs equal counts, here 2 and 2; the lists notice prints costs before
    // entries.
    EXPECT_TRUE(ChCliRecvPriceList(6));
    Entry({5});
    Cost({50, 60});
    EXPECT_TRUE(ChCliRecvListsNotice());
    EXPECT_EQ((Lines{"event 100000b7 6 2 1 2 / 30 40", "event 10000052 2 50 60 / 1 5"}), ChCliHeard::Take());
    EXPECT_EQ(Words{}, Entries());
    EXPECT_EQ(Words{}, Costs());
}

// Refusals: 0x86 with lists of different lengths, 0xc6 with no entry or a
// text that is no encoded string, and more values than a message or a list
// may hold; nothing is told. A closing message takes the lists it closes
// with it, refused or not; a list message refused leaves them as they were.
TEST_F(ChCliDialogTest, BadListsAreRefused) {
    static const struct {
        const char* name;
        std::function<bool()> run;
        const wchar_t* line;
        Words entries, costs;  // before
        Words entriesAfter, costsAfter;
    } kCases[] = {
        {"0x86 with unequal lists", [] { return ChCliRecvPriceList(1); },
         L"ChCliApi: ChCliRecvPriceList(): 2 entries but 1 costs", {1, 2}, {3}, {}, {}},
        {"0xc6 with an empty entry list", [] { return ChCliRecvDialogText(6, L"hello"); },
         L"ChCliApi: ChCliRecvDialogText(): kind 6 text with an empty entry list", {}, {3}, {}, {3}},
        {"0xc6 with a plain text", [] { return ChCliRecvDialogText(2, L"hello"); },
         L"ChCliApi: ChCliRecvDialogText(): kind 2 text is not a valid encoded string", {1, 2}, {3}, {}, {3}},
        {"0x84 with 17 values", [] { return ChCliRecvEntryValues(17, Words(17, 1).data()); },
         L"ChCliApi: ChCliRecvEntryValues(): 17 values, at most 16", {1, 2}, {3}, {1, 2}, {3}},
        {"0x78 with 33 items", [] { return ChCliRecvTradeItems(1, 33, std::vector<ChCliTradeItem>(33).data()); },
         L"ChCliApi: ChCliRecvTradeItems(): 33 items, at most 32", {1, 2}, {3}, {1, 2}, {3}},
    };
    // A refused closing message still empties what it closes: 0x86 both lists, 0xc6 only the
    // entries. Refused list messages such as 0x84 and 0x78 leave both as they were.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Context()->entries.Clear();
        Context()->costs.Clear();
        for (uint32_t v : k.entries)
            Context()->entries.Add(v);
        for (uint32_t v : k.costs)
            Context()->costs.Add(v);
        // Fresh is set to 1 so the check after each refusal shows that no event carried and
        // cleared it.
        ChCliDialogStateGet() = {5, 1};
        ChCliHeard::Take();
        LogWatch log;
        EXPECT_FALSE(k.run());
        EXPECT_EQ(1, log.Count(k.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
        EXPECT_EQ(k.entriesAfter, Entries());
        EXPECT_EQ(k.costsAfter, Costs());
        EXPECT_EQ(1u, ChCliDialogStateGet().fresh);
    }
    // A list that would pass its bound before its closing message.
    Context()->entries.Clear();
    // Each message adds the 16 values one message allows, so kChCliListMax / 16 messages fill the
    // list to its bound; one more value is refused and the count stays at the bound.
    for (uint32_t i = 0; i < kChCliListMax / 16; ++i)
        Entry(Words(16, i));
    LogWatch log;
    EXPECT_FALSE(ChCliRecvEntryValues(1, Words{1}.data()));
    EXPECT_EQ(1, log.Count(L"ChCliApi: ChCliRecvEntryValues(): the list holds 4096 values"));
    EXPECT_EQ(kChCliListMax, Context()->entries.count);
}

// The speaker message names the speaker and sets the fresh flag; the first
// dialog event carries it and clears it. Messages that send nothing keep it.
TEST_F(ChCliDialogTest, FreshFlagGoesWithTheFirstEventAfterTheSpeaker) {
    // Neither the option of kind 11 nor the pairs of kind 9 publishes, so fresh survives to the
    // first value event, which shows 1; the second shows 0. A byte message prints its byte as the
    // first record word: 200 0 0.
    EXPECT_TRUE(ChCliRecvDialogSpeaker(7));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_TRUE(ChCliRecvDialogOption(11, 1, 2, 3));
    EXPECT_TRUE(ChCliRecvDialogPairs(9));
    EXPECT_EQ(Lines{}, ChCliHeard::Take());
    EXPECT_TRUE(ChCliRecvDialogValue(20, 44));
    EXPECT_TRUE(ChCliRecvDialogValue(20, 45));
    EXPECT_EQ((Lines{"event 100000b3 20 7 44 1", "event 100000b3 20 7 45 0"}), ChCliHeard::Take());
    EXPECT_TRUE(ChCliRecvDialogSpeaker(8));
    EXPECT_TRUE(ChCliRecvDialogByte(14, 200));
    EXPECT_EQ((Lines{"event 100000b3 14 8 0 1 | 200 0 0"}), ChCliHeard::Take());
}

// Each dialog message's record after the four common words.
TEST_F(ChCliDialogTest, DialogRecords) {
    EXPECT_TRUE(ChCliRecvDialogSpeaker(7));
    // Fresh is cleared so every case's head ends in 0.
    ChCliDialogStateGet().fresh = 0;
    const Words values = {5, 6, 7};
    // The text of 0xc6 is an encoded string.
    static const std::wstring hi = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    // shown is the text as the recorder prints it, so expected lines need not spell out the
    // encoded string.
    const std::string shown = ChCliHeard::Narrow(hi.c_str());
    const struct {
        const char* name;
        Words entries;
        std::function<bool()> run;
        Lines lines;
    } kCases[] = {
        {"0xc9 a pair", {}, [] { return ChCliRecvDialogPair(15, 8, 9); }, {"event 100000b3 15 7 0 0 | 8 9 0"}},
        // A page may read the words after the head of any record.
        {"a value alone: zeros after the head", {}, [] { return ChCliRecvDialogValue(16, 44); },
         {"event 100000b3 16 7 44 0 | 0 0 0"}},
        {"0xc8 an array", {}, [&values] { return ChCliRecvDialogArray(4, 33, 3, values.data()); },
         {"event 100000b3 4 7 33 0 | 3 5 6 7"}},
        {"0xcb the entries", {1, 2}, [] { return ChCliRecvDialogEntries(5, 66); },
         {"event 100000b3 5 7 0 0 | 66 2 1 2"}},
        {"0xc6 a text with its first entry apart", {9, 1, 2}, [] { return ChCliRecvDialogText(6, hi.c_str()); },
         {"event 100000b3 6 7 0 0 | 1 2 1 2 " + shown + " 9"}},
        {"0xc6 with one entry", {9}, [] { return ChCliRecvDialogText(6, hi.c_str()); },
         {"event 100000b3 6 7 0 0 | 1 0 " + shown + " 9"}},
        {"0xc6 an empty text is none", {9}, [] { return ChCliRecvDialogText(6, L""); },
         {"event 100000b3 6 7 0 0 | 1 0 (null) 9"}},
        {"0xcc kind 10: pairs by the top bit", {0x80000005u, 6, 0xFFFFFFFFu},
         [] { return ChCliRecvDialogPairs(10); }, {"event 100000b3 10 7 0 0 | 3 {5,1} {6,0} {2147483647,1}"}},
        {"0xcc kind 10 with no entries", {}, [] { return ChCliRecvDialogPairs(10); },
         {"event 100000b3 10 7 0 0 | 0 null"}},
        {"0xcc another kind", {1, 2}, [] { return ChCliRecvDialogPairs(11); }, {}},
        {"0xce kind 12", {}, [] { return ChCliRecvDialogOption(12, 4, 5, 6); }, {"event 100000b3 12 7 0 0 | 4 5 6"}},
        {"0xce kind 13", {}, [] { return ChCliRecvDialogOption(13, 4, 5, 6); }, {"event 100000b3 13 7 0 0 | 4 5 0"}},
        {"0xce kind 11", {}, [] { return ChCliRecvDialogOption(11, 4, 5, 6); }, {}},
    };
    // In the 0xc6 cases the first entry goes out apart at the end and the rest as the list, so {9,
    // 1, 2} prints "2 1 2 ... 9"; an empty text prints "(null)". For 0xcc kind 10 the top bit of
    // each entry is the flag and the low 31 bits the skill: 0xFFFFFFFF becomes {2147483647,1}.
    // Option kind 13 drops its third value and kind 11 publishes nothing.
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Context()->entries.Clear();
        for (uint32_t v : k.entries)
            Context()->entries.Add(v);
        ChCliHeard::Take();
        EXPECT_TRUE(k.run());
        EXPECT_EQ(k.lines, ChCliHeard::Take());
    }
    EXPECT_EQ(Words{}, Entries()) << "0xcc empties the entries whatever its kind";
}

// The merchant (1) and the collector (2) read a text's record, the crafter
// (3) an entry list's and the skill trainer (10) the pairs: any other
// message with one of those kinds is refused with a line, telling no
// window.
TEST_F(ChCliDialogTest, KindsReadAsAnotherMessagesRecordAreRefused) {
    EXPECT_TRUE(ChCliRecvDialogSpeaker(7));
    const Words values = {5, 6, 7};
    static const std::wstring hi = reinterpret_cast<const wchar_t*>(TextEncodeString(1643));
    const struct {
        const char* name;
        std::function<bool()> run;
        const wchar_t* line;
    } kCases[] = {
        {"0xc4 kind 1", [] { return ChCliRecvDialogValue(1, 4); }, L"ChCliRecvDialogValue(): kind 1 is read"},
        {"0xca kind 2", [] { return ChCliRecvDialogByte(2, 4); }, L"ChCliRecvDialogByte(): kind 2 is read"},
        {"0xc9 kind 10", [] { return ChCliRecvDialogPair(10, 4, 5); }, L"ChCliRecvDialogPair(): kind 10 is read"},
        {"0xc8 kind 10", [&values] { return ChCliRecvDialogArray(10, 1, 3, values.data()); },
         L"ChCliRecvDialogArray(): kind 10 is read"},
        {"0xc8 kind 3", [&values] { return ChCliRecvDialogArray(3, 1, 3, values.data()); },
         L"ChCliRecvDialogArray(): kind 3 is read"},
        {"0xcb kind 10", [] { return ChCliRecvDialogEntries(10, 1000); }, L"ChCliRecvDialogEntries(): kind 10 is read"},
        {"0xcb kind 1", [] { return ChCliRecvDialogEntries(1, 1000); }, L"ChCliRecvDialogEntries(): kind 1 is read"},
        {"0xc6 kind 3", [] { return ChCliRecvDialogText(3, hi.c_str()); }, L"ChCliRecvDialogText(): kind 3 is read"},
        {"0xc6 kind 10", [] { return ChCliRecvDialogText(10, hi.c_str()); }, L"ChCliRecvDialogText(): kind 10 is read"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        Context()->entries.Clear();
        // The entries hold 9 before each case, so no refusal comes from an empty list.
        Context()->entries.Add(9);
        ChCliHeard::Take();
        LogWatch log;
        EXPECT_FALSE(k.run());
        EXPECT_EQ(1, log.Count(k.line));
        EXPECT_EQ(Lines{}, ChCliHeard::Take());
    }
    // Each kind's own message still goes through.
    Context()->entries.Clear();
    Context()->entries.Add(9);
    // Kind 1 reads a text and kind 3 an entry list, so these two are accepted and publish one
    // event each.
    EXPECT_TRUE(ChCliRecvDialogText(1, hi.c_str()));
    Context()->entries.Add(8);
    EXPECT_TRUE(ChCliRecvDialogEntries(3, 2));
    EXPECT_EQ(2u, ChCliHeard::Take().size());
}

// The cost notice prints 15 ahead of its two arguments; trade items print words 0 and 29 of each
// item, and zero items with a null pointer are accepted.
TEST_F(ChCliDialogTest, ServiceNotices) {
    std::vector<ChCliTradeItem> items(2);
    items[0].words[0] = 11;
    items[0].words[29] = 12;
    items[1].words[0] = 21;
    items[1].words[29] = 22;
    const struct {
        const char* name;
        std::function<bool()> run;
        std::string line;
    } kCases[] = {
        {"0xc7", [] { return ChCliRecvServiceValue(3, 70000); }, "event 100000b4 3 70000"},
        {"0xcd", [] { return ChCliRecvServiceClose(4); }, "event 100000b9 4"},
        {"0xcf", [] { return ChCliRecvServiceCost(5, 6); }, "event 100000ba 15 5 6"},
        {"0xf8", [] { return ChCliRecvTradeValue(7, 8); }, "event 100000bb 7 8"},
        {"0x78", [&items] { return ChCliRecvTradeItems(9, 2, items.data()); }, "event 100000b5 9 2 {11,12} {21,22}"},
        {"0x78 with no items", [] { return ChCliRecvTradeItems(9, 0, nullptr); }, "event 100000b5 9 0"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(k.run());
        EXPECT_EQ(Lines{k.line}, ChCliHeard::Take());
    }
}
