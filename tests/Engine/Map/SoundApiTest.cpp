/*
 * Drives the sound layer's import, update, layer switching, name interning and teardown against a
 * recording back end, so each test can read back which sounds were started, at what volume and
 * flags, and which were faded or closed. SetUp clears the recorder and installs its function table
 * before any test body imports a context. The recorder's containers are static and shared, so the
 * position loop also clears them between its cases. A typical test imports a chunk built by
 * MapSoundChunk against the four names in kNames, moves the listener with Update, checks the
 * recorder and the context's emitters and layers, and ends with SoundDestroy. The last tests cover
 * malformed chunks, each of which gives null and logs its expected line once, and a map load whose
 * sound chunk takes its names from a dependencies chunk.
 */
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "MapSmallChunkTest.h"
#include "MapWorldChunkWriter.h"
#include "SoundApi.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Records what the layers ask of the sound system. Handles are numbers
// that nothing dereferences.
struct SoundRecorder {
    // One start request: the name as passed, its flags (0 for layer A sounds and 3 for layer B
    // sounds, as the tests expect), and the returned handle, null when the name was refused.
    struct Play {
        std::wstring name;
        uint32_t flags;
        HSound handle;
    };
    static inline std::vector<Play> plays;
    static inline std::map<HSound, float> volumes;
    static inline std::vector<std::pair<HSound, uint32_t>> stops;
    static inline std::vector<HSound> closes;
    static inline std::wstring refused;  // a name whose start gives no handle
    // Reset leaves next alone, so handles keep rising by 16 across cases and a handle from an
    // earlier import never equals a later one.
    static inline uintptr_t next = 0x1000;

    static HSound DoPlay(const wchar_t* name, uint32_t flags) {
        // A refused name is still recorded as a play, so PlaysOf counts the failed attempt; only
        // its handle is null.
        HSound h = name == refused ? nullptr : reinterpret_cast<HSound>(next += 16);
        plays.push_back({name, flags, h});
        return h;
    }
    static void DoSetVolume(HSound h, float v) { volumes[h] = v; }
    static void DoStopFade(HSound h, uint32_t ms) { stops.push_back({h, ms}); }
    static void DoClose(HSound h) { closes.push_back(h); }
    // Filled positionally, so the order must match the member order of SoundBackEnd.
    static constexpr SoundBackEnd kBackEnd = {DoPlay, DoSetVolume, DoStopFade, DoClose};

    static void Reset() {
        plays.clear();
        volumes.clear();
        stops.clear();
        closes.clear();
        refused.clear();
    }
    // The handle of the last start of name, or null.
    static HSound HandleOf(const std::wstring& name) {
        // Walks backwards so that after a sound is started again, as in the disable test, the
        // newest handle is returned.
        for (auto p = plays.rbegin(); p != plays.rend(); ++p)
            if (p->name == name)
                return p->handle;
        return nullptr;
    }
    static uint32_t PlaysOf(const std::wstring& name) {
        uint32_t n = 0;
        for (const Play& p : plays)
            n += p.name == name;
        return n;
    }
};

class SoundTest : public MapSmallChunkTest {
protected:
    void SetUp() override {
        MapSmallChunkTest::SetUp();
        SoundRecorder::Reset();
        SoundTestSetBackEnd(&SoundRecorder::kBackEnd);
    }
    void TearDown() override {
        SoundTestSetBackEnd(nullptr);
        MapSmallChunkTest::TearDown();
    }
    // The name list lives in a local, so the pointer from c_str stays valid for the whole
    // SoundImport call.
    static SoundContext* Import(const std::string& chunk, const std::vector<std::wstring>& names) {
        const std::wstring list = MapTestNameList(names);
        return SoundImport(uint32_t(chunk.size()), reinterpret_cast<const uint8_t*>(chunk.data()), list.c_str());
    }
    static void Update(SoundContext* context, float x, float y) {
        const float listener[2] = {x, y};
        SoundUpdate(context, listener);
    }
};

// Names 0 "a.wav", 1 "b.wav", 2 "da.wav", 3 "db.wav".
static const std::vector<std::wstring> kNames = {L"a.wav", L"b.wav", L"da.wav", L"db.wav"};

