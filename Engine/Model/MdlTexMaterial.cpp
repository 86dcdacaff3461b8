/*
 * Turns a model's material records into graphics materials. Stage-list materials are gathered into
 * a Stages copy, optionally extended by an effect record's stages, and then built by a chain of
 * fallbacks: the device-specific special blend, then a multi-pass staged blend, then the plain
 * create. Binary materials name a material file that is loaded with the model's textures and
 * constants, or with the replacement that an effect entry gives. Every builder returns a material:
 * on failure it logs and returns MdlTexEffectMissing(). The shared defaults must already exist
 * before any builder runs.
 */
#include "MdlTex.h"
#include "EdError.h"
#include "File.h"
#include "GrDevice.h"
#include "GrMatShader.h"
#include "Log.h"
#include "MdlDecompBloat.h"
#include "MdlTexLocal.h"
#include "OsPath.h"
#include <algorithm>
#include <cwchar>

// Model materials to graphics materials. A material that cannot be made
// from what the files hold is logged and replaced by the effect-missing
// material, so that a set never has a hole.

namespace {

const MdlTexDefaults& Defaults() {
    const MdlTexDefaults* d = MdlTexGetDefaults();
    ASSERT(d);  // the set acquire makes them first
    return *d;
}

// Reads the unsigned stage arrays as signed for the graphics calls, so a coordinate set stored as
// uint32_t(-1) reaches them as -1.
const int32_t* Signed(const uint32_t* values) { return reinterpret_cast<const int32_t*>(values); }

// Logs at level 2 under the builder's name and returns the effect-missing material, so callers
// never hand on a null material.
HGrMaterial Missing(const char* builder) {
    LogPrintfA(2, "%s(): the material cannot be made, the effect-missing material stands in", builder);
    return MdlTexEffectMissing();
}

// The stage arrays of one material, with room for appended stages.
struct Stages {
    // The number of stages in use; the arrays beyond it stay zeroed, or hold stages appended by
    // the effect or the added-stage build.
    uint32_t n = 0;
    HGrTexture textures[kMdlMaxStages] = {};
    uint32_t ops[kMdlMaxStages] = {}, flags[kMdlMaxStages] = {}, uvSets[kMdlMaxStages] = {},
             params[kMdlMaxStages] = {};

    // Copies the material's stages, starting at index first, out of the geometry's parallel
    // A-stage arrays. The assert keeps n strictly below kMdlMaxStages, which leaves one free slot
    // for MdlBuildAddedStageMaterial to write at index n. It also keeps the whole range [first,
    // first + n) inside the arrays.
    Stages(const MdlBuildSource& source, const IMdl::CMaterialA& material, uint32_t first) {
        const IMdl::CStagesA& s = source.geometry->stagesA;
        n = material.stageCount;
        ASSERT(n < kMdlMaxStages && first <= s.op.Count() && n <= s.op.Count() - first);
        for (uint32_t i = 0; i < n; ++i) {
            // The stage's slot kind can redirect it to a slot texture; MdlStageTexture decides.
            textures[i] = MdlStageTexture(s.texRef[first + i], s.slot[first + i], source.textures,
                                          source.textureCount, source.slots);
            ops[i] = s.op[first + i];
            flags[i] = s.flags[first + i];
            uvSets[i] = s.uvSet[first + i];
            params[i] = s.value[first + i];  // the texture-transform index of a 0x800 stage
        }
    }
};

}  // namespace

// Picks a stage's texture. The low 7 bits of texRef index the model's textures, so an index of
// count or more gives the default missing texture. The low 5 bits of kind name a slot; a slot
// below kMdlNoSlot whose entry is set wins over the indexed texture. Callers that pass kMdlNoSlot
// or null slots always get the indexed texture.
HGrTexture MdlStageTexture(uint32_t texRef, uint32_t kind, const HGrTexture* textures, uint32_t count,
                           const HGrTexture* slots) {
    const uint32_t index = texRef & 0x7F;
    if (index >= count)
        return Defaults().missing;
    const uint32_t slot = kind & 0x1F;
    if (slot < kMdlNoSlot && slots && slots[slot])
        return slots[slot];
    ASSERT(textures && textures[index]);  // the texture code loads every one, a substitute when missing
    return textures[index];
}

