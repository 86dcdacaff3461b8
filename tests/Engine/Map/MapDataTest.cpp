/*
 * Tests for the map loader: the chunk-id and kind tables, loading a map file, building a default
 * map, and "bloating" a shipped file into the bloated form. `Record<K>` swaps a kind's operations
 * for the recording rows below. Each call then appends to the shared `g_calls` log, so a test can
 * check which kinds were created, imported, bloated or destroyed, and in what order. `g_failKind`
 * makes one kind's import or bloat return 0. `g_bloatWrites` supplies the bytes a recorded bloat
 * writes. The fixture clears these globals before each test and removes every replacement
 * afterwards.
 */
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "MapData.h"
#include "MapFileWriter.h"
#include "MapLocal.h"
#include "MapParams.h"
#include "St.h"
#include "StChunkWriter.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Rows that record what the loader asks of a kind, put in place of the
// built-in rows for the kinds a test names.
struct KindCall {
    // One of "create", "destroy", "import" or "bloat", as pushed by the matching `Rec` function.
    std::string op;
    // The template argument of the recording row, so it names the kind the loader asked for.
    uint32_t kind;
    // True when import or bloat was handed a data chunk; always false for create and destroy.
    bool data;
    std::wstring dependencies;  // with its closing NUL; empty for null
    // The `MapSize` passed to create; zero for every other operation.
    float width;
    float height;
};
// Shared by every recording row and cleared in `SetUp`, so each test sees only its own calls, in
// call order.
static std::vector<KindCall> g_calls;
// `~0u` matches no kind, so nothing fails until a test names a kind here.
static uint32_t g_failKind = ~0u;
// Appended to the output by every recorded bloat; when it is empty, the bloat succeeds but writes
// nothing.
static std::string g_bloatWrites;

// Copies a list of NUL-terminated names that ends in an extra NUL, keeping that final NUL. For
// L"w.dds\0x\0\0", `p` skips 6 then 2 characters and stops on the last NUL, giving 8 + 1 = 9
// characters.
static std::wstring ListText(const wchar_t* list) {
    // A null list gives an empty string, while an empty list (a lone NUL) gives one character, so
    // the two stay distinguishable.
    if (!list)
        return {};
    const wchar_t* p = list;
    while (*p)
        p += wcslen(p) + 1;
    return std::wstring(list, size_t(p - list) + 1);
}

// Dereferences `size`, so the loader must pass one; returning 1 reports success.
template <uint32_t K>
static uint32_t RecCreate(const MapSize* size, uint32_t, uint32_t, MsProgress*, MapRecord*) {
    g_calls.push_back({"create", K, false, {}, size->width, size->height});
    return 1;
}
template <uint32_t K>
static void RecDestroy(uint32_t, MapRecord*) {
    g_calls.push_back({"destroy", K, false, {}, 0, 0});
}
// Fails only for `g_failKind`, which lets a test stop the load at a chosen kind.
template <uint32_t K>
static uint32_t RecImport(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t, const uint8_t* data,
                          const wchar_t* dependencies, MsProgress*, MapRecord*) {
    g_calls.push_back({"import", K, data != nullptr, ListText(dependencies), 0, 0});
    return K == g_failKind ? 0 : 1;
}
// Appends `g_bloatWrites` to `out` on success; on failure it appends nothing.
template <uint32_t K>
static uint32_t RecBloat(uint32_t, uint32_t, uint32_t, const uint8_t* data, const wchar_t* dependencies,
                         MapBloatState*, MsProgress*, Array<uint8_t>* out) {
    g_calls.push_back({"bloat", K, data != nullptr, ListText(dependencies), 0, 0});
    if (K == g_failKind)
        return 0;
    out->AddRange(reinterpret_cast<const uint8_t*>(g_bloatWrites.data()), uint32_t(g_bloatWrites.size()));
    return 1;
}

// One table per kind. Each is named "Rec", which is why the log lines for recorded kinds read 'Rec
// Bloated Data' and the like.
template <uint32_t K>
static const MapChunkKindOps kRecorded = {RecCreate<K>, RecDestroy<K>, RecImport<K>, RecBloat<K>, L"Rec"};

