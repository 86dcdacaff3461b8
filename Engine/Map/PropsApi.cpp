/*
 * Keeps a map's props: the context, each prop's record and the model record it shares with other
 * props of the same model name, interned by case-insensitive name. Props are added without models;
 * tints, texture callbacks, sequences and the debug mode are stored on the prop and applied at
 * once when it has a model, or else by PropsCreateModel when the model is made. Tints and
 * callbacks are interned in context arrays whose entry 0 means none, and props hold 16-bit indices
 * into them. Every model-layer call goes through the s_ops table, which PropsGetModelOps hands out
 * so tests can swap entries.
 */
#include "GrModel.h"
#include "GrTex2d.h"
#include "Log.h"
#include "Map.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "Mem.h"
#include "PostProc.h"
#include "PropsLocal.h"
#include "Str.h"
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

// The props context: prop records and their shared model records, the
// keys, tints and texture callbacks, model creation and the debug views.

static float s_rangeFactor = 1;

// ---- The model layer ----

static Vec3 V(const float p[3]) {
    return {p[0], p[1], p[2]};
}

// Aggregate-initialised, so the entries must follow PropsModelOps member order exactly. The
// lambdas adapt signatures: sequence flags are cut to 8 bits, and the colour mode is passed as a
// float.
static PropsModelOps s_ops = {
    [](const wchar_t* name, const float position[3], uint32_t flags, const HGrTexture textures[6]) {
        return ModelCreate(name, V(position), flags, textures);
    },
    [](HHandle handle) { HandleCloseIfSet(handle); },
    [](HModel model, const float position[3], const float forward[3], const float up[3]) {
        ModelSetPositionEx(model, V(position), V(forward), V(up));
    },
    ModelSetScale,
    ModelSetLayer,
    [](HModel model, uint32_t id, uint32_t flags) { ModelPlaySequenceId(model, id, uint8_t(flags)); },
    ModelSetDistanceLimit,
    ModelSetAlpha,
    [](HModel model, float* radius, float* top, float* bottom) { ModelGetBoundsInfo(model, 0, radius, top, bottom); },
    ModelGetDataFlags,
    [](HModel model, float step, uint32_t mode, Array<HGrModel>* out) { ModelUpdateAnimation(model, out, step, mode); },
    ModelSetOverlay,
    ModelSetMaterialMode,
    [](HModel model, uint32_t slot) {
        // Starts null so the answer is null unless ModelGetTexture stores a texture.
        HGrTexture texture = nullptr;
        ModelGetTexture(model, slot, &texture, nullptr);
        return texture;
    },
    [](HModel model, uint32_t slot) {
        ModelRestoreSlotTexture(model, slot);
        // Answers 1 whatever the restore did, so PropsRestoreTexture reports 1 for any prop that
        // has a model.
        return uint32_t(1);
    },
    ModelSetSlotTexture,
    [](HGrTexture texture, uint32_t mode, const float p[4]) {
        GrTextureAdjustColor(texture, float(mode), p[0], p[1], p[2], p[3]);
    },
    [](const wchar_t* name) { return GrTextureLoad(name, 0); },
    []() { return PostProcIsInitialised() ? PostProcGetTarget(3) : HGrTexture(nullptr); },
    [](const float position[3]) { return MapIsLoaded() ? MapGetCubeMap(position) : HGrTexture(nullptr); },
    [](HModel model, const float point[3], uint32_t collision, float radius, float* altitude) {
        return ModelQueryHeight(model, V(point), collision, radius, altitude);
    },
    [](HModel model, const float origin[3], const float direction[3], float* distance, uint32_t* set) {
        return ModelIntersectRay(model, V(origin), V(direction), 0, distance, set);
    },
    [](HGrModel part, const float origin[3], const float direction[3], float* distance) {
        return GrModelIntersect(part, V(origin), V(direction), 0, distance, 0);
    },
    [](HModel model, const float point[3], uint32_t collision, float radius, HGrGeoset* geoset, uint32_t* hash,
       uint32_t* changed) { ModelBuildCollisionGeoset(model, V(point), collision, radius, geoset, hash, changed); },
};

// The live table, not a copy: an entry changed here changes the calls of every context.
PropsModelOps* PropsGetModelOps() {
    return &s_ops;
}

// ---- The context ----

float PropsViewRangeLimit(float factor) {
    // Factor 0 counts as 1, giving 21504; 1.5 gives 32256; 2 would give 43008, which is capped to
    // 36864.
    if (factor == 0)
        factor = 1;
    return std::fmin(factor * 21504.0f, 36864.0f);
}

