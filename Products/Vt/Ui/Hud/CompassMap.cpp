/*
 * Keeps the compass's minimap disc and its compass rose. On its first Update the minimap allocates
 * a 128 x 128 DXT1 buffer and reads the map rectangle. On each Update it works out the texel
 * window around the centre, snapped to 32-texel steps. When that window leaves the loaded one, it
 * refills only the strips that were not loaded and builds a new texture from the whole buffer.
 * Fill takes texels from the map's own minimap picture, from the world's tiles through a
 * four-entry cache, or from the default picture or block. The rose is a quad with three textures,
 * and two of them turn through texture transform 0.
 */
#include "CompassLocal.h"
#include "ConstMission.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "Mem.h"
#include <algorithm>
#include <cstring>

namespace {

// 128 texels times 96 units is 12288 world units, and the compass shows 9000 of them across. The
// snapped window (at most 95 whole texels, rounded out to 32) is never wider than 128, so blocks
// wrapped by BlockAt never overlap.
constexpr float kTexel = 96.0f;  // world units per minimap texel
constexpr int32_t kStep = 32;    // the loaded window moves in steps of 32 texels
constexpr uint32_t kBlockBytes = 8;
constexpr uint32_t kDefaultImage = 0x23C1;
constexpr uint32_t kMaterialFlags = 992;
constexpr uint32_t kContentLayerMap = 4, kContentLayerRose = 5;
const uint32_t kRoseTextures[3] = {0x22EA8, 0x22EA7, 0x22EA9};

// Zero counts as not a power of two.
bool PowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// An image narrower than 4 texels still takes one block per row; the 1 x 1 default gives 1.
uint32_t Blocks(uint32_t texels) { return texels < 4 ? 1 : texels / 4; }

// Rounds towards minus infinity for positive b: FloorDiv(-1, 32) is -1, where -1 / 32 is 0.
// Mod(-1, 512) is 511.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int32_t Mod(int32_t a, int32_t b) { return ((a % b) + b) % b; }

// Positions come from the servers: keep their texel values in the range the
// integer conversions take.
int32_t FloorTexel(float v) { return int32_t(std::floor(std::clamp(v, -1.0e6f, 1.0e6f))); }
int32_t CeilTexel(float v) { return int32_t(std::ceil(std::clamp(v, -1.0e6f, 1.0e6f))); }

// An id past the table's count gives null, which callers treat as no map.
const ConstMission::CMap* CurrentMap() {
    uint32_t id = CompassGetServices()->mapId();
    return id < ConstMissionTable().Count() ? ConstMissionGet(id) : nullptr;
}

// The map's own minimap picture, 0 for the world's tiles.
uint32_t OwnMinimap(const ConstMission::CMap* map) { return map ? map->words28[0] : 0; }

// Reads a picture and makes it DXT1; null when the file gives none.
ImgBuffer ReadDxt1(const wchar_t* name, ImgSize* size) {
    ImgBuffer image = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    if (!CompassGetServices()->readImage(name, &image, &format, size) || !image)
        return nullptr;
    if (format == IMG_FORMAT_DXT1)
        return image;
    // The unconverted image is freed, and only the DXT1 copy goes to the caller.
    LogPrintfA(1, "Converting world minimap texture to DXT1.\n");
    ImgBuffer converted = GrImageAlloc(IMG_FORMAT_DXT1, *size, 1, nullptr);
    GrImageBlt(converted, nullptr, IMG_FORMAT_DXT1, image, nullptr, format, *size, 1, 0);
    GrImageFree(image);
    return converted;
}

// Loads identity into the texture slot, multiplies by the three rows, then scales. Each of the
// first two rows is an x coefficient, a y coefficient and an offset. Callers copy the result into
// a model's texture-transform slot.
void LoadRows(float r0x, float r0y, float r0w, float r1x, float r1y, float r1w, float scale) {
    const float r0[4] = {r0x, r0y, 0, r0w}, r1[4] = {r1x, r1y, 0, r1w}, r2[4] = {0, 0, 1, 0};
    GrTransformIdentity(kGrTransformTexture);
    GrTransformMultiply(kGrTransformTexture, r0, r1, r2);
    GrTransformScale(kGrTransformTexture, scale);
}

// Gives a built model the frame content's tag and layer; a null model fails the assertion.
HGrModel Tagged(HGrModel model) {
    ASSERT(model);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    return model;
}

}  // namespace

