/*
 * Implements the world map's drawing layers, each a CMapLayer over one shared CMapCamera: the
 * map's own image in tiles, the world's tile view, flags for the map focus and heroes, map
 * markers, and agent dots. Each layer builds or moves its models in Update from the camera's zoom,
 * visible rectangle and map rectangle, renders them in Draw, and answers character, guild and
 * avatar broadcasts in UiEvent by returning their code. GmMapGamePosToWorld turns game positions
 * into map-view units, and models are placed with y negated. Marker visibility follows the
 * explored grid through MapMarkerVisible, and agent data comes through the MapAgentServices table.
 */
#include "GmMapLayers.h"
#include "GmViewCodes.h"
#include "GmAgentName.h"
#include "GmMapHelpers.h"
#include "AvApi.h"
#include "AvManager.h"
#include "Agent.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliQuery.h"
#include "ConstColor.h"
#include "ConstMission.h"
#include "EdError.h"
#include "File.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrImage.h"
#include "ImgMem.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrGeoset.h"
#include "GrTransform.h"
#include "FrBroadcast.h"
#include "FrTip.h"
#include "TextApi.h"
#include "UiTip.h"
#include "ChCliHero.h"
#include "GrTex2d.h"
#include "Log.h"
#include "MsCli.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "GuCli.h"

namespace {

// Quest events whose payload carries a quest and its marker position for PlaceQuest.
constexpr FrEvent<const ChCliQuestEvent*> kQuestPlaceEvents[] = {kChCliEventQuest, kChCliEventQuestMove,
                                                                 kChCliEventQuestActivated, kChCliEventQuestMarker};
constexpr float kExploredReach = 52.083332f;  // 5000 game units
constexpr uint32_t kImageTile = 256;          // texels
constexpr uint32_t kBlockBytes = 8;           // DXT1

const ConstMission::CMap* CurrentMap() {
    // Gives null when the mission client's map id is past the table.
    const uint32_t id = MsCliGetMapId();
    return id < ConstMissionTable().Count() ? ConstMissionGet(id) : nullptr;
}

void RenderOne(HGrModel model) {
    // Nothing is drawn for a null model, or while no graphics device exists.
    if (!model || !GrDeviceExists())
        return;
    GrModelAttachCurrentView(model);
    GrDeviceRender(nullptr, 1, &model, 0);
}

}  // namespace

// ---- The map's own image ---------------------------------------------------------

CMapLayerImage::CMapLayerImage(CMapCamera* camera) : CMapLayer(camera) {
    const ConstMission::CMap* map = CurrentMap();
    // The image's file id is the row's first unnamed word. No row or a zero id leaves the layer
    // with no model, and Draw then renders only the frame.
    const uint32_t fileId = map ? map->words28[0] : 0;
    if (!fileId)
        return;
    wchar_t name[4];
    FileIdToName(fileId, name);
    ImgBuffer image = nullptr;
    uint32_t* palette = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize size{};
    uint32_t levels = 0;
    if (!GrImageReadFile(name, &image, &palette, &format, &size, &levels) || !image) {
        LogPrintfA(2, "CMapLayerImage(): the map image %u cannot be read; none shown", fileId);
        return;
    }
    // The picture is content: only whole DXT1 blocks are cut into tiles.
    if (format != IMG_FORMAT_DXT1 || !size.width || !size.height || size.width > 16384 || size.height > 16384) {
        LogPrintfA(2, "CMapLayerImage(): the map image %u is format %u, %u x %u; none shown", fileId, uint32_t(format),
                   size.width, size.height);
        ImgFree(image);
        ImgFree(palette);
        return;
    }
    // A 600 by 300 image gives 3 columns by 2 rows of 256-texel tiles, and 150 by 75 blocks, with
    // 64 blocks to a tile side.
    const uint32_t cols = (size.width + kImageTile - 1) / kImageTile, rows = (size.height + kImageTile - 1) / kImageTile;
    const uint32_t blocksX = (size.width + 3) / 4, blocksY = (size.height + 3) / 4, tileBlocks = kImageTile / 4;
    Array<HGrMaterial> materials(16);
    for (uint32_t ty = 0; ty < rows; ++ty)
        for (uint32_t tx = 0; tx < cols; ++tx) {
            ImgBuffer tile = GrImageAlloc(IMG_FORMAT_DXT1, {kImageTile, kImageTile}, 1, nullptr);
            // Each tile starts zeroed, so any part past the image's right or bottom edge stays
            // zero blocks.
            memset(tile[0], 0, tileBlocks * tileBlocks * kBlockBytes);
            for (uint32_t by = 0; by < tileBlocks; ++by) {
                const uint32_t sy = ty * tileBlocks + by;
                // Tile rows below the image's last block row are not copied.
                if (sy >= blocksY)
                    break;
                // n clips the last column: with 150 blocks across, the third tile copies 150 - 128
                // = 22 blocks per row.
                const uint32_t sx = tx * tileBlocks, n = std::min(tileBlocks, blocksX - sx);
                // A tile row is 64 blocks of 8 bytes. The source row is blocksX blocks wide,
                // starting at block sx.
                memcpy(tile[0] + by * tileBlocks * kBlockBytes, image[0] + (sy * blocksX + sx) * kBlockBytes,
                       n * kBlockBytes);
            }
            HGrTexture texture = GrTextureCreate(tile, IMG_FORMAT_DXT1, {kImageTile, kImageTile}, 1, 0x21);
            const uint32_t ops = 7, stage = 410;
            materials.Add(GrMaterialCreate(1, &texture, &ops, &stage, nullptr, nullptr, 992, 0));
            HandleClose(texture);
        }
    ImgFree(image);
    ImgFree(palette);
    // The grid runs from x 0 to cols·256 and from y -rows·256 to 0, so image rows run downwards,
    // as the negated y of the other layers does.
    const float rect[4] = {0, -float(rows * kImageTile), float(cols * kImageTile), 0};
    m_model = GmMapGridQuadModel(rect, cols, rows, kImageTile, kImageTile, 0, materials.Data());
    // The materials are closed once the grid model has been made from them.
    for (HGrMaterial m : materials)
        HandleClose(m);
}

