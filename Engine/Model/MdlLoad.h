#pragma once
#include "Array.h"
#include "GrGeoset.h"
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
};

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
