#pragma once
#include "Array.h"
#include "GrTexSheet.h"
#include "Hash.h"
#include "MdlImpostor.h"
#include <cstdint>

// The impostor manager's records, for the module's own files and its
// tests.

struct ImpostorView {
    float camera[3];
    int32_t lastUse;  // the time of the last use; uses and bestBlend count from it
    uint32_t uses;
    uint32_t width, height;
    HGrMaterial material;  // the picture's, null without a picture
    HGrTexture texture;    // the sheet rectangle
    uint32_t hasPicture;
    float rect[4];  // left, top, right, bottom in texture units
    int32_t bestBlend;
    uint32_t rendered;  // the manager's render serial of the last rendering
};

struct ImpostorKey {
    const ModelGeometry* geometry;
    const ModelData* data;
    uint32_t octant;
    uint32_t renderFlag;
};

struct ImpostorDefinition {
    HashLink link;
    ImpostorKey key;
    uint32_t refs;
    uint32_t index;
    uint32_t viewCount;
    float position[3];
    float forward[2];
    float extents[4];  // min x, min y, max x, max y at depth
    float depth;
    uint32_t kind;  // the geometry has no section-A materials
    ImpostorView views[8];
    uint32_t nextFree;
};

struct ImpostorUser {
    HGrModel quad;         // made on first use
    HGrMaterial material;  // the one on the quad now
    uint32_t viewCount;
    uint32_t definition;
    float position[3];
    int32_t lastUpdate;  // -1 none yet
    int32_t blend;       // -1 not yet set
    int32_t quadAlpha;   // the alpha byte on the quad, -1 none yet
    ModelQuat tilts[2];
    uint32_t index;
    uint32_t nextFree;
    uint32_t live;
};

struct ImpostorSheet {
    HGrTextureSheet sheet;
};

struct ImpostorManager {
    HGrDevice device = nullptr;
    uint32_t setUp = 0;
    uint32_t pageWidth = 256, pageHeight = 256;
    uint32_t enabled = 0, changed = 0;
    Array<ImpostorSheet> available, full;
    Array<ImpostorUser> users;               // index 0 reserved
    uint32_t freeUser = 0;
    Array<ImpostorDefinition*> definitions;  // index 0 reserved; null where free
    Array<uint32_t> freeDefinitions;
    HashTable byKey;
    HGrMaterial white = nullptr;
    uint32_t pictures = 0;      // the budget count
    uint32_t bySize[3] = {};    // 32 x 32, 64 x 64, other
    uint32_t byKind[2] = {};    // kind flag clear, set
    uint32_t resetCount = 0;
    int32_t lastCheck = 0;
    uint32_t checked = 0;       // lastCheck holds a time
    uint32_t renderSerial = 0;  // raised by every picture rendered
};

const ImpostorManager& ImpostorGetManager();
const ImpostorDefinition* ImpostorGetDefinition(uint32_t user);
const ImpostorUser* ImpostorGetUser(uint32_t user);
