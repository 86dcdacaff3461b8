#include "AvCharAnim.h"
#include "AvCharTestSupport.h"
#include "AvModelSupport.h"
#include "ExeTime.h"
#include "Handle.h"
#include "Str.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// The cache's clock, set by hand.
uint32_t s_ms;
const ExeTimeSource kClock = {
    [] { return s_ms; },
    [] { return uint64_t(s_ms); },
    [] { return uint64_t(1000); },
    [] { return uint64_t(0x01D0000012345678); },
};

constexpr uint32_t kWalk = 0x30213BC4, kRun = 0x337C96C1, kFidget = 0x3036F616, kIdle = 0x3712868A;

MdlModelData Sequences(const std::vector<uint32_t>& ids) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    for (uint32_t id : ids)
        d.sequences.push_back({0, id, 0, 50000});
    return d;
}

class AvCharAnimCache : public testing::Test {
protected:
    AvModelFiles files;
    std::vector<HModel> models;
    std::vector<AvCharAnimSet*> held;

    void SetUp() override {
        s_ms = 0x100;
        ExeTimeSetSource(&kClock);
        AvCharAnimReleaseAll();  // empty, its sweep clock on ours
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvCharAnim"));
    }
    void TearDown() override {
        for (AvCharAnimSet* s : held)
            AvCharAnimRelease(s);
        AvCharAnimReleaseAll();
        EXPECT_EQ(0u, AvCharAnimSetCount());
        for (HModel m : models)
            HandleClose(m);
        files.End();
        ExeTimeSetSource(nullptr);
    }

    HModel Model(const wchar_t* file, const std::vector<uint32_t>& ids = {kWalk, kRun}) {
        HModel m = files.Create(file, Sequences(ids));
        EXPECT_TRUE(m);
        models.push_back(m);
        return m;
    }
    AvCharAnimSet* Acquire(HModel m, bool fidgets = false) {
        AvCharAnimSet* s = AvCharAnimAcquire(m, fidgets);
        held.push_back(s);
        return s;
    }
    void Release(AvCharAnimSet* s) {
        held.erase(std::find(held.begin(), held.end(), s));
        AvCharAnimRelease(s);
    }
};

}  // namespace

TEST_F(AvCharAnimCache, CharactersWithOneModelFileShareOneSet) {
    HModel first = Model(L"Body.mdl");
    HModel second = Model(L"Body.mdl");
    HModel other = Model(L"Other.mdl");
    AvCharAnimSet* a = Acquire(first);
    AvCharAnimSet* b = Acquire(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(3, a->refCount);  // two characters and the cache
    AvCharAnimSet* c = Acquire(other);
    EXPECT_NE(a, c);
    EXPECT_EQ(2, c->refCount);
    EXPECT_FALSE(AvCharAnimIsIdle(a));

    Release(b);
    EXPECT_EQ(2, a->refCount);
    EXPECT_FALSE(AvCharAnimIsIdle(a));
    s_ms += 5000;
    const uint32_t now = TimeGetMs();
    Release(a);
    EXPECT_EQ(1, a->refCount);  // only the cache's: idle, kept
    EXPECT_TRUE(AvCharAnimIsIdle(a));
    EXPECT_EQ(now, a->releasedAt);
}

TEST_F(AvCharAnimCache, AnIdleSetIsReusedWithinAMinuteAndRebuiltAfter) {
    static const struct {
        uint32_t idleMs;
        bool reused;
    } kCases[] = {
        {0, true},
        {10000, true},
        {59000, true},
        {60000, true},   // dropped only past the minute
        {76000, false},  // past the minute and the sweep interval
        {200000, false},
    };
    HModel m = Model(L"Body.mdl");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.idleMs);
        AvCharAnimReleaseAll();
        AvCharAnimSet* s = Acquire(m);
        s->resolution[0] = 7;  // a lookup made while in use
        Release(s);
        s_ms += c.idleMs;
        AvCharAnimSet* again = Acquire(m);
        EXPECT_EQ(c.reused ? 7 : 0, again->resolution[0]);
        EXPECT_EQ(2, again->refCount);
        EXPECT_FALSE(AvCharAnimIsIdle(again));
        EXPECT_EQ(1u, AvCharAnimSetCount());
        Release(again);
    }
}

TEST_F(AvCharAnimCache, SweepsComeAtMostEveryFifteenSecondsOverIdleSetsOnly) {
    HModel body = Model(L"Body.mdl"), worn = Model(L"Worn.mdl"), other = Model(L"Other.mdl");
    AvCharAnimSet* inUse = Acquire(worn);  // held all along: never swept
    Release(Acquire(body));                // idle from the start
    s_ms += 59000;
    Release(Acquire(other));  // a sweep: the first set is 59 s idle, kept
    EXPECT_EQ(3u, AvCharAnimSetCount());
    s_ms += 11000;  // 70 s idle, but only 11 s since the last sweep
    Release(Acquire(other));
    EXPECT_EQ(3u, AvCharAnimSetCount());
    s_ms += 4000;  // 15 s since the sweep
    AvCharAnimSet* kept = Acquire(other);
    EXPECT_EQ(2u, AvCharAnimSetCount());  // the first set is gone
    EXPECT_EQ(2, kept->refCount);
    EXPECT_EQ(2, inUse->refCount);
    EXPECT_FALSE(AvCharAnimIsIdle(inUse));
}

