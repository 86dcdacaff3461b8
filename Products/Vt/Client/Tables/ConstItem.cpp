#include "ConstItem.h"
#include "EdError.h"
#include <array>
#include <iterator>

static constexpr uint32_t kNoText = 100298;  // the empty text

// Professions of the attributes by id, and the primary attribute of each
// profession. Placeholder: the name and description text ids other than
// attribute 0's are game content (the empty text here).
static constexpr auto kAttribs = [] {
    constexpr uint8_t kProfessions[kConstAttribCount] = {
        5, 5, 5, 5, 4, 4, 4, 4, 6, 6, 6, 6, 6, 3, 3, 3, 3, 1, 1, 1, 1, 1, 2, 2, 2, 2,
        11, 11, 11, 7, 7, 7, 8, 8, 8, 7, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11};
    constexpr uint32_t kPrimaries[] = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44};
    std::array<ConstItem::CAttrib, kConstAttribCount> t{};
    for (uint32_t i = 0; i < kConstAttribCount; ++i)
        t[i] = {kProfessions[i], i, kNoText, kNoText, 0};
    for (uint32_t p : kPrimaries)
        t[p].primary = 1;
    t[0].nameId = 2078;
    return t;
}();

static constinit ConstTable<ConstItem::CAttrib> s_attribs{kAttribs};

ConstTable<ConstItem::CAttrib>& ConstAttribTable() {
    return s_attribs;
}

static const ConstItem::CAttrib& Attrib(uint32_t attribute) {
    ASSERT(attribute < s_attribs.Count());
    return s_attribs[attribute];
}

uint32_t ConstAttribProfession(uint32_t attribute) {
    return Attrib(attribute).profession;
}

uint32_t ConstAttribIsPrimary(uint32_t attribute) {
    return Attrib(attribute).primary;
}

uint32_t ConstAttribNameId(uint32_t attribute) {
    return Attrib(attribute).nameId;
}

uint32_t ConstAttribDescriptionId(uint32_t attribute) {
    return Attrib(attribute).descriptionId;
}

uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor) {
    ASSERT(cursor);
    for (uint32_t i = *cursor; i < s_attribs.Count(); ++i) {
        if (s_attribs[i].profession == profession) {
            *cursor = i + 1;
            return i;
        }
    }
    *cursor = s_attribs.Count();
    return kConstAttribNone;
}

static constexpr uint32_t kPropertyNames[] = {2156, 2157, 2158, 2159, 2160, 2161,  2162,
                                              2163, 2164, 2165, 2166, 53231, 53649, 92318};
static constexpr uint32_t kDamageNameWords[] = {2001, 2002, 2003, 2004, 2006, 2007, 2008,
                                                2009, 2010, 2012, 2013, 2005, 2011, 2009};
static constexpr uint32_t kDamageLineWords[] = {2014, 2015, 2016, 2017, 2019, 2020, 2021,
                                                2022, 2023, 2025, 2026, 2018, 2024, 2022};
static constexpr uint32_t kSlotTexts[] = {24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984};
static constexpr uint32_t kCNames[] = {2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034};
static constexpr uint32_t kCSuffixes[] = {2408, 2397, 2407, 2404, 2405, 2402,
                                          2400, 2406, 2398, 2399, 2401, 2403};
static_assert(std::size(kPropertyNames) == 14 && std::size(kDamageNameWords) == 14 &&
              std::size(kDamageLineWords) == 14 && std::size(kSlotTexts) == 9 && std::size(kCNames) == 12 &&
              std::size(kCSuffixes) == 12);

template <size_t N>
static constexpr std::array<uint32_t, N> Filled(uint32_t value) {
    std::array<uint32_t, N> t{};
    for (auto& v : t)
        v = value;
    return t;
}

// Placeholder: the item texts beyond the first three and every item name
// word are game content (the empty text here).
static constexpr auto kItemTexts = [] {
    auto t = Filled<354>(kNoText);
    t[0] = 55112;
    t[1] = 55763;
    t[2] = 55759;
    return t;
}();
static constexpr auto kNameWords = Filled<549>(kNoText);

