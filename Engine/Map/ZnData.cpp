/*
 * Reads a map's zone data and converts it between its stored forms. ZnImport parses a Bloated
 * chunk into a ZnZones: a header, then the definitions, ground models, zones, raster and end
 * sub-chunks, in that fixed order. Definitions take their model names from a dependency list of
 * consecutive strings, and any failure destroys the partial object and returns null. ZnBloat turns
 * the Stripped form into the Bloated one: definitions lose their names, and zones gain float
 * altitudes, raster bounds and a coverage raster drawn by the current fill callback. The range
 * factor and raster fill set here are read only when zones are later created or bloated.
 */
#include "EdError.h"
#include "Log.h"
#include "MapLocal.h"
#include "Mem.h"
#include "MsChunk.h"
#include "Str.h"
#include "Zn.h"
#include <cmath>

// Copied into each ZnZones as it is created and passed to every definition added on import, so a
// change reaches only zones made afterwards.
static uint32_t s_rangeFactor = 1;
static ZnRasterFill s_rasterFill = ZnZoneRasterFill;

// Zero is stored as 1, so the factor is never zero: 0 stores 1, and 3 stores 3.
void ZnSetRangeFactor(uint32_t factor) {
    s_rangeFactor = factor ? factor : 1;
}

uint32_t ZnGetRangeFactor() {
    return s_rangeFactor;
}

// Returns the callback it replaced so the caller can restore it. With a null fill, BloatZones
// leaves every zone's raster bytes at zero.
ZnRasterFill ZnSetRasterFill(ZnRasterFill fill) {
    const ZnRasterFill previous = s_rasterFill;
    s_rasterFill = fill;
    return previous;
}

namespace {

// Little-endian fields within [p, end); a read past the end fails the
// cursor and every later read.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool ok = true;

    // A failed cursor reports nothing left, so size checks made against Left() fail too.
    uint32_t Left() const { return ok ? uint32_t(end - p) : 0; }
    // On a shortfall nothing is copied and out keeps its value, which is why each typed reader
    // starts from 0; a failed read yields 0.
    bool Take(void* out, uint32_t n) {
        if (!ok || uint32_t(end - p) < n) {
            ok = false;
            return false;
        }
        MemCopy(out, p, n);
        p += n;
        return true;
    }
    // A failed skip also fails the cursor, through the assignment in the return.
    bool Skip(uint32_t n) {
        if (!ok || uint32_t(end - p) < n)
            return ok = false;
        p += n;
        return true;
    }
    uint32_t U32() {
        uint32_t v = 0;
        Take(&v, 4);
        return v;
    }
    uint16_t U16() {
        uint16_t v = 0;
        Take(&v, 2);
        return v;
    }
    uint8_t U8() {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    float F32() {
        float v = 0;
        Take(&v, 4);
        return v;
    }
};

template <class T>
void Put(Array<uint8_t>* out, const T& value) {
    MemCopy(out->Grow(sizeof(T)), &value, sizeof(T));
}

}  // namespace

// storage goes to ZnMapBuild. Import and ZnCreate use the default of 1, while BloatZones passes 0
// for its scratch object.
static ZnZones* NewZones(const float rect[4], uint32_t flags, uint32_t storage = 1) {
    ASSERT(rect);
    auto* zones = new ZnZones;
    MemCopy(zones->rect, rect, sizeof(zones->rect));
    zones->flags = flags;
    zones->rangeFactor = s_rangeFactor;
    zones->terrain = nullptr;
    zones->environment = nullptr;
    zones->active = 1;
    zones->recording = nullptr;
    zones->partition = nullptr;
    zones->sheet = nullptr;
    zones->windPhase = 0;
    ZnMapBuild(zones, storage);
    return zones;
}

ZnZones* ZnCreate(const float rect[4], uint32_t flags) {
    return NewZones(rect, flags);
}

