#include "ArchiveStreamIo.h"
#include "DnApi.h"
#include "FrBroadcast.h"
#include "GcGameTestSupport.h"
#include "ManifestStoreWriter.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsCliTestSupport.h"
#include "Time.h"
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStoreId = 5;
constexpr uint64_t kHour = 36000000000ull;

// A manifest phase buffer: u16 count, u32 first id, then the step bytes.
std::vector<uint8_t> List(uint16_t count, uint32_t first, std::vector<uint8_t> steps) {
    std::vector<uint8_t> out(6);
    memcpy(out.data(), &count, 2);
    memcpy(out.data() + 2, &first, 4);
    out.insert(out.end(), steps.begin(), steps.end());
    return out;
}

// The map client's manifest in a fresh archive, against the game double
// when a test connects. The download system and the composite models are
// a recorder: requests are kept, completion callbacks wait until the test
// runs them, and composite ids come back as id + 0x10000.
class MsCliManifest : public GcGame {
protected:
    struct Request {
        std::vector<uint32_t> ids;
        uint32_t flags;
    };
    static inline std::vector<Request> requests;
    static inline std::vector<std::pair<void (*)(), uint32_t>> waiting;
    static inline std::vector<std::string> calls;
    static inline uint32_t loadingScreen = 0;
    static inline std::vector<std::wstring> lines;
    static inline std::vector<std::vector<uint32_t>> skillBroadcasts;

    static constexpr MsCliManifestCalls kRecorder = {
        [](uint32_t count, const uint32_t* ids, uint32_t flags) { requests.push_back({{ids, ids + count}, flags}); },
        [](void (*function)(), uint32_t list) { waiting.push_back({function, list}); },
        [](void (*function)()) {
            calls.push_back("cancel callback");
            std::erase_if(waiting, [&](const auto& w) { return w.first == function; });
        },
        [] { calls.push_back("cancel pending"); },
        [] { return loadingScreen; },
        [](Array<uint32_t>* files) { files->Add(0xCAFE); },
        [](uint32_t count, const uint32_t* ids, Array<uint32_t>* files) {
            for (uint32_t i = 0; i < count; ++i)
                files->Add(ids[i] + 0x10000);
        },
    };
    static void Collect(int level, const wchar_t* text) {
        if (level == 2)
            lines.push_back(text);
    }
    static void OnSkillFiles(uint32_t, uintptr_t count, uintptr_t ids) {
        const auto* p = reinterpret_cast<const uint32_t*>(ids);
        skillBroadcasts.emplace_back(p, p + count);
    }

    void SetUp() override {
        GcGame::SetUp();
        GameServerDouble::RegisterMissionRows();
        PropSet(kPropSlotMission, MsCliContextCreate());
        requests.clear();
        waiting.clear();
        calls.clear();
        lines.clear();
        skillBroadcasts.clear();
        loadingScreen = 0;
        MsCliSetManifestCalls(&kRecorder);
        FrRegisterBroadcast(OnSkillFiles, kMsCliEventSkillFiles.code);
        LogAddSink(Collect);
    }
    void TearDown() override {
        LogRemoveSink(Collect);
        FrUnregisterBroadcast(OnSkillFiles, kMsCliEventSkillFiles.code);
        MsCliSetManifestCalls(nullptr);
        Stop();
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        GcGame::TearDown();
        requests.clear();
        waiting.clear();
        lines.clear();
    }

