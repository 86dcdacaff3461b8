#pragma once
#include "Array.h"
#include "GrFvf.h"
#include "Hash.h"
#include "MdlLoad.h"
#include "Pool.h"
#include <cstdint>

// The combiner's working records: material entries gather the geosets of
// several part files drawn with one material; the records below turn each
// entry's geosets into one skinned geoset with its own bone groups, welding
// the seam vertices where parts meet. Records come from the context's pools
// and live for one combine.

struct MdlCombineEntry;

namespace MdlCombine {

struct SeamCopyCmd;

struct CopyVertex {
    CopyVertex* prev;
    CopyVertex* next;
    uint32_t first;  // source vertex index
    uint32_t count;  // vertices in the run
    const uint8_t* source;
    uint32_t geoset;  // index of the source geoset in the entry
    SeamCopyCmd* command;  // the seam command this copy heads, or null
};

struct CopyList {
    CopyVertex* head = nullptr;
    CopyVertex* tail = nullptr;
};

enum : uint32_t {
    kGroupHasCopies = 1,
    kGroupReferenced = 2,
};

struct GroupData {
    HashLink link;
    uint32_t flags;
    int32_t number;  // -1 until numbered
    uint32_t count;
    uint32_t bones[4];  // ascending
    CopyList copies;
};

struct SeamGroup {
    SeamGroup* next;
    GroupData* group;
};

struct SeamVertex;

struct SeamCopyCmd {
    SeamCopyCmd* next;
    CopyList welded;  // further copies mapped onto the first one's vertex
    CopyVertex* first;
    GroupData* group;
    MdlCombineEntry* entry;
    SeamVertex* seam;
};

struct SeamVertex {
    HashLink link;
    uint32_t key[2];
    float position[3];
    float normal[3];
    float weight;
    SeamGroup* groups;
    SeamGroup* lastGroup;
    SeamCopyCmd* commands;
    SeamCopyCmd* lastCommand;
};

}  // namespace MdlCombine

// A cloud emitter of a part: its 88-byte record and its 80-byte attachment
// records (the emitter shapes, each placed at a link location of its own).
struct MdlCombineEmitter {
    const uint8_t* record;
    const uint8_t* shapes;
    uint32_t shapeCount;
    const IMdl::CGeoset* source;  // the part's geoset its particles spawn from, or null
};

// Every item drawn with one material under one visibility value.
struct MdlCombineEntry {
    Array<const IMdl::CGeoset*> geosets;
    GrFvf format = 0;
    uint32_t vertexSize = 0;
    uint32_t uvPairs = 0;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal[3] = {0, 0, 0};
    uint32_t groupCount = 0;  // groups made
    uint32_t boneTotal = 0;   // their bones
    uint32_t numbered = 0;    // groups numbered for the output
    uint32_t material = 0;    // the output material index
    Hash<MdlCombine::GroupData> groupTable;
    Array<MdlCombine::GroupData*> groups;  // in the order they were made
    Array<uint32_t> mapBase;               // per geoset: where its vertex map starts in maps
    Array<uint32_t> maps;                  // old vertex -> merged vertex, per geoset
    Array<uint8_t> vertices;               // the merged vertex buffer
    uint32_t vertexCount = 0;
    Array<uint16_t> indices[3];

    // The material drawn: its kind (0 stage, 1 binary), the visibility value
    // (0, or track + 1) and its records with texture references and file
    // names moved to the merged lists.
    uint32_t kind = 0;
    uint32_t value = 0;
    IMdl::CMaterialA stageMaterial{};
    IMdl::CStagesA stages;
    IMdl::CMaterialB binaryMaterial{};
    Array<IMdl::CStageB> binaryStages;
    Array<IMdl::CBinding> bindings;
    Array<IMdl::CConstant> constants;

    // Cloud emitters and cloth pieces (working piece heads) drawn with it,
    // and the combined geoset it became (-1 for none).
    Array<MdlCombineEmitter> emitters;
    Array<const uint8_t*> cloth;
    int32_t output = -1;

    MdlCombineEntry();
};

// Usage of a bone of the model data.
enum : uint8_t {
    kMdlBoneUnused = 0,
    kMdlBoneUsed = 1,  // by geometry: gets a skinning index
    kMdlBoneKept = 2,  // for attachments or as a parent only
};

struct MdlCombineBone {
    uint8_t state = kMdlBoneUnused;
    int32_t newIndex = -1;
    int32_t skin = -1;
    uint32_t attachments = 0;
};

struct MdlCombineContext {
    Pool groupPool, copyPool, seamPool, seamGroupPool, commandPool;
    Hash<MdlCombine::SeamVertex> seams;
    Array<MdlCombineEntry*> entries{64};
    Array<MdlCombineBone> bones;
    const wchar_t* displayName = L"";  // the model data's shown name (ModelDisplayName), for messages

    explicit MdlCombineContext(uint32_t boneCount);
    ~MdlCombineContext();
};

// The group of the bone set in the entry, made when it has none (n 1 to 4;
// the bones need not be sorted).
MdlCombine::GroupData* MdlCombineFindGroup(MdlCombineContext* context, MdlCombineEntry* entry, uint32_t n,
                                           const uint32_t* bones);

