/*
 * Decodes a model's geometry chunk into a ModelGeometry and reads the string lists that go with
 * it. Read takes an 84-byte header through an MdlCursor, then the sections its flag word selects,
 * in a fixed order that later checks depend on. Lights come before their animations, both material
 * sections (always read) before geosets, and geosets before emitters. Each section is measured and
 * checked before it is copied into an array the geometry owns, with pointer tables built into
 * those copies. The first failure logs once and returns that section's load code, and bytes left
 * after the last section also fail. Small table functions translate the file's material, stage and
 * texture codes into engine values.
 */
#include "MdlChunkLocal.h"
#include "MdlFvf.h"
#include "MdlLoad.h"
#include "MdlOverlay.h"
#include "MdlTex.h"
#include "GrMatConst.h"
#include "Log.h"
#include "Mem.h"
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <new>

// Header of the working geometry chunk and its section flags.
constexpr uint32_t kHeaderSize = 84;
// Bits of the header word at offset 8. Read takes the sections in its own fixed order, not in bit
// order.
enum : uint32_t {
    kSecLights = 0x0002,
    kSecEmitters = 0x0004,
    kSecGeosets = 0x0008,
    kSecCollision = 0x0010,
    kSecCloth = 0x0020,
    kSecLightAnims = 0x0040,
    kSecLightning = 0x0080,
    kSecVisibility = 0x0100,
    kSecStreaks = 0x0200,
    kSec0400 = 0x0400,
};
// The material code takes at most this many stages per material.
constexpr uint32_t kMaxStages = 15;
// Visibility actions: geosets, lights, emitters, link locations, cloth, geosets again.
constexpr uint32_t kMaxVisibilityAction = 5;

// The chunk holds a 32-bit count and then that many NUL-terminated 16-bit strings. A first pass
// checks that every string ends inside the chunk and measures them; for example, ab and c take 10
// bytes with their NULs. The text is then copied behind a table of n pointers in one allocation,
// and the table is pointed into that copy so the chunk can be released.
void ModelReadStringList(HRiff riff, uint32_t chunkId, uint32_t* count, const wchar_t*** strings) {
    *count = 0;
    *strings = nullptr;
    uint32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffFindChunk(riff, chunkId, &size));
    if (!data)
        return;
    MdlCursor c(data, size);
    uint32_t n;
    bool good = c.U32(&n);
    // Walk the strings first: each ends with a NUL inside the chunk.
    uint32_t textBytes = uint32_t(c.Left());
    for (uint32_t i = 0; good && i < n; ++i) {
        for (;;) {
            uint32_t ch;
            if (!c.U16(&ch)) {
                good = false;
                break;
            }
            if (!ch)
                break;
        }
    }
    if (!good || !n) {
        if (!good)
            LogPrintfA(2, "ModelReadStringList(): chunk %u is malformed", chunkId);
        RiffReleaseChunk(riff, chunkId);
        return;
    }
    textBytes -= uint32_t(c.Left());
    uint32_t pointerBytes = n * uint32_t(sizeof(wchar_t*));
    // Table and text share one block, table first, so ModelFreeStringList frees both with one
    // MemFree. Reading the copied 16-bit text through wchar_t assumes a 16-bit wchar_t.
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(pointerBytes + textBytes, 0));
    memcpy(block + pointerBytes, data + 4, textBytes);
    const wchar_t** table = reinterpret_cast<const wchar_t**>(block);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(block + pointerBytes);
    for (uint32_t i = 0; i < n; ++i) {
        table[i] = text;
        while (*text)
            ++text;
        ++text;
    }
    RiffReleaseChunk(riff, chunkId);
    *count = n;
    *strings = table;
}

void ModelFreeStringList(ModelStringList* list) {
    MemFree(list->strings);
    list->strings = nullptr;
    list->count = 0;
}

// ---- Translations of the material and stage codes ----

