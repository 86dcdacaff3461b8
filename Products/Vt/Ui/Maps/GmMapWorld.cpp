/*
 * Runs the world map window: GmMapWorldProc gives each frame its own CWorldMapWindow, lists it in
 * s_worlds and deletes it on destroy. A CWorldMapView blends between the whole world fitted to the
 * frame (blend 0) and one unit per pixel around a smoothed centre (blend 1). Mouse input moves the
 * window through a state machine of zoomed in, dragging and timed zoom animations. Each time-step
 * broadcast advances the smoothing, the animation and the player marker. Map tags, the marker, the
 * inset, the title and the buttons are child frames found by fixed ids. Visible caches its
 * rectangle until SetTarget, SetSize, SetBlend or Step clears `valid`.
 */
#include "GmMapWorld.h"
#include "FrCodes.h"
#include "GmMapCtlLocationTag.h"
#include "GmMapHelpers.h"
#include "GmMapInfo.h"
#include "AvApi.h"
#include "AvManager.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ConstMission.h"
#include "ConstWorld.h"
#include "CtlButton.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrContent.h"
#include "FrCursor.h"
#include "FrKey.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "FrTimer.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "GmCam.h"
#include "GuCli.h"
#include "GuildLocal.h"
#include "Log.h"
#include "Map.h"
#include "MsCli.h"
#include "PrApi.h"
#include "TextApi.h"
#include "UiApi.h"
#include "UiCtlButton.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Mission-row flag bits. kFlagSpecial hides a map's tag unless the world has chapter hubs, and it
// blocks travel. kFlagRedirect sends a redirecting travel to the row's standsFor map.
constexpr uint32_t kFlagSpecial = 0x10000, kFlagRedirect = 0x8000000;
// A map of this type gets a tag only when it is the player's guild hall map, and travel to it uses
// GuildHallTravel.
constexpr uint32_t kTypeGuildHall = 4;
// A world wider or taller than this in world units counts as big. Only a big world can open zoomed
// out and zoom out on a held click.
constexpr float kBigWorld = 2048;
constexpr uint32_t kCursorZoomedIn = 52795, kCursorZoomedOut = 52793, kCursorDrag = 89821;
// Timer ids on the window frame. The close timer fires 0.5 s after a travel request and clicks the
// close button. The zoom-out timer fires 0.2 s after a left press while zoomed in.
constexpr uint32_t kTimerClose = 0, kTimerZoomOut = 1;
// Preference flag for the open inset. Create reads it, and ToggleInset and the inset's may-close
// notice write it.
constexpr uint32_t kPrefInsetOpen = 70;
constexpr uint32_t kKeyMapWindow = 182;  // the "MapWindow" row's command
// The developers' key: the point under the mouse goes to the server.
constexpr uint32_t kKeyPosition = 84, kPositionModifiers = 0x2 | 0x4;
// Half the side of the square around the player that is refreshed on an explored event, in world
// units.
constexpr float kExploredReach = 52.083332f;
// These three quest events are registered at creation and share one branch in the proc's default
// case.
constexpr uint32_t kQuestPlaceEvents[] = {kChCliEventQuest.code, kChCliEventQuestMove.code, kChCliEventQuestActivated.code};

// Every live world map window. Entries are added on create and removed on destroy, and
// GmMapWorldGet searches this list linearly by frame.
Array<CWorldMapWindow*> s_worlds{2};

// Returns null for an id past the mission table instead of indexing beyond it. Every mission-row
// lookup in this file goes through here.
const ConstMission::CMap* Row(uint32_t map) {
    return map < ConstMissionTable().Count() ? ConstMissionGet(map) : nullptr;
}

// Copies a zero-terminated UTF-16 string into owned storage that always ends in one terminator.
// Null text yields only the terminator (size 1), which Create tests with size() > 1.
std::vector<uint16_t> Copy(const uint16_t* text) {
    std::vector<uint16_t> out;
    for (const uint16_t* p = text; p && *p; ++p)
        out.push_back(*p);
    out.push_back(0);
    return out;
}

// Maps 0 to 0, 0.5 to 0.5 and 1 to 1, with zero slope at both ends. It drives the blend during
// both zoom animations.
float Smoothstep(float x) { return 3 * x * x - 2 * x * x * x; }

// Turns the file id into a name and makes it the frame's cursor, with the hotspot at (hot, hot).
void SetCursor(HFrame frame, uint32_t fileId, uint32_t hot) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    FrSetCursorImage(frame, name, hot, hot);
}

// Frame points arrive in -1..1 across the frame (style 0x40); the world map
// reckons in pixels from the lower left.
void ToPixels(const CWorldMapWindow* w, float x, float y, float out[2]) {
    // Example: x = -1 gives 0, x = 0 gives half the width, x = 1 gives the full width. y = -1 is
    // the bottom edge.
    out[0] = (x + 1) * 0.5f * w->view.size[0];
    out[1] = (y + 1) * 0.5f * w->view.size[1];
}

// World y grows southwards while pixel y grows upwards, so the y fraction is flipped. Example:
// with a visible rect of {0,0,100,50}, a 200x100 frame and the point (25,10), x = 0.25·200 = 50
// and y = (1−0.2)·100 = 80.
void WorldToFrame(CWorldMapWindow* w, const float p[2], float out[2]) {
    const float* r = w->view.Visible();
    out[0] = (p[0] - r[0]) / (r[2] - r[0]) * w->view.size[0];
    out[1] = (1 - (p[1] - r[1]) / (r[3] - r[1])) * w->view.size[1];
}

// Inverse of WorldToFrame. With the same numbers, pixel (50,80) maps back to (25,10).
void PixelsToWorld(CWorldMapWindow* w, const float px[2], float out[2]) {
    const float* r = w->view.Visible();
    out[0] = r[0] + px[0] / w->view.size[0] * (r[2] - r[0]);
    out[1] = r[1] + (1 - px[1] / w->view.size[1]) * (r[3] - r[1]);
}

// Under the map entry flag the result is (0,0), which Create treats as no player. An off-world map
// uses its world anchor. Otherwise w->player is refreshed from the agent when it has a view and is
// returned, so the last known point survives a missing agent. Callers may pass w->player itself as
// `out`.
void PlayerPos(CWorldMapWindow* w, float out[2]) {
    if (MsCliGetMapEntryFlag()) {
        out[0] = out[1] = 0;
        return;
    }
    if (w->offWorld) {
        MapAnchorOnWorld(MsCliGetMapId(), out);
        return;
    }
    const AgentId agent = AvGetPlayerAgent();
    if (agent && AvHasView(agent)) {
        const Vec3 p = AvGetPosition(agent);
        const float game[2] = {p.x, p.y};
        GmMapGamePosToWorld(w->mapRect, game, w->player);
    }
    out[0] = w->player[0], out[1] = w->player[1];
}

