/*
 * Converts between a live agent and the account client's skill and equipment templates, checks
 * whether a stored template may be applied, applies it, and words the reason when it may not. The
 * From functions fill a zeroed template from the character and item clients, leave out what a
 * template cannot hold, and log how much was left out. The CanApply functions gather
 * kTemplatesFlag bits and answer 1 only when none is set. The Apply functions run CanApply again
 * before sending anything, so a template that stopped fitting after it was read is refused.
 * TemplatesIsPvpCharacter gates equipment for the controlled agent, a test hook can fix its
 * answer, and TemplatesDockButtonRow lays out the bottom button row of the dialogs.
 */
#include "Templates.h"
#include "FrRect.h"
#include <algorithm>
#include "AcctCliApi.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ChSummary.h"
#include "ConstChar.h"
#include "ConstItem.h"
#include "ConstSkill.h"
#include "EdError.h"
#include "GcApi.h"
#include "GmAgentName.h"
#include "GmItemHelpers.h"
#include "GmSkHelpers.h"
#include "ItCli.h"
#include "ItCliLocal.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include <cstring>

namespace {

constexpr uint32_t kTextKindSkill = 54246, kTextKindEquip = 54245;
constexpr uint32_t kTextWrongProfession = 47356, kTextSecondaryLocked = 47352;
constexpr uint32_t kTextLiteral = 8;
constexpr uint32_t kFlagVariant = 0x400000;
constexpr uint32_t kNoLinkedSkill = 3422;
constexpr uint32_t kSkillCopiedAs = 3068, kSkillKeptAs = 411;
constexpr uint32_t kPvpItemClass = 0x10000000;
constexpr uint32_t kProfessionMax = 10;
// A template holds attribute ids up to 50 and ranks up to 12; larger ids are dropped and larger
// ranks capped.
constexpr uint32_t kAttribIdMax = 50, kAttribRankMax = 12;
// The code keeps fewer than twelve attributes.
constexpr uint32_t kAttribKept = 11;
// Bits for equipment slots 7 and 8: TemplatesEquipFromItemSet skips entries in those slots without
// logging them.
constexpr uint32_t kSlotsLeftOut = (1u << 7) | (1u << 8);
// Slots run 0 to 8 and dye colours 0 to 13, the bounds EntryFits tests.
constexpr uint32_t kEquipSlotMax = 8, kColourCount = 14;

// -1 means no override; TemplatesTestSetPvpCharacter stores 0 or 1 to fix what
// TemplatesIsPvpCharacter answers.
int32_t s_pvpAnswer = -1;

// Answers kTemplatesNoProfession for a code past the PvP item table, so such a code demands no
// profession in TemplatesEquipCanApply.
uint32_t PvpItemProfession(uint32_t item) {
    if (item >= ConstItemPvpItemTable().Count())
        return kTemplatesNoProfession;
    return ConstItemPvpGetItem(item)->profession;
}

uint32_t PvpUpgradeProfession(uint32_t upgrade) {
    if (upgrade >= ConstItemPvpUpgradeTable().Count())
        return kTemplatesNoProfession;
    return ConstItemPvpGetUpgrade(upgrade)->profession;
}

const uint16_t* ProfessionName(uint32_t profession) {
    return TextEncodeString(ConstCharProfessionNameId(profession));
}

// An entry of the server's equipment record that a template can hold.
bool EntryFits(const ItCliEquipmentEntry& e) {
    // Rejects a slot above 8, an item past the PvP item count, a colour of 14 or more or exactly
    // 1, and any upgrade past the upgrade count; for example slot 9 or colour 1 fails.
    if (e.valueA > kEquipSlotMax || e.valueB >= kConstItemPvpItemCount || e.valueC >= kColourCount ||
        e.valueC == 1)
        return false;
    for (uint32_t u = 0; u < e.valueCount; ++u)
        if (e.values[u] >= kConstItemPvpUpgradeCount)
            return false;
    return true;
}

}  // namespace

// Only folder 0 and kinds 0 and 1 are allowed; kTemplateKindSkill gets the skill text and the
// other kind gets the equipment text.
const uint16_t* TemplatesGetKindText(uint32_t folder, uint32_t kind) {
    ASSERT(folder == 0 && kind <= 1);
    return TextEncodeString(kind == kTemplateKindSkill ? kTextKindSkill : kTextKindEquip);
}

