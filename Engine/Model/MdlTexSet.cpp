/*
 * Builds, shares and retires the material sets that instances draw with. Acquire looks for a set
 * with the same effect key, flag key and six slot textures, revives or builds one, and swaps it
 * into the instance's held pointer together with its result flags. Release counts down and parks a
 * set that reaches zero on a global list, stamped with the clock. Advancing the clock destroys
 * sets parked longer than kMdlSetParkTime, and a clock overflow or purge destroys all parked ones.
 */
#include "MdlTex.h"
#include "EdError.h"
#include "GrMaterial.h"
#include "Mem.h"
#include <new>

// Material sets. A set is found by a walk of its geometry's list: a
// geometry has a handful of sets at most (one per effect key and slot
// texture combination in use), and a release moves the set to the front.

namespace {

List s_release{LIST_OFFSET(MdlMaterialSet, releaseLink)};  // oldest release first
uint32_t s_clock;  // 1e-5 s

// Folds four instance flag bits into a second key, so instances that differ in them get separate
// sets; the 2 bit also depends on whether material waits are skipped at the time of the acquire.
uint32_t FlagKey(uint32_t instanceFlags) {
    uint32_t key = 0;
    if (!(instanceFlags & 0x20) && ModelGetSkipMaterialWait() == 0)
        key |= 2;
    if (instanceFlags & 0x40)
        key |= 0x1000;
    if (instanceFlags & 0x80)
        key |= 0x100;
    if (instanceFlags & 0x100)
        key |= 0x800;
    return key;
}

// Slot textures are compared as handle values, so two instances share a set only when they pass
// the very same six handles.
bool Matches(const MdlMaterialSet* s, uint32_t key, const HGrTexture slots[6], uint32_t flagKey) {
    if (s->key != key || s->flagKey != flagKey)
        return false;
    for (int i = 0; i < 6; ++i)
        if (s->slots[i] != slots[i])
            return false;
    return true;
}

// The held set goes, taking its result flags from the instance.
void Replace(ModelGeometry* g, MdlMaterialSet* set, MdlMaterialSet** held, uint32_t* instanceFlags) {
    if (*held) {
        *instanceFlags &= ~(*held)->resultFlags;
        MdlMaterialSetRelease(g, *held);
    }
    *held = set;
    *instanceFlags |= set->resultFlags;
}

MdlMaterialSet* Allocate(const ModelGeometry* g, uint32_t key, const HGrTexture slots[6], uint32_t flagKey) {
    auto* s = new (MEM_ALLOC(sizeof(MdlMaterialSet), kMemZero)) MdlMaterialSet();
    ListLinkConstruct(&s->geometryLink, LIST_OFFSET(MdlMaterialSet, geometryLink));
    ListLinkConstruct(&s->releaseLink, LIST_OFFSET(MdlMaterialSet, releaseLink));
    s->key = key;
    for (int i = 0; i < 6; ++i)
        s->slots[i] = slots[i];
    s->flagKey = flagKey;
    // One entry per material: the A materials take the first indexes and the B materials follow,
    // in the order Build walks them.
    s->count = g->materialsA.Count() + g->materialsB.Count();
    s->bindings.step = 64;
    s->refCount = 1;
    const uint32_t n = s->count;
    if (n) {
        // Pointer arrays first, so that every array keeps its alignment.
        auto* block = static_cast<uint8_t*>(MEM_ALLOC(n * (2 * sizeof(void*) + 8), kMemZero));
        s->materials = reinterpret_cast<HGrMaterial*>(block);
        s->effectEntries = reinterpret_cast<const uint8_t**>(block + n * sizeof(void*));
        s->bindingFirst = reinterpret_cast<uint32_t*>(block + 2 * n * sizeof(void*));
        s->bindingEnd = s->bindingFirst + n;
    }
    return s;
}

// Parameters of kind 4 of an effect entry: animation bindings, relative to
// the material's first.
void AppendEntryBindings(MdlMaterialSet* s, const uint8_t* entry, uint32_t first, uint32_t records, bool keepPast) {
    const uint32_t n = AmetWord(entry, kAmetEntryParamCount);
    const uint8_t* kinds = AmetArray(entry, kAmetEntryParamKinds);
    const uint8_t* values = AmetArray(entry, kAmetEntryParamValues);
    for (uint32_t i = 0; i < n; ++i) {
        if (AmetWord(kinds, i) != 4)
            continue;
        const uint64_t index = uint64_t(AmetWord(values, i)) + first;
        // An index past the binding records is dropped, or kept as 0 when keepPast is set. For
        // example, value 2 with first 10 and 11 records gives 12, which is out of range; the
        // 64-bit sum cannot wrap.
        if (index < records)
            s->bindings.Add(uint32_t(index));
        else if (keepPast)
            s->bindings.Add(0);
    }
}

void AppendOwnRange(MdlMaterialSet* s, const IMdl::CMaterialB& m) {
    for (uint32_t b = m.firstBinding; b < m.endBinding; ++b)
        s->bindings.Add(b);
}

// Fills the set's arrays in one index sequence. A materials come first, built from their stage
// ranges, then B materials, built from running texture-reference and constant offsets. Each
// material's binding positions are recorded, except in part-count sets.
void Build(ModelGeometry* g, MdlMaterialSet* s, uint32_t transformCount) {
    const uint32_t key = s->key;
    const MdlEffectTable* table = MdlEffectTableGet((g->flags & kMdlGeoDiskPath) ? kMdlEffectTableByPath
                                                                                 : kMdlEffectTableById);
    MdlGeometryMakeTextures(g);
    if (key == kMdlSetMipLevels)
        MdlLoadMipTintTextures(g);
    const MdlBuildSource source{g, g->builtTextures.Data(), g->builtTextures.Count(), s->slots, g->name};
    const HGrTexture* tints = g->mipTints.Data();
    const uint32_t records = g->bindings.Count();
    if (key != kMdlSetMipLevels && key != kMdlSetPartCount)
        s->effectFile = table->header;

    // stage is the first stage of the current A material: with stage counts 2 and 3, the builders
    // get 0 and then 2.
    uint32_t stage = 0, i = 0;
    for (const IMdl::CMaterialA& m : g->materialsA) {
        ASSERT(m.stageCount < kMdlMaxStages);  // the loader refuses longer materials
        HGrMaterial built;
        switch (key) {
        case kMdlSetMipLevels:
            built = MdlBuildMipTintMaterial(source, m, stage, tints);
            break;
        case kMdlSetPartCount:
            built = HandleDuplicate(MdlTexGetDefaults()->plain);
            break;
        case kMdlSetTranslucent:
            built = MdlBuildTranslucentMaterial(source, m, stage, s->flagKey);
            break;
        case kMdlSetAddedStage:
            built = MdlBuildAddedStageMaterial(source, m, stage, s->flagKey);
            break;
        default:
            built = MdlBuildStageMaterial(source, m, stage, key, table, transformCount, s->flagKey, &s->resultFlags);
            break;
        }
        ASSERT(built);  // the builders stand a default in for what they cannot make
        s->materials[i] = built;
        // A materials record an empty binding range at the current end of the list; part-count
        // sets leave both arrays zero.
        if (key != kMdlSetPartCount)
            s->bindingFirst[i] = s->bindingEnd[i] = s->bindings.Count();
        stage += m.stageCount;
        ++i;
    }

    uint32_t texRef = 0, constant = 0;
    for (const IMdl::CMaterialB& m : g->materialsB) {
        const uint32_t before = s->bindings.Count();
        const uint8_t* entry = nullptr;
        HGrMaterial built;
        switch (key) {
        case kMdlSetMipLevels:
            built = MdlBuildMipTintBinaryMaterial(source, m, texRef, constant, tints);
            AppendOwnRange(s, m);
            break;
        case kMdlSetPartCount:
            built = HandleDuplicate(MdlTexGetDefaults()->plain);
            break;
        case kMdlSetTranslucent:
            built = MdlBuildBinaryMaterial(source, m, texRef, constant, s->flagKey, key, table, &entry);
            // Translucent sets drop bindings past the records, while the default case keeps a 0 in
            // their place; added-stage sets record none.
            if (entry)
                AppendEntryBindings(s, entry, m.firstBinding, records, false);
            break;
        case kMdlSetAddedStage:
            built = MdlBuildBinaryMaterial(source, m, texRef, constant, s->flagKey, key, table, &entry);
            break;
        default:
            built = MdlBuildBinaryMaterial(source, m, texRef, constant, s->flagKey, key, table, &entry);
            if (entry)
                AppendEntryBindings(s, entry, m.firstBinding, records, true);
            else
                AppendOwnRange(s, m);
            if (table->header) {
                const uint8_t* record = AmetFindEffect(table->header, key);
                if (record && (AmetWord(record, kAmetRecordFlags) & 1))
                    s->resultFlags |= kMdlSetTint;
            }
            break;
        }
        ASSERT(built);
        s->materials[i] = built;
        s->effectEntries[i] = entry;
        if (key != kMdlSetPartCount) {
            s->bindingFirst[i] = before;
            s->bindingEnd[i] = s->bindings.Count();
        }
        texRef += m.texCount;
        constant += m.constCount;
        ++i;
    }
    if (key == kMdlSetTranslucent)
        s->resultFlags |= kMdlSetIsTranslucent;
}

}  // namespace

