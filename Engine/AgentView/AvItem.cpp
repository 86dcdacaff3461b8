/*
 * Builds and runs the views of items lying in the world. AvItemCreate makes an AvItemView and
 * builds its model from the look the registered source reports. It then lands the item at once,
 * or, when an earlier announcement put the agent in s_pendingDrops, leaves it unlanded until its
 * dropper calls AvItemLand with the drop animation. An animated landing ends with the
 * kAvTrigItemLanded trigger, which drops the fall model and adds the marker, land sound and label
 * rule. A character's pickup is held as an item/picker pair in s_pickups until AvItemsPickedUp
 * removes the view, and the file-level functions are put in the views' plugin places while statics
 * are built.
 */
#include "AvItem.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvGadget.h"
#include "AvManager.h"
#include "AvUtil.h"
#include "ConstItem.h"
#include "Cps.h"
#include "EdError.h"
#include "File.h"
#include "FrPayload.h"
#include "GrTex2d.h"
#include "Log.h"
#include "MdlFrame.h"
#include "TextApi.h"
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr uint32_t kColourEmphasised = 0xff00ff00;
constexpr uint32_t kColourRing = 0x6000ff00;
constexpr uint32_t kColourOthers = 0xff808080;  // someone else's item
constexpr uint32_t kTextOwnedBy = 2502;          // "owned by" with the owner's name
constexpr uint32_t kTextNewLine = 10;
constexpr uint32_t kAgentTypeCharacter = 1;

struct Pickup {
    AgentId item;
    AgentId picker;
};

// Null until the item client registers one; every query goes through Exists, so without a source
// no item exists and Look fails.
const AvItemSource* s_source = nullptr;
AvItemHooks s_hooks;
// Each entry serves one view: AvItemCreate takes it out and skips the immediate landing for that
// agent.
Array<AgentId> s_pendingDrops(64);  // announced before their views existed
// Item/picker pairs, one per AvItemReserve call; nothing stops an item from appearing in several
// pairs.
Array<Pickup> s_pickups(32);

// The classes' sounds; a class without a row takes the last.
const struct {
    // Only the first count entries are compared, so the zero padding of a short row such as {7}
    // does not claim class 0; class 0 belongs to the first row alone.
    uint8_t classes[4];
    uint8_t count;
    AvItemSounds sounds;
} kSounds[] = {
    {{0, 19}, 2, {91602, 91603}},        {{2, 15, 16, 24}, 4, {91612, 91613}},
    {{4, 13, 27, 32}, 4, {91617, 91618}}, {{5, 26}, 2, {91626, 91627}},
    {{7}, 1, {91604, 91605}},            {{10}, 1, {91619, 91620}},
    {{20}, 1, {91606, 91611}},
};
// Also what an unknown item gets, since callers pass class 0xFF, which no row lists.
constexpr AvItemSounds kOtherSounds = {91607, 91614};

// False when no source or no exists callback is registered.
bool Exists(uint32_t item) { return s_source && s_source->exists && s_source->exists(item); }

// The look callback is asked only after Exists succeeds, as the source's contract requires; on
// false, out is left as it was.
bool Look(uint32_t item, AvItemLook* out) {
    if (!Exists(item) || !s_source->look)
        return false;
    *out = s_source->look(item);
    return true;
}

