/*
 * Keeps short-lived model effects, called ghosts: a model placed in the world that plays one
 * sequence for a set time and is then drawn no more. Each ghost is a pooled, reference-counted
 * record reached through HGhost handles. Creation puts it on the live list and schedules a
 * duration trigger that carries the ghost's serial. When that trigger fires, the end callback
 * runs, emitters are stopped, and the ghost ends once their remaining time has passed. Ended
 * records wait on the dying list until the next AvGhostUpdateAll, which also moves following,
 * beaming and target-facing ghosts and collects their models for drawing. The ground markers and
 * the character views get their ghost operations from AvGhostPlugIn.
 */
#include "AvGhost.h"
#include "AvApi.h"
#include "AvChar.h"
#include "AvManager.h"
#include "AvMarker.h"
#include "AvUtil.h"
#include "ConstColor.h"
#include "EdError.h"
#include "File.h"
#include "GrTex2d.h"
#include "List.h"
#include "Map.h"
#include "MdlCluster.h"
#include "MdlFrame.h"
#include "Pool.h"
#include <bit>
#include <cstddef>
#include <cmath>
#include <new>

// ---- Model files by id ----------------------------------------------------------

namespace {
// The table AvSetModelFileHooks installs; with no table, or a null entry, each call below falls
// back to the file or model library.
const AvModelFileHooks* s_fileHooks = nullptr;
}  // namespace

void AvSetModelFileHooks(const AvModelFileHooks* hooks) { s_fileHooks = hooks; }

void AvModelFileName(uint32_t file, wchar_t out[260]) {
    ASSERT(out);
    if (s_fileHooks && s_fileHooks->name) {
        s_fileHooks->name(file, out);
        return;
    }
    out[0] = out[1] = out[2] = 0;
    FileIdToName(file, out);
}

// AvGhostCreateFromFile refuses a file for which this returns false, unless kAvGhostNoPreload is
// set.
bool AvModelFilePreloaded(const wchar_t* name) {
    ASSERT(name);
    if (s_fileHooks && s_fileHooks->preloaded)
        return s_fileHooks->preloaded(name) != 0;
    return ModelPreload(name) != 0;
}

// Returns the seconds the stopped emitters still need; the duration trigger treats a result not
// above 0 as done at once.
float AvModelStop(HModel model, uint32_t hide) {
    ASSERT(model);
    if (s_fileHooks && s_fileHooks->stop)
        return s_fileHooks->stop(model, hide);
    return ModelStopEmitters(model, hide);
}

// ---- Records ------------------------------------------------------------------------

namespace {

using CTrigger = IAgentView::CTrigger;
using EndCallback = void (*)(HGhost, CTrigger*);

class CAvGhost;
Pool s_pool;
uint32_t s_records = 0;   // records out of the pool
bool s_shutDown = true;   // the pool goes once the last record does

// The live list holds one reference of every ghost until it has passed the
// dying list; handles hold the others. A record goes back to the pool when
// the last reference does, so that an ended ghost whose handle a caller
// still keeps is never reused under it.
class CAvGhost final : public CRefObject {
public:
    // Every record comes from s_pool and is counted, so the pool can be freed when the count
    // returns to zero after shutdown; the size assert keeps derived classes out.
    static void* operator new(size_t size) {
        ASSERT(size == sizeof(CAvGhost));
        ++s_records;
        return PoolAlloc(&s_pool, sizeof(CAvGhost), "AvGhost.cpp");
    }
    // Make clears s_shutDown, so while ghosts are in use the pool survives its records reaching
    // zero; only after AvGhostShutdown does the last delete free it.
    static void operator delete(void* block) {
        PoolFree(&s_pool, block);
        if (--s_records == 0 && s_shutDown)
            PoolFreeAll(&s_pool);
    }

