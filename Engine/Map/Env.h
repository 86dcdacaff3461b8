#pragma once
#include "Array.h"
#include "Handle.h"
#include "MsProgress.h"
#include "Partition.h"
#include "RtlMath.h"
#include <cstdint>

// The map's environment: fog, light, post-processing, sky, water and wind.
// One default environment holds everywhere; local environments (regions,
// circles or polygons on the ground plane) pull the values towards their
// own near the camera's target, and game logic swaps the content of tagged
// environments. Every frame the blend of the environments around the target
// goes to the device's fog, the post-processing inputs and the model wind.
// Main thread only (the map's frame). Colours are bytes blue, green, red
// (and alpha), the device's byte order.

struct EnvFireworks;
struct MapRecord;
struct MapSize;
struct TrnTerrain;
struct EnvSky;
struct EnvClouds;
struct EnvLight;

struct EnvCloudBlock {
    float opacity;
    float band;  // the fraction of the altitude over which the alpha texture fades
    float altitude;
    float tiling;
    float scrollSpeed;
    const wchar_t* texture;
};

struct EnvPostBlock {
    float level;
    float second;
    float third;
    uint8_t tint[3];
};

struct EnvFogBlock {
    uint8_t colour[3];
    float start;
    float end;
    float secondStart;
    float secondEnd;
};

struct EnvLightBlock {
    uint8_t ambient[3];
    float ambientIntensity;
    uint8_t sun[3];
    float sunIntensity;
};

struct EnvSkyBlock {
    float hazeHeight;
    float hazeBias;
    float hazeRange;
    const wchar_t* textures[3];
    float scrollSpeed1;
    float scrollSpeed2;
    float sunSize;
    const wchar_t* sunTexture;
};

struct EnvWaterBlock {
    uint32_t kind;   // 0 to 3: which effects agents play at the water level
    uint32_t flags;  // reflect bit 0 the agents' models, bit 1 props and zones, bit 2 the terrain
    float altitude;
    float waveAmplitude;
    float detailScale;
    float bumpScale;
    float bumpScrollSpeed;
    float patternScale;
    float patternScrollSpeed;
    float fresnel;
    float specularScale;
    float reflectionScale;
    uint8_t absorption[4];
    uint8_t pattern[4];
    const wchar_t* texture;
    const wchar_t* bumpTexture;
};

struct EnvWindBlock {  // angles in radians; compared byte for byte
    float azimuth;     // 0 to 2 pi
    float elevation;   // above -3 pi / 2, at most pi / 2
    float gust;
    float speed;
};
static_assert(sizeof(EnvWindBlock) == 16);

enum EnvPresence : uint32_t {
    kEnvHasCloud = 1u << 0,
    kEnvHasPost = 1u << 1,
    kEnvHasFog = 1u << 2,
    kEnvHasLight = 1u << 3,
    kEnvHasAuxName = 1u << 5,
    kEnvHasSky = 1u << 6,
    kEnvHasWater = 1u << 7,
    kEnvHasWind = 1u << 8,
};

// Names point into the module's name table; a record holds one reference
// per non-null name, except the blend's result (the current record), which
// borrows them.
struct EnvRecord {
    float x, y;              // centre of a region; 0 for the default
    float innerSq, outerSq;  // radii squared; 0 for the default
    uint32_t presence;       // EnvPresence: the blocks a region has of its own
    EnvCloudBlock cloud;
    EnvPostBlock post;
    EnvFogBlock fog;
    EnvLightBlock light;
    float sunAngle;
    const wchar_t* auxName;
    EnvSkyBlock sky;
    EnvWaterBlock water;
    EnvWindBlock wind;
};

struct EnvTag {
    uint32_t number;
    int32_t region;  // -1 the default environment
    uint32_t flags;  // bit 0: a template, never blended
};
constexpr uint32_t kEnvTagTemplate = 1;

struct EnvRegion {
    EnvRecord record;
    int32_t index;  // in the region array; -1 for the default
    IPartition::Entry entry;
    EnvTag* tag;
    Array<Vec2> polygon{32};  // empty for a circle
};

struct EnvWeight {
    int32_t key;  // a region index, or -1 for the default environment
    float weight;
};

struct EnvLightRecord {
    uint8_t ambient[3];
    float ambientIntensity;
    uint8_t sun[3];
    float sunIntensity;
    float sunAngle;
};

struct EnvContext {
    // Which sources the cloud models and the sky materials were built for:
    // -2 asks the next frame to rebuild them.
    int32_t cloudKey = -2;
    int32_t skyKey = -2;
    Array<EnvWeight> cloudWeights{32};
    Array<EnvWeight> skyWeights{32};
    float skyRadius = 0;
    EnvRecord current = {};  // the last frame's blend
    EnvWindBlock lastWind = {};
    uint32_t windApplied = 0;  // 0 until the first frame after activation handed the wind on
    uint32_t waterReflects = 0;
    float fogScaleApplied = 1;
    float windDirection[3] = {1, 0, 0};
    EnvRegion defaultRegion;
    Array<EnvRegion*> regions{64};  // file order
    CPartition partition;
    Array<EnvTag*> tags{16};
    void* water = nullptr;
    TrnTerrain* terrain = nullptr;
    // Sky, clouds and world light: made at activation when a device
    // exists (a server or a tool loads maps without one).
    EnvSky* sky = nullptr;
    EnvClouds* clouds = nullptr;
    EnvLight* light = nullptr;
    const wchar_t* waterTexture = nullptr;  // the names the water was given
    const wchar_t* waterBumpTexture = nullptr;
    float rect[4] = {};
    EnvFireworks* fireworks = nullptr;  // while fireworks run
    EnvRecord savedDefault = {};        // the default record they replaced
};

