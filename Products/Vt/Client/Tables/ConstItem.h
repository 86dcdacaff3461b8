#pragma once
#include "ConstTable.h"
#include <cstdint>

// Attributes, items, PvP items and dye colours: read-only static data and
// the rules that turn an item's dye value into tint parameters. Accessors
// assert their bounds, the rows of the tables below (the callers check ids
// that arrive from outside against the tables' Count()), and return pointers
// that stay valid while the rows are in force.

namespace ConstItem {

struct CAttrib {
    uint32_t profession;  // 1..10; 11 for the attributes of no profession
    uint32_t id;          // equals the row
    uint32_t nameId;
    uint32_t descriptionId;
    uint32_t primary;  // 1 for its profession's primary attribute
};

struct CItemType {
    uint32_t nameId;
    uint32_t group;  // 0..3
    uint32_t order;  // 0..37
};

struct CIngredient {
    uint32_t item;
    uint32_t quantity;
    uint32_t words[2];
};
static_assert(sizeof(CIngredient) == 16);

struct CRecipe {
    float value;
    uint32_t words[2];
    uint32_t count;
    const CIngredient* ingredients;  // count entries
};

struct CBagEntry {
    uint32_t words[4];
};
static_assert(sizeof(CBagEntry) == 16);

// A row of the book table: the book windows read words[0] as the book's
// kind (4 in a row without a book, whose id is then 33), words[1] as its
// flags, textId as its caption, word as its cover image file id, and the
// entries as its pages in page order, {item type code, slot, flags, image}.
struct CBagLayout {
    uint32_t id;
    uint32_t words[2];
    uint32_t textId;
    uint32_t word;
    const CBagEntry* first;
    const CBagEntry* end;  // one past the last
};

struct CPvpItem {
    uint32_t id;
    uint32_t nameId;
    uint32_t words[2];
    uint32_t profession;
    uint32_t moreWords[3];
    const void* data;
};

struct CPvpUpgrade {
    uint32_t id;
    uint32_t nameId;
    uint32_t words[4];
    uint32_t profession;
    uint32_t moreWords[3];
};
static_assert(sizeof(CPvpUpgrade) == 40);

// Armour models of one armour kind by profession 0..10 and piece 0..5:
// {model part, second value}.
struct CArmorKind {
    uint32_t parts[11][6][2];
};

// Tint entries {e0..e4} of one dye colour by material 0..49.
struct CDyeTints {
    uint8_t materials[50][5];
};
static_assert(sizeof(CDyeTints) == 250);

}  // namespace ConstItem

// The rows behind the lookups below, each by its index.
ConstTable<ConstItem::CAttrib>& ConstAttribTable();
ConstTable<uint32_t>& ConstItemPropertyNameTable();
ConstTable<ConstItem::CDyeTints>& ConstItemDyeTintTable();  // by dye colour
ConstTable<uint32_t>& ConstItemNameWordTable();
ConstTable<uint32_t>& ConstItemTextTable();
ConstTable<ConstItem::CRecipe>& ConstItemRecipeTable();
ConstTable<ConstItem::CItemType>& ConstItemTypeTable();
ConstTable<ConstItem::CBagLayout>& ConstItemBagLayoutTable();
ConstTable<ConstItem::CArmorKind>& ConstItemArmorModelTable();  // by armour kind - 1
ConstTable<uint32_t>& ConstItemSlotTextTable();
ConstTable<uint32_t>& ConstItemDamageNameWordTable();
ConstTable<uint32_t>& ConstItemDamageLineWordTable();
ConstTable<uint32_t>& ConstItemCNameTable();
ConstTable<uint32_t>& ConstItemCSuffixTable();
ConstTable<ConstItem::CPvpItem>& ConstItemPvpItemTable();
ConstTable<ConstItem::CPvpUpgrade>& ConstItemPvpUpgradeTable();

constexpr uint32_t kConstAttribCount = 51;
constexpr uint32_t kConstAttribNone = 51;  // a skill scaled by no attribute
constexpr uint32_t kConstItemPvpItemCount = 340;
constexpr uint32_t kConstItemPvpUpgradeCount = 390;
constexpr uint32_t kConstItemDyeColorCount = 14;
constexpr uint32_t kConstItemMaterialCount = 50;
// Item flag: the dye value holds dye colours, not a packed tint.
constexpr uint32_t kConstItemFlagDyeColors = 0x20000000;
// The packed dye value of an undyed ordinary item.
constexpr uint32_t kConstItemDyeUndyed = 57400;

// Attribute below ConstAttribTable().Count() (asserted; 51 shipped).
uint32_t ConstAttribProfession(uint32_t attribute);
uint32_t ConstAttribIsPrimary(uint32_t attribute);
uint32_t ConstAttribNameId(uint32_t attribute);
uint32_t ConstAttribDescriptionId(uint32_t attribute);
// The attributes of a profession in the table's order: the next one from
// *cursor (start 0) on, advancing *cursor past it; kConstAttribNone when none
// is left.
uint32_t ConstAttribNextOfProfession(uint32_t profession, uint32_t* cursor);

// Each below its table's Count() (asserted); the shipped counts follow.
uint32_t ConstItemPropertyNameId(uint32_t property);  // 14
// The 5-byte tint entry {e0..e4} of dye colour (14) on material < 50.
const uint8_t* ConstItemDyeTint(uint32_t color, uint32_t material);
uint32_t ConstItemNameWordId(uint32_t word);  // 549
uint32_t ConstItemTextId(uint32_t text);      // 354
const ConstItem::CRecipe* ConstItemRecipe(uint32_t recipe);          // 1498
const ConstItem::CItemType* ConstItemType(uint32_t type);            // 41
const ConstItem::CBagLayout* ConstItemBagLayout(uint32_t layout);    // 33
// Kind 1..5, profession < 11, piece < 6; second may be null.
uint32_t ConstItemArmorModel(uint32_t kind, uint32_t profession, uint32_t piece, uint32_t* second);

// Word tables of the item name builder.
uint32_t ConstItemSlotTextId(uint32_t slot);              // 9
uint32_t ConstItemDamageNameWordId(uint32_t damageType);  // 14
uint32_t ConstItemDamageLineWordId(uint32_t damageType);  // 14
uint32_t ConstItemCNameId(uint32_t index);                // 12
uint32_t ConstItemCSuffixId(uint32_t index);              // 12

const ConstItem::CPvpItem* ConstItemPvpGetItem(uint32_t item);           // 340
const ConstItem::CPvpUpgrade* ConstItemPvpGetUpgrade(uint32_t upgrade);  // 390

// The item's tint t0..t4 (t2 an angle in radians) from its dye value and
// flags; the values come with items from the game server, so a value that
// names no colour is logged and gets the undyed tint.
void ConstItemColorGetDye(uint32_t dye, uint32_t itemFlags, uint32_t material, float out[5]);
uint32_t ConstItemColorIsDefault(uint32_t dye, uint32_t itemFlags);
// The dye colours of the dye window's eight buttons; 0 from index 8 on.
uint32_t ConstItemColorDyeId(uint32_t index);
