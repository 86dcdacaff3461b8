/*
 * Exercises the party search window and its parts: the hero and henchman lists, the description
 * box, the party list of advertisements, and the whole window with its pages and buttons. Each
 * test seeds the party client through Deliver, Entry, Ask and Own, fills the fixture's world and
 * s_henchmen, builds a frame with Make or Open, and reads it back through frame messages and row
 * visibility. The search services installed in SetUp hand out henchman ids from s_henchmen and
 * report s_district and s_language, so a test sets these before it makes a frame. Log lines are
 * checked with LogWatch counts. With no game connection, each message meant for the server appears
 * as a dropped-message log line, which Sent counts.
 */
#include "CtlButton.h"
#include "UiCtlTip.h"
#include "CtlDropList.h"
#include "PtTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlEdit.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "GmContext.h"
#include "GmOwners.h"
#include "PrApi.h"
#include "PtSearch.h"
#include "UiGroup.h"
#include <cwchar>

// The party search's hero and henchman pages and the description box over
// the seeded party client and the test's hero pool.
namespace {

using namespace PtTest;

// Henchman ids that the search services enumerate, in this order. SetUp clears the vector, so a
// test fills it before making a henchman list or the window.
std::vector<uint32_t> s_henchmen;
// A party row's code 75 record: {entry id, mask, bits to set, bits to clear}.
struct RequestChangeWords {
    // Passed by address as the message's wparam. The tip test sends {1, 1, 0, ~0u} for entry 1,
    // and after that the request line hides.
    uint32_t id, mask, set, clear;
};
// The own district and language that the search services report. Ad's defaults (district 1,
// language 2) equal these, so an Ad differs from the own entry only where a test overrides them.
// SetUp resets both.
int32_t s_district = 1;
uint32_t s_language = 2;

// The first hook walks s_henchmen with the caller's cursor and advances it. Past the end it
// returns 0, and 0 ends the walk.
const PtSearchServices kSearchServices = {
    [](uint32_t* cursor) { return *cursor < s_henchmen.size() ? s_henchmen[(*cursor)++] : 0u; },
    [] { return s_district; },
    [] { return s_language; },
};

// Makes search frames under the fixture's parent and reads their rows. Its helpers build the party
// client's records the way the server sends them.
class PtSearch : public PtFixture {
protected:
    void SetUp() override {
        // The base fixture comes first, so s_world and the world services already exist when the
        // search services go in.
        PtFixture::SetUp();
        PrInit();  // once per process; the filters read preference flags
        // These statics outlive each test, so every SetUp resets them.
        s_henchmen.clear();
        s_district = 1, s_language = 2;
        PtSearchSetServices(&kSearchServices);
    }
    void TearDown() override {
        // Unhooks the search services before the base fixture tears down the world, which is the
        // reverse of SetUp.
        PtSearchSetServices(nullptr);
        PtFixture::TearDown();
    }

