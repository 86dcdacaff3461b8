/*
 * Tests the preferences API through the PrFixture harness. At(ms) moves a fake clock and runs any
 * save that has come due; account and character saves land as blobs in s_accountBlobs and
 * s_characterBlobs, and local saves go to the profile file at profilePath. Value changes broadcast
 * through s_broadcasts, and key map changes count in s_keyMapChanges. The PrApi fixture starts
 * each test at time 0 with PrInit done and the capture lists empty. The death tests use PrFixture
 * bare, so each calls PrInit itself or checks what happens without it.
 */
#include "PrTestSupport.h"
#include "ConstKey.h"
#include "FrRect.h"
#include "Profile.h"

using namespace PrTest;

namespace {

// Account flag 0, character flag 11, local flag 46 ("Windowed").
constexpr uint32_t kAccountFlag = 0, kCharacterFlag = 11, kLocalFlag = 46;

// Pins the clock to 0 before PrInit so every scheduled delay in a test counts from time zero, then
// clears what PrInit itself broadcast or handed to the frames.
struct PrApi : PrFixture {
    void SetUp() override {
        PrFixture::SetUp();
        At(0);
        PrInit();
        s_broadcasts.clear();
        s_keyMapChanges = 0;
    }
    // Counts only blobs; the local store writes the profile file instead, so tests that care about
    // it check the file separately.
    size_t Saves() { return s_accountBlobs.size() + s_characterBlobs.size(); }
};

}  // namespace

// Changes land at 0, 200, ..., 1800 ms, each flipping the flag so each is a real change. The
// single save comes at 3000, three seconds after the first change rather than after the last (1800
// + 3000 = 4800), so later changes do not push the timer back.
TEST_F(PrApi, TenChangesWithinTwoSecondsSaveOnceThreeSecondsAfterTheFirst) {
    for (uint32_t i = 0; i < 10; ++i) {
        At(i * 200);  // 0 .. 1,800 ms
        PrSetFlag(kAccountFlag, (i + 1) % 2);
    }
    At(2999);
    EXPECT_EQ(0u, s_accountBlobs.size());
    At(3000);
    EXPECT_EQ(1u, s_accountBlobs.size());
    At(60000);
    EXPECT_EQ(1u, s_accountBlobs.size());
    EXPECT_EQ(0u, s_characterBlobs.size());
}

// A placement change alone schedules the account save with a 30,000 ms delay instead of the 3,000
// ms one used for values.
TEST_F(PrApi, WindowPlacementAloneIsSavedThirtySecondsLater) {
    PrWindowPlacement p = {0x1 | 0x4, 10, 0, 110, 0};
    PrSetWindowPlacement(0, &p);
    At(29999);
    EXPECT_EQ(0u, s_accountBlobs.size());
    At(30000);
    EXPECT_EQ(1u, s_accountBlobs.size());
}

// The placement is 10 s old when the value changes, so the account save runs on the very next tick
// instead of waiting 3 s. Nothing more is written at 40000, so the 30 s placement save is not run
// a second time.
TEST_F(PrApi, ValueChangeTenSecondsAfterAPlacementChangeSavesAtOnce) {
    PrWindowPlacement p = {0x1 | 0x4, 10, 0, 110, 0};
    PrSetWindowPlacement(0, &p);
    At(10000);
    EXPECT_EQ(0u, s_accountBlobs.size());
    PrSetFlag(kAccountFlag, 1);
    At(10000);
    EXPECT_EQ(1u, s_accountBlobs.size());
    At(40000);
    EXPECT_EQ(1u, s_accountBlobs.size());
}

// Only the character and local flags change, so no account blob appears. The character blob is
// checked to start with the word 5. The profile file gets the local store's values, including
// VerticalSync, which was never set here. pendingDelay[2] reading 0xFFFFFFFF shows that no delay
// is left pending once every mask is clear.
TEST_F(PrApi, EachStoreSavesThroughItsOwnPath) {
    PrSetFlag(kCharacterFlag, 0);
    PrSetFlag(kLocalFlag, 0);
    At(3000);
    EXPECT_EQ(0u, s_accountBlobs.size());
    ASSERT_EQ(1u, s_characterBlobs.size());
    EXPECT_EQ(5u, s_characterBlobs[0][0]);
    EXPECT_EQ(0u, PrStoreGet()->dirtyMask);
    EXPECT_EQ(0u, PrStoreGet()->scheduledMask);
    EXPECT_EQ(0xFFFFFFFFu, PrStoreGet()->pendingDelay[2]);
    EXPECT_FALSE(Logged(L"Failed to write preferences file to archive."));
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileLoadFile(profile, profilePath.c_str()));
    EXPECT_EQ(0u, ProfileGetUint(profile, L"Prefs", L"Windowed", 7, 0));
    EXPECT_EQ(1u, ProfileGetUint(profile, L"Prefs", L"VerticalSync", 7, 0));
    HandleClose(profile);
}

