#include "FcApi.h"
#include "DepListWriter.h"
#include "ExeFileArchive.h"
#include "ExeFileLocal.h"
#include "FcTestPool.h"
#include "File.h"
#include "FileCloseWait.h"
#include "LogWatch.h"
#include "Profile.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

// The file client against loopback file-server doubles, over a fresh
// archive per test, on the pool tests' fake clock (so the pool's waits of
// seconds cost nothing) and their resolver ("File<n>.fc.test" -> 127.0.<range>.x).

using namespace FcTest;

namespace {

constexpr uint32_t kListId = 0x70002;  // the doubles' default
constexpr uint32_t kDelta = 0x80000000u;

std::string Content(uint32_t fileId, uint32_t size = 0) {
    if (!size)
        size = 300 + fileId % 1700;
    std::string s;
    while (s.size() < size)
        s += "file " + std::to_string(fileId) + " part " + std::to_string(s.size()) + "; ";
    s.resize(size);
    return s;
}

class FcApiTest : public TempFolderTest {
protected:
    FcApiTest() : TempFolderTest(L"FcApiTest") {}

    void SetUp() override {
        TempFolderTest::SetUp();
        s_fakeMs = 0x10000;
        ExeTimeSetSource(&kFakeClock);
        s_keptPort = 0;
        s_portWrites = 0;
        FcSrvSetServerDomain(L"fc.test");
        FcSrvSetResolver(&kResolver);
        FcSrvSetPortStore(&kPortStore);
        uint32_t error = 99;
        m_archive = ExeFileArchiveOpen(Path(L"a.dat").c_str(), kExeFileWrite, &error, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        m_slots = PropContextCreate(kPropNoCreate);
        ExeThreadSetSlots(m_slots);
    }
    void TearDown() override {
        FcShutdown();
        m_doubles.clear();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(m_slots);
        if (m_archive)
            Close(m_archive);
        FcSrvSetResolver(nullptr);
        FcSrvSetPortStore(nullptr);
        ExeTimeSetSource(nullptr);
        TempFolderTest::TearDown();
    }
    // Waits until the caller's is the last reference, so the disk file is
    // closed on return.
    static void Close(ExeArchiveFile* file) {
        ExeFileObject* object = ExeFileArchiveObjectOf(file);
        TestWaitUntil([&] { return object->refs.load() <= 1; });
        ExeFileArchiveRelease(file);
    }

    FileServerDouble* AddDouble(uint8_t byte, const FileServerScript& script = {}) {
        m_doubles.push_back(std::make_unique<FileServerDouble>(Host(byte), script));
        return m_doubles.back().get();
    }
    void Start(const std::map<uint32_t, uint8_t>& slots) {
        SetSlots(slots);
        FcInit(m_archive, 0);
    }
    // The list and every file it names, on the double.
    static void Publish(FileServerDouble* d, const std::vector<DepListRecord>& list) {
        d->SetFile(kListId, {DepListWrite(list)});
        for (const auto& r : list)
            d->SetFile(r.fileId, {Content(r.fileId)});
    }
    // Runs the clock on (the pool's ticks, its waits between attempts)
    // until the condition holds; bounded.
    // Waits up to waitMs of real time for the condition, then moves the fake
    // clock on by stepMs. The fake clock runs far faster than the real one,
    // so a busy server that is only slow to answer on a loaded machine would
    // soon pass for silent and be dropped: a step that would take a busy
    // server to its silence limit first gives it up to 20 s of real time to
    // be heard (or the condition to hold). A server that stays silent is
    // still dropped after that.
    static bool RunUntil(const std::function<bool()>& condition, uint32_t stepMs = 300, uint32_t waitMs = 50) {
        for (int k = 0; k < 400; ++k) {
            if (TestWaitUntil(condition, waitMs))
                return true;
            if (WouldFallSilent(stepMs)) {
                TestWaitUntil([&] { return condition() || !WouldFallSilent(stepMs); });
                if (condition())
                    return true;
            }
            Advance(stepMs);
        }
        return condition();
    }
    // Whether moving the clock on by stepMs takes the active server, busy
    // with requests, to the time after which the pool drops a busy server it
    // has heard nothing from.
    static bool WouldFallSilent(uint32_t stepMs) {
        constexpr uint32_t kBusySilenceMs = 30000;
        FcSrv::CPool& pool = FcSrv::Pool();
        OsLockEnter(&pool.lock);
        bool silent = pool.active && pool.busy && FakeMs() + stepMs - pool.active->lastReceipt >= kBusySilenceMs;
        OsLockLeave(&pool.lock);
        return silent;
    }
    // Waits in real time, the fake clock standing still, for the first
    // server's answer while the other's is held back. Its answer then comes
    // at once by the pool's clock and the server is chosen on it. Were the
    // clock run on instead, a machine slow to answer would make that answer
    // slow by the pool's clock too, and a slow answer waits for the held
    // server's group, which stops counting as heard from 10 s after its
    // attempt: nothing would ever be chosen.
    static bool FirstAnswer(const std::function<bool()>& condition) {
        return TestWaitUntil(condition);
    }
    static bool Done(uint32_t batch) {
        return FcGetState(batch) == kFcStateGone;
    }

    void Write(uint32_t id, uint32_t stream, const std::string& bytes, uint32_t flags = 0) {
        uintptr_t token = 0;
        ExeFileArchiveWrite(m_archive, id, stream, bytes.data(), uint32_t(bytes.size()), flags, &token);
        ExeFileArchiveCloseEntry(m_archive, id, stream, &token);
    }
    // A version stored the way the store leaves it: stream 0 of the file
    // id, the base id naming it.
    void StoreVersion(uint32_t baseId, uint32_t fileId, const std::string& content) {
        Write(fileId, 0, content);
        if (baseId != fileId) {
            ASSERT_TRUE(ExeFileArchiveAlias(m_archive, baseId, fileId));
        }
    }
    std::string Read(uint32_t id, uint32_t stream = 0) {
        uintptr_t token = 0;
        if (!ExeFileArchiveOpenEntry(m_archive, id, stream, kExeArchiveEntryRead, &token))
            return "<none>";
        uint32_t length = 0;
        const void* bytes = ExeFileArchiveGetData(m_archive, id, stream, &length);
        std::string s(static_cast<const char*>(bytes), length);
        ExeFileFreeData(bytes);
        ExeFileArchiveCloseEntry(m_archive, id, stream, &token);
        return s;
    }
    std::pair<uint32_t, uint32_t> Range(uint32_t id) {
        uint32_t lo = 0, hi = 0;
        if (!ExeFileArchiveGetIdRange(m_archive, id, &lo, &hi))
            return {0, 0};
        return {lo, hi};
    }
    // The base id names exactly its version, which holds the content.
    void ExpectStored(uint32_t baseId, uint32_t fileId, const std::string& content) {
        SCOPED_TRACE(baseId);
        EXPECT_EQ(std::make_pair(baseId, fileId), Range(fileId));
        EXPECT_EQ(content, Read(baseId));
    }
    static size_t Asked(FileServerDouble* d, uint32_t fileId) {
        auto r = d->Requests();
        return size_t(std::count_if(r.begin(), r.end(), [&](auto& e) { return e.first == fileId; }));
    }
    // Everything the client sent before this call has reached the double:
    // the window announcement travels behind it on the same connection.
    // Each switch of the window mode announces a new window.
    bool Fence(FileServerDouble* d) {
        size_t before = d->Windows().size();
        m_windowMode = !m_windowMode;
        FcSetMode(m_windowMode ? 0x80000000u : 0);
        return d->WaitUntil([&] { return d->Windows().size() > before; });
    }
    // A request whose completion means the list is loaded and the server up.
    uint32_t Ready(uint32_t baseId) {
        uint32_t batch = FcRequestFiles(&baseId, 1, 2);
        EXPECT_TRUE(RunUntil([&] { return Done(batch); }));
        return batch;
    }

    ExeArchiveFile* m_archive = nullptr;
    PropContext* m_slots = nullptr;
    bool m_windowMode = false;
    std::vector<std::unique_ptr<FileServerDouble>> m_doubles;
};

// Independent files 0x10001.. with base ids 0x3001..
std::vector<DepListRecord> Flat(uint32_t count) {
    std::vector<DepListRecord> list;
    for (uint32_t k = 1; k <= count; ++k)
        list.push_back({0x10000 + k, 0x3000 + k, {}});
    return list;
}

}  // namespace

TEST_F(FcApiTest, BatchIdsCountPerCallerFromOne) {
    Start({});
    uint32_t ids[] = {0x3001};
    EXPECT_EQ(1u, FcRequestFiles(ids, 1, 0));
    EXPECT_EQ(2u, FcRequestFiles(ids, 1, 0));
    PropContext* other = PropContextCreate(kPropNoCreate);
    ExeThreadSetSlots(other);
    EXPECT_EQ(1u, FcRequestFiles(ids, 1, 0));
    // Another caller's batch 2 is not this one's.
    EXPECT_EQ(kFcStateGone, FcGetState(2));
    FcCancel(2);
    // After the last id comes 1 again, never 0.
    PropContext* third = PropContextCreate(kPropNoCreate);
    ExeThreadSetSlots(third);
    PropSet(kPropSlotFileClient, reinterpret_cast<void*>(uintptr_t(0xFFFFFFFFu)));
    EXPECT_EQ(1u, FcRequestFiles(ids, 1, 0));
    ExeThreadSetSlots(m_slots);
    EXPECT_NE(kFcStateGone, FcGetState(2));
    FcCancel(1);
    FcCancel(2);
    EXPECT_EQ(kFcStateGone, FcGetState(1));
    // A caller's property set takes its batches when it ends.
    EXPECT_NE(kFcStateGone, FcGetState(0));
    PropContextDestroy(other);
    PropContextDestroy(third);
    ExeThreadSetSlots(m_slots);
    EXPECT_EQ(kFcStateGone, FcGetState(0));
}

TEST_F(FcApiTest, AllPresentBatchCompletesOnReturnOnlyWithAServer) {
    std::vector<DepListRecord> list = {{0x10001, 0x3001, {}}, {0x10002, 0x3002, {0x3001}}};
    StoreVersion(4097, kListId, DepListWrite(list));
    for (const auto& r : list)
        StoreVersion(r.baseId, r.fileId, Content(r.fileId));
    uint32_t ids[] = {0x3002};
    // No server: the batch stays open although its files are all here.
    Start({});
    uint32_t early = FcRequestFiles(ids, 1, 0);
    ASSERT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
    EXPECT_EQ(kFcStateNoServer, FcGetState(early));
    FcShutdown();

    FileServerDouble* d = AddDouble(2);
    Publish(d, list);
    Start({{1, 2}});
    Ready(0x3001);
    uint32_t batch = FcRequestFiles(ids, 1, 0);
    EXPECT_EQ(kFcStateGone, FcGetState(batch));
    EXPECT_TRUE(d->Requests().empty());
}

TEST_F(FcApiTest, TwoBatchesShareARequestAndCancellingOneKeepsIt) {
    FileServerDouble* d = AddDouble(2);
    auto list = Flat(4);
    Publish(d, list);
    Start({{1, 2}});
    Ready(0x3001);
    FileServerScript held;
    held.holdFiles = true;
    d->SetScript(held);
    uint32_t ids[] = {0x3003};
    uint32_t first = FcRequestFiles(ids, 1, 1);
    uint32_t second = FcRequestFiles(ids, 1, 1);
    ASSERT_TRUE(Fence(d));
    EXPECT_EQ(1u, Asked(d, 0x10003));
    FcCancel(first);
    EXPECT_EQ(kFcStateGone, FcGetState(first));
    d->SetScript({});
    ASSERT_TRUE(RunUntil([&] { return Done(second); }));
    ExpectStored(0x3003, 0x10003, Content(0x10003));
    EXPECT_EQ(0u, d->Cancels());

    // Cancelling the last batch tells the server.
    d->SetScript(held);
    uint32_t ids4[] = {0x3004};
    uint32_t last = FcRequestFiles(ids4, 1, 1);
    FcCancel(last);
    EXPECT_TRUE(d->WaitUntil([&] { return d->Cancels() == 1; }));
    EXPECT_EQ(kFcStateGone, FcGetState(last));
}

TEST_F(FcApiTest, AtMost32RequestsInFlight) {
    FileServerDouble* d = AddDouble(2);
    auto list = Flat(100);
    Publish(d, list);
    Start({{1, 2}});
    Ready(0x3001);
    FileServerScript held;
    held.holdFiles = true;
    d->SetScript(held);
    std::vector<uint32_t> ids;
    for (uint32_t k = 2; k <= 100; ++k)
        ids.push_back(0x3000 + k);
    size_t before = d->Requests().size();
    uint32_t batch = FcRequestFiles(ids.data(), uint32_t(ids.size()), 1);
    ASSERT_TRUE(Fence(d));
    auto requests = d->Requests();
    EXPECT_EQ(32u, requests.size() - before);
    // Two full messages of 16 entries.
    auto messages = d->Messages();
    size_t full = size_t(std::count_if(messages.begin(), messages.end(),
                                       [](const std::string& m) { return m[1] == 3 && m.size() == 4 + 8 * 16; }));
    EXPECT_EQ(2u, full);
    d->SetScript({});
    ASSERT_TRUE(RunUntil([&] { return Done(batch); }));
    for (uint32_t k = 2; k <= 100; ++k)
        ExpectStored(0x3000 + k, 0x10000 + k, Content(0x10000 + k));
}

TEST_F(FcApiTest, ChecksumIsCrcOverContentThenFileId) {
    // zlib.crc32(content + struct.pack("<I", file id)) in Python.
    static const struct {
        uint32_t fileId;
        const char* content;
        uint32_t crc;
    } kVectors[] = {
        {0x12345678, "123456789", 0x7de896ae},
        {0x10001, "", 0x80e38938},
        {0xABCDEF01, "The quick brown fox jumps over the lazy dog", 0x24318a59},
    };
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.content);
        EXPECT_EQ(v.crc, FileServerDouble::Checksum(v.fileId, v.content));
    }
    // A parked copy stored as it is (stored size = size) is verified with
    // that rule before it is stored; a wrong checksum sends for the file.
    static const struct {
        uint32_t checksum;
        bool fetched;
    } kCases[] = {{0x7de896ae, false}, {0x7de896ae ^ 1, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fetched);
        std::vector<DepListRecord> list = {{0x12345678, 0x3001, {}}};
        FileServerDouble* d = AddDouble(2);
        Publish(d, list);
        d->SetFile(0x12345678, {"123456789"});
        std::string parked = std::string("123456789") + std::string(3, '\0') + Words({c.checksum, 9, 9});
        Write(0x12345678, 255, parked, kExeArchiveStoreRaw);
        Start({{1, 2}});
        Ready(0x3001);
        ExpectStored(0x3001, 0x12345678, "123456789");
        EXPECT_EQ(c.fetched ? 1u : 0u, Asked(d, 0x12345678));
        FcShutdown();
        m_doubles.clear();
        ExeFileArchiveDelete(m_archive, 0x12345678);
        ExeFileArchiveDelete(m_archive, 0x3001);
    }
}