    static MsCli::CContext* Context() { return MsCliMainContext(); }
    static void Phase(uint32_t phase) { MsCliOnMsg19D(MsCliRecord(MissionMsg::k19D).U32(1, phase).Data(), nullptr); }
    static void Bytes(const std::vector<uint8_t>& bytes) {
        MsCliOnMsg19B(MsCliRecord(MissionMsg::k19B)
                          .U32(1, uint32_t(bytes.size()))
                          .Bytes(2, bytes.data(), uint32_t(bytes.size()))
                          .Data(),
                      nullptr);
    }
    static void Download(uint32_t kind, uint32_t map, uint32_t version) {
        MsCliOnMsg19C(MsCliRecord(MissionMsg::k19C).U32(1, kind).U32(2, map).U32(3, version).Data(), nullptr);
    }
    // Phase 1 holds files, then the download of kind on map.
    static void Manifest(uint32_t kind, uint32_t map, uint32_t version, const std::vector<uint8_t>& files) {
        Phase(1);
        Bytes(files);
        Download(kind, map, version);
    }
    // 0x1A4 in record form: the repeat count, then per pair the map and
    // the version, each a word, with room for 16 pairs.
    static void Query(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
        std::vector<uint32_t> words(GameMsgRecordSize(MissionMsg::k1A4) / 4);
        words[0] = 0x1A4;
        words[1] = uint32_t(pairs.size());
        for (size_t i = 0; i < pairs.size(); ++i) {
            words[2 + 2 * i] = pairs[i].first;
            words[3 + 2 * i] = pairs[i].second;
        }
        MsCliOnMsg1A4(words.data(), nullptr);
    }
    static void RunCallbacks() {
        auto now = waiting;
        waiting.clear();
        for (const auto& w : now)
            w.first();
    }
    void PutStore(const ManifestStoreWriter& store) { ArchiveStreamPut(kStoreId, 0, store.Bytes()); }
    ManifestStoreWriter SavedStore() {
        ManifestStoreWriter saved;
        EXPECT_TRUE(saved.Parse(ArchiveStreamGet(kStoreId, 0)));
        return saved;
    }
    // Exactly one level-2 line since the last check, naming function.
    void ExpectOneLine(const wchar_t* function) {
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(0u, lines[0].find(function)) << std::string(lines[0].begin(), lines[0].end());
        lines.clear();
    }
    // The game double's messages of one id, as records.
    std::vector<std::vector<uint8_t>> Sent(uint32_t id) {
        std::vector<std::vector<uint8_t>> out;
        for (const AuthMessage& m : game->Messages())
            if (m.id == id)
                out.push_back(m.record);
        return out;
    }
    // The maps whose bits a 0x99 record carries (id, count, 112 bytes).
    static std::vector<uint32_t> BitsOf(const std::vector<uint8_t>& record) {
        std::vector<uint32_t> maps;
        EXPECT_EQ(4u + 4u + 112u, record.size());
        for (uint32_t map = 0; map < 896 && 8 + map / 8 < record.size(); ++map)
            if (record[8 + map / 8] >> (map % 8) & 1)
                maps.push_back(map);
        return maps;
    }
    static uint32_t WordAt(const std::vector<uint8_t>& record, size_t at) {
        uint32_t v = 0;
        memcpy(&v, record.data() + at, 4);
        return v;
    }
};

TEST_F(MsCliManifest, DecodesFileIdLists) {
    static const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool whole;
        std::vector<uint32_t> ids;
    } kCases[] = {
        {"one-byte and u16 steps", List(3, 100, {0, 254, 1, 0}), true, {100, 101, 357}},
        {"largest one-byte step", List(2, 7, {253}), true, {7, 261}},
        {"u32 step", List(2, 7, {255, 0x10, 0, 0, 0}), true, {7, 23}},
        {"count only a hint", List(1, 5, {1, 2}), true, {5, 7, 10}},
        {"count 0 is empty", List(0, 5, {1, 2}), true, {}},
        {"count 0 alone", {0, 0}, true, {}},
        {"a single byte", {3}, false, {}},
        {"header alone", List(9, 40, {}), true, {40}},
        {"cut header", {3, 0, 100, 0, 0}, false, {}},
        {"cut u16 step", List(3, 100, {0, 254, 1}), false, {100, 101}},
        {"cut u32 step", List(3, 100, {255, 1, 0, 0}), false, {100}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Array<uint32_t> out(64);
        EXPECT_EQ(c.whole, MsCliManifestDecode(c.bytes.data(), uint32_t(c.bytes.size()), &out, "Decode()"));
        EXPECT_EQ(c.ids, std::vector<uint32_t>(out.begin(), out.end()));
        if (c.whole)
            EXPECT_TRUE(lines.empty());
        else
            ExpectOneLine(L"Decode()");
        lines.clear();
    }
}

