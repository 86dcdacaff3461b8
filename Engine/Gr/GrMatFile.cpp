/*
 * Turns material files into shared data and compiled shaders. A name gets one data object and a
 * loader that opens the file, checks the signature and version, and copies the whole file in.
 * Loads run without blocking from GrMatFileDataFromName and GrMatPollFileLoads, and block from
 * GrMatFileDataLoad, which every shader accessor calls first. Data built from bytes and compiled
 * shaders are deduplicated through hashes in one shared FileState. The GRMT and GRSN chunks are
 * parsed lazily: level masks stay zero until GrMatReadGrmt has run on the data.
 */
#include "GrMatFile.h"
#include <cstring>
#include "EdError.h"
#include "File.h"
#include "GrMatLocal.h"
#include "GrStage.h"
#include "Log.h"
#include "Str.h"

static constexpr uint32_t kSignature = GrMatChunkTag('A', 'M', 'A', 'T');
static constexpr uint32_t kVersion = 4;
static constexpr uint32_t kGrmt = GrMatChunkTag('G', 'R', 'M', 'T');
static constexpr uint32_t kGrsn = GrMatChunkTag('G', 'R', 'S', 'N');
// Because the file header and every chunk header are both 8 bytes, the first chunk starts at
// offset 8.
static constexpr uint32_t kHeaderSize = 8;     // signature and version; a chunk's tag and size
static constexpr uint32_t kGrmtSize = 24;
static constexpr uint32_t kGrsnHeaderSize = 24;
static constexpr uint32_t kMaxSets = 8;        // coordinate sets and transforms a file may name

namespace {

// memcpy allows unaligned reads; values come out in host byte order.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

class GrMatFileLoader;

}  // namespace

class GrMatFileData : public CRefObject {
public:
    Array<uint8_t> bytes{1};
    // Kept apart from the byte count: until a valid read, Bytes reports null, and chunk searches
    // then find nothing.
    bool hasBytes = false;
    GrMatFileLoader* loader = nullptr;  // owned
    // Zero until GrMatReadGrmt copies them from the GRMT chunk. Every shader sharing this data
    // reads these masks.
    uint32_t levelMasks[4] = {};
    wchar_t* name = nullptr;  // owned; null for bytes in memory
    bool stageListLogged = false;
    uint32_t hash = 0;
    // Points back to this object, so a hit in the blob hash yields the data that owns the entry.
    GrMatEntry<GrMatFileData> entry{{}, this};

    ~GrMatFileData() override;
};

namespace {

// One per material file name: the open file while its read is pending.
class GrMatFileLoader {
public:
    wchar_t* name = nullptr;  // owned
    HFile file = nullptr;
    // The data that the read fills. Once the first non-blocking Load succeeds, that data owns this
    // loader.
    GrMatFileData* target = nullptr;
    // True exactly while the loader sits in State().pending; LeavePending clears both together.
    bool pending = false;
    uint32_t hash = 0;
    HashLink link{};

    ~GrMatFileLoader();
};

struct FileState {
    Hash<GrMatEntry<GrMatFileData>> blobs;  // data of bytes in memory
    Hash<GrMatFileLoader> names;
    Hash<GrMatEntry<GrMatCompiledShader>> shaders;
    Array<GrMatFileLoader*> pending{8};  // in the order the loads began

    FileState() {
        blobs.Init(HASH_OFFSET(GrMatEntry<GrMatFileData>, link));
        names.Init(HASH_OFFSET(GrMatFileLoader, link));
        shaders.Init(HASH_OFFSET(GrMatEntry<GrMatCompiledShader>, link));
    }
};

FileState& State() {
    // Created on first use and never deleted, so the destructors below can reach the hashes
    // whenever they run.
    static FileState* state = new FileState;
    return *state;
}

void LeavePending(GrMatFileLoader* loader) {
    // The flag makes repeat calls do nothing, so the destructor and Load may both call it.
    if (!loader->pending)
        return;
    loader->pending = false;
    Array<GrMatFileLoader*>& list = State().pending;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == loader) {
            list.RemoveAt(i);
            break;
        }
    }
}

GrMatFileLoader::~GrMatFileLoader() {
    // The loader leaves the pending list and the name hash before its file closes, so no poll or
    // lookup reaches a loader being torn down.
    LeavePending(this);
    if (HashContains(&State().names, this))
        State().names.Remove(this);
    if (file)
        HandleClose(file);
    delete[] name;
}

