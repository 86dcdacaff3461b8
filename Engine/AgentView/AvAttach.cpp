/*
 * Keeps the models attached to a character view's body and the one-shot effect ghosts requested
 * for it, each kind of record in its own pool. An attachment is a record in the view's attachments
 * list holding one or two models linked to the body. Detaching either frees a record at once or
 * marks it fading and starts a kAvTrigDetachFaded trigger carrying its type and key, the pair
 * AvCharDetachFaded matches on. A ghost request whose file is preloaded is realised at once; any
 * other is copied into one waiting list shared by all views and retried on the time step
 * AvAttachPlugIn registers, which also fills the plugin table's empty entries.
 */
#include "AvAttach.h"
#include "AvGhost.h"
#include "AvManager.h"
#include "ConstEffect.h"
#include "EdError.h"
#include "Log.h"
#include "MdlFrame.h"
#include "Pool.h"
#include <algorithm>
#include <new>

using LinkObject = IAgentView::LinkObject;

// ---- Attached models ------------------------------------------------------------

namespace {

// The records live as long as their views, which the manager removes
// after the views' other modules have shut down: each pool goes when its
// last record does.
Pool s_linkPool;
// Live attachment records across all views; when it drops to 0 the whole pool is released.
uint32_t s_links = 0;

// Where each attachment type sits on the body; 0 takes the attached
// model's own link key. Types 5 and 7 carry two models.
struct TypeRow {
    // Body link keys for the first and second model; kOwnKey asks for the attached model's own
    // key.
    uint32_t keys[2];
    // How many models the type makes; the 0 of row 4 makes AvCharAttach's assertion reject that
    // type.
    uint32_t models;
};
constexpr uint32_t kOwnKey = 0;
constexpr TypeRow kTypes[kAvAttachTypes] = {
    {{0x5F19EA9B, 0}, 1},          // 0 activation glow
    {{kOwnKey, 0}, 1},             // 1 aura, profession mark
    {{39456, 0}, 1},               // 2 player marker
    {{kAvAttachDefaultKey, 0}, 1},  // 3 attention marker
    {{0, 0}, 0},                   // 4 unused
    {{154318968, 1595533979}, 2},  // 5 death effect
    {{kOwnKey, 0}, 1},             // 6 state-bit model
    {{154318968, 1595533979}, 2},  // 7 two-handed display
    {{0x932B878, 0}, 1},           // 8 off hand, carried object
    {{0x5F19EA9B, 0}, 1},          // 9 main hand, carried object
    {{2810767, 0}, 1},             // 10 carried object
};

// A key the body does not list stands for its centre.
uint32_t BodyKey(HModel body, uint32_t key) {
    // Key 0 skips the body query and goes straight to the centre key.
    if (!key)
        return kAvAttachDefaultKey;
    Array<uint32_t> keys{16};
    ModelGetLinkKeys(body, &keys);
    for (uint32_t k : keys)
        if (k == key)
            return key;
    return kAvAttachDefaultKey;
}

// Unlinks from the body only while the view still has a model, but always closes each handle;
// slots left null by a one-model type are skipped.
void Free(AvCharView* v, LinkObject* o) {
    for (uint32_t i = 0; i < 2; ++i) {
        if (!o->models[i])
            continue;
        if (v->model)
            ModelUnlinkModel(v->model, o->linkKeys[i], o->models[i]);
        HandleClose(o->models[i]);
    }
    ListUnlinkElement(&v->attachments, o);
    o->~LinkObject();
    PoolFree(&s_linkPool, o);
    if (--s_links == 0)
        PoolFreeAll(&s_linkPool);
}

// The longest time any of its models still runs once asked to end.
float EndingTime(const LinkObject* o) {
    // A record with no models gives 0, so End frees it at once.
    float longest = 0;
    for (HModel m : o->models)
        if (m)
            longest = std::max(longest, AvModelStop(m, 0));
    return longest;
}

// One pass over the list as it stands: what is appended meanwhile (a
// trigger's receiver attaching) is not visited.
template <class Match>
void End(AvCharView* v, bool immediately, Match match) {
    // The tail is taken before the loop, so records appended while matches are freed or triggers
    // started stop the walk at the old tail instead of being visited.
    LinkObject* last = ListLastAs<LinkObject>(&v->attachments);
    for (auto* o = ListFirstAs<LinkObject>(&v->attachments); o;) {
        // Decided before Free, because the record may be gone once the match is handled.
        const bool final = o == last;
        // Taken before Free unlinks the record, which would leave no way to reach its successor.
        auto* next = ListNextAs(&v->attachments, o);
        if (match(o)) {
            const float t = immediately ? 0.0f : EndingTime(o);
            if (t > 0) {
                // A record that is already fading keeps its first trigger; a second trigger for it
                // is never started.
                if (!o->fading) {
                    o->fading = 1;
                    AvCharStartTrigger(v, t, kAvTrigDetachFaded, o->type, o->key);
                }
            } else {
                Free(v, o);
            }
        }
        if (final)
            break;
        o = next;
    }
}

}  // namespace

