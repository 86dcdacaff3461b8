/*
 * Keeps lights in reference-counted zones and chooses, for each drawn model, which lights go into
 * the device's limited light slots. Every light sits in its zone's members list. File places each
 * enabled light either in the zone's lights list or, for a point light of finite range, in the
 * zone's spatial partition. Setters change a light and release its slot, so Bind sends the light
 * to the device again the next time it is chosen. GrLightSelect walks an optional second zone,
 * then the model's or the current zone, then the default zone. It binds lights into
 * least-recently-used slots and records the slots in bit masks. All shared state lives in the
 * static LightState.
 */
#include "GrLight.h"
#include "EdError.h"
#include "GrDevice.h"
#include "GrLightLocal.h"
#include "GrPacket.h"
#include "GrTransform.h"
#include "Prop.h"
#include <cmath>
#include <limits>

static constexpr uint32_t kLightKey = HandleKey('g', 'r', 'l', 't');
static constexpr uint32_t kZoneKey = HandleKey('g', 'r', 'l', 'z');
static constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Scales a 0 to 255 channel into a float colour: 255 at intensity 2 gives 2.0, and 128 at
// intensity 1 gives about 0.502.
static constexpr float kByteScale = 0.003921569f;  // 1/255 as the float it is stored as

// The device's light slots, least recently used first. A slot whose owner
// is null is free; a light that owns its slot is not sent again.
struct LightSlot {
    uint32_t index;
    CIGrLight* owner;
    ListLink link;
};

struct LightState {
    // The slot masks in GrLightSelect use one bit per slot, so slot indices must fit in 32 bits.
    LightSlot slots[kGrLightSlotCount];
    List lru{LIST_OFFSET(LightSlot, link)};
    CIGrLightZone* defaultZone = nullptr;
    HGrLightZone defaultHandle = nullptr;
    CIGrLightZone* current = nullptr;  // no reference: a zone leaving clears it
    uint32_t frameMax = 0;
    uint32_t total = 0;

    // The slots start free, listed in index order.
    LightState() {
        for (uint32_t i = 0; i < kGrLightSlotCount; ++i) {
            slots[i] = {i, nullptr, {}};
            ListInsert(&lru, &slots[i], kListBefore, nullptr);
        }
    }
};
static LightState s_state;

static void RequireInteractive() {
    // Light and zone creation need an interactive session; otherwise AssertFail reports this file
    // and line.
    if (!PropIsInteractive())
        AssertFail("PropIsInteractive()", __FILE__, __LINE__);
}

CIGrLight* GrLightFromHandle(HGrLight light) {
    auto* object = static_cast<CIGrLight*>(HandleGetObject(light, kLightKey));
    ASSERT(object);
    return object;
}

CIGrLightZone* GrLightZoneFromHandle(HGrLightZone zone) {
    auto* object = static_cast<CIGrLightZone*>(HandleGetObject(zone, kZoneKey));
    ASSERT(object);
    return object;
}

void GrLightZoneAddRef(CIGrLightZone* zone) {
    ASSERT(zone);
    zone->AddRef();
}

void GrLightZoneRelease(CIGrLightZone* zone) {
    if (zone)
        zone->Release();
}

// NaN compares false against infinity here, so a NaN range counts as infinite, as infinity does.
static bool Finite(float value) { return value < kInfinity; }

// Every parameter change: the light's slot, when it still owns it, goes
// free to the front of the walk, so it is reused first and the light is sent
// again when next chosen.
static void ReleaseBinding(CIGrLight* light) {
    LightSlot* slot = &s_state.slots[light->deviceSlot];
    // A slot that another light has since taken is left alone.
    if (slot->owner != light)
        return;
    slot->owner = nullptr;
    ListInsert(&s_state.lru, slot, kListAfter, nullptr);
}

// Where an enabled light belongs: a point light of finite range in the
// zone's partition, every other light in the list.
static void File(CIGrLight* light) {
    CIGrLightZone* zone = light->zone;
    const bool point = light->type == kGrLightPoint;
    // A disabled light is taken out of both the list and the partition, so selection never sees
    // it.
    if (!light->enabled) {
        ListUnlinkElement(&zone->lights, light);
        if (zone->partition && point)
            PartitionRemove(zone->partition, light);
        return;
    }
    if (point && zone->partition) {
        // The light's circle covers its x and y position with a radius equal to its end range,
        // which is the area PartitionQuery later finds it by.
        if (Finite(light->rangeEnd)) {
            PartitionUpdateCircle(zone->partition, light, light->vector.x, light->vector.y, light->rangeEnd);
            ListUnlinkElement(&zone->lights, light);
            return;
        }
        PartitionRemove(zone->partition, light);
    }
    // Point lights and other lights are added from opposite ends of the lights list. Point lights
    // with infinite range, and point lights in a zone without a partition, are also listed here.
    ListInsert(&zone->lights, light, point ? kListBefore : kListAfter, nullptr);
}