    AgentId owner = 0;
    // The model's link key, captured by AvGhostFollow; it picks the owner's link point and both
    // beam ends.
    uint32_t linkKey = 0;
    EndCallback onEnd = nullptr;
    Vec2 facing{1.0f, 0.0f};
    uint32_t flags = 0;
    // Owned handle; End closes it and sets it to null, which the sequence, scale and tint calls
    // check.
    HModel model = nullptr;
    AgentId target = 0;
    Vec3 position{};
    // The ghost's pending triggers, linked through each trigger's owner link so that End can
    // cancel every one.
    List triggers{kAvTriggerOwnerLinkOffset};
    ListLink link;
    // Triggers carry this instead of the pointer, so a trigger whose ghost is no longer on the
    // live list resolves to nothing.
    uint32_t serial = 0;    // the triggers' word for the ghost
    // Set once by End; every operation that checks it then does nothing.
    bool ended = false;
};

// The record has a vtable; the compiler lays such a class out plainly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr int32_t kGhostLink = int32_t(offsetof(CAvGhost, link));
#pragma GCC diagnostic pop

// Ghosts not yet ended, each holding the reference Make added; s_dying holds ended ghosts until
// that reference is dropped.
List s_live{kGhostLink};
List s_dying{kGhostLink};
// Pre-incremented, so serials start at 1.
uint32_t s_serial = 0;

struct AgentGhost {
    AgentId agent;
    CAvGhost* ghost;
};
// The surface ghosts, listed by the agent they follow, for AvGhostOfAgent; a ghost followed twice
// has two entries.
Array<AgentGhost> s_agentGhosts{32};

CAvGhost* Of(HGhost ghost) {
    ASSERT(ghost);
    return static_cast<CAvGhost*>(HandleGetObject(ghost, kAvGhostHandleKey));
}

// Linear search of the live list only, so ended ghosts are never found.
CAvGhost* FindLive(uint32_t serial) {
    for (auto* g = ListFirstAs<CAvGhost>(&s_live); g; g = ListNextAs(&s_live, g))
        if (g->serial == serial)
            return g;
    return nullptr;
}

// Walks backwards so that RemoveAt does not skip the entry after a removed one; every entry for g
// goes, e.g. both entries left by two Follow calls.
void LeaveAgentTable(CAvGhost* g) {
    for (uint32_t i = s_agentGhosts.Count(); i-- > 0;)
        if (s_agentGhosts[i].ghost == g)
            s_agentGhosts.RemoveAt(i);
}

void OnTrigger(CTrigger* t);

// The trigger calls OnTrigger after delay seconds with the serial as user1 and stays on the
// ghost's list until it is cancelled.
void Schedule(CAvGhost* g, uint32_t kind, float delay) {
    CTrigger* t = AvTriggerScheduleCall(kind, OnTrigger, delay, g->serial, 0);
    ListInsert(&g->triggers, t, kListBefore, nullptr);
}

// Ends at once, with no end callback and no wait for emitters. The record stays allocated on the
// dying list, so a caller still using the pointer during this call can read it.
void End(CAvGhost* g) {
    if (g->ended)
        return;
    g->ended = true;
    ListUnlinkElement(&s_live, g);
    HandleCloseIfSet(g->model);
    g->model = nullptr;
    // Records waiting on a trigger are the ghost's queued sequences: they
    // go with it, unplayed.
    while (CTrigger* t = ListFirstAs<CTrigger>(&g->triggers)) {
        while (void* record = ListFirst(&t->waiting)) {
            ListUnlinkElement(&t->waiting, record);
            AvActionFree(record);
        }
        AvTriggerCancel(t);
    }
    if (g->flags & kAvGhostSurface)
        LeaveAgentTable(g);
    ListInsert(&s_dying, g, kListBefore, nullptr);
}

// Plays the sequence ids queued on t in list order and frees their records; without a model the
// records are only freed.
void PlaySequences(CAvGhost* g, CTrigger* t) {
    while (auto* a = static_cast<IAgentView::ActionChar*>(ListFirst(&t->waiting))) {
        ListUnlinkElement(&t->waiting, a);
        // Only sequence records wait on a ghost's trigger.
        ASSERT(a->type == kAvActionTypes);
        if (g->model)
            ModelPlaySequenceId(g->model, a->payload[0], 0);
        AvActionFree(a);
    }
}

void OnTrigger(CTrigger* t) {
    CAvGhost* g = FindLive(t->user1);
    if (!g || g->ended)
        return;
    switch (t->kind) {
    case kAvGhostTrigDurationOver: {
        if (g->onEnd) {
            // The callback gets a handle of its own, which is closed right after it returns.
            HGhost h = HandleCreate(g, "HGhost", kAvGhostHandleKey, nullptr, nullptr);
            g->onEnd(h, t);
            HandleClose(h);
        }
        if (g->ended)  // the callback ended it
            return;
        // Example: a stop that returns 0.8 sets the ending flag and ends the ghost 0.8 s later; 0
        // or NaN fails the negated test and ends it now.
        const float left = g->model ? AvModelStop(g->model, 1) : 0.0f;
        if (!(left > 0)) {
            End(g);
            return;
        }
        g->flags |= kAvGhostEnding;
        Schedule(g, kAvGhostTrigEffectsDone, left);
        return;
    }
    case kAvGhostTrigEffectsDone: End(g); return;
    case kAvGhostTrigSequences: PlaySequences(g, t); return;
    default: ASSERT(!"AvGhost: a trigger of a kind the ghosts never schedule");
    }
}

// Example: z 10 and pick height 4 with kAvGhostHalfHeight give z 8; without the flag the position
// stands.
Vec3 ViewCentre(IAgentView* view, uint32_t flags) {
    Vec3 p = view->position;
    if (flags & kAvGhostHalfHeight)
        p.z -= view->PickHeight() / 2;
    return p;
}

bool Drawn(const IAgentView* view) { return view && (view->flags & kAvFlagModelDrawn) && view->model; }

// An end of a beam: the view's link point for the key, else its centre.
Vec3 BeamEnd(IAgentView* view, uint32_t key) {
    // Unlike ViewCentre, this always takes half the pick height off z.
    Vec3 p;
    if (key && AvUtilGetLinkPoint(view->model, key, &p))
        return p;
    p = view->position;
    p.z -= view->PickHeight() / 2;
    return p;
}

float SurfaceLevel() {
    const AvGameState& g = AvGetGameState();
    if (g.waterLevel)
        return g.waterLevel();
    return MapGetSurfaceLevel();
}

// The record takes over the model handle it is given. The serial and the live insertion come
// before AvGhostPlay, because its trigger carries the serial and is later looked up on the live
// list.
CAvGhost* Make(HModel model, uint32_t sequence, float duration, Vec3 position, uint32_t flags, HGhost* handle) {
    // Both would place z: the table's surface and the agent's centre.
    ASSERT((flags & (kAvGhostHalfHeight | kAvGhostSurface)) != (kAvGhostHalfHeight | kAvGhostSurface));
    auto* g = new CAvGhost;
    ListLinkConstruct(&g->link, kGhostLink);
    g->AddRef();  // the live list's
    g->flags = flags;
    g->model = model;
    g->position = position;
    g->serial = ++s_serial;
    *handle = HandleCreate(g, "HGhost", kAvGhostHandleKey, nullptr, nullptr);
    s_shutDown = false;
    ListInsert(&s_live, g, kListBefore, nullptr);
    AvGhostPlay(*handle, sequence, duration);
    return g;
}

// Drops the live list's reference; the record is freed here unless a handle still holds one.
void Release(CAvGhost* g) {
    ListUnlinkElement(&s_dying, g);
    g->Release();
}

}  // namespace