wchar_t* CopyName(const wchar_t* name) {
    const size_t length = wcslen(name);
    auto* copy = new wchar_t[length + 1];
    // The copy includes the terminator.
    memcpy(copy, name, (length + 1) * sizeof(wchar_t));
    return copy;
}

// A file named by its archive id shows the id.
void LogFailure(const wchar_t* name, const char* reason) {
    // A nonzero id selects the hexadecimal form of the message.
    if (const uint32_t id = FileNameToId(name))
        LogPrintfA(2, "Failed to load material from '%#08x': %s", id, reason);
    else
        LogPrintfA(2, "Failed to load material from '%ls': %s", name, reason);
}

// 1 when the file was read or is still under way, 0 when it does not exist.
int Load(GrMatFileLoader* loader, bool blocking) {
    // A loader no longer pending has already finished, failed or been found missing. It reports
    // success and does nothing.
    if (!loader->pending)
        return 1;
    if (!loader->file) {
        // The file opens on the first Load, not when the loader is made.
        loader->file = FileOpen(loader->name, kFileRead, nullptr);
        if (!loader->file) {
            LeavePending(loader);
            const uint32_t id = FileNameToId(loader->name);
            // A name that maps to an archive id counts as found even when the open fails. Its data
            // keeps no bytes, and nothing is logged.
            if (id)
                return 1;
            LogPrintfA(2, "Material '%ls' file not found", loader->name);
            return 0;
        }
    }
    // Non-blocking calls return until the file is ready, and the loader stays pending for the next
    // poll.
    if (!blocking && !FileIsReady(loader->file))
        return 1;
    uint32_t size = 0;
    const void* read = FileReadAll(loader->file, &size);
    const auto* bytes = static_cast<const uint8_t*>(read);
    const char* reason = nullptr;
    // The checks run in order and the first failure wins. A 6-byte file fails the size check
    // before its signature is read. On any failure the data keeps whatever bytes it had.
    if (!read || size < kHeaderSize)
        reason = "No or insufficient data";
    else if (ReadU32(bytes) != kSignature)
        reason = "Incorrect signature";
    else if (ReadU32(bytes + 4) != kVersion)
        reason = "Incorrect version";
    GrMatFileData* data = loader->target;
    if (reason) {
        LogFailure(loader->name, reason);
    } else if (data) {
        // The whole file is copied, header included, so chunk positions count from the file's
        // start.
        data->bytes.Clear();
        data->bytes.AddRange(bytes, size);
        data->hasBytes = true;
    }
    if (read)
        FileFreeData(loader->file, read);
    // The file closes and the loader leaves the pending list whether the content passed or not. A
    // bad file is therefore not read again, and Load still returns 1.
    HandleClose(loader->file);
    loader->file = nullptr;
    LeavePending(loader);
    return 1;
}

}  // namespace

GrMatFileData::~GrMatFileData() {
    // Data made from a name never enters the blob hash, so membership is checked first.
    if (HashContains(&State().blobs, &entry))
        State().blobs.Remove(&entry);
    // The loader's destructor drops it from the name hash, so a later request for the name starts
    // a new load.
    delete loader;
    delete[] name;
}

const void* GrMatFindChunk(uint32_t size, const void* bytes, uint32_t tag) {
    // Under 16 bytes there is no room for the file header plus one chunk header.
    if (size < 16 || !bytes)
        return nullptr;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Positions in 64 bits: a declared size near 4 GB cannot wrap.
    uint64_t at = kHeaderSize;
    while (at + kHeaderSize <= size) {
        const uint64_t body = ReadU32(p + at + 4);
        // With a size of 40, a chunk at 8 with a body of 24 ends exactly at 40 and is accepted; a
        // body of 25 stops the search.
        if (at + kHeaderSize + body > size)
            return nullptr;  // a chunk that runs past the end ends the search
        // The first chunk with the tag wins; later ones with the same tag are never returned.
        if (ReadU32(p + at) == tag)
            return p + at;
        at += kHeaderSize + body;
    }
    return nullptr;
}

