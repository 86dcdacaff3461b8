#include "DnLocal.h"
#include "ConstManifest.h"
#include "DepListWriter.h"
#include "FcApi.h"
#include "InFolder.h"
#include "FcTestPool.h"
#include "File.h"
#include "Mem.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include "TestMachineLock.h"
#include "TestWait.h"
#include "../../Base/os/InTestInit.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "DnSignCases.inc"

// The download system over the file client and a loopback file-server
// double, on a fresh local archive per test.

using namespace FcTest;

namespace {

constexpr uint32_t kListId = 0x70002;  // the doubles' default

std::string Content(uint32_t fileId) {
    std::string s;
    while (s.size() < 2000 + fileId % 500)
        s += "content of " + std::to_string(fileId) + "; ";
    return s;
}

void NoSleep(uint32_t) {}

class DnRequestTest : public TempFolderTest {
protected:
    DnRequestTest() : TempFolderTest(L"DnRequest") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        InTestInit();
        FcSrvSetServerDomain(L"fc.test");
        FcSrvSetResolver(&kResolver);
        FcSrvSetPortStore(&kPortStore);
        // A name of the test's own: the last test's archive can still be
        // open when its folder is cleared (the archive closes when the last
        // of its users lets go), and opening it again here would bring that
        // test's files and dependency list into this one.
        static int s_tests = 0;
        archivePath = Path((L"local" + std::to_wstring(++s_tests) + L".dat").c_str());
        *DnGetHooks() = {};
        DnGetHooks()->archivePath = archivePath.c_str();
        DnGetHooks()->sleep = NoSleep;
        // The archive is opened and closed where start-up does it: on a
        // thread without a property set.
        ASSERT_EQ(1u, DnArchiveOpen(1));
        DnInit(1);
        m_slots = PropContextCreate(kPropInteractive | kPropNoCreate);
        ExeThreadSetSlots(m_slots);
    }
    void TearDown() override {
        DnSetSuspended(0);
        ExeThreadSetSlots(nullptr);
        DnShutdown();
        DnInit(0);
        m_doubles.clear();
        PropContextDestroy(m_slots);
        FcSrvSetResolver(nullptr);
        FcSrvSetPortStore(nullptr);
        *DnGetHooks() = {};
        TempFolderTest::TearDown();
    }
    FileServerDouble* AddDouble(const FileServerScript& script = {}) {
        m_doubles.push_back(std::make_unique<FileServerDouble>(Host(2), script));
        return m_doubles.back().get();
    }
    // The list naming base ids 0x3000 + i as files 0x10000 + i, and those files.
    static void Publish(FileServerDouble* d, uint32_t count) {
        std::vector<DepListRecord> list;
        for (uint32_t i = 1; i <= count; ++i) {
            list.push_back({0x10000 + i, 0x3000 + i, {}});
            d->SetFile(0x10000 + i, {Content(0x10000 + i)});
        }
        d->SetFile(kListId, {DepListWrite(list)});
    }
    void Start() {
        SetSlots({{1, 2}});
        FcInit(DnArchiveGet(), 0);
        DnSetMode(0);
    }
    // Polls the way a screen does, every frame, until the condition holds.
    static bool PollUntil(const std::function<bool()>& condition) {
        return TestWaitUntil([&] {
            DnPump();
            DnPoll(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            return condition();
        });
    }
    std::wstring archivePath;
    PropContext* m_slots = nullptr;
    std::vector<std::unique_ptr<FileServerDouble>> m_doubles;
};

}  // namespace

