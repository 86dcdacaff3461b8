/*
 * Holds two map layers that draw through the window's camera. CMapLayerImage cuts the current
 * map's DXT1 image into 256-texel tiles, one material each, and builds a grid model from them. Its
 * Update builds a frame model around the camera bounds again only when the visible rectangle
 * changes, and Draw renders the image in white, then the frame. CMapLayerWorld drives a GmMapView:
 * the constructor copies the camera's map rect and bounds and places the active quest, Update
 * passes on the view rect and player position each tick, and UiEvent answers exploration, holder
 * and quest broadcasts.
 */
#include "GmMapLayers.h"
#include "GmMapHelpers.h"
#include "ChCli.h"
#include "ConstMission.h"
#include "EdError.h"
#include "File.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrImage.h"
#include "ImgMem.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "Log.h"
#include "MsCli.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kEvtExplored = 0x1000008E, kEvtHolders = 0x100000CB;
constexpr uint32_t kEvtQuestClear = 0x1000014B, kEvtQuestDone = 0x1000014D;
constexpr uint32_t kQuestPlaceEvents[] = {0x10000149, 0x1000014C, 0x1000014E, 0x1000014F};
constexpr float kExploredReach = 52.083332f;  // 5000 game units
constexpr uint32_t kImageTile = 256;          // texels
constexpr uint32_t kBlockBytes = 8;           // DXT1

// A map id past the table gives null, so the image layer then shows nothing.
const ConstMission::CMap* CurrentMap() {
    const uint32_t id = MsCliGetMapId();
    return id < ConstMissionTable().Count() ? ConstMissionGet(id) : nullptr;
}

// Skips null models and draws nothing while no device exists.
void RenderOne(HGrModel model) {
    if (!model || !GrDeviceExists())
        return;
    GrModelAttachCurrentView(model);
    GrDeviceRender(nullptr, 1, &model, 0);
}

}  // namespace

// ---- The map's own image ---------------------------------------------------------

