#pragma once
#include "Array.h"
#include "GrModel.h"
#include "Handle.h"
#include "MdlLoad.h"
#include "MdlTex.h"
#include <cstdint>
#include <limits>

// One model shown in the world: its own graphics model, emitters, cloth,
// lights, sounds and material sets, built from the geometry and data that
// every instance of the same model file shares. Times are signed counts of
// 1e-5 s.

struct ModelSequenceSlot {
    uint8_t flags = 0;
    int32_t time = 0;
    int32_t sequence = -1;  // the row in the sequence table; -1 none
    int32_t bone = 0;       // deformer slots: the bone (from 0) and the weight
    float weight = 0.0f;
};

struct ModelEmitter {
    uint32_t active;
    HHandle cloud;
};

struct ModelStreakEntry {
    uint32_t colourTrack;  // 1-based, 0 none
    float ends[6];         // the two end vectors in world space
};

struct ModelLinkLocation {
    float position[3];
    float direction[3];
    uint32_t visible;
    uint32_t key;
    Array<HHandle>* children;  // null while nothing is linked there
};

struct ModelSound {
    HHandle sound;
    float local[3];
};

struct ModelSoundParam {
    uint32_t key, value;
};

// Creation flags and state bits of ModelInstance::flags.
enum : uint32_t {
    kMdlNoSlotTextures = 0x01,
    kMdlSilent = 0x04,
    kMdlTexturesReady = 0x20,
    kMdlSlotFlag80 = 0x80,
    kMdlTint = 0x1000,
    kMdlTextureTransform = 0x800,
    kMdlOriented = 0x20000,
    kMdlAmbientSounds = 0x400000,  // ambient sounds were started
    kMdlBuilt = 0x1000000,
    kMdlDirty = 0x4000000,
    kMdlPartColoursStale = 0x20000000,
};

class ModelInstance;
// The last member of an instance, so destroyed after the destructor's body
// and before the other members: what the handle side of the instance holds
// (sequence sounds, linked children, the impostor, the cache references).
struct ModelInstanceTail {
    ModelInstance* owner;
    uint32_t counted = 0;  // 1 once creation took the cache references
    ModelCacheEntry* dataEntry = nullptr;  // composites: the entry their private copy came from
    ~ModelInstanceTail();
};

class ModelInstance final : public CRefObject {
public:
    // A new instance on the two records (the caller's references), not yet
    // built.
    ModelInstance(ModelGeometry* geometry, ModelData* data, const float position[3], uint32_t creationFlags);
    // Releases what the material code gave the instance: the material
    // sets, the slot textures and the graphics model.
    ~ModelInstance() override;

    ModelGeometry* geometry;
    ModelData* data;
    float position[3];
    float forward[3] = {0.0f, 1.0f, 0.0f};
    float up[3] = {0.0f, 0.0f, -1.0f};
    float scale = 1.0f;
    HGrModel grModel = nullptr;
    HGrModel grModel2 = nullptr;
    uint32_t impostor = 0;  // the impostor user, 0 none
    // Beyond this distance from the camera the instance is neither updated
    // nor drawn.
    float distanceLimit = std::numeric_limits<float>::infinity();
    float impostorDistSq = std::numeric_limits<float>::infinity();
    int32_t fadeElapsed = 0;
    float fadeWeight = 0.0f;
    int32_t fadeTotal = 0;
    int32_t fadeIn = 0;
    int32_t fadeOut = 0;
    int32_t readyTime = 0;
    int32_t childCount = 0;
    ModelSequenceSlot mainSlot;
    ModelSequenceSlot blendSlot;
    Array<ModelEmitter> emitters;
    Array<HHandle> cloths;
    Array<HHandle> lights;
    Array<HHandle> bolts;
    Array<HHandle> streaks;
    Array<ModelStreakEntry> streakTable;
    int32_t emitAccum = 0;
    MdlMaterialSet* opaqueSet = nullptr;
    MdlMaterialSet* translucentSet = nullptr;
    Array<ModelLinkLocation> linkLocations;
    Array<ModelSequenceSlot> deformers{12};
    HGrTexture slotTextures[6] = {};
    uint8_t effectIds[4] = {};  // descending, unused 0
    uint32_t materialMode = 0;
    uint32_t overlayKind = 0;
    uint32_t visibleTracks = 0xFFFFFFFF;
    uint32_t targetAlpha = 255;
    uint32_t alpha = 255;
    uint32_t flags;
    uint32_t flags2 = 0;
    Array<ModelSound> sounds{16};
    Array<ModelSoundParam> soundParams{32};
    Array<ModelSound> ambientSounds{16};
    float params[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.4f, 0.4f, 0.5f, 1.0f}};
    Array<GrXform> linkXforms;  // per link location: slot 2's matrix there at the last pose
    // Per bone, the key the last pose found in each kind of track of the
    // main slot, then of the blend slot: where the next search looks first.
    Array<uint16_t> poseKeys;
    Array<wchar_t> name;  // the model file's name with its NUL, for keys and messages
    ModelInstanceTail tail{this};
};

// ---- Instance material state ----

// The effect ids read as one word, the first in the lowest byte.
uint32_t MdlEffectKey(const ModelInstance* instance);
void MdlAddEffectId(ModelInstance* instance, uint32_t id);
void MdlRemoveEffectId(ModelInstance* instance, uint32_t id);
void MdlSetSlotTexture(ModelInstance* instance, uint32_t slot, HGrTexture texture);
void MdlSetColorParam(ModelInstance* instance, uint32_t index, const float value[4]);
void MdlApplyTint(ModelInstance* instance);
void MdlApplyTextureTransform(ModelInstance* instance);
void MdlApplyEffectConstants(ModelInstance* instance, const MdlMaterialSet* set);
// Releases the opaque and translucent sets (the opaque set's flags leave
// the instance's).
void MdlReleaseMaterialSets(ModelInstance* instance);
// Each geoset and cloth part takes its material from the translucent set
// while the instance is not opaque and has no tint, else from the opaque.
void MdlGiveMaterials(ModelInstance* instance);
uint32_t MdlMaterialsReady(const ModelInstance* instance);

// The parts of an instance's graphics model in their order, and the
// material index of each (the set's count for a part whose record names
// none that the geometry holds).
struct MdlPartCounts {
    uint32_t geosets, emitters, cloths, bolts, streaks;
    uint32_t Total() const { return geosets + emitters + cloths + bolts + streaks; }
};
MdlPartCounts MdlGetPartCounts(const ModelGeometry* geometry);
uint32_t MdlPartMaterial(const ModelGeometry* geometry, uint32_t part);
