#include "TryItems.h"
#include "TryWindowArt.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "GameServerEnterWorld.h"
#include "MdlRiffWriter.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// ---- The content ------------------------------------------------------------------

// Each item's model and the plain texture its box wears.
struct ItemArt {
    uint32_t model, texture, colour;
    float half, height;  // the box: half its side, its height
};
constexpr ItemArt kArt[] = {
    {kTryBackpackModelId, 0x00E80610, kTryBagColour, 14, 24},
    {kTryPouchModelId, 0x00E80611, kTryBagColour, 10, 16},
    {kTrySwordModelId, 0x00E80612, kTrySwordColour, 6, 48},
    {kTryIngotsModelId, 0x00E80613, kTryIngotsColour, 14, 10},
    {kTryShieldModelId, 0x00E80614, kTryShieldColour, 18, 36},
};

// The item pictures' sheets: the plate under an icon, the frame over it
// and the digits of a stack's count.
constexpr uint32_t kPlateFile = 108152, kFrameFile = 108154, kDigitFile = 107278;
// The bag bar's trash can.
constexpr uint32_t kTrashFile = 122676;

// A bag's icon: a sack of the bag's colour, tied at its neck, on the
// icons' dark ground; a bag drawn as a square of its colour reads as a
// picture the content lacks.
std::string BagIcon(uint32_t colour) {
    return DdsSolidBlocksDxt1(64, 64, [colour](uint32_t column, uint32_t row) -> uint32_t {
        const float dx = (float(column) - 7.5f) / 5.5f, dy = (float(row) - 9.5f) / 4.5f;
        const bool body = row >= 6 && dx * dx + dy * dy <= 1;
        const bool neck = row >= 3 && row <= 5 && column >= 6 && column <= 9;
        const bool tie = row == 5 && column >= 5 && column <= 10;
        return body || neck || tie ? colour : 0x202020;
    });
}

std::string Bytes(const MdlBytes& b) { return std::string(b.bytes.begin(), b.bytes.end()); }

// An icon: the item's colour within a dark rim, 64 by 64.
std::string Icon(uint32_t colour) {
    return DdsSolidBlocksDxt1(64, 64, [colour](uint32_t column, uint32_t row) -> uint32_t {
        const bool rim = column < 2 || row < 2 || column > 13 || row > 13;
        return rim ? 0x202020 : colour;
    });
}

// The model as the file server ships it: a box standing on its foot (z
// grows downwards), its texture's name, and its icon picture, which the
// client takes out of the shipped file when a window first shows it.
std::string ItemModel(const ItemArt& art) {
    MdlBox box;
    const float lo[3] = {-art.half, -art.half, -art.height}, hi[3] = {art.half, art.half, 0};
    memcpy(box.lo, lo, sizeof lo);
    memcpy(box.hi, hi, sizeof hi);
    wchar_t texture[4] = {};
    FileIdToName(art.texture, texture);
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, art.half * 1.5f, art.height, 0}};
    const bool bag = art.model == kTryBackpackModelId || art.model == kTryPouchModelId;
    const std::string icon = bag ? BagIcon(art.colour) : Icon(art.colour);
    MdlBytes picture;
    picture.Raw(icon.data(), icon.size());
    return Bytes(MdlRiffContainer({{3000, MdlShippedBoxesGeometry({box})},
                                   {3001, MdlShippedData(d)},
                                   {3003, MdlShippedNames({std::wstring(texture)})},
                                   {4003, picture}}));
}

// ---- The game server's messages -----------------------------------------------------

uintptr_t Ptr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// An item's name as the server sends it: the encoded literal (string 8,
// "%str1%", with the name as its text argument).
const wchar_t* EncodedName(const wchar_t* name) {
    static std::mutex lock;
    static std::map<std::wstring, std::wstring> names;
    std::lock_guard<std::mutex> hold(lock);
    std::wstring& encoded = names[name];
    if (encoded.empty()) {
        encoded = {wchar_t(0x0108), wchar_t(0x0107)};
        encoded += name;
        encoded += wchar_t(0x0001);
    }
    return encoded.c_str();
}

