#pragma once
#include "GmMapFrontier.h"
#include "GmMapHelpers.h"
#include "GmMapTileCache.h"
#include "Array.h"
#include "Handle.h"
#include <cmath>
#include <cstdint>

// The picture of one world on the world map: a coarse backdrop (level 1), a
// middle level whose alpha shows the explored area (level 2), streamed
// detail tiles, animated decorations, the territory frontier, the trail of
// the current map, a shading frame round the world's edge and two quest
// markers. The window that shows a world owns one view and drives it every
// frame: the setters, Update, then Draw and DrawMarker in its paint. The
// view renders graphics-layer models through the current transforms; it
// has no frames. World-map units: 96 game units each, y southwards; models
// are built with y negated. Main event context only.

using HGrDynaset = HHandle;

constexpr float kMapNoPosition = INFINITY;

struct GmMapQuestMarker {
    float x, y;   // kMapNoPosition when unset
    float angle;  // radians
    HGrModel model;
};

// What one Draw sent to the device, group by group: the models and the
// colour (0xAARRGGBB) each was drawn with.
struct GmMapDrawnModel {
    HGrModel model;
    uint32_t colour;
};

class GmMapView {
public:
    GmMapView() = default;
    ~GmMapView() { Destroy(); }
    GmMapView(const GmMapView&) = delete;
    GmMapView& operator=(const GmMapView&) = delete;

    // world 0 to 8; worlds past the tile tables have no imagery.
    void Create(uint32_t world, bool decorations);
    void Destroy();

    void Update(float dt);
    void Draw();
    void DrawMarker();

    void SetViewRect(float x0, float y0, float x1, float y1);
    void ExtendFrame(float x0, float y0, float x1, float y1);
    void SetWorldBounds(float x0, float y0, float x1, float y1);
    void SetMapRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    // Both 0 to 1 (asserted).
    void SetOpacity(float a);
    void SetDetailBlend(float z);
    void SetMarkerScale(float s) { m_markerScale = s; }
    void SetTrailShown(bool shown) { m_trailShown = shown; }
    void SetPlayerPosition(float x, float y);
    void SetQuestMarkers(int32_t quest, const float primary[2], const float secondary[2]);
    void ClearQuestMarkers();
    // The explored grid changed inside this rectangle (world-map units).
    void RefreshExplored(float x0, float y0, float x1, float y1);

    // The frontier and its models, which the window rebuilds when the
    // holders change (MapFrontierReloadOwners, MapFrontierCollectModels).
    MapFrontierHolder* Frontier() { return &m_frontier; }
    Array<HGrModel>* FrontierModels() { return &m_frontierModels; }
    void CloseFrontierModels();

    // Read back by the windows and their tests.
    bool IsCreated() const { return m_created; }
    uint32_t World() const { return m_world; }
    int32_t Quest() const { return m_quest; }
    MapTileCache& Tiles() { return m_tiles; }
    void GetSpan(uint32_t* columns, uint32_t* rows) const { *columns = m_span[0], *rows = m_span[1]; }
    float Clock() const { return m_clock; }
    const GmMapQuestMarker& Marker(uint32_t index) const { return m_markers[index]; }
    // The marker the last Draw chose (0 primary, 1 secondary) and its alpha.
    uint32_t MarkerToDraw() const { return m_markerToDraw; }
    // The groups of the last Draw and the last DrawMarker.
    const Array<GmMapDrawnModel>& LastDrawn() const { return m_lastDrawn; }
    const Array<uint32_t>& LastGroupEnds() const { return m_lastGroupEnds; }
    uint32_t LastMarkerAlpha() const { return m_lastMarkerAlpha; }
    // The marker the last DrawMarker drew (0 primary, 1 secondary), -1 none.
    int32_t LastMarkerDrawn() const { return m_lastMarkerDrawn; }
    HGrModel Level1Model() const { return m_level1; }
    HGrModel Level2Model() const { return m_level2; }
    HGrModel TrailModel() const { return m_trail; }
    HGrModel FrameModel() const { return m_frame; }
    HGrModel OverlayModel() const { return m_overlay; }
    uint32_t TrailPointCount() const { return m_trailPoints.Count() / 2; }
    HGrTexture Level2Texture(uint32_t index) const { return m_level2Textures[index]; }
    void GetFrameRect(float out[4]) const;
    float FrameBandWidth() const;

private:
    void BuildFrame();
    void TouchVisible();
    void RebuildTrail();
    void RepaintExplored(int32_t a, int32_t b, int32_t c, int32_t d);
    void Group();
    void Add(HGrModel model, uint32_t colour);
    void DrawDetail(float x);
    void DrawLevel2(float x);
    void ApplyQuestMarkers();