    // Gives the frame a fixed rect and lays it out so that its lists have room. It also records
    // the frame in made, so PtFixture::TearDown destroys it.
    HFrame Make(FrProc proc, int32_t id = 3) {
        HFrame f = FrCreate(parent, 0, id, proc, 0, nullptr);
        FrSetRect(f, {100, 100}, {400, 400});
        FrLayoutAll();
        made.push_back(f);
        return f;
    }
    // The list's view child wraps a content frame. That frame has one child per row, and each
    // child's id is the row's hero, henchman or entry id.
    static HFrame Items(HFrame list) { return CtlViewGetContent(FrGetChild(list, kPtSearchListView)); }
    // Walks the content frame's children from first to next, which yields the row ids in display
    // order.
    static std::vector<uint32_t> Order(HFrame list) {
        std::vector<uint32_t> out;
        HFrame items = Items(list);
        for (HFrame f = FrGetChildByOrder(items, kFrFirstChild, 0); f; f = FrGetChildByOrder(items, kFrNextChild, f))
            out.push_back(uint32_t(FrGetChildId(f)));
        return out;
    }
    // The ids whose rows show the in-party mark.
    static std::vector<uint32_t> Marked(HFrame list) {
        std::vector<uint32_t> out;
        for (uint32_t id : Order(list))
            if (FrIsShown(FrGetChild(CtlFrameListGetItem(Items(list), int32_t(id)), kPtSearchRowInPartyMark)))
                out.push_back(id);
        return out;
    }
    // Broadcasts a nine-word record whose unset words are zero. Its second word, 500 + hero,
    // matches the agent the tests give a hero in the party (HeroOf(7, 12, 507) for hero 7). The
    // code selects which event is sent.
    static void HeroEvent(uint32_t code, uint32_t hero) {
        const uint32_t record[9] = {hero, 500 + hero};
        FrBroadcast(code, uintptr_t(record), 0);
    }
    // The defaults match the own district 1 and language 2, with size 3 and second, flags and key
    // all 0.
    struct Ad {
        uint32_t id, type;
        const wchar_t* text = L"";
        uint32_t district = 1, language = 2, size = 3, second = 0, flags = 0, key = 0;
    };
    // An advertisement as the server sends it.
    static void Entry(const Ad& ad) {
        // The record is zero-filled and sized by the format. Its first four bytes copy the
        // format's first word. Fields 1 to 7 then take id, district, language, size, second, type
        // and flags in that order, field 13 takes the key, field 8 the text, and field 9 the name
        // "Ann", which the whisper and vote test expects to hear.
        const auto& format = PartyMsg::kS1E2;
        std::vector<uint8_t> record(GameMsgRecordSize(format));
        memcpy(record.data(), &format[0], 4);
        const uint32_t words[] = {ad.id, ad.district, ad.language, ad.size, ad.second, ad.type, ad.flags};
        for (uint32_t n = 0; n < std::size(words); ++n)
            memcpy(record.data() + GameMsgFieldOffset(format, n + 1), &words[n], 4);
        memcpy(record.data() + GameMsgFieldOffset(format, 13), &ad.key, 4);
        for (uint32_t field : {8u, 9u}) {
            const wchar_t* text = field == 8 ? ad.text : L"Ann";
            uint8_t* out = record.data() + GameMsgFieldOffset(format, field);
            // The loop uses <= so the terminator is copied too. Each character is stored as a
            // 16-bit unit.
            for (size_t i = 0; i <= wcslen(text); ++i) {
                const uint16_t c = uint16_t(text[i]);
                memcpy(out + 2 * i, &c, 2);
            }
        }
        PyCliOnMsg1E2(record.data(), nullptr);
    }
    // An Ad with the default district, language and size.
    static void Entry(uint32_t id, uint32_t type, const wchar_t* text) { Entry(Ad{id, type, text}); }
    // Removes the advertisement with this id from the party client.
    static void Drop(uint32_t id) { Deliver(PyCliOnMsg1E4, PartyMsg::kS1E4, {id}); }
    // Entry a asks entry b (one of them the own entry).
    static void Ask(uint32_t a, uint32_t b) { Deliver(PyCliOnMsg1E0, PartyMsg::kS1E0, {a, b}); }
    // Sends 1 or 0. The henchman page's add button shows only after Leader(true).
    static void Leader(bool on) { Deliver(PyCliOnMsg1CF, PartyMsg::kS1CF, {on ? 1u : 0u}); }
    // Names the advertisement with this id as the own entry.
    static void Own(uint32_t id) { Deliver(PyCliOnMsg1E3, PartyMsg::kS1E3, {id}); }
    static std::wstring Text(HFrame box) {
        // Prefilled with "x", so a box that writes nothing reads back as "x". An expected L""
        // therefore proves the box wrote an empty string.
        wchar_t text[kPtSearchMessageChars] = L"x";
        FrSend(box, kPtSearchDescGetText, kPtSearchMessageChars, text);
        return text;
    }
    static uint32_t Answer(HFrame f, FrCode<FrNone, uint32_t*> code) {
        // Starts at 99 for the same reason: a frame that does not answer leaves 99.
        uint32_t out = 99;
        FrSend(f, code, {}, &out);
        return out;
    }
};

// Both lists scroll inside the frame border.
TEST_F(PtSearch, ListsStandOnTheFrameBorder) {
    // Each list names the child that must carry the frame border handler and not the panel
    // handler.
    static const struct {
        FrProc proc;
        int32_t view;
    } kLists[] = {{PtSearchHeroListProc, kPtSearchListView}, {PtSearchPartyListProc, 1}};  // the party list's header is child 0
    for (const auto& c : kLists) {
        SCOPED_TRACE(c.view);
        HFrame view = FrGetChild(Make(c.proc), c.view);
        EXPECT_TRUE(FrHasHandler(view, UiFrameBorderProc));
        EXPECT_FALSE(FrHasHandler(view, UiCtlPanelProc));
    }
}

// ---- hero and henchman lists ----

TEST_F(PtSearch, HeroesGroupedByProfessionAndMarkedInParty) {
    // HeroOf takes (id, primary, agent in party). The rows follow primary profession: 6 (1), then
    // 5 and 8 (both 3), then 9 (10). Hero 7 of profession 12 gets no row, and of the listed heroes
    // only 8 has an agent.
    world.heroes = {HeroOf(5, 3), HeroOf(6, 1), HeroOf(7, 12, 507), HeroOf(8, 3, 508), HeroOf(9, 10)};
    HFrame list = Make(PtSearchHeroListProc);
    EXPECT_EQ((std::vector<uint32_t>{6, 5, 8, 9}), Order(list));
    EXPECT_EQ(std::vector<uint32_t>{8}, Marked(list));

    // A hero that joins or leaves the party is marked or unmarked; one the
    // list never held (profession 12 is in the party too) is logged only.
    LogWatch log;
    // Hero 5 joins and hero 8 leaves, so only 5 is marked.
    HeroEvent(0x10000038, 5);
    HeroEvent(0x1000003B, 8);
    EXPECT_EQ(std::vector<uint32_t>{5}, Marked(list));
    // Hero 7 has no row and hero 44 was never in the pool, so each event only logs.
    HeroEvent(0x10000038, 7);
    HeroEvent(0x1000003B, 44);
    EXPECT_EQ(1, log.Count(L"hero 7 is not in the list"));
    EXPECT_EQ(1, log.Count(L"hero 44 is not in the list"));
    EXPECT_EQ(std::vector<uint32_t>{5}, Marked(list));
    // A new hero of the pool gets its row; the own party's change re-marks
    // from the records and logs the unlisted hero in the party.
    world.heroes.push_back(HeroOf(11, 2, 511));
    // The new hero is appended after the existing rows and is not placed by its profession 2.
    HeroEvent(0x10000039, 11);
    EXPECT_EQ((std::vector<uint32_t>{6, 5, 8, 9, 11}), Order(list));
    // The re-mark reads the pool records. Heroes 8 (508) and 11 (511) have agents, so 5 loses the
    // mark it got from the event, and 7 is logged a second time.
    FrBroadcast(kPyCliEventOwnParty.code, 0, 0);
    EXPECT_EQ((std::vector<uint32_t>{8, 11}), Marked(list));
    EXPECT_EQ(2, log.Count(L"hero 7 is not in the list"));
}

// A row for a hero the pool does not hold says so and stays blank.
TEST_F(PtSearch, HeroRowWithoutARecord) {
    world.heroes = {HeroOf(5, 3)};
    LogWatch log;
    // The fifth argument is the hero id, and the pool holds no hero 9.
    HFrame row = FrCreate(parent, 0, 4, PtSearchHeroProc, 9, nullptr);
    made.push_back(row);
    EXPECT_EQ(1, log.Count(L"hero 9 has no record"));
    // The row still builds its label, only without hero text.
    EXPECT_TRUE(FrGetChild(row, kPtSearchRowLabel));
    HFrame known = FrCreate(parent, 0, 5, PtSearchHeroProc, 5, nullptr);
    made.push_back(known);
    EXPECT_EQ(0, log.Count(L"hero 5"));
}

// A henchman's row names it with the character client's encoded name, as
// an encoded argument of text 1222.
TEST_F(PtSearch, HenchmanRowNamesItsAgent) {
    // The fifth argument is the henchman's agent id.
    HFrame row = FrCreate(parent, 0, 4, PtSearchHenchmanProc, 40, nullptr);
    made.push_back(row);
    Array<wchar_t> text;
    FrSend(FrGetChild(row, kPtSearchRowLabel), kCtlTextGetSource, {}, &text);
    const auto* name = reinterpret_cast<const uint16_t*>(UiTestEncodedName(L"Bo"));
    // The expected source is built with the same text encoder from text 1222, the world services'
    // encoded name "Bo", and TextEncodeString(3).
    const uint16_t* want = TextEncodeStringArgs(1222, 10, TextEncodeString(3), 11, name, 0);
    // An empty source is compared as "".
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(want)), std::wstring(text.Count() ? text.Data() : L""));
    text.Free();
}

