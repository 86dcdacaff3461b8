/*
 * Tests the cache of character animation sets and the lookups, fidget picks and speed rules built
 * on it. One fixture sets the cache's clock by hand and drives acquire, release and the sweeps
 * that drop idle sets. A second fixture uses character views and checks that destroying a view
 * releases the sets it holds. A third shows a 0.5 s sequence on a view to test play speed,
 * per-frame speed limits, attack timing and knock-downs. Models are written as files from
 * Sequences, AttackData or KnockDownData, and each fixture closes its handles and ends its files
 * in TearDown.
 */
#include "AvCharAnim.h"
#include "AvCharTestSupport.h"
#include "AvModelSupport.h"
#include "AvUtil.h"
#include "ExeTime.h"
#include "Handle.h"
#include "Str.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <cstring>
#include <cwchar>
#include <set>
#include <vector>

namespace {

// The cache's clock, set by hand.
uint32_t s_ms;
// Every reading that can change follows s_ms, so a test moves time only by assigning to s_ms; the
// last two callbacks return fixed values.
const ExeTimeSource kClock = {
    [] { return s_ms; },
    [] { return uint64_t(s_ms); },
    [] { return uint64_t(1000); },
    [] { return uint64_t(0x01D0000012345678); },
};

// Sequence codes used as model sequence ids. kFidget is one of the codes AvCharAnimIsFidget
// accepts; RunsOfEqualCodes shows kWalk and kIdle are not turned into fidgets.
constexpr uint32_t kWalk = 0x30213BC4, kRun = 0x337C96C1, kFidget = 0x3036F616, kIdle = 0x3712868A;

// Builds model data with one bone track and one sequence record per id, in the order given and
// with duplicates kept. Each record spans 50000 units, which is 0.5 s at the 1/100000 s units used
// by AttackData. Callers that rely on sequence indices sort the ids first.
MdlModelData Sequences(const std::vector<uint32_t>& ids) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    for (uint32_t id : ids)
        d.sequences.push_back({0, id, 0, 50000});
    return d;
}

// Drives the cache directly through the fake clock; sets are acquired without fidgets unless a
// test asks for them.
class AvCharAnimCache : public testing::Test {
protected:
    AvModelFiles files;
    std::vector<HModel> models;
    // Every set acquired through Acquire and not yet released through Release, so TearDown can let
    // go of whatever a test still holds.
    std::vector<AvCharAnimSet*> held;

    void SetUp() override {
        // Each test starts from the same clock reading, and ReleaseAll below takes its sweep time
        // from it.
        s_ms = 0x100;
        ExeTimeSetSource(&kClock);
        AvCharAnimReleaseAll();  // empty, its sweep clock on ours
        // ASSERT_NO_FATAL_FAILURE ends SetUp early if the model directory can't be prepared.
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvCharAnim"));
    }
    void TearDown() override {
        // Held sets are released before ReleaseAll so they are idle when it runs and the count
        // check after it can expect zero.
        for (AvCharAnimSet* s : held)
            AvCharAnimRelease(s);
        AvCharAnimReleaseAll();
        EXPECT_EQ(0u, AvCharAnimSetCount());
        for (HModel m : models)
            HandleClose(m);
        files.End();
        // Unsets kClock as the time source so later tests don't read s_ms.
        ExeTimeSetSource(nullptr);
    }

    // Writes a model file and opens it; calling it twice with one file name gives two handles on
    // the same file, which the cache maps to one set.
    HModel Model(const wchar_t* file, const std::vector<uint32_t>& ids = {kWalk, kRun}) {
        HModel m = files.Create(file, Sequences(ids));
        EXPECT_TRUE(m);
        models.push_back(m);
        return m;
    }
    // Records the set in held so TearDown releases it if the test does not.
    AvCharAnimSet* Acquire(HModel m, bool fidgets = false) {
        AvCharAnimSet* s = AvCharAnimAcquire(m, fidgets);
        held.push_back(s);
        return s;
    }
    // The set must have come from Acquire: the entry erased is the one std::find locates in held.
    void Release(AvCharAnimSet* s) {
        held.erase(std::find(held.begin(), held.end(), s));
        AvCharAnimRelease(s);
    }
};

}  // namespace