// The ghost owns the model created here on layer 2; with the 10 flag the model is created with 10
// instead of 2.
HGhost AvGhostCreateFromFile(const wchar_t* name, uint32_t sequence, float duration, Vec3 position, uint32_t flags) {
    ASSERT(name);
    if (!(flags & kAvGhostNoPreload) && !AvModelFilePreloaded(name))
        return nullptr;
    HModel model = ModelCreate(name, position, (flags & kAvGhostModelFlags10) ? 10 : 2, nullptr);
    ASSERT(model);
    ModelSetLayer(model, 2);
    HGhost h;
    Make(model, sequence, duration, position, flags, &h);
    return h;
}

// The ghost takes a duplicate of the model; the caller keeps its own handle.
HGhost AvGhostCreateFromModel(HModel model, uint32_t sequence, float duration, Vec3 position, uint32_t flags) {
    ASSERT(model);
    HGhost h;
    Make(HandleDuplicate(model), sequence, duration, position, flags, &h);
    return h;
}

// Moves the caller's own model to the agent's centre, or to the origin when the agent has no view,
// before the ghost takes a duplicate.
HGhost AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, AgentId agent, uint32_t flags) {
    ASSERT(model);
    Vec3 at{0, 0, 0};
    if (IAgentView* view = AvGetView(agent))
        at = ViewCentre(view, flags);
    ModelSetTranslation(model, at);
    HGhost h;
    Make(HandleDuplicate(model), sequence, duration, at, flags, &h);
    return h;
}