uint32_t GrMatOpFromFile(uint32_t op) {
    static constexpr uint8_t kOps[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
    // Codes of 16 and up give 0, like code 0.
    return op < 16 ? kOps[op] : 0;
}

uint32_t GrMatStageFlagsFromFile(uint32_t file) {
    // Keeps bits 0–1 and moves bit 21 to 0x4. It shifts bits 2–14 up one, so file 0x4 becomes 0x8,
    // and moves bits 16, 17 and 20 to 17, 18 and 21. Other file bits are dropped.
    uint32_t f = file & 0x3;
    if (file & 0x200000)
        f |= 0x4;
    f |= (file & 0x7FFC) << 1;  // 0x4 .. 0x4000 move one bit up
    if (file & 0x10000)
        f |= 0x20000;
    if (file & 0x20000)
        f |= 0x40000;
    if (file & 0x100000)
        f |= 0x200000;
    const uint32_t sources = f & 0x7;
    // More than one of the three low bits counts as none.
    if (sources & (sources - 1))
        f &= ~0x7u;
    // Each of the two conflicting pairs is dropped whole.
    if ((f & 0x8) && (f & 0x20))
        f &= ~0x28u;
    if ((f & 0x10) && (f & 0x40))
        f &= ~0x50u;
    // The low bits and the 0x78 bits survive only together. File 0x1|0x4 gives 0x9 and stays 0x9.
    // File 0x3 gives 0x3, which loses both low bits and ends at 0.
    if (!(f & 0x7))
        f &= ~0x78u;
    if (!(f & 0x78))
        f &= ~0x7u;
    return f;
}

uint32_t GrMatCompiledFlagsFromMaterial(uint32_t m) {
    // These material bits must be clear. Each of the five tested bits sets one compiled flag, and
    // every other bit is dropped.
    ASSERT(!(m & 0x718418));
    uint32_t f = 0;
    if (m & 0x1)
        f |= 0x2;
    if (m & 0x20)
        f |= 0x80;
    if (m & 0x40)
        f |= 0x100;
    if (m & 0x80)
        f |= kGrMatShaderClassOverlay;
    if (m & 0x4000)
        f |= 0x1000;
    return f;
}

GrMatFileData* GrMatFileDataFromBytes(uint32_t size, const void* bytes) {
    ASSERT(bytes || !size);
    // The candidate is built first so its bytes can be hashed. When an equal blob already exists,
    // it is deleted and the existing object is returned, with no AddRef here. Two calls with the
    // same 100 bytes yield one object.
    auto* data = new GrMatFileData;
    data->bytes.AddRange(static_cast<const uint8_t*>(bytes), size);
    data->hasBytes = true;
    data->hash = HashBytes(bytes, size);
    auto& blobs = State().blobs;
    if (auto* found = blobs.Find(data->hash, [&](const GrMatEntry<GrMatFileData>* e) {
            // A zero-length match skips memcmp, whose pointers may then be null.
            return e->owner->bytes.Count() == size && (!size || memcmp(e->owner->bytes.Data(), bytes, size) == 0);
        })) {
        delete data;
        return found->owner;
    }
    blobs.Insert(&data->entry, data->hash);
    return data;
}

GrMatFileData* GrMatFileDataFromName(const wchar_t* name) {
    ASSERT(name);
    const uint32_t hash = StrHashW(name);
    auto& names = State().names;
    // Names compare exactly: a name differing in case is another file.
    auto sameName = [&](const GrMatFileLoader* l) { return StrCompareW(l->name, name) == 0; };
    // A repeat request gets the first request's data, even while its read is still pending.
    if (GrMatFileLoader* found = names.Find(hash, sameName))
        return found->target;
    auto* data = new GrMatFileData;
    data->name = CopyName(name);
    auto* loader = new GrMatFileLoader;
    loader->name = CopyName(name);
    loader->target = data;
    loader->hash = hash;
    loader->pending = true;
    names.Insert(loader, hash);
    State().pending.Add(loader);
    // Load returns 0 only for an absent file with no archive id. The data then has no loader and
    // no bytes. The loader's destructor removes it from the name hash and the pending list, so the
    // next request for the name tries again.
    if (Load(loader, false))
        data->loader = loader;
    else
        delete loader;
    return data;
}

void GrMatFileDataLoad(GrMatFileData* data) {
    // The blocking Load waits for the read. Once the loader is no longer pending, later calls
    // return at once, so accessors can call this every time.
    if (data->loader && !Load(data->loader, true)) {
        data->bytes.Clear();
        data->hasBytes = false;
    }
}

const wchar_t* GrMatFileDataName(const GrMatFileData* data) { return data->name; }

void GrMatPollFileLoads() {
    // A load leaves the list: walk a copy.
    Array<GrMatFileLoader*> pending{8};
    pending.AddRange(State().pending.Data(), State().pending.Count());
    for (GrMatFileLoader* loader : pending) {
        if (loader->pending)
            Load(loader, false);
    }
}

uint32_t GrMatFilePendingCount() { return State().pending.Count(); }

namespace {

const uint8_t* Bytes(const GrMatFileData* data, uint32_t* size) {
    *size = data->hasBytes ? data->bytes.Count() : 0;
    return data->hasBytes ? data->bytes.Data() : nullptr;
}

// The "GRMT" body, or null when the file has none or a short one.
const uint8_t* GrmtBody(const GrMatFileData* data) {
    uint32_t size = 0;
    const uint8_t* bytes = Bytes(data, &size);
    const auto* chunk = static_cast<const uint8_t*>(GrMatFindChunk(size, bytes, kGrmt));
    // A GRMT body shorter than 24 bytes counts as missing, so no field read below can run past it.
    if (!chunk || ReadU32(chunk + 4) < kGrmtSize)
        return nullptr;
    return chunk + kHeaderSize;
}

uint32_t SortOrderFromCode(uint32_t code) {
    static constexpr uint8_t kOrders[12] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};
    // Codes of 12 and up give 2.
    return code < 12 ? kOrders[code] : 2;
}

uint32_t ShaderFlagsFromGrmt(uint32_t g) {
    static constexpr struct {
        uint32_t file, shader;
    } kFlags[] = {
        {0x1, 0x4000},       {0x2, 0x80000},  {0x4, 0x80000},    {0x8, 0x300000}, {0x10, 0x40000000},
        {0x20, 0x20000},     {0x40, 0x100000}, {0x80, 0x4000000}, {0x100, 0x400000},
    };
    uint32_t f = 0;
    // Every set file bit ORs in its row, so two file bits may give the same flag; 0x2 and 0x4 both
    // give 0x80000.
    for (const auto& row : kFlags) {
        if (g & row.file)
            f |= row.shader;
    }
    return f;
}

}  // namespace