// ---- Tags ------------------------------------------------------------------------

uint32_t WorldMapTagMode(const CWorldMapWindow* w) {
    // Returns 1 (the zoomed-out look) when fully zoomed out. While zooming in it returns 1 in
    // phase 2, which lasts until time 0.4. While zooming out it returns 1 in phases 1 and 2, from
    // time 0.2 on. Otherwise it returns 0.
    if (w->state == kWorldMapZoomedOut)
        return 1;
    if (w->state == kWorldMapZoomingIn && w->phase == 2)
        return 1;
    if (w->state == kWorldMapZoomingOut && (w->phase == 1 || w->phase == 2))
        return 1;
    return 0;
}

// Tags take input only in the steady states. Each state change that goes through SetState or
// RefreshTags reapplies this.
bool TagsEnabled(const CWorldMapWindow* w) {
    return !(w->state == kWorldMapDragging || w->state == kWorldMapDragEnding || w->state == kWorldMapZoomingIn ||
             w->state == kWorldMapZoomingOut);
}

template <class Each>
void ForEachTag(CWorldMapWindow* w, Each&& each) {
    // The child id kWorldMapChildTagFirst + map is the only record of which tags exist. Every map
    // id below kMapNone is probed for a tag.
    for (uint32_t map = 0; map < kMapNone; ++map)
        if (HFrame tag = FrGetChild(w->frame, kWorldMapChildTagFirst + int32_t(map)))
            each(map, tag);
}

// Asks the tag for its map id and centres the tag on that map's anchor. The near-unbounded measure
// limit gives the tag its natural size.
void PlaceTag(CWorldMapWindow* w, HFrame tag) {
    uint32_t map = kMapNone;
    FrSend(tag, kLocationCodeMapId, {}, &map);
    float anchor[2], at[2];
    MapAnchorOnWorld(map, anchor);
    WorldToFrame(w, anchor, at);
    Vec2 size{};
    FrMeasure(&size, tag, {1.0e6f, 1.0e6f});
    FrSetRect(tag, {at[0] - size.x / 2, at[1] - size.y / 2}, size);
}

// Rejects a map when any of these holds. Its row is missing, or it has no world point and all of
// its rects are zero. It is special and the world has no hubs. It is in world 3, the character is
// not PvP, there are no hubs, and it is not a guild hall. It is a guild hall other than the own
// guild's. Its tag state has neither place nor shown set. With `margin`, its anchor lies outside
// `test`.
bool Qualifies(CWorldMapWindow* w, uint32_t map, bool hubs, bool margin, const float test[4]) {
    const ConstMission::CMap* r = Row(map);
    if (!r)
        return false;
    bool empty = !r->worldX && !r->worldY;
    for (int k = 0; k < 4; ++k)
        empty = empty && !r->rect[k] && !r->altRect[k];
    if (empty)
        return false;
    if ((r->flags & kFlagSpecial) && !hubs)
        return false;
    if (w->world == 3 && !MapIsPvpCharacter() && !hubs && r->type != kTypeGuildHall)
        return false;
    if (r->type == kTypeGuildHall && map != GuCliGetGuildHallMap())
        return false;
    if (!(MapTagState(map) & (kMapTagPlace | kMapTagShown)))
        return false;
    if (margin) {
        float a[2];
        MapAnchorOnWorld(map, a);
        if (a[0] < test[0] || a[0] > test[2] || a[1] < test[1] || a[1] > test[3])
            return false;
    }
    return true;
}

// Creates tags for newly qualifying maps and destroys tags that no longer qualify. Existing tags
// are left alone, so their placement comes from RepositionTags. Worlds past the mission world
// table are skipped.
void RebuildTags(CWorldMapWindow* w, bool margin) {
    if (w->world >= kConstMissionWorldCount)
        return;
    const float* r = w->view.Visible();
    // sx and sy are world units per pixel. The test rect reaches 200 pixels beyond the sides and
    // 100 beyond top and bottom, so tags exist before they scroll in. Example: 400 units over 800
    // pixels gives sx 0.5, a margin of 100 units.
    const float sx = (r[2] - r[0]) / w->view.size[0], sy = (r[3] - r[1]) / w->view.size[1];
    const float test[4] = {r[0] - 200 * sx, r[1] - 100 * sy, r[2] + 200 * sx, r[3] + 100 * sy};
    uint32_t hubs[kMapHubMax];
    const bool anyHub = MapChapterHubs(w->world, hubs) > 0;
    uint32_t count = 0;
    const uint32_t* maps = ConstMissionWorldMaps(w->world, &count);
    // Indexed by map id. World-list entries at or past kMapNone are skipped because they have no
    // tag id.
    std::vector<bool> wanted(kMapNone, false);
    for (uint32_t i = 0; i < count; ++i)
        if (maps[i] < kMapNone && Qualifies(w, maps[i], anyHub, margin, test))
            wanted[maps[i]] = true;
    for (uint32_t map = 0; map < kMapNone; ++map) {
        HFrame tag = FrGetChild(w->frame, kWorldMapChildTagFirst + int32_t(map));
        if (wanted[map] && !tag) {
            // A new tag takes the current mode and enabled state at once, so it matches the older
            // tags without waiting for RefreshTags.
            tag = FrCreate(w->frame, 0x100, kWorldMapChildTagFirst + int32_t(map), LocationLabel, map, nullptr);
            FrSetPriority(tag, 0);
            FrSend(tag, kLocationCodeMode, WorldMapTagMode(w));
            FrEnable(tag, TagsEnabled(w) ? 1 : 0);
            PlaceTag(w, tag);
        } else if (!wanted[map] && tag) {
            FrDestroy(tag);
        }
    }
}

// Re-centres every existing tag after the visible rect changes.
void RepositionTags(CWorldMapWindow* w) {
    ForEachTag(w, [&](uint32_t, HFrame tag) { PlaceTag(w, tag); });
}

// Pushes the current mode and enabled state to every existing tag.
void RefreshTags(CWorldMapWindow* w) {
    ForEachTag(w, [&](uint32_t, HFrame tag) {
        FrSend(tag, kLocationCodeMode, WorldMapTagMode(w));
        FrEnable(tag, TagsEnabled(w) ? 1 : 0);
    });
}

// Starts the fade on the tags that exist now. Tags created later are not faded.
void FadeTags(CWorldMapWindow* w, float from, float to, float seconds) {
    ForEachTag(w, [&](uint32_t, HFrame tag) { FrFade(tag, from, to, seconds, kFrFadeFromStart); });
}

// ---- The view and the tile view --------------------------------------------------

void ViewChanged(CWorldMapWindow* w) {
    // Pushes the view's marker scale and visible rect to the tile view. It is called after
    // anything that changes Visible.
    const float* r = w->view.Visible();
    w->tiles.SetMarkerScale(w->view.MarkerScale());
    w->tiles.ExtendFrame(r[0], r[1], r[2], r[3]);
}