TEST_F(PtSearch, HenchmenFollowOnlyTheOwnParty) {
    // Party 9 is the own party, with henchman 41. Party 12 is passed own = false.
    s_henchmen = {40, 41, 42};
    Party(9, {{1, 1}}, {}, {41});
    Party(12, {{2, 1}}, {}, {}, false);
    HFrame list = Make(PtSearchHenchmanListProc);
    // Every henchman from the services gets a row in cursor order, but only the own party's
    // henchman is marked.
    EXPECT_EQ((std::vector<uint32_t>{40, 41, 42}), Order(list));
    EXPECT_EQ(std::vector<uint32_t>{41}, Marked(list));
    // Another party's henchman changes nothing.
    AddHenchman(12, 40);
    EXPECT_EQ(std::vector<uint32_t>{41}, Marked(list));
    AddHenchman(9, 42);
    RemoveHenchman(9, 41);
    EXPECT_EQ(std::vector<uint32_t>{42}, Marked(list));
    // A henchman that is no longer available goes; an unknown one is logged.
    LogWatch log;
    const uint32_t gone = 40, unknown = 77;
    // Both broadcasts pass the agent id by address.
    FrBroadcast(kChCliEventMinionGone.code, uintptr_t(&gone), 0);
    FrBroadcast(kChCliEventMinionGone.code, uintptr_t(&unknown), 0);
    EXPECT_EQ((std::vector<uint32_t>{41, 42}), Order(list));
    EXPECT_EQ(1, log.Count(L"henchman 77 is not in the list"));
    const uint32_t back = 40;
    // A henchman that returns is appended after the remaining rows, not put back in its old place.
    FrBroadcast(kChCliEventMinionAvailable.code, uintptr_t(&back), 0);
    EXPECT_EQ((std::vector<uint32_t>{41, 42, 40}), Order(list));
}

TEST_F(PtSearch, SelectionReachesTheParentAndTheRow) {
    // Hero 6 (profession 1) comes before hero 5 (profession 3), so 6 is the first row added.
    world.heroes = {HeroOf(5, 3), HeroOf(6, 1)};
    HFrame list = Make(PtSearchHeroListProc);
    // The first row is selected as it is added.
    EXPECT_EQ(6u, Answer(list, kPtSearchGetSelection));
    FrSendMessage(Items(list), kCtlFrameListSelect.code, 5, 0);
    EXPECT_EQ(5u, Answer(list, kPtSearchGetSelection));
    FrSendMessage(Items(list), kCtlFrameListClearSelection.code, 0, 0);
    EXPECT_EQ(0u, Answer(list, kPtSearchGetSelection));
    std::vector<uintptr_t> told;
    for (const Note& n : notes)
        if (n.frame == list && n.code == kPtSearchNotifyChanged.code)
            told.push_back(n.wparam);
    // Selecting 5 tells the parent 0 and then 5, so a change of selection reports the deselection
    // first. The clear adds the final 0.
    EXPECT_EQ((std::vector<uintptr_t>{6, 0, 5, 0}), told);
}

