/*
 * Gives gadget agents a view: a model built from a definition supplied by the source, open, close
 * and launch animations, team or owner tinting, and launch and hit records that wait on scheduled
 * triggers. A queue call attaches its record to the view's pending trigger of that kind,
 * scheduling one at zero delay if none exists. When a launch trigger fires, OnTrigger shows the
 * projectile and schedules a hit after the flight time. When a hit trigger fires, the target is
 * handed to the character code. Items dropped from a gadget wait in a global list and fall when
 * the gadget's open trigger fires.
 */
#include "AvGadget.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvItem.h"
#include "AvManager.h"
#include "AvProj.h"
#include "AvUtil.h"
#include "ConstColor.h"
#include "ConstEffect.h"
#include "EdError.h"
#include "File.h"
#include "GrTex2d.h"
#include "Log.h"
#include "Map.h"
#include "MdlFrame.h"
#include <bit>
#include <cmath>

namespace {

using CTrigger = IAgentView::CTrigger;
using ActionChar = IAgentView::ActionChar;

constexpr uint32_t kColourEmphasised = 0xff00ff00;
constexpr uint32_t kColourRing = 0x6000ff00;
constexpr uint32_t kLabelColour = 0xffffff00;
constexpr uint32_t kLabelFaint = 0xc0ffff00;
// These are the record type codes stored in ActionChar::type.
constexpr uint32_t kActionLaunch = 11;
constexpr uint32_t kActionHit = 12;
// This is the animation event whose time sets the delay of the open and launch triggers.
constexpr uint32_t kExecuteEvent = 1;
// This radius is passed to MapGetAltitude when finding the target's height.
constexpr float kGroundRadius = 5.0f;

// The payload of a launch record.
enum : uint32_t { kFlightTime, kEffect, kValue, kTargetX, kTargetY, kPlane };

// Pairs an item with the gadget it falls from, kept without duplicates.
struct DroppedItem {
    AgentId item, gadget;
};

// Stays null until AvGadgetSetSource is called. Every lookup checks both it and the member it
// calls.
const AvGadgetSource* s_source = nullptr;
Array<DroppedItem> s_dropped(32);

bool Definition(uint32_t gadgetId, AvGadgetDef* out) {
    return s_source && s_source->definition && s_source->definition(gadgetId, out);
}

// Floats are stored bit for bit in the uint32 payload slots, so they round-trip exactly.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float Float(uint32_t bits) { return std::bit_cast<float>(bits); }

// Builds the record with placement new in AvActionAlloc memory. Its links are constructed before
// any list insert, and the time is stamped from the view clock.
ActionChar* NewRecord(uint32_t type, AgentId agent) {
    auto* a = new (AvActionAlloc(sizeof(ActionChar))) ActionChar{};
    ListLinkConstruct(&a->triggerLink, LIST_OFFSET(ActionChar, triggerLink));
    ListLinkConstruct(&a->queueLink, LIST_OFFSET(ActionChar, queueLink));
    ListLinkConstruct(&a->globalLink, LIST_OFFSET(ActionChar, globalLink));
    ListInit(&a->dependents, LIST_OFFSET(IAgentView::EffectChar, causeLink));
    a->type = type;
    a->agent = agent;
    a->time = float(AvClockNow());
    return a;
}

// Unlinks the record from the view's actions list and from the trigger's waiting list before
// returning the memory.
void FreeRecord(ActionChar* a) {
    ListUnlink(&a->queueLink);
    ListUnlink(&a->triggerLink);
    AvActionFree(a);
}

// The actions list holds every queued record so that FreeActions reaches them all. The triggers
// list holds the triggers this view scheduled, so they can be cancelled or flushed.
class AvGadgetView : public IAgentView {
public:
    List actions{LIST_OFFSET(ActionChar, queueLink)};  // launch and hit records
    uint32_t gadgetId;
    uint32_t gadgetFlags = 0;
    List triggers{kAvTriggerOwnerLinkOffset};

    AvGadgetView(AgentId agent, uint32_t id) : IAgentView(agent, kAvTypeGadget), gadgetId(id) {}

    // Triggers are cancelled first and the records freed after.
    ~AvGadgetView() override {
        while (auto* t = ListFirstAs<CTrigger>(&triggers))
            AvTriggerCancel(t);
        FreeActions();
    }

    void GetHighlight(uint32_t emphasised, AvHighlight* out) override {
        ASSERT(out);
        *out = {emphasised ? kColourEmphasised : kColourRing, 1};
    }

