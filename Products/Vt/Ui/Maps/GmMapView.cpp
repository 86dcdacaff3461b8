/*
 * Draws one world's map view from layered models: a level-1 backdrop grid and a level-2 grid whose
 * alpha carries the explored area, the 512-unit detail tiles from the tile cache, frontier models,
 * an overlay, optional scrolling decorations, a trail of footprint dots, two quest markers and a
 * shading frame. Create builds everything and must come before Update, Draw and DrawMarker, which
 * assert it; Destroy releases it all and may be called again. Update advances the view's own
 * clock, streams the visible tiles and animates the decorations. Draw fills a render list in
 * groups and renders each group with its own call. World-map y grows downward, so every model
 * position uses the negated map y.
 */
#include "GmMapView.h"
#include "GmMapHelpers.h"
#include "AvFoot.h"
#include "ConstMission.h"
#include "ConstWorld.h"
#include "EdError.h"
#include "File.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrDyn.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "Map.h"
#include "MsCli.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kMaterialFlags = 0x3E0;
// Vertices of this format are PlainVertex below: x, y, z, then u, v.
constexpr uint32_t kPlainFormat = 0x101;  // position and one texture pair
constexpr float kTileUnits = 512;
// Game positions are 96 times finer than world-map units: 960 game units move a point 10 map
// units.
constexpr float kGameUnitsPerUnit = 96;
// One trail cell is 1152 / 96 = 12 world-map units wide.
constexpr float kTrailCell = 1152;  // game units
constexpr float kTrailDot = 8;      // world-map units
// A detail tile of 512 units holds 16 explored cells and level 2 spends four texels on each, so
// one level-2 texel covers 8 world-map units and one 4 × 4 DXT3 block covers exactly one cell.
constexpr uint32_t kLevel2TexelsPerCell = 4;
constexpr uint32_t kLayerTop = 6;
constexpr float kMarkerSize = 24;
constexpr float kMarkerFadeRange = 36;
constexpr float kSpinPerSecond = 0.3926991f;  // π/8
constexpr float kTwoPi = 6.2831855f;
constexpr uint32_t kMapFlagNoTrail = 0x40000;
constexpr float kNoPosition = kMapNoPosition;

constexpr uint32_t kFileDecorationA0 = 78881, kFileDecorationA1 = 78880, kFileDecorationB = 72304;
constexpr uint32_t kFileOverlay = 72168, kFileTrail = 66630, kFileMarkers = 111829;

struct PlainVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(PlainVertex) == 20);

// A coordinate equal to kNoPosition marks a marker or anchor as unset.
bool Set(float v) { return v != kNoPosition; }

// Maps 0 to 1 onto 0 to 255, rounding down: 1.0 gives 255 and 0.5 gives 127; values outside the
// range are clamped first.
uint32_t Byte(float v) {
    v = std::clamp(v, 0.0f, 1.0f);
    return uint32_t(std::floor(v * 255));
}
// Alpha goes in the top byte over white, so White(128) is 0x80FFFFFF.
uint32_t White(uint32_t alpha) { return alpha << 24 | 0xFFFFFF; }
// Repeats c in all four bytes, alpha included: Grey(0x80) is 0x80808080.
uint32_t Grey(uint32_t c) { return c << 24 | c << 16 | c << 8 | c; }

HGrTexture LoadTexture(uint32_t fileId, uint32_t flags) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return GrTextureLoad(name, flags);
}

// One-texture material with its stage-0 texture transform when the stage
// settings ask for one.
HGrMaterial OneTexture(HGrTexture texture, uint32_t op, uint32_t stageFlags, uint32_t sortOrder) {
    const int32_t transform = 0;
    return GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, &transform, kMaterialFlags, sortOrder);
}

// Gives the model the identity world transform so it draws in world-map coordinates; the model
// must not be null.
HGrModel FreshTransform(HGrModel model) {
    ASSERT(model);
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    return model;
}

// Corners come in the order top left, top right, bottom left, bottom right; the indices make the
// two triangles 0-3-2 and 0-1-3.
HHandle QuadGeoset(const PlainVertex corners[4]) {
    PlainVertex v[4];
    memcpy(v, corners, sizeof v);
    uint16_t indices[6] = {0, 3, 2, 0, 1, 3};
    return GrGeosetCreate(4, kPlainFormat, v, 6, indices, 0);
}

// The whole world as one quad, texels kept square.
HGrModel WorldQuad(uint32_t cols0, uint32_t rows0, HGrMaterial material) {
    // u runs 0 to 1 across the width, and v stops at rows / cols so a texel covers the same
    // distance both ways: cols0 = 4 and rows0 = 2 give a 2048 × 1024 quad with v up to 0.5.
    const float w = float(cols0) * kTileUnits, h = float(rows0) * kTileUnits, v = float(rows0) / float(cols0);
    const PlainVertex corners[4] = {{0, 0, 0, 0, 0}, {w, 0, 0, 1, 0}, {0, -h, 0, 0, v}, {w, -h, 0, 1, v}};
    HHandle geoset = QuadGeoset(corners);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return FreshTransform(model);
}

}  // namespace

// One quad per cell, from the top left corner along rows and down; with
// overlap the texel centres of neighbouring textures meet at the edges.
HGrModel GmMapGridQuadModel(const float rect[4], uint32_t n, uint32_t m, uint32_t w, uint32_t h, uint32_t overlap,
                       const HGrMaterial* materials) {
    // u is the world distance per texel when n textures of w texels fill the rect. Each quad is
    // only w − overlap texels wide, and its texture coordinates run between the outer texel
    // centres. Example: a rect 1024 wide, n = 4, w = 256 and overlap 1 give u = 1 and quads 255
    // wide, which together cover 1020.
    const float u = (rect[2] - rect[0]) / float(n * w);
    const float qw = u * float(w - overlap), qh = u * float(h - overlap);
    const float s0 = 0.5f / float(w), s1 = 1 - 0.5f / float(w), t0 = 0.5f / float(h), t1 = 1 - 0.5f / float(h);
    Array<HHandle> geosets(16);
    for (uint32_t j = 0; j < m; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            // Quads grow rightward from rect[0] and downward from the top edge rect[3], one row of
            // n at a time, so material i × n + j belongs to column j of row i.
            const float x = rect[0] + qw * float(i), y = rect[3] - qh * float(j);
            const PlainVertex corners[4] = {
                {x, y, 0, s0, t0}, {x + qw, y, 0, s1, t0}, {x, y - qh, 0, s0, t1}, {x + qw, y - qh, 0, s1, t1}};
            geosets.Add(QuadGeoset(corners));
        }
    HGrModel model = GrModelCreate(n * m, geosets.Data(), materials, nullptr, nullptr);
    for (HHandle g : geosets)
        HandleClose(g);
    return FreshTransform(model);
}