// Default dye when no hook is set: adjusts the texture in model slot 1 and closes the texture
// handle the lookup returned. A model without that texture stays undyed.
void ApplyDye(HModel model, const float adjust[5]) {
    HGrTexture texture = nullptr;
    ModelGetTexture(model, 1, &texture, nullptr);
    if (!texture)
        return;
    GrTextureAdjustColor(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    HandleClose(texture);
}

// Callers treat a null result as no model.
HModel CreateModel(uint32_t file, Vec3 at) {
    wchar_t name[4];
    FileIdToName(file, name);
    return ModelCreate(name, at, kModelNoImpostor, nullptr);
}

// Silent until a playSound hook is set.
void PlaySound(uint32_t file, Vec3 at) {
    if (s_hooks.playSound)
        s_hooks.playSound(file, at);
}

// Adds the model's graphics models to the frame's list, one reference each.
void Gather(HModel model, float dt, Array<HModel>* list) {
    // ModelUpdateAnimation appends after first; each appended entry is replaced by a duplicate, so
    // the frame's list holds a reference of its own that the manager's CloseAll releases on the
    // next gather.
    const uint32_t first = list->Count();
    ModelUpdateAnimation(model, list, dt, 0);
    for (uint32_t i = first; i < list->Count(); ++i)
        (*list)[i] = HandleDuplicate((*list)[i]);
}

// The index only moves on when nothing was removed, so the element shifted into slot i is still
// checked.
void RemovePickupsOf(AgentId item) {
    for (uint32_t i = 0; i < s_pickups.Count();) {
        if (s_pickups[i].item == item)
            s_pickups.RemoveAt(i);
        else
            ++i;
    }
}

class AvItemView : public IAgentView {
public:
    // 0 means nobody's item; GetLabel sets it back to 0 once the owner is no longer active.
    AgentId owner = 0;
    // The item client's item number, distinct from agentId; every source query uses it.
    uint32_t itemId;
    // Set only while an animated landing runs: from AvItemLand(animated) until the landed trigger
    // or an empty sequence list closes it.
    HModel dropModel = nullptr;
    // Made when the landing finishes, unless the item's look carries kAvItemNoMarker.
    HModel marker = nullptr;

    AvItemView(AgentId agent, uint32_t item) : IAgentView(agent, kAvTypeItem), itemId(item) {}

    // A reserved view may still have pairs in s_pickups; they go with the view.
    ~AvItemView() override {
        if (flags & kAvItemReserved)
            RemovePickupsOf(agentId);
        HandleCloseIfSet(marker);
        HandleCloseIfSet(dropModel);
    }

    // kColourEmphasised when emphasised, otherwise kColourRing.
    void GetHighlight(uint32_t emphasised, AvHighlight* out) override {
        ASSERT(out);
        *out = {emphasised ? kColourEmphasised : kColourRing, 1};
    }

    void GetLabel(AvLabelRecord* main, AvLabelRecord* second) override;

    // The base update is skipped while a pickup holds the item.
    void Update(float dt) override {
        if (!(flags & kAvItemReserved))
            IAgentView::Update(dt);
    }

    void Flush() override {}

    // The cylinder has 1.5 times the pick radius and runs between position.z minus the larger of
    // the pick height and 25, and position.z; an item with pick height 10 still spans 25 units.
    bool HitTestRay(Vec3 origin, Vec3 direction, float* distance) override {
        ASSERT(distance);
        // An item still waiting for its dropper is not there to be taken.
        if (!visibility || !(flags & kAvItemLanded))
            return false;
        return AvRayHitsCylinder({position.x, position.y}, origin, PickRadius() * 1.5f,
                                 position.z - std::fmax(PickHeight(), 25.0f), position.z, direction, distance);
    }

    // Culled views add nothing. In a cinematic only the two drawn classes show, and an unknown
    // item is hidden. During a fall the drop model is drawn in place of the item's own model,
    // which hangs linked under it; the answer is 1 only when something was appended.
    uint32_t GatherModels(uint32_t culled, float dt, Array<HModel>* list) override {
        if (culled)
            return 0;
        if (AvIsCinematic()) {
            AvItemLook look;
            if (!Look(itemId, &look) || (look.itemClass != kAvItemClassDrawnInCinematic1 &&
                                         look.itemClass != kAvItemClassDrawnInCinematic2))
                return 0;
        }
        AvViewUpdateVisibility(this);
        if (!(flags & kAvItemLanded) || !visibility)
            return 0;
        const uint32_t first = list->Count();
        if (HModel shown = dropModel ? dropModel : model)
            Gather(shown, dt, list);
        if (marker)
            Gather(marker, dt, list);
        flags |= kAvFlagModelDrawn;
        return list->Count() > first ? 1 : 0;
    }

    // weight is always 0. Reserved items match no mask; with kAvItemFilterOwned, an item whose
    // active owner is not the controlled agent is refused, while an owner that left no longer
    // blocks.
    bool MatchesFilter(uint32_t mask, float* weight) override {
        if (weight)
            *weight = 0;
        if (!(mask & kAvTypeItem) || (flags & kAvItemReserved))
            return false;
        if ((mask & kAvItemFilterOwned) && owner && AgIsAgentActive(owner) && owner != AvGetControlledAgent())
            return false;
        return true;
    }

    // Only the landing trigger acts, and only while a fall is under way. The item model is
    // unlinked before the drop model is closed; FinishLanding then adds the marker, sound and
    // label rule.
    void OnTrigger(CTrigger* trigger) override {
        ASSERT(trigger);
        if (trigger->kind != kAvTrigItemLanded || !dropModel)
            return;
        if (model)
            ModelUnlinkModel(dropModel, kAvItemDropLink, model);
        HandleClose(dropModel);
        dropModel = nullptr;
        FinishLanding();
    }

    void AvItemBuildModel();
    void FinishLanding();
    void RefreshLabelRule();
};

// The type code is checked first, so the dynamic cast runs only on views that claim the item type;
// a view of that type that is not an AvItemView gives null.
AvItemView* ItemOf(IAgentView* view) {
    // Tests plug in item views of their own that carry the type too.
    return view && view->typeCode == kAvTypeItem ? dynamic_cast<AvItemView*>(view) : nullptr;
}

AvItemView* FindItem(AgentId agent) { return ItemOf(AvGetItemView(agent)); }

// Composite items come from Cps by item id, the others from the look's model file. A non-default
// colour is dyed through the dye hook when one is set, otherwise through ApplyDye. An unknown item
// is logged and the view stays without a model.
void AvItemView::AvItemBuildModel() {
    AvItemLook look;
    if (!Look(itemId, &look)) {
        LogPrintfA(2, "AvItemCreate(): item %u of agent %u is not known", itemId, agentId);
        return;
    }
    HModel m = nullptr;
    if (look.classFlags & kAvItemComposite) {
        m = CpsCreateItemModel(itemId, position);
    } else {
        m = CreateModel(look.model, position);
        if (!ConstItemColorIsDefault(look.dyeWord, look.classFlags)) {
            float adjust[5];
            ConstItemColorGetDye(look.dyeWord, look.classFlags, look.dyeByte, adjust);
            (s_hooks.dye ? s_hooks.dye : ApplyDye)(m, adjust);
        }
    }
    if (!m)
        return;
    // After the hand-over, the local handle is closed and the idle sequence is played on the
    // view's model.
    AvViewSetModel(this, m);
    HandleClose(m);
    ModelPlaySequenceId(model, kAvItemIdleSequence, kModelPlayAtEnd | kModelPlayCut);
}

// A marker is made once. Only a known look can forbid it, so an unknown item still gets one; its
// sound comes from class 0xFF, that is kOtherSounds.
void AvItemView::FinishLanding() {
    AvItemLook look{};
    const bool known = Look(itemId, &look);
    if (!marker && !(known && (look.classFlags & kAvItemNoMarker)))
        marker = CreateModel(kAvItemMarkerFile, position);
    PlaySound(AvItemClassSounds(known ? look.itemClass : 0xFFu).land, position);
    RefreshLabelRule();
}

// Suppressed when the look asks for the strong label, or when the item belongs to someone other
// than the controlled agent. Unlike GetLabel, this does not check whether the owner is still
// active.
void AvItemView::RefreshLabelRule() {
    AvItemLook look{};
    const bool strongOnly = (Look(itemId, &look) && (look.classFlags & kAvItemLabelStrong)) ||
                            (owner && owner != AvGetControlledAgent());
    AvViewSetFlags(this, kAvFlagLabelSuppressed, strongOnly);
}

// An item with no owner, or whose owner is inactive, counts as the player's own: its name is asked
// with flags 0xff and colour 0; any other item gets flags 0xfe and the grey colour.
void AvItemView::GetLabel(AvLabelRecord* main, AvLabelRecord* second) {
    bool mine = true, ownerActive = false;
    if (owner && AgIsAgentActive(owner)) {
        ownerActive = true;
        mine = owner == AvGetControlledAgent();
    }
    if (main)
        *main = {};
    if (second)
        *second = {};
    if (!Exists(itemId))
        return;
    if (main) {
        main->text = s_source->name ? s_source->name(itemId, 0xfe + (mine ? 1 : 0)) : nullptr;
        main->alwaysVisible = 1;
        main->colour = main->faintColour = mine ? 0 : kColourOthers;
    }
    // The owner left the world: the item is anyone's from now on.
    if (!ownerActive)
        owner = 0;
    if (!second)
        return;
    // The description gains a new line and the "owned by" text only when the owner is a character
    // with a name. An empty description is replaced by the owner text alone, and an owner cleared
    // above adds nothing.
    const uint16_t* text = s_source->description ? s_source->description(itemId) : nullptr;
    uint32_t type = 0;
    void* user = nullptr;
    if (owner && AgGetAgentType(owner, &type, &user) && type == kAgentTypeCharacter) {
        const AvGameState& g = AvGetGameState();
        const uint16_t* name = g.agentName ? g.agentName(owner) : nullptr;
        if (name) {
            if (text && text[0])
                text = TextEncodeAppendArgs(TextEncodeAppend(text, kTextNewLine), kTextOwnedBy, 10u, name, 0u);
            else
                text = TextEncodeStringArgs(kTextOwnedBy, 10u, name, 0u);
        }
    }
    second->text = text;
}

// ---- The places the item views fill ---------------------------------------

IAgentView* Create(AgentId agent, uint32_t item) { return AvItemCreate(agent, item); }
void Refresh(IAgentView* view) { AvItemRebuild(view); }
// The manager calls this for every item view whenever the controlled or observed agent changes,
// because the label rule depends on it.
void RefreshLabel(IAgentView* view) {
    if (AvItemView* v = ItemOf(view))
        v->RefreshLabelRule();
}

// The item client's link of an item to the character or gadget that
// drops it (message 0x16C): the item waits for that drop.
void Link(IAgentView*, uint32_t item, AgentId dropper) { AvAnnounceDroppedItem(item, dropper); }
// The item client cleared the item's no-marker flag: a landed item shows
// the marker its look now allows and its label rule follows the look; a
// non-zero value also builds its model again.
void SetState(IAgentView* view, uint32_t value) {
    AvItemView* v = ItemOf(view);
    if (!v)
        return;
    if (value)
        AvItemRebuild(v);
    // During a fall, OnTrigger's FinishLanding does this work instead; an unlanded item waits for
    // its dropper.
    if (!(v->flags & kAvItemLanded) || v->dropModel)
        return;
    AvItemLook look{};
    const bool known = Look(v->itemId, &look);
    if (!v->marker && !(known && (look.classFlags & kAvItemNoMarker)))
        v->marker = CreateModel(kAvItemMarkerFile, v->position);
    v->RefreshLabelRule();
}

// AvItemPlugIn runs during static initialisation; AvItemPlugIn names s_plugged so the variable
// stays referenced.
const bool s_plugged = (AvItemPlugIn(), true);

}  // namespace