// With the context in playback mode, no change schedules a save and even PrFlushLocal writes
// nothing, so no profile file is created.
TEST_F(PrApi, NoSaveIsScheduledDuringPlayback) {
    context->flags |= kEvtCtxPlayback;
    PrSetFlag(kAccountFlag, 1);
    PrSetFlag(kLocalFlag, 0);
    PrWindowPlacement p = {0x1 | 0x4, 10, 0, 110, 0};
    PrSetWindowPlacement(0, &p);
    EXPECT_EQ(0u, PrStoreGet()->scheduledMask);
    At(60000);
    PrFlushLocal();
    EXPECT_EQ(0u, Saves());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(profilePath.c_str()));
}

// Shutdown writes what waits, for all three stores, and cancels the timers.
TEST_F(PrApi, FlushWritesPendingSavesOfEveryStore) {
    // PrFlushLocal writes every pending store at once without moving the clock. Advancing to 60000
    // afterwards adds nothing, so the flush also cancelled the timers.
    PrSetFlag(kAccountFlag, 1);
    PrSetFlag(kCharacterFlag, 0);
    PrSetFlag(kLocalFlag, 0);
    PrFlushLocal();
    EXPECT_EQ(1u, s_accountBlobs.size());
    EXPECT_EQ(1u, s_characterBlobs.size());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(profilePath.c_str()));
    At(60000);
    EXPECT_EQ(2u, Saves());
    PrFlushLocal();  // nothing pending any more
    EXPECT_EQ(2u, Saves());
}

// 1 to 5 is truthy to truthy, so it counts as no change: the stored 1 stays and nothing is
// broadcast. From 0, the raw 5 is stored and broadcast, but the blob holds only the bit.
TEST_F(PrApi, FlagKeepsItsValueAndChangesByTruth) {
    PrSetFlag(kAccountFlag, 1);
    s_broadcasts.clear();
    PrSetFlag(kAccountFlag, 5);
    EXPECT_EQ(1u, PrGetFlag(kAccountFlag));
    EXPECT_TRUE(s_broadcasts.empty());
    PrSetFlag(kAccountFlag, 0);
    s_broadcasts.clear();
    PrSetFlag(kAccountFlag, 5);
    EXPECT_EQ(5u, PrGetFlag(kAccountFlag));
    ASSERT_EQ(1u, s_broadcasts.size());
    EXPECT_EQ(0x1000013Fu, s_broadcasts[0].code);
    EXPECT_EQ(kAccountFlag, s_broadcasts[0].index);
    EXPECT_EQ(5u, s_broadcasts[0].value);
    // Persisted as 1: flag 0 has id 72, bit 0 of values byte 9.
    At(3000);
    ASSERT_EQ(1u, s_accountBlobs.size());
    Bytes f = PayloadOf(s_accountBlobs[0], 'f');
    ASSERT_EQ(33u, f.size());
    EXPECT_EQ(0x01, f[1 + 16 + 9] & 0x01);
}

// A number broadcast goes out even when the value equals the current one, but no save is scheduled
// for it. The clamped CameraFov value is what gets stored and broadcast; only strict numbers
// assert instead, as the death tests show.
TEST_F(PrApi, SetNumberBroadcastsEvenWithoutAChange) {
    PrSetNumber(24, 75);  // VolBackground's default
    ASSERT_EQ(1u, s_broadcasts.size());
    EXPECT_EQ(0x10000140u, s_broadcasts[0].code);
    EXPECT_EQ(24u, s_broadcasts[0].index);
    EXPECT_EQ(75u, s_broadcasts[0].value);
    EXPECT_EQ(0u, PrStoreGet()->scheduledMask);
    PrSetNumber(36, 120);  // CameraFov, not strict: clamped to its minimum
    EXPECT_EQ(50u, PrGetNumber(36));
    EXPECT_EQ(50u, s_broadcasts.back().value);
}

// The setter looks the value up in the row's list: 2 sits at position 3. A value that is not in
// the list, such as 7, falls back to position 0, which reads back as -1.
TEST_F(PrApi, SetEnumOutsideTheListTakesTheFirstEntry) {
    PrSetEnum(6, 2);  // UiScale: -1, 0, 1, 2
    EXPECT_EQ(3u, PrGetEnumPosition(6));
    ASSERT_EQ(1u, s_broadcasts.size());
    EXPECT_EQ(0x1000013Eu, s_broadcasts[0].code);
    EXPECT_EQ(3u, s_broadcasts[0].value);
    PrSetEnum(6, 7);
    EXPECT_EQ(0u, PrGetEnumPosition(6));
    EXPECT_EQ(-1, PrGetEnum(6));
}

