/*
 * Keeps a character view's hands, body and attachments in step with its equipment and state.
 * Equipping or unequipping a hand records both items through AvCharSetWeapons, which derives the
 * item kinds, the projectile kind and the weapon selector. After that, the held-object display,
 * the two-handed display or the plain composite slot shows the result, in that order of
 * precedence. Bodies are player or monster composites, and a costume swaps in a second monster
 * composite whose model and animation set stand in for the body's until it is removed.
 * AvCharEquipPlugIn fills only the empty plugin entries with these functions and runs composite
 * updates in a draw step.
 */
#include "AvCharEquip.h"
#include "AvAttach.h"
#include "AvCharAnim.h"
#include "AvGhost.h"
#include "AvApi.h"
#include "AvManager.h"
#include "AvSound.h"
#include "ConstEffect.h"
#include "Cps.h"
#include "EdError.h"
#include "Log.h"
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Item property hooks set by AvCharSetItemHooks; null until set, and each lookup below checks both
// the table and the entry before calling.
const AvCharItemHooks* s_items = nullptr;

AvCharPlugins& P() { return AvCharGetPlugins(); }

// Clears the look to no item (class kAvItemNone) first, so the caller reads a defined record even
// for item 0 or an unknown item; item 0 returns false without asking AvItemGetLook.
bool Look(uint32_t item, AvItemLook* out) {
    *out = {0, kAvItemNone, 0, 0, 0, 0};
    return item && AvItemGetLook(item, out);
}

// Item 0 and items without a look both give kAvItemNone.
uint8_t KindOf(uint32_t item) {
    AvItemLook look;
    return Look(item, &look) ? look.itemClass : kAvItemNone;
}

// Selector and projectile kind of a main-hand kind; kinds 6, 22 and 26
// also read the item's properties.
struct WeaponRow {
    uint8_t kind, selector, projectile;
};
// Searched linearly by WeaponOf; a kind absent from it gets selector 0 and projectile 0.
constexpr WeaponRow kWeapons[] = {
    {2, 2, 2}, {5, 4, 1}, {6, 6, 0}, {15, 3, 3}, {22, 7, 0}, {26, 8, 0},
    {27, 2, 7}, {28, 5, 0}, {42, 5, 0}, {32, 9, 4}, {35, 10, 5}, {36, 11, 6},
};

// Returns the first row whose kind matches, or null; e.g. kind 15 gives selector 3 and projectile
// 3.
const WeaponRow* WeaponOf(uint32_t kind) {
    for (const WeaponRow& r : kWeapons)
        if (r.kind == kind)
            return &r;
    return nullptr;
}

// The carried objects by class 1-5: the main hand's model (type 9), the
// off hand's and its type, and the selector.
struct HeldRow {
    uint32_t mainFile, offFile, offType, selector;
};
// Indexed by the held class from the state word. Class 0 never reaches the table because it shows
// the real weapons, and classes past 5 get an all-zero row in AvCharShowHeldObject.
constexpr HeldRow kHeld[6] = {
    {0, 0, 0, 0},
    {369360, 0, 0, 11},
    {369359, 369356, kAvAttachCarried, 1},
    {14392, 0, 0, 1},
    {14392, 158394, kAvAttachOffHand, 9},
    {14392, 0, 0, 2},
};

// The two-handed display's model by main-hand kind.
struct TwoHandedRow {
    uint8_t kind;
    uint32_t type, file;
};
constexpr TwoHandedRow kTwoHanded[] = {
    {2, 9, 153621},  {5, 8, 153624},  {15, 8, 153627},  {22, 9, 153630},  {26, 9, 153633},
    {27, 9, 153636}, {32, 7, 164529}, {35, 8, 265607}, {36, 9, 265608},
};

// Death effects (two models, type 5) by primary profession 1-10; other
// professions take the third.
constexpr uint32_t kDeathEffects[11] = {144780, 144781, 144782, 144780, 144779, 144776,
                                        175338, 175337, 175343, 275022, 275021};
