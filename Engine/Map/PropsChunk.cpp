/*
 * Converts a Props chunk between its two forms and loads it. PropsBloat walks the Stripped
 * sub-chunks in a fixed order (props, keys, optional texture overrides, end), widens each prop
 * record, and writes the outline, owners and portals arrays built from those records in between.
 * PropsImport reads that Bloated layout back, in the same order, into a new PropsContext. Both
 * walk one MapReader cursor that each step advances, so a step can only run once the step before
 * it has consumed its bytes. The kind-table functions choose between these for a map record or a
 * bloat pass.
 */
#include "Log.h"
#include "MapLocal.h"
#include "MapReader.h"
#include "Mem.h"
#include "MsChunk.h"
#include "PropsLocal.h"
#include "Str.h"
#include <cmath>

// The Props chunk: its Stripped form bloated into the Bloated form, and the
// Bloated form read into a context. Every count and length comes from the
// file: each is checked against the bytes left, by subtraction, before
// anything is read or allocated.

namespace {

// Appends n raw bytes in the machine's own representation; Put does the same for a single value,
// so a uint16_t adds two bytes and a float four.
void PutBytes(Array<uint8_t>* out, const void* bytes, uint32_t n) {
    out->AddRange(static_cast<const uint8_t*>(bytes), n);
}
template <class T>
void Put(Array<uint8_t>* out, T value) {
    PutBytes(out, &value, sizeof value);
}

// Logs at level 2 and yields false, so a caller can write ok = step || BloatFail(...) and keep the
// failure.
bool BloatFail(const char* what) {
    LogPrintfA(2, "PropsBloat(): %s", what);
    return false;
}

// The same as BloatFail, under the import's prefix.
bool ImportFail(const char* what) {
    LogPrintfA(2, "PropsImport(): %s", what);
    return false;
}

// The starts of the names of a double-NUL list, in order.
void SplitNames(const wchar_t* names, Array<const wchar_t*>* table) {
    // The table must start empty; a null list leaves it empty.
    ASSERT(table->Empty());
    if (!names)
        return;
    // Each name is skipped by its length plus its NUL, and the loop stops at the empty name the
    // second NUL forms, so "a\0bc\0\0" gives two entries.
    for (const wchar_t* name = names; *name; name += StrLenW(name) + 1)
        table->Add(name);
}

// Needs five bytes, a 32-bit signature and a version byte; either of the two accepted versions
// passes, and the version read is handed back.
bool ReadHeader(MapReader* in, uint8_t* version) {
    if (!in->Has(5))
        return false;
    const uint32_t signature = in->U32();
    *version = in->U8();
    return signature == kPropsSignature && (*version == kPropsVersion || *version == kPropsVersionAlso);
}

// The placement of a Stripped record's three angle bytes.
void Orientation(const uint8_t angles[3], float up[3], float forward[3]) {
    // One angle byte is 1/256 of a turn, so 64 gives pi/2. With all three bytes 0, every sine is 0
    // and every cosine 1, so forward comes out (0, 1, 0) and up (0, 0, -1).
    const float step = 6.2831855f / 256.0f;
    const float a0 = float(angles[0]) * step, a1 = float(angles[1]) * step, a2 = float(angles[2]) * step;
    const float s0 = std::sin(a0), c0 = std::cos(a0);
    const float s1 = std::sin(a1), c1 = std::cos(a1);
    const float s2 = std::sin(a2), c2 = std::cos(a2);
    forward[0] = s2 * c1 - s0 * s1 * c2;
    forward[1] = c0 * c2;
    forward[2] = -s1 * s2 - s0 * c1 * c2;
    up[0] = -c0 * s1;
    up[1] = -s0;
    up[2] = -c0 * c1;
}

// Linear from 1/128: 0 gives 0.0078125, 128 about 1.004 and 255 about 1.992.
float Scale(uint8_t b) {
    return 0.0078125f + float(b) * (255.0f / 32768.0f);
}

// Tag 0: the records, then the outline build over them.
bool BloatProps(MapReader* in, const wchar_t* names, MsProgress* progress, Array<uint8_t>* out,
                Array<PropOutlineVertex>* vertices, Array<uint16_t>* owners, Array<PropPoint2>* portals) {
    if (!MsChunkExpect(kMapFormStripped, &in->p, in->end, kPropsTagProps, nullptr) || !in->Has(2))
        return BloatFail("no props sub-chunk");
    const uint16_t count = in->U16();
    uint32_t sizePos = 0;
    // sizePos records where the size goes, so that MsChunkEnd can set it once the vertices are
    // written.
    MsChunkBegin(kMapFormBloated, kPropsTagProps, 0, &sizePos, out);
    Put(out, count);
    // With no props the outline build is skipped, so the outline, owners and portals arrays stay
    // empty and PutArray writes each with a count of 0.
    if (!count) {
        MsChunkEnd(kMapFormBloated, sizePos, out);
        return true;
    }
    // This is an offset, not a pointer, because the Put calls below may move out's storage; Data()
    // is read only after the loop.
    const uint32_t first = out->Count();
    // A failure inside this loop leaves a half-written sub-chunk in out; PropsBloat discards it
    // when it truncates out to its start.
    for (uint32_t i = 0; i < count; ++i) {
        // A Stripped record holds the name index, three float coordinates, three angle bytes, the
        // scale byte, flags and the vertex count n, read in that order.
        if (!in->Has(kPropsStrippedRecord))
            return BloatFail("prop record runs past the chunk");
        const uint16_t name = in->U16();
        float position[3];
        for (float& v : position)
            v = in->F32();
        uint8_t angles[3] = {in->U8(), in->U8(), in->U8()};
        const uint8_t scale = in->U8();
        const uint8_t flags = in->U8();
        const uint8_t n = in->U8();
        float up[3], forward[3];
        Orientation(angles, up, forward);
        // The Bloated record widens this to name, position, up, forward, scale, radius, flags and
        // n: 48 bytes before its vertices.
        Put(out, name);
        PutBytes(out, position, 12);
        PutBytes(out, up, 12);
        PutBytes(out, forward, 12);
        Put(out, Scale(scale));
        Put(out, 0.0f);  // the outline build writes the radius
        Put(out, flags);
        Put(out, n);
        // Each Stripped vertex is two 16-bit offsets, four bytes.
        if (!in->Has(4u * n))
            return BloatFail("prop vertices run past the chunk");
        for (uint32_t k = 0; k < n; ++k) {
            int16_t d[2];
            MemCopy(d, in->p, 4);
            in->p += 4;
            // Offsets become absolute floats in x and y: an offset of (-10, 25) on a prop at
            // (1000, 2000) is stored as (990, 2025).
            Put(out, float(d[0]) + position[0]);
            Put(out, float(d[1]) + position[1]);
        }
    }
    // The build is handed the Bloated records just written, with the count and the names, and it
    // outputs vertices, owners and points; each point keeps only its x and y as a portal.
    Array<PropPoint3> points(0x10000);
    const bool built = PropOutlineBuild(count, out->Data() + first, out->Count() - first, names, progress, vertices,
                                        owners, &points);
    for (const PropPoint3& p : points)
        portals->Add({p.x, p.y});
    // The sub-chunk is closed even when the build failed; the false return then makes PropsBloat
    // drop it.
    MsChunkEnd(kMapFormBloated, sizePos, out);
    return built || BloatFail("the outline build failed");
}

template <class T>
void PutArray(uint8_t tag, const Array<T>& array, Array<uint8_t>* out) {
    // The size is known up front, 4 bytes of count plus the raw elements, so no size position is
    // kept; for example, 10 owners give 4 + 20 = 24.
    MsChunkBegin(kMapFormBloated, tag, 4 + array.Count() * uint32_t(sizeof(T)), nullptr, out);
    Put(out, array.Count());
    if (array.Count())
        PutBytes(out, array.Data(), array.Count() * uint32_t(sizeof(T)));
}

bool BloatKeys(MapReader* in, Array<uint8_t>* out) {
    if (!MsChunkExpect(kMapFormStripped, &in->p, in->end, kPropsTagKeys, nullptr) || !in->Has(2))
        return BloatFail("no keys sub-chunk");
    const uint16_t count = in->U16();
    // Each key entry is four bytes and is copied through unchanged; ImportKeys reads it as a
    // 16-bit key and a 16-bit prop index.
    if (!in->Has(4u * count))
        return BloatFail("keys run past the chunk");
    MsChunkBegin(kMapFormBloated, kPropsTagKeys, 2 + 4u * count, nullptr, out);
    Put(out, count);
    PutBytes(out, in->p, 4u * count);
    in->p += 4u * count;
    return true;
}

bool BloatOverrides(MapReader* in, Array<uint8_t>* out) {
    // Unlike the other sub-chunks, this one is recognised by its leading tag byte alone, and
    // nothing is consumed when it is absent.
    if (!in->Has(1) || *in->p != kPropsTagOverrides)
        return true;  // the sub-chunk is optional
    ++in->p;
    // After the tag come a layout byte, which must be 0, and a 16-bit count; the layout byte is
    // written back as 0, giving a size of 3 + 4 * count.
    if (!in->Has(3) || in->U8() != 0)
        return BloatFail("texture overrides of another layout");
    const uint16_t count = in->U16();
    if (!in->Has(4u * count))
        return BloatFail("texture overrides run past the chunk");
    MsChunkBegin(kMapFormBloated, kPropsTagOverrides, 3 + 4u * count, nullptr, out);
    Put(out, uint8_t(0));
    Put(out, count);
    PutBytes(out, in->p, 4u * count);
    in->p += 4u * count;
    return true;
}

}  // namespace