// ---- description box ----

TEST_F(PtSearch, DescriptionWithoutOwnEntryPicksTheFirstTypeAndClears) {
    HFrame box = Make(PtSearchDescriptionProc);
    // With no own entry, type 1 is the default.
    EXPECT_EQ(1u, Answer(box, kPtSearchDescGetType));
    CtlEditSetText(FrGetChild(box, kPtSearchDescEdit), L"Need healer   ");
    EXPECT_EQ(L"Need healer   ", Text(box));
    // The length leaves out the trailing spaces (11 for "Need healer") while the text keeps them.
    EXPECT_EQ(11u, Answer(box, kPtSearchDescGetLength));
    // Another type stays over a reload without clearing, not over one with.
    FrSend(FrGetChild(box, kPtSearchDescTypes), kCtlDropListSelect, 3);
    EXPECT_EQ(4u, Answer(box, kPtSearchDescGetType));
    FrSend(box, kPtSearchDescReload, 0u);
    EXPECT_EQ(4u, Answer(box, kPtSearchDescGetType));
    EXPECT_EQ(L"Need healer   ", Text(box));
    // A reload with 1 resets the type to 1 and empties the text.
    FrSend(box, kPtSearchDescReload, 1u);
    EXPECT_EQ(1u, Answer(box, kPtSearchDescGetType));
    EXPECT_EQ(L"", Text(box));
}

TEST_F(PtSearch, DescriptionReloadsTheOwnEntry) {
    // The own entry is type 3 with text, and it exists before the box is made, so the box loads it
    // on creation.
    Entry(4, 3, L"Farming run");
    Own(4);
    HFrame box = Make(PtSearchDescriptionProc);
    EXPECT_EQ(L"Farming run", Text(box));
    EXPECT_EQ(3u, Answer(box, kPtSearchDescGetType));
    // Clearing empties the text but keeps the own entry's type 3 rather than resetting to 1.
    FrSend(box, kPtSearchDescReload, 1u);
    EXPECT_EQ(L"", Text(box));
    EXPECT_EQ(3u, Answer(box, kPtSearchDescGetType));
    // A type the server should never send keeps the box's choice.
    LogWatch log;
    // The own entry is delivered again with type 9: the reload takes its text, keeps type 3 and
    // logs.
    Entry(4, 9, L"Odd");
    FrSend(box, kPtSearchDescReload, 0u);
    EXPECT_EQ(L"Odd", Text(box));
    EXPECT_EQ(3u, Answer(box, kPtSearchDescGetType));
    EXPECT_EQ(1, log.Count(L"the own entry has type 9"));
}

// ---- party list ----

class PtSearchParties : public PtSearch {
protected:
    void TearDown() override {
        // PrInit runs once per process, so preference flags would carry into the next test. This
        // resets the all-languages flag 43 and the category flags 38 to 42.
        PrSetFlag(43, 0);
        for (uint32_t flag = 38; flag <= 42; ++flag)
            PrSetFlag(flag, 0);
        PtSearch::TearDown();
    }
    static HFrame Category(HFrame list, uint32_t type) {
        // Child 1 of the party list is the view. Its content holds one category frame per type,
        // with the type as the item id.
        return CtlFrameListGetItem(CtlViewGetContent(FrGetChild(list, 1)), int32_t(type));
    }
    static std::vector<uint32_t> Shown(HFrame list) {
        std::vector<uint32_t> out;
        // Only types 0 to 4 have categories.
        for (uint32_t type = 0; type < 5; ++type)
            if (FrIsShown(Category(list, type)))
                out.push_back(type);
        return out;
    }
    // The category's shown rows in their order.
    static std::vector<uint32_t> Rows(HFrame list, uint32_t type) {
        std::vector<uint32_t> out;
        // Child 1 of a category holds its rows, child 0 its header. Hidden rows are skipped.
        HFrame rows = FrGetChild(Category(list, type), 1);
        for (HFrame f = FrGetChildByOrder(rows, kFrFirstChild, 0); f; f = FrGetChildByOrder(rows, kFrNextChild, f))
            if (FrIsShown(f))
                out.push_back(uint32_t(FrGetChildId(f)));
        return out;
    }
    static HFrame Row(HFrame list, uint32_t type, uint32_t id) {
        return CtlFrameListGetItem(FrGetChild(Category(list, type), 1), int32_t(id));
    }
    static std::wstring Decoded(HFrame f, bool multiLine) {
        // Ticks the text cache first so the text is loaded before it is read. Multi-line controls
        // are read as text, and a header through its name message.
        TextCacheTick(32);
        Array<wchar_t> text;
        if (multiLine)
            CtlTextMlGetText(f, &text);
        else
            FrSend(f, kUiGroupHeaderGetName, {}, &text);
        std::wstring out = text.Count() ? std::wstring(text.Data()) : L"";
        text.Free();
        return out;
    }
    static std::wstring Caption(HFrame list, uint32_t type) { return Decoded(FrGetChild(Category(list, type), 0), false); }
};