constexpr uint32_t kDeathGhostKey = 0x43394F1D;
constexpr uint32_t kPlayerMarkerFile = 14930;

// Bits 16-23 of the current state; e.g. state 0x02030000 gives class 3.
uint32_t HeldClass(const AvCharView* v) { return (v->current.state >> 16) & 0xFF; }
// Bits 24-30; e.g. state 0x02030000 gives variant 2.
uint32_t HeldVariant(const AvCharView* v) { return (v->current.state >> 24) & 0x7F; }

// Only a changed selector is stored and replays the resting kind, so re-equipping the same kind of
// weapon leaves the running sequence alone.
void SetSelector(AvCharView* v, uint32_t selector) {
    if (v->weaponSet == selector)
        return;
    v->weaponSet = uint8_t(selector);
    // Standing or walking: the resting sequence of the new weapons.
    if (v->animKind == 2 || v->animKind == 3)
        AvCharPlayKindNatural(v, AvCharRestingKind(v));
}

// Rescans for the first attachment of each type after every detach, since detaching changes the
// list being searched; each type's loop ends when none of it is left.
void DetachHands(AvCharView* v) {
    for (uint32_t type : {kAvAttachTwoHanded, kAvAttachOffHand, kAvAttachMainHand, kAvAttachCarried})
        while (const IAgentView::LinkObject* o = AvCharFindAttachment(v, type, 0))
            AvCharDetach(v, type, o->key);
}

// Puts the recorded items back into composite slots 0 and 1, undoing the removal a held object or
// two-handed display made.
void ShowRealWeapons(AvCharView* v) {
    AvCharSetSlotItem(v, 0, v->mainItem);
    AvCharSetSlotItem(v, 1, v->offItem);
}

}  // namespace

// Swaps the table and returns the old one so a caller can restore it; passing null turns both
// property lookups off.
const AvCharItemHooks* AvCharSetItemHooks(const AvCharItemHooks* hooks) {
    const AvCharItemHooks* previous = s_items;
    s_items = hooks;
    return previous;
}

// Starts from the table's selector, then applies two overrides. A kind-6 main hand whose property
// 598 is nonzero becomes 3. An off-hand kind 24 forces 1 unless the main kind is 22 or 36. E.g.
// main 5 with off 24 gives 1, while main 22 with off 24 keeps 7.
uint32_t AvCharWeaponSelector(uint32_t mainKind, uint32_t offKind, uint32_t mainItem) {
    const WeaponRow* r = WeaponOf(mainKind);
    uint32_t selector = r ? r->selector : 0;
    if (mainKind == 6 && s_items && s_items->option598 && s_items->option598(mainItem))
        selector = 3;
    // A shield in the off hand, unless the main hand holds what takes both.
    if (offKind == 24 && mainKind != 22 && mainKind != 36)
        selector = 1;
    return selector;
}

namespace {

// The impact kind of an item's hit: its impact class (14 without one) as
// the sounds number attack types.
uint32_t ItemImpactKind(uint32_t item) {
    // Without hooks or an impactClass entry, class 14 goes into the sound mapping.
    return AvSoundImpactKind(s_items && s_items->impactClass ? s_items->impactClass(item) : 14);
}

}  // namespace

// Kinds 22 and 26 take the item's impact sound kind instead of their table value of 0; other kinds
// use the table, or 0 when unlisted.
uint32_t AvCharProjectileKind(uint32_t mainKind, uint32_t mainItem) {
    if (mainKind == 22 || mainKind == 26)
        return ItemImpactKind(mainItem);
    const WeaponRow* r = WeaponOf(mainKind);
    return r ? r->projectile : 0;
}

// Overwrites both hands even when only one changed, so callers pass the other hand's current item;
// the selector comes last because it reads the kinds just stored.
void AvCharSetWeapons(AvCharView* v, uint32_t mainItem, uint32_t offItem) {
    ASSERT(v);
    v->mainItem = mainItem;
    v->offItem = offItem;
    v->mainKind = KindOf(mainItem);
    v->offKind = KindOf(offItem);
    v->projectileKind = uint8_t(AvCharProjectileKind(v->mainKind, mainItem));
    SetSelector(v, AvCharWeaponSelector(v->mainKind, v->offKind, mainItem));
}