CMapLayerImage::~CMapLayerImage() {
    HandleCloseIfSet(m_model);
    HandleCloseIfSet(m_frame);
}

void CMapLayerImage::Update(float) {
    float size[2], centre[2];
    m_camera->Visible(size, centre);
    // The visible rectangle is converted to model space with y negated, so that it compares
    // directly with the bounds below.
    const float visible[4] = {centre[0] - size[0] / 2, -(centre[1] + size[1] / 2), centre[0] + size[0] / 2,
                              -(centre[1] - size[1] / 2)};
    // The frame geometry is rebuilt only on the first call and whenever the visible rectangle
    // changes.
    if (m_frame && !memcmp(visible, m_visible, sizeof visible))
        return;
    memcpy(m_visible, visible, sizeof visible);
    const uint32_t* b = m_camera->bounds;
    // The camera's bounds with y negated and the two y values swapped, so the rectangle stays
    // minimum first.
    const float inner[4] = {float(b[0]), -float(b[3]), float(b[2]), -float(b[1])};
    // outer is the union of the visible and the inner rectangles, so the frame covers the whole
    // view outside the bounds.
    const float outer[4] = {std::min(visible[0], inner[0]), std::min(visible[1], inner[1]),
                            std::max(visible[2], inner[2]), std::max(visible[3], inner[3])};
    HHandle geoset = GmMapFrameGeoset(inner, outer, 32);
    if (m_frame)
        GrModelSetPartGeometry(m_frame, 0, geoset);
    else
        m_frame = GmMapFrameModel(geoset);
    HandleClose(geoset);
}

void CMapLayerImage::Draw() {
    if (m_model)
        GrModelSetColor(m_model, 0xFFFFFFFFu);
    RenderOne(m_model);
    RenderOne(m_frame);
}

// ---- The world's tile view -------------------------------------------------------

CMapLayerWorld::CMapLayerWorld(CMapCamera* camera) : CMapLayer(camera) {
    // The tile view is set up once, from the camera's world, map rectangle and bounds.
    m_view.Create(camera->world, false);
    const uint32_t* r = camera->mapRect;
    m_view.SetMapRect(r[0], r[1], r[2], r[3]);
    const uint32_t* b = camera->bounds;
    m_view.SetWorldBounds(float(b[0]), float(b[1]), float(b[2]), float(b[3]));
    m_view.SetTrailShown(GmMapIsTrailShown(MsCliGetMissionMap(), MsCliGetMapFlags()) != 0);
    m_view.SetDetailBlend(1);
    m_view.SetOpacity(1);
    uint32_t quest = 0;
    ChCliQuestMarker marker{};
    // A quest already active when the layer is made gets its marker at once. Later moves come
    // through UiEvent.
    if (ChCliGetActiveQuest(&quest, &marker, nullptr)) {
        const float p[2] = {marker.x, marker.y};
        PlaceQuest(quest, p);
    }
}

void CMapLayerWorld::PlaceQuest(uint32_t quest, const float position[2]) {
    const float none[2] = {kMapNoPosition, kMapNoPosition};
    float secondary[2] = {position[0], position[1]};
    // An unset (infinite) position is passed on unchanged, and only a set one is converted to view
    // units. The view's first marker is always unset.
    if (!std::isinf(position[0]) && !std::isinf(position[1]))
        GmMapGamePosToWorld(m_camera->mapRect, position, secondary);
    m_view.SetQuestMarkers(int32_t(quest), none, secondary);
}

void CMapLayerWorld::Update(float dt) {
    float size[2], centre[2];
    m_camera->Visible(size, centre);
    const float x0 = centre[0] - size[0] / 2, y0 = centre[1] - size[1] / 2;
    m_view.SetViewRect(x0, y0, x0 + size[0], y0 + size[1]);
    // The view rectangle and the frame extension get the same rectangle, whose lower corner is x0,
    // y0.
    m_view.ExtendFrame(x0, y0, x0 + size[0], y0 + size[1]);
    m_view.SetPlayerPosition(m_camera->lastPlayer[0], m_camera->lastPlayer[1]);
    m_view.Update(dt);
}