// The previous source is returned so that a caller can put it back.
const AvItemSource* AvItemSetSource(const AvItemSource* source) {
    const AvItemSource* previous = s_source;
    s_source = source;
    return previous;
}

AvItemHooks& AvItemGetHooks() { return s_hooks; }
// Sounds stop and the dye falls back to ApplyDye.
void AvItemResetHooks() { s_hooks = {}; }

// The first row listing the class wins: class 15 gives the second row's pair, and class 3 gives
// kOtherSounds.
AvItemSounds AvItemClassSounds(uint32_t itemClass) {
    for (const auto& row : kSounds)
        for (uint32_t i = 0; i < row.count; ++i)
            if (row.classes[i] == itemClass)
                return row.sounds;
    return kOtherSounds;
}

// Calling this again writes the same functions into the places once more.
void AvItemPlugIn() {
    (void)s_plugged;
    AvPlugins& p = AvGetPlugins();
    p.itemCreate = Create;
    p.itemRefresh = Refresh;
    p.itemRefreshLabel = RefreshLabel;
    p.itemLink = Link;
    p.itemSetState = SetState;
    AvSetShutdownStep(kAvShutdownItemDrops, AvItemShutdown);
}

IAgentView* AvItemCreate(AgentId agent, uint32_t itemId) {
    auto* v = new AvItemView(agent, itemId);
    v->AvItemBuildModel();
    // An announced agent stays unlanded, so it is neither drawn nor hit, until its dropper lands
    // it; the entry is consumed so a later item of the same agent number lands at once.
    for (uint32_t i = 0; i < s_pendingDrops.Count(); ++i) {
        if (s_pendingDrops[i] == agent) {
            // Its dropper lands it when the drop starts.
            s_pendingDrops.RemoveAtUnordered(i);
            return v;
        }
    }
    AvItemLand(v, false);
    return v;
}

