#include "AgLocal.h"
#include "Bench.h"
#include "MsgChannel.h"
#include "ExeTime.h"
#include "Prop.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

// The agent engine with 2,000 agents on a 16,384-unit square (8 x 8 cells),
// each walking to random goals up to 1,000 units away and meeting the
// others on the way. Packed far tighter (the same agents on a 6,144-unit
// square, some 200 to a cell) every cell query walks hundreds of agents and
// the engine falls behind the brute force: the cells pay off only while a
// cell holds few agents. Its timers and cells
// beside the brute force they replace: every agent moved and checked
// against every other agent each frame.

namespace {

constexpr uint32_t kAgents = 2000;
constexpr float kRect[4] = {-8192, -8192, 8192, 8192};
constexpr int32_t kFrameMs = 16;

std::vector<AgentId> g_ended;  // display copies whose move ended this frame

void Notified(const AgNotification* n, int32_t) {
    if (n->kind == kAgNotifyMoveEndedShort || n->kind == kAgNotifyMoveArrived)
        g_ended.push_back(n->agent);
}

void Walker(AgentId, uint32_t, AgNotifyCallback* callback, void** user) {
    *callback = Notified;
    *user = nullptr;
}

AgPos RandomPoint(std::mt19937& random) {
    std::uniform_real_distribution<float> coordinate(-8000, 8000);
    return {coordinate(random), coordinate(random), 0, 0};
}

AgPos RandomGoal(std::mt19937& random, float x, float y) {
    std::uniform_real_distribution<float> offset(-1000, 1000);
    return {std::clamp(x + offset(random), -8000.0f, 8000.0f), std::clamp(y + offset(random), -8000.0f, 8000.0f),
            0, 0};
}

// A fresh event context with the agents made and walking.
struct Crowd {
    PropContext* props;
    std::mt19937 random{12345};