// Sets are keyed by the model file, and refCount counts one reference per acquire plus one kept by
// the cache itself.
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
    // Moving the clock 5000 ms from the start of 0x100 shows that releasedAt is stamped when the
    // last user lets go, not when the set was built.
    s_ms += 5000;
    const uint32_t now = TimeGetMs();
    Release(a);
    EXPECT_EQ(1, a->refCount);  // only the cache's: idle, kept
    EXPECT_TRUE(AvCharAnimIsIdle(a));
    EXPECT_EQ(now, a->releasedAt);
}

// Reuse is detected through resolution[0]: a kept set still holds the 7 written before release,
// while a rebuilt one starts at zero. Sweeps happen on Acquire, at least 15 s apart, and drop sets
// idle for more than 60 s.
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
        // Empties the cache and restarts its sweep time, so each case measures idle time from a
        // fresh release.
        AvCharAnimReleaseAll();
        AvCharAnimSet* s = Acquire(m);
        s->resolution[0] = 7;  // a lookup made while in use
        Release(s);
        s_ms += c.idleMs;
        AvCharAnimSet* again = Acquire(m);
        // With 60000 ms idle a sweep does run, since 60 s is past the 15 s interval, but the set
        // is not past the minute and survives. With 76000 ms it is both, so Acquire builds a new
        // set.
        EXPECT_EQ(c.reused ? 7 : 0, again->resolution[0]);
        EXPECT_EQ(2, again->refCount);
        EXPECT_FALSE(AvCharAnimIsIdle(again));
        EXPECT_EQ(1u, AvCharAnimSetCount());
        Release(again);
    }
}

// Trace with t0 as the start: body is idle from t0, and the sweep at t0+59 s keeps it. At t0+70 s
// only 11 s have passed since that sweep, so none runs. At t0+74 s the interval is met, and body,
// 74 s idle, is dropped. other, released 15 s earlier, is kept, and worn is never idle.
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
    // Two sets remain: the one held in inUse and the other set, which this acquire holds again.
    EXPECT_EQ(2u, AvCharAnimSetCount());  // the first set is gone
    EXPECT_EQ(2, kept->refCount);
    EXPECT_EQ(2, inUse->refCount);
    EXPECT_FALSE(AvCharAnimIsIdle(inUse));
}

// Checks that the idle time of a set is measured across a wrap of the 32-bit millisecond clock.
TEST_F(AvCharAnimCache, TheClockMayWrapWhileASetIsIdle) {
    // The first reading of the fake clock lands just below a wrap point.
    HModel m = Model(L"Body.mdl");
    AvCharAnimSet* s = Acquire(m);
    s->resolution[0] = 7;
    s_ms = 0xFFFF0000u;  // past the wrap on the client's clock as well
    ExeTimeSetSource(&kClock);
    // Restarts the sweep time at the new reading while s is still held, so the next Acquire is 131
    // s after the last sweep.
    AvCharAnimReleaseAll();
    Release(s);
    const uint32_t released = s->releasedAt;
    s_ms += 0x20000;  // 131 s later, across 2^32
    // TimeGetMs has itself wrapped and now reads below releasedAt.
    EXPECT_LT(TimeGetMs(), released);
    AvCharAnimSet* again = Acquire(m);
    // The set still counts as 131 s idle and is rebuilt, so the idle time is taken across the wrap
    // rather than by a plain comparison of readings.
    EXPECT_EQ(0, again->resolution[0]);  // rebuilt
}

// Each run of equal adjacent codes becomes one row of code, first sequence index and variant
// count. For Runs.mdl, {walk, walk, walk, run, idle, idle} gives {walk, 0, 3}, {run, 3, 1} and
// {idle, 4, 2}.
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
        // fidgets is filled only when the set is acquired with fidgets on, and it holds one entry
        // per fidget row, so the two kFidget sequences in Fidget.mdl give one code.
        EXPECT_EQ(c.fidgetCodes, std::vector<uint32_t>(s->fidgets.begin(), s->fidgets.end()));
        std::vector<uint32_t> keys(s->keys.begin(), s->keys.end());
        // keys holds one entry per sequence and comes back ascending in every case, including
        // Fidget.mdl, whose codes are not in ascending order.
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(c.ids.size(), keys.size());
        // A fresh set has a full resolution table even with no sequences, and every slot is zero,
        // meaning not yet resolved.
        ASSERT_EQ(kAvAnimResolutionCount, s->resolution.Count());
        for (uint16_t r : s->resolution)
            ASSERT_EQ(0, r);
        // The set is named by the model's file: the case-insensitive key.
        EXPECT_EQ(0, StrCompareNoCaseW(c.file, std::filesystem::path(s->name.GetName()).filename().c_str()));
    }
}

