#pragma once
#include "MdlApi.h"
#include "MdlInstance.h"
#include <cstdint>

// Key-frame tracks, the skeleton pose and the sequence clock of model
// instances: the module's own calls, used by the per-frame update.

// A track of n keys as stored: n ascending u32 times, then n values. One key
// samples as its value; equal neighbouring times give the later key's value.
// Values may be unaligned.
struct ModelQuat {
    float x, y, z, w;
};
struct ModelFour {
    float v[4];
};
struct ModelColour {
    uint8_t b[4];
};
struct ModelLightColour {
    uint8_t b[3];
};
void ModelTrackSample(const void* track, uint32_t n, int32_t t, Vec3* out);
void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelQuat* out);
void ModelTrackSample(const void* track, uint32_t n, int32_t t, float* out);
void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelFour* out);
// The fourth byte is then multiplied by alphaScale (truncated).
void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelColour* out, float alphaScale);
void ModelTrackSample(const void* track, uint32_t n, int32_t t, ModelLightColour* out);
void ModelTrackSample(const void* track, uint32_t n, int32_t t, uint8_t* out);

// Normalised linear blend along the shorter arc.
ModelQuat ModelQuatBlend(ModelQuat q0, ModelQuat q1, float w);
void ModelQuatMatrix(ModelQuat q, Vec3 position, float rows[3][4]);
void ModelQuatBlendMatrix(ModelQuat q0, ModelQuat q1, float w, float rows[3][4]);

// What the pose needs of the link and camera code. placeLinks places the
// link locations first to first + count - 1 of a bone through slot 2, with
// their emitter shapes and streak ends, and adds what it visited to the two
// counters; faceCamera multiplies the top view's facing (upright 0) or
// upright matrix into slot 2. Either may be null.
struct ModelPoseHooks {
    void (*placeLinks)(ModelInstance* instance, uint32_t bone, uint32_t first, uint32_t count, uint32_t* shapes,
                       uint32_t* streaks);
    void (*faceCamera)(uint32_t upright);
};
void ModelSetPoseHooks(const ModelPoseHooks* hooks);  // null: the module's own

// Poses the skeleton into the graphics model through slot 2, which holds
// the instance's world transform; w blends the blend slot over the main.
void ModelPose(ModelInstance* instance, float w);
// Loads the instance's world transform onto slot 2's current matrix.
void ModelLoadWorld(const ModelInstance* instance);

// The global model time (texture transforms that loop on it).
int32_t ModelGetGlobalTime();
void ModelSetGlobalTime(int32_t time);

// ---- Sequence clock ----

// The model data a row's keys come from (its own or an animation file).
const ModelData* ModelSequenceSource(const ModelInstance* instance, const IMdl::CSequence& row);
// Advances one slot by u units; 1 while it plays.
uint32_t ModelAdvanceSlot(ModelInstance* instance, ModelSequenceSlot* slot, int32_t u);
// Advances every sequence of the instance; returns the blend weight.
float ModelAdvanceSequences(ModelInstance* instance, int32_t u);
float ModelEnvelope(int32_t elapsed, int32_t total, int32_t fadeIn, int32_t fadeOut);
void ModelPlayRow(ModelInstance* instance, uint32_t row, uint8_t flags);
// The row for an id: its first, else the fallback's, else row 0.
uint32_t ModelFindRow(const ModelData* data, uint32_t id);
// Forgets the fallback table (tests).
void ModelResetSequenceFallbacks();

// The instance behind a handle; asserts when it does not resolve.
ModelInstance* ModelFromHandle(HModel model);
// Opacity marking: which 0 = target, 1 = current.
void ModelMarkAlpha(ModelInstance* instance, uint32_t value, uint32_t which);
// The attachment of a model data whose last key is permanent, made once
// at creation.
void ModelAttachPermanent(ModelInstance* instance);
// How attachment keys link the model they create: flags 1 until done, 0
// for good. The link takes its own reference on the child.
using ModelLinkHook = void (*)(ModelInstance* parent, HModel child, uint32_t key, uint32_t flags);
void ModelSetLinkHook(ModelLinkHook hook);  // null: ModelLink
// Creation marks the file as being created until ModelEndCreate, so that an
// attachment key cannot create it again further down.
void ModelBeginCreate(const wchar_t* name);
void ModelEndCreate();