TEST_F(DnRequestTest, ListsWithEqualFlagsAreCollectedIntoOneBatchWhileTheModeIsSet) {
    FileServerDouble* server = AddDouble();
    Publish(server, 6);
    Start();
    const uint32_t a[] = {0x3001, 0x3002}, b[] = {0x3003, 0x3004}, c[] = {0x3005};
    DnSetMode(1);
    DnRequestFileList(2, a, 1);
    DnRequestFileList(2, b, 1);
    EXPECT_EQ(0u, DnTrackedCount(0));  // collected, not sent
    // Other flags send what was collected first.
    DnRequestFileList(1, c, 1 | 0x10);
    EXPECT_EQ(1u, DnTrackedCount(0));
    EXPECT_EQ(4u, DnTrackedIds(0, 0));
    DnPump();  // sends the rest
    ASSERT_EQ(2u, DnTrackedCount(0));
    EXPECT_EQ(1u, DnTrackedIds(0, 1));
    EXPECT_NE(DnTrackedBatch(0, 0), DnTrackedBatch(0, 1));
    // In mode 0 every list goes at once, as a batch of its own.
    DnSetMode(0);
    DnRequestFileList(2, a, 1);
    DnRequestFileList(2, b, 1);
    EXPECT_EQ(4u, DnTrackedCount(0));
    // Files fetched while the mode deferred them wait, parked, for a store
    // pass: a batch is gone once its files are stored.
    ASSERT_TRUE(PollUntil([] {
        for (uint32_t i = 0; i < DnTrackedCount(0); ++i) {
            if (FcGetState(DnTrackedBatch(0, i)) != kFcStateGone)
                return false;
        }
        return true;
    }));
    for (uint32_t i = 1; i <= 5; ++i)
        EXPECT_TRUE(FileExistsId(0, 0x3000 + i, 0)) << i;
}

TEST_F(DnRequestTest, ACinematicSuspendsTrackedRequestsAndItsEndRequestsThemAgain) {
    FileServerScript script;
    script.holdFiles = true;
    FileServerDouble* server = AddDouble(script);
    Publish(server, 4);
    Start();
    const uint32_t ids[] = {0x3001, 0x3002, 0x3003, 0x3004};
    DnRequestFileList(4, ids, 1);
    ASSERT_EQ(1u, DnTrackedCount(0));
    uint32_t first = DnTrackedBatch(0, 0);
    ASSERT_TRUE(server->WaitUntil([&] { return !server->Requests().empty(); }));
    EXPECT_LT(FcGetState(first), 3u);
    DnSetSuspended(1);
    EXPECT_EQ(1u, DnIsSuspended());
    EXPECT_EQ(kFcStateGone, FcGetState(first));  // cancelled
    EXPECT_EQ(1u, DnTrackedCount(0));            // and kept for later
    EXPECT_EQ(~0u, DnRequest(1, ids, 1));        // tracked requests wait
    size_t asked = server->Requests().size();
    DnSetSuspended(0);
    uint32_t again = DnTrackedBatch(0, 0);
    EXPECT_NE(~0u, again);
    EXPECT_NE(first, again);
    EXPECT_LT(FcGetState(again), 3u);  // open again, for the files the server still owes
    EXPECT_GE(server->Requests().size(), asked);
}

TEST_F(DnRequestTest, TheBarReaches4096OnlyWhenEveryRequestIsReleased) {
    FileServerDouble* server = AddDouble();
    Publish(server, 12);
    Start();
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= 12; ++i)
        ids.push_back(0x3000 + i);
    static std::atomic<int> s_called{0};
    s_called = 0;
    DnAddCallback([] { ++s_called; }, 1);
    EXPECT_EQ(1, s_called.load());  // nothing asked for: at once
    DnTrackBegin(0, 0);
    DnRequestFileList(uint32_t(ids.size()), ids.data(), 1);
    DnAddCallback([] { ++s_called; }, 1);
    EXPECT_EQ(1, s_called.load());
    uint32_t last = 0;
    bool full = false;
    ASSERT_TRUE(TestWaitUntil([&] {
        uint32_t units = 0, phase = 0;
        int32_t remaining = 0;
        DnPump();
        DnPoll(nullptr, nullptr, &units, &phase, nullptr, nullptr, &remaining);
        FcProgress p;
        FcGetProgress(&p);
        EXPECT_GE(units, last);
        if (units == 4096) {
            EXPECT_EQ(p.created, p.released);
            full = true;
        }
        last = units;
        return full;
    }));
    EXPECT_EQ(2, s_called.load());
    DnTrackEnd();
}