// From now on each update moves the ghost with its owner; a surface ghost also enters the agent
// table once per call.
void AvGhostFollow(HGhost ghost, AgentId owner) {
    CAvGhost* g = Of(ghost);
    if (g->ended)
        return;
    g->owner = owner;
    g->linkKey = g->model ? ModelGetLinkKey(g->model) : 0;
    g->flags |= kAvGhostFollow | kAvGhostMoved;
    if (g->flags & kAvGhostSurface)
        s_agentGhosts.Add({owner, g});
}

// The beam is drawn only for a ghost that also follows, since the update handles beams inside the
// follow step.
void AvGhostBeam(HGhost ghost, AgentId target) {
    CAvGhost* g = Of(ghost);
    g->target = target;
    g->flags |= kAvGhostBeam | kAvGhostMoved;
}

// Example: a ghost at (0,0) and a target at (3,4) give the facing (0.6,0.8) on the next update; a
// target on the same spot gives (0,0), which is replaced by (1,0).
void AvGhostFaceTarget(HGhost ghost, AgentId target) {
    CAvGhost* g = Of(ghost);
    g->target = target;
    g->flags |= kAvGhostFaceTarget | kAvGhostMoved;
}

void AvGhostSetFacing(HGhost ghost, Vec2 facing) {
    CAvGhost* g = Of(ghost);
    g->facing = facing;
    g->flags |= kAvGhostMoved;
}

void AvGhostSetScale(HGhost ghost, float scale) {
    CAvGhost* g = Of(ghost);
    if (scale != 0 && g->model)
        ModelSetScale(g->model, scale);
}

// Adjusts the model's first texture by the team's five tint values, then closes the texture handle
// it got.
void AvGhostTint(HGhost ghost, uint32_t team) {
    CAvGhost* g = Of(ghost);
    if (!g->model)
        return;
    HGrTexture own = nullptr;
    ModelGetTexture(g->model, 0, &own, nullptr);
    if (!own)
        return;
    const float* t = ConstColorTeamTint(team)->t;
    GrTextureAdjustColor(own, t[0], t[1], t[2], t[3], t[4]);
    HandleClose(own);
}