// Only six exact codes are fidgets. A code that shares the residue of one of them, one that
// differs from it by one, kWalk and zero are all rejected.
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
    // Model handles are closed while views may still hold sets built from them.
    void TearDown() override {
        // A set keeps nothing of its model once built.
        for (HModel m : models)
            HandleClose(m);
        files.End();
        AvCharTest::TearDown();
        // The views' stop empties the cache of the sets it kept.
        EXPECT_EQ(0u, AvCharAnimSetCount());
    }
    HModel Model(const wchar_t* file, const std::vector<uint32_t>& ids = {kWalk, kRun}) {
        HModel m = files.Create(file, Sequences(ids));
        EXPECT_TRUE(m);
        models.push_back(m);
        return m;
    }
};

}  // namespace

// Destroying a view releases both its animSet and its costumeAnimSet. The sets stay cached as idle
// until the views' stop.
TEST_F(AvCharAnimViews, ARemovedViewLetsGoOfItsSetsWhichStayIdle) {
    AvCharView* first = Char(1, 0, 0);
    AvCharView* second = Char(2, 100, 0);
    ASSERT_TRUE(first && second);
    HModel body = Model(L"Body.mdl");
    // Sets are stored straight into the view's fields; from then on, each reference counts as one
    // that AvDestroyCharView gives back.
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
    // Both sets are now idle but still counted: destroying views does not sweep.
    EXPECT_EQ(2u, AvCharAnimSetCount());
}

namespace {

// Kind 2 plays key 0x33E46F23 (first fallback 0x3712868A); kind 44 plays
// 0x34D2901F, own letter only for its first variant (fallbacks 0x337C96C1,
// 0x3712868A).
constexpr uint32_t kIdleKey = 0x33E46F23, kIdleFallback = 0x3712868A;
constexpr uint32_t kFlaggedKey = 0x34D2901F, kFlaggedFallback = 0x337C96C1;

// Builds the sequence code for a key with one letter suffix; tests list models by these codes.
uint32_t Code(uint32_t key, char letter) { return AvSeqSuffixCode(key, letter); }

}  // namespace