// The zones themselves: each one's definition reference, their partition
// and the arrays they share.
static void ZnZonesDestroy(ZnZones* zones) {
    for (IZones::Zone& zone : zones->zones) {
        if (zone.definition)
            ZnDefRelease(zone.definition);
    }
    ZnZonesReleasePartition(zones);
    zones->zones.Free();
    zones->vertices.Free();
    zones->raster.Free();
    zones->bsp.Free();
}

// Zones release their definition references before ZnDefDestroyAll destroys the definitions
// themselves.
void ZnDestroy(ZnZones* zones) {
    ASSERT(zones);
    ZnMapRelease(zones);
    ZnClusterReleaseAll(zones);
    ZnZonesDestroy(zones);
    ZnModelTablesClear(&zones->models);
    ZnDefDestroyAll(&zones->definitions);
    delete zones;
}

void ZnSetTerrain(ZnZones* zones, void* terrain) {
    ASSERT(zones);
    zones->terrain = terrain;
}

void ZnSetEnvironment(ZnZones* zones, void* environment) {
    ASSERT(zones);
    zones->environment = environment;
}

// Stores the value into active unchanged; NewZones starts it at 1.
void ZnSetFrozen(ZnZones* zones, uint32_t active) {
    ASSERT(zones);
    zones->active = active;
}

// Zones take their definition's reference; number 0 has none.
static void ZnZoneCreate(ZnZones* zones, ZnDefinition* definition, uint32_t count, const float* xy, uint8_t seed,
                         float altitude, const uint32_t raster[5]) {
    // raster holds the byte offset followed by the x0, y0, x1 and y1 cells, in the order
    // RasterBounds fills them.
    IZones::Zone zone = {};
    zone.rasterOffset = raster[0];
    zone.x0 = int32_t(raster[1]);
    zone.y0 = int32_t(raster[2]);
    zone.x1 = int32_t(raster[3]);
    zone.y1 = int32_t(raster[4]);
    zone.definition = definition;
    zone.seed = seed;
    zone.altitude = altitude;
    zone.vertexCount = count;
    // Counts points rather than floats, because vertices holds x,y pairs: after zones of 3 and 4
    // vertices, the next zone starts at 7.
    zone.firstVertex = zones->vertices.Count() / 2;
    zones->vertices.AddRange(xy, 2 * count);
    zone.bspRoot = ZnZoneBsp(&zones->bsp, count, xy);
    if (definition)
        ZnDefAddRef(definition);
    zones->zones.Add(zone);
}

// The coverage raster's cells for a zone: its bounding box clipped to the
// map, in 192-unit cells counted from the world's origin (a map centred on
// it has negative cells), widened to whole bytes of four cells.
static void RasterBounds(const float rect[4], uint32_t count, const float* xy, uint32_t bounds[4]) {
    // Seeds the box from vertex 0, so count must be at least 1; both callers skip zones with fewer
    // than 3 vertices.
    float lo[2] = {xy[0], xy[1]}, hi[2] = {xy[0], xy[1]};
    for (uint32_t i = 1; i < count; ++i) {
        for (int k = 0; k < 2; ++k) {
            lo[k] = xy[2 * i + k] < lo[k] ? xy[2 * i + k] : lo[k];
            hi[k] = xy[2 * i + k] > hi[k] ? xy[2 * i + k] : hi[k];
        }
    }
    // rect holds minimum x and y, then maximum x and y. A box wholly outside the map gets hi set
    // to lo, which makes it zero wide.
    for (int k = 0; k < 2; ++k) {
        lo[k] = lo[k] < rect[k] ? rect[k] : lo[k];
        hi[k] = hi[k] > rect[k + 2] ? rect[k + 2] : hi[k];
        if (hi[k] < lo[k])
            hi[k] = lo[k];
    }
    const auto cell = [](float v, bool up) {
        return int32_t(up ? std::ceil(v / kZnRasterCell) : std::floor(v / kZnRasterCell));
    };
    // lo rounds down and hi rounds up, so partly covered cells count. For example, x from -100 to
    // 500 gives cells -1 to 3.
    int32_t b[4] = {cell(lo[0], false), cell(lo[1], false), cell(hi[0], true), cell(hi[1], true)};
    // Rounds the width up to a multiple of 4 cells. A width of 4 stays 4 and a width of 5 becomes
    // 8; the width is never negative because hi is at least lo.
    b[2] = b[0] + (b[2] - b[0] + 3) / 4 * 4;
    for (int k = 0; k < 4; ++k)
        bounds[k] = uint32_t(b[k]);
}