namespace {
// Value and code pairs for the value list: value 1 carries code 7, while values 0 and 2 carry
// codes equal to themselves.
const PrValuePair kSortPairs[] = {{0, 0}, {1, 7}, {2, 2}};
// Value list callback for row 17; it ignores the row argument and always offers the same three
// pairs.
void SortList(uint32_t, const PrValuePair** pairs, uint32_t* count) {
    *pairs = kSortPairs;
    *count = 3;
}
}  // namespace

// Setting 1 keeps the entry {25, 7} because code 7 differs from value 1. Setting 2 drops the
// entry, since code 2 equals value 2, and the code is then read as the value itself.
TEST_F(PrApi, NumberCodesAreKeptOnlyWhileTheyDifferFromTheValue) {
    PrConstSetValueList(17, SortList);  // SkillListSortMethod, id 25
    // The codes kept for id 25 (other rows with value lists keep theirs).
    auto codes = [] {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < PrStoreGet()->numberCodes.Count(); ++i)
            if (PrStoreGet()->numberCodes[i].id == 25)
                out.push_back(PrStoreGet()->numberCodes[i].code);
        return out;
    };
    PrSetNumber(17, 1);
    EXPECT_EQ(std::vector<uint32_t>{7}, codes());
    EXPECT_EQ(7u, PrGetNumberCode(17));
    EXPECT_EQ(1u, PrGetNumber(17));
    PrSetNumber(17, 2);
    EXPECT_EQ(std::vector<uint32_t>{}, codes());
    EXPECT_EQ(2u, PrGetNumberCode(17));
    // Read back: code 7 is value 1, an unknown code the first value.
    EXPECT_EQ(1u, PrNumberFromCode(17, 7));
    EXPECT_EQ(0u, PrNumberFromCode(17, 9));
    // Unregisters the list so the row's value list does not carry over into later tests.
    PrConstSetValueList(17, nullptr);
}

// At(30000) first writes the initial placement, so the scheduled-mask check that follows is
// meaningful. Edges compare rounded: 10.4 rounds to 10, equal to the stored 10, so nothing
// happens. 10.6 rounds to 11 and counts as a change, yet the stored left keeps 10.6 unrounded. The
// broadcast value is the address of the window's record in the store.
TEST_F(PrApi, WindowEdgesCompareRounded) {
    PrWindowPlacement p = {0x4, 10.0f, 10.0f, 10.0f, 10.0f};
    PrSetWindowPlacement(0, &p);
    At(30000);
    s_accountBlobs.clear();
    s_broadcasts.clear();
    PrWindowPlacement q = {0x4, 10.4f, 10.4f, 10.4f, 10.4f};
    PrSetWindowPlacement(0, &q);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(0u, PrStoreGet()->scheduledMask);
    PrWindowPlacement r = {0x4, 10.6f, 10.4f, 10.4f, 10.4f};
    PrSetWindowPlacement(0, &r);
    ASSERT_EQ(1u, s_broadcasts.size());
    EXPECT_EQ(0x10000141u, s_broadcasts[0].code);
    PrWindowPlacement stored;
    PrGetWindowPlacement(0, &stored);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&PrStoreGet()->windows[0]), s_broadcasts[0].value);
    EXPECT_FLOAT_EQ(10.6f, stored.left);
}