// A skill whose record carries kFlagVariant and links to a valid skill other than kNoLinkedSkill
// is replaced by the linked one, and kSkillCopiedAs becomes kSkillKeptAs. The linked skill is not
// looked up again, so only one link is followed.
uint32_t TemplatesBaseSkill(uint32_t skill) {
    const ConstSkill::CSkill* record = ConstSkillGet(skill);
    const uint32_t linked = GmSkLinkedSkill(record);
    if (linked != kNoLinkedSkill && (record->flags & kFlagVariant) && linked < ConstSkillTable().Count())
        skill = linked;
    return skill == kSkillCopiedAs ? kSkillKeptAs : skill;
}

void TemplatesSkillFromAgent(uint32_t agent, SkillTemplate* out) {
    ASSERT(out);
    // Zeroing first leaves every count, unfilled attribute and empty bar slot at 0.
    memset(out, 0, sizeof *out);
    // Professions the character client does not know come as 11; a
    // template has none then.
    const uint32_t primary = ChCliGetPrimaryProfession(agent);
    const uint32_t secondary = ChCliGetSecondaryProfession(agent);
    out->primary = primary <= kProfessionMax ? primary : 0;
    out->secondary = secondary <= kProfessionMax ? secondary : 0;
    // The ranks are the server's: a template holds eleven attributes of ids
    // up to 50 and ranks up to 12, so what goes beyond is left out.
    uint32_t index = 0, dropped = 0, capped = 0;
    // ChCliAttribNext advances index. Rows with no base rank are skipped and are not counted as
    // dropped.
    while (const ChCliAttribRow* row = ChCliAttribNext(agent, &index)) {
        if (row->baseRank <= 0)
            continue;
        // Once eleven attributes are kept, every further ranked attribute counts as dropped, as
        // does any id above 50.
        if (row->attribute > kAttribIdMax || out->attribCount == kAttribKept) {
            ++dropped;
            continue;
        }
        uint32_t rank = uint32_t(row->baseRank);
        if (rank > kAttribRankMax) {
            rank = kAttribRankMax;
            ++capped;
        }
        out->attribIds[out->attribCount] = row->attribute;
        out->attribRanks[out->attribCount] = rank;
        ++out->attribCount;
    }
    if (dropped || capped)
        LogPrintfA(2, "TemplatesSkillFromAgent(): agent %u: %u attributes left out, %u ranks counted as 12", agent,
                   dropped, capped);
    // Walks slots 7 down to 0. A skill id past the skill table is logged and stored as 0 instead
    // of being looked up.
    for (uint32_t slot = 8; slot-- > 0;) {
        uint32_t skill = 0, copy = 0;
        ChCliGetSkillBarSlot(agent, slot, &skill, &copy);
        if (skill && skill >= ConstSkillTable().Count()) {
            LogPrintfA(2, "TemplatesSkillFromAgent(): agent %u: skill %u in slot %u has no row", agent, skill, slot);
            skill = 0;
        }
        out->skills[slot] = skill ? TemplatesBaseSkill(skill) : 0;
    }
    AcctCliSkillTemplateTrimSecondary(out);
}

void TemplatesEquipFromItemSet(uint32_t items, EquipTemplate* out) {
    ASSERT(out);
    memset(out, 0, sizeof *out);
    ItCliEquipmentRecord record;
    const uint32_t loaded = ItCliGetEquipmentRecord(items, &record);
    ASSERT(loaded);
    for (uint32_t i = 0; i < record.count; ++i) {
        const ItCliEquipmentEntry& e = record.entries[i];
        // Entries in slots 7 and 8 are skipped silently. Other entries that fail EntryFits are
        // logged and skipped, so itemCount counts only the kept entries.
        if (e.valueA <= kEquipSlotMax && ((1u << e.valueA) & kSlotsLeftOut))
            continue;
        if (!EntryFits(e)) {
            LogPrintfA(2, "TemplatesEquipFromItemSet(): item set %u: entry %u (slot %u, item %u) is out of range",
                       items, i, e.valueA, e.valueB);
            continue;
        }
        EquipTemplateItem& item = out->items[out->itemCount++];
        item.slot = e.valueA;
        item.code = e.valueB;
        item.modCount = e.valueCount;
        for (uint32_t u = 0; u < e.valueCount; ++u)
            item.mods[u] = e.values[u];
        item.dye = e.valueC;
    }
}