// Creates a plain staged material. In lighting mode 1 it first copies the stage flags and rewrites
// each stage that has both bits 0x2 and 0x20 set: 0x2 is swapped for 0x4, so 0x23 becomes 0x25.
// When any stage changed, the copy is used and 0x2000 is added to the material flags. In every
// other case the caller's flags pass through untouched.
HGrMaterial MdlMaterialCreate(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                              const uint32_t* stageFlags, const uint32_t* uvSets, const uint32_t* params,
                              uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT(count <= kMdlMaxStages);
    // A local copy, so the caller's flag array is never modified.
    uint32_t flags[kMdlMaxStages];
    if (ModelGetLightingMode() == 1 && stageFlags) {
        bool changed = false;
        for (uint32_t i = 0; i < count; ++i) {
            flags[i] = stageFlags[i];
            if ((flags[i] & 0x22) == 0x22) {
                flags[i] = (flags[i] & ~0x2u) | 0x4;
                changed = true;
            }
        }
        if (changed) {
            stageFlags = flags;
            materialFlags |= 0x2000;
        }
    }
    return GrMaterialCreate(count, textures, ops, stageFlags, Signed(uvSets), Signed(params), materialFlags,
                            sortOrder);
}

// Rewrites *name into buffer as a full, lower-cased path when it is relative to the model's
// folder. For example, model "art\ships\a.mdl" and name "hull.mat" join to "art\ships\hull.mat"
// before the full-path step. On any early return, *name keeps pointing at the caller's string.
void MdlResolvePath(const wchar_t** name, const wchar_t* modelName, wchar_t* buffer, uint32_t capacity) {
    ASSERT(name && *name && modelName && buffer && capacity);
    const wchar_t* n = *name;
    // An empty name counts as relative; a non-empty name is absolute when it starts with a slash
    // or backslash or has a drive colon in its second character.
    const bool relative = !n[0] || (n[0] != L'\\' && n[0] != L'/' && n[1] != L':');
    // A name that stands for an archive file id names that file wherever
    // the model lives: joined to a folder it would name no file at all (a
    // composite's geometry, named by the empty string, takes its parts'
    // archive textures so).
    if (FileNameToId(modelName) || FileNameToId(n) || !relative)
        return;
    wchar_t joined[kPathMax];
    const wchar_t* slash = nullptr;
    for (const wchar_t* p = modelName; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            slash = p;
    // The length of the model's folder, including its last separator; 0 when the model name has no
    // folder, so the name is then used as it stands.
    size_t folder = slash ? size_t(slash + 1 - modelName) : 0;
    // Leaves the name untouched rather than truncating when folder, name and terminator do not
    // fit.
    if (folder + wcslen(n) + 1 > kPathMax)
        return;
    wmemcpy(joined, modelName, folder);
    wcscpy(joined + folder, n);
    if (!PathGetFullPath(buffer, joined, capacity))
        return;
    // Lower-cases only ASCII A to Z.
    for (wchar_t* p = buffer; *p; ++p)
        if (*p >= L'A' && *p <= L'Z')
            *p = wchar_t(*p + (L'a' - L'A'));
    *name = buffer;
}

// Loads a material file, resolving name against base's folder when base is given. Lighting mode 0
// adds material flag 0x4000. A failed load logs the display name and yields the effect-missing
// material.
HGrMaterial MdlMaterialLoad(const wchar_t* base, const wchar_t* name, uint32_t count, const HGrTexture* textures,
                            uint32_t constCount, const uint32_t* constants, uint32_t materialFlags) {
    ASSERT(name);
    wchar_t buffer[kPathMax];
    if (base)
        MdlResolvePath(&name, base, buffer, kPathMax);
    if (ModelGetLightingMode() == 0)
        materialFlags |= 0x4000;
    HGrMaterial material = GrMaterialLoad(name, count, textures, constCount, constants, materialFlags);
    if (material)
        return material;
    wchar_t shown[kPathMax];
    ModelDisplayName(name, shown, kPathMax);
    LogPrintfA(2, "MdlMaterialLoad(): material file '%S' cannot be made", shown);
    return MdlTexEffectMissing();
}

// Appends the stages of the effect record for key after the *count stages already in the arrays,
// and returns false when there is no table header or no record. Appending stops at kMdlMaxStages,
// so a longer record is cut short. Record flag 0x1 adds 0x1000 to *resultFlags, and 0x2 adds
// 0x800. Each stage then gets transformCount as its param, while the other stages get 0.
bool MdlEffectAppendStages(const MdlEffectTable* table, uint32_t key, uint32_t* count, HGrTexture* textures,
                           uint32_t* ops, uint32_t* stageFlags, uint32_t* uvSets, uint32_t* params,
                           uint32_t transformCount, uint32_t* resultFlags, const uint8_t** record) {
    ASSERT(count && textures && ops && stageFlags && uvSets && params && resultFlags && record);
    if (!table || !table->header)
        return false;
    const uint8_t* r = AmetFindEffect(table->header, key);
    if (!r)
        return false;
    const uint32_t flags = AmetWord(r, kAmetRecordFlags), stages = AmetWord(r, kAmetRecordStageCount);
    const uint8_t* recOps = AmetArray(r, kAmetRecordOps);
    const uint8_t* sources = AmetArray(r, kAmetRecordSources);
    const uint8_t* indices = AmetArray(r, kAmetRecordIndices);
    const uint8_t* recFlags = AmetArray(r, kAmetRecordStageFlags);
    const uint8_t* recUv = AmetArray(r, kAmetRecordUvSets);
    for (uint32_t k = 0; k < stages && *count < kMdlMaxStages; ++k) {
        const uint32_t source = AmetWord(sources, k), index = AmetWord(indices, k);
        HGrTexture texture = nullptr;
        // The load checked the kinds and that each index has its colour or texture.
        if (source == kAmetSourceColour) {
            // A colour source takes a solid-colour texture from the table; a none source leaves
            // the stage without a texture.
            ASSERT(index < table->solids.Count());
            texture = table->solids[index];
        } else if (source == kAmetSourceTexture) {
            ASSERT(index < table->textures.Count());
            texture = table->textures[index];
            if (!texture)  // a name the table refused to load
                texture = Defaults().missing;
        } else {
            ASSERT(source == kAmetSourceNone);
        }
        // Advancing *count here is what lets the caller see the appended stages in its own count,
        // as in MdlBuildStageMaterial's s.n.
        const uint32_t c = (*count)++;
        textures[c] = texture;
        ops[c] = AmetWord(recOps, k);
        stageFlags[c] = AmetWord(recFlags, k);
        uvSets[c] = AmetWord(recUv, k);
        params[c] = (flags & 0x2) ? transformCount : 0;
    }
    if (flags & 0x1)
        *resultFlags |= 0x1000;
    if (flags & 0x2)
        *resultFlags |= 0x800;
    *record = r;
    return true;
}

// The main stage-list build. When an effect applies, a missing record makes the whole material the
// effect-missing one rather than building it without the effect. Materials with a blend kind try
// the special blend first; a null from it falls through to the plain create.
HGrMaterial MdlBuildStageMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                  uint32_t firstStage, uint32_t effectKey, const MdlEffectTable* table,
                                  uint32_t transformCount, uint32_t flagKey, uint32_t* resultFlags) {
    ASSERT(resultFlags);
    Stages s(source, material, firstStage);
    const uint8_t* record = nullptr;
    // Materials drawn last (sort order 11) and additive ones take no effect.
    if (effectKey && material.sortOrder != 11 && s.n && s.ops[0] != 3 &&
        !MdlEffectAppendStages(table, effectKey, &s.n, s.textures, s.ops, s.flags, s.uvSets, s.params,
                               transformCount, resultFlags, &record)) {
        LogPrintfA(1, "no effect found for 0x%x", effectKey);
        return MdlTexEffectMissing();
    }
    // flagKey and the material's own render flags are combined; any result flags from the effect
    // go only to the caller.
    const uint32_t flags = flagKey | material.renderFlags;
    ASSERT(material.blendKind <= 2);  // the loader refuses others
    if (material.blendKind) {
        if (HGrMaterial m = MdlBuildSpecialBlendMaterial(s.n, s.textures, s.ops, s.flags, s.uvSets, s.params, flags,
                                                         material.sortOrder, record, false))
            return m;
    }
    if (HGrMaterial m = MdlMaterialCreate(s.n, s.textures, s.ops, s.flags, s.uvSets, s.params, flags,
                                          material.sortOrder))
        return m;
    return Missing("MdlBuildStageMaterial");
}