// Placeholder: the rows of every type but type 0, the recipes and the bag
// layouts are game content; the placeholder rows are empty (no text, no
// ingredients, no entries).
static constexpr auto kItemTypes = [] {
    std::array<ConstItem::CItemType, 41> t{};
    for (auto& r : t)
        r = {kNoText, 0, 0};
    t[0] = {2527, 1, 7};
    return t;
}();
static constexpr ConstItem::CIngredient kNoIngredient[1] = {};
static constexpr auto kRecipes = [] {
    std::array<ConstItem::CRecipe, 1498> t{};
    for (auto& r : t)
        r = {0.0f, {0, 0}, 0, kNoIngredient};
    return t;
}();
static constexpr ConstItem::CBagEntry kNoBagEntry[1] = {};

// The book table: a row per book id, {id, {kind, flags}, caption text,
// cover image file id, page entries}. Rows 5 and 16 to 19 hold no book
// (id 33, kind 4). A page entry is {item type code (-1 none), page slot,
// flags, image file id}. Placeholder: only book 0's pages are game content
// here; every other book keeps its page count with entries of no item and
// no image.
struct BookShape {
    uint32_t kind;
    uint32_t flags;
    uint32_t caption;
    uint32_t cover;
    uint32_t pages;
};
static constexpr uint32_t kNoBookKind = 4;
static constexpr BookShape kBookShapes[33] = {
    {0, 1, kNoText, 0, 4},      {3, 0, kNoText, 0, 3},      {2, 0, kNoText, 0, 3},      {1, 0, kNoText, 0, 1},
    {2, 0, kNoText, 0, 7},      {kNoBookKind, 0, kNoText, 0, 0}, {2, 1, kNoText, 0, 6}, {0, 1, kNoText, 0, 13},
    {0, 0, kNoText, 0, 18},     {0, 0, kNoText, 0, 18},     {0, 0, kNoText, 0, 16},     {0, 0, kNoText, 0, 16},
    {1, 0, kNoText, 0, 9},      {3, 0, kNoText, 0, 1},      {3, 0, kNoText, 0, 1},      {3, 0, kNoText, 0, 1},
    {kNoBookKind, 0, kNoText, 0, 0}, {kNoBookKind, 0, kNoText, 0, 0}, {kNoBookKind, 0, kNoText, 0, 0},
    {kNoBookKind, 0, kNoText, 0, 0}, {0, 3, 77031, 339651, 6}, {0, 3, 77195, 339653, 6},
    {0, 3, 76972, 339655, 6},   {0, 3, 77149, 339657, 6},   {0, 3, 82779, 346497, 5},   {0, 0, kNoText, 0, 11},
    {0, 0, kNoText, 0, 11},     {0, 0, kNoText, 0, 17},     {0, 0, kNoText, 0, 17},     {0, 0, kNoText, 0, 18},
    {0, 0, kNoText, 0, 18},     {0, 0, kNoText, 0, 13},     {3, 0, kNoText, 0, 1},
};
static constexpr uint32_t kBookPageTotal = [] {
    uint32_t n = 0;
    for (const BookShape& b : kBookShapes)
        n += b.pages;
    return n;
}();
static_assert(kBookPageTotal == 252);
static constexpr auto kBookPages = [] {
    std::array<ConstItem::CBagEntry, kBookPageTotal> t{};
    uint32_t at = 0;
    for (const BookShape& b : kBookShapes)
        for (uint32_t slot = 0; slot < b.pages; ++slot)
            t[at++] = {{0xFFFFFFFFu, slot, 0, 0}};
    t[0] = {{26, 0, 7, 281705}};
    t[1] = {{27, 1, 5, 281702}};
    t[2] = {{28, 2, 5, 281699}};
    t[3] = {{29, 3, 5, 281696}};
    return t;
}();
static constexpr auto kBagLayouts = [] {
    std::array<ConstItem::CBagLayout, 33> t{};
    uint32_t at = 0;
    for (uint32_t i = 0; i < t.size(); ++i) {
        const BookShape& b = kBookShapes[i];
        const uint32_t id = b.kind == kNoBookKind ? uint32_t(t.size()) : i;
        const ConstItem::CBagEntry* first = b.pages ? &kBookPages[at] : kNoBagEntry;
        t[i] = {id, {b.kind, b.flags}, b.caption, b.cover, first, first + b.pages};
        at += b.pages;
    }
    return t;
}();

