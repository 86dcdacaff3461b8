#pragma once
#include "Amet.h"
#include "Array.h"
#include "GrMaterial.h"
#include "ImgMem.h"
#include "MdlLoad.h"
#include <cstdint>

// Model materials and the effects that change them at run time. One
// material of a model geometry becomes one graphics material here; the
// effect file lists, per effect key, stages to append to stage materials
// and replacement material files for binary materials. All of it runs on
// the main thread.

// ---- Effect tables ----

// A loaded effect file and what was made from it.
struct MdlEffectTable {
    Array<uint8_t> data;            // the whole file
    AmetHeader* header = nullptr;   // into data; null when nothing is loaded
    Array<HGrTexture> textures;     // one per texture of the file, owned
    Array<HGrTexture> solids;       // one 4 x 4 solid texture per colour, owned
};

enum : uint32_t {
    kMdlEffectTableById = 0,    // serves models opened by file id
    kMdlEffectTableByPath = 1,  // serves models opened by path
};
MdlEffectTable* MdlEffectTableGet(uint32_t which);

// Clears both tables, then loads the first from the file id's name and the
// second from the path, each when given (0 or null: not).
void ModelEffectsLoad(uint32_t fileId, const wchar_t* path);
// Loads one file into a table; a file that cannot be used is logged and
// leaves the table empty.
void ModelEffectsInitialize(MdlEffectTable* table, const wchar_t* name);
// Closes what the table made and empties it (keeping the data's storage).
void MdlEffectTableClear(MdlEffectTable* table);
// The root that effect names are relative to: "ArtRoot" from the
// environment, else "C:\art\". Set by ModelEffectsInitialize.
const wchar_t* MdlEffectArtRoot();

// ---- Shared default resources ----

struct MdlTexDefaults {
    HGrTexture transparentBlack;
    HGrTexture grey160, grey200;
    HGrTexture darkGreen;
    HGrTexture missing;  // dark red: a texture index with no texture
    HGrTexture white;
    HGrTexture shadow;
    HGrTexture translucentRed, translucentGreen, translucentBlue;
    HGrTexture red, green;
    HGrMaterial redMarker, greenMarker, whiteMarker;
    HGrMaterial line;
    HGrMaterial effectMissing;  // stands for any effect or material that could not be had
    HGrMaterial translucentRedMaterial, translucentGreenMaterial, translucentBlueMaterial;
    HGrMaterial plain;
    HGrMaterialProgram startProgram;  // the vertex program of program-based blends
};

// Creating them twice asserts; the handles are the defaults' own.
void MdlTexCreateDefaults();
void MdlTexFreeDefaults();
// Null while the defaults do not exist.
const MdlTexDefaults* MdlTexGetDefaults();
// A new reference on the effect-missing material (the defaults must exist).
HGrMaterial MdlTexEffectMissing();

// ---- Lighting mode and waiting ----

// A change of mode first purges the unreferenced material sets through the
// hook the sets register (none: nothing to purge).
void ModelSetLightingMode(uint32_t mode);
uint32_t ModelGetLightingMode();
void MdlTexSetPurgeHook(void (*purge)());
// Nonzero flag: one more caller that does not wait for materials; zero:
// one fewer.
void ModelPushSkipMaterialWait(uint32_t flag);
int32_t ModelGetSkipMaterialWait();

// ---- Material conversion ----

constexpr uint32_t kMdlMaxStages = 16;
constexpr uint32_t kMdlNoSlot = 6;

// The texture of a stage: the missing-texture default for an index past
// count, else a slot texture when the kind word names a slot that holds
// one, else the geometry's texture. Borrowed, not a new reference.
HGrTexture MdlStageTexture(uint32_t texRef, uint32_t kind, const HGrTexture* textures, uint32_t count,
                           const HGrTexture* slots);
