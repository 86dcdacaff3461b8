/*
 * Receives the server's messages about an agent's equipment and look and applies them to the
 * character record and its view. Every slot change goes through ChCliSetAgentSlot. It reads the
 * old slot values, writes the new item, reports main-item changes in slot 0, swaps the costume
 * aura and queues the view update, in that order. The other receivers either loop into it or check
 * their values before handing them to the view: timing factors, professions and sound file ids.
 * The display flags are kept in the shared context, where the hero code reads them.
 */
#include "ChCliLocal.h"
#include "ChCliView.h"
#include "ConstCostume.h"
#include "ConstEffect.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "ItCli.h"
#include "MdlCluster.h"
#include <cmath>
#include <cstring>

using namespace ChCli;
using namespace ChCliView;

// What characters wear and how they look: the equipment slots of the
// character record and the calls that show them on the character's view.

namespace {

constexpr uint32_t kMainItemClass = 6;  // the items that slot 0's events report
constexpr uint32_t kNoAura = 44;
constexpr uint32_t kBodyCostumeSlot = 7;  // view slots that may carry an aura
constexpr uint32_t kHeadCostumeSlot = 8;
constexpr uint32_t kProfessionColumn = 0;
constexpr uint32_t kSoundFlags = 4;

// The character views number their slots their own way.
constexpr uint32_t kViewSlots[kChCliEquipSlots] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

bool IsMainItem(uint32_t item) { return item && ItCliGetItemModel(item).typeCode == kMainItemClass; }

// The aura an item in a costume slot carries, or kNoAura.
uint32_t AuraOf(uint32_t viewSlot, uint32_t item) {
    // Only view slots 7 and 8 can carry an aura. An empty slot never has one, so the costume
    // tables are not searched for it.
    if (!item || (viewSlot != kBodyCostumeSlot && viewSlot != kHeadCostumeSlot))
        return kNoAura;
    const uint32_t model = ItCliGetItemModel(item).model;
    uint32_t aura = kNoAura;
    if (viewSlot == kBodyCostumeSlot) {
        if (const uint32_t row = ConstCostumeFind(model, kProfessionColumn))
            aura = ConstCostumeValue(row);
    } else if (const uint32_t row = ConstCostumeItemFind(model, kProfessionColumn)) {
        aura = ConstCostumeItemValue(row);
    }
    // The aura table has rows 0-43; anything else stands for none.
    return aura < kConstAuraCount ? aura : kNoAura;
}


}  // namespace

// Maps an equipment slot to the view's numbering. For example, slot 3 maps to view slot 5 and slot
// 4 to view slot 3. Slots 7 and 8 keep their numbers, which is why AuraOf can test view slots
// against the costume slot numbers.
uint32_t ChCliViewSlot(uint32_t slot) {
    ASSERT(slot < kChCliEquipSlots);
    return kViewSlots[slot];
}

bool ChCliSetAgentSlot(AgentId agent, uint32_t slot, uint32_t item) {
    static const char kFn[] = "ChCliSetAgentSlot";
    if (slot >= kChCliEquipSlots)
        return ChCliRefuse(kFn, "slot %u for agent %u, at most %u", slot, agent, kChCliEquipSlots - 1);
    CharBase* record = ChCliCharacterFind(agent, kFn);
    if (!record)
        return false;
    // Both old values must be read before CharBaseSetEquipment overwrites them. The main-item
    // events compare against the old slot 0, and the old item's aura has to be taken off.
    const uint32_t oldMain = record->slots[0];
    const uint32_t old = record->slots[slot];
    CharBaseSetEquipment(record, slot, item);
    // Replacing a main item with another main item sends only the set event. The cleared event is
    // sent only when the old item was a main item and the new one is empty or not a main item.
    if (slot == 0 && item != oldMain) {
        if (IsMainItem(item)) {
            const ChCliMainItemEvent event = {agent, item};
            FrBroadcast(kChCliEventMainItemSet, &event);
        } else if (IsMainItem(oldMain)) {
            FrBroadcast(kChCliEventMainItemCleared, &agent);
        }
    }
    const uint32_t viewSlot = ChCliViewSlot(slot);
    // The old aura comes off before anything else, even when the same item is being set again. It
    // is then put back further down.
    const uint32_t oldAura = AuraOf(viewSlot, old);
    if (oldAura != kNoAura)
        SetAura(agent, oldAura, 0);
    // An emptied slot asks the view to redo the weapons at that view slot and skips the aura and
    // equip steps.
    if (!item) {
        AvQueueWeapons(agent, viewSlot);
        return true;
    }
    const uint32_t aura = AuraOf(viewSlot, item);
    if (aura != kNoAura) {
        // The aura's model is read ahead so that it is there when the view
        // attaches it.
        const uint32_t file = ConstAuraGet(aura)->fileId;
        // A file id of 0 or one beyond kFileIdMax only skips the preload. The aura is still set.
        if (file && file <= kFileIdMax) {
            wchar_t name[4];
            FileIdToName(file, name);
            ModelPreload(name);
        }
        SetAura(agent, aura, 1);
    }
    AvQueueEquip(agent, viewSlot, item);
    return true;
}