// Appends the Bloated form of a Stripped chunk to out, or leaves out as it was and returns false.
bool PropsBloat(uint32_t size, const uint8_t* data, const wchar_t* names, MsProgress* progress,
                Array<uint8_t>* out) {
    ASSERT(size && data && out);
    // Everything appended from here on is dropped on failure, including the partly written
    // sub-chunks of the failing step.
    const uint32_t start = out->Count();
    MapReader in{data, data + size};
    uint8_t version = 0;
    Array<PropOutlineVertex> vertices(0x10000);
    Array<uint16_t> owners(0x10000);
    Array<PropPoint2> portals(0x10000);
    bool ok = ReadHeader(&in, &version) || BloatFail("wrong header");
    if (ok) {
        // The output always carries kPropsVersion, whichever accepted version the input had.
        Put(out, kPropsSignature);
        Put(out, kPropsVersion);
        ok = BloatProps(&in, names, progress, out, &vertices, &owners, &portals);
    }
    if (ok) {
        // The arrays follow the props sub-chunk in the order ImportArray reads them: outline,
        // owners, portals.
        PutArray(kPropsTagOutline, vertices, out);
        PutArray(kPropsTagOwners, owners, out);
        PutArray(kPropsTagPortals, portals, out);
        ok = BloatKeys(&in, out) && BloatOverrides(&in, out);
    }
    // The end sub-chunk must come next; anything after it is not examined.
    if (ok && !MsChunkExpect(kMapFormStripped, &in.p, in.end, kPropsTagEnd, nullptr))
        ok = BloatFail("no end sub-chunk");
    if (!ok) {
        out->SetCount(start);
        return false;
    }
    // The Bloated end sub-chunk has size 0.
    MsChunkBegin(kMapFormBloated, kPropsTagEnd, 0, nullptr, out);
    return true;
}

