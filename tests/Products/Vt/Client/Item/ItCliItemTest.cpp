/*
 * Tests how the client's item table reacts to the item messages. Each test builds message records,
 * feeds them to the ItCliOnMsg routines, directly or through the fixture's helpers, and then
 * checks three things: the stored CItem, the events collected by Take() and the download calls
 * recorded in download. Stored names are compared with a separate ItemNameBuilder run through
 * Build, so the client must give the same names the name rules give for the same fields. File
 * requests, the idle callback and notification are checked through the file table in Context(). A
 * refused message must return 1, log one line and leave items, events and downloads unchanged.
 */
#include "ConstItem.h"
#include "ConstTableSwap.h"
#include "ItCliTestSupport.h"
#include "ItemName.h"

// Item records, their names and their model files, as the item messages
// make and change them.

namespace {

// Packs a modifier word with the id shifted up by 20 and the value masked to its low 18 bits. For
// example, ModC(601, 7) is 601 << 20 | 7. A value above 0x3FFFF loses its high bits.
constexpr uint32_t ModC(uint32_t id, uint32_t value) {
    return id << 20 | (value & 0x3FFFF);
}

using Heard = std::vector<ItCliHeard>;
using Calls = std::vector<ItCliDownloadCall>;

// The download call expected when files are requested. The default flags value of 20 is what every
// plain request in these tests expects.
ItCliDownloadCall Request(std::vector<uint32_t> ids, uint32_t flags = 20) {
    return {ItCliDownloadCall::kRequest, std::move(ids), flags};
}

// Copies a zero-terminated 16-bit string into an owned string. A null pointer gives an empty
// string, so a name the client has freed compares as empty.
std::u16string Text(const uint16_t* text) {
    std::u16string s;
    for (; text && *text; ++text)
        s.push_back(char16_t(*text));
    return s;
}

// The names the name rules give the item as the client holds it, built
// apart from the client.
struct Built {
    // The three outputs of ItemNameBuild, copied out of the builder.
    std::u16string full, single, description;
};
// Runs the name rules on the fields the client stored: base name, the given quantity, the
// appearance type, flags and extra, the name argument and the modifiers, with 0 and 255 passed as
// fixed values. The outputs are copied into owned strings before the builder is destroyed.
Built Build(const CItem* item, uint32_t quantity) {
    ItemNameBuilder* b = ItemNameBuilderCreate();
    const uint16_t *full = nullptr, *single = nullptr, *description = nullptr;
    const ItemClient::CItemModel& a = item->appearance;
    ItemNameBuild(b, item->baseName, quantity, a.typeCode, 0, 255, a.flags, a.extra, item->nameArgument,
                  item->modifierCount, item->modifiers, &full, &single, &description);
    Built out{Text(full), Text(single), Text(description)};
    ItemNameBuilderDestroy(b);
    return out;
}

// Adds nothing to ItCliTest; the tests use its helpers, download, idleCallback and idleNow.
class ItCliItem : public ItCliTest {};

TEST_F(ItCliItem, FirstUpdateGrowsTheTableSilentlyAndALaterOneResetsAllButTheArgumentAndThePlace) {
    // On an empty table, item 40 makes the table 41 entries long with ids 0 to 39 empty. A newly
    // made item raises no event.
    General(40, 100, 1);
    EXPECT_EQ(41u, Context()->items.Count());
    for (uint32_t id = 0; id < 40; ++id)
        EXPECT_EQ(nullptr, Item(id)) << id;
    ASSERT_TRUE(Item(40));
    EXPECT_EQ(Heard{}, Take());

    // Gives the item names, an argument of 77, profession 3 and a place in bag 500 slot 2, so the
    // second general update has each kind of state to reset or keep.
    Names(40, 5);
    ItCliOnMsg159(ItemMsgRecord(ItemMsgFormat::kRecv159, {40, 77}).Data(), nullptr);
    ItCliOnMsg15E(ItemMsgRecord(ItemMsgFormat::kRecv15E, {40, 3}).Data(), nullptr);
    MakeInventory(1);
    AddBag(1, 1, 0, 500, 4);
    Place(1, 40, 500, 2);
    CItem* item = Item(40);
    ASSERT_EQ(3u, item->profession);
    ASSERT_TRUE(item->fullName && item->baseName);
    Take();

    // The second update reuses the record. It resets quantity to 1 and profession to 11, frees the
    // names and modifiers and drops the complete state. The argument, bag and slot stay, and
    // exactly one ItemChanged event is raised.
    General(40, 200, 2);
    EXPECT_EQ(item, Item(40));  // the same record
    EXPECT_EQ(1u, item->quantity);
    EXPECT_EQ(11u, item->profession);
    EXPECT_EQ(77u, item->nameArgument);
    EXPECT_EQ(ItemClient::kStateInventory, item->state);  // no longer complete
    EXPECT_EQ(nullptr, item->fullName);
    EXPECT_EQ(nullptr, item->singleName);
    EXPECT_EQ(nullptr, item->baseName);
    EXPECT_EQ(nullptr, item->modifiers);
    EXPECT_EQ(Bag(500), item->holdingBag);
    EXPECT_EQ(2u, item->slot);
    EXPECT_EQ(200u, item->appearance.model);
    EXPECT_EQ(2u, ItCliGetItemModel(40).typeCode);
    EXPECT_EQ((Heard{{kItCliEventItemChanged.code, {40}}}), Take());
}

TEST_F(ItCliItem, ValueFieldIsTheCodePlusOne) {
    static const struct {
        uint32_t value, arg;
        uint16_t code;
        uint8_t storedArg;
    } kCases[] = {{0, 9, 1498, 0}, {1, 9, 0, 9}, {6, 200, 5, 200}, {1499, 1, 1498, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        General(7, 100, 1, 0, c.value, c.arg);
        EXPECT_EQ(c.code, Item(7)->valueCode);
        EXPECT_EQ(c.storedArg, Item(7)->valueArg);
    }
}

TEST_F(ItCliItem, NamesCompleteTheItemSilently) {
    General(3, 100, 1);
    Take();
    // Two modifier words plus 88 as the kind code. The client appends an end word, giving a count
    // of 3.
    Names(3, 4, {ModC(600, 12), ModC(601, 7)}, 88);
    CItem* item = Item(3);
    EXPECT_EQ(Heard{}, Take());
    // Completing an existing item raises no event, unlike a later change.
    EXPECT_TRUE(item->state & ItemClient::kStateComplete);
    EXPECT_EQ(88u, item->kindCode);
    EXPECT_EQ(4u, item->quantity);
    ASSERT_EQ(3u, item->modifierCount);
    EXPECT_EQ(ItemClient::kModifierEnd, item->modifiers[2]);
    EXPECT_EQ(7u, ItCliItemModValue(item, 601, 0));
    // A modifier the item lacks yields the default passed in, here 5.
    EXPECT_EQ(5u, ItCliItemModValue(item, 602, 5));
    Built b = Build(item, 4);
    EXPECT_EQ(b.full, Text(item->fullName));
    EXPECT_EQ(b.single, Text(item->singleName));
}

TEST_F(ItCliItem, QuantityKeepsItsLowSixteenBitsAndRebuildsAllButTheSingleName) {
    MakeItem(9);
    CItem* item = Item(9);
    const uint16_t* single = item->singleName;
    std::u16string singleText = Text(single);
    std::u16string fullBefore = Text(item->fullName);
    Take();
    // Only the low 16 bits of 0x10005 are kept, giving quantity 5.
    ItCliOnMsg13C(ItemMsgRecord(ItemMsgFormat::kRecv13C, {9, 0x10005}).Data(), nullptr);
    EXPECT_EQ(5u, item->quantity);
    // The single name does not depend on quantity, so its buffer is kept. The full name is rebuilt
    // for 5 and must differ from the one built for 1.
    EXPECT_EQ(single, item->singleName);  // the same copy, not rebuilt
    EXPECT_EQ(singleText, Text(item->singleName));
    Built b = Build(item, 5);
    EXPECT_EQ(b.full, Text(item->fullName));
    EXPECT_NE(fullBefore, Text(item->fullName));
    EXPECT_EQ((Heard{{kItCliEventItemChanged.code, {9}}}), Take());
}

TEST_F(ItCliItem, CustomTextAndNameArgument) {
    MakeItem(4);
    Take();
    ItemMsgRecord text(ItemMsgFormat::kRecv13D, {4});
    // The custom text is carried in field 2 of the 13D record.
    text.Text(2, reinterpret_cast<const uint16_t*>(u"Sharp"));
    ItCliOnMsg13D(text.Data(), nullptr);
    EXPECT_STREQ(L"Sharp", Item(4)->customText);
    // A 13D record with no text leaves an empty string, not a null pointer.
    ItCliOnMsg13D(ItemMsgRecord(ItemMsgFormat::kRecv13D, {4}).Data(), nullptr);
    ASSERT_TRUE(Item(4)->customText);
    EXPECT_STREQ(L"", Item(4)->customText);
    ItCliOnMsg159(ItemMsgRecord(ItemMsgFormat::kRecv159, {4, 31}).Data(), nullptr);
    EXPECT_EQ(31u, Item(4)->nameArgument);
    // A 15A record clears the argument back to 0.
    ItCliOnMsg15A(ItemMsgRecord(ItemMsgFormat::kRecv15A, {4}).Data(), nullptr);
    EXPECT_EQ(0u, Item(4)->nameArgument);
    ItCliOnMsg15A(ItemMsgRecord(ItemMsgFormat::kRecv15A, {5}).Data(), nullptr);  // no such item: nothing
    // Two text changes, one argument and one clear give four identical events. The message for
    // unknown item 5 adds none.
    EXPECT_EQ(Heard(4, {kItCliEventItemChanged.code, {4}}), Take());
}

// The custom text travels into the description as a plain text argument:
// a character that would end or split the argument there is refused, and
// the text the item had stays.
TEST_F(ItCliItem, CustomTextWithACharacterAnArgumentCannotCarryIsRefused) {
    // Each case puts a character below U+000A at the start, inside or at the end of the text.
    static const struct {
        const char* name;
        char16_t text[8];
    } kCases[] = {
        {"a 1 inside", u"Sh\x01rp"},
        {"a 9 first", u"\x09Sharp"},
        {"a 2 last", u"Sharp\x02"},
    };
    // Sets "Mine" first so each refusal can be seen keeping the earlier text.
    MakeItem(4);
    ItemMsgRecord kept(ItemMsgFormat::kRecv13D, {4});
    kept.Text(2, reinterpret_cast<const uint16_t*>(u"Mine"));
    ItCliOnMsg13D(kept.Data(), nullptr);
    Take();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ItemMsgRecord text(ItemMsgFormat::kRecv13D, {4});
        text.Text(2, reinterpret_cast<const uint16_t*>(c.text));
        LogLines log;
        // A refused text still returns 1 and raises no event.
        EXPECT_EQ(1u, ItCliOnMsg13D(text.Data(), nullptr));
        EXPECT_EQ(1, log.Count(L"ItCliOnMsg13D(): item 4: the text holds a character below U+000A", 2));
        ASSERT_TRUE(Item(4)->customText);
        EXPECT_STREQ(L"Mine", Item(4)->customText);
        EXPECT_EQ(Heard{}, Take());
    }
}

TEST_F(ItCliItem, ModelFileRequests) {
    // The high bit of the model field asks for the model file. The stored model has the bit
    // cleared: 0x80000000 | 300 is stored as 300.
    const uint32_t kAsk = 0x80000000;
    // A composite item asks for nothing even with the bit set, and adds no file table entry.
    General(1, kAsk | 300, 1, ItemClient::kFlagComposite);
    EXPECT_EQ(Calls{}, download);
    EXPECT_EQ(nullptr, ItCliFileTableFind(&Context()->files, 300));
    EXPECT_EQ(300u, Item(1)->appearance.model);

    // Two items asking for file 301 make a single request, and item 4, without the bit, makes
    // none.
    General(2, kAsk | 301);
    General(3, kAsk | 301);
    General(4, 302);  // not asked for
    EXPECT_EQ((Calls{Request({301})}), download);
    EXPECT_EQ(301u, Item(2)->appearance.model);
    // Without notification nothing waits, and the download system's call
    // makes no event.
    EXPECT_TRUE(Context()->files.waiting.Empty());
    ItCliFileTableOnReady();
    EXPECT_EQ(Heard{}, Take());
    // The ready call marks file 301 ready even though no item was waiting on it.
    EXPECT_EQ(1u, ItCliFileTableFind(&Context()->files, 301)->ready);
}

TEST_F(ItCliItem, FileReadyEventsOnceNotificationIsOn) {
    ItCliEnableFileNotify();
    const uint32_t kAsk = 0x80000000;
    General(1, kAsk | 400);
    General(2, kAsk | 401);
    // File 401 is already in the table for item 2, so item 3 neither requests it nor waits.
    General(3, kAsk | 401);  // known already: queues nothing
    // The first asked item registers an idle callback with flags 2 right after its request. Later
    // requests while it is registered add no second registration.
    EXPECT_EQ((Calls{Request({400}), {ItCliDownloadCall::kCallWhenIdle, {}, 2}, Request({401})}), download);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), std::vector<uint32_t>(Context()->files.waiting.begin(),
                                                                    Context()->files.waiting.end()));
    ASSERT_TRUE(idleCallback);
    // The callback raises one FileReady event per waiting item, in queue order, then empties the
    // queue and clears the registration.
    idleCallback();
    EXPECT_EQ((Heard{{kItCliEventFileReady.code, {1}}, {kItCliEventFileReady.code, {2}}}), Take());
    EXPECT_TRUE(Context()->files.waiting.Empty());
    EXPECT_EQ(0u, Context()->files.callbackRegistered);

    // A callback that runs at once comes before the item is queued: the
    // item waits for the next one.
    idleNow = true;
    download.clear();
    ItCliOnMsg13E(ItemMsgRecord(ItemMsgFormat::kRecv13E, {5, 402}).Data(), nullptr);
    EXPECT_EQ((Calls{Request({402}), {ItCliDownloadCall::kCallWhenIdle, {}, 2}}), download);
    EXPECT_EQ(Heard{}, Take());
    EXPECT_EQ(1u, Context()->files.waiting.Count());

    // A reset takes back a registered callback and turns notification off.
    idleNow = false;
    General(6, kAsk | 403);
    download.clear();
    // Item 6 left a registered callback, so the reset cancels it. It also clears notify and
    // forgets file 403.
    ItCliReset();
    EXPECT_EQ((Calls{{ItCliDownloadCall::kCancel, {}, 0}}), download);
    EXPECT_EQ(0u, Context()->files.notify);
    EXPECT_EQ(nullptr, ItCliFileTableFind(&Context()->files, 403));
}

