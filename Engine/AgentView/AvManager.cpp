/*
 * Keeps the registry of agent views and runs them each frame. Views are indexed by agent number in
 * s_av.table and linked into a character list or a list of everything else; when a map is loaded
 * they also sit in a spatial partition by their pick circle. AvManagerInit must run before any
 * view is added. Each frame, AvManagerUpdate releases deferred models and updates the views, and
 * AvGatherModels stamps the visible partition cells and collects the views' graphics models,
 * characters first. The module also holds the controlled and observed agents, the focus point, two
 * filter masks mirrored into per-view flags, a nesting hide counter, an engaged counter and
 * fixed-size record pools.
 */
#include "AvManager.h"
#include "AgentView.h"
#include "AvUtil.h"
#include "EdError.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "Log.h"
#include "Map.h"
#include "Pool.h"
#include <algorithm>
#include <cmath>
#include <new>

#include "AvManagerLocal.h"

AvManagerState s_av;

namespace {

// At init this becomes the partition's cellRadius: scaled by its inverse side and rounded up.
constexpr float kViewReach = 5000.0f;
constexpr uint32_t kGridSteps = 8;  // cells of 768 units
constexpr uint32_t kVisLevel = 2;   // 3072 / 768 = 4 cells a chunk: level log2(16 / 4)
constexpr uint32_t kVisBlocks = 400;
// Every action and effect record takes this many bytes, whatever size was asked for.
constexpr uint32_t kRecordSize = 192;

AvGameState s_gameState;
AvPlugins s_plugins;

// One reference is released per entry; Clear empties the array but, unlike Free, keeps it usable.
void CloseAll(Array<HHandle>* handles) {
    for (HHandle h : *handles)
        HandleClose(h);
    handles->Clear();
}

// A zero filter clears its flag without asking the view.
void ApplyFilters(IAgentView* view) {
    const bool a = s_av.filterA && view->MatchesFilter(s_av.filterA, nullptr);
    const bool b = s_av.filterB && view->MatchesFilter(s_av.filterB, nullptr);
    AvViewSetFlags(view, kAvFlagFilterA, a);
    AvViewSetFlags(view, kAvFlagFilterB, b);
}

// Only the first match is removed, and the unordered removal changes the order of the hover list.
void RemoveFromHover(IAgentView* view) {
    for (uint32_t i = 0; i < s_av.hover.Count(); ++i) {
        if (s_av.hover[i] == view) {
            s_av.hover.RemoveAtUnordered(i);
            return;
        }
    }
}

}  // namespace

AvGameState& AvGetGameState() { return s_gameState; }
AvPlugins& AvGetPlugins() { return s_plugins; }

// Every user of these callbacks checks for null, so the views keep running with none set.
void AvResetHooks() {
    s_gameState = {};
    s_plugins = {};
}

// With the partition off, every view counts as stamped. With it on, a frameStamp of -1 (no
// visibility pass this frame) leaves every view unstamped; otherwise either of the entry's two
// stamps must equal the frame's.
bool AvViewStamped(const IAgentView* view) {
    if (!s_av.usePartition)
        return true;
    const IPartition::Entry& e = view->partitionTag.entry;
    return s_av.frameStamp >= 0 && (e.stamp == s_av.frameStamp || e.stamp2 == s_av.frameStamp);
}

// ---- Start and stop -------------------------------------------------------

void AvManagerInit() {
    // Init may not run twice without a shutdown in between.
    ASSERT(!s_av.active);
    s_av.active = true;
    ListInit(&s_av.chars, kAvTypeLinkOffset);
    ListInit(&s_av.others, kAvTypeLinkOffset);
    ListInit(&s_av.cycle.cycled, kAvCycleLinkOffset);
    PartitionConstruct(&s_av.partition);
    s_av.partition.entryOffset = uint32_t(offsetof(AvPartitionTag, entry));
    // Without a loaded map the partition is never set up: views get no entries, rect queries
    // answer nothing and gathering skips the visibility pass.
    if (MapIsLoaded()) {
        float r[4];
        MapGetRect(r);
        PartitionSetup(&s_av.partition, {r[0], r[1], r[2], r[3]}, kGridSteps);
        s_av.partition.levelDifference = kVisLevel;
        s_av.partition.cellRadius = uint32_t(std::ceil(s_av.partition.inverseSide * kViewReach));
    }
    s_av.controlled = 0;
    s_av.observed = 0;
    s_av.focus = {0, 0, 0};
    s_av.filterA = 0;
    s_av.filterB = 0;
    s_av.mode = 0;
    s_av.hideLevel = 0;
    s_av.engaged = 0;
    s_av.status = 0;
    s_av.frameStamp = -1;
    s_av.cycle.current = nullptr;
    s_av.cycle.mask = 0;
}

