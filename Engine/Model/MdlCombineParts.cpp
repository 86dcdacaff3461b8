/*
 * Builds one composite geometry from several part geometries that share the model data's skeleton
 * and visibility signatures. Each part is checked whole first. Its emitters, cloth pieces and
 * geosets are then sorted into material entries, where equal materials under equal visibility
 * values share one entry. A part that fails midway is rolled back to saved counts and name
 * lengths. After all parts are in, the code groups vertices, sorts the link rows, prunes bones,
 * writes materials in kind order, drops unused transforms, makes one geoset per entry with
 * vertices and rebuilds the visibility lists.
 */
#include "EdError.h"
#include "Log.h"
#include "MdlChunkLocal.h"
#include "MdlCombineLocal.h"
#include "MdlDecompBloat.h"
#include "Str.h"
#include <algorithm>
#include <cstring>
#include <memory>

// The composite model: the geometries of several part files made for one
// skeleton merged into one geometry, equal materials shared, and the model
// data's bones and link locations rebuilt for what the parts use.

namespace {

constexpr uint32_t kMaxPath = 260;
constexpr uint32_t kMaxStages = 15;
constexpr uint32_t kNoTexture = 0x200000;  // stage flag: the stage has no texture
constexpr uint32_t kTextureMask = 0x7F;    // a texture reference's index; 0x80 is the cube bit
// A link row is a key word, three position floats from byte 4, the bone word at byte 16 and the
// track word at byte 20.
constexpr uint32_t kLinkSize = 24;         // key, three words, bone, track
constexpr uint32_t kLinkBone = 16, kLinkTrack = 20;

// State of one combine call: the vertex-level context, the two name lists, and per-bone counts of
// link rows, used to hold the 31-per-bone and 256-row limits as parts are added.
struct Combine {
    MdlCombineContext context;
    MdlCombineNames textures, materialFiles;
    ModelGeometry* target;
    ModelData* data;
    const HGrTexture* slots;
    wchar_t shown[kMaxPath];
    // Per bone: the model data's own link locations it keeps and the
    // attachment records of the parts taken so far.
    Array<uint32_t> own, attached;
    uint32_t ownRows = 0, attachedRows = 0;

    Combine(ModelGeometry* g, ModelData* d, const HGrTexture* s)
        : context(d->tracks.Count()), target(g), data(d), slots(s) {
        ModelDisplayName(g->name ? g->name : L"", shown, kMaxPath);
        context.displayName = shown;
        own.Make(context.bones.Count());
        attached.Make(context.bones.Count());
        for (uint32_t b = 0; b < own.Count(); ++b)
            own[b] = attached[b] = 0;
    }
};

// Always returns false, so a check can return or assign its result directly.
bool Refuse(uint32_t part, const char* why) {
    LogPrintfA(2, "ModelCombineParts(): part %u left out: %s", part, why);
    return false;
}

uint32_t MaterialCount(const ModelGeometry* p) { return p->materialsA.Count() + p->materialsB.Count(); }

// Everything of a part the combine reads, checked before anything of it is
// used: part files are content, and a part that cannot be combined is left
// out whole.
bool CheckPart(const Combine& c, uint32_t index, const ModelGeometry* p) {
    if (p->lightCount || p->boltCount || p->streakGroups || p->streakRecords)
        return Refuse(index, "lights, lightning or streaks");
    const uint32_t textures = p->textures.count;
    const IMdl::CStagesA& s = p->stagesA;
    uint32_t stage = 0;
    for (const IMdl::CMaterialA& m : p->materialsA) {
        // Stages are laid out material after material. The subtraction keeps stage plus count
        // inside the stage arrays without overflowing the sum.
        if (m.stageCount > kMaxStages || m.stageCount > s.slot.Count() - stage)
            return Refuse(index, "a material with too many stages");
        for (uint32_t k = stage; k < stage + m.stageCount; ++k) {
            // A stage with a nonzero value but without flag 0x800 is refused.
            if (s.value[k] && !(s.flags[k] & 0x800))
                return Refuse(index, "a texture transform on a stage that takes none");
            // Only the low seven bits index the texture list; a stage flagged as textureless skips
            // this test.
            if (!(s.flags[k] & kNoTexture) && (s.texRef[k] & kTextureMask) >= textures)
                return Refuse(index, "a stage names a texture past the texture list");
        }
        stage += m.stageCount;
    }
    uint32_t texRef = 0, constant = 0;
    for (const IMdl::CMaterialB& m : p->materialsB) {
        // The same running-offset test is applied to textures and constants; bindings are an
        // explicit first-to-end range.
        if (m.texCount > p->stagesB.Count() - texRef ||
            m.constCount > p->constants.Count() - constant || m.endBinding > p->bindings.Count() ||
            m.firstBinding > m.endBinding)
            return Refuse(index, "a binary material's counts do not add up");
        if (m.nameIndex >= p->materialFiles.count)
            return Refuse(index, "a binary material names a file past the name list");
        for (uint32_t k = texRef; k < texRef + m.texCount; ++k)
            if ((p->stagesB[k].texRef & kTextureMask) >= textures)
                return Refuse(index, "a binary material names a texture past the texture list");
        texRef += m.texCount;
        constant += m.constCount;
    }
    // Each list is a count word followed by 8-byte pairs of kind and item. Kind 0 names a geoset,
    // 2 an emitter and 4 a cloth piece; kind 3 passes unchecked and kind 1 is refused.
    for (const uint8_t* list : p->visibility) {
        const uint32_t n = MdlGet32(list);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t kind = MdlGet32(list + 4 + 8 * k), item = MdlGet32(list + 8 + 8 * k);
            if (kind == 1) {
                LogPrintfA(2, "ModelCombineParts(): unsupported visobject");
                return Refuse(index, "a visibility action on a light");
            }
            const bool good = kind == 3 || (kind == 0 && item < p->geosets.Count()) ||
                              (kind == 2 && item < p->emitterCount) || (kind == 4 && item < p->cloth.Count());
            if (!good)
                return Refuse(index, "a visibility action of unknown kind or past its items");
        }
    }
    const char* why = nullptr;
    if (!MdlCombineCheckEffects(p, c.context.bones.Count(), &why))
        return Refuse(index, why);
    for (const IMdl::CGeoset& geo : p->geosets) {
        if (!MdlCombineCheckGeoset(geo, c.context.bones.Count(), "ModelCombineParts"))
            return Refuse(index, "a geoset that cannot be combined");
        // The material index is the low 16 bits of head word 0: stage materials come first, then
        // binary ones.
        if ((geo.head[0] & 0xFFFF) >= MaterialCount(p))
            return Refuse(index, "a geoset names a material past the materials");
    }
    return true;
}

