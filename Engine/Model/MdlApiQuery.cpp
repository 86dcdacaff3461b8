/*
 * Answers questions about an instance's file data, edits its texture slots and inspection modes,
 * and runs collision queries against its geometry's collision meshes. Collision queries load the
 * instance's world transform onto a new level of slot 2 through WorldScope, so meshes are tested
 * in world space and the stack is restored when the scope ends. Vertical queries start
 * kModelCastHeight above the point and cast towards +z. The file readers read the whole collision
 * stream, accept only a model container, and copy fixed 16-byte records out of numbered chunks
 * after checking each declared count against the chunk size.
 */
#include "MdlAnim.h"
#include "MdlApi.h"
#include "MdlChunkLocal.h"
#include "MdlDecompBloat.h"
#include "MdlInstance.h"
#include "MdlOverlay.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "Str.h"
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr Vec3 kDown = {0.0f, 0.0f, 1.0f};  // up is -z: a vertical cast runs towards +z
// The same bit that MdlApi.cpp calls kStateImpostor; ModelSetImpostorDistance switches it on and
// off.
constexpr uint32_t kImpostorActive = 0x8000000;
// Collision geosets number their corners with 16-bit indices.
constexpr uint32_t kMaxCollisionPoints = 65536;
// The buffer size for display names in log and trace messages.
constexpr uint32_t kMaxPath = 260;

// Gives the float's bit pattern through memcpy, so the corner hash works on exact bits: 0.0f and
// -0.0f hash differently.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// The world matrix on a level of slot 2 of its own, dropped by the
// destructor, so a query leaves the slot as it found it.
struct WorldScope {
    // Reset to identity first, so the new level holds the instance's world transform alone and
    // nothing inherited from the level below.
    explicit WorldScope(const ModelInstance* m) {
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        ModelLoadWorld(m);
    }
    // Pops exactly the level the constructor pushed.
    ~WorldScope() { GrTransformPop(kGrTransformWorld, 1); }
};

// The collision stream's container, read whole; null unless it is a model
// container (kind 2). Release with CloseContainer.
HRiff OpenContainer(HFile file, const void** data) {
    uint32_t size = 0;
    *data = FileReadAll(file, &size);
    if (!*data)
        return nullptr;
    if (RiffIdentify(size, *data) != 2)
        return nullptr;
    // The container borrows data, so data must outlive the container; CloseContainer closes the
    // container first.
    return RiffOpen(kRiffBorrowed, size, *data);
}

void CloseContainer(HFile file, HRiff riff, const void* data) {
    if (riff)
        HandleClose(riff);
    if (data)
        FileFreeData(file, data);
}

}  // namespace

// ---- Facts of the model file ----

void ModelGetFileName(HModel model, uint32_t capacity, wchar_t* out) {
    ModelInstance* m = ModelFromHandle(model);
    ASSERT(out);
    // An instance with an empty name yields an empty string. The copy is bounded by capacity.
    StrCopyW(out, m->name.Empty() ? L"" : m->name.Data(), capacity);
}

uint32_t ModelGetLinkKey(HModel model) { return ModelFromHandle(model)->data->linkKey; }

void ModelGetLinkKeys(HModel model, Array<uint32_t>* keys) {
    const ModelData* d = ModelFromHandle(model)->data;
    ASSERT(keys);
    // Reserves room for every key, then appends them in file order. Each key is the first 32 bits
    // of a 24-byte link record, as Finish reads it.
    keys->SetCapacity(keys->Count() + d->linkCount);
    for (uint32_t k = 0; k < d->linkCount; ++k)
        keys->Add(MdlGet32(d->links.Data() + 24 * k));
}

void ModelGetBoundsInfo(HModel model, uint32_t index, float* a, float* b, float* c) {
    const ModelData* d = ModelFromHandle(model)->data;
    // Only three records exist; a larger index is the caller's mistake.
    ASSERT(index <= 2 && a && b && c);
    *a = d->bounds[index][0];
    *b = d->bounds[index][1];
    *c = d->bounds[index][2];
}

uint32_t ModelGetAnimFlags(HModel model) { return ModelFromHandle(model)->data->flagWord; }

uint32_t ModelGetDataFlags(HModel model) { return ModelFromHandle(model)->geometry->flagWord; }

float ModelGetAnimScale(HModel model) {
    // A file value of 0 is answered as 1; any other value passes through.
    float scale = ModelFromHandle(model)->data->instanceValue;
    return scale == 0.0f ? 1.0f : scale;
}

float ModelGetLinkScale(HModel model) {
    // Only checks that the handle resolves.
    ASSERT(ModelFromHandle(model));
    return 1.0f;
}

