/*
 * Builds, activates and frees environment contexts, keeps the shared name table, and each frame
 * blends the records of the regions around the camera target into one result. EnvImport or
 * EnvCreate makes a context, and EnvActivate lists its regions in the partition and creates the
 * device-side sky, clouds and light. EnvUpdateFrame then queries the partition, weighs each
 * candidate, averages the numeric blocks and takes cloud, sun texture and water settings whole
 * from the strongest source. It sends only what changed to fog and wind, and stores the result in
 * context->current, which every getter reads. The fog scale, gust clock, candidate list and name
 * table are module-wide and shared by whichever map is in play.
 */
#include "Env.h"
#include "EnvLight.h"
#include "EnvSky.h"
#include "Water.h"
#include "EnvFireworks.h"
#include "PostProc.h"
#include "Shr.h"
#include "TrnTex.h"
#include "EdError.h"
#include "GrDevice.h"
#include "Log.h"
#include "MapData.h"
#include "MapFrame.h"
#include "MapLocal.h"
#include "MathPoly.h"
#include "MdlWind.h"
#include "Mem.h"
#include "Str.h"
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

// Given to the context as its sky radius at activation and to the water as its radius each frame.
constexpr float kEnvSkyRadius = 33941.0f;
// Passed to PartitionSetup; kEnvCellSide bounds the map rectangle in GoodRect: 255 * 96 * 16 =
// 391680 units per side.
constexpr uint32_t kEnvCellSteps = 16;
constexpr float kEnvCellSide = 96.0f * kEnvCellSteps;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;

// Module-wide: one map at a time is in play.
static float s_fogScale = 1.0f;
// Advances only inside UpdateWind and is never reset, so a gust keeps its phase across maps.
static float s_gustClock;
// Reused every frame: CollectCandidates clears and refills it.
static Array<EnvRegion*> s_candidates(64);
// The post-processing module's defaults are the environment's inputs: the
// level its default bloom, the tint its default colour (bytes blue, green,
// red; opaque), the update and reset its own.
static void PostProcSetEnvTint(const uint8_t tint[3], float third, float second) {
    // Packs the blue-green-red bytes into one opaque word, blue lowest: tint {0x10, 0x20, 0x30}
    // gives 0xff302010.
    uint32_t colour = 0xff000000u | uint32_t(tint[2]) << 16 | uint32_t(tint[1]) << 8 | tint[0];
    PostProcSetColorDefault(colour, third, second);
}
// Every entry is checked for null before each call, so a test may clear one to silence it.
static EnvPostProcOps s_postProc = {PostProcSetBloomDefault, PostProcSetEnvTint, PostProcUpdate, PostProcReset};

EnvPostProcOps* EnvGetPostProcOps() {
    return &s_postProc;
}

void EnvSetFogScale(float scale) {
    // Values at or above 0.1 pass unchanged; 0.05 becomes 0.1.
    s_fogScale = scale < 0.1f ? 0.1f : scale;
}

float EnvGetFogScale() {
    return s_fogScale;
}

// Names are shared by the records of every map through one table, matched
// without regard to case; references are counted with interlocked adds.
namespace {

// The hash is kept so that most mismatches are rejected without a string compare; text is owned by
// the entry and is the pointer callers hold.
struct NameEntry {
    uint32_t hash;
    std::atomic<int32_t> references;
    wchar_t* text;
};

Array<NameEntry*> s_names(32);

// A linear scan; the hash is compared first, then the text without regard to case.
NameEntry* FindByText(const wchar_t* name, uint32_t hash) {
    for (NameEntry* entry : s_names)
        if (entry->hash == hash && !StrCompareNoCaseW(entry->text, name))
            return entry;
    return nullptr;
}

// Matches by address only, so a string equal in text but not returned by EnvNameIntern is not
// found.
int32_t FindByPointer(const wchar_t* name) {
    for (uint32_t i = 0; i < s_names.Count(); ++i)
        if (s_names[i]->text == name)
            return int32_t(i);
    return -1;
}

}  // namespace

// A new entry starts at zero references and the add below brings it to one. Because matching
// ignores case, the first spelling stays: interning "A.dds" after "a.dds" returns the earlier
// "a.dds".
const wchar_t* EnvNameIntern(const wchar_t* name) {
    if (!name)
        return nullptr;
    const uint32_t hash = StrHashNoCaseW(name);
    NameEntry* entry = FindByText(name, hash);
    if (!entry) {
        entry = new NameEntry{hash, {0}, StrDupW(name)};
        s_names.Add(entry);
    }
    entry->references.fetch_add(1);
    return entry->text;
}

void EnvNameRelease(const wchar_t* name) {
    if (!name)
        return;
    const int32_t at = FindByPointer(name);
    // Releasing a pointer the table never handed out is a broken precondition.
    ASSERT(at >= 0);
    NameEntry* entry = s_names[uint32_t(at)];
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference;
    // the unordered removal moves the last entry into the gap, which lookups do not mind since
    // they scan.
    if (entry->references.fetch_sub(1) == 1) {
        s_names.RemoveAtUnordered(uint32_t(at));
        MemFree(entry->text);
        delete entry;
    }
}

