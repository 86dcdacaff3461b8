/*
 * Serves the compiled-in content tables that ConstTables.inc defines: effects, markers, auras,
 * glows, streaks, download manifests, costume and item records, composite sheets and text fixups.
 * The static_asserts tie each table's length to the count its header publishes, so changing the
 * data without the count fails to compile. Each accessor asserts its arguments under its own
 * module name before reading, then returns a pointer into the table or a copied value. Costume and
 * item records overlap by one row or word, and composite rectangles are reached through per-sheet
 * start offsets.
 */
#include "ConstComposite.h"
#include "ConstCostume.h"
#include "ConstEffect.h"
#include "ConstManifest.h"
#include "ConstMusic.h"
#include "ConstTextFixup.h"
#include "EdError.h"
#include <iterator>

// Each accessor reports a bad index under its own module's name.
#include "ConstTables.inc"

static_assert(std::size(kEffects) == kConstEffectCount);
static_assert(std::size(kBangs) == kConstNpcBangCount);
static_assert(std::size(kAuras) == kConstAuraCount);
static_assert(std::size(kGlows) == kConstGlowCount);
static_assert(std::size(kStreaks) == kConstStreakCount);
static_assert(std::size(kManifest0) == 4711 && std::size(kManifest1) == 3649 && std::size(kManifest2) == 109);
// Ten rows per costume plus one: costume 23's row 10 is (23 - 1) * 10 + 10 = 230, the last of 231
// rows. Item words follow the same rule.
static_assert(std::size(kCostumeRows) == kConstCostumeCount * 10 + 1);
static_assert(std::size(kItemWords) == kConstCostumeItemCount * 10 + 1);
// One start row per kind, variant and sheet. ConstCompositeRects indexes it as kind * 12 + variant
// * 6 + sheet, where 12 is variants times sheets and 6 is sheets.
static_assert(std::size(kCompositeStarts) == kConstCompositeKinds * kConstCompositeVariants * kConstCompositeSheets);
static_assert(std::size(kFixups) == kConstTextFixupCount);
static_assert(std::size(kConstMusicStates) == kConstMusicStateCount);

const ConstEffect::CEffect* ConstEffectGet(uint32_t id) {
    ASSERT_AS(id < kConstEffectCount, "ConstEffect.cpp");
    return &kEffects[id];
}

const ConstNpcBang::CBang* ConstNpcBangGet(uint32_t id) {
    ASSERT_AS(id < kConstNpcBangCount, "ConstNpcBang.cpp");
    return &kBangs[id];
}

const ConstAura::CAura* ConstAuraGet(uint32_t id) {
    ASSERT_AS(id < kConstAuraCount, "ConstAura.cpp");
    return &kAuras[id];
}

const ConstGlow::CGlow* ConstGlowGet(uint32_t id) {
    ASSERT_AS(id < kConstGlowCount, "ConstGlow.cpp");
    return &kGlows[id];
}

const ConstStreak::CStreak* ConstStreakGet(uint32_t id) {
    ASSERT_AS(id < kConstStreakCount, "ConstStreak.cpp");
    return &kStreaks[id];
}

const uint32_t* ConstManifestGet(uint32_t set, uint32_t* count) {
    ASSERT_AS(count, "ConstManifest.cpp");
    switch (set) {
    case 0:
        *count = uint32_t(std::size(kManifest0));
        return kManifest0;
    case 1:
        *count = uint32_t(std::size(kManifest1));
        return kManifest1;
    case 2:
        *count = uint32_t(std::size(kManifest2));
        return kManifest2;
    }
    // Any set other than 0, 1 or 2 reaches this assertion.
    ASSERT_AS(false, "ConstManifest.cpp");
    return nullptr;
}

uint32_t ConstManifestExecutableId() { return kConstManifestExecutableId; }

void ConstManifestGetPair(uint32_t index, uint32_t* a, uint32_t* b) {
    ASSERT_AS(index < kConstManifestPairCount && a && b, "ConstManifest.cpp");
    *a = kManifestPairs[index][0];
    *b = kManifestPairs[index][1];
}

uint32_t ConstCostumeValue(uint32_t costume) {
    ASSERT_AS(costume >= 1 && costume <= kConstCostumeCount, "ConstCostume.cpp");
    // Costume numbers start at 1, so costume 1 reads slot 0 of the aura table.
    return kCostumeAuras[costume - 1];
}

// Row 10 of a record is row 0 of the next; the table ends in one extra row
// so that the last record's row 10 stays inside it.
uint32_t ConstCostumeCell(uint32_t costume, uint32_t part, uint32_t row) {
    ASSERT_AS(costume >= 1 && costume <= kConstCostumeCount && part < 4 && row < kConstCostumeRows,
              "ConstCostume.cpp");
    return kCostumeRows[(costume - 1) * 10 + row][part];
}