TEST_F(FcApiTest, DeltaAgainstThePreviousVersion) {
    // With the previous version kept, the new one comes as a delta against
    // it; with that copy gone before the delta arrives, the checksum fails
    // and the file is fetched again whole.
    static const struct {
        bool dropCopy;
        std::vector<std::pair<uint32_t, uint32_t>> asked;
    } kCases[] = {
        {false, {{0x10012, 0x10011}}},
        {true, {{0x10012, 0x10011}, {0x10012, 0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dropCopy);
        std::string old = Content(0x10011, 4000);
        std::string now = old;
        now.replace(1000, 40, std::string(40, 'x'));
        StoreVersion(0x3001, 0x10011, old);
        FileServerDouble* d = AddDouble(2);
        std::vector<DepListRecord> list = {{0x10012, 0x3001, {}}};
        StoreVersion(4097, kListId, DepListWrite(list));
        d->SetFile(0x10012, {now, old, 0x10011});
        Start({{1, 2}});
        ASSERT_TRUE(RunUntil([&] { return FcSrvGetState() == kFcStateConnected; }));
        if (c.dropCopy) {
            FileServerScript held;
            held.holdFiles = true;
            d->SetScript(held);
        }
        uint32_t ids[] = {0x3001};
        uint32_t batch = FcRequestFiles(ids, 1, 2);
        if (c.dropCopy) {
            ASSERT_TRUE(d->WaitUntil([&] { return Asked(d, 0x10012) == 1; }));
            // The version it was made against is no longer kept.
            EXPECT_TRUE(ExeFileArchiveDelete(m_archive, 0x10011 | kDelta));
            d->SetScript({});
        }
        ASSERT_TRUE(RunUntil([&] { return Done(batch); }));
        ExpectStored(0x3001, 0x10012, now);
        auto asked = d->Requests();
        asked.erase(std::remove_if(asked.begin(), asked.end(), [](auto& e) { return e.first == kListId; }),
                    asked.end());
        EXPECT_EQ(c.asked, asked);
        // The delta copy goes once the new version is stored.
        EXPECT_EQ(std::make_pair(0u, 0u), Range(0x10011 | kDelta));
        FcShutdown();
        m_doubles.clear();
        for (uint32_t id : {0x3001u, 0x10012u, kListId, 4097u})
            ExeFileArchiveDelete(m_archive, id);
    }
}

TEST_F(FcApiTest, ParkedFilesSurviveAShutdownAndAreStoredWithoutFetching) {
    auto list = Flat(20);
    FileServerDouble* d = AddDouble(2);
    Publish(d, list);
    Start({{1, 2}});
    Ready(0x3001);
    // Priority 0 files are parked as they come while only 1 and up are stored.
    FcSetMode(1);
    std::vector<uint32_t> ids;
    for (uint32_t k = 2; k <= 20; ++k)
        ids.push_back(0x3000 + k);
    uint32_t batch = FcRequestFiles(ids.data(), uint32_t(ids.size()), 0);
    ASSERT_TRUE(RunUntil([&] {
        FcProgress p = {};
        FcGetProgress(&p);
        return p.done == p.created;
    }));
    EXPECT_NE(kFcStateGone, FcGetState(batch));
    FcShutdown();
    for (uint32_t k = 2; k <= 20; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NE("<none>", Read(0x10000 + k, 255));
        EXPECT_EQ("<none>", Read(0x3000 + k));
    }
    m_doubles.clear();

    // The next start: nothing is stored before a server is up and a batch
    // asks; then everything is, and nothing is fetched.
    Start({});
    batch = FcRequestFiles(ids.data(), uint32_t(ids.size()), 0);
    ASSERT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
    EXPECT_NE(kFcStateGone, FcGetState(batch));
    EXPECT_EQ("<none>", Read(0x3002));
    EXPECT_NE("<none>", Read(0x10002, 255));
    FcShutdown();
    FileServerDouble* again = AddDouble(2);
    Publish(again, list);
    Start({{1, 2}});
    Ready(0x3001);
    batch = FcRequestFiles(ids.data(), uint32_t(ids.size()), 0);
    ASSERT_TRUE(RunUntil([&] { return Done(batch); }));
    for (uint32_t k = 2; k <= 20; ++k) {
        ExpectStored(0x3000 + k, 0x10000 + k, Content(0x10000 + k));
        EXPECT_EQ(0u, Asked(again, 0x10000 + k));
        EXPECT_EQ("<none>", Read(0x10000 + k, 255));
    }
    FcProgress p = {};
    FcGetProgress(&p);
    EXPECT_EQ(19u, p.doneWithoutDownload);
}

TEST_F(FcApiTest, ANewListDropsWhatItNoLongerNames) {
    // The old list names 0x3001 (version 0x10001) and 0x3002; the new one
    // names a new version of 0x3001 and drops 0x3002.
    std::vector<DepListRecord> oldList = {{0x10001, 0x3001, {}}, {0x10002, 0x3002, {}}};
    std::vector<DepListRecord> newList = {{0x10011, 0x3001, {}}, {0x10003, 0x3003, {}}};
    constexpr uint32_t kOldListId = 0x70001;
    StoreVersion(4097, kOldListId, DepListWrite(oldList));
    for (const auto& r : oldList)
        StoreVersion(r.baseId, r.fileId, Content(r.fileId));
    FileServerDouble* d = AddDouble(2);
    d->SetFile(kListId, {DepListWrite(newList), DepListWrite(oldList), kOldListId});
    for (const auto& r : newList)
        d->SetFile(r.fileId, {Content(r.fileId)});
    Start({{1, 2}});
    Ready(0x3003);
    ExpectStored(4097, kListId, DepListWrite(newList));
    // Gone with every version and copy.
    for (uint32_t id : {0x3002u, 0x10002u, 0x3002u | kDelta, 0x10002u | kDelta}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(std::make_pair(0u, 0u), Range(id));
    }
    // Outdated: kept only as the delta source of the next fetch.
    EXPECT_EQ(std::make_pair(0u, 0u), Range(0x3001));
    EXPECT_EQ(std::make_pair(0x3001u | kDelta, 0x10001u | kDelta), Range(0x3001 | kDelta));
    EXPECT_EQ(Content(0x10001), Read(0x10001 | kDelta));
}

// The refusals of the bad list logged before the refetch gave up on it.
static int RefusalsBeforeTheDrop() {
    std::lock_guard<std::mutex> hold(LogWatch::lock);
    int refusals = 0;
    for (const auto& line : LogWatch::lines) {
        if (line.find(L"FcRefetch(): file 0x70002:0x1001 failed again") != std::wstring::npos)
            return refusals;
        refusals += line.find(L"dependency list 0x70002:0x1001 refused") != std::wstring::npos;
    }
    return -1;
}

TEST_F(FcApiTest, ABadListIsRefusedDeletedAndFetchedAgain) {
    static const struct {
        const char* what;
        std::string list;
    } kCases[] = {
        {"cycle", DepListWrite({{0x10001, 0x3001, {0x3002}}, {0x10002, 0x3002, {0x3001}}})},
        {"duplicate base id", DepListWrite({{0x10001, 0x3001, {}}, {0x10002, 0x3001, {}}})},
        {"missing dependency", DepListWrite({{0x10001, 0x3001, {0x3009}}})},
        {"no terminator", DepListWords({0, 0x10001, 0x3001, 0x3002})},
        {"bad header", DepListWords({1, 0x10001, 0x3001, 0})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        FileServerDouble* d = AddDouble(2);
        d->SetFile(kListId, {c.list});
        Start({{1, 2}});
        uint32_t ids[] = {0x3001};
        uint32_t batch = FcRequestFiles(ids, 1, 0);
        // Refused twice: the server that sent it is dropped. On a loaded
        // machine the pool may ask again before the checks run, so the
        // refusals are counted up to the line that drops the server.
        ASSERT_TRUE(RunUntil([&] { return log.Count(L"FcRefetch(): file 0x70002:0x1001 failed again") == 1; }));
        EXPECT_EQ(2, RefusalsBeforeTheDrop());
        EXPECT_LE(2u, Asked(d, kListId));
        EXPECT_EQ(0u, FcDepCount());
        EXPECT_EQ("<none>", Read(kListId));
        EXPECT_EQ("<none>", Read(4097));
        EXPECT_NE(kFcStateGone, FcGetState(batch));
        FcShutdown();
        m_doubles.clear();
    }
}

TEST_F(FcApiTest, FilesAServerSendsBadlyDropThatServer) {
    // Sent twice in a row, or sent unasked: refused, and the server
    // dropped. Failing verification twice (a wrong checksum, a stored size
    // above the size): the server is dropped after the second copy, and
    // the file comes from the other server.
    static const struct {
        const char* what;
        FileServerScript script;
        const wchar_t* logged;
        bool fromOther;
    } kCases[] = {
        {"twice", [] { FileServerScript s; s.twiceFile = 0x10002; return s; }(), L"was not asked for", false},
        {"unasked", [] { FileServerScript s; s.unexpectedFile = 0x10003; return s; }(), L"was not asked for", true},
        {"checksum", [] { FileServerScript s; s.badChecksumFile = 0x10002; return s; }(), L"failed again", true},
        {"stored size", [] { FileServerScript s; s.stored = true; s.paddedFile = 0x10002; return s; }(),
         L"failed again", true},
    };
    auto list = Flat(3);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        FileServerDouble* bad = AddDouble(2, c.script);
        FileServerScript quiet;
        quiet.holdHello = true;  // so that the faulty one is chosen first
        FileServerDouble* other = AddDouble(3, quiet);
        Publish(bad, list);
        Publish(other, list);
        Start({{1, 2}, {2, 3}});
        // (A file sent unasked drops the first server at once.)
        ASSERT_TRUE(FirstAnswer([&] { return FcSrvGetState() == kFcStateConnected || log.Count(c.logged); }));
        other->SetScript({});
        uint32_t ids[] = {0x3002};
        uint32_t batch = FcRequestFiles(ids, 1, 2);
        // The faulty server is dropped, and from then on it refuses: the
        // pool tries a dropped server again 10 s on, and the double,
        // answering as fast as the other one, could be chosen again first,
        // and again after each drop.
        // Steps of a second of the pool's clock, each after up to a quarter
        // second of real time: the other server's connection, hello and
        // transfer run in real time, several times slower on a loaded
        // machine, and must not run out of steps before they are done.
        ASSERT_TRUE(RunUntil([&] { return log.Count(c.logged) >= 1; }, 1000, 250));
        bad->Stop();
        ASSERT_TRUE(RunUntil([&] { return Done(batch); }, 1000, 250));
        ExpectStored(0x3002, 0x10002, Content(0x10002));
        EXPECT_EQ("<none>", Read(0x10003));
        EXPECT_EQ(c.fromOther ? 1u : 0u, Asked(other, 0x10002));
        FcShutdown();
        m_doubles.clear();
        for (uint32_t id : {0x3002u, 0x10002u, kListId, 4097u})
            ExeFileArchiveDelete(m_archive, id);
    }
}

// An empty archive, a list of a few hundred files with shared
// dependencies on two servers; the active one dies in the middle. The
// other is tried 10 s after it was last tried (the fake clock runs on).
TEST_F(FcApiTest, EndToEndWithAServerLostMidTransfer) {
    std::vector<DepListRecord> list;
    for (uint32_t k = 1; k <= 300; ++k) {
        std::vector<uint32_t> deps;
        if (k > 10)
            deps = {0x3000 + k % 10 + 1, 0x3000 + k / 2};
        list.push_back({0x10000 + k, 0x3000 + k, deps});
    }
    FileServerScript cut;
    cut.closeAfterFiles = 120;
    FileServerDouble* first = AddDouble(2, cut);
    FileServerScript quiet;
    quiet.holdHello = true;
    FileServerDouble* second = AddDouble(3, quiet);
    for (FileServerDouble* d : {first, second}) {
        Publish(d, list);
        d->SetFile(0x10150, {Content(0x10150, 200000)});  // one spans many data messages
    }
    Start({{1, 2}, {2, 3}});
    ASSERT_TRUE(FirstAnswer([] { return FcSrvGetState() == kFcStateConnected; }));
    second->SetScript({});
    std::vector<uint32_t> ids;
    for (uint32_t k = 300; k >= 1; --k)
        ids.push_back(0x3000 + k);
    uint32_t batch = FcRequestFiles(ids.data(), uint32_t(ids.size()), 1);
    ASSERT_TRUE(first->WaitUntil([&] { return first->Connections() == 1 && !first->Connected(); }));
    first->Stop();
    ASSERT_TRUE(RunUntil([&] { return Done(batch); }, 1000, 250));
    EXPECT_LT(first->FilesSent().size(), 300u);
    EXPECT_FALSE(second->FilesSent().empty());
    Array<ExeArchiveStreamRecord> records;
    ExeFileArchiveEnumerate(m_archive, &records);
    for (const auto& r : list) {
        SCOPED_TRACE(r.fileId);
        ExpectStored(r.baseId, r.fileId, r.fileId == 0x10150 ? Content(0x10150, 200000) : Content(r.fileId));
        size_t held = size_t(std::count_if(records.begin(), records.end(), [&](const ExeArchiveStreamRecord& e) {
            return e.highestId == r.fileId || e.lowestId == r.fileId;
        }));
        EXPECT_EQ(1u, held);
    }
    EXPECT_EQ(0, std::count_if(records.begin(), records.end(),
                               [](const ExeArchiveStreamRecord& e) { return e.stream == 255; }));
    FcProgress p = {};
    EXPECT_EQ(kFcStateGone, FcGetProgress(&p));
    EXPECT_EQ(p.created, p.released);
    EXPECT_EQ(p.created, p.done);
    EXPECT_EQ(0u, p.doneWithoutDownload);
    EXPECT_EQ(0u, p.waiting);
}

namespace {

std::mutex s_namesLock;
std::set<std::wstring> s_names;

void RecordName(uint32_t* id, ExeLookupCallback callback, const wchar_t* name, uint32_t, void* user) {
    {
        std::lock_guard<std::mutex> hold(s_namesLock);
        s_names.insert(name);
    }
    *id = 1;
    callback(user, name, 0, nullptr);
}
const FcSrvResolver kRecordingResolver = {RecordName, CancelLookup};

}  // namespace

// Without a domain of its own the pool looks up the client's server host
// names ("File" and the slot number in the game's server domain).
TEST_F(FcApiTest, TheClientsHostNamesAreLookedUp) {
    static const struct {
        uint32_t flags;
        const wchar_t* first;
        const wchar_t* last;
    } kCases[] = {
        {0, L"File1.vt.brimvale.net", L"File12.vt.brimvale.net"},
        {1, L"File1.vt.brimvale.net.", L"File12.vt.brimvale.net."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        {
            std::lock_guard<std::mutex> hold(s_namesLock);
            s_names.clear();
        }
        FcSrvSetServerDomain(L"");
        FcSrvSetResolver(&kRecordingResolver);
        FcInit(m_archive, c.flags);
        EXPECT_TRUE(TestWaitUntil([] { return FcSrvGetState() == kFcStateNoServer; }));
        FcShutdown();
        FcSrvSetServerDomain(L"fc.test");
        std::lock_guard<std::mutex> hold(s_namesLock);
        EXPECT_EQ(12u, s_names.size());
        EXPECT_EQ(1u, s_names.count(c.first));
        EXPECT_EQ(1u, s_names.count(c.last));
    }
}

// Without a port store of its own the pool keeps the port in the profile
// that the default archive holds as file id 1: read at the start, written
// once a server answered on the other port.
TEST_F(FcApiTest, TheClientPortIsKeptInTheProfile) {
    ExeThreadSetSlots(nullptr);
    HArchive settings = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
    ASSERT_TRUE(settings);
    FileArchiveSetDefault(settings);
    ExeThreadSetSlots(m_slots);
    wchar_t name[4];
    FileIdToName(1, name);
    HProfile profile = ProfileCreate();
    ProfileSetUint(profile, L"File", L"ClientPort", 80, 0);
    ASSERT_TRUE(ProfileSaveFile(profile, name));
    HandleClose(profile);

    FileServerScript only6112;
    only6112.ports = {6112};
    FileServerDouble* d = AddDouble(2, only6112);
    FcSrvSetPortStore(nullptr);
    Start({{1, 2}});
    EXPECT_EQ(80u, FcGetClientPort());
    // 80 is refused; 6112 is tried next, 10 s later, and kept 17 ticks on.
    ASSERT_TRUE(RunUntil([] { return FcSrvGetState() == kFcStateConnected; }, 1000, 250));
    EXPECT_EQ(6112u, FcGetClientPort());
    EXPECT_EQ(1u, d->ConnectionsOnPort(6112));
    uint32_t kept = 0;
    ASSERT_TRUE(RunUntil([&] {
        HProfile p = ProfileCreate();
        kept = ProfileLoadFile(p, name) ? ProfileGetUint(p, L"File", L"ClientPort", 0, 0) : 0;
        HandleClose(p);
        return kept == 6112;
    }));
    FcShutdown();
    FcSrvSetPortStore(&kPortStore);
    ExeThreadSetSlots(nullptr);
    CloseFileAndWait(settings);
    ExeThreadSetSlots(m_slots);
}

namespace {

std::atomic<int> s_bloatFailures{0};

// The working form is the file behind a mark; "fail" files fail as many
// times as asked.
void* Bloat(uint32_t, uint32_t size, const void* data, uint32_t* failed, Array<uint8_t>* out, void**) {
    if (s_bloatFailures > 0) {
        --s_bloatFailures;
        *failed = 1;
        return nullptr;
    }
    static const char kMark[] = "BLOATED:";
    out->AddRange(reinterpret_cast<const uint8_t*>(kMark), 8);
    out->AddRange(static_cast<const uint8_t*>(data), size);
    return nullptr;
}
const FcBloatProcs kBloat = {nullptr, Bloat};

}  // namespace

TEST_F(FcApiTest, StoredFilesTakeTheirWorkingForm) {
    // A bloat that fails once has the file fetched again whole.
    static const struct {
        int failures;
        size_t asked;
    } kCases[] = {{0, 1}, {1, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.failures);
        FcSetBloat(&kBloat);
        s_bloatFailures = c.failures;
        auto list = Flat(2);
        StoreVersion(4097, kListId, DepListWrite(list));
        FileServerDouble* d = AddDouble(2);
        Publish(d, list);
        Start({{1, 2}});
        uint32_t ids[] = {0x3002};
        uint32_t batch = FcRequestFiles(ids, 1, 2);
        ASSERT_TRUE(RunUntil([&] { return Done(batch); }));
        FcSetBloat(nullptr);
        EXPECT_EQ("BLOATED:" + Content(0x10002), Read(0x3002));
        EXPECT_EQ(c.asked, Asked(d, 0x10002));
        FcShutdown();
        m_doubles.clear();
        for (uint32_t id : {0x3002u, 0x10002u, kListId, 4097u})
            ExeFileArchiveDelete(m_archive, id);
    }
}

// The server's answer to a cancel names the last file it kept: what was
// asked after it (up to the cancel) is asked again for the batches that
// still want it.
TEST_F(FcApiTest, ARequeueAsksAgainForWhatTheServerDropped) {
    FileServerDouble* d = AddDouble(2);
    auto list = Flat(6);
    Publish(d, list);
    Start({{1, 2}});
    Ready(0x3001);
    FileServerScript held;
    held.holdFiles = true;
    d->SetScript(held);
    uint32_t cancelled[] = {0x3002, 0x3003};
    uint32_t gone = FcRequestFiles(cancelled, 2, 1);
    uint32_t kept[] = {0x3004, 0x3005};
    uint32_t stays = FcRequestFiles(kept, 2, 1);
    ASSERT_TRUE(Fence(d));
    FcCancel(gone);
    FcCancel(stays);
    // Both cancelled: the server dropped everything after 0x10001 (the
    // last file it sent); nothing is asked again.
    ASSERT_TRUE(d->WaitUntil([&] { return d->Cancels() == 1; }));
    ASSERT_TRUE(Fence(d));
    stays = FcRequestFiles(kept, 2, 1);
    d->SetScript({});
    ASSERT_TRUE(RunUntil([&] { return Done(stays); }));
    ExpectStored(0x3004, 0x10004, Content(0x10004));
    EXPECT_EQ(1u, Asked(d, 0x10002));
    EXPECT_EQ(2u, Asked(d, 0x10004));
}
