/*
 * Answers the skill image's picture questions from the constant skill table: the frame geoset and
 * atlas cell, the duration bar colour, the skill's kind, and which target or weapon requirement
 * the requirement overlay shows. Everything it reads of the live world goes through a table of
 * service functions that starts as the real accessors below and that tests may overwrite through
 * GmCtlSkImageGetServices. GmCtlSkImageState joins the two requirement checks with the kind and
 * applies the tracking style's rule.
 */
#include "GmCtlSkImageLocal.h"
#include "AvApi.h"
#include "AvSelect.h"
#include "ChCli.h"
#include "EdError.h"
#include "File.h"
#include "GmItemHelpers.h"
#include "GrDevice.h"
#include "ItCli.h"
#include "MsCli.h"
#include "UiApi.h"

namespace {

uint32_t ControlledAgent() { return ChCliGetControlledAgentId(); }
// The hovered agent has no accessor of its own yet: the selection or the
// automatic target stands for it.
uint32_t SelectedOrHover() { return AvGetSelectedOrAuto(); }
uint32_t HasView(uint32_t agent) { return AvHasView(agent) ? 1 : 0; }
// What the target check reads of a character: its category is the view's
// allegiance byte (7 without a character view), its action state the
// view's event byte and its status bits the character's state word.
uint32_t CharCategory(uint32_t agent) { return AvGetAllegiance(agent); }
uint32_t CharAction(uint32_t agent) { return AvGetCharEventByte(agent); }
uint32_t CharStatusBits(uint32_t agent) { return AvGetCharState(agent); }
uint32_t AgentItems(uint32_t agent) { return agent ? GmGetAgentItems(agent) : 0; }
// The item in the first equipment slot of the agent's item set is its
// weapon.
uint32_t WeaponType(uint32_t agent) {
    const uint32_t items = AgentItems(agent);
    if (!items)
        return 0;
    uint32_t shown = 0;
    const uint32_t weapon = ItCliGetEquippedItem(items, 0, &shown);
    return weapon ? ItCliGetItemModel(weapon).typeCode : 0;
}
bool InArchive(uint32_t fileId) { return FileExistsId(0, fileId, 0); }
uint32_t Setting19() { return GrDeviceExists() ? GrDeviceGetCurrentSetting(nullptr, 19) : 0; }

const GmCtlSkImageServices kReal = {
    ControlledAgent,      SelectedOrHover, HasView,    CharCategory,     CharAction, CharStatusBits,
    MsCliGetMapEntryFlag, WeaponType,      AgentItems, UiSkillArtRecord, InArchive,  Setting19,
};
// The live table every rule reads; it starts as a copy of kReal, so entries a test overwrites can
// be restored from GmCtlSkImageRealServices.
GmCtlSkImageServices s_services = kReal;

// A skill id at or past the table's end fails the assertion before the record is read.
const ConstSkill::CSkill* Record(uint32_t skill) {
    ASSERT(skill < ConstSkillTable().Count());
    return ConstSkillGet(skill);
}

}  // namespace

GmCtlSkImageServices* GmCtlSkImageGetServices() { return &s_services; }
const GmCtlSkImageServices& GmCtlSkImageRealServices() { return kReal; }

// Skill 0 and the uncoloured style depend only on the elite flag (8 or 9). With the coloured style
// the type picks a pair and elite adds one: type 6 at profession 10 and elite gives 1 + 2 + 8 =
// 11, type 8 non-elite gives 0, an unlisted type gives 6 or 7.
uint32_t GmCtlSkImageGeoset(uint32_t skill, uint32_t style) {
    if (!skill)
        return 8;
    const ConstSkill::CSkill* s = Record(skill);
    const uint32_t elite = s->flags & kGmSkFlagElite ? 1 : 0;
    if (!(style & kGmSkImageColoured))
        return elite ? 9 : 8;
    switch (s->type) {
    case 4: return elite ? 5 : 4;
    case 6: return elite + 2 + (s->profession == 10 ? 8 : 0);
    case 8: return elite;
    default: return elite ? 7 : 6;
    }
}

uint32_t GmCtlSkImageGeosetCell(uint32_t geoset) {
    // A permutation of 0..11, so geoset 0 uses cell 4 and geoset 8 uses cell 0.
    static const uint8_t kCells[12] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};
    ASSERT(geoset < 12);
    return kCells[geoset];
}

FrRect GmCtlSkImageAtlasCell(uint32_t cell) {
    constexpr float kTexture = 256, kCell = 56;
    // 256 / 56 is 4 in integer division, so the atlas is read as a 4 x 4 grid and cells stop at
    // 15.
    constexpr uint32_t kColumns = 256 / 56;
    ASSERT(cell < kColumns * kColumns);
    const float x = kCell * float(cell % kColumns), y = kCell * float(cell / kColumns);
    // Each edge moves half a texel inward: cell 5 sits at x = y = 56 and gives left = top = 56.5 /
    // 256 and right = bottom = 111.5 / 256.
    return {(x + 0.5f) / kTexture, (y + 0.5f) / kTexture, (x + kCell - 0.5f) / kTexture,
            (y + kCell - 0.5f) / kTexture};
}

// Follows the geoset's split: skill 0 and the uncoloured style get fixed colours, otherwise the
// type, and for type 6 the profession, picks the colour.
uint32_t GmCtlSkImageBarColor(uint32_t skill, uint32_t style) {
    if (!skill)
        return 0xFFFFFFFFu;
    if (!(style & kGmSkImageColoured))
        return 0xFFC3C1BBu;
    const ConstSkill::CSkill* s = Record(skill);
    switch (s->type) {
    case 4: return 0xFFE93DB5u;
    case 6: return s->profession == 10 ? 0xFFBE9F49u : 0xFFA8D438u;
    case 8: return 0xFFDFB13Eu;
    default: return 0xFF4E9C49u;
    }
}