uintptr_t CMapLayerWorld::UiEvent(uint32_t code, uintptr_t payload) {
    if (code == kChCliEventExplored.code) {
        const float* p = m_camera->lastPlayer;
        // Only the square within kExploredReach of the last player position is refreshed after an
        // explored event.
        m_view.RefreshExplored(p[0] - kExploredReach, p[1] - kExploredReach, p[0] + kExploredReach,
                               p[1] + kExploredReach);
    } else if (code == kGuCliEventHolders.code) {
        // The order is close, reload the owners, collect again, so the frontier never holds models
        // built for the old owners.
        m_view.CloseFrontierModels();
        MapFrontierReloadOwners(m_view.Frontier());
        MapFrontierCollectModels(m_view.Frontier(), m_view.FrontierModels());
    } else if (code == kChCliEventActiveQuestCleared.code) {
        m_view.ClearQuestMarkers();
    } else if (code == kChCliEventQuestRemoved.code) {
        const uint32_t* quest = FrWParam(kChCliEventQuestRemoved, payload);
        // Markers are cleared only when the removed quest is the one the view shows.
        if (quest && int32_t(*quest) == m_view.Quest())
            m_view.ClearQuestMarkers();
    } else if (const auto* place = std::find_if(std::begin(kQuestPlaceEvents), std::end(kQuestPlaceEvents),
                                                [code](auto event) { return event.code == code; });
               place != std::end(kQuestPlaceEvents)) {
        const ChCliQuestEvent* e = FrWParam(*place, payload);
        uint32_t active = 0;
        // A quest event moves the marker when no quest is active or when the event's quest is the
        // active one.
        if (e && (!ChCliGetActiveQuest(&active, nullptr, nullptr) || active == e->quest)) {
            const float p[2] = {e->markerX, e->markerY};
            PlaceQuest(e->quest, p);
        }
    }
    return code;
}

// ---- Explored cells and marker visibility ----------------------------------------

MapIconCell MapIconSlotCell(uint32_t slot) { return {slot / 16, (slot % 4) * 32, ((slot / 4) % 4) * 32}; }

bool MapExploredAt(float x, float y) {
    const MapExploredGrid grid = MapExploredGridGet();
    // A map with no explored grid counts every point as explored.
    if (!grid.width)
        return true;
    // The grid and the positions come from the server: a point outside the
    // grid reads as unexplored.
    if (!(x >= 0 && y >= 0 && x < 1.0e9f && y < 1.0e9f))
        return false;
    // Cells are 32 view units wide: x 100, y 40 reads cell (3, 1).
    return MapExploredCell(grid, int64_t(std::floor(x / 32)), int64_t(std::floor(y / 32)));
}

bool MapMarkerVisible(const CMapCamera* camera, uint32_t flags, const float gamePosition[2]) {
    // Flag bit 0 or the camera's local mode shows a marker whatever the explored grid says.
    if ((flags & 0x1) || camera->localMode)
        return true;
    float at[2];
    GmMapGamePosToWorld(camera->mapRect, gamePosition, at);
    return MapExploredAt(at[0], at[1]);
}