// ---- The minimap -------------------------------------------------------------

CCompassMap::CCompassMap(const FrRect& r) {
    // An empty entry looks like tile (-1, -1). Tile returns null for negative tiles in any case,
    // so a hit on it gives the right answer.
    for (TileEntry& t : tiles)
        t = {-1, -1, nullptr, {0, 0}, 0};
    const ConstMission::CMap* map = CurrentMap();
    // World 9 is used when the map id has no record.
    world = map ? map->world : 9;
    wchar_t name[4];
    FileIdToName(kDefaultImage, name);
    ImgSize size{};
    ImgBuffer image = ReadDxt1(name, &size);
    // The default picture is kept only when both sides are powers of two. Otherwise it is freed,
    // and the single block in defaultBlock fills instead.
    if (image && PowerOfTwo(size.width) && PowerOfTwo(size.height)) {
        defaultImage = image;
        defaultSize = size;
    } else if (image) {
        GrImageFree(image);
    }
    // Until the first Update sets the map texture, the 16-sided disc is plain opaque black.
    HGrMaterial black = GrBuildSolidMaterial(0xFF000000u, kMaterialFlags, 0);
    disc = Tagged(CompassBuildDisc(16, kCompassDisc, black));
    HandleClose(black);
    SetRect(r);
}

CCompassMap::~CCompassMap() {
    HandleClose(disc);
    MemFree(buffer);
    if (defaultImage)
        GrImageFree(defaultImage);
    if (ownImage)
        GrImageFree(ownImage);
    for (TileEntry& t : tiles)
        if (t.image)
            GrImageFree(t.image);
}

void CCompassMap::SetRect(const FrRect& r) {
    rect = r;
    // Puts the disc at the rectangle's centre and scales it by the shorter side. A 200 x 160
    // rectangle gives a radius of 0.40625 * 160 = 65.
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {(r.x0 + r.x1) * 0.5f, (r.y0 + r.y1) * 0.5f, 0});
    CompassScaleFlat(std::min(r.x1 - r.x0, r.y1 - r.y0));
    GrModelSetTransform(disc, 0);
}

void CCompassMap::AddContent(HFrame frame, uint32_t layers) { CompassAddModel(frame, layers, disc, kContentLayerMap); }