void MdlMaterialSetAcquire(ModelGeometry* g, uint32_t key, const HGrTexture slots[6], uint32_t transformCount,
                           MdlMaterialSet** held, uint32_t* instanceFlags) {
    ASSERT(g && slots && held && instanceFlags);
    MdlTexSetPurgeHook(MdlMaterialSetPurgeAll);
    const uint32_t flagKey = FlagKey(*instanceFlags);
    for (auto* s = ListFirstAs<MdlMaterialSet>(&g->materialSets); s; s = ListNextAs(&g->materialSets, s)) {
        if (!Matches(s, key, slots, flagKey))
            continue;
        // A parked set is taken off the release list before it gains a holder, so the clock
        // advance can no longer destroy it.
        if (s->refCount == 0)
            ListUnlink(&s->releaseLink);
        // Counting up before Replace matters when the instance already holds this set: Replace's
        // release then returns the count to its old value instead of parking the set.
        ++s->refCount;
        Replace(g, s, held, instanceFlags);
        return;
    }
    if (!MdlTexGetDefaults())
        MdlTexCreateDefaults();
    MdlMaterialSet* s = Allocate(g, key, slots, flagKey);
    Build(g, s, transformCount);
    ListInsert(&g->materialSets, s, kListBefore, nullptr);
    Replace(g, s, held, instanceFlags);
}