void ModelGetSoundNames(HModel model, uint32_t key, Array<const wchar_t*>* names) {
    const ModelData* d = ModelFromHandle(model)->data;
    ASSERT(names);
    // Sequence indices, 18-byte sound records, then the 12-byte records
    // {name index, word, key} sorted by key.
    const uint8_t* records = d->soundBytes.Data() + 22 * d->soundCount;
    uint32_t lo = 0, hi = d->soundExtra;
    // A lower-bound search for the first record whose key is not below key. With keys 3,5,5,9 and
    // key 5, it stops at 1, and the loop below takes records 1 and 2.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (MdlGet32(records + 12 * mid + 8) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (uint32_t k = lo; k < d->soundExtra && MdlGet32(records + 12 * k + 8) == key; ++k) {
        uint32_t name = MdlGet32(records + 12 * k);
        // A name index past the name table is logged and skipped; the remaining records with the
        // key are still read.
        if (name >= d->names.count) {
            LogPrintfA(2, "ModelGetSoundNames(): sound record %u names entry %u of %u", k, name, d->names.count);
            continue;
        }
        names->Add(d->names.strings[name]);
    }
}

void ModelSetImpostorDistance(HModel model, float distance) {
    ModelInstance* m = ModelFromHandle(model);
    // Ignored until the instance is built, and ignored for files that do not allow impostors.
    if (!(m->flags & kMdlBuilt) || !(m->data->flags & kMdlDataImpostor))
        return;
    float d = distance == 0.0f ? m->data->impostorDistance : distance;
    // d * |d| keeps the sign: 300 gives 90000 and -300 gives -90000. Infinity stays infinity.
    m->impostorDistSq = d * std::fabs(d);
    // Infinity turns the impostor off and marks the instance dirty. Any other value turns it on
    // only if an impostor was registered.
    if (d == std::numeric_limits<float>::infinity()) {
        m->flags &= ~kImpostorActive;
        m->flags |= kMdlDirty;
    } else if (m->impostor) {
        m->flags |= kImpostorActive;
    }
}

// ---- Texture slots ----

void ModelGetTexture(HModel model, uint32_t slot, HGrTexture* own, HGrTexture* effects) {
    ModelInstance* m = ModelFromHandle(model);
    ASSERT(slot <= 5);
    if (own)
        *own = m->slotTextures[slot] ? HandleDuplicate(m->slotTextures[slot]) : nullptr;
    if (effects) {
        HGrTexture t = m->geometry->secondSlotTextures[slot];
        *effects = t ? HandleDuplicate(t) : nullptr;
    }
}

void ModelRestoreSlotTexture(HModel model, uint32_t slot) {
    ModelInstance* m = ModelFromHandle(model);
    ASSERT(slot <= 5);
    HGrTexture declared = m->geometry->slotTextures[slot];
    // Copies the file's texture pixels into the instance's own texture at (0,0), so the instance
    // keeps its own handle. Nothing happens when either texture is missing.
    if (m->slotTextures[slot] && declared)
        GrTextureBltFull(m->slotTextures[slot], ImgPoint{0, 0}, declared, 0);
}

void ModelSetSlotTexture(HModel model, uint32_t slot, HGrTexture texture) {
    MdlSetSlotTexture(ModelFromHandle(model), slot, texture);
}

void ModelAddTextureId(HModel model, uint32_t id) {
    ModelInstance* m = ModelFromHandle(model);
    // Effect ids fit a byte.
    ASSERT(id <= 255);
    MdlAddEffectId(m, id);
}

void ModelRemoveTextureId(HModel model, uint32_t id) {
    ModelInstance* m = ModelFromHandle(model);
    ASSERT(id <= 255);
    MdlRemoveEffectId(m, id);
}

void ModelSetMaterialMode(HModel model, uint32_t mode) { MdlSetMaterialMode(ModelFromHandle(model), mode); }

void ModelSetOverlay(HModel model, uint32_t kind) {
    // 0 removes the overlay; 1 to 10 select an overlay kind.
    ASSERT(kind <= 10);
    MdlSetOverlay(ModelFromHandle(model), kind);
}

void ModelSetColorParam(HModel model, uint32_t index, const float value[4]) {
    MdlSetColorParam(ModelFromHandle(model), index, value);
}

// ---- Collision queries ----

