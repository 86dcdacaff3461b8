/*
 * Connects the compass to the game. kReal fills a CompassServices table with the client's mission,
 * hero, party, agent, map, sound, tooltip and flag calls, and the helpers here adapt the ones
 * whose shape does not fit. CompassGetServices returns whichever table is current.
 * CompassSetServices swaps in another, and a null argument restores kReal, so callers never
 * receive a null table.
 */
#include "CompassLocal.h"
#include "AgentView.h"
#include "AvApi.h"
#include "AvManager.h"
#include "AvSelect.h"
#include "AvMarker.h"
#include "ChCliQuery.h"
#include "ConstWorld.h"
#include "File.h"
#include "GmAgentName.h"
#include "GmView.h"
#include "GrImage.h"
#include "GrTransform.h"
#include "Log.h"
#include "Map.h"
#include "MsCli.h"
#include "PrApi.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiApi.h"
#include "GmMap.h"
#include "SndApi.h"
#include "Time.h"
#include "UiTip.h"
#include "FrTip.h"

namespace {

// The agent's colour on the compass: enemies red, allies and NPCs green,
// the dead grey, players a lighter green.
uint32_t AgentColor(AgentId agent) {
    // The checks run in order, so a player character stays light green even when dead. Allegiance
    // 3 gives red, 6 gives yellow-green, and any other value gives green.
    constexpr uint32_t kDeadState = 0x10;
    if (AvIsPlayerCharacter(agent))
        return 0xFF40FF40u;
    if (AvGetCharState(agent) & kDeadState)
        return 0xFFA0A0A0u;
    switch (AvGetAllegiance(agent)) {
    case 3:
        return 0xFFFF0000u;
    case 6:
        return 0xFFA0FF00u;
    default:
        return 0xFF00FF00u;
    }
}

// The selected agent takes precedence, and the outlined one is used only when nothing is selected.
AgentId SelectedOrHover() {
    AgentId agent = AvGetSelected();
    return agent ? agent : AvGetOutlined();
}

// The game view's camera of this frame, from the eye to the target.
Vec3 LookVector() {
    float eye[3], target[3];
    GmViewGetLook(eye, target);
    return {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
}

// Builds a ray from the near plane to the far plane through the screen point and normalizes it. A
// zero or NaN length fails the check and returns 0. A hit writes its x, y and the plane it struck.
uint32_t RayHit(float x, float y, ChCliPoint* out) {
    Vec3 nearPoint{}, farPoint{};
    GrTransformScreenToWorld(&nearPoint, 0, x, y);
    GrTransformScreenToWorld(&farPoint, 1, x, y);
    float d[3] = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0))
        return 0;
    for (float& v : d)
        v /= length;
    float origin[3] = {nearPoint.x, nearPoint.y, nearPoint.z}, hit[3];
    uint32_t plane = 0;
    if (!MapIntersectRay(origin, d, hit, &plane))
        return 0;
    *out = {hit[0], hit[1], plane};
    return 1;
}

// The tile position comes from the map's content: one outside the world's
// grid is a tile the picture does not have.
const wchar_t* WorldTile(uint32_t world, uint32_t column, uint32_t row) {
    // The tile must also fall inside the world's tile count, not just its column and row bounds.
    if (world >= kConstWorldTiledCount || world >= ConstWorldTable().Count())
        return nullptr;
    const ConstWorld::CWorld* w = ConstWorldGet(world);
    uint32_t count = 0;
    ConstWorldMapTiles(world, 0, &count);
    if (column >= w->level0.columns || row >= w->level0.rows || row * w->level0.columns + column >= count)
        return nullptr;
    return ConstWorldMapTile(world, {column, row}, 0);
}

int ReadImage(const wchar_t* name, ImgBuffer* image, ImgFormat* format, ImgSize* size) {
    uint32_t* palette = nullptr;
    uint32_t levels = 0;
    int read = GrImageReadFile(name, image, &palette, format, size, &levels);
    if (read && palette && *format != IMG_FORMAT_P_8)
        palette = nullptr;
    return read;
}

