/*
 * Tests the preference store's blobs end to end: values set through the Pr API are written with
 * PrWriteRecords, captured by the fixture's blob doubles, split into tagged records and compared
 * with expected payloads, while hand-built blobs of a version field and tagged records are read
 * back through Load. Load places each blob against an unreadable page, so any read past its end
 * faults. The later tests cover the local profile file: which keys PrSaveLocal writes, what PrInit
 * reads from it, the reset-local parameter, and a logged write failure.
 */
#include "PrTestSupport.h"
#include "ConstKey.h"
#include "PrRecordWriter.h"
#include "Profile.h"
#include <algorithm>

using namespace PrTest;
using namespace PrBlob;

namespace {

#include "PrRecordCases.inc"

// Turns a fixed table, such as those of PrRecordCases.inc, into a Bytes value that compares
// directly with a captured blob.
Bytes ToBytes(const uint8_t* data, size_t size) { return Bytes(data, data + size); }

// The blob ends at a page that cannot be read, so a read past its end
// faults at once.
struct Guarded {
    // Start of the whole reservation, the address VirtualFree releases; data points at the copy
    // inside it.
    uint8_t* base = nullptr;
    const uint8_t* data = nullptr;
    explicit Guarded(const Bytes& bytes) {
        // Commits 0x20000 bytes read-write; the upper 0x10000 become the guard, so a blob of up to
        // 0x10000 bytes fits below it.
        base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x20000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base + 0x10000, 0x10000, PAGE_NOACCESS, &old);
        // The copy ends exactly at the guard: a 5-byte blob fills base+0xFFFB to base+0xFFFF, and
        // a read of a sixth byte touches the guard.
        uint8_t* at = base + 0x10000 - bytes.size();
        // An empty blob is given a pointer at the guard itself, so any read from it faults.
        if (!bytes.empty())
            memcpy(at, bytes.data(), bytes.size());
        data = at;
    }
    ~Guarded() { VirtualFree(base, 0, MEM_RELEASE); }
};

// Only PR_STORE_ACCOUNT goes to the account loader; every other store value goes to the character
// loader. The guarded copy lives until the load returns.
void Load(uint32_t store, const Bytes& blob) {
    Guarded g(blob);
    if (store == PR_STORE_ACCOUNT)
        PrLoadAccountPrefs(uint32_t(blob.size()), g.data);
    else
        PrLoadCharacterPrefs(uint32_t(blob.size()), g.data);
}

// SetUp sets the clocks with At(0) before PrInit and then clears any broadcasts raised so far, so
// a test sees only the changes it makes.
struct PrData : PrFixture {
    void SetUp() override {
        PrFixture::SetUp();
        At(0);
        PrInit();
        s_broadcasts.clear();
    }
    // Clears earlier captures so index 0 is this write's blob, expects exactly one, and returns an
    // empty Bytes on none so callers never index an empty vector.
    Bytes WriteAccount() {
        s_accountBlobs.clear();
        PrWriteRecords(PR_STORE_ACCOUNT);
        EXPECT_EQ(1u, s_accountBlobs.size());
        return s_accountBlobs.empty() ? Bytes() : s_accountBlobs[0];
    }
    PrWindowPlacement Window(uint32_t index) {
        PrWindowPlacement p;
        PrGetWindowPlacement(index, &p);
        return p;
    }
};

}  // namespace

// The character store written right after PrInit must equal the default table byte for byte.
TEST_F(PrData, CharacterBlobAtItsDefaults) {
    PrWriteRecords(PR_STORE_CHARACTER);
    ASSERT_EQ(1u, s_characterBlobs.size());
    EXPECT_EQ(ToBytes(kCharacterDefaultBlob, sizeof kCharacterDefaultBlob), s_characterBlobs[0]);
}