// The store keeps its bits for a day; an older one keeps only the
// versions and is saved again with the age of now. A file that is not a
// store is an empty store.
TEST_F(MsCliManifest, StoreKeepsItsBitsForADay) {
    static const struct {
        const char* name;
        uint64_t ageHours;
        void (*spoil)(ManifestStoreWriter*);
        bool bits;
        bool versions;
    } kCases[] = {
        {"saved 23 hours ago", 23, nullptr, true, true},
        {"saved 25 hours ago", 25, nullptr, false, true},
        {"another map count", 1, [](ManifestStoreWriter* s) { s->mapCount = 876; }, false, false},
        {"short bit set", 1, [](ManifestStoreWriter* s) { s->bitBytes = 111; }, false, false},
        {"another container type", 1, [](ManifestStoreWriter* s) { s->type = 3; }, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ManifestStoreWriter store;
        store.age = TimeGetFileTime() - c.ageHours * kHour;
        store.Set(12, 7);
        store.Set(876, 3);
        if (c.spoil)
            c.spoil(&store);
        PutStore(store);
        MsCliManifestForget();  // the next use reads the file
        EXPECT_EQ(c.bits, MsCliManifestIsValid(12) != 0);
        EXPECT_EQ(c.bits, MsCliManifestIsValid(876) != 0);
        EXPECT_EQ(c.versions, MsCliManifestHasVersion(12, 7) != 0);
        EXPECT_EQ(c.versions, MsCliManifestHasVersion(876, 3) != 0);
        uint64_t before = TimeGetFileTime();
        MsCliManifestSave();
        if (c.bits) {
            // A clean store is not written again.
            EXPECT_EQ(store.Bytes(), ArchiveStreamGet(kStoreId, 0));
            continue;
        }
        ManifestStoreWriter saved = SavedStore();
        EXPECT_FALSE(saved.Valid(12));
        EXPECT_EQ(c.versions ? 7u : 0u, saved.versions[12]);
        EXPECT_EQ(877u, saved.mapCount);
        if (c.versions)  // the age restarts now
            EXPECT_LE(before - kHour, saved.age);
    }
}

// A query of maps the store knows sends the bit set alone; maps it does
// not know are asked for one by one as kind-3 downloads complete, and the
// bit set follows the last.
TEST_F(MsCliManifest, QueryAsksForUnknownMapsOneByOne) {
    ManifestStoreWriter store;
    store.age = TimeGetFileTime() - kHour;
    store.Set(30, 2);
    store.versions[12] = 7;  // known version, bit not yet set
    PutStore(store);
    StartWith();
    Connect();
    Context()->missionMap = 0;

    game->Send({0x1A4, 2, 12, 7, 30, 2});
    ASSERT_TRUE(PumpFor(0x99));
    EXPECT_EQ(0u, Count(0x9A));
    EXPECT_EQ((std::vector<uint32_t>{12, 30}), BitsOf(Sent(0x99)[0]));

    game->Send({0x1A4, 3, 12, 7, 40, 5, 50, 6});
    ASSERT_TRUE(PumpFor(0x9A));
    EXPECT_EQ(1u, Count(0x99));
    EXPECT_EQ(40u, WordAt(Sent(0x9A)[0], 4));

    static const struct {
        uint32_t map, version;
        uint32_t next;  // 0x9A's map, 0 for the bit set
    } kSteps[] = {{40, 5, 50}, {50, 6, 0}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(step.map);
        Manifest(3, step.map, step.version, List(1, 0x5000 + step.map, {}));
        ASSERT_EQ(1u, waiting.size());
        EXPECT_EQ(1u, waiting[0].second);
        RunCallbacks();
        if (step.next) {
            ASSERT_TRUE(PumpFor(0x9A, 2));
            EXPECT_EQ(step.next, WordAt(Sent(0x9A)[1], 4));
        }
    }
    ASSERT_TRUE(PumpFor(0x99, 2));
    EXPECT_EQ((std::vector<uint32_t>{12, 30, 40, 50}), BitsOf(Sent(0x99)[1]));
    EXPECT_EQ(2u, Count(0x9A));
    ManifestStoreWriter saved = SavedStore();
    EXPECT_EQ(5u, saved.versions[40]);
    EXPECT_EQ(6u, saved.versions[50]);
    EXPECT_TRUE(saved.Valid(50));
}

// Each kind asks the download system with its own flags and callback list.
TEST_F(MsCliManifest, KindsRequestWithTheirFlags) {
    static const struct {
        uint32_t kind;
        uint32_t flags;
        bool callsBack;
        uint32_t list;
    } kKinds[] = {
        {0, kDnTrackA | kDnSendNow, true, 2},
        {1, kDnTrackA | kDnUrgent, true, 2},
        {2, kDnTrackA, false, 0},
        {3, kDnTrackA | kDnLowPriority, true, 1},
    };
    Context()->missionMap = 1;
    for (const auto& k : kKinds) {
        SCOPED_TRACE(k.kind);
        requests.clear();
        waiting.clear();
        MsCliManifestReset(Context());
        Phase(0);
        Bytes(List(2, 9, {0}));
        Manifest(k.kind, 20 + k.kind, 4, List(2, 100, {1}));
        ASSERT_EQ(1u, requests.size());
        // Phase 0's composite ids join phase 1's files.
        EXPECT_EQ((std::vector<uint32_t>{100, 102, 0x10009, 0x1000A}), requests[0].ids);
        EXPECT_EQ(k.flags, requests[0].flags);
        ASSERT_EQ(k.callsBack ? 1u : 0u, waiting.size());
        if (k.callsBack)
            EXPECT_EQ(k.list, waiting[0].second);
    }
    EXPECT_TRUE(lines.empty());
}

// A request of a stronger kind cancels the running one; a weaker one is
// dropped; an equal one starts over it without a cancel.
TEST_F(MsCliManifest, StrongerRequestsReplaceWeakerOnes) {
    static const struct {
        const char* name;
        uint32_t running, arriving;
        bool started;
        bool cancelled;
    } kCases[] = {
        {"kind 1 while kind 0 runs", 0, 1, false, false},
        {"kind 0 while kind 1 runs", 1, 0, true, true},
        {"kind 3 while kind 1 runs", 1, 3, false, false},
        {"kind 1 while kind 3 runs", 3, 1, true, true},
        {"kind 2 while kind 0 runs", 0, 2, true, false},
    };
    Context()->missionMap = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MsCliManifestForget();
        requests.clear();
        calls.clear();
        waiting.clear();
        Manifest(c.running, 10, 1, List(1, 500, {}));
        ASSERT_EQ(1u, requests.size());
        Manifest(c.arriving, 11, 2, List(1, 600, {}));
        EXPECT_EQ(c.started ? 2u : 1u, requests.size());
        EXPECT_EQ(c.cancelled ? (std::vector<std::string>{"cancel callback", "cancel pending"})
                              : std::vector<std::string>{},
                  calls);
        EXPECT_EQ(c.started ? 11u : 10u, Context()->manifest.pendingMap);
        EXPECT_EQ(c.started ? c.arriving : c.running, Context()->manifest.kind);
        // A dropped request leaves no phase behind either.
        EXPECT_TRUE(Context()->manifest.phases[1].Empty());
    }
}