namespace {

constexpr uint32_t kFlagSheet = 256682;
constexpr float kFlagHalf = 16;
constexpr float kNearMarker = 147456;  // 384 game units, squared

struct ColourVertex {
    // The vertex layout these layers give with geoset format 0x109: position, packed colour,
    // texture coordinates.
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// A square of side 2·half centred on the origin. The texture corners run from (u0, v0) at the top
// left to (u1, v1) at the bottom right.
HHandle FlatQuad(float half, float u0, float v0, float u1, float v1) {
    struct V {
        float x, y, z, u, v;
    } v[4] = {{-half, half, 0, u0, v0}, {half, half, 0, u1, v0}, {-half, -half, 0, u0, v1}, {half, -half, 0, u1, v1}};
    uint16_t indices[6] = {0, 3, 2, 0, 1, 3};
    return GrGeosetCreate(4, 0x101, v, 6, indices, 0);
}

// A position counts as set when neither coordinate is infinite.
bool Set(const float p[2]) { return !std::isinf(p[0]) && !std::isinf(p[1]); }

}  // namespace

// ---- Flags -----------------------------------------------------------------------

CMapLayerFlags::CMapLayerFlags(CMapCamera* camera) : CMapLayer(camera) {
    wchar_t name[4];
    FileIdToName(kFlagSheet, name);
    HGrTexture texture = GrTextureLoad(name, 16);
    const uint32_t op = 7, stage = 0x19A;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
    HandleClose(texture);
    for (uint32_t i = 0; i < kFlags; ++i) {
        // Flag i uses the i-th quarter across the sheet. The top half is the plain look, and
        // Update switches to the bottom half near a marker.
        HHandle quad = FlatQuad(kFlagHalf, i * 0.25f, 0, i * 0.25f + 0.25f, 0.5f);
        m_models[i] = GrModelCreate(1, &quad, &material, nullptr, nullptr);
        HandleClose(quad);
        // Every flag starts unset, so a flag without a hero is neither placed nor drawn.
        m_positions[i][0] = m_positions[i][1] = kMapNoPosition;
    }
    HandleClose(material);
    uint32_t focus[4] = {};
    ChCliGetMapFocus(focus);
    // Flag 0 is the map focus: the focus's first two words are copied bit for bit as its x, y
    // floats.
    memcpy(m_positions[0], focus, 8);
    uint32_t index = 0;
    // Flags 1 onward follow the heroes in the order ChCliNextHero returns them. Flags beyond the
    // last hero stay unset.
    for (uint32_t i = 1; i < kFlags; ++i)
        if (const ChCliHeroRecord* hero = ChCliNextHero(&index))
            m_positions[i][0] = hero->x, m_positions[i][1] = hero->y;
    // The first Update picks each flag's look and places it.
    Update(0);
}

CMapLayerFlags::~CMapLayerFlags() {
    for (HGrModel m : m_models)
        HandleCloseIfSet(m);
}

void CMapLayerFlags::Place() {
    const float zoom = m_camera->Zoom();
    for (uint32_t i = 0; i < kFlags; ++i) {
        if (!Set(m_positions[i]))
            continue;
        float at[2];
        GmMapGamePosToWorld(m_camera->mapRect, m_positions[i], at);
        GrTransformIdentity(kGrTransformWorld);
        // The flag is moved to its point with y negated and scaled by 1 / zoom, so it keeps the
        // same size on screen at any zoom.
        GrTransformTranslate(kGrTransformWorld, {at[0], -at[1], 0});
        GrTransformScale(kGrTransformWorld, 1 / zoom);
        GrModelSetTransform(m_models[i], 0);
    }
}

void CMapLayerFlags::Update(float) {
    for (uint32_t i = 0; i < kFlags; ++i) {
        uint32_t look = 0;
        if (Set(m_positions[i])) {
            look = 1;
            uint32_t index = 0;
            ChCliMarkerCopy marker{};
            // A set flag starts with look 1. It turns to 2 as soon as any visible marker lies
            // closer than 384 game units, which is tested on squared distance.
            while (look == 1 && ChCliNextMapMarker(&index, &marker)) {
                const float p[2] = {marker.x, marker.y};
                const float dx = p[0] - m_positions[i][0], dy = p[1] - m_positions[i][1];
                if (dx * dx + dy * dy < kNearMarker && MapMarkerVisible(m_camera, marker.state, p))
                    look = 2;
            }
        }
        // Geometry is swapped only when the look changes to a non-zero one. Look 0 only turns the
        // parts off.
        if (look != m_look[i] && look) {
            const float v0 = look == 2 ? 0.5f : 0;
            HHandle quad = FlatQuad(kFlagHalf, i * 0.25f, v0, i * 0.25f + 0.25f, v0 + 0.5f);
            GrModelSetPartGeometry(m_models[i], 0, quad);
            HandleClose(quad);
        }
        m_look[i] = look;
        GrModelSetPartsFlag(m_models[i], look ? 1 : 0);
    }
    Place();
}

uintptr_t CMapLayerFlags::UiEvent(uint32_t code, uintptr_t payload) {
    if (code == kChCliEventHeroMoveTo.code && payload) {
        const ChCliHeroFlagEvent* e = FrWParam(kChCliEventHeroMoveTo, payload);
        uint32_t index = 0;
        // A hero's flag is its place in ChCliNextHero's order, as in the constructor. A hero whose
        // agent is not found moves no flag.
        for (uint32_t i = 1; i < kFlags; ++i) {
            const ChCliHeroRecord* hero = ChCliNextHero(&index);
            if (!hero)
                break;
            if (hero->agent == e->agent) {
                memcpy(m_positions[i], &e->x, sizeof m_positions[i]);
                break;
            }
        }
    } else if (code == kChCliEventMapFocus.code && payload) {
        // A map focus event moves flag 0 to the event's x, y.
        memcpy(m_positions[0], &FrWParam(kChCliEventMapFocus, payload)->x, sizeof m_positions[0]);
    }
    return code;
}

void CMapLayerFlags::Draw() {
    for (uint32_t i = 0; i < kFlags; ++i)
        if (m_look[i]) {
            GrModelSetColor(m_models[i], 0xFFFFFFFFu);
            RenderOne(m_models[i]);
        }
}

// ---- Markers ---------------------------------------------------------------------

namespace {

constexpr uint32_t kObservedFile = 191421;
constexpr float kMarkerReach = 13;  // map-view units at zoom 1

// A unit quad of a picture file (its whole texture), placed by transform.
HGrModel PictureQuad(uint32_t fileId, uint32_t stage) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    HGrTexture texture = GrTextureLoad(name, 16);
    const uint32_t op = 7;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
    HHandle quad = FlatQuad(0.5f, 0, 0, 1, 1);
    HGrModel model = GrModelCreate(1, &quad, &material, nullptr, nullptr);
    HandleClose(quad);
    HandleClose(material);
    HandleClose(texture);
    return model;
}

void PlaceQuad(HGrModel model, const float at[2], float scale) {
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {at[0], -at[1], 0});
    GrTransformScale(kGrTransformWorld, scale);
    GrModelSetTransform(model, 0);
}