constexpr uint32_t kUndyed = 57400;

// The item whole (its general fields and its name together), not yet in
// any bag.
void SendItem(GameServerDouble& game, const TryItem& item) {
    game.Send({0x165, item.id, item.model, item.type, 0, kUndyed, 0, 0, 0, 0, item.id, item.quantity,
               Ptr(EncodedName(item.name)), 0});
}

bool IsCarried(const TryBag* bag) { return bag && bag->kind == 1; }

// The equipment slot an item of the type goes to: the lead hand, the off
// hand; 9 for a type that is not worn.
uint32_t EquipSlotOf(uint32_t type) {
    if (type == kTryTypeSword)
        return 0;
    if (type == kTryTypeShield)
        return 1;
    return 9;
}

constexpr uint32_t kAnySlot = 255;

}  // namespace

void TrySendItem(GameServerDouble& game, const TryItem& item) { SendItem(game, item); }

const wchar_t kTryItemForms[] =
    L"[Inventory-EquipSet]\r\nDefSize=260,150\r\n"
    L"Text=10,8,240,40,LRT\r\nCheckF1=20,56,110,24,LT\r\nCheckF2=140,56,110,24,LT\r\n"
    L"CheckF3=20,96,110,24,LT\r\nCheckF4=140,96,110,24,LT\r\n"
    // The question how many of a stack: its prompt over the count and
    // its arrows, then its three buttons.
    L"[GmItemSplit]\r\nDefSize=330,130\r\n"
    L"TxtPrompt=10,10,310,36,LRT\r\nEditValue=10,52,120,26,LT\r\nSpinner=134,52,20,26,LT\r\n"
    L"BtnOk=10,92,100,28,LB\r\nBtnMax=115,92,100,28,LB\r\nBtnCancel=220,92,100,28,LB\r\n";

void TryAddItemTexts(std::map<uint32_t, std::wstring>* texts) {
    static const std::pair<uint32_t, const wchar_t*> kTexts[] = {
        {806, L"Put down"},
        {807, L"How many to put down?"},
        {962, L"All (%num1%)"},
        {1161, L"Weapon Sets"},
        {1162, L"The weapon sets the weapon bar offers:"},
        {1163, L"Set %num1%"},
        // An item's name in its plain wrappers (the client wraps a name
        // it shows whole, the wrapper telling the item's standing).
        {2365, L"%str1%"},
        {2367, L"%str1%"},
        {793, L"Destroy %str1%? It is gone for good."},
        {32942, L"Move"},
        {32945, L"How many to move?"},
    };
    for (const auto& [id, text] : kTexts)
        (*texts)[id] = text;
}

void TryAddItemArt(std::vector<TryContentFile>* files) {
    for (const ItemArt& art : kArt) {
        files->push_back({art.model, ItemModel(art), false});
        const uint32_t colour = art.colour;
        files->push_back(
            {art.texture, DdsSolidBlocksDxt1(16, 16, [colour](uint32_t, uint32_t) { return colour; }), false});
    }
    // The plate: four 52 by 64 cells of a dark slate with a lighter edge.
    files->push_back({kPlateFile, DdsArgbPicture(128, 128, [](uint32_t x, uint32_t y) -> uint32_t {
                          const uint32_t cx = x % 52, cy = y % 64;
                          return cx < 2 || cy < 2 || cx > 49 || cy > 61 ? 0xFF4A4A52u : 0xFF26262Cu;
                      }),
                      false});
    // The frame: clear within a thin bronze line round each cell.
    files->push_back({kFrameFile, DdsArgbPicture(128, 128, [](uint32_t x, uint32_t y) -> uint32_t {
                          const uint32_t cx = x % 52, cy = y % 64;
                          return cx < 1 || cy < 1 || cx > 50 || cy > 62 ? 0xFF8A6A3Au : 0u;
                      }),
                      false});
    // The trash can: a steel-grey bin with a dark lid, clear around it.
    files->push_back({kTrashFile, DdsArgbPicture(32, 32, [](uint32_t x, uint32_t y) -> uint32_t {
                          if (x < 5 || x > 26 || y < 3 || y > 29)
                              return 0u;
                          return y < 8 ? 0xFF303840u : x % 6 == 0 ? 0xFF58606Au : 0xFF8C96A0u;
                      }),
                      false});
    files->push_back({kDigitFile, TryDigitSheet(), false});
}