// Writes into the body composite and, for the two hands only, into the costume composite; an
// absent composite is skipped.
void AvCharSetSlotItem(AvCharView* v, uint32_t slot, uint32_t item) {
    ASSERT(v && slot < kCpsSlotCount);
    if (v->composite)
        CpsSetSlotItem(v->composite, slot, item, 0);
    if (slot < 2 && v->costumeComposite)
        CpsSetSlotItem(v->costumeComposite, slot, item, 0);
}

void AvCharShowHeldObject(AvCharView* v) {
    ASSERT(v);
    const uint32_t cls = HeldClass(v);
    // A carrier of class 3 shows it only with one of two weapons in hand.
    if (cls == 3 && v->mainKind != 2 && v->mainKind != 27)
        return;
    // Old hand attachments go before anything is decided, so a class change or a return to real
    // weapons leaves no stale model.
    DetachHands(v);
    const bool empty = !v->mainItem && !v->offItem;
    // Class 0, a kind-6 main hand, or two empty hands with any class but 5 show the real items
    // instead of models.
    if (!cls || v->mainKind == 6 || (empty && cls != 5)) {
        ShowRealWeapons(v);
        return;
    }
    // A class past the table gets a row of zeros: with variant 0 it attaches nothing, puts both
    // items back and keeps the selector.
    const HeldRow row = cls < std::size(kHeld) ? kHeld[cls] : HeldRow{0, 0, 0, 0};
    uint32_t offFile = row.offFile, offType = row.offType, selector = row.selector;
    const uint32_t variant = HeldVariant(v);
    // Variant 1 swaps the off-hand model for any class; variant 2 swaps it and sets selector 9,
    // but only with a kind-2 main hand.
    if (variant == 1) {
        offFile = 175885;
        offType = kAvAttachOffHand;
    } else if (variant == 2 && v->mainKind == 2) {
        offFile = 230701;
        offType = kAvAttachOffHand;
        selector = 9;
    }
    if (row.mainFile)
        AvCharAttach(v, kAvAttachMainHand, 0, row.mainFile, 0, kAvAttachNoPreload);
    if (offFile)
        AvCharAttach(v, offType, 0, offFile, 0, kAvAttachNoPreload);
    // A hand that shows a model has its item put away.
    AvCharSetSlotItem(v, 0, row.mainFile ? 0 : v->mainItem);
    AvCharSetSlotItem(v, 1, offFile ? 0 : v->offItem);
    if (selector)
        SetSelector(v, selector);
}

// Does nothing while a held object shows, which gives the held object precedence. Otherwise it
// drops the hand models and then either restores the main item (no two-handed bit, or kind 6) or
// hides it and attaches the kind's display model. A main kind missing from kTwoHanded leaves the
// hands detached and slot 0 unchanged.
void AvCharShowTwoHanded(AvCharView* v) {
    ASSERT(v);
    if (HeldClass(v))
        return;
    DetachHands(v);
    if (!(v->current.state & kAvStateTwoHanded) || v->mainKind == 6) {
        AvCharSetSlotItem(v, 0, v->mainItem);
        return;
    }
    for (const TwoHandedRow& r : kTwoHanded) {
        if (r.kind != v->mainKind)
            continue;
        // The main item leaves its slot before the display model takes its place.
        AvCharSetSlotItem(v, 0, 0);
        AvCharAttach(v, r.type, 0, r.file, 0, kAvAttachNoPreload);
        return;
    }
}