// The record's kind field decides when it is 1, 2 or 3; otherwise the type does, and any other
// type gives kGmSkKindNone.
uint32_t GmCtlSkImageKind(uint32_t skill) {
    if (!skill)
        return kGmSkKindNone;
    const ConstSkill::CSkill* s = Record(skill);
    switch (s->kind) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 0;
    default: break;
    }
    switch (s->type) {
    case 4: return 4;
    case 6: return 3;
    case 25: return 5;
    default: return kGmSkKindNone;
    }
}

GmSkRequirement GmCtlSkImageTargetRequirement(uint32_t skill, uint32_t agent) {
    const GmCtlSkImageServices& sv = s_services;
    // Only the controlled agent's own skills get a target requirement; any other agent, agent 0
    // and skill 0 report none and met.
    if (!skill || !agent || agent != sv.controlledAgent())
        return {kGmSkTargetNone, 0};
    const uint32_t bits = GmSkTargetConditions(Record(skill));
    if (!bits)
        return {kGmSkTargetNone, 0};
    // met stays 0 without a target, without a view, or for categories other than 2 and 3, so every
    // condition the skill asks for then counts as unmet.
    uint32_t met = 0;
    const uint32_t target = sv.selectedOrHover();
    if (target && sv.hasView(target)) {
        const uint32_t category = sv.charCategory(target);
        if (category == 2 || category == 3) {
            const uint32_t action = sv.charAction(target), status = sv.charStatusBits(target);
            met |= action == 3 ? 0x1 : 0;
            met |= action == 1 ? 0x2 : 0;
            met |= action == 2 ? 0x4 : 0;
            met |= status & 0x80 ? 0x8 : 0;
            met |= status & 0x800 ? 0x10 : 0;
            // Conditions the skill does not ask for are dropped so they cannot affect unmet.
            met &= bits;
        }
    }
    // The shown value takes one condition by priority 0x2, 0x4, 0x1, 0x8, else 4: bits 0x6 give 1.
    // With bits 0x6 and met 0x2, bit 0x4 remains and unmet is 1.
    uint32_t value = bits & 0x2 ? 1 : bits & 0x4 ? 2 : bits & 0x1 ? 0 : bits & 0x8 ? 3 : 4;
    return {value, (bits & ~met) ? 1u : 0u};
}

// The two full combinations are tested before single bits; otherwise the first bit in kOrder
// decides, so mask 0x3 gives 0. A mask whose only bit is 0x4 matches nothing here and gives
// kGmSkWeaponNone.
uint32_t GmCtlSkImageWeaponOfMask(uint32_t m) {
    if ((m & 0xB9) == 0xB9)
        return 4;
    if ((m & 0x46) == 0x46)
        return 5;
    static const struct {
        uint32_t bit, weapon;
    } kOrder[] = {{0x1, 0}, {0x2, 1}, {0x8, 2}, {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}};
    for (const auto& o : kOrder)
        if (m & o.bit)
            return o.weapon;
    return kGmSkWeaponNone;
}

// Item types 22 and 26 share bit 0x4; unlisted types give 0, which no mask contains.
uint32_t GmCtlSkImageWeaponBit(uint32_t type) {
    switch (type) {
    case 2: return 0x1;
    case 5: return 0x2;
    case 15: return 0x10;
    case 22:
    case 26: return 0x4;
    case 27: return 0x80;
    case 32: return 0x8;
    case 35: return 0x20;
    case 36: return 0x40;
    default: return 0;
    }
}

GmSkRequirement GmCtlSkImageWeaponRequirement(uint32_t skill, uint32_t agent) {
    if (!skill || !agent)
        return {kGmSkWeaponNone, 0};
    const uint32_t mask = GmSkWeaponMask(Record(skill));
    if (!mask)
        return {kGmSkWeaponNone, 0};
    const uint32_t weapon = GmCtlSkImageWeaponOfMask(mask);
    // With the map entry flag set, or a mask that names no weapon, the requirement is reported as
    // met.
    if (weapon == kGmSkWeaponNone || s_services.mapEntryFlag())
        return {weapon, 0};
    const uint32_t bit = GmCtlSkImageWeaponBit(s_services.weaponType(agent));
    // Unmet when the equipped weapon's bit is missing from the mask; an agent with no weapon
    // reports type 0, bit 0, and so is unmet.
    return {weapon, (mask & bit) ? 0u : 1u};
}

SkillImageState GmCtlSkImageState(uint32_t skill, uint32_t agent, uint32_t style) {
    const GmSkRequirement target = GmCtlSkImageTargetRequirement(skill, agent);
    const GmSkRequirement weapon = GmCtlSkImageWeaponRequirement(skill, agent);
    SkillImageState s = {GmCtlSkImageKind(skill), target.value, weapon.value, 0};
    // With tracking, only unmet requirements stay visible and unmet is set by either. Without it
    // the target requirement still shows, the weapon never does, and unmet stays 0.
    if (style & kGmSkImageTracking) {
        if (!target.unmet)
            s.target = kGmSkTargetNone;
        if (!weapon.unmet)
            s.weapon = kGmSkWeaponNone;
        s.unmet = target.unmet | weapon.unmet;
    } else {
        s.weapon = kGmSkWeaponNone;
    }
    return s;
}