// AvCharAnimLookup resolves a (selector, kind) pair to a sequence. It tries the selector's own
// letter, then its row's fallbacks in order, then the remaining letters from selector 0 up. It
// reports the code and its sequence index and keeps the answer in the set.
TEST_F(AvCharAnimCache, ASelectorFallsBackInItsRowsOrderThenToTheOthersFromZeroUp) {
    static const struct {
        const wchar_t* file;
        std::vector<uint32_t> codes;  // the model's sequences
        uint32_t selector, kind;
        uint32_t found;  // the code played, 0xFFFFFFFF none
    } kCases[] = {
        {L"Own.mdl", {Code(kIdleKey, 'w'), Code(kIdleKey, 's')}, 2, 2, Code(kIdleKey, 'w')},
        // w falls back to s before d
        {L"Row.mdl", {Code(kIdleKey, 's'), Code(kIdleKey, 'd')}, 2, 2, Code(kIdleKey, 's')},
        {L"RowLate.mdl", {Code(kIdleKey, 'd'), Code(kIdleKey, 'r')}, 2, 2, Code(kIdleKey, 'd')},
        // p's row names neither w, t, y nor a: the lowest of those follows
        {L"Rest.mdl", {Code(kIdleKey, 'y'), Code(kIdleKey, 'a'), Code(kIdleKey, 'w')}, 6, 2, Code(kIdleKey, 'w')},
        {L"RestY.mdl", {Code(kIdleKey, 'y'), Code(kIdleKey, 'a')}, 6, 2, Code(kIdleKey, 'y')},
        // the key's own variants, in any letter, come before its fallback
        {L"Fallback.mdl", {Code(kIdleFallback, 'u')}, 3, 2, Code(kIdleFallback, 'u')},
        {L"KeyFirst.mdl", {Code(kIdleFallback, 'h'), Code(kIdleKey, 'a')}, 3, 2, Code(kIdleKey, 'a')},
        // flag bit 0: the first variant only in the selector's own letter
        {L"FlagOwn.mdl", {Code(kFlaggedKey, 's'), Code(kFlaggedFallback, 's')}, 1, 44, Code(kFlaggedKey, 's')},
        {L"FlagOther.mdl", {Code(kFlaggedKey, 'u'), Code(kFlaggedFallback, 'd')}, 1, 44, Code(kFlaggedFallback, 'd')},
        {L"Nothing.mdl", {Code(kWalk, 'u')}, 0, 2, 0xFFFFFFFFu},
    };
    // The flagged cases depend on kind 44 having flag bit 0 set and kind 2 not having it.
    ASSERT_EQ(1u, AvCharKind(44).flags & 1);
    ASSERT_EQ(0u, AvCharKind(2).flags & 1);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.file);
        std::vector<uint32_t> codes = c.codes;
        // Expected indices are positions in the sorted list, the order the model file keeps.
        std::sort(codes.begin(), codes.end());  // model files keep them sorted
        AvCharAnimSet* s = Acquire(Model(c.file, codes));
        uint32_t key = 0;
        // Starting values the lookup must overwrite: on failure the key becomes 0xFFFFFFFF and the
        // index -1.
        int32_t index = 7;
        EXPECT_EQ(c.found != 0xFFFFFFFFu, AvCharAnimLookup(s, c.selector, c.kind, &key, &index));
        EXPECT_EQ(c.found, key);
        const auto at = std::find(codes.begin(), codes.end(), c.found);
        EXPECT_EQ(at == codes.end() ? -1 : int32_t(at - codes.begin()), index);
        // The answer is kept for the pair, as row + 1 or none.
        const uint16_t cached = s->resolution[c.selector + 12 * c.kind];
        EXPECT_EQ(c.found == 0xFFFFFFFFu ? kAvAnimResolvedNone : uint16_t(index + 1), cached);
    }
}

// Lookups pick at random among a row's variants, and once a slot holds an answer they return it
// without searching.
TEST_F(AvCharAnimCache, ALookupReadsTheKeptAnswerAndPicksAmongVariants) {
    // Sorted as model files keep them: 's' (17) before 'u' (19).
    const std::vector<uint32_t> codes = {Code(kIdleKey, 's'), Code(kIdleKey, 'u'), Code(kIdleKey, 'u'),
                                         Code(kIdleKey, 'u')};
    ASSERT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    AvCharAnimSet* s = Acquire(Model(L"Variants.mdl", codes));
    std::set<int32_t> picked;
    // 200 draws are enough for each of the three 'u' variants, at indices 1 to 3, to turn up.
    for (int i = 0; i < 200; ++i) {
        uint32_t key = 0;
        int32_t index = -1;
        ASSERT_TRUE(AvCharAnimLookup(s, 0, 2, &key, &index));
        EXPECT_EQ(Code(kIdleKey, 'u'), key);
        picked.insert(index);
    }
    EXPECT_EQ((std::set<int32_t>{1, 2, 3}), picked);
    // Once resolved the pair is not searched again: the kept row answers.
    s->resolution[0 + 12 * 2] = 0 + 1;  // row 0, the 's' sequence
    uint32_t key = 0;
    int32_t index = -1;
    ASSERT_TRUE(AvCharAnimLookup(s, 0, 2, &key, &index));
    EXPECT_EQ(Code(kIdleKey, 's'), key);
    EXPECT_EQ(0, index);
    // A slot marked none makes the lookup fail at once, with key 0xFFFFFFFF and index -1.
    s->resolution[0 + 12 * 2] = kAvAnimResolvedNone;
    EXPECT_FALSE(AvCharAnimLookup(s, 0, 2, &key, &index));
    EXPECT_EQ(0xFFFFFFFFu, key);
    EXPECT_EQ(-1, index);
}

