#include "AcctCliApi.h"
#include "ConstAccount.h"
#include "ConstTableSwap.h"
#include "ExeTime.h"
#include "Prop.h"
#include "UiAcctFeature.h"
#include <gtest/gtest.h>
#include <vector>

TEST(UiAccountFeature, KindOfCounter) {
    static const struct {
        uint32_t counter, kind;
    } kCases[] = {
        {5, 0}, {36, 1}, {4, 2}, {2, 3}, {44, 3}, {3, 4}, {45, 4},
        {1, 5},  // named by the account constants, but no kind
        {0, 5}, {6, 5}, {35, 5}, {43, 5}, {46, 5}, {131, 5}, {0xFFFFFFFF, 5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.counter);
        EXPECT_EQ(c.kind, UiAccountFeatureKindOf(c.counter));
    }
}

// A context of the test's own, so that its counters start empty and go
// with it.
class UiAccountFeatureTest : public testing::Test {
protected:
    void SetUp() override {
        m_saved = ExeThreadGetSlots();
        m_context = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(m_context);
    }
    void TearDown() override {
        ExeThreadSetSlots(m_saved);
        PropContextDestroy(m_context);
    }

private:
    void* m_saved = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(UiAccountFeatureTest, RemainingSumsTheKindsCounters) {
    // Every counter of a kind distinct, so that a wrong pairing shows.
    AcctCliSetCounter(2, 10, 3);   // 7 left
    AcctCliSetCounter(3, 4, 4);    // none left
    AcctCliSetCounter(4, 9, 1);    // 8
    AcctCliSetCounter(5, 6, 2);    // 4
    AcctCliSetCounter(36, 3, 0);   // 3
    AcctCliSetCounter(44, 20, 1);  // 19
    AcctCliSetCounter(45, 2, 5);   // used above total: none left
    AcctCliSetCounter(1, 50, 0);   // no kind: never summed
    static const struct {
        uint32_t kind, remaining;
    } kCases[] = {{0, 4}, {1, 3}, {2, 8}, {3, 19 + 7}, {4, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.remaining, UiAccountFeatureRemaining(c.kind));
    }
}

TEST_F(UiAccountFeatureTest, RemainingOfAbsentCountersIsZero) {
    for (uint32_t kind = 0; kind < kUiAccountFeatureKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(0u, UiAccountFeatureRemaining(kind));
    }
}

TEST(UiAccountFeature, NameIsTheFirstCountersName) {
    // The second counters of kinds 3 and 4 carry other names here, so that
    // naming a kind by the wrong counter shows.
    std::vector<uint32_t> rows(46, 100298);
    rows[1] = 2073;
    rows[2] = 2074;
    rows[3] = 2075;
    rows[4] = 2077;
    rows[5] = 2076;
    rows[36] = 78987;
    rows[44] = 91044;
    rows[45] = 91045;
    ConstTableSwap names(ConstAccountFeatureTable(), rows);
    static const uint32_t kNames[] = {2076, 78987, 2077, 2074, 2075};
    for (uint32_t kind = 0; kind < kUiAccountFeatureKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(kNames[kind], UiAccountFeatureNameId(kind));
    }
}

TEST(UiAccountFeatureDeathTest, KindAboveFour) {
    EXPECT_EXIT(UiAccountFeatureRemaining(5), testing::ExitedWithCode(1), "UiAccountFeatureHelpers");
    EXPECT_EXIT(UiAccountFeatureNameId(5), testing::ExitedWithCode(1), "UiAccountFeatureHelpers");
}