bool AvManagerIsActive() { return s_av.active; }

void AvManagerShutdown() {
    if (!s_av.active)
        return;
    // The walk goes from the highest id down and checks the bounds again on each pass, because
    // each removal trims trailing empty slots and may take other views with it.
    for (uint32_t id = s_av.table.Count(); id-- > 0;) {
        if (id < s_av.table.Count() && s_av.table[id])
            AvManagerRemoveView(s_av.table[id]);
    }
    CloseAll(&s_av.frameModels);
    CloseAll(&s_av.released);
    s_av.frameModels.Free();
    s_av.released.Free();
    s_av.hover.Free();
    s_av.table.Free();
    s_av.rectScratch.Free();
    PartitionClear(&s_av.partition);
    PartitionDestroy(&s_av.partition);
    PoolFreeAll(&s_av.actions);
    PoolFreeAll(&s_av.effects);
    s_av.active = false;
    // Partition use goes back on for the next run.
    s_av.usePartition = true;
}

// ---- Views ----------------------------------------------------------------

void AvManagerAddView(IAgentView* view) {
    // A nonzero agent number is required, and it must not have a view yet.
    ASSERT(s_av.active && view && view->agentId);
    const AgentId id = view->agentId;
    ASSERT(!AvGetView(id));
    // New slots are filled with null: with 3 entries, adding id 6 grows by 4 and nulls slots 3 to
    // 6 before slot 6 is set.
    if (id >= s_av.table.Count()) {
        const uint32_t old = s_av.table.Count();
        s_av.table.Grow(id + 1 - old);
        for (uint32_t i = old; i <= id; ++i)
            s_av.table[i] = nullptr;
    }
    s_av.table[id] = view;
    ListInsert(view->typeCode == kAvTypeChar ? &s_av.chars : &s_av.others, view, kListBefore, nullptr);
    if (s_av.partition.setUp)
        PartitionUpdateCircle(&s_av.partition, &view->partitionTag, view->position.x, view->position.y,
                              view->PickRadius());
    // A view added while views are hidden starts hidden too.
    if (s_av.hideLevel < 0)
        view->flags |= kAvFlagHidden;
    ApplyFilters(view);
}

void AvManagerRemoveView(IAgentView* view) {
    // The view is taken out of the cycle, hover list and selection, and flushed before it is
    // unlinked and deleted; callers must not touch it afterwards.
    ASSERT(s_av.active && view);
    ASSERT(AvGetView(view->agentId) == view);
    if (ListLinkIsLinked(&view->cycleLink))
        AvCycleRemove(view);
    if (view->flags & kAvFlagHover)
        RemoveFromHover(view);
    if (s_plugins.selectViewRemoved)
        s_plugins.selectViewRemoved(view);
    view->Flush();
    ListUnlink(&view->typeLink);
    s_av.table[view->agentId] = nullptr;
    // Trailing empty slots are trimmed: removing v2 from [v0, null, v2] leaves a count of 1.
    uint32_t count = s_av.table.Count();
    while (count && !s_av.table[count - 1])
        --count;
    s_av.table.SetCount(count);
    if (s_av.partition.setUp)
        PartitionRemove(&s_av.partition, &view->partitionTag);
    delete view;
}

IAgentView* AvGetView(AgentId agent) {
    if (!s_av.active || agent >= s_av.table.Count())
        return nullptr;
    return s_av.table[agent];
}

static IAgentView* OfType(AgentId agent, uint32_t type) {
    IAgentView* v = AvGetView(agent);
    return v && v->typeCode == type ? v : nullptr;
}

IAgentView* AvGetCharView(AgentId agent) { return OfType(agent, kAvTypeChar); }
IAgentView* AvGetGadgetView(AgentId agent) { return OfType(agent, kAvTypeGadget); }
IAgentView* AvGetItemView(AgentId agent) { return OfType(agent, kAvTypeItem); }

void AvForEachView(void (*visit)(IAgentView*, void*), void* user) {
    ASSERT(visit);
    for (uint32_t id = 0; id < s_av.table.Count(); ++id)
        if (IAgentView* v = s_av.table[id])
            visit(v, user);
}