static void Unfile(CIGrLight* light) {
    CIGrLightZone* zone = light->zone;
    ListUnlinkElement(&zone->lights, light);
    ListUnlinkElement(&zone->members, light);
    if (zone->partition && light->type == kGrLightPoint)
        PartitionRemove(zone->partition, light);
}

// Only a light that holds a zone reference releases it; lights in a clone's owned array hold none.
CIGrLight::~CIGrLight() {
    // A slot must not keep a light that is gone as its owner.
    ReleaseBinding(this);
    Unfile(this);
    // Lights a zone owns take no reference back to it. The zone releases them in its destructor,
    // and references both ways would keep each other alive.
    if (!ownedByZone)
        zone->Release();
}

CIGrLightZone::CIGrLightZone() : lights(kGrLightZoneLinkOffset), members(kGrLightMemberLinkOffset) {}

static void FreePartition(CIGrLightZone* zone) {
    if (!zone->partition)
        return;
    // Entries must not keep tags of a pool that is about to go.
    PartitionClear(zone->partition);
    PartitionDestroy(zone->partition);
    delete zone->partition;
    zone->partition = nullptr;
}

CIGrLightZone::~CIGrLightZone() {
    // Releasing the owned lights unfiles them from `members`, which must then be empty. A light
    // created through a handle holds a zone reference, so the zone cannot reach this destructor
    // while such a light lives.
    for (CIGrLight* light : owned)
        light->Release();
    owned.Free();
    ASSERT(ListEmpty(&members));
    FreePartition(this);
    // The default zone is cleared before `current` falls back to it, so destroying the default
    // zone leaves `current` null.
    if (s_state.defaultZone == this) {
        s_state.defaultZone = nullptr;
        s_state.defaultHandle = nullptr;
    }
    if (s_state.current == this)
        s_state.current = s_state.defaultZone;
}

static void SetColour(Vec3* out, const uint8_t colour[3], float intensity) {
    ASSERT(colour);
    out->x = float(colour[0]) * intensity * kByteScale;
    out->y = float(colour[1]) * intensity * kByteScale;
    out->z = float(colour[2]) * intensity * kByteScale;
}

static CIGrLight* NewLight(CIGrLightZone* zone, uint32_t type, bool ownedByZone) {
    auto* light = new CIGrLight;
    light->zone = zone;
    light->type = type;
    // Infinite start and end ranges make a new light reach everywhere. Directional lights keep
    // these values, since GrLightSetRange accepts only point lights.
    light->rangeStart = kInfinity;
    light->rangeEnd = kInfinity;
    light->ownedByZone = ownedByZone;
    if (!ownedByZone)
        zone->AddRef();
    // Every light joins `members` whether or not it is enabled, so partition rebuilds and clones
    // can find it.
    ListInsert(&zone->members, light, kListBefore, nullptr);
    return light;
}

static HGrLight CreateIn(CIGrLightZone* zone, uint32_t type, const uint8_t colour[3], float intensity) {
    CIGrLight* light = NewLight(zone, type, false);
    SetColour(&light->color, colour, intensity);
    // A new light is disabled by default, so File only makes sure it is unlinked.
    File(light);
    return HandleCreate(light, "HGrLight", kLightKey, nullptr, nullptr);
}

// Closing the module's handle ends the default zone, even while lights of
// it keep the object alive.
static void DefaultZoneClosed(HHandle handle) {
    // Only the module's own default handle matters. Once it closes, the next GrLightCreate makes a
    // fresh default zone.
    if (handle != s_state.defaultHandle)
        return;
    if (s_state.current == s_state.defaultZone)
        s_state.current = nullptr;
    s_state.defaultZone = nullptr;
    s_state.defaultHandle = nullptr;
}

static CIGrLightZone* MakeZone(uint32_t flags) {
    auto* zone = new CIGrLightZone;
    zone->flags = flags;
    return zone;
}