uint32_t EnvNameReferences(const wchar_t* name) {
    // Null and unknown pointers both give 0.
    const int32_t at = name ? FindByPointer(name) : -1;
    return at < 0 ? 0 : uint32_t(s_names[uint32_t(at)]->references.load());
}

// The order in which a record's names are taken and given back.
static const wchar_t** NameSlots(EnvRecord* r, uint32_t i) {
    // Eight slots, which kRecordNames must match; intern and release walk them in this same order.
    const wchar_t** slots[] = {&r->water.texture, &r->water.bumpTexture, &r->cloud.texture, &r->auxName,
                               &r->sky.sunTexture, &r->sky.textures[0], &r->sky.textures[1],
                               &r->sky.textures[2]};
    return slots[i];
}
constexpr uint32_t kRecordNames = 8;

// Replaces each name by its interned copy and adds one reference, so the record then owns a
// reference per non-null name.
void EnvRecordAddRefs(EnvRecord* record) {
    ASSERT(record);
    for (uint32_t i = 0; i < kRecordNames; ++i) {
        const wchar_t** slot = NameSlots(record, i);
        *slot = EnvNameIntern(*slot);
    }
}

// Nulling after the release makes a second call harmless, since EnvNameRelease skips null.
void EnvRecordReleaseNames(EnvRecord* record) {
    ASSERT(record);
    for (uint32_t i = 0; i < kRecordNames; ++i) {
        const wchar_t** slot = NameSlots(record, i);
        EnvNameRelease(*slot);
        *slot = nullptr;
    }
}

static uint32_t DeviceColour(const uint8_t colour[3]) {
    // Blue in the lowest byte, alpha forced opaque: {1, 2, 3} gives 0xff030201.
    return uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16 | 0xff000000u;
}

// A server or a tool loads maps with no device: the fog then goes nowhere.
static void SendFog(const EnvFogBlock& fog, float scale) {
    // Only the end distance is scaled: end 1000 at scale 0.5 is sent as 500.
    if (GrDeviceExists())
        GrDeviceSetFog(nullptr, DeviceColour(fog.colour), fog.start, fog.end * scale);
}

static void SendFogRange(const EnvFogBlock& fog) {
    // The second range is passed negated.
    if (GrDeviceExists())
        GrDeviceSetFogRange(nullptr, -fog.secondStart, -fog.secondEnd);
}

// The default region gets index -1 to match the weight key of the default; the partition is
// constructed but set up only at activation.
static EnvContext* NewContext() {
    auto* context = new EnvContext();
    EnvDefaultRecord(&context->defaultRegion.record);
    context->defaultRegion.index = -1;
    PartitionConstruct(&context->partition);
    return context;
}

void EnvActivate(EnvContext* context, const float rect[4], TrnTerrain* terrain, void* water) {
    ASSERT(context && rect);
    // Starting current at the default makes the first frame compare its fog and wind against the
    // default.
    context->current = context->defaultRegion.record;
    context->windDirection[0] = 1;
    context->windDirection[1] = context->windDirection[2] = 0;
    context->waterReflects = 0;
    // Zero forces the first frame to hand the wind to the models.
    context->windApplied = 0;
    context->fogScaleApplied = s_fogScale;
    context->skyRadius = kEnvSkyRadius;
    context->terrain = terrain;
    context->water = water;
    memcpy(context->rect, rect, sizeof context->rect);
    CPartition* partition = &context->partition;
    EnvRegion probe;
    // The byte offset of the partition entry inside an EnvRegion, measured on a local instance,
    // lets the partition step between entries and regions.
    partition->entryOffset = uint32_t(reinterpret_cast<char*>(&probe.entry) - reinterpret_cast<char*>(&probe));
    PartitionSetup(partition, {rect[0], rect[1], rect[2], rect[3]}, kEnvCellSteps);
    // Array position becomes the region's index, the key used in the cloud and sky weight lists.
    for (uint32_t i = 0; i < context->regions.Count(); ++i) {
        EnvRegion* region = context->regions[i];
        region->index = int32_t(i);
        // Every region, polygons included, is listed by the circle of its outer radius;
        // EnvRegionWeight does the exact test.
        PartitionUpdateCircle(partition, region, region->record.x, region->record.y,
                              MathSqrtEstimate(region->record.outerSq));
    }
    const EnvFogBlock& fog = context->defaultRegion.record.fog;
    SendFog(fog, s_fogScale);
    SendFogRange(fog);
    // Sky, clouds and light are created only once, so a second activation keeps them; the cloud
    // alpha textures are rebuilt whenever a terrain is given.
    if (GrDeviceExists()) {
        if (!context->sky)
            context->sky = EnvSkyCreate(context);
        if (!context->clouds)
            context->clouds = EnvCloudCreate(context);
        if (terrain)
            EnvCloudBuildAlphaTextures(context->clouds, terrain);
        if (!context->light) {
            EnvLightRecord light;
            EnvGetDefaultLightRecord(context, &light);
            context->light = EnvLightCreate(&light, rect);
        }
    }
    // Makes the next frame rebuild the cloud models and the sky materials.
    context->cloudKey = context->skyKey = -2;
}

