/*
 * Supplies a test double for the camera's table of services: static records that the tests fill,
 * and a GmCamServices table of lambdas that read from or append to those records. GmCamFixture
 * clears the records, installs the table and then calls GmCamInit, so the camera sees empty
 * records from its first call; TearDown resets the requests before it removes the table. Place
 * adds an agent record, and Run steps GmCamUpdate and reports whether the last step wrote a view.
 */
#pragma once
#include "GmCamLocal.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The agent views, the character client and the cinematic player as the
// camera sees them: plain records the test fills. The fixture makes the
// camera new at the start and drops its controller and buffs at the end.
struct GmCamDouble {
    // One record per agent id; the view lambdas return position, facing, height, state and kind
    // from it as stored.
    struct Agent {
        float position[3];
        float facing[2];
        float height;
        uint32_t state;
        uint32_t kind;
        uint32_t mask;  // the filter masks the view accepts
    };
    static inline std::map<AgentId, Agent> agents;
    static inline AgentId controlled;
    static inline float charFacing[2];
    static inline std::vector<float> turns;  // yaw of each turn given to the character
    // Each (agent, opacity) pair the camera asked for, in call order; tests compare the whole list
    // after one update.
    static inline std::vector<std::pair<AgentId, uint32_t>> opacity;
    // Each value passed to the hide service, in call order.
    static inline std::vector<uint32_t> hidden;
    static inline uint32_t mapId;
    static inline uint32_t hold;
    // Returned unchanged by the cinematic service on every call; tests set them through Direct.
    static inline float cineEye[3], cineTarget[3], cineFov;
    static inline uint32_t cineFlags;
    // A 2D position per player id; an id that is absent makes the lookup service return 0.
    static inline std::map<uint32_t, std::pair<float, float>> players;
    // Each line the camera printed.
    static inline std::vector<std::wstring> lines;

    // cineFov goes back to 1 so a cinematic frame has a nonzero field of view unless a test sets
    // it to 0, and charFacing goes back to +x.
    static void Clear() {
        agents.clear();
        controlled = 0;
        charFacing[0] = 1, charFacing[1] = 0;
        turns.clear();
        opacity.clear();
        hidden.clear();
        mapId = 0;
        hold = 0;
        cineFov = 1.0f;
        cineFlags = 0;
        players.clear();
        lines.clear();
    }

    // The entries are matched to GmCamServices by position, so their order must follow that
    // struct's fields. The lambdas capture nothing and read the static records, so a test's later
    // writes show on the next call.
    static const GmCamServices* Services() {
        static const GmCamServices kDouble = {
            [](AgentId a) -> uint32_t { return agents.count(a); },
            [](AgentId a, float out[3]) {
                // at throws std::out_of_range for an id that has no record.
                const Agent& r = agents.at(a);
                out[0] = r.position[0], out[1] = r.position[1], out[2] = r.position[2];
            },
            [](AgentId a, float out[2]) {
                out[0] = agents.at(a).facing[0];
                out[1] = agents.at(a).facing[1];
            },
            [](AgentId a) { return agents.at(a).height; },
            [](AgentId a) { return agents.at(a).state; },
            [](AgentId a, uint32_t value) { opacity.push_back({a, value}); },
            [] { return controlled; },
            [](float out[2]) { out[0] = charFacing[0], out[1] = charFacing[1]; },
            [](const float d[2]) {
                charFacing[0] = d[0], charFacing[1] = d[1];
                // Records the yaw of each turn; for example a direction of (0, 1) gives π/2.
                turns.push_back(atan2f(d[1], d[0]));
            },
            [] { return 0u; },
            [](uint32_t on) { hidden.push_back(on); },
            [] { return mapId; },
            [] { return hold; },
            [](float eye[3], float target[3], float, float* fov, uint32_t* flags) {
                // Ignores its third argument and copies the fixed cinematic eye, target, field of
                // view and flags.
                for (int k = 0; k < 3; ++k)
                    eye[k] = cineEye[k], target[k] = cineTarget[k];
                *fov = cineFov;
                *flags = cineFlags;
            },
            [](uint32_t mask, Array<AgentId>* out) {
                // Lists agents whose mask shares any bit with the request; Place sets every bit,
                // so every placed agent matches.
                for (const auto& [id, r] : agents)
                    if (r.mask & mask)
                        out->Add(id);
            },
            [](const float rect[4], uint32_t mask, Array<AgentId>* out) {
                // The rectangle is read as min x, min y, max x, max y, and both edges count as
                // inside.
                for (const auto& [id, r] : agents)
                    if ((r.mask & mask) && r.position[0] >= rect[0] && r.position[0] <= rect[2] &&
                        r.position[1] >= rect[1] && r.position[1] <= rect[3])
                        out->Add(id);
            },
            [](AgentId a) { return agents.count(a) ? agents.at(a).kind : 0u; },
            [](uint32_t player, float out[2]) -> uint32_t {
                // An unknown player returns 0 and leaves out untouched.
                auto it = players.find(player);
                if (it == players.end())
                    return 0;
                out[0] = it->second.first, out[1] = it->second.second;
                return 1;
            },
            [](const wchar_t* line) { lines.push_back(line); },
            [] { return 0.75f; },
        };
        // The table is a function-local static, so the pointer stays valid after Services returns.
        return &kDouble;
    }
};

class GmCamFixture : public testing::Test {
protected:
    void SetUp() override {
        GmCamDouble::Clear();
        GmCamSetServices(GmCamDouble::Services());
        GmCamInit();
    }
    void TearDown() override {
        // Resets the requests before dropping the table, so no mode change runs after the services
        // are gone.
        GmCamResetRequests();
        GmCamSetServices(nullptr);
        GmCamDouble::Clear();
    }
    // An agent with a view standing at (x, y, z), facing along +x.
    static void Place(AgentId agent, float x, float y, float z = 0.0f, float height = 100.0f) {
        // State 0, kind 0 and every mask bit set.
        GmCamDouble::agents[agent] = {{x, y, z}, {1, 0}, height, 0, 0, 0xffffffffu};
    }
    // Runs the camera for seconds in steps of dt; 1 when the last step
    // produced a view.
    static uint32_t Run(float seconds, float dt = 0.05f) {
        uint32_t produced = 0;
        // The bound of seconds minus half a step absorbs float drift: for 0.1 at 0.05 the loop
        // runs exactly two steps.
        for (float t = 0; t < seconds - dt * 0.5f; t += dt) {
            // The fov of 7 marks an unwritten view; produced becomes 1 only when GmCamUpdate
            // replaced it.
            GmCamView view{{7, 7, 7}, {7, 7, 7}, 7};
            GmCamUpdate(dt, &view);
            produced = view.fov != 7.0f;
        }
        return produced;
    }
};