    bool m_created = false;
    uint32_t m_cols1 = 0, m_rows1 = 0, m_cols2 = 0, m_rows2 = 0, m_s = 0, m_cols0 = 0, m_rows0 = 0;
    MapTileCache m_tiles;
    HGrModel m_decorationA = nullptr, m_decorationB = nullptr, m_overlay = nullptr;
    bool m_decorations = false;
    bool m_firstRefresh = true;
    HGrModel m_frame = nullptr;
    float m_frameRect[4] = {};  // x0, −y1, x1, −y0
    MapFrontierHolder m_frontier = {};
    Array<HGrModel> m_frontierModels{64};
    uint32_t m_span[2] = {0, 0};
    HGrDynaset m_trailSet = nullptr;
    bool m_trailShown = false;
    HGrModel m_trail = nullptr;
    int32_t m_trailCell[2] = {-1, -1};
    HGrModel m_level1 = nullptr;
    float m_player[2] = {0, 0};
    int32_t m_quest = -1;
    GmMapQuestMarker m_markers[2] = {};
    uint32_t m_markerToDraw = 1;
    uint32_t m_markerAlpha = 0;
    Array<HGrModel> m_renderList{64};
    Array<uint32_t> m_groupEnds{64};
    Array<uint32_t> m_renderColours{64};
    Array<float> m_trailPoints{32};
    float m_clock = 0;
    float m_opacity = 0;
    float m_viewSize[2] = {0, 0};
    float m_viewRect[4] = {};
    uint32_t m_world = 0;
    Array<HGrTexture> m_level2Textures{8};
    HGrModel m_level2 = nullptr;
    int32_t m_firstTile[2] = {0, 0};
    float m_origin[2] = {0, 0};
    uint32_t m_mapRect[4] = {};
    float m_worldBounds[4] = {};  // xmin, −ymax, xmax, −ymin
    float m_detailBlend = 1;
    float m_markerScale = 1;
    Array<GmMapDrawnModel> m_lastDrawn{64};
    Array<uint32_t> m_lastGroupEnds{16};
    uint32_t m_lastMarkerAlpha = 0;
    int32_t m_lastMarkerDrawn = -1;
};

// One quad per cell of an n × m grid over rect (x0, y0, x1, y1, model
// coordinates, y1 the top), each with its cell's material (textures of
// w × h texels; overlap 1 makes neighbouring texel centres meet).
HGrModel GmMapGridQuadModel(const float rect[4], uint32_t n, uint32_t m, uint32_t w, uint32_t h, uint32_t overlap,
                            const HGrMaterial* materials);
// The shading frame: covers what lies between the outer and the inner
// rectangle (model coordinates) and fades out over w units inside the
// inner one. The geoset alone replaces an existing frame's geometry.
HHandle GmMapFrameGeoset(const float inner[4], const float outer[4], float w);
HGrModel GmMapFrameModel(HHandle geoset);

// A game position of the current map (game units, y northwards) on the
// world map, given the map's rectangle there.
void GmMapGamePosToWorld(const uint32_t mapRect[4], const float game[2], float out[2]);
// The world-map point of a map; (kMapNoPosition, kMapNoPosition) for none.
void GmMapGetMapAnchor(const float worldRect[4], uint32_t map, float out[2]);
// The DXT3 alpha half of the level-2 block over explored cell (cx, cy):
// opaque where explored, clear where not, a one-cell soft edge between.
void GmMapExploredAlphaBlock(const MapExploredGrid& grid, int64_t cx, int64_t cy, uint8_t alpha[8]);
// 1 when the current map shows the player's trail.
uint32_t GmMapIsTrailShown(uint32_t mapKind, uint32_t mapFlags);