void CCompassMap::Update(const float centre[2], const float rotation[2]) {
    // The buffer is 128 * 128 / 16 blocks of 8 bytes, or 8192 bytes. The map rectangle is read
    // only here, once per buffer.
    if (!buffer) {
        buffer = static_cast<uint8_t*>(MemAlloc(kSize * kSize / 16 * kBlockBytes, 2, __FILE__, __LINE__));
        CompassGetServices()->mapRect(mapRect);
        float w = (mapRect[2] - mapRect[0]) / kTexel, h = (mapRect[3] - mapRect[1]) / kTexel;
        // The map rectangle is the map file's: one of no size or past the
        // range of texel numbers shows no map.
        if (!(w >= 0 && h >= 0 && w < 1.0e6f && h < 1.0e6f)) {
            LogPrintfA(2, "CCompassMap::Update(): the map rectangle (%g, %g, %g, %g) has no texel size; no map shown",
                       mapRect[0], mapRect[1], mapRect[2], mapRect[3]);
            w = h = 0;
        }
        mapTexels[2] = int32_t(MathRoundU(w)), mapTexels[3] = int32_t(MathRoundU(h));
    }
    // The centre in texel units from the map's left and top edges. y is flipped because texel rows
    // grow downwards from the top.
    float cx = centre[0] - mapRect[0], cy = mapRect[3] - centre[1];
    // Example: cx = 10000 gives floor(5500 / 96) = 57, snapped down to 32, and ceil(14500 / 96) =
    // 152, snapped up to 160: columns [32, 160).
    int32_t want[4] = {
        FloorDiv(FloorTexel((cx - kCompassRange) / kTexel), kStep) * kStep,
        FloorDiv(FloorTexel((cy - kCompassRange) / kTexel), kStep) * kStep,
        -FloorDiv(-CeilTexel((cx + kCompassRange) / kTexel), kStep) * kStep,
        -FloorDiv(-CeilTexel((cy + kCompassRange) / kTexel), kStep) * kStep,
    };
    // loaded starts as all zeros. No non-empty window fits inside that, so the first Update always
    // fills.
    bool inside = want[0] >= loaded[0] && want[1] >= loaded[1] && want[2] <= loaded[2] && want[3] <= loaded[3];
    if (!inside) {
        ++updates;
        // lap is the loaded window clipped into want. When the two are disjoint it shrinks to an
        // edge of want, and the whole window is filled as one strip.
        int32_t lap[4];
        for (int axis = 0; axis < 2; ++axis) {
            int32_t lo = want[axis], hi = want[axis + 2];
            lap[axis] = std::max(lo, std::min(hi, loaded[axis]));
            lap[axis + 2] = std::max(lo, std::min(hi, loaded[axis + 2]));
        }
        // The strips above and below the overlap span the full width, and the side strips cover
        // only the overlap's rows, so each new texel is filled once. Example: loaded columns [0,
        // 128) and wanted [32, 160) fill only [128, 160), which BlockAt wraps onto columns 0-31.
        if (lap[1] > want[1])
            Fill(want[0], want[1], want[2], lap[1]);
        if (want[3] > lap[3])
            Fill(want[0], lap[3], want[2], want[3]);
        if (lap[3] > lap[1]) {
            if (lap[0] > want[0])
                Fill(want[0], lap[1], lap[0], lap[3]);
            if (want[2] > lap[2])
                Fill(lap[2], lap[1], want[2], lap[3]);
        }
        memcpy(loaded, want, sizeof loaded);
        uint8_t* levels[1] = {buffer};
        // The whole 8 KB buffer is uploaded each time the window moves; texturesMade counts these
        // uploads.
        HGrTexture texture = GrTextureCreate(levels, IMG_FORMAT_DXT1, {kSize, kSize}, 1, 16);
        const uint32_t op = 0, stageFlags = 3584;
        const int32_t transform = 0;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, &transform, kMaterialFlags, 0);
        GrModelSetMaterial(disc, 0, material);
        HandleClose(texture);
        HandleClose(material);
        ++texturesMade;
    }
    // The centre's place in the repeating texture; a rim point at angle a
    // shows the world 4500 units away in the turned direction.
    float span = float(kSize) * kTexel;
    LoadRows(rotation[1], rotation[0], cx / span, rotation[0], -rotation[1], cy / span, kCompassRange / span);
    GrModelSetTextureTransform(disc, 0);
}

