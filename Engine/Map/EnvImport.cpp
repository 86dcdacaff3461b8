/*
 * Parses an environment chunk into a new EnvContext. It checks the signature and version, then
 * runs the readers in kReaders in file order over one shared Importer that holds the cursor, the
 * end of the data, the sky entry size, the dependency names and the eight tables. The tables are
 * only pointers into the data. Later, the default index block and each region's index block are
 * decoded through BuildBlocks. Tags then link to regions, and optional polygons reshape region
 * circles. The first failure logs, frees the partly built context and returns null.
 */
#include "Env.h"
#include "EdError.h"
#include "Log.h"
#include "MapData.h"
#include "MathPoly.h"
#include "Mem.h"
#include "MsChunk.h"
#include "Str.h"
#include <cmath>
#include <cstring>

// The chunk stores each kind of block once, as a table of distinct
// entries, and each environment names one entry of every table. Its
// sub-chunk headers are the Stripped form's: a tag byte and no size, so the
// readers know every length and check it against the end.

constexpr uint32_t kEnvSignature = 0x92991030;
// When the high half of the version word is nonzero, sky entries are 16 bytes instead of 15.
constexpr uint32_t kEnvVersion = 16;  // the low half of the version word
constexpr uint32_t kEnvTableCount = 8;
// Eight u16 indices, one per table in tag order, so a region entry starts with one.
constexpr uint32_t kEnvIndexBlockSize = 16;
// Bytes 0-15 are the index block, then the float centre x and y at 16 and 20, then u32 inner and
// outer radii at 24 and 28.
constexpr uint32_t kEnvRegionSize = 32;
// A u16 tag id, a u16 region index and a flag byte.
constexpr uint32_t kEnvTagEntrySize = 5;
constexpr uint16_t kEnvNoName = 0xffff;
constexpr uint16_t kEnvDefaultRegion = 0xffff;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kHalfPi = 1.57079632679489661923f;

enum : uint32_t {
    kTagCloud = 0,
    kTagPost = 1,
    kTagFog = 2,
    kTagLight = 3,
    kTagAuxName = 4,
    kTagSky = 5,
    kTagWater = 6,
    kTagWind = 7,
    kTagDefault = 8,
    kTagRegions = 9,
    kTagTags = 11,
    kTagPolygons = 12,
    kTagEnd = 255,
};

// Bytes per entry in tag order; the sky's 15 is replaced by skyEntrySize. Water, for example, is
// kind 1 + flags 4 + ten floats 40 + two colours 8 + two names 4 = 57.
static const uint32_t kEntrySizes[kEnvTableCount] = {10, 6, 19, 8, 2, 15, 57, 4};

static void ColourBytes(uint8_t* out, const uint8_t* in, uint32_t n) {
    memcpy(out, in, n);
}

// Little-endian reads work whatever the host's byte order.
static uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

static uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies the bits, so a NaN or infinity passes through; callers that need finite values check
// them.
static float F32(const uint8_t* p) {
    uint32_t bits = U32(p);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// The fallback every import starts from; all presence bits are set because the default environment
// supplies every block.
void EnvDefaultRecord(EnvRecord* r) {
    ASSERT(r);
    *r = {};
    r->presence = 0xffffffff;
    r->cloud = {1.0f, 0, 1600.0f, 4.0f, 0.5f, nullptr};
    r->post = {0, 1.0f, 0, {255, 255, 255}};
    r->fog = {{128, 128, 96}, 5000.0f, 15000.0f, -1000.0f, -1000.0f};
    r->light = {{255, 200, 200}, 0.7f, {128, 255, 255}, 0.8f};
    r->sunAngle = 0.7853982f;
    r->sky = {1.0f, 0, 0, {nullptr, nullptr, nullptr}, 0, 0, 0, nullptr};
    r->water = {1, 7, 0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0, 0.5f, {0xd0, 0xb0, 0x80, 0xc0},
                {128, 128, 128, 96}, nullptr, nullptr};
    r->wind = {0, 0, 0, 0};
}

namespace {

// Entries point into the chunk data, so a table is only valid while that data is.
struct Table {
    const uint8_t* entries;
    uint32_t count;
};

struct Importer {
    const uint8_t* cursor;
    const uint8_t* end;
    uint32_t skyEntrySize;
    Array<const wchar_t*> names{64};
    Table tables[kEnvTableCount];
    EnvContext* context;
};

// A u16 name index of the chunk: none, or one of the dependency names.
bool Name(const Importer& in, uint16_t index, const wchar_t** name) {
    if (index == kEnvNoName) {
        *name = nullptr;
        return true;
    }
    if (index >= in.names.Count()) {
        LogPrintfA(2, "EnvImportChunk(): name index %u of %u names", index, in.names.Count());
        return false;
    }
    *name = in.names[index];
    return true;
}

// There are no bounds checks here; BuildBlocks checks every index against its table's count before
// calling this.
const uint8_t* Entry(const Importer& in, uint32_t table, uint16_t index) {
    const uint32_t size = table == kTagSky ? in.skyEntrySize : kEntrySizes[table];
    return in.tables[table].entries + size_t(index) * size;
}

// Decodes the eight blocks an index block names into record and interns
// their names. The names are set only once every check has passed, so a
// refused record holds no reference.
bool BuildBlocks(const Importer& in, const uint8_t* indices, EnvRecord* record) {
    // All eight indices are checked up front, so no entry is read out of range.
    uint16_t index[kEnvTableCount];
    for (uint32_t i = 0; i < kEnvTableCount; ++i) {
        index[i] = U16(indices + 2 * i);
        if (index[i] >= in.tables[i].count) {
            LogPrintfA(2, "EnvImportChunk(): index %u of table %u holding %u entries", index[i], i,
                       in.tables[i].count);
            return false;
        }
    }
    // Decoding goes into a copy, so a failure leaves the caller's record untouched.
    EnvRecord r = *record;
    const uint8_t* e = Entry(in, kTagCloud, index[0]);
    // Bytes scale by 1/256, so 128 gives 0.5 and 255 gives just under 1.
    r.cloud.opacity = float(e[0]) / 256;
    r.cloud.band = float(e[1]) / 256;
    r.cloud.altitude = float(U32(e + 2));
    // Byte 0 gives 1 and byte 255 gives about 15.94.
    r.cloud.tiling = 1 + float(e[6]) * 15 / 256;
    r.cloud.scrollSpeed = float(e[7]) / 256;
    if (!Name(in, U16(e + 8), &r.cloud.texture))
        return false;

    e = Entry(in, kTagPost, index[1]);
    r.post.level = float(e[0]) / 256;
    r.post.second = float(e[1]) / 256;
    r.post.third = float(e[2]) / 256;
    ColourBytes(r.post.tint, e + 3, 3);

    e = Entry(in, kTagFog, index[2]);
    ColourBytes(r.fog.colour, e, 3);
    r.fog.start = float(U32(e + 3));
    r.fog.end = float(U32(e + 7));
    // Read as signed, so 0xFFFFFC18 gives -1000, the default's value.
    r.fog.secondStart = float(int32_t(U32(e + 11)));
    r.fog.secondEnd = float(int32_t(U32(e + 15)));

    e = Entry(in, kTagLight, index[3]);
    ColourBytes(r.light.ambient, e, 3);
    r.light.ambientIntensity = float(e[3]) / 256;
    ColourBytes(r.light.sun, e + 4, 3);
    r.light.sunIntensity = float(e[7]) / 256;

    e = Entry(in, kTagAuxName, index[4]);
    if (!Name(in, U16(e), &r.auxName))
        return false;

    e = Entry(in, kTagSky, index[5]);
    r.sky.hazeHeight = float(e[0]) / 256;
    for (uint32_t i = 0; i < 3; ++i)
        if (!Name(in, U16(e + 1 + 2 * i), &r.sky.textures[i]))
            return false;
    if (!Name(in, U16(e + 7), &r.sky.sunTexture))
        return false;
    r.sky.hazeRange = float(e[9]) / 256;
    // u16 0 gives -1, 32768 gives 0 and 65535 gives just under 1.
    r.sky.scrollSpeed1 = float(U16(e + 10)) / 32768 - 1;
    r.sky.scrollSpeed2 = float(U16(e + 12)) / 32768 - 1;
    r.sky.sunSize = float(e[14]) / 256;
    // Only 16-byte sky entries carry this byte; 15-byte ones get 0.
    r.sky.hazeBias = in.skyEntrySize > 15 ? float(e[15]) / 256 : 0;

    e = Entry(in, kTagWater, index[6]);
    // Kinds 0 to 3 are accepted; anything higher refuses the whole record.
    if (e[0] > 3) {
        LogPrintfA(2, "EnvImportChunk(): water kind %u", e[0]);
        return false;
    }
    r.water.kind = e[0];
    // Only the low three flag bits are kept.
    r.water.flags = U32(e + 1) & 7;
    float* waterFloats[] = {&r.water.altitude,     &r.water.waveAmplitude,   &r.water.detailScale,
                            &r.water.bumpScale,    &r.water.bumpScrollSpeed, &r.water.patternScale,
                            &r.water.patternScrollSpeed, &r.water.fresnel,   &r.water.specularScale,
                            &r.water.reflectionScale};
    for (uint32_t i = 0; i < 10; ++i)
        *waterFloats[i] = F32(e + 5 + 4 * i);
    ColourBytes(r.water.absorption, e + 45, 4);
    ColourBytes(r.water.pattern, e + 49, 4);
    if (!Name(in, U16(e + 53), &r.water.texture) || !Name(in, U16(e + 55), &r.water.bumpTexture))
        return false;

    e = Entry(in, kTagWind, index[7]);
    // A full turn spans 256 steps, so 64 gives a quarter turn.
    r.wind.azimuth = float(e[0]) * kTwoPi / 256;
    r.wind.elevation = float(e[1]) * kTwoPi / 256;
    // Angles past a quarter turn wrap negative: byte 192 gives 3π/2, stored as -π/2.
    if (r.wind.elevation > kHalfPi)
        r.wind.elevation -= kTwoPi;
    r.wind.gust = float(e[2]) / 256;
    // Byte 255 gives about 996.
    r.wind.speed = float(e[3]) * 1000 / 256;

    // Entry 0 of a table stands for "as the default environment".
    static const uint32_t kBits[kEnvTableCount] = {kEnvHasCloud, kEnvHasPost,  kEnvHasFog,   kEnvHasLight,
                                                   kEnvHasAuxName, kEnvHasSky, kEnvHasWater, kEnvHasWind};
    // A block counts as present only when its index is nonzero; ReadDefault overrides this to all
    // bits.
    r.presence = 0;
    for (uint32_t i = 0; i < kEnvTableCount; ++i)
        if (index[i])
            r.presence |= kBits[i];
    // References are taken only after every check has passed.
    EnvRecordAddRefs(&r);
    *record = r;
    return true;
}

// Stripped headers have no size, so only the tag is matched at the cursor.
bool Expect(Importer* in, uint32_t tag) {
    if (!MsChunkExpect(kMapFormStripped, &in->cursor, in->end, tag, nullptr)) {
        LogPrintfA(2, "EnvImportChunk(): sub-chunk %u missing", tag);
        return false;
    }
    return true;
}

// Compares in 64 bits so that count times entry size cannot wrap.
bool Remains(const Importer& in, uint64_t bytes, uint32_t tag) {
    if (uint64_t(in.end - in.cursor) < bytes) {
        LogPrintfA(2, "EnvImportChunk(): sub-chunk %u runs past the data", tag);
        return false;
    }
    return true;
}

bool ReadCount(Importer* in, uint32_t tag, uint32_t* count) {
    if (!Remains(*in, 2, tag))
        return false;
    *count = U16(in->cursor);
    in->cursor += 2;
    return true;
}

template <uint32_t kTag>
bool ReadTable(Importer* in) {
    uint32_t count;
    if (!Expect(in, kTag) || !ReadCount(in, kTag, &count))
        return false;
    const uint32_t size = kTag == kTagSky ? in->skyEntrySize : kEntrySizes[kTag];
    if (!Remains(*in, uint64_t(count) * size, kTag))
        return false;
    // Keeps only a pointer to the entries and skips the cursor past them; they are decoded later,
    // per index.
    in->tables[kTag] = {in->cursor, count};
    in->cursor += size_t(count) * size;
    return true;
}

// Runs after all eight tables, since BuildBlocks indexes into them.
bool ReadDefault(Importer* in) {
    if (!Expect(in, kTagDefault) || !Remains(*in, kEnvIndexBlockSize + 1, kTagDefault))
        return false;
    EnvRecord* record = &in->context->defaultRegion.record;
    // The earlier default record's names are released before the new ones are taken.
    EnvRecordReleaseNames(record);
    // Set before BuildBlocks because it starts from a copy of the record; the byte after the index
    // block maps 128 to π.
    record->sunAngle = float(in->cursor[kEnvIndexBlockSize]) * kTwoPi / 256;
    if (!BuildBlocks(*in, in->cursor, record))
        return false;
    // The default always counts every block present, whatever its indices.
    record->presence = 0xffffffff;
    in->context->defaultRegion.tag = nullptr;
    in->cursor += kEnvIndexBlockSize + 1;
    return true;
}

bool Finite(float v) {
    return std::isfinite(v);
}

bool ReadRegions(Importer* in) {
    uint32_t count;
    if (!Expect(in, kTagRegions) || !ReadCount(in, kTagRegions, &count) ||
        !Remains(*in, uint64_t(count) * kEnvRegionSize, kTagRegions))
        return false;
    EnvContext* context = in->context;
    // Reserves room for every region before the loop adds them.
    context->regions.SetCapacity(count);
    for (uint32_t i = 0; i < count; ++i, in->cursor += kEnvRegionSize) {
        const uint8_t* e = in->cursor;
        const float x = F32(e + 16), y = F32(e + 20);
        // The centre places the region in the partition's grid.
        if (!Finite(x) || !Finite(y)) {
            LogPrintfA(2, "EnvImportChunk(): region %u has no finite centre", i);
            return false;
        }
        auto* region = new EnvRegion();
        region->record = context->defaultRegion.record;
        // The copy shares the default's names until its own blocks are
        // built; it holds no reference of its own yet.
        region->record.cloud.texture = nullptr;
        region->record.auxName = nullptr;
        region->record.sky.sunTexture = nullptr;
        for (auto& t : region->record.sky.textures)
            t = nullptr;
        region->record.water.texture = region->record.water.bumpTexture = nullptr;
        region->record.x = x;
        region->record.y = y;
        // Radii are stored squared, so 100 becomes 10000.
        const float inner = float(U32(e + 24)), outer = float(U32(e + 28));
        region->record.innerSq = inner * inner;
        region->record.outerSq = outer * outer;
        region->index = -1;
        // Regions added before a failing one stay in the context for EnvFree to release.
        if (!BuildBlocks(*in, e, &region->record)) {
            delete region;
            return false;
        }
        region->tag = nullptr;
        context->regions.Add(region);
    }
    return true;
}

bool ReadTags(Importer* in) {
    uint32_t count;
    if (!Expect(in, kTagTags) || !ReadCount(in, kTagTags, &count) ||
        !Remains(*in, uint64_t(count) * kEnvTagEntrySize, kTagTags))
        return false;
    EnvContext* context = in->context;
    for (uint32_t i = 0; i < count; ++i, in->cursor += kEnvTagEntrySize) {
        const uint8_t* e = in->cursor;
        const uint16_t region = U16(e + 2);
        // 0xffff names the default region; any other value must index a region already read.
        if (region != kEnvDefaultRegion && region >= context->regions.Count()) {
            LogPrintfA(2, "EnvImportChunk(): tag %u names region %u of %u", U16(e), region,
                       context->regions.Count());
            return false;
        }
        // The region becomes -1 for the default, and only the template bit of the flag byte is
        // kept.
        auto* tag = new EnvTag{U16(e), region == kEnvDefaultRegion ? -1 : int32_t(region), e[4] & kEnvTagTemplate};
        context->tags.Add(tag);
        // A later tag for the same region replaces the link, but every tag stays in context->tags.
        if (tag->region < 0)
            context->defaultRegion.tag = tag;
        else
            context->regions[uint32_t(tag->region)]->tag = tag;
    }
    return true;
}

// Restores the cursor when the tag is absent, so the end tag is looked for at the same place.
bool ReadPolygons(Importer* in) {
    const uint8_t* start = in->cursor;
    if (!MsChunkExpect(kMapFormStripped, &in->cursor, in->end, kTagPolygons, nullptr)) {
        in->cursor = start;  // the polygons are optional
        return true;
    }
    uint32_t count;
    if (!ReadCount(in, kTagPolygons, &count))
        return false;
    EnvContext* context = in->context;
    for (uint32_t i = 0; i < count; ++i) {
        if (!Remains(*in, 3, kTagPolygons))
            return false;
        const uint16_t index = U16(in->cursor);
        // One byte of count, so at most 255 points per entry.
        const uint32_t n = in->cursor[2];
        in->cursor += 3;
        if (index >= context->regions.Count()) {
            LogPrintfA(2, "EnvImportChunk(): polygon of region %u of %u", index, context->regions.Count());
            return false;
        }
        if (!Remains(*in, 8ull * n, kTagPolygons))
            return false;
        EnvRegion* region = context->regions[index];
        for (uint32_t k = 0; k < n; ++k, in->cursor += 8) {
            const Vec2 point = {F32(in->cursor), F32(in->cursor + 4)};
            if (!Finite(point.x) || !Finite(point.y)) {
                LogPrintfA(2, "EnvImportChunk(): polygon of region %u has a point not finite", index);
                return false;
            }
            // Several entries for one region add to the same polygon.
            region->polygon.Add(point);
        }
        // An entry of no points leaves a circle where tag 9 put it.
        if (region->polygon.Empty())
            continue;
        Vec2 centre;
        // The bounding circle replaces the centre and outer radius from tag 9; innerSq stays as
        // read.
        MathPolyBoundingCircle(region->polygon, &centre, &region->record.outerSq);
        region->record.x = centre.x;
        region->record.y = centre.y;
    }
    return true;
}

using Reader = bool (*)(Importer*);

// In file order; tag 10 is never written.
const Reader kReaders[] = {
    ReadTable<kTagCloud>, ReadTable<kTagPost>, ReadTable<kTagFog>,  ReadTable<kTagLight>,
    ReadTable<kTagAuxName>, ReadTable<kTagSky>, ReadTable<kTagWater>, ReadTable<kTagWind>,
    ReadDefault,          ReadRegions,        ReadTags,             ReadPolygons,
};

}  // namespace

// dependencies is a run of zero-terminated strings ended by an empty one; the names point into it
// and are not copied.
EnvContext* EnvImportChunk(uint32_t size, const uint8_t* data, const wchar_t* dependencies) {
    ASSERT(data || !size);
    if (size < 8) {
        LogPrintfA(2, "EnvImportChunk(): %u bytes", size);
        return nullptr;
    }
    const uint32_t signature = U32(data), version = U32(data + 4);
    if (signature != kEnvSignature || (version & 0xffff) != kEnvVersion) {
        LogPrintfA(2, "EnvImportChunk(): signature %#x version %#x", signature, version);
        return nullptr;
    }
    auto* context = new EnvContext();
    EnvDefaultRecord(&context->defaultRegion.record);
    context->defaultRegion.index = -1;
    PartitionConstruct(&context->partition);
    Importer in;
    in.cursor = data + 8;
    in.end = data + size;
    // Decides the sky entry size for both ReadTable and Entry.
    in.skyEntrySize = (version >> 16) ? 16 : 15;
    in.context = context;
    memset(in.tables, 0, sizeof in.tables);
    if (dependencies)
        for (const wchar_t* name = dependencies; *name; name += StrLenW(name) + 1)
            in.names.Add(name);
    bool ok = true;
    // Stops at the first reader that fails, leaving ok false.
    for (Reader reader : kReaders)
        if (!(ok = reader(&in)))
            break;
    if (ok)
        ok = Expect(&in, kTagEnd);
    if (!ok) {
        // Releases everything built so far, including regions, tags and name references.
        EnvFree(context);
        return nullptr;
    }
    return context;
}
