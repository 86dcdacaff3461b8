/*
 * Builds and interns the layer's shaders. Op shaders keep their combine instructions and compile a
 * pass when asked; staged and program shaders store stage records, with a pass-end record closing
 * each pass. Each builder normalises its inputs and fills a word key. Intern then either returns
 * an equal shader, deleting the new one, or inserts it, registers it as a shader id and runs
 * Derive. Derive computes the coordinate-set and transform counts and the blend and translucency
 * flags. The Ddi functions give back ends a shader's passes, flags and file chunks by id.
 */
#include "GrMatLocal.h"
#include <cstring>
#include "Array.h"
#include "EdError.h"
#include "GrStage.h"
#include "Hash.h"

namespace {

// Stage flag bits the shaders read.
enum : uint32_t {
    kSourceBits = 0x7,
    kItemColour = 0x8,
    kItemAlpha = 0x10,
    kLitColour = 0x20,
    kLitAlpha = 0x40,
    kUsesTransform = 0x800,
    kProjected = 0x1000,
    kNoTranslucency = 0x40000,
    // The bits a staged pass hands on from the stage that sets them to every later stage of the
    // pass and to its pass end: kPassBreakStage and 0x80000.
    kCarryBits = 0x480000,
    kSideStage = 0x200000,
    kPassBreakStage = 0x400000,
    kGeneratedSource = 0x100000,
    kBumpStage = 0x800000,
    kNegativeSet = 0x1000000,
};

// A colour or alpha operation with this value marks a bump stage.
constexpr int32_t kBumpOp = 23;

// An object's entry in its kind's hash set; the sets hold no reference: a
// shader leaves its set when its last holder lets go.
template <class T>
struct Interned {
    HashLink link;
    T* owner;
};

template <class T>
Hash<Interned<T>>& SetOf() {
    // Each shader kind has its own set, made on first use.
    static Hash<Interned<T>>* set = [] {
        auto* s = new Hash<Interned<T>>;
        s->Init(HASH_OFFSET(Interned<T>, link));
        return s;
    }();
    return *set;
}

uint32_t HashWords(const Array<uint32_t>& key) { return HashBytes(key.Data(), key.Count() * 4); }

bool SameWords(const Array<uint32_t>& a, const Array<uint32_t>& b) {
    return a.Count() == b.Count() && memcmp(a.Data(), b.Data(), a.Count() * 4) == 0;
}

// words: 32-bit integers, signed or not.
void AddWords(Array<uint32_t>* key, const void* words, uint32_t count) {
    key->AddRange(static_cast<const uint32_t*>(words), count);
}

// A pointer as one or two words, copied out rather than read in place.
void AddPointer(Array<uint32_t>* key, const void* p) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(p);
    // A 64-bit pointer adds two words and a 32-bit one adds one word.
    uint32_t words[sizeof(value) / 4];
    memcpy(words, &value, sizeof(value));
    key->AddRange(words, uint32_t(sizeof(value) / 4));
}

// The common part of the three kinds that are registered when first
// interned: the key that equality compares, and the set entry.
template <class T>
class CInterned : public GrMatShader {
public:
    // Everything equality compares: two shaders of a kind with the same key are one shader.
    Array<uint32_t> key{16};
    uint32_t hash = 0;
    Interned<T> entry{{}, static_cast<T*>(this)};

    // Intern deletes a duplicate before inserting it, so membership must be checked.
    ~CInterned() override {
        if (HashContains(&SetOf<T>(), &entry))
            SetOf<T>().Remove(&entry);
    }

    // The equal shader already present, or this one, registered and its
    // derived fields computed. A duplicate is destroyed before it was ever
    // registered.
    static T* Intern(T* shader) {
        shader->hash = HashWords(shader->key);
        if (auto* found = SetOf<T>().Find(shader->hash, [&](const Interned<T>* e) {
                return SameWords(e->owner->key, shader->key);
            })) {
            // Deleting the duplicate runs its destructors, so a program shader gives back the
            // program references its builder took.
            delete shader;
            return found->owner;
        }
        SetOf<T>().Insert(&shader->entry, shader->hash);
        // Derive runs only on the shader that is kept, and only once. The flags it adds are not
        // part of the key.
        GrIdRegister(shader, kGrIdShader);
        shader->Derive();
        return shader;
    }
};

