#pragma once
#include "Compass.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "FrImgList.h"
#include "FrRect.h"
#include "Handle.h"
#include "Hash.h"
#include "ImgFmt.h"
#include "ImgMem.h"
#include "RtlMath.h"
#include <cmath>
#include <cstdint>

using HGrModel = HHandle;

// The compass shows 4500 world units around its centre as a disc of radius
// 0.40625 of the compass square.
constexpr float kCompassRange = 4500.0f;
constexpr float kCompassDisc = 0.40625f;
constexpr float kCompassDiscSq = 0.1650390625f;
constexpr float kCompassUnit = 0.00009027778f;  // kCompassDisc / kCompassRange
constexpr float kCompassInf = INFINITY;

// What the compass calls of other modules, as one table of the real
// functions; tests put recorders and doubles in their place.
struct CompassServices {
    // Map client.
    uint32_t (*missionMap)();  // 0 outpost or town, 1 explorable or mission
    uint32_t (*mapEntryFlag)();
    uint32_t (*mapId)();
    // Character client: heroes, agent info records, the flags and quests.
    const ChCliHeroRecord* (*nextHero)(uint32_t* index);
    uint32_t (*heroCount)();
    uint32_t (*agentInfo)(AgentId agent, ChCliMarkerCopy* out);
    uint32_t (*nextAgentInfo)(uint32_t* index, ChCliMarkerCopy* out);
    void (*allFlag)(uint32_t out[4]);  // x, y (float bits), plane, word
    uint32_t (*activeQuest)(uint32_t* quest, ChCliQuestMarker* marker);
    uint32_t (*flagHero)(AgentId agent, const ChCliPoint& point);
    uint32_t (*flagAll)(const ChCliPoint& point);
    // Party client.
    uint32_t (*partyBit7)();
    uint32_t (*ownPartyId)();
    uint32_t (*partyHenchmen)(uint32_t party);
    uint32_t (*partyHeroes)(uint32_t party);
    // Agent views.
    AgentId (*playerAgent)();
    AgentId (*followAgent)();
    uint32_t (*hasView)(AgentId agent);
    Vec3 (*viewPosition)(AgentId agent);
    Vec2 (*agentPos2)(AgentId agent);
    void (*agentsByFlags)(uint32_t mask, Array<AgentId>* out);
    uint32_t (*agentColor)(AgentId agent);  // 0xAARRGGBB
    AgentId (*selectedOrHover)();
    // Camera, preferences, the world.
    Vec3 (*lookVector)();
    uint32_t (*fixedOrientation)();  // flag preference 92
    // Where the screen point's ray meets the world: 1 and the point, else 0.
    uint32_t (*rayHit)(float x, float y, ChCliPoint* out);
    void (*mapRect)(float rect[4]);  // minX, minY, maxX, maxY
    // The archive name of a 512 x 512 world minimap tile, null for none.
    const wchar_t* (*worldTile)(uint32_t world, uint32_t column, uint32_t row);
    // GrImageReadFile: 0 when the file gives no image; the caller frees it.
    int (*readImage)(const wchar_t* name, ImgBuffer* image, ImgFormat* format, ImgSize* size);
    void (*playSound)(uint32_t fileId);
    // The frame's tooltip shows the name as its text.
    void (*setNameTip)(HFrame frame, const wchar_t* name);
    uint32_t (*timeMs)();
    // Game message 49: at most 16 grid points {x, y}.
    void (*sendDrawing)(uint32_t id, uint32_t count, const int32_t* xy);  // count x, y pairs
    HHandle (*playPing)();              // the ping's sound, null for none
    void (*stopSound)(HHandle sound);   // stops and closes it
    // The revealed-cells grid: width in cells, the words and their count.
    const uint32_t* (*revealGrid)(uint32_t* width, uint32_t* words);
    uint32_t (*revealAll)();  // GmMapIsRevealAll
    // The hero flag's model in the world (AvFlagPlace, AvFlagRemove).
    void (*flagPlace)(uint32_t flag, float x, float y);
    void (*flagRemove)(uint32_t flag);
    // The frame's tooltip shows the text, with the name as its argument
    // when there is one.
    void (*setTextTip)(HFrame frame, uint32_t textId, const wchar_t* name);
    const wchar_t* (*agentName)(AgentId agent);
    // Asks for the flags' models in the world ahead (AvFlagReadAhead).
    void (*flagReadAhead)();
};
const CompassServices* CompassGetServices();
// null puts the real ones back.
void CompassSetServices(const CompassServices* services);