TEST_F(ItCliItem, BookItemsAskForTheirBookFiles) {
    // Row 2 lists entries 701, 0 and 702 and its own file 703. The zero entry is skipped and the
    // request order is the entries, then the row's own file. Row 1 has only zeros and asks for
    // nothing.
    ConstItem::CBagEntry entries[3] = {{{0, 0, 0, 701}}, {{0, 0, 0, 0}}, {{0, 0, 0, 702}}};
    std::vector<ConstItem::CBagLayout> rows(3, ConstItem::CBagLayout{});
    rows[2] = {2, {0, 0}, 0, 703, entries, entries + 3};
    rows[1] = {1, {0, 0}, 0, 0, entries + 1, entries + 2};  // nothing to ask for
    // The swapped layout table is what modifier 647 indexes into.
    ConstTableSwap books(ConstItemBagLayoutTable(), rows);
    static const struct {
        const char* name;
        uint32_t type;
        std::vector<uint32_t> words;
        Calls calls;
        int logged;
    } kCases[] = {
        {"no book modifier", 43, {ModC(600, 2)}, {}, 0},
        {"row 2", 43, {ModC(647, 2)}, {Request({701, 702, 703})}, 0},
        {"row without files", 43, {ModC(647, 1)}, {}, 0},
        {"none", 43, {ModC(647, 33)}, {}, 0},
        {"past the rows", 43, {ModC(647, 3)}, {}, 1},
        {"past every row", 43, {ModC(647, 40)}, {}, 1},
        {"not a book", 42, {ModC(647, 2)}, {}, 0},
    };
    uint32_t id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        download.clear();
        // Resets between cases, since a file the table already knows is not requested again.
        ItCliReset();  // every case asks afresh
        LogLines log;
        General(id, 100, c.type);
        Names(id, 1, c.words);
        EXPECT_EQ(c.calls, download);
        EXPECT_EQ(c.logged, log.Count(L"ItCliOnMsg164(): item", 2));
        EXPECT_TRUE(Item(id)->state & ItemClient::kStateComplete);
        ++id;
    }
}

