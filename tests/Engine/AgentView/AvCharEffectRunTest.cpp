/*
 * Checks that an aura effect from the server reaches the attach or detach plugin with the aura id
 * as its key, and that ids past the aura table are logged and reach no plugin. The fixture swaps
 * both plugins for lambdas that append each call to a shared static list. SetUp clears that list
 * before the base setup runs, and TearDown clears it after the base teardown.
 */
#include "AvApi.h"
#include "AvCharEffectRun.h"
#include "AvCharTestSupport.h"
#include "ConstEffect.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Attached {
    bool on;
    uint32_t type, key, file;
    float scale;
};

class AvCharAura : public AvCharTest {
protected:
    // Static, so that the capture-free plugin lambdas can append to it.
    static inline std::vector<Attached> calls;

    void SetUp() override {
        calls.clear();
        AvCharTest::SetUp();
        AvCharPlugins& p = AvCharGetPlugins();
        p.attach = [](AvCharView*, uint32_t type, uint32_t key, uint32_t file, float scale, uint32_t) {
            // Each attach call is recorded with on set to true. The last argument is not checked.
            calls.push_back({true, type, key, file, scale});
        };
        // A detach records only the type and key; the file and scale stay zero.
        p.detach = [](AvCharView*, uint32_t type, uint32_t key) { calls.push_back({false, type, key, 0, 0}); };
    }
    void TearDown() override {
        AvCharTest::TearDown();
        calls.clear();
    }
};

}  // namespace

// The cases put the table's edge between ids 43 and 44. Each case starts from cleared calls and
// logs, so every refusal is counted alone.
TEST_F(AvCharAura, AurasFromTheServerAttachByIdAndIdsPastTheTableAreRefused) {
    static const struct {
        uint32_t aura, on;
        bool refused;
    } kCases[] = {
        {0, 1, false}, {3, 1, false}, {3, 0, false}, {43, 1, false},
        {44, 1, true}, {44, 0, true}, {0xFFFFFFFF, 1, true},
    };
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.aura << (c.on ? " on" : " off"));
        calls.clear();
        logged.clear();
        AvQueueEffect(1, 0, c.aura, c.on, 0, 0);
        Frame();
        EXPECT_EQ(c.refused, Logged(2, L"AvCharRunAura: agent 1 has no aura"));
        if (c.refused) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.on != 0, calls[0].on);
        EXPECT_EQ(1u, calls[0].type);
        EXPECT_EQ(c.aura, calls[0].key);
        if (c.on) {
            EXPECT_EQ(ConstAuraGet(c.aura)->fileId, calls[0].file);
            // The expected scale is the view's pick radius divided by 14. For example, a radius of
            // 28 gives a scale of 2.
            EXPECT_FLOAT_EQ(v->PickRadius() / 14.0f, calls[0].scale);
        }
    }
}