// The inset lies 28 units beside the current map's point, as large as the
// map's game rectangle in world-map units, towards the world's middle.
bool WorldMapInsetRect(CWorldMapWindow* w, float out[4]) {
    // Returns false, drawing nothing, when there is no current map row or no loaded map.
    const ConstMission::CMap* map = Row(MsCliGetMapId());
    if (!map || !MapIsLoaded())
        return false;
    float g[4] = {};
    MapGetRect(g);
    // Game units divide by 96 to give world units. Example: a game rect 9600 wide gives an inset
    // 100 units wide.
    const float width = (g[2] - g[0]) / 96, height = (g[3] - g[1]) / 96;
    const float px = float(map->worldX), py = float(map->worldY);
    const float* b = w->view.bounds;
    // A point at or past half the bounds' span puts the rect before it, ending 28 units short.
    // Otherwise the rect starts 28 units after the point. The same rule applies on y.
    out[0] = px >= (b[2] - b[0]) / 2 ? px - width - 28 : px + 28;
    out[1] = py >= (b[3] - b[1]) / 2 ? py - height - 28 : py + 28;
    out[2] = out[0] + width, out[3] = out[1] + height;
    // A zero-size map yields false, although `out` has already been written.
    return width > 0 && height > 0;
}

// Moves the inset over the rect from WorldMapInsetRect and sends it the map point's frame pixels,
// truncated to integers, for its callout.
void PlaceInset(CWorldMapWindow* w) {
    HFrame inset = FrGetChild(w->frame, kWorldMapChildInset);
    const ConstMission::CMap* map = Row(MsCliGetMapId());
    float r[4];
    if (!inset || !map || !WorldMapInsetRect(w, r))
        return;
    const float point[2] = {float(map->worldX), float(map->worldY)};
    float at[2], a[2], b[2];
    WorldToFrame(w, point, at);
    FrSend(inset, kGmMapWindowSetCallout, int32_t(at[0]), int32_t(at[1]));
    const float topLeft[2] = {r[0], r[1]}, bottomRight[2] = {r[2], r[3]};
    WorldToFrame(w, topLeft, a);
    WorldToFrame(w, bottomRight, b);
    // Because pixel y is flipped, the world top-left corner `a` has the larger pixel y. The origin
    // is therefore {a.x, b.y} and the height is a.y − b.y.
    FrSetRect(inset, {a[0], b[1]}, {b[0] - a[0], a[1] - b[1]});
}

// Also places the inset and refreshes the player position. Each call keeps the inset, the tile
// view's player and the 32-pixel marker in step.
void PositionMarker(CWorldMapWindow* w) {
    PlaceInset(w);
    PlayerPos(w, w->player);
    w->tiles.SetPlayerPosition(w->player[0], w->player[1]);
    if (HFrame marker = FrGetChild(w->frame, kWorldMapChildMarker)) {
        float at[2];
        WorldToFrame(w, w->player, at);
        FrSetRect(marker, {at[0] - 16, at[1] - 16}, {32, 32});
        // The marker turns with the game camera's look across the ground:
        // a rotation of the picture about its middle.
        float look[3] = {0, 1, 0};
        GmCamGetLookVector(look, 0);
        // Only the ground part of the camera look is used. A vertical look of length 0 falls back
        // to north (0,1).
        float dx = look[0], dy = look[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > 0)
            dx /= length, dy /= length;
        else
            dx = 0, dy = 1;
        // A rotation of texture space whose offsets keep the centre (0.5,0.5) fixed. Example: the
        // look (0,1) gives the identity with zero offsets, and (1,0) gives a quarter turn.
        const CtlImgTransform turn = {0, {{dy, dx, 0, (1 - dy - dx) / 2}, {-dx, dy, 0, (dx + 1 - dy) / 2}, {0, 0, 1, 0}}};
        const CtlImgTransforms transforms = {1, &turn};
        FrSend(marker, kCtlImgSetTransforms, &transforms);
    }
}

// The tile detail blend is clamped to 0..1, while the view takes t as given. The visible rect,
// tags and marker are then updated from the new blend.
void SetBlend(CWorldMapWindow* w, float t) {
    w->view.SetBlend(t);
    w->tiles.SetDetailBlend(std::clamp(t, 0.0f, 1.0f));
    ViewChanged(w);
    RepositionTags(w);
    PositionMarker(w);
}

// Stores the state and reapplies tag mode and enabling. Places that set w->state directly call
// RefreshTags themselves where they need it.
void SetState(CWorldMapWindow* w, uint32_t state) {
    w->state = state;
    RefreshTags(w);
}

// An infinite coordinate means the quest marker has no point. On the current map (or with no map),
// primary stays kMapNoPosition and secondary becomes the converted point. For another map,
// secondary is that map's anchor relative to the visible rect, and primary is the position
// converted through this window's map rect. Tags are rebuilt without the margin.
void PlaceQuest(CWorldMapWindow* w, uint32_t quest, uint32_t map, const float position[2]) {
    float primary[2] = {kMapNoPosition, kMapNoPosition}, secondary[2] = {position[0], position[1]};
    const bool set = !std::isinf(position[0]) && !std::isinf(position[1]);
    if (map == kMapNone || map == MsCliGetMapId()) {
        if (set)
            GmMapGamePosToWorld(w->mapRect, position, secondary);
    } else {
        const float* r = w->view.Visible();
        GmMapGetMapAnchor(r, map, secondary);
        primary[0] = position[0], primary[1] = position[1];
        if (set)
            GmMapGamePosToWorld(w->mapRect, position, primary);
    }
    w->tiles.SetQuestMarkers(int32_t(quest), primary, secondary);
    RebuildTags(w, false);
}

// ---- Creation --------------------------------------------------------------------

