#pragma once
#include "Array.h"
#include "Handle.h"
#include "MdlDetail.h"
#include "MdlLoad.h"
#include "RtlMath.h"
#include <cstdint>

// Models the client holds: typed handles over reference-counted instances.
// Every call runs on the main event context's thread. Instance times are
// signed counts of 1e-5 s.

using HModel = HHandle;  // type "HModel", key 'mdl '
constexpr uint32_t kModelHandleKey = HandleKey('m', 'd', 'l', ' ');

// Creation flags (the low bits of an instance's state word).
enum : uint32_t {
    kModelNoSlotTextures = 0x01,
    kModelNoImpostor = 0x02,
    kModelSilent = 0x04,       // no ambient sounds and no sequence sound keys
    kModelRaisedSounds = 0x08,  // sequence sounds start with 0x2801 instead of 0x801
    kModelFullDetail = 0x10,
    kModelTexturesReady = 0x20,
    kModelImpostorRender = 0x40,
    kModelSlotFlag80 = 0x80,
    kModelTint = 0x1000,
};

// Play flags of a sequence slot.
enum : uint8_t {
    kModelPlayAtEnd = 0x01,
    kModelPlayCut = 0x02,     // no cross-fade from the sequence before
    kModelPlayClamp = 0x04,   // stop at the end instead of looping
    kModelPlayFrozen = 0x08,  // time does not advance
    kModelPlayKeep = 0x10,    // an already playing row only takes the flags
};

// name: a file-id name or a disk path. A missing file or one with nothing
// to draw still gives a handle, drawn as the placeholder. slotTextures: six
// handles (null entries allowed) duplicated into the instance, or null.
HModel ModelCreate(const wchar_t* name, Vec3 position, uint32_t flags, const HHandle* slotTextures);
// Its geometry is filled later from combined parts: a private copy of the
// model data and an empty geometry outside the cache. Never has an impostor.
HModel ModelCreateComposite(const wchar_t* name, Vec3 position, uint32_t flags, const HHandle* slotTextures);
uint32_t ModelIsLoaded(HModel model);
uint32_t ModelIsPosed(HModel model);

// forward (and up) are meant to be unit length: one that is not is logged;
// ModelSetPosition still uses it, ModelSetPositionEx falls back to the
// default axes.
void ModelSetPosition(HModel model, Vec3 position, Vec3 forward);
void ModelSetPositionEx(HModel model, Vec3 position, Vec3 forward, Vec3 up);
// Placed by translation alone until oriented again.
void ModelSetTranslation(HModel model, Vec3 position);
float ModelGetScale(HModel model);
void ModelSetScale(HModel model, float scale);  // 0 < scale < 10000
void ModelSetAlpha(HModel model, uint32_t alpha);  // the low byte
void ModelSetLayer(HModel model, uint32_t layer);
// The distance from the camera beyond which the model is not drawn;
// +infinity (the default) draws it at any distance.
void ModelSetDistanceLimit(HModel model, float distance);
// A counted switch like those of MdlDetail.h: each call with 1 needs one
// with 0 to undo it; while raised no instance uses its impostor.
void ModelPushNoImpostors(uint32_t on);
uint32_t ModelNoImpostorsActive();
uint32_t ModelLiveCount();
// The world matrix rows of a placement, the first three entries of every
// row multiplied by scale.
void ModelBuildMatrix(Vec3 position, Vec3 forward, Vec3 up, float scale, float row0[4], float row1[4],
                      float row2[4]);

// ---- Sequences ----

void ModelPlaySequence(HModel model, uint32_t row, uint8_t flags);
void ModelPlaySequenceId(HModel model, uint32_t id, uint8_t flags);
// Times in seconds; 0 < weight <= 1 and fadeIn + fadeOut <= total. Ignored
// while another blend envelope runs.
void ModelBlendSequence(HModel model, uint32_t row, float start, float total, float fadeIn, float fadeOut,
                        float weight);
// The rows of the id: their count and the first (the insertion index when
// there are none).
void ModelGetSequence(HModel model, uint32_t id, uint32_t* count, uint32_t* first);
// out: the id, the length in seconds (f32 bits) and value A. A row past the
// table is logged and answered for row 0.
void ModelGetSequenceInfo(HModel model, uint32_t row, uint32_t out[3]);
void ModelGetSequenceIds(HModel model, Array<uint32_t>* ids);
// Null and 0 for a row past the table.
const IMdl::CEvent* ModelGetSequenceEvents(HModel model, uint32_t row, uint32_t* count);
// Once per process: rows of {id, fallback id (0xFFFFFFFF none)}.
struct ModelSequenceFallback {
    uint32_t id, fallback;
};
void ModelSetSequenceFallbacks(uint32_t count, const ModelSequenceFallback* rows);
// Once per process: the class of each sequence code, rows of {code, class}.
// A code registered twice keeps its first class.
struct ModelSequenceCode {
    uint32_t code, codeClass;
};
void ModelRegisterSequenceCodes(uint32_t count, const ModelSequenceCode* pairs);
// 0xFFFFFFFF for a code without a class.
uint32_t ModelGetSequenceCodeClass(uint32_t code);
void ModelAddDeformers(HModel model, uint32_t id, uint8_t flags, float weight);
void ModelRemoveDeformers(HModel model, uint32_t id);
void ModelSetDeformerPhase(HModel model, uint32_t id, float phase);
// Reweights a playing layer (clamped to 0..1); its time and flags stay.
// Nothing happens for a sequence without deformers playing.
void ModelSetDeformerWeight(HModel model, uint32_t id, float weight);

