#pragma once
#include "Array.h"
#include "File.h"
#include "GrGeoset.h"
#include "GrTex.h"
#include "List.h"
#include "Riff.h"
#include <cstdint>

// The two cached records of a model file, read from its working chunks:
// ModelGeometry from 4005, 4013 and 4000, ModelData from 4006, 4008, 4014
// and 4001. Pointers inside a record point into the record's own blocks
// and live as long as it does.

// Loader codes (0 = success) of the working-chunk readers.
enum : int {
    kMdlLoadOk = 0,
    kMdlLoadTrailing = 4,    // bytes after the last section
    kMdlLoadFormat = 6,      // format word not 38
    kMdlLoadHeader = 3,
    kMdlLoadMaterials = 11,
    kMdlLoadGeosets = 14,
    kMdlLoadEmitters = 15,
    kMdlLoadCloth = 16,
    kMdlLoadLights = 20,
    kMdlLoadLightning = 27,
    kMdlLoadVisibility = 28,
    kMdlLoadStreaks = 29,
    // Model data sections.
    kMdlLoadLinks = 9,
    kMdlLoadSequences = 8,
    kMdlLoadTracks = 12,
    kMdlLoadTransforms = 13,
    kMdlLoadScales = 15,
    kMdlLoadVisTracks = 17,
    kMdlLoadColours = 18,
    kMdlLoadBounds = 19,
    kMdlLoadEvents = 23,
    kMdlLoadSounds = 25,
    kMdlLoadFloats = 30,
    kMdlLoadBytes = 31,
    kMdlLoadFours = 32,
    kMdlLoadDeformers = 33,
    kMdlLoadAttachments = 34,
};

// Model data flags.
enum : uint32_t {
    kMdlDataImpostor = 0x01,  // impostor allowed
    kMdlDataAnimated = 0x02,
    kMdlDataFlag04 = 0x04,
};

// Geometry flags.
enum : uint32_t {
    kMdlGeoRootBone = 0x01,  // lightning, or a streak group or emitter on bone -1 (the model itself)
    kMdlGeoAnimated = 0x02,
    kMdlGeoFlag04 = 0x04,
    kMdlGeoGeneratedUv = 0x08,
    kMdlGeoFlag20 = 0x20,
    kMdlGeoDiskPath = 0x40,
};

namespace IMdl {

struct CMaterialA {  // seven words
    uint32_t renderFlags, second, stageCount, sortOrder, animKey, animIndex, blendKind;
};
struct CStagesA {  // parallel, one entry per stage
    Array<uint32_t> slot, flags, uvSet, value, parameter, op, texRef;
};
struct CMaterialB {  // nine words
    uint32_t renderFlags, second, nameIndex, texCount, animKey, animIndex, firstBinding, endBinding, constCount;
};
struct CStageB {
    uint32_t flags, texRef, slot;
};
struct CBinding {
    uint32_t first, second, zero, constId;
    const char* name;
};
struct CConstant {
    uint32_t first, zero, second;
};
struct CGeoset {
    uint32_t head[9];  // word 5 holds the engine vertex format
    const uint16_t* levels[3];
    const uint8_t* vertices;
    uint32_t vertexSize;
    const uint32_t* groups;
    const uint32_t* palette;
    const uint8_t* records;
};
struct CTrack {
    uint32_t head[4];     // pivot x, y, z (f32 bits) and the bone flag word
    const uint8_t* keys;  // u16 p, r, s, then the keys
    // keys again when its position, rotation and scale keys fall at the
    // same times (one key search serves all three), else null. Compared
    // with keys where it is used, so a track given other keys is searched
    // three times until the reader marks it again.
    const uint8_t* sameTimes = nullptr;
};
struct CEvent {
    uint8_t value;
    float seconds;
};
struct CSequence {  // sorted by id; variants share an id
    uint32_t id, source, start, end, valueA, valueB, eventCount;
    const CEvent* events;
};
struct CShape {
    uint32_t offset;   // into the emitter block
    uint32_t emitter;  // its owner
    uint32_t key;      // sort key (byte 16)
    uint32_t ordinal;  // among the shapes with the same key
};

}  // namespace IMdl

struct ModelStringList {
    uint32_t count = 0;
    const wchar_t** strings = nullptr;  // one heap block: the pointers, then the text
};