HGrLight GrLightCreate(uint32_t type, const uint8_t colour[3], float intensity) {
    RequireInteractive();
    if (type > kGrLightPoint) {
        ASSERT(false);
        return nullptr;
    }
    // The default zone is made on first use, and it becomes the current zone only when no zone is
    // current yet.
    if (!s_state.defaultZone) {
        s_state.defaultZone = MakeZone(0);
        s_state.defaultHandle =
            HandleCreate(s_state.defaultZone, "HGrLightZone", kZoneKey, DefaultZoneClosed, nullptr);
        if (!s_state.current)
            s_state.current = s_state.defaultZone;
    }
    return CreateIn(s_state.defaultZone, type, colour, intensity);
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t colour[3], float intensity) {
    RequireInteractive();
    if (!zone || type > kGrLightPoint) {
        ASSERT(false);
        return nullptr;
    }
    return CreateIn(GrLightZoneFromHandle(zone), type, colour, intensity);
}

static void SetEnabled(HGrLight handle, uint32_t enabled) {
    CIGrLight* light = GrLightFromHandle(handle);
    // Setting the same value again does nothing, so a light's slot binding survives a repeated
    // enable.
    if (light->enabled == enabled)
        return;
    light->enabled = enabled;
    File(light);
    ReleaseBinding(light);
}

void GrLightEnable(HGrLight light) { SetEnabled(light, 1); }
void GrLightDisable(HGrLight light) { SetEnabled(light, 0); }

void GrLightSetColor(HGrLight handle, const uint8_t colour[3], float intensity) {
    CIGrLight* light = GrLightFromHandle(handle);
    SetColour(&light->color, colour, intensity);
    ReleaseBinding(light);
}

void GrLightSetColor2(HGrLight handle, const uint8_t colour[3], float intensity) {
    CIGrLight* light = GrLightFromHandle(handle);
    SetColour(&light->color2, colour, intensity);
    ReleaseBinding(light);
}

void GrLightSetVector(HGrLight handle, Vec3 vector, uint32_t throughTransform) {
    CIGrLight* light = GrLightFromHandle(handle);
    ASSERT(light->type == kGrLightDirectional);
    if (throughTransform)
        GrTransformVectors(kGrTransformWorld, 0, 1, &vector);
    // The direction is stored unit length, after the world transform when one is asked for.
    light->vector = Vec3Normalize(vector);
    ReleaseBinding(light);
}

void GrLightSetPosition(HGrLight handle, Vec3 position, uint32_t throughTransform) {
    CIGrLight* light = GrLightFromHandle(handle);
    ASSERT(light->type == kGrLightPoint);
    if (throughTransform)
        GrTransformPoints(kGrTransformWorld, 0, 1, &position);
    // An unchanged position returns early, so the light is neither resent nor refiled.
    if (position.x == light->vector.x && position.y == light->vector.y && position.z == light->vector.z)
        return;
    light->vector = position;
    ReleaseBinding(light);
    // The light is refiled because its position moves its circle in the partition.
    File(light);
}

void GrLightSetVolume(HGrLight handle, Vec3 centre, uint32_t throughTransform) {
    GrLightSetPosition(handle, centre, throughTransform);
}

void GrLightSetRange(HGrLight handle, float start, float end) {
    CIGrLight* light = GrLightFromHandle(handle);
    ASSERT(light->type == kGrLightPoint);
    if (start == light->rangeStart && end == light->rangeEnd)
        return;
    light->rangeStart = start;
    light->rangeEnd = end;
    ReleaseBinding(light);
    // The end range decides whether File puts the light in the partition or in the list, so a
    // range change can move it between them.
    File(light);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    RequireInteractive();
    return HandleCreate(MakeZone(flags), "HGrLightZone", kZoneKey, nullptr, nullptr);
}

void GrLightZoneSetCurrent(HGrLightZone zone) { s_state.current = GrLightZoneFromHandle(zone); }
void GrLightZoneResetCurrent() { s_state.current = s_state.defaultZone; }
CIGrLightZone* GrLightZoneGetCurrent() { return s_state.current; }
HGrLightZone GrLightZoneGetDefault() { return s_state.defaultHandle; }

static void NewPartition(CIGrLightZone* zone) {
    zone->partition = new CPartition;
    PartitionConstruct(zone->partition);
    zone->partition->entryOffset = kGrLightEntryOffset;
    const float* r = zone->rect;
    PartitionSetup(zone->partition, {r[0], r[1], r[2], r[3]}, zone->gridSize);
}