// The converted stage list of a compiled shader, checked against its file
// and its remap table so that the compiler meets nothing it would assert.
struct GrMatCompiledShader::StageList {
    // The stage count. The five arrays hold one entry per stage at the same index.
    uint32_t count = 0;
    Array<uint32_t> ops{8};
    Array<uint32_t> flags{8};
    Array<int32_t> sources{8};
    Array<int32_t> textures{8};
    Array<int32_t> transforms{8};  // remapped; -1 none
};

namespace {

void LogStageList(GrMatFileData* data, const char* problem) {
    // The flag limits each file to its first stage-list problem in the log.
    if (data->stageListLogged)
        return;
    data->stageListLogged = true;
    if (!data->name)
        LogPrintfA(2, "DdiShaderGetPass(): embedded material stage list %s", problem);
    else if (const uint32_t id = FileNameToId(data->name))
        LogPrintfA(2, "DdiShaderGetPass(): material '%#08x' stage list %s", id, problem);
    else
        LogPrintfA(2, "DdiShaderGetPass(): material '%ls' stage list %s", data->name, problem);
}

// Null when the file has no stage list or one that cannot be used (logged
// once per file).
GrMatCompiledShader::StageList* ReadStageList(GrMatCompiledShader* shader) {
    GrMatFileData* data = shader->data;
    uint32_t size = 0;
    const uint8_t* bytes = Bytes(data, &size);
    const auto* chunk = static_cast<const uint8_t*>(GrMatFindChunk(size, bytes, kGrsn));
    if (!chunk)
        return nullptr;
    const uint8_t* grmt = GrmtBody(data);
    if (!grmt) {
        LogStageList(data, "has no valid header");
        return nullptr;
    }
    // Byte 0 of the GRMT body is the coordinate-set count and byte 1 the texture count, as
    // GrMatReadGrmt also reads them.
    const uint32_t setCount = grmt[0], textureCount = grmt[1];
    // 64-bit sizes keep start + n*4 from wrapping for large declared values.
    const uint64_t bodySize = ReadU32(chunk + 4);
    const uint8_t* body = chunk + kHeaderSize;
    if (bodySize < kGrsnHeaderSize) {
        LogStageList(data, "is too short");
        return nullptr;
    }
    const uint32_t n = ReadU32(body);
    if (n == 0) {
        LogStageList(data, "is empty");
        return nullptr;
    }
    // Each array offset counts from its own field; the n entries must lie
    // inside the body.
    const uint8_t* arrays[5];
    for (uint32_t a = 0; a < 5; ++a) {
        const uint64_t field = 4 + 4 * a;
        // With n 2, the field at 4 holding 20 puts array 0 at 24, just after the 24-byte header.
        // The field at 8 holding 24 puts array 1 at 32.
        const uint64_t start = field + ReadU32(body + field);
        if (start + uint64_t(n) * 4 > bodySize) {
            LogStageList(data, "has an array outside its chunk");
            return nullptr;
        }
        arrays[a] = body + start;
    }
    auto* list = new GrMatCompiledShader::StageList;
    list->count = n;
    const char* problem = nullptr;
    for (uint32_t i = 0; i < n && !problem; ++i) {
        const uint32_t op = GrMatOpFromFile(ReadU32(arrays[0] + 4 * i));
        int32_t source = int32_t(ReadU32(arrays[1] + 4 * i));
        const int32_t transform = int32_t(ReadU32(arrays[2] + 4 * i));
        const uint32_t flags = GrMatStageFlagsFromFile(ReadU32(arrays[3] + 4 * i));
        const int32_t texture = int32_t(ReadU32(arrays[4] + 4 * i));
        // Sources from -3 to -1 pass through, and anything lower becomes -2. Only non-negative
        // sources must be below the set count.
        if (source < -3)
            source = -2;
        // The unsigned cast rejects negative textures too: -1 becomes 0xFFFFFFFF, which is never
        // below a count taken from one byte.
        if (uint32_t(texture) >= textureCount)
            problem = "names a texture the material lacks";
        else if (source >= 0 && uint32_t(source) >= setCount)
            problem = "names a coordinate set the material lacks";
        else if (transform != -1 && uint32_t(transform) >= shader->remap.Count())
            problem = "names a transform the material lacks";
        if (problem)
            break;
        list->ops.Add(op);
        list->flags.Add(flags);
        list->sources.Add(source);
        list->textures.Add(texture);
        list->transforms.Add(transform == -1 ? -1 : int32_t(shader->remap[uint32_t(transform)]));
    }
    // The flags are judged as a whole list only after every stage has passed its own checks.
    if (!problem && !GrMatStageFlagsFit(n, list->flags.Data()))
        problem = "has stage flags that do not fit together";
    if (problem) {
        LogStageList(data, problem);
        delete list;
        return nullptr;
    }
    return list;
}

Hash<GrMatEntry<GrMatCompiledShader>>& Shaders() { return State().shaders; }

uint32_t ShaderHash(const GrMatCompiledShader* s) {
    Array<uint32_t> key{8};
    // The key is the create flags, the data's address split into 32-bit words, then each remap
    // entry. These are the same parts SameShader compares, so equal shaders hash alike.
    key.Add(s->createFlags);
    // The data compares as an identity: its address, copied out as words.
    const uintptr_t data = reinterpret_cast<uintptr_t>(s->data);
    uint32_t words[sizeof(data) / 4];
    memcpy(words, &data, sizeof(data));
    key.AddRange(words, uint32_t(sizeof(data) / 4));
    key.AddRange(s->remap.Data(), s->remap.Count());
    return HashBytes(key.Data(), key.Count() * 4);
}

bool SameShader(const GrMatCompiledShader* a, const GrMatCompiledShader* b) {
    return a->createFlags == b->createFlags && a->data == b->data && a->remap.Count() == b->remap.Count() &&
           memcmp(a->remap.Data(), b->remap.Data(), a->remap.Count() * 4) == 0;
}

}  // namespace