uint32_t ModelQueryHeight(HModel model, Vec3 position, uint32_t collision, float radius, float* height) {
    ModelInstance* m = ModelFromHandle(model);
    // collision is 1-based, so 0 fails the assert. An index past the meshes returns 0 below and
    // leaves height alone.
    ASSERT(collision && height);
    if (collision > m->geometry->collision.Count())
        return 0;
    WorldScope world(m);
    // Up is -z, so the start lies 12000 units above the point. With position z 50, the start is
    // -11950, and a hit 12030 along the cast gives height 80.
    Vec3 start = {position.x, position.y, position.z - kModelCastHeight};
    // An infinite limit lets the cast reach any distance.
    float distance = std::numeric_limits<float>::infinity();
    if (!GrGeosetIntersectCylinder(m->geometry->collision[collision - 1], start, kDown, radius, &distance))
        return 0;
    *height = position.z - kModelCastHeight + distance;
    return 1;
}

uint32_t ModelIntersectRay(HModel model, Vec3 origin, Vec3 direction, float radius, float* distance,
                           uint32_t* index) {
    ModelInstance* m = ModelFromHandle(model);
    ASSERT(distance && index);
    WorldScope world(m);
    const Array<HGrGeoset>& meshes = m->geometry->collision;
    // Meshes are tried in order, and the first hit wins even when a later mesh is nearer. Each
    // test gets the caller's limit through a copy, so only a hit writes *distance.
    for (uint32_t k = 0; k < meshes.Count(); ++k) {
        float d = *distance;
        if (GrGeosetIntersectCylinder(meshes[k], origin, direction, radius, &d)) {
            *distance = d;
            *index = k + 1;
            return 1;
        }
    }
    *index = 0;
    return 0;
}

void ModelBuildCollisionGeoset(HModel model, Vec3 position, uint32_t collision, float radius, HGrGeoset* geoset,
                               uint32_t* hash, uint32_t* changed) {
    ModelInstance* m = ModelFromHandle(model);
    // Unlike ModelQueryHeight, an index past the meshes fails the assert.
    ASSERT(collision && collision - 1 < m->geometry->collision.Count());
    ASSERT(geoset && hash && changed);
    Array<Vec3> points;
    {
        // The collected corners are transformed by slot 2 while this scope still holds the world
        // transform; the scope is popped before the geoset is built.
        WorldScope world(m);
        Vec3 start = {position.x, position.y, position.z - kModelCastHeight};
        GrGeosetCollectTriangles(m->geometry->collision[collision - 1], start, kDown, radius, &points);
        if (!points.Empty())
            GrTransformPoints(kGrTransformWorld, 0, points.Count(), points.Data());
    }
    uint32_t n = points.Count();
    // Indices are 16-bit, so up to 65536 corners (0 to 65535) fit. More clears the geoset, sets
    // hash 0 and reports a change.
    if (n > kMaxCollisionPoints) {
        LogPrintfA(2, "ModelBuildCollisionGeoset(): %u corners do not fit 16-bit indices", n);
        HandleCloseIfSet(*geoset);
        *geoset = nullptr;
        *hash = 0;
        *changed = 1;
        return;
    }
    // Seeded with the corner count. Each corner shifts the running value left 4 and XORs in the
    // bits of z, x and y. An equal hash is taken to mean the same corners.
    uint32_t h = n;
    for (const Vec3& p : points)
        h = Bits(p.z) ^ (h << 4) ^ Bits(p.x) ^ Bits(p.y);
    if (h == *hash) {
        *changed = 0;
        return;
    }
    HandleCloseIfSet(*geoset);
    *geoset = nullptr;
    // No corners gives h = 0, so a geoset built from an empty set is null with hash 0. A later
    // empty query then returns early with changed 0.
    if (n) {
        Array<uint16_t> indices;
        // One index per corner, 0 to n-1. No vertex is shared.
        indices.Make(n);
        for (uint32_t k = 0; k < n; ++k)
            indices[k] = uint16_t(k);
        *geoset = GrGeosetCreate(n, GR_FVF_POSITION, points.Data(), n, indices.Data(), 0);
    }
    *hash = h;
    *changed = 1;
}

// ---- Reading a model file without an instance ----

HFile ModelOpenCollisionFile(const wchar_t* name, uint32_t* error) {
    ASSERT(name && error);
    *error = 0;
    HFile file = nullptr;
    // An id of 0 means the name is a disk path, opened as is.
    uint32_t id = FileNameToId(name);
    wchar_t display[kMaxPath];
    ModelDisplayName(name, display, kMaxPath);
    if (id) {
        // If the collision stream is missing, the shipped stream 0 is read and bloated, and the
        // collision stream is opened again. *error reports that last attempt.
        file = FileOpenArchiveId(0, id, kMdlStreamCollision, kFileRead, error);
        if (!file) {
            // A separate error word, so the shipped stream's failure does not overwrite *error.
            uint32_t shippedError = 0;
            HFile shipped = FileOpenArchiveId(0, id, 0, kFileRead, &shippedError);
            if (shipped) {
                DebugTrace(__FILE__, __LINE__, L"missing collision data for model file '%s'.  Rebloating.",
                           display);
                uint32_t size = 0;
                const void* data = FileReadAll(shipped, &size);
                if (data && size)
                    ModelBloatFile(id, size, data, nullptr);
                if (data)
                    FileFreeData(shipped, data);
                HandleClose(shipped);
                file = FileOpenArchiveId(0, id, kMdlStreamCollision, kFileRead, error);
            }
        }
    } else {
        file = FileOpen(name, kFileRead, error);
    }
    if (!file)
        LogPrintfA(2, "Model: collision data for model file '%S' could not be opened (%u)", display, *error);
    return file;
}

