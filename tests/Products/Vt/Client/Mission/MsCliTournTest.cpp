/*
 * Tests the map client's tournament handling by feeding server records to the MsCliOnMsg receive
 * routines and then checking tables, registrations, waiting match entries, reminders and list
 * requests through the MsCli getters and the mission context. The MsCliTourn fixture registers
 * Receive for four broadcast codes in SetUp and records each broadcast into the static heard
 * vector, which Codes() and the reminder readers drain or scan. A swapped mission table gives maps
 * 0, 1 and 2 the types 4, 15 and 2, and the context starts on map 2. Helper methods build each
 * message with MsCliRecord from its format array, so a test reads as a sequence of server
 * messages.
 */
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "ConstTournament.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsCliTestSupport.h"
#include "MsnTestSupport.h"
#include "Prop.h"
#include "PyCliLocal.h"
#include "TextApi.h"
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

using namespace MissionMsg;

namespace {

// Tournament messages in their record form, and what the map client
// announced: each broadcast as its code and payload words, in order.
class MsCliTourn : public MsnTest {
protected:
    // One broadcast as heard: its code, the payload words (slot and index for a match list, kind,
    // slot and remaining time for a reminder, none otherwise) and the reminder's text when it has
    // one.
    struct Heard {
        uint32_t code;
        std::vector<uint32_t> words;
        Words text;
    };
    // Static because Receive is a plain callback with no fixture pointer; SetUp and TearDown both
    // clear it, so a test never sees another test's broadcasts.
    static inline std::vector<Heard> heard;
    // Only these four codes are registered and unregistered; a broadcast of any other code is not
    // recorded in heard.
    static constexpr uint32_t kCodes[] = {kMsCliEventTournaments.code, kMsCliEventTournamentList.code, kMsCliEventMatchList.code,
                                          kMsCliEventTournamentReminder.code};
    // Map 0 is of type 4, map 1 of type 15, map 2 of type 2.
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(3);
    // The swap holds these rows as the mission table for the fixture's lifetime; rows is declared
    // before maps, so it is already built when this lambda writes the types and returns it.
    ConstTableSwap<ConstMission::CMap> maps{ConstMissionTable(), [this] {
                                                rows[0].type = 4;
                                                rows[1].type = 15;
                                                rows[2].type = 2;
                                                return rows;
                                            }()};

