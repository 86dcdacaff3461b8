/*
 * Stands in for every client the compass reads. The table kDouble answers each service call from
 * the single global g_world and records what the compass sends, plays, reads or casts, so a test
 * sets state before acting and inspects it afterwards. CompassFixture resets g_world and installs
 * kDouble in SetUp, swaps in its own mission maps, and offers helpers that make the compass frame,
 * run one framework frame, hand codes straight to its procedure and read its armed mode.
 * TaggedDxt1 and SolidDxt1 build level-0 DXT1 pictures for the image reads, and TagOf reads back
 * which tagged block was copied.
 */
#pragma once
#include "UiFrameTest.h"
#include "CompassLocal.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "FrContent.h"
#include "FrTip.h"
#include "GrImage.h"
#include "ImgDxt.h"
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The world around the compass as the tests set it: the character, party
// and map clients, the agent views, the camera and the content files, with
// every flag command the compass sends recorded.
namespace CompassTest {

// Default for flag, quest-marker and hero coordinates that a test has not placed.
constexpr float kInf = INFINITY;

// One command as the hero-flag or all-flag service recorded it; the all-flag command records agent
// 0.
struct Sent {
    uint32_t message;  // 30 a hero's flag, 31 the flag for all
    AgentId agent;
    ChCliPoint point;
};

// A picture for the image-read service; its bytes are copied as they are into a one-level buffer,
// so they must cover all of level 0 in the given format and size.
struct Image {
    ImgSize size;
    ImgFormat format;
    std::vector<uint8_t> bytes;  // level 0
};

// All the state kDouble reads and writes; SetUp assigns a fresh World before each test, so nothing
// set in one test reaches the next.
struct World {
    uint32_t missionMap = 1, mapEntry = 0, mapId = 1;
    std::vector<ChCliHeroRecord> heroes;
    std::vector<ChCliMarkerCopy> infos;
    // Only the raw bits of these two floats go out, into the first two words of the reader's
    // four-word buffer; the last two words are zeroed.
    float allFlag[2] = {kInf, kInf};
    bool questActive = false;
    uint32_t quest = 0;
    ChCliQuestMarker questMarker = {kInf, kInf, {0, 0}};
    std::vector<Sent> sent;
    // The henchmen and hero counts are reported only for party 7, the one id the party-id service
    // gives.
    uint32_t partyBit7 = 0, henchmen = 0, partyHeroes = 0;
    AgentId player = 0, follow = 0;
    std::map<AgentId, Vec2> positions;  // agents with a view
    // Agent lists per mask; a mask with no entry adds nothing to the caller's array.
    std::map<uint32_t, std::vector<AgentId>> byMask;
    // An agent with no entry gets 0xFF00FF00.
    std::map<AgentId, uint32_t> colours;
    AgentId selected = 0;
    Vec3 look = {0, 1, 0};
    uint32_t fixed = 0;
    // While false every ray cast fails, yet its screen point is still pushed onto rays.
    bool rayHits = false;
    ChCliPoint rayPoint = {0, 0, 0};
    std::vector<Vec2> rays;  // the screen point of every ray cast
    float mapRect[4] = {0, 0, 0, 0};
    // Counts each read of mapRect, so a test can tell whether the compass read the rectangle
    // again.
    uint32_t mapRectReads = 0;
    std::vector<uint32_t> tileWorlds;  // the world of every tile asked for
    std::map<std::wstring, Image> images;
    // Read count per image name, raised for misses as well as hits.
    std::map<std::wstring, uint32_t> reads;
    std::vector<uint32_t> sounds;
    std::vector<std::wstring> tips;
    // The clock the compass reads; it starts at 1000 and moves only when a test sets it.
    uint32_t now = 1000;
    struct Message {
        uint32_t id;
        std::vector<int32_t> xy;
    };
    // Each drawing call's id and its points flattened as x, y pairs.
    std::vector<Message> drawings;
    uint32_t pingSounds = 0;
    uint32_t gridWidth = 0;
    // The reveal grid's words; the service returns this vector's storage directly, so the pointer
    // stays good only until the vector changes.
    std::vector<uint32_t> grid;
    uint32_t revealAll = 0;
    // Flags the compass placed, keyed by flag; removing one erases its entry.
    std::map<uint32_t, Vec2> worldFlags;
    uint32_t flagReadAheads = 0;  // the flags' models asked for ahead
    std::vector<std::pair<uint32_t, std::wstring>> textTips;
};
// Inline, so every translation unit of the tests shares this one world.
inline World g_world;

// Converts a file id into its name through a four-character buffer.
inline std::wstring Name(uint32_t fileId) {
    wchar_t name[4];
    FileIdToName(fileId, name);
    return name;
}

// Stateless lambdas in the order CompassServices declares its members; each reaches the world only
// through g_world.
inline const CompassServices kDouble = {
    [] { return g_world.missionMap; },
    [] { return g_world.mapEntry; },
    [] { return g_world.mapId; },
    [](uint32_t* index) -> const ChCliHeroRecord* {
        // Enumerator form: returns the record at *index and advances it, and null once past the
        // end, so a loop started at 0 visits each hero once.
        return *index < g_world.heroes.size() ? &g_world.heroes[(*index)++] : nullptr;
    },
    [] { return uint32_t(g_world.heroes.size()); },
    [](AgentId agent, ChCliMarkerCopy* out) -> uint32_t {
        // Linear search by agent number; when an agent appears twice, the first match wins.
        for (const ChCliMarkerCopy& i : g_world.infos)
            if (i.number == agent) {
                *out = i;
                return 1;
            }
        *out = {};
        return 0;
    },
    [](uint32_t* index, ChCliMarkerCopy* out) -> uint32_t {
        // Enumerator over infos, advancing *index on each hit and returning 0 at the end.
        if (*index >= g_world.infos.size())
            return 0;
        *out = g_world.infos[(*index)++];
        return 1;
    },
    [](uint32_t out[4]) {
        memcpy(out, g_world.allFlag, 8);
        out[2] = out[3] = 0;
    },
    [](uint32_t* quest, ChCliQuestMarker* marker) -> uint32_t {
        // Without an active quest nothing is written; either output pointer may be null.
        if (!g_world.questActive)
            return 0;
        if (quest)
            *quest = g_world.quest;
        if (marker)
            *marker = g_world.questMarker;
        return 1;
    },
    [](AgentId agent, const ChCliPoint& point) -> uint32_t {
        // Commands are recorded only while the mission map is 1, yet success is returned either
        // way.
        if (g_world.missionMap == 1)
            g_world.sent.push_back({30, agent, point});
        return 1;
    },
    [](const ChCliPoint& point) -> uint32_t {
        if (g_world.missionMap == 1)
            g_world.sent.push_back({31, 0, point});
        return 1;
    },
    [] { return g_world.partyBit7; },
    [] { return 7u; },
    [](uint32_t party) { return party == 7 ? g_world.henchmen : 0u; },
    [](uint32_t party) { return party == 7 ? g_world.partyHeroes : 0u; },
    [] { return g_world.player; },
    [] { return g_world.follow; },
    [](AgentId agent) -> uint32_t { return g_world.positions.count(agent) ? 1 : 0; },
    [](AgentId agent) {
        // at throws for an agent missing from positions, so only agents given a position may be
        // asked for.
        Vec2 p = g_world.positions.at(agent);
        return Vec3{p.x, p.y, 0};
    },
    [](AgentId agent) { return g_world.positions.at(agent); },
    [](uint32_t mask, Array<AgentId>* out) {
        auto it = g_world.byMask.find(mask);
        if (it != g_world.byMask.end())
            for (AgentId a : it->second)
                out->Add(a);
    },
    [](AgentId agent) {
        auto it = g_world.colours.find(agent);
        // Unlisted agents fall back to the fixed default colour.
        return it == g_world.colours.end() ? 0xFF00FF00u : it->second;
    },
    [] { return g_world.selected; },
    [] { return g_world.look; },
    [] { return g_world.fixed; },
    [](float x, float y, ChCliPoint* out) -> uint32_t {
        // The point is recorded before the hit test, so failed casts still show up in rays.
        g_world.rays.push_back({x, y});
        if (!g_world.rayHits)
            return 0;
        *out = g_world.rayPoint;
        return 1;
    },
    [](float rect[4]) {
        ++g_world.mapRectReads;
        memcpy(rect, g_world.mapRect, sizeof g_world.mapRect);
    },
    // The client's own tile table, with the rows the test supplies.
    [](uint32_t world, uint32_t column, uint32_t row) -> const wchar_t* {
        // Records the asked world, then briefly removes the double so CompassGetServices yields
        // the built-in services, asks their worldTile, and reinstalls kDouble before returning
        // that answer.
        g_world.tileWorlds.push_back(world);
        CompassSetServices(nullptr);
        const wchar_t* name = CompassGetServices()->worldTile(world, column, row);
        CompassSetServices(&kDouble);
        return name;
    },
    [](const wchar_t* name, ImgBuffer* image, ImgFormat* format, ImgSize* size) -> int {
        // The count rises before the lookup, so reads of absent names are counted too.
        ++g_world.reads[name];
        auto it = g_world.images.find(name);
        if (it == g_world.images.end())
            return 0;
        const Image& source = it->second;
        *image = GrImageAlloc(source.format, source.size, 1, nullptr);
        memcpy((*image)[0], source.bytes.data(), source.bytes.size());
        *format = source.format;
        *size = source.size;
        return 1;
    },
    [](uint32_t fileId) { g_world.sounds.push_back(fileId); },
    [](HFrame frame, const wchar_t* name) {
        // Records the tip's name and still sets a default tip on the frame.
        g_world.tips.push_back(name);
        FrSetTip(frame, 0, FrDefProc, nullptr, 0);
    },
    [] { return g_world.now; },
    [](uint32_t id, uint32_t count, const int32_t* xy) {
        // count is in points, so 2 × count words are copied; 3 points copy 6 values.
        g_world.drawings.push_back({id, std::vector<int32_t>(xy, xy + 2 * count)});
    },
    []() -> HHandle {
        // Each ping counts a sound and gives a null handle; the release service beside it does
        // nothing.
        ++g_world.pingSounds;
        return nullptr;
    },
    [](HHandle) {},
    [](uint32_t* width, uint32_t* words) -> const uint32_t* {
        *width = g_world.gridWidth;
        *words = uint32_t(g_world.grid.size());
        // An empty grid reports width and word count as given, and data may be null.
        return g_world.grid.data();
    },
    [] { return g_world.revealAll; },
    [](uint32_t flag, float x, float y) { g_world.worldFlags[flag] = {x, y}; },
    [](uint32_t flag) { g_world.worldFlags.erase(flag); },
    [](HFrame frame, uint32_t textId, const wchar_t* name) {
        // A null name is recorded as an empty string.
        g_world.textTips.push_back({textId, name ? name : L""});
        FrSetTip(frame, 0, FrDefProc, nullptr, 0);
    },
    [](AgentId agent) -> const wchar_t* { return agent == 41 ? L"Second" : L"Hero"; },
    [] { ++g_world.flagReadAheads; },
};

// A DXT1 picture whose every block names where it lies: colour word 0 is
// tag + block column, colour word 1 tag + block row, so a copied block
// tells which picture and which block it came from.
inline Image TaggedDxt1(uint32_t width, uint32_t height, uint16_t tag) {
    Image image = {{width, height}, IMG_FORMAT_DXT1, {}};
    // Sizes are taken in whole 4-pixel blocks and any remainder is dropped; an 8×4 picture with
    // tag 100 gives blocks tagged (100,100) then (101,100), rows outermost.
    for (uint32_t by = 0; by < height / 4; ++by)
        for (uint32_t bx = 0; bx < width / 4; ++bx) {
            uint16_t words[4] = {uint16_t(tag + bx), uint16_t(tag + by), 0x5555, 0x5555};
            // The words go out in host byte order, the order TagOf reads them back in.
            const uint8_t* b = reinterpret_cast<const uint8_t*>(words);
            image.bytes.insert(image.bytes.end(), b, b + 8);
        }
    return image;
}

// A DXT1 picture of one colour, its blocks from the image library's own
// solid-block coder.
inline Image SolidDxt1(uint32_t width, uint32_t height, uint32_t colour) {
    Image image = {{width, height}, IMG_FORMAT_DXT1, {}};
    uint32_t part[2];
    ImgDxtSolidBlock(part, colour, false);
    // One 8-byte block per 16 pixels, all alike; a 16×8 picture gives 8 blocks, 64 bytes.
    for (uint32_t i = 0; i < width * height / 16; ++i) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(part);
        image.bytes.insert(image.bytes.end(), b, b + 8);
    }
    return image;
}