void ModelReadFileInfo(HFile file, uint32_t* a, uint32_t* b, Array<ModelInfoRecord>* outlines,
                       Array<ModelInfoRecord>* bounds) {
    ASSERT(file);
    // The outs are zeroed first, so they read 0 when there is no container, no chunk, or a chunk
    // that does not match.
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    const void* data = nullptr;
    HRiff riff = OpenContainer(file, &data);
    if (riff) {
        uint32_t size = 0;
        const uint8_t* c = nullptr;
        // Chunk 4012 is looked up only when a flag word is wanted. It needs version word 1 and 12
        // bytes: b is read at offset 4 and a at offset 8.
        if ((a || b) && (c = static_cast<const uint8_t*>(RiffFindChunk(riff, 4012, &size)))) {
            if (size >= 12 && MdlGet32(c) == 1) {
                if (a)
                    *a = MdlGet32(c + 8);
                if (b)
                    *b = MdlGet32(c + 4);
            }
            RiffReleaseChunk(riff, 4012);
        }
        // {version, count, count records}; a chunk shorter than it says is
        // skipped whole.
        auto records = [&](uint32_t id, uint32_t version, bool nonzero, Array<ModelInfoRecord>* out) {
            // (n - 8) / 16 records fit after the 8-byte header. A 40-byte chunk holds 2, so a
            // count of 3 skips the chunk.
            uint32_t n = 0;
            const uint8_t* p = static_cast<const uint8_t*>(RiffFindChunk(riff, id, &n));
            if (!p)
                return;
            if (n >= 8 && MdlGet32(p) == version) {
                uint32_t count = MdlGet32(p + 4);
                if ((!nonzero || count) && count <= (n - 8) / 16)
                    out->AddRange(reinterpret_cast<const ModelInfoRecord*>(p + 8), count);
            }
            RiffReleaseChunk(riff, id);
        };
        if (outlines)
            records(4004, 2, false, outlines);
        if (bounds)
            records(4007, 1, true, bounds);
    }
    CloseContainer(file, riff, data);
}

void ModelReadCollisionShapes(HFile file, Array<uint32_t>* kinds, Array<uint32_t>* counts,
                              Array<ModelInfoRecord>* points) {
    ASSERT(file && kinds && counts && points);
    // Maps the file's type index 0 to 4 to the kind that is reported.
    static const uint32_t kKinds[] = {12, 13, 14, 4, 8};
    const void* data = nullptr;
    HRiff riff = OpenContainer(file, &data);
    uint32_t size = 0;
    const uint8_t* c = riff ? static_cast<const uint8_t*>(RiffFindChunk(riff, 4011, &size)) : nullptr;
    // Chunk 4011 needs version 1 and an 8-byte header {version, shape count}. Each shape is {type,
    // n} followed by n 16-byte points.
    if (c && size >= 8 && MdlGet32(c) == 1) {
        uint32_t shapes = MdlGet32(c + 4);
        uint32_t at = 8;
        for (uint32_t k = 0; k < shapes; ++k) {
            // at never passes size, because each advance was checked to fit. Fewer than 8 bytes
            // left means no further shape header.
            if (size - at < 8)
                break;
            uint32_t type = MdlGet32(c + at);
            uint32_t n = MdlGet32(c + at + 4);
            // The type comes from the file: an unknown one ends the list.
            if (type >= std::size(kKinds)) {
                LogPrintfA(2, "ModelReadCollisionShapes(): shape %u of unknown type %u; the rest skipped", k, type);
                break;
            }
            // A shape whose points run past the chunk is left out whole.
            if (n > (size - at - 8) / 16)
                break;
            kinds->Add(kKinds[type]);
            counts->Add(n);
            points->AddRange(reinterpret_cast<const ModelInfoRecord*>(c + at + 8), n);
            // Moves past the header and the points, to the next shape.
            at += 8 + 16 * n;
        }
    }
    // The chunk is released before the container that holds it is closed.
    if (c)
        RiffReleaseChunk(riff, 4011);
    CloseContainer(file, riff, data);
}