void CCompassMap::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT(!(x0 & 3) && !(y0 & 3) && !(x1 & 3) && !(y1 & 3));
    // Clips the request to the map's texels [0, W) x [0, H); a request wholly outside gets only
    // the default.
    int32_t c[4] = {std::max(x0, 0), std::max(y0, 0), std::min(x1, mapTexels[2]), std::min(y1, mapTexels[3])};
    if (c[0] >= c[2] || c[1] >= c[3]) {
        FillDefault(x0, y0, x1, y1);
        return;
    }
    // A map whose size is not a whole number of 4-texel blocks: its last
    // partial block is taken whole, as far as the rectangle goes.
    if ((c[2] & 3) || (c[3] & 3)) {
        if (!unalignedLogged)
            LogPrintfA(2, "CCompassMap::Update(): the map's %d x %d texels are not whole 4-texel blocks; "
                          "its edge is drawn in whole blocks",
                       mapTexels[2], mapTexels[3]);
        unalignedLogged = true;
        // Example: W = 150 rounds c[2] up to 152 (but no further than x1), so the last partial
        // block column is copied whole.
        c[2] = std::min(x1, (c[2] + 3) & ~3);
        c[3] = std::min(y1, (c[3] + 3) & ~3);
    }
    const ConstMission::CMap* map = CurrentMap();
    uint32_t own = OwnMinimap(map);
    if (own) {
        // A read that fails leaves ownImage null, so the next Fill reads again. A picture that was
        // read stays for the object's life.
        if (!ownImage) {
            wchar_t name[4];
            FileIdToName(own, name);
            ownImage = ReadDxt1(name, &ownSize);
            // Sides must be at least 4 and multiples of 4, because FillFromImage copies whole
            // blocks and wraps at the image's size.
            if (ownImage && (ownSize.width < 4 || ownSize.height < 4 || (ownSize.width | ownSize.height) & 3)) {
                LogPrintfA(2, "CCompassMap::Update(): minimap picture %u is %u x %u, not whole blocks; not shown",
                           own, ownSize.width, ownSize.height);
                GrImageFree(ownImage);
                ownImage = nullptr;
            }
        }
        if (ownImage)
            FillFromImage(ownImage, ownSize, c[0], c[1], c[2], c[3], 0, 0);
        else
            FillDefault(c[0], c[1], c[2], c[3]);
    } else {
        // An explorable or mission map takes the record's altRect, an outpost or town its rect. A
        // place of zero width means the world has no minimap there.
        const uint32_t* place = map ? (CompassGetServices()->missionMap() ? map->altRect : map->rect) : nullptr;
        if (!place || place[0] == place[2])
            FillDefault(c[0], c[1], c[2], c[3]);
        else
            FillFromWorld(place, c[0], c[1], c[2], c[3]);
    }
    // The parts of the request outside the map get the default. The left and right pieces cover
    // only the clipped rows, because the top and bottom pieces already take the corners.
    if (c[1] > y0)
        FillDefault(x0, y0, x1, c[1]);
    if (y1 > c[3])
        FillDefault(x0, c[3], x1, y1);
    if (c[0] > x0)
        FillDefault(x0, c[1], c[0], c[3]);
    if (x1 > c[2])
        FillDefault(c[2], c[1], x1, c[3]);
}

void CCompassMap::FillDefault(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT(x1 > x0 && y1 > y0);
    if (!defaultImage) {
        for (int32_t r = y0; r < y1; r += 4)
            for (int32_t c = x0; c < x1; c += 4)
                memcpy(BlockAt(c, r), defaultBlock, kBlockBytes);
        return;
    }
    FillFromImage(defaultImage, defaultSize, x0, y0, x1, y1, 0, 0);
}

// Texel rows and columns are wrapped separately by the image's height and width, then divided by 4
// to find the source block. For a 512-wide image, rowBlocks is 128.
void CCompassMap::FillFromImage(ImgBuffer image, ImgSize size, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int32_t dx, int32_t dy) {
    ASSERT(!(x0 & 3) && !(y0 & 3) && !(x1 & 3) && !(y1 & 3));
    const uint32_t rowBlocks = Blocks(size.width);
    for (int32_t r = y0; r < y1; r += 4) {
        uint32_t by = uint32_t(Mod(r + dy, int32_t(size.height))) / 4;
        for (int32_t c = x0; c < x1; c += 4) {
            uint32_t bx = uint32_t(Mod(c + dx, int32_t(size.width))) / 4;
            memcpy(BlockAt(c, r), image[0] + (by * rowBlocks + bx) * kBlockBytes, kBlockBytes);
        }
    }
}

void CCompassMap::FillFromWorld(const uint32_t place[4], int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t left = int32_t(place[0]), top = int32_t(place[1]), edge = int32_t(kTile);
    // Places are compiled-in constant records, cut on whole 4-texel blocks.
    ASSERT(!(left & 3) && !(top & 3));
    // Cuts the rectangle where the world's 512-texel tiles meet, in world-minimap texels (window
    // texel plus place). Example: left = 1000 makes the first slice columns [0, 24), from tile
    // column 1; the next slice starts at world texel 1024, in tile column 2.
    for (int32_t r = y0; r < y1;) {
        int32_t wy = r + top;
        int32_t rEnd = std::min(y1, r + (edge - Mod(wy, edge)));
        for (int32_t c = x0; c < x1;) {
            int32_t wx = c + left;
            int32_t cEnd = std::min(x1, c + (edge - Mod(wx, edge)));
            ImgBuffer tile = Tile(FloorDiv(wx, edge), FloorDiv(wy, edge));
            // Slices start where the world's 512-texel tiles are cut; the
            // window's own ends may still be unaligned (a map whose size is
            // not whole blocks): round them out.
            int32_t px0 = c & ~3, py0 = r & ~3, px1 = (cEnd + 3) & ~3, py1 = (rEnd + 3) & ~3;
            if (tile)
                FillFromImage(tile, tileSize, px0, py0, px1, py1, left, top);
            else
                FillDefault(px0, py0, px1, py1);
            c = cEnd;
        }
        r = rEnd;
    }
}