// AvCharAnimFindKey looks up a named key through four letters: the selector's own, the next two in
// its row and then 'u'. For selector 3 these are h, b, w and u, so an 's' variant, fourth in h's
// row, is never reached.
TEST_F(AvCharAnimCache, NamedKeysTryTheSelectorItsNextTwoFallbacksThenU) {
    static const struct {
        const wchar_t* file;
        char letter;  // the one letter the model has the key in
        uint32_t selector;
        bool found;
    } kCases[] = {
        {L"K0.mdl", 'h', 3, true},   // own
        {L"K1.mdl", 'b', 3, true},   // second of h's row
        {L"K2.mdl", 'w', 3, true},   // third
        {L"K3.mdl", 's', 3, false},  // fourth: not tried
        {L"K4.mdl", 'u', 3, true},   // u last
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.file);
        AvCharAnimSet* s = Acquire(Model(c.file, {Code(kWalk, c.letter)}));
        int32_t index = 5;
        // The index starts at 5 so both outcomes are visible: 0 for the model's only sequence, -1
        // when nothing matched.
        EXPECT_EQ(c.found, AvCharAnimFindKey(s, c.selector, kWalk, &index));
        EXPECT_EQ(c.found ? 0 : -1, index);
        // AvCharAnimHasKey matches exact codes only: the suffixed code is present, the bare key is
        // not.
        EXPECT_TRUE(AvCharAnimHasKey(s, Code(kWalk, c.letter)));
        EXPECT_FALSE(AvCharAnimHasKey(s, kWalk));
    }
}

// A set acquired without fidgets reports -1 even when its model has a fidget sequence. One
// acquired with fidgets returns one of its fidget codes and never kIdle.
TEST_F(AvCharAnimCache, ARandomFidgetIsOneOfTheSetsOrNone) {
    AvCharAnimSet* without = Acquire(Model(L"NoFidget.mdl", {kWalk, kFidget}), false);
    EXPECT_EQ(-1, AvCharAnimRandomFidget(without));
    const uint32_t second = 0x313AC9D1;
    AvCharAnimSet* with = Acquire(Model(L"Fidgets.mdl", {kFidget, second, kIdle}), true);
    std::set<uint32_t> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(uint32_t(AvCharAnimRandomFidget(with)));
    EXPECT_EQ((std::set<uint32_t>{kFidget, second}), seen);
}

namespace {

// One sequence of 0.5 s, shown on a character view.
class AvCharAnimSpeed : public AvCharTest {
protected:
    AvModelFiles files;
    HModel model = nullptr;

    void SetUp() override {
        AvCharTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvCharAnimSpeed"));
        // The one kWalk sequence is 50000 units long, so its natural duration is 0.5 s.
        model = files.Create(L"Half.mdl", Sequences({kWalk}));
        ASSERT_TRUE(model);
    }
    void TearDown() override {
        // Views created by the test drop their model before the handle is closed.
        for (AgentId a : made_)
            if (IAgentView* v = AvGetCharView(a))
                AvViewSetModel(v, nullptr);
        HandleCloseIfSet(model);
        files.End();
        AvCharTest::TearDown();
    }
    // Counts logged lines at level 2 that contain text.
    static size_t LinesWith(const wchar_t* text) {
        size_t n = 0;
        for (const AvCharLogLine& l : logged)
            n += l.level == 2 && l.text.find(text) != std::wstring::npos;
        return n;
    }
};

}  // namespace

TEST_F(AvCharAnimSpeed, ServerTimingsThatMakeNoSpeedPlayNaturally) {
    static const struct {
        float duration;
        float speed;
        const wchar_t* line;  // the one level-2 line, or null
    } kCases[] = {
        {INFINITY, 1.0f, nullptr},
        {1.0f, 0.5f, nullptr},
        {0.25f, 2.0f, nullptr},
        {0.01f, 50.0f, nullptr},  // the limit itself still plays
        {0.005f, 1.0f, L"Animation scale limit exceeded"},
        {-0.5f, 1.0f, L"AvCharPlaySequence: speed -1"},
        {0.0f, 1.0f, L"AvCharPlaySequence: speed inf"},
        {-INFINITY, 1.0f, nullptr},  // no duration requested
        {NAN, 1.0f, nullptr},
    };
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    AvViewSetModel(v, model);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.duration);
        logged.clear();
        AvCharPlaySequence(v, kWalk, 0, c.duration);
        // The sequence's own duration is kept whatever speed is chosen.
        EXPECT_FLOAT_EQ(c.speed, v->animSpeed);
        EXPECT_FLOAT_EQ(0.5f, v->seqDuration);
        EXPECT_EQ(c.line ? 1u : 0u, LinesWith(c.line ? c.line : L"AvCharPlaySequence"));
        // Only one kind of line may appear: no AvCharPlaySequence line when the limit was hit, and
        // no limit line otherwise.
        EXPECT_EQ(0u, LinesWith(c.line && wcsstr(c.line, L"limit") ? L"AvCharPlaySequence" : L"scale limit"));
    }
}