EnvContext* EnvCreate(const float rect[4]) {
    ASSERT(rect);
    EnvContext* context = NewContext();
    // With no terrain or water: the context holds only the default record.
    EnvActivate(context, rect, nullptr, nullptr);
    return context;
}

EnvContext* EnvImport(const float rect[4], uint32_t size, const uint8_t* data, const wchar_t* dependencies,
                      TrnTerrain* terrain, void* water) {
    ASSERT(rect);
    // Null when the chunk is not sound; nothing is then activated.
    EnvContext* context = EnvImportChunk(size, data, dependencies);
    if (context)
        EnvActivate(context, rect, terrain, water);
    return context;
}

void EnvFree(EnvContext* context) {
    ASSERT(context);
    if (context->sky)
        EnvSkyDestroy(context->sky);
    if (context->clouds)
        EnvCloudDestroy(context->clouds);
    if (context->light)
        EnvLightDestroy(context->light);
    // The names the water was given hold their own references, taken in PassWaterName.
    EnvNameRelease(context->waterTexture);
    EnvNameRelease(context->waterBumpTexture);
    for (EnvTag* tag : context->tags)
        delete tag;
    context->tags.Free();
    EnvRecordReleaseNames(&context->defaultRegion.record);
    for (EnvRegion* region : context->regions) {
        // Regions were listed in the partition only if activation set it up.
        if (context->partition.setUp)
            PartitionRemove(&context->partition, region);
        EnvRecordReleaseNames(&region->record);
        delete region;
    }
    context->regions.Free();
    PartitionDestroy(&context->partition);
    delete context;
}

void EnvDestroy(EnvContext* context) {
    ASSERT(context);
    // Fireworks are stopped first, while the context still exists.
    EnvFireworksStop(context);
    EnvFree(context);
    // After the free, the device fog is zeroed and the post-processing reset so the next map
    // starts from nothing.
    if (GrDeviceExists()) {
        GrDeviceSetFog(nullptr, 0, 0, 0);
        GrDeviceSetFogRange(nullptr, 0, 0);
    }
    if (s_postProc.resetEnv)
        s_postProc.resetEnv();
}

// Circle: weight 1 within the inner radius, falling linearly in squared distance to 0 at the
// outer. Inner 10 and outer 20 give innerSq 100 and outerSq 400; at distance 15, d2 225 gives (400
// - 225) / 300 = 0.583. A point exactly at the outer radius is inside with weight 0.
uint32_t EnvRegionWeight(const float point[2], const EnvRegion* region, float* weight) {
    ASSERT(point && region && weight);
    const EnvRecord& r = region->record;
    if (region->polygon.Empty()) {
        const float dx = point[0] - r.x, dy = point[1] - r.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 > r.outerSq)
            return 0;
        if (d2 < r.innerSq)
            *weight = 1;
        else if (r.outerSq > r.innerSq)
            *weight = (r.outerSq - d2) / (r.outerSq - r.innerSq);
        else
            *weight = 0;  // on a circle whose two radii are equal
        return 1;
    }
    if (!MathPolyContainsPoint({point[0], point[1]}, region->polygon))
        return 0;
    // A polygon with no inner distance weighs 1 everywhere inside it.
    if (r.innerSq == 0) {
        *weight = 1;
        return 1;
    }
    const uint32_t n = region->polygon.Count();
    float nearest = INFINITY;
    for (uint32_t i = 0; i < n; ++i) {
        const Vec2& a = region->polygon[i];
        // The modulo closes the polygon with the edge from the last vertex back to the first.
        const Vec2& b = region->polygon[(i + 1) % n];
        const float pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
        const float d2 = MathDistSqPointSegment2(point, pa, pb);
        if (d2 < nearest)
            nearest = d2;
    }
    // Weight grows with squared distance to the nearest edge: innerSq 100, 5 units from an edge,
    // gives 25 / 100 = 0.25; 10 units or more gives 1.
    const float w = nearest / r.innerSq;
    *weight = w < 1 ? w : 1;
    return 1;
}

// A weighted sum over the numeric fields of one kind of block.
namespace {

// The largest count any block produces: the water's 17.
constexpr uint32_t kMaxNumbers = 17;

// Zero-initialised per frame; weight is the sum of all weights added and sums the weighted
// numbers, divided later.
struct Accumulator {
    float weight;
    float sums[kMaxNumbers];