// Nothing is made for a dead view or one without a body model, and nothing for a file not yet
// preloaded unless kAvAttachNoPreload is set.
void AvCharAttach(AvCharView* v, uint32_t type, uint32_t key, uint32_t file, float scale, uint32_t flags) {
    ASSERT(v && type < kAvAttachTypes && kTypes[type].models);
    if ((v->charFlags & kAvCharDead) || !v->model)
        return;
    wchar_t name[260];
    AvModelFileName(file, name);
    if (!(flags & kAvAttachNoPreload) && !AvModelFilePreloaded(name))
        return;
    if ((flags & kAvAttachOnce) && AvCharFindAttachment(v, type, key))
        return;
    // A body drawn at a scale of its own carries its attachments at it.
    const float bodyScale = ModelGetAnimScale(v->model);
    // Example: a body at scale 1.2 makes the attachment 1.2 whatever the caller passed; a body at
    // 1.0 keeps the caller's scale, and 0 or 1 then leaves the model unscaled.
    if (bodyScale != 1.0f)
        scale = bodyScale;
    // Zero-initialised, so fading starts at 0 and the second model slot stays null for one-model
    // types, which Free and EndingTime rely on.
    auto* o = new (PoolAlloc(&s_linkPool, sizeof(LinkObject), "IAgentView::LinkObject")) LinkObject{};
    ++s_links;
    ListLinkConstruct(&o->link, 0);
    o->type = type;
    o->key = key;
    ListInsert(&v->attachments, o, kListBefore, nullptr);
    for (uint32_t i = 0; i < kTypes[type].models; ++i) {
        HModel m = ModelCreate(name, {0, 0, 0}, 2, nullptr);
        if (scale != 0 && scale != 1.0f)
            ModelSetScale(m, scale);
        ModelSetLayer(m, 2);
        // Example: type 2 asks for 39456; if the body does not list it, BodyKey returns
        // kAvAttachDefaultKey (36543), and that key is stored so Free unlinks from the same point.
        const uint32_t wanted = kTypes[type].keys[i] == kOwnKey ? ModelGetLinkKey(m) : kTypes[type].keys[i];
        o->linkKeys[i] = BodyKey(v->model, wanted);
        o->models[i] = m;
        ModelLinkModel(v->model, o->linkKeys[i], m, kModelLinkOwnAlpha);
    }
}

void AvCharDetach(AvCharView* v, uint32_t type, uint32_t key) {
    ASSERT(v);
    // Fading records are excluded, so a second detach of the same pair does nothing while the
    // first ending plays.
    End(v, false, [&](const LinkObject* o) { return o->type == type && o->key == key && !o->fading; });
}

void AvCharDetachAll(AvCharView* v, bool immediately, uint32_t keepType) {
    ASSERT(v);
    // No fading check here: with immediately set, fading records are freed too; without it they
    // keep their running trigger.
    End(v, immediately, [&](const LinkObject* o) { return o->type != keepType; });
}

// Every fading record of the pair goes, so if two were fading, the first trigger to fire frees
// both.
void AvCharDetachFaded(AvCharView* v, uint32_t type, uint32_t key) {
    ASSERT(v);
    for (auto* o = ListFirstAs<LinkObject>(&v->attachments); o;) {
        auto* next = ListNextAs(&v->attachments, o);
        if (o->fading && o->type == type && o->key == key)
            Free(v, o);
        o = next;
    }
}

// Returns the first match in list order; fading records are invisible here, as they are to
// kAvAttachOnce.
const LinkObject* AvCharFindAttachment(const AvCharView* v, uint32_t type, uint32_t key) {
    ASSERT(v);
    for (auto* o = ListFirstAs<LinkObject>(&v->attachments); o; o = ListNextAs(&v->attachments, o))
        if (o->type == type && o->key == key && !o->fading)
            return o;
    return nullptr;
}