// Builds a blended material when the device setting 19 reports bit 0x8000, and otherwise falls
// back to the staged build. Bit 0x200 selects the shader-program path, which only handles two
// stages, using the start-up program. Without it, a compiled built-in is chosen by stage count and
// opacity. Opacity here means sort order 2 and not translucent.
HGrMaterial MdlBuildSpecialBlendMaterial(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                                         const uint32_t* stageFlags, const uint32_t* uvSets, const uint32_t* params,
                                         uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                         bool translucent) {
    const uint32_t features = GrDeviceGetCurrentSetting(nullptr, 19);
    const uint32_t mode = ModelGetLightingMode();
    const bool opaque = sortOrder == 2 && !translucent;
    if (features & 0x8000) {
        HGrMaterial m = nullptr;
        if (features & 0x200) {
            if (count == 2) {
                const HGrMaterialProgram program = Defaults().startProgram;
                // Both textures go into the single program. The blend is 0 for opaque materials
                // and 7 otherwise, the same choice the staged build makes.
                const uint32_t textureCount = 2, blend = opaque ? 0 : 7;
                m = GrMaterialCreateFromPrograms(1, &program, nullptr, &textureCount, textures, stageFlags,
                                                 Signed(uvSets), Signed(params), &blend, materialFlags | 0x1800000,
                                                 sortOrder);
            }
        } else {
            // 0 means no built-in fits: two stages pick 2 when opaque and 1 when not. Three stages
            // pick 3 only when the third op is 14 and lighting mode is 1.
            uint32_t which = 0;
            if (count == 2)
                which = opaque ? 2 : 1;
            else if (count == 3 && ops[2] == 14 && mode == 1)
                which = 3;
            if (which) {
                uint32_t size = 0;
                const uint8_t* data = MdlBuiltinMaterial(which, mode, &size);
                m = GrMaterialCreateCompiled(size, data, count, textures, 0, nullptr, materialFlags);
            }
        }
        // Any path that yields null, such as the program path with three stages, reaches the
        // staged build below.
        if (m)
            return m;
    }
    return MdlBuildStagedBlendMaterial(count, textures, ops, stageFlags, uvSets, params, materialFlags, sortOrder,
                                       record, translucent);
}