// With the loading screen holding the download system, a background
// request (kind 3) is dropped with its phases; the others go on.
TEST_F(MsCliManifest, LoadingScreenDropsBackgroundRequests) {
    Context()->missionMap = 0;
    loadingScreen = 1;
    Manifest(3, 10, 1, List(1, 500, {}));
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(Context()->manifest.phases[1].Empty());
    EXPECT_EQ(4u, Context()->manifest.kind);
    Manifest(1, 10, 1, List(1, 500, {}));
    ASSERT_EQ(1u, requests.size());
}

// A kind-0 download of a town adds the composite models in use; in a
// mission it collects the skill files among its files, and its completion
// stores the version, broadcasts those files and sends 0x8E.
TEST_F(MsCliManifest, KindZeroCompletes) {
    StartWith();
    Connect();
    Context()->missionMap = 0;
    // This one comes over the connection: phase, bytes, download.
    const std::vector<uint8_t> files = List(2, 100, {0});
    game->Send({0x19D, 1});
    game->Send({0x19B, files.size(), reinterpret_cast<uintptr_t>(files.data())});
    game->Send({0x19C, 0, 15, 3});
    ASSERT_TRUE(Pump([] { return !requests.empty(); }));
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 0xCAFE}), requests[0].ids);
    RunCallbacks();
    ASSERT_TRUE(PumpFor(0x8E));
    EXPECT_FALSE(MsCliManifestIsValid(15));  // a town's manifest is not stored
    EXPECT_EQ(kMsCliNoMap, Context()->manifest.pendingMap);

    Context()->missionMap = 1;
    for (uint32_t file : {101u, 300u})
        Context()->skillFiles.Add(file);
    Manifest(0, 16, 8, List(3, 100, {0, 198}));
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 300}), requests[1].ids);
    EXPECT_TRUE(skillBroadcasts.empty());
    RunCallbacks();
    ASSERT_TRUE(PumpFor(0x8E, 2));
    ASSERT_EQ(1u, skillBroadcasts.size());
    EXPECT_EQ((std::vector<uint32_t>{101, 300}), skillBroadcasts[0]);
    EXPECT_TRUE(MsCliManifestHasVersion(16, 8));
    EXPECT_TRUE(MsCliManifestIsValid(16));
    EXPECT_EQ(8u, SavedStore().versions[16]);
    EXPECT_EQ(4u, Context()->manifest.kind);
}