// The compass point of a world position: fractions of the compass
// rectangle, centre (0.5, 0.5), turned by the rotation vector.
inline Vec2 CompassToCompass(Vec2 position, const float centre[2], const float rotation[2]) {
    float dx = (position.x - centre[0]) * kCompassUnit, dy = (position.y - centre[1]) * kCompassUnit;
    return {dx * rotation[1] - dy * rotation[0] + 0.5f, dx * rotation[0] + dy * rotation[1] + 0.5f};
}

// ---- The parts ---------------------------------------------------------------

// Flat models of interface vertices {x, y, 0, u, v}, as the frames' own:
// a quad (mode 1 maps the whole texture with v growing down from y1, any
// other mode gives -1 to 1) and a disc whose rim vertex at angle a has the
// texture coordinates (cos a, sin a), the centre (0, 0). The material stays
// the caller's.
HGrModel CompassBuildQuad(float x0, float y0, float x1, float y1, uint32_t mode, HHandle material);
HGrModel CompassBuildDisc(uint32_t segments, float radius, HHandle material);
// The disc with texture mode 1: the centre at (0.5, 0.5) and the rim vertex
// at ((cos a + 1) / 2, 0.5 - sin a / 2), the whole texture across it.
HGrModel CompassBuildDiscMapped(Vec2 centre, uint32_t segments, float radius, HHandle material);

// Scales x and y of the world slot: the parts are flat, and a depth
// scaled with them would put them outside the interface's depth range.
void CompassScaleFlat(float scale);

// A part's model into a content layer, when the paint rebuilds that layer.
void CompassAddModel(HFrame frame, uint32_t layers, HGrModel model, uint32_t layer);

// The minimap: a wrap-around DXT1 texture of S x S texels (96 world units
// each) around the centre, filled from the map's own minimap image or the
// world's 512 x 512 tiles, on a 16-sided disc.
class CCompassMap {
public:
    enum : uint32_t { kSize = 128, kTileCache = 4, kTile = 512 };
    struct TileEntry {
        int32_t column, row;
        ImgBuffer image;  // DXT1, or null
        ImgSize size;
        uint32_t stamp;
    };
    explicit CCompassMap(const FrRect& rect);
    ~CCompassMap();
    void SetRect(const FrRect& rect);
    void AddContent(HFrame frame, uint32_t layers);
    void Update(const float centre[2], const float rotation[2]);