    void Add(const float* numbers, uint32_t count, float w) {
        weight += w;
        for (uint32_t i = 0; i < count; ++i)
            sums[i] += numbers[i] * w;
    }
};

uint8_t RoundColour(float value) {
    // Rounding a weighted average of bytes stays within 0 to 255; the bound checks that the
    // weights were normalised.
    ASSERT(value < 255.5f);
    return uint8_t(MathRoundF(value));
}

void Put3(float* at, const uint8_t c[3]) {
    for (int i = 0; i < 3; ++i)
        at[i] = c[i];
}

void Get3(uint8_t c[3], const float* at) {
    for (int i = 0; i < 3; ++i)
        c[i] = RoundColour(at[i]);
}

// The numbers of each block in a fixed order; colour bytes as numbers.
uint32_t PostNumbers(const EnvPostBlock& b, float* n) {
    n[0] = b.level, n[1] = b.second, n[2] = b.third;
    Put3(n + 3, b.tint);
    return 6;
}
void PostFrom(EnvPostBlock* b, const float* n) {
    b->level = n[0], b->second = n[1], b->third = n[2];
    Get3(b->tint, n + 3);
}

uint32_t FogNumbers(const EnvFogBlock& b, float* n) {
    Put3(n, b.colour);
    n[3] = b.start, n[4] = b.end, n[5] = b.secondStart, n[6] = b.secondEnd;
    return 7;
}
void FogFrom(EnvFogBlock* b, const float* n) {
    Get3(b->colour, n);
    b->start = n[3], b->end = n[4], b->secondStart = n[5], b->secondEnd = n[6];
}

uint32_t LightNumbers(const EnvLightBlock& b, float* n) {
    Put3(n, b.ambient);
    n[3] = b.ambientIntensity;
    Put3(n + 4, b.sun);
    n[7] = b.sunIntensity;
    return 8;
}
void LightFrom(EnvLightBlock* b, const float* n) {
    Get3(b->ambient, n);
    b->ambientIntensity = n[3];
    Get3(b->sun, n + 4);
    b->sunIntensity = n[7];
}

uint32_t SkyNumbers(const EnvSkyBlock& b, float* n) {
    n[0] = b.hazeHeight, n[1] = b.hazeBias, n[2] = b.hazeRange;
    n[3] = b.scrollSpeed1, n[4] = b.scrollSpeed2, n[5] = b.sunSize;
    return 6;
}
void SkyFrom(EnvSkyBlock* b, const float* n) {
    b->hazeHeight = n[0], b->hazeBias = n[1], b->hazeRange = n[2];
    b->scrollSpeed1 = n[3], b->scrollSpeed2 = n[4], b->sunSize = n[5];
}

// Kind, flags and altitude come whole from the strongest water source.
uint32_t WaterNumbers(const EnvWaterBlock& b, float* n) {
    const float values[] = {b.waveAmplitude, b.detailScale,   b.bumpScale,     b.bumpScrollSpeed, b.patternScale,
                            b.patternScrollSpeed, b.fresnel, b.specularScale, b.reflectionScale};
    memcpy(n, values, sizeof values);
    for (int i = 0; i < 4; ++i) {
        n[9 + i] = b.absorption[i];
        n[13 + i] = b.pattern[i];
    }
    // Nine floats, four absorption bytes and four pattern bytes.
    return 17;
}
void WaterFrom(EnvWaterBlock* b, const float* n) {
    float* fields[] = {&b->waveAmplitude, &b->detailScale,   &b->bumpScale,     &b->bumpScrollSpeed,
                       &b->patternScale,  &b->patternScrollSpeed, &b->fresnel, &b->specularScale,
                       &b->reflectionScale};
    for (int i = 0; i < 9; ++i)
        *fields[i] = n[i];
    for (int i = 0; i < 4; ++i) {
        b->absorption[i] = RoundColour(n[9 + i]);
        b->pattern[i] = RoundColour(n[13 + i]);
    }
}

// Angles are blended as unit vectors, so that directions either side of
// the wrap (near 0 and near 2 pi) average to their neighbour and not to
// the opposite direction.
uint32_t WindNumbers(const EnvWindBlock& b, float* n) {
    // Azimuths 0.1 and 6.2 at equal weight average to about 0.008 this way; averaging the raw
    // angles would give 3.15, the opposite direction.
    n[0] = std::cos(b.azimuth), n[1] = std::sin(b.azimuth);
    n[2] = std::cos(b.elevation), n[3] = std::sin(b.elevation);
    n[4] = b.gust, n[5] = b.speed;
    return 6;
}

// Equal weights on opposite directions cancel: the default environment's
// angle then stands, so the result stays the same from frame to frame.
float AngleFrom(float c, float s, float fallback) {
    // Squared length below 1e-10 means the vectors cancelled.
    if (c * c + s * s < 1e-10f)
        return fallback;
    return std::atan2(s, c);
}

void WindFrom(EnvWindBlock* b, const float* n, const EnvWindBlock& fallback) {
    float azimuth = AngleFrom(n[0], n[1], fallback.azimuth);
    // atan2 returns values in minus pi to pi; adding a turn maps -0.5 to 5.783.
    if (azimuth < 0)
        azimuth += kTwoPi;
    if (azimuth >= kTwoPi)
        azimuth = 0;  // a hair below zero rounds up to a whole turn
    float elevation = AngleFrom(n[2], n[3], fallback.elevation);
    // Elevation 2.0 becomes -4.283, which lies above -3 pi / 2.
    if (elevation > kHalfPi)
        elevation -= kTwoPi;  // the range the chunk's angles have
    b->azimuth = azimuth;
    b->elevation = elevation;
    b->gust = n[4];
    b->speed = n[5];
}

// Indexes both kAccBits and the Numbers and From switches, so the three must stay in one order.
enum : uint32_t { kAccPost, kAccFog, kAccLight, kAccSky, kAccWater, kAccWind, kAccCount };

uint32_t Numbers(uint32_t kind, const EnvRecord& r, float* n) {
    switch (kind) {
    case kAccPost: return PostNumbers(r.post, n);
    case kAccFog: return FogNumbers(r.fog, n);
    case kAccLight: return LightNumbers(r.light, n);
    case kAccSky: return SkyNumbers(r.sky, n);
    case kAccWater: return WaterNumbers(r.water, n);
    default: return WindNumbers(r.wind, n);
    }
}

const uint32_t kAccBits[kAccCount] = {kEnvHasPost, kEnvHasFog, kEnvHasLight, kEnvHasSky, kEnvHasWater, kEnvHasWind};

// Merges equal keys: every region lacking its own block adds to the single -1 entry.
void AddWeight(Array<EnvWeight>* list, int32_t key, float weight) {
    for (EnvWeight& entry : *list) {
        if (entry.key == key) {
            entry.weight += weight;
            return;
        }
    }
    list->Add({key, weight});
}

void DivideWeights(Array<EnvWeight>* list, float total) {
    for (EnvWeight& entry : *list)
        entry.weight /= total;
}

// The sky's and the clouds' lists of source weights, filled in the same way.
void EnvSkyAddWeight(EnvContext* context, int32_t key, float weight) {
    AddWeight(&context->skyWeights, key, weight);
}

void EnvCloudAddWeight(EnvContext* context, int32_t key, float weight) {
    AddWeight(&context->cloudWeights, key, weight);
}

void EnvSkyNormalize(EnvContext* context, float total) {
    DivideWeights(&context->skyWeights, total);
}

void EnvCloudNormalize(EnvContext* context, float total) {
    DivideWeights(&context->cloudWeights, total);
}

}  // namespace