// The folder of a part opened by path, with its separator; null for a part
// from the archive.
const wchar_t* Directory(const ModelGeometry* p, wchar_t* out) {
    if (!(p->flags & kMdlGeoDiskPath) || !p->name)
        return nullptr;
    StrCopyW(out, p->name, kMaxPath);
    // cut stays -1 when there is no separator, which empties out. For a\b\c.mdl it lands on the
    // last separator, leaving a\b\.
    int32_t cut = -1;
    for (int32_t k = 0; out[k]; ++k)
        if (out[k] == L'\\' || out[k] == L'/')
            cut = k;
    out[cut + 1] = 0;
    return out;
}

// Undoes the names a refused part added.
void TruncateNames(MdlCombineNames* n, const MdlCombineNames& saved, uint32_t count, uint32_t text) {
    // Names are only appended, so those past count are exactly the part's own. Each is unhooked
    // from the table before it is freed.
    while (n->names.Count() > count) {
        MdlCombineNames::Name* e = n->names.Last();
        n->table.Remove(e);
        delete e;
        n->names.SetCount(n->names.Count() - 1);
    }
    n->text.SetCount(text);
    memcpy(n->slotFirst, saved.slotFirst, sizeof n->slotFirst);
    memcpy(n->slotUsed, saved.slotUsed, sizeof n->slotUsed);
    n->slotsUsed = saved.slotsUsed;
}

bool SlotMissing(const Combine& c, uint32_t slot) {
    slot &= 0x1F;
    // Only under target flag 0x10 does a slot 0 to 5 (the low five bits) without an instance
    // texture disqualify the stage.
    return (c.target->flags & 0x10) && slot < 6 && !c.slots[slot];
}

uint32_t MergeTexture(Combine* c, const ModelGeometry* p, const wchar_t* dir, uint32_t texRef, uint32_t slot) {
    const uint32_t merged = MdlCombineAddTextureName(&c->textures, dir, p->textures.strings[texRef & kTextureMask], slot);
    // The merged index replaces the low seven bits; the cube bit and any higher bits of the
    // reference are kept.
    return merged | (texRef & ~kTextureMask);
}