class MapDataTest : public LiveCheckedTest {
protected:
    MsProgress progress;
    // The kinds whose operations a test replaced; `TearDown` passes null for each of them.
    std::vector<uint32_t> replaced;

    // The globals outlive each test, so they are reset here before each test runs.
    void SetUp() override {
        LiveCheckedTest::SetUp();
        g_calls.clear();
        g_failKind = ~0u;
        g_bloatWrites.clear();
        // No callback is set, so this progress only tracks its value and stack.
        MsProgressInit(&progress, nullptr, nullptr);
    }
    void TearDown() override {
        // Runs before the base teardown, so the kind table is reset before the live-object check.
        for (uint32_t kind : replaced)
            MapTestSetKindOps(kind, nullptr);
        LiveCheckedTest::TearDown();
    }
    // Must be called before `Load` for the replacement to take effect, and only once per kind,
    // since each call pushes another entry to undo.
    template <uint32_t K>
    void Record() {
        MapTestSetKindOps(K, &kRecorded<K>);
        replaced.push_back(K);
    }
    // Loads with context 0 (the client list). The name appears in every log line, as in 'Map
    // 't.map' …'.
    MapRecord* Load(const std::string& file, const wchar_t* name = L"t.map") {
        return MapFileLoad(0, name, 0, uint32_t(file.size()), reinterpret_cast<const uint8_t*>(file.data()),
                           &progress);
    }
    // Gives the kinds of the calls named `op`, as decimal strings in call order, so whole
    // sequences can be compared at once.
    std::vector<std::string> Ops(const char* op) {
        std::vector<std::string> out;
        for (const auto& c : g_calls)
            if (c.op == op)
                out.push_back(std::to_string(c.kind));
        return out;
    }
};

// The suite's graphics objects are all gone when each test ends.
using MapChunk = LiveCheckedTest;

// The form sits in bits 28 and up and the kind in the low bits. For example, kind 2 in form 2
// gives 2 << 28 | 2 = 0x20000002; a dependency list sets bit 24 as well, giving 0x21000002.
TEST_F(MapChunk, IdsPutTheFormInTheTopBits) {
    EXPECT_EQ(0x20000002u, MapChunkId(kMapKindTerrain, kMapFormBloated));
    EXPECT_EQ(0x21000002u, MapChunkIdDependencies(kMapKindTerrain, kMapFormBloated));
    EXPECT_EQ(0x1000000Cu, MapChunkId(kMapKindParams, kMapFormStripped));
    EXPECT_EQ(0x00000016u, MapChunkId(kMapKindPathEngine, kMapFormRaw));
}

TEST_F(MapChunk, KindTableNamesEveryKind) {
    static const wchar_t* const kNames[] = {
        L"Header", L"Editor (old)", L"Terrain", L"Zones", L"Props", L"Obsolete (1)", L"Water", L"Mission",
        L"Path", L"Environment", L"Locations", L"Obsolete (2)", L"Map Parameters", L"Editor", L"Collision",
        L"Light", L"Shore", L"Sight", L"Sound", L"CubeMap", L"VisData", L"Occluders", L"PathEngine",
    };
    // The table needs exactly one name per kind, indexed by kind number.
    ASSERT_EQ(std::size(kNames), size_t(kMapKindCount));
    for (uint32_t kind = 0; kind < kMapKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_STREQ(kNames[kind], MapGetKindOps(kind)->name);
    }
    // The kinds that are never loaded have no operations at all.
    for (uint32_t kind : {1u, 5u, 11u, 13u}) {
        SCOPED_TRACE(kind);
        const MapChunkKindOps* ops = MapGetKindOps(kind);
        EXPECT_FALSE(ops->create || ops->destroy || ops->import || ops->bloat);
    }
    // The header can be imported but not created, so a file without one fails to load.
    EXPECT_FALSE(MapGetKindOps(kMapKindHeader)->create);
    EXPECT_TRUE(MapGetKindOps(kMapKindHeader)->import);
    EXPECT_STREQ(L"Stripped", MapGetFormName(1));
}

