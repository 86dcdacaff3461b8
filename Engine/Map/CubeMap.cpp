/*
 * Loads a map's cube-map chunk into a record of cube textures placed in the world, and answers
 * which texture a position should use. CubeMapImport reads the header, the entries sub-chunk and
 * the end tag in that order through one shared cursor, and fails as a whole if any step fails.
 * Each entry's DDS image becomes a texture, or a white cube when it does not decode. The record
 * owns every texture plus a grey fallback made on demand, and CubeMapDestroy closes them all. The
 * kind functions attach the record to MapRecord::cubeMap, and the Map forwarders reach that map
 * through the prop slot.
 */
#include "CubeMap.h"
#include "GrBuild.h"
#include "GrImage.h"
#include "Log.h"
#include "Map.h"
#include "MapLocal.h"
#include "Mem.h"
#include "Str.h"
#include "MsChunk.h"
#include "Prop.h"

// Stand-ins, ARGB: for an image that does not decode, and for a map
// without entries.
constexpr uint32_t kCubeMapWhite = 0xffffffff;
constexpr uint32_t kCubeMapGrey = 0xff808080;

// One-byte sub-chunk tags, checked by MsChunkExpect.
enum : uint32_t {
    kTagEntries = 0,
    kTagEnd = 255,
};

CubeMapRecord* CubeMapCreate() {
    return new CubeMapRecord;
}

void CubeMapDestroy(CubeMapRecord* record) {
    ASSERT(record);
    for (const CubeMapEntry& entry : record->entries)
        HandleCloseIfSet(entry.texture);
    HandleCloseIfSet(record->fallback);
    delete record;
}

static bool IsPowerOfTwo(uint32_t v) {
    // Zero is rejected. For example, 8 & 7 is 0, so 8 passes, while 12 & 11 is 8, so 12 fails.
    return v && !(v & (v - 1));
}

// A cube texture of the image, or null when the bytes are no DDS cube map
// the graphics layer can take (its sides powers of two of at least 4, not
// a palette format).
static HGrTextureCube Decode(const uint8_t* bytes, uint32_t size) {
    // faces starts null because ImgFree below runs on every path, whether or not the read filled
    // it.
    ImgCubeBuffer faces = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize side = {0, 0};
    uint32_t levels = 0;
    HGrTextureCube texture = nullptr;
    // The size checks run only after a successful read: a 4x4 side passes, while 2x2 or 6x6 fails.
    if (GrImageReadDdsCube(bytes, size, &faces, &format, &side, &levels) && levels &&
        !(ImgFormatFlags(format) & IMG_FORMAT_FLAG_PALETTE) && IsPowerOfTwo(side.width) &&
        IsPowerOfTwo(side.height) && side.width >= 4 && side.height >= 4)
        texture = GrTextureCubeCreate(faces, format, side, levels, 0);  // copies the faces
    ImgFree(faces);
    return texture;
}

static bool ReadHeader(const uint8_t** cursor, const uint8_t* end) {
    uint32_t words[2];
    // Checks the remaining length first so that a buffer shorter than 8 bytes is never read.
    if (uint32_t(end - *cursor) < sizeof(words)) {
        LogPrintfA(2, "CubeMapImport(): no header");
        return false;
    }
    MemCopy(words, *cursor, sizeof(words));
    *cursor += sizeof(words);
    if (words[0] != kCubeMapSignature || words[1] != kCubeMapVersion) {
        LogPrintfA(2, "CubeMapImport(): signature %#x version %u", words[0], words[1]);
        return false;
    }
    return true;
}

static bool ReadEntries(const uint8_t** cursor, const uint8_t* end, CubeMapRecord* record) {
    // After the tag, the chunk must still hold at least the two bytes of the count.
    if (!MsChunkExpect(kMapFormStripped, cursor, end, kTagEntries, nullptr) || end - *cursor < 2) {
        LogPrintfA(2, "CubeMapImport(): no entries");
        return false;
    }
    const uint8_t* p = *cursor;
    // Little-endian u16: the bytes 0x03 0x01 give 259 entries.
    const uint32_t count = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    p += 2;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t imageSize;
        float position[3];
        uint32_t flags;
        // The 20-byte head holds the image size at offset 0, x, y and z at 4, and flags at 16.
        if (uint32_t(end - p) < kCubeMapEntryHeadSize) {
            LogPrintfA(2, "CubeMapImport(): entry %u runs past the chunk", i);
            return false;
        }
        MemCopy(&imageSize, p, 4);
        MemCopy(position, p + 4, sizeof(position));
        MemCopy(&flags, p + 16, 4);
        p += kCubeMapEntryHeadSize;
        // The size is compared with what remains instead of being added to p, so a huge value
        // cannot move the pointer past end.
        if (imageSize > uint32_t(end - p)) {
            LogPrintfA(2, "CubeMapImport(): image of entry %u runs past the chunk", i);
            return false;
        }
        HGrTextureCube texture = Decode(p, imageSize);
        p += imageSize;
        if (!texture) {
            LogPrintfA(2, "Failed to load cubeMap sample cube texture data.");
            // A bad image does not fail the import: the entry keeps its position with a white
            // cube, so lookups still find it.
            texture = GrBuildSolidCubeTexture(kCubeMapWhite, 0);
        }
        // Entries keep file order, which decides ties in CubeMapFindNearest and which entry
        // selector 1 looks at.
        record->entries.Add({position[0], position[1], position[2], texture, flags});
    }
    *cursor = p;
    return true;
}