namespace {

// Order matters: the texture transform is translated first and then scaled, and the result is
// copied into the model's given stage.
void TextureTransform(HGrModel model, uint32_t stage, float tx, float ty, float scale) {
    GrTransformIdentity(kGrTransformTexture);
    GrTransformTranslate(kGrTransformTexture, {tx, ty, 0});
    GrTransformScale(kGrTransformTexture, scale);
    GrModelSetTextureTransform(model, stage);
}

}  // namespace

// ---- Coordinates -----------------------------------------------------------------

void GmMapGamePosToWorld(const uint32_t mapRect[4], const float game[2], float out[2]) {
    // Falls back to the map rectangle's top-left corner when that rectangle is empty or no map is
    // loaded.
    if (mapRect[0] < mapRect[2] && mapRect[1] < mapRect[3] && MapIsLoaded()) {
        float g[4] = {};
        MapGetRect(g);
        // Shifts from the map's game origin to its place on the world map; y is measured down from
        // the game rect's top edge g[3], because world-map y grows downward.
        out[0] = float(mapRect[0]) + (game[0] - g[0]) / kGameUnitsPerUnit;
        out[1] = float(mapRect[1]) + (g[3] - game[1]) / kGameUnitsPerUnit;
        return;
    }
    out[0] = float(mapRect[0]);
    out[1] = float(mapRect[1]);
}

void GmMapGetMapAnchor(const float worldRect[4], uint32_t map, float out[2]) {
    // Both outputs stay kNoPosition when the map is unknown, the world rectangle is empty, the map
    // belongs to another world, or it has neither a table anchor nor a rectangle on the world.
    out[0] = out[1] = kNoPosition;
    if (map == kMapNone || map >= ConstMissionTable().Count() || worldRect[2] <= worldRect[0] ||
        worldRect[3] <= worldRect[1])
        return;
    const ConstMission::CMap* r = ConstMissionGet(map);
    if (r->world != MsCliGetMapWord1())
        return;
    if (r->worldX || r->worldY) {
        out[0] = float(r->worldX);
        // Anchors given in the table are used as they are, with y lifted by 35 units.
        out[1] = float(r->worldY) - 35;
        return;
    }
    uint32_t rect[4];
    MapRectOnWorld(map, rect);
    if (rect[0] | rect[1] | rect[2] | rect[3]) {
        // Without a table anchor, the centre of the map's rectangle on the world is used; an
        // all-zero rectangle leaves the outputs unset.
        out[0] = float((rect[0] + rect[2]) / 2);
        out[1] = float((rect[1] + rect[3]) / 2);
    }
}

uint32_t GmMapIsTrailShown(uint32_t mapKind, uint32_t mapFlags) {
    // Returns 1 only for a nonzero map kind whose flags lack the no-trail bit.
    return mapKind != 0 && !(mapFlags & kMapFlagNoTrail) ? 1 : 0;
}

// ---- Creation --------------------------------------------------------------------