// The post-processing's environment inputs: the post-processing module's
// own by default; a test may put others in; a null entry is skipped.
struct EnvPostProcOps {
    void (*setEnvLevel)(uint32_t slot, float level);
    void (*setEnvTint)(const uint8_t tint[3], float third, float second);
    void (*updateEnv)(float timeStep);
    void (*resetEnv)();
};
EnvPostProcOps* EnvGetPostProcOps();

// The values of a map without an Environment chunk.
void EnvDefaultRecord(EnvRecord* record);

// Parses the chunk payload; dependencies is a double-NUL list (may be
// null). Null, after one log line, when the chunk is not sound. The result
// still has to be activated.
EnvContext* EnvImportChunk(uint32_t size, const uint8_t* data, const wchar_t* dependencies);

// rect: minX, minY, maxX, maxY of the map.
EnvContext* EnvCreate(const float rect[4]);
EnvContext* EnvImport(const float rect[4], uint32_t size, const uint8_t* data, const wchar_t* dependencies,
                      TrnTerrain* terrain, void* water);
// Resets the device's fog and the post-processing inputs, then frees.
void EnvDestroy(EnvContext* context);
// Frees the context and its names alone (an import that failed).
void EnvFree(EnvContext* context);
// Lists the context's regions in the partition, sets up the lights' and
// sky's starting values and sends the default fog.
void EnvActivate(EnvContext* context, const float rect[4], TrnTerrain* terrain, void* water);

// 1 and the weight when point is inside the region.
uint32_t EnvRegionWeight(const float point[2], const EnvRegion* region, float* weight);
// target and direction {x, y, z}; direction is the unit view direction.
void EnvUpdateFrame(EnvContext* context, void* water, float timeStep, const float target[3],
                    const float direction[3]);
// Appends the cloud, sky and sun models of the frame (eye: the camera).
void EnvRender(EnvContext* context, const float eye[3], Array<HHandle>* list);
// The sun's unit direction (from the sun towards the world).
void EnvGetSunDirection(const EnvContext* context, float out[3]);

// Copies the environment tagged source into the one tagged target (the
// default environment when target is not a tag); seconds has no effect:
// the change shows from the next frame.
void EnvFade(EnvContext* context, uint32_t target, uint32_t source, float seconds);
// Values below 0.1 become 0.1; the fog's end distance is scaled by it.
void EnvSetFogScale(float scale);
float EnvGetFogScale();

void EnvGetLightRecord(const EnvContext* context, EnvLightRecord* out);
void EnvGetDefaultLightRecord(const EnvContext* context, EnvLightRecord* out);
float EnvGetWaterAltitude(const EnvContext* context);
float EnvGetPropDistance(const EnvContext* context);
uint32_t EnvGetFogColor(const EnvContext* context);  // bytes blue, green, red, 0
uint32_t EnvGetWaterFlags(const EnvContext* context);
uint32_t EnvGetWaterKind(const EnvContext* context);
uint32_t EnvGetWaterReflects(const EnvContext* context);
float EnvGetWindFactor(const EnvContext* context);
// The tag's record, or null without such a tag (for the game's queries).
const EnvTag* EnvFindTag(const EnvContext* context, uint32_t number);

// The interned copy of name (null for null), with one more reference.
const wchar_t* EnvNameIntern(const wchar_t* name);
void EnvNameRelease(const wchar_t* name);
uint32_t EnvNameReferences(const wchar_t* name);  // 0 for a name not in the table
void EnvRecordAddRefs(EnvRecord* record);
void EnvRecordReleaseNames(EnvRecord* record);  // and sets them null

// The Environment row of the map's chunk-kind table: the context lives in
// the map record's environment field.
uint32_t EnvKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void EnvKindDestroy(uint32_t form, MapRecord* map);
uint32_t EnvKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                       const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
// Fireworks over the map (nothing when they already run): the default
// environment takes night settings until they stop. textures: four layer
// texture names; sound may be null. The sky texture is the sky's to load.
void EnvFireworksStart(EnvContext* context, const wchar_t* const textures[4], const wchar_t* skyTexture,
                       const wchar_t* sound, uint32_t palette);
void EnvFireworksStop(EnvContext* context);
// Appends the fireworks model while fireworks run.
void EnvFireworksRenderRunning(EnvContext* context, Array<HHandle>* list);

// The map frame's environment operations (registered at start-up; tests
// that reset the frame's table may call again).
void EnvRegisterFrameOps();