    uint8_t* buffer = nullptr;  // kSize / 4 x kSize / 4 blocks of 8 bytes
    TileEntry tiles[kTileCache];
    ImgSize tileSize = {kTile, kTile};
    ImgBuffer ownImage = nullptr;  // the map's own minimap picture, DXT1
    ImgSize ownSize = {0, 0};
    int32_t mapTexels[4] = {};  // 0, 0, W, H
    float mapRect[4] = {};
    int32_t loaded[4] = {};
    uint32_t updates = 0;
    uint32_t world = 9;
    ImgBuffer defaultImage = nullptr;  // null: the one transparent block below
    uint32_t defaultBlock[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    ImgSize defaultSize = {1, 1};
    HGrModel disc = nullptr;
    FrRect rect{};
    uint32_t texturesMade = 0;  // textures made from the buffer in this life
    bool unalignedLogged = false;

    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void FillDefault(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Texel (c, r) of the rectangle from image texel (c + dx, r + dy),
    // wrapped at the image's size.
    void FillFromImage(ImgBuffer image, ImgSize size, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dx,
                       int32_t dy);
    void FillFromWorld(const uint32_t place[4], int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    ImgBuffer Tile(int32_t column, int32_t row);
    uint8_t* BlockAt(int32_t c, int32_t r) {
        return buffer + ((uint32_t(r) % kSize / 4) * (kSize / 4) + uint32_t(c) % kSize / 4) * 8;
    }
};

// The compass rose: three textures over the compass square, the first
// turning with the compass.
class CCompassModel {
public:
    explicit CCompassModel(const FrRect& rect);
    ~CCompassModel();
    void SetRect(const FrRect& rect);
    void AddContent(HFrame frame, uint32_t layers);
    void Update(const float rotation[2]);
    HGrModel model = nullptr;
    FrRect rect{};
};

// The agent dots, the highlight ring, the player arrow and the quest marker.
class CCompassTarget {
public:
    CCompassTarget(HFrame frame, const FrRect& rect);
    ~CCompassTarget();
    void SetRect(const FrRect& rect) { this->rect = rect; }
    void AddContent(HFrame frame, uint32_t layers);
    void Update(const float centre[2], const float rotation[2], const float heading[2], float dt);
    void ShowQuest(uint32_t quest, Vec2 position, bool effect);
    void HideQuest();
    void OnQuestEvent(uint32_t code, uintptr_t wparam);

    struct Dot {
        float x, y;
        uint32_t colour;
        float column;
        AgentId agent;
    };
    Array<AgentId> scratch{64};
    Array<Dot> dots{32};
    HHandle dotGeometry = nullptr;
    HFrame frame;
    HGrModel dotModel = nullptr;
    float centre[2] = {0, 0};
    float heading[2] = {0, 1};
    int32_t quest = -1;
    Vec2 questPosition = {kCompassInf, kCompassInf};
    HGrModel questModel = nullptr;
    float spin = 0;
    FrRect rect{};
    AgentId highlighted = 0;
    HGrModel ring = nullptr;
    HGrModel arrow = nullptr;
    // What the last update drew, for the quest marker: the place in the
    // frame, the pulse, the rotation and whether it was the rim arrow.
    Vec2 questDrawn = {0, 0};
    float questPulse = 0, questAngle = 0;
    uint32_t questAlpha = 0;
    bool questOnRim = false;
    bool ringShown = false, arrowShown = false;
    Vec2 arrowAt = {0, 0};
};

// The hero-flag buttons' rules: which flags the player may command, and
// which button lies under a point. Sized to the compass square.
class CCompassAIControl {
public:
    CCompassAIControl(HFrame frame, float w, float h);
    ~CCompassAIControl();
    void SetSize(float width, float height);
    void AddContent(HFrame frame, uint32_t layers);
    bool Available(uint32_t flag) const;
    bool RingTest(Vec2 point) const;
    // The button under the point (0-3, 8 none), whether it is the clear
    // button while a flag is placed, and whether the button is unavailable.
    uint32_t Hit(Vec2 point, bool* onClear, bool* unavailable) const;
    void Hover(Vec2 point);
    void Leave();
    // Cells of the buttons' image list: hero-flag button 0-3 by its state,
    // and the clear button.
    uint32_t ImageOf(uint32_t button) const;
    uint32_t ClearImage() const;
    void UpdateTip();
    HFrame frame;
    float w, h;
    uint32_t hovered = 8;
    uint32_t tipKind = 7;  // 0-6 the tooltip shown, 7 none
    bool clearHovered = false;
    HGrModel background = nullptr;
    HFrameImageList images = nullptr;  // the compass window's button images
};

// The markers of the agents the character client keeps info records for:
// where each was drawn, and which one lies near a point.
class CCompassMarker {
public:
    struct Entry {
        AgentId agent;
        uint32_t visible;
        uint32_t cell;
        float x, y;
        uint32_t alpha;  // of the last update
    };
    struct IconVertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // 16 icons of 32 x 32 texels in a 128 x 128 texture, drawn by one model.
    struct IconSheet {
        Array<IconVertex> vertices{10};
        HHandle geometry;
        HGrModel model;
        HHandle texture;
    };
    explicit CCompassMarker(const FrRect& rect);
    ~CCompassMarker();
    void AddContent(HFrame frame, uint32_t layers);
    uint32_t Visible(const ChCliMarkerCopy& info) const;
    void SetRect(const FrRect& r) { rect = r; }
    void AddOrUpdate(const ChCliMarkerCopy& info);
    void RefreshVisibility();
    void Update(const float centre[2], const float rotation[2]);
    AgentId NearestToPoint(Vec2 point, Vec2* at) const;
    AgentId NearestToWorld(Vec2 position) const;
    void Highlight(AgentId agent) { highlighted = agent; }
    FrRect rect{};
    uint32_t place[4] = {};  // the map's texel rectangle in the world minimap
    float mapRect[4] = {};
    Array<Entry> entries{12};
    Array<IconSheet*> sheets{9};
    uint32_t nextCell = 1;
    AgentId highlighted = 0;
};

// What players mark on the compass: pings, the hero flags and drawings,
// and the player's own drawing sent to the party as grid points.
class CCompassCanvas {
public:
    enum : uint32_t { kPingMax = 8, kRed = 0xFFFF0000u, kWhite = 0xFFFFFFFFu, kYellow = 0xFFFFFF20u };
    struct Ping {
        float age;
        AgentId agent;
        uint32_t colour;
        HGrModel icon, ring;
        float x, y;
        HHandle sound;
        uint32_t follows;
    };
    struct Point {
        uint32_t due;  // ms, 0 at once
        float age;
        float x, y;
        float alpha;  // of the last update
    };
    struct Drawing {
        AgentId owner;  // 0 the player's own, ~0 the path
        uint32_t id;
        uint32_t colour;
        Array<Point> points{16};
        uint32_t shown;  // points drawn by the last update
        HashLink link;
    };
    CCompassCanvas(HFrame frame, const FrRect& rect);
    ~CCompassCanvas();
    void SetRect(const FrRect& r) { rect = r; }
    void AddContent(HFrame frame, uint32_t layers);
    void Update(const float centre[2], const float rotation[2]);
    bool DiscTest(Vec2 point) const;
    void PlaceAtPoint(Vec2 point);
    void PlaceAtScreen(float x, float y);
    void PlaceAtWorld(Vec2 position);
    void Clear(uint32_t flag);  // 8: every flag
    void OnFlagEvent(uint32_t key, const float position[2], uint32_t word);
    void SetFlag(uint32_t flag, Vec2 position);
    void RemoveFlag(uint32_t flag);
    bool PingAt(Vec2 position, uint32_t colour);
    bool PingAgent(AgentId agent, uint32_t colour);
    void Begin(Vec2 point);
    void Extend(Vec2 point);
    void Finish(Vec2 point);
    void Receive(AgentId sender, uint32_t id, uint32_t count, const int32_t* points);
    void ShowPath(uint32_t count, const float (*points)[4]);
    Drawing* Find(AgentId owner, uint32_t id) const;

    HFrame frame;
    FrRect rect{};
    struct Slot {
        bool shown;
        float x, y;
        HGrModel model;  // null while the flag icons are not there
        bool onMarker;
    } flags[kCompassFlagCount] = {};
    HFrameImageList icons = nullptr;  // the compass window's flag icons
    float centre[2] = {0, 0}, rotation[2] = {0, 1};
    Array<uint32_t> freeIds{8};
    uint32_t lastPointMs = 0, lastUpdateMs = 0;
    bool drawing = false;
    uint32_t nextId = 8;
    Array<Ping> pings{7};
    uint32_t currentId = 0;
    Hash<Drawing> drawings;
    struct GridPoint {
        int32_t x, y;
    };
    Array<GridPoint> outgoing{32};
    uint32_t countdown = 250;
    // The drawings' lines: one dynamic set refilled each update from the
    // scratch arrays, which keep their capacity.
    HHandle lineGeometry = nullptr;
    HGrModel lineModel = nullptr;
    Array<Vec2> linePoints{32};
    Array<float> lineAlphas{64};
    Array<uint32_t> lineColours{64};
    Array<uint32_t> lineCounts{64};
    uint32_t lineVertices = 0;  // written by the last update

private:
    void Send(uint32_t mode, const ChCliPoint& point);
    Vec2 WorldOf(Vec2 point) const;
    void Queue(const Point& p);
    void Delete(Drawing* d);
    void Flush();
    HGrModel FlagModel(uint32_t flag, bool onMarker);
    bool AddPing(AgentId agent, Vec2 position, uint32_t colour);
    void BuildLines();
    void DropPing(uint32_t index);
};

// ---- The window ------------------------------------------------------------

struct CCompass {
    uint32_t armed = kCompassModeNone;
    float heading[2] = {0, 1};
    uint32_t startDrag = 0;
    uint32_t pending = kCompassModeNone;
    HFrame frame = 0;
    AgentId hoveredMarker = 0;
    float smoothing = 0.5f;
    float centre[2] = {0, 0};
    float target[2] = {0, 0};
    float velocity[2] = {0, 0};
    CCompassAIControl* buttons = nullptr;
    CCompassCanvas* canvas = nullptr;
    CCompassModel* rose = nullptr;
    CCompassMap* map = nullptr;
    CCompassMarker* markers = nullptr;
    CCompassTarget* targets = nullptr;
    HFrameImageList buttonImages = nullptr;
    HFrameImageList flagImages = nullptr;
    float rotation[2] = {0, 1};  // of the last update
};

// The compass object of a compass frame, null for any other frame (tests).
CCompass* CompassFromFrame(HFrame frame);
uint32_t CompassIsFlagPlaced(uint32_t flag);