// The item is checked first. Slots 2 and up only set their slot. For the hands, both items are
// recorded, then the held object, the two-handed display (main hand only) or the plain slot shows
// the change.
void AvCharEquip(AvCharView* v, uint32_t hand, uint32_t item) {
    ASSERT(v && hand < kCpsSlotCount);
    AvItemLook look;
    if (item && !Look(item, &look)) {
        char text[96];
        snprintf(text, sizeof text, "(AgentId=%u) equipped unreported item #%u", v->agentId, item);
        AvCharLog(2, v, text);
        return;
    }
    if (hand >= 2) {
        AvCharSetSlotItem(v, hand, item);
        return;
    }
    // Hand 0 replaces the main item and keeps the off item; hand 1 does the reverse.
    AvCharSetWeapons(v, hand == 0 ? item : v->mainItem, hand == 1 ? item : v->offItem);
    if (HeldClass(v))
        AvCharShowHeldObject(v);
    else if (hand == 0 && (v->current.state & kAvStateTwoHanded))
        AvCharShowTwoHanded(v);
    else
        AvCharSetSlotItem(v, hand, item);
}

// Weapons are recomputed only when the hand held something, so unequipping an empty hand keeps the
// kinds and selector. The slot is cleared again after the held-object display, which may have put
// the recorded item back. After the two-handed display, slot 0 is cleared when no main item
// remains.
void AvCharUnequip(AvCharView* v, uint32_t hand) {
    ASSERT(v && hand < kCpsSlotCount);
    if (hand >= 2) {
        AvCharSetSlotItem(v, hand, 0);
        return;
    }
    if ((hand == 0 && v->mainItem) || (hand == 1 && v->offItem))
        AvCharSetWeapons(v, hand == 0 ? 0 : v->mainItem, hand == 1 ? 0 : v->offItem);
    if (HeldClass(v)) {
        AvCharShowHeldObject(v);
        AvCharSetSlotItem(v, hand, 0);
    } else if (hand == 0 && (v->current.state & kAvStateTwoHanded)) {
        AvCharShowTwoHanded(v);
        if (!v->mainItem)
            AvCharSetSlotItem(v, 0, 0);
    } else {
        AvCharSetSlotItem(v, hand, 0);
    }
}

// ---- Body and costume --------------------------------------------------------------

namespace {

// Open range, so 0.05 and 20 themselves fail, as do NaN and negatives; e.g. 0.5 passes.
bool ScaleFits(float scale) { return scale > 0.05f && scale < 20.0f; }

// Asks for fidgets only when appearance word 4 has kAvAppearanceFidgets; a view without an
// appearance gets none.
void AcquireSet(AvCharView* v, HModel model, AvCharAnimSet** set) {
    const uint32_t* appearance = AvCharAppearance(v);
    *set = AvCharAnimAcquire(model, appearance && (appearance[4] & kAvAppearanceFidgets));
}

}  // namespace

// 0 for the controlled character, when the mission map query answers 1, or when the game state's
// playerResolution callback exists and returns true; otherwise 1.
uint32_t AvCharBodyQuality(const AvCharView* v) {
    ASSERT(v);
    const auto fullResolution = AvGetGameState().playerResolution;
    const bool own = (v->charFlags & kAvCharControlled) != 0;
    return own || AvMapGetMissionMap() == 1 || (fullResolution && fullResolution()) ? 0 : 1;
}

