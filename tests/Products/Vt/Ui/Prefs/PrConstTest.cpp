/*
 * Checks the preference definition tables that PrConst exposes against expected rows kept in this
 * file: flags, numbers, enums, strings and windows, with their ids, stores, flag bits and clamp
 * behaviour. The expected tables kFlags and kNumbers are indexed by row index and shared by
 * several tests, so reordering a row here must match a reordering in PrConst. Further tests cover
 * id lookups, walks over one store, value list hooks, the ordered default steps of each default
 * group, and the process exit on an out-of-range index. The value list test installs a hook on
 * number row 17 and removes it again before it ends, because the hook is global state.
 */
#include "PrConst.h"
#include "OsLocale.h"
#include <gtest/gtest.h>
#include <cwchar>
#include <iterator>
#include <vector>

namespace {

// Short aliases for the three stores and the strict number bit, so each expected row fits on one
// line.
constexpr uint32_t A = PR_STORE_ACCOUNT;
constexpr uint32_t C = PR_STORE_CHARACTER;
constexpr uint32_t L = PR_STORE_LOCAL;
constexpr uint32_t S = kPrNumberStrict;

// Two null names count as equal and a null against a non-null name as different; otherwise the
// wide strings are compared, so L"Windowed" matches only an identical L"Windowed".
bool SameName(const wchar_t* expected, const wchar_t* actual) {
    return expected ? actual && wcscmp(expected, actual) == 0 : !actual;
}

// Marks the one flag whose local default is taken from detection instead of a fixed value;
// LocalDefaultsInTheirOrder expects a detection step for it and checks no value.
constexpr uint32_t kDetected = 0xFFFFFFFF;

// Name, id, store, default group ('-': none) and value.
const struct {
    const wchar_t* name;
    uint32_t id;
    uint32_t store;
    // Letter matched by FlagsOfGroup against 'A' and 'C', and by the local check against 'L'; '-'
    // rows are in no default group and match none of them.
    char group;
    // Expected value of the flag's default step; for kDetected only the step's source is checked.
    uint32_t value;
} kFlags[] = {
    {nullptr, 72, A, 'A', 0},
    {nullptr, 73, A, 'A', 0},
    {nullptr, 17, A, 'A', 0},
    {nullptr, 16, A, 'A', 0},
    {nullptr, 31, A, 'A', 0},
    {nullptr, 35, A, 'A', 0},
    {nullptr, 18, A, 'A', 0},
    {nullptr, 19, A, 'A', 0},
    {nullptr, 20, A, 'A', 0},
    {nullptr, 21, A, 'A', 0},
    {nullptr, 22, A, 'A', 0},
    {nullptr, 36, C, 'C', 1},
    {nullptr, 58, C, 'C', 1},
    {nullptr, 10, C, 'C', 1},
    {nullptr, 11, C, 'C', 1},
    {nullptr, 12, C, 'C', 1},
    {nullptr, 13, C, 'C', 1},
    {nullptr, 48, A, '-', 0},
    {nullptr, 76, A, 'A', 1},
    {L"LanguageAudioMatchText", 49, L, 'L', 1},
    {L"AutoHideUi", 40, L, '-', 0},
    {nullptr, 9, A, 'A', 1},
    {nullptr, 5, A, 'A', 0},
    {nullptr, 3, A, 'A', 1},
    {nullptr, 47, A, 'A', 1},
    {nullptr, 38, A, '-', 0},
    {nullptr, 37, A, '-', 0},
    {nullptr, 63, A, '-', 0},
    {nullptr, 64, A, '-', 0},
    {nullptr, 65, A, '-', 0},
    {nullptr, 66, A, '-', 0},
    {nullptr, 67, A, '-', 0},
    {nullptr, 68, A, '-', 0},
    {nullptr, 69, A, '-', 0},
    {nullptr, 70, A, '-', 0},
    {nullptr, 71, A, '-', 0},
    {nullptr, 30, A, 'A', 0},
    {nullptr, 79, A, 'A', 0},
    {nullptr, 53, A, 'A', 0},
    {nullptr, 54, A, 'A', 0},
    {nullptr, 55, A, 'A', 0},
    {nullptr, 56, A, 'A', 0},
    {nullptr, 57, A, 'A', 0},
    {nullptr, 52, A, 'A', 0},
    {L"PostProcess", 1, L, 'L', kDetected},
    {L"EmailAddress", 15, L, 'L', 1},
    {L"Windowed", 2, L, 'L', 1},
    {nullptr, 4, A, 'A', 1},
    {nullptr, 6, C, 'C', 1},
    {nullptr, 7, C, 'C', 0},
    {nullptr, 77, A, 'A', 1},
    {nullptr, 43, A, 'A', 0},
    {nullptr, 42, A, 'A', 0},
    {nullptr, 50, A, 'A', 0},
    {L"SoundEax", 34, L, 'L', 0},
    {L"SoundGlobalFocus", 39, L, 'L', 0},
    {L"SoundHardware3d", 33, L, 'L', 0},
    {nullptr, 60, A, 'A', 1},
    {nullptr, 75, A, 'A', 1},
    {nullptr, 14, A, 'A', 1},
    {nullptr, 78, A, 'A', 0},
    {nullptr, 25, A, 'A', 1},
    {nullptr, 26, A, 'A', 1},
    {nullptr, 27, A, 'A', 1},
    {nullptr, 28, A, 'A', 1},
    {L"VerticalSync", 29, L, 'L', 1},
    {nullptr, 8, A, 'A', 0},
    {L"WarnOnUrlLaunchGeneric", 61, L, 'L', 1},
    {L"WarnOnUrlLaunchWiki", 62, L, 'L', 1},
    {nullptr, 41, A, '-', 0},
    {nullptr, 74, A, 'A', 1},
    {L"MarketplaceDelistWarning", 80, L, 'L', 1},
    {L"MarketplaceOverdraftWarning", 81, L, 'L', 1},
    {L"SealedC0", 82, L, 'L', 1},
    {L"SealedC1", 83, L, 'L', 1},
    {L"SealedC2", 84, L, 'L', 1},
    {L"SealedC3", 85, L, 'L', 1},
    {L"SealedC4", 86, L, 'L', 1},
    {L"SoundOptimizeStereo", 87, L, 'L', 0},
    {nullptr, 88, A, 'A', 1},
    {L"PortalAuth", 89, L, '-', 0},
    {L"DisablePortal", 90, L, '-', 0},
    {L"PlayerResolution", 91, L, 'L', 0},
    {L"WindowedFullscreen", 92, L, 'L', 0},
    {L"NoLod", 93, L, 'L', 0},
    {nullptr, 94, A, 'A', 0},
    {nullptr, 95, A, 'A', 0},
    {nullptr, 96, A, 'A', 0},
    {nullptr, 97, A, 'A', 0},
    {nullptr, 98, A, 'A', 0},
    {nullptr, 99, A, 'A', 0},
    {nullptr, 100, A, 'A', 0},
    {nullptr, 101, A, '-', 0},
};

// How Numbers probes a row's clamp: kNoClamp expects a null clamp, kPassAll expects every value
// back unchanged, kRange expects in-range values kept and others sent to the minimum, and
// kLanguage rows have a clamp that is probed only in Languages.
enum ClampKind { kNoClamp, kPassAll, kRange, kLanguage };

const struct {
    const wchar_t* name;
    uint32_t flags;
    uint32_t id;
    uint32_t store;
    ClampKind clamp;
    // Bounds are read only for kRange rows; a maximum of 0xFFFFFFFF means no upper bound is
    // probed.
    uint32_t minimum;
    uint32_t maximum;
    // Whether the row has a valueList callback; only rows 0, 16, 17 and 18 do.
    bool valueList;
} kNumbers[] = {
    {L"AutoTournPartySort", 0, 27, A, kNoClamp, 0, 0, true},
    {L"ChatState", 0, 16, L, kPassAll, 0, 0, false},
    {L"ChatTab", 0, 14, L, kPassAll, 0, 0, false},
    {L"DistrictLastVisitedLanguage", 0, 29, A, kNoClamp, 0, 0, false},
    {L"DistrictLastVisitedLanguage", 0, 30, A, kNoClamp, 0, 0, false},
    {L"DistrictLastVisitedNonInternationalLanguage", 0, 31, A, kNoClamp, 0, 0, false},
    {L"DistrictLastVisitedNonInternationalLanguage", 0, 32, A, kNoClamp, 0, 0, false},
    {L"FloaterScale", S, 21, L, kRange, 0, 100, false},
    {L"FullscreenGamma", 0, 15, L, kRange, 0, 229376, false},
    {L"InventoryBag", S, 12, L, kRange, 0, 5, false},
    {L"Language", S, 0, L, kLanguage, 0, 0, false},
    {L"LanguageAudio", S, 20, L, kLanguage, 0, 0, false},
    {L"LastDevice", S, 13, L, kRange, 0, 65535, false},
    {L"Refresh", 0, 1, L, kPassAll, 0, 0, false},
    {L"ScreenSizeX", 0, 2, L, kRange, 640, 0xFFFFFFFF, false},
    {L"ScreenSizeY", 0, 3, L, kRange, 480, 0xFFFFFFFF, false},
    {L"SkillListFilterRarity", 0, 24, A, kNoClamp, 0, 0, true},
    {L"SkillListSortMethod", 0, 25, A, kNoClamp, 0, 0, true},
    {L"SkillListViewMode", 0, 26, A, kNoClamp, 0, 0, true},
    {L"SoundQuality", S, 17, L, kRange, 0, 4, false},
    {L"StorageBagPage", 0, 23, L, kRange, 0, 7, false},
    {L"Territory", 0, 22, L, kRange, 0, 6, false},
    {L"TextureLod", 0, 4, L, kRange, 0, 2, false},
    {L"TexFilterMode", 0, 28, L, kPassAll, 0, 0, false},
    {L"VolBackground", S, 9, L, kRange, 0, 100, false},
    {L"VolDialog", S, 18, L, kRange, 0, 100, false},
    {L"VolEffect", S, 10, L, kRange, 0, 100, false},
    {L"VolMusic", S, 11, L, kRange, 0, 100, false},
    {L"VolUi", S, 19, L, kRange, 0, 100, false},
    {L"Vote", 0, 33, A, kPassAll, 0, 0, false},
    {L"WindowPosX", 0, 5, L, kRange, 0, 2147483647, false},
    {L"WindowPosY", 0, 6, L, kRange, 0, 2147483647, false},
    {L"WindowSizeX", 0, 7, L, kRange, 20, 0xFFFFFFFF, false},
    {L"WindowSizeY", 0, 8, L, kRange, 20, 0xFFFFFFFF, false},
    {L"SealedSeed", 0, 34, L, kPassAll, 0, 0, false},
    {L"SealedCount", 0, 35, L, kPassAll, 0, 0, false},
    {L"CameraFov", 0, 36, L, kRange, 50, 100, false},
    {L"CameraRotationSpeed", 0, 37, L, kRange, 25, 175, false},
    {L"ScreenBorderless", 0, 38, L, kPassAll, 0, 0, false},
    {L"VolMaster", S, 39, L, kPassAll, 0, 0, false},
    {L"ClockMode", S, 40, A, kRange, 0, 2, false},
};

// Expected window id for each window row index; the Windows test requires every id from 0 to 103
// exactly once except 2 and 41, which are absent.
const uint32_t kWindowIds[] = {
    49, 50, 55, 44, 3, 58, 103, 0, 77, 78, 7, 82, 5, 48, 56, 76, 54, 53, 57, 59, 10, 6, 60, 4, 45,
    61, 29, 62, 11, 13, 12, 8, 63, 9, 1, 14, 15, 28, 18, 19, 20, 90, 21, 22, 23, 47, 24, 25, 80, 26,
    27, 68, 69, 70, 31, 17, 39, 81, 32, 33, 93, 89, 34, 42, 35, 46, 36, 91, 51, 65, 66, 85, 30, 16, 84,
    86, 87, 88, 79, 37, 64, 38, 92, 52, 83, 71, 72, 73, 74, 75, 40, 67, 43, 94, 95, 96, 97, 98, 99,
    100, 101, 102,
};

}  // namespace