// Counts of the coordinate sets and transforms a list of stages reads.
struct Usage {
    uint32_t texCoordCount = 0;
    uint32_t transformCount = 0;
    // For example, sets {0,2} give texCoordCount 3 and setMask 0b101.
    uint32_t setMask = 0;  // non-negative sets below 32 seen

    void Add(int32_t set, int32_t transform, uint32_t stageFlags) {
        // kGrMatNoSet and the negative generated sets take no coordinate set.
        if (set >= 0 && set != kGrMatNoSet) {
            if (uint32_t(set) + 1 > texCoordCount)
                texCoordCount = uint32_t(set) + 1;
            if (set < 32)
                setMask |= 1u << set;
        }
        // A transform is counted only for stages that use one: transform 4 gives transformCount 5.
        if ((stageFlags & kUsesTransform) && transform >= 0 && uint32_t(transform) + 1 > transformCount)
            transformCount = uint32_t(transform) + 1;
    }
    bool SetsWithoutGap() const {
        // Sets {0,2} fail (0b101 against 0b111); {0,1} pass; no sets at all pass; any set from 32
        // up fails through the count test.
        return texCoordCount <= 32 && setMask == (texCoordCount == 32 ? 0xFFFFFFFFu : (1u << texCoordCount) - 1);
    }
};

// Shaders of GrMaterialCreate: one texture per combine instruction, passes
// compiled on demand.
class GrMatOpShader : public CInterned<GrMatOpShader> {
public:
    // The arrays below run in parallel, with count entries each, one per instruction.
    uint32_t count = 0;
    Array<uint32_t> ops{8};
    Array<int32_t> sets{8};
    Array<int32_t> transforms{8};
    Array<uint32_t> stageFlags{8};

    void Derive() {
        Usage usage;
        bool translucent = false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t f = stageFlags[i];
            usage.Add(sets[i], transforms[i], f);
            // Sets -2 and -3 mark generated coordinates.
            if (sets[i] == -2 || sets[i] == -3)
                flags |= kGrMatShaderGenerated;
            // A generated source sets only the zero factor, even when the stage also has item
            // bits.
            if (f & kGeneratedSource)
                flags |= kGrMatShaderFactorZero;
            else if (f & (kItemColour | kItemAlpha))
                flags |= kGrMatShaderFactorItem;
            if (f & (kLitColour | kLitAlpha))
                flags |= kGrMatShaderLit;
            if (!(f & kNoTranslucency))
                translucent = true;
            if (f & kPassBreakStage)
                flags |= kGrMatShaderWireframe;
        }
        texCoordCount = usage.texCoordCount;
        transformCount = usage.transformCount;
        // The builder asserts count is non-zero, so both reads are in range.
        const uint32_t first = ops[0], lastOp = ops[count - 1];
        if (first != 0)
            flags |= kGrMatShaderBlended;
        // Opaque when the first instruction selects (it replaces what is
        // behind), when the last one selects, or when every texture says
        // it keeps the pass opaque.
        if (first > 2 && lastOp != 1 && lastOp != 2 && translucent) {
            flags |= kGrMatShaderTranslucent;
            bool mixed = first != 3 && first != 13;
            for (uint32_t i = 1; i < count; ++i)
                mixed |= ops[i] != first;
            if (mixed)
                flags |= kGrMatShaderMixed;
        }
    }

    // counts[pass] holds the caller's room on entry.
    uint32_t GetPass(uint32_t pass, uint32_t* counts, GrMatStageRecord* records, uint32_t* last) override {
        // The compiler places a stage and its pass end whatever the room:
        // below 2 records there is no pass to give.
        if (counts[pass] < 2)
            return 0;
        // The compiler writes counts[pass] and *last itself.
        GrStageCompilePass(count, ops.Data(), stageFlags.Data(), pass, counts, records, last);
        // Then the written records get their argument bits, fall-back operations, coordinate sets
        // and transforms.
        GrMatFinishCompiledPass(records, counts[pass], sets.Data(), transforms.Data());
        return 1;
    }
};

// A shader's data when it is stage records stored as given: the passes of
// staged and program shaders. (Op shaders keep their instructions, compiled
// shaders their file data.)
class GrMatShaderData {
public:
    // Records per pass, pass end included.
    Array<uint32_t> passCounts{4};  // records per pass, pass end included
    Array<GrMatStageRecord> records{8};