void Create(CWorldMapWindow* w) {
    // The world size comes from the level-0 tile grid at 512 per tile. Example: 4 columns by 3
    // rows gives 2048 by 1536. w->world must index the world table, which the proc ensures.
    const ConstWorld::CWorld* row = ConstWorldGet(w->world);
    w->view.worldSize[0] = float(row->level0.columns * 512), w->view.worldSize[1] = float(row->level0.rows * 512);
    for (int k = 0; k < 4; ++k)
        w->view.bounds[k] = float(row->rect[k]);
    w->tiles.Create(w->world, true);
    w->state = kWorldMapCreating, w->phase = 3;

    // Text id 689 is the title without a current map. Id 688 takes the map's name as an argument.
    uint32_t title = 689;
    std::vector<uint16_t> name;
    const uint32_t current = MsCliGetMapId();
    const ConstMission::CMap* map = Row(current);
    if (!MsCliGetMapEntryFlag() && map) {
        MapRectOnWorld(current, w->mapRect);
        // A map with no world rect collapses to its world point. That zero-size rect hides the
        // marker further down.
        if (!(w->mapRect[0] | w->mapRect[1] | w->mapRect[2] | w->mapRect[3])) {
            w->mapRect[0] = w->mapRect[2] = map->worldX;
            w->mapRect[1] = w->mapRect[3] = map->worldY;
        }
        title = 688;
        name = Copy(TextEncodeString(map->nameId));
        w->tiles.SetTrailShown(GmMapIsTrailShown(MsCliGetMissionMap(), map->flags) != 0);
        // The map rect starts south of the world's bottom bound, so the player is shown at the
        // map's anchor. An inset is offered only if the map has a world point.
        w->offWorld = row->rect[3] < w->mapRect[1];
        w->insetAvailable = w->offWorld && (map->worldX || map->worldY);
    }
    w->bigWorld = row->rect[2] - row->rect[0] > kBigWorld || row->rect[3] - row->rect[1] > kBigWorld;
    float p[2];
    PlayerPos(w, p);
    // Both coordinates must be non-zero, so the (0,0) returned under the entry flag counts as no
    // player.
    const bool present = std::fabs(p[0]) > 0.0001f && std::fabs(p[1]) > 0.0001f;
    // A small world, or any world with a player, opens zoomed in on the player or on the bounds'
    // middle. Only a big world without a player opens zoomed out at blend 0.
    if (!w->bigWorld || present) {
        w->state = kWorldMapZoomedIn;
        w->view.SetBlend(1);
        const float middle[2] = {(w->view.bounds[0] + w->view.bounds[2]) / 2,
                                 (w->view.bounds[1] + w->view.bounds[3]) / 2};
        w->view.SetTarget(present ? p : middle, true);
        if (w->bigWorld)
            SetCursor(w->frame, kCursorZoomedIn, 11);
    } else {
        w->state = kWorldMapZoomedOut;
        w->view.SetBlend(0);
        SetCursor(w->frame, kCursorZoomedOut, 11);
    }
    w->tiles.SetDetailBlend(w->view.blend);
    w->tiles.SetMapRect(w->mapRect[0], w->mapRect[1], w->mapRect[2], w->mapRect[3]);
    uint32_t quest = 0, questMap = kMapNone;
    ChCliQuestMarker marker{};
    if (ChCliGetActiveQuest(&quest, &marker, &questMap)) {
        const float at[2] = {marker.x, marker.y};
        PlaceQuest(w, quest, questMap, at);
    }

    wchar_t markerName[4];
    FileIdToName(23867, markerName);
    HGrTexture texture = GrTextureLoad(markerName, 16);
    const uint32_t op = 7, stageFlags = 0x992;
    // Create closes each handle it opened once that handle has been passed on, first the texture
    // after building the material, then the material after setting the image.
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    HFrame markerChild = FrCreate(w->frame, 0, kWorldMapChildMarker, CtlImgProc, 0, nullptr);
    FrSetPriority(markerChild, 1);
    const CtlImgImage image = {material, {1, 1}, {0, 0}, {32, 32}};
    FrSend(markerChild, kCtlImgSetImage, &image);
    HandleClose(material);
    // The marker is shown only when the map rect has extent on at least one axis.
    FrShow(markerChild, w->mapRect[0] < w->mapRect[2] || w->mapRect[1] < w->mapRect[3] ? 1 : 0);

    std::vector<uint16_t> text = name.size() > 1 ? Copy(TextEncodeStringArgs(title, 10, name.data(), 0))
                                                 : Copy(TextEncodeString(title));
    text = Copy(TextEncodeAppend(text.data(), 2));
    text = Copy(TextEncodeAppend(text.data(), 698));
    HFrame titleChild = FrCreate(w->frame, 0x4100, kWorldMapChildTitle, CtlTextProc, uintptr_t(text.data()), nullptr);
    FrSetFont(titleChild, 8);
    FrCreate(w->frame, 0x22100, kWorldMapChildClose, UiCtlButtonProc, uintptr_t(TextEncodeString(40)), nullptr);
    if (MsCliGetMapType() == 4)
        FrCreate(w->frame, 0x20100, kWorldMapChildHall, UiCtlButtonProc, uintptr_t(TextEncodeString(512)), nullptr);
    // The position key is registered only with debugging on. PositionKey checks that again before
    // sending.
    if (MsCliIsDebugEnabled())
        FrKeyRegister(w->frame, kKeyPosition, 41);
    // Each broadcast registered here has a case in GmMapWorldProc.
    FrRegisterBroadcast(w->frame, kFrEvtTimeStep);
    for (uint32_t code : {kChCliEventExplored.code, kGuCliEventOwnGuild.code, kGuCliEventLeft.code, kGuCliEventHallMap.code, kGuCliEventHolders.code,
                          kQuestPlaceEvents[0], kChCliEventActiveQuestCleared.code, kQuestPlaceEvents[1], kQuestPlaceEvents[2],
                          kChCliEventQuestRemoved.code})
        FrRegisterBroadcast(w->frame, code);
    // The inset toggle key and button exist only when an inset is available. The inset reopens if
    // the preference says it was open.
    if (w->insetAvailable) {
        FrKeyRegister(w->frame, kKeyMapWindow, 4);
        FrCreate(w->frame, 0x20100, kWorldMapChildInsetToggle, UiCtlButtonProc, uintptr_t(TextEncodeString(699)), nullptr);
        if (PrGetFlag(kPrefInsetOpen))
            FrCreate(w->frame, 0x1300, kWorldMapChildInset, MapWindow, 0, nullptr);
    }
}

// ---- Input -----------------------------------------------------------------------

void StartDrag(CWorldMapWindow* w) {
    // Killing the zoom-out timer makes a press that turns into a drag never zoom out. Any open
    // info panel is closed.
    FrTimerKill(w->frame, kTimerZoomOut);
    SetState(w, kWorldMapDragging);
    if (HFrame panel = FrGetChild(w->frame, kWorldMapChildInfo))
        FrDestroy(panel);
    SetCursor(w->frame, kCursorDrag, 6);
}