// The first two words of a block: the tag words of TaggedDxt1.
struct BlockTag {
    uint16_t column, row;
    bool operator==(const BlockTag&) const = default;
};
// Takes the first four bytes of a block as two 16-bit words.
inline BlockTag TagOf(const uint8_t* block) {
    uint16_t words[2];
    memcpy(words, block, 4);
    return {words[0], words[1]};
}

// Unplaced heroes get kInf coordinates; every other field is zero.
inline ChCliHeroRecord Hero(uint32_t hero, AgentId agent, float x = kInf, float y = kInf) {
    return {hero, agent, 0, 0, x, y, 0, 0, 0};
}
// Plane 0 and flags 2 unless a test passes others.
inline ChCliMarkerCopy Info(AgentId agent, float x, float y, uint32_t plane = 0, uint32_t flags = 2) {
    return {agent, x, y, plane, 0, 0, flags, 0, nullptr};
}

// The compass on a bare frame framework with the world above in place of
// the clients; the map table holds map 1 of world 0 with the test's rows.
struct CompassFixture : UiFrameTest {
    // Rows of the swapped-in mission table; SetUp gives two rows so map 1 exists, with world 0.
    std::vector<ConstMission::CMap> maps;
    // Optional, so the old swap can end before a new one starts.
    std::optional<ConstTableSwap<ConstMission::CMap>> swap;
    HFrame compass = 0;