// Returns 1 when the template can be applied. The reasons it cannot go into flags, which is
// flagsOut when given and a local otherwise. An entry flag from MsCliGetMapEntryFlag sets only
// kTemplatesFlagArea and stops. A mission map adds the same flag, but the profession checks still
// run so every reason is reported.
uint32_t TemplatesSkillCanApply(uint32_t agent, const SkillTemplate* t, uint32_t* flagsOut) {
    ASSERT(t);
    uint32_t local = 0;
    uint32_t& flags = flagsOut ? *flagsOut : local;
    flags = 0;
    if (MsCliGetMapEntryFlag()) {
        flags = kTemplatesFlagArea;
        return 0;
    }
    if (MsCliGetMissionMap() != 0)
        flags |= kTemplatesFlagArea;
    if (ChCliGetPrimaryProfession(agent) != t->primary)
        flags |= kTemplatesFlagProfession;
    // The secondary profession is checked only when the template uses one and the agent is the
    // controlled one. For example, secondary 3 needs bit 3 of the agent's secondary profession
    // bits, and a value above 31 cannot be tested and is flagged.
    if (!AcctCliSkillTemplateUsesSecondary(t) || agent != ChCliGetControlledAgentId())
        return flags == 0;
    if (t->secondary > 31 || !(ChCliGetSecondaryProfessionBits(agent) >> t->secondary & 1))
        flags |= kTemplatesFlagSecondary;
    return flags == 0;
}

// Follows the flag rules of TemplatesSkillCanApply and also reports in professionOut the last
// profession an armour slot demands. An item with a code demands its own profession. An item
// without a code demands those of its first three upgrades, read from the third down, so the first
// upgrade's demand is what remains.
uint32_t TemplatesEquipCanApply(uint32_t agent, const EquipTemplate* t, uint32_t* flagsOut, uint32_t* professionOut) {
    ASSERT(t && t->itemCount <= 7);
    uint32_t localFlags = 0, localProfession = 0;
    uint32_t& flags = flagsOut ? *flagsOut : localFlags;
    uint32_t& profession = professionOut ? *professionOut : localProfession;
    flags = 0;
    if (MsCliGetMapEntryFlag()) {
        flags = kTemplatesFlagArea;
        return 0;
    }
    // On a character that is not PvP, the controlled agent never takes an equipment template: 0 is
    // returned with no flag, and professionOut is not written.
    if (agent == ChCliGetControlledAgentId() && !TemplatesIsPvpCharacter())
        return 0;
    profession = kTemplatesNoProfession;
    if (MsCliGetMissionMap() != 0)
        flags |= kTemplatesFlagArea;
    const uint32_t primary = ChCliGetPrimaryProfession(agent);
    auto demand = [&](uint32_t p) {
        if (p == kTemplatesNoProfession)
            return;
        profession = p;
        if (p != primary)
            flags |= kTemplatesFlagProfession;
    };
    for (uint32_t i = 0; i < t->itemCount; ++i) {
        const EquipTemplateItem& item = t->items[i];
        if (item.slot > kEquipSlotMax || !GmItemMaskHasArmour(1u << item.slot))
            continue;
        if (item.code) {
            demand(PvpItemProfession(item.code));
            continue;
        }
        for (uint32_t u = item.modCount < 3 ? item.modCount : 3; u-- > 0;)
            demand(PvpUpgradeProfession(item.mods[u]));
    }
    return flags == 0;
}

void TemplatesSkillApply(uint32_t agent, const SkillTemplate* t) {
    // The callers test the template first, but from another reading of its
    // file, and the agent's professions follow the server: what no longer
    // fits is refused here rather than sent.
    if (!TemplatesSkillCanApply(agent, t, nullptr) || ChCliGetPrimaryProfession(agent) != t->primary) {
        LogPrintfA(2, "TemplatesSkillApply(): the template no longer fits agent %u", agent);
        return;
    }
    if (AcctCliSkillTemplateUsesSecondary(t))
        ChCliSetSecondaryProfession(agent, t->secondary);
    ChCliAttribSendAll(agent, t->attribCount, t->attribIds, t->attribRanks);
    SkillBarRequestAll(agent, 8, t->skills);
}