uint32_t ConstCostumeFind(uint32_t key, uint32_t row) {
    ASSERT_AS(row < kConstCostumeRows, "ConstCostume.cpp");
    // The lowest-numbered costume wins when several hold key. For row 10, the cell compared is the
    // next costume's row 0 in part 3.
    for (uint32_t costume = 1; costume <= kConstCostumeCount; ++costume) {
        if (kCostumeRows[(costume - 1) * 10 + row][3] == key)
            return costume;
    }
    return 0;
}

uint32_t ConstCostumeItemValue(uint32_t item) {
    ASSERT_AS(item >= 1 && item <= kConstCostumeItemCount, "ConstCostume.cpp");
    return kItemAuras[item - 1];
}

uint32_t ConstCostumeItemCell(uint32_t item, uint32_t column) {
    ASSERT_AS(item >= 1 && item <= kConstCostumeItemCount && column < kConstCostumeRows, "ConstCostume.cpp");
    return kItemWords[(item - 1) * 10 + column];
}

uint32_t ConstCostumeItemFind(uint32_t key, uint32_t column) {
    ASSERT_AS(column < kConstCostumeRows, "ConstCostume.cpp");
    for (uint32_t item = 1; item <= kConstCostumeItemCount; ++item) {
        if (kItemWords[(item - 1) * 10 + column] == key)
            return item;
    }
    return 0;
}

uint32_t ConstCompositeValue(uint32_t itemClass) {
    ASSERT_AS(itemClass < kConstCompositeClasses, "ConstComposite.cpp");
    return kCompositeComponents[itemClass];
}

uint32_t ConstCompositeValue2(uint32_t sheet) {
    ASSERT_AS(sheet < kConstCompositeSheets, "ConstComposite.cpp");
    return kCompositeFormats[sheet];
}

// Filled at static initialisation, as the sheets' users expect to read
// them through a pointer.
static uint32_t s_pages[kConstCompositeSheets][2];
// A static bool reads false until this lambda runs at static initialisation, so a call to
// ConstCompositePage from another file's static initialisation that runs earlier trips the
// assertion instead of returning zero sizes.
static const bool s_pagesFilled = [] {
    static const uint32_t kSizes[kConstCompositeSheets][2] = {{512, 256}, {512, 512}, {256, 128}, {0, 0}, {0, 0}, {0, 0}};
    for (uint32_t i = 0; i < kConstCompositeSheets; ++i) {
        s_pages[i][0] = kSizes[i][0];
        s_pages[i][1] = kSizes[i][1];
    }
    return true;
}();

const uint32_t* ConstCompositePage(uint32_t sheet) {
    ASSERT_AS(sheet < kConstCompositeSheets && s_pagesFilled, "ConstComposite.cpp");
    return s_pages[sheet];
}

const ConstComposite::CRect* ConstCompositeRects(uint32_t kind, uint32_t variant, uint32_t sheet, uint32_t column,
                                                 uint32_t* count) {
    ASSERT_AS(kind < kConstCompositeKinds && variant < kConstCompositeVariants && sheet < kConstCompositeSheets &&
                  column < kConstCompositeColumns && count,
              "ConstComposite.cpp");
    // starts holds offsets into kCompositeRects, and a column's rectangles run from its own start
    // to the next column's. Starts of 4 and 7 give 3 rectangles from offset 4.
    const uint16_t* starts = kCompositeStarts[kind * 12 + variant * 6 + sheet];
    *count = uint32_t(starts[column + 1] - starts[column]);
    return kCompositeRects + starts[column];
}

const ConstTextFixup::CRow* ConstTextFixupSearch(const ConstTextFixup::CRow* rows, uint32_t count, uint32_t key,
                                                 uint32_t language, uint32_t position) {
    ASSERT_AS(rows || !count, "ConstTextFixup.cpp");
    uint32_t low = 0, high = count;  // the first row whose key is not below
    // A lower-bound binary search, which needs the rows sorted by ascending key; low + (high -
    // low) / 2 cannot overflow. For keys 3, 5, 5, 7 and key 5, middles 2, 1 and 0 leave low at 1,
    // the first 5.
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (rows[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    // Among the rows with the key, the first in table order whose language and position both match
    // wins. kConstTextFixupAnyLanguage or kConstTextFixupAnyPosition on either the row or the
    // request matches anything.
    for (uint32_t i = low; i < count && rows[i].key == key; ++i) {
        const ConstTextFixup::CRow& row = rows[i];
        bool languageMatches = row.language == language || row.language == kConstTextFixupAnyLanguage ||
                               language == kConstTextFixupAnyLanguage;
        bool positionMatches = row.position == position || row.position == kConstTextFixupAnyPosition ||
                               position == kConstTextFixupAnyPosition;
        if (languageMatches && positionMatches)
            return &row;
    }
    return nullptr;
}

const ConstTextFixup::CRow* ConstTextFixupFind(uint32_t key, uint32_t language, uint32_t position) {
    return ConstTextFixupSearch(kFixups, kConstTextFixupCount, key, language, position);
}
