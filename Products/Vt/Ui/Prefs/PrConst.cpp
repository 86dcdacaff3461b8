/*
 * Holds the read-only tables behind every preference index, and the lookups over them. A row is
 * found by its index, by the id the server records use, or by walking the rows of one store in
 * order. A number row carries ClampNumber, which covers the two language rows and the kRanges
 * rows, or ValueListOfOwner, which forwards to a list registered later in s_valueLists through
 * PrConstSetValueList. The window table is built at compile time from kWindowIds. The default
 * groups are step lists that the store applies in order; their steps name rows by index, and their
 * order follows PrDefaultGroup.
 */
#include "PrConst.h"
#include "EdError.h"
#include "OsLocale.h"
#include <array>
#include <iterator>

namespace {

// Short aliases for the store column, so each table row fits on one line.
constexpr uint32_t A = PR_STORE_ACCOUNT;
constexpr uint32_t C = PR_STORE_CHARACTER;
constexpr uint32_t L = PR_STORE_LOCAL;

// Number rows with a range. A value above the maximum becomes the minimum,
// not the maximum, and the comparisons are unsigned: a window position
// given as a negative number comes back as 0. The records and profiles
// written by earlier clients hold values clamped this way, so the rule stays.
const struct {
    // index is the row's position in kNumbers, not its record id, and both bounds are inclusive.
    uint32_t index;
    uint32_t minimum;
    uint32_t maximum;
} kRanges[] = {
    {7, 0, 100},          // FloaterScale
    {8, 0, 229376},       // FullscreenGamma
    {9, 0, 5},            // InventoryBag
    {12, 0, 65535},       // LastDevice
    {14, 640, 0xFFFFFFFF},  // ScreenSizeX
    {15, 480, 0xFFFFFFFF},  // ScreenSizeY
    {19, 0, 4},           // SoundQuality
    {20, 0, 7},           // StorageBagPage
    {21, 0, 6},           // Territory
    {22, 0, 2},           // TextureLod
    {24, 0, 100},         // VolBackground
    {25, 0, 100},         // VolDialog
    {26, 0, 100},         // VolEffect
    {27, 0, 100},         // VolMusic
    {28, 0, 100},         // VolUi
    {30, 0, 2147483647},  // WindowPosX
    {31, 0, 2147483647},  // WindowPosY
    {32, 20, 0xFFFFFFFF},   // WindowSizeX
    {33, 20, 0xFFFFFFFF},   // WindowSizeY
    {36, 50, 100},        // CameraFov
    {37, 25, 175},        // CameraRotationSpeed
    {40, 0, 2},           // ClockMode
};

// Rows of kNumbers (Language, LanguageAudio). ClampNumber tests them before kRanges, and neither
// has a kRanges entry.
constexpr uint32_t kNumberLanguage = 10;
constexpr uint32_t kNumberLanguageAudio = 11;

// The texts exist in languages 0..10 and 17; simplified Chinese (7) is shown
// in English.
uint32_t ClampTextLanguage(uint32_t value) {
    // Example: 12 is replaced by the user's language, which is taken without this range check; 17
    // stays 17; 7, whether given or from the user's language, becomes 0.
    if (value > 10 && value != 17)
        value = OsGetUserLanguage();
    return value == 7 ? 0 : value;
}

// Speech exists in fewer languages: 0..5 and 7.
bool HasSpeech(uint32_t language) {
    return language <= 5 || language == 7;
}

// Example: 6 has no speech, so the user's language is used when it has speech, and 0 otherwise; 7
// is kept, although the text clamp turns 7 into 0.
uint32_t ClampAudioLanguage(uint32_t value) {
    if (HasSpeech(value))
        return value;
    uint32_t user = OsGetUserLanguage();
    return HasSpeech(user) ? user : 0;
}

// One function for every number with a clamp: rows without a case take any
// value.
uint32_t ClampNumber(uint32_t index, uint32_t value) {
    // Each row of kNumbers with K passes its own row index here. A row with K but no case below,
    // such as ChatState (1), keeps any value. Example: CameraFov (36) at 200 becomes 50 and at 120
    // stays 120; ScreenSizeX (14) at 600 becomes 640.
    if (index == kNumberLanguage)
        return ClampTextLanguage(value);
    if (index == kNumberLanguageAudio)
        return ClampAudioLanguage(value);
    // Linear scan in kRanges order; the first entry for the row decides.
    for (const auto& r : kRanges) {
        if (r.index == index)
            return value < r.minimum || value > r.maximum ? r.minimum : value;
    }
    return value;
}

// The lists themselves come from the windows that own these numbers.
PrValueListProc s_valueLists[kPrNumberCount];

// Clears both outputs first. A row whose owner has not registered yet therefore reports (null, 0),
// not whatever the caller's variables held. s_valueLists is static storage, so it starts all null.
void ValueListOfOwner(uint32_t index, const PrValuePair** pairs, uint32_t* count) {
    ASSERT(index < kPrNumberCount && pairs && count);
    *pairs = nullptr;
    *count = 0;
    if (s_valueLists[index])
        s_valueLists[index](index, pairs, count);
}

// Aliases that keep each row of kNumbers on one line.
constexpr uint32_t S = kPrNumberStrict;
constexpr PrClampProc K = ClampNumber;
constexpr PrValueListProc V = ValueListOfOwner;

// Columns: profile name, row flags (S: a value set by client code must already be in range),
// record id, store, clamp, value list. A row's position is its index; kRanges, kNumberLanguage and
// the default steps all name rows that way. Account rows 0, 16, 17 and 18 have V and no clamp, and
// the account defaults give them their list's first value. Account rows 3 to 6 have neither and
// take any value.
const PrNumberDef kNumbers[] = {
    {L"AutoTournPartySort", 0, 27, A, nullptr, V},
    {L"ChatState", 0, 16, L, K, nullptr},
    {L"ChatTab", 0, 14, L, K, nullptr},
    // Rows 3-6 share their names in pairs; only local rows need a name.
    {L"DistrictLastVisitedLanguage", 0, 29, A, nullptr, nullptr},
    {L"DistrictLastVisitedLanguage", 0, 30, A, nullptr, nullptr},
    {L"DistrictLastVisitedNonInternationalLanguage", 0, 31, A, nullptr, nullptr},
    {L"DistrictLastVisitedNonInternationalLanguage", 0, 32, A, nullptr, nullptr},
    {L"FloaterScale", S, 21, L, K, nullptr},
    {L"FullscreenGamma", 0, 15, L, K, nullptr},
    {L"InventoryBag", S, 12, L, K, nullptr},
    {L"Language", S, 0, L, K, nullptr},
    {L"LanguageAudio", S, 20, L, K, nullptr},
    {L"LastDevice", S, 13, L, K, nullptr},
    {L"Refresh", 0, 1, L, K, nullptr},
    {L"ScreenSizeX", 0, 2, L, K, nullptr},
    {L"ScreenSizeY", 0, 3, L, K, nullptr},
    {L"SkillListFilterRarity", 0, 24, A, nullptr, V},
    {L"SkillListSortMethod", 0, 25, A, nullptr, V},
    {L"SkillListViewMode", 0, 26, A, nullptr, V},
    {L"SoundQuality", S, 17, L, K, nullptr},
    {L"StorageBagPage", 0, 23, L, K, nullptr},
    {L"Territory", 0, 22, L, K, nullptr},
    {L"TextureLod", 0, 4, L, K, nullptr},
    {L"TexFilterMode", 0, 28, L, K, nullptr},
    {L"VolBackground", S, 9, L, K, nullptr},
    {L"VolDialog", S, 18, L, K, nullptr},
    {L"VolEffect", S, 10, L, K, nullptr},
    {L"VolMusic", S, 11, L, K, nullptr},
    {L"VolUi", S, 19, L, K, nullptr},
    {L"Vote", 0, 33, A, K, nullptr},
    {L"WindowPosX", 0, 5, L, K, nullptr},
    {L"WindowPosY", 0, 6, L, K, nullptr},
    {L"WindowSizeX", 0, 7, L, K, nullptr},
    {L"WindowSizeY", 0, 8, L, K, nullptr},
    {L"SealedSeed", 0, 34, L, K, nullptr},
    {L"SealedCount", 0, 35, L, K, nullptr},
    {L"CameraFov", 0, 36, L, K, nullptr},
    {L"CameraRotationSpeed", 0, 37, L, K, nullptr},
    {L"ScreenBorderless", 0, 38, L, K, nullptr},
    {L"VolMaster", S, 39, L, K, nullptr},
    {L"ClockMode", S, 40, A, K, nullptr},
};
// Each table's length is tied to its count in PrConst.h, so a new row needs the count raised as
// well.
static_assert(std::size(kNumbers) == kPrNumberCount);

// Columns: profile name, record id, store. The id is the flag's bit in the records' bit sets.
// FindById returns the first row with an id whatever its store, so two rows sharing an id would
// leave the second unreachable from the records. The eight character rows are 11 to 16, 48 and 49,
// exactly the rows kCharacterDefaults sets.
const PrFlagDef kFlags[] = {
    {nullptr, 72, A}, {nullptr, 73, A},
    {nullptr, 17, A},  // chat filter level 2
    {nullptr, 16, A},  // chat filter level 0
    {nullptr, 31, A}, {nullptr, 35, A}, {nullptr, 18, A}, {nullptr, 19, A}, {nullptr, 20, A},
    {nullptr, 21, A}, {nullptr, 22, A},
    {nullptr, 36, C}, {nullptr, 58, C}, {nullptr, 10, C}, {nullptr, 11, C}, {nullptr, 12, C},
    {nullptr, 13, C},
    {nullptr, 48, A}, {nullptr, 76, A},
    {L"LanguageAudioMatchText", 49, L},
    {L"AutoHideUi", 40, L},
    {nullptr, 9, A}, {nullptr, 5, A}, {nullptr, 3, A}, {nullptr, 47, A}, {nullptr, 38, A},
    {nullptr, 37, A},
    {nullptr, 63, A}, {nullptr, 64, A}, {nullptr, 65, A}, {nullptr, 66, A}, {nullptr, 67, A},
    {nullptr, 68, A}, {nullptr, 69, A}, {nullptr, 70, A}, {nullptr, 71, A},
    {nullptr, 30, A}, {nullptr, 79, A}, {nullptr, 53, A}, {nullptr, 54, A}, {nullptr, 55, A},
    {nullptr, 56, A}, {nullptr, 57, A}, {nullptr, 52, A},
    {L"PostProcess", 1, L},
    {L"EmailAddress", 15, L},
    {L"Windowed", 2, L},
    {nullptr, 4, A}, {nullptr, 6, C}, {nullptr, 7, C}, {nullptr, 77, A}, {nullptr, 43, A},
    {nullptr, 42, A}, {nullptr, 50, A},
    {L"SoundEax", 34, L},
    {L"SoundGlobalFocus", 39, L},
    {L"SoundHardware3d", 33, L},
    {nullptr, 60, A}, {nullptr, 75, A}, {nullptr, 14, A}, {nullptr, 78, A}, {nullptr, 25, A},
    {nullptr, 26, A}, {nullptr, 27, A}, {nullptr, 28, A},
    {L"VerticalSync", 29, L},
    {nullptr, 8, A},
    {L"WarnOnUrlLaunchGeneric", 61, L},
    {L"WarnOnUrlLaunchWiki", 62, L},
    {nullptr, 41, A}, {nullptr, 74, A},
    {L"MarketplaceDelistWarning", 80, L},
    {L"MarketplaceOverdraftWarning", 81, L},
    {L"SealedC0", 82, L}, {L"SealedC1", 83, L}, {L"SealedC2", 84, L}, {L"SealedC3", 85, L},
    {L"SealedC4", 86, L},
    {L"SoundOptimizeStereo", 87, L},
    {nullptr, 88, A},
    {L"PortalAuth", 89, L},
    {L"DisablePortal", 90, L},
    {L"PlayerResolution", 91, L},
    {L"WindowedFullscreen", 92, L},
    {L"NoLod", 93, L},
    {nullptr, 94, A}, {nullptr, 95, A}, {nullptr, 96, A}, {nullptr, 97, A}, {nullptr, 98, A},
    {nullptr, 99, A}, {nullptr, 100, A},
    {nullptr, 101, A},
};
static_assert(std::size(kFlags) == kPrFlagCount);

// The enumerations' value lists. The store keeps a position in them, so UiScale's value 0 is
// position 1.
const int32_t kValues3[] = {0, 1, 2};
const int32_t kValues4[] = {0, 1, 2, 3};
const int32_t kValues5[] = {0, 1, 2, 3, 4};
const int32_t kUiScales[] = {-1, 0, 1, 2};

// Columns: profile name, value count, values, record id, store. Every row is local, and PrData's
// records carry no enumerations. A default step gives a value, so {E, 6, kValue, 0} puts UiScale
// at position 1.
const PrEnumDef kEnums[] = {
    {L"CharSortOrder", 3, kValues3, 7, L},
    {L"MultiSample", 5, kValues5, 3, L},
    {L"Reflections", 4, kValues4, 0, L},
    {L"ShaderQuality", 4, kValues4, 6, L},
    {L"ShadowQuality", 5, kValues5, 2, L},
    {L"TerrainQuality", 5, kValues5, 1, L},
    {L"UiScale", 4, kUiScales, 5, L},
    {L"FpsLimit", 4, kValues4, 8, L},
};
static_assert(std::size(kEnums) == kPrEnumCount);

// No row has a filter. SlotOrder is the only account string, and the account defaults set it to
// the empty text. Email compares folding A-Z; the other two compare exactly.
const PrStringDef kStrings[] = {
    {L"Email", 0, nullptr, 0, L},
    {L"SlotOrder", kPrStringCaseSensitive, nullptr, 1, A},
    {L"SecurityCharacterName", kPrStringCaseSensitive, nullptr, 2, L},
};
static_assert(std::size(kStrings) == kPrStringCount);

// Ids by row; rows 0-50 are shown by default. Row 70 is local and row 93 the
// character's; the local profile keeps no placements, so row 70 is never
// saved.
constexpr uint32_t kWindowIds[] = {
    49, 50, 55, 44, 3,  58, 103, 0,  77, 78, 7,  82, 5,  48, 56, 76, 54, 53, 57, 59, 10,
    6,  60, 4,  45, 61, 29, 62,  11, 13, 12, 8,  63, 9,  1,  14, 15, 28, 18, 19, 20, 90,
    21, 22, 23, 47, 24, 25, 80,  26, 27, 68, 69, 70, 31, 17, 39, 81, 32, 33, 93, 89, 34,
    42, 35, 46, 36, 91, 51, 65,  66, 85, 30, 16, 84, 86, 87, 88, 79, 37, 64, 38, 92, 52,
    83, 71, 72, 73, 74, 75, 40,  67, 43, 94, 95, 96, 97, 98, 99, 100, 101, 102,
};
static_assert(std::size(kWindowIds) == kPrWindowCount);
// These are row numbers, not window ids: row 70 has id 66 and row 93 has id 94.
constexpr uint32_t kLastShownWindow = 50;
constexpr uint32_t kLocalWindow = 70;
constexpr uint32_t kCharacterWindow = 93;

// Built at compile time. Every row gets a null name because the profile keeps no placements. The
// store is A except for rows 70 and 93. Only rows 0 to 50 inclusive get kPrWindowShown.
constexpr auto kWindows = [] {
    std::array<PrWindowDef, kPrWindowCount> t{};
    for (uint32_t i = 0; i < kPrWindowCount; ++i) {
        uint32_t store = i == kLocalWindow ? L : i == kCharacterWindow ? C : A;
        t[i] = {nullptr, kWindowIds[i], store, i <= kLastShownWindow ? kPrWindowShown : 0u};
    }
    return t;
}();

// Linear scan in row order, and the first match wins. Example: window id 103 gives index 6. An
// unknown id gives kPrWindowCount and leaves *row as it was.
template <class Rows, class Row>
bool FindById(const Rows& rows, uint32_t id, uint32_t* index, Row* row) {
    const uint32_t count = std::size(rows);
    for (uint32_t i = 0; i < count; ++i) {
        if (rows[i].id == id) {
            if (index)
                *index = i;
            if (row)
                *row = rows[i];
            return true;
        }
    }
    if (index)
        *index = count;
    return false;
}

// The scan starts at *index itself, so the caller must add 1 after each row or it finds the same
// row again. On false, *index keeps its starting value. Example: walking the character flags
// yields rows 11 to 16, then 48 and 49.
template <class Rows, class Row>
bool NextOfStore(const Rows& rows, uint32_t store, uint32_t* index, Row* row) {
    ASSERT(index);
    const uint32_t count = std::size(rows);
    for (uint32_t i = *index; i < count; ++i) {
        if (rows[i].store == store) {
            *index = i;
            if (row)
                *row = rows[i];
            return true;
        }
    }
    return false;
}

// Defaults.
constexpr uint32_t F = kPrDefaultFlag;
constexpr uint32_t N = kPrDefaultNumber;
constexpr uint32_t E = kPrDefaultEnum;
constexpr uint32_t kValue = kPrFromValue;

// One step sets every window row from its table flag, as kPrDefaultWindows describes.
const PrDefault kWindowDefaults[] = {
    {kPrDefaultWindows, 0, kPrFromTable, 0},
};

// Steps name rows by index, not by id: {F, 18, kValue, 1} turns on flag row 18, whose record id is
// 76. The string step empties SlotOrder. The four number steps take the first value of lists that
// the owning windows register. The last step takes the key map from the key table.
const PrDefault kAccountDefaults[] = {
    {F, 0, kValue, 0},  {F, 1, kValue, 0},  {F, 2, kValue, 0},  {F, 3, kValue, 0},  {F, 4, kValue, 0},
    {F, 5, kValue, 0},  {F, 6, kValue, 0},  {F, 7, kValue, 0},  {F, 8, kValue, 0},  {F, 9, kValue, 0},
    {F, 10, kValue, 0}, {F, 18, kValue, 1}, {F, 21, kValue, 1}, {F, 22, kValue, 0}, {F, 23, kValue, 1},
    {F, 24, kValue, 1}, {F, 36, kValue, 0}, {F, 37, kValue, 0}, {F, 38, kValue, 0}, {F, 39, kValue, 0},
    {F, 40, kValue, 0}, {F, 41, kValue, 0}, {F, 42, kValue, 0}, {F, 43, kValue, 0}, {F, 47, kValue, 1},
    {F, 50, kValue, 1}, {F, 51, kValue, 0}, {F, 52, kValue, 0}, {F, 53, kValue, 0}, {F, 57, kValue, 1},
    {F, 58, kValue, 1}, {F, 59, kValue, 1}, {F, 60, kValue, 0}, {F, 61, kValue, 1}, {F, 62, kValue, 1},
    {F, 63, kValue, 1}, {F, 64, kValue, 1}, {F, 66, kValue, 0}, {F, 70, kValue, 1}, {F, 79, kValue, 1},
    {F, 85, kValue, 0}, {F, 86, kValue, 0}, {F, 87, kValue, 0}, {F, 88, kValue, 0}, {F, 89, kValue, 0},
    {F, 90, kValue, 0}, {F, 91, kValue, 0},
    {kPrDefaultString, 1, kValue, 0},
    {N, 0, kPrFromFirstListValue, 0},
    {N, 16, kPrFromFirstListValue, 0},
    {N, 17, kPrFromFirstListValue, 0},
    {N, 18, kPrFromFirstListValue, 0},
    {N, 40, kValue, 0},
    {kPrDefaultKeyMap, 0, kPrFromTable, 0},
};

// The store's eight flag rows: 11 to 16 and 48 on, 49 off.
const PrDefault kCharacterDefaults[] = {
    {F, 11, kValue, 1}, {F, 12, kValue, 1}, {F, 13, kValue, 1}, {F, 14, kValue, 1},
    {F, 15, kValue, 1}, {F, 16, kValue, 1}, {F, 48, kValue, 1}, {F, 49, kValue, 0},
};

// The languages come first: the texts of everything after them depend on
// them. The graphics detection fills what the machine can show.
const PrDefault kLocalDefaults[] = {
    {N, 10, kPrFromUserLanguage, 0}, {N, 11, kPrFromUserLanguage, 0},
    {F, 19, kValue, 1},
    {E, 2, kPrFromDetection, 2}, {E, 4, kPrFromDetection, 3}, {E, 5, kPrFromDetection, 4},
    {F, 44, kPrFromDetection, 1}, {N, 22, kPrFromDetection, 5},
    {N, 8, kValue, 0},
    {F, 65, kValue, 1}, {F, 84, kValue, 0},
    {E, 1, kValue, 0}, {E, 3, kValue, 3},
    {N, 23, kValue, 0},
    {E, 6, kValue, 0}, {E, 7, kValue, 0},
    {F, 83, kValue, 0},
    {N, 13, kValue, 0}, {N, 14, kValue, 1024}, {N, 15, kValue, 768},
    {N, 30, kValue, 0}, {N, 31, kValue, 0}, {N, 32, kValue, 1024}, {N, 33, kValue, 768},
    {F, 46, kValue, 1},
    {N, 38, kValue, 2}, {N, 39, kValue, 100}, {N, 24, kValue, 75}, {N, 26, kValue, 75},
    {N, 27, kValue, 75}, {N, 25, kValue, 75}, {N, 28, kValue, 75}, {N, 36, kValue, 75},
    {N, 37, kValue, 100}, {N, 7, kValue, 50}, {N, 9, kValue, 1}, {N, 2, kValue, 0},
    {N, 1, kValue, 0},
    {N, 3, kValue, 18}, {N, 4, kValue, 7}, {N, 5, kValue, 18}, {N, 6, kValue, 7},
    {N, 19, kValue, 2},
    {F, 54, kValue, 0}, {F, 55, kValue, 0}, {F, 56, kValue, 0}, {F, 78, kValue, 0},
    {F, 67, kValue, 1}, {F, 68, kValue, 1}, {F, 71, kValue, 1}, {F, 72, kValue, 1},
    {F, 82, kValue, 0}, {F, 45, kValue, 1},
    {N, 34, kValue, 0}, {N, 35, kValue, 0},
    {F, 73, kValue, 1}, {F, 74, kValue, 1}, {F, 75, kValue, 1}, {F, 76, kValue, 1},
    {F, 77, kValue, 1},
};

// Positions must follow PrDefaultGroup (windows, account, character, local), because
// PrConstDefaults indexes by group and the assert checks only the count.
const struct {
    const PrDefault* steps;
    uint32_t count;
} kDefaultGroups[] = {
    {kWindowDefaults, std::size(kWindowDefaults)},
    {kAccountDefaults, std::size(kAccountDefaults)},
    {kCharacterDefaults, std::size(kCharacterDefaults)},
    {kLocalDefaults, std::size(kLocalDefaults)},
};
static_assert(std::size(kDefaultGroups) == kPrDefaultGroupCount);

}  // namespace