// Armour models by kind 1..5, profession 0..10 and piece 0..5: {model part,
// second value}. Placeholder: game content; zero here.
static constexpr ConstItem::CArmorKind kArmorModels[5] = {};

// Tint entries by dye colour and material. Placeholder: game content. The
// placeholder gives each colour its own hue and each material a little
// more lightness.
static constexpr auto kDyeTints = [] {
    std::array<ConstItem::CDyeTints, kConstItemDyeColorCount> t{};
    for (uint32_t c = 0; c < kConstItemDyeColorCount; ++c)
        for (uint32_t m = 0; m < kConstItemMaterialCount; ++m) {
            const uint8_t entry[5] = {uint8_t(120 + c), uint8_t(40 + 2 * c), uint8_t(c * 18), uint8_t(c ? 48 : 0),
                                      uint8_t(100 + 4 * c + m % 5)};
            for (int k = 0; k < 5; ++k)
                t[c].materials[m][k] = entry[k];
        }
    return t;
}();

// PvP items and upgrades. Placeholder: game content; each row holds its id
// and the empty text, row 0 being the empty row.
static constexpr auto kPvpItems = [] {
    std::array<ConstItem::CPvpItem, kConstItemPvpItemCount> t{};
    for (uint32_t i = 0; i < t.size(); ++i)
        t[i] = {i, kNoText, {0, 0}, 0, {0, 0, 0}, nullptr};
    return t;
}();
static constexpr auto kPvpUpgrades = [] {
    std::array<ConstItem::CPvpUpgrade, kConstItemPvpUpgradeCount> t{};
    for (uint32_t i = 0; i < t.size(); ++i)
        t[i] = {i, kNoText, {0, 0, 0, 0}, 0, {0, 0, 0}};
    return t;
}();

static constinit ConstTable<uint32_t> s_propertyNames{kPropertyNames};
static constinit ConstTable<uint32_t> s_damageNameWords{kDamageNameWords};
static constinit ConstTable<uint32_t> s_damageLineWords{kDamageLineWords};
static constinit ConstTable<uint32_t> s_slotTexts{kSlotTexts};
static constinit ConstTable<uint32_t> s_cNames{kCNames};
static constinit ConstTable<uint32_t> s_cSuffixes{kCSuffixes};
static constinit ConstTable<uint32_t> s_itemTexts{kItemTexts};
static constinit ConstTable<uint32_t> s_nameWords{kNameWords};
static constinit ConstTable<ConstItem::CItemType> s_itemTypes{kItemTypes};
static constinit ConstTable<ConstItem::CRecipe> s_recipes{kRecipes};
static constinit ConstTable<ConstItem::CBagLayout> s_bagLayouts{kBagLayouts};
static constinit ConstTable<ConstItem::CArmorKind> s_armorModels{kArmorModels};
static constinit ConstTable<ConstItem::CDyeTints> s_dyeTints{kDyeTints};
static constinit ConstTable<ConstItem::CPvpItem> s_pvpItems{kPvpItems};
static constinit ConstTable<ConstItem::CPvpUpgrade> s_pvpUpgrades{kPvpUpgrades};

ConstTable<uint32_t>& ConstItemPropertyNameTable() {
    return s_propertyNames;
}

ConstTable<ConstItem::CDyeTints>& ConstItemDyeTintTable() {
    return s_dyeTints;
}