// Entries match on kind, visibility value and the material fields the combine writes. Texture
// references compare as merged indices, so parts naming one file in different case share an entry.
// Only the low five bits of slots are compared.
bool Equal(const MdlCombineEntry* a, const MdlCombineEntry* b) {
    if (a->kind != b->kind || a->value != b->value)
        return false;
    if (a->kind == 0) {
        const IMdl::CMaterialA &x = a->stageMaterial, &y = b->stageMaterial;
        if (x.renderFlags != y.renderFlags || x.second != y.second || x.sortOrder != y.sortOrder ||
            x.animKey != y.animKey || x.stageCount != y.stageCount || x.blendKind != y.blendKind)
            return false;
        const IMdl::CStagesA &s = a->stages, &t = b->stages;
        for (uint32_t k = 0; k < x.stageCount; ++k)
            if (s.texRef[k] != t.texRef[k] || (s.slot[k] & 0x1F) != (t.slot[k] & 0x1F) || s.flags[k] != t.flags[k] ||
                s.uvSet[k] != t.uvSet[k] || s.value[k] != t.value[k] || s.op[k] != t.op[k])
                return false;
        return true;
    }
    const IMdl::CMaterialB &x = a->binaryMaterial, &y = b->binaryMaterial;
    if (x.nameIndex != y.nameIndex || x.renderFlags != y.renderFlags || x.second != y.second ||
        x.animKey != y.animKey || x.texCount != y.texCount || x.constCount != y.constCount ||
        a->bindings.Count() != b->bindings.Count())
        return false;
    for (uint32_t k = 0; k < x.texCount; ++k) {
        const IMdl::CStageB &s = a->binaryStages[k], &t = b->binaryStages[k];
        if (s.texRef != t.texRef || s.flags != t.flags || (s.slot & 0x1F) != (t.slot & 0x1F))
            return false;
    }
    for (uint32_t k = 0; k < a->bindings.Count(); ++k)
        if (a->bindings[k].first != b->bindings[k].first || a->bindings[k].second != b->bindings[k].second)
            return false;
    for (uint32_t k = 0; k < x.constCount; ++k)
        if (a->constants[k].first != b->constants[k].first || a->constants[k].second != b->constants[k].second)
            return false;
    return true;
}

// The entry of material m of a part under a visibility value: an equal
// entry when there is one, else a new one; null when the material uses a
// slot the instance has no texture for under flag 0x10.
MdlCombineEntry* MdlCombineGetMaterialEntry(Combine* c, const ModelGeometry* p, const wchar_t* dir, uint32_t m,
                                            uint32_t value) {
    // The candidate is built in full and then compared; when an equal entry exists, the unique_ptr
    // frees the candidate.
    auto fresh = std::make_unique<MdlCombineEntry>();
    fresh->value = value;
    if (m < p->materialsA.Count()) {
        // The stage counts of earlier materials give this material's first stage: counts 2 and 3
        // put material 2 at stage 5.
        uint32_t first = 0;
        for (uint32_t k = 0; k < m; ++k)
            first += p->materialsA[k].stageCount;
        const IMdl::CMaterialA& a = p->materialsA[m];
        const IMdl::CStagesA& s = p->stagesA;
        // The slot test runs before any name is merged, so a material dropped for a missing slot
        // adds no texture names.
        for (uint32_t k = first; k < first + a.stageCount; ++k)
            if (SlotMissing(*c, s.slot[k]))
                return nullptr;
        fresh->kind = 0;
        fresh->stageMaterial = a;
        fresh->stageMaterial.animIndex = 0;
        for (uint32_t k = first; k < first + a.stageCount; ++k) {
            fresh->stages.slot.Add(s.slot[k]);
            fresh->stages.flags.Add(s.flags[k]);
            fresh->stages.uvSet.Add(s.uvSet[k]);
            fresh->stages.value.Add(s.value[k]);
            fresh->stages.parameter.Add(0);
            fresh->stages.op.Add(s.op[k]);
            // A textureless stage keeps its reference unmerged.
            fresh->stages.texRef.Add((s.flags[k] & kNoTexture) ? s.texRef[k] : MergeTexture(c, p, dir, s.texRef[k], s.slot[k]));
        }
    } else {
        // Binary materials follow the stage materials in the index, and their texture stages and
        // constants are found by the same running sums.
        const uint32_t b = m - p->materialsA.Count();
        uint32_t texRef = 0, constant = 0;
        for (uint32_t k = 0; k < b; ++k) {
            texRef += p->materialsB[k].texCount;
            constant += p->materialsB[k].constCount;
        }
        const IMdl::CMaterialB& x = p->materialsB[b];
        for (uint32_t k = texRef; k < texRef + x.texCount; ++k)
            if (SlotMissing(*c, p->stagesB[k].slot))
                return nullptr;
        fresh->kind = 1;
        fresh->binaryMaterial = x;
        fresh->binaryMaterial.animIndex = 0;
        fresh->binaryMaterial.nameIndex =
            MdlCombineAddMaterialName(&c->materialFiles, dir, p->materialFiles.strings[x.nameIndex]);
        for (uint32_t k = texRef; k < texRef + x.texCount; ++k) {
            IMdl::CStageB st = p->stagesB[k];
            st.texRef = MergeTexture(c, p, dir, st.texRef, st.slot);
            fresh->binaryStages.Add(st);
        }
        for (uint32_t k = x.firstBinding; k < x.endBinding; ++k)
            fresh->bindings.Add(p->bindings[k]);
        for (uint32_t k = constant; k < constant + x.constCount; ++k)
            fresh->constants.Add(p->constants[k]);
    }
    // A name added just above gets an index no earlier entry holds, so a match needs every name to
    // have been merged before.
    for (MdlCombineEntry* e : c->context.entries)
        if (Equal(e, fresh.get()))
            return e;
    MdlCombineEntry* e = fresh.release();
    c->context.entries.Add(e);
    return e;
}