// Each accessor returns a pointer into a static table, which stays valid for the whole run.
const PrEnumDef* PrConstEnum(uint32_t index) {
    ASSERT(index < kPrEnumCount);
    return &kEnums[index];
}

const PrFlagDef* PrConstFlag(uint32_t index) {
    ASSERT(index < kPrFlagCount);
    return &kFlags[index];
}

const PrStringDef* PrConstString(uint32_t index) {
    ASSERT(index < kPrStringCount);
    return &kStrings[index];
}

const PrNumberDef* PrConstNumber(uint32_t index) {
    ASSERT(index < kPrNumberCount);
    return &kNumbers[index];
}

const PrWindowDef* PrConstWindow(uint32_t index) {
    ASSERT(index < kPrWindowCount);
    return &kWindows[index];
}

// Used by PrData's readers to map a record id back to a row. The caller still has to compare
// row.store, since ids are looked up across every store.
bool PrConstFlagById(uint32_t id, uint32_t* index, PrFlagDef* row) {
    return FindById(kFlags, id, index, row);
}

bool PrConstNumberById(uint32_t id, uint32_t* index, PrNumberDef* row) {
    return FindById(kNumbers, id, index, row);
}

bool PrConstWindowById(uint32_t id, uint32_t* index, PrWindowDef* row) {
    return FindById(kWindows, id, index, row);
}