    // How wparam is read depends on the code: a match list points at two words and a reminder at
    // an MsCliReminderEvent; the other two codes keep words empty. The last argument is unused.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        Heard h = {code, {}, {}};
        if (code == kMsCliEventMatchList.code) {
            const auto* w = reinterpret_cast<const uint32_t*>(wparam);
            h.words = {w[0], w[1]};
        } else if (code == kMsCliEventTournamentReminder.code) {
            const auto* e = reinterpret_cast<const MsCliReminderEvent*>(wparam);
            h.words = {e->kind, e->slot, e->remaining};
            // A reminder without text leaves h.text empty, which LastText then returns.
            if (e->text)
                h.text = WordsOf(e->text);
        }
        heard.push_back(h);
    }
    // The base setup runs first so the mission context exists before mapId is set. Map 2 is of
    // type 2, on which no tournament kind is reminded, so reminders appear only in tests that pick
    // another map.
    void SetUp() override {
        MsnTest::SetUp();
        heard.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
        Context()->mapId = 2;
    }
    // Unregisters before the base teardown, so no broadcast raised while tearing down reaches
    // heard.
    void TearDown() override {
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        heard.clear();
        MsnTest::TearDown();
    }
    // The mission prop slot holds the map client's context; tests read its tournaments state
    // directly.
    static MsCli::CContext* Context() { return static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)); }
    // Returns the codes in arrival order and empties heard, so each call sees only what arrived
    // since the previous call or clear.
    static std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (const Heard& h : heard)
            codes.push_back(h.code);
        heard.clear();
        return codes;
    }

    // A tournament record: f2 kind, f3 name text, f5 the server's clock, f8
    // start, f11-f13 the format, f23 state; the others numbered after
    // their field (f4 = 4 ...) plus base.
    struct Tournament {
        // Written to f1.
        uint32_t slot = 1;
        uint32_t kind = 1;
        uint32_t name = 700;
        uint32_t serverNow = 0;  // 0: the local clock
        uint32_t start = 0;      // seconds after serverNow
        // Written to f12, with first to f11 and second to f13; these defaults match
        // ConstTournamentLabelText(3, 8, 2) in the reminder test.
        uint32_t format = 3;
        uint32_t first = 8, second = 2;
        // Written to f23.
        uint32_t state = 2;
        // Every field not named above holds base plus its number: with 100, f4 holds 104 and f22
        // holds 122.
        uint32_t base = 100;
    };
    // Fields 1 to 23 are first filled with base plus their number and then the named ones are
    // overwritten, so any field the client stores out of place can be recognised by its value.
    static MsCliRecord Record(const uint32_t (&format)[24], const Tournament& t) {
        MsCliRecord r(format);
        for (uint32_t f = 1; f <= 23; ++f)
            r.U32(f, t.base + f);
        // With serverNow 0 the server's clock equals the local one, so the stored clock offset is
        // 0.
        const uint32_t now = t.serverNow ? t.serverNow : TimeGetUnixSeconds();
        // f8 is the start as server time: with serverNow 1000 and start 300 it holds 1300.
        r.U32(1, t.slot).U32(2, t.kind).U32(3, t.name).U32(5, now).U32(8, now + t.start);
        r.U32(11, t.first).U32(12, t.format).U32(13, t.second).U32(23, t.state);
        return r;
    }
    // Each helper builds a temporary record and passes its bytes; the temporary lives until the
    // end of the full expression, so the pointer from Data() stays valid for the whole receive
    // call.
    static void Add(const Tournament& t) { MsCliOnMsg176(Record(k176, t).Data(), nullptr); }
    static void Replace(const Tournament& t) { MsCliOnMsg179(Record(k179, t).Data(), nullptr); }
    static void Begin() { MsCliOnMsg174(MsCliRecord(k174).Data(), nullptr); }
    static void End() { MsCliOnMsg175(MsCliRecord(k175).Data(), nullptr); }
    // Fields not set stay zero apart from the leading code word the record copies from its format.
    static void Remove(uint32_t slot) { MsCliOnMsg177(MsCliRecord(k177).U32(1, slot).Data(), nullptr); }
    static void ClearLists(uint32_t slot) { MsCliOnMsg178(MsCliRecord(k178).U32(1, slot).Data(), nullptr); }
    // Team defaults to L"Team", which passes the client's check for characters below U+000A.
    static void Register(uint32_t slot, uint32_t value, uint32_t status, const std::wstring& team = L"Team") {
        MsCliOnMsg17A(MsCliRecord(k17A).U32(1, slot).U32(2, value).U32(3, status).Text(4, team).Data(), nullptr);
    }
    static void Unregister(uint32_t slot, uint32_t value) {
        MsCliOnMsg17B(MsCliRecord(k17B).U32(1, slot).U32(2, value).Data(), nullptr);
    }
    // A match entry whose fields g5 to g20 hold 5 to 20, and the rest given.
    static void Match(uint32_t g1, const std::wstring& name = L"Name", const std::wstring& tag = L"Tag",
                      uint32_t g4 = 4) {
        // Fields 5 to 20 hold their own numbers, so a field landing in the wrong member shows up
        // as a wrong number.
        MsCliRecord r(k17D);
        for (uint32_t f = 5; f <= 20; ++f)
            r.U32(f, f);
        r.U32(1, g1).Text(2, name).Text(3, tag).U32(4, g4);
        MsCliOnMsg17D(r.Data(), nullptr);
    }
    // Moves the waiting match entries into list index of the tournament at slot, as the tests
    // show.
    static void Attach(uint32_t slot, uint32_t index, uint32_t version) {
        MsCliOnMsg17E(MsCliRecord(k17E).U32(1, slot).U32(2, index).U32(3, version).Data(), nullptr);
    }
    // Walks the shown table with a cursor until MsCliNextTournament returns null; slots come out
    // ascending, e.g. {3, 8}.
    static std::vector<uint32_t> Slots() {
        std::vector<uint32_t> slots;
        uint32_t position = 0;
        while (const MsCliTournament* t = MsCliNextTournament(&position))
            slots.push_back(t->slot);
        return slots;
    }
    // The tests have no game connection, so each list request sent logs this drop line; counting
    // the lines counts the requests, and clearing them keeps later checks apart.
    uint32_t Sent9D() {
        uint32_t n = 0;
        for (const std::wstring& line : lines)
            n += line == L"MsCliSend9D(): no game connection, message 0x9D dropped";
        lines.clear();
        return n;
    }
};

// With base 100 the 23 fields become 22 stored words: f5 becomes the clock offset, f21 comes
// before f20, and the seventh word is serverNow, which f5 and f8 both hold here since start is 0.
TEST_F(MsCliTourn, RecordsKeepTheirFieldsAndTheClockOffset) {
    Tournament t;
    t.slot = 3;
    t.serverNow = TimeGetUnixSeconds() - 40;  // the server's clock lags by 40 s
    Add(t);
    const MsCliTournament* r = MsCliGetTournament(3);
    ASSERT_NE(nullptr, r);
    const uint32_t expected[] = {3,   1,   700, 104, 106, 107, t.serverNow, 109, 110, 8,   3,
                                 2,   114, 115, 116, 117, 118, 119,         121, 120, 122, 2};
    // Checks that the words before clockOffset are exactly the 22 in expected, so the memcmp
    // covers all of them and nothing else.
    ASSERT_EQ(sizeof expected, offsetof(MsCliTournament, clockOffset));
    EXPECT_EQ(0, memcmp(expected, r, sizeof expected));
    // Local clock minus the server's: 40 seconds.
    EXPECT_EQ(40, r->clockOffset);
    EXPECT_EQ(1u, MsCliGetTournamentCount());
    // Slot 2 was never filled and 0xFFFFFFFF is past the table; both give null.
    EXPECT_EQ(nullptr, MsCliGetTournament(2));
    EXPECT_EQ(nullptr, MsCliGetTournament(0xFFFFFFFF));
}