TEST(PrConst, Flags) {
    // Ties the expected table to the flag count at compile time, so adding or removing a flag
    // without updating kFlags fails the build.
    static_assert(std::size(kFlags) == kPrFlagCount);
    for (uint32_t i = 0; i < kPrFlagCount; ++i) {
        SCOPED_TRACE(i);
        // Valid only below kPrFlagCount; an index equal to the count exits the process, as
        // IndexOutOfRange checks.
        const PrFlagDef* row = PrConstFlag(i);
        EXPECT_TRUE(SameName(kFlags[i].name, row->name));
        EXPECT_EQ(kFlags[i].id, row->id);
        EXPECT_EQ(kFlags[i].store, row->store);
    }
}

// Names need not be unique: rows 3 and 4, and rows 5 and 6, share a name and differ only by id.
TEST(PrConst, Numbers) {
    static_assert(std::size(kNumbers) == kPrNumberCount);
    for (uint32_t i = 0; i < kPrNumberCount; ++i) {
        const auto& n = kNumbers[i];
        SCOPED_TRACE(i);
        const PrNumberDef* row = PrConstNumber(i);
        EXPECT_TRUE(SameName(n.name, row->name));
        EXPECT_EQ(n.flags, row->flags);
        EXPECT_EQ(n.id, row->id);
        EXPECT_EQ(n.store, row->store);
        // Only the presence of a value list is compared here; its contents are checked in
        // ValueListsComeFromTheirOwners.
        EXPECT_EQ(n.valueList, row->valueList != nullptr);
        // A row has a clamp exactly when its expected kind is not kNoClamp, which includes the
        // kLanguage rows.
        EXPECT_EQ(n.clamp != kNoClamp, row->clamp != nullptr);
        // Every strict row has a clamp to check its values against.
        EXPECT_TRUE(!(row->flags & kPrNumberStrict) || row->clamp);
        if (n.clamp == kPassAll) {
            // Includes 0, the sign bit and the all-ones value, so a pass-all clamp must not change
            // even the extremes.
            for (uint32_t value : {0u, 1u, 5000u, 0x80000000u, 0xFFFFFFFFu})
                EXPECT_EQ(value, row->clamp(i, value));
        } else if (n.clamp == kRange) {
            // Below the minimum and above the maximum both give the minimum.
            EXPECT_EQ(n.minimum, row->clamp(i, n.minimum));
            // Both bounds are inclusive: FloaterScale keeps 0 and 100.
            EXPECT_EQ(n.maximum, row->clamp(i, n.maximum));
            // For ScreenSizeX, min 640, this checks that 641 is kept.
            EXPECT_EQ(n.minimum + 1, row->clamp(i, n.minimum + 1));
            // Skipped when the minimum is 0, because 0 - 1 would wrap to 0xFFFFFFFF, which the
            // last check covers.
            if (n.minimum) {
                EXPECT_EQ(n.minimum, row->clamp(i, n.minimum - 1));
            }
            // Skipped for unbounded rows, because 0xFFFFFFFF + 1 would wrap to 0.
            if (n.maximum != 0xFFFFFFFF) {
                EXPECT_EQ(n.minimum, row->clamp(i, n.maximum + 1));
            }
            // All-ones is kept only when the row has no upper bound; VolMusic, 0 to 100, turns it
            // into 0.
            EXPECT_EQ(n.maximum == 0xFFFFFFFF ? 0xFFFFFFFF : n.minimum, row->clamp(i, 0xFFFFFFFF));
        }
    }
}