// Read only by PropsCreate, so contexts that already exist keep their view limit.
void PropsSetRangeFactor(float factor) {
    s_rangeFactor = factor;
}

PropsContext* PropsCreate(const float rect[4]) {
    ASSERT(rect);
    auto* context = new PropsContext;
    MemCopy(context->rect, rect, sizeof context->rect);
    context->viewRangeLimit = PropsViewRangeLimit(s_rangeFactor);
    context->keyHash.Init(HASH_OFFSET(PropKeyEntry, link));
    context->models.Init(HASH_OFFSET(PropModelRecord, link));
    // Index 0 of both arrays is a blank entry, so a prop's tint or callback of 0 means none and
    // real entries start at 1.
    context->tints.Add(PropTint{});  // entry 0 stands for none
    context->callbacks.Add(PropCallback{});
    CPartition* partition = &context->partition;
    PartitionConstruct(partition);
    // Tells the partition where each prop's own partition entry lies inside IProps::Prop.
    partition->entryOffset = uint32_t(offsetof(IProps::Prop, entry));
    partition->collectStamp = 0;
    PartitionSetup(partition, {rect[0], rect[1], rect[2], rect[3]}, kPropsCellSteps);
    partition->levelDifference = kPropsLevelDifference;
    // The view reach in cells, rounded up; with cells 1536 units wide (inverseSide 1/1536) and the
    // default limit 21504, that is 14 cells.
    partition->cellRadius = MathCeilU(partition->inverseSide * context->viewRangeLimit);
    return context;
}

// Models are closed and override names freed before the pool holding the props is released all at
// once; model records are freed last because the props point at them.
void PropsDestroy(PropsContext* context) {
    ASSERT(context);
    for (IProps::Prop* prop : context->props) {
        if (prop->model)
            s_ops.close(prop->model);
        MemFree(prop->overrideName);
        // The props were built with placement new in pool memory, so only their destructors run
        // here; PoolFreeAll returns the storage.
        prop->~Prop();
    }
    PartitionDestroy(&context->partition);
    PoolFreeAll(&context->pool);
    context->keyHash.Clear();
    // Always takes the first record, so removing it never disturbs the walk.
    while (PropModelRecord* record = context->models.First()) {
        context->models.Remove(record);
        MemFree(record->name);
        MemFree(record);
    }
    delete context;
}

// Names compare without case, so "Rock" and "ROCK" share one record. A new record is zero-filled:
// radius 0 and no bounds flags until the first model of that name is made.
static PropModelRecord* FindOrAddModel(PropsContext* context, const wchar_t* name) {
    const uint32_t hash = StrHashNoCaseW(name);
    PropModelRecord* record =
        context->models.Find(hash, [name](const PropModelRecord* r) { return !StrCompareNoCaseW(r->name, name); });
    if (record)
        return record;
    record = static_cast<PropModelRecord*>(MEM_ALLOC(sizeof(PropModelRecord), kMemZero));
    record->name = StrDupW(name);
    context->models.Insert(record, hash);
    return record;
}

IProps::Prop* PropsAddProp(PropsContext* context, uint32_t ordinal, const wchar_t* name, const float position[3],
                           const float up[3], const float forward[3], float scale, float radius, uint32_t flags) {
    ASSERT(context && name && position && up && forward);
    void* block = PoolAlloc(&context->pool, uint32_t(sizeof(IProps::Prop)), "IProps::Prop");
    // Value-initialised, so model, tint, callback and keyEntry start empty or zero.
    auto* prop = new (block) IProps::Prop{};
    prop->ordinal = ordinal;
    MemCopy(prop->position, position, sizeof prop->position);
    MemCopy(prop->up, up, sizeof prop->up);
    MemCopy(prop->forward, forward, sizeof prop->forward);
    prop->scale = scale;
    prop->modelRecord = FindOrAddModel(context, name);
    prop->flags = flags;
    prop->opacity = 1.0f;
    prop->fadeDelay = kPropsInitialDelay;
    // With no radius given, the model record's radius times scale is used once known (radius 150,
    // scale 2 gives 300); before any model of the name exists, 200.
    if (radius == 0)
        radius = prop->modelRecord->radius != 0 ? prop->modelRecord->radius * scale : 200.0f;
    context->props.Add(prop);
    // Always-drawn props go on their own list rather than into the partition; PropsCreateModel
    // later updates the circle with the true bounds.
    if (flags & kPropAlwaysDrawn)
        context->always.Add(prop);
    else
        PartitionUpdateCircle(&context->partition, prop, position[0], position[1], radius);
    return prop;
}