// ---- Import (Bloated form) ----

struct ImportState {
    ZnZones* zones;
    // Walks consecutive zero-terminated strings; an empty string ends the list.
    const wchar_t* nextName;  // in the dependency list; null when used up
    // Every name handed to a definition, in order, so the ground-model sub-chunk can refer to a
    // name by its index here.
    Array<const wchar_t*> consumed{32};
};

// Always returns false, so "return r.ok || Corrupt(...)" yields false exactly when a read failed,
// and logs only then.
static bool Corrupt(const char* what) {
    LogPrintfA(2, "ZnImport(): %s", what);
    return false;
}

// The payload of the next sub-chunk, which must carry tag.
static bool Open(Reader* in, uint8_t tag, Reader* payload) {
    uint32_t size = 0;
    if (!in->ok || !MsChunkExpect(kMapFormBloated, &in->p, in->end, tag, &size)) {
        LogPrintfA(2, "ZnImport(): sub-chunk %u missing, short or out of order", tag);
        return in->ok = false;
    }
    // The payload gets its own cursor ending at size, so its reads stop there. in moves past the
    // whole payload however much of it is read.
    payload->p = in->p;
    payload->end = in->p + size;
    in->p += size;
    return true;
}

static bool ReadDefinitions(Reader* in, ImportState* st) {
    Reader r{};
    if (!Open(in, kZnTagDefinitions, &r))
        return false;
    const uint32_t count = r.U32();
    // The loop stops at the first failed read, and the final return reports it.
    for (uint32_t d = 0; d < count && r.ok; ++d) {
        const uint32_t id = r.U32(), e = r.U32(), m = r.U32();
        if (!r.ok)
            break;
        // Checks the whole body length before any allocation, so a huge e or m from bad data is
        // rejected before Make. The 64-bit arithmetic cannot overflow.
        if (uint64_t(e) * kZnEntryBytes + uint64_t(m) * kZnModelBytes > r.Left())
            return Corrupt("definition runs past the chunk");
        Array<uint32_t> rangeClass, entryModels, flags;
        Array<float> spacing, clearance, density, variation, weights;
        Array<uint8_t> noise;
        rangeClass.Make(e), spacing.Make(e), clearance.Make(e), density.Make(e), variation.Make(e);
        noise.Make(e), entryModels.Make(e), weights.Make(m), flags.Make(m);
        // The body is stored column by column: each per-entry array holds e values, then each
        // per-model array holds m values.
        r.Take(rangeClass.Data(), 4 * e), r.Take(spacing.Data(), 4 * e), r.Take(clearance.Data(), 4 * e);
        r.Take(density.Data(), 4 * e), r.Take(variation.Data(), 4 * e), r.Take(noise.Data(), e);
        r.Take(entryModels.Data(), 4 * e), r.Take(weights.Data(), 4 * m), r.Take(flags.Data(), 4 * m);
        uint64_t used = 0;
        for (uint32_t i = 0; i < e; ++i) {
            // entryModels says how many models each entry uses, and the sum must fit within the m
            // models.
            used += entryModels[i];
            if (noise[i] > 4)
                return Corrupt("noise kind above 4");
            if (entryModels[i] > 256)
                return Corrupt("entry names more than 256 models");
            // Written as a negated range test so that NaN fails too.
            if (!(variation[i] >= 0 && variation[i] <= 0.5f))
                return Corrupt("scale variation outside 0 to 0.5");
        }
        if (used > m)
            return Corrupt("entries name more models than the definition has");
        // Id 0 is not checked for duplicates.
        if (id && ZnDefGet(&st->zones->definitions, id))
            return Corrupt("definition id already in use");
        Array<const wchar_t*> names;
        names.Make(m);
        // Each model takes the next name in the list, so definitions must come in the same order
        // as their names there.
        for (uint32_t k = 0; k < m; ++k) {
            if (!st->nextName || !*st->nextName)
                return Corrupt("more model names than the dependency list holds");
            names[k] = st->nextName;
            st->consumed.Add(st->nextName);
            st->nextName += StrLenW(st->nextName) + 1;
        }
        const ZnDefSource source = {e,           rangeClass.Data(), spacing.Data(), clearance.Data(),
                                    density.Data(), variation.Data(), noise.Data(),   entryModels.Data(),
                                    m,           weights.Data(),    flags.Data(),   names.Data()};
        ZnDefAdd(&st->zones->definitions, id, nullptr, &source, st->zones->rangeFactor);
    }
    return r.ok || Corrupt("definitions run past their sub-chunk");
}