TryItem* TryItemSet::Item(uint32_t id) {
    for (TryItem& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

const TryBag* TryItemSet::Bag(uint32_t id) const {
    for (const TryBag& bag : bags)
        if (bag.id == id)
            return &bag;
    return nullptr;
}

uint32_t TryItemSet::At(uint32_t bag, uint32_t slot) const {
    for (const TryItem& item : items)
        if (item.bag == bag && item.slot == slot)
            return item.id;
    return 0;
}

uint32_t TryItemSet::FreeSlot(uint32_t bag) const {
    const TryBag* b = Bag(bag);
    const uint32_t slots = b ? b->slots : 0;
    for (uint32_t slot = 0; slot < slots; ++slot)
        if (!At(bag, slot))
            return slot;
    return slots;
}

uint32_t TryItemSet::EquipmentBag() const {
    for (const TryBag& bag : bags)
        if (bag.kind == 2)
            return bag.id;
    return 0;
}

TryItemSet TryStartingItems() {
    TryItemSet set;
    set.bags = {
        {kTryEquipmentBagId, 2, 0, kTryEquipmentSlots, 0},
        {kTryBackpackBagId, 1, 0, kTryBackpackSlots, kTryBackpackItem},
        {kTryPouchBagId, 1, 1, kTryPouchSlots, kTryPouchItem},
    };
    set.items = {
        {kTryBackpackItem, kTryBackpackModelId, kTryTypeBag, 1, L"Backpack"},
        {kTryPouchItem, kTryPouchModelId, kTryTypeBag, 1, L"Belt Pouch"},
        {kTrySwordItem, kTrySwordModelId, kTryTypeSword, 1, L"Iron Sword", kTryBackpackBagId, 0},
        {kTryIngotsItem, kTryIngotsModelId, kTryTypeMaterial, kTryIngots, L"Iron Ingots", kTryBackpackBagId, 1},
    };
    return set;
}

void TryGiveItems(GameServerDouble& game, const TryItemSet& set) {
    game.Send({0x147, set.inventory, 0});
    // The bag items first: a bag names the item that provides it.
    for (const TryItem& item : set.items)
        if (item.type == kTryTypeBag || item.bag)
            SendItem(game, item);
    for (const TryBag& bag : set.bags)
        game.Send({0x142, set.inventory, bag.kind, bag.position, bag.id, bag.slots, bag.item});
    for (const TryItem& item : set.items)
        if (item.bag)
            game.Send({0x141, set.inventory, item.id, item.bag, item.slot});
    if (set.gold)
        game.Send({0x143, set.inventory, set.gold});
}

TryItemWorld::TryItemWorld()
    : m_set(TryStartingItems()), m_shield{kTryShieldItem, kTryShieldModelId, kTryTypeShield, 1, L"Round Shield"} {}

void TryItemWorld::Give(bool give) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_give = give;
}

void TryItemWorld::Enter(GameServerDouble& game) {
    TryItemSet set;
    TryItem shield{};
    bool ground = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_give)
            return;
        set = m_set;
        shield = m_shield;
        ground = m_shieldOnGround;
    }
    TryGiveItems(game, set);
    if (!ground)
        return;
    // The shield lies on the ground: its item, then the agent that shows
    // it (type 4, its data word the item), not solid, facing +x.
    SendItem(game, shield);
    using W = GameServerWorld;
    game.Send({0x21, kTryShieldAgent, kTryShieldItem, 4, 0, W::Bits(kTryShieldAt[0]), W::Bits(kTryShieldAt[1]), 0,
               W::Bits(1), W::Bits(0), 1, W::Bits(0), W::Bits(1), W::Bits(10), 0, W::Bits(5), 0, 0, 0, 0, W::Bits(0),
               W::Bits(0), W::Bits(0), W::Bits(0), 0, 0, W::Bits(0), W::Bits(0), 0});
}

