#include "CpsLocal.h"
#include "ChCli.h"
#include "MsCli.h"
#include "MdlCombine.h"
#include "MdlFrame.h"
#include "Array.h"
#include "EdError.h"
#include "File.h"
#include "GrImage.h"
#include "GrTex2d.h"
#include "Log.h"

// Composite textures are loaded once and shared. A full-resolution file
// that has not arrived yet is stood in for by its low-resolution file
// (the next id, half the size) enlarged, marked so that the composite can
// swap in the real texture once it is there.

namespace {

enum : uint32_t {
    kCacheHalf = 0x1,
    kCacheSubstitute = 0x2,
    kHalfKey = 0x80000000u,
    kTextureFlags = 0x40,  // writable: dyes and colours are painted into copies
};

// Flag 0x8000 of an appearance block's flag word, and the sound parameter
// that tells the model's sound scripts of it.
constexpr uint32_t kRestlessAppearance = 0x8000;
constexpr uint32_t kRestlessSoundParam = 0xD0997AE3u;

struct Entry {
    uint32_t key;  // file id, with bit 31 for a half-resolution request
    uint32_t substitute;
    HGrTexture texture;  // the cache's own handle
};

// Sorted by key.
Array<Entry> s_entries;
// Per monster class: its skin with the class's hue shift in it; the same
// records, keyed by class and never substitutes.
Array<Entry> s_skins;

uint32_t Find(uint32_t key, const Array<Entry>& entries = s_entries) {
    uint32_t lo = 0, hi = entries.Count();
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (entries[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool Exists(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return FileExistsName(nullptr, name);
}

HGrTexture Load(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return GrTextureLoad(name, kTextureFlags);
}

}  // namespace

HGrTexture CpsCacheGetTexture(uint32_t fileId, uint32_t flags, uint32_t* substitute) {
    ASSERT(fileId && fileId < kCpsDataMaxFileId && flags < 4);
    // Half resolution alone is the low-resolution file itself; with the
    // substitute bit it is the full file without its top level.
    uint32_t key = flags & kCacheHalf ? fileId | kHalfKey : fileId;
    uint32_t file = flags == kCacheHalf ? fileId + 1 : fileId;
    bool exists = Exists(file);
    uint32_t at = Find(key);
    if (at < s_entries.Count() && s_entries[at].key == key) {
        Entry& e = s_entries[at];
        if (!e.substitute || (flags & kCacheHalf) || !exists) {
            if (substitute)
                *substitute = e.substitute;
            return HandleDuplicate(e.texture);
        }
        // The real file has arrived: the substitute goes.
        HandleClose(e.texture);
        s_entries.RemoveAt(at);
    }
    HGrTexture texture = nullptr;
    uint32_t isSubstitute = 0;
    bool removeTop = false;
    if (flags & kCacheSubstitute) {
        if (flags & kCacheHalf) {
            removeTop = true;
        } else if (!exists) {
            texture = CpsCacheSynthesize(fileId + 1);
            isSubstitute = texture != nullptr;
        }
    }
    if (!texture) {
        if (!exists)
            LogPrintfA(2, "Composite texture file %u missing.", file);
        texture = Load(file);
        ASSERT(texture);
        if (removeTop)
            GrTextureRemoveLevel(texture, 0);
    }
    s_entries.Insert(Find(key), Entry{key, isSubstitute, texture});
    if (substitute)
        *substitute = isSubstitute;
    return HandleDuplicate(texture);
}

HGrTexture CpsCacheSynthesize(uint32_t lowResFile) {
    wchar_t name[4];
    FileIdToName(lowResFile, name);
    if (!FileExistsName(nullptr, name))
        return nullptr;
    ImgBuffer source = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize size{};
    uint32_t levels = 0;
    if (!GrImageReadFile(name, &source, nullptr, &format, &size, &levels))
        return nullptr;
    // A texture's sides are powers of two of at least 4.
    auto side = [](uint32_t n) { return n >= 2 && n <= 0x4000 && !(n & (n - 1)); };
    if (!side(size.width) || !side(size.height) || format == IMG_FORMAT_P_8 || !levels) {
        LogPrintfA(2, "CpsCacheSynthesize(): file %u is no texture to enlarge", lowResFile);
        GrImageFree(source);
        return nullptr;
    }
    // Twice the size, one level more: level 0 enlarged, the others the
    // source's levels as they are.
    const ImgSize large{size.width * 2, size.height * 2};
    ImgBuffer image = GrImageAlloc(format, large, levels + 1, nullptr);
    GrImageScale(image[0], nullptr, format, large, source[0], nullptr, format, size, 1.0f);
    GrImageBlt(image + 1, nullptr, format, source, nullptr, format, size, levels, 0);
    HGrTexture texture = GrTextureCreate(image, format, large, levels + 1, kTextureFlags);
    ASSERT(texture);
    GrImageFree(image);
    GrImageFree(source);
    return texture;
}

void CpsCacheFreeAll() {
    for (Entry& e : s_entries)
        HandleClose(e.texture);
    s_entries.Free();
    for (Entry& e : s_skins)
        HandleClose(e.texture);
    s_skins.Free();
}

uint32_t CpsCacheCount() { return s_entries.Count() + s_skins.Count(); }

HModel CpsCacheBuildCharacterModel(uint32_t agent, uint32_t modelFile, Vec3 position, const HHandle* textures) {
    const uint32_t* appearance = ChCliGetAgentAppearance(agent);
    const uint32_t word = appearance ? appearance[kChCliAppearanceFlags] : 0;
    // Flag 0x8000 silences the model's own sounds in outposts and towns
    // (mission-map kind 0) and tells its sound scripts so everywhere.
    const bool restless = (word & kRestlessAppearance) != 0;
    const uint32_t flags = restless && MsCliGetMissionMap() == 0 ? kModelSilent : 0;
    wchar_t name[4] = {};
    if (modelFile && modelFile <= kFileIdMax)
        FileIdToName(modelFile, name);
    HModel model = nullptr;
    if (word & 0x4) {
        uint32_t ids[8];
        if (uint32_t count = CpsCharacterIds(agent, ids)) {
            model = ModelCreateComposite(name, position, flags, textures);
            if (!MdlCombinePartIds(model, count, ids, nullptr)) {
                HandleClose(model);
                model = nullptr;
            }
        }
    }
    if (!model)
        model = ModelCreate(name, position, flags, textures);
    if (restless)
        ModelSetSoundParam(model, kRestlessSoundParam, 1);
    ModelSetLayer(model, 1);
    return model;
}

HModel CpsCacheBuildMonster(uint32_t agent, uint32_t classId, Vec3 position) {
    const uint32_t v = ChCliGetAgentModelWord(agent);
    const bool hue = (v & 0xFFFFFF) != 0;
    // The class is the name reference of an NPC entry: word 0 its model
    // file, word 1 its skin texture file (0 none).
    const uint32_t* k = ChCliGetRefAppearance(classId);
    const uint32_t modelFile = k ? k[0] : 0, skinFile = k ? k[1] : 0;
    // The reference and the entry come from the server. The character
    // client logs a reference of neither table; an entry it was never sent
    // (null) or was sent without a model file is ours to report.
    const uint32_t kind = classId & kChCliRefKindMask;
    if ((kind == kChCliRefNpc || kind == kChCliRefPlayer) && (!modelFile || modelFile > kFileIdMax))
        LogPrintfA(2, "CpsCreateMonster(): class %08x names no model file (%x); drawn empty", classId, modelFile);
    HHandle textures[6] = {};
    const uint32_t at = Find(classId, s_skins);
    const bool cached = at < s_skins.Count() && s_skins[at].key == classId;
    if (cached)
        textures[0] = HandleDuplicate(s_skins[at].texture);
    else if (skinFile && skinFile <= kFileIdMax)
        textures[0] = Load(skinFile);
    HModel model = CpsCacheBuildCharacterModel(agent, modelFile, position, textures);
    HandleCloseIfSet(textures[0]);
    if (cached || (!hue && !skinFile))
        return model;
    HGrTexture skin = nullptr;
    ModelGetTexture(model, 0, &skin, nullptr);
    if (hue) {
        if (skin) {
            GrTextureAdjustColor(skin, 0.0f, 1.0f, float(int8_t(v)) * 0.0628f, 1.0f + float(int8_t(v >> 8)) * 0.01f,
                                 1.0f + float(int8_t(v >> 16)) * 0.01f);
        } else {
            LogPrintfA(2,
                       "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
                       "FileId=%x.",
                       classId, modelFile);
        }
    }
    if (skin)
        s_skins.Insert(Find(classId, s_skins), Entry{classId, 0, skin});
    return model;
}