TEST_F(PrData, AccountRecordsInOrder) {
    Bytes blob = WriteAccount();
    ASSERT_GE(blob.size(), 2u);
    // The blob opens with a 16-bit little-endian version field, here 8, followed by records that
    // must come in the order f, K, s, v, w.
    EXPECT_EQ(8, blob[0] | blob[1] << 8);
    std::vector<Record> records = Split(blob);
    std::string tags;
    for (const Record& r : records)
        tags += char(r.tag);
    EXPECT_EQ("fKsvw", tags);
    EXPECT_EQ(ToBytes(kAccountDefaultFlags, sizeof kAccountDefaultFlags), records[0].payload);
    EXPECT_EQ(Bytes({0, 0}), records[1].payload);     // the default key map
    EXPECT_EQ(Bytes({1, 0, 0}), records[2].payload);  // an empty "SlotOrder"
}

// Four numbers of different sizes (5, 8, 200, 40000) go into the 'v' record, which must equal the
// table; they are then zeroed and read back from that same payload.
TEST_F(PrData, NumberWidths) {
    PrSetNumber(3, 5);
    PrSetNumber(4, 8);
    PrSetNumber(5, 200);
    PrSetNumber(6, 40000);
    EXPECT_EQ(ToBytes(kAccountNumbers, sizeof kAccountNumbers), PayloadOf(WriteAccount(), 'v'));

    for (uint32_t i = 3; i <= 6; ++i)
        PrSetNumber(i, 0);
    // Zeroing first shows the values checked below came from the load and not from what was set.
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('v', ToBytes(kAccountNumbers, sizeof kAccountNumbers))}));
    EXPECT_EQ(5u, PrGetNumber(3));
    EXPECT_EQ(8u, PrGetNumber(4));
    EXPECT_EQ(200u, PrGetNumber(5));
    EXPECT_EQ(40000u, PrGetNumber(6));
}

TEST_F(PrData, WindowPairsCompactAndWide) {
    PrWindowPlacement p = {0x1 | 0x4, 10, 0, 110, 0};
    PrSetWindowPlacement(0, &p);
    // With right at 110 the pair matches the compact table; moved to 400 it matches the wide one.
    EXPECT_EQ(ToBytes(kAccountWindowsCompact, sizeof kAccountWindowsCompact), PayloadOf(WriteAccount(), 'w'));
    p.right = 400;
    PrSetWindowPlacement(0, &p);
    EXPECT_EQ(ToBytes(kAccountWindowsWide, sizeof kAccountWindowsWide), PayloadOf(WriteAccount(), 'w'));
    // Shown at its default layout: left out; hidden: written.
    PrResetWindowPlacement(0);
    Bytes shown = PayloadOf(WriteAccount(), 'w');
    // Id 49 is row 0's id in the set that follows the count byte, so its bit is byte 1 + 6 = 7,
    // mask 1 << 1 = 0x02; clear means the row is not written.
    EXPECT_EQ(0, shown[1 + 49 / 8] & 1 << (49 % 8));
    PrSetWindowShown(0, 0);
    EXPECT_EQ(ToBytes(kAccountWindowsRow0Hidden, sizeof kAccountWindowsRow0Hidden), PayloadOf(WriteAccount(), 'w'));
}

TEST_F(PrData, WindowEntriesReadBack) {
    const struct {
        const uint8_t* payload;
        size_t size;
        uint32_t flags;
        float left, right;
    } kCases[] = {
        {kAccountWindowsCompact, sizeof kAccountWindowsCompact, 0x5, 10, 110},
        {kAccountWindowsWide, sizeof kAccountWindowsWide, 0x5, 10, 400},
        {kAccountWindowsRow0Hidden, sizeof kAccountWindowsRow0Hidden, 0x0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.right);
        // Each case starts from a reset account so values from the previous load cannot pass the
        // checks.
        PrResetAccount();
        Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('w', ToBytes(c.payload, c.size))}));
        PrWindowPlacement p = Window(0);
        EXPECT_EQ(c.flags, p.flags);
        EXPECT_EQ(c.left, p.left);
        EXPECT_EQ(c.right, p.right);
        EXPECT_EQ(0.0f, p.bottom);
        EXPECT_EQ(0.0f, p.top);
        EXPECT_EQ(0x0u, Window(60).flags);  // hidden rows lose the layout-default bit
    }
}