// AvCharFrameSpeed returns the speed used for one frame. Zero falls back to 1 silently. Negative,
// NaN or infinite speeds, and any product of speed and dt of 10000 or more, fall back to 1 with a
// "scale=" line. 50 x 199 = 9950 passes, while 50 x 200 and 1 x 10000 do not.
TEST_F(AvCharAnimSpeed, AFrameThatWouldRunTheModelBackOrTooFarGoesOnAtNaturalSpeed) {
    static const struct {
        float speed, dt;
        float used;
        bool logged;
    } kCases[] = {
        {2.0f, 0.02f, 2.0f, false},  {0.0f, 0.02f, 1.0f, false},   {-1.0f, 0.02f, 1.0f, true},
        {NAN, 0.02f, 1.0f, true},    {50.0f, 199.0f, 50.0f, false}, {50.0f, 200.0f, 1.0f, true},
        {1.0f, 10000.0f, 1.0f, true}, {INFINITY, 0.02f, 1.0f, true},
    };
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    AvViewSetModel(v, model);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.speed << " x " << c.dt);
        logged.clear();
        v->animSpeed = c.speed;
        EXPECT_FLOAT_EQ(c.used, AvCharFrameSpeed(v, c.dt));
        EXPECT_EQ(c.logged ? 1u : 0u, LinesWith(L"scale="));
        // The frame itself goes on: the model is drawn.
        Array<HModel> list{8};
        EXPECT_EQ(1u, v->GatherModels(0, c.dt, &list));
        for (HModel m : list)
            HandleClose(m);
    }
}

// AvCharPlayKindNatural looks the kind up in the costume set while one is worn and otherwise in
// animSet, using weaponSet as the selector. Weapon set 0 finds 'u' at index 1 and weapon set 1
// finds 's' at index 0.
TEST_F(AvCharAnimViews, AViewPlaysAKindFromItsSetWithItsWeaponTheCostumesWhileWorn) {
    AvCharView* v = Char(1, 0, 0);
    ASSERT_TRUE(v);
    v->animSet = AvCharAnimAcquire(Model(L"Body.mdl", {Code(kIdleKey, 's'), Code(kIdleKey, 'u')}), false);
    AvCharAnimSet* costume = AvCharAnimAcquire(Model(L"Costume.mdl", {Code(kIdleKey, 'h')}), false);
    static const struct {
        uint32_t weaponSet;
        bool costume;
        uint32_t key;
        int32_t index;
    } kCases[] = {
        {0, false, Code(kIdleKey, 'u'), 1},
        {1, false, Code(kIdleKey, 's'), 0},
        {3, true, Code(kIdleKey, 'h'), 0},
        {0, true, Code(kIdleKey, 'h'), 0},  // the costume has no other
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.weaponSet << (c.costume ? " costume" : ""));
        v->weaponSet = uint8_t(c.weaponSet);
        v->costumeAnimSet = c.costume ? costume : nullptr;
        AvCharPlayKindNatural(v, 2);
        EXPECT_EQ(2u, v->animKind);
        EXPECT_EQ(c.key, v->seqKey);
        EXPECT_EQ(c.index, v->seqIndex);
    }
    // A kind the set has nothing for plays nothing.
    v->costumeAnimSet = costume;
    // The kind is still recorded even though no sequence is found for it.
    AvCharPlayKindNatural(v, 41);
    EXPECT_EQ(41u, v->animKind);
    EXPECT_EQ(0xFFFFFFFFu, v->seqKey);
    EXPECT_EQ(-1, v->seqIndex);
}

