#pragma once
#include "Array.h"
#include "Handle.h"
#include "MapData.h"
#include "MsProgress.h"
#include <cstdint>

// Props: the placed models of a map (houses, rocks, bridges). The Props
// chunk (kind 4) holds them in the order the context keeps; each prop
// gets its model the first time a frame sees it, stands in a partition of
// 1536-unit cells, animates while near the camera and fades while it hides
// the camera's target. Main event context thread only; no locks.
//
// The chunk, little-endian: a 5-byte header {u32 signature 0x39583392, u8
// version 17 (18 read too)}, then sub-chunks. Stripped: tag 0 props (u16
// count, 20-byte records each followed by 4n bytes of i16 offsets), tag 4
// keys, optional tag 6 texture overrides, tag 255. Bloated, with sized
// sub-chunk headers: tag 0 props (48-byte records followed by 8n bytes of
// f32 x, y), tag 1 outline vertices, tag 2 group owners, tag 3 portal
// points, tag 4 keys, optional tag 6, tag 255.

using HModel = HHandle;
using HGrModel = HHandle;
using HGrTexture = HHandle;
using HGrGeoset = HHandle;

struct MapRecord;
struct MapBloatState;
struct PropsContext;

constexpr uint32_t kPropsSignature = 0x39583392;
constexpr uint8_t kPropsVersion = 17;
constexpr uint8_t kPropsVersionAlso = 18;

enum : uint8_t {
    kPropsTagProps = 0,
    kPropsTagOutline = 1,
    kPropsTagOwners = 2,
    kPropsTagPortals = 3,
    kPropsTagKeys = 4,
    kPropsTagOverrides = 6,
    kPropsTagEnd = 255,
};

constexpr uint32_t kPropsStrippedRecord = 20;
constexpr uint32_t kPropsBloatedRecord = 48;

// Prop flags: the byte of the chunk record.
enum : uint32_t {
    kPropNoOutline = 0x01,     // the model's outline stays out of the path maps
    kPropAlwaysDrawn = 0x02,   // listed every frame, however far
    kPropKeyNoPin = 0x04,      // a key does not set kPropKeyed
    kPropModelFlag40 = 0x08,   // the model is made with model flag 0x40
    kPropKeyed = 0x10,         // a key names it: never dropped for distance
    kPropCubeTexture = 0x20,   // slot 4 gets the map's cube texture
    kPropSharedTexture = 0x40, // slot 5 gets the post-processing scene texture
    kPropDebugMark = 0x80,
};

// One record of the outline vertex array (tag 1).
struct PropOutlineVertex {
    float x, y, z;
    uint32_t group;  // 0 none, else map-wide
    uint32_t flags;  // bit 1 ends a chain; bit 2 the edge to the next carries a portal
    uint16_t portal;
    uint16_t secondGroup;
};
static_assert(sizeof(PropOutlineVertex) == 24);

struct PropPoint2 {
    float x, y;
};
struct PropPoint3 {
    float x, y, z;
};

// ---- The chunk ----

// Appends the Bloated form of a Stripped chunk to out; false (logged) when
// the chunk is short or malformed or a model file is missing from the
// archive, out then left as it was. names: the chunk's double-NUL list of
// model file names (null for none). progress steps over the outline build.
bool PropsBloat(uint32_t size, const uint8_t* data, const wchar_t* names, MsProgress* progress,
                Array<uint8_t>* out);
// A context of a Bloated chunk, or null (logged). keepPathing: copy the
// outline, owner and portal arrays (a bloat's own import, for the path
// bake); without it they are checked and passed over.
PropsContext* PropsImport(const float rect[4], uint32_t size, const uint8_t* data, const wchar_t* names,
                          uint32_t keepPathing);
PropsContext* PropsCreate(const float rect[4]);
// Closes every prop's model.
void PropsDestroy(PropsContext* context);

// The outline build over count Bloated records (and their vertices) in
// records[0, size): writes each record's placement radius, fills the three
// arrays. False (logged) on a short record, a name index past the list or
// a model file the archive does not hold.
bool PropOutlineBuild(uint32_t count, uint8_t* records, uint32_t size, const wchar_t* names, MsProgress* progress,
                      Array<PropOutlineVertex>* vertices, Array<uint16_t>* owners, Array<PropPoint3>* portals);

// ---- Options ----

// The range factor of contexts made from now on (0 means 1): the view
// reaches min(factor x 21504, 36864).
void PropsSetRangeFactor(float factor);
void PropsSetFade(PropsContext* context, uint32_t enable);

// ---- Props by index and key ----

uint32_t PropsGetCount(const PropsContext* context);
// The index of the prop the key names, or -1.
int32_t PropsFindByKey(const PropsContext* context, uint32_t key);
// Null while the prop has no model.
const wchar_t* PropsGetModelName(const PropsContext* context, uint32_t index);
// The model's data flags; 0 while the prop has no model.
uint32_t PropsGetModelDataFlags(const PropsContext* context, uint32_t index);
// A duplicated handle the caller closes, or null.
HModel PropsGetModel(const PropsContext* context, uint32_t index);
uint32_t PropsRestoreTexture(PropsContext* context, uint32_t index, uint32_t slot);
void PropsPlaySequence(PropsContext* context, uint32_t index, uint32_t id, uint32_t flags);
// mode and four parameters of the colour adjustment.
void PropsSetTint(PropsContext* context, uint32_t index, uint32_t mode, const float parameters[4]);
// Called with the prop's texture whenever its model is made or the callback
// set; fromSlot2 1 when the texture is the model's slot 2, else slot 1. A
// user value of 0 clears the callback.
using PropsTextureCallback = void (*)(HGrTexture texture, uintptr_t user, uint32_t fromSlot2);
void PropsSetCallback(PropsContext* context, uint32_t index, uintptr_t user, PropsTextureCallback callback);
// Next debug display mode (0 to 6, 6 the plain view); answers the previous.
uint32_t PropsCycleDebugMode(PropsContext* context);
// The surface of part sub of the prop's model under point {x, y, hint
// altitude}; 0 without a model.
uint32_t PropsQueryAltitude(PropsContext* context, uint32_t index, uint32_t sub, const float point[3], float radius,
                            float* altitude);