bool ChCliRecvAgentWeapons(AgentId agent, uint32_t first, uint32_t second) {
    // Slot 1 is set only when slot 0 was accepted, so a refused first item leaves the second slot
    // as it was.
    return ChCliSetAgentSlot(agent, 0, first) && ChCliSetAgentSlot(agent, 1, second);
}

bool ChCliRecvAgentEquipment(AgentId agent, const uint32_t items[kChCliEquipSlots]) {
    ASSERT(items);
    // Stops at the first refused slot. Slots before it keep their new items.
    for (uint32_t slot = 0; slot < kChCliEquipSlots; ++slot)
        if (!ChCliSetAgentSlot(agent, slot, items[slot]))
            return false;
    return true;
}

bool ChCliRecvAgentSlot(AgentId agent, uint32_t slot, uint32_t item) { return ChCliSetAgentSlot(agent, slot, item); }

bool ChCliRecvAgentTiming(AgentId agent, uint32_t first, uint32_t second) {
    float a, b;
    // The two words carry the raw bits of the two floats, and memcpy reads them as floats. Zero,
    // infinite and NaN factors are refused; negative ones pass.
    memcpy(&a, &first, sizeof a);
    memcpy(&b, &second, sizeof b);
    if (!(a != 0 && b != 0 && std::isfinite(a) && std::isfinite(b)))
        return ChCliRefuse("ChCliRecvAgentTiming", "agent %u: factors %08x and %08x", agent, first, second);
    AvSetCharTiming(agent, a, b);
    return true;
}

bool ChCliRecvAgentTeamColor(AgentId agent, uint32_t shown) {
    AvSetTeamColorShown(agent, shown);
    return true;
}

uint32_t ChCliGetDisplayFlags() { return ChCliContextGet()->displayFlags; }

bool ChCliRecvDisplayFlags(uint32_t flags) {
    ChCliContextGet()->displayFlags = flags;
    return true;
}

bool ChCliRecvControlledEffect(AgentId agent, AgentId target, uint32_t value) {
    // Agent 0 never matches, so the effect plays only for a nonzero agent that is the controlled
    // one.
    if (agent && agent == ChCliGetControlledAgentId())
        Effect(target, kEffect3, value);
    return true;
}

bool ChCliRecvAgentProfessions(AgentId agent, uint32_t primary, uint32_t secondary) {
    // Only the upper bound is checked here, before the view indexes its table by agent.
    if (agent >= kChCliAgentMax)
        return ChCliRefuse("ChCliRecvAgentProfessions", "agent number %u beyond the table's bound %u", agent,
                           kChCliAgentMax);
    AvSetCharProfessions(agent, primary, secondary);
    return true;
}

bool ChCliRecvAgentSound(AgentId agent, uint32_t fileId) {
    if (!fileId || fileId > kFileIdMax)
        return ChCliRefuse("ChCliRecvAgentSound", "agent %u: file id %u", agent, fileId);
    wchar_t name[4];
    FileIdToName(fileId, name);
    AvPlayCharSound(agent, name, kSoundFlags);
    return true;
}