void TryItemWorld::Refuse(const char* what, uint32_t id) {
    char line[160];
    snprintf(line, sizeof line, "%s (0x%X)", what, id);
    fprintf(stderr, "The game server refuses an item request: %s\n", line);
    m_refused.push_back(line);
}

// The item into a bag's slot (255: its first empty one); an item already
// in that slot changes places with it.
void TryItemWorld::Move(GameServerDouble& game, uint32_t id, uint32_t bag, uint32_t slot) {
    TryItem* item = m_set.Item(id);
    if (slot == kAnySlot)
        slot = m_set.FreeSlot(bag);
    const TryBag* b = m_set.Bag(bag);
    if (!item || !b || slot >= b->slots) {
        Refuse("no room in the bag", bag);
        return;
    }
    if (TryItem* other = m_set.Item(m_set.At(bag, slot))) {
        if (other->id == id)
            return;
        std::swap(other->bag, item->bag);
        std::swap(other->slot, item->slot);
        game.Send({0x155, m_set.inventory, item->id, other->id});
        return;
    }
    item->bag = bag;
    item->slot = slot;
    game.Send({0x14E, m_set.inventory, item->id, bag, slot});
}

bool TryItemWorld::OnGame(GameServerDouble& game, const AuthMessage& m) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_give)
        return false;
    switch (m.id) {
    case 0x45: {  // a pick-up {agent, call-out flag}: the shield into the first carried bag with room
        const uint32_t agent = m.U32(0), callout = m.U32(1);
        if (agent != kTryShieldAgent || !m_shieldOnGround || callout > 1) {
            Refuse("a pick-up of no item on the ground", agent);
            return true;
        }
        for (const TryBag& bag : m_set.bags) {
            const uint32_t slot = m_set.FreeSlot(bag.id);
            if (bag.kind != 1 || slot >= bag.slots)
                continue;
            m_shieldOnGround = false;
            m_shield.bag = bag.id;
            m_shield.slot = slot;
            m_set.items.push_back(m_shield);
            game.Send({0x22, kTryShieldAgent});
            game.Send({0x141, m_set.inventory, kTryShieldItem, bag.id, slot});
            return true;
        }
        Refuse("a pick-up with every bag full", agent);
        return true;
    }
    case 0x78: {  // a move {item, bag id, slot}: an item of a carried bag into a carried bag
        const uint32_t id = m.U32(0), bag = m.U32(1), slot = m.U32(2);
        const TryItem* item = m_set.Item(id);
        if (!item || !IsCarried(m_set.Bag(item->bag)) || !IsCarried(m_set.Bag(bag))) {
            Refuse("a move of an item the bags do not hold", id);
            return true;
        }
        Move(game, id, bag, slot);
        return true;
    }
    case 0x36: {  // an equip {item}: an item of a carried bag into the equipment slot of its type
        const uint32_t id = m.U32(0);
        const TryItem* item = m_set.Item(id);
        const uint32_t equipment = m_set.EquipmentBag();
        if (!item || !IsCarried(m_set.Bag(item->bag)) || EquipSlotOf(item->type) >= kTryEquipmentSlots) {
            Refuse("an equip of an item that is not carried or not worn", id);
            return true;
        }
        Move(game, id, equipment, EquipSlotOf(item->type));
        return true;
    }
    case 0x55: {  // an unequip {equipment slot, bag id, slot}: the worn item into a carried bag
        const uint32_t from = m.U32(0), bag = m.U32(1), slot = m.U32(2);
        const uint32_t id = from < kTryEquipmentSlots ? m_set.At(m_set.EquipmentBag(), from) : 0;
        const TryBag* to = m_set.Bag(bag);
        if (!id || !IsCarried(to) || (slot != kAnySlot && slot >= to->slots) ||
            (slot != kAnySlot && m_set.At(bag, slot))) {
            Refuse("an unequip from an empty slot or into no room", from);
            return true;
        }
        Move(game, id, bag, slot);
        return true;
    }
    case 0x38: {  // a weapon set {set}: made active, its weapons taken in hand
        const uint32_t set = m.U32(0);
        if (set >= 4) {
            Refuse("a weapon set past the fourth", set);
            return true;
        }
        const uint32_t equipment = m_set.EquipmentBag();
        // The hands as they are belong to the set that was active; the
        // client keeps them there while the new set takes over.
        for (uint32_t hand = 0; hand < 2; ++hand)
            m_weaponSets[m_activeSet][hand] = m_set.At(equipment, hand);
        m_activeSet = set;
        game.Send({0x14B, m_set.inventory, set});
        for (uint32_t hand = 0; hand < 2; ++hand) {
            const uint32_t held = m_set.At(equipment, hand), wanted = m_weaponSets[set][hand];
            if (held == wanted)
                continue;
            if (held) {
                uint32_t bag = 0;
                for (const TryBag& b : m_set.bags)
                    if (!bag && b.kind == 1 && m_set.FreeSlot(b.id) < b.slots)
                        bag = b.id;
                if (bag)
                    Move(game, held, bag, kAnySlot);
            }
            const TryItem* item = m_set.Item(wanted);
            if (item && IsCarried(m_set.Bag(item->bag)))
                Move(game, wanted, equipment, hand);
        }
        return true;
    }
    case 0x6F: {  // a destroy {item}: an item the character holds, gone for good
        const uint32_t id = m.U32(0);
        const TryItem* item = m_set.Item(id);
        const bool bag = item && item->type == kTryTypeBag;
        if (!item || !m_set.Bag(item->bag) || bag) {
            Refuse("a destroy of an item the character does not hold, or of a bag", id);
            return true;
        }
        m_set.items.erase(m_set.items.begin() + (item - m_set.items.data()));
        game.Send({0x161, 0, id});
        return true;
    }
    case 0x7B: {  // a partial move {item, quantity, bag id, slot}: part of a carried stack into a carried bag
        const uint32_t id = m.U32(0), quantity = m.U32(1), bag = m.U32(2), slot = m.U32(3);
        TryItem* item = m_set.Item(id);
        const TryBag* to = m_set.Bag(bag);
        if (!item || !IsCarried(m_set.Bag(item->bag)) || !IsCarried(to)) {
            Refuse("a partial move of an item the bags do not hold", id);
            return true;
        }
        if (quantity == 0 || quantity > item->quantity) {
            Refuse("a partial move of more than the stack, or of none", quantity);
            return true;
        }
        if (quantity == item->quantity) {
            Move(game, id, bag, slot);
            return true;
        }
        const uint32_t into = slot == kAnySlot ? m_set.FreeSlot(bag) : slot;
        if (into >= to->slots) {
            Refuse("a partial move into no room", bag);
            return true;
        }
        // Onto a stack of the same kind: the two counts change. Onto an
        // empty slot: the part becomes an item of its own.
        if (TryItem* other = m_set.Item(m_set.At(bag, into))) {
            if (other->model != item->model || other->id == id) {
                Refuse("a partial move onto another kind of item", other->id);
                return true;
            }
            other->quantity += quantity;
            item->quantity -= quantity;
            game.Send({0x13C, item->id, item->quantity});
            game.Send({0x13C, other->id, other->quantity});
            return true;
        }
        TryItem part = *item;
        part.id = m_nextItem++;
        part.quantity = quantity;
        part.bag = bag;
        part.slot = into;
        item->quantity -= quantity;
        game.Send({0x13C, item->id, item->quantity});
        m_set.items.push_back(part);
        SendItem(game, part);
        game.Send({0x141, m_set.inventory, part.id, bag, into});
        return true;
    }
    default:
        return false;
    }
}

TryItemSet TryItemWorld::Set() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_set;
}

void TryItemWorld::Change(const std::function<void(TryItemSet&)>& change) {
    std::lock_guard<std::mutex> hold(m_lock);
    change(m_set);
}

uint32_t TryItemWorld::ActiveWeaponSet() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_activeSet;
}

bool TryItemWorld::ShieldOnGround() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_shieldOnGround;
}

std::vector<std::string> TryItemWorld::Refused() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_refused;
}
