#include "AvArchiveSupport.h"
#include "AvChar.h"
#include "AvGadget.h"
#include "AvItem.h"
#include "ConstEffect.h"
#include "LogLines.h"
#include <gtest/gtest.h>
#include <map>

namespace {

std::map<uint32_t, AvGadgetDef> s_defs;

const AvGadgetSource kSource = {
    [](uint32_t id, AvGadgetDef* out) {
        auto it = s_defs.find(id);
        if (it == s_defs.end())
            return false;
        *out = it->second;
        return true;
    },
    nullptr,
    nullptr,
};

// Items the gadgets drop: their looks, for the item views.
const AvItemSource kItems = {
    [](uint32_t) { return true; },
    [](uint32_t) { return AvItemLook{0x5400, 2, 0, 57400, 0, 0}; },
    nullptr,
    nullptr,
};

constexpr uint32_t kOtherKey = 0x30000002;
constexpr uint32_t kNoEffect = kConstEffectCount;  // past the effect table

class AvGadget : public AvArchiveTest {
protected:
    const AvItemSource* m_itemSource = nullptr;
    void SetUp() override {
        AvArchiveTest::SetUp();
        AvGadgetPlugIn();
        AvItemPlugIn();
        AvGadgetSetSource(&kSource);
        m_itemSource = AvItemSetSource(&kItems);
        s_defs.clear();
        AvPutModel(0x5400, AvSequenceData({{1, 100000, 0}}));
        AvPutModel(kAvItemMarkerFile, AvSequenceData({{1, 100000, 0}}));
        AvPutModel(kAvItemDropFile, AvSequenceData({}));
    }
    void TearDown() override {
        AvGadgetSetSource(nullptr);
        // The item client's own source goes back for the tests after these.
        AvItemSetSource(m_itemSource);
        s_defs.clear();
        AvArchiveTest::TearDown();
    }
    // A gadget of definition id (model file 0x5500 + id) standing at (x, 0).
    IAgentView* Gadget(AgentId agent, uint32_t id, const std::vector<AvTestSequence>& sequences,
                       uint32_t flags = 0x2, uint32_t scale = 100) {
        AvPutModel(0x5500 + id, AvSequenceData(sequences));
        s_defs[id] = {0x5500 + id, flags, scale};
        Agent(agent, float(agent) * 10, 0, 2);
        AvCreateGadgetView(agent, id);
        IAgentView* v = AvGetGadgetView(agent);
        EXPECT_TRUE(v);
        return v;
    }
    // The hit on target waits on the default view until the shot lands.
    static bool HitWaits(AgentId target) {
        AvCharView* d = AvCharGetDefaultView();
        for (auto* a = ListFirstAs<IAgentView::ActionChar>(&d->actionQueue); a;
             a = ListNextAs<IAgentView::ActionChar>(&d->actionQueue, a))
            if (a->type == 12 && a->payload[0] == target)
                return true;
        return false;
    }
};

}  // namespace

// The launch executes at the launch sequence's execute event; a model
// without one says so and launches at once, a model without the launch
// sequence plays its first and says that too. The hit of the shot lands
// after its flight time even when no projectile could be shown.
TEST_F(AvGadget, LaunchTimesAndTheirHits) {
    static const struct {
        const char* name;
        std::vector<AvTestSequence> sequences;
        double executes;  // seconds after the launch
        int noSequenceLines, noEventLines;
    } kCases[] = {
        {"an execute event", {{kAvGadgetLaunchSequence, 100000, 30000}}, 0.3, 0, 0},
        {"no execute event", {{kAvGadgetLaunchSequence, 100000, 0}}, 0, 0, 1},
        {"no launch sequence, the first has an event", {{kOtherKey, 100000, 20000}}, 0.2, 1, 0},
        {"no launch sequence, no event", {{kOtherKey, 100000, 0}}, 0, 1, 1},
    };
    AgentId agent = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const AgentId gadget = ++agent, target = ++agent;
        Gadget(gadget, gadget, c.sequences);
        LogLines log;
        AvLaunchGadget(gadget);
        AvQueueGadgetLaunch(gadget, 500, 0, 0, kNoEffect, 0.5f, 7);
        EXPECT_EQ(c.noSequenceLines, log.Count(L"Gadget lacks launch animation", 2));
        EXPECT_EQ(c.noEventLines, log.Count(L"Gadget launch animation lacks execute trigger", 2));
        const wchar_t* refused = L"effect 2077 is out of range";
        if (c.executes > 0) {
            AvClockAdvance(c.executes - 0.01);
            EXPECT_EQ(0, log.Count(refused)) << "not yet executed";
        }
        AvClockAdvance(0.02);
        EXPECT_EQ(1, log.Count(refused, 2));
        // The hit arrives after the launch: it lands with the shot.
        AvQueueGadgetHit(gadget, target, 3);
        EXPECT_TRUE(HitWaits(target));
        AvClockAdvance(0.48);
        EXPECT_TRUE(HitWaits(target)) << "in flight";
        AvClockAdvance(0.03);
        EXPECT_FALSE(HitWaits(target)) << "landed";
    }
}