static bool ReadGroundModels(Reader* in, ImportState* st) {
    Reader r{};
    if (!Open(in, kZnTagGroundModels, &r))
        return false;
    // The count is a single byte, so there are at most 255 ground models.
    const uint32_t n = r.U8();
    Array<const wchar_t*> names;
    Array<uint8_t> codes;
    names.Make(n);
    codes.Make(n);
    for (uint32_t i = 0; i < n && r.ok; ++i) {
        const uint32_t index = r.U32();
        // Indices refer to consumed, which is filled by ReadDefinitions; that is why definitions
        // are read first.
        if (r.ok && index >= st->consumed.Count())
            return Corrupt("ground-cover model index out of range");
        names[i] = r.ok ? st->consumed[index] : nullptr;
    }
    // Codes are packed two to a byte, low nibble first. With n = 3, the bytes 0x21 then 0x03 give
    // the codes 1, 2 and 3.
    for (uint32_t i = 0; i < n; i += 2) {
        const uint8_t pair = r.U8();
        codes[i] = pair & 15;
        if (i + 1 < n)
            codes[i + 1] = pair >> 4;
    }
    if (!r.ok)
        return Corrupt("ground-cover models run past their sub-chunk");
    ZnGroundModelsAdd(&st->zones->models, n, names.Data(), codes.Data());
    return true;
}

static bool ReadZones(Reader* in, ImportState* st) {
    Reader r{};
    if (!Open(in, kZnTagZones, &r))
        return false;
    const uint32_t count = r.U32();
    Array<float> xy{64};
    for (uint32_t z = 0; z < count && r.ok; ++z) {
        const uint32_t id = r.U32();
        const uint8_t seed = r.U8();
        const float altitude = r.F32();
        const uint32_t v = r.U32();
        // Each vertex is 8 bytes, two floats. Comparing against Left()/8 avoids overflowing 8*v.
        if (!r.ok || v > r.Left() / 8)
            return Corrupt("zone runs past the chunk");
        xy.Make(2 * v);
        r.Take(xy.Data(), 8 * v);
        uint32_t raster[5];
        for (uint32_t& word : raster)
            word = r.U32();
        if (!r.ok)
            break;
        // A skipped zone has already had all its bytes read, so the next zone still lines up.
        if (v > kZnMaxZoneVertices) {
            LogPrintfA(2, "Zone vertex count exceeded %u", kZnMaxZoneVertices);
            continue;
        }
        if (v < 3) {
            LogPrintfA(2, "ZnImport(): zone %u has %u vertices, fewer than 3", z, v);
            continue;
        }
        ZnDefinition* def = nullptr;
        // Id 0 means no definition; any other id must name a definition read earlier.
        if (id && !(def = ZnDefGet(&st->zones->definitions, id)))
            return Corrupt("zone names no definition");
        const int64_t width = int64_t(int32_t(raster[3])) - int32_t(raster[1]);
        // Each raster byte covers four cells, so the width must be a non-negative multiple of 4:
        // x0 = -1 and x1 = 7 passes, while x1 = 6 fails.
        if (width < 0 || width % 4 || int32_t(raster[4]) < int32_t(raster[2]))
            return Corrupt("zone raster bounds malformed");
        // Rounds to the nearest whole number: 12.5 becomes 13 and -2.6 becomes -3.
        ZnZoneCreate(st->zones, def, v, xy.Data(), seed, std::floor(altitude + 0.5f), raster);
    }
    return r.ok || Corrupt("zones run past their sub-chunk");
}

