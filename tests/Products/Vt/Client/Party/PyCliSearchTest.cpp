#include "PyCliLocal.h"
#include "PyCliTestSupport.h"
#include <gtest/gtest.h>

// The party-search board against records built from the party formats:
// entries, the own entry, the contact sets and the board requests.

using namespace PartyMsg;
using Lines = std::vector<std::string>;

namespace {

class PyCliSearchTest : public FreshPropsTest {
protected:
    void SetUp() override {
        FreshPropsTest::SetUp();
        PyCliHeard::Start();
    }
    void TearDown() override {
        PyCliHeard::Stop();
        FreshPropsTest::TearDown();
    }
    static Lines Take() { return PyCliHeard::Take(); }
    static void Entry(uint32_t id, const wchar_t* name = L"N", uint32_t f = 0, uint32_t g = 0) {
        PyCliDeliver(PyCliOnMsg1E2, kS1E2, {id, 2, 3, 4, 5, f, g, L"text", name, 10, 11, 12, 13});
    }
    static void OwnEntry(uint32_t id) { PyCliDeliver(PyCliOnMsg1E3, kS1E3, {id}); }
    static std::vector<uint32_t> HeldIds() {
        std::vector<uint32_t> out;
        uint32_t cursor = 0;
        while (const PartyClient::SearchEntry* e = PyCliNextSearchEntry(&cursor))
            out.push_back(e->id);
        return out;
    }
};

}  // namespace

// Every field of 0x1E2 lands where the entry keeps it, texts cut to their
// field; the same id again overwrites the entry and says so with mask 0.
TEST_F(PyCliSearchTest, AnEntryIsStoredWholeAndASecondOneOverwritesIt) {
    LogWatch log;
    const std::wstring longText(40, L't');
    const std::wstring longName(30, L'n');
    PyCliDeliver(PyCliOnMsg1E2, kS1E2,
                 {7, 0x1234, 3, 4, 5, 6, 8, longText.c_str(), longName.c_str(), 10, 11, 12, 0xDEADBEEF});
    EXPECT_EQ(Lines{"event 131 7 " + std::string(19, 'n')}, Take());
    const PartyClient::SearchEntry* e = PyCliGetSearchEntry(7);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(7u, e->id);
    EXPECT_EQ(0x1234u, e->valueB);
    EXPECT_EQ(3u, e->valueC);
    EXPECT_EQ(4u, e->valueD);
    EXPECT_EQ(5u, e->valueE);
    EXPECT_EQ(6u, e->valueF);
    EXPECT_EQ(8u, e->valueG);
    EXPECT_EQ(std::wstring(31, L't'), e->text);
    EXPECT_EQ(std::wstring(19, L'n'), e->name);
    EXPECT_EQ(10u, e->valueJ);
    EXPECT_EQ(11u, e->valueK);
    EXPECT_EQ(12u, e->valueL);
    EXPECT_EQ(0xDEADBEEFu, e->valueM);
    EXPECT_EQ(nullptr, PyCliGetSearchEntry(6));
    EXPECT_EQ(nullptr, PyCliGetSearchEntry(0x10000));

    Entry(7, L"Again");
    EXPECT_EQ(Lines{"event 134 7 Again 0"}, Take());
    EXPECT_EQ(e, PyCliGetSearchEntry(7));
    EXPECT_STREQ(L"Again", e->name);
    EXPECT_EQ(0, log.Count(L"no game connection"));
}

// The board shows an entry's message and name as plain text arguments: an
// entry whose texts hold a character below 10 is refused, a new one is not
// made and a held one keeps its texts.
TEST_F(PyCliSearchTest, AnEntryWithATextAnArgumentCannotCarryIsRefused) {
    static const struct {
        const char* name;
        uint32_t id;
        const wchar_t* text;
        const wchar_t* entryName;
    } kCases[] = {
        {"held, message", 7, L"te\x01xt", L"N"},
        {"held, name", 7, L"text", L"\x09N"},
        {"new, name", 8, L"text", L"N\x02"},
    };
    Entry(7, L"Kept");
    Take();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        PyCliDeliver(PyCliOnMsg1E2, kS1E2, {c.id, 2, 3, 4, 5, 0, 0, c.text, c.entryName, 10, 11, 12, 13});
        wchar_t line[96];
        swprintf(line, 96, L"PyCliOnMsg1E2(): search entry %u: a text holds a character below U+000A; ignored", c.id);
        EXPECT_EQ(1, log.Count(line));
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(std::vector<uint32_t>{7}, HeldIds());
        EXPECT_STREQ(L"Kept", PyCliGetSearchEntry(7)->name);
        EXPECT_STREQ(L"text", PyCliGetSearchEntry(7)->text);
    }
}