// Each anchor reads its pair its own way; a and b by the entry's widths.
TEST_F(PrData, WindowAnchorsRead) {
    // A sample trace of the first case: 0xF6 read as a signed byte is -10, so left is -10 and
    // right 10, and with b = 7 and a = 5, top is 7 - 5 = 2.
    const struct {
        uint8_t entry;
        Bytes pairs;
        uint32_t flags;
        float left, bottom, right, top;
    } kCases[] = {
        {0x02 | 0x60, {0xF6, 20, 5, 7}, 0x04, -10, 5, 10, 2},                 // left; centred: top = b - a
        {0x08 | 0x60, {30, 20, 5, 7}, 0x10, 50, 5, 30, 2},                    // right: left = a + b
        {0x04 | 0x40, {0x10, 0x01, 0x20, 0x00, 3, 4}, 0x08, 272, 3, -240, 7},  // wide centred x; bottom
        {0x10 | 0x20, {1, 2, 0x00, 0x01, 0x05, 0x00}, 0x20, 1, 261, 1, 256},  // wide y; top
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.entry));
        Bytes w = Join({{4}, BitSet(4, {3}), {c.entry}, c.pairs});  // window row 4 has id 3
        Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('w', w)}));
        PrWindowPlacement p = Window(4);
        EXPECT_EQ(c.flags, p.flags);
        EXPECT_EQ(c.left, p.left);
        EXPECT_EQ(c.bottom, p.bottom);
        EXPECT_EQ(c.right, p.right);
        EXPECT_EQ(c.top, p.top);
    }
}

// Id 72 is set in both the id set and the value set, so this record sets flag 0 only when its
// version is accepted; version 9 leaves the flag at 0.
TEST_F(PrData, NewerVersionIsIgnored) {
    Bytes f = Join({{16}, BitSet(16, {72}), BitSet(16, {72})});
    Load(PR_STORE_ACCOUNT, Join({Version(9), Sized('f', f)}));
    EXPECT_EQ(0u, PrGetFlag(0));
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('f', f)}));
    EXPECT_EQ(1u, PrGetFlag(0));
}

TEST_F(PrData, UnknownTagIsSkippedByItsLength) {
    Bytes f = Join({{16}, BitSet(16, {72}), BitSet(16, {72})});
    // The 'z' payload looks like the start of an 'f' record; the flag comes only from the real 'f'
    // record, so the skip goes by the length and the payload is not read as records.
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('z', {'f', 1, 0}), Sized('f', f)}));
    EXPECT_EQ(1u, PrGetFlag(0));
}

// Known tags are read by what they hold: a wrong length changes nothing.
TEST_F(PrData, KnownTagsIgnoreTheirLength) {
    Bytes f = Sized('f', Join({{16}, BitSet(16, {72}), BitSet(16, {72})}));
    // Both length bytes become 0xFF, a length of 0xFFFF, far beyond the blob.
    f[1] = f[2] = 0xFF;
    // Id 29 (number 3): selector 1, then 100 in 8 bits: 01 + 01100100.
    Bytes v = Sized('v', Join({{4}, BitSet(4, {29}), {0x91, 0x01}}));
    // The length becomes 1 though the payload holds 6 bytes.
    v[1] = 1;
    v[2] = 0;
    Load(PR_STORE_ACCOUNT, Join({Version(8), f, v}));
    EXPECT_EQ(1u, PrGetFlag(0));
    EXPECT_EQ(100u, PrGetNumber(3));
}