// The name under the mouse as the map's tooltip, beside the point it
// belongs to (frame pixels from the top-left corner, y up).
void ShowNameTip(CMapCamera* c, const uint16_t* text, const float at[2]) {
    uint32_t length = 0;
    while (text[length])
        ++length;
    // The tip's size counts the terminating zero, in 16-bit units.
    FrSetTip(c->frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
    float size[2], centre[2];
    c->Visible(size, centre);
    // A map point becomes frame pixels: its distance from the visible rectangle's left or lower
    // edge, times pixels per view unit. The 1e-6 floor keeps an empty view from dividing by zero.
    const float x = (at[0] - (centre[0] - size[0] / 2)) * c->frameSize[0] / std::max(size[0], 1e-6f);
    const float y = (at[1] - (centre[1] - size[1] / 2)) * c->frameSize[1] / std::max(size[1], 1e-6f);
    FrSetTipPlacement(c->frame, 10, 10, {x + 32, -y - 32});
}

float Distance2(const float a[2], const float b[2]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

}  // namespace

CMapLayerMarkers::CMapLayerMarkers(CMapCamera* camera) : CMapLayer(camera) {
    // The observed ring's model comes first, then every marker the character client lists.
    m_observed = PictureQuad(kObservedFile, 0x12);
    ReadAll();
}

CMapLayerMarkers::~CMapLayerMarkers() {
    for (Sheet& s : m_sheets) {
        HandleCloseIfSet(s.model);
        HandleCloseIfSet(s.material);
        HandleCloseIfSet(s.texture);
    }
    HandleCloseIfSet(m_observed);
    // A tip that this layer showed is cleared when the layer goes.
    if (m_tipAgent)
        FrClearTip(m_camera->frame);
}

uint32_t CMapLayerMarkers::Nearest(const float at[2], float reach) const {
    uint32_t best = 0;
    float bestD = reach * reach;
    for (const Marker& m : m_markers) {
        ChCliMarkerCopy copy{};
        // Only shown markers that the client still knows compete. Ties go to the later marker
        // because the test is <=. The result is 0 when nothing lies within reach.
        if (!m.shown || !ChCliGetMapMarker(m.agent, &copy))
            continue;
        const float game[2] = {copy.x, copy.y};
        float p[2];
        GmMapGamePosToWorld(m_camera->mapRect, game, p);
        const float d = Distance2(p, at);
        if (d <= bestD)
            best = m.agent, bestD = d;
    }
    return best;
}

uint32_t CMapLayerMarkers::MouseDown(const FrMouseMsg* mouse) {
    // Markers take clicks only while the map entry flag is set. Otherwise 0 lets the click pass
    // on.
    if (!MsCliGetMapEntryFlag())
        return 0;
    float at[2];
    m_camera->FrameToMap(mouse->x, mouse->y, at);
    // The reach is 13 view units at zoom 1 and shrinks with zoom, to 6.5 at zoom 2, so it stays
    // the same on screen.
    const uint32_t agent = Nearest(at, kMarkerReach / m_camera->Zoom());
    if (!agent)
        return 0;
    ChCliSendObserveAgent(agent);
    return 1;
}

void CMapLayerMarkers::MouseMove(const FrMouseMsg* mouse) {
    float at[2];
    m_camera->FrameToMap(mouse->x, mouse->y, at);
    const uint32_t agent = Nearest(at, kMarkerReach / m_camera->Zoom());
    // With nothing near, or a name that cannot be encoded, any tip this layer showed is cleared.
    const uint16_t* name = agent ? GmEncodedName(MapAgentGetServices()->name(agent), "CMapLayerMarkers") : nullptr;
    if (!name) {
        if (m_tipAgent)
            FrClearTip(m_camera->frame);
        m_tipAgent = 0;
        return;
    }
    if (agent == m_tipAgent)
        return;  // the tip shows already, beside its marker
    ChCliMarkerCopy copy{};
    ChCliGetMapMarker(agent, &copy);
    const float game[2] = {copy.x, copy.y};
    float p[2];
    GmMapGamePosToWorld(m_camera->mapRect, game, p);
    ShowNameTip(m_camera, name, p);
    m_tipAgent = agent;
}

const CMapLayerMarkers::Marker* CMapLayerMarkers::Find(uint32_t agent) const {
    for (const Marker& m : m_markers)
        if (m.agent == agent)
            return &m;
    return nullptr;
}

void CMapLayerMarkers::Read(uint32_t agent) {
    ChCliMarkerCopy copy{};
    // Agent 0, or an agent the client no longer knows, hides its existing marker but keeps the
    // marker's slot.
    const bool known = agent && ChCliGetMapMarker(agent, &copy);
    Marker* m = const_cast<Marker*>(Find(agent));
    if (!known) {
        if (m)
            m->shown = false;
        m_rebuild = true;
        return;
    }
    if (!m) {
        // Each agent gets a slot once, and slots are never reused. Slot 17 lies on sheet 1 at (32,
        // 0).
        const uint32_t slot = m_slots++;
        const MapIconCell cell = MapIconSlotCell(slot);
        // Slots grow by one, so a new sheet is needed only for the next sheet index. Each sheet is
        // 128 by 128 with 16 cells of 32.
        if (cell.sheet == m_sheets.Count()) {
            Sheet s{};
            s.texture = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {128, 128}, 1, 0x170);
            const uint32_t op = 7, stage = 66;
            s.material = GrMaterialCreate(1, &s.texture, &op, &stage, nullptr, nullptr, 0x3E0, 0);
            m_sheets.Add(s);
        }
        // A zero picture id leaves the cell empty.
        if (copy.valueB) {
            wchar_t name[4];
            FileIdToName(copy.valueB, name);
            HGrTexture icon = GrTextureLoad(name, 16);
            const int32_t rect[4] = {0, 0, 32, 32};
            if (copy.valueA) {
                // Loads share their picture: the tint goes on a copy.
                HGrTexture tinted = GrTextureCreateEmpty(IMG_FORMAT_ARGB_8888, {32, 32}, 1, 0x170);
                GrTextureBlt(tinted, {0, 0}, icon, rect, 0, 0);
                const float* t = ConstColorTeamTint(copy.valueA)->t;
                // The tint's five values come from the team-tint table for valueA.
                GrTextureAdjustColor(tinted, t[0], t[1], t[2], t[3], t[4]);
                HandleClose(icon);
                icon = tinted;
            }
            GrTextureBlt(m_sheets[cell.sheet].texture, {cell.x, cell.y}, icon, rect, 0, 0);
            HandleClose(icon);
        }
        // The new marker keeps its agent and slot, and Update finds its cell from the slot.
        m = m_markers.Add({agent, slot, true});
    }
    m->shown = true;
    m_rebuild = true;
}

