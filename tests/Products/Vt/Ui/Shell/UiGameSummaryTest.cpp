#include "../../Client/Server/GcTestSupport.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "SummaryDataWriter.h"
#include "Cps.h"
#include "UiGameSummary.h"
#include "MsCli.h"
#include "Prop.h"
#include "UiRootLocal.h"
#include <string>

#include "../../Client/Account/AuthMessageCases.inc"

// The played character's summary against the account client itself: the
// authentication double lists the account's characters with their stored
// summaries, and what the client stores is read back from the wire as the
// double heard it (message 9: serial, name, byte count, bytes).
namespace {

constexpr uint32_t kNameOffset = 8;   // in the double's record of message 9
constexpr uint32_t kCountSlot = 11;   // the byte count, a u32 at 48
constexpr uint32_t kDataOffset = 52;
// Every field that holds a character name keeps 20 wide characters with
// the terminator: the wire's, the account's list, the map client's.
constexpr const wchar_t* kLongestName = L"Nineteen Characters";
static_assert(std::char_traits<wchar_t>::length(kLongestName) == 19);

uintptr_t Ptr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

struct Stored {
    const wchar_t* name;
    std::vector<uint8_t> data;
};

// Map 5 keeps a character's place and is of chapter 2; map 6 (chapter 3)
// does not keep it; map 7 is of no chapter.
std::vector<ConstMission::CMap> Maps() {
    std::vector<ConstMission::CMap> rows(8);
    rows[5].chapter = 2;
    rows[6].chapter = 3;
    rows[6].flags = 0x400;
    return rows;
}

class UiGameSummary : public GcTest {
protected:
    std::vector<Stored> stored;
    std::unique_ptr<AuthServerDouble> server;