// 0x1E5 always tells (mask 1); 0x1E7 tells only what changed; both leave
// an entry not held alone.
TEST_F(PyCliSearchTest, UpdatesTellWhatChanged) {
    Entry(3, L"E", 1, 2);
    Take();
    static const struct {
        const char* name;
        uint32_t (*routine)(const void*, void*);
        bool f;  // 0x1E7 (else 0x1E5)
        uint32_t id, a, b;
        Lines heard;
    } kCases[] = {
        {"same F and G", PyCliOnMsg1E7, true, 3, 1, 2, {}},
        {"only G", PyCliOnMsg1E7, true, 3, 1, 9, {"event 134 3 E 2"}},
        {"only F", PyCliOnMsg1E7, true, 3, 5, 9, {"event 134 3 E 4"}},
        {"both", PyCliOnMsg1E7, true, 3, 6, 1, {"event 134 3 E 6"}},
        {"F and G of an entry not held", PyCliOnMsg1E7, true, 4, 0, 0, {}},
        {"D and E", PyCliOnMsg1E5, false, 3, 4, 5, {"event 134 3 E 1"}},
        {"D and E unchanged", PyCliOnMsg1E5, false, 3, 4, 5, {"event 134 3 E 1"}},
        {"D and E of an entry not held", PyCliOnMsg1E5, false, 4, 7, 7, {}},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        if (k.f)
            PyCliDeliver(k.routine, kS1E7, {k.id, k.a, k.b});
        else
            PyCliDeliver(k.routine, kS1E5, {k.id, k.a, k.b});
        EXPECT_EQ(k.heard, Take());
        if (k.id == 3) {
            const PartyClient::SearchEntry* e = PyCliGetSearchEntry(3);
            EXPECT_EQ(k.a, k.f ? e->valueF : e->valueD);
            EXPECT_EQ(k.b, k.f ? e->valueG : e->valueE);
        }
    }
    EXPECT_EQ(nullptr, PyCliGetSearchEntry(4));
}

// Contacts count only between held entries where one is the own entry:
// the own entry's contacts go to one set, contacts of it to the other.
TEST_F(PyCliSearchTest, ContactsFillTheSetOfTheirDirection) {
    for (uint32_t id : {1u, 2u, 40u})
        Entry(id);
    OwnEntry(1);
    Take();
    static const struct {
        const char* name;
        bool set;  // 0x1E0 (else 0x1E1)
        uint32_t a, b;
        Lines heard;
        uint32_t hasContacted2, contactedBy2, hasContacted40, contactedBy40;
    } kSteps[] = {
        {"neither is own", true, 2, 40, {}, 0, 0, 0, 0},
        {"a not held", true, 9, 1, {}, 0, 0, 0, 0},
        {"own contacts 40", true, 1, 40, {"event 137 40"}, 0, 0, 1, 0},
        {"2 contacts own", true, 2, 1, {"event 135 2"}, 0, 1, 1, 0},
        {"own contacts 2", true, 1, 2, {"event 137 2"}, 1, 1, 1, 0},
        {"clear neither own", false, 2, 40, {}, 1, 1, 1, 0},
        {"own drops 40", false, 1, 40, {"event 136 40"}, 1, 1, 0, 0},
        {"40 drops own, never set", false, 40, 1, {"event 136 40"}, 1, 1, 0, 0},
        {"2 drops own", false, 2, 1, {"event 136 2"}, 1, 0, 0, 0},
    };
    for (const auto& k : kSteps) {
        SCOPED_TRACE(k.name);
        if (k.set)
            PyCliDeliver(PyCliOnMsg1E0, kS1E0, {k.a, k.b});
        else
            PyCliDeliver(PyCliOnMsg1E1, kS1E1, {k.a, k.b});
        EXPECT_EQ(k.heard, Take());
        EXPECT_EQ(k.hasContacted2, PyCliHasContacted(2));
        EXPECT_EQ(k.contactedBy2, PyCliIsContactedBy(2));
        EXPECT_EQ(k.hasContacted40, PyCliHasContacted(40));
        EXPECT_EQ(k.contactedBy40, PyCliIsContactedBy(40));
    }
    // Dropping bit 40 dropped the word that held it: the set covers its
    // highest bit and no more.
    EXPECT_EQ(1u, PyCliGetContext()->contactedByOwn.count);
    EXPECT_EQ(0u, PyCliHasContacted(100000));
}

// A new own entry starts with both sets empty, whatever they held.
TEST_F(PyCliSearchTest, ANewOwnEntryEmptiesBothSets) {
    for (uint32_t id : {1u, 2u, 3u})
        Entry(id);
    OwnEntry(1);
    PyCliDeliver(PyCliOnMsg1E0, kS1E0, {1, 2});
    PyCliDeliver(PyCliOnMsg1E0, kS1E0, {3, 1});
    Take();
    ASSERT_EQ(1u, PyCliHasContacted(2));
    ASSERT_EQ(1u, PyCliIsContactedBy(3));
    OwnEntry(2);
    EXPECT_EQ(Lines{"event 132 2"}, Take());
    EXPECT_EQ(2u, PyCliGetOwnSearchId());
    EXPECT_EQ(0u, PyCliHasContacted(2));
    EXPECT_EQ(0u, PyCliIsContactedBy(3));
    EXPECT_EQ(0u, PyCliGetContext()->contactedByOwn.count);
    EXPECT_EQ(0u, PyCliGetContext()->contactedOwn.count);
}