// ---- Import ----

namespace {

// The payload of the next sub-chunk, which must carry tag.
bool Payload(MapReader* in, uint8_t tag, MapReader* payload) {
    uint32_t size = 0;
    if (!MsChunkExpect(kMapFormBloated, &in->p, in->end, tag, &size))
        return false;
    *payload = {in->p, in->p + size};
    in->p += size;
    return true;
}

bool ImportProps(PropsContext* context, MapReader* in, const Array<const wchar_t*>& names) {
    MapReader r{};
    if (!Payload(in, kPropsTagProps, &r) || !r.Has(2))
        return ImportFail("no props sub-chunk");
    const uint16_t count = r.U16();
    // i becomes each prop's ordinal, its place in file order.
    for (uint32_t i = 0; i < count; ++i) {
        // A Bloated record is read field by field in the order BloatProps wrote it.
        if (!r.Has(kPropsBloatedRecord))
            return ImportFail("prop record runs past its sub-chunk");
        const uint16_t name = r.U16();
        float position[3], up[3], forward[3];
        for (float& v : position)
            v = r.F32();
        for (float& v : up)
            v = r.F32();
        for (float& v : forward)
            v = r.F32();
        const float scale = r.F32();
        const float radius = r.F32();
        const uint8_t flags = r.U8();
        const uint8_t n = r.U8();
        // Both checks run before the prop is added; a NaN scale fails, because every comparison
        // with it is false.
        if (name >= names.Count())
            return ImportFail("prop name index past the name list");
        if (!(scale > 0 && scale < 10000))
            return ImportFail("prop scale out of range");
        IProps::Prop* prop =
            PropsAddProp(context, i, names[name], position, up, forward, scale, radius, flags);
        if (n) {
            // Each vertex is a PropPoint2 of two floats, eight bytes, and the run is copied as one
            // block.
            if (!r.Has(8u * n))
                return ImportFail("prop vertices run past their sub-chunk");
            // Runs are never given back, so each run is appended.
            prop->firstVertex = context->vertices.Count();
            prop->vertexCount = n;
            PropPoint2* slots = context->vertices.Grow(n);
            MemCopy(slots, r.p, 8u * n);
            r.p += 8u * n;
        }
    }
    return true;
}

template <class T>
bool ImportArray(MapReader* in, uint8_t tag, uint32_t keep, Array<T>* out) {
    MapReader r{};
    if (!Payload(in, tag, &r) || !r.Has(4))
        return ImportFail("no pathing sub-chunk");
    const uint32_t count = r.U32();
    // Dividing the bytes left, rather than multiplying count, keeps a huge count from wrapping:
    // with 100 bytes left and 8-byte elements, any count above 12 fails.
    if (count > r.Left() / sizeof(T))
        return ImportFail("pathing records run past their sub-chunk");
    // With keep 0 the payload is still checked but skipped, and out is left as it was.
    if (keep) {
        out->Clear();
        if (count)
            MemCopy(out->Grow(count), r.p, count * uint32_t(sizeof(T)));
    }
    return true;
}

bool ImportKeys(PropsContext* context, MapReader* in) {
    MapReader r{};
    if (!Payload(in, kPropsTagKeys, &r) || !r.Has(2))
        return ImportFail("no keys sub-chunk");
    const uint16_t count = r.U16();
    if (!r.Has(4u * count))
        return ImportFail("keys run past their sub-chunk");
    // With no keys, nothing is sized or hashed.
    if (!count)
        return true;
    // Sized once: the hash links into the entries.
    context->keys.Resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t key = r.U16();
        const uint16_t index = r.U16();
        // Logged directly, so the message can carry the numbers.
        if (index >= context->props.Count()) {
            LogPrintfA(2, "PropsImport(): key %u names prop %u of %u", key, index, context->props.Count());
            return false;
        }
        PropKeyEntry* entry = &context->keys[i];
        MemZero(entry, sizeof *entry);
        entry->key = key;
        entry->prop = index;
        // Every entry is inserted, duplicates included; when two entries name one prop, the later
        // one becomes its keyEntry.
        context->keyHash.Insert(entry, HashU32(entry->key));
        IProps::Prop* prop = context->props[index];
        prop->keyEntry = entry;
        // kPropKeyed is set only on props without kPropKeyNoPin.
        if (!(prop->flags & kPropKeyNoPin))
            prop->flags |= kPropKeyed;
    }
    return true;
}