void GrLightZoneSetPartition(HGrLightZone handle, const float rect[4], uint32_t cellSteps) {
    ASSERT(rect);
    // A null handle means the default zone, which may not exist yet.
    CIGrLightZone* zone = handle ? GrLightZoneFromHandle(handle) : s_state.defaultZone;
    if (!zone) {
        ASSERT(false);
        return;
    }
    for (int i = 0; i < 4; ++i)
        zone->rect[i] = rect[i];
    zone->gridSize = cellSteps;
    // The old partition is destroyed before the new one is built with the new rectangle and grid.
    FreePartition(zone);
    NewPartition(zone);
    // Every point light is filed again, those of the old partition too: a
    // light left out of both would light nothing until its next change.
    for (auto* light = ListFirstAs<CIGrLight>(&zone->members); light;
         light = ListNextAs<CIGrLight>(&zone->members, light)) {
        if (light->type == kGrLightPoint)
            File(light);
    }
}

CIGrLightZone* GrLightZoneCloneObject(CIGrLightZone* source) {
    ASSERT(source);
    CIGrLightZone* zone = MakeZone(source->flags);
    zone->gridSize = source->gridSize;
    for (int i = 0; i < 4; ++i)
        zone->rect[i] = source->rect[i];
    // A partition is built only when the source has one; the copied rectangle and grid size are
    // kept either way.
    if (source->partition)
        NewPartition(zone);
    for (auto* from = ListFirstAs<CIGrLight>(&source->members); from;
         from = ListNextAs<CIGrLight>(&source->members, from)) {
        // Copies are owned by the clone and hold no reference to it. Disabled lights are copied
        // too, and File keeps them out of selection.
        CIGrLight* light = NewLight(zone, from->type, true);
        light->color = from->color;
        light->color2 = from->color2;
        light->vector = from->vector;
        light->rangeStart = from->rangeStart;
        light->rangeEnd = from->rangeEnd;
        light->enabled = from->enabled;
        light->AddRef();
        zone->owned.Add(light);
        File(light);
    }
    // The caller gets one reference; GrLightZoneClone hands it to the new handle and then drops
    // its own.
    zone->AddRef();
    return zone;
}

HGrLightZone GrLightZoneClone(HGrLightZone handle) {
    RequireInteractive();
    CIGrLightZone* zone = GrLightZoneCloneObject(GrLightZoneFromHandle(handle));
    HGrLightZone clone = HandleCreate(zone, "HGrLightZone", kZoneKey, nullptr, nullptr);
    zone->Release();  // the handle holds it now
    return clone;
}

// The light's slot for this batch, sending the light when it takes a slot
// it does not own; kGrLightSlotCount when every slot is in the batch.
static uint32_t Bind(uint32_t deviceId, CIGrLight* light, uint32_t batchMask) {
    LightSlot* slot = &s_state.slots[light->deviceSlot];
    // A light that still owns its slot is only moved to the most-recently-used end and is not sent
    // again.
    if (slot->owner == light) {
        ListInsert(&s_state.lru, slot, kListBefore, nullptr);
        return slot->index;
    }
    // When the light's last slot is free, the light takes it directly. Otherwise the walk starts
    // at the least recently used slot and skips slots this batch has already claimed.
    if (slot->owner) {
        slot = ListFirstAs<LightSlot>(&s_state.lru);
        while (slot && (batchMask >> slot->index & 1))
            slot = ListNextAs<LightSlot>(&s_state.lru, slot);
        if (!slot)
            return kGrLightSlotCount;
    }
    slot->owner = light;
    ListInsert(&s_state.lru, slot, kListBefore, nullptr);
    light->deviceSlot = slot->index;
    // The packet carries the light's full state, so the device needs nothing else to fill the
    // slot.
    auto* packet = static_cast<GrPacketLightRecord*>(GrDeviceAllocPacket(deviceId, 2, sizeof(GrPacketLightRecord)));
    packet->header.type = kGrPacketLight;
    packet->slot = slot->index;
    packet->lightType = light->type;
    packet->color[0] = light->color.x;
    packet->color[1] = light->color.y;
    packet->color[2] = light->color.z;
    packet->color2[0] = light->color2.x;
    packet->color2[1] = light->color2.y;
    packet->color2[2] = light->color2.z;
    packet->vector[0] = light->vector.x;
    packet->vector[1] = light->vector.y;
    packet->vector[2] = light->vector.z;
    packet->rangeStart = light->rangeStart;
    packet->rangeEnd = light->rangeEnd;
    return slot->index;
}

static bool Touches(const CIGrLight* light, const GrBounds* bounds) {
    // Tests a cube with half-side rangeEnd around the light's position against the model's bounds.
    Vec3 reach = Vec3SetAll(light->rangeEnd);
    return GrBoundsOverlapBox(bounds, Vec3Sub(light->vector, reach), Vec3Add(light->vector, reach)) != 0;
}

struct Choice {
    uint32_t deviceId;
    const GrBounds* bounds;
    uint32_t allowPoint;
    uint32_t* modelMask;
    uint32_t* batchMask;
};