// Zoomed in, a left press records the press point and a right press starts a drag at once. Zoomed
// out, a left click starts zooming in on the clicked world point. lastMouse is updated in every
// case.
void MouseDown(CWorldMapWindow* w, const FrMouseMsg* mouse) {
    float px[2];
    ToPixels(w, mouse->x, mouse->y, px);
    if (w->state == kWorldMapZoomedIn) {
        if (mouse->button == 0) {
            // The press point measures a drag on any world; only a big one
            // zooms out after a press that stays a click.
            w->press[0] = px[0], w->press[1] = px[1];
            if (w->bigWorld)
                FrTimerSet(w->frame, kTimerZoomOut, 0.2f);
        } else if (mouse->button == 2) {
            StartDrag(w);
        }
    } else if (w->state == kWorldMapZoomedOut && mouse->button == 0) {
        float at[2];
        PixelsToWorld(w, px, at);
        w->state = kWorldMapZoomingIn, w->time = 0, w->phase = 2;
        RefreshTags(w);
        // The target is set immediately so the zoom lands on the click. At blend 1 one pixel spans
        // one unit, so the tile rect of the frame's pixel size around the point is the final
        // visible rect.
        w->view.SetTarget(at, true);
        w->tiles.SetViewRect(at[0] - w->view.size[0] / 2, at[1] - w->view.size[1] / 2, at[0] + w->view.size[0] / 2,
                             at[1] + w->view.size[1] / 2);
        FadeTags(w, 1, 0, 0.16f);
    }
    w->lastMouse[0] = px[0], w->lastMouse[1] = px[1];
}

// The game position on the current map of the point under the mouse, sent
// to a server that allows it.
bool PositionKey(CWorldMapWindow* w, const FrKeyMsg* key) {
    // Returns true, consuming the key, whenever the code and both modifiers match, even when
    // nothing is sent. The world point is offset from the map rect's corner and scaled by 96 into
    // game units, with y measured down from the game rect's top. Example: an offset of (2,1) with
    // g[0] = −500 and g[3] = 800 gives x = −308 and y = 704.
    if (key->code != kKeyPosition || (key->modifiers & kPositionModifiers) != kPositionModifiers)
        return false;
    // An infinite lastMouse means no mouse point is known yet.
    if (!MsCliIsDebugEnabled() || MsCliGetMapEntryFlag() || std::isinf(w->lastMouse[0]) || !MapIsLoaded())
        return true;
    float at[2], g[4] = {};
    PixelsToWorld(w, w->lastMouse, at);
    MapGetRect(g);
    const float x = (at[0] - float(w->mapRect[0])) * 96 + g[0];
    const float y = g[3] - (at[1] - float(w->mapRect[1])) * 96;
    ChCliSendMapPoint(ChCliPoint{x, y, 0});
    return true;
}

// The first move after an unknown (infinite) mouse point only records it. A held left button while
// zoomed in becomes a drag once the pointer is 3 pixels from the press (squared distance 9).
void MouseMove(CWorldMapWindow* w, const FrMouseMsg* mouse) {
    float px[2];
    ToPixels(w, mouse->x, mouse->y, px);
    if (std::isinf(w->lastMouse[0])) {
        w->lastMouse[0] = px[0], w->lastMouse[1] = px[1];
        return;
    }
    if (w->state == kWorldMapZoomedIn && (mouse->pressed & 0x1)) {
        const float dx = px[0] - w->press[0], dy = px[1] - w->press[1];
        if (dx * dx + dy * dy >= 9)
            StartDrag(w);
    }
    if (w->state == kWorldMapDragging) {
        float before[2], after[2];
        PixelsToWorld(w, w->lastMouse, before);
        PixelsToWorld(w, px, after);
        // The target shifts by the world distance between the old and new pointer, so the point
        // under the cursor stays under it. Example: at one unit per pixel, moving 10 pixels right
        // moves the target 10 units left.
        const float target[2] = {w->view.smooth.target[0] + before[0] - after[0],
                                 w->view.smooth.target[1] + before[1] - after[1]};
        w->view.SetTarget(target, true);
        const float* r = w->view.Visible();
        w->tiles.SetViewRect(r[0], r[1], r[2], r[3]);
        ViewChanged(w);
        RepositionTags(w);
        PositionMarker(w);
    }
    w->lastMouse[0] = px[0], w->lastMouse[1] = px[1];
}

void MouseUp(CWorldMapWindow* w, const FrMouseMsg* mouse) {
    // The drag ends only when neither button bit 0x1 nor 0x4 is still held. A big world gets its
    // zoomed-in cursor back, and a small world's cursor is cleared.
    if ((w->state == kWorldMapDragging || w->state == kWorldMapDragEnding) && !(mouse->pressed & 0x5)) {
        SetState(w, kWorldMapZoomedIn);
        if (w->bigWorld)
            SetCursor(w->frame, kCursorZoomedIn, 11);
        else
            FrClearCursor(w->frame);
    }
}

void ZoomOut(CWorldMapWindow* w) {
    // This acts only when zoomed in on a big world. It hides the inset and its toggle, fades tags
    // and marker out over 0.08 s, and fades out, disables and destroys any info panel.
    if (w->state != kWorldMapZoomedIn || !w->bigWorld)
        return;
    w->state = kWorldMapZoomingOut, w->time = 0, w->phase = 0;
    RefreshTags(w);
    for (int32_t id : {kWorldMapChildInset, kWorldMapChildInsetToggle})
        if (HFrame child = FrGetChild(w->frame, id))
            FrShow(child, 0);
    FadeTags(w, 1, 0, 0.08f);
    if (HFrame marker = FrGetChild(w->frame, kWorldMapChildMarker))
        FrFade(marker, 1, 0, 0.08f, kFrFadeFromStart);
    if (HFrame panel = FrGetChild(w->frame, kWorldMapChildInfo)) {
        FrFade(panel, 1, 0, 0.08f, kFrFadeFromStart | kFrFadeDestroy);
        FrEnable(panel, 0);
    }
}

void Animate(CWorldMapWindow* w, float dt) {
    // Time grows 2.5 per second, so each zoom animation lasts 0.4 s.
    w->time += dt * 2.5f;
    if (w->state == kWorldMapZoomingIn) {
        // Zooming in: phase 2 becomes 1 at time 0.4, and tags switch to mode 0. At 0.8 tags and
        // marker fade back in. At 1 the window is zoomed in, with the inset shown and the tags
        // rebuilt. Example: at time 0.5 the blend is Smoothstep(0.5) = 0.5.
        if (w->time >= 0.4f && w->phase == 2) {
            w->phase = 1;
            RefreshTags(w);
        }
        if (w->time >= 0.8f && w->phase == 1) {
            FadeTags(w, 0, 1, 0.08f);
            if (HFrame marker = FrGetChild(w->frame, kWorldMapChildMarker))
                FrFade(marker, 0, 1, 0.08f, kFrFadeFromStart);
            w->phase = 0;
        }
        if (w->time >= 1) {
            w->state = kWorldMapZoomedIn;
            for (int32_t id : {kWorldMapChildInset, kWorldMapChildInsetToggle})
                if (HFrame child = FrGetChild(w->frame, id))
                    FrShow(child, 1);
            RebuildTags(w, true);
            RefreshTags(w);
            SetCursor(w->frame, kCursorZoomedIn, 11);
            SetBlend(w, 1);
        } else {
            SetBlend(w, Smoothstep(w->time));
        }
    } else {
        // Zooming out: phase 0 becomes 1 at time 0.2, phase 2 with tags fading in at 0.6, and the
        // zoomed-out state at 1. The blend runs from 1 down to 0.
        if (w->time >= 0.2f && w->phase == 0) {
            w->phase = 1;
            RefreshTags(w);
        }
        if (w->time >= 0.6f && w->phase == 1) {
            FadeTags(w, 0, 1, 0.16f);
            w->phase = 2;
            RefreshTags(w);
        }
        if (w->time >= 1) {
            w->state = kWorldMapZoomedOut;
            RefreshTags(w);
            SetCursor(w->frame, kCursorZoomedOut, 11);
            SetBlend(w, 0);
        } else {
            SetBlend(w, Smoothstep(1 - w->time));
        }
    }
}