// Adds one part; false (logged) when it is left out, with nothing of it
// kept.
bool MdlCombineAddPart(Combine* c, uint32_t index, const ModelGeometry* p, uint32_t* out) {
    *out = 0;
    // A part of another skeleton or visibility signature is skipped without a log entry and keeps
    // out value 0.
    if (p->instanceWords[0] != c->data->skeletonSignature || p->instanceWords[1] != c->data->visibilitySignature)
        return false;
    if (!CheckPart(*c, index, p))
        return false;

    // Visibility values of the geosets, emitters and cloth pieces: track + 1
    // of the list that names them.
    Array<uint32_t> values[3];  // by the action kinds 0, 2 and 4
    const uint32_t items[3] = {p->geosets.Count(), p->emitterCount, p->cloth.Count()};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        values[kind].Make(items[kind]);
        for (uint32_t& v : values[kind])
            v = 0;
    }
    // Items were range-checked in CheckPart. When several lists name one item, the last list wins;
    // items named by no list keep 0.
    for (uint32_t t = 0; t < p->visibility.Count(); ++t) {
        const uint8_t* list = p->visibility[t];
        for (uint32_t k = 0; k < MdlGet32(list); ++k) {
            const uint32_t kind = MdlGet32(list + 4 + 8 * k);
            if (kind == 0 || kind == 2 || kind == 4)
                values[kind / 2][MdlGet32(list + 8 + 8 * k)] = t + 1;
        }
    }

    // What the part may change, for undoing it.
    struct Saved {
        uint32_t geosets, vertices, indices[3];
        GrFvf format;
        uint32_t size, uvPairs, emitters, cloth;
    };
    Array<Saved> saved;
    for (const MdlCombineEntry* e : c->context.entries)
        saved.Add({e->geosets.Count(), e->vertexTotal, {e->indexTotal[0], e->indexTotal[1], e->indexTotal[2]},
                   e->format, e->vertexSize, e->uvPairs, e->emitters.Count(), e->cloth.Count()});
    const uint32_t entries = c->context.entries.Count();
    const uint32_t textures = c->textures.names.Count(), textureText = c->textures.text.Count();
    const uint32_t files = c->materialFiles.names.Count(), fileText = c->materialFiles.text.Count();
    // slotsBefore only holds the texture slot table; its name lists stay empty.
    MdlCombineNames slotsBefore;
    memcpy(slotsBefore.slotFirst, c->textures.slotFirst, sizeof slotsBefore.slotFirst);
    memcpy(slotsBefore.slotUsed, c->textures.slotUsed, sizeof slotsBefore.slotUsed);
    slotsBefore.slotsUsed = c->textures.slotsUsed;

    wchar_t folder[kMaxPath];
    const wchar_t* dir = Directory(p, folder);
    // A texture reference keeps its index in seven bits.
    auto namesFit = [&] {
        // At most 128 names fit in seven bits. The test runs after each item whose entry was
        // found, since merging may have added names.
        return c->textures.names.Count() <= kTextureMask + 1 ||
               Refuse(index, "more textures than a combined model can name");
    };
    bool good = true;
    // Emitters with their attachment records, counted per bone.
    Array<uint32_t> attach;
    attach.Make(c->context.bones.Count());
    for (uint32_t& n : attach)
        n = 0;
    uint32_t attachRows = 0;
    // Attachment records follow all emitter records, each emitter's run directly after the
    // previous one's. shapes advances even when the emitter's material is dropped.
    const uint8_t* shapes = p->emitterBytes.Data() + kMdlCombineEmitterSize * p->emitterCount;
    for (uint32_t k = 0; good && k < p->emitterCount; ++k) {
        const uint8_t* r = p->emitterBytes.Data() + kMdlCombineEmitterSize * k;
        const uint32_t n = MdlGet32(r + 4 * kMdlCombineEmitShapeCount);
        MdlCombineEntry* e =
            MdlCombineGetMaterialEntry(c, p, dir, MdlGet32(r + 4 * kMdlCombineEmitMaterial), values[1][k]);
        if (e) {
            const bool sourced = MdlGet32(r + 4 * kMdlCombineEmitSources) != 0;
            // The emitter keeps pointers into the part's bytes and geoset array, which are read
            // again when the effects are written.
            e->emitters.Add({r, shapes, n,
                             sourced ? &p->geosets[MdlGet32(r + 4 * kMdlCombineEmitSourceGeoset)] : nullptr});
            for (uint32_t a = 0; a < n; ++a)
                ++attach[MdlGet32(shapes + kMdlCombineShapeSize * a + 4 * kMdlCombineShapeBone)];
            attachRows += n;
            good = namesFit();
        }
        shapes += kMdlCombineShapeSize * n;
    }
    for (uint32_t b = 0; good && b < attach.Count(); ++b)
        if (attach[b] && c->own[b] + c->attached[b] + attach[b] >= kMdlCombineMaxAttachments)
            good = Refuse(index, "too many link locations on one bone");
    // Across all bones, rows may total 256, since an attachment names its row in one byte.
    if (good && attachRows && c->ownRows + c->attachedRows + attachRows > kMdlCombineMaxRows)
        good = Refuse(index, "more link locations than an emitter attachment can name");
    for (uint32_t k = 0; good && k < p->cloth.Count(); ++k) {
        const uint8_t* head = p->cloth[k];
        if (MdlCombineEntry* e = MdlCombineGetMaterialEntry(c, p, dir, MdlGet32(head + 8), values[2][k])) {
            e->cloth.Add(head);
            good = namesFit();
        }
    }
    for (uint32_t k = 0; good && k < p->geosets.Count(); ++k) {
        const IMdl::CGeoset& geo = p->geosets[k];
        MdlCombineEntry* e = MdlCombineGetMaterialEntry(c, p, dir, geo.head[0] & 0xFFFF, values[0][k]);
        // AddGeoset refuses past 65,536 vertices or on a format change. Otherwise namesFit runs,
        // also for a geoset whose material was dropped.
        if (e && !MdlCombineAddGeoset(e, &geo))
            good = Refuse(index, "a geoset does not fit its material's combined geoset");
        else
            good = namesFit();
    }
    // Rollback: entries made for this part are deleted from the end, older entries are cut back to
    // their saved counts, and both name lists are truncated.
    if (!good) {
        while (c->context.entries.Count() > entries) {
            delete c->context.entries.Last();
            c->context.entries.SetCount(c->context.entries.Count() - 1);
        }
        for (uint32_t k = 0; k < entries; ++k) {
            MdlCombineEntry* e = c->context.entries[k];
            const Saved& s = saved[k];
            e->geosets.SetCount(s.geosets);
            e->vertexTotal = s.vertices;
            memcpy(e->indexTotal, s.indices, sizeof e->indexTotal);
            e->format = s.format;
            e->vertexSize = s.size;
            e->uvPairs = s.uvPairs;
            e->emitters.SetCount(s.emitters);
            e->cloth.SetCount(s.cloth);
        }
        MdlCombineNames& t = c->textures;
        TruncateNames(&t, slotsBefore, textures, textureText);
        // Material names never touch slots; the slot-first values passed back are the list's own.
        MdlCombineNames slotless;
        memcpy(slotless.slotFirst, c->materialFiles.slotFirst, sizeof slotless.slotFirst);
        TruncateNames(&c->materialFiles, slotless, files, fileText);
        return false;
    }
    // Only a taken part's attachment counts join the totals that later parts are checked against.
    for (uint32_t b = 0; b < attach.Count(); ++b)
        c->attached[b] += attach[b];
    c->attachedRows += attachRows;
    *out = p->flagWord;
    // The part's flag word and its flags, except the disk-path flag, are ORed into the target.
    c->target->flagWord |= p->flagWord;
    c->target->flags |= p->flags & ~kMdlGeoDiskPath;
    return true;
}