// A heap that counts the blocks the test's own thread takes.
namespace {
std::atomic<DWORD> s_countThread{0};
std::atomic<int> s_allocations{0};
void* CountAlloc(size_t size) {
    if (GetCurrentThreadId() == s_countThread)
        ++s_allocations;
    return malloc(size);
}
void* CountResize(void* block, size_t size) {
    if (GetCurrentThreadId() == s_countThread)
        ++s_allocations;
    return realloc(block, size);
}
void* NoExpand(void*, size_t) { return nullptr; }
size_t BlockSize(const void* block) { return _msize(const_cast<void*>(block)); }
const MemHeap kCountingHeap = {CountAlloc, CountResize, NoExpand, BlockSize, free, nullptr};
}  // namespace

TEST_F(DnRequestTest, PollingEveryFrameAllocatesNothingWhenNothingIsCollected) {
    FileServerDouble* server = AddDouble();
    Publish(server, 3);
    Start();
    const uint32_t ids[] = {0x3001, 0x3002, 0x3003};
    DnRequestFileList(3, ids, 1);
    ASSERT_TRUE(PollUntil([] { return !DnWasRequested(); }));
    DnTrackBegin(0, 0);
    s_allocations = 0;
    s_countThread = GetCurrentThreadId();
    MemSetHeap(&kCountingHeap);
    for (int frame = 0; frame < 200; ++frame) {
        uint32_t key, percent, units, phase, bytes, rate;
        int32_t remaining;
        DnPoll(&key, &percent, &units, &phase, &bytes, &rate, &remaining);
    }
    MemSetHeap(nullptr);
    s_countThread = 0;
    EXPECT_EQ(0, s_allocations.load());
    DnTrackEnd();
}

TEST_F(DnRequestTest, DisabledTheFigureIsCompleteAtOnce) {
    DnInit(0);
    uint32_t percent = 7, units = 7, phase = 7;
    int32_t remaining = 7;
    DnPoll(nullptr, &percent, &units, &phase, nullptr, nullptr, &remaining);
    EXPECT_EQ(100u, percent);
    EXPECT_EQ(4096u, units);
    EXPECT_EQ(4u, phase);
    EXPECT_EQ(-1, remaining);
    DnInit(1);
}

TEST_F(DnRequestTest, ModesOtherThanZeroToFourAndUntrackedLowPriorityAssert) {
    Start();
    const uint32_t ids[] = {0x3001};
    EXPECT_EXIT(DnSetMode(5), testing::ExitedWithCode(1), "DnRequest.cpp");
    EXPECT_EXIT(DnRequest(1, ids, 8), testing::ExitedWithCode(1), "DnRequest.cpp");
    EXPECT_EXIT(DnRequest(0, ids, 0), testing::ExitedWithCode(1), "DnRequest.cpp");
}

// ---- The splash's self-update against the double ----

namespace {
struct Launch {
    std::string data;
    std::wstring target;
};
std::vector<Launch> s_launches;
std::vector<std::string> s_errors;
uint32_t RecordLaunch(const void* data, uint32_t size, const wchar_t* target, uint32_t, uint32_t) {
    s_launches.push_back({std::string(static_cast<const char*>(data), size), target});
    return 1;
}
void RecordError(const char* text) { s_errors.push_back(text); }
const DnPublicKey kTestKey = {kTestModulus, sizeof kTestModulus, kTestExponent};
}  // namespace