// Each context lists kinds in the order they are visited. Destruction runs in the reverse order,
// and progress advances one entry at a time.
TEST_F(MapChunk, ContextsListTheirKindsInLoadOrder) {
    static const struct {
        uint32_t context;
        std::vector<uint32_t> kinds;
        // Context 2 flags kinds 4 and 2, so its expected set is 1 << 4 | 1 << 2 = 0x14.
        uint32_t flagged;  // kinds with flag bit 0, as a bit set
        uint32_t form;
        uint32_t type;
    } kCases[] = {
        {0, {0, 12, 4, 3, 14, 19, 2, 7, 6, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22}, 0, 2, 3},
        {1, {0, 12, 1, 4, 3, 14, 19, 2, 7, 6, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22, 13}, 0, 0, 1},
        {2, {0, 12, 4, 2, 7, 8, 10, 17, 22}, 1u << 4 | 1u << 2, 2, 1},
        {3, {0, 12, 1, 4, 3, 14, 19, 2, 7, 6, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22, 13}, 0, 2, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.context);
        const MapContextDef* def = MapGetContext(c.context);
        ASSERT_EQ(c.kinds.size(), def->count);
        uint32_t flagged = 0;
        for (uint32_t i = 0; i < def->count; ++i) {
            EXPECT_EQ(c.kinds[i], def->entries[i].kind);
            if (def->entries[i].flags & 1)
                flagged |= 1u << def->entries[i].kind;
        }
        EXPECT_EQ(c.flagged, flagged);
        EXPECT_EQ(c.form, def->form);
        EXPECT_EQ(c.type, def->containerType);
    }
}

// Dropping the first chunk removes the header. The log names it by kind name, form name and
// "Data".
TEST_F(MapDataTest, MissingHeaderIsReportedByName) {
    LogWatch log;
    MapFileWriter file = MapMinimalClientFile();
    file.chunks.erase(file.chunks.begin());
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    EXPECT_EQ(1, log.Count(L"Map 't.map' missing chunk 'Header Bloated Data'"));
}

TEST_F(MapDataTest, HeaderMustBeVersionThree) {
    LogWatch log;
    MapFileWriter file = MapMinimalClientFile();
    file.chunks[0].bytes = MapHeaderChunk(4);
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    EXPECT_EQ(1, log.Count(L"Map incorrect header version (found 4, expected 3)"));
    EXPECT_EQ(1, log.Count(L"Map 't.map' corrupt chunk 'Header Bloated Data'"));

    // A header with a different second field, and one cut to 7 bytes, are both rejected as
    // corrupt.
    file.chunks[0].bytes = MapHeaderChunk(3, 0x39871125);
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    file.chunks[0].bytes = MapHeaderChunk().substr(0, 7);
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    // `log` has been watching since the first load, so the three corrupt headers add up to 3.
    EXPECT_EQ(3, log.Count(L"corrupt chunk 'Header Bloated Data'"));
}

TEST_F(MapDataTest, ContainerTypeMustBeOneOrThree) {
    for (uint32_t type : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(type);
        LogWatch log;
        MapRecord* map = Load(MapMinimalClientFile(type).Bytes());
        // Only types 1 and 3 load; each rejected type logs exactly one line.
        EXPECT_EQ(type == 1 || type == 3, map != nullptr);
        EXPECT_EQ(type == 1 || type == 3 ? 0 : 1, log.Count(L"Map 't.map' is not a valid riff type"));
        if (map)
            MapDestroy(map);
    }
}