// A private copy shares its source's arrays: the ones the combine replaces
// become its own first (a shared block is never freed here).
template <class T>
void Own(Array<T>* mine, const Array<T>* shared) {
    // This returns early without a source, when the arrays differ, or when the shared one is
    // empty. Otherwise the items are copied into a fresh array whose header replaces this one
    // bytewise. The temporary's header is then zeroed so its destructor frees nothing.
    if (!shared || mine->data != shared->data || !mine->data)
        return;
    Array<T> copy;
    copy.AddRange(mine->data, mine->count);
    memcpy(static_cast<void*>(mine), &copy, sizeof copy);
    memset(static_cast<void*>(&copy), 0, sizeof copy);
}

template <class T>
void Detach(Array<T>* mine, const Array<T>* shared) {
    // Drops a shared buffer without freeing it, leaving an empty array the caller may Free or
    // fill.
    if (shared && mine->data == shared->data) {
        mine->data = nullptr;
        mine->count = mine->capacity = 0;
    }
}

void OwnBones(ModelData* d) {
    const ModelData* s = d->source;
    Own(&d->tracks, s ? &s->tracks : nullptr);
    Own(&d->deformers, s ? &s->deformers : nullptr);  // still pointing into the shared bytes,
    Detach(&d->deformerBytes, s ? &s->deformerBytes : nullptr);  // which the source keeps
    // Sub-entries are handled recursively; null ones are skipped.
    for (ModelData* sub : d->animEntries)
        if (sub)
            OwnBones(sub);
}