void TimeStep(CWorldMapWindow* w, float dt) {
    // When the smoothed centre moved, the tile rect is updated and the tags are rebuilt with the
    // margin and re-centred.
    if (w->view.Step(dt)) {
        const float* r = w->view.Visible();
        w->tiles.SetViewRect(r[0], r[1], r[2], r[3]);
        ViewChanged(w);
        RebuildTags(w, true);
        RepositionTags(w);
    }
    // The marker follows the player every step only while zoomed in. The animations advance only
    // during a zoom.
    if (w->state == kWorldMapZoomedIn)
        PositionMarker(w);
    else if (w->state == kWorldMapZoomingIn || w->state == kWorldMapZoomingOut)
        Animate(w, dt);
    w->tiles.Update(dt);
    // The tile view's opacity follows the frame's alpha, clamped to 0..1.
    w->tiles.SetOpacity(std::clamp(FrGetAlpha(w->frame), 0.0f, 1.0f));
}

void Resize(CWorldMapWindow* w, float width, float height) {
    // A non-positive or NaN size is ignored.
    if (!(width > 0 && height > 0))
        return;
    // SetSize re-clamps and snaps the target to the new size before the rect is read.
    w->view.SetSize(width, height);
    const float* r = w->view.Visible();
    ViewChanged(w);
    // The tile rect and the tag margin apply only to states that compare at or below
    // kWorldMapZoomedIn.
    if (w->state <= kWorldMapZoomedIn)
        w->tiles.SetViewRect(r[0], r[1], r[2], r[3]);
    RebuildTags(w, w->state <= kWorldMapZoomedIn);
    RepositionTags(w);
    PositionMarker(w);
    // The close and hall buttons are docked into the client area less 4 pixels on the right, each
    // at least 120 wide.
    FrRect rest = {0, 0, width - 4, height};
    for (int32_t id : {kWorldMapChildClose, kWorldMapChildHall})
        if (HFrame child = FrGetChild(w->frame, id)) {
            FrDockSize limit{kFrDockWidthAtLeast, 120, 0, 0, 0, 0, 0};
            FrDock(child, 0x89, &rest, &limit);
        }
    if (HFrame title = FrGetChild(w->frame, kWorldMapChildTitle)) {
        Vec2 size{};
        FrMeasure(&size, title, {width, height});
        // Pixel y grows upwards, so y = height − size.y puts the title at the top, centred across
        // the width.
        FrSetRect(title, {(width - size.x) / 2, height - size.y}, size);
    }
    if (HFrame toggle = FrGetChild(w->frame, kWorldMapChildInsetToggle)) {
        Vec2 size{};
        FrMeasure(&size, toggle, {width, height});
        FrSetRect(toggle, {4, 4}, {std::max(size.x, 120.0f), size.y});
    }
}

// Closing the inset clears the preference and shows the marker again. Opening it sets the
// preference.
void ToggleInset(CWorldMapWindow* w) {
    if (HFrame inset = FrGetChild(w->frame, kWorldMapChildInset)) {
        FrDestroy(inset);
        PrSetFlag(kPrefInsetOpen, 0);
        if (HFrame marker = FrGetChild(w->frame, kWorldMapChildMarker))
            FrShow(marker, 1);
    } else {
        FrCreate(w->frame, 0x1300, kWorldMapChildInset, MapWindow, 0, nullptr);
        PrSetFlag(kPrefInsetOpen, 1);
    }
}

// The panel opens 28 pixels beside the map's point, on the side of the
// window with more room.
void OpenInfo(CWorldMapWindow* w, uint32_t map) {
    // Only one info panel exists at a time.
    if (HFrame old = FrGetChild(w->frame, kWorldMapChildInfo))
        FrDestroy(old);
    float anchor[2], at[2];
    MapAnchorOnWorld(map, anchor);
    WorldToFrame(w, anchor, at);
    const MapInfoParam param = {map, at[0], at[1]};
    HFrame panel = FrCreate(w->frame, 0, kWorldMapChildInfo, GmMapInfoProc, uintptr_t(&param), nullptr);
    FrSetPriority(panel, 3);
    Vec2 size{};
    FrMeasure(&size, panel, {w->view.size[0], w->view.size[1]});
    // The panel goes on the side with more room. On the right half it sits left of the point. In
    // the lower half (small pixel y) it sits above. Example: in an 800x600 frame, the point
    // (600,100) with a 200x150 panel gives the origin (372,128).
    const bool right = at[0] > w->view.size[0] / 2, lower = at[1] < w->view.size[1] / 2;
    const float x = right ? at[0] - 28 - size.x : at[0] + 28;
    const float y = lower ? at[1] + 28 : at[1] - 28 - size.y;
    FrSetRect(panel, {x, y}, size);
}