void TemplatesEquipApply(uint32_t agent, const EquipTemplate* t) {
    if (!TemplatesEquipCanApply(agent, t, nullptr, nullptr)) {
        LogPrintfA(2, "TemplatesEquipApply(): the template no longer fits agent %u", agent);
        return;
    }
    const bool own = agent == ChCliGetControlledAgentId();
    const uint32_t items = GmGetAgentItems(agent);
    for (uint32_t i = 0; i < t->itemCount; ++i) {
        const EquipTemplateItem& r = t->items[i];
        uint32_t shown = 0;
        const uint32_t b = ItCliGetEquippedItem(items, r.slot, &shown);
        // A template never takes the place of an item that is not a PvP item.
        if (b && !(ItCliGetItemModel(b).flags & kPvpItemClass))
            continue;
        // With an item code or an empty slot, a PvP item is created from the template. The own
        // character is skipped when the template has no code, so code 0 on an empty slot creates
        // nothing for it, while another agent gets an item with only the upgrades.
        if (r.code || !b) {
            if (!(own && !r.code))
                ItCliCreatePvpItem(items, r.code, r.modCount, r.mods, r.dye, r.slot, 255);
            continue;
        }
        // Here the slot holds a PvP item and the template has no code; another agent gets a
        // codeless item with the template's upgrades and dye.
        if (!own) {
            ItCliCreatePvpItem(items, 0, r.modCount, r.mods, r.dye, r.slot, 255);
            continue;
        }
        // The own character keeps its PvP item there with the template's
        // upgrades and colour. Its modifiers come with its names: without
        // them the item is left as it is.
        if (!ItCliItemIsComplete(b)) {
            LogPrintfA(2, "TemplatesEquipApply(): item %u in slot %u has not arrived whole", b, r.slot);
            continue;
        }
        // The item's PvP unlock id becomes the new item's code; an id of 0 leaves the slot as it
        // is.
        if (const uint32_t d = ItCliGetItemPvpUnlock(b))
            ItCliCreatePvpItem(items, d, r.modCount, r.mods, r.dye, r.slot, 255);
    }
}

// Words only the first reason found. A wrong profession names the template's profession b, the
// agent's own profession (a fixed text when it is past kProfessionMax) and the agent's name, or an
// empty literal when there is no name. A locked secondary names c. kTemplatesFlagArea alone, or no
// flag, gives null.
const uint16_t* TemplatesReasonText(uint32_t agent, uint32_t flags, uint32_t b, uint32_t c) {
    ASSERT(b <= kProfessionMax && c <= kProfessionMax);
    if (flags & kTemplatesFlagProfession) {
        const uint32_t own = ChCliGetPrimaryProfession(agent);
        const uint16_t* ownName = own <= kProfessionMax ? ProfessionName(own) : TextEncodeString(3);
        const uint16_t* name = GmEncodedName(ChCliGetAgentName(agent), "TemplatesReasonText");
        return TextEncodeStringArgs(kTextWrongProfession, 10, ProfessionName(b), 11, ownName, 12,
                                    name ? name : TextEncodeStringArgs(kTextLiteral, 7, L"", 0), 0);
    }
    if (flags & kTemplatesFlagSecondary)
        return TextEncodeStringArgs(kTextSecondaryLocked, 10, ProfessionName(c), 0);
    return nullptr;
}

// Without an override, the current character's summary is decoded on each call. The answer is 1
// only for summary kind 1, and 0 when there is no data or decoding fails.
uint32_t TemplatesIsPvpCharacter() {
    if (s_pvpAnswer >= 0)
        return uint32_t(s_pvpAnswer);
    GcApi::CCharacter character;
    GcGetCharacterSummary(nullptr, &character);
    UiChSummary summary;
    bool outdated = false;
    if (!character.dataSize || !ChSummaryDecode(&summary, character.dataSize, character.data, &outdated))
        return 0;
    return summary.kind == 1 ? 1 : 0;
}

void TemplatesTestSetPvpCharacter(int32_t answer) { s_pvpAnswer = answer; }

// Docks cancel, then the action button at the bottom right, each at least minWidth wide and
// cutting width from the rest. The open button takes the action button's place when that button is
// missing, being destroyed or hidden. Rescan goes bottom left in what remains. Returns the taller
// of the two right-hand heights; the rescan button's height is not counted.
float TemplatesDockButtonRow(HFrame dialog, const FrRect& client, int32_t cancel, int32_t action, int32_t open,
                             int32_t rescan, float minWidth) {
    FrRect rest = client;
    float height = 0;
    HFrame shown = FrGetChild(dialog, action);
    const int32_t second = shown && !FrIsDestroying(shown) && FrIsShown(shown) ? action : open;
    for (int32_t id : {cancel, second}) {
        FrDockSize dock = {kFrDockWidthAtLeast, minWidth, 0, 0, 0, 0, 0};
        FrDock(FrGetChild(dialog, id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &rest, &dock);
        height = std::max(height, dock.outHeight);
    }
    FrDock(FrGetChild(dialog, rescan), kFrDockBottom | kFrDockLeft | kFrDockCutWidth, &rest, nullptr);
    return height;
}