TEST_F(PtSearchParties, CategoriesFollowTheirShownRows) {
    // Entries of types 0, 2 and 2 give categories 0 and 2.
    Entry(1, 0, L"");
    Entry(2, 2, L"");
    Entry(5, 2, L"");
    HFrame list = Make(PtSearchPartyListProc);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), Shown(list));
    EXPECT_EQ(1u, Answer(list, kPtSearchGetSelection));  // the first row by type, without a word to the page
    EXPECT_TRUE(NotesWith(kPtSearchNotifyChanged.code).empty());
    // Type 2 stays shown while entry 5 is left in it.
    Drop(2);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), Shown(list));
    Drop(5);
    EXPECT_EQ(std::vector<uint32_t>{0}, Shown(list));
    Entry(3, 4, L"");
    EXPECT_EQ((std::vector<uint32_t>{0, 4}), Shown(list));
    // A type the board does not know is left out with a line.
    LogWatch log;
    // Type 7 is outside categories 0 to 4.
    Entry(8, 7, L"");
    EXPECT_EQ(1, log.Count(L"entry 8 has type 7"));
    EXPECT_EQ((std::vector<uint32_t>{0, 4}), Shown(list));
    // Across these tests, the caption of category 0 is text 57884 when no row is hidden by
    // language and 57885 when one is.
    EXPECT_EQ(L"T57884", Caption(list, 0));
}

TEST_F(PtSearchParties, OtherLanguagesHiddenInTheSecondTerritoryUnlessAsked) {
    // Ad's fields run id, type, text, district, language, size, second, flags, key. Entries 2 and
    // 3 are of language 5 against the own 2, and entry 3 asks the own entry 9.
    world.territory = 2;
    Entry(9, 1, L"");
    Own(9);
    Entry(Ad{1, 0, L"", 1, 2, 3, 0, 0, 1});
    Entry(Ad{2, 0, L"", 1, 5, 3, 0, 0, 2});
    Entry(Ad{3, 0, L"", 1, 5, 3, 0, 0, 3});
    Ask(3, 9);
    HFrame list = Make(PtSearchPartyListProc);
    // Entry 3 shows despite its language because it asks, and it comes before entry 1. Entry 2 is
    // hidden.
    EXPECT_EQ((std::vector<uint32_t>{3, 1}), Rows(list, 0));  // asking parties first
    EXPECT_EQ(L"T57885", Caption(list, 0));
    // Flag 43 is the flag that the all-languages check box sets. A refilter then shows entry 2
    // too.
    PrSetFlag(43, 1);
    FrSend(list, kPtSearchRefilter);
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 2}), Rows(list, 0));
    EXPECT_EQ(L"T57884", Caption(list, 0));
    PrSetFlag(43, 0);
    FrSend(list, kPtSearchRefilter);
    // The request ends: the party of the other language goes from view.
    Deliver(PyCliOnMsg1E1, PartyMsg::kS1E1, {3, 9});
    EXPECT_EQ(std::vector<uint32_t>{1}, Rows(list, 0));
    EXPECT_EQ(L"T57885", Caption(list, 0));
    // Outside the second territory every language shows.
    world.territory = 0;
    FrSend(list, kPtSearchRefilter);
    // With no asking party, the rows follow id order.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), Rows(list, 0));
}

TEST_F(PtSearchParties, OwnTypeChangeMovesTheRowAndAFlagChangeOnlyTheMessage) {
    Entry(9, 1, L"");
    Own(9);
    Entry(1, 0, L"");
    HFrame list = Make(PtSearchPartyListProc);
    EXPECT_EQ(std::vector<uint32_t>{9}, Rows(list, 1));
    // The record is {entry, type, flags}. The own entry moves from category 1 to category 2.
    Deliver(PyCliOnMsg1E7, PartyMsg::kS1E7, {9, 2, 0});
    EXPECT_EQ(std::vector<uint32_t>{9}, Rows(list, 2));
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), Shown(list));
    HFrame row = Row(list, 0, 1);
    HFrame message = FrGetChild(row, 5);
    EXPECT_FALSE(FrIsShown(message));
    // Only entry 1's flags change, so its row stays in category 0 and shows message child 5 with
    // text 57772's neighbour text 64056.
    Deliver(PyCliOnMsg1E7, PartyMsg::kS1E7, {1, 0, 1});
    EXPECT_EQ(row, Row(list, 0, 1));  // the same row, refreshed in place
    EXPECT_TRUE(FrIsShown(message));
    EXPECT_EQ(L"T64056", Decoded(message, true));
}