ConstTable<uint32_t>& ConstItemNameWordTable() {
    return s_nameWords;
}

ConstTable<uint32_t>& ConstItemTextTable() {
    return s_itemTexts;
}

ConstTable<ConstItem::CRecipe>& ConstItemRecipeTable() {
    return s_recipes;
}

ConstTable<ConstItem::CItemType>& ConstItemTypeTable() {
    return s_itemTypes;
}

ConstTable<ConstItem::CBagLayout>& ConstItemBagLayoutTable() {
    return s_bagLayouts;
}

ConstTable<ConstItem::CArmorKind>& ConstItemArmorModelTable() {
    return s_armorModels;
}

ConstTable<uint32_t>& ConstItemSlotTextTable() {
    return s_slotTexts;
}

ConstTable<uint32_t>& ConstItemDamageNameWordTable() {
    return s_damageNameWords;
}

ConstTable<uint32_t>& ConstItemDamageLineWordTable() {
    return s_damageLineWords;
}

ConstTable<uint32_t>& ConstItemCNameTable() {
    return s_cNames;
}

ConstTable<uint32_t>& ConstItemCSuffixTable() {
    return s_cSuffixes;
}

ConstTable<ConstItem::CPvpItem>& ConstItemPvpItemTable() {
    return s_pvpItems;
}

ConstTable<ConstItem::CPvpUpgrade>& ConstItemPvpUpgradeTable() {
    return s_pvpUpgrades;
}

// A row of one of the tables above; the index is ours or checked by the
// caller.
template <class Row>
static const Row& RowOf(const ConstTable<Row>& table, uint32_t index) {
    ASSERT(index < table.Count());
    return table[index];
}

uint32_t ConstItemPropertyNameId(uint32_t property) {
    return RowOf(s_propertyNames, property);
}

const uint8_t* ConstItemDyeTint(uint32_t color, uint32_t material) {
    ASSERT(material < kConstItemMaterialCount);
    return RowOf(s_dyeTints, color).materials[material];
}

uint32_t ConstItemNameWordId(uint32_t word) {
    return RowOf(s_nameWords, word);
}

uint32_t ConstItemTextId(uint32_t text) {
    return RowOf(s_itemTexts, text);
}

const ConstItem::CRecipe* ConstItemRecipe(uint32_t recipe) {
    return &RowOf(s_recipes, recipe);
}

const ConstItem::CItemType* ConstItemType(uint32_t type) {
    return &RowOf(s_itemTypes, type);
}

const ConstItem::CBagLayout* ConstItemBagLayout(uint32_t layout) {
    return &RowOf(s_bagLayouts, layout);
}

uint32_t ConstItemArmorModel(uint32_t kind, uint32_t profession, uint32_t piece, uint32_t* second) {
    ASSERT(kind >= 1);
    ASSERT(profession < 11);
    ASSERT(piece < 6);
    const uint32_t* entry = RowOf(s_armorModels, kind - 1).parts[profession][piece];
    if (second)
        *second = entry[1];
    return entry[0];
}

uint32_t ConstItemSlotTextId(uint32_t slot) {
    return RowOf(s_slotTexts, slot);
}

uint32_t ConstItemDamageNameWordId(uint32_t damageType) {
    return RowOf(s_damageNameWords, damageType);
}

uint32_t ConstItemDamageLineWordId(uint32_t damageType) {
    return RowOf(s_damageLineWords, damageType);
}

uint32_t ConstItemCNameId(uint32_t index) {
    return RowOf(s_cNames, index);
}

uint32_t ConstItemCSuffixId(uint32_t index) {
    return RowOf(s_cSuffixes, index);
}

const ConstItem::CPvpItem* ConstItemPvpGetItem(uint32_t item) {
    return &RowOf(s_pvpItems, item);
}

const ConstItem::CPvpUpgrade* ConstItemPvpGetUpgrade(uint32_t upgrade) {
    return &RowOf(s_pvpUpgrades, upgrade);
}
