#pragma once
#include "Array.h"
#include "MsProgress.h"
#include <cstdint>

// A map file is a chunked container (Riff.h) of file type 1 or 3 whose
// chunks each hold one module's data: the id of a chunk is its kind with
// its form in bits 28-31, and bit 24 set for the kind's Dependencies chunk
// (the files its data names). The tables below say which kinds make up a
// map of each context and which module operations serve each kind; the
// whole-map operations load, create, destroy and bloat over them.

struct MapRecord;
struct MapBloatState;

enum MapChunkKind : uint32_t {
    kMapKindHeader = 0,
    kMapKindEditorOld = 1,
    kMapKindTerrain = 2,
    kMapKindZones = 3,
    kMapKindProps = 4,
    kMapKindObsolete1 = 5,
    kMapKindWater = 6,
    kMapKindMission = 7,
    kMapKindPath = 8,
    kMapKindEnvironment = 9,
    kMapKindLocations = 10,
    kMapKindObsolete2 = 11,
    kMapKindParams = 12,
    kMapKindEditor = 13,
    kMapKindCollision = 14,
    kMapKindLight = 15,
    kMapKindShore = 16,
    kMapKindSight = 17,
    kMapKindSound = 18,
    kMapKindCubeMap = 19,
    kMapKindVisData = 20,
    kMapKindOccluders = 21,
    kMapKindPathEngine = 22,
    kMapKindCount = 23,
};

enum MapChunkForm : uint32_t {
    kMapFormRaw = 0,
    kMapFormStripped = 1,  // shipped files
    kMapFormBloated = 2,   // what the client reads
    kMapFormCount = 3,
};

enum : uint32_t {  // parts of a kind, as messages name them
    kMapPartData = 0,
    kMapPartDependencies = 1,
};

enum MapContext : uint32_t {
    kMapContextClient = 0,
    kMapContextServerRaw = 1,
    kMapContextServer = 2,
    kMapContextClientSecond = 3,
    kMapContextCount = 4,
};

constexpr uint32_t kMapChunkDependencies = 0x01000000;

constexpr uint32_t MapChunkId(uint32_t kind, uint32_t form) {
    return kind | form << 28;
}
constexpr uint32_t MapChunkIdDependencies(uint32_t kind, uint32_t form) {
    return MapChunkId(kind, form) | kMapChunkDependencies;
}

// Header chunk: u32 signature, u32 version.
constexpr uint32_t kMapHeaderSignature = 0x39871124;
constexpr uint32_t kMapHeaderVersion = 3;

struct MapSize {
    float width;
    float height;
};

// One kind's module operations; null where the kind has none. Every result
// is nonzero on success. create builds the kind's empty module when the file
// has neither chunk of the kind; import gets data null when only the
// Dependencies chunk exists and dependencies (a double-NUL list) null when
// it is empty; bloat appends the working form to out, and when it appends
// nothing the source bytes are copied unchanged.
struct MapChunkKindOps {
    uint32_t (*create)(const MapSize* size, uint32_t context, uint32_t form, MsProgress* progress, MapRecord* map);
    void (*destroy)(uint32_t form, MapRecord* map);
    uint32_t (*import)(uint32_t form, const wchar_t* name, uint32_t context, uint32_t importArg, uint32_t size,
                       const uint8_t* data, const wchar_t* dependencies, MsProgress* progress, MapRecord* map);
    uint32_t (*bloat)(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                      const wchar_t* dependencies, MapBloatState* state, MsProgress* progress,
                      Array<uint8_t>* out);
    const wchar_t* name;
};

struct MapContextEntry {
    uint32_t kind;
    uint32_t flags;  // bit 0: no Dependencies chunk in this context (bloat only)
};

struct MapContextDef {
    uint32_t count;
    const MapContextEntry* entries;
    uint32_t form;           // read by a load, written by a bloat
    uint32_t containerType;  // of a container a bloat writes
};

const MapChunkKindOps* MapGetKindOps(uint32_t kind);
const MapContextDef* MapGetContext(uint32_t context);
const wchar_t* MapGetFormName(uint32_t form);  // "Raw", "Stripped", "Bloated"

// The name as messages show it: an archive id as "%#08x", else the name.
// buffer holds at least 16 characters.
const wchar_t* MapDisplayName(const wchar_t* name, wchar_t* buffer);

// Logs "Map '%s' %s chunk '%s %s %s'" (problem "missing" or "corrupt").
void MapReportChunkError(int level, const wchar_t* name, const wchar_t* problem, const wchar_t* kindName,
                         uint32_t form, uint32_t part);
// 1 for container types 1 and 3; else logs and answers 0.
uint32_t MapCheckRiffKind(const wchar_t* name, uint32_t containerType);

// A new map from a whole file in memory, or null (logged). The failing
// kind's progress share stays pushed, so a fallback restarts from its low
// end.
MapRecord* MapFileLoad(uint32_t context, const wchar_t* name, uint32_t importArg, uint32_t size,
                       const uint8_t* data, MsProgress* progress);
MapRecord* MapCreateDefault(uint32_t context, const MapSize* size, MsProgress* progress);
void MapDestroy(MapRecord* map);

// Rewrites dependency names in a bloat: capacity 260 characters of out.
using MapNameMapper = const wchar_t* (*)(const wchar_t* name, uint32_t capacity, wchar_t* out, void* user);
// Converts a file to targetForm, appending the new container to out; 1 only
// when every kind was done (out is then filled, else left alone).
uint32_t MapFileBloat(const wchar_t* name, uint32_t size, const uint8_t* data, uint32_t context,
                      uint32_t targetForm, MsProgress* progress, Array<uint8_t>* out, MapNameMapper mapper,
                      void* user);