TEST_F(ItCliItem, GeneralAndNamesTogether) {
    // A 165 record carries both the general fields and the names. The model field has the ask bit
    // set, so file 500 is requested.
    ItemMsgRecord r(ItemMsgFormat::kRecv165, {12, 0x80000000 | 500, 1, 2, 3, 0, 0, 0, 9, 66, 2});
    r.Text(12, TextEncodeString(5000)).Group(13, 1, {ModC(601, 4)});
    ItCliOnMsg165(r.Data(), nullptr);
    CItem* item = Item(12);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->state & ItemClient::kStateComplete);
    EXPECT_EQ(66u, item->kindCode);
    EXPECT_EQ(2u, item->quantity);
    EXPECT_EQ(4u, ItCliItemModValue(item, 601, 0));
    EXPECT_EQ((ItemClient::CItemModel{500, 1, 2, 3, 9, 0}.model), ItCliGetItemModel(12).model);
    EXPECT_EQ(9u, ItCliGetItemModel(12).extra);
    EXPECT_EQ((Calls{Request({500})}), download);
    // A new item raises no event, but sending the same record again counts as a change to an
    // existing item.
    EXPECT_EQ(Heard{}, Take());  // new: no event
    ItCliOnMsg165(r.Data(), nullptr);
    EXPECT_EQ((Heard{{kItCliEventItemChanged.code, {12}}}), Take());
}