// Removes all attachments, the plugin's animation sets and the old composite first, so a rebuild
// starts from nothing. A player with an appearance gets a player composite from appearance word 3,
// and anything else with a name reference gets a monster composite. With neither, or on failure,
// the view keeps no composite and any returned model is closed.
void AvCharBuildBody(AvCharView* v) {
    ASSERT(v);
    AvCharDetachAll(v, true, 0xFFFFFFFFu);
    const bool own = (v->charFlags & kAvCharControlled) != 0;
    const uint32_t quality = AvCharBodyQuality(v);
    if (P().releaseAnimSets)
        P().releaseAnimSets(v);
    HandleCloseIfSet(v->composite);
    v->composite = nullptr;
    HModel model = nullptr;
    float scale = 1.0f;
    const uint32_t* appearance = AvCharAppearance(v);
    if (v->playerNumber && appearance)
        v->composite = CpsCreatePlayer(own ? uint32_t(kCpsCreateFlags272) : 0u, quality, appearance[3], v->position, &model,
                                       &scale);
    else if (v->nameRef)
        v->composite = CpsCreateMonster(v->agentId, v->nameRef, v->position, &model, &scale);
    if (!v->composite) {
        HandleCloseIfSet(model);
        return;
    }
    // While a costume is worn, the new body's model, animation set and scale stay off the view so
    // the costume remains visible.
    if (!v->costumeComposite) {
        AvViewSetModel(v, model);
        AcquireSet(v, model, &v->animSet);
    }
    const uint32_t mapType = AvMapGetType();
    // Player markers attach only for players on map types 3 and 19.
    if (v->playerNumber && (mapType == 3 || mapType == 19))
        AvCharAttach(v, kAvAttachPlayerMarker, 0, kPlayerMarkerFile, 0, kAvAttachNoPreload);
    if (own)
        CpsSetCurrentPlayer(v->composite);
    // Outside this range a scale is the content's mistake: the body keeps 1.
    if (!v->costumeComposite)
        AvViewSetScale(v, ScaleFits(scale) ? scale : 1.0f, false);
    // The local handle from creation is closed whether or not the view took the model.
    HandleClose(model);
}

// Releases any earlier costume's animation set and composite before recording the new creature in
// costumeRef, which goes back to 0 if creation fails. On success the costume's model, animation
// set and checked scale go onto the view, and both hand items are copied into it. Kind 15 plays
// when the lookup plugin finds it, else the idle kind, and then the held and two-handed displays
// are reapplied on the new model.
void AvCharWearCostume(AvCharView* v, uint32_t creature) {
    ASSERT(v);
    AvCharDetachAll(v, true, 0xFFFFFFFFu);
    if (v->costumeAnimSet)
        AvCharAnimRelease(v->costumeAnimSet);
    v->costumeAnimSet = nullptr;
    HandleCloseIfSet(v->costumeComposite);
    v->costumeComposite = nullptr;
    v->costumeRef = creature;
    HModel model = nullptr;
    float scale = 1.0f;
    v->costumeComposite = CpsCreateMonster(v->agentId, creature, v->position, &model, &scale);
    if (!v->costumeComposite) {
        HandleCloseIfSet(model);
        v->costumeRef = 0;
        return;
    }
    AvViewSetModel(v, model);
    AcquireSet(v, model, &v->costumeAnimSet);
    AvViewSetScale(v, ScaleFits(scale) ? scale : 1.0f, false);
    CpsSetSlotItem(v->costumeComposite, 0, v->mainItem, 0);
    CpsSetSlotItem(v->costumeComposite, 1, v->offItem, 0);
    uint32_t key;
    int32_t index;
    const bool own15 = P().lookupKind && P().lookupKind(v, 15, &key, &index);
    AvCharPlayKindNatural(v, own15 ? 15 : AvCharIdleKind(v));
    AvCharShowHeldObject(v);
    AvCharShowTwoHanded(v);
    HandleClose(model);
}

void AvCharRemoveCostume(AvCharView* v) {
    // Requires a body composite. The body's model returns with the model's own scale, not the
    // checked scale AvCharBuildBody applies, and the idle kind replaces whatever the costume
    // played.
    ASSERT(v && v->composite);
    AvCharDetachAll(v, true, 0xFFFFFFFFu);
    if (v->costumeAnimSet)
        AvCharAnimRelease(v->costumeAnimSet);
    v->costumeAnimSet = nullptr;
    HandleCloseIfSet(v->costumeComposite);
    v->costumeComposite = nullptr;
    v->costumeRef = 0;
    HModel body = CpsGetModel(v->composite);
    AvViewSetModel(v, body);
    const uint32_t mapType = AvMapGetType();
    if (v->playerNumber && (mapType == 3 || mapType == 19))
        AvCharAttach(v, kAvAttachPlayerMarker, 0, kPlayerMarkerFile, 0, kAvAttachNoPreload);
    AvViewSetScale(v, ModelGetScale(body), false);
    HandleClose(body);
    AvCharPlayKindNatural(v, AvCharIdleKind(v));
    AvCharShowHeldObject(v);
    AvCharShowTwoHanded(v);
}