    Crowd() {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        AgRegisterType(1, Walker);
        AgSetMapBounds(kRect);
        for (AgentId id = 1; id <= kAgents; ++id) {
            AgCreateInfo info{};
            info.id = id;
            info.type = 1;
            info.flags = kAgFlagSolid;
            info.position = RandomPoint(random);
            info.facing[0] = 1;
            info.facingMode = 1;
            info.speed = 150;
            info.speedFactor = 1;
            info.collisionRadius = 15;
            info.allyRadius = 10;
            info.goal = info.destination = kAgNoPos;
            AgCreateAgent(&info);
            Walk(id);
        }
        AgNotifyFlush();
    }
    ~Crowd() {
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    void Walk(AgentId id) {
        AgAgentRec* shown = AgNeedAgent(kAgWorldDisplay, id);
        AgPos goal = RandomGoal(random, shown->base.x, shown->base.y);
        for (uint32_t world : {kAgWorldServer, kAgWorldDisplay})
            AgAgentMoveTo(AgNeedAgent(world, id), goal, 0, -1);
    }
    // The server's time step arrives as a message, which also keeps the
    // display clock fed; then the client's frame.
    void Frame() {
        static const MsgRecvRow* timeStep = [] {
            CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
            const MsgRecvRow* row = MsgChannelRecvRow(channel, 0x1F);
            MsgChannelRelease(channel);  // the registry keeps the channel
            return row;
        }();
        const uint32_t record[2] = {0x1F, uint32_t(kFrameMs)};
        timeStep->handler(record, nullptr);
        AgAdvance(kFrameMs);
        for (AgentId id : g_ended)
            Walk(id);
        g_ended.clear();
    }
};

// The yardstick's agents: positions and velocities, nothing else.
struct Plain {
    float x, y, vx, vy, gx, gy;
};

}  // namespace

BENCH(AgentAdvance) {
    const uint32_t kFrames = 10000;
    Crowd crowd;
    double start = BenchNow();
    for (uint32_t i = 0; i < kFrames; ++i)
        crowd.Frame();
    double seconds = BenchNow() - start;
    BenchPrint("Agents: both worlds, 2000 walking (frames)", kFrames, 0, seconds);
    printf("  (%u frames of %d ms in %.2f s)\n", kFrames, kFrameMs, seconds);

    // The brute force: move everyone, then test every pair for contact.
    std::vector<Plain> plain(kAgents);
    std::mt19937 random(12345);
    auto aim = [&random](Plain* p) {
        AgPos g = RandomGoal(random, p->x, p->y);
        float dx = g.x - p->x, dy = g.y - p->y, d = std::sqrt(dx * dx + dy * dy);
        p->gx = g.x, p->gy = g.y;
        p->vx = d > 0 ? dx / d * 150 : 0;
        p->vy = d > 0 ? dy / d * 150 : 0;
    };
    for (Plain& p : plain) {
        AgPos at = RandomPoint(random);
        p.x = at.x, p.y = at.y;
        aim(&p);
    }
    const float reachSq = (56 + 15 + 15) * (56 + 15 + 15.0f);
    uint32_t contacts = 0;
    BenchRun("Brute force: 2000 walking, all pairs (frames)", 0, [&](uint64_t n) {
        for (uint64_t f = 0; f < n; ++f) {
            for (Plain& p : plain) {
                p.x += p.vx * kFrameMs / 1000;
                p.y += p.vy * kFrameMs / 1000;
            }
            for (uint32_t i = 0; i < kAgents; ++i)
                for (uint32_t j = i + 1; j < kAgents; ++j) {
                    float dx = plain[j].x - plain[i].x, dy = plain[j].y - plain[i].y;
                    if (dx * dx + dy * dy <= reachSq) {
                        ++contacts;
                        aim(&plain[i]);
                    }
                }
        }
    });
    BenchKeep(&contacts);
}

BENCH(AgentCellQuery) {
    Crowd crowd;
    for (int i = 0; i < 100; ++i)
        crowd.Frame();
    // Every agent's neighbours within its collision distance, through its
    // cells and by a scan of all agents; both find the same pairs.
    AgWorld* world = AgWorldGet(kAgWorldDisplay);
    std::vector<AgPos> at(kAgents + 1);
    uint32_t t = world->timers.time;
    for (AgentId id = 1; id <= kAgents; ++id)
        at[id] = AgAgentPosAt(AgNeedAgent(kAgWorldDisplay, id), t);
    const float reachSq = (56 + 15 + 15) * (56 + 15 + 15.0f);
    uint64_t byCells = 0, byScan = 0;
    BenchRun("Cell queries: neighbours of 2000 agents (agents)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            AgentId id = AgentId(i % kAgents) + 1;
            AgAgentRec* agent = AgNeedAgent(kAgWorldDisplay, id);
            const ArrayBits& set = AgMapQuery(kAgWorldDisplay, 0, agent->presence);
            for (uint32_t o = AgBitsNext(set, 0); o != 0xffffffffu; o = AgBitsNext(set, o + 1)) {
                float dx = at[o].x - at[id].x, dy = at[o].y - at[id].y;
                byCells += o != id && dx * dx + dy * dy <= reachSq;
            }
        }
    });
    BenchRun("Brute force: pairwise scan of 2000 agents (agents)", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            AgentId id = AgentId(i % kAgents) + 1;
            for (AgentId o = 1; o <= kAgents; ++o) {
                float dx = at[o].x - at[id].x, dy = at[o].y - at[id].y;
                byScan += o != id && dx * dx + dy * dy <= reachSq;
            }
        }
    });
    // Per pass over all agents, so that runs of different lengths compare.
    uint64_t cellsOnce = 0, scanOnce = 0;
    for (AgentId id = 1; id <= kAgents; ++id) {
        const ArrayBits& set = AgMapQuery(kAgWorldDisplay, 0, AgNeedAgent(kAgWorldDisplay, id)->presence);
        for (uint32_t o = AgBitsNext(set, 0); o != 0xffffffffu; o = AgBitsNext(set, o + 1)) {
            float dx = at[o].x - at[id].x, dy = at[o].y - at[id].y;
            cellsOnce += o != id && dx * dx + dy * dy <= reachSq;
        }
        for (AgentId o = 1; o <= kAgents; ++o) {
            float dx = at[o].x - at[id].x, dy = at[o].y - at[id].y;
            scanOnce += o != id && dx * dx + dy * dy <= reachSq;
        }
    }
    printf("  (neighbour pairs found: %llu by cells, %llu by the scan)\n", (unsigned long long)cellsOnce,
           (unsigned long long)scanOnce);
    BenchKeep(&byCells);
    BenchKeep(&byScan);
}