// The stamp is the updates count when the tile was loaded, and a hit does not renew it. The entry
// evicted is the one loaded earliest, or the first of equal stamps.
ImgBuffer CCompassMap::Tile(int32_t column, int32_t row) {
    TileEntry* oldest = &tiles[0];
    for (TileEntry& t : tiles) {
        if (t.column == column && t.row == row)
            return t.image;
        if (t.stamp < oldest->stamp)
            oldest = &t;
    }
    TileEntry& t = *oldest;
    if (t.image)
        GrImageFree(t.image);
    // The key is written before loading, so a missing, unreadable or wrongly sized tile is cached
    // as null and is not asked for again while it stays in the cache.
    t = {column, row, nullptr, {0, 0}, updates};
    if (column < 0 || row < 0)
        return nullptr;
    const wchar_t* name = CompassGetServices()->worldTile(world, uint32_t(column), uint32_t(row));
    if (!name)
        return nullptr;
    t.image = ReadDxt1(name, &t.size);
    if (t.image && (t.size.width != kTile || t.size.height != kTile)) {
        LogPrintfA(2, "CCompassMap::Update(): world tile %d, %d is %u x %u, not %u x %u; not shown", column, row,
                   t.size.width, t.size.height, kTile, kTile);
        GrImageFree(t.image);
        t.image = nullptr;
    }
    return t.image;
}

// ---- The compass rose ----------------------------------------------------------

CCompassModel::CCompassModel(const FrRect& r) {
    HGrTexture textures[3];
    for (uint32_t i = 0; i < 3; ++i) {
        wchar_t name[4];
        FileIdToName(kRoseTextures[i], name);
        textures[i] = GrTextureLoad(name, 16);
    }
    // The turning and the fixed texture are blended over what lies below by
    // their own alpha; the third doubles the product with what lies below
    // (its art is neutral where it is mid-grey), through the texture
    // transforms (stage flag 0x800).
    const uint32_t ops[3] = {7, 7, 14}, stageFlags[3] = {0x980, 0x980, 0x100980};
    // Textures 0 and 2 take the turning transform 0, texture 1 the fixed 1.
    const int32_t transforms[3] = {0, 1, 0};
    HGrMaterial material = GrMaterialCreate(3, textures, ops, stageFlags, nullptr, transforms, kMaterialFlags, 15);
    for (HGrTexture t : textures)
        HandleClose(t);
    // Mode 0 gives the quad texture coordinates from -1 to 1.
    model = Tagged(CompassBuildQuad(0, 0, 1, 1, 0, material));
    HandleClose(material);
    // Slot 1 gets the same transform Update gives for rotation (0, 1). Texture 1 therefore stays
    // as texture 0 looks at north.
    LoadRows(1, 0, 0.5f, 0, -1, 0.5f, 0.5f);
    GrModelSetTextureTransform(model, 1);
    const float north[2] = {0, 1};
    Update(north);
    SetRect(r);
}

CCompassModel::~CCompassModel() { HandleClose(model); }

// The quad spans the rectangle's width both ways from its top-left corner; the rectangle's height
// is not used.
void CCompassModel::SetRect(const FrRect& r) {
    rect = r;
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {r.x0, r.y0, 0});
    CompassScaleFlat(r.x1 - r.x0);
    GrModelSetTransform(model, 0);
}

void CCompassModel::AddContent(HFrame frame, uint32_t layers) {
    CompassAddModel(frame, layers, model, kContentLayerRose);
}

void CCompassModel::Update(const float rotation[2]) {
    // Only slot 0 is rewritten, so textures 0 and 2 turn while texture 1 keeps the north
    // transform.
    LoadRows(rotation[1], rotation[0], 0.5f, rotation[0], -rotation[1], 0.5f, 0.5f);
    GrModelSetTextureTransform(model, 0);
}