// A costume takes precedence, then a player appearance, then a name reference. No scale is
// requested, and a player portrait copies each slot item of the body composite.
void AvCharBuildPortrait(AvCharView* v, HModel* model, HHandle* composite) {
    ASSERT(v && model && composite);
    *model = nullptr;
    *composite = nullptr;
    const uint32_t* appearance = AvCharAppearance(v);
    if (v->costumeComposite) {
        *composite = CpsCreateMonster(v->agentId, v->costumeRef, v->position, model, nullptr);
    } else if (v->playerNumber && appearance) {
        *composite = CpsCreatePlayer(0, 0, appearance[3], v->position, model, nullptr);
        if (*composite && v->composite)
            for (uint32_t slot = 0; slot < kCpsSlotCount; ++slot)
                CpsSetSlotItem(*composite, slot, CpsGetSlotItem(v->composite, slot), 0);
    } else if (v->nameRef) {
        *composite = CpsCreateMonster(v->agentId, v->nameRef, v->position, model, nullptr);
    }
    if (!*composite) {
        HandleCloseIfSet(*model);
        *model = nullptr;
        return;
    }
    ModelPlaySequenceId(*model, 0x8985FC38, 0);
}

// Each return is a handle the caller closes. It is a duplicate of the fallback or of the view's
// model, or the slot-0 model as CpsGetSlotModel returns it, with no further duplicate.
HModel AvCharGetWeaponModel(AvCharView* v, HModel fallback) {
    ASSERT(v);
    if (!(v->flags & kAvFlagModelDrawn) || !v->model)
        return fallback ? HandleDuplicate(fallback) : nullptr;
    if (!v->mainItem || !v->composite)
        return HandleDuplicate(v->model);
    HModel weapon = CpsGetSlotModel(v->composite, 0);
    return weapon ? weapon : HandleDuplicate(v->model);
}

// ---- Death, marks and markers -------------------------------------------------------

void AvCharShowDeathEffect(AvCharView* v) {
    // Shows once: the death-effect flag or a worn costume stops it. The attachment uses
    // kAvAttachOnce.
    ASSERT(v);
    if (v->costumeComposite || (v->charFlags & kAvCharDeathEffect))
        return;
    const uint32_t profession = AvCharGetProfession(v, 0);
    // Professions past 10 use index 0; e.g. profession 12 takes the first entry and profession 3
    // the fourth.
    const uint32_t file = kDeathEffects[profession <= 10 ? profession : 0];
    AvCharAttach(v, kAvAttachDeathEffect, 0, file, 0, kAvAttachOnce | kAvAttachNoPreload);
    v->charFlags |= kAvCharDeathEffect;
}

// Only professions 9 and 10 get an aura, each its own model. It sets the same kAvCharDeathEffect
// flag AvCharShowDeathEffect checks, so whichever shows first stops both from showing again.
void AvCharShowProfessionMark(AvCharView* v) {
    ASSERT(v);
    const uint32_t profession = AvCharGetProfession(v, 0);
    if ((profession != 9 && profession != 10) || v->costumeComposite || (v->charFlags & kAvCharDeathEffect))
        return;
    AvCharAttach(v, kAvAttachAura, 0, profession == 9 ? 272500 : 272495, 0, kAvAttachNoPreload);
    v->charFlags |= kAvCharDeathEffect;
}