namespace {

// Codes past the table are traced and give 0. Codes 5, 6 and 7 all sort as 5, and 8 and 9 as 11.
uint32_t SortOrder(uint32_t value) {
    static const uint8_t kTable[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
    if (value < std::size(kTable))
        return kTable[value];
    DebugTrace(__FILE__, __LINE__, L"Model: Unknown mtl sort order %u", value);
    return 0;
}

}  // namespace

uint32_t MdlTranslateTextureOp(uint32_t value) {
    static const uint8_t kTable[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
    if (value < std::size(kTable))
        return kTable[value];
    DebugTrace(__FILE__, __LINE__, L"Model: Unknown texture op %u", value);
    return 0;
}

namespace {

// Without the slot array, every stage gets slot 6. Otherwise the low five bits pick from the table
// and bit 0x20 is carried over, so 0x23 gives 2 | 0x20 = 0x22. Code 5 gives 4 only when texRef has
// bit 0x80; otherwise it gives 6.
uint32_t TextureSlot(bool slotFlag, uint32_t value, uint32_t texRef) {
    if (!slotFlag)
        return 6;
    static const uint8_t kTable[] = {6, 0, 1, 2, 3, 4, 5};
    uint32_t slot = value & 0x1F;
    if (slot >= std::size(kTable)) {
        DebugTrace(__FILE__, __LINE__, L"Model: Unknown tex blit id %u", value);
        return 6;
    }
    // Slot 5 of a plain (not cube) texture has no slot of its own.
    if (slot == 5 && !(texRef & 0x80))
        return 6;
    return kTable[slot] | (value & 0x20);
}

}  // namespace

// Each file bit maps to one engine bit, then conflicting settings are removed. A pair of opposites
// that are both set clears both, and the 0x03 group and the 0x78 group survive only together.
// Input 0x0005 gives 0x01 | 0x08 and stays; input 0x0001 alone gives 0x01, which is cleared for
// lack of a 0x78 bit, leaving 0.
uint32_t MdlTranslateStageFlags(uint32_t in) {
    static const struct {
        uint32_t from, to;
    } kBits[] = {{0x0001, 0x01}, {0x0002, 0x02},   {0x0004, 0x08},   {0x0008, 0x20},  {0x0800, 0x10},  {0x1000, 0x40},
                 {0x0020, 0x40000}, {0x0040, 0x800}, {0x0080, 0x80}, {0x0100, 0x100}, {0x0200, 0x200}, {0x0400, 0x400},
                 {0x2000, 0x4000}, {0x4000, 0x8000}, {0x0010, 0x200000}, {0x8000, 0x20000}};
    uint32_t out = 0;
    for (const auto& b : kBits)
        if (in & b.from)
            out |= b.to;
    auto both = [&](uint32_t a, uint32_t b) {
        if ((out & a) && (out & b))
            out &= ~(a | b);
    };
    both(0x01, 0x02);
    both(0x08, 0x20);
    both(0x10, 0x40);
    if (!(out & 0x03))
        out &= ~0x78u;
    if (!(out & 0x78))
        out &= ~0x03u;
    return out;
}

namespace {

// Bits 0x02 and 0x04 each set a render bit, and together they set one more; bits 0x08 and 0x01
// choose 192, 64 or 128. second takes 2 from bit 0x02, and bits 0x10 and 0x20 of f become 0x04 and
// 0x08. f = 0x0B gives render 0x20000 | 192 and second 2.
void MaterialFlags(uint32_t f, uint32_t* render, uint32_t* second) {
    uint32_t r = 0;
    if (f & 0x02)
        r |= 0x20000;
    if (f & 0x04)
        r |= 0x80000;
    if ((f & 0x06) == 0x06)
        r |= 0x40000;
    if (f & 0x08)
        r |= (f & 0x01) ? 192 : 64;
    else if (f & 0x01)
        r |= 128;
    *render = r;
    *second = ((f & 0x02) ? 2 : 0) | ((f >> 2) & 0x0c);
}

// A failed section logs its code once, naming the reader.
int Fail(int code, const char* what) {
    LogPrintfA(2, "ModelReadGeometry(): %s", what);
    return code;
}

// Each record is a 24-byte head followed by four key groups. The head's first word names a light
// counting from 1, and its words at 8 to 20 count each group's keys. The first pass checks sizes
// and the light number against lightCount, so the lights must already be read. The second pass
// walks the copy, not the chunk, and rewrites every key time in place.
int ReadLightAnims(ModelGeometry* g, MdlCursor* c, uint32_t n) {
    // First pass: the records' total size by their key counts.
    const uint8_t* start = c->p;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* head = c->Take(24);
        if (!head || !c->Take(7ull * MdlGet32(head + 8) + 8ull * MdlGet32(head + 12) + 8ull * MdlGet32(head + 16) +
                              8ull * MdlGet32(head + 20)))
            return Fail(kMdlLoadLights, "light animations run past the chunk");
        // The light it drives counts from 1.
        const uint32_t light = MdlGet32(head);
        if (light < 1 || light > g->lightCount)
            return Fail(kMdlLoadLights, "light animation of a light the geometry does not have");
    }
    g->lightAnimBytes.AddRange(start, uint32_t(c->p - start));
    uint8_t* p = g->lightAnimBytes.Data();
    for (uint32_t i = 0; i < n; ++i) {
        g->lightAnims.Add(p);
        uint32_t keys[4] = {MdlGet32(p + 8), MdlGet32(p + 12), MdlGet32(p + 16), MdlGet32(p + 20)};
        p += 24;
        for (int t = 0; t < 4; ++t) {
            // Seconds in the file, counts of 1e-5 s in memory.
            for (uint32_t k = 0; k < keys[t]; ++k) {
                float seconds = MdlGetF32(p + 4 * k);
                double ticks = double(seconds) * 100000.0;
                // Clamping before the conversion keeps out-of-range values defined: 0.25 s becomes
                // 25000, 1e6 s becomes INT32_MAX, and NaN fails both comparisons and becomes
                // INT32_MIN.
                int32_t time = ticks >= 2147483647.0 ? INT32_MAX : ticks > -2147483648.0 ? int32_t(ticks) : INT32_MIN;
                MdlSet32(p + 4 * k, uint32_t(time));
            }
            // Group 0 keys take 7 bytes and the others take 8. Each group's four-byte times come
            // first, which is why the loop rewrites p + 4 * k.
            p += keys[t] * (4 + (t == 0 ? 3 : 4));
        }
    }
    return 0;
}

// Section A holds d 8-byte materials (header byte 24) and e stages (byte 28) stored as parallel
// arrays. The arrays are 2-byte flags, one-byte uv sets, 4-byte values, one-byte ops and one-byte
// texture refs, plus one-byte slots only when header byte 32 is nonzero. Each Take is tried only
// if the one before it succeeded.
int ReadSectionA(ModelGeometry* g, MdlCursor* c, const uint8_t* header) {
    uint32_t d = header[24], e = header[28];
    bool slotFlag = header[32] != 0;
    const uint8_t* materials = c->Take(8ull * d);
    const uint8_t* flags = materials ? c->Take(2ull * e) : nullptr;
    const uint8_t* uvSets = flags ? c->Take(e) : nullptr;
    const uint8_t* values = uvSets ? c->Take(4ull * e) : nullptr;
    const uint8_t* ops = values ? c->Take(e) : nullptr;
    const uint8_t* refs = ops ? c->Take(e) : nullptr;
    // Without slot bytes, slots takes the value of refs only so that a non-null pointer means
    // everything fit; TextureSlot is then passed 0 instead.
    const uint8_t* slots = refs && slotFlag ? c->Take(e) : refs;
    if (!slots)
        return Fail(kMdlLoadMaterials, "section A runs past the chunk");
    IMdl::CStagesA& s = g->stagesA;
    for (Array<uint32_t>* a : {&s.slot, &s.flags, &s.uvSet, &s.value, &s.parameter, &s.op, &s.texRef})
        a->Make(e);
    for (uint32_t i = 0; i < e; ++i) {
        uint32_t texRef = refs[i];
        s.flags[i] = MdlTranslateStageFlags(MdlGet16(flags + 2 * i));
        int32_t uv = int8_t(uvSets[i]);
        s.value[i] = MdlGet32(values + 4 * i);
        s.parameter[i] = 0;
        s.op[i] = MdlTranslateTextureOp(ops[i]);
        s.texRef[i] = texRef;
        s.slot[i] = TextureSlot(slotFlag, slotFlag ? slots[i] : 0, texRef);
        if (uv < -3)
            return Fail(kMdlLoadMaterials, "stage with a uv set below -3");
        s.uvSet[i] = uint32_t(uv);
        // A uv set of -1 to -3 asks for generated coordinates unless translated bit 0x800 is set.
        // Such a stage must have value 0, and it marks the geometry with kMdlGeoGeneratedUv.
        if (uv < 0 && !(s.flags[i] & 0x800)) {
            if (s.value[i])
                return Fail(kMdlLoadMaterials, "generated coordinates with a stage value");
            g->flags |= kMdlGeoGeneratedUv;
        }
        // The low seven bits of texRef index the texture list already held in g. Translated bit
        // 0x200000 exempts the stage from this check.
        if ((texRef & 0x7F) >= g->textures.count && !(s.flags[i] & 0x200000))
            return Fail(kMdlLoadMaterials, "stage names a texture past the texture list");
    }
    // Materials take consecutive stages. With e = 5, counts 2 and 3 use stages 0-1 and 2-4, while
    // counts 2 and 2 leave one stage over and fail below. stage never exceeds e, so e - stage
    // cannot wrap.
    uint32_t stage = 0;
    g->materialsA.Make(d);
    for (uint32_t m = 0; m < d; ++m) {
        const uint8_t* p = materials + 8 * m;
        IMdl::CMaterialA& a = g->materialsA[m];
        MaterialFlags(p[0], &a.renderFlags, &a.second);
        a.sortOrder = SortOrder(p[1] & 0x7F);
        a.animKey = MdlGet32(p + 2);
        a.animIndex = 0;
        a.blendKind = p[6];
        a.stageCount = p[7];
        if (a.blendKind > 2)
            return Fail(kMdlLoadMaterials, "material with an unknown special blend");
        if (a.stageCount > kMaxStages || a.stageCount > e - stage)
            return Fail(kMdlLoadMaterials, "material stages do not add up");
        // A material whose stages carry translated bit 0x20 or 0x40 gets bit 0x01 in second.
        for (uint32_t k = stage; k < stage + a.stageCount; ++k)
            if (s.flags[k] & 0x60)
                a.second |= 0x01;
        stage += a.stageCount;
    }
    if (stage != e)
        return Fail(kMdlLoadMaterials, "material stages do not add up");
    return 0;
}

int ReadSectionB(ModelGeometry* g, MdlCursor* c, const uint8_t* header) {
    // Section B holds a 9-byte materials (header byte 25), s stages (byte 29), and n bindings and
    // m constants (16-bit counts at 26 and 30). Binding and constant words are split: all n first
    // words come first, then all n second words. The binding names follow as n NUL-terminated
    // strings, and memchr checks that each ends inside the chunk.
    uint32_t a = header[25], s = header[29], n = MdlGet16(header + 26), m = MdlGet16(header + 30);
    bool slotFlag = header[32] != 0;
    const uint8_t* materials = c->Take(9ull * a);
    const uint8_t* flags = materials ? c->Take(2ull * s) : nullptr;
    const uint8_t* refs = flags ? c->Take(s) : nullptr;
    const uint8_t* slots = refs && slotFlag ? c->Take(s) : refs;
    const uint8_t* bindings = slots ? c->Take(8ull * n) : nullptr;
    if (!bindings)
        return Fail(kMdlLoadMaterials, "section B runs past the chunk");
    const uint8_t* names = c->p;
    for (uint32_t i = 0; i < n; ++i) {
        const void* nul = memchr(c->p, 0, size_t(c->Left()));
        if (!nul)
            return Fail(kMdlLoadMaterials, "section B binding name runs past the chunk");
        c->p = static_cast<const uint8_t*>(nul) + 1;
    }
    uint32_t nameBytes = uint32_t(c->p - names);
    const uint8_t* constants = c->Take(8ull * m);
    if (!constants)
        return Fail(kMdlLoadMaterials, "section B runs past the chunk");
    g->materialsB.Make(a);
    uint32_t binding = 0;
    for (uint32_t i = 0; i < a; ++i) {
        const uint8_t* p = materials + 9 * i;
        IMdl::CMaterialB& b = g->materialsB[i];
        MaterialFlags(p[0], &b.renderFlags, &b.second);
        b.second |= 0x01;
        b.nameIndex = p[1];
        b.animKey = MdlGet32(p + 2);
        b.animIndex = 0;
        b.texCount = p[6];
        // Each material claims the next p[7] bindings as [firstBinding, endBinding); the claims
        // must total n exactly.
        b.firstBinding = binding;
        binding += p[7];
        b.endBinding = binding;
        b.constCount = p[8];
    }
    if (binding != n)
        return Fail(kMdlLoadMaterials, "section B bindings do not add up");
    g->stagesB.Make(s);
    for (uint32_t i = 0; i < s; ++i) {
        IMdl::CStageB& st = g->stagesB[i];
        st.flags = MdlTranslateStageFlags(flags[2 * i]);  // the high byte carries nothing here
        st.texRef = refs[i];
        st.slot = TextureSlot(slotFlag, slotFlag ? slots[i] : 0, refs[i]);
    }
    g->bindingNames.AddRange(reinterpret_cast<const char*>(names), nameBytes);
    g->bindings.Make(n);
    const char* name = g->bindingNames.Data();
    for (uint32_t i = 0; i < n; ++i) {
        IMdl::CBinding& b = g->bindings[i];
        b.first = MdlGet32(bindings + 4 * i);
        b.second = MdlGet32(bindings + 4 * (n + i));
        b.zero = 0;
        b.name = name;
        // name points into the bindingNames copy, and the constant id is looked up by that name.
        b.constId = GrMatConstFind(name);
        name += strlen(name) + 1;
    }
    g->constants.Make(m);
    for (uint32_t i = 0; i < m; ++i) {
        g->constants[i] = {MdlGet32(constants + 4 * i), 0, MdlGet32(constants + 4 * (m + i))};
        if (!g->constants[i].second)
            g->flags |= kMdlGeoFlag04;
    }
    return 0;
}

// Working cloth piece: 46-byte head, then its arrays (see the bloat).
int ReadCloth(ModelGeometry* g, MdlCursor* c) {
    // The section is a byte size and a piece count, then that many bytes. It is copied first and
    // the pieces are parsed from the copy, so every head pointer added to g->cloth points into
    // clothBytes. The pieces must fill the size exactly.
    uint32_t size, count;
    if (!c->U32(&size) || !c->U32(&count))
        return Fail(kMdlLoadCloth, "cloth section runs past the chunk");
    const uint8_t* block = c->Take(size);
    if (!block)
        return Fail(kMdlLoadCloth, "cloth section runs past the chunk");
    g->clothBytes.AddRange(block, size);
    MdlCursor pieces(g->clothBytes.Data(), size);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* head = pieces.Take(46);
        if (!head)
            return Fail(kMdlLoadCloth, "cloth piece runs past its section");
        uint64_t gCount = MdlGet32(head), hCount = MdlGet32(head + 4), texSets = head[19], v = MdlGet16(head + 20);
        uint64_t i = MdlGet32(head + 22), locked = MdlGet32(head + 26), r = MdlGet32(head + 30);
        uint64_t f = MdlGet16(head + 34), s = MdlGet16(head + 36), q = MdlGet16(head + 38), m = MdlGet16(head + 40);
        uint64_t j = MdlGet32(head + 42);
        bool simulated = !(head[12] & 0x02);
        // With head bit 0x40, the values array has one entry per vertex; otherwise it has one per
        // locked vertex.
        uint64_t values = (head[12] & 0x40) ? v : locked;
        // A simulated piece (bit 0x02 clear) binds v - m vertices, each with 12 bytes of weights
        // and three 16-bit vertex indices. For example, v = 100 and m = 40 give 60 vertices,
        // taking 720 plus 360 bytes.
        uint64_t bound = simulated && m <= v ? v - m : 0;
        if (locked > v || (simulated && m > v))
            return Fail(kMdlLoadCloth, "cloth piece counts out of range");
        // Blend weights, when given, cover exactly the unlocked vertices.
        if ((head[12] & 0x40) && f && f != v - locked)
            return Fail(kMdlLoadCloth, "cloth weights do not match the unlocked vertices");
        const uint8_t* arrays = pieces.p;
        // All counts are 64-bit, so these sums cannot wrap before Take sees them.
        if (!pieces.Take(4 * gCount + 4 * hCount + 4 * values + v * (12 + 8 * texSets)))
            return Fail(kMdlLoadCloth, "cloth piece runs past its section");
        const uint8_t* render = pieces.Take(2 * i);
        const uint8_t* rest = render ? pieces.Take(36 * r + 4 * f) : nullptr;
        const uint8_t* springs = rest ? pieces.Take(8 * s) : nullptr;
        const uint8_t* simSprings = springs ? pieces.Take(8 * q) : nullptr;
        const uint8_t* simIndices = simSprings ? pieces.Take(2 * j) : nullptr;
        const uint8_t* bindWeights = simIndices ? pieces.Take(12 * bound) : nullptr;
        const uint8_t* bindVertices = bindWeights ? pieces.Take(6 * bound) : nullptr;
        if (!bindVertices)
            return Fail(kMdlLoadCloth, "cloth piece runs past its section");
        // Indices the simulation will use as array indices.
        auto below = [](const uint8_t* p, uint64_t n, uint64_t limit) {
            for (uint64_t x = 0; x < n; ++x)
                if (MdlGet16(p + 2 * x) >= limit)
                    return false;
            return true;
        };
        if (!below(render, i, v) || !below(springs, 2 * s, v) || !below(simSprings, 2 * q, v) ||
            !below(simIndices, j, v) || !below(bindVertices, 3 * bound, v))
            return Fail(kMdlLoadCloth, "cloth index past the vertices");
        (void)arrays;
        g->cloth.Add(head);
    }
    if (pieces.Left())
        return Fail(kMdlLoadCloth, "cloth pieces do not fill their section");
    return 0;
}

int ReadGeosets(ModelGeometry* g, MdlCursor* c, uint32_t n) {
    if (n >= 255)
        return Fail(kMdlLoadGeosets, "too many geosets");
    uint32_t materials = g->materialsA.Count() + g->materialsB.Count();
    const uint8_t* start = c->p;
    struct Span {
        uint32_t offset, counts[3], v, size, groups, palette, records;
        uint32_t head[9];
    };
    Array<Span> spans;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* head = c->Take(36);
        if (!head)
            return Fail(kMdlLoadGeosets, "geoset runs past the chunk");
        Span s;
        for (int w = 0; w < 9; ++w)
            s.head[w] = MdlGet32(head + 4 * w);
        s.head[5] = MdlFvfToEngine(s.head[5]);
        s.size = GrFvfStride(s.head[5]);
        s.v = s.head[4];
        // There are three index levels, with counts head[1] to head[3]. A level whose count equals
        // the level before it stores no indices and reuses the previous array. Counts 300, 300,
        // 120 store 420 indices, and level 1 shares level 0's array.
        uint64_t indices = s.head[1];
        if (s.head[2] != s.head[1])
            indices += s.head[2];
        if (s.head[3] != s.head[2])
            indices += s.head[3];
        s.offset = uint32_t(head - start);
        // After the indices come v vertices of the engine stride, head[6] group words, head[7]
        // palette words and head[8] 12-byte records.
        if (!c->Take(2 * indices + uint64_t(s.size) * s.v + 4ull * s.head[6] + 4ull * s.head[7] + 12ull * s.head[8]))
            return Fail(kMdlLoadGeosets, "geoset runs past the chunk");
        // The low 16 bits of head[0] index materials A and then B as one list.
        if ((s.head[0] & 0xFFFF) >= materials)
            return Fail(kMdlLoadGeosets, "geoset names a material past the materials");
        spans.Add(s);
    }
    g->geosetBytes.AddRange(start, uint32_t(c->p - start));
    g->geosets.Make(n);
    for (uint32_t k = 0; k < n; ++k) {
        const Span& s = spans[k];
        IMdl::CGeoset& geo = g->geosets[k];
        memcpy(geo.head, s.head, sizeof geo.head);
        const uint8_t* p = g->geosetBytes.Data() + s.offset + 36;
        for (int level = 0; level < 3; ++level) {
            if (level && s.head[1 + level] == s.head[level]) {
                geo.levels[level] = geo.levels[level - 1];
                continue;
            }
            geo.levels[level] = reinterpret_cast<const uint16_t*>(p);
            for (uint32_t x = 0; x < s.head[1 + level]; ++x)
                if (MdlGet16(p + 2 * x) >= s.v)
                    return Fail(kMdlLoadGeosets, "geoset index past its vertices");
            p += 2 * s.head[1 + level];
        }
        geo.vertices = p;
        geo.vertexSize = s.size;
        p += uint64_t(s.size) * s.v;
        geo.groups = reinterpret_cast<const uint32_t*>(p);
        p += 4 * s.head[6];
        geo.palette = reinterpret_cast<const uint32_t*>(p);
        for (uint32_t x = 0; x < s.head[7]; ++x) {
            uint32_t bone = MdlGet32(p + 4 * x);
            // Palette entries are bone numbers below 0xFFFF, and requiredBones becomes one more
            // than the largest. A palette naming bone 9 needs at least 10.
            if (bone >= 0xFFFF)
                return Fail(kMdlLoadGeosets, "geoset palette names no bone");
            g->requiredBones = std::max(g->requiredBones, bone + 1);
        }
        p += 4 * s.head[7];
        geo.records = p;
    }
    return 0;
}

