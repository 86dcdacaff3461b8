/*
 * Loads the named models and hands out drawing parts for those that qualify. Each qualifying model
 * gets a full-detail geoset, an index into a list of distinct textures, and a flags word. Two
 * textures are the same only when both the model file's folder and the texture name match,
 * ignoring case. Each distinct texture is opened once, when it is first met. Cache references keep
 * the geometries and their strings alive while the outputs are filled, and are released at the
 * end.
 */
#include "MdlCluster.h"
#include "Array.h"
#include "EdError.h"
#include "GrTex2d.h"
#include "Log.h"
#include "MdlDecompBloat.h"
#include "MdlTex.h"
#include "MdlTexLocal.h"
#include <cwchar>

// Cluster parts: per model one shared geoset and a texture index into a
// list of distinct textures, for the ground cover's batches.

namespace {

constexpr uint32_t kPathMax = 260;
constexpr uint32_t kTextureLoadFlags = 2;
constexpr uint32_t kCullingOff = 0x80;
constexpr uint32_t kStageFlagAllowed = 0x40000;
constexpr uint32_t kStageOpPlain = 7;

bool HasParts(const ModelGeometry* g) {
    return !g->geosets.Empty() || g->emitterCount || !g->cloth.Empty() || g->boltCount || g->streakRecords;
}

// The folder of a path including its last separator; 0 for a name with
// none (a file-id name above all).
uint32_t FolderLength(const wchar_t* name) {
    if (FileNameToId(name))
        return 0;
    uint32_t length = 0;
    // The length runs up to the last separator: "a\\b/c.mdl" gives 4.
    for (uint32_t i = 0; name[i]; ++i)
        if (name[i] == L'\\' || name[i] == L'/')
            length = i + 1;
    return length;
}

struct DistinctTexture {
    const wchar_t* folder;
    uint32_t folderLength;
    const wchar_t* name;
};

bool SameTexture(const DistinctTexture& t, const wchar_t* folder, uint32_t folderLength, const wchar_t* name) {
    // The folder compare is skipped when both folder lengths are 0. The same name under two
    // different folders counts as two textures.
    return t.folderLength == folderLength && (!folderLength || !_wcsnicmp(t.folder, folder, folderLength)) &&
           !_wcsicmp(t.name, name);
}

// Texture names are content: a name that leads out of the model's folder
// (absolute, a drive or share, "..") is not opened, and the model shows the
// missing texture instead.
HGrTexture OpenTexture(const wchar_t* folder, uint32_t folderLength, const wchar_t* name) {
    if (!FileNameToId(name) && !MdlEffectNameIsSafe(name)) {
        LogPrintfA(2, "ModelBuildClusterParts(): texture name '%S' refused", name);
        const MdlTexDefaults* defaults = MdlTexGetDefaults();
        // The missing texture is duplicated so the caller owns the handle it gets; the result is
        // null when no defaults exist.
        return defaults ? HandleDuplicate(defaults->missing) : nullptr;
    }
    if (!folderLength || FileNameToId(name))
        return GrTextureLoad(name, kTextureLoadFlags);
    wchar_t path[kPathMax];
    // The + 1 is the terminator: a 200-character folder with a 60-character name needs 261 > 260
    // and gives null, not the missing texture.
    if (folderLength + wcslen(name) + 1 > kPathMax) {
        LogPrintfA(2, "ModelBuildClusterParts(): texture path of '%S' too long", name);
        return nullptr;
    }
    wmemcpy(path, folder, folderLength);
    wcscpy(path + folderLength, name);
    return GrTextureLoad(path, kTextureLoadFlags);
}

// The full-detail geoset of the geometry's only geoset record: the shared
// one when the geometry's geosets are built, else made from the record.
HGrGeoset FullDetailGeoset(const ModelGeometry* g) {
    ASSERT(g->geosets.Count() == 1);
    // The built geoset is reused only when level 0 holds exactly one non-null entry; otherwise a
    // geoset is created from the record's head words.
    if (g->levelGeosets[0].Count() == 1 && g->levelGeosets[0][0])
        return HandleDuplicate(g->levelGeosets[0][0]);
    const IMdl::CGeoset& r = g->geosets[0];
    return GrGeosetCreateEx(r.head[4], r.head[5], const_cast<uint8_t*>(r.vertices), r.head[1],
                            const_cast<uint16_t*>(r.levels[0]), r.head[6], r.groups, r.head[7], r.palette, 0);
}

}  // namespace