// Plays the first row of the sequence, or row 0 when the model has no rows for it. A duration of 0
// takes the row's own length and clamps at its end; infinity schedules no trigger, so the ghost
// lasts until it is ended; a negative duration fires at once.
void AvGhostPlay(HGhost ghost, uint32_t sequence, float duration) {
    CAvGhost* g = Of(ghost);
    if (g->ended)
        return;
    uint32_t count = 0, first = 0;
    ModelGetSequence(g->model, sequence, &count, &first);
    const uint32_t row = count ? first : 0;
    uint8_t playFlags = kModelPlayCut;
    if (duration == 0) {
        uint32_t info[3] = {};
        ModelGetSequenceInfo(g->model, row, info);
        // Example: info[1] holding the bits of 1.5f makes the trigger fire after 1.5 seconds.
        duration = std::bit_cast<float>(info[1]);
        playFlags = kModelPlayCut | kModelPlayClamp;
    }
    ModelPlaySequence(g->model, row, playFlags);
    if (!std::isinf(duration))
        Schedule(g, kAvGhostTrigDurationOver, std::max(duration, 0.0f));
}

void AvGhostPlaySequence(HGhost ghost, uint32_t id) {
    CAvGhost* g = Of(ghost);
    if (g->model)
        ModelPlaySequenceId(g->model, id, 0);
}

// Leaves the agent table now, so AvGhostOfAgent stops finding it, but the end callback and the
// emitter wait still run when the time is up.
void AvGhostEndAfter(HGhost ghost, float seconds) {
    CAvGhost* g = Of(ghost);
    if (g->ended)
        return;
    if (g->flags & kAvGhostSurface)
        LeaveAgentTable(g);
    Schedule(g, kAvGhostTrigDurationOver, std::max(seconds, 0.0f));
}

// Immediate end: no end callback and no emitter wait.
void AvGhostEnd(HGhost ghost) { End(Of(ghost)); }

void AvGhostSetEndCallback(HGhost ghost, EndCallback callback) { Of(ghost)->onEnd = callback; }

// Returns a new handle to the first entry for the agent, or null when there is none.
HGhost AvGhostOfAgent(AgentId agent) {
    for (const AgentGhost& e : s_agentGhosts)
        if (e.agent == agent)
            return HandleCreate(e.ghost, "HGhost", kAvGhostHandleKey, nullptr, nullptr);
    return nullptr;
}

bool AvGhostIsLive(HGhost ghost) { return !Of(ghost)->ended; }
HModel AvGhostGetModel(HGhost ghost) { return Of(ghost)->model; }
uint32_t AvGhostGetFlags(HGhost ghost) { return Of(ghost)->flags; }
Vec3 AvGhostGetPosition(HGhost ghost) { return Of(ghost)->position; }
Vec2 AvGhostGetFacing(HGhost ghost) { return Of(ghost)->facing; }