struct ModelGeometry {
    uint32_t flags = 0;
    uint32_t instanceWords[2] = {0, 0};  // header +12, +16
    uint32_t flagWord = 0;               // header +36
    uint32_t requiredBones = 0;
    ModelStringList textures;       // 4005
    ModelStringList materialFiles;  // 4013

    Array<uint8_t> lights;  // 28 bytes each
    uint32_t lightCount = 0;
    Array<uint8_t> lightAnimBytes;  // records with their times in 1e-5 s
    Array<const uint8_t*> lightAnims;

    Array<IMdl::CMaterialA> materialsA;
    IMdl::CStagesA stagesA;
    Array<IMdl::CMaterialB> materialsB;
    Array<IMdl::CStageB> stagesB;
    Array<IMdl::CBinding> bindings;
    Array<char> bindingNames;
    Array<IMdl::CConstant> constants;

    Array<uint8_t> clothBytes;
    Array<const uint8_t*> cloth;  // working pieces

    Array<uint8_t> lightning;  // bolts, start points, end points
    uint32_t boltCount = 0, startCount = 0, endCount = 0;

    Array<uint8_t> geosetBytes;
    Array<IMdl::CGeoset> geosets;
    Array<HGrGeoset> collision;

    Array<uint8_t> bytes0400;
    Array<const uint8_t*> records0400;

    Array<uint8_t> streaks;  // groups of 16 bytes, then records of 84
    uint32_t streakGroups = 0, streakRecords = 0;

    Array<uint8_t> visibilityBytes;
    Array<const uint8_t*> visibility;

    Array<uint8_t> emitterBytes;  // emitters, shapes, obstacles, obstacle types
    uint32_t emitterCount = 0, shapeCount = 0, obstacleCount = 0;
    Array<IMdl::CShape> shapes;  // sorted by key
    Array<uint32_t> obstacleTypes;

    // What the material code builds for every instance of the geometry,
    // kept as long as the geometry lives.
    const wchar_t* name = nullptr;     // the model file's name (the cache entry's)
    Array<HGrTexture> builtTextures;   // one per texture name, null until opened
    HGrTexture slotTextures[6] = {};   // the geometry's own texture of each slot
    HGrTexture secondSlotTextures[6] = {};
    Array<HGrTexture> mipTints;        // one per texture name once the mip view asked
    List materialSets{0};              // MdlMaterialSet, linked by their first field
    Array<HGrGeoset> levelGeosets[3];  // per geoset record: levels 1, 2 and 4, built once
    bool tracksBound = false;          // keys resolved into the model data's tracks
    struct ModelCacheEntry* cacheEntry = nullptr;
    struct MdlOverlayGeosets* overlay = nullptr;  // the overlay views' geosets, made on first use
};

struct ModelData {
    float bounds[3][3];  // by kind; (36, 72, 0) where the file has none
    uint32_t flags = 0;
    uint32_t flagWord = 0;  // header +28
    uint32_t skeletonSignature = 0, visibilitySignature = 0;
    float impostorDistance = 0;
    uint32_t linkKey = 0;
    float instanceValue = 0;  // header +40
    uint32_t trackWord = 0;   // header +48
    ModelStringList names;       // 4006
    ModelStringList animFiles;   // 4008
    ModelStringList otherNames;  // 4014
    Array<ModelData*> animEntries;  // one per name of animFiles, null until loaded

    Array<uint8_t> links;  // 24 bytes each
    uint32_t linkCount = 0;
    Array<uint8_t> trackBytes;
    Array<IMdl::CTrack> tracks;
    Array<uint8_t> visibilityBytes;
    Array<const uint8_t*> visibility;
    Array<IMdl::CEvent> events;
    Array<IMdl::CSequence> sequences;
    Array<uint8_t> deformerBytes;
    Array<const uint8_t*> deformers;
    Array<uint8_t> soundBytes;  // sequence indices, 18-byte records, 12-byte records
    uint32_t soundCount = 0, soundExtra = 0;
    Array<uint8_t> transformBytes;  // 20-byte heads, then key blocks
    Array<const uint8_t*> transformKeys;
    uint32_t transformCount = 0;
    // Keyed tracks {key, n, times, values}, one block and table each.
    Array<uint8_t> colourBytes, scaleBytes, floatBytes, byteBytes, fourBytes;
    Array<const uint8_t*> colours, scales, floats, bytes, fours;
    Array<uint8_t> attachments;  // n times, then n {type, index}
    uint32_t attachmentCount = 0;
    struct ModelCacheEntry* cacheEntry = nullptr;
    ModelData* source = nullptr;  // the cached record a private copy shares, or null