    uint32_t Copy(uint32_t pass, uint32_t* counts, GrMatStageRecord* out, uint32_t* last) const {
        ASSERT(pass < passCounts.Count());
        uint32_t start = 0;
        // A pass starts after the records of all earlier passes: with passCounts {3,2}, pass 1
        // starts at record 3 and copies 2.
        for (uint32_t p = 0; p < pass; ++p)
            start += passCounts[p];
        const uint32_t n = passCounts[pass];
        // With too little room, counts is left as it was and the caller falls back.
        if (counts[pass] < n)
            return 0;
        memcpy(out, &records[start], n * sizeof(GrMatStageRecord));
        counts[pass] = n;
        *last = pass + 1 == passCounts.Count();
        return 1;
    }
};

class GrMatStagedShader : public CInterned<GrMatStagedShader>, public GrMatShaderData {
public:
    // Pass-end records carry the pass's blend in colourOp. The first loop reads the blends and the
    // stage bits; the second decides translucency.
    void Derive() {
        Usage usage;
        bool anyOpaquePass = false, allAdd = true, allModulate = true;
        int32_t lastStageFlags = 0;
        bool haveStage = false;
        for (const GrMatStageRecord& r : records) {
            if (r.alphaOp == kGrMatPassEnd) {
                const int32_t blend = r.colourOp;
                // Any pass with blend 0 keeps the shader from being blended.
                anyOpaquePass |= blend == 0;
                allAdd &= blend == 3;
                allModulate &= blend == 13;
                continue;
            }
            usage.Add(r.coordSet, r.transform, uint32_t(r.flags));
            if (r.colourOp == kBumpOp || r.alphaOp == kBumpOp)
                flags |= kGrMatShaderBump;
            if (r.coordSet == -2 || r.coordSet == -3)
                flags |= kGrMatShaderGenerated;
            if (r.args & kGrMatArgsItem)
                flags |= kGrMatShaderFactorItem;
            if (r.args & kGrMatArgsLit)
                flags |= kGrMatShaderLit;
            if (r.flags & kPassBreakStage)
                flags |= kGrMatShaderWireframe;
        }
        // Staged shaders must use coordinate sets 0..n-1 with no gap.
        ASSERT(usage.SetsWithoutGap());
        texCoordCount = usage.texCoordCount;
        transformCount = usage.transformCount;
        if (!anyOpaquePass)
            flags |= kGrMatShaderBlended;
        // The first pass that replaces the frame decides; passes that only
        // test alpha leave it open.
        for (const GrMatStageRecord& r : records) {
            if (r.alphaOp != kGrMatPassEnd) {
                if (r.alphaOp != 16) {
                    lastStageFlags = r.flags;
                    haveStage = true;
                }
                continue;
            }
            const int32_t blend = r.colourOp;
            if (blend == 0) {
                flags &= ~kGrMatShaderTranslucent;
                break;
            }
            if (blend == 1 || blend == 2 || blend == 16 || blend == 17 || blend == 18)
                continue;
            // The latest such stage can keep a blending pass opaque with kNoTranslucency. Without
            // any such stage, the pass counts as translucent.
            if (!haveStage || !(lastStageFlags & kNoTranslucency))
                flags |= kGrMatShaderTranslucent;
        }
        // Mixed unless every pass adds (3) or every pass modulates (13), judged over all passes.
        if ((flags & kGrMatShaderTranslucent) && !allAdd && !allModulate)
            flags |= kGrMatShaderMixed;
    }

    uint32_t GetPass(uint32_t pass, uint32_t* counts, GrMatStageRecord* out, uint32_t* last) override {
        return Copy(pass, counts, out, last);
    }
};

class GrMatProgramShader : public CInterned<GrMatProgramShader>, public GrMatShaderData {
public:
    Array<CIGrIdObject*> vertexPrograms{4};  // each held
    Array<CIGrIdObject*> pixelPrograms{4};   // null or held
    // The full flags the builder was given. Only the masked part is in the key, so shaders that
    // differ only in other bits are one shader carrying the first one's bits.
    uint32_t convertedFlags = 0;

