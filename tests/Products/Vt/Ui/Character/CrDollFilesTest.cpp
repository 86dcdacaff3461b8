#include "../../../../Base/os/InTestInit.h"
#include "../../../../Net/Msg/FcTestPool.h"
#include "CrDoll.h"
#include "DepListWriter.h"
#include "DnLocal.h"
#include "FcApi.h"
#include "File.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <string>

// The doll's own way to its outfit's files: the first ask of a file asks
// the download system for it, and later asks look into the archive until
// the file has arrived. Here the download runs over the file client to a
// loopback file-server double that holds the file back until told.
namespace {

using namespace FcTest;

constexpr uint32_t kListId = 0x70002;  // the double's default list
constexpr uint32_t kBase = 0x3001, kFile = 0x10001;

void NoSleep(uint32_t) {}

class CrDollFiles : public TempFolderTest {
protected:
    CrDollFiles() : TempFolderTest(L"CrDollFiles") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        InTestInit();
        FcSrvSetServerDomain(L"fc.test");
        FcSrvSetResolver(&kResolver);
        FcSrvSetPortStore(&kPortStore);
        static int s_tests = 0;  // a fresh archive per test: the last one may still be closing
        archivePath = Path((L"doll" + std::to_wstring(++s_tests) + L".dat").c_str());
        *DnGetHooks() = {};
        DnGetHooks()->archivePath = archivePath.c_str();
        DnGetHooks()->sleep = NoSleep;
        ASSERT_EQ(1u, DnArchiveOpen(1));
        DnInit(1);
        slots = PropContextCreate(kPropInteractive | kPropNoCreate);
        ExeThreadSetSlots(slots);
        CrDollSetServices(nullptr);
    }
    void TearDown() override {
        CrDollForgetFiles();
        DnSetSuspended(0);
        ExeThreadSetSlots(nullptr);
        DnShutdown();
        DnInit(0);
        server.reset();
        PropContextDestroy(slots);
        FcSrvSetResolver(nullptr);
        FcSrvSetPortStore(nullptr);
        *DnGetHooks() = {};
        TempFolderTest::TearDown();
    }
    // The list naming the base id as the server's file, and that file.
    void Serve(const FileServerScript& script) {
        server = std::make_unique<FileServerDouble>(Host(2), script);
        server->SetFile(kFile, {std::string(3000, 'm')});
        server->SetFile(kListId, {DepListWrite({{kFile, kBase, {}}})});
        SetSlots({{1, 2}});
        FcInit(DnArchiveGet(), 0);
        DnSetMode(0);
    }
    static void Pump() {
        DnPump();
        DnPoll(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    uint32_t RequestsOf(uint32_t fileId) const {
        uint32_t n = 0;
        for (const auto& r : server->Requests())
            n += r.first == fileId;
        return n;
    }
    std::wstring archivePath;
    PropContext* slots = nullptr;
    std::unique_ptr<FileServerDouble> server;
};

TEST_F(CrDollFiles, AFileHeldBackIsNotReadyUntilItArrives) {
    FileServerScript script;
    script.holdFiles = true;
    Serve(script);
    const CrDollServices* doll = CrDollGetServices();
    EXPECT_FALSE(doll->fileReady(kBase));
    ASSERT_TRUE(TestWaitUntil([&] {
        Pump();
        return !server->Requests().empty();
    })) << "the first ask asks the file server (its list first)";
    for (int i = 0; i < 20; ++i) {
        Pump();
        EXPECT_FALSE(doll->fileReady(kBase)) << "held back";
    }
    script.holdFiles = false;
    server->SetScript(script);
    EXPECT_TRUE(TestWaitUntil([&] {
        Pump();
        return doll->fileReady(kBase);
    }));
    EXPECT_TRUE(FileExistsId(0, kBase, 0));
    EXPECT_EQ(1u, RequestsOf(kFile)) << "asked for once";
    EXPECT_TRUE(doll->fileReady(kBase)) << "and stays ready";
}

}  // namespace