// GrMaterialCreate, but in lighting mode 1 a stage with flags 2 and 0x20
// takes 4 in place of 2, and the material then carries 0x2000.
HGrMaterial MdlMaterialCreate(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                              const uint32_t* stageFlags, const uint32_t* uvSets, const uint32_t* params,
                              uint32_t materialFlags, uint32_t sortOrder);
// A material file, resolved against base (a model file name) when base is
// given. One that cannot be made is logged and gives the effect-missing
// material.
HGrMaterial MdlMaterialLoad(const wchar_t* base, const wchar_t* name, uint32_t count, const HGrTexture* textures,
                            uint32_t constCount, const uint32_t* constants, uint32_t materialFlags);
// The model-relative name resolved: unchanged for a model given by file id
// or a name that is not relative, else the model's folder joined with it,
// made absolute and folded to lower case (A-Z) into buffer.
void MdlResolvePath(const wchar_t** name, const wchar_t* modelName, wchar_t* buffer, uint32_t capacity);

// What a build reads of the model besides its material record.
struct MdlBuildSource {
    const ModelGeometry* geometry;
    const HGrTexture* textures;  // one per texture of the geometry
    uint32_t textureCount;
    const HGrTexture* slots;     // the instance's six slot textures, or null
    const wchar_t* modelName;    // the model file's name (binary materials)
};

// Stages appended from the table's record of the key, while the count is at
// most 15. False when the key has none.
bool MdlEffectAppendStages(const MdlEffectTable* table, uint32_t key, uint32_t* count, HGrTexture* textures,
                           uint32_t* ops, uint32_t* stageFlags, uint32_t* uvSets, uint32_t* params,
                           uint32_t transformCount, uint32_t* resultFlags, const uint8_t** record);

HGrMaterial MdlBuildStageMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                  uint32_t firstStage, uint32_t effectKey, const MdlEffectTable* table,
                                  uint32_t transformCount, uint32_t flagKey, uint32_t* resultFlags);
// Built-in pixel-shader materials when the device runs them, else passes of
// stages; null when neither applies or the device cannot hold the result.
HGrMaterial MdlBuildSpecialBlendMaterial(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                                         const uint32_t* stageFlags, const uint32_t* uvSets, const uint32_t* params,
                                         uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                         bool translucent);
HGrMaterial MdlBuildStagedBlendMaterial(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                                        const uint32_t* stageFlags, const uint32_t* uvSets, const uint32_t* params,
                                        uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                        bool translucent);
HGrMaterial MdlBuildTranslucentMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                        uint32_t firstStage, uint32_t flagKey);
HGrMaterial MdlBuildAddedStageMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                       uint32_t firstStage, uint32_t flagKey);
// tints: the geometry's mip-tint textures, one per texture.
HGrMaterial MdlBuildMipTintMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                    uint32_t firstStage, const HGrTexture* tints);
HGrMaterial MdlBuildMipTintBinaryMaterial(const MdlBuildSource& source, const IMdl::CMaterialB& material,
                                          uint32_t firstTexRef, uint32_t firstConstant, const HGrTexture* tints);
// entry receives the material effect entry used, or null.
HGrMaterial MdlBuildBinaryMaterial(const MdlBuildSource& source, const IMdl::CMaterialB& material,
                                   uint32_t firstTexRef, uint32_t firstConstant, uint32_t flagKey,
                                   uint32_t effectKey, const MdlEffectTable* table, const uint8_t** entry);

// The built-in pixel-shader materials ("AMAT" images): 1 and 2 blend two
// textures, 3 three; by lighting mode (3 has no mode 0 form).
const uint8_t* MdlBuiltinMaterial(uint32_t which, uint32_t lightingMode, uint32_t* size);

// ---- Material sets ----