TEST_F(PrData, FlagBitsOnlyForRowsOfTheStore) {
    // 0 and 23: no row; 2: a local flag; 36: a character flag; 73: flag 1.
    Bytes ids = BitSet(16, {0, 2, 23, 36, 73});
    // Both loads set value bits for ids 2 and 36 differently, yet flags 46 and 11 keep their
    // defaults: an account blob ignores ids of local and character rows.
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('f', Join({{16}, ids, BitSet(16, {2, 73})}))}));
    EXPECT_EQ(1u, PrGetFlag(1));
    EXPECT_EQ(1u, PrGetFlag(46));   // id 2 kept its default
    EXPECT_EQ(1u, PrGetFlag(11));   // id 36 kept its default
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('f', Join({{16}, ids, BitSet(16, {0, 23, 73})}))}));
    EXPECT_EQ(1u, PrGetFlag(46));
    EXPECT_EQ(1u, PrGetFlag(11));
    // The same id set in a character blob with no values: id 36 now clears flag 11, while account
    // id 73 leaves flag 1 set.
    Load(PR_STORE_CHARACTER, Join({Version(5), Sized('f', Join({{16}, ids, BitSet(16, {})}))}));
    EXPECT_EQ(0u, PrGetFlag(11));
    EXPECT_EQ(1u, PrGetFlag(1));    // an account id in a character blob
}

TEST_F(PrData, KeyRecords) {
    const uint32_t* defaults = ConstKeyGetDefaultMap();
    Bytes k;
    // A 16-bit count of 3, then three pairs of 16-bit slot and value: (5, 297), (6, 120) and (7,
    // 300).
    PutU16(&k, 3);
    for (uint32_t pair : {5u, 297u, 6u, 120u, 7u, 300u}) {
        PutU16(&k, pair);
    }
    Load(PR_STORE_CHARACTER, Join({Version(5), Sized('K', k)}));
    // A character blob's 'K' record changes none of the 117 four-byte slots.
    EXPECT_EQ(0, memcmp(defaults, PrGetKeyMap(), 117 * 4));
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('K', k)}));
    // Only the pair for slot 5 is applied; the pairs for slots 6 and 7 leave their defaults, and
    // the value 120 is logged.
    EXPECT_EQ(297u, PrGetKeyMap()[5]);
    EXPECT_EQ(defaults[6], PrGetKeyMap()[6]);
    EXPECT_EQ(defaults[7], PrGetKeyMap()[7]);
    EXPECT_TRUE(Logged(L"key code 120"));

    // The old form; a slot past the map fails the record, but what came
    // before it is applied.
    PrResetAccount();
    // Count 3, then byte pairs (9, 40), (117, 1) and (10, 41); slot 117 is one past the 117-entry
    // map.
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('k', {3, 9, 40, 117, 1, 10, 41})}));
    EXPECT_EQ(40u, PrGetKeyMap()[9]);
    EXPECT_EQ(defaults[10], PrGetKeyMap()[10]);

    // Written back: only slots that differ from the default map.
    Bytes written = PayloadOf(WriteAccount(), 'K');
    Bytes expected;
    // The expected record is a 16-bit count of differing slots followed by slot and value pairs;
    // if the default of slot 9 is already 40 it is a bare zero count.
    PutU16(&expected, defaults[9] == 40 ? 0 : 1);
    if (defaults[9] != 40) {
        PutU16(&expected, 9);
        PutU16(&expected, 40);
    }
    EXPECT_EQ(expected, written);
}

TEST_F(PrData, Strings) {
    std::wstring longText(255, L'x');
    PrSetString(1, longText.c_str());
    Bytes s = PayloadOf(WriteAccount(), 's');
    // A 255-unit string is stored as a count byte of 255 and 255 little-endian UTF-16 units, the
    // last of which is a zero, so 254 of the x's are kept.
    ASSERT_EQ(1u + 2 * 255, s.size());
    EXPECT_EQ(255, s[0]);
    EXPECT_EQ('x', s[1 + 2 * 253]);
    EXPECT_EQ(0, s[1 + 2 * 254]);
    EXPECT_EQ(0, s[2 + 2 * 254]);

    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('s', {3, 'a', 0, 'b', 0, 'c', 0})}));
    EXPECT_STREQ(L"abc", PrGetString(1));
    // A count of zero leaves the string as it was, while a count of 1 with a single zero unit
    // empties it.
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('s', {0})}));
    EXPECT_STREQ(L"abc", PrGetString(1));
    Load(PR_STORE_ACCOUNT, Join({Version(8), Sized('s', {1, 0, 0})}));
    EXPECT_STREQ(L"", PrGetString(1));
}