uint32_t PropsGetCount(const PropsContext* context) {
    ASSERT(context);
    return context->props.Count();
}

static IProps::Prop* PropAt(const PropsContext* context, uint32_t index) {
    // Every by-index call depends on this check; the index is the position in the order props were
    // added.
    ASSERT(context && index < context->props.Count());
    return context->props[index];
}

int32_t PropsFindByKey(const PropsContext* context, uint32_t key) {
    ASSERT(context);
    // With no buckets there are no keys, so the answer is -1 without a lookup.
    if (!HashBucketCount(&context->keyHash))
        return -1;
    const PropKeyEntry* entry =
        context->keyHash.Find(HashU32(key), [key](const PropKeyEntry* e) { return e->key == key; });
    // The entry holds the prop's index, not a pointer.
    return entry ? int32_t(entry->prop) : -1;
}

const wchar_t* PropsGetModelName(const PropsContext* context, uint32_t index) {
    const IProps::Prop* prop = PropAt(context, index);
    return prop->model ? prop->modelRecord->name : nullptr;
}

uint32_t PropsGetModelDataFlags(const PropsContext* context, uint32_t index) {
    const IProps::Prop* prop = PropAt(context, index);
    return prop->model ? s_ops.getDataFlags(prop->model) : 0;
}

HModel PropsGetModel(const PropsContext* context, uint32_t index) {
    const IProps::Prop* prop = PropAt(context, index);
    // Duplicated so the caller's close does not drop the prop's own handle.
    return prop->model ? HandleDuplicate(prop->model) : nullptr;
}

void PropsSetFade(PropsContext* context, uint32_t enable) {
    ASSERT(context);
    // Stored inverted: the context keeps a disabled flag.
    context->fadeDisabled = enable ? 0 : 1;
}

// ---- Textures: tints and callbacks ----

// The texture both steps work on: slot 2's, else slot 1's, each given back
// its file texture first. fromSlot2 tells which.
static HGrTexture TakeTexture(HModel model, uint32_t* fromSlot2) {
    // Slot 2 is tried first; only when it gives nothing is slot 1 tried, and fromSlot2 falls back
    // to 0. A slot's texture is restored after it is taken, and the caller closes the returned
    // handle.
    HGrTexture texture = s_ops.getTexture(model, 2);
    s_ops.restoreTexture(model, 2);
    *fromSlot2 = 1;
    if (!texture) {
        texture = s_ops.getTexture(model, 1);
        s_ops.restoreTexture(model, 1);
        *fromSlot2 = 0;
    }
    return texture;
}

void PropsTintStep(PropsContext* context, IProps::Prop* prop) {
    uint32_t fromSlot2 = 0;
    HGrTexture texture = TakeTexture(prop->model, &fromSlot2);
    if (!texture)
        return;
    // With tint 0 the texture is only restored and closed, which clears an earlier tint.
    if (prop->tint) {
        const PropTint& tint = context->tints[prop->tint];
        s_ops.adjustColor(texture, tint.mode, tint.parameters);
    }
    s_ops.close(texture);
}

void PropsCallbackStep(PropsContext* context, IProps::Prop* prop) {
    uint32_t fromSlot2 = 0;
    HGrTexture texture = TakeTexture(prop->model, &fromSlot2);
    if (!texture)
        return;
    // With callback 0 nothing is called, but the texture is still restored.
    if (prop->callback) {
        const PropCallback& entry = context->callbacks[prop->callback];
        entry.callback(texture, entry.user, fromSlot2);
    }
    s_ops.close(texture);
}

// Gives the float's raw bits for hashing; tints compare bitwise, so 0.0 and -0.0 make different
// entries.
static uint32_t Bits(float f) {
    uint32_t u;
    MemCopy(&u, &f, 4);
    return u;
}