namespace {

// A staged material that the device must be able to hold; null otherwise.
struct StagedBuild {
    // Up to four passes, each with a blend and the number of stages it uses, taken in order from
    // the stage arrays that follow.
    uint32_t passes = 0, blends[4] = {}, passStages[4] = {};
    uint32_t n = 0;
    HGrTexture textures[kMdlMaxStages] = {};
    uint32_t args[kMdlMaxStages] = {}, colourOps[kMdlMaxStages] = {}, alphaOps[kMdlMaxStages] = {},
             flags[kMdlMaxStages] = {}, uvSets[kMdlMaxStages] = {}, params[kMdlMaxStages] = {};

    // Records one pass; the stage count must match the Stage calls made for that pass.
    void Pass(uint32_t blend, uint32_t stages) {
        blends[passes] = blend;
        passStages[passes++] = stages;
    }
    // Appends one stage at n; the assert bounds it by kMdlMaxStages.
    void Stage(HGrTexture texture, uint32_t arg, uint32_t colourOp, uint32_t alphaOp, uint32_t flag, uint32_t uv,
               uint32_t param) {
        ASSERT(n < kMdlMaxStages);
        textures[n] = texture;
        args[n] = arg;
        colourOps[n] = colourOp;
        alphaOps[n] = alphaOp;
        flags[n] = flag;
        uvSets[n] = uv;
        params[n++] = param;
    }
    // The graphics layer takes staged materials only when the vertex sets
    // they read run from 0 without a gap (it asserts); the sets come from
    // the model and effect files, so a gap is refused here.
    bool SetsWithoutGap() const {
        // Collects a bit for each set read. For sets 0, 1 and 2 the mask is 0b111 and count is 3,
        // which matches (1 << 3) - 1. For sets 0 and 2 the mask is 0b101 against 0b111, so the
        // build is refused.
        uint32_t mask = 0, count = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t set = int32_t(uvSets[i]);
            // Negative sets and kGrMatNoSet read no coordinates and take no part in the check.
            if (set < 0 || set == kGrMatNoSet)
                continue;
            if (set >= 32)
                return false;
            mask |= 1u << set;
            count = std::max(count, uint32_t(set) + 1);
        }
        // Count 32 is handled apart because 1u << 32 is undefined.
        return mask == (count == 32 ? 0xFFFFFFFFu : (1u << count) - 1);
    }
    // Returns null when the sets leave a gap, when creation fails, or when the device cannot
    // preload the result. In the last case the created handle is closed first, so nothing leaks.
    HGrMaterial Create(uint32_t materialFlags, uint32_t sortOrder, const char* builder) const {
        if (!SetsWithoutGap()) {
            LogPrintfA(2, "%s(): the stages' coordinate sets leave a gap", builder);
            return nullptr;
        }
        HGrMaterial m = GrMaterialCreateStaged(passes, blends, passStages, n, args, textures, colourOps, alphaOps,
                                               flags, Signed(uvSets), Signed(params), materialFlags, sortOrder);
        if (m && !GrDevicePreloadMaterial(nullptr, m)) {
            HandleClose(m);
            return nullptr;
        }
        return m;
    }
};

}  // namespace