// Agents are appended in ascending agent order; out is not cleared first.
void AvListAgents(uint32_t mask, Array<AgentId>* out) {
    ASSERT(out);
    for (uint32_t id = 0; id < s_av.table.Count(); ++id) {
        IAgentView* v = s_av.table[id];
        if (v && v->MatchesFilter(mask, nullptr))
            out->Add(id);
    }
}

void AvListAgentsInRect(const float rect[4], uint32_t mask, Array<AgentId>* out) {
    ASSERT(rect && out);
    // The scratch array must be empty on entry, so this query does not nest.
    ASSERT(s_av.rectScratch.Empty());
    if (!s_av.partition.setUp)
        return;
    const IPartition::CellRect cells = PartitionCellRect(&s_av.partition, {rect[0], rect[1], rect[2], rect[3]});
    PartitionQuery(&s_av.partition, cells);
    // The frame's visibility stamps live in the entries: members are told
    // apart here by sorting instead.
    for (IPartition::Cell* cell : s_av.partition.result)
        for (auto* tag = ListFirstAs<IPartition::Tag>(&cell->tags); tag;
             tag = ListNextAs<IPartition::Tag>(&cell->tags, tag))
            s_av.rectScratch.Add(static_cast<AvPartitionTag*>(tag->object)->view);
    // A view spanning several cells is listed once per cell; sorting by agent id puts its copies
    // side by side, so each view is tested once and out comes out in ascending order.
    std::sort(s_av.rectScratch.begin(), s_av.rectScratch.end(),
              [](const IAgentView* a, const IAgentView* b) { return a->agentId < b->agentId; });
    IAgentView* last = nullptr;
    for (IAgentView* v : s_av.rectScratch) {
        if (v == last)
            continue;
        last = v;
        if (v->MatchesFilter(mask, nullptr))
            out->Add(v->agentId);
    }
    s_av.rectScratch.Clear();
}

// ---- Frame ----------------------------------------------------------------

void AvManagerDeferRelease(HModel model) {
    // The handle is closed at the start of the next AvManagerUpdate, not now.
    ASSERT(model);
    s_av.released.Add(model);
}

static void FlushChar(IAgentView* v, void*) {
    if (v->typeCode == kAvTypeChar)
        v->Flush();
}

void AvManagerUpdate(float dt) {
    // Deferred releases go first. Then character queues advance, a congested queue is flushed
    // along with every character view, and each view is updated.
    ASSERT(s_av.active);
    CloseAll(&s_av.released);
    if (s_plugins.charAdvanceQueue)
        s_plugins.charAdvanceQueue(dt);
    if (s_plugins.charQueueCongested && s_plugins.charQueueCongested()) {
        LogPrintfA(2, "Sequence queue congestion");
        if (s_plugins.charFlushQueue)
            s_plugins.charFlushQueue();
        AvForEachView(FlushChar, nullptr);
    }
    // Count is read on each pass, so a view added at a higher id during the loop is updated in the
    // same pass.
    for (uint32_t id = 0; id < s_av.table.Count(); ++id) {
        IAgentView* v = s_av.table[id];
        if (!v)
            continue;
        v->Update(dt);
        // A view removed or replaced during its own update is not put back into the partition.
        if (s_av.partition.setUp && id < s_av.table.Count() && s_av.table[id] == v)
            PartitionUpdateCircle(&s_av.partition, &v->partitionTag, v->position.x, v->position.y, v->PickRadius());
    }
}

namespace {

// Each view's slice of frameModels is recorded as 16-bit first and count; a view that reports
// nothing or adds nothing gets 0 and 0.
void GatherList(List* list, float dt) {
    for (IAgentView* v = ListFirstAs<IAgentView>(list); v; v = ListNextAs<IAgentView>(list, v)) {
        const uint32_t first = s_av.frameModels.Count();
        const uint32_t culled = AvViewStamped(v) ? 0 : 1;
        if (v->GatherModels(culled, dt, &s_av.frameModels) && s_av.frameModels.Count() > first) {
            v->modelFirst = uint16_t(first);
            v->modelCount = uint16_t(s_av.frameModels.Count() - first);
        } else {
            v->modelFirst = 0;
            v->modelCount = 0;
        }
    }
}

}  // namespace