void CMapLayerMarkers::ReadAll() {
    uint32_t index = 0;
    ChCliMarkerCopy copy{};
    // Every marker the client lists is read. Any marker already held that the client no longer
    // knows is then hidden.
    while (ChCliNextMapMarker(&index, &copy))
        Read(copy.number);
    for (Marker& m : m_markers)
        if (!ChCliGetMapMarker(m.agent, &copy))
            m.shown = false;
    m_rebuild = true;
}

void CMapLayerMarkers::Update(float) {
    // The observed agent's ring follows it every frame.
    const uint32_t observed = MapAgentGetServices()->observed();
    // The observed agent's ring is placed every frame, 32 pixels wide on screen at any zoom.
    float game[2] = {kMapNoPosition, kMapNoPosition};
    if (observed)
        MapAgentGetServices()->position(observed, game);
    m_observedShown = !std::isinf(game[0]) && !std::isinf(game[1]);
    if (m_observedShown) {
        float at[2];
        GmMapGamePosToWorld(m_camera->mapRect, game, at);
        PlaceQuad(m_observed, at, 32 / m_camera->Zoom());
    }
    // Marker quads are rebuilt only after Read or ReadAll has set m_rebuild, so their positions
    // and size reflect that moment.
    if (!m_rebuild)
        return;
    m_rebuild = false;
    const float half = 32 / (2 * m_camera->Zoom());
    for (uint32_t sheet = 0; sheet < m_sheets.Count(); ++sheet) {
        Array<ColourVertex> v(64);
        Array<uint16_t> indices(96);
        for (const Marker& m : m_markers) {
            const MapIconCell cell = MapIconSlotCell(m.slot);
            if (cell.sheet != sheet)
                continue;
            ChCliMarkerCopy copy{};
            const bool known = m.shown && ChCliGetMapMarker(m.agent, &copy);
            const float game[2] = {copy.x, copy.y};
            float at[2] = {0, 0};
            if (known)
                GmMapGamePosToWorld(m_camera->mapRect, game, at);
            // A marker that is not shown, no longer known, or in an unexplored place keeps its
            // quad, drawn in 0x00FFFFFF instead of 0xFFFFFFFF.
            const uint32_t colour = known && MapMarkerVisible(m_camera, copy.state, game) ? 0xFFFFFFFFu : 0x00FFFFFFu;
            // A cell's position becomes texture coordinates: cell x 32 gives u from 0.25 to 0.5.
            const float u0 = float(cell.x) / 128, v0 = float(cell.y) / 128, u1 = u0 + 0.25f, v1 = v0 + 0.25f;
            const uint16_t b = uint16_t(v.Count());
            v.Add({at[0] - half, -at[1] + half, 0, colour, u0, v0});
            v.Add({at[0] + half, -at[1] + half, 0, colour, u1, v0});
            v.Add({at[0] - half, -at[1] - half, 0, colour, u0, v1});
            v.Add({at[0] + half, -at[1] - half, 0, colour, u1, v1});
            const uint16_t quad[6] = {b, uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 1), uint16_t(b + 3)};
            indices.AddRange(quad, 6);
        }
        Sheet& s = m_sheets[sheet];
        // A sheet with no markers keeps its previous model as it was.
        if (indices.Empty())
            continue;
        HHandle geoset = GrGeosetCreate(v.Count(), 0x109, v.Data(), indices.Count(), indices.Data(), 0);
        if (s.model) {
            GrModelSetPartGeometry(s.model, 0, geoset);
        } else {
            s.model = GrModelCreate(1, &geoset, &s.material, nullptr, nullptr);
            GrTransformIdentity(kGrTransformWorld);
            GrModelSetTransform(s.model, 0);
        }
        HandleClose(geoset);
    }
}