// First frees the ghosts that ended since the last call, then places each live ghost and appends
// its model's handles to list; returns true only if something was appended.
bool AvGhostUpdateAll(Array<HHandle>* list, float dt) {
    ASSERT(list);
    // Release waits until here, so a record ended inside a trigger or callback stays valid until
    // that call has returned.
    while (auto* g = ListFirstAs<CAvGhost>(&s_dying))
        Release(g);
    const uint32_t before = list->Count();
    for (auto* g = ListFirstAs<CAvGhost>(&s_live); g; g = ListNextAs(&s_live, g)) {
        if (g->flags & kAvGhostFollow) {
            IAgentView* owner = AvGetView(g->owner);
            // The owner's view is gone (or not yet made): the ghost waits
            // where it was, neither advanced nor drawn; its clock runs on.
            if (!owner)
                continue;
            g->flags |= kAvGhostMoved;
            IAgentView* target = (g->flags & kAvGhostBeam) ? AvGetView(g->target) : nullptr;
            // When both ends are drawn, colour params 1 and 2 carry the two end points and the
            // ghost sits at the owner; otherwise it sits at the owner's link point if there is
            // one, else at the centre.
            if ((g->flags & kAvGhostBeam) && Drawn(owner) && Drawn(target)) {
                const Vec3 a = BeamEnd(owner, g->linkKey), b = BeamEnd(target, g->linkKey);
                const float one[4] = {a.x, a.y, a.z, 0}, two[4] = {b.x, b.y, b.z, 0};
                ModelSetColorParam(g->model, 1, one);
                ModelSetColorParam(g->model, 2, two);
                g->position = owner->position;
            } else if (!(g->linkKey && Drawn(owner) && AvUtilGetLinkPoint(owner->model, g->linkKey, &g->position))) {
                g->position = ViewCentre(owner, g->flags);
            }
            // A surface ghost keeps its x and y but sits half a unit below the water or surface
            // level.
            if (g->flags & kAvGhostSurface)
                g->position.z = SurfaceLevel() - 0.5f;
        }
        // Facing the target wins over the owner's facing; when the target has no view, the facing
        // stays but the model is still repositioned.
        if (g->flags & kAvGhostFaceTarget) {
            if (IAgentView* target = AvGetView(g->target)) {
                const float dx = target->position.x - g->position.x, dy = target->position.y - g->position.y;
                const float length = std::sqrt(dx * dx + dy * dy);
                g->facing = length > 0 ? Vec2{dx / length, dy / length} : Vec2{0, 0};
            }
            g->flags |= kAvGhostMoved;
        } else if (g->flags & kAvGhostFollow) {
            // The owner's view exists here, because a follower without one was skipped above.
            g->facing = AvGetView(g->owner)->facing;
            g->flags |= kAvGhostMoved;
        }
        if (g->facing.x == 0 && g->facing.y == 0)
            g->facing = {1.0f, 0.0f};
        if (g->flags & kAvGhostMoved)
            ModelSetPosition(g->model, g->position, {g->facing.x, g->facing.y, 0});
        const uint32_t first = list->Count();
        // Handles appended from first onward are duplicated, so the list keeps a reference apart
        // from the ghost's.
        ModelUpdateAnimation(g->model, list, dt, g->flags & kAvGhostEnding);
        // The frame's list holds a reference of its own to every model.
        for (uint32_t i = first; i < list->Count(); ++i)
            (*list)[i] = HandleDuplicate((*list)[i]);
        // A ghost that neither follows nor faces a target is repositioned only after a call such
        // as AvGhostSetFacing sets it moved again.
        g->flags &= ~kAvGhostMoved;
    }
    return list->Count() > before;
}

namespace {
void MarkerCloseAll();
}  // namespace

// Ends every live ghost without callbacks and releases them all. The pool is freed now if no
// handle holds a record, otherwise when the last record goes.
void AvGhostShutdown() {
    // Closing the markers' handles first means they no longer hold records when the count is
    // checked below.
    MarkerCloseAll();
    while (auto* g = ListFirstAs<CAvGhost>(&s_live))
        End(g);
    while (auto* g = ListFirstAs<CAvGhost>(&s_dying))
        Release(g);
    s_agentGhosts.Free();
    s_shutDown = true;
    if (s_records == 0)
        PoolFreeAll(&s_pool);
}

// Ghosts in their ending phase still count.
uint32_t AvGhostLiveCount() {
    uint32_t n = 0;
    for (auto* g = ListFirstAs<CAvGhost>(&s_live); g; g = ListNextAs(&s_live, g))
        ++n;
    return n;
}

// ---- The ground markers' ghosts ---------------------------------------------------
// The move marker and the flags keep one handle per ghost and want to hear,
// with that handle, when its time is over. The ghosts' own end callback gets
// a fresh handle, so the markers' callbacks are kept here by record.