TEST_F(AvCharAnimCache, TheClockMayWrapWhileASetIsIdle) {
    // The first reading of the fake clock lands just below a wrap point.
    HModel m = Model(L"Body.mdl");
    AvCharAnimSet* s = Acquire(m);
    s->resolution[0] = 7;
    s_ms = 0xFFFF0000u;  // past the wrap on the client's clock as well
    ExeTimeSetSource(&kClock);
    AvCharAnimReleaseAll();
    Release(s);
    const uint32_t released = s->releasedAt;
    s_ms += 0x20000;  // 131 s later, across 2^32
    EXPECT_LT(TimeGetMs(), released);
    AvCharAnimSet* again = Acquire(m);
    EXPECT_EQ(0, again->resolution[0]);  // rebuilt
}

TEST_F(AvCharAnimCache, RunsOfEqualCodesBecomeOneRowWithTheirVariantCount) {
    static const struct {
        const wchar_t* file;
        std::vector<uint32_t> ids;
        bool fidgets;
        std::vector<AvCharAnimRow> rows;
        std::vector<uint32_t> fidgetCodes;
    } kCases[] = {
        {L"One.mdl", {kWalk}, true, {{kWalk, 0, 1}}, {}},
        {L"Runs.mdl",
         {kWalk, kWalk, kWalk, kRun, kIdle, kIdle},
         false,
         {{kWalk, 0, 3}, {kRun, 3, 1}, {kIdle, 4, 2}},
         {}},
        {L"Fidget.mdl",
         {kFidget, kFidget, kWalk, kIdle},
         true,
         {{kFidget, 0, 2}, {kWalk, 2, 1}, {kIdle, 3, 1}},
         {kFidget}},
        {L"NoOption.mdl", {kFidget, kWalk}, false, {{kFidget, 0, 1}, {kWalk, 1, 1}}, {}},
        {L"Empty.mdl", {}, true, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.file);
        AvCharAnimSet* s = Acquire(Model(c.file, c.ids), c.fidgets);
        ASSERT_EQ(c.rows.size(), s->rows.Count());
        for (uint32_t i = 0; i < s->rows.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.rows[i].code, s->rows[i].code);
            EXPECT_EQ(c.rows[i].first, s->rows[i].first);
            EXPECT_EQ(c.rows[i].variants, s->rows[i].variants);
        }
        EXPECT_EQ(c.fidgetCodes, std::vector<uint32_t>(s->fidgets.begin(), s->fidgets.end()));
        std::vector<uint32_t> keys(s->keys.begin(), s->keys.end());
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(c.ids.size(), keys.size());
        ASSERT_EQ(kAvAnimResolutionCount, s->resolution.Count());
        for (uint16_t r : s->resolution)
            ASSERT_EQ(0, r);
        // The set is named by the model's file: the case-insensitive key.
        EXPECT_EQ(0, StrCompareNoCaseW(c.file, std::filesystem::path(s->name.GetName()).filename().c_str()));
    }
}

TEST(AvCharAnim, FidgetCodesAreTheSixOfTheirResidue) {
    static const struct {
        uint32_t code;
        bool fidget;
    } kCases[] = {
        {0x3036f616, true},  {0x313ac9d1, true},  {0x358f8a7b, true}, {0x48a1b171, true},
        {0x5e4178ff, true},  {0xbec590c6, true},
        {0x3036f62d, false},  // the same residue, not one of the six
        {0x3036f617, false}, {kWalk, false},      {0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.fidget, AvCharAnimIsFidget(c.code));
    }
}

namespace {

// Character views with sets of their own; the views' start and stop
// around them.
class AvCharAnimViews : public AvCharTest {
protected:
    AvModelFiles files;
    std::vector<HModel> models;

    void SetUp() override {
        AvCharTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvCharAnimViews"));
    }
    void TearDown() override {
        // A set keeps nothing of its model once built.
        for (HModel m : models)
            HandleClose(m);
        files.End();
        AvCharTest::TearDown();
        // The views' stop empties the cache of the sets it kept.
        EXPECT_EQ(0u, AvCharAnimSetCount());
    }
    HModel Model(const wchar_t* file) {
        HModel m = files.Create(file, Sequences({kWalk, kRun}));
        EXPECT_TRUE(m);
        models.push_back(m);
        return m;
    }
};

}  // namespace

TEST_F(AvCharAnimViews, ARemovedViewLetsGoOfItsSetsWhichStayIdle) {
    AvCharView* first = Char(1, 0, 0);
    AvCharView* second = Char(2, 100, 0);
    ASSERT_TRUE(first && second);
    HModel body = Model(L"Body.mdl");
    first->animSet = AvCharAnimAcquire(body, true);
    first->costumeAnimSet = AvCharAnimAcquire(Model(L"Costume.mdl"), false);
    second->animSet = AvCharAnimAcquire(body, true);
    AvCharAnimSet* shared = first->animSet;
    AvCharAnimSet* costume = first->costumeAnimSet;
    EXPECT_EQ(3, shared->refCount);

    AvDestroyCharView(1);
    EXPECT_EQ(2, shared->refCount);  // still the second view's
    EXPECT_FALSE(AvCharAnimIsIdle(shared));
    EXPECT_EQ(1, costume->refCount);
    EXPECT_TRUE(AvCharAnimIsIdle(costume));

    AvDestroyCharView(2);
    EXPECT_TRUE(AvCharAnimIsIdle(shared));
    EXPECT_EQ(2u, AvCharAnimSetCount());
}