// One emitter at (1000, 2000): inner 100, middle 200, outer 300, so
// inner² 10000, middle² 40000, outer² 90000; defaults A and B. Expected
// weights by the layer rules: layer A's emitter weight (outer² - d²) /
// 80000 with the default topping the sum up to 1; layer B's emitter weight
// (middle² - d²) / 30000 within the middle radius, else the default's
// (d² - middle²) / 50000. -1: not started.
TEST_F(SoundTest, ListenerPositionsGiveLayerWeights) {
    static const struct {
        // Integer division by 5 makes the offsets exact only for multiples of 5: 150 gives (90,
        // -120), and 90² + 120² = 22500 = 150².
        int32_t distance;  // a multiple of 5
        // A weight of -1 means the sound must not start; 0 means it starts at volume 0, as b.wav
        // on the middle radius and a.wav on the outer one.
        float a, defaultA, b, defaultB;
    } kCases[] = {
        {1000, -1, 1, -1, 1},              // beyond the outer radius: the defaults alone
        {305, -1, 1, -1, 1},
        {50, 1, -1, 1, -1},                // inside the inner radius
        {100, 1, -1, 1, -1},               // on the inner radius: (90000 - 10000) / 80000
        {150, 0.84375f, 0.15625f, 0.5833333f, -1},
        {200, 0.625f, 0.375f, 0, -1},      // on the middle radius
        {250, 0.34375f, 0.65625f, -1, 0.45f},
        {300, 0, 1, -1, 1},                // on the outer radius: weight 0
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.distance);
        SoundRecorder::Reset();
        // The chunk's emitter fields are sound A, sound B, x, y, inner, outer, middle; defaults 2
        // and 3 name da.wav and db.wav.
        SoundContext* context = Import(MapSoundChunk(2, 3, {{0, 1, 1000, 2000, 100, 300, 200}}), kNames);
        ASSERT_NE(nullptr, context);
        // Along a 3-4-5 diagonal, so that every square is exact.
        Update(context, float(1000 + c.distance / 5 * 3), float(2000 - c.distance / 5 * 4));
        const struct {
            const wchar_t* name;
            float weight;
            uint32_t flags;
        } kSounds[] = {{L"a.wav", c.a, 0}, {L"da.wav", c.defaultA, 0}, {L"b.wav", c.b, 3}, {L"db.wav", c.defaultB, 3}};
        for (const auto& s : kSounds) {
            SCOPED_TRACE(s.name);
            HSound h = SoundRecorder::HandleOf(s.name);
            if (s.weight < 0) {
                EXPECT_EQ(nullptr, h);
                continue;
            }
            ASSERT_NE(nullptr, h);
            // Worked case at 250: d² is 62500, so A gets (90000 - 62500) / 80000 = 0.34375 and its
            // default the rest, 0.65625; B is past the middle, so default B gets (62500 - 40000) /
            // 50000 = 0.45.
            EXPECT_NEAR(s.weight, SoundRecorder::volumes[h], 1e-5);
        }
        for (const auto& p : SoundRecorder::plays)
            EXPECT_EQ(p.name == L"b.wav" || p.name == L"db.wav" ? 3u : 0u, p.flags) << p.name;
        SoundDestroy(context);
        // Every successful start holds a handle, weight-0 ones included, so destroy closes as many
        // as were started.
        EXPECT_EQ(SoundRecorder::plays.size(), SoundRecorder::closes.size());
        EXPECT_TRUE(SoundRecorder::stops.empty());  // the destroy does not fade
    }
}