    ModelData();
};

// Parses a working model data chunk (format already checked) into data,
// which must be empty; the name lists are read first (sequence sources are
// checked against animFiles). Returns 0 or the section's code.
int ModelReadData(ModelData* data, const void* chunk, uint32_t size);
// Frees everything and leaves the record empty with default bounds.
void ModelDataDestroy(ModelData* data);

// Sequence queries. Find: the first entry with the id, else the first with
// fallbackId (-1 for none), else entry 0; -1 for an empty table.
int32_t ModelDataFindSequence(const ModelData* data, uint32_t id, uint32_t fallbackId);
// The first entry with the id and how many entries share it (0 when none).
void ModelDataSequenceRange(const ModelData* data, uint32_t id, uint32_t* first, uint32_t* count);
// An index past the table is logged against displayName and read as 0;
// false for an empty table.
bool ModelDataSequenceInfo(const ModelData* data, int32_t index, const wchar_t* displayName, uint32_t* id,
                           uint32_t* duration, uint32_t* valueA);
void ModelDataListSequences(const ModelData* data, Array<uint32_t>* ids);

// ---- Model files ----

enum : uint32_t {
    kMdlEntryData = 0,
    kMdlEntryGeometry = 1,
};
// ModelFileOpen's own flag: open the working stream only, never bloat.
constexpr uint32_t kMdlOpenNoBloat = 2;

// The working stream of a model (stream 2 of a file id, bloated from stream
// 0 on first use; a disk path as it is), or null. Only kFileRead of flags
// reaches the file layer.
HFile ModelFileOpen(const wchar_t* name, uint32_t flags);
// Finds or loads the cached records of a model for the slots given (null
// slots are not wanted); file receives the open working stream when given
// (the caller closes it). Records stay in the cache: slots borrow them.
void ModelFileLoad(const wchar_t* name, ModelGeometry** geometry, ModelData** data, HFile* file);
bool ModelCacheContains(uint32_t kind, const wchar_t* name);
// A name from a model's own lists as a path (out: 260 characters): file-id
// names as they are; for a model on the disk a relative path inside its
// folder. False when refused.
bool ModelResolveName(const wchar_t* model, const wchar_t* name, wchar_t* out);

// The cache's own record of a model data or geometry. Entries are created
// without references; a released entry is parked for kModelCacheGraceMs
// (TimeGetMs) and destroyed by the next sweep after that, unless a new
// reference takes it back first.
struct ModelCacheEntry;
constexpr uint32_t kModelCacheGraceMs = 1000;
ModelCacheEntry* ModelCacheFind(uint32_t kind, const wchar_t* name);
uint32_t ModelCacheRefCount(const ModelCacheEntry* entry);
bool ModelCacheIsParked(const ModelCacheEntry* entry);
void ModelCacheAddRef(ModelCacheEntry* entry);
// The new count; at 0 the entry is destroyed now or parked.
uint32_t ModelCacheRelease(ModelCacheEntry* entry, uint32_t destroyNow);
void ModelCacheSweep();
void ModelCacheSetKeep(uint32_t keep);
uint32_t ModelCacheGetKeep();
// Destroys every parked entry and every entry nobody references, then
// frees the material code's shared resources and parked material sets.
void ModelCacheFlush();
// At the program's end: the preload table is cleared, then the cache
// flushed.
void ModelShutdown();
int ModelLoadGeometry(ModelGeometry* geometry, const wchar_t* name, HRiff riff);
int ModelLoadData(ModelData* data, const wchar_t* name, HRiff riff);

// Reads a working name list (u32 n, n NUL-terminated UTF-16 strings);
// an absent or malformed chunk leaves count 0 and no strings.
void ModelReadStringList(HRiff riff, uint32_t chunkId, uint32_t* count, const wchar_t*** strings);
void ModelFreeStringList(ModelStringList* list);

// Parses a working geometry chunk (format already checked) into geometry,
// which must be empty; textures must be read first. Returns 0 or the
// section's code; on failure the caller destroys the record.
int ModelReadGeometry(ModelGeometry* geometry, const void* chunk, uint32_t size);
// Frees everything the record holds and leaves it empty.
void ModelGeometryDestroy(ModelGeometry* geometry);