// A geoset the combine can take: false (logged against function) for data
// that would break the vertex walk or the group tables. bones: the
// skeleton's bone count.
bool MdlCombineCheckGeoset(const IMdl::CGeoset& geoset, uint32_t bones, const char* function);
// Appends a checked geoset to the entry; the first fixes the entry's
// vertex format. False when the entry would pass 65,536 vertices or the
// format differs from the entry's.
bool MdlCombineAddGeoset(MdlCombineEntry* entry, const IMdl::CGeoset* geoset);

// The vertex level of the combine, in order: groups and copy runs of every
// entry, the bone unions of the seams, group numbers, vertex and index
// copies. Afterwards each entry with vertices holds its merged buffer and
// index lists, and the seam records are gone.
void MdlCombineGroupVertices(MdlCombineContext* context);
// The level-0, 1 and 2 geosets of an entry with vertices (bones written as
// the skinning indices of the context's bones).
void MdlCombineMakeGeosets(const MdlCombineContext* context, const MdlCombineEntry* entry, HGrGeoset out[3]);

// ---- Cloud emitters and cloth pieces ----

// Emitter record words and attachment record words (the attachment's link
// location in the low byte of its key word, its position and its bone).
enum : uint32_t {
    kMdlCombineEmitterSize = 88,
    kMdlCombineShapeSize = 80,
    kMdlCombineEmitBone = 1,
    kMdlCombineEmitMaterial = 2,
    kMdlCombineEmitSize = 4,
    kMdlCombineEmitSources = 14,
    kMdlCombineEmitSourceGeoset = 15,
    kMdlCombineEmitShapeCount = 20,
    kMdlCombineShapeLocation = 16,  // byte
    kMdlCombineShapePosition = 16,  // word: three floats
    kMdlCombineShapeBone = 19,      // word
};
// Link locations one bone may carry (its flag word holds the count).
constexpr uint32_t kMdlCombineMaxAttachments = 31;
// Link rows an attachment record can name (its location is one byte).
constexpr uint32_t kMdlCombineMaxRows = 256;

// The bytes of a working cloth piece, its group table (bone counts, then
// bones) and its 36-byte records (a kind word, then the bone word).
uint32_t MdlCombineClothSize(const uint8_t* head);
const uint8_t* MdlCombineClothRecords(const uint8_t* head);

// The emitters and cloth pieces of a part the combine can take: false with
// the reason for data that would break the combine or the build. bones: the
// skeleton's bone count.
bool MdlCombineCheckEffects(const ModelGeometry* part, uint32_t bones, const char** why);
// The groups an entry's cloth pieces reference and the bones its emitters
// and cloth hang on, marked used (before the geosets' groups are made).
void MdlCombineReferenceGroups(MdlCombineContext* context, MdlCombineEntry* entry);
// Writes every entry's emitters and cloth pieces into target, in entry
// order: materials, bones (skinning indices) and the geoset an emitter
// spawns from remapped, each attachment record naming its row
// (rows[attachment], attachments counted in the same order).
void MdlCombineWriteEffects(const MdlCombineContext* context, const Array<uint32_t>& rows, ModelGeometry* target);

// Prunes and renumbers the bones of the model data and of each of its
// sub-files by the context's bone usage, and renumbers its deformer tables.
// Bone parents are read from the unwind counts of the depth-first order;
// the new flags hold unwind counts again.
void MdlCombineBones(MdlCombineContext* context, ModelData* data);

// Merged texture or material file names: equal names (case aside) share an
// index; for textures, the first name given to a slot (0 to 5) is the
// slot's for every later part.
struct MdlCombineNames {
    struct Name {
        HashLink link;
        uint32_t index;
        uint32_t offset;  // into text
    };
    Hash<Name> table;
    Array<Name*> names;
    Array<wchar_t> text;  // every name with its NUL
    int32_t slotFirst[6] = {-1, -1, -1, -1, -1, -1};
    uint8_t slotUsed[6] = {};
    uint32_t slotsUsed = 0;

    MdlCombineNames();
    ~MdlCombineNames();
    const wchar_t* Get(uint32_t index) const { return text.data + names.data[index]->offset; }
};

// directory: the folder of a part opened by path (with its separator), or
// null for a part from the archive. kind: the stage's kind word (its low
// five bits the slot); 0xFFFFFFFF for a name of no slot.
uint32_t MdlCombineAddTextureName(MdlCombineNames* names, const wchar_t* directory, const wchar_t* name,
                                  uint32_t kind);
uint32_t MdlCombineAddMaterialName(MdlCombineNames* names, const wchar_t* directory, const wchar_t* name);
// The names as a model's name list (one block: the pointers, then the text).
void MdlCombineNamesToList(const MdlCombineNames* names, ModelStringList* list);

// Merges the part geometries into target (empty, its flags set by the
// caller) for the model data (a composite model's private copy, or any
// model data the combine may change): parts of another skeleton or
// visibility signature, and parts whose data cannot be combined (logged),
// are left out with out value 0; the others get their data flags word.
// slots: the instance's six slot textures. Bones the result does not use
// are dropped from the model data and its sub-files.
void MdlCombineParts(ModelGeometry* target, uint32_t count, ModelGeometry* const* parts, ModelData* data,
                     const HGrTexture slots[6], uint32_t* out);