// Context 0 visits water (6), then shore (16), then sound (18). A kind with only a list is
// imported with null data, and a kind with an empty list and no data is created.
TEST_F(MapDataTest, DependenciesAloneAreImportedWithoutData) {
    Record<kMapKindWater>();
    Record<kMapKindShore>();
    Record<kMapKindSound>();
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(kMapKindWater, 2, true), MapDependenciesChunk({L"w.dds", L"x"}));
    // A list that parses empty, and no data: the kind is created.
    file.Add(MapTestId(kMapKindShore, 2, true), MapDependenciesChunk({}));
    MapRecord* map = Load(file.Bytes());
    ASSERT_TRUE(map);
    ASSERT_EQ(3u, g_calls.size());
    EXPECT_EQ("import", g_calls[0].op);
    EXPECT_EQ(uint32_t(kMapKindWater), g_calls[0].kind);
    EXPECT_FALSE(g_calls[0].data);
    EXPECT_EQ(std::wstring(L"w.dds\0x\0\0", 9), g_calls[0].dependencies);
    EXPECT_EQ("create", g_calls[1].op);
    EXPECT_EQ(uint32_t(kMapKindShore), g_calls[1].kind);
    // Neither chunk: created, with the rectangle's size.
    EXPECT_EQ("create", g_calls[2].op);
    EXPECT_EQ(uint32_t(kMapKindSound), g_calls[2].kind);
    EXPECT_EQ(6144.0f, g_calls[2].width);
    EXPECT_EQ(6144.0f, g_calls[2].height);
    MapDestroy(map);
    // The three kinds are destroyed in reverse load order.
    EXPECT_EQ((std::vector<std::string>{"18", "16", "6"}), Ops("destroy"));
}

TEST_F(MapDataTest, DataChunkIsImportedWithItsList) {
    Record<kMapKindProps>();
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(kMapKindProps, 2), "props").Add(MapTestId(kMapKindProps, 2, true),
                                                      MapDependenciesChunk({L"a.mdl"}, 0x76981124));
    MapRecord* map = Load(file.Bytes());
    ASSERT_TRUE(map);
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_TRUE(g_calls[0].data);
    EXPECT_EQ(std::wstring(L"a.mdl\0\0", 7), g_calls[0].dependencies);
    MapDestroy(map);
}

TEST_F(MapDataTest, CorruptDependenciesFailTheKind) {
    LogWatch log;
    MapFileWriter file = MapMinimalClientFile();
    // A list with a different signature fails the load, and the log names the dependency chunk.
    file.Add(MapTestId(kMapKindProps, 2, true), MapDependenciesChunk({L"a"}, 0x1234));
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    EXPECT_EQ(1, log.Count(L"Map 't.map' corrupt chunk 'Props Bloated Dependencies'"));
}

// The segment runs from x = 0 to x = 40 and crosses the box spanning x = 10 to 20, so the query on
// the loaded sight context reports a hit.
TEST_F(MapDataTest, TheSightChunkIsReadAndAMalformedOneFailsTheLoad) {
    StTestChunk sight;
    sight.groups = {{StTestBox(8, {10, -5, -5}, {20, 5, 5})}};
    sight.blockers = {{0}};
    sight.nodes = {{}};
    sight.nodes[0].blockers = {0};
    const std::vector<uint8_t> bytes = sight.Bytes();
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(kMapKindSight, 2), std::string(bytes.begin(), bytes.end()));
    MapRecord* map = Load(file.Bytes());
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->sight);
    const float a[3] = {0, 0, 0}, b[3] = {40, 0, 0};
    float fraction = 7;
    EXPECT_TRUE(StQuerySegment(static_cast<StContext*>(map->sight), a, b, 0, &fraction, 0));
    MapDestroy(map);

    MapFileWriter broken = MapMinimalClientFile();
    // Bytes that do not parse as sight data make the whole load fail, not just the sight kind.
    broken.Add(MapTestId(kMapKindSight, 2), "not sight data");
    LogWatch log;
    EXPECT_EQ(nullptr, Load(broken.Bytes()));
    EXPECT_EQ(1, log.Count(L"Map 't.map' corrupt chunk 'Sight Bloated Data'"));
}

TEST_F(MapDataTest, WithoutMapParametersTheRectangleStaysEmpty) {
    Record<kMapKindProps>();
    // The container holds only a header, with no map-parameters chunk, so the rectangle stays all
    // zero.
    MapFileWriter file(3);
    file.Add(MapTestId(0, 2), MapHeaderChunk());
    MapRecord* map = Load(file.Bytes());
    ASSERT_TRUE(map);
    for (float v : map->params.rect)
        EXPECT_EQ(0.0f, v);
    ASSERT_EQ(1u, g_calls.size());
    // A create with no parameters gets a 0 by 0 size.
    EXPECT_EQ(0.0f, g_calls[0].width);
    EXPECT_EQ(0.0f, g_calls[0].height);
    MapDestroy(map);
}