    void SetUp() override {
        GcTest::SetUp();
        stored = {
            {L"Aren Vale",
             SummaryHeader(6, 5, 9, 0x108000, 0, SummaryPacked(1, 20, 0, 0, 0), 1).Item(0x120, 0x3344, 7).bytes},
            {L"Mira Holt",
             SummaryHeader(6, 5, 9, 0x108000, 0, SummaryPacked(1, 20, 0, 0, 0), 1).Item(0x120, 0x3344, 7).bytes},
            {L"Bare", {0x00, 0x00, 0x30, 0x00, 0, 0, 0, 0}},
            {kLongestName,
             SummaryHeader(6, 5, 9, 0x108000, 0, SummaryPacked(1, 20, 0, 0, 0), 1).Item(0x120, 0x3344, 7).bytes},
            {L"Old Form",
             SummaryHeader(5, 5, 9, 0x400000, 0, SummaryPacked(1, 10, 0, 0, 0), 1).Item(0x150, 0x60).bytes},
        };
        AuthServerDouble::Script script;
        script.onMessage = [this](AuthServerDouble& d, const AuthMessage& m) {
            const uint32_t serial = m.U32(0);
            if (m.id == 56) {
                d.Send({20, serial, 0});
                static const uint8_t key[16] = {0x61, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
                for (const Stored& s : stored)
                    d.Send({7, serial, Ptr(key), 0, Ptr(s.name), s.data.size(), Ptr(s.data.data())});
                d.SendRaw(std::vector<uint8_t>(kServerMsg17, kServerMsg17 + sizeof kServerMsg17));
                d.SendRaw(std::vector<uint8_t>(kServerMsg27, kServerMsg27 + sizeof kServerMsg27));
            } else if (m.id == 9) {
                d.Send({3, serial, 0});
            }
        };
        server = std::make_unique<AuthServerDouble>(script);
        Start(server->Address());
        ASSERT_TRUE(WaitIds(*server, 35));
        ASSERT_TRUE(Pump([&] { return GcAuthStatus(nullptr) == 0; }));
        GcAccountSetCredentials(L"tester@veltrane.test", L"secret-pass", L"Aren Vale", nullptr);
        GcRequestSetLastSerial(40);  // the serial of the recorded replies
        GcPortalLoginRequest(kUserId, kToken, 0, L"Aren Vale");
        ASSERT_TRUE(Pump([&] { return HasEvent(kGcEvtLogin); }));
        GcApi::CCharacter last = {};
        GcGetCharacterSummary(L"Old Form", &last);
        ASSERT_EQ(std::wstring(L"Old Form"), last.name);
    }
    void TearDown() override {
        UiGameSummaryForgetPlayed();
        Stop();
        server.reset();
        GcTest::TearDown();
    }
    std::vector<AuthMessage> StoresHeard() {
        std::vector<AuthMessage> out;
        for (const AuthMessage& m : server->Messages())
            if (m.id == 9)
                out.push_back(m);
        return out;
    }
};

SummaryData WithGuild(SummaryData d, const uint8_t guild[16]) {
    for (uint32_t i = 0; i < 16; ++i)
        d.bytes[12 + i] = guild[i];
    return d;
}

TEST_F(UiGameSummary, StoresWhatChangedWithTheAccount) {
    ConstTableSwap maps(ConstMissionTable(), Maps());
    static const uint8_t kGuild[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        const char* what;
        const wchar_t* name;
        UiGameSummaryFacts facts;
        uint32_t map, location, outpost;
        const uint8_t* guild;
        std::vector<uint8_t> sent;  // empty: nothing sent
    } kCases[] = {
        {"a new look, items and level in an outpost of chapter 2",
         L"Aren Vale",
         {0x100000, 1, 2, {0x121, 0x122}, {0x10, 0x20}, {0, 43}, 21, 3},
         5, 0x11, 1, nullptr,
         SummaryHeader(6, 5, 0x11, 0x100000, 0, SummaryPacked(2, 21, 0, 3, 0), 2)
             .Item(0x121, 0x10, 0)
             .Item(0x122, 0x20, 43)
             .bytes},
        {"as stored, on a map of no chapter (an unknown secondary keeps the stored one)",
         L"Mira Holt",
         {0x108000, 1, 1, {0x120}, {0x3344}, {7}, 20, 11},
         7, 0x33, 0, nullptr,
         {}},
        {"a look without its composite keeps the stored items; outside an outpost the place stays",
         L"Mira Holt",
         {0x200000, 0, 0, {}, {}, {}, 20, 4},
         7, 0x33, 0, nullptr,
         SummaryHeader(6, 5, 9, 0x200000, 0, SummaryPacked(1, 20, 0, 4, 0), 1).Item(0x120, 0x3344, 7).bytes},
        {"in the guild's hall: the guild's key is kept with the place",
         L"Bare",
         {0x300000, 1, 0, {}, {}, {}, 3, 0},
         5, 0x21, 1, kGuild,
         WithGuild(SummaryHeader(6, 5, 0x21, 0x300000, 0, SummaryPacked(2, 3, 0, 0, 0), 0), kGuild).bytes},
        {"an older form is stored anew; a map that keeps no place leaves the stored one",
         L"Old Form",
         {0x400000, 1, 1, {0x150}, {0x60}, {0}, 11, 0},
         6, 0x44, 1, nullptr,
         SummaryHeader(6, 5, 9, 0x400000, 0, SummaryPacked(3, 11, 0, 0, 0), 1).Item(0x150, 0x60, 0).bytes},
        {"a character the account does not list",
         L"Nobody",
         {0x100000, 1, 0, {}, {}, {}, 1, 0},
         5, 0, 1, nullptr,
         {}},
    };
    size_t heard = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!c.sent.empty(), UiGameSummaryStore(c.name, &c.facts, c.map, c.location, c.outpost, c.guild));
        if (c.sent.empty())
            continue;
        ++heard;
        ASSERT_TRUE(
            Pump([&] { return StoresHeard().size() == heard && EventsOf(kGcEvtStoreCharacter).size() == heard; }));
        const AuthMessage m = StoresHeard().back();
        EXPECT_EQ(std::wstring(c.name), m.Text(kNameOffset, 20));
        ASSERT_EQ(c.sent.size(), m.U32(kCountSlot));
        ASSERT_GE(m.record.size(), kDataOffset + c.sent.size());
        const auto data = m.record.begin() + kDataOffset;
        EXPECT_EQ(c.sent, std::vector<uint8_t>(data, data + c.sent.size()));
        // The account's list holds what was stored.
        GcApi::CCharacter entry = {};
        GcGetCharacterSummary(c.name, &entry);
        EXPECT_EQ(c.sent, std::vector<uint8_t>(entry.data, entry.data + entry.dataSize));
    }
    EXPECT_EQ(heard, StoresHeard().size());
    EXPECT_TRUE(Logged(L"UiGameSummaryStore(): neither the account nor the last play names a character Nobody"));
}