static bool ReadRaster(Reader* in, ImportState* st) {
    Reader r{};
    if (!Open(in, kZnTagRaster, &r))
        return false;
    st->zones->raster.AddRange(r.p, uint32_t(r.end - r.p));
    // Each zone's raster must lie inside the bytes read.
    for (const IZones::Zone& zone : st->zones->zones) {
        // The byte count is width/4 rows times height: x -1 to 7 and y 2 to 5 give 2 * 3 = 6
        // bytes. The check is a subtraction so that offset plus bytes cannot overflow.
        const uint64_t bytes = uint64_t(int64_t(zone.x1) - zone.x0) / 4 * uint64_t(int64_t(zone.y1) - zone.y0);
        if (zone.rasterOffset > st->zones->raster.Count() || bytes > st->zones->raster.Count() - zone.rasterOffset)
            return Corrupt("zone raster runs past the raster sub-chunk");
    }
    return true;
}

static bool ReadEnd(Reader* in) {
    Reader r{};
    return Open(in, kZnTagEnd, &r);
}

ZnZones* ZnImport(const float rect[4], uint32_t flags, uint32_t size, const uint8_t* data,
                  const wchar_t* dependencies) {
    ASSERT(data || !size);
    // The zones are created first, so every later failure goes through ZnDestroy.
    ZnZones* zones = NewZones(rect, flags);
    ImportState st{zones, dependencies};
    Reader in{data, data + size};
    // The Bloated header is two 32-bit words: a signature and a version.
    const uint32_t signature = in.U32(), version = in.U32();
    bool ok = in.ok;
    if (!ok)
        Corrupt("short header");
    else if (signature != kZnSignature || version != kZnVersion)
        ok = Corrupt("wrong signature or version");
    // Short-circuits, so the first sub-chunk that fails stops the import.
    ok = ok && ReadDefinitions(&in, &st) && ReadGroundModels(&in, &st) && ReadZones(&in, &st) &&
         ReadRaster(&in, &st) && ReadEnd(&in);
    if (!ok) {
        ZnDestroy(zones);
        return nullptr;
    }
    return zones;
}

// ---- Bloat (Stripped to Bloated) ----

static bool BloatFail(const char* what) {
    LogPrintfA(2, "ZnBloat(): %s", what);
    return false;
}

// A Stripped sub-chunk header: the codec's tag byte, then a size the
// readers do not need.
static bool ExpectStripped(Reader* in, uint8_t tag) {
    if (!in->ok || !MsChunkExpect(kMapFormStripped, &in->p, in->end, tag, nullptr)) {
        LogPrintfA(2, "ZnBloat(): sub-chunk %u missing or out of order", tag);
        return in->ok = false;
    }
    // Reads past the size word; the Stripped readers walk the fields one after another instead.
    in->U32();
    return in->ok || BloatFail("short sub-chunk header");
}

// Copies the next sub-chunk whole, which must carry tag.
static bool CopyWhole(Reader* in, uint8_t tag, Array<uint8_t>* out) {
    // The start is kept so the tag, size and payload are copied byte for byte.
    const uint8_t* start = in->p;
    if (!in->ok || in->Left() < kMsChunkHeaderSize || *in->p != tag)
        return BloatFail("sub-chunk missing or out of order");
    in->p += 1;
    const uint32_t size = in->U32();
    if (!in->Skip(size))
        return BloatFail("sub-chunk runs past the chunk");
    out->AddRange(start, uint32_t(in->p - start));
    return true;
}