// Spot checks by number row index, traced against kNumbers: row 36 CameraFov (50 to 100) sends 49
// and 101 to 50 and keeps 75; row 14 ScreenSizeX raises 639 to 640; row 7 FloaterScale sends 150
// to 0; row 30 WindowPosX sends 0xFFFFFFFF to 0 but keeps 2147483647; row 39 VolMaster passes 500
// through.
TEST(PrConst, Clamps) {
    static const struct {
        uint32_t index;
        uint32_t value;
        uint32_t clamped;
    } kCases[] = {
        {36, 49, 50},    {36, 101, 50},  {36, 120, 50},  {36, 75, 75},   {14, 639, 640},
        {14, 7680, 7680}, {33, 19, 20},  {39, 500, 500}, {7, 150, 0},    {37, 200, 25},
        {30, uint32_t(-1), 0}, {31, uint32_t(-640), 0}, {30, 2147483647, 2147483647},
        {21, 7, 0},      {40, 3, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        const PrNumberDef* row = PrConstNumber(c.index);
        // Stops this case before calling through a null clamp pointer.
        ASSERT_NE(nullptr, row->clamp);
        EXPECT_EQ(c.clamped, row->clamp(c.index, c.value));
    }
}

// Rows 10 and 11 are Language and LanguageAudio; both clamps fall back to a value derived from the
// user's OS language, so the expected fallbacks are computed at run time.
TEST(PrConst, Languages) {
    const PrNumberDef* text = PrConstNumber(10);
    const PrNumberDef* audio = PrConstNumber(11);
    uint32_t user = OsGetUserLanguage();
    // Simplified Chinese texts are shown in English.
    uint32_t userText = user == 7 ? 0 : user;
    for (uint32_t language : {0u, 1u, 2u, 5u, 6u, 8u, 9u, 10u, 17u}) {
        SCOPED_TRACE(language);
        // Supported text languages come back unchanged.
        EXPECT_EQ(language, text->clamp(10, language));
    }
    // Language 7 gives 0 itself, not the user's language.
    EXPECT_EQ(0u, text->clamp(10, 7));
    for (uint32_t language : {11u, 16u, 18u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(language);
        // Unsupported text languages, including all-ones, fall back to the user's language, or to
        // 0 when that is 7.
        EXPECT_EQ(userText, text->clamp(10, language));
    }
    // Speech exists in languages 0-5 and 7.
    uint32_t userAudio = user <= 5 || user == 7 ? user : 0;
    for (uint32_t language : {0u, 3u, 5u, 7u}) {
        SCOPED_TRACE(language);
        // Supported speech languages, 7 included, come back unchanged.
        EXPECT_EQ(language, audio->clamp(11, language));
    }
    for (uint32_t language : {6u, 8u, 10u, 17u, 18u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(language);
        // Languages without speech fall back to the user's language only if it has speech, else to
        // 0; 6, for example, is a valid text language but not a speech language.
        EXPECT_EQ(userAudio, audio->clamp(11, language));
    }
}

// Expected enums in row order; UiScale starts at -1, so values are signed.
TEST(PrConst, Enumerations) {
    static const struct {
        const wchar_t* name;
        uint32_t id;
        std::vector<int32_t> values;
    } kEnums[] = {
        {L"CharSortOrder", 7, {0, 1, 2}},       {L"MultiSample", 3, {0, 1, 2, 3, 4}},
        {L"Reflections", 0, {0, 1, 2, 3}},      {L"ShaderQuality", 6, {0, 1, 2, 3}},
        {L"ShadowQuality", 2, {0, 1, 2, 3, 4}}, {L"TerrainQuality", 1, {0, 1, 2, 3, 4}},
        {L"UiScale", 5, {-1, 0, 1, 2}},         {L"FpsLimit", 8, {0, 1, 2, 3}},
    };
    static_assert(std::size(kEnums) == kPrEnumCount);
    for (uint32_t i = 0; i < kPrEnumCount; ++i) {
        SCOPED_TRACE(i);
        const PrEnumDef* row = PrConstEnum(i);
        EXPECT_TRUE(SameName(kEnums[i].name, row->name));
        EXPECT_EQ(kEnums[i].id, row->id);
        // Every enum row lives in the local store.
        EXPECT_EQ(L, row->store);
        // The row's values are a pointer plus a count; copying them into a vector compares length
        // and contents in one check.
        EXPECT_EQ(kEnums[i].values, std::vector<int32_t>(row->values, row->values + row->valueCount));
    }
}

TEST(PrConst, Strings) {
    static const struct {
        const wchar_t* name;
        uint32_t id;
        uint32_t store;
        uint32_t flags;
    } kStrings[] = {
        {L"Email", 0, L, 0},
        {L"SlotOrder", 1, A, kPrStringCaseSensitive},
        {L"SecurityCharacterName", 2, L, kPrStringCaseSensitive},
    };
    static_assert(std::size(kStrings) == kPrStringCount);
    for (uint32_t i = 0; i < kPrStringCount; ++i) {
        SCOPED_TRACE(i);
        const PrStringDef* row = PrConstString(i);
        EXPECT_TRUE(SameName(kStrings[i].name, row->name));
        EXPECT_EQ(kStrings[i].id, row->id);
        EXPECT_EQ(kStrings[i].store, row->store);
        EXPECT_EQ(kStrings[i].flags, row->flags);
        // None of the three string rows has a filter.
        EXPECT_EQ(nullptr, row->filter);
    }
}

TEST(PrConst, Windows) {
    static_assert(std::size(kWindowIds) == kPrWindowCount);
    // Counts how often each id appears; 104 slots cover ids 0 to 103.
    uint32_t seen[104] = {};
    for (uint32_t i = 0; i < kPrWindowCount; ++i) {
        SCOPED_TRACE(i);
        const PrWindowDef* row = PrConstWindow(i);
        EXPECT_EQ(nullptr, row->name);
        EXPECT_EQ(kWindowIds[i], row->id);
        // Row 70 is the only local window and row 93 the only character window; all others are
        // account windows.
        EXPECT_EQ(i == 70 ? L : i == 93 ? C : A, row->store);
        // Rows 0 to 50 carry kPrWindowShown and every later row has no flags at all.
        EXPECT_EQ(i <= 50 ? kPrWindowShown : 0u, row->flags);
        // Guards the seen array write; a fatal failure here ends the test.
        ASSERT_LT(row->id, std::size(seen));
        ++seen[row->id];
    }
    for (uint32_t id = 0; id < std::size(seen); ++id) {
        SCOPED_TRACE(id);
        // Ids 2 and 41 must never appear; every other id must appear exactly once.
        EXPECT_EQ(id == 2 || id == 41 ? 0u : 1u, seen[id]);
    }
}

TEST(PrConst, ById) {
    // Marker values that no real row has, used to show a failed lookup leaves the output row
    // untouched.
    const PrFlagDef flagMark = {L"mark", 0xAAAA, 7};
    PrFlagDef flag = flagMark;
    uint32_t index = 5;
    // No flag has id 0; a failed lookup returns false and sets the index to kPrFlagCount.
    EXPECT_FALSE(PrConstFlagById(0, &index, &flag));
    EXPECT_EQ(kPrFlagCount, index);
    EXPECT_EQ(flagMark.name, flag.name);
    EXPECT_EQ(flagMark.id, flag.id);
    EXPECT_EQ(flagMark.store, flag.store);
    // A null output row is accepted; id 23 is not a flag id either.
    EXPECT_FALSE(PrConstFlagById(23, &index, nullptr));
    EXPECT_EQ(kPrFlagCount, index);

    // Id 2 is the local flag "Windowed".
    EXPECT_TRUE(PrConstFlagById(2, &index, &flag));
    // Row 46 of kFlags holds id 2.
    EXPECT_EQ(46u, index);
    EXPECT_TRUE(SameName(L"Windowed", flag.name));
    EXPECT_EQ(L, flag.store);
    EXPECT_TRUE(PrConstFlagById(101, &index, nullptr));
    // Id 101 is the last flag row, index 92.
    EXPECT_EQ(92u, index);

    for (uint32_t i = 0; i < kPrFlagCount; ++i) {
        SCOPED_TRACE(i);
        // Every flag id maps back to its own row, so no two rows share an id.
        EXPECT_TRUE(PrConstFlagById(kFlags[i].id, &index, nullptr));
        EXPECT_EQ(i, index);
    }
    for (uint32_t i = 0; i < kPrNumberCount; ++i) {
        SCOPED_TRACE(i);
        PrNumberDef number{};
        EXPECT_TRUE(PrConstNumberById(kNumbers[i].id, &index, &number));
        EXPECT_EQ(i, index);
        EXPECT_TRUE(SameName(kNumbers[i].name, number.name));
    }
    // Number ids run 0 to 40, so 41 is not found.
    EXPECT_FALSE(PrConstNumberById(41, &index, nullptr));
    EXPECT_EQ(kPrNumberCount, index);

    PrWindowDef window = {nullptr, 0xBBBB, 9, 9};
    // Window ids 2 and 41 are absent and 104 is past the range; the output keeps its marker id.
    EXPECT_FALSE(PrConstWindowById(2, &index, &window));
    EXPECT_EQ(kPrWindowCount, index);
    EXPECT_EQ(0xBBBBu, window.id);
    EXPECT_FALSE(PrConstWindowById(41, &index, nullptr));
    EXPECT_FALSE(PrConstWindowById(104, &index, nullptr));
    EXPECT_TRUE(PrConstWindowById(23, &index, &window));
    EXPECT_EQ(44u, index);
    EXPECT_EQ(23u, window.id);
    EXPECT_TRUE(PrConstWindowById(103, &index, nullptr));
    // Id 103 is at window row 6, matching kWindowIds.
    EXPECT_EQ(6u, index);
}

namespace {

template <class Row>
std::vector<uint32_t> Walk(bool (*next)(uint32_t, uint32_t*, Row*), uint32_t store) {
    std::vector<uint32_t> rows;
    Row row{};
    for (uint32_t index = 0; next(store, &index, &row); ++index) {
        // Every returned row must belong to the store that was asked for.
        EXPECT_EQ(store, row.store);
        rows.push_back(index);
    }
    return rows;
}

}  // namespace

TEST(PrConst, WalkAStore) {
    const std::vector<uint32_t> localFlags = {19, 20, 44, 45, 46, 54, 55, 56, 65, 67, 68, 71,
                                              72, 73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84};
    // These are exactly the kFlags rows whose store is L.
    EXPECT_EQ(localFlags, Walk(PrConstNextFlag, L));
    const std::vector<uint32_t> characterFlags = {11, 12, 13, 14, 15, 16, 48, 49};
    EXPECT_EQ(characterFlags, Walk(PrConstNextFlag, C));
    // Each flag is in one of the three stores, so the account rows are the total less 24 local and
    // 8 character rows.
    EXPECT_EQ(kPrFlagCount - 24 - 8, Walk(PrConstNextFlag, A).size());

    const std::vector<uint32_t> accountNumbers = {0, 3, 4, 5, 6, 16, 17, 18, 29, 40};
    EXPECT_EQ(accountNumbers, Walk(PrConstNextNumber, A));
    EXPECT_TRUE(Walk(PrConstNextNumber, C).empty());
    EXPECT_TRUE(Walk(PrConstNextEnum, A).empty());
    EXPECT_EQ(kPrEnumCount, Walk(PrConstNextEnum, L).size());
    // Only string row 1 is in the account store; rows 0 and 2 are local.
    EXPECT_EQ(std::vector<uint32_t>({1}), Walk(PrConstNextString, A));
    EXPECT_EQ(std::vector<uint32_t>({0, 2}), Walk(PrConstNextString, L));
    EXPECT_EQ(std::vector<uint32_t>({70}), Walk(PrConstNextWindow, L));
    EXPECT_EQ(std::vector<uint32_t>({93}), Walk(PrConstNextWindow, C));

    // The index moves to the row found; past the end nothing is found.
    uint32_t index = 57;
    PrFlagDef row{};
    // From index 57 the next local flag is row 65, VerticalSync.
    EXPECT_TRUE(PrConstNextFlag(L, &index, &row));
    EXPECT_EQ(65u, index);
    EXPECT_TRUE(SameName(L"VerticalSync", row.name));
    index = 85;
    // Row 84 is the last local flag, so a search from 85 fails and leaves row as filled by the
    // previous call.
    EXPECT_FALSE(PrConstNextFlag(L, &index, &row));
    EXPECT_TRUE(SameName(L"VerticalSync", row.name));
}

namespace {

const PrValuePair kSortPairs[] = {{4, 40}, {5, 50}};

// Value list hook installed for row 17; it expects to be called with its own row index and returns
// both pairs.
void SortList(uint32_t index, const PrValuePair** pairs, uint32_t* count) {
    EXPECT_EQ(17u, index);
    *pairs = kSortPairs;
    *count = std::size(kSortPairs);
}

}  // namespace

TEST(PrConst, ValueListsComeFromTheirOwners) {
    for (uint32_t index : {16u, 17u, 18u}) {
        SCOPED_TRACE(index);
        const PrValuePair* pairs = kSortPairs;
        // Count starts at 9 so the checks show the count is overwritten with 0 when no list is
        // set.
        uint32_t count = 9;
        PrConstNumber(index)->valueList(index, &pairs, &count);
        EXPECT_EQ(0u, count);
    }
    // Installs the hook for row 17 only; row 16 still reports an empty list below.
    PrConstSetValueList(17, SortList);
    const PrValuePair* pairs = nullptr;
    uint32_t count = 0;
    PrConstNumber(17)->valueList(17, &pairs, &count);
    EXPECT_EQ(kSortPairs, pairs);
    EXPECT_EQ(2u, count);
    PrConstNumber(16)->valueList(16, &pairs, &count);
    EXPECT_EQ(0u, count);
    // Removes the hook so row 17 reports no list again.
    PrConstSetValueList(17, nullptr);
    // Row 0's owner, the tournament window, hands its list over as it loads.
    PrConstNumber(0)->valueList(0, &pairs, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(1u, pairs[0].value);
    // Row 0's list has two entries even though this test never installs a hook for it.
    EXPECT_EQ(0u, pairs[0].code);
    EXPECT_EQ(0u, pairs[1].value);
    EXPECT_EQ(1u, pairs[1].code);
}

namespace {

// Copy of one default step with equality and printing, so vectors of steps can be compared and
// shown on failure.
struct Step {
    uint32_t kind;
    uint32_t index;
    uint32_t source;
    uint32_t value;
    bool operator==(const Step&) const = default;
};

// Used by gtest to print a Step when a vector comparison fails.
std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "{" << s.kind << ", " << s.index << ", " << s.source << ", " << s.value << "}";
}

std::vector<Step> Group(uint32_t group) {
    uint32_t count = 0;
    // Returns the group's steps as an array and writes its length into count.
    const PrDefault* steps = PrConstDefaults(group, &count);
    std::vector<Step> result;
    for (uint32_t i = 0; i < count; ++i)
        result.push_back({steps[i].kind, steps[i].index, steps[i].source, steps[i].value});
    return result;
}

// The flags of a default group, in row order.
std::vector<Step> FlagsOfGroup(char group) {
    std::vector<Step> steps;
    for (uint32_t i = 0; i < kPrFlagCount; ++i) {
        // Rows marked '-' never match, and each match becomes a fixed-value flag step carrying its
        // table value.
        if (kFlags[i].group == group)
            steps.push_back({kPrDefaultFlag, i, kPrFromValue, kFlags[i].value});
    }
    return steps;
}

}  // namespace

TEST(PrConst, DefaultGroups) {
    // The window group is a single step filled from a table.
    EXPECT_EQ(std::vector<Step>({{kPrDefaultWindows, 0, kPrFromTable, 0}}), Group(kPrDefaultsWindows));

    // Account defaults are the account flags in row order, then the SlotOrder string, the four
    // numbers that have value lists set from their first list value, ClockMode, and finally the
    // key map from a table.
    std::vector<Step> account = FlagsOfGroup('A');
    account.insert(account.end(), {
                                      {kPrDefaultString, 1, kPrFromValue, 0},
                                      {kPrDefaultNumber, 0, kPrFromFirstListValue, 0},
                                      {kPrDefaultNumber, 16, kPrFromFirstListValue, 0},
                                      {kPrDefaultNumber, 17, kPrFromFirstListValue, 0},
                                      {kPrDefaultNumber, 18, kPrFromFirstListValue, 0},
                                      {kPrDefaultNumber, 40, kPrFromValue, 0},
                                      {kPrDefaultKeyMap, 0, kPrFromTable, 0},
                                  });
    EXPECT_EQ(account, Group(kPrDefaultsAccount));
    // Character defaults are only the character-group flags in row order.
    EXPECT_EQ(FlagsOfGroup('C'), Group(kPrDefaultsCharacter));
}

TEST(PrConst, LocalDefaultsInTheirOrder) {
    constexpr uint32_t F = kPrDefaultFlag;
    constexpr uint32_t N = kPrDefaultNumber;
    constexpr uint32_t E = kPrDefaultEnum;
    constexpr uint32_t V = kPrFromValue;
    constexpr uint32_t D = kPrFromDetection;
    // The local order is fixed step by step; detection steps carry the index of the detection
    // output they take.
    const std::vector<Step> expected = {
        {N, 10, kPrFromUserLanguage, 0}, {N, 11, kPrFromUserLanguage, 0}, {F, 19, V, 1},
        // The detection's outputs 2-5 and 1.
        {E, 2, D, 2}, {E, 4, D, 3}, {E, 5, D, 4}, {F, 44, D, 1}, {N, 22, D, 5},
        {N, 8, V, 0}, {F, 65, V, 1}, {F, 84, V, 0}, {E, 1, V, 0}, {E, 3, V, 3}, {N, 23, V, 0},
        {E, 6, V, 0}, {E, 7, V, 0}, {F, 83, V, 0}, {N, 13, V, 0}, {N, 14, V, 1024}, {N, 15, V, 768},
        {N, 30, V, 0}, {N, 31, V, 0}, {N, 32, V, 1024}, {N, 33, V, 768}, {F, 46, V, 1}, {N, 38, V, 2},
        {N, 39, V, 100}, {N, 24, V, 75}, {N, 26, V, 75}, {N, 27, V, 75}, {N, 25, V, 75}, {N, 28, V, 75},
        {N, 36, V, 75}, {N, 37, V, 100}, {N, 7, V, 50}, {N, 9, V, 1}, {N, 2, V, 0}, {N, 1, V, 0},
        {N, 3, V, 18}, {N, 4, V, 7}, {N, 5, V, 18}, {N, 6, V, 7}, {N, 19, V, 2}, {F, 54, V, 0},
        {F, 55, V, 0}, {F, 56, V, 0}, {F, 78, V, 0}, {F, 67, V, 1}, {F, 68, V, 1}, {F, 71, V, 1},
        {F, 72, V, 1}, {F, 82, V, 0}, {F, 45, V, 1}, {N, 34, V, 0}, {N, 35, V, 0}, {F, 73, V, 1},
        {F, 74, V, 1}, {F, 75, V, 1}, {F, 76, V, 1}, {F, 77, V, 1},
    };
    std::vector<Step> local = Group(kPrDefaultsLocal);
    EXPECT_EQ(expected, local);
    // Every flag with a local default is set there, to its value.
    for (uint32_t i = 0; i < kPrFlagCount; ++i) {
        // Rows outside the local group are skipped, including local-store rows marked '-'.
        if (kFlags[i].group != 'L')
            continue;
        SCOPED_TRACE(i);
        uint32_t found = 0;
        for (const Step& s : local) {
            if (s.kind == F && s.index == i) {
                ++found;
                // Only PostProcess, row 44, takes its value from detection; every other local flag
                // uses a fixed value.
                EXPECT_EQ(kFlags[i].value == kDetected ? D : V, s.source);
                if (s.source == V) {
                    EXPECT_EQ(kFlags[i].value, s.value);
                }
            }
        }
        // Each local-group flag must be set exactly once.
        EXPECT_EQ(1u, found);
    }
}

TEST(PrConstDeathTest, IndexOutOfRange) {
    // Each accessor exits with code 1 and a message naming PrConst.cpp when the index equals its
    // row count.
    EXPECT_EXIT(PrConstEnum(kPrEnumCount), testing::ExitedWithCode(1), "PrConst.cpp");
    EXPECT_EXIT(PrConstFlag(kPrFlagCount), testing::ExitedWithCode(1), "PrConst.cpp");
    EXPECT_EXIT(PrConstString(kPrStringCount), testing::ExitedWithCode(1), "PrConst.cpp");
    EXPECT_EXIT(PrConstNumber(kPrNumberCount), testing::ExitedWithCode(1), "PrConst.cpp");
    EXPECT_EXIT(PrConstWindow(kPrWindowCount), testing::ExitedWithCode(1), "PrConst.cpp");
    // Only the rows with a value list take one.
    EXPECT_EXIT(PrConstSetValueList(1, SortList), testing::ExitedWithCode(1), "PrConst.cpp");
    uint32_t count = 0;
    // A group index equal to kPrDefaultGroupCount is also out of range.
    EXPECT_EXIT(PrConstDefaults(kPrDefaultGroupCount, &count), testing::ExitedWithCode(1), "PrConst.cpp");
}