bool ImportOverrides(PropsContext* context, MapReader* in, const Array<const wchar_t*>& names) {
    uint32_t tag = 0;
    const uint8_t* mark = in->p;
    // Peeks at the next header and rewinds either way; if the sub-chunk is absent or has another
    // tag, it counts as missing and the end check reads that header next.
    if (!MsChunkReadHeader(kMapFormBloated, &in->p, in->end, &tag, nullptr) || tag != kPropsTagOverrides) {
        in->p = mark;
        return true;
    }
    in->p = mark;
    MapReader r{};
    if (!Payload(in, kPropsTagOverrides, &r) || !r.Has(3) || r.U8() != 0)
        return ImportFail("texture overrides of another layout");
    const uint16_t count = r.U16();
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.Has(4))
            return ImportFail("texture override runs past its sub-chunk");
        const uint16_t index = r.U16();
        const uint16_t name = r.U16();
        if (index >= context->props.Count()) {
            LogPrintfA(2, "PropsImport(): texture override names prop %u of %u", index, context->props.Count());
            return false;
        }
        IProps::Prop* prop = context->props[index];
        MemFree(prop->overrideName);
        // A name index past the list clears the override rather than failing; a later entry for
        // the same prop frees and replaces the earlier name.
        prop->overrideName = name < names.Count() ? StrDupW(names[name]) : nullptr;
    }
    return true;
}

}  // namespace