void PropsSetTint(PropsContext* context, uint32_t index, uint32_t mode, const float parameters[4]) {
    ASSERT(parameters);
    IProps::Prop* prop = PropAt(context, index);
    uint32_t words[5] = {mode, Bits(parameters[0]), Bits(parameters[1]), Bits(parameters[2]), Bits(parameters[3])};
    // The XOR hash only filters; mode and the 16 parameter bytes decide a match.
    const uint32_t hash = words[0] ^ words[1] ^ words[2] ^ words[3] ^ words[4];
    uint32_t found = 0;
    // A linear search from entry 1; indices must fit the prop's 16-bit field, hence the assert.
    for (uint32_t i = 1; i < context->tints.Count() && !found; ++i) {
        const PropTint& t = context->tints[i];
        if (t.hash == hash && t.mode == mode && !memcmp(t.parameters, parameters, 16))
            found = i;
    }
    if (!found) {
        PropTint tint = {hash, mode, {parameters[0], parameters[1], parameters[2], parameters[3]}};
        found = context->tints.Count();
        ASSERT(found <= 0xFFFF);
        context->tints.Add(tint);
    }
    // The texture is re-tinted only when the index changes, so setting the same tint twice adjusts
    // it once.
    const bool changed = prop->tint != found;
    prop->tint = uint16_t(found);
    if (prop->model && changed)
        PropsTintStep(context, prop);
}

void PropsSetCallback(PropsContext* context, uint32_t index, uintptr_t user, PropsTextureCallback callback) {
    IProps::Prop* prop = PropAt(context, index);
    uint32_t found = 0;
    // Entries match on user alone: a later call with the same user but another callback reuses the
    // first callback. A user of 0 leaves found at 0, which clears the prop's callback.
    if (user) {
        for (uint32_t i = 1; i < context->callbacks.Count() && !found; ++i) {
            if (context->callbacks[i].user == user)
                found = i;
        }
        if (!found) {
            ASSERT(callback);
            found = context->callbacks.Count();
            ASSERT(found <= 0xFFFF);
            context->callbacks.Add({user, callback});
        }
    }
    prop->callback = uint16_t(found);
    // Unlike tints, this runs on every call while a model exists, so the callback fires again even
    // when unchanged.
    if (prop->model)
        PropsCallbackStep(context, prop);
}

uint32_t PropsRestoreTexture(PropsContext* context, uint32_t index, uint32_t slot) {
    IProps::Prop* prop = PropAt(context, index);
    return prop->model ? s_ops.restoreTexture(prop->model, slot) : 0;
}

void PropsPlaySequence(PropsContext* context, uint32_t index, uint32_t id, uint32_t flags) {
    IProps::Prop* prop = PropAt(context, index);
    // Kept on the prop so PropsCreateModel replays the sequence on a model made later.
    prop->sequenceId = id;
    prop->sequenceFlags = flags;
    if (prop->model)
        s_ops.playSequence(prop->model, id, flags);
}

// ---- Debug views ----

void PropsApplyDebugMode(PropsContext* context, IProps::Prop* prop, uint32_t previous) {
    // Mode 5 switches the texture display, so leaving it switches it back. In modes 0 to 2 flagged
    // props get highlight 0; modes 5 and 6 use 0 as well.
    if (previous == 5)
        s_ops.setTextureDisplay(prop->model, 0);
    uint32_t value = 0;
    switch (context->debugMode) {
    case 0:
        value = prop->flags & kPropNoOutline ? 0 : 2;
        break;
    case 1:
        value = prop->flags & kPropDebugMark ? 0 : 1;
        break;
    case 2:
        value = prop->flags & (kPropNoOutline | kPropDebugMark) ? 0 : 3;
        break;
    case 3:
        value = 9;
        break;
    case 4:
        value = 10;
        break;
    case 5:
        s_ops.setTextureDisplay(prop->model, 2);
        break;
    default:
        break;
    }
    s_ops.setHighlight(prop->model, value);
}

uint32_t PropsCycleDebugMode(PropsContext* context) {
    ASSERT(context);
    const uint32_t previous = context->debugMode;
    // Cycles 0 to 6, then back to 0. Props without a model pick up the mode when it is made.
    context->debugMode = (previous + 1) % 7;
    for (IProps::Prop* prop : context->props) {
        if (prop->model)
            PropsApplyDebugMode(context, prop, previous);
    }
    return previous;
}

// ---- The model ----