TEST_F(SoundTest, TwoEmittersWithOneSoundPlayItTwice) {
    SoundContext* context =
        Import(MapSoundChunk(kSoundNone, kSoundNone, {{0, kSoundNone, 0, 0, 100, 300, 200},
                                                        {0, kSoundNone, 50, 0, 100, 300, 200}}),
               kNames);
    ASSERT_NE(nullptr, context);
    ASSERT_EQ(2u, context->emitters.Count());
    EXPECT_EQ(context->emitters[0].soundA, context->emitters[1].soundA);  // one interned string
    // The emitters sit 50 apart, so the listener at (20, 0) is inside the inner radius 100 of
    // both.
    Update(context, 20, 0);
    // Equal names do not merge: each emitter keeps its own layer A entry and its own start.
    ASSERT_EQ(2u, context->layerA.entries.Count());
    ASSERT_EQ(2u, SoundRecorder::PlaysOf(L"a.wav"));
    // Both at weight 1: the volumes share the total of 2.
    for (const auto& p : SoundRecorder::plays)
        EXPECT_FLOAT_EQ(0.5f, SoundRecorder::volumes[p.handle]);
    SoundDestroy(context);
}

TEST_F(SoundTest, CrossingTheMiddleRadiusHandsLayerBToTheDefault) {
    SoundContext* context = Import(MapSoundChunk(kSoundNone, 3, {{kSoundNone, 1, 0, 0, 100, 300, 200}}), kNames);
    ASSERT_NE(nullptr, context);
    Update(context, 150, 0);
    HSound b = SoundRecorder::HandleOf(L"b.wav");
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, SoundRecorder::HandleOf(L"db.wav"));
    // Past the middle radius 200, b.wav is faded over 1000 ms rather than closed, and db.wav
    // starts at (62500 - 40000) / 50000 = 0.45.
    Update(context, 250, 0);
    HSound db = SoundRecorder::HandleOf(L"db.wav");
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(3u, SoundRecorder::plays.back().flags);
    EXPECT_NEAR(0.45f, SoundRecorder::volumes[db], 1e-5);
    ASSERT_EQ(1u, SoundRecorder::stops.size());
    EXPECT_EQ(b, SoundRecorder::stops[0].first);
    EXPECT_EQ(1000u, SoundRecorder::stops[0].second);
    ASSERT_EQ(1u, context->layerB.entries.Count());
    // The one entry left is the default's, which the layer keys -1.
    EXPECT_EQ(-1, context->layerB.entries[0].key);
    SoundDestroy(context);
}

// Four sounds play; a fifth, heavier contribution comes: the lightest of
// the five is faded out and the newcomer starts.
TEST_F(SoundTest, FifthContributionFadesOut) {
    const std::vector<std::wstring> names = {L"e1", L"e2", L"e3", L"e4", L"e5"};
    SoundContext* context = Import(MapSoundChunk(kSoundNone, kSoundNone,
                                                 {{0, kSoundNone, 0, 0, 1000, 2000, 1000},
                                                  {1, kSoundNone, 0, 0, 1000, 2000, 1000},
                                                  {2, kSoundNone, 0, 0, 1000, 2000, 1000},
                                                  {3, kSoundNone, 0, 0, 100, 2000, 100},
                                                  {4, kSoundNone, 500, 0, 100, 200, 100}}),
                                   names);
    ASSERT_NE(nullptr, context);
    // At the origin e5 is 500 away, beyond its outer radius 200, so only the first four start.
    Update(context, 0, 0);
    EXPECT_EQ(4u, SoundRecorder::plays.size());
    EXPECT_TRUE(SoundRecorder::stops.empty());
    HSound e4 = SoundRecorder::HandleOf(L"e4");
    ASSERT_NE(nullptr, e4);
    // At (500, 0) e4 weighs (4000000 - 250000) / 3990000, the others 1.
    Update(context, 500, 0);
    // e4 at about 0.94 is the lightest of five contributions; it alone is faded over 1000 ms and
    // e5 takes its place, leaving four entries.
    ASSERT_EQ(1u, SoundRecorder::stops.size());
    EXPECT_EQ(e4, SoundRecorder::stops[0].first);
    EXPECT_EQ(1000u, SoundRecorder::stops[0].second);
    EXPECT_EQ(1u, SoundRecorder::PlaysOf(L"e5"));
    EXPECT_EQ(4u, context->layerA.entries.Count());
    for (const wchar_t* n : {L"e1", L"e2", L"e3", L"e5"})
        EXPECT_FLOAT_EQ(0.25f, SoundRecorder::volumes[SoundRecorder::HandleOf(n)]) << n;
    SoundDestroy(context);
}