// ---- Facts of the model file ----

void ModelGetFileName(HModel model, uint32_t capacity, wchar_t* out);
uint32_t ModelGetLinkKey(HModel model);
// Appends the key of every link location in file order.
void ModelGetLinkKeys(HModel model, Array<uint32_t>* keys);
// index 0 to 2; (36, 72, 0) where the file has no record of that kind.
void ModelGetBoundsInfo(HModel model, uint32_t index, float* a, float* b, float* c);
uint32_t ModelGetAnimFlags(HModel model);  // the model data's flag word
uint32_t ModelGetDataFlags(HModel model);  // the geometry's flag word
float ModelGetAnimScale(HModel model);     // 1 where the file says 0
// The scale the file declares for models linked to it. No model file read
// here declares one yet, so every model answers 1.
float ModelGetLinkScale(HModel model);
// Appends the sound name of every sound record with the key; the pointers
// live as long as the model's data.
void ModelGetSoundNames(HModel model, uint32_t key, Array<const wchar_t*>* names);
// For a built instance whose file allows impostors: 0 selects the file's
// distance, +infinity turns the impostor off.
void ModelSetImpostorDistance(HModel model, float distance);

// ---- Texture slots (0 to 5) ----

// Each out given receives a duplicated handle the caller closes, or null
// for an empty slot: the instance's own texture and the texture the
// effects code made for the slot.
void ModelGetTexture(HModel model, uint32_t slot, HGrTexture* own, HGrTexture* effects);
// Copies the file's texture of the slot over the instance's own one.
void ModelRestoreSlotTexture(HModel model, uint32_t slot);
void ModelSetSlotTexture(HModel model, uint32_t slot, HGrTexture texture);
void ModelAddTextureId(HModel model, uint32_t id);  // effect id 0 to 255
void ModelRemoveTextureId(HModel model, uint32_t id);
// The inspection modes (0 normal, 1 mip levels tinted, 2 parts coloured by
// count) and the overlay model that shows the file's hidden data (kind 0
// none, 1 to 10).
void ModelSetMaterialMode(HModel model, uint32_t mode);
void ModelSetOverlay(HModel model, uint32_t kind);
void ModelSetColorParam(HModel model, uint32_t index, const float value[4]);  // index 0 to 3

// ---- Collision queries ----

// Vertical casts start this far above the point asked about (up is -z).
constexpr float kModelCastHeight = 12000.0f;
// collision: 1-based index of the geometry's collision meshes. 1 with the
// height of the first surface below the cast's start; an index past the
// meshes gives 0 and leaves height alone.
uint32_t ModelQueryHeight(HModel model, Vec3 position, uint32_t collision, float radius, float* height);
// The first collision mesh (in order, not the nearest) hit within
// *distance: its 1-based index and the lowered distance; 0 and index 0 when
// none is.
uint32_t ModelIntersectRay(HModel model, Vec3 origin, Vec3 direction, float radius, float* distance,
                           uint32_t* index);
// The world-space triangle corners of a collision mesh near the vertical
// line through position, as a geoset of their own (one vertex per corner).
// *hash identifies the corners the geoset holds: the same corners again
// leave *geoset alone (changed 0); otherwise the old geoset is closed and
// replaced (null when there are none, hash 0) and changed is 1.
void ModelBuildCollisionGeoset(HModel model, Vec3 position, uint32_t collision, float radius, HGrGeoset* geoset,
                               uint32_t* hash, uint32_t* changed);

// ---- Reading a model file without an instance ----

struct ModelInfoRecord {
    uint32_t words[4];
};
static_assert(sizeof(ModelInfoRecord) == 16);

// The collision stream of a model file (stream 11 of a file id, bloated
// again when it is missing; a disk path as it is), or null (logged).
HFile ModelOpenCollisionFile(const wchar_t* name, uint32_t* error);
// Each reads the open collision stream and releases its data; nothing is
// read unless the stream is a model container. Outs and arrays may be null.
// Chunk 4012 gives a (the model data's flag word) and b (the geometry's);
// the outline records are chunk 4004's (obstacle walls and points), the
// bounds records chunk 4007's ({kind, three floats}).
void ModelReadFileInfo(HFile file, uint32_t* a, uint32_t* b, Array<ModelInfoRecord>* outlines,
                       Array<ModelInfoRecord>* bounds);
// Per shape: its kind, its point count and its points.
void ModelReadCollisionShapes(HFile file, Array<uint32_t>* kinds, Array<uint32_t>* counts,
                              Array<ModelInfoRecord>* points);