static bool BloatDefinitions(Reader* in, Array<uint8_t>* out) {
    if (!ExpectStripped(in, kZnTagDefinitions))
        return false;
    const uint32_t count = in->U32();
    if (!in->ok)
        return BloatFail("short definitions");
    uint32_t at = 0;
    // Brackets the rewritten sub-chunk; at marks where it starts, for MsChunkEnd.
    MsChunkBegin(kMapFormBloated, kZnTagDefinitions, 0, &at, out);
    Put(out, count);
    for (uint32_t d = 0; d < count; ++d) {
        const uint32_t id = in->U32();
        // The name stays behind: the working form keeps numbers only.
        for (uint16_t c = in->U16(); c && in->ok; c = in->U16()) {
        }
        const uint32_t e = in->U32(), m = in->U32();
        if (!in->ok)
            return BloatFail("definition runs past the chunk");
        // The per-entry and per-model arrays are copied raw after id, e and m, in the layout
        // ReadDefinitions reads.
        const uint64_t length = uint64_t(e) * kZnEntryBytes + uint64_t(m) * kZnModelBytes;
        if (length >= in->Left())
            return BloatFail("definition runs past the chunk");
        Put(out, id), Put(out, e), Put(out, m);
        out->AddRange(in->p, uint32_t(length));
        in->p += length;
    }
    MsChunkEnd(kMapFormBloated, at, out);
    return true;
}

static bool BloatZones(Reader* in, const float rect[4], Array<uint8_t>* out) {
    if (!ExpectStripped(in, kZnTagZones))
        return false;
    const uint32_t count = in->U32();
    if (!in->ok)
        return BloatFail("short zones");
    // A scratch set that only lays out vertices, BSP and raster. It is destroyed at the end
    // whether or not the bloat succeeded.
    ZnZones* zones = NewZones(rect, 0, 0);
    Array<uint32_t> ids{16};
    bool ok = true;
    Array<float> xy{64};
    for (uint32_t z = 0; z < count; ++z) {
        const uint32_t id = in->U32();
        const uint8_t seed = in->U8();
        const uint16_t code = in->U16();
        const uint32_t v = in->U32();
        if (!in->ok || v > in->Left() / 8) {
            // Breaks rather than returning, so the scratch zones are still destroyed.
            ok = BloatFail("zone runs past the chunk");
            break;
        }
        xy.Make(2 * v);
        in->Take(xy.Data(), 8 * v);
        // Skipped zones add no id, which keeps ids aligned with zones->zones. Zones above
        // kZnMaxZoneVertices pass here; ReadZones drops them on import.
        if (v < 3) {
            LogPrintfA(2, "ZnBloat(): zone %u has %u vertices, fewer than 3", z, v);
            continue;
        }
        // Codes 0 to 65535 span -25000 to +25000.
        const float altitude = float(code) * 0.762939453125f - 25000;
        // The offset is the raster's current length, so each zone's bytes follow the previous
        // zone's.
        uint32_t raster[5] = {zones->raster.Count()};
        RasterBounds(rect, v, xy.Data(), raster + 1);
        ZnZoneCreate(zones, nullptr, v, xy.Data(), seed, altitude, raster);
        // A width of 8 cells and a height of 3 give 2 * 3 = 6 bytes.
        const uint32_t bytes = (raster[3] - raster[1]) / 4 * (raster[4] - raster[2]);
        if (bytes)
            MemZero(zones->raster.Grow(bytes), bytes);
        if (s_rasterFill && bytes)
            s_rasterFill(zones, &zones->zones.Last(), zones->raster.Data() + raster[0]);
        ids.Add(id);
    }
    if (ok) {
        uint32_t at = 0;
        MsChunkBegin(kMapFormBloated, kZnTagZones, 0, &at, out);
        Put(out, zones->zones.Count());
        for (uint32_t i = 0; i < zones->zones.Count(); ++i) {
            const IZones::Zone& zone = zones->zones[i];
            // The fields are written in the order ReadZones reads them: id, one-byte seed,
            // altitude, vertex count, the x,y pairs, then offset and four bounds.
            Put(out, ids[i]), Put(out, zone.seed), Put(out, zone.altitude), Put(out, zone.vertexCount);
            const float* p = zones->vertices.Data() + 2 * zone.firstVertex;
            out->AddRange(reinterpret_cast<const uint8_t*>(p), 8 * zone.vertexCount);
            Put(out, zone.rasterOffset), Put(out, zone.x0), Put(out, zone.y0), Put(out, zone.x1), Put(out, zone.y1);
        }
        MsChunkEnd(kMapFormBloated, at, out);
        MsChunkBegin(kMapFormBloated, kZnTagRaster, 0, &at, out);
        // Zone offsets count from the start of this payload, which is what ReadRaster checks them
        // against.
        out->AddRange(zones->raster.Data(), zones->raster.Count());
        MsChunkEnd(kMapFormBloated, at, out);
    }
    ZnDestroy(zones);
    return ok;
}