// Between 0x174 and 0x175 the records go into the other table; the readers
// and the list requests keep using the shown one until the end swaps them.
TEST_F(MsCliTourn, RefreshFillsTheOtherTableAndSwapsAtTheEnd) {
    Tournament t;
    t.slot = 2;
    Add(t);
    Register(2, 9, 1);
    // The add and the registration give these two notices in this order.
    EXPECT_EQ((std::vector<uint32_t>{kMsCliEventTournamentList.code, kMsCliEventTournaments.code}), Codes());

    Begin();
    // The refresh frees registrations at its start, not at its end.
    EXPECT_EQ(0u, MsCliGetRegistrationValue(2));  // the refresh frees every registration
    MsCliTournament* shownBefore = const_cast<MsCliTournament*>(MsCliGetTournament(2));
    ASSERT_NE(nullptr, shownBefore);
    t.slot = 5;
    Add(t);
    t.slot = 6;
    Add(t);
    Match(1);
    Attach(5, 0, 1);
    // Entries and lists filed during a refresh raise only the match-list notice.
    EXPECT_EQ((std::vector<uint32_t>{kMsCliEventMatchList.code}), Codes());  // no list-changed notice
    EXPECT_EQ((std::vector<uint32_t>{2}), Slots());
    EXPECT_EQ(nullptr, MsCliGetTournament(5));
    EXPECT_EQ(0u, MsCliGetTournamentListCount(5, 0));
    MsCliRequestTournamentList(5, 0);  // not shown yet: nothing is asked
    EXPECT_EQ(0u, Sent9D());
    // Slot 2 is in the shown table, so this request goes out and its drop line is counted once.
    MsCliRequestTournamentList(2, 0);
    EXPECT_EQ(1u, Sent9D());
    EXPECT_EQ(1u, MsCliGetTournamentCount());

    // The swap raises both notices; slot 2 is gone because the new table was filled without it.
    End();
    EXPECT_EQ((std::vector<uint32_t>{kMsCliEventTournaments.code, kMsCliEventTournamentList.code}), Codes());
    EXPECT_EQ((std::vector<uint32_t>{5, 6}), Slots());
    EXPECT_EQ(2u, MsCliGetTournamentCount());
    // The list attached to slot 5 during the refresh is readable once its table is shown.
    EXPECT_EQ(1u, MsCliGetTournamentListCount(5, 0));
    EXPECT_NE(Context()->tournaments.shown, &Context()->tournaments.tables[0]);
    // Outside a refresh the shown and filling pointers are the same table.
    EXPECT_EQ(Context()->tournaments.shown, Context()->tournaments.filling);

    // A second refresh fills table A again, emptied first.
    Begin();
    // The second refresh fills table A again, which was emptied before refilling.
    EXPECT_EQ(Context()->tournaments.filling, &Context()->tournaments.tables[0]);
    EXPECT_EQ(0u, Context()->tournaments.tables[0].used);
    End();
    // Nothing was added during this refresh, so the swap shows an empty table.
    EXPECT_EQ(0u, MsCliGetTournamentCount());
}

TEST_F(MsCliTourn, SlotsCountOnlyOnceAndRemovalsFreeTheirSlot) {
    Tournament t;
    t.slot = 4;
    Add(t);
    t.name = 701;
    Add(t);  // the same slot again: replaced, not counted twice
    EXPECT_EQ(1u, MsCliGetTournamentCount());
    // nameText holds field f3.
    EXPECT_EQ(701u, MsCliGetTournament(4)->nameText);
    t.name = 702;
    Replace(t);
    EXPECT_EQ(702u, MsCliGetTournament(4)->nameText);
    EXPECT_EQ(1u, MsCliGetTournamentCount());

    Register(4, 7, 1);
    Match(1);
    Attach(4, 2, 1);
    ASSERT_EQ(1u, MsCliGetTournamentListCount(4, 2));
    ClearLists(4);  // the lists and the registration go, the record stays
    EXPECT_EQ(0u, MsCliGetTournamentListCount(4, 2));
    EXPECT_EQ(0u, MsCliGetRegistrationValue(4));
    ASSERT_NE(nullptr, MsCliGetTournament(4));

    Register(4, 7, 1);
    // Removing the record frees its registration as well.
    Remove(4);
    EXPECT_EQ(nullptr, MsCliGetTournament(4));
    EXPECT_EQ(0u, MsCliGetRegistrationValue(4));
    EXPECT_EQ(0u, MsCliGetTournamentCount());
    // No step of this test logs a line.
    EXPECT_TRUE(lines.empty());
}