// Leaving the map with the longest name a character can have: the name the
// map client keeps finds the account's entry, and the summary goes out
// under it whole.
TEST_F(UiGameSummary, LeavingTheMapStoresTheLongestName) {
    MsCli::CContext* mission = MsCliContextCreate();
    PropSet(kPropSlotMission, mission);
    MsCliSetCharacterName(kLongestName);
    UiShellRealServices().sendSummary(5, 2, 0x11, 1, nullptr);
    PropSet(kPropSlotMission, nullptr);
    MsCliContextDestroy(mission);
    ASSERT_TRUE(Pump([&] { return StoresHeard().size() == 1; }));
    EXPECT_EQ(std::wstring(kLongestName), StoresHeard()[0].Text(kNameOffset, 20));
    EXPECT_FALSE(Logged(L"UiGameSummaryStore(): neither the account nor the last play names"));
}

// A character made in this session, which the account does not list: its
// play (the map client's name and key for it, and the summary the game
// server gave it when it was made) is kept as the play's last location is,
// and its first store starts from that, under that key. The account lists
// it once the store is answered (the list's change posted), with the kind
// that creation gave it (player versus player); the next store starts from
// that entry, and one that changes nothing sends nothing.
TEST_F(UiGameSummary, TheFirstStoreOfACharacterJustMadeAddsItToTheAccount) {
    ConstTableSwap maps(ConstMissionTable(), Maps());
    MsCli::CContext* mission = MsCliContextCreate();
    PropSet(kPropSlotMission, mission);
    const UiShellServices& real = UiShellRealServices();
    static const uint32_t kKey[4] = {0x03020171, 0x07060504, 0x0B0A0908, 0x0F0E0D0C};
    real.msCliTakeAccount(kKey, L"Adda Brook");
    const std::vector<uint8_t> made = SummaryHeader(6, 5, 0, 0x104000, 0, SummaryPacked(1, 1, 1, 0, 0), 0).bytes;
    int32_t last = 877;
    uint32_t target[4] = {};
    EXPECT_EQ(1u, real.storeLastLocation(4, uint32_t(made.size()), uintptr_t(made.data()), &last, target));
    PropSet(kPropSlotMission, nullptr);
    MsCliContextDestroy(mission);

    const UiGameSummaryFacts facts = {0x104000, 1, 0, {}, {}, {}, 3, 0};
    ASSERT_TRUE(UiGameSummaryStore(L"Adda Brook", &facts, 5, 0x11, 1, nullptr));
    ASSERT_TRUE(Pump([&] { return StoresHeard().size() == 1 && EventsOf(kGcEvtStoreCharacter).size() == 1; }));
    const std::vector<uint8_t> sent = SummaryHeader(6, 5, 0x11, 0x104000, 0, SummaryPacked(2, 3, 1, 0, 0), 0).bytes;
    const AuthMessage m = StoresHeard()[0];
    EXPECT_EQ(std::wstring(L"Adda Brook"), m.Text(kNameOffset, 20));
    ASSERT_EQ(sent.size(), m.U32(kCountSlot));
    ASSERT_GE(m.record.size(), kDataOffset + sent.size());
    EXPECT_EQ(sent, std::vector<uint8_t>(m.record.begin() + kDataOffset, m.record.begin() + kDataOffset + sent.size()));
    GcApi::CCharacter entry = {};
    GcGetCharacterSummary(L"Adda Brook", &entry);
    EXPECT_EQ(std::wstring(L"Adda Brook"), entry.name);
    EXPECT_EQ(0u, entry.state);
    EXPECT_EQ(0, memcmp(kKey, entry.id, sizeof kKey));
    EXPECT_EQ(sent, std::vector<uint8_t>(entry.data, entry.data + entry.dataSize));

    // Nothing changed since: nothing goes.
    EXPECT_FALSE(UiGameSummaryStore(L"Adda Brook", &facts, 5, 0x11, 1, nullptr));
}