uintptr_t CMapLayerMarkers::UiEvent(uint32_t code, uintptr_t payload) {
    // An explored event rereads every marker. A marker event rereads only the agent given as its
    // payload.
    if (code == kChCliEventExplored.code)
        ReadAll();
    else if (code == kChCliEventMarker.code)
        Read(uint32_t(payload));
    return code;
}

void CMapLayerMarkers::Draw() {
    for (Sheet& s : m_sheets)
        RenderOne(s.model);
    if (m_observedShown)
        RenderOne(m_observed);
}

// ---- Agents ----------------------------------------------------------------------

namespace {

// The view filters of the seven kinds of dots and their looks.
constexpr struct {
    uint32_t mask;
    // Bit 0 of style dims the dot's colour, and bit 1 takes the lower half of the dot texture.
    uint32_t style;
} kAgentGroups[CMapLayerAgents::kGroups] = {
    {0x00FC0008, 1}, {0x00140900, 1}, {0x00040001, 1}, {0x0001F8D0, 2},
    {0x0001F808, 0}, {0x0005F900, 0}, {0x00000801, 0},
};
constexpr uint32_t kDotFile = 50465, kRingFile = 50466;
constexpr float kDotHalf = 7;  // map-view units at zoom 1
constexpr uint32_t kRingColour = 0xFFFFFF00u;
constexpr uint32_t kDotLayer = 10;  // sorted over what the layers below drew

void RealList(uint32_t mask, Array<uint32_t>* out) { AvListAgents(mask, out); }
void RealPosition(uint32_t agent, float out[2]) {
    // An agent without a view has no position, so Update skips it.
    out[0] = out[1] = kMapNoPosition;
    if (agent && AvHasView(agent))
        AgGetAgentPos2(out, agent);
}
const wchar_t* RealName(uint32_t agent) { return ChCliGetAgentName(agent); }

// Member order: list, position, colour, player, name, observed.
const MapAgentServices kRealAgents = {RealList, RealPosition, AvGetAgentColor, AvGetPlayerAgent, RealName,
                                      AvGetObservedAgent};
// A modifiable copy of the real table. MapAgentGetServices hands out a pointer to it, and the
// agent and marker layers both read through it.
MapAgentServices s_agents = kRealAgents;

// The ring's unit quad in one colour.
void RingGeometry(HGrModel ring, uint32_t colour) {
    ColourVertex v[4] = {{-0.5f, 0.5f, 0, colour, 0, 0},
                               {0.5f, 0.5f, 0, colour, 1, 0},
                               {-0.5f, -0.5f, 0, colour, 0, 1},
                               {0.5f, -0.5f, 0, colour, 1, 1}};
    uint16_t indices[6] = {0, 3, 2, 0, 1, 3};
    HHandle geoset = GrGeosetCreate(4, 0x109, v, 6, indices, 0);
    GrModelSetPartGeometry(ring, 0, geoset);
    HandleClose(geoset);
}

uint32_t Dimmed(uint32_t colour) {
    // Each colour channel is halved and alpha is kept: 0xFF80A0C0 becomes 0xFF405060.
    return (colour & 0xFF000000u) | ((colour >> 1) & 0x7F7F7Fu);
}

}  // namespace

MapAgentServices* MapAgentGetServices() { return &s_agents; }
const MapAgentServices& MapAgentRealServices() { return kRealAgents; }

CMapLayerAgents::CMapLayerAgents(CMapCamera* camera) : CMapLayer(camera) {
    wchar_t name[4];
    FileIdToName(kDotFile, name);
    HGrTexture texture = GrTextureLoad(name, 16);
    const uint32_t op = 7, stage = 482;
    m_material = GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    // The ring takes its colour from its vertices, as the dots do.
    m_ring = PictureQuad(kRingFile, 482);
    // The ring starts with colour 0, and Draw skips it until Update finds the player's dot.
    RingGeometry(m_ring, 0);
    // A controlled-agent change reaches UiEvent, which recentres the camera unless a click came
    // just before.
    FrRegisterBroadcast(camera->frame, kAvEventControlledAgent.code);
    Update(0);
}

CMapLayerAgents::~CMapLayerAgents() {
    HandleCloseIfSet(m_model);
    HandleCloseIfSet(m_material);
    HandleCloseIfSet(m_ring);
    if (m_tipAgent)
        FrClearTip(m_camera->frame);
}