static void CollectCandidates(EnvContext* context, const float target[3]) {
    s_candidates.Clear();
    CPartition* partition = &context->partition;
    // A 16-unit square at the target; regions whose listed circles reach its cells become
    // candidates.
    const IPartition::Rect rect = {target[0], target[1], target[0] + 16, target[1] + 16};
    PartitionQuery(partition, PartitionCellRect(partition, rect));
    PartitionCollect(partition, &s_candidates);
}

// The wind the model animation blows with: the blended direction, swung
// towards a gust direction that turns in the ground plane along two sine
// waves of the gust clock (which runs only while the wind is handed on).
static void UpdateWind(EnvContext* context, const EnvWindBlock& wind, float timeStep) {
    // The clock advances only on frames that hand the wind on.
    s_gustClock += timeStep;
    const float a = std::sin(s_gustClock * 2.223f), b = std::sin(s_gustClock * 3.223f + 0.1243123f);
    const float lengthSq = a * a + b * b;
    float* d = context->windDirection;
    d[0] = std::cos(wind.elevation) * std::cos(wind.azimuth);
    d[1] = std::cos(wind.elevation) * std::sin(wind.azimuth);
    d[2] = std::sin(wind.elevation);
    // Gust direction is the unit vector of the two waves in the ground plane.
    float g[3] = {d[0], d[1], d[2]};  // both waves at zero: no gust direction
    if (lengthSq > 0) {
        const float inverse = MathRsqrtEstimate(lengthSq);
        g[0] = a * inverse, g[1] = b * inverse, g[2] = 0;
    }
    float v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = d[i] + wind.gust * (g[i] - d[i]);
    const float vSq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The mixed vector is rescaled to the wind speed; a zero vector gives no wind.
    const float scale = vSq > 0 ? MathRsqrtEstimate(vSq) * wind.speed : 0;
    for (float& c : v)
        c *= scale;
    ModelSetWind(v);
    // Remembered as the wind last handed on.
    context->lastWind = wind;
    context->windApplied = 1;
}

// The water is told a texture name only when it changes: a new name
// rebuilds its surface.
static void PassWaterName(MapWater* water, const wchar_t** held, const wchar_t* name,
                          void (*set)(MapWater*, const wchar_t*)) {
    // Same pointer or same text ignoring case means no change; a new name is interned so the
    // context keeps its own reference, released in EnvFree.
    if (*held == name || (*held && name && !StrCompareNoCaseW(*held, name)))
        return;
    EnvNameRelease(*held);
    *held = EnvNameIntern(name);
    set(water, name);
}

