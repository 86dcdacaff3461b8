#pragma once
#include "../Agent/AgTestSupport.h"
#include "AvApi.h"
#include "AvManager.h"
#include "AvUtil.h"
#include "FrBroadcast.h"
#include <cstring>
#include <string>
#include <vector>

// A view of the tests' own: it draws nothing, passes the filters a test
// gives it and records what the views' machinery asks of it.
struct AvSeenCall {
    std::string what;
    AgentId agent;
    uint32_t value;
};

struct AvTestLog {
    static inline std::vector<AvSeenCall> calls;
    static void Add(const std::string& what, AgentId agent, uint32_t value = 0) {
        calls.push_back({what, agent, value});
    }
    static std::vector<std::string> Whats() {
        std::vector<std::string> out;
        for (const AvSeenCall& c : calls)
            out.push_back(c.what);
        return out;
    }
};

class AvTestView : public IAgentView {
public:
    uint32_t filterMask = 0;  // MatchesFilter passes any mask that meets it
    float weight = 0;
    const uint16_t* label = nullptr;
    List triggers{kAvTriggerOwnerLinkOffset};
    void (*onTrigger)(AvTestView* view, CTrigger* trigger) = nullptr;
    void (*onDestroy)(AvTestView* view) = nullptr;
    void (*onFlush)(AvTestView* view) = nullptr;

    AvTestView(AgentId agent, uint32_t type) : IAgentView(agent, type) {
        bounds[1] = {30, 80};  // the pick cylinder
    }
    ~AvTestView() override {
        if (onDestroy)
            onDestroy(this);
        AvTestLog::Add("destroyed", agentId);
    }
    void GetLabel(AvLabelRecord* main, AvLabelRecord* second) override {
        IAgentView::GetLabel(main, second);
        if (main) {
            main->text = label;
            main->colour = 0xFF00FF00;
            main->faintColour = 0x8000FF00;
        }
    }
    void Flush() override {
        if (onFlush)
            onFlush(this);
        AvTestLog::Add("flush", agentId);
        AvTriggerFlushOwned(&triggers);
    }
    uint32_t GatherModels(uint32_t culled, float, Array<HModel>*) override {
        AvTestLog::Add("gather", agentId, culled);
        AvViewUpdateVisibility(this);
        return 0;
    }
    bool MatchesFilter(uint32_t mask, float* w) override {
        if (w)
            *w = weight;
        return (mask & filterMask) != 0;
    }
    void OnTrigger(CTrigger* t) override {
        AvTestLog::Add("trigger", agentId, t->kind);
        if (onTrigger)
            onTrigger(this, t);
    }
    void Update(float dt) override {
        AvTestLog::Add("update", agentId);
        IAgentView::Update(dt);
    }
    // A trigger kept by this view.
    CTrigger* Schedule(uint32_t kind, float delay) {
        CTrigger* t = AvTriggerSchedule(kind, agentId, delay, 0, 0);
        ListInsert(&triggers, t, kListBefore, nullptr);
        return t;
    }
};

// UI events heard through a plain receiver: the code, the agent and, for
// label events, the payload's style and colour.
struct AvHeard {
    uint32_t code;
    AgentId agent;
    AvLabelEvent label;
};

struct AvEvents {
    static inline std::vector<AvHeard> heard;
    static constexpr uint32_t kCodes[] = {kAvEventCharViewCreated.code, kAvEventCharViewDestroyed.code, kAvEventPostText.code,
                                          kAvEventPostCombat.code,      kAvEventPostBubble.code,         kAvEventLabelShown.code,
                                          kAvEventLabelHidden.code,     kAvEventLabelChanged.code,       kAvEventControlledAgent.code,
                                          kAvEventObserveAgent.code};
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        AvHeard h{code, 0, {}};
        if (code == kAvEventLabelShown.code || code == kAvEventLabelChanged.code) {
            h.label = *reinterpret_cast<const AvLabelEvent*>(wparam);
            h.agent = h.label.agent;
        } else if (code == kAvEventPostText.code || code == kAvEventPostCombat.code || code == kAvEventPostBubble.code ||
                   code == kAvEventObserveAgent.code) {
            h.agent = *reinterpret_cast<const AgentId*>(wparam);
        } else {
            h.agent = AgentId(wparam);
        }
        heard.push_back(h);
    }
    static void Listen() {
        heard.clear();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
    }
    static void Stop() {
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        heard.clear();
    }
    static std::vector<uint32_t> Codes() {
        std::vector<uint32_t> out;
        for (const AvHeard& h : heard)
            out.push_back(h.code);
        return out;
    }
};

// Agents on the agent tests' map and the views started over it; every
// view, agent, hook and event listener goes at the end of each test.
class AvTest : public AgTest {
protected:
    void SetUp() override {
        AgTest::SetUp();
        AvTestLog::calls.clear();
        AvResetHooks();
        LoadMap();
        AvEvents::Listen();
        AgentViewInit();
        AvCameraSet({0, 0, -1000}, {0, 100, 0});
    }
    void TearDown() override {
        AgentViewShutdown();
        AvResetHooks();
        AvEvents::Stop();
        EXPECT_EQ(0u, AvTriggerPendingCount());
        AvTestLog::calls.clear();
        AgTest::TearDown();
    }
    // An agent standing at (x, y) and a view of the type for it, added to
    // the manager.
    AvTestView* View(AgentId id, float x, float y, uint32_t type = kAvTypeGadget, uint32_t filter = 0) {
        if (!AgFindAgent(kAgWorldDisplay, id)) {
            const AgCreateInfo info = Standing(id, x, y);
            EXPECT_TRUE(AgCreateAgent(&info));
        }
        auto* v = new AvTestView(id, type);
        v->filterMask = filter;
        AvManagerAddView(v);
        return v;
    }
};