// keepPathing 0 checks and skips the outline, owners and portals; any other value stores them in
// the context.
PropsContext* PropsImport(const float rect[4], uint32_t size, const uint8_t* data, const wchar_t* names,
                          uint32_t keepPathing) {
    ASSERT(rect && size && data);
    PropsContext* context = PropsCreate(rect);
    Array<const wchar_t*> table(64);
    SplitNames(names, &table);
    MapReader in{data, data + size};
    uint8_t version = 0;
    bool ok = ReadHeader(&in, &version) || ImportFail("wrong header");
    // The steps must run in this order, since each one reads from where the previous one stopped.
    ok = ok && ImportProps(context, &in, table) &&
         ImportArray(&in, kPropsTagOutline, keepPathing, &context->outline) &&
         ImportArray(&in, kPropsTagOwners, keepPathing, &context->owners) &&
         ImportArray(&in, kPropsTagPortals, keepPathing, &context->portals) && ImportKeys(context, &in) &&
         ImportOverrides(context, &in, table);
    uint32_t endSize = 0;
    if (ok && !MsChunkExpect(kMapFormBloated, &in.p, in.end, kPropsTagEnd, &endSize))
        ok = ImportFail("no end sub-chunk");
    if (!ok) {
        // The context is destroyed on any failure, so the caller gets either a whole context or
        // null.
        PropsDestroy(context);
        return nullptr;
    }
    return context;
}

// ---- The kind table's row ----

uint32_t PropsKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    // The map must have no context yet; a fresh, empty one is made from the map's rect.
    ASSERT(map && !map->props);
    map->props = PropsCreate(map->params.rect);
    return 1;
}

void PropsKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    // A second call does nothing more, because the pointer is cleared.
    if (map->props)
        PropsDestroy(static_cast<PropsContext*>(map->props));
    map->props = nullptr;
}

uint32_t PropsKindImport(uint32_t form, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                         const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->props);
    // Only the Bloated form is read; any other form fails with 0.
    if (form != kMapFormBloated) {
        LogPrintfA(2, "PropsImport(): form %u is not read", form);
        return 0;
    }
    if (!data || !size) {  // only the Dependencies chunk: no props
        map->props = PropsCreate(map->params.rect);
        return 1;
    }
    // keepPathing 0: the outline, owners and portals are not kept here.
    map->props = PropsImport(map->params.rect, size, data, dependencies, 0);
    return map->props ? 1 : 0;
}

uint32_t PropsKindBloat(uint32_t targetForm, uint32_t context, uint32_t size, const uint8_t* data,
                        const wchar_t* dependencies, MapBloatState* state, MsProgress* progress,
                        Array<uint8_t>* out) {
    ASSERT(state && out);
    // Returns 1 with nothing written, since only a Bloated target gets props.
    if (targetForm != kMapFormBloated)
        return 1;
    if (context == kMapContextServer) {
        LogPrintfA(2, "PropsBloat(): server maps carry no props of their own");
        return 0;
    }
    // No data: nothing is written, and state->props stays null.
    if (!data || !size)
        return 1;
    ASSERT(!state->props);
    const uint32_t start = out->Count();
    // The bloat takes 0.9 of this step's progress and the reimport below takes 0.1.
    if (progress)
        MsProgressPush(progress, 0.9f);
    const bool bloated = PropsBloat(size, data, dependencies, progress, out);
    if (progress)
        MsProgressPop(progress);
    if (!bloated)
        return 0;
    if (progress)
        MsProgressPush(progress, 0.1f);
    // The path and sight bakes of this file read the props as just bloated.
    state->props = PropsImport(state->params.rect, out->Count() - start, out->Data() + start, dependencies, 1);
    if (progress)
        MsProgressPop(progress);
    // A failed reimport returns 0 but leaves the bloated bytes in out.
    return state->props ? 1 : 0;
}
