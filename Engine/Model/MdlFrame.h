#pragma once
#include "Array.h"
#include "GrModel.h"
#include "MdlApi.h"
#include "MdlInstance.h"
#include <cstdint>

// Models on the screen, once per frame: links between models, the global
// model time, the camera the models face, the per-instance update and the
// effects it runs. Main event context thread only.

// ---- Links ----

// Link flags.
enum : uint32_t {
    kModelLinkUntilDone = 0x01,  // unlinked once its sequence ended and its particles died
    kModelLinkOwnAlpha = 0x02,
    kModelLinkAlwaysUpdated = 0x04,  // updated even while its location is hidden
    kModelLinkPlaced = 0x08,         // placed with its own position and axes at the location
    kModelLinkOwnSequence = 0x10,
};

// The child is held by one reference of the link's own (the caller keeps
// its handle).
void ModelLinkModel(HModel parent, uint32_t key, HModel child, uint32_t flags);
void ModelUnlinkModel(HModel parent, uint32_t key, HModel child);
void ModelLink(ModelInstance* parent, uint32_t key, HModel child, uint32_t flags);
void ModelUnlink(ModelInstance* parent, uint32_t key, HModel child);
// After a rebuild: the surface emitter shapes of every linked child take
// the parent's new geoset parts.
void ModelRebindSurfaceShapes(ModelInstance* parent);
// Appends one entry per location with the key (directions may be null):
// where the last pose put it, or the instance's own position and forward
// before the first pose.
void ModelGetLinkLocations(HModel model, uint32_t key, Array<Vec3>* positions, Array<Vec3>* directions);
// Mode 2 only: 1 when the model has exactly one marker location.
uint32_t ModelGetMarkerLocation(HModel model, uint32_t mode, Vec3* position, float* value);
constexpr uint32_t kModelMarkerKey = 0x64b0b3fa;

// ---- Time and view ----

void ModelAdvanceTime(float seconds);
// Camera position and view vector (b, c, d).
void ModelViewChanged(float x, float y, float z, float b, float c, float d);
void ModelPushView();  // at most ten records
void ModelPopView();   // never the last
// The current view record: position, the facing matrix, the upright one.
struct ModelView {
    float position[3];
    float facing[3][4];
    float upright[3][4];
};
static_assert(sizeof(ModelView) == 27 * 4);
const ModelView* ModelGetView();
// Replaces the preload tick that ModelAdvanceTime runs (a test's probe);
// null restores ModelPreloadTick.
void ModelSetPreloadTick(void (*tick)());

// ---- Update ----

// Update flags.
enum : uint32_t {
    kModelUpdateImpostorOnly = 0x01,
    kModelUpdateKeepDetail = 0x02,
    kModelUpdateHideEmitters = 0x04,
    kModelUpdateNoAppend = 0x08,
    kModelUpdateHideGeosets = 0x10,
};
// Appends the graphics models to draw to renderList (null: only advance).
// Returns the instance's state word after the update.
uint32_t ModelUpdateAnimation(HModel model, Array<HGrModel>* renderList, float seconds, uint32_t flags);
void ModelSetSoundParam(HModel model, uint32_t key, uint32_t value);

// ---- Effects ----

void ModelSetWind(Vec3 wind);
Vec3 ModelGetWind();
// hide 1: the geosets are hidden from the next update on. Returns the
// longest particle life left over the model and its linked children, in
// seconds.
float ModelStopEmitters(HModel model, uint32_t hide);

// ---- The module's own steps ----

// Level of detail and what is hidden; flags are update flags.
void ModelChooseDetail(ModelInstance* instance, uint32_t flags);
// The animation step of one instance (and its children) with slot 2 on its
// world transform.
uint32_t ModelAnimate(ModelInstance* instance, int32_t units, Array<HGrModel>* renderList, uint32_t flags);
// The children of every location, after the parent's pose.
void ModelUpdateChildren(ModelInstance* parent, int32_t units, Array<HGrModel>* renderList, uint32_t flags);
// Appends an unposed instance and, recursively, its visible children.
void ModelAppendStatic(ModelInstance* instance, Array<HGrModel>* renderList);
void ModelPlaceLinks(ModelInstance* instance, uint32_t bone, uint32_t first, uint32_t count, uint32_t* shapes,
                     uint32_t* streaks);
float ModelStopEmittersOf(ModelInstance* instance, uint32_t hide);
// Multiplies the view's facing matrix (upright 0) or upright one into slot 2.
void ModelFaceCamera(uint32_t upright);

// The effects' indices of a geometry and model data pair agree.
bool ModelEffectDataMatches(const ModelGeometry* geometry, const ModelData* data);

// Effect steps, in the order the update runs them.
void ModelApplyColours(ModelInstance* instance);
void ModelApplyVisibility(ModelInstance* instance);
// The emitters' time is gathered until it reaches 5 ms: returns the
// seconds simulated now (0 when nothing was), and 1 in alive while the
// emitters have particles or were not simulated.
float ModelStepEmitters(ModelInstance* instance, int32_t units, uint32_t* alive);
// The acceleration a cloth of coefficient k gets from the wind.
Vec3 ModelClothAcceleration(Vec3 wind, float k);
void ModelStepCloth(ModelInstance* instance, float seconds, uint32_t allowFarSwitch);
// The time a keyed track is read at (times: its n key times): the main
// slot's for a track that follows the sequence, else the global time
// looped over the track's span (0 for a span of 0).
int32_t ModelTrackTime(const uint8_t* times, uint32_t n, bool mainSlot, int32_t mainTime);
// The four values a material animation record gives now (zeros for a record
// that names no track).
void ModelMaterialAnimValues(const ModelInstance* instance, uint32_t record, float out[4]);
void ModelApplyMaterialAnims(ModelInstance* instance);
// Bolts from their link locations or colour parameters 1 and 2; slot 2 on
// the instance's world matrix.
void ModelStepLightning(ModelInstance* instance, float seconds);
void ModelStepStreaks(ModelInstance* instance, float seconds);
void ModelApplyLightTracks(ModelInstance* instance);
// Adds in 32-bit unsigned arithmetic: times wrap as their counters do.
inline int32_t ModelTimeAdd(int32_t time, int32_t units) { return int32_t(uint32_t(time) + uint32_t(units)); }