    void GetLabel(AvLabelRecord* main, AvLabelRecord* second) override {
        IAgentView::GetLabel(main, second);
        if (!main)
            return;
        main->text = s_source && s_source->name ? s_source->name(agentId) : nullptr;
        main->colour = kLabelColour;
        main->faintColour = kLabelFaint;
    }

    void Flush() override {
        // Triggers that the firing ones add (the hit after a launch) are
        // not fired here: they are cancelled with the rest below.
        CTrigger* last = ListLastAs<CTrigger>(&triggers);
        // Each fire or cancel must unlink t from triggers, because the loop always takes the front
        // entry.
        while (CTrigger* t = ListFirstAs<CTrigger>(&triggers)) {
            const bool wasLast = t == last;
            if (AvTriggerFiresOnFlush(t->kind))
                AvTriggerFireNow(t);
            else
                AvTriggerCancel(t);
            if (wasLast)
                break;
        }
        FreeActions();
        while (CTrigger* t = ListFirstAs<CTrigger>(&triggers))
            AvTriggerCancel(t);
    }

    // Returns 1 when any model was added. Each added handle is duplicated so the list holds its
    // own reference.
    uint32_t GatherModels(uint32_t culled, float dt, Array<HModel>* list) override {
        if (culled)
            return 0;
        AvViewUpdateVisibility(this);
        if (!visibility || !model)
            return 0;
        const uint32_t first = list->Count();
        ModelUpdateAnimation(model, list, dt, 0);
        for (uint32_t i = first; i < list->Count(); ++i)
            (*list)[i] = HandleDuplicate((*list)[i]);
        flags |= kAvFlagModelDrawn;
        return list->Count() > first ? 1 : 0;
    }

    // The weight is always 0. A match needs the type bit, the definition's selectable flag and no
    // disabled flag.
    bool MatchesFilter(uint32_t mask, float* weight) override {
        if (weight)
            *weight = 0;
        return (mask & kAvTypeGadget) && (gadgetFlags & kAvGadgetSelectable) && !(flags & kAvGadgetDisabled);
    }

    void OnTrigger(CTrigger* t) override;