TEST_F(MapDataTest, FailureDestroysTheKindsBeforeItLastFirst) {
    // Client order: 0, 12, 4, 3, 14, 19, 2, ... Kind 19 fails as the sixth.
    Record<kMapKindProps>();
    Record<kMapKindZones>();
    Record<kMapKindCollision>();
    Record<kMapKindCubeMap>();
    Record<kMapKindTerrain>();
    // Kinds 4, 3 and 14 have no chunks and are created. The import of 19 then fails, and terrain
    // (2) comes after it, so terrain is never reached.
    g_failKind = kMapKindCubeMap;
    LogWatch log;
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(kMapKindCubeMap, 2), "cube");
    EXPECT_EQ(nullptr, Load(file.Bytes()));
    // Only the kinds already created are destroyed, newest first.
    EXPECT_EQ((std::vector<std::string>{"14", "3", "4"}), Ops("destroy"));
    EXPECT_TRUE(Ops("create") == (std::vector<std::string>{"4", "3", "14"}));
    EXPECT_EQ(1, log.Count(L"Map 't.map' corrupt chunk 'Rec Bloated Data'"));
    // The failing kind's share stays on top: the sixth nineteenth.
    ASSERT_EQ(2u, progress.stack.Count());
    // Context 0 has 19 kinds, and the sixth owns the range from 5/19 to 6/19. That range is still
    // pushed after the failure.
    EXPECT_NEAR(5.0 / 19, progress.stack.Last().low, 1e-6);
    EXPECT_NEAR(6.0 / 19, progress.stack.Last().high, 1e-6);
}

static std::vector<float> g_reported;
// Records every value the progress reports; the code is expected to be 0.
static void OnProgress(uint32_t code, void*, float current) {
    EXPECT_EQ(0u, code);
    g_reported.push_back(current);
}

TEST_F(MapDataTest, ProgressRisesByOneNineteenthOfTheRangePerKind) {
    Record<kMapKindTerrain>();  // the chunk below is no terrain
    MapFileWriter file = MapMinimalClientFile();
    // The report count does not depend on the chunk's size: each kind counts once.
    file.Add(MapTestId(kMapKindTerrain, 2), std::string(100000, 't'));  // size does not count
    for (float range : {1.0f, 0.5f}) {
        SCOPED_TRACE(range);
        g_reported.clear();
        MsProgressInit(&progress, OnProgress, nullptr);
        // Pushing a range scales the reports. With 0.5, the third report is 0.5 × 3 / 19 ≈ 0.0789.
        MsProgressPush(&progress, range);
        MapRecord* map = Load(file.Bytes());
        ASSERT_TRUE(map);
        // One report per kind in context 0.
        ASSERT_EQ(19u, g_reported.size());
        for (uint32_t i = 0; i < 19; ++i)
            EXPECT_NEAR(range * float(i + 1) / 19, g_reported[i], 1e-6);
        EXPECT_EQ(2u, progress.stack.Count());
        MapDestroy(map);
    }
}

TEST_F(MapDataTest, DefaultMapCreatesEveryKindInOrder) {
    Record<kMapKindProps>();
    Record<kMapKindWater>();
    MapSize size = {6144, 6144};
    // With no file, every kind is created. Recorded props (4) precedes water (6), as in the client
    // order.
    MapRecord* map = MapCreateDefault(0, &size, &progress);
    ASSERT_TRUE(map);
    EXPECT_EQ((std::vector<std::string>{"4", "6"}), Ops("create"));
    // The rectangle is centred on the origin: half of 6144 is 3072 on each side.
    EXPECT_EQ(-3072.0f, map->params.rect[0]);
    EXPECT_EQ(3072.0f, map->params.rect[3]);
    EXPECT_EQ(1u, MapMissionGetCount(&map->mission, 2));
    EXPECT_EQ(-7000.0f, map->mission.start[2]);
    // The default map runs the progress all the way to 1.
    EXPECT_NEAR(1.0, progress.current, 1e-6);
    MapDestroy(map);
    EXPECT_EQ((std::vector<std::string>{"6", "4"}), Ops("destroy"));
}