void GmMapView::Create(uint32_t world, bool decorations) {
    ASSERT(!m_created);
    m_created = true;
    m_world = world;
    m_decorations = decorations;
    m_tiles.Init(world);
    // The tile cache and the frontier are set up before anything else reads the world row.
    MapFrontierCreate(&m_frontier, world);
    m_quest = -1;
    for (GmMapQuestMarker& marker : m_markers)
        marker = {kNoPosition, kNoPosition, 0, nullptr};
    m_opacity = 0;
    m_detailBlend = 1;
    m_markerScale = 1;
    m_firstRefresh = true;

    const ConstWorld::CWorld* row = ConstWorldGet(world);
    m_cols0 = row->level0.columns, m_rows0 = row->level0.rows;
    m_cols1 = row->level1.columns, m_rows1 = row->level1.rows;
    m_cols2 = row->level2.columns, m_rows2 = row->level2.rows;
    // m_s is the side, in texels, of one level-2 texture: the world gets 64 texels per 512-unit
    // tile, split over cols2 textures. Example: cols0 = 4 and cols2 = 2 give m_s = 128. It is zero
    // when there is no level 2.
    m_s = m_cols2 ? (m_cols0 * kMapTileSize / 8) / m_cols2 : 0;
    // The world's rectangle, with y negated and the two y bounds swapped so the minimum comes
    // first, is the starting frame rect and world bounds.
    const float bounds[4] = {float(row->rect[0]), -float(row->rect[3]), float(row->rect[2]), -float(row->rect[1])};
    memcpy(m_frameRect, bounds, sizeof bounds);
    memcpy(m_worldBounds, bounds, sizeof bounds);
    const float world0[4] = {0, -float(m_rows0) * kTileUnits, float(m_cols0) * kTileUnits, 0};
    // Only worlds below the tiled count take tile names from the table; the others get black
    // level-1 tiles and blank level-2 textures.
    const bool tiled = world < kConstWorldTiledCount;

    if (decorations) {
        HGrTexture a[2] = {LoadTexture(kFileDecorationA0, 16), LoadTexture(kFileDecorationA1, 16)};
        // Both stages of decoration A use transforms 0 and 1 so Update can scroll them at
        // different speeds.
        const uint32_t ops[2] = {7, 7}, stages[2] = {0xE1A, 0xE1A};
        const int32_t transforms[2] = {0, 1};
        HGrMaterial ma = GrMaterialCreate(2, a, ops, stages, nullptr, transforms, kMaterialFlags, 0);
        m_decorationA = WorldQuad(m_cols0, m_rows0, ma);
        HandleClose(ma);
        HandleClose(a[0]);
        HandleClose(a[1]);
        HGrTexture b = LoadTexture(kFileDecorationB, 16);
        HGrMaterial mb = OneTexture(b, 15, 0xE1A, 0);
        m_decorationB = WorldQuad(m_cols0, m_rows0, mb);
        HandleClose(mb);
        HandleClose(b);
    }
    HGrTexture overlay = LoadTexture(kFileOverlay, 16);
    HGrMaterial overlayMaterial = OneTexture(overlay, 15, 0xE1A, 0);
    m_overlay = WorldQuad(m_cols0, m_rows0, overlayMaterial);
    HandleClose(overlayMaterial);
    HandleClose(overlay);
    // The overlay's texture repeats every 192 units.
    TextureTransform(m_overlay, 0, 0, 0, float(std::min(m_cols0, m_rows0)) * kTileUnits / 192);

    BuildFrame();

    // Level 1: the backdrop, black where the table has no tile.
    Array<HGrMaterial> materials(16);
    for (uint32_t y = 0; y < m_rows1; ++y)
        for (uint32_t x = 0; x < m_cols1; ++x) {
            // Materials are added row by row, matching the order in which GmMapGridQuadModel lays
            // out its quads.
            const wchar_t* name = tiled ? ConstWorldMapTile(world, {x, y}, 1) : nullptr;
            HGrTexture t = name ? GrTextureLoad(name, 48) : GrBuildSolidTextureDefault(0xFF000000u);
            materials.Add(OneTexture(t, 7, 0x19A, 0));
            HandleClose(t);
        }
    // An overlap of one texel lets neighbouring level-1 tiles share their edge texels.
    m_level1 = GmMapGridQuadModel(world0, m_cols1, m_rows1, row->tileEdge, row->tileEdge, 1, materials.Data());
    for (HGrMaterial m : materials)
        HandleClose(m);
    materials.Clear();

    // Level 2: writable copies of the tiles, whose alpha the explored area paints.
    for (uint32_t y = 0; y < m_rows2; ++y)
        for (uint32_t x = 0; x < m_cols2; ++x) {
            // Every level-2 tile starts as its own blank DXT3 texture so RepaintExplored can write
            // alpha into it; the file's image, when there is one, is copied over it.
            HGrTexture t = GrTextureCreateEmpty(IMG_FORMAT_DXT3, {m_s, m_s}, 1, 0x170);
            if (const wchar_t* name = tiled ? ConstWorldMapTile(world, {x, y}, 2) : nullptr) {
                HGrTexture file = GrTextureLoad(name, 2);
                GrTextureBltFull(t, {0, 0}, file, 0);
                HandleClose(file);
            }
            m_level2Textures.Add(t);
            materials.Add(OneTexture(t, 7, 0x19A, 0));
        }
    // Paints the explored alpha over the whole level-2 area, in texels, before its model exists;
    // RepaintExplored needs only the textures.
    RepaintExplored(0, 0, int32_t(m_s * m_cols2), int32_t(m_s * m_rows2));
    if (m_cols2 && m_rows2)
        m_level2 = GmMapGridQuadModel(world0, m_cols2, m_rows2, m_s, m_s, 0, materials.Data());
    for (HGrMaterial m : materials)
        HandleClose(m);

    MapFrontierCollectModels(&m_frontier, &m_frontierModels);

    HGrTexture dot = LoadTexture(kFileTrail, 16);
    const uint32_t dotOp = 7, dotStage = 0x192;
    HGrMaterial dotMaterial = GrMaterialCreate(1, &dot, &dotOp, &dotStage, nullptr, nullptr, kMaterialFlags, 15);
    m_trailSet = GrDynasetCreate(kPlainFormat, 0);
    // The trail model draws from a dynamic vertex set that RebuildTrail refills; it sits on the
    // top layer above the map.
    m_trail = FreshTransform(GrModelCreate(1, &m_trailSet, &dotMaterial, nullptr, nullptr));
    GrModelSetLayer(m_trail, kLayerTop);
    HandleClose(dotMaterial);
    HandleClose(dot);

    HGrTexture atlas = LoadTexture(kFileMarkers, 16);
    HGrMaterial markerMaterial = OneTexture(atlas, 7, 0x99A, 0);
    // The two markers share one atlas material. They start hidden through the parts flag with an
    // identity texture transform, and ApplyQuestMarkers shows them and picks their half of the
    // atlas.
    for (GmMapQuestMarker& marker : m_markers) {
        marker.model = FreshTransform(GrBuildQuadModel(-0.5f, -0.5f, 0.5f, 0.5f, 1, 0, markerMaterial));
        GrModelSetPartsFlag(marker.model, 0);
        GrModelSetLayer(marker.model, kLayerTop);
        GrTransformIdentity(kGrTransformTexture);
        GrModelSetTextureTransform(marker.model, 0);
    }
    HandleClose(markerMaterial);
    HandleClose(atlas);
    m_groupEnds.Clear();
    // The group-end list always starts with 0, so group g spans entries groupEnds[g] to
    // groupEnds[g + 1].
    m_groupEnds.Add(0);
}

void GmMapView::CloseFrontierModels() {
    for (HGrModel m : m_frontierModels)
        HandleClose(m);
    m_frontierModels.Clear();
}