GrMatCompiledShader::~GrMatCompiledShader() {
    // Only the shader kept in the hash is found there. A duplicate deleted in
    // GrMatBuildCompiledShader never entered it, but it still releases the data reference it took.
    if (HashContains(&Shaders(), &entry))
        Shaders().Remove(&entry);
    delete stages;
    if (data)
        data->Release();
}

uint32_t GrMatCompiledShader::GetPass(uint32_t pass, uint32_t* counts, GrMatStageRecord* records, uint32_t* last) {
    // The compiler places a stage and its pass end whatever the room:
    // below 2 records there is no pass to give.
    if (counts[pass] < 2)
        return 0;
    // The stage list is read once. A failed read leaves stages null, and every later pass returns
    // 0 without retrying.
    if (!stagesRead) {
        GrMatFileDataLoad(data);
        stages = ReadStageList(this);
        stagesRead = true;
    }
    if (!stages)
        return 0;
    if (!GrStageTryCompilePass(stages->count, stages->ops.Data(), stages->flags.Data(), pass, counts, records,
                               last)) {
        LogStageList(data, "cannot be placed in passes");
        // After a placement failure the list is dropped, so later passes of this shader give
        // nothing.
        delete stages;
        stages = nullptr;
        return 0;
    }
    GrMatFinishCompiledPass(records, counts[pass], stages->sources.Data(), stages->transforms.Data());
    // The final record is the pass end and is skipped. Each other record's texture, an index into
    // the stage list, becomes that stage's texture.
    for (uint32_t r = 0; r + 1 < counts[pass]; ++r) {
        if (records[r].texture != -1)
            records[r].texture = stages->textures[uint32_t(records[r].texture)];
    }
    return 1;
}