bool GetClusterInfo(const ModelGeometry* g, const wchar_t** modelName, const wchar_t** textureName) {
    ASSERT(g && modelName && textureName);
    const wchar_t* name = g->name ? g->name : L"";
    bool ok = g->geosets.Count() == 1 && g->materialsA.Count() + g->materialsB.Count() == 1 &&
              g->stagesB.Empty() && g->records0400.Empty();
    bool culls = false;
    // A model whose single material is a B material gets no render-flag or stage checks, and culls
    // stays false.
    if (ok && g->materialsA.Count() == 1) {
        const IMdl::CMaterialA& m = g->materialsA[0];
        ok = !(m.renderFlags & ~kCullingOff) && m.stageCount >= 1 && !g->stagesA.flags.Empty() &&
             !(g->stagesA.flags[0] & ~kStageFlagAllowed) && g->stagesA.op[0] == kStageOpPlain;
        // Lacking the culling-off bit is only noted at level 1; the model is still accepted.
        culls = !(m.renderFlags & kCullingOff);
    }
    wchar_t shown[kPathMax];
    ModelDisplayName(name, shown, kPathMax);
    if (!ok) {
        LogPrintfA(2, "Model: GetClusterInfo failed on '%S' %s", shown, "(undefined)");
        return false;
    }
    if (culls)
        LogPrintfA(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", shown);
    *modelName = name;
    *textureName = g->textures.count ? g->textures.strings[0] : L"";
    return true;
}

void ModelBuildClusterParts(uint32_t n, const wchar_t* const* names, const ModelClusterParts& out) {
    ASSERT(n >= 1 && names && out.geosets && out.textureIndex && out.textures && out.flags && out.count);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT(names[i]);

    // Every read is started before the first is waited for.
    Array<HFile> files;
    files.Make(n);
    for (uint32_t i = 0; i < n; ++i)
        files[i] = ModelFileOpen(names[i], kFileRead);
    Array<ModelGeometry*> geometries;
    geometries.Make(n);
    for (uint32_t i = 0; i < n; ++i) {
        geometries[i] = nullptr;
        if (!files[i])
            continue;
        ModelGeometry* g = nullptr;
        ModelFileLoad(names[i], &g, nullptr, nullptr);
        HandleClose(files[i]);
        if (!g || !g->cacheEntry)
            continue;
        // The reference holds the geometry until the final release; a model without parts gives
        // its reference back at once.
        ModelCacheAddRef(g->cacheEntry);
        if (!HasParts(g)) {
            ModelCacheRelease(g->cacheEntry, 1);
            continue;
        }
        geometries[i] = g;
    }

    Array<DistinctTexture> distinct;
    for (uint32_t i = 0; i < n; ++i) {
        out.geosets[i] = nullptr;
        out.textureIndex[i] = 0;
        out.flags[i] = 0;
        const ModelGeometry* g = geometries[i];
        const wchar_t* modelName = nullptr;
        const wchar_t* textureName = nullptr;
        // A model that fails keeps a null geoset, texture index 0 and flags 0.
        if (!g || !GetClusterInfo(g, &modelName, &textureName))
            continue;
        out.geosets[i] = FullDetailGeoset(g);
        // The list keeps pointers into names and into the geometries' texture strings, which stay
        // valid until the release at the end.
        const wchar_t* folder = names[i];
        const uint32_t folderLength = FolderLength(names[i]);
        uint32_t index = 0;
        // Indices follow the order of first appearance: textures X, Y, X give indices 0, 1, 0 and
        // a count of 2.
        while (index < distinct.Count() && !SameTexture(distinct[index], folder, folderLength, textureName))
            ++index;
        if (index == distinct.Count()) {
            distinct.Add({folder, folderLength, textureName});
            // A texture that fails to open is still counted, leaving a null handle at its index.
            out.textures[index] = OpenTexture(folder, folderLength, textureName);
        }
        out.textureIndex[i] = index;
        out.flags[i] = ((g->geosets[0].head[5] & 0x300) ? 2u : 0u) | ((g->flags & kMdlGeoFlag20) ? 1u : 0u);
    }
    *out.count = distinct.Count();
    // Entries from the distinct count up to n are nulled, so every one of the caller's n texture
    // slots is set.
    for (uint32_t i = distinct.Count(); i < n; ++i)
        out.textures[i] = nullptr;

    // The geosets and textures handed out hold their own references.
    for (ModelGeometry* g : geometries)
        if (g)
            ModelCacheRelease(g->cacheEntry, 1);
}