int ReadCollision(ModelGeometry* g, MdlCursor* c, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t a, b;
        if (!c->U32(&a) || !c->U32(&b))
            return Fail(kMdlLoadGeosets, "collision mesh runs past the chunk");
        const uint8_t* indices = c->Take(2ull * a);
        const uint8_t* positions = indices ? c->Take(12ull * b) : nullptr;
        if (!positions)
            return Fail(kMdlLoadGeosets, "collision mesh runs past the chunk");
        // Indices and positions are copied into local arrays before GrGeosetCreate. Each created
        // handle goes into g->collision and is closed by ModelGeometryDestroy.
        Array<uint16_t> ix;
        ix.Make(a);
        for (uint32_t i = 0; i < a; ++i) {
            ix[i] = uint16_t(MdlGet16(indices + 2 * i));
            if (ix[i] >= b)
                return Fail(kMdlLoadGeosets, "collision index past its vertices");
        }
        Array<uint8_t> vx;
        vx.AddRange(positions, 12 * b);
        HGrGeoset geoset = GrGeosetCreate(b, GR_FVF_POSITION, vx.Data(), a, ix.Data(), 0);
        if (!geoset)
            return Fail(kMdlLoadGeosets, "collision mesh refused");
        g->collision.Add(geoset);
    }
    return 0;
}

