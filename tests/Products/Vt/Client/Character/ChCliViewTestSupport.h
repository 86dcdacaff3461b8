#pragma once
#include "AgLocal.h"
#include "AvAgent.h"
#include "ChCliCharacterInfo.h"
#include "ChCliTestSupport.h"
#include "File.h"
#include "ItCli.h"
#include "SndApi.h"
#include "SndTest.h"
#include <cstring>

// The sound front end on the mute device with stand-in data, for the
// positioned sounds that the character client starts and a reset stops.
struct MuteSound {
    MuteSound() {
        SndTestSetStandInData(true);
        SndSetDeviceChoice(kSndDeviceMute);
        SndInit(1);
        SndUpdate();
    }
    ~MuteSound() {
        SndShutdown();
        SndTestResetState();
        SndTestClearPlays();
        SndTestSetStandInData(false);
    }
};

// A character view of the tests' own: it draws nothing, and what the
// character client asks of the views lands in ChCliHeard's lines.
class ChCliTestView : public IAgentView {
public:
    explicit ChCliTestView(AgentId agent) : IAgentView(agent, kAvTypeChar) {}
    uint32_t GatherModels(uint32_t, float, Array<HModel>*) override { return 0; }
};

struct ChCliViewHeard {
    static inline std::vector<void (*)()> posted;

    static std::string Bits(float value) {
        uint32_t bits;
        memcpy(&bits, &value, sizeof bits);
        return std::to_string(bits);
    }
    static std::string Words(const uint32_t* words, uint32_t count) {
        std::string out;
        for (uint32_t i = 0; i < count; ++i)
            out += " " + std::to_string(words[i]);
        return out;
    }
    static std::string Describe(const AvCharCall& c) {
        std::string line = "view " + std::to_string(c.agent) + ":";
        switch (c.op) {
        case kAvOpQueueAction:
            return line + " act" + Words(c.args, 4);
        case kAvOpQueueEffect:
            return line + " fx" + Words(c.args, 5);
        case kAvOpQueueEquip:
            return line + " equip" + Words(c.args, 2);
        case kAvOpQueueWeapons:
            return line + " weapons" + Words(c.args, 1);
        case kAvOpRebuildModel:
            return line + " rebuild";
        case kAvOpClearEffect3:
            return line + " clear3";
        case kAvOpSetGlow:
            return line + " glow" + Words(c.args, 1);
        case kAvOpSignal:
            return line + " signal";
        case kAvOpSetTeamColorShown:
            return line + " team colour" + Words(c.args, 1);
        case kAvOpSetTiming:
            return line + " timing " + Bits(c.values[0]) + " " + Bits(c.values[1]);
        case kAvOpPlaySound:
            return line + " sound " +
                   std::to_string(FileNameToId(static_cast<const wchar_t*>(c.pointer))) + Words(c.args, 1);
        case kAvOpApplyCacheRecord: {
            // Which record came, and the relation the view would read now.
            const ChCliContext* context = ChCliContextGet();
            const bool own = c.agent < context->agents.count && c.pointer == &context->agents.data[c.agent];
            const uint32_t relation = AvGetGameState().allegiance ? AvGetGameState().allegiance(c.agent) : 7;
            return line + (own ? " cache record" : " another record") + " relation " + std::to_string(relation);
        }
        default:
            return line + " op " + std::to_string(c.op);
        }
    }
    static void Command(IAgentView*, const AvCharCall& call) { ChCliHeard::Add(Describe(call)); }
    static void Record(const AvCharCall& call) { ChCliHeard::Add("record " + Describe(call)); }
    static void DataChanged(IAgentView* view) { ChCliHeard::Add("data " + std::to_string(view->agentId)); }
    static IAgentView* Create(AgentId agent, uint32_t, uint32_t, uint32_t) { return new ChCliTestView(agent); }

    static std::string Place(const AgPos& p) {
        return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + "," + std::to_string(p.plane);
    }
    static void Post(void (*callback)()) {
        posted.push_back(callback);
        ChCliHeard::Add("post");
    }
    static void Projectile(AgentId agent, const AgPos& from, uint32_t a, uint32_t b, uint32_t c) {
        ChCliHeard::Add("projectile " + std::to_string(agent) + " from " + Place(from) + " " + std::to_string(a) +
                        " " + std::to_string(b) + " " + std::to_string(c));
    }
    static void Launch(AgentId agent, const AgPos& from, uint32_t a, uint32_t b, uint32_t c) {
        ChCliHeard::Add("launch " + std::to_string(agent) + " from " + Place(from) + " " + std::to_string(a) + " " +
                        std::to_string(b) + " " + std::to_string(c));
    }
    static void GadgetHit(AgentId agent, uint32_t a, uint32_t b) {
        ChCliHeard::Add("gadget hit " + std::to_string(agent) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    static void WorldEffect(const AgPos& at, AgentId agent, uint32_t a, uint32_t b, uint32_t c) {
        ChCliHeard::Add("world effect at " + Place(at) + " " + std::to_string(agent) + " " + std::to_string(a) +
                        " " + std::to_string(b) + " " + std::to_string(c));
    }
    static constexpr ChCliViewHooks kHooks = {Post, Projectile, Launch, GadgetHit, WorldEffect};
    // Runs what was posted, as the next view update does.
    static void RunPosted() {
        std::vector<void (*)()> run;
        run.swap(posted);
        for (auto callback : run)
            callback();
    }
};

// Agent types 2 and 3 for the tests: records of no module.
inline void ChCliTestNotify(const AgNotification*, int32_t) {}
inline void ChCliTestType(AgentId, uint32_t, AgNotifyCallback* callback, void** user) {
    *callback = ChCliTestNotify;
    *user = nullptr;
}

// The character client's context with the agent views started: character
// views are the tests' own and every view call, posted callback and event
// is one line of ChCliHeard, in order. Item records entered by a test go at
// the end, with the views, the agents and the hooks.
class ChCliViewTest : public ChCliTest {
protected:
    AvPlugins saved{};

    void SetUp() override {
        ChCliTest::SetUp();
        saved = AvGetPlugins();
        AvPlugins& p = AvGetPlugins();
        p.charCreate = ChCliViewHeard::Create;
        p.charCommand = ChCliViewHeard::Command;
        p.charRecord = ChCliViewHeard::Record;
        p.charDataChanged = ChCliViewHeard::DataChanged;
        ChCliSetViewHooks(&ChCliViewHeard::kHooks);
        AgRegisterType(2, ChCliTestType);
        AgRegisterType(3, ChCliTestType);
        AgentViewInit();
    }
    void TearDown() override {
        ChCliSetViewHooks(nullptr);
        ChCliViewHeard::posted.clear();
        ItCliReset();
        ChCliTest::TearDown();
        AvGetPlugins() = saved;
    }

    // An agent of the type standing at (x, y); a character gets a view.
    static void MakeAgent(AgentId id, float x, float y, uint32_t type = 1, uint32_t nameRef = kChCliRefNpc + 1) {
        AgCreateInfo info = ChCliTestCharacterInfo(id, nameRef, type);
        info.position = {x, y, 0, 0};
        ASSERT_TRUE(AgCreateAgent(&info));
        if (type == 1)
            AvCreateCharView(id, 0);
    }
    static AgAgentRec* Shown(AgentId id) { return AgFindAgent(kAgWorldDisplay, id); }
};