// What breaks the table's order from the server is logged and ignored; a
// replacement for an empty slot is kept as a new record.
TEST_F(MsCliTourn, MessagesThatDoNotFitTheTableAreRefused) {
    Tournament t;
    t.slot = 1;
    Add(t);
    heard.clear();
    // Each case runs one refused message and gives the single line it must log.
    static const struct {
        const char* name;
        void (*run)();
        const wchar_t* line;
    } kCases[] = {
        {"end without a start", [] { End(); }, L"MsCliOnMsg175(): the end of a tournament refresh that did not start"},
        {"remove an empty slot", [] { Remove(9); }, L"MsCliOnMsg177(): no tournament at slot 9 to remove"},
        {"clear an empty slot", [] { ClearLists(9); }, L"MsCliOnMsg178(): no tournament at slot 9 to clear"},
        {"remove beyond the table", [] { Remove(0xFFFFFFFF); },
         L"MsCliOnMsg177(): no tournament at slot 4294967295 to remove"},
        {"add beyond the table",
         [] {
             Tournament far;
             // The table has kMsCliTournamentSlots entries, which the line shows as 4096, so this
             // slot is one past the last.
             far.slot = kMsCliTournamentSlots;
             Add(far);
         },
         L"MsCliOnMsg176(): tournament slot 4096 beyond the table's 4096"},
        {"replace beyond the table",
         [] {
             Tournament far;
             far.slot = 0x80000000;
             Replace(far);
         },
         L"MsCliOnMsg179(): tournament slot 2147483648 beyond the table's 4096"},
    };
    // After each refused message: exactly one line, no broadcast, only slot 1 shown, and no
    // refresh left open.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.run();
        ExpectOneLine(c.line);
        EXPECT_TRUE(heard.empty());
        EXPECT_EQ((std::vector<uint32_t>{1}), Slots());
        EXPECT_EQ(Context()->tournaments.shown, Context()->tournaments.filling);
    }
    // A refresh while one runs keeps the first.
    Begin();
    t.slot = 8;
    Add(t);
    // The second Begin is refused and leaves slot 8 in the filling table, so End shows only 8 and
    // slot 1 is gone.
    Begin();
    ExpectOneLine(L"MsCliOnMsg174(): a tournament refresh while one runs");
    End();
    EXPECT_EQ((std::vector<uint32_t>{8}), Slots());

    heard.clear();
    t.slot = 3;
    // A replace for an empty slot stores the record as new, raising only the list notice.
    Replace(t);
    ExpectOneLine(L"MsCliOnMsg179(): no tournament at slot 3 to replace; kept as new");
    EXPECT_EQ((std::vector<uint32_t>{3, 8}), Slots());
    EXPECT_EQ(2u, MsCliGetTournamentCount());
    EXPECT_EQ((std::vector<uint32_t>{kMsCliEventTournamentList.code}), Codes());
}

// Registrations collect one per 0x17A, as many as the server sends: past
// their bound each further one is refused with a line.
TEST_F(MsCliTourn, RegistrationsStopAtTheirBound) {
    // Fills the registrations to their bound, which the line shows as 4096.
    for (uint32_t i = 0; i < kMsCliRegistrationMax; ++i)
        Register(7, i, 1);
    heard.clear();
    Register(7, 99999, 4);
    ExpectOneLine(L"MsCliOnMsg17A(): more than 4096 registrations");
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(kMsCliRegistrationMax, Context()->tournaments.registrations.count);
    // The last stored value is max minus one, so the refused one was not stored over it.
    EXPECT_EQ(kMsCliRegistrationMax - 1, Context()->tournaments.registrations[kMsCliRegistrationMax - 1]->value);
    // A removal makes room again.
    Unregister(7, 5);
    Register(7, 99999, 4);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(kMsCliRegistrationMax, Context()->tournaments.registrations.count);
}