uint32_t AvCharAttachmentCount(const AvCharView* v, uint32_t type) {
    ASSERT(v);
    uint32_t n = 0;
    for (auto* o = ListFirstAs<LinkObject>(&v->attachments); o; o = ListNextAs(&v->attachments, o))
        n += o->type == type;
    return n;
}

// ---- Ghost requests -------------------------------------------------------------

struct IAgentView::PendingGhost {
    ListLink link;
    AvCharGhostRequest request;
};

namespace {

using PendingGhost = IAgentView::PendingGhost;
Pool s_ghostPool;
uint32_t s_ghosts = 0;
// One list for the requests of every view, tied to their owner only through request.owner.
List s_waiting{0};

// A model that declares a link key of this value is linked twice: a copy
// at the second hand's key and itself at the off hand's.
constexpr uint32_t kBothHandsKey = 0x1D0CF4FE;
constexpr uint32_t kDataBeam = 0x200;     // model data flag: a beam, or a direct link
constexpr uint32_t kEffectFollow = 0x10;  // effect flags of the ghost model
constexpr uint32_t kEffectTarget = 0x20;

void Realise(const AvCharGhostRequest& r) {
    ASSERT(r.owner);
    wchar_t name[260];
    AvModelFileName(r.file, name);
    // Model flag 2 is always added, and 8 when ghost flag 0x4 is set, on top of the request's own.
    const uint32_t modelFlags = r.modelFlags | 2 | ((r.ghostFlags & 0x4) ? 8 : 0);
    HModel model = ModelCreate(name, r.position, modelFlags, nullptr);
    ModelSetLayer(model, 2);
    const uint32_t key = ModelGetLinkKey(model);
    const uint32_t data = ModelGetDataFlags(model);
    HModel body = r.owner->model;
    // Mode bit 0 links the model straight to the body when it names a link key, is not a beam and
    // the owner has a body; otherwise it falls through to a ghost.
    if ((r.mode & 1) && key && !(data & kDataBeam) && body) {
        if (key == kBothHandsKey) {
            HModel copy = ModelCreate(name, r.position, modelFlags, nullptr);
            ModelSetLayer(copy, 2);
            ModelLinkModel(body, 1595533979, copy, kModelLinkUntilDone | kModelLinkOwnAlpha);
            // The body link was made with kModelLinkUntilDone before the handle is closed here.
            HandleClose(copy);
            ModelLinkModel(body, 0x932B878, model, kModelLinkUntilDone | kModelLinkOwnAlpha);
        } else {
            ModelLinkModel(body, key, model, kModelLinkUntilDone | kModelLinkOwnAlpha);
        }
        HandleClose(model);
        return;
    }
    const uint32_t ghostFlags = r.ghostFlags | kAvGhostNoPreload;
    HGhost g;
    if (r.mode & 8) {
        g = AvGhostCreateFromModel(model, r.sequence, r.duration, r.position, ghostFlags);
    } else {
        g = AvGhostCreateAtAgent(model, r.sequence, r.duration, r.owner->agentId, ghostFlags);
        const uint32_t effect = ModelGetAnimFlags(model);
        // Following the owner is chosen by any of mode bit 2, ghost flag 0x8, the model's follow
        // flag or being a beam.
        if ((r.mode & 4) || (r.ghostFlags & 0x8) || (effect & kEffectFollow) || (data & kDataBeam))
            AvGhostFollow(g, r.owner->agentId);
        // The second agent is used only while it still has a view; a beam takes precedence over
        // facing the target.
        if (r.second && AvGetView(r.second)) {
            if (data & kDataBeam)
                AvGhostBeam(g, r.second);
            else if (effect & kEffectTarget)
                AvGhostFaceTarget(g, r.second);
        }
    }
    // A ghost that cannot be made would be our own mistake.
    ASSERT(g);
    if (r.tint)
        AvGhostTint(g, r.tint);
    if (r.mode & 2)
        AvGhostSetScale(g, r.owner->PickRadius() / 14.0f);
    HandleClose(g);
    HandleClose(model);
}

void Forget(PendingGhost* p) {
    ListUnlinkElement(&s_waiting, p);
    p->~PendingGhost();
    PoolFree(&s_ghostPool, p);
    if (--s_ghosts == 0)
        PoolFreeAll(&s_ghostPool);
}

}  // namespace