void PlaySound(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    UiPlaySound(name, 0);
}

void SetNameTip(HFrame frame, const wchar_t* name) {
    const uint16_t* text = TextEncodeStringArgs(8, 10, name, 0);
    uint32_t length = 0;
    // The length is counted so the copied text includes its terminator.
    while (text[length])
        ++length;
    FrSetTip(frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
}

void SendDrawing(uint32_t id, uint32_t count, const int32_t* xy) {
    uint32_t words[kChCliSendListMax];
    for (uint32_t i = 0; i < count && i < kChCliSendListMax; ++i)
        words[i] = uint32_t(xy[2 * i + 1]) << 16 | (uint32_t(xy[2 * i]) & 0xFFFF);
    ChCliSend31(id, count, words);
}

HHandle PlayPing() {
    wchar_t name[4];
    FileIdToName(0xF82D, name);
    return SndPlay(name, 0);
}

void StopSound(HHandle sound) {
    SndStop(sound, 0);
    HandleClose(sound);
}

const uint32_t* RevealGrid(uint32_t* width, uint32_t* words) {
    uint32_t height = 0;
    ChCliGetExploredGridSize(width, &height);
    *words = (*width * height + 31) / 32;
    return ChCliGetExploredGrid();
}

void SetTextTip(HFrame frame, uint32_t textId, const wchar_t* name) {
    // Heroes' names come encoded.
    const uint16_t* encoded = GmEncodedName(name, "CompassFrameProc");
    // Without an encoded name, the tip shows the text alone, with no argument.
    const uint16_t* text = encoded ? TextEncodeStringArgs(textId, 10, encoded, 0) : TextEncodeString(textId);
    uint32_t length = 0;
    while (text[length])
        ++length;
    FrSetTip(frame, 0, UiTipTextProc, text, (length + 1) * sizeof(uint16_t));
}

// Aggregate initialization is positional, so these entries must stay in the same order as
// CompassServices' members.
const CompassServices kReal = {
    MsCliGetMissionMap,
    MsCliGetMapEntryFlag,
    MsCliGetMapId,
    ChCliNextHero,
    ChCliGetHeroCount,
    ChCliGetMapMarker,
    ChCliNextMapMarker,
    ChCliGetMapFocus,
    [](uint32_t* quest, ChCliQuestMarker* marker) { return ChCliGetActiveQuest(quest, marker, nullptr); },
    ChCliFlagHero,
    ChCliFlagAllHeroes,
    PyCliIsLeader,
    PyCliGetOwnPartyId,
    PyCliGetPartyHenchmanCount,
    PyCliGetPartyHeroCount,
    AvGetPlayerAgent,
    AvGetObservedAgent,
    [](AgentId agent) -> uint32_t { return AvHasView(agent) ? 1 : 0; },
    AvGetPosition,
    [](AgentId agent) {
        Vec2 p{};
        AgGetAgentPos2(&p.x, agent);
        return p;
    },
    AvListAgents,
    AgentColor,
    SelectedOrHover,
    LookVector,
    [] { return PrGetFlag(92); },
    RayHit,
    MapGetRect,
    WorldTile,
    ReadImage,
    PlaySound,
    SetNameTip,
    TimeGetMs,
    SendDrawing,
    PlayPing,
    StopSound,
    RevealGrid,
    GmMapIsRevealAll,
    [](uint32_t flag, float x, float y) { AvFlagPlace(flag, AgPos{x, y, 0, 0}); },
    AvFlagRemove,
    SetTextTip,
    ChCliGetAgentName,
    AvFlagReadAhead,
};

const CompassServices* s_services = &kReal;

}  // namespace

const CompassServices* CompassGetServices() { return s_services; }
void CompassSetServices(const CompassServices* services) { s_services = services ? services : &kReal; }