// The blend's consumers that draw: light, clouds, sky and water.
static void UpdateOutputs(EnvContext* context, MapWater* water, float timeStep, const float target[3],
                          const float direction[3], const EnvRecord& result) {
    EnvLightRecord light;
    memcpy(light.ambient, result.light.ambient, 3);
    light.ambientIntensity = result.light.ambientIntensity;
    memcpy(light.sun, result.light.sun, 3);
    light.sunIntensity = result.light.sunIntensity;
    light.sunAngle = result.sunAngle;
    if (context->light)
        EnvLightUpdate(context->light, direction, &light);
    if (context->clouds)
        EnvCloudUpdate(context->clouds, timeStep, context->windDirection);
    // A zero sky radius skips the sky update.
    if (context->sky && context->skyRadius != 0)
        EnvSkyUpdate(context->sky, timeStep, context, &result);
    if (!water)
        return;
    PassWaterName(water, &context->waterTexture, result.water.texture, MapWaterSetTexture);
    PassWaterName(water, &context->waterBumpTexture, result.water.bumpTexture, MapWaterSetBumpTexture);
    const EnvWaterBlock& w = result.water;
    EnvWaterParams p = {};
    p.altitude = w.altitude;
    p.radius = kEnvSkyRadius;
    p.waveAmplitude = w.waveAmplitude;
    p.detailScale = w.detailScale;
    p.bumpScale = w.bumpScale;
    p.bumpScrollSpeed = w.bumpScrollSpeed;
    p.patternScale = w.patternScale;
    p.patternScrollSpeed = w.patternScrollSpeed;
    p.fresnel = w.fresnel;
    p.specularScale = w.specularScale;
    p.reflectionScale = w.reflectionScale;
    // The water's wind is the ground-plane part of the wind direction, normalised; a vertical wind
    // gives {1, 0}.
    float wind[2] = {context->windDirection[0], context->windDirection[1]};
    const float length = std::sqrt(wind[0] * wind[0] + wind[1] * wind[1]);
    p.windX = length > 0 ? wind[0] / length : 1;
    p.windY = length > 0 ? wind[1] / length : 0;
    memcpy(p.absorption, w.absorption, 4);
    memcpy(p.pattern, w.pattern, 4);
    float sun[3];
    EnvSunDirection(result.sunAngle, sun);
    // MapWaterUpdate writes waterReflects, which EnvGetWaterReflects returns.
    MapWaterUpdate(water, target, timeStep, sun, result.light.sun, &p, &context->waterReflects);
}

void EnvUpdateFrame(EnvContext* context, void* water, float timeStep, const float target[3],
                    const float direction[3]) {
    ASSERT(context && target && direction);
    if (context->fireworks)
        EnvFireworksUpdate(context->fireworks, timeStep, direction);
    context->cloudWeights.Clear();
    context->skyWeights.Clear();
    const EnvRegion* def = &context->defaultRegion;
    const EnvRegion* cloudSource = def;
    const EnvRegion* skySource = def;
    const EnvRegion* waterSource = def;
    // Bests start at -1, so a region with its own block that contains the target, even at weight
    // 0, takes over from the default.
    float cloudBest = -1, skyBest = -1, waterBest = -1;
    Accumulator acc[kAccCount] = {};
    float total = 0;
    float n[kMaxNumbers];

    CollectCandidates(context, target);
    for (EnvRegion* region : s_candidates) {
        float w;
        if (!EnvRegionWeight(target, region, &w))
            continue;
        // Template regions are skipped before they add any weight.
        if (region->tag && (region->tag->flags & kEnvTagTemplate))
            continue;
        const uint32_t p = region->record.presence;
        if ((p & kEnvHasCloud) && w > cloudBest)
            cloudSource = region, cloudBest = w;
        if ((p & kEnvHasSky) && w > skyBest)
            skySource = region, skyBest = w;
        if ((p & kEnvHasWater) && w > waterBest)
            waterSource = region, waterBest = w;
        // Regions without their own cloud or sky count under the default's key -1.
        EnvCloudAddWeight(context, (p & kEnvHasCloud) ? region->index : -1, w);
        EnvSkyAddWeight(context, (p & kEnvHasSky) ? region->index : -1, w);
        total += w;
        for (uint32_t k = 0; k < kAccCount; ++k) {
            // A region lacking a block adds the default's numbers at its weight, so it pulls that
            // block towards the default.
            const EnvRecord& from = (p & kAccBits[k]) ? region->record : def->record;
            acc[k].Add(n, Numbers(k, from, n), w);
        }
    }

    // Fields neither averaged nor picked below, such as the aux name, sky textures and sun angle,
    // stay the default's.
    EnvRecord result = def->record;
    // Below a total of 1 the default fills the gap: one region at 0.4 leaves the default 0.6.
    if (total >= 1) {
        EnvCloudNormalize(context, total);
        EnvSkyNormalize(context, total);
    } else {
        EnvCloudAddWeight(context, -1, 1 - total);
        EnvSkyAddWeight(context, -1, 1 - total);
    }
    for (uint32_t k = 0; k < kAccCount; ++k) {
        Accumulator& a = acc[k];
        const uint32_t count = Numbers(k, def->record, n);
        // Every accumulator holds the same weight as total. Fog end 2000 at 0.4 plus default 1000
        // at 0.6 gives 1400; two regions at 0.75 divide by 1.5; no candidates gives the default's
        // values.
        if (a.weight < 1)
            a.Add(n, count, 1 - a.weight);
        for (uint32_t i = 0; i < count; ++i)
            n[i] = a.sums[i] / a.weight;
        switch (k) {
        case kAccPost: PostFrom(&result.post, n); break;
        case kAccFog: FogFrom(&result.fog, n); break;
        case kAccLight: LightFrom(&result.light, n); break;
        case kAccSky: SkyFrom(&result.sky, n); break;
        case kAccWater: WaterFrom(&result.water, n); break;
        default: WindFrom(&result.wind, n, def->record.wind); break;
        }
    }
    result.cloud = cloudSource->record.cloud;
    result.sky.sunTexture = skySource->record.sky.sunTexture;
    const EnvWaterBlock& w = waterSource->record.water;
    result.water.kind = w.kind;
    result.water.flags = w.flags;
    result.water.altitude = w.altitude;
    // A water source without texture names falls back to the default's names.
    result.water.texture = w.texture ? w.texture : def->record.water.texture;
    result.water.bumpTexture = w.bumpTexture ? w.bumpTexture : def->record.water.bumpTexture;

    // Post-processing inputs go out every frame, unlike the fog.
    if (s_postProc.setEnvLevel)
        s_postProc.setEnvLevel(0, result.post.level);
    if (s_postProc.setEnvTint)
        s_postProc.setEnvTint(result.post.tint, result.post.third, result.post.second);
    if (s_postProc.updateEnv)
        s_postProc.updateEnv(timeStep);

    const EnvFogBlock& was = context->current.fog;
    const EnvFogBlock& fog = result.fog;
    // Fog is resent only when it or the fog scale changed since the last frame.
    if (s_fogScale != context->fogScaleApplied || memcmp(fog.colour, was.colour, 3) || fog.start != was.start ||
        fog.end != was.end)
        SendFog(fog, s_fogScale);
    if (fog.secondStart != was.secondStart || fog.secondEnd != was.secondEnd)
        SendFogRange(fog);

    // The first frame after activation hands the wind over even when it
    // equals the default's: else the models would keep the last map's.
    if (result.wind.gust > 0 || !context->windApplied ||
        memcmp(&result.wind, &context->current.wind, sizeof result.wind))
        UpdateWind(context, result.wind, timeStep);

    // Without a device only the drawing outputs are skipped; current is still stored, so the
    // getters work on a server.
    if (GrDeviceExists())
        UpdateOutputs(context, static_cast<MapWater*>(water), timeStep, target, direction, result);
    // current borrows the names of its sources and holds no references of its own.
    context->current = result;
    context->fogScaleApplied = s_fogScale;
}