uint32_t ZnBloat(const float rect[4], uint32_t flags, uint32_t size, const uint8_t* data, Array<uint8_t>* out) {
    ASSERT((data || !size) && out && rect);
    (void)flags;
    // Kept so that a failure trims the output back to where it was.
    const uint32_t start = out->Count();
    Reader in{data, data + size};
    const uint32_t signature = in.U32();
    // The Stripped header carries its version in one byte.
    const uint8_t version = in.U8();
    bool ok = in.ok;
    if (!ok)
        BloatFail("short header");
    else if (signature != kZnSignature || version != kZnVersion)
        ok = BloatFail("wrong signature or version");
    if (ok) {
        Put(out, kZnSignature);
        Put(out, kZnVersion);
        // The result has the sub-chunk order ZnImport expects, with BloatZones writing both the
        // zones and raster sub-chunks.
        ok = BloatDefinitions(&in, out) && CopyWhole(&in, kZnTagGroundModels, out) && BloatZones(&in, rect, out) &&
             CopyWhole(&in, kZnTagEnd, out);
    }
    if (!ok) {
        out->SetCount(start);
        return 0;
    }
    return 1;
}

// ---- The kind table's row ----

uint32_t ZnKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->zones);
    // Creates an empty zone set; the size and progress arguments are unused.
    map->zones = ZnCreate(map->params.rect, map->params.flags);
    return 1;
}

void ZnKindDestroy(uint32_t, MapRecord* map) {
    ASSERT(map);
    if (map->zones)
        ZnDestroy(map->zones);
    map->zones = nullptr;
}

uint32_t ZnKindImport(uint32_t form, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                      const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->zones);
    // Only the Bloated form is read.
    if (form != kMapFormBloated) {
        LogPrintfA(2, "ZnImport(): form %u is not read", form);
        return 0;
    }
    if (!data) {  // only the Dependencies chunk: no zones
        map->zones = ZnCreate(map->params.rect, map->params.flags);
        return 1;
    }
    map->zones = ZnImport(map->params.rect, map->params.flags, size, data, dependencies);
    return map->zones ? 1 : 0;
}

uint32_t ZnKindBloat(uint32_t targetForm, uint32_t, uint32_t size, const uint8_t* data, const wchar_t* dependencies,
                     MapBloatState* state, MsProgress*, Array<uint8_t>* out) {
    ASSERT(state && out);
    // Any other target form succeeds with nothing written.
    if (targetForm != kMapFormBloated)
        return 1;
    const uint32_t start = out->Count();
    if (!ZnBloat(state->params.rect, state->params.flags, size, data, out))
        return 0;
    // The path and sight bloats after this one place obstacles and
    // blockers where the zones scatter their models.
    ASSERT(!state->zones);
    // Reads back the bytes just appended. If that import fails, the Bloated bytes stay in out and
    // the call returns 0.
    state->zones = ZnImport(state->params.rect, state->params.flags, out->Count() - start, out->Data() + start,
                            dependencies);
    return state->zones ? 1 : 0;
}