// Section 0x0400 sits after the collision meshes: read by its size rule so
// that the sections behind it are found.
int Read0400(ModelGeometry* g, MdlCursor* c, uint32_t n) {
    const uint8_t* start = c->p;
    Array<uint32_t> offsets;
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* head = c->Take(12);
        // A record is a 12-byte head, followed by 12 bytes per count at offset 8 and 2 bytes per
        // count at offset 4.
        if (!head || !c->Take(12ull * MdlGet32(head + 8) + 2ull * MdlGet32(head + 4)))
            return Fail(kMdlLoadGeosets, "section 0x0400 runs past the chunk");
        offsets.Add(uint32_t(head - start));
    }
    g->bytes0400.AddRange(start, uint32_t(c->p - start));
    for (uint32_t offset : offsets)
        g->records0400.Add(g->bytes0400.Data() + offset);
    return 0;
}

// A bone index of a streak group or an emitter: -1 hangs on the model itself.
void NeedBone(ModelGeometry* g, uint32_t bone) {
    // Bone 5 raises requiredBones to at least 6; -1 raises it to at least 1 and also sets
    // kMdlGeoRootBone.
    if (bone == 0xFFFFFFFFu) {
        g->flags |= kMdlGeoRootBone;
        g->requiredBones = std::max(g->requiredBones, 1u);
    } else {
        g->requiredBones = std::max(g->requiredBones, bone + 1);
    }
}