// What the server names that the client cannot hold is logged and changes
// nothing.
TEST_F(ItCliItem, BadItemMessagesAreLoggedAndIgnored) {
    // Item 5 is complete with model 100 and quantity 1. Item 6 has no names, which makes the
    // quantity-before-names case possible.
    MakeItem(5);
    General(6, 100);  // incomplete
    Take();
    const uint32_t count = Context()->items.Count();
    const std::u16string full = Text(Item(5)->fullName);
    ItemMsgRecord endWord(ItemMsgFormat::kRecv164, {5, 0, 3});
    // An end word sent inside the modifier words is refused; the client appends it itself.
    endWord.Text(4, TextEncodeString(5000)).Group(5, 1, {ModC(601, 1), ItemClient::kModifierEnd});
    ItemMsgRecord badName(ItemMsgFormat::kRecv164, {5, 0, 3});
    const uint16_t invalid[] = {0xFFFF, 0};
    badName.Text(4, invalid);
    ItemMsgRecord tooMany(ItemMsgFormat::kRecv164, {5, 0, 3});
    // A word count of 65 is refused.
    tooMany.Text(4, TextEncodeString(5000)).Set(5, 65);
    // Quantity 0 is refused, and so is 0x10000, whose low 16 bits are 0.
    ItemMsgRecord namesQuantityZero(ItemMsgFormat::kRecv164, {5, 0, 0});
    namesQuantityZero.Text(4, TextEncodeString(5000));
    ItemMsgRecord newQuantityWrapped(ItemMsgFormat::kRecv165, {12, 0x80000000 | 500, 1, 2, 3, 0, 0, 0, 9, 66, 0x10000});
    newQuantityWrapped.Text(12, TextEncodeString(5000));
    ItemMsgRecord zeroFile(ItemMsgFormat::kRecv165, {5, 0x80000000, 7, 0, 0, 0, 0, 0, 0, 0, 1});
    zeroFile.Text(12, TextEncodeString(5000));
    // Id kItCliItemIdLimit and id 0 are both outside the accepted range.
    static const ItemMsgRecord kBig(ItemMsgFormat::kRecv162, {kItCliItemIdLimit, 100, 1});
    static const ItemMsgRecord kZero(ItemMsgFormat::kRecv162, {0, 100, 1});
    // The ask bit with a file id of 0 is refused.
    static const ItemMsgRecord kNoFile(ItemMsgFormat::kRecv162, {5, 0x80000000, 7});
    static const ItemMsgRecord kNoFile163(ItemMsgFormat::kRecv163, {5, 0, 7});
    // Id 99 was never made, so every message naming it is refused as unknown.
    static const ItemMsgRecord kNames(ItemMsgFormat::kRecv164, {99, 0, 3});
    static const ItemMsgRecord kQuantity(ItemMsgFormat::kRecv13C, {99, 4});
    static const ItemMsgRecord kQuantityIncomplete(ItemMsgFormat::kRecv13C, {6, 4});
    static const ItemMsgRecord kQuantityZero(ItemMsgFormat::kRecv13C, {5, 0});
    static const ItemMsgRecord kQuantityWrapped(ItemMsgFormat::kRecv13C, {5, 0x10000});
    static const ItemMsgRecord kText(ItemMsgFormat::kRecv13D, {99});
    static const ItemMsgRecord kArg(ItemMsgFormat::kRecv159, {99, 4});
    static const ItemMsgRecord kProfession(ItemMsgFormat::kRecv15E, {99, 4});
    const struct {
        const char* name;
        uint32_t (*routine)(const void*, void*);
        const void* record;
        const wchar_t* line;
    } kCases[] = {
        {"id at the limit", ItCliOnMsg162, kBig.Data(), L"ItCliOnMsg162(): item 1048576 is outside"},
        {"id 0", ItCliOnMsg162, kZero.Data(), L"ItCliOnMsg162(): item 0 is outside"},
        {"no model file", ItCliOnMsg162, kNoFile.Data(), L"ItCliOnMsg162(): FileId=0, type=7"},
        {"no model file, replacing", ItCliOnMsg163, kNoFile163.Data(), L"ItCliOnMsg163(): FileId=0, type=7"},
        {"no model file, with names", ItCliOnMsg165, zeroFile.Data(), L"ItCliOnMsg165(): FileId=0, item name="},
        {"names of no item", ItCliOnMsg164, kNames.Data(), L"ItCliOnMsg164(): item 99 is not known"},
        {"end word sent", ItCliOnMsg164, endWord.Data(), L"ItCliOnMsg164(): item 5: the modifier words carry"},
        {"invalid name", ItCliOnMsg164, badName.Data(), L"ItCliOnMsg164(): item 5: the base name is not"},
        {"too many words", ItCliOnMsg164, tooMany.Data(), L"ItCliOnMsg164(): item 5: 65 modifier words"},
        {"names with quantity 0", ItCliOnMsg164, namesQuantityZero.Data(),
         L"ItCliOnMsg164(): item 5: quantity 0 leaves none"},
        {"new item with quantity 65536", ItCliOnMsg165, newQuantityWrapped.Data(),
         L"ItCliOnMsg165(): item 12: quantity 65536 leaves none"},
        {"quantity of no item", ItCliOnMsg13C, kQuantity.Data(), L"ItCliOnMsg13C(): item 99 is not known"},
        {"quantity before names", ItCliOnMsg13C, kQuantityIncomplete.Data(), L"ItCliOnMsg13C(): item 6 has no names"},
        {"quantity 0", ItCliOnMsg13C, kQuantityZero.Data(), L"ItCliOnMsg13C(): item 5: quantity 0 leaves none"},
        {"quantity 65536", ItCliOnMsg13C, kQuantityWrapped.Data(),
         L"ItCliOnMsg13C(): item 5: quantity 65536 leaves none"},
        {"text of no item", ItCliOnMsg13D, kText.Data(), L"ItCliOnMsg13D(): item 99 is not known"},
        {"argument of no item", ItCliOnMsg159, kArg.Data(), L"ItCliOnMsg159(): item 99 is not known"},
        {"profession of no item", ItCliOnMsg15E, kProfession.Data(), L"ItCliOnMsg15E(): item 99 is not known"},
    };
    // Each refused message must leave the count, events, downloads and item 5's model, quantity,
    // full name and modifier count as they were.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        EXPECT_EQ(1u, c.routine(c.record, nullptr));
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_EQ(count, Context()->items.Count());
        EXPECT_EQ(Heard{}, Take());
        EXPECT_EQ(Calls{}, download);
        ASSERT_TRUE(Item(5));
        EXPECT_EQ(100u, Item(5)->appearance.model);
        EXPECT_EQ(1u, Item(5)->quantity);
        EXPECT_EQ(full, Text(Item(5)->fullName));
        EXPECT_EQ(1u, Item(5)->modifierCount);
    }
}

TEST_F(ItCliItem, TheLargestIdGrowsTheTableToIt) {
    // The largest accepted id, one below the limit, grows the table to exactly kItCliItemIdLimit
    // entries. Only that entry holds an item.
    General(kItCliItemIdLimit - 1);
    EXPECT_EQ(kItCliItemIdLimit, Context()->items.Count());
    EXPECT_TRUE(ItCliItemExists(kItCliItemIdLimit - 1));
    EXPECT_FALSE(ItCliItemExists(kItCliItemIdLimit - 2));
}

TEST_F(ItCliItem, UnknownItemsHaveNoModel) {
    LogLines log;
    // An unknown item yields a zeroed model and one log line.
    ItemClient::CItemModel m = ItCliGetItemModel(33);
    EXPECT_EQ(0u, m.model);
    EXPECT_EQ(0u, m.flags);
    EXPECT_EQ(1, log.Count(L"ItCliGetItemModel(): item 33 is not known", 2));
}

}  // namespace