// Builds a multi-pass material from stages 1 to 3 of the input; stage 0 is never read, and stages
// past 3 are ignored. Two stages give one pass of one stage. Three stages give passes of 1 and 2
// stages. Four or more give passes of 1, 2 and 2 stages, re-reading texture 1 after each added
// layer. Fewer than two stages give null.
HGrMaterial MdlBuildStagedBlendMaterial(uint32_t count, const HGrTexture* textures, const uint32_t* ops,
                                        const uint32_t* stageFlags, const uint32_t* uvSets, const uint32_t* params,
                                        uint32_t materialFlags, uint32_t sortOrder, const uint8_t* record,
                                        bool translucent) {
    if (count < 2)
        return nullptr;
    ASSERT(textures && ops && stageFlags && uvSets && params);
    const uint32_t blend = sortOrder == 2 && !translucent ? 0 : 7;
    const uint32_t modulate = ModelGetLightingMode() == 0 ? 13 : 14;
    // The effect record's flag 0x1 switches the last layer to the tinted argument and colour op.
    const bool tinted = record && (AmetWord(record, kAmetRecordFlags) & 0x1);
    // Op 3 is carried into the pass blend as 4; any other op is used as it is.
    auto passOp = [&](uint32_t k) { return ops[k] == 3 ? 4u : ops[k]; };
    // Op 7 takes alpha op 21; every other op takes 16.
    auto alphaOp = [&](uint32_t k) { return ops[k] == 7 ? 21u : 16u; };
    // Bit 0x80000 is set on every stage after the first pass.
    auto marked = [&](uint32_t k) { return stageFlags[k] | 0x80000; };
    StagedBuild b;
    if (count == 2) {
        b.Pass(blend, 1);
        b.Stage(textures[1], 0x603, 14, 14, stageFlags[1], uvSets[1], params[1]);
    } else if (count == 3) {
        b.Pass(blend, 1);
        b.Pass(passOp(2), 2);
        b.Stage(textures[1], 0xC03, modulate, 14, stageFlags[1], uvSets[1], params[1]);
        b.Stage(textures[2], tinted ? 0x303 : 3, tinted ? 13 : 0, alphaOp(2), marked(2), uvSets[2], params[2]);
        b.Stage(textures[1], 2, 16, 14, marked(1), uvSets[1], params[1]);
    } else {
        b.Pass(blend, 1);
        b.Pass(passOp(2), 2);
        b.Pass(passOp(3), 2);
        b.Stage(textures[1], 0xC03, modulate, 14, stageFlags[1], uvSets[1], params[1]);
        b.Stage(textures[2], 3, 0, alphaOp(2), marked(2), uvSets[2], params[2]);
        b.Stage(textures[1], 2, 16, 14, marked(1), uvSets[1], params[1]);
        b.Stage(textures[3], tinted ? 0x303 : 3, tinted ? 13 : 0, alphaOp(3), marked(3), uvSets[3], params[3]);
        b.Stage(textures[1], 2, 16, 14, marked(1), uvSets[1], params[1]);
    }
    return b.Create(materialFlags, sortOrder, "MdlBuildStagedBlendMaterial");
}