// The model data's own link locations the combine keeps: none under flag
// 0x10; a bone carries fewer than 31, so rows past that on one bone go
// (logged). keep: per row.
void OwnLinks(Combine* c, Array<uint8_t>* keep) {
    const ModelData* d = c->data;
    keep->Make(d->linkCount);
    for (uint32_t k = 0; k < d->linkCount; ++k) {
        (*keep)[k] = 0;
        // Under target flag 0x10 no own row is kept.
        if (c->target->flags & 0x10)
            continue;
        const uint32_t bone = MdlGet32(d->links.Data() + kLinkSize * k + kLinkBone);
        // A row that would bring its bone's count to 31 is dropped. Rows naming a bone past the
        // bone list are kept and count only toward the total.
        if (bone < c->own.Count() && c->own[bone] + 1 >= kMdlCombineMaxAttachments) {
            LogPrintfA(2, "ModelCombineParts(): link location %u left out: too many on bone %u", k, bone);
            continue;
        }
        if (bone < c->own.Count())
            ++c->own[bone];
        ++c->ownRows;
        (*keep)[k] = 1;
    }
}

// Link locations: the model data's own that are kept, then one per emitter
// attachment record (its bone and position, no track) in the order the
// emitters are written; sorted by bone with those of one bone in their
// order. Each bone that carries one is kept and counts it. Kind-3 actions
// follow their location to its sorted row; attachments[a] receives the row
// of attachment record a.
void Links(Combine* c, const Array<uint8_t>& keep, Array<uint32_t>* lists, uint32_t listCount,
           Array<uint32_t>* attachments) {
    ModelData* d = c->data;
    // The high bit marks an origin as an attachment record rather than an own row.
    constexpr uint32_t kAttachment = 0x80000000u;
    Array<uint8_t> unsorted;
    Array<uint32_t> origin;  // own row index, or attachment index | kAttachment
    for (uint32_t k = 0; k < d->linkCount; ++k) {
        if (!keep[k])
            continue;
        unsorted.AddRange(d->links.Data() + kLinkSize * k, kLinkSize);
        origin.Add(k);
    }
    // Records are counted across entries in entry and emitter order, so the final value is the
    // total number of attachments.
    uint32_t attachment = 0;
    for (const MdlCombineEntry* e : c->context.entries) {
        for (const MdlCombineEmitter& m : e->emitters) {
            for (uint32_t k = 0; k < m.shapeCount; ++k, ++attachment) {
                const uint8_t* shape = m.shapes + kMdlCombineShapeSize * k;
                // The key word is 0, and the track is all ones, so the row joins no visibility
                // list.
                uint8_t row[kLinkSize] = {};
                memcpy(row + 4, shape + 4 * kMdlCombineShapePosition, 12);
                MdlSet32(row + kLinkBone, MdlGet32(shape + 4 * kMdlCombineShapeBone));
                MdlSet32(row + kLinkTrack, 0xFFFFFFFFu);
                unsorted.AddRange(row, kLinkSize);
                origin.Add(attachment | kAttachment);
            }
        }
    }
    attachments->Make(attachment);

    Array<uint32_t> order;
    for (uint32_t k = 0; k < origin.Count(); ++k)
        order.Add(k);
    const uint8_t* links = unsorted.Data();
    // stable_sort keeps rows of one bone in gathered order. Own rows on bones 3 and 1 plus an
    // attachment on bone 1 sort as own bone 1, attachment bone 1, own bone 3.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return MdlGet32(links + kLinkSize * a + kLinkBone) < MdlGet32(links + kLinkSize * b + kLinkBone);
    });
    Array<uint8_t> rows;
    for (uint32_t k = 0; k < order.Count(); ++k) {
        const uint8_t* row = links + kLinkSize * order[k];
        rows.AddRange(row, kLinkSize);
        const uint32_t bone = MdlGet32(row + kLinkBone), track = MdlGet32(row + kLinkTrack);
        // A bone carrying a row is kept even without geometry, and counts the row.
        if (bone < c->context.bones.Count()) {
            MdlCombineBone& b = c->context.bones[bone];
            if (b.state == kMdlBoneUnused)
                b.state = kMdlBoneKept;
            ++b.attachments;
        }
        const uint32_t from = origin[order[k]];
        if (from & kAttachment) {
            (*attachments)[from & ~kAttachment] = k;
        } else if (track < listCount) {
            lists[track].Add(3);
            lists[track].Add(k);
        }
    }
    // The old rows are released (a shared block only forgotten), and the sorted bytes move in by
    // header copy.
    const Array<uint8_t>* shared = d->source ? &d->source->links : nullptr;
    Detach(&d->links, shared);
    d->links.Free();
    memcpy(static_cast<void*>(&d->links), &rows, sizeof rows);
    memset(static_cast<void*>(&rows), 0, sizeof rows);
    d->linkCount = d->links.Count() / kLinkSize;
}

// After the bones are pruned, each row names its bone's new index.
void RenumberLinkBones(const Combine& c, ModelData* d) {
    for (uint32_t k = 0; k < d->linkCount; ++k) {
        uint8_t* row = d->links.Data() + kLinkSize * k;
        const uint32_t bone = MdlGet32(row + kLinkBone);
        // A row whose bone got no new index keeps its old bone value.
        if (bone < c.context.bones.Count() && c.context.bones[bone].newIndex >= 0)
            MdlSet32(row + kLinkBone, uint32_t(c.context.bones[bone].newIndex));
    }
}

