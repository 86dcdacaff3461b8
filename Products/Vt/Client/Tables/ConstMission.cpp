#include "ConstMission.h"
#include "Array.h"
#include "EdError.h"
#include <array>

static constexpr uint32_t kNoText = 100298;  // the empty text
static constexpr uint32_t kNoMap = kConstMissionCount;
static constexpr uint32_t kNoWorld = 9;

// Number of maps in each world 0..5.
static constexpr uint32_t kWorldCounts[kConstMissionWorldCount] = {362, 15, 168, 183, 123, 24};

// Placeholder: maps that the local servers (the tests' doubles, which
// scripts/client plays against) run, in world 0 on its map near each other:
// 40 an instance (type 1) marked by its point alone, 41 an outpost in
// districts (type 1), 42 a town (type 18). Type 1 takes the same districts
// as the other kinds of places and has a tag on the world map both close up
// and zoomed out, which a kind without a picture of its own (type 0) lacks.
// Each a place of the world map with its point, its name and its
// description text; the outpost and the town (places of their own) also
// with their rectangle, scaled from their 6144 by 3072 units, and for
// parties of up to four (the instance keeps its empty rectangle and party
// words). The outpost's party starts its missions with a choice of them
// (flag 0x100000: the party window's start button asks the server for the
// missions). Each names its loading art, which the servers' content
// holds, as every map of the game does: the world map's info panel and
// the mission choice show it. The instance has a map image of its own
// (flag 0x40000), which its mission map and the compass draw in place of
// the world's tiles.
struct CLocalMap {
    uint32_t map, type, x, y, nameId;
    bool place;
    uint32_t flags;
    uint32_t art, image;
};
static constexpr CLocalMap kLocalMaps[] = {
    {40, 1, 4460, 4560, 100400, false, 0x40000, 0x00E80500, 0x00E80040},
    {41, 1, 4280, 4720, 100402, true, 0x100000, 0x00E80501, 0},
    {42, 18, 3760, 4480, 100404, true, 0, 0x00E80502, 0},
};

// Placeholder: the map rows are game content we do not have. Row 0 is the
// empty map of type 13 with no world map position; the placeholder rows
// give the worlds their maps in consecutive ids (1-362 world 0, and so on,
// the last map on no world) and are otherwise empty but for the local
// servers' maps above.
static constexpr auto kMaps = [] {
    std::array<ConstMission::CMap, kConstMissionCount> t{};
    uint32_t world = 0, left = kWorldCounts[0];
    for (uint32_t i = 0; i < kConstMissionCount; ++i) {
        ConstMission::CMap& m = t[i];
        m.standsFor = kNoMap;
        m.textId = m.nameId = m.descriptionId = kNoText;
        if (i == 0) {
            m.type = 13;
            m.world = kNoWorld;
            continue;
        }
        while (world < kConstMissionWorldCount && !left)
            left = ++world < kConstMissionWorldCount ? kWorldCounts[world] : 0;
        if (world < kConstMissionWorldCount) {
            m.world = world;
            --left;
        } else {
            m.world = kNoWorld;
        }
    }
    for (const CLocalMap& local : kLocalMaps) {
        ConstMission::CMap& m = t[local.map];
        m.type = local.type;
        m.worldX = local.x;
        m.worldY = local.y;
        m.nameId = local.nameId;
        m.descriptionId = local.nameId + 1;
        m.flags = local.flags;
        m.fileId = local.art;
        m.words28[0] = local.image;
        if (!local.place)
            continue;
        m.partyMin = 1;
        m.partyMax = m.partyShown = 4;
        const uint32_t rect[4] = {local.x - 96, local.y - 48, local.x + 96, local.y + 48};
        for (uint32_t k = 0; k < 4; ++k)
            m.rect[k] = rect[k];
    }
    return t;
}();

// The maps of each world in ascending id order, gathered from the rows.
struct CWorldLists {
    uint32_t start[kConstMissionWorldCount + 1];
    uint32_t ids[kConstMissionCount];
};