// Cut anywhere, a blob is read within its bytes; what came before the cut
// record stays.
TEST_F(PrData, TruncatedBlobs) {
    // Gives every record a non-default value so each one's effect can be seen after a cut.
    PrSetFlag(0, 1);
    PrSetNumber(6, 40000);
    PrWindowPlacement p = {0x1 | 0x4, 10, 0, 400, 0};
    PrSetWindowPlacement(0, &p);
    PrSetString(1, L"slots");
    uint32_t map[117];
    memcpy(map, PrGetKeyMap(), sizeof map);
    map[3] = 250;
    PrSetKeyMap(117, map);
    Bytes full = WriteAccount();
    std::vector<Record> records = Split(full);
    ASSERT_EQ(5u, records.size());
    // Offset where the 'v' record begins: 2 version bytes, then the 'f', 'K' and 's' records, each
    // with a 3-byte header of tag and 16-bit length ahead of its payload.
    size_t vStart = 2 + 3 + records[0].payload.size() + 3 + records[1].payload.size() + 3 + records[2].payload.size();
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        PrResetAccount();
        Load(PR_STORE_ACCOUNT, Bytes(full.begin(), full.begin() + cut));
        // Any cut from the start of 'v' on keeps the three records before it; 'v' and 'w' are
        // checked only for the whole blob.
        if (cut >= vStart) {
            EXPECT_EQ(1u, PrGetFlag(0));
            EXPECT_STREQ(L"slots", PrGetString(1));
            EXPECT_EQ(250u, PrGetKeyMap()[3]);
        }
        if (cut == full.size()) {
            EXPECT_EQ(40000u, PrGetNumber(6));
            EXPECT_FLOAT_EQ(400.0f, Window(0).right);
        }
    }
}

TEST_F(PrData, VersionResetsAfterACompleteReadOfTheAccountStore) {
    const struct {
        uint32_t version;
        std::vector<uint32_t> reset;
    } kCases[] = {{3, {}}, {4, {18, 56}}, {5, {7}}, {6, {73}}, {7, {55}}, {8, {}}};
    const uint32_t kWindows[] = {7, 18, 55, 56, 73};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.version);
        // Every case first moves all five windows off their default, so each reset is caused by
        // this case's load.
        PrWindowPlacement moved = {0x4, 1, 2, 3, 4};
        for (uint32_t w : kWindows)
            PrSetWindowPlacement(w, &moved);
        Load(PR_STORE_ACCOUNT, Version(c.version));
        for (uint32_t w : kWindows) {
            bool reset = std::find(c.reset.begin(), c.reset.end(), w) != c.reset.end();
            EXPECT_EQ(reset ? 1u : 0u, PrIsWindowPlacementDefault(w)) << w;
        }
    }
    // A read that fails resets nothing; nor does a character blob.
    PrWindowPlacement moved = {0x4, 1, 2, 3, 4};
    PrSetWindowPlacement(18, &moved);
    // An 'f' tag followed by a single length byte is cut short, so this read fails.
    Load(PR_STORE_ACCOUNT, Join({Version(8), {'f', 1}}));
    Load(PR_STORE_CHARACTER, Version(4));
    EXPECT_EQ(0u, PrIsWindowPlacementDefault(18));
}