// Returns whether the ghost now shows. It returns false in a costume or for professions other than
// 7 and 8, and true at once when already flagged. The model depends on profession and
// kAvCharField6, and the ghost is placed at the view's position and facing with infinite lifetime.
// It is registered by agent id, and the local handle is then closed.
bool AvCharShowDeathGhost(AvCharView* v) {
    ASSERT(v);
    if (v->costumeComposite)
        return false;
    if (v->charFlags & kAvCharDeadGhost)
        return true;
    const uint32_t profession = AvCharGetProfession(v, 0);
    if (profession != 7 && profession != 8)
        return false;
    const bool field6 = (v->charFlags & kAvCharField6) != 0;
    const uint32_t file = profession == 7 ? (field6 ? 193192 : 193187) : (field6 ? 193194 : 193193);
    wchar_t name[260];
    AvModelFileName(file, name);
    HGhost g = AvGhostCreateFromFile(name, kDeathGhostKey, INFINITY, v->position, kAvGhostNoPreload);
    AvGhostSetFacing(g, v->facing);
    AvCharDeadGhostAdd(v->agentId, g);
    HandleClose(g);
    v->charFlags |= kAvCharDeadGhost;
    return true;
}

void AvCharShowAttentionMarker(AvCharView* v, uint32_t marker) {
    ASSERT(v);
    // The id comes from the server.
    if (marker >= kConstNpcBangCount) {
        LogPrintfA(2, "AvCharShowAttentionMarker(): marker %u is past the %u markers", marker, kConstNpcBangCount);
        return;
    }
    const uint32_t* appearance = AvCharAppearance(v);
    const uint32_t flags = appearance ? appearance[4] : 0;
    const uint32_t* files = ConstNpcBangGet(marker)->fileIds;
    // Appearance word 4 picks the marker's file: bit 0x40 the first, else bit 0x80 the second,
    // else the third.
    const uint32_t file = (flags & 0x40) ? files[0] : (flags & 0x80) ? files[1] : files[2];
    // Markers of another id that are not fading make way.
    for (;;) {
        const IAgentView::LinkObject* other = nullptr;
        for (auto* o = ListFirstAs<IAgentView::LinkObject>(&v->attachments); o; o = ListNextAs(&v->attachments, o))
            if (o->type == kAvAttachAttention && !o->fading && o->key != marker)
                other = o;
        if (!other)
            break;
        AvCharDetach(v, kAvAttachAttention, other->key);
    }
    AvCharAttach(v, kAvAttachAttention, marker, file, 0, kAvAttachOnce);
    v->charFlags |= kAvCharAttention;
    AvRefreshFilters(v);
}

// Detaches non-fading attention attachments one per rescan, leaving fading ones to finish, then
// clears the flag and refreshes filters.
void AvCharHideAttentionMarker(AvCharView* v) {
    ASSERT(v);
    for (;;) {
        const IAgentView::LinkObject* o = nullptr;
        for (auto* a = ListFirstAs<IAgentView::LinkObject>(&v->attachments); a; a = ListNextAs(&v->attachments, a))
            if (a->type == kAvAttachAttention && !a->fading)
                o = a;
        if (!o)
            break;
        AvCharDetach(v, kAvAttachAttention, o->key);
    }
    v->charFlags &= ~kAvCharAttention;
    AvRefreshFilters(v);
}

// Each set input bit in the first column turns on the bit beside it; unlisted bits are dropped and
// an empty result becomes 8. E.g. 0x10|0x400 gives 0x20|0x4 = 0x24, and 0x2 alone gives 8.
uint32_t AvCharMapSoundFlags(uint32_t flags) {
    static constexpr uint32_t kMap[][2] = {{0x1, 0x1},     {0x80, 0x80}, {0x10, 0x20},   {0x8, 0x40},   {0x400, 0x4},
                                           {0x800, 0x2},   {0x100, 0x100}, {0x2000, 0x10}, {0x4000, 0x200}};
    uint32_t out = 0;
    for (const auto& m : kMap)
        if (flags & m[0])
            out |= m[1];
    return out ? out : 8;
}