void GmMapView::Destroy() {
    // Returns at once when the view was never created or has already been destroyed, so the
    // destructor path may call it again.
    if (!m_created)
        return;
    for (HGrModel* m : {&m_decorationA, &m_decorationB, &m_overlay, &m_frame, &m_trail, &m_level1, &m_level2,
                        &m_markers[0].model, &m_markers[1].model}) {
        HandleCloseIfSet(*m);
        *m = nullptr;
    }
    HandleCloseIfSet(m_trailSet);
    m_trailSet = nullptr;
    CloseFrontierModels();
    for (HGrTexture t : m_level2Textures)
        HandleClose(t);
    m_level2Textures.Free();
    m_renderList.Free();
    m_renderColours.Free();
    m_groupEnds.Free();
    m_trailPoints.Free();
    m_lastDrawn.Free();
    m_lastGroupEnds.Free();
    MapFrontierDestroy(&m_frontier);
    m_tiles.Destroy();
    m_created = false;
}

// ---- The shading frame -----------------------------------------------------------

float GmMapView::FrameBandWidth() const {
    // Returns the wider band, 85 units, while the current world bounds overlap the world's own
    // rectangle, and 16 units otherwise.
    const ConstWorld::CWorld* row = ConstWorldGet(m_world);
    const float own[4] = {float(row->rect[0]), -float(row->rect[3]), float(row->rect[2]), -float(row->rect[1])};
    const bool overlap = std::max(own[0], m_worldBounds[0]) < std::min(own[2], m_worldBounds[2]) &&
                         std::max(own[1], m_worldBounds[1]) < std::min(own[3], m_worldBounds[3]);
    return overlap ? 85.0f : 16.0f;
}

void GmMapView::GetFrameRect(float out[4]) const { memcpy(out, m_frameRect, sizeof m_frameRect); }

void GmMapView::BuildFrame() {
    // Pulls the inner rectangle in by 4 units for each level-1 tile beyond the first along the
    // longer side: max(cols1, rows1) = 5 gives 16 units, and no level-1 tiles give 0.
    const float inset = 4.0f * float(std::max(m_cols1, m_rows1) - (std::max(m_cols1, m_rows1) ? 1 : 0));
    const float in[4] = {m_worldBounds[0] + inset, m_worldBounds[1] + inset, m_worldBounds[2] - inset,
                         m_worldBounds[3] - inset};
    HHandle geoset = GmMapFrameGeoset(in, m_frameRect, FrameBandWidth());
    // Once the frame model exists only its geometry is replaced, which keeps the model handle, its
    // material and its layer.
    if (m_frame) {
        GrModelSetPartGeometry(m_frame, 0, geoset);
        HandleClose(geoset);
        return;
    }
    m_frame = GmMapFrameModel(geoset);
    HandleClose(geoset);
}

HHandle GmMapFrameGeoset(const float in[4], const float o[4], float w) {
    // The coordinates only select a row of the 32-row gradient: lo samples the white first row, hi
    // the black last one, and the band in between interpolates.
    const float lo = 0.5f / 32, hi = 31.5f / 32;
    // 0-3 the outer corners, 4-7 the inner ones (bottom left, bottom right,
    // top left, top right), 8-15 the bands' inner sides.
    PlainVertex v[16] = {
        {o[0], o[1], 0, lo, lo},         {o[2], o[1], 0, lo, lo},         {o[0], o[3], 0, lo, lo},
        {o[2], o[3], 0, lo, lo},         {in[0], in[1], 0, lo, lo},       {in[2], in[1], 0, lo, lo},
        {in[0], in[3], 0, lo, lo},       {in[2], in[3], 0, lo, lo},       {in[0] + w, in[1], 0, hi, hi},
        {in[0] + w, in[3], 0, hi, hi},   {in[2] - w, in[1], 0, hi, hi},   {in[2] - w, in[3], 0, hi, hi},
        {in[0], in[3] - w, 0, hi, hi},   {in[2], in[3] - w, 0, hi, hi},   {in[0], in[1] + w, 0, hi, hi},
        {in[2], in[1] + w, 0, hi, hi},
    };
    // Sixteen triangles: eight fill the strips between the outer and inner rectangles, and eight
    // form bands of width w just inside the inner edges.
    uint16_t indices[48] = {
        // Outside the inner rectangle: bottom, right, top and left strips.
        0, 1, 5, 0, 5, 4, 1, 3, 7, 1, 7, 5, 3, 2, 6, 3, 6, 7, 2, 0, 4, 2, 4, 6,
        // The bands inside it: left, right, top, bottom.
        4, 8, 9, 4, 9, 6, 10, 5, 7, 10, 7, 11, 12, 13, 7, 12, 7, 6, 4, 5, 15, 4, 15, 14,
    };
    return GrGeosetCreate(16, kPlainFormat, v, 48, indices, 0);
}

HGrModel GmMapFrameModel(HHandle geoset) {
    // White at the top row, black at the bottom: the frame covers what lies
    // outside the inner rectangle and fades out inside it.
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_L_8, {32, 32}, 1, nullptr);
    for (uint32_t i = 0; i < 32; ++i)
        memset(image[0] + i * 32, int(255 - 255 * i / 31), 32);
    HGrTexture texture = GrTextureCreate(image, IMG_FORMAT_L_8, {32, 32}, 1, 32);
    GrImageFree(image);
    const uint32_t op = 15, stageFlags = 0x9A;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, kMaterialFlags, 15);
    HGrModel model = FreshTransform(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
    HandleClose(material);
    HandleClose(texture);
    return model;
}

// ---- Per frame -------------------------------------------------------------------

void GmMapView::TouchVisible() {
    for (uint32_t i = 0; i < m_span[1]; ++i)
        for (uint32_t j = 0; j < m_span[0]; ++j) {
            // Positions are widened to 64 bits so a negative first tile plus the loop offsets
            // cannot wrap before the bounds test.
            const int64_t x = int64_t(m_firstTile[0]) + j, y = int64_t(m_firstTile[1]) + i;
            if (x < 0 || y < 0 || x >= int64_t(m_cols0) || y >= int64_t(m_rows0))
                continue;
            // Tiles are touched with loadNow set only on the first refresh that has a view
            // rectangle.
            m_tiles.Touch({uint32_t(x), uint32_t(y)}, m_clock, m_firstRefresh);
        }
    // Before the window has given a rectangle nothing is in view yet: the
    // first refresh is the first that sees tiles.
    if (m_span[0] && m_span[1])
        m_firstRefresh = false;
}