static std::string ChunkOf(const std::string& file, uint32_t id) {
    HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
    uint32_t size = 0;
    const void* bytes = RiffFindChunk(riff, id, &size);
    std::string out = bytes ? std::string(static_cast<const char*>(bytes), size) : "<none>";
    if (bytes)
        RiffReleaseChunk(riff, id);
    HandleClose(riff);
    return out;
}

// A shipped map: Stripped chunks in a container of type 1.
static MapFileWriter ShippedFile() {
    static const float rect[4] = {-3072, -3072, 6144, 3072};
    static const uint32_t guid[4] = {9, 8, 7, 6};
    static const float start[3] = {1, 2, 3};
    static const float dir[3] = {1, 0, 0};
    // Container type 1 holds Stripped chunks (form 1). These are the kinds bloating converts to
    // form 2 in a type-3 container.
    MapFileWriter file(1);
    file.Add(MapTestId(0, 1), MapHeaderChunk())
        .Add(MapTestId(12, 1), MapParamsChunk(rect, 3u << 24, guid))
        .Add(MapTestId(7, 1), MapMissionChunk(start, dir, {{1, 2, 3, 4}}, {}, {}))
        .Add(MapTestId(6, 1, true), MapDependenciesChunk({L"water.dds"}, 0x76981124));
    return file;
}

// With no recorded kinds, chunks 0, 12 and 7 are copied byte for byte under their Bloated ids. The
// water list is rewritten, and no water data chunk appears.
TEST_F(MapDataTest, BloatCopiesWhatNoModuleConvertsAndLoads) {
    std::string shipped = ShippedFile().Bytes();
    Array<uint8_t> out;
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, nullptr, nullptr));
    std::string bloated(reinterpret_cast<const char*>(out.Data()), out.Count());
    EXPECT_EQ(3u, RiffIdentify(out.Count(), out.Data()));
    for (uint32_t kind : {0u, 12u, 7u}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(ChunkOf(shipped, MapTestId(kind, 1)), ChunkOf(bloated, MapTestId(kind, 2)));
    }
    // The list is written anew, with the current signature.
    EXPECT_EQ(MapDependenciesChunk({L"water.dds"}), ChunkOf(bloated, MapTestId(6, 2, true)));
    EXPECT_EQ("<none>", ChunkOf(bloated, MapTestId(6, 2)));
    EXPECT_NEAR(1.0, progress.current, 1e-6);

    // The bloated output loads, and it keeps the shipped rectangle and mission.
    MapRecord* map = Load(bloated, L"s.map");
    ASSERT_TRUE(map);
    EXPECT_EQ(6144.0f, map->params.rect[2]);
    EXPECT_EQ(1u, MapMissionGetCount(&map->mission, 0));
    EXPECT_EQ(1.0f, map->mission.start[0]);
    MapDestroy(map);
}

TEST_F(MapDataTest, BloatKeepsWhatAModuleWrites) {
    Record<kMapKindProps>();
    g_bloatWrites = "converted";
    MapFileWriter file = ShippedFile();
    // A Stripped props chunk is given to the recorded bloat, and its output replaces the copy.
    file.Add(MapTestId(kMapKindProps, 1), "stripped props");
    std::string shipped = file.Bytes();
    Array<uint8_t> out;
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, nullptr, nullptr));
    std::string bloated(reinterpret_cast<const char*>(out.Data()), out.Count());
    EXPECT_EQ("converted", ChunkOf(bloated, MapTestId(kMapKindProps, 2)));

    // A bloat that writes nothing leaves the copy.
    g_bloatWrites.clear();
    // The same array is reused, so it is cleared before the second bloat.
    out.Clear();
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, nullptr, nullptr));
    bloated.assign(reinterpret_cast<const char*>(out.Data()), out.Count());
    EXPECT_EQ("stripped props", ChunkOf(bloated, MapTestId(kMapKindProps, 2)));
}