    ~GrMatProgramShader() override {
        for (CIGrIdObject* p : vertexPrograms)
            p->Release();
        for (CIGrIdObject* p : pixelPrograms) {
            if (p)
                p->Release();
        }
    }

    void Derive() {
        flags |= convertedFlags;
        Usage usage;
        bool first = true, translucent = false, mixed = false;
        for (const GrMatStageRecord& r : records) {
            if (r.alphaOp == kGrMatPassEnd) {
                const int32_t blend = r.colourOp;
                // Only the first pass's blend decides translucency: any blend above 2 makes it
                // translucent.
                if (first)
                    translucent = blend > 2;
                first = false;
                // Any pass blend other than 3 or 13, the first pass included, makes a translucent
                // shader mixed.
                mixed |= blend != 3 && blend != 13;
                continue;
            }
            usage.Add(r.coordSet, r.transform, uint32_t(r.flags));
            if (r.flags & kBumpStage)
                flags |= kGrMatShaderBump;
        }
        texCoordCount = usage.texCoordCount;
        transformCount = usage.transformCount;
        if (translucent) {
            flags |= kGrMatShaderTranslucent;
            if (mixed)
                flags |= kGrMatShaderMixed;
        }
    }

    uint32_t GetPass(uint32_t pass, uint32_t* counts, GrMatStageRecord* out, uint32_t* last) override {
        return Copy(pass, counts, out, last);
    }
};

// A null optional array reads as zero.
int32_t Optional(const int32_t* values, uint32_t i) { return values ? values[i] : 0; }
uint32_t Optional(const uint32_t* values, uint32_t i) { return values ? values[i] : 0; }

// Blend modes 17 to 22 are the alpha-tested forms of 1, 2, 4, 5, 7 and 8;
// a staged pass keeps the plain form.
int32_t StoredBlend(uint32_t blend) {
    static constexpr int32_t kPlain[6] = {1, 2, 4, 5, 7, 8};
    // For example, blend 19 is stored as kPlain[2], which is 4.
    return blend >= 17 && blend <= 22 ? kPlain[blend - 17] : int32_t(blend);
}

GrMatStageRecord PassEnd(int32_t blend, int32_t marks, int32_t vertexProgram, int32_t pixelProgram) {
    // Fields in record order: args, colour operation holding the blend, alpha operation marking
    // the end, flags, texture -1, set, transform, then the two program ids.
    return {kGrMatNoSet, blend, kGrMatPassEnd, marks, -1, kGrMatNoSet, kGrMatNoSet, vertexProgram, pixelProgram};
}

void KeyRecords(Array<uint32_t>* key, const Array<GrMatStageRecord>& records) {
    // Each record is keyed as nine words, its fields in order.
    AddWords(key, records.Data(), records.Count() * 9);
}

}  // namespace

GrMatShader* GrMatShaderFromId(uint32_t id) { return static_cast<GrMatShader*>(GrIdDeref(kGrIdShader, id)); }

uint32_t GrMatShaderFlagsFromMaterial(uint32_t m, uint32_t sortOrder) {
    uint32_t f = 0;
    if (m & 0x1)
        f |= 0x2;
    // 0x80 wins over 0x200000, and material flags with neither get the default class.
    f |= (m & 0x80) ? kGrMatShaderClassOverlay : (m & 0x200000) ? kGrMatShaderClassSpecial : kGrMatShaderClassDefault;
    static constexpr struct {
        uint32_t material, shader;
    } kPlain[] = {
        {0x8, 0x20},      {0x10, 0x40},     {0x20, 0x80},          {0x40, 0x100},
        {0x400, 0x800},   {0x8000, 0x8000}, {0x800000, 0x20000},   {0x1000000, 0x80000},
        {0x400, 0x20000000}, {0x8000, 0x20000000},
    };
    for (const auto& row : kPlain) {
        if (m & row.material)
            f |= row.shader;
    }
    // For example, material flags 0x200001 with sort order 0 give 0x2, class 0x8 and 0x1000000,
    // which is 0x100000A.
    if (sortOrder == 1)
        f |= 0x2000;
    // Only the first of these four material bits that is present maps.
    if (m & 0x100000)
        f |= 0x800000;
    else if (m & 0x200000)
        f |= 0x1000000;
    else if (m & 0x400000)
        f |= 0x2000000;
    else if (m & 0x10000)
        f |= 0x10000;
    return f;
}