static constexpr CWorldLists kWorldLists = [] {
    CWorldLists w{};
    uint32_t next = 0;
    for (uint32_t world = 0; world < kConstMissionWorldCount; ++world) {
        w.start[world] = next;
        for (uint32_t i = 0; i < kConstMissionCount; ++i)
            if (kMaps[i].world == world)
                w.ids[next++] = i;
    }
    w.start[kConstMissionWorldCount] = next;
    return w;
}();

static constexpr bool WorldCountsMatch() {
    for (uint32_t world = 0; world < kConstMissionWorldCount; ++world)
        if (kWorldLists.start[world + 1] - kWorldLists.start[world] != kWorldCounts[world])
            return false;
    return true;
}
static_assert(WorldCountsMatch());

// Placeholder: the short lists of the chapter start rows, and rows 1-3,
// are game content; the placeholder list holds only "no map".
static constexpr uint32_t kPlaceholderList[] = {kNoMap};
static constexpr ConstMission::CChapterStart kChapterStarts[kConstMissionChapterCount] = {
    {{248, 315, 280}, 2, kPlaceholderList},      {{kNoMap, kNoMap, kNoMap}, 0, kPlaceholderList},
    {{kNoMap, kNoMap, kNoMap}, 0, kPlaceholderList}, {{kNoMap, kNoMap, kNoMap}, 0, kPlaceholderList},
    {{kNoMap, kNoMap, kNoMap}, 3, kPlaceholderList}, {{kNoMap, kNoMap, kNoMap}, 3, kPlaceholderList},
};

static void MapsChanged();
static constinit ConstTable<ConstMission::CMap> s_maps{kMaps, MapsChanged};
static constinit ConstTable<ConstMission::CChapterStart> s_chapterStarts{kChapterStarts};

// The lists by world in force: the compiled ones for the shipped rows,
// else those gathered from the rows that replace them.
static constinit const uint32_t* s_worldStart = kWorldLists.start;
static constinit const uint32_t* s_worldIds = kWorldLists.ids;
static Array<uint32_t> s_gatheredStart;
static Array<uint32_t> s_gatheredIds;

static void MapsChanged() {
    if (s_maps.begin() == kMaps.data()) {
        s_worldStart = kWorldLists.start;
        s_worldIds = kWorldLists.ids;
        s_gatheredStart.Free();
        s_gatheredIds.Free();
        return;
    }
    s_gatheredStart.Make(kConstMissionWorldCount + 1);
    s_gatheredIds.Clear();
    for (uint32_t world = 0; world < kConstMissionWorldCount; ++world) {
        s_gatheredStart[world] = s_gatheredIds.Count();
        for (uint32_t i = 0; i < s_maps.Count(); ++i)
            if (s_maps[i].world == world)
                s_gatheredIds.Add(i);
    }
    s_gatheredStart[kConstMissionWorldCount] = s_gatheredIds.Count();
    s_worldStart = s_gatheredStart.Data();
    s_worldIds = s_gatheredIds.Data();
}

ConstTable<ConstMission::CMap>& ConstMissionTable() {
    return s_maps;
}

ConstTable<ConstMission::CChapterStart>& ConstMissionChapterStartTable() {
    return s_chapterStarts;
}

const ConstMission::CMap* ConstMissionGet(uint32_t map) {
    ASSERT(map < s_maps.Count());
    return &s_maps[map];
}

const ConstMission::CChapterStart* ConstMissionChapterStart(uint32_t chapter) {
    ASSERT(chapter < s_chapterStarts.Count());
    return &s_chapterStarts[chapter];
}

const uint32_t* ConstMissionWorldMaps(uint32_t world, uint32_t* count) {
    ASSERT(world < kConstMissionWorldCount);
    ASSERT(count);
    *count = s_worldStart[world + 1] - s_worldStart[world];
    return s_worldIds + s_worldStart[world];
}