void EnvGetSunDirection(const EnvContext* context, float out[3]) {
    ASSERT(context && out);
    EnvSunDirection(context->current.sunAngle, out);
}

void EnvRender(EnvContext* context, const float eye[3], Array<HHandle>* list) {
    ASSERT(context && eye && list);
    // Clouds are appended before the sky.
    if (context->clouds)
        EnvCloudRender(context->clouds, eye, context->rect, list);
    if (context->sky)
        EnvSkyRender(context->sky, &context->current.sky, list);
}

const EnvTag* EnvFindTag(const EnvContext* context, uint32_t number) {
    ASSERT(context);
    for (const EnvTag* tag : context->tags)
        if (tag->number == number)
            return tag;
    return nullptr;
}

// A tag bound to no region of the array stands for the default.
static EnvRegion* TagRegion(EnvContext* context, const EnvTag* tag) {
    // A missing tag, the -1 region and an index outside the array all mean the default.
    if (!tag || tag->region < 0 || uint32_t(tag->region) >= context->regions.Count())
        return &context->defaultRegion;
    return context->regions[uint32_t(tag->region)];
}

void EnvFade(EnvContext* context, uint32_t target, uint32_t source, float seconds) {
    ASSERT(context);
    (void)seconds;
    const EnvTag* targetTag = EnvFindTag(context, target);
    const EnvTag* sourceTag = EnvFindTag(context, source);
    if (!sourceTag) {
        LogPrintfA(2, "EnvFade() could not find tagged environment %u", source);
        return;
    }
    // The same tag as source and target copies nothing but still forces the rebuild below.
    if (target != source) {
        EnvRecord* to = &TagRegion(context, targetTag)->record;
        // References on the copy are taken before the target's are released, so a name the two
        // share never drops to zero in between.
        EnvRecord from = TagRegion(context, sourceTag)->record;
        EnvRecordAddRefs(&from);
        EnvRecordReleaseNames(to);
        // Position, radii, presence and polygon stay the target's: the target keeps its shape and
        // its own-block flags.
        to->cloud = from.cloud;
        to->post = from.post;
        to->fog = from.fog;
        to->light = from.light;
        to->sunAngle = from.sunAngle;
        to->auxName = from.auxName;
        to->sky = from.sky;
        to->water = from.water;
        to->wind = from.wind;
    }
    // The cloud models and sky materials are rebuilt next frame.
    context->cloudKey = -2;
    context->skyKey = -2;
}

static void LightRecord(const EnvRecord& r, EnvLightRecord* out) {
    memcpy(out->ambient, r.light.ambient, 3);
    out->ambientIntensity = r.light.ambientIntensity;
    memcpy(out->sun, r.light.sun, 3);
    out->sunIntensity = r.light.sunIntensity;
    out->sunAngle = r.sunAngle;
}

void EnvGetLightRecord(const EnvContext* context, EnvLightRecord* out) {
    ASSERT(context && out);
    LightRecord(context->current, out);
}

void EnvGetDefaultLightRecord(const EnvContext* context, EnvLightRecord* out) {
    ASSERT(context && out);
    LightRecord(context->defaultRegion.record, out);
}

float EnvGetWaterAltitude(const EnvContext* context) {
    ASSERT(context);
    return context->current.water.altitude;
}

float EnvGetPropDistance(const EnvContext* context) {
    ASSERT(context);
    const float s = context->fogScaleApplied, e = context->current.fog.end;
    // Uses the scale last applied: end 1000 at scale 2 gives 2500, at 0.5 gives 500.
    return s > 1 ? e * (s + 0.5f) : e * s;
}

