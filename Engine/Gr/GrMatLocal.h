#pragma once
#include <cstdint>
#include "Array.h"
#include "GrId.h"
#include "Hash.h"
#include "GrMatShader.h"

// The material shader objects behind the shader ids, shared by the material,
// material-file and shader sources of the layer.

// An object's entry in its kind's hash set: a plain record, so that the
// set finds the link by offset. The sets hold no reference: an object
// leaves its set when its last holder lets go.
template <class T>
struct GrMatEntry {
    HashLink link;
    T* owner;
};

// The shader flag word: the bits that the layer itself derives or tests.
enum GrMatShaderFlags : uint32_t {
    kGrMatShaderClassDefault = 0x4,
    kGrMatShaderClassSpecial = 0x8,
    kGrMatShaderClassOverlay = 0x10,
    kGrMatShaderBump = 0x4000,
    kGrMatShaderFactorItem = 0x20000,
    kGrMatShaderFactorZero = 0x40000,
    kGrMatShaderLit = 0x80000,
    kGrMatShaderGenerated = 0x100000,
    kGrMatShaderMixed = 0x400000,
    kGrMatShaderTranslucent = 0x4000000,
    kGrMatShaderBlended = 0x8000000,
    kGrMatShaderPrograms = 0x10000000,
    kGrMatShaderPixelPrograms = 0x20000000,
    kGrMatShaderWireframe = 0x40000000,
};

// What every kind keeps of the flags it was created with.
constexpr uint32_t kGrMatShaderCreateMask = 0x3381B9FE;

// An interned shader, id type 7 once registered. It is created with no
// reference; each material holds one.
class GrMatShader : public CIGrIdObject {
public:
    uint32_t flags = 0;
    uint32_t texCoordCount = 0;
    uint32_t transformCount = 0;

    // counts[pass]: the caller's room on entry, the records written on
    // success. 0 when the pass cannot be given.
    virtual uint32_t GetPass(uint32_t pass, uint32_t* counts, GrMatStageRecord* records, uint32_t* last) = 0;
    // The textures used at a level (bit i = texture i).
    virtual uint32_t GetLevelMask(uint32_t) { return 0xFFFFFFFFu; }
    virtual uint32_t HasFileData() { return 0; }
    // Shaders with file data: the chunk with the tag (loading the file
    // first), and the texture transform remap table.
    virtual const void* FindChunk(uint32_t, uint32_t* transformCount, const uint32_t** transformRemap) {
        *transformCount = 0;
        *transformRemap = nullptr;
        return nullptr;
    }
};

// The shader of a live id (fatal otherwise, after the id layer's message).
GrMatShader* GrMatShaderFromId(uint32_t id);

// Material flags and sort order (0 = default) to the shader flag word, for
// op, staged and program shaders; the builders apply their masks.
uint32_t GrMatShaderFlagsFromMaterial(uint32_t materialFlags, uint32_t sortOrder);

// The per-texture stage flag rules: 0x200000 needs one of 0x7; one of 0x7
// goes with one of 0x78 and the other way round; 0x8 and 0x20 exclude each
// other, as do 0x10 and 0x40; 0x100000 excludes 0x7; and across the list
// 0x100000 excludes every 0x18. The check form asserts them.
bool GrMatStageFlagsFit(uint32_t count, const uint32_t* stageFlags);
void GrMatCheckStageFlags(uint32_t count, const uint32_t* stageFlags);

// The builders return the interned shader without adding a reference. Null
// optional arrays read as zeros; ops below 16, colour and alpha operations
// and blend modes at most 23 (asserted).
GrMatShader* GrMatBuildOpShader(uint32_t count, const uint32_t* ops, const uint32_t* stageFlags,
                                const int32_t* coordSets, const int32_t* transforms, uint32_t shaderFlags);
// passStageCounts sum to stageCount; textureIndices -1 for stages without
// texture. The used coordinate sets must be 0..n-1 without a gap.
GrMatShader* GrMatBuildStagedShader(uint32_t passCount, const uint32_t* blends, const uint32_t* passStageCounts,
                                    uint32_t stageCount, const int32_t* textureIndices, const uint32_t* args,
                                    const uint32_t* colourOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                                    const int32_t* coordSets, const int32_t* transforms, uint32_t shaderFlags);
// Vertex programs are required (each held by the shader); pixelPrograms
// may be null or hold nulls. The stage arrays run over the textures of all
// passes (the sum of passTextureCounts).
GrMatShader* GrMatBuildProgramShader(uint32_t passCount, CIGrIdObject* const* vertexPrograms,
                                     CIGrIdObject* const* pixelPrograms, const uint32_t* passTextureCounts,
                                     const uint32_t* stageFlags, const int32_t* coordSets,
                                     const int32_t* transforms, const uint32_t* blends, uint32_t shaderFlags);

// Words 0 and 5 to 8 of the records the stage compiler wrote for a pass of
// count records (the last one its end), and the argument bits and operation
// fall-backs of each stage. coordSets and transforms are per instruction,
// indexed by word 4; the caller rewrites word 4 afterwards where it needs.
void GrMatFinishCompiledPass(GrMatStageRecord* records, uint32_t count, const int32_t* coordSets,
                             const int32_t* transforms);

// Material files: compiled materials, from disk or from bytes in memory.

// The content of one file or byte image, reference-counted; compiled
// shaders hold it. Bytes in memory are interned by content; a file's data
// is shared through the loader of its name.
class GrMatFileData;