TEST_F(PtSearchParties, SizeLineByTheRoomLeft) {
    // The own party has 3 players against a limit of 8, which leaves room for 5.
    world.partyLimit = 8;
    Party(30, {{1, 1}, {2, 1}, {3, 1}});
    // Ad{id, type, text, district, language, size, second}: sizes 8, 4, 5, 6 and 5, with entry 4's
    // second word set to 2.
    Entry(Ad{9, 0, L"", 1, 2, 8});
    Own(9);
    Entry(Ad{1, 0, L"", 1, 2, 4});
    Entry(Ad{2, 0, L"", 1, 2, 5});
    Entry(Ad{3, 0, L"", 1, 2, 6});
    Entry(Ad{4, 0, L"", 1, 2, 5, 2});
    HFrame list = Make(PtSearchPartyListProc);
    static const struct {
        uint32_t id;
        const wchar_t* text;
    } kCases[] = {{9, L"T52271"}, {1, L"T52271"}, {2, L"T52272"}, {3, L"T52273"}, {4, L"T57790"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.text, Decoded(FrGetChild(Row(list, 0, c.id), 3), true));
    }
    // The own party grows by one: the window tells the list, and the party
    // that fitted exactly no longer does.
    AddPlayer(30, 4);
    // The list does not see the party change on its own. With room for 4, entry 1 (size 4) now
    // fits exactly and entry 2 (size 5) is over.
    FrSend(list, kPtSearchPartySize, 4u);
    EXPECT_EQ(L"T52273", Decoded(FrGetChild(Row(list, 0, 2), 3), true));
    EXPECT_EQ(L"T52272", Decoded(FrGetChild(Row(list, 0, 1), 3), true));
    EXPECT_EQ(L"T52271", Decoded(FrGetChild(Row(list, 0, 9), 3), true));
}

// Closing a category is remembered in its preference flag.
TEST_F(PtSearchParties, ClosingACategoryKeepsItClosed) {
    // The flag of each type 0 to 4. Type 4 maps to 38.
    static const uint32_t kFlags[] = {39, 40, 41, 42, 38};
    for (uint32_t type = 0; type < 5; ++type)
        EXPECT_EQ(kFlags[type], PtSearchCategoryFlag(type)) << type;
    Entry(1, 3, L"");
    HFrame list = Make(PtSearchPartyListProc);
    HFrame category = Category(list, 3);
    EXPECT_TRUE(FrIsShown(FrGetChild(category, 1)));
    // A header open notification with 0 closes category 3, setting flag 42 and hiding its rows.
    FrNotify(FrGetChild(category, 0), kUiGroupHeaderNotifyOpen, 0);
    EXPECT_EQ(1u, PrGetFlag(42));
    EXPECT_FALSE(FrIsShown(FrGetChild(category, 1)));
    FrDestroy(list);
    // A new list reads flag 42 and starts with the category closed.
    list = Make(PtSearchPartyListProc);
    EXPECT_FALSE(FrIsShown(FrGetChild(Category(list, 3), 1)));
    EXPECT_TRUE(FrIsShown(Category(list, 3))) << "the category itself shows with its header";
}

// ---- window ----

constexpr GmOwnerHooks kNoOwners = {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}};

class PtSearchWindow : public PtSearchParties {
protected:
    // These rows are swapped into the mission table while Open creates the window. maps[5] is the
    // row of the world's default mapId 5.
    ConstMission::CMap maps[6] = {};
    HFrame window = 0;

    void SetUp() override {
        // No-op owner hooks go in before the game context is created. The context holds
        // partySearchTab across openings.
        PtSearchParties::SetUp();
        GmSetOwnerHooks(&kNoOwners);
        GmContextCreate();
    }
    void TearDown() override {
        // The window may already be gone if a test destroyed it.
        if (window && FrIsValid(window))
            FrDestroy(window);
        // Reverse of SetUp: context first, then hooks, then the base fixture.
        GmContextDestroy();
        GmSetOwnerHooks(nullptr);
        PtSearchParties::TearDown();
    }
    HFrame Open() {
        // Destroys a previous window first, so Open can reopen within a test.
        if (window && FrIsValid(window))
            FrDestroy(window);
        // The swap object lives only for this call, covering the window's creation.
        ConstTableSwap<ConstMission::CMap> swap(ConstMissionTable(), maps);
        window = FrCreate(parent, 0, 73, PartySearchProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {600, 500});
        FrLayoutAll();
        return window;
    }
    // The page control is child 13. The result is -1 converted to uint32_t if nothing answers.
    uint32_t Current() const {
        int32_t page = -1;
        FrSend(FrGetChild(window, 13), kCtlPageGetCurrent, {}, &page);
        return uint32_t(page);
    }
    bool TabEnabled(uint32_t page) const {
        uint32_t on = 0;
        FrSend(FrGetChild(window, 13), kCtlPageIsTabEnabled, page, &on);
        return on != 0;
    }
    // Shown and enabled state of a button as "se", "s-" or "--".
    std::string Button(int32_t id) const {
        HFrame b = FrGetChild(window, id);
        // A hidden button is always "--", because enabled counts only when it is shown.
        return std::string(FrIsShown(b) ? "s" : "-") + (FrIsShown(b) && FrIsEnabled(b) ? "e" : "-");
    }
    void Choose(uint32_t page, uint32_t id) {
        // Fetches the page's content frame and notifies it as if its list had selected id.
        HFrame content = 0;
        FrSend(FrGetChild(window, 13), kCtlPageGetFrame, page, &content);
        FrNotify(content, kPtSearchNotifyChanged, id);
    }
    static int Sent(const LogWatch& log, uint32_t id) {
        // Counts the log lines for one message id that was dropped for want of a game connection.
        wchar_t text[64];
        swprintf(text, 64, L"no game connection, message 0x%X dropped", id);
        return log.Count(text);
    }
};

