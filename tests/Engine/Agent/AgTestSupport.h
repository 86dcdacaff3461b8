#pragma once
#include "AgLocal.h"
#include "FreshPropsTest.h"
#include "Map.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "PathChunkWriter.h"
#include <cstdint>
#include <string>
#include <vector>

// What the agent tests' client library sees: every type callback call and
// every notification delivered, in order.
struct AgSeen {
    uint32_t kind;
    AgentId agent;
    uint32_t type;
    void* user;
    AgentId other;
    uint32_t value;
    int32_t stampDelta;
    bool recordsAlive;  // both worlds' records existed during the call
};

struct AgTestLog {
    static inline std::vector<AgSeen> seen;
    static inline std::vector<std::pair<AgentId, uint32_t>> created;  // agent, data word
    // Called for each notification after it is recorded, when set.
    static inline void (*onNotify)(const AgNotification*) = nullptr;
    static void Reset() {
        seen = {};
        created = {};
        onNotify = nullptr;
    }
};

inline void AgTestNotify(const AgNotification* n, int32_t stampDelta) {
    bool alive = AgFindAgent(kAgWorldServer, n->agent) && AgFindAgent(kAgWorldDisplay, n->agent);
    AgTestLog::seen.push_back({n->kind, n->agent, n->type, n->user, n->other, n->value, stampDelta, alive});
    if (AgTestLog::onNotify)
        AgTestLog::onNotify(n);
}

// The user data of an agent is its id plus 1000 times its type.
inline void* AgTestUser(uint32_t type, AgentId agent) {
    return reinterpret_cast<void*>(uintptr_t(type * 1000 + agent));
}

template <uint32_t kType>
void AgTestTypeCallback(AgentId agent, uint32_t dataWord, AgNotifyCallback* callback, void** user) {
    AgTestLog::created.push_back({agent, dataWord});
    *callback = AgTestNotify;
    *user = AgTestUser(kType, agent);
}

// The map rectangle of the tests, as the path tests' minimal map file has it.
constexpr float kAgTestRect[4] = {-3072, -3072, 3072, 3072};

// A fresh event context whose agent engine has types 1-5 and the map
// rectangle; no map is loaded unless a test loads one.
class AgTest : public FreshPropsTest {
protected:
    void SetUp() override {
        FreshPropsTest::SetUp();
        AgTestLog::Reset();
        AgRegisterType(1, AgTestTypeCallback<1>);
        AgRegisterType(2, AgTestTypeCallback<2>);
        AgRegisterType(3, AgTestTypeCallback<3>);
        AgRegisterType(4, AgTestTypeCallback<4>);
        AgRegisterType(5, AgTestTypeCallback<5>);
        ASSERT_TRUE(AgSetMapBounds(kAgTestRect));
    }
    void TearDown() override {
        MapSetCurrent(nullptr);
        FreshPropsTest::TearDown();
        AgTestLog::Reset();
    }

    // A solid agent standing at (x, y) on plane 0, facing +x.
    static AgCreateInfo Standing(AgentId id, float x, float y, uint32_t type = 1) {
        AgCreateInfo info{};
        info.id = id;
        info.dataWord = 0xD000 + id;
        info.type = type;
        info.flags = kAgFlagSolid;
        info.position = {x, y, 0, 0};
        info.facing[0] = 1;
        info.facingMode = 1;
        info.speed = 200;
        info.speedFactor = 1;
        info.collisionRadius = 20;
        info.allyRadius = 10;
        info.baseTime = AgGetTime();
        info.goal = info.destination = kAgNoPos;
        return info;
    }
    static AgAgentRec* Make(const AgCreateInfo& info) {
        EXPECT_TRUE(AgCreateAgent(&info));
        return AgFindAgent(kAgWorldDisplay, info.id);
    }
    // The display world's clock alone, at full rate: AgAdvance paces it
    // and stops it once no server time step came for 3.25 s.
    static void RunDisplay(int32_t ms) { AgWorldAdvance(kAgWorldDisplay, ms); }
    static AgAgentRec* Server(AgentId id) { return AgNeedAgent(kAgWorldServer, id); }
    static AgAgentRec* Display(AgentId id) { return AgNeedAgent(kAgWorldDisplay, id); }
    static std::vector<uint32_t> Kinds(AgentId agent) {
        std::vector<uint32_t> kinds;
        for (const AgSeen& s : AgTestLog::seen)
            if (s.agent == agent)
                kinds.push_back(s.kind);
        return kinds;
    }
    static const AgSeen* Last(AgentId agent) {
        for (size_t i = AgTestLog::seen.size(); i-- > 0;)
            if (AgTestLog::seen[i].agent == agent)
                return &AgTestLog::seen[i];
        return nullptr;
    }

    // A current map of the test rectangle whose ground is walkable from
    // -3000 to 3000 on both axes, with the given obstacle circles {x, y,
    // radius} in one cell.
    void LoadMap(const std::vector<std::array<float, 3>>& obstacles = {}) {
        PathTestMap ground;
        PathTestTrapezoid box;
        box.xlLo = box.xlHi = -3000;
        box.xrLo = box.xrHi = 3000;
        box.yLo = -3000;
        box.yHi = 3000;
        ground.trapezoids.push_back(box);
        ground.LocateInOrder();
        PathTestChunk chunk;
        chunk.maps.push_back(ground);
        if (!obstacles.empty()) {
            chunk.obstacles.columns = 1;
            chunk.obstacles.rows = 1;
            chunk.obstacles.cells = {{uint16_t(obstacles.size()), 0}};
            chunk.obstacles.circles = obstacles;
        }
        MapFileWriter file = MapMinimalClientFile();
        file.Add(MapTestId(8, 2), chunk.Bytes());
        std::string bytes = file.Bytes();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        MapRecord* map = MapFileLoad(0, L"agents", 0, uint32_t(bytes.size()),
                                     reinterpret_cast<const uint8_t*>(bytes.data()), &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
    }
};