uint32_t EnvGetFogColor(const EnvContext* context) {
    ASSERT(context);
    // Alpha is masked off, leaving blue, green, red and a zero byte.
    return DeviceColour(context->current.fog.colour) & 0x00ffffff;
}

uint32_t EnvGetWaterFlags(const EnvContext* context) {
    ASSERT(context);
    return context->current.water.flags;
}

uint32_t EnvGetWaterKind(const EnvContext* context) {
    ASSERT(context);
    return context->current.water.kind;
}

uint32_t EnvGetWaterReflects(const EnvContext* context) {
    ASSERT(context);
    return context->waterReflects;
}

float EnvGetWindFactor(const EnvContext* context) {
    ASSERT(context);
    // Speed 800 gives a factor of 1.
    return context->current.wind.speed * 0.00125f;
}

// The chunk-kind row: the rectangle comes from the map parameters, read
// from the file before this kind, and must make a grid of the partition.
static bool GoodRect(const float rect[4]) {
    // Rejects infinite and NaN corners; a rectangle of zero width passes.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(rect[i]))
            return false;
    const float limit = 255 * kEnvCellSide;
    return rect[2] >= rect[0] && rect[3] >= rect[1] && rect[2] - rect[0] < limit && rect[3] - rect[1] < limit;
}

// Fails without a context when the map rectangle cannot form the partition grid.
uint32_t EnvKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->environment);
    if (!GoodRect(map->params.rect)) {
        LogPrintfA(2, "EnvCreate(): map rectangle %f, %f, %f, %f", double(map->params.rect[0]),
                   double(map->params.rect[1]), double(map->params.rect[2]), double(map->params.rect[3]));
        return 0;
    }
    map->environment = EnvCreate(map->params.rect);
    return 1;
}

void EnvKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    if (map->environment)
        EnvDestroy(static_cast<EnvContext*>(map->environment));
    // Nulled in every case so a second destroy does nothing.
    map->environment = nullptr;
}

uint32_t EnvKindImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                           const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->environment);
    if (!GoodRect(map->params.rect)) {
        LogPrintfA(2, "EnvImport(): map rectangle %f, %f, %f, %f", double(map->params.rect[0]),
                   double(map->params.rect[1]), double(map->params.rect[2]), double(map->params.rect[3]));
        return 0;
    }
    // A null payload is treated as size 0; on failure the field stays null and 0 is returned.
    EnvContext* context = EnvImport(map->params.rect, data ? size : 0, data, dependencies, map->terrain, map->water);
    map->environment = context;
    return context ? 1 : 0;
}

// Null when the map has no environment; every frame operation below checks it.
static EnvContext* Of(MapRecord* map) {
    return static_cast<EnvContext*>(map->environment);
}

void EnvRegisterFrameOps() {
    MapFrameOps* ops = MapFrameGetOps();
    ops->envUpdateFrame = [](MapRecord* map, float timeStep, const float target[3], const float direction[3]) {
        if (EnvContext* context = Of(map))
            EnvUpdateFrame(context, map->water, timeStep, target, direction);
    };
    // Each getter returns 0 for a map with no environment.
    ops->envGetWaterAltitude = [](MapRecord* map) { return Of(map) ? EnvGetWaterAltitude(Of(map)) : 0.0f; };
    // This frame's light for the ground and the shore: colours in stored
    // order (blue, green, red) on both sides.
    ops->envPassLighting = [](MapRecord* map) {
        const EnvContext* context = Of(map);
        if (!context)
            return;
        EnvLightRecord light;
        EnvGetLightRecord(context, &light);
        float sun[3];
        EnvGetSunDirection(context, sun);
        TrnSetLightConstants(light.sun, light.sunIntensity, light.ambient, light.ambientIntensity, sun);
        if (map->shore)
            ShrSetLighting(static_cast<ShrContext*>(map->shore), sun, light.sun, light.sunIntensity, light.ambient,
                           light.ambientIntensity);
    };
    ops->envGetWaterReflects = [](MapRecord* map) { return Of(map) ? EnvGetWaterReflects(Of(map)) : 0u; };
    ops->envGetWaterFlags = [](MapRecord* map) { return Of(map) ? EnvGetWaterFlags(Of(map)) : 0u; };
    ops->envGetPropDistance = [](MapRecord* map) { return Of(map) ? EnvGetPropDistance(Of(map)) : 0.0f; };
    ops->envGetWindFactor = [](MapRecord* map) { return Of(map) ? EnvGetWindFactor(Of(map)) : 0.0f; };
    ops->envGetFogColor = [](MapRecord* map) { return Of(map) ? EnvGetFogColor(Of(map)) : 0u; };
    ops->envRender = [](MapRecord* map, Array<HGrModel>* list) {
        // Clouds and sky first, the fireworks in front of them.
        if (EnvContext* context = Of(map)) {
            // Clouds and sky go in before the fireworks.
            EnvRender(context, map->eye, list);
            EnvFireworksRenderRunning(context, list);
        }
    };
}

// Registers the frame operations once when the module's statics are initialised.
static const bool s_frameOpsRegistered = (EnvRegisterFrameOps(), true);