void GmMapView::Update(float dt) {
    ASSERT(m_created);
    m_clock += dt;
    // Order: the cache first advances its fades, the visible tiles are then touched at the new
    // clock, and only then are old tiles evicted, so a tile still in view is stamped before it is
    // aged.
    m_tiles.Update(dt);
    TouchVisible();
    m_tiles.Evict(m_clock);
    if (m_decorations) {
        // The decoration textures drift diagonally with the clock, the second stage of A at half
        // the speed; their repeats scale with the world's shorter side.
        const float c = float(std::min(m_cols0, m_rows0)), t = m_clock;
        TextureTransform(m_decorationA, 0, -0.01f * t, 0.01f * t, c / 12);
        TextureTransform(m_decorationB, 0, -0.01f * t, 0.01f * t, c / 4);
        TextureTransform(m_decorationA, 1, -0.005f * t, 0.005f * t, c / 8);
    }
    GmMapQuestMarker& spin = m_markers[1];
    if (Set(spin.x)) {
        // The secondary marker turns π/8 per second while it is set, and its angle is kept at or
        // above zero by adding one turn.
        spin.angle -= dt * kSpinPerSecond;
        if (spin.angle < 0)
            spin.angle += kTwoPi;
    }
}

void GmMapView::SetViewRect(float x0, float y0, float x1, float y1) {
    const float w = x1 - x0, h = y1 - y0;
    // The tile span is recomputed only when the size changes by more than 0.01. It counts one more
    // tile than the view needs, for a view that does not start on a tile edge: a width of 1000
    // gives ceil(1000 / 512) + 1 = 3 tiles.
    if (std::fabs(w - m_viewSize[0]) > 0.01f || std::fabs(h - m_viewSize[1]) > 0.01f) {
        m_viewSize[0] = w, m_viewSize[1] = h;
        m_span[0] = uint32_t(std::max(0.0f, std::ceil(w / kTileUnits))) + 1;
        m_span[1] = uint32_t(std::max(0.0f, std::ceil(h / kTileUnits))) + 1;
    }
    m_origin[0] = x0, m_origin[1] = y0;
    // floor keeps views left of or above the map origin on negative tile indices, which
    // TouchVisible and DrawDetail skip.
    m_firstTile[0] = int32_t(std::floor(x0 / kTileUnits));
    m_firstTile[1] = int32_t(std::floor(y0 / kTileUnits));
    TouchVisible();
}

void GmMapView::ExtendFrame(float x0, float y0, float x1, float y1) {
    m_viewRect[0] = x0, m_viewRect[1] = y0, m_viewRect[2] = x1, m_viewRect[3] = y1;
    // The frame rect only ever grows to take in the view, in negated-y terms; SetWorldBounds is
    // what shrinks it back.
    const float grown[4] = {std::min(m_frameRect[0], x0), std::min(m_frameRect[1], -y1),
                            std::max(m_frameRect[2], x1), std::max(m_frameRect[3], -y0)};
    if (memcmp(grown, m_frameRect, sizeof grown)) {
        memcpy(m_frameRect, grown, sizeof grown);
        if (m_frame)
            BuildFrame();
    }
}

void GmMapView::SetWorldBounds(float x0, float y0, float x1, float y1) {
    // Stored with y negated and the y bounds swapped, as in Create, so equal bounds compare equal
    // and skip the rebuild.
    const float b[4] = {x0, -y1, x1, -y0};
    if (!memcmp(b, m_worldBounds, sizeof b))
        return;
    memcpy(m_worldBounds, b, sizeof b);
    memcpy(m_frameRect, b, sizeof b);
    if (m_frame)
        BuildFrame();
}

void GmMapView::SetMapRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    m_mapRect[0] = x0, m_mapRect[1] = y0, m_mapRect[2] = x1, m_mapRect[3] = y1;
    // Setting the trail cell to −1 matches no clamped player cell, so the next RebuildTrail
    // rebuilds the dots.
    m_trailCell[0] = m_trailCell[1] = -1;
}

void GmMapView::SetOpacity(float a) {
    ASSERT(a >= 0 && a <= 1);
    m_opacity = a;
}

void GmMapView::SetDetailBlend(float z) {
    ASSERT(z >= 0 && z <= 1);
    m_detailBlend = z;
}

// ---- Quest markers and the player ------------------------------------------------

void GmMapView::SetPlayerPosition(float x, float y) {
    // A player at exactly (0, 0) counts as not yet known; the first real position re-aims the
    // arrow, which depends on it.
    const bool wasUnknown = m_player[0] == 0 && m_player[1] == 0;
    m_player[0] = x, m_player[1] = y;
    if (wasUnknown)
        ApplyQuestMarkers();
}

void GmMapView::SetQuestMarkers(int32_t quest, const float primary[2], const float secondary[2]) {
    m_quest = quest;
    m_markers[0].x = primary[0], m_markers[0].y = primary[1];
    m_markers[1].x = secondary[0], m_markers[1].y = secondary[1];
    ApplyQuestMarkers();
}

void GmMapView::ClearQuestMarkers() {
    const float none[2] = {kNoPosition, kNoPosition};
    SetQuestMarkers(-1, none, none);
}