void WriteMaterials(Combine* c) {
    ModelGeometry* g = c->target;
    uint32_t next = 0;
    // Stage entries are numbered first, then binary ones, each kind in entry order. e->material is
    // this running number, which the geoset head stores later.
    for (uint32_t kind = 0; kind < 2; ++kind) {
        for (MdlCombineEntry* e : c->context.entries) {
            if (e->kind != kind)
                continue;
            e->material = next++;
            if (kind == 0) {
                g->materialsA.Add(e->stageMaterial);
                const IMdl::CStagesA& s = e->stages;
                for (uint32_t k = 0; k < s.slot.Count(); ++k) {
                    g->stagesA.slot.Add(s.slot[k] & 0x1F);
                    g->stagesA.flags.Add(s.flags[k]);
                    g->stagesA.uvSet.Add(s.uvSet[k]);
                    g->stagesA.value.Add(s.value[k]);
                    g->stagesA.parameter.Add(0);
                    g->stagesA.op.Add(s.op[k]);
                    g->stagesA.texRef.Add(s.texRef[k]);
                }
            } else {
                IMdl::CMaterialB m = e->binaryMaterial;
                // Each binding range is rebased onto the target's running binding list.
                m.firstBinding = g->bindings.Count();
                m.endBinding = m.firstBinding + e->bindings.Count();
                g->materialsB.Add(m);
                for (const IMdl::CStageB& st : e->binaryStages)
                    g->stagesB.Add(st);
                for (const IMdl::CBinding& b : e->bindings)
                    g->bindings.Add(b);
                for (const IMdl::CConstant& k : e->constants)
                    g->constants.Add(k);
            }
        }
    }
    // The binding names, in the geometry's own block.
    for (const IMdl::CBinding& b : g->bindings)
        g->bindingNames.AddRange(b.name, uint32_t(strlen(b.name) + 1));
    // Pointers are set only after every name is appended, since appending can move the block.
    const char* name = g->bindingNames.Data();
    for (IMdl::CBinding& b : g->bindings) {
        b.name = name;
        name += strlen(name) + 1;
    }
}

// Texture transforms no combined material uses go; the rest keep their
// order (heads of 20 bytes, their key the last word, then the key blocks).
void ReduceTransforms(const ModelGeometry* g, ModelData* d) {
    constexpr uint32_t kHead = 20;
    // A transform stays when some stage value or some constant's second word equals its key; zero
    // stage values never match.
    auto used = [&](uint32_t key) {
        for (uint32_t k = 0; k < g->stagesA.value.Count(); ++k)
            if (g->stagesA.value[k] && g->stagesA.value[k] == key)
                return true;
        for (const IMdl::CConstant& c : g->constants)
            if (c.second == key)
                return true;
        return false;
    };
    Array<uint32_t> kept;
    for (uint32_t i = 0; i < d->transformCount; ++i)
        if (used(MdlGet32(d->transformBytes.Data() + kHead * i + 16)))
            kept.Add(i);
    if (kept.Count() == d->transformCount)
        return;
    // A key block holds two 16-bit counts, then 16 bytes per key: counts 2 and 1 give 4 + 48 = 52
    // bytes.
    auto blockSize = [](const uint8_t* block) { return 4 + 16 * (MdlGet16(block) + MdlGet16(block + 2)); };
    Array<uint8_t> bytes;
    // The new layout is the kept heads, then each kept key block. Key pointers are taken after all
    // appends so they stay valid.
    for (uint32_t i : kept)
        bytes.AddRange(d->transformBytes.Data() + kHead * i, kHead);
    Array<uint32_t> offsets;
    for (uint32_t i : kept) {
        offsets.Add(bytes.Count());
        bytes.AddRange(d->transformKeys[i], blockSize(d->transformKeys[i]));
    }
    Array<const uint8_t*> keys;
    for (uint32_t offset : offsets)
        keys.Add(bytes.Data() + offset);
    const ModelData* s = d->source;
    Detach(&d->transformBytes, s ? &s->transformBytes : nullptr);
    Detach(&d->transformKeys, s ? &s->transformKeys : nullptr);
    d->transformBytes.Free();
    d->transformKeys.Free();
    memcpy(static_cast<void*>(&d->transformBytes), &bytes, sizeof bytes);
    memset(static_cast<void*>(&bytes), 0, sizeof bytes);
    memcpy(static_cast<void*>(&d->transformKeys), &keys, sizeof keys);
    memset(static_cast<void*>(&keys), 0, sizeof keys);
    d->transformCount = kept.Count();
}