// Bad data from the game server is logged and ignored; what was held
// stays.
TEST_F(MsCliManifest, BadServerDataIsRefused) {
    Context()->missionMap = 0;
    static const struct {
        const char* name;
        void (*act)();
        const wchar_t* function;
    } kCases[] = {
        {"bytes with no phase current", [] { Bytes({1, 2, 3}); }, L"MsCliOnMsg19B()"},
        {"phase 2", [] { Phase(2); }, L"MsCliOnMsg19D(): Invalid manifest phase"},
        {"kind 4", [] { Download(4, 10, 1); }, L"MsCliOnMsg19C()"},
        {"map 877", [] { Download(0, 877, 1); }, L"MsCliOnMsg19C()"},
        {"no map entered", [] {
             Context()->missionMap = 2;
             Download(0, 10, 1);
             Context()->missionMap = 0;
         }, L"MsCliOnMsg19C()"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.act();
        ExpectOneLine(c.function);
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(4u, Context()->manifest.kind);
    }
    // A map past 876 in a query is skipped; the others are handled.
    ManifestStoreWriter store;
    store.age = TimeGetFileTime();
    store.versions[12] = 7;
    PutStore(store);
    Query({{12, 7}, {900, 1}, {13, 2}});
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[0].find(L"MsCliOnMsg1A4(): map 900")) << std::string(lines[0].begin(), lines[0].end());
    EXPECT_NE(std::wstring::npos, lines[1].find(L"MsCliSend9A()"));  // no game connection: map 13 asked for
    lines.clear();
    EXPECT_TRUE(MsCliManifestIsValid(12));

    // A phase that would pass 1 MiB is emptied and no longer current.
    Phase(0);
    std::vector<uint8_t> full(1024, 1);
    for (int i = 0; i < 1024; ++i)
        Bytes(full);
    EXPECT_EQ(1048576u, Context()->manifest.phases[0].Count());
    EXPECT_TRUE(lines.empty());
    Bytes({1});
    ExpectOneLine(L"MsCliOnMsg19B()");
    EXPECT_TRUE(Context()->manifest.phases[0].Empty());
    Bytes({1});
    ExpectOneLine(L"MsCliOnMsg19B()");

    // A phase that ends inside an escaped step downloads what it held.
    Manifest(1, 10, 1, List(3, 100, {0, 255, 1}));
    ExpectOneLine(L"MsCliOnMsg19C()");
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ((std::vector<uint32_t>{100, 101}), requests[0].ids);
}