class DnSplashTest : public DnRequestTest {
protected:
    void SetUp() override {
        DnRequestTest::SetUp();
        s_launches.clear();
        s_errors.clear();
        DnUpdateSetKey(&kTestKey);  // the test setting naming the signing key
        DnUpdateSetLaunchProc(RecordLaunch);
        DnGetHooks()->errorShow = RecordError;
    }
    void TearDown() override {
        DnUpdateSetKey(nullptr);
        DnUpdateSetLaunchProc(nullptr);
        DnRequestTest::TearDown();
    }
    // The splash places the new executable in the install folder, which it
    // reads from the registry; other test processes in this Wine prefix
    // write that registry key, so the reading waits for them.
    TestMachineLock m_registry{L"VtTestInstallRegistry", TestMachineLock::kShared};
    // The start-up list's first files, published.
    static void PublishStartList(FileServerDouble* d, uint32_t count) {
        uint32_t total = 0;
        const uint32_t* ids = ConstManifestGet(0, &total);
        std::vector<DepListRecord> list;
        for (uint32_t i = 0; i < count; ++i) {
            list.push_back({0x20000 + i, ids[i], {}});
            d->SetFile(0x20000 + i, {Content(0x20000 + i)});
        }
        d->SetFile(kListId, {DepListWrite(list)});
    }
    bool Requested(FileServerDouble* d, uint32_t fileId) {
        for (const auto& r : d->Requests())
            if (r.first == fileId)
                return true;
        return false;
    }
};

TEST_F(DnSplashTest, EqualExecutableIdsFetchNoExecutable) {
    FileServerScript script;
    script.exeId = ConstManifestExecutableId();
    FileServerDouble* server = AddDouble(script);
    PublishStartList(server, 5);
    SetSlots({{1, 2}});
    FcInit(DnArchiveGet(), 0);
    DnSetMode(0);
    EXPECT_EQ(1u, DnSplashRun(0, 0, 0, 0));
    EXPECT_FALSE(Requested(server, ConstManifestExecutableId()));
    EXPECT_TRUE(s_launches.empty());
    uint32_t total = 0;
    const uint32_t* ids = ConstManifestGet(0, &total);
    // The store writes on its own timer: on a loaded machine the last
    // files can reach the archive just after the run returns.
    PollUntil([&] {
        for (uint32_t i = 0; i < 5; ++i) {
            if (!FileExistsId(0, ids[i], 0))
                return false;
        }
        return true;
    });
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(FileExistsId(0, ids[i], 0)) << i;
    DnCloseSplash();
}

TEST_F(DnSplashTest, ANewerSignedExecutableIsFetchedAndHandedToTheLauncher) {
    const uint32_t newer = ConstManifestExecutableId() + 5;
    FileServerScript script;
    script.exeId = newer;
    FileServerDouble* server = AddDouble(script);
    PublishStartList(server, 2);
    std::string signedExe(reinterpret_cast<const char*>(kTestSigned), sizeof kTestSigned);
    server->SetFile(newer, {signedExe});
    SetSlots({{1, 2}});
    FcInit(DnArchiveGet(), 0);
    DnSetMode(0);
    EXPECT_EQ(0u, DnSplashRun(0, 0, 0, 1));  // the program ends; the launcher starts the new copy
    EXPECT_TRUE(Requested(server, newer));
    ASSERT_EQ(1u, s_launches.size());
    EXPECT_EQ(signedExe, s_launches[0].data);
    wchar_t folder[260];
    InFolderDefault(260, folder);
    std::wstring target = s_launches[0].target;
    EXPECT_EQ(L"Vt.exe", target.substr(target.size() - 6));
    EXPECT_EQ(0u, target.find(folder));
    EXPECT_TRUE(s_errors.empty());
    DnCloseSplash();
}

TEST_F(DnSplashTest, AnOlderExecutableIsNoUpdate) {
    FileServerScript script;
    script.exeId = ConstManifestExecutableId() - 5;
    FileServerDouble* server = AddDouble(script);
    PublishStartList(server, 2);
    SetSlots({{1, 2}});
    FcInit(DnArchiveGet(), 0);
    DnSetMode(0);
    EXPECT_EQ(1u, DnSplashRun(0, 0, 0, 0));
    EXPECT_FALSE(Requested(server, ConstManifestExecutableId() - 5));
    EXPECT_TRUE(s_launches.empty());
    DnCloseSplash();
}