// Removing an entry clears its contact bits first (one event for both sets)
// and then drops it; one not held is the server's error, logged and ignored.
TEST_F(PyCliSearchTest, RemovingAnEntry) {
    for (uint32_t id : {1u, 2u, 3u})
        Entry(id);
    OwnEntry(1);
    PyCliDeliver(PyCliOnMsg1E0, kS1E0, {1, 2});
    PyCliDeliver(PyCliOnMsg1E0, kS1E0, {2, 1});
    Take();
    PyCliDeliver(PyCliOnMsg1E4, kS1E4, {2});
    EXPECT_EQ((Lines{"event 136 2", "event 133 2"}), Take());
    EXPECT_EQ(0u, PyCliHasContacted(2));
    EXPECT_EQ(0u, PyCliIsContactedBy(2));
    PyCliDeliver(PyCliOnMsg1E4, kS1E4, {3});
    EXPECT_EQ(Lines{"event 133 3"}, Take());
    EXPECT_EQ(std::vector<uint32_t>{1}, HeldIds());

    LogWatch log;
    for (uint32_t id : {3u, 500u}) {
        SCOPED_TRACE(id);
        PyCliDeliver(PyCliOnMsg1E4, kS1E4, {id});
        wchar_t line[96];
        swprintf(line, 96, L"PyCliOnMsg1E4(): search entry %u is not held; ignored", id);
        EXPECT_EQ(1, log.Count(line));
        EXPECT_EQ(Lines{}, Take());
        EXPECT_EQ(std::vector<uint32_t>{1}, HeldIds());
    }
}

// The party reset drops the entries; the own entry and the contact sets
// wait for the server's next 0x1E3.
TEST_F(PyCliSearchTest, ResetDropsTheEntriesOnly) {
    for (uint32_t id : {1u, 5u})
        Entry(id);
    OwnEntry(1);
    PyCliDeliver(PyCliOnMsg1E0, kS1E0, {1, 5});
    Take();
    PyCliReset();
    EXPECT_EQ(Lines{}, Take());
    EXPECT_EQ(std::vector<uint32_t>{}, HeldIds());
    EXPECT_EQ(nullptr, PyCliGetSearchEntry(1));
    EXPECT_EQ(1u, PyCliGetOwnSearchId());
    EXPECT_EQ(1u, PyCliHasContacted(5));
    // Entries come back into the emptied table.
    Entry(5, L"Back");
    EXPECT_EQ(Lines{"event 131 5 Back"}, Take());
}

// The requests go out only where the board allows them: the post and the
// withdrawal for the leader, 0xB3 and 0xB4 for a held entry, 0xB5 with an
// own entry.
TEST_F(PyCliSearchTest, RequestsGoOutOnlyWhereTheyFit) {
    static const struct {
        const char* name;
        uint32_t id;
        void (*request)();
        bool leader, held, own;
        int sent;
    } kCases[] = {
        {"post, not leading", 0xB1, [] { PyCliSearchPost(1, L"t", 4); }, false, true, true, 0},
        {"post, leading, entry not held", 0xB1, [] { PyCliSearchPost(1, L"t", 4); }, true, false, false, 1},
        {"withdraw, not leading", 0xB2, PyCliSearchWithdraw, false, true, true, 0},
        {"withdraw, leading", 0xB2, PyCliSearchWithdraw, true, false, false, 1},
        {"0xB3, entry not held", 0xB3, [] { PyCliSearchRequestB3(4); }, true, false, true, 0},
        {"0xB3, entry held", 0xB3, [] { PyCliSearchRequestB3(4); }, false, true, false, 1},
        {"0xB4, entry not held", 0xB4, [] { PyCliSearchRequestB4(4); }, true, false, true, 0},
        {"0xB4, entry held", 0xB4, [] { PyCliSearchRequestB4(4); }, false, true, false, 1},
        {"0xB5, no own entry", 0xB5, [] { PyCliSearchRequestB5(2); }, true, true, false, 0},
        {"0xB5, own entry", 0xB5, [] { PyCliSearchRequestB5(2); }, false, false, true, 1},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.name);
        PyCliReset();
        PyCliDeliver(PyCliOnMsg1CF, kS1CF, {k.leader ? 1u : 0u});
        OwnEntry(k.own ? 9 : 0);
        if (k.held)
            Entry(4);
        Take();
        LogWatch log;
        k.request();
        EXPECT_EQ(k.sent, PyCliSentCount(log, k.id));
        EXPECT_EQ(Lines{}, Take());
    }
}