CMapLayerImage::CMapLayerImage(CMapCamera* camera) : CMapLayer(camera) {
    const ConstMission::CMap* map = CurrentMap();
    // A file id of 0 means the map has no image, so the layer keeps a null model.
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
    // Tiles and blocks round up, e.g. width 600 gives cols (600+255)/256 = 3, blocksX (600+3)/4 =
    // 150, and 64 blocks per tile side.
    const uint32_t cols = (size.width + kImageTile - 1) / kImageTile, rows = (size.height + kImageTile - 1) / kImageTile;
    const uint32_t blocksX = (size.width + 3) / 4, blocksY = (size.height + 3) / 4, tileBlocks = kImageTile / 4;
    Array<HGrMaterial> materials(16);
    for (uint32_t ty = 0; ty < rows; ++ty)
        for (uint32_t tx = 0; tx < cols; ++tx) {
            ImgBuffer tile = GrImageAlloc(IMG_FORMAT_DXT1, {kImageTile, kImageTile}, 1, nullptr);
            // Zeroing leaves the parts of edge tiles beyond the image as empty blocks.
            memset(tile[0], 0, tileBlocks * tileBlocks * kBlockBytes);
            for (uint32_t by = 0; by < tileBlocks; ++by) {
                const uint32_t sy = ty * tileBlocks + by;
                // Block rows past the image's bottom stay zeroed.
                if (sy >= blocksY)
                    break;
                // Caps the copy at the blocks left in the row: in the last of 3 columns sx = 128,
                // so n = min(64, 150 − 128) = 22.
                const uint32_t sx = tx * tileBlocks, n = std::min(tileBlocks, blocksX - sx);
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
    // Y is negated, so the grid runs from −rows·256 up to 0 with the image's top row at 0.
    const float rect[4] = {0, -float(rows * kImageTile), float(cols * kImageTile), 0};
    m_model = GmMapGridQuadModel(rect, cols, rows, kImageTile, kImageTile, 0, materials.Data());
    // Each material handle is closed after being passed to the model; the layer keeps only
    // m_model.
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
    // Same negated y as the image, e.g. centre (100, 50) and size (40, 20) give x 80..120 and y
    // −60..−40.
    const float visible[4] = {centre[0] - size[0] / 2, -(centre[1] + size[1] / 2), centre[0] + size[0] / 2,
                              -(centre[1] - size[1] / 2)};
    // An unchanged view keeps the existing frame.
    if (m_frame && !memcmp(visible, m_visible, sizeof visible))
        return;
    memcpy(m_visible, visible, sizeof visible);
    const uint32_t* b = m_camera->bounds;
    const float inner[4] = {float(b[0]), -float(b[3]), float(b[2]), -float(b[1])};
    // Outer is the union of the view and the bounds, so the frame's geometry reaches past
    // whichever is larger.
    const float outer[4] = {std::min(visible[0], inner[0]), std::min(visible[1], inner[1]),
                            std::max(visible[2], inner[2]), std::max(visible[3], inner[3])};
    HHandle geoset = GmMapFrameGeoset(inner, outer, 32);
    // After the first build only the geometry of part 0 is replaced.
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
    m_view.Create(camera->world, false);
    const uint32_t* r = camera->mapRect;
    m_view.SetMapRect(r[0], r[1], r[2], r[3]);
    const uint32_t* b = camera->bounds;
    m_view.SetWorldBounds(float(b[0]), float(b[1]), float(b[2]), float(b[3]));
    // The trail shows per the mission map and its flags.
    m_view.SetTrailShown(GmMapIsTrailShown(MsCliGetMissionMap(), MsCliGetMapFlags()) != 0);
    m_view.SetDetailBlend(1);
    m_view.SetOpacity(1);
    uint32_t quest = 0;
    ChCliQuestMarker marker{};
    // A quest already active when the layer is made is placed at once.
    if (ChCliGetActiveQuest(&quest, &marker, nullptr)) {
        const float p[2] = {marker.x, marker.y};
        PlaceQuest(quest, p);
    }
}

void CMapLayerWorld::PlaceQuest(uint32_t quest, const float position[2]) {
    const float none[2] = {kMapNoPosition, kMapNoPosition};
    float secondary[2] = {position[0], position[1]};
    // Infinite coordinates skip the conversion and are passed on unchanged.
    if (!std::isinf(position[0]) && !std::isinf(position[1]))
        GmMapGamePosToWorld(m_camera->mapRect, position, secondary);
    // The primary marker is always set to no position; only the secondary marker carries the
    // converted point.
    m_view.SetQuestMarkers(int32_t(quest), none, secondary);
}

void CMapLayerWorld::Update(float dt) {
    float size[2], centre[2];
    m_camera->Visible(size, centre);
    const float x0 = centre[0] - size[0] / 2, y0 = centre[1] - size[1] / 2;
    m_view.SetViewRect(x0, y0, x0 + size[0], y0 + size[1]);
    // The same rectangle also extends the view's frame.
    m_view.ExtendFrame(x0, y0, x0 + size[0], y0 + size[1]);
    m_view.SetPlayerPosition(m_camera->lastPlayer[0], m_camera->lastPlayer[1]);
    m_view.Update(dt);
}

uintptr_t CMapLayerWorld::UiEvent(uint32_t code, uintptr_t payload) {
    if (code == kEvtExplored) {
        const float* p = m_camera->lastPlayer;
        // Refreshes a square 2·kExploredReach wide, centred on the last player position.
        m_view.RefreshExplored(p[0] - kExploredReach, p[1] - kExploredReach, p[0] + kExploredReach,
                               p[1] + kExploredReach);
    } else if (code == kEvtHolders) {
        // The old models are closed before the owners are read again and the new ones collected.
        m_view.CloseFrontierModels();
        MapFrontierReloadOwners(m_view.Frontier());
        MapFrontierCollectModels(m_view.Frontier(), m_view.FrontierModels());
    } else if (code == kEvtQuestClear) {
        m_view.ClearQuestMarkers();
    } else if (code == kEvtQuestDone) {
        const auto* e = reinterpret_cast<const uint32_t*>(payload);
        // A finished quest clears the markers only if it is the one shown.
        if (e && int32_t(e[0]) == m_view.Quest())
            m_view.ClearQuestMarkers();
    } else if (std::find(std::begin(kQuestPlaceEvents), std::end(kQuestPlaceEvents), code) !=
               std::end(kQuestPlaceEvents)) {
        const auto* e = reinterpret_cast<const ChCliQuestEvent*>(payload);
        uint32_t active = 0;
        // Places the marker when no quest is active or when the event's quest is the active one.
        if (e && (!ChCliGetActiveQuest(&active, nullptr, nullptr) || active == e->quest)) {
            const float p[2] = {e->markerX, e->markerY};
            PlaceQuest(e->quest, p);
        }
    }
    // Returns the code unchanged for every event, handled or not.
    return code;
}