namespace {

struct MarkerGhost {
    CAvGhost* ghost;
    HGhost held;  // the marker's handle, closed here
    void (*onEnd)(HHandle ghost);
};
Array<MarkerGhost> s_markerGhosts{9};

int32_t MarkerIndex(CAvGhost* g) {
    for (uint32_t i = 0; i < s_markerGhosts.Count(); ++i)
        if (s_markerGhosts[i].ghost == g)
            return int32_t(i);
    return -1;
}

// Places the file's model on the ground under at when a map is loaded, and at altitude 0
// otherwise. The returned handle is the one kept as held and closed in this file. It is null when
// the file is not preloaded, and then nothing is recorded.
HHandle MarkerCreate(uint32_t file, const AgPos& at, float seconds) {
    wchar_t name[260];
    AvModelFileName(file, name);
    float altitude = 0;
    float normal[3] = {0, 0, -1};
    if (MapIsLoaded())
        MapQueryAltitude(MapPlanePos{at.x, at.y, at.plane, nullptr}, &altitude, 0, normal);
    HGhost h = AvGhostCreateFromFile(name, 0, seconds, {at.x, at.y, altitude}, 0);
    if (h)
        s_markerGhosts.Add({Of(h), h, nullptr});
    return h;
}

// The end callback of marker ghosts: it passes the marker its own held handle, then closes that
// handle.
void MarkerEnded(HGhost fresh, CTrigger*) {
    const int32_t i = MarkerIndex(Of(fresh));
    if (i < 0)
        return;
    // Copied and removed before the call, so a MarkerEnd made inside the callback finds no entry
    // and the close below happens only once; an Add made there cannot move the entry being read.
    const MarkerGhost m = s_markerGhosts[uint32_t(i)];
    s_markerGhosts.RemoveAt(uint32_t(i));
    if (m.onEnd)
        m.onEnd(m.held);
    HandleClose(m.held);
}

// Routes the ghost's end through MarkerEnded, which hands onEnd the marker's held handle.
void MarkerSetEndCallback(HHandle ghost, void (*onEnd)(HHandle ghost)) {
    const int32_t i = MarkerIndex(Of(ghost));
    ASSERT(i >= 0);  // only ghosts the markers made
    s_markerGhosts[uint32_t(i)].onEnd = onEnd;
    Of(ghost)->onEnd = MarkerEnded;
}

// For a marker's ghost, this also drops the entry and closes the handle, so the caller's handle is
// gone afterwards.
void MarkerEnd(HHandle ghost) {
    const int32_t i = MarkerIndex(Of(ghost));
    AvGhostEnd(ghost);
    if (i >= 0) {
        s_markerGhosts.RemoveAt(uint32_t(i));
        HandleClose(ghost);
    }
}

// Only reads the file ahead; the preload result is ignored.
void MarkerReadAhead(uint32_t file) {
    wchar_t name[260];
    AvModelFileName(file, name);
    AvModelFilePreloaded(name);
}

// The ghosts' shutdown ends the markers' ghosts too; their handles go with
// them (the markers' own shutdown only forgets theirs).
void MarkerCloseAll() {
    // Only the handles close here; AvGhostShutdown ends the ghosts afterwards.
    for (const MarkerGhost& m : s_markerGhosts)
        HandleClose(m.held);
    s_markerGhosts.Free();
}

}  // namespace

// ---- Place among the views' modules ------------------------------------------------

namespace {
void DrawGhosts(float dt, Array<HHandle>* list) { AvGhostUpdateAll(list, dt); }
}  // namespace

// Fills the marker and character ghost hooks only where they are still unset, so a second call or
// an earlier registration keeps what is already there.
void AvGhostPlugIn() {
    AvSetDrawStep(kAvDrawGhosts, DrawGhosts);
    AvSetShutdownStep(kAvShutdownGhosts, AvGhostShutdown);
    AvMarkerGhostOps& markers = AvMarkerGetGhostOps();
    if (!markers.create)
        markers = {MarkerCreate, MarkerSetEndCallback, MarkerEnd, MarkerReadAhead};
    AvCharPlugins& p = AvCharGetPlugins();
    if (!p.ghostOfAgent)
        p.ghostOfAgent = AvGhostOfAgent;
    if (!p.ghostEnd)
        p.ghostEnd = AvGhostEnd;
    if (!p.ghostEndAfter)
        p.ghostEndAfter = AvGhostEndAfter;
    if (!p.ghostSetSequence)
        p.ghostSetSequence = AvGhostPlaySequence;
}