bool GrMatStageFlagsFit(uint32_t count, const uint32_t* stageFlags) {
    bool generated = false, item = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t f = stageFlags[i];
        const bool source = f & kSourceBits;
        if ((f & kSideStage) && !source)
            return false;
        // A stage has a source exactly when it has one of 0x78.
        if (source != bool(f & 0x78))
            return false;
        if ((f & kItemColour) && (f & kLitColour))
            return false;
        if ((f & kItemAlpha) && (f & kLitAlpha))
            return false;
        if ((f & kGeneratedSource) && source)
            return false;
        generated |= bool(f & kGeneratedSource);
        item |= bool(f & (kItemColour | kItemAlpha));
    }
    // For example, {0x100000, 0x9} passes stage by stage but fails here, because one stage is
    // generated and another reads the item.
    return !(generated && item);
}

void GrMatCheckStageFlags(uint32_t count, const uint32_t* stageFlags) {
    ASSERT(GrMatStageFlagsFit(count, stageFlags));
}

GrMatShader* GrMatBuildOpShader(uint32_t count, const uint32_t* ops, const uint32_t* stageFlags,
                                const int32_t* coordSets, const int32_t* transforms, uint32_t shaderFlags) {
    // Only count and ops are required; the other arrays may be null.
    ASSERT(count && ops);
    if (stageFlags)
        GrMatCheckStageFlags(count, stageFlags);
    auto* shader = new GrMatOpShader;
    shader->count = count;
    shader->flags = shaderFlags & kGrMatShaderCreateMask;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t op = ops[i];
        ASSERT(op < 16);
        uint32_t f = Optional(stageFlags, i);
        const int32_t set = Optional(coordSets, i);
        // Only the alpha-testing and selecting operations can leave a pass
        // opaque.
        if ((f & kNoTranslucency) && op != 1 && op != 2 && op != 4 && op != 5 && op != 7 && op != 8)
            f &= ~kNoTranslucency;
        // A negative set adds kNegativeSet; a non-negative one drops kProjected.
        if (set < 0)
            f |= kNegativeSet;
        else
            f &= ~kProjected;
        shader->ops.Add(op);
        shader->sets.Add(set);
        // Stages without kUsesTransform store transform -1, whatever the caller passed.
        shader->transforms.Add((f & kUsesTransform) ? Optional(transforms, i) : -1);
        shader->stageFlags.Add(f);
    }
    Array<uint32_t>& key = shader->key;
    // The key is the masked flags followed by the four arrays, so its length also fixes count at
    // (length - 1) / 4.
    key.Add(shader->flags);
    AddWords(&key, shader->ops.Data(), count);
    AddWords(&key, shader->sets.Data(), count);
    AddWords(&key, shader->transforms.Data(), count);
    AddWords(&key, shader->stageFlags.Data(), count);
    return GrMatOpShader::Intern(shader);
}

GrMatShader* GrMatBuildStagedShader(uint32_t passCount, const uint32_t* blends, const uint32_t* passStageCounts,
                                    uint32_t stageCount, const int32_t* textureIndices, const uint32_t* args,
                                    const uint32_t* colourOps, const uint32_t* alphaOps, const uint32_t* stageFlags,
                                    const int32_t* coordSets, const int32_t* transforms, uint32_t shaderFlags) {
    ASSERT(passCount && blends && passStageCounts && textureIndices && args && colourOps && alphaOps);
    auto* shader = new GrMatStagedShader;
    shader->flags = shaderFlags & kGrMatShaderCreateMask;
    uint32_t s = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        const uint32_t n = passStageCounts[p];
        // Written as a subtraction so the running total never passes stageCount.
        ASSERT(n <= stageCount - s);
        ASSERT(blends[p] <= 23);
        // Carried bits start over in every pass.
        int32_t carry = 0;
        for (uint32_t k = 0; k < n; ++k, ++s) {
            ASSERT(colourOps[s] <= 23 && alphaOps[s] <= 23);
            // Bits a stage carries reach every later stage of the same pass.
            int32_t f = int32_t(Optional(stageFlags, s)) | carry;
            const int32_t set = Optional(coordSets, s);
            if (set < 0)
                f |= kNegativeSet;
            else
                f &= ~kProjected;
            if (colourOps[s] == kBumpOp || alphaOps[s] == kBumpOp)
                f |= kBumpStage;
            shader->records.Add({int32_t(args[s]), int32_t(colourOps[s]), int32_t(alphaOps[s]), f,
                                 textureIndices[s], set,
                                 (f & kUsesTransform) ? Optional(transforms, s) : -1, -1, -1});
            carry |= f & int32_t(kCarryBits);
        }
        // The pass end stores the plain blend and, as its marks, all bits carried in the pass.
        shader->records.Add(PassEnd(StoredBlend(blends[p]), carry, -1, -1));
        shader->passCounts.Add(n + 1);
    }
    // Every stage must belong to exactly one pass.
    ASSERT(s == stageCount);
    Array<uint32_t>& key = shader->key;
    key.Add(shader->flags);
    AddWords(&key, shader->passCounts.Data(), passCount);
    KeyRecords(&key, shader->records);
    return GrMatStagedShader::Intern(shader);
}

