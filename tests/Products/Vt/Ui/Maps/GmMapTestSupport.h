#pragma once
#include "GmMapHelpers.h"
#include "ChCli.h"
#include "ChCliLocal.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "ConstWorld.h"
#include "EvtBareContext.h"
#include "GrDevice.h"
#include "GuCli.h"
#include "GuCliLocal.h"
#include "LiveObjectCheck.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "Prop.h"
#include "Random.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The world map's neighbours as a test sets them: the character, map and
// guild clients in the test's property set, map rows of the test's own,
// the visited maps, the explored grid and the guild counter. Every graphics
// object a test makes is gone when it ends.
namespace GmMapTest {

struct MapClients : EvtBareContext {
    LiveObjectCheck live;
    std::vector<ConstMission::CMap> rows = std::vector<ConstMission::CMap>(kConstMissionCount);
    std::unique_ptr<ConstTableSwap<ConstMission::CMap>> maps;
    RandomMwc random{};

    void SetUp() override {
        EvtBareContext::SetUp();
        RandomMwcSeed(&random, 7, 11);
        PropSet(kPropSlotRandom, &random);
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        PropSet(kPropSlotGuild, GuCliContextCreate());
        for (ConstMission::CMap& r : rows) {
            r.world = 9;
            r.standsFor = kMapNone;
        }
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        live.Finish();
        maps.reset();
        GuCliContextDestroy(static_cast<GuCliContext*>(PropGet(kPropSlotGuild)));
        PropSet(kPropSlotGuild, nullptr);
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        PropSet(kPropSlotRandom, nullptr);
        EvtBareContext::TearDown();
    }

    // Puts the rows as they stand in force (again).
    void UseRows() {
        maps.reset();
        maps = std::make_unique<ConstTableSwap<ConstMission::CMap>>(ConstMissionTable(), rows);
    }
    ConstMission::CMap& Row(uint32_t map) { return rows[map]; }

    static void SetMap(uint32_t map, uint32_t missionMap, bool entry = false) {
        MsCli::CContext* c = static_cast<MsCli::CContext*>(PropGet(kPropSlotMission));
        c->mapId = map;
        c->missionMap = missionMap;
        c->stateFlags = entry ? c->stateFlags | MsCli::kStateEntry : c->stateFlags & ~uint32_t(MsCli::kStateEntry);
    }
    // The maps that the character has visited (the extra map bit set).
    static void Visit(const std::vector<uint32_t>& visited) {
        std::vector<uint32_t> sets[kChCliMapBitSets];
        for (auto& set : sets)
            set.assign(32, 0);
        for (uint32_t map : visited)
            sets[4][map / 32] |= 1u << map % 32;
        uint32_t counts[kChCliMapBitSets];
        const uint32_t* data[kChCliMapBitSets];
        for (uint32_t i = 0; i < kChCliMapBitSets; ++i)
            counts[i] = 32, data[i] = sets[i].data();
        ASSERT_TRUE(ChCliRecvMapBits(counts, data));
    }
    static void SetHolderValue(uint32_t value) {
        static_cast<GuCliContext*>(PropGet(kPropSlotGuild))->holderValue = value;
    }
    // The explored grid as the server may send it: any size, and words that
    // may be fewer than the size needs.
    static void SetExplored(uint32_t width, uint32_t height, const std::vector<uint32_t>& words) {
        ChCliContext* c = ChCliContextGet();
        c->explored.Clear();
        for (uint32_t w : words)
            c->explored.Add(w);
        c->exploredWidth = width;
        c->exploredHeight = height;
    }
    // Every cell of the rectangle [x0, x1) × [y0, y1) explored in a grid
    // of width × height.
    static void ExploreRect(uint32_t width, uint32_t height, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        std::vector<uint32_t> words((uint64_t(width) * height + 31) / 32, 0);
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) {
                const uint64_t bit = uint64_t(y) * width + x;
                words[bit / 32] |= 1u << bit % 32;
            }
        SetExplored(width, height, words);
    }
};

}  // namespace GmMapTest
