#pragma once
#include "AvChar.h"
#include "AvGhost.h"
#include "AvTestSupport.h"
#include "Log.h"
#include <cmath>
#include <map>
#include <string>
#include <vector>

// Character views of real agents on the agent tests' map, with the game
// state they ask answered by the test: relations by agent, the water's
// surface, the party. The modules built on the character view are left
// out but for the few whose calls a test reads.
struct AvCharLogLine {
    int level;
    std::wstring text;
};

// The character views' own UI events, with their payload words.
struct AvCharHeard {
    uint32_t code;
    std::vector<uint32_t> words;
};

class AvCharTest : public AvTest {
protected:
    static inline std::map<AgentId, uint32_t> relations;  // 4 for an agent not named
    static inline float water = INFINITY;                 // the surface's z; +infinity none
    static inline std::vector<AgentId> partyOf;           // the character client's party check
    static inline std::vector<float> fills;               // the overhead bar's fills, in order
    static inline std::vector<AvCharLogLine> logged;
    static inline std::vector<AvCharHeard> heard;
    std::vector<AgentId> made_;
    static inline const AvModelFileHooks kNoFiles = {nullptr, [](const wchar_t*) { return 0u; }, nullptr};

    static constexpr uint32_t kCodes[] = {kAvEventCharState.code, kAvEventCharLevel.code, kAvEventCharProfessions.code,
                                          kAvEventSkillRelease.code, kAvEventSkillEnd.code, kAvEventObservedRisen.code};

    static void Sink(int level, const wchar_t* text) { logged.push_back({level, text}); }
    static void Hear(uint32_t code, uintptr_t wparam, uintptr_t) {
        AvCharHeard h{code, {}};
        const auto* words = reinterpret_cast<const uint32_t*>(wparam);
        const uint32_t n = code == kAvEventObservedRisen.code ? 0 : code == kAvEventCharLevel.code ? 2
                           : code == kAvEventSkillRelease.code || code == kAvEventSkillEnd.code ? 2
                                                                                       : 3;
        for (uint32_t i = 0; i < n; ++i)
            h.words.push_back(words[i]);
        heard.push_back(h);
    }

    void SetUp() override {
        relations.clear();
        water = INFINITY;
        partyOf.clear();
        fills.clear();
        logged.clear();
        heard.clear();
        AvCharResetPlugins();
        AvTest::SetUp();
        LogAddSink(Sink);
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Hear, code);
        AvGameState& g = AvGetGameState();
        g.allegiance = [](AgentId agent) {
            auto it = relations.find(agent);
            return it == relations.end() ? 4u : it->second;
        };
        g.waterLevel = [] { return water; };
        g.waterKind = [] { return 1u; };
        g.partyAccepts = [](AgentId agent) {
            for (AgentId a : partyOf)
                if (a == agent)
                    return true;
            return false;
        };
        AvCharGetPlugins().barSetFill = [](AvCharView*, float fill) { fills.push_back(fill); };
        // No archive here: every effect model file is still on its way, so
        // attachments and ghosts wait unless a test gives them files.
        AvSetModelFileHooks(&kNoFiles);
    }
    void TearDown() override {
        for (AgentId a : made_)
            if (AvGetCharView(a))
                AvDestroyCharView(a);
        EXPECT_TRUE(AvCharGlobalListEmpty());
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Hear, code);
        LogRemoveSink(Sink);
        AvTest::TearDown();
        AvSetModelFileHooks(nullptr);
        AvCharResetPlugins();
        relations.clear();
        partyOf.clear();
        fills.clear();
        logged.clear();
        heard.clear();
    }

    // A character agent standing at (x, y) and its view; playerNumber
    // nonzero makes a player's character.
    AvCharView* Char(AgentId id, float x, float y, uint32_t relation = 4, uint32_t playerNumber = 0) {
        relations[id] = relation;
        if (!AgFindAgent(kAgWorldDisplay, id)) {
            const AgCreateInfo info = Standing(id, x, y);
            EXPECT_TRUE(AgCreateAgent(&info));
        }
        if (playerNumber)
            AvCreatePlayerView(id, 0, playerNumber);
        else
            AvCreateCharView(id, 0);
        made_.push_back(id);
        return AvCharOf(AvGetCharView(id));
    }

    // One frame of the views.
    static void Frame(float dt = 0.02f) { AvTimeStep(dt); }

    // A line at the level holding the text was logged.
    static bool Logged(int level, const wchar_t* text) {
        for (const AvCharLogLine& l : logged)
            if (l.level == level && l.text.find(text) != std::wstring::npos)
                return true;
        return false;
    }
    static std::vector<AvCharHeard> HeardOf(uint32_t code) {
        std::vector<AvCharHeard> out;
        for (const AvCharHeard& h : heard)
            if (h.code == code)
                out.push_back(h);
        return out;
    }
};