GrMatShader* GrMatBuildProgramShader(uint32_t passCount, CIGrIdObject* const* vertexPrograms,
                                     CIGrIdObject* const* pixelPrograms, const uint32_t* passTextureCounts,
                                     const uint32_t* stageFlags, const int32_t* coordSets,
                                     const int32_t* transforms, const uint32_t* blends, uint32_t shaderFlags) {
    ASSERT(passCount && vertexPrograms && passTextureCounts && blends);
    auto* shader = new GrMatProgramShader;
    shader->convertedFlags = shaderFlags;
    // kGrMatShaderPrograms is always set, whatever the mask keeps.
    shader->flags = (shaderFlags & 0x2381B9FE) | kGrMatShaderPrograms;
    if (pixelPrograms)
        shader->flags |= kGrMatShaderPixelPrograms;
    Array<uint32_t>& key = shader->key;
    key.Add(shader->flags);
    uint32_t t = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        CIGrIdObject* vertex = vertexPrograms[p];
        CIGrIdObject* pixel = pixelPrograms ? pixelPrograms[p] : nullptr;
        ASSERT(vertex && vertex->type == kGrIdVertexProgram);
        ASSERT(!pixel || pixel->type == kGrIdPixelProgram);
        ASSERT(blends[p] <= 23);
        // Each program is held by the shader and released in its destructor, a deleted duplicate's
        // included.
        vertex->AddRef();
        shader->vertexPrograms.Add(vertex);
        if (pixel)
            pixel->AddRef();
        shader->pixelPrograms.Add(pixel);
        const uint32_t n = passTextureCounts[p];
        for (uint32_t k = 0; k < n; ++k, ++t) {
            int32_t f = int32_t(Optional(stageFlags, t));
            const int32_t set = Optional(coordSets, t);
            if (set < 0)
                f |= kNegativeSet;
            // Stage records of program shaders: args 3, colourOp 0, alphaOp 16, and texture t
            // counted across all passes.
            const GrMatStageRecord r = {3, 0, 16, f, int32_t(t), set,
                                        (f & kUsesTransform) ? Optional(transforms, t) : -1, -1, -1};
            shader->records.Add(r);
            // Only these four words of a stage go into the key; its texture index follows from its
            // place.
            const uint32_t words[4] = {uint32_t(r.colourOp), uint32_t(r.flags), uint32_t(r.coordSet),
                                       uint32_t(r.transform)};
            AddWords(&key, words, 4);
        }
        const GrMatStageRecord end =
            PassEnd(int32_t(blends[p]), 0, int32_t(vertex->id), pixel ? int32_t(pixel->id) : -1);
        shader->records.Add(end);
        shader->passCounts.Add(n + 1);
        // The pass end's flags are keyed as 0, matching the 0 marks it stores.
        const uint32_t words[4] = {uint32_t(end.colourOp), 0, uint32_t(end.coordSet), uint32_t(end.transform)};
        AddWords(&key, words, 4);
        key.Add(n);
        // The program pointers compare as identities.
        AddPointer(&key, vertex);
        AddPointer(&key, pixel);
    }
    return GrMatProgramShader::Intern(shader);
}