    // g_world is reset before kDouble goes in, so no service ever sees an earlier test's world.
    void SetUp() override {
        UiFrameTest::SetUp();
        g_world = World{};
        CompassSetServices(&kDouble);
        maps.assign(2, ConstMission::CMap{});
        maps[1].world = 0;
        UseMaps();
    }
    void TearDown() override {
        // A test may have destroyed the compass already, so the handle is checked before
        // destroying it.
        if (compass && FrIsValid(compass))
            FrDestroy(compass);
        FrShutdown();
        // The table swap and the services are undone only after the framework shuts down.
        swap.reset();
        CompassSetServices(nullptr);
        live.Finish();
        EvtBareContext::TearDown();
    }
    void UseMaps() {
        // Ends any previous swap before installing the maps, keeping one swap active at a time.
        swap.reset();
        swap.emplace(ConstMissionTable(), maps);
    }
    // A compass frame of the size under the root.
    void Make(float w = 200, float h = 220) {
        // Created under the root with the compass child id and its own procedure.
        compass = FrCreate(0, 0, kCompassChildId, CompassFrameProc, 0, L"Compass");
        ASSERT_NE(0u, compass);
        FrSetSize(compass, {w, h});
    }
    CCompass* Object() const { return CompassFromFrame(compass); }
    // One frame of the framework: layout, the update (code 67) and paint.
    void Draw(uint32_t ms = 16) {
        // The time step runs before the draw, with zeroed draw counters.
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        uint32_t counters[2] = {};
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
    // A framework code handed to the procedure as the framework would.
    uintptr_t Deliver(uint32_t code, uintptr_t wparam, uintptr_t lparam = 0) {
        // The compass object rides in the message word, where the procedure looks for its state.
        uintptr_t word = uintptr_t(Object());
        FrMessage message = {compass, code, &word, 0, kFrHandlerCreated, 0};
        return CompassFrameProc(&message, wparam, lparam);
    }
    // The seconds are passed by address, valid only during this call.
    void Step(float seconds) { Deliver(kFrCodeDrawUpdate, uintptr_t(&seconds)); }
    uint32_t Armed() {
        // 99 stays if the frame does not answer, so a missing reply shows as 99.
        uint32_t mode = 99;
        FrSend(compass, kCompassGetArmed, {}, &mode);
        return mode;
    }
};

}  // namespace CompassTest