void AvGatherModels(float dt, Array<HModel>* out) {
    ASSERT(s_av.active && out);
    if (s_plugins.charPrepareGather)
        s_plugins.charPrepareGather();
    // Last frame's references are released before this frame's are gathered.
    CloseAll(&s_av.frameModels);

    if (s_av.usePartition && s_av.partition.setUp && MapIsLoaded()) {
        const Vec3* eye = AvCameraGetEye();
        const float at[2] = {eye->x, eye->y};
        // At level 2 the mask side is 400 >> 2 = 100 blocks, packed into (100 + 31) / 32 = 4 words
        // a row.
        const uint32_t side = kVisBlocks >> kVisLevel;
        const uint32_t words = (side + 31) / 32;
        const AvMaskSet first = {MapGetVisibility(0, kVisLevel, nullptr), words, side};
        const AvMaskSet second = {MapGetVisibility(1, kVisLevel, nullptr), words, side};
        PartitionMaskedViewQuery(&s_av.partition, at, first, second);
        // The mask keeps the stamp non-negative, so it never equals -1, the value that tells
        // AvViewStamped no pass happened.
        s_av.frameStamp = int32_t(++s_av.partition.collectStamp & 0x7FFFFFFF);
        PartitionStampMarkedCells(&s_av.partition, s_av.frameStamp);
    } else {
        s_av.frameStamp = -1;
    }

    // Character models are gathered under pushed view and projection transforms and attached to
    // the current view as one batch.
    if (!ListEmpty(&s_av.chars)) {
        const uint32_t first = s_av.frameModels.Count();
        GrTransformPush(kGrTransformView);
        GrTransformPush(kGrTransformProjection);
        GatherList(&s_av.chars, dt);
        if (s_plugins.charEndGather)
            s_plugins.charEndGather();
        GrTransformPop(kGrTransformProjection, 1);
        GrTransformPop(kGrTransformView, 1);
        const uint32_t added = s_av.frameModels.Count() - first;
        if (added)
            GrModelsAttachCurrentView(added, s_av.frameModels.Data() + first);
    }
    GatherList(&s_av.others, dt);
    if (s_plugins.charGatherMannequins)
        s_plugins.charGatherMannequins(&s_av.frameModels);
    // out gets its own duplicate of each handle; frameModels keeps its references until the next
    // gather.
    for (HHandle h : s_av.frameModels)
        out->Add(HandleDuplicate(h));
}

// ---- Controlled, observed, focus, filters, modes --------------------------

void AvSetControlledAgent(AgentId agent) {
    // The old and new character views are told first, and the observed agent is cleared. Observing
    // mode is on whenever the agent differs from the player's own agent; with no playerAgent
    // callback, that is any nonzero agent.
    const AgentId old = s_av.controlled;
    if (s_plugins.charSetControlled) {
        if (IAgentView* v = AvGetCharView(old))
            s_plugins.charSetControlled(v, false);
        if (IAgentView* v = AvGetCharView(agent))
            s_plugins.charSetControlled(v, true);
    }
    s_av.controlled = agent;
    s_av.observed = 0;
    const AgentId own = s_gameState.playerAgent ? s_gameState.playerAgent() : 0;
    if (agent != own)
        s_av.mode |= kAvModeObserving;
    else
        s_av.mode &= ~kAvModeObserving;
    // Item label rules depend on the controlled agent, and so does the owned-item filter, so both
    // are refreshed; filters are refreshed only for the old and new agents.
    if (s_plugins.itemRefreshLabel)
        for (IAgentView* v = ListFirstAs<IAgentView>(&s_av.others); v; v = ListNextAs<IAgentView>(&s_av.others, v))
            if (v->typeCode == kAvTypeItem)
                s_plugins.itemRefreshLabel(v);
    if (IAgentView* v = AvGetView(agent))
        ApplyFilters(v);
    if (IAgentView* v = AvGetView(old))
        ApplyFilters(v);
}

bool AvObserveAgentLocal(AgentId agent, AvMapMarker* marker) {
    ASSERT(marker);
    // With no marker callback, or no marker for the agent, the call fails and no state changes.
    if (!s_gameState.mapMarker || !s_gameState.mapMarker(agent, marker))
        return false;
    const AgentId old = s_av.controlled;
    if (s_plugins.charSetControlled)
        if (IAgentView* v = AvGetCharView(old))
            s_plugins.charSetControlled(v, false);
    s_av.controlled = 0;
    s_av.mode |= kAvModeObserving;
    s_av.observed = agent;
    float z = 0;
    // The focus sits on the ground altitude at the marker when a map is loaded, and at z 0
    // otherwise.
    if (MapIsLoaded())
        z = MapGetAltitude({marker->x, marker->y, marker->plane, nullptr}, 0);
    s_av.focus = {marker->x, marker->y, z};
    if (s_plugins.itemRefreshLabel)
        for (IAgentView* v = ListFirstAs<IAgentView>(&s_av.others); v; v = ListNextAs<IAgentView>(&s_av.others, v))
            if (v->typeCode == kAvTypeItem)
                s_plugins.itemRefreshLabel(v);
    if (IAgentView* v = AvGetView(old))
        ApplyFilters(v);
    return true;
}