void ChildNotify(CWorldMapWindow* w, const FrNotifyRecord* n) {
    // Tag notices do nothing unless the map's tag state allows travel.
    if (n->childId >= kWorldMapChildTagFirst && n->childId < kWorldMapChildTagFirst + int32_t(kMapNone)) {
        const uint32_t map = uint32_t(n->childId - kWorldMapChildTagFirst);
        if (!(MapTagState(map) & kMapTagTravel))
            return;  // no panel, no travel
        if (n->code == kLocationNotifyClicked.code) {
            OpenInfo(w, map);
            return;
        }
        if (n->code == kLocationNotifyDoubleClicked.code) {
            int32_t territory = 0;
            uint32_t language = 0;
            UiChooseDistrict(map, &territory, &language);
            // The chooser fills territory and language. Travel takes district 0, the language as
            // region and the territory as extra, and follows redirects.
            WorldMapTravel(w, map, 0, language, uint32_t(territory), true);
        }
        return;
    }
    switch (n->childId) {
    case kWorldMapChildClose:
        if (n->code == kCtlBtnNotifyClicked.code)
            FrNotify(w->frame, kGmMapWorldNotifyClose);
        return;
    case kWorldMapChildHall:
        if (n->code == kCtlBtnNotifyClicked.code)
            FrBroadcast(kUiEvtTravelBack);
        return;
    case kWorldMapChildInsetToggle:
        if (n->code == kCtlBtnNotifyClicked.code)
            ToggleInset(w);
        return;
    case kWorldMapChildSource:
        // A choice from the source chooser travels without following redirects, and only when it
        // names a map.
        if (n->code == kWorldMapSourceNotifyChosen.code) {
            WorldMapSourceChoice choice = {kMapNone, 0, 0, 0};
            FrSend(FrGetChild(w->frame, kWorldMapChildSource), kWorldMapSourceGetChoice, {}, &choice);
            if (choice.map != kMapNone)
                WorldMapTravel(w, choice.map, choice.district, choice.region, choice.extra, false);
        }
        return;
    case kWorldMapChildInfo:
        if (n->code == kMapInfoNotifyTravel.code) {
            HFrame panel = FrGetChild(w->frame, kWorldMapChildInfo);
            MapInfoTravel answer = {0, 0, kMapNone, 0};
            FrSend(panel, kMapInfoCodeTravel, {}, &answer);
            // The panel's answer travels with redirects, and the panel is destroyed afterwards.
            WorldMapTravel(w, answer.map, answer.district, answer.region, answer.extra, true);
            FrDestroy(panel);
        }
        return;
    case kWorldMapChildInset:
        // When the inset is about to close, the marker is shown again and the preference cleared.
        if (n->code == kFrNotifyMayClose.code) {
            if (HFrame marker = FrGetChild(w->frame, kWorldMapChildMarker))
                FrShow(marker, 1);
            PrSetFlag(kPrefInsetOpen, 0);
        }
        return;
    default:
        return;
    }
}

}  // namespace

// ---- The view --------------------------------------------------------------------

const float* CWorldMapView::Visible() {
    // Returns the cached rect until `valid` is cleared. s is world units per pixel that fits the
    // bounds to the frame, fitting the width when the frame is taller than wide and the height
    // otherwise. Blend 0 centres on the bounds at scale s. Blend 1 centres on the smoothed point
    // at one unit per pixel. Example: bounds 1000x500 with a 400x300 frame gives s ≈ 1.667 and, at
    // t = 0, the rect {166.7,0,833.3,500}.
    if (valid)
        return rect;
    const float x0 = bounds[0], y0 = bounds[1], x1 = bounds[2], y1 = bounds[3], w = size[0], h = size[1], t = blend;
    const float s = h > w ? (x1 - x0) / w : (y1 - y0) / h;
    const float cx = (1 - t) * (x0 + x1) / 2 + t * smooth.current[0];
    const float cy = (1 - t) * (y0 + y1) / 2 + t * smooth.current[1];
    const float hw = ((1 - t) * w * s + t * w) / 2, hh = ((1 - t) * h * s + t * h) / 2;
    rect[0] = cx - hw, rect[1] = cy - hh, rect[2] = cx + hw, rect[3] = cy + hh;
    valid = true;
    return rect;
}

void CWorldMapView::SetTarget(const float point[2], bool immediate) {
    // Clamps each axis so a window of `size` units stays inside the bounds, or centres it when the
    // bounds are narrower. Example: bounds 0..1000 with size 400 clamp to 200..800.
    for (int axis = 0; axis < 2; ++axis) {
        const float lo = bounds[axis], hi = bounds[axis + 2], span = size[axis];
        smooth.target[axis] = hi - lo > span ? std::clamp(point[axis], lo + span / 2, hi - span / 2) : (lo + hi) / 2;
        if (immediate)
            smooth.current[axis] = smooth.target[axis];
    }
    valid = false;
}

void CWorldMapView::SetSize(float w, float h) {
    // Re-applies the current target against the new size and snaps the centre to it.
    size[0] = w, size[1] = h;
    const float target[2] = {smooth.target[0], smooth.target[1]};
    SetTarget(target, true);
}

void CWorldMapView::SetBlend(float t) {
    // Only stores the blend and clears the cache. Callers update the tiles and tags themselves.
    blend = t;
    valid = false;
}

bool CWorldMapView::Step(float dt) {
    // Returns false once settled. Within 1e-3 it snaps to the target exactly, so the equality test
    // stops later steps. It returns true on every step that moved.
    if (smooth.current[0] == smooth.target[0] && smooth.current[1] == smooth.target[1])
        return false;
    MapSmoothStep(&smooth, dt);
    if (std::fabs(smooth.current[0] - smooth.target[0]) < 1e-3f &&
        std::fabs(smooth.current[1] - smooth.target[1]) < 1e-3f)
        smooth.current[0] = smooth.target[0], smooth.current[1] = smooth.target[1];
    valid = false;
    return true;
}

// ---- Public ----------------------------------------------------------------------

void MapAnchorOnWorld(uint32_t map, float out[2]) {
    // Yields (0,0) for an unknown map. A row without a world point uses the centre of its world
    // rect. Example: the rect {10,20,30,60} gives (20,40).
    const ConstMission::CMap* r = Row(map);
    out[0] = out[1] = 0;
    if (!r)
        return;
    if (!r->worldX && !r->worldY) {
        uint32_t rect[4];
        MapRectOnWorld(map, rect);
        out[0] = float(rect[0] + rect[2]) / 2;
        out[1] = float(rect[1] + rect[3]) / 2;
        return;
    }
    out[0] = float(r->worldX), out[1] = float(r->worldY);
}

void WorldMapFrameToWorld(CWorldMapWindow* w, float x, float y, float out[2]) {
    // Converts a frame point in −1..1 to world units through the current visible rect.
    float px[2];
    ToPixels(w, x, y, px);
    PixelsToWorld(w, px, out);
}

void WorldMapTravel(CWorldMapWindow* w, uint32_t map, uint32_t district, uint32_t region, uint32_t extra,
                    bool redirect) {
    // A redirect is followed one level only. Special maps log nothing, travel nowhere and leave
    // the window open. Any accepted travel starts the 0.5 s close timer.
    const ConstMission::CMap* r = Row(map);
    if (!r) {
        LogPrintfA(2, "WorldMapTravel(): map %u has no row; no travel", map);
        return;
    }
    if (redirect && (r->flags & kFlagRedirect)) {
        map = r->standsFor;
        r = Row(map);
        if (!r) {
            LogPrintfA(2, "WorldMapTravel(): the redirect of map %u has no row; no travel", map);
            return;
        }
    }
    if (r->flags & kFlagSpecial)
        return;
    if (r->type == kTypeGuildHall) {
        FrBroadcast(kUiEvtTravelTarget, GuildHallTravel());
    } else {
        // The district word, then the region (the language) and the extra
        // word (the territory).
        const UiDistrictTravel record = {map, int32_t(district), region, int32_t(extra)};
        FrBroadcast(kUiEvtTravelDistrict, &record);
    }
    FrTimerSet(w->frame, kTimerClose, 0.5f);
}