void GmMapView::ApplyQuestMarkers() {
    GmMapQuestMarker& arrow = m_markers[0];
    arrow.angle = 0;
    // The arrow only gets a direction when it is set and the map rectangle is not empty; otherwise
    // its angle stays 0.
    if (Set(arrow.x) && m_mapRect[0] < m_mapRect[2] && m_mapRect[1] < m_mapRect[3]) {
        const float c[2] = {float(m_mapRect[0] + m_mapRect[2]) / 2, float(m_mapRect[1] + m_mapRect[3]) / 2};
        const float p[2] = {arrow.x, arrow.y};
        const float toPlayer[2] = {p[0] - m_player[0], p[1] - m_player[1]};
        const float toCentre[2] = {p[0] - c[0], p[1] - c[1]};
        // Away from the map's centre, or away from the player when the
        // player stands between the centre and the target.
        const bool between = toPlayer[0] * toCentre[0] + toPlayer[1] * toCentre[1] < 0;
        const float* v = between ? toPlayer : toCentre;
        // y is negated because map y grows downward: a target directly right of the reference
        // point gives angle 0, and one above it gives π/2.
        arrow.angle = std::atan2(-v[1], v[0]);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        GmMapQuestMarker& marker = m_markers[i];
        if (!marker.model)
            continue;
        if (Set(marker.x)) {
            GrModelSetPartsFlag(marker.model, 1);
            // The atlas: the spinning sign in the left half, the arrow in the right.
            GrTransformIdentity(kGrTransformTexture);
            // The arrow, marker 0, samples the atlas's right half by shifting u by 0.5; marker 1
            // samples the left half; both halve u.
            GrTransformTranslate(kGrTransformTexture, {i == 0 ? 0.5f : 0.0f, 0, 0});
            GrTransformScale3(kGrTransformTexture, {0.5f, 1, 1});
            GrModelSetTextureTransform(marker.model, 0);
        } else {
            GrModelSetPartsFlag(marker.model, 0);
        }
    }
}

// ---- The trail -------------------------------------------------------------------

void GmMapView::RebuildTrail() {
    uint32_t size[2] = {0, 0};
    const uint16_t* codes = AvFootprintTrailGet(size);
    // Nothing changes without a trail grid, and the dots drawn before stay as they were.
    if (!codes || !size[0] || !size[1])
        return;
    const float x0 = float(m_mapRect[0]), y1 = float(m_mapRect[3]);
    const float scale = kGameUnitsPerUnit / kTrailCell;
    // The player's trail cell, clamped into the grid; with 12 map units per cell, a player 30
    // units right of the map's left edge is in column 2.
    const int32_t px = int32_t(std::clamp(std::floor((m_player[0] - x0) * scale), 0.0f, float(size[0] - 1)));
    const int32_t py = int32_t(std::clamp(std::floor((y1 - m_player[1]) * scale), 0.0f, float(size[1] - 1)));
    // The dots are rebuilt only when the player enters another cell or SetMapRect has reset the
    // cell.
    if (px == m_trailCell[0] && py == m_trailCell[1])
        return;
    m_trailCell[0] = px, m_trailCell[1] = py;
    m_trailPoints.Clear();
    for (uint32_t i = 0; i < size[1]; ++i)
        for (uint32_t j = 0; j < size[0]; ++j) {
            const uint16_t code = codes[i * size[0] + j];
            if (!code)
                continue;
            // Each nonzero code places one dot inside its cell: the low six bits give the x
            // fraction out of 63, the next six bits the y fraction, measured downward from the
            // map's bottom edge y1.
            m_trailPoints.Add(x0 + kTrailCell * (float(j) + float(code & 63) / 63) / kGameUnitsPerUnit);
            m_trailPoints.Add(y1 - kTrailCell * (float(i) + float((code >> 6) & 63) / 63) / kGameUnitsPerUnit);
        }
    // 16-bit indices: as many dots as four vertices each allow.
    const uint32_t count = std::min(m_trailPoints.Count() / 2, 65532u / 4);
    if (!count)
        return;
    auto* v = static_cast<PlainVertex*>(GrDynasetLockVertices(m_trailSet, count * 4));
    Array<uint16_t> indices(64);
    const float half = kTrailDot / 2;
    for (uint32_t k = 0; k < count; ++k) {
        // Stored points are map coordinates; the vertices use negated y like the other models.
        const float x = m_trailPoints[2 * k], y = -m_trailPoints[2 * k + 1];
        v[4 * k + 0] = {x - half, y + half, 0, 0, 0};
        v[4 * k + 1] = {x + half, y + half, 0, 1, 0};
        v[4 * k + 2] = {x - half, y - half, 0, 0, 1};
        v[4 * k + 3] = {x + half, y - half, 0, 1, 1};
        const uint16_t b = uint16_t(4 * k);
        const uint16_t quad[6] = {b, uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 1), uint16_t(b + 3)};
        indices.AddRange(quad, 6);
    }
    // The bounds passed on unlock are the whole world, whatever points were written.
    GrDynasetUnlockVertices(m_trailSet, {0, -float(m_rows0) * kTileUnits, 0}, {float(m_cols0) * kTileUnits, 0, 0});
    GrDynasetSetIndices(m_trailSet, indices.Count(), indices.Data());
}

// ---- Drawing ---------------------------------------------------------------------

void GmMapView::Add(HGrModel model, uint32_t colour) {
    // A null model is skipped, which keeps the model and colour lists parallel.
    if (!model)
        return;
    GrModelSetColor(model, colour);
    m_renderList.Add(model);
    m_renderColours.Add(colour);
}

void GmMapView::Group() {
    // Closes the current group only when models were added since the last end, so the group-end
    // list never holds two equal ends.
    if (m_renderList.Count() != m_groupEnds.Last())
        m_groupEnds.Add(m_renderList.Count());
}

void GmMapView::DrawDetail(float x) {
    // The level-1 backdrop goes in its own group, before the tiles, at full view opacity.
    Add(m_level1, White(Byte(m_opacity)));
    Group();
    const uint32_t before = m_renderList.Count();
    for (uint32_t i = 0; i < m_span[1]; ++i)
        for (uint32_t j = 0; j < m_span[0]; ++j) {
            const int64_t tx = int64_t(m_firstTile[0]) + j, ty = int64_t(m_firstTile[1]) + i;
            if (tx < 0 || ty < 0 || tx >= int64_t(m_cols0) || ty >= int64_t(m_rows0))
                continue;
            // The tile cache colours each tile itself from the given alpha and appends only tiles
            // that have imagery.
            m_tiles.DrawTile({uint32_t(tx), uint32_t(ty)}, x * m_opacity, &m_renderList);
        }
    // The cache colours the tiles itself; the record keeps their colours.
    for (uint32_t k = before; k < m_renderList.Count(); ++k)
        m_renderColours.Add(0);
    Group();
    // Shows the arrow when a primary target is set and otherwise the spinning sign.
    m_markerToDraw = Set(m_markers[0].x) ? 0 : 1;
    m_markerAlpha = Byte(x * m_opacity);
}