void AvItemLand(IAgentView* view, bool animated) {
    AvItemView* v = ItemOf(view);
    ASSERT(v);
    // The flag is set before the fall so that GatherModels draws the drop model while it plays.
    AvViewSetFlags(v, kAvItemLanded, true);
    if (!animated) {
        v->FinishLanding();
        return;
    }
    // A second animated landing replaces an earlier drop model.
    HandleCloseIfSet(v->dropModel);
    v->dropModel = CreateModel(kAvItemDropFile, v->position);
    Array<uint32_t> ids(4);
    ModelGetSequenceIds(v->dropModel, &ids);
    // A drop model without sequences cannot animate, so the item lands at once.
    if (ids.Empty()) {
        HandleClose(v->dropModel);
        v->dropModel = nullptr;
        v->FinishLanding();
        return;
    }
    if (v->model)
        ModelLinkModel(v->dropModel, kAvItemDropLink, v->model, 2);
    // The landing trigger fires after the length of the drop model's first sequence.
    AvTriggerSchedule(kAvTrigItemLanded, v->agentId, AvSeqDuration(v->dropModel, 0), 0, 0);
}

// Only the model is rebuilt; marker, drop model, owner and flags stay. If the build fails, the
// view is left without a model.
void AvItemRebuild(IAgentView* view) {
    AvItemView* v = ItemOf(view);
    ASSERT(v);
    if (v->model)
        AvViewReleaseModel(v);
    v->AvItemBuildModel();
}