CWorldMapWindow* GmMapWorldGet(HFrame frame) {
    // Finds the window object whose frame matches, or returns null.
    for (CWorldMapWindow* w : s_worlds)
        if (w->frame == frame)
            return w;
    return nullptr;
}

uintptr_t GmMapWorldProc(const FrMessage* m, uintptr_t wparam, uintptr_t lparam) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, wparam)->style |= 0x40;
        return FrDefProc(m, wparam, lparam);
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, wparam, lparam);
    case kFrCodeCreate.code: {
        auto* w = new CWorldMapWindow;
        w->frame = m->frame;
        const uintptr_t world = *FrWParam(kFrCodeCreate, wparam);
        // The world comes from the map table: one without a row shows world 0.
        w->world = world < ConstWorldTable().Count() ? uint32_t(world) : 0;
        // The window is listed and attached before Create, so GmMapWorldGet already finds it while
        // Create runs.
        s_worlds.Add(w);
        *m->userData = uintptr_t(w);
        Create(w);
        return FrDefProc(m, wparam, lparam);
    }
    default:
        break;
    }
    auto* w = reinterpret_cast<CWorldMapWindow*>(*m->userData);
    // Messages before creation or after destruction find no window and go to the default handler.
    if (!w)
        return FrDefProc(m, wparam, lparam);
    switch (m->code) {
    case kFrCodeDestroy.code:
        // After an unordered removal, the element swapped into slot i is tested again.
        for (uint32_t i = 0; i < s_worlds.Count(); ++i)
            if (s_worlds[i] == w)
                s_worlds.RemoveAtUnordered(i--);
        w->tiles.Destroy();
        delete w;
        *m->userData = 0;
        return FrDefProc(m, wparam, lparam);
    case kFrCodeMouseDown.code:
        MouseDown(w, FrWParam(kFrCodeMouseDown, wparam));
        return 0;
    case kFrCodeMouseMove.code:
        MouseMove(w, FrWParam(kFrCodeMouseMove, wparam));
        return 0;
    case kFrCodeMouseUp.code:
        MouseUp(w, FrWParam(kFrCodeMouseUp, wparam));
        return 0;
    case kFrCodeChildNotify.code:
        ChildNotify(w, FrWParam(kFrCodeChildNotify, wparam));
        return 0;
    case kFrCodeKeyDown.code:
        // The position key is checked first. The map window key toggles the inset only when zoomed
        // in with an inset, and is swallowed otherwise.
        if (PositionKey(w, FrWParam(kFrCodeKeyDown, wparam)))
            return 0;
        // The map window's own key opens and closes the inset instead.
        if (FrWParam(kFrCodeKeyDown, wparam)->code == kKeyMapWindow) {
            if (w->state == kWorldMapZoomedIn && w->insetAvailable)
                ToggleInset(w);
            return 0;
        }
        return FrDefProc(m, wparam, lparam);
    case kFrCodeRender.code:
        w->tiles.Draw();
        w->tiles.DrawMarker();
        return 0;
    case kFrCodeLaidOut.code: {
        const auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        Resize(w, laid->clientWidth, laid->clientHeight);
        return FrDefProc(m, wparam, lparam);
    }
    case kFrCodeMeasure.code: {
        const auto* r = FrWParam(kFrCodeMeasure, wparam);
        *r->size = {r->availableWidth, r->availableHeight};
        return 0;
    }
    case kFrCodeTimer.code: {
        const uint32_t id = FrWParam(kFrCodeTimer, wparam)->id;
        if (id == kTimerZoomOut)
            ZoomOut(w);
        else if (id == kTimerClose)
            if (HFrame close = FrGetChild(w->frame, kWorldMapChildClose))
                FrSend(close, kCtlBtnClick);
        return 0;
    }
    case kFrEvtTimeStep.code:
        TimeStep(w, FrWParam(kFrEvtTimeStep, wparam)->smoothed);
        return 0;
    case kGmMapWorldSetOpen.code:
        // Opening and closing the window sets or clears the same mouse flags on the frame.
        if (FrWParam(kGmMapWorldSetOpen, wparam))
            FrMouseSetFlags(w->frame, 21, 0);
        else
            FrMouseSetFlags(w->frame, 0, 21);
        return 0;
    case kChCliEventExplored.code: {
        // Refreshes exploration in the square of side 2·kExploredReach centred on the player.
        PlayerPos(w, w->player);
        const float* p = w->player;
        w->tiles.RefreshExplored(p[0] - kExploredReach, p[1] - kExploredReach, p[0] + kExploredReach,
                                 p[1] + kExploredReach);
        return 0;
    }
    // Guild changes alter which guild hall tag qualifies.
    case kGuCliEventOwnGuild.code:
    case kGuCliEventLeft.code:
    case kGuCliEventHallMap.code:
        RebuildTags(w, w->state <= kWorldMapZoomedIn);
        return 0;
    case kGuCliEventHolders.code:
        // The frontier models are closed, the owners reloaded and the models collected again, in
        // that order.
        w->tiles.CloseFrontierModels();
        MapFrontierReloadOwners(w->tiles.Frontier());
        MapFrontierCollectModels(w->tiles.Frontier(), w->tiles.FrontierModels());
        return 0;
    case kChCliEventActiveQuestCleared.code:
        w->tiles.ClearQuestMarkers();
        return 0;
    case kChCliEventQuestRemoved.code: {
        const uint32_t* e = FrWParam(kChCliEventQuestRemoved, wparam);
        // Only the removal of the quest whose markers are shown clears them.
        if (e && int32_t(e[0]) == w->tiles.Quest())
            w->tiles.ClearQuestMarkers();
        return 0;
    }
    default:
        if (std::find(std::begin(kQuestPlaceEvents), std::end(kQuestPlaceEvents), m->code) !=
            std::end(kQuestPlaceEvents)) {
            // The three events carry the same quest record.
            static_assert(std::is_same_v<decltype(kChCliEventQuest), decltype(kChCliEventQuestActivated)> &&
                          std::is_same_v<decltype(kChCliEventQuestMove), decltype(kChCliEventQuestActivated)>);
            const ChCliQuestEvent* e = FrWParam(kChCliEventQuestActivated, wparam);
            uint32_t active = 0;
            // The marker moves only when there is no active quest or the event's quest is the
            // active one.
            if (e && (!ChCliGetActiveQuest(&active, nullptr, nullptr) || active == e->quest)) {
                const float at[2] = {e->markerX, e->markerY};
                PlaceQuest(w, e->quest, e->mapId, at);
            }
            return 0;
        }
        return FrDefProc(m, wparam, lparam);
    }
}