// Match entries wait for their list (0x17E) up to their bound: past it each
// further one is refused with a line, and the list takes those that waited.
TEST_F(MsCliTourn, MatchEntriesWaitingStopAtTheirBound) {
    Tournament t;
    t.slot = 7;
    Add(t);
    // Fills the waiting entries to their bound, shown as 1024.
    for (uint32_t i = 0; i < kMsCliPendingMax; ++i)
        Match(100 + i);
    heard.clear();
    Match(0xFFFFFFFF);
    ExpectOneLine(L"MsCliOnMsg17D(): more than 1024 matches wait for their list");
    ASSERT_EQ(kMsCliPendingMax, Context()->tournaments.pending.count);
    Attach(7, 3, 1);
    ASSERT_EQ(kMsCliPendingMax, MsCliGetTournamentListCount(7, 3));
    const MsCliMatchEntry* last = MsCliGetTournamentEntry(7, 3, kMsCliPendingMax - 1);
    ASSERT_NE(nullptr, last);
    // The last entry is the last to arrive: 100 + 1023 = 1123.
    EXPECT_EQ(100 + kMsCliPendingMax - 1, last->g1);
    // Attaching empties the waiting entries.
    EXPECT_TRUE(Context()->tournaments.pending.Empty());
}

// Match entries are not a straight copy of the message: two pairs of
// fields trade places, a g4 of 0xFFFF and above is -1, texts are cut to
// their room and ranks follow arrival.
TEST_F(MsCliTourn, MatchEntriesAreRankedAndRearranged) {
    Tournament t;
    t.slot = 7;
    Add(t);
    heard.clear();
    // The name keeps 31 characters and the tag 4, as kEntries shows; a g4 of 0xFFFF becomes -1
    // while 0xFFFE stays.
    Match(11, L"A name of more than thirty-one characters", L"TAGS!", 0xFFFF);
    Match(12, L"Second", L"T2", 0xFFFE);
    Match(13, L"Third", L"T3", 0);
    Attach(7, 3, 0x1234);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(kMsCliEventMatchList.code, heard[0].code);
    // Words are the slot and list index given to Attach.
    EXPECT_EQ((std::vector<uint32_t>{7, 3}), heard[0].words);
    ASSERT_EQ(3u, MsCliGetTournamentListCount(7, 3));
    EXPECT_EQ(0u, MsCliGetTournamentListCount(7, 2));  // the slots before stay empty
    static const struct {
        uint32_t g1;
        int32_t g4;
        uint32_t rank;
        const wchar_t* name;
        const wchar_t* tag;
    } kEntries[] = {
        {11, -1, 1, L"A name of more than thirty-one ", L"TAGS"},
        {12, 0xFFFE, 2, L"Second", L"T2"},
        {13, 0, 3, L"Third", L"T3"},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MsCliMatchEntry* e = MsCliGetTournamentEntry(7, 3, i);
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(kEntries[i].g1, e->g1);
        EXPECT_EQ(kEntries[i].g4, e->g4);
        // Ranks start at 1 and follow arrival order.
        EXPECT_EQ(kEntries[i].rank, e->rank);
        EXPECT_STREQ(kEntries[i].name, e->name);
        EXPECT_STREQ(kEntries[i].tag, e->tag);
        // Each member holds its own field's number; the words are listed in memory order, where
        // g10 precedes g9 and g16 precedes g15, as the offsetof checks confirm.
        const uint32_t words[] = {e->g5, e->g6,  e->g7,  e->g8,  e->g10, e->g9,  e->g11, e->g12,
                                  e->g13, e->g14, e->g16, e->g15, e->g17, e->g18, e->g19, e->g20};
        const uint32_t expected[] = {5, 6, 7, 8, 10, 9, 11, 12, 13, 14, 16, 15, 17, 18, 19, 20};
        EXPECT_EQ(0, memcmp(expected, words, sizeof words));
        // In memory g10 comes before g9 and g16 before g15.
        EXPECT_LT(offsetof(MsCliMatchEntry, g10), offsetof(MsCliMatchEntry, g9));
        EXPECT_LT(offsetof(MsCliMatchEntry, g16), offsetof(MsCliMatchEntry, g15));
    }
    // Index 3 is past the three entries, and list 9 was never filled.
    EXPECT_EQ(nullptr, MsCliGetTournamentEntry(7, 3, 3));
    EXPECT_EQ(nullptr, MsCliGetTournamentEntry(7, 9, 0));

    // A new list for the same index replaces the entries, ranked anew.
    Match(21);
    // The earlier three entries are replaced, and rank counts from 1 again.
    Attach(7, 3, 2);
    ASSERT_EQ(1u, MsCliGetTournamentListCount(7, 3));
    EXPECT_EQ(21u, MsCliGetTournamentEntry(7, 3, 0)->g1);
    EXPECT_EQ(1u, MsCliGetTournamentEntry(7, 3, 0)->rank);

    // Entries for a tournament that is not there are dropped.
    heard.clear();
    Match(31);
    // Slot 99 holds no tournament: the waiting entry is dropped with no notice.
    Attach(99, 0, 1);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(Context()->tournaments.pending.Empty());
    // Nothing waits any more, so list 0 of slot 7 gets no entries.
    Attach(7, 0, 1);
    EXPECT_EQ(0u, MsCliGetTournamentListCount(7, 0));
}