// A language change sends the new value while in game and makes every
// stored manifest invalid, in game or not; values past 10 do nothing.
TEST_F(MsCliManifest, LanguageChangeInvalidatesTheStore) {
    StartWith();
    Connect();
    static const struct {
        const char* name;
        void (*send)(uint32_t);
        uint32_t value;
        bool inGame;
        uint32_t id;  // sent, 0 none
        bool cleared;
    } kCases[] = {
        {"language in game", MsCliSendLanguage, 3, true, 0x9B, true},
        {"audio language in game", MsCliSendAudioLanguage, 10, true, 0x9C, true},
        {"language out of game", MsCliSendLanguage, 4, false, 0, true},
        {"language 11", MsCliSendLanguage, 11, true, 0, false},
    };
    uint32_t sent = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ManifestStoreWriter store;
        store.age = TimeGetFileTime() - kHour;
        store.Set(12, 7);
        PutStore(store);
        MsCliManifestForget();
        if (c.inGame)
            Context()->stateFlags |= MsCli::kStateInGame;
        else
            Context()->stateFlags &= ~MsCli::kStateInGame;
        uint64_t before = TimeGetFileTime();
        c.send(c.value);
        if (c.id) {
            ++sent;
            ASSERT_TRUE(Pump([&] { return Count(0x9B) + Count(0x9C) == sent; }));
            std::vector<uint8_t> record = Sent(c.id).back();
            EXPECT_EQ(c.value, WordAt(record, 4));
        }
        ManifestStoreWriter saved = SavedStore();
        EXPECT_EQ(!c.cleared, saved.Valid(12));
        EXPECT_EQ(7u, saved.versions[12]);
        if (c.cleared)
            EXPECT_LE(before, saved.age);
    }
    Context()->stateFlags &= ~MsCli::kStateInGame;
    EXPECT_EQ(sent, Count(0x9B) + Count(0x9C));
}

// The game end cancels a running request, saves the store and forgets it
// in memory, so that the next use reads the file again.
TEST_F(MsCliManifest, ForgetCancelsSavesAndClears) {
    Context()->missionMap = 0;
    ManifestStoreWriter store;
    store.age = TimeGetFileTime();
    PutStore(store);
    Query({});  // loads the store
    Manifest(2, 10, 1, List(1, 500, {}));
    ASSERT_EQ(2u, Context()->manifest.kind);
    MsCliManifestForget();
    EXPECT_EQ((std::vector<std::string>{"cancel callback", "cancel pending"}), calls);
    EXPECT_EQ(4u, Context()->manifest.kind);
    EXPECT_EQ(kMsCliNoMap, Context()->manifest.pendingMap);
    // A store written meanwhile is what the next use sees.
    store.Set(44, 9);
    PutStore(store);
    EXPECT_TRUE(MsCliManifestIsValid(44));
}

// The server's named settings: numbers shared with the named values,
// second numbers and texts, names converted to the ANSI code page.
TEST_F(MsCliManifest, ServerSettingsByName) {
    auto number = [](uint32_t id, const std::wstring& name, uint32_t value) {
        if (id == 0x189)
            MsCliOnMsg189(MsCliRecord(MissionMsg::k189).Text(1, name).U32(2, value).Data(), nullptr);
        else
            MsCliOnMsg18B(MsCliRecord(MissionMsg::k18B).Text(1, name).U32(2, value).Data(), nullptr);
    };
    auto text = [](const std::wstring& name, const std::wstring& value) {
        MsCliOnMsg18A(MsCliRecord(MissionMsg::k18A).Text(1, name).Text(2, value).Data(), nullptr);
    };
    const std::wstring longName = std::wstring(126, L'n') + L"\x00e9";  // 127 characters
    number(0x189, L"MsgQueueFlushMs", 40);
    number(0x189, longName, uint32_t(-6));
    number(0x18B, L"MsgQueueFlushMs", 9);
    text(L"Motd", L"first");
    text(L"Motd", L"second");
    EXPECT_EQ(40, MsCliGetSettingNumber(L"MsgQueueFlushMs", 16));
    EXPECT_EQ(40, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    EXPECT_EQ(-6, MsCliGetSettingNumber(longName.c_str(), 0));
    EXPECT_EQ(9, MsCliGetSettingNumber2(L"MsgQueueFlushMs", 0));
    EXPECT_EQ(5, MsCliGetSettingNumber2(L"Motd", 5));
    EXPECT_EQ(16, MsCliGetSettingNumber(L"msgqueueflushms", 16));
    EXPECT_STREQ(L"second", MsCliGetSettingText(L"Motd"));
    EXPECT_EQ(nullptr, MsCliGetSettingText(L"MsgQueueFlushMs"));
    number(0x189, L"MsgQueueFlushMs", 41);
    EXPECT_EQ(41, MsCliGetSettingNumber(L"MsgQueueFlushMs", 16));
    EXPECT_TRUE(lines.empty());
}

}  // namespace