// Upper-cases ASCII letters and truncates the name to capacity − 1 characters plus a NUL. "abcdef"
// with capacity 4 gives "ABC".
static const wchar_t* Upper(const wchar_t* name, uint32_t capacity, wchar_t* out, void*) {
    uint32_t i = 0;
    for (; name[i] && i + 1 < capacity; ++i)
        out[i] = name[i] >= L'a' && name[i] <= L'z' ? wchar_t(name[i] - 32) : name[i];
    out[i] = 0;
    return out;
}

TEST_F(MapDataTest, BloatMapsDependencyNames) {
    std::string shipped = ShippedFile().Bytes();
    Array<uint8_t> out;
    // The name callback is applied to every dependency name before the list is written.
    ASSERT_EQ(1u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, Upper, nullptr));
    std::string bloated(reinterpret_cast<const char*>(out.Data()), out.Count());
    EXPECT_EQ(MapDependenciesChunk({L"WATER.DDS"}), ChunkOf(bloated, MapTestId(6, 2, true)));
}

// Props is the third kind visited, after header and parameters. A corrupt props list stops the
// bloat before the bloat operation is called. A failing bloat stops it after one call. Either way
// the output stays empty.
TEST_F(MapDataTest, StoppingKindLeavesTheRestUnvisited) {
    Record<kMapKindProps>();
    Record<kMapKindZones>();
    static const struct {
        const char* what;
        bool corruptList;
        uint32_t failKind;
        const wchar_t* line;
    } kCases[] = {
        {"list", true, ~0u, L"Map 's.map' corrupt chunk 'Rec Stripped Dependencies'"},
        {"bloat", false, kMapKindProps, L"Map 's.map' corrupt chunk 'Rec Stripped Data'"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        g_failKind = c.failKind;
        // Each case resets the progress, so the pushed share can be checked on its own.
        MsProgressInit(&progress, nullptr, nullptr);
        MapFileWriter file = ShippedFile();
        file.Add(MapTestId(kMapKindProps, 1), "props");
        if (c.corruptList)
            file.Add(MapTestId(kMapKindProps, 1, true), "bad");
        std::string shipped = file.Bytes();
        LogWatch log;
        Array<uint8_t> out;
        EXPECT_EQ(0u, MapFileBloat(L"s.map", uint32_t(shipped.size()),
                                   reinterpret_cast<const uint8_t*>(shipped.data()), 0, 2, &progress, &out, nullptr,
                                   nullptr));
        EXPECT_EQ(0u, out.Count());
        EXPECT_EQ(1, log.Count(c.line));
        EXPECT_TRUE(Ops("bloat") == (c.corruptList ? std::vector<std::string>{} : std::vector<std::string>{"4"}));
        // Props is the third kind: its share stays pushed.
        EXPECT_NEAR(2.0 / 19, progress.stack.Last().low, 1e-6);
    }
}

// Bloating accepts only Stripped containers of type 1, so type 2 is refused with the same log line
// the loader uses.
TEST_F(MapDataTest, BloatRefusesOtherContainers) {
    LogWatch log;
    MapFileWriter file = ShippedFile();
    file.type = 2;
    std::string shipped = file.Bytes();
    Array<uint8_t> out;
    EXPECT_EQ(0u, MapFileBloat(L"s.map", uint32_t(shipped.size()), reinterpret_cast<const uint8_t*>(shipped.data()),
                               0, 2, &progress, &out, nullptr, nullptr));
    EXPECT_EQ(1, log.Count(L"Map 's.map' is not a valid riff type"));
}

TEST(MapDataDeathTest, MisuseAsserts) {
    std::string file = MapMinimalClientFile().Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    // There are only four contexts, 0 to 3, so context 4 trips an assert in MapData.cpp and exits
    // with code 1.
    EXPECT_EXIT(MapFileLoad(4, L"t", 0, uint32_t(file.size()), reinterpret_cast<const uint8_t*>(file.data()),
                            &progress),
                testing::ExitedWithCode(1), "MapData.cpp");
    // Context 3 lists the editor kinds, which have no import.
    EXPECT_EXIT(MapFileLoad(3, L"t", 0, uint32_t(file.size()), reinterpret_cast<const uint8_t*>(file.data()),
                            &progress),
                testing::ExitedWithCode(1), "MapData.cpp");
}