TEST_F(MsCliTourn, RegistrationsAddRemoveAndUpdate) {
    static const struct {
        const char* name;
        uint32_t slot, value;  // 0x17B
        // Slot 1 holds 10, 20, 30 in that order before each removal; slot 2's 40 stays through
        // every case.
        std::vector<uint32_t> left;  // values of slot 1's registrations in order
    } kCases[] = {
        {"value 0 removes the first of the slot", 1, 0, {30, 20}},
        {"a value removes its registration", 1, 20, {10, 30}},
        {"a value not held removes nothing", 1, 99, {10, 20, 30}},
        {"another slot removes nothing", 5, 0, {10, 20, 30}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty registration set.
        MsCliTournClear(Context());
        Register(1, 10, 1);
        Register(2, 40, 1);
        Register(1, 20, 1);
        Register(1, 30, 1);
        heard.clear();
        Unregister(c.slot, c.value);
        // The tournaments notice is raised even when the removal matched nothing.
        EXPECT_EQ((std::vector<uint32_t>{kMsCliEventTournaments.code}), Codes());
        std::vector<uint32_t> left;
        for (const MsCli::CRegistration* r : Context()->tournaments.registrations)
            if (r->slot == 1)
                left.push_back(r->value);
        EXPECT_EQ(c.left, left);
        EXPECT_EQ(40u, MsCliGetRegistrationValue(2));
    }
    // An update changes the first registration of the slot; a slot without
    // one changes nothing.
    MsCliTournClear(Context());
    Register(3, 10, 1, L"Old");
    Register(3, 11, 1, L"Other");
    // 0x17C carries slot, value, status and team; only the first registration of slot 3 (value 10)
    // is updated.
    MsCliOnMsg17C(MsCliRecord(k17C).U32(1, 3).U32(2, 12).U32(3, 4).Text(4, L"New").Data(), nullptr);
    EXPECT_EQ(12u, MsCliGetRegistrationValue(3));
    EXPECT_EQ(4u, Context()->tournaments.registrations[0]->status);
    EXPECT_STREQ(L"New", Context()->tournaments.registrations[0]->team);
    EXPECT_EQ(11u, Context()->tournaments.registrations[1]->value);
    heard.clear();
    // Slot 8 holds no registration: no notice and no new registration.
    MsCliOnMsg17C(MsCliRecord(k17C).U32(1, 8).U32(2, 1).U32(3, 1).Text(4, L"None").Data(), nullptr);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(2u, Context()->tournaments.registrations.count);
}

// The reminder and the tournament window show a registration's team and a
// match entry's name and tag as plain text arguments: a message carrying
// one with a character below U+000A is refused with a line, and what is
// held stays.
TEST_F(MsCliTourn, TextsThatTextArgumentsCannotCarryAreRefused) {
    // Character 1 sits in the middle of the text.
    const std::wstring bad = std::wstring(L"A") + wchar_t(1) + L"b";
    // Character 9 is the first character.
    const std::wstring badFirst = std::wstring(1, wchar_t(9)) + L"T";
    const struct {
        const char* what;
        std::function<void()> deliver;
        const wchar_t* line;
    } kCases[] = {
        {"registration's team", [&] { Register(3, 20, 1, bad); },
         L"MsCliOnMsg17A(3): the team holds a character below U+000A"},
        {"update's team",
         [&] { MsCliOnMsg17C(MsCliRecord(k17C).U32(1, 3).U32(2, 12).U32(3, 4).Text(4, badFirst).Data(), nullptr); },
         L"MsCliOnMsg17C(3): the team holds a character below U+000A"},
        {"match entry's name", [&] { Match(101, bad); },
         L"MsCliOnMsg17D(101): the name or the tag holds a character below U+000A"},
        {"match entry's tag", [&] { Match(102, L"Name", badFirst); },
         L"MsCliOnMsg17D(102): the name or the tag holds a character below U+000A"},
    };
    // Held state before the cases: one registration and one waiting entry, which each refused
    // message must leave unchanged.
    Register(3, 10, 1, L"Held");
    Match(100);
    heard.clear();
    lines.clear();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        c.deliver();
        ExpectOneLine(c.line);
        EXPECT_TRUE(heard.empty());
        ASSERT_EQ(1u, Context()->tournaments.registrations.count);
        EXPECT_EQ(10u, Context()->tournaments.registrations[0]->value);
        EXPECT_EQ(1u, Context()->tournaments.registrations[0]->status);
        EXPECT_STREQ(L"Held", Context()->tournaments.registrations[0]->team);
        ASSERT_EQ(1u, Context()->tournaments.pending.count);
        EXPECT_EQ(100u, Context()->tournaments.pending[0]->g1);
    }
}