static bool Take(const Choice& choice, CIGrLight* light, uint32_t* taken) {
    // Running out of slots stops the whole selection. The model and batch masks record every slot
    // taken, with bit n standing for slot n.
    uint32_t slot = Bind(choice.deviceId, light, *choice.batchMask);
    if (slot >= kGrLightSlotCount)
        return false;
    *choice.modelMask |= 1u << slot;
    *choice.batchMask |= 1u << slot;
    ++*taken;
    return true;
}

static bool ChooseFromZone(const Choice& choice, CIGrLightZone* zone) {
    uint32_t taken = 0;
    bool ok = true;
    for (auto* light = ListFirstAs<CIGrLight>(&zone->lights); ok && light;
         light = ListNextAs<CIGrLight>(&zone->lights, light)) {
        const bool point = light->type == kGrLightPoint;
        // Finite-range point lights in a partitioned zone must be found only through the partition
        // query below.
        ASSERT(!(zone->partition && point && Finite(light->rangeEnd)));
        if (point && !choice.allowPoint)
            continue;
        // A light with an infinite start range is taken whatever the model's bounds, and so is
        // every directional light.
        if (Finite(light->rangeStart) && !Touches(light, choice.bounds))
            continue;
        ok = Take(choice, light, &taken);
    }
    if (ok && zone->partition && choice.allowPoint) {
        CPartition* partition = zone->partition;
        const GrBounds* b = choice.bounds;
        // Turns the bounding sphere into a square on the x and y axes and finds the partition
        // cells that square covers.
        IPartition::CellRect cells = PartitionCellRect(
            partition, {b->centre.x - b->radius, b->centre.y - b->radius, b->centre.x + b->radius,
                        b->centre.y + b->radius});
        PartitionQuery(partition, cells);
        // The stamp lists a light of several cells once.
        int32_t stamp = int32_t(++partition->collectStamp);
        for (uint32_t i = 0; ok && i < partition->result.Count(); ++i) {
            List* tags = &partition->result[i]->tags;
            for (auto* tag = ListFirstAs<IPartition::Tag>(tags); ok && tag;
                 tag = ListNextAs<IPartition::Tag>(tags, tag)) {
                auto* light = static_cast<CIGrLight*>(tag->object);
                if (light->entry.stamp == stamp)
                    continue;
                light->entry.stamp = stamp;
                if (Finite(light->rangeStart) && !Touches(light, b))
                    continue;
                ok = Take(choice, light, &taken);
            }
        }
    }
    // Keeps the largest number of lights any one zone pass has taken this frame.
    if (taken > s_state.frameMax)
        s_state.frameMax = taken;
    return ok;
}

uint32_t GrLightSelect(uint32_t deviceId, CIGrLightZone* modelZone, CIGrLightZone* secondZone,
                       const GrBounds* bounds, uint32_t allowPointLights, uint32_t* modelMask, uint32_t* batchMask) {
    ASSERT(bounds && modelMask && batchMask);
    *modelMask = 0;
    const Choice choice = {deviceId, bounds, allowPointLights, modelMask, batchMask};
    // The second zone is chosen from first, ahead of the model's own lights.
    if (secondZone && !ChooseFromZone(choice, secondZone))
        return 0;
    CIGrLightZone* zone = modelZone ? modelZone : s_state.current;
    // With no model zone and no current zone, the call succeeds with only the second zone's
    // lights.
    if (!zone)
        return 1;
    if (!ChooseFromZone(choice, zone))
        return 0;
    // Without a default zone there is nothing more to add.
    CIGrLightZone* fallback = s_state.defaultZone;
    // The default zone adds its lights unless it is already the zone just walked, or that zone is
    // marked exclusive.
    if (fallback && zone != fallback && !(zone->flags & kGrLightZoneExclusive) && !ChooseFromZone(choice, fallback))
        return 0;
    return 1;
}

void GrLightReleaseSlots() {
    // Every light is sent again the next time it is bound; the least-recently-used order of the
    // slots is kept.
    for (LightSlot& slot : s_state.slots)
        slot.owner = nullptr;
}

uint32_t GrLightGetAmbient() { return 0; }

void GrLightEndFrame() {
    // The total adds up each frame's largest per-zone count.
    s_state.total += s_state.frameMax;
    s_state.frameMax = 0;
}

void GrLightGetStats(uint32_t* frameMax, uint32_t* total) {
    ASSERT(frameMax && total);
    *frameMax = s_state.frameMax;
    *total = s_state.total;
}