TEST_F(SoundTest, InvalidEmittersAreLeftOut) {
    SoundContext* context = Import(MapSoundChunk(2, 3,
                                                 {{0, 1, 0, 0, 0, 300, 200},      // inner 0
                                                  {0, 1, 0, 0, 100, 300, 400},    // middle above outer
                                                  {0, 1, 0, 0, 250, 300, 200},    // inner above middle
                                                  {0, 1, 0, 0, 100, 100, 100}}),  // all equal: kept
                                   kNames);
    ASSERT_NE(nullptr, context);
    // Inner must be above 0 and inner ≤ middle ≤ outer must hold; equal radii pass, so only the
    // last emitter is kept, its outer 100 stored squared.
    ASSERT_EQ(1u, context->emitters.Count());
    EXPECT_EQ(10000.0f, context->emitters[0].outerSq);
    Update(context, 150, 0);  // outside the kept one
    EXPECT_EQ(nullptr, SoundRecorder::HandleOf(L"a.wav"));
    EXPECT_EQ(nullptr, SoundRecorder::HandleOf(L"b.wav"));
    EXPECT_NE(nullptr, SoundRecorder::HandleOf(L"da.wav"));
    EXPECT_NE(nullptr, SoundRecorder::HandleOf(L"db.wav"));
    SoundDestroy(context);
}

TEST_F(SoundTest, FailedStartIsNotTriedAgain) {
    SoundContext* context = Import(MapSoundChunk(2, kSoundNone, {}), kNames);
    ASSERT_NE(nullptr, context);
    // Set after the import and before the first update, so only the start of da.wav gets a null
    // handle.
    SoundRecorder::refused = L"da.wav";
    for (int i = 0; i < 3; ++i)
        Update(context, 0, 0);
    // The failed start stays as an entry marked failed; the next two updates neither retry it nor
    // drop it, and with no handle destroy closes nothing.
    EXPECT_EQ(1u, SoundRecorder::PlaysOf(L"da.wav"));
    ASSERT_EQ(1u, context->layerA.entries.Count());
    EXPECT_EQ(1u, context->layerA.entries[0].failed);
    SoundDestroy(context);
    EXPECT_TRUE(SoundRecorder::closes.empty());
}

TEST_F(SoundTest, DisabledLayerFadesAndTakesNothing) {
    SoundContext* context = Import(MapSoundChunk(2, 3, {}), kNames);
    ASSERT_NE(nullptr, context);
    Update(context, 0, 0);
    HSound db = SoundRecorder::HandleOf(L"db.wav");
    ASSERT_NE(nullptr, db);
    // The switch itself fades db.wav at once, over 500 ms, before any further update.
    SoundEnableLayers(context, 0, 1);
    ASSERT_EQ(1u, SoundRecorder::stops.size());
    EXPECT_EQ(db, SoundRecorder::stops[0].first);
    EXPECT_EQ(500u, SoundRecorder::stops[0].second);
    Update(context, 0, 0);
    // While disabled, layer B keeps no entries and db.wav is not started again.
    EXPECT_TRUE(context->layerB.entries.Empty());
    EXPECT_EQ(1u, SoundRecorder::PlaysOf(L"db.wav"));
    EXPECT_EQ(1u, SoundRecorder::PlaysOf(L"da.wav"));  // layer A plays on
    SoundEnableLayers(context, 1, 1);
    Update(context, 0, 0);
    EXPECT_EQ(2u, SoundRecorder::PlaysOf(L"db.wav"));
    SoundDestroy(context);
}

TEST_F(SoundTest, NamesAreInternedWithoutCase) {
    // Interning ignores case and keeps the first spelling; each intern takes a hold that a release
    // gives back.
    const wchar_t* a = SoundInternName(L"Wind.wav");
    const wchar_t* b = SoundInternName(L"WIND.WAV");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(L"Wind.wav", a);
    SoundReleaseName(b);
    EXPECT_EQ(a, SoundInternName(L"wind.wav"));  // still held once
    // Two holds remain after the second intern, so two releases balance them.
    SoundReleaseName(a);
    SoundReleaseName(a);
}