// Windows 0 and 50 default to flags 0x3 and windows 51, 93 and 101 to 0x2, all with zero edges.
// Hiding window 0 makes it non-default, and a reset shows it again.
TEST_F(PrApi, DefaultPlacementRecords) {
    const struct {
        uint32_t index;
        uint32_t flags;
    } kCases[] = {{0, 0x3}, {50, 0x3}, {51, 0x2}, {93, 0x2}, {101, 0x2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        PrWindowPlacement p;
        PrGetWindowPlacement(c.index, &p);
        EXPECT_EQ(c.flags, p.flags);
        EXPECT_EQ(0.0f, p.left);
        EXPECT_EQ(0.0f, p.bottom);
        EXPECT_EQ(0.0f, p.right);
        EXPECT_EQ(0.0f, p.top);
        EXPECT_EQ(1u, PrIsWindowPlacementDefault(c.index));
    }
    PrSetWindowShown(0, 0);
    EXPECT_EQ(0u, PrIsWindowPlacementDefault(0));
    PrResetWindowPlacement(0);
    EXPECT_EQ(1u, PrIsWindowShown(0));
}

// Each stored bit goes to the frame bit its list pairs it with; the names
// differ between the two records, the pairing does not.
TEST_F(PrApi, PlacementConversionsMapBitForBit) {
    // Each row pairs a stored flag bit with its frame bit. Stored edges run left, bottom, right,
    // top and frame edges run left, top, right, bottom: stored {1, 2, 3, 4} becomes frame {1, 4,
    // 3, 2}. The 0xAB fill makes sure every frame field is written.
    const struct {
        uint32_t stored, frame;
    } kBits[] = {{0x2, 0x1}, {0x4, 0x2}, {0x20, 0x4}, {0x10, 0x8}, {0x8, 0x10}};
    for (const auto& b : kBits) {
        SCOPED_TRACE(b.stored);
        // Bit 0x1 is added to every stored record and never appears in the frame flags.
        PrWindowPlacement stored = {b.stored | 0x1, 1, 2, 3, 4};
        FrPlacement frame;
        memset(&frame, 0xAB, sizeof frame);
        PrPlacementToFrame(&stored, &frame);
        EXPECT_EQ(b.frame, frame.flags);
        EXPECT_EQ(1.0f, frame.e1);
        EXPECT_EQ(4.0f, frame.e2);
        EXPECT_EQ(3.0f, frame.e3);
        EXPECT_EQ(2.0f, frame.e4);

        // Window 0 is stored shown with layout-default; only the five bits move.
        PrWindowPlacement back;
        FrPlacement in = {b.frame, 5, 6, 7, 8};
        PrPlacementFromFrame(0, &in, &back);
        EXPECT_EQ(b.stored | 0x1, back.flags);
        EXPECT_EQ(5.0f, back.left);
        EXPECT_EQ(6.0f, back.top);
        EXPECT_EQ(7.0f, back.right);
        EXPECT_EQ(8.0f, back.bottom);
    }
    // Bits outside the five paired ones come from the window's stored record: 0x40000000 and 0x1
    // survive, while 0x2 is dropped because the frame has no flags.
    PrWindowPlacement odd = {0x40000000u | 0x1 | 0x2, 0, 0, 0, 0};
    PrSetWindowPlacement(1, &odd);
    FrPlacement none = {};
    PrWindowPlacement back;
    PrPlacementFromFrame(1, &none, &back);
    EXPECT_EQ(0x40000001u, back.flags);
}

// In territories 5 and 6 the level is 3 whatever the flags. Elsewhere it is 2 when flag 2 is set,
// 0 when only flag 3 is set, and 1 when neither is.
TEST_F(PrApi, ChatFilterLevel) {
    const struct {
        int32_t territory;
        uint32_t flag2, flag3, level;
    } kCases[] = {{0, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 0}, {0, 1, 1, 2}, {4, 0, 1, 0},
                  {5, 0, 0, 3}, {5, 0, 1, 3}, {6, 1, 0, 3}, {6, 0, 0, 3}, {7, 0, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.territory << " " << c.flag2 << " " << c.flag3);
        s_territory = c.territory;
        PrSetFlag(2, c.flag2);
        PrSetFlag(3, c.flag3);
        EXPECT_EQ(c.level, PrGetChatFilterLevel());
    }
    // Resets the territory so later tests see it at 0 again. The setter then maps level 2 to flag
    // 2 alone, level 0 to flag 3 alone, and levels 1 and 3 to neither flag.
    s_territory = 0;
    for (uint32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        PrSetChatFilterLevel(level);
        EXPECT_EQ(level == 2 ? 1u : 0u, PrGetFlag(2));
        EXPECT_EQ(level == 0 ? 1u : 0u, PrGetFlag(3));
    }
}

namespace {
// One detection case: adapter flags, memory in bytes, the two levels C and D, and the six expected
// outputs.
struct Detection {
    uint32_t flags, memory, c, d;
    uint32_t out[6];
};
// M is the memory in whole megabytes, rounded: (bytes + 524,288) >> 20.
const Detection kDeviceCases[] = {
    {0, 0, 0, 0, {0, 0, 0, 1, 1, 2}},
    {0x808100, 64u << 20, 2, 2, {1, 1, 3, 2, 3, 0}},
    {0x808100, (64u << 20) - 524289, 1, 0, {0, 0, 1, 1, 3, 0}},       // M = 63
    {0x808100, (64u << 20) - 524288, 1, 0, {0, 1, 1, 1, 3, 0}},       // M = 64
    {0x008100, 256u << 20, 3, 1, {0, 0, 2, 2, 3, 0}},                 // no 0x800000
    {0x800100, 33u << 20, 0, 0, {0, 0, 1, 1, 1, 0}},                  // C and D 0
    {0x000100, 32u << 20, 0, 1, {0, 0, 2, 1, 2, 0}},                  // M = 32: not above 32
    {0x000100, 16u << 20, 1, 0, {0, 0, 0, 1, 2, 1}},
    {0x000100, 15u << 20, 1, 0, {0, 0, 0, 1, 1, 1}},
    {0x808100, 8u << 20, 2, 2, {1, 0, 0, 1, 1, 2}},
    {0x808100, 9u << 20, 2, 2, {1, 0, 0, 1, 1, 1}},
    {0x808000, 128u << 20, 2, 2, {1, 1, 0, 2, 1, 0}},                 // no 0x100
};
}  // namespace

// The settings the Direct3D back end writes after creating its device,
// written here into a null device's windowed mode.
TEST_F(PrApi, GraphicsDetectionFromTheDevice) {
    // Uses a null device in its windowed mode 2; settings 19, 25, 20 and 21 carry the case's
    // flags, memory, C and D. The 63 MB and 64 MB rows show the rounding deciding output 1: 64 MB
    // minus 524,289 bytes gives M = 63 and 0, while minus 524,288 bytes gives M = 64 and 1.
    HGrDevice device = GrDeviceCreate(2, 0, nullptr);
    ASSERT_NE(nullptr, device);
    GrDeviceSetMode(device, 2);
    for (const Detection& c : kDeviceCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << std::dec << c.memory << " " << c.c << " " << c.d);
        GrDeviceSetSetting(device, 2, 19, c.flags);
        GrDeviceSetSetting(device, 2, 25, c.memory);
        GrDeviceSetSetting(device, 2, 20, c.c);
        GrDeviceSetSetting(device, 2, 21, c.d);
        uint32_t out[6];
        // Source 1 reads the device settings written above, while source 0 reads the fixture's
        // adapter values.
        PrDetectGraphicsDefaults(1, out);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(c.out[k], out[k]) << k;
    }
    HandleClose(device);
}