// No composite gives 8. Players map the slot's class flags. Others map the data flags of the
// slot's model, which is closed after use, and a slot without a model maps 0 and so gives 8.
uint32_t AvCharGetSoundFlags(AvCharView* v, uint32_t slot) {
    ASSERT(v && slot < kCpsSlotCount);
    if (!v->composite)
        return 8;
    if (v->playerNumber)
        return AvCharMapSoundFlags(CpsGetSlotClassFlags(v->composite, slot));
    HModel m = CpsGetSlotModel(v->composite, slot);
    const uint32_t flags = m ? ModelGetDataFlags(m) : 0;
    HandleCloseIfSet(m);
    return AvCharMapSoundFlags(flags);
}

// ---- Place among the views' modules ---------------------------------------------

namespace {

// Action type 27 empties a view slot.
void EmptySlot(AvCharView* v, uint32_t slot) {
    // Slots at or past kCpsSlotCount are ignored, so they never reach AvCharUnequip's assertion.
    if (slot < kCpsSlotCount)
        AvCharUnequip(v, slot);
}

// Resets the weapon fields directly, without touching composite slots, attachments or the running
// animation.
void WeaponsNone(AvCharView* v) {
    v->mainItem = v->offItem = 0;
    v->mainKind = v->offKind = kAvItemNone;
    v->projectileKind = 0;
    v->weaponSet = 0;
}

// 1 shows the ghost. Any other value tries the profession mark and answers true only when this
// call set the death-effect flag.
bool ShowDeathMark(AvCharView* v, uint32_t which) {
    if (which == 1)
        return AvCharShowDeathGhost(v);
    const bool had = (v->charFlags & kAvCharDeathEffect) != 0;
    AvCharShowProfessionMark(v);
    return !had && (v->charFlags & kAvCharDeathEffect);
}

// Handles three ops and ignores all others.
void Command(AvCharView* v, const AvCharCall& call) {
    switch (call.op) {
    case kAvOpClearEffect3: AvCharHideAttentionMarker(v); return;
    case kAvOpSetGlow: AvCharSetGlow(v, call.args[0]); return;
    case kAvOpRefreshWeapons:
        // A nonzero first argument queues a weapon refresh for both hands. Zero re-equips each
        // hand from the agentWeapon callback, skipping hands it answers 0 for, and does nothing
        // when the callback is unset.
        if (call.args[0]) {
            AvCharQueueWeapons(v, 0);
            AvCharQueueWeapons(v, 1);
            return;
        }
        // Re-equipped from what the character client holds.
        if (auto weapon = AvGetGameState().agentWeapon)
            for (uint32_t hand = 0; hand < 2; ++hand)
                if (const uint32_t item = weapon(v->agentId, hand))
                    AvCharQueueEquip(v, hand, item);
        return;
    default: return;
    }
}

}  // namespace

void AvCharEquipPlugIn() {
    // The bodies are composites, whose changes only queue work: every
    // drawn frame carries it out before the views gather their models.
    AvSetDrawStep(kAvDrawComposites, [](float, Array<HHandle>*) { CpsUpdate(); });
    // Each entry is filled only when empty, so entries set earlier are kept; refreshHeldObject
    // runs the held-object display before the two-handed one.
    AvCharPlugins& p = AvCharGetPlugins();
    if (!p.buildBody)
        p.buildBody = AvCharBuildBody;
    if (!p.weaponsNone)
        p.weaponsNone = WeaponsNone;
    if (!p.equip)
        p.equip = AvCharEquip;
    if (!p.itemImpactKind)
        p.itemImpactKind = ItemImpactKind;
    if (!p.unequip)
        p.unequip = AvCharUnequip;
    if (!p.setWeapons)
        p.setWeapons = EmptySlot;
    if (!p.refreshHeldObject)
        p.refreshHeldObject = [](AvCharView* v) {
            AvCharShowHeldObject(v);
            AvCharShowTwoHanded(v);
        };
    if (!p.showDeathMark)
        p.showDeathMark = ShowDeathMark;
    if (!p.attachDeathEffect)
        p.attachDeathEffect = AvCharShowDeathEffect;
    if (!p.armourSoundFlags)
        p.armourSoundFlags = AvCharGetSoundFlags;
    if (!p.command)
        p.command = Command;
}