// Adds readers of the last reminder broadcast for the reminder tests.
class MsCliReminder : public MsCliTourn {
protected:
    // Returns the words of the last reminder heard since heard was cleared, or an empty vector
    // when none arrived.
    static std::vector<uint32_t> LastReminder() {
        std::vector<uint32_t> last;
        for (const Heard& h : heard)
            if (h.code == kMsCliEventTournamentReminder.code)
                last = h.words;
        return last;
    }
    // Same as LastReminder but for the reminder's text.
    static Words LastText() {
        Words last;
        for (const Heard& h : heard)
            if (h.code == kMsCliEventTournamentReminder.code)
                last = h.text;
        return last;
    }
};

TEST_F(MsCliReminder, OnlyKindsThatFitTheMapAreReminded) {
    static const struct {
        uint32_t map;  // of type 4, 15, 2
        uint32_t kind;
        bool reminded;
    } kCases[] = {{0, 1, true}, {0, 0, false}, {1, 0, true}, {1, 1, false}, {2, 1, false}, {2, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.map) + " kind " + std::to_string(c.kind));
        MsCliTournClear(Context());
        Context()->mapId = c.map;
        Tournament t;
        t.slot = 6;
        t.kind = c.kind;
        t.start = 300;
        Add(t);
        heard.clear();
        Register(6, 1, 1);
        // A reminder names kind 4, slot 6 and 300 seconds left.
        EXPECT_EQ(c.reminded ? (std::vector<uint32_t>{4, 6, 300}) : std::vector<uint32_t>{}, LastReminder());
    }
}

TEST_F(MsCliReminder, TheNearestRegisteredTournamentIsNamed) {
    Context()->mapId = 0;
    Tournament t;
    t.slot = 1;
    t.start = 100;
    Add(t);
    t.slot = 2;
    t.start = 50;
    Add(t);
    t.slot = 3;
    // Slot 3 starts first but has no registration, so slot 2 at 50 seconds is the nearest
    // registered one.
    t.start = 10;  // nearer, but not registered
    Add(t);
    Register(1, 1, 1);
    heard.clear();
    Register(2, 1, 1);
    EXPECT_EQ((std::vector<uint32_t>{4, 2, 50}), LastReminder());

    // Time moves on: past the start the remaining time is 0.
    TimeOverrideAdvance(60000);
    heard.clear();
    MsCliUpdateTournamentReminder();
    EXPECT_EQ((std::vector<uint32_t>{4, 2, 0}), LastReminder());
}

// Statuses 1, 4, 6 to 12 are reminded of; the reminder is hidden (all
// zero) once nothing is left to remind of.
TEST_F(MsCliReminder, StatusesOutsideTheSetHideTheReminder) {
    Context()->mapId = 0;
    Tournament t;
    t.slot = 5;
    t.start = 30;
    Add(t);
    for (uint32_t status = 0; status <= 40; ++status) {
        SCOPED_TRACE(status);
        // Value 0 removes the first registration of slot 5, so each round starts without one.
        MsCliOnMsg17B(MsCliRecord(k17B).U32(1, 5).U32(2, 0).Data(), nullptr);
        Register(5, 1, 1);  // shown first
        heard.clear();
        MsCliOnMsg17C(MsCliRecord(k17C).U32(1, 5).U32(2, 1).U32(3, status).Text(4, L"T").Data(), nullptr);
        // 0x1FD2 has bits 1, 4 and 6 to 12 set: status 4 is reminded, status 5 gives bit 0 and so
        // the reminder is hidden as {0, 0, 0}.
        const bool reminded = status < 13 && ((0x1FD2u >> status) & 1);
        const std::vector<uint32_t> expected =
            reminded ? std::vector<uint32_t>{status == 1 ? 4u : 5u, 5, 30} : std::vector<uint32_t>{0, 0, 0};
        EXPECT_EQ(expected, LastReminder());
        // Hidden once: a second update with nothing to remind says nothing.
        heard.clear();
        MsCliUpdateTournamentReminder();
        // A shown reminder is sent again on update; a hidden one is not sent a second time.
        EXPECT_EQ(reminded ? 1u : 0u, heard.size());
    }
}