// The adapter path is given no levels of its own, so each case expects the results for C and D
// equal to 1.
TEST_F(PrApi, GraphicsDetectionFromTheAdapterTakesLevelsOne) {
    const Detection kCases[] = {
        {0x808100, 64u << 20, 1, 1, {0, 1, 2, 2, 3, 0}},
        {0x000100, 32u << 20, 1, 1, {0, 0, 2, 1, 2, 0}},
        {0, 8u << 20, 1, 1, {0, 0, 0, 1, 1, 2}},
    };
    for (const Detection& c : kCases) {
        SCOPED_TRACE(c.memory);
        s_adapterFlags = c.flags;
        s_adapterMemory = c.memory;
        uint32_t out[6];
        PrDetectGraphicsDefaults(0, out);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(c.out[k], out[k]) << k;
    }
}

// PrInit applies the defaults of all three groups and hands the default key map to the frames. A
// second PrInit leaves the changed 900 alone, so the defaults are applied only once.
TEST_F(PrApi, InitAppliesEveryGroupOnce) {
    EXPECT_EQ(1u, PrGetFlag(11));   // character default
    EXPECT_EQ(1u, PrGetFlag(18));   // account default
    EXPECT_EQ(1u, PrGetFlag(19));   // local default
    EXPECT_EQ(768u, PrGetNumber(15));
    EXPECT_EQ(18u, PrGetNumber(3));
    EXPECT_EQ(1u, PrGetEnumPosition(6));
    EXPECT_EQ(0, memcmp(ConstKeyGetDefaultMap(), PrGetKeyMap(), 117 * 4));
    uint32_t frames[117];
    FrGetKeyMap(117, frames);
    EXPECT_EQ(0, memcmp(ConstKeyGetDefaultMap(), frames, sizeof frames));
    PrSetNumber(15, 900);
    PrInit();
    EXPECT_EQ(900u, PrGetNumber(15));
}