TEST_F(PtSearchWindow, GuildHallTypeDisablesThePartiesAndReopeningKeepsThePage) {
    // Map type 4 on the current map, with the stored tab pointing at the parties page.
    maps[5].type = 4;
    world.heroes = {HeroOf(5, 1)};
    s_henchmen = {40};
    GmGetContext()->partySearchTab = 0;
    Open();
    EXPECT_FALSE(TabEnabled(0));
    // With tab 0 disabled, the window opens on page 1 and writes 1 back into the context.
    EXPECT_EQ(1u, Current());
    EXPECT_EQ(1u, GmGetContext()->partySearchTab);
    HFrame content = 0;
    FrSend(FrGetChild(window, 13), kCtlPageGetFrame, 0, &content);
    EXPECT_EQ(0, FrGetChild(content, 1));  // no party list on the page
    // The player picks the henchmen; the next opening starts there.
    FrNotify(FrGetChild(window, 13), kCtlPageNotifySelected, 2);
    maps[5].type = 0;
    Open();
    EXPECT_TRUE(TabEnabled(0));
    EXPECT_EQ(2u, Current());
}

TEST_F(PtSearchWindow, PartyPageButtons) {
    world.partyLimit = 8;
    // The own party has 3 players against a limit of 8, and the own player is leader with entry
    // 20.
    Party(30, {{1, 1}, {2, 1}, {3, 1}});
    Leader(true);
    Entry(20, 1, L"Mine");
    Own(20);
    // Entry 1 is in district 7 with size 2, and entry 2 is in the own district with size 6 and
    // asks entry 20.
    Entry(Ad{1, 0, L"", 7, 2, 2});
    Entry(Ad{2, 0, L"", 1, 2, 6});
    Ask(2, 20);
    Open();
    EXPECT_EQ(0u, Current());
    // Entry 1 of another district: vote shown but disabled; a request fits.
    Choose(0, 1);
    EXPECT_EQ("s-", Button(9));
    EXPECT_EQ("se", Button(8));
    EXPECT_EQ("se", Button(5));
    EXPECT_EQ("--", Button(0));
    // Entry 2 asked the own party, but 3 + 6 exceed 8.
    Choose(0, 2);
    EXPECT_EQ("se", Button(9));
    EXPECT_EQ("se", Button(3));
    EXPECT_EQ("s-", Button(0));
    EXPECT_EQ("--", Button(5));
    // The own entry: whisper is off for the manager.
    Choose(0, 20);
    EXPECT_EQ("--", Button(9));
    EXPECT_EQ("s-", Button(8));
    TextCacheTick(32);
    Array<wchar_t> status;
    // Child 14 is the status line, showing text 52135 for the own entry.
    CtlTextGetDisplayText(FrGetChild(window, 14), &status);
    EXPECT_EQ(std::wstring(L"T52135"), status.Count() ? status.Data() : L"");
    status.Free();
}

TEST_F(PtSearchWindow, SameMessageWithAnotherTypeSendsOnlyTheType) {
    Party(30, {{1, 1}});
    Leader(true);
    Entry(20, 1, L"Hi");
    Own(20);
    Open();
    // Child 12 is the description box. It loads the own entry's text when the window opens.
    HFrame box = FrGetChild(window, 12);
    EXPECT_TRUE(FrIsShown(box));
    EXPECT_EQ(L"Hi", Text(box));
    LogWatch log;
    // The text is unchanged and only the type moves to 4, so one 0xB5 message goes out and no
    // 0xB1.
    FrSend(FrGetChild(box, kPtSearchDescTypes), kCtlDropListSelect, 3);
    FrNotify(box, kPtSearchNotifyChanged, 4u);
    EXPECT_EQ(1, Sent(log, 0xB5));
    EXPECT_EQ(0, Sent(log, 0xB1));
    // A new text posts the entry anew.
    CtlEditSetText(FrGetChild(box, kPtSearchDescEdit), L"Hello");
    // With new text, activation sends 0xB1, and nothing more of 0xB5 is sent.
    FrNotify(box, kPtSearchNotifyActivated);
    EXPECT_EQ(1, Sent(log, 0xB1));
    EXPECT_EQ(1, Sent(log, 0xB5));
}

TEST_F(PtSearchWindow, HeroAndHenchmanPages) {
    // Hero 5 is out of the party, and hero 6 is in it with agent 506. Leader is false.
    world.heroes = {HeroOf(5, 1), HeroOf(6, 2, 506)};
    s_henchmen = {40};
    Party(30, {{1, 1}});
    Leader(false);
    Open();
    FrNotify(FrGetChild(window, 13), kCtlPageNotifySelected, 1);
    EXPECT_EQ(1u, GmGetContext()->partySearchTab);
    Choose(1, 5);
    // For a hero out of the party button 1 is enabled, and for one in it button 6 is.
    EXPECT_EQ("se", Button(1));
    EXPECT_EQ("s-", Button(6));
    Choose(1, 6);
    EXPECT_EQ("s-", Button(1));
    EXPECT_EQ("se", Button(6));
    // A double click presses the enabled one of add and dismiss.
    HFrame heroes = 0;
    FrSend(FrGetChild(window, 13), kCtlPageGetFrame, 1, &heroes);
    // Hero 6 is still chosen, so the double click presses button 6 and records "kick hero 6".
    FrNotify(heroes, kPtSearchNotifyActivated);
    EXPECT_EQ(std::vector<std::string>{"kick hero 6"}, world.calls);
    // Henchmen are the manager's to add.
    FrNotify(FrGetChild(window, 13), kCtlPageNotifySelected, 2);
    Choose(2, 40);
    // Button 2 stays hidden until Leader(true). Its click sends message 0xA6, which is dropped
    // here.
    EXPECT_EQ("--", Button(2));
    Leader(true);
    EXPECT_EQ("se", Button(2));
    LogWatch log;
    FrSend(FrGetChild(window, 2), kCtlBtnClick);
    EXPECT_EQ(1, Sent(log, 0xA6));
}