void AvObserveAgent(AgentId agent) {
    AvMapMarker marker;
    // Only the client's own code names the agent to observe, from the
    // markers it has.
    const bool found = AvObserveAgentLocal(agent, &marker);
    ASSERT(found);
}

void AvSetFocusPoint(Vec3 point) { s_av.focus = point; }
Vec3 AvGetFocusPoint() { return s_av.focus; }
AgentId AvGetControlledAgent() { return s_av.controlled; }
// The controlled agent counts only while it has a view.
AgentId AvGetPlayerAgent() { return AvGetView(s_av.controlled) ? s_av.controlled : 0; }
AgentId AvGetObservedAgent() { return s_av.observed; }

void AvForgetPlayer(AgentId agent) {
    // A player of another group that leaves is no longer watched.
    if (agent && s_av.observed == agent)
        s_av.observed = 0;
}

static void SetFilter(uint32_t* stored, uint32_t bit, uint32_t mask) {
    // Flags are recomputed only when the mask changes; a zero mask clears the bit on every view.
    if (mask != *stored)
        for (uint32_t id = 0; id < s_av.table.Count(); ++id)
            if (IAgentView* v = s_av.table[id])
                AvViewSetFlags(v, bit, mask && v->MatchesFilter(mask, nullptr));
    *stored = mask;
}

void AvSetFilterA(uint32_t mask) { SetFilter(&s_av.filterA, kAvFlagFilterA, mask); }
void AvSetFilterB(uint32_t mask) { SetFilter(&s_av.filterB, kAvFlagFilterB, mask); }

void AvRefreshFilters(IAgentView* view) {
    ASSERT(view);
    ApplyFilters(view);
}

void AvSetMode(uint32_t bits) { s_av.mode |= bits; }
void AvClearMode(uint32_t bits) { s_av.mode &= ~bits; }
bool AvTestMode(uint32_t bits) { return (s_av.mode & bits) != 0; }

bool AvIsObserving() {
    return (s_gameState.mapEntryFlag && s_gameState.mapEntryFlag()) || (s_av.mode & kAvModeObserving);
}

static void SetHidden(IAgentView* v, void* on) { AvViewSetFlags(v, kAvFlagHidden, on != nullptr); }

// hideLevel counts down from 0. Only the first begin suspends selection and hides the views, so
// two begins leave -2 and views stay hidden until the matching second end brings it back to 0.
void AvHideBegin() {
    if (s_av.hideLevel == 0) {
        if (s_plugins.selectSuspend)
            s_plugins.selectSuspend();
        AvForEachView(SetHidden, &s_av);
    }
    --s_av.hideLevel;
}

void AvHideEnd() {
    ++s_av.hideLevel;
    if (s_av.hideLevel == 0) {
        AvForEachView(SetHidden, nullptr);
        if (s_plugins.selectResume)
            s_plugins.selectResume();
    }
}

bool AvViewsShown() { return s_av.hideLevel >= 0; }

void AvEngagedAdd() { ++s_av.engaged; }

void AvEngagedRemove() {
    // An end without a matching add asserts.
    ASSERT(s_av.engaged);
    --s_av.engaged;
}

bool AvIsEngaged() { return s_av.engaged != 0; }
void AvSetStatusValue(uint32_t value) { s_av.status = value; }
uint32_t AvGetStatusValue() { return s_av.status; }

// ---- Pools ----------------------------------------------------------------

void* AvActionAlloc(uint32_t size) {
    // The size is only checked; every record comes from the same 192-byte pool slot.
    ASSERT(size <= kRecordSize);
    return PoolAlloc(&s_av.actions, kRecordSize, "IAgentView::ActionChar");
}

void AvActionFree(void* record) { PoolFree(&s_av.actions, record); }

void* AvEffectAlloc(uint32_t size) {
    ASSERT(size <= kRecordSize);
    return PoolAlloc(&s_av.effects, kRecordSize, "IAgentView::EffectChar");
}

void AvEffectFree(void* record) { PoolFree(&s_av.effects, record); }

CPartition* AvManagerPartition() { return &s_av.partition; }
// Turning this off skips the visibility pass and makes every view count as visible.
void AvManagerUsePartition(bool on) { s_av.usePartition = on; }