void GmMapView::DrawLevel2(float x) {
    // The backdrop is added here only when level 2 is the whole picture; when blending, DrawDetail
    // has already added it.
    if (x == 1) {
        Add(m_level1, White(Byte(m_opacity)));
        Group();
    }
    Add(m_level2, White(Byte(x * m_opacity)));
    Group();
    m_markerToDraw = 1;
    m_markerAlpha = Byte(x * m_opacity);
}

void GmMapView::Draw() {
    ASSERT(m_created);
    if (m_trailShown)
        RebuildTrail();
    const float w = m_viewRect[2] - m_viewRect[0], h = m_viewRect[3] - m_viewRect[1];
    GrTransformIdentity(kGrTransformView);
    // Moves the view's left edge to x = 0 and its top edge (y0, negated in model space) to y = h,
    // so the view fills 0 to w by 0 to h.
    GrTransformTranslate(kGrTransformView, {-m_viewRect[0], m_viewRect[1] + h, 0});
    GrTransformIdentity(kGrTransformProjection);
    const float ortho[4] = {0, 0, w, h};
    // A view of zero or negative size leaves the projection at identity.
    if (w > 0 && h > 0)
        GrTransformOrtho(kGrTransformProjection, ortho, 1);

    const uint32_t alpha = Byte(m_opacity);
    const float z = m_detailBlend;
    if (z != 0) {
        // Detail tiles fade with the fourth root of the blend, so they stay strong while level 2
        // fades in: z = 0.5 gives tile alpha 0.84 of the opacity, over level 2 at 0.5.
        DrawDetail(std::sqrt(std::sqrt(z)));
        if (z < 1)
            DrawLevel2(1 - z);
    } else {
        DrawLevel2(1);
    }
    for (HGrModel m : m_frontierModels)
        Add(m, White(alpha));
    Group();
    // The overlay, decoration B and the trail fade with the detail blend: they vanish when z is 0.
    const uint32_t c = Byte(m_opacity * z);
    Add(m_overlay, Grey(c));
    Group();
    if (m_decorations) {
        Add(m_decorationB, Grey(c));
        // Decoration A is full up to z = 0.75, half at 0.85 and gone from 0.95.
        const float k = std::clamp(1 - (z - 0.75f) * 5, 0.0f, 1.0f);
        Add(m_decorationA, White(Byte(k * m_opacity)));
    }
    if (m_trailShown && m_trailPoints.Count())
        Add(m_trail, Grey(c));
    Add(m_frame, Grey(alpha));
    Group();

    if (!m_renderList.Empty() && GrDeviceExists()) {
        GrModelsAttachCurrentView(m_renderList.Count(), m_renderList.Data());
        // Each group goes to its own render call, in the order it was added.
        for (uint32_t g = 0; g + 1 < m_groupEnds.Count(); ++g)
            GrDeviceRender(nullptr, m_groupEnds[g + 1] - m_groupEnds[g], m_renderList.Data() + m_groupEnds[g], 0);
    }
    // What was drawn and the group ends are kept for inspection after the lists are reset for the
    // next Draw.
    m_lastDrawn.Clear();
    for (uint32_t k = 0; k < m_renderList.Count(); ++k)
        m_lastDrawn.Add({m_renderList[k], m_renderColours[k]});
    m_lastGroupEnds.Clear();
    m_lastGroupEnds.AddRange(m_groupEnds.Data(), m_groupEnds.Count());
    m_renderList.Clear();
    m_renderColours.Clear();
    m_groupEnds.Clear();
    // Restores the invariant that the group-end list starts with 0.
    m_groupEnds.Add(0);
}

void GmMapView::DrawMarker() {
    ASSERT(m_created);
    // The last-drawn record is cleared first, so an early return shows no marker drawn.
    m_lastMarkerAlpha = 0;
    m_lastMarkerDrawn = -1;
    // Draw picks the arrow only when the detail level alone shows.
    const GmMapQuestMarker& marker = m_markers[m_markerToDraw];
    if (!Set(marker.x) || !marker.model)
        return;
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {marker.x, -marker.y, 0});
    GrTransformScale(kGrTransformWorld, kMarkerSize * m_markerScale);
    // The marker is scaled to 24 units times the marker scale and turned by its angle about −z.
    GrTransformRotate(kGrTransformWorld, {0, 0, -1}, marker.angle);
    GrModelSetTransform(marker.model, 0);
    uint32_t alpha = m_markerAlpha;
    // Only at full detail, a marker within 36 units of the player fades with its distance: alpha
    // 200 at 18 units becomes 100, and at the player it is 0.
    if (m_detailBlend == 1) {
        const float dx = marker.x - m_player[0], dy = marker.y - m_player[1];
        const float d2 = dx * dx + dy * dy;
        if (d2 <= kMarkerFadeRange * kMarkerFadeRange)
            alpha = uint32_t(std::floor(float(alpha) * std::sqrt(d2) / kMarkerFadeRange));
    }
    GrModelSetColor(marker.model, White(alpha));
    m_lastMarkerAlpha = alpha;
    m_lastMarkerDrawn = int32_t(m_markerToDraw);
    if (GrDeviceExists()) {
        GrModelAttachCurrentView(marker.model);
        GrDeviceRender(nullptr, 1, &marker.model, 0);
    }
}

// ---- The explored area -----------------------------------------------------------