int ReadEmitters(ModelGeometry* g, MdlCursor* c, const uint8_t* header) {
    uint32_t size = MdlGet32(header + 52), p = MdlGet32(header + 56), s = MdlGet32(header + 60);
    uint32_t o = MdlGet32(header + 64);
    // The block is p 88-byte emitters, s 80-byte shapes, o 20-byte obstacles, then o four-byte
    // obstacle types, and its stated size must match exactly. For example, p = 1, s = 2 and o = 1
    // need 272 bytes.
    if (uint64_t(p) * 88 + uint64_t(s) * 80 + uint64_t(o) * 24 != size)
        return Fail(kMdlLoadEmitters, "emitter block does not match its counts");
    const uint8_t* block = c->Take(size);
    if (!block)
        return Fail(kMdlLoadEmitters, "emitter block runs past the chunk");
    uint32_t materialsA = g->materialsA.Count(), materialsB = g->materialsB.Count();
    uint64_t owned = 0;
    for (uint32_t e = 0; e < p; ++e) {
        const uint8_t* r = block + 88 * e;
        uint32_t bone = MdlGet32(r + 4), material = MdlGet32(r + 8);
        if (bone != 0xFFFFFFFFu && bone >= 0xFFFF)
            return Fail(kMdlLoadEmitters, "emitter names no bone");
        if (material >= materialsA + materialsB)
            return Fail(kMdlLoadEmitters, "emitter names a material past the materials");
        // The particle size, and the words that give particles a geoset to
        // spawn from: all zero without one, else a geoset of this geometry.
        if (!(MdlGetF32(r + 16) >= 0.0f))
            return Fail(kMdlLoadEmitters, "emitter with a negative particle size");
        // With word 56 zero, the words at 60 to 72 must all be zero. Otherwise word 60 must index
        // one of this geometry's geosets, so the geosets must be read first.
        if (!MdlGet32(r + 56) ? (MdlGet32(r + 60) || MdlGet32(r + 64) || MdlGet32(r + 68) || MdlGetF32(r + 72) != 0.0f)
                              : MdlGet32(r + 60) >= g->geosets.Count())
            return Fail(kMdlLoadEmitters, "emitter source words out of range");
        owned += MdlGet32(r + 80);
    }
    // Each emitter's word at offset 80 counts the shapes it owns, in order; these counts must sum
    // to s.
    if (owned != s)
        return Fail(kMdlLoadEmitters, "emitters do not own their shapes");
    g->emitterBytes.AddRange(block, size);
    g->emitterCount = p;
    g->shapeCount = s;
    g->obstacleCount = o;
    uint32_t shape = 0;
    for (uint32_t e = 0; e < p; ++e) {
        const uint8_t* r = block + 88 * e;
        NeedBone(g, MdlGet32(r + 4));
        uint32_t material = MdlGet32(r + 8);
        // Materials used by emitters get bit 0x08 in second, and an A material with sort order 0
        // or 11 moves to 15.
        if (material < materialsA) {
            IMdl::CMaterialA& m = g->materialsA[material];
            m.second |= 0x08;
            if (m.sortOrder == 0 || m.sortOrder == 11)
                m.sortOrder = 15;
        } else {
            g->materialsB[material - materialsA].second |= 0x08;
        }
        for (uint32_t k = 0; k < MdlGet32(r + 80); ++k, ++shape) {
            uint32_t offset = 88 * p + 80 * shape;
            g->shapes.Add({offset, e, block[offset + 16], 0});
        }
    }
    // Shapes are listed in emitter order and keyed by byte 16 of each shape record. They are
    // stable-sorted by key, then numbered within each key. Keys 2, 1, 2 sort to 1, 2, 2 with
    // ordinals 0, 0, 1, and the two 2s keep emitter order.
    std::stable_sort(g->shapes.begin(), g->shapes.end(),
                     [](const IMdl::CShape& a, const IMdl::CShape& b) { return a.key < b.key; });
    for (uint32_t k = 0; k < g->shapes.Count(); ++k)
        g->shapes[k].ordinal = k && g->shapes[k - 1].key == g->shapes[k].key ? g->shapes[k - 1].ordinal + 1 : 0;
    const uint8_t* types = block + 88 * p + 80 * s + 20 * o;
    for (uint32_t k = 0; k < o; ++k) {
        uint32_t type = MdlGet32(types + 4 * k);
        if (type > 3) {
            DebugTrace(__FILE__, __LINE__, L"Model: Unknown obstacle type %u", type);
            type = 0;
        }
        g->obstacleTypes.Add(type);
    }
    return 0;
}