void AvCharSubmitGhost(const AvCharGhostRequest& r) {
    ASSERT(r.owner && r.file);
    wchar_t name[260];
    AvModelFileName(r.file, name);
    if (AvModelFilePreloaded(name)) {
        Realise(r);
        return;
    }
    // The request is copied into the record, so the caller's may go.
    auto* p = new (PoolAlloc(&s_ghostPool, sizeof(PendingGhost), "IAgentView::PendingGhost")) PendingGhost{};
    ++s_ghosts;
    ListLinkConstruct(&p->link, 0);
    p->request = r;
    ListInsert(&s_waiting, p, kListBefore, nullptr);
}

void AvCharRequestEffectGhost(AvCharView* v, uint32_t file, AgentId second) {
    ASSERT(v);
    AvCharGhostRequest r{};
    r.owner = v;
    r.file = file;
    r.mode = 1;
    // Realise adds model flag 2 itself, so only the observed bit 8 is chosen here.
    r.modelFlags = (v->charFlags & kAvCharObserved) ? 8 : 0;
    r.second = second;
    AvCharSubmitGhost(r);
}

void AvCharRequestKeyedGhost(AvCharView* v, uint32_t file, AgentId second, uint32_t sequence, float duration,
                             uint32_t ghostFlags) {
    ASSERT(v);
    AvCharGhostRequest r{};
    r.owner = v;
    r.file = file;
    r.sequence = sequence;
    r.duration = duration;
    r.ghostFlags = ghostFlags;
    // Mode stays 0, so Realise makes a ghost at the owner's agent rather than a body link.
    r.modelFlags = (v->charFlags & kAvCharObserved) ? 10 : 2;
    r.second = second;
    AvCharSubmitGhost(r);
}

void AvCharRetryGhosts() {
    for (auto* p = ListFirstAs<PendingGhost>(&s_waiting); p;) {
        auto* next = ListNextAs(&s_waiting, p);
        wchar_t name[260];
        AvModelFileName(p->request.file, name);
        if (AvModelFilePreloaded(name)) {
            // Copied before Forget destroys the record it lives in.
            const AvCharGhostRequest r = p->request;
            Forget(p);
            Realise(r);
        }
        p = next;
    }
}

void AvCharDropGhostRequests(AvCharView* v) {
    ASSERT(v);
    for (auto* p = ListFirstAs<PendingGhost>(&s_waiting); p;) {
        auto* next = ListNextAs(&s_waiting, p);
        // The agentId check keeps a view with agent 0 from dropping every request whose second
        // agent is 0.
        if (p->request.owner == v || (v->agentId && p->request.second == v->agentId))
            Forget(p);
        p = next;
    }
}

uint32_t AvCharWaitingGhostCount() {
    uint32_t n = 0;
    for (auto* p = ListFirstAs<PendingGhost>(&s_waiting); p; p = ListNextAs(&s_waiting, p))
        ++n;
    return n;
}

void AvCharFreeGhostRequests() {
    while (auto* p = ListFirstAs<PendingGhost>(&s_waiting))
        Forget(p);
}

// ---- Effect files -----------------------------------------------------------------

uint32_t AvCharEffectFile(uint32_t effect) {
    // The id comes from the server; the table asserts past its rows.
    if (effect >= kConstEffectCount) {
        // Logged at level 2 and answered with 0, which callers take as no file.
        LogPrintfA(2, "AvCharEffectFile(): effect %u is past the %u effects", effect, kConstEffectCount);
        return 0;
    }
    const ConstEffect::CEffect* e = ConstEffectGet(effect);
    const uint32_t type = AvMapGetType();
    // Map types 5 and 6 use the alternate file only when it is nonzero; otherwise every map falls
    // back to fileId.
    if ((type == 5 || type == 6) && e->altFileId)
        return e->altFileId;
    return e->fileId;
}

// ---- Place among the views' modules ---------------------------------------------

namespace {
void RetryStep(float) { AvCharRetryGhosts(); }
}  // namespace

// Only empty entries are filled, so functions placed in the table before this call are kept.
void AvAttachPlugIn() {
    AvSetTimeStep(kAvTimeGhostRetry, RetryStep);
    AvCharPlugins& p = AvCharGetPlugins();
    if (!p.attach)
        p.attach = AvCharAttach;
    if (!p.detach)
        p.detach = AvCharDetach;
    if (!p.detachAll)
        p.detachAll = AvCharDetachAll;
    if (!p.requestGhost)
        p.requestGhost = AvCharSubmitGhost;
    if (!p.dropGhostRequests)
        p.dropGhostRequests = AvCharDropGhostRequests;
    if (!p.effectFile)
        p.effectFile = AvCharEffectFile;
}