TEST_F(SoundTest, ReleasingAStrangeNameIsABug) {
    EXPECT_DEATH(SoundReleaseName(L"never.wav"), "SoundData.cpp");
}

TEST_F(SoundTest, MalformedChunksAreRefused) {
    // Cuts and patches of the good chunk reach each check in turn: 7 bytes lack the header, 10
    // bytes hold the header but not the defaults, and byte 13 is the emitters' tag.
    const std::string good = MapSoundChunk(2, 3, {{0, 1, 0, 0, 100, 300, 200}});
    std::string badMagic = good;
    badMagic[0] = 'x';
    std::string badTag = good;
    badTag[13] = 2;  // the emitters' tag
    const struct {
        const char* what;
        std::string chunk;
        const wchar_t* line;
    } kCases[] = {
        {"short", good.substr(0, 7), L"SoundImport(): no header"},
        {"magic", badMagic, L"SoundImport(): magic"},
        {"version 1", MapSoundChunk(2, 3, {}, 1), L"SoundImport(): magic 0x6d736e64 version 1"},
        {"version 3", MapSoundChunk(2, 3, {}, 3), L"SoundImport(): magic 0x6d736e64 version 3"},
        {"no defaults", good.substr(0, 10), L"SoundImport(): no defaults"},
        {"emitter tag", badTag, L"SoundImport(): no emitters"},
        {"count past the data", MapSoundChunk(2, 3, {{0, 1, 0, 0, 100, 300, 200}}, 2, 2), L"run past the chunk"},
        {"default past the list", MapSoundChunk(4, 3, {}), L"SoundImport(): sound 4 of 4 names"},
        {"emitter sound past the list", MapSoundChunk(2, 3, {{0, 9, 0, 0, 100, 300, 200}}),
         L"SoundImport(): sound 9 of 4 names"},
        {"no end", MapSoundChunk(2, 3, {}, 2, ~0u, false), L"SoundImport(): no end"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(c.chunk, kNames));
        // Each bad chunk gives null and logs its own line once.
        EXPECT_EQ(1, log.Count(c.line));
    }
    LogWatch log;
    EXPECT_EQ(nullptr, SoundImport(0, nullptr, nullptr));
    EXPECT_EQ(1, log.Count(L"SoundImport(): no data"));
}

TEST_F(SoundTest, MapLoadReadsTheChunkWithItsNames) {
    MapFileWriter file = MapMinimalClientFile();
    // The sound chunk's indices are looked up in this dependencies list: default A 0 is sea.wav
    // and the emitter's sound A 1 is gulls.wav; its middle radius 30 is stored as 900.
    file.Add(MapTestId(18, 2, true), MapDependenciesChunk({L"sea.wav", L"gulls.wav"}));
    file.Add(MapTestId(18, 2), MapSoundChunk(0, kSoundNone, {{1, kSoundNone, 10, 20, 5, 50, 30}}));
    MapRecord* map = Load(file.Bytes());
    ASSERT_NE(nullptr, map);
    auto* context = static_cast<SoundContext*>(map->sound);
    ASSERT_NE(nullptr, context);
    EXPECT_STREQ(L"sea.wav", context->defaultA);
    EXPECT_EQ(nullptr, context->defaultB);
    ASSERT_EQ(1u, context->emitters.Count());
    EXPECT_STREQ(L"gulls.wav", context->emitters[0].soundA);
    EXPECT_EQ(10.0f, context->emitters[0].x);
    EXPECT_EQ(900.0f, context->emitters[0].middleSq);
    MapDestroy(map);

    MapFileWriter bad = MapMinimalClientFile();
    // A version-1 sound chunk makes the whole map load fail, logged as a corrupt chunk.
    bad.Add(MapTestId(18, 2), MapSoundChunk(0, kSoundNone, {}, 1));
    LogWatch log;
    EXPECT_EQ(nullptr, Load(bad.Bytes()));
    EXPECT_EQ(1, log.Count(L"corrupt chunk 'Sound Bloated Data'"));
}