// Every material of one geometry built for one combination of set kind,
// slot textures and material flags; shared by the instances that ask for
// the same combination and parked for a while after the last lets it go.
struct MdlMaterialSet {
    ListLink geometryLink;  // first: the geometry's list is at offset 0
    ListLink releaseLink;   // linked while nothing references the set
    uint32_t key;           // the set kind (below), or an effect key
    HGrTexture slots[6];    // as the caller passed them, no reference held
    uint32_t flagKey;       // material flags every material received
    uint32_t resultFlags;   // handed to the instance flags
    uint32_t count;         // stage materials, then binary materials
    HGrMaterial* materials;
    const uint8_t** effectEntries;  // binary materials' effect entries, or null
    uint32_t* bindingFirst;
    uint32_t* bindingEnd;
    const AmetHeader* effectFile;
    Array<uint32_t> bindings;  // material animation record indices
    uint32_t refCount;
    uint32_t releaseTime;
};

enum : uint32_t {
    kMdlSetMipLevels = uint32_t(-1),
    kMdlSetPartCount = uint32_t(-2),
    kMdlSetOpaque = 0,
    kMdlSetTranslucent = 1,
    kMdlSetAddedStage = 2,
};
// Result flags of a set.
enum : uint32_t {
    kMdlSetTint = 0x1000,
    kMdlSetTextureTransform = 0x800,
    kMdlSetIsTranslucent = 0x20000000,
};
// The material clock: units of 1e-5 s; parked sets older than this go.
constexpr uint32_t kMdlSetParkTime = 999999;

// Points *set at the set of the combination (built when none matches),
// releasing what it held; the instance flags lose the old set's result
// flags and gain the new one's. transformCount: the model data's texture
// transform count.
void MdlMaterialSetAcquire(ModelGeometry* geometry, uint32_t key, const HGrTexture slots[6], uint32_t transformCount,
                           MdlMaterialSet** set, uint32_t* instanceFlags);
void MdlMaterialSetRelease(ModelGeometry* geometry, MdlMaterialSet* set);
// Frees a set nothing references.
void MdlMaterialSetDestroy(MdlMaterialSet* set);
void MdlMaterialSetAdvanceClock(uint32_t elapsed);
// Destroys every parked set.
void MdlMaterialSetPurgeAll();
uint32_t MdlMaterialSetClock();
// Nonzero when the material of every geoset is resident in the set (at
// once while material waits are skipped).
uint32_t MdlMaterialSetReady(const ModelGeometry* geometry, const MdlMaterialSet* set);
// What a geometry holds for its instances' materials: every set (none may
// be referenced), the textures it opened.
void MdlGeometryFreeMaterials(ModelGeometry* geometry);
// The geometry's texture array, one zeroed entry per texture name.
void MdlGeometryMakeTextures(ModelGeometry* geometry);

// ---- Textures ----

// Resolves the name against the model file's name and loads it (a cube
// texture when cube is set). A name that a downloaded model may not use
// (absolute, with a drive or share, or a ".." component) is logged and
// gives null.
HGrTexture MdlTextureOpen(const wchar_t* modelName, const wchar_t* name, uint32_t cube, uint32_t loadFlags);
// Opens every texture the geometry's materials use; slots without a
// texture of the instance's receive a private copy of the geometry's.
// slotFlag80: the instance's flag 0x80; instanceFlags bit 0: slot textures
// are not loaded.
void MdlLoadMaterialTextures(ModelGeometry* geometry, uint32_t slotFlag80, HGrTexture slots[6],
                             uint32_t instanceFlags);
// The mip-level view's textures: each level of a block-compressed texture
// coloured by depth (level 1 red, 2 green, deeper blue); anything else the
// white default.
void MdlLoadMipTintTextures(ModelGeometry* geometry);
// Colours the end-points of every block of levels 1 and below (levels
// given, DXT1, DXT3 or DXT5), down to the first level with a side of 1 or
// the image's last level; the number of levels written.
uint32_t MdlTexTintMipLevels(ImgBuffer image, ImgFormat format, ImgSize size, uint32_t levels);
