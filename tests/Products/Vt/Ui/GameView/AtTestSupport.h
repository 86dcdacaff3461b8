#pragma once
#include "At.h"
#include "AtLocal.h"
#include "FrBroadcast.h"
#include "FrLocal.h"
#include "FrTime.h"
#include <cwchar>
#include <map>
#include <vector>

// The labels' view of the world, held by the test: agents with or without a
// view, a camera eye, preferences and a chat filter. The projection puts a
// world point (x, y, z) at (x, -z) of a 1280 x 800 game view; points with
// y below 0 lie behind the camera.
namespace AtTest {

struct Agent {
    bool view = true;
    float p[3] = {640, 100, -300};
    float height = 100;
    uint32_t flags = 0;
    uint32_t category = 0;
};

inline std::map<uint32_t, Agent> s_agents;
inline float s_eye[3] = {640, 100, -300};
inline float s_textScale = 1;
inline std::map<uint32_t, uint32_t> s_flagPrefs, s_numberPrefs;
inline uint32_t s_filterLevel = 0;
inline uint32_t s_local = 0;
constexpr float kViewWidth = 1280, kViewHeight = 800;

inline Agent* Find(uint32_t agent) {
    auto it = s_agents.find(agent);
    return it == s_agents.end() ? nullptr : &it->second;
}

// Level 1 and up censors "bad" as the chat filter would.
inline void Censor(wchar_t* text, uint32_t level) {
    if (!level)
        return;
    for (wchar_t* at; (at = wcsstr(text, L"bad"));)
        at[0] = at[1] = at[2] = L'*';
}

inline const AtServices kFakeServices = {
    [](AtAgentId a) { return Find(a) && Find(a)->view; },
    [](AtAgentId a, float out[3]) {
        const Agent* g = Find(a);
        out[0] = g->p[0], out[1] = g->p[1], out[2] = g->p[2];
    },
    [](AtAgentId a) { return Find(a)->height; },
    [](AtAgentId a) { return Find(a) ? Find(a)->flags : 0u; },
    [](AtAgentId a) { return Find(a) ? Find(a)->category : 7u; },
    [](const float p[3], float clip[3]) {
        clip[0] = p[0] / (kViewWidth / 2) - 1;
        clip[1] = -p[2] / (kViewHeight / 2) - 1;
        clip[2] = p[1] >= 0 ? 1.0f : -1.0f;
    },
    [](float out[3]) { out[0] = s_eye[0], out[1] = s_eye[1], out[2] = s_eye[2]; },
    [](float out[2]) { out[0] = kViewWidth, out[1] = kViewHeight; },
    [](uint32_t player) { return player + 1000; },  // player n has agent 1000 + n
    [] { return s_local; },
    [](uint32_t i) { return s_flagPrefs.count(i) ? s_flagPrefs[i] : 0u; },
    [](uint32_t i) { return s_numberPrefs.count(i) ? s_numberPrefs[i] : 0u; },
    [] { return s_filterLevel; },
    Censor,
    [] { return s_textScale; },
};

inline void ResetWorld() {
    s_agents.clear();
    s_eye[0] = 640, s_eye[1] = 100, s_eye[2] = -300;
    s_textScale = 1;
    s_flagPrefs.clear();
    s_numberPrefs.clear();
    s_filterLevel = 0;
    s_local = 0;
}

// Places an agent whose label anchor lands at the screen point (x, y):
// the anchor stands 12 units above the head of a 100-unit agent.
inline void PutAgent(uint32_t agent, float x, float y) {
    Agent a;
    a.p[0] = x;
    a.p[2] = -(y - 112);
    s_agents[agent] = a;
}

// The frame update every frame registered for code 60 hears.
inline void Step(float seconds) {
    FrTimeStepRecord step = {seconds, seconds, 0};
    FrBroadcastFramework(kFrCodeDrawStart, uintptr_t(&step), 0);
}

// Broadcast records the tests listen to.
inline std::vector<std::vector<uint32_t>> s_heard;
inline void Listen(uint32_t code, uintptr_t wparam, uintptr_t) {
    if (code == kAtEvtHover.code)
        s_heard.push_back({code, reinterpret_cast<const uint32_t*>(wparam)[0]});
    else
        s_heard.push_back({code, reinterpret_cast<const uint32_t*>(wparam)[0],
                           reinterpret_cast<const uint32_t*>(wparam)[1]});
}

}  // namespace AtTest