// Flag 18 and flag 11 return to their default of 1 and window 5's placement goes back to its
// default. Numbers 3 to 6 keep their values even though they save with the account record, and the
// local flag keeps its 0.
TEST_F(PrApi, ResetAccountKeepsTheLocalGroup) {
    for (uint32_t i = 3; i <= 6; ++i)
        PrSetNumber(i, 40 + i);
    PrSetFlag(18, 0);
    PrSetFlag(11, 0);
    PrSetFlag(kLocalFlag, 0);
    PrWindowPlacement p = {0x4, 1, 2, 3, 4};
    PrSetWindowPlacement(5, &p);
    PrResetAccount();
    for (uint32_t i = 3; i <= 6; ++i)
        EXPECT_EQ(40 + i, PrGetNumber(i));
    EXPECT_EQ(1u, PrGetFlag(18));
    EXPECT_EQ(1u, PrGetFlag(11));
    EXPECT_EQ(0u, PrGetFlag(kLocalFlag));
    EXPECT_EQ(1u, PrIsWindowPlacementDefault(5));
    // The account and character saves were dropped; the local one waits.
    EXPECT_EQ(4u, PrStoreGet()->scheduledMask);
    At(60000);
    EXPECT_EQ(0u, Saves());
}

// At(30000) first writes the shown change, so the following checks see only the effects of the
// load. Loading an empty character record hides window 93 without scheduling a save.
TEST_F(PrApi, CharacterBlobHidesWindow93First) {
    PrSetWindowShown(93, 1);
    At(30000);
    s_characterBlobs.clear();
    EXPECT_EQ(1u, PrIsWindowShown(93));
    PrLoadCharacterPrefs(0, nullptr);
    EXPECT_EQ(0u, PrIsWindowShown(93));
    EXPECT_EQ(0u, PrStoreGet()->scheduledMask);
}

// An identical map is no change: the frames are not told and nothing is scheduled. A changed entry
// reaches the frames once and schedules the account save (mask 1).
TEST_F(PrApi, KeyMapChangeIsHandedToTheFrames) {
    uint32_t map[117];
    memcpy(map, PrGetKeyMap(), sizeof map);
    PrSetKeyMap(117, map);
    EXPECT_EQ(0u, s_keyMapChanges);
    map[4] = 200;
    PrSetKeyMap(117, map);
    EXPECT_EQ(1u, s_keyMapChanges);
    uint32_t frames[117];
    FrGetKeyMap(117, frames);
    EXPECT_EQ(200u, frames[4]);
    EXPECT_EQ(1u, PrStoreGet()->scheduledMask);
}

// Email matches case-folded, so "mail@example" counts as equal and the stored spelling is kept.
// SlotOrder matches exactly, so "order" replaces "Order", and that change alone sets mask 1.
TEST_F(PrApi, StringsCompareByTheirRule) {
    PrSetString(0, L"Mail@Example");  // Email: folds A-Z
    PrSetString(1, L"Order");         // SlotOrder: exact
    At(3000);
    s_accountBlobs.clear();
    PrSetString(0, L"mail@example");
    EXPECT_STREQ(L"Mail@Example", PrGetString(0));
    PrSetString(1, L"order");
    EXPECT_STREQ(L"order", PrGetString(1));
    EXPECT_EQ(1u, PrStoreGet()->scheduledMask);
}