// Builds a translucent material by trying, in order: the special blend at sort order 15, a layered
// single pass, a two-stage pass, an additive create, and finally the standard build with no
// effect. Each step falls to the next when its conditions fail or it yields null, so the last step
// always answers.
HGrMaterial MdlBuildTranslucentMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                        uint32_t firstStage, uint32_t flagKey) {
    Stages s(source, material, firstStage);
    const uint32_t flags = material.renderFlags | flagKey;
    ASSERT(material.blendKind <= 2);
    if (material.blendKind) {
        if (HGrMaterial m = MdlBuildSpecialBlendMaterial(s.n, s.textures, s.ops, s.flags, s.uvSets, s.params, flags,
                                                         15, nullptr, true))
            return m;
    }
    const uint32_t n = s.n;
    const uint32_t modulate = ModelGetLightingMode() == 0 ? 13 : 14;
    // Materials already drawn last (sort order 11) move to 15; the others take 11.
    const uint32_t lastOrder = material.sortOrder == 11 ? 15 : 11;
    // A stage counts as lit when both flag bits 0x2 and 0x20 are set, the same test
    // MdlMaterialCreate rewrites.
    auto lit = [&](uint32_t k) { return (s.flags[k] & 0x22) == 0x22; };
    // a. Layered: a base texture and modulating layers in one blended pass.
    bool layered = n && n <= 4;
    if (layered) {
        const uint32_t op0 = s.ops[0];
        layered = op0 == 0 || op0 == 1 || op0 == 2 || op0 == 7 || op0 == 8;
        for (uint32_t k = 1; k < n; ++k)
            layered = layered && (s.ops[k] == 13 || s.ops[k] == 14);
    }
    if (layered) {
        bool anyLit = false;
        for (uint32_t k = 0; k < n; ++k)
            anyLit = anyLit || lit(k);
        StagedBuild b;
        // The first stage's argument is 0x601 when any stage is lit and 0x201 otherwise, joined
        // with 0x20 for op 0 and 2 for the others. For example, an unlit op-0 base gives 0x221.
        // The mask 0xFFFBFF84 clears bit 0x40000 and the low-byte bits other than 0x4 and 0x80, so
        // flags 0x23 become 0.
        b.Stage(s.textures[0], (anyLit ? 0x601 : 0x201) | (s.ops[0] == 0 ? 0x20 : 2), anyLit ? modulate : 0, 13,
                s.flags[0] & 0xFFFBFF84, s.uvSets[0], s.params[0]);
        // Later stages that have all of bits 0x200000, 0x20 and 0x2 are left out of the pass.
        for (uint32_t k = 1; k < n; ++k)
            if ((s.flags[k] & 0x200022) != 0x200022)
                b.Stage(s.textures[k], 1, s.ops[k], 16, s.flags[k] & 0xFFFBFF84, s.uvSets[k], s.params[k]);
        // One blended pass covering every stage appended above.
        b.Pass(7, b.n);
        const uint32_t op0 = s.ops[0];
        // Sort order 15 when the material was drawn last or the base op is not 0, and 11
        // otherwise.
        const bool last = material.sortOrder == 11 || op0 == 1 || op0 == 2 || op0 == 7 || op0 == 8;
        if (HGrMaterial m = b.Create(flags, last ? 15 : 11, "MdlBuildTranslucentMaterial"))
            return m;
    }
    // b. Two-stage: a lit second stage over a bump-mapped first.
    if (n == 2 && s.ops[0] == 0 && s.ops[1] == 5 && lit(1)) {
        StagedBuild b;
        // One pass of two stages, with the lit second stage placed first and the original first
        // stage after it.
        b.Pass(7, 2);
        b.Stage(s.textures[1], 0xC03, modulate, 0, s.flags[1] & 0xFFFFFF84, s.uvSets[1], s.params[1]);
        b.Stage(s.textures[0], 9, 19, 0, s.flags[0] & 0xFFFFFF84, s.uvSets[0], s.params[0]);
        if (HGrMaterial m = b.Create(flags, lastOrder, "MdlBuildTranslucentMaterial"))
            return m;
    }
    // c. Additive: stays additive, without the lighting-mode change of
    // MdlMaterialCreate.
    bool additive = n != 0;
    for (uint32_t k = 0; k < n; ++k)
        additive = additive && s.ops[k] == 3 && !(s.flags[k] & 0x7);
    if (additive) {
        uint32_t ops[kMdlMaxStages], stageFlags[kMdlMaxStages];
        for (uint32_t k = 0; k < n; ++k) {
            // Each stage's op becomes 4 and its flags gain 0x12, and GrMaterialCreate is called
            // directly.
            ops[k] = 4;
            stageFlags[k] = s.flags[k] | 0x12;
        }
        if (HGrMaterial m = GrMaterialCreate(n, s.textures, ops, stageFlags, Signed(s.uvSets), Signed(s.params),
                                             flags, lastOrder))
            return m;
    }
    // d. The standard build without an effect.
    uint32_t resultFlags = 0;
    // Effect key 0 skips any effect lookup; the result flags are discarded.
    return MdlBuildStageMaterial(source, material, firstStage, 0, nullptr, 0, flagKey, &resultFlags);
}

// Builds the model's stages plus one appended stage holding the transparent-black texture under op
// 1. Its coordinate set is -1, which reads no coordinates. There is room for this stage because
// Stages keeps n below kMdlMaxStages.
HGrMaterial MdlBuildAddedStageMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                       uint32_t firstStage, uint32_t flagKey) {
    Stages s(source, material, firstStage);
    const uint32_t n = s.n;
    s.textures[n] = Defaults().transparentBlack;
    s.ops[n] = 1;
    s.flags[n] = 0;
    s.uvSets[n] = uint32_t(-1);
    s.params[n] = 0;
    const uint32_t flags = flagKey | 0x10;  // the record's own flags are not used
    ASSERT(material.blendKind <= 2);
    if (material.blendKind) {
        if (HGrMaterial m = MdlBuildSpecialBlendMaterial(n + 1, s.textures, s.ops, s.flags, s.uvSets, s.params, flags,
                                                         material.sortOrder, nullptr, false))
            return m;
    }
    HGrMaterial m;
    // Sort order 0 in both branches. The appended stage is included only when the first stage
    // exists and has a non-zero op.
    if (n && s.ops[0]) {
        m = MdlMaterialCreate(n + 1, s.textures, s.ops, s.flags, s.uvSets, s.params, flags, 0);
    } else {
        // A first stage that replaces everything: the white texture under its combine alone.
        const HGrTexture white = Defaults().white;
        // Only stage 0's op, flags, set and param are used. With no model stages they are the
        // appended stage's values, op 1 and set -1.
        m = MdlMaterialCreate(1, &white, s.ops, s.flags, s.uvSets, s.params, flags, 0);
    }
    return m ? m : Missing("MdlBuildAddedStageMaterial");
}

