#pragma once
// The try servers' items: the content they are drawn from (each item's
// model with its icon, the item pictures' plate, frame and digits) and the
// game server's side of them (a character's bags and what they hold, an
// item on the ground near the start, and the item requests the client
// sends, each checked as the game's server checks it and answered with the
// item messages).
#include "GameServerDouble.h"
#include "TryContent.h"
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The items' models, each a small box of one colour that carries its icon
// (a picture of the same colour in a dark rim) for the item windows.
constexpr uint32_t kTryBackpackModelId = 0x00E80600, kTryPouchModelId = 0x00E80601;
constexpr uint32_t kTrySwordModelId = 0x00E80602, kTryIngotsModelId = 0x00E80603;
constexpr uint32_t kTryShieldModelId = 0x00E80604;
// The models' and icons' colours (0xRRGGBB), far from each other, from the
// meadow's greens and from the characters' reds and blues.
constexpr uint32_t kTrySwordColour = 0x30E0F0, kTryIngotsColour = 0xF08020, kTryShieldColour = 0xF0E020;
constexpr uint32_t kTryBagColour = 0xA040D0;

// The item types the set uses: a lead-hand weapon, an off-hand shield, a
// material that stacks, and bags.
constexpr uint32_t kTryTypeBag = 3, kTryTypeSword = 2, kTryTypeMaterial = 11, kTryTypeShield = 24;

// Adds the items' models and the item pictures' art to the content set
// (every map's files: the client fetches them with the first map).
void TryAddItemArt(std::vector<TryContentFile>* files);

// The layouts of the weapon-set options and the item windows' texts
// (their captions, the weapon-set options' explanation and boxes, the
// questions how many of a stack to put down or to move, and whether to
// destroy an item).
extern const wchar_t kTryItemForms[];
void TryAddItemTexts(std::map<uint32_t, std::wstring>* texts);

// One item as the game server keeps it: what it is and where it lies (a
// bag's id and a slot; bag 0: on the ground).
struct TryItem {
    uint32_t id;
    uint32_t model;
    uint32_t type;
    uint32_t quantity;
    const wchar_t* name;
    uint32_t bag = 0, slot = 0;
};

// A bag of a character: its id, its kind (1 carried, 2 the equipment),
// its position among the carried bags, its slot count and the item that
// provides it (0: none).
struct TryBag {
    uint32_t id, kind, position, slots, item;
};

// A character's items: the inventory that holds them, its bags (the
// equipment first) and the items, bag items among them.
struct TryItemSet {
    uint32_t inventory = 1;
    uint32_t gold = 0;  // carried
    std::vector<TryBag> bags;
    std::vector<TryItem> items;

    TryItem* Item(uint32_t id);
    const TryBag* Bag(uint32_t id) const;
    // The item in a bag's slot, 0 for none.
    uint32_t At(uint32_t bag, uint32_t slot) const;
    // The first empty slot of a bag, its slot count when it is full.
    uint32_t FreeSlot(uint32_t bag) const;
    uint32_t EquipmentBag() const;
};

// The ids of the set the try characters carry.
constexpr uint32_t kTryEquipmentBagId = 10, kTryBackpackBagId = 11, kTryPouchBagId = 12;
constexpr uint32_t kTryBackpackItem = 1, kTryPouchItem = 2, kTrySwordItem = 3, kTryIngotsItem = 4;
constexpr uint32_t kTryShieldItem = 5;
// The ids the server gives the stacks it splits off, one after another.
constexpr uint32_t kTryFirstSplitItem = 100;
constexpr uint32_t kTryBackpackSlots = 10, kTryPouchSlots = 5, kTryEquipmentSlots = 9;
constexpr uint32_t kTryIngots = 25;

// What every try character starts with: the backpack (bag 0) holding the
// sword in its first slot and the stack of ingots in its second, the belt
// pouch (bag 1) empty, nothing equipped.
TryItemSet TryStartingItems();

// Gives a character its items as the game server does at the map entry:
// its inventory, the items (each whole, with its name), the bags, then
// each item into its slot. Items whose bag is 0 are left out. Another
// character's set (a trade partner's) goes the same way.
void TryGiveItems(GameServerDouble& game, const TryItemSet& set);
// One item whole (its general fields and its name), not yet in any bag.
void TrySendItem(GameServerDouble& game, const TryItem& item);

// The item on the ground near the start point: its agent.
constexpr uint32_t kTryShieldAgent = 30;
constexpr float kTryShieldAt[2] = {170, -60};

// The items of the try servers' character: its set and the shield on the
// ground, kept across map entries as the game's server keeps them; items
// destroyed are gone, and part of a stack moved becomes an item of its own.
// Any thread; the game server's script calls Enter and OnGame.
class TryItemWorld {
public:
    TryItemWorld();
    // While off (the default), the map entry gives no items and the
    // requests go unanswered, as on the servers' other paths.
    void Give(bool give);
    // The entry of the character's items and of the shield, while it lies
    // on the ground, into the map just entered.
    void Enter(GameServerDouble& game);
    // An item request of the client: checked and answered. False for a
    // message that is not one.
    bool OnGame(GameServerDouble& game, const AuthMessage& m);

    TryItemSet Set();
    // Changes the set under the world's lock (a trade's items and gold).
    void Change(const std::function<void(TryItemSet&)>& change);
    bool ShieldOnGround();
    uint32_t ActiveWeaponSet();
    // Requests the server refused (their fields out of range, or naming an
    // item, a bag or an agent the character does not have), each named.
    std::vector<std::string> Refused();

private:
    void Refuse(const char* what, uint32_t id);
    void Move(GameServerDouble& game, uint32_t item, uint32_t bag, uint32_t slot);

    std::mutex m_lock;
    bool m_give = false;
    TryItemSet m_set;
    // The weapon sets {lead hand, off hand} and the active one.
    uint32_t m_weaponSets[4][2] = {};
    uint32_t m_activeSet = 0;
    TryItem m_shield;
    bool m_shieldOnGround = true;
    uint32_t m_nextItem = kTryFirstSplitItem;
    std::vector<std::string> m_refused;
};