TEST_F(MsCliReminder, TextAndKindFollowTheTournamentState) {
    Context()->mapId = 0;
    auto* party = static_cast<PyCliContext*>(PropGet(kPropSlotParty));
    ASSERT_NE(nullptr, party);
    // Label for format 3 with 8 and 2, the Tournament defaults for f12, f11 and f13.
    const uint16_t* format = ConstTournamentLabelText(3, 8, 2);
    static const struct {
        const char* name;
        uint32_t state, status, mode, partyState, leader;
        uint32_t text, kind;
    } kCases[] = {
        {"starting", 1, 4, 0, 0, 0, 59884, 4},
        {"registered", 2, 1, 1, 1, 1, 63053, 4},
        {"gathering", 2, 4, 0, 0, 0, 61782, 5},
        {"party mode", 2, 4, 1, 0, 0, 59885, 4},
        {"party mode, leading a party", 2, 4, 1, 1, 1, 59885, 6},
        {"party mode, in a party not led", 2, 4, 1, 1, 0, 59885, 4},
        {"running", 3, 4, 0, 0, 0, 59901, 4},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MsCliTournClear(Context());
        party->partyMode = c.mode;
        party->partyState = c.partyState;
        // The leader flag is bit 7 of partyFlags.
        party->partyFlags = c.leader << 7;
        Tournament t;
        t.slot = 2;
        t.state = c.state;
        t.start = 20;
        Add(t);
        heard.clear();
        Register(2, 1, c.status, L"Crew");
        EXPECT_EQ((std::vector<uint32_t>{c.kind, 2, 20}), LastReminder());
        Words expected;
        // State 1's text carries only the tournament's name, state 2's the name with team and
        // format, and later states the name with the format's numbers.
        if (c.state == 1) {
            expected = WordsOf(TextEncodeStringArgs(c.text, 10, TextEncodeString(700), 0));
        } else if (c.state == 2) {
            const uint16_t* name = TextEncodeStringArgs(700, 8, L"Crew", 12, format, 0);
            expected = WordsOf(TextEncodeStringArgs(c.text, 1, 8u, 2, 2u, 10, name, 8, L"Crew", 12, format, 0));
        } else {
            const uint16_t* name = TextEncodeStringArgs(700, 12, format, 1, 8u, 2, 2u, 0);
            expected = WordsOf(TextEncodeStringArgs(c.text, 10, name, 12, format, 1, 8u, 2, 2u, 0));
        }
        EXPECT_EQ(expected, LastText());
    }
    // Resets the party fields so later tests start with no party.
    party->partyMode = party->partyState = party->partyFlags = 0;
    // A state without a text reminds of nothing.
    MsCliTournClear(Context());
    Tournament t;
    // State 4 has no text in this table.
    t.state = 4;
    Add(t);
    heard.clear();
    Register(1, 1, 1);
    EXPECT_EQ(std::vector<uint32_t>{}, LastReminder());
}

// During a refresh the reminder waits for its end.
TEST_F(MsCliReminder, NoReminderDuringARefresh) {
    Context()->mapId = 0;
    Tournament t;
    Add(t);
    Begin();
    Add(t);
    heard.clear();
    // Both registrations happen during the refresh, so the reminder waits.
    Register(1, 1, 1);
    EXPECT_EQ(std::vector<uint32_t>{}, LastReminder());
    Register(1, 1, 1);
    End();
    // Start 0 means no time remains when the refresh ends.
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 0}), LastReminder());
}

// Requests stand for two seconds after a list came or was asked for.
TEST_F(MsCliTourn, ListRequestsWaitTwoSeconds) {
    Tournament t;
    t.slot = 4;
    Add(t);
    // With no list yet, every request is sent.
    MsCliRequestTournamentList(4, 1);  // no list yet: always asked
    MsCliRequestTournamentList(4, 1);
    EXPECT_EQ(2u, Sent9D());
    Match(1);
    Attach(4, 1, 7);
    static const struct {
        uint32_t advance;
        uint32_t sent;
    } kSteps[] = {{0, 0}, {1999, 0}, {1, 1}, {1, 0}, {2000, 1}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.advance);
        TimeOverrideAdvance(s.advance);
        MsCliRequestTournamentList(4, 1);
        EXPECT_EQ(s.sent, Sent9D());
    }
    // Slot 9 holds no tournament.
    MsCliRequestTournamentList(9, 1);  // no tournament: nothing asked
    EXPECT_EQ(0u, Sent9D());
}

TEST_F(MsCliTourn, ResetEmptiesBothTablesAndPointsAtTheFirst) {
    Tournament t;
    Add(t);
    Begin();
    t.slot = 2;
    Add(t);
    Register(2, 3, 1);
    Match(1);
    // Reset runs while a refresh is open with a registration and a waiting entry.
    MsCliReset(Context());
    MsCli::CTournaments& s = Context()->tournaments;
    EXPECT_EQ(&s.tables[0], s.shown);
    EXPECT_EQ(&s.tables[0], s.filling);
    EXPECT_EQ(0u, s.tables[0].used + s.tables[1].used);
    EXPECT_TRUE(s.tables[0].slots.Empty() && s.tables[1].slots.Empty());
    EXPECT_TRUE(s.registrations.Empty() && s.pending.Empty());
    EXPECT_EQ(0u, MsCliGetTournamentCount());
}

}  // namespace