void GmMapView::RefreshExplored(float x0, float y0, float x1, float y1) {
    ASSERT(m_created);
    // The tile rectangle is widened by 128 units, four explored cells, on each side, so tiles next
    // to the change are rebuilt too. Example: x from 1000 to 1100 rebuilds tile columns 1 and 2.
    m_tiles.RebuildRange(int32_t(std::floor((x0 - 128) / kTileUnits)), int32_t(std::floor((y0 - 128) / kTileUnits)),
                         int32_t(std::ceil((x1 + 128) / kTileUnits)), int32_t(std::ceil((y1 + 128) / kTileUnits)));
    if (!m_s || !m_cols2)
        return;
    // p is the world-map units per level-2 texel, 8 when the sizes agree; the texel range is
    // widened by 16 texels, the same 128 units.
    const float p = float(m_cols0 * kMapTileSize) / float(m_s * m_cols2);
    RepaintExplored(int32_t(std::max(0.0f, std::floor(x0 / p - 16))), int32_t(std::max(0.0f, std::floor(y0 / p - 16))),
                    int32_t(std::ceil(x1 / p + 16)), int32_t(std::ceil(y1 / p + 16)));
}

namespace {
uint32_t RoundUpPowerOfTwo(uint32_t v) {
    // Returns the smallest power of two not below v; v = 0 gives 1.
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
}  // namespace

void GmMapExploredAlphaBlock(const MapExploredGrid& grid, int64_t cx, int64_t cy, uint8_t alpha[8]) {
    // Reads the cell and its eight neighbours; any stays 0 only when none of the nine is explored.
    uint32_t n[3][3], any = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            any |= n[dy + 1][dx + 1] = MapExploredCell(grid, cx + dx, cy + dy) ? 1 : 0;
    memset(alpha, 0, 8);
    // A block with nothing explored nearby keeps all sixteen alphas at zero.
    if (!any)
        return;
    // Each corner of the centre cell is the share of explored cells among the four that meet
    // there, so it is 0, 0.25, 0.5, 0.75 or 1.
    auto corner = [&](int i, int j) { return float(n[j][i] + n[j][i + 1] + n[j + 1][i] + n[j + 1][i + 1]) / 4; };
    const float A = corner(0, 0), B = corner(1, 0), C = corner(0, 1), D = corner(1, 1);
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t k = 0; k < 4; ++k) {
            const float wr = float(r) / 4, wk = float(k) / 4;
            const float left = (1 - wr) * A + wr * C, right = (1 - wr) * B + wr * D;
            // The alpha is interpolated across the 4 × 4 texels and scaled to 0 to 15. Rows and
            // columns stop at 0.75 of the way, so A, B, C and D enter with weights of at most 1,
            // 0.75, 0.75 and 0.5. With only the centre cell explored, every corner is 0.25 and
            // every texel gets 3.
            const uint32_t nibble = uint32_t(std::floor(15 * (left + (right - left) * wk)));
            const uint32_t at = r * 4 + k;
            // Texel at takes the low nibble of byte at / 2 when at is even and the high nibble
            // when it is odd; only the first 8 bytes are written.
            alpha[at / 2] |= uint8_t(nibble << (4 * (at % 2)));
        }
}

void GmMapView::RepaintExplored(int32_t a, int32_t b, int32_t c, int32_t d) {
    if (m_level2Textures.Empty() || !m_s)
        return;
    const MapExploredGrid grid = MapExploredGridGet();
    // Four level-2 texels per explored cell: a grid of another width would
    // be read at the wrong cells, so its picture stays as it was.
    if (grid.width && grid.width * kLevel2TexelsPerCell != m_s * m_cols2) {
        LogPrintfA(2, "GmMapView::RefreshExplored(): the explored grid is %u cells wide, not the %u of world %u; "
                      "the explored area is not repainted",
                   grid.width, m_s * m_cols2 / kLevel2TexelsPerCell, m_world);
        return;
    }
    const int32_t s = int32_t(m_s), levelW = s * int32_t(m_cols2), levelH = s * int32_t(m_rows2);
    for (uint32_t ty = 0; ty < m_rows2; ++ty)
        for (uint32_t tx = 0; tx < m_cols2; ++tx) {
            const int32_t ox = int32_t(tx) * s, oy = int32_t(ty) * s;
            // The left and top edges are rounded down to a multiple of four, so the written area
            // starts on a whole cell and DXT block.
            const int32_t ix0 = std::max(a & ~3, ox), iy0 = std::max(b & ~3, oy);
            const int32_t ix1 = std::min(c, ox + s), iy1 = std::min(d, oy + s);
            if (ix0 >= ix1 || iy0 >= iy1)
                continue;
            // The block is a power of two between 4 and s per side: a span from texel 8 to 30
            // becomes a block 32 wide.
            const uint32_t bw = std::clamp(RoundUpPowerOfTwo(uint32_t(ix1 - ix0)), 4u, uint32_t(s));
            const uint32_t bh = std::clamp(RoundUpPowerOfTwo(uint32_t(iy1 - iy0)), 4u, uint32_t(s));
            // The start is pulled back when the block would run past the level's far edge.
            const int32_t sx = std::min(ix0, levelW - int32_t(bw)), sy = std::min(iy0, levelH - int32_t(bh));
            ImgBuffer image = GrImageAlloc(IMG_FORMAT_DXT3, {bw, bh}, 1, nullptr);
            for (uint32_t by = 0; by < bh / 4; ++by)
                for (uint32_t bx = 0; bx < bw / 4; ++bx) {
                    uint8_t* block = image[0] + (by * (bw / 4) + bx) * 16;
                    // sx / 4 turns texels into cell indices: each 4 × 4 block of the image is the
                    // alpha of one explored cell.
                    GmMapExploredAlphaBlock(grid, sx / 4 + int64_t(bx), sy / 4 + int64_t(by), block);
                }
            HGrTexture temporary = GrTextureCreate(image, IMG_FORMAT_DXT3, {bw, bh}, 1, 50);
            GrImageFree(image);
            // Only the alpha is written; the tile's colours stay.
            GrTextureBltFull(m_level2Textures[ty * m_cols2 + tx], {uint32_t(sx - ox), uint32_t(sy - oy)}, temporary, 4);
            HandleClose(temporary);
        }
}
