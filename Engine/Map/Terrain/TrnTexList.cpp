#include "GrImage.h"
#include "Log.h"
#include "MapData.h"
#include "Str.h"
#include "TrnLocal.h"

// The texture list of a terrain: one record per distinct file name, shared
// between the positions that name it and kept in the name hash for as long
// as the terrain, so that a list change reloads nothing it already has.

constexpr uint32_t kMaxTextures = 63;

// ---- High-detail atlas --------------------------------------------------

TrnTexList::TrnTexList() { names.Init(HASH_OFFSET(TrnTexFile, link)); }

TrnTexList::~TrnTexList() {
    for (TrnTexAtlasSlot& slot : atlas.slots)
        GrImageFree(slot.image);
    for (TrnTexAtlasSlot& slot : atlas.retired)
        GrImageFree(slot.image);
    while (TrnTexFile* record = names.First())
        TrnTexFileDestroy(record);
    if (atlas.texture)
        HandleClose(atlas.texture);
}

static void Advance(TrnTexAtlas* atlas) {
    ASSERT(atlas->column < atlas->columns && atlas->row < atlas->rows);
    ++atlas->column;
    atlas->u += 1.0f / float(atlas->columns);
    if (atlas->column == atlas->columns) {
        atlas->column = 0;
        atlas->u = 0;
        ++atlas->row;
        atlas->v += 1.0f / float(atlas->rows);
    }
}

void TrnTexBlendHiCreate(TrnTexAtlas* atlas, uint32_t n) {
    ASSERT(atlas && n <= kMaxTextures);
    // What the old slots hold stays with their records for a later add.
    for (TrnTexAtlasSlot& slot : atlas->slots)
        if (slot.image)
            atlas->retired.Add(slot);
    atlas->slots.Clear();
    if (atlas->texture) {
        HandleClose(atlas->texture);
        atlas->texture = nullptr;
    }
    uint32_t s = 0;
    while ((1u << s) < n + 1)
        ++s;
    atlas->textures = n;
    atlas->columns = 1u << (s - s / 2);
    atlas->rows = 1u << (s / 2);
    atlas->column = atlas->row = 0;
    atlas->u = atlas->v = 0;
    atlas->blank[0] = atlas->u;
    atlas->blank[1] = atlas->v;
    // Slots of 256 texels in quadrants of 128, one pattern each, kept 8.5
    // texels in from the quadrant's edges so that filtering stays inside.
    atlas->texel[0] = 1.0f / (256.0f * float(atlas->columns));
    atlas->texel[1] = 1.0f / (256.0f * float(atlas->rows));
    static const float kOffsets[4][2] = {{8.5f, 8.5f}, {136.5f, 8.5f}, {8.5f, 136.5f}, {136.5f, 136.5f}};
    for (uint32_t p = 0; p < 4; ++p)
        for (uint32_t k = 0; k < 2; ++k)
            atlas->patterns[p][k] = kOffsets[p][k] * atlas->texel[k];
    atlas->span[0] = 111.0f * atlas->texel[0];
    atlas->span[1] = 111.0f * atlas->texel[1];
    Advance(atlas);
}