// Yields the store's own rows in table order. WriteStrings and ReadStrings depend on that order,
// because the string record carries no ids.
bool PrConstNextEnum(uint32_t store, uint32_t* index, PrEnumDef* row) {
    return NextOfStore(kEnums, store, index, row);
}

bool PrConstNextFlag(uint32_t store, uint32_t* index, PrFlagDef* row) {
    return NextOfStore(kFlags, store, index, row);
}

bool PrConstNextString(uint32_t store, uint32_t* index, PrStringDef* row) {
    return NextOfStore(kStrings, store, index, row);
}

bool PrConstNextNumber(uint32_t store, uint32_t* index, PrNumberDef* row) {
    return NextOfStore(kNumbers, store, index, row);
}

bool PrConstNextWindow(uint32_t store, uint32_t* index, PrWindowDef* row) {
    return NextOfStore(kWindows, store, index, row);
}

// Only rows defined with V (0, 16, 17 and 18) accept a list. A second call replaces the first, and
// null returns the row to an empty list.
void PrConstSetValueList(uint32_t index, PrValueListProc list) {
    ASSERT(index < kPrNumberCount && kNumbers[index].valueList == ValueListOfOwner);
    s_valueLists[index] = list;
}

// Hands back the group's static step array and its length through count.
const PrDefault* PrConstDefaults(uint32_t group, uint32_t* count) {
    ASSERT(group < kPrDefaultGroupCount && count);
    *count = kDefaultGroups[group].count;
    return kDefaultGroups[group].steps;
}