void AvItemSetOwnerOf(IAgentView* view, AgentId owner) {
    AvItemView* v = ItemOf(view);
    ASSERT(v);
    if (v->owner == owner)
        return;
    v->owner = owner;
    // Selection is asked to refresh the item; only a landed item updates its label rule here,
    // because an unlanded one gets it in FinishLanding.
    if (auto refresh = AvCharGetPlugins().selectRefreshAgent)
        refresh(v->agentId);
    if (v->flags & kAvItemLanded)
        v->RefreshLabelRule();
}

// Every call adds a pair, even for the same picker. The reserved flag freezes updates, hides the
// item from filters and keeps AvItemRemoveUnlessReserved from removing it.
void AvItemReserve(IAgentView* view, AgentId picker) {
    AvItemView* v = ItemOf(view);
    ASSERT(v);
    s_pickups.Add({v->agentId, picker});
    AvViewSetFlags(v, kAvItemReserved, true);
}

void AvItemRemoveUnlessReserved(IAgentView* view) {
    AvItemView* v = ItemOf(view);
    ASSERT(v);
    if (!(v->flags & kAvItemReserved))
        AvManagerRemoveView(v);
}

// Every pair of the picker is handled: the pair is removed, and a pair whose item has no view is
// dropped silently. Otherwise the pickup sound plays, the UI event is sent only for the controlled
// agent, the reservation is cleared and the view is removed.
void AvItemsPickedUp(AgentId picker) {
    for (uint32_t i = 0; i < s_pickups.Count();) {
        if (s_pickups[i].picker != picker) {
            ++i;
            continue;
        }
        const AgentId item = s_pickups[i].item;
        s_pickups.RemoveAt(i);
        AvItemView* v = FindItem(item);
        if (!v)
            continue;
        AvItemLook look{};
        const bool known = Look(v->itemId, &look);
        PlaySound(AvItemClassSounds(known ? look.itemClass : 0xFFu).pickup, v->position);
        if (picker == AvGetControlledAgent()) {
            AvItemPickupEvent e{v->itemId, picker};
            FrBroadcast(kAvEventItemPickedUp, &e);
        }
        AvViewSetFlags(v, kAvItemReserved, false);
        AvManagerRemoveView(v);
        // The removal may have taken other pairs of the item: start again.
        i = 0;
    }
}