int Read(ModelGeometry* g, const uint8_t* data, uint32_t size) {
    MdlCursor c(data, size);
    const uint8_t* header = c.Take(kHeaderSize);
    if (!header)
        return Fail(kMdlLoadHeader, "header runs past the chunk");
    uint32_t flags = MdlGet32(header + 8);
    g->instanceWords[0] = MdlGet32(header + 12);
    g->instanceWords[1] = MdlGet32(header + 16);
    g->flagWord = MdlGet32(header + 36);
    if (g->flagWord & 0x1000)
        g->flags |= kMdlGeoFlag20;
    if (g->flagWord & 0x10000)
        g->flags |= kMdlGeoGeneratedUv;
    if (g->flagWord & 0x8000)
        g->flags |= kMdlGeoFlag04;
    int code;
    if (flags & kSecLights) {
        g->lightCount = header[48];
        const uint8_t* lights = c.Take(28ull * g->lightCount);
        if (!lights)
            return Fail(kMdlLoadLights, "lights run past the chunk");
        g->lights.AddRange(lights, 28 * g->lightCount);
    }
    // Every section reads from where the previous one left the cursor, so this order is the
    // chunk's order. Light animations check against lightCount, so they follow the lights.
    if ((flags & kSecLightAnims) && (code = ReadLightAnims(g, &c, MdlGet16(header + 80))) != 0)
        return code;
    if ((code = ReadSectionA(g, &c, header)) != 0 || (code = ReadSectionB(g, &c, header)) != 0)
        return code;
    if ((flags & kSecCloth) && (code = ReadCloth(g, &c)) != 0)
        return code;
    if (flags & kSecLightning) {
        uint32_t bolts = MdlGet16(header + 82);
        const uint8_t* b = c.Take(48ull * bolts);
        if (!b)
            return Fail(kMdlLoadLightning, "lightning runs past the chunk");
        uint64_t starts = 0, ends = 0;
        for (uint32_t k = 0; k < bolts; ++k) {
            starts += MdlGet32(b + 48 * k + 40);
            ends += MdlGet32(b + 48 * k + 44);
        }
        // Each 48-byte bolt counts its start points at offset 40 and its end points at 44. The
        // totals over all bolts must both be nonzero. They are followed by 24-byte start and
        // 16-byte end points, copied with the bolts as one span.
        if (!starts || !ends || !c.Take(24 * starts + 16 * ends))
            return Fail(kMdlLoadLightning, "lightning points missing or past the chunk");
        g->lightning.AddRange(b, uint32_t(c.p - b));
        g->boltCount = bolts;
        g->startCount = uint32_t(starts);
        g->endCount = uint32_t(ends);
        g->flags |= kMdlGeoRootBone;
    }
    if ((flags & kSecGeosets) && (code = ReadGeosets(g, &c, MdlGet32(header + 68))) != 0)
        return code;
    if ((flags & kSecCollision) && (code = ReadCollision(g, &c, MdlGet16(header + 76))) != 0)
        return code;
    if ((flags & kSec0400) && (code = Read0400(g, &c, MdlGet16(header + 78))) != 0)
        return code;
    if (flags & kSecStreaks) {
        uint32_t groups = header[49], records = header[50];
        // First come groups 16-byte records with a bone word at offset 8, then records 84-byte
        // streaks whose first word names a group.
        const uint8_t* s = c.Take(16ull * groups + 84ull * records);
        if (!s)
            return Fail(kMdlLoadStreaks, "streaks run past the chunk");
        for (uint32_t k = 0; k < groups; ++k) {
            uint32_t bone = MdlGet32(s + 16 * k + 8);
            if (bone != 0xFFFFFFFFu && bone >= 0xFFFF)
                return Fail(kMdlLoadStreaks, "streak group names no bone");
            NeedBone(g, bone);
        }
        for (uint32_t k = 0; k < records; ++k)
            if (MdlGet32(s + 16 * groups + 84 * k) >= groups)
                return Fail(kMdlLoadStreaks, "streak names no group");
        g->streaks.AddRange(s, 16 * groups + 84 * records);
        g->streakGroups = groups;
        g->streakRecords = records;
    }
    if (flags & kSecVisibility) {
        uint32_t n = MdlGet32(header + 72);
        const uint8_t* start = c.p;
        Array<uint32_t> offsets;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t actions;
            const uint8_t* at = c.p;
            const uint8_t* pairs = nullptr;
            // A list is a 32-bit action count and that many 8-byte pairs whose first word is the
            // action type. Offsets are kept from start so that the pointers can be made into the
            // copy.
            if (!c.U32(&actions) || !(pairs = c.Take(8ull * actions)))
                return Fail(kMdlLoadVisibility, "visibility lists run past the chunk");
            for (uint32_t a = 0; a < actions; ++a)
                if (MdlGet32(pairs + 8 * a) > kMaxVisibilityAction)
                    return Fail(kMdlLoadVisibility, "visibility action of an unknown type");
            offsets.Add(uint32_t(at - start));
        }
        g->visibilityBytes.AddRange(start, uint32_t(c.p - start));
        for (uint32_t offset : offsets)
            g->visibility.Add(g->visibilityBytes.Data() + offset);
    }
    // Emitters come last because they check materials and geosets and change the materials' flags.
    if ((flags & kSecEmitters) && (code = ReadEmitters(g, &c, header)) != 0)
        return code;
    if (c.Left())
        return Fail(kMdlLoadTrailing, "bytes after the last section");
    if (g->emitterCount || g->cloth.Count() || g->boltCount)
        g->flags |= kMdlGeoAnimated;
    return 0;
}

}  // namespace

int ModelReadGeometry(ModelGeometry* geometry, const void* chunk, uint32_t size) {
    return Read(geometry, static_cast<const uint8_t*>(chunk), size);
}

// Frees materials, overlays, collision handles and string lists, then rebuilds the object in
// place. Only the kMdlGeoDiskPath flag, the name pointer and the cache entry survive.
void ModelGeometryDestroy(ModelGeometry* g) {
    MdlGeometryFreeMaterials(g);
    MdlOverlayFreeGeometry(g);
    for (HGrGeoset geoset : g->collision)
        HandleClose(geoset);
    ModelFreeStringList(&g->textures);
    ModelFreeStringList(&g->materialFiles);
    uint32_t keepFlags = g->flags & kMdlGeoDiskPath;
    const wchar_t* name = g->name;
    ModelCacheEntry* entry = g->cacheEntry;
    g->~ModelGeometry();
    new (g) ModelGeometry();
    g->flags = keepFlags;
    g->name = name;
    g->cacheEntry = entry;
}