// The defaults button: every group of defaults back at once, each change
// broadcast, and the stores that changed written without the save delay.
TEST_F(PrApi, RevertAllRestoresTheDefaultsAndWritesAtOnce) {
    // Every store and every kind of value is moved off its default, so the revert has something to
    // restore in each.
    PrSetFlag(18, 0);          // account, default 1
    PrSetFlag(11, 0);          // character, default 1
    PrSetFlag(kLocalFlag, 0);  // local, default 1
    PrSetNumber(24, 30);       // VolBackground, default 75
    PrSetNumber(3, 5);         // DistrictLastVisitedLanguage, default 18
    PrSetNumber(21, 3);        // Territory: no default, kept
    PrSetEnum(3, 1);           // ShaderQuality, default 3
    PrSetString(1, L"order");  // SlotOrder, default empty
    PrWindowPlacement moved = {0x1 | 0x4, 10, 0, 110, 0};
    PrSetWindowPlacement(5, &moved);
    uint32_t map[117];
    memcpy(map, PrGetKeyMap(), sizeof map);
    map[4] = 200;
    PrSetKeyMap(117, map);
    // After 60 s every scheduled save has run, so what follows comes from the revert alone.
    // Deleting the profile makes the revert's local write visible.
    At(60000);  // every store saved
    s_accountBlobs.clear();
    s_characterBlobs.clear();
    s_broadcasts.clear();
    s_keyMapChanges = 0;
    DeleteFileW(profilePath.c_str());

    PrRevertAll();
    EXPECT_EQ(1u, PrGetFlag(18));
    EXPECT_EQ(1u, PrGetFlag(11));
    EXPECT_EQ(1u, PrGetFlag(kLocalFlag));
    EXPECT_EQ(75u, PrGetNumber(24));
    EXPECT_EQ(18u, PrGetNumber(3));
    EXPECT_EQ(3u, PrGetNumber(21));
    EXPECT_EQ(3, PrGetEnum(3));
    EXPECT_STREQ(L"", PrGetString(1));
    EXPECT_EQ(1u, PrIsWindowPlacementDefault(5));
    EXPECT_EQ(0, memcmp(ConstKeyGetDefaultMap(), PrGetKeyMap(), sizeof map));
    EXPECT_EQ(1u, s_keyMapChanges);

    // True when any captured broadcast matches both the code and the index.
    auto broadcast = [](uint32_t code, uint32_t index) {
        for (const Broadcast& b : s_broadcasts)
            if (b.code == code && b.index == index)
                return true;
        return false;
    };
    // Changed values must broadcast, while values that were already at their default must stay
    // silent.
    static const struct {
        uint32_t code, index;
        bool sent;
    } kBroadcasts[] = {
        {kPrEvtFlagChanged.code, 18, true},
        {kPrEvtFlagChanged.code, 11, true},
        {kPrEvtFlagChanged.code, kLocalFlag, true},
        {kPrEvtNumberChanged.code, 24, true},
        {kPrEvtNumberChanged.code, 3, true},
        {kPrEvtEnumChanged.code, 3, true},
        {kPrEvtWindowChanged.code, 5, true},
        // Unchanged ones stay silent.
        {kPrEvtNumberChanged.code, 15, false},
        {kPrEvtWindowChanged.code, 6, false},
        {kPrEvtFlagChanged.code, 19, false},
    };
    for (const auto& b : kBroadcasts) {
        SCOPED_TRACE(testing::Message() << std::hex << b.code << std::dec << " " << b.index);
        EXPECT_EQ(b.sent, broadcast(b.code, b.index));
    }

    // Written now, not after the delay: one blob per store that changed and
    // the local profile.
    EXPECT_EQ(0u, PrStoreGet()->scheduledMask);
    // A single blob per store shows the revert wrote each store once, not once per value.
    ASSERT_EQ(1u, s_accountBlobs.size());
    EXPECT_EQ(1u, s_characterBlobs.size());
    HProfile profile = ProfileCreate();
    ASSERT_TRUE(ProfileLoadFile(profile, profilePath.c_str()));
    EXPECT_EQ(1u, ProfileGetUint(profile, L"Prefs", L"Windowed", 7, 0));
    EXPECT_EQ(75u, ProfileGetUint(profile, L"Prefs", L"VolBackground", 7, 0));
    HandleClose(profile);
    // No delayed save is left behind: 120 s later the count is still 2.
    At(120000);
    EXPECT_EQ(2u, Saves());

    // Nothing left to revert: nothing changes, nothing is written.
    s_broadcasts.clear();
    // A second revert finds everything at default already, so it broadcasts and writes nothing.
    PrRevertAll();
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(2u, Saves());
}

// In playback the values still revert, but neither a blob nor the profile file is written.
TEST_F(PrApi, RevertAllDuringPlaybackWritesNothing) {
    context->flags |= kEvtCtxPlayback;
    PrSetFlag(kAccountFlag, 1);
    PrSetFlag(kLocalFlag, 0);
    PrRevertAll();
    EXPECT_EQ(0u, PrGetFlag(kAccountFlag));
    EXPECT_EQ(1u, PrGetFlag(kLocalFlag));
    At(120000);
    EXPECT_EQ(0u, Saves());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(profilePath.c_str()));
}

