#include "ArchiveStreamIo.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "EvtApi.h"
#include "ExeTime.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrBroadcast.h"
#include "GcApi.h"
#include "LogLines.h"
#include "MsCli.h"
#include "MsCliTestSupport.h"
#include "MsnRule.h"
#include "MsnTestSupport.h"
#include "Prop.h"
#include "ReconnectFileWriter.h"
#include "TempFolderTest.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <cmath>

constexpr double kPi = 3.14159265358979323846;

TEST(MsCli, NamedValuesLiveInTheContext) {
    void* saved = ExeThreadGetSlots();
    PropContext* context = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(context);
    EXPECT_EQ(16, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    EXPECT_TRUE(MsCliSetNamedValue(L"MsgQueueFlushMs", 40));
    EXPECT_EQ(40, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    EXPECT_TRUE(MsCliSetNamedValue(L"MsgQueueFlushMs", -3));
    EXPECT_EQ(-3, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    EXPECT_EQ(7, MsCliGetNamedValue(L"msgqueueflushms", 7));  // names compare exactly

    // Another context has values of its own.
    PropContext* other = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(other);
    EXPECT_EQ(16, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    ExeThreadSetSlots(context);
    PropContextDestroy(other);
    ExeThreadSetSlots(context);
    EXPECT_EQ(-3, MsCliGetNamedValue(L"MsgQueueFlushMs", 16));
    ExeThreadSetSlots(saved);
    PropContextDestroy(context);
}

// The map state in a property set of its own with a clock that stands
// still; the announcement of a map file is answered by the test (no map
// is loaded) and what it said is kept.
class MsCliState : public MsnTest {
protected:
    static inline std::vector<MsCliAnnounced> announced;
    static inline uintptr_t loadResult = 1;

    static void OnMapFile(uint32_t, uintptr_t wparam, uintptr_t) {
        const auto* e = reinterpret_cast<const MsCliMapFileEvent*>(wparam);
        announced.push_back({e->fileName, e->mapId, e->missionMap, e->x, e->y, e->facing, e->loadFlags});
        *e->result = loadResult;
    }
    void SetUp() override {
        MsnTest::SetUp();
        announced.clear();
        loadResult = 1;
        FrRegisterBroadcast(OnMapFile, kMsCliEventMapFile.code);
    }
    void TearDown() override {
        FrUnregisterBroadcast(OnMapFile, kMsCliEventMapFile.code);
        announced.clear();
        MsnTest::TearDown();
    }
    static void Enter(const MsCliEntry& entry) { MsCliOnMsg1A9(entry.Record().Data(), nullptr); }
    // The connect result that puts the client in game, as the account-server
    // client posts it.
    static void ConnectResult(uint32_t result) {
        struct {
            EvtPostHeader header;
            uint32_t result, a, b;
            uint8_t address[24];
            uint32_t c, d, e;
        } event = {{kGcEvtGameConnect, 0, 48}, result, 0, 0, {}, 0, 0, 0};
        EvtInfo info = {0, kEvtPosted, sizeof event, nullptr, nullptr};
        MsCliOnGameEvent(&info, &event);
    }
};

TEST_F(MsCliState, ContextStartsWithNoMap) {
    EXPECT_EQ(kMsCliNoMap, MsCliGetMapId());
    EXPECT_EQ(kMsCliNoMap, MsCliGetPreviousMapId());
    EXPECT_EQ(2u, MsCliGetMissionMap());
    EXPECT_EQ(2u, MsCliGetPreviousMissionMap());
    EXPECT_EQ(-1, MsCliGetDistrictNumber());
    EXPECT_EQ(18u, MsCliGetDistrictLanguage());
    EXPECT_EQ(0u, MsCliGetStateFlags());
    EXPECT_EQ(0u, MsCliGetConnectionFlags());
    EXPECT_EQ(TimeGetFileTime(), MsCliGetServerTime());
}

// An entry stores the map and, unless its entry flag is set, makes it the
// previous map; the reset keeps the previous map.
TEST_F(MsCliState, EntryFlagLeavesThePreviousMap) {
    MsCliEntry first;
    first.map = 40;
    first.missionMap = 0;
    Enter(first);
    EXPECT_EQ(40u, MsCliGetMapId());
    EXPECT_EQ(40u, MsCliGetPreviousMapId());
    EXPECT_EQ(0u, MsCliGetPreviousMissionMap());
    EXPECT_EQ(0u, MsCliGetMapEntryFlag());
    EXPECT_EQ(3u, MsCliGetPlayerNumber());
    EXPECT_EQ(2, MsCliGetDistrictNumber());
    EXPECT_EQ(4u, MsCliGetDistrictLanguage());

    static const uint32_t kFlags[] = {1, 0x80};
    for (uint32_t flag : kFlags) {
        SCOPED_TRACE(flag);
        MsCliEntry visit;
        visit.map = 41 + flag;
        visit.missionMap = 1;
        visit.entryFlag = flag;
        visit.name = L"Other";
        Enter(visit);
        EXPECT_EQ(41 + flag, MsCliGetMapId());
        EXPECT_EQ(1u, MsCliGetMissionMap());
        EXPECT_EQ(40u, MsCliGetPreviousMapId());
        EXPECT_EQ(0u, MsCliGetPreviousMissionMap());
        EXPECT_EQ(1u, MsCliGetMapEntryFlag());
        wchar_t name[20];
        MsCliGetCharacterName(name);
        EXPECT_EQ(std::wstring(L"Other"), name);
    }
    MsCliReset(reinterpret_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
    EXPECT_EQ(kMsCliNoMap, MsCliGetMapId());
    EXPECT_EQ(0u, MsCliGetMapEntryFlag());
    EXPECT_EQ(40u, MsCliGetPreviousMapId());
    EXPECT_EQ(0u, MsCliGetPreviousMissionMap());
}

// 0x173 sets bits 0x1, 0x4 and 0x8 from its bits 0 to 2 and keeps the
// in-game bit and the entry flag.
TEST_F(MsCliState, MapFlagsKeepInGameAndEntry) {
    ConnectResult(0);
    ASSERT_EQ(1u, MsCliIsInGame());
    MsCliEntry entry;
    entry.entryFlag = 1;
    Enter(entry);
    static const struct {
        uint32_t bits;
        uint32_t state;
    } kCases[] = {
        {7, 0x1F}, {0, 0x12}, {1, 0x13}, {2, 0x16}, {4, 0x1A}, {0xF8, 0x12}, {0, 0x12},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bits);
        MsCliOnMsg173(MsCliRecord(MissionMsg::k173).U32(1, c.bits).Data(), nullptr);
        EXPECT_EQ(c.state, MsCliGetStateFlags());
        EXPECT_EQ((c.state & 4) != 0, MsCliGetMapFlag4() != 0);
        EXPECT_EQ((c.state & 8) != 0, MsCliIsDebugEnabled() != 0);
    }
}

// The facing byte turns into radians at 2π/255 a step.
TEST_F(MsCliState, FacingByteTurnsIntoRadians) {
    static const struct {
        uint32_t byte;
        double radians;
    } kCases[] = {{0, 0}, {1, 2 * kPi / 255}, {64, 64 * 2 * kPi / 255}, {255, 2 * kPi}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.byte);
        announced.clear();
        MsCliEntry entry;
        entry.facing = c.byte;
        Enter(entry);
        ASSERT_EQ(1u, announced.size());
        EXPECT_NEAR(c.radians, announced[0].facing, 1e-5);
        EXPECT_NEAR(c.radians, MsCliFacingToRadians(c.byte), 1e-5);
    }
}

// The announcement names the map file and carries the entry's values.
TEST_F(MsCliState, EntryAnnouncesTheMapFile) {
    MsCliEntry entry;
    entry.fileId = 0x10203;
    entry.map = 77;
    entry.missionMap = 1;
    entry.loadFlags = 5;
    Enter(entry);
    ASSERT_EQ(1u, announced.size());
    wchar_t name[4];
    FileIdToName(0x10203, name);
    EXPECT_EQ(std::wstring(name), announced[0].fileName);
    EXPECT_EQ(77u, announced[0].mapId);
    EXPECT_EQ(1u, announced[0].missionMap);
    EXPECT_EQ(100.5f, announced[0].x);
    EXPECT_EQ(-25.25f, announced[0].y);
    EXPECT_EQ(5u, announced[0].loadFlags);
}

// The server's clock goes on at the local clock's pace from the time sent.
TEST_F(MsCliState, ServerTimeGoesOnFromTheEntry) {
    static const int64_t kOffsets[] = {0, 36000000000ll, -7200000000ll};
    for (int64_t offset : kOffsets) {
        SCOPED_TRACE(offset);
        uint64_t sent = TimeGetFileTime() + uint64_t(offset);
        MsCliEntry entry;
        entry.serverTime = sent;
        Enter(entry);
        EXPECT_EQ(sent, MsCliGetServerTime());
        TimeOverrideAdvance(1500);
        EXPECT_EQ(sent + 15000000ull, MsCliGetServerTime());
    }
    // A map file change sets the clock as well.
    uint64_t sent = TimeGetFileTime() + 12345;
    MsCliOnMsg19A(MsCliRecord(MissionMsg::k19A).U32(1, 0x20000).U64(6, sent).Data(), nullptr);
    TimeOverrideAdvance(20);
    EXPECT_EQ(sent + 200000ull, MsCliGetServerTime());
}

// Masks set by the server hold until the reset; the next read then
// computes them from the account's current bits.
TEST_F(MsCliState, ChapterMasksFromTheServerUntilReset) {
    MsCliOnMsg181(MsCliRecord(MissionMsg::k181).U32(1, 0x21).U32(2, 0x06).U32(3, 0x08).U32(4, 0x10).Data(),
                  nullptr);
    EXPECT_EQ(0x29u, MsCliGetChapterMask());
    EXPECT_EQ(0x21u, MsCliGetChapterMaskPlain());
    EXPECT_EQ(0x06u, MsCliGetChapterMask2());
    MsCliResetChapterMasks();
    uint32_t masks[4];
    MsnChapterMasks(GcGetAccountContentBits(1), GcGetAccountFeatureBits(1), masks);
    EXPECT_EQ(masks[0] | masks[2], MsCliGetChapterMask());
    EXPECT_EQ(masks[0], MsCliGetChapterMaskPlain());
    EXPECT_EQ(masks[1], MsCliGetChapterMask2());
}

// The names the server and the user interface set are bounded to their
// fields.
TEST_F(MsCliState, NamesAreBoundedToTheirFields) {
    MsCliSetCharacterName(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    wchar_t name[20];
    MsCliGetCharacterName(name);
    EXPECT_EQ(std::wstring(L"ABCDEFGHIJKLMNOPQRS"), name);
    std::wstring longer(70, L'x');
    MsCliSetText64(longer.c_str());
    wchar_t text[64];
    MsCliGetText64(text);
    EXPECT_EQ(std::wstring(63, L'x'), text);
    MsCliOnMsg182(MsCliRecord(MissionMsg::k182).Text(1, L"Server Name").Data(), nullptr);
    MsCliGetCharacterName(name);
    EXPECT_EQ(std::wstring(L"Server Name"), name);
}

// The map kind rules need the map's row: a map of type 3 has no district
// region outside a town, so the server's redirect to it is refused with a
// line, and so is one to a map the table does not hold.
TEST_F(MsCliState, RedirectToAMapWithoutADistrictIsRefused) {
    std::vector<ConstMission::CMap> rows(6);
    rows[3].type = 3;
    rows[4].type = 4;
    rows[5].type = 14;
    ConstTableSwap<ConstMission::CMap> maps(ConstMissionTable(), rows);
    EXPECT_EQ(17u, MsCliGetDistrictForMap(3, 0));
    EXPECT_EQ(2u, MsCliGetDistrictForMap(4, 0));
    EXPECT_EQ(1u, MsCliGetDistrictForMap(5, 1));
    EXPECT_EQ(1u, MsCliIsTownMap(5));
    EXPECT_EQ(0u, MsCliIsTownMap(4));
    static const struct {
        uint32_t map;
        const wchar_t* line;
    } kCases[] = {{3, L"OnErrorRedirect: ms3 mp0"}, {700, L"OnErrorRedirect: ms700 mp0"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.map);
        lines.clear();
        EXPECT_EQ(1u, MsCliOnMsg196(MsCliRecord(MissionMsg::k196).U32(1, c.map).Data(), nullptr));
        ExpectOneLine(c.line);
        EXPECT_EQ(0u, MsCliIsTravelPending());
        EXPECT_EQ(0u, MsCliGetConnectionFlags());
    }
}

// Only the user interface calls RedirectMission directly: a region that no
// district has is its bug.
TEST(MsCliDeathTest, RedirectWithARegionBeyondTheDistricts) {
    EXPECT_EXIT(RedirectMission(17, 3, -3, 0, 0), testing::ExitedWithCode(1), "MsCliGame.cpp");
}

// A second successful connect result without the end of the first game
// is the client's own confusion.
TEST(MsCliDeathTest, SecondConnectWhileInGame) {
    auto twice = [] {
        ExeThreadSetSlots(PropContextCreate(kPropInteractive));
        struct {
            EvtPostHeader header;
            uint32_t words[11];
        } event = {{30, 0, 44}, {}};
        EvtInfo info = {0, kEvtPosted, sizeof event, nullptr, nullptr};
        MsCliOnGameEvent(&info, &event);
        MsCliOnGameEvent(&info, &event);
    };
    EXPECT_EXIT(twice(), testing::ExitedWithCode(1), "MsCliGame.cpp");
}

// The reconnect file in a scratch archive, read on a clock that stands
// still.
class MsCliReconnectFile : public TempFolderTest {
protected:
    HArchive archive = nullptr;
    PropContext* props = nullptr;
    static constexpr uint8_t kCharacter[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    MsCliReconnectFile() : TempFolderTest(L"MsCliReconnectFile") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TimeUseContextClock();
        TimeOverrideSet(1000, 126227808000000000ull + 7 * 600000000ull + 123);
    }
    void TearDown() override {
        TimeUseRealClock();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        if (archive)
            CloseFileAndWait(archive);
        TempFolderTest::TearDown();
    }
    std::wstring Path(const wchar_t* name) const { return dir + name; }
    static ReconnectFileWriter File(int32_t ageMinutes) {
        ReconnectFileWriter f;
        f.serverKey = 0x51;
        f.mapId = 12;
        for (uint8_t i = 0; i < 24; ++i)
            f.address[i] = uint8_t(0xA0 + i);
        memcpy(f.characterId, kCharacter, 16);
        f.minutes = TimeGetMinutes() - uint32_t(ageMinutes);
        return f;
    }
};

TEST_F(MsCliReconnectFile, ValidForTenMinutesOfThisBuild) {
    static const uint8_t kOther[16] = {9};
    static const struct {
        const char* name;
        int32_t age;
        void (*change)(ReconnectFileWriter*);
        bool truncate;
        bool valid;
    } kCases[] = {
        {"written now", 0, nullptr, false, true},
        {"10 minutes ago", 10, nullptr, false, true},
        {"11 minutes ago", 11, nullptr, false, false},
        {"a minute ahead of the clock", -1, nullptr, false, false},
        {"another build", 0, [](ReconnectFileWriter* f) { f->build = 36881; }, false, false},
        {"version 2", 0, [](ReconnectFileWriter* f) { f->version = 2; }, false, false},
        {"damaged", 0, [](ReconnectFileWriter* f) { f->breakCrc = true; }, false, false},
        {"72 bytes", 0, nullptr, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ReconnectFileWriter f = File(c.age);
        if (c.change)
            c.change(&f);
        std::string bytes = f.Bytes();
        if (c.truncate)
            bytes.resize(72);
        ArchiveStreamPut(kMsCliReconnectFileId, 0, bytes);
        EXPECT_EQ(c.valid, MsCliIsReconnectFileFor(kCharacter) != 0);
        EXPECT_EQ(0u, MsCliIsReconnectFileFor(kOther));
        uint8_t address[24];
        memset(address, 0xFF, 24);
        MsCliReadReconnectAddress(address);
        uint8_t expected[24] = {};
        if (c.valid)
            memcpy(expected, f.address, 24);
        EXPECT_EQ(0, memcmp(expected, address, 24));
    }
    MsCliDeleteReconnectFile();
    EXPECT_EQ("<none>", ArchiveStreamGet(kMsCliReconnectFileId, 0));
    EXPECT_EQ(0u, MsCliIsReconnectFileFor(kCharacter));
    EXPECT_EQ(0u, MsCliReconnectFromFile());
}

// The own character's name is shown as a plain text argument: a name from
// the map entry (0x1A9) or from 0x182 that holds a character below U+000A is
// refused with a line and the name held stays; the rest of the entry is
// taken.
TEST_F(MsCliState, OwnNamesATextArgumentCannotCarryAreRefused) {
    static const struct {
        const char* what;
        std::wstring name;
    } kCases[] = {
        {"U+0001 inside", std::wstring(L"Ke") + wchar_t(1) + L"strel"},
        {"U+0009 first", std::wstring(1, wchar_t(9)) + L"Kestrel"},
        {"U+0007 last", std::wstring(L"Kestrel") + wchar_t(7)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        MsCliSetCharacterName(L"Mira");
        LogLines log;
        MsCliEntry entry;
        entry.map = 41;
        entry.name = c.name;
        Enter(entry);
        EXPECT_EQ(1, log.Count(L"MsCliOnMsg1A9(): the character's name holds a character below U+000A", 2));
        EXPECT_EQ(41u, MsCliGetMapId());
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(41u, announced.back().mapId);
        wchar_t name[20];
        MsCliGetCharacterName(name);
        EXPECT_STREQ(L"Mira", name);
        MsCliOnMsg182(MsCliRecord(MissionMsg::k182).Text(1, c.name).Data(), nullptr);
        EXPECT_EQ(1, log.Count(L"MsCliOnMsg182(): the character's name holds a character below U+000A", 2));
        MsCliGetCharacterName(name);
        EXPECT_STREQ(L"Mira", name);
    }
    // U+000A itself is the first character the argument carries.
    const std::wstring lowest = std::wstring(L"Ke") + wchar_t(10) + L"strel";
    MsCliOnMsg182(MsCliRecord(MissionMsg::k182).Text(1, lowest).Data(), nullptr);
    wchar_t name[20];
    MsCliGetCharacterName(name);
    EXPECT_EQ(lowest, name);
}

// A map id past the map table, from either entry message, is kept as no map
// and logged; the rest of the entry is taken.
TEST_F(MsCliState, MapIdsPastTheTableAreNoMap) {
    std::vector<ConstMission::CMap> rows(60);
    ConstTableSwap missions(ConstMissionTable(), rows);
    LogLines log;
    MsCliEntry entry;
    entry.map = 60;
    Enter(entry);
    EXPECT_EQ(kMsCliNoMap, MsCliGetMapId());
    EXPECT_EQ(3u, MsCliGetPlayerNumber());
    EXPECT_EQ(1, log.Count(L"MsCliOnMsg1A9(): map id 60 is past the map table", 2));
    entry.map = 59;
    Enter(entry);
    EXPECT_EQ(59u, MsCliGetMapId());
    MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, 3).U32(2, 0xFFFFFFFFu).Data(), nullptr);
    EXPECT_EQ(kMsCliNoMap, MsCliGetMapId());
    EXPECT_EQ(1, log.Count(L"MsCliOnMsg19E(): map id 4294967295 is past the map table", 2));
}

// The map kind of either entry message is an outpost (0) or an instance (1);
// any other byte is kept as none and logged, the rest of the entry taken.
TEST_F(MsCliState, MapKindsOtherThanOutpostOrInstanceAreNone) {
    LogLines log;
    MsCliEntry entry;
    for (uint32_t kind : {0u, 1u}) {
        entry.missionMap = kind;
        Enter(entry);
        EXPECT_EQ(kind, MsCliGetMissionMap());
    }
    for (uint32_t kind : {2u, 3u, 255u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(kind);
        entry.missionMap = kind;
        Enter(entry);
        EXPECT_EQ(kMsCliNoMissionMap, MsCliGetMissionMap());
        EXPECT_EQ(40u, MsCliGetMapId());
        EXPECT_EQ(1, log.Count((L"MsCliOnMsg1A9(): map kind " + std::to_wstring(kind) +
                                L" is neither an outpost nor an instance").c_str(), 2));
        MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, 3).U32(2, 40).U32(3, kind).Data(), nullptr);
        EXPECT_EQ(kMsCliNoMissionMap, MsCliGetMissionMap());
        EXPECT_EQ(1, log.Count((L"MsCliOnMsg19E(): map kind " + std::to_wstring(kind) +
                                L" is neither an outpost nor an instance").c_str(), 2));
    }
    MsCliOnMsg19E(MsCliRecord(MissionMsg::k19E).U32(1, 3).U32(2, 40).U32(3, 1).Data(), nullptr);
    EXPECT_EQ(1u, MsCliGetMissionMap());
}