void CMapLayerAgents::Update(float) {
    const MapAgentServices& s = s_agents;
    // Dots are rebuilt every frame. An agent in more than one group's list gets a dot for each
    // group.
    m_dots.Clear();
    Array<uint32_t> agents(64);
    for (const auto& group : kAgentGroups) {
        agents.Clear();
        s.list(group.mask, &agents);
        for (uint32_t agent : agents) {
            float game[2];
            s.position(agent, game);
            if (std::isinf(game[0]) || std::isinf(game[1]))
                continue;
            Dot d{agent, {0, 0}, s.colour(agent), group.style};
            GmMapGamePosToWorld(m_camera->mapRect, game, d.at);
            if (group.style & 0x1)
                d.colour = Dimmed(d.colour);
            m_dots.Add(d);
        }
    }
    // The half-size is 7 view units at zoom 1 and 3.5 at zoom 2, so dots keep the same size on
    // screen.
    const float half = kDotHalf / m_camera->Zoom();
    const uint32_t player = s.player();
    const uint32_t ringBefore = m_ringColour;
    m_ringColour = 0;
    Array<ColourVertex> v(64);
    Array<uint16_t> indices(96);
    for (const Dot& d : m_dots) {
        const float v0 = (d.style & 0x2) ? 0.5f : 0, v1 = v0 + 0.5f;
        const uint16_t b = uint16_t(v.Count());
        v.Add({d.at[0] - half, -d.at[1] + half, 0, d.colour, 0, v0});
        v.Add({d.at[0] + half, -d.at[1] + half, 0, d.colour, 1, v0});
        v.Add({d.at[0] - half, -d.at[1] - half, 0, d.colour, 0, v1});
        v.Add({d.at[0] + half, -d.at[1] - half, 0, d.colour, 1, v1});
        const uint16_t quad[6] = {b, uint16_t(b + 3), uint16_t(b + 2), b, uint16_t(b + 1), uint16_t(b + 3)};
        indices.AddRange(quad, 6);
        // The ring goes on the player's first dot, with side 3·half, three times the dot's
        // half-size.
        if (player && d.agent == player && !m_ringColour) {
            m_ringColour = kRingColour;
            PlaceQuad(m_ring, d.at, 3 * half);
        }
        // One index buffer of 16-bit indices holds whole dots only.
        if (v.Count() + 4 > 0xFFFF)
            break;
    }
    // The ring's geometry is rebuilt only when its colour changes, between 0 and kRingColour.
    if (m_ringColour != ringBefore)
        RingGeometry(m_ring, m_ringColour);
    if (indices.Empty()) {
        // With no dots the model is closed, and Draw renders nothing but a possible ring.
        HandleCloseIfSet(m_model);
        m_model = nullptr;
        return;
    }
    HHandle geoset = GrGeosetCreate(v.Count(), 0x109, v.Data(), indices.Count(), indices.Data(), 0);
    if (m_model) {
        GrModelSetPartGeometry(m_model, 0, geoset);
    } else {
        m_model = GrModelCreate(1, &geoset, &m_material, nullptr, nullptr);
        GrModelSetLayer(m_model, kDotLayer);
        GrTransformIdentity(kGrTransformWorld);
        GrModelSetTransform(m_model, 0);
    }
    HandleClose(geoset);
}

uint32_t CMapLayerAgents::Nearest(const float at[2], float reach) const {
    uint32_t best = 0;
    float bestD = reach * reach;
    for (const Dot& d : m_dots) {
        const float dd = Distance2(d.at, at);
        if (dd <= bestD)
            best = d.agent, bestD = dd;
    }
    return best;
}

uint32_t CMapLayerAgents::MouseDown(const FrMouseMsg* mouse) {
    float at[2];
    m_camera->FrameToMap(mouse->x, mouse->y, at);
    // A click reaches only as far as a dot's half-size, less than the 13 the tooltip uses.
    const uint32_t agent = Nearest(at, kDotHalf / m_camera->Zoom());
    if (!agent)
        return 0;
    // The next kAvEventControlledAgent after a click is passed over without recentring.
    m_clicked = true;
    // A double click sends request 3, and a single click sends 6.
    const GmSelectRequest request = {(mouse->doubleClick & 0x1) ? 3u : 6u, agent};
    FrBroadcast(kGmEvtSelect, &request);
    return 1;
}

void CMapLayerAgents::MouseMove(const FrMouseMsg* mouse) {
    float at[2];
    m_camera->FrameToMap(mouse->x, mouse->y, at);
    const uint32_t agent = Nearest(at, kMarkerReach / m_camera->Zoom());
    const uint16_t* name = agent ? GmEncodedName(s_agents.name(agent), "CMapLayerAgents") : nullptr;
    if (!name) {
        if (m_tipAgent)
            FrClearTip(m_camera->frame);
        m_tipAgent = 0;
        return;
    }
    if (agent == m_tipAgent)
        return;  // the tip shows already, beside its dot
    // The tip is placed beside the dot's map point.
    for (const Dot& d : m_dots)
        if (d.agent == agent) {
            ShowNameTip(m_camera, name, d.at);
            break;
        }
    m_tipAgent = agent;
}

uintptr_t CMapLayerAgents::UiEvent(uint32_t code, uintptr_t) {
    if (code != kAvEventControlledAgent.code)
        return code;
    if (m_clicked) {
        m_clicked = false;
        return code;
    }
    float p[2];
    // Any other change of the controlled agent recentres the camera on the player.
    MapCameraPlayerPos(m_camera, p);
    m_camera->SetCentre(p, false);
    return code;
}

void CMapLayerAgents::Draw() {
    RenderOne(m_model);
    if (m_ringColour)
        RenderOne(m_ring);
}