// Builds the stages with each texture taken from tints through the stage's texture index. Every
// stage flag gains 0x10000, and flagKey plays no part.
HGrMaterial MdlBuildMipTintMaterial(const MdlBuildSource& source, const IMdl::CMaterialA& material,
                                    uint32_t firstStage, const HGrTexture* tints) {
    Stages s(source, material, firstStage);
    const IMdl::CStagesA& st = source.geometry->stagesA;
    for (uint32_t i = 0; i < s.n; ++i) {
        // The tint of the stage's texture, not of any slot texture.
        s.textures[i] = MdlStageTexture(st.texRef[firstStage + i], kMdlNoSlot, tints, source.textureCount, nullptr);
        s.flags[i] |= 0x10000;
    }
    HGrMaterial m =
        MdlMaterialCreate(s.n, s.textures, s.ops, s.flags, s.uvSets, s.params, material.renderFlags, material.sortOrder);
    return m ? m : Missing("MdlBuildMipTintMaterial");
}

namespace {

// The binary record's material file name, or null (logged) when the record
// names none of the geometry's files.
const wchar_t* BinaryName(const MdlBuildSource& source, const IMdl::CMaterialB& material, const char* builder) {
    // An index at or past the geometry's file count is logged with both numbers, and the caller
    // gives the effect-missing material.
    const ModelStringList& files = source.geometry->materialFiles;
    if (material.nameIndex < files.count)
        return files.strings[material.nameIndex];
    LogPrintfA(2, "%s(): material file %u of %u", builder, material.nameIndex, files.count);
    return nullptr;
}

// Appends the first word of each of the material's constants, starting at index first; the assert
// keeps the range inside the geometry's constants.
void Constants(const MdlBuildSource& source, const IMdl::CMaterialB& material, uint32_t first,
               Array<uint32_t>* out) {
    const Array<IMdl::CConstant>& all = source.geometry->constants;
    ASSERT(first <= all.Count() && material.constCount <= all.Count() - first);
    for (uint32_t i = 0; i < material.constCount; ++i)
        out->Add(all[first + i].first);
}

// The i-th B-stage texture reference after first, bounded by the assert.
const IMdl::CStageB& TexRef(const MdlBuildSource& source, uint32_t first, uint32_t i) {
    const Array<IMdl::CStageB>& refs = source.geometry->stagesB;
    ASSERT(first <= refs.Count() && i < refs.Count() - first);
    return refs[first + i];
}

}  // namespace

// Loads the binary material's file with the tint textures in place of the model's and the
// material's own constants. The file name is resolved against the model's folder. Only the
// material's render flags are passed.
HGrMaterial MdlBuildMipTintBinaryMaterial(const MdlBuildSource& source, const IMdl::CMaterialB& material,
                                          uint32_t firstTexRef, uint32_t firstConstant, const HGrTexture* tints) {
    const wchar_t* name = BinaryName(source, material, "MdlBuildMipTintBinaryMaterial");
    if (!name)
        return MdlTexEffectMissing();
    Array<HGrTexture> textures;
    for (uint32_t i = 0; i < material.texCount; ++i)
        textures.Add(MdlStageTexture(TexRef(source, firstTexRef, i).texRef, kMdlNoSlot, tints, source.textureCount,
                                     nullptr));
    Array<uint32_t> constants;
    Constants(source, material, firstConstant, &constants);
    return MdlMaterialLoad(source.modelName, name, textures.Count(), textures.Data(), constants.Count(),
                           constants.Data(), material.renderFlags);
}