namespace {

constexpr uint32_t kAttackKey = 0x337C96C1, kWindUpKey = 0x3712868A;

// An attack sequence of 1 s whose hit (event 1) comes at hitUnits
// (1/100000 s; 0 none) and a wind-up, both for the bare-handed selector.
MdlModelData AttackData(uint32_t hitUnits) {
    // Both sequences run 100000 units, 1 s. Only the attack gets the hit event, and firstEvent to
    // endEvent bound its slice of events.
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataEvents;
    d.tracks = {MdlBoneTrack()};
    struct Seq {
        uint32_t code;
        bool attack;
    } seqs[] = {{Code(kAttackKey, 'u'), true}, {Code(kWindUpKey, 'u'), false}};
    // Sorted by code because model files keep sequences sorted and lookups return indices in that
    // order.
    std::sort(std::begin(seqs), std::end(seqs), [](const Seq& a, const Seq& b) { return a.code < b.code; });
    for (const Seq& s : seqs) {
        MdlSequenceRecord r{0, s.code, 0, 100000};
        if (s.attack && hitUnits) {
            r.firstEvent = uint8_t(d.events.size());
            d.events.push_back({hitUnits, 1});
            r.endEvent = uint8_t(d.events.size());
        }
        d.sequences.push_back(r);
    }
    return d;
}

class AvCharAttackTimingTest : public AvCharAnimSpeed {};

}  // namespace

// In these cases the release falls at half of attackFactors[0]. A release within hit + 0.05 s
// scales the attack by hit over release, so A2 gives 0.4 / 0.3. Later releases play the wind-up,
// kind 35, for release minus hit and then the attack at speed 1. With no hit event the hit counts
// as 0.001 s, so A6 winds up for 0.399 s.
TEST_F(AvCharAttackTimingTest, AReleaseWellAfterTheHitWindsUpFirstAndAnEarlierOneScalesTheAttack) {
    static const struct {
        const wchar_t* file;
        uint32_t hitUnits;
        float attackTime;
        uint32_t firstKind;
        float speed;
        float windUpFor;  // seconds until the attack follows; 0 none
        bool limitLogged;
    } kCases[] = {
        {L"A1.mdl", 40000, 0.8f, 41, 1.0f, 0, false},        // release 0.4 on the hit
        {L"A2.mdl", 40000, 0.6f, 41, 0.4f / 0.3f, 0, false},  // release 0.3: scale 0.75
        {L"A3.mdl", 40000, 0.88f, 41, 0.4f / 0.44f, 0, false},
        {L"A4.mdl", 40000, 1.0f, 35, 1.0f, 0.1f, false},  // release 0.5, past hit + 0.05
        {L"A5.mdl", 40000, 0.01f, 41, 1.0f, 0, true},     // would play 80 times as fast
        {L"A6.mdl", 0, 0.8f, 35, 1.0f, 0.399f, false},    // no hit: 0.001
    };
    AvCharView* target = Char(2, 300, 0);
    ASSERT_TRUE(target);
    AgentId id = 10;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.file);
        logged.clear();
        HModel m = files.Create(c.file, AttackData(c.hitUnits));
        ASSERT_TRUE(m);
        AvCharView* v = Char(++id, 0, 0);
        ASSERT_TRUE(v);
        AvViewSetModel(v, m);
        v->animSet = AvCharAnimAcquire(m, false);
        v->attackFactors[0] = c.attackTime;
        v->attackFactors[1] = 1.0f;
        // The attack targets agent 2, the target view created above.
        AvCharQueueAttack(v, 2, 0);
        Frame(0.001f);
        EXPECT_EQ(c.firstKind, v->animKind);
        EXPECT_NEAR(c.speed, v->animSpeed, 1e-4f);
        EXPECT_EQ(c.limitLogged ? 1u : 0u, LinesWith(L"Animation scale limit exceeded"));
        if (c.windUpFor > 0) {
            // After 0.001 s and then windUpFor - 0.02 s, the wind-up is still 0.019 s short of its
            // end; the next 0.03 s frame passes it by 0.011 s.
            Frame(c.windUpFor - 0.02f);
            EXPECT_EQ(35u, v->animKind);  // not yet
            Frame(0.03f);
            EXPECT_EQ(41u, v->animKind);
            EXPECT_FLOAT_EQ(1.0f, v->animSpeed);  // the attack at its natural speed
            EXPECT_EQ(Code(kAttackKey, 'u'), v->seqKey);
        }
        AvDestroyCharView(id);
        HandleClose(m);
    }
}