// Each broadcast heard as (code, name), cleared by the test before use.
std::vector<std::pair<uint32_t, std::wstring>> s_heard;
void Hear(uint32_t code, uintptr_t w, uintptr_t) {
    // One code passes the name itself as wparam. The other passes a pointer to words whose second
    // word is the name pointer.
    const wchar_t* name = code == 0x10000090 ? reinterpret_cast<const wchar_t*>(w)
                                             : reinterpret_cast<const wchar_t*>(reinterpret_cast<const uintptr_t*>(w)[1]);
    s_heard.push_back({code, name});
}

TEST_F(PtSearchWindow, WhisperAndVoteNameTheAdvertiser) {
    Party(30, {{1, 1}});
    // Entry 1 is the only row, so it is chosen when the window opens.
    Entry(1, 0, L"");
    Open();
    s_heard.clear();
    FrRegisterBroadcast(Hear, 0x10000090);
    FrRegisterBroadcast(Hear, 0x1000006D);
    FrSend(FrGetChild(window, 8), kCtlBtnClick);
    FrSend(FrGetChild(window, 9), kCtlBtnClick);
    FrUnregisterBroadcast(Hear, 0x10000090);
    FrUnregisterBroadcast(Hear, 0x1000006D);
    // Both buttons name the advertiser with "Ann", the name that Entry writes into field 9.
    const std::vector<std::pair<uint32_t, std::wstring>> expected = {{0x10000090, L"Ann"}, {0x1000006D, L"Ann"}};
    EXPECT_EQ(expected, s_heard);
    // The window answers that it is open.
    uint32_t open = 0;
    // The window answers by writing 1 through the pointer passed as wparam.
    FrBroadcast(kPtEvtSearchIsOpen.code, uintptr_t(&open), 0);
    EXPECT_EQ(1u, open);
}

TEST_F(PtSearchParties, TheTipNamesTheRequest) {
    Entry(9, 1, L"");
    Own(9);
    Entry(1, 0, L"Hi");
    // Entries 1 and 9 ask each other.
    Ask(1, 9);
    Ask(9, 1);
    // Style 0x1000 with lparam 1 builds the row of entry 1. Child 2 is the request line.
    HFrame tip = FrCreate(parent, 0x1000, 7, PtSearchPartyProc, 1, nullptr);
    made.push_back(tip);
    FrLayoutAll();
    HFrame line = FrGetChild(tip, 2);
    ASSERT_TRUE(line);
    EXPECT_TRUE(FrIsShown(line));
    TextCacheTick(32);
    Array<wchar_t> text;
    CtlTextGetDisplayText(line, &text);
    EXPECT_EQ(std::wstring(L"T57772"), text.Count() ? text.Data() : L"");
    text.Free();
    EXPECT_EQ(0, FrGetChild(tip, 0)) << "no icon in the tip";
    // Both requests end before the tip's own record message is sent, and then the line hides.
    Deliver(PyCliOnMsg1E1, PartyMsg::kS1E1, {1, 9});
    Deliver(PyCliOnMsg1E1, PartyMsg::kS1E1, {9, 1});
    const RequestChangeWords clear = {1, 1, 0, ~0u};
    FrSendMessage(tip, 75, uintptr_t(&clear), 0);
    EXPECT_FALSE(FrIsShown(line));
}

TEST_F(PtSearchWindow, AllLanguagesCheckBoxInTheSecondTerritory) {
    Entry(Ad{1, 0, L"", 1, 5});
    Open();
    HFrame check = FrGetChild(window, 10);
    // Child 10, the check box, is hidden outside territory 2.
    EXPECT_FALSE(FrIsShown(check));
    // Open would also destroy the window. Here it is already invalid, so Open skips the destroy.
    FrDestroy(window);
    world.territory = 2;
    Open();
    EXPECT_TRUE(FrIsShown(check = FrGetChild(window, 10)));
    HFrame content = 0;
    FrSend(FrGetChild(window, 13), kCtlPageGetFrame, 0, &content);
    // Entry 1 is of language 5, so no category shows.
    EXPECT_EQ(std::vector<uint32_t>{}, Shown(content));
    // Ticking the box keeps the preference, which lets the party show.
    FrNotify(check, kCtlBtnNotifyChecked);
    // Ticking sets flag 43, and the list shows category 0 without an explicit refilter.
    EXPECT_EQ(1u, PrGetFlag(43));
    EXPECT_EQ(std::vector<uint32_t>{0}, Shown(content));
    uint32_t checked = 0;
    FrSend(check, kCtlBtnGetChecked, {}, &checked);
    EXPECT_EQ(1u, checked);
}

}  // namespace