void PropsCreateModel(PropsContext* context, IProps::Prop* prop) {
    // Must not already have a model. Slot 3 is opened by the load and closed below; slots 4 and 5
    // are not duplicated, so they are not closed.
    ASSERT(context && prop && !prop->model);
    // Slot 3 is loaded here and closed below; the other two are borrowed.
    HGrTexture textures[6] = {};
    if (prop->overrideName)
        textures[3] = s_ops.loadTexture(prop->overrideName);
    if (prop->flags & kPropCubeTexture)
        textures[4] = s_ops.cubeTexture(prop->position);
    if (prop->flags & kPropSharedTexture)
        textures[5] = s_ops.sharedTexture();
    prop->model = s_ops.create(prop->modelRecord->name, prop->position, prop->flags & kPropModelFlag40 ? 0x40 : 0,
                               textures);
    if (textures[3])
        s_ops.close(textures[3]);
    // On failure the prop keeps a null model and none of the steps below run.
    if (!prop->model)
        return;
    HModel model = prop->model;
    s_ops.playSequence(model, prop->sequenceId, prop->sequenceFlags);
    // A callback takes precedence: a prop with both runs only the callback step here.
    if (prop->callback)
        PropsCallbackStep(context, prop);
    else if (prop->tint)
        PropsTintStep(context, prop);
    // Always-drawn and keyed props are never dropped for distance.
    if (prop->flags & (kPropAlwaysDrawn | kPropKeyed))
        s_ops.setDistanceLimit(model, std::numeric_limits<float>::infinity());
    // Passing 6 as the previous mode skips the undo of mode 5's texture display.
    PropsApplyDebugMode(context, prop, 6);
    PropModelRecord* record = prop->modelRecord;
    // Bounds are read once per model record, from its first model; bit 2 records model data flag
    // 0x40.
    if (!(record->boundsFlags & 1)) {
        s_ops.getBounds(model, &record->radius, &record->top, &record->bottom);
        record->boundsFlags |= 1;
        if (s_ops.getDataFlags(model) & 0x40)
            record->boundsFlags |= 2;
    }
    s_ops.place(model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        s_ops.setScale(model, prop->scale);
    // Replaces the fallback circle from PropsAddProp with the model's radius times scale.
    PartitionUpdateCircle(&context->partition, prop, prop->position[0], prop->position[1],
                          record->radius * prop->scale);
    s_ops.setLayer(model, 3);
}

uint32_t PropsQueryAltitude(PropsContext* context, uint32_t index, uint32_t sub, const float point[3], float radius,
                            float* altitude) {
    ASSERT(point && altitude);
    IProps::Prop* prop = PropAt(context, index);
    if (!prop->model)
        return 0;
    // Part numbers are offset by one: sub 0 asks collision 1.
    return s_ops.queryAltitude(prop->model, point, sub + 1, radius, altitude);
}

uint32_t PropsBuildDecal(PropsContext* context, uint32_t index, uint32_t sub, const float point[3], float radius,
                         HGrGeoset* geoset, uint32_t* hash, uint32_t* changed) {
    ASSERT(point && geoset && hash && changed);
    IProps::Prop* prop = PropAt(context, index);
    *changed = 0;
    if (!prop->model)
        return 0;
    s_ops.buildDecal(prop->model, point, sub + 1, radius, geoset, hash, changed);
    return 1;
}

// ---- For the bakes ----

void PropsEnumerate(const PropsContext* context, Array<PropsEntry>* out) {
    // Entries are appended in prop order, and index is the same index the by-index calls take.
    ASSERT(context && out);
    for (uint32_t i = 0; i < context->props.Count(); ++i) {
        const IProps::Prop* prop = context->props[i];
        PropsEntry entry = {};
        entry.model = prop->modelRecord->name;
        MemCopy(entry.position, prop->position, 12);
        MemCopy(entry.forward, prop->forward, 12);
        MemCopy(entry.up, prop->up, 12);
        entry.scale = prop->scale;
        // -1 when no key names the prop.
        entry.key = prop->keyEntry ? int32_t(prop->keyEntry->key) : -1;
        entry.flags = prop->flags;
        entry.index = i;
        out->Add(entry);
    }
}

// Empty unless an import with keepPathing filled the owners; the pointer belongs to the context.
const uint16_t* PropsGetOwners(const PropsContext* context, uint32_t* count) {
    ASSERT(context && count);
    *count = context->owners.Count();
    return context->owners.Data();
}

void PropsGetPathSegments(const PropsContext* context, Array<PropOutlineVertex>* vertices,
                          Array<PropPoint2>* portals) {
    ASSERT(context && vertices && portals);
    // Appends to the caller's arrays without clearing them.
    if (context->outline.Count())
        vertices->AddRange(context->outline.Data(), context->outline.Count());
    if (context->portals.Count())
        portals->AddRange(context->portals.Data(), context->portals.Count());
}