void TrnTexLayerCoords(const TrnTexList* list, const uint32_t entries[3], float uv[4][3][2]) {
    ASSERT(list && entries && uv);
    const TrnTexAtlas& atlas = list->atlas;
    for (uint32_t layer = 0; layer < 3; ++layer) {
        const uint32_t e = entries[layer];
        const uint32_t slot = e & 0xFFFF, pattern = (e >> 16) & 0x7FFF;
        float u, v, du, dv;
        // A position beyond the list (surface indices come from the map
        // file) draws as no layer.
        if (e >= kTrnNoLayer || slot >= list->records.Count() || pattern > 3) {
            u = atlas.blank[0] + 0.5f / float(atlas.columns);
            v = atlas.blank[1] + 0.5f / float(atlas.rows);
            du = atlas.texel[0];
            dv = atlas.texel[1];
        } else {
            const TrnTexFile* record = list->records[slot];
            u = record->origin[0] + atlas.patterns[pattern][0];
            v = record->origin[1] + atlas.patterns[pattern][1];
            du = atlas.span[0];
            dv = atlas.span[1];
        }
        float corners[4][2] = {{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
        const bool mirrored = e < kTrnNoLayer && (e & 0x80000000u);
        for (uint32_t k = 0; k < 4; ++k) {
            // Half a turn: NW takes SE's point, NE SW's.
            const float* c = corners[mirrored ? 3 - k : k];
            uv[k][layer][0] = c[0];
            uv[k][layer][1] = c[1];
        }
    }
}

void TrnTexBlendHiAddTexture(TrnTexAtlas* atlas, TrnTexFile* record) {
    ASSERT(atlas && record);
    record->origin[0] = atlas->u;
    record->origin[1] = atlas->v;
    ImgBuffer image = record->full;
    record->full = nullptr;
    if (!image) {
        // A record of an earlier list gave its image to the atlas then.
        for (uint32_t k = 0; k < atlas->retired.Count(); ++k)
            if (atlas->retired[k].record == record) {
                image = atlas->retired[k].image;
                atlas->retired.RemoveAt(k);
                break;
            }
    }
    atlas->slots.Add({record, image});
    Advance(atlas);
}

// ---- Texture list -------------------------------------------------------

static TrnTexFile* FindByName(const TrnTexList* list, const wchar_t* name) {
    return list->names.Find(StrHashNoCaseW(name),
                            [&](const TrnTexFile* r) { return StrCompareNoCaseW(r->name, name) == 0; });
}

static void Enter(TrnTexList* list, TrnTexFile* record) {
    list->names.Insert(record, StrHashNoCaseW(record->name));
    record->hash = &list->names;
}

// Entries of the opening pass: a record to reuse, or a file to make one
// from (file null when it could not be opened: the record is the solid
// substitute), or the position of an earlier equal name.
struct Opened {
    TrnTexFile* record;
    HFile file;
    bool writable;
    uint32_t same;  // index of the first equal name, or itself
};

static HFile OpenForBloat(const wchar_t* name, bool* writable) {
    *writable = false;
    HFile file = FileOpen(name, kFileRead, nullptr);
    if (!file)
        return nullptr;
    // A file in the plain form is rewritten once: ask for write access
    // too, but never of an archive opened for reading only.
    if (FileNameToId(name) && !FileArchiveCanWrite(nullptr))
        return file;
    if (HFile both = FileOpen(name, kFileRead | kFileWrite, nullptr)) {
        HandleClose(file);
        *writable = true;
        return both;
    }
    return file;
}

void TrnSetTextures(TrnTerrain* terrain, uint32_t count, const wchar_t* const* names) {
    ASSERT(terrain && (names || !count));
    TrnTexState& tex = terrain->tex;
    TrnTexList& list = tex.list;
    if (count > kMaxTextures) {
        // The names come from the map file.
        LogPrintfA(2, "TrnSetTextures(): %u textures, only the first %u are used", count, kMaxTextures);
        count = kMaxTextures;
    }
    tex.textureNames.Clear();
    for (uint32_t k = 0; k < count; ++k) {
        ASSERT(names[k]);
        tex.textureNames.AddRange(names[k], StrLenW(names[k]) + 1);
    }
    tex.textureCount = count;

    Array<Opened> opened(16);
    for (uint32_t k = 0; k < count; ++k) {
        Opened o = {nullptr, nullptr, false, k};
        for (uint32_t e = 0; e < k; ++e)
            if (StrCompareNoCaseW(names[e], names[k]) == 0) {
                o.same = e;
                break;
            }
        if (o.same == k) {
            o.record = FindByName(&list, names[k]);
            if (!o.record)
                o.file = OpenForBloat(names[k], &o.writable);
        }
        opened.Add(o);
    }

    const uint32_t entries = count ? count : 1;
    list.records.Clear();
    list.records.Grow(entries);
    list.colours.Clear();
    list.colours.Grow(entries);
    TrnTexBlendHiCreate(&list.atlas, entries);
    if (!count) {
        TrnTexFile* solid = FindByName(&list, L"SolidWhite");
        if (!solid) {
            solid = TrnTexFileCreateSolid();
            Enter(&list, solid);
        }
        list.records[0] = solid;
        TrnTexBlendHiAddTexture(&list.atlas, solid);
        list.colours[0] = solid->meanColour;
    }
    for (uint32_t k = 0; k < count; ++k) {
        Opened& o = opened[k];
        TrnTexFile* record = o.same != k ? list.records[o.same] : o.record;
        if (!record) {
            record = TrnTexFileCreate(names[k], o.file, o.writable);
            Enter(&list, record);
        }
        list.records[k] = record;
        TrnTexBlendHiAddTexture(&list.atlas, record);
        list.colours[k] = record->meanColour;
    }
    for (Opened& o : opened)
        if (o.file)
            HandleClose(o.file);
}

const uint16_t* TrnGetTextureColours(const TrnTerrain* terrain, uint32_t* count) {
    ASSERT(terrain && count && terrain->context != kMapContextServer);
    *count = terrain->tex.list.colours.Count();
    return terrain->tex.list.colours.Data();
}