static bool ReadEnd(const uint8_t** cursor, const uint8_t* end) {
    if (!MsChunkExpect(kMapFormStripped, cursor, end, kTagEnd, nullptr)) {
        LogPrintfA(2, "CubeMapImport(): no end");
        return false;
    }
    return true;
}

CubeMapRecord* CubeMapImport(uint32_t size, const uint8_t* data, const wchar_t*) {
    if (!data) {
        LogPrintfA(2, "CubeMapImport(): no data");
        return nullptr;
    }
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    CubeMapRecord* record = CubeMapCreate();
    // The steps share the cursor, so their order matters. A failure after some entries were added
    // destroys the record, which closes their textures.
    if (!ReadHeader(&cursor, end) || !ReadEntries(&cursor, end, record) || !ReadEnd(&cursor, end)) {
        CubeMapDestroy(record);
        return nullptr;
    }
    return record;
}

const CubeMapEntry* CubeMapFindNearest(const CubeMapRecord* record, const float position[3]) {
    ASSERT(record && position);
    const CubeMapEntry* nearest = nullptr;
    // best is read only once nearest is set, so its starting 0 never wins.
    float best = 0;
    for (const CubeMapEntry& entry : record->entries) {
        const float dx = entry.x - position[0];
        const float dy = entry.y - position[1];
        const float dz = entry.z - position[2];
        // Squared distance sorts the same way as true distance and needs no square root.
        const float distance = dx * dx + dy * dy + dz * dz;
        // Strict less-than keeps the first of equal distances.
        if (!nearest || distance < best) {
            nearest = &entry;
            best = distance;
        }
    }
    return nearest;
}

HGrTextureCube CubeMapGetEntryTexture(const CubeMapRecord* record, uint32_t selector) {
    ASSERT(record);
    // Only entry 0 is checked, so flags bit 0 on any later entry has no effect.
    if (selector != 1 || record->entries.Empty() || !(record->entries[0].flags & 1))
        return nullptr;
    // The caller gets its own handle, separate from the one the record keeps and CubeMapDestroy
    // closes.
    return HandleDuplicate(record->entries[0].texture);
}

static CubeMapRecord* Record(MapRecord* map) {
    return static_cast<CubeMapRecord*>(map->cubeMap);
}

uint32_t CubeMapKindCreate(const MapSize*, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(map && !map->cubeMap);
    map->cubeMap = CubeMapCreate();
    return 1;
}

void CubeMapKindDestroy(uint32_t form, MapRecord* map) {
    ASSERT(map && map->cubeMap && form == kMapFormBloated);
    CubeMapDestroy(Record(map));
    map->cubeMap = nullptr;
}

uint32_t CubeMapKindImport(uint32_t form, const wchar_t*, uint32_t, uint32_t, uint32_t size, const uint8_t* data,
                           const wchar_t* dependencies, MsProgress*, MapRecord* map) {
    // Expects no record yet. A malformed chunk leaves map->cubeMap null and returns 0.
    ASSERT(map && !map->cubeMap && form == kMapFormBloated);
    map->cubeMap = CubeMapImport(size, data, dependencies);
    return map->cubeMap ? 1 : 0;
}

// The map's forwarders.

static MapRecord* Need() {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    ASSERT(map && map->cubeMap);  // callers ask MapIsLoaded first
    return map;
}

HGrTextureCube MapGetCubeMap(const float position[3]) {
    CubeMapRecord* record = Record(Need());
    // The handle stays owned by the record; no duplicate is made here, unlike
    // MapGetCubeMapByIndex.
    if (const CubeMapEntry* nearest = CubeMapFindNearest(record, position))
        return nearest->texture;
    // Built on the first lookup in a map with no entries, reused after that, and closed by
    // CubeMapDestroy.
    if (!record->fallback)
        record->fallback = GrBuildSolidCubeTexture(kCubeMapGrey, 0);
    return record->fallback;
}

HGrTextureCube MapGetCubeMapByIndex(uint32_t selector) {
    auto* map = static_cast<MapRecord*>(PropGet(kPropSlotMap));
    // Unlike MapGetCubeMap, a missing map gives null instead of failing the assertion.
    if (!map)
        return nullptr;
    ASSERT(map->cubeMap);
    return CubeMapGetEntryTexture(Record(map), selector);
}