uint32_t GrMatCompiledShader::GetLevelMask(uint32_t level) {
    ASSERT(level < 4);
    GrMatFileDataLoad(data);
    // Zero until GrMatReadGrmt has run for a shader on the same data.
    return data->levelMasks[level];
}

const void* GrMatCompiledShader::FindChunk(uint32_t tag, uint32_t* transformCount, const uint32_t** transformRemap) {
    GrMatFileDataLoad(data);
    *transformCount = remap.Count();
    *transformRemap = remap.Count() ? remap.Data() : nullptr;
    uint32_t size = 0;
    const uint8_t* bytes = Bytes(data, &size);
    // The pointer points into data->bytes and stays valid while those bytes are neither cleared
    // nor reloaded.
    return GrMatFindChunk(size, bytes, tag);
}

GrMatCompiledShader* GrMatBuildCompiledShader(GrMatFileData* data, uint32_t transformCount,
                                              const uint32_t* transforms, uint32_t materialFlags) {
    ASSERT(data && (transforms || !transformCount));
    auto* shader = new GrMatCompiledShader;
    shader->data = data;
    // The reference is taken before the duplicate check, so deleting a duplicate releases exactly
    // what it took.
    data->AddRef();
    shader->remap.AddRange(transforms, transformCount);
    // Deduplication keys on createFlags. flags starts equal to it and later gains the GRMT flags
    // in GrMatReadGrmt.
    shader->createFlags = GrMatCompiledFlagsFromMaterial(materialFlags) & kGrMatShaderCreateMask;
    shader->flags = shader->createFlags;
    for (uint32_t t : shader->remap) {
        // transformCount ends one past the highest remap target: remap {3, 0, 5} gives 6.
        if (t + 1 > shader->transformCount)
            shader->transformCount = t + 1;
    }
    shader->hash = ShaderHash(shader);
    if (auto* found = Shaders().Find(shader->hash, [&](const GrMatEntry<GrMatCompiledShader>* e) {
            return SameShader(e->owner, shader);
        })) {
        delete shader;
        return found->owner;
    }
    Shaders().Insert(&shader->entry, shader->hash);
    // Only a shader new to the hash is registered; a duplicate returns the one registered before.
    GrIdRegister(shader, kGrIdShader);
    return shader;
}

bool GrMatReadGrmt(GrMatCompiledShader* shader, GrMatGrmt* out) {
    ASSERT(shader && out);
    GrMatFileDataLoad(shader->data);
    const uint8_t* body = GrmtBody(shader->data);
    if (!body)
        return false;
    // Coordinate-set and transform counts above 8 reject the header. The texture count in byte 1
    // is not limited here.
    if (body[0] > kMaxSets) {
        LogReportThrottled(0, __FILE__, __LINE__, "Material texArrayRange %u invalid.", body[0]);
        return false;
    }
    if (body[2] > kMaxSets) {
        LogReportThrottled(0, __FILE__, __LINE__, "Material texTransformRange %u invalid.", body[2]);
        return false;
    }
    // The body holds bytes 0–3: sets, textures, transforms and sort code. Then come a 16-bit flag
    // word at 4, 16-bit texture types at 6 and four 32-bit level masks from 8 to 23, making 24
    // bytes.
    out->shaderFlags = ShaderFlagsFromGrmt(ReadU16(body + 4));
    out->sortOrder = SortOrderFromCode(body[3]);
    out->textureCount = body[1];
    out->textureTypes = ReadU16(body + 6);
    out->transformCount = body[2];
    for (uint32_t level = 0; level < 4; ++level)
        shader->data->levelMasks[level] = ReadU32(body + 8 + 4 * level);
    shader->flags |= out->shaderFlags;
    shader->texCoordCount = body[0];
    return true;
}