TEST_F(PrData, ProfileHoldsOnlyTheKeysWritten) {
    HProfile stale = ProfileCreate();
    ProfileSetUint(stale, L"Prefs", L"Stale", 1, 0);
    ProfileSetUint(stale, L"Other", L"Key", 1, 0);
    ASSERT_TRUE(ProfileSaveFile(stale, profilePath.c_str()));
    HandleClose(stale);
    PrSetString(0, L"me@example");
    PrSaveLocal();
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileLoadFile(profile, profilePath.c_str()));
    // 9 is the fallback, so reading 9 means the key is absent from the file after the save.
    EXPECT_EQ(9u, ProfileGetUint(profile, L"Prefs", L"Stale", 9, 0));
    EXPECT_EQ(9u, ProfileGetUint(profile, L"Other", L"Key", 9, 0));
    EXPECT_STREQ(L"me@example", ProfileGetString(profile, L"Prefs", L"Email", L"", 0));
    EXPECT_EQ(1u, ProfileGetUint(profile, L"Prefs", L"UiScale", 9, 0));      // a position
    EXPECT_EQ(75u, ProfileGetUint(profile, L"Prefs", L"VolMusic", 9, 0));
    EXPECT_EQ(9u, ProfileGetUint(profile, L"Prefs", L"Vote", 9, 0));         // an account number
    HandleClose(profile);
}

TEST_F(PrData, ProfileValuesAreClampedWithoutAssertion) {
    HProfile file = ProfileCreate();
    ProfileSetUint(file, L"Prefs", L"Windowed", 0, 0);
    ProfileSetUint(file, L"Prefs", L"FloaterScale", 150, 0);
    ProfileSetUint(file, L"Prefs", L"UiScale", 4, 0);
    ProfileSetUint(file, L"Prefs", L"MultiSample", 2, 0);
    ProfileSetString(file, L"Prefs", L"SecurityCharacterName", L"Hero", 0);
    ASSERT_TRUE(ProfileSaveFile(file, profilePath.c_str()));
    HandleClose(file);
    // PrResetForTest and then PrInit make the store read the file just written; the file's values
    // are checked through the store indexes they load into.
    PrResetForTest();
    PrInit();
    EXPECT_EQ(0u, PrGetFlag(46));
    EXPECT_EQ(0u, PrGetNumber(7));
    EXPECT_EQ(0u, PrGetEnumPosition(6));
    EXPECT_EQ(2u, PrGetEnumPosition(1));
    EXPECT_STREQ(L"Hero", PrGetString(2));
    EXPECT_EQ(1024u, PrGetNumber(14));  // missing: the default stays
}

TEST_F(PrData, ResetLocalSkipsTheProfileAndTheNextSaveOverwritesIt) {
    HProfile file = ProfileCreate();
    ProfileSetUint(file, L"Prefs", L"VolMusic", 10, 0);
    ASSERT_TRUE(ProfileSaveFile(file, profilePath.c_str()));
    HandleClose(file);
    PrResetForTest();
    // The flag is on only during PrInit, so the file's VolMusic of 10 is not read and number 27
    // keeps 75.
    ParamSetFlag(kParamPrefResetLocal, 1);
    PrInit();
    ParamSetFlag(kParamPrefResetLocal, 0);
    EXPECT_EQ(75u, PrGetNumber(27));
    PrSetNumber(28, 50);
    // Moving the clock 3000 ms runs the timers that are due; the save they make writes both the
    // changed VolUi and VolMusic at 75 over the file's 10.
    At(3000);
    HProfile saved = ProfileCreate();
    ASSERT_TRUE(ProfileLoadFile(saved, profilePath.c_str()));
    EXPECT_EQ(75u, ProfileGetUint(saved, L"Prefs", L"VolMusic", 9, 0));
    EXPECT_EQ(50u, ProfileGetUint(saved, L"Prefs", L"VolUi", 9, 0));
    HandleClose(saved);
}

TEST_F(PrData, FailedWriteIsLogged) {
    // The path lies in a directory that does not exist, so the save fails and is logged.
    std::wstring bad = profilePath + L".missing\\Prefs.ini";
    PrSetLocalPath(bad.c_str());
    PrSaveLocal();
    EXPECT_TRUE(Logged(L"Failed to write preferences file to archive."));
    PrSetLocalPath(profilePath.c_str());
}