namespace {

constexpr uint32_t kFallKey = 0x3001EFF5, kRiseKey = 0x33D7112B;

// A fall of 0.6 s and a rise of 0.9 s for the bare-handed selector, or
// neither.
MdlModelData KnockDownData(bool withBoth) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    // Without both sequences the model has only a 1 s walk, so the knock-down finds no fall or
    // rise.
    if (!withBoth) {
        d.sequences.push_back({0, kWalk, 0, 100000});
        return d;
    }
    std::vector<MdlSequenceRecord> seqs = {{0, Code(kFallKey, 'u'), 0, 60000}, {0, Code(kRiseKey, 'u'), 0, 90000}};
    // Sorted by id for the same reason as in AttackData.
    std::sort(seqs.begin(), seqs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    d.sequences = seqs;
    return d;
}

// Copies the float's bits into an integer for AvQueueEffect's 32-bit argument; memcpy keeps the
// copy well defined.
uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

}  // namespace

// Effect 19 knocks a character down for the given seconds. The fall (kind 56) and rise (kind 58)
// together take 1.5 s. When the time is shorter both play faster by the same factor: K2 plays at
// 1.5, and the rise starts after 0.6 / 1.5 = 0.4 s. With 3 s both play naturally, and the rise
// starts at 3.0 - 0.9 = 2.1 s.
TEST_F(AvCharAttackTimingTest, ShortKnockDownsCompressTheFallAndTheRiseAlike) {
    static const struct {
        const wchar_t* file;
        bool withBoth;
        float seconds;
        uint32_t firstKind;
        float firstSpeed;
        float riseAfter;  // 0: no rise follows
        float riseSpeed;
    } kCases[] = {
        {L"K1.mdl", true, 3.0f, 56, 1.0f, 2.1f, 1.0f},  // long enough: natural speeds
        {L"K2.mdl", true, 1.0f, 56, 1.5f, 0.4f, 1.5f},  // 1.5 s of sequences in 1 s
        {L"K3.mdl", false, 2.0f, 58, 1.0f, 0, 0},       // no sequences: kind 58 for the time
    };
    AgentId id = 20;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.file);
        HModel m = files.Create(c.file, KnockDownData(c.withBoth));
        ASSERT_TRUE(m);
        AvCharView* v = Char(++id, 0, 0);
        ASSERT_TRUE(v);
        AvViewSetModel(v, m);
        v->animSet = AvCharAnimAcquire(m, false);
        AvQueueEffect(id, 19, Bits(c.seconds), 0, 0, 0);
        Frame(0.001f);
        EXPECT_EQ(c.firstKind, v->animKind);
        EXPECT_NEAR(c.firstSpeed, v->animSpeed, 1e-4f);
        EXPECT_NE(0u, v->animBits & 0x10);  // knocked down
        if (c.riseAfter > 0) {
            // As in the attack test, the checks fall 0.019 s before and 0.011 s after the rise's
            // start.
            Frame(c.riseAfter - 0.02f);
            EXPECT_EQ(56u, v->animKind);
            Frame(0.03f);
            EXPECT_EQ(58u, v->animKind);
            EXPECT_NEAR(c.riseSpeed, v->animSpeed, 1e-3f);
        }
        AvDestroyCharView(id);
        HandleClose(m);
    }
}

// Durations that are negative, zero, NaN or infinite are each refused: one log line names the
// agent, and the knocked-down bit stays clear.
TEST_F(AvCharAttackTimingTest, AKnockDownOfNoDurationIsRefused) {
    AvCharView* v = Char(30, 0, 0);
    ASSERT_TRUE(v);
    for (float seconds : {-1.0f, 0.0f, NAN, INFINITY}) {
        SCOPED_TRACE(seconds);
        logged.clear();
        AvQueueEffect(30, 19, Bits(seconds), 0, 0, 0);
        Frame(0.001f);
        EXPECT_EQ(1u, LinesWith(L"AvCharRunKnockDown: agent 30 knocked down for"));
        EXPECT_EQ(0u, v->animBits & 0x10);
    }
}