// Loads a binary material's file, or the replacement file that the effect entry for effectKey
// names. *entry is cleared first and set only when an effect entry was used, so every failure
// leaves it null. Each failure logs and returns the effect-missing material instead of building
// without the effect.
HGrMaterial MdlBuildBinaryMaterial(const MdlBuildSource& source, const IMdl::CMaterialB& material,
                                   uint32_t firstTexRef, uint32_t firstConstant, uint32_t flagKey,
                                   uint32_t effectKey, const MdlEffectTable* table, const uint8_t** entry) {
    ASSERT(entry);
    *entry = nullptr;
    const wchar_t* name = BinaryName(source, material, "MdlBuildBinaryMaterial");
    if (!name)
        return MdlTexEffectMissing();
    const wchar_t* base = source.modelName;
    Array<HGrTexture> textures;
    wchar_t replacement[kPathMax];
    if (effectKey && table && table->header) {
        const AmetHeader* h = table->header;
        const int32_t keyIndex = AmetFindKey(h, effectKey);
        if (keyIndex < 0) {
            LogPrintfA(2, "no effect found for 0x%x", effectKey);
            return MdlTexEffectMissing();
        }
        const uint8_t* e = nullptr;
        // Name mode keys the entries by the material's path. File-id mode, below, keys them by the
        // file id of the material's name.
        if (!(h->flags & kAmetFileIdMode)) {
            // The key: the material file's path under the art root, lower case.
            wchar_t joined[kPathMax], full[kPathMax], keyName[kPathMax];
            const wchar_t* resolved = name;
            MdlResolvePath(&resolved, source.modelName, joined, kPathMax);
            if (!PathGetFullPath(full, resolved, kPathMax) ||
                !PathRelative(keyName, false, MdlEffectArtRoot(), true, full, kPathMax)) {
                wchar_t shown[kPathMax];
                ModelDisplayName(source.modelName, shown, kPathMax);
                LogPrintfA(1, "unable to create effect key for model %S", shown);
                return MdlTexEffectMissing();
            }
            for (wchar_t* p = keyName; *p; ++p)
                if (*p >= L'A' && *p <= L'Z')
                    *p = wchar_t(*p + (L'a' - L'A'));
            // The key is the resolved material path made relative to the art root. For example, a
            // root of "c:\art" and a file of "c:\art\ships\hull.mat" give "ships\hull.mat".
            e = AmetFindEntryByName(h, uint32_t(keyIndex), keyName);
            wchar_t relative[kPathMax];
            if (!e || !AmetCopyName(AmetArray(e, kAmetEntryMaterial), relative, kPathMax) || !relative[0]) {
                LogPrintfA(1, "binary material '%S' lacks effect entry for 0x%x", keyName, effectKey);
                return MdlTexEffectMissing();
            }
            // The replacement name must pass MdlEffectJoinArtRoot's check, so it can only name a
            // file under the art root.
            if (!MdlEffectJoinArtRoot(relative, replacement, kPathMax)) {
                LogPrintfA(2, "MdlBuildBinaryMaterial(): the replacement of '%S' is not a name under the art root",
                           keyName);
                return MdlTexEffectMissing();
            }
        } else {
            const uint32_t id = FileNameToId(name);
            e = AmetFindEntryById(h, uint32_t(keyIndex), id);
            // An entry without a replacement id is treated like a missing entry.
            const uint32_t replacementId = e ? AmetWord(e, kAmetEntryMaterial) : 0;
            if (!replacementId) {
                LogPrintfA(1, "binary material 0x%x lacks effect entry for for 0x%x", id, effectKey);
                return MdlTexEffectMissing();
            }
            if (replacementId > kFileIdMax) {
                LogPrintfA(2, "MdlBuildBinaryMaterial(): replacement 0x%x is no file id", replacementId);
                return MdlTexEffectMissing();
            }
            FileIdToName(replacementId, replacement);
        }
        // The entry lists the replacement's textures: each is an effect-table texture, or a model
        // texture chosen by the entry index through the material's own B-stage references.
        const uint32_t n = AmetWord(e, kAmetEntryTextureCount);
        const uint8_t* sources = AmetArray(e, kAmetEntrySources);
        const uint8_t* indices = AmetArray(e, kAmetEntryIndices);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t index = AmetWord(indices, i);
            if (AmetWord(sources, i) == kAmetEntryEffectTexture) {  // the load checked the index
                HGrTexture t = table->textures[index];
                textures.Add(t ? t : Defaults().missing);
            } else if (index < material.texCount) {
                const IMdl::CStageB& ref = TexRef(source, firstTexRef, index);
                textures.Add(MdlStageTexture(ref.texRef, ref.slot, source.textures, source.textureCount, source.slots));
            } else {
                LogPrintfA(2, "MdlBuildBinaryMaterial(): effect 0x%x wants model texture %u of %u", effectKey, index,
                           material.texCount);
                return MdlTexEffectMissing();
            }
        }
        *entry = e;
        // The replacement is already a full name, so it must not be joined to the model's folder
        // again.
        name = replacement;
        base = nullptr;
    } else {
        for (uint32_t i = 0; i < material.texCount; ++i) {
            const IMdl::CStageB& ref = TexRef(source, firstTexRef, i);
            textures.Add(MdlStageTexture(ref.texRef, ref.slot, source.textures, source.textureCount, source.slots));
        }
    }
    Array<uint32_t> constants;
    Constants(source, material, firstConstant, &constants);
    // flagKey is added to the render flags here, unlike the mip-tint binary build.
    return MdlMaterialLoad(base, name, textures.Count(), textures.Data(), constants.Count(), constants.Data(),
                           material.renderFlags | flagKey);
}