// A released set stays on its geometry's list, so a later acquire with the same keys revives it;
// on reaching zero it is also stamped and parked.
void MdlMaterialSetRelease(ModelGeometry* g, MdlMaterialSet* s) {
    ASSERT(g && s);
    ASSERT(s->refCount);
    --s->refCount;
    ASSERT(ListLinkIsLinked(&s->geometryLink));
    ListInsert(&g->materialSets, s, kListAfter, nullptr);
    if (s->refCount == 0) {
        s->releaseTime = s_clock;
        ListInsert(&s_release, s, kListBefore, nullptr);
    }
}

void MdlMaterialSetDestroy(MdlMaterialSet* s) {
    ASSERT(s);
    ASSERT(s->refCount == 0);
    for (uint32_t i = 0; i < s->count; ++i)
        HandleCloseIfSet(s->materials[i]);
    if (s->materials)
        MemFree(s->materials);
    ListUnlink(&s->geometryLink);
    ListUnlink(&s->releaseLink);
    s->~MdlMaterialSet();
    MemFree(s);
}

void MdlMaterialSetAdvanceClock(uint32_t elapsed) {
    // The sum is read as signed. Past 2^31 units, about 21475 seconds, it turns negative; the
    // clock then restarts at 0 and every parked set is destroyed, since the old stamps no longer
    // compare.
    const int32_t sum = int32_t(s_clock + elapsed);
    if (sum < 0) {
        s_clock = 0;
        MdlMaterialSetPurgeAll();
        return;
    }
    s_clock = uint32_t(sum);
    while (auto* s = ListFirstAs<MdlMaterialSet>(&s_release)) {
        // The list is oldest first, so the walk stops at the first set parked for kMdlSetParkTime
        // units or less.
        if (int32_t(s_clock - s->releaseTime) <= int32_t(kMdlSetParkTime))
            break;
        MdlMaterialSetDestroy(s);
    }
}

void MdlMaterialSetPurgeAll() {
    while (auto* s = ListFirstAs<MdlMaterialSet>(&s_release))
        MdlMaterialSetDestroy(s);
}

uint32_t MdlMaterialSetClock() { return s_clock; }

uint32_t MdlMaterialSetReady(const ModelGeometry* g, const MdlMaterialSet* s) {
    if (ModelGetSkipMaterialWait())
        return 1;
    ASSERT(g && s);
    for (const IMdl::CGeoset& geo : g->geosets) {
        // The low 16 bits of a geoset's head[0] select its material in the set.
        const uint32_t index = geo.head[0] & 0xFFFF;  // the loader checked it against the materials
        ASSERT(index < s->count && s->materials[index]);
        if (!GrMaterialIsReady(s->materials[index]))
            return 0;
    }
    return 1;
}

void MdlGeometryFreeMaterials(ModelGeometry* g) {
    // Destroy asserts a zero count, so every instance must have released its set before the
    // geometry frees its materials.
    while (auto* s = ListFirstAs<MdlMaterialSet>(&g->materialSets))
        MdlMaterialSetDestroy(s);
    for (HGrTexture t : g->builtTextures)
        HandleCloseIfSet(t);
    g->builtTextures.Free();
    for (HGrTexture t : g->mipTints)
        HandleCloseIfSet(t);
    g->mipTints.Free();
    for (Array<HGrGeoset>& level : g->levelGeosets) {
        for (HGrGeoset geoset : level)
            HandleCloseIfSet(geoset);
        level.Free();
    }
    for (int i = 0; i < 6; ++i) {
        HandleCloseIfSet(g->slotTextures[i]);
        HandleCloseIfSet(g->secondSlotTextures[i]);
        g->slotTextures[i] = g->secondSlotTextures[i] = nullptr;
    }
}

void MdlGeometryMakeTextures(ModelGeometry* g) {
    // Built textures are kept while the texture count is unchanged; otherwise all are closed and
    // the array is remade with null entries, to be filled on demand.
    if (g->builtTextures.Count() == g->textures.count)
        return;
    for (HGrTexture t : g->builtTextures)
        HandleCloseIfSet(t);
    g->builtTextures.Make(g->textures.count);
    for (HGrTexture& t : g->builtTextures)
        t = nullptr;
}