// What a play is kept with comes from the servers: a summary past the
// stored form's room, or a play without a name, keeps nothing, and a kept
// play serves only its own name and only until the next account's list.
TEST_F(UiGameSummary, AKeptPlayServesOnlyItsOwnCharacter) {
    static const uint8_t kKey[16] = {0x72, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const std::vector<uint8_t> made = SummaryHeader(6, 5, 0, 0x104000, 0, SummaryPacked(1, 1, 0, 0, 0), 0).bytes;
    const std::vector<uint8_t> tooLong(65, 1);
    const struct {
        const char* what;
        const wchar_t* kept;
        const std::vector<uint8_t>* data;
        bool forget;
        bool keeps;
        const wchar_t* logged;  // null: none
    } kCases[] = {
        {"more bytes than the stored form holds", L"Ilse Marrow", &tooLong, false, false,
         L"UiGameSummaryKeepPlayed(): 65 bytes of summary for Ilse Marrow; nothing kept"},
        {"a play without a name", L"", &made, false, false,
         L"UiGameSummaryKeepPlayed(): a play without a character's name; nothing kept"},
        {"another character's play", L"Corin Ash", &made, false, true, nullptr},
        {"a play the next account's list forgot", L"Ilse Marrow", &made, true, true, nullptr},
    };
    const UiGameSummaryFacts facts = {0x104000, 1, 0, {}, {}, {}, 3, 0};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.keeps, UiGameSummaryKeepPlayed(c.kept, kKey, uint32_t(c.data->size()), c.data->data()));
        if (c.logged)
            EXPECT_TRUE(Logged(c.logged));
        if (c.forget)
            UiGameSummaryForgetPlayed();
        EXPECT_FALSE(UiGameSummaryStore(L"Ilse Marrow", &facts, 5, 0x11, 1, nullptr));
        GcApi::CCharacter entry = {};
        GcGetCharacterSummary(L"Ilse Marrow", &entry);
        EXPECT_EQ(std::wstring(), entry.name);
    }
}

}  // namespace

namespace {

// What the game shows of the character, as the summary takes it.
TEST(UiGameSummaryFacts, LookLevelAndItemsAsTheStoredFormHoldsThem) {
    const struct {
        const char* what;
        bool composite;
        CpsPlayerItems look;
        uint32_t appearance;
        int32_t level;
        uint32_t expectLevel, expectValid, expectAppearance;
    } kCases[] = {
        {"the composite's look", true, {0x123, 0, {}, {}, {}}, 0x999, 20, 20, 1, 0x123},
        {"the appearance word alone", false, {}, 0x456, 5, 5, 1, 0x456},
        {"a level past the stored form's range stays at its top", false, {}, 0x456, 40, 31, 1, 0x456},
        {"a negative level", false, {}, 0x456, -1, 0, 1, 0x456},
        {"an item id past 16 bits", true, {0x123, 1, {0x10001}, {5}, {0}}, 0, 3, 3, 0, 0x123},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        UiGameSummaryFacts facts;
        EXPECT_EQ(c.expectValid,
                  UiGameSummaryFactsOf(c.composite ? &c.look : nullptr, c.appearance, c.level, 4, &facts));
        EXPECT_EQ(c.expectAppearance, facts.appearance);
        EXPECT_EQ(c.composite ? 1u : 0u, facts.itemsKnown);
        EXPECT_EQ(c.composite ? c.look.count : 0u, facts.itemCount);
        EXPECT_EQ(c.expectLevel, facts.level);
        EXPECT_EQ(4u, facts.secondary);
    }
}

}  // namespace