    void FreeActions() {
        while (auto* a = ListFirstAs<ActionChar>(&actions))
            FreeRecord(a);
    }
    // Reuses the first trigger of that kind, so several queued records share one firing. Otherwise
    // a zero-delay trigger is scheduled.
    CTrigger* Pending(uint32_t kind) {
        for (auto* t = ListFirstAs<CTrigger>(&triggers); t; t = ListNextAs<CTrigger>(&triggers, t))
            if (t->kind == kind)
                return t;
        return Schedule(kind, 0, 0);
    }
    // The trigger is linked into triggers so that the destructor and Flush can reach it.
    CTrigger* Schedule(uint32_t kind, float delay, uint32_t user1) {
        CTrigger* t = AvTriggerSchedule(kind, agentId, delay, user1, 0);
        ListInsert(&triggers, t, kListBefore, nullptr);
        return t;
    }
    // Returns −1 when there is no model.
    int32_t Sequence(uint32_t key) const { return model ? AvSeqPickVariant(model, key, 1) : -1; }
    void AvGadgetLaunch(ActionChar* a);
};

AvGadgetView* GadgetOf(IAgentView* view) {
    // Tests plug in gadget views of their own that carry the type too.
    return view && view->typeCode == kAvTypeGadget ? dynamic_cast<AvGadgetView*>(view) : nullptr;
}

// Logs at level 2 when the agent has no gadget view, and returns null.
AvGadgetView* Need(AgentId agent, const char* caller) {
    AvGadgetView* v = GadgetOf(AvGetGadgetView(agent));
    if (!v)
        LogPrintfA(2, "%s(): agent %u has no gadget view", caller, agent);
    return v;
}

// The shot leaves the launch point for the ground under the record's
// point; its hit follows after the flight time whether or not a
// projectile could be shown.
void AvGadgetView::AvGadgetLaunch(ActionChar* a) {
    const float flightTime = Float(a->payload[kFlightTime]);
    const uint32_t effect = a->payload[kEffect];
    // An effect out of range is logged, but the hit is still scheduled below.
    if (effect >= kConstEffectCount) {
        LogPrintfA(2, "AvQueueGadgetLaunch(): agent %u: effect %u is out of range", agentId, effect);
    } else if (const uint32_t file = ConstEffectGet(effect)->fileId) {
        wchar_t name[4];
        FileIdToName(file, name);
        Vec3 start;
        AvViewGetAttachPoint(this, kAvGadgetLaunchLink, &start);
        const float x = Float(a->payload[kTargetX]), y = Float(a->payload[kTargetY]);
        const MapPlanePos ground{x, y, a->payload[kPlane], nullptr};
        // The target height comes from the map altitude over kGroundRadius, or 0 when no map is
        // loaded.
        const Vec3 target{x, y, MapIsLoaded() ? MapGetAltitude(ground, kGroundRadius) : 0.0f};
        AvProjLaunch(name, start, target, flightTime, 0);
    }
    // A flight time that is not finite, zero or negative gives the hit a delay of 0. For example,
    // NaN gives 0.
    Schedule(kAvTrigGadgetHit, std::isfinite(flightTime) && flightTime > 0 ? flightTime : 0, 0);
    FreeRecord(a);
}

void AvGadgetView::OnTrigger(CTrigger* t) {
    ASSERT(t);
    switch (t->kind) {
    case kAvTrigGadgetOpened:
        // Only the opened trigger that AvOpenGadget schedules carries the open sequence key.
        if (t->user1 != kAvGadgetOpenSequence)
            return;
        // Releases every pair for this gadget. Removal is unordered, so i stays put after a
        // removal.
        for (uint32_t i = 0; i < s_dropped.Count();) {
            if (s_dropped[i].gadget != agentId) {
                ++i;
                continue;
            }
            const AgentId item = s_dropped[i].item;
            s_dropped.RemoveAtUnordered(i);
            if (IAgentView* v = AvGetItemView(item))
                AvItemDropCarried(v, 0);
        }
        return;
    case kAvTrigGadgetHit:
        // Takes the target from the front waiting record, frees the record and then reports the
        // landing.
        if (auto* a = ListFirstAs<ActionChar>(&t->waiting)) {
            const AgentId target = a->payload[0];
            FreeRecord(a);
            AvCharProjectileLanded(target);
        }
        return;
    case kAvTrigGadgetLaunch:
        if (auto* a = ListFirstAs<ActionChar>(&t->waiting))
            AvGadgetLaunch(a);
        return;
    default:
        return;
    }
}

void AvGadgetTintTeam(AvGadgetView* v, uint32_t team) {
    if (!v->model)
        return;
    // Slot 2 is tried first and slot 1 second. The first slot holding a texture is the one tinted.
    uint32_t slot = 2;
    HGrTexture texture = nullptr;
    ModelGetTexture(v->model, slot, &texture, nullptr);
    if (!texture) {
        slot = 1;
        ModelGetTexture(v->model, slot, &texture, nullptr);
        if (!texture)
            return;
    }
    // Closes the handle that ModelGetTexture gave out. Restoring the slot's texture before tinting
    // keeps tints from stacking.
    HandleClose(texture);
    ModelRestoreSlotTexture(v->model, slot);
    // Team 0 leaves the slot restored and untinted.
    if (!team)
        return;
    texture = nullptr;
    // The slot is read again because the restore put a different texture in it.
    ModelGetTexture(v->model, slot, &texture, nullptr);
    if (!texture)
        return;
    const ConstColor::CTint* tint = ConstColorTeamTint(team);
    GrTextureAdjustColor(texture, tint->t[0], tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
    HandleClose(texture);
}

IAgentView* Create(AgentId agent, uint32_t gadgetId) { return AvGadgetCreate(agent, gadgetId); }

// Runs AvGadgetPlugIn during static initialisation. AvGadgetPlugIn names s_plugged so the variable
// is kept.
const bool s_plugged = (AvGadgetPlugIn(), true);

}  // namespace

void AvGadgetSetSource(const AvGadgetSource* source) { s_source = source; }

void AvGadgetPlugIn() {
    (void)s_plugged;
    // Registers creation in the plugin table and the drop-list cleanup as a shutdown step.
    AvGetPlugins().gadgetCreate = Create;
    AvSetShutdownStep(kAvShutdownGadgetDrops, AvGadgetShutdown);
}

IAgentView* AvGadgetCreate(AgentId agent, uint32_t gadgetId) {
    AvGadgetDef def;
    if (!Definition(gadgetId, &def)) {
        LogPrintfA(2, "AvGadgetCreate(): agent %u: gadget definition %u is not known", agent, gadgetId);
        return nullptr;
    }
    // The model file is the server's (a definition it never described holds
    // none): one that has no name makes no view.
    if (!def.modelFile || def.modelFile > kFileIdMax) {
        LogPrintfA(2, "AvGadgetCreate(): agent %u: gadget definition %u names model file %u, which has no name", agent,
                   gadgetId, def.modelFile);
        return nullptr;
    }
    auto* v = new AvGadgetView(agent, gadgetId);
    v->gadgetFlags = def.flags;
    // Clears the two type flags on every gadget view.
    v->flags &= ~(kAvFlagType8000 | kAvFlagType10000);
    wchar_t name[4];
    FileIdToName(def.modelFile, name);
    // The view takes its own reference to the model, so the local handle is closed.
    HModel m = ModelCreate(name, v->position, kModelNoImpostor, nullptr);
    AvViewSetModel(v, m);
    HandleCloseIfSet(m);
    if (v->model) {
        ModelSetLayer(v->model, kAvGadgetModelLayer);
        // The scale is a percentage. For example, 150 gives a factor of 1.5.
        if (def.scale != 100)
            AvViewSetScale(v, float(def.scale) * 0.01f, true);
        // Starts the gadget in its closed pose by playing the close sequence from its end,
        // clamped.
        const int32_t close = v->Sequence(kAvGadgetCloseSequence);
        if (close >= 0)
            ModelPlaySequence(v->model, uint32_t(close), kModelPlayAtEnd | kModelPlayCut | kModelPlayClamp);
    }
    return v;
}

void AvGadgetShutdown() { s_dropped.Free(); }

// As a carrier's: a drop announced again keeps one pair, and the item falls
// once when the gadget opens.
void AvGadgetAddDroppedItem(AgentId item, AgentId gadget) {
    for (uint32_t i = 0; i < s_dropped.Count(); ++i) {
        if (s_dropped[i].item == item && s_dropped[i].gadget == gadget)
            return;
    }
    s_dropped.Add({item, gadget});
}

void AvOpenGadget(AgentId agent, uint32_t flags) {
    AvGadgetView* v = Need(agent, "AvOpenGadget");
    if (!v)
        return;
    const int32_t open = v->Sequence(kAvGadgetOpenSequence);
    float delay = 0;
    if (open >= 0) {
        // The loop flag drops the clamp. Without the blend flag, the sequence also starts at its
        // end and cuts in.
        uint8_t play = (flags & kAvGadgetPlayLoop) ? 0 : kModelPlayClamp;
        if (!(flags & kAvGadgetOpenBlend))
            play |= kModelPlayAtEnd | kModelPlayCut;
        ModelPlaySequence(v->model, uint32_t(open), play);
        // The opened trigger fires at the execute event, or at once when that event's time is not
        // finite.
        const float execute = AvSeqEventTime(v->model, open, kExecuteEvent);
        delay = std::isfinite(execute) ? execute : 0;
    }
    v->Schedule(kAvTrigGadgetOpened, delay, kAvGadgetOpenSequence);
    AvViewSetFlags(v, kAvGadgetOpen, true);
}

void AvCloseGadget(AgentId agent, uint32_t flags) {
    AvGadgetView* v = Need(agent, "AvCloseGadget");
    if (!v)
        return;
    int32_t close = v->Sequence(kAvGadgetCloseSequence);
    // Without a close variant, the gadget falls back to sequence index 0 if the model has any
    // sequences.
    if (close < 0 && v->model) {
        Array<uint32_t> ids(4);
        ModelGetSequenceIds(v->model, &ids);
        close = ids.Empty() ? -1 : 0;
    }
    if (close >= 0) {
        uint8_t play = (flags & kAvGadgetPlayLoop) ? 0 : kModelPlayClamp;
        if (!(flags & kAvGadgetCloseBlend))
            play |= kModelPlayAtEnd | kModelPlayCut;
        ModelPlaySequence(v->model, uint32_t(close), play);
    }
    AvViewSetFlags(v, kAvGadgetOpen, false);
}

void AvLaunchGadget(AgentId agent) {
    AvGadgetView* v = Need(agent, "AvLaunchGadget");
    if (!v)
        return;
    int32_t launch = v->Sequence(kAvGadgetLaunchSequence);
    if (launch < 0) {
        LogPrintfA(2, "Gadget lacks launch animation");
        // Falls back to sequence index 0 after logging.
        launch = 0;
    }
    if (v->model)
        ModelPlaySequence(v->model, uint32_t(launch), kModelPlayClamp);
    // With no model the time is infinite, so it is logged and replaced by 0.
    float execute = v->model ? AvSeqEventTime(v->model, launch, kExecuteEvent) : INFINITY;
    if (!std::isfinite(execute)) {
        LogPrintfA(2, "Gadget launch animation lacks execute trigger");
        execute = 0;
    }
    // Records queued before this call ride on the zero-delay trigger that Pending made. Records
    // queued after it join this trigger, because Pending finds it.
    v->Schedule(kAvTrigGadgetLaunch, execute, 0);
}

void AvQueueGadgetLaunch(AgentId agent, float x, float y, uint32_t plane, uint32_t effect, float flightTime,
                         uint32_t value) {
    AvGadgetView* v = Need(agent, "AvQueueGadgetLaunch");
    if (!v)
        return;
    CTrigger* t = v->Pending(kAvTrigGadgetLaunch);
    ActionChar* a = NewRecord(kActionLaunch, agent);
    a->payload[kFlightTime] = Bits(flightTime);
    a->payload[kEffect] = effect;
    a->payload[kValue] = value;
    a->payload[kTargetX] = Bits(x);
    a->payload[kTargetY] = Bits(y);
    a->payload[kPlane] = plane;
    ListInsert(&v->actions, a, kListBefore, nullptr);
    ListInsert(&t->waiting, a, kListBefore, nullptr);
}

void AvGadgetLaunchFromServer(AgentId agent, const AgPos& at, uint32_t key, uint32_t flightTime, uint32_t effect) {
    // The flight time arrives as raw float bits, and the key is stored as the record's value.
    AvQueueGadgetLaunch(agent, at.x, at.y, at.plane, effect, Float(flightTime), key);
}

void AvQueueGadgetHit(AgentId agent, AgentId target, uint32_t value) {
    AvGadgetView* v = Need(agent, "AvQueueGadgetHit");
    if (!v)
        return;
    CTrigger* t = v->Pending(kAvTrigGadgetHit);
    ActionChar* a = NewRecord(kActionHit, agent);
    a->payload[0] = target;
    a->payload[1] = value;
    // Kept with the launch records too, so that a flush frees it.
    ListInsert(&v->actions, a, kListBefore, nullptr);
    ListInsert(&t->waiting, a, kListBefore, nullptr);
    // The gadget has no character view: the hit waits on the default view
    // until the shot lands, keyed by its target.
    AvCharQueueProjectileHit(agent, target, value);
}

void AvTintGadgetTeam(AgentId agent, uint32_t team) {
    if (AvGadgetView* v = Need(agent, "AvTintGadgetTeam"))
        AvGadgetTintTeam(v, team);
}

void AvTintGadgetOwner(AgentId agent, uint32_t owner) {
    AvGadgetView* v = Need(agent, "AvTintGadgetOwner");
    if (!v)
        return;
    uint32_t team = 0;
    CompositeCapeRecord cape{};
    bool hasCape = false;
    // The owner lookup fills in the team, the cape record and whether a cape exists.
    if (!s_source || !s_source->owner || !s_source->owner(owner, &team, &cape, &hasCape)) {
        LogPrintfA(2, "AvTintGadgetOwner(): agent %u: owner %u is not known", agent, owner);
        return;
    }
    HGrTexture texture = nullptr;
    if (v->model)
        ModelGetTexture(v->model, 2, &texture, nullptr);
    // With no slot 2 texture, the plain team tint is used instead.
    if (!texture) {
        AvGadgetTintTeam(v, team);
        return;
    }
    HandleClose(texture);
    ModelRestoreSlotTexture(v->model, 2);
    // Without a cape, the team tint is applied to the freshly restored slot.
    if (!hasCape) {
        AvGadgetTintTeam(v, team);
        return;
    }
    texture = nullptr;
    ModelGetTexture(v->model, 2, &texture, nullptr);
    if (texture) {
        // Paints the owner's emblem onto the restored slot 2 texture, then closes the handle.
        CpsPaintEmblem(texture, 0, team, &cape);
        HandleClose(texture);
    }
}

void AvSetGadgetDisabled(AgentId agent, bool on) {
    AvGadgetView* v = Need(agent, "AvSetGadgetDisabled");
    if (!v)
        return;
    AvViewSetFlags(v, kAvGadgetDisabled, on);
    // A disabled gadget loses its mark and highlight, and MatchesFilter stops matching it.
    if (on) {
        AvViewSetMarked(v, false);
        AvViewSetHighlighted(v, false);
    }
}

uint32_t AvGetGadgetFlags(AgentId agent) {
    AvGadgetView* v = GadgetOf(AvGetGadgetView(agent));
    // Returns 0 for agents without a gadget view.
    return v ? v->gadgetFlags : 0;
}