void GrMatFinishCompiledPass(GrMatStageRecord* records, uint32_t count, const int32_t* coordSets,
                             const int32_t* transforms) {
    ASSERT(count >= 1);
    for (uint32_t r = 0; r < count; ++r) {
        GrMatStageRecord& rec = records[r];
        // Every record, pass end included, loses its program ids and argument bits before they are
        // set again.
        rec.vertexProgram = -1;
        rec.pixelProgram = -1;
        rec.args = 0;
        // The last record is the pass end: only its set and transform are cleared.
        if (r + 1 == count) {
            rec.coordSet = kGrMatNoSet;
            rec.transform = kGrMatNoSet;
            break;
        }
        const uint32_t f = uint32_t(rec.flags);
        const bool first = r == 0;
        const bool textured = rec.texture != -1;
        // An untextured stage takes lit or item colour; with neither, its colour operation becomes
        // 16.
        if (!textured) {
            if (f & kLitColour)
                rec.args = kGrMatArgLitColour;
            else if (f & kItemColour)
                rec.args = kGrMatArgItemColour;
            else
                rec.colourOp = 16;
        } else {
            rec.args = kGrMatArgTextureColour;
            // The first textured stage combines with lit colour, or with item colour, which a
            // generated source also selects. With neither, its colour operation becomes 0.
            if (first) {
                if (f & kLitColour)
                    rec.args = kGrMatArgTextureColour | kGrMatArgFirstLitColour;
                else if (f & (kItemColour | kGeneratedSource))
                    rec.args = kGrMatArgTextureColour | kGrMatArgFirstItemColour;
                else
                    rec.colourOp = 0;
            }
        }
        // Alpha follows the same rules unless the stage's alpha operation is already 16.
        if (rec.alphaOp != 16) {
            if (!textured) {
                if (f & kLitAlpha)
                    rec.args |= kGrMatArgLitAlpha;
                else if (f & kItemAlpha)
                    rec.args |= kGrMatArgItemAlpha;
                else
                    rec.alphaOp = 16;
            } else {
                rec.args |= kGrMatArgTextureAlpha;
                if (first) {
                    if (f & kLitAlpha)
                        rec.args |= kGrMatArgFirstLitAlpha;
                    else if (f & kItemAlpha)
                        rec.args |= kGrMatArgFirstItemAlpha;
                    else
                        rec.alphaOp = 0;
                }
            }
        }
        if (!textured) {
            rec.coordSet = kGrMatNoSet;
            rec.transform = -1;
        } else {
            // Set and transform are looked up by the stage's texture index, so both arrays need an
            // entry for every index the compiler writes.
            rec.coordSet = coordSets[rec.texture];
            rec.transform = transforms[rec.texture];
        }
    }
}

uint32_t DdiShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t* counts, GrMatStageRecord* records,
                          uint32_t* shaderFlags, uint32_t* last) {
    ASSERT(counts && records && shaderFlags && last);
    GrMatShader* shader = GrMatShaderFromId(shaderId);
    *shaderFlags = shader->flags;
    // On success the shader has filled counts[pass], records and *last.
    if (shader->GetPass(pass, counts, records, last))
        return 1;
    // The back end draws something plain rather than nothing; a caller
    // without room for it gets no records at all.
    *last = 1;
    // Below two records there is no room even for the plain pass.
    if (counts[pass] < 2) {
        counts[pass] = 0;
        return 0;
    }
    // A plain stage and its pass end. The call still returns 0 so that the caller can tell the
    // shader's own pass from this one.
    records[0] = {0x10, 0, 0x10, 0, -1, -1, -1, -1, -1};
    records[1] = {0, 0, kGrMatPassEnd, 0, -1, -1, -1, -1, -1};
    counts[pass] = 2;
    return 0;
}

uint32_t DdiShaderHasFile(uint32_t shaderId) { return GrMatShaderFromId(shaderId)->HasFileData(); }

const void* DdiShaderFindChunk(uint32_t shaderId, uint32_t tag, uint32_t* shaderFlags, uint32_t* transformCount,
                               const uint32_t** transformRemap) {
    ASSERT(shaderFlags && transformCount && transformRemap);
    GrMatShader* shader = GrMatShaderFromId(shaderId);
    // Only shaders with file data may be asked for chunks.
    ASSERT(shader->HasFileData());
    const void* chunk = shader->FindChunk(tag, transformCount, transformRemap);
    *shaderFlags = shader->flags;
    return chunk;
}