// Decal geometry on the surface of part sub of the prop's model around
// point, kept in geoset and hash between calls; changed 1 when a new
// geoset (or none) was stored. 0 (changed 0) while the prop has no model.
uint32_t PropsBuildDecal(PropsContext* context, uint32_t index, uint32_t sub, const float point[3], float radius,
                         HGrGeoset* geoset, uint32_t* hash, uint32_t* changed);

// One entry per prop, for the sight bake.
struct PropsEntry {
    const wchar_t* model;
    float position[3];
    float forward[3];
    float up[3];
    float scale;
    int32_t key;  // -1 none
    uint32_t flags;
    uint32_t index;
};
void PropsEnumerate(const PropsContext* context, Array<PropsEntry>* out);
// For the path bake (filled only by an import with keepPathing).
const uint16_t* PropsGetOwners(const PropsContext* context, uint32_t* count);
void PropsGetPathSegments(const PropsContext* context, Array<PropOutlineVertex>* vertices,
                          Array<PropPoint2>* portals);

// ---- Per frame ----

// range: how far props are listed this frame (the environment's distance).
void PropsSetView(PropsContext* context, const float eye[3], const float target[3], float range);
// alternate 0: the visible props, with fades, into list (and, with flag
// 0x40, into second when given); 1: the reflection's props into list.
void PropsAnimate(PropsContext* context, uint32_t alternate, float timeStep, uint32_t key, Array<HGrModel>* list,
                  Array<HGrModel>* second);

// ---- Ray tests ----

// distance: in the length that counts, out the distance to the hit.
uint32_t PropsIntersectBounds(const PropsContext* context, uint32_t index, const float origin[3],
                              const float direction[3], float* distance);
// Against the prop's graphics models of this frame.
uint32_t PropsIntersectModel(const PropsContext* context, uint32_t index, const float origin[3],
                             const float direction[3], float* distance);
// The visible props' models: the last one hit within the shrinking
// distance gives its ordinal and the 1-based geometry set; both 0 for none.
uint32_t PropsIntersectVisible(const PropsContext* context, const float origin[3], const float direction[3],
                               float* distance, uint32_t* ordinal, uint32_t* set);

// ---- The model layer, as the props use it ----

// Filled with the model layer's calls; tests put doubles in. Every handle
// a double gives back goes to its own close.
struct PropsModelOps {
    HModel (*create)(const wchar_t* name, const float position[3], uint32_t flags, const HGrTexture textures[6]);
    void (*close)(HHandle handle);  // models and textures alike
    void (*place)(HModel model, const float position[3], const float forward[3], const float up[3]);
    void (*setScale)(HModel model, float scale);
    void (*setLayer)(HModel model, uint32_t layer);
    void (*playSequence)(HModel model, uint32_t id, uint32_t flags);
    void (*setDistanceLimit)(HModel model, float distance);
    void (*setDetail)(HModel model, uint32_t level);  // 0-255
    void (*getBounds)(HModel model, float* radius, float* top, float* bottom);
    uint32_t (*getDataFlags)(HModel model);
    // mode 0, or 2 keeping the detail level the fades set.
    void (*animate)(HModel model, float step, uint32_t mode, Array<HGrModel>* out);
    void (*setHighlight)(HModel model, uint32_t value);       // 0-10
    void (*setTextureDisplay)(HModel model, uint32_t value);  // 0 or 2
    HGrTexture (*getTexture)(HModel model, uint32_t slot);    // duplicated, or null
    uint32_t (*restoreTexture)(HModel model, uint32_t slot);
    void (*setSlotTexture)(HModel model, uint32_t slot, HGrTexture texture);
    void (*adjustColor)(HGrTexture texture, uint32_t mode, const float parameters[4]);
    HGrTexture (*loadTexture)(const wchar_t* name);
    HGrTexture (*sharedTexture)();  // not duplicated
    HGrTexture (*cubeTexture)(const float position[3]);  // not duplicated
    uint32_t (*queryAltitude)(HModel model, const float point[3], uint32_t collision, float radius, float* altitude);
    uint32_t (*intersectRay)(HModel model, const float origin[3], const float direction[3], float* distance,
                             uint32_t* set);
    uint32_t (*intersectPart)(HGrModel part, const float origin[3], const float direction[3], float* distance);
    // Decal geometry on a collision mesh under point; hash and changed as
    // the model layer keeps them.
    void (*buildDecal)(HModel model, const float point[3], uint32_t collision, float radius, HGrGeoset* geoset,
                       uint32_t* hash, uint32_t* changed);
};
PropsModelOps* PropsGetModelOps();

// ---- The kind table's row ----

uint32_t PropsKindCreate(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
void PropsKindDestroy(uint32_t form, MapRecord* map);
uint32_t PropsKindImport(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                         const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
uint32_t PropsKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                        const wchar_t* dependencies, MapBloatState* state, MsProgress* progress,
                        Array<uint8_t>* out);