// What a valid "GRMT" chunk says.
struct GrMatGrmt {
    uint32_t shaderFlags;  // the chunk's flags as shader flags
    uint32_t sortOrder;
    uint32_t textureCount;
    uint32_t textureTypes;  // bit i: texture i is a cube texture
    uint32_t transformCount;
};

// A shader drawn from material-file data: passes from its "GRSN" stage
// list, shader chunks for the back end. Interned by creation flags, data
// and transform remap table, and registered when built.
class GrMatCompiledShader : public GrMatShader {
public:
    GrMatFileData* data = nullptr;  // held
    Array<uint32_t> remap{4};
    uint32_t createFlags = 0;
    uint32_t hash = 0;
    GrMatEntry<GrMatCompiledShader> entry{{}, this};

    ~GrMatCompiledShader() override;
    uint32_t GetPass(uint32_t pass, uint32_t* counts, GrMatStageRecord* records, uint32_t* last) override;
    uint32_t GetLevelMask(uint32_t level) override;
    uint32_t HasFileData() override { return 1; }
    const void* FindChunk(uint32_t tag, uint32_t* transformCount, const uint32_t** transformRemap) override;

    // The stage list, converted and checked once the file was read.
    struct StageList;
    StageList* stages = nullptr;
    bool stagesRead = false;
};

// The chunk with the tag (pointing at its tag), or null; a chunk counts
// only when its header and body lie inside the bytes.
const void* GrMatFindChunk(uint32_t size, const void* bytes, uint32_t tag);
// A file op to a combine op, a file stage-flag word to stage flags.
uint32_t GrMatOpFromFile(uint32_t op);
uint32_t GrMatStageFlagsFromFile(uint32_t flags);
// Material flags to the flags of a compiled shader; material flags of
// 0x718418 are not for file materials (asserted).
uint32_t GrMatCompiledFlagsFromMaterial(uint32_t materialFlags);

// Data for bytes in memory (copied; interned), and for a file name (the
// name's loader is found or made, and its first load started). Neither
// adds a reference.
GrMatFileData* GrMatFileDataFromBytes(uint32_t size, const void* bytes);
GrMatFileData* GrMatFileDataFromName(const wchar_t* name);
// Reads the file now if it is still pending.
void GrMatFileDataLoad(GrMatFileData* data);
// The file's name for messages, or null for bytes in memory.
const wchar_t* GrMatFileDataName(const GrMatFileData* data);

// transforms: the material's remap table, copied.
GrMatCompiledShader* GrMatBuildCompiledShader(GrMatFileData* data, uint32_t transformCount,
                                              const uint32_t* transforms, uint32_t materialFlags);
// The "GRMT" chunk of the shader's file (read now if pending): false when
// it has none or a bad one. Otherwise the level masks go to the file data,
// the chunk's flags are ORed into the shader and its coordinate set count
// becomes the shader's.
bool GrMatReadGrmt(GrMatCompiledShader* shader, GrMatGrmt* out);

// Materials as the layer's own holders see them.

class GrTextureView;

// The textures of a material, an id object of type 0 registered when first
// interned; equal when the same views stand in the same order.
class GrMatTextureSet : public CIGrIdObject {
public:
    int32_t allReady = 0;           // once every texture was ready
    Array<GrTextureView*> views{4};  // each held; never null
    Array<uint32_t> dataIds{4};      // refreshed when a texture was retargeted
    uint32_t changeCount = 0;        // the retarget counter at the last refresh
    uint32_t cubeMask = 0;           // bit i: texture i is a cube texture
    uint32_t hash = 0;
    GrMatEntry<GrMatTextureSet> entry{{}, this};

    ~GrMatTextureSet() override;
    void RefreshIds();
};

class GrMaterial : public CRefObject {
public:
    GrMatTextureSet* textureSet = nullptr;  // held
    uint32_t flags = 0;
    int32_t prepared = 1;  // 0 until a file material was checked against its file
    GrMatShader* shader = nullptr;  // held
    int32_t sortOrder = 2;
    int32_t valid = 1;  // never returns to 1 once 0
    bool fromFile = false;
    uint32_t hash = 0;
    GrMatEntry<GrMaterial> entry{{}, this};

    GrMaterial();  // counted while alive (GrMaterialLiveCount)
    ~GrMaterial() override;
};

GrMaterial* GrMaterialFromHandle(HHandle material);
// Materials alive, whoever holds them: for diagnostics and tests.
uint32_t GrMaterialLiveCount();
// Buckets of the intern tables (texture sets, materials, file materials)
// together: for tests.
uint32_t GrMaterialBucketCount();
// GrMaterialCreate on texture views, for the layer's own materials: the
// views are not checked; the material comes with one reference added.
GrMaterial* GrMaterialCreateInternal(uint32_t count, GrTextureView* const* views, const uint32_t* ops,
                                     const uint32_t* stageFlags, const int32_t* coordSets,
                                     const int32_t* transforms, uint32_t materialFlags, uint32_t sortOrder);
// Checks a file material against its file, once.
void GrMaterialApplyFile(GrMaterial* material);
void GrMaterialGetInfo(GrMaterial* material, struct GrMaterialInfo* info);
uint32_t GrMaterialGetTexCoordCount(GrMaterial* material);
uint32_t GrMaterialGetTransformCount(GrMaterial* material);
uint32_t GrMaterialIsValid(GrMaterial* material);
uint32_t GrMaterialIsDrawable(GrMaterial* material);
void GrMaterialRequestTextures(GrMaterial* material, uint32_t deviceId, uint32_t level, float priority);