// A view that is not an item view is ignored.
void AvItemDropCarried(IAgentView* view, uint32_t) {
    if (ItemOf(view))
        AvItemLand(view, true);
}

// A composite look's model field holds a composite id, not a file, so 0 is given for it.
uint32_t AvItemModelFile(uint32_t item) {
    AvItemLook look;
    return Look(item, &look) && !(look.classFlags & kAvItemComposite) ? look.model : 0;
}

bool AvItemGetLook(uint32_t item, AvItemLook* out) { return Look(item, out); }

// No duplicate check here; AvAnnounceDroppedItem refuses second announcements.
void AvItemAnnounceDrop(AgentId item) { s_pendingDrops.Add(item); }

// Pending announcements and pickups are lost; both arrays give up their storage.
void AvItemShutdown() {
    s_pendingDrops.Free();
    s_pickups.Free();
}

// ---- The API's item operations --------------------------------------------

void AvAnnounceDroppedItem(AgentId item, AgentId dropper) {
    // The announcement is the server's. An item waits once, and only for a
    // view still to come: a second entry would outlive the view made for
    // the first and keep a later item of the same agent number from landing.
    if (!item) {
        LogPrintfA(2, "AvAnnounceDroppedItem(): item agent 0 dropped by agent %u", dropper);
        return;
    }
    if (std::find(s_pendingDrops.begin(), s_pendingDrops.end(), item) != s_pendingDrops.end()) {
        LogPrintfA(2, "AvAnnounceDroppedItem(): item agent %u is announced already; dropper %u ignored", item,
                   dropper);
        return;
    }
    // An item with a view already does not wait; the dropper below still records it either way.
    if (!AvGetView(item))
        AvItemAnnounceDrop(item);
    // A dropper that is neither a character nor a gadget, or has no view, records nothing.
    IAgentView* v = AvGetView(dropper);
    if (!v)
        return;
    if (v->typeCode == kAvTypeChar)
        AvCharAddCarriedItem(item, dropper);
    else if (v->typeCode == kAvTypeGadget)
        AvGadgetAddDroppedItem(item, dropper);
}

void AvSetItemOwner(AgentId item, AgentId owner) {
    if (IAgentView* v = FindItem(item))
        AvItemSetOwnerOf(v, owner);
}

void AvRebuildItem(AgentId item) {
    if (IAgentView* v = FindItem(item))
        AvItemRebuild(v);
}

// A picker without a character view removes the item at once, unless a character's pickup already
// holds it.
void AvPickUpItem(AgentId item, AgentId picker) {
    IAgentView* v = FindItem(item);
    if (!v)
        return;
    if (AvGetCharView(picker))
        AvItemReserve(v, picker);
    else
        AvItemRemoveUnlessReserved(v);
}

uint32_t AvGetItemId(AgentId item) {
    AvItemView* v = FindItem(item);
    return v ? v->itemId : 0;
}

AgentId AvGetItemOwner(AgentId item) {
    AvItemView* v = FindItem(item);
    return v ? v->owner : 0;
}

bool AvItemIsLanded(AgentId item) {
    AvItemView* v = FindItem(item);
    return v && (v->flags & kAvItemLanded);
}

// The type code alone is checked here, without FindItem's dynamic cast.
uint32_t AvGetItemViewItem(AgentId agent) {
    IAgentView* v = AvGetView(agent);
    return v && v->typeCode == kAvTypeItem ? static_cast<AvItemView*>(v)->itemId : 0;
}