// Launch data with no launch sequence playing goes at the next advance of
// the clock, and the projectile flies from the gadget to the point.
TEST_F(AvGadget, LaunchDataAloneGoesAtTheNextAdvance) {
    uint32_t effect = 0;
    while (effect < kConstEffectCount && !ConstEffectGet(effect)->fileId)
        ++effect;
    ASSERT_LT(effect, kConstEffectCount) << "an effect with a model";
    Gadget(20, 1, {{kAvGadgetLaunchSequence, 100000, 30000}});
    const uint32_t before = AvProjActiveCount();
    AvQueueGadgetLaunch(20, 800, 100, 0, effect, 0.5f, 0);
    EXPECT_EQ(before, AvProjActiveCount());
    AvClockAdvance(0);
    EXPECT_EQ(before + 1, AvProjActiveCount());
}

// A disabled gadget passes no filter and loses its marked and highlighted
// states; only definitions with flag 0x2 or 0x4 can be picked at all.
TEST_F(AvGadget, DisabledGadgetsPassNoFilter) {
    static const struct {
        uint32_t flags;
        bool selectable;
    } kCases[] = {{0x2, true}, {0x4, true}, {0x1, false}, {0x8, false}};
    AgentId agent = 30;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        IAgentView* v = Gadget(++agent, agent, {{kOtherKey, 100000, 0}}, c.flags);
        EXPECT_EQ(c.flags, AvGetGadgetFlags(agent));
        EXPECT_EQ(c.selectable, v->MatchesFilter(kAvTypeGadget, nullptr));
        EXPECT_FALSE(v->MatchesFilter(kAvTypeItem, nullptr));
        AvViewSetMarked(v, true);
        AvViewSetHighlighted(v, true);
        AvSetGadgetDisabled(agent, true);
        EXPECT_FALSE(v->MatchesFilter(kAvTypeGadget, nullptr));
        EXPECT_EQ(0u, v->flags & (kAvFlagMarked | kAvFlagHighlighted));
        AvSetGadgetDisabled(agent, false);
        EXPECT_EQ(c.selectable, v->MatchesFilter(kAvTypeGadget, nullptr));
    }
}

// The definition's scale in percent scales the view and its model; 100 is
// unscaled.
TEST_F(AvGadget, ScaleInPercent) {
    static const struct {
        uint32_t percent;
        float scale;
    } kCases[] = {{100, 1.0f}, {150, 1.5f}, {50, 0.5f}};
    AgentId agent = 40;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.percent);
        IAgentView* v = Gadget(++agent, agent, {{kOtherKey, 100000, 0}}, 0x2, c.percent);
        EXPECT_FLOAT_EQ(c.scale, v->scale);
        EXPECT_FLOAT_EQ(c.scale, ModelGetScale(v->model));
    }
}

// Opening a gadget lets the items it dropped fall at the open sequence's
// execute event; the pair goes then, also for an item that had no view.
TEST_F(AvGadget, OpeningDropsItsItems) {
    Gadget(50, 1, {{kAvGadgetOpenSequence, 100000, 20000}, {kAvGadgetCloseSequence, 100000, 0}});
    Agent(51, 600, 0, 4);
    // The item client's link of the item to its gadget.
    AvItemViewLink(51, 50);
    AvAnnounceDroppedItem(52, 50);
    AvCreateItemView(51, 1051);
    EXPECT_FALSE(AvItemIsLanded(51));
    AvOpenGadget(50, 0);
    EXPECT_TRUE(AvGetGadgetView(50)->flags & kAvGadgetOpen);
    AvClockAdvance(0.19);
    EXPECT_FALSE(AvItemIsLanded(51));
    AvClockAdvance(0.02);
    EXPECT_TRUE(AvItemIsLanded(51));

    // The second item's pair went with the opening: it waits for a drop
    // that no later opening starts.
    Agent(52, 620, 0, 4);
    AvCreateItemView(52, 1052);
    AvOpenGadget(50, 0);
    AvClockAdvance(0.3);
    EXPECT_FALSE(AvItemIsLanded(52));
    AvCloseGadget(50, 0);
    EXPECT_FALSE(AvGetGadgetView(50)->flags & kAvGadgetOpen);
}

// A gadget view that goes fires its pending launch at once and cancels the
// rest: the opening's trigger, and the hit the launch scheduled; nothing of
// it stays queued.
TEST_F(AvGadget, RemovalFiresTheLaunchAndCancelsTheRest) {
    Gadget(60, 1, {{kAvGadgetOpenSequence, 100000, 20000}, {kAvGadgetLaunchSequence, 100000, 30000}});
    const uint32_t pending = AvTriggerPendingCount();
    AvOpenGadget(60, 0);
    AvLaunchGadget(60);
    AvQueueGadgetLaunch(60, 500, 0, 0, kNoEffect, 0.5f, 0);
    AvQueueGadgetHit(60, 61, 0);
    EXPECT_EQ(pending + 3, AvTriggerPendingCount());
    LogLines log;
    AvDestroyGadgetView(60);
    EXPECT_FALSE(AvGetGadgetView(60));
    EXPECT_EQ(1, log.Count(L"AvQueueGadgetLaunch(): agent 60: effect 2077 is out of range", 2));
    EXPECT_EQ(pending, AvTriggerPendingCount());
}