// Numbers 3 and 4 hold the last district, 5 and 6 the last one outside the
// international districts (territory -2); a record gives the territory, and
// a language of 0 beside it takes the record's.
TEST_F(PrApi, DistrictLanguageKeepsTheLastAndTheLastNationalDistrict) {
    // Marks the international territory as stored in number 4 as an unsigned value.
    constexpr uint32_t kIntl = uint32_t(kPrTerritoryInternational);
    static const struct {
        const char* name;
        uint32_t before[4];
        uint32_t language;
        bool hasDistrict;
        PrDistrict district;
        bool stored;
        uint32_t after[4];
    } kCases[] = {
        {"national district", {18, 7, 18, 7}, 2, true, {2, 0}, true, {2, 2, 2, 2}},
        {"language from the record", {18, 7, 18, 7}, 0, true, {2, 3}, true, {3, 2, 3, 2}},
        {"english from the record", {4, 2, 4, 2}, 0, true, {1, 0}, true, {0, 1, 0, 1}},
        {"international district", {4, 2, 4, 2}, 0, true, {-2, 9}, true, {9, kIntl, 4, 2}},
        {"choice in a national territory", {4, 2, 4, 2}, 5, false, {}, true, {5, 2, 5, 2}},
        {"choice in the international one", {9, kIntl, 4, 2}, 3, false, {}, true, {3, kIntl, 4, 2}},
        {"language past 17", {4, 2, 4, 2}, 18, true, {2, 0}, false, {4, 2, 4, 2}},
        {"record's language past 17", {4, 2, 4, 2}, 0, true, {2, 0x10000}, false, {4, 2, 4, 2}},
        {"territory past 6", {4, 2, 4, 2}, 3, true, {7, 0}, false, {4, 2, 4, 2}},
        {"negative territory", {4, 2, 4, 2}, 3, true, {-1, 0}, false, {4, 2, 4, 2}},
        {"choice past 17", {4, 2, 4, 2}, 40, false, {}, false, {4, 2, 4, 2}},
    };
    // Each case starts 60 s later so the previous case's saves have already run. The record reads
    // {territory, language}. Example: before {18, 7, 18, 7}, language 0 with record {2, 3} stores
    // language 3 and territory 2 into both pairs. With record {-2, 9}, only numbers 3 and 4
    // change, to 9 and the international territory. Languages past 17 and territories outside 0 to
    // 6 store nothing.
    uint32_t ms = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 4; ++i)
            PrSetNumber(3 + i, c.before[i]);
        At(ms += 60000);
        s_accountBlobs.clear();
        // Passes the record only when the case has one; a null record means the territory already
        // in number 4 stays.
        EXPECT_EQ(c.stored, PrSetDistrictLanguage(c.language, c.hasDistrict ? &c.district : nullptr));
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(c.after[i], PrGetNumber(3 + i)) << "number " << 3 + i;
        // A rejected input leaves a log line naming PrSetDistrictLanguage; an accepted one leaves
        // none.
        EXPECT_EQ(!c.stored, Logged(L"PrSetDistrictLanguage()"));
        // They belong to the account: saved with its record.
        EXPECT_EQ(c.stored ? 1u : 0u, PrStoreGet()->scheduledMask);
        // Three seconds later the account blob appears only for stored cases.
        At(ms += 3000);
        EXPECT_EQ(c.stored ? 1u : 0u, s_accountBlobs.size());
    }
}

using PrApiDeathTest = PrFixture;

// Number 7 is strict: 100 is accepted, while 150 stops the process with exit code 1 and a message
// naming PrApi.cpp.
TEST_F(PrApiDeathTest, StrictNumberOutOfRangeLogsAndAsserts) {
    PrInit();
    PrSetNumber(7, 100);
    EXPECT_EQ(100u, PrGetNumber(7));
    EXPECT_EXIT(PrSetNumber(7, 150), testing::ExitedWithCode(1), "PrApi.cpp");
}

// The standard error sink makes the log line reach the death test's output. It reports the
// requested 9 and the 0 it would clamp to.
TEST_F(PrApiDeathTest, StrictNumberLogLine) {
    PrInit();
    EXPECT_EXIT(
        {
            LogAddSink(LogStandardErrorSink);
            PrSetNumber(19, 9);
        },
        testing::ExitedWithCode(1),
                "Pref: Client value out of range \\(pref: 19, value: 9, clamped: 0\\)");
}

// Before PrInit, each of these calls exits with code 1.
TEST_F(PrApiDeathTest, GettersAndSettersAssertBeforeInit) {
    EXPECT_EXIT(PrGetFlag(0), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrSetFlag(0, 1), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrGetNumber(0), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrSetNumber(24, 5), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrGetEnum(0), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrSetEnum(0, 1), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrGetString(0), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrGetKeyMap(), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrIsWindowShown(0), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrResetAccount(), testing::ExitedWithCode(1), "PrApi.cpp");
}

// Language 0 means "take the record's", so with no record given the call exits.
TEST_F(PrApiDeathTest, DistrictLanguageZeroWithoutARecordAsserts) {
    PrInit();
    EXPECT_EXIT(PrSetDistrictLanguage(0, nullptr), testing::ExitedWithCode(1), "PrApi.cpp");
}

// Flag 93, window 102 and enum position 8 are out of range. A key map must carry all 117 entries,
// so 116 exits.
TEST_F(PrApiDeathTest, IndexesOutOfRangeAssert) {
    PrInit();
    EXPECT_EXIT(PrGetFlag(93), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrSetWindowShown(102, 1), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrGetEnumPosition(8), testing::ExitedWithCode(1), "PrApi.cpp");
    EXPECT_EXIT(PrSetKeyMap(116, PrGetKeyMap()), testing::ExitedWithCode(1), "PrApi.cpp");
}