void WriteVisibility(ModelGeometry* g, const Array<uint32_t>* lists, uint32_t listCount) {
    // Each list becomes a pair count followed by its words: lists of 4 and 0 words take 20 + 4 =
    // 24 bytes.
    uint32_t total = 0;
    for (uint32_t t = 0; t < listCount; ++t)
        total += 4 + 4 * lists[t].Count();
    g->visibilityBytes.Make(total);
    uint32_t at = 0;
    for (uint32_t t = 0; t < listCount; ++t) {
        const Array<uint32_t>& l = lists[t];
        MdlSet32(g->visibilityBytes.Data() + at, l.Count() / 2);
        for (uint32_t k = 0; k < l.Count(); ++k)
            MdlSet32(g->visibilityBytes.Data() + at + 4 + 4 * k, l[k]);
        // Pointers are taken into the single allocation after it is sized.
        g->visibility.Add(g->visibilityBytes.Data() + at);
        at += 4 + 4 * l.Count();
    }
}

}  // namespace

void MdlCombineParts(ModelGeometry* target, uint32_t count, ModelGeometry* const* parts, ModelData* data,
                     const HGrTexture slots[6], uint32_t* out) {
    ASSERT(target && data && slots && out && (count == 0 || parts));
    ASSERT(target->geosets.Empty() && target->materialsA.Empty() && target->materialsB.Empty() &&
           !target->emitterCount && target->cloth.Empty() && !target->boltCount && !target->streakGroups);
    Combine c(target, data, slots);
    target->instanceWords[0] = data->skeletonSignature;
    target->instanceWords[1] = data->visibilitySignature;
    Array<uint8_t> keepLinks;
    // Own rows are chosen before any part, so the per-bone counts start with them.
    OwnLinks(&c, &keepLinks);
    for (uint32_t k = 0; k < count; ++k) {
        out[k] = 0;
        if (parts[k])
            MdlCombineAddPart(&c, k, parts[k], &out[k]);
    }

    // Grouping runs once every part is in, over all entries' geosets.
    MdlCombineGroupVertices(&c.context);

    // Link locations keep their bones; then the bones are pruned, which
    // gives the skinning indices the geosets are written with.
    const uint32_t listCount = data->visibility.Count();
    // One action list per visibility track; an entry's value t + 1 selects list t.
    auto lists = std::make_unique<Array<uint32_t>[]>(listCount);
    Array<uint32_t> attachmentRows;
    Links(&c, keepLinks, lists.get(), listCount, &attachmentRows);
    // Arrays that pruning rewrites are made private before MdlCombineBones changes them.
    OwnBones(data);
    MdlCombineBones(&c.context, data);
    // This needs the new indices that MdlCombineBones set.
    RenumberLinkBones(c, data);
    WriteMaterials(&c);
    // Runs after WriteMaterials, because it reads the target's stage values and constants.
    ReduceTransforms(target, data);

    // One geoset per entry with vertices, in entry order; each entry's
    // actions: its geoset, then its cloth pieces and emitters by their
    // running indices.
    uint32_t cloth = 0, emitters = 0;
    for (MdlCombineEntry* e : c.context.entries) {
        Array<uint32_t>* list = e->value && e->value <= listCount ? &lists[e->value - 1] : nullptr;
        // An entry holding only emitters or cloth makes no geoset, but its effects still take
        // running indices.
        if (e->vertexCount) {
            e->output = int32_t(target->geosets.Count());
            if (list) {
                list->Add(0);
                list->Add(target->geosets.Count());
            }
            IMdl::CGeoset geo{};
            // The head holds the material, the index count per level, the vertex count, the format
            // and the numbered group count.
            geo.head[0] = e->material;
            for (uint32_t level = 0; level < 3; ++level)
                geo.head[1 + level] = e->indices[level].Count();
            geo.head[4] = e->vertexCount;
            geo.head[5] = e->format;
            geo.head[6] = e->numbered;
            geo.vertexSize = e->vertexSize;
            target->geosets.Add(geo);
            HGrGeoset made[3];
            MdlCombineMakeGeosets(&c.context, e, made);
            for (uint32_t level = 0; level < 3; ++level)
                target->levelGeosets[level].Add(made[level]);
        }
        // The running indices follow entry order, the order in which the effects are written
        // below.
        for (uint32_t k = 0; k < e->cloth.Count(); ++k, ++cloth)
            if (list) {
                list->Add(4);
                list->Add(cloth);
            }
        for (uint32_t k = 0; k < e->emitters.Count(); ++k, ++emitters)
            if (list) {
                list->Add(2);
                list->Add(emitters);
            }
    }
    MdlCombineWriteEffects(&c.context, attachmentRows, target);
    WriteVisibility(target, lists.get(), listCount);

    if (target->flags & 0x01) {
        // Under flag 0x01, the required bone count is the number of bones given a skinning index.
        uint32_t skinned = 0;
        for (const MdlCombineBone& b : c.context.bones)
            skinned += b.skin >= 0;
        target->requiredBones = skinned;
    }

    MdlCombineNamesToList(&c.textures, &target->textures);
    MdlCombineNamesToList(&c.materialFiles, &target->materialFiles);
}
